/*
 * Checks the encryption of attachment files at rest: the envelope on disk, the key that belongs to
 * a folder, and the view copies made for reading. A root folder gets a secret through
 * RegisterAttachmentKey or EnableAttachmentProtection; files written below it become envelopes,
 * files elsewhere stay plain. ReadableAttachmentPath decrypts an envelope into a private view
 * folder shared by the whole process. The tests look at raw bytes with ReadFile and at content
 * with ReadAttachmentBytes, and damage files on purpose to see them refused. Tests that depend on
 * how the view folder is chosen or removed run in a fresh child process.
 */
#include "Infrastructure/Storage/AttachmentProtection.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <fcntl.h>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::StorageTesting;

namespace {

std::vector<uint8_t> Bytes(const std::string& AText)
{
    return std::vector<uint8_t>(AText.begin(), AText.end());
}

std::string Text(const std::vector<uint8_t>& ABytes)
{
    return std::string(ABytes.begin(), ABytes.end());
}

// Every file below AFolder whose bytes contain ANeedle.
std::vector<std::string> FilesContaining(const fs::path& AFolder, const std::string& ANeedle)
{
    std::vector<std::string> hits;
    // Compares raw bytes, so an encrypted file gives no hit and each path returned is a place
    // where the text lies in the clear.
    for (const auto& entry : fs::recursive_directory_iterator(AFolder)) {
        if (entry.is_regular_file() && ReadFile(entry.path().string()).find(ANeedle) != std::string::npos)
            hits.push_back(entry.path().string());
    }
    return hits;
}

// Flipping one bit changes the byte whatever its value was; overwriting it with a fixed value
// could leave it as it is by chance. The second seek is needed because reading moved the position,
// and a file stream needs a seek between a read and a write.
void FlipByte(const std::string& APath, std::streamoff AOffset)
{
    std::fstream file(APath, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(AOffset);
    char c = 0;
    file.read(&c, 1);
    c = static_cast<char>(c ^ 0x01);
    file.seekp(AOffset);
    file.write(&c, 1);
}

// Returns a fixed text when nothing is thrown, so a missing error shows up as a readable mismatch.
// Exceptions outside Core::Exception pass through and fail the test.
std::string ErrorText(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Core::Exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Gives each test its own temporary tree with one registered root. Keys are registered by path and
// not with an object of the test, so the fresh folder is what keeps the tests apart.
class AttachmentProtectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRoot = FTemp / "mailboxes/acc/attachments";
        RegisterAttachmentKey(FRoot, "mailbox-secret-1");
    }
    TStorageTempFolder FTemp;
    std::string FRoot;
};

}

TEST_F(AttachmentProtectionTest, EnvelopeRoundTripLeavesNoPlaintextOnDisk)
{
    const std::string marker = "UNIQUE-PLAINTEXT-MARKER-4711";
    // The marker stands at both ends, so plaintext left over from the first or the last chunk
    // would be found. The content is 28 + 600000 + 28 = 600056 bytes, which makes a file of
    // 600104.
    std::string content = marker + std::string(600000, 'x') + marker;  // more than two chunks
    const std::string target = FRoot + "/msg/report.pdf";
    WriteAttachmentBytes(target, Bytes(content), false);

    EXPECT_TRUE(IsAttachmentEnvelope(target));
    // The envelope adds 48 bytes to the content: 32 of header in front and 16 of authentication
    // tag behind.
    EXPECT_EQ(fs::file_size(target), content.size() + 48);
    // The length is given explicitly: eight bytes of magic and the byte 0x01 that follows them.
    EXPECT_EQ(ReadFile(target).substr(0, 9), std::string("VELMRAF1\x01", 9));
    EXPECT_EQ(AttachmentContentSize(target), static_cast<int64_t>(content.size()));
    EXPECT_TRUE(FilesContaining(FTemp.Path(), marker).empty());
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_EQ(Text(ReadAttachmentBytes(target)), content);
    // The plaintext exists only as the view copy in the private view folder.
    const std::string view = ReadableAttachmentPath(target);
    const std::string folder = AttachmentViewDirectory();
    ASSERT_FALSE(folder.empty());
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(view.rfind(folder + "/", 0), 0u);
    EXPECT_EQ(fs::path(folder).filename().string().rfind("velmora-attachment-view-", 0), 0u);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(view).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::path(view).filename().string(), AttachmentViewFileName(target));
    EXPECT_TRUE(FilesContaining(FTemp.Path(), marker).empty());
    // Exactly one file in the view folder holds the plaintext, and it is the path that was
    // returned.
    EXPECT_EQ(FilesContaining(folder, marker), std::vector<std::string> { view });

    // Reading again reuses the view copy; a stream reads the same content.
    EXPECT_EQ(ReadableAttachmentPath(target), view);
    auto stream = OpenAttachmentStream(target);
    std::stringstream all;
    all << stream->rdbuf();
    EXPECT_EQ(all.str(), content);
}

// Inline images of the message view read their content without any view copy: the
// plaintext exists in memory only.
TEST_F(AttachmentProtectionTest, InMemoryReadsLeaveNoViewCopy)
{
    const std::string marker = "IN-MEMORY-PLAINTEXT-0815";
    const std::string content = marker + std::string(300000, 'y') + marker;
    const std::string target = FRoot + "/msg/inline.png";
    WriteAttachmentBytes(target, Bytes(content), false);
    // The view folder belongs to the process and may exist already from an earlier test. Its state
    // is therefore compared before and after instead of being expected to be absent.
    const std::string viewsBefore = AttachmentViewDirectory();
    EXPECT_EQ(ReadAttachmentContentInMemory(target), content);
    const std::string views = AttachmentViewDirectory();
    if (!views.empty()) {
        EXPECT_TRUE(FilesContaining(views, marker).empty());
    }
    EXPECT_TRUE(FilesContaining(FTemp.Path(), marker).empty());
    EXPECT_EQ(viewsBefore.empty(), views.empty());

    // A tampered envelope is refused, a plain file outside every root is read as it is.
    FlipByte(target, 40);
    // The flipped byte at offset 40 is ciphertext, 8 bytes past the 32-byte header. The header
    // still fits, so it takes the authentication to notice the change.
    EXPECT_THROW(ReadAttachmentContentInMemory(target), Core::Exception);
    const std::string plain = FTemp / "plain.txt";
    WriteFile(plain, "plain");
    EXPECT_EQ(ReadAttachmentContentInMemory(plain), "plain");
}

// Even without content the header and the tag are written. An empty attachment is thus
// authenticated like any other, and its size is reported as 48 - 48 = 0.
TEST_F(AttachmentProtectionTest, EmptyAttachmentIsA48ByteEnvelope)
{
    const std::string target = FRoot + "/empty.txt";
    WriteAttachmentBytes(target, {}, false);
    EXPECT_EQ(fs::file_size(target), 48u);
    EXPECT_TRUE(IsAttachmentEnvelope(target));
    EXPECT_EQ(AttachmentContentSize(target), 0);
    EXPECT_TRUE(ReadAttachmentBytes(target).empty());
}

TEST_F(AttachmentProtectionTest, TamperedEnvelopeIsRefused)
{
    const std::string content(1000, 'q');
    struct TCase {
        const char* Name;
        std::streamoff Offset;
    };
    // With 1000 bytes of content the ciphertext covers offsets 32 to 1031 and the tag 1032 to
    // 1047. The cases hit the nonce, both ends of the ciphertext and the inside of the tag at
    // 1037.
    for (const TCase& c : { TCase { "nonce", 12 }, TCase { "first ciphertext byte", 32 },
             TCase { "last ciphertext byte", 32 + 999 }, TCase { "tag", 32 + 1000 + 5 } }) {
        const std::string target = FRoot + "/tampered-" + std::to_string(c.Offset) + ".bin";
        WriteAttachmentBytes(target, Bytes(content), false);
        FlipByte(target, c.Offset);
        // The file still counts as an envelope because that check goes by the header and size
        // alone. Only decrypting finds the damage.
        EXPECT_TRUE(IsAttachmentEnvelope(target)) << c.Name;
        EXPECT_EQ(ErrorText([&] { ReadableAttachmentPath(target); }),
            "Kryptografischer Anlagenschutz fehlgeschlagen (AES-GCM Authentifizierung).")
            << c.Name;
        // Nothing of the failed decryption is kept.
        const std::string folder = AttachmentViewDirectory();
        ASSERT_FALSE(folder.empty());
        // Neither the finished view copy nor its ".partial" forerunner may stay: GCM confirms the
        // content only at the end, so what was decrypted until then is unverified.
        EXPECT_FALSE(fs::exists(folder + "/" + AttachmentViewFileName(target))) << c.Name;
        EXPECT_FALSE(fs::exists(folder + "/" + AttachmentViewFileName(target) + ".partial")) << c.Name;
    }
}

TEST_F(AttachmentProtectionTest, ADamagedEnvelopeIsAnErrorAndNeverPlainContent)
{
    const std::string content(500, 'd');
    struct TCase {
        const char* Name;
        std::function<void(std::string&)> Damage;
    };
    // The intact file has 500 + 48 = 548 bytes. The cases cut it to 547, 20 or 8 bytes, extend it
    // to 549, change the length field at offset 24 so that it no longer fits the size, or spoil
    // the magic while the rest of the header stays. Each must be recognised as a broken envelope
    // and not taken for plain content.
    const std::vector<TCase> cases = {
        { "truncated by one byte", [](std::string& AFile) { AFile.pop_back(); } },
        { "truncated into the header", [](std::string& AFile) { AFile.resize(20); } },
        { "extended by one byte", [](std::string& AFile) { AFile.push_back('x'); } },
        { "length field altered", [](std::string& AFile) { AFile[24] = static_cast<char>(AFile[24] ^ 0x04); } },
        { "magic only", [](std::string& AFile) { AFile.resize(8); } },
        { "first magic byte altered", [](std::string& AFile) { AFile[0] = static_cast<char>(AFile[0] ^ 0x20); } },
        { "whole magic overwritten", [](std::string& AFile) { AFile.replace(0, 8, "PK\x03\x04\0\0\0\0", 8); } },
    };
    for (const TCase& c : cases) {
        // One path serves all cases. It is removed first because the write below does not
        // overwrite.
        const std::string path = FRoot + "/damaged.bin";
        fs::remove(path);
        WriteAttachmentBytes(path, Bytes(content), false);
        std::string file = ReadFile(path);
        c.Damage(file);
        // Writes the raw bytes straight to disk, so the damage is not wrapped in a new envelope.
        WriteFile(path, file);
        EXPECT_FALSE(IsAttachmentEnvelope(path)) << c.Name;
        EXPECT_EQ(ErrorText([&] { ReadableAttachmentPath(path); }), "Die geschützte Anlagendatei ist beschädigt: " + path) << c.Name;
        EXPECT_THROW(ReadAttachmentBytes(path), Core::EInvalidOperation) << c.Name;
        EXPECT_THROW(OpenAttachmentStream(path), Core::EInvalidOperation) << c.Name;
        EXPECT_THROW(CopyAttachmentFile(path, FTemp / "plain/copy.bin", true), Core::EInvalidOperation) << c.Name;
        // Protection leaves it as it is instead of wrapping the damage as content.
        ProtectAttachmentFile(path);
        EXPECT_EQ(ReadFile(path), file) << c.Name;
    }
}

TEST_F(AttachmentProtectionTest, APlainFileFromBeforeProtectionIsReadAsItIs)
{
    // Written into the folder before its root had a key; a text that merely mentions
    // the magic later on is plain too.
    const std::string root = FTemp / "mailboxes/old/attachments";
    fs::create_directories(root);
    const std::string path = root + "/old.txt";
    WriteFile(path, "plain from before, not VELMRAF1");
    RegisterAttachmentKey(root, "mailbox-secret-old");
    // A plain file needs no decrypting, so its own path comes back and no view copy is made.
    EXPECT_EQ(ReadableAttachmentPath(path), path);
    EXPECT_EQ(Text(ReadAttachmentBytes(path)), "plain from before, not VELMRAF1");
    // Encrypts the files already in the root in place; from here on the same path holds an
    // envelope and reads back the same text.
    EnableAttachmentProtection(root, "mailbox-secret-old");
    EXPECT_TRUE(IsAttachmentEnvelope(path));
    EXPECT_EQ(Text(ReadAttachmentBytes(path)), "plain from before, not VELMRAF1");
}

// Once a root is protected, its plain files are only those from before protection
// began (the marker's time): an envelope whose header is damaged beyond recognition is
// an error, never content; an untouched file from before stays readable as it is.
TEST_F(AttachmentProtectionTest, AfterProtectionBeganOnlyOlderFilesCountAsPlain)
{
    const std::string root = FTemp / "mailboxes/marked/attachments";
    // Creates the root before protection is enabled. The suffix marks a file that enabling leaves
    // plain.
    WriteFile(root + "/kept-plain.velmora-plain-backup", "never protected");
    EnableAttachmentProtection(root, "marked-secret");
    const std::string marker = root + "/.velmora-aesgcm-v1";
    ASSERT_TRUE(fs::exists(marker));

    const std::string path = root + "/m/report.pdf";
    // Written after the marker, so its time is not older than the marker's. With the header gone,
    // that is what tells it from an old plain file.
    WriteAttachmentBytes(path, Bytes(std::string(400, 'r')), false);
    std::string file = ReadFile(path);
    // The whole header is gone: no magic, no version, no length field that fits.
    file.replace(0, 32, std::string(32, '\x55'));
    WriteFile(path, file);
    EXPECT_FALSE(IsAttachmentEnvelope(path));
    EXPECT_EQ(ErrorText([&] { ReadableAttachmentPath(path); }), "Die geschützte Anlagendatei ist beschädigt: " + path);
    EXPECT_THROW(ReadAttachmentBytes(path), Core::EInvalidOperation);

    // A file from before protection began is read as it is.
    const std::string older = root + "/m/older.txt";
    WriteFile(older, "plain from before");
    // The time is set back by an hour explicitly, since a file just written would be newer than
    // the marker and count as damaged.
    fs::last_write_time(older, fs::last_write_time(marker) - std::chrono::hours(1));
    EXPECT_EQ(ReadableAttachmentPath(older), older);
    // A plain file put there since is protected when it is handed over, as before.
    const std::string later = root + "/m/later.txt";
    WriteFile(later, "handed over");
    // This file is newer than the marker too, so it has to be protected before it is read;
    // afterwards it is an ordinary envelope.
    ProtectAttachmentFile(later);
    EXPECT_TRUE(IsAttachmentEnvelope(later));
    EXPECT_EQ(Text(ReadAttachmentBytes(later)), "handed over");
}

// Folders below an attachment root are private like the rest of the data root, whatever
// the process's umask.
TEST_F(AttachmentProtectionTest, FoldersBelowTheRootArePrivate)
{
    // With this umask a folder made with default rights would end up as 0755, readable for
    // everyone. The value belongs to the whole process, so it is put back before the first check.
    const mode_t previous = ::umask(022);
    const std::string protectedFile = WriteMessageAttachmentFile(FRoot, "msg-1", "a.txt", "content");
    const std::string plainRoot = FTemp / "plain-root";
    // This root has no key: the file stays plain, but its folders must be private all the same.
    const std::string plainFile = WriteMessageAttachmentFile(plainRoot, "msg-2", "b.txt", "content");
    WriteAttachmentBytes(FRoot + "/pim/contact/item/c.txt", Bytes("content"), false);
    ::umask(previous);
    // The intermediate folders are listed as well, because a single open one among several created
    // at once would be easy to miss.
    for (const std::string& folder : { FRoot + "/msg-1", plainRoot, plainRoot + "/msg-2", FRoot + "/pim",
             FRoot + "/pim/contact", FRoot + "/pim/contact/item" })
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    EXPECT_EQ(Text(ReadAttachmentBytes(protectedFile)), "content");
    EXPECT_EQ(ReadFile(plainFile), "content");
}

TEST_F(AttachmentProtectionTest, SizeOfMissingFileAndOfPlainFile)
{
    // A missing file gives -1, which keeps it apart from an empty attachment with size 0.
    EXPECT_EQ(AttachmentContentSize(FTemp / "missing"), -1);
    WriteFile(FTemp / "plain.txt", "12345");
    EXPECT_EQ(AttachmentContentSize(FTemp / "plain.txt"), 5);
}

TEST_F(AttachmentProtectionTest, InnerRootUsesItsOwnSecret)
{
    // This root lies inside FRoot, so two registered roots match the file's path. The inner one,
    // closer to the file, has to supply the key.
    const std::string inner = FRoot + "/inner";
    RegisterAttachmentKey(inner, "inner-secret");
    WriteAttachmentBytes(inner + "/a.txt", Bytes("inner content"), false);
    EXPECT_EQ(Text(ReadAttachmentBytes(inner + "/a.txt")), "inner content");
    // The same envelope bytes in the outer root do not authenticate with its key.
    fs::copy_file(inner + "/a.txt", FRoot + "/moved.txt");
    EXPECT_EQ(ErrorText([&] { ReadableAttachmentPath(FRoot + "/moved.txt"); }),
        "Kryptografischer Anlagenschutz fehlgeschlagen (AES-GCM Authentifizierung).");
}

TEST_F(AttachmentProtectionTest, EnvelopeOutsideEveryRootHasNoKey)
{
    // The copy is still recognised as an envelope by its header, but no root above it has a key.
    // It must be reported as unreadable instead of being handed out as content.
    WriteAttachmentBytes(FRoot + "/a.txt", Bytes("content"), false);
    fs::copy_file(FRoot + "/a.txt", FTemp / "loose.txt");
    EXPECT_EQ(ErrorText([&] { ReadableAttachmentPath(FTemp / "loose.txt"); }),
        "Für die geschützte Anlage ist kein Postfachschlüssel registriert.");
}

TEST_F(AttachmentProtectionTest, WriteOutsideRootsIsPlainAndStreamPositionIsRestored)
{
    std::istringstream source("plain content");
    source.seekg(0);
    WriteAttachmentStream(FTemp / "outside/file.txt", &source, false);
    EXPECT_EQ(ReadFile(FTemp / "outside/file.txt"), "plain content");
    EXPECT_EQ(source.tellg(), 0);

    std::istringstream second("0123456789");
    // The write takes the stream from its current position: from 4 on, "0123456789" gives the six
    // characters "456789". Afterwards the position is back at 4 and not at the end, so the caller
    // can use the source again.
    second.seekg(4);
    WriteAttachmentStream(FRoot + "/tail.txt", &second, false);
    EXPECT_EQ(second.tellg(), 4);
    EXPECT_EQ(Text(ReadAttachmentBytes(FRoot + "/tail.txt")), "456789");
}

// A plain write copies in pieces of at most a megabyte: contents on both sides of a
// piece's size arrive whole and in order.
TEST_F(AttachmentProtectionTest, PlainWritesOfEverySizeArriveWhole)
{
    // A megabyte here is 1048576 bytes. The sizes are nothing, one byte, one below, exactly at and
    // one above that limit, and two and a half pieces.
    for (size_t size : { size_t { 0 }, size_t { 1 }, size_t { 1048575 }, size_t { 1048576 }, size_t { 1048577 }, size_t { 2621440 } }) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        // The letters shift by one more every 4096 bytes. A megabyte further on the pattern is off
        // by 20 letters (7 * 1048576 + 256 leaves 20 when divided by 26), so a piece written twice
        // or in the wrong order changes the content.
        for (size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
        const std::string target = FTemp / ("plain/sized-" + std::to_string(size) + ".bin");
        WriteAttachmentBytes(target, Bytes(content), false);
        // A plain comparison is used so that a failure does not print megabytes of text.
        EXPECT_TRUE(ReadFile(target) == content);
    }
}

// A source that fails part-way (a damaged file, a lost mount) is an error in a plain and
// in a protected folder: no half attachment takes the target's name, a file the write was
// to replace keeps its content, and no temporary file stays behind.
TEST_F(AttachmentProtectionTest, ASourceThatFailsPartWayLeavesTheTargetAsItWas)
{
    // Says it holds a megabyte; reading past its first 300 KB fails.
    struct TFailingSource : std::streambuf {
        std::string Data = std::string(1 << 20, 'n');
        // 307200 of the 1048576 bytes can be read. The failure thus comes after the writer has
        // already produced part of its output.
        off_type Readable = 300 * 1024;
        // The position after a seek past the readable part, or -1 while the position lies within
        // it. The buffer's own pointers cannot express such a position, as they end at Readable.
        off_type Beyond = -1;
        TFailingSource() { setg(Data.data(), Data.data(), Data.data() + Readable); }
        // Called once the readable bytes are used up. An istream's own read functions catch the
        // exception and set badbit, so a writer using them sees a short read and has to check the
        // stream's state to tell it from the end.
        int_type underflow() override { throw std::runtime_error("read error"); }
        // Seeking works over the full megabyte, so measuring the size succeeds. A seek to the end
        // gives 1048576, stores that in Beyond and leaves no bytes to read; a seek back to 0
        // clears Beyond and makes the first 307200 bytes readable again.
        pos_type seekoff(off_type AOffset, std::ios_base::seekdir ADirection, std::ios_base::openmode) override
        {
            // A relative seek, which is also how tellg asks for the position, starts from Beyond
            // when it is set. Otherwise the distance from the start of the buffer is the position.
            const off_type here = Beyond >= 0 ? Beyond : gptr() - eback();
            const off_type next = AOffset + (ADirection == std::ios_base::beg ? 0
                    : ADirection == std::ios_base::cur                        ? here
                                                                              : static_cast<off_type>(Data.size()));
            // Positions outside the data are refused with -1, the value by which a stream buffer
            // reports a failed seek.
            if (next < 0 || next > static_cast<off_type>(Data.size()))
                return pos_type(off_type(-1));
            Beyond = next > Readable ? next : -1;
            // The read position is capped at Readable. At or beyond that point the get area is
            // empty, so the next read goes to underflow and fails.
            setg(Data.data(), Data.data() + std::min(next, Readable), Data.data() + Readable);
            return pos_type(next);
        }
        pos_type seekpos(pos_type APosition, std::ios_base::openmode AMode) override
        {
            return seekoff(off_type(APosition), std::ios_base::beg, AMode);
        }
    };
    for (const bool protectedFolder : { false, true })
        for (const bool replace : { false, true }) {
            SCOPED_TRACE(std::string(protectedFolder ? "protected" : "plain") + (replace ? ", replacing" : ", new"));
            const std::string folder = protectedFolder ? FRoot + "/failing" : std::string(FTemp / "plain-failing");
            const std::string target = folder + (replace ? "/kept.txt" : "/new.txt");
            if (replace)
                WriteAttachmentBytes(target, Bytes("the old content"), false);
            TFailingSource buffer;
            std::istream source(&buffer);
            // The flag doubles as the permission to overwrite, so the replacing rounds get as far
            // as reading the source. Any standard exception will do, as the plain and the
            // protected path need not fail with the same type.
            EXPECT_THROW(WriteAttachmentStream(target, &source, replace), std::exception);
            if (replace)
                EXPECT_EQ(Text(ReadAttachmentBytes(target)), "the old content");
            else
                EXPECT_FALSE(fs::exists(target));
            size_t entries = 0;
            // In the rounds without an old file the folder may not exist, and iterating over it
            // would throw. A default-constructed iterator is the end iterator, so the loop then
            // simply runs zero times.
            for (const auto& entry : fs::exists(folder) ? fs::directory_iterator(folder) : fs::directory_iterator()) {
                ++entries;
                EXPECT_EQ(entry.path().string(), target);
            }
            // One entry is the kept old file. A temporary file left behind would raise the count
            // and also fail the name check in the loop.
            EXPECT_EQ(entries, replace ? 1u : 0u);
        }
}

TEST_F(AttachmentProtectionTest, ExistingTargetNeedsOverwrite)
{
    // Runs the same steps on a protected and on a plain target, as both must keep to the overwrite
    // rule.
    for (std::string target : { FRoot + "/same.txt", FTemp / "plain/same.txt" }) {
        WriteAttachmentBytes(target, Bytes("first"), false);
        std::string before = ReadFile(target);
        EXPECT_EQ(ErrorText([&] { WriteAttachmentBytes(target, Bytes("second"), false); }),
            "Die Anlagendatei existiert bereits: " + target);
        // Compares the raw bytes, so even a rewrite of the same content in a new envelope would be
        // noticed.
        EXPECT_EQ(ReadFile(target), before);
        EXPECT_EQ(Text(ReadAttachmentBytes(target)), "first");
        // Overwriting drops the old view copy: the new content is read.
        WriteAttachmentBytes(target, Bytes("second"), true);
        EXPECT_EQ(Text(ReadAttachmentBytes(target)), "second");
    }
    // No temporary envelope is left behind.
    for (const auto& entry : fs::directory_iterator(FRoot))
        EXPECT_EQ(entry.path().string().find(".velmora-encrypting"), std::string::npos) << entry.path();
}

TEST_F(AttachmentProtectionTest, ArgumentErrors)
{
    EXPECT_EQ(ErrorText([&] { WriteAttachmentStream(FRoot + "/x", nullptr, false); }),
        "Für die Anlage fehlen Quelle oder Ziel.");
    std::istringstream source("x");
    // A target made only of blanks counts as missing, as does a blank folder in the call below.
    EXPECT_EQ(ErrorText([&] { WriteAttachmentStream("  ", &source, false); }), "Für die Anlage fehlen Quelle oder Ziel.");
    EXPECT_EQ(ErrorText([&] { RegisterAttachmentKey(" ", "secret"); }), "Das Anlagenverzeichnis fehlt.");
    EXPECT_EQ(ErrorText([&] { RegisterAttachmentKey(FTemp / "r", ""); }), "Der Schlüssel für den Anlagenschutz fehlt.");
}

// Names that differ only in letter case are different files on this file system: each
// keeps its own view copy, and copying one onto the other really copies.
TEST_F(AttachmentProtectionTest, PathsAreCaseSensitive)
{
    WriteAttachmentBytes(FRoot + "/Report.pdf", Bytes("upper"), false);
    WriteAttachmentBytes(FRoot + "/report.pdf", Bytes("lower"), false);
    EXPECT_EQ(Text(ReadAttachmentBytes(FRoot + "/Report.pdf")), "upper");
    EXPECT_EQ(Text(ReadAttachmentBytes(FRoot + "/report.pdf")), "lower");
    // If both names shared one view copy, opening one attachment could show the content of the
    // other.
    EXPECT_NE(ReadableAttachmentPath(FRoot + "/Report.pdf"), ReadableAttachmentPath(FRoot + "/report.pdf"));

    WriteAttachmentBytes(FRoot + "/Copy.txt", Bytes("source"), false);
    // Overwriting is off and the copy still has to succeed: the target is a new file, neither an
    // existing one nor the source itself.
    CopyAttachmentFile(FRoot + "/Copy.txt", FRoot + "/copy.txt", false);
    EXPECT_TRUE(IsAttachmentEnvelope(FRoot + "/copy.txt"));
    EXPECT_EQ(Text(ReadAttachmentBytes(FRoot + "/copy.txt")), "source");

    // A folder whose name differs from the root only in letter case is outside it.
    const std::string variant = FTemp / "mailboxes/acc/Attachments";
    WriteFile(variant + "/keep.txt", "keep");
    // A file outside the given root is passed over without an error. Comparing paths without
    // regard to case would delete it here.
    DeleteAttachmentFile(FRoot, variant + "/keep.txt");
    EXPECT_TRUE(fs::exists(variant + "/keep.txt"));
    // Exports into protected roots are refused, so this one working shows that the variant folder
    // does not count as part of the root.
    ExportAttachmentCopy(FRoot + "/Copy.txt", variant + "/export.txt", false);
    EXPECT_EQ(ReadFile(variant + "/export.txt"), "source");
}

TEST_F(AttachmentProtectionTest, CopyOntoItselfOnlyProtects)
{
    WriteFile(FRoot + "/self.txt", "plain before");
    // The "/./" spells the same file in another way. Comparing the two texts would miss that and
    // could empty the source by opening it as the target.
    CopyAttachmentFile(FRoot + "/self.txt", FRoot + "/./self.txt", true);
    EXPECT_TRUE(IsAttachmentEnvelope(FRoot + "/self.txt"));
    EXPECT_EQ(Text(ReadAttachmentBytes(FRoot + "/self.txt")), "plain before");

    // A second name of the same file (hard link) outside the roots is not truncated.
    WriteFile(FTemp / "plain/a.txt", "linked content");
    fs::create_hard_link(FTemp / "plain/a.txt", FTemp / "plain/b.txt");
    // The two names have different paths but share one file. The identity of the file has to be
    // checked, since the path comparison finds no match.
    CopyAttachmentFile(FTemp / "plain/a.txt", FTemp / "plain/b.txt", true);
    EXPECT_EQ(ReadFile(FTemp / "plain/a.txt"), "linked content");
}

TEST_F(AttachmentProtectionTest, CopyToAnotherRootReEncryptsAndToPlainFolderDecrypts)
{
    const std::string otherRoot = FTemp / "mailboxes/other/attachments";
    RegisterAttachmentKey(otherRoot, "mailbox-secret-2");
    WriteAttachmentBytes(FRoot + "/a.txt", Bytes("moving content"), false);
    CopyAttachmentFile(FRoot + "/a.txt", otherRoot + "/a.txt", false);
    EXPECT_TRUE(IsAttachmentEnvelope(otherRoot + "/a.txt"));
    // The two envelopes differ although the content is the same: the copy was encrypted anew for
    // the other root. Copied bytes would not authenticate with that root's key.
    EXPECT_NE(ReadFile(otherRoot + "/a.txt"), ReadFile(FRoot + "/a.txt"));
    EXPECT_EQ(Text(ReadAttachmentBytes(otherRoot + "/a.txt")), "moving content");
    CopyAttachmentFile(FRoot + "/a.txt", FTemp / "plain/a.txt", false);
    EXPECT_EQ(ReadFile(FTemp / "plain/a.txt"), "moving content");
}

TEST_F(AttachmentProtectionTest, CopiesSideBySideArriveWholeAndAFailureStaysWithItsOwnCopy)
{
    // Sizes around the chunk edges, plain and protected sources, one that is missing and
    // one whose target exists already.
    struct TRow {
        size_t Size;
        bool ProtectedSource;
        bool Missing;
        bool TargetExists;
    };
    // The sizes lie around 262144 (256 KiB) and its multiples, where an error of one byte in the
    // chunk handling would show. The row of 600000 has no source file, and the row of 3000 finds
    // its target taken.
    const TRow rows[] = { { 0, false, false, false }, { 1, false, false, false }, { 262144, false, false, false },
        { 262145, true, false, false }, { 600000, false, true, false }, { 1048576 + 17, false, false, false },
        { 3000, true, false, true }, { 524288, false, false, false }, { 77, false, false, false },
        { 1048576, true, false, false }, { 1048575, false, false, false }, { 2 * 1048576 + 1, false, false, false } };
    std::vector<TAttachmentFileCopy> copies;
    std::vector<std::string> contents;
    for (size_t i = 0; i < std::size(rows); ++i) {
        std::string content(rows[i].Size, '\0');
        // The row number goes into the pattern, so content that ends up in another row's target
        // would not match.
        for (size_t at = 0; at < content.size(); ++at)
            content[at] = static_cast<char>((at * 131 + i * 7) >> 3);
        contents.push_back(content);
        // Protected sources lie below the root and have to be decrypted first; plain ones lie
        // outside it.
        const std::string source = rows[i].ProtectedSource ? FRoot + "/picked/" + std::to_string(i) + ".bin"
                                                           : (FTemp / ("picked/" + std::to_string(i) + ".bin"));
        if (rows[i].ProtectedSource)
            WriteAttachmentBytes(source, Bytes(content), false);
        else if (!rows[i].Missing)
            WriteFile(source, content);
        const std::string target = FRoot + "/msg/" + std::to_string(i) + "-copy.bin";
        if (rows[i].TargetExists)
            WriteAttachmentBytes(target, Bytes("older copy"), false);
        // The error starts out empty and is filled in by the copy.
        copies.push_back({ source, target, nullptr });
    }
    // Does not throw for a single failed file: each entry carries its own error, and the other
    // copies run to their end.
    CopyAttachmentFiles(copies, false);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        if (rows[i].Missing || rows[i].TargetExists) {
            ASSERT_TRUE(copies[i].Error);
            // An exception_ptr cannot be examined directly; throwing it again is the way to get at
            // its text.
            try {
                std::rethrow_exception(copies[i].Error);
            } catch (const std::exception& AError) {
                EXPECT_NE(std::string(AError.what()), "");
            }
            if (rows[i].Missing)
                EXPECT_FALSE(fs::exists(copies[i].Target));
            else
                EXPECT_EQ(Text(ReadAttachmentBytes(copies[i].Target)), "older copy");
            continue;
        }
        EXPECT_FALSE(copies[i].Error);
        EXPECT_TRUE(IsAttachmentEnvelope(copies[i].Target));
        // Every successful target has content plus 48 bytes, so the empty row gives 48 and the row
        // of 1048593 gives 1048641.
        EXPECT_EQ(fs::file_size(copies[i].Target), rows[i].Size + 48);
        EXPECT_EQ(Text(ReadAttachmentBytes(copies[i].Target)), contents[i]);
    }
    // No temporary envelope is left behind.
    for (const auto& entry : fs::recursive_directory_iterator(FRoot))
        EXPECT_EQ(entry.path().string().find(AttachmentEncryptingSuffix), std::string::npos) << entry.path();
}

TEST_F(AttachmentProtectionTest, ExportRefusesProtectedRoots)
{
    WriteAttachmentBytes(FRoot + "/a.txt", Bytes("export me"), false);
    // A plain copy below the root would put readable content in a folder that is meant to hold
    // envelopes only, so the export is refused and, as checked next, leaves no file.
    EXPECT_EQ(ErrorText([&] { ExportAttachmentCopy(FRoot + "/a.txt", FRoot + "/sub/plain.txt", false); }),
        "Eine Klartextkopie darf nicht im geschützten Anlagenverzeichnis liegen.");
    EXPECT_FALSE(fs::exists(FRoot + "/sub/plain.txt"));
    ExportAttachmentCopy(FRoot + "/a.txt", FTemp / "export.txt", false);
    EXPECT_EQ(ReadFile(FTemp / "export.txt"), "export me");
    EXPECT_THROW(ExportAttachmentCopy(FRoot + "/a.txt", FTemp / "export.txt", false), EInOutError);
    // Succeeds by not throwing: with the overwrite flag the existing export is replaced.
    ExportAttachmentCopy(FRoot + "/a.txt", FTemp / "export.txt", true);
}

TEST_F(AttachmentProtectionTest, DeleteOnlyBelowTheRoot)
{
    WriteAttachmentBytes(FRoot + "/a.txt", Bytes("content"), false);
    // Creates the view copy first. Deleting the attachment has to remove it too, or the plaintext
    // would outlive its file.
    const std::string view = ReadableAttachmentPath(FRoot + "/a.txt");
    WriteFile(FTemp / "outside.txt", "outside");
    // Paths outside the root are ignored without an error; a wrong path must not cost a file
    // elsewhere.
    DeleteAttachmentFile(FRoot, FTemp / "outside.txt");
    DeleteAttachmentFile(FRoot, FRoot + "/../../outside.txt");
    DeleteAttachmentFile("", FRoot + "/a.txt");
    EXPECT_TRUE(fs::exists(FTemp / "outside.txt"));
    EXPECT_TRUE(fs::exists(FRoot + "/a.txt"));
    DeleteAttachmentFile(FRoot, FRoot + "/a.txt");
    EXPECT_FALSE(fs::exists(FRoot + "/a.txt"));
    EXPECT_FALSE(fs::exists(view));
}

TEST_F(AttachmentProtectionTest, EnableProtectionEncryptsTheRootOnce)
{
    const std::string root = FTemp / "mailboxes/fresh/attachments";
    WriteFile(root + "/m1/a.txt", "secret a");
    WriteFile(root + "/m2/deep/b.txt", "secret b");
    WriteFile(root + "/x.velmora-plain-backup", "kept plain");
    // Written in capitals to check that the suffix of temporary files is recognised in any letter
    // case.
    WriteFile(root + "/y.VELMORA-ENCRYPTING", "temp");
    EnableAttachmentProtection(root, "fresh-secret");
    EXPECT_TRUE(IsAttachmentEnvelope(root + "/m1/a.txt"));
    EXPECT_TRUE(IsAttachmentEnvelope(root + "/m2/deep/b.txt"));
    EXPECT_EQ(ReadFile(root + "/x.velmora-plain-backup"), "kept plain");
    EXPECT_EQ(ReadFile(root + "/y.VELMORA-ENCRYPTING"), "temp");
    // The marker records that the root has been worked through. Its time also decides which plain
    // files count as older than the protection.
    EXPECT_EQ(ReadFile(root + "/.velmora-aesgcm-v1"), "Velmora AES-256-GCM attachment envelope v1");
    EXPECT_EQ(Text(ReadAttachmentBytes(root + "/m2/deep/b.txt")), "secret b");

    // With the marker in place the next call registers the key and touches no file.
    WriteFile(root + "/later.txt", "later");
    EnableAttachmentProtection(root, "fresh-secret");
    // The file stays plain because the marker spares the root a second pass. New files are
    // protected when they are written or handed over.
    EXPECT_EQ(ReadFile(root + "/later.txt"), "later");
}

TEST_F(AttachmentProtectionTest, ProtectIgnoresWhatItCannotOrNeedNotEncrypt)
{
    // None of the calls in this test may throw. An empty path, a missing file, a folder without a
    // key, an existing envelope and a link are each passed over.
    ProtectAttachmentFile("");
    ProtectAttachmentFile(FRoot + "/missing.txt");
    WriteFile(FTemp / "unregistered.txt", "plain");
    ProtectAttachmentFile(FTemp / "unregistered.txt");
    EXPECT_EQ(ReadFile(FTemp / "unregistered.txt"), "plain");
    WriteAttachmentBytes(FRoot + "/once.txt", Bytes("once"), false);
    std::string envelope = ReadFile(FRoot + "/once.txt");
    ProtectAttachmentFile(FRoot + "/once.txt");
    // The same bytes as before: an envelope is not wrapped a second time, which would make a read
    // return ciphertext.
    EXPECT_EQ(ReadFile(FRoot + "/once.txt"), envelope);
    // A symbolic link in the root is left alone, and so is what it points to.
    fs::create_symlink(FTemp / "unregistered.txt", FRoot + "/link.txt");
    ProtectAttachmentFile(FRoot + "/link.txt");
    EXPECT_TRUE(fs::is_symlink(FRoot + "/link.txt"));
    EXPECT_EQ(ReadFile(FTemp / "unregistered.txt"), "plain");
}

// View folders of processes that died are removed; those of running ones stay.
TEST(AttachmentViewFolders, StaleFoldersAreRemoved)
{
    TStorageTempFolder runtime;
    // Points the search at a folder of the test's own while the object lives, so no view folders
    // of real processes are touched.
    TScopedEnv env("XDG_RUNTIME_DIR", runtime.Path().string());
    const std::string stale = runtime / "velmora-attachment-view-STALE";
    const std::string live = runtime / "velmora-attachment-view-LIVE";
    const std::string other = runtime / "unrelated-folder";
    // The three folders get the same rights, the same lock file and the same content. Only the
    // name and a held lock can explain why one is removed and the others stay.
    for (const std::string& folder : { stale, live, other }) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        WriteFile(folder + "/.lock", "");
        WriteFile(folder + "/plain.pdf", "decrypted");
    }
    // The live folder's owner holds its lock.
    int lock = ::open((live + "/.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    // The lock belongs to this open file description and not to the process. The cleanup opens the
    // file on its own and therefore meets the lock although it runs in the same process.
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    RemoveStaleAttachmentViewFolders();
    ::close(lock);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live + "/plain.pdf"));
    // An unlocked folder without the view folder's name prefix is not the cleanup's business and
    // stays.
    EXPECT_TRUE(fs::exists(other + "/plain.pdf"));
}

TEST_F(AttachmentProtectionTest, ConcurrentReadersShareOneViewCopy)
{
    const std::string target = FRoot + "/shared.bin";
    const std::string content(300000, 's');
    WriteAttachmentBytes(target, Bytes(content), false);
    // Sized before the threads start, so each one writes only to its own element and the vector is
    // not moved under them.
    std::vector<std::string> paths(6);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (size_t i = 0; i < paths.size(); ++i)
        threads.emplace_back([&, i] { paths[i] = ReadableAttachmentPath(target); });
    for (auto& t : threads)
        t.join();
    // Whichever thread decrypts, all of them get the same path. The full content checked below
    // shows that the shared copy is complete once they have returned.
    for (const std::string& p : paths)
        EXPECT_EQ(p, paths[0]);
    EXPECT_EQ(ReadFile(paths[0]), content);
}

namespace {

// Runs in a fresh process: the view folder lies below XDG_RUNTIME_DIR, is private and
// holds the only plaintext copy.
int ViewFolderChild(const std::string& ABase)
{
    ::setenv("XDG_RUNTIME_DIR", (ABase + "/run").c_str(), 1);
    const std::string root = ABase + "/data/attachments";
    RegisterAttachmentKey(root, "child-secret");
    WriteAttachmentBytes(root + "/a.txt", Bytes("CHILD-PLAINTEXT-MARKER"), false);
    const std::string view = ReadableAttachmentPath(root + "/a.txt");
    const std::string folder = AttachmentViewDirectory();
    const std::string prefix = ABase + "/run/velmora-attachment-view-";
    // The folder name is the prefix plus 36 characters, and it must equal its own uppercase form,
    // so it has no small letters.
    bool ok = folder.rfind(prefix, 0) == 0 && folder.size() == prefix.size() + 36
        && folder.substr(prefix.size()) == [&] {
               std::string upper = folder.substr(prefix.size());
               // The cast to unsigned char is needed because toupper is undefined for negative
               // values, which a plain char can have.
               for (char& c : upper)
                   c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
               return upper;
           }()
        && view.rfind(folder + "/", 0) == 0 && ReadFile(view) == "CHILD-PLAINTEXT-MARKER"
        && (fs::status(folder).permissions() & fs::perms::all) == fs::perms::owner_all
        && (fs::status(view).permissions() & fs::perms::all) == (fs::perms::owner_read | fs::perms::owner_write);
    // The exit code is all that reaches the parent, so every condition is folded into this one
    // result.
    return ok ? 0 : 1;
}

}

TEST(AttachmentViewFolderDeathTest, PrivateFolderBelowRuntimeDirIsRemovedAtExit)
{
    // In this style the child starts the test program anew and runs the test from its beginning up
    // to the EXPECT_EXIT. It therefore has no view folder yet from earlier tests, but it also
    // passes through the setup code below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The re-executed child finds the folder through the environment.
    std::string base;
    // The child has a process id of its own and would work out another folder. Taking the parent's
    // from the environment also keeps it from clearing and recreating that folder.
    if (const char* given = std::getenv("VELMORA_TEST_VIEW_BASE")) {
        base = given;
    } else {
        // The runtime folder is memory-backed, as a real one is.
        if (!fs::is_directory("/dev/shm"))
            GTEST_SKIP() << "no /dev/shm";
        base = "/dev/shm/velmora-view-" + std::to_string(::getpid());
        fs::remove_all(base);
        fs::create_directories(base + "/run");
        fs::permissions(base + "/run", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("VELMORA_TEST_VIEW_BASE", base.c_str(), 1);
    }
    // std::exit runs the exit handlers and static destructors, which is where the view folder gets
    // removed. The parent can only check that after the child has ended.
    EXPECT_EXIT(std::exit(ViewFolderChild(base)), ::testing::ExitedWithCode(0), "");
    ::unsetenv("VELMORA_TEST_VIEW_BASE");
    for (const auto& entry : fs::directory_iterator(base + "/run"))
        ADD_FAILURE() << "left behind: " << entry.path();
    EXPECT_TRUE(FilesContaining(base, "CHILD-PLAINTEXT-MARKER").empty());
    // The envelope outlasts the process; only the plaintext copy is tied to it.
    EXPECT_TRUE(IsAttachmentEnvelope(base + "/data/attachments/a.txt"));
    fs::remove_all(base);
}

namespace {

// Asks the kernel for the file system type. The cast avoids comparing a signed with an unsigned
// value, as the type of f_type depends on the platform. A path that cannot be examined counts as
// not memory-backed.
bool IsOnTmpfs(const std::string& APath)
{
    struct statfs info {};
    return ::statfs(APath.c_str(), &info) == 0 && static_cast<unsigned long>(info.f_type) == TMPFS_MAGIC;
}

// Runs in a fresh process whose runtime folder and temporary folder lie on a disk: the
// view copy goes to a private folder in /dev/shm, and neither disk folder sees the text.
int ViewCopyInMemoryChild(const std::string& ABase)
{
    ::setenv("XDG_RUNTIME_DIR", (ABase + "/run").c_str(), 1);
    ::setenv("TMPDIR", (ABase + "/tmp").c_str(), 1);
    const std::string root = ABase + "/data/attachments";
    RegisterAttachmentKey(root, "child-secret");
    WriteAttachmentBytes(root + "/a.txt", Bytes("MEMORY-ONLY-PLAINTEXT"), false);
    const std::string view = ReadableAttachmentPath(root + "/a.txt");
    const std::string folder = AttachmentViewDirectory();
    // The search through the base folder runs while the view copy exists. A copy put on the disk
    // and removed at exit would escape the parent's later check.
    const bool ok = folder.rfind("/dev/shm/velmora-attachment-view-", 0) == 0 && IsOnTmpfs(folder)
        && view.rfind(folder + "/", 0) == 0 && ReadFile(view) == "MEMORY-ONLY-PLAINTEXT"
        && (fs::status(folder).permissions() & fs::perms::all) == fs::perms::owner_all
        && FilesContaining(ABase, "MEMORY-ONLY-PLAINTEXT").empty();
    return ok ? 0 : 1;
}

}

TEST(AttachmentViewFolderDeathTest, ViewCopiesNeverGoToADisk)
{
    // Without a memory-backed /dev/shm there is no place for the child to put its copy as
    // expected, so the test is skipped rather than failed.
    if (!IsOnTmpfs("/dev/shm"))
        GTEST_SKIP() << "/dev/shm is not memory-backed here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string base;
    if (const char* given = std::getenv("VELMORA_TEST_DISK_BASE")) {
        base = given;
    } else {
        base = (fs::temp_directory_path() / ("velmora-disk-view-" + std::to_string(::getpid()))).string();
        // The test needs folders on a real disk. With a temporary folder in memory there would be
        // no disk folder for the view copy to avoid.
        if (IsOnTmpfs(fs::temp_directory_path().string()))
            GTEST_SKIP() << "the temporary folder is memory-backed here";
        fs::remove_all(base);
        // Both folders get private rights, so the only thing that speaks against using them is the
        // disk they lie on.
        for (const char* sub : { "/run", "/tmp" }) {
            fs::create_directories(base + sub);
            fs::permissions(base + sub, fs::perms::owner_all, fs::perm_options::replace);
        }
        ::setenv("VELMORA_TEST_DISK_BASE", base.c_str(), 1);
    }
    EXPECT_EXIT(std::exit(ViewCopyInMemoryChild(base)), ::testing::ExitedWithCode(0), "");
    ::unsetenv("VELMORA_TEST_DISK_BASE");
    // Looks again after the child has ended, when copies written during its shutdown would show as
    // well.
    EXPECT_TRUE(FilesContaining(base, "MEMORY-ONLY-PLAINTEXT").empty());
    fs::remove_all(base);
}
