/*
 * Provides the base that the synchronization steps stand on: construction with its dependency
 * checks, cancellation, account and folder lookup, and error and progress reporting, along with
 * the helpers that read and extend a folder's sync token. Cancellation is a shared atomic flag,
 * plus a lock around the pointer to the active client. Steps hand their failures to
 * RecordSyncError, which counts them, keeps the first text and passes each on as progress, until a
 * cancel silences it.
 */
#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Core/Utf8.h"
#include "Infrastructure/Ews/ExchangeConnection.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"

#include <filesystem>

namespace Velmora::Infrastructure {

namespace {

constexpr const char* MissingDependencies = "Exchange synchronization dependencies must not be nil.";

// An empty path stays empty, which means no root is set. If the path cannot be made absolute, it
// is returned as given instead of raising an error. Under /srv, "data/../files" becomes
// "/srv/files".
std::string FullPath(const std::string& APath)
{
    if (APath.empty())
        return {};
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(APath, error);
    return error ? APath : path.lexically_normal().string();
}

}

// Since this is a substring search, a key without its value also matches: "ews-pages-due" is found
// in "ews-pages-due:1".
bool HasSyncMarker(std::string_view AToken, std::string_view AMarker)
{
    return Core::AsciiFindIgnoreCase(AToken, AMarker) != std::string_view::npos;
}

// Repeated calls do not add the marker twice. "ews-special-store:1" with "navigation-hidden:1"
// gives "ews-special-store:1|navigation-hidden:1", and a second call returns that unchanged.
std::string WithSyncMarker(const std::string& AToken, std::string_view AMarker)
{
    if (Core::Trim(AToken).empty())
        return std::string(AMarker);
    if (HasSyncMarker(AToken, AMarker))
        return AToken;
    return AToken + "|" + std::string(AMarker);
}

// The colon belongs to each prefix, so "ews-shared:" does not cover "ews-shared-mailbox:" and both
// are tested.
bool IsSharedServerId(std::string_view AServerId)
{
    return Core::AsciiStartsWithIgnoreCase(AServerId, "ews-shared:") || Core::AsciiStartsWithIgnoreCase(AServerId, "ews-shared-mailbox:");
}

int IndexOfStandardFolder(const TExchangeSyncRun& ARun, const std::string& AServerId)
{
    // A summary that was not read has an empty server id. Without this check, an empty id would
    // match the first unread one and pass for a standard folder, for example index 0, the inbox.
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
    // Tests the members because the parameters have already been moved from. The PIM operation and
    // category repositories may be null, so code that uses them has to check.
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
    // The delegated constructor has finished by now, so the object counts as constructed and its
    // destructor runs when this throws.
    if (!AAttachmentRootResolver)
        throw Core::EArgumentNilException(MissingDependencies);
    FAttachmentRootResolver = std::move(AAttachmentRootResolver);
}

TExchangePimSynchronizer::~TExchangePimSynchronizer()
{
    Cancel();
}

// Only sets the flag and takes no lock; a request already under way is left to Cancel.
void TExchangePimSynchronizer::RequestCancel()
{
    FCancelled.exchange(1);
}

void TExchangePimSynchronizer::Cancel()
{
    // The flag goes up before the requests are broken off, so the failure this causes in a running
    // step meets a set flag and RecordSyncError ignores it.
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
    // Resets the output on a miss, so the caller does not go on with data from an earlier lookup.
    AAccount = {};
    return false;
}

// Returns the first folder of that kind in repository order and throws if there is none, so
// callers need no check for an empty result.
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
    // The resolver takes precedence and is asked on each call, so a changed root takes effect at
    // once.
    if (FAttachmentRootResolver)
        return FullPath(FAttachmentRootResolver(AAccountId));
    return FAttachmentRoot;
}

void TExchangePimSynchronizer::RecordSyncError(const std::string& AStage, const std::string& AMessage)
{
    // A cancelled request fails as well; this keeps such failures out of the count and the text.
    if (IsCancellationRequested())
        return;
    std::string stage = Core::TrimCopy(AStage);
    std::string text = stage.empty() ? Core::TrimCopy(AMessage) : stage + ": " + Core::TrimCopy(AMessage);
    ++FLastErrorCount;
    // Later errors raise the count but do not replace this text. For example, stage " Contacts "
    // and message "timeout" are kept as "Contacts: timeout".
    if (FLastErrorText.empty())
        FLastErrorText = text;
    ReportProgress(text, 0, 0);
}


}
