// Other users' calendars, contacts, tasks and notes that an Exchange account reaches: the
// calendars of a shared mailbox (only its default calendar unless the account has full
// access to the mailbox), and the shared PIM folders the user added as resources.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Application/OutlookContracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"

#include <functional>

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;

namespace {

// Rights the server did not report count as readable; only a reported lack of read permission
// refuses.
bool Readable(const TEwsFolderSummary& ASummary) { return !ASummary.EffectiveRightsKnown || ASummary.CanRead; }

}

// Saves each calendar before reading its appointments. One that cannot be summarised is passed
// over, and its stored record stays unchanged.
void TExchangePimSynchronizer::SynchronizeSharedCalendars(TExchangeSyncRun& ARun, const TEwsSharedMailbox& AMailbox, bool AFullAccess)
{
    if (IsCancellationRequested() || !ARun.IncludePim)
        return;
    // This untrimmed form goes only into the default calendar's local id; requests and the other
    // calendars' ids use the trimmed one below. Exchanging them could change stored ids.
    const std::string address = Core::AsciiLowerCase(AMailbox.SmtpAddress);
    const std::string owner = Core::AsciiLowerCase(Core::Trim(AMailbox.SmtpAddress));
    const std::string ownerName = SharedMailboxOwnerName(ARun, AMailbox);
    RunGuarded("Freigabe " + ownerName + " – Kalender", [&] {
        TEwsFolderSummary defaultSummary;
        // The default calendar's server id is needed to tell it from the others, so without it the
        // whole step ends.
        if (!ARun.Client->TryGetFolderSummary(ARun.EwsUrl, "calendar", owner, defaultSummary))
            return;
        std::vector<TEwsFolderSummary> folders;
        if (AFullAccess) {
            folders = ARun.Client->GetCalendarFolderHierarchy(ARun.EwsUrl, owner);
            bool listed = false;
            for (const TEwsFolderSummary& folder : folders)
                listed = listed || folder.ServerId == defaultSummary.ServerId;
            // The listing need not contain the default calendar. Put at the front, it is saved
            // first and gets the first colour.
            if (!listed)
                folders.insert(folders.begin(), defaultSummary);
        } else {
            folders.push_back(defaultSummary);
        }
        size_t n = 0;
        for (const TEwsFolderSummary& folder : folders) {
            if (IsCancellationRequested())
                return;
            TEwsFolderSummary summary;
            // Name, rights and server id are taken from this fresh summary, not from the listing.
            if (!ARun.Client->TryGetFolderSummary(ARun.EwsUrl, folder.ServerId, owner, summary))
                continue;
            const bool isDefault = summary.ServerId == defaultSummary.ServerId;
            // The default calendar is keyed by address and so keeps its local id even if its
            // server id changes; the others can only be told apart by server id.
            const Core::TEntityId id = isDefault
                ? Core::StableEntityId("exchange-shared-calendar:" + ARun.AccountId(), address)
                : Core::StableEntityId("exchange-shared-calendar-folder:" + ARun.AccountId() + ":" + owner, summary.ServerId);
            TMailCalendar calendar;
            // A known calendar is loaded first so that its colour and other fields not set below
            // survive. A new one takes its colour by position: with a palette of eight, the
            // seventh calendar (n = 6) wraps round to entry 0.
            if (!FCalendar->TryGetCalendar(id, calendar)) {
                calendar = {};
                calendar.Id = id;
                calendar.Color = ExchangeCalendarPalette[(n + 2) % ExchangeCalendarPalette.size()];
            }
            calendar.AccountId = ARun.AccountId();
            calendar.DisplayName = CalendarDisplayName(ownerName, AMailbox.SmtpAddress, summary.DisplayName, isDefault);
            // False even for the owner's default calendar, which is not the default of this
            // account; isDefault above only affects the id and the display name.
            calendar.IsDefault = false;
            calendar.ServerId = summary.ServerId;
            calendar.OwnerAddress = owner;
            calendar.IsShared = true;
            calendar.IsReadOnly = !CanWriteFolder(summary);
            FCalendar->SaveCalendar(calendar);
            // A calendar without read rights is kept, read-only, without appointments.
            if (Readable(summary))
                ReadCalendarFolder(ARun, calendar, summary.ServerId);
            ++n;
        }
    });
}

// Synchronises one resource the user added and writes the outcome back to it: the resolved folder
// id, rights and time on success, the error text on failure.
void TExchangePimSynchronizer::SynchronizeSharedPimResource(TExchangeSyncRun& ARun, const TOutlookResource& AResource)
{
    const std::string ownerAddress = Core::TrimCopy(AResource.OwnerAddress);
    if (IsCancellationRequested() || !ARun.IncludePim || !AResource.IsEnabled || ownerAddress.empty())
        return;
    std::string ownerName = Core::TrimCopy(AResource.DisplayName);
    if (ownerName.empty())
        ownerName = AResource.OwnerAddress;
    std::string folder = Core::TrimCopy(AResource.ServerId);
    const char* fallback = AResource.Kind == orkSharedContacts ? "contacts" : AResource.Kind == orkSharedTasks ? "tasks" : "notes";
    // Without a stored id the distinguished name is used. After the first success the resource
    // holds the real server id, and later runs ask for that.
    if (folder.empty())
        folder = fallback;
    // The fallback above yields "notes" for any other kind too, so this check must come before the
    // first request.
    if (AResource.Kind != orkSharedContacts && AResource.Kind != orkSharedTasks && AResource.Kind != orkSharedNotes)
        return;
    try {
        TEwsFolderSummary summary;
        // When no summary is returned, the resource stays as it was: no new time and no error
        // text.
        if (!ARun.Client->TryGetFolderSummary(ARun.EwsUrl, folder, ownerAddress, summary))
            return;
        const bool readOnly = !CanWriteFolder(summary);
        StoreSharedPimFolder(ARun, AResource.Kind, ownerAddress, ownerName, summary.ServerId, readOnly);
        if (FOutlookFeatures) {
            TOutlookResource updated = AResource;
            updated.ServerId = summary.ServerId;
            updated.IsReadOnly = readOnly;
            updated.LastSynchronizedUtc = Core::TDateTime::Now();
            updated.LastError.clear();
            FOutlookFeatures->SaveResource(updated);
        }
    } catch (const std::exception& e) {
        // Only an abort that goes with a requested cancellation ends the run. Any other exception,
        // an EAbort without such a request included, is recorded on the resource.
        if (IsCancellationRequested() && dynamic_cast<const Core::EAbort*>(&e))
            throw;
        if (FOutlookFeatures) {
            // Copied from the resource as passed in, so the server id and the time of the last
            // success are kept.
            TOutlookResource failed = AResource;
            failed.LastError = e.what();
            FOutlookFeatures->SaveResource(failed);
        }
        RecordSyncError("Freigabe " + ownerName, e.what());
    }
}

// Fetches all items of one kind, stores them and then reconciles the store with the ids seen. A
// failed fetch or save throws before the reconcile, so an incomplete id list never decides what
// has vanished.
void TExchangePimSynchronizer::StoreSharedPimFolder(TExchangeSyncRun& ARun, TOutlookResourceKind AKind, const std::string& AOwnerAddress,
    const std::string& AOwnerName, const std::string& AFolderId, bool AReadOnly)
{
    const std::string owner = Core::AsciiLowerCase(Core::Trim(AOwnerAddress));
    std::vector<std::string> serverIds;
    // Stores each item read-only unless writable, with what goes along with it, counts it
    // and remembers its server id for the reconcile; a cancel ends the run before that.
    auto store = [&]<typename TItem>(std::vector<TItem>& AItems, const std::function<void(TItem&)>& ASave) {
        for (auto& item : AItems) {
            // Leaves by exception rather than by return; a plain return would let the caller go on
            // to reconcile with the ids collected so far.
            EndRunWhenCancelled();
            item.IsReadOnly = AReadOnly;
            serverIds.push_back(item.ServerId);
            ASave(item);
            ++FLastPimImportedCount;
            WorkerYieldPoint();
        }
    };
    if (AKind == orkSharedContacts) {
        std::vector<TContact> contacts = ARun.Client->GetContacts(ARun.EwsUrl, ARun.AccountId(), 0, AOwnerAddress, AOwnerName, AFolderId);
        store(contacts, std::function<void(TContact&)>([&](TContact& AContact) {
            // The photo comes before the save because it works on the contact that is then stored.
            SynchronizeContactPhoto(*ARun.Client, ARun.EwsUrl, ARun.AccountId(), AContact);
            FContacts->SaveSynchronizedContact(AContact);
        }));
        FContacts->ReconcileSynchronizedContacts(ARun.AccountId(), owner, serverIds);
    } else if (AKind == orkSharedTasks) {
        std::vector<TMailTask> tasks = ARun.Client->GetTasks(ARun.EwsUrl, ARun.AccountId(), 0, AOwnerAddress, AOwnerName, AFolderId);
        store(tasks, std::function<void(TMailTask&)>([&](TMailTask& ATask) {
            // Saved before its attachments, which are filed under the task's local id; notes
            // follow the same order.
            FTasks->SaveSynchronizedTask(ATask);
            SynchronizePimAttachments(*ARun.Client, ARun.EwsUrl, ARun.AccountId(), ATask.Id, "task", ATask.ServerId, ATask.HasAttachments);
        }));
        // An empty fetch still gets here, with an empty id list.
        FTasks->ReconcileSynchronizedTasks(ARun.AccountId(), owner, serverIds);
    } else if (AKind == orkSharedNotes) {
        std::vector<TNote> notes = ARun.Client->GetNotes(ARun.EwsUrl, ARun.AccountId(), 0, AOwnerAddress, AOwnerName, AFolderId);
        store(notes, std::function<void(TNote&)>([&](TNote& ANote) {
            FNotes->SaveSynchronizedNote(ANote);
            SynchronizePimAttachments(*ARun.Client, ARun.EwsUrl, ARun.AccountId(), ANote.Id, "note", ANote.ServerId, ANote.HasAttachments);
        }));
        FNotes->ReconcileSynchronizedNotes(ARun.AccountId(), owner, serverIds);
    }
}

}
