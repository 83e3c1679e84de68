/*
 * Exercises the SQLite calendar repository against a test store built anew for each test, checking
 * what it reads back, which rows it leaves and which operations it queues. The store, the
 * operation queue and the repository all work from the store's connection pointer, so a test can
 * change a row by SQL and then read it through the repository. Appointments enter by two paths: a
 * local save may queue an operation for the account, while a synchronized save stores server data
 * without queueing. Several tests seed with the second path and then make one local change, so
 * that a pending operation can come only from that change.
 */
#include "Infrastructure/Pim/CalendarRepository.h"

#include "Infrastructure/Pim/PimOperationRepository.h"
#include "PimTestStore.h"

#include "Core/Exceptions.h"
#include "Domain/TimeHelpers.h"

#include "../../Core/TestDates.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;
using Core::TDateTime;
using Velmora::Testing::At;

namespace {

// TEST_F takes the suite name from this class, hence the name; the class under test is
// TSqliteCalendarRepository.
class CalendarRepository : public ::testing::Test {
protected:
    // Saves the calendar at once and returns the same values, so a test can use the id straight
    // away. A non-empty owner makes the calendar shared; read-only is set separately, which allows
    // shared calendars that can still be written.
    TMailCalendar AddCalendar(const std::string& AAccountId, const std::string& AName, bool AIsDefault = false,
        const std::string& AOwner = "", bool AReadOnly = false)
    {
        TMailCalendar calendar;
        calendar.Id = Core::NewEntityId();
        calendar.AccountId = AAccountId;
        calendar.DisplayName = AName;
        calendar.IsDefault = AIsDefault;
        // The name "Eigen" gives "cal-Eigen", which the queue test expects as the container's
        // server id. Two calendars of one name in one account would get the same server id.
        calendar.ServerId = "cal-" + AName;
        calendar.OwnerAddress = AOwner;
        calendar.IsShared = !AOwner.empty();
        calendar.IsReadOnly = AReadOnly;
        Calendars.SaveCalendar(calendar);
        return calendar;
    }

    // Only builds the appointment; the test saves it by the path it needs, often after changing
    // fields. An empty server id stands for an appointment the server does not know yet.
    TAppointment Appointment(const TMailCalendar& ACalendar, TDateTime AStart, int AMinutes = 60,
        const std::string& AServerId = "")
    {
        TAppointment appointment;
        appointment.Id = Core::NewEntityId();
        appointment.CalendarId = ACalendar.Id;
        appointment.ServerId = AServerId;
        appointment.Subject = "Termin";
        appointment.StartUtc = AStart;
        // The length is not checked here: 0 minutes gives an end equal to the start and -30 an end
        // before it, which the refusal test relies on.
        appointment.EndUtc = AStart.AddMinutes(AMinutes);
        return appointment;
    }

    // The order of these members matters: the queue, the repository and the account ids are all
    // initialized from the store, so it has to be declared first and is destroyed last.
    PimTesting::TPimTestStore Store;
    std::shared_ptr<TSqlitePimOperationRepository> Queue = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    TSqliteCalendarRepository Calendars { Store.ConnectionPtr(), Queue };
    // Two kinds of account, because only changes in the Exchange one are expected to reach the
    // queue.
    const std::string Exchange = Store.AddAccount("exchange");
    const std::string Imap = Store.AddAccount("imap");
};

}

TEST_F(CalendarRepository, DefaultCalendars)
{
    // No calendar exists yet, and the look-up throws instead of returning an empty id.
    EXPECT_THROW(Calendars.GetDefaultCalendarId(), Core::EInvalidOperation);
    const std::string defaultAccount = Store.AddAccount("imap", true);
    // This calendar is flagged as default and sorts first by name, but its account is not the
    // default one. "Zzz" has only its account in its favour and must still win, so the account
    // outranks both flag and name.
    AddCalendar(Exchange, "Aaa", true);
    const TMailCalendar wanted = AddCalendar(defaultAccount, "Zzz");
    EXPECT_EQ(Calendars.GetDefaultCalendarId(), wanted.Id);

    EXPECT_THROW(Calendars.GetDefaultCalendarIdForAccount("x"), Core::EArgumentException);
    // A valid account without calendars is a different error from a malformed account id.
    EXPECT_THROW(Calendars.GetDefaultCalendarIdForAccount(Imap), Core::EInvalidOperation);
    // "B" sorts before "C", so only the flag can make "C" the answer.
    const TMailCalendar second = AddCalendar(Imap, "B");
    const TMailCalendar flagged = AddCalendar(Imap, "C", true);
    EXPECT_EQ(Calendars.GetDefaultCalendarIdForAccount(Imap), flagged.Id);
    EXPECT_EQ(Calendars.GetAccountIdForCalendar(second.Id), Imap);
    // A well-formed but unknown id gives an empty string; only a malformed one throws.
    EXPECT_EQ(Calendars.GetAccountIdForCalendar(Core::NewEntityId()), "");
    EXPECT_THROW(Calendars.GetAccountIdForCalendar("x"), Core::EArgumentException);

    // Own calendars first, then by name without case.
    AddCalendar(Exchange, "a-shared", false, "other@example.org");
    std::vector<std::string> names;
    for (const TMailCalendar& calendar : Calendars.GetCalendars())
        names.push_back(calendar.DisplayName);
    // By name alone "a-shared" would lead, as '-' sorts before 'a'. Its owner moves it behind the
    // own calendars of all three accounts.
    EXPECT_EQ(names, (std::vector<std::string> { "Aaa", "B", "C", "Zzz", "a-shared" }));
}

TEST_F(CalendarRepository, ACalendarWithoutAccountCountsAsNonDefault)
{
    const std::string defaultAccount = Store.AddAccount("imap", true);
    // Inserted by SQL because SaveCalendar refuses a calendar without an account. The row has the
    // flag and the first name, so it would win if a NULL account were not ranked below the default
    // account.
    Store.Exec("INSERT INTO calendars(id,account_id,display_name,is_default) VALUES "
               "('00000000-0000-0000-0000-00000000000a',NULL,'Aaa',1)");
    const TMailCalendar wanted = AddCalendar(defaultAccount, "Zzz");
    EXPECT_EQ(Calendars.GetDefaultCalendarId(), wanted.Id);
}

TEST_F(CalendarRepository, SavesCalendarsInPlace)
{
    // An appointment is stored under the calendar before the calendar is saved again. If the
    // second save replaced the row and took its children along, the appointment count below would
    // drop to 0.
    TMailCalendar calendar = AddCalendar(Exchange, "Kalender");
    TAppointment appointment = Appointment(calendar, At(2024, 3, 1, 9));
    Calendars.SaveAppointment(appointment);
    calendar.DisplayName = "Umbenannt";
    calendar.Color = 0xFF112233;
    Calendars.SaveCalendar(calendar);
    TMailCalendar read;
    ASSERT_TRUE(Calendars.TryGetCalendar(calendar.Id, read));
    EXPECT_EQ(read, calendar);
    EXPECT_EQ(Store.Rows("appointments"), 1);

    // Differs from a valid calendar only in the missing account, and has a new id so that the
    // failed save cannot be mistaken for the row already stored.
    TMailCalendar noAccount = calendar;
    noAccount.Id = Core::NewEntityId();
    noAccount.AccountId = "";
    EXPECT_THROW(Calendars.SaveCalendar(noAccount), Core::EArgumentException);
    EXPECT_FALSE(Calendars.TryGetCalendar(noAccount.Id, read));
    // The variable still held the calendar read above, so this shows that a failed look-up also
    // resets its output to an empty value.
    EXPECT_EQ(read, TMailCalendar {});
    // TryGetCalendar answers false for a malformed id, where GetAccountIdForCalendar throws.
    EXPECT_FALSE(Calendars.TryGetCalendar("x", read));
}

TEST_F(CalendarRepository, RefusesInvalidAppointmentsBeforeWriting)
{
    const TMailCalendar calendar = AddCalendar(Exchange, "K");
    struct Case {
        const char* Message;
        TAppointment Appointment;
    };
    // Each case breaks one rule and is valid otherwise, so the message tells which check refused
    // it. Zero length is the boundary: the end must be later than the start, not equal to it.
    TAppointment badId = Appointment(calendar, At(2024, 3, 1, 9));
    badId.Id = "x";
    TAppointment badCalendar = Appointment(calendar, At(2024, 3, 1, 9));
    badCalendar.CalendarId = "";
    TAppointment empty = Appointment(calendar, At(2024, 3, 1, 9), 0);
    TAppointment reversed = Appointment(calendar, At(2024, 3, 1, 9), -30);
    const Case cases[] = { { "Appointment ID must be a GUID.", badId }, { "Calendar ID must be a GUID.", badCalendar },
        { "Appointment end must be after start.", empty }, { "Appointment end must be after start.", reversed } };
    for (const Case& c : cases) {
        // Pointers to members let both save paths run through the same cases; server data gets no
        // exemption from the checks.
        for (auto save : { &TSqliteCalendarRepository::SaveAppointment,
                 &TSqliteCalendarRepository::SaveSynchronizedAppointment }) {
            // EXPECT_THROW would check only the type, so the message is compared in the handler.
            // The line after the call is reached only if the save did not throw.
            try {
                (Calendars.*save)(c.Appointment);
                ADD_FAILURE() << c.Message;
            } catch (const Core::EArgumentException& error) {
                EXPECT_EQ(error.Message(), c.Message);
            }
        }
    }
    // The loop above caught this same error as EArgumentException, so the narrower type has to
    // stay derived from it.
    EXPECT_THROW(Calendars.SaveAppointment(empty), Core::EArgumentOutOfRangeException);
    // Eight refused saves in the loop and one more here must leave neither a row nor a queued
    // operation.
    EXPECT_EQ(Store.Rows("appointments"), 0);
    EXPECT_EQ(Store.Rows("pim_operations"), 0);
}

TEST_F(CalendarRepository, WritesAppointmentRowsInPlace)
{
    const TMailCalendar calendar = AddCalendar(Imap, "K");
    TAppointment appointment = Appointment(calendar, At(2024, 3, 1, 9));
    // Values that the repository has to normalize: an interval below 1, a blank time zone and a
    // time zone with blanks around it.
    appointment.RecurrenceInterval = -3;
    appointment.StartTimeZone = "  ";
    appointment.EndTimeZone = " Europe/Berlin ";
    appointment.Location = "Raum 1";
    appointment.RequiredAttendees = "a@example.org";
    appointment.ShowAs = csaTentative;
    appointment.Priority = mpHigh;
    Calendars.SaveAppointment(appointment);
    // A row that refers to the appointment. It is still counted after the second save, which shows
    // that the save updates the appointment row and does not drop what belongs to it.
    Store.Exec("INSERT INTO meeting_tracking(id,appointment_id) VALUES ('t1','" + appointment.Id + "')");

    // Replaces the -3 of the first save, so the interval of 1 read below comes from 0.
    appointment.RecurrenceInterval = 0;
    Calendars.SaveAppointment(appointment);
    EXPECT_EQ(Store.Rows("appointments"), 1);
    EXPECT_EQ(Store.Rows("meeting_tracking"), 1);
    // Both stamps must be filled, and equal even after a second save.
    EXPECT_EQ(Store.Rows("appointments", "created_utc=updated_utc AND created_utc<>''"), 1);

    TAppointment read;
    ASSERT_TRUE(Calendars.TryGetAppointment(appointment.Id, read));
    EXPECT_EQ(read.RecurrenceInterval, 1);
    // A blank zone becomes the local one; a padded zone is only trimmed.
    EXPECT_EQ(read.StartTimeZone, LocalTimeZoneId());
    EXPECT_EQ(read.EndTimeZone, "Europe/Berlin");
    // An appointment that is no occurrence names itself as its series master, though the field was
    // left empty on saving.
    EXPECT_EQ(read.SeriesMasterId, appointment.Id);
    EXPECT_FALSE(read.IsOccurrence);
    // Starts from what was saved and changes only the normalized fields, so comparing whole
    // objects also catches any other field lost or altered on the way.
    TAppointment expected = appointment;
    expected.SeriesMasterId = appointment.Id;
    expected.RecurrenceInterval = 1;
    expected.StartTimeZone = read.StartTimeZone;
    expected.EndTimeZone = "Europe/Berlin";
    EXPECT_EQ(read, expected);

    // Texts are repaired on reading; the stored text stays as it was.
    Store.Exec("UPDATE appointments SET subject='Besprechung f\xC3\x83\xC2\xBCr alle'");
    // The stored bytes are an "ü" encoded twice: its UTF-8 bytes C3 BC were taken for two
    // characters, which became C3 83 and C2 BC. Reading undoes one round.
    ASSERT_TRUE(Calendars.TryGetAppointment(appointment.Id, read));
    EXPECT_EQ(read.Subject, "Besprechung für alle");
    EXPECT_EQ(Store.Text("SELECT subject FROM appointments"), "Besprechung f\xC3\x83\xC2\xBCr alle");

    EXPECT_FALSE(Calendars.TryGetAppointment(Core::NewEntityId(), read));
    // A miss clears the result, which still held the appointment from the look-up before.
    EXPECT_EQ(read, TAppointment {});
}

TEST_F(CalendarRepository, LocalChangesQueueForWritableExchangeCalendars)
{
    const TMailCalendar own = AddCalendar(Exchange, "Eigen");
    const TMailCalendar shared = AddCalendar(Exchange, "Geteilt", false, "Chef@Example.org");
    const TMailCalendar readOnly = AddCalendar(Exchange, "Nur lesen", false, "x@example.org", true);
    const TMailCalendar imap = AddCalendar(Imap, "Imap");

    // Four appointments cover the rule: own and writable, shared and writable, shared but
    // read-only, and on an IMAP account. Only the first two may queue.
    TAppointment ownItem = Appointment(own, At(2024, 3, 1, 9), 60, "srv-1");
    TAppointment sharedItem = Appointment(shared, At(2024, 3, 1, 9), 60, "srv-2");
    Calendars.SaveAppointment(ownItem);
    Calendars.SaveAppointment(sharedItem);
    Calendars.SaveAppointment(Appointment(readOnly, At(2024, 3, 1, 9)));
    Calendars.SaveAppointment(Appointment(imap, At(2024, 3, 1, 9)));
    // All four are stored, whether or not an operation was queued for them.
    EXPECT_EQ(Store.Rows("appointments"), 4);

    auto pending = Queue->GetPending(Exchange);
    ASSERT_EQ(pending.size(), 2u);
    const TPimOperation ownSave = PimTesting::FindOperation(pending, ownItem.Id);
    EXPECT_EQ(ownSave.EntityKind, pekAppointment);
    EXPECT_EQ(ownSave.ContainerServerId, "cal-Eigen");
    EXPECT_EQ(PimTesting::FindOperation(pending, sharedItem.Id).OwnerAddress, "chef@example.org");
    EXPECT_TRUE(Queue->GetPending(Imap).empty());

    // Deleting a meeting queues a delete that asks for cancellations.
    sharedItem.IsMeeting = true;
    // Turns the stored row into a meeting without touching the queue. The delete receives only an
    // id, so it has to learn from the row that this is a meeting.
    Calendars.SaveSynchronizedAppointment(sharedItem);
    Calendars.DeleteAppointment(sharedItem.Id);
    pending = Queue->GetPending(Exchange);
    // Still two: the delete takes the place of the save that was pending for the same appointment
    // and does not queue beside it.
    ASSERT_EQ(pending.size(), 2u);
    const TPimOperation sharedDelete = PimTesting::FindOperation(pending, sharedItem.Id);
    EXPECT_EQ(sharedDelete.OperationKind, pokDelete);
    EXPECT_TRUE(sharedDelete.BoolValue);
    EXPECT_EQ(sharedDelete.ServerId, "srv-2");
    EXPECT_EQ(Store.Rows("appointments"), 3);

    // An appointment that never reached the server leaves no operation behind.
    TAppointment localOnly = Appointment(own, At(2024, 3, 2, 9));
    Calendars.SaveAppointment(localOnly);
    // The save had raised the queue to three operations. As the appointment has no server id, the
    // delete takes that save back, and the count returns to two.
    Calendars.DeleteAppointment(localOnly.Id);
    EXPECT_EQ(Queue->GetPending(Exchange).size(), 2u);

    // Deleting an unknown id neither throws nor queues.
    Calendars.DeleteAppointment(Core::NewEntityId());
    EXPECT_EQ(Queue->GetPending(Exchange).size(), 2u);

    // Without a queue nothing is ever queued.
    TSqliteCalendarRepository unqueued(Store.ConnectionPtr(), nullptr);
    // With its server id and its writable Exchange calendar this appointment would queue through
    // the fixture's repository; the null queue makes the difference.
    unqueued.SaveAppointment(Appointment(own, At(2024, 3, 3, 9), 60, "srv-3"));
    EXPECT_EQ(Queue->GetPending(Exchange).size(), 2u);
}

TEST_F(CalendarRepository, SynchronizedSavesMatchByCalendarAndServerId)
{
    const TMailCalendar first = AddCalendar(Exchange, "Eins");
    const TMailCalendar second = AddCalendar(Exchange, "Zwei");
    TAppointment stored = Appointment(first, At(2024, 3, 1, 9), 60, "AAMk-1");
    Calendars.SaveSynchronizedAppointment(stored);
    // This row hangs on the local id, so a match that changed the id of the appointment would cut
    // it off.
    Store.Exec("INSERT INTO reminder_states(entity_id,entity_kind,dismissed) VALUES ('" + stored.Id + "',0,1)");

    // The same calendar and server id under a new local id, moved from 9 to 10 o'clock.
    TAppointment fromServer = Appointment(first, At(2024, 3, 1, 10), 60, "AAMk-1");
    fromServer.Subject = "Verschoben";
    Calendars.SaveSynchronizedAppointment(fromServer);
    TAppointment read;
    ASSERT_TRUE(Calendars.TryGetAppointment(stored.Id, read));
    EXPECT_EQ(read.Subject, "Verschoben");
    EXPECT_EQ(read.StartUtc, At(2024, 3, 1, 10));
    // The match updates the stored row and keeps its id; the id that came in is dropped.
    EXPECT_FALSE(Calendars.TryGetAppointment(fromServer.Id, read));
    EXPECT_EQ(Store.Rows("reminder_states"), 1);

    // Another calendar, or other capitals, do not match.
    Calendars.SaveSynchronizedAppointment(Appointment(second, At(2024, 3, 1, 9), 60, "AAMk-1"));
    Calendars.SaveSynchronizedAppointment(Appointment(first, At(2024, 3, 1, 9), 60, "aamk-1"));
    // One matched row and two new ones. Server ids of appointments compare with case here, unlike
    // those of contacts and notes.
    EXPECT_EQ(Store.Rows("appointments"), 3);
    EXPECT_TRUE(Queue->GetPending(Exchange).empty());

    // The synchronized delete removes the row without queueing, since there is nothing to tell the
    // server.
    Calendars.DeleteSynchronizedAppointment(stored.Id);
    EXPECT_EQ(Store.Rows("appointments"), 2);
    EXPECT_TRUE(Queue->GetPending(Exchange).empty());
}

TEST_F(CalendarRepository, ReconciliationSparesPendingAndLocalAppointments)
{
    const TMailCalendar calendar = AddCalendar(Exchange, "K");
    const TMailCalendar other = AddCalendar(Exchange, "L");
    const TAppointment listed = Appointment(calendar, At(2024, 3, 5, 9), 60, "listed");
    const TAppointment gone = Appointment(calendar, At(2024, 3, 6, 9), 60, "gone");
    const TAppointment pendingSave = Appointment(calendar, At(2024, 3, 7, 9), 60, "pending");
    const TAppointment localOnly = Appointment(calendar, At(2024, 3, 8, 9));
    const TAppointment outsideWindow = Appointment(calendar, At(2024, 5, 1, 9), 60, "later");
    const TAppointment otherCalendar = Appointment(other, At(2024, 3, 6, 9), 60, "other");
    // Seeded as server data, so that none of these has a pending operation yet.
    for (const TAppointment& a : { listed, gone, pendingSave, outsideWindow, otherCalendar })
        Calendars.SaveSynchronizedAppointment(a);
    Calendars.SaveAppointment(localOnly);
    // Already stored with a server id; this local save gives it the pending operation that must
    // protect it.
    Calendars.SaveAppointment(pendingSave);

    // Only "gone" may go. "listed" is in the list, "pending" and the local-only one have queued
    // operations (the latter also lacks a server id), "later" lies in May outside the window, and
    // "other" is in another calendar. The blank entry in the list must do no harm.
    Calendars.ReconcileSynchronizedAppointments(calendar.Id, At(2024, 3, 1), At(2024, 4, 1), { "listed", "  " });
    TAppointment read;
    EXPECT_TRUE(Calendars.TryGetAppointment(listed.Id, read));
    EXPECT_FALSE(Calendars.TryGetAppointment(gone.Id, read));
    EXPECT_TRUE(Calendars.TryGetAppointment(pendingSave.Id, read));
    EXPECT_TRUE(Calendars.TryGetAppointment(localOnly.Id, read));
    EXPECT_TRUE(Calendars.TryGetAppointment(outsideWindow.Id, read));
    EXPECT_TRUE(Calendars.TryGetAppointment(otherCalendar.Id, read));

    // With nothing to delete the write lease is not taken.
    const int64_t writes = Store.Writes();
    Calendars.ReconcileSynchronizedAppointments(calendar.Id, At(2024, 3, 1), At(2024, 4, 1), { "listed" });
    EXPECT_EQ(Store.Writes(), writes);
    EXPECT_EQ(Queue->GetPending(Exchange).size(), 2u); // the local-only and the pending one

    // An empty list deletes every server appointment of the window without a pending
    // operation.
    Calendars.ReconcileSynchronizedAppointments(calendar.Id, At(2024, 3, 1), At(2024, 4, 1), {});
    EXPECT_FALSE(Calendars.TryGetAppointment(listed.Id, read));
    EXPECT_TRUE(Calendars.TryGetAppointment(pendingSave.Id, read));
    EXPECT_THROW(Calendars.ReconcileSynchronizedAppointments("x", At(2024, 3, 1), At(2024, 4, 1), {}),
        Core::EArgumentException);
}

TEST_F(CalendarRepository, PurgesASharedOwnersCalendarsWithTheirReminderStates)
{
    const TMailCalendar own = AddCalendar(Exchange, "Eigen");
    const TMailCalendar shared = AddCalendar(Exchange, "Chef", false, "chef@example.org");
    const TAppointment ownItem = Appointment(own, At(2024, 3, 1, 9));
    const TAppointment sharedItem = Appointment(shared, At(2024, 3, 1, 9));
    Calendars.SaveSynchronizedAppointment(ownItem);
    Calendars.SaveSynchronizedAppointment(sharedItem);
    // Both appointments get a reminder state of kind 0, so the purge can be seen to remove one and
    // leave the other.
    for (const std::string& id : { ownItem.Id, sharedItem.Id })
        Store.Exec("INSERT INTO reminder_states(entity_id,entity_kind,dismissed) VALUES ('" + id + "',0,1)");
    // The same entity id under another kind. It must outlive the purge, so the clean-up has to
    // match the kind as well as the id.
    Store.Exec("INSERT INTO reminder_states(entity_id,entity_kind,dismissed) VALUES ('" + sharedItem.Id + "',1,1)");

    // A blank owner or a malformed account id makes the purge do nothing, without an error. A
    // blank owner must not match the account's own calendars.
    Calendars.PurgeSharedCalendars(Exchange, "   ");
    Calendars.PurgeSharedCalendars("x", "chef@example.org");
    EXPECT_EQ(Store.Rows("calendars"), 2);

    // The owner is matched after trimming and without regard to case.
    Calendars.PurgeSharedCalendars(Exchange, "  CHEF@Example.org ");
    // The shared calendar goes together with its appointment and that appointment's reminder
    // state; the own calendar keeps all of these.
    EXPECT_EQ(Store.Rows("calendars"), 1);
    EXPECT_EQ(Store.Rows("appointments"), 1);
    EXPECT_EQ(Store.Rows("reminder_states", "entity_kind=0"), 1);
    EXPECT_EQ(Store.Rows("reminder_states", "entity_kind=1"), 1);
}

TEST_F(CalendarRepository, WindowQueryListsAppointmentsAndOccurrences)
{
    const TMailCalendar calendar = AddCalendar(Imap, "K");
    const TMailCalendar other = AddCalendar(Imap, "L");
    // The window covers 4 and 5 March; its end is midnight at the start of 6 March.
    const TDateTime from = At(2024, 3, 4);
    const TDateTime to = At(2024, 3, 6);

    // Two appointments that only touch the window. The first ends exactly at its start (23:00 plus
    // 60 minutes) and is listed; the second starts exactly at its end and is not.
    TAppointment endsAtStart = Appointment(calendar, At(2024, 3, 3, 23), 60);
    TAppointment startsAtEnd = Appointment(calendar, to, 60);
    TAppointment inside = Appointment(calendar, At(2024, 3, 5, 12));
    TAppointment cancelled = Appointment(calendar, At(2024, 3, 5, 13));
    cancelled.IsCancelled = true;
    // Begins two months before the window, so it shows up only through its occurrences. 08:00 UTC
    // is 09:00 in Berlin, and no clock change lies between January and the window, so the
    // occurrences stay at 08:00 UTC.
    TAppointment series = Appointment(calendar, At(2024, 1, 1, 8));
    series.Recurrence = rkDaily;
    series.StartTimeZone = "W. Europe Standard Time";
    TAppointment cancelledSeries = series;
    // The copy needs its own id, or its save would overwrite the series itself.
    cancelledSeries.Id = Core::NewEntityId();
    cancelledSeries.IsCancelled = true;
    TAppointment elsewhere = Appointment(other, At(2024, 3, 5, 14));
    for (const TAppointment& a : { endsAtStart, startsAtEnd, inside, cancelled, series, cancelledSeries, elsewhere })
        Calendars.SaveAppointment(a);

    std::vector<std::string> listed;
    for (const TAppointment& a : Calendars.GetAppointmentsForCalendar(calendar.Id, from, to))
        listed.push_back((a.IsOccurrence ? "occurrence " : "single ") + a.StartUtc.ToIso8601());
    // Query order: the series row sorts first by its own start, its occurrences (09:00
    // in Berlin) at its place.
    EXPECT_EQ(listed,
        (std::vector<std::string> { "occurrence 2024-03-04T08:00:00.000Z", "occurrence 2024-03-05T08:00:00.000Z",
            "single 2024-03-03T23:00:00.000Z", "single 2024-03-05T12:00:00.000Z" }));

    const auto all = Calendars.GetAppointments(from, to);
    // The four entries above and the one from the other calendar.
    EXPECT_EQ(all.size(), 5u);
    for (const TAppointment& a : all) {
        TAppointment read;
        // An occurrence is computed on reading and its id is not stored, so it cannot be looked
        // up; it leads back to the stored row through SeriesMasterId.
        EXPECT_EQ(Calendars.TryGetAppointment(a.Id, read), !a.IsOccurrence);
        if (a.IsOccurrence) {
            EXPECT_EQ(a.SeriesMasterId, series.Id);
        }
    }
    // An unset end gives an empty list, not a window without a limit.
    EXPECT_TRUE(Calendars.GetAppointments(from, TDateTime()).empty());
    EXPECT_THROW(Calendars.GetAppointmentsForCalendar("x", from, to), Core::EArgumentException);
}
