#include "Infrastructure/Dav/DavSynchronizer.h"

#include "Application/Appointments/AppointmentService.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Dav/DavClient.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Dav/ICalendarWriter.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/OAuth2.h"
#include "Infrastructure/Pim/PimChangeBase.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>
#include <map>
#include <optional>
#include <unordered_map>
#include <set>
#include <unordered_set>

namespace Velmora::Infrastructure {

using nlohmann::json;

namespace {

const Core::TDateTime RangeFrom = Core::TDateTime::Encode(1900, 1, 1);
const Core::TDateTime RangeTo = Core::TDateTime::Encode(2100, 12, 31);
constexpr const char* ResourcesMember = "resources";

// Whether an appointment's server id is the URL of a deleted resource or one of its
// changed occurrences ("<url>#<recurrence id>"); ALowerUrls holds lower-cased URLs, since
// appointment URLs compare without letter case.
bool IsOfDeletedResource(const std::string& AServerId, const std::unordered_set<std::string>& ALowerUrls)
{
    const std::string lower = Core::AsciiLowerCase(AServerId);
    if (ALowerUrls.contains(lower))
        return true;
    for (size_t hash = lower.find('#'); hash != std::string::npos; hash = lower.find('#', hash + 1))
        if (ALowerUrls.contains(lower.substr(0, hash)))
            return true;
    return false;
}

// RFC 6578 §3.2: 409, or 403 with the valid-sync-token precondition. Xandikos answers
// a token it cannot use (such as one of a collection made anew) with a bare 500; that
// too leads to a full read, so the collection is not stuck failing on every run.
bool IsTokenRejected(const EDavHttpError& AError)
{
    return AError.StatusCode == 409 || AError.StatusCode == 500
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

// "scheme://host:port" of a URL, lower-cased; empty for a text without "://".
std::string OriginOfUrl(std::string_view AUrl)
{
    const size_t scheme = AUrl.find("://");
    if (scheme == std::string_view::npos)
        return {};
    const size_t path = AUrl.find_first_of("/?#", scheme + 3);
    return Core::AsciiLowerCase(AUrl.substr(0, path));
}

std::string PhotoExtension(std::string_view AMediaType)
{
    if (AMediaType == "image/png")
        return ".png";
    if (AMediaType == "image/gif")
        return ".gif";
    if (AMediaType == "image/bmp")
        return ".bmp";
    return ".jpg";
}

// The first UID of an iCalendar or vCard text, trimmed; empty when it has none.
std::string ResourceUid(std::string_view AText)
{
    for (const std::string& line : UnfoldICalLines(AText))
        if (ICalPropertyName(line) == "UID")
            return Core::TrimCopy(ICalPropertyValue(line));
    return {};
}

// The UID an appointment's resource carries: its own, else the one the writer gives it.
std::string AppointmentUid(const Domain::TAppointment& A)
{
    const std::string uid = Core::TrimCopy(A.ICalUid);
    return uid.empty() ? A.Id + "@" + std::string(ICalUidDomain) : uid;
}

// Whether the server's copy shows what the local appointment holds.
bool SameAppointmentContents(const Domain::TAppointment& ALocal, const Domain::TAppointment& AServer)
{
    return ALocal.Subject == AServer.Subject && ALocal.StartUtc == AServer.StartUtc && ALocal.EndUtc == AServer.EndUtc
        && ALocal.IsAllDay == AServer.IsAllDay && ALocal.Location == AServer.Location;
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
    // The collections that take tasks, by the id of the list a task names
    // (TaskListServerId): where a new task goes, and where a moved one goes to.
    std::map<Core::TEntityId, std::string> TaskCollections;
    std::set<Core::TEntityId> PendingEntities;
    // Server ids of the resources with a pending contact or task operation.
    std::set<std::string> PendingUrls;

    // Resource URL -> entity tag of the last read or write. Older states kept an object
    // with the tag and the whole text; only the tag is read from it.
    json& Tags()
    {
        if (!State.contains(ResourcesMember) || !State[ResourcesMember].is_object())
            State[ResourcesMember] = json::object();
        return State[ResourcesMember];
    }
    std::string TagOf(const std::string& AUrl)
    {
        json& tags = Tags();
        const auto it = tags.find(AUrl);
        if (it == tags.end())
            return {};
        if (it->is_string())
            return it->get<std::string>();
        return it->is_object() ? it->value("etag", "") : std::string {};
    }
    void SetTag(const std::string& AUrl, const std::string& ATag)
    {
        if (ATag.empty())
            Tags().erase(AUrl);
        else
            Tags()[AUrl] = ATag;
    }
    void Forget(const std::string& AUrl) { Tags().erase(AUrl); }
};

namespace {

// How one kind of uploaded item (contacts, tasks) is loaded, written and stored.
template <typename TRecord>
struct TUploadKind {
    TDavKind Kind;
    std::string Suffix;
    // The collection that receives new items.
    std::string Target;
    std::function<bool(const Core::TEntityId&, TRecord&)> TryGet;
    std::function<std::string(const TRecord&)> Build;
    std::function<std::string(std::string_view, const TRecord&)> Merge;
    // The server's text as the record of the operation's item; none when it holds none.
    std::function<std::optional<TRecord>(const std::string&, const std::string&, const Domain::TPimOperation&)> Read;
    std::function<void(TRecord&)> Save;
    // The values of the local record that the server's version does not hold, as
    // "Feld „Wert“" parts joined by "; "; empty when none.
    std::function<std::string(const TRecord&, const TRecord&)> Lost;
    // Takes what the written text gives the record (none needed for most kinds).
    std::function<void(TRecord&, const std::string&)> Written = {};
    // The base of a change of the record (PimChangeBase), and the three-way comparison of
    // base text, local and server copy.
    std::function<std::string(const TRecord&)> BaseOf = {};
    std::function<TChangeMerge<TRecord>(std::string_view, const TRecord&, const TRecord&)> MergeChanges = {};
    // The collection the record itself names (a task's list), where it is made and to
    // which it moves; empty when it names none of the account's.
    std::function<std::string(const TRecord&)> HomeOf = {};
    // Gives a merged record the place (list, resource) of the user's own.
    std::function<void(TRecord&, const TRecord&)> KeepPlace = {};
};

// Lost-value parts of one text field.
void AddLost(std::string& AText, const char* ALabel, const std::string& ALocal, const std::string& AServer)
{
    if (ALocal == AServer || Core::Trim(ALocal).empty() || WithLfBreaks(ALocal) == WithLfBreaks(AServer))
        return;
    AText += (AText.empty() ? "" : "; ") + std::string(ALabel) + " „" + ALocal + "“";
}

std::string LostContactValues(const Domain::TContact& ALocal, const Domain::TContact& AServer)
{
    std::string text;
    AddLost(text, "Name", ALocal.DisplayName, AServer.DisplayName);
    AddLost(text, "Firma", ALocal.Company, AServer.Company);
    AddLost(text, "Abteilung", ALocal.Department, AServer.Department);
    AddLost(text, "Position", ALocal.JobTitle, AServer.JobTitle);
    AddLost(text, "Büro", ALocal.OfficeLocation, AServer.OfficeLocation);
    AddLost(text, "E-Mail", ALocal.Email1, AServer.Email1);
    AddLost(text, "E-Mail 2", ALocal.Email2, AServer.Email2);
    AddLost(text, "E-Mail 3", ALocal.Email3, AServer.Email3);
    AddLost(text, "Telefon geschäftlich", ALocal.PhoneBusiness, AServer.PhoneBusiness);
    AddLost(text, "Mobiltelefon", ALocal.PhoneMobile, AServer.PhoneMobile);
    AddLost(text, "Telefon privat", ALocal.PhoneHome, AServer.PhoneHome);
    AddLost(text, "Weiteres Telefon", ALocal.PhoneOther, AServer.PhoneOther);
    AddLost(text, "Webseite", ALocal.WebPage, AServer.WebPage);
    AddLost(text, "Notizen", ALocal.Notes, AServer.Notes);
    AddLost(text, "Kategorien", ALocal.Categories, AServer.Categories);
    return text;
}

std::string LostTaskValues(const Domain::TMailTask& ALocal, const Domain::TMailTask& AServer)
{
    std::string text;
    AddLost(text, "Betreff", ALocal.Subject, AServer.Subject);
    AddLost(text, "Notizen", ALocal.Body, AServer.Body);
    AddLost(text, "Kategorien", ALocal.Categories, AServer.Categories);
    if (ALocal.DueUtc != AServer.DueUtc && !ALocal.DueUtc.IsNone())
        AddLost(text, "Fällig", ALocal.DueUtc.DateOnly().ToIso8601().substr(0, 10), {});
    if (ALocal.State != AServer.State && ALocal.State == Domain::tsCompleted)
        AddLost(text, "Status", "Erledigt", {});
    return text;
}

// Moves an item on the server to the collection it now names (a task the user put in
// another list of the account): the server's current text, with the user's changes, is
// made in that collection, and the source resource is removed once it stands there. What
// another client changed in the source since the last read is kept where the user left
// that field, as a save merges it; the removal goes with the tag just read. A source
// already gone leaves the item to be made anew; a copy an earlier attempt made (a run
// broken off between the two requests) is written over with its own tag.
template <typename TRecord>
bool MoveItem(TDavSynchronizer::TRun& R, const Domain::TPimOperation& AOperation, const TUploadKind<TRecord>& AKind,
    TRecord ARecord, const std::string& AHome, std::string& AUrl, std::string& ALost, std::string& ANewBase)
{
    const std::string source = AUrl;
    std::optional<TDavResource> current;
    try {
        current = R.Client->GetResource(source);
    } catch (const EDavHttpError& error) {
        if (error.StatusCode != 404 && error.StatusCode != 410)
            throw;
        R.Forget(source);
    }
    AUrl = WithoutTrailingSlash(AHome) + "/" + UrlEncode(ARecord.Id) + AKind.Suffix;
    std::string targetTag;
    try {
        targetTag = R.Client->GetResource(AUrl).ETag;
        if (targetTag.empty())
            targetTag = "*";
    } catch (const EDavHttpError& error) {
        if (error.StatusCode != 404 && error.StatusCode != 410)
            throw;
    }
    std::string body;
    if (current) {
        const std::string known = R.TagOf(source);
        if (!known.empty() && current->ETag != known && !AOperation.BaseText.empty() && AKind.MergeChanges)
            if (std::optional<TRecord> server = AKind.Read(source, current->Data, AOperation)) {
                TChangeMerge<TRecord> merge = AKind.MergeChanges(AOperation.BaseText, ARecord, *server);
                // The merge takes the fields; the item stays where the user put it.
                const TRecord chosen = ARecord;
                ARecord = merge.Merged;
                AKind.KeepPlace(ARecord, chosen);
                ALost = merge.NotTaken;
            }
        body = AKind.Merge(current->Data, ARecord);
    } else {
        body = AKind.Build(ARecord);
    }
    R.SetTag(AUrl, R.Client->PutResource(AUrl, body, targetTag, AKind.Kind));
    if (current) {
        try {
            R.Client->DeleteResource(source, current->ETag.empty() ? "*" : current->ETag);
        } catch (const EDavHttpError& error) {
            if (error.StatusCode != 404 && error.StatusCode != 410)
                throw;
        }
        R.Forget(source);
    }
    ARecord.ServerId = AUrl;
    if (AKind.Written)
        AKind.Written(ARecord, body);
    AKind.Save(ARecord);
    if (!ALost.empty() && AKind.BaseOf)
        ANewBase = AKind.BaseOf(ARecord);
    return ALost.empty();
}

// Carries out one pending save or delete; false when the server's copy had changed in a
// way that keeps a change of the user from being taken. A save that meets a change on the
// server goes by what the change was based on: the server's changes are taken, the user's
// written over them, and where both changed a field the server's value holds (ALost names
// the user's); the pending change is then based on what the store now holds (ANewBase).
// Without a base the server's version is read back into the store and nothing is
// overwritten.
// A change of an item that was deleted on the server meanwhile is kept: the item goes up
// again as a new resource of its collection, and AKeptAsNew tells the caller to say so.
template <typename TRecord>
bool UploadItem(TDavSynchronizer::TRun& R, const Domain::TPimOperation& AOperation, const TUploadKind<TRecord>& AKind,
    std::string& AUrl, std::string& ALost, std::string& ANewBase, bool& AKeptAsNew)
{
    std::optional<TRecord> local;
    bool onServer = false;
    try {
        if (AOperation.OperationKind == Domain::pokDelete) {
            AUrl = Core::TrimCopy(AOperation.ServerId);
            if (!AUrl.empty()) {
                const std::string tag = R.TagOf(AUrl);
                try {
                    R.Client->DeleteResource(AUrl, tag.empty() ? "*" : tag);
                } catch (const EDavHttpError& error) {
                    // Another client changed the item since the last read: the user's
                    // deletion holds all the same, as an appointment's does, instead of the
                    // item coming back until the next run deletes it after all.
                    if (!IsEntityTagConflict(error))
                        throw;
                    R.Client->DeleteResource(AUrl, "*");
                }
                R.Forget(AUrl);
            }
            return true;
        }
        TRecord record;
        if (!AKind.TryGet(AOperation.EntityId, record))
            return true;
        local = record;
        onServer = !Core::Trim(record.ServerId).empty();
        const std::string home = AKind.HomeOf ? AKind.HomeOf(record) : std::string();
        const std::string target = home.empty() ? AKind.Target : home;
        AUrl = onServer ? Core::TrimCopy(record.ServerId)
                        : WithoutTrailingSlash(target) + "/" + UrlEncode(record.Id) + AKind.Suffix;
        // A move only from another collection the run knows the resource to lie in: an
        // address that names the same collection in another spelling stays where it is.
        if (onServer && !home.empty() && !UrlInCollection(AUrl, home)
            && std::any_of(R.TaskCollections.begin(), R.TaskCollections.end(), [&](const auto& AEach) {
                   return AEach.second != home && UrlInCollection(AUrl, AEach.second);
               }))
            return MoveItem(R, AOperation, AKind, record, home, AUrl, ALost, ANewBase);
        std::string body;
        std::string tag;
        std::optional<TDavResource> current;
        if (onServer) {
            try {
                current = R.Client->GetResource(AUrl);
            } catch (const EDavHttpError& error) {
                if (error.StatusCode != 404 && error.StatusCode != 410)
                    throw;
                // Deleted on the server while the user changed it: the change is kept, as
                // a new resource in the same collection.
                R.Forget(AUrl);
                const std::string collection
                    = home.empty() ? AUrl.substr(0, AUrl.find_last_of('/') + 1) : WithoutTrailingSlash(home) + "/";
                AUrl = collection + UrlEncode(record.Id) + AKind.Suffix;
                onServer = false;
                local->ServerId.clear();
                AKeptAsNew = true;
            }
        }
        if (current) {
            // The text to change is the server's current one; the precondition is the tag
            // of the last read, so a change made on the server since then is not overwritten.
            tag = R.TagOf(AUrl);
            if (tag.empty())
                tag = current->ETag.empty() ? "*" : current->ETag;
            body = AKind.Merge(current->Data, record);
        } else {
            body = AKind.Build(record);
        }
        R.SetTag(AUrl, R.Client->PutResource(AUrl, body, tag, AKind.Kind));
        record.ServerId = AUrl;
        if (AKind.Written)
            AKind.Written(record, body);
        AKind.Save(record);
        return true;
    } catch (const EDavHttpError& error) {
        if (!IsEntityTagConflict(error))
            throw;
    }
    const TDavResource current = R.Client->GetResource(AUrl);
    if (std::optional<TRecord> server = AKind.Read(AUrl, current.Data, AOperation)) {
        // A new item that the server already holds under the item's own UID was put there
        // by an earlier upload of this item whose answer never came (a run cancelled or
        // broken off mid-request, or another run at the same time). When that copy holds
        // every value of the local one, it is this item's server copy, not a conflict.
        if (local && !onServer && ResourceUid(current.Data) == local->Id && AKind.Lost
            && AKind.Lost(*local, *server).empty()) {
            TRecord adopted = *local;
            adopted.ServerId = AUrl;
            if (AKind.Written)
                AKind.Written(adopted, current.Data);
            AKind.Save(adopted);
            R.SetTag(AUrl, current.ETag);
            return true;
        }
        if (local && onServer && !AOperation.BaseText.empty() && AKind.MergeChanges) {
            TChangeMerge<TRecord> merge = AKind.MergeChanges(AOperation.BaseText, *local, *server);
            TRecord& merged = merge.Merged;
            merged.ServerId = AUrl;
            std::string body = current.Data;
            std::string tag = current.ETag;
            if (merge.KeepsLocalChanges) {
                // On the copy just read: a further change since then is met as a conflict
                // again, and the pending change stays as it was for the next run.
                body = AKind.Merge(current.Data, merged);
                tag = R.Client->PutResource(AUrl, body, current.ETag.empty() ? "*" : current.ETag, AKind.Kind);
            }
            if (AKind.Written)
                AKind.Written(merged, body);
            AKind.Save(merged);
            R.SetTag(AUrl, tag);
            ALost = merge.NotTaken;
            ANewBase = AKind.BaseOf(merged);
            return ALost.empty();
        }
        if (local && AKind.Lost)
            ALost = AKind.Lost(*local, *server);
        AKind.Save(*server);
    }
    R.SetTag(AUrl, current.ETag);
    return false;
}

// Whether the copy a pending move (pokMoveAway) made stands in its new calendar's
// collection: its row holds a server id, or it is gone and no row of its calendar with its
// UID waits for an upload (the user moved it on or deleted it).
bool MovedCopyStored(Application::ICalendarRepository& ACalendar, const Domain::TPimOperation& AOperation)
{
    const json moved = json::parse(AOperation.BaseText, nullptr, false);
    if (!moved.is_object())
        return true;
    const std::string id = moved.value("moved", "");
    const std::string uid = moved.value("uid", "");
    const std::string calendarId = moved.value("calendar", "");
    if (Domain::TAppointment row; Core::IsEntityId(id) && ACalendar.TryGetAppointment(id, row))
        return !Core::Trim(row.ServerId).empty();
    if (!Core::IsEntityId(calendarId) || uid.empty())
        return true;
    Domain::TMailCalendar calendar;
    if (!ACalendar.TryGetCalendar(calendarId, calendar))
        return true;
    for (const Domain::TAppointment& each : ACalendar.GetAppointmentsForCalendar(calendarId, RangeFrom, RangeTo))
        if (each.ICalUid == uid && Core::Trim(each.ServerId).empty())
            return false;
    return true;
}

// Removes the source of a move whose copy is stored (pokMoveAway). A source the server
// holds in another version than the one the user moved (another client changed it, or
// the tag the move read is older than the server's) gives the copy every field that
// changed there and the user left as it was; the copy's next upload writes it. The
// removal then goes with the tag just read, again when the source changes meanwhile.
void RemoveMovedSource(TDavSynchronizer::TRun& R, Application::ICalendarRepository& ACalendar,
    const Domain::TPimOperation& AOperation)
{
    const std::string url = Core::TrimCopy(AOperation.ServerId);
    const json moved = json::parse(AOperation.BaseText, nullptr, false);
    const std::string uid = moved.is_object() ? moved.value("uid", "") : std::string();
    const std::string baseText = moved.is_object() ? moved.value("base", "") : std::string();
    const std::string movedTag = moved.is_object() ? moved.value("tag", "") : std::string();
    for (int attempt = 0;; ++attempt) {
        TDavResource current;
        try {
            current = R.Client->GetResource(url);
        } catch (const EDavHttpError& error) {
            if (error.StatusCode != 404 && error.StatusCode != 410)
                throw;
            R.Forget(url);
            return;
        }
        if (!uid.empty() && !baseText.empty() && current.ETag != movedTag) {
            const std::vector<Domain::TAppointment> bases
                = ParseDavCalendarResource(R.Account.Id, {}, url, baseText).Appointments;
            const std::vector<Domain::TAppointment> servers
                = ParseDavCalendarResource(R.Account.Id, {}, url, current.Data).Appointments;
            std::optional<Domain::TAppointment> copy;
            for (const Domain::TAppointment& each : ACalendar.GetAppointments(RangeFrom, RangeTo)) {
                if (each.ICalUid != uid || Core::AsciiEqualsIgnoreCase(Core::Trim(each.ServerId), url))
                    continue;
                // A series is listed as its occurrences: the copy is their master's row.
                Domain::TAppointment master;
                if (!each.IsOccurrence)
                    copy = each;
                else if (!copy && ACalendar.TryGetAppointment(Core::TEntityId(each.SeriesMasterId), master)
                    && master.ICalUid == uid && !Core::AsciiEqualsIgnoreCase(Core::Trim(master.ServerId), url))
                    copy = master;
            }
            if (copy && !bases.empty() && !servers.empty() && servers.front().ICalUid == uid) {
                Domain::TAppointment taken = *copy;
                if (Application::TakeFieldsChangedElsewhere(taken, bases.front(), servers.front()))
                    ACalendar.SaveAppointment(taken);
            }
        }
        try {
            R.Client->DeleteResource(url, current.ETag.empty() ? "*" : current.ETag);
            R.Forget(url);
            return;
        } catch (const EDavHttpError& error) {
            if (error.StatusCode == 404 || error.StatusCode == 410) {
                R.Forget(url);
                return;
            }
            if (!IsEntityTagConflict(error) || attempt >= 2)
                throw;
        }
    }
}

// The text with every DTSTAMP line stamped now: the same version, under a new entity tag.
std::string WithFreshStamps(const std::string& AText)
{
    const std::string stamp = "DTSTAMP:" + FormatICalUtc(Core::TDateTime::Now());
    std::string out;
    size_t at = 0;
    while (at < AText.size()) {
        size_t end = AText.find('\n', at);
        end = end == std::string::npos ? AText.size() : end + 1;
        const std::string_view line(AText.data() + at, end - at);
        if (Core::AsciiStartsWithIgnoreCase(line, "DTSTAMP:") || Core::AsciiStartsWithIgnoreCase(line, "DTSTAMP;")) {
            out += stamp;
            out += line.ends_with("\r\n") ? "\r\n" : (line.ends_with("\n") ? "\n" : "");
        } else {
            out += line;
        }
        at = end;
    }
    return out;
}

// Puts back the version a discarded change replaced (pokRestoreEarlier). While the server
// still holds that version under its tag, the cancelled request is still to come: the
// version is written again with a fresh stamp, so that the tag that request names is gone
// and the server refuses it. When the server holds what the cancelled request sent, it was
// carried out: the earlier version goes back over it. Another change of the server's copy
// stands, as any change made elsewhere does.
void RestoreEarlierVersion(TDavSynchronizer::TRun& R, Application::ICalendarRepository& ACalendar,
    const Domain::TPimOperation& AOperation)
{
    const json restore = json::parse(AOperation.BaseText, nullptr, false);
    if (!restore.is_object())
        return;
    const std::string url = Core::TrimCopy(AOperation.ServerId);
    const std::string earlier = restore.value("earlier", "");
    const std::string earlierTag = restore.value("earlierTag", "");
    const std::string sent = restore.value("sent", "");
    if (Core::Trim(earlier).empty())
        return;
    Domain::TAppointment row;
    const std::string calendarId = ACalendar.TryGetAppointment(AOperation.EntityId, row) ? row.CalendarId : std::string {};
    const auto firstOf = [&](const std::string& AText) {
        std::vector<Domain::TAppointment> read = ParseDavCalendarResource(R.Account.Id, calendarId, url, AText).Appointments;
        return read.empty() ? std::optional<Domain::TAppointment>() : std::optional<Domain::TAppointment>(read.front());
    };
    const std::optional<Domain::TAppointment> sentItem = firstOf(sent);
    // Again when the held request lands between the read and the write.
    for (int attempt = 0; attempt < 3; ++attempt) {
        TDavResource current;
        try {
            current = R.Client->GetResource(url);
        } catch (const EDavHttpError& error) {
            if (error.StatusCode == 404 || error.StatusCode == 410)
                return;
            throw;
        }
        const bool stillEarlier = !earlierTag.empty() && earlierTag != "*" && current.ETag == earlierTag;
        const std::optional<Domain::TAppointment> now = firstOf(current.Data);
        const bool carriedOut = !stillEarlier && sentItem && now && SameAppointmentContents(*sentItem, *now);
        // The version the store then holds: the earlier one put back, or the other
        // client's that stands (this run's listing may have passed over it while the
        // restore was pending, and the next one sees the collection unchanged).
        const auto keep = [&](const std::string& AText, const std::string& ATag) {
            R.SetTag(url, ATag);
            if (!calendarId.empty())
                for (Domain::TAppointment each : ParseDavCalendarResource(R.Account.Id, calendarId, url, AText).Appointments) {
                    each.ChangeKey = ATag;
                    ACalendar.SaveSynchronizedAppointment(each);
                }
        };
        if (!stillEarlier && !carriedOut) {
            keep(current.Data, current.ETag);
            return;
        }
        const std::string body = WithFreshStamps(earlier);
        std::string tag;
        try {
            tag = R.Client->PutResource(url, body, current.ETag.empty() ? "*" : current.ETag, dkCalendar);
        } catch (const EDavHttpError& error) {
            if (IsEntityTagConflict(error))
                continue;
            throw;
        }
        keep(body, tag);
        return;
    }
}

// Carries out one pending save or delete of an appointment of a CalDAV calendar (one
// that a save met without an answer from the server); false when the server's copy had
// changed: the server's version is then read back into the store and nothing is
// overwritten. A saved appointment takes the identifier the reader gives its resource.
bool UploadAppointment(TDavSynchronizer::TRun& R, const Domain::TPimOperation& AOperation,
    Application::ICalendarRepository& ACalendar, std::string& AUrl)
{
    const std::string queuedId = Core::TrimCopy(AOperation.ServerId);
    if (AOperation.OperationKind == Domain::pokDelete) {
        // A changed occurrence is a component of its series' resource: deleting the
        // resource would take the series with it.
        // Gone already counts as done: so also where the item's queued create never made
        // the resource it would have.
        AUrl = queuedId;
        if (!AUrl.empty() && AUrl.find('#') == std::string::npos) {
            const std::string tag = R.TagOf(AUrl);
            try {
                R.Client->DeleteResource(AUrl, tag.empty() ? "*" : tag);
            } catch (const EDavHttpError& error) {
                if (error.StatusCode != 404 && error.StatusCode != 410)
                    throw;
            }
            R.Forget(AUrl);
        }
        return true;
    }
    Domain::TAppointment a;
    if (!ACalendar.TryGetAppointment(AOperation.EntityId, a))
        return true;
    const std::string serverId = Core::TrimCopy(a.ServerId);
    const bool onServer = !serverId.empty();
    // An appointment of a calendar that is not a collection on the server stays local.
    // One saved before the account's first run sits in the account's own calendar, which
    // that run gave to a collection: it goes there now.
    std::string container = Core::TrimCopy(AOperation.ContainerServerId);
    if (!onServer && !Core::AsciiStartsWithIgnoreCase(container, "http")) {
        Domain::TMailCalendar calendar;
        if (ACalendar.TryGetCalendar(a.CalendarId, calendar) && calendar.AccountId == R.Account.Id && !calendar.IsShared)
            container = Core::TrimCopy(calendar.ServerId);
    }
    if (!onServer && !Core::AsciiStartsWithIgnoreCase(container, "http"))
        return true;
    AUrl = onServer ? serverId.substr(0, serverId.find('#')) : WithoutTrailingSlash(container) + "/" + UrlEncode(a.Id) + ".ics";
    try {
        std::string body;
        std::string tag;
        if (onServer) {
            const TDavResource current = R.Client->GetResource(AUrl);
            tag = Core::TrimCopy(a.ChangeKey);
            if (tag.empty())
                tag = R.TagOf(AUrl);
            if (tag.empty())
                tag = current.ETag.empty() ? "*" : current.ETag;
            body = MergeDavAppointment(current.Data, a);
        } else {
            body = BuildICalendarAppointment(a);
        }
        const std::string newTag = R.Client->PutResource(AUrl, body, tag, dkCalendar);
        R.SetTag(AUrl, newTag);
        const Core::TEntityId oldId = a.Id;
        a.ServerId = onServer ? serverId : AUrl;
        a.Id = Core::StableEntityId("caldav-event:" + R.Account.Id, a.ServerId);
        if (a.SeriesMasterId == oldId || a.SeriesMasterId.empty())
            a.SeriesMasterId = a.Id;
        a.ChangeKey = newTag;
        ACalendar.SaveSynchronizedAppointment(a);
        // The store keeps the id of a record it already holds under that server id; the
        // old record then is the written one and stays.
        if (Domain::TAppointment written; a.Id != oldId && ACalendar.TryGetAppointment(a.Id, written))
            ACalendar.DeleteSynchronizedAppointment(oldId);
        return true;
    } catch (const EDavHttpError& error) {
        if (!IsEntityTagConflict(error))
            throw;
    }
    const TDavResource current = R.Client->GetResource(AUrl);
    const std::vector<Domain::TAppointment> servers
        = ParseDavCalendarResource(R.Account.Id, a.CalendarId, AUrl, current.Data).Appointments;
    // A new appointment that the server already holds under its own UID was put there by
    // an earlier upload of it whose answer never came (a run cancelled or broken off
    // mid-request, or another run at the same time): that copy is this appointment's.
    const bool sameItem = !onServer && servers.size() == 1 && servers[0].ICalUid == AppointmentUid(a);
    if (sameItem && SameAppointmentContents(a, servers[0])) {
        const Core::TEntityId oldId = a.Id;
        a.ServerId = AUrl;
        a.Id = servers[0].Id;
        if (a.SeriesMasterId == oldId || a.SeriesMasterId.empty())
            a.SeriesMasterId = a.Id;
        a.ChangeKey = current.ETag;
        ACalendar.SaveSynchronizedAppointment(a);
        // The store keeps the id of a record it already holds under that server id; the
        // old record then is the written one and stays.
        if (Domain::TAppointment written; a.Id != oldId && ACalendar.TryGetAppointment(a.Id, written))
            ACalendar.DeleteSynchronizedAppointment(oldId);
        R.SetTag(AUrl, current.ETag);
        return true;
    }
    // A change of an appointment the server holds, which the server changed too since the
    // change was based on (or which holds the change already: an earlier upload of it, or
    // the save that queued it, got there and its answer was lost): field by field over the
    // base, a field only the server changed takes the server's value, one only the user
    // changed the user's, and the merged version goes up on the copy just read. A field
    // both changed to different values keeps the server's value, and the user is told
    // (false); without a base the server's version holds whole.
    if (onServer && servers.size() == 1 && !servers[0].IsOccurrence && servers[0].ICalUid == AppointmentUid(a)
        && serverId.find('#') == std::string::npos) {
        const std::vector<Domain::TAppointment> bases
            = AOperation.BaseText.empty()
            ? std::vector<Domain::TAppointment>()
            : ParseDavCalendarResource(R.Account.Id, a.CalendarId, AUrl, AOperation.BaseText).Appointments;
        Domain::TAppointment merged = a;
        const bool same = SameAppointmentContents(a, servers[0]);
        if (same || bases.size() == 1) {
            const bool both = !same && Application::AnyFieldChangedOnBothSides(a, bases[0], servers[0]);
            if (!same)
                Application::TakeFieldsChangedElsewhere(merged, bases[0], servers[0], true);
            const std::string newTag = R.Client->PutResource(
                AUrl, MergeDavAppointment(current.Data, merged), current.ETag.empty() ? "*" : current.ETag, dkCalendar);
            merged.ChangeKey = newTag;
            ACalendar.SaveSynchronizedAppointment(merged);
            R.SetTag(AUrl, newTag);
            return !both;
        }
    }
    for (Domain::TAppointment server : servers) {
        server.ChangeKey = current.ETag;
        ACalendar.SaveSynchronizedAppointment(server);
    }
    // The server's copy replaces the local one, which stays no second time.
    if (sameItem && servers[0].Id != a.Id)
        ACalendar.DeleteSynchronizedAppointment(a.Id);
    R.SetTag(AUrl, current.ETag);
    return false;
}

}

TDavSynchronizer::TDavSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
    std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::ICalendarRepository> ACalendar,
    std::shared_ptr<Application::IContactRepository> AContacts, std::shared_ptr<Application::ITaskRepository> ATasks,
    std::shared_ptr<Application::IPimOperationRepository> APimOperations,
    Application::TAttachmentRootResolver AAttachmentRoot)
    : FAccounts(std::move(AAccounts))
    , FCredentials(std::move(ACredentials))
    , FCalendar(std::move(ACalendar))
    , FContacts(std::move(AContacts))
    , FTasks(std::move(ATasks))
    , FPimOperations(std::move(APimOperations))
    , FAttachmentRoot(std::move(AAttachmentRoot))
{
    if (!FAccounts || !FCredentials || !FCalendar || !FContacts || !FTasks || !FPimOperations)
        throw Core::EArgumentNilException("DAV dependencies must not be nil.");
}

TDavSynchronizer::~TDavSynchronizer() { Cancel(); }

void TDavSynchronizer::PrepareContactPhoto(TRun& R, Domain::TContact& AContact, std::string_view ACard)
{
    const TDavContactPhoto photo = ReadDavContactPhoto(ACard);
    Domain::TContact stored;
    const bool known = FContacts->TryGetContact(AContact.Id, stored);
    std::error_code error;
    const bool storedFile = known && !Core::Trim(stored.PhotoPath).empty() && std::filesystem::is_regular_file(stored.PhotoPath, error);
    if (!storedFile && photo.Version.empty())
        return;
    if (storedFile && !photo.Version.empty() && stored.PhotoETag == photo.Version) {
        AContact.PhotoPath = stored.PhotoPath;
        return;
    }
    // The account's folder is asked for only when a file is written or removed.
    const std::string root = FAttachmentRoot ? Core::TrimCopy(FAttachmentRoot(R.Account.Id)) : std::string();
    const std::string folder = root.empty() ? std::string()
                                            : (std::filesystem::path(StorageFiles::FullPath(root)) / "pim" / "contact" / AContact.Id).string();
    if (photo.Version.empty()) {
        // Only a file of this contact's folder goes; a picture the user chose stays.
        if (!folder.empty())
            DeleteAttachmentFile(folder, stored.PhotoPath);
        return;
    }
    if (folder.empty())
        return;
    std::string bytes = photo.Bytes;
    std::string mediaType = photo.MediaType;
    if (bytes.empty() && !photo.Uri.empty()) {
        // Only a picture on the card's own server is fetched; a URI of another scheme
        // ("http:", "file:", "cid:") or origin leaves the card without one.
        std::string url;
        try {
            url = ResolveDavHref(AContact.ServerId, photo.Uri);
        } catch (const Core::EInvalidOperation&) {
            return;
        }
        if (OriginOfUrl(url).empty() || OriginOfUrl(url) != OriginOfUrl(AContact.ServerId))
            return;
        try {
            bytes = R.Client->GetResource(url).Data;
        } catch (const EDavHttpError& failure) {
            FLastWarnings.push_back(AContact.ServerId + ": " + failure.what());
            return;
        }
        mediaType.clear();
    }
    if (bytes.empty())
        return;
    if (bytes.size() > DavMaxContactPhotoBytes) {
        FLastWarnings.push_back(AContact.ServerId + ": "
            + Core::FormatMessage("Das Kontaktfoto ist größer als %s MB und wird nicht übernommen.",
                { std::to_string(DavMaxContactPhotoBytes >> 20) }));
        return;
    }
    if (mediaType.empty() || mediaType.find("image/") != 0)
        mediaType = DavPhotoMediaType(bytes);
    const std::string path = (std::filesystem::path(folder) / ("dav-contact-photo" + PhotoExtension(mediaType))).string();
    if (storedFile && stored.PhotoPath != path)
        DeleteAttachmentFile(folder, stored.PhotoPath);
    // The write makes the folder (0700, as every folder of the data root).
    WriteAttachmentBytes(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), true);
    AContact.PhotoPath = path;
}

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
    FLastSignInRefused = false;
    FLastWarnings.clear();
    FLastConflicts.clear();
    FLastConflictTexts.clear();
    FLastCollectionErrors.clear();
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
        // A refused password: the user is offered the account's settings.
        if (const auto* refused = dynamic_cast<const EDavHttpError*>(&error); refused && refused->StatusCode == 401) {
            FLastSignInRefused = true;
            FLastError = "Der DAV-Server hat die Anmeldung abgelehnt. Bitte prüfen Sie Benutzername und Kennwort.";
        }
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

std::vector<TDavUrlCheck> TDavSynchronizer::TestConnection(const Core::TEntityId& AAccountId)
{
    std::vector<TDavUrlCheck> result;
    Domain::TMailAccount account;
    Domain::TMailAccountSettings settings;
    bool found = false;
    for (const Domain::TMailAccount& each : FAccounts->GetAccounts())
        if (each.Id == AAccountId) {
            account = each;
            found = true;
            break;
        }
    if (!found || !FAccounts->TryGetSettings(AAccountId, settings))
        return result;
    const std::pair<std::string, TDavKind> urls[] = {
        { Core::TrimCopy(settings.CalDavUrl), dkCalendar },
        { Core::TrimCopy(settings.CardDavUrl), dkAddressBook },
    };
    if (urls[0].first.empty() && urls[1].first.empty())
        return result;
    std::string password;
    std::string token;
    struct TWipe {
        std::string& Password;
        std::string& Token;
        ~TWipe()
        {
            std::fill(Password.begin(), Password.end(), '\0');
            std::fill(Token.begin(), Token.end(), '\0');
        }
    } wipe { password, token };
    if (Core::AsciiEqualsIgnoreCase(Core::Trim(settings.AuthMode), "oauth2"))
        token = TOAuth2TokenService(FCredentials).GetAccessToken(settings);
    else if (!FCredentials->TryGetSecret(settings.CredentialKey, password))
        throw Core::EInvalidOperation("Das DAV-Kennwort fehlt.");
    const std::string user = Core::Trim(settings.DavUser).empty() ? settings.IncomingUser : settings.DavUser;
    TDavClient client(user, password, token);
    {
        std::lock_guard lock(FClientLock);
        FActiveClient = &client;
        if (FCancelled.load())
            client.CancelRequests();
    }
    for (const auto& [url, kind] : urls) {
        if (url.empty())
            continue;
        TDavUrlCheck check;
        check.Calendars = kind == dkCalendar;
        check.Url = url;
        try {
            for (const TDavCollection& collection :
                client.DiscoverCollections(ResolveDavEndpoint(url, account.EmailAddress, kind), kind)) {
                if (kind == dkCalendar && !collection.Takes("VEVENT"))
                    check.TaskListCount += collection.Takes("VTODO") ? 1 : 0;
                else
                    ++check.CollectionCount;
            }
            if (check.CollectionCount == 0 && check.TaskListCount == 0)
                check.Error = kind == dkCalendar ? "Der Server nennt unter dieser Adresse keinen Kalender."
                                                 : "Der Server nennt unter dieser Adresse kein Adressbuch.";
        } catch (const std::exception& error) {
            check.Error = error.what();
        }
        result.push_back(std::move(check));
    }
    std::lock_guard lock(FClientLock);
    FActiveClient = nullptr;
    return result;
}

void TDavSynchronizer::Run(TRun& R)
{
    for (const Domain::TPimOperation& operation : FPimOperations->GetPending(R.Account.Id)) {
        R.PendingEntities.insert(operation.EntityId);
        if ((operation.EntityKind == Domain::pekContact || operation.EntityKind == Domain::pekTask)
            && !Core::Trim(operation.ServerId).empty())
            R.PendingUrls.insert(Core::TrimCopy(operation.ServerId));
        // An appointment (or a changed occurrence) stands for its whole resource.
        if (operation.EntityKind == Domain::pekAppointment && !Core::Trim(operation.ServerId).empty()) {
            const std::string serverId = Core::TrimCopy(operation.ServerId);
            R.PendingUrls.insert(serverId.substr(0, serverId.find('#')));
        }
    }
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
    // A collection the server refuses to list (an error answer, a broken or oversized
    // multistatus) is reported and left as it was; the account's other collections are
    // read all the same. No answer at all ends the run, as every later request would.
    std::vector<std::string> collectionErrors;
    auto readCollection = [&](const TDavCollection& ACollection, TDavKind AKind, bool& AFull, TDavSyncResponse& AAnswer) {
        try {
            AAnswer = read(ACollection, AKind, AFull);
            return true;
        } catch (const Core::EAbort&) {
            throw;
        } catch (const EHttpError&) {
            throw;
        } catch (const EXmlParseError&) {
            const std::string name = Core::Trim(ACollection.DisplayName).empty() ? ACollection.Url : ACollection.DisplayName;
            collectionErrors.push_back("„" + name + "“: Die Antwort des Servers war kein lesbares XML.");
            return false;
        } catch (const Core::Exception& error) {
            // A refusal, or an answer that is no readable multistatus.
            const std::string name = Core::Trim(ACollection.DisplayName).empty() ? ACollection.Url : ACollection.DisplayName;
            collectionErrors.push_back("„" + name + "“: " + error.what());
            return false;
        }
    };
    // One resource that cannot be read or stored is skipped with a note; the rest of the
    // run goes on. It keeps no entity tag, so the next run reads it again.
    auto skipBadItem = [&](const TDavResource& AResource, const std::function<void()>& AStep) {
        try {
            AStep();
        } catch (const Core::EAbort&) {
            throw;
        } catch (const EHttpError&) {
            throw;
        } catch (const std::exception& error) {
            FLastWarnings.push_back(AResource.Url + ": " + error.what());
            R.Forget(AResource.Url);
        }
    };
    auto storeToken = [&](const std::string& AUrl, const std::string& AToken) {
        if (AToken.empty())
            R.State.erase(AUrl);
        else
            R.State[AUrl] = AToken;
    };
    // A resource with a pending local change keeps the local copy and the entity tag it
    // was based on: the upload then meets the server's change as a conflict.
    auto pendingLocally = [&](const std::string& AUrl) { return R.PendingUrls.contains(AUrl); };
    // A new local item without a server id whose UID (its local id) the server holds: an
    // upload of it reached the server, but its answer never came (a run cancelled or
    // broken off mid-request, or another run at the same time). That resource is this
    // item, not a second one.
    auto unsentItem = [&](const TDavResource& AResource, auto& ALocal, const auto& ATryGet) {
        const std::string uid = ResourceUid(AResource.Data);
        return Core::IsEntityId(uid) && ATryGet(uid, ALocal) && ALocal.AccountId == R.Account.Id
            && Core::Trim(ALocal.ServerId).empty();
    };

    const std::string calendarNamespace = "caldav-calendar:" + R.Account.Id;
    // Collections the server does not list (any more) are left alone: their calendars,
    // items, tokens and tags stay. A listing can be empty or partial for reasons that
    // say nothing about the collections (a proxy, a server restarting, a permission
    // change), and removing on its word would lose every DAV calendar of the account.
    if (!Core::Trim(R.Settings.CalDavUrl).empty()) {
        const std::string endpoint = ResolveDavEndpoint(R.Settings.CalDavUrl, R.Account.EmailAddress, dkCalendar);
        const std::vector<TDavCollection> collections = R.Client->DiscoverCollections(endpoint, dkCalendar);
        // The account's default calendar is a server collection: the one that already is,
        // else the first one listed. Before the first run the account has a default
        // calendar of its own without a server (made with the account); that collection
        // takes it over under its id, so that what the sidebar shows and selects, and what
        // is saved into it from now on, is on the server.
        std::vector<Domain::TMailCalendar> stored;
        for (const Domain::TMailCalendar& each : FCalendar->GetCalendars())
            if (each.AccountId == R.Account.Id && !each.IsShared)
                stored.push_back(each);
        // Each collection is used for what its supported-calendar-component-set allows
        // (RFC 4791 §5.2.3): one that takes no VEVENT is a task list, never a calendar of
        // the account (nor its default), and appointments are not read from it.
        std::unordered_set<std::string> taskLists;
        for (const TDavCollection& collection : collections)
            if (!collection.Takes("VEVENT"))
                taskLists.insert(Core::AsciiLowerCase(collection.Url));
        // The collections that hold tasks of the account (by the stored tasks' lists).
        auto holdsTasks = [&](const std::unordered_set<std::string>& AListIds, const std::string& AUrl) {
            if (AListIds.contains(Core::StableEntityId(calendarNamespace, AUrl)))
                return true;
            return std::any_of(stored.begin(), stored.end(), [&](const Domain::TMailCalendar& C) {
                return AListIds.contains(C.Id) && Core::AsciiLowerCase(C.ServerId) == Core::AsciiLowerCase(AUrl);
            });
        };
        auto taskListIds = [&] {
            std::unordered_set<std::string> ids;
            for (const Domain::TMailTask& t : FTasks->GetTasks(true))
                if (t.AccountId == R.Account.Id)
                    ids.insert(t.TaskListServerId);
            return ids;
        };
        // Where a new task goes: a collection that takes tasks only, else a calendar that
        // also takes them and holds some, else the first that takes them.
        {
            const std::unordered_set<std::string> listIds = taskListIds();
            const TDavCollection* target = nullptr;
            for (int rank = 0; rank < 3 && target == nullptr; ++rank)
                for (const TDavCollection& collection : collections)
                    if (collection.Takes("VTODO")
                        && (rank == 2 || (rank == 0 ? !collection.Takes("VEVENT") : holdsTasks(listIds, collection.Url)))) {
                        target = &collection;
                        break;
                    }
            if (target != nullptr)
                R.TaskTarget = target->Url;
        }
        // A task list an earlier run made a calendar goes again (it keeps one that holds
        // appointments, no longer as the default).
        for (auto each = stored.begin(); each != stored.end();) {
            if (!taskLists.contains(Core::AsciiLowerCase(each->ServerId))) {
                ++each;
                continue;
            }
            if (FCalendar->GetAppointmentsForCalendar(each->Id, RangeFrom, RangeTo).empty()) {
                FCalendar->DeleteSynchronizedCalendar(each->Id);
            } else if (each->IsDefault) {
                each->IsDefault = false;
                FCalendar->SaveCalendar(*each);
            }
            each = stored.erase(each);
        }
        bool hasServerDefault = std::any_of(stored.begin(), stored.end(), [](const Domain::TMailCalendar& C) {
            return C.IsDefault && !Core::Trim(C.ServerId).empty();
        });
        const auto placeholder = std::find_if(stored.begin(), stored.end(), [](const Domain::TMailCalendar& C) {
            return C.IsDefault && Core::Trim(C.ServerId).empty();
        });
        for (const TDavCollection& collection : collections) {
            if (FCancelled.load())
                break;
            Domain::TMailCalendar calendar;
            calendar.Id = Core::StableEntityId(calendarNamespace, collection.Url);
            const auto known = std::find_if(stored.begin(), stored.end(), [&](const Domain::TMailCalendar& C) {
                return Core::AsciiLowerCase(C.ServerId) == Core::AsciiLowerCase(collection.Url);
            });
            const bool takesEvents = collection.Takes("VEVENT");
            // Only the collection that becomes the default takes the placeholder's id: a
            // task list under that id would share it with the calendar read after it,
            // whose full read then removes the list's tasks as not seen.
            if (known != stored.end()) {
                calendar.Id = known->Id;
                calendar.IsDefault = known->IsDefault;
            } else if (!hasServerDefault && takesEvents && placeholder != stored.end()) {
                calendar.Id = placeholder->Id;
            }
            if (!hasServerDefault && takesEvents) {
                calendar.IsDefault = true;
                hasServerDefault = true;
            }
            calendar.AccountId = R.Account.Id;
            calendar.DisplayName = collection.DisplayName;
            calendar.Color = 0xFF1467B3;
            calendar.ServerId = collection.Url;
            calendar.OwnerAddress = R.Account.EmailAddress;
            if (takesEvents)
                FCalendar->SaveCalendar(calendar);
            if (collection.Url == R.TaskTarget)
                R.TaskTargetCalendarId = calendar.Id;
            if (collection.Takes("VTODO"))
                R.TaskCollections[calendar.Id] = collection.Url;
            if (Progress)
                Progress("„" + collection.DisplayName + "“ wird über CalDAV synchronisiert …", 0, 0);
            bool full = false;
            TDavSyncResponse answer;
            if (!readCollection(collection, dkCalendar, full, answer))
                continue;
            std::vector<std::string> seenAppointments;
            std::unordered_set<std::string> seenTasks;
            // Removals are applied once the answer is read: one pass over the stored
            // appointments and tasks instead of one per removed resource.
            std::unordered_set<std::string> removedLower;
            std::unordered_set<std::string> removed;
            bool stopped = false;
            for (const TDavResource& resource : answer.Resources) {
                if (FCancelled.load()) {
                    stopped = true;
                    break;
                }
                if (resource.Deleted) {
                    removedLower.insert(Core::AsciiLowerCase(resource.Url));
                    removed.insert(resource.Url);
                    R.Forget(resource.Url);
                    continue;
                }
                const TDavCalendarData data = ParseDavCalendarResource(R.Account.Id, calendar.Id, resource.Url, resource.Data);
                for (const std::string& warning : data.Warnings)
                    FLastWarnings.push_back(warning);
                // A record the store refuses (no start, end before start) is reported and
                // skipped; the rest of the collection is read. It still counts as seen,
                // so reconciliation keeps an earlier good copy.
                const bool pending = pendingLocally(resource.Url);
                // A new local appointment whose upload reached the server unanswered (see
                // unsentItem) is this resource: with its change still queued it keeps its
                // local copy, which its upload then writes to the resource; otherwise the
                // server's copy takes its place.
                Domain::TAppointment unsent;
                bool isUnsent = false;
                if (!pending && data.Appointments.size() == 1) {
                    const std::string& uid = data.Appointments[0].ICalUid;
                    const std::string candidate = uid.substr(0, uid.find('@'));
                    isUnsent = Core::IsEntityId(candidate) && FCalendar->TryGetAppointment(candidate, unsent)
                        && unsent.CalendarId == calendar.Id && Core::Trim(unsent.ServerId).empty()
                        && AppointmentUid(unsent) == uid;
                }
                if (isUnsent && R.PendingEntities.contains(unsent.Id)) {
                    unsent.ServerId = resource.Url;
                    unsent.ChangeKey = resource.ETag;
                    FCalendar->SaveSynchronizedAppointment(unsent);
                    seenAppointments.push_back(resource.Url);
                    R.SetTag(resource.Url, resource.ETag);
                    continue;
                }
                if (isUnsent)
                    FCalendar->DeleteSynchronizedAppointment(unsent.Id);
                for (Domain::TAppointment appointment : data.Appointments) {
                    if (!takesEvents)
                        break;
                    appointment.ChangeKey = resource.ETag;
                    seenAppointments.push_back(appointment.ServerId);
                    if (pending)
                        continue;
                    try {
                        FCalendar->SaveSynchronizedAppointment(appointment);
                        ++FLastImportedCount;
                    } catch (const Core::EArgumentException& error) {
                        FLastWarnings.push_back(resource.Url + ": " + error.what());
                    }
                }
                for (Domain::TMailTask task : data.Tasks) {
                    seenTasks.insert(resource.Url);
                    if (pending)
                        continue;
                    // The copy that a move of a waiting task made before its run broke off:
                    // the task's upload writes over it and removes the source; read as an
                    // item of its own it would stand twice.
                    if (const std::string uid = ResourceUid(resource.Data); data.Tasks.size() == 1
                        && Core::IsEntityId(uid) && R.PendingEntities.contains(uid)) {
                        Domain::TMailTask moving;
                        if (FTasks->TryGetTask(uid, moving) && moving.AccountId == R.Account.Id
                            && !Core::Trim(moving.ServerId).empty()
                            && !Core::AsciiEqualsIgnoreCase(Core::Trim(moving.ServerId), resource.Url))
                            continue;
                    }
                    Domain::TMailTask local;
                    if (data.Tasks.size() == 1 && unsentItem(resource, local, [&](const std::string& AId, Domain::TMailTask& ATask) {
                            return FTasks->TryGetTask(AId, ATask);
                        })) {
                        local.TaskListServerId = calendar.Id;
                        if (R.PendingEntities.contains(local.Id)) {
                            // The local copy keeps the user's later changes; its upload
                            // changes this resource.
                            local.ServerId = resource.Url;
                            FTasks->SaveSynchronizedTask(local);
                            continue;
                        }
                        task.Id = local.Id;
                    }
                    try {
                        FTasks->SaveSynchronizedTask(task);
                        ++FLastImportedCount;
                    } catch (const Core::EArgumentException& error) {
                        FLastWarnings.push_back(resource.Url + ": " + error.what());
                    }
                }
                if (!pending)
                    R.SetTag(resource.Url, resource.ETag);
            }
            if (!removed.empty()) {
                for (const Domain::TAppointment& a : FCalendar->GetAppointments(RangeFrom, RangeTo))
                    if (!a.IsOccurrence && IsOfDeletedResource(a.ServerId, removedLower))
                        FCalendar->DeleteSynchronizedAppointment(a.Id);
                // A task with a pending change stays: its upload keeps the change.
                for (const Domain::TMailTask& t : FTasks->GetTasks(true))
                    if (t.AccountId == R.Account.Id && removed.contains(t.ServerId) && !R.PendingEntities.contains(t.Id))
                        FTasks->DeleteSynchronizedTask(t.Id);
            }
            if (stopped)
                break;
            storeToken(collection.Url, answer.SyncToken);
            if (full) {
                if (takesEvents)
                    FCalendar->ReconcileSynchronizedAppointments(calendar.Id, RangeFrom, RangeTo, seenAppointments);
                // Only the tasks of this collection: those of other collections stay.
                for (const Domain::TMailTask& t : FTasks->GetTasks(true))
                    if (t.AccountId == R.Account.Id && t.TaskListServerId == calendar.Id && !t.ServerId.empty()
                        && !seenTasks.contains(t.ServerId)
                        && !R.PendingEntities.contains(t.Id))
                        FTasks->DeleteSynchronizedTask(t.Id);
            }
        }
        // The task lists' own names for the tasks sidebar: those that take tasks only, and
        // the calendars that also take them and hold some; without a collection that takes
        // tasks only, every calendar that takes them. An empty listing keeps the last names.
        if (!collections.empty()) {
            const std::unordered_set<std::string> listIds = taskListIds();
            const bool anyTaskOnly = std::any_of(collections.begin(), collections.end(),
                [](const TDavCollection& C) { return C.Takes("VTODO") && !C.Takes("VEVENT"); });
            std::string taskListNames;
            for (const bool tasksOnly : {true, false})
                for (const TDavCollection& collection : collections)
                    if (collection.Takes("VTODO") && collection.Takes("VEVENT") != tasksOnly
                        && (tasksOnly || !anyTaskOnly || holdsTasks(listIds, collection.Url)))
                        taskListNames += (taskListNames.empty() ? "" : "\n") + collection.OwnName;
            R.Settings.DavTaskListNames = taskListNames;
        }
    }
    if (!Core::Trim(R.Settings.CardDavUrl).empty()) {
        const std::string endpoint = ResolveDavEndpoint(R.Settings.CardDavUrl, R.Account.EmailAddress, dkAddressBook);
        const std::vector<TDavCollection> books = R.Client->DiscoverCollections(endpoint, dkAddressBook);
        if (!books.empty()) {
            R.Settings.DavAddressBookNames.clear();
            for (const TDavCollection& book : books)
                R.Settings.DavAddressBookNames += (R.Settings.DavAddressBookNames.empty() ? "" : "\n") + book.OwnName;
        }
        for (const TDavCollection& book : books) {
            if (FCancelled.load())
                break;
            if (R.ContactTarget.empty())
                R.ContactTarget = book.Url;
            if (Progress)
                Progress("„" + book.DisplayName + "“ wird über CardDAV synchronisiert …", 0, 0);
            bool full = false;
            TDavSyncResponse answer;
            if (!readCollection(book, dkAddressBook, full, answer))
                continue;
            std::unordered_set<std::string> seen;
            std::unordered_set<std::string> removed;
            bool stopped = false;
            // The account's stored contacts by their resource, read once a card arrives.
            std::optional<std::unordered_map<std::string, Domain::TContact>> storedByUrl;
            auto storedOf = [&](const std::string& AUrl) -> const Domain::TContact* {
                if (!storedByUrl) {
                    storedByUrl.emplace();
                    for (Domain::TContact& each : FContacts->GetContacts(""))
                        if (each.AccountId == R.Account.Id && !each.ServerId.empty())
                            storedByUrl->emplace(Core::AsciiLowerCase(each.ServerId), std::move(each));
                }
                const auto found = storedByUrl->find(Core::AsciiLowerCase(AUrl));
                return found == storedByUrl->end() ? nullptr : &found->second;
            };
            for (const TDavResource& resource : answer.Resources) {
                if (FCancelled.load()) {
                    stopped = true;
                    break;
                }
                if (resource.Deleted) {
                    removed.insert(resource.Url);
                    R.Forget(resource.Url);
                    continue;
                }
                seen.insert(resource.Url);
                if (pendingLocally(resource.Url))
                    continue;
                skipBadItem(resource, [&] {
                    Domain::TContact contact = ParseDavContact(R.Account.Id, resource.Url, resource.Data);
                    if (const Domain::TContact* stored = storedOf(resource.Url))
                        KeepFieldsTheCardDoesNotCarry(contact, *stored);
                    Domain::TContact local;
                    if (unsentItem(resource, local, [&](const std::string& AId, Domain::TContact& AContact) {
                            return FContacts->TryGetContact(AId, AContact);
                        })) {
                        if (R.PendingEntities.contains(local.Id)) {
                            local.ServerId = resource.Url;
                            FContacts->SaveSynchronizedContact(local);
                            R.SetTag(resource.Url, resource.ETag);
                            return;
                        }
                        contact.Id = local.Id;
                    }
                    PrepareContactPhoto(R, contact, resource.Data);
                    FContacts->SaveSynchronizedContact(contact);
                    ++FLastImportedCount;
                    R.SetTag(resource.Url, resource.ETag);
                });
            }
            if (!removed.empty())
                for (const Domain::TContact& c : FContacts->GetContacts(""))
                    if (c.AccountId == R.Account.Id && removed.contains(c.ServerId) && !R.PendingEntities.contains(c.Id))
                        FContacts->DeleteSynchronizedContact(c.Id);
            if (stopped)
                break;
            storeToken(book.Url, answer.SyncToken);
            if (full)
                // Contacts carry no address-book reference: their URLs lie inside it.
                for (const Domain::TContact& c : FContacts->GetContacts(""))
                    if (c.AccountId == R.Account.Id && UrlInCollection(c.ServerId, book.Url)
                        && !seen.contains(c.ServerId)
                        && !R.PendingEntities.contains(c.Id))
                        FContacts->DeleteSynchronizedContact(c.Id);
        }
    }

    // Upload of pending contact and task changes.
    const TUploadKind<Domain::TContact> contacts {dkAddressBook, ".vcf", R.ContactTarget,
        [&](const Core::TEntityId& AId, Domain::TContact& AContact) { return FContacts->TryGetContact(AId, AContact); },
        [](const Domain::TContact& AContact) { return BuildDavContact(AContact); },
        [](std::string_view AText, const Domain::TContact& AContact) { return MergeDavContact(AText, AContact); },
        [&](const std::string& AUrl, const std::string& AText, const Domain::TPimOperation& AOperation) {
            Domain::TContact contact = ParseDavContact(R.Account.Id, AUrl, AText);
            contact.Id = AOperation.EntityId;
            PrepareContactPhoto(R, contact, AText);
            return std::optional<Domain::TContact>(contact);
        },
        [&](Domain::TContact& AContact) { FContacts->SaveSynchronizedContact(AContact); }, LostContactValues,
        // The uploaded card's photo is the server's now: later saves leave it alone.
        [](Domain::TContact& AContact, const std::string& ABody) {
            const TDavContactPhoto photo = ReadDavContactPhoto(ABody);
            AContact.PhotoETag = photo.Version;
            AContact.PhotoServerId = photo.Uri.empty() ? (photo.Version.empty() ? std::string() : std::string(InlinePhotoId)) : photo.Uri;
        },
        ContactBaseText,
        [](std::string_view ABase, const Domain::TContact& ALocal, const Domain::TContact& AServer) {
            TChangeMerge<Domain::TContact> merge = MergeContactChanges(ABase, ALocal, AServer);
            // A picture the user chose goes up; otherwise the card keeps the server's.
            if (Core::AsciiEqualsIgnoreCase(Core::Trim(ALocal.PhotoETag), PendingPhotoTag)) {
                merge.KeepsLocalChanges = true;
            } else {
                merge.Merged.PhotoPath = AServer.PhotoPath;
                merge.Merged.PhotoServerId = AServer.PhotoServerId;
                merge.Merged.PhotoETag = AServer.PhotoETag;
            }
            return merge;
        }};
    const TUploadKind<Domain::TMailTask> tasks {dkCalendar, ".ics", R.TaskTarget,
        [&](const Core::TEntityId& AId, Domain::TMailTask& ATask) { return FTasks->TryGetTask(AId, ATask); },
        [](const Domain::TMailTask& ATask) { return BuildDavTask(ATask); },
        [](std::string_view AText, const Domain::TMailTask& ATask) { return MergeDavTask(AText, ATask); },
        [&](const std::string& AUrl, const std::string& AText, const Domain::TPimOperation& AOperation) {
            const std::string calendarId
                = AOperation.ContainerServerId.empty() ? R.TaskTargetCalendarId : AOperation.ContainerServerId;
            std::vector<Domain::TMailTask> read = ParseDavCalendarResource(R.Account.Id, calendarId, AUrl, AText).Tasks;
            if (read.empty())
                return std::optional<Domain::TMailTask>();
            read.back().Id = AOperation.EntityId;
            return std::optional<Domain::TMailTask>(read.back());
        },
        [&](Domain::TMailTask& ATask) {
            if (ATask.TaskListServerId.empty())
                ATask.TaskListServerId = R.TaskTargetCalendarId;
            FTasks->SaveSynchronizedTask(ATask);
        },
        LostTaskValues, {}, TaskBaseText, MergeTaskChanges,
        [&](const Domain::TMailTask& ATask) {
            const auto it = R.TaskCollections.find(ATask.TaskListServerId);
            return it == R.TaskCollections.end() ? std::string() : it->second;
        },
        [](Domain::TMailTask& AMerged, const Domain::TMailTask& AChosen) {
            AMerged.TaskListServerId = AChosen.TaskListServerId;
            AMerged.ServerId = AChosen.ServerId;
        }};
    for (const Domain::TPimOperation& operation : FPimOperations->GetPending(R.Account.Id)) {
        if (FCancelled.load())
            break;
        const bool isContact = operation.EntityKind == Domain::pekContact;
        const bool isAppointment = operation.EntityKind == Domain::pekAppointment;
        if (!isContact && !isAppointment && operation.EntityKind != Domain::pekTask)
            continue;
        if (isAppointment ? Core::Trim(R.Settings.CalDavUrl).empty() : (isContact ? contacts.Target : tasks.Target).empty())
            continue;
        if (isAppointment && operation.OperationKind == Domain::pokDeleteWhenMade) {
            // What a cancelled save may have made and the user discarded: removed once the
            // server holds it. Until then the read leaves it out (a pending resource) and
            // the removal waits without a word: the request may still be carried out.
            const std::string url = Core::TrimCopy(operation.ServerId);
            try {
                R.Client->DeleteResource(url, "*");
                R.Forget(url);
                FPimOperations->Complete(operation.Id);
            } catch (const EDavHttpError& error) {
                if (error.StatusCode != 404 && error.StatusCode != 412) {
                    FPimOperations->Fail(operation.Id, error.what());
                    FLastConflictTexts.push_back(error.what());
                }
            }
            continue;
        }
        // A step of its own: done when it returns, else failed with its error, which the
        // run names.
        const auto carryOut = [&](const std::function<void()>& AStep) {
            try {
                AStep();
                FPimOperations->Complete(operation.Id);
            } catch (const Core::EAbort&) {
                throw;
            } catch (const std::exception& error) {
                FPimOperations->Fail(operation.Id, error.what());
                FLastConflictTexts.push_back(error.what());
            }
        };
        if (isAppointment && operation.OperationKind == Domain::pokRestoreEarlier) {
            carryOut([&] { RestoreEarlierVersion(R, *FCalendar, operation); });
            continue;
        }
        if (isAppointment && operation.OperationKind == Domain::pokMoveAway) {
            // The source of an appointment the user moved to another calendar: removed once
            // the moved copy is stored in its collection (or gone there), waiting quietly
            // until then. What another client changed in the source since the user last
            // had it moves to the copy first, wherever the copy stands now.
            if (!MovedCopyStored(*FCalendar, operation))
                continue;
            carryOut([&] { RemoveMovedSource(R, *FCalendar, operation); });
            continue;
        }
        std::string url;
        std::string lost;
        std::string newBase;
        // The user knows the item by its name, not by its resource URL.
        const auto itemName = [&]() -> std::string {
            std::string name;
            if (isContact) {
                Domain::TContact contact;
                if (FContacts->TryGetContact(operation.EntityId, contact))
                    name = Core::TrimCopy(contact.DisplayName);
            } else if (isAppointment) {
                Domain::TAppointment appointment;
                if (FCalendar->TryGetAppointment(operation.EntityId, appointment))
                    name = Core::TrimCopy(appointment.Subject);
            } else {
                Domain::TMailTask task;
                if (FTasks->TryGetTask(operation.EntityId, task))
                    name = Core::TrimCopy(task.Subject);
            }
            if (name.empty()) {
                // A resource's own name ("zoe.vcf") when the record says none.
                const std::string target = url.empty() ? Core::TrimCopy(operation.ServerId) : url;
                const std::string path = target.substr(0, target.find_first_of("?#"));
                name = path.substr(path.find_last_of('/') + 1);
            }
            return name.empty() ? std::string("?") : name;
        };
        try {
            bool keptAsNew = false;
            const bool done = isAppointment ? UploadAppointment(R, operation, *FCalendar, url)
                : isContact                 ? UploadItem(R, operation, contacts, url, lost, newBase, keptAsNew)
                                            : UploadItem(R, operation, tasks, url, lost, newBase, keptAsNew);
            if (keptAsNew)
                FLastConflictTexts.push_back("„" + itemName()
                    + "“ wurde auf dem Server gelöscht, während Sie es geändert haben; Ihre Fassung wurde als neues Element gespeichert.");
            if (done) {
                FPimOperations->Complete(operation.Id);
            } else {
                // The server's version won; the user learns which change was not taken,
                // with its values to copy from the message.
                FLastConflicts.push_back(url);
                std::string message = lost.empty()
                    ? "Konflikt: „" + itemName() + "“ wurde auf dem Server geändert und nicht überschrieben."
                    : "Konflikt: „" + itemName() + "“ wurde auf dem Server geändert und nicht überschrieben. Nicht übernommen: "
                        + lost + ".";
                FLastConflictTexts.push_back(message);
                FPimOperations->Fail(operation.Id, message);
                if (!newBase.empty())
                    FPimOperations->SetPendingBase(operation.EntityId, operation.EntityKind, newBase);
            }
        } catch (const Core::EAbort&) {
            throw;
        } catch (const std::exception& error) {
            FPimOperations->Fail(operation.Id, error.what());
            // The change stays pending; the user learns that it did not reach the server.
            FLastConflictTexts.push_back("„" + itemName() + "“ konnte nicht hochgeladen werden: " + error.what());
        }
    }

    R.Settings.DavSyncState = R.State.dump(-1, ' ', true);
    FAccounts->SaveAccount(R.Account, R.Settings);
    FLastCollectionErrors = collectionErrors;
    if (!collectionErrors.empty()) {
        std::string text;
        for (const std::string& each : collectionErrors)
            text += (text.empty() ? "" : " ") + each;
        throw Core::EInvalidOperation(text);
    }
}

}
