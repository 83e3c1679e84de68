// The upload of pending local mail and PIM operations of a Microsoft 365 account run: each
// queued operation becomes its Graph call; an item the server no longer has completes the
// operation, any other failure keeps it queued (attempt count raised). A failed mail
// operation that is a conflict leaves one conflict record whose id is stable per
// operation; a failed PIM operation counts as a run error.

#include "Infrastructure/Graph/GraphSynchronizer.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/ExchangeMailConflicts.h"
#include "Infrastructure/Graph/GraphSyncRun.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Mail/EmptiedTrash.h"
#include "Infrastructure/Pim/OwnMailboxItems.h"

#include <map>
#include <optional>
#include <set>

namespace Velmora::Infrastructure {

using Domain::TMailFolder;
using Domain::TMailOperation;
using Domain::TPimOperation;

namespace {

bool ContainsAny(std::string_view AText, std::initializer_list<std::string_view> ANeedles)
{
    for (std::string_view needle : ANeedles)
        if (Core::AsciiFindIgnoreCase(AText, needle) != std::string_view::npos)
            return true;
    return false;
}


constexpr const char* ParentNotMapped = "Der serverseitige Zielordner ist noch nicht zugeordnet.";

}

std::optional<TMailFolder> TMicrosoftGraphSynchronizer::TryGetLocalFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId)
{
    if (!Core::IsEntityId(AFolderId))
        return std::nullopt;
    for (TMailFolder& folder : FMails->GetFolders(AAccountId))
        if (Core::AsciiEqualsIgnoreCase(folder.Id, AFolderId))
            return folder;
    return std::nullopt;
}

// The server id under which a folder with AParentId lives: "msgfolderroot" (or empty when
// AEmptyForRoot) for the top level, else the parent's server id, which must exist.
std::string TMicrosoftGraphSynchronizer::ServerParentOf(const Core::TEntityId& AAccountId, const Core::TEntityId& AParentId, bool AEmptyForRoot)
{
    if (!Core::IsEntityId(AParentId))
        return AEmptyForRoot ? std::string() : std::string("msgfolderroot");
    std::optional<TMailFolder> parent = TryGetLocalFolder(AAccountId, AParentId);
    if (!parent || Blank(parent->ServerId))
        throw Core::EInvalidOperation(ParentNotMapped);
    return parent->ServerId;
}

// A folder the server made for a local one gets only the server's answer written back: the
// user may have renamed, moved or deleted the folder meanwhile. A deleted folder's deletion
// found no server folder to name, so the new one goes now; a renamed or moved one is
// followed there.
void TMicrosoftGraphSynchronizer::AdoptServerFolder(TGraphSyncRun& ARun, const TMailFolder& ABefore, const std::string& AServerId)
{
    TMicrosoftGraphClient& client = *ARun.Client;
    TMailFolder made = ABefore;
    made.ServerId = AServerId;
    made.SyncToken = "graph-folder:1";
    if (!FMails->UpdateFolderSyncState(made)) {
        client.DeleteFolder(AServerId);
        return;
    }
    std::optional<TMailFolder> now = TryGetLocalFolder(ARun.AccountId, ABefore.Id);
    if (!now)
        return;
    if (now->DisplayName != ABefore.DisplayName)
        client.RenameFolder(AServerId, now->DisplayName);
    if (now->ParentId != ABefore.ParentId)
        client.MoveFolder(AServerId, ServerParentOf(ARun.AccountId, now->ParentId, false));
}

std::string TMicrosoftGraphSynchronizer::FindSentFolderCopy(TGraphSyncRun& ARun, const TMailOperation& AOperation, const TMailFolder& ACopy,
    const std::string& AParent)
{
    // The store knows a folder by its server id; a folder only the tree's mirror made (its
    // id is the stable one of its server id), in the run that lost the copy's answer, is
    // the copy all the same.
    std::set<std::string> known;
    std::map<std::string, Core::TEntityId> mirrored;
    std::string sourceName;
    for (const TMailFolder& folder : FMails->GetFolders(ARun.AccountId)) {
        const std::string serverId = Core::AsciiLowerCase(Core::TrimCopy(folder.ServerId));
        const bool source = Core::AsciiEqualsIgnoreCase(serverId, Core::Trim(AOperation.MessageServerId));
        if (source)
            sourceName = folder.DisplayName;
        if (!source && !serverId.empty() && folder.Kind == Domain::mfkCustom && folder.Id == ARun.GraphFolderId(folder.ServerId))
            mirrored[serverId] = folder.Id;
        else
            known.insert(serverId);
    }
    const std::vector<TGraphFolderSummary> tree = ARun.Client->GetFolderHierarchy();
    std::set<std::string> listed;
    for (const TGraphFolderSummary& entry : tree)
        listed.insert(Core::AsciiLowerCase(entry.Id));
    for (const TGraphFolderSummary& entry : tree) {
        // The top level's parent is the root folder, which the tree does not list.
        const bool below = AParent == "msgfolderroot" ? !listed.count(Core::AsciiLowerCase(entry.ParentId))
                                                      : Core::AsciiEqualsIgnoreCase(entry.ParentId, AParent);
        if (below && !known.count(Core::AsciiLowerCase(entry.Id))
            && (entry.DisplayName == ACopy.DisplayName || (!sourceName.empty() && entry.DisplayName == sourceName))) {
            // The copy's folder takes the server folder over from the mirror's.
            if (const auto it = mirrored.find(Core::AsciiLowerCase(entry.Id)); it != mirrored.end())
                FMails->DeleteCachedFolder(it->second);
            return entry.Id;
        }
    }
    return {};
}

void TMicrosoftGraphSynchronizer::PerformMailOperation(TGraphSyncRun& ARun, const TMailOperation& AOperation)
{
    TMicrosoftGraphClient& client = *ARun.Client;
    switch (AOperation.Kind) {
    case Domain::mokSetRead:
        client.SetMessageRead(AOperation.MessageServerId, AOperation.BoolValue);
        break;
    case Domain::mokSetFlag:
        client.SetMessageFlagged(AOperation.MessageServerId, AOperation.BoolValue);
        break;
    case Domain::mokMove: {
        std::optional<TMailFolder> target = TryGetLocalFolder(ARun.AccountId, AOperation.TargetFolderId);
        std::string destination = target ? Core::TrimCopy(target->ServerId) : std::string();
        if (destination.empty())
            destination = Core::TrimCopy(AOperation.TextValue);
        if (destination.empty())
            throw Core::EInvalidOperation("Der serverseitige Zielordner ist nicht zugeordnet.");
        FollowMovedItem(*FMails, ARun.MovedMessages, AOperation, client.MoveMessage(AOperation.MessageServerId, destination),
            [&](const Core::TEntityId& ARow) { DeleteCachedImapMessage(*FMails, AttachmentRootFor(ARun.AccountId), ARow); });
        break;
    }
    case Domain::mokDelete:
        client.DeleteMessage(AOperation.MessageServerId);
        break;
    case Domain::mokDeleteFolder:
        client.DeleteFolder(AOperation.MessageServerId);
        break;
    case Domain::mokEmptyTrash: {
        std::optional<TMailFolder> trash = TryGetLocalFolder(ARun.AccountId, AOperation.SourceFolderId);
        if (!trash)
            throw Core::EInvalidOperation("Der serverseitige Papierkorb ist nicht zugeordnet.");
        const TEmptiedTrash emptied = ReadEmptiedTrash(AOperation.TextValue);
        if (!emptied.Listed) {
            client.EmptyFolder(GraphFolderPath(*trash));
            break;
        }
        // What the trash held when the user emptied it, never what reached it later; an
        // item or folder gone since needs nothing more.
        const auto gone = [](const std::exception& AError) {
            return ContainsAny(AError.what(), {"ErrorItemNotFound", "ErrorInvalidIdMalformed", "HTTP 404"});
        };
        for (const std::string& folder : emptied.FolderServerIds)
            try {
                client.DeleteFolderPermanently(folder);
            } catch (const Core::EAbort&) {
                throw;
            } catch (const std::exception& AError) {
                if (!gone(AError))
                    throw;
            }
        for (const std::string& item : emptied.ServerIds)
            try {
                client.DeleteMessage(item);
            } catch (const Core::EAbort&) {
                throw;
            } catch (const std::exception& AError) {
                if (!gone(AError))
                    throw;
            }
        break;
    }
    case Domain::mokCreateFolder: {
        std::optional<TMailFolder> folder = TryGetLocalFolder(ARun.AccountId, AOperation.MessageId);
        if (!folder || !Blank(folder->ServerId))
            break;
        const std::string parent = ServerParentOf(ARun.AccountId, folder->ParentId, true);
        AdoptServerFolder(ARun, *folder, client.CreateFolder(parent, folder->DisplayName));
        break;
    }
    case Domain::mokRenameFolder: {
        std::optional<TMailFolder> folder = TryGetLocalFolder(ARun.AccountId, AOperation.MessageId);
        if (folder)
            client.RenameFolder(AOperation.MessageServerId, folder->DisplayName);
        break;
    }
    case Domain::mokMoveFolder: {
        std::optional<TMailFolder> folder = TryGetLocalFolder(ARun.AccountId, AOperation.MessageId);
        if (folder)
            client.MoveFolder(AOperation.MessageServerId, ServerParentOf(ARun.AccountId, folder->ParentId, false));
        break;
    }
    case Domain::mokCopyFolder: {
        std::optional<TMailFolder> copy = TryGetLocalFolder(ARun.AccountId, AOperation.TargetFolderId);
        if (!copy)
            break;
        const std::string parent = ServerParentOf(ARun.AccountId, copy->ParentId, false);
        // A copy sent before (its answer lost, or the program ended before it) may stand on
        // the server already: a folder below the target that the store does not know, under
        // the copy's name or still under the source's, is that copy.
        std::string serverId = Blank(AOperation.SentMark) ? std::string() : FindSentFolderCopy(ARun, AOperation, *copy, parent);
        if (serverId.empty()) {
            FMails->MarkOperationSent(AOperation.Id, "copy");
            serverId = client.CopyFolder(AOperation.MessageServerId, parent);
        }
        client.RenameFolder(serverId, copy->DisplayName);
        AdoptServerFolder(ARun, *copy, serverId);
        break;
    }
    case Domain::mokSetCategories:
        client.SetMessageCategories(AOperation.MessageServerId, AOperation.TextValue);
        break;
    }
}

void TMicrosoftGraphSynchronizer::RecordMailConflict(const TMailOperation& AOperation, const std::string& AErrorText)
{
    if (!FOutlookFeatures || !IsMailConflictError(AErrorText))
        return;
    FOutlookFeatures->SaveConflict(
        BuildMailConflict(AOperation.AccountId, AOperation, AErrorText, Core::TDateTime::Now(), "graph-mail-conflict:"));
}

void TMicrosoftGraphSynchronizer::UploadPendingMailOperations(TGraphSyncRun& ARun)
{
    ARun.MovedMessages.Clear();
    // A read, flag or categories change kept queued beside a later one of the same message
    // (a folder copy went between them) that failed holds the later one back: sent first,
    // the later one would be undone by the retry of the earlier.
    std::set<std::pair<Core::TEntityId, int>> heldBack;
    const auto isMark = [](const TMailOperation& A) {
        return A.Kind == Domain::mokSetRead || A.Kind == Domain::mokSetFlag || A.Kind == Domain::mokSetCategories;
    };
    for (TMailOperation operation : FMails->GetPendingOperations(ARun.AccountId)) {
        if (IsCancelled())
            return;
        if (isMark(operation) && heldBack.count({operation.MessageId, static_cast<int>(operation.Kind)}))
            continue;
        if (!ARun.MovedMessages.Follow(operation))
            continue;
        try {
            PerformMailOperation(ARun, operation);
            FMails->CompleteOperation(operation.Id);
        } catch (const Core::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            const std::string error = e.what();
            if (IsCancelled())
                return;
            if (ContainsAny(error, {"ErrorItemNotFound", "ErrorInvalidIdMalformed", "HTTP 404"})) {
                // A move whose message is gone from its id: a move sent before whose answer
                // was lost (the message has a new id where it went) or another client's
                // deletion. The row under the old id names no message; what the target has
                // comes with its changes.
                Domain::TMailMessage row;
                if (operation.Kind == Domain::mokMove && FMails->TryGetMessage(operation.MessageId, row)
                    && Core::AsciiEqualsIgnoreCase(Core::Trim(row.ServerId), Core::Trim(operation.MessageServerId)))
                    DeleteCachedImapMessage(*FMails, AttachmentRootFor(ARun.AccountId), row.Id);
                FMails->CompleteOperation(operation.Id);
                continue;
            }
            RecordMailConflict(operation, error);
            FMails->FailOperation(operation.Id, error);
            if (isMark(operation))
                heldBack.insert({operation.MessageId, static_cast<int>(operation.Kind)});
        }
    }
}

void TMicrosoftGraphSynchronizer::PerformPimOperation(TGraphSyncRun& ARun, TMicrosoftGraphClient& AClient, const TPimOperation& AOperation)
{
    if (AOperation.OperationKind == Domain::pokDelete) {
        switch (AOperation.EntityKind) {
        case Domain::pekContact:
            AClient.DeleteContact(AOperation.ServerId);
            break;
        case Domain::pekTask:
            AClient.DeleteTask(AOperation.ServerId, AOperation.ContainerServerId);
            break;
        case Domain::pekNote:
            AClient.DeleteNote(AOperation.ServerId);
            break;
        case Domain::pekAppointment:
            // An appointment that never reached the server needs no call.
            if (!Blank(AOperation.ServerId))
                AClient.DeleteAppointment(AOperation.ServerId);
            break;
        }
        return;
    }
    // A save of an item deleted locally meanwhile completes without a call.
    switch (AOperation.EntityKind) {
    case Domain::pekContact: {
        if (!FContacts)
            throw Core::EInvalidOperation("Das Kontakt-Repository ist nicht verfügbar.");
        Domain::TContact contact;
        if (!FContacts->TryGetContact(AOperation.EntityId, contact))
            return;
        AClient.SaveContact(contact);
        ClaimForOwnMailbox(contact.OwnerAddress, ARun.Account.EmailAddress);
        if (Core::AsciiEqualsIgnoreCase(contact.PhotoETag, "pending-upload") && !Blank(contact.PhotoPath)) {
            AClient.SaveContactPhoto(contact.ServerId, contact.PhotoPath);
            contact.PhotoServerId = "graph-contact-photo:" + contact.ServerId;
            contact.PhotoETag.clear();
            PrepareContactPhoto(AClient, ARun.AccountId, contact);
        }
        FContacts->SaveSynchronizedContact(contact);
        break;
    }
    case Domain::pekTask: {
        if (!FTasks)
            throw Core::EInvalidOperation("Das Aufgaben-Repository ist nicht verfügbar.");
        Domain::TMailTask task;
        if (!FTasks->TryGetTask(AOperation.EntityId, task))
            return;
        AClient.SaveTask(task);
        FTasks->SaveSynchronizedTask(task);
        break;
    }
    case Domain::pekNote: {
        if (!FNotes)
            throw Core::EInvalidOperation("Das Notiz-Repository ist nicht verfügbar.");
        Domain::TNote note;
        if (!FNotes->TryGetNote(AOperation.EntityId, note))
            return;
        AClient.SaveNote(note);
        ClaimForOwnMailbox(note.OwnerAddress, ARun.Account.EmailAddress);
        FNotes->SaveSynchronizedNote(note);
        SynchronizeNoteAttachments(AClient, ARun.AccountId, note.Id, note.ServerId, note.HasAttachments);
        break;
    }
    case Domain::pekAppointment: {
        if (!FCalendar)
            throw Core::EInvalidOperation("Das Kalender-Repository ist nicht verfügbar.");
        Domain::TAppointment appointment;
        if (!FCalendar->TryGetAppointment(AOperation.EntityId, appointment))
            return;
        Domain::TMailCalendar calendar;
        if (!FCalendar->TryGetCalendar(appointment.CalendarId, calendar) || Blank(calendar.ServerId))
            throw Core::EInvalidOperation("Der Microsoft-365-Kalender ist noch nicht synchronisiert.");
        AClient.SaveAppointment(appointment, calendar.ServerId);
        FCalendar->SaveSynchronizedAppointment(appointment);
        break;
    }
    }
}

void TMicrosoftGraphSynchronizer::UploadPendingPimOperations(TGraphSyncRun& ARun)
{
    if (!FPimOperations)
        return;
    const std::string ownAddress = Core::TrimCopy(ARun.Account.EmailAddress);
    for (const TPimOperation& operation : FPimOperations->GetPending(ARun.AccountId)) {
        if (IsCancelled())
            return;
        try {
            // An item of another user's mailbox goes through a client for that mailbox.
            const std::string owner = Core::TrimCopy(operation.OwnerAddress);
            std::unique_ptr<TMicrosoftGraphClient> ownerClient;
            if (!owner.empty() && !Core::AsciiEqualsIgnoreCase(owner, ownAddress))
                ownerClient = ARun.Client->CreateForMailbox(owner);
            PerformPimOperation(ARun, ownerClient ? *ownerClient : *ARun.Client, operation);
            FPimOperations->Complete(operation.Id);
        } catch (const Core::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            const std::string error = e.what();
            if (IsCancelled())
                return;
            if (ContainsAny(error, {"ErrorItemNotFound", "HTTP 404"})) {
                FPimOperations->Complete(operation.Id);
                continue;
            }
            FPimOperations->Fail(operation.Id, error);
            RecordError("PIM-Serveränderung", error);
            ReportProgress("Serveränderung fehlgeschlagen: " + error, 0, 0);
        }
    }
}

}
