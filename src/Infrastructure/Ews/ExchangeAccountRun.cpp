// One account run of the Exchange synchronizer: local preparation, client and EWS URL,
// the upload of queued local changes, then by phase the quick inbox or selected-folder
// pass, or the standard folders, the hierarchy, the shared mailboxes and the PIM data.
// Step failures are recorded and the run goes on; a cancel ends the run quietly.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Application/OutlookContracts.h"
#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/ExchangeConnection.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"
#include "Infrastructure/Imap/SyncToken.h"

#include <algorithm>

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;

namespace {

constexpr std::string_view SharedMailboxPrefix = "ews-shared-mailbox:";
constexpr std::string_view SharedFolderPrefix = "ews-shared:";

// The mailbox address a local shared-mailbox folder stands for; empty for other folders.
// "ews-shared-mailbox:" + address, or "ews-shared:" + address + "|" + folder.
std::string SharedAddressOf(const TMailFolder& AFolder, bool& AIsRoot)
{
    AIsRoot = false;
    const std::string& id = AFolder.ServerId;
    if (Core::AsciiStartsWithIgnoreCase(id, SharedMailboxPrefix)) {
        AIsRoot = true;
        return id.substr(SharedMailboxPrefix.size());
    }
    if (Core::AsciiStartsWithIgnoreCase(id, SharedFolderPrefix)) {
        size_t bar = id.find('|');
        if (bar != std::string::npos && bar > SharedFolderPrefix.size())
            return id.substr(SharedFolderPrefix.size(), bar - SharedFolderPrefix.size());
    }
    return {};
}

void AddSharedMailbox(std::vector<TEwsSharedMailbox>& AList, const std::string& AOwnAddress, const std::string& AAddress,
    const std::string& ADisplayName)
{
    const std::string address = Core::AsciiLowerCase(Core::Trim(AAddress));
    if (address.empty() || Core::AsciiEqualsIgnoreCase(address, Core::Trim(AOwnAddress)))
        return;
    const std::string name = PreferSpecificName(ADisplayName, address);
    for (TEwsSharedMailbox& entry : AList)
        if (Core::AsciiEqualsIgnoreCase(entry.SmtpAddress, address)) {
            if (Core::AsciiEqualsIgnoreCase(entry.DisplayName, entry.SmtpAddress) && !Core::AsciiEqualsIgnoreCase(name, address))
                entry.DisplayName = name;
            return;
        }
    AList.push_back({name, address});
}

bool IsSharedKind(TOutlookResourceKind AKind, std::initializer_list<TOutlookResourceKind> AKinds)
{
    return std::find(AKinds.begin(), AKinds.end(), AKind) != AKinds.end();
}

}

void TExchangePimSynchronizer::AddMailSharedMailbox(TExchangeSyncRun& ARun, const std::string& AAddress, const std::string& ADisplayName)
{
    AddSharedMailbox(ARun.MailSharedMailboxes, ARun.Account.EmailAddress, AAddress, ADisplayName);
}

void TExchangePimSynchronizer::AddPimSharedMailbox(TExchangeSyncRun& ARun, const std::string& AAddress, const std::string& ADisplayName)
{
    AddSharedMailbox(ARun.PimSharedMailboxes, ARun.Account.EmailAddress, AAddress, ADisplayName);
}

bool TExchangePimSynchronizer::IsMailSharedMailbox(const TExchangeSyncRun& ARun, const std::string& AAddress) const
{
    const std::string_view address = Core::Trim(AAddress);
    for (const TEwsSharedMailbox& entry : ARun.MailSharedMailboxes)
        if (Core::AsciiEqualsIgnoreCase(Core::Trim(entry.SmtpAddress), address))
            return true;
    return false;
}

void TExchangePimSynchronizer::SynchronizeAccount(const Core::TEntityId& AAccountId, bool AIncludePim, const Core::TEntityId& APreferredFolderId,
    bool AFullMailSync, Core::TVelmoraSyncPhase ASyncPhase)
{
    FLastImportedCount = FLastErrorCount = FLastMailImportedCount = FLastPimImportedCount = FLastPimPurgedCount = 0;
    FLastErrorText.clear();
    TExchangeSyncRun run;
    run.LastInboxPassTick = CurrentTick();
    run.IncludePim = AIncludePim;
    run.PreferredFolderId = APreferredFolderId;
    run.FullMailSync = AFullMailSync;
    run.Phase = ASyncPhase;
    if (!TryGetAccount(AAccountId, run.Account))
        throw Core::EInvalidOperation("Das Exchange-Konto wurde nicht gefunden.");
    if (!Core::AsciiEqualsIgnoreCase(run.Account.Provider, "exchange"))
        return;
    try {
        FAccounts->EnsureStandardFolders(AAccountId);
        FAccounts->EnsureDefaultCalendar(AAccountId);
        HideCachedOutlookSystemContainers(run, "", "");
    } catch (const std::exception& e) {
        throw Core::EInvalidOperation(std::string("Der lokale Exchange-Ordnerspeicher konnte nicht vorbereitet werden: ") + e.what());
    }
    if (!FAccounts->TryGetSettings(AAccountId, run.Settings))
        throw Core::EInvalidOperation("Für das Exchange-Konto fehlen Servereinstellungen.");

    const int days = Core::NormalizeSyncDays(run.Settings.SyncDays);
    const Core::TDateTime today = UtcToLocalTime(Core::TDateTime::Now()).DateOnly();
    run.PimWindowStart = days != 0 ? today.AddDays(-std::max(days, 90)) : today.AddDays(-3650);
    run.PimWindowEnd = today.AddDays(365);
    if (AFullMailSync)
        run.MailWindowStart = Core::SyncWindowStart(Core::TDateTime::Now(), run.Settings.SyncDays);

    run.Client = CreateEwsClientForAccount(run.Account, run.Settings, FCredentials, false);
    {
        std::lock_guard lock(FClientLock);
        FActiveClient = run.Client.get();
        if (IsCancellationRequested())
            run.Client->CancelRequests();
    }
    // However the run ends, the cancelling thread must not reach the client once it is gone.
    auto release = [&] {
        run.MessageCache.clear();
        std::lock_guard lock(FClientLock);
        if (FActiveClient == run.Client.get())
            FActiveClient = nullptr;
    };
    try {
        RunAccount(run);
    } catch (const Core::EAbort&) {
        release();
        if (!IsCancellationRequested())
            throw;
        return;
    } catch (...) {
        release();
        throw;
    }
    release();
}

void TExchangePimSynchronizer::RunAccount(TExchangeSyncRun& ARun)
{
    ARun.EwsUrl = Core::TrimCopy(ARun.Settings.IncomingHost);
    if (Core::AsciiStartsWithIgnoreCase(ARun.EwsUrl, "https://")) {
        // OAuth accounts are not asked: autodiscover would need the password sign-in.
        if ((ARun.FullMailSync || ARun.IncludePim) && !Core::AsciiEqualsIgnoreCase(Core::Trim(ARun.Settings.AuthMode), "oauth2"))
            RunGuarded("Exchange-Autodiscover", [&] {
                for (const TEwsSharedMailbox& mailbox : ARun.Client->AutodiscoverSettings().SharedMailboxes)
                    AddMailSharedMailbox(ARun, mailbox.SmtpAddress, mailbox.DisplayName);
            });
    } else {
        TEwsAutodiscoverSettings settings = ARun.Client->AutodiscoverSettings();
        ARun.EwsUrl = settings.EwsUrl;
        for (const TEwsSharedMailbox& mailbox : settings.SharedMailboxes)
            AddMailSharedMailbox(ARun, mailbox.SmtpAddress, mailbox.DisplayName);
    }
    EndRunWhenCancelled();

    if (ARun.Phase == Core::vmspInboxPriority || ARun.Phase == Core::vmspSelectedPriority) {
        RunPriorityPhase(ARun);
        return;
    }

    try {
        TEwsFolderSummary root, messageRoot;
        ARun.Client->TryGetFolderSummary(ARun.EwsUrl, "root", "", root);
        ARun.Client->TryGetFolderSummary(ARun.EwsUrl, "msgfolderroot", "", messageRoot);
        HideCachedOutlookSystemContainers(ARun, root.ServerId, messageRoot.ServerId);
    } catch (const std::exception&) {
        EndRunWhenCancelled();
        HideCachedOutlookSystemContainers(ARun, "", "");
    }
    if (ARun.FullMailSync)
        RunGuarded("Exchange-Sonderspeicher", [&] { CheckSpecialResourceAccess(ARun); });
    if (ARun.FullMailSync || ARun.IncludePim)
        CheckSharedResourceAccess(ARun);
    // Without a full mail sync only search folders with pending work are handled.
    SynchronizeSearchFolders(ARun, !ARun.FullMailSync);
    CollectSharedMailboxes(ARun);
    CheckSharedMailboxAccess(ARun);
    CollectPimSharedMailboxes(ARun);

    UploadPendingMailOperations(ARun);
    EndRunWhenCancelled();
    ARun.PendingOperations = FMails->GetPendingOperations(ARun.AccountId());
    UploadPendingPimOperations(ARun);
    EndRunWhenCancelled();

    for (size_t i = 0; i < ExchangeStandardFolders.size(); ++i) {
        EndRunWhenCancelled();
        const TExchangeStandardFolder& standard = ExchangeStandardFolders[i];
        const std::string stage = std::string("Exchange-") + standard.DistinguishedId;
        RunGuarded(stage, [&] {
            TEwsFolderSummary summary;
            if (!ARun.Client->TryGetFolderSummary(ARun.EwsUrl, standard.DistinguishedId, "", summary)) {
                RecordSyncError(stage, "Der Ordner konnte nicht gelesen werden.");
                return;
            }
            ARun.StandardSummaries[i] = summary;
            ARun.StandardSummaryRead[i] = true;
            TMailFolder folder = FindLocalFolderByKind(ARun.AccountId(), standard.Kind);
            folder.ServerId = summary.ServerId;
            if (std::string name = Core::TrimCopy(summary.DisplayName); !name.empty())
                folder.DisplayName = name;
            folder.UnreadCount = summary.UnreadCount;
            FMails->SaveFolder(folder);
        });
    }
    RunGuarded("Exchange-Ordnerhierarchie", [&] { SynchronizePrimaryFolderHierarchy(ARun, true); });
    RunBackgroundInboxPass(ARun);

    for (int pass = 0; pass <= 2; ++pass) {
        if (pass == 1 && Core::FolderSyncPass(ARun.FullMailSync, false, true, ARun.Phase) >= 0)
            RunGuarded("Ausgewählter Exchange-Ordner", [&] { SynchronizeSelectedFolder(ARun); });
        for (size_t i = 0; i < ExchangeStandardFolders.size(); ++i) {
            EndRunWhenCancelled();
            TMailFolder folder = FindLocalFolderByKind(ARun.AccountId(), ExchangeStandardFolders[i].Kind);
            if (!ARun.StandardSummaryRead[i]
                || Core::FolderSyncPass(ARun.FullMailSync, i == 0, folder.Id == ARun.PreferredFolderId, ARun.Phase) != pass)
                continue;
            RunStandardFolderStep(ARun, i);
            if (i == 0) {
                ARun.LastInboxPassTick = CurrentTick();
                if (InboxCheckpoint)
                    InboxCheckpoint();
            } else {
                RunBackgroundInboxPass(ARun);
            }
        }
    }

    if (ARun.FullMailSync)
        RunGuarded("Exchange-Ordnerhierarchie", [&] { SynchronizePrimaryFolderHierarchy(ARun, false); });
    RunBackgroundInboxPass(ARun);
    EndRunWhenCancelled();

    const std::vector<TEwsSharedMailbox> mailMailboxes = ARun.MailSharedMailboxes;
    for (const TEwsSharedMailbox& mailbox : mailMailboxes) {
        EndRunWhenCancelled();
        SynchronizeSharedMailbox(ARun, mailbox);
        RunBackgroundInboxPass(ARun);
    }
    if (ARun.IncludePim) {
        const std::vector<TEwsSharedMailbox> mailboxes = ARun.PimSharedMailboxes;
        for (const TEwsSharedMailbox& mailbox : mailboxes) {
            EndRunWhenCancelled();
            SynchronizeSharedCalendars(ARun, mailbox, IsMailSharedMailbox(ARun, mailbox.SmtpAddress));
            RunBackgroundInboxPass(ARun);
        }
        if (FOutlookFeatures)
            for (const TOutlookResource& resource : FOutlookFeatures->GetResources(ARun.AccountId()))
                if (resource.Kind == orkSharedContacts || resource.Kind == orkSharedTasks || resource.Kind == orkSharedNotes) {
                    SynchronizeSharedPimResource(ARun, resource);
                    RunBackgroundInboxPass(ARun);
                }
    }
    // The online archive, public folders and recoverable items, as their folder trees.
    if (FOutlookFeatures)
        for (const TOutlookResource& resource : FOutlookFeatures->GetResources(ARun.AccountId()))
            if (resource.Kind == orkOnlineArchive || resource.Kind == orkPublicFolders || resource.Kind == orkRecoverableItems) {
                SynchronizeSpecialStore(ARun, resource);
                RunBackgroundInboxPass(ARun);
            }
    EndRunWhenCancelled();

    // A shared-mailbox root left without folders below it is removed.
    const Core::TEntityId sharedRoot = Core::StableEntityId("exchange-shared-root", ARun.AccountId());
    bool used = false;
    for (const TMailFolder& folder : FMails->GetFolders(ARun.AccountId()))
        used = used || folder.ParentId == sharedRoot;
    if (!used)
        FMails->DeleteCachedFolder(sharedRoot);

    ReportProgress("Postfach ist aktuell.", 5, ARun.IncludePim ? 9 : 5);
    if (MailSynchronized)
        MailSynchronized();
    if (!ARun.IncludePim) {
        FLastImportedCount = FLastMailImportedCount;
        return;
    }
    SynchronizePrimaryPim(ARun);
    FLastImportedCount = FLastMailImportedCount + FLastPimImportedCount;
    ReportProgress(FLastErrorCount > 0 ? "Postfachabgleich wurde mit Teilfehlern beendet." : "Postfach und PIM-Daten sind aktuell.", 9, 9);
}

void TExchangePimSynchronizer::RunPriorityPhase(TExchangeSyncRun& ARun)
{
    UploadPendingMailOperations(ARun);
    EndRunWhenCancelled();
    ARun.PendingOperations = FMails->GetPendingOperations(ARun.AccountId());
    if (ARun.Phase == Core::vmspInboxPriority) {
        SynchronizeInboxSummary(ARun, true);
    } else {
        std::string sharedAddress;
        TMailFolder folder;
        if (FindPreferredFolder(ARun, folder)) {
            bool isRoot = false;
            sharedAddress = SharedAddressOf(folder, isRoot);
            if (!Core::Trim(sharedAddress).empty())
                AddMailSharedMailbox(ARun, sharedAddress, folder.DisplayName);
        }
        if (Core::Trim(sharedAddress).empty()) {
            CheckSelectedFolder(ARun);
        } else {
            const std::vector<TEwsSharedMailbox> mailboxes = ARun.MailSharedMailboxes;
            for (const TEwsSharedMailbox& mailbox : mailboxes)
                SynchronizeSharedMailbox(ARun, mailbox);
        }
    }
    // The inbox pass ends quietly on a cancel; a cancelled run still reports nothing imported.
    EndRunWhenCancelled();
    FLastImportedCount = FLastMailImportedCount;
}

void TExchangePimSynchronizer::CollectSharedMailboxes(TExchangeSyncRun& ARun)
{
    for (const TMailFolder& folder : FMails->GetFolders(ARun.AccountId())) {
        bool isRoot = false;
        std::string address = SharedAddressOf(folder, isRoot);
        if (!address.empty())
            AddMailSharedMailbox(ARun, address, isRoot ? folder.DisplayName : std::string());
    }
    std::vector<TOutlookResource> resources;
    if (FOutlookFeatures)
        resources = FOutlookFeatures->GetResources(ARun.AccountId());
    for (const TOutlookResource& resource : resources)
        if (resource.IsEnabled && IsSharedKind(resource.Kind, {orkSharedMailbox, orkSharedMailFolder}) && !Core::Trim(resource.OwnerAddress).empty())
            AddMailSharedMailbox(ARun, resource.OwnerAddress, resource.DisplayName);
}

void TExchangePimSynchronizer::CollectPimSharedMailboxes(TExchangeSyncRun& ARun)
{
    std::vector<TOutlookResource> resources;
    if (FOutlookFeatures)
        resources = FOutlookFeatures->GetResources(ARun.AccountId());
    ARun.PimSharedMailboxes.clear();
    for (const TEwsSharedMailbox& mailbox : ARun.MailSharedMailboxes)
        AddPimSharedMailbox(ARun, mailbox.SmtpAddress, mailbox.DisplayName);
    for (const TOutlookResource& resource : resources)
        if (resource.IsEnabled && resource.Kind == orkSharedCalendar && !Core::Trim(resource.OwnerAddress).empty())
            AddPimSharedMailbox(ARun, resource.OwnerAddress, resource.DisplayName);
    for (const TMailCalendar& calendar : FCalendar->GetCalendars())
        if (calendar.AccountId == ARun.AccountId() && calendar.IsShared && !Core::Trim(calendar.OwnerAddress).empty())
            AddPimSharedMailbox(ARun, calendar.OwnerAddress, "");
    // The calendars the user added from other people in Outlook.
    if (ARun.IncludePim)
        RunGuarded("Exchange-Kalenderfreigaben", [&] {
            for (const TEwsSharedMailbox& mailbox : ARun.Client->GetSharedCalendarMailboxes(ARun.EwsUrl))
                AddPimSharedMailbox(ARun, mailbox.SmtpAddress, mailbox.DisplayName);
        });
}

void TExchangePimSynchronizer::RunStandardFolderStep(TExchangeSyncRun& ARun, size_t AIndex)
{
    TMailFolder folder = FindLocalFolderByKind(ARun.AccountId(), ExchangeStandardFolders[AIndex].Kind);
    const std::string distinguished = ExchangeStandardFolders[AIndex].DistinguishedId;
    const TEwsFolderSummary& summary = ARun.StandardSummaries[AIndex];
    RunGuarded("Exchange-" + folder.DisplayName, [&] {
        const bool repair = !HasSyncMarker(folder.SyncToken, "ews-unicode:5");
        ReportProgress(folder.DisplayName + " wird synchronisiert ...", static_cast<int32_t>(AIndex), 8);
        bool pagesNeeded = true;
        if (!repair)
            pagesNeeded = SynchronizeFolderChanges(ARun, folder, distinguished);
        if (repair || pagesNeeded) {
            TEwsMessageWindow window;
            SynchronizeMessagePages(ARun, folder.Id, distinguished, Core::ClampSyncPageSize(ARun.Settings.SyncLimit, folder.Id == ARun.PreferredFolderId),
                ARun.MailWindowStart, repair, window, false);
            EndRunWhenCancelled();
            PruneVanishedMessages(ARun, folder.Id, summary.ServerId, window, ARun.MailWindowStart);
        }
        // The steps above may have stored the folder; continue from the stored copy.
        for (const TMailFolder& stored : FMails->GetFolders(ARun.AccountId()))
            if (stored.Id == folder.Id)
                folder = stored;
        if (AIndex == 0) {
            const bool write = folder.UnreadCount == summary.UnreadCount ? !HasSyncMarker(folder.SyncToken, "ews-summary:1") : true;
            if (write) {
                folder.UnreadCount = summary.UnreadCount;
                folder.SyncToken = WithSyncMarker(folder.SyncToken, "ews-summary:1");
                FMails->SaveFolder(folder);
            }
        }
        if (!HasSyncMarker(folder.SyncToken, "ews-unicode:5")) {
            folder.SyncToken = WithSyncMarker(folder.SyncToken, "ews-unicode:5");
            FMails->SaveFolder(folder);
        }
        if (pagesNeeded && HasSyncMarker(folder.SyncToken, PagesDueMarker)) {
            folder.SyncToken = RemoveSyncTokenValue(folder.SyncToken, PagesDueKey);
            FMails->SaveFolder(folder);
        }
        if (!HasSyncMarker(folder.SyncToken, "ews-delta-ready:1"))
            PrimeFolderDeltaState(ARun, folder, distinguished);
    });
}

}
