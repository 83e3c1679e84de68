// The PIM part of a full Microsoft 365 account run: the account's working hours,
// calendars with the appointments of a window, contacts with their photos, To Do tasks and
// notes go into the PIM store as synchronised items; what the server no longer lists is
// reconciled away. The attachments of appointments, tasks and notes and the contact
// photos are files under the account's attachment root:
//   <root>/pim/<kind>/<item id>/<attachment id><extension>
//   <root>/pim/contact/<contact id>/graph-contact-photo.jpg

#include "Infrastructure/Graph/GraphSynchronizer.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Graph/GraphSyncRun.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <filesystem>
#include <functional>
#include <map>
#include <span>

namespace Velmora::Infrastructure {

using Domain::TOutlookItemAttachment;

namespace {

// ASCII case is ignored. Two empty texts also count as equal, which is why the calendar and photo
// matches below test for a blank value before they compare.
bool Same(std::string_view A, std::string_view B) { return Core::AsciiEqualsIgnoreCase(A, B); }

std::string OwnerKey(const std::string& AAddress) { return Core::AsciiLowerCase(Core::Trim(AAddress)); }

bool FileExists(const std::string& APath)
{
    // The overload with an error code does not throw for a path that cannot be examined; such a
    // path simply counts as no file. Directories do not count either.
    std::error_code error;
    return !Blank(APath) && std::filesystem::is_regular_file(APath, error);
}

// With root "/data", kind "task" and item id "X" this gives "/data/pim/task/X". The write and the
// clean-up both build their folder here, so a change of the layout reaches both, but files already
// stored keep their old paths.
std::string ItemFolder(const std::string& ARoot, std::string_view AKind, const Core::TEntityId& AItemId)
{
    return (std::filesystem::path(ARoot) / "pim" / std::string(AKind) / AItemId).string();
}

// APath is an output and is set before the write, so it names the target even when the write
// throws. Callers pass the path member of the item they are about to store.
void WriteContent(const std::string& AFolder, const std::string& AFileName, const std::string& AContent, std::string& APath)
{
    // The write makes the folder (0700, as every folder of the data root).
    APath = (std::filesystem::path(AFolder) / AFileName).string();
    WriteAttachmentBytes(APath, std::span(reinterpret_cast<const uint8_t*>(AContent.data()), AContent.size()), true);
}

// The server calls of one item kind's attachments.
struct TAttachmentCalls {
    // Serves twice: as the key of the item kind in the attachment store and as the folder name
    // below "pim". Renaming one would lose both the stored rows and the files.
    const char* Kind;
    std::function<std::vector<TGraphPimAttachmentData>()> List;
    std::function<std::string(const std::string& AServerAttachmentId)> Content;
    // Takes the attachment by mutable reference: whatever the call leaves in it is what
    // SynchronizeItemAttachments writes to the store afterwards.
    std::function<void(TOutlookItemAttachment& AAttachment)> Create;
    std::function<void(const std::string& AServerAttachmentId)> Delete;
};

// Whether the local copy of a listed attachment is there with the listed size; a file
// that cannot be measured counts as absent.
bool LocalCopyPresent(const TOutlookItemAttachment& AAttachment)
{
    if (!FileExists(AAttachment.LocalPath))
        return false;
    // Without a positive size there is nothing to compare, so the existence of the file is enough.
    // With a listed size of 500 and a local content of 480 bytes the copy counts as absent and is
    // fetched again.
    if (AAttachment.SizeBytes < 1)
        return true;
    try {
        return AttachmentContentSize(AAttachment.LocalPath) == AAttachment.SizeBytes;
    } catch (const Core::EAbort&) {
        // The cancellation has to pass before the general handler below, which would otherwise
        // turn it into "file absent" and start a download.
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

// The failed state alone does not tell which action failed; the prefix written by
// SynchronizeItemAttachments does. A failed attachment with "delete:HTTP 500" is deleted again in
// the next run, one with "upload:HTTP 500" is uploaded again.
bool FailedDeletion(const TOutlookItemAttachment& AAttachment)
{
    return AAttachment.SyncState == Domain::oassFailed && Core::AsciiStartsWithIgnoreCase(AAttachment.LastError, "delete:");
}

// Works in three phases: local changes go to the server, the server's list comes back with absent
// files downloaded, then files of dropped attachments are removed. Failures of single uploads and
// deletions are kept on the attachment, while a failed listing or download leaves the function, so
// the clean-up and the final replacement do not run on an incomplete list.
void SynchronizeItemAttachments(Application::IOutlookFeatureRepository& AStore, const std::string& ARoot, const Core::TEntityId& AItemId,
    bool AHasAttachments, const TAttachmentCalls& ACalls)
{
    // The state before this run. It stays unchanged, because the clean-up at the end decides by
    // the original states and paths, not by those the upload phase produced.
    const std::vector<TOutlookItemAttachment> stored = AStore.GetItemAttachments(AItemId, ACalls.Kind);

    // Local changes first: uploads and deletions; a failing call is kept on the
    // attachment, with its prefix, for the next run.
    std::vector<TOutlookItemAttachment> local;
    // AHasAttachments was determined before the uploads below. After a first upload it may still
    // be false, and this flag makes the server's list be read all the same.
    bool uploaded = false;
    for (TOutlookItemAttachment attachment : stored) {
        enum { Keep, Upload, Remove } action = Keep;
        // The order of the tests matters: a failed deletion without a server id would also satisfy
        // the last condition and be uploaded again. A failed attachment that has a server id and
        // neither prefix is kept as it is.
        if (attachment.SyncState == Domain::oassPendingUpload)
            action = Upload;
        else if (attachment.SyncState == Domain::oassPendingDelete || FailedDeletion(attachment))
            action = Remove;
        else if (attachment.SyncState == Domain::oassFailed
            && (Core::AsciiStartsWithIgnoreCase(attachment.LastError, "upload:") || Blank(attachment.ServerId)))
            action = Upload;
        try {
            if (action == Upload) {
                ACalls.Create(attachment);
                uploaded = true;
            } else if (action == Remove) {
                ACalls.Delete(attachment.ServerId);
                // A deleted attachment is not added to the local list, so the replacement below
                // drops its row and the later match by server id cannot find it.
                continue;
            }
        } catch (const Core::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            attachment.SyncState = Domain::oassFailed;
            // The prefix is read back by the next run to choose between retrying the deletion and
            // the upload, so its spelling must agree with the tests above and in FailedDeletion.
            attachment.LastError = std::string(action == Remove ? "delete:" : "upload:") + e.what();
        }
        local.push_back(std::move(attachment));
    }
    // Stored before the server is asked for its list: if that call or a download throws, the
    // outcome of the uploads and deletions is already recorded and is not repeated from the old
    // pending states.
    AStore.ReplaceItemAttachments(AItemId, ACalls.Kind, local);

    // Then the server's list, with the files that are not there yet.
    std::vector<TOutlookItemAttachment> synchronized;
    // When neither condition holds, the server is not asked and the list stays empty. The clean-up
    // then treats the stored synchronised attachments as dropped.
    if (AHasAttachments || uploaded) {
        const std::string folder = ItemFolder(ARoot, ACalls.Kind, AItemId);
        for (TGraphPimAttachmentData& data : ACalls.List()) {
            TOutlookItemAttachment attachment = data.Attachment;
            // The server's entry knows nothing of local files. Path and hash are taken over by
            // server id, so that an attachment already on disk is not downloaded again.
            for (const TOutlookItemAttachment& known : local)
                if (Same(known.ServerId, attachment.ServerId)) {
                    attachment.LocalPath = known.LocalPath;
                    attachment.ContentHash = known.ContentHash;
                    break;
                }
            if (!LocalCopyPresent(attachment)) {
                const std::string content = ACalls.Content(attachment.ServerId);
                // The file is named after the attachment's id; the server's file name contributes
                // just its checked extension. Two attachments of one item with the same file name
                // therefore do not overwrite each other.
                WriteContent(folder, attachment.Id + SafeAttachmentExtension(attachment.FileName), content, attachment.LocalPath);
                attachment.SizeBytes = static_cast<int64_t>(content.size());
            }
            synchronized.push_back(std::move(attachment));
        }
    }

    // Files of attachments the server dropped go.
    const std::string itemFolder = ItemFolder(ARoot, ACalls.Kind, AItemId);
    for (const TOutlookItemAttachment& attachment : stored) {
        // Attachments waiting for an upload, or whose upload failed, are left out: the server
        // cannot list them yet, and their files are still needed for the next attempt.
        if (attachment.SyncState != Domain::oassSynchronized && attachment.SyncState != Domain::oassPendingDelete && !FailedDeletion(attachment))
            continue;
        bool listed = false;
        for (const TOutlookItemAttachment& server : synchronized)
            listed |= Same(server.ServerId, attachment.ServerId);
        if (!listed && !Blank(attachment.LocalPath))
            DeleteAttachmentFile(itemFolder, attachment.LocalPath);
    }
    AStore.ReplaceSynchronizedItemAttachments(AItemId, ACalls.Kind, synchronized);
}

}

// Both the store and a server id are needed; an event not yet on the server is skipped. A failed
// listing or download is not caught here: in SynchronizePimData it ends the calendar part before
// the reconciliation of that calendar.
void TMicrosoftGraphSynchronizer::SynchronizeAppointmentAttachments(TMicrosoftGraphClient& AClient, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AItemId, const std::string& AServerEventId, bool AHasAttachments)
{
    if (!FOutlookFeatures || Blank(AServerEventId))
        return;
    // The lambdas capture by reference, which holds because they are used up before this method
    // returns. They must not be kept for later.
    TAttachmentCalls calls {"appointment", [&] { return AClient.GetEventAttachments(AItemId, AServerEventId); },
        [&](const std::string& AId) { return AClient.GetEventAttachmentContent(AServerEventId, AId); },
        [&](TOutlookItemAttachment& A) { AClient.CreateEventAttachment(AServerEventId, A); },
        [&](const std::string& AId) { AClient.DeleteEventAttachment(AServerEventId, AId); }};
    SynchronizeItemAttachments(*FOutlookFeatures, AttachmentRootFor(AAccountId), AItemId, AHasAttachments, calls);
}

void TMicrosoftGraphSynchronizer::SynchronizeTaskAttachments(TMicrosoftGraphClient& AClient, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AItemId, const std::string& AServerTaskId, const std::string& ATaskListServerId, bool AHasAttachments)
{
    if (!FOutlookFeatures || Blank(AServerTaskId))
        return;
    // Unlike events and notes, a task is addressed together with its task list, so the list's
    // server id travels in each of the four calls.
    TAttachmentCalls calls {"task", [&] { return AClient.GetTaskAttachments(AItemId, AServerTaskId, ATaskListServerId); },
        [&](const std::string& AId) { return AClient.GetTaskAttachmentContent(AServerTaskId, AId, ATaskListServerId); },
        [&](TOutlookItemAttachment& A) { AClient.CreateTaskAttachment(AServerTaskId, A, ATaskListServerId); },
        [&](const std::string& AId) { AClient.DeleteTaskAttachment(AServerTaskId, AId, ATaskListServerId); }};
    SynchronizeItemAttachments(*FOutlookFeatures, AttachmentRootFor(AAccountId), AItemId, AHasAttachments, calls);
}

// Also used by PerformPimOperation right after a local note was saved to the server, so pending
// attachments of a new note go up as soon as the note has a server id.
void TMicrosoftGraphSynchronizer::SynchronizeNoteAttachments(TMicrosoftGraphClient& AClient, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AItemId, const std::string& AServerNoteId, bool AHasAttachments)
{
    if (!FOutlookFeatures || Blank(AServerNoteId))
        return;
    TAttachmentCalls calls {"note", [&] { return AClient.GetNoteAttachments(AItemId, AServerNoteId); },
        [&](const std::string& AId) { return AClient.GetNoteAttachmentContent(AServerNoteId, AId); },
        [&](TOutlookItemAttachment& A) { AClient.CreateNoteAttachment(AServerNoteId, A); },
        [&](const std::string& AId) { AClient.DeleteNoteAttachment(AServerNoteId, AId); }};
    SynchronizeItemAttachments(*FOutlookFeatures, AttachmentRootFor(AAccountId), AItemId, AHasAttachments, calls);
}

// Must run before the contact is saved, because it compares with the stored version, and after the
// contact has its final id, because both the lookup and the folder use it.
void TMicrosoftGraphSynchronizer::PrepareContactPhoto(TMicrosoftGraphClient& AClient, const Core::TEntityId& AAccountId, Domain::TContact& AContact)
{
    if (Blank(AContact.ServerId))
        return;
    const std::string folder = ItemFolder(AttachmentRootFor(AAccountId), "contact", AContact.Id);
    Domain::TContact stored;
    const bool known = FContacts && FContacts->TryGetContact(AContact.Id, stored);
    // Without a photo id the server has no photo for the contact, so the file of an earlier one is
    // removed and nothing is fetched.
    if (Blank(AContact.PhotoServerId)) {
        if (known && !Blank(stored.PhotoPath))
            DeleteAttachmentFile(folder, stored.PhotoPath);
        return;
    }
    // The stored file is reused when photo id and ETag are both unchanged and the file still
    // exists. After a photo upload PerformPimOperation clears the ETag, so this test fails and the
    // photo is read back from the server.
    if (known && !Blank(AContact.PhotoETag) && Same(stored.PhotoServerId, AContact.PhotoServerId) && Same(stored.PhotoETag, AContact.PhotoETag)
        && FileExists(stored.PhotoPath)) {
        AContact.PhotoPath = stored.PhotoPath;
        return;
    }
    const std::string bytes = AClient.GetContactPhoto(AContact.ServerId);
    // No content means no photo: the three members are cleared together, so the contact is not
    // stored with an ETag that would later vouch for a file that was never written.
    if (bytes.empty()) {
        AContact.PhotoPath.clear();
        AContact.PhotoServerId.clear();
        AContact.PhotoETag.clear();
        return;
    }
    // The name is fixed per contact, so a newer photo lands on the same path as the one before.
    WriteContent(folder, "graph-contact-photo.jpg", bytes, AContact.PhotoPath);
}

// Contacts and tasks are required for the whole routine; working hours, calendars and notes are
// skipped one by one when their repository is missing. The parts run in the order of the code, and
// the count of imported items runs on across them.
void TMicrosoftGraphSynchronizer::SynchronizePimData(TGraphSyncRun& ARun)
{
    if (!FContacts || !FTasks)
        return;
    TMicrosoftGraphClient& client = *ARun.Client;
    const Core::TEntityId& accountId = ARun.AccountId;
    const std::string& owner = ARun.Account.EmailAddress;
    const std::string& ownerName = ARun.Account.DisplayName;

    // Each part fails on its own; a part returns false when it saw the cancellation,
    // which ends the whole routine.
    auto part = [&](const char* AContext, const char* AFailure, int32_t APosition, int32_t ATotal, const std::function<bool()>& ABody) {
        // An exception skips the rest of the part and with it the reconciliation at its end, so a
        // listing that broke off does not make local items look deleted.
        try {
            return ABody();
        } catch (const Core::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            RecordError(AContext, e.what());
            ReportProgress(std::string(AFailure) + e.what(), APosition, ATotal);
            return !IsCancelled();
        }
    };

    // A missing repository skips the part and the routine goes on; it returns here only when the
    // part ran and reported the cancellation.
    if (FOutlookFeatures
        && !part("Arbeitszeiten", "Arbeitszeiten konnten nicht synchronisiert werden: ", 0, 3, [&] {
               FOutlookFeatures->SaveWorkingHours(client.GetWorkingHours(accountId));
               return true;
           }))
        return;

    if (FCalendar
        && !part("Kalender", "Kalender konnten nicht vollständig synchronisiert werden: ", 0, 3, [&] {
               ReportProgress("Kalender werden synchronisiert ...", 0, 3);
               std::vector<Domain::TMailCalendar> server = client.GetCalendars(accountId, owner, ownerName);
               const std::vector<Domain::TMailCalendar> locals = FCalendar->GetCalendars();
               const Core::TDateTime now = Core::TDateTime::Now();
               // The window reaches at least one day back. With SyncDays 30 it starts 720 hours
               // ago, with 0 or a negative value 24 hours ago; it ends 8760 hours, that is 365
               // days, ahead.
               const int32_t days = std::max(1, ARun.Settings.SyncDays);
               const Core::TDateTime from = now.AddHours(-24 * static_cast<int64_t>(days));
               const Core::TDateTime to = now.AddHours(8760);
               for (Domain::TMailCalendar& calendar : server) {
                   if (IsCancelled())
                       return false;
                   // A server calendar takes over the id and colour of its local counterpart: the
                   // one with the same server id, or the account's local default calendar that has
                   // no server id yet if this is the server's default. This must precede the save
                   // and the appointment calls, which use the id.
                   for (const Domain::TMailCalendar& local : locals) {
                       if (local.AccountId != accountId)
                           continue;
                       const bool sameServerId = !Blank(calendar.ServerId) && Same(local.ServerId, calendar.ServerId);
                       const bool takesDefault = local.IsDefault && Blank(local.ServerId) && calendar.IsDefault;
                       if (sameServerId || takesDefault) {
                           calendar.Id = local.Id;
                           calendar.Color = local.Color;
                           break;
                       }
                   }
                   FCalendar->SaveCalendar(calendar);
                   // An appointment created here and uploaded since is stored under its
                   // own id; the server copy keeps that id, so that its attachments stay
                   // with the item the user sees (the store folds it by server id anyway).
                   std::map<std::string, Core::TEntityId> storedIds;
                   for (const Domain::TAppointment& stored : FCalendar->GetAppointmentsForCalendar(calendar.Id, from, to))
                       if (!stored.IsOccurrence && !Blank(stored.ServerId))
                           storedIds.emplace(stored.ServerId, stored.Id);
                   std::vector<std::string> serverIds;
                   for (Domain::TAppointment& appointment : client.GetAppointments(accountId, calendar.Id, calendar.ServerId, from, to)) {
                       // Leaves before the reconciliation: serverIds is still incomplete here, and
                       // the appointments not reached yet would count as gone from the server.
                       if (IsCancelled())
                           return false;
                       if (auto stored = storedIds.find(appointment.ServerId); stored != storedIds.end())
                           appointment.Id = stored->second;
                       serverIds.push_back(appointment.ServerId);
                       FCalendar->SaveSynchronizedAppointment(appointment);
                       SynchronizeAppointmentAttachments(client, accountId, appointment.Id, appointment.ServerId, appointment.HasAttachments);
                       ++FLastImportedCount;
                   }
                   // Uses the same window as the listing. With a wider one, stored appointments
                   // the server was not asked about would be missing from serverIds and be taken
                   // for deleted.
                   FCalendar->ReconcileSynchronizedAppointments(calendar.Id, from, to, serverIds);
               }
               return true;
           }))
        return;

    if (!part("Kontakte", "Kontakte konnten nicht vollständig synchronisiert werden: ", 1, 3, [&] {
            ReportProgress("Kontakte werden synchronisiert ...", 1, 3);
            std::vector<Domain::TContact> server = client.GetContacts(accountId, owner, ownerName, {});
            // As for appointments: a contact created here keeps its own id (and photo folder).
            std::map<std::string, Core::TEntityId> storedIds;
            // Contacts of other accounts or of another owner's mailbox are left out. The keys are
            // in lower case here and in the lookup below, and both must stay alike.
            for (const Domain::TContact& local : FContacts->GetContacts({}))
                if (local.AccountId == accountId && !Blank(local.ServerId) && Same(local.OwnerAddress, OwnerKey(owner)))
                    storedIds.emplace(Core::AsciiLowerCase(local.ServerId), local.Id);
            std::vector<std::string> serverIds;
            for (Domain::TContact& contact : server) {
                if (IsCancelled())
                    return false;
                if (auto stored = storedIds.find(Core::AsciiLowerCase(contact.ServerId)); stored != storedIds.end())
                    contact.Id = stored->second;
                serverIds.push_back(contact.ServerId);
                // The id was settled above and the save follows below; PrepareContactPhoto depends
                // on both, since it reads the earlier stored contact under this id.
                PrepareContactPhoto(client, accountId, contact);
                FContacts->SaveSynchronizedContact(contact);
                ++FLastImportedCount;
            }
            FContacts->ReconcileSynchronizedContacts(accountId, OwnerKey(owner), serverIds);
            return true;
        }))
        return;

    if (!part("Aufgaben", "Aufgaben konnten nicht vollständig synchronisiert werden: ", 2, 3, [&] {
            ReportProgress("Aufgaben werden synchronisiert ...", 2, 3);
            std::vector<Domain::TMailTask> server = client.GetTasks(accountId, owner, ownerName, {});
            const std::vector<Domain::TMailTask> locals = FTasks->GetTasks(true);
            std::vector<std::string> serverIds;
            for (Domain::TMailTask& task : server) {
                if (IsCancelled())
                    return false;
                // Server id, account and owner must all match before the local id is taken over;
                // the save and the attachments below then work on the item the user already has.
                for (const Domain::TMailTask& local : locals)
                    if (Same(local.AccountId, accountId) && Same(local.ServerId, task.ServerId) && Same(local.OwnerAddress, task.OwnerAddress)) {
                        task.Id = local.Id;
                        break;
                    }
                serverIds.push_back(task.ServerId);
                FTasks->SaveSynchronizedTask(task);
                SynchronizeTaskAttachments(client, accountId, task.Id, task.ServerId, task.TaskListServerId, task.HasAttachments);
                ++FLastImportedCount;
            }
            FTasks->ReconcileSynchronizedTasks(accountId, OwnerKey(owner), serverIds);
            return true;
        }))
        return;

    // The last part, so its result needs no check.
    if (FNotes)
        part("Notizen", "Notizen konnten nicht vollständig synchronisiert werden: ", 3, 4, [&] {
            ReportProgress("Notizen werden synchronisiert ...", 3, 4);
            std::vector<Domain::TNote> server = client.GetNotes(accountId, owner, ownerName);
            const std::vector<Domain::TNote> locals = FNotes->GetNotes({});
            std::vector<std::string> serverIds;
            for (Domain::TNote& note : server) {
                if (IsCancelled())
                    return false;
                serverIds.push_back(note.ServerId);
                for (const Domain::TNote& local : locals)
                    if (Same(local.AccountId, accountId) && Same(local.ServerId, note.ServerId) && Same(local.OwnerAddress, note.OwnerAddress)) {
                        note.Id = local.Id;
                        note.Color = local.Color;
                        break;
                    }
                Domain::TNote stored;
                // The local colour wins over the server's. This second lookup goes by id and also
                // covers a note that is stored under the id the client gave it but was not matched
                // by the loop above.
                if (FNotes->TryGetNote(note.Id, stored))
                    note.Color = stored.Color;
                FNotes->SaveSynchronizedNote(note);
                SynchronizeNoteAttachments(client, accountId, note.Id, note.ServerId, note.HasAttachments);
                ++FLastImportedCount;
            }
            // Reached only after the whole list was processed. Account and owner key confine the
            // comparison to the account's own mailbox, as for contacts and tasks.
            FNotes->ReconcileSynchronizedNotes(accountId, OwnerKey(owner), serverIds);
            return true;
        });
}

}
