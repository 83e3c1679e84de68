// The upload of an Exchange account's queued local changes before the run reads from the
// server: mail operations (read state, flag, categories, moves, deletions, folder
// changes) and PIM operations (saving and deleting contacts, tasks, notes and
// appointments). Each operation is completed or failed on its own.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Application/OutlookContracts.h"
#include "Core/SyncSchedule.h"
#include "Core/Utf8.h"
#include "Domain/PimEntities.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/ExchangeMailConflicts.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Mail/EmptiedTrash.h"
#include "Infrastructure/Mail/MovedMessages.h"
#include "Infrastructure/Pim/OwnMailboxItems.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <optional>
#include <set>

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;

namespace {

// True for an empty text and for one of white space only, so an ID of blanks counts as no ID.
bool Blank(std::string_view AText) { return Core::Trim(AText).empty(); }

// Asks the repository on each call and keeps no copy, which lets adopt compare a folder's present
// state with an earlier one. An invalid ID gives nullopt without a query, an unknown one after the
// search.
std::optional<TMailFolder> LocalFolder(Application::IMailRepository& AMails, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId)
{
    if (!Core::IsEntityId(AFolderId))
        return std::nullopt;
    for (TMailFolder& folder : AMails.GetFolders(AAccountId))
        if (folder.Id == AFolderId)
            return std::move(folder);
    return std::nullopt;
}

// The photo a contact keeps locally until the server has it, as an attachment to upload.
TOutlookItemAttachment PhotoAttachment(const TContact& AContact)
{
    TOutlookItemAttachment a;
    a.Id = Core::NewEntityId();
    a.ItemId = AContact.Id;
    a.ItemKind = "contact";
    a.FileName = StorageFiles::ExtractFileName(Core::Trim(AContact.PhotoPath));
    // The type follows from the extension alone, whatever its case: "face.PNG" gives image/png,
    // any other extension or none gives image/jpeg. The file itself is not opened here.
    a.ContentType = Core::AsciiEqualsIgnoreCase(StorageFiles::ExtractFileExt(a.FileName), ".png") ? "image/png" : "image/jpeg";
    a.LocalPath = Core::TrimCopy(AContact.PhotoPath);
    a.IsContactPhoto = true;
    a.SyncState = oassPendingUpload;
    return a;
}

}

// Looks for the result of an earlier copy request so that a repeated operation does not make a
// second folder. An empty result tells the caller to send the copy. With a source "Invoices"
// copied locally as "Invoices old", a server folder of either name matches, provided no local
// folder holds its server ID; the first match wins.
std::string TExchangePimSynchronizer::FindSentFolderCopy(TExchangeSyncRun& ARun, const TMailOperation& AOperation, const TMailFolder& ACopy)
{
    std::set<std::string> known;
    std::string sourceName;
    for (const TMailFolder& folder : FMails->GetFolders(ARun.AccountId())) {
        known.insert(Core::TrimCopy(folder.ServerId));
        // MessageServerId names the source folder here. If no local folder has that ID any more,
        // sourceName stays empty and only the copy's own name can match.
        if (Core::TrimCopy(folder.ServerId) == Core::TrimCopy(AOperation.MessageServerId))
            sourceName = folder.DisplayName;
    }
    for (const TEwsFolderSummary& entry : ARun.Client->GetMailFolderHierarchy(ARun.EwsUrl, ""))
        if (!known.count(Core::TrimCopy(entry.ServerId)) && (entry.DisplayName == ACopy.DisplayName || (!sourceName.empty() && entry.DisplayName == sourceName)))
            return entry.ServerId;
    return {};
}

// Works through the queue in the order the repository returns it. An operation ends in
// CompleteOperation or FailOperation unless Follow or a cancellation leaves it waiting, and an
// error in one does not stop the next.
void TExchangePimSynchronizer::UploadPendingMailOperations(TExchangeSyncRun& ARun)
{
    TExchangeEwsClient& client = *ARun.Client;
    const std::string& url = ARun.EwsUrl;
    // The parent of a created, moved or copied folder: its local parent's server folder,
    // or the mailbox's message root for a folder at the top.
    auto parentOf = [&](const TMailFolder& AFolder) {
        // A folder whose ParentId is no entity ID counts as a top folder. A valid parent without a
        // server ID raises, which fails the operation rather than putting the folder in the wrong
        // place.
        std::string parent = Core::IsEntityId(AFolder.ParentId) ? EwsFolderIdForLocalFolder(ARun, AFolder.ParentId) : "msgfolderroot";
        if (Blank(parent))
            throw Core::EInvalidOperation("Der Exchange-Zielordner ist noch nicht zugeordnet.");
        return parent;
    };
    // A folder the server made for a local one gets only the server's answer written back:
    // the user may have renamed, moved or deleted the folder meanwhile. A deleted folder's
    // deletion found no server folder to name, so the new one goes now; a renamed or moved
    // one is followed there.
    auto adopt = [&](const TMailFolder& ABefore, const std::string& AServerId) {
        TMailFolder made = ABefore;
        // The ID is written before the row is read again, so a change made while the server was
        // working shows up in the comparison with ABefore. For example, a folder sent as "A" and
        // renamed to "B" meanwhile is made as "A" and then renamed on the server.
        made.ServerId = AServerId;
        made.SyncToken = "ews-folder:1";
        if (!FMails->UpdateFolderSyncState(made)) {
            client.DeleteFolder(url, AServerId, false);
            return;
        }
        std::optional<TMailFolder> now = LocalFolder(*FMails, ARun.AccountId(), ABefore.Id);
        if (!now)
            return;
        if (now->DisplayName != ABefore.DisplayName)
            client.RenameFolder(url, AServerId, now->DisplayName);
        if (now->ParentId != ABefore.ParentId)
            client.MoveFolder(url, AServerId, parentOf(*now));
    };
    TMovedMessages moved;
    for (TMailOperation operation : FMails->GetPendingOperations(ARun.AccountId())) {
        if (IsCancellationRequested())
            break;
        // A false result passes over the operation without completing or failing it here. The call
        // has to come before the switch, because the IDs used there are those of the operation
        // after Follow.
        if (!moved.Follow(operation))
            continue;
        try {
            switch (operation.Kind) {
            case mokSetRead:
                client.SetMessageRead(url, operation.MessageServerId, operation.BoolValue);
                break;
            case mokSetFlag:
                client.SetMessageFlagged(url, operation.MessageServerId, operation.BoolValue);
                break;
            case mokMove: {
                // The folder's current server ID comes first; the text stored with the operation
                // serves only when the local folder has none. Without either the move fails before
                // any request goes out.
                std::string target = EwsFolderIdForLocalFolder(ARun, operation.TargetFolderId);
                if (Blank(target))
                    target = Core::TrimCopy(operation.TextValue);
                if (target.empty())
                    throw Core::EInvalidOperation("Der Exchange-Zielordner ist nicht zugeordnet.");
                // The result of the move goes to FollowMovedItem together with moved, the same
                // object that later operations of this loop pass through in Follow. The callback
                // deletes a local message row along with its files under the account's attachment
                // root.
                FollowMovedItem(*FMails, moved, operation, client.MoveMessage(url, operation.MessageServerId, target),
                    [&](const Core::TEntityId& ARow) { DeleteCachedImapMessage(*FMails, AttachmentRootFor(ARun.AccountId()), ARow); });
                break;
            }
            case mokDelete:
                client.DeleteMessage(url, operation.MessageServerId);
                break;
            case mokDeleteFolder:
                client.DeleteFolder(url, operation.MessageServerId, false);
                break;
            case mokEmptyTrash: {
                std::string trash = EwsFolderIdForLocalFolder(ARun, operation.SourceFolderId);
                if (Blank(trash))
                    throw Core::EInvalidOperation("Der Exchange-Papierkorb ist nicht zugeordnet.");
                const TEmptiedTrash emptied = ReadEmptiedTrash(operation.TextValue);
                // Without a recorded list the whole trash folder is emptied, including what
                // arrived after the user's command.
                if (!emptied.Listed) {
                    client.EmptyFolder(url, trash);
                    break;
                }
                // What the trash held when the user emptied it, never what reached it later;
                // an item or folder gone since needs nothing more.
                for (const std::string& folder : emptied.FolderServerIds)
                    try {
                        client.DeleteFolder(url, folder, true);
                    } catch (const std::exception& AError) {
                        // Any other error leaves the loop and fails the whole operation. If it
                        // runs again, entries already deleted are reported as missing and passed
                        // over, so a half-finished list can be continued.
                        if (!Core::IsMissingFolderError(AError.what()) && !Core::IsMissingItemError(AError.what(), 0))
                            throw;
                    }
                for (const std::string& item : emptied.ServerIds)
                    try {
                        client.DeleteMessage(url, item);
                    } catch (const std::exception& AError) {
                        if (!Core::IsMissingItemError(AError.what(), 0))
                            throw;
                    }
                break;
            }
            case mokCreateFolder: {
                std::optional<TMailFolder> folder = LocalFolder(*FMails, ARun.AccountId(), operation.MessageId);
                // A folder that is gone locally, or already has a server ID, needs no request; the
                // break still leads to CompleteOperation. This keeps a repeated operation from
                // creating the folder twice.
                if (!folder || !Blank(folder->ServerId))
                    break;
                // parentOf is evaluated before CreateFolder is called, so an unmapped parent
                // raises while nothing has been made on the server yet.
                adopt(*folder, client.CreateFolder(url, parentOf(*folder), folder->DisplayName));
                break;
            }
            case mokRenameFolder:
                // The name is read from the store now, not from the operation, so two queued
                // renames both send the latest name. A folder no longer in the store completes
                // without a request.
                if (std::optional<TMailFolder> folder = LocalFolder(*FMails, ARun.AccountId(), operation.MessageId))
                    client.RenameFolder(url, operation.MessageServerId, folder->DisplayName);
                break;
            case mokMoveFolder:
                if (std::optional<TMailFolder> folder = LocalFolder(*FMails, ARun.AccountId(), operation.MessageId))
                    client.MoveFolder(url, operation.MessageServerId, parentOf(*folder));
                break;
            case mokCopyFolder:
                if (std::optional<TMailFolder> copy = LocalFolder(*FMails, ARun.AccountId(), operation.TargetFolderId)) {
                    // Resolved before the mark is set and the copy is sent, so a missing parent
                    // leaves no trace on either side.
                    const std::string parent = parentOf(*copy);
                    // A copy sent before (its answer lost, or the program ended before it)
                    // may stand on the server already: a folder the store does not know, under
                    // the copy's name or still under the source's, is that copy.
                    std::string created = Blank(operation.SentMark) ? std::string() : FindSentFolderCopy(ARun, operation, *copy);
                    if (created.empty()) {
                        // The mark must be stored before the request. If the program ends between
                        // the two, the next attempt searches first, finds nothing and copies; if
                        // it ends after the request, the search can find the folder.
                        FMails->MarkOperationSent(operation.Id, "copy");
                        created = client.CopyFolder(url, operation.MessageServerId, parent);
                    }
                    // A fresh copy may still carry the source's name. It gets the local one before
                    // adopt, which compares only local states and would not notice the difference.
                    client.RenameFolder(url, created, copy->DisplayName);
                    adopt(*copy, created);
                }
                break;
            case mokSetCategories:
                client.SetMessageCategories(url, operation.MessageServerId, operation.TextValue);
                break;
            }
            // Each case that leaves the switch by break arrives here, also when there was nothing
            // to send. Only an exception avoids it.
            FMails->CompleteOperation(operation.Id);
        } catch (const std::exception& e) {
            std::string error = e.what();
            // The server no longer has the message or folder: nothing is left to change.
            if ((operation.Kind == mokDeleteFolder && Core::IsMissingFolderError(error)) || Core::IsMissingItemError(error, operation.AttemptCount)) {
                FMails->CompleteOperation(operation.Id);
                continue;
            }
            if (FOutlookFeatures)
                RecordMailConflict(ARun.AccountId(), operation, error,
                    [&](const TOutlookConflict& AConflict) { FOutlookFeatures->SaveConflict(AConflict); });
            FMails->FailOperation(operation.Id, error);
            RecordSyncError("Exchange-Serveränderung", error);
        }
    }
    // What still waits, so that the server's state does not overwrite it in this run.
    ARun.PendingOperations = FMails->GetPendingOperations(ARun.AccountId());
}

// Sends the stored entity, not a snapshot from the operation: two queued saves of one contact both
// send its present state. An entity that no longer exists locally completes without a request.
void TExchangePimSynchronizer::UploadPendingPimOperations(TExchangeSyncRun& ARun)
{
    if (!FPimOperations)
        return;
    TExchangeEwsClient& client = *ARun.Client;
    const std::string& url = ARun.EwsUrl;
    for (const TPimOperation& operation : FPimOperations->GetPending(ARun.AccountId())) {
        if (IsCancellationRequested())
            break;
        try {
            // Deletions are tested first because they need no local row, only the server ID. A
            // blank one names nothing on the server, so the operation simply completes.
            if (operation.OperationKind == pokDelete) {
                if (!Blank(operation.ServerId)) {
                    if (operation.EntityKind == pekAppointment)
                        client.DeleteAppointment(url, operation.ServerId, operation.BoolValue);
                    else
                        client.DeletePimItem(url, operation.ServerId);
                }
            } else if (operation.EntityKind == pekContact) {
                TContact contact;
                if (FContacts->TryGetContact(operation.EntityId, contact)) {
                    client.SaveContact(url, contact);
                    // Comes before SaveSynchronizedContact, so that an owner address set here is
                    // stored with the row.
                    ClaimForOwnMailbox(contact.OwnerAddress, ARun.Account.EmailAddress);
                    // Only a photo marked as pending and with a local path is uploaded. It needs
                    // the contact's server ID, so the contact has to be saved on the server first;
                    // clearing the mark keeps a later run from uploading the same photo again.
                    if (Core::AsciiEqualsIgnoreCase(contact.PhotoETag, "pending-upload") && !Blank(contact.PhotoPath)) {
                        TOutlookItemAttachment photo = PhotoAttachment(contact);
                        client.CreatePimAttachment(url, contact.ServerId, photo);
                        contact.PhotoServerId = "ews-contact-photo-pending";
                        contact.PhotoETag.clear();
                    }
                    SynchronizeContactPhoto(client, url, ARun.AccountId(), contact);
                    FContacts->SaveSynchronizedContact(contact);
                }
            } else if (operation.EntityKind == pekTask) {
                TMailTask task;
                if (FTasks->TryGetTask(operation.EntityId, task)) {
                    client.SaveTask(url, task);
                    // Stored before the attachments are matched. If that step raises, the
                    // operation fails but the task's synchronized row is kept; notes and
                    // appointments follow the same order.
                    FTasks->SaveSynchronizedTask(task);
                    SynchronizePimAttachments(client, url, ARun.AccountId(), task.Id, "task", task.ServerId, task.HasAttachments);
                }
            } else if (operation.EntityKind == pekNote) {
                TNote note;
                if (FNotes->TryGetNote(operation.EntityId, note)) {
                    client.SaveNote(url, note);
                    ClaimForOwnMailbox(note.OwnerAddress, ARun.Account.EmailAddress);
                    FNotes->SaveSynchronizedNote(note);
                    SynchronizePimAttachments(client, url, ARun.AccountId(), note.Id, "note", note.ServerId, note.HasAttachments);
                }
            } else if (operation.EntityKind == pekAppointment) {
                TAppointment appointment;
                if (FCalendar->TryGetAppointment(operation.EntityId, appointment)) {
                    TMailCalendar calendar;
                    // The calendar decides the server folder, so its absence raises before
                    // anything is sent.
                    if (!FCalendar->TryGetCalendar(appointment.CalendarId, calendar))
                        throw Core::EInvalidOperation("Der Kalender des zu speichernden Termins fehlt.");
                    std::string folder = Core::TrimCopy(calendar.ServerId);
                    // A calendar without a server ID of its own falls back to the folder name
                    // "calendar".
                    client.SaveAppointment(url, appointment, folder.empty() ? "calendar" : folder);
                    FCalendar->SaveSynchronizedAppointment(appointment);
                    SynchronizePimAttachments(
                        client, url, ARun.AccountId(), appointment.Id, "appointment", appointment.ServerId, appointment.HasAttachments);
                }
            }
            FPimOperations->Complete(operation.Id);
        } catch (const std::exception& e) {
            // The error is kept with the operation and also reported for the run; the loop then
            // goes on with the next entry.
            FPimOperations->Fail(operation.Id, e.what());
            RecordSyncError("Exchange-PIM-Änderung", e.what());
        }
    }
}

}
