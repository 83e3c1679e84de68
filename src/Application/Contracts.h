#pragma once

// The interfaces through which the application services, the synchronizers and
// transports and the user interface reach the store, the credential vault, the mail
// transports and the synchronizers. Declarations only; implementations are held by
// std::shared_ptr.
//
// Common rules of the repository operations:
// - Identifier arguments are TEntityId texts. Implementations check them with
//   IsEntityId and reject an invalid one with an error naming the argument ("Message ID
//   must be a GUID."), or treat a missing item as absent, as each operation defines.
// - Get... operations return a new list, empty when nothing matches. TryGet... operations
//   return false and leave the out record empty (default-constructed) when the item does
//   not exist.
// - Save... inserts a new row or updates the row with the same identifier.
//   SaveSynchronized... stores an item as the server reported it and queues nothing; the
//   plain Save and Delete operations of synchronised PIM items also queue a pending PIM
//   operation. DeleteSynchronized..., DeleteCached... and Purge... remove local copies
//   only.
// - Records go in and out by value.
//
// Threads: a repository belongs to the thread whose context created it and runs every
// operation on the calling thread. Cancel of IMailTransport and IMailSynchronizer are
// the only operations meant to be called from another thread.

#include "Core/DateTime.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Domain/Entities.h"
#include "Domain/Outlook.h"
#include "Domain/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Velmora::Application {

// Progress of a synchronisation or an outbox run: the step text and the position of the
// current item among all items.
using TMailProgressCallback = std::function<void(const std::string& AText, int32_t APosition, int32_t ATotal)>;

// Called once for every newly stored incoming message (the rule engine and
// notifications hook in here).
using TMailImportedCallback = std::function<void(const Domain::TMailMessage& AMessage)>;

// The attachment folder of an account's mailbox store. Synchronizers and the
// Outlook-feature service ask it for every account instead of using one fixed folder.
using TAttachmentRootResolver = std::function<std::string(const Core::TEntityId& AAccountId)>;

// A remembered recipient offered for address completion.
struct TRecipientSuggestion {
    std::string DisplayName;
    std::string Address;
    // How often the address was used.
    int32_t UseCount = 0;
    Core::TDateTime LastUsedUtc;

    bool operator==(const TRecipientSuggestion&) const = default;
};

class IAccountRepository {
public:
    virtual ~IAccountRepository() = default;

    // All accounts in navigation order.
    virtual std::vector<Domain::TMailAccount> GetAccounts() = 0;
    virtual bool TryGetSettings(const Core::TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings) = 0;
    // Stores account and settings together.
    virtual void SaveAccount(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings) = 0;
    // Creates the missing standard folders of the account.
    virtual void EnsureStandardFolders(const Core::TEntityId& AAccountId) = 0;
    // Creates the account's default calendar when it has none.
    virtual void EnsureDefaultCalendar(const Core::TEntityId& AAccountId) = 0;
    // Removes the account and everything that belongs to it.
    virtual void DeleteAccount(const Core::TEntityId& AAccountId) = 0;
    // Moves the account by AOffset within the navigation order; false when it did not move.
    virtual bool MoveAccount(const Core::TEntityId& AAccountId, int32_t AOffset) = 0;
};

// Secrets by key.
class ICredentialVault {
public:
    virtual ~ICredentialVault() = default;

    virtual bool TryGetSecret(const std::string& AKey, std::string& ASecret) = 0;
    // Stores or replaces the secret.
    virtual void StoreSecret(const std::string& AKey, const std::string& ASecret) = 0;
    // A missing key is no error.
    virtual void DeleteSecret(const std::string& AKey) = 0;
};

// The list texts a text condition of TMailSummaryFilter looks in, as the repository
// reads them into a message (decoded; the texts meant for people also repaired).
enum TMailSummaryText : uint32_t {
    mstSubject = 1,
    mstFromName = 2,
    mstFromAddress = 4,
    mstToAddresses = 8,
    mstCcAddresses = 16,
    mstPreview = 32,
    mstBodyText = 64,
    mstBodyHtml = 128,
};

// Conditions on a message's own columns that the store decides while it reads a folder
// (IMailRepository::GetFilteredMessageSummaries). A message is listed when all hold.
struct TMailSummaryFilter {
    // The case-folded Needle (FoldSearchText of the search-folder query) occurs
    // (FoldedTextContains) in the case-folded text of one of the Columns. The needle
    // holds no blank, so this is the same as looking in those texts joined by blanks.
    struct TText {
        uint32_t Columns = 0;
        std::string Needle;
    };
    std::vector<TText> Texts;
    std::optional<bool> IsRead;
    std::optional<bool> IsFlagged;
    std::optional<bool> HasAttachments;
    std::optional<bool> HasReminder;
    std::optional<Domain::TMailPriority> Priority;
    // ReceivedUtc at or after ReceivedFrom, and before ReceivedBefore; none: no bound.
    // A message without a receive time meets no lower bound and every upper bound.
    Core::TDateTime ReceivedFrom;
    Core::TDateTime ReceivedBefore;
    // No message can match; the store still checks the folder and returns nothing.
    bool MatchesNothing = false;
};

// Where a read of GetFilteredMessageSummaries goes on. Start with a new cursor; the store
// keeps its position in it and sets Finished once the folder has no more matches.
struct TMailSummaryCursor {
    bool Started = false;
    bool Finished = false;
    std::string Key;
    int64_t Position = 0;
};

// Writes that commit together: one transaction under one write lease of the store file.
// Destroying the batch without Commit rolls all of them back.
class IMailWriteBatch {
public:
    virtual ~IMailWriteBatch() = default;
    virtual void Commit() = 0;
};

class IMailRepository {
public:
    virtual ~IMailRepository() = default;

    // Opens a batch for the writes of one account's mail that follow on this thread (a
    // synchronizer's fetch batch); null where the repository has none, and its writes
    // then commit one by one.
    virtual std::unique_ptr<IMailWriteBatch> BeginWriteBatch(const Core::TEntityId& AAccountId)
    {
        (void)AAccountId;
        return nullptr;
    }

    // ---- Accounts, folders and favourites

    // Accounts known to this store.
    virtual std::vector<Domain::TMailAccount> GetAccounts() = 0;
    virtual std::vector<Domain::TMailFolder> GetFolders(const Core::TEntityId& AAccountId) = 0;
    // The folders of GetFolders in the same order, with the unread count stored on each
    // folder row instead of one counted from its messages: for callers that need only
    // the folder tree, at the cost of reading the folders alone.
    virtual std::vector<Domain::TMailFolder> GetFolderTree(const Core::TEntityId& AAccountId) = 0;
    // Folders for the navigation, with unread counts that leave out snoozed messages.
    virtual std::vector<Domain::TMailFolder> GetNavigationFolders(const Core::TEntityId& AAccountId) = 0;
    // The account's folder of a standard kind.
    virtual bool TryGetFolderByKind(
        const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind, Domain::TMailFolder& AFolder)
        = 0;
    // Folders whose server identifier begins with APrefix.
    virtual std::vector<Domain::TMailFolder> GetFoldersByServerIdPrefix(
        const Core::TEntityId& AAccountId, const std::string& APrefix)
        = 0;
    // Favourite folders in their order.
    virtual std::vector<Core::TEntityId> GetFavoriteFolderIds() = 0;
    virtual void SetFolderFavorite(const Core::TEntityId& AFolderId, bool AIsFavorite) = 0;
    // Stores a folder as the server reported it.
    virtual void SaveFolder(const Domain::TMailFolder& AFolder) = 0;
    // Writes what a synchronisation learnt about a folder it read from this store (its
    // server name, sync state, name and place); false, with nothing written, when the
    // folder is gone since: a folder the user deleted meanwhile is not brought back.
    virtual bool UpdateCachedFolder(const Domain::TMailFolder& AFolder) = 0;
    // Writes what a visit of a folder learnt, its server name and sync state, and nothing
    // else: a rename or move the user made while the visit ran stays. False, with nothing
    // written, when the folder is gone since.
    virtual bool UpdateFolderSyncState(const Domain::TMailFolder& AFolder) = 0;
    // Creates a folder locally and queues its creation on the server.
    virtual void CreateFolder(const Domain::TMailFolder& AFolder) = 0;
    // Renames or moves a folder and queues the change.
    virtual void UpdateFolder(const Domain::TMailFolder& AFolder) = 0;
    // Copies a folder tree under a new folder record and queues the copy.
    virtual void CopyFolder(const Core::TEntityId& ASourceFolderId, const Domain::TMailFolder& ANewFolder) = 0;
    // Deletes a folder tree and queues the deletion.
    virtual void DeleteFolder(const Core::TEntityId& AFolderId) = 0;
    // Empties a Deleted Items folder and reports what went.
    virtual void EmptyTrash(
        const Core::TEntityId& AFolderId, int32_t& ADeletedMessageCount, int32_t& ADeletedFolderCount)
        = 0;
    // Removes an ordinary folder locally only.
    virtual void DeleteCachedFolder(const Core::TEntityId& AFolderId) = 0;
    // Removes a folder tree, its messages, queued operations and attachment files locally.
    virtual void PurgeCachedFolderTree(const Core::TEntityId& AFolderId, const std::string& AAttachmentRoot) = 0;
    // Removes the cached folders of a shared mailbox locally; AOwnerAddress must not be empty.
    virtual void PurgeSharedMailboxCache(
        const Core::TEntityId& AAccountId, const std::string& AOwnerAddress, const std::string& AAttachmentRoot)
        = 0;

    // ---- Messages and attachments

    // Full messages of a folder matching the search.
    virtual std::vector<Domain::TMailMessage> GetMessages(
        const Core::TEntityId& AFolderId, const std::string& ASearchText)
        = 0;
    // List records without bodies, with the summary fields, newest first (by receive,
    // else send, else creation time; among equal times the later stored first);
    // messages snoozed into the future are left out.
    virtual std::vector<Domain::TMailMessage> GetMessageSummaries(
        const Core::TEntityId& AFolderId, const std::string& ASearchText)
        = 0;
    // The messages of GetMessageSummaries(AFolderId, "") in the same order, one at a
    // time, with what the folder's table export writes: id, conversation, sender name
    // and address, recipients, subject, preview, receive time, read and flag state (as
    // GetMessageSummaries gives them; the other fields stay empty). The message passed
    // is reused for the next one.
    virtual void ForEachMessageExportRow(
        const Core::TEntityId& AFolderId, const std::function<void(const Domain::TMailMessage&)>& AEach)
    {
        for (const Domain::TMailMessage& message : GetMessageSummaries(AFolderId, ""))
            AEach(message);
    }
    // The summaries of GetMessageSummaries (same store search, same order) that also
    // meet AFilter, from ACursor on, at
    // most AMaximum (at least 1) of them; ACursor moves past them. The read stops at
    // AMaximum, so a caller that needs only the first matches reads only as far.
    virtual std::vector<Domain::TMailMessage> GetFilteredMessageSummaries(const Core::TEntityId& AFolderId,
        const std::string& ASearchText, const TMailSummaryFilter& AFilter, TMailSummaryCursor& ACursor,
        int32_t AMaximum)
        = 0;
    // Light records (identifiers, addresses, subject, preview, dates, states) used to
    // compare with the server.
    virtual std::vector<Domain::TMailMessage> GetMessageSyncStates(const Core::TEntityId& AFolderId) = 0;
    // One page of list records and the total count.
    virtual std::vector<Domain::TMailMessage> GetMessageSummaryPage(const Core::TEntityId& AFolderId,
        const std::string& ASearchText, int32_t AOffset, int32_t APageSize, int32_t& ATotalCount, bool AUnreadOnly,
        Domain::TMailMessageSortField ASortField, bool ASortDescending)
        = 0;
    // One page over several folders; AKnownTotalCount may pass in a known total to skip
    // counting.
    virtual std::vector<Domain::TMailMessage> GetMessageSummaryPageForFolders(
        const std::vector<Core::TEntityId>& AFolderIds, const std::string& ASearchText, int32_t AOffset,
        int32_t APageSize, int32_t& ATotalCount, bool AUnreadOnly, Domain::TMailMessageSortField ASortField,
        bool ASortDescending, int32_t AKnownTotalCount, bool AProgressiveCount)
        = 0;
    virtual std::vector<Domain::TMailMessage> GetConversationMessages(const Core::TEntityId& AConversationId) = 0;
    // Messages in a send state (the outbox run).
    virtual std::vector<Domain::TMailMessage> GetMessagesBySendState(Domain::TMailSendState AState) = 0;
    // One full message.
    virtual bool TryGetMessage(const Core::TEntityId& AMessageId, Domain::TMailMessage& AMessage) = 0;
    virtual std::vector<Domain::TMailAttachment> GetAttachments(const Core::TEntityId& AMessageId) = 0;
    // Inserts or updates a full message; a pending move keeps its target folder.
    virtual void SaveMessage(const Domain::TMailMessage& AMessage) = 0;
    // Updates only the server-side state of a stored message.
    virtual void UpdateMessageSyncState(const Domain::TMailMessage& AMessage) = 0;
    virtual void SaveAttachment(const Domain::TMailAttachment& AAttachment) = 0;
    virtual void DeleteAttachment(const Core::TEntityId& AAttachmentId) = 0;

    // ---- Message state

    // Sets the read state and queues it.
    virtual void SetReadState(const Core::TEntityId& AMessageId, bool AIsRead) = 0;
    // Sets the flag and queues it.
    virtual void SetFlagState(const Core::TEntityId& AMessageId, bool AIsFlagged) = 0;
    // Queues the message's category list (trimmed) for the server.
    virtual void SetCategories(const Core::TEntityId& AMessageId, const std::string& ACategories) = 0;
    // Moves a message and queues the move.
    virtual void MoveMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& AFolderId) = 0;
    // Moves every message of a folder to another folder of the same account; returns the
    // number moved.
    virtual int32_t MoveAllMessages(const Core::TEntityId& ASourceFolderId, const Core::TEntityId& ATargetFolderId)
        = 0;
    // Deletes a message and queues the deletion.
    virtual void DeleteMessage(const Core::TEntityId& AMessageId) = 0;
    // Removes a message locally only.
    virtual void DeleteCachedMessage(const Core::TEntityId& AMessageId) = 0;

    // ---- Pending mail operations

    // Queued changes of an account in queue order.
    virtual std::vector<Domain::TMailOperation> GetPendingOperations(const Core::TEntityId& AAccountId) = 0;
    // Removes a queued change after the server applied it.
    virtual void CompleteOperation(const Core::TEntityId& AOperationId) = 0;
    // Counts a failed attempt and keeps the error.
    virtual void FailOperation(const Core::TEntityId& AOperationId, const std::string& AErrorText) = 0;
    // Counts a try of a change that goes out now, whose answer may be lost, and keeps
    // what was read before it (TMailOperation::SentMark); a store without the column
    // only counts it. False when the change is no longer queued: the user took it back
    // or replaced it after the run read the queue, and it must not go out.
    virtual bool MarkOperationSent(const Core::TEntityId& AOperationId, const std::string&)
    {
        FailOperation(AOperationId, std::string());
        return true;
    }
    // MarkOperationSent for a change still queued as AOperation was read (its kind, folders
    // and server id), in one step: false, with nothing marked, when the user changed or
    // removed it since the run read the queue; the run must not send it then.
    virtual bool MarkOperationSentAsRead(const Domain::TMailOperation& AOperation, const std::string& AMark)
    {
        return MarkOperationSent(AOperation.Id, AMark);
    }
    // After the server moved a message into AFolderId: the changes queued for it under the
    // id it had where it came from (naming that folder or AFolderId) take AFolderId and the
    // id it has now; with ANewServerId empty (not learnt) they are dropped, since their id
    // would name another message.
    virtual void RebaseQueuedOperations(const Core::TEntityId& AMessageId, const Core::TEntityId& AFolderId,
        const std::string& AOldServerId, const std::string& ANewServerId)
        = 0;
};

class IContactRepository {
public:
    virtual ~IContactRepository() = default;

    // Contacts whose display name, company or first e-mail address contain the text, by
    // display name.
    virtual std::vector<Domain::TContact> GetContacts(const std::string& ASearchText) = 0;
    // Photos known per address.
    virtual std::vector<Domain::TContactAvatar> GetContactAvatars() = 0;
    virtual bool TryGetContact(const Core::TEntityId& AContactId, Domain::TContact& AContact) = 0;
    // User change; queued for synchronised contacts.
    virtual void SaveContact(const Domain::TContact& AContact) = 0;
    // Contact as the server reported it.
    virtual void SaveSynchronizedContact(const Domain::TContact& AContact) = 0;
    // Removes synchronised contacts of the account and owner that the server no longer
    // lists.
    virtual void ReconcileSynchronizedContacts(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
        const std::vector<std::string>& AServerIds)
        = 0;
    // Removes the cached contacts of a shared owner.
    virtual void PurgeSharedContacts(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress) = 0;
    // User deletion; queued for synchronised contacts.
    virtual void DeleteContact(const Core::TEntityId& AContactId) = 0;
    // Local removal after a server deletion.
    virtual void DeleteSynchronizedContact(const Core::TEntityId& AContactId) = 0;
    virtual std::vector<Domain::TContact> GetDistributionMembers(const Core::TEntityId& AListId) = 0;
    // Replaces the members of a list.
    virtual void SaveDistributionMembers(const Core::TEntityId& AListId, const std::vector<Core::TEntityId>& AMemberIds)
        = 0;
};

class ICalendarRepository {
public:
    virtual ~ICalendarRepository() = default;

    virtual std::vector<Domain::TMailCalendar> GetCalendars() = 0;
    // The default calendar of the profile.
    virtual Core::TEntityId GetDefaultCalendarId() = 0;
    virtual Core::TEntityId GetDefaultCalendarIdForAccount(const Core::TEntityId& AAccountId) = 0;
    // Owning account of a calendar; empty for none.
    virtual Core::TEntityId GetAccountIdForCalendar(const Core::TEntityId& ACalendarId) = 0;
    virtual bool TryGetCalendar(const Core::TEntityId& ACalendarId, Domain::TMailCalendar& ACalendar) = 0;
    // Appointments and generated occurrences of all calendars in the period.
    virtual std::vector<Domain::TAppointment> GetAppointments(Core::TDateTime AFromUtc, Core::TDateTime AToUtc) = 0;
    // The same for one calendar.
    virtual std::vector<Domain::TAppointment> GetAppointmentsForCalendar(
        const Core::TEntityId& ACalendarId, Core::TDateTime AFromUtc, Core::TDateTime AToUtc)
        = 0;
    // AAppointment is in and out.
    virtual bool TryGetAppointment(const Core::TEntityId& AAppointmentId, Domain::TAppointment& AAppointment) = 0;
    virtual void SaveCalendar(const Domain::TMailCalendar& ACalendar) = 0;
    // User change; queued for synchronised calendars.
    virtual void SaveAppointment(const Domain::TAppointment& AAppointment) = 0;
    // Appointment as the server reported it.
    virtual void SaveSynchronizedAppointment(const Domain::TAppointment& AAppointment) = 0;
    // Removes synchronised appointments of the calendar in the period that the server no
    // longer lists.
    virtual void ReconcileSynchronizedAppointments(const Core::TEntityId& ACalendarId, Core::TDateTime AFromUtc,
        Core::TDateTime AToUtc, const std::vector<std::string>& AServerIds)
        = 0;
    // Removes the cached calendars of a shared owner.
    virtual void PurgeSharedCalendars(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress) = 0;
    // User deletion; queued for synchronised calendars.
    virtual void DeleteAppointment(const Core::TEntityId& AAppointmentId) = 0;
    // Local removal after a server deletion.
    virtual void DeleteSynchronizedAppointment(const Core::TEntityId& AAppointmentId) = 0;
    // Local removal of a calendar the server no longer lists, with its appointments.
    virtual void DeleteSynchronizedCalendar(const Core::TEntityId& ACalendarId) = 0;
    // A save of the appointment whose request to its calendar's server was cancelled after
    // it may have gone, and which the user then discarded: the resource AResourceUrl is
    // removed from the server once it shows there (queued for the calendar's account); AUid
    // is the UID it would hold there.
    virtual void QueueDeletionWhenMade(const Core::TEntityId& ACalendarId, const Core::TEntityId& AAppointmentId,
        const std::string& AResourceUrl, const std::string& AUid)
        = 0;
    // A user's move of ASource (a stored row with a server resource) to another calendar:
    // AMoved, a new row in the target calendar without server id, takes its place, and the
    // source resource is removed once the target's server holds the moved copy. Both halves
    // are queued before anything is sent, so that a run after a kill carries them out.
    virtual void MoveAppointment(const Domain::TAppointment& AMoved, const Domain::TAppointment& ASource)
    {
        SaveAppointment(AMoved);
        DeleteAppointment(ASource.Id);
    }
    // A change of the appointment whose request to AResourceUrl was cancelled after it may
    // have gone, and which the user then discarded: the earlier version (ARestore, as the
    // appointment service gives it) is put back by the account's next run.
    virtual void QueueRestoreWhenChanged(const Core::TEntityId& ACalendarId, const Core::TEntityId& AAppointmentId,
        const std::string& AResourceUrl, const std::string& ARestore)
    {
        (void)ACalendarId, (void)AAppointmentId, (void)AResourceUrl, (void)ARestore;
    }
    // The base text of the appointment's queued operation of that kind while it waits
    // (TPimOperation::BaseText: what a pending save is based on, what a restore a discarded
    // change queued was given); empty when none does.
    virtual std::string PendingOperationText(const Core::TEntityId& AAppointmentId, Domain::TPimOperationKind AKind)
    {
        (void)AAppointmentId, (void)AKind;
        return {};
    }
    // AAppointment, about to be created in its calendar, where a resource a queued create
    // or a save of it whose answer was lost may have made under its UID waits for its
    // removal (the item moved on meanwhile): that removal is given up, and AAppointment
    // takes that resource's id, so that its create goes there again. False when there is
    // none.
    virtual bool TakeBackLeftResource(Domain::TAppointment& AAppointment)
    {
        (void)AAppointment;
        return false;
    }
    // AAppointment, a copy a pending move made (no server id yet), saved into the calendar
    // a pending move of it (this one or an earlier one) took it out of, whose source still
    // stands there: that move is given up, and AAppointment becomes the source's row again
    // (its server id, its id and the entity tag the move started from). False when there
    // is no such move.
    virtual bool ReturnPendingMove(Domain::TAppointment& AAppointment)
    {
        (void)AAppointment;
        return false;
    }
    // ACopy, the stored copy a move made on a server, left again for AReturned, the
    // resource that move came from (the user moved the item back): ACopy's resource is
    // removed once AReturned is stored, queued as a move's source is, so that a move into
    // ACopy's calendar again finds it (ReturnPendingMove) instead of meeting its UID there.
    virtual void LeaveMovedCopy(const Domain::TAppointment& ACopy, const Domain::TAppointment& AReturned)
    {
        (void)AReturned;
        SaveSynchronizedAppointment(ACopy);
        DeleteAppointment(ACopy.Id);
    }
    // A move whose source the server removed: nothing of it stays queued.
    virtual void FinishMove(const Domain::TAppointment& ASource) { (void)ASource; }
    // A move whose first request was cancelled: ASource is back as it was, AMoved and what
    // the move queued are gone.
    virtual void UndoMove(const Domain::TAppointment& AMoved, const Domain::TAppointment& ASource)
    {
        DeleteSynchronizedAppointment(AMoved.Id);
        SaveSynchronizedAppointment(ASource);
    }
};

class ITaskRepository {
public:
    virtual ~ITaskRepository() = default;

    // Completed tasks only when AIncludeCompleted.
    virtual std::vector<Domain::TMailTask> GetTasks(bool AIncludeCompleted) = 0;
    virtual bool TryGetTask(const Core::TEntityId& ATaskId, Domain::TMailTask& ATask) = 0;
    // User change; queued for synchronised tasks.
    virtual void SaveTask(const Domain::TMailTask& ATask) = 0;
    // Task as the server reported it.
    virtual void SaveSynchronizedTask(const Domain::TMailTask& ATask) = 0;
    // Removes synchronised tasks the server no longer lists.
    virtual void ReconcileSynchronizedTasks(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
        const std::vector<std::string>& AServerIds)
        = 0;
    // Removes the cached tasks of a shared owner.
    virtual void PurgeSharedTasks(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress) = 0;
    // User deletion; queued for synchronised tasks.
    virtual void DeleteTask(const Core::TEntityId& ATaskId) = 0;
    // Local removal after a server deletion.
    virtual void DeleteSynchronizedTask(const Core::TEntityId& ATaskId) = 0;
};

class INoteRepository {
public:
    virtual ~INoteRepository() = default;

    // Notes matching the text.
    virtual std::vector<Domain::TNote> GetNotes(const std::string& ASearchText) = 0;
    virtual bool TryGetNote(const Core::TEntityId& ANoteId, Domain::TNote& ANote) = 0;
    // User change; queued for synchronised notes.
    virtual void SaveNote(const Domain::TNote& ANote) = 0;
    // Note as the server reported it.
    virtual void SaveSynchronizedNote(const Domain::TNote& ANote) = 0;
    // Removes synchronised notes the server no longer lists.
    virtual void ReconcileSynchronizedNotes(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
        const std::vector<std::string>& AServerIds)
        = 0;
    // Removes the cached notes of a shared owner.
    virtual void PurgeSharedNotes(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress) = 0;
    // User deletion; queued for synchronised notes.
    virtual void DeleteNote(const Core::TEntityId& ANoteId) = 0;
};

// Remembered recipients for address completion.
class IRecipientHistoryRepository {
public:
    virtual ~IRecipientHistoryRepository() = default;

    // No recipient is remembered.
    virtual bool IsEmpty() = 0;
    // The history was filled once from the stored mail.
    virtual bool IsSeeded() = 0;
    // Records that seeding happened.
    virtual void MarkSeeded() = 0;
    // Counts each recipient of the three lists once more.
    virtual void Remember(
        const std::string& AToAddresses, const std::string& ACcAddresses, const std::string& ABccAddresses)
        = 0;
    // Remembers the recipients of many messages.
    virtual void RememberMessages(const std::vector<Domain::TMailMessage>& AMessages) = 0;
    // Suggestions for a typed prefix, at most AMaximumCount.
    virtual std::vector<TRecipientSuggestion> Search(const std::string& APrefix, int32_t AMaximumCount) = 0;
};

class IPimOperationRepository {
public:
    virtual ~IPimOperationRepository() = default;

    // Queues the upload of a changed item.
    virtual void QueueSave(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
        Domain::TPimEntityKind AEntityKind, const std::string& AServerId, const std::string& AOwnerAddress,
        const std::string& AContainerServerId, bool ABoolValue)
        = 0;
    // Queues the deletion of an item on the server; ABaseText, where given, says what the
    // removed resource holds (TPimOperation::BaseText).
    virtual void QueueDelete(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
        Domain::TPimEntityKind AEntityKind, const std::string& AServerId, const std::string& AOwnerAddress,
        const std::string& AContainerServerId, bool ABoolValue, const std::string& ABaseText = {})
        = 0;
    // Queues the removal of a resource (AServerId) once the server holds it (pokDeleteWhenMade);
    // ABaseText, where given, says what it would hold.
    virtual void QueueDeleteWhenMade(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
        Domain::TPimEntityKind AEntityKind, const std::string& AServerId, const std::string& AContainerServerId,
        const std::string& ABaseText = {})
        = 0;
    // Queued operations of an account in queue order.
    virtual std::vector<Domain::TPimOperation> GetPending(const Core::TEntityId& AAccountId) = 0;
    // Drops the queued operations of a shared owner.
    virtual void PurgeSharedOwner(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress) = 0;
    // Removes an applied operation.
    virtual void Complete(const Core::TEntityId& AOperationId) = 0;
    // Counts a failed attempt and keeps the error.
    virtual void Fail(const Core::TEntityId& AOperationId, const std::string& AErrorText) = 0;
    // Sets what the pending save of an item is based on (TPimOperation::BaseText); nothing
    // when the item has no pending save.
    virtual void SetPendingBase(
        const Core::TEntityId& AEntityId, Domain::TPimEntityKind AEntityKind, const std::string& ABaseText)
        = 0;
    // Queues the removal of a moved appointment's source resource (pokMoveAway) for the
    // source calendar's account: AEntityId is the source row, AServerId its resource, and
    // ABaseText names the moved copy (JSON: "moved" its row id, "uid", "calendar" its
    // calendar id).
    virtual void QueueMoveAway(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
        const std::string& AServerId, const std::string& AContainerServerId, const std::string& ABaseText)
    {
        (void)AEntityId, (void)AAccountId, (void)AServerId, (void)AContainerServerId, (void)ABaseText;
    }
    // Queues the return of a resource to its earlier version (pokRestoreEarlier), ABaseText
    // as the appointment service gives it.
    virtual void QueueRestoreEarlier(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
        const std::string& AServerId, const std::string& AContainerServerId, const std::string& ABaseText)
    {
        (void)AEntityId, (void)AAccountId, (void)AServerId, (void)AContainerServerId, (void)ABaseText;
    }
    // Drops whatever is pending for the item.
    virtual void DropPending(const Core::TEntityId& AEntityId, Domain::TPimEntityKind AEntityKind)
    {
        (void)AEntityId, (void)AEntityKind;
    }
};

class ICategoryRepository {
public:
    virtual ~ICategoryRepository() = default;

    virtual std::vector<Domain::TCategory> GetCategories() = 0;
    // Categories assigned to a message.
    virtual std::vector<Domain::TCategory> GetMessageCategories(const Core::TEntityId& AMessageId) = 0;
    // For each message, in the same order, the text of its category names.
    virtual std::vector<std::string> GetMessageCategoryTexts(const std::vector<Core::TEntityId>& AMessageIds) = 0;
    virtual void SaveCategory(const Domain::TCategory& ACategory) = 0;
    // Removes a category and its assignments.
    virtual void DeleteCategory(const Core::TEntityId& ACategoryId) = 0;
    // No error when the category is already assigned.
    virtual void AssignToMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& ACategoryId) = 0;
    virtual void RemoveFromMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& ACategoryId) = 0;
};

class IRuleRepository {
public:
    virtual ~IRuleRepository() = default;

    // Rules in application order.
    virtual std::vector<Domain::TMailRule> GetRules() = 0;
    virtual void SaveRule(const Domain::TMailRule& ARule) = 0;
    virtual void DeleteRule(const Core::TEntityId& ARuleId) = 0;
};

class IQuickStepRepository {
public:
    virtual ~IQuickStepRepository() = default;

    // Quick steps in gallery order.
    virtual std::vector<Domain::TQuickStep> GetQuickSteps() = 0;
    virtual void SaveQuickStep(const Domain::TQuickStep& AQuickStep) = 0;
    virtual void DeleteQuickStep(const Core::TEntityId& AQuickStepId) = 0;
};

class ISignatureRepository {
public:
    virtual ~ISignatureRepository() = default;

    virtual std::vector<Domain::TMailSignature> GetSignatures(const Core::TEntityId& AAccountId) = 0;
    virtual void SaveSignature(const Domain::TMailSignature& ASignature) = 0;
    virtual void DeleteSignature(const Core::TEntityId& ASignatureId) = 0;
};

class IWritingTemplateRepository {
public:
    virtual ~IWritingTemplateRepository() = default;

    virtual std::vector<Domain::TWritingTemplate> GetTemplates(
        const Core::TEntityId& AAccountId, Domain::TWritingTemplateKind AKind)
        = 0;
    virtual void SaveTemplate(const Domain::TWritingTemplate& ATemplate) = 0;
    virtual void DeleteTemplate(const Core::TEntityId& ATemplateId) = 0;
    // Replaces all templates of the account (used when roaming settings arrive).
    virtual void ReplaceTemplates(
        const Core::TEntityId& AAccountId, const std::vector<Domain::TWritingTemplate>& ATemplates)
        = 0;
};

class IReminderRepository {
public:
    virtual ~IReminderRepository() = default;

    virtual std::vector<Domain::TReminderItem> GetDueReminders(Core::TDateTime ANowUtc) = 0;
    virtual void Snooze(const Core::TEntityId& AEntityId, Domain::TReminderKind AKind, Core::TDateTime AUntilUtc) = 0;
    virtual void Dismiss(const Core::TEntityId& AEntityId, Domain::TReminderKind AKind) = 0;
};

// Sends mail for one account; created with the account record, its settings and the
// credential vault.
class IMailTransport {
public:
    virtual ~IMailTransport() = default;

    // Sends one message with its attachments; throws on failure with a user-readable
    // message.
    virtual void Send(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments)
        = 0;
    // Asks a running Send to stop; may be called from another thread.
    virtual void Cancel() = 0;
    // Called on the sending thread just before the last of a message's data goes to the
    // server: from then on a failure without the server's final reply leaves it unknown
    // whether the message went out. A handler that raises stops the send before the data
    // is complete. Transports that cannot tell the moment never call it.
    virtual void SetOnDataHandedOver(std::function<void()> AHandler) { (void)AHandler; }
};

// Send failed after the message's data was handed to the server and before its final
// reply: the message may have been delivered.
class EMailDeliveryUncertain : public Core::Exception {
public:
    using Core::Exception::Exception;
};

// Send stopped (cancelled) after its hand-over was recorded, at a point where the message's
// end has not left for the server (with SMTP, the final "." line), which therefore cannot
// have it: the message goes back to the queue as a send stopped before its hand-over does.
class EMailSendStoppedBeforeDelivery : public Core::EAbort {
public:
    using Core::EAbort::EAbort;
};

// The server refused the message for now (a 4xx reply, RFC 5321 §4.2.1: "try again
// later"): nothing was delivered, and a later run may well succeed.
class EMailDeliveryDeferred : public Core::Exception {
public:
    using Core::Exception::Exception;
};

class IMailSynchronizer {
public:
    virtual ~IMailSynchronizer() = default;

    // Uploads the account's pending operations, then fetches folders and messages.
    virtual void SynchronizeAccount(const Core::TEntityId& AAccountId) = 0;
    // Asks a running synchronisation to stop; may be called from another thread.
    virtual void Cancel() = 0;
};

}
