/*
 * Runs the IMAP client against a scripted server conversation and checks both the exact commands
 * it writes and what it makes of the answers. In a script, "C:" entries are what the client is
 * expected to send and "S:" entries what it receives, so the order of entries is the protocol
 * order under test. Start spends tag A1 on a CAPABILITY exchange, which is why the scripts passed
 * to it begin at A2, with tags rising by one per command. Tests that stop or cancel from a second
 * thread let the transport block at the script's end. The tests after the client ones call the
 * response parsers directly on text, without a connection.
 */
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapParseError.h"
#include "Infrastructure/Imap/ImapStopEvent.h"

#include "ScriptedImapTransport.h"

#include <gtest/gtest.h>

#include <thread>
#include "TestDeadline.h"

namespace Velmora::Infrastructure {
namespace {

using Testing::TScriptedImapTransport;

const std::string Greeting = "S: * OK [CAPABILITY IMAP4rev1] ready";

// A client over a scripted server that starts with the greeting and one CAPABILITY
// exchange announcing ACapabilities.
struct TScripted {
    // Borrowed from the transport that Client was given, so it must not be used once Client is
    // destroyed.
    TScriptedImapTransport* Server;
    std::unique_ptr<TVelImapClient> Client;
};

// AScript is appended to the greeting and the A1 exchange, so its first command must carry tag A2.
// ABlockAtEnd is for tests that need the client to sit in a read while another thread acts.
TScripted Start(const std::string& ACapabilities, std::vector<std::string> AScript, bool ABlockAtEnd = false)
{
    std::vector<std::string> script = {Greeting, "C: A1 CAPABILITY", "S: * CAPABILITY " + ACapabilities,
        "S: A1 OK done"};
    script.insert(script.end(), AScript.begin(), AScript.end());
    auto transport = std::make_unique<TScriptedImapTransport>(script, ABlockAtEnd);
    // The braces matter: list initialisation evaluates left to right, so get() runs before the
    // pointer is moved from. As plain function arguments the order would be unspecified and Server
    // could end up null.
    TScripted scripted {transport.get(), std::make_unique<TVelImapClient>(std::move(transport))};
    scripted.Client->Open();
    // EXPECT rather than ASSERT, because a fatal assertion can be used in functions returning void
    // and this one returns a value.
    EXPECT_TRUE(scripted.Client->RefreshCapabilities());
    return scripted;
}

// Both sides are normalised: the server's lower-case "condstore" matches " CONDSTORE", and blanks
// around the asked name are ignored.
TEST(ImapClientTest, CapabilitiesMatchInAnyCaseAndWithBlanks)
{
    auto s = Start("IMAP4rev1 IDLE condstore", {});
    EXPECT_TRUE(s.Client->Supports("idle "));
    EXPECT_TRUE(s.Client->Supports(" CONDSTORE"));
    EXPECT_FALSE(s.Client->Supports("QRESYNC"));
    EXPECT_TRUE(s.Server->Finished());
}

// The form of an argument depends on its content: "joe" goes bare, "joe doe" and the empty string
// go quoted, and values with a quote, backslash or line break go as a literal with their byte
// count. The user name with a line break announces {18}: one byte for x, two for CR LF and 15 for
// the rest, so the server reads "A9 DELETE INBOX" as data and not as a command.
TEST(ImapClientTest, LoginSendsEveryUnsafeValueAsLiteral)
{
    // Without LITERAL+ the client waits for the go-ahead of each literal.
    auto s = Start("IMAP4rev1", {
        "C: A2 LOGIN joe {5}", "S: + go ahead", "C: pa\"ss", "S: A2 OK logged in",
        "C: A3 LOGIN \"joe doe\" \"\"", "S: A3 OK",
        "C: A4 LOGIN {18}", "S: + ", "C: x\r\nA9 DELETE INBOX {3}", "S: + ", "C: p\\w", "S: A4 NO [AUTHENTICATIONFAILED] nope",
    });
    s.Client->Login("joe", "pa\"ss");
    s.Client->Login("joe doe", "");
    try {
        s.Client->Login("x\r\nA9 DELETE INBOX", "p\\w");
        ADD_FAILURE() << "no error";
    } catch (const EImapError& error) {
        // The text is the client's own sentence plus the server's words; the bracketed response
        // code is stripped from them.
        EXPECT_STREQ(error.what(), "Die IMAP-Anmeldung ist fehlgeschlagen: nope");
    }
    EXPECT_TRUE(s.Server->Finished());
}

// NO to a sign-in is the server refusing the credentials (its own kind, so the window can
// ask for the password); BAD is a protocol fault like any other.
TEST(ImapClientTest, ARefusedSignInIsItsOwnErrorKind)
{
    struct TCase {
        const char* Answer;
        bool Refused;
    };
    for (const TCase& c : {TCase {"S: A2 NO [AUTHENTICATIONFAILED] Authentication failed.", true},
             TCase {"S: A2 BAD [CLIENTBUG] Unknown command", false}}) {
        SCOPED_TRACE(c.Answer);
        auto s = Start("IMAP4rev1", {"C: A2 LOGIN joe secret", c.Answer});
        bool refused = false;
        bool other = false;
        // The refusal type derives from EImapError, so its handler has to stand first; the other
        // way round the general handler would take both cases.
        try {
            s.Client->Login("joe", "secret");
        } catch (const EImapSignInRefused&) {
            refused = true;
        } catch (const EImapError&) {
            other = true;
        }
        EXPECT_EQ(refused, c.Refused);
        EXPECT_EQ(other, !c.Refused);
        EXPECT_TRUE(s.Server->Finished());
    }
}

TEST(ImapClientTest, LiteralPlusAndLiteralMinusSendAtOnce)
{
    // The count is in bytes, not characters: "grüß" is g and r at one byte each, ü and ß at two,
    // hence {6+}. The plus sign tells the server that the data follows without a go-ahead.
    auto s = Start("IMAP4rev1 LITERAL+", {"C: A2 LOGIN joe {6+}", "C: grüß", "S: A2 OK"});
    s.Client->Login("joe", "grüß");
    // LITERAL- permits the form without waiting up to 4096 bytes. The 5000-byte message therefore
    // waits for "+", while the 3-byte one goes out at once as {3+}.
    auto m = Start("IMAP4rev1 LITERAL-", {"C: A2 APPEND INBOX {5000}", "S: + ok", "C: " + std::string(5000, 'x'),
        "S: A2 OK", "C: A3 APPEND INBOX {3+}", "C: abc", "S: A3 OK"});
    // Flags of 0 and a default TDateTime are left out of the command: the script has the literal
    // directly after the mailbox name.
    EXPECT_TRUE(m.Client->AppendMessage("INBOX", 0, Core::TDateTime(), std::string(5000, 'x')));
    EXPECT_TRUE(m.Client->AppendMessage("INBOX", 0, Core::TDateTime(), "abc"));
    EXPECT_TRUE(s.Server->Finished());
    EXPECT_TRUE(m.Server->Finished());
}

// The server may answer the literal's announcement with a tagged NO in place of "+". The message
// bytes must then stay unsent, or the server would read "abc" as the start of a new command; the
// next thing on the wire is A3.
TEST(ImapClientTest, RefusedSynchronizingLiteralEndsTheCommand)
{
    auto s = Start("IMAP4rev1", {"C: A2 APPEND Big {3}", "S: A2 NO [TOOBIG] too big", "C: A3 EXPUNGE", "S: A3 OK"});
    EXPECT_FALSE(s.Client->AppendMessage("Big", 0, Core::TDateTime(), "abc"));
    EXPECT_EQ(s.Client->LastResponseText(), "too big");
    // The session goes on with the next command.
    EXPECT_TRUE(s.Client->Expunge());
    EXPECT_TRUE(s.Server->Finished());
}

// With isecStartTls, Open sends CAPABILITY by itself, needs STARTTLS in the answer, and asks again
// after the handshake. The first list came over an unprotected connection, so it cannot be relied
// on afterwards.
TEST(ImapClientTest, StartTlsReadsCapabilitiesAgain)
{
    auto transport = std::make_unique<TScriptedImapTransport>(std::vector<std::string> {
        Greeting, "C: A1 CAPABILITY", "S: * CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED", "S: A1 OK",
        "C: A2 STARTTLS", "S: A2 OK Begin TLS", "C: A3 CAPABILITY", "S: * CAPABILITY IMAP4rev1 AUTH=PLAIN", "S: A3 OK"});
    auto* server = transport.get();
    TVelImapClient client(std::move(transport));
    client.Open(isecStartTls, "mail.example.test");
    // The transport records the handshake as "<TLS host>" among the written bytes. That pins the
    // order: nothing goes out between STARTTLS and the handshake, and A3 follows it.
    EXPECT_EQ(server->AllWritten(),
        "A1 CAPABILITY\r\nA2 STARTTLS\r\n<TLS mail.example.test>A3 CAPABILITY\r\n");
    // The second list replaces the first and is not merged with it, so STARTTLS is gone.
    EXPECT_FALSE(client.Supports("STARTTLS"));
    EXPECT_TRUE(client.Supports("AUTH=PLAIN"));
}

TEST(ImapClientTest, StartTlsFailuresRaise)
{
    struct TCase {
        std::vector<std::string> Script;
        const char* Message;
    };
    // The first case stops before A2, since STARTTLS was not announced. The third puts the surplus
    // response in the same script entry as the tagged OK, so it has arrived before a handshake
    // could begin. The last is refused by the greeting itself, before any command.
    const TCase cases[] = {
        {{Greeting, "C: A1 CAPABILITY", "S: * CAPABILITY IMAP4rev1", "S: A1 OK"},
            "Der IMAP-Server bietet kein STARTTLS an."},
        {{Greeting, "C: A1 CAPABILITY", "S: * CAPABILITY IMAP4rev1 STARTTLS", "S: A1 OK", "C: A2 STARTTLS",
             "S: A2 NO not now"},
            "Der IMAP-Server hat STARTTLS abgelehnt: not now"},
        // Bytes sent in the clear behind the OK would be read as if they came over TLS.
        {{Greeting, "C: A1 CAPABILITY", "S: * CAPABILITY IMAP4rev1 STARTTLS", "S: A1 OK", "C: A2 STARTTLS",
             "S: A2 OK go\r\n* CAPABILITY IMAP4rev1 AUTH=PLAIN"},
            "Der IMAP-Server hat vor dem TLS-Handshake weitere Daten gesendet."},
        {{"S: * BYE go away"}, "Der IMAP-Server hat die Verbindung abgelehnt: go away"},
    };
    for (const auto& c : cases) {
        auto transport = std::make_unique<TScriptedImapTransport>(c.Script);
        auto* server = transport.get();
        TVelImapClient client(std::move(transport));
        try {
            client.Open(isecStartTls, "h");
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const EImapError& error) {
            EXPECT_STREQ(error.what(), c.Message);
        }
        // A failed upgrade must not leave a usable plain connection behind, over which a caller
        // could go on and send a password.
        EXPECT_FALSE(server->IsTls());
        EXPECT_FALSE(client.Connected());
    }
}

TEST(ImapClientTest, XOAuth2WithInitialResponseAndErrorChallenge)
{
    // base64 of "user=joe\x01auth=Bearer tok\x01\x01"
    const std::string sasl = "dXNlcj1qb2UBYXV0aD1CZWFyZXIgdG9rAQE=";
    // With SASL-IR the response travels on the command line. A failed XOAUTH2 sign-in first gets a
    // "+" challenge carrying the error; the client has to answer it with an empty line, because
    // the server sends its tagged NO after that.
    auto s = Start("IMAP4rev1 SASL-IR AUTH=XOAUTH2", {"C: A2 AUTHENTICATE XOAUTH2 " + sasl, "S: A2 OK",
        "C: A3 AUTHENTICATE XOAUTH2 " + sasl, "S: + eyJzdGF0dXMiOiI0MDEifQ==", "C: ", "S: A3 NO [AUTHENTICATIONFAILED] bad token"});
    s.Client->AuthenticateXOAuth2("joe", "tok");
    EXPECT_THROW(s.Client->AuthenticateXOAuth2("joe", "tok"), EImapError);
    // The byte 0x01 separates the fields of the XOAUTH2 string, so a user name holding it could
    // add a field of its own and is refused as an argument. The literal is split in two because a
    // hex escape takes in following hex digits, and the "a" of "auth" is one.
    EXPECT_THROW(s.Client->AuthenticateXOAuth2("joe\x01" "auth=x", "tok"), Core::EArgumentException);
    // Without SASL-IR the command goes out alone and the response waits for the server's "+", here
    // one with nothing behind it.
    auto n = Start("IMAP4rev1", {"C: A2 AUTHENTICATE XOAUTH2", "S: +", "C: " + sasl, "S: A2 OK"});
    n.Client->AuthenticateXOAuth2("joe", "tok");
    EXPECT_TRUE(n.Server->Finished());
}

TEST(ImapClientTest, SelectReadsItsResponseCodes)
{
    // Mailbox names travel in modified UTF-7: ü is U+00FC, whose 16 bits padded to 18 give the
    // base64 digits APw, set between "&" and "-".
    auto s = Start("IMAP4rev1 CONDSTORE", {"C: A2 SELECT Entw&APw-rfe", "S: * FLAGS (\\Answered \\Seen)",
        "S: * 172 EXISTS", "S: * 1 RECENT", "S: * OK [UIDVALIDITY 3857529045] UIDs valid",
        "S: * OK [UIDNEXT 4392] Predicted next UID", "S: * OK [PERMANENTFLAGS (\\Seen \\*)] Limited",
        "S: * OK [HIGHESTMODSEQ 715194045007]", "S: A2 OK [READ-WRITE] SELECT completed",
        "C: A3 SELECT Missing", "S: A3 NO [NONEXISTENT] no such mailbox"});
    TImapMailboxInfo info;
    ASSERT_TRUE(s.Client->SelectMailbox("Entwürfe", &info));
    EXPECT_EQ(info.Exists, 172u);
    EXPECT_EQ(info.Recent, 1u);
    // This value is above 2147483647, so it would not fit a signed 32-bit integer; the
    // mod-sequence below is above the unsigned 32-bit range as well and needs 64 bits.
    EXPECT_EQ(info.UidValidity, 3857529045u);
    EXPECT_EQ(info.UidNext, 4392u);
    EXPECT_EQ(info.HighestModSequence, 715194045007u);
    EXPECT_EQ(s.Client->HighestModSequenceFromLastResponse(), 715194045007u);
    EXPECT_EQ(info.PermanentFlags, (std::vector<std::string> {"\\Seen", "\\*"}));
    EXPECT_FALSE(info.ReadOnly);
    EXPECT_FALSE(s.Client->SelectMailbox("Missing"));
    // A failed SELECT leaves no mailbox selected, so the 172 messages of the previous one must not
    // linger in the client's state.
    EXPECT_EQ(s.Client->MailboxInfo().Exists, 0u);
}

TEST(ImapClientTest, ListDecodesNamesAndTakesTheSeparator)
{
    // The third name arrives as a literal: "INBOX." is 6 bytes, "&AMQ-" 5 and "rger" 4, together
    // the announced 15. The encoded form is what gets counted, not the decoded "Ärger".
    auto s = Start("IMAP4rev1", {"C: A2 LIST \"\" \"*\"", "S: * LIST (\\HasChildren) \".\" INBOX",
        "S: * LIST (\\HasNoChildren \\Sent) \".\" \"INBOX.Gesendete Elemente\"",
        "S: * LIST () \".\" {15}", "S: INBOX.&AMQ-rger", "S: A2 OK LIST completed",
        "C: A3 CREATE \"INBOX.&AMQ-rger 2\"", "S: A3 OK", "C: A4 RENAME INBOX.a {5}", "S: + ", "C: b\"c\\d", "S: A4 NO no",
        "C: A5 DELETE &U,BTFw-", "S: A5 OK"});
    std::vector<std::string> names;
    ASSERT_TRUE(s.Client->ListMailboxNames(names));
    EXPECT_EQ(names, (std::vector<std::string> {"INBOX", "INBOX.Gesendete Elemente", "INBOX.Ärger"}));
    EXPECT_EQ(s.Client->HierarchySeparator(), '.');
    // The name is encoded first and then quoted for its blank.
    EXPECT_TRUE(s.Client->CreateMailbox("INBOX.Ärger 2"));
    EXPECT_FALSE(s.Client->RenameMailbox("INBOX.a", "b\"c\\d"));
    // Modified base64 uses a comma where ordinary base64 has a slash. The two characters are
    // U+53F0 and U+5317; their second group of six bits is 63, which gives the comma in
    // "&U,BTFw-".
    EXPECT_TRUE(s.Client->DeleteMailbox("台北"));
    EXPECT_TRUE(s.Server->Finished());
}

TEST(ImapClientTest, SearchFetchStoreCopy)
{
    auto s = Start("IMAP4rev1", {
        "C: A2 UID SEARCH ALL", "S: * SEARCH 3 5 9", "S: A2 OK",
        "C: A3 UID SEARCH SINCE 5-Jan-2024", "S: * SEARCH", "S: A3 OK",
        "C: A4 UID SEARCH HEADER Message-ID <a.b@example.test>", "S: * SEARCH 9", "S: A4 OK",
        "C: A5 FETCH 3 (UID)", "S: * 3 FETCH (UID 9)", "S: A5 OK",
        "C: A6 UID FETCH 9 (UID FLAGS)", "S: * 1 FETCH (FLAGS (\\Deleted) UID 4)", "S: * 3 FETCH (UID 9 FLAGS (\\Seen \\Flagged))", "S: A6 OK",
        "C: A7 UID FETCH 9 (UID INTERNALDATE)", "S: * 3 FETCH (UID 9 INTERNALDATE \" 5-Jan-2024 10:00:00 +0100\")", "S: A7 OK",
        "C: A8 UID FETCH 9 (UID BODY.PEEK[])", "S: * 3 FETCH (UID 9 BODY[] {6}", "S: a\r\nb\r\n)", "S: A8 OK",
        "C: A9 UID STORE 3:5,9 +FLAGS (\\Seen)", "S: A9 OK",
        "C: A10 UID STORE 9 -FLAGS (\\Flagged)", "S: A10 NO read-only",
        "C: A11 UID COPY 9 Archiv", "S: A11 OK [COPYUID 1 9 1]",
    });
    std::vector<uint32_t> uids;
    ASSERT_TRUE(s.Client->UidSearchAll(uids));
    EXPECT_EQ(uids, (std::vector<uint32_t> {3, 5, 9}));
    // SINCE works on whole days, so the 23:59 is dropped and the day is written without padding,
    // as 5-Jan-2024.
    ASSERT_TRUE(s.Client->UidSearchSince(Core::TDateTime::Encode(2024, 1, 5, 23, 59), uids));
    // An empty SEARCH answer clears the vector; the 3, 5 and 9 of the search before must not
    // survive.
    EXPECT_TRUE(uids.empty());
    ASSERT_TRUE(s.Client->UidSearchHeader("Message-ID", "<a.b@example.test>", uids));
    uint32_t uid = 0;
    // Turns a sequence number into a UID: message 3 in the mailbox's order has UID 9.
    ASSERT_TRUE(s.Client->FetchUid(3, uid));
    EXPECT_EQ(uid, 9u);
    TImapMessageFlags flags = 0;
    // The server may slip in a FETCH for another message. The one for UID 4 comes first and
    // carries \Deleted, so the answer has to be matched by UID and not by position.
    ASSERT_TRUE(s.Client->UidFetchFlags(9, flags));
    EXPECT_EQ(flags, imfSeen | imfFlagged);
    std::string date;
    ASSERT_TRUE(s.Client->UidFetchInternalDate(9, date));
    // The blank that pads a one-digit day belongs to the fixed-width date and is kept.
    EXPECT_EQ(date, " 5-Jan-2024 10:00:00 +0100");
    std::string message;
    // The literal is 6 bytes, "a" and "b" with CR LF after each. The closing parenthesis behind it
    // belongs to the response and must not end up in the message. PEEK keeps the fetch from
    // setting \Seen.
    ASSERT_TRUE(s.Client->UidFetchMessage(9, message));
    EXPECT_EQ(message, "a\r\nb\r\n");
    EXPECT_TRUE(s.Client->UidStore("3:5,9", isaAdd, imfSeen));
    // A tagged NO comes back as false and is not raised, so callers have to look at the result.
    EXPECT_FALSE(s.Client->UidStore("9", isaRemove, imfFlagged));
    EXPECT_TRUE(s.Client->UidCopy("9", "Archiv"));
    // The UID set is checked before it is put into the command; otherwise text after the 9 would
    // become part of the STORE.
    EXPECT_THROW(s.Client->UidStore("9 +FLAGS (\\Deleted)", isaAdd, imfSeen), Core::EArgumentException);
    EXPECT_TRUE(s.Server->Finished());
}

TEST(ImapClientTest, RemovingOneMessageKeepsForeignDeletedMail)
{
    // With UIDPLUS only the message itself is expunged.
    auto plus = Start("IMAP4rev1 UIDPLUS", {"C: A2 UID STORE 7 +FLAGS (\\Deleted)", "S: A2 OK",
        "C: A3 UID EXPUNGE 7", "S: * 2 EXPUNGE", "S: A3 OK"});
    EXPECT_TRUE(plus.Client->RemoveMessages("7"));
    EXPECT_TRUE(plus.Server->Finished());
    // Without it, messages another client marked \Deleted (4 and 12) are unmarked
    // around the EXPUNGE and marked again afterwards.
    auto plain = Start("IMAP4rev1", {"C: A2 UID STORE 7 +FLAGS (\\Deleted)", "S: A2 OK",
        "C: A3 UID SEARCH DELETED", "S: * SEARCH 4 7 12", "S: A3 OK",
        "C: A4 UID STORE 4,12 -FLAGS (\\Deleted)", "S: A4 OK",
        "C: A5 EXPUNGE", "S: * 2 EXPUNGE", "S: A5 OK",
        "C: A6 UID STORE 4,12 +FLAGS (\\Deleted)", "S: A6 OK"});
    // The set to protect is the SEARCH result less the message being removed: 4 7 12 without 7 is
    // "4,12". Marking them again has to come after the EXPUNGE, which would otherwise remove them.
    EXPECT_TRUE(plain.Client->RemoveMessages("7"));
    EXPECT_TRUE(plain.Server->Finished());
    // When the foreign marks cannot be lifted, nothing is expunged.
    auto refused = Start("IMAP4rev1", {"C: A2 UID STORE 7 +FLAGS (\\Deleted)", "S: A2 OK",
        "C: A3 UID SEARCH DELETED", "S: * SEARCH 4 7", "S: A3 OK", "C: A4 UID STORE 4 -FLAGS (\\Deleted)", "S: A4 NO"});
    // The conversation ends at the refused A4, with message 7 still present and marked \Deleted.
    EXPECT_FALSE(refused.Client->RemoveMessages("7"));
    EXPECT_TRUE(refused.Server->Finished());
    // A set with "*" names no fixed list of messages, so it is rejected as an argument.
    EXPECT_THROW(refused.Client->RemoveMessages("1:*"), Core::EArgumentException);
}

// MoveMessages chooses its way by capability: one UID MOVE where that is offered, else copy, mark
// \Deleted and expunge.
TEST(ImapClientTest, MoveUsesMoveWhenOffered)
{
    auto move = Start("IMAP4rev1 MOVE UIDPLUS", {"C: A2 UID MOVE 7 Trash", "S: A2 OK"});
    EXPECT_TRUE(move.Client->MoveMessages("7", "Trash"));
    auto noMove = Start("IMAP4rev1", {});
    // UidMove and UidExpunge, unlike MoveMessages, have no fallback. Without the capability they
    // return false and write nothing, which the check of AllWritten confirms: it holds just the A1
    // command.
    EXPECT_FALSE(noMove.Client->UidMove("7", "Trash"));
    EXPECT_FALSE(noMove.Client->UidExpunge("7"));
    EXPECT_EQ(noMove.Server->AllWritten(), "A1 CAPABILITY\r\n");
    // The copy comes first on purpose: marking and expunging before it had succeeded could lose
    // the message.
    auto again = Start("IMAP4rev1 UIDPLUS", {"C: A2 UID COPY 7 Trash", "S: A2 OK",
        "C: A3 UID STORE 7 +FLAGS (\\Deleted)", "S: A3 OK", "C: A4 UID EXPUNGE 7", "S: A4 OK"});
    EXPECT_TRUE(again.Client->MoveMessages("7", "Trash"));
    EXPECT_TRUE(again.Server->Finished());
}

TEST(ImapClientTest, AppendWithFlagsDateAndUid)
{
    // The optional parts stand in the order the protocol fixes: flags, date, literal. The date has
    // a two-digit day, and {9+} counts "From: x" with its CR LF. In APPENDUID the first number is
    // the mailbox's UIDVALIDITY and the second, 3955, the new message's UID.
    auto s = Start("IMAP4rev1 LITERAL+ UIDPLUS", {"C: A2 APPEND Sent (\\Seen) \"05-Jan-2024 13:04:05 +0000\" {9+}",
        "C: From: x\r\n", "S: A2 OK [APPENDUID 38505 3955] APPEND completed"});
    uint32_t uid = 0;
    EXPECT_TRUE(s.Client->AppendMessage("Sent", imfSeen, Core::TDateTime::Encode(2024, 1, 5, 13, 4, 5), "From: x\r\n", &uid));
    EXPECT_EQ(uid, 3955u);
    EXPECT_TRUE(s.Server->Finished());
}

TEST(ImapClientTest, EnableQuickResyncNeedsBothCapabilities)
{
    // ENABLE is an extension of its own, so QRESYNC without it cannot be switched on; the call
    // returns false with no command in the script.
    auto none = Start("IMAP4rev1 QRESYNC", {});
    EXPECT_FALSE(none.Client->EnableQuickResync());
    auto both = Start("IMAP4rev1 QRESYNC ENABLE", {"C: A2 ENABLE QRESYNC", "S: * ENABLED QRESYNC", "S: A2 ok"});
    EXPECT_TRUE(both.Client->EnableQuickResync());
    EXPECT_TRUE(both.Server->Finished());
}

TEST(ImapClientTest, ChangeQueryWithVanishedAndItsFallback)
{
    auto s = Start("IMAP4rev1 CONDSTORE QRESYNC", {
        "C: A2 UID FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 100 VANISHED)",
        "S: * VANISHED (EARLIER) 41,43:45,50:*", "S: * 5 FETCH (UID 17 MODSEQ (1234) FLAGS (\\Seen \\Flagged))",
        "S: * 6 FETCH (MODSEQ (99) FLAGS ())", "S: A2 OK",
        // A server that refuses the VANISHED form still answers the plain query.
        "C: A3 UID FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 0 VANISHED)", "S: A3 BAD QRESYNC not enabled",
        "C: A4 UID FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 0)", "S: * 1 FETCH (UID 3 FLAGS (\\Answered) MODSEQ (7))",
        "S: A4 OK"});
    TImapDelta delta;
    ASSERT_TRUE(s.Client->ReadChangedSince(100, delta));
    EXPECT_TRUE(delta.Available);
    // The set 41,43:45,50:* yields four UIDs: ranges are expanded, and the open-ended 50:* is
    // dropped because its members cannot be listed.
    EXPECT_EQ(delta.VanishedUids, (std::vector<std::string> {"41", "43", "44", "45"}));
    // The FETCH with MODSEQ 99 has no UID, so it cannot be tied to a message and is passed over.
    ASSERT_EQ(delta.Changed.size(), 1u);
    EXPECT_EQ(delta.Changed[0], (TImapChangedMessage {"17", imfSeen | imfFlagged, 1234}));
    // No HIGHESTMODSEQ code came with this answer, so the value is taken from the changed message.
    EXPECT_EQ(delta.HighestModSequence, 1234u);
    // The same delta is passed again and must hold just the new answer. The BAD to the VANISHED
    // form makes the client repeat the query without it as A4, so this call still succeeds.
    ASSERT_TRUE(s.Client->ReadChangedSince(0, delta));
    EXPECT_EQ(delta.Changed, (std::vector<TImapChangedMessage> {{"3", imfAnswered, 7}}));
    EXPECT_TRUE(s.Server->Finished());

    // With CONDSTORE alone the VANISHED form is not tried. A refusal of the plain query has no
    // further fallback, and Available set to false distinguishes it from an answer without
    // changes.
    auto condstore = Start("IMAP4rev1 CONDSTORE", {"C: A2 UID FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 5)", "S: A2 NO"});
    EXPECT_FALSE(condstore.Client->ReadChangedSince(5, delta));
    EXPECT_FALSE(delta.Available);
    auto neither = Start("IMAP4rev1", {});
    EXPECT_FALSE(neither.Client->ReadChangedSince(5, delta));
    // The delta is reset even when no query is sent, so results of an earlier call cannot be
    // mistaken for this one's.
    EXPECT_EQ(delta, TImapDelta {});
    EXPECT_EQ(neither.Server->AllWritten(), "A1 CAPABILITY\r\n");
}

TEST(ImapClientTest, IdleWaitEndsOnChangeOrStop)
{
    TImapStopEvent stop;
    auto noIdle = Start("IMAP4rev1", {});
    EXPECT_FALSE(noIdle.Client->IdleWait(&stop, 1000));
    // Lines without a change, even one the parser would refuse, are passed over.
    auto s = Start("IMAP4rev1 IDLE", {"C: A2 IDLE", "S: + idling", "S: * 1 RECENT", "S: * OK Still here",
        "S: * OK [ALERT unterminated", "S: * 4 EXISTS", "C: DONE", "S: * 5 EXISTS", "S: a2 OK Idle completed"});
    // EXISTS counts as a change; RECENT and a plain OK do not. After DONE the client reads on to
    // the tagged line, past another EXISTS, or those lines would be taken for the next command's
    // answer. The tag is matched in any case, here as "a2".
    EXPECT_TRUE(s.Client->IdleWait(&stop, 60'000));
    EXPECT_TRUE(s.Server->Finished());
    EXPECT_FALSE(s.Client->IdleWait(nullptr, 10));
    // A stop event that is already signalled: DONE at once, up to the tagged reply.
    stop.Set();
    // Even with the stop already set, IDLE is sent and its "+" awaited first, since DONE has a
    // meaning only inside a running IDLE.
    auto stopped = Start("IMAP4rev1 IDLE", {"C: A2 IDLE", "S: + idling", "C: DONE", "S: A2 OK"});
    EXPECT_FALSE(stopped.Client->IdleWait(&stop, 60'000));
    EXPECT_TRUE(stopped.Server->Finished());
    // A refused IDLE.
    auto refused = Start("IMAP4rev1 IDLE", {"C: A2 IDLE", "S: A2 BAD no"});
    // The tagged BAD arrives where "+" was expected: the command is already over, so no DONE may
    // follow.
    EXPECT_FALSE(refused.Client->IdleWait(&stop, 100));
}

TEST(ImapClientTest, IdleWaitStopsFromAnotherThread)
{
    TImapStopEvent stop;
    auto s = Start("IMAP4rev1 IDLE", {"C: A2 IDLE", "S: + idling", "C: DONE", "S: A2 OK"}, true);
    // Stopped once the client waits in its IDLE.
    std::thread stopper([&] {
        // Waiting for the command on the wire makes sure the stop arrives after IDLE was sent;
        // setting it earlier would repeat the case of an event signalled beforehand.
        Velmora::TestWait::WaitUntil("the client's IDLE", [&] { return s.Server->AllWritten().find("A2 IDLE") != std::string::npos; });
        stop.Set();
    });
    EXPECT_FALSE(s.Client->IdleWait(&stop, Velmora::TestWait::WaitDeadlineMilliseconds()));
    stopper.join();
    EXPECT_TRUE(s.Server->Finished());
    // A stop ends the IDLE by DONE and the tagged reply, so the connection stays open for further
    // commands.
    EXPECT_FALSE(s.Server->WasShutDown());
}

// A transport that cannot wait for a while (as the TLS socket): IDLE blocks in the read
// and is ended by shutting the connection down.
class TBlockingTransport : public TScriptedImapTransport {
public:
    using TScriptedImapTransport::TScriptedImapTransport;
    // Claims that data is ready whatever the timeout, which sends the client straight into a read
    // that blocks.
    bool WaitReadable(int) override { return true; }
};

TEST(ImapClientTest, IdleWaitOnABlockingTransportEndsByShutdown)
{
    // Built by hand because Start creates the plain scripted transport and this test needs the
    // subclass.
    auto transport = std::make_unique<TBlockingTransport>(std::vector<std::string> {Greeting, "C: A1 CAPABILITY",
        "S: * CAPABILITY IMAP4rev1 IDLE", "S: A1 OK", "C: A2 IDLE", "S: + idling"}, true);
    auto* server = transport.get();
    TVelImapClient client(std::move(transport));
    client.Open();
    client.RefreshCapabilities();
    TImapStopEvent stop;
    // The script has no DONE: when the 300 ms run out the client is stuck in the read, and
    // shutting down the transport is what frees it. The session is lost with it, so a caller has
    // to connect anew.
    EXPECT_FALSE(client.IdleWait(&stop, 300));
    EXPECT_TRUE(server->WasShutDown());
    EXPECT_FALSE(client.Connected());
}

TEST(ImapClientTest, CancelFromAnotherThreadAbortsABlockedCommand)
{
    auto s = Start("IMAP4rev1", {"C: A2 SELECT INBOX"}, true);
    // Cancelled once the command is out and the client waits for its answer.
    std::thread canceller([&] {
        Velmora::TestWait::WaitUntil("the client's SELECT", [&] { return s.Server->AllWritten().find("A2 SELECT") != std::string::npos; });
        // Called while the main thread is inside SelectMailbox on the same client, so Cancel has
        // to work alongside a running command.
        s.Client->Cancel();
    });
    EXPECT_THROW(s.Client->SelectMailbox("INBOX"), Core::EAbort);
    // The thread refers to s by reference and must be finished before s goes out of scope;
    // destroying a joinable std::thread would also end the program.
    canceller.join();
    EXPECT_TRUE(s.Server->WasShutDown());
    // Cancelling is lasting: later commands raise EAbort too.
    EXPECT_THROW(s.Client->SelectMailbox("INBOX"), Core::EAbort);
}

TEST(ImapClientTest, LastResponseLinesStartWithTheReply)
{
    auto s = Start("IMAP4rev1", {"C: A2 EXAMINE x", "S: * 3 EXISTS", "S: * OK [HIGHESTMODSEQ 9] x",
        "S: A2 OK [READ-ONLY] done"});
    TImapMailboxInfo info;
    ASSERT_TRUE(s.Client->ExamineMailbox("x", &info));
    EXPECT_TRUE(info.ReadOnly);
    // The tagged reply is moved to the front although it arrived last; the untagged lines follow
    // in the order received.
    EXPECT_EQ(s.Client->LastResponseLines(),
        (std::vector<std::string> {"A2 OK [READ-ONLY] done", "* 3 EXISTS", "* OK [HIGHESTMODSEQ 9] x"}));
    EXPECT_EQ(s.Client->LastResponseText(), "done");
    EXPECT_EQ(s.Client->HighestModSequenceFromLastResponse(), 9u);
}

TEST(ImapClientTest, AFetchAnswerIsTakenAsItStreams)
{
    // One response per UID, later items replacing earlier ones; FETCH responses without a
    // UID or for a UID not asked for are passed over; other untagged responses stay with
    // the command's lines.
    auto s = Start("IMAP4rev1", {"C: A2 UID FETCH 3:5,8 (UID FLAGS BODY.PEEK[])",
        "S: * 1 FETCH (UID 5 FLAGS () BODY[] {3}", "S: abc)", "S: * 1 FETCH (UID 5 FLAGS (\\Seen))",
        "S: * 1 FETCH (UID 5 BODY[] {2}", "S: de)", "S: * 9 FETCH (FLAGS ())", "S: * 4 FETCH (UID 7 FLAGS ())",
        "S: * 3 EXISTS", "S: A2 OK done"});
    std::vector<TImapFetchResponse> responses;
    ASSERT_TRUE(s.Client->UidFetch("3:5,8", "(UID FLAGS BODY.PEEK[])", responses));
    // The three responses for UID 5 merge into one: the second replaces the empty flags with \Seen
    // and leaves the body "abc", the third replaces the body with "de" and leaves the flags.
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].Uid, 5u);
    EXPECT_EQ(responses[0].Flags, (std::vector<std::string> {"\\Seen"}));
    ASSERT_EQ(responses[0].Sections.size(), 1u);
    EXPECT_EQ(responses[0].Sections[0].Data, "de");
    // FETCH lines do not show up here, not even those passed over for lacking a UID or naming UID
    // 7.
    EXPECT_EQ(s.Client->LastResponseLines(), (std::vector<std::string> {"A2 OK done", "* 3 EXISTS"}));
    EXPECT_TRUE(s.Server->Finished());
}

TEST(ImapClientTest, TheChangesOfAFirstQueryAreTakenAsTheyStream)
{
    // A first change query answers with one FETCH per message: within a bound of bytes
    // that its responses, kept whole until the tagged line, would pass.
    std::vector<std::string> script = {"C: A2 UID FETCH 1:* (UID FLAGS MODSEQ) (CHANGEDSINCE 0)"};
    std::vector<TImapChangedMessage> expected;
    size_t bytes = 0;
    for (int uid = 10; uid < 50; ++uid) {
        script.push_back("S: * " + std::to_string(uid) + " FETCH (UID " + std::to_string(uid) + " FLAGS (\\Seen) MODSEQ ("
            + std::to_string(uid + 100) + "))");
        // The size on the wire: the entry without its 3-character "S: " prefix but with the 2
        // bytes of CR LF. For UID 10 the entry has 49 characters, so 48 bytes; 40 responses of
        // that length make 1920.
        bytes += script.back().size() - 1;
        expected.push_back({std::to_string(uid), imfSeen, uint64_t(uid + 100)});
    }
    script.insert(script.end(), {"S: * OK [HIGHESTMODSEQ 700] highest", "S: A2 OK"});
    auto s = Start("IMAP4rev1 CONDSTORE", script);
    // The second number bounds the bytes, here 3840 for 1920 on the wire; 1000 responses are well
    // above the 41 untagged ones sent.
    s.Client->SetAnswerLimits({1000, 2 * bytes, 1 << 20});
    TImapDelta delta;
    ASSERT_TRUE(s.Client->ReadChangedSince(0, delta));
    EXPECT_TRUE(delta.Available);
    EXPECT_EQ(delta.Changed, expected);
    // The highest MODSEQ among the messages is 149. The 700 comes from the untagged OK, so such a
    // line has to reach the result although the FETCH lines are consumed as they arrive.
    EXPECT_EQ(delta.HighestModSequence, 700u);
    EXPECT_TRUE(s.Server->Finished());
}

TEST(ImapClientTest, AnAnswerBeyondItsBoundsEndsTheSession)
{
    // The count of untagged responses (taken or kept), and the bytes kept (by the session
    // or by the fetch): past either the command fails and the session is unusable.
    struct TCase {
        const char* Name;
        TImapAnswerLimits Limits;
        std::vector<std::string> Answer;
        const char* Error;
    };
    // One body of 60 bytes stays within the bound of 100 used below, two make 120 and pass it.
    const std::string body(60, 'x');
    // A count of 3 means the fourth response fails. In the first case repeats for the same UID and
    // a FETCH without a UID count as well, though they add nothing to the result, so a server
    // cannot keep the client reading with them.
    const TCase cases[] = {
        {"streamed responses", {3, 1 << 20, 1 << 20},
            {"S: * 1 FETCH (UID 5 FLAGS ())", "S: * 1 FETCH (UID 5 FLAGS ())", "S: * 2 FETCH (FLAGS ())",
                "S: * 1 FETCH (UID 5 FLAGS ())", "S: A2 OK"},
            "mehr als 3 Antworten"},
        {"kept responses", {3, 1 << 20, 1 << 20},
            {"S: * 3 EXISTS", "S: * 4 EXISTS", "S: * 5 EXISTS", "S: * 6 EXISTS", "S: A2 OK"}, "mehr als 3 Antworten"},
        {"bytes taken by the fetch", {100, 100, 1 << 20},
            {"S: * 1 FETCH (UID 5 BODY[] \"" + body + "\")", "S: * 1 FETCH (UID 5 BODY[] \"" + body + "\")",
                "S: A2 OK"},
            "mehr als 1 MiB"},
        {"bytes kept by the session", {100, 100, 1 << 20},
            {"S: * OK [ALERT] " + body, "S: * OK [ALERT] " + body, "S: A2 OK"}, "mehr als 1 MiB"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> script = {"C: A2 UID FETCH 5 (UID BODY.PEEK[])"};
        script.insert(script.end(), c.Answer.begin(), c.Answer.end());
        auto s = Start("IMAP4rev1", script);
        s.Client->SetAnswerLimits(c.Limits);
        std::vector<TImapFetchResponse> responses;
        try {
            s.Client->UidFetch("5", "(UID BODY.PEEK[])", responses);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EImapAnswerTooLarge& error) {
            EXPECT_NE(std::string(error.what()).find(c.Error), std::string::npos) << c.Name << ": " << error.what();
        }
        // The rest of the abandoned answer may still be on its way. A further command would read
        // it as its own, so the session refuses commands.
        EXPECT_THROW(s.Client->SelectMailbox("INBOX"), Core::EInvalidOperation) << c.Name;
    }
}

// A transport whose reads time out.
class TSilentTransport : public TScriptedImapTransport {
public:
    using TScriptedImapTransport::TScriptedImapTransport;
    std::string Receive() override
    {
        // The first read delivers the greeting, so Open succeeds and the time-out strikes the
        // command after it.
        if (FGreeted)
            throw EImapTimeout("Zeitüberschreitung bei der Verbindung zu h.");
        FGreeted = true;
        return TScriptedImapTransport::Receive();
    }

private:
    bool FGreeted = false;
};

TEST(ImapClientTest, ReadTimeOutFailsTheCommandAndTheSession)
{
    TVelImapClient client(std::make_unique<TSilentTransport>(std::vector<std::string> {Greeting, "C: A1 CAPABILITY"}));
    client.Open();
    EXPECT_THROW(client.RefreshCapabilities(), EImapTimeout);
    // After a time-out a late answer could still arrive and be taken for the next command's, hence
    // no further use of the connection.
    EXPECT_FALSE(client.Connected());
}

TEST(ImapClientTest, MalformedResponseBreaksTheSession)
{
    auto s = Start("IMAP4rev1", {"C: A2 EXPUNGE", "S: * 1 FETCH (UID x)"});
    try {
        s.Client->Expunge();
    } catch (const EImapParseError&) {
    }
    // The checks stand after the handler because the point is the state left behind: once a line
    // cannot be parsed, the client no longer knows where the next response begins.
    EXPECT_FALSE(s.Client->Connected());
    EXPECT_THROW(s.Client->Expunge(), Core::EInvalidOperation);
}

// COPYUID (RFC 4315 §3): the target UID of each source UID, in the order of the sets, each
// range ascending; a code of another name, sets that do not pair up, "*" and garbage give
// nothing.
TEST(ImapCopyUidTest, PairsTheSourceAndTargetSets)
{
    struct TCase {
        const char* Name;
        TImapResponseCode Code;
        bool Ok;
        std::vector<uint32_t> Source;
        std::vector<uint32_t> Target;
    };
    // Pairing goes by position after expansion: 304,319:320 gives 304, 319, 320 against 3956,
    // 3957, 3958. A range written 7:5 is read as 5, 6, 7, so 5 pairs with 20. Sets 1:3 and 7 hold
    // three and one UIDs and are refused, since no partial pairing could be trusted.
    const TCase cases[] = {
        {"one message", {"COPYUID", "38505 5 12"}, true, {5}, {12}},
        {"ranges and single ones", {"COPYUID", "38505 304,319:320 3956:3958"}, true, {304, 319, 320}, {3956, 3957, 3958}},
        {"a range written downwards", {"COPYUID", "1 7:5 20:22"}, true, {5, 6, 7}, {20, 21, 22}},
        {"another code", {"APPENDUID", "38505 5 12"}, false, {}, {}},
        {"sets of different sizes", {"COPYUID", "1 1:3 7"}, false, {}, {}},
        {"a star", {"COPYUID", "1 1:* 7:9"}, false, {}, {}},
        {"garbage", {"COPYUID", "x y z"}, false, {}, {}},
        {"a set beyond the limit", {"COPYUID", "1 1:200000 1:200000"}, false, {}, {}},
    };
    for (const TCase& c : cases) {
        TImapCopyUid copied;
        EXPECT_EQ(ParseImapCopyUid(c.Code, copied), c.Ok) << c.Name;
        // In the refused cases both lists have to be empty, so a caller that overlooks the result
        // finds no half-filled mapping.
        EXPECT_EQ(copied.SourceUids, c.Source) << c.Name;
        EXPECT_EQ(copied.TargetUids, c.Target) << c.Name;
    }
    TImapCopyUid copied;
    ASSERT_TRUE(ParseImapCopyUid({"COPYUID", "9 4,8 40,80"}, copied));
    EXPECT_EQ(copied.TargetOf(8), 80u);
    // 0 stands for "not copied"; IMAP UIDs start at 1, so it cannot be confused with a real
    // target.
    EXPECT_EQ(copied.TargetOf(5), 0u);
}

TEST(ImapDeltaTest, LineFunctions)
{
    // The keyword is found in any case, and the token ends at the bracket or parenthesis; a value
    // in parentheses, as in the next line, is returned without them.
    EXPECT_EQ(ImapTokenAfter("* OK [HIGHESTMODSEQ 98765] x", "highestmodseq"), "98765");
    EXPECT_EQ(ImapTokenAfter("* 5 FETCH (MODSEQ (1234) UID 17)", "MODSEQ"), "1234");
    EXPECT_EQ(ImapTokenAfter("no keyword", "UID"), "");
    EXPECT_EQ(ParseImapFlags("* 1 FETCH (FLAGS (\\Seen \\Draft \\Recent) UID 1)"), imfSeen | imfDraft | imfRecent);
    EXPECT_EQ(ParseImapFlags("* 1 FETCH (UID 1)"), 0);
    EXPECT_EQ(ExpandImapUidSet("41,43:45,50:*"), (std::vector<std::string> {"41", "43", "44", "45"}));
    // Here a descending range gives nothing, unlike in a COPYUID set, where it is turned round.
    EXPECT_TRUE(ExpandImapUidSet("10:5").empty());
    // A range that is too long is dropped whole and not shortened: 1:1000002 gives nothing, while
    // 1:1000001 is still expanded in full.
    EXPECT_TRUE(ExpandImapUidSet("1:1000002").empty());
    EXPECT_EQ(ExpandImapUidSet("1:1000001").size(), 1'000'001u);
    // Faulty items are skipped one by one: "x" and "1:2:3" vanish, while 7 and 8:8 around them are
    // kept.
    EXPECT_EQ(ExpandImapUidSet(" 7 , x, 8:8, 1:2:3"), (std::vector<std::string> {"7", "8"}));
    // Many ranges cannot make the result grow without bound.
    std::string many;
    for (int i = 0; i < 5; ++i)
        many += "1:1000000,";
    // Five ranges of a million would make five million entries. Each is acceptable by itself, so
    // the total has a cap of its own, at which the result is cut off.
    EXPECT_EQ(ExpandImapUidSet(many).size(), MaxExpandedImapUids);

    // A FETCH without UID and a malformed one ("MODSEQ (x)") tell nothing.
    TImapDelta delta = ParseImapDelta({"* OK [HIGHESTMODSEQ 500]", "* 2 FETCH (FLAGS (\\Seen) MODSEQ (9))",
        "* 3 FETCH (UID 8 MODSEQ (x))", "* 4 FETCH (UID 9 FLAGS ())", "* VANISHED 3,5", "A2 OK done"});
    EXPECT_EQ(delta.HighestModSequence, 500u);
    // UID 8 is dropped for its unreadable MODSEQ, whereas UID 9, which has none, counts as changed
    // with a mod-sequence of 0.
    EXPECT_EQ(delta.Changed, (std::vector<TImapChangedMessage> {{"9", 0, 0}}));
    EXPECT_EQ(delta.VanishedUids, (std::vector<std::string> {"3", "5"}));
    // Parsing alone does not set Available; in the tests above it is true after ReadChangedSince
    // has succeeded.
    EXPECT_FALSE(delta.Available);
}

TEST(ImapDelta, KeywordsOfOtherClientsAreFlagsAndNothingElse)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Lines;
        std::vector<TImapChangedMessage> Changed;
        uint64_t Highest;
    };
    // Keywords are free text, so items must be read by structure and not by searching the line:
    // "$druid7" contains "uid7" and would yield UID 7 instead of 5. In the third case the keyword
    // $HIGHESTMODSEQ is ignored, and the real code in the tagged line gives 99, above the
    // message's own 42.
    const std::vector<Case> cases {
        {"a keyword holding UID and a number", {"* 3 FETCH (FLAGS (\\Seen $druid7) UID 5 MODSEQ (40))"},
            {{"5", imfSeen, 40}}, 40},
        {"a keyword holding UID", {"* 3 FETCH (FLAGS (fluid) UID 6 MODSEQ (41))"}, {{"6", 0, 41}}, 41},
        {"a keyword named like the code", {"* 3 FETCH (FLAGS ($HIGHESTMODSEQ \\Flagged) MODSEQ (42) UID 7)", "A1 OK [HIGHESTMODSEQ 99] done"},
            {{"7", imfFlagged, 42}}, 99},
        {"a keyword holding MODSEQ", {"* 1 FETCH (UID 8 FLAGS ($MODSEQ) MODSEQ (43))"}, {{"8", 0, 43}}, 43},
        {"vanished earlier with ranges", {"* VANISHED (EARLIER) 3:4,9", "* 2 FETCH (UID 10 MODSEQ (44))"},
            {{"10", 0, 44}}, 44},
    };
    for (const Case& c : cases) {
        const TImapDelta delta = ParseImapDelta(c.Lines);
        EXPECT_EQ(delta.Changed, c.Changed) << c.Name;
        EXPECT_EQ(delta.HighestModSequence, c.Highest) << c.Name;
    }
    // The parenthesised EARLIER is skipped and not read as part of the set; 3:4,9 becomes 3, 4 and
    // 9.
    EXPECT_EQ(ParseImapDelta({"* VANISHED (EARLIER) 3:4,9"}).VanishedUids, (std::vector<std::string> {"3", "4", "9"}));
}

}
}
