// Import of IMAP messages: MIME parsing into the fields of a message, conversation keys,
// INTERNALDATE parsing, attachment names and files, and the removal of cached messages.

#include "Core/Utf8.h"
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include "../Net/TestPeers.h"
#include "ImapSyncTestSupport.h"
#include "ScriptedImapTransport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace Velmora::Infrastructure {
namespace {

using Testing::TSyncMailRepository;
using Testing::TTempFolder;

// Checks the way from raw IMAP bytes to stored mail: a message is parsed into fields and parts,
// its bodies and conversation key are derived from those, and its attachments become files below a
// root folder plus records in a repository. The parsing tests need no server, and the fetch test
// talks to a scripted transport. The attachment tests share a fixture with a temporary root and an
// in-memory repository. A part's position in the message goes into its file name, its fallback
// name and its record ID, so reordering the parts of a sample message changes the expected values.
TImapParsedMessage Parse(const std::string& AText)
{
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the test goes on with whatever the parser filled in.
    TImapParsedMessage message;
    EXPECT_TRUE(ParseImapMessage(AText, message));
    return message;
}

// The leaf parts are, in order, 0 plain text, 1 HTML, 2 a nameless binary and 3 an inline image;
// the two multipart containers are not counted. Several tests below rely on these positions.
const char* const MixedMessage = "From: =?utf-8?q?J=C3=BCrgen_M=C3=BCller?= <juergen@example.test>\r\n"
                                 "To: Anna <anna@example.test>, bob@example.test\r\n"
                                 "Cc: \"Meier, Carla\" <carla@example.test>\r\n"
                                 "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\n"
                                 "Date: Tue, 1 Dec 2026 10:30:00 +0100\r\n"
                                 "Message-ID: <m1@example.test>\r\n"
                                 "MIME-Version: 1.0\r\n"
                                 "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
                                 "--outer\r\n"
                                 "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
                                 "--alt\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHallo Welt\r\n"
                                 "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Hallo <b>Welt</b></p>\r\n"
                                 "--alt--\r\n"
                                 "--outer\r\nContent-Type: application/octet-stream\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n"
                                 "--outer\r\nContent-Type: image/png; name=\"a:b?.png\"\r\nContent-ID: <bild1>\r\n"
                                 "Content-Disposition: inline; filename=\"a:b?.png\"\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\niVBORw==\r\n"
                                 "--outer--\r\n";

TEST(ImapMessageImportTest, ParsesHeadersBodiesAndParts)
{
    TImapParsedMessage message = Parse(MixedMessage);
    EXPECT_EQ(message.MessageId, "<m1@example.test>");
    EXPECT_EQ(message.FromName, "Jürgen Müller");
    EXPECT_EQ(message.FromAddress, "juergen@example.test");
    EXPECT_EQ(message.ToAddresses, "Anna <anna@example.test>, bob@example.test");
    EXPECT_EQ(message.CcAddresses, "\"Meier, Carla\" <carla@example.test>");
    EXPECT_EQ(message.Subject, "Grüße");
    // 10:30 at +0100 is 09:30 in UTC, the form in which dates are kept.
    EXPECT_EQ(message.DateUtc, Core::TDateTime::Encode(2026, 12, 1, 9, 30, 0));
    ASSERT_EQ(message.Parts.size(), 4u);
    // Four parts, of which the plain and the HTML alternative are bodies; the other two count as
    // attachments, the inline image included.
    EXPECT_EQ(message.AttachmentCount(), 2);
    // AAEC is base64 for the bytes 0, 1, 2. The length is given because the literal would
    // otherwise end at its leading zero byte.
    EXPECT_EQ(message.Parts[2].Content, std::string("\x00\x01\x02", 3));
    // The line break before a boundary line belongs to the boundary, so the body ends without one.
    EXPECT_EQ(ImapPlainBody(message), "Hallo Welt");
    EXPECT_EQ(ImapHtmlBody(message), "<p>Hallo <b>Welt</b></p>");
}

// Bytes the MIME parser refuses are read as a lenient reader does.
TEST(ImapMessageImportTest, MalformedMessagesAreReadLeniently)
{
    // Bytes is a std::string, not a char pointer, because one case contains a zero byte.
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Subject;
        std::string FromAddress;
        std::string Body;
    };
    // The cases settle where the header ends. If the first line is no header, the whole input is
    // body, even a later "Subject:" line. After a valid field, the first text line opens the body,
    // unless more header fields follow it, in which case that line is dropped. In the random
    // bytes, FF, FE, 80 and the zero byte each become one U+FFFD, while 01 and 02 stay.
    const std::vector<Case> cases {
        {"first header line is a continuation", " folded: x\r\nSubject: Fortsetzung\r\nFrom: a@example.test\r\n\r\nKörper eins",
            "Fortsetzung", "a@example.test", "Körper eins"},
        {"first line is no header", "Dies ist kein Kopf\r\nSubject: x\r\n\r\nzwei", "", "",
            "Dies ist kein Kopf\r\nSubject: x\r\n\r\nzwei"},
        {"header fields end in a text line without a blank line", "Subject: Notiz\r\nDas ist Text\r\nnoch mehr\r\n",
            "Notiz", "", "Das ist Text\r\nnoch mehr\r\n"},
        {"text lines before the blank line", "Subject: Notiz\r\nDas ist Text\r\n\r\nAbsatz zwei",
            "Notiz", "", "Das ist Text\r\n\r\nAbsatz zwei"},
        {"a stray line among header fields stays out of the body", "Subject: x\r\nX-Foo bar\r\nFrom: a@example.test\r\n\r\nbody",
            "x", "a@example.test", "body"},
        {"text without headers", "Nur Text\nzweite Zeile\n", "", "", "Nur Text\nzweite Zeile\n"},
        {"random bytes", std::string("\x01\x02\xff\xfe\x80zz\n\x00q", 10), "", "",
            "\x01\x02\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDzz\n\xEF\xBF\xBDq"},
    };
    for (const Case& c : cases) {
        TImapParsedMessage message;
        // ASSERT stops at the first case that cannot be parsed, since the field checks below would
        // say nothing about it.
        ASSERT_TRUE(ParseImapMessage(c.Bytes, message)) << c.Name;
        EXPECT_EQ(message.Subject, c.Subject) << c.Name;
        EXPECT_EQ(message.FromAddress, c.FromAddress) << c.Name;
        EXPECT_EQ(ImapPlainBody(message), c.Body) << c.Name;
        EXPECT_EQ(message.AttachmentCount(), 0) << c.Name;
    }
    TImapParsedMessage nothing;
    // Only input without any content is refused: no bytes at all, or nothing but blanks and line
    // breaks.
    EXPECT_FALSE(ParseImapMessage("", nothing));
    EXPECT_FALSE(ParseImapMessage(" \r\n\r\n", nothing));
}

// A multipart whose declared boundary never occurs: the payload is the only text of
// the message and stays its body.
TEST(ImapMessageImportTest, MultipartWithoutItsBoundaryKeepsThePayloadAsBody)
{
    struct Case {
        const char* Name;
        std::string Bytes;
        std::string Body;
    };
    // The payload counts as text whether the boundary is missing from the body, was never
    // declared, or belongs to an inner multipart. In the first case the CRLF between the two lines
    // also arrives as a plain LF.
    const std::vector<Case> cases {
        {"top level", "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"nirgends\"\r\n\r\n"
                      "Hallo Welt\r\nzweite Zeile\r\n",
            "Hallo Welt\nzweite Zeile"},
        {"no boundary parameter", "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed\r\n\r\nNur Text\r\n",
            "Nur Text"},
        {"nested", "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"o\"\r\n\r\n"
                   "--o\r\nContent-Type: multipart/alternative; boundary=\"fehlt\"\r\n\r\nInnen K\xC3\xB6rper\r\n"
                   "--o--\r\n",
            "Innen Körper"},
    };
    for (const Case& c : cases) {
        TImapParsedMessage message = Parse(c.Bytes);
        // Trimmed on both sides, so these cases do not pin down whether a trailing line break
        // survives.
        EXPECT_EQ(Core::TrimCopy(ImapPlainBody(message)), c.Body) << c.Name;
        EXPECT_EQ(message.AttachmentCount(), 0) << c.Name;
    }
}

// Raw header bytes that are not UTF-8 cannot be decoded: they become U+FFFD, never the
// ISO-8859-1 reading of the byte (0x80 would become the control character U+0080).
TEST(ImapMessageImportTest, UndecodableHeaderBytesBecomeReplacementCharacters)
{
    // The charset in Content-Type is utf-8, and neither 0x80 in the subject nor FC DF in the name
    // is valid UTF-8. Each such byte gives one U+FFFD, so the name ends in two of them.
    TImapParsedMessage message = Parse("Subject: Preis 10\x80 netto\r\nFrom: Gr\xFC\xDF <a@example.test>\r\n"
                                       "Content-Type: text/plain; charset=utf-8\r\n\r\nK\xC3\xB6rper\r\n");
    EXPECT_EQ(message.Subject, "Preis 10\uFFFD netto");
    EXPECT_EQ(message.FromName, "Gr\uFFFD\uFFFD");
    EXPECT_EQ(message.FromAddress, "a@example.test");
    EXPECT_EQ(ImapPlainBody(message), "Körper\r\n");
    // Header bytes of a message that declares its charset are read in that charset.
    EXPECT_EQ(Parse("Subject: Gr\xFC\xDF""e\r\nContent-Type: text/plain; charset=windows-1252\r\n\r\nx").Subject, "Grüße");
    // UTF-8 header text and encoded words are read as they are.
    EXPECT_EQ(Parse("Subject: Gr\xC3\xBC\xC3\x9F""e =?iso-8859-1?q?K=F6ln?=\r\n\r\nx").Subject, "Grüße Köln");
}

TEST(ImapMessageImportTest, PlainBodyFallsBackToTheTextOfTheHtml)
{
    TImapParsedMessage message
        = Parse("Subject: x\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Nur&nbsp;HTML</p>\r\n");
    // A single-part message has no boundary to claim the last line break, so the body keeps it.
    EXPECT_EQ(ImapHtmlBody(message), "<p>Nur&nbsp;HTML</p>\r\n");
    // Looks only for "HTML", which leaves open how the non-breaking space is rendered in the text.
    EXPECT_NE(ImapPlainBody(message).find("HTML"), std::string::npos);
    EXPECT_EQ(message.AttachmentCount(), 0);
}

TEST(ImapMessageImportTest, WrongCharsetLabelIsReadAsWindows1252)
{
    // Windows-1252 bytes labelled UTF-8: the labelled reading loses the umlauts.
    const std::string raw = "Subject: x\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nGr\xFC\xDF""e aus K\xF6ln\r\n";
    std::string rewritten;
    // Changes only the charset label in the raw message; the caller parses the result again and
    // compares the two readings.
    ASSERT_TRUE(ReparseAsWindows1252(raw, rewritten));
    EXPECT_NE(rewritten.find("charset=windows-1252"), std::string::npos);
    std::string labelled = ImapPlainBody(Parse(raw));
    std::string second = ImapPlainBody(Parse(rewritten));
    // FC, DF and F6 are not valid UTF-8 in this text but are ü, ß and ö in Windows-1252, so the
    // second reading wins.
    EXPECT_EQ(PreferBetterDecodedText(labelled, second), "Grüße aus Köln\r\n");
    std::string unchanged;
    // With no charset label and only ASCII text the call returns false, so there is no second
    // reading to weigh.
    EXPECT_FALSE(ReparseAsWindows1252("Subject: x\r\n\r\nnichts\r\n", unchanged));
    // Ties keep the labelled reading; a blank side loses.
    EXPECT_EQ(PreferBetterDecodedText("eins", "zwei"), "eins");
    EXPECT_EQ(PreferBetterDecodedText("", "zwei"), "zwei");
    EXPECT_EQ(PreferBetterDecodedText("eins", " "), "eins");
}

TEST(ImapMessageImportTest, ConversationKey)
{
    // The key comes from the first source that is not blank: the first ID in References, then
    // In-Reply-To, then subject and sender address. For the last, reply and forward prefixes are
    // stripped repeatedly and both halves put in lower case, so "Re: AW:  fw:WG: Termin" and
    // "Termin" from the same address share one key.
    struct TCase {
        const char* Headers;
        const char* Key;
    } cases[] = {
        {"References: <a@x> <b@x>\r\nIn-Reply-To: <b@x>\r\nSubject: Re: Test\r\n", "<a@x>"},
        {"References:  \r\nIn-Reply-To:  <b@x> \r\nSubject: Re: Test\r\n", "<b@x>"},
        {"Subject: Re: AW:  fw:WG: Termin\r\nFrom: Anna <Anna@Example.test>\r\n", "termin|anna@example.test"},
        {"Subject: Termin\r\nFrom: anna@example.test\r\n", "termin|anna@example.test"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(ImapConversationKey(Parse(std::string(item.Headers) + "\r\nText\r\n")), item.Key) << item.Headers;
}

TEST(ImapMessageImportTest, InternalDates)
{
    // 02:44:25 at -0700 is 09:44:25 UTC. All spellings below mean this moment, with or without
    // quotes, the INTERNALDATE keyword or a weekday.
    const Core::TDateTime expected = Core::TDateTime::Encode(1996, 7, 17, 9, 44, 25);
    for (const char* text : {"17-Jul-1996 02:44:25 -0700", "\"17-Jul-1996 02:44:25 -0700\"",
             "INTERNALDATE \"17-Jul-1996 02:44:25 -0700\"", "  internaldate 17-Jul-1996 09:44:25 +0000 ",
             "Wed, 17 Jul 1996 02:44:25 -0700"})
        EXPECT_EQ(ParseImapInternalDate(text), expected) << text;
    // IMAP pads a one-digit day with a blank, so the leading space is part of the format.
    EXPECT_EQ(ParseImapInternalDate(" 7-Jul-1996 02:44:25 +0000"), Core::TDateTime::Encode(1996, 7, 7, 2, 44, 25));
    // Text that is no date gives an empty date instead of an exception; a day of 32 and an unknown
    // month count as such.
    for (const char* text : {"", "gestern", "32-Jul-1996 02:44:25 -0700", "17-Foo-1996 02:44:25 -0700"})
        EXPECT_TRUE(ParseImapInternalDate(text).IsNone()) << text;
}

TEST(ImapMessageImportTest, AttachmentFileNames)
{
    EXPECT_EQ(ImapAttachmentFileName("  a:b?.pdf ", 0), "a_b_.pdf");
    // The index counts from 0 and the fallback name from 1, so index 2 becomes "Anlage-3".
    EXPECT_EQ(ImapAttachmentFileName("", 2), "Anlage-3");
    // Every forbidden character becomes its own underscore: the six after "z" give six. Slash and
    // backslash are among them, so a name cannot add a folder level.
    EXPECT_EQ(ImapAttachmentFileName("x\x01y|z\"*<>/\\.txt", 0), "x_y_z______.txt");

    // Overlong names are cut at a character boundary and keep their extension.
    std::string umlauts;
    for (int i = 0; i < 100; ++i)
        umlauts += "ä";
    // 100 umlauts of two bytes each plus ".docx" make 205 bytes.
    std::string cut = ShortenAttachmentFileName(umlauts + ".docx");
    // At most, not exactly, the limit: when it falls in the middle of a two-byte character, the
    // whole character goes and the name ends one byte short.
    EXPECT_LE(cut.size(), ImapMaxAttachmentFileNameBytes);
    EXPECT_TRUE(cut.ends_with("ä.docx")) << cut;
    std::string noExtension = ShortenAttachmentFileName(std::string(500, 'n'));
    EXPECT_EQ(noExtension, std::string(ImapMaxAttachmentFileNameBytes, 'n'));
    EXPECT_EQ(ShortenAttachmentFileName("kurz.pdf"), "kurz.pdf");
    // An "extension" longer than 16 bytes is part of the name.
    std::string longTail = ShortenAttachmentFileName(std::string(200, 'a') + "." + std::string(40, 'b'));
    // The 40 characters after the dot are too many for an extension, so the name is cut like one
    // without a dot and none of the tail remains.
    EXPECT_EQ(longTail, std::string(ImapMaxAttachmentFileNameBytes, 'a'));
}

TEST(ImapMessageImportTest, FetchOfSeveralMessagesMergesSplitResponses)
{
    // "C:" lines are what the client has to send, "S:" lines what it receives. The neighbouring
    // UIDs 3 and 4 are asked for as the range 3:4. The server answers for UID 3 twice, once with
    // flags and body and once with the date.
    auto transport = std::make_unique<Testing::TScriptedImapTransport>(std::vector<std::string> {"S: * OK ready",
        "C: A1 UID FETCH 3:4,9 (UID FLAGS INTERNALDATE BODY.PEEK[])",
        "S: * 1 FETCH (UID 3 FLAGS (\\Seen) BODY[] {5}", "S: Hallo)",
        "S: * 1 FETCH (UID 3 INTERNALDATE \"17-Jul-1996 02:44:25 -0700\")",
        "S: * 2 FETCH (UID 4 FLAGS ())", // no body: gone or unreadable
        "S: * 3 FETCH (UID 9 BODY[] {2}", "S: Hi)", "S: A1 OK",
        "C: A2 UID FETCH 3:4 (UID RFC822.SIZE)", "S: * 1 FETCH (UID 3 RFC822.SIZE 5)", "S: A2 OK"});
    TVelImapClient client(std::move(transport));
    client.Open();
    std::map<uint32_t, TImapFetchedMessage> messages;
    ASSERT_TRUE(FetchImapMessages(client, {3, 4, 9}, messages));
    // UID 4 was answered without a body and is left out. Checking the size first matters, because
    // the [] lookups below would add an empty entry for a missing UID.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[3].Raw, "Hallo");
    // The two answers for UID 3 are joined into one entry, so body, flags and date are all there.
    EXPECT_TRUE(messages[3].HasFlags);
    EXPECT_EQ(messages[3].Flags, imfSeen);
    EXPECT_EQ(ParseImapInternalDate(messages[3].InternalDate), Core::TDateTime::Encode(1996, 7, 17, 9, 44, 25));
    EXPECT_EQ(messages[9].Raw, "Hi");
    // HasFlags keeps "the server sent no flags" apart from "the message has no flags set".
    EXPECT_FALSE(messages[9].HasFlags);
    std::map<uint32_t, uint64_t> sizes;
    ASSERT_TRUE(FetchImapMessageSizes(client, {3, 4}, sizes));
    // UID 4 got no size and is absent from the map, rather than listed with 0.
    EXPECT_EQ(sizes, (std::map<uint32_t, uint64_t> {{3, 5}}));
}

// Googletest builds a new fixture for each test, so root folder, repository and message ID are not
// shared between tests. The repository keeps its records in plain vectors, which the tests read
// and fill directly.
class ImapAttachmentFilesTest : public ::testing::Test {
protected:
    TTempFolder FRoot;
    TSyncMailRepository FMails;
    const std::string FMessageId = Core::NewEntityId();
};

TEST_F(ImapAttachmentFilesTest, WritesFilesAndRecords)
{
    const std::string longName = std::string(400, 'l') + ".pdf";
    TImapParsedMessage message = Parse(std::string("Subject: x\r\nMIME-Version: 1.0\r\n"
                                                   "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                                                   "--b\r\nContent-Type: text/plain\r\n\r\nText\r\n"
                                                   "--b\r\nContent-Type: text/plain\r\n\r\nzweiter Text\r\n"
                                                   "--b\r\nContent-Type: application/octet-stream\r\n\r\nohne Namen\r\n"
                                                   "--b\r\nContent-Type: application/pdf\r\n"
                                                   "Content-Disposition: attachment; filename=\"")
        + longName + "\"\r\n\r\nPDF\r\n--b--\r\n");
    // Four parts again: both text/plain parts count as body text, although there are two, and only
    // the nameless binary and the PDF are attachments.
    ASSERT_EQ(message.AttachmentCount(), 2);
    SaveImapAttachments(FMails, message, FRoot.Path(), FMessageId);
    ASSERT_EQ(FMails.Attachments.size(), 2u);
    const Domain::TMailAttachment& unnamed = FMails.Attachments[0];
    EXPECT_EQ(unnamed.FileName, "Anlage-3");
    // The file prefix is the part index 2, while the fallback name counts from 1. The prefix keeps
    // files of equal name in one message apart.
    EXPECT_EQ(unnamed.LocalPath, FRoot.Path() + "/" + FMessageId + "/0002-Anlage-3");
    // "ohne Namen" is 10 bytes; the line break before the boundary is not part of the content.
    EXPECT_EQ(unnamed.SizeBytes, 10);
    EXPECT_FALSE(unnamed.IsInline);
    // The ID is derived from message, name and part index, so saving the same message again yields
    // the same ID instead of a new one.
    EXPECT_EQ(unnamed.Id, Core::StableEntityId(FMessageId, ":Anlage-3:2"));
    const Domain::TMailAttachment& named = FMails.Attachments[1];
    // The record keeps the full name of 404 bytes; only the file on disk gets the shortened one.
    EXPECT_EQ(named.FileName, longName);
    // The limit applies to the name without its prefix: limit minus 4 letters plus ".pdf", with
    // the five characters of "0003-" on top.
    EXPECT_EQ(std::filesystem::path(named.LocalPath).filename().string(),
        "0003-" + std::string(ImapMaxAttachmentFileNameBytes - 4, 'l') + ".pdf");
    // Reads through ReadAttachmentBytes and not from the plain file, so the check does not depend
    // on the form in which the bytes are stored.
    EXPECT_EQ(ReadAttachmentBytes(named.LocalPath), (std::vector<uint8_t> {'P', 'D', 'F'}));

    // Refreshing a complete set writes nothing; a missing file rewrites the set.
    std::filesystem::file_time_type written = std::filesystem::last_write_time(named.LocalPath);
    // The ban on saving covers only the next refresh. It has to be verified and cleared before the
    // one after that, which is meant to save.
    EXPECT_CALL(FMails, SaveAttachment(::testing::_)).Times(0);
    RefreshImapAttachments(FMails, message, FRoot.Path(), FMessageId);
    ::testing::Mock::VerifyAndClearExpectations(&FMails);
    EXPECT_EQ(std::filesystem::last_write_time(named.LocalPath), written);
    std::filesystem::remove(unnamed.LocalPath);
    RefreshImapAttachments(FMails, message, FRoot.Path(), FMessageId);
    // Still two records: rewriting the set replaces them instead of adding two more.
    ASSERT_EQ(FMails.Attachments.size(), 2u);
    // Takes the path from the vector again, because the references obtained above may be invalid
    // once the set has been rewritten.
    EXPECT_TRUE(std::filesystem::exists(FMails.Attachments[0].LocalPath));
}

// The message's attachment folder is private like the rest of the data root, whatever
// the process's umask.
TEST_F(ImapAttachmentFilesTest, MessageFolderIsPrivate)
{
    // Under umask 022 a folder created with default rights would be 0755, so the expected 0700 can
    // only come from the import code. The umask applies to the whole process and is put back right
    // after the save.
    const mode_t previous = ::umask(022);
    SaveImapAttachments(FMails, Parse(MixedMessage), FRoot.Path(), FMessageId);
    ::umask(previous);
    const std::filesystem::path folder = std::filesystem::path(FRoot.Path()) / FMessageId;
    // The mask limits the comparison to the permission bits themselves.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
}

TEST_F(ImapAttachmentFilesTest, InlinePartsWithContentId)
{
    TImapParsedMessage message = Parse(MixedMessage);
    SaveImapAttachments(FMails, message, FRoot.Path(), FMessageId);
    ASSERT_EQ(FMails.Attachments.size(), 2u);
    const Domain::TMailAttachment& image = FMails.Attachments[1];
    // The name is "a:b?.png" in the message; the two characters not allowed in file names are
    // replaced.
    EXPECT_EQ(image.FileName, "a_b_.png");
    // Stored without the angle brackets of the Content-ID header.
    EXPECT_EQ(image.ContentId, "bild1");
    EXPECT_EQ(image.ContentType, "image/png");
    EXPECT_TRUE(image.IsInline);
    EXPECT_TRUE(image.LocalPath.ends_with("/0003-a_b_.png")) << image.LocalPath;
}

TEST_F(ImapAttachmentFilesTest, DeleteCachedMessageNeverTouchesFilesOutsideTheRoot)
{
    TTempFolder elsewhere;
    const std::string outside = elsewhere.File("fremd.txt");
    Testing::WriteFile(outside, "bleibt");
    const std::string folder = FRoot.Path() + "/" + FMessageId;
    std::filesystem::create_directories(folder);
    const std::string inside = folder + "/0001-a.txt";
    Testing::WriteFile(inside, "geht");
    // As text this path starts with the root folder, but the ".." leads to the other temporary
    // folder, so a mere prefix comparison would accept it. It reaches the file only while both
    // temporary folders have the same parent.
    const std::string sneaky = FRoot.Path() + "/../" + std::filesystem::path(elsewhere.Path()).filename().string() + "/fremd.txt";
    // The records differ only in ID and path; all belong to the message about to be deleted, so
    // only the path can decide which file goes.
    for (const std::string& path : {inside, outside, sneaky}) {
        Domain::TMailAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = FMessageId;
        attachment.LocalPath = path;
        FMails.Attachments.push_back(attachment);
    }
    Domain::TMailMessage cached;
    cached.Id = FMessageId;
    FMails.Messages.push_back(cached);

    DeleteCachedImapMessage(FMails, FRoot.Path(), FMessageId);
    EXPECT_FALSE(std::filesystem::exists(inside));
    // Covers two records at once, since the direct path and the one through ".." name the same
    // file.
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(folder)); // emptied, so removed
    // The message record goes even though one of the files listed for it had to stay.
    EXPECT_TRUE(FMails.Messages.empty());
}

}
}
