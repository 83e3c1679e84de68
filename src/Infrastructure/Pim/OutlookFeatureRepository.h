#pragma once

// TSqliteOutlookFeatureRepository: the Exchange and Microsoft 365 feature data of a
// profile (shared resources and their folder permissions, delegates, feature
// capabilities, Microsoft 365 groups, compliance labels, server rules, working hours,
// conflicts, meeting and task tracking, message state, attachments of appointments,
// tasks and notes, and the Work Offline flag), kept in the profile store file.
//
// Message state is the exception: its rows refer to the messages table of the file that
// holds the message, and the message lists of that file read it (snooze). In the split
// layout a message lives in its account's mailbox file, so the repository is given a
// resolver that names the connection of the file holding a message; without one, or
// when the resolver knows no file for the message, the profile file is used.
//
// - Reads run one SELECT without lease or transaction; a key without rows gives an
//   empty list, a TryGet gives false with the out record cleared.
// - Every write holds the file's write lease. A single-row save is one upsert on the
//   row key; a Replace deletes the owner's set and inserts the new one in a single
//   transaction, so a bad element or a store error leaves the previous set as it was.
//   The owner key of inserted rows comes from the arguments, never from the elements.
// - Texts that the user sees go through the stored-text codec in the file's form
//   (EncodeStoredText; plain UTF-8 in current files); enumerations read
//   back clamped into their range, so a row written by a newer version never yields an
//   out-of-range value.
// - Store errors (foreign keys, unique identities, a busy file) reach the caller as
//   the store raised them.
//
// The connection is not owned; an instance belongs to the thread of its context.

#include "Application/OutlookContracts.h"
#include "Core/Ids.h"
#include "Domain/Outlook.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

class TSqliteConnection;

// The connection of the store file that holds a message, or nullptr when none is known.
using TMessageStoreResolver = std::function<TSqliteConnection*(const Core::TEntityId& AMessageId)>;

class TSqliteOutlookFeatureRepository : public Application::IOutlookFeatureRepository {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    explicit TSqliteOutlookFeatureRepository(
        TSqliteConnection* AConnection, TMessageStoreResolver AMessageStores = {});
    static std::shared_ptr<TSqliteOutlookFeatureRepository> Create(
        TSqliteConnection* AConnection, TMessageStoreResolver AMessageStores = {});

    // Ordered by kind, display name (ASCII case ignored), owner address.
    std::vector<Domain::TOutlookResource> GetResources(const Core::TEntityId& AAccountId) override;
    bool TryGetResource(const Core::TEntityId& AResourceId, Domain::TOutlookResource& AResource) override;
    // Raises EArgumentException "Resource and account IDs must be GUIDs.".
    void SaveResource(const Domain::TOutlookResource& AResource) override;
    // Its permissions go with it (cascading foreign key).
    void DeleteResource(const Core::TEntityId& AResourceId) override;
    // Raises EArgumentException "Resource ID must be a GUID." and, rolling back,
    // "Permission ID must be a GUID.".
    void ReplacePermissions(
        const Core::TEntityId& AResourceId, const std::vector<Domain::TOutlookFolderPermission>& APermissions) override;
    std::vector<Domain::TOutlookFolderPermission> GetPermissions(const Core::TEntityId& AResourceId) override;
    // Raises EArgumentException "Delegate ID must be a GUID.", rolling back.
    void ReplaceDelegates(const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookDelegate>& ADelegates) override;
    std::vector<Domain::TOutlookDelegate> GetDelegates(const Core::TEntityId& AAccountId) override;
    // One row per account and feature; saving again overwrites it.
    void SaveCapability(const Domain::TOutlookCapability& ACapability) override;
    std::vector<Domain::TOutlookCapability> GetCapabilities(const Core::TEntityId& AAccountId) override;
    // Favourites first, then by display name ignoring ASCII case. No checks.
    void ReplaceGroups(const Core::TEntityId& AAccountId, const std::vector<Domain::TMicrosoft365Group>& AGroups) override;
    std::vector<Domain::TMicrosoft365Group> GetGroups(const Core::TEntityId& AAccountId) override;
    // One set per account and kind; every row takes AKind, whatever the element says.
    void ReplaceLabels(const Core::TEntityId& AAccountId, Domain::TComplianceLabelKind AKind,
        const std::vector<Domain::TComplianceLabel>& ALabels) override;
    std::vector<Domain::TComplianceLabel> GetLabels(const Core::TEntityId& AAccountId, Domain::TComplianceLabelKind AKind) override;
    // Raises EArgumentException "Server rule ID must be a GUID.", rolling back. Ordered by
    // priority, then name.
    void ReplaceServerRules(const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookServerRule>& ARules) override;
    std::vector<Domain::TOutlookServerRule> GetServerRules(const Core::TEntityId& AAccountId) override;
    // Raises EArgumentException "Working-hours account ID must be a GUID." and
    // EArgumentOutOfRangeException "Working hours must be a valid minute range within one
    // day." unless 0 <= start < end <= 1440.
    void SaveWorkingHours(const Domain::TWorkingHoursProfile& AProfile) override;
    bool GetWorkingHours(const Core::TEntityId& AAccountId, Domain::TWorkingHoursProfile& AProfile) override;
    // Raises EArgumentException "Conflict ID must be a GUID.". Saving a known conflict keeps
    // its account, entity, server id and detection time and takes the new versions,
    // payloads, state and resolution time.
    void SaveConflict(const Domain::TOutlookConflict& AConflict) override;
    // Newest detection first.
    std::vector<Domain::TOutlookConflict> GetConflicts(const Core::TEntityId& AAccountId, bool APendingOnly) override;
    // Sets the state and the resolution time (now); raises EArgumentException "A conflict
    // must resolve to a final decision." for ocsPending. An unknown id changes nothing.
    void ResolveConflict(const Core::TEntityId& AConflictId, Domain::TConflictState AState) override;
    // No checks of the appointment or the entry ids. Ordered by role ordinal, then name,
    // then address.
    void ReplaceMeetingTracking(
        const Core::TEntityId& AAppointmentId, const std::vector<Domain::TMeetingTrackingEntry>& AEntries) override;
    std::vector<Domain::TMeetingTrackingEntry> GetMeetingTracking(const Core::TEntityId& AAppointmentId) override;
    // Raises EArgumentException "Task ID must be a GUID.".
    void ReplaceTaskTracking(const Core::TEntityId& ATaskId, const std::vector<Domain::TTaskTrackingEntry>& AEntries) override;
    std::vector<Domain::TTaskTrackingEntry> GetTaskTracking(const Core::TEntityId& ATaskId) override;
    // In the file that holds the message. Raises EArgumentException "Message ID must be a
    // GUID.".
    void SaveMessageState(const Domain::TOutlookMessageState& AState) override;
    bool TryGetMessageState(const Core::TEntityId& AMessageId, Domain::TOutlookMessageState& AState) override;
    // Stores exactly the list under the item and its kind (trimmed, lower-cased); an
    // element marked synchronized without a server id is stored as pending upload.
    // Raises EArgumentException "Item attachment identity is incomplete." and, rolling
    // back, "Item attachment ID must be a GUID.".
    void ReplaceItemAttachments(const Core::TEntityId& AItemId, const std::string& AItemKind,
        const std::vector<Domain::TOutlookItemAttachment>& AAttachments) override;
    // Merges the server's list with the local changes still waiting: pending uploads,
    // local-only files and failed uploads stay; a pending deletion stays while the
    // server still lists the attachment; a server copy keeps the local path and hash of
    // the stored attachment of the same server id (ASCII case ignored) when it has none.
    void ReplaceSynchronizedItemAttachments(const Core::TEntityId& AItemId, const std::string& AItemKind,
        const std::vector<Domain::TOutlookItemAttachment>& AAttachments) override;
    // Ordered by file name ignoring ASCII case.
    std::vector<Domain::TOutlookItemAttachment> GetItemAttachments(
        const Core::TEntityId& AItemId, const std::string& AItemKind) override;
    // Raises EArgumentException "QuickStep ID must be a GUID."; an empty account id is a
    // QuickStep of all accounts. Ordered by sort order, then name.
    void SaveQuickStep(const Domain::TOutlookQuickStep& AQuickStep) override;
    void DeleteQuickStep(const Core::TEntityId& AQuickStepId) override;
    std::vector<Domain::TOutlookQuickStep> GetQuickSteps(const Core::TEntityId& AAccountId) override;
    // Raises EArgumentException "Roaming QuickSteps require an account GUID." and, rolling
    // back, "Roaming QuickStep ID must be a GUID.".
    void ReplaceQuickSteps(const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookQuickStep>& AQuickSteps) override;
    // Name and query stored trimmed; an empty account id is a search folder over all
    // accounts. Raises EArgumentException "Search-folder ID must be a GUID." and
    // "Search-folder name must not be empty.".
    void SaveSearchFolder(const Domain::TOutlookSearchFolder& AFolder) override;
    void DeleteSearchFolder(const Core::TEntityId& AFolderId) override;
    // The account's own and those over all accounts; every one for an id that is no GUID.
    std::vector<Domain::TOutlookSearchFolder> GetSearchFolders(const Core::TEntityId& AAccountId) override;
    // Search folders over all accounts stay. Raises EArgumentException "Roaming search
    // folders require an account GUID." and, rolling back, "Roaming search-folder data is
    // invalid.".
    void ReplaceSearchFolders(const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookSearchFolder>& AFolders) override;
    // Only ignored conversations have rows. Raises EArgumentException "Conversation
    // preference IDs must be GUIDs.".
    void SetConversationIgnored(const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId, bool AIsIgnored) override;
    bool IsConversationIgnored(const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId) override;
    std::vector<Domain::TConversationPreference> GetConversationPreferences(const Core::TEntityId& AAccountId) override;
    // Stores the ignored elements. Raises EArgumentException "Roaming conversation
    // preferences require an account GUID." and, rolling back, "Roaming conversation ID
    // must be a GUID.".
    void ReplaceConversationPreferences(
        const Core::TEntityId& AAccountId, const std::vector<Domain::TConversationPreference>& APreferences) override;
    // Adds or refreshes entries by address (trimmed, lower case); blank addresses are
    // skipped. Raises EArgumentException "Directory-cache account ID must be a GUID.".
    void SaveDirectoryEntries(const Core::TEntityId& AAccountId, const std::vector<Domain::TOfflineDirectoryEntry>& AEntries) override;
    // Raises EArgumentException "Directory-snapshot account ID must be a GUID." and "An
    // empty directory snapshot cannot replace a valid cache."; a duplicate address rolls
    // the snapshot back.
    void ReplaceDirectoryEntries(
        const Core::TEntityId& AAccountId, const std::vector<Domain::TOfflineDirectoryEntry>& AEntries) override;
    // The trimmed text as one piece of an entry's searchable fields (case ignored), of one
    // account or of all; at most 250 entries by display name, then address.
    std::vector<Domain::TOfflineDirectoryEntry> SearchDirectoryEntries(
        const std::string& ASearchText, const Core::TEntityId& AAccountId) override;
    // app_settings "work_offline": true only for the stored text "1".
    bool WorkOffline() override;
    void SetWorkOffline(bool AValue) override;

private:
    TSqliteConnection* MessageConnection(const Core::TEntityId& AMessageId);

    TSqliteConnection* FConnection;
    TMessageStoreResolver FMessageStores;
};

}
