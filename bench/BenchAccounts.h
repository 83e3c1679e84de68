/*
 * Serves account reads from two public fields that the benchmark fills directly, while the saving,
 * ensuring and deleting calls do nothing.
 */
#pragma once

// The account repository of the synchronisation benchmarks: one account with its settings.

#include "Application/Contracts.h"

namespace Velmora::BenchSupport {

class TSingleAccountRepository : public Application::IAccountRepository {
public:
    Domain::TMailAccount Account;
    // Nothing here ties Settings.AccountId to Account.Id; whoever fills the fields keeps them
    // matching.
    Domain::TMailAccountSettings Settings;
    std::vector<Domain::TMailAccount> GetAccounts() override { return {Account}; }
    // The id is ignored, so even an unknown one succeeds with these settings.
    bool TryGetSettings(const Core::TEntityId&, Domain::TMailAccountSettings& ASettings) override
    {
        ASettings = Settings;
        return true;
    }
    void SaveAccount(const Domain::TMailAccount&, const Domain::TMailAccountSettings&) override {}
    void EnsureStandardFolders(const Core::TEntityId&) override {}
    void EnsureDefaultCalendar(const Core::TEntityId&) override {}
    void DeleteAccount(const Core::TEntityId&) override {}
    bool MoveAccount(const Core::TEntityId&, int32_t) override { return false; }
};

}
