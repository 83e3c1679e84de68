// The offline queue of a Microsoft 365 account checked as a whole: random sequences of the
// user's changes (every kind the queue holds), another client's changes on the server,
// runs of every phase with the faults the Graph test peer can make, and at the end both
// sides compared with what the model asked: the peer's mailbox and the local store.
//
// The peer is tests/Infrastructure/peers/graph_server.py with a live mailbox
// (graph_live.py: delta queries follow its state in pages, a moved message gets a new id, a
// deleted folder goes to the deleted items, a folder copy copies its messages). The model
// knows each message by a mark of its own, its subject; the seeded messages include some
// without a Message-ID and pairs that share one.
//
// Faults of a run, each on a request of a kind drawn, after 0 to 2 such requests passed:
// the answer lost after the server carried the request out, the connection cut before it
// did, the request refused (HTTP 507, ErrorQuotaExceeded), throttled (HTTP 429 or 503 with
// Retry-After) or a server error (HTTP 500); and the program killed between its request and
// the answer (the run goes in a child process over the same store file; the peer holds the
// request, carried out or not, and the child is ended by SIGKILL; the parent is the program
// started again).
//
// A fixed set of seeds runs in CI; VELMORA_QUEUE_SEEDS=<count> seeds from
// VELMORA_QUEUE_FIRST_SEED=<n> (default 1) run by hand (VELMORA_QUEUE_DEBUG=1 adds the
// queue before each run and the requests of each run to the printed sequence).

#include "GraphSyncFixture.h"
#include "../Mail/OfflineQueueModel.h"

#include "Core/SyncSchedule.h"
#include "Core/Utf8.h"
#include "Infrastructure/Graph/GraphSyncRun.h"
#include "TestDeadline.h"

#include <cstdlib>
#include <functional>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Velmora::Infrastructure::GraphSyncTesting {
namespace {

using namespace Velmora::Domain;
using namespace Testing::QueueActions;
using Testing::TDrawnAction;
using Testing::TDrawnRun;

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
    pfBusy,
    pfServerError,
    pfKilledAfterActing,
    pfKilledBefore,
    pfFaultCount
};

constexpr const char* FaultTexts[] = {"answer lost after", "connection cut before", "refused", "throttled (429)", "busy (503)",
    "server error on", "killed after the server carried out", "killed before the server carried out"};
static_assert(std::size(FaultTexts) == pfFaultCount);

// The requests of a run a fault lands on (method, a text of the path): every change the
// upload sends, and the reads around them.
struct TFaultedRequest {
    const char* Method;
    const char* Path;
    const char* Text;
};
constexpr TFaultedRequest FaultedRequests[] = {
    {"PATCH", "/me/messages/", "message change"},
    {"POST", "/move", "move"},
    {"POST", "/permanentDelete", "permanent delete"},
    {"POST", "Folders", "folder creation"},
    {"PATCH", "/me/mailFolders/", "folder rename"},
    {"POST", "/copy", "folder copy"},
    {"DELETE", "/me/mailFolders/", "folder deletion"},
    {"GET", "/messages/delta", "delta page"},
    {"GET", "/messages", "message list"},
    {"GET", "/me/mailFolders", "folder read"},
};

TEST(GraphOfflineQueueModel, TheSequencesDrawEveryKindTheQueueHoldsAndEveryPhase)
{
    const std::vector<std::string> kinds = Testing::QueuedKinds();
    ASSERT_FALSE(kinds.empty());
    for (const std::string& kind : kinds)
        EXPECT_TRUE(std::any_of(std::begin(DrawnActions), std::end(DrawnActions), [&](const TDrawnAction& A) { return kind == A.Kind; }))
            << kind << " is queued by the program and never drawn by the Microsoft 365 sequences";
    for (int action = 0; action < uaActionCount; ++action)
        EXPECT_TRUE(std::any_of(std::begin(DrawnActions), std::end(DrawnActions), [&](const TDrawnAction& A) { return A.Action == action; }));
    const std::vector<std::string> phases = Testing::EnumeratorsOf("src/Core/SyncSchedule.h", "enum TVelmoraSyncPhase");
    ASSERT_FALSE(phases.empty());
    for (const std::string& phase : phases)
        EXPECT_TRUE(std::any_of(std::begin(DrawnRuns), std::end(DrawnRuns), [&](const TDrawnRun& A) { return phase == A.Phase; }))
            << phase << " is a phase of a run and never drawn by the Microsoft 365 sequences";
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

// A folder of the model: a well-known folder (key "inbox", "deleteditems") or a custom one
// (key: its first name), by its name and its parent's key ("" at the top).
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

std::string WellKnownKey(TMailFolderKind AKind)
{
    for (const auto& known : GraphWellKnownFolders)
        if (known.Kind == AKind)
            return known.Name;
    return {};
}

// A message of the peer's mailbox, received AMinutes after two days ago.
json ServerMessage(const std::string& AId, const std::string& AFolder, const std::string& AMark, const std::string& AMessageId, int AMinutes)
{
    json message = {{"id", AId}, {"folder", AFolder}, {"subject", AMark}, {"isRead", false}, {"body", "Text " + AMark},
        {"received", Core::TDateTime::Now().AddDays(-2).AddMinutes(AMinutes).ToIso8601().substr(0, 19) + "Z"}};
    if (!AMessageId.empty())
        message["internetMessageId"] = "<" + AMessageId + "@example.test>";
    return message;
}

class GraphOfflineQueueModelTest : public GraphSynchronizerTest {
protected:
    void SetUp() override
    {
        GraphSynchronizerTest::SetUp();
        if (IsSkipped())
            return;
        // Small pages: the delta queries of the seeded folders go over @odata.nextLink.
        Settings.SyncLimit = 4;
    }
    void TearDown() override
    {
        if (FGraph) {
            FGraph->Release();
            FGraph->SetMailbox({{"clear", true}});
        }
        GraphSynchronizerTest::TearDown();
    }
    // The well-known folders and the top folder of the peer's mailbox, and these custom
    // folders at the top (id, name).
    static json Folders(const std::vector<std::pair<std::string, std::string>>& ACustom)
    {
        json folders = json::array();
        for (const char* name : WellKnown)
            folders.push_back({{"id", std::string(name) + "-id"}, {"name", std::string("Server ") + name}, {"parent", ""}, {"wellKnown", name}});
        for (const auto& [id, name] : ACustom)
            folders.push_back({{"id", id}, {"name", name}, {"parent", ""}});
        return folders;
    }
    // The place of each local folder ("inbox", "Projekte", "deleteditems/f3"), by id.
    std::map<Core::TEntityId, std::string> LocalPlaces()
    {
        std::map<Core::TEntityId, TMailFolder> byId;
        for (TMailFolder& folder : Mails->GetFolders(Account.Id))
            byId[folder.Id] = folder;
        std::map<Core::TEntityId, std::string> places;
        std::function<std::string(const Core::TEntityId&, int)> place = [&](const Core::TEntityId& AId, int ADepth) -> std::string {
            const auto it = byId.find(AId);
            if (it == byId.end() || ADepth > 32)
                return {};
            const std::string known = WellKnownKey(it->second.Kind);
            if (!known.empty())
                return known;
            const std::string parent = place(it->second.ParentId, ADepth + 1);
            return parent.empty() ? it->second.DisplayName : parent + "/" + it->second.DisplayName;
        };
        for (const auto& [id, folder] : byId)
            places[id] = place(id, 0);
        return places;
    }
    // The place of each of the peer's folders, by id, below the top folder.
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
            const std::string known = it->second.value("wellKnown", "");
            if (known == "msgfolderroot")
                return {};
            if (!known.empty())
                return known;
            const std::string parent = place(it->second.value("parent", ""), ADepth + 1);
            return parent.empty() ? it->second.value("name", "") : parent + "/" + it->second.value("name", "");
        };
        for (const auto& [id, folder] : byId)
            places[id] = place(id, 0);
        return places;
    }
    // Each stored message by subject: its folder's place, with AWithId its server id, and
    // " flagged"; a subject stored twice has its rows joined by " + ".
    std::map<std::string, std::string> StoredBySubject(bool AWithId)
    {
        std::map<std::string, std::vector<std::string>> rows;
        const std::map<Core::TEntityId, std::string> places = LocalPlaces();
        for (const TMailFolder& folder : Mails->GetFolders(Account.Id))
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
    // Each of the peer's messages by subject, as StoredBySubject(false) gives the store's.
    std::map<std::string, std::string> ServerBySubject()
    {
        const json mailbox = FGraph->Mailbox();
        const std::map<std::string, std::string> places = ServerPlaces(mailbox);
        std::map<std::string, std::vector<std::string>> rows;
        for (const json& message : mailbox["messages"])
            rows[message["subject"]].push_back(places.at(message["folder"]) + (message.value("flagged", false) ? " flagged" : ""));
        std::map<std::string, std::string> joined;
        for (auto& [subject, found] : rows) {
            std::sort(found.begin(), found.end());
            for (const std::string& row : found)
                joined[subject] += (joined[subject].empty() ? "" : " + ") + row;
        }
        return joined;
    }
    // The live mailbox of these custom folders and messages, read by a first full run.
    void StartLive(const std::vector<std::pair<std::string, std::string>>& AFolders, const std::vector<json>& AMessages)
    {
        FGraph->SetMailbox({{"folders", Folders(AFolders)}, {"messages", json(AMessages)}});
        ASSERT_EQ(Run(DrawnRuns[0], {}), "");
    }
    // A run in this process; its recorded errors, "" when none.
    std::string Run(const TDrawnRun& AKind, const Core::TEntityId& APreferred)
    {
        TMicrosoftGraphSynchronizer synchronizer(Accounts, Vault, Mails, FTemp.File("attachments"));
        try {
            synchronizer.SynchronizeAccount(Account.Id, APreferred, AKind.Full, AKind.Value);
        } catch (const std::exception& AError) {
            return std::string("raised: ") + AError.what();
        }
        return synchronizer.LastErrorCount() ? synchronizer.LastErrorText() : std::string();
    }
    // A run in a child process over the same store file, killed by SIGKILL once the peer
    // holds the request queued to be held (or ended by itself when it never sends it).
    std::string RunKilled(const TDrawnRun& AKind, const Core::TEntityId& APreferred)
    {
        const size_t before = Requests().size();
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            try {
                TSqliteConnection connection;
                TSqliteOpenOptions options;
                connection.Open(FTemp.File("store.db"), options);
                connection.Execute("PRAGMA foreign_keys=ON;");
                TMicrosoftGraphSynchronizer synchronizer(Accounts, Vault, TSqliteMailRepository::Create(&connection), FTemp.File("attachments"));
                synchronizer.SynchronizeAccount(Account.Id, APreferred, AKind.Full, AKind.Value);
            } catch (...) {
            }
            ::_exit(0);
        }
        bool held = false;
        bool ended = false;
        int status = 0;
        Velmora::TestWait::WaitUntil("the child's run to reach the held request", [&] {
            if (::waitpid(child, &status, WNOHANG) == child) {
                ended = true;
                return true;
            }
            const json records = Requests();
            for (size_t i = before; i < records.size(); ++i)
                held = held || records[i].value("held", false);
            return held;
        });
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        FGraph->Release();
        return held ? "killed while the peer held the request" : ended ? "the run ended before the request" : "the child went silent";
    }
};

// The user's read and flag changes reach the server; then another client changes them back.
// The runs after must bring the other client's state into the store: the user's change is
// no longer queued and went before the state was read, so it no longer wins.
TEST_F(GraphOfflineQueueModelTest, AnotherClientsMarksAfterTheUsersOwnReachTheStore)
{
    StartLive({{"ablage-id", "Ablage"}}, {ServerMessage("m-1", "inbox-id", "Eins", "eins", 1), ServerMessage("m-2", "ablage-id", "Zwei", "", 2)});
    for (const TMailFolder& folder : Mails->GetFolders(Account.Id))
        for (const TMailMessage& message : Mails->GetMessages(folder.Id, "")) {
            Mails->SetFlagState(message.Id, true);
            Mails->SetReadState(message.Id, true);
        }
    ASSERT_EQ(Run(DrawnRuns[1], {}), "");
    ASSERT_EQ(ServerBySubject(), (std::map<std::string, std::string> {{"Eins", "inbox flagged"}, {"Zwei", "Ablage flagged"}}));
    json mailbox = FGraph->Mailbox();
    for (json& message : mailbox["messages"]) {
        message["flagged"] = false;
        message["isRead"] = false;
    }
    FGraph->SetMailbox(mailbox);
    for (const TDrawnRun& run : DrawnRuns) {
        SCOPED_TRACE(run.Text);
        ASSERT_EQ(Run(run, {}), "");
    }
    ASSERT_EQ(Run(DrawnRuns[0], {}), "");
    EXPECT_EQ(StoredBySubject(false), (std::map<std::string, std::string> {{"Eins", "inbox"}, {"Zwei", "Ablage"}}));
    for (const TMailFolder& folder : Mails->GetFolders(Account.Id))
        for (const TMailMessage& message : Mails->GetMessages(folder.Id, ""))
            EXPECT_FALSE(message.IsRead) << message.Subject;
}

// A folder copy whose answer was lost, or whose run was killed after the server made it (and
// before or after it was named), is made once: the run after finds the copy instead of
// copying the folder again.
TEST_F(GraphOfflineQueueModelTest, AFolderCopyWhoseAnswerWasLostIsMadeOnce)
{
    struct TCase {
        const char* Text;
        std::vector<json> Faults;
        bool Killed;
    };
    const TCase cases[] = {
        {"answer lost", {{{"method", "POST"}, {"path", "/copy"}, {"dropAnswer", true}}}, false},
        {"killed after the copy", {{{"method", "POST"}, {"path", "/copy"}, {"hold", true}, {"acted", true}}}, true},
        {"killed after the copy and its name", {{{"method", "PATCH"}, {"path", "/me/mailFolders/"}, {"hold", true}, {"acted", true}}}, true},
        {"answer lost, then killed at the name", {{{"method", "POST"}, {"path", "/copy"}, {"dropAnswer", true}},
            {{"method", "PATCH"}, {"path", "/me/mailFolders/"}, {"hold", true}, {"acted", false}}}, false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Text);
        FDatabase.Connection().Execute("DELETE FROM mail_operations; DELETE FROM messages; DELETE FROM folders WHERE folder_kind = "
            + std::to_string(static_cast<int>(mfkCustom)) + "; UPDATE folders SET server_id = '', sync_token = '';");
        StartLive({{"ablage-id", "Ablage"}, {"other-id", "Andere"}}, {ServerMessage("a-1", "ablage-id", "Abgelegt", "", 1)});
        TMailFolder ablage;
        for (const TMailFolder& folder : Mails->GetFolders(Account.Id))
            if (folder.DisplayName == "Ablage")
                ablage = folder;
        TMailFolder copy;
        copy.Id = Core::NewEntityId();
        copy.AccountId = Account.Id;
        copy.DisplayName = "Kopie";
        copy.Kind = mfkCustom;
        Mails->CopyFolder(ablage.Id, copy);
        for (const json& fault : test.Faults)
            FGraph->Fault(fault);
        if (test.Killed)
            EXPECT_EQ(RunKilled(DrawnRuns[0], {}), "killed while the peer held the request");
        else if (test.Faults.size() > 1) {
            Run(DrawnRuns[0], {});
            EXPECT_EQ(RunKilled(DrawnRuns[0], {}), "killed while the peer held the request");
        } else
            Run(DrawnRuns[0], {});
        FGraph->Fault({{"clear", true}});
        ASSERT_EQ(Run(DrawnRuns[0], {}), "");
        ASSERT_EQ(Run(DrawnRuns[0], {}), "");
        EXPECT_TRUE(Mails->GetPendingOperations(Account.Id).empty());
        EXPECT_EQ(ServerBySubject(), (std::map<std::string, std::string> {{"Abgelegt", "Ablage + Kopie"}}));
        EXPECT_EQ(StoredBySubject(false), (std::map<std::string, std::string> {{"Abgelegt", "Ablage + Kopie"}}));
    }
}

// A message read, a folder copied, the message unread again: the queue keeps both marks
// (the copy goes between them). When the first mark fails (the connection cut before it
// went), the second must not go before it: the retry would set the older mark last.
TEST_F(GraphOfflineQueueModelTest, AMarkThatFailedIsNotOvertakenByALaterOne)
{
    StartLive({{"ablage-id", "Ablage"}}, {ServerMessage("m-1", "inbox-id", "Eins", "eins", 1), ServerMessage("a-1", "ablage-id", "Abgelegt", "", 2)});
    TMailMessage row;
    TMailFolder ablage;
    for (const TMailFolder& folder : Mails->GetFolders(Account.Id)) {
        if (folder.DisplayName == "Ablage")
            ablage = folder;
        for (const TMailMessage& message : Mails->GetMessages(folder.Id, ""))
            if (message.Subject == "Eins")
                row = message;
    }
    for (int change = 0; change < 2; ++change) {
        SCOPED_TRACE(change == 0 ? "read" : "flag");
        const auto mark = [&](bool AOn) { change == 0 ? Mails->SetReadState(row.Id, AOn) : Mails->SetFlagState(row.Id, AOn); };
        mark(true);
        TMailFolder copy;
        copy.Id = Core::NewEntityId();
        copy.AccountId = Account.Id;
        copy.DisplayName = change == 0 ? "Kopie" : "Kopie 2";
        copy.Kind = mfkCustom;
        Mails->CopyFolder(ablage.Id, copy);
        mark(false);
        FGraph->Fault({{"method", "PATCH"}, {"path", "/me/messages/"}, {"drop", true}});
        Run(DrawnRuns[1], {});
        FGraph->Fault({{"clear", true}});
        ASSERT_EQ(Run(DrawnRuns[1], {}), "");
        EXPECT_TRUE(Mails->GetPendingOperations(Account.Id).empty());
        const json mailbox = FGraph->Mailbox();
        for (const json& message : mailbox["messages"])
            if (message["subject"] == "Eins")
                EXPECT_FALSE(message.value(change == 0 ? "isRead" : "flagged", false));
    }
}

// A folder renamed or moved offline whose change the server refused (over quota) or never
// got stays as the user left it: the tree read after the failed upload must not put the
// server's name and place back, or the retry sends them instead of the user's.
TEST_F(GraphOfflineQueueModelTest, AFolderChangeThatFailedKeepsTheUsersNameAndPlace)
{
    const json refused = {{"error", {{"code", "ErrorQuotaExceeded"}, {"message", "Das Postfach ist voll."}}}};
    struct TCase {
        const char* Text;
        json Fault;
    };
    const TCase cases[] = {
        {"rename refused", {{"method", "PATCH"}, {"path", "/me/mailFolders/"}, {"status", 507}, {"json", refused}}},
        {"rename cut", {{"method", "PATCH"}, {"path", "/me/mailFolders/"}, {"drop", true}}},
        {"move refused", {{"method", "POST"}, {"path", "/move"}, {"status", 507}, {"json", refused}}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Text);
        FDatabase.Connection().Execute("DELETE FROM mail_operations; DELETE FROM messages; DELETE FROM folders WHERE folder_kind = "
            + std::to_string(static_cast<int>(mfkCustom)) + "; UPDATE folders SET server_id = '', sync_token = '';");
        StartLive({{"ablage-id", "Ablage"}, {"projekte-id", "Projekte"}}, {ServerMessage("a-1", "ablage-id", "Abgelegt", "", 1)});
        std::map<std::string, TMailFolder> byName;
        for (const TMailFolder& folder : Mails->GetFolders(Account.Id))
            byName[folder.DisplayName] = folder;
        TMailFolder changed = byName.at("Ablage");
        const bool move = std::string(test.Text).rfind("move", 0) == 0;
        if (move)
            changed.ParentId = byName.at("Projekte").Id;
        else
            changed.DisplayName = "Neu";
        Mails->UpdateFolder(changed);
        FGraph->Fault(test.Fault);
        Run(DrawnRuns[0], {});
        FGraph->Fault({{"clear", true}});
        ASSERT_EQ(Run(DrawnRuns[0], {}), "");
        ASSERT_EQ(Run(DrawnRuns[0], {}), "");
        EXPECT_TRUE(Mails->GetPendingOperations(Account.Id).empty());
        const std::map<std::string, std::string> asked {{"Abgelegt", move ? "Projekte/Ablage" : "Neu"}};
        EXPECT_EQ(ServerBySubject(), asked);
        EXPECT_EQ(StoredBySubject(false), asked);
    }
}

TEST_F(GraphOfflineQueueModelTest, RandomOfflineChangesReachTheirMessagesOnce)
{
    std::vector<int> seeds {1, 2};
    if (const int count = Setting("VELMORA_QUEUE_SEEDS", 0); count > 0) {
        const int first = Setting("VELMORA_QUEUE_FIRST_SEED", 1);
        seeds.clear();
        for (int seed = first; seed < first + count; ++seed)
            seeds.push_back(seed);
    }
    const bool debug = std::getenv("VELMORA_QUEUE_DEBUG") != nullptr;
    int faultedRuns = 0;
    std::map<std::string, int> drawn;
    for (const int seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (VELMORA_QUEUE_FIRST_SEED=" + std::to_string(seed) + " VELMORA_QUEUE_SEEDS=1 repeats it)");
        std::mt19937 random(static_cast<uint32_t>(seed) * 2654435761u);
        const auto below = [&](int ALimit) { return std::uniform_int_distribution<int>(0, std::max(ALimit, 1) - 1)(random); };
        std::vector<std::string> log;
        std::vector<std::string> faults;

        // A fresh store and the peer's mailbox: the well-known folders, two custom folders,
        // and messages some of which lack a Message-ID ("") or share one.
        FDatabase.Connection().Execute("DELETE FROM mail_operations; DELETE FROM messages; DELETE FROM folders WHERE folder_kind = "
            + std::to_string(static_cast<int>(mfkCustom)) + "; UPDATE folders SET server_id = '', sync_token = '';");
        FGraph->Reset();
        const std::string tag = "g" + std::to_string(seed) + "-";
        json messages = json::array();
        int minute = 0;
        const std::vector<std::tuple<std::string, std::string, std::string>> seeded {{"inbox-id", "i0", "i0"}, {"inbox-id", "i1", ""},
            {"inbox-id", "i2", "i0"}, {"inbox-id", "i3", "i3"}, {"inbox-id", "i4", ""}, {"inbox-id", "i5", "i5"}, {"projekte-id", "p0", "p0"},
            {"projekte-id", "p1", "i3"}, {"projekte-id", "p2", ""}, {"ablage-id", "a0", "a0"}, {"ablage-id", "a1", "a0"}};
        std::map<std::string, TModelFolder> model {{"inbox", {"inbox", ""}}, {"deleteditems", {"deleteditems", ""}},
            {"Projekte", {"Projekte", ""}}, {"Ablage", {"Ablage", ""}}};
        std::vector<TModelMessage> marks;
        for (const auto& [folder, name, messageId] : seeded) {
            messages.push_back(ServerMessage("m-" + tag + name, folder, tag + name, messageId.empty() ? "" : tag + messageId, ++minute));
            marks.push_back({tag + name, folder == "inbox-id" ? "inbox" : folder == "projekte-id" ? "Projekte" : "Ablage"});
        }
        FGraph->SetMailbox({{"folders", Folders({{"projekte-id", "Projekte"}, {"ablage-id", "Ablage"}})}, {"messages", messages}});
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
            for (TMailFolder& folder : Mails->GetFolders(Account.Id))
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

        // One change of the user, through the store as the mail window makes it.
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
            ++drawn[std::string("change ") + drawnAction->Kind];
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
                folder.AccountId = Account.Id;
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
                copy.AccountId = Account.Id;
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
                Mails->DeleteFolder(folder.Id);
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
                Mails->EmptyTrash(localFolder("deleteditems")->Id, messageCount, folderCount);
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
        };

        // Another client, on what the user has not changed since the queue was last empty:
        // new mail, read and flag marks set and removed, a message moved (a new id) or
        // deleted, a top-level folder renamed.
        const auto otherClient = [&] {
            json mailbox = FGraph->Mailbox();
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
                mailbox["messages"].push_back(ServerMessage("m-" + mark, "inbox-id", mark, below(4) == 0 ? "" : shared, ++minute));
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
            FGraph->SetMailbox(mailbox);
            ++drawn["another client"];
            log.push_back("another client: " + text);
        };

        // A run of a drawn phase, in half of them with a fault of the peer.
        const auto run = [&](bool AClean) {
            if (debug)
                for (const TMailOperation& operation : Mails->GetPendingOperations(Account.Id))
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
            const size_t logged = debug ? Requests().size() : 0;
            std::string outcome;
            if (!AClean && below(2) == 0) {
                const int faultCount = 1 + (below(4) == 0 ? 1 : 0);
                bool kill = false;
                std::string faultText;
                for (int i = 0; i < faultCount; ++i) {
                    const auto fault = static_cast<TPeerFault>(below(pfFaultCount));
                    const TFaultedRequest& request = FaultedRequests[below(static_cast<int>(std::size(FaultedRequests)))];
                    json entry = {{"method", request.Method}, {"path", request.Path}, {"after", below(3)}};
                    switch (fault) {
                    case pfAnswerLost:
                        entry["dropAnswer"] = true;
                        break;
                    case pfCutBefore:
                        entry["drop"] = true;
                        break;
                    case pfRefused:
                        entry["status"] = 507;
                        entry["json"] = {{"error", {{"code", "ErrorQuotaExceeded"}, {"message", "Das Postfach hat sein Kontingent überschritten."}}}};
                        break;
                    case pfThrottled:
                    case pfBusy:
                        entry["status"] = fault == pfThrottled ? 429 : 503;
                        entry["headers"] = {{"Retry-After", "0"}};
                        entry["json"] = {{"error", {{"code", fault == pfThrottled ? "ApplicationThrottled" : "ServiceUnavailable"}, {"message", "Später erneut versuchen."}}}};
                        break;
                    case pfServerError:
                        entry["status"] = 500;
                        entry["json"] = {{"error", {{"code", "InternalServerError"}, {"message", "Serverfehler"}}}};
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
                    FGraph->Fault(entry);
                    faultText += std::string(faultText.empty() ? "" : ", ") + FaultTexts[fault] + " " + request.Text + " #"
                        + std::to_string(entry["after"].get<int>() + 1);
                    ++drawn[FaultTexts[fault]];
                }
                ++faultedRuns;
                outcome = kill ? RunKilled(*kind, preferred) : Run(*kind, preferred);
                FGraph->Fault({{"clear", true}});
                log.push_back(std::string(kind->Text) + " with " + faultText + ": " + (outcome.empty() ? "no error" : outcome));
            } else {
                outcome = Run(*kind, preferred);
                log.push_back(std::string(kind->Text) + (outcome.empty() ? "" : ": " + outcome));
                if (!outcome.empty() && AClean)
                    faults.push_back("a clean run failed: " + outcome);
            }
            if (debug) {
                const json records = Requests();
                std::string text = "  requests:";
                for (size_t i = logged; i < records.size(); ++i)
                    text += " " + records[i].value("method", std::string()) + " " + records[i].value("path", std::string()).substr(std::min<size_t>(9, records[i].value("path", std::string()).size()))
                        + (records[i].contains("fault") ? "!" : "") + (records[i].contains("listed") ? records[i]["listed"].dump() : std::string());
                log.push_back(text);
            }
            if (Mails->GetPendingOperations(Account.Id).empty()) {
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

        for (const TMailOperation& operation : Mails->GetPendingOperations(Account.Id))
            faults.push_back("left in the queue: kind " + std::to_string(operation.Kind) + " " + operation.MessageServerId + ": " + operation.LastError);
        // The server: each message by its mark, in each place the model has it, read and
        // flagged as asked, nothing twice.
        const json mailbox = FGraph->Mailbox();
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
        for (const std::string& fault : Testing::ComparePlaces("server", inTheTrash(asked), inTheTrash(onServer)))
            faults.push_back(fault);
        // The store: each message once in each place the server has it, with the server's
        // marks, and no row naming another message's id or an id of another folder.
        std::map<std::string, std::vector<std::string>> inStore;
        const std::map<Core::TEntityId, std::string> localPlaces = LocalPlaces();
        for (const TMailFolder& folder : Mails->GetFolders(Account.Id))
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
        for (const std::string& fault : Testing::ComparePlaces("store (against the server)", onServer, inStore))
            faults.push_back(fault);
        if (!faults.empty()) {
            std::string text;
            for (const std::string& line : log)
                text += "  " + line + "\n";
            for (const std::string& fault : faults)
                text += "FAULT " + fault + "\n";
            if (debug) {
                for (const auto& [mark, rows] : StoredBySubject(true))
                    text += "  store " + mark + ": " + rows + "\n";
                for (const json& message : mailbox["messages"])
                    text += "  server " + message["subject"].get<std::string>() + ": " + serverPlaces.at(message["folder"]) + " "
                        + message["id"].get<std::string>() + (message.value("flagged", false) ? " flagged" : "") + "\n";
            }
            ADD_FAILURE() << "seed " << seed << ":\n" << text;
        }
    }
    std::printf("[ queue    ] Microsoft 365: %zu sequences from seed %d, %d runs with a fault of the peer\n", seeds.size(), seeds.front(), faultedRuns);
    for (const auto& [what, count] : drawn)
        std::printf("[ queue    ]   %s: %d\n", what.c_str(), count);
}

}
}
