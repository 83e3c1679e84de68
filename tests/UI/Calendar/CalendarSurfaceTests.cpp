// The calendar surface: shown ranges, time-grid and month geometry, overlap columns, the
// schedule's scroll range, point to date and time, selection and drags by mouse and keys,
// colours and style overrides; the compact calendar and the calendar list's swatches.

#include "UI/Calendar/CalendarSurface.h"
#include "UI/Calendar/CompactCalendar.h"

#include "Core/Localization.h"
#include "UI/Views/Theme.h"

#include "../ViewsTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;

namespace {

// Monday, 4 March 2024.
TDateTime SurfaceAt(int ADay, int AHour = 0, int AMinute = 0) { return TDateTime::Encode(2024, 3, ADay, AHour, AMinute); }

// The surface converts no times: although the fields are named UTC, 09:00 here is drawn at the
// 09:00 line, so the expected positions follow straight from these values. The id also goes into
// the subject.
Domain::TAppointment Timed(const char* AId, TDateTime AStart, TDateTime AEnd, const char* ACalendar = "cal")
{
    Domain::TAppointment appointment;
    appointment.Id = AId;
    appointment.CalendarId = ACalendar;
    appointment.Subject = std::string("Termin ") + AId;
    appointment.StartUtc = AStart;
    appointment.EndUtc = AEnd;
    return appointment;
}

// The end is the following midnight and is exclusive: day 5 runs from 5 March 00:00 to 6 March
// 00:00 and fills one day, not two.
Domain::TAppointment AllDay(const char* AId, int ADay)
{
    Domain::TAppointment appointment = Timed(AId, SurfaceAt(ADay), SurfaceAt(ADay + 1));
    appointment.IsAllDay = true;
    return appointment;
}

// A colour of 0 means the calendar has none of its own; the id doubles as the display name.
// Read-only is a property of the calendar, so appointments get it through their CalendarId.
Domain::TMailCalendar SurfaceCalendar(const char* AId, uint32_t AColor, bool AReadOnly = false)
{
    Domain::TMailCalendar calendar;
    calendar.Id = AId;
    calendar.DisplayName = AId;
    calendar.Color = AColor;
    calendar.IsReadOnly = AReadOnly;
    return calendar;
}

// Fixture with a fresh surface per test. The widget stays hidden unless a test shows it, so
// nothing is laid out by painting; tests call UpdateLayout, mostly through Show, before they read
// hit boxes.
class CalendarSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is constructed, so this has to
        // come before make_unique.
        ViewsTest::EnsureWidgetApplication();
        surface = std::make_unique<TVelCalendarSurface>();
        // "Now" is Wednesday, 6 March 2024, 10:00.
        surface->SetClock([] { return SurfaceAt(6, 10); });
        // A Monday, so the same base date gives 4 March as the single day of the day view and as
        // the first column of the week views. The column arithmetic in the tests relies on it.
        surface->SetBaseDate(SurfaceAt(4));
    }

    // A surface of the given view and size, scrolled to AScroll.
    void Show(TVelCalendarViewMode AView, int AWidth, int AHeight, float AScroll)
    {
        // The order matters. The scroll range depends on the height, and a change to a time grid
        // or the schedule sets its own scroll position, so AScroll must come after both. The
        // layout comes last because the hit boxes depend on all three.
        surface->resize(AWidth, AHeight);
        surface->SetViewMode(AView);
        surface->SetScrollOffset(AScroll);
        surface->UpdateLayout();
    }

    // Collects every box of one appointment in layout order. There can be several, as an
    // appointment across midnight has one per day, or none, as when a month cell shows its
    // overflow line instead.
    std::vector<QRectF> HitsOf(int32_t AIndex) const
    {
        std::vector<QRectF> result;
        for (int i = 0; i < surface->HitItemCount(); ++i)
            if (surface->HitItems()[static_cast<size_t>(i)].AppointmentIndex == AIndex)
                result.push_back(surface->HitItems()[static_cast<size_t>(i)].Bounds);
        return result;
    }

    // Delivers the event synchronously, without the event queue. AButton is the button that
    // changed and AButtons those held afterwards, so a release passes no held button and a move
    // passes NoButton as the changed one.
    void Mouse(QEvent::Type AType, QPointF APoint, Qt::MouseButton AButton, Qt::MouseButtons AButtons)
    {
        QMouseEvent event(AType, APoint, surface->mapToGlobal(APoint), AButton, AButtons, Qt::NoModifier);
        QCoreApplication::sendEvent(surface.get(), &event);
    }

    // Presses, moves in two steps and releases at the target. The halfway move lets the drag start
    // before the pointer arrives: over 72 px the surface sees 36 and then 72. The second move
    // makes sure the last position is known before the release.
    void Drag(QPointF AFrom, QPointF ATo)
    {
        Mouse(QEvent::MouseButtonPress, AFrom, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, (AFrom + ATo) / 2, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, ATo, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, ATo, Qt::LeftButton, Qt::NoButton);
    }

    // Returns whether the surface took the key. A QKeyEvent starts out accepted, so false means
    // the handler ignored it on purpose and a parent widget could have it.
    bool Key(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, AKey, AModifiers);
        QCoreApplication::sendEvent(surface.get(), &event);
        return event.isAccepted();
    }

    std::unique_ptr<TVelCalendarSurface> surface;
};

}

TEST_F(CalendarSurface, ShownRangeOfEachView)
{
    // The base date carries a time of 15:00 and is no Monday, so the cases also show that the
    // range starts at midnight and that the week views go back to Monday, while day and schedule
    // start on the date itself.
    surface->SetBaseDate(SurfaceAt(14, 15)); // Thursday
    const struct {
        TVelCalendarViewMode View;
        TDateTime First;
        int Days;
    } cases[] = {
        { vcvmDay, SurfaceAt(14), 1 },
        { vcvmWorkWeek, SurfaceAt(11), 5 },
        { vcvmWeek, SurfaceAt(11), 7 },
        // 1 March 2024 is a Friday: the grid starts on Monday, 26 February.
        { vcvmMonth, TDateTime::Encode(2024, 2, 26), 42 },
        { vcvmSchedule, SurfaceAt(14), 14 },
    };
    for (const auto& c : cases) {
        surface->SetViewMode(c.View);
        EXPECT_EQ(surface->RangeStart(), c.First) << static_cast<int>(c.View);
        EXPECT_EQ(surface->DayCount(), c.Days) << static_cast<int>(c.View);
    }
}

// The share of an appointment depends on how many overlap it directly, not on the whole chain. A
// meets only B and C meets only B, so both get halves; B meets both and gets the middle third,
// from 194.33 to 325.67. Five at once are capped at four columns of 100 px, less a 2 px gap.
TEST_F(CalendarSurface, OverlapColumnsArePairwise)
{
    // W = 407, so each column share is (407 - 7) / n and the first column starts at 61.
    const struct {
        const char* Name;
        std::vector<Domain::TAppointment> Appointments;
        std::vector<float> Lefts;
        std::vector<float> Rights;
    } cases[] = {
        { "five overlapping: n = 4, the fifth covers the fourth",
            { Timed("1", SurfaceAt(4, 9), SurfaceAt(4, 12)), Timed("2", SurfaceAt(4, 9), SurfaceAt(4, 12)), Timed("3", SurfaceAt(4, 9), SurfaceAt(4, 12)),
                Timed("4", SurfaceAt(4, 9), SurfaceAt(4, 12)), Timed("5", SurfaceAt(4, 9), SurfaceAt(4, 12)) },
            { 61, 161, 261, 361, 361 }, { 159, 259, 359, 459, 459 } },
        { "A 09-10, B 09:30-10:30, C 10-11: halves and the middle third",
            { Timed("A", SurfaceAt(4, 9), SurfaceAt(4, 10)), Timed("B", SurfaceAt(4, 9, 30), SurfaceAt(4, 10, 30)), Timed("C", SurfaceAt(4, 10), SurfaceAt(4, 11)) },
            { 61, 61 + 400.0f / 3, 261 }, { 259, 61 + 800.0f / 3 - 2, 459 } },
    };
    for (const auto& c : cases) {
        surface->SetAppointments(c.Appointments);
        // The first 58 px lie left of the day column. An hour is 48 px high, so offset 336 puts
        // 07:00 at the top of the grid and the appointments from 09:00 are in view.
        Show(vcvmDay, 58 + 407, 800, 336);
        for (size_t i = 0; i < c.Lefts.size(); ++i) {
            QRectF bounds;
            ASSERT_TRUE(surface->TryGetHitBounds(static_cast<int32_t>(i), bounds)) << c.Name;
            EXPECT_NEAR(bounds.left(), c.Lefts[i], 0.01) << c.Name << " #" << i;
            EXPECT_NEAR(bounds.right(), c.Rights[i], 0.01) << c.Name << " #" << i;
        }
    }
}

TEST_F(CalendarSurface, TimedBlocksInTheGrid)
{
    // Height 1300 shows the whole day: the scroll range is empty, GridTop = 56 + 28.
    surface->SetAppointments({ Timed("short", SurfaceAt(4, 9), SurfaceAt(4, 9, 10)), Timed("night", SurfaceAt(4, 22), SurfaceAt(5, 2)),
        Timed("midnight", SurfaceAt(5, 22), SurfaceAt(6, 0)) });
    // Seven columns of 100 px after the 58 px at the left: blocks start 3 px into their column, at
    // 61 for Monday and 161 for Tuesday.
    Show(vcvmWeek, 58 + 7 * 100, 1300, 0);
    ASSERT_EQ(surface->GridTop(), 84);
    EXPECT_EQ(surface->ScrollOffset(), 0);
    // 09:00-09:10 is drawn 20 px high (as long as 25 minutes).
    ASSERT_EQ(HitsOf(0).size(), 1u);
    // The top is the grid top plus 48 px per hour, here 84 + 432 = 516.
    EXPECT_EQ(HitsOf(0)[0].top(), 84 + 9 * 48);
    // At 0.8 px per minute ten minutes would be only 8 px high; the minimum height keeps the block
    // readable and easy to hit.
    EXPECT_EQ(HitsOf(0)[0].height(), 20);
    // 22:00-02:00 is split: to the bottom of Monday (clipped at Height - 1), then from
    // Tuesday's midnight (clipped at GridTop + 1) to 02:00.
    const auto night = HitsOf(1);
    ASSERT_EQ(night.size(), 2u);
    // 22:00 lies 22 x 48 = 1056 px below the grid top and midnight 1152 px. The bottom is then
    // 1236, well above the clip at 1299, so the clip takes nothing away here.
    EXPECT_EQ(night[0], QRectF(QPointF(61, 84 + 1056), QPointF(61 + 93.0 - 2, 84 + 1152)));
    EXPECT_EQ(night[1].left(), 161);
    EXPECT_EQ(night[1].top(), 85);
    EXPECT_EQ(night[1].bottom(), 84 + 96);
    // Ending at midnight it does not reach Wednesday.
    const auto midnight = HitsOf(2);
    // The end is exclusive. If it were counted as part of the next day, a second, empty box would
    // turn up at Wednesday's midnight.
    ASSERT_EQ(midnight.size(), 1u);
    EXPECT_EQ(midnight[0].left(), 161);
}

// The band is sized for the day with the most all-day items, at 22 px a row: one row or none gives
// 28 px, and Tuesday's three give 28 + 2 x 22 = 72, whatever Thursday holds. All columns share
// this height.
TEST_F(CalendarSurface, AllDayBandFollowsTheBusiestDay)
{
    const struct {
        std::vector<Domain::TAppointment> Appointments;
        float Band;
    } cases[] = {
        { {}, 28 },
        { { AllDay("1", 5) }, 28 },
        { { AllDay("1", 5), AllDay("2", 5), AllDay("3", 5), AllDay("4", 7) }, 72 },
        // A timed appointment does not count.
        { { AllDay("1", 5), Timed("2", SurfaceAt(5, 9), SurfaceAt(5, 10)) }, 28 },
    };
    for (const auto& c : cases) {
        surface->SetAppointments(c.Appointments);
        Show(vcvmWeek, 758, 600, 336);
        EXPECT_EQ(surface->AllDayBandHeight(), c.Band);
    }
    // The third all-day item of Tuesday sits in its row of the band, in Tuesday's column.
    surface->SetAppointments(cases[2].Appointments);
    // Size and view remain from the last Show, so the new appointments need just a new layout
    // before their boxes are read.
    surface->UpdateLayout();
    // The third row starts two rows of 22 px below the first, hence the 44. Using at() makes a
    // missing box throw and fail the test instead of reading past the end.
    EXPECT_EQ(HitsOf(2).at(0), QRectF(QPointF(161, 60 + 44), QPointF(255, 79 + 44)));
}

TEST_F(CalendarSurface, MonthCellOverflow)
{
    // Height 29 + 6 x 45: H = 45, capacity max(1, floor(14 / 19)) = 1.
    surface->SetAppointments({ Timed("1", SurfaceAt(5, 9), SurfaceAt(5, 10)), Timed("2", SurfaceAt(5, 11), SurfaceAt(5, 12)),
        Timed("3", SurfaceAt(6, 9), SurfaceAt(6, 10)), Timed("feb", TDateTime::Encode(2024, 2, 27, 9), TDateTime::Encode(2024, 2, 27, 10)) });
    // Seven columns of 100 px and six rows of 45 px under a 29 px header; the first row is the
    // week of 26 February, so 5 March is row 1, column 1.
    Show(vcvmMonth, 700, 29 + 6 * 45, 0);
    // Two on Tuesday, 5 March: no item, only the overflow line.
    EXPECT_TRUE(HitsOf(0).empty());
    // A cell with more appointments than it has room for gives its single line to the overflow
    // text, so even the first of the two gets no box and can't be hit.
    EXPECT_TRUE(HitsOf(1).empty());
    // One on Wednesday fits; a day of February inside the six weeks shows its item.
    EXPECT_EQ(HitsOf(2).size(), 1u);
    EXPECT_EQ(HitsOf(3).size(), 1u);
    // The overflow line is painted in the accent colour at the place of the first item.
    const QImage image = surface->grab().toImage();
    // The place of the first item in Tuesday's cell: x from 107 to 195 and y from 102 to 119,
    // inset so that the cell's borders stay outside.
    const QRect line(QPoint(static_cast<int>(1 * 100 + 7), 29 + 45 + 28), QPoint(static_cast<int>(2 * 100 - 5), 29 + 45 + 45));
    int accent = 0;
    for (int y = line.top(); y < line.bottom(); ++y)
        for (int x = line.left(); x < line.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Grey, white and black have nearly equal red and blue, so just clearly blue pixels
            // count. Smoothed edges of the letters may drop out, which is why the test asks for
            // more than ten and not for an exact number.
            if (pixel.blue() > pixel.red() + 60)
                ++accent;
        }
    EXPECT_GT(accent, 10);
    EXPECT_EQ(Core::FormatTemplate("+%d weitere", { 2 }), "+2 weitere");
}

// A day header is 34 px high and a row 48 px, and a day without appointments still takes one row.
// The full height is 14 x 34 + 33 x 48 = 2060, so a 400 px view scrolls to 1660 at most.
TEST_F(CalendarSurface, ScheduleScrollReachesEveryRow)
{
    // 20 appointments on the first day and 13 empty days: 14 headers and 33 rows. Counting
    // each appointment once (max(20, 14) rows) would leave the last 13 rows unreachable.
    std::vector<Domain::TAppointment> appointments;
    // The string from to_string lives until the end of the statement, long enough because Timed
    // copies the text into the appointment.
    for (int i = 0; i < 20; ++i)
        appointments.push_back(Timed(std::to_string(i).c_str(), SurfaceAt(4, 8), SurfaceAt(4, 9)));
    surface->SetAppointments(appointments);
    Show(vcvmSchedule, 600, 400, 0);
    // A value far beyond the end is clamped, so reading the offset back gives the length of the
    // scroll range.
    surface->SetScrollOffset(100000);
    EXPECT_EQ(surface->ScrollOffset(), 14 * 34 + 33 * 48 - 400);

    // An appointment over three days has a row under each of them.
    surface->SetAppointments({ Timed("long", SurfaceAt(4, 9), SurfaceAt(6, 9)) });
    // No Show in between: the range has to follow the new appointments by itself. Three rows for
    // the long one and eleven for the empty days give 476 + 672 - 400 = 748, where the old list
    // allowed 1660.
    surface->SetScrollOffset(100000);
    EXPECT_EQ(surface->ScrollOffset(), 14 * 34 + (3 + 11) * 48 - 400);
}

TEST_F(CalendarSurface, ScrollOffsetIsClampedAndSmallChangesIgnored)
{
    int events = 0;
    Show(vcvmWeek, 758, 600, 336);
    // Set after Show, so that whatever Show scrolls is not counted.
    surface->OnScrollChanged = [&](QObject*) { ++events; };
    // Range: 1152 - (600 - 56 - 28) = 636.
    surface->SetScrollOffset(-50);
    EXPECT_EQ(surface->ScrollOffset(), 0);
    surface->SetScrollOffset(5000);
    EXPECT_EQ(surface->ScrollOffset(), 636);
    EXPECT_EQ(events, 2);
    surface->SetScrollOffset(636.005f);
    EXPECT_EQ(events, 2);
    // A taller surface clamps the position on resize.
    surface->show();
    // Qt holds back the resize event of a hidden widget, so without the show above the position
    // would not be clamped here. The range shrinks to 1152 - 916 = 236 and the offset drops from
    // 636 to it, which raises one more event.
    surface->resize(758, 1000);
    EXPECT_EQ(surface->ScrollOffset(), 1152 - (1000 - 56 - 28));
    EXPECT_EQ(events, 3);
}

TEST_F(CalendarSurface, PointToDateAndTime)
{
    Show(vcvmWeek, 758, 600, 0);
    const float top = surface->GridTop();
    // Its date, 20 March, must not appear in any result. Just the time of day is borrowed, where
    // the point tells a day but no time.
    const TDateTime source = SurfaceAt(20, 14, 45);
    // A slot is half an hour, 24 px high. The nearest slot wins and a tie goes to the even one: 12
    // px is 0.5 and gives slot 0, 36 px is 1.5 and gives slot 2, 60 px is 2.5 and gives slot 2
    // again. Rounding halves up would give 00:30 and 01:30 for the first and the last of these.
    const struct {
        float X, Y;
        TDateTime Expected;
    } cases[] = {
        { 60, top + 12, SurfaceAt(4, 0, 0) },   // half a slot: the tie goes to the even neighbour
        { 60, top + 30, SurfaceAt(4, 0, 30) },  // 1.25 slots
        { 60, top + 36, SurfaceAt(4, 1, 0) },   // 1.5 slots: even neighbour 2
        { 60, top + 60, SurfaceAt(4, 1, 0) },   // 2.5 slots: even neighbour 2
        { 60, top + 5000, SurfaceAt(4, 23, 30) }, // at most 23:30
        { 60, 10, SurfaceAt(4, 14, 45) },       // above the slots: the source's time
        { 158, top, SurfaceAt(5, 0) },          // second column
        { 5000, top, SurfaceAt(10, 0) },        // clamped to the last column
    };
    for (const auto& c : cases)
        EXPECT_EQ(surface->DateTimeAtPoint(c.X, c.Y, source), c.Expected) << c.X << "," << c.Y;

    // A narrow week: the column painted under the pointer.
    Show(vcvmWeek, 58 + 7 * 77, 600, 0);
    // The two points lie on either side of the border between the fourth and fifth column, 2 px
    // apart: the last pixel of Thursday and the second of Friday.
    EXPECT_EQ(surface->DateTimeAtPoint(58 + 3 * 77 + 76, top, source), SurfaceAt(7));
    EXPECT_EQ(surface->DateTimeAtPoint(58 + 4 * 77 + 1, top, source), SurfaceAt(8));

    Show(vcvmMonth, 700, 29 + 6 * 100, 0);
    // x 350 is column 3 and y 150 below the header is row 1, the week of 4 March, so the day is
    // the 7th. A month cell has no time, so the source's 14:45 is kept.
    EXPECT_EQ(surface->DateTimeAtPoint(350, 29 + 150, source), TDateTime::Encode(2024, 3, 7, 14, 45));
    Show(vcvmSchedule, 700, 600, 0);
    // The schedule is a list without a time axis, so a point there has no date and callers must be
    // ready for an empty value.
    EXPECT_TRUE(surface->DateTimeAtPoint(350, 100, source).IsNone());
}

TEST_F(CalendarSurface, ClickOnEmptySlotsSelectsHalfHours)
{
    int events = 0;
    surface->OnSelectionChanged = [&](QObject*) { ++events; };
    Show(vcvmDay, 600, 600, 0);
    const float top = surface->GridTop();
    // The same rounding as for a dragged point, with one difference: the last click, at y 40, lies
    // in the day header and selects midnight, as there is no source whose time could be kept.
    const struct {
        float Y;
        TDateTime Expected;
    } cases[] = { { top + 30, SurfaceAt(4, 0, 30) }, { top + 36, SurfaceAt(4, 1, 0) }, { top + 12, SurfaceAt(4, 0, 0) }, { 40, SurfaceAt(4) } };
    for (const auto& c : cases) {
        Mouse(QEvent::MouseButtonPress, QPointF(300, c.Y), Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, QPointF(300, c.Y), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(surface->SelectedDateTime(), c.Expected) << c.Y;
    }
    // One event per click: press and release together must not report the selection twice.
    EXPECT_EQ(events, 4);
}

TEST_F(CalendarSurface, DragMovesByHalfHoursAndResizeKeepsOrder)
{
    std::vector<std::tuple<Domain::TAppointment, TDateTime, TDateTime>> moves;
    surface->OnAppointmentMove = [&](QObject*, const Domain::TAppointment& A, TDateTime AStart, TDateTime AEnd) {
        moves.emplace_back(A, AStart, AEnd);
    };
    surface->SetAppointments({ Timed("m", SurfaceAt(4, 9, 15), SurfaceAt(4, 10, 15)), Timed("r", SurfaceAt(4, 12), SurfaceAt(4, 13)) });
    // The height shows the whole day at offset 0, so a time's y is simply the grid top plus 0.8 px
    // per minute.
    Show(vcvmDay, 600, 1300, 0);
    const float top = surface->GridTop();

    // Down by three slots from 09:20: 10:45-11:45, the minutes kept.
    const float y = top + (9 * 60 + 20) * 0.8f;
    Drag(QPointF(300, y), QPointF(300, y + 72));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(std::get<0>(moves[0]).Id, "m");
    // The event passes the appointment with its old times and the new ones beside it, so a handler
    // can tell where it came from.
    EXPECT_EQ(std::get<0>(moves[0]).StartUtc, SurfaceAt(4, 9, 15));
    EXPECT_EQ(std::get<1>(moves[0]), SurfaceAt(4, 10, 45));
    EXPECT_EQ(std::get<2>(moves[0]), SurfaceAt(4, 11, 45));
    // The surface's own entry is back as it was; only the event carries the change.
    EXPECT_EQ(surface->Appointments()[0].StartUtc, SurfaceAt(4, 9, 15));
    EXPECT_FALSE(surface->DragArmed());

    // The lower edge of 12:00-13:00 dragged above the start: 12:00-12:30.
    QRectF bounds;
    // The boxes must be current before the edge is read, since the drag above went through the
    // same surface.
    surface->UpdateLayout();
    ASSERT_TRUE(surface->TryGetHitBounds(1, bounds));
    // 3 px above the lower edge the press takes hold of the end, not of the whole block. The
    // target is 11:00, before the start, so the end stops half an hour after 12:00 instead of
    // passing it.
    Drag(QPointF(300, bounds.bottom() - 3), QPointF(300, top + 11 * 48));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(std::get<1>(moves[1]), SurfaceAt(4, 12));
    EXPECT_EQ(std::get<2>(moves[1]), SurfaceAt(4, 12, 30));

    // Less than 5 px in both directions: no drag, no event, nothing changed.
    Drag(QPointF(300, y), QPointF(304, y + 4));
    EXPECT_EQ(moves.size(), 2u);
    EXPECT_EQ(surface->Appointments()[0].StartUtc, SurfaceAt(4, 9, 15));
}

TEST_F(CalendarSurface, MonthDragKeepsTheTimeOfDay)
{
    std::vector<std::pair<TDateTime, TDateTime>> moves;
    surface->OnAppointmentMove = [&](QObject*, const Domain::TAppointment&, TDateTime AStart, TDateTime AEnd) {
        moves.emplace_back(AStart, AEnd);
    };
    // 45 minutes long and off the half hour, so a lost minute or a changed length would show in
    // the result.
    surface->SetAppointments({ Timed("m", SurfaceAt(5, 9, 15), SurfaceAt(5, 10)) });
    Show(vcvmMonth, 700, 29 + 6 * 100, 0);
    // Tuesday 5 March is row 1, column 1; two columns to the right is Thursday.
    Drag(QPointF(150, 29 + 100 + 36), QPointF(350, 29 + 100 + 50));
    // Both points are in row 1, and the 14 px between their heights mean nothing in the month,
    // where whole cells count. The move is two days.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].first, SurfaceAt(7, 9, 15));
    EXPECT_EQ(moves[0].second, SurfaceAt(7, 10));
}

TEST_F(CalendarSurface, ReadOnlyAppointmentsSelectButDoNotMove)
{
    int moves = 0;
    int opens = 0;
    surface->OnAppointmentMove = [&](QObject*, const Domain::TAppointment&, TDateTime, TDateTime) { ++moves; };
    surface->OnOpenItem = [&](QObject*) { ++opens; };
    // The surface looks up the appointment's calendar by id to learn that it is read-only, so the
    // id here and the one given to the appointment must match.
    surface->SetCalendars({ SurfaceCalendar("shared", 0xFF00AA00, true) });
    surface->SetAppointments({ Timed("ro", SurfaceAt(4, 9), SurfaceAt(4, 10), "shared") });
    Show(vcvmDay, 600, 1300, 0);
    const float y = surface->GridTop() + 9 * 48 + 10;
    Drag(QPointF(300, y), QPointF(300, y + 100));
    EXPECT_EQ(moves, 0);
    // The press still selects, which is what lets Return open the appointment below.
    EXPECT_EQ(surface->SelectedAppointmentIndex(), 0);
    EXPECT_FALSE(surface->DragArmed());
    EXPECT_TRUE(Key(Qt::Key_Return));
    EXPECT_EQ(opens, 1);
    // Hovering shows the hand.
    Mouse(QEvent::MouseMove, QPointF(300, y), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(surface->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(CalendarSurface, KeyboardMovesAndNavigation)
{
    std::vector<std::pair<TDateTime, TDateTime>> moves;
    Show(vcvmWeek, 758, 600, 336);
    surface->SetAppointments({ Timed("a", SurfaceAt(5, 9), SurfaceAt(5, 10)) });
    surface->UpdateLayout();
    QRectF bounds;
    ASSERT_TRUE(surface->TryGetHitBounds(0, bounds));
    Mouse(QEvent::MouseButtonPress, bounds.center(), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, bounds.center(), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(surface->SelectedAppointmentIndex(), 0);

    // Without a move handler Ctrl+Up is plain navigation: one day back.
    const TDateTime selected = surface->SelectedDateTime();
    EXPECT_TRUE(Key(Qt::Key_Up, Qt::ControlModifier));
    EXPECT_EQ(surface->SelectedDateTime(), selected.AddDays(-1));
    // Moving to another day by key gives up the selected appointment, so the test has to click it
    // again before trying the move keys.
    EXPECT_EQ(surface->SelectedAppointmentIndex(), -1);

    // The old box can be used again: going from Tuesday to Monday stayed in the same week, so
    // nothing on the surface has moved.
    Mouse(QEvent::MouseButtonPress, bounds.center(), Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, bounds.center(), Qt::LeftButton, Qt::NoButton);
    surface->OnAppointmentMove = [&](QObject*, const Domain::TAppointment&, TDateTime AStart, TDateTime AEnd) {
        moves.emplace_back(AStart, AEnd);
    };
    // Every case starts from 09:00-10:00 on the 5th, because the surface reports a move without
    // applying it; the order of the cases does not matter. With Ctrl the whole appointment moves
    // by a day or half an hour, with Shift added just its end moves. An end can't be moved by
    // days, so the last case is left unconsumed.
    const struct {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        bool Consumed;
        TDateTime Start, End;
    } cases[] = {
        { Qt::Key_Left, Qt::ControlModifier, true, SurfaceAt(4, 9), SurfaceAt(4, 10) },
        { Qt::Key_Right, Qt::ControlModifier, true, SurfaceAt(6, 9), SurfaceAt(6, 10) },
        { Qt::Key_Up, Qt::ControlModifier, true, SurfaceAt(5, 8, 30), SurfaceAt(5, 9, 30) },
        { Qt::Key_Down, Qt::ControlModifier, true, SurfaceAt(5, 9, 30), SurfaceAt(5, 10, 30) },
        { Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, true, SurfaceAt(5, 9), SurfaceAt(5, 10, 30) },
        { Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, true, SurfaceAt(5, 9), SurfaceAt(5, 9, 30) },
        { Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, false, {}, {} },
    };
    for (const auto& c : cases) {
        moves.clear();
        EXPECT_EQ(Key(c.Key, c.Modifiers), c.Consumed) << c.Key;
        if (c.Consumed) {
            ASSERT_EQ(moves.size(), 1u);
            EXPECT_EQ(moves[0].first, c.Start);
            EXPECT_EQ(moves[0].second, c.End);
        } else {
            EXPECT_TRUE(moves.empty());
        }
    }
    // The surface's own list stays as it was.
    EXPECT_EQ(surface->Appointments()[0].StartUtc, SurfaceAt(5, 9));

    // Shrinking a 30-minute appointment keeps it 30 minutes long.
    surface->SetAppointments({ Timed("a", SurfaceAt(5, 9), SurfaceAt(5, 9, 30)) });
    // No click is needed: the new list holds the id "a" again, so the selection carries over.
    moves.clear();
    Key(Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    // The key still raises the event although the end stays the same; handlers must accept a move
    // that changes nothing.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].second, SurfaceAt(5, 9, 30));
}

TEST_F(CalendarSurface, MonthArrowsMoveByWeeksAndFollowTheMonth)
{
    Show(vcvmMonth, 700, 600, 0);
    surface->SetSelectedDateTime(SurfaceAt(4, 9));
    EXPECT_TRUE(Key(Qt::Key_Up));
    EXPECT_EQ(surface->SelectedDateTime(), TDateTime::Encode(2024, 2, 26, 9));
    // The 26th was already visible in March's grid, but the base date follows the selection into
    // February and loses its time. The grid then starts on 29 January, the Monday before Thursday,
    // 1 February.
    EXPECT_EQ(surface->BaseDate(), TDateTime::Encode(2024, 2, 26));
    EXPECT_EQ(surface->RangeStart(), TDateTime::Encode(2024, 1, 29));
    EXPECT_TRUE(Key(Qt::Key_Right));
    EXPECT_EQ(surface->SelectedDateTime(), TDateTime::Encode(2024, 2, 27, 9));
}

TEST_F(CalendarSurface, WheelScrollsExceptInTheMonth)
{
    Show(vcvmMonth, 700, 600, 0);
    const float before = surface->ScrollOffset();
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(surface.get(), &wheel);
    EXPECT_EQ(surface->ScrollOffset(), before);
    Show(vcvmWeek, 758, 600, 100);
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(surface.get(), &down);
    // One wheel step of 120 moves by 72 px, one and a half hours, so 100 becomes 172.
    EXPECT_EQ(surface->ScrollOffset(), 172);
    // Accepting the event keeps it from also scrolling a parent widget.
    EXPECT_TRUE(down.isAccepted());
}

TEST_F(CalendarSurface, ViewChangesResetScrollAndSelection)
{
    surface->SetAppointments({ Timed("a", SurfaceAt(4, 9), SurfaceAt(4, 10)) });
    Show(vcvmWeek, 758, 600, 100);
    surface->SetViewMode(vcvmSchedule);
    EXPECT_EQ(surface->ScrollOffset(), 0);
    surface->SetViewMode(vcvmDay);
    // 336 is 7 x 48, so a time grid opens with 07:00 at the top. The height of 600 allows up to
    // 636, so this is not clamped.
    EXPECT_EQ(surface->ScrollOffset(), 336);
    surface->SetScrollOffset(50);
    surface->SetViewMode(vcvmMonth);
    // The month does not scroll and leaves the position alone.
    EXPECT_EQ(surface->ScrollOffset(), 50);
}

TEST_F(CalendarSurface, NewAppointmentsKeepTheSelectionById)
{
    int events = 0;
    surface->OnSelectionChanged = [&](QObject*) { ++events; };
    surface->SetAppointments({ Timed("a", SurfaceAt(4, 9), SurfaceAt(4, 10)), Timed("b", SurfaceAt(4, 11), SurfaceAt(4, 12)) });
    Show(vcvmDay, 600, 1300, 0);
    QRectF bounds;
    ASSERT_TRUE(surface->TryGetHitBounds(1, bounds));
    surface->SelectAt(static_cast<float>(bounds.center().x()), static_cast<float>(bounds.center().y()));
    // The click itself has reported a selection; from here on just the effect of SetAppointments
    // is counted.
    events = 0;
    // "b" moves from index 1 to 2 and gets another time, while "x" takes its old place. A
    // selection kept by index would now point to "x".
    surface->SetAppointments({ Timed("c", SurfaceAt(4, 8), SurfaceAt(4, 9)), Timed("x", SurfaceAt(4, 9), SurfaceAt(4, 10)), Timed("b", SurfaceAt(4, 13), SurfaceAt(4, 14)) });
    EXPECT_EQ(surface->SelectedAppointmentIndex(), 2);
    surface->SetAppointments({ Timed("c", SurfaceAt(4, 8), SurfaceAt(4, 9)) });
    Domain::TAppointment selected;
    EXPECT_FALSE(surface->TryGetSelectedAppointment(selected));
    EXPECT_TRUE(selected.Id.empty());
    // Neither the shifted index nor the lost selection is reported, so code that shows the
    // selection has to read it again after SetAppointments.
    EXPECT_EQ(events, 0);
}

TEST_F(CalendarSurface, AppointmentColours)
{
    // A colour of 0 counts as none, not as black, and the appointment then takes the colour of its
    // ShowAs state, as it does for an unknown calendar. A colour without alpha byte becomes
    // opaque, 0x3366CC to 0xFF3366CC, while a given alpha such as 0x80 is kept.
    surface->SetCalendars({ SurfaceCalendar("none", 0), SurfaceCalendar("rgb", 0x3366CC), SurfaceCalendar("argb", 0x803366CC) });
    auto colour = [&](const char* ACalendar, Domain::TCalendarShowAs AShowAs) {
        Domain::TAppointment appointment = Timed("x", SurfaceAt(4, 9), SurfaceAt(4, 10), ACalendar);
        appointment.ShowAs = AShowAs;
        return surface->AppointmentColor(appointment);
    };
    EXPECT_EQ(colour("rgb", Domain::csaBusy), 0xFF3366CCu);
    EXPECT_EQ(colour("argb", Domain::csaBusy), 0x803366CCu);
    EXPECT_EQ(colour("none", Domain::csaFree), 0xFF548235u);
    EXPECT_EQ(colour("unknown", Domain::csaWorkingElsewhere), 0xFF007C7Cu);
    EXPECT_EQ(colour("none", Domain::csaTentative), 0xFF8A6900u);
    EXPECT_EQ(colour("none", Domain::csaOutOfOffice), 0xFF68478Au);
    EXPECT_EQ(colour("none", Domain::csaBusy), 0xFF2B579Au);
    // The text of the higher contrast ratio: white on the light style's blues, the dark text
    // on yellow, on mid grey and on the dark style's accent (white there reads only about 3:1).
    const std::pair<uint32_t, uint32_t> texts[] = {
        { 0xFFFFF49A, 0xFF14263B }, { 0xFF2B579A, 0xFFFFFFFF }, { 0xFF1264A3, 0xFFFFFFFF }, { 0xFF68478A, 0xFFFFFFFF },
        { 0xFF909090, 0xFF14263B }, { 0xFF4F9DD3, 0xFF14263B }, { 0xFF767676, 0xFFFFFFFF },
    };
    for (const auto& [fill, text] : texts) {
        EXPECT_EQ(surface->ReadableTextColor(fill), text) << std::hex << fill;
        // Being the better of two texts is not enough by itself; the ratio must also reach 4.5 on
        // each fill. The two greys lie on either side of the point where the choice changes.
        EXPECT_GE(ContrastRatio(surface->ReadableTextColor(fill), fill), 4.5) << std::hex << fill;
    }
}

TEST_F(CalendarSurface, StyleColoursWinOverThePalette)
{
    TVelCalendarStyle style;
    style.Accent = 0xFFAA0000;
    surface->SetStyle(style);
    // Called after SetStyle on purpose: a palette that simply overwrote the colours would replace
    // the accent here.
    surface->ApplyPalette(0xFF101010, 0xFF202020, 0xFFEEEEEE, 0xFFAAAAAA, 0xFF333333, 0xFF264F78, 0xFF2A3038, 0xFF00FF00);
    EXPECT_EQ(surface->AccentColor(), 0xFFAA0000u);
    // Colours the style leaves alone come from the palette: the month header band.
    Show(vcvmMonth, 300, 300, 0);
    // A pixel 2 px below the top edge is inside the 29 px header band and close enough to its edge
    // to miss the weekday names.
    EXPECT_EQ(surface->grab().toImage().pixel(150, 2), 0xFF202020u);
}

TEST_F(CalendarSurface, FitTextShortensWithEllipsis)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    // The ends are trimmed, and the carriage return and line feed become one space each, which is
    // why two spaces remain in the middle.
    EXPECT_EQ(TVelCalendarSurface::FitText("  Team\r\nrunde ", 500, font), "Team  runde");
    // At 4 px there is no point in cutting and the text comes back whole, so callers can't rely on
    // the result fitting. At 5 px, below, it is cut.
    EXPECT_EQ(TVelCalendarSurface::FitText("Quartalsbesprechung", 4, font), "Quartalsbesprechung");
    const std::string cut = TVelCalendarSurface::FitText("Quartalsbesprechung mit allen", 60, font);
    EXPECT_LT(cut.size(), std::string("Quartalsbesprechung mit allen").size());
    // The ellipsis takes three bytes in UTF-8, and substr counts bytes.
    EXPECT_EQ(cut.substr(cut.size() - 3), "…");
    EXPECT_LE(QFontMetricsF(font).horizontalAdvance(QString::fromStdString(cut)), 60);
    // At least one character and the ellipsis, even when that does not fit.
    EXPECT_EQ(TVelCalendarSurface::FitText("Wochenende", 5, font), "W…");
}

TEST_F(CalendarSurface, RefreshCurrentTimeOnlyWhenTodayIsShown)
{
    // The clock stands at 6 March, 10:00. Month and schedule hold that day as well but must not
    // repaint for the passing time.
    const struct {
        TVelCalendarViewMode View;
        TDateTime Base;
        bool Repaints;
    } cases[] = {
        { vcvmWeek, SurfaceAt(4), true }, { vcvmDay, SurfaceAt(6), true }, { vcvmDay, SurfaceAt(7), false },
        { vcvmMonth, SurfaceAt(4), false }, { vcvmSchedule, SurfaceAt(6), false },
    };
    for (const auto& c : cases) {
        surface->SetViewMode(c.View);
        surface->SetBaseDate(c.Base);
        // The setters above may ask for repaints themselves, so the count is taken after them.
        const int before = surface->RepaintRequests();
        surface->RefreshCurrentTime();
        EXPECT_EQ(surface->RepaintRequests() > before, c.Repaints) << static_cast<int>(c.View);
    }
}

TEST(CompactCalendar, FontSizeClampsAndOpacity)
{
    ViewsTest::EnsureWidgetApplication();
    TVelCompactCalendar calendar;
    const QFont styleFont = calendar.DayFont();
    // Sizes are held between 6 and 32; a negative one becomes 0, which stands for the style's own
    // font.
    const struct {
        float Value;
        float Stored;
    } cases[] = { { 40, 32 }, { 3, 6 }, { -1, 0 }, { 9.5f, 9.5f } };
    for (const auto& c : cases) {
        calendar.SetCompactFontSize(c.Value);
        EXPECT_EQ(calendar.CompactFontSize(), c.Stored) << c.Value;
    }
    calendar.SetCompactFontSize(0);
    // Back at 0 the original font must return, not the last explicit size of 9.5.
    EXPECT_EQ(calendar.DayFont(), styleFont);
    // Opacity has a floor of 0.72, so faded days stay legible.
    EXPECT_EQ(TVelCompactCalendar::DayOpacity(0.4f), 0.72f);
    EXPECT_EQ(TVelCompactCalendar::DayOpacity(1.0f), 1.0f);
    // The palette colour replaces the style's once it is pushed.
    TVelCalendarStyle style;
    style.Text = 0xFF123456;
    calendar.SetStyle(style);
    EXPECT_EQ(calendar.DayTextColor(), 0xFF123456u);
    // The reverse of the surface, where the style's colours win: in the compact calendar a pushed
    // palette colour replaces the style's.
    calendar.ApplyPalette(0xFFE6EAF0);
    EXPECT_EQ(calendar.DayTextColor(), 0xFFE6EAF0u);
}

TEST(CalendarListBox, SwatchesAreAlwaysVisible)
{
    ViewsTest::EnsureWidgetApplication();
    const struct {
        uint32_t Color;
        QRgb Centre;
    } cases[] = {
        { 0, 0xFF2B579A },
        // A stored colour without alpha byte is drawn opaque, not invisible.
        { 0x3366CC, 0xFF3366CC },
        { 0xFF00AA00, 0xFF00AA00 },
    };
    TVelCalendarListBox list;
    for (const auto& c : cases) {
        QListWidgetItem* item = list.AddCalendar("Kalender", c.Color);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), QStringLiteral("Kalender"));
        const QImage swatch = TVelCalendarListBox::CalendarSwatch(c.Color);
        EXPECT_EQ(swatch.size(), QSize(11, 11));
        // The centre is clear of the rounded corners and shows the fill itself. Colour 0 falls
        // back to the blue that busy appointments without a calendar colour have.
        EXPECT_EQ(swatch.pixel(5, 5), c.Centre) << std::hex << c.Color;
        EXPECT_EQ(qAlpha(swatch.pixel(0, 0)) < 255, true); // rounded corner
    }
    // Equal names are not merged; each call adds its own entry.
    EXPECT_EQ(list.count(), 3);
}
