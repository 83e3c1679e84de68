// The database key store of TVelmoraStorageLayout's profile (declared in
// StorageLayout.h).
//
// A key is only ever made for a file that does not exist yet. A key that cannot be
// read while its store file or its attachment root's protection marker exists is an
// error, never a reason to make a new one: the new key would replace the real one in
// the vault and leave the file and its attachments unreadable for good. Reading and
// creating a key runs under the data root lock (threads and processes), as does the
// creation of the file that callers do with it, so two processes that open the same
// new store cannot both make a key.

#include "Infrastructure/Storage/StorageLayout.h"

#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Core/Guid.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <openssl/crypto.h>

#include "Infrastructure/Store/Database.h"

#include <cerrno>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Velmora::Infrastructure {

namespace {

// RFC 4648 §5 (base64url), without padding.
std::string Base64UrlNoPadding(const uint8_t* AData, size_t ALength)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve((ALength * 4 + 2) / 3);
    size_t i = 0;
    for (; i + 3 <= ALength; i += 3) {
        uint32_t v = static_cast<uint32_t>(AData[i]) << 16 | static_cast<uint32_t>(AData[i + 1]) << 8 | AData[i + 2];
        text += alphabet[v >> 18 & 63];
        text += alphabet[v >> 12 & 63];
        text += alphabet[v >> 6 & 63];
        text += alphabet[v & 63];
    }
    if (ALength - i == 1) {
        uint32_t v = static_cast<uint32_t>(AData[i]) << 16;
        text += alphabet[v >> 18 & 63];
        text += alphabet[v >> 12 & 63];
    } else if (ALength - i == 2) {
        uint32_t v = static_cast<uint32_t>(AData[i]) << 16 | static_cast<uint32_t>(AData[i + 1]) << 8;
        text += alphabet[v >> 18 & 63];
        text += alphabet[v >> 12 & 63];
        text += alphabet[v >> 6 & 63];
    }
    return text;
}

}

TVelmoraDatabaseKeyStore::TVelmoraDatabaseKeyStore(
    const TVelmoraStorageLayout* ALayout, std::shared_ptr<Application::ICredentialVault> AVault)
    : FLayout(ALayout)
    , FVault(std::move(AVault))
{
    if (!FLayout)
        throw Core::EArgumentNilException("ALayout");
    if (!FVault)
        throw Core::EArgumentNilException("AVault");
}

std::string TVelmoraDatabaseKeyStore::ProfileKey(bool ACreate)
{
    return ReadOrCreateDatabaseKey(FLayout->ProfileCredentialKey(), ACreate, FLayout->ProfileFile(), {});
}

std::string TVelmoraDatabaseKeyStore::StoreKey(std::string_view AAccountId, bool ACreate)
{
    return ReadOrCreateDatabaseKey(FLayout->StoreCredentialKey(AAccountId), ACreate, FLayout->StoreFile(AAccountId),
        StorageFiles::JoinPath(FLayout->AttachmentRoot(AAccountId), AttachmentProtectionMarkerFileName));
}

std::string TVelmoraDatabaseKeyStore::GenerateDatabaseKey()
{
    uint8_t buffer[32];
    if (!Core::FillRandomBytes(std::span<uint8_t>(buffer))) {
        int error = errno;
        OPENSSL_cleanse(buffer, sizeof buffer);
        throw EOSError(StorageFiles::SystemErrorText(error), error);
    }
    std::string key = Base64UrlNoPadding(buffer, sizeof buffer);
    OPENSSL_cleanse(buffer, sizeof buffer);
    return key;
}

std::string TVelmoraDatabaseKeyStore::ReadOrCreateDatabaseKey(
    const std::string& ACredentialKey, bool ACreate, const std::string& AFile, const std::string& AMarkerFile)
{
    TVelmoraDataRootLock lock(*FLayout);

    // 1. A vault that cannot answer raises here; only "not found" goes on.
    std::string secret;
    if (FVault->TryGetSecret(ACredentialKey, secret) && !secret.empty())
        return secret;

    // 2. Without the create flag, and whenever the file that the key belongs to is
    // already there, a missing key stays missing.
    bool fileExists = StorageFiles::PathExists(AFile) || (!AMarkerFile.empty() && StorageFiles::PathExists(AMarkerFile));
    if (!ACreate || fileExists)
        throw Core::EInvalidOperation("Der Datenbankschluessel fehlt im Anmeldeinformationsspeicher.");

    // 3., 4.
    std::string key = GenerateDatabaseKey();
    FVault->StoreSecret(ACredentialKey, key);
    return key;
}

void TVelmoraDatabaseKeyStore::OpenProfileDatabase(TVelmoraDatabase& ADatabase, TVelmoraWritePriority AWritePriority)
{
    TVelmoraDataRootLock lock(*FLayout);
    const bool exists = StorageFiles::PathExists(FLayout->ProfileFile());
    StorageFiles::TWipedText key(ProfileKey(!exists));
    ADatabase.Open(FLayout->ProfileFile(), true, AWritePriority, key.Text);
}

// ---- TVelmoraDataRootLock

struct TDataRootLockState {
    std::recursive_mutex Threads;
    int Fd = -1;
    int Depth = 0;
};

namespace {

std::shared_ptr<TDataRootLockState> DataRootLockState(const std::string& ARoot)
{
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<TDataRootLockState>> states;
    std::lock_guard guard(lock);
    auto& state = states[ARoot];
    if (!state)
        state = std::make_shared<TDataRootLockState>();
    return state;
}

}

TVelmoraDataRootLock::TVelmoraDataRootLock(const TVelmoraStorageLayout& ALayout)
    : FState(DataRootLockState(ALayout.RootDirectory()))
{
    FState->Threads.lock();
    if (FState->Depth == 0) {
        const std::string path = StorageFiles::JoinPath(ALayout.RootDirectory(), LockFileName);
        int error = StorageFiles::CreatePrivateDirectories(ALayout.RootDirectory());
        int fd = -1;
        if (error == 0) {
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
                error = errno;
        }
        while (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error = errno;
                ::close(fd);
                fd = -1;
            }
        }
        if (fd < 0) {
            FState->Threads.unlock();
            throw EInOutError(Core::FormatMessage("Cannot lock %s: %s", { path, StorageFiles::SystemErrorText(error) }), error);
        }
        FState->Fd = fd;
    }
    ++FState->Depth;
}

TVelmoraDataRootLock::~TVelmoraDataRootLock()
{
    if (--FState->Depth == 0) {
        // Closing the descriptor releases the flock.
        ::close(FState->Fd);
        FState->Fd = -1;
    }
    FState->Threads.unlock();
}

}
