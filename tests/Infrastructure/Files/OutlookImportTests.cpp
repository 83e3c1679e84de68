// Outlook files into the store: .msg and .oft files of the writer read back field by
// field, a .msg of the layout Outlook itself writes (recipient storages, 8-bit strings in
// a code page, an Exchange sender, a conversation index, user-defined fields), a .pst
// written for the test by peers/make_pst.py and read through libpff, the walk over a data
// file's folders with a scripted tree, and what a .pst that libpff cannot open gives.

#include "FilesTestSupport.h"

#include "Core/Utf8.h"

#include "Infrastructure/Files/OutlookFiles.h"
#include "Infrastructure/Files/OutlookImport.h"
#include "Infrastructure/Files/OutlookItemProperties.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Files/MessageFileService.h"
#include "Infrastructure/Files/MessageFiles.h"
#include "Infrastructure/Files/OutlookMsg.h"

#include <algorithm>
#include <stdexcept>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <map>

namespace Velmora::Infrastructure {
namespace {

std::string Utf16(std::string_view AUtf8)
{
    std::string bytes;
    for (char16_t u : Core::Utf8ToUtf16(AUtf8)) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

TMsgProperty Fixed(uint32_t ATag, uint64_t AValue)
{
    TMsgProperty p;
    p.Tag = ATag;
    p.FixedValue = AValue;
    return p;
}

TMsgProperty Variable(uint32_t ATag, std::string AData)
{
    TMsgProperty p;
    p.Tag = ATag;
    p.Data = std::move(AData);
    p.IsVariable = true;
    p.IsUnicode = (ATag & 0xFFFF) == 0x001F;
    return p;
}

uint64_t FileTime(Core::TDateTime AValue) { return (static_cast<uint64_t>(AValue.UnixMilliseconds()) + 11644473600000ull) * 10000ull; }

struct TOutlookImport : ::testing::Test {
    FilesTesting::TFilesProfile Profile;

    // The messages of the folder with their attachments, by subject.
    std::vector<Domain::TMailMessage> Messages(const Core::TEntityId& AFolderId)
    {
        std::vector<Domain::TMailMessage> out;
        for (const Domain::TMailMessage& summary : Profile.Mails().GetMessages(AFolderId, "")) {
            Domain::TMailMessage full;
            EXPECT_TRUE(Profile.Mails().TryGetMessage(summary.Id, full));
            out.push_back(full);
        }
        return out;
    }
    std::map<std::string, std::string> AttachmentContents(const Core::TEntityId& AMessageId)
    {
        std::map<std::string, std::string> out;
        for (const Domain::TMailAttachment& a : Profile.Mails().GetAttachments(AMessageId)) {
            const std::vector<uint8_t> bytes = ReadAttachmentBytes(a.LocalPath);
            out[a.FileName] = std::string(bytes.begin(), bytes.end());
            EXPECT_TRUE(IsAttachmentEnvelope(a.LocalPath)) << a.LocalPath;
            EXPECT_EQ(a.SizeBytes, static_cast<int64_t>(bytes.size())) << a.FileName;
        }
        return out;
    }
};

// A message written as .msg comes back with what the file holds: the recipients as
// stored, both bodies (German HTML through the code page), the times, the attachments
// under their names (the second of one name with "-2", a nameless one as "Anlage").
TEST_F(TOutlookImport, MsgOfTheWriterRoundTrip)
{
    Domain::TMailMessage m = FilesTesting::NewStoredMessage(Profile, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln");
    m.BodyHtml = "<p>Sch\xC3\xB6nen Gru\xC3\x9F, 5 \xE2\x82\xAC</p><img src=\"cid:bild1@example.test\">";
    m.SentUtc = Core::TDateTime::Encode(2026, 3, 14, 9, 20, 0);
    // In the order written; the second of one name and a nameless one as the file names them.
    const Domain::TMailAttachment first = Profile.AddAttachment(m, "daten.bin", "application/octet-stream", std::string("\0\1\2\3", 4));
    Domain::TMailAttachment second = Profile.AddAttachment(m, "daten-b.bin", "text/plain", "zweite");
    second.FileName = "daten.bin";
    Domain::TMailAttachment nameless = Profile.AddAttachment(m, "ohne-namen.dat", "", "ohne Namen");
    nameless.FileName.clear();
    const Domain::TMailAttachment image = Profile.AddAttachment(m, "bild.png", "image/png", "\x89PNG", "bild1@example.test");
    const std::vector<Domain::TMailAttachment> attachments {first, second, nameless, image};
    const std::string file = Profile.Temp / "rund.msg";
    ExportMessageToMsg(m, attachments, file);

    int reports = 0;
    const Application::TOutlookImportResult result = ImportOutlookFile(file, &Profile.Mails(), Profile.Account.Id,
        Profile.Archive.Id, Profile.Root, [&](const std::string&, int32_t, int32_t ATotal) {
            ++reports;
            EXPECT_EQ(ATotal, 1);
        });
    EXPECT_EQ(result.MessageCount, 1);
    EXPECT_EQ(result.FolderCount, 0);
    EXPECT_EQ(result.SkippedItemCount, 0);
    EXPECT_FALSE(result.Cancelled);
    EXPECT_GT(reports, 0);

    const std::vector<Domain::TMailMessage> imported = Messages(Profile.Archive.Id);
    ASSERT_EQ(imported.size(), 1u);
    const Domain::TMailMessage& i = imported[0];
    EXPECT_NE(i.Id, m.Id);
    EXPECT_EQ(i.AccountId, Profile.Account.Id);
    EXPECT_EQ(i.Subject, m.Subject);
    EXPECT_EQ(i.FromName, m.FromName);
    EXPECT_EQ(i.FromAddress, m.FromAddress);
    EXPECT_EQ(i.ToAddresses, m.ToAddresses);
    EXPECT_EQ(i.CcAddresses, m.CcAddresses);
    EXPECT_EQ(i.BccAddresses, ""); // the .msg writer keeps no Bcc
    EXPECT_EQ(i.BodyText, m.BodyText);
    EXPECT_EQ(i.BodyHtml, m.BodyHtml);
    EXPECT_EQ(i.BodyKind, Domain::mbkHtml);
    // CR and LF each become a blank.
    EXPECT_EQ(i.Preview, "Hallo Lou,  anbei das Bild.");
    EXPECT_EQ(i.InternetMessageId, m.InternetMessageId);
    EXPECT_EQ(i.ReceivedUtc, m.ReceivedUtc);
    EXPECT_EQ(i.SentUtc, m.SentUtc);
    EXPECT_TRUE(i.IsRead);
    EXPECT_FALSE(i.IsFlagged);
    EXPECT_EQ(i.Priority, Domain::mpNormal);
    EXPECT_EQ(i.NativeMessageClass, "IPM.Note");
    EXPECT_EQ(i.NativePropertiesJson, "");
    // No conversation key in the file: the message stands alone.
    EXPECT_EQ(i.ConversationId, i.Id);
    EXPECT_TRUE(i.HasAttachments);
    EXPECT_EQ(AttachmentContents(i.Id), (std::map<std::string, std::string> {{"daten.bin", std::string("\0\1\2\3", 4)},
                                            {"daten-2.bin", "zweite"}, {"Anlage", "ohne Namen"}, {"bild.png", "\x89PNG"}}));
    for (const Domain::TMailAttachment& a : Profile.Mails().GetAttachments(i.Id)) {
        if (a.FileName == "bild.png") {
            EXPECT_EQ(a.ContentType, "image/png");
            EXPECT_EQ(a.ContentId, "bild1@example.test");
            EXPECT_TRUE(a.IsInline);
        } else if (a.FileName == "Anlage") {
            EXPECT_EQ(a.ContentType, "application/octet-stream");
        }
        EXPECT_EQ(std::filesystem::path(a.LocalPath).parent_path(), std::filesystem::path(Profile.Root) / i.Id);
    }
    // The written file is private, as every export of mail is.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The same file imported again brings nothing twice.
    EXPECT_EQ(ImportOutlookFile(file, &Profile.Mails(), Profile.Account.Id, Profile.Archive.Id, Profile.Root, {}).MessageCount, 0);
    EXPECT_EQ(Messages(Profile.Archive.Id).size(), 1u);
}

// A template keeps its class, importance, Bcc and user-defined fields; the file is one
// that msgconvert reads and whose root storage has Outlook's template class.
TEST_F(TOutlookImport, OftOfTheWriterRoundTrip)
{
    Domain::TMailMessage m = FilesTesting::NewStoredMessage(Profile, "Vorlage Angebot");
    m.NativeMessageClass = "IPM.Note.Angebot";
    m.Priority = Domain::mpHigh;
    m.NativePropertiesJson = "[{\"name\":\"Kunde\",\"type\":1,\"value\":\"M\\u00FCller & S\\u00F6hne\"},"
                             "{\"name\":\"Betrag\",\"type\":\"3\",\"value\":\"1234.5\"},"
                             "{\"name\":\"Frist\",\"type\":5,\"value\":\"2026-04-01T12:30:00.000Z\"},"
                             "{\"name\":\"Bezahlt\",\"type\":6,\"value\":\"TRUE\"},"
                             "{\"name\":\"Posten\",\"type\":20,\"value\":\"-7\"},"
                             "{\"name\":\"Stunden\",\"type\":20,\"value\":\"viele\"},"
                             "{\"name\":\"\",\"type\":1,\"value\":\"ohne Namen\"},"
                             "{\"name\":\"Notiz\"}]";
    Profile.AddAttachment(m, "preise.txt", "text/plain", "Preis: 100 EUR\n");
    const std::string file = Profile.Temp / "vorlage.oft";
    ExportOutlookTemplate(m, Profile.Mails().GetAttachments(m.Id), file);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(Profile.Temp / "")))
        if (entry.path().string().find(".partial.oft") != std::string::npos)
            left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty());

    if (FilesTesting::FilePeerHas("olefile")) {
        std::string clsid;
        ASSERT_EQ(Testing::RunProgram({"/usr/bin/python3", "-c", "import olefile,sys; print(olefile.OleFileIO(sys.argv[1]).root.clsid)", file},
                      &clsid),
            0);
        EXPECT_EQ(Core::TrimCopy(clsid), "0006F046-0000-0000-C000-000000000046");
    }
    if (Testing::ProgramExists("msgconvert")) {
        const std::string eml = Profile.Temp / "vorlage.eml";
        std::string output;
        ASSERT_EQ(Testing::RunProgram({"msgconvert", "--outfile", eml, file}, &output), 0) << output;
        const nlohmann::json seen = FilesTesting::ReadWithFilePeer("eml", eml);
        EXPECT_EQ(seen["subject"], "Vorlage Angebot");
        ASSERT_EQ(seen["attachments"].size(), 1u) << seen.dump();
        EXPECT_EQ(seen["attachments"][0]["filename"], "preise.txt");
    }

    const Application::TOutlookImportResult result
        = ImportOutlookFile(file, &Profile.Mails(), Profile.Account.Id, Profile.Archive.Id, Profile.Root);
    EXPECT_EQ(result.MessageCount, 1);
    const std::vector<Domain::TMailMessage> imported = Messages(Profile.Archive.Id);
    ASSERT_EQ(imported.size(), 1u);
    const Domain::TMailMessage& i = imported[0];
    EXPECT_EQ(i.NativeMessageClass, "IPM.Note.Angebot");
    EXPECT_EQ(i.Priority, Domain::mpHigh);
    EXPECT_EQ(i.BccAddresses, "bcc@example.test");
    EXPECT_EQ(i.Subject, "Vorlage Angebot");
    EXPECT_EQ(i.BodyHtml, m.BodyHtml);
    // Each field by its type; what did not read as its type comes back as text, an
    // element without a name is left out.
    EXPECT_EQ(i.NativePropertiesJson,
        "[{\"name\":\"Kunde\",\"type\":1,\"value\":\"M\\u00FCller & S\\u00F6hne\"},"
        "{\"name\":\"Betrag\",\"type\":3,\"value\":\"1234.5\"},"
        "{\"name\":\"Frist\",\"type\":5,\"value\":\"2026-04-01T12:30:00.000Z\"},"
        "{\"name\":\"Bezahlt\",\"type\":6,\"value\":\"true\"},"
        "{\"name\":\"Posten\",\"type\":20,\"value\":\"-7\"},"
        "{\"name\":\"Stunden\",\"type\":1,\"value\":\"viele\"},"
        "{\"name\":\"Notiz\",\"type\":1,\"value\":\"\"}]");
    EXPECT_EQ(AttachmentContents(i.Id), (std::map<std::string, std::string> {{"preise.txt", "Preis: 100 EUR\n"}}));
}

// The layout Outlook writes: recipient storages (To, Cc, Bcc), 8-bit strings in the
// message's code page, HTML in Windows-1252 named by PidTagInternetCodepage, an Exchange
// sender with its SMTP address, unread and flagged, low importance, a conversation
// index, a user-defined field beside Outlook's categories, an embedded message that is
// not stored.
TEST_F(TOutlookImport, MsgInOutlooksLayout)
{
    const Core::TDateTime received = Core::TDateTime::Encode(2025, 11, 2, 17, 45, 10);
    TMsgFileContent content;
    content.Names = {"Keywords", "Projekt", "http://schemas.microsoft.com/mapi/string/x"};
    std::string index = std::string("\x01\xD9\x00\x00\x00\x00", 6);
    for (int b = 0; b < 16; ++b)
        index += static_cast<char>(0xA0 + b);
    content.Message = {
        Fixed(0x3FFD0003, 1252), Fixed(0x3FDE0003, 1252),
        Variable(0x001A001E, "IPM.Note"),
        Variable(0x0037001E, "Bericht f\xFCr M\xE4rz"),
        Variable(0x0C1A001F, Utf16("J\xC3\xBCrgen Vogt")),
        Variable(0x0C1E001F, Utf16("EX")),
        Variable(0x0C1F001F, Utf16("/O=FIRMA/OU=EXCHANGE/CN=RECIPIENTS/CN=JVOGT")),
        Variable(0x5D01001F, Utf16("juergen.vogt@firma.example")),
        Variable(0x0E04001F, Utf16("Anna Berg")),
        Variable(0x1000001F, Utf16("Guten Tag,\r\nder Bericht f\xC3\xBCr M\xC3\xA4rz.")),
        Variable(0x10130102, "<p>Bericht f\xFCr M\xE4rz \x80</p>"),
        Fixed(0x0E060040, FileTime(received)),
        Fixed(0x0E070003, 0), // unread
        Fixed(0x10900003, 2), // flagged
        Fixed(0x00170003, 0), // low
        Variable(0x00710102, index),
        Variable(0x8000101F, std::string()), // the categories, a multi-valued string
        Variable(0x8001001F, Utf16("Nordstern")),
        Variable(0x8002001F, Utf16("kein Feld")),
    };
    content.Recipients = {
        {Fixed(0x0C150003, 1), Variable(0x3001001F, Utf16("Anna Berg")), Variable(0x3002001F, Utf16("SMTP")),
            Variable(0x3003001F, Utf16("anna@example.test"))},
        {Fixed(0x0C150003, 2), Variable(0x3001001F, Utf16("Team; Vertrieb")), Variable(0x3002001F, Utf16("EX")),
            Variable(0x3003001F, Utf16("/O=FIRMA/CN=VERTRIEB")), Variable(0x39FE001F, Utf16("vertrieb@firma.example"))},
        {Fixed(0x0C150003, 3), Variable(0x3001001F, Utf16("geheim@example.test")), Variable(0x3003001F, Utf16("geheim@example.test"))},
    };
    content.Attachments = {
        {Fixed(0x37050003, 1), Variable(0x3704001E, "BERICHT.PDF"), Variable(0x3707001E, "Bericht M\xE4rz.pdf"),
            Variable(0x370E001E, "application/pdf"), Variable(0x37010102, "%PDF-1.4")},
        {Fixed(0x37050003, 5), Variable(0x3001001F, Utf16("Weitergeleitet"))},
    };
    const std::string file = Profile.Temp / "outlook.msg";
    WriteMsgPropertyFile(file, content);

    const Application::TOutlookImportResult result
        = ImportOutlookFile(file, &Profile.Mails(), Profile.Account.Id, Profile.Inbox.Id, Profile.Root);
    EXPECT_EQ(result.MessageCount, 1);
    Domain::TMailMessage i;
    for (const Domain::TMailMessage& candidate : Messages(Profile.Inbox.Id))
        if (candidate.Subject == "Bericht f\xC3\xBCr M\xC3\xA4rz")
            i = candidate;
    ASSERT_FALSE(i.Id.empty());
    EXPECT_EQ(i.FromName, "J\xC3\xBCrgen Vogt");
    EXPECT_EQ(i.FromAddress, "juergen.vogt@firma.example");
    EXPECT_EQ(i.ToAddresses, "Anna Berg <anna@example.test>");
    EXPECT_EQ(i.CcAddresses, "\"Team; Vertrieb\" <vertrieb@firma.example>");
    EXPECT_EQ(i.BccAddresses, "geheim@example.test");
    EXPECT_EQ(i.BodyHtml, "<p>Bericht f\xC3\xBCr M\xC3\xA4rz \xE2\x82\xAC</p>");
    EXPECT_EQ(i.Preview, "Guten Tag,  der Bericht f\xC3\xBCr M\xC3\xA4rz.");
    EXPECT_EQ(i.ReceivedUtc, received);
    EXPECT_TRUE(i.SentUtc.IsNone());
    EXPECT_FALSE(i.IsRead);
    EXPECT_TRUE(i.IsFlagged);
    EXPECT_EQ(i.Priority, Domain::mpLow);
    EXPECT_EQ(i.ConversationId, Core::StableEntityId("outlook-import-conversation", "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"));
    EXPECT_EQ(i.NativePropertiesJson, "[{\"name\":\"Projekt\",\"type\":1,\"value\":\"Nordstern\"}]");
    EXPECT_EQ(AttachmentContents(i.Id), (std::map<std::string, std::string> {{"Bericht M\xC3\xA4rz.pdf", "%PDF-1.4"}}));
    EXPECT_EQ(Profile.Mails().GetAttachments(i.Id).at(0).ContentType, "application/pdf");
}

// PidTagRtfCompressed in the form Outlook stores it, literals only, closed by the
// reference to the write position.
std::string CompressedRtf(const std::string& ARaw)
{
    auto le32 = [](uint32_t AValue) {
        std::string out;
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>((AValue >> (8 * b)) & 0xFF);
        return out;
    };
    std::string data;
    size_t i = 0;
    for (; ARaw.size() - i >= 8; i += 8)
        data += '\0' + ARaw.substr(i, 8);
    data += static_cast<char>(1U << (ARaw.size() - i));
    data += ARaw.substr(i);
    const uint32_t end = (207 + ARaw.size()) % 4096;
    data += static_cast<char>(end >> 4);
    data += static_cast<char>((end & 0x0F) << 4);
    return le32(static_cast<uint32_t>(data.size() + 12)) + le32(static_cast<uint32_t>(ARaw.size())) + "LZFu" + le32(0) + data;
}

// Items whose body Outlook kept only as compressed RTF: an HTML body encapsulated in it
// comes back as HTML with its text, a plain RTF body as its text.
TEST_F(TOutlookImport, BodiesKeptOnlyAsCompressedRtf)
{
    const std::string html = "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                             "{\\*\\htmltag19 <html>}{\\*\\htmltag50 <body>}\\htmlrtf {\\htmlrtf0 {\\*\\htmltag64 <p>}"
                             "Gr\\'fc\\'dfe aus M\\'fcnchen\\htmlrtf\\par\\htmlrtf0 {\\*\\htmltag72 </p>}}"
                             "{\\*\\htmltag58 </body>}{\\*\\htmltag27 </html>}}";
    const std::string plain = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Erste Zeile\\par Zweite \\'c4nderung\\par}";
    for (const auto& [subject, rtf] : { std::pair { "Als HTML", html }, std::pair { "Als RTF", plain } }) {
        TMsgFileContent content;
        content.Message = { Variable(0x001A001F, Utf16("IPM.Note")), Variable(0x0037001F, Utf16(subject)),
            Variable(0x10090102, CompressedRtf(rtf)) };
        WriteMsgPropertyFile(Profile.Temp / "rtf.msg", content);
        EXPECT_EQ(ImportOutlookFile(Profile.Temp / "rtf.msg", &Profile.Mails(), Profile.Account.Id, Profile.Inbox.Id, Profile.Root)
                      .MessageCount,
            1);
    }
    std::map<std::string, Domain::TMailMessage> bySubject;
    for (const Domain::TMailMessage& m : Messages(Profile.Inbox.Id))
        bySubject[m.Subject] = m;
    ASSERT_EQ(bySubject.count("Als HTML"), 1u);
    ASSERT_EQ(bySubject.count("Als RTF"), 1u);
    const Domain::TMailMessage& fromHtml = bySubject["Als HTML"];
    EXPECT_EQ(fromHtml.BodyKind, Domain::mbkHtml);
    EXPECT_EQ(fromHtml.BodyHtml, "<html><body><p>Grüße aus München</p></body></html>");
    EXPECT_EQ(fromHtml.BodyText, "Grüße aus München\r\n");
    EXPECT_EQ(fromHtml.Preview, "Grüße aus München");
    const Domain::TMailMessage& fromRtf = bySubject["Als RTF"];
    EXPECT_EQ(fromRtf.BodyKind, Domain::mbkPlainText);
    EXPECT_EQ(fromRtf.BodyText, "Erste Zeile\r\nZweite Änderung\r\n");
    EXPECT_EQ(fromRtf.BodyHtml, "");
}

// A message attached to a message (attachment method 5) comes in as an Internet message
// attachment of its own, with its fields, its body and its own attachments; one inside it
// the same way.
TEST_F(TOutlookImport, EmbeddedMessagesBecomeMessageAttachments)
{
    TMsgFileContent innermost;
    innermost.Message = { Variable(0x001A001F, Utf16("IPM.Note")), Variable(0x0037001F, Utf16("Ganz innen")),
        Variable(0x1000001F, Utf16("Tief unten.")) };
    TMsgFileContent inner;
    inner.Message = { Variable(0x001A001F, Utf16("IPM.Note")), Variable(0x0037001F, Utf16("Angebot für März")),
        Variable(0x0C1A001F, Utf16("Jürgen Vogt")), Variable(0x0C1F001F, Utf16("juergen@firma.example")),
        Variable(0x0E04001F, Utf16("Anna Berg")), Variable(0x1000001F, Utf16("Das Angebot anbei.")),
        Variable(0x10130102, "<p>Das Angebot anbei.</p>"), Fixed(0x3FDE0003, 65001),
        Variable(0x1035001F, Utf16("<angebot-7@firma.example>")),
        Fixed(0x00390040, FileTime(Core::TDateTime::Encode(2025, 3, 4, 9, 30, 0))) };
    inner.Recipients = { { Fixed(0x0C150003, 1), Variable(0x3001001F, Utf16("Anna Berg")),
        Variable(0x3003001F, Utf16("anna@example.test")) } };
    inner.Attachments = {
        { Fixed(0x37050003, 1), Variable(0x3707001F, Utf16("preise.csv")), Variable(0x370E001F, Utf16("text/csv")),
            Variable(0x37010102, "Artikel;Preis\r\nA;12\r\n") },
        { Fixed(0x37050003, 5), Variable(0x3001001F, Utf16("Ganz innen")) },
    };
    inner.EmbeddedMessages.resize(2);
    inner.EmbeddedMessages[1] = innermost;
    TMsgFileContent outer;
    outer.Message = { Variable(0x001A001F, Utf16("IPM.Note")), Variable(0x0037001F, Utf16("WG: Angebot")),
        Variable(0x1000001F, Utf16("Siehe Anlage.")) };
    outer.Attachments = { { Fixed(0x37050003, 5), Variable(0x3001001F, Utf16("Angebot für März")) } };
    outer.EmbeddedMessages = { inner };
    const std::string file = Profile.Temp / "weitergeleitet.msg";
    WriteMsgPropertyFile(file, outer);
    EXPECT_EQ(ImportOutlookFile(file, &Profile.Mails(), Profile.Account.Id, Profile.Inbox.Id, Profile.Root).MessageCount, 1);

    Domain::TMailMessage stored;
    for (const Domain::TMailMessage& m : Messages(Profile.Inbox.Id))
        if (m.Subject == "WG: Angebot")
            stored = m;
    ASSERT_FALSE(stored.Id.empty());
    EXPECT_TRUE(stored.HasAttachments);
    const std::vector<Domain::TMailAttachment> attachments = Profile.Mails().GetAttachments(stored.Id);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].FileName, "Angebot für März.eml");
    EXPECT_EQ(attachments[0].ContentType, "message/rfc822");
    const std::map<std::string, std::string> contents = AttachmentContents(stored.Id);
    const std::string eml = contents.at("Angebot für März.eml");
    // The attachment reads as the message it was, through the .eml import.
    const std::string emlFile = Profile.Temp / "angebot.eml";
    {
        std::ofstream out(emlFile, std::ios::binary);
        out << eml;
    }
    const Domain::TMailMessage read = ImportEmlMessage(Profile.Mails(), emlFile, Profile.Root, Profile.Account.Id, Profile.Inbox.Id);
    std::vector<std::string> innerNames;
    for (const Domain::TMailAttachment& a : Profile.Mails().GetAttachments(read.Id))
        innerNames.push_back(a.FileName);
    EXPECT_EQ(innerNames.size(), 2u);
    EXPECT_EQ(read.Subject, "Angebot für März");
    EXPECT_EQ(read.FromName, "Jürgen Vogt");
    EXPECT_EQ(read.FromAddress, "juergen@firma.example");
    EXPECT_NE(read.ToAddresses.find("anna@example.test"), std::string::npos) << read.ToAddresses;
    EXPECT_EQ(Core::TrimCopy(read.BodyText), "Das Angebot anbei.");
    EXPECT_NE(read.BodyHtml.find("<p>Das Angebot anbei.</p>"), std::string::npos) << read.BodyHtml;
    EXPECT_EQ(read.SentUtc, Core::TDateTime::Encode(2025, 3, 4, 9, 30, 0));
    EXPECT_NE(eml.find("<angebot-7@firma.example>"), std::string::npos) << eml;
    EXPECT_NE(eml.find("preise.csv"), std::string::npos) << eml;
    EXPECT_NE(eml.find("message/rfc822"), std::string::npos) << eml;
    EXPECT_NE(eml.find("Ganz innen.eml"), std::string::npos) << eml;
    std::string innermostText;
    for (const Domain::TMailAttachment& a : Profile.Mails().GetAttachments(read.Id))
        if (a.FileName.find("Ganz innen") != std::string::npos) {
            const std::vector<uint8_t> bytes = ReadAttachmentBytes(a.LocalPath);
            innermostText.assign(bytes.begin(), bytes.end());
        }
    EXPECT_NE(innermostText.find("Subject: Ganz innen"), std::string::npos) << innermostText;
    EXPECT_NE(innermostText.find("Tief unten."), std::string::npos) << innermostText;
}

// The written embedded message carries only what its record holds: no header field
// without a value (a sender without address keeps its name as an empty group, RFC 6854
// §2.1), and no Content-ID its attachment did not have (none made from the place the
// attachment is read from).
TEST(TOutlookEmbeddedMessage, WrittenPartHoldsOnlyTheRecordsFields)
{
    struct TCase {
        const char* SenderName;
        const char* SenderAddress;
        const char* FromLine; // nullptr: no From field
    };
    const TCase cases[] = {
        {"", "", nullptr},
        {"Jürgen Vogt", "", "From: =?iso-8859-1?q?J=FCrgen?= Vogt: ;"},
        {"", "juergen@firma.example", "From: juergen@firma.example"},
        {"Jürgen Vogt", "juergen@firma.example", "From: =?iso-8859-1?q?J=FCrgen?= Vogt <juergen@firma.example>"},
    };
    for (const TCase& c : cases) {
        TOutlookItemRecord record;
        record.Subject = "Angebot";
        record.SenderName = c.SenderName;
        record.SenderAddress = c.SenderAddress;
        record.Body = "Siehe Anlage.";
        record.Html = "<p>Siehe <img src=\"cid:logo@firma\"></p>";
        record.Attachments = {{"preise.csv", "text/csv", "", [] { return std::string("A;12\r\n"); }},
            {"logo.png", "image/png", "logo@firma", [] { return std::string("\x89PNG"); }}};
        TOutlookAttachmentRecord written = OutlookItems::EmbeddedMessageAttachment(record, "");
        const std::string eml = written.Content();
        const std::string shown = std::string(c.SenderName) + "/" + c.SenderAddress + ":\n" + eml;
        EXPECT_EQ(eml.find("embedded:"), std::string::npos) << shown;
        size_t contentIds = 0;
        for (size_t at = eml.find("Content-Id:"); at != std::string::npos; at = eml.find("Content-Id:", at + 1))
            ++contentIds;
        EXPECT_EQ(contentIds, 1u) << shown;
        EXPECT_NE(eml.find("Content-Id: <logo@firma>"), std::string::npos) << shown;
        // It reads back as the record's sender.
        TImapParsedMessage read;
        ASSERT_TRUE(ParseImapMessage(eml, read)) << shown;
        EXPECT_EQ(read.FromName, c.SenderName) << shown;
        EXPECT_EQ(read.FromAddress, c.SenderAddress) << shown;
        const size_t from = eml.find("\nFrom:") == std::string::npos && eml.starts_with("From:") ? 0 : eml.find("\nFrom:");
        if (!c.FromLine) {
            EXPECT_EQ(from, std::string::npos) << shown;
            continue;
        }
        ASSERT_NE(from, std::string::npos) << shown;
        const size_t start = from == 0 ? 0 : from + 1;
        EXPECT_EQ(eml.substr(start, eml.find("\r\n", start) - start), c.FromLine) << shown;
    }
}

// Outlook's categories of an item ("Keywords", one value each) are the message's
// categories after the import through the program's file service: a category of the same
// name is taken, a missing one made, and nothing is queued for a server, which holds no
// copy of an imported message.
TEST_F(TOutlookImport, CategoriesOfAnItemAreAssignedLocally)
{
    Application::ICategoryRepository& categories = *Profile.Context->FCategoryRepository;
    const Domain::TCategory known { Core::NewEntityId(), "Wichtig", 0xFF0000FF, {} };
    categories.SaveCategory(known);
    TMsgFileContent content;
    content.Names = { "Keywords" };
    TMsgProperty keywords;
    keywords.Tag = 0x8000101F;
    keywords.IsVariable = true;
    keywords.Values = { Utf16("Projekt Nordstern"), Utf16("wichtig"), Utf16("  "), Utf16("Projekt Nordstern") };
    content.Message = { Variable(0x001A001F, Utf16("IPM.Note")), Variable(0x0037001F, Utf16("Mit Kategorien")),
        Variable(0x1000001F, Utf16("Text")), keywords };
    const std::string file = Profile.Temp / "kategorien.msg";
    WriteMsgPropertyFile(file, content);
    const std::unique_ptr<Application::IMessageFileService> service = CreateMessageFileService(*Profile.Context);
    EXPECT_EQ(service->ImportOutlookFile(file, &Profile.Mails(), Profile.Account.Id, Profile.Inbox.Id, Profile.Root, {}, {})
                  .MessageCount,
        1);
    Domain::TMailMessage stored;
    for (const Domain::TMailMessage& m : Messages(Profile.Inbox.Id))
        if (m.Subject == "Mit Kategorien")
            stored = m;
    ASSERT_FALSE(stored.Id.empty());
    std::map<std::string, Core::TEntityId> assigned;
    for (const Domain::TCategory& c : categories.GetMessageCategories(stored.Id))
        assigned[c.Name] = c.Id;
    EXPECT_EQ(assigned.size(), 2u);
    EXPECT_EQ(assigned["Wichtig"], known.Id);
    EXPECT_EQ(assigned.count("Projekt Nordstern"), 1u);
    EXPECT_EQ(categories.GetMessageCategoryTexts({ stored.Id }).at(0).find("Projekt Nordstern") != std::string::npos, true);
    for (const Domain::TMailOperation& operation : Profile.Mails().GetPendingOperations(Profile.Account.Id))
        EXPECT_NE(operation.MessageId, stored.Id) << static_cast<int>(operation.Kind);
    // Outlook's own field is no user-defined field.
    EXPECT_EQ(stored.NativePropertiesJson, "");
}

TEST_F(TOutlookImport, WhatIsNoMailOrNoFile)
{
    // An appointment saved as .msg is passed over without counting.
    TMsgFileContent appointment;
    appointment.Message = {Variable(0x001A001F, Utf16("IPM.Appointment")), Variable(0x0037001F, Utf16("Termin"))};
    const std::string file = Profile.Temp / "termin.msg";
    WriteMsgPropertyFile(file, appointment);
    const int64_t before = Profile.InMailbox("SELECT count(*) FROM messages");
    Application::TOutlookImportResult result
        = ImportOutlookFile(file, &Profile.Mails(), Profile.Account.Id, Profile.Inbox.Id, Profile.Root);
    EXPECT_EQ(result.MessageCount, 0);
    EXPECT_EQ(result.SkippedItemCount, 0);
    EXPECT_EQ(Profile.InMailbox("SELECT count(*) FROM messages"), before);

    // A .msg or .pst that is no such file raises; nothing is stored.
    const struct {
        const char* Name;
        const char* Text;
    } broken[] = {{"kaputt.msg", "Die Outlook-Datei "}, {"kaputt.oft", "Die Outlook-Datei "}, {"kaputt.pst", "Die PST-Datei "}};
    for (const auto& c : broken) {
        const std::string path = Profile.Temp / c.Name;
        Testing::WriteFile(path, "Dies ist keine Outlook-Datei.");
        try {
            ImportOutlookFile(path, &Profile.Mails(), Profile.Account.Id, Profile.Inbox.Id, Profile.Root);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EInOutError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(c.Text + path + " kann nicht gelesen werden: ")) << error.what();
        }
    }
    EXPECT_EQ(Profile.InMailbox("SELECT count(*) FROM messages"), before);
}

// A .pst written for the test as the format lays it out (peers/make_pst.py), read by
// libpff: the store's root becomes a folder below the chosen one with the store's name,
// its folders below it in order (SortOrder from 900), the messages with recipients,
// bodies, times, read state, importance, user field and attachment; the appointment is
// passed over without counting. pffinfo, libpff's own tool, opens the same file.
TEST_F(TOutlookImport, PstFoldersAndMessages)
{
    const std::string spec = Profile.Temp / "pst.json";
    Testing::WriteFile(spec, R"({"store": "Archiv 2025", "folders": [
 {"name": "Posteingang", "messages": [
   {"subject": "Rechnung M\u00e4rz", "body": "Guten Tag,\r\nanbei die Rechnung.", "html": "<p>Rechnung f\u00fcr M\u00e4rz \u20ac</p>",
    "sender_name": "Kim Berger", "sender_address": "kim@example.test", "delivery": 1767225600, "flags": 0, "importance": 2,
    "recipients": [{"type": 1, "name": "Lou Ahrens", "address": "lou@example.test"}, {"type": 2, "name": "", "address": "cc@example.test"},
                   {"type": 3, "name": "Geheim", "address": "bcc@example.test"}],
    "attachments": [{"name": "rechnung.txt", "mime": "text/plain", "data": "Betrag: 100 EUR\n"},
                    {"name": "rechnung.txt", "mime": "text/plain", "data": "Kopie"}],
    "named": {"Projekt": "Nordstern"}, "categories": ["Buchhaltung", "Wichtig"]},
   {"class": "IPM.Appointment", "subject": "Termin"}],
  "folders": [{"name": "Belege", "messages": [{"subject": "Beleg 1", "body": "Beleg"}]}]},
 {"name": "Gesendet", "messages": [{"subject": "Antwort", "body": "Danke."}]}
]})");
    const std::string pst = Profile.Temp / "archiv.pst";
    std::string output;
    ASSERT_EQ(Testing::RunProgram({"/usr/bin/python3", std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/Files/peers/make_pst.py", spec, pst},
                  &output),
        0)
        << output;
    if (Testing::ProgramExists("pffinfo")) {
        ASSERT_EQ(Testing::RunProgram({"pffinfo", pst}, &output), 0) << output;
        EXPECT_NE(output.find("Personal Storage Tables (PST)"), std::string::npos) << output;
    }

    std::vector<std::pair<int32_t, int32_t>> progress;
    const Application::TOutlookImportResult result = ImportOutlookFile(pst, &Profile.Mails(), Profile.Account.Id, Profile.Inbox.Id,
        Profile.Root, [&](const std::string&, int32_t APosition, int32_t ATotal) { progress.emplace_back(APosition, ATotal); }, {},
        Profile.Context->FCategoryRepository.get());
    EXPECT_EQ(result.MessageCount, 3);
    EXPECT_EQ(result.FolderCount, 4);
    EXPECT_EQ(result.SkippedItemCount, 0) << result.FirstErrorText;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(4, 4));

    std::map<std::string, Domain::TMailFolder> folders;
    for (const Domain::TMailFolder& f : Profile.Mails().GetFolders(Profile.Account.Id))
        if (f.SortOrder >= 900)
            folders[f.DisplayName] = f;
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders["Archiv 2025"].ParentId, Profile.Inbox.Id);
    EXPECT_EQ(folders["Archiv 2025"].SortOrder, 900);
    EXPECT_EQ(folders["Posteingang"].ParentId, folders["Archiv 2025"].Id);
    EXPECT_EQ(folders["Posteingang"].SortOrder, 901);
    EXPECT_EQ(folders["Belege"].ParentId, folders["Posteingang"].Id);
    EXPECT_EQ(folders["Belege"].SortOrder, 902);
    EXPECT_EQ(folders["Gesendet"].ParentId, folders["Archiv 2025"].Id);
    EXPECT_EQ(folders["Gesendet"].SortOrder, 903);

    const std::vector<Domain::TMailMessage> inbox = Messages(folders["Posteingang"].Id);
    ASSERT_EQ(inbox.size(), 1u);
    const Domain::TMailMessage& m = inbox[0];
    EXPECT_EQ(m.Subject, "Rechnung M\xC3\xA4rz");
    EXPECT_EQ(m.FromName, "Kim Berger");
    EXPECT_EQ(m.FromAddress, "kim@example.test");
    EXPECT_EQ(m.ToAddresses, "Lou Ahrens <lou@example.test>");
    EXPECT_EQ(m.CcAddresses, "cc@example.test");
    EXPECT_EQ(m.BccAddresses, "Geheim <bcc@example.test>");
    EXPECT_EQ(m.BodyText, "Guten Tag,\r\nanbei die Rechnung.");
    EXPECT_EQ(m.BodyHtml, "<p>Rechnung f\xC3\xBCr M\xC3\xA4rz \xE2\x82\xAC</p>");
    EXPECT_EQ(m.BodyKind, Domain::mbkHtml);
    EXPECT_EQ(m.ReceivedUtc, Core::TDateTime::Encode(2026, 1, 1));
    EXPECT_FALSE(m.IsRead);
    EXPECT_EQ(m.Priority, Domain::mpHigh);
    EXPECT_EQ(m.NativeMessageClass, "IPM.Note");
    EXPECT_EQ(m.NativePropertiesJson, "[{\"name\":\"Projekt\",\"type\":1,\"value\":\"Nordstern\"}]");
    EXPECT_TRUE(m.HasAttachments);
    EXPECT_EQ(AttachmentContents(m.Id),
        (std::map<std::string, std::string> {{"rechnung.txt", "Betrag: 100 EUR\n"}, {"rechnung-2.txt", "Kopie"}}));
    EXPECT_EQ(Profile.Mails().GetAttachments(m.Id).at(0).ContentType, "text/plain");
    std::vector<std::string> categories;
    for (const Domain::TCategory& c : Profile.Context->FCategoryRepository->GetMessageCategories(m.Id))
        categories.push_back(c.Name);
    std::sort(categories.begin(), categories.end());
    EXPECT_EQ(categories, (std::vector<std::string> {"Buchhaltung", "Wichtig"}));

    const std::vector<Domain::TMailMessage> receipts = Messages(folders["Belege"].Id);
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].Subject, "Beleg 1");
    EXPECT_EQ(receipts[0].BodyKind, Domain::mbkPlainText);
    EXPECT_TRUE(receipts[0].IsRead);
    // Without a conversation index each message of the file stands alone.
    const std::vector<Domain::TMailMessage> sent = Messages(folders["Gesendet"].Id);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].ConversationId, receipts[0].ConversationId);
    EXPECT_NE(sent[0].ConversationId, m.ConversationId);
}

// A message attached to a message of a data file comes in as an Internet message
// attachment, with its body, sender and own attachment.
TEST_F(TOutlookImport, PstEmbeddedMessageBecomesAMessageAttachment)
{
    const std::string tree = Profile.Temp / "pst-embedded.json";
    Testing::WriteFile(tree, R"({"store": "Weitergeleitetes", "folders": [
 {"name": "Posteingang", "messages": [
   {"subject": "WG: Lieferung", "body": "Siehe unten.", "attachments": [
     {"name": "Lieferung", "message": {"subject": "Lieferung am Montag", "body": "Die Ware kommt am Montag.",
      "sender_name": "Lager", "sender_address": "lager@example.test",
      "attachments": [{"name": "lieferschein.txt", "mime": "text/plain", "data": "12 Kisten"}]}}]}]}
]})");
    const std::string pst = Profile.Temp / "weitergeleitet.pst";
    std::string output;
    ASSERT_EQ(Testing::RunProgram({"/usr/bin/python3", std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/Files/peers/make_pst.py", tree, pst},
                  &output),
        0)
        << output;
    const Application::TOutlookImportResult result
        = ImportOutlookFile(pst, &Profile.Mails(), Profile.Account.Id, Profile.Inbox.Id, Profile.Root);
    EXPECT_EQ(result.MessageCount, 1);
    EXPECT_EQ(result.SkippedItemCount, 0) << result.FirstErrorText;
    Domain::TMailMessage stored;
    for (const Domain::TMailFolder& f : Profile.Mails().GetFolders(Profile.Account.Id))
        if (f.DisplayName == "Posteingang" && f.SortOrder >= 900)
            for (const Domain::TMailMessage& m : Messages(f.Id))
                stored = m;
    ASSERT_EQ(stored.Subject, "WG: Lieferung");
    const std::vector<Domain::TMailAttachment> attachments = Profile.Mails().GetAttachments(stored.Id);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].FileName, "Lieferung.eml");
    EXPECT_EQ(attachments[0].ContentType, "message/rfc822");
    const std::string emlFile = Profile.Temp / "lieferung.eml";
    {
        const std::vector<uint8_t> bytes = ReadAttachmentBytes(attachments[0].LocalPath);
        std::ofstream out(emlFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const Domain::TMailMessage read = ImportEmlMessage(Profile.Mails(), emlFile, Profile.Root, Profile.Account.Id, Profile.Inbox.Id);
    EXPECT_EQ(read.Subject, "Lieferung am Montag");
    EXPECT_EQ(read.FromAddress, "lager@example.test");
    EXPECT_EQ(Core::TrimCopy(read.BodyText), "Die Ware kommt am Montag.");
    EXPECT_EQ(AttachmentContents(read.Id).count("lieferschein.txt"), 1u);
}

// ---- embedded messages nested deeply

// A chain of ALevels messages, each the only attachment of the one above: "Ebene 0" is the
// item, "Ebene N" its N-th embedded level.
TMsgFileContent NestedMsgContent(int ALevel, int ALevels)
{
    TMsgFileContent content;
    const std::string n = std::to_string(ALevel);
    content.Message = { Variable(0x001A001F, Utf16("IPM.Note")), Variable(0x0037001F, Utf16("Ebene " + n)),
        Variable(0x1000001F, Utf16("Text der Ebene " + n)) };
    if (ALevel < ALevels) {
        content.Attachments = { { Fixed(0x37050003, 5), Variable(0x3001001F, Utf16("Ebene " + std::to_string(ALevel + 1))) } };
        content.EmbeddedMessages = { NestedMsgContent(ALevel + 1, ALevels) };
    }
    return content;
}

std::string NestedPstMessageJson(int ALevel, int ALevels)
{
    const std::string n = std::to_string(ALevel);
    std::string json = R"({"subject": "Ebene )" + n + R"(", "body": "Text der Ebene )" + n + "\"";
    if (ALevel < ALevels)
        json += R"(, "attachments": [{"name": "Ebene )" + std::to_string(ALevel + 1) + R"(", "message": )"
            + NestedPstMessageJson(ALevel + 1, ALevels) + "}]";
    return json + "}";
}

// The file with the chain: a .msg or a .pst with the item in its folder "Posteingang".
std::string WriteNestedOutlookFile(const StorageTesting::TStorageTempFolder& ATemp, const std::string& AExtension, int ALevels)
{
    const std::string file = ATemp / ("verschachtelt" + AExtension);
    if (AExtension == ".msg") {
        WriteMsgPropertyFile(file, NestedMsgContent(0, ALevels));
        return file;
    }
    const std::string tree = ATemp / "verschachtelt.json";
    Testing::WriteFile(tree, R"({"store": "Verschachtelt", "folders": [{"name": "Posteingang", "messages": [)"
        + NestedPstMessageJson(0, ALevels) + "]}]}");
    std::string output;
    EXPECT_EQ(Testing::RunProgram({"/usr/bin/python3", std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/Files/peers/make_pst.py", tree, file},
                  &output),
        0)
        << output;
    return file;
}

// An item nested beyond the bound keeps its levels down to the bound, each a message of
// its own with its body, and leaves out the messages below it: each level is written into
// the one above, so without the bound the work grows with the depth times the size (and
// by a third per level while the parts are base64), and a small file of forty levels took
// half a minute and two gigabytes.
struct TOutlookImportNested : TOutlookImport, ::testing::WithParamInterface<std::string> { };

TEST_P(TOutlookImportNested, EmbeddedMessagesNestedBeyondTheBoundAreLeftOut)
{
    const std::string extension = GetParam();
    const std::string file = WriteNestedOutlookFile(Profile.Temp, extension, MaxEmbeddedMessageDepth + 4);
    const Application::TOutlookImportResult result
        = ImportOutlookFile(file, &Profile.Mails(), Profile.Account.Id, Profile.Inbox.Id, Profile.Root);
    EXPECT_EQ(result.MessageCount, 1);
    EXPECT_EQ(result.SkippedItemCount, 0) << result.FirstErrorText;

    // Down the chain through the .eml import, one level at a time.
    Domain::TMailMessage level;
    for (const Domain::TMailFolder& f : Profile.Mails().GetFolders(Profile.Account.Id))
        for (const Domain::TMailMessage& m : Profile.Mails().GetMessages(f.Id, ""))
            if (m.Subject == "Ebene 0")
                level = m;
    ASSERT_FALSE(level.Id.empty());
    std::vector<std::string> subjects;
    for (int n = 1;; ++n) {
        const std::vector<Domain::TMailAttachment> attachments = Profile.Mails().GetAttachments(level.Id);
        if (attachments.empty())
            break;
        ASSERT_EQ(attachments.size(), 1u);
        ASSERT_EQ(attachments[0].ContentType, "message/rfc822");
        const std::vector<uint8_t> bytes = ReadAttachmentBytes(attachments[0].LocalPath);
        const std::string eml = Profile.Temp / ("ebene-" + std::to_string(n) + ".eml");
        Testing::WriteFile(eml, std::string(bytes.begin(), bytes.end()));
        level = ImportEmlMessage(Profile.Mails(), eml, Profile.Root, Profile.Account.Id, Profile.Inbox.Id);
        subjects.push_back(level.Subject);
        EXPECT_EQ(Core::TrimCopy(level.BodyText), "Text der Ebene " + std::to_string(n));
        ASSERT_LE(n, MaxEmbeddedMessageDepth + 4);
    }
    std::vector<std::string> expected;
    for (int n = 1; n <= MaxEmbeddedMessageDepth; ++n)
        expected.push_back("Ebene " + std::to_string(n));
    EXPECT_EQ(subjects, expected);
}

// A .pst written by the test writer from the JSON of one message in the folder
// "Posteingang"; the file's name from AStem.
std::string WriteOneMessagePst(const StorageTesting::TStorageTempFolder& ATemp, const std::string& AStem, const std::string& AMessage)
{
    const std::string tree = ATemp / (AStem + ".json");
    const std::string file = ATemp / (AStem + ".pst");
    Testing::WriteFile(tree, R"({"store": "Faecher", "folders": [{"name": "Posteingang", "messages": [)" + AMessage + "]}]}");
    std::string output;
    EXPECT_EQ(Testing::RunProgram({"/usr/bin/python3", std::string(VELMORA_SOURCE_DIR) + "/tests/Infrastructure/Files/peers/make_pst.py", tree, file},
                  &output),
        0)
        << output;
    return file;
}

// A chain of ALevels embedded messages whose attachment tables name each level's
// attachment ARows times through AAliases attachment nodes that share its blocks (one row
// and one node in an ordinary file).
std::string FannedPstMessage(int ALevel, int ALevels, int ARows, int AAliases)
{
    const std::string n = std::to_string(ALevel);
    std::string json = R"({"subject": "Ebene )" + n + R"(", "body": "Text der Ebene )" + n + "\"";
    if (ALevel < ALevels)
        json += R"(, "attachments": [{"name": "Ebene )" + std::to_string(ALevel + 1) + R"(", "rows": )" + std::to_string(ARows)
            + R"(, "aliases": )" + std::to_string(AAliases) + R"(, "message": )" + FannedPstMessage(ALevel + 1, ALevels, ARows, AAliases) + "}]";
    return json + "}";
}

// The item of the file's first folder as the reader gives it: its attachments' names and
// the bytes they come to.
struct TReadPstItem {
    std::vector<std::string> Names;
    size_t Bytes = 0;
};

TReadPstItem ReadFirstPstItem(const std::string& AFile)
{
    std::unique_ptr<IOutlookFolderSource> root = OpenPstFolderTree(AFile);
    std::unique_ptr<IOutlookFolderSource> folder = root->Folder(0);
    TReadPstItem read;
    for (const TOutlookAttachmentRecord& attachment : folder->ReadItem(0).Attachments) {
        read.Names.push_back(attachment.FileName);
        read.Bytes += attachment.Content ? attachment.Content().size() : 0;
    }
    return read;
}

// Attachment rows that name one embedded message many times read it once: the item comes
// out as from the ordinary file with one row per attachment, at N levels and at 2N, so the
// work stays in proportion to the file (four rows on eight levels were 4^8 reads and 153 MB
// from 32 KB).
TEST_F(TOutlookImport, PstAttachmentRowsNamingOneMessageManyTimesReadItOnce)
{
    std::vector<size_t> bytes;
    for (const int levels : {3, 6}) {
        SCOPED_TRACE(levels);
        const std::string stem = "zeilen-" + std::to_string(levels);
        const TReadPstItem ordinary = ReadFirstPstItem(WriteOneMessagePst(Profile.Temp, stem + "-1", FannedPstMessage(0, levels, 1, 1)));
        const TReadPstItem fanned = ReadFirstPstItem(WriteOneMessagePst(Profile.Temp, stem + "-4", FannedPstMessage(0, levels, 4, 1)));
        EXPECT_EQ(fanned.Names, std::vector<std::string> {"Ebene 1.eml"});
        EXPECT_EQ(fanned.Names, ordinary.Names);
        EXPECT_EQ(fanned.Bytes, ordinary.Bytes);
        bytes.push_back(fanned.Bytes);
    }
    EXPECT_LE(bytes[1], 3 * bytes[0]);
}

// Attachment nodes that share the blocks of one embedded message or of one attachment's
// data cannot be told apart from the file's own: the reader reads no more embedded
// messages and no more attachment data than the file can hold, so what an item comes to
// stays in proportion to the file at N and 2N.
TEST_F(TOutlookImport, PstAttachmentNodesSharingTheirBlocksCostNoMoreThanTheFileHolds)
{
    struct TCase {
        const char* Name;
        std::function<std::string(int)> Message;
    };
    const TCase cases[] = {
        {"embedded", [](int AN) { return FannedPstMessage(0, 4 * AN, 1, 4); }},
        {"data", [](int AN) {
             return R"({"subject": "Anlagen", "attachments": [{"name": "a.txt", "mime": "text/plain", "aliases": )" + std::to_string(60 * AN)
                 + R"(, "data": ")" + std::string(static_cast<size_t>(3000 * AN), 'x') + R"("}]})";
         }},
    };
    for (const TCase& c : cases)
        for (const int n : {1, 2}) {
            SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(n));
            const std::string file = WriteOneMessagePst(Profile.Temp, std::string("geteilt-") + c.Name + std::to_string(n), c.Message(n));
            const TReadPstItem read = ReadFirstPstItem(file);
            EXPECT_FALSE(read.Names.empty());
            const size_t size = std::filesystem::file_size(file);
            EXPECT_LE(read.Bytes, 8 * size);
        }
}

// "Import abbrechen" while an item's embedded messages are read: the import ends with
// Cancelled and stores nothing of that item.
TEST_P(TOutlookImportNested, CancelReachesTheEmbeddedMessagesOfAnItem)
{
    const std::string extension = GetParam();
    const std::string file = WriteNestedOutlookFile(Profile.Temp, extension, 5);
    // The user cancels once the item's progress is shown, while it is read.
    bool reading = false;
    const Application::TOutlookImportResult result = ImportOutlookFile(file, &Profile.Mails(), Profile.Account.Id,
        Profile.Inbox.Id, Profile.Root, [&](const std::string&, int32_t, int32_t) { reading = true; }, [&] { return reading; });
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(result.MessageCount, 0);
    EXPECT_EQ(result.SkippedItemCount, 0);
    for (const Domain::TMailFolder& f : Profile.Mails().GetFolders(Profile.Account.Id))
        EXPECT_TRUE(Profile.Mails().GetMessages(f.Id, "").empty()) << f.DisplayName;
}

INSTANTIATE_TEST_SUITE_P(MsgAndPst, TOutlookImportNested, ::testing::Values(".msg", ".pst"),
    [](const ::testing::TestParamInfo<std::string>& AInfo) { return AInfo.param.substr(1); });

// ---- the walk over a data file's folders, with a scripted tree

struct TScriptedItem {
    std::string Class = "IPM.Note";
    std::string Subject;
    bool Fails = false;
    bool AttachmentFails = false;
    // A readable attachment "anlage.txt" with this text; while *Killed is set its reading
    // ends the import as a killed process would end it, outside the import's error handling.
    std::string AttachmentText = {};
    const bool* Killed = nullptr;
};

struct TKilled : std::runtime_error {
    TKilled() : std::runtime_error("killed") { }
};

class TScriptedFolder final : public IOutlookFolderSource {
public:
    TScriptedFolder(std::string AName, std::vector<TScriptedItem> AItems, std::vector<std::shared_ptr<TScriptedFolder>> AFolders = {})
        : FName(std::move(AName))
        , FItems(std::move(AItems))
        , FFolders(std::move(AFolders))
    {
    }
    std::string Name() override { return FName; }
    int32_t ItemCount() override { return static_cast<int32_t>(FItems.size()); }
    TOutlookItemRecord ReadItem(int32_t AIndex) override
    {
        const TScriptedItem& s = FItems.at(AIndex);
        ++Reads;
        if (s.Fails)
            throw EInOutError("Element " + s.Subject + " ist beschädigt");
        TOutlookItemRecord item;
        item.MessageClass = s.Class;
        item.Subject = s.Subject;
        item.Body = "Text von " + s.Subject;
        item.ConversationKey = "KEY-" + s.Subject;
        if (s.AttachmentFails) {
            TOutlookAttachmentRecord a;
            a.FileName = "fehlt.bin";
            a.Content = []() -> std::string { throw EInOutError("Anlage nicht lesbar"); };
            item.Attachments.push_back(a);
        }
        if (!s.AttachmentText.empty()) {
            TOutlookAttachmentRecord a;
            a.FileName = "anlage.txt";
            a.Content = [text = s.AttachmentText, killed = s.Killed]() -> std::string {
                if (killed && *killed)
                    throw TKilled();
                return text;
            };
            item.Attachments.push_back(a);
        }
        return item;
    }
    int32_t FolderCount() override { return static_cast<int32_t>(FFolders.size()); }
    std::unique_ptr<IOutlookFolderSource> Folder(int32_t AIndex) override
    {
        // A view of the child that the caller owns.
        struct TView final : IOutlookFolderSource {
            std::shared_ptr<TScriptedFolder> Of;
            std::string Name() override { return Of->Name(); }
            int32_t ItemCount() override { return Of->ItemCount(); }
            TOutlookItemRecord ReadItem(int32_t I) override { return Of->ReadItem(I); }
            int32_t FolderCount() override { return Of->FolderCount(); }
            std::unique_ptr<IOutlookFolderSource> Folder(int32_t I) override { return Of->Folder(I); }
        };
        auto view = std::make_unique<TView>();
        view->Of = FFolders.at(AIndex);
        return view;
    }
    int Reads = 0;

private:
    std::string FName;
    std::vector<TScriptedItem> FItems;
    std::vector<std::shared_ptr<TScriptedFolder>> FFolders;
};

TEST_F(TOutlookImport, FolderTreeOfADataFile)
{
    auto sent = std::make_shared<TScriptedFolder>("Gesendet", std::vector<TScriptedItem> {{"IPM.Note", "S1"}, {"IPM.Note", "S2", true}});
    auto calendar = std::make_shared<TScriptedFolder>("  ",
        std::vector<TScriptedItem> {{"IPM.Appointment", "Termin"}, {"REPORT.IPM.Note.NDR", "Unzustellbar"}, {"ipm.note.smime", "Signiert"}});
    TScriptedFolder root("Outlook-Datendatei", {{"IPM.Note", "R1", false, true}}, {sent, calendar});

    std::vector<std::pair<int32_t, int32_t>> progress;
    TOutlookImportRun run(Profile.Mails(), Profile.Account.Id, Profile.Root,
        [&](const std::string&, int32_t APosition, int32_t ATotal) { progress.emplace_back(APosition, ATotal); }, {});
    run.SetTotal(TOutlookImportRun::CountItems(root));
    run.ImportFolder(root, Profile.Inbox.Id, true);

    // The failing attachment's message was stored first: counted twice; the damaged item
    // once; the appointment not at all.
    EXPECT_EQ(run.Result.MessageCount, 4);
    EXPECT_EQ(run.Result.FolderCount, 3);
    EXPECT_EQ(run.Result.SkippedItemCount, 2);
    EXPECT_EQ(run.Result.FirstErrorText, "Anlage nicht lesbar");
    EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>> {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}}));

    std::map<std::string, Domain::TMailFolder> folders;
    for (const Domain::TMailFolder& f : Profile.Mails().GetFolders(Profile.Account.Id))
        if (f.SortOrder >= 900)
            folders[f.DisplayName] = f;
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders["Outlook-Datendatei"].ParentId, Profile.Inbox.Id);
    EXPECT_EQ(folders["Outlook-Datendatei"].SortOrder, 900);
    EXPECT_EQ(folders["Gesendet"].ParentId, folders["Outlook-Datendatei"].Id);
    EXPECT_EQ(folders["Gesendet"].SortOrder, 901);
    EXPECT_EQ(folders["Outlook-Import"].ParentId, folders["Outlook-Datendatei"].Id);
    EXPECT_EQ(folders["Outlook-Import"].SortOrder, 902);
    EXPECT_EQ(folders["Outlook-Import"].Kind, Domain::mfkCustom);

    std::vector<std::string> subjects;
    for (const Domain::TMailMessage& m : Messages(folders["Outlook-Import"].Id))
        subjects.push_back(m.Subject);
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string> {"Signiert", "Unzustellbar"}));
    const std::vector<Domain::TMailMessage> top = Messages(folders["Outlook-Datendatei"].Id);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].ConversationId, Core::StableEntityId("outlook-import-conversation", "KEY-R1"));
    // Its one attachment could not be read: the message does not claim one.
    EXPECT_FALSE(top[0].HasAttachments);
    EXPECT_TRUE(Profile.Mails().GetAttachments(top[0].Id).empty());
}

// An import that ends between a message and its attachment (a kill, here an exception
// that no handler of the import takes) stores no half of the item; the same file
// imported again brings what was missing and nothing twice: no message stands twice,
// and every message that says it has attachments has them.
TEST_F(TOutlookImport, AnImportCutBetweenAMessageAndItsAttachmentHealsWhenRepeated)
{
    bool killed = true;
    auto child = std::make_shared<TScriptedFolder>("Projekte",
        std::vector<TScriptedItem> {{"IPM.Note", "C1", false, false, "eins"}, {"IPM.Note", "C2", false, false, "zwei", &killed}});
    // Two items alike in all they say are two messages.
    TScriptedFolder root("Outlook-Datendatei", {{"IPM.Note", "A"}, {"IPM.Note", "A"}, {"IPM.Note", "B", false, false, "drei"}}, {child});

    const auto import = [&] {
        TOutlookImportRun run(Profile.Mails(), Profile.Account.Id, Profile.Root, {}, {});
        run.SetSourceKey("daten.pst\n4096");
        run.ImportFolder(root, Profile.Inbox.Id, true);
        return run.Result;
    };
    EXPECT_THROW(import(), TKilled);
    const auto check = [&](const std::vector<std::string>& AExpected) {
        std::vector<std::string> subjects;
        for (const Domain::TMailFolder& f : Profile.Mails().GetFolders(Profile.Account.Id))
            for (const Domain::TMailMessage& m : Messages(f.Id)) {
                subjects.push_back(f.DisplayName + "/" + m.Subject);
                EXPECT_EQ(m.HasAttachments, !Profile.Mails().GetAttachments(m.Id).empty()) << m.Subject;
            }
        std::sort(subjects.begin(), subjects.end());
        EXPECT_EQ(subjects, AExpected);
    };
    check({"Outlook-Datendatei/A", "Outlook-Datendatei/A", "Outlook-Datendatei/B", "Projekte/C1"});

    killed = false;
    const Application::TOutlookImportResult again = import();
    EXPECT_EQ(again.MessageCount, 1);
    EXPECT_EQ(again.FolderCount, 0);
    check({"Outlook-Datendatei/A", "Outlook-Datendatei/A", "Outlook-Datendatei/B", "Projekte/C1", "Projekte/C2"});
    for (const Domain::TMailFolder& f : Profile.Mails().GetFolders(Profile.Account.Id)) {
        for (const Domain::TMailMessage& m : Messages(f.Id)) {
            if (m.Subject == "C2") {
                EXPECT_EQ(AttachmentContents(m.Id), (std::map<std::string, std::string> {{"anlage.txt", "zwei"}}));
            }
        }
    }

    // A third import finds everything there.
    EXPECT_EQ(import().MessageCount, 0);
    check({"Outlook-Datendatei/A", "Outlook-Datendatei/A", "Outlook-Datendatei/B", "Projekte/C1", "Projekte/C2"});
}

// A cancel is taken before the next item: what came before stays, nothing after it is
// read.
TEST_F(TOutlookImport, CancelStopsBeforeTheNextItem)
{
    auto child = std::make_shared<TScriptedFolder>("Unterordner", std::vector<TScriptedItem> {{"IPM.Note", "C1"}});
    TScriptedFolder root("Wurzel", {{"IPM.Note", "A"}, {"IPM.Note", "B"}, {"IPM.Note", "C"}}, {child});
    int asked = 0;
    TOutlookImportRun run(Profile.Mails(), Profile.Account.Id, Profile.Root, {}, [&] { return ++asked > 3; });
    run.ImportFolder(root, Profile.Inbox.Id, true);
    EXPECT_TRUE(run.Result.Cancelled);
    EXPECT_EQ(run.Result.MessageCount, 2);
    EXPECT_EQ(run.Result.FolderCount, 1);
    EXPECT_EQ(root.Reads, 2);
    EXPECT_EQ(child->Reads, 0);
}

TEST(TOutlookImportNames, SanitizedAndUnique)
{
    const struct {
        std::string Name;
        std::string Expected;
    } cases[] = {
        {"  bericht.pdf ", "bericht.pdf"},
        {"", "Anlage"},
        {"   ", "Anlage"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"a:b*c?d\"e<f>g|h\\i", "a_b_c_d_e_f_g_h_i"},
        {"..", "__"},
        {std::string(130, 'x') + ".txt", std::string(120, 'x')},
        {std::string(119, 'y') + " z", std::string(119, 'y')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SanitizeAttachmentFileName(c.Name), c.Expected) << c.Name;

    StorageTesting::TStorageTempFolder temp;
    const std::string folder = temp / "anlagen";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(UniqueAttachmentPath(folder, "a.pdf"), folder + "/a.pdf");
    Testing::WriteFile(folder + "/a.pdf", "1");
    EXPECT_EQ(UniqueAttachmentPath(folder, "a.pdf"), folder + "/a-2.pdf");
    Testing::WriteFile(folder + "/a-2.pdf", "2");
    EXPECT_EQ(UniqueAttachmentPath(folder, "a.pdf"), folder + "/a-3.pdf");
    Testing::WriteFile(folder + "/Anlage", "3");
    EXPECT_EQ(UniqueAttachmentPath(folder, ""), folder + "/Anlage-2");
}

TEST(TOutlookImportNames, UserPropertyText)
{
    EXPECT_EQ(BuildUserPropertiesJson({}), "");
    EXPECT_EQ(BuildUserPropertiesJson({{"Zeile\n\"1\"", 1, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80\t\\"}}),
        "[{\"name\":\"Zeile\\u000A\\\"1\\\"\",\"type\":1,\"value\":\"Gr\\u00FC\\u00DFe \\uD83D\\uDE00\\u0009\\\\\"}]");
    const std::string longValue(70000, 'v');
    const std::string json = BuildUserPropertiesJson({{"Lang", 1, longValue}});
    EXPECT_EQ(json, "[{\"name\":\"Lang\",\"type\":1,\"value\":\"" + std::string(65536, 'v') + "\"}]");
}

}
}
