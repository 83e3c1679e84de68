#pragma once

// The common ground of the Outlook provider sessions (Exchange Web Services and Microsoft
// Graph): every feature of the provider-neutral session interface that only one of the
// two servers offers is answered here as "not offered by this provider", without a
// request. A read answers empty (no roaming settings: false with the payload cleared), a
// change fails with ENotSupportedException and the provider's own refusal text for that
// feature. A provider overrides what its server serves; what every provider must serve
// (capabilities, inbox rules, attendee responses, mail tips, calendar renaming) stays
// abstract.

#include "Application/OutlookContracts.h"

#include <string>
#include <vector>

namespace Velmora::Infrastructure {

// The message of each refusal; a provider fills the texts of the features it refuses.
struct TOutlookProviderRefusals {
    const char* Delegates = NotOffered;
    const char* FolderPermissions = NotOffered;
    const char* VotingInformation = NotOffered;
    const char* OneNotePages = NotOffered;
    const char* GroupConversations = NotOffered;
    const char* GroupReplies = NotOffered;
    const char* GroupEvents = NotOffered;
    const char* GroupFiles = NotOffered;
    const char* FocusedClassification = NotOffered;
    const char* RoamingSettings = NotOffered;

    static constexpr const char* NotOffered = "This feature is not offered by the account's server.";
};

class TOutlookProviderSessionBase : public Application::IOutlookProviderSession {
public:
    std::vector<Domain::TOutlookResource> DiscoverSpecialResources() override;
    std::vector<Domain::TOutlookDelegate> GetDelegates() override;
    void SetDelegates(const std::vector<Domain::TOutlookDelegate>& ADelegates) override;
    std::vector<Domain::TOutlookFolderPermission> GetFolderPermissions(const Domain::TOutlookResource& AResource) override;
    void SetFolderPermissions(const Domain::TOutlookResource& AResource,
        const std::vector<Domain::TOutlookFolderPermission>& APermissions) override;
    Domain::TOutlookVotingInformation GetVotingInformation(const std::string& AMessageServerId) override;
    Domain::TOneNotePageResult CreateOneNotePage(const std::string& ATitle, const std::string& AHtml) override;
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
    void SetFocusedClassification(
        const std::string& AMessageServerId, Domain::TMessageClassification AClassification) override;
    bool TryGetRoamingSettings(std::string& APayload) override;
    void SetRoamingSettings(const std::string& APayload) override;

protected:
    explicit TOutlookProviderSessionBase(const TOutlookProviderRefusals& ARefusals)
        : FRefusals(ARefusals)
    {
    }

private:
    TOutlookProviderRefusals FRefusals;
};

}
