/*
 * Turns a folder command into store writes, a dialog or a queued request, then brings the view up
 * to date. FolderCommandRequested fetches the selected folder once and passes it to the private
 * helpers; the ribbon handlers with bodies of their own go to the view themselves. Small changes
 * are written directly through the mail store, while deleting a user folder or clearing a folder's
 * content only queues a request that a worker carries out later. The refresh comes after the
 * write, and a sync is requested last. The timer decision at the end shares no state with the
 * commands.
 */
#include "UI/Shell/FolderCommands.h"

#include "Application/Contracts.h"
#include "Application/Rules/RuleEngine.h"
#include "Application/SearchFolders/SearchFolderService.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Views/FolderNames.h"
#include "UI/Views/RaisedTexts.h"
#include "UI/Views/UiLocalization.h"

#include <unordered_map>

namespace Velmora::UI {

namespace {

// Fills each "%d" of AText in order.
// A result line with a count: the text of the count's plural form in the interface language
// (the German text says both forms at once).
std::string CountedText(const char* AKeyOne, const char* AKeyOther, std::string_view AGerman, int64_t ACount)
{
    // Before the localization is set up the German plural rule applies, in keeping with the German
    // fallback text.
    const std::string tag = LocalizationInitialized() ? LocalizationCatalog().CurrentTag() : std::string("de");
    // Only two texts exist per result: a count in the category vpcOne takes AKeyOne, and every
    // other category shares AKeyOther. In German 1 takes the first, 0 and 5 the second.
    const bool one = Core::PluralCategory(tag, ACount) == Core::vpcOne;
    return LocalizedFormat(one ? AKeyOne : AKeyOther, AGerman, { ACount });
}

std::string WithName(std::string_view AText, const std::string& AName) { return Core::FormatMessage(AText, { AName }); }

// The time a message counts by in its conversation.
Core::TDateTime MessageTime(const Domain::TMailMessage& AMessage)
{
    // A message without a received time counts by its sent time. The result is still None when
    // both are missing, so callers have to test for that before comparing.
    return AMessage.ReceivedUtc.IsNone() ? AMessage.SentUtc : AMessage.ReceivedUtc;
}

}

// The context's pointers are not owned and must stay valid as long as this object. View and Mails
// are needed by the commands without a null test, while Prompts, Dialogs and the callbacks may be
// absent, each command then doing less or nothing.
TVelFolderCommands::TVelFolderCommands(TVelFolderCommandContext AContext)
    : FContext(std::move(AContext))
{
}

void TVelFolderCommands::Status(const std::string& AText)
{
    if (FContext.SetStatusText)
        FContext.SetStatusText(AText);
}

// Callers request a sync after their local writes, so that the run finds the change already
// stored.
void TVelFolderCommands::RequestSync()
{
    if (FContext.RequestPreferredFolderSync)
        FContext.RequestPreferredFolderSync();
}

void TVelFolderCommands::NewFolderButtonClick()
{
    Core::TEntityId account = FContext.View->CurrentAccountId();
    if (!Core::IsEntityId(account) || !FContext.Dialogs)
        return;
    // The dialog creates and stores the folder itself; the returned record is not needed here,
    // since the refresh reloads the tree.
    Domain::TMailFolder created;
    if (!FContext.Dialogs->BeginNew(account, "", created))
        return;
    FContext.View->Refresh();
    Status(LocalizedText("folder.status.created", "Ordner wurde erstellt."));
    RequestSync();
}

// Proposes a definition from the current account, folder and search box, lets the dialog change it
// in place, and stores it twice: as a folder for the tree and as a definition for the
// search-folder service.
void TVelFolderCommands::NewSearchFolderButtonClick()
{
    if (FContext.ActivateMailModule)
        FContext.ActivateMailModule();
    Core::TEntityId account = FContext.View->CurrentAccountId();
    if (!Core::IsEntityId(account) || !FContext.Dialogs)
        return;
    Domain::TOutlookSearchFolder definition;
    // The id is made before the dialog opens because the folder record below takes it over.
    // Renaming and deleting find the definition by this shared id.
    definition.Id = Core::NewEntityId();
    definition.AccountId = account;
    definition.Name = LocalizedText("searchFolder.defaultName", "Neuer Suchordner");
    definition.QueryText = Core::TrimCopy(FContext.View->SearchBoxText());
    definition.Scope = Domain::sfsCurrentMailbox;
    definition.RootFolderId = FContext.View->CurrentFolderId();
    definition.IncludeAttachments = true;
    definition.IncludeProperties = true;
    definition.IsEnabled = true;
    definition.SortOrder = 950;
    // The provider comes from the account with the same id, compared without regard to case. When
    // no account matches, the definition keeps its default provider.
    for (const Domain::TMailAccount& candidate : FContext.Mails->GetAccounts())
        if (Core::AsciiEqualsIgnoreCase(candidate.Id, account)) {
            definition.Provider = candidate.Provider;
            break;
        }
    // Nothing has been stored up to here, so a cancelled dialog leaves no trace.
    if (!FContext.Dialogs->EditSearchFolder(definition))
        return;
    Domain::TMailFolder folder;
    folder.Id = definition.Id;
    folder.AccountId = definition.AccountId;
    folder.DisplayName = definition.Name;
    folder.Kind = Domain::mfkSearch;
    // The query is kept in the folder's sync token behind a fixed prefix: the query "invoice"
    // gives "saved-search:invoice".
    folder.SyncToken = "saved-search:" + definition.QueryText;
    folder.SortOrder = definition.SortOrder;
    FContext.Mails->SaveFolder(folder);
    FContext.SearchFolders->Save(definition);
    FContext.View->Refresh();
    Status(WithName(LocalizedText("searchFolder.saved", "Suchordner „%s“ wurde gespeichert."), definition.Name));
    // Only a roaming definition gives the server something to learn; a local one is complete once
    // saved.
    if (definition.IsRoaming)
        RequestSync();
}

// Shared end of every folder edit. The dialog has already changed the folder, so only what hangs
// on it is left: the search definition's name, the view and the sync.
void TVelFolderCommands::FinishFolderEdit(const Domain::TMailFolder& AEdited, bool ASyncAlways)
{
    if (AEdited.Kind == Domain::mfkSearch && FContext.SearchFolders) {
        // Each definition is a copy, so the new name takes effect only through the Save below.
        for (Domain::TOutlookSearchFolder definition : FContext.SearchFolders->Definitions(AEdited.AccountId))
            if (definition.Id == AEdited.Id) {
                definition.Name = AEdited.DisplayName;
                // Only a roaming definition that already has a server id is marked as awaiting an
                // update. One without a server id has no server copy yet that could be out of
                // date.
                if (definition.IsRoaming && !Core::TrimCopy(definition.ServerId).empty())
                    definition.LastError = "pending-update";
                FContext.SearchFolders->Save(definition);
                break;
            }
    }
    FContext.View->Refresh();
    Status(LocalizedText("folder.status.updated", "Ordner wurde aktualisiert."));
    // A search folder requests a sync even when ASyncAlways is false.
    if (ASyncAlways || AEdited.Kind == Domain::mfkSearch)
        RequestSync();
}

void TVelFolderCommands::RenameFolderButtonClick()
{
    Domain::TMailFolder folder, edited;
    if (!FContext.View->TryGetSelectedFolder(folder) || !FContext.Dialogs)
        return;
    // With false, renaming an ordinary folder here requests no sync of its own; the folder tree's
    // rename goes through FolderCommandRequested and passes true.
    if (FContext.Dialogs->BeginEdit(folder, edited))
        FinishFolderEdit(edited, false);
}

void TVelFolderCommands::ToggleFavoriteButtonClick()
{
    FContext.View->ToggleSelectedFolderFavorite();
    Status(LocalizedText("folder.status.favoritesUpdated", "Favoriten wurden aktualisiert."));
}

void TVelFolderCommands::FolderPropertiesButtonClick()
{
    Domain::TMailFolder folder;
    if (!FContext.View->TryGetSelectedFolder(folder))
        return;
    // The folder dialog where it exists; else the folder's facts as a text.
    if (FContext.Dialogs) {
        Domain::TMailFolder edited;
        if (FContext.Dialogs->BeginEdit(folder, edited))
            FinishFolderEdit(edited, true);
        return;
    }
    // Counted by the store, not by reading the folder's records.
    int32_t total = 0;
    // A page of a single record is enough, because only the total handed back through the
    // reference is used.
    FContext.Mails->GetMessageSummaryPage(folder.Id, "", 0, 1, total, false, Domain::mmsReceived, true);
    const int64_t count = total;
    std::string text = ShownFolderName(folder) + "\r\n\r\n"
        + LocalizedFormat("folder.properties.messages", "Nachrichten: %d", { count }) + "\r\n"
        + LocalizedFormat("folder.properties.unread", "Ungelesen: %d", { folder.UnreadCount }) + "\r\n"
        + LocalizedFormat("folder.properties.serverId", "Server-ID: %s", { folder.ServerId }) + "\r\n"
        + LocalizedFormat("folder.properties.syncState", "Synchronisationsstatus: %s", { folder.SyncToken });
    if (FContext.Prompts)
        FContext.Prompts->Info(LocalizedText("mail.folder.properties", "Ordnereigenschaften"), text);
}

// Writes only the messages that are still unread, so the count reported is the number changed:
// with 10 messages of which 3 are unread, 3 are written and the status says 3.
void TVelFolderCommands::MarkAllReadButtonClick()
{
    Domain::TMailFolder folder;
    if (!FContext.View->TryGetSelectedFolder(folder))
        return;
    int64_t count = 0;
    {
        // The list records (the same messages as the full ones) carry the read state; the
        // writes go in one transaction.
        std::unique_ptr<Application::IMailWriteBatch> batch = FContext.Mails->BeginWriteBatch(folder.AccountId);
        for (const Domain::TMailMessage& message : FContext.Mails->GetMessageSummaries(folder.Id, ""))
            if (!message.IsRead) {
                FContext.Mails->SetReadState(message.Id, true);
                ++count;
            }
        // The store may hand out no batch; the writes then stand on their own. The enclosing block
        // ends the batch before the view reads the store again.
        if (batch)
            batch->Commit();
    }
    // With nothing changed there is nothing to send, so the sync is left out. The refreshes below
    // run in either case and correct counts that were out of date.
    if (count > 0) {
        FContext.View->ApplyFolderAllRead(folder.Id);
        RequestSync();
    }
    FContext.View->RefreshFolderCounts();
    FContext.View->RefreshMessageList();
    Status(CountedText("folder.markAllRead.doneOne", "folder.markAllRead.done", "%d Nachricht(en) wurden als gelesen markiert.", count));
}

// Prefers the background runner and uses the caller's thread only when the context has none.
// FRulesRunning keeps a second run from starting while the first is under way.
void TVelFolderCommands::RunRulesNowButtonClick()
{
    Domain::TMailFolder folder;
    if (FRulesRunning || !FContext.View->TryGetSelectedFolder(folder))
        return;
    if (FContext.RunRulesInBackground) {
        // A large folder is read and filed on a thread of its own; the list and the counts
        // follow when it is done.
        const bool started = FContext.RunRulesInBackground(folder.Id, [this](int64_t ACount, const std::string& AError) {
            // Runs on the window's thread once the run has ended, with or without an error. It
            // uses this object, which therefore has to outlive the run. Messages filed before an
            // error have moved too, so the view is refreshed before the error is looked at.
            FRulesRunning = false;
            FContext.View->RefreshFolderCounts();
            FContext.View->RefreshMessageList();
            if (!AError.empty())
                Status(LocalizedText("mail.rules.failed", "Regeln konnten nicht angewendet werden: ") + LocalizedRaisedText(AError));
            else
                Status(CountedText("folder.rules.appliedOne", "folder.rules.applied", "Regeln wurden auf %d Nachricht(en) angewendet.", ACount));
        });
        // The flag is set only after a successful start, so a refused start does not block the
        // command for good. The runner must call back after it has returned; an earlier call would
        // clear the flag before it is set here.
        if (started) {
            FRulesRunning = true;
            Status(LocalizedText("mail.rules.running", "Regeln werden angewendet …"));
        }
        // A runner that cannot start ends the command; the rules are not run on the window's
        // thread instead.
        return;
    }
    if (!FContext.Rules)
        return;
    int64_t count = 0;
    // Every message handed to the engine is counted, whether or not a rule matched it.
    for (Domain::TMailMessage& message : FContext.Mails->GetMessages(folder.Id, "")) {
        FContext.Rules->ProcessMessage(message);
        ++count;
    }
    FContext.View->RefreshFolderCounts();
    FContext.View->RefreshMessageList();
    Status(CountedText("folder.rules.appliedOne", "folder.rules.applied", "Regeln wurden auf %d Nachricht(en) angewendet.", count));
}

// The first folder of the kind mfkDeleted decides. AFolderId may be used only when the result is
// true, since it is also written when that folder's id turns out to be invalid.
bool TVelFolderCommands::TryGetDeletedItemsFolder(const Core::TEntityId& AAccountId, Core::TEntityId& AFolderId)
{
    for (const Domain::TMailFolder& folder : FContext.Mails->GetFolders(AAccountId))
        if (folder.Kind == Domain::mfkDeleted) {
            AFolderId = folder.Id;
            return Core::IsEntityId(AFolderId);
        }
    return false;
}

void TVelFolderCommands::CleanUpFolder(const Domain::TMailFolder& AFolder)
{
    Core::TEntityId trash;
    // Cleaning up needs a target other than the folder itself, so the command does nothing on
    // Deleted Items or in an account without one.
    if (!TryGetDeletedItemsFolder(AFolder.AccountId, trash) || trash == AFolder.Id)
        return;
    // The latest time of each conversation, read once per conversation. A message goes
    // only when its conversation holds a later one, so every thread keeps its newest.
    std::unordered_map<std::string, Core::TDateTime> latest;
    int64_t moved = 0;
    // The moves go in one transaction.
    std::unique_ptr<Application::IMailWriteBatch> batch = FContext.Mails->BeginWriteBatch(AFolder.AccountId);
    for (const Domain::TMailMessage& message : FContext.Mails->GetMessageSummaries(AFolder.Id, "")) {
        // Without a time nothing says what is later; such a message stays.
        if (!Core::IsEntityId(message.ConversationId) || MessageTime(message).IsNone())
            continue;
        auto found = latest.find(message.ConversationId);
        if (found == latest.end()) {
            // The newest time is taken over the whole conversation within this account, not just
            // this folder, so a later reply filed elsewhere also lets an older message here go.
            Core::TDateTime newest;
            for (const Domain::TMailMessage& member : FContext.Mails->GetConversationMessages(message.ConversationId))
                if (member.AccountId == AFolder.AccountId && MessageTime(member) > newest)
                    newest = MessageTime(member);
            found = latest.emplace(message.ConversationId, newest).first;
        }
        // Strictly earlier, so messages sharing the newest time all stay. For times 9:00, 10:00
        // and 11:00 in one conversation, the first two move and the count is 2.
        if (MessageTime(message) < found->second) {
            FContext.Mails->MoveMessage(message.Id, trash);
            ++moved;
        }
    }
    if (batch)
        batch->Commit();
    // The batch is released before the view reads the folder again, so the refresh does not run
    // inside it.
    batch.reset();
    FContext.View->RefreshFolderCounts();
    FContext.View->RefreshMessageList();
    Status(CountedText("folder.cleanup.movedOne", "folder.cleanup.moved", "Ordner aufgeräumt: %d Element(e) verschoben.", moved));
    if (moved > 0)
        RequestSync();
}

// A search folder is removed at once and without a question, through its service and the local
// store. A user folder is confirmed first and then queued; other kinds are left alone.
void TVelFolderCommands::DeleteFolder(const Domain::TMailFolder& AFolder)
{
    if (AFolder.Kind == Domain::mfkSearch) {
        FContext.SearchFolders->Delete(AFolder.Id);
        FContext.Mails->DeleteCachedFolder(AFolder.Id);
        FContext.View->Refresh();
        Status(LocalizedText("folder.status.searchFolderDeleted", "Suchordner wurde gelöscht."));
        RequestSync();
        return;
    }
    // Standard folders are never deleted.
    if (AFolder.Kind != Domain::mfkCustom || !FContext.EnqueueMutation)
        return;
    // The folder goes with its sub-folders and every message in them: ask first.
    if (!FContext.Prompts
        || !FContext.Prompts->Confirm(LocalizedText("mailDelete.folderConfirm.title", "Ordner löschen"),
            WithName(LocalizedText("mailDelete.folderConfirm.question",
                         "Möchten Sie den Ordner „%s“ mit allen Unterordnern und Nachrichten wirklich löschen?"),
                AFolder.DisplayName)))
        return;
    TMailMutationRequest request;
    request.Action = mmaDeleteFolder;
    request.AccountId = AFolder.AccountId;
    request.SourceFolderId = AFolder.Id;
    // True means only that the request was accepted, hence a status that speaks of a deletion in
    // progress.
    if (FContext.EnqueueMutation(request))
        Status(LocalizedText("mailDelete.folderQueued", "Ordner wird vollständig gelöscht …"));
    else
        Status(LocalizedText("mailDelete.folderQueueFailed", "Der Ordner konnte nicht zum Löschen vorgemerkt werden."));
}

// Empties the folder in one of two ways: Deleted Items is erased permanently after a confirmation,
// any other folder's content moves to Deleted Items without one. Both share the optimistic
// clearing and the queueing at the end.
void TVelFolderCommands::DeleteAll(const Domain::TMailFolder& AFolder)
{
    TMailMutationRequest request;
    request.AccountId = AFolder.AccountId;
    request.SourceFolderId = AFolder.Id;
    // Both branches set all four before they are read, so the shared ending can report the outcome
    // in the words of the chosen action.
    const char *queuedKey, *queuedText, *failedKey, *failedText;
    if (AFolder.Kind == Domain::mfkDeleted) {
        if (!FContext.Prompts
            || !FContext.Prompts->Confirm(LocalizedText("mailFrame.emptyTrash.title", "Papierkorb leeren"),
                LocalizedText("mailFrame.emptyTrash.confirm", "Möchten Sie den Papierkorb wirklich endgültig leeren?")))
            return;
        if (!FContext.EnqueueMutation)
            return;
        request.Action = mmaEmptyTrash;
        request.DeletePermanently = true;
        queuedKey = "mailDelete.emptyQueued";
        queuedText = "Papierkorb ist sofort leer; endgültiges Löschen und Serverabgleich laufen weiter …";
        failedKey = "mailDelete.emptyQueueFailed";
        failedText = "Der Papierkorb konnte nicht zum Leeren vorgemerkt werden.";
    } else {
        // Without a Deleted Items folder there is no target, and the command ends before the view
        // is touched.
        Core::TEntityId trash;
        if (!TryGetDeletedItemsFolder(AFolder.AccountId, trash) || !FContext.EnqueueMutation)
            return;
        request.Action = mmaMoveAll;
        request.TargetFolderId = trash;
        queuedKey = "mailDelete.folderContentQueued";
        queuedText = "Ordner ist sofort leer; das Verschieben in den Papierkorb läuft weiter …";
        failedKey = "mailDelete.folderContentQueueFailed";
        failedText = "Der Ordnerinhalt konnte nicht zum Löschen vorgemerkt werden.";
    }
    // The view is cleared before the request is queued, so the folder looks empty without waiting
    // for the worker. For Deleted Items the target id is left unset, as nothing is moved.
    FContext.View->ApplyOptimisticFolderClear(AFolder.Id, request.TargetFolderId, request.DeletePermanently);
    if (FContext.EnqueueMutation(request)) {
        Status(LocalizedText(queuedKey, queuedText));
        return;
    }
    // The request was refused, so no worker will ever report back: the optimistic mark has to be
    // taken off here, and the reload brings the messages back into view.
    FContext.View->CompleteOptimisticFolderClear(AFolder.Id);
    FContext.View->RefreshAfterSynchronization();
    Status(LocalizedText(failedKey, failedText));
}

// Covers exactly the commands that FolderCommandRequested carries out through the folder dialog; a
// new one of that sort belongs in both switches. True for the others does not promise an effect,
// as a folder must still be selected.
bool TVelFolderCommands::CanRun(TVelmoraFolderCommand ACommand) const
{
    switch (ACommand) {
    case mfcNewSubfolder:
    case mfcCopy:
    case mfcRename:
    case mfcMove:
    case mfcProperties:
        return FContext.Dialogs != nullptr && FContext.Dialogs->FolderDialogAvailable();
    default:
        return true;
    }
}

void TVelFolderCommands::FolderCommandRequested(TVelmoraFolderCommand ACommand)
{
    Domain::TMailFolder folder;
    if (!FContext.View->TryGetSelectedFolder(folder))
        return;
    Domain::TMailFolder result;
    switch (ACommand) {
    case mfcOpenWindow:
        if (FContext.ActivateMailModule)
            FContext.ActivateMailModule();
        FContext.View->FocusFrame();
        Status(LocalizedFormat("folder.status.opened", "Ordner „%s“ ist geöffnet.", { ShownFolderName(folder) }));
        break;
    case mfcNewSubfolder:
        if (FContext.Dialogs && FContext.Dialogs->BeginNew(folder.AccountId, folder.Id, result)) {
            FContext.View->Refresh();
            Status(LocalizedText("folder.status.subfolderCreated", "Unterordner wurde erstellt."));
            RequestSync();
        }
        break;
    case mfcCopy:
        if (FContext.Dialogs && FContext.Dialogs->BeginCopy(folder, result)) {
            FContext.View->Refresh();
            Status(LocalizedFormat("folder.status.copying", "Ordner „%s“ wird auf dem Server kopiert …", { result.DisplayName }));
            RequestSync();
        }
        break;
    // One dialog serves renaming, moving and properties, so the three end alike and always request
    // a sync.
    case mfcRename:
    case mfcMove:
    case mfcProperties:
        if (FContext.Dialogs && FContext.Dialogs->BeginEdit(folder, result))
            FinishFolderEdit(result, true);
        break;
    case mfcDelete:
        DeleteFolder(folder);
        break;
    case mfcMarkAllRead:
        MarkAllReadButtonClick();
        break;
    case mfcCleanUp:
        CleanUpFolder(folder);
        break;
    case mfcDeleteAll:
        DeleteAll(folder);
        break;
    }
}

// Works on its argument alone and keeps no state, so the caller has to set the interval and clear
// InitialSyncPending itself.
TVelSyncTimerDecision DecideSyncTimerTick(const TVelSyncTimerTick& ATick)
{
    TVelSyncTimerDecision decision;
    // Switched even when this tick's run is skipped.
    if (ATick.InitialSyncPending)
        decision.NewIntervalMs = SyncTimerRegularIntervalMs;
    // Any single gate stops the run, independently of the interval. A first tick while offline
    // gives 120000 ms and no run; a later tick with no gate set gives 0, which keeps the interval,
    // and starts one.
    decision.StartSendReceive
        = !ATick.ComposeWindowVisible && !ATick.ShuttingDown && !ATick.MailOperationBusy && !ATick.WorkOffline;
    return decision;
}

}
