/*
 * Lets a test run the real synchronizer against scripted HTTP answers and then check what reached
 * an SQLite file. SetUp opens the store, seeds the account and its folders, wires the mock account
 * repository and builds Sync last; a test then scripts answers, runs Sync and reads back through
 * the same repositories. The free functions build the JSON that the scripting helpers pass on. The
 * derived PIM fixture runs the base SetUp first and replaces Sync with one that also gets the PIM
 * repositories, all on the one connection that FDatabase owns.
 */
#pragma once

// The account-run fixture of the Microsoft Graph synchronizer tests: a store file with an
// office365 account and its six standard folders, the fake Graph, an OAuth token in a
// memory vault, and helpers that script the fake's answers (message, folder summary,
// delta page) and read folders and messages back.

#include "GraphTestSupport.h"

#include "../Net/MemoryVault.h"
#include "../Net/TestPeers.h"
#include "../../Application/Mocks/MockAccountRepository.h"
#include "Infrastructure/Graph/GraphSynchronizer.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/NoteRepository.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace Velmora::Infrastructure::GraphSyncTesting {

using nlohmann::json;
using ::testing::_;
using ::testing::NiceMock;

inline json Message(const std::string& AId, json AExtra = json::object())
{
    // The received time is relative to now, so the message is an hour old whatever day the test
    // runs.
    json m = {{"id", AId}, {"subject", "S " + AId}, {"body", {{"contentType", "text"}, {"content", "body of " + AId}}},
        {"receivedDateTime", Core::TDateTime::Now().AddHours(-1).ToIso8601()}};
    // The merge is shallow: a "body" in AExtra replaces the whole body object, content type
    // included. AExtra must be a JSON object, otherwise update throws.
    m.update(AExtra);
    return m;
}

inline json Summary(const std::string& AId, const std::string& AName, int AUnread = 0)
{
    // The total stays 0 whatever AUnread is, so the summaries that ScriptAccount builds say 0
    // items and 3 unread.
    return {{"id", AId}, {"displayName", AName}, {"totalItemCount", 0}, {"unreadItemCount", AUnread}};
}

// APath is relative to the signed-in user: "mailFolders/inbox" becomes
// "/v1.0/me/mailFolders/inbox". Paths of other users need an entry built another way.
inline json Entry(const std::string& APath, json AAnswer, const std::string& AQuery = {}, int ATimes = 1)
{
    json e = {{"path", "/v1.0/me/" + APath}, {"json", AAnswer}, {"times", ATimes}};
    // Without a query the key is left out altogether instead of being written as an empty string.
    if (!AQuery.empty())
        e["query"] = AQuery;
    return e;
}

// The delta link of a folder path with the token AToken.
inline std::string Link(const std::string& AFolder, const std::string& AToken)
{
    return "https://graph.test/v1.0/me/mailFolders/" + AFolder + "/messages/delta?$deltatoken=" + AToken;
}

// A final delta page: it carries a delta link and no next link, so paging ends here and the link's
// token is what a later run can resume from.
inline json DeltaPage(json AItems, const std::string& AFolder, const std::string& AToken)
{
    return {{"value", AItems}, {"@odata.deltaLink", Link(AFolder, AToken)}};
}

// Graph's own names for the standard folders, in the same order as the kinds in SetUp.
// ScriptAccount puts them into request paths, so they have to stay as Graph spells them.
inline const char* const WellKnown[] = {"inbox", "drafts", "sentitems", "deleteditems", "junkemail", "archive"};

class GraphSynchronizerTest : public Testing::GraphFakeTest {
protected:
    void SetUp() override
    {
        GraphFakeTest::SetUp();
        // A skip in the base SetUp only returns from that function, so each override has to check
        // for it before using anything the base would have prepared.
        if (IsSkipped())
            return;
        FDatabase.Open(FTemp.File("store.db"), true, vwpBackground, "");
        Mails = TSqliteMailRepository::Create(&FDatabase.Connection());
        Account.Id = Core::NewEntityId();
        Account.DisplayName = "Kim";
        Account.EmailAddress = "kim@contoso.test";
        Account.Provider = "Office365";
        // The account repository is a mock and writes nothing, so the account row is inserted by
        // hand. It has the same id as Account, which the folders saved below carry as their
        // account id.
        auto q = FDatabase.Connection().Prepare(
            "INSERT INTO accounts (id, display_name, email_address, provider, is_default, is_enabled, sort_order, "
            "created_utc, updated_utc) VALUES (:id, :name, 'kim@contoso.test', 'office365', 1, 1, 1, '', '')");
        q.BindText(":id", Account.Id).BindText(":name", EncodeStoredText("Kim"));
        q.Execute();
        const Domain::TMailFolderKind kinds[] = {Domain::mfkInbox, Domain::mfkDrafts, Domain::mfkSent, Domain::mfkDeleted,
            Domain::mfkJunk, Domain::mfkArchive};
        // The folders start with a local name only, without server id or sync token, as before a
        // first run.
        for (auto kind : kinds)
            Folder[kind] = AddFolder("Local " + std::to_string(kind), kind, {});
        Settings = Testing::StoreGraphToken(Vault, "graph-key", "tok-1");
        // Set after the assignment above, which replaces the whole settings record.
        Settings.AccountId = Account.Id;
        Settings.SyncDays = 0;
        Settings.SyncLimit = 50;
        // Both defaults capture this and read the members when called, so a test can change
        // Account or Settings after SetUp and the next run sees it.
        ON_CALL(*Accounts, GetAccounts()).WillByDefault([this] { return std::vector<Domain::TMailAccount> {Account}; });
        ON_CALL(*Accounts, TryGetSettings(_, _)).WillByDefault([this](const Core::TEntityId& AId, Domain::TMailAccountSettings& ASettings) {
            // The settings are filled in for an unknown id too; only the return value tells the
            // caller that the account did not match.
            ASettings = Settings;
            return AId == Account.Id;
        });
        Sync = std::make_unique<TMicrosoftGraphSynchronizer>(Accounts, Vault, Mails, FTemp.File("attachments"));
    }

    Core::TEntityId AddFolder(const std::string& AName, Domain::TMailFolderKind AKind, const std::string& AServerId,
        const std::string& AToken = {})
    {
        // No parent is set. A test that needs a nested folder reads the record back with
        // FolderById, sets ParentId and saves it again.
        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = Account.Id;
        folder.DisplayName = AName;
        folder.Kind = AKind;
        folder.ServerId = AServerId;
        folder.SyncToken = AToken;
        Mails->SaveFolder(folder);
        return folder.Id;
    }
    Domain::TMailFolder FolderById(const Core::TEntityId& AId)
    {
        for (auto& folder : Mails->GetFolders(Account.Id))
            if (folder.Id == AId)
                return folder;
        // A missing folder fails the test without stopping it; the caller goes on with a default
        // record, so further mismatches may follow from this one.
        ADD_FAILURE() << "no folder " << AId;
        return {};
    }
    // A message as an earlier run stored it (the stable id of its server id), or with
    // AStable false under an id of its own.
    Core::TEntityId StoreMessage(const Core::TEntityId& AFolder, const std::string& AServerId, Core::TDateTime AReceived, bool AStable = true)
    {
        Domain::TMailMessage m;
        // An empty server id gets a random id even with AStable true, because all such messages of
        // the account would otherwise share one stable id. The prefix and account id have to match
        // what the synchronizer hashes, or a run would not find the stored message again.
        m.Id = AStable && !AServerId.empty() ? Core::StableEntityId("microsoft-graph-message:" + Account.Id, AServerId) : Core::NewEntityId();
        m.AccountId = Account.Id;
        m.FolderId = AFolder;
        m.ServerId = AServerId;
        m.Subject = "local " + AServerId;
        m.ConversationId = Core::NewEntityId();
        m.ReceivedUtc = AReceived;
        Mails->SaveMessage(m);
        return m.Id;
    }
    std::vector<std::string> ServerIdsIn(const Core::TEntityId& AFolder)
    {
        std::vector<std::string> ids;
        for (auto& m : Mails->GetMessageSyncStates(AFolder))
            ids.push_back(m.ServerId);
        // Sorted so that tests can compare with a fixed list whatever order the store returns.
        // Duplicates are kept and would show up.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The six well-known summaries (server ids "wk-inbox" ...), the hierarchy and an
    // empty delta for every standard folder except those given.
    void ScriptAccount(json AHierarchy, std::set<std::string> AOwnDelta = {})
    {
        // With AOwnDelta {"inbox"} this scripts 6 summaries, 1 hierarchy and 5 deltas, 12 entries
        // in all; the test then has to script the inbox delta itself.
        json entries = json::array();
        for (const char* name : WellKnown)
            entries.push_back(Entry(std::string("mailFolders/") + name, Summary(std::string("wk-") + name, std::string("Server ") + name, 3), "", 0));
        entries.push_back(Entry("mailFolders", {{"value", AHierarchy}}, "$select", 0));
        for (const char* name : WellKnown)
            if (!AOwnDelta.count(name))
                entries.push_back(Entry(std::string("mailFolders/") + name + "/messages/delta", DeltaPage(json::array(), name, std::string("d-") + name), "", 0));
        Script(entries);
    }
    std::vector<std::string> RequestTargets()
    {
        // Each line is the method, a space and the target, for example "GET /v1.0/me/mailFolders",
        // so tests can search for a path or match from the method on.
        std::vector<std::string> targets;
        for (auto& r : Requests())
            targets.push_back(r["method"].get<std::string>() + " " + r["target"].get<std::string>());
        return targets;
    }

    // Members are destroyed in reverse order, so Sync and the repositories go before FDatabase,
    // whose connection Mails uses through a raw pointer, and the folder holding the store file
    // goes last.
    Testing::TTempFolder FTemp;
    TVelmoraDatabase FDatabase;
    std::shared_ptr<TSqliteMailRepository> Mails;
    std::shared_ptr<NiceMock<Application::Testing::MockAccountRepository>> Accounts
        = std::make_shared<NiceMock<Application::Testing::MockAccountRepository>>();
    std::shared_ptr<Testing::TMemoryVault> Vault = std::make_shared<Testing::TMemoryVault>();
    Domain::TMailAccount Account;
    Domain::TMailAccountSettings Settings;
    // Keyed by folder kind. Indexing with a kind that SetUp did not seed inserts an empty id
    // instead of failing.
    std::map<int, Core::TEntityId> Folder;
    std::unique_ptr<TMicrosoftGraphSynchronizer> Sync;
};

// The account-run fixture with every PIM repository over the same store file.
class GraphPimSyncFixture : public GraphSynchronizerTest {
protected:
    void SetUp() override
    {
        GraphSynchronizerTest::SetUp();
        if (IsSkipped())
            return;
        TSqliteConnection* connection = &FDatabase.Connection();
        // Created first because the calendar, contact, task and note repositories below take it.
        Operations = TSqlitePimOperationRepository::Create(connection);
        Calendar = TSqliteCalendarRepository::Create(connection, Operations);
        Contacts = TSqliteContactRepository::Create(connection, Operations);
        Tasks = TSqliteTaskRepository::Create(connection, Operations);
        Notes = TSqliteNoteRepository::Create(connection, Operations);
        Outlook = TSqliteOutlookFeatureRepository::Create(connection);
        Root = FTemp.File("attachments");
        // Replaces the synchronizer from the base SetUp, which had no PIM repositories. The
        // attachment folder is the same one, now also kept in Root for the path helpers.
        Sync = std::make_unique<TMicrosoftGraphSynchronizer>(
            Accounts, Vault, Mails, Root, TGraphPimRepositories {Contacts, Tasks, Operations, Calendar, Outlook, Notes});
    }

    // A calendar of the account and a synchronised appointment in it, stored.
    Domain::TMailCalendar AddCalendar(const std::string& AServerId, bool AIsDefault = false, uint32_t AColor = 0xFF3399FF)
    {
        Domain::TMailCalendar calendar;
        calendar.Id = Core::NewEntityId();
        calendar.AccountId = Account.Id;
        calendar.DisplayName = "Kalender " + AServerId;
        calendar.ServerId = AServerId;
        calendar.IsDefault = AIsDefault;
        calendar.Color = AColor;
        Calendar->SaveCalendar(calendar);
        return calendar;
    }
    Domain::TAppointment AddAppointment(const Core::TEntityId& ACalendarId, const std::string& AServerId, Core::TDateTime AStart)
    {
        Domain::TAppointment appointment;
        appointment.Id = Core::NewEntityId();
        appointment.CalendarId = ACalendarId;
        appointment.ServerId = AServerId;
        appointment.Subject = "Termin " + AServerId;
        appointment.StartUtc = AStart;
        // Always one hour long: a start at 10:00 ends at 11:00.
        appointment.EndUtc = AStart.AddHours(1);
        Calendar->SaveSynchronizedAppointment(appointment);
        return appointment;
    }
    // A contact record of the account with an id of its own (not stored).
    Domain::TContact NewContact(const std::string& AServerId, const std::string& AName, const std::string& AOwner = "kim@contoso.test")
    {
        // Left unsaved so that a test can set further fields, such as IsShared, before it stores
        // the record.
        Domain::TContact contact;
        contact.Id = Core::NewEntityId();
        contact.AccountId = Account.Id;
        contact.OwnerAddress = AOwner;
        contact.DisplayName = AName;
        contact.ServerId = AServerId;
        return contact;
    }
    // Only composes the path; WriteFile creates the folders when a file is put there.
    std::string ItemFolder(const std::string& AKind, const Core::TEntityId& AId) { return Root + "/pim/" + AKind + "/" + AId; }
    std::string WriteFile(const std::string& APath, const std::string& AContent)
    {
        std::filesystem::create_directories(std::filesystem::path(APath).parent_path());
        // The temporary stream is closed at the end of the statement, so the content is written
        // out before the path is returned. Binary mode keeps line ends unchanged.
        std::ofstream(APath, std::ios::binary) << AContent;
        return APath;
    }
    static std::string Content(const std::string& APath)
    {
        // Goes through the attachment reader instead of a plain stream, so tests compare what that
        // layer returns, not necessarily the raw bytes on disk.
        std::vector<uint8_t> bytes = ReadAttachmentBytes(APath);
        return std::string(bytes.begin(), bytes.end());
    }
    size_t CountRequests(const std::string& AMethodAndPath)
    {
        size_t count = 0;
        // Matches only at the start of the line, so a count for "GET /v1.0/me/contacts" also
        // includes requests for longer paths such as "GET /v1.0/me/contacts/c1".
        for (const std::string& target : RequestTargets())
            count += target.rfind(AMethodAndPath, 0) == 0;
        return count;
    }
    // Unlike Entry, the path starts right after the version, so the caller writes "me/" or
    // "users/" itself.
    static json Get(const std::string& APath, json AAnswer) { return {{"path", "/v1.0/" + APath}, {"json", AAnswer}, {"times", 0}}; }
    // Answers with a raw body instead of JSON, for downloads of file content.
    static json Bytes(const std::string& APath, const std::string& ABody) { return {{"path", "/v1.0/" + APath}, {"body", ABody}, {"times", 0}}; }
    static json Event(const std::string& AId, Core::TDateTime AStart, bool AHasAttachments)
    {
        // The times are labelled UTC without conversion, so AStart has to be in UTC already. The
        // event ends an hour later, like the stored ones from AddAppointment.
        return {{"id", AId}, {"subject", "Termin " + AId}, {"start", {{"dateTime", AStart.ToIso8601()}, {"timeZone", "UTC"}}},
            {"end", {{"dateTime", AStart.AddHours(1).ToIso8601()}, {"timeZone", "UTC"}}}, {"hasAttachments", AHasAttachments}};
    }

    std::shared_ptr<TSqlitePimOperationRepository> Operations;
    std::shared_ptr<TSqliteCalendarRepository> Calendar;
    std::shared_ptr<TSqliteContactRepository> Contacts;
    std::shared_ptr<TSqliteTaskRepository> Tasks;
    std::shared_ptr<TSqliteNoteRepository> Notes;
    std::shared_ptr<TSqliteOutlookFeatureRepository> Outlook;
    std::string Root;
};

}
