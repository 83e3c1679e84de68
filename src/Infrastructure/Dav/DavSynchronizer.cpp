#include "Infrastructure/Dav/DavSynchronizer.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Dav/DavClient.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Net/OAuth2.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace Velmora::Infrastructure {

using nlohmann::json;

namespace {

const Core::TDateTime RangeFrom = Core::TDateTime::Encode(1900, 1, 1);
const Core::TDateTime RangeTo = Core::TDateTime::Encode(2100, 12, 31);
constexpr const char* ResourcesMember = "resources";

bool IsTokenRejected(const EDavHttpError& AError)
{
    return AError.StatusCode == 409
        || (AError.StatusCode == 403 && Core::AsciiFindIgnoreCase(AError.ResponseBody, "valid-sync-token") != std::string::npos);
}

std::string UrlEncode(std::string_view AText)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : AText) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string WithoutTrailingSlash(std::string AUrl)
{
    while (!AUrl.empty() && AUrl.back() == '/')
        AUrl.pop_back();
    return AUrl;
}

bool UrlInCollection(std::string_view AUrl, std::string_view ACollection)
{
    const std::string prefix = WithoutTrailingSlash(std::string(ACollection)) + "/";
    return Core::AsciiStartsWithIgnoreCase(AUrl, prefix);
}

}

struct TDavSynchronizer::TRun {
    Domain::TMailAccount Account;
    Domain::TMailAccountSettings Settings;
    json State = json::object();
    std::unique_ptr<TDavClient> Client;
    std::string TaskTarget;
    std::string TaskTargetCalendarId;
    std::string ContactTarget;
    std::set<Core::TEntityId> PendingEntities;

    json& Resources()
    {
        if (!State.contains(ResourcesMember) || !State[ResourcesMember].is_object())
            State[ResourcesMember] = json::object();
        return State[ResourcesMember];
    }
    void Remember(const std::string& AUrl, const std::string& AETag, const std::string& AData)
    {
        Resources()[AUrl] = json {{"etag", AETag}, {"data", AData}};
    }
    void Forget(const std::string& AUrl) { Resources().erase(AUrl); }
    bool Known(const std::string& AUrl, std::string& AETag, std::string& AData)
    {
        json& resources = Resources();
        const auto it = resources.find(AUrl);
        if (it == resources.end() || !it->is_object())
            return false;
        AETag = it->value("etag", "");
        AData = it->value("data", "");
        return true;
    }
};

TDavSynchronizer::TDavSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
    std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::ICalendarRepository> ACalendar,
    std::shared_ptr<Application::IContactRepository> AContacts, std::shared_ptr<Application::ITaskRepository> ATasks,
    std::shared_ptr<Application::IPimOperationRepository> APimOperations)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
    , FCalendar(std::move(ACalendar))
    , FContacts(std::move(AContacts))
    , FTasks(std::move(ATasks))
    , FPimOperations(std::move(APimOperations))
{
    if (!FAccounts || !FCredentials || !FCalendar || !FContacts || !FTasks || !FPimOperations)
        throw Core::EArgumentNilException("DAV dependencies must not be nil.");
}

TDavSynchronizer::~TDavSynchronizer() { Cancel(); }

void TDavSynchronizer::RequestCancel() { FCancelled.store(true); }

void TDavSynchronizer::Cancel()
{
    RequestCancel();
    std::lock_guard lock(FClientLock);
    if (FActiveClient)
        FActiveClient->CancelRequests();
}

void TDavSynchronizer::SynchronizeAccount(const Core::TEntityId& AAccountId)
{
    FLastImportedCount = 0;
    FLastError.clear();
    FLastWarnings.clear();
    FLastConflicts.clear();
    TRun run;
    bool found = false;
    for (const Domain::TMailAccount& account : FAccounts->GetAccounts())
        if (account.Id == AAccountId) {
            run.Account = account;
            found = true;
            break;
        }
    if (!found || !FAccounts->TryGetSettings(AAccountId, run.Settings))
        return;
    if (Core::Trim(run.Settings.CalDavUrl).empty() && Core::Trim(run.Settings.CardDavUrl).empty())
        return;
    try {
        const json state = json::parse(run.Settings.DavSyncState, nullptr, false);
        if (state.is_object())
            run.State = state;
    } catch (...) {
    }
    std::string password;
    std::string token;
    try {
        if (Core::AsciiEqualsIgnoreCase(Core::Trim(run.Settings.AuthMode), "oauth2"))
            token = TOAuth2TokenService(FCredentials).GetAccessToken(run.Settings);
        else if (!FCredentials->TryGetSecret(run.Settings.CredentialKey, password))
            throw Core::EInvalidOperation("Das DAV-Kennwort fehlt.");
        const std::string user = Core::Trim(run.Settings.DavUser).empty() ? run.Settings.IncomingUser : run.Settings.DavUser;
        run.Client = std::make_unique<TDavClient>(user, password, token);
        {
            std::lock_guard lock(FClientLock);
            FActiveClient = run.Client.get();
            if (FCancelled.load())
                FActiveClient->CancelRequests();
        }
        Run(run);
    } catch (const std::exception& error) {
        FLastError = error.what();
        std::lock_guard lock(FClientLock);
        FActiveClient = nullptr;
        std::fill(password.begin(), password.end(), '\0');
        std::fill(token.begin(), token.end(), '\0');
        throw;
    }
    std::lock_guard lock(FClientLock);
    FActiveClient = nullptr;
    std::fill(password.begin(), password.end(), '\0');
    std::fill(token.begin(), token.end(), '\0');
}

void TDavSynchronizer::Run(TRun& R)
{
    for (const Domain::TPimOperation& operation : FPimOperations->GetPending(R.Account.Id))
        R.PendingEntities.insert(operation.EntityId);
    json tokens = json::object();
    for (auto it = R.State.begin(); it != R.State.end(); ++it)
        if (it.value().is_string())
            tokens[it.key()] = it.value();

    // Reads one collection; a refused token gives a full read.
    auto read = [&](const TDavCollection& ACollection, TDavKind AKind, bool& AFull) {
        std::string stored = tokens.value(ACollection.Url, "");
        AFull = stored.empty();
        try {
            return R.Client->SynchronizeCollection(ACollection.Url, stored, AKind);
        } catch (const EDavHttpError& error) {
            if (AFull || !IsTokenRejected(error))
                throw;
        }
        AFull = true;
        return R.Client->SynchronizeCollection(ACollection.Url, "", AKind);
    };
    auto storeToken = [&](const std::string& AUrl, const std::string& AToken) {
        if (AToken.empty())
            R.State.erase(AUrl);
        else
            R.State[AUrl] = AToken;
    };

    if (!Core::Trim(R.Settings.CalDavUrl).empty()) {
        const std::string endpoint = ResolveDavEndpoint(R.Settings.CalDavUrl, R.Account.EmailAddress, dkCalendar);
        const std::vector<TDavCollection> collections = R.Client->DiscoverCollections(endpoint, dkCalendar);
        for (const TDavCollection& collection : collections) {
            if (FCancelled.load())
                break;
            Domain::TMailCalendar calendar;
            calendar.Id = Core::StableEntityId("caldav-calendar:" + R.Account.Id, collection.Url);
            calendar.AccountId = R.Account.Id;
            calendar.DisplayName = collection.DisplayName;
            calendar.Color = 0xFF1467B3;
            calendar.ServerId = collection.Url;
            calendar.OwnerAddress = R.Account.EmailAddress;
            FCalendar->SaveCalendar(calendar);
            if (R.TaskTarget.empty()) {
                R.TaskTarget = collection.Url;
                R.TaskTargetCalendarId = calendar.Id;
            }
            if (Progress)
                Progress(collection.DisplayName + " wird über CalDAV synchronisiert …", 0, 0);
            bool full = false;
            const TDavSyncResponse answer = read(collection, dkCalendar, full);
            std::vector<std::string> seenAppointments;
            std::vector<std::string> seenTasks;
            bool stopped = false;
            for (const TDavResource& resource : answer.Resources) {
                if (FCancelled.load()) {
                    stopped = true;
                    break;
                }
                if (resource.Deleted) {
                    for (const Domain::TAppointment& a : FCalendar->GetAppointments(RangeFrom, RangeTo))
                        if (!a.IsOccurrence
                            && (Core::AsciiEqualsIgnoreCase(a.ServerId, resource.Url)
                                || Core::AsciiStartsWithIgnoreCase(a.ServerId, resource.Url + "#")))
                            FCalendar->DeleteSynchronizedAppointment(a.Id);
                    for (const Domain::TMailTask& t : FTasks->GetTasks(true))
                        if (t.AccountId == R.Account.Id && t.ServerId == resource.Url)
                            FTasks->DeleteSynchronizedTask(t.Id);
                    R.Forget(resource.Url);
                    continue;
                }
                const TDavCalendarData data = ParseDavCalendarResource(R.Account.Id, calendar.Id, resource.Url, resource.Data);
                for (const std::string& warning : data.Warnings)
                    FLastWarnings.push_back(warning);
                // A record the store refuses (no start, end before start) is reported and
                // skipped; the rest of the collection is read. It still counts as seen,
                // so reconciliation keeps an earlier good copy.
                for (Domain::TAppointment appointment : data.Appointments) {
                    appointment.ChangeKey = resource.ETag;
                    seenAppointments.push_back(appointment.ServerId);
                    try {
                        FCalendar->SaveSynchronizedAppointment(appointment);
                        ++FLastImportedCount;
                    } catch (const Core::EArgumentException& error) {
                        FLastWarnings.push_back(resource.Url + ": " + error.what());
                    }
                }
                for (const Domain::TMailTask& task : data.Tasks) {
                    seenTasks.push_back(resource.Url);
                    try {
                        FTasks->SaveSynchronizedTask(task);
                        ++FLastImportedCount;
                    } catch (const Core::EArgumentException& error) {
                        FLastWarnings.push_back(resource.Url + ": " + error.what());
                    }
                }
                R.Remember(resource.Url, resource.ETag, resource.Data);
            }
            if (stopped)
                break;
            storeToken(collection.Url, answer.SyncToken);
            if (full) {
                FCalendar->ReconcileSynchronizedAppointments(calendar.Id, RangeFrom, RangeTo, seenAppointments);
                // Only the tasks of this collection: those of other collections stay.
                for (const Domain::TMailTask& t : FTasks->GetTasks(true))
                    if (t.AccountId == R.Account.Id && t.TaskListServerId == calendar.Id && !t.ServerId.empty()
                        && std::find(seenTasks.begin(), seenTasks.end(), t.ServerId) == seenTasks.end()
                        && !R.PendingEntities.contains(t.Id))
                        FTasks->DeleteSynchronizedTask(t.Id);
            }
        }
    }

    if (!Core::Trim(R.Settings.CardDavUrl).empty()) {
        const std::string endpoint = ResolveDavEndpoint(R.Settings.CardDavUrl, R.Account.EmailAddress, dkAddressBook);
        const std::vector<TDavCollection> books = R.Client->DiscoverCollections(endpoint, dkAddressBook);
        for (const TDavCollection& book : books) {
            if (FCancelled.load())
                break;
            if (R.ContactTarget.empty())
                R.ContactTarget = book.Url;
            if (Progress)
                Progress(book.DisplayName + " wird über CardDAV synchronisiert …", 0, 0);
            bool full = false;
            const TDavSyncResponse answer = read(book, dkAddressBook, full);
            std::vector<std::string> seen;
            bool stopped = false;
            for (const TDavResource& resource : answer.Resources) {
                if (FCancelled.load()) {
                    stopped = true;
                    break;
                }
                if (resource.Deleted) {
                    for (const Domain::TContact& c : FContacts->GetContacts(""))
                        if (c.AccountId == R.Account.Id && c.ServerId == resource.Url)
                            FContacts->DeleteSynchronizedContact(c.Id);
                    R.Forget(resource.Url);
                    continue;
                }
                FContacts->SaveSynchronizedContact(ParseDavContact(R.Account.Id, resource.Url, resource.Data));
                ++FLastImportedCount;
                seen.push_back(resource.Url);
                R.Remember(resource.Url, resource.ETag, resource.Data);
            }
            if (stopped)
                break;
            storeToken(book.Url, answer.SyncToken);
            if (full)
                // Contacts carry no address-book reference: their URLs lie inside it.
                for (const Domain::TContact& c : FContacts->GetContacts(""))
                    if (c.AccountId == R.Account.Id && UrlInCollection(c.ServerId, book.Url)
                        && std::find(seen.begin(), seen.end(), c.ServerId) == seen.end()
                        && !R.PendingEntities.contains(c.Id))
                        FContacts->DeleteSynchronizedContact(c.Id);
        }
    }

    // Upload of pending contact and task changes.
    for (const Domain::TPimOperation& operation : FPimOperations->GetPending(R.Account.Id)) {
        if (FCancelled.load())
            break;
        const bool isContact = operation.EntityKind == Domain::pekContact;
        if (!isContact && operation.EntityKind != Domain::pekTask)
            continue;
        const std::string& target = isContact ? R.ContactTarget : R.TaskTarget;
        if (target.empty())
            continue;
        const TDavKind kind = isContact ? dkAddressBook : dkCalendar;
        std::string url;
        try {
            if (operation.OperationKind == Domain::pokDelete) {
                url = Core::TrimCopy(operation.ServerId);
                if (!url.empty()) {
                    std::string etag, data;
                    R.Known(url, etag, data);
                    R.Client->DeleteResource(url, etag.empty() ? "*" : etag);
                    R.Forget(url);
                }
            } else if (isContact) {
                Domain::TContact contact;
                if (FContacts->TryGetContact(operation.EntityId, contact)) {
                    const bool onServer = !contact.ServerId.empty();
                    url = onServer ? contact.ServerId : WithoutTrailingSlash(target) + "/" + UrlEncode(contact.Id) + ".vcf";
                    std::string etag, original;
                    const bool known = onServer && R.Known(url, etag, original);
                    const std::string body = known ? MergeDavContact(original, contact) : BuildDavContact(contact);
                    const std::string newTag
                        = R.Client->PutResource(url, body, onServer ? (etag.empty() ? "*" : etag) : "", kind);
                    R.Remember(url, newTag, body);
                    contact.ServerId = url;
                    FContacts->SaveSynchronizedContact(contact);
                }
            } else {
                Domain::TMailTask task;
                if (FTasks->TryGetTask(operation.EntityId, task)) {
                    const bool onServer = !task.ServerId.empty();
                    url = onServer ? task.ServerId : WithoutTrailingSlash(target) + "/" + UrlEncode(task.Id) + ".ics";
                    std::string etag, original;
                    const bool known = onServer && R.Known(url, etag, original);
                    const std::string body = known ? MergeDavTask(original, task) : BuildDavTask(task);
                    const std::string newTag
                        = R.Client->PutResource(url, body, onServer ? (etag.empty() ? "*" : etag) : "", kind);
                    R.Remember(url, newTag, body);
                    task.ServerId = url;
                    if (task.TaskListServerId.empty())
                        task.TaskListServerId = R.TaskTargetCalendarId;
                    FTasks->SaveSynchronizedTask(task);
                }
            }
            FPimOperations->Complete(operation.Id);
        } catch (const EDavHttpError& error) {
            if (error.StatusCode == 412) {
                // The server's copy changed since it was read: nothing is overwritten; the
                // next read brings the server's version and the entity tag to retry with.
                FLastConflicts.push_back(url);
                FPimOperations->Fail(operation.Id,
                    "Konflikt: " + url + " wurde auf dem Server geändert und nicht überschrieben.");
                R.Forget(url);
            } else {
                FPimOperations->Fail(operation.Id, error.what());
            }
        } catch (const Core::EAbort&) {
            throw;
        } catch (const std::exception& error) {
            FPimOperations->Fail(operation.Id, error.what());
        }
    }

    R.Settings.DavSyncState = R.State.dump(-1, ' ', true);
    FAccounts->SaveAccount(R.Account, R.Settings);
}

}
