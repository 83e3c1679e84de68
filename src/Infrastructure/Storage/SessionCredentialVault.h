#pragma once

// In-memory credential vaults: the session vault, whose one process-wide table holds
// secrets that must not outlive the running program, and the self-test vault of the
// program's self-test modes.

#include "Application/Contracts.h"

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

// Keys beginning with "velmora-session-account:" (letter case ignored). Every vault
// keeps them in the session table only.
bool IsSessionCredentialKey(std::string_view AKey);
// Keys beginning with "velmora/database/" (letter case ignored): the database keys of
// the storage layout.
bool IsSmokeDatabaseKey(std::string_view AKey);
// The self-test vault's database key for a key name: lower-case hexadecimal SHA-256 of
// a fixed label followed by the key name.
std::string SmokeDatabaseKey(std::string_view ACredentialKey);

// All objects share one process-wide table (exact, case-sensitive keys, one lock). The
// table's secrets are overwritten with zeros when removed and at exit.
class TSessionCredentialVault : public Application::ICredentialVault {
public:
    bool TryGetSecret(const std::string& AKey, std::string& ASecret) override;
    void StoreSecret(const std::string& AKey, const std::string& ASecret) override;
    void DeleteSecret(const std::string& AKey) override;
};

// The vault of the self-test modes. Database keys of the profile in its own data root
// are answered with SmokeDatabaseKey and never stored; every other key lives in the
// session table.
//
// Those keys are the same on every machine, so they may only ever protect data that
// the self-test made itself: the vault claims ADataRoot with a marker file, and refuses
// (EInvalidOperation) a root that already holds a profile, mailboxes or a legacy
// database without that marker. Database keys of any other root are not answered and
// cannot be stored.
class TSmokeCredentialVault : public Application::ICredentialVault {
public:
    explicit TSmokeCredentialVault(std::string_view ADataRoot);

    bool TryGetSecret(const std::string& AKey, std::string& ASecret) override;
    void StoreSecret(const std::string& AKey, const std::string& ASecret) override;
    void DeleteSecret(const std::string& AKey) override;

    const std::string& DataRoot() const { return FDataRoot; }

    // Name of the marker file by which a data root belongs to the self-test modes.
    static constexpr std::string_view OwnedRootMarkerFileName = ".velmora-self-test-root";

private:
    bool IsOwnedDatabaseKey(std::string_view AKey) const;

    TSessionCredentialVault FSession;
    std::string FDataRoot;
    std::string FOwnedKeyPrefix;
};

}
