/*
 * Stores calendars and appointments in SQLite and queues the user's changes for upload to the
 * server. WriteAppointmentRow and DeleteAppointmentRow touch the database alone; the methods for
 * user changes wrap them and add an entry to FOperations, while the synchronized variants leave
 * the queue alone, so that what came from the server is not sent back. FOperations may be null,
 * and then changes stay local. Window reads load matching rows first and expand series afterwards.
 * Moves between calendars keep what is needed to undo or return them as JSON in the queue entry,
 * so the methods that write and read that text must agree on its keys.
 */
#include "Infrastructure/Pim/CalendarRepository.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/RecurrenceExpansion.h"
#include "Domain/TextRepair.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Dav/ICalendarWriter.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/PimSyncRules.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <string_view>

namespace Velmora::Infrastructure {

using namespace Domain;
using Core::TDateTime;

namespace {

// One list serves both directions: the reader resolves its column indexes from it and
// WriteAppointmentRow builds its upsert from it. A column added here also needs a bound parameter
// of the same name there. The size has to grow with the names, since an array with fewer
// initializers than its size still compiles and ends in an empty name.
constexpr std::array<std::string_view, 43> AppointmentColumns = { "id", "calendar_id", "server_id", "change_key",
    "subject", "location", "start_utc", "end_utc", "is_all_day", "show_as", "recurrence", "recurrence_interval",
    "recurrence_days", "recurrence_day_of_month", "recurrence_month", "recurrence_week_index", "recurrence_range",
    "recurrence_end_utc", "recurrence_count", "recurrence_exceptions", "start_time_zone", "end_time_zone", "ical_uid",
    "original_start_utc", "is_cancelled", "body", "reminder_minutes", "categories", "is_private", "priority",
    "is_meeting", "required_attendees", "optional_attendees", "resource_attendees", "allow_new_time_proposal",
    "online_meeting_provider", "online_meeting_url", "has_attachments", "organizer_name", "organizer_address",
    "ical_sequence", "created_utc", "updated_utc" };
// Ties the list to the reader's index table, which the constructor fills for as many entries as
// the list has.
static_assert(AppointmentColumns.size() == TAppointmentRowReader::ColumnCount);

// The position of a column in AppointmentColumns, found at compile time.
consteval size_t Col(std::string_view AName)
{
    for (size_t i = 0; i < AppointmentColumns.size(); ++i)
        if (AppointmentColumns[i] == AName)
            return i;
    // Reaching a throw during constant evaluation is a compile error, so a misspelled column name
    // in Read stops the build instead of reading a wrong column.
    throw "unknown appointment column";
}


// Looks columns up by name on every row, which suits the short calendar list; appointments go
// through TAppointmentRowReader instead. The statement must stand on a row.
TMailCalendar ReadCalendar(const TSqliteStatement& AStatement)
{
    TMailCalendar calendar;
    calendar.Id = AStatement.ColumnText("id");
    calendar.AccountId = AStatement.ColumnText("account_id");
    calendar.DisplayName = AStatement.ColumnText("display_name");
    calendar.Color = ColumnColor(AStatement, "color");
    calendar.IsDefault = AStatement.ColumnBoolean("is_default");
    calendar.ServerId = AStatement.ColumnText("server_id");
    calendar.OwnerAddress = AStatement.ColumnText("owner_address");
    calendar.IsShared = AStatement.ColumnBoolean("is_shared");
    calendar.IsReadOnly = AStatement.ColumnBoolean("is_read_only");
    // Comes last because it works on the record's text fields, which have to be filled by then.
    RepairCalendarText(calendar);
    return calendar;
}

// Gives the zone text to store: the trimmed name, or the local zone's id when nothing is left
// after trimming. A zone of two blanks is therefore stored as the local zone, and a row written
// here does not get a blank one from its record.
std::string StoredTimeZone(const std::string& AZone)
{
    std::string zone(Core::Trim(AZone));
    return zone.empty() ? LocalTimeZoneId() : zone;
}

}

// Resolves the column names once per query, so that Read can fetch by index for each row. The
// reader belongs to statements with the same column layout as the one it was made from.
TAppointmentRowReader::TAppointmentRowReader(const TSqliteStatement& AStatement)
{
    for (size_t i = 0; i < AppointmentColumns.size(); ++i)
        FIndex[i] = AStatement.ColumnIndex(AppointmentColumns[i]);
}

// Builds a record from the current row. The created_utc and updated_utc columns are indexed but
// not carried into the record; WriteAppointmentRow stamps them itself.
TAppointment TAppointmentRowReader::Read(const TSqliteStatement& AStatement) const
{
    // These helpers take a position in AppointmentColumns, as Col gives it, and translate it
    // through FIndex to the position in the query's result. The two differ when the table orders
    // its columns otherwise.
    const auto text = [&](size_t AColumn) { return AStatement.ColumnText(FIndex[AColumn]); };
    const auto integer = [&](size_t AColumn) { return AStatement.ColumnInteger(FIndex[AColumn]); };
    const auto int32 = [&](size_t AColumn) { return static_cast<int32_t>(integer(AColumn)); };
    const auto flag = [&](size_t AColumn) { return integer(AColumn) != 0; };
    const auto date = [&](size_t AColumn) { return StoredTextToDate(text(AColumn)); };
    TAppointment a;
    a.Id = text(Col("id"));
    // The master is not stored: a row stands for itself, so it is its own master. Code that
    // changes a record's Id has to carry this field along, as TakeBackLeftResource and
    // ReturnPendingMove do.
    a.SeriesMasterId = a.Id;
    a.CalendarId = text(Col("calendar_id"));
    a.ServerId = text(Col("server_id"));
    a.ChangeKey = text(Col("change_key"));
    a.Subject = text(Col("subject"));
    a.Location = text(Col("location"));
    a.StartUtc = date(Col("start_utc"));
    a.EndUtc = date(Col("end_utc"));
    a.IsAllDay = flag(Col("is_all_day"));
    // Only the low byte of the stored number reaches the enum, here and for the other enum
    // columns: 257 would be read as 1. A value the enum does not name is still passed through.
    a.ShowAs = static_cast<TCalendarShowAs>(integer(Col("show_as")) & 0xFF);
    a.Recurrence = static_cast<TRecurrenceKind>(integer(Col("recurrence")) & 0xFF);
    a.RecurrenceInterval = int32(Col("recurrence_interval"));
    a.RecurrenceDaysOfWeek = text(Col("recurrence_days"));
    a.RecurrenceDayOfMonth = int32(Col("recurrence_day_of_month"));
    a.RecurrenceMonth = int32(Col("recurrence_month"));
    a.RecurrenceWeekIndex = static_cast<TRecurrenceWeekIndex>(integer(Col("recurrence_week_index")) & 0xFF);
    a.RecurrenceRange = static_cast<TRecurrenceRangeKind>(integer(Col("recurrence_range")) & 0xFF);
    a.RecurrenceEndUtc = date(Col("recurrence_end_utc"));
    a.RecurrenceCount = int32(Col("recurrence_count"));
    a.RecurrenceExceptions = text(Col("recurrence_exceptions"));
    a.StartTimeZone = text(Col("start_time_zone"));
    a.EndTimeZone = text(Col("end_time_zone"));
    a.ICalUid = text(Col("ical_uid"));
    a.OriginalStartUtc = date(Col("original_start_utc"));
    a.IsCancelled = flag(Col("is_cancelled"));
    a.Body = text(Col("body"));
    a.ReminderMinutes = int32(Col("reminder_minutes"));
    // A stored row is a single appointment or a whole series, not one expanded date of it.
    a.IsOccurrence = false;
    a.Categories = text(Col("categories"));
    a.IsPrivate = flag(Col("is_private"));
    a.Priority = static_cast<TMailPriority>(integer(Col("priority")) & 0xFF);
    a.IsMeeting = flag(Col("is_meeting"));
    a.OrganizerName = text(Col("organizer_name"));
    a.OrganizerAddress = text(Col("organizer_address"));
    a.RequiredAttendees = text(Col("required_attendees"));
    a.OptionalAttendees = text(Col("optional_attendees"));
    a.ResourceAttendees = text(Col("resource_attendees"));
    a.AllowNewTimeProposal = flag(Col("allow_new_time_proposal"));
    a.OnlineMeetingProvider = text(Col("online_meeting_provider"));
    a.OnlineMeetingUrl = text(Col("online_meeting_url"));
    a.HasAttachments = flag(Col("has_attachments"));
    a.Sequence = int32(Col("ical_sequence"));
    RepairAppointmentText(a);
    return a;
}

// The connection comes as a raw pointer that the methods use throughout, so it must outlive the
// repository. The operations may be null; the methods test for that before queueing.
TSqliteCalendarRepository::TSqliteCalendarRepository(
    TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations)
    : TMirroredItemStore(AConnection, std::move(AOperations))
{
}

std::shared_ptr<TSqliteCalendarRepository> TSqliteCalendarRepository::Create(
    TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations)
{
    return std::make_shared<TSqliteCalendarRepository>(AConnection, std::move(AOperations));
}

// ---- Calendars ---------------------------------------------------------------------------

std::vector<TMailCalendar> TSqliteCalendarRepository::GetCalendars()
{
    std::vector<TMailCalendar> result;
    // Own calendars sort before shared ones, and the id breaks ties between equal names, which
    // keeps the order the same from call to call.
    auto query = FConnection->Prepare("SELECT * FROM calendars ORDER BY is_shared,display_name COLLATE NOCASE,id");
    while (query.Step())
        result.push_back(ReadCalendar(query));
    return result;
}

// The default account outranks the calendar's own flag: an unflagged calendar of the default
// account is chosen before a flagged one of another account. The left join keeps calendars whose
// account row is absent and counts them as belonging to no default account.
Core::TEntityId TSqliteCalendarRepository::GetDefaultCalendarId()
{
    const std::string id = FConnection->QueryText(
        "SELECT c.id FROM calendars c LEFT JOIN accounts a ON a.id=c.account_id "
        "ORDER BY COALESCE(a.is_default,0) DESC,c.is_default DESC,c.display_name COLLATE NOCASE LIMIT 1");
    if (!Core::IsEntityId(id))
        throw Core::EInvalidOperation("No default calendar is configured.");
    return id;
}

Core::TEntityId TSqliteCalendarRepository::GetDefaultCalendarIdForAccount(const Core::TEntityId& AAccountId)
{
    RequireEntityId(AAccountId, "Account ID must be a GUID.");
    // The flag only sorts, it does not filter, so an account without a flagged calendar gets its
    // first one by name. Only an account with no usable calendar ends in the exception.
    auto query = FConnection->Prepare("SELECT id FROM calendars WHERE account_id=:account_id "
                                      "ORDER BY is_default DESC,display_name COLLATE NOCASE LIMIT 1");
    query.BindText(":account_id", AAccountId);
    const std::string id = query.Step() ? query.ColumnText("id") : std::string();
    if (!Core::IsEntityId(id))
        throw Core::EInvalidOperation("No default calendar is configured for this account.");
    return id;
}

// Returns an empty text for an unknown calendar instead of throwing, so callers test the result
// with IsEntityId before they use it.
Core::TEntityId TSqliteCalendarRepository::GetAccountIdForCalendar(const Core::TEntityId& ACalendarId)
{
    RequireEntityId(ACalendarId, "Calendar ID must be a GUID.");
    auto query = FConnection->Prepare("SELECT account_id FROM calendars WHERE id=:id");
    query.BindText(":id", ACalendarId);
    return query.Step() ? query.ColumnText("account_id") : std::string();
}

bool TSqliteCalendarRepository::TryGetCalendar(const Core::TEntityId& ACalendarId, TMailCalendar& ACalendar)
{
    // Cleared first, so that a caller who gets false holds an empty record and not the data of an
    // earlier call.
    ACalendar = {};
    if (!Core::IsEntityId(ACalendarId))
        return false;
    auto query = FConnection->Prepare("SELECT * FROM calendars WHERE id=:id");
    query.BindText(":id", ACalendarId);
    if (!query.Step())
        return false;
    ACalendar = ReadCalendar(query);
    return true;
}

void TSqliteCalendarRepository::SaveCalendar(const TMailCalendar& ACalendar)
{
    RequireEntityId(ACalendar.Id, "Calendar ID must be a GUID.");
    RequireEntityId(ACalendar.AccountId, "Calendar account ID must be a GUID.");

    // Taken before the count, so that the existence test and the insert or update it selects run
    // under the same lease.
    const auto lease = AcquireWriteLease(FConnection);
    auto count = FConnection->Prepare("SELECT COUNT(*) AS n FROM calendars WHERE id=:id");
    count.BindText(":id", ACalendar.Id);
    const bool exists = count.Step() && count.ColumnInteger("n") > 0;
    // Both statements name the same nine parameters, which lets the one chain of binds below serve
    // either. A new column has to go into both texts and into the chain.
    auto statement = FConnection->Prepare(exists
            ? "UPDATE calendars SET account_id=:account_id,display_name=:display_name,color=:color,"
              "is_default=:is_default,server_id=:server_id,owner_address=:owner_address,is_shared=:is_shared,"
              "is_read_only=:is_read_only WHERE id=:id"
            : "INSERT INTO calendars(id,account_id,display_name,color,is_default,server_id,owner_address,is_shared,"
              "is_read_only) VALUES (:id,:account_id,:display_name,:color,:is_default,:server_id,:owner_address,"
              ":is_shared,:is_read_only)");
    statement.BindText(":id", ACalendar.Id)
        .BindText(":account_id", ACalendar.AccountId)
        .BindText(":display_name", ACalendar.DisplayName)
        .BindInteger(":color", static_cast<int64_t>(ACalendar.Color))
        .BindInteger(":is_default", BoolToSqlInteger(ACalendar.IsDefault))
        .BindText(":server_id", ACalendar.ServerId)
        .BindText(":owner_address", ACalendar.OwnerAddress)
        .BindInteger(":is_shared", BoolToSqlInteger(ACalendar.IsShared))
        .BindInteger(":is_read_only", BoolToSqlInteger(ACalendar.IsReadOnly))
        .Execute();
}

// ---- Appointments ---------------------------------------------------------------------

std::vector<TAppointment> TSqliteCalendarRepository::GetAppointments(TDateTime AFromUtc, TDateTime AToUtc)
{
    // The empty id makes QueryAppointments leave out its calendar filter.
    return QueryAppointments({}, AFromUtc, AToUtc);
}

std::vector<TAppointment> TSqliteCalendarRepository::GetAppointmentsForCalendar(
    const Core::TEntityId& ACalendarId, TDateTime AFromUtc, TDateTime AToUtc)
{
    // Checked here because QueryAppointments takes an id that is no entity id to mean all
    // calendars; a malformed one would otherwise widen the answer instead of failing.
    RequireEntityId(ACalendarId, "Calendar ID must be a GUID.");
    return QueryAppointments(ACalendarId, AFromUtc, AToUtc);
}

namespace {

// A bound on the records one row adds to a window: a single appointment adds one; a
// series at most one per day, per interval of days, weeks (on up to seven days), months
// or years of the window, with a day's margin at each end. Used to size the result only.
size_t MostOccurrencesInWindow(const TAppointment& AAppointment, TDateTime AFromUtc, TDateTime AToUtc)
{
    if (AAppointment.Recurrence == rkNone)
        return 1;
    // A window turned round counts as zero days. The division drops a part day, so the 3 covers
    // that and the margins: a window of 30 days gives 33.
    const int64_t days = std::max<int64_t>(AToUtc.MillisecondsSince(AFromUtc) / TDateTime::MsPerDay, 0) + 3;
    // An interval of zero or less counts as 1, which also keeps the divisions below from dividing
    // by zero.
    const int64_t interval = std::max<int64_t>(AAppointment.RecurrenceInterval, 1);
    int64_t most = days;
    switch (AAppointment.Recurrence) {
    case rkDaily:
        most = days / interval + 1;
        break;
    case rkWeekly:
        // Seven days for each started stretch of weeks, with two stretches more for the cut ones
        // at the ends. With 33 days and an interval of 2 this is 7 * (33 / 14 + 2) = 28; with an
        // interval of 1 it is 42, which the clamp brings down to 33.
        most = 7 * (days / (7 * interval) + 2);
        break;
    case rkMonthly:
    case rkRelativeMonthly:
        // Divides by the shortest month, so that the count errs upwards: 33 days at an interval of
        // 1 give 33 / 28 + 2 = 3.
        most = days / (28 * interval) + 2;
        break;
    case rkYearly:
    case rkRelativeYearly:
        most = days / (365 * interval) + 2;
        break;
    default:
        break;
    }
    // At least one record, and not more than one per day. A recurrence kind without a case of its
    // own keeps the bound of one per day.
    return static_cast<size_t>(std::clamp<int64_t>(most, 1, days));
}

// The result is sized for at most this many records up front; a larger window grows it.
constexpr size_t MostReservedAppointments = 16384;

}

// Returns the appointments that touch the window, with series expanded into it. Rows are taken by
// their own start and the result is not sorted afterwards, so a series begun long ago has its
// occurrences ahead of a later single appointment, even where they fall after it.
std::vector<TAppointment> TSqliteCalendarRepository::QueryAppointments(
    const Core::TEntityId& ACalendarId, TDateTime AFromUtc, TDateTime AToUtc)
{
    std::vector<TAppointment> result;
    const bool oneCalendar = Core::IsEntityId(ACalendarId);
    // The end is tested for single appointments only: a series row carries its own start and end,
    // which may lie long before the window while later occurrences fall inside it. An appointment
    // that starts exactly at the window's end is left out; one that ends exactly at its start is
    // kept. The dates are compared as stored text, which must therefore sort in time order.
    std::string sql = "SELECT * FROM appointments WHERE start_utc<:to_utc AND (recurrence<>0 OR end_utc>=:from_utc)";
    if (oneCalendar)
        sql += " AND calendar_id=:calendar_id";
    sql += " ORDER BY start_utc,end_utc";
    auto query = FConnection->Prepare(sql);
    query.BindText(":to_utc", DateToStoredText(AToUtc)).BindText(":from_utc", DateToStoredText(AFromUtc));
    if (oneCalendar)
        query.BindText(":calendar_id", ACalendarId);
    // The rows first, then the window's records in the rows' order: the result is sized
    // once for the most occurrences each series can have in the window, so that the
    // large records are not moved while it grows.
    const TAppointmentRowReader reader(query);
    std::vector<TAppointment> rows;
    size_t most = 0;
    while (query.Step()) {
        TAppointment appointment = reader.Read(query);
        // Cancelled rows are dropped before they count towards the size or are expanded, so a
        // cancelled series adds nothing. TryGetAppointment still returns such a row by its id.
        if (appointment.IsCancelled)
            continue;
        most += MostOccurrencesInWindow(appointment, AFromUtc, AToUtc);
        rows.push_back(std::move(appointment));
    }
    // The cap matters for long windows: a daily series over a hundred years would otherwise
    // reserve room for more than 36000 records before the first is built.
    result.reserve(std::min(most, MostReservedAppointments));
    for (TAppointment& appointment : rows) {
        if (appointment.Recurrence == rkNone) {
            // The same bounds as in the SQL, applied to the dates as read back into the record
            // rather than to their text.
            if (AToUtc > appointment.StartUtc && appointment.EndUtc >= AFromUtc)
                result.push_back(std::move(appointment));
        } else {
            ExpandAppointmentSeries(appointment, AFromUtc, AToUtc, result);
        }
    }
    return result;
}

// Finds a row by id whatever its state, cancelled ones included. On false the record is empty.
bool TSqliteCalendarRepository::TryGetAppointment(const Core::TEntityId& AAppointmentId, TAppointment& AAppointment)
{
    AAppointment = {};
    auto query = FConnection->Prepare("SELECT * FROM appointments WHERE id=:id");
    query.BindText(":id", AAppointmentId);
    if (!query.Step())
        return false;
    AAppointment = TAppointmentRowReader(query).Read(query);
    return true;
}

// Inserts or replaces the row with this id and queues nothing, which is why synchronization and
// the undoing of moves can use it. The checks come before the lease, so a rejected record writes
// nothing.
void TSqliteCalendarRepository::WriteAppointmentRow(const TAppointment& A)
{
    RequireEntityId(A.Id, "Appointment ID must be a GUID.");
    RequireEntityId(A.CalendarId, "Calendar ID must be a GUID.");
    // The end must lie strictly after the start: an appointment from 10:00 to 10:00 is rejected,
    // on every path that writes a row.
    if (!(A.StartUtc < A.EndUtc))
        throw Core::EArgumentOutOfRangeException("Appointment end must be after start.");
    const std::string now = DateToStoredText(TDateTime::Now());
    // Built once and reused, as the table and its column list do not change while the program
    // runs.
    static const std::string upsertSql = UpsertByIdSql("appointments", AppointmentColumns);

    const auto lease = AcquireWriteLease(FConnection);
    auto statement = FConnection->Prepare(upsertSql);
    statement.BindText(":id", A.Id)
        .BindText(":calendar_id", A.CalendarId)
        .BindText(":server_id", A.ServerId)
        .BindText(":change_key", A.ChangeKey)
        .BindText(":subject", A.Subject)
        .BindText(":location", A.Location)
        .BindText(":start_utc", DateToStoredText(A.StartUtc))
        .BindText(":end_utc", DateToStoredText(A.EndUtc))
        .BindInteger(":is_all_day", BoolToSqlInteger(A.IsAllDay))
        .BindInteger(":show_as", A.ShowAs);
    // Binds the columns from recurrence to recurrence_exceptions, which neither of the chains
    // around it covers.
    BindRecurrenceColumns(statement, A);
    statement.BindText(":start_time_zone", StoredTimeZone(A.StartTimeZone))
        .BindText(":end_time_zone", StoredTimeZone(A.EndTimeZone))
        .BindText(":ical_uid", A.ICalUid)
        .BindText(":original_start_utc", DateToStoredText(A.OriginalStartUtc))
        .BindInteger(":is_cancelled", BoolToSqlInteger(A.IsCancelled))
        .BindText(":body", A.Body)
        .BindInteger(":reminder_minutes", A.ReminderMinutes)
        .BindText(":categories", A.Categories)
        .BindInteger(":is_private", BoolToSqlInteger(A.IsPrivate))
        .BindInteger(":priority", A.Priority)
        .BindInteger(":is_meeting", BoolToSqlInteger(A.IsMeeting))
        .BindText(":required_attendees", A.RequiredAttendees)
        .BindText(":optional_attendees", A.OptionalAttendees)
        .BindText(":resource_attendees", A.ResourceAttendees)
        .BindInteger(":allow_new_time_proposal", BoolToSqlInteger(A.AllowNewTimeProposal))
        .BindText(":online_meeting_provider", A.OnlineMeetingProvider)
        .BindText(":online_meeting_url", A.OnlineMeetingUrl)
        .BindInteger(":has_attachments", BoolToSqlInteger(A.HasAttachments))
        .BindText(":organizer_name", A.OrganizerName)
        .BindText(":organizer_address", A.OrganizerAddress)
        .BindInteger(":ical_sequence", A.Sequence)
        .BindText(":created_utc", now)
        .BindText(":updated_utc", now)
        .Execute();
}

// Stores the user's change and queues its upload. The row is written in any case; the upload is
// queued only if the calendar is known, has a valid account and is not read-only.
void TSqliteCalendarRepository::SaveAppointment(const TAppointment& AAppointment)
{
    TMailCalendar calendar;
    const bool queued = FOperations && TryGetCalendar(AAppointment.CalendarId, calendar)
        && Core::IsEntityId(calendar.AccountId) && !calendar.IsReadOnly;
    // The first change of an item on the server keeps what it changes: the stored copy,
    // the server's as last synchronized, against which the upload tells another client's
    // changes from the user's.
    TAppointment before;
    // Has to be worked out before the write below, which replaces the stored copy. An item already
    // protected has a change waiting, and its stored copy holds that change rather than the
    // server's state: after edits from A to B and from B to C the base stays A. A stored row with
    // another server id is no earlier state of this resource and gives no base.
    const bool based = queued && !Core::Trim(AAppointment.ServerId).empty()
        && !ProtectedItemIds(FOperations.get(), calendar.AccountId, pekAppointment).contains(AAppointment.Id)
        && TryGetAppointment(AAppointment.Id, before) && Core::TrimCopy(before.ServerId) == Core::TrimCopy(AAppointment.ServerId);
    WriteAppointmentRow(AAppointment);
    if (!queued)
        return;
    FOperations->QueueSave(AAppointment.Id, calendar.AccountId, pekAppointment, AAppointment.ServerId,
        calendar.OwnerAddress, calendar.ServerId, false);
    // Follows QueueSave because the base is attached to the entry that call queued.
    if (based)
        FOperations->SetPendingBase(AAppointment.Id, pekAppointment, BuildICalendarAppointment(before));
}

// Stores an item as the server delivered it. Nothing is queued, so the change does not travel
// back.
void TSqliteCalendarRepository::SaveSynchronizedAppointment(const TAppointment& AAppointment)
{
    TAppointment copy = AAppointment;
    // An item already stored under this server id in the same calendar keeps its local id, so the
    // write updates that row. With a freshly made id the write would add a second row for the same
    // resource, and queue entries made for the first would no longer point to the current item.
    if (!Core::Trim(copy.ServerId).empty()) {
        auto query = FConnection->Prepare(
            "SELECT id FROM appointments WHERE calendar_id=:calendar_id AND server_id=:server_id LIMIT 1");
        query.BindText(":calendar_id", copy.CalendarId).BindText(":server_id", copy.ServerId);
        if (query.Step()) {
            const std::string storedId = query.ColumnText("id");
            if (Core::IsEntityId(storedId))
                copy.Id = storedId;
        }
    }
    WriteAppointmentRow(copy);
}

// Removes local copies of items the server no longer lists for the window. AServerIds must be the
// full list for that window, since a stored item missing from it becomes a candidate for deletion.
void TSqliteCalendarRepository::ReconcileSynchronizedAppointments(const Core::TEntityId& ACalendarId,
    TDateTime AFromUtc, TDateTime AToUtc, const std::vector<std::string>& AServerIds)
{
    RequireEntityId(ACalendarId, "Calendar ID must be a GUID.");
    const Core::TEntityId accountId = GetAccountIdForCalendar(ACalendarId);
    // Items with operations waiting are handed over as protected, so that a change not yet
    // uploaded is not lost because the server's list lacks the item.
    const auto protectedIds = ProtectedItemIds(FOperations.get(), accountId, pekAppointment);

    std::vector<TServerItem> candidates;
    // Rows without a server id have not been matched to a resource and cannot be missing from the
    // list, so they are left out. The window is tested against the row's own end, for series too:
    // one whose first date ended before the window is not a candidate, unlike in
    // QueryAppointments.
    auto query = FConnection->Prepare("SELECT id,server_id FROM appointments WHERE calendar_id=:calendar_id AND "
                                      "server_id<>'' AND start_utc<:to_utc AND end_utc>=:from_utc");
    query.BindText(":calendar_id", ACalendarId)
        .BindText(":to_utc", DateToStoredText(AToUtc))
        .BindText(":from_utc", DateToStoredText(AFromUtc));
    while (query.Step())
        candidates.emplace_back(query.ColumnText("id"), query.ColumnText("server_id"));
    DeleteRowsById(*FConnection, "appointments", CollectUnlistedItems(candidates, AServerIds, protectedIds));
}

void TSqliteCalendarRepository::PurgeSharedCalendars(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress)
{
    // The reminder states go first, because their statement finds them through the appointments
    // and calendars that the second one removes. The condition on is_shared spares the account's
    // own calendars, and the owner is matched without regard to the case of ASCII letters.
    PurgeSharedOwnerRows(*FConnection, AAccountId, AOwnerAddress,
        { "DELETE FROM reminder_states WHERE entity_kind=0 AND entity_id IN (SELECT a.id FROM "
          "appointments a JOIN calendars c ON c.id=a.calendar_id WHERE c.account_id=:account_id AND "
          "c.is_shared<>0 AND c.owner_address=:owner COLLATE NOCASE)",
            "DELETE FROM calendars WHERE account_id=:account_id AND is_shared<>0 AND "
            "owner_address=:owner COLLATE NOCASE" });
}

// Removes the user's appointment here and queues its removal on the server. The record is read
// before the row goes, as the queue entry needs its calendar, server id, UID and meeting flag. For
// an unknown id, or one in a read-only calendar, nothing is queued.
void TSqliteCalendarRepository::DeleteAppointment(const Core::TEntityId& AAppointmentId)
{
    TAppointment appointment;
    if (!TryGetAppointment(AAppointmentId, appointment)) {
        DeleteAppointmentRow(AAppointmentId);
        return;
    }
    DeleteAppointmentRow(AAppointmentId);
    if (!FOperations)
        return;
    TMailCalendar calendar;
    if (!TryGetCalendar(appointment.CalendarId, calendar) || !Core::IsEntityId(calendar.AccountId)
        || calendar.IsReadOnly)
        return;
    // An item whose create is queued: that create, or a save of it whose answer was lost,
    // may have made its resource (the collection, its id, ".ics"); the removal goes there.
    // Its UID goes with the removal, so that the item created there again takes that
    // resource back (TakeBackLeftResource).
    std::string serverId = appointment.ServerId;
    // Stays empty for an item that has a server id; TakeBackLeftResource passes over removals
    // without this text.
    std::string made;
    // All three must hold: no server id known yet, a collection addressed by URL ("https" passes
    // the prefix test too), and an operation waiting for the item. Without a waiting operation no
    // upload was due that could have made a resource.
    if (Core::Trim(serverId).empty() && Core::AsciiStartsWithIgnoreCase(Core::Trim(calendar.ServerId), "http")
        && ProtectedItemIds(FOperations.get(), calendar.AccountId, pekAppointment).contains(appointment.Id)) {
        serverId = Core::TrimCopy(calendar.ServerId);
        // Strips every trailing slash so that exactly one separates the parts: a collection ending
        // in "/work//" and the id X give "/work/X.ics".
        while (!serverId.empty() && serverId.back() == '/')
            serverId.pop_back();
        serverId += "/" + appointment.Id + ".ics";
        made = nlohmann::json { { "madeUid", appointment.ICalUid } }.dump();
    }
    FOperations->QueueDelete(appointment.Id, calendar.AccountId, pekAppointment, serverId, calendar.OwnerAddress,
        calendar.ServerId, appointment.IsMeeting, made);
}

// Queues a removal for a resource that may yet appear at AResourceUrl. The local row is not
// touched. A blank UID sends an empty text instead of an object, so that TakeBackLeftResource
// finds nothing to match in it.
void TSqliteCalendarRepository::QueueDeletionWhenMade(
    const Core::TEntityId& ACalendarId, const Core::TEntityId& AAppointmentId, const std::string& AResourceUrl,
    const std::string& AUid)
{
    TMailCalendar calendar;
    if (!FOperations || !TryGetCalendar(ACalendarId, calendar) || !Core::IsEntityId(calendar.AccountId) || calendar.IsReadOnly)
        return;
    // Its UID goes with the removal, as with a left copy's (TakeBackLeftResource).
    FOperations->QueueDeleteWhenMade(AAppointmentId, calendar.AccountId, pekAppointment, AResourceUrl, calendar.ServerId,
        Core::Trim(AUid).empty() ? std::string() : nlohmann::json { { "madeUid", AUid } }.dump());
}

// Passes ARestore on unread, under the same conditions as the other queueing methods: without a
// queue, a known calendar, a valid account and write access it does nothing.
void TSqliteCalendarRepository::QueueRestoreWhenChanged(const Core::TEntityId& ACalendarId,
    const Core::TEntityId& AAppointmentId, const std::string& AResourceUrl, const std::string& ARestore)
{
    TMailCalendar calendar;
    if (!FOperations || !TryGetCalendar(ACalendarId, calendar) || !Core::IsEntityId(calendar.AccountId) || calendar.IsReadOnly)
        return;
    FOperations->QueueRestoreEarlier(AAppointmentId, calendar.AccountId, AResourceUrl, calendar.ServerId, ARestore);
}

void TSqliteCalendarRepository::MoveAppointment(const TAppointment& AMoved, const TAppointment& ASource)
{
    // The target's copy first: a kill after it leaves the item twice, never nowhere.
    SaveAppointment(AMoved);
    // Relies on the save above: on its plain path this call deletes the source, and the target's
    // row has to exist by then.
    QueueMoveAway(AMoved, ASource);
}

// The reverse of a move: the copy takes the part of the source that has to go, and the returned
// item that of the target. The returned item is not saved here, so the caller must have stored it.
void TSqliteCalendarRepository::LeaveMovedCopy(const TAppointment& ACopy, const TAppointment& AReturned)
{
    QueueMoveAway(AReturned, ACopy);
}

// Removes the source of a move. Where the source has a resource on the server and the target is a
// URL collection, one queue entry carries all that is needed to finish, return or undo the move;
// otherwise it is an ordinary deletion.
void TSqliteCalendarRepository::QueueMoveAway(const TAppointment& AMoved, const TAppointment& ASource)
{
    TMailCalendar from;
    TMailCalendar to;
    const bool hasFrom = TryGetCalendar(ASource.CalendarId, from);
    const bool toCollection = TryGetCalendar(AMoved.CalendarId, to)
        && Core::AsciiStartsWithIgnoreCase(Core::Trim(to.ServerId), "http");
    const std::string sourceUrl = Core::TrimCopy(ASource.ServerId);
    // The special entry needs a queue, a valid source account, a source resource to remove and a
    // target collection addressed by URL. If one is lacking, the source is deleted like any other
    // appointment.
    if (!FOperations || !hasFrom || !Core::IsEntityId(from.AccountId) || sourceUrl.empty() || !toCollection) {
        // DeleteAppointment takes the calendar and server id from the stored row, so the row is
        // first brought to what ASource says.
        WriteAppointmentRow(ASource);
        DeleteAppointment(ASource.Id);
        return;
    }
    // The source as the user last had it ("base"): the removal tells by it what another
    // client changed in the source since, which moves to the copy. A change of the source
    // that waits for a run goes with what it was based on ("serverBase"): a field the
    // server still holds as it was then is no other client's change.
    nlohmann::json moved = { { "moved", AMoved.Id }, { "uid", AMoved.ICalUid }, { "calendar", AMoved.CalendarId },
        { "source", ASource.Id }, { "sourceCalendar", ASource.CalendarId }, { "tag", ASource.ChangeKey },
        { "base", BuildICalendarAppointment(ASource) } };
    // What the move replaces in the queue (a waiting change, a restore of what a discarded
    // change replaced) goes with it, and stands again when the move is undone.
    for (const TPimOperation& operation : FOperations->GetPending(from.AccountId))
        if (operation.EntityKind == pekAppointment && operation.EntityId == ASource.Id
            && (operation.OperationKind == pokSave || operation.OperationKind == pokRestoreEarlier)) {
            // Only a waiting save has a base that describes the server's state. A restore entry's
            // text is kept under "replaced" alone.
            if (operation.OperationKind == pokSave && !Core::Trim(operation.BaseText).empty())
                moved["serverBase"] = operation.BaseText;
            // All that QueueSave or QueueRestoreEarlier needs to queue the entry again; UndoMove
            // reads these keys by name. The kind is kept as a number inside queued text, so
            // renumbering TPimOperationKind would change the meaning of entries already waiting.
            moved["replaced"] = { { "kind", static_cast<int>(operation.OperationKind) }, { "base", operation.BaseText },
                { "serverId", operation.ServerId }, { "owner", operation.OwnerAddress },
                { "container", operation.ContainerServerId } };
        }
    // Comes after the loop, which has to see the waiting entries before this one takes their
    // place.
    FOperations->QueueMoveAway(ASource.Id, from.AccountId, sourceUrl, from.ServerId, moved.dump());
    // Only the row is deleted: DeleteAppointment would queue a second removal beside the one just
    // queued.
    DeleteAppointmentRow(ASource.Id);
}

// Makes a move final by dropping what waits under the source's id. No row changes, and UndoMove
// and ReturnPendingMove no longer find the entry they work from.
void TSqliteCalendarRepository::FinishMove(const TAppointment& ASource)
{
    if (FOperations)
        FOperations->DropPending(ASource.Id, pekAppointment);
}

// Marks the waiting saves of this appointment as complete without sending them. The account is
// found through the stored row, so this must run while the row exists. Removals and moves waiting
// for the item stay in the queue.
void TSqliteCalendarRepository::SettlePendingSave(const Core::TEntityId& AAppointmentId)
{
    TAppointment appointment;
    const Core::TEntityId accountId
        = FOperations && TryGetAppointment(AAppointmentId, appointment) ? GetAccountIdForCalendar(appointment.CalendarId) : "";
    if (!Core::IsEntityId(accountId))
        return;
    for (const TPimOperation& operation : FOperations->GetPending(accountId))
        if (operation.EntityKind == pekAppointment && operation.OperationKind == pokSave && operation.EntityId == AAppointmentId)
            FOperations->Complete(operation.Id);
}

// Returns the text of the first waiting operation of the given kind. An empty result may mean that
// there is no such operation or that it carries no text; callers cannot tell these apart.
std::string TSqliteCalendarRepository::PendingOperationText(const Core::TEntityId& AAppointmentId, TPimOperationKind AKind)
{
    TAppointment appointment;
    TMailCalendar calendar;
    if (!FOperations || !TryGetAppointment(AAppointmentId, appointment) || !TryGetCalendar(appointment.CalendarId, calendar)
        || !Core::IsEntityId(calendar.AccountId))
        return {};
    for (const TPimOperation& operation : FOperations->GetPending(calendar.AccountId))
        if (operation.EntityKind == pekAppointment && operation.OperationKind == AKind && operation.EntityId == AAppointmentId)
            return operation.BaseText;
    return {};
}

// Lets an item created again reuse the resource that its deleted predecessor may have left. If X
// was deleted with its create still queued and an item with the same UID returns as Y, the removal
// of X is dropped and Y takes the id X, so its upload goes to the same "X.ics". The record is
// changed but not stored; the caller has to save it when this returns true.
bool TSqliteCalendarRepository::TakeBackLeftResource(TAppointment& AAppointment)
{
    TMailCalendar calendar;
    if (!FOperations || !Core::Trim(AAppointment.ServerId).empty() || Core::Trim(AAppointment.ICalUid).empty()
        || !TryGetCalendar(AAppointment.CalendarId, calendar) || !Core::IsEntityId(calendar.AccountId))
        return false;
    for (const TPimOperation& operation : FOperations->GetPending(calendar.AccountId)) {
        // The removal must be for the same collection: a resource left in another calendar is not
        // the one this item would be written to.
        if (operation.EntityKind != pekAppointment
            || (operation.OperationKind != pokDelete && operation.OperationKind != pokDeleteWhenMade)
            || Core::TrimCopy(operation.ContainerServerId) != Core::TrimCopy(calendar.ServerId))
            continue;
        // Parsed without exceptions: text that is no JSON gives a discarded value, which is not an
        // object, and the operation is passed over.
        const nlohmann::json made = nlohmann::json::parse(operation.BaseText, nullptr, false);
        if (!made.is_object() || made.value("madeUid", "") != AAppointment.ICalUid)
            continue;
        FOperations->DropPending(operation.EntityId, pekAppointment);
        // Only a record that is its own master follows the new id; a link to another master stays
        // as it is.
        if (AAppointment.SeriesMasterId == AAppointment.Id)
            AAppointment.SeriesMasterId = operation.EntityId;
        AAppointment.Id = operation.EntityId;
        return true;
    }
    return false;
}

// Handles an item put back into the calendar it was moved from while the move still waits. Instead
// of creating it anew, the record takes back the source's id, server id and change key, and the
// waiting entries are dropped. On true the caller still has to save the record: the row written
// here holds the source's old content, not the changes in AAppointment.
bool TSqliteCalendarRepository::ReturnPendingMove(TAppointment& AAppointment)
{
    if (!FOperations || !Core::Trim(AAppointment.ServerId).empty())
        return false;
    // The move waits under the account of its source calendar, so every account that has a
    // calendar is searched, once each even if it has several.
    std::vector<Core::TEntityId> accounts;
    for (const TMailCalendar& calendar : GetCalendars())
        if (Core::IsEntityId(calendar.AccountId) && std::find(accounts.begin(), accounts.end(), calendar.AccountId) == accounts.end())
            accounts.push_back(calendar.AccountId);
    for (const Core::TEntityId& account : accounts)
        for (const TPimOperation& operation : FOperations->GetPending(account)) {
            if (operation.EntityKind != pekAppointment || operation.OperationKind != pokMoveAway)
                continue;
            const nlohmann::json moved = nlohmann::json::parse(operation.BaseText, nullptr, false);
            // The move that made this copy, or an earlier one of the same item whose source
            // still stands in that calendar (moved on since).
            if (!moved.is_object() || moved.value("sourceCalendar", "") != AAppointment.CalendarId
                || (moved.value("moved", "") != AAppointment.Id
                    && (AAppointment.ICalUid.empty() || moved.value("uid", "") != AAppointment.ICalUid)))
                continue;
            // Kept because the record's Id is overwritten below, while the copy's queue entries
            // and row still have to be found by it.
            const Core::TEntityId copyId = AAppointment.Id;
            FOperations->DropPending(copyId, pekAppointment);
            FOperations->DropPending(operation.EntityId, pekAppointment);
            DeleteAppointmentRow(copyId);
            // QueueMoveAway queues the entry under the source's id, so the fallback names the same
            // item as the "source" key.
            AAppointment.Id = moved.value("source", operation.EntityId);
            if (AAppointment.SeriesMasterId == copyId)
                AAppointment.SeriesMasterId = AAppointment.Id;
            // With its server id and change key back, the item stands for its old resource again,
            // and the next save changes that resource rather than making another.
            AAppointment.ServerId = Core::TrimCopy(operation.ServerId);
            AAppointment.ChangeKey = moved.value("tag", "");
            // The source as the user last had it stands again, so that a change of it is
            // based on it: a field another client changed there since is told from the
            // user's (and not the whole server version taken for a conflict).
            const std::vector<TAppointment> sources
                = ParseDavCalendarResource(operation.AccountId, AAppointment.CalendarId, AAppointment.ServerId,
                    moved.value("base", ""))
                      .Appointments;
            // The stored base should be one plain appointment. If it yields none or several, no
            // source row is written and the next save goes without a base, but the record still
            // returns with the source's identity.
            if (sources.size() == 1 && !sources[0].IsOccurrence) {
                TAppointment source = sources[0];
                // The identity comes from the record, not from the parsed text. SaveAppointment
                // takes this row as a base only if it finds it under the same id and server id.
                source.Id = AAppointment.Id;
                source.SeriesMasterId = AAppointment.SeriesMasterId;
                source.CalendarId = AAppointment.CalendarId;
                source.ServerId = AAppointment.ServerId;
                source.ChangeKey = AAppointment.ChangeKey;
                // Written without queueing: this is the state before the change, and only the
                // caller's save is to be uploaded.
                WriteAppointmentRow(source);
            }
            return true;
        }
    return false;
}

// Puts the source back and removes the moved copy, together with the queue entries of both.
// Whatever the move had replaced in the queue is queued again at the end.
void TSqliteCalendarRepository::UndoMove(const TAppointment& AMoved, const TAppointment& ASource)
{
    nlohmann::json replaced;
    Core::TEntityId accountId;
    if (FOperations) {
        accountId = GetAccountIdForCalendar(ASource.CalendarId);
        // Read before the entries are dropped below, since the move's own entry holds the text.
        // Without a queue, an account or such an entry, "replaced" stays null, and the method ends
        // after restoring the rows; the queue calls further down therefore run only where
        // FOperations is set.
        if (Core::IsEntityId(accountId))
            for (const TPimOperation& operation : FOperations->GetPending(accountId))
                if (operation.EntityKind == pekAppointment && operation.OperationKind == pokMoveAway
                    && operation.EntityId == ASource.Id)
                    if (const nlohmann::json moved = nlohmann::json::parse(operation.BaseText, nullptr, false);
                        moved.is_object() && moved.contains("replaced") && moved["replaced"].is_object())
                        replaced = moved["replaced"];
        FOperations->DropPending(AMoved.Id, pekAppointment);
        FOperations->DropPending(ASource.Id, pekAppointment);
    }
    // The delete comes before the write, so that the source's row stands at the end even if both
    // records carry the same id.
    DeleteAppointmentRow(AMoved.Id);
    WriteAppointmentRow(ASource);
    // What waited for the source before the move waits again.
    if (!replaced.is_object())
        return;
    // A missing kind becomes -1, which matches neither branch, so nothing is queued.
    const int kind = replaced.value("kind", -1);
    const std::string base = replaced.value("base", "");
    if (kind == static_cast<int>(pokSave)) {
        FOperations->QueueSave(ASource.Id, accountId, pekAppointment, replaced.value("serverId", ""),
            replaced.value("owner", ""), replaced.value("container", ""), false);
        // As in SaveAppointment, the base can be attached only once the save is queued. It is the
        // base from before the move and not ASource, which may already contain the user's waiting
        // change.
        if (!Core::Trim(base).empty())
            FOperations->SetPendingBase(ASource.Id, pekAppointment, base);
    } else if (kind == static_cast<int>(pokRestoreEarlier)) {
        FOperations->QueueRestoreEarlier(
            ASource.Id, accountId, replaced.value("serverId", ""), replaced.value("container", ""), base);
    }
}

// Deletes the row alone and queues nothing. An id without a row is no error.
void TSqliteCalendarRepository::DeleteAppointmentRow(const Core::TEntityId& AAppointmentId)
{
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM appointments WHERE id=:id").BindText(":id", AAppointmentId).Execute();
}

// For deletions that come from synchronization: going through DeleteAppointment would queue a
// removal for the server.
void TSqliteCalendarRepository::DeleteSynchronizedAppointment(const Core::TEntityId& AAppointmentId)
{
    DeleteAppointmentRow(AAppointmentId);
}

// Removes a calendar with its appointments and their reminder states, and queues nothing.
void TSqliteCalendarRepository::DeleteSynchronizedCalendar(const Core::TEntityId& ACalendarId)
{
    const auto lease = AcquireWriteLease(FConnection);
    // One transaction for both deletes, so that a failure of the second does not leave a calendar
    // whose reminder states are gone. The states go first because they are found through
    // appointments that vanish with the calendar.
    InTransaction(*FConnection, [&] {
        FConnection
            ->Prepare("DELETE FROM reminder_states WHERE entity_kind=0 AND entity_id IN (SELECT id FROM appointments "
                      "WHERE calendar_id=:calendar_id)")
            .BindText(":calendar_id", ACalendarId)
            .Execute();
        // The appointments go with the calendar (foreign key with ON DELETE CASCADE).
        FConnection->Prepare("DELETE FROM calendars WHERE id=:id").BindText(":id", ACalendarId).Execute();
    });
}

}
