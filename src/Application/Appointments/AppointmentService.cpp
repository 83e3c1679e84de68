#include "Application/Appointments/AppointmentService.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/RecurrenceExpansion.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Velmora::Application {

using namespace Domain;
using Core::TEntityId;

namespace {

constexpr const char* SettingsMissing = "Für den Serverkalender fehlen die Kontoeinstellungen.";
// The span in which the rows of one resource are looked for.
const Core::TDateTime SeriesRangeFrom = Core::TDateTime::Encode(1900, 1, 1);
const Core::TDateTime SeriesRangeTo = Core::TDateTime::Encode(2100, 12, 31);

// A moved or otherwise changed occurrence of a series: a row of its own with the start
// the series gave it.
bool IsChangedOccurrence(const TAppointment& AAppointment)
{
    return !AAppointment.IsOccurrence && !AAppointment.OriginalStartUtc.IsNone();
}

bool IsHttpsAddress(const std::string& AText)
{
    return Core::AsciiStartsWithIgnoreCase(Core::Trim(AText), "https://");
}

// The calendar's collection address without trailing "/", then "/", the id and ".ics".
std::string NewResourceUrl(const std::string& ACollectionUrl, const TEntityId& AAppointmentId)
{
    std::string collection = Core::TrimCopy(ACollectionUrl);
    while (!collection.empty() && collection.back() == '/')
        collection.pop_back();
    return collection + "/" + AAppointmentId + ".ics";
}

// One field of an appointment that a save writes: compared on its own when the server
// changed the same appointment since the edit began.
struct TAppointmentField {
    bool (*Same)(const TAppointment&, const TAppointment&);
    void (*Take)(TAppointment&, const TAppointment&);
};

template <auto... Members>
TAppointmentField FieldOf()
{
    return { [](const TAppointment& A, const TAppointment& B) { return ((A.*Members == B.*Members) && ...); },
        [](TAppointment& ATo, const TAppointment& AFrom) { ((ATo.*Members = AFrom.*Members), ...); } };
}

// The server gives back CR LF where a text held LF.
bool SameText(const std::string& A, const std::string& B)
{
    std::string a = A;
    std::string b = B;
    std::erase(a, '\r');
    std::erase(b, '\r');
    return a == b;
}

const std::vector<TAppointmentField>& AppointmentFields()
{
    static const std::vector<TAppointmentField> fields = {
        { [](const TAppointment& A, const TAppointment& B) { return SameText(A.Subject, B.Subject); },
            [](TAppointment& ATo, const TAppointment& AFrom) { ATo.Subject = AFrom.Subject; } },
        { [](const TAppointment& A, const TAppointment& B) { return SameText(A.Location, B.Location); },
            [](TAppointment& ATo, const TAppointment& AFrom) { ATo.Location = AFrom.Location; } },
        { [](const TAppointment& A, const TAppointment& B) { return SameText(A.Body, B.Body); },
            [](TAppointment& ATo, const TAppointment& AFrom) { ATo.Body = AFrom.Body; } },
        // The time is one field: start, end, all day and their zones go together.
        FieldOf<&TAppointment::StartUtc, &TAppointment::EndUtc, &TAppointment::IsAllDay>(),
        FieldOf<&TAppointment::ShowAs>(),
        FieldOf<&TAppointment::ReminderMinutes>(),
        FieldOf<&TAppointment::Recurrence, &TAppointment::RecurrenceInterval, &TAppointment::RecurrenceDaysOfWeek,
            &TAppointment::RecurrenceDayOfMonth, &TAppointment::RecurrenceMonth, &TAppointment::RecurrenceWeekIndex,
            &TAppointment::RecurrenceRange, &TAppointment::RecurrenceEndUtc, &TAppointment::RecurrenceCount>(),
        FieldOf<&TAppointment::RecurrenceExceptions>(),
        FieldOf<&TAppointment::RequiredAttendees>(),
        FieldOf<&TAppointment::OptionalAttendees>(),
        FieldOf<&TAppointment::ResourceAttendees>(),
        FieldOf<&TAppointment::Categories>(),
        FieldOf<&TAppointment::IsPrivate>(),
        FieldOf<&TAppointment::Priority>(),
    };
    return fields;
}

// The client is the one a cancellation reaches while it is attached.
class TAttachedClient {
public:
    TAttachedClient(TDavWriteCancellation* ACancellation, IDavResourceClient* AClient)
        : FCancellation(ACancellation)
        , FClient(AClient)
    {
        if (FCancellation != nullptr)
            FCancellation->Attach(FClient);
    }
    ~TAttachedClient() { Release(); }
    TAttachedClient(const TAttachedClient&) = delete;
    TAttachedClient& operator=(const TAttachedClient&) = delete;
    void Release()
    {
        if (FCancellation != nullptr)
            FCancellation->Detach(FClient);
        FCancellation = nullptr;
    }

private:
    TDavWriteCancellation* FCancellation;
    IDavResourceClient* FClient;
};

}

struct TAppointmentService::TCalendarAccount {
    TEntityId AccountId;
    TMailCalendar Calendar;
    TMailAccount Account;
    bool HasAccount = false;
};

TAppointmentService::TAppointmentService(std::shared_ptr<IAccountRepository> AAccounts,
    std::shared_ptr<ICredentialVault> ACredentials, std::shared_ptr<ICalendarRepository> ACalendar,
    std::shared_ptr<IProviderClients> AClients)
    : FAccounts(std::move(AAccounts))
    , FCalendar(std::move(ACalendar))
    , FCredentials(std::move(ACredentials))
    , FClients(std::move(AClients))
{
    if (!FAccounts || !FCalendar || !FCredentials || !FClients)
        throw Core::EArgumentNilException("Appointment service dependencies must not be nil.");
}

TAppointmentService::TCalendarAccount TAppointmentService::ResolveWritableCalendar(const TEntityId& ACalendarId)
{
    TCalendarAccount result;
    result.AccountId = FCalendar->GetAccountIdForCalendar(ACalendarId);
    if (!FCalendar->TryGetCalendar(ACalendarId, result.Calendar))
        throw Core::EInvalidOperation("Der ausgewählte Kalender fehlt.");
    if (result.Calendar.IsReadOnly)
        throw Core::EInvalidOperation("Der ausgewählte Kalender ist schreibgeschützt.");
    result.HasAccount = Core::IsEntityId(result.AccountId) && TryFindAccount(*FAccounts, result.AccountId, result.Account);
    return result;
}

TMailAccountSettings TAppointmentService::RequireSettings(const TEntityId& AAccountId)
{
    TMailAccountSettings settings;
    if (!FAccounts->TryGetSettings(AAccountId, settings))
        throw Core::EInvalidOperation(SettingsMissing);
    return settings;
}

void TAppointmentService::BeginFromReturnedSource(TAppointment& AStored, const TAppointment& AReturned)
{
    if (TAppointment source; FCalendar->TryGetAppointment(AReturned.Id, source)
        && Core::TrimCopy(source.ServerId) == Core::TrimCopy(AReturned.ServerId)) {
        AStored = source;
        return;
    }
    AStored.Id = AReturned.Id;
    AStored.SeriesMasterId = AReturned.SeriesMasterId;
    AStored.CalendarId = AReturned.CalendarId;
    AStored.ServerId = AReturned.ServerId;
    AStored.ChangeKey = AReturned.ChangeKey;
}

void TAppointmentService::SaveAppointment(TAppointment& AAppointment)
{
    FLastSaveSentMeetingInvitation = false;
    FLastSaveQueued = false;
    FLastUncertainResourceUrl.clear();
    FLastUncertainRestore.clear();
    // Cancelled before anything went: the store stays as it was too (a move taken back or
    // made would otherwise stand without its request).
    if (FCancellation && FCancellation->Cancelled())
        throw Core::EAbort("Die DAV-Anfrage wurde abgebrochen.");
    if (Core::Trim(AAppointment.ICalUid).empty())
        AAppointment.ICalUid = AAppointment.Id + "@" + FClients->ICalendarUidDomain();
    // A new time, place or attendee list is a new revision (RFC 5546 §2.1.4): invitations
    // and the server's copy carry the raised sequence, so attendees take the update.
    TAppointment stored;
    const bool hasStored = FCalendar->TryGetAppointment(AAppointment.Id, stored);
    // Back into the calendar a pending move took it out of: the source's resource is the
    // appointment's again, and the save changes it there.
    if (hasStored && stored.CalendarId != AAppointment.CalendarId && Core::Trim(stored.ServerId).empty()
        && FCalendar->ReturnPendingMove(AAppointment))
        // What the edit began from is the source as the user last had it, or else the
        // copy as the move made it.
        BeginFromReturnedSource(stored, AAppointment);
    // On into another calendar before its queued create went: that create, or a save whose
    // answer was lost, may have made its resource in the calendar it leaves, which is
    // removed there (queued for that calendar's account) once the save is stored; it goes
    // on under a new id. A save cancelled meanwhile leaves it where it was.
    TEntityId leftCopy;
    const auto leaveCopy = [&] {
        if (!leftCopy.empty())
            FCalendar->DeleteAppointment(leftCopy);
    };
    if (hasStored && stored.CalendarId != AAppointment.CalendarId && Core::Trim(stored.ServerId).empty()
        && Core::Trim(AAppointment.ServerId).empty()) {
        leftCopy = stored.Id;
        const TEntityId id = Core::NewEntityId();
        if (AAppointment.SeriesMasterId == AAppointment.Id)
            AAppointment.SeriesMasterId = id;
        AAppointment.Id = id;
        // Into a calendar where a resource it may have made waits for its removal (it was
        // there before, out of reach): it goes there again, not beside it with its UID.
        FCalendar->TakeBackLeftResource(AAppointment);
    }
    if (hasStored && !stored.IsOccurrence && ChangesTimePlaceOrAttendees(stored, AAppointment))
        AAppointment.Sequence = std::max(AAppointment.Sequence, stored.Sequence + 1);
    // Another calendar for an appointment its server holds: the resource moves; into a
    // calendar where the source of a pending move of it still stands, it goes back to that
    // resource, and the one it stands in now is removed (queued for its account).
    if (hasStored && stored.CalendarId != AAppointment.CalendarId && IsHttpsAddress(stored.ServerId)
        && Core::TrimCopy(stored.ServerId).find('#') == std::string::npos) {
        TAppointment back = AAppointment;
        back.ServerId.clear();
        back.ChangeKey.clear();
        if (!FCalendar->ReturnPendingMove(back)) {
            MoveToCalendar(AAppointment, stored);
            return;
        }
        FCalendar->LeaveMovedCopy(stored, back);
        AAppointment = back;
        BeginFromReturnedSource(stored, back);
    }

    const TCalendarAccount target = ResolveWritableCalendar(AAppointment.CalendarId);
    if (!target.HasAccount) {
        FCalendar->SaveAppointment(AAppointment);
        leaveCopy();
        return;
    }
    if (AAppointment.IsMeeting && Core::Trim(AAppointment.OrganizerAddress).empty()) {
        AAppointment.OrganizerName = Core::TrimCopy(target.Account.DisplayName);
        AAppointment.OrganizerAddress = Core::TrimCopy(target.Account.EmailAddress);
    }
    const TEntityId previousId = AAppointment.Id;
    const TEntityId previousSeriesMasterId = AAppointment.SeriesMasterId;

    if (IsExchangeOrMicrosoft365(target.Account.Provider)) {
        // The synchronizer sends the queued change; the server then invites the attendees.
        FLastSaveSentMeetingInvitation = AAppointment.IsMeeting
            && (!Core::Trim(AAppointment.RequiredAttendees).empty() || !Core::Trim(AAppointment.OptionalAttendees).empty());
        FCalendar->SaveAppointment(AAppointment);
        leaveCopy();
        return;
    }

    const TMailAccountSettings settings = RequireSettings(target.AccountId);
    if (Core::Trim(settings.CalDavUrl).empty() || !IsHttpsAddress(target.Calendar.ServerId)) {
        FCalendar->SaveAppointment(AAppointment);
        leaveCopy();
        return;
    }

    // CalDAV (RFC 4791 §5.3.2): a new resource is created with If-None-Match: *. A
    // changed one is merged into the server's current text, so that what this program
    // does not map (attendees, alarms, time zones, changed occurrences, X- properties)
    // stays as it is, and goes with If-Match and the entity tag the edit started from:
    // a version changed on the server since is refused (EDavResourceConflict) and not
    // overwritten. A changed occurrence ("<resource URL>#<RECURRENCE-ID>") is a
    // component of its series' resource.
    const std::string serverId = Core::TrimCopy(AAppointment.ServerId);
    const bool existsOnServer = !serverId.empty();
    const std::string resourceUrl
        = existsOnServer ? serverId.substr(0, serverId.find('#')) : NewResourceUrl(target.Calendar.ServerId, AAppointment.Id);
    std::unique_ptr<IDavResourceClient> client = CreateDavClientForAccount(settings);
    TAttachedClient attached(FCancellation.get(), client.get());
    std::string text;
    std::string precondition;
    std::string entityTag;
    TDavResourceText current;
    FLastUncertainResourceUrl.clear();
    FLastUncertainRestore.clear();
    try {
        if (existsOnServer) {
            current = client->GetCalendarResource(resourceUrl);
            precondition = Core::TrimCopy(AAppointment.ChangeKey);
            if (precondition.empty())
                precondition = current.ETag.empty() ? "*" : current.ETag;
            AAppointment.ServerId = serverId;
            text = FClients->MergeICalendarAppointment(current.Text, AAppointment);
        } else {
            text = FClients->BuildICalendarAppointment(AAppointment);
        }
        try {
            entityTag = client->PutCalendarResource(resourceUrl, text, precondition);
        } catch (const EDavResourceConflict&) {
            // The server changed the appointment since the edit began. Field by field over
            // what the edit began from (the stored row): a field only the server changed
            // takes the server's value, one only the user changed the user's; only a field
            // both changed to different values refuses the save. The server's version is
            // then stored as the new beginning, so that a second save of the user's values
            // goes through.
            if (!existsOnServer) {
                // The resource of a stored appointment whose write is queued, which the server
                // holds already under its UID: that write (a save or move whose answer was
                // lost) got there. It is this appointment's, and takes what the user saved now.
                if (!hasStored || !Core::Trim(stored.ServerId).empty())
                    throw;
                current = client->GetCalendarResource(resourceUrl);
                const std::optional<TAppointment> server
                    = FClients->ReadICalendarAppointment(current.Text, target.AccountId, AAppointment.CalendarId, resourceUrl);
                if (!server || server->ICalUid != AAppointment.ICalUid)
                    throw;
                text = FClients->MergeICalendarAppointment(current.Text, AAppointment);
                entityTag = client->PutCalendarResource(resourceUrl, text, current.ETag.empty() ? "*" : current.ETag);
                AAppointment.ServerId.clear();
            } else {
            if (!hasStored)
                throw;
            current = client->GetCalendarResource(resourceUrl);
            std::optional<TAppointment> server
                = FClients->ReadICalendarAppointment(current.Text, target.AccountId, AAppointment.CalendarId, serverId);
            if (!server)
                throw;
            server->Id = stored.Id;
            server->SeriesMasterId = stored.SeriesMasterId;
            server->ChangeKey = current.ETag;
            // What the server holds is what a change the user discarded sent (its held
            // request landed): no other client's change. The save goes over it, merged
            // over the earlier version the discard is to put back.
            if (const nlohmann::json restore = nlohmann::json::parse(FCalendar->PendingOperationText(stored.Id, Domain::pokRestoreEarlier), nullptr, false);
                restore.is_object()) {
                const std::optional<TAppointment> sent = FClients->ReadICalendarAppointment(
                    restore.value("sent", ""), target.AccountId, AAppointment.CalendarId, serverId);
                std::optional<TAppointment> earlier = FClients->ReadICalendarAppointment(
                    restore.value("earlier", ""), target.AccountId, AAppointment.CalendarId, serverId);
                bool same = sent.has_value() && earlier.has_value();
                for (const TAppointmentField& field : AppointmentFields())
                    same = same && field.Same(*sent, *server);
                if (same) {
                    earlier->Id = server->Id;
                    earlier->SeriesMasterId = server->SeriesMasterId;
                    earlier->ChangeKey = server->ChangeKey;
                    *server = *earlier;
                }
            }
            // A change of the user's that waits for a run is in the stored row: another
            // client changed a field only where the server differs both from the version
            // that change was based on and from the row (that change may have got there,
            // its answer lost). Where that waiting change and the server changed the same
            // field, the server's value holds, as the run would keep it.
            TAppointment base = stored;
            const std::string pendingBase = FCalendar->PendingOperationText(stored.Id, Domain::pokSave);
            const std::optional<TAppointment> waitingBase = Core::Trim(pendingBase).empty()
                ? std::nullopt
                : FClients->ReadICalendarAppointment(pendingBase, target.AccountId, AAppointment.CalendarId, serverId);
            if (waitingBase)
                base = *waitingBase;
            bool bothChanged = false;
            TAppointment merged = AAppointment;
            for (const TAppointmentField& field : AppointmentFields()) {
                const bool mine = !field.Same(AAppointment, stored);
                const bool theirs = !field.Same(*server, base) && !field.Same(*server, stored);
                if (theirs && !mine)
                    field.Take(merged, *server);
                else if (theirs && mine && !field.Same(AAppointment, *server))
                    bothChanged = true;
            }
            if (bothChanged) {
                if (!waitingBase) {
                    FCalendar->SaveSynchronizedAppointment(*server);
                    throw;
                }
                // The waiting change still goes up where the server left its fields as they
                // were, now based on the server's version; where the server changed one
                // too, the server's value holds.
                TAppointment kept = *server;
                bool waits = false;
                for (const TAppointmentField& field : AppointmentFields())
                    if (!field.Same(stored, base) && field.Same(*server, base) && !field.Same(stored, *server)) {
                        field.Take(kept, stored);
                        waits = true;
                    }
                FCalendar->SaveSynchronizedAppointment(*server);
                FCalendar->SettlePendingSave(stored.Id);
                if (waits)
                    FCalendar->SaveAppointment(kept);
                throw;
            }
            merged.Sequence = std::max(merged.Sequence, server->Sequence);
            if (ChangesTimePlaceOrAttendees(*server, merged))
                merged.Sequence = std::max(merged.Sequence, server->Sequence + 1);
            AAppointment = merged;
            AAppointment.ServerId = serverId;
            text = FClients->MergeICalendarAppointment(current.Text, AAppointment);
            entityTag = client->PutCalendarResource(resourceUrl, text, current.ETag.empty() ? "*" : current.ETag);
            }
        }
    } catch (const EDavWriteMayHaveArrived&) {
        // Cancelled after the server had the request whole: it may still carry it out.
        // The caller learns where the resource would stand, and for a change what the
        // server held before it and what was sent, so that a discard can put it back.
        FLastUncertainResourceUrl = resourceUrl;
        if (existsOnServer)
            FLastUncertainRestore
                = nlohmann::json { { "earlier", current.Text }, { "earlierTag", precondition }, { "sent", text } }.dump();
        throw;
    } catch (const EDavServerUnreachable&) {
        // No answer: what the user typed is kept in the store with a pending upload,
        // which the account's next run sends (with the tag the edit started from).
        FCalendar->SaveAppointment(AAppointment);
        leaveCopy();
        FLastSaveQueued = true;
        return;
    }
    attached.Release();
    client.reset();

    // The same identifier the CalDAV reader gives the resource (or the changed
    // occurrence), so the next synchronisation finds this row.
    AAppointment.ServerId = existsOnServer ? serverId : resourceUrl;
    AAppointment.Id = Core::StableEntityId("caldav-event:" + target.AccountId, AAppointment.ServerId);
    if (!entityTag.empty())
        AAppointment.ChangeKey = entityTag;
    if (previousSeriesMasterId == previousId)
        AAppointment.SeriesMasterId = AAppointment.Id;
    // The server holds this version now: stored as synchronised, nothing is queued that
    // would write it a second time (a change that waited for a run is in it).
    FCalendar->SaveSynchronizedAppointment(AAppointment);
    FCalendar->SettlePendingSave(AAppointment.Id);
    if (AAppointment.Id != previousId && Core::IsEntityId(previousId))
        FCalendar->DeleteSynchronizedAppointment(previousId);
    leaveCopy();
    // The series and its changed occurrences share the resource: they name its new
    // version too, so the next edit of one of them is not taken for a change on the
    // server.
    if (entityTag.empty() || (AAppointment.Recurrence == rkNone && serverId.find('#') == std::string::npos))
        return;
    ShareEntityTag(AAppointment, target.AccountId, resourceUrl, entityTag);
}

// A move between collections (RFC 4791 has none between accounts, and a MOVE would need
// one sign-in for both): a create in the target collection with the target account's
// credentials and, once that is stored, a delete of the source resource with the source
// account's. Both are queued first (a new row in the target calendar with a pending save,
// and the source's removal that waits for it), so a run after a kill or a server without
// answer finishes the move; each request goes with the account that owns the collection
// it names.
void TAppointmentService::MoveToCalendar(TAppointment& AAppointment, const TAppointment& ASource)
{
    const TCalendarAccount target = ResolveWritableCalendar(AAppointment.CalendarId);
    const TCalendarAccount from = ResolveWritableCalendar(ASource.CalendarId);
    if (AAppointment.IsMeeting && Core::Trim(AAppointment.OrganizerAddress).empty() && target.HasAccount) {
        AAppointment.OrganizerName = Core::TrimCopy(target.Account.DisplayName);
        AAppointment.OrganizerAddress = Core::TrimCopy(target.Account.EmailAddress);
    }
    TAppointment moved = AAppointment;
    moved.Id = Core::NewEntityId();
    if (AAppointment.SeriesMasterId == AAppointment.Id || Core::Trim(moved.SeriesMasterId).empty())
        moved.SeriesMasterId = moved.Id;
    moved.ServerId.clear();
    moved.ChangeKey.clear();
    // Into a calendar where a resource an earlier write of it may have made waits for its
    // removal (a discarded save, a create whose answer was lost): the move goes there.
    const bool tookBack = FCalendar->TakeBackLeftResource(moved);
    // What the source was on the server when the user last had it: a change of it that
    // waits for a run is the user's, not the server's older value.
    TAppointment sourceBase = ASource;
    if (const std::string pending = FCalendar->PendingOperationText(ASource.Id, Domain::pokSave); !Core::Trim(pending).empty())
        if (const std::optional<TAppointment> based
            = FClients->ReadICalendarAppointment(pending, from.AccountId, ASource.CalendarId, ASource.ServerId))
            sourceBase = *based;
    // A discarded change of the source whose restore waits: a source that holds what it
    // sent (it landed) holds no other client's change.
    std::optional<TAppointment> discardedSent;
    if (const nlohmann::json restore
        = nlohmann::json::parse(FCalendar->PendingOperationText(ASource.Id, Domain::pokRestoreEarlier), nullptr, false);
        restore.is_object())
        discardedSent = FClients->ReadICalendarAppointment(
            restore.value("sent", ""), from.AccountId, ASource.CalendarId, ASource.ServerId);
    FLastUncertainResourceUrl.clear();
    FCalendar->MoveAppointment(moved, ASource);
    AAppointment = moved;

    TMailAccountSettings targetSettings;
    const bool targetOnDav = target.HasAccount && !IsExchangeOrMicrosoft365(target.Account.Provider)
        && FAccounts->TryGetSettings(target.AccountId, targetSettings) && !Core::Trim(targetSettings.CalDavUrl).empty()
        && IsHttpsAddress(target.Calendar.ServerId);
    if (!targetOnDav) {
        FLastSaveQueued = target.HasAccount;
        return;
    }
    const std::string sourceUrl = Core::TrimCopy(ASource.ServerId);
    const std::string url = NewResourceUrl(target.Calendar.ServerId, moved.Id);
    std::unique_ptr<IDavResourceClient> sourceClient;
    if (from.HasAccount && !IsExchangeOrMicrosoft365(from.Account.Provider))
        if (TMailAccountSettings sourceSettings; FAccounts->TryGetSettings(from.AccountId, sourceSettings)
            && !Core::Trim(sourceSettings.CalDavUrl).empty())
            sourceClient = CreateDavClientForAccount(sourceSettings);
    std::string entityTag;
    std::string sourceTag = Core::TrimCopy(ASource.ChangeKey);
    try {
        // The source's text keeps what this program does not map (alarms, time zones,
        // changed occurrences, X- properties); without an answer the record is written.
        std::string sourceText;
        if (sourceClient) {
            TAttachedClient attached(FCancellation.get(), sourceClient.get());
            try {
                const TDavResourceText current = sourceClient->GetCalendarResource(sourceUrl);
                sourceText = current.Text;
                if (!current.ETag.empty())
                    sourceTag = current.ETag;
            } catch (const Core::EAbort&) {
                throw;
            } catch (const std::exception&) {
                sourceText.clear();
            }
        }
        // What another client changed in the source since it was read moves with it: a
        // field the user left as it was takes the server's value.
        if (!Core::Trim(sourceText).empty())
            if (const std::optional<TAppointment> server
                = FClients->ReadICalendarAppointment(sourceText, from.AccountId, ASource.CalendarId, sourceUrl)) {
                bool landedDiscard = discardedSent.has_value();
                for (const TAppointmentField& field : AppointmentFields())
                    landedDiscard = landedDiscard && field.Same(*discardedSent, *server);
                if (!landedDiscard)
                    TakeFieldsChangedElsewhere(moved, sourceBase, *server);
            }
        TAppointment written = moved;
        written.ServerId = url;
        const std::string text = Core::Trim(sourceText).empty() ? FClients->BuildICalendarAppointment(written)
                                                                : FClients->MergeICalendarAppointment(sourceText, written);
        std::unique_ptr<IDavResourceClient> client = CreateDavClientForAccount(targetSettings);
        TAttachedClient attached(FCancellation.get(), client.get());
        try {
            entityTag = client->PutCalendarResource(url, text, "");
        } catch (const EDavResourceConflict&) {
            // That earlier write got there: its resource, under the item's UID, takes
            // what the move writes.
            if (!tookBack)
                throw;
            const TDavResourceText there = client->GetCalendarResource(url);
            const std::optional<TAppointment> server
                = FClients->ReadICalendarAppointment(there.Text, target.AccountId, moved.CalendarId, url);
            if (!server || server->ICalUid != moved.ICalUid)
                throw;
            entityTag = client->PutCalendarResource(url, text, there.ETag.empty() ? "*" : there.ETag);
        }
    } catch (const EDavWriteMayHaveArrived&) {
        // The create may still be carried out: the move is undone here, and the window
        // learns where the copy would stand, to be removed if the user discards.
        FCalendar->UndoMove(moved, ASource);
        FLastUncertainResourceUrl = url;
        throw;
    } catch (const Core::EAbort&) {
        FCalendar->UndoMove(moved, ASource);
        AAppointment = ASource;
        throw;
    } catch (const EDavServerUnreachable&) {
        // Queued: the target account's next run creates it, the source's then removes it.
        FLastSaveQueued = true;
        return;
    } catch (...) {
        FCalendar->UndoMove(moved, ASource);
        AAppointment = ASource;
        throw;
    }

    TAppointment stored = moved;
    stored.ServerId = url;
    stored.Id = Core::StableEntityId("caldav-event:" + target.AccountId, url);
    if (moved.SeriesMasterId == moved.Id)
        stored.SeriesMasterId = stored.Id;
    if (!entityTag.empty())
        stored.ChangeKey = entityTag;
    FCalendar->SaveSynchronizedAppointment(stored);
    FCalendar->DeleteSynchronizedAppointment(moved.Id);
    AAppointment = stored;
    // The source goes now where it can; else its queued removal does it on the source
    // account's next run (the move is stored either way).
    if (!sourceClient)
        return;
    try {
        TAttachedClient attached(FCancellation.get(), sourceClient.get());
        sourceClient->DeleteResource(sourceUrl, sourceTag.empty() ? "*" : sourceTag);
        FCalendar->FinishMove(ASource);
    } catch (const std::exception&) {
    }
}

bool TakeFieldsChangedElsewhere(TAppointment& AMine, const TAppointment& ABase, const TAppointment& ATheirs, bool ABoth)
{
    bool taken = false;
    for (const TAppointmentField& field : AppointmentFields())
        if ((ABoth || field.Same(AMine, ABase)) && !field.Same(ATheirs, ABase) && !field.Same(AMine, ATheirs)) {
            field.Take(AMine, ATheirs);
            taken = true;
        }
    return taken;
}

bool AnyFieldChangedOnBothSides(const TAppointment& AMine, const TAppointment& ABase, const TAppointment& ATheirs)
{
    for (const TAppointmentField& field : AppointmentFields())
        if (!field.Same(AMine, ABase) && !field.Same(ATheirs, ABase) && !field.Same(AMine, ATheirs))
            return true;
    return false;
}

void TAppointmentService::DiscardUncertainWrite(
    const TAppointment& AAppointment, const std::string& AResourceUrl, const std::string& ARestore)
{
    if (Core::Trim(AResourceUrl).empty())
        return;
    if (Core::Trim(ARestore).empty())
        FCalendar->QueueDeletionWhenMade(
            AAppointment.CalendarId, AAppointment.Id, Core::TrimCopy(AResourceUrl), AAppointment.ICalUid);
    else
        FCalendar->QueueRestoreWhenChanged(AAppointment.CalendarId, AAppointment.Id, Core::TrimCopy(AResourceUrl), ARestore);
}

void TAppointmentService::ShareEntityTag(
    const TAppointment& AWritten, const TEntityId& AAccountId, const std::string& AResourceUrl, const std::string& AEntityTag)
{
    std::vector<TAppointment> siblings
        = FCalendar->GetAppointmentsForCalendar(AWritten.CalendarId, SeriesRangeFrom, SeriesRangeTo);
    TAppointment master;
    if (FCalendar->TryGetAppointment(Core::StableEntityId("caldav-event:" + AAccountId, AResourceUrl), master))
        siblings.push_back(master);
    for (TAppointment& sibling : siblings)
        if (!sibling.IsOccurrence && sibling.Id != AWritten.Id && sibling.ChangeKey != AEntityTag
            && (sibling.ServerId == AResourceUrl || sibling.ServerId.starts_with(AResourceUrl + "#"))) {
            sibling.ChangeKey = AEntityTag;
            FCalendar->SaveSynchronizedAppointment(sibling);
        }
}

void TAppointmentService::RescheduleAppointment(TAppointment& AAppointment)
{
    if (!(AAppointment.StartUtc < AAppointment.EndUtc))
        throw Core::EArgumentOutOfRangeException("Das Terminende muss nach dem Beginn liegen.");
    SaveAppointment(AAppointment);
}

void TAppointmentService::DeleteAppointment(TAppointment& AAppointment)
{
    // A changed occurrence on a CalDAV server is a component of its series' resource: it
    // goes as an exception of the series, the resource stays.
    if (IsChangedOccurrence(AAppointment) && Core::TrimCopy(AAppointment.ServerId).find('#') != std::string::npos) {
        DeleteOccurrence(AAppointment);
        return;
    }
    const TCalendarAccount target = ResolveWritableCalendar(AAppointment.CalendarId);
    if (!target.HasAccount || IsExchangeOrMicrosoft365(target.Account.Provider)) {
        FCalendar->DeleteAppointment(AAppointment.Id);
        return;
    }
    const TMailAccountSettings settings = RequireSettings(target.AccountId);
    if (!Core::Trim(settings.CalDavUrl).empty() && IsHttpsAddress(AAppointment.ServerId)) {
        const std::unique_ptr<IDavResourceClient> client = CreateDavClientForAccount(settings);
        TAttachedClient attached(FCancellation.get(), client.get());
        client->DeleteResource(Core::TrimCopy(AAppointment.ServerId), "*");
        FCalendar->DeleteSynchronizedAppointment(AAppointment.Id);
        return;
    }
    FCalendar->DeleteAppointment(AAppointment.Id);
}

bool TAppointmentService::NeedsMeetingCancellation(const TAppointment& AAppointment)
{
    if (!AAppointment.IsMeeting
        || (Core::Trim(AAppointment.RequiredAttendees).empty() && Core::Trim(AAppointment.OptionalAttendees).empty()
            && Core::Trim(AAppointment.ResourceAttendees).empty()))
        return false;
    const TEntityId accountId = FCalendar->GetAccountIdForCalendar(AAppointment.CalendarId);
    TMailAccount account;
    const bool hasAccount = Core::IsEntityId(accountId) && TryFindAccount(*FAccounts, accountId, account);
    if (hasAccount && IsExchangeOrMicrosoft365(account.Provider))
        return false;
    const std::string organizer = Core::TrimCopy(AAppointment.OrganizerAddress);
    if (organizer.empty())
        return true;
    if (hasAccount)
        return Core::AsciiEqualsIgnoreCase(Core::Trim(account.EmailAddress), organizer);
    return !Core::IsEntityId(accountId);
}

void TAppointmentService::DeleteOccurrence(const TAppointment& AOccurrence)
{
    TAppointment master;
    bool found = false;
    const std::string serverId = Core::TrimCopy(AOccurrence.ServerId);
    const size_t hash = serverId.find('#');
    if (IsChangedOccurrence(AOccurrence) && hash != std::string::npos) {
        // The store keeps a changed occurrence of a CalDAV resource as a row of its own;
        // its series is the row of the resource.
        const TEntityId accountId = FCalendar->GetAccountIdForCalendar(AOccurrence.CalendarId);
        found = Core::IsEntityId(accountId)
            && FCalendar->TryGetAppointment(
                Core::StableEntityId("caldav-event:" + accountId, serverId.substr(0, hash)), master);
    }
    if (!found && Core::IsEntityId(AOccurrence.SeriesMasterId) && AOccurrence.SeriesMasterId != AOccurrence.Id)
        found = FCalendar->TryGetAppointment(AOccurrence.SeriesMasterId, master);
    if (!found || master.Recurrence == rkNone)
        throw Core::EInvalidOperation("Die Terminserie wurde nicht mehr gefunden.");
    const Core::TDateTime original = AOccurrence.OriginalStartUtc.IsNone() ? AOccurrence.StartUtc : AOccurrence.OriginalStartUtc;
    const std::string entry = original.ToIso8601();
    if (Core::Trim(master.RecurrenceExceptions).find(entry) == std::string::npos)
        master.RecurrenceExceptions = Core::Trim(master.RecurrenceExceptions).empty()
            ? entry
            : Core::TrimCopy(master.RecurrenceExceptions) + ";" + entry;
    if (!IsChangedOccurrence(AOccurrence)) {
        SaveAppointment(master);
        return;
    }
    // A changed occurrence is a row (and on CalDAV a component) of its own besides the
    // series, whose exceptions already hold its original start.
    const TCalendarAccount target = ResolveWritableCalendar(master.CalendarId);
    const bool onCalDav = target.HasAccount && !IsExchangeOrMicrosoft365(target.Account.Provider)
        && hash != std::string::npos && IsHttpsAddress(serverId)
        && !Core::Trim(RequireSettings(target.AccountId).CalDavUrl).empty();
    if (!onCalDav) {
        FCalendar->DeleteAppointment(AOccurrence.Id);
        SaveAppointment(master);
        return;
    }
    // The resource without the occurrence's component, the series with the exception
    // date (EXDATE), with If-Match and the tag the user's view was read with: a version
    // changed on the server since is refused (EDavResourceConflict) and nothing changes.
    const std::string resourceUrl = serverId.substr(0, hash);
    const std::string recurrenceId = serverId.substr(hash + 1);
    std::unique_ptr<IDavResourceClient> client = CreateDavClientForAccount(RequireSettings(target.AccountId));
    TAttachedClient attached(FCancellation.get(), client.get());
    const TDavResourceText current = client->GetCalendarResource(resourceUrl);
    std::string precondition = Core::TrimCopy(AOccurrence.ChangeKey);
    if (precondition.empty())
        precondition = Core::TrimCopy(master.ChangeKey);
    if (precondition.empty())
        precondition = current.ETag.empty() ? "*" : current.ETag;
    master.ServerId = resourceUrl;
    const std::string text = FClients->MergeICalendarAppointment(
        FClients->RemoveICalendarOccurrence(current.Text, recurrenceId), master);
    const std::string entityTag = client->PutCalendarResource(resourceUrl, text, precondition);
    attached.Release();
    client.reset();
    FCalendar->DeleteSynchronizedAppointment(AOccurrence.Id);
    if (!entityTag.empty())
        master.ChangeKey = entityTag;
    FCalendar->SaveSynchronizedAppointment(master);
    if (!entityTag.empty())
        ShareEntityTag(master, target.AccountId, resourceUrl, entityTag);
}

bool TAppointmentService::TryGetServerAccount(
    const TEntityId& ACalendarId, TMailAccount& AAccount, TMailAccountSettings& ASettings)
{
    const TEntityId accountId = FCalendar->GetAccountIdForCalendar(ACalendarId);
    return Core::IsEntityId(accountId) && TryFindAccount(*FAccounts, accountId, AAccount)
        && FAccounts->TryGetSettings(accountId, ASettings) && IsExchangeOrMicrosoft365(AAccount.Provider);
}

std::vector<TAvailabilitySlot> TAppointmentService::GetAvailability(
    const TEntityId& ACalendarId, const std::string& AAddresses, Core::TDateTime AFromUtc, Core::TDateTime AToUtc)
{
    TMailAccount account;
    TMailAccountSettings settings;
    if (!TryGetServerAccount(ACalendarId, account, settings))
        return {};
    if (ProviderIs(account.Provider, "office365"))
        return CreateGraphClientForAccount(*FClients, FCredentials, settings)->GetAvailability(AAddresses, AFromUtc, AToUtc);
    std::unique_ptr<IExchangeServiceClient> client = FClients->CreateEwsClient(account, settings, FCredentials, false);
    const std::string url = ResolveEwsUrl(*client, settings);
    return client->GetAvailability(url, AAddresses, AFromUtc, AToUtc);
}

std::vector<TDirectoryRoom> TAppointmentService::GetRooms(const TEntityId& ACalendarId)
{
    TMailAccount account;
    TMailAccountSettings settings;
    if (!TryGetServerAccount(ACalendarId, account, settings))
        return {};
    if (ProviderIs(account.Provider, "office365"))
        return CreateGraphClientForAccount(*FClients, FCredentials, settings)->GetRooms();
    std::unique_ptr<IExchangeServiceClient> client = FClients->CreateEwsClient(account, settings, FCredentials, false);
    const std::string url = ResolveEwsUrl(*client, settings);
    return client->GetRooms(url);
}

std::unique_ptr<IDavResourceClient> TAppointmentService::CreateDavClientForAccount(const TMailAccountSettings& ASettings)
{
    std::string password;
    std::string token;
    try {
        if (Core::AsciiEqualsIgnoreCase(Core::Trim(ASettings.AuthMode), "oauth2"))
            token = FClients->GetAccessToken(FCredentials, ASettings);
        else if (!FCredentials->TryGetSecret(ASettings.CredentialKey, password))
            throw Core::EInvalidOperation("Das DAV-Kennwort fehlt.");
        std::string userName = Core::TrimCopy(ASettings.DavUser);
        if (userName.empty())
            userName = ASettings.IncomingUser;
        std::unique_ptr<IDavResourceClient> client = FClients->CreateDavClient(userName, password, token);
        WipeSecretText(password);
        WipeSecretText(token);
        return client;
    } catch (...) {
        WipeSecretText(password);
        WipeSecretText(token);
        throw;
    }
}

}
