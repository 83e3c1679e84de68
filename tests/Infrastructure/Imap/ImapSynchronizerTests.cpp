// The account run of the IMAP synchronizer without a server: the checks before the
// connection, cancellation (before and during a run), the folder sync state and the
// candidates of a full sync without a window.

#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"

#include "ImapSyncTestSupport.h"
#include "ScriptedImapTransport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Velmora::Infrastructure {
namespace {

using Testing::TImapTestAccount;
using Testing::TScriptedImapTransport;

// Hands the client a scripted server that outlives it, so a test can look at the
// server after the run has freed its client.
class TBorrowedTransport : public IImapTransport {
public:
    // The inner transport is taken by reference, so deleting this wrapper, which the client owns,
    // leaves the scripted server alive.
    explicit TBorrowedTransport(IImapTransport& AInner)
        : FInner(AInner)
    {
    }
    void Write(std::string_view AData) override { FInner.Write(AData); }
    std::string Receive() override { return FInner.Receive(); }
    bool WaitReadable(int ATimeoutMs) override { return FInner.WaitReadable(ATimeoutMs); }
    void StartTls(const std::string& AHost) override { FInner.StartTls(AHost); }
    bool IsTls() const override { return FInner.IsTls(); }
    void Shutdown() override { FInner.Shutdown(); }

private:
    // Not owned. The fixture must keep the referenced server alive at least as long as the client;
    // FOwnedServer and FRetiredServers see to that.
    IImapTransport& FInner;
};

// Holds the test account, the server scripts and what the client factory recorded. GoogleTest
// builds a new fixture for each test, so counters and scripts start fresh every time.
class ImapSynchronizerTest : public ::testing::Test {
protected:
    // Builds a synchronizer whose client factory talks to scripted servers instead of the network.
    // The factory reads FScript, FBlockAtEnd and FLimits when a connection is made, not here, so a
    // test may still change them between Make and the run. It captures the fixture by pointer and
    // must not be called after the fixture is gone.
    std::unique_ptr<TIndyImapSynchronizer> Make()
    {
        auto sync = std::make_unique<TIndyImapSynchronizer>(FAccount.Accounts, FAccount.Vault, FAccount.Mails, "/tmp/velmora-none");
        sync->SetClientFactory([this](const TImapConnectOptions& AOptions) {
            ++FConnects;
            FOptions = AOptions;
            // A later connection of the run talks to the next of FLaterScripts; the
            // servers before stay, as the run's client may still hold them.
            if (FOwnedServer)
                FRetiredServers.push_back(std::move(FOwnedServer));
            // FConnects already counts the current connection, so the second one (FConnects 2)
            // takes FLaterScripts[0] and the third takes FLaterScripts[1]. The test for more than
            // 1 comes first because FConnects - 2 is negative on the first connection and would
            // turn into a huge size_t. When no later script is left, FScript is played again.
            const bool later = FConnects > 1 && size_t(FConnects - 2) < FLaterScripts.size();
            FOwnedServer = std::make_unique<TScriptedImapTransport>(later ? FLaterScripts[FConnects - 2] : FScript, FBlockAtEnd);
            // Stored after the server is fully built, because the cancelling thread polls this
            // pointer and calls into the server as soon as it is not null.
            FServer = FOwnedServer.get();
            // The client gets a wrapper of its own and not the server, so Finished() and
            // WasShutDown() can still be asked once the run has destroyed the client.
            auto client = std::make_unique<TVelImapClient>(std::make_unique<TBorrowedTransport>(*FOwnedServer));
            // Set before Open, so the bounds are in place before the first byte from the server is
            // read.
            client->SetAnswerLimits(FLimits);
            client->Open();
            return client;
        });
        return sync;
    }
    // Runs a sync that is expected to fail and returns the text of the error. Only TException and
    // types derived from it are caught; another exception leaves the helper and fails the test. A
    // run without an error gives "(no error)", which matches none of the expected texts.
    template <typename TException>
    std::string Failure(TIndyImapSynchronizer& ASync)
    {
        try {
            ASync.SynchronizeAccount(FAccount.Account.Id);
        } catch (const TException& AError) {
            return AError.what();
        }
        return "(no error)";
    }

    // A message of the folder known locally under the UID "1".
    void AddKnownMessage(const std::string& AFolderId, const std::string& ASubject, Core::TDateTime AReceived)
    {
        // The message is stored as a copy. Tests find it again by subject after the run, as the
        // run may add messages to the same list.
        Domain::TMailMessage known;
        known.Id = Core::NewEntityId();
        known.AccountId = FAccount.Account.Id;
        known.FolderId = AFolderId;
        known.ServerId = "1";
        known.Subject = ASubject;
        known.ReceivedUtc = AReceived;
        FAccount.Mails->Messages.push_back(known);
    }

    // Port 1993 and "STARTTLS" differ from the usual IMAP values on purpose of being recognisable:
    // CancelEndsABlockedRun checks that both reach the connect options. User and password reappear
    // in the LOGIN line of the scripts.
    TImapTestAccount FAccount {"imap.example.test", 1993, "STARTTLS", "joe", "geheim"};
    // The transcript of the first connection, in order: "S: " lines are what the server sends, "C:
    // " lines what the client is expected to send.
    std::vector<std::string> FScript;
    // When true, the server blocks the reader once its script has run out, which gives a test a
    // run that hangs in a read.
    bool FBlockAtEnd = false;
    TImapAnswerLimits FLimits;
    // Counts the calls of the factory. Zero after a run proves that it failed before any
    // connection was tried.
    int FConnects = 0;
    // The options of the latest connection; an earlier one's are overwritten.
    TImapConnectOptions FOptions;
    std::vector<std::vector<std::string>> FLaterScripts;
    // Servers of earlier connections. They are kept until the fixture ends because a client of the
    // run may still hold a wrapper that refers to one of them.
    std::vector<std::unique_ptr<TScriptedImapTransport>> FRetiredServers;
    std::unique_ptr<TScriptedImapTransport> FOwnedServer;
    // Points to the server of the latest connection, null before the first. It is atomic because
    // CancelEndsABlockedRun reads it from a second thread while the run writes it.
    std::atomic<TScriptedImapTransport*> FServer = nullptr;
};

// Dependencies are checked in the constructor, so a missing one shows at once and not in the first
// run. The second case passes a default-constructed resolver, which holds no function and is
// refused like a null pointer.
TEST_F(ImapSynchronizerTest, MissingDependenciesAreRefused)
{
    EXPECT_THROW(TIndyImapSynchronizer(nullptr, FAccount.Vault, FAccount.Mails, "/tmp"), Core::EArgumentNilException);
    EXPECT_THROW(TIndyImapSynchronizer(FAccount.Accounts, FAccount.Vault, FAccount.Mails, Application::TAttachmentRootResolver()),
        Core::EArgumentNilException);
}

// The steps share one synchronizer and build on each other: the vault keeps refusing the password
// from its step to the end of the test. That fixes the order of the checks too, since the
// Exchange, OAuth and settings steps must be decided before the missing password would be
// reported.
TEST_F(ImapSynchronizerTest, ChecksBeforeTheConnection)
{
    auto sync = Make();
    // No such account.
    try {
        sync->SynchronizeAccount(Core::NewEntityId());
        ADD_FAILURE();
    } catch (const Core::EInvalidOperation& AError) {
        EXPECT_STREQ(AError.what(), "Das E-Mail-Konto wurde nicht gefunden.");
    }
    // The run's error stays readable after the exception, with the same text.
    EXPECT_EQ(sync->LastError(), "Das E-Mail-Konto wurde nicht gefunden.");
    // No password in the vault.
    ON_CALL(*FAccount.Vault, TryGetSecret(::testing::_, ::testing::_)).WillByDefault(::testing::Return(false));
    EXPECT_EQ(Failure<Core::EInvalidOperation>(*sync), "Das Kontokennwort ist nicht verfügbar.");
    // An Exchange account is left alone.
    FAccount.Account.Provider = "Exchange";
    EXPECT_NO_THROW(sync->SynchronizeAccount(FAccount.Account.Id));
    // The skipped Exchange run also clears the error that the run before it left behind.
    EXPECT_EQ(sync->LastError(), "");
    EXPECT_EQ(FConnects, 0);
    // OAuth without a user name is refused before connecting.
    FAccount.Account.Provider = "imap";
    FAccount.Settings.AuthMode = "OAuth2";
    // A single blank has to count as no user name, so an empty-string test alone would not be
    // enough here.
    FAccount.Settings.IncomingUser = " ";
    EXPECT_EQ(Failure<Core::EArgumentException>(*sync), "OAuth2 benoetigt Benutzername und Zugriffstoken.");
    // The connection test applies the same check and must not connect either, which the count
    // below confirms.
    EXPECT_THROW(sync->TestConnection(FAccount.Account.Id), Core::EArgumentException);
    EXPECT_EQ(FConnects, 0);
    FAccount.Settings.AuthMode = "";
    FAccount.Settings.IncomingUser = "joe";
    // No settings.
    ON_CALL(*FAccount.Accounts, TryGetSettings(::testing::_, ::testing::_)).WillByDefault(::testing::Return(false));
    EXPECT_EQ(Failure<Core::EInvalidOperation>(*sync), "Die IMAP-Einstellungen fehlen.");
}

// A cancellation is permanent for the object. The second call matters: it shows that the first
// aborted run does not reset the state, so a caller needs a new synchronizer to sync again.
TEST_F(ImapSynchronizerTest, CancelledSynchronizerRefusesEveryLaterRun)
{
    auto sync = Make();
    sync->Cancel();
    EXPECT_EQ(Failure<Core::EAbort>(*sync), "Die IMAP-Anfrage wurde abgebrochen.");
    EXPECT_EQ(Failure<Core::EAbort>(*sync), "Die IMAP-Anfrage wurde abgebrochen.");
    EXPECT_EQ(FConnects, 0);
}

// Cancels from another thread while the run waits for an answer to LOGIN that does not come. The
// run must end with EAbort because the transport is shut down under it, not because the read
// timeout of 60 seconds passes.
TEST_F(ImapSynchronizerTest, CancelEndsABlockedRun)
{
    FScript = {"S: * OK ready", "C: A1 LOGIN joe geheim"};
    FBlockAtEnd = true;
    auto sync = Make();
    std::thread canceller([&] {
        // Waits until the whole script is used up, meaning LOGIN was sent and the reader is about
        // to block. The null test comes first, as there is no server before the factory has run.
        // Cancelling earlier would test the check before the connection instead.
        while (!FServer.load() || !FServer.load()->Finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sync->Cancel();
    });
    EXPECT_THROW(sync->SynchronizeAccount(FAccount.Account.Id), Core::EAbort);
    // Joined before the checks, so Cancel has returned and the server is no longer touched by two
    // threads.
    canceller.join();
    EXPECT_TRUE(FServer.load()->WasShutDown());
    // These values come from the account settings and the synchronizer's defaults: "STARTTLS"
    // becomes isecStartTls, a read may take 60 seconds and connecting 15.
    EXPECT_EQ(FOptions.Security, isecStartTls);
    EXPECT_EQ(FOptions.Port, 1993);
    EXPECT_EQ(FOptions.ReadTimeoutMs, 60'000);
    EXPECT_EQ(FOptions.ConnectTimeoutMs, 15'000);
}

TEST_F(ImapSynchronizerTest, VisitWritesTheFolderSyncState)
{
    // Inbox (no QRESYNC): one message known locally with stale flags, one new on the
    // server; a custom folder that cannot be selected keeps its token.
    Domain::TMailFolder& inbox = *FAccount.Mails->FolderOfKind(Domain::mfkInbox);
    // The token starts with UIDVALIDITY and UIDNEXT, 7 and 3 as in the script's SELECT answers. It
    // has no imap-modseq part, so the change query below has to start from CHANGEDSINCE 0.
    inbox.SyncToken = "7|3|idate1";
    // The id is copied out, because the store gets another folder below and the checks look the
    // folder up again after the run.
    const std::string inboxId = inbox.Id;
    AddKnownMessage(inboxId, "bekannt", Core::TDateTime::Encode(2026, 1, 1));
    Domain::TMailFolder& custom = FAccount.Mails->AddFolder(FAccount.Account.Id, "Kaputt", Domain::mfkCustom, "Kaputt");
    custom.SyncToken = "3|4|idate1|imap-folder:1";
    const std::string customId = custom.Id;
    const std::string message = "Subject: neu\r\nMessage-ID: <neu@x>\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\n\r\nHallo\r\n";
    // INBOX is selected once before LIST and again for its own visit after Sent. UID 1 is known
    // and takes its flags from the change query; UID 2 is new, so its size is asked first and then
    // its body. The body is an IMAP literal whose byte count comes from message.size(), so the
    // text can be edited without counting. The refused SELECT of Kaputt must still be followed by
    // a regular LOGOUT.
    FScript = {"S: * OK ready", "C: A1 LOGIN joe geheim", "S: A1 OK",
        "C: A2 CAPABILITY", "S: * CAPABILITY IMAP4rev1 CONDSTORE", "S: A2 OK",
        "C: A3 SELECT INBOX", "S: * 2 EXISTS", "S: * OK [UIDVALIDITY 7] v", "S: * OK [UIDNEXT 3] n",
        "S: * OK [HIGHESTMODSEQ 900] m", "S: A3 OK",
        "C: A4 LIST \"\" \"*\"", "S: * LIST () \"/\" INBOX", "S: * LIST () \"/\" Sent", "S: * LIST () \"/\" Kaputt",
        "S: A4 OK",
        "C: A5 SELECT Sent", "S: A5 OK",
        "C: A6 SELECT INBOX", "S: * 2 EXISTS", "S: * OK [UIDVALIDITY 7] v", "S: * OK [UIDNEXT 3] n",
        "S: * OK [HIGHESTMODSEQ 900] m", "S: A6 OK",
        "C: A7 UID FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 0)",
        "S: * 1 FETCH (UID 1 FLAGS (\\Seen) MODSEQ (850))", "S: * 2 FETCH (UID 2 FLAGS () MODSEQ (900))", "S: A7 OK",
        "C: A8 FETCH 1 (UID)", "S: * 1 FETCH (UID 1)", "S: A8 OK",
        "C: A9 FETCH 2 (UID)", "S: * 2 FETCH (UID 2)", "S: A9 OK",
        "C: A10 UID FETCH 2 (UID RFC822.SIZE)", "S: * 2 FETCH (UID 2 RFC822.SIZE 90)", "S: A10 OK",
        "C: A11 UID FETCH 2 (UID FLAGS INTERNALDATE BODY.PEEK[])",
        "S: * 2 FETCH (UID 2 FLAGS (\\Flagged) INTERNALDATE \"01-Dec-2026 10:00:00 +0000\" BODY[] {"
            + std::to_string(message.size()) + "}",
        "S: " + message + ")", "S: A11 OK",
        "C: A12 SELECT Kaputt", "S: A12 NO gone",
        "C: A13 LOGOUT", "S: * BYE", "S: A13 OK"};
    auto sync = Make();
    sync->SynchronizeAccount(FAccount.Account.Id, customId, false, Core::vmspNormal);
    // True when the script was played to its end, here including the LOGOUT. Without this check a
    // run that stopped early could still satisfy some of the checks below.
    EXPECT_TRUE(FServer.load()->Finished());
    EXPECT_EQ(sync->LastImportedCount(), 1);
    const Domain::TMailFolder* folder = FAccount.Mails->Folder(inboxId);
    EXPECT_EQ(folder->ServerId, "INBOX");
    // The 900 is the HIGHESTMODSEQ of the folder's SELECT and not the 850 of the known message.
    // The next visit can then ask for changes since 900.
    EXPECT_EQ(folder->SyncToken, "7|3|idate1|imap-modseq:900");
    EXPECT_EQ(FAccount.Mails->FolderByServerId("Kaputt")->SyncToken, "3|4|idate1|imap-folder:1");
    ASSERT_NE(FAccount.Mails->BySubject("bekannt"), nullptr);
    // The stored message had no read mark; the \Seen of the change query has to set it without the
    // body being fetched again.
    EXPECT_TRUE(FAccount.Mails->BySubject("bekannt")->IsRead);
    ASSERT_NE(FAccount.Mails->BySubject("neu"), nullptr);
    EXPECT_TRUE(FAccount.Mails->BySubject("neu")->IsFlagged);
    EXPECT_EQ(FAccount.Mails->BySubject("neu")->ServerId, "2");
}

TEST_F(ImapSynchronizerTest, FullSyncWithoutWindowTakesTheCandidatesFromSearchAll)
{
    // Every message since 1900 is every message: the UIDs of UID SEARCH ALL are the
    // candidates, no date search follows, the known message is updated from the change
    // query and the new one is imported.
    ASSERT_EQ(FAccount.Settings.SyncDays, 0);
    Domain::TMailFolder& inbox = *FAccount.Mails->FolderOfKind(Domain::mfkInbox);
    // State of an earlier visit: UIDNEXT 2 and modification sequence 800. The change query must
    // therefore say CHANGEDSINCE 800, and UID 2 is new to this folder.
    inbox.SyncToken = "7|2|idate1|imap-modseq:800";
    const std::string inboxId = inbox.Id;
    AddKnownMessage(inboxId, "bekannt", Core::TDateTime::Encode(1995, 1, 1));
    const std::string message = "Subject: alt\r\nMessage-ID: <alt@x>\r\nDate: Sun, 1 Jan 1995 10:00:00 +0000\r\n\r\nHallo\r\n";
    // The change answer names UID 1 alone, while the search gives 1 and 2. UID 2 can thus become a
    // candidate through the search only, and subtracting the known UID 1 leaves a fetch for UID 2.
    FScript = {"S: * OK ready", "C: A1 LOGIN joe geheim", "S: A1 OK",
        "C: A2 CAPABILITY", "S: * CAPABILITY IMAP4rev1 CONDSTORE", "S: A2 OK",
        "C: A3 SELECT INBOX", "S: * 2 EXISTS", "S: * OK [UIDVALIDITY 7] v", "S: * OK [UIDNEXT 3] n",
        "S: * OK [HIGHESTMODSEQ 900] m", "S: A3 OK",
        "C: A4 LIST \"\" \"*\"", "S: * LIST () \"/\" INBOX", "S: A4 OK",
        "C: A5 SELECT INBOX", "S: * 2 EXISTS", "S: * OK [UIDVALIDITY 7] v", "S: * OK [UIDNEXT 3] n",
        "S: * OK [HIGHESTMODSEQ 900] m", "S: A5 OK",
        "C: A6 UID FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 800)",
        "S: * 1 FETCH (UID 1 FLAGS (\\Seen) MODSEQ (850))", "S: A6 OK",
        "C: A7 UID SEARCH ALL", "S: * SEARCH 1 2", "S: A7 OK",
        "C: A8 UID FETCH 2 (UID RFC822.SIZE)", "S: * 2 FETCH (UID 2 RFC822.SIZE 90)", "S: A8 OK",
        "C: A9 UID FETCH 2 (UID FLAGS INTERNALDATE BODY.PEEK[])",
        "S: * 2 FETCH (UID 2 FLAGS () INTERNALDATE \"01-Jan-1995 10:00:00 +0000\" BODY[] {"
            + std::to_string(message.size()) + "}",
        "S: " + message + ")", "S: A9 OK",
        "C: A10 LOGOUT", "S: * BYE", "S: A10 OK"};
    auto sync = Make();
    sync->SynchronizeAccount(FAccount.Account.Id, {}, true, Core::vmspNormal);
    EXPECT_TRUE(FServer.load()->Finished());
    EXPECT_EQ(sync->LastImportedCount(), 1);
    ASSERT_NE(FAccount.Mails->BySubject("bekannt"), nullptr);
    EXPECT_TRUE(FAccount.Mails->BySubject("bekannt")->IsRead);
    ASSERT_NE(FAccount.Mails->BySubject("alt"), nullptr);
    EXPECT_EQ(FAccount.Mails->BySubject("alt")->ServerId, "2");
    // Both moving parts advance together: UIDNEXT from 2 to 3 and the modification sequence from
    // 800 to 900, as given by the second SELECT.
    EXPECT_EQ(FAccount.Mails->Folder(inboxId)->SyncToken, "7|3|idate1|imap-modseq:900");
}

// A full sync of an inbox whose messages on the server are 2, 3 and 4, none known yet:
// the script up to the fetch of their sizes, which the test answers.
std::vector<std::string> FullSyncUpToTheSizes(const std::vector<std::string>& ASizes)
{
    // The caller's inbox token must hold imap-modseq:800 to match CHANGEDSINCE 800, and the change
    // query finds nothing. Two tests replace entry 13, the LIST answer, by its index, so a line
    // added or removed before it shifts what they overwrite.
    std::vector<std::string> script = {"S: * OK ready", "C: A1 LOGIN joe geheim", "S: A1 OK",
        "C: A2 CAPABILITY", "S: * CAPABILITY IMAP4rev1 CONDSTORE", "S: A2 OK",
        "C: A3 SELECT INBOX", "S: * 3 EXISTS", "S: * OK [UIDVALIDITY 7] v", "S: * OK [UIDNEXT 5] n",
        "S: * OK [HIGHESTMODSEQ 900] m", "S: A3 OK",
        "C: A4 LIST \"\" \"*\"", "S: * LIST () \"/\" INBOX", "S: A4 OK",
        "C: A5 SELECT INBOX", "S: * 3 EXISTS", "S: * OK [UIDVALIDITY 7] v", "S: * OK [UIDNEXT 5] n",
        "S: * OK [HIGHESTMODSEQ 900] m", "S: A5 OK",
        "C: A6 UID FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 800)", "S: A6 OK",
        "C: A7 UID SEARCH ALL", "S: * SEARCH 2 3 4", "S: A7 OK",
        "C: A8 UID FETCH 2:4 (UID RFC822.SIZE)"};
    // The size lines belong between the A8 command and its tagged OK. A caller that appends
    // further commands goes on with tag A9.
    script.insert(script.end(), ASizes.begin(), ASizes.end());
    script.push_back("S: A8 OK");
    return script;
}

// The subject is also used for the Message-ID, so messages with different subjects are different
// messages to the store.
std::string ScriptedMessage(const std::string& ASubject)
{
    return "Subject: " + ASubject + "\r\nMessage-ID: <" + ASubject
        + "@x>\r\nDate: Sun, 1 Jan 1995 10:00:00 +0000\r\n\r\nHallo\r\n";
}

TEST_F(ImapSynchronizerTest, AnAnswerBeyondItsBoundsEndsTheFoldersVisitAndTheOthersGoOn)
{
    // The inbox's fetch answer goes on and on: its visit ends at the session's bound,
    // with the bound's error as the run's error (not an exception of the allocator), and
    // the other folder is visited over a new connection, its change taken.
    Domain::TMailFolder& inbox = *FAccount.Mails->FolderOfKind(Domain::mfkInbox);
    inbox.SyncToken = "7|2|idate1|imap-modseq:800";
    Domain::TMailFolder& projects = FAccount.Mails->AddFolder(FAccount.Account.Id, "Projekte", Domain::mfkCustom, "Projekte");
    projects.SyncToken = "3|2|idate1|imap-modseq:800|imap-folder:1";
    const std::string projectsId = projects.Id;
    AddKnownMessage(projectsId, "Projektplan", Core::TDateTime::Encode(1995, 1, 1));
    // Small enough for the eight FETCH lines of A9 to exceed it, but large enough for the rest of
    // the dialogue: a SELECT here brings four untagged lines, the size query three and LIST two.
    FLimits.Responses = 5;
    FScript = FullSyncUpToTheSizes({"S: * 2 FETCH (UID 2 RFC822.SIZE 90)", "S: * 3 FETCH (UID 3 RFC822.SIZE 90)",
        "S: * 4 FETCH (UID 4 RFC822.SIZE 90)"});
    // Two LIST lines travel in one script entry, so the number of entries and the positions after
    // it stay the same.
    FScript[13] = "S: * LIST () \"/\" INBOX\r\n* LIST () \"/\" Projekte";
    FScript.push_back("C: A9 UID FETCH 2:4 (UID FLAGS INTERNALDATE BODY.PEEK[])");
    for (int i = 0; i < 8; ++i)
        FScript.push_back("S: * 2 FETCH (UID 2 FLAGS ())");
    FScript.push_back("S: A9 OK");
    // The second connection logs in with tags starting at A1 again and goes straight to Projekte:
    // neither LIST nor the inbox is repeated. UID 1 is known already, so the search is followed by
    // no fetch.
    FLaterScripts = {{"S: * OK ready", "C: A1 LOGIN joe geheim", "S: A1 OK",
        "C: A2 CAPABILITY", "S: * CAPABILITY IMAP4rev1 CONDSTORE", "S: A2 OK",
        "C: A3 SELECT Projekte", "S: * 1 EXISTS", "S: * OK [UIDVALIDITY 3] v", "S: * OK [UIDNEXT 2] n",
        "S: * OK [HIGHESTMODSEQ 900] m", "S: A3 OK",
        "C: A4 UID FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 800)",
        "S: * 1 FETCH (UID 1 FLAGS (\\Seen) MODSEQ (850))", "S: A4 OK",
        "C: A5 UID SEARCH ALL", "S: * SEARCH 1", "S: A5 OK",
        "C: A6 LOGOUT", "S: * BYE", "S: A6 OK"}};
    auto sync = Make();
    // No exception is expected here. One folder that breaks the bound leaves its error in
    // LastError, and the run itself completes.
    sync->SynchronizeAccount(FAccount.Account.Id);
    EXPECT_EQ(FConnects, 2);
    EXPECT_TRUE(FServer.load()->Finished());
    EXPECT_EQ(sync->LastError(), "Der Abgleich des Ordners Posteingang wurde beendet: Der IMAP-Server hat auf einen "
                                 "Befehl mehr als 5 Antworten gesendet; die Verbindung wurde beendet.");
    ASSERT_NE(FAccount.Mails->BySubject("Projektplan"), nullptr);
    EXPECT_TRUE(FAccount.Mails->BySubject("Projektplan")->IsRead);
    // The imap-modseq part was in front of imap-folder in the token set above and is behind it
    // now, so the compared text also shows that the token was rewritten. A maintainer who changes
    // the order of the parts has to change this text.
    EXPECT_EQ(FAccount.Mails->Folder(projectsId)->SyncToken, "3|2|idate1|imap-folder:1|imap-modseq:900");
    // The inbox keeps the state it had: its visit did not end.
    EXPECT_EQ(FAccount.Mails->FolderOfKind(Domain::mfkInbox)->SyncToken, "7|2|idate1|imap-modseq:800");
}

TEST_F(ImapSynchronizerTest, AnswersBeyondTheirBoundsInFolderAfterFolderEndTheRun)
{
    // A server whose every folder answers beyond the session's bounds: two visits end
    // with a new connection each, the third ends the run with its error, and the folder
    // after it is left for a later run (no connection per folder of the server's list).
    Domain::TMailFolder& inbox = *FAccount.Mails->FolderOfKind(Domain::mfkInbox);
    inbox.SyncToken = "7|2|idate1|imap-modseq:800";
    const std::vector<std::string> names = {"Eins", "Zwei", "Drei"};
    std::vector<std::string> ids;
    for (const std::string& name : names) {
        Domain::TMailFolder& folder = FAccount.Mails->AddFolder(FAccount.Account.Id, name, Domain::mfkCustom, name);
        // The same token for each folder; the check at the end compares against exactly this text
        // to show that nothing was written.
        folder.SyncToken = "3|2|idate1|imap-modseq:800|imap-folder:1";
        ids.push_back(folder.Id);
    }
    FLimits.Responses = 5;
    FScript = FullSyncUpToTheSizes({"S: * 2 FETCH (UID 2 RFC822.SIZE 90)", "S: * 3 FETCH (UID 3 RFC822.SIZE 90)",
        "S: * 4 FETCH (UID 4 RFC822.SIZE 90)"});
    FScript[13] = "S: * LIST () \"/\" INBOX\r\n* LIST () \"/\" Eins\r\n* LIST () \"/\" Zwei\r\n* LIST () \"/\" Drei";
    FScript.push_back("C: A9 UID FETCH 2:4 (UID FLAGS INTERNALDATE BODY.PEEK[])");
    for (int i = 0; i < 8; ++i)
        FScript.push_back("S: * 2 FETCH (UID 2 FLAGS ())");
    // Builds scripts for every name but the last: with three names f runs over 0 and 1, so Eins is
    // played on the second connection and Zwei on the third.
    for (size_t f = 0; f + 1 < names.size(); ++f) {
        std::vector<std::string> later = {"S: * OK ready", "C: A1 LOGIN joe geheim", "S: A1 OK", "C: A2 CAPABILITY",
            "S: * CAPABILITY IMAP4rev1 CONDSTORE", "S: A2 OK", "C: A3 SELECT " + names[f], "S: * 1 EXISTS",
            "S: * OK [UIDVALIDITY 3] v", "S: * OK [UIDNEXT 2] n", "S: * OK [HIGHESTMODSEQ 900] m", "S: A3 OK",
            "C: A4 UID FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 800)"};
        // Eight answers against a bound of 5. The script needs no tagged OK after them, as the
        // client gives up before it would read one.
        for (int i = 0; i < 8; ++i)
            later.push_back("S: * 1 FETCH (UID 1 FLAGS (\\Seen) MODSEQ (850))");
        FLaterScripts.push_back(later);
    }
    // A fourth connection would visit the last folder.
    FLaterScripts.push_back({"S: * OK ready", "C: A1 LOGIN joe geheim", "S: A1 OK", "C: A2 CAPABILITY",
        "S: * CAPABILITY IMAP4rev1 CONDSTORE", "S: A2 OK", "C: A3 SELECT Drei", "S: * 1 EXISTS",
        "S: * OK [UIDVALIDITY 3] v", "S: * OK [UIDNEXT 2] n", "S: * OK [HIGHESTMODSEQ 900] m", "S: A3 OK",
        "C: A4 UID FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 800)", "S: A4 OK", "C: A5 UID SEARCH ALL", "S: * SEARCH",
        "S: A5 OK", "C: A6 LOGOUT", "S: * BYE", "S: A6 OK"});
    auto sync = Make();
    // The three folders counted are the inbox, Eins and Zwei. The text names the last of them and
    // carries the error of its visit at the end.
    const std::string expected = "Der Abgleich wurde beendet: Der IMAP-Server hat in 3 Ordnern mehr gesendet, als eine "
                                 "Antwort halten darf, zuletzt im Ordner Zwei: Der IMAP-Server hat auf einen Befehl mehr "
                                 "als 5 Antworten gesendet; die Verbindung wurde beendet.";
    // Unlike with a single failing folder, the caller gets an exception here, and LastError must
    // hold the same text.
    EXPECT_EQ(Failure<Core::EInvalidOperation>(*sync), expected);
    EXPECT_EQ(sync->LastError(), expected);
    // The script for a fourth connection stays unused; it is there so that a wrong fourth visit
    // would work and be noticed by this count.
    EXPECT_EQ(FConnects, 3);
    for (const std::string& id : ids)
        EXPECT_EQ(FAccount.Mails->Folder(id)->SyncToken, "3|2|idate1|imap-modseq:800|imap-folder:1");
}

TEST_F(ImapSynchronizerTest, AMessageBeyondTheResponseCapIsSkippedWithANote)
{
    // UID 3 tells its size and is not fetched; UID 2 understates it and its body is
    // passed over as it arrives. Both are noted and skipped, UID 4 is imported, and the
    // folder's state goes past them: they cannot become readable.
    FAccount.Mails->FolderOfKind(Domain::mfkInbox)->SyncToken = "7|2|idate1|imap-modseq:800";
    const std::string inboxId = FAccount.Mails->FolderOfKind(Domain::mfkInbox)->Id;
    // The bound for the bytes of one response. The message for UID 4 fits well below it, the
    // 5,000,000 bytes sent for UID 2 do not.
    FLimits.Response = 4096;
    const std::string message = ScriptedMessage("vier");
    FScript = FullSyncUpToTheSizes({"S: * 2 FETCH (UID 2 RFC822.SIZE 90)", "S: * 3 FETCH (UID 3 RFC822.SIZE 9000000)",
        "S: * 4 FETCH (UID 4 RFC822.SIZE 90)"});
    // UID 3 is missing from the set "2,4" because its stated size was enough to rule it out. UID 2
    // stated 90 bytes, so its excess shows only in the literal, which has to be read past
    // completely for the answer for UID 4 to be found on the same connection.
    const std::vector<std::string> rest = {"C: A9 UID FETCH 2,4 (UID FLAGS INTERNALDATE BODY.PEEK[])",
        "S: * 2 FETCH (UID 2 FLAGS () BODY[] {5000000}", "S: " + std::string(5'000'000, 'x') + ")",
        "S: * 4 FETCH (UID 4 FLAGS () INTERNALDATE \"01-Jan-1995 10:00:00 +0000\" BODY[] {"
            + std::to_string(message.size()) + "}",
        "S: " + message + ")", "S: A9 OK",
        "C: A10 LOGOUT", "S: * BYE", "S: A10 OK"};
    FScript.insert(FScript.end(), rest.begin(), rest.end());
    auto sync = Make();
    sync->SynchronizeAccount(FAccount.Account.Id, {}, true, Core::vmspNormal);
    EXPECT_TRUE(FServer.load()->Finished());
    EXPECT_EQ(sync->LastImportedCount(), 1);
    ASSERT_NE(FAccount.Mails->BySubject("vier"), nullptr);
    // 9,000,000 bytes are 8.58 MiB, shown as 8. UID 3 was ruled out at the size query, before the
    // body of UID 2 arrived, and it is the one named here.
    EXPECT_EQ(sync->LastError(), "Die Nachricht mit der UID 3 im Ordner Posteingang ist mit 8 MiB zu groß und wurde übersprungen.");
    // UIDNEXT goes to 5, past the skipped 2 and 3, so a later visit starts behind them.
    EXPECT_EQ(FAccount.Mails->Folder(inboxId)->SyncToken, "7|5|idate1|imap-modseq:900");
}

// Exceptions from the standard library must reach the caller with their own type and still leave a
// readable LastError. The factory throws in place of a connection, so no scripted server is needed
// and Make is not used.
TEST_F(ImapSynchronizerTest, AFailureOutsideTheProgramsErrorsStillLeavesTheRunsError)
{
    auto sync = std::make_unique<TIndyImapSynchronizer>(FAccount.Accounts, FAccount.Vault, FAccount.Mails, "/tmp/velmora-none");
    // The return type has to be written out: the body only throws, and a deduced type would be
    // void, which does not fit the factory.
    sync->SetClientFactory([](const TImapConnectOptions&) -> std::unique_ptr<TVelImapClient> { throw std::bad_alloc(); });
    EXPECT_THROW(sync->SynchronizeAccount(FAccount.Account.Id), std::bad_alloc);
    EXPECT_EQ(sync->LastError(), "Für die Synchronisierung reichte der Speicher nicht aus.");
    // The same synchronizer runs again with another factory. A failed run does not bar the next
    // one, as a cancellation would, and its error replaces the previous text.
    sync->SetClientFactory([](const TImapConnectOptions&) -> std::unique_ptr<TVelImapClient> {
        throw std::runtime_error("kaputt");
    });
    EXPECT_THROW(sync->SynchronizeAccount(FAccount.Account.Id), std::runtime_error);
    EXPECT_EQ(sync->LastError(), "Die Synchronisierung ist abgebrochen: kaputt");
}

}
}
