#pragma once

// Answers a meeting request that arrived as a mail message: accept, accept tentatively or
// decline, with an optional comment and an optional proposal of a new time (module
// Velmora.Application.MeetingResponseService). The answer goes through the server of the
// message's account, Exchange Web Services for "exchange" and Microsoft Graph for
// "office365"; after a successful answer the request is set to read. The reading pane,
// the message window and the calendar commands call it on a worker thread with a context
// of its own.

#include "Application/Contracts.h"
#include "Application/ProviderClients.h"

#include <memory>
#include <string>

namespace Velmora::Application {

class TMeetingResponseService {
public:
    // All four are required: EArgumentNilException "Meeting response dependencies must not
    // be nil.".
    TMeetingResponseService(std::shared_ptr<IAccountRepository> AAccounts, std::shared_ptr<ICredentialVault> ACredentials,
        std::shared_ptr<IMailRepository> AMails, std::shared_ptr<IProviderClients> AClients);

    // A meeting request with a server id in an existing Exchange or Microsoft 365 account;
    // no server is asked.
    bool CanRespond(const Domain::TMailMessage& AMessage);
    // A proposal is two UTC times with the start before the end; both 0 means none.
    void Respond(const Domain::TMailMessage& AMessage, Domain::TMeetingResponseKind AResponse,
        Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc, const std::string& AComment);

private:
    std::shared_ptr<IAccountRepository> FAccounts;
    std::shared_ptr<ICredentialVault> FCredentials;
    std::shared_ptr<IMailRepository> FMails;
    std::shared_ptr<IProviderClients> FClients;
};

}
