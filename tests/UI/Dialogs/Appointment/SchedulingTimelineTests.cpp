// The scheduling timeline: its scene (geometry and colours) as a plain function of its
// state, the click rule, and the widget's painting grabbed offscreen against golden PNGs.

#include "UI/Dialogs/Appointment/SchedulingTimeline.h"

#include "HtmlViewer/Text/QtTextBackend.h"

#include "../../ViewsTestSupport.h"

#include <QtGui/QFontInfo>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;

namespace {

// All times of these tests fall on one fixed day, so only hour and minute vary.
TDateTime TimelineAt(int AHour, int AMinute) { return TDateTime::Encode(2026, 3, 10, AHour, AMinute); }

// Leaving out the subject is meaningful: the bar is then labelled with its start time.
Domain::TAvailabilitySlot TimelineSlot(const std::string& AAddress, TDateTime AStart, TDateTime AEnd,
    Domain::TAvailabilityState AState = Domain::avsBusy, const std::string& ASubject = {})
{
    Domain::TAvailabilitySlot slot;
    slot.Address = AAddress;
    slot.StartUtc = AStart;
    slot.EndUtc = AEnd;
    slot.State = AState;
    slot.Subject = ASubject;
    return slot;
}

// The state has a range but no slots, participants or selection; tests add what they need.
TSchedulingTimelineState TimelineRange(TDateTime AFrom, TDateTime ATo)
{
    TSchedulingTimelineState state;
    state.FromUtc = AFrom;
    state.ToUtc = ATo;
    return state;
}

}

TEST(SchedulingTimelineScene, EmptySlotsDrawBackgroundSeparatorGridAndNoRows)
{
    // The label column takes 150 of the 750 units, which leaves 600 for ten hours, or 60 an hour.
    // Both ends of the range get a line, so 08:00 to 18:00 makes eleven.
    const TSchedulingTimelineState state = TimelineRange(TimelineAt(8, 0), TimelineAt(18, 0));
    const TTimelineScene scene = TimelineScene(state, 750, 145);
    EXPECT_EQ(scene.BackgroundRect.Color, 0xFFF8FAFDu);
    EXPECT_EQ(scene.BackgroundRect.Right, 750);
    ASSERT_EQ(scene.GridLines.size(), 12u); // separator + 11 hour lines
    EXPECT_EQ(scene.GridLines[0].X1, 150);
    EXPECT_EQ(scene.GridLines[0].Y1, 0);
    EXPECT_EQ(scene.GridLines[0].Opacity, 1.0);
    EXPECT_EQ(scene.GridLines[1].Y1, 26);
    EXPECT_EQ(scene.GridLines[1].Opacity, 0.8);
    EXPECT_EQ(scene.GridLines[1].Color, 0xFFD5DCE8u);
    EXPECT_EQ(scene.HourLabels.front().Text, "08:00");
    EXPECT_EQ(scene.HourLabels.back().Text, "18:00");
    EXPECT_EQ(scene.HourLabels.front().Color, 0xFF4C5564u);
    EXPECT_TRUE(scene.RowLines.empty());
    EXPECT_TRUE(scene.ParticipantLabels.empty());
    EXPECT_TRUE(scene.Bars.empty());
    EXPECT_FALSE(scene.HasSelection);
}

TEST(SchedulingTimelineScene, HourLinesOfAHalfHourStartAreClampedOntoTheLabelColumn)
{
    // 600 units of time area for 90 minutes.
    const TSchedulingTimelineState state = TimelineRange(TimelineAt(8, 30), TimelineAt(10, 0));
    const TTimelineScene scene = TimelineScene(state, 750, 145);
    ASSERT_EQ(scene.HourLabels.size(), 3u);
    EXPECT_EQ(scene.HourLabels[0].Text, "08:00");
    EXPECT_EQ(scene.HourLabels[1].Text, "09:00");
    EXPECT_EQ(scene.HourLabels[2].Text, "10:00");
    // An hour is 400 units wide here. 08:00 would fall at 150 - 200 = -50 and is clamped to 150,
    // 09:00 lies at 150 + 200 = 350 and 10:00 at the right edge.
    EXPECT_DOUBLE_EQ(scene.GridLines[1].X1, 150);
    EXPECT_DOUBLE_EQ(scene.GridLines[2].X1, 350);
    EXPECT_DOUBLE_EQ(scene.GridLines[3].X1, 750);
    // A label starts 3 units right of its line and is 52 wide, hence 353 to 405.
    EXPECT_DOUBLE_EQ(scene.HourLabels[1].Left, 353);
    EXPECT_DOUBLE_EQ(scene.HourLabels[1].Right, 405);
}

TEST(SchedulingTimelineScene, ADayOnANarrowTimelineLabelsEveryThirdHourOfTheClockButDrawsEveryHourLine)
{
    // 438 units for 24 hours: 18.25 an hour, so a label of 52 needs three hours.
    const TSchedulingTimelineState state = TimelineRange(TimelineAt(10, 0), TimelineAt(10, 0).AddHours(24));
    // Two hours are only 36.5 units, too narrow for a label; three are 54.75 and suffice.
    const TTimelineScene scene = TimelineScene(state, 588, 145);
    EXPECT_EQ(scene.GridLines.size(), 26u); // separator + 25 hour lines
    ASSERT_EQ(scene.HourLabels.size(), 8u);
    // Labels follow hours of the clock divisible by three, not steps from the start. A range from
    // 10:00 therefore begins with 12:00, two hours in, and the eighth and last label is 09:00 of
    // the next day.
    EXPECT_EQ(scene.HourLabels[0].Text, "12:00");
    EXPECT_EQ(scene.HourLabels[1].Text, "15:00");
    EXPECT_EQ(scene.HourLabels[4].Text, "00:00");
    EXPECT_EQ(scene.HourLabels[7].Text, "09:00");
    EXPECT_DOUBLE_EQ(scene.HourLabels[0].Left, 150 + 2 * 18.25 + 3);
    EXPECT_DOUBLE_EQ(scene.HourLabels[0].Right, 150 + 2 * 18.25 + 55);
    // Neighbouring labels must not overlap: the first ends at 241.5 and the second starts at
    // 244.25.
    for (size_t i = 1; i < scene.HourLabels.size(); ++i)
        EXPECT_GE(scene.HourLabels[i].Left, scene.HourLabels[i - 1].Right) << i;
}

TEST(SchedulingTimelineScene, AnEmptyRangeStillLabelsItsHour)
{
    // Start and end are equal, so there is no length to divide the width by. The scene must still
    // come out with the one hour that both ends share.
    const TSchedulingTimelineState state = TimelineRange(TimelineAt(9, 0), TimelineAt(9, 0));
    const TTimelineScene scene = TimelineScene(state, 588, 145);
    ASSERT_EQ(scene.HourLabels.size(), 1u);
    EXPECT_EQ(scene.HourLabels[0].Text, "09:00");
}

TEST(SchedulingTimelineScene, BarsTakeTheirRowStateColourAndLabel)
{
    TSchedulingTimelineState state = TimelineRange(TimelineAt(8, 0), TimelineAt(18, 0));
    // Addresses are trimmed and compared without regard to case, and the first spelling names the
    // row. The slot without an address is dropped, so five slots become two rows and four bars.
    SetTimelineAvailability(state,
        { TimelineSlot("Anna@x.de", TimelineAt(9, 0), TimelineAt(10, 0), Domain::avsBusy, "Planung"),
            TimelineSlot(" bob@x.de ", TimelineAt(11, 0), TimelineAt(12, 0), Domain::avsTentative, "  "),
            TimelineSlot("anna@X.DE", TimelineAt(13, 0), TimelineAt(14, 0), Domain::avsOutOfOffice),
            TimelineSlot("", TimelineAt(13, 0), TimelineAt(14, 0)),
            TimelineSlot("bob@x.de", TimelineAt(15, 0), TimelineAt(14, 0), static_cast<Domain::TAvailabilityState>(42)) },
        TimelineAt(8, 0), TimelineAt(18, 0), {}, {});
    ASSERT_EQ(state.Participants, (std::vector<std::string> { "Anna@x.de", "bob@x.de" }));
    const TTimelineScene scene = TimelineScene(state, 750, 145);
    // The loop below indexes four bars, so a wrong number has to stop the test here.
    ASSERT_EQ(scene.Bars.size(), 4u);
    // 60 units per hour from x = 150.
    struct TBarCase {
        double Left, Top, Right;
        uint32_t Color;
        const char* Label;
    };
    const TBarCase cases[] = {
        { 210, 30, 270, 0xFFF2A0A0, "Planung" },
        { 330, 60, 390, 0xFFFFD38A, "11:00" },
        { 450, 30, 510, 0xFFD8B4EA, "13:00" },
        // Ending before its start: 2 units wide at the start; unknown state grey.
        { 570, 60, 572, 0xFFD4D9E2, "15:00" },
    };
    // Rows are 30 high and start at 26. A bar sits 4 below the top of its row and is 22 high, so
    // the tops are 30 and 60. The 09:00 bar runs from 150 + 60 = 210 to 270. A subject of blanks
    // counts as none and gives way to the start time.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(scene.Bars[i].Left, cases[i].Left);
        EXPECT_DOUBLE_EQ(scene.Bars[i].Top, cases[i].Top);
        EXPECT_DOUBLE_EQ(scene.Bars[i].Bottom, cases[i].Top + 22);
        EXPECT_DOUBLE_EQ(scene.Bars[i].Right, cases[i].Right);
        EXPECT_EQ(scene.Bars[i].Color, cases[i].Color);
        EXPECT_EQ(scene.BarLabels[i].Text, cases[i].Label);
        EXPECT_EQ(scene.BarLabels[i].Opacity, 0.9);
    }
    ASSERT_EQ(scene.RowLines.size(), 2u);
    // The line closes its row: 26 + 2 * 30 = 86.
    EXPECT_EQ(scene.RowLines[1].Y1, 86);
    EXPECT_EQ(scene.RowLines[1].Color, 0xFFE3E7EFu);
    // Names keep a margin of 8 on both sides of the 150 units wide label column.
    EXPECT_EQ(scene.ParticipantLabels[1].Left, 8);
    EXPECT_EQ(scene.ParticipantLabels[1].Right, 142);
    EXPECT_EQ(scene.ParticipantLabels[1].Top, 56);
}

TEST(SchedulingTimelineScene, StateColours)
{
    EXPECT_EQ(TimelineBarColor(Domain::avsFree), 0xFFB7E3C5u);
    EXPECT_EQ(TimelineBarColor(Domain::avsTentative), 0xFFFFD38Au);
    EXPECT_EQ(TimelineBarColor(Domain::avsBusy), 0xFFF2A0A0u);
    EXPECT_EQ(TimelineBarColor(Domain::avsOutOfOffice), 0xFFD8B4EAu);
    EXPECT_EQ(TimelineBarColor(Domain::avsWorkingElsewhere), 0xFFA9D6F5u);
    // The unknown state has the same grey that a value outside the enumeration gets.
    EXPECT_EQ(TimelineBarColor(Domain::avsUnknown), 0xFFD4D9E2u);
}

TEST(SchedulingTimelineState, AnEmptyRangeKeepsThePreviousOneButTakesSlotsAndSelection)
{
    TSchedulingTimelineState state = TimelineRange(TimelineAt(8, 0), TimelineAt(18, 0));
    // The new range starts at 12:00, so the first pass has no length and the second runs
    // backwards. Both must be ignored.
    for (TDateTime to : { TimelineAt(12, 0), TimelineAt(6, 0) }) {
        SetTimelineAvailability(state, { TimelineSlot("a@x", TimelineAt(9, 0), TimelineAt(10, 0)) }, TimelineAt(12, 0), to,
            TimelineAt(9, 0), TimelineAt(9, 30));
        EXPECT_EQ(state.FromUtc, TimelineAt(8, 0));
        EXPECT_EQ(state.ToUtc, TimelineAt(18, 0));
        // The count is still 1 after the second pass, so slots and participants are replaced and
        // not added to.
        EXPECT_EQ(state.Slots.size(), 1u);
        EXPECT_EQ(state.Participants.size(), 1u);
        EXPECT_EQ(state.SelectedStartUtc, TimelineAt(9, 0));
        EXPECT_EQ(state.SelectedEndUtc, TimelineAt(9, 30));
    }
    // Without any range every time lies on the label column.
    TSchedulingTimelineState none;
    // A state without a range has no scale; the left edge of the time area is the answer for any
    // time.
    EXPECT_EQ(TimelineTimeToX(none, 750, TimelineAt(9, 0)), 150);
}

TEST(SchedulingTimelineClick, MovesTheSelectionByTheRule)
{
    // 10 hours over 600 units: one unit is one minute.
    struct TClickCase {
        const char* Name;
        double X;
        bool Left;
        TDateTime SelectedStart, SelectedEnd;
        bool Moved;
        TDateTime WantStart, WantEnd;
    };
    // A click is rounded down to the half hour: 227 units are 227 minutes after 08:00, or 11:47,
    // which becomes 11:30 although 12:00 is nearer. The selection keeps its length unless the
    // range ends first. At 745 the time is 17:55, rounded to 17:30, and the two hours are cut off
    // at 18:00.
    const TClickCase cases[] = {
        { "11:47 with 60 minutes", 150 + 227, true, TimelineAt(9, 0), TimelineAt(10, 0), true, TimelineAt(11, 30),
            TimelineAt(12, 30) },
        { "no selection takes 30 minutes", 150 + 227, true, {}, {}, true, TimelineAt(11, 30), TimelineAt(12, 0) },
        { "near the right edge ends at the range's end", 745, true, TimelineAt(9, 0), TimelineAt(11, 0), true,
            TimelineAt(17, 30), TimelineAt(18, 0) },
        { "left of the time area", 149, true, TimelineAt(9, 0), TimelineAt(10, 0), false, TimelineAt(9, 0),
            TimelineAt(10, 0) },
        { "another button", 400, false, TimelineAt(9, 0), TimelineAt(10, 0), false, TimelineAt(9, 0), TimelineAt(10, 0) },
    };
    for (const TClickCase& each : cases) {
        SCOPED_TRACE(each.Name);
        TSchedulingTimelineState state = TimelineRange(TimelineAt(8, 0), TimelineAt(18, 0));
        state.SelectedStartUtc = each.SelectedStart;
        state.SelectedEndUtc = each.SelectedEnd;
        // The return value says whether the selection moved. A click that does not count must also
        // leave both times as they were, which the next two checks cover.
        EXPECT_EQ(TimelineClick(state, 750, each.X, each.Left), each.Moved);
        EXPECT_EQ(state.SelectedStartUtc, each.WantStart);
        EXPECT_EQ(state.SelectedEndUtc, each.WantEnd);
    }
}

TEST(SchedulingTimelineWidget, AClickFiresTheEventAndAnotherButtonDoesNot)
{
    ViewsTest::EnsureWidgetApplication();
    TVelSchedulingTimeline timeline;
    timeline.resize(750, 145);
    int fired = 0;
    timeline.OnSelectionChanged = [&] { ++fired; };
    // Setting the selection from code must not fire the event; only a click by the user does.
    timeline.SetAvailability({}, TimelineAt(8, 0), TimelineAt(18, 0), TimelineAt(9, 0), TimelineAt(10, 0));
    EXPECT_EQ(fired, 0);
    // The right button clicks the very spot that the left one uses below, so the button alone
    // makes the difference.
    QTest::mouseClick(&timeline, Qt::RightButton, {}, QPoint(377, 50));
    EXPECT_EQ(fired, 0);
    // 100 lies in the label column, where even the left button does nothing.
    QTest::mouseClick(&timeline, Qt::LeftButton, {}, QPoint(100, 50));
    EXPECT_EQ(fired, 0);
    // 377 is 150 + 227, the 11:47 of the click table, and the selection again keeps its 60
    // minutes.
    QTest::mouseClick(&timeline, Qt::LeftButton, {}, QPoint(377, 50));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timeline.SelectedStartUtc(), TimelineAt(11, 30));
    EXPECT_EQ(timeline.SelectedEndUtc(), TimelineAt(12, 30));
}

namespace {

// The timeline painted offscreen with the pinned fonts, against golden/<name>.png. A
// pixel matches when one within a pixel of it in the other image is within 48 on every
// channel; 0.1 % may miss (text antialiasing).
//   VELMORA_UPDATE_GOLDEN=1 build/bin/UITests --gtest_filter='SchedulingTimelineGolden*'
// writes the images anew; look at them before committing.
class SchedulingTimelineGolden : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The fonts are configured first so that an
    // application started here already finds them.
    static void SetUpTestSuite()
    {
        HtmlViewer::UsePinnedFontConfiguration();
        ViewsTest::EnsureWidgetApplication();
    }

    // The check has a direction: it takes one pixel of AOne and looks for a similar one among the
    // nine around that place in AOther. Alpha is not compared.
    static bool TimelineNear(const QImage& AOne, const QImage& AOther, int AX, int AY)
    {
        const QRgb want = AOne.pixel(AX, AY);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = AX + dx;
                const int y = AY + dy;
                // At the border part of the neighbourhood lies outside the image and is skipped,
                // which leaves four candidates in a corner.
                if (x < 0 || y < 0 || x >= AOther.width() || y >= AOther.height())
                    continue;
                const QRgb got = AOther.pixel(x, y);
                // The limit is inclusive and applies to each channel alone: 200 against 152
                // matches, 200 against 151 does not.
                if (std::abs(qRed(got) - qRed(want)) <= 48 && std::abs(qGreen(got) - qGreen(want)) <= 48
                    && std::abs(qBlue(got) - qBlue(want)) <= 48)
                    return true;
            }
        return false;
    }

    // An ASSERT in here ends only this helper and not the calling test, so the call belongs at the
    // end of a test.
    static void CompareWithGolden(TVelSchedulingTimeline& ATimeline, const std::string& AName)
    {
        // QFontInfo reports the font Qt really resolved, not the one asked for. A substituted font
        // stops the comparison here instead of showing up as scattered pixel misses.
        QFontInfo info(ATimeline.font());
        ASSERT_EQ(info.family().toStdString(), "DejaVu Sans");
        // grab() renders the widget without it being shown.
        const QImage painted = ATimeline.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const std::string file = std::string(VELMORA_TEST_DATA_DIR "/Dialogs/Appointment/golden/") + AName + ".png";
        // The variable only has to exist; even an empty value or 0 rewrites the image. Nothing is
        // compared in that run.
        if (std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr) {
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            ASSERT_TRUE(painted.save(QString::fromStdString(file)));
            return;
        }
        const QImage golden = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(golden.isNull()) << file;
        // The loops use the golden size to address both images, so unequal sizes must stop here.
        ASSERT_EQ(golden.size(), painted.size());
        int misses = 0;
        // Both directions are needed. A thin line that only the painted image has goes unnoticed
        // from the golden side, because every background pixel there still finds background next
        // to it; the reverse look catches it.
        for (int y = 0; y < golden.height(); ++y)
            for (int x = 0; x < golden.width(); ++x)
                if (!TimelineNear(golden, painted, x, y) || !TimelineNear(painted, golden, x, y))
                    ++misses;
        const std::string kept = ::testing::TempDir() + AName + "-painted.png";
        // The division is in whole numbers: 588 x 145 is 85260 pixels, so 85 misses pass and 86
        // fail. The painted image is kept only on failure.
        if (misses > golden.width() * golden.height() / 1000)
            painted.save(QString::fromStdString(kept));
        EXPECT_LE(misses, golden.width() * golden.height() / 1000) << "painted image kept as " << kept;
    }
};

}

TEST_F(SchedulingTimelineGolden, Empty)
{
    TVelSchedulingTimeline timeline;
    timeline.resize(588, 145);
    // The range starts on a half hour, so the picture includes the first hour line clamped onto
    // the label column, with neither rows nor a selection.
    timeline.SetAvailability({}, TimelineAt(8, 30), TimelineAt(12, 0), {}, {});
    CompareWithGolden(timeline, "timeline-empty");
}

TEST_F(SchedulingTimelineGolden, RowsBarsAndSelection)
{
    TVelSchedulingTimeline timeline;
    timeline.resize(588, 145);
    // Two spellings of one address share a row, so four slots fill three rows. The slots without a
    // subject show their start time, and one slot has no length at all. Eight hours on 438 units
    // make 54.75 an hour.
    timeline.SetAvailability({ TimelineSlot("anna@example.org", TimelineAt(9, 0), TimelineAt(10, 30), Domain::avsBusy, "Planung"),
                                 TimelineSlot("bob@example.org", TimelineAt(8, 30), TimelineAt(9, 30), Domain::avsTentative),
                                 TimelineSlot("Anna@Example.org", TimelineAt(13, 0), TimelineAt(14, 0), Domain::avsOutOfOffice),
                                 TimelineSlot("raum3@example.org", TimelineAt(11, 0), TimelineAt(11, 0), Domain::avsFree) },
        TimelineAt(8, 0), TimelineAt(16, 0), TimelineAt(11, 30), TimelineAt(12, 30));
    CompareWithGolden(timeline, "timeline-rows");
}
