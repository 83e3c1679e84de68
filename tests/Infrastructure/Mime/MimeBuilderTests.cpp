/*
 * Builds mails from small sample accounts, messages and files and searches the resulting bytes for
 * the expected fields and encoded text; nothing is parsed back. The helpers supply a valid message
 * that the tests then alter, and the fixture writes real files to a temporary folder because
 * attachments are read from their stored path. Most tests use the finished bytes, while the Bcc
 * test takes the message object, which also knows the sender and recipients of the envelope. Input
 * that cannot be sent as given, such as a missing file or a line break in a subject, has to raise
 * an exception.
 */
#include "Infrastructure/Mime/MimeBuilder.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "../Net/TestPeers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <span>

namespace Velmora::Infrastructure {
namespace {

using Domain::TMailAccount;
using Domain::TMailAttachment;
using Domain::TMailMessage;
using ::testing::HasSubstr;
using ::testing::Not;

// The sender used when a message brings no sender of its own; receipts are directed to this
// address too.
TMailAccount Account()
{
    TMailAccount account;
    account.DisplayName = "Erika Mustermann";
    account.EmailAddress = "erika@example.test";
    return account;
}

// The second body line starts with a dot for the test on SMTP stuffing, the lines end in a bare LF
// so that the conversion to CR LF shows, and the fixed time keeps the Date field predictable.
TMailMessage Message()
{
    TMailMessage message;
    message.Subject = "Hallo";
    message.ToAddresses = "Max <max@example.test>; moritz@example.test";
    message.BodyText = "Erste Zeile\n.zweite Zeile beginnt mit Punkt\n";
    message.SentUtc = Core::TDateTime::Encode(2024, 1, 15, 10, 30);
    return message;
}

std::string HeaderBlock(const std::string& ABytes)
{
    // Adding 2 keeps the line end of the last field, so a search for a field together with its CR
    // LF also works for that one. For "A: b\r\n\r\nx" the search finds position 4, and the result
    // is the 6 characters "A: b\r\n".
    return ABytes.substr(0, ABytes.find("\r\n\r\n") + 2);
}

// The media types of every Content-Type field in order, lower-cased.
std::vector<std::string> ContentTypes(const std::string& ABytes)
{
    std::vector<std::string> types;
    // The first group ties the match to the start of a line. The second stops before a semicolon,
    // so "text/plain; charset=utf-8" gives "text/plain".
    std::regex field(R"((^|\n)Content-Type: ([A-Za-z0-9.+/-]+))", std::regex::icase);
    for (auto it = std::sregex_iterator(ABytes.begin(), ABytes.end(), field); it != std::sregex_iterator(); ++it)
        types.push_back(Core::AsciiLowerCase((*it)[2].str()));
    return types;
}

class MimeBuilderTest : public ::testing::Test {
protected:
    // The stored name gets a prefix, so a test can tell whether a value came from FileName or from
    // the path. The content depends on the name as well. Without AType the content type stays
    // empty, and the builder has to find one by itself.
    TMailAttachment File(const std::string& AName, bool AInline, const std::string& AType = "")
    {
        TMailAttachment attachment;
        attachment.FileName = AName;
        attachment.ContentType = AType;
        attachment.IsInline = AInline;
        attachment.LocalPath = FFolder.File("stored-" + AName);
        Testing::WriteFile(attachment.LocalPath, "content of " + AName);
        return attachment;
    }
    // Belongs to the fixture object, so each test writes into a folder of its own.
    Testing::TTempFolder FFolder;
};

TEST_F(MimeBuilderTest, PlainMessageIsRfc5322WithoutSmtpStuffing)
{
    std::string bytes = BuildMimeBytes(Account(), Message(), {});
    // Plain RFC 5322: CR LF everywhere, the body's leading dot is not doubled and there
    // is no terminating "." line; only the SMTP DATA phase adds those.
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Checks every LF by the character before it; the test i > 0 keeps the look back inside
        // the string.
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    EXPECT_THAT(bytes, HasSubstr("\r\n.zweite Zeile"));
    EXPECT_THAT(bytes, Not(HasSubstr("\r\n..zweite")));
    EXPECT_FALSE(bytes.ends_with("\r\n.\r\n"));
    std::string header = HeaderBlock(bytes);
    EXPECT_THAT(header, HasSubstr("From: Erika Mustermann <erika@example.test>\r\n"));
    EXPECT_THAT(header, HasSubstr("Subject: Hallo\r\n"));
    EXPECT_THAT(header, HasSubstr("MIME-Version: 1.0"));
    // Expected although the body is plain ASCII: charset and encoding do not depend on the text.
    EXPECT_THAT(header, HasSubstr("Content-Type: text/plain; charset=utf-8"));
    EXPECT_THAT(header, HasSubstr("Content-Transfer-Encoding: quoted-printable"));
    // Without a priority set, none of the priority fields is written; the search text also covers
    // X-Priority.
    EXPECT_THAT(header, Not(HasSubstr("Priority")));
}

TEST_F(MimeBuilderTest, BccOnlyInTheEnvelope)
{
    TMailMessage message = Message();
    message.CcAddresses = "Cc Person <cc@example.test>";
    // Separated by a comma, while the To field of the sample message uses a semicolon; both must
    // be split. One entry is a bare address and the other has a name.
    message.BccAddresses = "hidden@example.test, Geheim <secret@example.test>";
    auto built = BuildMimeMessage(Account(), message, {});
    std::string bytes = built->ToBytes();
    EXPECT_THAT(bytes, Not(HasSubstr("hidden@example.test")));
    EXPECT_THAT(bytes, Not(HasSubstr("secret@example.test")));
    EXPECT_THAT(bytes, Not(HasSubstr("Bcc:")));
    EXPECT_EQ(built->FromAddress(), "erika@example.test");
    // The order is To, Cc, Bcc, with display names removed. The hidden recipients appear here and
    // nowhere in the bytes.
    EXPECT_EQ(built->EnvelopeRecipients(),
        (std::vector<std::string> {"max@example.test", "moritz@example.test", "cc@example.test", "hidden@example.test", "secret@example.test"}));
}

// An address header without an address is left out, not written empty.
TEST_F(MimeBuilderTest, AddressHeadersWithoutAValueAreLeftOut)
{
    // Absent lists field starts including the line break before them, so that "Cc:" is not found
    // inside another field name.
    struct TCase {
        const char* Name;
        std::string To;
        std::string Cc;
        std::vector<std::string> Absent;
    };
    for (const TCase& c : std::vector<TCase> {
             { "no Cc", "max@example.test", "", { "\r\nCc:" } },
             { "blank Cc", "max@example.test", "  ", { "\r\nCc:" } },
             { "Bcc only", "", "", { "\r\nTo:", "\r\nCc:" } },
         }) {
        TMailMessage message = Message();
        message.ToAddresses = c.To;
        message.CcAddresses = c.Cc;
        // Every case keeps one recipient, so even the message without To and Cc can be sent.
        message.BccAddresses = "hidden@example.test";
        // The line break put in front lets the first field of the block be found by the same
        // pattern as the others.
        const std::string header = "\r\n" + HeaderBlock(BuildMimeBytes(Account(), message, {}));
        for (const std::string& absent : c.Absent)
            EXPECT_THAT(header, Not(HasSubstr(absent))) << c.Name;
        // Makes sure that a header was built at all; an empty one would pass the checks for absent
        // fields.
        EXPECT_THAT(header, HasSubstr("\r\nFrom: ")) << c.Name;
    }
}

TEST_F(MimeBuilderTest, StructureTable)
{
    // Expected lists the media types as they occur in the bytes, so each container comes directly
    // before its parts.
    struct TCase {
        const char* Name;
        bool Text, Html;
        int Inline, Attachments;
        std::vector<std::string> Expected;
    };
    // An inline file is used only along with HTML. HTML always gets a text alternative, even if
    // the body text is empty. A single attachment without a body needs no container, while two are
    // wrapped in multipart/mixed. With everything present, mixed holds the alternative and the
    // PDF, the alternative holds the text and the related part, and the related part holds the
    // HTML and its image.
    const std::vector<TCase> cases {
        {"text only", true, false, 0, 0, {"text/plain"}},
        {"text with inline file drops it", true, false, 1, 0, {"text/plain"}},
        {"html", true, true, 0, 0, {"multipart/alternative", "text/plain", "text/html"}},
        {"html with inline", false, true, 1, 0, {"multipart/alternative", "text/plain", "multipart/related", "text/html", "image/png"}},
        {"text with attachment", true, false, 0, 1, {"multipart/mixed", "text/plain", "application/pdf"}},
        {"html, inline and attachment", true, true, 1, 1,
            {"multipart/mixed", "multipart/alternative", "text/plain", "multipart/related", "text/html", "image/png", "application/pdf"}},
        {"one attachment only", false, false, 0, 1, {"application/pdf"}},
        {"two attachments only", false, false, 0, 2, {"multipart/mixed", "application/pdf", "application/pdf"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMailMessage message = Message();
        message.BodyText = c.Text ? "Text" : "";
        message.BodyHtml = c.Html ? "<p>Bild <img src=\"cid:logo\"></p>" : "";
        std::vector<TMailAttachment> files;
        // No content type is given, so image/png and application/pdf in the table have to come
        // from the file extensions.
        for (int i = 0; i < c.Inline; ++i)
            files.push_back(File("logo" + std::to_string(i) + ".png", true));
        for (int i = 0; i < c.Attachments; ++i)
            files.push_back(File("doc" + std::to_string(i) + ".pdf", false));
        EXPECT_EQ(ContentTypes(BuildMimeBytes(Account(), message, files)), c.Expected);
    }
}

TEST_F(MimeBuilderTest, HtmlOnlyCarriesTheViewerNoteAndRelatedType)
{
    TMailMessage message = Message();
    // Without a text body the plain part is filled with a note that an HTML viewer is needed.
    message.BodyText.clear();
    message.BodyHtml = "<p>Hi</p>";
    std::string bytes = BuildMimeBytes(Account(), message, {File("logo.png", true)});
    EXPECT_THAT(bytes, HasSubstr("Zum Anzeigen der Meldung ist ein HTML-Viewer erforderlich"));
    // The multipart/related container names the media type of its root part in this parameter.
    EXPECT_THAT(bytes, HasSubstr("type=\"text/html\""));
    EXPECT_THAT(bytes, HasSubstr("Content-Disposition: inline"));
}

TEST_F(MimeBuilderTest, AttachmentsGetContentIdFileNameAndBase64)
{
    TMailAttachment named = File("bericht.pdf", false, "application/pdf");
    // The id already has angle brackets, and they must not be doubled.
    named.ContentId = "<part1@example.test>";
    TMailAttachment unnamed = File("daten.csv", false);
    std::string bytes = BuildMimeBytes(Account(), Message(), {named, unnamed});
    EXPECT_THAT(bytes, HasSubstr("Content-Id: <part1@example.test>"));
    // Without an id of its own the part gets one from the stored file's name, which the prefix
    // makes visible; the file name shown to the recipient stays the original one.
    EXPECT_THAT(bytes, HasSubstr("Content-Id: <stored-daten.csv>"));
    EXPECT_THAT(bytes, HasSubstr("Content-Type: text/csv"));
    EXPECT_THAT(bytes, HasSubstr("filename=bericht.pdf"));
    EXPECT_THAT(bytes, HasSubstr("Content-Transfer-Encoding: base64"));
    EXPECT_THAT(bytes, HasSubstr("Y29udGVudCBvZiBiZXJpY2h0LnBkZg=="));  // "content of bericht.pdf"
}

TEST_F(MimeBuilderTest, ProtectedAttachmentGoesOutDecrypted)
{
    std::string root = FFolder.File("attachments");
    // The key is registered for the folder before anything is written there, as the file below
    // this root is to be stored protected.
    RegisterAttachmentKey(root, "mailbox-secret");
    std::string stored = root + "/vertrag.txt";
    std::string plain = "Vertragstext";
    WriteAttachmentBytes(stored, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(plain.data()), plain.size()), true);
    // Without this check the test would also pass for a file that had been stored as plain text.
    ASSERT_TRUE(IsAttachmentEnvelope(stored));
    TMailAttachment attachment;
    attachment.FileName = "vertrag.txt";
    attachment.ContentType = "text/plain";
    attachment.LocalPath = stored;
    std::string bytes = BuildMimeBytes(Account(), Message(), {attachment});
    // Twelve bytes give sixteen base64 characters without padding, so the whole text can be
    // searched for.
    EXPECT_THAT(bytes, HasSubstr("VmVydHJhZ3N0ZXh0"));  // base64 of the plaintext
}

// A meeting request keeps the method of its content type, so that the recipient's
// calendar takes the part for an invitation (RFC 6047).
TEST_F(MimeBuilderTest, AMeetingRequestKeepsItsMethodInTheContentType)
{
    const std::string file = FFolder.File("einladung.ics");
    {
        // The inner block closes the stream, so the file is complete before the builder reads it.
        // Binary mode keeps the CR LF as written.
        std::ofstream out(file, std::ios::binary);
        out << "BEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nEND:VCALENDAR\r\n";
    }
    TMailAttachment attachment;
    attachment.FileName = "einladung.ics";
    attachment.ContentType = "text/calendar; method=REQUEST; charset=UTF-8";
    attachment.LocalPath = file;
    const std::string bytes = BuildMimeBytes(Account(), Message(), {attachment});
    // The blank after each semicolon is optional in the pattern, as the spacing between parameters
    // does not matter.
    EXPECT_THAT(bytes, testing::ContainsRegex("Content-Type: text/calendar; ?method=REQUEST; ?charset=UTF-8"));
}

TEST_F(MimeBuilderTest, NonAsciiHeaderTextIsEncoded)
{
    TMailMessage message = Message();
    // The literal is split before "e" because this letter is a hex digit and would otherwise
    // become part of the escape \x9F.
    message.Subject = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln";
    message.FromName = "J\xC3\xBCrgen";
    std::string header = HeaderBlock(BuildMimeBytes(Account(), message, {}));
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // the comparison.
    for (char c : header)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << header;
    EXPECT_THAT(header, HasSubstr("Subject: =?"));
}

// The text parts carry the UTF-8 of the body whatever characters it holds: also a text
// whose characters all exist in ISO-8859-1 (a German mail without a euro sign).
TEST_F(MimeBuilderTest, TextPartsCarryUtf8ForEveryText)
{
    // Each pair is the body and its quoted-printable form. The umlaut ü is C3 BC in UTF-8 and so
    // becomes =C3=BC. The euro sign does not exist in ISO-8859-1, while the umlauts and the
    // no-break space do.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "f\xC3\xBCr J\xC3\xBCrgen", "f=C3=BCr J=C3=BCrgen" },
        { "3,50 \xE2\x82\xAC f\xC3\xBCr", "3,50 =E2=82=AC f=C3=BCr" },
        { "Preis\xC2\xA0" "50", "Preis=C2=A050" },
        { "plain ASCII", "plain ASCII" },
    };
    for (const auto& [body, encoded] : cases) {
        TMailMessage message = Message();
        message.BodyText = body;
        message.BodyHtml = "<p>" + body + "</p>";
        const std::string bytes = BuildMimeBytes(Account(), message, {});
        // The line breaks around the text tie this check to the plain part; the next one looks at
        // the HTML part.
        EXPECT_THAT(bytes, HasSubstr("\r\n" + encoded + "\r\n")) << bytes;
        EXPECT_THAT(bytes, HasSubstr("<p>" + encoded + "</p>")) << bytes;
        EXPECT_THAT(bytes, Not(HasSubstr("iso-8859-1"))) << bytes;
        // FC is the byte of ü in ISO-8859-1, so this would betray a body converted to that
        // charset.
        EXPECT_THAT(bytes, Not(HasSubstr("=FC"))) << bytes;
    }
}

TEST_F(MimeBuilderTest, MissingAttachmentFileFailsNamingIt)
{
    TMailAttachment gone = File("vertrag.pdf", false);
    std::remove(gone.LocalPath.c_str());
    // The list copies the path before the loop changes it. The first round has a path whose file
    // was deleted, the second an empty path.
    for (std::string path : {gone.LocalPath, std::string()}) {
        gone.LocalPath = path;
        try {
            BuildMimeBytes(Account(), Message(), {gone});
            FAIL() << "built without the attachment";
        } catch (const Core::EInvalidOperation& e) {
            // In the second round the path is empty, so the name can only come from FileName. The
            // user thus learns which attachment is missing.
            EXPECT_THAT(e.what(), HasSubstr("vertrag.pdf"));
            EXPECT_THAT(e.what(), HasSubstr("wurde nicht gefunden"));
        }
    }
}

TEST_F(MimeBuilderTest, LineBreaksInAddressesAndHeadersAreRefused)
{
    // A lambda without captures converts to this function pointer. Field is also the name expected
    // in the error text.
    struct TCase {
        const char* Field;
        void (*Set)(TMailMessage&);
    };
    // Between them the cases cover CR LF, a lone LF, a lone CR and a break at the very end. Bcc is
    // checked as well, although it never becomes a header.
    const std::vector<TCase> cases {
        {"To", [](TMailMessage& m) { m.ToAddresses = "a@example.test\r\nBcc: evil@example.test"; }},
        {"Bcc", [](TMailMessage& m) { m.BccAddresses = "a@example.test\nx"; }},
        {"Subject", [](TMailMessage& m) { m.Subject = "Hi\r\nX-Injected: 1"; }},
        {"From", [](TMailMessage& m) { m.FromName = "Name\rX"; }},
        {"Reply-To", [](TMailMessage& m) { m.ReplyToAddress = "r@example.test\n"; }},
    };
    for (const TCase& c : cases) {
        TMailMessage message = Message();
        c.Set(message);
        try {
            BuildMimeBytes(Account(), message, {});
            // Records the failure and goes on, so one accepted field does not hide the results for
            // the others.
            ADD_FAILURE() << c.Field << " accepted";
        } catch (const Core::EArgumentException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Das Feld ") + c.Field + " darf keinen Zeilenumbruch enthalten.");
        }
    }
}

TEST_F(MimeBuilderTest, SenderReceiptsPriorityAndMessageId)
{
    TMailMessage message = Message();
    // The blanks around the name are removed in the From field.
    message.FromName = " Vertretung ";
    message.FromAddress = "office@example.test";
    message.RequestDeliveryReceipt = true;
    message.RequestReadReceipt = true;
    message.Priority = Domain::mpHigh;
    message.ReplyToAddress = "antwort@example.test";
    message.InternetMessageId = "abc@example.test";
    std::string header = HeaderBlock(BuildMimeBytes(Account(), message, {}));
    EXPECT_THAT(header, HasSubstr("From: Vertretung <office@example.test>"));
    // Receipts go to the account's own address and not to the different sender set in this
    // message.
    EXPECT_THAT(header, HasSubstr("Return-Receipt-To: erika@example.test"));
    EXPECT_THAT(header, HasSubstr("Disposition-Notification-To: erika@example.test"));
    EXPECT_THAT(header, HasSubstr("Reply-To: antwort@example.test"));
    // Searched as one string, so the three fields must follow each other in this order.
    EXPECT_THAT(header, HasSubstr("Priority: urgent\r\nX-Priority: 2\r\nImportance: high"));
    // The id was given without angle brackets and gets them here.
    EXPECT_THAT(header, HasSubstr("Message-Id: <abc@example.test>"));

    message.Priority = Domain::mpLow;
    // An empty id makes the builder create one. Two builds of the same message must not share it,
    // so the header is built twice.
    message.InternetMessageId.clear();
    std::string first = HeaderBlock(BuildMimeBytes(Account(), message, {}));
    std::string second = HeaderBlock(BuildMimeBytes(Account(), message, {}));
    EXPECT_THAT(first, HasSubstr("Priority: non-urgent\r\nX-Priority: 4\r\nImportance: low"));
    // The generated id is a group of uppercase hex digits in the pattern 8-4-4-4-12 before a fixed
    // domain; only the part before the @ is captured and compared.
    std::regex id(R"(Message-Id: <([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})@velmora\.local>)");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(first, a, id)) << first;
    ASSERT_TRUE(std::regex_search(second, b, id)) << second;
    EXPECT_NE(a[1].str(), b[1].str());
}

// An answer names the message it answers and its thread; a folded value of a received
// header goes out as one line of ids and cannot start a header of its own.
TEST_F(MimeBuilderTest, ThreadHeadersOfAnAnswer)
{
    TMailMessage message = Message();
    message.InReplyTo = "<b@example.test>";
    // The second line starts with a blank and continues the field. The third does not, so written
    // as it stands it would begin a Bcc field.
    message.References = "<a@example.test>\r\n <b@example.test>\r\nBcc: eve@example.test";
    const std::string header = HeaderBlock(BuildMimeBytes(Account(), message, {}));
    EXPECT_THAT(header, HasSubstr("\r\nIn-Reply-To: <b@example.test>\r\n"));
    // The fold between the two ids has become a single blank. Unlike a line break in the subject,
    // one in this value does not raise an error.
    EXPECT_THAT(header, HasSubstr("\r\nReferences: <a@example.test> <b@example.test>"));
    EXPECT_THAT(header, Not(HasSubstr("\nBcc:")));
    // A new message carries neither.
    const std::string plain = HeaderBlock(BuildMimeBytes(Account(), Message(), {}));
    EXPECT_THAT(plain, Not(HasSubstr("In-Reply-To")));
    EXPECT_THAT(plain, Not(HasSubstr("References")));
}

TEST_F(MimeBuilderTest, DateUsesTheOffsetInForceAtThatInstant)
{
    const char* previous = std::getenv("TZ");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    std::string saved = previous ? previous : "";
    setenv("TZ", "Europe/Berlin", 1);
    // Makes the C library take over the changed TZ value; it is called again after the old value
    // is restored.
    tzset();
    TMailMessage winter = Message();
    winter.SentUtc = Core::TDateTime::Encode(2024, 1, 15, 10, 30);
    TMailMessage summer = Message();
    summer.SentUtc = Core::TDateTime::Encode(2024, 7, 15, 10, 30);
    std::string winterHeader = HeaderBlock(BuildMimeBytes(Account(), winter, {}));
    std::string summerHeader = HeaderBlock(BuildMimeBytes(Account(), summer, {}));
    // A variable that was not set is removed again and not set to an empty text, which would mean
    // something else to the C library.
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // 10:30 UTC is 11:30 in Berlin in January and 12:30 in July. Both mails are built in the same
    // run, so the offset must come from the sending time and not from the current date.
    EXPECT_THAT(winterHeader, HasSubstr("Date: Mon, 15 Jan 2024 11:30:00 +0100"));
    EXPECT_THAT(summerHeader, HasSubstr("Date: Mon, 15 Jul 2024 12:30:00 +0200"));
}

}
}
