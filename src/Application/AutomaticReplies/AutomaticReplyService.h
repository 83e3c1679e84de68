#pragma once

// Reads and writes the out-of-office settings ("Automatische Antworten") that an Exchange
// or Microsoft 365 mailbox keeps on its server (module
// Velmora.Application.AutomaticReplyService): Exchange through Exchange Web Services,
// Microsoft 365 through Microsoft Graph. Nothing is stored locally.
//
// The dialog prepares a connection on the main thread and runs Load and Save with it on
// worker threads, with the same service object: those two read no store, only the vault
// (through the token service and the Exchange client), and make their clients per call.

#include "Application/Contracts.h"
#include "Application/ProviderClients.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Application {

// What the dialog carries from the preparation to the load and the save.
struct TAutomaticReplyConnection {
    Domain::TMailAccount Account;
    Domain::TMailAccountSettings Settings;
    // The Exchange password of a password account; empty for OAuth and Microsoft 365.
    // Whoever prepared the connection clears it with ClearConnectionPassword.
    std::string Password;
};

// Overwrites the password's characters with zeros, then empties it.
void ClearConnectionPassword(TAutomaticReplyConnection& AConnection);

class TAutomaticReplyService {
public:
    // All three are required: EArgumentNilException "Automatic reply service dependencies
    // must not be nil.".
    TAutomaticReplyService(std::shared_ptr<IAccountRepository> AAccounts, std::shared_ptr<ICredentialVault> ACredentials,
        std::shared_ptr<IProviderClients> AClients);

    // Every account whose provider is "exchange" or "office365", in store order, disabled
    // ones included.
    std::vector<Domain::TMailAccount> GetAccounts();

    TAutomaticReplyConnection PrepareConnection(const Core::TEntityId& AAccountId);

    // A service of its own over the same repository, vault and clients (shared with this
    // one), for a worker task that may outlive this service: its Load and Save with a
    // connection need nothing else.
    std::unique_ptr<TAutomaticReplyService> CopyForTask() const;

    // The account-id forms prepare a connection and wipe its password on every path.
    Domain::TAutomaticReplySettings Load(const Core::TEntityId& AAccountId);
    Domain::TAutomaticReplySettings Load(const TAutomaticReplyConnection& AConnection);
    void Save(const Core::TEntityId& AAccountId, const Domain::TAutomaticReplySettings& ASettings);
    // Scheduled settings must end after they begin (EArgumentOutOfRangeException "Das Ende
    // muss nach dem Beginn liegen."); nothing is sent then.
    void Save(const TAutomaticReplyConnection& AConnection, const Domain::TAutomaticReplySettings& ASettings);

private:
    std::shared_ptr<IAccountRepository> FAccounts;
    std::shared_ptr<ICredentialVault> FCredentials;
    std::shared_ptr<IProviderClients> FClients;
};

}
