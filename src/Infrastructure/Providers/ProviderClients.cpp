/*
 * Adapts the concrete DAV, Exchange and Graph clients to the interfaces of the application layer,
 * so that callers depend on application types alone. TProviderClients is the entry point: it makes
 * a new adapter for each request for a client and passes token and iCalendar work to the functions
 * that do it. The Exchange and Graph adapters forward their calls as they are. The DAV adapter
 * also translates transport failures and write conflicts into application exceptions and repeats a
 * refused write in one special case.
 */
#include "Infrastructure/Providers/ProviderClients.h"

#include "Core/Utf8.h"

#include "Infrastructure/Dav/DavClient.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Dav/ICalendarWriter.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Ews/ExchangeConnection.h"
#include "Infrastructure/Graph/GraphMeetingResponses.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Net/OAuth2.h"

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

// Callers know only the application's exceptions, so an EHttpError is rethrown as
// EDavServerUnreachable with its text kept. Exceptions that no handler here names pass through
// unchanged.
class TDavResourceClient : public Application::IDavResourceClient {
public:
    TDavResourceClient(const std::string& AUserName, const std::string& APassword, const std::string& AAccessToken)
        : FClient(AUserName, APassword, AAccessToken)
    {
    }
    Application::TDavResourceText GetCalendarResource(const std::string& AResourceUrl) override
    {
        try {
            TDavResource resource = FClient.GetResource(AResourceUrl);
            // Text and tag come from the same answer, so the tag names exactly the version the
            // text belongs to and can serve as the condition of a later write.
            return {std::move(resource.Data), std::move(resource.ETag)};
        } catch (const EHttpError& error) {
            throw Application::EDavServerUnreachable(error.what());
        }
    }
    std::string PutCalendarResource(const std::string& AResourceUrl, const std::string& AText, const std::string& AETag) override
    {
        try {
            return Put(AResourceUrl, AText, AETag);
        } catch (const EDavAborted& aborted) {
            // A delivered request may have been carried out although its answer never came, so the
            // caller must not take the write as undone. If the request was not delivered, the
            // abort goes on as it is.
            if (aborted.RequestDelivered)
                throw Application::EDavWriteMayHaveArrived(aborted.what());
            throw;
        } catch (const EHttpError& error) {
            throw Application::EDavServerUnreachable(error.what());
        }
    }
    void DeleteResource(const std::string& AResourceUrl, const std::string& AETag) override
    {
        try {
            // The tag is handed on as given; the conflict translation and the repeat that Put adds
            // for writes do not apply to deletes.
            FClient.DeleteResource(AResourceUrl, AETag);
        } catch (const EHttpError& error) {
            throw Application::EDavServerUnreachable(error.what());
        }
    }
    void CancelRequests() override { FClient.CancelRequests(); }

private:
    // Traced by case: with the tag "a1", a conflict becomes EDavResourceConflict and any other
    // HTTP error goes on unchanged. With "*", a 412 leads to a read that may give "b2" and to one
    // more write with "b2", while a 500 goes on at once.
    std::string Put(const std::string& AResourceUrl, const std::string& AText, const std::string& AETag)
    {
        try {
            return FClient.PutResource(AResourceUrl, AText, AETag, dkCalendar);
        } catch (const EDavHttpError& error) {
            // A real tag that no longer names the server's version, or a new resource
            // the server already holds (an earlier write of it got there and its answer
            // was lost, and the copy may have changed since): nothing was overwritten.
            if (AETag != "*" && IsEntityTagConflict(error))
                throw Application::EDavResourceConflict(
                    "Konflikt: " + AResourceUrl + " wurde auf dem Server geändert und nicht überschrieben.");
            // AD-HOC: "If-Match: *" matches any current representation (RFC 9110 §13.1.1),
            // but some servers (Radicale 3.1) compare it with the resource's tag as text
            // and answer 412. Replacing whatever version the server holds then means
            // naming that version: read its tag and repeat the write once with it.
            if (AETag != "*" || error.StatusCode != 412)
                throw;
            std::string current;
            try {
                current = FClient.GetResource(AResourceUrl).ETag;
            } catch (const Core::Exception&) {
                // A bare throw would pass on the failure of the read. Naming the outer error
                // reports the refused write, which is what the caller asked for.
                throw error;
            }
            // An empty tag names no version, and "*" would only repeat the request just refused.
            // The bare throw passes on the write's 412, since the inner handler has ended by now.
            if (current.empty() || current == "*")
                throw;
            // This runs inside the handler, so a second refusal is not caught here again: there is
            // no loop and no translation into a conflict. If someone changes the resource between
            // the read and this write, the tag no longer matches and the server can refuse instead
            // of losing that change.
            return FClient.PutResource(AResourceUrl, AText, current, dkCalendar);
        }
    }

    TDavClient FClient;
};

// Owns the client it is given, which must not be null because the methods use it untested. Apart
// from Autodiscover, the calls take the service URL as an argument; the adapter itself remembers
// none, so the caller has to keep it.
class TExchangeServiceClient : public Application::IExchangeServiceClient {
public:
    explicit TExchangeServiceClient(std::unique_ptr<TExchangeEwsClient> AClient)
        : FClient(std::move(AClient))
    {
    }
    std::string Autodiscover() override { return FClient->Autodiscover(); }
    std::vector<TAvailabilitySlot> GetAvailability(
        const std::string& AEwsUrl, const std::string& AAddresses, Core::TDateTime AFromUtc, Core::TDateTime AToUtc) override
    {
        return FClient->GetAvailability(AEwsUrl, AAddresses, AFromUtc, AToUtc);
    }
    std::vector<TDirectoryRoom> GetRooms(const std::string& AEwsUrl) override { return FClient->GetRooms(AEwsUrl); }
    TAutomaticReplySettings GetAutomaticReplySettings(const std::string& AEwsUrl) override
    {
        return FClient->GetAutomaticReplySettings(AEwsUrl);
    }
    void SetAutomaticReplySettings(const std::string& AEwsUrl, const TAutomaticReplySettings& ASettings) override
    {
        FClient->SetAutomaticReplySettings(AEwsUrl, ASettings);
    }
    std::vector<TContact> SearchDirectory(
        const std::string& AEwsUrl, const Core::TEntityId& AAccountId, const std::string& ASearchText) override
    {
        return FClient->SearchDirectory(AEwsUrl, AAccountId, ASearchText);
    }
    void RespondToMeeting(const std::string& AEwsUrl, const std::string& ARequestItemId, TMeetingResponseKind AResponse,
        Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc, const std::string& AComment) override
    {
        FClient->RespondToMeeting(AEwsUrl, ARequestItemId, AResponse, AProposedStartUtc, AProposedEndUtc, AComment);
    }

private:
    std::unique_ptr<TExchangeEwsClient> FClient;
};

// The token is fixed at construction and cannot be replaced, so a renewed token needs a new
// adapter.
class TGraphServiceClient : public Application::IGraphServiceClient {
public:
    explicit TGraphServiceClient(const std::string& AAccessToken)
        : FClient(AAccessToken, {})
    {
    }
    std::vector<TAvailabilitySlot> GetAvailability(
        const std::string& AAddresses, Core::TDateTime AFromUtc, Core::TDateTime AToUtc) override
    {
        return FClient.GetAvailability(AAddresses, AFromUtc, AToUtc);
    }
    std::vector<TDirectoryRoom> GetRooms() override { return FClient.GetRooms(); }
    TAutomaticReplySettings GetAutomaticReplySettings() override { return FClient.GetAutomaticReplySettings(); }
    void SetAutomaticReplySettings(const TAutomaticReplySettings& ASettings) override
    {
        FClient.SetAutomaticReplySettings(ASettings);
    }
    std::vector<TContact> SearchDirectory(const Core::TEntityId& AAccountId, const std::string& ASearchText) override
    {
        return FClient.SearchDirectory(AAccountId, ASearchText);
    }
    std::vector<TOfflineDirectoryEntry> GetDirectorySnapshot(const Core::TEntityId& AAccountId) override
    {
        return FClient.GetDirectorySnapshot(AAccountId);
    }
    void RespondToMeetingRequest(const std::string& AMessageServerId, TMeetingResponseKind AResponse,
        Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc, const std::string& AComment) override
    {
        // The qualification is needed: inside the class the plain name finds this method, which
        // hides the free function and does not accept the client as an argument.
        Infrastructure::RespondToMeetingRequest(FClient, AMessageServerId, AResponse, AProposedStartUtc, AProposedEndUtc, AComment);
    }

private:
    TMicrosoftGraphClient FClient;
};

// Has no fields, so calls do not influence each other through this object and one instance can be
// shared.
class TProviderClients : public Application::IProviderClients {
public:
    std::string GetAccessToken(
        const std::shared_ptr<Application::ICredentialVault>& ACredentials, const TMailAccountSettings& ASettings) override
    {
        // The token service lives only for this call; what must outlast it has to be in the
        // credential vault.
        return TOAuth2TokenService(ACredentials).GetAccessToken(ASettings);
    }
    std::unique_ptr<Application::IDavResourceClient> CreateDavClient(
        const std::string& AUserName, const std::string& APassword, const std::string& AAccessToken) override
    {
        return std::make_unique<TDavResourceClient>(AUserName, APassword, AAccessToken);
    }
    std::string BuildICalendarAppointment(const TAppointment& AAppointment) override
    {
        // Without the qualification this method would call itself without end, as the free
        // function has the same name and argument.
        return Infrastructure::BuildICalendarAppointment(AAppointment);
    }
    std::string MergeICalendarAppointment(const std::string& AServerText, const TAppointment& AAppointment) override
    {
        return MergeDavAppointment(AServerText, AAppointment);
    }
    std::string RemoveICalendarOccurrence(const std::string& AServerText, const std::string& ARecurrenceId) override
    {
        return RemoveDavOccurrence(AServerText, ARecurrenceId);
    }
    std::optional<TAppointment> ReadICalendarAppointment(const std::string& AServerText, const Core::TEntityId& AAccountId,
        const Core::TEntityId& ACalendarId, const std::string& AServerId) override
    {
        // The part before '#' is the resource, the whole id names one appointment in it:
        // "a.ics#r1" gives the url "a.ics". Without a '#', find returns npos and substr keeps the
        // whole id.
        const std::string serverId = Core::TrimCopy(AServerId);
        const std::string url = serverId.substr(0, serverId.find('#'));
        // One resource can yield several appointments, so the full trimmed id is compared and not
        // just the url; "a.ics#r1" does not match "a.ics". The hit is copied out before the parse
        // result is destroyed. No match is an ordinary outcome and gives nullopt.
        for (const TAppointment& each : ParseDavCalendarResource(AAccountId, ACalendarId, url, AServerText).Appointments)
            if (each.ServerId == serverId)
                return each;
        return std::nullopt;
    }
    std::string ICalendarUidDomain() override { return std::string(ICalUidDomain); }
    std::unique_ptr<Application::IGraphServiceClient> CreateGraphClient(const std::string& AAccessToken) override
    {
        return std::make_unique<TGraphServiceClient>(AAccessToken);
    }
    std::unique_ptr<Application::IExchangeServiceClient> CreateEwsClient(const TMailAccount& AAccount,
        const TMailAccountSettings& ASettings, const std::shared_ptr<Application::ICredentialVault>& ACredentials,
        bool AForSending) override
    {
        // The adapter takes over the client made for this account; AForSending is only handed on
        // to the function that builds it.
        return std::make_unique<TExchangeServiceClient>(CreateEwsClientForAccount(AAccount, ASettings, ACredentials, AForSending));
    }
};

}

// Each call makes a new object, but as the class keeps no state the instances are interchangeable.
std::shared_ptr<Application::IProviderClients> CreateProviderClients()
{
    return std::make_shared<TProviderClients>();
}

}
