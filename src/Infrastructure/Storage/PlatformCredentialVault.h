#pragma once

// The desktop's credential store: the Secret Service (freedesktop.org Secret Service
// API, as gnome-keyring and KeePassXC provide it) through libsecret. Each secret is one
// item of the default collection, found by our own schema "de.tervane.Velmora.Credential"
// with the credential key in the attribute "key"; session keys stay in the session
// table.
//
// A Secret Service that cannot answer (no session bus, no service, a locked collection
// that holds the item) raises EOSError on every operation: a secret that cannot be
// read is never reported as missing.

#include "Application/Contracts.h"
#include "Infrastructure/Storage/SessionCredentialVault.h"

#include <cstddef>
#include <string>

namespace Velmora::Infrastructure {

class TPlatformCredentialVault : public Application::ICredentialVault {
public:
    // Secrets are at most this many UTF-8 bytes.
    static constexpr size_t MaxSecretBytes = 2560;

    bool TryGetSecret(const std::string& AKey, std::string& ASecret) override;
    void StoreSecret(const std::string& AKey, const std::string& ASecret) override;
    void DeleteSecret(const std::string& AKey) override;

private:
    TSessionCredentialVault FFallback;
};

// Drops the process's connection to the Secret Service; the next vault call connects
// again (to the session bus then in effect). It also runs what waits in GLib's default
// main context, so call it where no event loop is running: at shutdown, or in tests
// that replace the session bus.
void DisconnectPlatformCredentialVault();

}
