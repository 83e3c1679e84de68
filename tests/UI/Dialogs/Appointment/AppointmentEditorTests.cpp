// The appointment dialog's rules on a real profile (a temporary data root with its keys in a
// private keyring), through the appointment service of the profile's context: new items,
// times in UTC and local time, kept choices, organizer, online meeting, attachments,
// read-only calendars, save errors and the meeting invitation.

#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Views/VelDateEdit.h"

#include "../../Shell/ShellStoreFixture.h"
#include "../../ViewsTestSupport.h"

#include "Application/Appointments/AppointmentService.h"
#include "Application/OutlookContracts.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Dav/ICalendarWriter.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
using Core::TDateTime;

namespace {

// Runs during static initialization, ahead of the test bodies, and puts the process on Berlin
// time: UTC+1 in winter, UTC+2 in summer. The UTC values expected below are worked out from these
// offsets. The last argument of setenv replaces a TZ already in the environment, and tzset makes
// the C library read the new value. Nothing reads the constant itself, hence maybe_unused.
[[maybe_unused]] const bool AppointmentBerlinTime = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

// Binds an editor without a window to the profile's stores and records what it would show or send:
// error prompts go to FPrompts, invitation requests to FInvitations. Tests fill the editor's
// Fields(), call a command or Save(), and then read the result back from the repository through
// Stored(). Tests of the window itself create their own dialog, which has an editor of its own
// bound to the same stores.
class AppointmentEditorStore : public TShellStoreTest {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below already use FContext and, through
        // SaveCalendar, GAccount.
        TShellStoreTest::SetUp();
        // The calendar gets a new id for this test, so a query by FCalendarId finds only what the
        // test itself stored, although the profile is shared. The keyboard test relies on that
        // when it expects an empty calendar after Enter.
        FCalendarId = SaveCalendar("Projekte", false);
        // The two services are passed as plain pointers from get(), which carry no ownership: the
        // context keeps them, and the editor must not use them after the context has gone.
        FEditor.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
            FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
        // Title and text are joined with a bar so that a test can take them apart again: "Fehler|"
        // is seven characters, and the message starts at position 7.
        FEditor.FPromptError = [this](const std::string& ATitle, const std::string& AText) { FPrompts.push_back(ATitle + "|" + AText); };
        FEditor.OnMeetingInvitation = [this](const Domain::TAppointment& AAppointment) { FInvitations.push_back(AAppointment); };
    }
    void TearDown() override
    {
        // The reverse of SetUp: the editor lets go of the context's objects before the base class
        // tears down.
        FEditor.Unbind();
        TShellStoreTest::TearDown();
    }
    // Stores a calendar of the test account under a new id and returns that id. AReadOnly also
    // makes it a shared calendar with a foreign owner, which is the state behind the
    // "Freigegebener Kalender" status text.
    Core::TEntityId SaveCalendar(const std::string& AName, bool AReadOnly)
    {
        Domain::TMailCalendar calendar;
        calendar.Id = Core::NewEntityId();
        calendar.AccountId = GAccount;
        calendar.DisplayName = AName;
        calendar.IsReadOnly = AReadOnly;
        calendar.IsShared = AReadOnly;
        calendar.OwnerAddress = AReadOnly ? "chefin@example.test" : "";
        FContext->FCalendarRepository->SaveCalendar(calendar);
        return calendar.Id;
    }
    // Reads the item from the repository, so tests compare what was stored and not what the editor
    // still holds. EXPECT is used because ASSERT can't return a value; for an unknown id the test
    // goes on with a default appointment, and the comparisons that follow usually fail too.
    Domain::TAppointment Stored(const Core::TEntityId& AId)
    {
        Domain::TAppointment appointment;
        EXPECT_TRUE(FContext->FCalendarRepository->TryGetAppointment(AId, appointment));
        return appointment;
    }
    // A stored appointment of the test calendar, opened in the editor.
    Domain::TAppointment EditStored(const std::function<void(Domain::TAppointment&)>& AChange)
    {
        Domain::TAppointment item;
        item.Id = Core::NewEntityId();
        item.CalendarId = FCalendarId;
        item.Subject = "Abstimmung";
        // 8:00 to 9:00 UTC on 4 May is 10:00 to 11:00 in the editor's local fields.
        item.StartUtc = TDateTime::Encode(2026, 5, 4, 8, 0);
        item.EndUtc = TDateTime::Encode(2026, 5, 4, 9, 0);
        // Runs after the defaults and before the save, so a test can replace any of them, even the
        // calendar or the id. The attachment test needs this to give the item an id that already
        // has attachments.
        AChange(item);
        FContext->FCalendarRepository->SaveAppointment(item);
        // The editor opens the copy read back from the store, not the local one, so a value the
        // repository didn't keep would be missing in the editor as well.
        FEditor.BeginEdit(Stored(item.Id));
        return item;
    }

    TVelAppointmentEditor FEditor;
    Core::TEntityId FCalendarId;
    std::vector<std::string> FPrompts;
    std::vector<Domain::TAppointment> FInvitations;
};

}

TEST_F(AppointmentEditorStore, ANewItemStartsAtNineOrAtItsTimeForAnHour)
{
    // Checks that the zone set at the top has taken effect and comes out under its Windows name.
    // The test stops here otherwise, since its UTC expectation would then mean nothing.
    ASSERT_EQ(Domain::LocalTimeZoneId(), "W. Europe Standard Time");
    // A start at midnight counts as a day without a time and becomes nine o'clock. Nine in Berlin
    // in July is 7:00 UTC, the value expected in StartUtc.
    FEditor.BeginNew(TDateTime::Encode(2026, 7, 1), FCalendarId);
    EXPECT_EQ(FEditor.Fields().StartLocal, TDateTime::Encode(2026, 7, 1, 9, 0));
    EXPECT_EQ(FEditor.Fields().EndLocal, TDateTime::Encode(2026, 7, 1, 10, 0));
    EXPECT_EQ(FEditor.Appointment().StartUtc, TDateTime::Encode(2026, 7, 1, 7, 0));
    EXPECT_EQ(FEditor.Appointment().StartTimeZone, "W. Europe Standard Time");
    // ReminderIndex is a position in ReminderChoices(), not a number of minutes, so the value is
    // looked up through the list. A new item reminds 15 minutes ahead.
    EXPECT_EQ(FEditor.ReminderChoices()[static_cast<size_t>(FEditor.Fields().ReminderIndex)].Value, 15);
    EXPECT_EQ(FEditor.RibbonCaption(), "Unbenannt – Termin");
    EXPECT_EQ(FEditor.StatusLeftText(), "Kalender");
    // With a time of its own the start is kept, and only the hour's length is added: 14:30 gives
    // 15:30.
    FEditor.BeginNew(TDateTime::Encode(2026, 7, 1, 14, 30), FCalendarId);
    EXPECT_EQ(FEditor.Fields().StartLocal, TDateTime::Encode(2026, 7, 1, 14, 30));
    EXPECT_EQ(FEditor.Fields().EndLocal, TDateTime::Encode(2026, 7, 1, 15, 30));
    // No calendar given: the profile's default one.
    FEditor.BeginNew(TDateTime::Encode(2026, 7, 1), Core::TEntityId {});
    // Compared with what the repository names as default at this moment, not with a fixed id,
    // because other tests save calendars in the same profile, one of them marked as default.
    EXPECT_EQ(FEditor.Appointment().CalendarId, FContext->FCalendarRepository->GetDefaultCalendarId());
}

TEST_F(AppointmentEditorStore, TimesAreStoredInUtcAndShownAgainInLocalTimeAllDayItemsUnchanged)
{
    // StartLocal and EndLocal are what goes into the fields; the Want columns are what must be in
    // the store. For all-day rows these are plain dates that the time zone doesn't shift: 2 June
    // stays 2 June and doesn't become 1 June 22:00.
    struct TTimeCase {
        const char* Name;
        TDateTime StartLocal, EndLocal;
        bool AllDay;
        TDateTime WantStartUtc, WantEndUtc;
    };
    // The second row crosses the night of the clock change: 23:00 on 28 March is still UTC+1 and
    // gives 22:00, while 10:00 on 29 March is UTC+2 and gives 8:00. Eleven hours on the clock are
    // thus ten real ones, so each end needs its own offset. An end at or before the start is
    // replaced by the start plus 60 minutes: 10:00 to 9:00 local is stored as 8:00 to 9:00 UTC.
    const TTimeCase cases[] = {
        { "winter time", TDateTime::Encode(2026, 3, 28, 10, 0), TDateTime::Encode(2026, 3, 28, 11, 0), false,
            TDateTime::Encode(2026, 3, 28, 9, 0), TDateTime::Encode(2026, 3, 28, 10, 0) },
        { "across the change to summer time", TDateTime::Encode(2026, 3, 28, 23, 0), TDateTime::Encode(2026, 3, 29, 10, 0), false,
            TDateTime::Encode(2026, 3, 28, 22, 0), TDateTime::Encode(2026, 3, 29, 8, 0) },
        { "end before start", TDateTime::Encode(2026, 6, 2, 10, 0), TDateTime::Encode(2026, 6, 2, 9, 0), false,
            TDateTime::Encode(2026, 6, 2, 8, 0), TDateTime::Encode(2026, 6, 2, 9, 0) },
        { "end at start", TDateTime::Encode(2026, 6, 2, 10, 0), TDateTime::Encode(2026, 6, 2, 10, 0), false,
            TDateTime::Encode(2026, 6, 2, 8, 0), TDateTime::Encode(2026, 6, 2, 9, 0) },
        // All-day: the fields name the first and the last day, the stored end is the day
        // after the last (RFC 5545 §3.6.1).
        { "all day", TDateTime::Encode(2026, 6, 2), TDateTime::Encode(2026, 6, 4), true, TDateTime::Encode(2026, 6, 2),
            TDateTime::Encode(2026, 6, 5) },
        { "one whole day", TDateTime::Encode(2027, 1, 8), TDateTime::Encode(2027, 1, 8), true, TDateTime::Encode(2027, 1, 8),
            TDateTime::Encode(2027, 1, 9) },
        { "one whole day from a timed one", TDateTime::Encode(2027, 1, 8, 10, 0), TDateTime::Encode(2027, 1, 8, 11, 0), true,
            TDateTime::Encode(2027, 1, 8), TDateTime::Encode(2027, 1, 9) },
    };
    for (const TTimeCase& each : cases) {
        SCOPED_TRACE(each.Name);
        // Starts a fresh item for the row. BeginNew would turn the midnight starts of the all-day
        // rows into nine o'clock, so both times are written again below and the row's own values
        // count.
        FEditor.BeginNew(each.StartLocal, FCalendarId);
        // The blanks around the subject must be gone in the stored item and in the caption.
        FEditor.Fields().Subject = "  Zeitprobe ";
        FEditor.Fields().StartLocal = each.StartLocal;
        FEditor.Fields().EndLocal = each.EndLocal;
        FEditor.Fields().AllDay = each.AllDay;
        // ASSERT, because the lines below read the saved item; a failure ends the whole test,
        // including the rows still to come.
        ASSERT_TRUE(FEditor.Save());
        const Domain::TAppointment stored = Stored(FEditor.Appointment().Id);
        EXPECT_EQ(stored.Subject, "Zeitprobe");
        EXPECT_EQ(stored.IsAllDay, each.AllDay);
        EXPECT_EQ(stored.StartUtc, each.WantStartUtc);
        EXPECT_EQ(stored.EndUtc, each.WantEndUtc);
        // The way back: the stored item is opened again and has to show the times that were
        // entered.
        FEditor.BeginEdit(stored);
        EXPECT_EQ(FEditor.Fields().StartLocal, each.AllDay ? each.StartLocal.DateOnly() : each.StartLocal);
        // Three results are possible. An all-day item shows its last day, so the stored end of 5
        // June is 4 June again in the field. A timed item whose end lies after the start shows
        // that end, and one whose end doesn't shows the start plus an hour, as Save corrected it.
        EXPECT_EQ(FEditor.Fields().EndLocal, each.AllDay ? each.EndLocal.DateOnly()
                : each.EndLocal > each.StartLocal         ? each.EndLocal
                                                          : each.StartLocal.AddMinutes(60));
        if (each.AllDay) {
            // The server's text has the exclusive end.
            const std::string text = Infrastructure::BuildICalendarAppointment(stored);
            // The wanted end is cut from its ISO form into year, month and day, so 2026-06-05
            // becomes 20260605. The line breaks on both sides are part of the search, so the
            // property must fill exactly one line, without a time after the date.
            EXPECT_NE(text.find("\r\nDTEND;VALUE=DATE:" + each.WantEndUtc.ToIso8601().substr(0, 4)
                          + each.WantEndUtc.ToIso8601().substr(5, 2) + each.WantEndUtc.ToIso8601().substr(8, 2) + "\r\n"),
                std::string::npos)
                << text;
        }
        EXPECT_EQ(FEditor.RibbonCaption(), "Zeitprobe – Termin");
    }
}

TEST_F(AppointmentEditorStore, WeeklyWithoutTheRecurrenceDialogKeepsTheOtherSeriesFields)
{
    FEditor.BeginNew(TDateTime::Encode(2026, 7, 1), FCalendarId);
    // The recurrence kind's enum value serves directly as the index of the choice.
    FEditor.Fields().RecurrenceIndex = Domain::rkWeekly;
    ASSERT_TRUE(FEditor.Save());
    const Domain::TAppointment stored = Stored(FEditor.Appointment().Id);
    EXPECT_EQ(stored.Recurrence, Domain::rkWeekly);
    EXPECT_EQ(stored.RecurrenceInterval, 1);
    EXPECT_EQ(stored.RecurrenceRange, Domain::rrkNoEnd);
    EXPECT_EQ(stored.RecurrenceDaysOfWeek, "");
    // The count stays at 10 although the range has no end; choosing "weekly" in the list changes
    // the kind and leaves the rest at the values of a new item.
    EXPECT_EQ(stored.RecurrenceCount, 10);
}

// Saved after its start, an appointment raises no reminder for what had begun; one whose
// reminder time is still ahead, and the later occurrences of a series, keep theirs.
TEST_F(AppointmentEditorStore, AnItemSavedAfterItsStartRaisesNoReminderForWhatHadBegun)
{
    // A fixed moment in UTC, like the starts passed to save below. It is handed to the editor as a
    // clock, so the outcome doesn't depend on when the test runs.
    const TDateTime now = TDateTime::Encode(2026, 12, 29, 14, 0);
    FEditor.BindReminders(FContext->FReminderRepository, [now] { return now; });
    // Lists the reminders due at a given moment as subject and start, cut to 16 characters, which
    // ends at the minute. The blanks around the subject make the search match whole words, so an
    // empty or partly equal subject from another test isn't counted. Sorting makes the comparison
    // independent of the order the repository returns.
    const auto due = [&](TDateTime AAt) {
        std::vector<std::string> items;
        // (The profile is shared with the suite's other cases: only this case's items count.)
        for (const Domain::TReminderItem& item : FContext->FReminderRepository->GetDueReminders(AAt))
            if (std::string(" Vorbei Gleich Taeglich Ohne ").find(" " + item.Subject + " ") != std::string::npos)
                items.push_back(item.Subject + " " + item.EventUtc.ToIso8601().substr(0, 16));
        std::sort(items.begin(), items.end());
        return items;
    };
    // Takes the start in UTC and converts it, as BeginNew expects local time: 8:00 UTC goes in as
    // 9:00. A start that falls on local midnight wouldn't work here, because BeginNew would move
    // it to nine. An ASSERT in here leaves only the lambda, and the test itself goes on.
    const auto save = [&](const char* ASubject, TDateTime AStartUtc, Domain::TRecurrenceKind ARecurrence) {
        FEditor.BeginNew(Domain::UtcToLocalTime(AStartUtc), FCalendarId);
        FEditor.Fields().Subject = ASubject;
        FEditor.Fields().RecurrenceIndex = ARecurrence;
        ASSERT_TRUE(FEditor.Save());
        ASSERT_EQ(Stored(FEditor.Appointment().Id).ReminderMinutes, 15);
    };
    // With 15 minutes' notice and a clock at 14:00, the three differ in what has passed. "Vorbei"
    // began six hours ago. "Gleich" should have reminded at 13:55 but starts only at 14:10.
    // "Taeglich" began ten minutes ago, and its next occurrence reminds the following day at
    // 13:35, just before the 13:40 asked for below.
    save("Vorbei", TDateTime::Encode(2026, 12, 29, 8, 0), Domain::rkNone);
    save("Gleich", TDateTime::Encode(2026, 12, 29, 14, 10), Domain::rkNone);
    save("Taeglich", TDateTime::Encode(2026, 12, 29, 13, 50), Domain::rkDaily);
    // Half an hour later: the items that had begun when saved stay silent; the one that had
    // not begun reminds although its reminder time had passed.
    EXPECT_EQ(due(now.AddMinutes(30)), (std::vector<std::string> { "Gleich 2026-12-29T14:10" }));
    // The next day the series' next occurrence reminds as usual.
    EXPECT_EQ(due(TDateTime::Encode(2026, 12, 30, 13, 40)),
        (std::vector<std::string> { "Gleich 2026-12-29T14:10", "Taeglich 2026-12-30T13:50" }));
    // Without the reminder store (a dialog not bound to one), saving forgoes nothing.
    FEditor.BindReminders(nullptr);
    // This item began five hours before the fixed moment, just as "Vorbei" had begun, yet it turns
    // up as due because no reminder store was bound when it was saved.
    save("Ohne", TDateTime::Encode(2026, 12, 29, 9, 0), Domain::rkNone);
    EXPECT_EQ(due(now.AddMinutes(30)),
        (std::vector<std::string> { "Gleich 2026-12-29T14:10", "Ohne 2026-12-29T09:00" }));
}

// The choice lists have no entry for a reminder of 10 minutes or for "working elsewhere":
// the stored values are kept unless another entry is chosen.
TEST_F(AppointmentEditorStore, StoredValuesTheChoicesLackAreKeptUnlessAnotherIsChosen)
{
    const Domain::TAppointment item = EditStored([](Domain::TAppointment& AItem) {
        AItem.ReminderMinutes = 10;
        AItem.ShowAs = Domain::csaWorkingElsewhere;
    });
    // Five entries are listed as standard; the sixth is the stored 10 minutes, added for this item
    // so that the index has something to point at.
    ASSERT_EQ(FEditor.ReminderChoices().size(), 6u);
    EXPECT_EQ(FEditor.ReminderChoices()[static_cast<size_t>(FEditor.Fields().ReminderIndex)].Text, "10 Minuten");
    EXPECT_EQ(FEditor.ShowAsChoices()[static_cast<size_t>(FEditor.Fields().ShowAsIndex)].Text, "An anderem Ort");
    // Saved without touching either choice, so the values must survive the way through the
    // indexes.
    ASSERT_TRUE(FEditor.Save());
    EXPECT_EQ(Stored(item.Id).ReminderMinutes, 10);
    EXPECT_EQ(Stored(item.Id).ShowAs, Domain::csaWorkingElsewhere);
    FEditor.BeginEdit(Stored(item.Id));
    // The first reminder entry stands for 0 minutes and the third show-as entry for busy, as the
    // stored values below confirm.
    FEditor.Fields().ReminderIndex = 0;
    FEditor.Fields().ShowAsIndex = 2;
    ASSERT_TRUE(FEditor.Save());
    EXPECT_EQ(Stored(item.Id).ReminderMinutes, 0);
    EXPECT_EQ(Stored(item.Id).ShowAs, Domain::csaBusy);
    // The listed ones map both ways.
    FEditor.BeginEdit(Stored(item.Id));
    // Back to five: the extra entry belongs to an item whose value the list lacks, and the stored
    // 0 minutes is a listed one. Code that keeps an index across BeginEdit must expect the list to
    // change its length.
    EXPECT_EQ(FEditor.ReminderChoices().size(), 5u);
    EXPECT_EQ(FEditor.Fields().ShowAsIndex, 2);
}

TEST_F(AppointmentEditorStore, TheOrganizerShowsAsNameNameAndAddressOrAddress)
{
    struct TOrganizerCase {
        const char *Name, *Address, *Shown;
        bool Visible;
    };
    // The second row holds the same address in both fields, differing only in case, so it is shown
    // once and in the name's spelling. In the third row a name made of blanks counts as none. With
    // neither name nor address the organizer line is hidden.
    const TOrganizerCase cases[] = {
        { "Ines Berger", "ines@example.test", "Ines Berger <ines@example.test>", true },
        { "ines@example.test", "INES@example.test", "ines@example.test", true },
        { " ", "ines@example.test", "ines@example.test", true },
        { "Ines Berger", "", "Ines Berger", true },
        { "", "", "", false },
    };
    for (const TOrganizerCase& each : cases) {
        SCOPED_TRACE(each.Shown);
        // Stores and opens a new item for each row, so nothing carries over from the row before.
        EditStored([&](Domain::TAppointment& AItem) {
            AItem.IsMeeting = true;
            AItem.RequiredAttendees = "bob@example.test";
            AItem.OrganizerName = each.Name;
            AItem.OrganizerAddress = each.Address;
        });
        EXPECT_TRUE(FEditor.MeetingMode());
        EXPECT_EQ(FEditor.OrganizerText(), each.Shown);
        EXPECT_EQ(FEditor.OrganizerVisible(), each.Visible);
        // Sent from here only when no one else organises it (the calendar's account is
        // not ines@).
        EXPECT_EQ(FEditor.SaveCaption(), std::string(each.Address).empty() ? "Senden" : "Speichern &\nschließen");
    }
}

TEST_F(AppointmentEditorStore, ClearingTheOnlineMeetingKeepsTheProviderOfAnItemOnTheServer)
{
    const Domain::TAppointment onServer = EditStored([](Domain::TAppointment& AItem) {
        AItem.ServerId = "server-17";
        AItem.OnlineMeetingProvider = "teamsForBusiness";
    });
    // The tick isn't stored by itself: it is derived from the provider, which is why a stored
    // provider alone sets it.
    EXPECT_TRUE(FEditor.Fields().OnlineMeeting);
    FEditor.Fields().OnlineMeeting = false;
    ASSERT_TRUE(FEditor.Save());
    EXPECT_EQ(Stored(onServer.Id).OnlineMeetingProvider, "teamsForBusiness");
    // The same item without a ServerId. Nothing on a server holds the meeting, so clearing the
    // tick really empties the provider.
    const Domain::TAppointment local = EditStored([](Domain::TAppointment& AItem) { AItem.OnlineMeetingProvider = "teamsForBusiness"; });
    FEditor.Fields().OnlineMeeting = false;
    ASSERT_TRUE(FEditor.Save());
    EXPECT_EQ(Stored(local.Id).OnlineMeetingProvider, "");
    // Still the same open editor after a save: setting the tick again brings the provider back.
    FEditor.Fields().OnlineMeeting = true;
    ASSERT_TRUE(FEditor.Save());
    EXPECT_EQ(Stored(local.Id).OnlineMeetingProvider, "teamsForBusiness");
}

TEST_F(AppointmentEditorStore, RemovingAServerAttachmentFlagsItANewOneIsDropped)
{
    // The id is fixed first because the attachment refers to it, and the attachment has to be in
    // the store before the editor opens the item.
    Domain::TAppointment item;
    item.Id = Core::NewEntityId();
    Domain::TOutlookItemAttachment fromServer;
    fromServer.Id = Core::NewEntityId();
    fromServer.ItemId = item.Id;
    fromServer.ItemKind = "appointment";
    fromServer.FileName = "agenda.pdf";
    fromServer.SizeBytes = 12345;
    fromServer.ServerId = "att-1";
    FContext->FOutlookFeatureRepository->ReplaceItemAttachments(item.Id, "appointment", { fromServer });
    EditStored([&](Domain::TAppointment& AItem) { AItem.Id = item.Id; });
    // The size is written the German way, with a point between thousands: 12345 becomes 12.345.
    ASSERT_EQ(FEditor.AttachmentRows(), (std::vector<std::string> { "agenda.pdf  (12.345 Bytes)" }));
    const std::string file = GFolder + "/notizen.txt";
    // The temporary stream is destroyed at the end of this statement, which writes and closes the
    // file, so its three bytes are on disk when AddFiles looks at it.
    std::ofstream(file) << "abc";
    // Three paths, one new attachment: the repeated file is taken once and the file that doesn't
    // exist is left out. With the one from the server that makes two rows.
    FEditor.AddFiles({ file, file, GFolder + "/fehlt.txt" });
    ASSERT_EQ(FEditor.AttachmentRows().size(), 2u);
    EXPECT_EQ(FEditor.AttachmentRows()[1], "notizen.txt  (3 Bytes)");
    // The argument is a row number, not a position in Attachments(). The server's file stays in
    // the list, flagged for deletion, but loses its row.
    FEditor.RemoveAttachment(0);
    ASSERT_EQ(FEditor.Attachments().size(), 2u);
    EXPECT_EQ(FEditor.Attachments()[0].SyncState, Domain::oassPendingDelete);
    EXPECT_EQ(FEditor.AttachmentRows(), (std::vector<std::string> { "notizen.txt  (3 Bytes)" }));
    // Row 0 is now notizen.txt, since the flagged file at position 0 of the list has no row. It
    // was never on a server, so it is dropped outright.
    FEditor.RemoveAttachment(0);
    ASSERT_EQ(FEditor.Attachments().size(), 1u);
    EXPECT_EQ(FEditor.Attachments()[0].ServerId, "att-1");
    EXPECT_TRUE(FEditor.AttachmentRows().empty());
    // The flagged entry must be saved along with the item; if it were left out, nothing in the
    // store would still say that the server's copy has to be deleted.
    ASSERT_TRUE(FEditor.Save());
    const auto stored = FContext->FOutlookFeatureRepository->GetItemAttachments(item.Id, "appointment");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].SyncState, Domain::oassPendingDelete);
}

TEST_F(AppointmentEditorStore, AReadOnlyCalendarAllowsOnlyClosing)
{
    const Core::TEntityId shared = SaveCalendar("Teamkalender", true);
    // This item lies in the read-only calendar instead of FCalendarId, and the editor takes its
    // read-only state from there.
    const Domain::TAppointment item = EditStored([&](Domain::TAppointment& AItem) { AItem.CalendarId = shared; });
    EXPECT_TRUE(FEditor.ReadOnly());
    EXPECT_EQ(FEditor.StatusLeftText(), "Freigegebener Kalender · schreibgeschützt");
    EXPECT_FALSE(FEditor.SaveEnabled());
    EXPECT_FALSE(FEditor.AttachmentEnabled());
    EXPECT_FALSE(FEditor.Save());
    // The command is called directly, past any disabled button, so the editor itself has to refuse
    // the change.
    FEditor.PrivateCommand();
    EXPECT_FALSE(FEditor.Appointment().IsPrivate);
    // The other read-only calendar is offered disabled; the item's own one enabled.
    bool sawWritable = false;
    // The flag starts as false, so a missing "Projekte" entry fails the check as well as a
    // disabled one. If several entries carry that name, the last one decides.
    for (const TAppointmentCalendarEntry& entry : FEditor.CalendarEntries())
        if (entry.Caption == "Projekte")
            sawWritable = entry.Enabled;
    EXPECT_TRUE(sawWritable);

    // The window: every editing command off.
    ViewsTest::EnsureWidgetApplication();
    TVelAppointmentDialog dialog;
    dialog.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
        FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    dialog.BeginEdit(Stored(item.Id));
    // The name is added to the message because a failure within the loop wouldn't otherwise tell
    // which button it was.
    for (const char* name : { "SaveButton", "RecurrenceButton", "ReminderButton", "InviteAttendeesButton", "SchedulingAssistantButton",
             "FindRoomButton", "CategoriesButton", "PrivateButton", "HighPriorityButton", "LowPriorityButton", "AttachmentButton" })
        EXPECT_FALSE(dialog.Button(name)->isEnabled()) << name;
    EXPECT_TRUE(dialog.Button("CancelButton")->isEnabled());
    EXPECT_FALSE(dialog.SaveSurface()->isEnabled());
    // In Qt a disabled parent disables its children, so one check on the panel covers the fields
    // in it.
    EXPECT_FALSE(dialog.FieldPanel()->isEnabled());
    EXPECT_FALSE(dialog.OptionsRow()->isEnabled());
    // The body is read-only and not judged by its enabled state: text in a read-only edit can
    // still be selected and copied.
    EXPECT_TRUE(dialog.BodyMemo()->isReadOnly());
    EXPECT_EQ(dialog.StatusBar()->LeftText().toStdString(), "Freigegebener Kalender · schreibgeschützt");
    dialog.Unbind();
}

TEST_F(AppointmentEditorStore, AWindowShorterThanTheOpenSchedulingPanelScrollsItsRowsRatherThanLayingThemOverEachOther)
{
    ViewsTest::EnsureWidgetApplication();
    TVelAppointmentDialog dialog;
    dialog.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
        FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    dialog.BeginMeeting(TDateTime::Encode(2026, 7, 1, 10, 0), "anna@example.org", FCalendarId);
    // The same moment as the meeting's start, now in UTC: 10:00 local in July is 8:00.
    const TDateTime start = TDateTime::Encode(2026, 7, 1, 8, 0);
    Domain::TAvailabilitySlot slot;
    slot.Address = "anna@example.org";
    slot.StartUtc = start.AddHours(1);
    slot.EndUtc = start.AddHours(2);
    slot.State = Domain::avsBusy;
    // Hands the answer straight to the editor, so the panel opens without a request to a server.
    // The busy slot runs from 9:00 to 10:00 UTC and starts just as the meeting's hour ends.
    dialog.Editor().TakeAvailability({ slot }, start, start.AddHours(1), 60);
    // Lets show() lay out the window and mark it visible without putting it on a screen.
    dialog.setAttribute(Qt::WA_DontShowOnScreen, true);
    dialog.show();
    dialog.resize(760, 560);
    // Resizing and layout are finished through events; without this the positions read below could
    // still be the old ones.
    QApplication::processEvents();
    ASSERT_TRUE(dialog.SchedulingPanel()->isVisible());
    // geometry() is relative to the parent widget, so these numbers can be compared only between
    // widgets of the same parent. bottom() is the last row inside the widget, so a strict "less
    // than" already means that two neighbours share no row.
    const auto top = [](QWidget* AWidget) { return AWidget->geometry().top(); };
    const auto bottom = [](QWidget* AWidget) { return AWidget->geometry().bottom(); };
    EXPECT_LT(bottom(dialog.FieldPanel()), top(dialog.OptionsRow()));
    EXPECT_LT(bottom(dialog.OptionsRow()), top(dialog.SchedulingPanel()));
    EXPECT_LT(bottom(dialog.SchedulingPanel()), top(dialog.BodyMemo()));
    EXPECT_GE(dialog.BodyMemo()->height(), 90);
    auto* scroller = dialog.findChild<QScrollArea*>(QStringLiteral("ContentScroller"));
    ASSERT_NE(scroller, nullptr);
    // A maximum above zero means that the content is taller than the visible area, so the rows
    // have kept their height and scroll.
    EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);
    // The window's own width needs no sideways scrolling.
    EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
    dialog.hide();
    dialog.Unbind();
}

TEST_F(AppointmentEditorStore, TabReachesEveryFieldAndRibbonCommandSpaceRunsACommandCtrlSSaves)
{
    ViewsTest::EnsureWidgetApplication();
    TVelAppointmentDialog dialog;
    dialog.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
        FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    dialog.BeginMeeting(TDateTime::Encode(2026, 7, 1, 10, 0), "anna@example.org", FCalendarId);
    // Not active (the tests run without a window manager): focus as the window holds it.
    dialog.setAttribute(Qt::WA_DontShowOnScreen, true);
    dialog.show();
    // At the window's design width every ribbon group has room (a narrower ribbon drops the
    // last groups, as ribbons do).
    dialog.resize(1120, 700);
    QApplication::processEvents();
    // The walk with Tab starts here, at the first name in the list.
    dialog.SubjectEdit()->setFocus();
    // The 27 names are checked for being reached, not for their order, so a changed tab order
    // passes and a control left out of it fails.
    const std::vector<std::string> wanted { "SubjectEdit", "RequiredAttendeesEdit", "OptionalAttendeesEdit", "ResourceAttendeesEdit",
        "DateEdit", "StartTimeEdit", "AllDayCheck", "EndDateEdit", "EndTimeEdit", "ShowAsCombo", "LocationEdit", "ReminderCombo",
        "RecurrenceCombo", "CalendarCombo", "BodyMemo", "SaveSurface", "SaveButton", "CancelButton", "RecurrenceButton",
        "ReminderButton", "InviteAttendeesButton", "SchedulingAssistantButton", "FindRoomButton", "CategoriesButton", "PrivateButton",
        "HighPriorityButton", "LowPriorityButton" };
    // The named control a focused widget belongs to (a date edit's line edit is the date edit).
    const auto named = [&](QWidget* AWidget) -> std::string {
        // Climbs from the focused widget through its parents and stops below the dialog. A widget
        // that belongs to none of the wanted controls gives an empty name, which the loop below
        // passes over.
        for (QWidget* each = AWidget; each != nullptr && each != &dialog; each = each->parentWidget()) {
            const std::string name = each->objectName().toStdString();
            if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
                return name;
        }
        return {};
    };
    std::vector<std::string> reached;
    // The limit ends the walk if Tab goes round in a circle without reaching everything. Eighty
    // presses for 27 names leave room for other stops on the way.
    for (int i = 0; i < 80 && reached.size() < wanted.size(); ++i) {
        ASSERT_NE(dialog.focusWidget(), nullptr);
        const std::string name = named(dialog.focusWidget());
        if (!name.empty() && std::find(reached.begin(), reached.end(), name) == reached.end())
            reached.push_back(name);
        // Sent to whatever has the focus at this moment. The walk gets past BodyMemo only if Tab
        // moves on there; by default a plain text edit takes it as a character.
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    }
    for (const std::string& name : wanted)
        EXPECT_NE(std::find(reached.begin(), reached.end(), name), reached.end()) << name;

    // Space on a focused ribbon command runs it; Enter in a field closes nothing.
    dialog.Button("ReminderButton")->setFocus();
    QTest::keyClick(dialog.Button("ReminderButton"), Qt::Key_Space);
    // One step on from the 15 minutes of a new item.
    EXPECT_EQ(dialog.Editor().StatusText(), "Erinnerung: 30 Minuten");
    dialog.SubjectEdit()->setFocus();
    QTest::keyClicks(dialog.SubjectEdit(), "Tastatur");
    QTest::keyClick(dialog.SubjectEdit(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // The calendar was made for this test alone, so an empty year shows that Enter hasn't saved
    // anything.
    EXPECT_TRUE(FContext->FCalendarRepository->GetAppointmentsForCalendar(
                    FCalendarId, TDateTime::Encode(2026, 1, 1), TDateTime::Encode(2027, 1, 1)).empty());
    // Ctrl+S stores and closes.
    QTest::keyClick(dialog.SubjectEdit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(dialog.isVisible());
    // The window is closed but the dialog object still exists, so its editor can still name the
    // item that was saved.
    const Domain::TAppointment stored = Stored(dialog.Editor().Appointment().Id);
    EXPECT_EQ(stored.Subject, "Tastatur");
    EXPECT_TRUE(stored.IsMeeting);
    dialog.Unbind();
}

TEST_F(AppointmentEditorStore, ASaveErrorIsShownAndEveryEditKept)
{
    FEditor.BeginNew(TDateTime::Encode(2026, 7, 1), FCalendarId);
    // Noted before the save, to check at the end that nothing was stored under this id.
    const Core::TEntityId id = FEditor.Appointment().Id;
    FEditor.Fields().Subject = "Bleibt";
    FEditor.Fields().Location = "Raum 2";
    // A calendar the profile does not know.
    FEditor.Fields().CalendarIndex = -1;
    // The choice offers only known calendars, so the unknown id is written straight into the
    // editor's item. The index of -1 above picks no entry; with a valid one, Save could take the
    // calendar from the list and the error wouldn't arise.
    const_cast<Domain::TAppointment&>(FEditor.Appointment()).CalendarId = Core::NewEntityId();
    EXPECT_FALSE(FEditor.Save());
    ASSERT_EQ(FPrompts.size(), 1u);
    EXPECT_EQ(FPrompts[0].substr(0, 7), "Fehler|");
    // The status line repeats the prompt's text without its title, so the reason stays readable
    // after the prompt is closed.
    EXPECT_EQ(FEditor.StatusText(), FPrompts[0].substr(7));
    EXPECT_FALSE(FEditor.StatusText().empty());
    EXPECT_TRUE(FEditor.StatusIsError());
    // Saving must stay possible after an error, so that the user can correct the item and try
    // again.
    EXPECT_TRUE(FEditor.SaveEnabled());
    EXPECT_EQ(FEditor.Fields().Subject, "Bleibt");
    EXPECT_EQ(FEditor.Fields().Location, "Raum 2");
    Domain::TAppointment none;
    EXPECT_FALSE(FContext->FCalendarRepository->TryGetAppointment(id, none));
}

// A save cancelled while its request may have reached the server says so and keeps what
// was typed; closed without saving, the window has the resource that request may have made
// removed from the server once it shows there (a queued removal for the account's runs).
// A save that then succeeds, or a cancel before any request went, queues nothing.
TEST_F(AppointmentEditorStore, ADiscardedSaveThatMayHaveReachedTheServerIsRemovedThere)
{
    Domain::TMailAccountSettings settings;
    ASSERT_TRUE(FContext->FAccountRepository->TryGetSettings(GAccount, settings));
    // Copied before the address is changed, for the restore below.
    const Domain::TMailAccountSettings before = settings;
    settings.CalDavUrl = "https://dav.example.test/";
    Domain::TMailAccount account;
    for (const Domain::TMailAccount& each : FContext->FAccountRepository->GetAccounts())
        if (each.Id == GAccount)
            account = each;
    // An internet-mail account with a CalDAV address: its runs carry out what is queued.
    Domain::TMailAccount dav = account;
    // Only the copy is changed; the account as it was is kept for the restore.
    dav.Provider = "imap";
    FContext->FAccountRepository->SaveAccount(dav, settings);
    // The destructor writes the old account and settings back, also when an ASSERT leaves the test
    // early. Other tests use the same account and would otherwise find it with a CalDAV address.
    struct TRestore {
        Infrastructure::TVelmoraContext& Context;
        Domain::TMailAccount Account;
        Domain::TMailAccountSettings Settings;
        ~TRestore() { Context.FAccountRepository->SaveAccount(Account, Settings); }
    } restore { *FContext, account, before };
    const std::string url = "https://dav.example.test/cal/verworfen.ics";
    // Uncertain is the address a request may already have written to; an empty one means that no
    // request had left. Queued is the number of removals expected once the window has been
    // discarded.
    const struct {
        const char* Name;
        std::string Uncertain;
        bool SaveAfterwards;
        size_t Queued;
    } cases[] = {
        { "the request may have gone, then closed without saving", url, false, 1 },
        { "the request may have gone, then saved after all", url, true, 0 },
        { "cancelled before any request went", "", false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FEditor.BeginNew(TDateTime::Encode(2026, 7, 1), FCalendarId);
        FEditor.Fields().Subject = "Verworfen";
        // Save in its two halves: BeginSave gives the item to write, and FinishSave takes the
        // outcome. The write between them is left out and its outcome made up here, so no server
        // is needed.
        const std::optional<Domain::TAppointment> item = FEditor.BeginSave();
        ASSERT_TRUE(item);
        TAppointmentWriteOutcome outcome;
        outcome.Cancelled = true;
        outcome.UncertainResourceUrl = c.Uncertain;
        // A cancelled write counts as not saved, whether or not the request had gone.
        EXPECT_FALSE(FEditor.FinishSave(*item, outcome));
        EXPECT_EQ(FEditor.UncertainWrite(), !c.Uncertain.empty());
        EXPECT_EQ(FEditor.StatusText().find("womöglich schon erreicht") != std::string::npos, !c.Uncertain.empty()) << FEditor.StatusText();
        EXPECT_EQ(FEditor.Fields().Subject, "Verworfen");
        if (c.SaveAfterwards) {
            // A save that succeeds settles the open question: the item exists and is wanted, so
            // the discard below must find nothing to remove.
            EXPECT_TRUE(FEditor.Save());
        }
        FEditor.DiscardUncertainWrite();
        size_t queued = 0;
        // Counts only removals with this row's address and item, as the queue may hold other
        // entries of the account. Those found are completed, so they don't remain in the queue for
        // later tests.
        for (const Domain::TPimOperation& each : FContext->FPimOperationRepository->GetPending(GAccount))
            if (each.OperationKind == Domain::pokDeleteWhenMade && each.ServerId == url && each.EntityId == item->Id) {
                ++queued;
                FContext->FPimOperationRepository->Complete(each.Id);
            }
        EXPECT_EQ(queued, c.Queued);
    }
}

TEST_F(AppointmentEditorStore, MeetingsInALocalCalendarAskForTheInvitationMail)
{
    FEditor.BeginMeeting(TDateTime::Encode(2026, 7, 1), " bob@example.test ", FCalendarId);
    EXPECT_EQ(FEditor.RibbonCaption(), "Unbenannt – Besprechung");
    EXPECT_EQ(FEditor.Fields().RequiredAttendees, "bob@example.test");
    // Once there is a subject the caption reads "Termin" even for a meeting; "Besprechung" appears
    // only while it is untitled.
    FEditor.Prefill("Planung", "Tagesordnung");
    EXPECT_EQ(FEditor.RibbonCaption(), "Planung – Termin");
    ASSERT_TRUE(FEditor.Save());
    // The calendar has no server that could send invitations, so the editor reports the saved
    // meeting once through OnMeetingInvitation.
    ASSERT_EQ(FInvitations.size(), 1u);
    EXPECT_EQ(FInvitations[0].Subject, "Planung");
    EXPECT_TRUE(FInvitations[0].IsMeeting);
    EXPECT_TRUE(Stored(FInvitations[0].Id).IsMeeting);
    // Switched back to an appointment: no invitation.
    FEditor.BeginMeeting(TDateTime::Encode(2026, 7, 2), "bob@example.test", FCalendarId);
    // The command works as a switch: on an item that is already a meeting it goes back to a plain
    // appointment.
    FEditor.InviteAttendees();
    EXPECT_FALSE(FEditor.MeetingMode());
    ASSERT_TRUE(FEditor.Save());
    // Still the one invitation from the first half of the test.
    EXPECT_EQ(FInvitations.size(), 1u);
    EXPECT_FALSE(Stored(FEditor.Appointment().Id).IsMeeting);
}

TEST_F(AppointmentEditorStore, RibbonCommandsReportAndToggle)
{
    FEditor.BeginNew(TDateTime::Encode(2026, 7, 1), FCalendarId);
    FEditor.ReminderCommand();
    EXPECT_EQ(FEditor.StatusText(), "Erinnerung: 30 Minuten");
    // The editor has no widgets, so it names the control that should get the focus and leaves it
    // to the window to collect that name.
    EXPECT_EQ(FEditor.TakeFocusRequest(), "ReminderCombo");
    // Index 4 is the last of the five choices; the next step has to wrap round to 0 and not run
    // past the list.
    FEditor.Fields().ReminderIndex = 4;
    FEditor.ReminderCommand();
    EXPECT_EQ(FEditor.Fields().ReminderIndex, 0);
    FEditor.PrivateCommand();
    EXPECT_EQ(FEditor.StatusText(), "Der Termin ist privat.");
    FEditor.HighPriorityCommand();
    EXPECT_TRUE(FEditor.HighPriorityOn());
    // Low switches high off, since the item has a single priority.
    FEditor.LowPriorityCommand();
    EXPECT_TRUE(FEditor.LowPriorityOn());
    EXPECT_FALSE(FEditor.HighPriorityOn());
    // Stands in for the input box: it fills in the value and returns true for "accepted". The
    // outer blanks are expected to be trimmed away.
    FEditor.FPromptText = [](const std::string&, const std::string& APrompt, std::string& AValue) {
        EXPECT_EQ(APrompt, "Kategorien (durch Semikolon getrennt):");
        AValue = " Kunde; Projekt ";
        return true;
    };
    FEditor.CategoriesCommand();
    EXPECT_EQ(FEditor.StatusText(), "Kategorien: Kunde; Projekt");
    EXPECT_TRUE(FEditor.CategoriesOn());
    // The recurrence dialog gets the local times and the subject; its answer is taken.
    FEditor.Fields().Subject = " Serie ";
    // Stands in for the recurrence dialog. The item it receives carries local time in StartUtc,
    // 9:00 here, despite the field's name. The stored start further down is 7:00 UTC again, so
    // these local times must not reach the store unconverted.
    FEditor.FRunRecurrence = [](Domain::TAppointment& AItem) {
        EXPECT_EQ(AItem.Subject, "Serie");
        EXPECT_EQ(AItem.StartUtc, TDateTime::Encode(2026, 7, 1, 9, 0));
        AItem.Recurrence = Domain::rkRelativeMonthly;
        AItem.RecurrenceDaysOfWeek = "monday";
        return true;
    };
    FEditor.RecurrenceCommand();
    EXPECT_EQ(FEditor.Fields().RecurrenceIndex, Domain::rkRelativeMonthly);
    EXPECT_EQ(FEditor.StatusText(), "Serieneinstellungen wurden übernommen.");
    ASSERT_TRUE(FEditor.Save());
    const Domain::TAppointment stored = Stored(FEditor.Appointment().Id);
    EXPECT_EQ(stored.Recurrence, Domain::rkRelativeMonthly);
    EXPECT_EQ(stored.RecurrenceDaysOfWeek, "monday");
    EXPECT_EQ(stored.StartUtc, TDateTime::Encode(2026, 7, 1, 7, 0));
    EXPECT_TRUE(stored.IsPrivate);
    EXPECT_EQ(stored.Priority, Domain::mpLow);
    EXPECT_EQ(stored.Categories, "Kunde; Projekt");
    // From the wrap round to the first choice above, not from the 15 minutes of a new item.
    EXPECT_EQ(stored.ReminderMinutes, 0);
}

// A date typed over the start or end date is taken when the field is left; one that cannot
// be read leaves the date and says so below the fields until a date is taken.
TEST_F(AppointmentEditorStore, ATypedDateIsTakenAndAnUnreadableOneSaysSo)
{
    ViewsTest::EnsureWidgetApplication();
    TVelAppointmentDialog dialog;
    dialog.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
        FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    dialog.BeginNew(TDateTime::Encode(2026, 12, 29, 10, 0), FCalendarId);
    dialog.setAttribute(Qt::WA_DontShowOnScreen, true);
    dialog.show();
    QApplication::processEvents();
    auto* error = dialog.findChild<QLabel*>(QStringLiteral("DateErrorLabel"));
    ASSERT_NE(error, nullptr);
    // The rows build on each other in one window, so their order matters. The start goes to 30
    // December, then to 2 January; the end is set to 15 January; the two entries that can't be
    // used leave the start on 2 January; the last one moves it to 3 January.
    const struct {
        const char* Field;
        const char* Typed;
        QDate Want;
        bool Unreadable;
    } cases[] = {
        { "DateEdit", "30.12.2026", QDate(2026, 12, 30), false },
        { "DateEdit", "2.1.27", QDate(2027, 1, 2), false },
        { "EndDateEdit", "15.01.2027", QDate(2027, 1, 15), false },
        { "DateEdit", "31.02.2027", QDate(2027, 1, 2), true },
        { "DateEdit", "morgen", QDate(2027, 1, 2), false }, // letters are not taken at all
        { "DateEdit", "3.1.2027", QDate(2027, 1, 3), false },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.Field) + " " + each.Typed);
        auto* date = dialog.findChild<QDateEdit*>(QString::fromLatin1(each.Field));
        ASSERT_NE(date, nullptr);
        date->setFocus();
        // Selects the shown date so that the typed text replaces it instead of being mixed into
        // it.
        date->selectAll();
        QTest::keyClicks(date, QString::fromUtf8(each.Typed));
        // Leaving the field is what makes it read the text, so the date is checked only after Tab.
        QTest::keyClick(date, Qt::Key_Tab);
        EXPECT_EQ(date->date(), each.Want);
        // Asks whether the label would be seen within the dialog, independent of whether the
        // window itself is shown.
        EXPECT_EQ(error->isVisibleTo(&dialog), each.Unreadable);
        if (each.Unreadable) {
            EXPECT_NE(error->text().indexOf(QString::fromUtf8(each.Typed)), -1) << error->text().toStdString();
        }
    }
    // Ctrl+S stores what the fields show.
    QTest::keyClick(dialog.SubjectEdit(), Qt::Key_S, Qt::ControlModifier);
    // The unreadable entry must have left no trace: the last date that was taken is stored, with
    // the 10:00 it started with.
    const Domain::TAppointment stored = Stored(dialog.Editor().Appointment().Id);
    EXPECT_EQ(Domain::UtcToLocalTime(stored.StartUtc), TDateTime::Encode(2027, 1, 3, 10, 0));
    // The end typed as 15 January moved along when the start went from 2 to 3 January.
    EXPECT_EQ(Domain::UtcToLocalTime(stored.EndUtc).DateOnly(), TDateTime::Encode(2027, 1, 16));
    dialog.hide();
    dialog.Unbind();
}

// How a typed date is read: the field's format, and its short forms.
TEST(VelDateEdit, TypedDatesInTheFieldsFormat)
{
    // An invalid QDate stands for "must be refused". 29 February 2027 is refused because 2027
    // isn't a leap year, "30.12" because the year is missing, and "12/30/2026" because it doesn't
    // follow the field's format.
    const struct {
        const char* Text;
        QDate Want; // invalid: not read
    } cases[] = {
        { "30.12.2026", QDate(2026, 12, 30) },
        { " 1.2.2027 ", QDate(2027, 2, 1) },
        { "01.02.27", QDate(2027, 2, 1) },
        { "1.2.27", QDate(2027, 2, 1) },
        { "29.02.2027", QDate() },
        { "12/30/2026", QDate() },
        { "", QDate() },
        { "30.12", QDate() },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Text);
        QDate read;
        EXPECT_EQ(ReadTypedDate(QString::fromUtf8(each.Text), QStringLiteral("dd.MM.yyyy"), read), each.Want.isValid());
        // The date is compared only when one was expected; nothing is checked about the output
        // after a refusal.
        if (each.Want.isValid()) {
            EXPECT_EQ(read, each.Want);
        }
    }
}

// A two-digit year is the nearest year with those digits (50 back to 49 ahead), also in a
// field whose own format shows the year with two digits ("M/d/yy").
TEST(VelDateEdit, ATwoDigitYearIsTheNearestSuchYear)
{
    // For 2026 the range runs from 1976 to 2075. So 75 becomes 2075, 49 years ahead, while 77
    // becomes 1977, as 2077 would be 51 years ahead. Seen from 2080, 05 is 2105 and not 2005. The
    // last row has four digits and is taken as written, however far away it is.
    const struct {
        const char* Text;
        const char* Format;
        int CurrentYear;
        QDate Want;
    } cases[] = {
        { "1/4/27", "M/d/yy", 2026, QDate(2027, 1, 4) },
        { "12/31/75", "M/d/yy", 2026, QDate(2075, 12, 31) },
        { "1/1/77", "M/d/yy", 2026, QDate(1977, 1, 1) },
        { "4.1.27", "dd.MM.yyyy", 2026, QDate(2027, 1, 4) },
        { "4.1.99", "dd.MM.yyyy", 2026, QDate(1999, 1, 4) },
        { "4.1.05", "dd.MM.yyyy", 2080, QDate(2105, 1, 4) },
        { "04.01.1927", "dd.MM.yyyy", 2026, QDate(1927, 1, 4) },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Text);
        QDate read;
        // The year is passed in, so the results don't shift with the year in which the test runs.
        ASSERT_TRUE(ReadTypedDate(QString::fromUtf8(each.Text), QString::fromUtf8(each.Format), read, each.CurrentYear));
        EXPECT_EQ(read, each.Want);
    }
}

// A new start takes the end along: the item keeps its length, in the editor and in the
// window's fields, across days and within a day.
TEST_F(AppointmentEditorStore, MovingTheStartKeepsTheLength)
{
    FEditor.BeginNew(TDateTime::Encode(2027, 1, 8, 10, 0), FCalendarId);
    // StartChanged needs the old start to know how far the item moved, and writing to Fields()
    // overwrites it, so it has to be noted first.
    const TDateTime previous = FEditor.Fields().StartLocal;
    FEditor.Fields().StartLocal = TDateTime::Encode(2027, 1, 4, 10, 0);
    // Writing to the field alone doesn't move the end; this call does. The start went back four
    // days, so the end goes from 8 January 11:00 to 4 January 11:00.
    FEditor.StartChanged(previous);
    EXPECT_EQ(FEditor.Fields().EndLocal, TDateTime::Encode(2027, 1, 4, 11, 0));
    ASSERT_TRUE(FEditor.Save());
    const Domain::TAppointment stored = Stored(FEditor.Appointment().Id);
    EXPECT_EQ(stored.StartUtc, TDateTime::Encode(2027, 1, 4, 9, 0));
    EXPECT_EQ(stored.EndUtc, TDateTime::Encode(2027, 1, 4, 10, 0));

    TVelAppointmentDialog dialog;
    dialog.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
        FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    dialog.BeginNew(TDateTime::Encode(2027, 1, 8, 10, 0), FCalendarId);
    dialog.SubjectEdit()->setText(QStringLiteral("Zahnarzt"));
    // Setting the date sends Qt's change signal at once, so the end can be read on the next line
    // without handling events.
    dialog.DateEdit()->setDate(QDate(2027, 1, 4));
    EXPECT_EQ(dialog.EndDateEdit()->date(), QDate(2027, 1, 4));
    EXPECT_EQ(dialog.EndTimeEdit()->time(), QTime(11, 0));
    // From 10:00 to 14:30 are four and a half hours, which takes the end from 11:00 to 15:30 on
    // the same day.
    dialog.StartTimeEdit()->setTime(QTime(14, 30));
    EXPECT_EQ(dialog.EndDateEdit()->date(), QDate(2027, 1, 4));
    EXPECT_EQ(dialog.EndTimeEdit()->time(), QTime(15, 30));
    // What was typed elsewhere stays.
    EXPECT_EQ(dialog.SubjectEdit()->text().toStdString(), "Zahnarzt");
    dialog.Unbind();
}

// A meeting someone else organises is only saved here: its tile says so, not "Senden".
TEST_F(AppointmentEditorStore, AMeetingOrganisedBySomeoneElseIsSavedNotSent)
{
    EditStored([](Domain::TAppointment& AItem) {
        AItem.IsMeeting = true;
        AItem.RequiredAttendees = "ines@example.test";
        AItem.OrganizerName = "Chefin";
        AItem.OrganizerAddress = "chefin@other.test";
    });
    EXPECT_TRUE(FEditor.MeetingMode());
    EXPECT_EQ(FEditor.SaveCaption(), "Speichern &\nschließen");
    ASSERT_TRUE(FEditor.Save());
    // The calendar is a local one, where a meeting of the user's own would ask for an invitation
    // mail; the foreign organizer alone prevents it.
    EXPECT_TRUE(FInvitations.empty());
}

// A DAV collection goes by its own display name in the calendar choice, even one named
// like a standard folder, as in the sidebar and on its tab.
TEST_F(AppointmentEditorStore, ADavCollectionGoesByItsOwnName)
{
    Domain::TMailCalendar collection;
    collection.Id = Core::NewEntityId();
    collection.AccountId = GAccount;
    // The name and the default mark both make this look like a standard calendar, which could be
    // given a translated name. The address in ServerId is what shows it to be a DAV collection.
    collection.DisplayName = "calendar";
    collection.IsDefault = true;
    collection.ServerId = "https://dav.example.test/demo2/calendar/";
    FContext->FCalendarRepository->SaveCalendar(collection);
    FEditor.BeginNew(TDateTime::Encode(2027, 1, 8), collection.Id);
    std::vector<std::string> captions;
    for (const TAppointmentCalendarEntry& entry : FEditor.CalendarEntries())
        captions.push_back(entry.Caption);
    // Only the exact name counts. The captions are printed on failure, since "not found" alone
    // wouldn't show which name was used instead.
    EXPECT_NE(std::find(captions.begin(), captions.end(), "calendar"), captions.end()) << ::testing::PrintToString(captions);
}

// A meeting's invitation and cancellation go from the organizer's account: the account
// whose address the meeting names as organizer, else the one whose calendar holds it.
TEST_F(AppointmentEditorStore, AMeetingsMessagesGoFromItsOrganizersAccount)
{
    Domain::TMailCalendar other;
    other.Id = Core::NewEntityId();
    other.AccountId = GOtherAccount;
    other.DisplayName = "Arbeit";
    FContext->FCalendarRepository->SaveCalendar(other);
    std::string firstAddress;
    std::string otherAddress;
    // The addresses are looked up by account id and not written out here, so the test follows
    // whatever the profile was set up with.
    for (const Domain::TMailAccount& each : FContext->FAccountRepository->GetAccounts()) {
        if (each.Id == GAccount)
            firstAddress = each.EmailAddress;
        if (each.Id == GOtherAccount)
            otherAddress = each.EmailAddress;
    }
    // An empty address would turn the first row into a copy of the second, and the match by
    // organizer would go untested.
    ASSERT_FALSE(otherAddress.empty());
    Domain::TAppointment meeting;
    meeting.IsMeeting = true;
    meeting.CalendarId = other.Id;
    meeting.RequiredAttendees = "gast@example.test";
    const struct {
        Core::TEntityId Calendar;
        std::string Organizer;
        Core::TEntityId From;
    } cases[] = {
        { other.Id, otherAddress, GOtherAccount },
        { other.Id, "", GOtherAccount },
        { other.Id, "fremd@example.test", GOtherAccount },
        { FCalendarId, "  " + firstAddress + " ", GAccount },
        { FCalendarId, "", GAccount },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Organizer);
        meeting.CalendarId = each.Calendar;
        meeting.OrganizerAddress = each.Organizer;
        EXPECT_EQ(MeetingSenderAccountId(*FContext->FCalendarRepository, *FContext->FAccountRepository, meeting), each.From);
    }
}

// A new item's captions follow the title as the user types it, and go back to the untitled
// one of an appointment or a meeting when it is emptied.
TEST_F(AppointmentEditorStore, TheCaptionFollowsTheTitleAsItIsTyped)
{
    FEditor.BeginNew(TDateTime::Encode(2026, 7, 1), FCalendarId);
    ASSERT_EQ(FEditor.RibbonCaption(), "Unbenannt – Termin");
    FEditor.Fields().Subject = "Zahnarzt";
    // Fields() is plain data and reports no change, so the caption is renewed only by this call.
    // The window has to make it after every change of the title.
    FEditor.SubjectEdited();
    EXPECT_EQ(FEditor.RibbonCaption(), "Zahnarzt – Termin");
    // A title made of blanks counts as empty.
    FEditor.Fields().Subject = "  ";
    FEditor.SubjectEdited();
    EXPECT_EQ(FEditor.RibbonCaption(), "Unbenannt – Termin");
    FEditor.BeginMeeting(TDateTime::Encode(2026, 7, 1), "gast@example.test", FCalendarId);
    FEditor.Fields().Subject = "Planung";
    FEditor.SubjectEdited();
    EXPECT_EQ(FEditor.RibbonCaption(), "Planung – Termin");
    FEditor.Fields().Subject.clear();
    FEditor.SubjectEdited();
    EXPECT_EQ(FEditor.RibbonCaption(), "Unbenannt – Besprechung");

    // In the window: the title bar and the ribbon follow the keys, the edit keeps its cursor.
    ViewsTest::EnsureWidgetApplication();
    TVelAppointmentDialog dialog;
    dialog.Bind(FContext->FCalendarRepository, FContext->FAppointmentService.get(), FContext->FAccountRepository,
        FContext->FOutlookFeatureService.get(), FContext->FOutlookFeatureRepository);
    dialog.BeginNew(TDateTime::Encode(2026, 7, 1), FCalendarId);
    dialog.setAttribute(Qt::WA_DontShowOnScreen, true);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Unbenannt – Termin");
    dialog.SubjectEdit()->setFocus();
    // The keys arrive one by one, as if typed, so the title is renewed after each letter.
    QTest::keyClicks(dialog.SubjectEdit(), "Zahnarzt");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Zahnarzt – Termin");
    EXPECT_EQ(dialog.RibbonCaption().toStdString(), "Zahnarzt – Termin");
    // Typing at the front shows whether the refresh leaves the edit alone. If it wrote the text
    // back, the cursor would jump to the end after the first key, and "Neu " would come out as
    // "NZahnarzteu ".
    dialog.SubjectEdit()->setCursorPosition(0);
    QTest::keyClicks(dialog.SubjectEdit(), "Neu ");
    EXPECT_EQ(dialog.SubjectEdit()->text().toStdString(), "Neu Zahnarzt");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Neu Zahnarzt – Termin");
    dialog.hide();
    dialog.Unbind();
}
