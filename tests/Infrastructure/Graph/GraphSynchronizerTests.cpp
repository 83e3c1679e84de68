// The Microsoft Graph synchronizer: the delta link in a folder's sync token, the change
// test of fetched messages, and account runs against the fake Graph into a real store
// file (well-known folders, hierarchy mirror, delta and list passes, resets, reconcile,
// attachment files, priority runs, cancellation).

#include "GraphSyncFixture.h"

#include "../Mail/UserActsBeforeServerId.h"

#include "../Net/MemoryVault.h"
#include "../Net/TestPeers.h"
#include "NextMoment.h"
#include "Core/Base64.h"
#include "Infrastructure/Graph/GraphSynchronizer.h"
#include "Application/Conversations/ConversationService.h"
#include "Application/Rules/RuleEngine.h"
#include "Infrastructure/Automation/AutomationRepository.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;
using ::testing::_;
using ::testing::NiceMock;

// ---- Delta link entry, attachment extensions, change test --------------------------------

TEST(GraphDeltaLink, WriteReplacesRemovesAndKeepsOtherEntries)
{
    const std::string link = "https://graph.microsoft.com/v1.0/me/mailFolders/inbox/messages/delta?$deltatoken=ab+c/d==";
    const std::string written = WriteGraphDeltaLink("graph-v1:1", link);
    EXPECT_EQ(written, "graph-v1:1|graph-delta64:" + Core::Base64Encode(link));
    // Longer than 57 bytes, yet one line; read back exactly.
    EXPECT_EQ(written.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(ReadGraphDeltaLink(written), link);
    EXPECT_EQ(WriteGraphDeltaLink(written, "  "), "graph-v1:1");
    // A second write replaces the entry; blank entries go; the link is trimmed.
    EXPECT_EQ(WriteGraphDeltaLink("a:1|| |GRAPH-DELTA64:eA==|b:2", " x "), "a:1|b:2|graph-delta64:eA==");
    EXPECT_EQ(WriteGraphDeltaLink("", "x"), "graph-delta64:eA==");
}

TEST(GraphDeltaLink, UndecodableEntriesReadAsNoLink)
{
    struct TCase {
        const char* Token;
        const char* Link;
    } cases[] = {
        {"graph-v1:1", ""},
        {"graph-delta64:aHR0cHM6Ly94", "https://x"},
        {"a|Graph-Delta64:aHR0cHM6Ly94|graph-delta64:eQ==", "https://x"},  // the first entry counts
        {"graph-delta64:aHR0cHM6Ly9", ""},     // not whole quanta
        {"graph-delta64:aHR0c*M6Ly94", ""},    // outside the alphabet
        {"graph-delta64:aH=0cHM6Ly94", ""},    // padding inside
        {"graph-delta64:", ""},
        {"graph-delta64:/w==", ""},            // byte 0xFF is no UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadGraphDeltaLink(c.Token), c.Link) << c.Token;
}

TEST(GraphAttachmentFiles, SafeExtensions)
{
    struct TCase {
        const char* Name;
        const char* Extension;
    } cases[] = {{"Report.PDF", ".pdf"}, {"archive.tar.gz", ".gz"}, {"x.abcdefghijklmnop", ""}, {"x.abcdefghijklmno", ".abcdefghijklmno"},
        {"a.p df", ""}, {"a.pdfä", ""}, {"noextension", ""}, {"dot.", ""}, {"x.7z", ".7z"}};
    for (const auto& c : cases)
        EXPECT_EQ(SafeAttachmentExtension(c.Name), c.Extension) << c.Name;
}

TEST(GraphMessageChange, TimesWithinOneSecondAndBodiesOfNonDraftsAreNoChange)
{
    Domain::TMailMessage stored;
    stored.Subject = "S";
    stored.ReceivedUtc = Core::TDateTime::Encode(2024, 5, 1, 10, 0, 0);
    stored.BodyText = "a";
    Domain::TMailMessage fetched = stored;
    fetched.ReceivedUtc = stored.ReceivedUtc.AddMilliseconds(500);
    fetched.BodyText = "b";
    EXPECT_FALSE(MailMessageChanged(stored, fetched));
    fetched.SendState = Domain::mssDraft;
    EXPECT_TRUE(MailMessageChanged(stored, fetched));  // the send state and, for drafts, the body
    fetched = stored;
    fetched.SentUtc = stored.SentUtc.AddMilliseconds(1500);
    EXPECT_TRUE(MailMessageChanged(stored, fetched));
    fetched = stored;
    fetched.IsRead = true;
    EXPECT_TRUE(MailMessageChanged(stored, fetched));
}

// ---- Account runs against the fake, into a store file ------------------------------------

using namespace GraphSyncTesting;

TEST_F(GraphSynchronizerTest, ConstructionAndAccountsThatAreNotMicrosoft365)
{
    EXPECT_THROW(TMicrosoftGraphSynchronizer(nullptr, Vault, Mails, "/tmp"), Core::EArgumentNilException);
    EXPECT_THROW(TMicrosoftGraphSynchronizer(Accounts, Vault, Mails, Application::TAttachmentRootResolver()), Core::EArgumentNilException);
    for (const char* provider : {"exchange", "imap"}) {
        Account.Provider = provider;
        Sync->SynchronizeAccount(Account.Id);
        EXPECT_EQ(Sync->LastErrorCount(), 0);
        EXPECT_EQ(Sync->LastImportedCount(), 0);
    }
    Sync->SynchronizeAccount(Core::NewEntityId());
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(FolderById(Folder[Domain::mfkInbox]).SyncToken, "");
    Account.Provider = "office365";
    ON_CALL(*Accounts, TryGetSettings(_, _)).WillByDefault(::testing::Return(false));
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Sync->SynchronizeAccount(Account.Id); }), "Für das Onlinekonto fehlen die Einstellungen.");
}

TEST_F(GraphSynchronizerTest, FullRunBindsFoldersMirrorsTheTreeAndStoresDeltaLinks)
{
    // A local folder already bound keeps its token; one holding only a link gets the marker.
    Domain::TMailFolder drafts = FolderById(Folder[Domain::mfkDrafts]);
    drafts.SyncToken = "graph-v1:1";
    Mails->SaveFolder(drafts);
    Domain::TMailFolder junk = FolderById(Folder[Domain::mfkJunk]);
    junk.SyncToken = WriteGraphDeltaLink("", Link("junkemail", "j0"));
    Mails->SaveFolder(junk);
    // A mirrored folder the server dropped goes; a local-only one stays.
    const Core::TEntityId stale = AddFolder("Alt", Domain::mfkCustom, "srv-gone", "graph-folder:1");
    const Core::TEntityId localOnly = AddFolder("Lokal", Domain::mfkCustom, "");

    json hierarchy = json::array({Summary("wk-inbox", "Posteingang"), {{"id", "p1"}, {"parentFolderId", "wk-inbox"}, {"displayName", " "}, {"unreadItemCount", 4}},
        {{"id", "c1"}, {"parentFolderId", "p1"}, {"displayName", "Kind"}}, {{"id", "top"}, {"parentFolderId", "root"}, {"displayName", "Oben"}}});
    ScriptAccount(hierarchy, {"inbox", "junkemail"});
    Script(json::array({
        Entry("mailFolders/inbox/messages/delta", DeltaPage(json::array({Message("m1"), Message("m2")}), "inbox", "inbox-1"), "$top=50"),
        Entry("mailFolders/junkemail/messages/delta", DeltaPage(json::array(), "junkemail", "junk-2"), "deltatoken=j0"),
        Entry("mailFolders/p1/messages/delta", DeltaPage(json::array({Message("m3")}), "p1", "p1-1")),
        Entry("mailFolders/c1/messages/delta", DeltaPage(json::array(), "c1", "c1-1")),
        Entry("mailFolders/top/messages/delta", DeltaPage(json::array(), "top", "top-1")),
    }));
    std::vector<Domain::TMailMessage> imported;
    Sync->SetMessageImported([&](const Domain::TMailMessage& AMessage) { imported.push_back(AMessage); });
    int synchronized = 0;
    Sync->SetMailSynchronized([&] { ++synchronized; });
    std::vector<std::string> progress;
    Sync->SetProgress([&](const std::string& AText, int32_t, int32_t) { progress.push_back(AText); });
    Sync->SynchronizeAccount(Account.Id);

    EXPECT_EQ(Sync->LastImportedCount(), 3);
    EXPECT_EQ(imported.size(), 3u);
    EXPECT_EQ(synchronized, 1);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "Nachrichten sind aktuell.");

    Domain::TMailFolder inbox = FolderById(Folder[Domain::mfkInbox]);
    EXPECT_EQ(inbox.ServerId, "wk-inbox");
    EXPECT_EQ(inbox.DisplayName, "Server inbox");
    EXPECT_EQ(inbox.SyncToken, WriteGraphDeltaLink("graph-v1:1", Link("inbox", "inbox-1")));
    EXPECT_EQ(FolderById(Folder[Domain::mfkDrafts]).SyncToken, WriteGraphDeltaLink("graph-v1:1", Link("drafts", "d-drafts")));
    // The junk folder followed its stored link; the marker came once, the new link last.
    EXPECT_EQ(FolderById(Folder[Domain::mfkJunk]).SyncToken, WriteGraphDeltaLink("graph-v1:1", Link("junkemail", "junk-2")));

    const Core::TEntityId p1 = Core::StableEntityId("microsoft-graph-folder:" + Account.Id, "p1");
    Domain::TMailFolder mirrored = FolderById(p1);
    EXPECT_EQ(mirrored.DisplayName, "Serverordner");
    EXPECT_EQ(mirrored.ParentId, Folder[Domain::mfkInbox]);
    EXPECT_EQ(mirrored.SortOrder, 210);
    EXPECT_EQ(mirrored.SyncToken, WriteGraphDeltaLink("graph-folder:1", Link("p1", "p1-1")));
    Domain::TMailFolder child = FolderById(Core::StableEntityId("microsoft-graph-folder:" + Account.Id, "c1"));
    EXPECT_EQ(child.ParentId, p1);
    EXPECT_EQ(child.SortOrder, 220);
    Domain::TMailFolder top = FolderById(Core::StableEntityId("microsoft-graph-folder:" + Account.Id, "top"));
    EXPECT_EQ(top.ParentId, "");
    EXPECT_EQ(top.SortOrder, 230);
    bool staleLeft = false, localLeft = false;
    for (auto& folder : Mails->GetFolders(Account.Id)) {
        staleLeft |= folder.Id == stale;
        localLeft |= folder.Id == localOnly;
    }
    EXPECT_FALSE(staleLeft);
    EXPECT_TRUE(localLeft);
    EXPECT_EQ(ServerIdsIn(Folder[Domain::mfkInbox]), (std::vector<std::string> {"m1", "m2"}));
    EXPECT_EQ(ServerIdsIn(p1), (std::vector<std::string> {"m3"}));

    // A second mirror keeps the mirrored folder's link, and the next run follows it.
    FGraph->Reset();
    ScriptAccount(hierarchy, {"inbox"});
    Script(json::array({Entry("mailFolders/inbox/messages/delta", DeltaPage(json::array({Message("m1")}), "inbox", "inbox-2"), "inbox-1"),
        Entry("mailFolders/p1/messages/delta", DeltaPage(json::array(), "p1", "p1-2"), "p1-1"),
        Entry("mailFolders/c1/messages/delta", DeltaPage(json::array(), "c1", "c1-2"), "c1-1"),
        Entry("mailFolders/top/messages/delta", DeltaPage(json::array(), "top", "top-2"), "top-1")}));
    Sync->SynchronizeAccount(Account.Id);
    EXPECT_EQ(Sync->LastImportedCount(), 0);  // m1 unchanged
    EXPECT_EQ(imported.size(), 3u);
    EXPECT_EQ(ReadGraphDeltaLink(FolderById(p1).SyncToken), Link("p1", "p1-2"));
    // Continuing a link does not reconcile: m2, absent from this delta, stays.
    EXPECT_EQ(ServerIdsIn(Folder[Domain::mfkInbox]), (std::vector<std::string> {"m1", "m2"}));
}

TEST_F(GraphSynchronizerTest, ExpiredLinksAreDroppedAndTheQueryStartsAfresh)
{
    struct TCase {
        int Status;
        const char* Code;
    } cases[] = {{410, "Gone"}, {400, "syncStateNotFound"}, {400, "resyncRequired"}};  // the code alone names the state
    for (const auto& c : cases) {
        FGraph->Reset();
        Domain::TMailFolder inbox = FolderById(Folder[Domain::mfkInbox]);
        inbox.SyncToken = WriteGraphDeltaLink("graph-v1:1", Link("inbox", "old"));
        Mails->SaveFolder(inbox);
        StoreMessage(inbox.Id, "still", Core::TDateTime::Now().AddHours(-2));
        StoreMessage(inbox.Id, "vanished", Core::TDateTime::Now().AddHours(-2));
        ScriptAccount(json::array(), {"inbox"});
        Script(json::array({{{"path", "/v1.0/me/mailFolders/inbox/messages/delta"}, {"query", "deltatoken=old"}, {"status", c.Status},
                                {"json", {{"error", {{"code", c.Code}, {"message", "expired"}}}}}},
            Entry("mailFolders/inbox/messages/delta", DeltaPage(json::array({Message("still"), Message("new")}), "inbox", "fresh"), "$top=")}));
        Sync->SynchronizeAccount(Account.Id);
        EXPECT_EQ(ReadGraphDeltaLink(FolderById(inbox.Id).SyncToken), Link("inbox", "fresh")) << c.Code;
        // The new query reconciles: what the server no longer lists goes.
        EXPECT_EQ(ServerIdsIn(inbox.Id), (std::vector<std::string> {"new", "still"})) << c.Code;
        for (auto& m : Mails->GetMessageSyncStates(inbox.Id))
            Mails->DeleteCachedMessage(m.Id);
    }

    // Another failure with a stored link ends the run and keeps the link.
    FGraph->Reset();
    ScriptAccount(json::array(), {"inbox"});
    Script(json::array({{{"path", "/v1.0/me/mailFolders/inbox/messages/delta"}, {"status", 404},
        {"json", {{"error", {{"code", "ErrorItemNotFound"}, {"message", "no"}}}}}}}));
    EXPECT_NE(ErrorOf<Core::EInvalidOperation>([&] { Sync->SynchronizeAccount(Account.Id); }).find("HTTP 404"), std::string::npos);
    EXPECT_EQ(ReadGraphDeltaLink(FolderById(Folder[Domain::mfkInbox]).SyncToken), Link("inbox", "fresh"));
}

TEST_F(GraphSynchronizerTest, ReconcileSparesPendingOperationsOlderMailAndOtherFolders)
{
    Settings.SyncDays = 7;
    const Core::TEntityId inbox = Folder[Domain::mfkInbox];
    const Core::TEntityId archive = Folder[Domain::mfkArchive];
    StoreMessage(inbox, "recent-gone", Core::TDateTime::Now().AddDays(-1));
    const Core::TEntityId old = StoreMessage(inbox, "old-gone", Core::TDateTime::Now().AddDays(-30));
    const Core::TEntityId flagged = StoreMessage(inbox, "flagged-gone", Core::TDateTime::Now().AddDays(-1));
    Mails->SetFlagState(flagged, true);  // queues a pending flag operation, which the server refuses this time
    StoreMessage(inbox, "", Core::TDateTime::Now());  // local only
    // The same server id in two folders: the removal in the archive leaves the inbox copy.
    StoreMessage(inbox, "twin", Core::TDateTime::Now().AddDays(-1));
    StoreMessage(archive, "twin", Core::TDateTime::Now().AddDays(-1), false);
    Domain::TMailFolder archiveFolder = FolderById(archive);
    archiveFolder.SyncToken = WriteGraphDeltaLink("", Link("archive", "a0"));
    Mails->SaveFolder(archiveFolder);

    ScriptAccount(json::array(), {"inbox", "archive"});
    Script(json::array({Entry("mailFolders/inbox/messages/delta", DeltaPage(json::array({Message("twin")}), "inbox", "i1"), "receivedDateTime%20ge%20"),
        Entry("mailFolders/archive/messages/delta", DeltaPage(json::array({{{"id", "TWIN"}, {"@removed", {{"reason", "deleted"}}}}}), "archive", "a1"),
            "deltatoken=a0"),
        {{"method", "PATCH"}, {"path", "/v1.0/me/messages/flagged-gone"}, {"status", 400}, {"json", {{"error", {{"code", "BadRequest"}, {"message", "busy"}}}}}}}));
    Sync->SynchronizeAccount(Account.Id);
    EXPECT_EQ(Mails->GetPendingOperations(Account.Id).size(), 1u);
    EXPECT_EQ(ServerIdsIn(inbox), (std::vector<std::string> {"", "flagged-gone", "old-gone", "twin"}));
    EXPECT_EQ(ServerIdsIn(archive), std::vector<std::string> {});
    Domain::TMailMessage message;
    EXPECT_TRUE(Mails->TryGetMessage(old, message));
}

TEST_F(GraphSynchronizerTest, AttachmentFilesGoThroughTheEnvelope)
{
    const std::string root = FTemp.File("attachments");
    EnableAttachmentProtection(root, "attachment-secret");
    ScriptAccount(json::array(), {"inbox"});
    const std::string content = "%PDF-1.4 quarterly";
    Script(json::array({Entry("mailFolders/inbox/messages/delta", DeltaPage(json::array({Message("a1", {{"hasAttachments", true}})}), "inbox", "i1")),
        Entry("messages/a1/attachments",
            {{"value", json::array({{{"@odata.type", "#microsoft.graph.fileAttachment"}, {"id", "att-1"}, {"name", "Report.PDF"},
                {"contentType", "application/pdf"}, {"size", content.size()}, {"contentBytes", Core::Base64Encode(content)}}})}})}));
    Sync->SynchronizeAccount(Account.Id);
    const Core::TEntityId messageId = Core::StableEntityId("microsoft-graph-message:" + Account.Id, "a1");
    auto attachments = Mails->GetAttachments(messageId);
    ASSERT_EQ(attachments.size(), 1u);
    const Domain::TMailAttachment& a = attachments[0];
    EXPECT_EQ(a.LocalPath, root + "/" + messageId + "/" + a.Id + ".pdf");
    EXPECT_EQ(a.SizeBytes, static_cast<int64_t>(content.size()));
    EXPECT_TRUE(IsAttachmentEnvelope(a.LocalPath));
    std::vector<uint8_t> bytes = ReadAttachmentBytes(a.LocalPath);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
    EXPECT_NE(Testing::ReadFile(a.LocalPath).find("quarterly"), 0u);
    EXPECT_EQ(Testing::ReadFile(a.LocalPath).find("quarterly"), std::string::npos);
}

TEST_F(GraphSynchronizerTest, PriorityRunsCheckOneFolderQuickly)
{
    Settings.SyncLimit = 50000;
    const std::string summary = "mailFolders/inbox";
    auto scriptInbox = [&](json AList, const std::string& AQuery) {
        FGraph->Reset();
        Script(json::array({Entry(summary, Summary("wk-inbox", "Posteingang", 7)), Entry("mailFolders/inbox/messages", {{"value", AList}}, AQuery)}));
    };
    // First check by this instance: the last day, pages of at most 20, list pass forced.
    scriptInbox(json::array({Message("q1"), Message("q2")}), "receivedDateTime%20ge%20");
    int synchronized = 0;
    Sync->SetMailSynchronized([&] { ++synchronized; });
    Sync->SynchronizeAccount(Account.Id, {}, false, Core::vmspInboxPriority);
    EXPECT_EQ(Sync->LastImportedCount(), 2);
    EXPECT_EQ(synchronized, 1);
    auto targets = RequestTargets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_NE(targets[1].find("$top=20"), std::string::npos) << targets[1];
    EXPECT_EQ(FolderById(Folder[Domain::mfkInbox]).DisplayName, "Posteingang");
    EXPECT_EQ(ReadGraphDeltaLink(FolderById(Folder[Domain::mfkInbox]).SyncToken), "");  // the list pass writes no link

    // Second check: the newest page only, no window.
    scriptInbox(json::array({Message("q3")}), "$top=20");
    Sync->SynchronizeAccount(Account.Id, {}, false, Core::vmspInboxPriority);
    targets = RequestTargets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1].find("receivedDateTime%20ge"), std::string::npos) << targets[1];
    EXPECT_EQ(ServerIdsIn(Folder[Domain::mfkInbox]), (std::vector<std::string> {"q1", "q2", "q3"}));

    // A selected folder that is not there: nothing but the callback.
    FGraph->Reset();
    Sync->SynchronizeAccount(Account.Id, Core::NewEntityId(), false, Core::vmspSelectedPriority);
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(synchronized, 3);

    // A selected folder the user deletes while its summary is read stays deleted.
    auto repository = std::make_shared<Testing::TUserActsBeforeServerId>(&FDatabase.Connection());
    Mails = repository;
    Sync = std::make_unique<TMicrosoftGraphSynchronizer>(Accounts, Vault, Mails, FTemp.File("attachments"));
    const Core::TEntityId selected = AddFolder("Ablage", Domain::mfkCustom, "g-ablage", "graph-folder:1");
    repository->Before(selected, [&] { Mails->DeleteFolder(selected); });
    FGraph->Reset();
    Script(json::array({Entry("mailFolders/g-ablage", Summary("g-ablage", "Ablage", 1)),
        Entry("mailFolders/g-ablage/messages", {{"value", json::array()}}, "", 0)}));
    Sync->SynchronizeAccount(Account.Id, selected, false, Core::vmspSelectedPriority);
    ASSERT_TRUE(repository->Acted());
    for (const auto& folder : Mails->GetFolders(Account.Id))
        EXPECT_NE(folder.Id, selected) << folder.DisplayName;
}

TEST_F(GraphSynchronizerTest, CancelFromAnotherThreadStopsTheRun)
{
    json entries = json::array({{{"path", "/v1.0/me/mailFolders/inbox"}, {"json", Summary("wk-inbox", "P")}, {"delay", 20}}});
    Script(entries);
    std::thread canceller([&] {
        WaitForRequests(1);
        Sync->Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Sync->SynchronizeAccount(Account.Id), Core::EAbort);
    canceller.join();
    // Ended by the cancel, before the server's 20 s answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(FolderById(Folder[Domain::mfkInbox]).SyncToken, "");
    // Cancelled stays cancelled: a later run signs in but stops quietly at the first check.
    FGraph->Reset();
    EXPECT_NO_THROW(Sync->SynchronizeAccount(Account.Id));
    EXPECT_TRUE(Requests().empty());
}

// A delta query is stored page by page while the next page is fetched. A page that fails
// (an HTTP error, an answer that is no JSON object, a last page without a delta link)
// fails the run with its error; the pages before it stay stored, whole, the folder keeps
// its previous state (no link, nothing reconciled away), and the next run stores the
// rest without storing anything twice.
TEST_F(GraphSynchronizerTest, AFailingDeltaPageKeepsThePagesBeforeItAndThePreviousState)
{
    const std::string inboxDelta = "mailFolders/inbox/messages/delta";
    const std::string next = "https://graph.test/v1.0/me/mailFolders/inbox/messages/delta?$skiptoken=p2";
    struct TCase {
        const char* Name;
        json SecondPage;
        const char* Error;
    } cases[] = {
        {"HTTP error", {{"path", "/v1.0/me/" + inboxDelta}, {"query", "skiptoken=p2"}, {"status", 404},
                           {"json", {{"error", {{"code", "ErrorItemNotFound"}, {"message", "weg"}}}}}},
            "HTTP 404"},
        {"no JSON object", {{"path", "/v1.0/me/" + inboxDelta}, {"query", "skiptoken=p2"}, {"body", "[1, 2]"}},
            "Microsoft Graph lieferte keine Nachrichtenänderungen."},
        {"no delta link", Entry(inboxDelta, {{"value", json::array({Message("m3")})}}, "skiptoken=p2"),
            "Microsoft Graph lieferte nach der Delta-Synchronisation keinen Statuslink."},
    };
    const Core::TEntityId inbox = Folder[Domain::mfkInbox];
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (auto& m : Mails->GetMessageSyncStates(inbox))
            Mails->DeleteCachedMessage(m.Id);
        Domain::TMailFolder folder = FolderById(inbox);
        folder.SyncToken = "";
        Mails->SaveFolder(folder);
        // Stored by an earlier run and no longer on the server: only a whole new query
        // may take it away.
        StoreMessage(inbox, "stale", Core::TDateTime::Now().AddHours(-3));

        FGraph->Reset();
        ScriptAccount(json::array(), {"inbox"});
        Script(json::array({Entry(inboxDelta, {{"value", json::array({Message("m1"), Message("m2")})}, {"@odata.nextLink", next}}, "$top="),
            c.SecondPage}));
        EXPECT_NE(ErrorOf([&] { Sync->SynchronizeAccount(Account.Id); }).find(c.Error), std::string::npos);
        EXPECT_EQ(ServerIdsIn(inbox), (std::vector<std::string> {"m1", "m2", "stale"}));
        EXPECT_EQ(ReadGraphDeltaLink(FolderById(inbox).SyncToken), "");
        EXPECT_EQ(Sync->LastImportedCount(), 2);
        Domain::TMailMessage first;
        ASSERT_TRUE(Mails->TryGetMessage(Core::StableEntityId("microsoft-graph-message:" + Account.Id, "m1"), first));
        EXPECT_EQ(first.BodyText, "body of m1");
        // Nothing was asked for after the failing page.
        const std::vector<std::string> targets = RequestTargets();
        EXPECT_NE(targets.back().find("skiptoken=p2"), std::string::npos) << targets.back();

        FGraph->Reset();
        ScriptAccount(json::array(), {"inbox"});
        Script(json::array({Entry(inboxDelta, {{"value", json::array({Message("m1"), Message("m2")})}, {"@odata.nextLink", next}}, "$top="),
            Entry(inboxDelta, DeltaPage(json::array({Message("m3")}), "inbox", "i1"), "skiptoken=p2")}));
        Sync->SynchronizeAccount(Account.Id);
        EXPECT_EQ(Sync->LastImportedCount(), 1);
        EXPECT_EQ(ServerIdsIn(inbox), (std::vector<std::string> {"m1", "m2", "m3"}));
        EXPECT_EQ(ReadGraphDeltaLink(FolderById(inbox).SyncToken), Link("inbox", "i1"));
    }
}

// A cancel while the next page is on its way ends the request in flight (the page
// would otherwise arrive after 20 s and the run end quietly at its next check): the run
// raises EAbort, leaves no thread behind, the first page stays stored, the link stays as
// it was.
TEST_F(GraphSynchronizerTest, CancelDuringAPageFetchedAheadEndsItsRequest)
{
    const std::string inboxDelta = "mailFolders/inbox/messages/delta";
    ScriptAccount(json::array(), {"inbox"});
    json slow = Entry(inboxDelta, DeltaPage(json::array({Message("late")}), "inbox", "i1"), "skiptoken=p2");
    slow["delay"] = 20;
    Script(json::array({Entry(inboxDelta,
                            {{"value", json::array({Message("m1")})},
                                {"@odata.nextLink", "https://graph.test/v1.0/me/mailFolders/inbox/messages/delta?$skiptoken=p2"}},
                            "$top="),
        slow}));
    const auto threads = [] {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
            ++count;
        return count;
    };
    const size_t threadsBefore = threads();
    std::thread canceller([&] {
        // The six summaries, the hierarchy, the first page and the second.
        WaitForRequests(9);
        Sync->Cancel();
    });
    EXPECT_THROW(Sync->SynchronizeAccount(Account.Id), Core::EAbort);
    canceller.join();
    // The thread that fetched ahead is gone with the run.
    EXPECT_EQ(threads(), threadsBefore);
    EXPECT_EQ(ServerIdsIn(Folder[Domain::mfkInbox]), std::vector<std::string> {"m1"});
    EXPECT_EQ(ReadGraphDeltaLink(FolderById(Folder[Domain::mfkInbox]).SyncToken), "");
}

// ---- Pending mail operations, rules and ignored conversations ----------------------------

// Graph gives a moved message a new id: a read mark and a flag set while the move was
// still queued reach the message by that id, and the folder lists it once.
TEST_F(GraphSynchronizerTest, ChangesQueuedAfterAMoveReachTheMovedMessage)
{
    const Core::TEntityId projects = AddFolder("Projekte", Domain::mfkCustom, "g-projekte", "graph-folder:1");
    const Core::TEntityId moved = StoreMessage(Folder[Domain::mfkInbox], "s-a", Core::TDateTime::Now().AddHours(-2));
    Mails->MoveMessage(moved, projects);
    Mails->SetReadState(moved, true);
    Mails->SetFlagState(moved, true);

    ScriptAccount(json::array({{{"id", "g-projekte"}, {"parentFolderId", "root"}, {"displayName", "Projekte"}}}));
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/messages/s-a/move"}, {"status", 201},
                            {"json", Message("s-a-moved", {{"parentFolderId", "g-projekte"}})}},
        {{"method", "PATCH"}, {"path", "/v1.0/me/messages/s-a-moved"}, {"json", json::object()}, {"times", 0}},
        Entry("mailFolders/g-projekte/messages/delta",
            DeltaPage(json::array({Message("s-a-moved", {{"parentFolderId", "g-projekte"}, {"isRead", true}, {"flag", {{"flagStatus", "flagged"}}}})}),
                "g-projekte", "d-p"),
            "", 0)}));
    // The old id is not scripted: a change that still names it meets 404 ItemNotFound.
    Sync->SynchronizeAccount(Account.Id);

    std::vector<std::string> targets = RequestTargets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "PATCH /v1.0/me/messages/s-a-moved"), 2);
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "PATCH /v1.0/me/messages/s-a"), 0);
    std::string bodies;
    for (const json& request : Requests())
        if (request["method"] == "PATCH")
            bodies += request["body"].get<std::string>();
    EXPECT_NE(bodies.find("\"isRead\":true"), std::string::npos) << bodies;
    EXPECT_NE(bodies.find("\"flagStatus\":\"flagged\""), std::string::npos) << bodies;
    EXPECT_TRUE(Mails->GetPendingOperations(Account.Id).empty());
    // Listed once, under the new id.
    EXPECT_EQ(ServerIdsIn(projects), std::vector<std::string> {"s-a-moved"});
    EXPECT_TRUE(ServerIdsIn(Folder[Domain::mfkInbox]).empty());
}

// Offline, a message is moved to "Projekte", the trash is emptied and the message is then
// deleted (into the trash): the emptying removes for good what the trash held then, by its
// ids, before the message reaches the trash, and the message is not removed with it.
TEST_F(GraphSynchronizerTest, EmptyingTheTrashRemovesOnlyWhatItHeldThen)
{
    const Core::TEntityId projects = AddFolder("Projekte", Domain::mfkCustom, "g-projekte", "graph-folder:1");
    const Core::TEntityId moved = StoreMessage(Folder[Domain::mfkInbox], "s-a", Core::TDateTime::Now().AddHours(-2));
    StoreMessage(Folder[Domain::mfkDeleted], "s-old", Core::TDateTime::Now().AddHours(-3));
    Mails->MoveMessage(moved, projects);
    Velmora::Testing::NextMoment();
    int32_t messages = 0;
    int32_t subfolders = 0;
    Mails->EmptyTrash(Folder[Domain::mfkDeleted], messages, subfolders);
    Velmora::Testing::NextMoment();
    Mails->MoveMessage(moved, Folder[Domain::mfkDeleted]);

    ScriptAccount(json::array({{{"id", "g-projekte"}, {"parentFolderId", "root"}, {"displayName", "Projekte"}}}));
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/messages/s-old/permanentDelete"}, {"status", 204}},
        {{"method", "POST"}, {"path", "/v1.0/me/messages/s-a/move"}, {"status", 201},
            {"json", Message("s-a-moved", {{"parentFolderId", "wk-deleteditems"}})}},
        Entry("mailFolders/g-projekte/messages/delta", DeltaPage(json::array(), "g-projekte", "d-p"), "", 0)}));
    Sync->SynchronizeAccount(Account.Id);

    std::vector<std::string> targets = RequestTargets();
    const auto at = [&](const std::string& ATarget) { return std::find(targets.begin(), targets.end(), ATarget) - targets.begin(); };
    const auto removed = at("POST /v1.0/me/messages/s-old/permanentDelete");
    const auto move = at("POST /v1.0/me/messages/s-a/move");
    ASSERT_LT(removed, static_cast<std::ptrdiff_t>(targets.size()));
    ASSERT_LT(move, static_cast<std::ptrdiff_t>(targets.size()));
    EXPECT_LT(removed, move);
    for (const std::string& target : targets)
        EXPECT_EQ(target.find("s-a-moved/permanentDelete"), std::string::npos) << target;
    EXPECT_TRUE(Mails->GetPendingOperations(Account.Id).empty());
}

TEST_F(GraphSynchronizerTest, PendingMailOperationsGoUpBeforeTheFetchAndFailuresStayQueued)
{
    const Core::TDateTime received = Core::TDateTime::Now().AddHours(-2);
    const Core::TEntityId flagged = StoreMessage(Folder[Domain::mfkInbox], "s-flag", received);
    const Core::TEntityId moved = StoreMessage(Folder[Domain::mfkInbox], "s-move", received);
    const Core::TEntityId gone = StoreMessage(Folder[Domain::mfkInbox], "s-gone", received);
    const Core::TEntityId read = StoreMessage(Folder[Domain::mfkInbox], "s-read", received);
    const Core::TEntityId unmapped = AddFolder("Neu", Domain::mfkCustom, "");
    Mails->SetFlagState(flagged, true);
    Mails->MoveMessage(moved, unmapped);
    Mails->SetReadState(gone, true);
    Mails->SetReadState(read, true);
    auto outlook = TSqliteOutlookFeatureRepository::Create(&FDatabase.Connection());
    Sync->SetOutlookFeatures(outlook);

    ScriptAccount(json::array());
    Script(json::array({{{"method", "PATCH"}, {"path", "/v1.0/me/messages/s-flag"}, {"status", 412}, {"times", 0},
                            {"json", {{"error", {{"code", "ErrorIrresolvableConflict"}, {"message", "The change key is outdated."}}}}}},
        {{"method", "PATCH"}, {"path", "/v1.0/me/messages/s-read"}, {"body", "{}"}}}));
    // s-gone is not scripted: the fake answers 404 ItemNotFound.
    Sync->SynchronizeAccount(Account.Id);

    std::vector<std::string> targets = RequestTargets();
    auto at = [&](const std::string& ATarget) { return std::find(targets.begin(), targets.end(), ATarget) - targets.begin(); };
    auto firstDelta = std::find_if(targets.begin(), targets.end(), [](const std::string& t) { return t.find("/messages/delta") != std::string::npos; });
    ASSERT_NE(firstDelta, targets.end());
    for (const char* target : {"PATCH /v1.0/me/messages/s-flag", "PATCH /v1.0/me/messages/s-read", "PATCH /v1.0/me/messages/s-gone"})
        EXPECT_LT(at(target), firstDelta - targets.begin()) << target;
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "POST /v1.0/me/messages/s-move/move"), 0);  // no destination: no call

    std::vector<Domain::TMailOperation> pending = Mails->GetPendingOperations(Account.Id);
    ASSERT_EQ(pending.size(), 2u);  // the flag (conflict) and the move (unmapped target)
    std::map<Domain::TMailOperationKind, Domain::TMailOperation> byKind;
    for (auto& op : pending)
        byKind[op.Kind] = op;
    EXPECT_EQ(byKind[Domain::mokMove].LastError, "Der serverseitige Zielordner ist nicht zugeordnet.");
    EXPECT_EQ(byKind[Domain::mokSetFlag].AttemptCount, 1);
    EXPECT_EQ(Sync->LastErrorCount(), 0);  // mail operation failures are no run errors

    // One conflict record, for the flag only, with a stable id.
    const Domain::TMailOperation& flagOp = byKind[Domain::mokSetFlag];
    std::vector<Domain::TOutlookConflict> conflicts = outlook->GetConflicts(Account.Id, true);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].Id, Core::StableEntityId("graph-mail-conflict:" + Account.Id, flagOp.Id));
    EXPECT_EQ(conflicts[0].EntityKind, "mail-operation");
    EXPECT_EQ(conflicts[0].EntityId, flagged);
    EXPECT_EQ(conflicts[0].ServerId, "s-flag");
    EXPECT_EQ(conflicts[0].LocalVersion, "0");
    EXPECT_EQ(conflicts[0].LocalPayload, "kind=1;bool=True;target=;text=");
    EXPECT_NE(conflicts[0].ServerPayload.find("HTTP 412"), std::string::npos);

    // The next run tries again: still one record, now counting the earlier attempt.
    Sync->SynchronizeAccount(Account.Id);
    conflicts = outlook->GetConflicts(Account.Id, true);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].LocalVersion, "1");
    EXPECT_EQ(Mails->GetPendingOperations(Account.Id).size(), 2u);
}

// The user may rename or delete a folder made here while the server creates it: the run
// writes back only the new server id, a renamed folder is renamed there too, and the server
// folder of a deleted one is deleted (its deletion found no server folder to name).
TEST_F(GraphSynchronizerTest, AFolderRenamedOrDeletedWhileTheServerMakesItIsFollowedThere)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "renamed");
        FGraph->Reset();
        auto repository = std::make_shared<Testing::TUserActsBeforeServerId>(&FDatabase.Connection());
        Mails = repository;
        Sync = std::make_unique<TMicrosoftGraphSynchronizer>(Accounts, Vault, Mails, FTemp.File("attachments"));
        const std::string serverId = deleted ? "g-weg" : "g-neu";
        Domain::TMailFolder folder;
        folder.Id = Core::NewEntityId();
        folder.AccountId = Account.Id;
        folder.DisplayName = deleted ? "Weg" : "Neu";
        folder.Kind = Domain::mfkCustom;
        Mails->CreateFolder(folder);
        repository->Before(folder.Id, [&] {
            if (deleted) {
                Mails->DeleteFolder(folder.Id);
                return;
            }
            Domain::TMailFolder renamed = folder;
            renamed.DisplayName = "Neu 2027";
            Mails->UpdateFolder(renamed);
        });
        json hierarchy = json::array();
        if (!deleted)
            hierarchy.push_back({{"id", serverId}, {"parentFolderId", "root"}, {"displayName", "Neu 2027"}});
        ScriptAccount(hierarchy);
        Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/mailFolders"}, {"json", {{"id", serverId}}}},
            {{"method", "PATCH"}, {"path", "/v1.0/me/mailFolders/" + serverId}, {"json", json::object()}},
            {{"method", "DELETE"}, {"path", "/v1.0/me/mailFolders/" + serverId}, {"status", 204}},
            Entry("mailFolders/" + serverId + "/messages/delta", DeltaPage(json::array(), serverId, "d-" + serverId), "", 0)}));
        Sync->SynchronizeAccount(Account.Id);
        ASSERT_TRUE(repository->Acted());
        EXPECT_TRUE(Mails->GetPendingOperations(Account.Id).empty());

        const std::vector<std::string> targets = RequestTargets();
        auto sent = [&](const std::string& ATarget) { return std::count(targets.begin(), targets.end(), ATarget); };
        EXPECT_EQ(sent("POST /v1.0/me/mailFolders"), 1);
        EXPECT_EQ(sent("DELETE /v1.0/me/mailFolders/" + serverId), deleted ? 1 : 0);
        EXPECT_EQ(sent("PATCH /v1.0/me/mailFolders/" + serverId), deleted ? 0 : 1);
        std::optional<Domain::TMailFolder> stored;
        for (const auto& candidate : Mails->GetFolders(Account.Id))
            if (candidate.Id == folder.Id)
                stored = candidate;
        EXPECT_EQ(stored.has_value(), !deleted);
        if (stored) {
            EXPECT_EQ(stored->DisplayName, "Neu 2027");
            EXPECT_EQ(stored->ServerId, serverId);
        }
        if (!deleted) {
            for (const auto& request : Requests()) {
                if (request["method"] == "PATCH") {
                    EXPECT_NE(request.dump().find("Neu 2027"), std::string::npos) << request.dump();
                }
            }
        }
    }
}

// A mirrored folder the user renamed and moved: the queued changes go up before the run
// reads the folder tree, so the server gets the new name and place, not its own ones that
// the mirror would have written back first.
TEST_F(GraphSynchronizerTest, AQueuedRenameAndMoveGoUpBeforeTheTreeIsRead)
{
    const Core::TEntityId parent = AddFolder("Kunden", Domain::mfkCustom, "g-kunden", "graph-folder:1");
    const Core::TEntityId projects = AddFolder("Projekte", Domain::mfkCustom, "g-projekte", "graph-folder:1");
    Domain::TMailFolder changed = FolderById(projects);
    changed.DisplayName = "Projekte 2027";
    changed.ParentId = parent;
    Mails->UpdateFolder(changed);
    ASSERT_EQ(Mails->GetPendingOperations(Account.Id).size(), 2u);

    // The tree as the server lists it before the changes arrive.
    ScriptAccount(json::array({{{"id", "g-kunden"}, {"parentFolderId", "root"}, {"displayName", "Kunden"}},
        {{"id", "g-projekte"}, {"parentFolderId", "root"}, {"displayName", "Projekte"}}}));
    Script(json::array({{{"method", "PATCH"}, {"path", "/v1.0/me/mailFolders/g-projekte"}, {"json", json::object()}},
        {{"method", "POST"}, {"path", "/v1.0/me/mailFolders/g-projekte/move"}, {"json", {{"id", "g-projekte"}}}},
        Entry("mailFolders/g-kunden/messages/delta", DeltaPage(json::array(), "g-kunden", "d-k"), "", 0),
        Entry("mailFolders/g-projekte/messages/delta", DeltaPage(json::array(), "g-projekte", "d-p"), "", 0)}));
    Sync->SynchronizeAccount(Account.Id);
    EXPECT_TRUE(Mails->GetPendingOperations(Account.Id).empty());

    const json requests = Requests();
    auto index = [&](const std::string& AMethod, const std::string& ATarget) {
        for (size_t i = 0; i < requests.size(); ++i)
            if (requests[i]["method"] == AMethod && requests[i]["target"].get<std::string>().rfind(ATarget, 0) == 0)
                return static_cast<ptrdiff_t>(i);
        return static_cast<ptrdiff_t>(-1);
    };
    const ptrdiff_t rename = index("PATCH", "/v1.0/me/mailFolders/g-projekte");
    const ptrdiff_t move = index("POST", "/v1.0/me/mailFolders/g-projekte/move");
    const ptrdiff_t tree = index("GET", "/v1.0/me/mailFolders?");
    ASSERT_GE(rename, 0);
    ASSERT_GE(move, 0);
    ASSERT_GE(tree, 0);
    EXPECT_LT(rename, tree);
    EXPECT_LT(move, tree);
    EXPECT_NE(requests[rename].dump().find("Projekte 2027"), std::string::npos) << requests[rename].dump();
    EXPECT_NE(requests[move].dump().find("g-kunden"), std::string::npos) << requests[move].dump();
}

TEST_F(GraphSynchronizerTest, NewMailRunsThroughTheRulesAndTheIgnoredConversationCheckOnce)
{
    // What the context wires into the import callback: the rules, then the ignore check,
    // on the same record; here over the real store file.
    auto automation = TSqliteAutomationRepository::Create(&FDatabase.Connection());
    auto outlook = TSqliteOutlookFeatureRepository::Create(&FDatabase.Connection());
    Application::TMailRuleEngine rules(automation, automation, Mails);
    Application::TConversationService conversations(Mails, outlook);
    Domain::TMailRule rule;
    rule.Id = Core::NewEntityId();
    rule.Name = "Rechnungen";
    rule.IsEnabled = true;
    rule.ConditionKind = Domain::rckSubjectContains;
    rule.ConditionValue = "Rechnung";
    rule.ActionKind = Domain::rakFlag;
    automation->SaveRule(rule);
    const Core::TEntityId ignored = Core::StableEntityId("microsoft-graph-conversation:" + Account.Id, "conv-ignored");
    outlook->SetConversationIgnored(Account.Id, ignored, true);

    std::map<std::string, int> ruleRuns, ignoreRuns;
    Sync->SetMessageImported([&](const Domain::TMailMessage& AMessage) {
        Domain::TMailMessage message = AMessage;
        rules.ProcessMessage(message);
        ++ruleRuns[message.ServerId];
        conversations.ApplyIgnoreToIncoming(message);
        ++ignoreRuns[message.ServerId];
    });
    ScriptAccount(json::array(), {"inbox"});
    Script(json::array({Entry("mailFolders/inbox/messages/delta",
        DeltaPage(json::array({Message("m-rule", {{"subject", "Rechnung 42"}}), Message("m-ignored", {{"conversationId", "conv-ignored"}}),
                      Message("m-plain")}),
            "inbox", "i1")),
        // The second time the delta has nothing new: the rule's flag went up, as Graph takes it.
        Entry("mailFolders/inbox/messages/delta", DeltaPage(json::array(), "inbox", "i2"), "", 0),
        {{"method", "PATCH"}, {"path", "/v1.0/me/messages/m-rule"}, {"json", Message("m-rule", {{"flag", {{"flagStatus", "flagged"}}}})}},
        // The ignored conversation's message goes to the deleted items (under the same id, as
        // with immutable ids, so the store's row stays where the test looks for it).
        {{"method", "POST"}, {"path", "/v1.0/me/messages/m-ignored/move"}, {"status", 201},
            {"json", Message("m-ignored", {{"parentFolderId", "wk-deleteditems"}})}}}));
    Sync->SynchronizeAccount(Account.Id);
    Sync->SynchronizeAccount(Account.Id);  // nothing new the second time

    EXPECT_EQ(ruleRuns, (std::map<std::string, int> {{"m-ignored", 1}, {"m-plain", 1}, {"m-rule", 1}}));
    EXPECT_EQ(ignoreRuns, ruleRuns);
    Domain::TMailMessage stored;
    ASSERT_TRUE(Mails->TryGetMessage(Core::StableEntityId("microsoft-graph-message:" + Account.Id, "m-rule"), stored));
    EXPECT_TRUE(stored.IsFlagged);
    EXPECT_EQ(stored.FolderId, Folder[Domain::mfkInbox]);
    ASSERT_TRUE(Mails->TryGetMessage(Core::StableEntityId("microsoft-graph-message:" + Account.Id, "m-ignored"), stored));
    EXPECT_EQ(stored.FolderId, Folder[Domain::mfkDeleted]);
    ASSERT_TRUE(Mails->TryGetMessage(Core::StableEntityId("microsoft-graph-message:" + Account.Id, "m-plain"), stored));
    EXPECT_EQ(stored.FolderId, Folder[Domain::mfkInbox]);
    EXPECT_FALSE(stored.IsFlagged);
}

}
}
