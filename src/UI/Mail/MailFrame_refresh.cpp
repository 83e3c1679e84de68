// Keeping the mail frame current: read marks written by one worker, folder recounts on
// another, the refresh after a synchronisation run, and the texts the frame sets itself.
//
// A recount never overtakes a local read change: it starts only while no read mark is
// being written or waiting, and a result counted before a newer local change (the read
// generation moved) is thrown away and counted again. A read mark that keeps failing is
// given up after a bounded number of attempts, so that it cannot hold back every later
// recount of the session; the user is told that it was not saved.

#include "UI/Mail/MailFrame.h"
#include "UI/Mail/ReadingPaneController.h"

#include "UI/Mail/MailFrameMenus.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Views/FolderNames.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/UiLocalization.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace Velmora::UI {

namespace {

using MailFrameMenus::Item;

// AFolders is taken by value and compacted in place with the erase-remove idiom, so the folders
// that stay keep their order and the caller's list is not touched.
std::vector<Domain::TMailFolder> ShownInNavigation(std::vector<Domain::TMailFolder> AFolders)
{
    AFolders.erase(std::remove_if(AFolders.begin(), AFolders.end(),
                       [](const Domain::TMailFolder& AFolder) { return !Domain::IsFolderShownInNavigation(AFolder); }),
        AFolders.end());
    return AFolders;
}

// Compares the ids position by position, because folder groups are matched to accounts by index.
// The same two accounts in swapped order, {a, b} against {b, a}, therefore count as different.
bool SameAccounts(const std::vector<Domain::TMailAccount>& A, const std::vector<Domain::TMailAccount>& B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i].Id != B[i].Id)
            return false;
    return true;
}

}

// ---- Read state

int32_t TVelmoraFrame::ApplyPendingReadStates(std::vector<Domain::TMailMessage>& AMessages, std::vector<std::string>& ATexts) const
{
    // With no mark waiting, a freshly loaded page already agrees with the local state and both
    // vectors stay exactly as they came. Otherwise the store may still report a message as unread
    // that the user has read, and the loop below corrects the page before it is shown.
    if (FPendingReadStateIds.empty() || AMessages.empty())
        return 0;
    const bool unreadOnly = FMessageList->Model().UnreadOnly();
    int32_t removed = 0;
    size_t kept = 0;
    // Compacts both vectors in place, with kept as the next free slot. Example with the unread
    // filter on and b pending: [a, b, c] drops b, moves c to index 1, is cut to two entries and
    // returns 1. Without the filter b stays, is set to read, and the result is 0.
    for (size_t i = 0; i < AMessages.size(); ++i) {
        const bool pending = std::find(FPendingReadStateIds.begin(), FPendingReadStateIds.end(), AMessages[i].Id)
            != FPendingReadStateIds.end();
        if (pending && unreadOnly) {
            ++removed;
            continue;
        }
        if (pending)
            AMessages[i].IsRead = true;
        // While nothing has been dropped yet, both indexes are equal and the guard prevents an
        // element from being moved onto itself, which could empty it.
        if (kept != i) {
            AMessages[kept] = std::move(AMessages[i]);
            // The texts run parallel to the messages but may be fewer. Since kept is smaller than
            // i here, a valid i makes the target slot valid too.
            if (i < ATexts.size())
                ATexts[kept] = std::move(ATexts[i]);
        }
        ++kept;
    }
    AMessages.resize(kept);
    // Brings the texts to the same length as the messages; if there were fewer, the new ones are
    // empty strings.
    ATexts.resize(kept);
    return removed;
}

// Changes the state only in what the frame shows and counts; writing it to the store is left to
// the callers. A message that is not in the shown list, or already has the wanted state, ends the
// call at once, so calling it twice does not move the unread count twice.
void TVelmoraFrame::ApplyMessageReadState(const Core::TEntityId& AMessageId, bool AIsRead)
{
    const std::vector<Domain::TMailMessage>& shown = Messages();
    const auto message = std::find_if(
        shown.begin(), shown.end(), [&](const Domain::TMailMessage& AMessage) { return AMessage.Id == AMessageId; });
    if (message == shown.end() || message->IsRead == AIsRead)
        return;
    const size_t index = static_cast<size_t>(message - shown.begin());
    for (auto& group : FFolderGroups)
        for (Domain::TMailFolder& folder : group)
            if (folder.Id == message->FolderId) {
                const int32_t before = folder.UnreadCount;
                // The count never goes below zero. Reading a message takes 3 to 2, but a folder
                // already at 0 stays at 0, and then the generation does not move either.
                folder.UnreadCount = std::max(0, before + (AIsRead ? -1 : 1));
                if (folder.UnreadCount != before) {
                    // A recount started before this point carries the older generation, and
                    // ApplyFolderCountRefreshResult discards it instead of bringing the old number
                    // back.
                    ++FReadStateGeneration;
                    FFolderTree->UpdateFolderData(FFolderGroups);
                    FFolderTree->update();
                }
            }
    FReadingPaneController->ApplyMessageReadState(AMessageId, AIsRead);
    // The list's record is the frame's: it changes there.
    FMessageList->Model().SetMessageRead(static_cast<int32_t>(index), AIsRead);
    FMessageList->update();
    // Under the unread filter the row leaves the list or comes back: the count is the
    // count of the rows shown.
    if (FMessageList->Model().UnreadOnly()) {
        FTotalMessageCount = std::max(0, FTotalMessageCount + (AIsRead ? -1 : 1));
        UpdateCountLabelTotal();
    }
    Domain::TMailMessage selected;
    if (TryGetSelectedMessageSummary(selected) && selected.Id == AMessageId)
        UpdateMessageCommandTexts(Messages()[index]);
    // Stored only after the list, the folder count and the total have been changed.
    StoreFolderViewCache();
    if (OnMessageCountsChanged)
        OnMessageCountsChanged();
}

// Sets only the folder's unread count to zero; the message rows are not touched here.
// OnMessageCountsChanged is called even when the count was already zero.
void TVelmoraFrame::ApplyFolderAllRead(const Core::TEntityId& AFolderId)
{
    bool changed = false;
    for (auto& group : FFolderGroups)
        for (Domain::TMailFolder& folder : group)
            if (folder.Id == AFolderId && folder.UnreadCount != 0) {
                folder.UnreadCount = 0;
                changed = true;
            }
    if (changed) {
        // Raised once per call, which is enough to outdate a recount that is still running.
        ++FReadStateGeneration;
        FFolderTree->UpdateFolderData(FFolderGroups);
        FFolderTree->update();
    }
    if (OnMessageCountsChanged)
        OnMessageCountsChanged();
}

// The display changes first and the write follows on a worker, so the user does not wait for the
// store. For a message already read neither step runs, which avoids needless writes.
void TVelmoraFrame::MarkMessageReadImmediately(const Core::TEntityId& AMessageId)
{
    const std::vector<Domain::TMailMessage>& shown = Messages();
    const auto message = std::find_if(
        shown.begin(), shown.end(), [&](const Domain::TMailMessage& AMessage) { return AMessage.Id == AMessageId; });
    if (message == shown.end() || message->IsRead)
        return;
    ApplyMessageReadState(AMessageId, true);
    QueueReadStateWrite(AMessageId);
}

// Queues a mark for the store and starts the writer if it is idle. Nothing is queued without a
// database file, so the recounts that RefreshFolderCounts then makes directly are not held back by
// waiting marks.
void TVelmoraFrame::QueueReadStateWrite(const Core::TEntityId& AMessageId)
{
    if (FDestroying || Core::TrimCopy(FDatabaseFile).empty() || !Core::IsEntityId(AMessageId))
        return;
    // Read again after having been set to unread: the note to restore the unread state has to go,
    // or the end of the running write would undo the user's latest choice.
    std::erase(FReadMarksTakenBack, AMessageId);
    // An id stands in the queue at most once. If its mark is being written right now, the result
    // of that write settles the new request as well, since both store the same state.
    if (std::find(FPendingReadStateIds.begin(), FPendingReadStateIds.end(), AMessageId) == FPendingReadStateIds.end())
        FPendingReadStateIds.push_back(AMessageId);
    StartPendingReadStateWrite();
}

// Acts only on an id still in the queue. The mark being written is among them, because
// StartPendingReadStateWrite copies the front id and leaves it there until the result arrives.
void TVelmoraFrame::TakeBackReadMark(const Core::TEntityId& AMessageId)
{
    // A read mark of the message still on its way would land after the unread state the
    // user sets now and undo it: a queued one leaves the queue, and after one being written
    // the unread state is written again.
    auto pending = std::find(FPendingReadStateIds.begin(), FPendingReadStateIds.end(), AMessageId);
    if (pending == FPendingReadStateIds.end())
        return;
    FPendingReadStateIds.erase(pending);
    // A running write is not interrupted. The id is noted instead, and ApplyReadStateWriteResult
    // stores the unread state once the write has ended.
    if (FReadStateWriteThread && FReadStateWriteId == AMessageId)
        FReadMarksTakenBack.push_back(AMessageId);
    else if (FReadStateFailedId == AMessageId) {
        // A mark waiting for its retry: its failures go with it.
        FReadStateFailedId.clear();
        FReadStateFailures = 0;
    }
}

// Writes one mark at a time, the one at the front of the queue. The id stays queued during the
// write, which also keeps recounts from starting; ApplyReadStateWriteResult removes it and calls
// this method again for the next one.
void TVelmoraFrame::StartPendingReadStateWrite()
{
    if (FDestroying || FReadStateWriteThread || FPendingReadStateIds.empty())
        return;
    // File, id and writer are copied into the job, so the worker does not read frame members that
    // may change while it runs.
    const std::string file = FDatabaseFile;
    const Core::TEntityId id = FPendingReadStateIds.front();
    FReadStateWriteId = id;
    TReadStateWriter writer = FReadStateWriter;
    // A writer set on the frame takes precedence, then a repository from the opener, and only then
    // a context of its own on the database file.
    if (!writer) {
        TMailRepositoryOpener opener = FOpener;
        writer = [opener](const std::string& AFile, const Core::TEntityId& AId) {
            if (opener) {
                opener(AFile)->SetReadState(AId, true);
                return;
            }
            // A read mark the user made goes ahead of synchronisation writes.
            Infrastructure::TVelmoraContext context(AFile, false, Infrastructure::vwpInteractive, nullptr);
            context.FMailRepository->SetReadState(AId, true);
        };
    }
    // Shared by the worker part and the completion part of the job, so the text outlives whichever
    // of the two is released first.
    auto error = std::make_shared<std::string>();
    FReadStateWriteThread = std::make_unique<TVelWorkerJob>(this,
        [writer, file, id, error](TVelWorkerJob&) {
            try {
                writer(file, id);
            } catch (const std::exception& AError) {
                *error = AError.what();
                // An empty text means success to ApplyReadStateWriteResult, so an exception
                // without a message still needs some text.
                if (error->empty())
                    *error = "error";
            } catch (...) {
                *error = "error";
            }
        },
        [this, id, error](TVelWorkerJob* AJob) { ApplyReadStateWriteResult(AJob, id, *error); });
    FReadStateWriteThread->Start(QThread::NormalPriority);
}

void TVelmoraFrame::ApplyReadStateWriteResult(TVelWorkerJob* AJob, const Core::TEntityId& AMessageId, const std::string& AError)
{
    if (FDestroying)
        return;
    // The finished job has to be released before anything below starts the next write or a
    // recount, because both return at once while FReadStateWriteThread is set.
    if (FReadStateWriteThread.get() == AJob) {
        FReadStateWriteThread->Wait();
        FReadStateWriteThread->DropQueuedCalls();
        FReadStateWriteThread.reset();
    }
    // Marked unread while this mark was written: the unread state comes last, whatever the
    // write did, and a failed one is not tried again.
    const bool takenBack = std::erase(FReadMarksTakenBack, AMessageId) > 0;
    if (takenBack) {
        // Written through the frame's own repository after the worker has ended, so the order in
        // the store is read first, unread last. The call after it changes nothing if the row
        // already shows as unread.
        if (FRepository)
            FRepository->SetReadState(AMessageId, false);
        ApplyMessageReadState(AMessageId, false);
    }
    auto pending = std::find(FPendingReadStateIds.begin(), FPendingReadStateIds.end(), AMessageId);
    if (!AError.empty() && !takenBack) {
        // Failures are counted for one message at a time; a failure of a different id starts again
        // at 1. As a failed mark stays at the front, its attempts normally follow one another.
        if (FReadStateFailedId == AMessageId) {
            ++FReadStateFailures;
        } else {
            FReadStateFailedId = AMessageId;
            FReadStateFailures = 1;
        }
        // The attempt that reaches the limit is the last one. With a limit of 3, for example,
        // failures 1 and 2 would each lead to a retry and failure 3 would give the mark up.
        if (FReadStateFailures < MaxReadStateWriteAttempts) {
            if (pending == FPendingReadStateIds.end())
                FPendingReadStateIds.insert(FPendingReadStateIds.begin(), AMessageId);
            // Waits 750 ms before the next attempt. The mark remains queued meanwhile, so recounts
            // stay held back, and a newly queued mark starts the writer earlier, again with this
            // failed one first.
            FReadStateRetryTimer->start(750);
            StartPendingFolderCountRefresh();
            return;
        }
        // Given up: the mark leaves the queue so that recounts and later marks go on; the
        // recount then shows the count the store really holds.
        if (pending != FPendingReadStateIds.end())
            FPendingReadStateIds.erase(pending);
        FReadStateFailedId.clear();
        FReadStateFailures = 0;
        if (OnStatusText)
            OnStatusText(QString::fromStdString(
                LocalizedText("mailFrame.readStateFailed", "Der Lesestatus konnte nicht gespeichert werden: ") + AError));
        // Asks for a recount, which starts at once if no other mark waits. Otherwise the request
        // stays noted, the next write starts, and the recount follows when the queue is empty.
        RefreshFolderCounts();
        StartPendingReadStateWrite();
        StartPendingFolderCountRefresh();
        return;
    }
    // Reached after a successful write or a mark taken back. Only now does the id leave the queue,
    // so that until this point a loaded page is still corrected by ApplyPendingReadStates.
    if (pending != FPendingReadStateIds.end())
        FPendingReadStateIds.erase(pending);
    if (FReadStateFailedId == AMessageId) {
        FReadStateFailedId.clear();
        FReadStateFailures = 0;
    }
    RefreshFolderCounts();
    // Announced only when a state was stored, not after a failed attempt or a mark that was given
    // up.
    if (OnMailOperationQueued)
        OnMailOperationQueued();
    StartPendingReadStateWrite();
    StartPendingFolderCountRefresh();
}

void TVelmoraFrame::ReadStateRetryTimerTimer()
{
    // Stopped first so that one start of the timer gives one retry; a further failure starts it
    // again.
    FReadStateRetryTimer->stop();
    StartPendingReadStateWrite();
}

// ---- Refresh

void TVelmoraFrame::Refresh()
{
    if (FRepository)
        ReloadMailboxData();
}

void TVelmoraFrame::RefreshMessageList()
{
    if (FRepository)
        ScheduleMessageListReload();
}

// With a database file the count runs on a worker and this call only notes the request. Several
// requests during a running count therefore melt into a single further one. Without a file the
// folders are read here, directly from FRepository, and applied before the call returns.
void TVelmoraFrame::RefreshFolderCounts()
{
    if (!FRepository)
        return;
    if (!Core::TrimCopy(FDatabaseFile).empty()) {
        FFolderCountRefreshPending = true;
        StartPendingFolderCountRefresh();
        return;
    }
    TFolderCountResult result;
    result.Accounts = FAccounts;
    for (const Domain::TMailAccount& account : FAccounts)
        result.FolderGroups.push_back(ShownInNavigation(FRepository->GetFolders(account.Id)));
    result.Favorites = FRepository->GetFavoriteFolderIds();
    // Taken directly before applying, so a result counted in this thread is not mistaken for an
    // outdated one.
    result.ReadStateGeneration = FReadStateGeneration;
    ApplyFolderCountRefreshResult(nullptr, result);
}

// Starts the noted recount only when all conditions hold: no recount or read mark being worked on,
// no mark waiting, and a database file. If one fails, the request normally stays noted, and the
// methods that finish a write or a count call this again.
void TVelmoraFrame::StartPendingFolderCountRefresh()
{
    if (FDestroying || !FFolderCountRefreshPending || FFolderCountThread || FReadStateWriteThread
        || !FPendingReadStateIds.empty() || Core::TrimCopy(FDatabaseFile).empty())
        return;
    // Cleared before the job starts, so a request that arrives during the count sets it anew and
    // is served afterwards rather than lost.
    FFolderCountRefreshPending = false;
    const bool initial = FInitialAccountRefreshPending;
    FInitialAccountRefreshPending = false;
    FInitialAccountRefreshActive = initial;
    // Without accounts there is nothing to count, except on the initial run, which reads the
    // accounts themselves from the store.
    if (FAccounts.empty() && !initial)
        return;
    auto result = std::make_shared<TFolderCountResult>();
    result->Accounts = FAccounts;
    result->Initial = initial;
    // Stamped before the worker reads anything. Example: the count starts at generation 7, the
    // user reads a message and the generation becomes 8; the result still says 7 and is dropped.
    result->ReadStateGeneration = FReadStateGeneration;
    const std::string file = FDatabaseFile;
    FFolderCountThread = std::make_unique<TVelWorkerJob>(this,
        [this, file, result](TVelWorkerJob& AJob) {
            // Termination is checked between the reads, so a stopped job ends after the current
            // query instead of going through all accounts.
            if (AJob.Terminated())
                return;
            try {
                auto repository = OpenWorkerRepository(file);
                if (AJob.Terminated())
                    return;
                if (result->Initial)
                    result->Accounts = repository->GetAccounts();
                // Sized in advance so that group i belongs to account i; the code that applies the
                // result relies on this pairing.
                result->FolderGroups.resize(result->Accounts.size());
                for (size_t i = 0; i < result->Accounts.size(); ++i) {
                    if (AJob.Terminated())
                        return;
                    result->FolderGroups[i] = ShownInNavigation(repository->GetNavigationFolders(result->Accounts[i].Id));
                }
                if (AJob.Terminated())
                    return;
                result->Favorites = repository->GetFavoriteFolderIds();
            } catch (const std::exception& AError) {
                result->Error = AError.what();
                if (result->Error.empty())
                    result->Error = "error";
            } catch (...) {
                result->Error = "error";
            }
        },
        [this, result](TVelWorkerJob* AJob) {
            if (AJob->Terminated())
                return;
            ApplyFolderCountRefreshResult(AJob, *result);
        });
    FFolderCountThread->Start(QThread::NormalPriority);
}

// Takes over a finished count. AJob is null when RefreshFolderCounts counted directly, and then
// there is no worker to release. The contents of AResult are moved out, so it must not be used
// afterwards.
void TVelmoraFrame::ApplyFolderCountRefreshResult(TVelWorkerJob* AJob, TFolderCountResult& AResult)
{
    if (FDestroying)
        return;
    if (AJob != nullptr && FFolderCountThread.get() == AJob) {
        FFolderCountThread->Wait();
        FFolderCountThread->DropQueuedCalls();
        FFolderCountThread.reset();
    }
    // The initial result replaces accounts, folders and favourites as a whole, so it is not
    // compared with the current generation or account list. On an error the data stay as they are
    // and only the status text is set.
    if (AResult.Initial) {
        FInitialAccountRefreshActive = false;
        if (AResult.Error.empty())
            ApplyMailboxData(std::move(AResult.Accounts), std::move(AResult.FolderGroups), std::move(AResult.Favorites));
        else if (OnStatusText)
            OnStatusText(QString::fromStdString(AResult.Error));
    } else {
        if (AResult.ReadStateGeneration != FReadStateGeneration || FReadStateWriteThread || !FPendingReadStateIds.empty()) {
            // Counted before a local read change: count again once the writes are done.
            ++FDiscardedFolderCountResults;
            FFolderCountRefreshPending = true;
        } else if (AResult.Error.empty() && SameAccounts(AResult.Accounts, FAccounts)) {
            ++FAppliedFolderCountResults;
            TVelmoraFolderGroups& groups = AResult.FolderGroups;
            groups.resize(FAccounts.size());
            bool found = false;
            // For the unified inbox, the first account that has an inbox supplies the current
            // account and folder ids. Otherwise the selected folder is only looked up, to learn
            // whether it still exists.
            if (FUnifiedInboxSelected) {
                for (size_t i = 0; i < groups.size() && !found; ++i)
                    for (const Domain::TMailFolder& folder : groups[i])
                        if (folder.Kind == Domain::mfkInbox) {
                            FAccountId = FAccounts[i].Id;
                            FFolderId = folder.Id;
                            found = true;
                            break;
                        }
            } else {
                for (size_t i = 0; i < groups.size() && !found; ++i)
                    if (FAccounts[i].Id == FAccountId)
                        found = std::any_of(groups[i].begin(), groups[i].end(),
                            [&](const Domain::TMailFolder& AFolder) { return AFolder.Id == FFolderId; });
            }
            // The selected folder is gone, so a new one is chosen: the same account if it is still
            // there, else the first whose provider is not "local", else the first of all. With
            // providers {local, imap} and an unknown account id, index 1 is taken.
            if (!found) {
                FUnifiedInboxSelected = false;
                int64_t index = -1;
                for (size_t i = 0; i < FAccounts.size() && index < 0; ++i)
                    if (FAccounts[i].Id == FAccountId)
                        index = static_cast<int64_t>(i);
                for (size_t i = 0; i < FAccounts.size() && index < 0; ++i)
                    if (!Core::AsciiEqualsIgnoreCase(FAccounts[i].Provider, "local"))
                        index = static_cast<int64_t>(i);
                if (index < 0 && !FAccounts.empty())
                    index = 0;
                if (index >= 0) {
                    FAccountId = FAccounts[index].Id;
                    const auto& group = groups[index];
                    auto inbox = std::find_if(group.begin(), group.end(),
                        [](const Domain::TMailFolder& AFolder) { return AFolder.Kind == Domain::mfkInbox; });
                    // Prefers the inbox, then the first folder of the group. An account without
                    // folders gives an empty id, and the selection further down is then skipped.
                    FFolderId = inbox != group.end() ? inbox->Id : group.empty() ? Core::TEntityId {} : group.front().Id;
                }
            }
            // The tree is given the groups before they are moved into the frame; after the move
            // the local reference no longer holds them.
            const bool inPlace = FFolderTree->UpdateFolderData(groups);
            FFolderGroups = std::move(groups);
            // The tree is filled anew when it could not take the data in place or the selection
            // had to change. The favourites just read are passed on only in this case.
            if (!inPlace || !found)
                SetMailboxDataOnTree(AResult.Favorites);
            FFolderTree->update();
            if (!found && Core::IsEntityId(FFolderId)) {
                // The new selection takes the place of the list reload that was waiting, so the
                // request below is not made as well.
                FRefreshMessageListAfterFolderCounts = false;
                ApplyFolderSelection(true);
            }
        }
        // Runs for dropped and failed counts too, so new messages still reach the list when the
        // folder numbers have to wait.
        if (FRefreshMessageListAfterFolderCounts) {
            FRefreshMessageListAfterFolderCounts = false;
            RequestMessageListLoad(1, true);
        }
        if (OnMessageCountsChanged)
            OnMessageCountsChanged();
    }
    // Serves a discarded result or a request that came during the count. If a mark is still being
    // written, the call returns and the end of that write tries again.
    if (FFolderCountRefreshPending)
        StartPendingFolderCountRefresh();
}

// Brings counts and list up to date after a run. Without a database file both are refreshed
// separately; with one, the list reload normally waits for the recount, and
// ApplyFolderCountRefreshResult triggers it.
void TVelmoraFrame::RefreshAfterSynchronization(bool ASignalWhenApplied)
{
    if (FDestroying || !FRepository)
        return;
    if (ASignalWhenApplied)
        FSynchronizationRefreshRequested = true;
    if (Core::TrimCopy(FDatabaseFile).empty()) {
        RefreshFolderCounts();
        RefreshMessageList();
        return;
    }
    if (!FAccounts.empty()) {
        if (FReadStateWriteThread || !FPendingReadStateIds.empty()) {
            // The recount waits for the writes; the list does not.
            FRefreshMessageListAfterFolderCounts = false;
            RequestMessageListLoad(1, true);
        } else {
            FRefreshMessageListAfterFolderCounts = true;
        }
    }
    RefreshFolderCounts();
}

// ---- Localisation

void TVelmoraFrame::RefreshLocalization()
{
    // Each entry holds a panel id, the key of its caption and the German text passed along with
    // that key. Ids without a panel in the dock manager are skipped.
    const std::pair<const char*, std::pair<const char*, const char*>> panels[] = {
        { "mail-folders", { "mailFrame.dock.folders", "Ordner" } },
        { "mail-list", { "mailFrame.dock.messages", "Nachrichten" } },
        { "mail-preview", { "mailFrame.dock.preview", "Vorschau" } },
    };
    if (FDockManager != nullptr)
        for (const auto& [id, caption] : panels)
            if (velDockManager::TvelDockPanel* panel = FDockManager->FindPanel(id))
                panel->SetCaption(LocalizedText(caption.first, caption.second));
    // The result of Item is used without a null check, so the names given here must match those of
    // the menu entries.
    Item(FMessageContextMenu, "SendToOneNoteContextItem")
        ->setText(LocalizedQText("mailFrame.sendToOneNote", "An Notizdienst senden"));
    Item(FMessageContextMenu, "VotingInformationContextItem")
        ->setText(LocalizedQText("mailFrame.votingInformation", "Abstimmungsinformationen"));
    Item(FMessageContextMenu, "SendAgainContextItem")->setText(LocalizedQText("mailFrame.message.sendAgain", "Erneut senden"));
    Item(FMessageContextMenu, "FileAsSentContextItem")
        ->setText(LocalizedQText("mailFrame.message.fileAsSent", "Als gesendet ablegen"));
    // The reading pane's bar and the header of its message, in the new language.
    if (FReadingPaneView != nullptr)
        FReadingPaneView->RefreshLocalization();
    FReadingPaneController->RefreshLocalization();
    FillSearchScopeItems();
    UpdateSearchPrompt();
    MessageListViewChanged();
    // The count's designed text ("0 Elemente") was just translated over the counted one.
    UpdateCountLabel();
    QAction* favorite = Item(FFolderContextMenu, "FavoriteFolderContextItem");
    QAction* deleteAll = Item(FFolderContextMenu, "DeleteAllFolderContextItem");
    if (FFolderTree->Model().UnifiedInboxSelected()) {
        FFolderTitleLabel->setText(LocalizedQText("mailFrame.unifiedInboxTitle", "Posteingang – Alle Postfächer"));
        favorite->setText(LocalizedQText("mailFrame.unifiedInboxMenu", "Zusammengefasster Posteingang"));
        deleteAll->setText(LocalizedQText("mailFrame.deleteAllItems", "Alle Elemente löschen"));
    } else if (FRepository && !FAccountId.empty()) {
        // No account is chosen before the first folder list has come.
        favorite->setText(FFolderTree->Model().SelectedIsFavorite()
                ? LocalizedQText("mailFrame.removeFromFavorites", "Aus Favoriten entfernen")
                : LocalizedQText("mailFrame.addToFavorites", "Zu Favoriten hinzufügen"));
        // Looks up the selected folder to build its title, because the shown name and the wording
        // of the delete command depend on the folder itself. If it is not found, both texts stay
        // as they are.
        for (const Domain::TMailFolder& folder : FRepository->GetFolders(FAccountId))
            if (folder.Id == FFolderId) {
                FFolderTitleLabel->setText(QString::fromStdString(ShownFolderName(folder)));
                if (OnFolderTitleChanged)
                    OnFolderTitleChanged();
                deleteAll->setText(folder.Kind == Domain::mfkDeleted
                        ? LocalizedQText("mailFrame.emptyTrash", "Papierkorb leeren")
                        : LocalizedQText("mailFrame.deleteAllItems", "Alle Elemente löschen"));
                break;
            }
    }
    // The commands for the selected message have texts that depend on its state, so they are set
    // again from the message.
    Domain::TMailMessage selected;
    if (TryGetSelectedMessageSummary(selected))
        UpdateMessageCommandTexts(selected);
}

}
