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
#include "../Mail/OfflineQueueSequence.h"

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

constexpr auto& DrawnActions = QueueDrawnActions;
constexpr auto& DrawnRuns = QueueDrawnRuns;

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
    ExpectEveryKindAndPhaseDrawn("Exchange");
}

int Setting(const char* AName, int ADefault)
{
    const char* text = std::getenv(AName);
    return text && *text ? std::atoi(text) : ADefault;
}

class ExchangeOfflineQueueModelTest : public TExchangeSyncFixture {
protected:
    std::map<Core::TEntityId, std::string> LocalPlaces() { return LocalFolderPlaces(*Mails, AccountId); }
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
    std::map<std::string, std::string> StoredBySubject(bool AWithId) { return Testing::StoredMessagesBySubject(*Mails, AccountId, AWithId); }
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
        TOfflineQueueSequence sequence(Mails, AccountId, "e" + std::to_string(seed) + "-", below);
        std::vector<std::string>& log = sequence.log;
        std::vector<std::string>& faults = sequence.faults;
        std::map<std::string, TModelFolder>& model = sequence.model;
        std::vector<TModelMessage>& marks = sequence.marks;
        const std::string& tag = sequence.tag;

        // A fresh store and the peer's mailbox: the standard tree, two custom folders, and
        // messages some of which lack a Message-ID ("") or share one.
        Store.Connection.Execute("DELETE FROM mail_operations; DELETE FROM messages; DELETE FROM folders;");
        Fake->Control("/__reset");
        Accounts->EnsureStandardFolders(AccountId);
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
        model = {{"inbox", {"inbox", ""}}, {"deleteditems", {"deleteditems", ""}}, {"Projekte", {"Projekte", ""}}, {"Ablage", {"Ablage", ""}}};
        for (const auto& [folder, name, messageId] : seeded) {
            messages.push_back(serverMessage("m-" + tag + name, folder, tag + name, messageId.empty() ? "" : tag + messageId));
            marks.push_back({tag + name, folder == "inbox-id" ? "inbox" : folder == "projekte-id" ? "Projekte" : "Ablage"});
        }
        SetMailbox({{"folders", folders}, {"messages", messages}, {"live", true}});
        ASSERT_EQ(Run(DrawnRuns[0], {}), "");
        const auto otherClient = [&] {
            json mailbox = Fake->Mailbox();
            const auto newMessage = [&](const std::string& AMark, const std::string& AMessageId) {
                return serverMessage("m-" + AMark, "inbox-id", AMark, AMessageId);
            };
            const auto flagged = [&](json& AMessage) { AMessage["changeKey"] = "ck-other-" + std::to_string(sequence.arrived++); };
            if (sequence.otherClient(mailbox, ServerPlaces(mailbox), newMessage, flagged))
                Fake->Control("/__mailbox", mailbox);
        };

        // A run of a drawn phase, in half of them with a fault of the peer.
        const auto run = [&](bool AClean) {
            Core::TEntityId preferred;
            const TDrawnRun* kind = sequence.drawRun(AClean, std::getenv("VELMORA_QUEUE_DEBUG") != nullptr, preferred);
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
            sequence.settle();
        };

        sequence.play(DrawnActions, otherClient, run);

        const json mailbox = Fake->Mailbox();
        sequence.compare(mailbox, ServerPlaces(mailbox));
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
