/*
 * Serves the Exchange and Microsoft 365 features of an account by joining a provider session,
 * requested from the factory for each operation, with the local repositories. The usual path is to
 * check the offline switch, open a session, talk to the server and store what the server reports,
 * so that later offline reads find it. Changes go to the server before the local save, so an
 * exception from the session leaves the cached data as it was. The Begin, Store and Prepare
 * methods are the single steps of that path, which the matching Save and Refresh methods call in
 * order. Attachment preparation and meeting suggestions work locally, without a session.
 */
#include "Application/Outlook/OutlookFeatureService.h"

#include "Application/AccountLookup.h"
#include "Application/Outlook/OneNoteExport.h"
#include "Application/Outlook/OutlookRoamingCodec.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Domain/TextCase.h"
#include "Domain/TimeHelpers.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <unordered_set>

namespace Velmora::Application {

using namespace Domain;
using Core::TDateTime;
using Core::TEntityId;
namespace fs = std::filesystem;

namespace {

constexpr const char* WorkOfflineActive = "Work Offline is active.";

// Folds ASCII letters only: "OAUTH" matches "OAuth", but an umlaut must match in its exact case.
bool ContainsIgnoringCase(const std::string& AText, std::string_view ANeedle)
{
    return Core::AsciiLowerCase(AText).find(Core::AsciiLowerCase(ANeedle)) != std::string::npos;
}

// The availability that a failed feature request's message stands for.
TFeatureAvailability AvailabilityFromMessage(const std::string& AMessage)
{
    // The authentication words are tried first, so a text with both 401 and 403 counts as a failed
    // sign-in. "403 Forbidden" gives fvaAccessDenied, and a text with none of the words, such as a
    // timeout, gives fvaUnavailable.
    for (std::string_view word : { "401", "Anmeldung", "OAuth" })
        if (ContainsIgnoringCase(AMessage, word))
            return fvaAuthenticationFailed;
    for (std::string_view word : { "403", "verweigert", "AccessDenied" })
        if (ContainsIgnoringCase(AMessage, word))
            return fvaAccessDenied;
    return fvaUnavailable;
}

std::string ErrorText(const std::exception& AError)
{
    return AError.what();
}

// The id of a special store's cached folder tree.
TEntityId SpecialStoreFolderId(const TEntityId& AAccountId, const TEntityId& AResourceId)
{
    // RemoveSharedResource must arrive at the id under which the tree was cached. Changing the
    // prefix or the order of the arguments would make the purge miss existing trees.
    return Core::StableEntityId("exchange-special-store:" + AAccountId, AResourceId);
}

// These kinds can be entered by hand with an owner address. A kind newly added to the enumeration
// counts as not addable until it is listed here.
bool IsManuallyAddable(TOutlookResourceKind AKind)
{
    switch (AKind) {
    case orkSharedMailbox:
    case orkSharedMailFolder:
    case orkSharedCalendar:
    case orkSharedContacts:
    case orkSharedTasks:
    case orkSharedNotes:
        return true;
    default:
        return false;
    }
}

// Both ids must be well formed and the server id must not be blank. BeginFolderPermissions relies
// on this before it stores the resource or opens a session.
bool HasValidServerMapping(const TOutlookResource& AResource)
{
    return Core::IsEntityId(AResource.Id) && Core::IsEntityId(AResource.AccountId)
        && !Core::Trim(AResource.ServerId).empty();
}

// CollectAddressSet: the addresses of a text separated by "," or ";", trimmed and
// lower-cased.
std::unordered_set<std::string> CollectAddressSet(const std::string& AText)
{
    // Being a set, it collapses duplicates: "Ann; bob,,ANN" gives "ann" and "bob".
    // BuildMeetingSuggestions prepares the slot addresses with the same trimming and lower-casing,
    // and both must stay alike for the lookups to match.
    std::unordered_set<std::string> set;
    size_t start = 0;
    // A start equal to the size is still visited: it is the empty part after a trailing separator,
    // or an empty text, and is skipped below. As end is at most the size, end + 1 then passes it
    // and the loop stops.
    while (start <= AText.size()) {
        size_t end = AText.find_first_of(",;", start);
        if (end == std::string::npos)
            end = AText.size();
        std::string_view part = Core::Trim(std::string_view(AText).substr(start, end - start));
        if (!part.empty())
            set.insert(LinguisticLowerCase(part));
        start = end + 1;
    }
    return set;
}

// WeekdayName: the English name of the ISO weekday of a local date.
std::string_view WeekdayName(const Core::TDateTimeParts& ALocal)
{
    static constexpr std::string_view names[] = { "monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
        "sunday" };
    // The parts must form a valid calendar date. The ISO encoding runs from 1 for Monday to 7 for
    // Sunday, so Sunday reads names[6]. The names are lower case because the caller searches a
    // lower-cased list of working days.
    const std::chrono::year_month_day date { std::chrono::year(ALocal.Year),
        std::chrono::month(static_cast<unsigned>(ALocal.Month)), std::chrono::day(static_cast<unsigned>(ALocal.Day)) };
    const unsigned iso = std::chrono::weekday(std::chrono::sys_days(date)).iso_encoding();
    return names[iso - 1];
}

bool SameDay(const Core::TDateTimeParts& A, const Core::TDateTimeParts& B)
{
    return A.Year == B.Year && A.Month == B.Month && A.Day == B.Day;
}

// Slots in one of these four states lower a suggestion's quality; a slot in another state is
// skipped entirely.
bool CountsAsConflict(TAvailabilityState AState)
{
    return AState == avsTentative || AState == avsBusy || AState == avsOutOfOffice || AState == avsWorkingElsewhere;
}

// Gives the last extension with its dot: "a.tar.gz" yields ".gz". A name without a dot and a name
// that only begins with one, such as ".profile", yield an empty text. Taking the file name first
// keeps a dot in a folder name from counting.
std::string FileExtension(const std::string& AFileName)
{
    const std::string name = fs::path(AFileName).filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// What a roaming transfer moved: the numbers of items and the document's UTF-8 size.
TOutlookRoamingResult RoamingResult(const TMailAccount& AAccount, const std::vector<TOutlookQuickStep>& AQuickSteps,
    const std::vector<TOutlookSearchFolder>& ASearchFolders, const std::vector<TConversationPreference>& APreferences,
    const std::vector<TWritingTemplate>& ATemplates, const std::string& ADocument, bool ASettingsApplied)
{
    TOutlookRoamingResult result;
    result.AccountId = AAccount.Id;
    result.Provider = AAccount.Provider;
    result.QuickStepCount = static_cast<int32_t>(AQuickSteps.size());
    result.SearchFolderCount = static_cast<int32_t>(ASearchFolders.size());
    result.ConversationPreferenceCount = static_cast<int32_t>(APreferences.size());
    result.WritingTemplateCount = static_cast<int32_t>(ATemplates.size());
    result.SettingsApplied = ASettingsApplied;
    result.PayloadBytes = static_cast<int32_t>(ADocument.size());
    return result;
}

// Makes the path absolute against the current directory and folds "." and "..": "/a/./b/../c"
// becomes "/a/c". This works on the text alone and does not follow symbolic links, so a file
// reached through a link compares as a different one.
std::string NormalFullPath(const std::string& APath)
{
    return fs::absolute(fs::path(APath)).lexically_normal().string();
}

}

TOutlookFeatureService::TOutlookFeatureService(std::shared_ptr<IAccountRepository> AAccounts,
    std::shared_ptr<ICredentialVault> ACredentials, std::shared_ptr<IOutlookFeatureRepository> ARepository,
    std::shared_ptr<IMailRepository> AMails, std::shared_ptr<ICalendarRepository> ACalendar,
    std::shared_ptr<IContactRepository> AContacts, std::shared_ptr<ITaskRepository> ATasks,
    std::shared_ptr<INoteRepository> ANotes, std::shared_ptr<IPimOperationRepository> APimOperations,
    std::shared_ptr<IWritingTemplateRepository> AWritingTemplates, TAttachmentRootResolver AAttachmentRootResolver,
    TOutlookSessionFactory ASessionFactory, TItemAttachmentFileOperations AFileOperations)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
    , FRepository(std::move(ARepository))
    , FMails(std::move(AMails))
    , FCalendar(std::move(ACalendar))
    , FContacts(std::move(AContacts))
    , FTasks(std::move(ATasks))
    , FNotes(std::move(ANotes))
    , FPimOperations(std::move(APimOperations))
    , FWritingTemplates(std::move(AWritingTemplates))
    , FAttachmentRootResolver(std::move(AAttachmentRootResolver))
    , FSessionFactory(std::move(ASessionFactory))
    , FFiles(std::move(AFileOperations))
{
    // The remaining repositories may be null, and the methods that use them test for that first.
    // Without a resolver the file operations are optional too. With one, PrepareItemAttachments
    // calls delete, copy and protect untested, so the whole set is demanded here.
    if (!FAccounts || !FCredentials || !FRepository || !FSessionFactory)
        throw Core::EArgumentNilException("Outlook feature service dependencies must not be nil.");
    if (FAttachmentRootResolver
        && (!FFiles.DeleteFile || !FFiles.CopyFile || !FFiles.ProtectFile || !FFiles.ContentSize))
        throw Core::EArgumentNilException("Outlook feature service dependencies must not be nil.");
}

// ---- Accounts and sessions

std::vector<TMailAccount> TOutlookFeatureService::Accounts()
{
    // Keeps the repository's order and leaves out disabled accounts and other providers.
    // OpenSession tests the provider again, since it may be given an id that did not come from
    // this list.
    std::vector<TMailAccount> result;
    for (const TMailAccount& account : FAccounts->GetAccounts())
        if (account.IsEnabled && IsExchangeOrMicrosoft365(account.Provider))
            result.push_back(account);
    return result;
}

// Callers use the returned session without a null test, because a factory that returns null ends
// in an exception here. The offline switch is not looked at, so callers have to check it before
// they come here.
std::shared_ptr<IOutlookProviderSession> TOutlookFeatureService::OpenSession(const TEntityId& AAccountId)
{
    TMailAccount account;
    if (!TryFindAccount(*FAccounts, AAccountId, account))
        throw Core::EInvalidOperation("The selected account no longer exists.");
    TMailAccountSettings settings;
    if (!FAccounts->TryGetSettings(AAccountId, settings))
        throw Core::EInvalidOperation("The selected account has no settings.");
    if (!IsExchangeOrMicrosoft365(account.Provider))
        throw Core::ENotSupportedException("Advanced Outlook features require Exchange or Microsoft 365.");
    std::shared_ptr<IOutlookProviderSession> session = FSessionFactory(account, settings);
    if (!session)
        throw Core::EInvalidOperation("The provider session could not be opened.");
    return session;
}

// Has to run before OpenSession, so that no session is requested while offline. The caller passes
// the text, which lets the exception name the feature that was refused.
void TOutlookFeatureService::RequireOnline(const char* AMessage)
{
    if (FRepository->WorkOffline())
        throw Core::EInvalidOperation(AMessage);
}

// Keeps the full error text as the detail and derives the availability from its words.
// RefreshAccount calls this inside a catch block, so an exception from the save itself ends the
// refresh.
void TOutlookFeatureService::RecordCapabilityFailure(
    const TEntityId& AAccountId, TOutlookFeature AFeature, const std::string& AProvider, const std::string& AMessage)
{
    TOutlookCapability capability;
    capability.AccountId = AAccountId;
    capability.Feature = AFeature;
    capability.Provider = AProvider;
    capability.Detail = AMessage;
    capability.CheckedUtc = TDateTime::Now();
    capability.Availability = AvailabilityFromMessage(AMessage);
    FRepository->SaveCapability(capability);
}

// Turns a missing row into an exception, so callers can use the returned resource, its account id
// above all, without a further test.
TOutlookResource TOutlookFeatureService::RequireResource(const TEntityId& AResourceId)
{
    TOutlookResource resource;
    if (!FRepository->TryGetResource(AResourceId, resource))
        throw Core::EInvalidOperation("The selected shared resource no longer exists.");
    return resource;
}

// ---- Refresh

void TOutlookFeatureService::RefreshAccount(const TEntityId& AAccountId)
{
    // An offline state, a failure to open the session and a failure to read the capabilities end
    // the whole refresh. Only the steps after that are guarded one by one.
    RequireOnline("Work Offline is active. Server capabilities cannot be refreshed.");
    auto session = OpenSession(AAccountId);
    // 1.
    std::string provider = "provider";
    // The provider name of the last capability goes into the failure records below; if the session
    // reports none, the text "provider" stays. These records are saved before the guarded steps,
    // so that a step's failure is written after what the session claimed for the feature.
    for (const TOutlookCapability& capability : session->Capabilities()) {
        FRepository->SaveCapability(capability);
        provider = capability.Provider;
    }
    // 2. Each step in a guard of its own.
    auto guarded = [&](TOutlookFeature AFeature, const std::function<void()>& AStep) {
        // A failed step is recorded and the next one still runs: if the rules cannot be read,
        // groups and labels are refreshed all the same. The server list is an argument of the
        // Replace call and is therefore fetched first, so a failed fetch leaves the cached list
        // untouched.
        try {
            AStep();
        } catch (const std::exception& error) {
            RecordCapabilityFailure(AAccountId, AFeature, provider, ErrorText(error));
        }
    };
    // Resources are saved one at a time instead of being replaced as a list, so ones added by hand
    // are not dropped by this step. If a save fails halfway, those before it stay stored.
    guarded(ofSharedResources, [&] {
        for (const TOutlookResource& resource : session->DiscoverSpecialResources())
            FRepository->SaveResource(resource);
    });
    guarded(ofDelegates, [&] { FRepository->ReplaceDelegates(AAccountId, session->GetDelegates()); });
    guarded(ofServerRules, [&] { FRepository->ReplaceServerRules(AAccountId, session->GetServerRules()); });
    guarded(ofMicrosoft365Groups, [&] { FRepository->ReplaceGroups(AAccountId, session->GetMicrosoft365Groups()); });
    // The two label kinds are fetched and replaced apart, each with its own feature in the failure
    // record, so trouble with one does not hold up the other.
    guarded(ofRetentionLabels, [&] {
        FRepository->ReplaceLabels(AAccountId, clkRetention, session->GetComplianceLabels(clkRetention));
    });
    guarded(ofSensitivityLabels, [&] {
        FRepository->ReplaceLabels(AAccountId, clkSensitivity, session->GetComplianceLabels(clkSensitivity));
    });
}

// ---- Roaming settings

TOutlookRoamingResult TOutlookFeatureService::PublishRoamingSettings(const TEntityId& AAccountId)
{
    RequireOnline("Work Offline is active. Roaming settings cannot be published.");
    TMailAccount account;
    TMailAccountSettings settings;
    // Both lookups must succeed, because the document takes the address from the account and the
    // synchronisation limits from the settings.
    if (!TryFindAccount(*FAccounts, AAccountId, account) || !FAccounts->TryGetSettings(AAccountId, settings))
        throw Core::EInvalidOperation("The selected account no longer exists.");
    const std::vector<TOutlookQuickStep> quickSteps = FRepository->GetQuickSteps(AAccountId);
    const std::vector<TOutlookSearchFolder> searchFolders = FRepository->GetSearchFolders(AAccountId);
    const std::vector<TConversationPreference> preferences = FRepository->GetConversationPreferences(AAccountId);
    std::vector<TWritingTemplate> templates;
    // The template repository is optional. Without it the document is encoded with an empty
    // template list, and the result reports zero templates.
    if (FWritingTemplates) {
        templates = FWritingTemplates->GetTemplates(AAccountId, wtkQuickPart);
        // Quick parts and stationery share one list, quick parts first. The loop keeps the
        // returned list alive until it ends, so its elements can be moved out.
        for (TWritingTemplate& stationery : FWritingTemplates->GetTemplates(AAccountId, wtkStationery))
            templates.push_back(std::move(stationery));
    }
    // Encoding comes before the session is opened, so a failure to encode reaches neither the
    // factory nor the server.
    const std::string document = EncodeRoamingSettings(
        account.EmailAddress, quickSteps, searchFolders, preferences, templates, settings.SyncDays, settings.SyncLimit);
    OpenSession(AAccountId)->SetRoamingSettings(document);
    return RoamingResult(account, quickSteps, searchFolders, preferences, templates, document, true);
}

bool TOutlookFeatureService::PullRoamingSettings(const TEntityId& AAccountId, TOutlookRoamingResult& AResult)
{
    // Cleared before the first check, so a return of false or an exception leaves no counts from
    // an earlier call in the caller's result.
    AResult = {};
    RequireOnline("Work Offline is active. Roaming settings cannot be downloaded.");
    TMailAccount account;
    TMailAccountSettings settings;
    if (!TryFindAccount(*FAccounts, AAccountId, account) || !FAccounts->TryGetSettings(AAccountId, settings))
        throw Core::EInvalidOperation("The selected account no longer exists.");
    std::string document;
    // False means that the session supplied no settings document. Nothing local has been changed
    // by then.
    if (!OpenSession(AAccountId)->TryGetRoamingSettings(document))
        return false;
    std::vector<TOutlookQuickStep> quickSteps;
    std::vector<TOutlookSearchFolder> searchFolders;
    std::vector<TConversationPreference> preferences;
    std::vector<TWritingTemplate> templates;
    bool hasTemplates = false;
    // Minus one stands for a value that the document does not give. Both limits must be usable
    // before either is applied: 0 days with a limit of 500 is taken over, 30 days with a limit of
    // 0 is not.
    int32_t syncDays = -1;
    int32_t syncLimit = -1;
    // A document the reader rejects raises before anything is applied.
    DecodeRoamingSettings(document, AAccountId, quickSteps, searchFolders, preferences, templates, hasTemplates, syncDays,
        syncLimit);
    // The lists are handed over whole and are not merged with the local ones. These are separate
    // calls, so an exception in a later one leaves the earlier lists already replaced.
    FRepository->ReplaceQuickSteps(AAccountId, quickSteps);
    FRepository->ReplaceSearchFolders(AAccountId, searchFolders);
    FRepository->ReplaceConversationPreferences(AAccountId, preferences);
    // A document without a template part leaves the local templates alone, where replacing them
    // with the empty list would wipe them.
    if (hasTemplates && FWritingTemplates)
        FWritingTemplates->ReplaceTemplates(AAccountId, templates);
    const bool applied = syncDays >= 0 && syncLimit > 0;
    if (applied) {
        settings.SyncDays = syncDays;
        settings.SyncLimit = syncLimit;
        FAccounts->SaveAccount(account, settings);
    }
    // SettingsApplied tells the caller whether the two limits were taken over. The method still
    // returns true when they were not, since the lists have been replaced.
    AResult = RoamingResult(account, quickSteps, searchFolders, preferences, templates, document, applied);
    return true;
}

// ---- Shared resources

TOutlookResource TOutlookFeatureService::AddSharedResource(const TEntityId& AAccountId, TOutlookResourceKind AKind,
    const std::string& AOwnerAddress, const std::string& ADisplayName, const std::string& AServerId, bool AIsReadOnly)
{
    TMailAccount account;
    if (!TryFindAccount(*FAccounts, AAccountId, account))
        throw Core::EInvalidOperation("The selected account no longer exists.");
    if (!IsManuallyAddable(AKind))
        throw Core::ENotSupportedException(
            "Special stores and Microsoft 365 groups are discovered by the server and cannot be added manually.");
    // Lower-cased because the owner is part of the id built below: the same address typed in
    // another case must lead to the same resource.
    const std::string owner = LinguisticLowerCase(Core::Trim(AOwnerAddress));
    if (owner.empty())
        throw Core::EArgumentException("A shared resource requires an owner address.");
    TOutlookResource resource;
    resource.AccountId = AAccountId;
    resource.Kind = AKind;
    resource.OwnerAddress = owner;
    const std::string displayName = Core::TrimCopy(ADisplayName);
    resource.DisplayName = displayName.empty() ? owner : displayName;
    // Trimmed but kept in its case, and allowed to be empty, as when a whole mailbox is added by
    // its owner alone.
    resource.ServerId = Core::TrimCopy(AServerId);
    resource.IsEnabled = true;
    resource.IsReadOnly = AIsReadOnly;
    // The id follows from account, kind, owner and server id, so adding the same resource again
    // saves under the same id. Kind 2 with owner "ann" and no server id gives "2:ann:". Display
    // name and read-only flag are not part of it. The kind goes in as its number, so renumbering
    // the enumeration would change the ids.
    resource.Id = Core::StableEntityId("outlook-resource:" + AAccountId,
        std::to_string(static_cast<int32_t>(AKind)) + ":" + owner + ":" + resource.ServerId);
    FRepository->SaveResource(resource);
    return resource;
}

void TOutlookFeatureService::RemoveSharedResource(const TEntityId& AResourceId)
{
    TOutlookResource resource;
    // A resource that is already gone is no error, so the removal can be repeated.
    if (!FRepository->TryGetResource(AResourceId, resource))
        return;
    const std::string root = FAttachmentRootResolver ? FAttachmentRootResolver(resource.AccountId) : std::string();
    // Queued changes for the owner are purged before the cached data, so none is left waiting for
    // items that the next step removes.
    if (FPimOperations)
        FPimOperations->PurgeSharedOwner(resource.AccountId, resource.OwnerAddress);
    // The kind decides which repository holds the cached data, and a repository that was not
    // supplied is skipped. For the shared kinds the purge is given account and owner, not the id
    // of this resource.
    switch (resource.Kind) {
    case orkSharedMailbox:
    case orkSharedMailFolder:
        if (FMails)
            FMails->PurgeSharedMailboxCache(resource.AccountId, resource.OwnerAddress, root);
        break;
    case orkSharedCalendar:
        if (FCalendar)
            FCalendar->PurgeSharedCalendars(resource.AccountId, resource.OwnerAddress);
        break;
    case orkSharedContacts:
        if (FContacts)
            FContacts->PurgeSharedContacts(resource.AccountId, resource.OwnerAddress);
        break;
    case orkSharedTasks:
        if (FTasks)
            FTasks->PurgeSharedTasks(resource.AccountId, resource.OwnerAddress);
        break;
    case orkSharedNotes:
        if (FNotes)
            FNotes->PurgeSharedNotes(resource.AccountId, resource.OwnerAddress);
        break;
    // The special stores are cached as a folder tree under an id derived from the resource, so
    // they are purged by that id instead of by owner.
    case orkOnlineArchive:
    case orkPublicFolders:
    case orkRecoverableItems:
        if (FMails)
            FMails->PurgeCachedFolderTree(SpecialStoreFolderId(resource.AccountId, resource.Id), root);
        break;
    default:
        break;
    }
    // Comes last: if a purge raises, the resource is still there and the removal can be tried
    // again. Deleted earlier, it would make the next call return at the lookup, with the cached
    // data left behind.
    FRepository->DeleteResource(resource.Id);
}

// ---- Delegates, permissions, rules, tracking

void TOutlookFeatureService::SaveDelegates(const TEntityId& AAccountId, const std::vector<TOutlookDelegate>& ADelegates)
{
    // In publish mode BeginDelegates raises when offline and does not return null, so the session
    // needs no test here.
    auto session = BeginDelegates(AAccountId, true);
    session->SetDelegates(ADelegates);
    // Stores the list as the server returns it after the change, not the one passed in, so the
    // cache shows what the server accepted.
    StoreDelegates(AAccountId, session->GetDelegates());
}

std::vector<TOutlookDelegate> TOutlookFeatureService::RefreshDelegates(const TEntityId& AAccountId)
{
    auto session = BeginDelegates(AAccountId, false);
    // Null stands for offline work, in which case the list last stored is the answer.
    if (!session)
        return FRepository->GetDelegates(AAccountId);
    std::vector<TOutlookDelegate> delegates = session->GetDelegates();
    StoreDelegates(AAccountId, delegates);
    return delegates;
}

std::shared_ptr<IOutlookProviderSession> TOutlookFeatureService::BeginDelegates(const TEntityId& AAccountId, bool APublish)
{
    // Publishing cannot be done offline and raises. Reading returns null instead, which tells the
    // caller to use the cache. For reading the id is tested before the offline switch, so a
    // malformed id raises in both states.
    if (APublish)
        RequireOnline(WorkOfflineActive);
    else if (!Core::IsEntityId(AAccountId))
        throw Core::EArgumentException("Das ausgew\xC3\xA4hlte Konto ist ung\xC3\xBCltig.");
    else if (FRepository->WorkOffline())
        return nullptr;
    return OpenSession(AAccountId);
}

void TOutlookFeatureService::StoreDelegates(const TEntityId& AAccountId, const std::vector<TOutlookDelegate>& ADelegates)
{
    FRepository->ReplaceDelegates(AAccountId, ADelegates);
}

void TOutlookFeatureService::SaveFolderPermissions(
    const TEntityId& AResourceId, const std::vector<TOutlookFolderPermission>& APermissions)
{
    // This overload works on a resource that is already stored and passes the permissions on
    // unchanged. The one that takes a whole resource first stores it and then fills in the ids of
    // the permissions.
    const TOutlookResource resource = RequireResource(AResourceId);
    RequireOnline(WorkOfflineActive);
    auto session = OpenSession(resource.AccountId);
    session->SetFolderPermissions(resource, APermissions);
    FRepository->ReplacePermissions(AResourceId, session->GetFolderPermissions(resource));
}

void TOutlookFeatureService::SaveFolderPermissions(
    const TOutlookResource& AResource, const std::vector<TOutlookFolderPermission>& APermissions)
{
    // Begin both validates and stores the resource, so it has to come before the permissions are
    // prepared and sent. The final read on the same session fetches the server's own view for the
    // cache.
    auto session = BeginFolderPermissions(AResource, true);
    session->SetFolderPermissions(AResource, PreparePermissionsForPublish(AResource.Id, APermissions));
    StoreFolderPermissions(AResource.Id, session->GetFolderPermissions(AResource));
}

std::vector<TOutlookFolderPermission> TOutlookFeatureService::RefreshFolderPermissions(const TEntityId& AResourceId)
{
    // Looked up before the offline test, so an unknown resource raises offline too instead of
    // giving an empty list.
    const TOutlookResource resource = RequireResource(AResourceId);
    if (FRepository->WorkOffline())
        return FRepository->GetPermissions(AResourceId);
    auto session = OpenSession(resource.AccountId);
    std::vector<TOutlookFolderPermission> permissions = session->GetFolderPermissions(resource);
    FRepository->ReplacePermissions(AResourceId, permissions);
    return permissions;
}

std::vector<TOutlookFolderPermission> TOutlookFeatureService::RefreshFolderPermissions(const TOutlookResource& AResource)
{
    auto session = BeginFolderPermissions(AResource, false);
    // Offline, the resource has been stored by now but no session exists, so the cached
    // permissions are returned.
    if (!session)
        return FRepository->GetPermissions(AResource.Id);
    std::vector<TOutlookFolderPermission> permissions = session->GetFolderPermissions(AResource);
    StoreFolderPermissions(AResource.Id, permissions);
    return permissions;
}

std::shared_ptr<IOutlookProviderSession> TOutlookFeatureService::BeginFolderPermissions(
    const TOutlookResource& AResource, bool APublish)
{
    // Tested before the save below, so a folder without a usable server id is not written to the
    // repository.
    if (!HasValidServerMapping(AResource))
        throw Core::EInvalidOperation(
            "Der ausgew\xC3\xA4hlte Ordner besitzt keine g\xC3\xBCltige Serverzuordnung.");
    // Stored before the offline test, so that the permissions saved later refer to a known
    // resource. The row therefore stays even when publishing is then refused as offline.
    FRepository->SaveResource(AResource);
    // The literal is split after the last escape because a hexadecimal escape takes in all hex
    // digits that follow, and the "f" of the next word is one.
    if (APublish)
        RequireOnline("Im Offlinemodus k\xC3\xB6nnen Berechtigungen nicht ver\xC3\xB6" "ffentlicht werden.");
    else if (FRepository->WorkOffline())
        return nullptr;
    return OpenSession(AResource.AccountId);
}

void TOutlookFeatureService::StoreFolderPermissions(
    const TEntityId& AResourceId, const std::vector<TOutlookFolderPermission>& APermissions)
{
    FRepository->ReplacePermissions(AResourceId, APermissions);
}

std::vector<TOutlookFolderPermission> TOutlookFeatureService::PreparePermissionsForPublish(
    const TEntityId& AResourceId, const std::vector<TOutlookFolderPermission>& APermissions)
{
    // Works on a copy, so the caller's list keeps its values. A valid id is kept and another is
    // replaced by a new one. The resource id is overwritten in each entry, so a permission copied
    // from another folder ends up under this one.
    std::vector<TOutlookFolderPermission> prepared = APermissions;
    for (TOutlookFolderPermission& permission : prepared) {
        if (!Core::IsEntityId(permission.Id))
            permission.Id = Core::NewEntityId();
        permission.ResourceId = AResourceId;
    }
    return prepared;
}

std::vector<TOutlookFolderPermission> TOutlookFeatureService::CachedFolderPermissions(const TOutlookResource& AResource)
{
    // Reads the cache without contacting the server, online as well. A resource with malformed ids
    // is not stored but raises nothing; unlike BeginFolderPermissions, this does not ask for a
    // server id.
    if (Core::IsEntityId(AResource.Id) && Core::IsEntityId(AResource.AccountId))
        FRepository->SaveResource(AResource);
    return FRepository->GetPermissions(AResource.Id);
}

void TOutlookFeatureService::SaveServerRules(const TEntityId& AAccountId, const std::vector<TOutlookServerRule>& ARules)
{
    RequireOnline(WorkOfflineActive);
    auto session = OpenSession(AAccountId);
    session->SetServerRules(ARules);
    // Read back on the same session after the write, so the cache holds the rules as the server
    // now lists them.
    FRepository->ReplaceServerRules(AAccountId, session->GetServerRules());
}

std::vector<TMeetingTrackingEntry> TOutlookFeatureService::RefreshMeetingTracking(
    const TEntityId& AAccountId, const TEntityId& AAppointmentId, const std::string& AAppointmentServerId)
{
    // Two ids are in play: the server is asked by the appointment's server id, while the cache is
    // read and replaced under the local one. Mixing them up would leave offline reads without
    // entries.
    if (FRepository->WorkOffline())
        return FRepository->GetMeetingTracking(AAppointmentId);
    auto session = OpenSession(AAccountId);
    std::vector<TMeetingTrackingEntry> entries = session->GetMeetingTracking(AAppointmentServerId, AAppointmentId);
    FRepository->ReplaceMeetingTracking(AAppointmentId, entries);
    return entries;
}

std::vector<TMailTip> TOutlookFeatureService::GetMailTips(const TEntityId& AAccountId, const std::string& AAddresses)
{
    // Mail tips are not cached here, so offline work gives an empty list. It does not raise,
    // unlike the voting lookup below.
    if (FRepository->WorkOffline())
        return {};
    return OpenSession(AAccountId)->GetMailTips(AAddresses);
}

TOutlookVotingInformation TOutlookFeatureService::GetVotingInformation(
    const TEntityId& AAccountId, const std::string& AMessageServerId)
{
    RequireOnline(WorkOfflineActive);
    // The trimmed id is the one sent on. A blank id, as with a message that is not on the server
    // yet, is refused before a session is opened.
    const std::string serverId = Core::TrimCopy(AMessageServerId);
    if (serverId.empty())
        throw Core::EArgumentException("The message has no server identifier.");
    return OpenSession(AAccountId)->GetVotingInformation(serverId);
}

TOneNotePageResult TOutlookFeatureService::CreateOneNotePage(const TEntityId& AAccountId, const TMailMessage& AMessage)
{
    RequireOnline(WorkOfflineActive);
    TMailMessage message = AMessage;
    // A message that brings neither body is looked up by its id and replaced as a whole, subject
    // and sender included. One with a body, without a valid id or without a mail repository is
    // exported as given; the page then falls back to the preview if there is no body.
    if (Core::Trim(message.BodyText).empty() && Core::Trim(message.BodyHtml).empty() && FMails
        && Core::IsEntityId(message.Id)) {
        TMailMessage stored;
        FMails->TryGetMessage(message.Id, stored);
        message = stored;
    }
    // The title is passed to the session beside the page that also contains it. Both must come
    // from the same message object, so they are built after the replacement above.
    const std::string title = BuildOneNotePageTitle(message);
    const std::string html = BuildOneNotePageHtml(message);
    return OpenSession(AAccountId)->CreateOneNotePage(title, html);
}

// ---- Microsoft 365 groups

void TOutlookFeatureService::CreateMicrosoft365GroupConversation(const TEntityId& AAccountId,
    const std::string& AGroupServerId, const std::string& ATopic, const std::string& ABodyHtml)
{
    // The group methods keep nothing locally. Each checks the offline switch, opens a session and
    // passes its arguments on unchanged, so the reading ones raise offline too instead of
    // returning older data. Errors from the session reach the caller as they are.
    RequireOnline("Work Offline is active. Group conversations cannot be created.");
    OpenSession(AAccountId)->CreateMicrosoft365GroupConversation(AGroupServerId, ATopic, ABodyHtml);
}

std::vector<TMicrosoft365GroupConversation> TOutlookFeatureService::GetMicrosoft365GroupConversations(
    const TEntityId& AAccountId, const std::string& AGroupServerId)
{
    RequireOnline("Work Offline is active. Group conversations cannot be loaded.");
    return OpenSession(AAccountId)->GetMicrosoft365GroupConversations(AGroupServerId);
}

std::vector<TMicrosoft365GroupPost> TOutlookFeatureService::GetMicrosoft365GroupPosts(
    const TEntityId& AAccountId, const std::string& AGroupServerId, const std::string& AConversationServerId)
{
    RequireOnline("Work Offline is active. Group posts cannot be loaded.");
    return OpenSession(AAccountId)->GetMicrosoft365GroupPosts(AGroupServerId, AConversationServerId);
}

void TOutlookFeatureService::ReplyMicrosoft365GroupPost(const TEntityId& AAccountId, const std::string& AGroupServerId,
    const std::string& AThreadServerId, const std::string& APostServerId, const std::string& ABodyHtml)
{
    RequireOnline("Work Offline is active. Group replies cannot be sent.");
    OpenSession(AAccountId)->ReplyMicrosoft365GroupPost(AGroupServerId, AThreadServerId, APostServerId, ABodyHtml);
}

std::vector<TMicrosoft365GroupEvent> TOutlookFeatureService::GetMicrosoft365GroupEvents(
    const TEntityId& AAccountId, const std::string& AGroupServerId)
{
    RequireOnline("Work Offline is active. Group events cannot be loaded.");
    return OpenSession(AAccountId)->GetMicrosoft365GroupEvents(AGroupServerId);
}

void TOutlookFeatureService::CreateMicrosoft365GroupEvent(const TEntityId& AAccountId, const std::string& AGroupServerId,
    const std::string& ASubject, const std::string& ABodyHtml, const std::string& ALocation, TDateTime AStartUtc,
    TDateTime AEndUtc, bool AIsAllDay)
{
    // Start and end are handed over as UTC, also for an all-day event; no conversion to local time
    // takes place here.
    RequireOnline("Work Offline is active. Group events cannot be created.");
    OpenSession(AAccountId)->CreateMicrosoft365GroupEvent(
        AGroupServerId, ASubject, ABodyHtml, ALocation, AStartUtc, AEndUtc, AIsAllDay);
}

void TOutlookFeatureService::DeleteMicrosoft365GroupEvent(
    const TEntityId& AAccountId, const std::string& AGroupServerId, const std::string& AEventServerId)
{
    RequireOnline("Work Offline is active. Group events cannot be deleted.");
    OpenSession(AAccountId)->DeleteMicrosoft365GroupEvent(AGroupServerId, AEventServerId);
}

std::vector<TMicrosoft365GroupDriveItem> TOutlookFeatureService::GetMicrosoft365GroupDriveItems(
    const TEntityId& AAccountId, const std::string& AGroupServerId, const std::string& AParentServerId)
{
    RequireOnline("Work Offline is active. Group files cannot be loaded.");
    return OpenSession(AAccountId)->GetMicrosoft365GroupDriveItems(AGroupServerId, AParentServerId);
}

void TOutlookFeatureService::CreateMicrosoft365GroupDriveFolder(const TEntityId& AAccountId,
    const std::string& AGroupServerId, const std::string& AParentServerId, const std::string& AName)
{
    RequireOnline("Work Offline is active. Group folders cannot be created.");
    OpenSession(AAccountId)->CreateMicrosoft365GroupDriveFolder(AGroupServerId, AParentServerId, AName);
}

void TOutlookFeatureService::UploadMicrosoft365GroupFile(const TEntityId& AAccountId, const std::string& AGroupServerId,
    const std::string& AParentServerId, const std::string& AFileName, const std::string& ALocalPath)
{
    // Only the path travels through this method; the file is not opened or copied here, so it has
    // to exist until the session call returns.
    RequireOnline("Work Offline is active. Group files cannot be uploaded.");
    OpenSession(AAccountId)->UploadMicrosoft365GroupFile(AGroupServerId, AParentServerId, AFileName, ALocalPath);
}

void TOutlookFeatureService::DeleteMicrosoft365GroupDriveItem(
    const TEntityId& AAccountId, const std::string& AGroupServerId, const std::string& AItemServerId)
{
    RequireOnline("Work Offline is active. Group files cannot be deleted.");
    OpenSession(AAccountId)->DeleteMicrosoft365GroupDriveItem(AGroupServerId, AItemServerId);
}

// ---- Calendars and message state

void TOutlookFeatureService::RenameCalendar(const TEntityId& ACalendarId, const std::string& ADisplayName)
{
    // The calendar repository is optional in the constructor, but a rename cannot do without it,
    // so its absence raises here.
    if (!FCalendar)
        throw Core::EInvalidOperation("The calendar repository is unavailable.");
    TMailCalendar calendar;
    if (!FCalendar->TryGetCalendar(ACalendarId, calendar))
        throw Core::EInvalidOperation("The selected calendar no longer exists.");
    // Read-only state and blank name are both refused before the server is contacted.
    if (calendar.IsReadOnly)
        throw Core::EInvalidOperation("The selected calendar is read-only.");
    const std::string name = Core::TrimCopy(ADisplayName);
    if (name.empty())
        throw Core::EArgumentException("A calendar name is required.");
    const std::string serverId = Core::TrimCopy(calendar.ServerId);
    // A calendar without a server id exists locally only, so it can be renamed offline as well.
    // Otherwise the server is renamed first: if that raises, the local name stays as it was and
    // the two still agree.
    if (!serverId.empty()) {
        RequireOnline(WorkOfflineActive);
        OpenSession(calendar.AccountId)->RenameCalendar(calendar.ServerId, calendar.OwnerAddress, name, calendar.IsShared);
    }
    calendar.DisplayName = name;
    FCalendar->SaveCalendar(calendar);
}

void TOutlookFeatureService::SetFocusedClassification(const TEntityId& AAccountId, const TEntityId& AMessageId,
    const std::string& AMessageServerId, TMessageClassification AClassification)
{
    RequireOnline(WorkOfflineActive);
    // The server comes first, so a refused change leaves the local state as it was.
    OpenSession(AAccountId)->SetFocusedClassification(AMessageServerId, AClassification);
    TOutlookMessageState state;
    // An existing state is loaded so that its other fields survive the save. If there is none, the
    // variable is reset, in case the lookup wrote to it, and gets the message id under which it is
    // to be stored.
    if (!FRepository->TryGetMessageState(AMessageId, state)) {
        state = {};
        state.MessageId = AMessageId;
    }
    state.Classification = AClassification;
    FRepository->SaveMessageState(state);
}

// ---- Synchronisation issues

std::vector<TSyncIssue> TOutlookFeatureService::GetSyncIssues(const TEntityId& AAccountId, bool AIncludeResolved)
{
    // Collects from four sources in a fixed order: conflicts, mail operations, PIM operations,
    // resources. The list is not sorted by time, and the operation entries carry no detection
    // time.
    std::vector<TSyncIssue> issues;
    // 1.
    for (const TOutlookConflict& conflict : FRepository->GetConflicts(AAccountId, !AIncludeResolved)) {
        TSyncIssue issue;
        issue.Id = conflict.Id;
        issue.AccountId = conflict.AccountId;
        issue.EntityId = conflict.EntityId;
        issue.Kind = sikConflict;
        issue.Title = conflict.EntityKind;
        // Shows the server's payload if there is one and the local payload if it is blank.
        issue.Detail = Core::Trim(conflict.ServerPayload).empty() ? conflict.LocalPayload : conflict.ServerPayload;
        issue.DetectedUtc = conflict.DetectedUtc;
        // Exactly one of the two flags is true. Resolved conflicts appear only when the caller
        // asks for them; for the other kinds of issue CanResolve is not set.
        issue.IsResolved = conflict.State != ocsPending;
        issue.CanResolve = conflict.State == ocsPending;
        issues.push_back(issue);
    }
    // 2.
    if (FMails) {
        for (const TMailOperation& operation : FMails->GetPendingOperations(AAccountId)) {
            // A waiting operation without an error is ordinary queue content and no issue. It
            // appears here once an attempt has left an error text.
            if (Core::Trim(operation.LastError).empty())
                continue;
            TSyncIssue issue;
            issue.Id = operation.Id;
            issue.AccountId = operation.AccountId;
            issue.EntityId = operation.MessageId;
            issue.Kind = sikMailOperation;
            issue.Title = "Mail operation";
            issue.Detail = operation.LastError;
            issue.AttemptCount = operation.AttemptCount;
            issues.push_back(issue);
        }
    }
    // 3.
    if (FPimOperations) {
        for (const TPimOperation& operation : FPimOperations->GetPending(AAccountId)) {
            if (Core::Trim(operation.LastError).empty())
                continue;
            TSyncIssue issue;
            issue.Id = operation.Id;
            issue.AccountId = operation.AccountId;
            issue.EntityId = operation.EntityId;
            issue.Kind = sikPimOperation;
            issue.Title = "PIM operation";
            issue.Detail = operation.LastError;
            issue.AttemptCount = operation.AttemptCount;
            issues.push_back(issue);
        }
    }
    // 4.
    for (const TOutlookResource& resource : FRepository->GetResources(AAccountId)) {
        // A resource whose last error is blank is left out. For the others the time of the last
        // synchronisation serves as the detection time.
        if (Core::Trim(resource.LastError).empty())
            continue;
        TSyncIssue issue;
        issue.Id = resource.Id;
        issue.AccountId = resource.AccountId;
        issue.Kind = sikResource;
        issue.Title = resource.DisplayName;
        issue.Detail = resource.LastError;
        issue.DetectedUtc = resource.LastSynchronizedUtc;
        issues.push_back(issue);
    }
    return issues;
}

void TOutlookFeatureService::ResolveConflict(const TEntityId& AConflictId, TConflictState AState)
{
    // 1.
    TOutlookConflict conflict;
    // Conflicts can only be fetched per account, so the accounts are searched in turn, disabled
    // ones included. Passing false also brings conflicts that are already resolved, which can
    // therefore be given another state. The inner break leaves one account's list; the test after
    // it ends the outer loop.
    bool found = false;
    for (const TMailAccount& account : FAccounts->GetAccounts()) {
        for (const TOutlookConflict& candidate : FRepository->GetConflicts(account.Id, false)) {
            if (candidate.Id == AConflictId) {
                conflict = candidate;
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (!found)
        throw Core::EInvalidOperation("The selected conflict no longer exists.");
    // 2. The server's version wins: the queued local change is dropped.
    const bool serverWins = AState == ocsKeepServer || AState == ocsMerged || AState == ocsResolved;
    // Merged and resolved count as the server's version too. With another state, or another kind
    // of entity, the queue is left alone, so a kept local change stays queued.
    if (serverWins && Core::AsciiEqualsIgnoreCase(conflict.EntityKind, "mail-operation") && FMails) {
        // An operation matches by message id, or by server id regardless of ASCII case. Both must
        // be present to count: two blank server ids would otherwise be taken as equal and drop
        // unrelated operations.
        const bool byMessage = Core::IsEntityId(conflict.EntityId);
        const std::string serverId = Core::TrimCopy(conflict.ServerId);
        for (const TMailOperation& operation : FMails->GetPendingOperations(conflict.AccountId)) {
            const bool matches = (byMessage && conflict.EntityId == operation.MessageId)
                || (!serverId.empty() && Core::AsciiEqualsIgnoreCase(serverId, operation.MessageServerId));
            // Several operations can match, and each is taken off the queue. The conflict gets its
            // new state after this loop, so an exception here leaves it as it was and the call can
            // be repeated.
            if (matches)
                FMails->CompleteOperation(operation.Id);
        }
    }
    // 3.
    FRepository->ResolveConflict(AConflictId, AState);
}

// ---- PIM item attachments

void TOutlookFeatureService::PrepareItemAttachments(const TEntityId& AAccountId, const TEntityId& AItemId,
    const std::string& AItemKind, std::vector<TOutlookItemAttachment>& AAttachments)
{
    // 1.
    if (!Core::IsEntityId(AAccountId) || !Core::IsEntityId(AItemId)) {
        // An item without attachments needs no valid ids, so the call does nothing. With
        // attachments the ids are needed for the folder and the lookups, so it raises.
        if (AAttachments.empty())
            return;
        throw Core::EArgumentException("The PIM attachment account or item ID is invalid.");
    }
    // 2.
    const std::string kind = Core::AsciiLowerCase(Core::Trim(AItemKind));
    // The kind is lower-cased once because it serves three ends: the comparisons below, the folder
    // name and the repository lookup. " Note " and "note" must lead to the same files.
    if (kind.empty())
        throw Core::EArgumentException("The PIM attachment kind is missing.");
    // 3.
    TMailAccount account;
    if (!TryFindAccount(*FAccounts, AAccountId, account))
        throw Core::EInvalidOperation("The PIM attachment account no longer exists.");
    // 4.
    const bool isOffice365 = ProviderIs(account.Provider, "office365");
    // Exchange accounts upload attachments of every kind, "office365" accounts those of three
    // kinds. A "contact" attachment of an "office365" account thus ends as oassLocalOnly.
    const bool uploads = ProviderIs(account.Provider, "exchange")
        || (isOffice365 && (kind == "appointment" || kind == "task" || kind == "note"));
    // 5. The kind and the item id are single path components: the kind is checked
    //    here, the item id is an entity id.
    std::string itemFolder;
    // Without a resolver the folder stays empty. That turns off the deletion and the copying
    // below, and attachments keep the path they came with.
    if (FAttachmentRootResolver) {
        // A kind of ".." would fold root/pim/../item to root/item and put the files outside the
        // "pim" folder; a slash would add further levels.
        if (kind == "." || kind == ".." || kind.find('/') != std::string::npos || kind.find('\0') != std::string::npos)
            throw Core::EArgumentException("The PIM attachment kind is invalid.");
        itemFolder = (fs::path(FAttachmentRootResolver(AAccountId)) / "pim" / kind / AItemId).string();
    }
    // 6. Files of attachments the user removed.
    if (!itemFolder.empty()) {
        // The repository still holds the list from before the edit, so stored entries missing from
        // the new list are the removed ones. This method must therefore run before the new list is
        // saved. Entries are matched by id, so a renamed attachment is kept.
        for (const TOutlookItemAttachment& stored : FRepository->GetItemAttachments(AItemId, kind)) {
            const bool kept = std::any_of(AAttachments.begin(), AAttachments.end(),
                [&](const TOutlookItemAttachment& AEntry) { return AEntry.Id == stored.Id; });
            if (!kept)
                FFiles.DeleteFile(itemFolder, stored.LocalPath);
        }
    }
    // 7.
    for (TOutlookItemAttachment& entry : AAttachments) {
        // An entry with a server id is already on the server and is left as it is, without a look
        // at its local file.
        if (!Core::Trim(entry.ServerId).empty())
            continue;
        // Failed uploads are taken up again, and local-only entries are judged anew, since the
        // account may now allow the upload.
        if (entry.SyncState != oassPendingUpload && entry.SyncState != oassFailed && entry.SyncState != oassLocalOnly)
            continue;
        const std::string source = Core::TrimCopy(entry.LocalPath);
        // With the error code variant, a path that cannot be examined counts as not available and
        // gives the message below, not a file system exception. The list is changed in place, so
        // entries before the failing one have already been updated.
        std::error_code error;
        if (source.empty() || !fs::is_regular_file(source, error))
            throw Core::EFileNotFoundException(
                Core::FormatMessage("The PIM attachment \"%s\" is no longer available.", { entry.FileName }));
        if (!itemFolder.empty()) {
            // The copy makes the item's folder (0700, as every folder of the data root).
            const std::string target = (fs::path(itemFolder) / (entry.Id + FileExtension(entry.FileName))).string();
            // Paths name the same file only when they are the same bytes (the file
            // system tells letter case apart).
            if (NormalFullPath(source) != NormalFullPath(target))
                FFiles.CopyFile(source, target, true);
            else
                FFiles.ProtectFile(target);
            // The target is named by the entry's id plus the extension: id "abc" with "Report.PDF"
            // gives "abc.PDF", so two attachments with equal names do not collide. From now on the
            // entry points to this copy. When it is prepared again, source and target are equal,
            // so the file is protected in place and not copied onto itself.
            entry.LocalPath = target;
        }
        // Measured at the entry's new path, after the copy. ContentSize can be missing when there
        // is no resolver; the plain file size then serves, and raises if it cannot be read.
        entry.SizeBytes = FFiles.ContentSize ? FFiles.ContentSize(entry.LocalPath)
                                             : static_cast<int64_t>(fs::file_size(entry.LocalPath));
        if (isOffice365 && kind == "note") {
            // The type is compared as a whole after trimming and lower-casing, so "IMAGE/PNG"
            // passes and a blank type is refused.
            const std::string contentType = Core::AsciiLowerCase(Core::Trim(entry.ContentType));
            if (contentType != "image/png" && contentType != "image/jpeg" && contentType != "image/gif"
                && contentType != "image/bmp")
                throw Core::EArgumentException(Core::FormatMessage(
                    "Microsoft-365-Notizen unterst\xC3\xBCtzen nur PNG-, JPEG-, GIF- oder BMP-Bilder (\"%s\").",
                    { entry.FileName }));
            // 3 × 1024 × 1024 gives 3145728; a picture of exactly that size still passes.
            if (entry.SizeBytes > 3145728)
                throw Core::EArgumentOutOfRangeException(Core::FormatMessage(
                    "Die Notizbildanlage \"%s\" \xC3\xBC" "berschreitet das Microsoft-365-Limit von 3 MB.",
                    { entry.FileName }));
            entry.IsInline = true;
        }
        // Reached after the entry has passed its checks. A failed entry thus loses its old error
        // and waits for upload again, or becomes local only if its kind is not uploaded.
        entry.LastError.clear();
        entry.SyncState = uploads ? oassPendingUpload : oassLocalOnly;
    }
}

// ---- Meeting suggestions

std::vector<TMeetingSuggestion> TOutlookFeatureService::BuildMeetingSuggestions(
    const std::vector<TAvailabilitySlot>& AAvailability, const std::string& ARequiredAddresses,
    const std::string& AOptionalAddresses, TDateTime AFromUtc, TDateTime AToUtc, int32_t ADurationMinutes,
    int32_t AWorkDayStartMinutes, int32_t AWorkDayEndMinutes, const std::string& AWorkingDays)
{
    // Half an hour between the starts of neighbouring candidates, whatever the duration.
    constexpr int64_t StepSeconds = 1800;
    std::vector<TMeetingSuggestion> result;
    // 1.
    if (ADurationMinutes < 5 || ADurationMinutes > 1440 || !(AFromUtc.MillisecondsSinceEpoch() < AToUtc.MillisecondsSinceEpoch()))
        return result;
    // 2.
    const auto required = CollectAddressSet(ARequiredAddresses);
    // An address may stand in both lists; it then counts as required, because the required set is
    // asked first below.
    const auto optional = CollectAddressSet(AOptionalAddresses);
    // 3.
    const std::string days = "," + Core::AsciiLowerCase(Core::Trim(AWorkingDays)) + ",";
    // The slots' addresses, prepared once.
    std::vector<std::string> slotAddresses;
    // Runs parallel to the availability list: entry i belongs to slot i. This saves lower-casing
    // the addresses again for each candidate.
    slotAddresses.reserve(AAvailability.size());
    for (const TAvailabilitySlot& slot : AAvailability)
        slotAddresses.push_back(LinguisticLowerCase(Core::Trim(slot.Address)));
    // 4.
    const int64_t durationMs = static_cast<int64_t>(ADurationMinutes) * 60'000;
    // A candidate may end exactly at the end of the range: 60 minutes between 9:00 and 11:00 give
    // starts at 9:00, 9:30 and 10:00. The grid begins at the given start and is not rounded, so a
    // range from 9:10 goes on with 9:40.
    for (TDateTime cursor = AFromUtc; cursor.AddMilliseconds(durationMs).MillisecondsSinceEpoch() <= AToUtc.MillisecondsSinceEpoch();
         cursor = cursor.AddSeconds(StepSeconds)) {
        TMeetingSuggestion candidate;
        candidate.StartUtc = cursor;
        candidate.EndUtc = cursor.AddMilliseconds(durationMs);
        // The day and the working hours are judged in local time, while the candidate and the
        // comparison with the slots stay in UTC.
        const Core::TDateTimeParts localStart = UtcToLocalTime(candidate.StartUtc).Decode();
        const Core::TDateTimeParts localEnd = UtcToLocalTime(candidate.EndUtc).Decode();
        // The commas on both sides make a weekday match as a whole entry, so the working days must
        // be separated by commas without spaces. With hours from 480 to 1020 minutes (8:00 to
        // 17:00), 16:30 to 17:00 still fits, as 1020 is not above 1020. A meeting that ends at
        // midnight ends on the next day and does not count as working hours.
        candidate.IsWorkingHours = days.find("," + std::string(WeekdayName(localStart)) + ",") != std::string::npos
            && SameDay(localStart, localEnd) && localStart.Hour * 60 + localStart.Minute >= AWorkDayStartMinutes
            && localEnd.Hour * 60 + localEnd.Minute <= AWorkDayEndMinutes;
        for (size_t i = 0; i < AAvailability.size(); ++i) {
            const TAvailabilitySlot& slot = AAvailability[i];
            if (!CountsAsConflict(slot.State))
                continue;
            // Both comparisons are strict, so times that merely touch do not collide: a slot that
            // ends at 10:00 leaves a candidate starting at 10:00 free.
            const bool overlaps = candidate.EndUtc.MillisecondsSinceEpoch() > slot.StartUtc.MillisecondsSinceEpoch()
                && slot.EndUtc.MillisecondsSinceEpoch() > candidate.StartUtc.MillisecondsSinceEpoch();
            if (!overlaps)
                continue;
            // Counts slots, not people: two busy slots of one required attendee within the
            // candidate make two conflicts. A slot whose address is in neither set has no effect.
            if (required.count(slotAddresses[i]))
                ++candidate.RequiredConflicts;
            else if (optional.count(slotAddresses[i]))
                ++candidate.OptionalConflicts;
        }
        // One required and one optional conflict outside working hours give 100 - 40 - 10 - 20 =
        // 30. Three required conflicts give -20, which the clamp raises to 0. Such candidates stay
        // in the list and sort to its end.
        int32_t quality = 100 - 40 * candidate.RequiredConflicts - 10 * candidate.OptionalConflicts;
        if (!candidate.IsWorkingHours)
            quality -= 20;
        candidate.Quality = std::clamp(quality, 0, 100);
        result.push_back(candidate);
    }
    // 5.
    std::sort(result.begin(), result.end(), [](const TMeetingSuggestion& A, const TMeetingSuggestion& B) {
        // Best quality first, then the earlier start. No two candidates share a start, so the
        // order is fully determined although std::sort does not keep equal elements in place.
        if (A.Quality != B.Quality)
            return A.Quality > B.Quality;
        return A.StartUtc.MillisecondsSinceEpoch() < B.StartUtc.MillisecondsSinceEpoch();
    });
    return result;
}

}
