// The content passes of the Exchange synchronizer (quick inbox pass, selected folder,
// quick check, rotation of custom folders) and whole account runs against the scripted
// EWS server, into the SQLite mail repository.

#include "ExchangeSyncFixture.h"

#include "Infrastructure/Ews/EwsTypes.h"

namespace Velmora::Infrastructure {
namespace {

using namespace Testing;
using nlohmann::json;

json Message(const std::string& AId, const std::string& AFolder, Core::TDateTime AReceived)
{
    // The first 19 characters are the date and time down to the second; cutting there drops any
    // fraction or zone before the "Z" is added.
    std::string received = AReceived.ToIso8601().substr(0, 19) + "Z";
    return {{"id", AId}, {"folder", AFolder}, {"subject", "Betreff " + AId}, {"received", received}, {"sent", received}, {"body", "Text"}};
}

// A finished answer without changes. AState is what the client has to send with its next request,
// so a script that maps a state to itself describes a folder where nothing happens any more.
std::string ItemSyncAnswer(const std::string& AState)
{
    return "<m:SyncState>" + AState + "</m:SyncState><m:IncludesLastItemInRange>true</m:IncludesLastItemInRange><m:Changes/>";
}

// The tests judge a pass from three sides: the requests the fake server logged, the progress texts
// the synchronizer reported, and the messages and folder tokens left in the store.
class ExchangeContentPassesTest : public TExchangeSyncFixture {
protected:
    std::vector<int> FindItemPageSizes()
    {
        // The searched text MaxEntriesReturned=" is 20 characters long, so adding 20 lands on the
        // first digit, and stoi stops at the closing quote.
        std::vector<int> sizes;
        for (const json& entry : Fake->Log())
            if (entry["operation"] == "FindItem") {
                std::string body = entry["body"];
                sizes.push_back(std::stoi(body.substr(body.find("MaxEntriesReturned=\"") + 20)));
            }
        return sizes;
    }
    // Derives the local id from the server id with the same prefix the synchronizer uses, so a
    // message can be looked up without knowing its folder.
    bool Stored(const std::string& AServerId)
    {
        Domain::TMailMessage message;
        return Mails->TryGetMessage(Core::StableEntityId("exchange-message:" + AccountId, AServerId), message);
    }
    // Six custom folders below the message root with one message each; "Leer" has none.
    json RotationMailbox()
    {
        json folders = StandardTree();
        json messages = json::array();
        json itemSync = {{"inbox", {{"", ItemSyncAnswer("i1")}, {"i1", ItemSyncAnswer("i1")}}}};
        // The keys are the states a client sends, with the empty one for a first request. The
        // standard folders also answer the state they hand out, so a second run finds them
        // unchanged.
        for (const char* standard : {"drafts", "sentitems", "deleteditems", "junkemail"})
            itemSync[standard] = {{"", ItemSyncAnswer("s1")}, {"s1", ItemSyncAnswer("s1")}};
        for (int i = 1; i <= 6; ++i) {
            std::string id = "custom-" + std::to_string(i) + "=";
            json folder = Folder(id, "msg-id", "Ordner " + std::to_string(i));
            folder["total"] = 1;
            folders.push_back(folder);
            messages.push_back(Message("m" + std::to_string(i), id, Core::TDateTime::Now().AddDays(-2)));
            // Each custom folder hands out a state of its own but has a scripted answer for the
            // empty state only.
            itemSync[id] = {{"", ItemSyncAnswer("f" + std::to_string(i))}};
        }
        // Unlike its six siblings this folder is given no total and no message; the rotation is
        // expected to pass it by.
        json empty = Folder("leer=", "msg-id", "Leer");
        folders.push_back(empty);
        return {{"folders", folders}, {"messages", messages}, {"sync", {{"", SyncAnswer("h1", true, true)}, {"h1", SyncAnswer("h1", true, true)}}},
            {"itemSync", itemSync}};
    }
    // Picks the folder names out of the progress texts, in the order of the visits. A text that
    // starts with "Ordner 3 wird" gives "Ordner 3"; texts about anything else are dropped.
    std::vector<std::string> SynchronizedFolders(const std::vector<std::string>& AProgress)
    {
        std::vector<std::string> names;
        for (const std::string& text : AProgress)
            if (text.rfind("Ordner ", 0) == 0 || text.rfind("Leer", 0) == 0)
                names.push_back(text.substr(0, text.find(" wird")));
        return names;
    }
};

TEST_F(ExchangeContentPassesTest, FirstInboxPassOfTheProgramFetchesTheLastDay)
{
    // One message is two hours old and the other three days, so only the first lies inside the
    // window of one day.
    Fake->Control("/__mailbox", {{"folders", StandardTree()},
                                     {"messages", {Message("neu", "inbox-id", Core::TDateTime::Now().AddHours(-2)),
                                                      Message("alt", "inbox-id", Core::TDateTime::Now().AddDays(-3))}},
                                     {"itemSync", {{"inbox", {{"", ItemSyncAnswer("s1")}, {"s1", ItemSyncAnswer("s1")}}}}}});
    auto synchronizer = Synchronizer();
    int checkpoints = 0;
    synchronizer->InboxCheckpoint = [&] { ++checkpoints; };
    TExchangeSyncRun run = NewRun();
    synchronizer->SynchronizeInboxSummary(run, true);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_TRUE(Stored("neu"));
    EXPECT_FALSE(Stored("alt"));
    Domain::TMailFolder inbox = Local(Domain::mfkInbox);
    EXPECT_EQ(inbox.ServerId, "inbox-id");
    // The two markers record different things: that the summaries were fetched, and that the
    // change state is complete. The second one lets the next pass rely on the reported changes
    // alone.
    EXPECT_NE(inbox.SyncToken.find("ews-summary:1"), std::string::npos);
    EXPECT_NE(inbox.SyncToken.find("ews-delta-ready:1"), std::string::npos);
    EXPECT_EQ(checkpoints, 2);  // after the first page and at the end

    // The same object again: the changes report nothing, so nothing is listed.
    Fake->Control("/__reset");
    // Only the state "s1" has an answer now, so the pass has to send the state it stored before.
    // An empty FindItem list then shows that it did not fall back to listing.
    Fake->Control("/__mailbox", {{"folders", StandardTree()}, {"messages", json::array()},
                                     {"itemSync", {{"inbox", {{"s1", ItemSyncAnswer("s1")}}}}}});
    synchronizer->SynchronizeInboxSummary(run, false);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_TRUE(FindItemPageSizes().empty());
    // A new object (the program started again) fetches its first window anew.
    auto restarted = Synchronizer();
    // The folder token in the store is the same as before, yet a page is listed. Whether the first
    // window was fetched is therefore remembered by the synchronizer object and not by the store.
    restarted->SynchronizeInboxSummary(run, false);
    EXPECT_EQ(FindItemPageSizes().size(), 1u);
}

TEST_F(ExchangeContentPassesTest, QuickInboxPassPagesFollowTheSyncLimit)
{
    // The page size is the smaller of ten and the sync limit: 500 gives pages of 10, 5 gives pages
    // of 5.
    for (auto [limit, pageSize] : {std::pair {500, 10}, std::pair {5, 5}}) {
        Fake->Control("/__reset");
        json messages = json::array();
        // Thirty messages one minute apart are all younger than a day, so there is more to fetch
        // than one page can hold.
        for (int i = 0; i < 30; ++i)
            messages.push_back(Message("q" + std::to_string(i), "inbox-id", Core::TDateTime::Now().AddMinutes(-i)));
        Fake->Control("/__mailbox", {{"folders", StandardTree()}, {"messages", messages}, {"itemSync", {{"inbox", {{"", ItemSyncAnswer("s")}}}}}});
        auto synchronizer = Synchronizer();
        TExchangeSyncRun run = NewRun();
        run.Settings.SyncLimit = limit;
        synchronizer->SynchronizeInboxSummary(run, false);
        std::vector<int> sizes = FindItemPageSizes();
        // Without this check an empty list would let the loop below pass and make front()
        // undefined.
        ASSERT_FALSE(sizes.empty()) << limit;
        for (int size : sizes)
            EXPECT_LE(size, pageSize) << limit;
        // Later pages may ask for less, but the first one has to ask for the full size.
        EXPECT_EQ(sizes.front(), pageSize) << limit;
        // The one-day window goes along with every page.
        for (const json& entry : Fake->Log()) {
            if (entry["operation"] == "FindItem") {
                EXPECT_NE(std::string(entry["body"]).find("Restriction>"), std::string::npos);
            }
        }
    }
}

TEST_F(ExchangeContentPassesTest, SelectedFolderPassesSkipSharedAndMarkMissingFolders)
{
    Accounts->EnsureStandardFolders(AccountId);
    // The prefix before the "|" marks a folder in another person's mailbox. The passes for the
    // selected folder leave such folders alone.
    SaveCustom("Geteilt", "ews-shared-mailbox:boss@example.test|AAMk=", "ews-folder:1");
    SaveCustom("Verschwunden", "AAMkVerschwunden=", "ews-folder:1");
    Fake->Control("/__mailbox", {{"folders", StandardTree()}, {"messages", json::array()}});
    auto synchronizer = Synchronizer();
    std::vector<std::string> progress;
    synchronizer->Progress = [&](const std::string& AText, int32_t, int32_t) { progress.push_back(AText); };
    TExchangeSyncRun run = NewRun();

    // None of these three calls may reach the server: the shared folder is skipped by both passes,
    // and the outbox by the check. One look at the log after all three covers them together.
    run.PreferredFolderId = Core::StableEntityId("test-folder", "Geteilt");
    synchronizer->SynchronizeSelectedFolder(run);
    synchronizer->CheckSelectedFolder(run);
    run.PreferredFolderId = Local(Domain::mfkOutbox).Id;
    synchronizer->CheckSelectedFolder(run);
    EXPECT_TRUE(Fake->Log().empty());

    // This folder has a server id that the scripted mailbox does not know. The pass takes that as
    // a removed folder, not as an error: the error count stays zero, the token gets the
    // ews-missing marker, and the user is told through the progress text.
    run.PreferredFolderId = Core::StableEntityId("test-folder", "Verschwunden");
    synchronizer->SynchronizeSelectedFolder(run);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0);
    EXPECT_NE(ByName()["Verschwunden"].SyncToken.find("ews-missing:1"), std::string::npos);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "Der serverseitig entfernte Ordner „Verschwunden“ wird beim nächsten vollständigen Abgleich geprüft.");
    // Marked: neither pass asks the server again.
    Fake->Control("/__reset");
    synchronizer->SynchronizeSelectedFolder(run);
    synchronizer->CheckSelectedFolder(run);
    EXPECT_TRUE(Fake->Log().empty());
}

TEST_F(ExchangeContentPassesTest, RotationTakesFourFoldersLeastRecentlySynchronisedFirst)
{
    SetMailbox(RotationMailbox());
    auto synchronizer = Synchronizer();
    std::vector<std::string> progress;
    synchronizer->Progress = [&](const std::string& AText, int32_t, int32_t) { progress.push_back(AText); };
    // The folder is not in the store yet. Its id can be named in advance because it is derived
    // from the account and the server id, and the run creates the folder under the same id.
    const Core::TEntityId selected = Core::StableEntityId("exchange-folder:" + AccountId, "custom-2=");
    synchronizer->SynchronizeAccount(AccountId, false, selected, true, Core::vmspNormal);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << ::testing::PrintToString(progress);
    // The selected folder has its own pass (first); the rotation takes four of the others.
    EXPECT_EQ(SynchronizedFolders(progress), (std::vector<std::string> {"Ordner 2", "Ordner 1", "Ordner 3", "Ordner 4", "Ordner 5"}));
    for (const char* id : {"m1", "m2", "m3", "m4", "m5"})
        EXPECT_TRUE(Stored(id)) << id;
    // Six folders less the selected one leave five, and the rotation takes four of them, so
    // "Ordner 6" is left out.
    EXPECT_FALSE(Stored("m6"));
    auto local = ByName();
    EXPECT_GT(ContentStamp(local["Ordner 1"].SyncToken), 0);
    EXPECT_NE(local["Ordner 1"].SyncToken.find("ews-delta-ready:1"), std::string::npos);
    // A stamp of zero means that the content was never synchronised. It puts the folder ahead of
    // those with a stamp when the next run chooses.
    EXPECT_EQ(ContentStamp(local["Ordner 6"].SyncToken), 0);
    EXPECT_EQ(ContentStamp(local["Leer"].SyncToken), 0);

    // The next run starts with the folder left out.
    progress.clear();
    synchronizer->SynchronizeAccount(AccountId, false, selected, true, Core::vmspNormal);
    std::vector<std::string> second = SynchronizedFolders(progress);
    // Entry 0 is the selected folder's own pass, so the rotation begins at entry 1; the size check
    // guards that access.
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[1], "Ordner 6");
    EXPECT_TRUE(Stored("m6"));
    // "Leer" also has a stamp of zero, but an empty folder must not use up one of the four places,
    // however often the run is repeated.
    EXPECT_EQ(std::count(second.begin(), second.end(), "Leer"), 0);
}

TEST_F(ExchangeContentPassesTest, AccountRunFillsTheStoreAndSparesPendingMessages)
{
    json mailbox = RotationMailbox();
    mailbox["messages"].push_back(Message("post", "inbox-id", Core::TDateTime::Now().AddHours(-1)));
    SetMailbox(mailbox);
    auto synchronizer = Synchronizer();
    synchronizer->SynchronizeAccount(AccountId, false, {}, true, Core::vmspNormal);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_TRUE(Stored("post"));
    // With no folder selected the rotation takes "Ordner 1" to "Ordner 4", which gives four
    // messages; the inbox message makes five.
    EXPECT_EQ(synchronizer->LastMailImportedCount(), 5);

    // The message vanished on the server, but a local flag change waits for upload: it stays.
    const Core::TEntityId pending = Core::StableEntityId("exchange-message:" + AccountId, "m1");
    // Setting the flag locally also queues an operation for the server. That queued operation is
    // what protects the message in the run below.
    Mails->SetFlagState(pending, true);
    ASSERT_EQ(Mails->GetPendingOperations(AccountId).size(), 1u);
    ASSERT_EQ(Mails->GetPendingOperations(AccountId)[0].MessageServerId, "m1");
    for (json& folder : mailbox["folders"])
        if (folder["id"] == "custom-1=")
            folder["total"] = 2;
    // The first entry is "m1": RotationMailbox adds it before the others, and the inbox message
    // was appended at the end.
    mailbox["messages"].erase(mailbox["messages"].begin());
    SetMailbox(mailbox);
    // The upload fails, so the change stays queued through the run.
    Fake->Control("/__queue", {{"operation", "GetItem"}, {"status", 503}, {"body", "busy"}});
    auto restarted = Synchronizer();
    // "Ordner 1" was synchronised a moment ago and would come late in the rotation. Selecting it
    // makes sure that this run visits the folder whose message vanished.
    restarted->SynchronizeAccount(AccountId, false, Core::StableEntityId("exchange-folder:" + AccountId, "custom-1="), true, Core::vmspNormal);
    EXPECT_TRUE(Stored("m1"));
    EXPECT_EQ(Mails->GetPendingOperations(AccountId).size(), 1u);
}

}
}
