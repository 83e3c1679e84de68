// Outlook .msg files read back by python3-olefile (storages, streams, raw property
// entries) and turned into .eml by msgconvert.

#include "FilesTestSupport.h"

#include "Core/Base64.h"
#include "Infrastructure/Files/MessageFiles.h"
#include "Infrastructure/Files/OutlookMsg.h"

#include <filesystem>

namespace Velmora::Infrastructure {
namespace {

using FilesTesting::ReadWithFilePeer;

// Each pair of hex digits becomes one byte, so "0D0A" gives two bytes. An odd last digit is
// dropped, and a pair that does not start with a hex digit makes std::stoi throw.
std::string MsgFromHex(const std::string& AHex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < AHex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(AHex.substr(i, 2), nullptr, 16));
    return bytes;
}

// Correct for ASCII input only, where the high byte of each UTF-16LE unit is zero. A UTF-8 byte
// above 0x7F would become a unit of its own, so expected text with umlauts has to be spelled out
// byte by byte.
std::string MsgUtf16(const std::string& AAscii)
{
    std::string out;
    for (char c : AAscii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Starts at the highest byte and shifts down, so 10 00 00 00 reads as 16. at() throws when the
// stream is too short instead of reading past its end.
uint32_t MsgLe32(const std::string& ABytes, size_t AAt)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(ABytes.at(AAt + i));
    return v;
}

// One 16-byte record: tag, flags, value. The tag holds the property id in its upper half and the
// type in its lower half, so 0x0037001F is id 0x0037 with type 0x001F. For strings and binary data
// the value starts with a byte count, and the data lies in a __substg1.0_ stream named after the
// tag.
struct TMsgEntry {
    uint32_t Tag;
    uint32_t Flags;
    std::string Value; // the 8 value bytes
};

// The entries of a property stream after its header.
std::vector<TMsgEntry> MsgEntries(const std::string& AStream, size_t AHeaderSize)
{
    std::vector<TMsgEntry> entries;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ((AStream.size() - AHeaderSize) % 16, 0u);
    for (size_t at = AHeaderSize; at + 16 <= AStream.size(); at += 16)
        entries.push_back({MsgLe32(AStream, at), MsgLe32(AStream, at + 4), AStream.substr(at + 8, 8)});
    return entries;
}

// The result points into AEntries, so the vector must outlive it and stay unchanged. nullptr means
// the tag is absent, which the tests also use to check that a property was left out.
const TMsgEntry* MsgFind(const std::vector<TMsgEntry>& AEntries, uint32_t ATag)
{
    for (const TMsgEntry& e : AEntries)
        if (e.Tag == ATag)
            return &e;
    return nullptr;
}

struct TMsgFiles : ::testing::Test {
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (!FilesTesting::FilePeerHas("olefile"))
            GTEST_SKIP() << "python3-olefile is missing";
    }
    FilesTesting::TFilesProfile Profile;

    // The keys are full paths inside the compound file, with storages and streams joined by "/". A
    // report without entries gives an empty object, so the failure shows up at the first name
    // looked up.
    nlohmann::json Streams(const std::string& AFile)
    {
        const nlohmann::json seen = ReadWithFilePeer("msg", AFile);
        return seen.value("entries", nlohmann::json::object());
    }
    static std::string Stream(const nlohmann::json& AEntries, const std::string& AName)
    {
        // An absent name is recorded as a failure and read as empty, so the test can go on. The
        // second contains() is needed because operator[] on a const json object must not be given
        // a missing key.
        EXPECT_TRUE(AEntries.contains(AName)) << AName;
        return AEntries.contains(AName) ? MsgFromHex(AEntries[AName]["hex"].get<std::string>()) : std::string();
    }
};

TEST_F(TMsgFiles, LayoutOfAMessageWithOneOfTwoAttachments)
{
    Domain::TMailMessage m = FilesTesting::NewStoredMessage(Profile, "Bericht");
    // The explicit length is needed because the content starts with a zero byte: 4 control bytes
    // plus the 7 characters of " Inhalt" make 11.
    const Domain::TMailAttachment present = Profile.AddAttachment(m, "daten.bin", "application/octet-stream", std::string("\0\1\2\3 Inhalt", 11));
    Domain::TMailAttachment missing = present;
    missing.FileName = "weg.txt";
    missing.LocalPath = Profile.Root + "/weg.txt";
    // The stored file must be an envelope here, otherwise the comparison with the plain content
    // further down would not prove that the export decrypts.
    ASSERT_TRUE(IsAttachmentEnvelope(present.LocalPath));
    const std::string file = Profile.Temp / "msg/bericht.msg";
    ExportMessageToMsg(m, {present, missing}, file);
    EXPECT_TRUE(IsMsgExportAvailable());

    const nlohmann::json entries = Streams(file);
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries.items())
        if (name.find('/') == std::string::npos || name.starts_with("__nameid") || name.starts_with("__attach"))
            names.push_back(name);
    EXPECT_EQ(entries["__nameid_version1.0"]["kind"], "storage");
    for (const char* s : {"__substg1.0_00020102", "__substg1.0_00030102", "__substg1.0_00040102"})
        EXPECT_EQ(Stream(entries, std::string("__nameid_version1.0/") + s), "") << s;
    EXPECT_EQ(entries["__attach_version1.0_#00000000"]["kind"], "storage");
    // An attachment whose file does not exist is passed over without failing the export, and it
    // takes no storage number.
    EXPECT_FALSE(entries.contains("__attach_version1.0_#00000001"));

    const std::string props = Stream(entries, "__properties_version1.0");
    // The message's own property stream has a 32-byte header: 8 reserved bytes, next recipient id,
    // next attachment id, recipient count, attachment count, 8 reserved bytes. Both attachment
    // fields are 1 because the missing file is not counted.
    ASSERT_GE(props.size(), 32u);
    EXPECT_EQ(props.substr(0, 8), std::string(8, '\0'));
    EXPECT_EQ(MsgLe32(props, 8), 0u);
    EXPECT_EQ(MsgLe32(props, 12), 1u);
    EXPECT_EQ(MsgLe32(props, 16), 0u);
    EXPECT_EQ(MsgLe32(props, 20), 1u);
    EXPECT_EQ(props.substr(24, 8), std::string(8, '\0'));
    const std::vector<TMsgEntry> top = MsgEntries(props, 32);
    std::vector<uint32_t> tags;
    for (const TMsgEntry& e : top) {
        tags.push_back(e.Tag);
        // 6 is readable (2) plus writable (4).
        EXPECT_EQ(e.Flags, 6u) << std::hex << e.Tag;
    }
    // The comparison covers the order too, so adding or moving a property in the export means
    // changing this list. Types in the lower half: 0003 32-bit integer, 001F Unicode string, 0102
    // binary, 000B boolean, 0040 time.
    EXPECT_EQ(tags, (std::vector<uint32_t> {0x340D0003, 0x001A001F, 0x0037001F, 0x0E1D001F, 0x1000001F, 0x10130102, 0x3FDE0003, 0x0C1A001F,
                        0x0C1F001F, 0x0042001F, 0x0065001F, 0x0E04001F, 0x0E03001F, 0x1035001F, 0x007D001F, 0x0E070003,
                        0x0E1B000B, 0x0E060040, 0x00390040}));
    // Strings: UTF-16LE without terminator, the size counting one.
    EXPECT_EQ(Stream(entries, "__substg1.0_0037001F"), MsgUtf16("Bericht"));
    // 7 characters take 14 bytes, and the terminator that is counted but not stored makes 16.
    EXPECT_EQ(MsgLe32(MsgFind(top, 0x0037001F)->Value, 0), 16u);
    EXPECT_EQ(Stream(entries, "__substg1.0_001A001F"), MsgUtf16("IPM.Note"));
    EXPECT_EQ(Stream(entries, "__substg1.0_10130102"), m.BodyHtml);
    // Binary data has no terminator, so here the size is the exact byte count.
    EXPECT_EQ(MsgLe32(MsgFind(top, 0x10130102)->Value, 0), m.BodyHtml.size());
    // PidTagInternetCodepage: the HTML bytes are UTF-8.
    EXPECT_EQ(MsgLe32(MsgFind(top, 0x3FDE0003)->Value, 0), 65001u);
    EXPECT_EQ(Stream(entries, "__substg1.0_007D001F"),
        MsgUtf16("From: Kim Berger <kim@example.test>\r\nTo: Lou Ahrens <lou@example.test>\r\nCc: cc@example.test\r\n"
                 "Subject: Bericht\r\nMessage-ID: "
            + m.InternetMessageId + "\r\n"));
    EXPECT_EQ(MsgFind(top, 0x0E1B000B)->Value, std::string("\1\0\0\0\0\0\0\0", 8));
    // 2026-03-14 09:26:53 UTC as FILETIME.
    const uint64_t filetime = (static_cast<uint64_t>(m.ReceivedUtc.UnixMilliseconds()) + 11644473600000ull) * 10000ull;
    // FILETIME counts 100 ns steps from 1601, hence the offset in milliseconds and the factor
    // 10000: Unix time 0 becomes 116444736000000000. The value is stored with its low half first.
    const std::string& delivery = MsgFind(top, 0x0E060040)->Value;
    EXPECT_EQ(MsgLe32(delivery, 0) | (static_cast<uint64_t>(MsgLe32(delivery, 4)) << 32), filetime);

    const std::string attachProps = Stream(entries, "__attach_version1.0_#00000000/__properties_version1.0");
    EXPECT_EQ(attachProps.substr(0, 8), std::string(8, '\0'));
    // An attachment's header is just the 8 reserved bytes. Skipping 32 as for the message would
    // start in the middle of an entry.
    const std::vector<TMsgEntry> attach = MsgEntries(attachProps, 8);
    std::vector<uint32_t> attachTags;
    for (const TMsgEntry& e : attach)
        attachTags.push_back(e.Tag);
    EXPECT_EQ(attachTags, (std::vector<uint32_t> {0x37050003, 0x0E210003, 0x370B0003, 0x0E200003, 0x3704001F, 0x3707001F,
                              0x3001001F, 0x370E001F, 0x37010102}));
    // -1 as a 32-bit integer: the upper four bytes stay zero and are not sign-extended.
    EXPECT_EQ(MsgFind(attach, 0x370B0003)->Value, std::string("\xFF\xFF\xFF\xFF\0\0\0\0", 8));
    EXPECT_EQ(MsgLe32(MsgFind(attach, 0x0E200003)->Value, 0), 11u);
    // The content is written decrypted.
    EXPECT_EQ(Stream(entries, "__attach_version1.0_#00000000/__substg1.0_37010102"), std::string("\0\1\2\3 Inhalt", 11));
    EXPECT_EQ(Stream(entries, "__attach_version1.0_#00000000/__substg1.0_3707001F"), MsgUtf16("daten.bin"));
}

// Built by hand instead of with NewStoredMessage, so that sender, subject, date and plain text
// stay unset and the export has to cope without them.
TEST_F(TMsgFiles, NoSubjectHtmlOnlyNoDate)
{
    Domain::TMailMessage m;
    m.Id = Core::NewEntityId();
    m.BodyKind = Domain::mbkHtml;
    // The literal is split before "e" because a hex escape takes every hex digit that follows it.
    m.BodyHtml = "<p>Gr\xC3\xBC\xC3\x9F" "e</p>";
    m.Preview = "Gr\xC3\xBC\xC3\x9F" "e";
    const std::string file = Profile.Temp / "leer.msg";
    ExportMessageToMsg(m, {}, file);
    const nlohmann::json entries = Streams(file);
    const std::vector<TMsgEntry> top = MsgEntries(Stream(entries, "__properties_version1.0"), 32);
    EXPECT_EQ(Stream(entries, "__substg1.0_0037001F"), MsgUtf16(" "));
    // The single space that stands in for the subject takes 2 bytes, plus 2 for the terminator.
    EXPECT_EQ(MsgLe32(MsgFind(top, 0x0037001F)->Value, 0), 4u);
    // The plain text must be converted, not copied: the 7 UTF-8 bytes become 5 units, with C3 BC
    // turning into FC 00 and C3 9F into DF 00.
    EXPECT_EQ(Stream(entries, "__substg1.0_1000001F"), std::string("G\0r\0\xFC\0\xDF\0e\0", 10));
    EXPECT_EQ(Stream(entries, "__substg1.0_10130102"), m.BodyHtml);
    // Without a date both time entries are left out rather than written as zero. The boolean
    // 0x0E1B000B, in contrast, is written even when it is false.
    EXPECT_EQ(MsgFind(top, 0x0E060040), nullptr);
    EXPECT_EQ(MsgFind(top, 0x00390040), nullptr);
    EXPECT_EQ(MsgLe32(MsgFind(top, 0x3FDE0003)->Value, 0), 65001u);
    EXPECT_EQ(MsgFind(top, 0x0C1A001F), nullptr);
    EXPECT_EQ(MsgFind(top, 0x0E1B000B)->Value, std::string(8, '\0'));
    const std::string props = Stream(entries, "__properties_version1.0");
    EXPECT_EQ(MsgLe32(props, 20), 0u);
}

TEST_F(TMsgFiles, MsgconvertReadsSubjectBodyAndAttachment)
{
    if (!Testing::ProgramExists("msgconvert"))
        GTEST_SKIP() << "msgconvert is missing";
    Domain::TMailMessage m = FilesTesting::NewStoredMessage(Profile, "Angebot Nr. 7");
    // With the HTML removed, the text that msgconvert finds can come only from the plain body,
    // which NewStoredMessage fills in.
    m.BodyKind = Domain::mbkPlainText;
    m.BodyHtml.clear();
    const Domain::TMailAttachment a = Profile.AddAttachment(m, "angebot.txt", "text/plain", "Preis: 100 EUR\n");
    const std::string file = Profile.Temp / "angebot.msg";
    ExportMessageToMsg(m, {a}, file);
    const std::string eml = Profile.Temp / "angebot.eml";
    std::string output;
    ASSERT_EQ(Testing::RunProgram({"msgconvert", "--outfile", eml, file}, &output), 0) << output;
    const nlohmann::json seen = ReadWithFilePeer("eml", eml);
    EXPECT_EQ(seen["subject"], "Angebot Nr. 7");
    EXPECT_NE(seen["plain"].get<std::string>().find("anbei das Bild."), std::string::npos) << seen.dump();
    // Fatal, because the next lines index the first attachment.
    ASSERT_EQ(seen["attachments"].size(), 1u) << seen.dump();
    EXPECT_EQ(seen["attachments"][0]["filename"], "angebot.txt");
    EXPECT_EQ(Core::Base64Decode(seen["attachments"][0]["base64"].get<std::string>()), "Preis: 100 EUR\n");
}

// Without the code page msgconvert took the UTF-8 bytes of the HTML body for
// Windows-1252 ("GrÃ¼ÃŸe"); with it the German text arrives as written.
TEST_F(TMsgFiles, MsgconvertReadsGermanHtml)
{
    if (!Testing::ProgramExists("msgconvert"))
        GTEST_SKIP() << "msgconvert is missing";
    Domain::TMailMessage m = FilesTesting::NewStoredMessage(Profile, "Abendgruss");
    m.BodyText.clear();
    // The euro sign lies outside Latin-1, so this text also catches a reader that falls back to
    // that code page.
    m.BodyHtml = "<html><body><p>Gr\xC3\xBC\xC3\x9F" "e, sch\xC3\xB6nen Abend \xE2\x82\xAC</p></body></html>";
    m.Preview = "Gr\xC3\xBC\xC3\x9F" "e";
    const std::string file = Profile.Temp / "gruesse.msg";
    ExportMessageToMsg(m, {}, file);
    const std::string eml = Profile.Temp / "gruesse.eml";
    std::string output;
    ASSERT_EQ(Testing::RunProgram({"msgconvert", "--outfile", eml, file}, &output), 0) << output;
    const nlohmann::json seen = ReadWithFilePeer("eml", eml);
    EXPECT_EQ(seen["subject"], m.Subject);
    const std::string html = seen.value("html", std::string());
    EXPECT_NE(html.find("<p>Gr\xC3\xBC\xC3\x9F" "e, sch\xC3\xB6nen Abend \xE2\x82\xAC</p>"), std::string::npos) << seen.dump();
    // C3 83 is what the lead byte C3 turns into when it is read as Windows-1252 and encoded as
    // UTF-8 again.
    EXPECT_EQ(html.find("\xC3\x83"), std::string::npos) << html;
}

// An attachment file that exists but cannot be read fails the export: the old target
// stays as it was and no temporary file is left; a good export then replaces it.
TEST_F(TMsgFiles, UnreadableAttachmentLeavesTheTarget)
{
    Domain::TMailMessage m = FilesTesting::NewStoredMessage(Profile, "Kaputt");
    const std::string folder = Profile.Temp / "ziel";
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/kaputt.msg";
    Testing::WriteFile(target, "alt");
    Domain::TMailAttachment damaged;
    damaged.Id = Core::NewEntityId();
    damaged.FileName = "kaputt.bin";
    damaged.LocalPath = Profile.Temp / "kaputt.bin";
    // The file exists, so the export cannot pass over it as it does a missing one; the filler
    // bytes cannot be decrypted and it has to throw.
    Testing::WriteFile(damaged.LocalPath, "VELMRAF1" + std::string(60, '\x07'));
    EXPECT_THROW(ExportMessageToMsg(m, {damaged}, target), Core::Exception);
    EXPECT_EQ(Testing::ReadFile(target), "alt");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The folder was created for this test, so a temporary file left beside the target would show
    // up as a second name.
    EXPECT_EQ(names, std::vector<std::string> {"kaputt.msg"});

    ExportMessageToMsg(m, {}, target);
    // Reading the subject back shows that the old content "alt" was replaced by a real message.
    EXPECT_EQ(Stream(Streams(target), "__substg1.0_0037001F"), MsgUtf16("Kaputt"));
}

}
}
