// The recurrence dialog: the mapping between the record and the controls as tables, and
// the dialog itself for OK, the refusal, Cancel and the keys.

#include "UI/Dialogs/Appointment/RecurrenceDialog.h"

#include "../../ViewsTestSupport.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;

namespace {

// Wednesday, 11 March 2026, 10:00 (local).
Domain::TAppointment RecurrenceItem()
{
    // Both ends lie on one day and an hour apart. The start date matters most, because the form
    // derives its defaults from it: the ticked weekday, the day of the month, the month and the
    // end date.
    Domain::TAppointment item;
    item.Subject = "Jour fixe";
    item.StartUtc = TDateTime::Encode(2026, 3, 11, 10, 0);
    item.EndUtc = TDateTime::Encode(2026, 3, 11, 11, 0);
    // A count of 0 is not a usable number of occurrences; the form shows it as 1.
    item.RecurrenceCount = 0;
    // With both zones empty the form falls back to the zone that the caller passes as the default.
    item.StartTimeZone = "";
    item.EndTimeZone = "";
    return item;
}

}

TEST(RecurrenceForm, LoadsTheStoredDaysCaseInsensitivelyAndWritesThemBackPlain)
{
    // Index 0 of Days is Monday, so "Monday, wednesday" ticks 0 and 2. The start date alone would
    // tick only Wednesday, hence Monday proves that the stored text was read. Writing back gives
    // lower-case names in week order, joined by a comma without a space.
    Domain::TAppointment item = RecurrenceItem();
    item.Recurrence = Domain::rkWeekly;
    item.RecurrenceDaysOfWeek = "Monday, wednesday";
    const TRecurrenceFormValues values = RecurrenceFormFromAppointment(item, "W. Europe Standard Time");
    EXPECT_EQ(values.Days, (std::array<bool, 7> { true, false, true, false, false, false, false }));
    std::string error;
    ASSERT_TRUE(RecurrenceFormToAppointment(values, "W. Europe Standard Time", item, error));
    EXPECT_EQ(item.RecurrenceDaysOfWeek, "monday,wednesday");
}

TEST(RecurrenceForm, DefaultsOfANewItem)
{
    const TRecurrenceFormValues values = RecurrenceFormFromAppointment(RecurrenceItem(), "W. Europe Standard Time");
    // A Wednesday.
    EXPECT_EQ(values.Days, (std::array<bool, 7> { false, false, true, false, false, false, false }));
    EXPECT_EQ(values.IntervalText, "1");
    EXPECT_EQ(values.DayOfMonthText, "11");
    // The month index counts from 0, so March is 2, while the day of the month is the plain
    // calendar number.
    EXPECT_EQ(values.MonthIndex, 2);
    // The proposed end is the start date plus one year, with the time of day dropped.
    EXPECT_EQ(values.EndDate, TDateTime::Encode(2027, 3, 11));
    EXPECT_EQ(values.CountText, "1");
    EXPECT_EQ(values.StartZone, "W. Europe Standard Time");
    EXPECT_EQ(values.EndZone, "W. Europe Standard Time");
}

TEST(RecurrenceForm, NumbersAreClampedOrFallBack)
{
    struct TNumberCase {
        const char *Interval, *DayOfMonth, *Count;
        int32_t WantInterval, WantDay, WantCount;
    };
    // Intervals end up within 1 to 999, days within 1 to 31 and counts within 1 to 9999. Text that
    // is no number falls back instead: the interval and the count to 1, the day to the start's own
    // day, so "x" gives 11. Surrounding blanks do not matter, as " 7 " gives 7.
    const TNumberCase cases[] = {
        { "0", "40", "", 1, 31, 1 },
        { "1500", "0", "20000", 999, 1, 9999 },
        { " 7 ", "x", "-3", 7, 11, 1 },
        { "abc", " 15", "12", 1, 15, 12 },
    };
    for (const TNumberCase& each : cases) {
        SCOPED_TRACE(each.Interval);
        // Each row starts from a fresh item, so a number stored by the row before cannot pass for
        // a fallback.
        Domain::TAppointment item = RecurrenceItem();
        TRecurrenceFormValues values = RecurrenceFormFromAppointment(item, "UTC");
        // The daily pattern needs no weekday, so no row is refused and all three numbers can be
        // read back from the item.
        values.Pattern = Domain::rkDaily;
        values.IntervalText = each.Interval;
        values.DayOfMonthText = each.DayOfMonth;
        values.CountText = each.Count;
        std::string error;
        ASSERT_TRUE(RecurrenceFormToAppointment(values, "UTC", item, error));
        EXPECT_EQ(item.RecurrenceInterval, each.WantInterval);
        EXPECT_EQ(item.RecurrenceDayOfMonth, each.WantDay);
        EXPECT_EQ(item.RecurrenceCount, each.WantCount);
    }
}

TEST(RecurrenceForm, WeekdayPatternsNeedADayOthersDoNot)
{
    struct TDayCase {
        Domain::TRecurrenceKind Pattern;
        bool Accepted;
    };
    const TDayCase cases[] = { { Domain::rkNone, true }, { Domain::rkDaily, true }, { Domain::rkWeekly, false },
        { Domain::rkMonthly, true }, { Domain::rkYearly, true }, { Domain::rkRelativeMonthly, false },
        { Domain::rkRelativeYearly, false } };
    for (const TDayCase& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.Pattern));
        // The untouched copy is what a refused conversion is measured against.
        const Domain::TAppointment before = RecurrenceItem();
        Domain::TAppointment item = before;
        TRecurrenceFormValues values = RecurrenceFormFromAppointment(item, "UTC");
        values.Pattern = each.Pattern;
        // The form has already ticked Wednesday from the start date. Without clearing it the
        // weekly and relative patterns would be accepted.
        values.Days = {};
        // The form showed 1 for this item, so a 3 makes it visible if a refused conversion had
        // already stored the interval.
        values.IntervalText = "3";
        std::string error;
        EXPECT_EQ(RecurrenceFormToAppointment(values, "UTC", item, error), each.Accepted);
        if (each.Accepted) {
            EXPECT_EQ(item.Recurrence, each.Pattern);
            EXPECT_EQ(item.RecurrenceDaysOfWeek, "");
        } else {
            EXPECT_EQ(error, "Bitte mindestens einen Wochentag auswählen.");
            // A refusal must leave the whole record as it was, so the weekday check has to come
            // before any field is written.
            EXPECT_EQ(item, before);
        }
    }
}

TEST(RecurrenceForm, RangeEndDateZonesAndExceptions)
{
    Domain::TAppointment item = RecurrenceItem();
    item.Recurrence = Domain::rkDaily;
    // Loading accepts commas and shows one date per line; saving joins the lines with semicolons.
    // A record stored with commas therefore changes its separator on the first save.
    item.RecurrenceExceptions = "2026-03-18,2026-03-25";
    // The start zone is trimmed on loading. The empty end zone then follows the start zone and not
    // the default, which is why both show Europe/Berlin although "UTC" is passed.
    item.StartTimeZone = "  Europe/Berlin ";
    TRecurrenceFormValues values = RecurrenceFormFromAppointment(item, "UTC");
    EXPECT_EQ(values.ExceptionsText, "2026-03-18\n2026-03-25");
    EXPECT_EQ(values.StartZone, "Europe/Berlin");
    EXPECT_EQ(values.EndZone, "Europe/Berlin");
    values.RangeIndex = Domain::rrkNoEnd;
    std::string error;
    ASSERT_TRUE(RecurrenceFormToAppointment(values, "UTC", item, error));
    EXPECT_EQ(item.RecurrenceExceptions, "2026-03-18;2026-03-25");
    // "Kein Enddatum" still stores the date shown: a year after the start.
    EXPECT_EQ(item.RecurrenceRange, Domain::rrkNoEnd);
    EXPECT_EQ(item.RecurrenceEndUtc, TDateTime::Encode(2027, 3, 11));
    EXPECT_EQ(item.StartTimeZone, "Europe/Berlin");
    EXPECT_EQ(item.EndTimeZone, "Europe/Berlin");

    struct TExceptionCase {
        const char *Memo, *Stored;
    };
    // A CR LF pair counts as one line break, and breaks at either end vanish. An empty line in the
    // middle stays as an empty entry, giving ";;", and blanks inside a line are kept.
    const TExceptionCase exceptionCases[] = {
        { "2026-01-01\r\n2026-01-02\r\n", "2026-01-01;2026-01-02" },
        { "\n2026-01-01\n\n2026-01-02\r", "2026-01-01;;2026-01-02" },
        { " 2026-01-01 ", " 2026-01-01 " },
        { "\n\n", "" },
    };
    for (const TExceptionCase& each : exceptionCases) {
        SCOPED_TRACE(each.Memo);
        values.ExceptionsText = each.Memo;
        // The item still holds Europe/Berlin from the conversion above. Blank zone fields must
        // replace it with the default zone, not leave it in place.
        values.StartZone = " ";
        values.EndZone = "";
        ASSERT_TRUE(RecurrenceFormToAppointment(values, "W. Europe Standard Time", item, error));
        EXPECT_EQ(item.RecurrenceExceptions, each.Stored);
        EXPECT_EQ(item.StartTimeZone, "W. Europe Standard Time");
        EXPECT_EQ(item.EndTimeZone, "W. Europe Standard Time");
    }
}

// Pattern 0 switches everything off, even the end date that range 1 would enable. For the other
// patterns range 1 enables the end date and range 2 the count. Pattern 9 is no known value and is
// treated like 6.
TEST(RecurrenceForm, EnabledStateFollowsPatternAndRange)
{
    struct TEnabledCase {
        int Pattern, Range;
        TRecurrenceEnabledState Want;
    };
    // Interval, Days, DayOfMonth, Month, WeekIndex, Range, Exceptions, EndDate, Count
    const TEnabledCase cases[] = {
        { 0, 1, { false, false, false, false, false, false, false, false, false } },
        { 1, 0, { true, false, false, false, false, true, true, false, false } },
        { 2, 1, { true, true, false, false, false, true, true, true, false } },
        { 3, 2, { true, false, true, false, false, true, true, false, true } },
        { 4, 0, { false, false, true, true, false, true, true, false, false } },
        { 5, 0, { true, true, false, false, true, true, true, false, false } },
        { 6, 0, { false, true, false, true, true, true, true, false, false } },
        { 9, 0, { false, true, false, true, true, true, true, false, false } },
    };
    for (const TEnabledCase& each : cases) {
        SCOPED_TRACE(each.Pattern);
        EXPECT_EQ(RecurrenceEnabledStateFor(each.Pattern, each.Range), each.Want);
    }
}

TEST(RecurrenceDialogWindow, OkWritesBackARefusalPromptsAndCancelLeavesTheRecord)
{
    // Qt needs an application object before the first widget is constructed.
    ViewsTest::EnsureWidgetApplication();
    TVelRecurrenceDialog dialog;
    std::vector<std::string> prompts;
    // The hook collects title and text as one string, so the comparison below covers both the
    // wording and the number of prompts.
    dialog.FPromptError = [&](const std::string& ATitle, const std::string& AText) { prompts.push_back(ATitle + "|" + AText); };

    // A refused OK keeps the dialog open; Enter after ticking a day accepts.
    dialog.LoadFromAppointment(RecurrenceItem());
    // open() returns at once, unlike exec(), so the test can work the controls while the dialog is
    // showing.
    dialog.open();
    dialog.PatternCombo()->setCurrentIndex(Domain::rkRelativeMonthly);
    EXPECT_TRUE(dialog.WeekIndexCombo()->isEnabled());
    EXPECT_FALSE(dialog.DayOfMonthEdit()->isEnabled());
    // Check box 2 is Wednesday, ticked from the start date. With it cleared no day is left and OK
    // must refuse.
    dialog.DayCheck(2)->setChecked(false);
    dialog.OKButtonClick();
    ASSERT_EQ(prompts, (std::vector<std::string> { "Serienmuster|Bitte mindestens einen Wochentag auswählen." }));
    EXPECT_TRUE(dialog.isVisible());
    dialog.DayCheck(4)->setChecked(true);
    dialog.IntervalEdit()->setFocus();
    // The key goes to the line edit, so this also shows that Return pressed inside a field reaches
    // the dialog and accepts it.
    QTest::keyClick(dialog.IntervalEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Appointment().Recurrence, Domain::rkRelativeMonthly);
    // Only Friday is stored: the Wednesday cleared before the refusal has stayed cleared.
    EXPECT_EQ(dialog.Appointment().RecurrenceDaysOfWeek, "friday");

    // Escape cancels; the dialog's copy is not written back.
    dialog.LoadFromAppointment(RecurrenceItem());
    dialog.open();
    dialog.PatternCombo()->setCurrentIndex(Domain::rkDaily);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // open() resets the result to 0, which is also the value of Rejected. The visibility check is
    // what proves that Escape closed the dialog.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(RecurrenceDialogWindow, ExecuteLeavesTheCallersRecordOnCancel)
{
    ViewsTest::EnsureWidgetApplication();
    TVelRecurrenceDialog dialog;
    Domain::TAppointment item = RecurrenceItem();
    const Domain::TAppointment before = item;
    // Execute does not return before the dialog is closed, so the input is queued beforehand. It
    // runs once the event loop inside Execute picks it up, when the record is already loaded into
    // the controls.
    QMetaObject::invokeMethod(
        &dialog,
        [&] {
            dialog.PatternCombo()->setCurrentIndex(Domain::rkWeekly);
            dialog.IntervalEdit()->setText(QStringLiteral("4"));
            dialog.CancelButton()->click();
        },
        Qt::QueuedConnection);
    EXPECT_FALSE(dialog.Execute(item));
    EXPECT_EQ(item, before);
    // The edits are the same as in the first run and only the button differs, so the changed
    // record can be put down to OK.
    QMetaObject::invokeMethod(
        &dialog,
        [&] {
            dialog.PatternCombo()->setCurrentIndex(Domain::rkWeekly);
            dialog.IntervalEdit()->setText(QStringLiteral("4"));
            dialog.OKButton()->click();
        },
        Qt::QueuedConnection);
    EXPECT_TRUE(dialog.Execute(item));
    EXPECT_EQ(item.Recurrence, Domain::rkWeekly);
    EXPECT_EQ(item.RecurrenceInterval, 4);
    // No day was ticked by hand; Wednesday comes from the start date. The subject, which the
    // dialog does not edit, has to survive the write-back.
    EXPECT_EQ(item.RecurrenceDaysOfWeek, "wednesday");
    EXPECT_EQ(item.Subject, "Jour fixe");
}
