#pragma once

// The two interfaces of the Exchange and Microsoft 365 features:
// - IOutlookProviderSession: a live connection to one account's server (Exchange Web
//   Services or Microsoft Graph). Every operation talks to the server and raises an
//   error with a user-readable message when the server refuses or the feature is not
//   offered. A session belongs to the thread that created it.
// - IOutlookFeatureRepository: the local store of what was read from the server and of
//   the client-side feature data. The Replace operations delete every stored row of
//   their scope and insert the given rows; the Save operations insert or update one row.
//   One instance per thread context, like the other repositories.

#include "Core/DateTime.h"
#include "Core/Ids.h"
#include "Domain/Outlook.h"

#include <string>
#include <vector>

namespace Velmora::Application {

class IOutlookProviderSession {
public:
    virtual ~IOutlookProviderSession() = default;

    // Which features the account offers, one row per feature.
    virtual std::vector<Domain::TOutlookCapability> Capabilities() = 0;
    // Special stores the server offers (online archive, public folders, ...).
    virtual std::vector<Domain::TOutlookResource> DiscoverSpecialResources() = 0;
    virtual std::vector<Domain::TOutlookDelegate> GetDelegates() = 0;
    // Replaces the delegates on the server.
    virtual void SetDelegates(const std::vector<Domain::TOutlookDelegate>& ADelegates) = 0;
    virtual std::vector<Domain::TOutlookFolderPermission> GetFolderPermissions(
        const Domain::TOutlookResource& AResource)
        = 0;
    virtual void SetFolderPermissions(const Domain::TOutlookResource& AResource,
        const std::vector<Domain::TOutlookFolderPermission>& APermissions)
        = 0;
    virtual std::vector<Domain::TOutlookServerRule> GetServerRules() = 0;
    virtual void SetServerRules(const std::vector<Domain::TOutlookServerRule>& ARules) = 0;
    // Attendee responses of a meeting; the entries carry AAppointmentId.
    virtual std::vector<Domain::TMeetingTrackingEntry> GetMeetingTracking(
        const std::string& AAppointmentServerId, const Core::TEntityId& AAppointmentId)
        = 0;
    // AAddresses is a recipient list.
    virtual std::vector<Domain::TMailTip> GetMailTips(const std::string& AAddresses) = 0;
    virtual Domain::TOutlookVotingInformation GetVotingInformation(const std::string& AMessageServerId) = 0;
    virtual Domain::TOneNotePageResult CreateOneNotePage(const std::string& ATitle, const std::string& AHtml) = 0;
    virtual std::vector<Domain::TMicrosoft365Group> GetMicrosoft365Groups() = 0;
    virtual std::vector<Domain::TMicrosoft365GroupConversation> GetMicrosoft365GroupConversations(
        const std::string& AGroupServerId)
        = 0;
    virtual std::vector<Domain::TMicrosoft365GroupPost> GetMicrosoft365GroupPosts(
        const std::string& AGroupServerId, const std::string& AConversationServerId)
        = 0;
    virtual void CreateMicrosoft365GroupConversation(
        const std::string& AGroupServerId, const std::string& ATopic, const std::string& ABodyHtml)
        = 0;
    virtual void ReplyMicrosoft365GroupPost(const std::string& AGroupServerId, const std::string& AThreadServerId,
        const std::string& APostServerId, const std::string& ABodyHtml)
        = 0;
    virtual std::vector<Domain::TMicrosoft365GroupEvent> GetMicrosoft365GroupEvents(
        const std::string& AGroupServerId)
        = 0;
    virtual void CreateMicrosoft365GroupEvent(const std::string& AGroupServerId, const std::string& ASubject,
        const std::string& ABodyHtml, const std::string& ALocation, Core::TDateTime AStartUtc, Core::TDateTime AEndUtc,
        bool AIsAllDay)
        = 0;
    virtual void DeleteMicrosoft365GroupEvent(const std::string& AGroupServerId, const std::string& AEventServerId)
        = 0;
    // AParentServerId is empty for the root of the group drive.
    virtual std::vector<Domain::TMicrosoft365GroupDriveItem> GetMicrosoft365GroupDriveItems(
        const std::string& AGroupServerId, const std::string& AParentServerId)
        = 0;
    virtual void CreateMicrosoft365GroupDriveFolder(
        const std::string& AGroupServerId, const std::string& AParentServerId, const std::string& AName)
        = 0;
    virtual void UploadMicrosoft365GroupFile(const std::string& AGroupServerId, const std::string& AParentServerId,
        const std::string& AFileName, const std::string& ALocalPath)
        = 0;
    virtual void DeleteMicrosoft365GroupDriveItem(const std::string& AGroupServerId, const std::string& AItemServerId)
        = 0;
    virtual std::vector<Domain::TComplianceLabel> GetComplianceLabels(Domain::TComplianceLabelKind AKind) = 0;
    virtual void RenameCalendar(const std::string& AServerId, const std::string& AOwnerAddress,
        const std::string& ADisplayName, bool AIsShared)
        = 0;
    // Moves a message between Focused and Other.
    virtual void SetFocusedClassification(
        const std::string& AMessageServerId, Domain::TMessageClassification AClassification)
        = 0;
    // The roaming-settings document kept in the mailbox; false when there is none.
    virtual bool TryGetRoamingSettings(std::string& APayload) = 0;
    virtual void SetRoamingSettings(const std::string& APayload) = 0;
};

class IOutlookFeatureRepository {
public:
    virtual ~IOutlookFeatureRepository() = default;

    // Shared resources and their folder permissions.
    virtual std::vector<Domain::TOutlookResource> GetResources(const Core::TEntityId& AAccountId) = 0;
    virtual bool TryGetResource(const Core::TEntityId& AResourceId, Domain::TOutlookResource& AResource) = 0;
    virtual void SaveResource(const Domain::TOutlookResource& AResource) = 0;
    // Removes the resource with its permissions.
    virtual void DeleteResource(const Core::TEntityId& AResourceId) = 0;
    virtual void ReplacePermissions(
        const Core::TEntityId& AResourceId, const std::vector<Domain::TOutlookFolderPermission>& APermissions)
        = 0;
    virtual std::vector<Domain::TOutlookFolderPermission> GetPermissions(const Core::TEntityId& AResourceId) = 0;

    // Delegates and feature capabilities.
    virtual void ReplaceDelegates(
        const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookDelegate>& ADelegates)
        = 0;
    virtual std::vector<Domain::TOutlookDelegate> GetDelegates(const Core::TEntityId& AAccountId) = 0;
    // Insert or update by account and feature.
    virtual void SaveCapability(const Domain::TOutlookCapability& ACapability) = 0;
    virtual std::vector<Domain::TOutlookCapability> GetCapabilities(const Core::TEntityId& AAccountId) = 0;

    // Meeting tracking and conflicts.
    virtual void ReplaceMeetingTracking(
        const Core::TEntityId& AAppointmentId, const std::vector<Domain::TMeetingTrackingEntry>& AEntries)
        = 0;
    virtual std::vector<Domain::TMeetingTrackingEntry> GetMeetingTracking(const Core::TEntityId& AAppointmentId) = 0;
    virtual void SaveConflict(const Domain::TOutlookConflict& AConflict) = 0;
    virtual std::vector<Domain::TOutlookConflict> GetConflicts(const Core::TEntityId& AAccountId, bool APendingOnly)
        = 0;
    // Sets the state and the resolution time; a pending state is refused with "A conflict
    // must resolve to a final decision."
    virtual void ResolveConflict(const Core::TEntityId& AConflictId, Domain::TConflictState AState) = 0;

    // Microsoft 365 groups, compliance labels, server rules.
    virtual void ReplaceGroups(const Core::TEntityId& AAccountId, const std::vector<Domain::TMicrosoft365Group>& AGroups)
        = 0;
    virtual std::vector<Domain::TMicrosoft365Group> GetGroups(const Core::TEntityId& AAccountId) = 0;
    virtual void ReplaceLabels(const Core::TEntityId& AAccountId, Domain::TComplianceLabelKind AKind,
        const std::vector<Domain::TComplianceLabel>& ALabels)
        = 0;
    virtual std::vector<Domain::TComplianceLabel> GetLabels(
        const Core::TEntityId& AAccountId, Domain::TComplianceLabelKind AKind)
        = 0;
    virtual void ReplaceServerRules(
        const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookServerRule>& ARules)
        = 0;
    virtual std::vector<Domain::TOutlookServerRule> GetServerRules(const Core::TEntityId& AAccountId) = 0;

    // Multi-step quick steps.
    virtual void SaveQuickStep(const Domain::TOutlookQuickStep& AQuickStep) = 0;
    virtual void DeleteQuickStep(const Core::TEntityId& AQuickStepId) = 0;
    virtual std::vector<Domain::TOutlookQuickStep> GetQuickSteps(const Core::TEntityId& AAccountId) = 0;
    virtual void ReplaceQuickSteps(
        const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookQuickStep>& AQuickSteps)
        = 0;

    // Per-message Outlook state, keyed by message.
    virtual void SaveMessageState(const Domain::TOutlookMessageState& AState) = 0;
    virtual bool TryGetMessageState(const Core::TEntityId& AMessageId, Domain::TOutlookMessageState& AState) = 0;

    // Search folders.
    virtual void SaveSearchFolder(const Domain::TOutlookSearchFolder& AFolder) = 0;
    virtual void DeleteSearchFolder(const Core::TEntityId& AFolderId) = 0;
    virtual std::vector<Domain::TOutlookSearchFolder> GetSearchFolders(const Core::TEntityId& AAccountId) = 0;
    virtual void ReplaceSearchFolders(
        const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookSearchFolder>& AFolders)
        = 0;

    // Conversation preferences.
    virtual void SetConversationIgnored(
        const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId, bool AIsIgnored)
        = 0;
    virtual bool IsConversationIgnored(const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId) = 0;
    virtual std::vector<Domain::TConversationPreference> GetConversationPreferences(const Core::TEntityId& AAccountId)
        = 0;
    virtual void ReplaceConversationPreferences(
        const Core::TEntityId& AAccountId, const std::vector<Domain::TConversationPreference>& APreferences)
        = 0;

    // Attachments of appointments, tasks and notes: ReplaceItemAttachments records a user
    // change, ReplaceSynchronizedItemAttachments the attachments as the server reported them.
    virtual void ReplaceItemAttachments(const Core::TEntityId& AItemId, const std::string& AItemKind,
        const std::vector<Domain::TOutlookItemAttachment>& AAttachments)
        = 0;
    virtual void ReplaceSynchronizedItemAttachments(const Core::TEntityId& AItemId, const std::string& AItemKind,
        const std::vector<Domain::TOutlookItemAttachment>& AAttachments)
        = 0;
    virtual std::vector<Domain::TOutlookItemAttachment> GetItemAttachments(
        const Core::TEntityId& AItemId, const std::string& AItemKind)
        = 0;

    // Task tracking and working hours.
    virtual void ReplaceTaskTracking(const Core::TEntityId& ATaskId, const std::vector<Domain::TTaskTrackingEntry>& AEntries)
        = 0;
    virtual std::vector<Domain::TTaskTrackingEntry> GetTaskTracking(const Core::TEntityId& ATaskId) = 0;
    // Insert or update by account.
    virtual void SaveWorkingHours(const Domain::TWorkingHoursProfile& AProfile) = 0;
    virtual bool GetWorkingHours(const Core::TEntityId& AAccountId, Domain::TWorkingHoursProfile& AProfile) = 0;

    // The offline directory: Save adds or updates entries, Replace replaces the account's
    // whole directory; the search covers every account when AAccountId is empty.
    virtual void SaveDirectoryEntries(
        const Core::TEntityId& AAccountId, const std::vector<Domain::TOfflineDirectoryEntry>& AEntries)
        = 0;
    virtual void ReplaceDirectoryEntries(
        const Core::TEntityId& AAccountId, const std::vector<Domain::TOfflineDirectoryEntry>& AEntries)
        = 0;
    virtual std::vector<Domain::TOfflineDirectoryEntry> SearchDirectoryEntries(
        const std::string& ASearchText, const Core::TEntityId& AAccountId)
        = 0;

    // The profile-wide Work Offline switch.
    virtual bool WorkOffline() = 0;
    virtual void SetWorkOffline(bool AValue) = 0;
};

}
