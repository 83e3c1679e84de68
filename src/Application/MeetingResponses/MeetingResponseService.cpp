/*
 * Checks that a message can be answered as a meeting request, sends the answer through the client
 * that fits the account's provider, and then marks the message read. Checks come before the client
 * is created, and an exception from the server call leaves the read state untouched.
 */
#include "Application/MeetingResponses/MeetingResponseService.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

namespace Velmora::Application {

using namespace Domain;

namespace {

// A time of 0 or below stands for "no proposal".
bool IsProposed(Core::TDateTime AValue)
{
    return AValue.MillisecondsSinceEpoch() > 0;
}

}

TMeetingResponseService::TMeetingResponseService(std::shared_ptr<IAccountRepository> AAccounts,
    std::shared_ptr<ICredentialVault> ACredentials, std::shared_ptr<IMailRepository> AMails,
    std::shared_ptr<IProviderClients> AClients)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
    , FMails(std::move(AMails))
    , FClients(std::move(AClients))
{
    if (!FAccounts || !FCredentials || !FMails || !FClients)
        throw Core::EArgumentNilException("Meeting response dependencies must not be nil.");
}

bool TMeetingResponseService::CanRespond(const TMailMessage& AMessage)
{
    if (AMessage.MeetingKind != mmkRequest || Core::Trim(AMessage.ServerId).empty())
        return false;
    TMailAccount account;
    return TryFindAccount(*FAccounts, AMessage.AccountId, account)
        && IsExchangeOrMicrosoft365(account.Provider);
}

void TMeetingResponseService::Respond(const TMailMessage& AMessage, TMeetingResponseKind AResponse,
    Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc, const std::string& AComment)
{
    const bool hasStart = IsProposed(AProposedStartUtc);
    // One time without the other is refused, and so is an end equal to the start: 10:00 to 10:00
    // fails, 10:00 to 10:30 passes.
    if (hasStart != IsProposed(AProposedEndUtc) || (hasStart && !(AProposedStartUtc < AProposedEndUtc)))
        throw Core::EArgumentException("Der vorgeschlagene Zeitraum ist ungültig.");
    if (!CanRespond(AMessage))
        throw Core::EInvalidOperation("Diese Nachricht ist keine beantwortbare Besprechungsanfrage.");
    TMailAccount account;
    TMailAccountSettings settings;
    // CanRespond hands back no account, so it is looked up again here; it may also have gone
    // since, or lack settings.
    if (!TryFindAccount(*FAccounts, AMessage.AccountId, account) || !FAccounts->TryGetSettings(account.Id, settings))
        throw Core::EInvalidOperation("Für die Besprechungsanfrage fehlen die Kontoeinstellungen.");

    // CanRespond has let through just Exchange and Microsoft 365 accounts, so the else branch
    // deals with Exchange, whose service address has to be resolved before the answer is sent.
    if (ProviderIs(account.Provider, "office365")) {
        CreateGraphClientForAccount(*FClients, FCredentials, settings)
            ->RespondToMeetingRequest(AMessage.ServerId, AResponse, AProposedStartUtc, AProposedEndUtc, AComment);
    } else {
        std::unique_ptr<IExchangeServiceClient> client = FClients->CreateEwsClient(account, settings, FCredentials, false);
        const std::string url = ResolveEwsUrl(*client, settings);
        client->RespondToMeeting(url, AMessage.ServerId, AResponse, AProposedStartUtc, AProposedEndUtc, AComment);
    }
    // The store queues the read state for the server as for any local change.
    if (!AMessage.IsRead)
        FMails->SetReadState(AMessage.Id, true);
}

}
