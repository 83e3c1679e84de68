#pragma once

// The Outlook provider session of a Microsoft 365 account (module
// Velmora.Infrastructure.GraphOutlookProvider): what Microsoft Graph v1.0 offers an end
// user behind the provider-neutral session interface. It answers the fixed capability
// list, the inbox rules, attendee responses, mail tips, OneNote pages, the compliance
// label catalogues, calendar renaming, the Focused/Other classification and the content of
// Microsoft 365 groups (GraphOutlookGroups.cpp). What Graph v1.0 does not offer
// (delegates, folder permissions, voting information, roaming settings, special stores)
// answers with a fixed error or an empty result (TOutlookProviderSessionBase).
//
// A session keeps no state between calls and is used by the thread that created it; only
// its client's CancelRequests may come from another thread.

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

class TMicrosoftGraphClient;

class TGraphOutlookProviderSession : public TOutlookProviderSessionBase {
public:
    // A session with its own client for the signed-in mailbox ("me"); an empty token
    // fails in the client.
    TGraphOutlookProviderSession(const Core::TEntityId& AAccountId, std::string_view AAccessToken);
    // A session over AClient (EArgumentNilException "AClient" when missing), freed with the
    // session only when AOwnsClient.
    static std::shared_ptr<TGraphOutlookProviderSession> CreateWithClient(
        const Core::TEntityId& AAccountId, TMicrosoftGraphClient* AClient, bool AOwnsClient);
    ~TGraphOutlookProviderSession() override;
    TGraphOutlookProviderSession(const TGraphOutlookProviderSession&) = delete;
    TGraphOutlookProviderSession& operator=(const TGraphOutlookProviderSession&) = delete;

    std::vector<Domain::TOutlookCapability> Capabilities() override;
    // The first page of at most 100 inbox rules ("@odata.nextLink" is not followed).
    std::vector<Domain::TOutlookServerRule> GetServerRules() override;
    // Deletes the server rules missing from ARules, then PATCHes the rules with a server
    // id and POSTs the others, in list order. No transaction: a failure leaves what was
    // done so far.
    void SetServerRules(const std::vector<Domain::TOutlookServerRule>& ARules) override;
    std::vector<Domain::TMeetingTrackingEntry> GetMeetingTracking(
        const std::string& AAppointmentServerId, const Core::TEntityId& AAppointmentId) override;
    std::vector<Domain::TMailTip> GetMailTips(const std::string& AAddresses) override;
    // Posts AHtml to the default OneNote section; the title travels in the HTML.
    Domain::TOneNotePageResult CreateOneNotePage(const std::string& ATitle, const std::string& AHtml) override;

    // Microsoft 365 groups (GraphOutlookGroups.cpp).
    std::vector<Domain::TMicrosoft365Group> GetMicrosoft365Groups() override;
    std::vector<Domain::TMicrosoft365GroupConversation> GetMicrosoft365GroupConversations(
        const std::string& AGroupServerId) override;
    std::vector<Domain::TMicrosoft365GroupPost> GetMicrosoft365GroupPosts(
        const std::string& AGroupServerId, const std::string& AConversationServerId) override;
    void CreateMicrosoft365GroupConversation(
        const std::string& AGroupServerId, const std::string& ATopic, const std::string& ABodyHtml) override;
    void ReplyMicrosoft365GroupPost(const std::string& AGroupServerId, const std::string& AThreadServerId,
        const std::string& APostServerId, const std::string& ABodyHtml) override;
    std::vector<Domain::TMicrosoft365GroupEvent> GetMicrosoft365GroupEvents(const std::string& AGroupServerId) override;
    void CreateMicrosoft365GroupEvent(const std::string& AGroupServerId, const std::string& ASubject,
        const std::string& ABodyHtml, const std::string& ALocation, Core::TDateTime AStartUtc, Core::TDateTime AEndUtc,
        bool AIsAllDay) override;
    void DeleteMicrosoft365GroupEvent(const std::string& AGroupServerId, const std::string& AEventServerId) override;
    std::vector<Domain::TMicrosoft365GroupDriveItem> GetMicrosoft365GroupDriveItems(
        const std::string& AGroupServerId, const std::string& AParentServerId) override;
    void CreateMicrosoft365GroupDriveFolder(
        const std::string& AGroupServerId, const std::string& AParentServerId, const std::string& AName) override;
    void UploadMicrosoft365GroupFile(const std::string& AGroupServerId, const std::string& AParentServerId,
        const std::string& AFileName, const std::string& ALocalPath) override;
    void DeleteMicrosoft365GroupDriveItem(const std::string& AGroupServerId, const std::string& AItemServerId) override;

    std::vector<Domain::TComplianceLabel> GetComplianceLabels(Domain::TComplianceLabelKind AKind) override;
    // A shared calendar with an owner address is renamed through a client of the owner's
    // mailbox, every other one through the account's own.
    void RenameCalendar(const std::string& AServerId, const std::string& AOwnerAddress,
        const std::string& ADisplayName, bool AIsShared) override;
    void SetFocusedClassification(
        const std::string& AMessageServerId, Domain::TMessageClassification AClassification) override;

    // The most sub-folders one drive walk of a group's counts lists besides the root.
    static constexpr size_t DriveFolderLimit = 10000;

private:
    TGraphOutlookProviderSession(const Core::TEntityId& AAccountId, TMicrosoftGraphClient* AClient, bool AOwnsClient);
    // Fills the counts of one group, each in a guard of its own.
    void CountGroupContent(Domain::TMicrosoft365Group& AGroup);
    void WalkGroupDrive(Domain::TMicrosoft365Group& AGroup, Core::TDateTime& ALatest);

    Core::TEntityId FAccountId;
    TMicrosoftGraphClient* FClient = nullptr;
    bool FOwnsClient = false;
};

// The session factory of the Outlook feature service. "office365" accounts get a Graph
// session over a current access token of the account (read, and refreshed when due,
// through the OAuth token service over ACredentials; the factory's own copy of the token
// is overwritten with zeros as soon as the session holds its own). "exchange" accounts go
// to AExchangeSessions; without one they fail with a not-supported error.
Application::TOutlookSessionFactory MakeOutlookSessionFactory(
    std::shared_ptr<Application::ICredentialVault> ACredentials, Application::TOutlookSessionFactory AExchangeSessions = {});

}
