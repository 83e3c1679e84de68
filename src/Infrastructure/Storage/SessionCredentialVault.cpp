/*
 * Holds credentials in memory behind one mutex and wipes them on replacement, removal and exit.
 * The self-test vault sits in front of that table: each call first tests the key's prefix, handles
 * database keys itself by computing or checking a hash, and passes other keys on to the session
 * vault. Its constructor must claim the data root before it derives the key prefix that later
 * decides which database keys are answered.
 */
#include "Infrastructure/Storage/SessionCredentialVault.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Velmora::Infrastructure {

namespace {

constexpr std::string_view SessionKeyPrefix = "velmora-session-account:";
constexpr std::string_view SessionDatabaseKeyPrefix = "velmora/database/";
// The label is exactly 32 ASCII characters.
constexpr std::string_view SmokeLabel = "Velmora self-test database key::";
static_assert(SmokeLabel.size() == 32);

// OPENSSL_cleanse is used because a compiler may drop a plain memset on memory about to be freed.
// The string keeps its length and then holds zero bytes.
void Cleanse(std::string& AText)
{
    if (!AText.empty())
        OPENSSL_cleanse(AText.data(), AText.size());
}

// The one session table of the process. Its destructor runs at exit and clears every
// secret before the memory goes back.
class TSessionTable {
public:
    ~TSessionTable()
    {
        std::lock_guard guard(Lock);
        for (auto& [key, secret] : Secrets)
            Cleanse(secret);
    }
    // Guards Secrets; hold it for as long as an iterator or reference into the map is in use.
    std::mutex Lock;
    std::map<std::string, std::string> Secrets;
};

TSessionTable& SessionTable()
{
    // Built on first use, with thread-safe initialisation by the language, so no start-up order
    // matters.
    static TSessionTable table;
    return table;
}

}

bool IsSessionCredentialKey(std::string_view AKey)
{
    return Core::AsciiStartsWithIgnoreCase(AKey, SessionKeyPrefix);
}

bool IsSmokeDatabaseKey(std::string_view AKey)
{
    return Core::AsciiStartsWithIgnoreCase(AKey, SessionDatabaseKeyPrefix);
}

std::string SmokeDatabaseKey(std::string_view ACredentialKey)
{
    // The name is hashed exactly as given, so a change of letter case yields a different key.
    std::string input(SmokeLabel);
    input += ACredentialKey;
    return StorageFiles::Sha256Hex(input);
}

// ---- TSessionCredentialVault

bool TSessionCredentialVault::TryGetSecret(const std::string& AKey, std::string& ASecret)
{
    TSessionTable& table = SessionTable();
    std::lock_guard guard(table.Lock);
    auto found = table.Secrets.find(AKey);
    if (found == table.Secrets.end()) {
        // A miss also empties the output, so a caller's earlier secret cannot be mistaken for a
        // result.
        ASecret.clear();
        return false;
    }
    ASecret = found->second;
    return true;
}

void TSessionCredentialVault::StoreSecret(const std::string& AKey, const std::string& ASecret)
{
    // Trimming serves this check only; the key is stored with its spaces.
    if (Core::Trim(AKey).empty())
        throw Core::EArgumentException("Credential key must not be empty.");
    TSessionTable& table = SessionTable();
    std::lock_guard guard(table.Lock);
    std::string& slot = table.Secrets[AKey];
    // Wipe before assigning: a longer secret may make the string reallocate and release the old
    // buffer with its content. For a new key the slot is empty and nothing happens.
    Cleanse(slot);
    slot = ASecret;
}

void TSessionCredentialVault::DeleteSecret(const std::string& AKey)
{
    TSessionTable& table = SessionTable();
    std::lock_guard guard(table.Lock);
    auto found = table.Secrets.find(AKey);
    if (found == table.Secrets.end())
        return;
    // Erasing alone would free the memory without overwriting it.
    Cleanse(found->second);
    table.Secrets.erase(found);
}

// ---- TSmokeCredentialVault

TSmokeCredentialVault::TSmokeCredentialVault(std::string_view ADataRoot)
{
    if (Core::Trim(ADataRoot).empty())
        throw Core::EArgumentException("The self-test data root must not be empty.");
    FDataRoot = StorageFiles::FullPath(ADataRoot);
    const std::string marker = StorageFiles::JoinPath(FDataRoot, OwnedRootMarkerFileName);
    // With the marker present the checks are skipped, so a later run accepts the profile an
    // earlier self-test left here.
    if (!StorageFiles::PathExists(marker)) {
        for (std::string_view name : { "profile.vmp", "mailboxes", "velmora.sqlite" }) {
            if (StorageFiles::PathExists(StorageFiles::JoinPath(FDataRoot, name)))
                throw Core::EInvalidOperation(Core::FormatMessage(
                    "The self-test mode needs a data root of its own; %s holds a normal profile.", { FDataRoot }));
        }
        // A failure here does not throw; a folder that is still missing shows up as the failed
        // open below.
        std::error_code error;
        fs::create_directories(FDataRoot, error);
        // O_EXCL makes creation atomic; EEXIST means the marker appeared after the check above,
        // which counts as claimed.
        int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            // Saved first, since building the message may change errno.
            int code = errno;
            throw EInOutError(Core::FormatMessage("Cannot create %s: %s", { marker, StorageFiles::SystemErrorText(code) }),
                code);
        }
        if (fd >= 0)
            ::close(fd);
    }
    // The database keys of the profile in this root, and of its mailbox stores, share
    // the scope of root/profile.vmp.
    const TVelmoraStorageLayout layout(StorageFiles::JoinPath(FDataRoot, "profile.vmp"));
    const std::string profileKey = layout.ProfileCredentialKey();
    // Cuts the seven characters of "profile" off the end, so a 60-character key leaves a
    // 53-character prefix shared by the root's database keys.
    FOwnedKeyPrefix = profileKey.substr(0, profileKey.size() - std::string_view("profile").size());
}

bool TSmokeCredentialVault::IsOwnedDatabaseKey(std::string_view AKey) const
{
    // The length test comes first because substr throws when its start lies past the end. The
    // leading "velmora/database/" matches in any letter case, but the rest of the owned prefix
    // must match exactly.
    return AKey.size() >= FOwnedKeyPrefix.size()
        && Core::AsciiEqualsIgnoreCase(AKey.substr(0, SessionDatabaseKeyPrefix.size()), SessionDatabaseKeyPrefix)
        && AKey.substr(SessionDatabaseKeyPrefix.size(), FOwnedKeyPrefix.size() - SessionDatabaseKeyPrefix.size())
        == std::string_view(FOwnedKeyPrefix).substr(SessionDatabaseKeyPrefix.size());
}

bool TSmokeCredentialVault::TryGetSecret(const std::string& AKey, std::string& ASecret)
{
    if (IsSmokeDatabaseKey(AKey)) {
        if (!IsOwnedDatabaseKey(AKey)) {
            ASecret.clear();
            return false;
        }
        ASecret = SmokeDatabaseKey(AKey);
        return true;
    }
    return FSession.TryGetSecret(AKey, ASecret);
}

void TSmokeCredentialVault::StoreSecret(const std::string& AKey, const std::string& ASecret)
{
    if (IsSmokeDatabaseKey(AKey)) {
        // Nothing is saved: the call only confirms that the caller's secret equals the computed
        // one, with hexadecimal letter case ignored.
        if (!IsOwnedDatabaseKey(AKey) || !Core::AsciiEqualsIgnoreCase(ASecret, SmokeDatabaseKey(AKey)))
            throw Core::EInvalidOperation("Smoke database keys must use the isolated deterministic key.");
        return;
    }
    FSession.StoreSecret(AKey, ASecret);
}

void TSmokeCredentialVault::DeleteSecret(const std::string& AKey)
{
    // Computed keys have no table entry to remove, so they can still be read after a delete.
    if (IsSmokeDatabaseKey(AKey))
        return;
    FSession.DeleteSecret(AKey);
}

}
