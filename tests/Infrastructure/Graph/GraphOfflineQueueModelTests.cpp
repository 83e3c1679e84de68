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
#include "../Mail/OfflineQueueSequence.h"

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
using Testing::TModelFolder;
using Testing::TModelMessage;
using Testing::TOfflineQueueSequence;

constexpr auto& DrawnActions = Testing::QueueDrawnActions;
constexpr auto& DrawnRuns = Testing::QueueDrawnRuns;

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
    Testing::ExpectEveryKindAndPhaseDrawn("Microsoft 365");
}

int Setting(const char* AName, int ADefault)
{
    const char* text = std::getenv(AName);
    return text && *text ? std::atoi(text) : ADefault;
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
    std::map<std::string, std::string> StoredBySubject(bool AWithId) { return Testing::StoredMessagesBySubject(*Mails, Account.Id, AWithId); }
    // Each of the peer's messages by subject, as StoredBySubject(false) gives the store's.
    std::map<std::string, std::string> ServerBySubject()
    {
        const json mailbox = FGraph->Mailbox();
        const std::map<std::string, std::string> places = ServerPlaces(mailbox);
        std::map<std::string, std::vector<std::string>> rows;
        for (const json& message : mailbox["messages"])
            rows[message["subject"]].push_back(places.at(message["folder"]) + (message.value("flagged", false) ? " flagged" : ""));
        return Testing::JoinedRows(rows);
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
        FDatabase.Connection().Execute("DELETE FROM mail_operations; DELETE FROM mail_mutation_barriers; DELETE FROM messages; DELETE FROM folders WHERE folder_kind = "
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
        for (const json& message : mailbox["messages"]) {
            if (message["subject"] == "Eins") {
                EXPECT_FALSE(message.value(change == 0 ? "isRead" : "flagged", false));
            }
        }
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
        FDatabase.Connection().Execute("DELETE FROM mail_operations; DELETE FROM mail_mutation_barriers; DELETE FROM messages; DELETE FROM folders WHERE folder_kind = "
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

// A move whose answer was lost (or whose run was killed after the server moved it): the
// message has a new id in the target, and the retry finds the old one gone. The store must
// not keep the row under the old id beside the one the target's changes bring.
TEST_F(GraphOfflineQueueModelTest, AMoveWhoseAnswerWasLostLeavesTheMessageOnceInTheStore)
{
    struct TCase {
        const char* Text;
        json Fault;
        bool Killed;
    };
    const TCase cases[] = {
        {"answer lost", {{"method", "POST"}, {"path", "/move"}, {"dropAnswer", true}}, false},
        {"killed after the move", {{"method", "POST"}, {"path", "/move"}, {"hold", true}, {"acted", true}}, true},
    };
    for (const TCase& test : cases) {
        for (const bool toTrash : {false, true}) {
            SCOPED_TRACE(std::string(test.Text) + (toTrash ? ", to the trash" : ", to Ablage"));
            FDatabase.Connection().Execute("DELETE FROM mail_operations; DELETE FROM mail_mutation_barriers; DELETE FROM messages; DELETE FROM folders WHERE folder_kind = "
                + std::to_string(static_cast<int>(mfkCustom)) + "; UPDATE folders SET server_id = '', sync_token = '';");
            StartLive({{"ablage-id", "Ablage"}}, {ServerMessage("m-1", "inbox-id", "Eins", "eins", 1)});
            std::map<std::string, TMailFolder> byName;
            for (const TMailFolder& folder : Mails->GetFolders(Account.Id))
                byName[folder.Kind == mfkDeleted ? std::string("trash") : folder.DisplayName] = folder;
            const TMailMessage row = Mails->GetMessages(Folder[mfkInbox], "").at(0);
            Mails->MoveMessage(row.Id, byName.at(toTrash ? "trash" : "Ablage").Id);
            FGraph->Fault(test.Fault);
            if (test.Killed)
                EXPECT_EQ(RunKilled(DrawnRuns[1], {}), "killed while the peer held the request");
            else
                Run(DrawnRuns[1], {});
            FGraph->Fault({{"clear", true}});
            ASSERT_EQ(Run(DrawnRuns[1], {}), "");
            ASSERT_EQ(Run(DrawnRuns[0], {}), "");
            EXPECT_TRUE(Mails->GetPendingOperations(Account.Id).empty());
            const std::map<std::string, std::string> asked {{"Eins", toTrash ? "deleteditems" : "Ablage"}};
            EXPECT_EQ(ServerBySubject(), asked);
            EXPECT_EQ(StoredBySubject(false), asked);
        }
    }
}

// A message moved offline into a new folder inside "Projekte", then "Projekte" deleted: the
// server keeps "Projekte" in the deleted items with the message, and the runs that read it
// there must store it (the move's barrier names a folder the store no longer has).
TEST_F(GraphOfflineQueueModelTest, AMessageMovedIntoAFolderDeletedSinceIsStoredWhereTheServerHasIt)
{
    StartLive({{"projekte-id", "Projekte"}}, {ServerMessage("p-1", "projekte-id", "Projekt", "", 1)});
    TMailFolder projects;
    for (const TMailFolder& folder : Mails->GetFolders(Account.Id))
        if (folder.DisplayName == "Projekte")
            projects = folder;
    TMailFolder inner;
    inner.Id = Core::NewEntityId();
    inner.AccountId = Account.Id;
    inner.DisplayName = "Innen";
    inner.Kind = mfkCustom;
    inner.ParentId = projects.Id;
    Mails->CreateFolder(inner);
    Mails->MoveAllMessages(projects.Id, inner.Id);
    Mails->DeleteFolder(projects.Id);
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(Run(DrawnRuns[0], {}), "") << "run " << run;
    EXPECT_TRUE(Mails->GetPendingOperations(Account.Id).empty());
    EXPECT_EQ(StoredBySubject(false), ServerBySubject());
}

TEST_F(GraphOfflineQueueModelTest, RandomOfflineChangesReachTheirMessagesOnce)
{
    // Without a count: a fixed set of seeds that found faults (1049: a folder rename the
    // server refused, undone by the tree read after it; 1073: a folder copy whose answer was
    // lost, made twice). Seed 1015 (another client's flag after the user's own) and 1067 (a
    // failed read mark overtaken by a later one) found the others; each fault has a
    // scripted case above, and the set stays small for CI.
    std::vector<int> seeds {1049, 1073};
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
        TOfflineQueueSequence sequence(Mails, Account.Id, "g" + std::to_string(seed) + "-", below);
        std::vector<std::string>& log = sequence.log;
        std::vector<std::string>& faults = sequence.faults;
        std::map<std::string, TModelFolder>& model = sequence.model;
        std::vector<TModelMessage>& marks = sequence.marks;
        const std::string& tag = sequence.tag;

        // A fresh store and the peer's mailbox: the well-known folders, two custom folders,
        // and messages some of which lack a Message-ID ("") or share one.
        FDatabase.Connection().Execute("DELETE FROM mail_operations; DELETE FROM mail_mutation_barriers; DELETE FROM messages; DELETE FROM folders WHERE folder_kind = "
            + std::to_string(static_cast<int>(mfkCustom)) + "; UPDATE folders SET server_id = '', sync_token = '';");
        FGraph->Reset();
        json messages = json::array();
        int minute = 0;
        const std::vector<std::tuple<std::string, std::string, std::string>> seeded {{"inbox-id", "i0", "i0"}, {"inbox-id", "i1", ""},
            {"inbox-id", "i2", "i0"}, {"inbox-id", "i3", "i3"}, {"inbox-id", "i4", ""}, {"inbox-id", "i5", "i5"}, {"projekte-id", "p0", "p0"},
            {"projekte-id", "p1", "i3"}, {"projekte-id", "p2", ""}, {"ablage-id", "a0", "a0"}, {"ablage-id", "a1", "a0"}};
        model = {{"inbox", {"inbox", ""}}, {"deleteditems", {"deleteditems", ""}}, {"Projekte", {"Projekte", ""}}, {"Ablage", {"Ablage", ""}}};
        for (const auto& [folder, name, messageId] : seeded) {
            messages.push_back(ServerMessage("m-" + tag + name, folder, tag + name, messageId.empty() ? "" : tag + messageId, ++minute));
            marks.push_back({tag + name, folder == "inbox-id" ? "inbox" : folder == "projekte-id" ? "Projekte" : "Ablage"});
        }
        FGraph->SetMailbox({{"folders", Folders({{"projekte-id", "Projekte"}, {"ablage-id", "Ablage"}})}, {"messages", messages}});
        ASSERT_EQ(Run(DrawnRuns[0], {}), "");
        const auto otherClient = [&] {
            json mailbox = FGraph->Mailbox();
            const auto newMessage = [&](const std::string& AMark, const std::string& AMessageId) {
                return ServerMessage("m-" + AMark, "inbox-id", AMark, AMessageId, ++minute);
            };
            if (!sequence.otherClient(mailbox, ServerPlaces(mailbox), newMessage, [](json&) {}))
                return;
            FGraph->SetMailbox(mailbox);
            ++drawn["another client"];
        };

        // A run of a drawn phase, in half of them with a fault of the peer.
        const auto run = [&](bool AClean) {
            Core::TEntityId preferred;
            const TDrawnRun* kind = sequence.drawRun(AClean, debug, preferred);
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
            sequence.settle();
        };

        sequence.play(DrawnActions, otherClient, run);

        const json mailbox = FGraph->Mailbox();
        const std::map<std::string, std::string> serverPlaces = ServerPlaces(mailbox);
        sequence.compare(mailbox, serverPlaces);
        for (const auto& [kind, count] : sequence.drawnKinds)
            drawn["change " + kind] += count;
        if (!faults.empty()) {
            std::string text;
            for (const std::string& line : log)
                text += "  " + line + "\n";
            for (const std::string& fault : faults)
                text += "FAULT " + fault + "\n";
            if (debug) {
                auto barriers = FDatabase.Connection().Prepare("SELECT b.message_id, b.target_folder_id, b.message_server_id, "
                    "(SELECT COUNT(*) FROM folders f WHERE f.id = b.target_folder_id) FROM mail_mutation_barriers b WHERE b.operation_kind = 2");
                while (barriers.Step())
                    text += "  move barrier " + barriers.ColumnText(0) + " " + barriers.ColumnText(2) + " to " + barriers.ColumnText(1)
                        + (barriers.ColumnInteger(3) ? "" : " (no such folder)") + "\n";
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
