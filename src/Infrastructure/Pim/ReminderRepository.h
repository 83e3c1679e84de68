#pragma once

// TSqliteReminderRepository: which reminders are due now, for appointments of the
// user's own calendars and for open tasks, and what the user did with them (table
// reminder_states of the profile file; module Velmora.Infrastructure.ReminderRepository).
//
// - The window runs from 24 hours before now to 30 days after it. An appointment is due
//   when its start lies in the window, its reminder time (start minus reminder_minutes,
//   which must be 0 or more) has passed and the user has neither dismissed it nor snoozed
//   it into the future. Cancelled appointments and those of shared calendars never
//   remind.
// - A recurring appointment reminds for each of its occurrences, taken from the same
//   expansion the calendar shows (its zone, days, end, count and excluded dates); each
//   occurrence reminds under its occurrence id, so one can be snoozed or dismissed
//   alone.
// - A task reminds at its reminder time once that has passed, unless it is completed or
//   shared; its details are "Aufgabe".
// - A dismissal stays when the item's times change later; a snooze clears a dismissal.
//
// Snooze and Dismiss write under the file's write lease; GetDueReminders only reads.
// The connection is not owned; an instance belongs to the thread of its context.

#include "Application/Contracts.h"

#include <memory>

namespace Velmora::Infrastructure {

class TSqliteConnection;

class TSqliteReminderRepository : public Application::IReminderRepository {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    explicit TSqliteReminderRepository(TSqliteConnection* AConnection);
    static std::shared_ptr<TSqliteReminderRepository> Create(TSqliteConnection* AConnection);

    // Appointment reminders first (by the appointment's stored start, then occurrence),
    // then task reminders by reminder time.
    std::vector<Domain::TReminderItem> GetDueReminders(Core::TDateTime ANowUtc) override;
    void Snooze(const Core::TEntityId& AEntityId, Domain::TReminderKind AKind, Core::TDateTime AUntilUtc) override;
    void Dismiss(const Core::TEntityId& AEntityId, Domain::TReminderKind AKind) override;

    // Window bounds around the current time.
    static constexpr int64_t WindowHoursBefore = 24;
    static constexpr int64_t WindowHoursAfter = 720;

private:
    bool IsReminderActive(const Core::TEntityId& AEntityId, Domain::TReminderKind AKind, Core::TDateTime ANowUtc);
    void WriteState(const Core::TEntityId& AEntityId, Domain::TReminderKind AKind, bool ADismissed,
        Core::TDateTime ASnoozeUntilUtc);

    TSqliteConnection* FConnection;
};

}
