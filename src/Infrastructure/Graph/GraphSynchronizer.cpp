/*
 * Carries one account run from sign-in to the final progress report. SynchronizeAccount looks up
 * the account, gets a token, builds a Graph client and puts everything the steps share into a
 * TGraphSyncRun, which RunPriority (one folder) or RunFull (the whole mailbox) then works through.
 * Both send queued local mail changes up before they fetch messages. FActiveClient points to the
 * running client for the length of the run, so that Cancel can reach it from another thread under
 * FClientLock, while RunFull polls the cancel flag between its steps.
 */
#include "Infrastructure/Graph/GraphSynchronizer.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Graph/GraphSyncRun.h"
#include "Infrastructure/Graph/MicrosoftGraph.h"
#include "Infrastructure/Imap/SentMessageReconciliation.h"
#include "Infrastructure/Net/OAuth2.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <algorithm>
#include <optional>

namespace Velmora::Infrastructure {

using Domain::TMailFolder;

namespace {

constexpr const char* DependenciesMissing = "Microsoft Graph synchronization dependencies must not be nil.";
constexpr const char* SettingsMissing = "Für das Onlinekonto fehlen die Einstellungen.";

// A blank root stays empty instead of going through FullPath, so an unset root remains
// recognisable as unset.
std::string DefaultRoot(const std::string& ARoot) { return Core::Trim(ARoot).empty() ? std::string() : StorageFiles::FullPath(ARoot); }

// Sync tokens can hold several entries joined by "|", so a marker is looked for anywhere in the
// text, ignoring ASCII case, rather than compared with the whole.
bool ContainsText(std::string_view AText, std::string_view ANeedle) { return Core::AsciiFindIgnoreCase(AText, ANeedle) != std::string_view::npos; }

// Overwrites a token before its memory is released.
struct TSecretWipe {
    // Only a reference: declare the guard after the string it covers, since locals are destroyed
    // in reverse order and the wipe must run while the string still exists.
    std::string& Secret;
    ~TSecretWipe() { std::fill(Secret.begin(), Secret.end(), '\0'); }
};

// The limit is first forced into 1 to 10000, then cut to the cap: 0 gives 1, and 5000 with a cap
// of 1000 gives 1000.
int32_t ClampLimit(int32_t ALimit, int32_t ACap) { return std::min(std::clamp(ALimit, 1, 10000), ACap); }

}

TMicrosoftGraphSynchronizer::TMicrosoftGraphSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
    std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::IMailRepository> AMails,
    const std::string& AAttachmentRoot, TGraphPimRepositories APim)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
    , FMails(std::move(AMails))
    , FCalendar(std::move(APim.Calendar))
    , FContacts(std::move(APim.Contacts))
    , FTasks(std::move(APim.Tasks))
    , FNotes(std::move(APim.Notes))
    , FPimOperations(std::move(APim.PimOperations))
    , FOutlookFeatures(std::move(APim.OutlookFeatures))
    , FAttachmentRoot(DefaultRoot(AAttachmentRoot))
{
    // Tests the members, because the parameters have already been moved from and would be null
    // here.
    if (!FAccounts || !FCredentials || !FMails)
        throw Core::EArgumentNilException(DependenciesMissing);
}

// Delegates with an empty std::string, which selects the overload with a fixed root; the resolver
// then supplies the root for each account.
TMicrosoftGraphSynchronizer::TMicrosoftGraphSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
    std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::IMailRepository> AMails,
    Application::TAttachmentRootResolver AAttachmentRootResolver, TGraphPimRepositories APim)
    : TMicrosoftGraphSynchronizer(std::move(AAccounts), std::move(ACredentials), std::move(AMails), std::string(), std::move(APim))
{
    FAttachmentRootResolver = std::move(AAttachmentRootResolver);
    // The delegated constructor has finished by now, so a throw here runs the destructor, whose
    // Cancel finds no active client.
    if (!FAttachmentRootResolver)
        throw Core::EArgumentNilException(DependenciesMissing);
}

TMicrosoftGraphSynchronizer::~TMicrosoftGraphSynchronizer() { Cancel(); }

// Sets the flag without taking FClientLock, so it does not wait for a run, but a request already
// in flight goes on until the run next checks the flag.
void TMicrosoftGraphSynchronizer::RequestCancel() { FCancelled.exchange(1); }

void TMicrosoftGraphSynchronizer::Cancel()
{
    // The flag must be set before the lock is taken. Either the run has registered its client and
    // it is cancelled here, or the run registers later and sees the flag under the same lock. The
    // lock also keeps the client alive during the call, as a run has to pass ReleaseActiveClient
    // before destroying it.
    RequestCancel();
    std::lock_guard lock(FClientLock);
    if (FActiveClient)
        FActiveClient->CancelRequests();
}

std::string TMicrosoftGraphSynchronizer::AttachmentRootFor(const Core::TEntityId& AAccountId) const
{
    // A resolver takes precedence over the fixed root and is asked on every call, so its answer
    // may change between calls.
    if (FAttachmentRootResolver)
        return DefaultRoot(FAttachmentRootResolver(AAccountId));
    return FAttachmentRoot;
}

void TMicrosoftGraphSynchronizer::ReportProgress(const std::string& AText, int32_t APosition, int32_t ATotal)
{
    if (FProgress)
        FProgress(AText, APosition, ATotal);
}

// Reads the repository anew instead of the run's snapshot and returns a copy of the first match;
// changes to it count only once saved. A missing kind raises, which ends the run.
TMailFolder TMicrosoftGraphSynchronizer::GetFolderByKind(const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind)
{
    for (const TMailFolder& folder : FMails->GetFolders(AAccountId))
        if (folder.Kind == AKind)
            return folder;
    throw Core::EInvalidOperation(
        Core::FormatMessage("Der lokale Serverordner %s wurde nicht gefunden.", {std::to_string(static_cast<int>(AKind))}));
}

// Counts every error with a non-blank message but keeps the text of the first: "x" in context "A",
// then "y", leaves a count of 2 and the text "A: x".
void TMicrosoftGraphSynchronizer::RecordError(std::string_view AContext, std::string_view AMessage)
{
    std::string_view context = Core::Trim(AContext);
    std::string_view message = Core::Trim(AMessage);
    if (message.empty())
        return;
    ++FLastErrorCount;
    if (FLastErrorText.empty())
        FLastErrorText = context.empty() ? std::string(message) : std::string(context) + ": " + std::string(message);
}

void TMicrosoftGraphSynchronizer::ReleaseActiveClient(TMicrosoftGraphClient* AClient)
{
    std::lock_guard lock(FClientLock);
    // Clears the pointer only if it still refers to the caller's own client.
    if (FActiveClient == AClient)
        FActiveClient = nullptr;
}

void TMicrosoftGraphSynchronizer::TestConnection(const Core::TEntityId& AAccountId)
{
    Domain::TMailAccountSettings settings;
    if (!FAccounts->TryGetSettings(AAccountId, settings))
        throw Core::EInvalidOperation(SettingsMissing);
    std::string token = TOAuth2TokenService(FCredentials).GetAccessToken(settings);
    // The guard covers a throw while the client is being built; the fill below clears the token
    // before the network request instead of after it.
    TSecretWipe wipe {token};
    TMicrosoftGraphClient client(token, "");
    std::fill(token.begin(), token.end(), '\0');
    client.TestConnection();
}

void TMicrosoftGraphSynchronizer::SynchronizeAccount(const Core::TEntityId& AAccountId)
{
    SynchronizeAccount(AAccountId, {}, true, Core::vmspNormal);
}

void TMicrosoftGraphSynchronizer::SynchronizeAccount(const Core::TEntityId& AAccountId, const Core::TEntityId& APreferredFolderId,
    bool AFullMailSync, Core::TVelmoraSyncPhase ASyncPhase)
{
    // Reset before any early return or throw, so the getters do not show the results of an earlier
    // run.
    FLastErrorCount = 0;
    FLastImportedCount = 0;
    FLastErrorText.clear();

    std::optional<Domain::TMailAccount> account;
    for (auto& candidate : FAccounts->GetAccounts())
        if (candidate.Id == AAccountId) {
            account = candidate;
            break;
        }
    // An unknown id or another provider ends the call silently, whereas missing settings raise.
    // Blanks around the provider and its ASCII case do not matter.
    if (!account || !Core::AsciiEqualsIgnoreCase(Core::Trim(account->Provider), "office365"))
        return;

    TGraphSyncRun run;
    run.Account = *account;
    run.AccountId = AAccountId;
    run.PreferredFolderId = APreferredFolderId;
    run.SyncPhase = ASyncPhase;
    if (!FAccounts->TryGetSettings(AAccountId, run.Settings))
        throw Core::EInvalidOperation(SettingsMissing);

    std::string token = TOAuth2TokenService(FCredentials).GetAccessToken(run.Settings);
    TSecretWipe wipe {token};
    auto client = std::make_unique<TMicrosoftGraphClient>(token, "");
    std::fill(token.begin(), token.end(), '\0');
    {
        std::lock_guard lock(FClientLock);
        FActiveClient = client.get();
        // Catches a cancel that came during sign-in, when there was no client for Cancel to reach.
        if (IsCancelled())
            client->CancelRequests();
    }
    run.Client = client.get();
    TSentMessageCandidates sentCandidates(*FMails);
    // The run borrows this object and the client, both locals of this function, so nothing may
    // keep the run beyond the call.
    run.SentCandidates = &sentCandidates;
    try {
        run.LocalFolders = FMails->GetFolders(AAccountId);
        // AFullMailSync has no effect in the two priority phases; every other phase takes the full
        // run.
        if (ASyncPhase == Core::vmspInboxPriority || ASyncPhase == Core::vmspSelectedPriority)
            RunPriority(run, ASyncPhase);
        else
            RunFull(run, AFullMailSync, ASyncPhase);
    } catch (...) {
        // The pointer has to be cleared before unwinding destroys the client, or Cancel could call
        // into a dead object.
        ReleaseActiveClient(client.get());
        throw;
    }
    ReleaseActiveClient(client.get());
}

void TMicrosoftGraphSynchronizer::RunPriority(TGraphSyncRun& ARun, Core::TVelmoraSyncPhase ASyncPhase)
{
    // Pending local mail operations go up first, so that the server's answer reflects them.
    UploadPendingMailOperations(ARun);
    if (IsCancelled())
        return;
    std::optional<TMailFolder> folder;
    // A missing inbox raises, while a selected folder that no longer exists just leaves the folder
    // empty, so nothing is fetched.
    if (ASyncPhase == Core::vmspInboxPriority)
        folder = GetFolderByKind(ARun.AccountId, Domain::mfkInbox);
    else
        for (const TMailFolder& candidate : FMails->GetFolders(ARun.AccountId))
            if (candidate.Id == ARun.PreferredFolderId) {
                folder = candidate;
                break;
            }
    if (folder && Core::IsEntityId(folder->Id) && ContainsText(folder->SyncToken, "graph-shared-")) {
        // A folder of a shared mailbox: its resource is synchronised, the preferred folder
        // forced, with the quick-check page size and no window.
        if (std::optional<Domain::TOutlookResource> resource = SharedResourceOfFolder(ARun, *folder)) {
            // Set on the run itself, because the shared-resource pass takes its page size and
            // window from there.
            ARun.PageSize = Core::ClampQuickSyncLimit(ARun.Settings.SyncLimit);
            ARun.WindowStart = Core::TDateTime::None();
            SynchronizeSharedGraphResource(ARun, *resource);
        }
    } else if (folder && Core::IsEntityId(folder->Id)) {
        const std::string path = GraphFolderPath(*folder);
        // A custom folder without a server id has no path to ask for, so it is skipped.
        if (!Core::Trim(path).empty()) {
            TGraphFolderSummary summary = ARun.Client->GetFolderSummary(path);
            // An empty id or name in the answer keeps the local value; the unread count is taken
            // over as it is.
            if (!summary.Id.empty())
                folder->ServerId = summary.Id;
            if (!summary.DisplayName.empty())
                folder->DisplayName = summary.DisplayName;
            folder->UnreadCount = summary.UnreadCount;
            // A folder the user deleted while its summary was read stays deleted.
            if (!FMails->UpdateCachedFolder(*folder))
                return;
            ReportProgress(folder->DisplayName + " wird auf neue Nachrichten geprüft ...", 0, 1);
            const int32_t quickLimit = Core::ClampQuickSyncLimit(ARun.Settings.SyncLimit);
            const std::string key = Core::AsciiLowerCase(ARun.AccountId);
            if (ASyncPhase == Core::vmspInboxPriority && !FCompletedInitialInboxWindows.count(key)) {
                SynchronizeMailFolder(ARun, *folder, quickLimit, Core::QuickSyncWindowStart(Core::TDateTime::Now()), false, true);
                // Inserted only after the visit returns, so an exception leaves the first-time
                // window due again at the next inbox check.
                FCompletedInitialInboxWindows.insert(key);
            } else
                SynchronizeMailFolder(ARun, *folder, quickLimit, Core::TDateTime::None(), false, false);
        }
    }
    // Reached even when no folder was fetched, since the upload above may have changed local mail.
    if (FMailSynchronized)
        FMailSynchronized();
}

void TMicrosoftGraphSynchronizer::RunFull(TGraphSyncRun& ARun, bool AFullMailSync, Core::TVelmoraSyncPhase ASyncPhase)
{
    // 1: bind the six well-known folders.
    for (size_t index = 0; index < GraphWellKnownFolders.size(); ++index) {
        if (IsCancelled())
            return;
        TMailFolder local = GetFolderByKind(ARun.AccountId, GraphWellKnownFolders[index].Kind);
        TGraphFolderSummary summary = ARun.Client->GetFolderSummary(GraphWellKnownFolders[index].Name);
        // Stored at the index of GraphWellKnownFolders, so both arrays must keep the same order.
        ARun.WellKnown[index] = summary;
        // Checked again after the request, so that a cancelled run does not save the answer.
        if (IsCancelled())
            return;
        if (!summary.Id.empty())
            local.ServerId = summary.Id;
        if (!summary.DisplayName.empty())
            local.DisplayName = summary.DisplayName;
        local.UnreadCount = summary.UnreadCount;
        // The marker is appended so that other entries, such as the delta link, survive: an empty
        // token becomes "graph-v1:1", "graph-delta64:abc" becomes "graph-delta64:abc|graph-v1:1",
        // and a token that has the marker stays unchanged.
        if (Core::Trim(local.SyncToken).empty())
            local.SyncToken = "graph-v1:1";
        else if (!ContainsText(local.SyncToken, "graph-v1:1"))
            local.SyncToken += "|graph-v1:1";
        FMails->SaveFolder(local);
    }
    // 2: the pending mail operations, then the folder tree. The mirror writes the server's
    // names and parents into the mirrored folders, which would undo a local rename or move
    // that is still queued (and the upload would then send the server's own name back), so
    // it reads the tree as the upload left it.
    UploadPendingMailOperations(ARun);
    if (IsCancelled())
        return;
    SynchronizeFolderHierarchy(ARun);
    if (IsCancelled())
        return;
    // Runs even when AFullMailSync is false, and before the PIM fetch, which then reads a server
    // that already has the uploaded changes.
    UploadPendingPimOperations(ARun);
    if (IsCancelled())
        return;
    // 6: calendars, contacts, tasks and notes.
    if (AFullMailSync) {
        SynchronizePimData(ARun);
        if (IsCancelled())
            return;
    }

    // 7: message parameters.
    const Core::TDateTime now = Core::TDateTime::Now();
    // A SyncLimit of 500 gives pages of 500 in a full mail sync and of 100 otherwise. Both values
    // live on the run because the shared pass at the end uses them too.
    ARun.PageSize = ClampLimit(ARun.Settings.SyncLimit, AFullMailSync ? 1000 : 100);
    ARun.WindowStart = AFullMailSync ? Core::SyncWindowStart(now, ARun.Settings.SyncDays) : Core::TDateTime::None();

    // 8: three passes over the folders.
    const std::vector<TMailFolder> folders = FMails->GetFolders(ARun.AccountId);
    // The list was read after the hierarchy mirror, so it includes folders the mirror has just
    // added, unlike the snapshot in LocalFolders.
    const int32_t total = static_cast<int32_t>(folders.size());
    for (int pass = 0; pass <= 2; ++pass)
        for (size_t i = 0; i < folders.size(); ++i) {
            if (IsCancelled())
                return;
            const TMailFolder& folder = folders[i];
            if (Core::Trim(folder.ServerId).empty() || ContainsText(folder.SyncToken, "graph-shared-"))
                continue;
            const bool preferred = !ARun.PreferredFolderId.empty() && folder.Id == ARun.PreferredFolderId;
            // The inputs stay the same throughout the loops, so a folder is visited in the one
            // pass FolderSyncPass assigns to it.
            if (Core::FolderSyncPass(AFullMailSync, folder.Kind == Domain::mfkInbox, preferred, ASyncPhase) != pass)
                continue;
            // The position is the index in the list, not the number of folders done, so it can
            // step back when a new pass starts: index 4 of 12 may be followed by index 0.
            ReportProgress(folder.DisplayName + " wird synchronisiert ...", static_cast<int32_t>(i), total);
            SynchronizeMailFolder(ARun, folder, ARun.PageSize, ARun.WindowStart, AFullMailSync, false);
        }
    if (IsCancelled())
        return;
    // 9: shared mailboxes and shared PIM folders.
    SynchronizeSharedResources(ARun);
    if (IsCancelled())
        return;
    // Equal position and total mark the end; a cancelled run returns earlier and reports neither
    // this nor the callback below.
    ReportProgress("Nachrichten sind aktuell.", total, total);
    if (FMailSynchronized)
        FMailSynchronized();
}

}
