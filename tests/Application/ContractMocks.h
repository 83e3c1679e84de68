#pragma once

// GoogleMock implementations of every layer interface, for tests of code that uses them.
// Each mock overrides every operation (MOCK_METHOD with override), so a signature that
// drifts from the interface fails to compile here. Constructors and destructors are
// defined once in ContractMocks.cpp: generated inline in every test file they cost most
// of the mocks' compile time.

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"

#include <gmock/gmock.h>

namespace Velmora::Application::Testing {

using Core::TDateTime;
using Core::TEntityId;
using namespace Domain;

class MockAccountRepository : public IAccountRepository {
public:
    MockAccountRepository();
    ~MockAccountRepository() override;
    MOCK_METHOD(std::vector<TMailAccount>, GetAccounts, (), (override));
    MOCK_METHOD(bool, TryGetSettings, (const TEntityId&, TMailAccountSettings&), (override));
    MOCK_METHOD(void, SaveAccount, (const TMailAccount&, const TMailAccountSettings&), (override));
    MOCK_METHOD(void, EnsureStandardFolders, (const TEntityId&), (override));
    MOCK_METHOD(void, EnsureDefaultCalendar, (const TEntityId&), (override));
    MOCK_METHOD(void, DeleteAccount, (const TEntityId&), (override));
    MOCK_METHOD(bool, MoveAccount, (const TEntityId&, int32_t), (override));
};

class MockCredentialVault : public ICredentialVault {
public:
    MockCredentialVault();
    ~MockCredentialVault() override;
    MOCK_METHOD(bool, TryGetSecret, (const std::string&, std::string&), (override));
    MOCK_METHOD(void, StoreSecret, (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, DeleteSecret, (const std::string&), (override));
};

class MockMailRepository : public IMailRepository {
public:
    MockMailRepository();
    ~MockMailRepository() override;
    MOCK_METHOD(std::vector<TMailAccount>, GetAccounts, (), (override));
    MOCK_METHOD(std::vector<TMailFolder>, GetFolders, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<TMailFolder>, GetFolderTree, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<TMailFolder>, GetNavigationFolders, (const TEntityId&), (override));
    MOCK_METHOD(bool, TryGetFolderByKind, (const TEntityId&, TMailFolderKind, TMailFolder&), (override));
    MOCK_METHOD(std::vector<TMailFolder>, GetFoldersByServerIdPrefix, (const TEntityId&, const std::string&),
        (override));
    MOCK_METHOD(std::vector<TEntityId>, GetFavoriteFolderIds, (), (override));
    MOCK_METHOD(void, SetFolderFavorite, (const TEntityId&, bool), (override));
    MOCK_METHOD(void, SaveFolder, (const TMailFolder&), (override));
    MOCK_METHOD(void, CreateFolder, (const TMailFolder&), (override));
    MOCK_METHOD(void, UpdateFolder, (const TMailFolder&), (override));
    MOCK_METHOD(void, CopyFolder, (const TEntityId&, const TMailFolder&), (override));
    MOCK_METHOD(void, DeleteFolder, (const TEntityId&), (override));
    MOCK_METHOD(void, EmptyTrash, (const TEntityId&, int32_t&, int32_t&), (override));
    MOCK_METHOD(void, DeleteCachedFolder, (const TEntityId&), (override));
    MOCK_METHOD(void, PurgeCachedFolderTree, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, PurgeSharedMailboxCache, (const TEntityId&, const std::string&, const std::string&),
        (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetMessages, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetMessageSummaries, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetFilteredMessageSummaries,
        (const TEntityId&, const std::string&, const TMailSummaryFilter&, TMailSummaryCursor&, int32_t), (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetMessageSyncStates, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetMessageSummaryPage,
        (const TEntityId&, const std::string&, int32_t, int32_t, int32_t&, bool, TMailMessageSortField, bool),
        (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetMessageSummaryPageForFolders,
        (const std::vector<TEntityId>&, const std::string&, int32_t, int32_t, int32_t&, bool, TMailMessageSortField,
            bool, int32_t, bool),
        (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetConversationMessages, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<TMailMessage>, GetMessagesBySendState, (TMailSendState), (override));
    MOCK_METHOD(bool, TryGetMessage, (const TEntityId&, TMailMessage&), (override));
    MOCK_METHOD(std::vector<TMailAttachment>, GetAttachments, (const TEntityId&), (override));
    MOCK_METHOD(void, SaveMessage, (const TMailMessage&), (override));
    MOCK_METHOD(void, UpdateMessageSyncState, (const TMailMessage&), (override));
    MOCK_METHOD(void, SaveAttachment, (const TMailAttachment&), (override));
    MOCK_METHOD(void, DeleteAttachment, (const TEntityId&), (override));
    MOCK_METHOD(void, SetReadState, (const TEntityId&, bool), (override));
    MOCK_METHOD(void, SetFlagState, (const TEntityId&, bool), (override));
    MOCK_METHOD(void, SetCategories, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, MoveMessage, (const TEntityId&, const TEntityId&), (override));
    MOCK_METHOD(int32_t, MoveAllMessages, (const TEntityId&, const TEntityId&), (override));
    MOCK_METHOD(void, DeleteMessage, (const TEntityId&), (override));
    MOCK_METHOD(void, DeleteCachedMessage, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<TMailOperation>, GetPendingOperations, (const TEntityId&), (override));
    MOCK_METHOD(void, CompleteOperation, (const TEntityId&), (override));
    MOCK_METHOD(void, FailOperation, (const TEntityId&, const std::string&), (override));
};

class MockContactRepository : public IContactRepository {
public:
    MockContactRepository();
    ~MockContactRepository() override;
    MOCK_METHOD(std::vector<TContact>, GetContacts, (const std::string&), (override));
    MOCK_METHOD(std::vector<TContactAvatar>, GetContactAvatars, (), (override));
    MOCK_METHOD(bool, TryGetContact, (const TEntityId&, TContact&), (override));
    MOCK_METHOD(void, SaveContact, (const TContact&), (override));
    MOCK_METHOD(void, SaveSynchronizedContact, (const TContact&), (override));
    MOCK_METHOD(void, ReconcileSynchronizedContacts,
        (const TEntityId&, const std::string&, const std::vector<std::string>&), (override));
    MOCK_METHOD(void, PurgeSharedContacts, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, DeleteContact, (const TEntityId&), (override));
    MOCK_METHOD(void, DeleteSynchronizedContact, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<TContact>, GetDistributionMembers, (const TEntityId&), (override));
    MOCK_METHOD(void, SaveDistributionMembers, (const TEntityId&, const std::vector<TEntityId>&), (override));
};

class MockCalendarRepository : public ICalendarRepository {
public:
    MockCalendarRepository();
    ~MockCalendarRepository() override;
    MOCK_METHOD(std::vector<TMailCalendar>, GetCalendars, (), (override));
    MOCK_METHOD(TEntityId, GetDefaultCalendarId, (), (override));
    MOCK_METHOD(TEntityId, GetDefaultCalendarIdForAccount, (const TEntityId&), (override));
    MOCK_METHOD(TEntityId, GetAccountIdForCalendar, (const TEntityId&), (override));
    MOCK_METHOD(bool, TryGetCalendar, (const TEntityId&, TMailCalendar&), (override));
    MOCK_METHOD(std::vector<TAppointment>, GetAppointments, (TDateTime, TDateTime), (override));
    MOCK_METHOD(std::vector<TAppointment>, GetAppointmentsForCalendar, (const TEntityId&, TDateTime, TDateTime),
        (override));
    MOCK_METHOD(bool, TryGetAppointment, (const TEntityId&, TAppointment&), (override));
    MOCK_METHOD(void, SaveCalendar, (const TMailCalendar&), (override));
    MOCK_METHOD(void, SaveAppointment, (const TAppointment&), (override));
    MOCK_METHOD(void, SaveSynchronizedAppointment, (const TAppointment&), (override));
    MOCK_METHOD(void, ReconcileSynchronizedAppointments,
        (const TEntityId&, TDateTime, TDateTime, const std::vector<std::string>&), (override));
    MOCK_METHOD(void, PurgeSharedCalendars, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, DeleteAppointment, (const TEntityId&), (override));
    MOCK_METHOD(void, DeleteSynchronizedAppointment, (const TEntityId&), (override));
    MOCK_METHOD(void, DeleteSynchronizedCalendar, (const TEntityId&), (override));
};

class MockTaskRepository : public ITaskRepository {
public:
    MockTaskRepository();
    ~MockTaskRepository() override;
    MOCK_METHOD(std::vector<TMailTask>, GetTasks, (bool), (override));
    MOCK_METHOD(bool, TryGetTask, (const TEntityId&, TMailTask&), (override));
    MOCK_METHOD(void, SaveTask, (const TMailTask&), (override));
    MOCK_METHOD(void, SaveSynchronizedTask, (const TMailTask&), (override));
    MOCK_METHOD(void, ReconcileSynchronizedTasks,
        (const TEntityId&, const std::string&, const std::vector<std::string>&), (override));
    MOCK_METHOD(void, PurgeSharedTasks, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, DeleteTask, (const TEntityId&), (override));
    MOCK_METHOD(void, DeleteSynchronizedTask, (const TEntityId&), (override));
};

class MockNoteRepository : public INoteRepository {
public:
    MockNoteRepository();
    ~MockNoteRepository() override;
    MOCK_METHOD(std::vector<TNote>, GetNotes, (const std::string&), (override));
    MOCK_METHOD(bool, TryGetNote, (const TEntityId&, TNote&), (override));
    MOCK_METHOD(void, SaveNote, (const TNote&), (override));
    MOCK_METHOD(void, SaveSynchronizedNote, (const TNote&), (override));
    MOCK_METHOD(void, ReconcileSynchronizedNotes,
        (const TEntityId&, const std::string&, const std::vector<std::string>&), (override));
    MOCK_METHOD(void, PurgeSharedNotes, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, DeleteNote, (const TEntityId&), (override));
};

class MockRecipientHistoryRepository : public IRecipientHistoryRepository {
public:
    MockRecipientHistoryRepository();
    ~MockRecipientHistoryRepository() override;
    MOCK_METHOD(bool, IsEmpty, (), (override));
    MOCK_METHOD(bool, IsSeeded, (), (override));
    MOCK_METHOD(void, MarkSeeded, (), (override));
    MOCK_METHOD(void, Remember, (const std::string&, const std::string&, const std::string&), (override));
    MOCK_METHOD(void, RememberMessages, (const std::vector<TMailMessage>&), (override));
    MOCK_METHOD(std::vector<TRecipientSuggestion>, Search, (const std::string&, int32_t), (override));
};

class MockPimOperationRepository : public IPimOperationRepository {
public:
    MockPimOperationRepository();
    ~MockPimOperationRepository() override;
    MOCK_METHOD(void, QueueSave,
        (const TEntityId&, const TEntityId&, TPimEntityKind, const std::string&, const std::string&,
            const std::string&, bool),
        (override));
    MOCK_METHOD(void, QueueDelete,
        (const TEntityId&, const TEntityId&, TPimEntityKind, const std::string&, const std::string&,
            const std::string&, bool),
        (override));
    MOCK_METHOD(std::vector<TPimOperation>, GetPending, (const TEntityId&), (override));
    MOCK_METHOD(void, PurgeSharedOwner, (const TEntityId&, const std::string&), (override));
    MOCK_METHOD(void, Complete, (const TEntityId&), (override));
    MOCK_METHOD(void, Fail, (const TEntityId&, const std::string&), (override));
};

class MockCategoryRepository : public ICategoryRepository {
public:
    MockCategoryRepository();
    ~MockCategoryRepository() override;
    MOCK_METHOD(std::vector<TCategory>, GetCategories, (), (override));
    MOCK_METHOD(std::vector<TCategory>, GetMessageCategories, (const TEntityId&), (override));
    MOCK_METHOD(std::vector<std::string>, GetMessageCategoryTexts, (const std::vector<TEntityId>&), (override));
    MOCK_METHOD(void, SaveCategory, (const TCategory&), (override));
    MOCK_METHOD(void, DeleteCategory, (const TEntityId&), (override));
    MOCK_METHOD(void, AssignToMessage, (const TEntityId&, const TEntityId&), (override));
    MOCK_METHOD(void, RemoveFromMessage, (const TEntityId&, const TEntityId&), (override));
};

class MockOutlookFeatureRepository : public IOutlookFeatureRepository {
public:
    MockOutlookFeatureRepository();
    ~MockOutlookFeatureRepository() override;
    MOCK_METHOD(std::vector<Domain::TOutlookResource>, GetResources, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(bool, TryGetResource, (const Core::TEntityId& AResourceId, Domain::TOutlookResource& AResource), (override));
    MOCK_METHOD(void, SaveResource, (const Domain::TOutlookResource& AResource), (override));
    MOCK_METHOD(void, DeleteResource, (const Core::TEntityId& AResourceId), (override));
    MOCK_METHOD(void, ReplacePermissions, (const Core::TEntityId& AResourceId, const std::vector<Domain::TOutlookFolderPermission>& APermissions), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookFolderPermission>, GetPermissions, (const Core::TEntityId& AResourceId), (override));
    MOCK_METHOD(void, ReplaceDelegates, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookDelegate>& ADelegates), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookDelegate>, GetDelegates, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, SaveCapability, (const Domain::TOutlookCapability& ACapability), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookCapability>, GetCapabilities, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, ReplaceMeetingTracking, (const Core::TEntityId& AAppointmentId, const std::vector<Domain::TMeetingTrackingEntry>& AEntries), (override));
    MOCK_METHOD(std::vector<Domain::TMeetingTrackingEntry>, GetMeetingTracking, (const Core::TEntityId& AAppointmentId), (override));
    MOCK_METHOD(void, SaveConflict, (const Domain::TOutlookConflict& AConflict), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookConflict>, GetConflicts, (const Core::TEntityId& AAccountId, bool APendingOnly), (override));
    MOCK_METHOD(void, ResolveConflict, (const Core::TEntityId& AConflictId, Domain::TConflictState AState), (override));
    MOCK_METHOD(void, ReplaceGroups, (const Core::TEntityId& AAccountId, const std::vector<Domain::TMicrosoft365Group>& AGroups), (override));
    MOCK_METHOD(std::vector<Domain::TMicrosoft365Group>, GetGroups, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, ReplaceLabels, (const Core::TEntityId& AAccountId, Domain::TComplianceLabelKind AKind, const std::vector<Domain::TComplianceLabel>& ALabels), (override));
    MOCK_METHOD(std::vector<Domain::TComplianceLabel>, GetLabels, (const Core::TEntityId& AAccountId, Domain::TComplianceLabelKind AKind), (override));
    MOCK_METHOD(void, ReplaceServerRules, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookServerRule>& ARules), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookServerRule>, GetServerRules, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, SaveQuickStep, (const Domain::TOutlookQuickStep& AQuickStep), (override));
    MOCK_METHOD(void, DeleteQuickStep, (const Core::TEntityId& AQuickStepId), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookQuickStep>, GetQuickSteps, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, ReplaceQuickSteps, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookQuickStep>& AQuickSteps), (override));
    MOCK_METHOD(void, SaveMessageState, (const Domain::TOutlookMessageState& AState), (override));
    MOCK_METHOD(bool, TryGetMessageState, (const Core::TEntityId& AMessageId, Domain::TOutlookMessageState& AState), (override));
    MOCK_METHOD(void, SaveSearchFolder, (const Domain::TOutlookSearchFolder& AFolder), (override));
    MOCK_METHOD(void, DeleteSearchFolder, (const Core::TEntityId& AFolderId), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookSearchFolder>, GetSearchFolders, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, ReplaceSearchFolders, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookSearchFolder>& AFolders), (override));
    MOCK_METHOD(void, SetConversationIgnored, (const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId, bool AIsIgnored), (override));
    MOCK_METHOD(bool, IsConversationIgnored, (const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId), (override));
    MOCK_METHOD(std::vector<Domain::TConversationPreference>, GetConversationPreferences, (const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(void, ReplaceConversationPreferences, (const Core::TEntityId& AAccountId, const std::vector<Domain::TConversationPreference>& APreferences), (override));
    MOCK_METHOD(void, ReplaceItemAttachments, (const Core::TEntityId& AItemId, const std::string& AItemKind, const std::vector<Domain::TOutlookItemAttachment>& AAttachments), (override));
    MOCK_METHOD(void, ReplaceSynchronizedItemAttachments, (const Core::TEntityId& AItemId, const std::string& AItemKind, const std::vector<Domain::TOutlookItemAttachment>& AAttachments), (override));
    MOCK_METHOD(std::vector<Domain::TOutlookItemAttachment>, GetItemAttachments, (const Core::TEntityId& AItemId, const std::string& AItemKind), (override));
    MOCK_METHOD(void, ReplaceTaskTracking, (const Core::TEntityId& ATaskId, const std::vector<Domain::TTaskTrackingEntry>& AEntries), (override));
    MOCK_METHOD(std::vector<Domain::TTaskTrackingEntry>, GetTaskTracking, (const Core::TEntityId& ATaskId), (override));
    MOCK_METHOD(void, SaveWorkingHours, (const Domain::TWorkingHoursProfile& AProfile), (override));
    MOCK_METHOD(bool, GetWorkingHours, (const Core::TEntityId& AAccountId, Domain::TWorkingHoursProfile& AProfile), (override));
    MOCK_METHOD(void, SaveDirectoryEntries, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOfflineDirectoryEntry>& AEntries), (override));
    MOCK_METHOD(void, ReplaceDirectoryEntries, (const Core::TEntityId& AAccountId, const std::vector<Domain::TOfflineDirectoryEntry>& AEntries), (override));
    MOCK_METHOD(std::vector<Domain::TOfflineDirectoryEntry>, SearchDirectoryEntries, (const std::string& ASearchText, const Core::TEntityId& AAccountId), (override));
    MOCK_METHOD(bool, WorkOffline, (), (override));
    MOCK_METHOD(void, SetWorkOffline, (bool AValue), (override));
};

class MockRuleRepository : public IRuleRepository {
public:
    MockRuleRepository();
    ~MockRuleRepository() override;
    MOCK_METHOD(std::vector<TMailRule>, GetRules, (), (override));
    MOCK_METHOD(void, SaveRule, (const TMailRule&), (override));
    MOCK_METHOD(void, DeleteRule, (const TEntityId&), (override));
};

class MockQuickStepRepository : public IQuickStepRepository {
public:
    MockQuickStepRepository();
    ~MockQuickStepRepository() override;
    MOCK_METHOD(std::vector<TQuickStep>, GetQuickSteps, (), (override));
    MOCK_METHOD(void, SaveQuickStep, (const TQuickStep&), (override));
    MOCK_METHOD(void, DeleteQuickStep, (const TEntityId&), (override));
};

class MockSignatureRepository : public ISignatureRepository {
public:
    MockSignatureRepository();
    ~MockSignatureRepository() override;
    MOCK_METHOD(std::vector<TMailSignature>, GetSignatures, (const TEntityId&), (override));
    MOCK_METHOD(void, SaveSignature, (const TMailSignature&), (override));
    MOCK_METHOD(void, DeleteSignature, (const TEntityId&), (override));
};

class MockWritingTemplateRepository : public IWritingTemplateRepository {
public:
    MockWritingTemplateRepository();
    ~MockWritingTemplateRepository() override;
    MOCK_METHOD(std::vector<TWritingTemplate>, GetTemplates, (const TEntityId&, TWritingTemplateKind), (override));
    MOCK_METHOD(void, SaveTemplate, (const TWritingTemplate&), (override));
    MOCK_METHOD(void, DeleteTemplate, (const TEntityId&), (override));
    MOCK_METHOD(void, ReplaceTemplates, (const TEntityId&, const std::vector<TWritingTemplate>&), (override));
};

class MockReminderRepository : public IReminderRepository {
public:
    MockReminderRepository();
    ~MockReminderRepository() override;
    MOCK_METHOD(std::vector<TReminderItem>, GetDueReminders, (TDateTime), (override));
    MOCK_METHOD(void, Snooze, (const TEntityId&, TReminderKind, TDateTime), (override));
    MOCK_METHOD(void, Dismiss, (const TEntityId&, TReminderKind), (override));
};

class MockMailTransport : public IMailTransport {
public:
    MockMailTransport();
    ~MockMailTransport() override;
    MOCK_METHOD(void, Send, (const TMailMessage&, const std::vector<TMailAttachment>&), (override));
    MOCK_METHOD(void, Cancel, (), (override));
};

class MockMailSynchronizer : public IMailSynchronizer {
public:
    MockMailSynchronizer();
    ~MockMailSynchronizer() override;
    MOCK_METHOD(void, SynchronizeAccount, (const TEntityId&), (override));
    MOCK_METHOD(void, Cancel, (), (override));
};

class MockOutlookProviderSession : public IOutlookProviderSession {
public:
    MockOutlookProviderSession();
    ~MockOutlookProviderSession() override;
    MOCK_METHOD(std::vector<TOutlookCapability>, Capabilities, (), (override));
    MOCK_METHOD(std::vector<TOutlookResource>, DiscoverSpecialResources, (), (override));
    MOCK_METHOD(std::vector<TOutlookDelegate>, GetDelegates, (), (override));
    MOCK_METHOD(void, SetDelegates, (const std::vector<TOutlookDelegate>&), (override));
    MOCK_METHOD(std::vector<TOutlookFolderPermission>, GetFolderPermissions, (const TOutlookResource&), (override));
    MOCK_METHOD(void, SetFolderPermissions, (const TOutlookResource&, const std::vector<TOutlookFolderPermission>&),
        (override));
    MOCK_METHOD(std::vector<TOutlookServerRule>, GetServerRules, (), (override));
    MOCK_METHOD(void, SetServerRules, (const std::vector<TOutlookServerRule>&), (override));
    MOCK_METHOD(std::vector<TMeetingTrackingEntry>, GetMeetingTracking, (const std::string&, const TEntityId&),
        (override));
    MOCK_METHOD(std::vector<TMailTip>, GetMailTips, (const std::string&), (override));
    MOCK_METHOD(TOutlookVotingInformation, GetVotingInformation, (const std::string&), (override));
    MOCK_METHOD(TOneNotePageResult, CreateOneNotePage, (const std::string&, const std::string&), (override));
    MOCK_METHOD(std::vector<TMicrosoft365Group>, GetMicrosoft365Groups, (), (override));
    MOCK_METHOD(std::vector<TMicrosoft365GroupConversation>, GetMicrosoft365GroupConversations, (const std::string&),
        (override));
    MOCK_METHOD(std::vector<TMicrosoft365GroupPost>, GetMicrosoft365GroupPosts,
        (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, CreateMicrosoft365GroupConversation,
        (const std::string&, const std::string&, const std::string&), (override));
    MOCK_METHOD(void, ReplyMicrosoft365GroupPost,
        (const std::string&, const std::string&, const std::string&, const std::string&), (override));
    MOCK_METHOD(std::vector<TMicrosoft365GroupEvent>, GetMicrosoft365GroupEvents, (const std::string&), (override));
    MOCK_METHOD(void, CreateMicrosoft365GroupEvent,
        (const std::string&, const std::string&, const std::string&, const std::string&, TDateTime, TDateTime, bool),
        (override));
    MOCK_METHOD(void, DeleteMicrosoft365GroupEvent, (const std::string&, const std::string&), (override));
    MOCK_METHOD(std::vector<TMicrosoft365GroupDriveItem>, GetMicrosoft365GroupDriveItems,
        (const std::string&, const std::string&), (override));
    MOCK_METHOD(void, CreateMicrosoft365GroupDriveFolder, (const std::string&, const std::string&, const std::string&),
        (override));
    MOCK_METHOD(void, UploadMicrosoft365GroupFile,
        (const std::string&, const std::string&, const std::string&, const std::string&), (override));
    MOCK_METHOD(void, DeleteMicrosoft365GroupDriveItem, (const std::string&, const std::string&), (override));
    MOCK_METHOD(std::vector<TComplianceLabel>, GetComplianceLabels, (TComplianceLabelKind), (override));
    MOCK_METHOD(void, RenameCalendar, (const std::string&, const std::string&, const std::string&, bool), (override));
    MOCK_METHOD(void, SetFocusedClassification, (const std::string&, TMessageClassification), (override));
    MOCK_METHOD(bool, TryGetRoamingSettings, (std::string&), (override));
    MOCK_METHOD(void, SetRoamingSettings, (const std::string&), (override));
};

}
