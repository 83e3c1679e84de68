#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Core/Utf8.h"
#include "Infrastructure/Ews/ExchangeConnection.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"

#include <filesystem>

namespace Velmora::Infrastructure {

namespace {

constexpr const char* MissingDependencies = "Exchange synchronization dependencies must not be nil.";

std::string FullPath(const std::string& APath)
{
    if (APath.empty())
        return {};
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(APath, error);
    return error ? APath : path.lexically_normal().string();
}

}

bool HasSyncMarker(std::string_view AToken, std::string_view AMarker)
{
    return Core::AsciiFindIgnoreCase(AToken, AMarker) != std::string_view::npos;
}

std::string WithSyncMarker(const std::string& AToken, std::string_view AMarker)
{
    if (Core::Trim(AToken).empty())
        return std::string(AMarker);
    if (HasSyncMarker(AToken, AMarker))
        return AToken;
    return AToken + "|" + std::string(AMarker);
}

bool IsSharedServerId(std::string_view AServerId)
{
    return Core::AsciiStartsWithIgnoreCase(AServerId, "ews-shared:") || Core::AsciiStartsWithIgnoreCase(AServerId, "ews-shared-mailbox:");
}

int IndexOfStandardFolder(const TExchangeSyncRun& ARun, const std::string& AServerId)
{
    if (Core::Trim(AServerId).empty())
        return -1;
    for (size_t i = 0; i < ARun.StandardSummaries.size(); ++i)
        if (ARun.StandardSummaries[i].ServerId == AServerId)
            return static_cast<int>(i);
    return -1;
}

TExchangePimSynchronizer::TExchangePimSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
    std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::IMailRepository> AMails,
    std::shared_ptr<Application::ICalendarRepository> ACalendar, std::shared_ptr<Application::IContactRepository> AContacts,
    std::shared_ptr<Application::ITaskRepository> ATasks, std::shared_ptr<Application::INoteRepository> ANotes, const std::string& AAttachmentRoot,
    std::shared_ptr<Application::IPimOperationRepository> APimOperations, std::shared_ptr<Application::ICategoryRepository> ACategories)
    : FAccounts(std::move(AAccounts))
    , FCalendar(std::move(ACalendar))
    , FContacts(std::move(AContacts))
    , FCredentials(std::move(ACredentials))
    , FCategories(std::move(ACategories))
    , FMails(std::move(AMails))
    , FPimOperations(std::move(APimOperations))
    , FNotes(std::move(ANotes))
    , FTasks(std::move(ATasks))
    , FAttachmentRoot(FullPath(AAttachmentRoot))
{
    if (!FAccounts || !FCredentials || !FMails || !FCalendar || !FContacts || !FTasks || !FNotes)
        throw Core::EArgumentNilException(MissingDependencies);
}

TExchangePimSynchronizer::TExchangePimSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
    std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::IMailRepository> AMails,
    std::shared_ptr<Application::ICalendarRepository> ACalendar, std::shared_ptr<Application::IContactRepository> AContacts,
    std::shared_ptr<Application::ITaskRepository> ATasks, std::shared_ptr<Application::INoteRepository> ANotes,
    Application::TAttachmentRootResolver AAttachmentRootResolver, std::shared_ptr<Application::IPimOperationRepository> APimOperations,
    std::shared_ptr<Application::ICategoryRepository> ACategories)
    : TExchangePimSynchronizer(std::move(AAccounts), std::move(ACredentials), std::move(AMails), std::move(ACalendar), std::move(AContacts),
          std::move(ATasks), std::move(ANotes), std::string(), std::move(APimOperations), std::move(ACategories))
{
    if (!AAttachmentRootResolver)
        throw Core::EArgumentNilException(MissingDependencies);
    FAttachmentRootResolver = std::move(AAttachmentRootResolver);
}

TExchangePimSynchronizer::~TExchangePimSynchronizer()
{
    Cancel();
}

void TExchangePimSynchronizer::RequestCancel()
{
    FCancelled.exchange(1);
}

void TExchangePimSynchronizer::Cancel()
{
    RequestCancel();
    std::lock_guard lock(FClientLock);
    if (FActiveClient)
        FActiveClient->CancelRequests();
}

bool TExchangePimSynchronizer::TryGetAccount(const Core::TEntityId& AAccountId, Domain::TMailAccount& AAccount)
{
    for (const Domain::TMailAccount& account : FAccounts->GetAccounts())
        if (account.Id == AAccountId) {
            AAccount = account;
            return true;
        }
    AAccount = {};
    return false;
}

Domain::TMailFolder TExchangePimSynchronizer::FindLocalFolderByKind(const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind)
{
    for (const Domain::TMailFolder& folder : FMails->GetFolders(AAccountId))
        if (folder.Kind == AKind)
            return folder;
    throw Core::EInvalidOperation(Core::FormatMessage("Der lokale Exchange-Ordner %s wurde nicht gefunden.", {std::to_string(static_cast<int>(AKind))}));
}

void TExchangePimSynchronizer::ReportProgress(const std::string& AText, int32_t APosition, int32_t ATotal)
{
    if (Progress)
        Progress(AText, APosition, ATotal);
}

std::string TExchangePimSynchronizer::AttachmentRootFor(const Core::TEntityId& AAccountId) const
{
    if (FAttachmentRootResolver)
        return FullPath(FAttachmentRootResolver(AAccountId));
    return FAttachmentRoot;
}

void TExchangePimSynchronizer::RecordSyncError(const std::string& AStage, const std::string& AMessage)
{
    if (IsCancellationRequested())
        return;
    std::string stage = Core::TrimCopy(AStage);
    std::string text = stage.empty() ? Core::TrimCopy(AMessage) : stage + ": " + Core::TrimCopy(AMessage);
    ++FLastErrorCount;
    if (FLastErrorText.empty())
        FLastErrorText = text;
    ReportProgress(text, 0, 0);
}

void TExchangePimSynchronizer::RunMailPasses(TExchangeSyncRun& ARun)
{
    ARun.PendingOperations = FMails->GetPendingOperations(ARun.AccountId());
    if (IsCancellationRequested())
        throw Core::EAbort("Die Exchange-Anfrage wurde abgebrochen.");
    switch (ARun.Phase) {
    case Core::vmspInboxPriority:
        SynchronizeInboxSummary(ARun, true);
        return;
    case Core::vmspSelectedPriority:
        if (!IsSharedServerId(SelectedFolderServerId(ARun)))
            CheckSelectedFolder(ARun);
        return;
    default:
        break;
    }
    SynchronizeInboxSummary(ARun, true);
    try {
        SynchronizeSelectedFolder(ARun);
    } catch (const Core::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        RecordSyncError("Ausgewählter Exchange-Ordner", e.what());
    }
    RunBackgroundInboxPass(ARun);
    if (ARun.FullMailSync && !IsCancellationRequested()) {
        try {
            SynchronizePrimaryFolderHierarchy(ARun, false);
        } catch (const Core::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            RecordSyncError("Exchange-Ordnerhierarchie", e.what());
        }
        RunBackgroundInboxPass(ARun);
    }
}

std::string TExchangePimSynchronizer::SelectedFolderServerId(TExchangeSyncRun& ARun)
{
    for (const Domain::TMailFolder& folder : FMails->GetFolders(ARun.AccountId()))
        if (folder.Id == ARun.PreferredFolderId)
            return folder.ServerId;
    return {};
}

void TExchangePimSynchronizer::SynchronizeAccount(const Core::TEntityId& AAccountId, bool AIncludePim, const Core::TEntityId& APreferredFolderId,
    bool AFullMailSync, Core::TVelmoraSyncPhase ASyncPhase)
{
    FLastImportedCount = FLastErrorCount = FLastMailImportedCount = FLastPimImportedCount = FLastPimPurgedCount = 0;
    FLastErrorText.clear();
    if (IsCancellationRequested())
        return;
    TExchangeSyncRun run;
    if (!TryGetAccount(AAccountId, run.Account))
        throw Core::EInvalidOperation("Das Exchange-Konto wurde nicht gefunden.");
    FAccounts->TryGetSettings(AAccountId, run.Settings);
    run.IncludePim = AIncludePim;
    run.PreferredFolderId = APreferredFolderId;
    run.FullMailSync = AFullMailSync;
    run.Phase = ASyncPhase;
    run.LastInboxPassTick = CurrentTick();
    if (AFullMailSync)
        run.MailWindowStart = Core::SyncWindowStart(Core::TDateTime::Now(), run.Settings.SyncDays);
    run.Client = CreateEwsClientForAccount(run.Account, run.Settings, FCredentials, false);
    {
        std::lock_guard lock(FClientLock);
        FActiveClient = run.Client.get();
        if (IsCancellationRequested())
            run.Client->CancelRequests();
    }
    auto release = [&] {
        std::lock_guard lock(FClientLock);
        if (FActiveClient == run.Client.get())
            FActiveClient = nullptr;
    };
    try {
        run.EwsUrl = EwsUrlFromHost(run.Settings.IncomingHost);
        if (run.EwsUrl.empty())
            run.EwsUrl = run.Client->Autodiscover();
        FAccounts->EnsureStandardFolders(AAccountId);
        HideCachedOutlookSystemContainers(run, "", "");
        try {
            std::vector<TEwsFolderSummary> summaries = run.Client->GetDefaultMailFolderSummaries(run.EwsUrl);
            for (size_t i = 0; i < summaries.size() && i < run.StandardSummaries.size(); ++i) {
                run.StandardSummaries[i] = summaries[i];
                run.StandardSummaryRead[i] = true;
            }
        } catch (const Core::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            RecordSyncError("Exchange-Standardordner", e.what());
        }
        if (IsCancellationRequested())
            throw Core::EAbort("Die Exchange-Anfrage wurde abgebrochen.");
        try {
            SynchronizePrimaryFolderHierarchy(run, true);
            if (ASyncPhase == Core::vmspNormal || ASyncPhase == Core::vmspBackground) {
                TEwsFolderSummary root, messageRoot;
                run.Client->TryGetFolderSummary(run.EwsUrl, "root", "", root);
                run.Client->TryGetFolderSummary(run.EwsUrl, "msgfolderroot", "", messageRoot);
                HideCachedOutlookSystemContainers(run, root.ServerId, messageRoot.ServerId);
            }
        } catch (const Core::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            RecordSyncError("Exchange-Ordnerhierarchie", e.what());
        }
        RunMailPasses(run);
    } catch (...) {
        release();
        throw;
    }
    release();
}

}
