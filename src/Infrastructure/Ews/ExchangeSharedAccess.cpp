// Access checks of what an Exchange account reaches beyond its own folders: the special
// stores of its mailbox, the shared folders the user added and the shared mailboxes. What
// the server no longer grants is removed locally, once, and only for what was revoked.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Application/OutlookContracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Ews/ExchangeSpecialFolders.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"

#include <algorithm>
#include <optional>

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;

namespace {

constexpr const char* PurgedText = "Exchange access was removed; cached data was purged.";

// Only a clear denial or a missing folder counts as withdrawn. An indeterminate state does not, so
// an unclear answer never removes cached data.
bool Withdrawn(TEwsFolderAccessState AState) { return AState == efasAccessDenied || AState == efasMissing; }

// The normalized form of an owner address, used for comparisons, for the folder id prefixes and
// for the purge calls.
std::string Owner(std::string_view AAddress) { return Core::AsciiLowerCase(Core::Trim(AAddress)); }

// The PIM items a shared folder resource of that kind holds; none for a mail folder.
std::optional<TPimEntityKind> EntityKindOf(TOutlookResourceKind AKind)
{
    switch (AKind) {
    case orkSharedCalendar:
        return pekAppointment;
    case orkSharedContacts:
        return pekContact;
    case orkSharedTasks:
        return pekTask;
    case orkSharedNotes:
        return pekNote;
    default:
        return std::nullopt;
    }
}

// The inverse of EntityKindOf for its four kinds; any value not named here is treated as a note.
TOutlookResourceKind ResourceKindOf(TPimEntityKind AKind)
{
    switch (AKind) {
    case pekAppointment:
        return orkSharedCalendar;
    case pekContact:
        return orkSharedContacts;
    case pekTask:
        return orkSharedTasks;
    default:
        return orkSharedNotes;
    }
}

}

void TExchangePimSynchronizer::CheckSpecialResourceAccess(TExchangeSyncRun& ARun)
{
    if (!FOutlookFeatures)
        return;
    for (const TExchangeSpecialFolder& store : ExchangeSpecialFolders) {
        if (IsCancellationRequested())
            return;
        TOutlookResource resource;
        // Derived from the account and the distinguished folder id, so every run addresses the
        // same stored resource.
        resource.Id = Core::StableEntityId("outlook-special-resource:" + ARun.AccountId(), store.DistinguishedId);
        resource.AccountId = ARun.AccountId();
        resource.OwnerAddress = Owner(ARun.Account.EmailAddress);
        resource.DisplayName = store.DisplayName;
        resource.Kind = store.Kind;
        resource.IsEnabled = true;
        resource.IsReadOnly = false;
        TEwsFolderSummary summary;
        TEwsFolderAccessState state = ARun.Client->GetFolderAccessState(ARun.EwsUrl, store.DistinguishedId, "", summary);
        if (state == efasAccessible) {
            resource.ServerId = summary.ServerId;
            resource.ParentServerId = summary.ParentServerId;
            // The server's name replaces the built-in one only if it is not blank and is not
            // merely the name of a mailbox root.
            if (std::string name = Core::TrimCopy(summary.DisplayName); !name.empty() && !IsMailboxRootName(name))
                resource.DisplayName = name;
            resource.IsReadOnly = !summary.CanModify;
            resource.LastSynchronizedUtc = Core::TDateTime::Now();
            FOutlookFeatures->SaveResource(resource);
        } else if (Withdrawn(state)) {
            TOutlookResource stored;
            // This test makes the purge happen once: after it the resource is disabled, and later
            // denials stop here. A store that was never saved has nothing to purge.
            if (!FOutlookFeatures->TryGetResource(resource.Id, stored) || !stored.IsEnabled)
                continue;
            // The purge comes before the resource is disabled. If it throws, the resource stays
            // enabled and the next run tries again.
            FMails->PurgeCachedFolderTree(Core::StableEntityId("exchange-special-store:" + ARun.AccountId(), resource.Id), AttachmentRootFor(ARun.AccountId()));
            stored.IsEnabled = false;
            stored.LastError = PurgedText;
            FOutlookFeatures->SaveResource(stored);
        }
    }
}

void TExchangePimSynchronizer::CheckSharedResourceAccess(TExchangeSyncRun& ARun)
{
    if (!FOutlookFeatures)
        return;
    for (const TOutlookResource& resource : FOutlookFeatures->GetResources(ARun.AccountId())) {
        if (IsCancellationRequested())
            return;
        // Doubles as the filter for kinds: whatever stays null, such as a shared mailbox, is not
        // checked here. Shared mailboxes have their own check in CheckSharedMailboxAccess.
        const char* distinguished = nullptr;
        switch (resource.Kind) {
        case orkSharedMailFolder:
            distinguished = "inbox";
            break;
        case orkSharedCalendar:
            distinguished = "calendar";
            break;
        case orkSharedContacts:
            distinguished = "contacts";
            break;
        case orkSharedTasks:
            distinguished = "tasks";
            break;
        case orkSharedNotes:
            distinguished = "notes";
            break;
        default:
            break;
        }
        if (!distinguished || !resource.IsEnabled || Core::Trim(resource.OwnerAddress).empty())
            continue;
        // The concrete folder id is preferred. A share stored without one falls back to the
        // owner's standard folder, for example "calendar", and a successful check then stores the
        // real id.
        std::string folder = Core::TrimCopy(resource.ServerId);
        if (folder.empty())
            folder = distinguished;
        // Guarded per resource, so one failing share does not keep the others from being checked.
        // An indeterminate state matches neither branch and leaves the resource as it was.
        RunGuarded("Freigabeprüfung " + resource.DisplayName, [&] {
            TEwsFolderSummary summary;
            TEwsFolderAccessState state = ARun.Client->GetFolderAccessState(ARun.EwsUrl, folder, Core::TrimCopy(resource.OwnerAddress), summary);
            if (state == efasAccessible) {
                TOutlookResource updated = resource;
                updated.ServerId = summary.ServerId;
                updated.ParentServerId = summary.ParentServerId;
                updated.IsReadOnly = !summary.CanModify;
                updated.LastSynchronizedUtc = Core::TDateTime::Now();
                updated.LastError.clear();
                FOutlookFeatures->SaveResource(updated);
            } else if (Withdrawn(state)) {
                PurgeRevokedResource(ARun, resource);
                ReportProgress("Entzogene Freigabe " + resource.DisplayName + " wird lokal entfernt ...", 0, 1);
            }
        });
    }
}

void TExchangePimSynchronizer::PurgeRevokedResource(TExchangeSyncRun& ARun, const TOutlookResource& AResource)
{
    // The owner must not be blank: an empty text would also match queued operations that carry no
    // owner. CheckSharedResourceAccess skips such resources before it calls this.
    const std::string owner = Owner(AResource.OwnerAddress);
    // Only the queued changes of the revoked folder's kind go: the owner's other shares
    // (say the calendar, when the contacts were revoked) stay as they are.
    if (std::optional<TPimEntityKind> kind = EntityKindOf(AResource.Kind); kind && FPimOperations)
        for (const TPimOperation& operation : FPimOperations->GetPending(ARun.AccountId()))
            if (operation.EntityKind == *kind && Core::AsciiEqualsIgnoreCase(Core::Trim(operation.OwnerAddress), owner))
                FPimOperations->Complete(operation.Id);
    // The purge calls take the account and the owner but no folder id, so they cover the owner's
    // shared data of that kind, not one single folder.
    switch (AResource.Kind) {
    case orkSharedMailFolder:
        FMails->PurgeSharedMailboxCache(ARun.AccountId(), owner, AttachmentRootFor(ARun.AccountId()));
        break;
    case orkSharedCalendar:
        FCalendar->PurgeSharedCalendars(ARun.AccountId(), owner);
        break;
    case orkSharedContacts:
        FContacts->PurgeSharedContacts(ARun.AccountId(), owner);
        break;
    case orkSharedTasks:
        FTasks->PurgeSharedTasks(ARun.AccountId(), owner);
        break;
    case orkSharedNotes:
        FNotes->PurgeSharedNotes(ARun.AccountId(), owner);
        break;
    default:
        break;
    }
    // Disabled only after the purge, so a purge that throws is repeated by the next check. Once
    // disabled, CheckSharedResourceAccess skips the resource.
    TOutlookResource disabled = AResource;
    disabled.IsEnabled = false;
    disabled.LastError = PurgedText;
    if (FOutlookFeatures)
        FOutlookFeatures->SaveResource(disabled);
    ++FLastPimPurgedCount;
}

void TExchangePimSynchronizer::CheckSharedMailboxAccess(TExchangeSyncRun& ARun)
{
    // Collects the mailboxes that stay in the run and replaces the run's list only at the end. A
    // cancel that throws midway leaves the old list untouched.
    std::vector<TEwsSharedMailbox> kept;
    for (const TEwsSharedMailbox& mailbox : ARun.MailSharedMailboxes) {
        TEwsFolderAccessState state = efasIndeterminate;
        try {
            TEwsFolderSummary summary;
            state = ARun.Client->GetFolderAccessState(ARun.EwsUrl, "inbox", mailbox.SmtpAddress, summary);
        } catch (const std::exception& e) {
            // A cancel ends the run. Any other error says nothing about the access rights, so the
            // mailbox is kept and the error recorded.
            if (IsCancellationRequested() && dynamic_cast<const Core::EAbort*>(&e))
                throw;
            kept.push_back(mailbox);
            RecordSyncError("Freigabeprüfung " + mailbox.SmtpAddress, e.what());
            continue;
        }
        if (state == efasAccessible) {
            kept.push_back(mailbox);
        } else if (Withdrawn(state)) {
            try {
                // The mailbox leaves the list whether or not there was anything to purge; only an
                // actual purge is reported. If the purge throws, the mailbox is kept.
                if (PurgeRevokedSharedMailbox(ARun, mailbox))
                    ReportProgress("Entzogene Freigabe " + PreferSpecificName(mailbox.DisplayName, mailbox.SmtpAddress) + " wird lokal entfernt ...", 0, 1);
            } catch (const std::exception& e) {
                if (IsCancellationRequested() && dynamic_cast<const Core::EAbort*>(&e))
                    throw;
                kept.push_back(mailbox);
                RecordSyncError("Freigabebereinigung " + mailbox.SmtpAddress, e.what());
            }
        } else {
            kept.push_back(mailbox);
            RecordSyncError("Freigabeprüfung " + mailbox.SmtpAddress, "Exchange lieferte keinen eindeutigen Zugriffsstatus.");
        }
    }
    ARun.MailSharedMailboxes = std::move(kept);
}

// Returns true only if something was purged. A blank address or an owner without cached mailbox
// data gives false and changes nothing.
bool TExchangePimSynchronizer::PurgeRevokedSharedMailbox(TExchangeSyncRun& ARun, const TEwsSharedMailbox& AMailbox)
{
    const std::string owner = Owner(AMailbox.SmtpAddress);
    if (owner.empty())
        return false;
    // What of the owner is cached as mailbox data: its folders and its mailbox resources.
    // A mailbox that autodiscover keeps reporting has nothing left after its first purge,
    // and then is dropped quietly instead of being purged and counted on every run.
    bool cached = false;
    // Cached folders carry the owner in their server id, either as the mailbox root or as a folder
    // below it. The closing "|" keeps an address that merely begins with this owner's from
    // matching.
    for (const TMailFolder& folder : FMails->GetFolders(ARun.AccountId())) {
        const std::string& id = folder.ServerId;
        cached = cached || Core::AsciiEqualsIgnoreCase(id, "ews-shared-mailbox:" + owner)
            || Core::AsciiStartsWithIgnoreCase(id, "ews-shared:" + owner + "|");
    }
    std::vector<TOutlookResource> resources;
    if (FOutlookFeatures)
        resources = FOutlookFeatures->GetResources(ARun.AccountId());
    // PIM kinds the user shares on their own (an enabled shared calendar, contacts, tasks or
    // notes resource of the owner) are checked by their own query and stay.
    std::vector<TOutlookResourceKind> separate;
    for (const TOutlookResource& resource : resources) {
        // Disabled resources are passed over. That is what lets a repeated run find nothing
        // cached, since the first purge disables the mailbox resources at the end.
        if (!resource.IsEnabled || !Core::AsciiEqualsIgnoreCase(Core::Trim(resource.OwnerAddress), owner))
            continue;
        if (resource.Kind == orkSharedMailbox || resource.Kind == orkSharedMailFolder)
            cached = true;
        else if (EntityKindOf(resource.Kind))
            separate.push_back(resource.Kind);
    }
    // Tells whether a kind is shared separately. With an enabled shared calendar of the same
    // owner, the calendars and their queued changes stay, while mail, contacts, tasks and notes
    // are purged.
    auto kept = [&](TOutlookResourceKind AKind) { return std::find(separate.begin(), separate.end(), AKind) != separate.end(); };
    // A separately shared calendar must not count as cached mailbox data; it survives the purge
    // and would otherwise set off a new one on every run.
    for (const TMailCalendar& calendar : FCalendar->GetCalendars())
        cached = cached || (!kept(orkSharedCalendar) && calendar.AccountId == ARun.AccountId() && calendar.IsShared && Core::AsciiEqualsIgnoreCase(Core::Trim(calendar.OwnerAddress), owner));
    if (!cached)
        return false;
    // The entity kind is mapped back to its resource kind, so queued changes follow the same
    // exception as the data they belong to.
    if (FPimOperations)
        for (const TPimOperation& operation : FPimOperations->GetPending(ARun.AccountId()))
            if (Core::AsciiEqualsIgnoreCase(Core::Trim(operation.OwnerAddress), owner) && !kept(ResourceKindOf(operation.EntityKind)))
                FPimOperations->Complete(operation.Id);
    if (!kept(orkSharedContacts))
        FContacts->PurgeSharedContacts(ARun.AccountId(), owner);
    if (!kept(orkSharedTasks))
        FTasks->PurgeSharedTasks(ARun.AccountId(), owner);
    if (!kept(orkSharedNotes))
        FNotes->PurgeSharedNotes(ARun.AccountId(), owner);
    if (!kept(orkSharedCalendar))
        FCalendar->PurgeSharedCalendars(ARun.AccountId(), owner);
    FMails->PurgeSharedMailboxCache(ARun.AccountId(), owner, AttachmentRootFor(ARun.AccountId()));
    // Done last, so an error in an earlier purge leaves the resources enabled and the next run
    // still sees them as cached. The repository is present here, because without one the list is
    // empty. Separately shared kinds stay enabled.
    for (TOutlookResource resource : resources)
        if (resource.IsEnabled && Core::AsciiEqualsIgnoreCase(Core::Trim(resource.OwnerAddress), owner)
            && (resource.Kind == orkSharedMailbox || resource.Kind == orkSharedMailFolder)) {
            resource.IsEnabled = false;
            resource.LastError = PurgedText;
            FOutlookFeatures->SaveResource(resource);
        }
    ++FLastPimPurgedCount;
    return true;
}

}
