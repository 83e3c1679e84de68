/*
 * Works out which appointment and task reminders are due and stores the user's answer to them.
 * GetDueReminders gathers candidates from the appointments and tasks tables and asks
 * IsReminderActive about each one whose time has come. Snooze and Dismiss both go through
 * WriteState, which keeps the answer in reminder_states under entity id and kind. An item without
 * a row there has not been answered and counts as active.
 */
#include "Infrastructure/Pim/ReminderRepository.h"

#include "Core/Exceptions.h"
#include "Domain/RecurrenceExpansion.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

namespace Velmora::Infrastructure {

using namespace Domain;
using Core::TDateTime;

TSqliteReminderRepository::TSqliteReminderRepository(TSqliteConnection* AConnection)
    : FConnection(AConnection)
{
    if (AConnection == nullptr)
        throw Core::EArgumentNilException("AConnection");
}

std::shared_ptr<TSqliteReminderRepository> TSqliteReminderRepository::Create(TSqliteConnection* AConnection)
{
    return std::make_shared<TSqliteReminderRepository>(AConnection);
}

// Dismissal is tested before the snooze time. A snooze ends at its exact moment: snoozed until
// 10:00, the item is active again at 10:00. A row with no snooze time that is not dismissed is
// active as well.
bool TSqliteReminderRepository::IsReminderActive(const Core::TEntityId& AEntityId, TReminderKind AKind, TDateTime ANowUtc)
{
    auto query = FConnection->Prepare(
        "SELECT dismissed,snooze_until_utc FROM reminder_states WHERE entity_id=:entity_id AND entity_kind=:entity_kind");
    query.BindText(":entity_id", AEntityId).BindInteger(":entity_kind", AKind);
    if (!query.Step())
        return true;
    if (query.ColumnInteger("dismissed") != 0)
        return false;
    const TDateTime snoozedUntil = StoredTextToDate(query.ColumnText("snooze_until_utc"));
    return snoozedUntil.IsNone() || snoozedUntil <= ANowUtc;
}

std::vector<TReminderItem> TSqliteReminderRepository::GetDueReminders(TDateTime ANowUtc)
{
    std::vector<TReminderItem> result;
    const TDateTime windowStart = ANowUtc.AddHours(-WindowHoursBefore);
    const TDateTime windowEnd = ANowUtc.AddHours(WindowHoursAfter);

    // Only single appointments are held to the window start here. A series may have begun years
    // ago and still have occurrences now, so its stored start is checked against the window end
    // alone.
    auto appointments = FConnection->Prepare(
        "SELECT a.* FROM appointments a JOIN calendars c ON c.id=a.calendar_id WHERE c.is_shared=0 AND "
        "a.reminder_minutes>=0 AND a.is_cancelled=0 AND a.start_utc<=:window_end AND "
        "(a.recurrence<>0 OR a.start_utc>=:window_start) ORDER BY a.start_utc");
    appointments.BindText(":window_end", DateToStoredText(windowEnd))
        .BindText(":window_start", DateToStoredText(windowStart));
    std::vector<TAppointment> occurrences;
    const TAppointmentRowReader reader(appointments);
    while (appointments.Step()) {
        const TAppointment appointment = reader.Read(appointments);
        occurrences.clear();
        // A single appointment is its own only occurrence. For a series the end handed to the
        // expansion lies one millisecond past the window, and the check in the loop below settles
        // the exact bounds.
        if (appointment.Recurrence == rkNone) {
            occurrences.push_back(appointment);
        } else {
            // The occurrences that start inside the window, as the calendar lists them.
            ExpandAppointmentSeries(appointment, windowStart, windowEnd.AddMilliseconds(1), occurrences);
        }
        for (const TAppointment& occurrence : occurrences) {
            // Both bounds are inclusive. The window end also limits long lead times: 720 hours are
            // 43200 minutes, so a reminder set 50000 minutes ahead shows only once the start is
            // within 30 days.
            if (occurrence.StartUtc < windowStart || occurrence.StartUtc > windowEnd)
                continue;
            // The lead time comes from the stored appointment and applies to each occurrence. A
            // start at 10:00 with 15 minutes gives 09:45, due from 09:45 on. The value is widened
            // to 64 bits before it is negated.
            const TDateTime reminderUtc = occurrence.StartUtc.AddMinutes(-int64_t { appointment.ReminderMinutes });
            // The time is compared first, which spares the query on reminder_states for reminders
            // that are not due yet.
            if (reminderUtc > ANowUtc || !IsReminderActive(occurrence.Id, rmkAppointment, ANowUtc))
                continue;
            TReminderItem& item = result.emplace_back();
            // Snooze and Dismiss must be given this id back, as IsReminderActive looks the state
            // up under it.
            item.EntityId = occurrence.Id;
            item.Kind = rmkAppointment;
            item.Subject = occurrence.Subject;
            item.ReminderUtc = reminderUtc;
            item.EventUtc = occurrence.StartUtc;
            item.Details = occurrence.Location;
        }
    }

    // Empty text has to be excluded explicitly, because it sorts before any date and would pass
    // the comparison with :now. Tasks have no window start, so an old reminder keeps showing until
    // the task is completed, snoozed or dismissed.
    auto tasks = FConnection->Prepare(
        "SELECT id,subject,due_utc,reminder_utc FROM tasks WHERE is_shared=0 AND task_state<>2 AND reminder_utc IS NOT "
        "NULL AND reminder_utc<>'' AND reminder_utc<=:now ORDER BY reminder_utc");
    tasks.BindText(":now", DateToStoredText(ANowUtc));
    while (tasks.Step()) {
        const std::string id = tasks.ColumnText("id");
        if (!IsReminderActive(id, rmkTask, ANowUtc))
            continue;
        TReminderItem& item = result.emplace_back();
        item.EntityId = id;
        item.Kind = rmkTask;
        // This query reads the row directly, so the repair of misdecoded text has to be applied
        // here.
        item.Subject = RepairMisdecodedText(tasks.ColumnText("subject"));
        item.ReminderUtc = StoredTextToDate(tasks.ColumnText("reminder_utc"));
        item.EventUtc = StoredTextToDate(tasks.ColumnText("due_utc"));
        item.Details = "Aufgabe";
    }
    return result;
}

void TSqliteReminderRepository::WriteState(
    const Core::TEntityId& AEntityId, TReminderKind AKind, bool ADismissed, TDateTime ASnoozeUntilUtc)
{
    const auto lease = AcquireWriteLease(FConnection);
    // Shared by the update and the insert, so both write the same values. A dismissal stores NULL
    // as the snooze time, leaving no old snooze behind.
    auto bind = [&](TSqliteStatement& statement) {
        statement.BindText(":entity_id", AEntityId)
            .BindInteger(":entity_kind", AKind)
            .BindInteger(":dismissed", BoolToSqlInteger(ADismissed));
        if (ADismissed)
            statement.BindNull(":snooze");
        else
            statement.BindText(":snooze", DateToStoredText(ASnoozeUntilUtc));
    };
    auto update = FConnection->Prepare("UPDATE reminder_states SET dismissed=:dismissed,snooze_until_utc=:snooze "
                                       "WHERE entity_id=:entity_id AND entity_kind=:entity_kind");
    bind(update);
    // No changed row means the item has no state yet, and the insert follows under the same lease.
    if (update.Execute() > 0)
        return;
    auto insert = FConnection->Prepare("INSERT INTO reminder_states(entity_id,entity_kind,dismissed,snooze_until_utc) "
                                       "VALUES (:entity_id,:entity_kind,:dismissed,:snooze)");
    bind(insert);
    insert.Execute();
}

void TSqliteReminderRepository::Snooze(const Core::TEntityId& AEntityId, TReminderKind AKind, TDateTime AUntilUtc)
{
    WriteState(AEntityId, AKind, false, AUntilUtc);
}

void TSqliteReminderRepository::Dismiss(const Core::TEntityId& AEntityId, TReminderKind AKind)
{
    // The empty date is only a filler: WriteState does not store it for a dismissal.
    WriteState(AEntityId, AKind, true, TDateTime());
}

}
