/*
 * Routes repository calls to the mailbox store of the account concerned, while account settings
 * and the category list stay in a profile repository. A call that names an account goes straight
 * to that account's store; one that has only a folder, message, attachment or operation id has its
 * store looked up through the TVelmoraMailboxStoreManager, which the three repositories hold by
 * pointer. Many results leave their ids in the manager's routing caches on the way back, and
 * deletions take ids out or clear the caches. Questions that span accounts go to store after store
 * and the answers are joined; the page over several folders also has to merge them into one sort
 * order. Saving a folder or a message keeps the order check, write, remember.
 */
#include "Infrastructure/Mailbox/RoutedRepositories.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Mailbox/MailboxPageMerge.h"
#include "Infrastructure/Mailbox/MailboxStores.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

// Exception texts for two kinds of refusal: an id that leads to no store or category, and a
// request whose ids belong to different mailbox files.
constexpr const char* FolderNotFound = "Der E-Mail-Ordner wurde nicht gefunden.";
constexpr const char* MessageNotFound = "Die Nachricht wurde nicht gefunden.";
constexpr const char* CategoryNotFound = "Die Kategorie wurde nicht gefunden.";
constexpr const char* CrossStoreMove = "Nachrichten koennen nicht direkt zwischen Postfachdateien verschoben werden.";
constexpr const char* CrossStoreCopy = "Ordner koennen nicht direkt zwischen Postfachdateien kopiert werden.";
constexpr const char* FolderOfAnotherAccount = "Der E-Mail-Ordner gehoert zu einer anderen Postfachdatei.";
constexpr const char* MessageOfAnotherAccount = "Die Nachricht gehoert zu einer anderen Postfachdatei.";
constexpr const char* AttachmentOfAnotherAccount = "Die Anlage gehoert zu einer anderen Postfachdatei.";

// A write that names one account for an item another account's file holds would leave
// two items of one id, the other account's list without it and one account's records
// pointing at the other's files: it is refused before anything is written.
void RefuseItemOfAnotherAccount(TVelmoraMailboxStoreManager& AStores, TMailboxRoutingCache ACache,
    const Core::TEntityId& AItemId, const Core::TEntityId& AAccountId, const char* AMessage)
{
    // Callers run this before the store's write and before RememberItem, so a refused item is
    // neither stored nor remembered under the account it names.
    if (AStores.IsHeldByAnotherAccount(ACache, AItemId, AAccountId))
        throw Core::EInvalidOperation(AMessage);
}

// A read transaction on one store while its page and the sort keys of that page are
// read, so that both see the same rows. Nothing happens on a connection that is inside
// a transaction already.
class TReadSnapshot {
public:
    // FOwns is settled before BEGIN runs, because afterwards InTransaction would be true in either
    // case and the destructor could not tell whose transaction it is.
    explicit TReadSnapshot(TSqliteConnection& AConnection)
        : FConnection(AConnection)
        , FOwns(!AConnection.InTransaction())
    {
        // A deferred transaction in SQLite takes its read view at the first read, not at BEGIN.
        // The page query therefore fixes the view, and the sort key query after it reads from the
        // same one.
        if (FOwns)
            FConnection.Execute("BEGIN DEFERRED");
    }
    ~TReadSnapshot()
    {
        // InTransaction is asked again because SQLite ends a transaction by itself after some
        // errors, such as a full disk; a COMMIT would then fail for want of a transaction.
        if (!FOwns || !FConnection.InTransaction())
            return;
        // A destructor is noexcept by default, so an exception leaving it would end the program.
        // Errors of both statements are swallowed for that reason.
        try {
            FConnection.Execute("COMMIT");
        } catch (...) {
            // A failed COMMIT can leave the transaction open. Without the ROLLBACK the connection
            // would stay inside it, and the next TReadSnapshot would take it for somebody else's
            // and begin none of its own.
            try {
                FConnection.Execute("ROLLBACK");
            } catch (...) {
            }
        }
    }
    // A copy would carry FOwns along, and two destructors would then try to end one transaction.
    TReadSnapshot(const TReadSnapshot&) = delete;
    TReadSnapshot& operator=(const TReadSnapshot&) = delete;

private:
    // Held by reference, so the connection has to outlive the snapshot.
    TSqliteConnection& FConnection;
    // True when no transaction was open at construction. When false, the surrounding transaction
    // belongs to the caller and both constructor and destructor leave it alone.
    bool FOwns;
};

}

// ---- TRoutedAccountRepository

TRoutedAccountRepository::TRoutedAccountRepository(
    std::shared_ptr<Application::IAccountRepository> AProfile, TVelmoraMailboxStoreManager* AStores)
    : FProfile(std::move(AProfile))
    , FStores(AStores)
{
    // The member is tested, not the parameter: AProfile was moved from in the initializer list and
    // is empty by now.
    if (!FProfile)
        throw Core::EArgumentNilException("AProfile");
    // A raw pointer without ownership: the manager has to live at least as long as this
    // repository.
    if (!FStores)
        throw Core::EArgumentNilException("AStores");
}

std::vector<TMailAccount> TRoutedAccountRepository::GetAccounts()
{
    // The account list is the profile's own, whereas TRoutedMailRepository::GetAccounts asks the
    // store manager.
    return FProfile->GetAccounts();
}

bool TRoutedAccountRepository::TryGetSettings(const Core::TEntityId& AAccountId, TMailAccountSettings& ASettings)
{
    return FProfile->TryGetSettings(AAccountId, ASettings);
}

void TRoutedAccountRepository::SaveAccount(const TMailAccount& AAccount, const TMailAccountSettings& ASettings)
{
    // The profile entry comes first: if saving it throws, EnsureStore is not reached and no store
    // is set up for an account that was not saved.
    FProfile->SaveAccount(AAccount, ASettings);
    FStores->EnsureStore(AAccount, ASettings);
}

void TRoutedAccountRepository::EnsureStandardFolders(const Core::TEntityId& AAccountId)
{
    // Folders live in the account's store, so this goes there and not to the profile. The second
    // argument of StoreForAccount is true in the calls that add folders or messages or open a
    // write batch, and false in those that read, update or purge; new methods should keep to that
    // split.
    FStores->StoreForAccount(AAccountId, true).AccountRepository()->EnsureStandardFolders(AAccountId);
}

void TRoutedAccountRepository::EnsureDefaultCalendar(const Core::TEntityId& AAccountId)
{
    // Unlike the standard folders, the default calendar is kept by the profile repository, so no
    // store is involved.
    FProfile->EnsureDefaultCalendar(AAccountId);
}

void TRoutedAccountRepository::DeleteAccount(const Core::TEntityId& AAccountId)
{
    // The store is archived while the profile still knows the account. If archiving throws, the
    // account entry is left in place and the deletion can be tried again.
    FStores->ArchiveStore(AAccountId);
    FProfile->DeleteAccount(AAccountId);
}

bool TRoutedAccountRepository::MoveAccount(const Core::TEntityId& AAccountId, int32_t AOffset)
{
    return FProfile->MoveAccount(AAccountId, AOffset);
}

// ---- TRoutedMailRepository

TRoutedMailRepository::TRoutedMailRepository(TVelmoraMailboxStoreManager* AStores)
    : FStores(AStores)
{
    if (!FStores)
        throw Core::EArgumentNilException("AStores");
}

// For methods to which a missing folder is an error. Those that treat it as nothing left to do,
// such as DeleteFolder, call TryStoreForFolder themselves and return quietly.
TVelmoraMailboxStore& TRoutedMailRepository::RequireFolderStore(const Core::TEntityId& AFolderId)
{
    TVelmoraMailboxStore* store = nullptr;
    if (!FStores->TryStoreForFolder(AFolderId, store))
        throw Core::EInvalidOperation(FolderNotFound);
    // The lookup returned true, so the pointer is set. The reference goes to the manager's store
    // object, which makes it possible to compare two stores by address, as CopyFolder and
    // MoveMessage do.
    return *store;
}

// The counterpart for messages: an unknown id throws here, while TryGetMessage and the category
// methods that tolerate a miss do the lookup without this helper.
TVelmoraMailboxStore& TRoutedMailRepository::RequireMessageStore(const Core::TEntityId& AMessageId)
{
    TVelmoraMailboxStore* store = nullptr;
    if (!FStores->TryStoreForMessage(AMessageId, store))
        throw Core::EInvalidOperation(MessageNotFound);
    return *store;
}

// Enters each folder id with its account, so that a later call carrying just the folder id can be
// led to the right store.
void TRoutedMailRepository::RememberFolders(const std::vector<TMailFolder>& AFolders, const Core::TEntityId& AAccountId)
{
    for (const TMailFolder& folder : AFolders)
        FStores->RememberItem(mrcFolder, folder.Id, AAccountId);
}

void TRoutedMailRepository::RememberMessages(const std::vector<TMailMessage>& AMessages, const Core::TEntityId& AAccountId)
{
    for (const TMailMessage& message : AMessages)
        FStores->RememberItem(mrcMessage, message.Id, AAccountId);
}

// Meant for rows that come from one store in one call: the first row's AccountId is entered for
// all of them. A list mixed from several accounts would be remembered under the wrong one, which
// is why methods that join stores call this per store, before joining.
void TRoutedMailRepository::RememberMessagesOfFirstAccount(const std::vector<TMailMessage>& AMessages)
{
    // An empty result has nothing to remember, and front() on an empty vector is undefined.
    if (!AMessages.empty())
        RememberMessages(AMessages, AMessages.front().AccountId);
}

std::vector<TMailAccount> TRoutedMailRepository::GetAccounts()
{
    return FStores->Accounts();
}

std::vector<TMailFolder> TRoutedMailRepository::GetFolders(const Core::TEntityId& AAccountId)
{
    // The account is given, so no lookup by id is needed. The returned folders are what later
    // calls by folder id build on, hence the step of remembering them before they are handed out.
    auto folders = FStores->StoreForAccount(AAccountId, false).MailRepository()->GetFolders(AAccountId);
    RememberFolders(folders, AAccountId);
    return folders;
}

std::vector<TMailFolder> TRoutedMailRepository::GetFolderTree(const Core::TEntityId& AAccountId)
{
    auto folders = FStores->StoreForAccount(AAccountId, false).MailRepository()->GetFolderTree(AAccountId);
    RememberFolders(folders, AAccountId);
    return folders;
}

std::vector<TMailFolder> TRoutedMailRepository::GetNavigationFolders(const Core::TEntityId& AAccountId)
{
    auto folders = FStores->StoreForAccount(AAccountId, false).MailRepository()->GetNavigationFolders(AAccountId);
    RememberFolders(folders, AAccountId);
    return folders;
}

bool TRoutedMailRepository::TryGetFolderByKind(
    const Core::TEntityId& AAccountId, TMailFolderKind AKind, TMailFolder& AFolder)
{
    const bool found
        = FStores->StoreForAccount(AAccountId, false).MailRepository()->TryGetFolderByKind(AAccountId, AKind, AFolder);
    // Only a hit fills AFolder with an id that may be remembered; after a miss its content says
    // nothing about this account.
    if (found)
        FStores->RememberItem(mrcFolder, AFolder.Id, AAccountId);
    return found;
}

std::vector<TMailFolder> TRoutedMailRepository::GetFoldersByServerIdPrefix(
    const Core::TEntityId& AAccountId, const std::string& APrefix)
{
    auto folders
        = FStores->StoreForAccount(AAccountId, false).MailRepository()->GetFoldersByServerIdPrefix(AAccountId, APrefix);
    RememberFolders(folders, AAccountId);
    return folders;
}

std::vector<Core::TEntityId> TRoutedMailRepository::GetFavoriteFolderIds()
{
    // The ids are strung together store by store, with no common order across accounts. They are
    // not entered in the routing cache, as the list carries no account ids.
    std::vector<Core::TEntityId> result;
    FStores->ForEachStore([&](TVelmoraMailboxStore& AStore) {
        auto ids = AStore.MailRepository()->GetFavoriteFolderIds();
        result.insert(result.end(), ids.begin(), ids.end());
    });
    return result;
}

void TRoutedMailRepository::SetFolderFavorite(const Core::TEntityId& AFolderId, bool AIsFavorite)
{
    RequireFolderStore(AFolderId).MailRepository()->SetFolderFavorite(AFolderId, AIsFavorite);
}

void TRoutedMailRepository::SaveFolder(const TMailFolder& AFolder)
{
    // The check has to come before the write, since the store is chosen by AFolder.AccountId and
    // would not notice that another account's file holds the same id. RememberItem comes last, so
    // a write that throws leaves no new entry.
    RefuseItemOfAnotherAccount(*FStores, mrcFolder, AFolder.Id, AFolder.AccountId, FolderOfAnotherAccount);
    FStores->StoreForAccount(AFolder.AccountId, true).MailRepository()->SaveFolder(AFolder);
    FStores->RememberItem(mrcFolder, AFolder.Id, AFolder.AccountId);
}

bool TRoutedMailRepository::UpdateCachedFolder(const TMailFolder& AFolder)
{
    RefuseItemOfAnotherAccount(*FStores, mrcFolder, AFolder.Id, AFolder.AccountId, FolderOfAnotherAccount);
    // The result is the store's own answer to the update. No routing entry is made here, unlike in
    // SaveFolder.
    return FStores->StoreForAccount(AFolder.AccountId, false).MailRepository()->UpdateCachedFolder(AFolder);
}

bool TRoutedMailRepository::UpdateFolderSyncState(const TMailFolder& AFolder)
{
    RefuseItemOfAnotherAccount(*FStores, mrcFolder, AFolder.Id, AFolder.AccountId, FolderOfAnotherAccount);
    return FStores->StoreForAccount(AFolder.AccountId, false).MailRepository()->UpdateFolderSyncState(AFolder);
}

void TRoutedMailRepository::CreateFolder(const TMailFolder& AFolder)
{
    // Same order as in SaveFolder: check, create, remember. The new id becomes routable only once
    // the store has accepted the folder.
    RefuseItemOfAnotherAccount(*FStores, mrcFolder, AFolder.Id, AFolder.AccountId, FolderOfAnotherAccount);
    FStores->StoreForAccount(AFolder.AccountId, true).MailRepository()->CreateFolder(AFolder);
    FStores->RememberItem(mrcFolder, AFolder.Id, AFolder.AccountId);
}

void TRoutedMailRepository::UpdateFolder(const TMailFolder& AFolder)
{
    // The store is found by folder id here, so a blank AccountId is allowed and merely skips the
    // comparison. An AccountId of two spaces, for example, trims to an empty text and the update
    // goes on by id alone.
    if (!Core::Trim(AFolder.AccountId).empty())
        RefuseItemOfAnotherAccount(*FStores, mrcFolder, AFolder.Id, AFolder.AccountId, FolderOfAnotherAccount);
    RequireFolderStore(AFolder.Id).MailRepository()->UpdateFolder(AFolder);
}

void TRoutedMailRepository::CopyFolder(const Core::TEntityId& ASourceFolderId, const TMailFolder& ANewFolder)
{
    TVelmoraMailboxStore& source = RequireFolderStore(ASourceFolderId);
    TVelmoraMailboxStore& target = FStores->StoreForAccount(ANewFolder.AccountId, true);
    // The copy is carried out by one store's repository, so source and target must be the same
    // store object. With a source folder of account A and a new folder naming account B the
    // addresses differ, and the call ends before anything is written.
    if (&source != &target)
        throw Core::EInvalidOperation(CrossStoreCopy);
    RefuseItemOfAnotherAccount(*FStores, mrcFolder, ANewFolder.Id, ANewFolder.AccountId, FolderOfAnotherAccount);
    source.MailRepository()->CopyFolder(ASourceFolderId, ANewFolder);
    FStores->RememberItem(mrcFolder, ANewFolder.Id, ANewFolder.AccountId);
}

void TRoutedMailRepository::DeleteFolder(const Core::TEntityId& AFolderId)
{
    TVelmoraMailboxStore* store = nullptr;
    // A folder in no store counts as deleted already, so repeating the call does no harm and
    // raises no error.
    if (!FStores->TryStoreForFolder(AFolderId, store))
        return;
    store->MailRepository()->DeleteFolder(AFolderId);
    // The call yields no list of the items that went with the folder, so all routing entries are
    // dropped instead of one. They fill again with the next lookups and reads.
    FStores->ClearRoutingCaches();
}

void TRoutedMailRepository::EmptyTrash(
    const Core::TEntityId& AFolderId, int32_t& ADeletedMessageCount, int32_t& ADeletedFolderCount)
{
    // Both counts are reset before the lookup, which may throw, so the caller never sees values
    // left from an earlier call.
    ADeletedMessageCount = 0;
    ADeletedFolderCount = 0;
    RequireFolderStore(AFolderId).MailRepository()->EmptyTrash(AFolderId, ADeletedMessageCount, ADeletedFolderCount);
    FStores->ClearRoutingCaches();
}

void TRoutedMailRepository::DeleteCachedFolder(const Core::TEntityId& AFolderId)
{
    TVelmoraMailboxStore* store = nullptr;
    if (!FStores->TryStoreForFolder(AFolderId, store))
        return;
    store->MailRepository()->DeleteCachedFolder(AFolderId);
    // Just this folder's entry goes, in contrast to DeleteFolder and PurgeCachedFolderTree, which
    // clear the caches as a whole.
    FStores->ForgetItem(mrcFolder, AFolderId);
}

void TRoutedMailRepository::PurgeCachedFolderTree(const Core::TEntityId& AFolderId, const std::string& AAttachmentRoot)
{
    TVelmoraMailboxStore* store = nullptr;
    if (!FStores->TryStoreForFolder(AFolderId, store))
        return;
    store->MailRepository()->PurgeCachedFolderTree(AFolderId, AAttachmentRoot);
    // A whole tree is purged without its ids being reported, so single entries cannot be picked
    // out of the caches.
    FStores->ClearRoutingCaches();
}

void TRoutedMailRepository::PurgeSharedMailboxCache(
    const Core::TEntityId& AAccountId, const std::string& AOwnerAddress, const std::string& AAttachmentRoot)
{
    FStores->StoreForAccount(AAccountId, false)
        .MailRepository()
        ->PurgeSharedMailboxCache(AAccountId, AOwnerAddress, AAttachmentRoot);
    // As with a folder tree, the purged ids are not known here, and every routing entry is
    // dropped.
    FStores->ClearRoutingCaches();
}

std::vector<TMailMessage> TRoutedMailRepository::GetMessages(const Core::TEntityId& AFolderId, const std::string& ASearchText)
{
    // One folder lies in one store, which is what allows the first message's account to stand for
    // the whole list.
    auto messages = RequireFolderStore(AFolderId).MailRepository()->GetMessages(AFolderId, ASearchText);
    RememberMessagesOfFirstAccount(messages);
    return messages;
}

std::vector<TMailMessage> TRoutedMailRepository::GetMessageSummaries(
    const Core::TEntityId& AFolderId, const std::string& ASearchText)
{
    auto messages = RequireFolderStore(AFolderId).MailRepository()->GetMessageSummaries(AFolderId, ASearchText);
    RememberMessagesOfFirstAccount(messages);
    return messages;
}

void TRoutedMailRepository::ForEachMessageExportRow(
    const Core::TEntityId& AFolderId, const std::function<void(const TMailMessage&)>& AEach)
{
    // Rows go from the store straight to AEach and are not collected, so no message ids are
    // remembered on this path.
    RequireFolderStore(AFolderId).MailRepository()->ForEachMessageExportRow(AFolderId, AEach);
}

std::vector<TMailMessage> TRoutedMailRepository::GetFilteredMessageSummaries(const Core::TEntityId& AFolderId,
    const std::string& ASearchText, const Application::TMailSummaryFilter& AFilter,
    Application::TMailSummaryCursor& ACursor, int32_t AMaximum)
{
    // ACursor is passed by reference down to the folder's store. It continues a walk within that
    // folder and should not be carried over to another.
    auto messages = RequireFolderStore(AFolderId).MailRepository()->GetFilteredMessageSummaries(
        AFolderId, ASearchText, AFilter, ACursor, AMaximum);
    RememberMessagesOfFirstAccount(messages);
    return messages;
}

std::vector<TMailMessage> TRoutedMailRepository::GetMessageSyncStates(const Core::TEntityId& AFolderId)
{
    auto messages = RequireFolderStore(AFolderId).MailRepository()->GetMessageSyncStates(AFolderId);
    RememberMessagesOfFirstAccount(messages);
    return messages;
}

bool TRoutedMailRepository::ReadsMessageSyncStateRows(const Core::TEntityId& AFolderId)
{
    // IMailSyncStateRows is an optional interface of a store's mail repository; dynamic_cast gives
    // null when it is not implemented. This method is the question to ask first, because
    // GetMessageSyncStateRows and ReadMessageSyncState throw in that case.
    auto* rows = dynamic_cast<IMailSyncStateRows*>(RequireFolderStore(AFolderId).MailRepository().get());
    return rows && rows->ReadsMessageSyncStateRows(AFolderId);
}

std::vector<TMailSyncStateRow> TRoutedMailRepository::GetMessageSyncStateRows(const Core::TEntityId& AFolderId)
{
    auto* rows = dynamic_cast<IMailSyncStateRows*>(RequireFolderStore(AFolderId).MailRepository().get());
    // An empty list would look like a folder without messages, so a store that cannot read rows is
    // reported as an error.
    if (!rows)
        throw Core::EInvalidOperation("The folder's store reads no message state rows.");
    return rows->GetMessageSyncStateRows(AFolderId);
}

void TRoutedMailRepository::ReleaseSettledStateBarriers(
    const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId, Core::TDateTime AReadSince)
{
    // Without the interface there are no barriers to release and the call does nothing. An unknown
    // folder still throws from RequireFolderStore.
    if (auto* rows = dynamic_cast<IMailSyncStateRows*>(RequireFolderStore(AFolderId).MailRepository().get()))
        rows->ReleaseSettledStateBarriers(AFolderId, AMessageId, AReadSince);
}

bool TRoutedMailRepository::ChangedUnderAnotherServerId(
    const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId, const std::string& AServerId)
{
    auto* rows = dynamic_cast<IMailSyncStateRows*>(RequireFolderStore(AFolderId).MailRepository().get());
    // A store without the interface answers false, the same as one that found no such change.
    return rows && rows->ChangedUnderAnotherServerId(AFolderId, AMessageId, AServerId);
}

void TRoutedMailRepository::DropStateBarriers(const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId)
{
    if (auto* rows = dynamic_cast<IMailSyncStateRows*>(RequireFolderStore(AFolderId).MailRepository().get()))
        rows->DropStateBarriers(AFolderId, AMessageId);
}

IMailSyncStateRows::TQueuedFolderChanges TRoutedMailRepository::QueuedChangesOf(const Core::TEntityId& AFolderId)
{
    auto* rows = dynamic_cast<IMailSyncStateRows*>(RequireFolderStore(AFolderId).MailRepository().get());
    // The fallback is a value-initialized result, so callers need not tell a store without the
    // interface from one with nothing queued.
    return rows ? rows->QueuedChangesOf(AFolderId) : TQueuedFolderChanges {};
}

bool TRoutedMailRepository::DeleteGoneMessageUnlessQueued(const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId)
{
    auto* rows = dynamic_cast<IMailSyncStateRows*>(RequireFolderStore(AFolderId).MailRepository().get());
    // With the interface the store decides, and its answer is passed on: false means the message
    // was not deleted.
    if (rows)
        return rows->DeleteGoneMessageUnlessQueued(AFolderId, AMessageId);
    // Without it there is no way to ask about queued changes, so the cached message is deleted in
    // any case and true is returned.
    RequireFolderStore(AFolderId).MailRepository()->DeleteCachedMessage(AMessageId);
    return true;
}

bool TRoutedMailRepository::ReadMessageSyncState(const Core::TEntityId& AFolderId, int64_t ARow, TMailMessage& AMessage)
{
    auto* rows = dynamic_cast<IMailSyncStateRows*>(RequireFolderStore(AFolderId).MailRepository().get());
    if (!rows)
        throw Core::EInvalidOperation("The folder's store reads no message state rows.");
    // When the store returns false, AMessage is not used for a routing entry.
    if (!rows->ReadMessageSyncState(AFolderId, ARow, AMessage))
        return false;
    // The id is filed under the message's own AccountId, as the caller gave a folder and a row but
    // no account.
    RememberMessages({AMessage}, AMessage.AccountId);
    return true;
}

std::vector<TMailMessage> TRoutedMailRepository::GetMessageSummaryPage(const Core::TEntityId& AFolderId,
    const std::string& ASearchText, int32_t AOffset, int32_t APageSize, int32_t& ATotalCount, bool AUnreadOnly,
    TMailMessageSortField ASortField, bool ASortDescending)
{
    // ATotalCount is filled by the store itself. Paging and sorting both happen there, so nothing
    // has to be merged for a single folder.
    auto messages = RequireFolderStore(AFolderId).MailRepository()->GetMessageSummaryPage(
        AFolderId, ASearchText, AOffset, APageSize, ATotalCount, AUnreadOnly, ASortField, ASortDescending);
    RememberMessagesOfFirstAccount(messages);
    return messages;
}

std::vector<TMailMessage> TRoutedMailRepository::GetMessageSummaryPageForFolders(
    const std::vector<Core::TEntityId>& AFolderIds, const std::string& ASearchText, int32_t AOffset, int32_t APageSize,
    int32_t& ATotalCount, bool AUnreadOnly, TMailMessageSortField ASortField, bool ASortDescending,
    int32_t AKnownTotalCount, bool AProgressiveCount)
{
    // 1.
    if (AOffset < 0)
        throw Core::EArgumentOutOfRangeException("AOffset");
    // Both limits are checked even when the folder list is empty. Further down AOffset is cast to
    // size_t, where a negative value would turn into a huge index.
    if (APageSize <= 0)
        throw Core::EArgumentOutOfRangeException("APageSize");
    // 2.
    std::vector<TMailMessage> result;
    // Set before the early return, so an empty folder list gives an empty page with a total of 0.
    ATotalCount = 0;
    if (AFolderIds.empty())
        return result;

    // 3. One folder: its store answers with every argument unchanged.
    if (AFolderIds.size() == 1) {
        // AKnownTotalCount is used on this path alone. An unknown folder throws here, whereas in a
        // list of several it is simply left out, because no account's folders match it.
        const Core::TEntityId& folderId = AFolderIds.front();
        result = RequireFolderStore(folderId).MailRepository()->GetMessageSummaryPageForFolders(AFolderIds,
            ASearchText, AOffset, APageSize, ATotalCount, AUnreadOnly, ASortField, ASortDescending, AKnownTotalCount,
            AProgressiveCount);
        RememberMessagesOfFirstAccount(result);
        return result;
    }

    // 4.
    std::unordered_set<Core::TEntityId> wanted;
    // The set makes a folder named twice count once; otherwise its messages could appear twice and
    // be counted twice. One malformed id fails the whole call before any store is read.
    for (const Core::TEntityId& id : AFolderIds) {
        if (!Core::IsEntityId(id))
            throw Core::EArgumentException("AFolderIds contains an invalid id.");
        wanted.insert(id);
    }

    // 5. Every store reports its own first AOffset + APageSize rows: in the merged
    //    order no row of a store can come before all of those.
    const int64_t wantedRows = static_cast<int64_t>(AOffset) + APageSize;
    // The stores take an int32_t, so the row count is capped. In the usual case nothing is cut:
    // offset 50 and page size 25 ask every store for 75 rows, since the whole page may come from a
    // single one.
    const auto storeRows = static_cast<int32_t>(std::min<int64_t>(wantedRows, std::numeric_limits<int32_t>::max()));
    std::vector<TMergedPageRow> merged;
    int64_t total = 0;
    for (const TMailAccount& account : FStores->Accounts()) {
        TVelmoraMailboxStore& store = FStores->StoreForAccount(account.Id, false);
        // The account's folders are read to learn which of the wanted ids its store holds. This
        // sorts the ids by store without a lookup for each.
        const auto folders = store.MailRepository()->GetFolders(account.Id);
        RememberFolders(folders, account.Id);
        std::vector<Core::TEntityId> storeFolderIds;
        for (const TMailFolder& folder : folders) {
            if (wanted.contains(folder.Id))
                storeFolderIds.push_back(folder.Id);
        }
        // An account with none of the wanted folders is passed over before a transaction or a page
        // query is started for it.
        if (storeFolderIds.empty())
            continue;

        std::vector<TMergedPageRow> rows;
        int32_t storeTotal = 0;
        {
            // The inner block ends the read transaction before the rows are merged, so it is not
            // held open while other stores are read.
            TReadSnapshot snapshot(store.Database().Connection());
            // Offset 0 because the page start applies to the merged order, not to one store. The
            // -1 stands in place of AKnownTotalCount, which covers all folders together and would
            // be wrong as the total of one store.
            auto messages = store.MailRepository()->GetMessageSummaryPageForFolders(storeFolderIds, ASearchText, 0,
                storeRows, storeTotal, AUnreadOnly, ASortField, ASortDescending, -1, AProgressiveCount);
            // Has to precede the loop below, which moves the messages out and leaves their ids
            // unspecified.
            RememberMessages(messages, account.Id);
            rows.reserve(messages.size());
            for (TMailMessage& message : messages)
                rows.push_back(TMergedPageRow { std::move(message), {}, false });
            // Reads the keys for exactly the rows just fetched, which the comparison of rows from
            // different stores needs. It must stay inside the block of the snapshot.
            ReadStoredSortKeys(store.Database().Connection(), ASortField, rows);
        }
        // Summed in 64 bits: three stores with 1000000000 matches each come to 3000000000, more
        // than an int32_t holds.
        total += storeTotal;
        merged.insert(merged.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    // A sum above the int32_t range is reported as 2147483647 instead of wrapping to a wrong or
    // negative number.
    ATotalCount = static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));

    // 6. Only the rows up to the end of the page need their final places.
    const auto less = [&](const TMergedPageRow& ALeft, const TMergedPageRow& ARight) {
        // Only a result below 0 counts as less, so equal rows are not less than each other, as the
        // sort requires. std::partial_sort is not stable: any fixed order among ties has to come
        // from CompareMergedPageRows.
        return CompareMergedPageRows(ALeft, ARight, ASortField, ASortDescending) < 0;
    };
    // The page may end past the rows there are. With offset 50 and page size 25, 60 merged rows
    // give end 60 and a page of 10 rows; with 40 merged rows end is 40, the copy loop does not run
    // and the page is empty, while ATotalCount keeps its value.
    const size_t end = static_cast<size_t>(std::min<int64_t>(wantedRows, static_cast<int64_t>(merged.size())));
    std::partial_sort(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(end), merged.end(), less);

    // 7.
    for (size_t i = static_cast<size_t>(AOffset); i < end; ++i)
        result.push_back(std::move(merged[i].Message));
    return result;
}

std::vector<TMailMessage> TRoutedMailRepository::GetConversationMessages(const Core::TEntityId& AConversationId)
{
    // A conversation can have messages in several accounts, so every store is asked. The parts are
    // appended store by store and not sorted together.
    std::vector<TMailMessage> result;
    FStores->ForEachStore([&](TVelmoraMailboxStore& AStore) {
        auto messages = AStore.MailRepository()->GetConversationMessages(AConversationId);
        // Called per store and before the move: each part belongs to one account, and after the
        // move the messages no longer hold their ids.
        RememberMessagesOfFirstAccount(messages);
        result.insert(result.end(), std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));
    });
    return result;
}

std::vector<TMailMessage> TRoutedMailRepository::GetMessagesBySendState(TMailSendState AState)
{
    // Works like GetConversationMessages: the caller gets the matching messages of all stores,
    // grouped by store and without a common order.
    std::vector<TMailMessage> result;
    FStores->ForEachStore([&](TVelmoraMailboxStore& AStore) {
        auto messages = AStore.MailRepository()->GetMessagesBySendState(AState);
        RememberMessagesOfFirstAccount(messages);
        result.insert(result.end(), std::make_move_iterator(messages.begin()), std::make_move_iterator(messages.end()));
    });
    return result;
}

bool TRoutedMailRepository::TryGetMessage(const Core::TEntityId& AMessageId, TMailMessage& AMessage)
{
    TVelmoraMailboxStore* store = nullptr;
    if (!FStores->TryStoreForMessage(AMessageId, store)) {
        // Resets the output on a miss, so a caller that reuses the variable does not go on with
        // the previous message.
        AMessage = TMailMessage();
        return false;
    }
    // Finding a store does not yet prove that the message exists; the store's own answer is the
    // result.
    return store->MailRepository()->TryGetMessage(AMessageId, AMessage);
}

std::vector<TMailAttachment> TRoutedMailRepository::GetAttachments(const Core::TEntityId& AMessageId)
{
    // An unknown message throws instead of giving an empty list, which would read as a message
    // without attachments.
    return RequireMessageStore(AMessageId).MailRepository()->GetAttachments(AMessageId);
}

void TRoutedMailRepository::SaveMessage(const TMailMessage& AMessage)
{
    RefuseItemOfAnotherAccount(*FStores, mrcMessage, AMessage.Id, AMessage.AccountId, MessageOfAnotherAccount);
    // Runs after the account check and before RememberItem. The store is picked by
    // AMessage.AccountId, so that field must be filled.
    FStores->StoreForAccount(AMessage.AccountId, true).MailRepository()->SaveMessage(AMessage);
    FStores->RememberItem(mrcMessage, AMessage.Id, AMessage.AccountId);
}

std::unique_ptr<Application::IMailWriteBatch> TRoutedMailRepository::BeginWriteBatch(const Core::TEntityId& AAccountId)
{
    // The batch is bound to the store of the one account given and passes into the caller's
    // ownership.
    return FStores->StoreForAccount(AAccountId, true).MailRepository()->BeginWriteBatch(AAccountId);
}

void TRoutedMailRepository::UpdateMessageSyncState(const TMailMessage& AMessage)
{
    // Routing goes by AccountId and not by message id, so the check is what catches a message that
    // another account's file holds.
    RefuseItemOfAnotherAccount(*FStores, mrcMessage, AMessage.Id, AMessage.AccountId, MessageOfAnotherAccount);
    FStores->StoreForAccount(AMessage.AccountId, false).MailRepository()->UpdateMessageSyncState(AMessage);
}

void TRoutedMailRepository::SaveAttachment(const TMailAttachment& AAttachment)
{
    // An attachment names no account, so its message decides the store. This lookup also has to
    // come before CachedAccount below, which is asked for the account of that same message.
    TVelmoraMailboxStore& store = RequireMessageStore(AAttachment.MessageId);
    RefuseItemOfAnotherAccount(*FStores, mrcAttachment, AAttachment.Id,
        FStores->CachedAccount(mrcMessage, AAttachment.MessageId), AttachmentOfAnotherAccount);
    // Done before the record is saved: if protecting the file throws, no attachment record is
    // written for it.
    ProtectAttachmentFile(AAttachment.LocalPath);
    store.MailRepository()->SaveAttachment(AAttachment);
}

void TRoutedMailRepository::DeleteAttachment(const Core::TEntityId& AAttachmentId)
{
    TVelmoraMailboxStore* store = nullptr;
    // An attachment that no store holds needs no deletion, so the call returns without an error.
    if (!FStores->TryStoreForAttachment(AAttachmentId, store))
        return;
    store->MailRepository()->DeleteAttachment(AAttachmentId);
    FStores->ForgetItem(mrcAttachment, AAttachmentId);
}

void TRoutedMailRepository::SetReadState(const Core::TEntityId& AMessageId, bool AIsRead)
{
    // Changing the state of an unknown message throws, as in SetFlagState and SetCategories, so a
    // lost change does not go unnoticed.
    RequireMessageStore(AMessageId).MailRepository()->SetReadState(AMessageId, AIsRead);
}

void TRoutedMailRepository::SetFlagState(const Core::TEntityId& AMessageId, bool AIsFlagged)
{
    RequireMessageStore(AMessageId).MailRepository()->SetFlagState(AMessageId, AIsFlagged);
}

void TRoutedMailRepository::SetCategories(const Core::TEntityId& AMessageId, const std::string& ACategories)
{
    RequireMessageStore(AMessageId).MailRepository()->SetCategories(AMessageId, ACategories);
}

void TRoutedMailRepository::MoveMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& AFolderId)
{
    TVelmoraMailboxStore& source = RequireMessageStore(AMessageId);
    TVelmoraMailboxStore& target = RequireFolderStore(AFolderId);
    // One store can only move within its own file, so a message of account A and a folder of
    // account B are refused before any write. The routing entry needs no change after a move,
    // because it records the account and not the folder.
    if (&source != &target)
        throw Core::EInvalidOperation(CrossStoreMove);
    source.MailRepository()->MoveMessage(AMessageId, AFolderId);
}

int32_t TRoutedMailRepository::MoveAllMessages(const Core::TEntityId& ASourceFolderId, const Core::TEntityId& ATargetFolderId)
{
    TVelmoraMailboxStore& source = RequireFolderStore(ASourceFolderId);
    TVelmoraMailboxStore& target = RequireFolderStore(ATargetFolderId);
    // The same limit as for a single message; the returned number is the store's own count.
    if (&source != &target)
        throw Core::EInvalidOperation(CrossStoreMove);
    return source.MailRepository()->MoveAllMessages(ASourceFolderId, ATargetFolderId);
}

void TRoutedMailRepository::DeleteMessage(const Core::TEntityId& AMessageId)
{
    RequireMessageStore(AMessageId).MailRepository()->DeleteMessage(AMessageId);
    // The entry is dropped after the deletion, so a deletion that throws leaves the message
    // routable.
    FStores->ForgetItem(mrcMessage, AMessageId);
}

void TRoutedMailRepository::DeleteCachedMessage(const Core::TEntityId& AMessageId)
{
    // Unlike DeleteAttachment, this raises an error when the message is in no store.
    RequireMessageStore(AMessageId).MailRepository()->DeleteCachedMessage(AMessageId);
    FStores->ForgetItem(mrcMessage, AMessageId);
}

std::vector<TMailOperation> TRoutedMailRepository::GetPendingOperations(const Core::TEntityId& AAccountId)
{
    auto operations = FStores->StoreForAccount(AAccountId, false).MailRepository()->GetPendingOperations(AAccountId);
    // Completing, failing or marking an operation later names only its id, so the account is noted
    // here while it is known.
    for (const TMailOperation& operation : operations)
        FStores->RememberItem(mrcOperation, operation.Id, AAccountId);
    return operations;
}

void TRoutedMailRepository::CompleteOperation(const Core::TEntityId& AOperationId)
{
    TVelmoraMailboxStore* store = nullptr;
    if (FStores->TryStoreForOperation(AOperationId, store))
        store->MailRepository()->CompleteOperation(AOperationId);
    // Runs whether or not a store was found: an operation that is gone counts as completed, and
    // its routing entry is of no more use.
    FStores->ForgetItem(mrcOperation, AOperationId);
}

void TRoutedMailRepository::FailOperation(const Core::TEntityId& AOperationId, const std::string& AErrorText)
{
    TVelmoraMailboxStore* store = nullptr;
    // The routing entry stays, in contrast to CompleteOperation, so a later call with the same id
    // still finds its store. An unknown operation is ignored.
    if (FStores->TryStoreForOperation(AOperationId, store))
        store->MailRepository()->FailOperation(AOperationId, AErrorText);
}

bool TRoutedMailRepository::MarkOperationSent(const Core::TEntityId& AOperationId, const std::string& AMark)
{
    TVelmoraMailboxStore* store = nullptr;
    // The && keeps the null store from being used after a failed lookup. False therefore means
    // either an unknown operation or a store that did not set the mark.
    return FStores->TryStoreForOperation(AOperationId, store) && store->MailRepository()->MarkOperationSent(AOperationId, AMark);
}

bool TRoutedMailRepository::MarkOperationSentAsRead(const Domain::TMailOperation& AOperation, const std::string& AMark)
{
    TVelmoraMailboxStore* store = nullptr;
    // Only the id serves the routing; the store receives the whole operation.
    return FStores->TryStoreForOperation(AOperation.Id, store) && store->MailRepository()->MarkOperationSentAsRead(AOperation, AMark);
}

void TRoutedMailRepository::RebaseQueuedOperations(const Core::TEntityId& AMessageId, const Core::TEntityId& AFolderId,
    const std::string& AOldServerId, const std::string& ANewServerId)
{
    // By the folder: the message's row may be gone (a deletion queued after the move).
    TVelmoraMailboxStore* store = nullptr;
    // If the folder is in no store either, there is no queue to rebase and the call ends without
    // an error.
    if (FStores->TryStoreForFolder(AFolderId, store))
        store->MailRepository()->RebaseQueuedOperations(AMessageId, AFolderId, AOldServerId, ANewServerId);
}

// ---- TRoutedCategoryRepository

TRoutedCategoryRepository::TRoutedCategoryRepository(
    std::shared_ptr<Application::ICategoryRepository> AProfile, TVelmoraMailboxStoreManager* AStores)
    : FProfile(std::move(AProfile))
    , FStores(AStores)
{
    // Tested after the move, as the parameter itself is empty by then.
    if (!FProfile)
        throw Core::EArgumentNilException("AProfile");
    if (!FStores)
        throw Core::EArgumentNilException("AStores");
}

std::vector<TCategory> TRoutedCategoryRepository::GetCategories()
{
    // The profile holds the authoritative list; the stores carry copies of categories for their
    // messages.
    return FProfile->GetCategories();
}

std::vector<TCategory> TRoutedCategoryRepository::GetMessageCategories(const Core::TEntityId& AMessageId)
{
    TVelmoraMailboxStore* store = nullptr;
    // No store means no categories, not an error. GetMessageCategoryTexts relies on this to give
    // an unknown message an empty text.
    if (!FStores->TryStoreForMessage(AMessageId, store))
        return {};
    return store->CategoryRepository()->GetMessageCategories(AMessageId);
}

std::vector<std::string> TRoutedCategoryRepository::GetMessageCategoryTexts(const std::vector<Core::TEntityId>& AMessageIds)
{
    std::vector<std::string> result;
    // The result has one text per id, in the order given, with repeated and unknown ids included,
    // so callers can match texts to ids by index.
    result.reserve(AMessageIds.size());
    for (const Core::TEntityId& id : AMessageIds) {
        auto categories = GetMessageCategories(id);
        // Names are ordered without regard to ASCII case, so "work" and "Home" give "Home, work".
        // The stable sort keeps names that differ only in case in the order the store returned
        // them.
        std::stable_sort(categories.begin(), categories.end(), [](const TCategory& ALeft, const TCategory& ARight) {
            return Core::AsciiCompareIgnoreCase(ALeft.Name, ARight.Name) < 0;
        });
        std::string text;
        for (const TCategory& category : categories) {
            if (!text.empty())
                text += ", ";
            text += category.Name;
        }
        result.push_back(std::move(text));
    }
    return result;
}

void TRoutedCategoryRepository::SaveCategory(const TCategory& ACategory)
{
    // The profile is written first; if that throws, no store receives a category that the profile
    // lacks.
    FProfile->SaveCategory(ACategory);
    FStores->ForEachStore([&](TVelmoraMailboxStore& AStore) { AStore.CategoryRepository()->SaveCategory(ACategory); });
}

void TRoutedCategoryRepository::DeleteCategory(const Core::TEntityId& ACategoryId)
{
    // The reverse order of SaveCategory: the profile entry goes last, so if a store fails the
    // category is still listed and the deletion can be repeated.
    FStores->ForEachStore([&](TVelmoraMailboxStore& AStore) { AStore.CategoryRepository()->DeleteCategory(ACategoryId); });
    FProfile->DeleteCategory(ACategoryId);
}

void TRoutedCategoryRepository::AssignToMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& ACategoryId)
{
    // The category is taken from the profile and not from the message's store, whose copy may be
    // missing or out of date. An unknown id throws before any store is touched.
    const auto categories = FProfile->GetCategories();
    auto category = std::find_if(
        categories.begin(), categories.end(), [&](const TCategory& ACandidate) { return ACandidate.Id == ACategoryId; });
    if (category == categories.end())
        throw Core::EInvalidOperation(CategoryNotFound);
    TVelmoraMailboxStore* store = nullptr;
    if (!FStores->TryStoreForMessage(AMessageId, store))
        throw Core::EInvalidOperation(MessageNotFound);
    // The category is written into the message's store first, because the assignment refers to it
    // there and that store may not have it yet, for example if it was added after the category was
    // last saved.
    store->CategoryRepository()->SaveCategory(*category);
    store->CategoryRepository()->AssignToMessage(AMessageId, ACategoryId);
}

void TRoutedCategoryRepository::RemoveFromMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& ACategoryId)
{
    TVelmoraMailboxStore* store = nullptr;
    // A message in no store has no assignment to remove, so this returns quietly, while
    // AssignToMessage throws.
    if (!FStores->TryStoreForMessage(AMessageId, store))
        return;
    store->CategoryRepository()->RemoveFromMessage(AMessageId, ACategoryId);
}

}
