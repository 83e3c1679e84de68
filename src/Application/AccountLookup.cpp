/*
 * Compares provider names for other services and searches the repository's account list by id,
 * keeping no state between calls.
 */
#include "Application/AccountLookup.h"

#include "Core/Utf8.h"

#include <algorithm>

namespace Velmora::Application {

bool ProviderIs(const std::string& AProvider, std::string_view AName)
{
    return Core::AsciiEqualsIgnoreCase(Core::Trim(AProvider), AName);
}

bool IsExchangeOrMicrosoft365(const std::string& AProvider)
{
    return ProviderIs(AProvider, "exchange") || ProviderIs(AProvider, "office365");
}

bool TryFindAccount(IAccountRepository& AAccounts, const Core::TEntityId& AAccountId, Domain::TMailAccount& AAccount)
{
    const std::vector<Domain::TMailAccount> accounts = AAccounts.GetAccounts();
    // The list is a local copy, so the match is copied into AAccount before it goes away.
    auto it = std::find_if(accounts.begin(), accounts.end(), [&](const Domain::TMailAccount& A) { return A.Id == AAccountId; });
    if (it == accounts.end()) {
        AAccount = {};
        return false;
    }
    AAccount = *it;
    return true;
}

}
