#pragma once

// The Outlook provider session of an Exchange account (module
// Velmora.Infrastructure.ExchangeOutlookProvider): the advanced Outlook features over
// Exchange Web Services behind the provider-neutral session interface. It answers the
// fixed capability list, the special stores (online archive, public folders, recoverable
// items), delegates, folder permissions, inbox rules, attendee responses, mail tips,
// voting information, calendar renaming and the roaming settings kept in a user
// configuration of the mailbox. What only Microsoft Graph serves (Microsoft 365 groups,
// OneNote, compliance labels, Focused Inbox) answers empty or refuses without a request
// (TOutlookProviderSessionBase).
//
// Every request goes through the client's ExecuteXml; every response message of a request
// must answer NoError. A session is used by the thread that created it; cancelling goes
// through the client.

#include "Application/Contracts.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Application/OutlookContracts.h"
#include "Core/Ids.h"
#include "Infrastructure/Providers/OutlookProviderSessionBase.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

class TExchangeEwsClient;

class TExchangeOutlookProviderSession : public TOutlookProviderSessionBase {
public:
    // The name of the user configuration (in the mailbox's root folder) that holds the
    // roaming settings, and the most UTF-8 bytes they may take.
    static constexpr const char* RoamingConfigurationName = "Velmora.Roaming.v1";
    static constexpr size_t RoamingSettingsLimit = 1048576;

    // Takes over AClient (EArgumentNilException "AClient" when null). An EWS URL that is
    // no https URL is replaced by the one the client's Autodiscover finds.
    TExchangeOutlookProviderSession(const Core::TEntityId& AAccountId, std::string_view AEmailAddress,
        std::string_view AEwsUrl, std::unique_ptr<TExchangeEwsClient> AClient);
    ~TExchangeOutlookProviderSession() override;
    TExchangeOutlookProviderSession(const TExchangeOutlookProviderSession&) = delete;
    TExchangeOutlookProviderSession& operator=(const TExchangeOutlookProviderSession&) = delete;

    const std::string& EwsUrl() const { return FEwsUrl; }

    static Domain::TOutlookPermissionLevel PermissionLevelFromEws(std::string_view AText);
    static const char* PermissionLevelToEws(Domain::TOutlookPermissionLevel ALevel);

    std::vector<Domain::TOutlookCapability> Capabilities() override;
    std::vector<Domain::TOutlookResource> DiscoverSpecialResources() override;
    std::vector<Domain::TOutlookDelegate> GetDelegates() override;
    // Removes the delegates missing from ADelegates in one request, then adds or updates
    // every given delegate, one request each. Nothing is rolled back on a failure.
    void SetDelegates(const std::vector<Domain::TOutlookDelegate>& ADelegates) override;
    std::vector<Domain::TOutlookFolderPermission> GetFolderPermissions(const Domain::TOutlookResource& AResource) override;
    void SetFolderPermissions(const Domain::TOutlookResource& AResource,
        const std::vector<Domain::TOutlookFolderPermission>& APermissions) override;
    // The rule parts stay the server's XML, kept as {"ewsXml": "..."} with the namespace
    // declarations they need.
    std::vector<Domain::TOutlookServerRule> GetServerRules() override;
    // One UpdateInboxRules with the deletions first; read-only rules are left alone.
    void SetServerRules(const std::vector<Domain::TOutlookServerRule>& ARules) override;
    std::vector<Domain::TMeetingTrackingEntry> GetMeetingTracking(
        const std::string& AAppointmentServerId, const Core::TEntityId& AAppointmentId) override;
    std::vector<Domain::TMailTip> GetMailTips(const std::string& AAddresses) override;
    Domain::TOutlookVotingInformation GetVotingInformation(const std::string& AMessageServerId) override;
    // The folder id alone names the calendar, also in a shared mailbox.
    void RenameCalendar(const std::string& AServerId, const std::string& AOwnerAddress,
        const std::string& ADisplayName, bool AIsShared) override;
    bool TryGetRoamingSettings(std::string& APayload) override;
    // Creates the user configuration the first time, updates it afterwards.
    void SetRoamingSettings(const std::string& APayload) override;

private:
    // Posts the body in the SOAP envelope and returns the answer.
    std::string Execute(const std::string& ABody);
    // Execute, then every ResponseCode must be NoError.
    std::string ExecuteChecked(const std::string& ABody, std::string_view ALabel);

    Core::TEntityId FAccountId;
    std::string FEmailAddress;
    std::string FEwsUrl;
    std::unique_ptr<TExchangeEwsClient> FClient;
};

// The Exchange half of the feature service's session factory: a session over a reading
// client of the account (CreateEwsClientForAccount) with the account's incoming host as
// EWS URL.
Application::TOutlookSessionFactory MakeExchangeOutlookSessionFactory(std::shared_ptr<Application::ICredentialVault> ACredentials);

}
