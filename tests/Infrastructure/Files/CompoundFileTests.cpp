// The compound file reader of the .msg import over files of the .msg writer: the
// storages' children found by name, and damaged directories and chains that stay within
// the file's bytes (a tree that loops back, two streams on one chain).

#include "FilesTestSupport.h"

#include "Core/Utf8.h"
#include "Infrastructure/Files/CompoundFile.h"
#include "Infrastructure/Files/OutlookMsg.h"

#include <fstream>
#include <sstream>

namespace Velmora::Infrastructure {
namespace {

std::string CfbUtf16(std::string_view AUtf8)
{
    std::string bytes;
    for (char16_t u : Core::Utf8ToUtf16(AUtf8)) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

TMsgProperty CfbString(uint32_t ATag, std::string_view AText)
{
    TMsgProperty p;
    p.Tag = ATag;
    p.Data = CfbUtf16(AText);
    p.IsVariable = true;
    p.IsUnicode = true;
    return p;
}

// A .msg of the writer with a subject, a body and one attachment storage.
std::string CfbFixture(const StorageTesting::TStorageTempFolder& ATemp)
{
    TMsgFileContent content;
    content.Message = { CfbString(0x001A001F, "IPM.Note"), CfbString(0x0037001F, "Betreff"), CfbString(0x1000001F, "Der Text.") };
    content.Attachments = { { CfbString(0x3707001F, "a.txt") } };
    const std::string file = ATemp / "fixture.msg";
    WriteMsgPropertyFile(file, content);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The directory entry of a name (names are unique in the fixture): its offset in the file.
size_t CfbEntryAt(const std::string& ABytes, std::string_view AName)
{
    const size_t at = ABytes.find(CfbUtf16(AName));
    EXPECT_NE(at, std::string::npos) << AName;
    return at;
}

void CfbPut32(std::string& ABytes, size_t AAt, uint32_t AValue)
{
    for (int b = 0; b < 4; ++b)
        ABytes[AAt + b] = static_cast<char>((AValue >> (8 * b)) & 0xFF);
}

uint32_t CfbGet32(const std::string& ABytes, size_t AAt)
{
    uint32_t value = 0;
    for (int b = 0; b < 4; ++b)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(ABytes[AAt + b])) << (8 * b);
    return value;
}

TEST(TCompoundFileReader, ChildrenByNameAndTheirStreams)
{
    StorageTesting::TStorageTempFolder temp;
    const std::optional<TCompoundFile> file = TCompoundFile::Open(CfbFixture(temp));
    ASSERT_TRUE(file);
    std::string subject;
    EXPECT_TRUE(file->ReadStream(file->Child(TCompoundFile::Root(), "__substg1.0_0037001F"), subject));
    EXPECT_EQ(subject, CfbUtf16("Betreff"));
    const TCompoundFile::TEntryId attachment = file->Child(TCompoundFile::Root(), "__attach_version1.0_#00000000");
    EXPECT_TRUE(file->IsStorage(attachment));
    EXPECT_NE(file->Child(attachment, "__properties_version1.0"), TCompoundFile::NoEntry);
    EXPECT_EQ(file->Child(attachment, "__substg1.0_0037001F"), TCompoundFile::NoEntry) << "a child of the root only";
    EXPECT_FALSE(file->ReadStream(attachment, subject)) << "a storage is no stream";
    EXPECT_FALSE(TCompoundFile::Open("kein Verbunddokument" + std::string(600, ' ')));
}

TEST(TCompoundFileReader, DamagedDirectoriesAndChainsStayWithinTheFile)
{
    StorageTesting::TStorageTempFolder temp;
    const std::string bytes = CfbFixture(temp);
    const std::optional<TCompoundFile> sound = TCompoundFile::Open(bytes);
    ASSERT_TRUE(sound);
    const TCompoundFile::TEntryId subjectId = sound->Child(TCompoundFile::Root(), "__substg1.0_0037001F");
    const size_t subject = CfbEntryAt(bytes, "__substg1.0_0037001F");
    const size_t body = CfbEntryAt(bytes, "__substg1.0_1000001F");

    // The subject's siblings point back at itself and at the root: each entry is taken once.
    std::string looped = bytes;
    CfbPut32(looped, subject + 0x44, subjectId);
    CfbPut32(looped, subject + 0x48, 0);
    const std::optional<TCompoundFile> loop = TCompoundFile::Open(looped);
    ASSERT_TRUE(loop);
    size_t subjects = 0;
    for (const auto& [name, child] : loop->Children(TCompoundFile::Root()))
        subjects += name == "__substg1.0_0037001F" ? 1 : 0;
    EXPECT_EQ(subjects, 1u);

    // The body on the subject's chain: the first stream read keeps it, the other is
    // incomplete.
    std::string shared = bytes;
    CfbPut32(shared, body + 0x74, CfbGet32(bytes, subject + 0x74));
    CfbPut32(shared, body + 0x78, CfbGet32(bytes, subject + 0x78));
    const std::optional<TCompoundFile> one = TCompoundFile::Open(shared);
    ASSERT_TRUE(one);
    std::string data;
    EXPECT_TRUE(one->ReadStream(one->Child(TCompoundFile::Root(), "__substg1.0_0037001F"), data));
    EXPECT_TRUE(one->ReadStream(one->Child(TCompoundFile::Root(), "__substg1.0_0037001F"), data)) << "read again by itself";
    EXPECT_FALSE(one->ReadStream(one->Child(TCompoundFile::Root(), "__substg1.0_1000001F"), data));

    // A size beyond the file.
    std::string large = bytes;
    CfbPut32(large, body + 0x78, 0x7FFFFFFF);
    const std::optional<TCompoundFile> beyond = TCompoundFile::Open(large);
    ASSERT_TRUE(beyond);
    EXPECT_FALSE(beyond->ReadStream(beyond->Child(TCompoundFile::Root(), "__substg1.0_1000001F"), data));
}

}
}
