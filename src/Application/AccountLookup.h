#pragma once

// Finding an account and telling its provider, as every service does the same way.

#include "Application/Contracts.h"

#include <string>
#include <string_view>

namespace Velmora::Application {

// True when the trimmed provider equals AName, ignoring ASCII case.
bool ProviderIs(const std::string& AProvider, std::string_view AName);

// "exchange" or "office365": the providers with server-side Outlook features.
bool IsExchangeOrMicrosoft365(const std::string& AProvider);

// The first account with exactly that id among the store's accounts (enabled or not);
// false and an empty record when there is none.
bool TryFindAccount(IAccountRepository& AAccounts, const Core::TEntityId& AAccountId, Domain::TMailAccount& AAccount);

}
