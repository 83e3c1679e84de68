#pragma once

// The one entry point to the advanced server features of Exchange and Microsoft 365
// accounts (module Velmora.Application.OutlookFeatureService): capabilities, shared
// resources, delegates, folder permissions, server rules, meeting tracking, mail tips,
// voting information, OneNote pages, Microsoft 365 groups, calendar renaming, the Focused
// Inbox classification, the roaming settings document, meeting-time suggestions, the preparation of PIM item attachments and
// the list of synchronisation issues with conflict resolution.
//
// Every server operation opens a provider session for the account through the injected
// session factory (the composition root builds the Exchange Web Services session for
// provider "exchange" and the Microsoft Graph session for "office365"); the session
// lives for one call. Results that the user interface shows again are cached in the
// Outlook-feature store. While Work Offline is set (read afresh by every operation)
// each operation either fails with a fixed message or answers from that store without
// opening a session.
//
// The service keeps no state between calls; all operations are synchronous and run on
// the caller's thread.

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Application {

// Opens the provider session of an account whose provider is "exchange" or "office365"
// (any letter case). Errors (no token, connection failures) propagate to the caller.
using TOutlookSessionFactory = std::function<std::shared_ptr<IOutlookProviderSession>(
    const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings)>;

// The file operations of the attachment envelope that the preparation of PIM item
// attachments uses. All four are needed when the service has an attachment-root
// resolver.
struct TItemAttachmentFileOperations {
    // Deletes APath when it lies inside ARoot; other paths are ignored.
    std::function<void(const std::string& ARoot, const std::string& APath)> DeleteFile;
    // Copies ASource to ATarget, encrypting for the target's store where it is protected.
    std::function<void(const std::string& ASource, const std::string& ATarget, bool AOverwrite)> CopyFile;
    // Encrypts the file in place when its store is protected.
    std::function<void(const std::string& APath)> ProtectFile;
    // The plain content length of an envelope, else the file size.
    std::function<int64_t(const std::string& APath)> ContentSize;
};

class TOutlookFeatureService {
public:
    // AAccounts, ACredentials and ARepository are required (EArgumentNilException
    // "Outlook feature service dependencies must not be nil."), as is ASessionFactory; the
    // others may be empty, which skips the steps that need them. With an attachment-root
    // resolver all four file operations are required as well.
    TOutlookFeatureService(std::shared_ptr<IAccountRepository> AAccounts, std::shared_ptr<ICredentialVault> ACredentials,
        std::shared_ptr<IOutlookFeatureRepository> ARepository, std::shared_ptr<IMailRepository> AMails,
        std::shared_ptr<ICalendarRepository> ACalendar, std::shared_ptr<IContactRepository> AContacts,
        std::shared_ptr<ITaskRepository> ATasks, std::shared_ptr<INoteRepository> ANotes,
        std::shared_ptr<IPimOperationRepository> APimOperations,
        std::shared_ptr<IWritingTemplateRepository> AWritingTemplates, TAttachmentRootResolver AAttachmentRootResolver,
        TOutlookSessionFactory ASessionFactory, TItemAttachmentFileOperations AFileOperations = {});

    const std::shared_ptr<IOutlookFeatureRepository>& Repository() const { return FRepository; }

    // The enabled accounts whose provider is "exchange" or "office365", in store order.
    std::vector<Domain::TMailAccount> Accounts();

    // Reads the capabilities and stores them, then the special resources, delegates,
    // server rules, groups and both kinds of compliance labels, each in a guard of its
    // own: a failed step is stored as a capability whose availability comes from the
    // error text, and the next step runs.
    void RefreshAccount(const Core::TEntityId& AAccountId);

    // Writes the account's quick steps, search folders, ignored conversations, writing
    // templates and synchronisation window as the roaming document into its mailbox.
    Domain::TOutlookRoamingResult PublishRoamingSettings(const Core::TEntityId& AAccountId);
    // Reads the roaming document of the mailbox and applies it: the lists replace the
    // stored ones, and a usable synchronisation window is saved with the account. False
    // (AResult empty, nothing changed) when the mailbox holds no document.
    bool PullRoamingSettings(const Core::TEntityId& AAccountId, Domain::TOutlookRoamingResult& AResult);

    // Creates a page in the default OneNote section from the message (the stored copy when
    // the record passed has no body).
    Domain::TOneNotePageResult CreateOneNotePage(const Core::TEntityId& AAccountId, const Domain::TMailMessage& AMessage);

    // Shared resources, registered locally only.
    Domain::TOutlookResource AddSharedResource(const Core::TEntityId& AAccountId, Domain::TOutlookResourceKind AKind,
        const std::string& AOwnerAddress, const std::string& ADisplayName, const std::string& AServerId,
        bool AIsReadOnly);
    // Drops the resource's pending PIM operations and cached data (by kind), then the
    // resource. An unknown id does nothing.
    void RemoveSharedResource(const Core::TEntityId& AResourceId);

    void SaveDelegates(const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookDelegate>& ADelegates);
    std::vector<Domain::TOutlookDelegate> RefreshDelegates(const Core::TEntityId& AAccountId);

    void SaveFolderPermissions(
        const Core::TEntityId& AResourceId, const std::vector<Domain::TOutlookFolderPermission>& APermissions);
    void SaveFolderPermissions(
        const Domain::TOutlookResource& AResource, const std::vector<Domain::TOutlookFolderPermission>& APermissions);
    std::vector<Domain::TOutlookFolderPermission> RefreshFolderPermissions(const Core::TEntityId& AResourceId);
    std::vector<Domain::TOutlookFolderPermission> RefreshFolderPermissions(const Domain::TOutlookResource& AResource);
    std::vector<Domain::TOutlookFolderPermission> CachedFolderPermissions(const Domain::TOutlookResource& AResource);

    // The refreshes and publishes above in three steps, so that a window can leave only the
    // server calls to a worker. Begin... runs on the caller's thread: it checks the request,
    // registers the resource, reads the credentials and opens the session (null for a
    // refresh while working offline: the cache is the answer). The session then runs on
    // one worker thread (Set... then Get..., or Get... alone) and belongs to it; Store...
    // keeps the server's answer in the cache, on the caller's thread again.
    std::shared_ptr<IOutlookProviderSession> BeginDelegates(const Core::TEntityId& AAccountId, bool APublish);
    void StoreDelegates(const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookDelegate>& ADelegates);
    std::shared_ptr<IOutlookProviderSession> BeginFolderPermissions(const Domain::TOutlookResource& AResource, bool APublish);
    void StoreFolderPermissions(
        const Core::TEntityId& AResourceId, const std::vector<Domain::TOutlookFolderPermission>& APermissions);
    // The entries as a publish sends them: each with an id and the resource's id.
    static std::vector<Domain::TOutlookFolderPermission> PreparePermissionsForPublish(
        const Core::TEntityId& AResourceId, const std::vector<Domain::TOutlookFolderPermission>& APermissions);

    void SaveServerRules(const Core::TEntityId& AAccountId, const std::vector<Domain::TOutlookServerRule>& ARules);

    std::vector<Domain::TMeetingTrackingEntry> RefreshMeetingTracking(const Core::TEntityId& AAccountId,
        const Core::TEntityId& AAppointmentId, const std::string& AAppointmentServerId);

    std::vector<Domain::TMailTip> GetMailTips(const Core::TEntityId& AAccountId, const std::string& AAddresses);
    Domain::TOutlookVotingInformation GetVotingInformation(
        const Core::TEntityId& AAccountId, const std::string& AMessageServerId);

    // Microsoft 365 groups: the arguments go to the session unchanged.
    void CreateMicrosoft365GroupConversation(const Core::TEntityId& AAccountId, const std::string& AGroupServerId,
        const std::string& ATopic, const std::string& ABodyHtml);
    std::vector<Domain::TMicrosoft365GroupConversation> GetMicrosoft365GroupConversations(
        const Core::TEntityId& AAccountId, const std::string& AGroupServerId);
    std::vector<Domain::TMicrosoft365GroupPost> GetMicrosoft365GroupPosts(const Core::TEntityId& AAccountId,
        const std::string& AGroupServerId, const std::string& AConversationServerId);
    void ReplyMicrosoft365GroupPost(const Core::TEntityId& AAccountId, const std::string& AGroupServerId,
        const std::string& AThreadServerId, const std::string& APostServerId, const std::string& ABodyHtml);
    std::vector<Domain::TMicrosoft365GroupEvent> GetMicrosoft365GroupEvents(
        const Core::TEntityId& AAccountId, const std::string& AGroupServerId);
    void CreateMicrosoft365GroupEvent(const Core::TEntityId& AAccountId, const std::string& AGroupServerId,
        const std::string& ASubject, const std::string& ABodyHtml, const std::string& ALocation,
        Core::TDateTime AStartUtc, Core::TDateTime AEndUtc, bool AIsAllDay);
    void DeleteMicrosoft365GroupEvent(
        const Core::TEntityId& AAccountId, const std::string& AGroupServerId, const std::string& AEventServerId);
    std::vector<Domain::TMicrosoft365GroupDriveItem> GetMicrosoft365GroupDriveItems(
        const Core::TEntityId& AAccountId, const std::string& AGroupServerId, const std::string& AParentServerId);
    void CreateMicrosoft365GroupDriveFolder(const Core::TEntityId& AAccountId, const std::string& AGroupServerId,
        const std::string& AParentServerId, const std::string& AName);
    void UploadMicrosoft365GroupFile(const Core::TEntityId& AAccountId, const std::string& AGroupServerId,
        const std::string& AParentServerId, const std::string& AFileName, const std::string& ALocalPath);
    void DeleteMicrosoft365GroupDriveItem(
        const Core::TEntityId& AAccountId, const std::string& AGroupServerId, const std::string& AItemServerId);

    void RenameCalendar(const Core::TEntityId& ACalendarId, const std::string& ADisplayName);
    void SetFocusedClassification(const Core::TEntityId& AAccountId, const Core::TEntityId& AMessageId,
        const std::string& AMessageServerId, Domain::TMessageClassification AClassification);

    // Conflicts, failed mail and PIM operations and failed shared resources of one
    // account, in that order.
    std::vector<Domain::TSyncIssue> GetSyncIssues(const Core::TEntityId& AAccountId, bool AIncludeResolved);
    // Records the decision; when the server's version wins a conflict about a queued
    // mail change, the matching pending mail operations are completed (dropped).
    void ResolveConflict(const Core::TEntityId& AConflictId, Domain::TConflictState AState);

    // Brings new attachments of an appointment, task or note into
    // <attachment root>/pim/<kind>/<item id>/ through the attachment envelope, sets their
    // size and sync state, checks the Microsoft 365 note limits and deletes the files of
    // attachments the user removed.
    void PrepareItemAttachments(const Core::TEntityId& AAccountId, const Core::TEntityId& AItemId,
        const std::string& AItemKind, std::vector<Domain::TOutlookItemAttachment>& AAttachments);

    // Start times for a meeting of ADurationMinutes (5 to 1440) inside the window, every
    // 30 minutes, scored by attendee conflicts and the organiser's working hours (local
    // time of the machine), best first.
    static std::vector<Domain::TMeetingSuggestion> BuildMeetingSuggestions(
        const std::vector<Domain::TAvailabilitySlot>& AAvailability, const std::string& ARequiredAddresses,
        const std::string& AOptionalAddresses, Core::TDateTime AFromUtc, Core::TDateTime AToUtc,
        int32_t ADurationMinutes, int32_t AWorkDayStartMinutes, int32_t AWorkDayEndMinutes,
        const std::string& AWorkingDays);

private:
    std::shared_ptr<IOutlookProviderSession> OpenSession(const Core::TEntityId& AAccountId);
    void RequireOnline(const char* AMessage);
    void RecordCapabilityFailure(const Core::TEntityId& AAccountId, Domain::TOutlookFeature AFeature,
        const std::string& AProvider, const std::string& AMessage);
    Domain::TOutlookResource RequireResource(const Core::TEntityId& AResourceId);

    std::shared_ptr<IAccountRepository> FAccounts;
    std::shared_ptr<ICredentialVault> FCredentials;
    std::shared_ptr<IOutlookFeatureRepository> FRepository;
    std::shared_ptr<IMailRepository> FMails;
    std::shared_ptr<ICalendarRepository> FCalendar;
    std::shared_ptr<IContactRepository> FContacts;
    std::shared_ptr<ITaskRepository> FTasks;
    std::shared_ptr<INoteRepository> FNotes;
    std::shared_ptr<IPimOperationRepository> FPimOperations;
    std::shared_ptr<IWritingTemplateRepository> FWritingTemplates;
    TAttachmentRootResolver FAttachmentRootResolver;
    TOutlookSessionFactory FSessionFactory;
    TItemAttachmentFileOperations FFiles;
};

}
