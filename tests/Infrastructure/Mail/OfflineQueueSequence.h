#pragma once

// One random sequence of the offline queue's model, whatever the account's server: the
// model of folders and messages (each message by the test's own mark, its subject), the
// user's changes through the store, another client's changes of the peer's mailbox, and
// the comparison at the end. The test of a server seeds the store and the peer, draws the
// runs and their faults, and gives the places of the peer's folders.

#include "OfflineQueueModel.h"

#include "Core/Utf8.h"
#include "Infrastructure/Mail/MailRepository.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace Velmora::Infrastructure::Testing {

using namespace Domain;
using namespace QueueActions;

// One message as the model knows it, by its mark.
struct TModelMessage {
    std::string Mark;
    std::string Folder; // model folder key
    bool Read = false;
    bool Flagged = false;
    bool Gone = false;
    bool Copy = false;    // made by a folder copy: the sequence leaves it alone
    bool Touched = false; // changed by the user since the queue was last empty
};

// A folder of the model: a standard folder (key "inbox", "deleteditems") or a custom one
// (key: its first name), by its name and its parent's key ("" at the top).
struct TModelFolder {
    std::string Name;
    std::string Parent;
    bool Copy = false;
};

// The key of a standard folder's kind ("inbox", "deleteditems", ...), "" for another.
inline std::string StandardFolderKey(Domain::TMailFolderKind AKind)
{
    switch (AKind) {
    case Domain::mfkInbox:
        return "inbox";
    case Domain::mfkDrafts:
        return "drafts";
    case Domain::mfkSent:
        return "sentitems";
    case Domain::mfkDeleted:
        return "deleteditems";
    case Domain::mfkJunk:
        return "junkemail";
    case Domain::mfkArchive:
        return "archive";
    default:
        return {};
    }
}

// The place of each local folder of AAccountId ("inbox", "Projekte", "deleteditems/f3"), by id.
inline std::map<Core::TEntityId, std::string> LocalFolderPlaces(TSqliteMailRepository& AMails, const Core::TEntityId& AAccountId)
{
    std::map<Core::TEntityId, Domain::TMailFolder> byId;
    for (Domain::TMailFolder& folder : AMails.GetFolders(AAccountId))
        byId[folder.Id] = folder;
    std::map<Core::TEntityId, std::string> places;
    std::function<std::string(const Core::TEntityId&, int)> place = [&](const Core::TEntityId& AId, int ADepth) -> std::string {
        const auto it = byId.find(AId);
        if (it == byId.end() || ADepth > 32)
            return {};
        const std::string standard = StandardFolderKey(it->second.Kind);
        if (!standard.empty())
            return standard;
        const std::string parent = place(it->second.ParentId, ADepth + 1);
        return parent.empty() ? it->second.DisplayName : parent + "/" + it->second.DisplayName;
    };
    for (const auto& [id, folder] : byId)
        places[id] = place(id, 0);
    return places;
}

// Each subject's rows, sorted and joined by " + ".
inline std::map<std::string, std::string> JoinedRows(std::map<std::string, std::vector<std::string>> ARows)
{
    std::map<std::string, std::string> joined;
    for (auto& [subject, found] : ARows) {
        std::sort(found.begin(), found.end());
        for (const std::string& row : found)
            joined[subject] += (joined[subject].empty() ? "" : " + ") + row;
    }
    return joined;
}

// Each stored message of AAccountId by subject: its folder's place, with AWithId its server
// id, and " flagged"; a subject stored twice has its rows joined by " + ".
inline std::map<std::string, std::string> StoredMessagesBySubject(TSqliteMailRepository& AMails, const Core::TEntityId& AAccountId, bool AWithId)
{
    std::map<std::string, std::vector<std::string>> rows;
    const std::map<Core::TEntityId, std::string> places = LocalFolderPlaces(AMails, AAccountId);
    for (const Domain::TMailFolder& folder : AMails.GetFolders(AAccountId))
        for (const Domain::TMailMessage& message : AMails.GetMessages(folder.Id, ""))
            rows[message.Subject].push_back(places.at(folder.Id) + (AWithId ? " " + message.ServerId : std::string()) + (message.IsFlagged ? " flagged" : ""));
    return JoinedRows(rows);
}

class TOfflineQueueSequence {
public:
    TOfflineQueueSequence(std::shared_ptr<TSqliteMailRepository> AMails, Core::TEntityId AAccountId, std::string ATag, std::function<int(int)> ABelow)
        : tag(std::move(ATag))
        , below(std::move(ABelow))
        , FMails(std::move(AMails))
        , FAccountId(std::move(AAccountId))
    {
    }

    std::string tag;
    std::function<int(int)> below;
    std::map<std::string, TModelFolder> model;
    std::vector<TModelMessage> marks;
    std::set<std::string> touchedFolders;
    int named = 0;
    int arrived = 0;
    std::vector<std::string> log;
    std::vector<std::string> faults;
    std::map<std::string, int> drawnKinds; // the user's changes drawn, by the kind they queue

    static bool isStandard(const std::string& AKey) { return AKey == "inbox" || AKey == "deleteditems"; }
    // The place of a model folder ("inbox", "Projekte/f3").
    std::string placeOf(const std::string& AKey)
    {
        const auto it = model.find(AKey);
        if (it == model.end())
            return "?" + AKey;
        if (isStandard(AKey))
            return AKey;
        return it->second.Parent.empty() ? it->second.Name : placeOf(it->second.Parent) + "/" + it->second.Name;
    }
    // Whether the model folder AKey is ARoot or lies below it.
    bool within(std::string AKey, const std::string& ARoot)
    {
        for (int depth = 0; depth < 32 && !AKey.empty(); ++depth) {
            if (AKey == ARoot)
                return true;
            AKey = model.count(AKey) ? model[AKey].Parent : std::string();
        }
        return false;
    }
    // The store's folder of a model folder, by its place.
    std::optional<Domain::TMailFolder> localFolder(const std::string& AKey)
    {
        const std::string place = placeOf(AKey);
        const std::map<Core::TEntityId, std::string> places = FLocalPlaces();
        for (TMailFolder& folder : FMails->GetFolders(FAccountId))
            if (places.at(folder.Id) == place)
                return folder;
        return std::nullopt;
    }
    // The store's row of a message of the model, in the folder the model has it in.
    std::optional<Domain::TMailMessage> localRow(const TModelMessage& AMessage)
    {
        std::optional<TMailFolder> folder = localFolder(AMessage.Folder);
        if (!folder)
            return std::nullopt;
        for (TMailMessage& message : FMails->GetMessages(folder->Id, ""))
            if (message.Subject == AMessage.Mark)
                return message;
        return std::nullopt;
    }
    // The custom folders of the model the store has, outside the trash.
    std::vector<std::string> customFolders(bool AWithCopies)
    {
        std::vector<std::string> keys;
        for (const auto& [key, folder] : model)
            if (!isStandard(key) && (AWithCopies || !folder.Copy) && !within(key, "deleteditems") && localFolder(key))
                keys.push_back(key);
        return keys;
    }
    // The folders a message may go to.
    std::vector<std::string> targets()
    {
        std::vector<std::string> keys {"inbox", "deleteditems"};
        for (const std::string& key : customFolders(false))
            keys.push_back(key);
        return keys;
    }
    std::string pick(const std::vector<std::string>& AKeys) { return AKeys[static_cast<size_t>(below(static_cast<int>(AKeys.size())))]; }

    // One change of the user drawn from ATable, through the store as the mail window makes it.
    template <size_t N>
    void act(const TDrawnAction (&ATable)[N])
    {
        int total = 0;
        for (const TDrawnAction& action : ATable)
            total += action.Weight;
        int at = below(total);
        const TDrawnAction* drawnAction = &ATable[0];
        for (const TDrawnAction& action : ATable) {
            if (at < action.Weight) {
                drawnAction = &action;
                break;
            }
            at -= action.Weight;
        }
        const TUserAction action = drawnAction->Action;
        ++drawnKinds[drawnAction->Kind];
        if (action <= uaCategories && action != uaMoveAll) {
            std::vector<size_t> known;
            for (size_t i = 0; i < marks.size(); ++i)
                if (!marks[i].Gone && !marks[i].Copy && localRow(marks[i]))
                    known.push_back(i);
            if (known.empty())
                return;
            TModelMessage& message = marks[known[static_cast<size_t>(below(static_cast<int>(known.size())))]];
            const Domain::TMailMessage row = *localRow(message);
            message.Touched = true;
            touchedFolders.insert(message.Folder);
            switch (action) {
            case uaRead:
            case uaFlag: {
                const bool on = below(3) != 0;
                if (action == uaFlag)
                    FMails->SetFlagState(row.Id, on);
                else
                    FMails->SetReadState(row.Id, on);
                (action == uaFlag ? message.Flagged : message.Read) = on;
                log.push_back(std::string(on ? "" : "un") + (action == uaFlag ? "flag " : "read ") + message.Mark);
                return;
            }
            case uaMove:
            case uaDeleteToTrash: {
                const std::string target = action == uaDeleteToTrash ? std::string("deleteditems") : pick(targets());
                FMails->MoveMessage(row.Id, localFolder(target)->Id);
                message.Folder = target;
                touchedFolders.insert(target);
                log.push_back((action == uaDeleteToTrash ? "delete " : "move ") + message.Mark + " to " + placeOf(target));
                return;
            }
            case uaDeleteForGood:
                FMails->DeleteMessage(row.Id);
                message.Gone = true;
                log.push_back("delete for good " + message.Mark);
                return;
            default:
                FMails->SetCategories(row.Id, below(2) ? "Rot" : "");
                log.push_back("categories of " + message.Mark);
                return;
            }
        }
        switch (action) {
        case uaMoveAll: {
            const std::string source = pick(targets());
            const std::string target = pick(targets());
            if (source == target)
                return;
            const std::optional<Domain::TMailFolder> from = localFolder(source);
            for (const TMailMessage& row : FMails->GetMessages(from->Id, ""))
                for (TModelMessage& message : marks)
                    if (!message.Gone && !message.Copy && message.Folder == source && message.Mark == row.Subject) {
                        message.Touched = true;
                        message.Folder = target;
                    }
            FMails->MoveAllMessages(from->Id, localFolder(target)->Id);
            touchedFolders.insert({source, target});
            log.push_back("move all of " + placeOf(source) + " to " + placeOf(target));
            return;
        }
        case uaCreateFolder: {
            Domain::TMailFolder folder;
            folder.Id = Core::NewEntityId();
            folder.AccountId = FAccountId;
            folder.DisplayName = tag + "f" + std::to_string(named++);
            folder.Kind = Domain::mfkCustom;
            std::string parent;
            if (below(3) == 0 && !customFolders(false).empty()) {
                parent = pick(customFolders(false));
                folder.ParentId = localFolder(parent)->Id;
            }
            FMails->CreateFolder(folder);
            model[folder.DisplayName] = {folder.DisplayName, parent};
            touchedFolders.insert({folder.DisplayName, parent});
            log.push_back("create folder " + folder.DisplayName + (parent.empty() ? "" : " in " + placeOf(parent)));
            return;
        }
        case uaRenameFolder:
        case uaMoveFolder: {
            const std::vector<std::string> keys = customFolders(true);
            if (keys.empty())
                return;
            const std::string key = pick(keys);
            Domain::TMailFolder folder = *localFolder(key);
            const std::string before = placeOf(key);
            if (action == uaRenameFolder) {
                folder.DisplayName = tag + "f" + std::to_string(named++);
                model[key].Name = folder.DisplayName;
                log.push_back("rename " + before + " to " + folder.DisplayName);
            } else {
                std::string parent;
                if (below(2) && !customFolders(false).empty())
                    parent = pick(customFolders(false));
                if ((!parent.empty() && within(parent, key)) || (!parent.empty() && model[key].Copy))
                    return;
                folder.ParentId = parent.empty() ? std::string() : localFolder(parent)->Id;
                touchedFolders.insert({model[key].Parent, parent});
                model[key].Parent = parent;
                log.push_back("move folder " + before + " to " + (parent.empty() ? std::string("the top") : placeOf(parent)));
            }
            FMails->UpdateFolder(folder);
            touchedFolders.insert(key);
            return;
        }
        case uaCopyFolder: {
            const std::vector<std::string> keys = customFolders(false);
            if (keys.empty())
                return;
            const std::string key = pick(keys);
            if (std::any_of(model.begin(), model.end(), [&](const auto& A) { return A.second.Parent == key; }))
                return;
            const Domain::TMailFolder source = *localFolder(key);
            if (Core::Trim(source.ServerId).empty())
                return; // never on the server yet: the store refuses the copy
            Domain::TMailFolder copy;
            copy.Id = Core::NewEntityId();
            copy.AccountId = FAccountId;
            copy.DisplayName = tag + "f" + std::to_string(named++);
            copy.Kind = Domain::mfkCustom;
            FMails->CopyFolder(source.Id, copy);
            model[copy.DisplayName] = {copy.DisplayName, "", true};
            touchedFolders.insert({key, copy.DisplayName});
            std::vector<TModelMessage> copies;
            for (const TModelMessage& message : marks)
                if (!message.Gone && message.Folder == key) {
                    TModelMessage made = message;
                    made.Folder = copy.DisplayName;
                    made.Copy = true;
                    copies.push_back(made);
                }
            marks.insert(marks.end(), copies.begin(), copies.end());
            log.push_back("copy folder " + placeOf(key) + " to " + copy.DisplayName);
            return;
        }
        case uaDeleteFolder: {
            const std::vector<std::string> keys = customFolders(true);
            if (keys.empty())
                return;
            const std::string key = pick(keys);
            const std::string before = placeOf(key);
            const Domain::TMailFolder folder = *localFolder(key);
            // Microsoft 365 keeps a deleted folder in the deleted items, with what it
            // holds; what was put into a folder the server never had goes to the deleted
            // items itself.
            std::vector<std::string> inside;
            for (const auto& [other, entry] : model)
                if (within(other, key))
                    inside.push_back(other);
            std::map<std::string, bool> onServer;
            for (const std::string& other : inside)
                onServer[other] = !Core::Trim(localFolder(other)->ServerId).empty();
            FMails->DeleteFolder(folder.Id);
            touchedFolders.insert({key, model[key].Parent, "deleteditems"});
            for (TModelMessage& message : marks)
                if (!message.Gone && within(message.Folder, key)) {
                    message.Touched = true;
                    if (!onServer[message.Folder] && message.Copy)
                        message.Gone = true;
                    else if (!onServer[message.Folder])
                        message.Folder = "deleteditems";
                }
            for (const std::string& other : inside) {
                if (!onServer[other])
                    model.erase(other);
                else if (other == key || !onServer[model[other].Parent])
                    model[other].Parent = "deleteditems";
            }
            log.push_back("delete folder " + before);
            return;
        }
        case uaEmptyTrash: {
            int32_t messageCount = 0;
            int32_t folderCount = 0;
            std::vector<TModelMessage*> emptied;
            // What the store holds in the trash, and everything in the folders the store
            // has below it; a folder deleted since the last run is not in the store's
            // trash yet and stays.
            for (TModelMessage& message : marks)
                if (!message.Gone && within(message.Folder, "deleteditems")
                    && (message.Folder == "deleteditems" ? localRow(message).has_value() : localFolder(message.Folder).has_value()))
                    emptied.push_back(&message);
            std::vector<std::string> under;
            for (const auto& [key, folder] : model)
                if (key != "deleteditems" && within(key, "deleteditems") && localFolder(key))
                    under.push_back(key);
            FMails->EmptyTrash(localFolder("deleteditems")->Id, messageCount, folderCount);
            touchedFolders.insert("deleteditems");
            for (TModelMessage* message : emptied)
                message->Gone = true;
            for (const std::string& key : under)
                model.erase(key);
            log.push_back("empty the trash (" + std::to_string(messageCount) + " messages, " + std::to_string(folderCount) + " folders)");
            return;
        }
        default:
            return;
        }
    }

    // Another client's change of mailbox (the peer's: "folders" with "id" and "name",
    // "messages" with "id", "folder", "subject", "isRead" and "flagged"; places the
    // place of each of its folders), on what the user has not changed since the queue was
    // last empty: new mail (ANewMessage(mark, Message-ID or "")), read and flag marks set and
    // removed (AFlagged(message) for a flag), a message moved (a new id) or deleted, a
    // top-level folder renamed. False when the drawn change finds nothing to change.
    bool otherClient(nlohmann::json& mailbox, const std::map<std::string, std::string>& places,
        const std::function<nlohmann::json(const std::string&, const std::string&)>& ANewMessage, const std::function<void(nlohmann::json&)>& AFlagged)
    {
        const int what = below(6);
        std::string text;
        const auto untouchedFolder = [&](const std::string& AKey) {
            return model.count(AKey) && !touchedFolders.count(AKey) && !model[AKey].Copy && !within(AKey, "deleteditems")
                && std::none_of(marks.begin(), marks.end(), [&](const TModelMessage& A) { return A.Touched && A.Folder == AKey; });
        };
        if (what == 0) {
            const std::string mark = tag + "n" + std::to_string(arrived++);
            const std::string shared = below(3) == 0 ? marks[static_cast<size_t>(below(static_cast<int>(marks.size())))].Mark : mark;
            mailbox["messages"].push_back(ANewMessage(mark, below(4) == 0 ? "" : shared));
            marks.push_back({mark, "inbox"});
            text = "new mail " + mark;
        } else if (what <= 4) {
            std::vector<size_t> candidates;
            for (size_t i = 0; i < marks.size(); ++i)
                if (!marks[i].Gone && !marks[i].Copy && !marks[i].Touched && untouchedFolder(marks[i].Folder))
                    candidates.push_back(i);
            if (candidates.empty())
                return false;
            TModelMessage& drawnMessage = marks[candidates[static_cast<size_t>(below(static_cast<int>(candidates.size())))]];
            nlohmann::json* found = nullptr;
            for (nlohmann::json& message : mailbox["messages"])
                if (message["subject"] == drawnMessage.Mark && places.at(message["folder"].get<std::string>()) == placeOf(drawnMessage.Folder))
                    found = &message;
            if (!found)
                return false;
            if (what == 1) {
                drawnMessage.Flagged = !drawnMessage.Flagged;
                (*found)["flagged"] = drawnMessage.Flagged;
                AFlagged(*found);
                text = std::string(drawnMessage.Flagged ? "flag " : "unflag ") + drawnMessage.Mark;
            } else if (what == 2) {
                drawnMessage.Read = !drawnMessage.Read;
                (*found)["isRead"] = drawnMessage.Read;
                text = std::string(drawnMessage.Read ? "read " : "unread ") + drawnMessage.Mark;
            } else if (what == 3) {
                std::vector<std::string> into;
                for (const std::string& key : targets())
                    if (key != drawnMessage.Folder && (key == "deleteditems" || untouchedFolder(key)))
                        into.push_back(key);
                if (into.empty())
                    return false;
                const std::string target = pick(into);
                for (const auto& [id, place] : places)
                    if (place == placeOf(target))
                        (*found)["folder"] = id;
                (*found)["id"] = (*found)["id"].get<std::string>() + "-o" + std::to_string(arrived++);
                drawnMessage.Folder = target;
                text = "move " + drawnMessage.Mark + " to " + placeOf(target);
            } else {
                nlohmann::json kept = nlohmann::json::array();
                for (nlohmann::json& message : mailbox["messages"])
                    if (&message != found)
                        kept.push_back(message);
                mailbox["messages"] = kept;
                drawnMessage.Gone = true;
                text = "delete " + drawnMessage.Mark;
            }
        } else {
            std::vector<std::string> keys;
            for (const std::string& key : customFolders(false))
                if (model[key].Parent.empty() && untouchedFolder(key)
                    && std::none_of(model.begin(), model.end(), [&](const auto& A) { return A.second.Parent == key; }))
                    keys.push_back(key);
            if (keys.empty())
                return false;
            const std::string key = pick(keys);
            const std::string name = tag + "x" + std::to_string(named++);
            bool renamed = false;
            for (nlohmann::json& folder : mailbox["folders"])
                if (places.at(folder["id"].get<std::string>()) == placeOf(key)) {
                    folder["name"] = name;
                    renamed = true;
                }
            if (!renamed)
                return false;
            text = "rename " + placeOf(key) + " to " + name;
            model[key].Name = name;
            touchedFolders.insert(key); // the user's store has the old name until a run
        }
        log.push_back("another client: " + text);
        return true;
    }

    // The end of a sequence: what is left in the queue, then both sides against the model.
    // The server (mailbox as otherClient reads it, serverPlaces its folders' places): each
    // message by its mark, in each place the model has it, read and flagged as asked,
    // nothing twice. The store: each message once in each place the server has it, with
    // the server's marks, and no row naming another message's id or an id of another folder.
    void compare(const nlohmann::json& mailbox, const std::map<std::string, std::string>& serverPlaces)
    {
        for (const Domain::TMailOperation& operation : FMails->GetPendingOperations(FAccountId))
            faults.push_back("left in the queue: kind " + std::to_string(operation.Kind) + " " + operation.MessageServerId + ": " + operation.LastError);
        // The server: each message by its mark, in each place the model has it, read and
        // flagged as asked, nothing twice.
        std::map<std::string, std::vector<std::string>> asked;
        for (const TModelMessage& message : marks)
            if (!message.Gone)
                asked[message.Mark].push_back(placeOf(message.Folder) + (message.Read ? " read" : "") + (message.Flagged ? " flagged" : ""));
        std::map<std::string, std::vector<std::string>> onServer;
        std::map<std::string, std::string> markOfServerId;
        std::map<std::string, std::string> placeOfServerId;
        for (const nlohmann::json& message : mailbox["messages"]) {
            const std::string place = serverPlaces.at(message["folder"].get<std::string>());
            const std::string mark = message["subject"];
            onServer[mark].push_back(place + (message.value("isRead", false) ? " read" : "") + (message.value("flagged", false) ? " flagged" : ""));
            markOfServerId[message["id"]] = mark;
            placeOfServerId[message["id"]] = place;
        }
        // A folder renamed or moved and then deleted before those changes reached the server
        // lies in the deleted items under the name and place the server last had: below the
        // deleted items the model asks only for the place, not the folder's name.
        const auto inTheTrash = [](std::map<std::string, std::vector<std::string>> APlaces) {
            for (auto& [mark, places] : APlaces)
                for (std::string& place : places)
                    if (place.rfind("deleteditems/", 0) == 0)
                        place = "deleteditems/…" + place.substr(std::min(place.find(' '), place.size()));
            return APlaces;
        };
        for (const std::string& fault : ComparePlaces("server", inTheTrash(asked), inTheTrash(onServer)))
            faults.push_back(fault);
        // The store: each message once in each place the server has it, with the server's
        // marks, and no row naming another message's id or an id of another folder.
        std::map<std::string, std::vector<std::string>> inStore;
        const std::map<Core::TEntityId, std::string> localPlaces = FLocalPlaces();
        for (const Domain::TMailFolder& folder : FMails->GetFolders(FAccountId))
            for (const Domain::TMailMessage& message : FMails->GetMessages(folder.Id, "")) {
                const std::string place = localPlaces.at(folder.Id);
                inStore[message.Subject].push_back(place + (message.IsRead ? " read" : "") + (message.IsFlagged ? " flagged" : ""));
                const auto at = markOfServerId.find(message.ServerId);
                if (at == markOfServerId.end())
                    faults.push_back("store: the row of " + message.Subject + " in " + place + " names " + message.ServerId + ", which the server does not have");
                else if (at->second != message.Subject || placeOfServerId[message.ServerId] != place)
                    faults.push_back("store: the row of " + message.Subject + " in " + place + " names " + message.ServerId + ", which is "
                        + at->second + " in " + placeOfServerId[message.ServerId]);
            }
        for (const std::string& fault : ComparePlaces("store (against the server)", onServer, inStore))
            faults.push_back(fault);
    }

    // The sequence: one to four phases of 3 to 18 changes (one in eight another client's,
    // AOtherClient; the user's from ATable), each followed by one to three runs drawn by ARun
    // (false: drawn, with or without faults), then two clean runs (ARun(true)).
    template <size_t N>
    void play(const TDrawnAction (&ATable)[N], const std::function<void()>& AOtherClient, const std::function<void(bool)>& ARun)
    {
        const int phases = 1 + below(4);
        for (int phase = 0; phase < phases; ++phase) {
            const int actions = 3 + below(16);
            for (int i = 0; i < actions; ++i) {
                if (below(8) == 0)
                    AOtherClient();
                else
                    try {
                        act(ATable);
                    } catch (const std::exception& AError) {
                        log.push_back(std::string("(the change raised: ") + AError.what() + ")");
                        faults.push_back(std::string("a change of the user raised: ") + AError.what());
                    }
            }
            const int runs = 1 + below(3);
            for (int i = 0; i < runs; ++i)
                ARun(false);
        }
        ARun(true);
        ARun(true);
    }

    // The kind of a run: a full sync for a clean one, else drawn by weight; with a folder
    // sync, its folder (APreferred). It logs the queue first with ADebug.
    const TDrawnRun* drawRun(bool AClean, bool ADebug, Core::TEntityId& APreferred)
    {
        if (ADebug)
            for (const Domain::TMailOperation& operation : FMails->GetPendingOperations(FAccountId))
                log.push_back("  queued: kind " + std::to_string(operation.Kind) + " " + operation.MessageServerId + " " + operation.LastError);
        int total = 0;
        for (const TDrawnRun& candidate : QueueDrawnRuns)
            total += candidate.Weight;
        const TDrawnRun* kind = &QueueDrawnRuns[0];
        if (!AClean) {
            int at = below(total);
            for (const TDrawnRun& candidate : QueueDrawnRuns) {
                if (at < candidate.Weight) {
                    kind = &candidate;
                    break;
                }
                at -= candidate.Weight;
            }
        }
        APreferred.clear();
        if (kind->Value == Core::vmspSelectedPriority)
            if (std::optional<Domain::TMailFolder> folder = localFolder(pick(targets())))
                APreferred = folder->Id;
        return kind;
    }

    // After a run: with the queue empty, what the user changed is on the server, and another
    // client may change it again.
    void settle()
    {
        if (!FMails->GetPendingOperations(FAccountId).empty())
            return;
        for (TModelMessage& message : marks)
            message.Touched = false;
        touchedFolders.clear();
    }

private:
    std::shared_ptr<TSqliteMailRepository> FMails;
    Core::TEntityId FAccountId;
    std::map<Core::TEntityId, std::string> FLocalPlaces() { return LocalFolderPlaces(*FMails, FAccountId); }
};

}
