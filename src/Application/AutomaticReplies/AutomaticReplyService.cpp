/*
 * Reads and writes the automatic reply settings of an account on its Exchange or Microsoft 365
 * server. Calls that name an account by its id first build a connection from the stored account,
 * its settings and, where needed, the password, then hand it to the overload that takes a
 * connection and wipe the password afterwards. Those overloads choose between the Graph client and
 * the Exchange client by the account's provider and can also be called directly with a prepared
 * connection, which the caller then has to wipe with ClearConnectionPassword.
 */
#include "Application/AutomaticReplies/AutomaticReplyService.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <type_traits>

namespace Velmora::Application {

using namespace Domain;
using Core::TEntityId;

namespace {

constexpr const char* NotSupported = "Automatische Antworten werden von diesem Kontotyp nicht unterstützt.";

// Runs AAction with a connection prepared for the account and wipes its password
// afterwards, also when the action fails.
template <typename TAction>
auto WithConnection(TAutomaticReplyService& AService, const TEntityId& AAccountId, TAction AAction)
{
    // Stays outside the try block: if this throws there is no connection here to wipe, and
    // PrepareConnection clears its own after a failed password lookup.
    TAutomaticReplyConnection connection = AService.PrepareConnection(AAccountId);
    try {
        // Save's action returns nothing and Load's returns settings. A void result cannot be held
        // in a variable, so the branch is chosen at compile time; decltype only inspects the call
        // and does not run it.
        if constexpr (std::is_void_v<decltype(AAction(connection))>) {
            AAction(connection);
            ClearConnectionPassword(connection);
        } else {
            // Held in a local so that the wipe comes after the action has finished with the
            // connection but before the result leaves.
            auto result = AAction(connection);
            ClearConnectionPassword(connection);
            return result;
        }
    } catch (...) {
        ClearConnectionPassword(connection);
        throw;
    }
}

}

void ClearConnectionPassword(TAutomaticReplyConnection& AConnection)
{
    WipeSecretText(AConnection.Password);
}

TAutomaticReplyService::TAutomaticReplyService(std::shared_ptr<IAccountRepository> AAccounts,
    std::shared_ptr<ICredentialVault> ACredentials, std::shared_ptr<IProviderClients> AClients)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
    , FClients(std::move(AClients))
{
    if (!FAccounts || !FCredentials || !FClients)
        throw Core::EArgumentNilException("Automatic reply service dependencies must not be nil.");
}

std::unique_ptr<TAutomaticReplyService> TAutomaticReplyService::CopyForTask() const
{
    // The new service shares the three dependencies with this one, so they stay alive until the
    // last of the services is gone.
    return std::make_unique<TAutomaticReplyService>(FAccounts, FCredentials, FClients);
}

std::vector<TMailAccount> TAutomaticReplyService::GetAccounts()
{
    std::vector<TMailAccount> result;
    for (const TMailAccount& account : FAccounts->GetAccounts())
        if (IsExchangeOrMicrosoft365(account.Provider))
            result.push_back(account);
    return result;
}

TAutomaticReplyConnection TAutomaticReplyService::PrepareConnection(const TEntityId& AAccountId)
{
    TAutomaticReplyConnection connection;
    if (!TryFindAccount(*FAccounts, AAccountId, connection.Account))
        throw Core::EInvalidOperation("Das ausgewählte Konto fehlt.");
    if (!FAccounts->TryGetSettings(AAccountId, connection.Settings))
        throw Core::EInvalidOperation("Die Kontoeinstellungen fehlen.");
    // Returns before the vault is asked, so a Microsoft 365 account never fails here for lack of a
    // stored password.
    if (ProviderIs(connection.Account.Provider, "office365"))
        return connection;
    if (!ProviderIs(connection.Account.Provider, "exchange"))
        throw Core::EInvalidOperation(NotSupported);
    // Case and surrounding blanks are ignored: " OAuth2 " counts as oauth2 and skips the password
    // lookup.
    if (Core::AsciiEqualsIgnoreCase(Core::Trim(connection.Settings.AuthMode), "oauth2"))
        return connection;
    if (!FCredentials->TryGetSecret(connection.Settings.CredentialKey, connection.Password)) {
        ClearConnectionPassword(connection);
        throw Core::EInvalidOperation("Das Exchange-Kennwort fehlt im sicheren Systemspeicher.");
    }
    return connection;
}

TAutomaticReplySettings TAutomaticReplyService::Load(const TEntityId& AAccountId)
{
    // The lambda passes a connection, not an id, so this picks the other overload and does not
    // call itself.
    return WithConnection(*this, AAccountId, [this](const TAutomaticReplyConnection& C) { return Load(C); });
}

void TAutomaticReplyService::Save(const TEntityId& AAccountId, const TAutomaticReplySettings& ASettings)
{
    WithConnection(*this, AAccountId, [&](const TAutomaticReplyConnection& C) { Save(C, ASettings); });
}

TAutomaticReplySettings TAutomaticReplyService::Load(const TAutomaticReplyConnection& AConnection)
{
    // The provider is tested again because a connection may reach this overload without having
    // passed through PrepareConnection.
    if (ProviderIs(AConnection.Account.Provider, "office365"))
        return CreateGraphClientForAccount(*FClients, FCredentials, AConnection.Settings)->GetAutomaticReplySettings();
    if (!ProviderIs(AConnection.Account.Provider, "exchange"))
        throw Core::EInvalidOperation(NotSupported);
    // The Exchange client reads the password or token it needs itself.
    std::unique_ptr<IExchangeServiceClient> client
        = FClients->CreateEwsClient(AConnection.Account, AConnection.Settings, FCredentials, false);
    const std::string url = ResolveEwsUrl(*client, AConnection.Settings);
    return client->GetAutomaticReplySettings(url);
}

void TAutomaticReplyService::Save(const TAutomaticReplyConnection& AConnection, const TAutomaticReplySettings& ASettings)
{
    // Checked before a client is created, so a bad period reaches no server. Equal times are
    // refused too: 08:00 to 08:00 raises, 08:00 to 08:01 passes. Without Scheduled the two times
    // are not looked at.
    if (ASettings.Scheduled && !(ASettings.StartUtc < ASettings.EndUtc))
        throw Core::EArgumentOutOfRangeException("Das Ende muss nach dem Beginn liegen.");
    if (ProviderIs(AConnection.Account.Provider, "office365")) {
        CreateGraphClientForAccount(*FClients, FCredentials, AConnection.Settings)->SetAutomaticReplySettings(ASettings);
        return;
    }
    if (!ProviderIs(AConnection.Account.Provider, "exchange"))
        throw Core::EInvalidOperation(NotSupported);
    std::unique_ptr<IExchangeServiceClient> client
        = FClients->CreateEwsClient(AConnection.Account, AConnection.Settings, FCredentials, false);
    const std::string url = ResolveEwsUrl(*client, AConnection.Settings);
    client->SetAutomaticReplySettings(url, ASettings);
}

}
