#pragma once

// Records and enumerations of the Exchange and Microsoft 365 features: shared resources
// and their permissions, delegates, feature availability, meeting and task tracking,
// synchronisation conflicts, Microsoft 365 groups, compliance labels, server rules and
// quick steps, per-message state, search folders, roaming settings, PIM item attachments,
// working hours and the offline directory.
//
// The provider sessions fill them from the server, the Outlook-feature store keeps most of
// them so that the views work offline. Dates are UTC with TDateTime::None() for no date;
// a JSON text holds an array and is "[]" when empty. Every enumeration is stored as its
// ordinal, so the order of the values is part of the file format: new values go at the
// end, existing ones never move.

#include "Core/DateTime.h"
#include "Core/Ids.h"
#include "Domain/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Domain {

// ---- Enumerations ----------------------------------------------------------------------

// Kind of a store other than the account's own mailbox that the account can open.
enum TOutlookResourceKind : int32_t {
    orkSharedMailbox,
    orkSharedMailFolder,
    orkSharedCalendar,
    orkSharedContacts,
    orkSharedTasks,
    orkSharedNotes,
    orkOnlineArchive,
    orkPublicFolders,
    orkRecoverableItems,
    orkMicrosoft365Group,
    orkManagedFolder,
};

// Exchange's named folder permission levels; oplCustom is a set of rights that matches
// none of them.
enum TOutlookPermissionLevel : int32_t {
    oplNone,
    oplReviewer,
    oplContributor,
    oplAuthor,
    oplNonEditingAuthor,
    oplPublishingAuthor,
    oplEditor,
    oplPublishingEditor,
    oplOwner,
    oplCustom,
};

// Where meeting requests for a mailbox with delegates are delivered.
enum TDelegateMeetingDelivery : int32_t {
    dmdDelegatesOnly,
    dmdDelegatesAndMe,
    dmdDelegatesAndSendInformationToMe,
};

// Result of checking whether a feature works for an account; fvaUnknown is "not yet
// checked".
enum TFeatureAvailability : int32_t {
    fvaUnknown,
    fvaUnavailable,
    fvaReadOnly,
    fvaAvailable,
    fvaAccessDenied,
    fvaAuthenticationFailed,
};

enum TMeetingAttendeeRole : int32_t {
    marRequired,
    marOptional,
    marResource,
    marOrganizer,
};

// An attendee's response to a meeting.
enum TMeetingTrackingStatus : int32_t {
    mtsNone,
    mtsOrganizer,
    mtsTentative,
    mtsAccepted,
    mtsDeclined,
    mtsNotResponded,
};

enum TConflictState : int32_t {
    ocsPending,
    ocsKeepLocal,
    ocsKeepServer,
    ocsMerged,
    ocsResolved,
};

enum TComplianceLabelKind : int32_t {
    clkRetention,
    clkSensitivity,
};

// Focused-inbox class of a message.
enum TMessageClassification : int32_t {
    mcUnclassified,
    mcFocused,
    mcOther,
};

// Where a search folder searches.
enum TSearchFolderScope : int32_t {
    sfsCurrentFolder,
    sfsCurrentFolderTree,
    sfsCurrentMailbox,
    sfsAllMailboxes,
};

// Transfer state of a PIM item attachment.
enum TOutlookAttachmentSyncState : int32_t {
    oassSynchronized,
    oassPendingUpload,
    oassPendingDelete,
    oassFailed,
    oassLocalOnly,
};

// Source of an entry in the synchronisation issues list.
enum TSyncIssueKind : int32_t {
    sikConflict,
    sikMailOperation,
    sikPimOperation,
    sikResource,
};

// The features whose availability is recorded per account. The ordinal is part of the
// key of the stored capability rows, so inserting a value anywhere but at the end would
// change what existing rows mean.
enum TOutlookFeature : int32_t {
    ofDelegates,
    ofFolderPermissions,
    ofSharedResources,
    ofOnlineArchive,
    ofPublicFolders,
    ofRecoverableItems,
    ofSchedulingAssistant,
    ofMeetingTracking,
    ofServerRules,
    ofQuickSteps,
    ofFocusedInbox,
    ofMailTips,
    ofSnooze,
    ofMentions,
    ofReactions,
    ofRecall,
    ofRetentionLabels,
    ofSensitivityLabels,
    ofOfflineConflicts,
    ofMicrosoft365Groups,
    ofAddIns,
    ofInformationRightsManagement,
    ofDataLossPrevention,
    ofVoting,
    ofPimAttachments,
    ofContactPhotos,
    ofContactCertificates,
    ofNativeTaskAssignment,
    ofRoomFinder,
    ofWorkingHours,
    ofServerSearchFolders,
    ofGroupContent,
    ofGraphNotes,
    ofComplianceAdministration,
    ofExtensions,
    ofCrossPlatformSmime,
    ofRoamingPreferences,
    ofOneNoteExport,
};

// ---- Shared resources, permissions, delegates, capabilities ----------------------------

// A shared or special store the account can open (shared mailbox or folder, archive,
// public folders, ...). A new resource is enabled and read-only until the server says
// otherwise.
struct TOutlookResource {
    Core::TEntityId Id;
    Core::TEntityId AccountId; // the account through which it is reached
    TOutlookResourceKind Kind = orkSharedMailbox;
    std::string OwnerAddress; // mailbox that owns it
    std::string DisplayName;
    std::string ServerId;
    std::string ParentServerId;
    bool IsEnabled = true; // included in synchronisation and navigation
    bool IsReadOnly = true;
    bool IsAutoMapped = false; // mapped by the server, not added by the user
    Core::TDateTime LastSynchronizedUtc;
    std::string LastError;

    bool operator==(const TOutlookResource&) const = default;
};

// One user's rights on a folder resource: the named level and the rights behind it.
struct TOutlookFolderPermission {
    Core::TEntityId Id;
    Core::TEntityId ResourceId;
    std::string UserAddress;
    std::string UserDisplayName;
    TOutlookPermissionLevel Level = oplNone;
    bool CanReadItems = false;
    bool CanCreateItems = false;
    bool CanCreateSubfolders = false;
    bool CanEditOwnItems = false;
    bool CanEditAllItems = false;
    bool CanDeleteOwnItems = false;
    bool CanDeleteAllItems = false;
    bool IsFolderOwner = false;
    bool IsFolderVisible = false;
    bool IsInherited = false; // inherited from a parent folder

    bool operator==(const TOutlookFolderPermission&) const = default;
};

// A delegate of the account's mailbox with its rights per standard folder.
struct TOutlookDelegate {
    Core::TEntityId Id;
    Core::TEntityId AccountId;
    std::string UserAddress; // required
    std::string UserDisplayName;
    TOutlookPermissionLevel CalendarLevel = oplNone;
    TOutlookPermissionLevel TasksLevel = oplNone;
    TOutlookPermissionLevel InboxLevel = oplNone;
    TOutlookPermissionLevel ContactsLevel = oplNone;
    TOutlookPermissionLevel NotesLevel = oplNone;
    bool CanViewPrivateItems = false;
    bool ReceivesMeetingCopies = false;
    TDelegateMeetingDelivery MeetingDelivery = dmdDelegatesOnly;

    bool operator==(const TOutlookDelegate&) const = default;
};

// Whether one feature works for an account, as last checked.
struct TOutlookCapability {
    Core::TEntityId AccountId;
    TOutlookFeature Feature = ofDelegates;
    TFeatureAvailability Availability = fvaUnknown;
    std::string Provider; // provider that answered: "exchange-ews" or "microsoft-graph"
    std::string Detail; // explanation shown to the user (English)
    Core::TDateTime CheckedUtc;

    bool operator==(const TOutlookCapability&) const = default;
};

// ---- Meetings, conflicts, synchronisation issues ---------------------------------------

// The response of one attendee of a meeting.
struct TMeetingTrackingEntry {
    Core::TEntityId Id;
    Core::TEntityId AppointmentId;
    std::string DisplayName;
    std::string Address;
    TMeetingAttendeeRole Role = marRequired;
    TMeetingTrackingStatus Status = mtsNone;
    Core::TDateTime ResponseUtc;
    std::string Comment; // sent with the response

    bool operator==(const TMeetingTrackingEntry&) const = default;
};

// A proposed meeting time (computed, not stored).
struct TMeetingSuggestion {
    Core::TDateTime StartUtc;
    Core::TDateTime EndUtc;
    int32_t Quality = 0;
    int32_t RequiredConflicts = 0; // required attendees who are busy then
    int32_t OptionalConflicts = 0; // optional attendees who are busy then
    bool IsWorkingHours = false;

    bool operator==(const TMeetingSuggestion&) const = default;
};

// A local change that the server rejected because the item changed there.
struct TOutlookConflict {
    Core::TEntityId Id;
    Core::TEntityId AccountId;
    // Kind of the conflicting change, such as "mail-operation" for a queued mail operation.
    std::string EntityKind;
    Core::TEntityId EntityId; // the local item
    std::string ServerId; // the server item
    std::string LocalVersion;
    std::string ServerVersion;
    // Descriptions of both sides; for a mail operation "kind=%d;bool=%s;target=%s;text=%s".
    std::string LocalPayload;
    std::string ServerPayload;
    TConflictState State = ocsPending;
    Core::TDateTime DetectedUtc; // required
    Core::TDateTime ResolvedUtc; // none while pending

    bool operator==(const TOutlookConflict&) const = default;
};

// One problem in the synchronisation issues list (computed, not stored).
struct TSyncIssue {
    Core::TEntityId Id;
    Core::TEntityId AccountId;
    Core::TEntityId EntityId; // the affected item
    TSyncIssueKind Kind = sikConflict;
    std::string Title;
    std::string Detail;
    int32_t AttemptCount = 0;
    Core::TDateTime DetectedUtc;
    bool IsResolved = false;
    bool CanResolve = false; // the user may resolve or discard it

    bool operator==(const TSyncIssue&) const = default;
};

// ---- Offline directory -----------------------------------------------------------------

// An entry of the offline address book, keyed by account and address.
struct TOfflineDirectoryEntry {
    Core::TEntityId AccountId;
    std::string ServerId;
    std::string Address;
    std::string DisplayName;
    std::string Company;
    std::string JobTitle;
    std::string Department;
    std::string OfficeLocation;
    std::string ManagerName;
    std::string ManagerAddress;
    std::string PhoneBusiness;
    std::string PhoneMobile;
    // "outlook-oab" (the offline address book of an installed Outlook) or "graph" (the
    // Microsoft Graph user list).
    std::string Source;
    bool IsDistributionList = false;
    Core::TDateTime CachedUtc;

    bool operator==(const TOfflineDirectoryEntry&) const = default;
};

// Outcome of refreshing the offline directory.
struct TDirectoryRefreshResult {
    int32_t AccountCount = 0;
    int32_t EntryCount = 0;
    int32_t ErrorCount = 0;
    bool OutlookOabUsed = false; // the sources that answered
    bool GraphUsed = false;
    std::string FirstError;

    bool operator==(const TDirectoryRefreshResult&) const = default;
};

// ---- Microsoft 365 groups --------------------------------------------------------------
// Groups are stored; their conversations, posts, events and files are read live.

struct TMicrosoft365Group {
    Core::TEntityId Id;
    Core::TEntityId AccountId;
    std::string ServerId;
    std::string DisplayName;
    std::string EmailAddress;
    std::string Description;
    bool IsMember = false;
    bool IsFavorite = false;
    int32_t MemberCount = 0;
    int32_t OwnerCount = 0;
    int32_t ConversationCount = 0;
    int32_t EventCount = 0;
    int32_t FileCount = 0;
    int32_t FolderCount = 0;
    Core::TDateTime LastActivityUtc;
    std::string LastContentError; // last error while reading the group's content
    Core::TDateTime LastSynchronizedUtc;

    bool operator==(const TMicrosoft365Group&) const = default;
};

struct TMicrosoft365GroupConversation {
    Core::TEntityId Id;
    std::string GroupServerId;
    std::string ServerId;
    std::string Topic;
    std::string Preview;
    std::string UniqueSenders; // the senders' names as one text
    std::string ThreadServerId;
    std::string LatestPostServerId;
    bool HasAttachments = false;
    Core::TDateTime LastDeliveredUtc;

    bool operator==(const TMicrosoft365GroupConversation&) const = default;
};

struct TMicrosoft365GroupPost {
    Core::TEntityId Id;
    std::string GroupServerId;
    std::string ConversationServerId;
    std::string ThreadServerId;
    std::string ServerId;
    std::string FromName;
    std::string FromAddress;
    std::string BodyHtml;
    std::string Preview;
    bool HasAttachments = false;
    Core::TDateTime CreatedUtc;
    Core::TDateTime ModifiedUtc;

    bool operator==(const TMicrosoft365GroupPost&) const = default;
};

struct TMicrosoft365GroupEvent {
    Core::TEntityId Id;
    std::string GroupServerId;
    std::string ServerId;
    std::string Subject;
    std::string BodyHtml;
    std::string Preview;
    std::string Location;
    std::string OrganizerName;
    std::string OrganizerAddress;
    Core::TDateTime StartUtc;
    Core::TDateTime EndUtc;
    bool IsAllDay = false;
    std::string WebUrl; // address of the event in the browser

    bool operator==(const TMicrosoft365GroupEvent&) const = default;
};

// A file or folder of a group's drive.
struct TMicrosoft365GroupDriveItem {
    Core::TEntityId Id;
    std::string GroupServerId;
    std::string ServerId;
    std::string ParentServerId;
    std::string Name;
    std::string WebUrl;
    bool IsFolder = false;
    int32_t ChildCount = 0;
    int64_t SizeBytes = 0;
    Core::TDateTime LastModifiedUtc;

    bool operator==(const TMicrosoft365GroupDriveItem&) const = default;
};

// ---- Compliance labels, mail tips ------------------------------------------------------

// A retention or sensitivity label offered by the tenant.
struct TComplianceLabel {
    Core::TEntityId Id;
    Core::TEntityId AccountId;
    std::string ServerId; // required
    TComplianceLabelKind Kind = clkRetention;
    std::string Name;
    std::string Description;
    std::string Tooltip;
    std::string Color; // as the server gives it, not ARGB
    bool IsActive = true; // may be applied
    std::string ParentServerId; // parent label of a sub-label
    std::string Scope; // where the label applies, as the server describes it
    std::string Behavior; // how it applies, as the server describes it
    std::string RetentionAction;
    std::string RetentionDuration;
    int32_t Priority = 0; // order of sensitivity labels
    bool IsDefault = false;

    bool operator==(const TComplianceLabel&) const = default;
};

// Information about a recipient before sending (read live).
struct TMailTip {
    std::string Address;
    std::string DisplayName;
    bool IsExternal = false;
    bool IsMailboxFull = false;
    bool IsRestricted = false;
    std::string AutomaticReply; // the recipient's automatic reply; empty when none
    std::string CustomTip;
    int32_t TotalMemberCount = 0; // members of a group address

    bool operator==(const TMailTip&) const = default;
};

// ---- Server rules, quick steps, message state, search folders --------------------------

// An inbox rule kept on the server. Conditions, actions and exceptions are JSON arrays in
// the provider's own vocabulary, kept as given.
struct TOutlookServerRule {
    Core::TEntityId Id;
    Core::TEntityId AccountId;
    std::string ServerId;
    std::string Name; // required
    bool IsEnabled = true;
    int32_t Priority = 0; // evaluation order on the server
    bool IsReadOnly = false; // the client may not change it
    std::string ConditionsJson = "[]";
    std::string ActionsJson = "[]";
    std::string ExceptionsJson = "[]";
    bool StopProcessing = false; // stop further rules
    std::string LastError; // last error when publishing

    bool operator==(const TOutlookServerRule&) const = default;
};

// A multi-step quick step. ActionsJson is an array of action objects, each with a "type"
// ("move", "archive", "delete", "markread", "markunread", "flag", "clearflag",
// "categorize", "forward") and, as the type needs, a "folderKind", "category" or "to"
// member.
struct TOutlookQuickStep {
    Core::TEntityId Id;
    Core::TEntityId AccountId; // empty for one that applies to all accounts
    std::string Name; // required
    int32_t SortOrder = 0; // gallery position
    std::string Shortcut; // a key with Ctrl, Shift or Alt
    std::string ActionsJson = "[]";
    bool RequiresConfirmation = false;

    bool operator==(const TOutlookQuickStep&) const = default;
};

// Outlook state of one message.
struct TOutlookMessageState {
    Core::TEntityId MessageId;
    TMessageClassification Classification = mcUnclassified;
    Core::TDateTime SnoozedUntilUtc; // hidden from lists until then; none when not snoozed
    std::string MentionsJson = "[]";
    std::string ReactionsJson = "[]";
    std::string RetentionLabelId; // server identifiers of the applied labels
    std::string SensitivityLabelId;

    bool operator==(const TOutlookMessageState&) const = default;
};

// A saved search shown as a folder. A new one searches the current mailbox, attachment
// names and further properties included.
struct TOutlookSearchFolder {
    Core::TEntityId Id;
    Core::TEntityId AccountId; // empty for all accounts
    std::string Name; // required
    std::string QueryText; // in the query language of the message-list search
    TSearchFolderScope Scope = sfsCurrentMailbox;
    Core::TEntityId RootFolderId; // where the folder scopes start
    bool IncludeAttachments = true;
    bool IncludeProperties = true;
    bool IsEnabled = true;
    int32_t SortOrder = 0;
    std::string ServerId; // the matching server search folder, if any
    std::string Provider; // provider that holds the server copy
    bool IsRoaming = false; // kept in the roaming settings
    std::string LastError;

    bool operator==(const TOutlookSearchFolder&) const = default;
};

// Keyed by account and conversation. New messages of an ignored conversation go to
// Deleted Items.
struct TConversationPreference {
    Core::TEntityId AccountId;
    Core::TEntityId ConversationId;
    bool IsIgnored = false;
    Core::TDateTime UpdatedUtc;

    bool operator==(const TConversationPreference&) const = default;
};

// Outcome of reading or writing the roaming settings.
struct TOutlookRoamingResult {
    Core::TEntityId AccountId;
    std::string Provider;
    int32_t QuickStepCount = 0; // items transferred
    int32_t SearchFolderCount = 0;
    int32_t ConversationPreferenceCount = 0;
    int32_t WritingTemplateCount = 0;
    bool SettingsApplied = false;
    int32_t PayloadBytes = 0; // size of the settings document

    bool operator==(const TOutlookRoamingResult&) const = default;
};

// ---- Voting, OneNote -------------------------------------------------------------------

struct TOutlookVotingOption {
    std::string DisplayName; // the button caption
    std::string SendPrompt; // how the response is sent

    bool operator==(const TOutlookVotingOption&) const = default;
};

struct TOutlookVotingInformation {
    bool IsAvailable = false; // the message has voting buttons
    std::string Response; // the response already given
    std::vector<TOutlookVotingOption> Options;

    bool operator==(const TOutlookVotingInformation&) const = default;
};

// A created OneNote page and the addresses that open it in the browser and in the
// desktop application.
struct TOneNotePageResult {
    std::string ServerId;
    std::string Title;
    std::string WebUrl;
    std::string ClientUrl;

    bool operator==(const TOneNotePageResult&) const = default;
};

// ---- PIM item attachments, working hours, task tracking --------------------------------

// An attachment of an appointment, task or note, or a contact photo.
struct TOutlookItemAttachment {
    Core::TEntityId Id;
    Core::TEntityId ItemId; // the owning item
    std::string ItemKind; // "appointment", "task" or "note"
    std::string FileName;
    std::string ContentType = "application/octet-stream";
    int64_t SizeBytes = 0;
    std::string LocalPath; // below the attachment folder; empty until downloaded
    std::string ServerId;
    std::string ContentHash; // hash of the local content
    TOutlookAttachmentSyncState SyncState = oassSynchronized;
    bool IsInline = false;
    bool IsContactPhoto = false;
    std::string LastError; // last transfer error

    bool operator==(const TOutlookItemAttachment&) const = default;
};

// An account's working hours. The default is Monday to Friday, 08:00 to 18:00 UTC.
struct TWorkingHoursProfile {
    Core::TEntityId AccountId;
    std::string TimeZone = "UTC";
    // Capitalised English day names separated by blanks.
    std::string DaysOfWeek = "Monday Tuesday Wednesday Thursday Friday";
    int32_t StartMinutes = 480; // minutes after midnight
    int32_t EndMinutes = 1080;
    std::string Source; // where the profile came from
    Core::TDateTime LastSynchronizedUtc;

    bool operator==(const TWorkingHoursProfile&) const = default;
};

// The state of one recipient of an assigned task.
struct TTaskTrackingEntry {
    Core::TEntityId Id;
    Core::TEntityId TaskId;
    std::string Address;
    std::string DisplayName;
    TTaskAssignmentState State = tasNotAssigned;
    Core::TDateTime ResponseUtc;
    std::string Comment;

    bool operator==(const TTaskTrackingEntry&) const = default;
};

}
