// .eml files: a stored message written with the MIME builder and read back by Python's
// email package, and .eml files imported into the store with their attachments.

#include "FilesTestSupport.h"

#include "Core/Base64.h"
#include "Infrastructure/Files/MessageFiles.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <filesystem>

namespace Velmora::Infrastructure {
namespace {

using FilesTesting::NewStoredMessage;
using FilesTesting::ReadWithFilePeer;
using FilesTesting::TFilesProfile;

// The length 16 is needed because the literal holds NUL bytes: built from the bare pointer, the
// string would end after the first 8 bytes. With the 300 bytes of 0xA5 the content is 316 bytes
// that are not valid text, so a text conversion on the way would show.
const std::string EmlImageBytes = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(300, '\xA5');
// 9 + 5000 + 7 = 5016 bytes, with one line far beyond the 998 characters mail allows, so the part
// has to be encoded to pass through unchanged.
const std::string EmlPdfBytes = "%PDF-1.4\n" + std::string(5000, 'x') + "\n%%EOF\n";

// Members are initialised in declaration order, and the order matters: the profile must be open
// before the message is stored, and the attachments need the message's id.
struct TEmlRoundTrip : ::testing::Test {
    TFilesProfile Profile;
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
    // and the "be" of "ber" would be read as part of it. The umlauts and quotes make the subject
    // need header encoding.
    Domain::TMailMessage Message = NewStoredMessage(Profile, "Bericht \xC3\xBC" "ber \"M\xC3\xA4rz\"");
    // The Content-ID makes AddAttachment mark the image as inline. It is the one the stored HTML
    // body refers to as cid:, there without the angle brackets.
    Domain::TMailAttachment Image
        = Profile.AddAttachment(Message, "bild.png", "image/png", EmlImageBytes, "<bild1@example.test>");
    Domain::TMailAttachment Pdf = Profile.AddAttachment(Message, "bericht.pdf", "application/pdf", EmlPdfBytes);
    std::string File = Profile.Temp / "export/neu/bericht.eml";
};

TEST_F(TEmlRoundTrip, PythonEmailReadsTheExportedMessage)
{
    // The source file is encrypted on disk, so the plain bytes expected below show that the export
    // read it through the protection.
    ASSERT_TRUE(IsAttachmentEnvelope(Image.LocalPath));
    ExportMessageToEml(Profile.Mails(), Profile.Account, Message, File);

    const nlohmann::json seen = ReadWithFilePeer("eml", File);
    EXPECT_EQ(seen["subject"], Message.Subject);
    EXPECT_EQ(seen["from"], "Kim Berger <kim@example.test>");
    EXPECT_EQ(seen["to"], "Lou Ahrens <lou@example.test>");
    EXPECT_EQ(seen["cc"], "cc@example.test");
    // The builder is the one that prepares messages for SMTP: Bcc stays in the envelope.
    EXPECT_EQ(seen["bcc"], "");
    EXPECT_EQ(seen["message_id"], Message.InternetMessageId);
    // The stored body has CRLF between the two lines; the reader reports a bare line feed.
    EXPECT_EQ(seen["plain"], "Hallo Lou,\nanbei das Bild.");
    EXPECT_NE(seen["html"].get<std::string>().find("cid:bild1@example.test"), std::string::npos);
    // This has to stop the test on failure, since indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(seen["attachments"].size(), 2u) << seen.dump();
    EXPECT_EQ(seen["attachments"][0]["filename"], "bild.png");
    EXPECT_EQ(seen["attachments"][0]["content_id"], "<bild1@example.test>");
    // The peer hands contents over as base64 because JSON strings cannot carry arbitrary bytes
    // such as 0x89 or 0xA5.
    EXPECT_EQ(Core::Base64Decode(seen["attachments"][0]["base64"].get<std::string>()), EmlImageBytes);
    EXPECT_EQ(seen["attachments"][1]["filename"], "bericht.pdf");
    EXPECT_EQ(Core::Base64Decode(seen["attachments"][1]["base64"].get<std::string>()), EmlPdfBytes);
    EXPECT_TRUE(seen["defects"].empty()) << seen.dump();
}

// The same file is imported twice. Both imports carry the same Message-ID and still become
// separate messages, so the import does not merge by that header.
TEST_F(TEmlRoundTrip, ImportGivesTheMessageBackInAnotherFolder)
{
    ExportMessageToEml(Profile.Mails(), Profile.Account, Message, File);
    const Domain::TMailMessage first = ImportEmlMessage(Profile.Mails(), File, Profile.Root, Profile.Account.Id, Profile.Archive.Id);
    const Domain::TMailMessage second = ImportEmlMessage(Profile.Mails(), File, Profile.Root, Profile.Account.Id, Profile.Archive.Id);

    Domain::TMailMessage stored;
    // The expectations below use the record read back from the store, not the one the import
    // returned.
    ASSERT_TRUE(Profile.Mails().TryGetMessage(first.Id, stored));
    EXPECT_EQ(stored.FolderId, Profile.Archive.Id);
    EXPECT_EQ(stored.Subject, Message.Subject);
    EXPECT_EQ(stored.FromName, "Kim Berger");
    EXPECT_EQ(stored.FromAddress, "kim@example.test");
    EXPECT_EQ(stored.ToAddresses, "Lou Ahrens <lou@example.test>");
    EXPECT_EQ(stored.CcAddresses, "cc@example.test");
    EXPECT_EQ(stored.InternetMessageId, Message.InternetMessageId);
    EXPECT_EQ(stored.BodyKind, Domain::mbkHtml);
    EXPECT_NE(stored.BodyHtml.find("cid:bild1@example.test"), std::string::npos);
    EXPECT_EQ(stored.BodyText.substr(0, 25), "Hallo Lou,\r\nanbei das Bil");
    // CR and LF each become a blank, so the prefix stays 25 characters long, as in the body. The
    // original's preview has a single blank here, which shows that the import builds its own from
    // the body.
    EXPECT_EQ(stored.Preview.substr(0, 25), "Hallo Lou,  anbei das Bil");
    // The original was stored as read; that state does not travel with the file.
    EXPECT_FALSE(stored.IsRead);
    EXPECT_TRUE(stored.HasAttachments);
    // The Date header carries the local offset of the writer; the stored value is UTC.
    EXPECT_EQ(stored.ReceivedUtc, Message.ReceivedUtc);
    EXPECT_EQ(stored.SentUtc, Message.ReceivedUtc);
    // No References: the subject keys the conversation, so both imports share one.
    EXPECT_NE(first.Id, second.Id);
    // The key is the subject in lower case. The random ConversationId of the exported message is
    // not carried over.
    EXPECT_EQ(stored.ConversationId, Core::StableEntityId("eml-conversation", "bericht \xC3\xBC" "ber \"m\xC3\xA4rz\""));
    EXPECT_EQ(second.ConversationId, first.ConversationId);

    // Parts of the builder's message: text/plain 0, text/html 1, the image 2, the PDF 3.
    const std::vector<Domain::TMailAttachment> attachments = Profile.Mails().GetAttachments(first.Id);
    ASSERT_EQ(attachments.size(), 2u);
    const std::string folder = Profile.Root + "/" + first.Id;
    // The order of GetAttachments is not relied on: the image is picked by name and the other
    // entry is taken as the PDF.
    const Domain::TMailAttachment* image = attachments[0].FileName == "bild.png" ? &attachments[0] : &attachments[1];
    const Domain::TMailAttachment* pdf = image == &attachments[0] ? &attachments[1] : &attachments[0];
    EXPECT_EQ(image->LocalPath, folder + "/0002-bild.png");
    EXPECT_EQ(pdf->LocalPath, folder + "/0003-bericht.pdf");
    EXPECT_TRUE(image->IsInline);
    EXPECT_EQ(image->ContentId, "<bild1@example.test>");
    EXPECT_EQ(image->ContentType, "image/png");
    // The builder gives every file part a Content-ID, and a part with one reads as inline.
    EXPECT_FALSE(pdf->ContentId.empty());
    // The size is that of the decoded content, 5016 bytes, not of its base64 form or of the
    // encrypted file.
    EXPECT_EQ(pdf->SizeBytes, static_cast<int64_t>(EmlPdfBytes.size()));
    // Encrypted on disk below the protected root, plain through the protection.
    EXPECT_TRUE(IsAttachmentEnvelope(image->LocalPath));
    EXPECT_TRUE(IsAttachmentEnvelope(pdf->LocalPath));
    const std::vector<uint8_t> imageBytes = ReadAttachmentBytes(image->LocalPath);
    EXPECT_EQ(std::string(imageBytes.begin(), imageBytes.end()), EmlImageBytes);
    const std::vector<uint8_t> pdfBytes = ReadAttachmentBytes(pdf->LocalPath);
    EXPECT_EQ(std::string(pdfBytes.begin(), pdfBytes.end()), EmlPdfBytes);
}

struct TEmlImport : ::testing::Test {
    TFilesProfile Profile;
    // Each call writes to a file name of its own, so a test can import several texts. The message
    // comes back through the parameter, the path as the result.
    std::string Import(const std::string& AText, Domain::TMailMessage& AMessage)
    {
        const std::string file = Profile.Temp / (Core::NewEntityId() + ".eml");
        Testing::WriteFile(file, AText);
        AMessage = ImportEmlMessage(Profile.Mails(), file, Profile.Root, Profile.Account.Id, Profile.Inbox.Id);
        return file;
    }
};

// A text part and two attachments: files 0001-… and 0002-… by part position; names
// with a path keep their last component.
TEST_F(TEmlImport, AttachmentsAreNumberedByPartPosition)
{
    Domain::TMailMessage m;
    // After C++ escaping the last file name stands in the header as ..\\x\\zwei.bin; unquoting the
    // header value gives ..\x\zwei.bin, of which zwei.bin remains. The first attachment is
    // text/plain as well, but its disposition keeps it from being taken as the body.
    Import("From: a@example.test\r\nTo: b@example.test, C <c@example.test>\r\nBcc: d@example.test\r\n"
           "Subject: Anlagen\r\nReferences: <r1@example.test> <r2@example.test>\r\n"
           "Date: Sat, 14 Mar 2026 10:00:00 +0200\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nText\r\n"
           "--b\r\nContent-Type: text/plain; name=\"eins.txt\"\r\nContent-Disposition: attachment; filename=\"eins.txt\"\r\n\r\nerste\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"..\\\\x\\\\zwei.bin\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--b--\r\n",
        m);
    const std::vector<Domain::TMailAttachment> attachments = Profile.Mails().GetAttachments(m.Id);
    ASSERT_EQ(attachments.size(), 2u);
    std::vector<std::string> paths {attachments[0].LocalPath, attachments[1].LocalPath};
    // The paths differ first in the part number, so sorting them puts them in part order whatever
    // order the store returns.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths[0], Profile.Root + "/" + m.Id + "/0001-eins.txt");
    EXPECT_EQ(paths[1], Profile.Root + "/" + m.Id + "/0002-zwei.bin");
    const std::vector<uint8_t> bytes = ReadAttachmentBytes(paths[1]);
    // AAEC decodes to the bytes 0, 1, 2. The explicit length is needed because the first one is
    // NUL.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("\0\1\2", 3));
    EXPECT_EQ(m.BodyKind, Domain::mbkPlainText);
    EXPECT_EQ(m.BccAddresses, "d@example.test");
    // With References present, the whole header value is the key and the subject "Anlagen" plays
    // no part.
    EXPECT_EQ(m.ConversationId, Core::StableEntityId("eml-conversation", "<r1@example.test> <r2@example.test>"));
    // 10:00 at +02:00.
    EXPECT_EQ(m.ReceivedUtc, Core::TDateTime::Encode(2026, 3, 14, 8, 0, 0));
}

// An HTML-only message previews its markup; a message without a date gets the time of
// the import; one without References and subject shares the empty subject's conversation.
TEST_F(TEmlImport, HtmlOnlyWithoutDateOrSubject)
{
    const Core::TDateTime before = Core::TDateTime::Now();
    Domain::TMailMessage m;
    Import("From: a@example.test\r\nMIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Nur\r\nHTML</p>\r\n", m);
    EXPECT_EQ(m.BodyKind, Domain::mbkHtml);
    // The line end inside the markup becomes two blanks, one for CR and one for LF: 13 characters
    // up to the "<" of the closing tag.
    EXPECT_EQ(m.Preview.substr(0, 13), "<p>Nur  HTML<");
    EXPECT_FALSE(m.HasAttachments);
    // The time must lie between the clock readings before and after the import, widened by a
    // second at either end.
    EXPECT_GE(m.ReceivedUtc, before.AddSeconds(-1));
    EXPECT_LE(m.ReceivedUtc, Core::TDateTime::Now().AddSeconds(1));
    EXPECT_EQ(m.ConversationId, Core::StableEntityId("eml-conversation", ""));
}

TEST_F(TEmlImport, MissingFileRaisesAndStoresNothing)
{
    EXPECT_THROW(ImportEmlMessage(Profile.Mails(), Profile.Temp / "fehlt.eml", Profile.Root, Profile.Account.Id, Profile.Inbox.Id),
        Core::Exception);
    // This fixture stores no message of its own, so a count of zero shows that the failed import
    // left none behind.
    EXPECT_EQ(Profile.InMailbox("SELECT count(*) FROM messages"), 0);
}

}
}
