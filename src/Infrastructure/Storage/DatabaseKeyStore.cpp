// The database key store of TVelmoraStorageLayout's profile (declared in
// StorageLayout.h).
//
// A key is only ever made for a file that does not exist yet. A key that cannot be
// read while its store file or its attachment root's protection marker exists is an
// error, never a reason to make a new one: the new key would replace the real one in
// the vault and leave the file and its attachments unreadable for good. Reading and
// creating one key runs under a process-wide lock for that key name, so two threads
// that open the same new store cannot both make a key.

#include "Infrastructure/Storage/StorageLayout.h"

#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Core/Guid.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace Velmora::Infrastructure {

namespace {

std::mutex GKeyLocksLock;
std::map<std::string, std::shared_ptr<std::mutex>> GKeyLocks;

std::shared_ptr<std::mutex> KeyLock(const std::string& ACredentialKey)
{
    std::lock_guard guard(GKeyLocksLock);
    auto& lock = GKeyLocks[ACredentialKey];
    if (!lock)
        lock = std::make_shared<std::mutex>();
    return lock;
}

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
    std::shared_ptr<std::mutex> lock = KeyLock(ACredentialKey);
    std::lock_guard guard(*lock);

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

}
