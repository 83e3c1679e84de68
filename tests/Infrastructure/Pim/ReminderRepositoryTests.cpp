/*
 * Checks which reminders are due at a given moment for single appointments, series and tasks, and
 * how snoozing and dismissing change that. Appointments are saved through the calendar repository
 * and tasks by SQL; the reminder repository reads both from the same store. The present time is
 * passed in, not taken from the clock, so tests can use fixed dates and move on by minutes. Each
 * occurrence of a series has its own id, derived from the series and the start, which the helpers
 * build again for comparison.
 */
#include "Infrastructure/Pim/ReminderRepository.h"

#include "Infrastructure/Pim/CalendarRepository.h"
#include "PimTestStore.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Domain/RecurrenceExpansion.h"

#include "../../Core/TestDates.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;
using Core::TDateTime;
using Velmora::Testing::At;

namespace {

class Reminders : public ::testing::Test {
protected:
    // The body runs after all members are built, including those declared further down, so the
    // store and the calendar repository are ready here.
    Reminders()
    {
        Own.Id = Core::NewEntityId();
        Own.AccountId = Account;
        Own.DisplayName = "Eigen";
        Calendars.SaveCalendar(Own);
        // The copy keeps the account and differs in id, sharing and owner. Without an id of its
        // own, the second save would carry the id of Own.
        Shared = Own;
        Shared.Id = Core::NewEntityId();
        Shared.IsShared = true;
        Shared.OwnerAddress = "chef@example.org";
        Calendars.SaveCalendar(Shared);
    }

    // Only builds the appointment and stores nothing, so a test can still change fields before it
    // passes the result to SaveAppointment. Without a calendar it goes into Own; the end is 30
    // minutes after the start.
    TAppointment Save(TDateTime AStart, int AReminderMinutes, TRecurrenceKind AKind = rkNone,
        const TMailCalendar* ACalendar = nullptr, const char* AZone = "UTC")
    {
        TAppointment a;
        a.Id = Core::NewEntityId();
        a.CalendarId = (ACalendar ? *ACalendar : Own).Id;
        a.Subject = "Termin";
        a.Location = "Raum 7";
        a.StartUtc = AStart;
        a.EndUtc = AStart.AddMinutes(30);
        a.ReminderMinutes = AReminderMinutes;
        a.Recurrence = AKind;
        a.StartTimeZone = AZone;
        return a;
    }

    // Reduces each due item to its id and event time, in the order returned, so that one
    // comparison checks content and order together.
    std::vector<std::string> Due(TDateTime ANow)
    {
        std::vector<std::string> result;
        for (const TReminderItem& item : Repository.GetDueReminders(ANow))
            result.push_back(item.EntityId + " " + item.EventUtc.ToIso8601());
        return result;
    }

    static std::string Entry(const std::string& AId, TDateTime AEvent) { return AId + " " + AEvent.ToIso8601(); }
    // Rebuilds the id under which one occurrence is reported and dismissed. For 9 March 2024,
    // 09:00, the key is "20240309090000", so the same series and start lead to the same id on each
    // query.
    static std::string Occurrence(const TAppointment& ASeries, TDateTime AStart)
    {
        return Entry(Core::StableEntityId(ASeries.Id, OccurrenceStartKey(AStart)), AStart);
    }

    // Store has to be declared before the account and both repositories, which use it while they
    // are being initialized.
    PimTesting::TPimTestStore Store;
    const std::string Account = Store.AddAccount("imap");
    TSqliteCalendarRepository Calendars { Store.ConnectionPtr(), nullptr };
    TSqliteReminderRepository Repository { Store.ConnectionPtr() };
    TMailCalendar Own;
    TMailCalendar Shared;
};

}

TEST_F(Reminders, SingleAppointmentsWithinTheWindow)
{
    const TDateTime now = At(2024, 3, 10, 12);
    struct Case {
        const char* Name;
        TDateTime Start;
        int ReminderMinutes;
        bool Due;
    };
    // With now at 12:00, a start at 12:10 reminds at 11:55 with 15 minutes, which has passed, but
    // at 12:05 with 5 minutes, which has not. Zero reminds at the start itself, -1 not at all. An
    // event stays due for some time after its start, but not for 25 hours. The last row's reminder
    // time passed ten days ago, yet the event is too far ahead to be looked at.
    const Case cases[] = {
        { "starts in 10 minutes, reminder 15 before", now.AddMinutes(10), 15, true },
        { "starts in 10 minutes, reminder 5 before", now.AddMinutes(10), 5, false },
        { "no reminder", now.AddMinutes(10), -1, false },
        { "reminds at the start", now, 0, true },
        { "started 23 hours ago", now.AddHours(-23), 15, true },
        { "started 25 hours ago", now.AddHours(-25), 15, false },
        { "40 days ahead, reminder 50 days before", now.AddHours(24 * 40), 50 * 24 * 60, false },
    };
    for (const Case& c : cases) {
        const TAppointment a = Save(c.Start, c.ReminderMinutes);
        Calendars.SaveAppointment(a);
        const auto due = Repository.GetDueReminders(now);
        EXPECT_EQ(due.size(), c.Due ? 1u : 0u) << c.Name;
        if (c.Due && !due.empty()) {
            EXPECT_EQ(due[0].EntityId, a.Id);
            EXPECT_EQ(due[0].Kind, rmkAppointment);
            EXPECT_EQ(due[0].ReminderUtc, c.Start.AddMinutes(-c.ReminderMinutes));
            EXPECT_EQ(due[0].EventUtc, c.Start);
            EXPECT_EQ(due[0].Details, "Raum 7");
        }
        // Each row expects at most one due item, so its appointment has to go before the next row
        // is saved.
        Calendars.DeleteAppointment(a.Id);
    }
}

TEST_F(Reminders, CancelledAndSharedAppointmentsNeverRemind)
{
    const TDateTime now = At(2024, 3, 10, 12);
    TAppointment cancelled = Save(now.AddMinutes(5), 15);
    cancelled.IsCancelled = true;
    // The daily series also has an occurrence at 12:05 on 10 March. All three appointments would
    // therefore be due since 11:50 if they were neither cancelled nor shared.
    TAppointment cancelledSeries = Save(At(2024, 1, 1, 12, 5), 15, rkDaily);
    cancelledSeries.IsCancelled = true;
    Calendars.SaveAppointment(cancelled);
    Calendars.SaveAppointment(cancelledSeries);
    Calendars.SaveAppointment(Save(now.AddMinutes(5), 15, rkNone, &Shared));
    EXPECT_TRUE(Due(now).empty());
}

TEST_F(Reminders, SeriesRemindForTheOccurrencesTheCalendarShows)
{
    const TDateTime now = At(2024, 3, 10, 8, 50);
    const TAppointment daily = Save(At(2023, 3, 1, 9), 15, rkDaily);
    Calendars.SaveAppointment(daily);
    // At 08:50 the occurrence of 9 March began 23 hours and 50 minutes ago and is still within the
    // window; that of 10 March has reminded since 08:45. The earlier one comes first.
    EXPECT_EQ(Due(now), (std::vector<std::string> { Occurrence(daily, At(2024, 3, 9, 9)), Occurrence(daily, At(2024, 3, 10, 9)) }));

    // Dismissing the earlier occurrence leaves the later one due.
    Repository.Dismiss(Core::StableEntityId(daily.Id, "20240309090000"), rmkAppointment);
    EXPECT_EQ(Due(now), (std::vector<std::string> { Occurrence(daily, At(2024, 3, 10, 9)) }));
    Calendars.DeleteAppointment(daily.Id);

    // A series that has ended, one whose count is used up, an excluded day and a weekday
    // the series does not have remind for nothing.
    TAppointment ended = Save(At(2024, 3, 1, 9), 15, rkDaily);
    ended.RecurrenceRange = rrkEndDate;
    ended.RecurrenceEndUtc = At(2024, 3, 8);
    TAppointment counted = Save(At(2024, 3, 6, 9), 15, rkDaily);
    counted.RecurrenceRange = rrkNumbered;
    // Two occurrences from 6 March on cover the 6th and the 7th, both more than a day past at the
    // time of the query.
    counted.RecurrenceCount = 2;
    TAppointment excluded = Save(At(2024, 3, 1, 9), 15, rkDaily);
    excluded.RecurrenceExceptions = "2024-03-09;2024-03-10";
    TAppointment fridays = Save(At(2024, 3, 1, 9), 15, rkWeekly);
    // The nearest Fridays are 8 and 15 March: the first is too long past, and the reminder of the
    // second is still ahead.
    fridays.RecurrenceDaysOfWeek = "friday";
    for (const TAppointment& a : { ended, counted, excluded, fridays })
        Calendars.SaveAppointment(a);
    EXPECT_TRUE(Due(now).empty());
}

TEST_F(Reminders, AMonthlySeriesOnThe31stDoesNotDriftToTheEndOfShorterMonths)
{
    // Reminders two days ahead. Stepping by calendar months would find 29 February
    // (due on the 27th); the calendar has no occurrence in February.
    const TAppointment monthly = Save(At(2024, 1, 31, 10), 2 * 24 * 60, rkMonthly);
    Calendars.SaveAppointment(monthly);
    EXPECT_TRUE(Due(At(2024, 2, 28, 12)).empty());
    // Two days before 31 March, 10:00 is 29 March, 10:00, so the reminder is two hours old at the
    // time of this query.
    EXPECT_EQ(Due(At(2024, 3, 29, 12)), (std::vector<std::string> { Occurrence(monthly, At(2024, 3, 31, 10)) }));
}

TEST_F(Reminders, SeriesRemindInTheirOwnZone)
{
    // 09:00 in Berlin, 15 minutes before: 07:45 UTC in summer.
    const TAppointment berlin = Save(At(2024, 3, 18, 8), 15, rkWeekly, nullptr, "W. Europe Standard Time");
    Calendars.SaveAppointment(berlin);
    const auto due = Repository.GetDueReminders(At(2024, 4, 1, 7, 50));
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].EventUtc, At(2024, 4, 1, 7));
    EXPECT_EQ(due[0].ReminderUtc, At(2024, 4, 1, 6, 45));
}

TEST_F(Reminders, TasksRemindUntilCompleted)
{
    const TDateTime now = At(2024, 3, 10, 12);
    // Only the first task is due at 12:00. The others each have one reason not to be: a reminder
    // at 13:00, a completed state, being shared, or no reminder time.
    Store.Exec("INSERT INTO tasks(id,account_id,subject,task_state,due_utc,reminder_utc,is_shared,created_utc,updated_utc) "
               "VALUES ('t-open',NULL,'Bericht','0','2024-03-11T00:00:00.000Z','2024-03-10T11:00:00.000Z',0,'',''),"
               "('t-later',NULL,'Sp\xC3\xA4ter','0','','2024-03-10T13:00:00.000Z',0,'',''),"
               "('t-done',NULL,'Fertig',2,'','2024-03-10T11:00:00.000Z',0,'',''),"
               "('t-shared',NULL,'Geteilt',0,'','2024-03-10T11:00:00.000Z',1,'',''),"
               "('t-none',NULL,'Ohne',0,'',NULL,0,'','')");
    auto due = Repository.GetDueReminders(now);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].EntityId, "t-open");
    EXPECT_EQ(due[0].Kind, rmkTask);
    EXPECT_EQ(due[0].Details, "Aufgabe");
    // For a task, the event time is its due date, here the day after the reminder.
    EXPECT_EQ(due[0].EventUtc, At(2024, 3, 11));
    EXPECT_EQ(due[0].ReminderUtc, At(2024, 3, 10, 11));
}

TEST_F(Reminders, SnoozeAndDismiss)
{
    const TDateTime now = At(2024, 3, 10, 12);
    const TAppointment a = Save(now.AddMinutes(10), 15);
    Calendars.SaveAppointment(a);

    Repository.Snooze(a.Id, rmkAppointment, now.AddMinutes(5));
    EXPECT_TRUE(Due(now).empty());
    // The reminder is due again at exactly the time it was snoozed to, not only after it.
    EXPECT_EQ(Due(now.AddMinutes(5)).size(), 1u);

    // A dismissal holds even when the appointment moves later.
    Repository.Dismiss(a.Id, rmkAppointment);
    EXPECT_TRUE(Due(now).empty());
    TAppointment moved = a;
    // The new start at 12:12 puts the reminder at 11:57, which has passed, so without the
    // dismissal the moved appointment would be due.
    moved.StartUtc = now.AddMinutes(12);
    moved.EndUtc = moved.StartUtc.AddMinutes(30);
    Calendars.SaveAppointment(moved);
    EXPECT_TRUE(Due(now).empty());

    // A snooze after a dismissal snoozes again.
    Repository.Snooze(a.Id, rmkAppointment, now.AddMinutes(1));
    EXPECT_EQ(Store.Rows("reminder_states", "dismissed=0"), 1);
    EXPECT_EQ(Due(now.AddMinutes(1)).size(), 1u);
    // Snoozing and dismissing share one row per item: the last snooze cleared the dismissed mark
    // instead of adding a second state.
    EXPECT_EQ(Store.Rows("reminder_states"), 1);
    EXPECT_THROW(TSqliteReminderRepository(nullptr), Core::EArgumentNilException);
}
