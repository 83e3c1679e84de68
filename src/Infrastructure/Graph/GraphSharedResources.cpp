// Shared mailboxes and shared folders of a Microsoft 365 account run. Each enabled shared
// resource of the account is read through a client for its owner's mailbox
// ("users/<owner>"): a shared mailbox or mail folder becomes local folders under a root
// folder named after the mailbox, shared calendars, contacts and tasks go into the PIM
// store. A refusal (HTTP 403, 404) disables the resource and purges what was cached for
// it; any other failure is stored on the resource, which stays enabled.
//
// Local folders of a shared mailbox: the root "graph-shared-mailbox:<owner>" with the
// token "graph-shared-root:1", the mail folders with "graph-shared-folder:1". Shared mail
// folders keep no delta link and are not reconciled.

#include "Infrastructure/Graph/GraphSynchronizer.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Graph/GraphSyncRun.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"

#include <optional>

namespace Velmora::Infrastructure {

using Domain::TMailFolder;
using Domain::TOutlookResource;

namespace {

constexpr std::string_view SharedRootPrefix = "graph-shared-mailbox:";

bool BlankResourceText(std::string_view AText) { return Core::Trim(AText).empty(); }

bool SameResourceText(std::string_view A, std::string_view B) { return Core::AsciiEqualsIgnoreCase(A, B); }

bool Contains(std::string_view AText, std::string_view ANeedle) { return Core::AsciiFindIgnoreCase(AText, ANeedle) != std::string_view::npos; }

std::string OwnerOf(const TOutlookResource& AResource) { return Core::AsciiLowerCase(Core::Trim(AResource.OwnerAddress)); }

bool IsSharedKind(Domain::TOutlookResourceKind AKind)
{
    return AKind == Domain::orkSharedMailbox || AKind == Domain::orkSharedMailFolder || AKind == Domain::orkSharedCalendar
        || AKind == Domain::orkSharedContacts || AKind == Domain::orkSharedTasks;
}

bool IsRefusal(std::string_view AError)
{
    return Contains(AError, "HTTP 403") || Contains(AError, "HTTP 404") || Contains(AError, "verweigert");
}

}

Core::TEntityId TGraphSharedRun::SharedFolderId(const std::string& AServerFolderId) const
{
    return Core::StableEntityId("microsoft-graph-shared-folder:" + Run.AccountId + ":" + Owner, AServerFolderId);
}

void TMicrosoftGraphSynchronizer::SynchronizeSharedResources(TGraphSyncRun& ARun)
{
    if (!FOutlookFeatures)
        return;
    for (const TOutlookResource& resource : FOutlookFeatures->GetResources(ARun.AccountId))
        if (IsSharedKind(resource.Kind))
            SynchronizeSharedGraphResource(ARun, resource);
}

std::optional<TOutlookResource> TMicrosoftGraphSynchronizer::SharedResourceOfFolder(const TGraphSyncRun& ARun, const TMailFolder& AFolder)
{
    if (!FOutlookFeatures)
        return std::nullopt;
    // Up from the folder (itself and at most 32 ancestors) to the mailbox's root.
    std::string owner;
    const TMailFolder* current = &AFolder;
    for (int step = 0; step <= 32 && current; ++step) {
        if (Core::AsciiStartsWithIgnoreCase(current->ServerId, SharedRootPrefix)) {
            owner = current->ServerId.substr(SharedRootPrefix.size());
            break;
        }
        if (!Core::IsEntityId(current->ParentId))
            break;
        const TMailFolder* parent = nullptr;
        for (const TMailFolder& candidate : ARun.LocalFolders)
            if (candidate.Id == current->ParentId) {
                parent = &candidate;
                break;
            }
        current = parent;
    }
    if (BlankResourceText(owner))
        return std::nullopt;
    for (const TOutlookResource& resource : FOutlookFeatures->GetResources(ARun.AccountId))
        if (resource.IsEnabled && SameResourceText(Core::Trim(resource.OwnerAddress), Core::Trim(owner))
            && (resource.Kind == Domain::orkSharedMailbox || resource.Kind == Domain::orkSharedMailFolder))
            return resource;
    return std::nullopt;
}

void TMicrosoftGraphSynchronizer::SynchronizeSharedGraphResource(TGraphSyncRun& ARun, TOutlookResource AResource)
{
    if (!AResource.IsEnabled || BlankResourceText(AResource.OwnerAddress))
        return;
    try {
        TGraphSharedRun shared {ARun, OwnerOf(AResource), nullptr, {}, {}};
        shared.Client = ARun.Client->CreateForMailbox(shared.Owner);
        SynchronizeSharedContent(shared, AResource);
        AResource.LastSynchronizedUtc = Core::TDateTime::Now();
        AResource.LastError.clear();
        if (FOutlookFeatures)
            FOutlookFeatures->SaveResource(AResource);
    } catch (const Core::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        const std::string error = e.what();
        if (IsRefusal(error)) {
            DisableSharedResource(ARun, AResource, error);
            return;
        }
        AResource.LastError = error;
        if (FOutlookFeatures)
            FOutlookFeatures->SaveResource(AResource);
        RecordError("Freigabe " + AResource.DisplayName, error);
        ReportProgress("Freigabe " + AResource.DisplayName + ": " + error, 0, 0);
    }
}

void TMicrosoftGraphSynchronizer::SynchronizeSharedContent(TGraphSharedRun& AShared, TOutlookResource& AResource)
{
    TGraphSyncRun& run = AShared.Run;
    TMicrosoftGraphClient& client = *AShared.Client;
    const std::string& owner = AShared.Owner;
    switch (AResource.Kind) {
    case Domain::orkSharedMailbox:
    case Domain::orkSharedMailFolder: {
        TMailFolder root;
        root.Id = Core::StableEntityId("microsoft-graph-shared-mailbox:" + run.AccountId, owner);
        root.AccountId = run.AccountId;
        root.DisplayName = BlankResourceText(AResource.DisplayName) ? owner : AResource.DisplayName;
        root.Kind = Domain::mfkCustom;
        root.ServerId = std::string(SharedRootPrefix) + owner;
        root.SyncToken = "graph-shared-root:1";
        root.SortOrder = 800 + static_cast<int32_t>(FMails->GetFolders(run.AccountId).size());
        FMails->SaveFolder(root);
        AShared.RootId = root.Id;
        if (AResource.Kind == Domain::orkSharedMailFolder && !BlankResourceText(AResource.ServerId)) {
            TGraphFolderSummary summary = client.GetFolderSummary(AResource.ServerId);
            AShared.ServerFolders = {summary};
            SaveSharedFolder(AShared, summary, 1);
            SynchronizeSharedFolder(AShared, summary, true);
            break;
        }
        AShared.ServerFolders = client.GetFolderHierarchy();
        for (size_t i = 0; i < AShared.ServerFolders.size(); ++i)
            SaveSharedFolder(AShared, AShared.ServerFolders[i], 10 + 10 * static_cast<int32_t>(i));
        TGraphFolderSummary inbox = client.GetFolderSummary("inbox");
        SaveSharedFolder(AShared, inbox, 1);
        const Core::TVelmoraSyncPhase phase = run.SyncPhase;
        SynchronizeSharedFolder(AShared, inbox, phase == Core::vmspNormal || phase == Core::vmspInboxPriority || phase == Core::vmspBackground);
        const std::vector<TGraphFolderSummary> folders = AShared.ServerFolders;
        for (size_t i = 0; i < folders.size(); ++i)
            SynchronizeSharedFolder(AShared, folders[i], phase == Core::vmspBackground && folders[i].TotalCount > 0 && i < 6);
        break;
    }
    case Domain::orkSharedCalendar: {
        if (!FCalendar)
            break;
        const Core::TDateTime today = Core::TDateTime::Now().DateOnly();
        const int32_t days = std::max(1, run.Settings.SyncDays);
        const Core::TDateTime from = today.AddHours(-24 * static_cast<int64_t>(days));
        const Core::TDateTime to = today.AddHours(8760);
        for (const Domain::TMailCalendar& calendar : client.GetCalendars(run.AccountId, owner, AResource.DisplayName)) {
            if (!BlankResourceText(AResource.ServerId) && !SameResourceText(calendar.ServerId, AResource.ServerId))
                continue;
            FCalendar->SaveCalendar(calendar);
            for (const Domain::TAppointment& appointment : client.GetAppointments(run.AccountId, calendar.Id, calendar.ServerId, from, to)) {
                FCalendar->SaveSynchronizedAppointment(appointment);
                SynchronizeAppointmentAttachments(client, run.AccountId, appointment.Id, appointment.ServerId, appointment.HasAttachments);
            }
        }
        break;
    }
    case Domain::orkSharedContacts: {
        if (!FContacts)
            break;
        std::vector<std::string> serverIds;
        for (Domain::TContact& contact : client.GetContacts(run.AccountId, owner, AResource.DisplayName, AResource.ServerId)) {
            contact.IsShared = true;
            contact.IsReadOnly = AResource.IsReadOnly;
            serverIds.push_back(contact.ServerId);
            PrepareContactPhoto(client, run.AccountId, contact);
            FContacts->SaveSynchronizedContact(contact);
        }
        FContacts->ReconcileSynchronizedContacts(run.AccountId, owner, serverIds);
        break;
    }
    case Domain::orkSharedTasks: {
        if (!FTasks)
            break;
        std::vector<Domain::TMailTask> server = client.GetTasks(run.AccountId, owner, AResource.DisplayName, AResource.ServerId);
        const std::vector<Domain::TMailTask> locals = FTasks->GetTasks(true);
        std::vector<std::string> serverIds;
        for (Domain::TMailTask& task : server) {
            task.IsShared = true;
            task.IsReadOnly = AResource.IsReadOnly;
            for (const Domain::TMailTask& local : locals)
                if (SameResourceText(local.AccountId, run.AccountId) && SameResourceText(local.ServerId, task.ServerId) && SameResourceText(local.OwnerAddress, task.OwnerAddress)) {
                    task.Id = local.Id;
                    break;
                }
            serverIds.push_back(task.ServerId);
            FTasks->SaveSynchronizedTask(task);
            SynchronizeTaskAttachments(client, run.AccountId, task.Id, task.ServerId, task.TaskListServerId, task.HasAttachments);
        }
        FTasks->ReconcileSynchronizedTasks(run.AccountId, owner, serverIds);
        break;
    }
    default:
        break;
    }
}

void TMicrosoftGraphSynchronizer::SaveSharedFolder(TGraphSharedRun& AShared, const TGraphFolderSummary& ASummary, int32_t ASortOrder)
{
    TMailFolder folder;
    folder.Id = AShared.SharedFolderId(ASummary.Id);
    folder.AccountId = AShared.Run.AccountId;
    folder.ParentId = AShared.RootId;
    for (const TGraphFolderSummary& server : AShared.ServerFolders)
        if (!BlankResourceText(ASummary.ParentId) && SameResourceText(server.Id, ASummary.ParentId)) {
            folder.ParentId = AShared.SharedFolderId(server.Id);
            break;
        }
    std::string_view name = Core::Trim(ASummary.DisplayName);
    folder.DisplayName = name.empty() ? std::string("Serverordner") : std::string(name);
    folder.Kind = Domain::mfkCustom;
    folder.ServerId = ASummary.Id;
    folder.SyncToken = "graph-shared-folder:1";
    folder.SortOrder = ASortOrder;
    folder.UnreadCount = ASummary.UnreadCount;
    FMails->SaveFolder(folder);
}

void TMicrosoftGraphSynchronizer::SynchronizeSharedFolder(TGraphSharedRun& AShared, const TGraphFolderSummary& ASummary, bool AForced)
{
    TGraphSyncRun& run = AShared.Run;
    const Core::TEntityId folderId = AShared.SharedFolderId(ASummary.Id);
    if (!AForced && folderId != run.PreferredFolderId)
        return;
    TGraphCachedMessageLookup lookup = [this](const Core::TEntityId& AId, Domain::TMailMessage& AMessage) {
        return FMails->TryGetMessage(AId, AMessage);
    };
    std::vector<TGraphMailItem> items = AShared.Client->GetMessages(run.AccountId, folderId, ASummary.Id, run.PageSize, run.WindowStart, lookup);
    for (TGraphMailItem& item : items) {
        Domain::TMailMessage stored;
        const bool known = FMails->TryGetMessage(item.Message.Id, stored);
        if (known && !MailMessageChanged(stored, item.Message))
            continue;
        // No sent-message merge: the shared mailbox's mail is not the account's own.
        WriteGraphMailItem(item);
        ++FLastImportedCount;
    }
}

void TMicrosoftGraphSynchronizer::DisableSharedResource(TGraphSyncRun& ARun, TOutlookResource& AResource, const std::string& AReason)
{
    const Core::TEntityId& accountId = ARun.AccountId;
    const std::string& owner = AResource.OwnerAddress;
    if (FPimOperations)
        FPimOperations->PurgeSharedOwner(accountId, owner);
    auto purgeMail = [&] { FMails->PurgeSharedMailboxCache(accountId, owner, AttachmentRootFor(accountId)); };
    switch (AResource.Kind) {
    case Domain::orkSharedMailbox:
        if (FContacts)
            FContacts->PurgeSharedContacts(accountId, owner);
        if (FTasks)
            FTasks->PurgeSharedTasks(accountId, owner);
        if (FNotes)
            FNotes->PurgeSharedNotes(accountId, owner);
        if (FCalendar)
            FCalendar->PurgeSharedCalendars(accountId, owner);
        purgeMail();
        break;
    case Domain::orkSharedMailFolder:
        purgeMail();
        break;
    case Domain::orkSharedCalendar:
        if (FCalendar)
            FCalendar->PurgeSharedCalendars(accountId, owner);
        break;
    case Domain::orkSharedContacts:
        if (FContacts)
            FContacts->PurgeSharedContacts(accountId, owner);
        break;
    case Domain::orkSharedTasks:
        if (FTasks)
            FTasks->PurgeSharedTasks(accountId, owner);
        break;
    default:
        break;
    }
    AResource.IsEnabled = false;
    AResource.LastError = AReason;
    if (FOutlookFeatures)
        FOutlookFeatures->SaveResource(AResource);
}

}
