// The offline queue of an Exchange account checked as a whole: random sequences of the
// user's changes (every kind the queue holds), another client's changes on the server,
// runs of every phase with the faults the EWS test peer can make, and at the end both sides
// compared with what the model asked: the peer's mailbox and the local store.
//
// The peer is tests/Infrastructure/peers/ews_server.py with a live mailbox (its item and
// hierarchy deltas follow its state, a folder copy copies its messages). The model knows
// each message by a mark of its own, its subject; the seeded messages include some without
// a Message-ID and pairs that share one.
//
// Faults of a run, each on a request of a kind drawn, after 0 to 2 such requests passed:
// the answer lost after the server carried the request out, the connection cut before it
// did, the request refused (an error answer), throttled (HTTP 503, ErrorServerBusy) or a
// server error (HTTP 500); and the program killed between its request and the answer
// (the run goes in a child process over the same store file; the peer holds the request,
// carried out or not, and the child is ended by SIGKILL; the parent is the program
// started again).
//
// A fixed set of seeds runs in CI; VELMORA_QUEUE_SEEDS=<count> seeds from
// VELMORA_QUEUE_FIRST_SEED=<n> (default 1) run by hand (VELMORA_QUEUE_DEBUG=1 adds the
// queue before each run and the requests of each run to the printed sequence).

#include "ExchangeSyncFixture.h"
#include "../Mail/OfflineQueueModel.h"

#include "Core/SyncSchedule.h"
#include "TestDeadline.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Velmora::Infrastructure::Testing {
namespace {

using namespace Velmora::Domain;

using namespace QueueActions;

constexpr TDrawnAction DrawnActions[] = {
    {uaRead, "mokSetRead", 12},
    {uaFlag, "mokSetFlag", 12},
    {uaMove, "mokMove", 16},
    {uaDeleteToTrash, "mokMove", 7},
    {uaDeleteForGood, "mokDelete", 6},
    {uaCategories, "mokSetCategories", 3},
    {uaMoveAll, "mokMove", 2},
    {uaCreateFolder, "mokCreateFolder", 3},
    {uaRenameFolder, "mokRenameFolder", 4},
    {uaMoveFolder, "mokMoveFolder", 3},
    {uaCopyFolder, "mokCopyFolder", 2},
    {uaDeleteFolder, "mokDeleteFolder", 2},
    {uaEmptyTrash, "mokEmptyTrash", 2},
};


constexpr TDrawnRun DrawnRuns[] = {
    {"vmspNormal", Core::vmspNormal, true, "full sync", 4},
    {"vmspNormal", Core::vmspNormal, false, "sync", 3},
    {"vmspInboxPriority", Core::vmspInboxPriority, false, "inbox sync", 2},
    {"vmspSelectedPriority", Core::vmspSelectedPriority, false, "folder sync", 2},
    {"vmspBackground", Core::vmspBackground, false, "background sync", 1},
};

// What the peer can do to one request.
enum TPeerFault {
    pfAnswerLost,
    pfCutBefore,
    pfRefused,
    pfThrottled,
    pfServerError,
    pfKilledAfterActing,
    pfKilledBefore,
    pfFaultCount
};

constexpr const char* FaultTexts[] = {"answer lost after", "connection cut before", "refused", "throttled", "server error on",
    "killed after the server carried out", "killed before the server carried out"};
static_assert(std::size(FaultTexts) == pfFaultCount);

// The requests of a run a fault lands on: every change the upload sends, and the reads
// around them.
constexpr const char* FaultedOperations[] = {"UpdateItem", "MoveItem", "DeleteItem", "CreateFolder", "UpdateFolder", "MoveFolder", "CopyFolder",
    "DeleteFolder", "EmptyFolder", "GetItem", "FindItem", "SyncFolderItems", "SyncFolderHierarchy", "FindFolder"};

TEST(ExchangeOfflineQueueModel, TheSequencesDrawEveryKindTheQueueHoldsAndEveryPhase)
{
    const std::vector<std::string> kinds = QueuedKinds();
    ASSERT_FALSE(kinds.empty());
    for (const std::string& kind : kinds)
        EXPECT_TRUE(std::any_of(std::begin(DrawnActions), std::end(DrawnActions), [&](const TDrawnAction& A) { return kind == A.Kind; }))
            << kind << " is queued by the program and never drawn by the Exchange sequences";
    for (int action = 0; action < uaActionCount; ++action)
        EXPECT_TRUE(std::any_of(std::begin(DrawnActions), std::end(DrawnActions), [&](const TDrawnAction& A) { return A.Action == action; }));
    const std::vector<std::string> phases = EnumeratorsOf("src/Core/SyncSchedule.h", "enum TVelmoraSyncPhase");
    ASSERT_FALSE(phases.empty());
    for (const std::string& phase : phases)
        EXPECT_TRUE(std::any_of(std::begin(DrawnRuns), std::end(DrawnRuns), [&](const TDrawnRun& A) { return phase == A.Phase; }))
            << phase << " is a phase of a run and never drawn by the Exchange sequences";
}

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

// A folder of the model: a standard folder (key "inbox", "deleteditems", ...) or a custom
// one (key: its first name), by its name and its parent's key ("" at the top).
struct TModelFolder {
    std::string Name;
    std::string Parent;
    bool Copy = false;
};

int Setting(const char* AName, int ADefault)
{
    const char* text = std::getenv(AName);
    return text && *text ? std::atoi(text) : ADefault;
}

std::string StandardKey(TMailFolderKind AKind)
{
    switch (AKind) {
    case mfkInbox:
        return "inbox";
    case mfkDrafts:
        return "drafts";
    case mfkSent:
        return "sentitems";
    case mfkDeleted:
        return "deleteditems";
    case mfkJunk:
        return "junkemail";
    default:
        return {};
    }
}

class ExchangeOfflineQueueModelTest : public TExchangeSyncFixture {
protected:
    // The place of each local folder ("inbox", "Projekte", "deleteditems/f3"), by id.
    std::map<Core::TEntityId, std::string> LocalPlaces()
    {
        std::map<Core::TEntityId, TMailFolder> byId;
        for (TMailFolder& folder : Mails->GetFolders(AccountId))
            byId[folder.Id] = folder;
        std::map<Core::TEntityId, std::string> places;
        std::function<std::string(const Core::TEntityId&, int)> place = [&](const Core::TEntityId& AId, int ADepth) -> std::string {
            const auto it = byId.find(AId);
            if (it == byId.end() || ADepth > 32)
                return {};
            const std::string standard = StandardKey(it->second.Kind);
            if (!standard.empty())
                return standard;
            const std::string parent = place(it->second.ParentId, ADepth + 1);
            return parent.empty() ? it->second.DisplayName : parent + "/" + it->second.DisplayName;
        };
        for (const auto& [id, folder] : byId)
            places[id] = place(id, 0);
        return places;
    }
    // The place of each of the peer's folders, by id, below the message root.
    static std::map<std::string, std::string> ServerPlaces(const json& AMailbox)
    {
        std::map<std::string, json> byId;
        for (const json& folder : AMailbox["folders"])
            byId[folder["id"].get<std::string>()] = folder;
        std::map<std::string, std::string> places;
        std::function<std::string(const std::string&, int)> place = [&](const std::string& AId, int ADepth) -> std::string {
            const auto it = byId.find(AId);
            if (it == byId.end() || ADepth > 32)
                return {};
            const json& folder = it->second;
            const std::string distinguished = folder.value("distinguished", "");
            if (distinguished == "msgfolderroot" || distinguished == "root")
                return {};
            if (!distinguished.empty())
                return distinguished;
            const std::string parent = place(folder.value("parent", ""), ADepth + 1);
            return parent.empty() ? folder.value("name", "") : parent + "/" + folder.value("name", "");
        };
        for (const auto& [id, folder] : byId)
            places[id] = place(id, 0);
        return places;
    }
    // A message of the peer's mailbox, received a day ago.
    static json Item(const std::string& AId, const std::string& AFolder, const std::string& ASubject)
    {
        const std::string received = Core::TDateTime::Now().AddDays(-1).ToIso8601().substr(0, 19) + "Z";
        return {{"id", AId}, {"folder", AFolder}, {"subject", ASubject}, {"received", received}, {"sent", received}};
    }
    // The live mailbox of the standard tree with these folders below the message root (id,
    // name) and these messages, read by a first full run.
    void StartLive(const std::vector<std::pair<std::string, std::string>>& AFolders, const std::vector<json>& AMessages)
    {
        json folders = StandardTree();
        for (const auto& [id, name] : AFolders)
            folders.push_back(Folder(id, "msg-id", name));
        SetMailbox({{"folders", folders}, {"messages", json(AMessages)}, {"live", true}});
        ASSERT_EQ(Run(DrawnRuns[0], {}), "") << Fake->State().value("error", "");
    }
    // Each stored message by subject: its folder's place, with AWithId its server id, and
    // " flagged"; a subject stored twice has its rows joined by " + ".
    std::map<std::string, std::string> StoredBySubject(bool AWithId)
    {
        std::map<std::string, std::vector<std::string>> rows;
        const std::map<Core::TEntityId, std::string> places = LocalPlaces();
        for (const TMailFolder& folder : Mails->GetFolders(AccountId))
            for (const TMailMessage& message : Mails->GetMessages(folder.Id, ""))
                rows[message.Subject].push_back(places.at(folder.Id) + (AWithId ? " " + message.ServerId : std::string())
                    + (message.IsFlagged ? " flagged" : ""));
        std::map<std::string, std::string> joined;
        for (auto& [subject, found] : rows) {
            std::sort(found.begin(), found.end());
            for (const std::string& row : found)
                joined[subject] += (joined[subject].empty() ? "" : " + ") + row;
        }
        return joined;
    }
    std::unique_ptr<TExchangePimSynchronizer> Make(const std::shared_ptr<TSqliteAccountRepository>& AAccounts,
        const std::shared_ptr<TSqliteMailRepository>& AMails, TSqliteConnection* AConnection)
    {
        auto operations = TSqlitePimOperationRepository::Create(AConnection);
        return std::make_unique<TExchangePimSynchronizer>(AAccounts, Vault, AMails, TSqliteCalendarRepository::Create(AConnection, operations),
            TSqliteContactRepository::Create(AConnection, operations), TSqliteTaskRepository::Create(AConnection, operations),
            TSqliteNoteRepository::Create(AConnection, operations), Root.Path(), operations);
    }
    // A run in this process; its recorded errors, "" when none.
    std::string Run(const TDrawnRun& AKind, const Core::TEntityId& APreferred)
    {
        auto synchronizer = Make(Accounts, Mails, Store.ConnectionPtr());
        try {
            synchronizer->SynchronizeAccount(AccountId, false, APreferred, AKind.Full, AKind.Value);
        } catch (const std::exception& AError) {
            return std::string("raised: ") + AError.what();
        }
        return synchronizer->LastErrorCount() ? synchronizer->LastErrorText() : std::string();
    }
    // A run in a child process over the same store file, killed by SIGKILL once the peer
    // holds the request queued to be held (or ended by itself when it never sends it).
    std::string RunKilled(const TDrawnRun& AKind, const Core::TEntityId& APreferred)
    {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                TSqliteConnection connection;
                TSqliteOpenOptions options;
                connection.Open(Store.Folder.File("store.db"), options);
                connection.Execute("PRAGMA foreign_keys=ON;");
                auto synchronizer = Make(TSqliteAccountRepository::Create(&connection), TSqliteMailRepository::Create(&connection), &connection);
                synchronizer->SynchronizeAccount(AccountId, false, APreferred, AKind.Full, AKind.Value);
            } catch (...) {
            }
            ::_exit(0);
        }
        bool held = false;
        int status = 0;
        bool ended = false;
        TestWait::WaitUntil("the child's run to reach the held request", [&] {
            if (::waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                return true;
            }
            for (const json& entry : Fake->Log())
                if (entry.value("status", json()).is_string())
                    held = true;
            return held;
        });
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        Fake->Control("/__release");
        return held ? "killed while the peer held the request" : ended ? "the run ended before the request" : "the child went silent";
    }
};

// A message another client moves into the inbox, or flags there, older than the inbox's
// quick pass looks back: the quick pass reads the inbox's changes, and a later run of the
// whole mailbox must still bring the message's new state into the store.
TEST_F(ExchangeOfflineQueueModelTest, AnOldMessageChangedInTheInboxReachesTheStoreAfterAQuickPass)
{
    std::vector<json> old {Item("old-1", "ablage-id", "Alt"), Item("old-2", "inbox-id", "Zwei")};
    for (json& message : old)
        message["received"] = message["sent"] = Core::TDateTime::Now().AddDays(-3).ToIso8601().substr(0, 19) + "Z";
    StartLive({{"ablage-id", "Ablage"}}, old);
    json mailbox = Fake->Mailbox();
    for (json& message : mailbox["messages"]) {
        if (message["id"] == "old-1") {
            message["folder"] = "inbox-id";
            message["id"] = "old-1-moved";
        } else {
            message["flagged"] = true;
            message["changeKey"] = "ck-flagged";
        }
    }
    Fake->Control("/__mailbox", mailbox);
    ASSERT_EQ(Run({"vmspInboxPriority", Core::vmspInboxPriority, false, "inbox sync", 1}, {}), "");
    ASSERT_EQ(Run({"vmspNormal", Core::vmspNormal, false, "sync", 1}, {}), "");
    // A normal run visits the standard folders; the custom folder's stale row goes with the
    // next full run's visit of it.
    ASSERT_EQ(Run(DrawnRuns[0], {}), "");
    EXPECT_EQ(StoredBySubject(true), (std::map<std::string, std::string> {{"Alt", "inbox old-1-moved"}, {"Zwei", "inbox old-2 flagged"}}));
}

// A custom folder that another client emptied (its message moved to the inbox): the server
// counts nothing there, and the store must still lose the message's row in it.
TEST_F(ExchangeOfflineQueueModelTest, AFolderAnotherClientEmptiedLosesItsRowsInTheStore)
{
    StartLive({{"ablage-id", "Ablage"}}, {Item("a-1", "ablage-id", "Abgelegt")});
    ASSERT_EQ(StoredBySubject(true), (std::map<std::string, std::string> {{"Abgelegt", "Ablage a-1"}}));
    json mailbox = Fake->Mailbox();
    mailbox["messages"][0]["folder"] = "inbox-id";
    mailbox["messages"][0]["id"] = "a-1-moved";
    Fake->Control("/__mailbox", mailbox);
    ASSERT_EQ(Run(DrawnRuns[0], {}), "");
    EXPECT_EQ(StoredBySubject(true), (std::map<std::string, std::string> {{"Abgelegt", "inbox a-1-moved"}}));
}

// New mail in a custom folder whose page read fails after its changes were read: the next
// run must still read the pages and bring the message into the store.
TEST_F(ExchangeOfflineQueueModelTest, NewMailWhosePageReadFailedReachesTheStoreInTheNextRun)
{
    StartLive({{"ablage-id", "Ablage"}}, {Item("a-1", "ablage-id", "Eins")});
    json mailbox = Fake->Mailbox();
    mailbox["messages"].push_back(Item("a-2", "ablage-id", "Zwei"));
    Fake->Control("/__mailbox", mailbox);
    Fake->Control("/__queue", {{"operation", "FindItem"}, {"status", 500}, {"body", "Serverfehler"}, {"count", 10}});
    Run(DrawnRuns[0], {});
    Fake->Control("/__queue", {{"operation", "-"}, {"clear", true}});
    ASSERT_EQ(Run(DrawnRuns[0], {}), "");
    EXPECT_EQ(StoredBySubject(false), (std::map<std::string, std::string> {{"Eins", "Ablage"}, {"Zwei", "Ablage"}}));
}

// A folder copy whose run was killed after the server made it (and named it) is made once:
// the program started again finds the copy instead of copying the folder again.
TEST_F(ExchangeOfflineQueueModelTest, AFolderCopyWhoseRunWasKilledIsMadeOnce)
{
    StartLive({{"ablage-id", "Ablage"}}, {Item("a-1", "ablage-id", "Abgelegt")});
    TMailFolder copy;
    copy.Id = Core::NewEntityId();
    copy.AccountId = AccountId;
    copy.DisplayName = "Kopie";
    copy.Kind = mfkCustom;
    Mails->CopyFolder(ByName()["Ablage"].Id, copy);
    for (const char* held : {"CopyFolder", "UpdateFolder"}) {
        SCOPED_TRACE(held);
        Fake->Control("/__queue", {{"operation", held}, {"hold", true}});
        EXPECT_EQ(RunKilled(DrawnRuns[0], {}), "killed while the peer held the request");
        Fake->Control("/__queue", {{"operation", "-"}, {"clear", true}});
    }
    ASSERT_EQ(Run(DrawnRuns[0], {}), "");
    ASSERT_EQ(Run(DrawnRuns[0], {}), "");
    EXPECT_TRUE(Mails->GetPendingOperations(AccountId).empty());
    const json mailbox = Fake->Mailbox();
    const std::map<std::string, std::string> places = ServerPlaces(mailbox);
    std::vector<std::string> onServer;
    for (const json& message : mailbox["messages"])
        onServer.push_back(places.at(message["folder"]) + " " + message["subject"].get<std::string>());
    std::sort(onServer.begin(), onServer.end());
    EXPECT_EQ(onServer, (std::vector<std::string> {"Ablage Abgelegt", "Kopie Abgelegt"}));
    EXPECT_EQ(StoredBySubject(false), (std::map<std::string, std::string> {{"Abgelegt", "Ablage + Kopie"}}));
}

// Exchange keeps a deleted folder in the deleted items with what it holds: a message moved
// into the folder offline, and a flag set on one of its own, go there with it, not for good;
// what was moved into a folder the server never had goes to the deleted items.
TEST_F(ExchangeOfflineQueueModelTest, AFolderDeletedOfflineKeepsInTheDeletedItemsWhatTheUserPutThere)
{
    StartLive({{"projekte-id", "Projekte"}},
        {Item("in-1", "inbox-id", "Hinein"), Item("own-1", "projekte-id", "Eigen"), Item("in-2", "inbox-id", "Neu hinein")});
    const TMailFolder projects = ByName()["Projekte"];
    std::map<std::string, Core::TEntityId> rows;
    for (const Core::TEntityId& folder : {Local(mfkInbox).Id, projects.Id})
        for (const TMailMessage& message : Mails->GetMessages(folder, ""))
            rows[message.Subject] = message.Id;
    Mails->MoveMessage(rows.at("Hinein"), projects.Id);
    Mails->SetFlagState(rows.at("Hinein"), true);
    Mails->SetFlagState(rows.at("Eigen"), true);
    Mails->DeleteFolder(projects.Id);
    TMailFolder made;
    made.Id = Core::NewEntityId();
    made.AccountId = AccountId;
    made.DisplayName = "Neu";
    made.Kind = mfkCustom;
    Mails->CreateFolder(made);
    Mails->MoveMessage(rows.at("Neu hinein"), made.Id);
    Mails->SetFlagState(rows.at("Neu hinein"), true);
    Mails->DeleteFolder(made.Id);
    ASSERT_EQ(Run(DrawnRuns[0], {}), "");
    EXPECT_TRUE(Mails->GetPendingOperations(AccountId).empty());
    const json mailbox = Fake->Mailbox();
    const std::map<std::string, std::string> places = ServerPlaces(mailbox);
    std::map<std::string, std::string> onServer;
    for (const json& message : mailbox["messages"])
        onServer[message["subject"]] = places.at(message["folder"]) + (message.value("flagged", false) ? " flagged" : "");
    const std::map<std::string, std::string> asked {
        {"Eigen", "deleteditems/Projekte flagged"}, {"Hinein", "deleteditems/Projekte flagged"}, {"Neu hinein", "deleteditems flagged"}};
    EXPECT_EQ(onServer, asked);
    EXPECT_EQ(StoredBySubject(false), asked);
}

// The user's read and flag changes reach the server; then another client changes them back.
// The runs after must bring the other client's state into the store: the user's change is
// no longer queued and went before the state was read, so it no longer wins.
TEST_F(ExchangeOfflineQueueModelTest, AnotherClientsMarksAfterTheUsersOwnReachTheStore)
{
    StartLive({{"ablage-id", "Ablage"}}, {Item("in-1", "inbox-id", "Eins"), Item("a-1", "ablage-id", "Zwei")});
    for (const TMailFolder& folder : Mails->GetFolders(AccountId))
        for (const TMailMessage& message : Mails->GetMessages(folder.Id, "")) {
            Mails->SetFlagState(message.Id, true);
            Mails->SetReadState(message.Id, true);
        }
    ASSERT_EQ(Run(DrawnRuns[1], {}), "");
    json mailbox = Fake->Mailbox();
    for (json& message : mailbox["messages"]) {
        ASSERT_TRUE(message.value("flagged", false));
        message["flagged"] = false;
        message["isRead"] = false;
        message["changeKey"] = "ck-other-" + message["id"].get<std::string>();
    }
    Fake->Control("/__mailbox", mailbox);
    for (const TDrawnRun& run : DrawnRuns) {
        SCOPED_TRACE(run.Text);
        ASSERT_EQ(Run(run, {}), "");
    }
    ASSERT_EQ(Run(DrawnRuns[0], {}), "");
    EXPECT_EQ(StoredBySubject(false), (std::map<std::string, std::string> {{"Eins", "inbox"}, {"Zwei", "Ablage"}}));
    for (const TMailFolder& folder : Mails->GetFolders(AccountId))
        for (const TMailMessage& message : Mails->GetMessages(folder.Id, ""))
            EXPECT_FALSE(message.IsRead) << message.Subject;
}

TEST_F(ExchangeOfflineQueueModelTest, RandomOfflineChangesReachTheirMessagesOnce)
{
    // Without a count: a fixed set of seeds that found faults (10: moves into a folder deleted
    // offline; 43: a folder another client emptied). Seeds 1 (a quick inbox pass that read
    // older changes), 20 (a move into a folder the server never had, deleted offline) and 41
    // (new mail whose page read failed) found the others; each fault has a scripted case above,
    // and the set stays small for CI.
    std::vector<int> seeds {10, 43};
    if (const int count = Setting("VELMORA_QUEUE_SEEDS", 0); count > 0) {
        const int first = Setting("VELMORA_QUEUE_FIRST_SEED", 1);
        seeds.clear();
        for (int seed = first; seed < first + count; ++seed)
            seeds.push_back(seed);
    }
    int faultedRuns = 0;
    std::map<std::string, int> drawn;
    for (const int seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (VELMORA_QUEUE_FIRST_SEED=" + std::to_string(seed) + " VELMORA_QUEUE_SEEDS=1 repeats it)");
        std::mt19937 random(static_cast<uint32_t>(seed) * 2654435761u);
        const auto below = [&](int ALimit) { return std::uniform_int_distribution<int>(0, std::max(ALimit, 1) - 1)(random); };
        std::vector<std::string> log;
        std::vector<std::string> faults;

        // A fresh store and the peer's mailbox: the standard tree, two custom folders, and
        // messages some of which lack a Message-ID ("") or share one.
        Store.Connection.Execute("DELETE FROM mail_operations; DELETE FROM messages; DELETE FROM folders;");
        Fake->Control("/__reset");
        Accounts->EnsureStandardFolders(AccountId);
        const std::string tag = "e" + std::to_string(seed) + "-";
        json folders = StandardTree();
        folders.push_back(Folder("projekte-id", "msg-id", "Projekte"));
        folders.push_back(Folder("ablage-id", "msg-id", "Ablage"));
        json messages = json::array();
        int minute = 0;
        const auto serverMessage = [&](const std::string& AId, const std::string& AFolder, const std::string& AMark, const std::string& AMessageId) {
            ++minute;
            // Within the days the account keeps, each a minute after the one before.
            json message = {{"id", AId}, {"folder", AFolder}, {"subject", AMark}, {"isRead", false}, {"body", "Text " + AMark},
                {"received", Core::TDateTime::Now().AddDays(-2).AddMinutes(minute).ToIso8601().substr(0, 19) + "Z"}};
            message["sent"] = message["received"];
            if (!AMessageId.empty())
                message["internetMessageId"] = "<" + AMessageId + "@example.test>";
            return message;
        };
        const std::vector<std::tuple<std::string, std::string, std::string>> seeded {{"inbox-id", "i0", "i0"}, {"inbox-id", "i1", ""},
            {"inbox-id", "i2", "i0"}, {"inbox-id", "i3", "i3"}, {"inbox-id", "i4", ""}, {"inbox-id", "i5", "i5"}, {"projekte-id", "p0", "p0"},
            {"projekte-id", "p1", "i3"}, {"projekte-id", "p2", ""}, {"ablage-id", "a0", "a0"}, {"ablage-id", "a1", "a0"}};
        std::map<std::string, TModelFolder> model {{"inbox", {"inbox", ""}}, {"deleteditems", {"deleteditems", ""}},
            {"Projekte", {"Projekte", ""}}, {"Ablage", {"Ablage", ""}}};
        std::vector<TModelMessage> marks;
        for (const auto& [folder, name, messageId] : seeded) {
            messages.push_back(serverMessage("m-" + tag + name, folder, tag + name, messageId.empty() ? "" : tag + messageId));
            marks.push_back({tag + name, folder == "inbox-id" ? "inbox" : folder == "projekte-id" ? "Projekte" : "Ablage"});
        }
        SetMailbox({{"folders", folders}, {"messages", messages}, {"live", true}});
        ASSERT_EQ(Run(DrawnRuns[0], {}), "");
        std::set<std::string> touchedFolders;
        int named = 0;
        int arrived = 0;

        const auto isStandard = [](const std::string& AKey) { return AKey == "inbox" || AKey == "deleteditems"; };
        std::function<std::string(const std::string&)> placeOf = [&](const std::string& AKey) -> std::string {
            const auto it = model.find(AKey);
            if (it == model.end())
                return "?" + AKey;
            if (isStandard(AKey))
                return AKey;
            return it->second.Parent.empty() ? it->second.Name : placeOf(it->second.Parent) + "/" + it->second.Name;
        };
        const auto within = [&](std::string AKey, const std::string& ARoot) {
            for (int depth = 0; depth < 32 && !AKey.empty(); ++depth) {
                if (AKey == ARoot)
                    return true;
                AKey = model.count(AKey) ? model[AKey].Parent : std::string();
            }
            return false;
        };
        // The store's folder of a model folder, by its place.
        const auto localFolder = [&](const std::string& AKey) -> std::optional<TMailFolder> {
            const std::string place = placeOf(AKey);
            const std::map<Core::TEntityId, std::string> places = LocalPlaces();
            for (TMailFolder& folder : Mails->GetFolders(AccountId))
                if (places.at(folder.Id) == place)
                    return folder;
            return std::nullopt;
        };
        const auto localRow = [&](const TModelMessage& AMessage) -> std::optional<TMailMessage> {
            std::optional<TMailFolder> folder = localFolder(AMessage.Folder);
            if (!folder)
                return std::nullopt;
            for (TMailMessage& message : Mails->GetMessages(folder->Id, ""))
                if (message.Subject == AMessage.Mark)
                    return message;
            return std::nullopt;
        };
        const auto customFolders = [&](bool AWithCopies) {
            std::vector<std::string> keys;
            for (const auto& [key, folder] : model)
                if (!isStandard(key) && (AWithCopies || !folder.Copy) && !within(key, "deleteditems") && localFolder(key))
                    keys.push_back(key);
            return keys;
        };
        const auto targets = [&] {
            std::vector<std::string> keys {"inbox", "deleteditems"};
            for (const std::string& key : customFolders(false))
                keys.push_back(key);
            return keys;
        };
        const auto pick = [&](const std::vector<std::string>& AKeys) { return AKeys[static_cast<size_t>(below(static_cast<int>(AKeys.size())))]; };

        const auto act = [&] {
            int total = 0;
            for (const TDrawnAction& action : DrawnActions)
                total += action.Weight;
            int at = below(total);
            const TDrawnAction* drawnAction = &DrawnActions[0];
            for (const TDrawnAction& action : DrawnActions) {
                if (at < action.Weight) {
                    drawnAction = &action;
                    break;
                }
                at -= action.Weight;
            }
            const TUserAction action = drawnAction->Action;
            if (action <= uaCategories && action != uaMoveAll) {
                std::vector<size_t> known;
                for (size_t i = 0; i < marks.size(); ++i)
                    if (!marks[i].Gone && !marks[i].Copy && localRow(marks[i]))
                        known.push_back(i);
                if (known.empty())
                    return;
                TModelMessage& message = marks[known[static_cast<size_t>(below(static_cast<int>(known.size())))]];
                const TMailMessage row = *localRow(message);
                message.Touched = true;
                touchedFolders.insert(message.Folder);
                switch (action) {
                case uaRead:
                case uaFlag: {
                    const bool on = below(3) != 0;
                    if (action == uaFlag)
                        Mails->SetFlagState(row.Id, on);
                    else
                        Mails->SetReadState(row.Id, on);
                    (action == uaFlag ? message.Flagged : message.Read) = on;
                    log.push_back(std::string(on ? "" : "un") + (action == uaFlag ? "flag " : "read ") + message.Mark);
                    return;
                }
                case uaMove:
                case uaDeleteToTrash: {
                    const std::string target = action == uaDeleteToTrash ? std::string("deleteditems") : pick(targets());
                    Mails->MoveMessage(row.Id, localFolder(target)->Id);
                    message.Folder = target;
                    touchedFolders.insert(target);
                    log.push_back((action == uaDeleteToTrash ? "delete " : "move ") + message.Mark + " to " + placeOf(target));
                    return;
                }
                case uaDeleteForGood:
                    Mails->DeleteMessage(row.Id);
                    message.Gone = true;
                    log.push_back("delete for good " + message.Mark);
                    return;
                default:
                    Mails->SetCategories(row.Id, below(2) ? "Rot" : "");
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
                const std::optional<TMailFolder> from = localFolder(source);
                for (const TMailMessage& row : Mails->GetMessages(from->Id, ""))
                    for (TModelMessage& message : marks)
                        if (!message.Gone && !message.Copy && message.Folder == source && message.Mark == row.Subject) {
                            message.Touched = true;
                            message.Folder = target;
                        }
                Mails->MoveAllMessages(from->Id, localFolder(target)->Id);
                touchedFolders.insert({source, target});
                log.push_back("move all of " + placeOf(source) + " to " + placeOf(target));
                return;
            }
            case uaCreateFolder: {
                TMailFolder folder;
                folder.Id = Core::NewEntityId();
                folder.AccountId = AccountId;
                folder.DisplayName = tag + "f" + std::to_string(named++);
                folder.Kind = mfkCustom;
                std::string parent;
                if (below(3) == 0 && !customFolders(false).empty()) {
                    parent = pick(customFolders(false));
                    folder.ParentId = localFolder(parent)->Id;
                }
                Mails->CreateFolder(folder);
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
                TMailFolder folder = *localFolder(key);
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
                Mails->UpdateFolder(folder);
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
                const TMailFolder source = *localFolder(key);
                if (Core::Trim(source.ServerId).empty())
                    return; // never on the server yet: the store refuses the copy
                TMailFolder copy;
                copy.Id = Core::NewEntityId();
                copy.AccountId = AccountId;
                copy.DisplayName = tag + "f" + std::to_string(named++);
                copy.Kind = mfkCustom;
                Mails->CopyFolder(source.Id, copy);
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
                const TMailFolder folder = *localFolder(key);
                // Exchange keeps a deleted folder in the deleted items, with what it holds; what
                // was put into a folder the server never had goes to the deleted items itself.
                std::vector<std::string> inside;
                for (const auto& [other, entry] : model)
                    if (within(other, key))
                        inside.push_back(other);
                std::map<std::string, bool> onServer;
                for (const std::string& other : inside)
                    onServer[other] = !Core::Trim(localFolder(other)->ServerId).empty();
                Mails->DeleteFolder(folder.Id);
                touchedFolders.insert({key, model[key].Parent, "deleteditems"});
                for (TModelMessage& message : marks)
                    if (!message.Gone && within(message.Folder, key)) {
                        message.Touched = true;
                        // A folder copy the server never made is dropped with its copies.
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
                // What the store holds in the trash, and everything in the folders the store has
                // below it (their deletion takes what another client put there too); a folder
                // deleted since the last run is not in the store's trash yet and stays.
                for (TModelMessage& message : marks)
                    if (!message.Gone && within(message.Folder, "deleteditems")
                        && (message.Folder == "deleteditems" ? localRow(message).has_value() : localFolder(message.Folder).has_value()))
                        emptied.push_back(&message);
                std::vector<std::string> below;
                for (const auto& [key, folder] : model)
                    if (key != "deleteditems" && within(key, "deleteditems") && localFolder(key))
                        below.push_back(key);
                Mails->EmptyTrash(localFolder("deleteditems")->Id, messageCount, folderCount);
                touchedFolders.insert("deleteditems");
                for (TModelMessage* message : emptied)
                    message->Gone = true;
                for (const std::string& key : below)
                    model.erase(key);
                log.push_back("empty the trash (" + std::to_string(messageCount) + " messages, " + std::to_string(folderCount) + " folders)");
                return;
            }
            default:
                return;
            }
        };

        // Another client, on what the user has not changed since the queue was last empty:
        // new mail, read and flag marks set and removed, a message moved or deleted, a
        // top-level folder renamed.
        const auto otherClient = [&] {
            json mailbox = Fake->Mailbox();
            const std::map<std::string, std::string> places = ServerPlaces(mailbox);
            const int what = below(6);
            std::string text;
            const auto untouchedFolder = [&](const std::string& AKey) {
                return model.count(AKey) && !touchedFolders.count(AKey) && !model[AKey].Copy && !within(AKey, "deleteditems")
                    && std::none_of(marks.begin(), marks.end(), [&](const TModelMessage& A) { return A.Touched && A.Folder == AKey; });
            };
            if (what == 0) {
                const std::string mark = tag + "n" + std::to_string(arrived++);
                const std::string shared = below(3) == 0 ? marks[static_cast<size_t>(below(static_cast<int>(marks.size())))].Mark : mark;
                json message = serverMessage("m-" + mark, "inbox-id", mark, below(4) == 0 ? "" : shared);
                mailbox["messages"].push_back(message);
                marks.push_back({mark, "inbox"});
                text = "new mail " + mark;
            } else if (what <= 4) {
                std::vector<size_t> candidates;
                for (size_t i = 0; i < marks.size(); ++i)
                    if (!marks[i].Gone && !marks[i].Copy && !marks[i].Touched && untouchedFolder(marks[i].Folder))
                        candidates.push_back(i);
                if (candidates.empty())
                    return;
                TModelMessage& drawnMessage = marks[candidates[static_cast<size_t>(below(static_cast<int>(candidates.size())))]];
                json* found = nullptr;
                for (json& message : mailbox["messages"])
                    if (message["subject"] == drawnMessage.Mark && places.at(message["folder"].get<std::string>()) == placeOf(drawnMessage.Folder))
                        found = &message;
                if (!found)
                    return;
                if (what == 1) {
                    drawnMessage.Flagged = !drawnMessage.Flagged;
                    (*found)["flagged"] = drawnMessage.Flagged;
                    (*found)["changeKey"] = "ck-other-" + std::to_string(arrived++);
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
                        return;
                    const std::string target = pick(into);
                    for (const auto& [id, place] : places)
                        if (place == placeOf(target))
                            (*found)["folder"] = id;
                    (*found)["id"] = (*found)["id"].get<std::string>() + "-o" + std::to_string(arrived++);
                    drawnMessage.Folder = target;
                    text = "move " + drawnMessage.Mark + " to " + placeOf(target);
                } else {
                    json kept = json::array();
                    for (json& message : mailbox["messages"])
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
                    return;
                const std::string key = pick(keys);
                const std::string name = tag + "x" + std::to_string(named++);
                bool renamed = false;
                for (json& folder : mailbox["folders"])
                    if (places.at(folder["id"].get<std::string>()) == placeOf(key)) {
                        folder["name"] = name;
                        renamed = true;
                    }
                if (!renamed)
                    return;
                text = "rename " + placeOf(key) + " to " + name;
                model[key].Name = name;
                touchedFolders.insert(key); // the user's store has the old name until a run
            }
            Fake->Control("/__mailbox", mailbox);
            log.push_back("another client: " + text);
        };

        // A run of a drawn phase, in half of them with a fault of the peer.
        const auto run = [&](bool AClean) {
            if (std::getenv("VELMORA_QUEUE_DEBUG"))
                for (const TMailOperation& operation : Mails->GetPendingOperations(AccountId))
                    log.push_back("  queued: kind " + std::to_string(operation.Kind) + " " + operation.MessageServerId + " " + operation.LastError);
            int total = 0;
            for (const TDrawnRun& candidate : DrawnRuns)
                total += candidate.Weight;
            const TDrawnRun* kind = &DrawnRuns[0];
            if (!AClean) {
                int at = below(total);
                for (const TDrawnRun& candidate : DrawnRuns) {
                    if (at < candidate.Weight) {
                        kind = &candidate;
                        break;
                    }
                    at -= candidate.Weight;
                }
            }
            Core::TEntityId preferred;
            if (kind->Value == Core::vmspSelectedPriority)
                if (std::optional<TMailFolder> folder = localFolder(pick(targets())))
                    preferred = folder->Id;
            ++drawn[kind->Text];
            const size_t logged = std::getenv("VELMORA_QUEUE_DEBUG") ? Fake->Log().size() : 0;
            // With VELMORA_QUEUE_DEBUG, the run's requests follow it in the printed sequence.
            const auto requests = [&] {
                if (!std::getenv("VELMORA_QUEUE_DEBUG"))
                    return;
                const json entries = Fake->Log();
                std::string text = "  requests:";
                for (size_t i = logged; i < entries.size(); ++i) {
                    const std::string body = entries[i].value("body", std::string());
                    const size_t id = body.find("Id=\"", body.find("<s:Body>"));
                    text += " " + entries[i].value("operation", std::string())
                        + (id == std::string::npos ? std::string() : "(" + body.substr(id + 4, body.find('"', id + 4) - id - 4) + ")");
                }
                log.push_back(text);
            };
            std::string outcome;
            if (!AClean && below(2) == 0) {
                const int faultCount = 1 + (below(4) == 0 ? 1 : 0);
                bool kill = false;
                std::string faultText;
                for (int i = 0; i < faultCount; ++i) {
                    const auto fault = static_cast<TPeerFault>(below(pfFaultCount));
                    const std::string operation = FaultedOperations[below(static_cast<int>(std::size(FaultedOperations)))];
                    json entry = {{"operation", operation}, {"after", below(3)}};
                    switch (fault) {
                    case pfAnswerLost:
                        entry["dropAnswer"] = true;
                        break;
                    case pfCutBefore:
                        entry["drop"] = true;
                        break;
                    case pfRefused:
                        entry["body"] = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:" + operation
                            + "Response xmlns:m='http://schemas.microsoft.com/exchange/services/2006/messages'><m:ResponseMessages><m:" + operation
                            + "ResponseMessage ResponseClass='Error'><m:MessageText>Das Postfach ist voll.</m:MessageText><m:ResponseCode>"
                              "ErrorQuotaExceeded</m:ResponseCode></m:"
                            + operation + "ResponseMessage></m:ResponseMessages></m:" + operation + "Response></s:Body></s:Envelope>";
                        break;
                    case pfThrottled:
                        entry["status"] = 503;
                        entry["headers"] = {{"Retry-After", "0"}};
                        entry["body"] = "ErrorServerBusy";
                        break;
                    case pfServerError:
                        entry["status"] = 500;
                        entry["body"] = "Serverfehler";
                        break;
                    case pfKilledAfterActing:
                    case pfKilledBefore:
                        if (kill)
                            continue; // one kill per run
                        kill = true;
                        entry["hold"] = true;
                        entry["acted"] = fault == pfKilledAfterActing;
                        break;
                    default:
                        break;
                    }
                    Fake->Control("/__queue", entry);
                    faultText += std::string(faultText.empty() ? "" : ", ") + FaultTexts[fault] + " " + operation + " #"
                        + std::to_string(entry["after"].get<int>() + 1);
                    ++drawn[FaultTexts[fault]];
                }
                ++faultedRuns;
                outcome = kill ? RunKilled(*kind, preferred) : Run(*kind, preferred);
                Fake->Control("/__queue", {{"operation", "-"}, {"clear", true}});
                log.push_back(std::string(kind->Text) + " with " + faultText + ": " + (outcome.empty() ? "no error" : outcome));
            } else {
                outcome = Run(*kind, preferred);
                log.push_back(std::string(kind->Text) + (outcome.empty() ? "" : ": " + outcome));
                if (!outcome.empty() && AClean)
                    faults.push_back("a clean run failed: " + outcome);
            }
            requests();
            if (Mails->GetPendingOperations(AccountId).empty()) {
                for (TModelMessage& message : marks)
                    message.Touched = false;
                touchedFolders.clear();
            }
        };

        const int phases = 1 + below(4);
        for (int phase = 0; phase < phases; ++phase) {
            const int actions = 3 + below(16);
            for (int i = 0; i < actions; ++i) {
                if (below(8) == 0)
                    otherClient();
                else
                    try {
                        act();
                    } catch (const std::exception& AError) {
                        log.push_back(std::string("(the change raised: ") + AError.what() + ")");
                        faults.push_back(std::string("a change of the user raised: ") + AError.what());
                    }
            }
            const int runs = 1 + below(3);
            for (int i = 0; i < runs; ++i)
                run(false);
        }
        run(true);
        run(true);

        for (const TMailOperation& operation : Mails->GetPendingOperations(AccountId))
            faults.push_back("left in the queue: kind " + std::to_string(operation.Kind) + " " + operation.MessageServerId + ": " + operation.LastError);
        // The server: each message by its mark, in each place the model has it, read and
        // flagged as asked, nothing twice.
        const json mailbox = Fake->Mailbox();
        const std::map<std::string, std::string> serverPlaces = ServerPlaces(mailbox);
        std::map<std::string, std::vector<std::string>> asked;
        for (const TModelMessage& message : marks)
            if (!message.Gone)
                asked[message.Mark].push_back(placeOf(message.Folder) + (message.Read ? " read" : "") + (message.Flagged ? " flagged" : ""));
        std::map<std::string, std::vector<std::string>> onServer;
        std::map<std::string, std::string> markOfServerId;
        std::map<std::string, std::string> placeOfServerId;
        for (const json& message : mailbox["messages"]) {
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
        const std::map<Core::TEntityId, std::string> localPlaces = LocalPlaces();
        for (const TMailFolder& folder : Mails->GetFolders(AccountId))
            for (const TMailMessage& message : Mails->GetMessages(folder.Id, "")) {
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
        if (!faults.empty()) {
            std::string text;
            for (const std::string& line : log)
                text += "  " + line + "\n";
            for (const std::string& fault : faults)
                text += "FAULT " + fault + "\n";
            ADD_FAILURE() << "seed " << seed << ":\n" << text;
        }
    }
    std::printf("[ queue    ] Exchange: %zu sequences from seed %d, %d runs with a fault of the peer\n", seeds.size(), seeds.front(), faultedRuns);
    for (const auto& [what, count] : drawn)
        std::printf("[ queue    ]   %s: %d\n", what.c_str(), count);
}

}
}
