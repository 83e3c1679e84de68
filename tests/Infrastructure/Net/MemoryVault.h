/*
 * Keeps secrets in a map behind one mutex, which the three overrides hold for their whole body, so
 * a test and the service under test can share one vault.
 */
#pragma once

// An in-memory credential vault for the protocol tests.

#include "Application/Contracts.h"

#include <map>
#include <mutex>
#include <string>

namespace Velmora::Infrastructure::Testing {

class TMemoryVault final : public Application::ICredentialVault {
public:
    bool TryGetSecret(const std::string& AKey, std::string& ASecret) override
    {
        std::lock_guard lock(FLock);
        auto found = FSecrets.find(AKey);
        // A missing key empties ASecret, so no earlier value of the caller's string survives
        // beside a false result.
        ASecret = found == FSecrets.end() ? std::string() : found->second;
        return found != FSecrets.end();
    }
    void StoreSecret(const std::string& AKey, const std::string& ASecret) override
    {
        std::lock_guard lock(FLock);
        FSecrets[AKey] = ASecret;
    }
    void DeleteSecret(const std::string& AKey) override
    {
        std::lock_guard lock(FLock);
        FSecrets.erase(AKey);
    }

private:
    std::mutex FLock;
    std::map<std::string, std::string> FSecrets;
};

}
