#pragma once

// The server clients that the appointment, automatic-reply, directory and meeting-response
// services reach a provider through: a CalDAV resource writer, the Exchange Web Services
// client and the Microsoft Graph client of one mailbox, and the OAuth 2 token service. The
// services hold only these interfaces; the infrastructure layer implements them over its
// protocol clients (Infrastructure/Providers/ProviderClients.h), and tests stand in fakes.
//
// Each client lives for one service call and belongs to the calling thread. Every
// operation raises the errors of the protocol client behind it unchanged.

#include "Application/AccountLookup.h"
#include "Application/Contracts.h"
#include "Core/Exceptions.h"

#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

namespace Velmora::Application {

// A calendar resource as the server holds it now.
struct TDavResourceText {
    std::string Text;
    // As the server sent it, quotes included; empty when it sent none.
    std::string ETag;
};

// A write whose entity tag no longer names the server's version (412): the resource was
// changed on the server since it was read, and nothing was overwritten.
class EDavResourceConflict : public Core::EInvalidOperation {
public:
    using Core::EInvalidOperation::EInvalidOperation;
};

// A request to the DAV server that got no answer (no connection, no reply in time, a
// broken transfer): the server may be down or the machine offline.
class EDavServerUnreachable : public Core::EInvalidOperation {
public:
    using Core::EInvalidOperation::EInvalidOperation;
};

// A write cancelled after the server had its request whole: the server may still carry it
// out ("Die DAV-Anfrage wurde abgebrochen.").
class EDavWriteMayHaveArrived : public Core::EAbort {
public:
    using Core::EAbort::EAbort;
};

// Reads, writes and deletes single resources of a CalDAV calendar collection.
class IDavResourceClient {
public:
    virtual ~IDavResourceClient() = default;
    // GET of one resource.
    virtual TDavResourceText GetCalendarResource(const std::string& AResourceUrl) = 0;
    // PUT of iCalendar text: with an entity tag "If-Match" with it ("*": whatever version
    // the server holds), without one "If-None-Match: *" (the server must not have the
    // resource yet). Returns the new entity tag when the server sent one, else empty.
    // A 412 to a real entity tag, or to a new resource the server already holds, raises
    // EDavResourceConflict "Konflikt: <URL> wurde auf dem Server geändert und nicht
    // überschrieben.". Cancelled after the server had the request whole, it raises
    // EDavWriteMayHaveArrived; cancelled before, Core::EAbort.
    virtual std::string PutCalendarResource(
        const std::string& AResourceUrl, const std::string& AICalendarText, const std::string& AETag) = 0;
    // DELETE, with "If-Match" when an entity tag is given.
    virtual void DeleteResource(const std::string& AResourceUrl, const std::string& AETag) = 0;
    // From any thread: the running request ends and every later one fails with EAbort.
    virtual void CancelRequests() {}
};

// Cancels the server requests of a write from another thread (the window that waits for
// it). The writer attaches its client while a request may run; a cancellation before
// that makes the client's first request fail at once.
class TDavWriteCancellation {
public:
    void Cancel();
    bool Cancelled() const;
    void Attach(IDavResourceClient* AClient);
    void Detach(IDavResourceClient* AClient);

private:
    mutable std::mutex FLock;
    bool FCancelled = false;
    IDavResourceClient* FClient = nullptr;
};

// The operations of the Exchange Web Services client these services use. Every call but
// Autodiscover names the EWS address.
class IExchangeServiceClient {
public:
    virtual ~IExchangeServiceClient() = default;
    // The EWS address that autodiscover gives for the client's mailbox.
    virtual std::string Autodiscover() = 0;
    virtual std::vector<Domain::TAvailabilitySlot> GetAvailability(const std::string& AEwsUrl,
        const std::string& AAddresses, Core::TDateTime AFromUtc, Core::TDateTime AToUtc)
        = 0;
    virtual std::vector<Domain::TDirectoryRoom> GetRooms(const std::string& AEwsUrl) = 0;
    virtual Domain::TAutomaticReplySettings GetAutomaticReplySettings(const std::string& AEwsUrl) = 0;
    virtual void SetAutomaticReplySettings(const std::string& AEwsUrl, const Domain::TAutomaticReplySettings& ASettings)
        = 0;
    virtual std::vector<Domain::TContact> SearchDirectory(
        const std::string& AEwsUrl, const Core::TEntityId& AAccountId, const std::string& ASearchText)
        = 0;
    // A proposed start of 0 or less means no proposal.
    virtual void RespondToMeeting(const std::string& AEwsUrl, const std::string& ARequestItemId,
        Domain::TMeetingResponseKind AResponse, Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc,
        const std::string& AComment)
        = 0;
};

// The operations of the Microsoft Graph client of the signed-in mailbox these services use.
class IGraphServiceClient {
public:
    virtual ~IGraphServiceClient() = default;
    virtual std::vector<Domain::TAvailabilitySlot> GetAvailability(
        const std::string& AAddresses, Core::TDateTime AFromUtc, Core::TDateTime AToUtc)
        = 0;
    virtual std::vector<Domain::TDirectoryRoom> GetRooms() = 0;
    virtual Domain::TAutomaticReplySettings GetAutomaticReplySettings() = 0;
    virtual void SetAutomaticReplySettings(const Domain::TAutomaticReplySettings& ASettings) = 0;
    virtual std::vector<Domain::TContact> SearchDirectory(
        const Core::TEntityId& AAccountId, const std::string& ASearchText)
        = 0;
    virtual std::vector<Domain::TOfflineDirectoryEntry> GetDirectorySnapshot(const Core::TEntityId& AAccountId) = 0;
    // A proposed start of 0 or less means no proposal.
    virtual void RespondToMeetingRequest(const std::string& AMessageServerId, Domain::TMeetingResponseKind AResponse,
        Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc, const std::string& AComment)
        = 0;
};

// Makes the clients and reaches the helpers of the protocol layer.
class IProviderClients {
public:
    virtual ~IProviderClients() = default;

    // A current access token of an OAuth account, from the token service over the vault
    // (refreshed when it is about to expire).
    virtual std::string GetAccessToken(
        const std::shared_ptr<ICredentialVault>& ACredentials, const Domain::TMailAccountSettings& ASettings)
        = 0;
    // A CalDAV client that signs in with Bearer when a token is given, else with Basic.
    // The client keeps copies of the secrets it is given.
    virtual std::unique_ptr<IDavResourceClient> CreateDavClient(
        const std::string& AUserName, const std::string& APassword, const std::string& AAccessToken)
        = 0;
    // The iCalendar object of an appointment, without a METHOD line.
    virtual std::string BuildICalendarAppointment(const Domain::TAppointment& AAppointment) = 0;
    // The server's text of the appointment's resource with only the fields the
    // appointment changed written in; every other property and component stays.
    virtual std::string MergeICalendarAppointment(const std::string& AServerText, const Domain::TAppointment& AAppointment)
        = 0;
    // The server's text without the changed occurrence whose RECURRENCE-ID value is
    // ARecurrenceId; everything else stays.
    virtual std::string RemoveICalendarOccurrence(const std::string& AServerText, const std::string& ARecurrenceId) = 0;
    // The appointment of a resource's text as the CalDAV reader makes it (the component of
    // AServerId: the series, or a changed occurrence "<URL>#<RECURRENCE-ID>"); none when
    // the text holds none.
    virtual std::optional<Domain::TAppointment> ReadICalendarAppointment(const std::string& AServerText,
        const Core::TEntityId& AAccountId, const Core::TEntityId& ACalendarId, const std::string& AServerId)
    {
        (void)AServerText, (void)AAccountId, (void)ACalendarId, (void)AServerId;
        return std::nullopt;
    }
    // The domain after "@" in the iCalendar UIDs formed for appointments without one.
    virtual std::string ICalendarUidDomain() = 0;
    // A Graph client for the signed-in mailbox with a copy of the token.
    virtual std::unique_ptr<IGraphServiceClient> CreateGraphClient(const std::string& AAccessToken) = 0;
    // The Exchange client of an account: the password from the vault, or a token provider
    // for an OAuth account. AForSending signs in with the outgoing user name.
    virtual std::unique_ptr<IExchangeServiceClient> CreateEwsClient(const Domain::TMailAccount& AAccount,
        const Domain::TMailAccountSettings& ASettings, const std::shared_ptr<ICredentialVault>& ACredentials,
        bool AForSending)
        = 0;
};

// The offline address book of an installed Outlook, read through its automation
// interface. Where no Outlook exists (every Linux desktop) the service is given none.
class IOutlookDirectoryBridge {
public:
    virtual ~IOutlookDirectoryBridge() = default;
    // Whether Outlook's automation class is registered; nothing is started.
    virtual bool IsOutlookInstalled() = 0;
    // The entries of the Exchange global address list, each address once, with
    // Source "outlook-oab".
    virtual std::vector<Domain::TOfflineDirectoryEntry> ReadOutlookOfflineAddressBook(const Core::TEntityId& AAccountId)
        = 0;
};

// Overwrites a copied secret's characters with zeros, then empties it.
void WipeSecretText(std::string& ASecret);

// The EWS address of an Exchange account: the trimmed incoming host when it begins with
// "https://" (any case), else what the client's autodiscover gives.
std::string ResolveEwsUrl(IExchangeServiceClient& AClient, const Domain::TMailAccountSettings& ASettings);

// A Graph client for the signed-in mailbox of an OAuth account: the token is fetched and
// the local copy wiped as soon as the client holds its own, also when creating it fails.
std::unique_ptr<IGraphServiceClient> CreateGraphClientForAccount(IProviderClients& AClients,
    const std::shared_ptr<ICredentialVault>& ACredentials, const Domain::TMailAccountSettings& ASettings);

}
