#include "Infrastructure/Storage/AttachmentProtection.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Storage/MemoryFolders.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Velmora::Infrastructure {

using namespace StorageFiles;

namespace {

constexpr char EnvelopeMagic[8] = { 'V', 'E', 'L', 'M', 'R', 'A', 'F', '1' };
constexpr uint8_t EnvelopeVersion = 1;
constexpr size_t HeaderSize = 32;
constexpr size_t NonceSize = 12;
constexpr size_t TagSize = 16;
// Large enough that the reads, writes and write-back requests of a long file are few.
constexpr size_t ChunkSize = 1048576;
constexpr size_t DecryptChunkSize = 262144;
constexpr size_t PlainCopyBufferSize = 1048576;
// Part of every stored envelope's key: never change it.
constexpr std::string_view AttachmentKeyLabel = "Velmora attachment envelope v1";
static_assert(AttachmentKeyLabel.size() == 30);
constexpr std::string_view ViewFolderPrefix = "velmora-attachment-view-";

// ---- Buffers that held keys or plaintext are cleared before they go back.

template <size_t N>
struct TSecretArray {
    std::array<uint8_t, N> Bytes {};
    ~TSecretArray() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
    uint8_t* data() { return Bytes.data(); }
    const uint8_t* data() const { return Bytes.data(); }
    static constexpr size_t size() { return N; }
};

struct TSecretBuffer {
    std::vector<uint8_t> Bytes;
    explicit TSecretBuffer(size_t ASize)
        : Bytes(ASize)
    {
    }
    ~TSecretBuffer() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
    uint8_t* data() { return Bytes.data(); }
};

struct TSecretText {
    std::string Text;
    ~TSecretText()
    {
        if (!Text.empty())
            OPENSSL_cleanse(Text.data(), Text.size());
    }
};

struct TCipherContext {
    EVP_CIPHER_CTX* Value = EVP_CIPHER_CTX_new();
    TCipherContext()
    {
        if (!Value)
            throw EOutOfMemory("OpenSSL konnte keinen AES-Kontext anlegen.");
    }
    ~TCipherContext() { EVP_CIPHER_CTX_free(Value); }
};

struct TFileDescriptor {
    int Value = -1;
    TFileDescriptor() = default;
    explicit TFileDescriptor(int AValue)
        : Value(AValue)
    {
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor() { Close(); }
    int Close()
    {
        int result = 0;
        if (Value >= 0)
            result = ::close(Value);
        Value = -1;
        return result;
    }
};

// Removes a temporary file unless it was moved into place.
struct TTemporaryFile {
    std::string Path;
    ~TTemporaryFile()
    {
        if (!Path.empty())
            ::unlink(Path.c_str());
    }
};

void CheckCryptoStep(int AResult, const char* AStep)
{
    if (AResult != 1)
        throw Core::EInvalidOperation(Core::FormatMessage("Kryptografischer Anlagenschutz fehlgeschlagen (%s).", { AStep }));
}

[[noreturn]] void ThrowFileError(std::string_view AWhat, const std::string& APath, int AError)
{
    throw EInOutError(Core::FormatMessage("%s %s: %s", { AWhat, APath, SystemErrorText(AError) }), AError);
}

[[noreturn]] void ThrowTargetExists(const std::string& ATarget)
{
    throw EInOutError(Core::FormatMessage("Die Anlagendatei existiert bereits: %s", { ATarget }), EEXIST);
}

void WriteAll(int AFd, const uint8_t* AData, size_t ALength, const std::string& APath)
{
    while (ALength > 0) {
        ssize_t written = ::write(AFd, AData, ALength);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError("Cannot write", APath, errno);
        }
        AData += written;
        ALength -= static_cast<size_t>(written);
    }
}

// Reads up to ALength bytes; fewer only at the end of the file.
size_t ReadUpTo(int AFd, uint8_t* AData, size_t ALength, const std::string& APath)
{
    size_t done = 0;
    while (done < ALength) {
        ssize_t n = ::read(AFd, AData + done, ALength - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowFileError("Cannot read", APath, errno);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void PutInt64LE(uint8_t* AOut, int64_t AValue)
{
    uint64_t v = static_cast<uint64_t>(AValue);
    for (int i = 0; i < 8; ++i)
        AOut[i] = static_cast<uint8_t>(v >> (8 * i));
}

int64_t GetInt64LE(const uint8_t* AIn)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(AIn[i]) << (8 * i);
    return static_cast<int64_t>(v);
}

void DeriveAttachmentKey(const std::string& ASecret, uint8_t AKey[32])
{
    if (ASecret.empty())
        throw Core::EArgumentException("Der Schlüssel für den Anlagenschutz fehlt.");
    TSecretText input;
    input.Text.reserve(AttachmentKeyLabel.size() + 1 + ASecret.size());
    input.Text.append(AttachmentKeyLabel);
    input.Text.push_back('\0');
    input.Text.append(ASecret);
    Sha256(input.Text, std::span<uint8_t, 32>(AKey, 32));
}

// The envelope header of a file, when it is one.
struct TEnvelopeHeader {
    std::array<uint8_t, NonceSize> Nonce {};
    int64_t Length = 0;
};

bool ReadEnvelopeHeader(int AFd, TEnvelopeHeader& AHeader)
{
    struct stat info {};
    if (::fstat(AFd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < static_cast<off_t>(HeaderSize + TagSize))
        return false;
    uint8_t header[HeaderSize];
    if (::pread(AFd, header, HeaderSize, 0) != static_cast<ssize_t>(HeaderSize))
        return false;
    if (std::memcmp(header, EnvelopeMagic, sizeof EnvelopeMagic) != 0 || header[8] != EnvelopeVersion)
        return false;
    int64_t length = GetInt64LE(header + 24);
    if (length < 0 || length > INT64_MAX - static_cast<int64_t>(HeaderSize + TagSize)
        || static_cast<int64_t>(info.st_size) != length + static_cast<int64_t>(HeaderSize + TagSize))
        return false;
    std::memcpy(AHeader.Nonce.data(), header + 12, NonceSize);
    AHeader.Length = length;
    return true;
}

bool TryReadEnvelopeHeader(const std::string& APath, TEnvelopeHeader& AHeader)
{
    TFileDescriptor fd(::open(APath.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.Value >= 0 && ReadEnvelopeHeader(fd.Value, AHeader);
}

// A file that fails the envelope checks but still shows an envelope's structure: it
// begins with the magic (truncated, extended, its length field altered), or its magic
// is damaged while version, reserved bytes and length field agree with its size. Such
// a file is never plain content.
bool LooksLikeDamagedEnvelope(const std::string& APath)
{
    TFileDescriptor fd(::open(APath.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Value < 0)
        return false;
    uint8_t header[HeaderSize];
    const ssize_t got = ::pread(fd.Value, header, HeaderSize, 0);
    if (got >= static_cast<ssize_t>(sizeof EnvelopeMagic) && std::memcmp(header, EnvelopeMagic, sizeof EnvelopeMagic) == 0)
        return true;
    struct stat info {};
    if (got != static_cast<ssize_t>(HeaderSize) || ::fstat(fd.Value, &info) != 0)
        return false;
    const int64_t length = GetInt64LE(header + 24);
    return header[8] == EnvelopeVersion && header[9] == 0 && header[10] == 0 && header[11] == 0 && length >= 0
        && length <= INT64_MAX - static_cast<int64_t>(HeaderSize + TagSize)
        && static_cast<int64_t>(info.st_size) == length + static_cast<int64_t>(HeaderSize + TagSize);
}

bool IsBefore(const timespec& A, const timespec& B)
{
    return A.tv_sec < B.tv_sec || (A.tv_sec == B.tv_sec && A.tv_nsec < B.tv_nsec);
}

// Whether a file below a protected root that is no envelope is one from before the
// root's protection began. The marker file is written once, when every file then below
// the root had been encrypted; its modification time is that moment. Any file changed
// since (or at the same clock tick) should be an envelope, so one that is not is
// damaged. A root registered without a marker (its first protection still running) has
// no such moment yet: its plain files are the ones being protected.
bool IsChangedSinceProtectionBegan(const std::string& AFullPath, const std::string& ARoot)
{
    struct stat marker {};
    struct stat file {};
    if (::stat(JoinPath(ARoot, AttachmentProtectionMarkerFileName).c_str(), &marker) != 0
        || ::stat(AFullPath.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return false;
    return !IsBefore(file.st_mtim, marker.st_mtim);
}

[[noreturn]] void ThrowDamagedEnvelope(const std::string& APath)
{
    throw Core::EInvalidOperation(Core::FormatMessage("Die geschützte Anlagendatei ist beschädigt: %s", { APath }));
}

// ---- Process-wide state

class TProtectionState {
public:
    ~TProtectionState()
    {
        for (auto& [root, key] : Keys)
            OPENSSL_cleanse(key.data(), key.size());
        if (!ViewFolder.empty()) {
            std::error_code error;
            fs::remove_all(ViewFolder, error);
        }
        ViewLock.Close();
    }

    std::recursive_mutex Lock;
    // Root with trailing "/" → the AES key derived from its mailbox secret (the secret
    // itself, a database key, is not kept).
    std::map<std::string, std::array<uint8_t, 32>> Keys;
    // Full source path → view copy path.
    std::map<std::string, std::string> ViewCopies;
    std::string ViewFolder;
    TFileDescriptor ViewLock;
};

TProtectionState& State()
{
    static TProtectionState state;
    return state;
}

// The registered root that holds APath (the longest one) and its key.
bool FindAttachmentKey(const std::string& AFullPath, std::string& ARoot, TSecretArray<32>& AKey)
{
    TProtectionState& state = State();
    std::lock_guard guard(state.Lock);
    size_t best = 0;
    for (const auto& [root, key] : state.Keys) {
        if (root.size() > best && AFullPath.compare(0, root.size(), root) == 0) {
            best = root.size();
            ARoot = root;
            std::memcpy(AKey.data(), key.data(), key.size());
        }
    }
    return best > 0;
}

bool IsBelowRegisteredRoot(const std::string& AFullPath)
{
    std::string root;
    TSecretArray<32> key;
    return FindAttachmentKey(AFullPath, root, key);
}

void CreateDirectories(const std::string& ADirectory)
{
    if (ADirectory.empty())
        return;
    if (int error = CreatePrivateDirectories(ADirectory); error != 0 && !DirectoryExists(ADirectory))
        throw EInOutError(Core::FormatMessage("Cannot create folder %s: %s", { ADirectory, SystemErrorText(error) }),
            error);
}

// Encrypts ALength bytes read through ARead into a new file ATarget (created
// exclusively, mode 0600) and flushes it to disk.
void EncryptAttachmentStream(const std::function<size_t(uint8_t*, size_t)>& ARead, int64_t ALength,
    const std::string& ATarget, const TSecretArray<32>& key)
{
    // 2.
    if (ALength < 0)
        throw Core::EArgumentException("Die Anlagenquelle ist ungültig.");
    // 3.
    uint8_t header[HeaderSize] = {};
    std::memcpy(header, EnvelopeMagic, sizeof EnvelopeMagic);
    header[8] = EnvelopeVersion;
    CheckCryptoStep(RAND_bytes(header + 12, static_cast<int>(NonceSize)), "Zufallswert");
    PutInt64LE(header + 24, ALength);
    // 4., 5.
    TCipherContext context;
    CheckCryptoStep(EVP_EncryptInit_ex(context.Value, EVP_aes_256_gcm(), nullptr, nullptr, nullptr),
        "AES-GCM initialisieren");
    CheckCryptoStep(EVP_CIPHER_CTX_ctrl(context.Value, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr),
        "AES-GCM Nonce");
    CheckCryptoStep(EVP_EncryptInit_ex(context.Value, nullptr, nullptr, key.data(), header + 12), "AES-GCM Schlüssel");
    // 6.
    TFileDescriptor out(::open(ATarget.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Value < 0)
        ThrowFileError("Cannot create", ATarget, errno);
    // Held until the file is closed: storage maintenance leaves a temporary envelope
    // alone while its writer holds the lock (IsAbandonedTemporaryEnvelope).
    ::flock(out.Value, LOCK_EX | LOCK_NB);
    WriteAll(out.Value, header, HeaderSize, ATarget);
    // 7. Encrypted in place (GCM is a stream mode): one buffer, as large as the content up
    // to ChunkSize, so that a short attachment does not make and cleanse a megabyte.
    TSecretBuffer buffer(static_cast<size_t>(std::clamp<int64_t>(ALength, 1, static_cast<int64_t>(ChunkSize))));
    const size_t bufferSize = buffer.Bytes.size();
    int64_t remaining = ALength;
    off_t written = static_cast<off_t>(HeaderSize);
    while (remaining > 0) {
        size_t want = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(bufferSize)));
        size_t got = ARead(buffer.data(), want);
        if (got == 0)
            throw Core::EArgumentException("Die Anlagenquelle ist ungültig.");
        int outLength = 0;
        CheckCryptoStep(EVP_EncryptUpdate(context.Value, buffer.data(), &outLength, buffer.data(), static_cast<int>(got)),
            "AES-GCM Daten");
        WriteAll(out.Value, buffer.data(), static_cast<size_t>(outLength), ATarget);
        // The chunk goes to the disk while the next one is encrypted: the fsync below
        // then waits for the last chunks only. A failure here shows again in the fsync.
        ::sync_file_range(out.Value, written, outLength, SYNC_FILE_RANGE_WRITE);
        written += outLength;
        remaining -= static_cast<int64_t>(got);
    }
    // 8.
    int finalLength = 0;
    TSecretArray<32> final;
    CheckCryptoStep(EVP_EncryptFinal_ex(context.Value, final.data(), &finalLength), "AES-GCM Abschluss");
    WriteAll(out.Value, final.data(), static_cast<size_t>(finalLength), ATarget);
    TSecretArray<TagSize> tag;
    CheckCryptoStep(EVP_CIPHER_CTX_ctrl(context.Value, EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagSize), tag.data()),
        "AES-GCM Prüfsumme");
    WriteAll(out.Value, tag.data(), TagSize, ATarget);
    if (::fsync(out.Value) != 0)
        ThrowFileError("Cannot write", ATarget, errno);
    if (out.Close() != 0)
        ThrowFileError("Cannot write", ATarget, errno);
}

// Decrypts the envelope ASource chunk by chunk into ASink; the last call comes only
// after the tag has been checked. Content that fails authentication has been handed to
// the sink in part: callers discard what they received when this throws.
void DecryptAttachmentEnvelope(const std::string& ASource, const TSecretArray<32>& key,
    const std::function<void(const uint8_t*, size_t)>& ASink)
{
    // 2.
    TFileDescriptor in(::open(ASource.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Value < 0)
        ThrowFileError("Cannot open", ASource, errno);
    TEnvelopeHeader header;
    if (!ReadEnvelopeHeader(in.Value, header))
        throw Core::EInvalidOperation("Die geschützte Anlagendatei ist ungültig.");
    // 3.
    TSecretArray<TagSize> tag;
    if (::pread(in.Value, tag.data(), TagSize, static_cast<off_t>(HeaderSize + header.Length))
        != static_cast<ssize_t>(TagSize))
        throw Core::EInvalidOperation("Die geschützte Anlagendatei ist ungültig.");
    if (::lseek(in.Value, static_cast<off_t>(HeaderSize), SEEK_SET) < 0)
        ThrowFileError("Cannot read", ASource, errno);
    // 4.
    TCipherContext context;
    CheckCryptoStep(EVP_DecryptInit_ex(context.Value, EVP_aes_256_gcm(), nullptr, nullptr, nullptr),
        "AES-GCM initialisieren");
    CheckCryptoStep(EVP_CIPHER_CTX_ctrl(context.Value, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(NonceSize), nullptr),
        "AES-GCM Nonce");
    CheckCryptoStep(
        EVP_DecryptInit_ex(context.Value, nullptr, nullptr, key.data(), header.Nonce.data()), "AES-GCM Schlüssel");
    // 5.
    TSecretBuffer input(DecryptChunkSize);
    TSecretBuffer output(DecryptChunkSize + TagSize);
    int64_t remaining = header.Length;
    int64_t written = 0;
    while (remaining > 0) {
        size_t want = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(DecryptChunkSize)));
        if (ReadUpTo(in.Value, input.data(), want, ASource) != want)
            throw Core::EInvalidOperation("Die geschützte Anlagendatei ist ungültig.");
        int outLength = 0;
        CheckCryptoStep(
            EVP_DecryptUpdate(context.Value, output.data(), &outLength, input.data(), static_cast<int>(want)),
            "AES-GCM Daten");
        ASink(output.data(), static_cast<size_t>(outLength));
        written += outLength;
        remaining -= static_cast<int64_t>(want);
    }
    // 6.
    CheckCryptoStep(EVP_CIPHER_CTX_ctrl(context.Value, EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagSize), tag.data()),
        "AES-GCM Prüfsumme");
    int finalLength = 0;
    CheckCryptoStep(EVP_DecryptFinal_ex(context.Value, output.data(), &finalLength), "AES-GCM Authentifizierung");
    ASink(output.data(), static_cast<size_t>(finalLength));
    written += finalLength;
    // 7.
    if (written != header.Length)
        throw Core::EInvalidOperation("Die entschlüsselte Anlagengröße ist ungültig.");
}

// Decrypts the envelope ASource into a new file ATarget (created exclusively, 0600).
void DecryptAttachmentFile(const std::string& ASource, const std::string& ATarget, const TSecretArray<32>& key)
{
    TFileDescriptor out(::open(ATarget.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Value < 0)
        ThrowFileError("Cannot create", ATarget, errno);
    DecryptAttachmentEnvelope(ASource, key,
        [&](const uint8_t* AData, size_t ALength) { WriteAll(out.Value, AData, ALength, ATarget); });
    if (out.Close() != 0)
        ThrowFileError("Cannot write", ATarget, errno);
}

// A temporary envelope name in the root: "<GUID>.velmora-encrypting".
std::string TemporaryEnvelopeName(const std::string& ARoot)
{
    CreateDirectories(ARoot);
    return JoinPath(ARoot, NewUpperGuidText() + std::string(AttachmentEncryptingSuffix));
}

// Puts the finished temporary file at ATarget. With AOverwrite an existing target is
// replaced atomically (rename(2)); without it the move never replaces a file, also not
// one that appeared a moment ago.
void MoveAttachmentIntoPlace(
    const std::string& ATemporary, const std::string& ATarget, bool AOverwrite, bool ASyncFolder = true)
{
    CreateDirectories(ExtractFileDir(ATarget));
    if (AOverwrite) {
        if (::rename(ATemporary.c_str(), ATarget.c_str()) != 0)
            ThrowFileError("Cannot replace", ATarget, errno);
    } else {
        int error = MoveNoReplace(ATemporary, ATarget);
        if (error == EEXIST)
            ThrowTargetExists(ATarget);
        if (error != 0)
            ThrowFileError("Cannot move into place", ATarget, error);
    }
    if (ASyncFolder) {
        if (int error = SyncDirectory(ExtractFileDir(ATarget)); error != 0)
            ThrowFileError("Cannot flush the folder of", ATarget, error);
    }
}

// ---- View folder

// Called under the state lock.
const std::string& EnsureViewFolder()
{
    TProtectionState& state = State();
    if (!state.ViewFolder.empty())
        return state.ViewFolder;
    RemoveStaleAttachmentViewFolders();
    // Decrypted content goes only to memory (MemoryFolders.h); never a disk.
    TProcessMemoryFolder folder = MakeProcessMemoryFolder(ViewFolderPrefix,
        "Für entschlüsselte Anlagen gibt es keinen privaten Ordner im Arbeitsspeicher (XDG_RUNTIME_DIR oder /dev/shm).");
    state.ViewLock.Value = folder.LockDescriptor;
    state.ViewFolder = folder.Path;
    return state.ViewFolder;
}

std::string ViewFileNameFor(const std::string& AFullSource, const TEnvelopeHeader* AHeader)
{
    std::string name = Sha256Hex(AFullSource).substr(0, 20) + "-";
    if (AHeader)
        name += HexLower(std::span<const uint8_t>(AHeader->Nonce.data(), 6));
    std::string ext = ExtractFileExt(AFullSource);
    if (ext.empty() || ext.size() > 16)
        ext = ".bin";
    return name + ext;
}

bool HasSkippedSuffix(std::string_view AName)
{
    return Core::AsciiEndsWithIgnoreCase(AName, AttachmentEncryptingSuffix)
        || Core::AsciiEndsWithIgnoreCase(AName, AttachmentBackupSuffix)
        || Core::AsciiEndsWithIgnoreCase(AName, AttachmentPlainBackupSuffix);
}

// Seekable stream: the bytes from its position to its end; -1 when it cannot tell.
int64_t RemainingLength(std::istream& AStream)
{
    std::streampos position = AStream.tellg();
    if (position < 0)
        return -1;
    AStream.seekg(0, std::ios::end);
    std::streampos end = AStream.tellg();
    AStream.seekg(position);
    if (end < 0 || !AStream)
        return -1;
    return static_cast<int64_t>(end - position);
}

bool IsSameFile(const std::string& AFullA, const std::string& AFullB)
{
    if (AFullA == AFullB)
        return true;
    // Two names of one file (hard link, symbolic link): writing the target would
    // truncate the source.
    std::error_code error;
    return fs::equivalent(AFullA, AFullB, error) && !error;
}

// Encrypts the regular file ASource into a temporary envelope of ARoot and moves it to
// ATarget; without ASyncFolder the target's folder is left for the caller to flush
// (after the rename, before the file is reported as stored).
void EncryptFileIntoPlace(const std::string& ASource, const std::string& ATarget, const std::string& ARoot,
    const TSecretArray<32>& AKey, bool AOverwrite, bool ASyncFolder)
{
    TFileDescriptor in(::open(ASource.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Value < 0)
        ThrowFileError("Cannot open", ASource, errno);
    struct stat info {};
    if (::fstat(in.Value, &info) != 0)
        ThrowFileError("Cannot read", ASource, errno);
    if (!S_ISREG(info.st_mode))
        throw Core::EArgumentException("Die Anlagenquelle ist ungültig.");
    ::posix_fadvise(in.Value, 0, 0, POSIX_FADV_SEQUENTIAL);
    TTemporaryFile temporary { TemporaryEnvelopeName(ARoot) };
    EncryptAttachmentStream(
        [&](uint8_t* AData, size_t ALength) { return ReadUpTo(in.Value, AData, ALength, ASource); },
        static_cast<int64_t>(info.st_size), temporary.Path, AKey);
    MoveAttachmentIntoPlace(temporary.Path, ATarget, AOverwrite, ASyncFolder);
    temporary.Path.clear();
    DropAttachmentViewCopy(ATarget);
}

}

// ---- Registry and whole-root protection

void RegisterAttachmentKey(const std::string& ARoot, const std::string& ASecret)
{
    if (Core::Trim(ARoot).empty())
        throw Core::EArgumentException("Das Anlagenverzeichnis fehlt.");
    if (ASecret.empty())
        throw Core::EArgumentException("Der Schlüssel für den Anlagenschutz fehlt.");
    std::string root = FullPath(ARoot);
    CreateDirectories(root);
    TProtectionState& state = State();
    std::lock_guard guard(state.Lock);
    TSecretArray<32> key;
    DeriveAttachmentKey(ASecret, key.data());
    std::memcpy(state.Keys[WithTrailingDelimiter(root)].data(), key.data(), key.size());
}

void EnableAttachmentProtection(const std::string& ARoot, const std::string& ASecret)
{
    RegisterAttachmentKey(ARoot, ASecret);
    std::string root = FullPath(ARoot);
    std::string marker = JoinPath(root, AttachmentProtectionMarkerFileName);
    if (PathExists(marker))
        return;
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || it->is_symlink(typeError))
            continue;
        std::string path = it->path().string();
        if (path == marker || HasSkippedSuffix(it->path().filename().string()))
            continue;
        files.push_back(path);
    }
    if (error)
        throw EInOutError(Core::FormatMessage("Cannot read folder %s: %s", { root, error.message() }), error.value());
    for (const std::string& file : files)
        ProtectAttachmentFile(file);
    TFileDescriptor fd(::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Value < 0)
        ThrowFileError("Cannot create", marker, errno);
    WriteAll(fd.Value, reinterpret_cast<const uint8_t*>(AttachmentProtectionMarkerText.data()),
        AttachmentProtectionMarkerText.size(), marker);
    if (fd.Close() != 0)
        ThrowFileError("Cannot write", marker, errno);
}

bool IsAttachmentEnvelope(const std::string& APath)
{
    TEnvelopeHeader header;
    return !APath.empty() && TryReadEnvelopeHeader(APath, header);
}

void ProtectAttachmentFile(const std::string& APath)
{
    if (Core::Trim(APath).empty())
        return;
    std::string path = FullPath(APath);
    // Only regular files: a symbolic link is left alone rather than replaced by an
    // envelope of whatever it points to.
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISREG(link.st_mode) || IsAttachmentEnvelope(path))
        return;
    // A damaged envelope stays as it is (reading it is an error): wrapped in a new
    // envelope it would later read back as if it were the attachment's content.
    if (LooksLikeDamagedEnvelope(path))
        return;
    std::string root;
    TSecretArray<32> key;
    if (!FindAttachmentKey(path, root, key))
        return;

    EncryptFileIntoPlace(path, path, root, key, true, true);
}

// ---- Reading

std::string ReadableAttachmentPath(const std::string& APath)
{
    // 1.
    std::string path = FullPath(APath);
    TEnvelopeHeader header;
    std::string root;
    TSecretArray<32> key;
    if (!TryReadEnvelopeHeader(path, header)) {
        // A plain file (one written before its root was protected) is read as it is;
        // a damaged envelope is an error, also one whose magic is gone.
        if (LooksLikeDamagedEnvelope(path)
            || (FindAttachmentKey(path, root, key) && IsChangedSinceProtectionBegan(path, root)))
            ThrowDamagedEnvelope(path);
        return path;
    }
    // 2.
    if (!FindAttachmentKey(path, root, key))
        throw Core::EInvalidOperation("Für die geschützte Anlage ist kein Postfachschlüssel registriert.");
    // 3.
    TProtectionState& state = State();
    std::lock_guard guard(state.Lock);
    auto found = state.ViewCopies.find(path);
    if (found != state.ViewCopies.end()) {
        if (FileExists(found->second))
            return found->second;
        state.ViewCopies.erase(found);
    }
    // 4.
    std::string view = JoinPath(EnsureViewFolder(), ViewFileNameFor(path, &header));
    std::string partial = view + ".partial";
    ::unlink(partial.c_str());
    try {
        DecryptAttachmentFile(path, partial, key);
    } catch (...) {
        // Content that failed authentication is not kept, not even in the view folder.
        ::unlink(partial.c_str());
        throw;
    }
    if (::rename(partial.c_str(), view.c_str()) != 0) {
        int error = errno;
        ::unlink(partial.c_str());
        ThrowFileError("Cannot move into place", view, error);
    }
    state.ViewCopies[path] = view;
    return view;
}

std::vector<uint8_t> ReadAttachmentBytes(const std::string& APath)
{
    std::string readable = ReadableAttachmentPath(APath);
    TFileDescriptor fd(::open(readable.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Value < 0)
        ThrowFileError("Cannot open", readable, errno);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    for (;;) {
        size_t got = ReadUpTo(fd.Value, buffer, sizeof buffer, readable);
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (got < sizeof buffer)
            break;
    }
    OPENSSL_cleanse(buffer, sizeof buffer);
    return bytes;
}

std::string ReadAttachmentContentInMemory(const std::string& APath)
{
    std::string path = FullPath(APath);
    TEnvelopeHeader header;
    if (!TryReadEnvelopeHeader(path, header)) {
        std::string root;
        TSecretArray<32> key;
        if (LooksLikeDamagedEnvelope(path)
            || (FindAttachmentKey(path, root, key) && IsChangedSinceProtectionBegan(path, root)))
            ThrowDamagedEnvelope(path);
        const std::vector<uint8_t> bytes = ReadAttachmentBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    std::string root;
    TSecretArray<32> key;
    if (!FindAttachmentKey(path, root, key))
        throw Core::EInvalidOperation("Für die geschützte Anlage ist kein Postfachschlüssel registriert.");
    std::string content;
    content.reserve(static_cast<size_t>(std::max<int64_t>(0, header.Length)));
    try {
        DecryptAttachmentEnvelope(path, key, [&](const uint8_t* AData, size_t ALength) {
            content.append(reinterpret_cast<const char*>(AData), ALength);
        });
    } catch (...) {
        // Content that failed authentication is dropped.
        OPENSSL_cleanse(content.data(), content.size());
        throw;
    }
    return content;
}

std::unique_ptr<std::istream> OpenAttachmentStream(const std::string& APath)
{
    std::string readable = ReadableAttachmentPath(APath);
    auto stream = std::make_unique<std::ifstream>(readable, std::ios::binary);
    if (!*stream)
        ThrowFileError("Cannot open", readable, errno ? errno : ENOENT);
    return stream;
}

int64_t AttachmentContentSize(const std::string& APath)
{
    TEnvelopeHeader header;
    if (TryReadEnvelopeHeader(APath, header))
        return header.Length;
    struct stat info {};
    if (::stat(APath.c_str(), &info) != 0)
        return -1;
    return static_cast<int64_t>(info.st_size);
}

// ---- Writing

void WriteAttachmentStream(const std::string& ATarget, std::istream* ASource, bool AOverwrite)
{
    if (!ASource || Core::Trim(ATarget).empty())
        throw Core::EArgumentException("Für die Anlage fehlen Quelle oder Ziel.");
    std::istream& source = *ASource;
    std::string target = FullPath(ATarget);
    std::string root;
    TSecretArray<32> key;
    const std::streampos position = source.tellg();

    if (FindAttachmentKey(target, root, key)) {
        int64_t length = RemainingLength(source);
        if (length < 0)
            throw Core::EArgumentException("Die Anlagenquelle ist ungültig.");
        TTemporaryFile temporary { TemporaryEnvelopeName(root) };
        try {
            EncryptAttachmentStream(
                [&](uint8_t* AData, size_t ALength) {
                    source.read(reinterpret_cast<char*>(AData), static_cast<std::streamsize>(ALength));
                    return static_cast<size_t>(source.gcount());
                },
                length, temporary.Path, key);
            MoveAttachmentIntoPlace(temporary.Path, target, AOverwrite);
            temporary.Path.clear();
        } catch (...) {
            source.clear();
            source.seekg(position);
            throw;
        }
        source.clear();
        source.seekg(position);
        DropAttachmentViewCopy(target);
        return;
    }

    // As into a protected folder, the content goes to a temporary file beside the target
    // and takes the target's name only when it is whole and on the disk: a write that
    // fails leaves no half file under that name and keeps the file it was to replace.
    const std::string folder = ExtractFileDir(target);
    CreateDirectories(folder);
    if (!AOverwrite && ::access(target.c_str(), F_OK) == 0)
        ThrowTargetExists(target);
    TTemporaryFile temporary { JoinPath(folder, "." + NewUpperGuidText() + std::string(AttachmentEncryptingSuffix)) };
    TFileDescriptor out(::open(temporary.Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Value < 0) {
        temporary.Path.clear();
        ThrowFileError("Cannot create", target, errno);
    }
    // The buffer is as large as the content, at most PlainCopyBufferSize: making and
    // cleansing a megabyte for a short attachment cost more than writing it.
    source.clear();
    source.seekg(0);
    const int64_t total = RemainingLength(source);
    const size_t bufferSize = total >= 0 ? std::clamp<size_t>(static_cast<size_t>(total), 1, PlainCopyBufferSize) : PlainCopyBufferSize;
    TSecretBuffer buffer(bufferSize);
    source.clear();
    source.seekg(0);
    try {
        while (source) {
            source.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(bufferSize));
            std::streamsize got = source.gcount();
            if (got <= 0)
                break;
            WriteAll(out.Value, buffer.data(), static_cast<size_t>(got), target);
        }
        // A source that failed part-way is not a shorter attachment.
        if (source.bad())
            throw Core::EArgumentException("Die Anlagenquelle ist ungültig.");
        if (::fsync(out.Value) != 0 || out.Close() != 0)
            ThrowFileError("Cannot write", target, errno);
        MoveAttachmentIntoPlace(temporary.Path, target, AOverwrite);
        temporary.Path.clear();
    } catch (...) {
        source.clear();
        source.seekg(position);
        throw;
    }
    source.clear();
    source.seekg(position);
    DropAttachmentViewCopy(target);
}

std::string WriteMessageAttachmentFile(
    const std::string& ARoot, const std::string& AMessageId, const std::string& AFileName, std::string_view AContent)
{
    if (Core::Trim(ARoot).empty())
        throw Core::EInvalidOperation("Der Anhangsordner des Kontos ist nicht festgelegt.");
    // The write makes the message's folder (0700, as every folder of the data root).
    const std::string path = StorageFiles::JoinPath(StorageFiles::JoinPath(ARoot, AMessageId), AFileName);
    WriteAttachmentBytes(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(AContent.data()), AContent.size()), true);
    return path;
}

void WriteAttachmentBytes(const std::string& ATarget, std::span<const uint8_t> ABytes, bool AOverwrite)
{
    struct TSpanBuffer : std::streambuf {
        explicit TSpanBuffer(std::span<const uint8_t> ABytes)
        {
            char* begin = const_cast<char*>(reinterpret_cast<const char*>(ABytes.data()));
            setg(begin, begin, begin + ABytes.size());
        }
        pos_type seekoff(off_type AOffset, std::ios_base::seekdir ADirection, std::ios_base::openmode) override
        {
            char* base = ADirection == std::ios_base::beg ? eback() : ADirection == std::ios_base::cur ? gptr() : egptr();
            char* next = base + AOffset;
            if (next < eback() || next > egptr())
                return pos_type(off_type(-1));
            setg(eback(), next, egptr());
            return pos_type(next - eback());
        }
        pos_type seekpos(pos_type APosition, std::ios_base::openmode AMode) override
        {
            return seekoff(off_type(APosition), std::ios_base::beg, AMode);
        }
    };
    TSpanBuffer buffer(ABytes);
    std::istream stream(&buffer);
    WriteAttachmentStream(ATarget, &stream, AOverwrite);
}

namespace {

// CopyAttachmentFile. Into a registered root the source is read straight from its file
// into the encryption; without ASyncFolder the target's folder is left for the caller
// to flush (after the rename, before the copy is reported as stored).
void CopyOneAttachmentFile(const std::string& ASource, const std::string& ATarget, bool AOverwrite, bool ASyncFolder)
{
    std::string source = FullPath(ASource);
    std::string target = FullPath(ATarget);
    if (IsSameFile(source, target)) {
        ProtectAttachmentFile(source);
        return;
    }
    std::string root;
    TSecretArray<32> key;
    if (!FindAttachmentKey(target, root, key)) {
        std::unique_ptr<std::istream> stream = OpenAttachmentStream(source);
        WriteAttachmentStream(target, stream.get(), AOverwrite);
        return;
    }
    EncryptFileIntoPlace(ReadableAttachmentPath(source), target, root, key, AOverwrite, ASyncFolder);
}

}

void CopyAttachmentFile(const std::string& ASource, const std::string& ATarget, bool AOverwrite)
{
    CopyOneAttachmentFile(ASource, ATarget, AOverwrite, true);
}

void CopyAttachmentFiles(std::vector<TAttachmentFileCopy>& ACopies, bool AOverwrite)
{
    if (ACopies.empty())
        return;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int usable = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    // Two copies per usable processor keep it busy while the others wait for the disk.
    const size_t workers = std::min<size_t>({ ACopies.size(), static_cast<size_t>(std::max(usable, 1)) * 2, 8 });
    std::atomic<size_t> next { 0 };
    auto work = [&] {
        for (size_t i = next++; i < ACopies.size(); i = next++) {
            try {
                CopyOneAttachmentFile(ACopies[i].Source, ACopies[i].Target, AOverwrite, false);
            } catch (...) {
                ACopies[i].Error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    try {
        for (size_t i = 1; i < workers; ++i)
            threads.emplace_back(work);
    } catch (...) {
        // Without another thread the calling one does them all.
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    // Each target folder is flushed once, after all its new names are in it: only then
    // are the copies stored.
    std::vector<std::string> folders;
    for (const TAttachmentFileCopy& copy : ACopies) {
        const std::string target = FullPath(copy.Target);
        if (copy.Error || !IsBelowRegisteredRoot(target))
            continue;
        std::string folder = ExtractFileDir(target);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    // A folder that cannot be flushed fails the copies into it.
    for (const std::string& folder : folders) {
        const int error = SyncDirectory(folder);
        if (error == 0)
            continue;
        for (TAttachmentFileCopy& copy : ACopies) {
            if (copy.Error || ExtractFileDir(FullPath(copy.Target)) != folder)
                continue;
            try {
                ThrowFileError("Cannot flush the folder of", copy.Target, error);
            } catch (...) {
                copy.Error = std::current_exception();
            }
        }
    }
}

void ExportAttachmentCopy(const std::string& ASource, const std::string& ATarget, bool AOverwrite)
{
    std::string target = FullPath(ATarget);
    if (IsBelowRegisteredRoot(target))
        throw Core::EInvalidOperation("Eine Klartextkopie darf nicht im geschützten Anlagenverzeichnis liegen.");
    std::string readable = ReadableAttachmentPath(ASource);
    if (IsSameFile(readable, target))
        return;
    std::error_code error;
    fs::copy_file(readable, target, AOverwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none, error);
    if (error) {
        if (error == std::errc::file_exists)
            ThrowTargetExists(target);
        throw EInOutError(
            Core::FormatMessage("Cannot copy %s to %s: %s", { readable, target, error.message() }), error.value());
    }
}

void DeleteAttachmentFile(const std::string& ARoot, const std::string& APath)
{
    if (Core::Trim(ARoot).empty() || Core::Trim(APath).empty())
        return;
    std::string root = FullPath(ARoot);
    std::string path = FullPath(APath);
    if (path == root || !IsPathBelowOrEqual(path, root))
        return;
    DropAttachmentViewCopy(path);
    ::unlink(path.c_str());
}

void DropAttachmentViewCopy(const std::string& APath)
{
    std::string path = FullPath(APath);
    TProtectionState& state = State();
    std::lock_guard guard(state.Lock);
    auto found = state.ViewCopies.find(path);
    if (found == state.ViewCopies.end())
        return;
    ::unlink(found->second.c_str());
    state.ViewCopies.erase(found);
}

bool IsAbandonedTemporaryEnvelope(const std::string& APath, int64_t AQuietSeconds)
{
    if (!Core::AsciiEndsWithIgnoreCase(ExtractFileName(APath), AttachmentEncryptingSuffix))
        return false;
    TFileDescriptor fd(::open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (fd.Value < 0 || ::fstat(fd.Value, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (::time(nullptr) - info.st_mtime < AQuietSeconds)
        return false;
    // The lock is released again when the descriptor closes.
    return ::flock(fd.Value, LOCK_EX | LOCK_NB) == 0;
}

std::string AttachmentViewFileName(const std::string& ASource)
{
    std::string path = FullPath(ASource);
    TEnvelopeHeader header;
    bool envelope = TryReadEnvelopeHeader(path, header);
    return ViewFileNameFor(path, envelope ? &header : nullptr);
}

std::string AttachmentViewDirectory()
{
    TProtectionState& state = State();
    std::lock_guard guard(state.Lock);
    return state.ViewFolder;
}

void RemoveStaleAttachmentViewFolders()
{
    TProtectionState& state = State();
    std::lock_guard guard(state.Lock);
    RemoveStaleProcessFolders(ViewFolderPrefix, state.ViewFolder);
}

}
