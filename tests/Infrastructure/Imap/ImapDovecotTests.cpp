// The IMAP client against a real Dovecot started by the test (see DovecotPeer.h); mail
// is seeded and checked from outside with doveadm.

#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapStopEvent.h"
#include "Infrastructure/Net/Tls.h"

#include "DovecotPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include "TestDeadline.h"

namespace Velmora::Infrastructure {
namespace {

using Testing::TDovecotPeer;

// Drives the IMAP client against a live server process and checks each outcome from two sides:
// what the client returns, and what doveadm prints when it reads the same mailbox. A test starts
// its own peer, skips when the peer reports a problem, points TLS at the peer's certificate, seeds
// mail, and only then connects, signs in and selects a mailbox. A new mailbox numbers its messages
// from 1 in seeding order, so the literal UIDs stand for particular seeds. Within a test the
// mailbox state carries over from step to step, so moving or inserting a step changes the UIDs and
// counts expected further down.
std::string Message(const std::string& ASubject)
{
    return "From: sender@example.test\r\nTo: testuser@example.test\r\nSubject: " + ASubject
        + "\r\nMessage-ID: <" + ASubject + "@example.test>\r\n\r\nHallo " + ASubject + "\r\n";
}

// Points the TLS policy at the test certificate for the test's lifetime.
struct TTrustTestCertificate {
    // Needs a named variable that lives until the connections are done. A temporary would run the
    // destructor at once, while a local one also resets the folder when a failed ASSERT leaves the
    // test early.
    explicit TTrustTestCertificate(const std::string& AFolder) { SetTlsProgramFolder(AFolder); }
    ~TTrustTestCertificate() { SetTlsProgramFolder(""); }
};

// The helpers go through doveadm and not through the client under test, so a wrong view inside the
// client cannot confirm itself.
class ImapDovecotTest : public ::testing::Test {
protected:
    // ASSERT needs a function returning void and leaves only this helper, so after a failed save
    // the calling test still runs on with one message fewer.
    void Seed(TDovecotPeer& APeer, const std::string& AMailbox, const std::string& ASubject)
    {
        std::string output;
        ASSERT_EQ(APeer.Doveadm({"save", "-u", TDovecotPeer::User, "-m", AMailbox}, &output, Message(ASubject)), 0) << output;
    }
    // "uid flags" of every message of the mailbox, as doveadm prints them.
    std::string Flags(TDovecotPeer& APeer, const std::string& AMailbox)
    {
        std::string output;
        APeer.Doveadm({"fetch", "-u", TDovecotPeer::User, "uid flags", "mailbox", AMailbox}, &output);
        return output;
    }
    std::vector<uint32_t> ServerUids(TDovecotPeer& APeer, const std::string& AMailbox)
    {
        std::string output;
        APeer.Doveadm({"fetch", "-u", TDovecotPeer::User, "uid", "mailbox", AMailbox}, &output);
        std::vector<uint32_t> uids;
        // "uid: " is five characters long, hence the step of 5; stoul stops at the first character
        // that is no digit. Output with "uid: 1" and "uid: 3" gives {1, 3}, and an empty mailbox
        // gives an empty vector.
        for (size_t at = output.find("uid: "); at != std::string::npos; at = output.find("uid: ", at + 5))
            uids.push_back(static_cast<uint32_t>(std::stoul(output.substr(at + 5))));
        return uids;
    }
};

TEST_F(ImapDovecotTest, SessionOverStartTls)
{
    TDovecotPeer peer;
    if (!peer.Problem().empty())
        GTEST_SKIP() << peer.Problem();
    // Has to come before Connect, because the certificate is checked during the handshake.
    TTrustTestCertificate trust(peer.CaFolder());
    for (const char* subject : {"eins", "zwei", "drei"})
        Seed(peer, "INBOX", subject);

    TVelImapClient client;
    client.Connect({"localhost", peer.ImapPort(), isecStartTls, 15'000, 30'000});
    EXPECT_FALSE(client.Supports("STARTTLS")); // capabilities read again over TLS
    client.Login(TDovecotPeer::User, TDovecotPeer::Password);
    // A server may announce other capabilities after the sign-in than before it, so they are read
    // again before the checks below.
    ASSERT_TRUE(client.RefreshCapabilities());
    for (const char* capability : {"CONDSTORE", "QRESYNC", "MOVE", "UIDPLUS", "IDLE", "LITERAL+"})
        EXPECT_TRUE(client.Supports(capability)) << capability;
    // ENABLE is only valid before a mailbox is selected. The VANISHED list expected from the
    // change query further down depends on it.
    EXPECT_TRUE(client.EnableQuickResync());

    // LIST with a name outside ASCII, created by us and checked from outside.
    ASSERT_TRUE(client.CreateMailbox("Entwürfe/Ärger"));
    std::vector<std::string> names;
    ASSERT_TRUE(client.ListMailboxNames(names));
    EXPECT_EQ(client.HierarchySeparator(), '/');
    // "Entwürfe" was never created by name; it is listed as the parent level of "Entwürfe/Ärger".
    for (const char* name : {"INBOX", "Sent", "Drafts", "Trash", "Entwürfe", "Entwürfe/Ärger"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    std::string output;
    peer.Doveadm({"mailbox", "list", "-u", TDovecotPeer::User}, &output);
    EXPECT_NE(output.find("Entwürfe/Ärger"), std::string::npos) << output;
    EXPECT_TRUE(client.RenameMailbox("Entwürfe/Ärger", "Entwürfe/Freude"));
    EXPECT_TRUE(client.DeleteMailbox("Entwürfe/Freude"));
    // A refusal by the server comes back as false here, not as an exception, and the session goes
    // on.
    EXPECT_FALSE(client.DeleteMailbox("Gibt es nicht"));

    TImapMailboxInfo info;
    ASSERT_TRUE(client.SelectMailbox("INBOX", &info));
    EXPECT_EQ(info.Exists, 3u);
    EXPECT_NE(info.UidValidity, 0u);
    // Three seeds took the UIDs 1 to 3, so the next one is 4.
    EXPECT_EQ(info.UidNext, 4u);
    EXPECT_GT(info.HighestModSequence, 0u);
    EXPECT_EQ(client.HighestModSequenceFromLastResponse(), info.HighestModSequence);

    std::vector<uint32_t> uids;
    ASSERT_TRUE(client.UidSearchAll(uids));
    ASSERT_EQ(uids, (std::vector<uint32_t> {1, 2, 3}));
    // Reuses the vector that still holds {1, 2, 3}; the expected {2} shows that a search replaces
    // the old content instead of adding to it.
    ASSERT_TRUE(client.UidSearchHeader("Message-ID", "<zwei@example.test>", uids));
    EXPECT_EQ(uids, (std::vector<uint32_t> {2}));
    uint32_t uid = 0;
    ASSERT_TRUE(client.FetchUid(3, uid));
    EXPECT_EQ(uid, 3u);
    std::string message;
    ASSERT_TRUE(client.UidFetchMessage(1, message));
    EXPECT_EQ(message, Message("eins"));
    std::string date;
    EXPECT_TRUE(client.UidFetchInternalDate(1, date));
    EXPECT_FALSE(date.empty());
    // Starts at 0xFF and not at 0, so that the check for a clear Seen bit does not pass merely
    // because nothing was written.
    TImapMessageFlags flags = 0xFF;
    ASSERT_TRUE(client.UidFetchFlags(1, flags));
    EXPECT_EQ(flags & imfSeen, 0); // BODY.PEEK[] does not set \Seen

    // A local change, then changes from outside, through the change query.
    ASSERT_TRUE(client.UidStore("1", isaAdd, imfSeen | imfFlagged));
    EXPECT_NE(Flags(peer, "INBOX").find("\\Flagged \\Seen"), std::string::npos) << Flags(peer, "INBOX");
    ASSERT_EQ(peer.Doveadm({"expunge", "-u", TDovecotPeer::User, "mailbox", "INBOX", "uid", "2"}), 0);
    TImapDelta delta;
    // The starting point is the value from the SELECT, older than both changes. UID 1 therefore
    // comes back as changed and UID 2 as vanished, while the untouched UID 3 is missing from both
    // lists.
    ASSERT_TRUE(client.ReadChangedSince(info.HighestModSequence, delta));
    EXPECT_TRUE(delta.Available);
    ASSERT_EQ(delta.Changed.size(), 1u);
    EXPECT_EQ(delta.Changed[0].Uid, "1");
    EXPECT_EQ(delta.Changed[0].Flags & (imfSeen | imfFlagged), imfSeen | imfFlagged);
    EXPECT_EQ(delta.VanishedUids, (std::vector<std::string> {"2"}));
    EXPECT_GT(delta.HighestModSequence, info.HighestModSequence);

    // APPEND with flags, date and a literal; the server reports the new UID.
    uint32_t appended = 0;
    ASSERT_TRUE(client.AppendMessage("Sent", imfSeen, Core::TDateTime::Encode(2024, 1, 5, 13, 4, 5), Message("gesendet"), &appended));
    // "Sent" was empty until now, so its first message gets UID 1.
    EXPECT_EQ(appended, 1u);
    EXPECT_NE(Flags(peer, "Sent").find("\\Seen"), std::string::npos);

    // Removing and moving one message leaves what another client marked \Deleted.
    ASSERT_EQ(peer.Doveadm({"flags", "add", "-u", TDovecotPeer::User, "\\Deleted", "mailbox", "INBOX", "uid", "3"}), 0);
    ASSERT_TRUE(client.AppendMessage("INBOX", 0, Core::TDateTime(), Message("vier"), &appended));
    // INBOX holds 1, 3 and the appended message at this point. Removing the appended one and
    // moving 1 leaves {3}, which a plain EXPUNGE would have taken along because of its \Deleted
    // flag.
    ASSERT_TRUE(client.RemoveMessages(std::to_string(appended)));
    ASSERT_TRUE(client.MoveMessages("1", "Trash"));
    EXPECT_EQ(ServerUids(peer, "INBOX"), (std::vector<uint32_t> {3}));
    EXPECT_NE(Flags(peer, "INBOX").find("\\Deleted"), std::string::npos);
    EXPECT_EQ(ServerUids(peer, "Trash").size(), 1u);
    ASSERT_TRUE(client.UidCopy("3", "Trash"));
    EXPECT_EQ(ServerUids(peer, "Trash").size(), 2u);
    // UID EXPUNGE removes only messages that carry \Deleted; UID 3 has had the flag since doveadm
    // set it above.
    EXPECT_TRUE(client.UidExpunge("3"));
    EXPECT_TRUE(ServerUids(peer, "INBOX").empty());

    // IDLE wakes on mail delivered by another process.
    TImapStopEvent stop;
    // The delay gives the main thread time to enter IDLE, so that the mail arrives during the wait
    // and not before it.
    std::thread deliver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Seed(peer, "INBOX", "neu");
    });
    EXPECT_TRUE(client.IdleWait(&stop, Velmora::TestWait::WaitDeadlineMilliseconds()));
    deliver.join();
    // The connection is still usable after DONE.
    ASSERT_TRUE(client.UidSearchAll(uids));
    // INBOX was emptied above, so the one message is the mail just delivered.
    EXPECT_EQ(uids.size(), 1u);
    // An IDLE that is stopped from another thread.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.Set();
    });
    // The result tells the two endings apart: true after news from the server, false when the stop
    // event ended the wait.
    EXPECT_FALSE(client.IdleWait(&stop, Velmora::TestWait::WaitDeadlineMilliseconds()));
    stopper.join();
    // The TLS socket cannot wait briefly for data, so a wait stopped from outside ends
    // the connection (the push worker reconnects after every cycle anyway).
    EXPECT_FALSE(client.Connected());
}

TEST_F(ImapDovecotTest, ImplicitTlsWithXOAuth2AndRefusedSignIns)
{
    TDovecotPeer peer;
    if (!peer.Problem().empty())
        GTEST_SKIP() << peer.Problem();
    TTrustTestCertificate trust(peer.CaFolder());
    {
        TVelImapClient client;
        client.Connect({"localhost", peer.ImapsPort(), isecTls, 15'000, 30'000});
        client.AuthenticateXOAuth2(TDovecotPeer::User, TDovecotPeer::Token);
        EXPECT_TRUE(client.SelectMailbox("INBOX"));
    }
    {
        TVelImapClient client;
        client.Connect({"localhost", peer.ImapsPort(), isecTls, 15'000, 30'000});
        // A refused sign-in raises EImapError, unlike a refused mailbox command, which returns
        // false.
        EXPECT_THROW(client.AuthenticateXOAuth2(TDovecotPeer::User, "wrong-token"), EImapError);
    }
    {
        TVelImapClient client;
        client.Connect({"localhost", peer.ImapPort(), isecStartTls, 15'000, 30'000});
        EXPECT_THROW(client.Login(TDovecotPeer::User, "falsch"), EImapError);
    }
    {
        // Plain text ("none"): Dovecot counts loopback as secured and takes the login.
        TVelImapClient client;
        // The numeric address works here because no certificate is compared with it; over TLS the
        // same address fails in the next block.
        client.Connect({"127.0.0.1", peer.ImapPort(), isecNone, 15'000, 30'000});
        client.Login(TDovecotPeer::User, TDovecotPeer::Password);
        EXPECT_TRUE(client.SelectMailbox("INBOX"));
        EXPECT_TRUE(client.Logout());
    }
    {
        // A host name the certificate does not carry fails the handshake.
        TVelImapClient client;
        // A try block instead of EXPECT_THROW, because the error text is checked as well.
        // ADD_FAILURE covers the case that the connection succeeds.
        try {
            client.Connect({"127.0.0.1", peer.ImapsPort(), isecTls, 15'000, 30'000});
            ADD_FAILURE() << "no error";
        } catch (const Core::EInvalidOperation& error) {
            EXPECT_NE(std::string(error.what()).find("TLS"), std::string::npos) << error.what();
        }
    }
}

TEST_F(ImapDovecotTest, ChangeQueryWithCondstoreOnlyAndWithoutEnable)
{
    for (const std::string capabilities : {"IMAP4rev1 LITERAL+ ENABLE IDLE CONDSTORE", ""}) {
        SCOPED_TRACE(capabilities);
        // Each pass gets its own server, so the UIDs start at 1 again and the flag change from the
        // first pass is gone.
        TDovecotPeer peer(capabilities);
        if (!peer.Problem().empty())
            GTEST_SKIP() << peer.Problem();
        TTrustTestCertificate trust(peer.CaFolder());
        Seed(peer, "INBOX", "eins");
        Seed(peer, "INBOX", "zwei");
        TVelImapClient client;
        client.Connect({"localhost", peer.ImapsPort(), isecTls, 15'000, 30'000});
        client.Login(TDovecotPeer::User, TDovecotPeer::Password);
        ASSERT_TRUE(client.RefreshCapabilities());
        // Without ENABLE QRESYNC the VANISHED form is refused and the plain query answers.
        ASSERT_TRUE(client.SelectMailbox("INBOX"));
        TImapDelta all;
        // Starting from 0 reports both seeds as changed and yields the mod-sequence from which the
        // second query starts.
        ASSERT_TRUE(client.ReadChangedSince(0, all));
        EXPECT_EQ(all.Changed.size(), 2u);
        uint64_t modSequence = all.HighestModSequence;
        EXPECT_GT(modSequence, 0u);
        ASSERT_EQ(peer.Doveadm({"flags", "add", "-u", TDovecotPeer::User, "\\Flagged", "mailbox", "INBOX", "uid", "2"}), 0);
        TImapDelta delta;
        ASSERT_TRUE(client.ReadChangedSince(modSequence, delta));
        ASSERT_EQ(delta.Changed.size(), 1u);
        EXPECT_EQ(delta.Changed[0].Uid, "2");
        // The server sets \Recent by itself, so it is masked out before the exact comparison.
        EXPECT_EQ(delta.Changed[0].Flags & ~imfRecent, imfFlagged);
        EXPECT_TRUE(delta.VanishedUids.empty());
        EXPECT_GT(delta.HighestModSequence, modSequence);
    }
}

TEST_F(ImapDovecotTest, WithoutUidPlusForeignDeletedMailSurvives)
{
    // The list names neither UIDPLUS, MOVE nor CONDSTORE, so the client has to remove and move
    // mail without their commands.
    TDovecotPeer peer("IMAP4rev1 LITERAL+ IDLE ENABLE");
    if (!peer.Problem().empty())
        GTEST_SKIP() << peer.Problem();
    TTrustTestCertificate trust(peer.CaFolder());
    for (const char* subject : {"fremd", "meins", "andere"})
        Seed(peer, "INBOX", subject);
    ASSERT_EQ(peer.Doveadm({"flags", "add", "-u", TDovecotPeer::User, "\\Deleted", "mailbox", "INBOX", "uid", "1"}), 0);

    TVelImapClient client;
    client.Connect({"localhost", peer.ImapPort(), isecStartTls, 15'000, 30'000});
    client.Login(TDovecotPeer::User, TDovecotPeer::Password);
    ASSERT_TRUE(client.RefreshCapabilities());
    EXPECT_FALSE(client.Supports("UIDPLUS"));
    EXPECT_FALSE(client.Supports("MOVE"));
    ASSERT_TRUE(client.SelectMailbox("INBOX"));
    TImapDelta delta;
    // Without CONDSTORE there is no change query, which is reported as false and not as an empty
    // delta.
    EXPECT_FALSE(client.ReadChangedSince(0, delta));
    ASSERT_TRUE(client.RemoveMessages("2"));
    ASSERT_TRUE(client.MoveMessages("3", "Trash"));
    // UID 2 is removed and 3 moved, so only 1 stays. It must also keep its \Deleted flag, since
    // that mark belongs to another client.
    EXPECT_EQ(ServerUids(peer, "INBOX"), (std::vector<uint32_t> {1}));
    EXPECT_NE(Flags(peer, "INBOX").find("\\Deleted"), std::string::npos);
    EXPECT_EQ(ServerUids(peer, "Trash").size(), 1u);
}

}
}
