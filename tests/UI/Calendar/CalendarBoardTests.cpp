// The calendar board: panes per calendar, overlays and separations (by call and by
// dropping tab headers), the pane layout across new calendar lists, appointment routing,
// scroll synchronisation without echo, closing, captions and colours.

#include "UI/Calendar/CalendarBoard.h"

#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"

#include "../ViewsTestSupport.h"
#include "../../include/TextRecordingDevice.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;

namespace {

// The default colour has a full alpha byte; the colour test passes values without one.
Domain::TMailCalendar Calendar(const char* AId, const char* AName, uint32_t AColor = 0xFF3399FF)
{
    Domain::TMailCalendar calendar;
    calendar.Id = AId;
    calendar.DisplayName = AName;
    calendar.Color = AColor;
    return calendar;
}

// The subject repeats the id. The hour lies on the Monday that the fixture uses as base date, so
// the appointment falls in the week on show.
Domain::TAppointment Appointment(const char* AId, const char* ACalendar)
{
    Domain::TAppointment appointment;
    appointment.Id = AId;
    appointment.CalendarId = ACalendar;
    appointment.Subject = AId;
    appointment.StartUtc = TDateTime::Encode(2024, 3, 4, 9);
    appointment.EndUtc = TDateTime::Encode(2024, 3, 4, 10);
    return appointment;
}

using TLayout = TVelCalendarPaneLayout;

// Each test gets a new board showing one week with the calendars A, B and C, and starts from the
// layout { A }, { B }, { C }. The drop helpers call the board's drag methods directly, in the
// order of a real drag, so no mouse or system drag is needed.
class CalendarBoard : public ::testing::Test {
public:
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        board = std::make_unique<TVelCalendarBoard>();
        // A fixed clock within the shown week keeps the results independent of the day the tests
        // run.
        board->SetClock([] { return TDateTime::Encode(2024, 3, 6, 10); });
        board->resize(1200, 700);
        // The tests read widths of surfaces and header strips, so the board gets a size and is
        // shown before the calendars arrive.
        board->show();
        board->SetViewMode(vcvmWeek);
        board->SetBaseDate(TDateTime::Encode(2024, 3, 4));
        board->SetCalendars({ Calendar("A", "Anna"), Calendar("B", "Büro"), Calendar("C", "Chor") });
    }

    void TearDown() override
    {
        // The board goes first and the events are processed after it, so that nothing it left in
        // the queue runs during the next test.
        board.reset();
        QCoreApplication::processEvents();
    }

    // Runs the jobs the board queued for after the current event.
    static void RunQueued() { QCoreApplication::processEvents(); }

    // What the pane surface and the tab header hand the board when a tab is dropped on
    // them, then the end of the drag.
    void DropOnSurface(const char* ASource, int APane, double AX)
    {
        // The caller owns the drag data, and it has to outlive both the drag-over and the drop
        // call.
        std::unique_ptr<QMimeData> data(board->TabDragData(ASource));
        TVelCalendarPaneSurface* surface = board->Pane(APane).Surface;
        EXPECT_TRUE(board->SurfaceDragOver(data.get(), surface));
        // Only the x position varies between the cases: it decides whether the calendar lands left
        // or right of the pane.
        board->SurfaceDragDrop(data.get(), surface, QPointF(AX, 100));
        board->HeaderDragEnd();
        // The layout change may still be queued at this point, so a caller could not check the
        // layout without this step.
        RunQueued();
    }

    // Dropping on a tab header overlays the calendar with that tab's calendar, whereas a drop on a
    // surface gives it a pane of its own. ATab must be a valid index, since at() throws otherwise.
    void DropOnHeader(const char* ASource, int APane, int ATab)
    {
        std::unique_ptr<QMimeData> data(board->TabDragData(ASource));
        TVelCalendarTabHeader* header = board->Pane(APane).Tabs.at(static_cast<size_t>(ATab))->Header;
        EXPECT_TRUE(board->HeaderDragOver(data.get(), header));
        board->HeaderDragDrop(data.get(), header);
        board->HeaderDragEnd();
        RunQueued();
    }

    std::unique_ptr<TVelCalendarBoard> board;
};

}

TEST(CalendarPaneLayout, OperationsKeepTheInvariants)
{
    // The outer list holds the panes from left to right, the inner one the calendars of a pane in
    // tab order. Here B leads the first pane with A laid over it.
    const TLayout start { { "B", "A" }, { "C" } };
    // A change that returns false must leave the layout as it was, hence start as the expected
    // value in those cases. In the last case C's old pane disappears, and its new one is placed
    // before the pane that holds B.
    const struct {
        const char* Name;
        std::function<bool(TLayout&)> Change;
        bool Result;
        TLayout Expected;
    } cases[] = {
        { "overlay onto another pane", [](TLayout& L) { return CalendarPaneLayout::Overlay(L, "C", "B"); }, true,
            { { "B", "C", "A" } } },
        { "overlay within the pane moves after the target",
            [](TLayout& L) { return CalendarPaneLayout::Overlay(L, "B", "A"); }, true, { { "A", "B" }, { "C" } } },
        { "overlay onto itself", [](TLayout& L) { return CalendarPaneLayout::Overlay(L, "A", "A"); }, false, start },
        { "overlay of an unknown id", [](TLayout& L) { return CalendarPaneLayout::Overlay(L, "X", "A"); }, false, start },
        { "separate", [](TLayout& L) { return CalendarPaneLayout::Separate(L, "A"); }, true, { { "B" }, { "A" }, { "C" } } },
        { "separate a lone calendar", [](TLayout& L) { return CalendarPaneLayout::Separate(L, "C"); }, false, start },
        { "move lone onto its own pane", [](TLayout& L) { return CalendarPaneLayout::MoveToNewPane(L, "C", "C", true); },
            false, start },
        { "move lone left of another pane, index shifts",
            [](TLayout& L) { return CalendarPaneLayout::MoveToNewPane(L, "C", "B", false); }, true,
            { { "C" }, { "B", "A" } } },
    };
    for (const auto& c : cases) {
        // Each case changes its own copy, so the cases do not depend on their order.
        TLayout layout = start;
        EXPECT_EQ(c.Change(layout), c.Result) << c.Name;
        EXPECT_EQ(layout, c.Expected) << c.Name;
    }
    // A new calendar list keeps overlays and order, drops what is gone, appends what is new.
    EXPECT_EQ(CalendarPaneLayout::Rebuild(start, { Calendar("A", "a"), Calendar("C", "c") }), (TLayout { { "A" }, { "C" } }));
    // The existing layout outranks the order of the new list: D comes first in the list but is
    // appended last, and B stays ahead of A.
    EXPECT_EQ(CalendarPaneLayout::Rebuild(start, { Calendar("D", "d"), Calendar("A", "a"), Calendar("B", "b"), Calendar("C", "c") }),
        (TLayout { { "B", "A" }, { "C" }, { "D" } }));
}

TEST_F(CalendarBoard, EveryCalendarInAPaneOfItsOwn)
{
    EXPECT_EQ(board->PaneCount(), 3);
    EXPECT_EQ(board->CalendarCount(), 3);
    EXPECT_EQ(board->CurrentPaneLayout(), (TLayout { { "A" }, { "B" }, { "C" } }));
    EXPECT_EQ(board->ActiveCalendarId(), "A");
    for (int p = 0; p < 3; ++p) {
        // A single calendar needs no tabs. isHidden() asks for the strip's own state, so a hidden
        // parent would not make this pass.
        EXPECT_TRUE(board->Pane(p).HeaderStrip->isHidden());
        velDockManager::TvelDockPanel* panel = board->DockManager()->FindPanel(board->Pane(p).DockPanelId);
        // The panel is dereferenced next, so a failed lookup has to end the test here.
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->CanClose());
        EXPECT_EQ(panel->Caption(), board->Pane(p).Tabs.front()->Calendar.DisplayName);
    }
    // The panel id is built from the id of the calendar in the pane, not from the pane's position.
    EXPECT_EQ(board->Pane(1).DockPanelId, "calendar-pane-B");
}

TEST_F(CalendarBoard, OverlayAndSeparate)
{
    // The first argument moves and the second is the target: A leaves its pane, which disappears,
    // and is placed after B. The moved calendar becomes the active one.
    ASSERT_TRUE(board->OverlayCalendar("A", "B"));
    EXPECT_EQ(board->CurrentPaneLayout(), (TLayout { { "B", "A" }, { "C" } }));
    EXPECT_EQ(board->PaneCount(), 2);
    EXPECT_EQ(board->CalendarCount(), 3);
    // The caption names the first calendar and counts the others laid over it.
    EXPECT_EQ(board->PaneCaption(0), "Büro + 1");
    EXPECT_FALSE(board->Pane(0).HeaderStrip->isHidden());
    EXPECT_EQ(board->ActiveCalendarId(), "A");
    // A pane with several calendars cannot be closed as a whole; its tabs have close buttons of
    // their own.
    EXPECT_FALSE(board->DockManager()->FindPanel(board->Pane(0).DockPanelId)->CanClose());
    // The two tab headers share the strip; the last takes what is left.
    const auto& tabs = board->Pane(0).Tabs;
    const int stripWidth = board->Pane(0).HeaderStrip->width();
    EXPECT_EQ(tabs[0]->Header->x(), 0);
    EXPECT_EQ(tabs[1]->Header->x() + tabs[1]->Header->width(), stripWidth);
    // An odd strip width does not divide evenly, so the first tab may be off by up to one pixel.
    EXPECT_NEAR(tabs[0]->Header->width(), stripWidth / 2.0, 1);

    // The separated calendar gets a pane directly to the right of the one it left, ahead of C.
    ASSERT_TRUE(board->SeparateCalendar("A"));
    EXPECT_EQ(board->CurrentPaneLayout(), (TLayout { { "B" }, { "A" }, { "C" } }));
    EXPECT_EQ(board->ActiveCalendarId(), "A");
    // A is alone in its pane by now, so there is nothing to separate and the call reports no
    // change.
    EXPECT_FALSE(board->SeparateCalendar("A"));
    EXPECT_FALSE(board->OverlayCalendar("A", "A"));
    EXPECT_FALSE(board->OverlayCalendar("X", "A"));
    EXPECT_EQ(board->CurrentPaneLayout(), (TLayout { { "B" }, { "A" }, { "C" } }));
}

TEST_F(CalendarBoard, NewCalendarListsKeepTheLayout)
{
    board->OverlayCalendar("A", "B");
    // B leaves the list although it led the pane. A keeps the pane's place, so the layout goes
    // from { B, A }, { C } to { A }, { C }.
    board->SetCalendars({ Calendar("A", "Anna"), Calendar("C", "Chor") });
    EXPECT_EQ(board->CurrentPaneLayout(), (TLayout { { "A" }, { "C" } }));
    board->OverlayCalendar("A", "C");
    // B returns as a new calendar. Its former place is not remembered, so it is appended before D,
    // in list order, while C and A stay together.
    board->SetCalendars({ Calendar("A", "Anna"), Calendar("B", "Büro"), Calendar("C", "Chor"), Calendar("D", "Dora") });
    EXPECT_EQ(board->CurrentPaneLayout(), (TLayout { { "C", "A" }, { "B" }, { "D" } }));
    // The active calendar stays active.
    EXPECT_EQ(board->ActiveCalendarId(), "A");

    // An empty list removes all panes and clears the active calendar.
    board->SetCalendars({});
    EXPECT_EQ(board->PaneCount(), 0);
    EXPECT_EQ(board->CalendarCount(), 0);
    EXPECT_EQ(board->ActiveCalendarId(), "");
    Domain::TAppointment appointment;
    EXPECT_FALSE(board->TryGetSelectedAppointment(appointment));
    // The board holds the selected time itself, so it can be set and read back without a pane.
    board->SetSelectedDateTime(TDateTime::Encode(2024, 3, 8, 11));
    EXPECT_EQ(board->SelectedDateTime(), TDateTime::Encode(2024, 3, 8, 11));
}

TEST_F(CalendarBoard, TabDropsOverlayAndSeparate)
{
    // Every case starts from { B, A }, { C } and drags A. Dropping A on the right half of its own
    // pane gives the same layout as releasing it outside.
    const struct {
        const char* Name;
        // The drop gets the fixture and reads pane widths when it runs, because the panes are
        // built anew for each case.
        std::function<void(CalendarBoard&)> Drop;
        TLayout Expected;
    } cases[] = {
        { "left half of C", [](CalendarBoard& T) { T.DropOnSurface("A", 1, 10); }, { { "B" }, { "A" }, { "C" } } },
        { "right half of C", [](CalendarBoard& T) { T.DropOnSurface("A", 1, T.board->Pane(1).Surface->width() - 10.0); },
            { { "B" }, { "C" }, { "A" } } },
        { "left half of its own pane", [](CalendarBoard& T) { T.DropOnSurface("A", 0, 10); }, { { "A" }, { "B" }, { "C" } } },
        { "right half of its own pane",
            [](CalendarBoard& T) { T.DropOnSurface("A", 0, T.board->Pane(0).Surface->width() - 10.0); },
            { { "B" }, { "A" }, { "C" } } },
        { "on B's tab header", [](CalendarBoard& T) { T.DropOnHeader("A", 0, 0); }, { { "B", "A" }, { "C" } } },
        // Released outside the board's headers and surfaces: a pane of its own on the right.
        { "outside", [](CalendarBoard& T) {
             T.board->TabDragStarted(T.board->Pane(0).Tabs[1]->Header);
             // The drag ends without a drop before it, and that alone makes the board separate the
             // calendar.
             T.board->HeaderDragEnd();
             T.RunQueued();
         },
            { { "B" }, { "A" }, { "C" } } },
    };
    for (const auto& c : cases) {
        // The empty list discards the layout of the previous case. Otherwise its order would
        // survive the next call: after { A }, { B }, { C }, A would stay ahead of B.
        board->SetCalendars({});
        board->SetCalendars({ Calendar("B", "Büro"), Calendar("A", "Anna"), Calendar("C", "Chor") });
        ASSERT_TRUE(board->OverlayCalendar("A", "B"));
        // The drag below takes the second tab of the first pane to be A's, so a wrong start layout
        // ends the test here.
        ASSERT_EQ(board->CurrentPaneLayout(), (TLayout { { "B", "A" }, { "C" } }));
        // The drag starts on A's tab header, which sits in the first pane.
        board->TabDragStarted(board->Pane(0).Tabs[1]->Header);
        c.Drop(*this);
        EXPECT_EQ(board->CurrentPaneLayout(), c.Expected) << c.Name;
        EXPECT_EQ(board->ActiveCalendarId(), "A") << c.Name;
    }
}

TEST_F(CalendarBoard, DropsFromElsewhereAreRefused)
{
    // A lone calendar cannot be dropped onto its own pane; data of another board is ignored.
    std::unique_ptr<QMimeData> own(board->TabDragData("C"));
    EXPECT_FALSE(board->SurfaceDragOver(own.get(), board->Pane(2).Surface));
    EXPECT_TRUE(board->SurfaceDragOver(own.get(), board->Pane(0).Surface));
    TVelCalendarBoard other;
    // The other board has a calendar with the same id on purpose: a match of ids is not enough,
    // the data must come from this board.
    other.SetCalendars({ Calendar("C", "Chor") });
    std::unique_ptr<QMimeData> foreign(other.TabDragData("C"));
    EXPECT_FALSE(board->SurfaceDragOver(foreign.get(), board->Pane(0).Surface));
    QMimeData text;
    text.setText(QStringLiteral("C"));
    // Plain text that happens to equal a calendar id is not accepted as a tab.
    EXPECT_FALSE(board->SurfaceDragOver(&text, board->Pane(0).Surface));
}

TEST_F(CalendarBoard, AppointmentsGoToThePaneOfTheirCalendar)
{
    board->OverlayCalendar("A", "B");
    // Pane 0 shows B and A, so it receives 1 and 3 in the order of the list. Appointment 4 names a
    // calendar the board does not have and reaches no pane.
    board->SetAppointments({ Appointment("1", "A"), Appointment("2", "C"), Appointment("3", "B"), Appointment("4", "X") });
    // The sizes are asserted first because the elements are then read by index.
    ASSERT_EQ(board->Pane(0).Surface->Appointments().size(), 2u);
    EXPECT_EQ(board->Pane(0).Surface->Appointments()[0].Id, "1");
    EXPECT_EQ(board->Pane(0).Surface->Appointments()[1].Id, "3");
    ASSERT_EQ(board->Pane(1).Surface->Appointments().size(), 1u);
    EXPECT_EQ(board->Pane(1).Surface->Appointments()[0].Id, "2");
}

TEST_F(CalendarBoard, ScrollingOnePaneScrollsAllWithoutEcho)
{
    // Setting the offset on one surface notifies the board, which passes it to the other two.
    // Their own notifications must not start another round.
    board->Pane(0).Surface->SetScrollOffset(200);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(board->Pane(p).Surface->ScrollOffset(), 200) << p;
    // Only the pane the user scrolled was passed on; the others' notifications were not.
    EXPECT_EQ(board->ScrollSynchronizations(), 1);
}

TEST_F(CalendarBoard, ClosingASinglePaneAsksTheHost)
{
    std::vector<std::string> closed;
    // The host's handler only records the id. The calendar list stays unchanged, which is why the
    // pane count is still 3 afterwards.
    board->OnCalendarClose = [&](QObject*, const Core::TEntityId& AId) { closed.push_back(AId); };
    // Panel ids are found regardless of letter case; the id was created as "calendar-pane-B".
    velDockManager::TvelDockPanel* panel = board->DockManager()->FindPanel("CALENDAR-PANE-B");
    ASSERT_NE(panel, nullptr);
    bool canClose = true;
    // The handler is called directly, as the dock manager would on a click. The board answers by
    // setting canClose to false and reports the calendar, so closing is left to the host.
    board->DockManager()->OnPanelClose(board->DockManager(), panel, canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(closed, (std::vector<std::string> { "B" }));
    EXPECT_EQ(board->PaneCount(), 3);
    // The close button of an overlaid tab.
    board->OverlayCalendar("A", "C");
    // The overlay left { B }, { C, A }, so the second tab of pane 1 is A's.
    board->Pane(1).Tabs[1]->CloseButton->click();
    EXPECT_EQ(closed, (std::vector<std::string> { "B", "A" }));
}

TEST_F(CalendarBoard, CaptionsAndColours)
{
    // A name of blanks counts as missing. Without an owner address either, the caption falls back
    // to "Kalender".
    Domain::TMailCalendar unnamed = Calendar("U", "  ", 0);
    Domain::TMailCalendar owner = Calendar("O", "", 0x3366CC);
    // With no display name, the owner address becomes the caption, without the blanks around it.
    owner.OwnerAddress = " anna@example.org ";
    board->SetCalendars({ unnamed, owner });
    board->OverlayCalendar("O", "U");
    const auto& tabs = board->Pane(0).Tabs;
    EXPECT_EQ(tabs[0]->CaptionLabel->text(), QStringLiteral("Kalender"));
    EXPECT_EQ(tabs[1]->CaptionLabel->text(), QStringLiteral("anna@example.org"));
    // Each calendar needs its own pane here, since the accent colour is read from the dock panel.
    board->SeparateCalendar("O");
    // Colour 0 takes the board's accent; a colour without alpha byte is opaque.
    EXPECT_EQ(board->DockManager()->FindPanel(board->Pane(0).DockPanelId)->AccentColor(), 0xFF2B579Au);
    // 0x3366CC has alpha 0 and becomes 0xFF3366CC.
    EXPECT_EQ(board->DockManager()->FindPanel(board->Pane(1).DockPanelId)->AccentColor(), 0xFF3366CCu);
}

TEST_F(CalendarBoard, PanesShareDateViewAndSelection)
{
    board->SetViewMode(vcvmMonth);
    board->SetBaseDate(TDateTime::Encode(2024, 5, 8));
    board->SetSelectedDateTime(TDateTime::Encode(2024, 5, 9, 14));
    // D's pane is created after view, date and selection were set, so the board has to hand them
    // on to new panes too.
    board->SetCalendars({ Calendar("A", "Anna"), Calendar("B", "Büro"), Calendar("C", "Chor"), Calendar("D", "Dora") });
    for (int p = 0; p < board->PaneCount(); ++p) {
        EXPECT_EQ(board->Pane(p).Surface->ViewMode(), vcvmMonth);
        EXPECT_EQ(board->Pane(p).Surface->BaseDate(), TDateTime::Encode(2024, 5, 8));
        EXPECT_EQ(board->Pane(p).Surface->SelectedDateTime(), TDateTime::Encode(2024, 5, 9, 14));
    }
    // A selection in a pane makes that pane active and is reported.
    int events = 0;
    board->OnSelectionChanged = [&](QObject* ASender) {
        // The sender is the board, not the surface where the selection took place.
        EXPECT_EQ(ASender, board.get());
        ++events;
    };
    // This selects within the third pane, so C becomes active in place of A.
    board->Pane(2).Surface->SelectAt(10, 200);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(board->ActiveCalendarId(), "C");
}

// The form walk hands the board the catalogue, and the board its surfaces: the all-day row
// is labelled in the interface language.
TEST_F(CalendarBoard, TheFormWalkGivesTheSurfacesTheInterfaceLanguage)
{
    ASSERT_TRUE(ViewsTest::UseProgramLanguages("en"));
    // The surface is painted into a device that records the texts drawn, so the label is checked
    // as it is painted and not through a property. Each call paints afresh and therefore shows the
    // current language.
    const auto painted = [this] {
        TVelCalendarSurface* surface = board->Pane(0).Surface;
        Velmora::WindowTexts::TTextRecordingDevice device(surface->size());
        {
            // The painter lives in an inner block, so painting has ended before the texts are
            // read.
            QPainter painter(&device);
            surface->render(&painter);
        }
        return device.Texts();
    };
    LocalizeForm(board.get());
    EXPECT_TRUE(painted().count(QStringLiteral("All day")));
    // Checking that the German label is absent shows that it was replaced and not drawn as well.
    EXPECT_FALSE(painted().count(QStringLiteral("Ganztägig")));
    LocalizationCatalog().SetCurrentTag("de");
    // The walk is repeated after the switch to hand the surfaces the German texts.
    LocalizeForm(board.get());
    EXPECT_TRUE(painted().count(QStringLiteral("Ganztägig")));
    // The checks above are EXPECTs, so the test still gets here when one of them fails.
    ViewsTest::LeaveProgramLanguages();
}
