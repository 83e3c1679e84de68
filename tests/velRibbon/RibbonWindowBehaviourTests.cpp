// The ribbon's mouse handling and what it does to its window, the status bar's zones and
// handles, and the window layout's resize handles, offscreen. The real window manager's side
// (moves, maximise, system menu) is in WindowChromeX11Tests.cpp.

#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Backstage/BackstageAction.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Styler.h"
#include "velRibbon/Window/RibbonLayout.h"
#include "velRibbon/Window/StatusBar.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtGui/QCloseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace velRibbon {

namespace {

// A borderless window with a ribbon as its caption bar and three pages; counts close requests.
class TRibbonWindow : public QWidget {
public:
    // Leaves the window unshown; a test that needs real window states calls show() itself. Pages
    // come before RefreshPages and UpdateLayout, so the tab and button rectangles the tests ask
    // for are already laid out when the constructor returns.
    TRibbonWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        resize(900, 400);
        Ribbon = new TVelRibbon(this);
        Ribbon->setGeometry(0, 0, 900, 166);
        Ribbon->SetUseAsFormCaption(true);
        Ribbon->SetShowWindowButtons(true);
        for (const char* caption : { "Start", "Ansicht", "Hilfe" }) {
            auto* page = new TVelRibbonPage(Ribbon);
            page->SetCaption(QString::fromLatin1(caption));
        }
        Ribbon->RefreshPages();
        Ribbon->UpdateLayout();
        // The ribbon reads its click time from Now, so a test moves time forward by adding to Now
        // instead of sleeping. The unit matches GetDoubleClickInterval().
        Ribbon->ClickClock = [this] { return Now; };
    }
    int64_t Now = 1000;
    int Closes = 0;
    TVelRibbon* Ribbon = nullptr;

protected:
    // Ignoring the event keeps the window open, so a test can count a close request and go on
    // using the same window.
    void closeEvent(QCloseEvent* AEvent) override
    {
        ++Closes;
        AEvent->ignore();
    }
};

// QTest takes whole-pixel positions while the ribbon's rectangles are floating point, so the
// centre is rounded.
QPoint Center(const QRectF& ARect) { return ARect.center().toPoint(); }

// A point of the caption clear of every button of the title bar.
QPoint CaptionPoint(const TVelRibbon& ARibbon) { return QPoint(static_cast<int>(ARibbon.width() / 2) - 150, 18); }

}

TEST(RibbonInput, TabsFileHelpAndCollapse)
{
    TRibbonWindow window;
    TVelRibbon* ribbon = window.Ribbon;
    EXPECT_EQ(ribbon->ActivePageIndex(), 0);
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, Center(ribbon->TabRect(2)));
    EXPECT_EQ(ribbon->ActivePageIndex(), 2);
    // A disabled tab is not selected.
    ribbon->PageByIndex(1)->SetTabEnabled(false);
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, Center(ribbon->TabRect(1)));
    EXPECT_EQ(ribbon->ActivePageIndex(), 2);

    // The File button without a backstage still reports its click; with one it toggles it.
    int appClicks = 0, helpClicks = 0;
    ribbon->OnAppButtonClick = [&appClicks](TVelRibbon*) { ++appClicks; };
    ribbon->OnHelpButtonClick = [&helpClicks](TVelRibbon*) { ++helpClicks; };
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, Center(ribbon->AppButtonRect()));
    EXPECT_EQ(appClicks, 1);
    auto* backstage = new QWidget;
    backstage->hide();
    ribbon->SetBackstage(backstage);
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, Center(ribbon->AppButtonRect()));
    EXPECT_EQ(appClicks, 2);
    // The backstage was created without a parent. By the time it opens it must belong to the
    // window, not the ribbon, so that it can reach below the ribbon and is deleted with the
    // window.
    EXPECT_EQ(backstage->parentWidget(), &window);
    // The window is not shown in this test, so isVisible() would be false in any case;
    // isVisibleTo() asks whether the backstage would appear along with its window.
    EXPECT_TRUE(backstage->isVisibleTo(&window));
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, Center(ribbon->AppButtonRect()));
    EXPECT_TRUE(backstage->isHidden());
    EXPECT_FALSE(backstage->isEnabled());

    QTest::mouseClick(ribbon, Qt::LeftButton, {}, Center(ribbon->HelpButtonRect()));
    EXPECT_EQ(helpClicks, 1);
    ASSERT_TRUE(ribbon->Expanded());
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, Center(ribbon->CollapseButtonRect()));
    EXPECT_FALSE(ribbon->Expanded());
}

TEST(RibbonInput, CaptionDragPoints)
{
    TRibbonWindow window;
    TVelRibbon* ribbon = window.Ribbon;
    // For the 900 px wide ribbon this is x = 900 / 2 - 150 = 300, y = 18.
    const QPointF caption = CaptionPoint(*ribbon);
    EXPECT_TRUE(ribbon->IsCaptionDragPoint(caption));
    // The top resize strip, the File button, the help and the window buttons never move it.
    EXPECT_FALSE(ribbon->IsCaptionDragPoint(QPointF(caption.x(), ribbon->ResizeBorderThickness())));
    EXPECT_FALSE(ribbon->IsCaptionDragPoint(ribbon->WindowButtonRect(rwbClose).center()));
    EXPECT_EQ(ribbon->WindowButtonAt(ribbon->WindowButtonRect(rwbClose).center()), rwbClose);
    EXPECT_EQ(ribbon->WindowButtonAt(ribbon->WindowButtonRect(rwbMinimize).center()), rwbMinimize);
    EXPECT_FALSE(ribbon->IsCaptionDragPoint(QPointF(caption.x(), ribbon->CaptionHeight() + 2)));
    // The same point was draggable above, so the changed answer comes from this setting and not
    // from the position.
    ribbon->SetUseAsFormCaption(false);
    EXPECT_FALSE(ribbon->IsCaptionDragPoint(caption));
}

TEST(RibbonInput, WindowButtonsActOnlyWhenReleasedOverThemselves)
{
    TRibbonWindow window;
    window.show();
    TVelRibbon* ribbon = window.Ribbon;
    const QPoint close = Center(ribbon->WindowButtonRect(rwbClose));
    // Pressed on close, released over the caption: nothing, and the pressed look goes.
    QTest::mousePress(ribbon, Qt::LeftButton, {}, close);
    EXPECT_EQ(ribbon->PressedWindowButton(), rwbClose);
    QTest::mouseRelease(ribbon, Qt::LeftButton, {}, CaptionPoint(*ribbon));
    EXPECT_EQ(window.Closes, 0);
    EXPECT_EQ(ribbon->PressedWindowButton(), rwbNone);
    // A click closes through the window's own close path.
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, close);
    EXPECT_EQ(window.Closes, 1);

    QTest::mouseClick(ribbon, Qt::LeftButton, {}, Center(ribbon->WindowButtonRect(rwbMaximize)));
    EXPECT_TRUE(IsFormMaximized(&window));
    // Maximised, the resize handles are gone.
    for (TVelRibbonResizeHandle* handle : ribbon->ResizeHandles())
        EXPECT_TRUE(handle->isHidden());
    // The rectangle is asked for again instead of being kept from the first click, so the test
    // does not rely on the button having the same place in both states.
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, Center(ribbon->WindowButtonRect(rwbMaximize)));
    EXPECT_FALSE(IsFormMaximized(&window));
    EXPECT_TRUE(ribbon->ResizeHandles()[2]->isVisibleTo(ribbon));
}

// Traced with an interval of 500: the first click is at 1000, the second at 1501 is too late and
// starts a new pair, the third at 1511 is too far off and starts another, and the fourth at 1521
// hits the third's place and maximises.
TEST(RibbonInput, TwoCaptionClicksMaximiseOnlyWithinTheIntervalAndArea)
{
    TRibbonWindow window;
    window.show();
    TVelRibbon* ribbon = window.Ribbon;
    const QPoint at = CaptionPoint(*ribbon);
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, at);
    EXPECT_TRUE(ribbon->CaptionClickPending());
    // Too late: the second click becomes the new first click.
    window.Now += GetDoubleClickInterval() + 1;
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, at);
    EXPECT_FALSE(IsFormMaximized(&window));
    // Close in time but too far away.
    window.Now += 10;
    // At least 7 px, and 5 px more than the platform's double click distance, even where that is
    // reported as very small.
    const int far = std::max(2, GetDoubleClickArea().x()) + 5;
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, at + QPoint(far, 0));
    EXPECT_FALSE(IsFormMaximized(&window));
    // In time and place.
    window.Now += 10;
    // The rejected click became the new first click, so its partner has to land on the shifted
    // point, not on the original one.
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, at + QPoint(far, 0));
    EXPECT_TRUE(IsFormMaximized(&window));
    // The pair is used up: a third quick click must not count as a partner of the second.
    EXPECT_FALSE(ribbon->CaptionClickPending());
    // A click on a tab forgets a first caption click.
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, at);
    // Now does not change between these two clicks, so the pending click can be cleared by the tab
    // click but not by elapsed time.
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, Center(ribbon->TabRect(1)));
    EXPECT_FALSE(ribbon->CaptionClickPending());
}

namespace {

// Gives each test a new 800 x 300 frameless window with the bar along its bottom edge (272 + 28 =
// 300). The window is not shown, so tests that check handles or maximising show it first.
class StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        Window->resize(800, 300);
        Bar = new TVelRibbonStatusBar(Window.get());
        Bar->setGeometry(0, 272, 800, 28);
        // Brings the handles and the grip reserve in line with the window's state. Tests repeat
        // the call after each change of that state instead of waiting for an event.
        Bar->RefreshWindowState();
    }
    std::unique_ptr<QWidget> Window;
    // Owned by Window through the Qt parent link, so it must not be deleted separately or used
    // after Window is reset.
    TVelRibbonStatusBar* Bar = nullptr;
};

}

TEST_F(StatusBarTest, HostedRoomEndsTheTextsBeforeTheRightBlock)
{
    Window->show();
    Bar->resize(800, 28);
    Bar->SetRightText(QStringLiteral("12 Elemente · 3 ungelesen"));
    Bar->SetCenterText(QStringLiteral("synchronisiert"));
    // Taken before the panel is hosted, as the reference for which zone pays for the panel's room.
    const TVelStatusBarZones before = Bar->ComputeZones();
    auto* panel = new QWidget;
    panel->resize(214, 22);
    Bar->SetHostedWidget(panel);
    EXPECT_EQ(panel->parentWidget(), Bar);
    TVelStatusBarZones zones = Bar->ComputeZones();
    // The zone is 12 px wider than the panel: 214 + 12 = 226.
    EXPECT_NEAR(zones.Hosted.width(), 226, 0.5);
    // Zones have fractional edges but widgets sit on whole pixels, so the panel's x is the zone's
    // left edge cut to an integer. The half-pixel tolerances in this test allow for the same
    // difference.
    EXPECT_EQ(panel->x(), static_cast<int>(zones.Hosted.left()));
    EXPECT_NEAR(zones.Hosted.left(), zones.Center.right(), 0.5);
    EXPECT_LE(zones.Hosted.right(), zones.Right.left() + 0.5);
    // The left zone gives up the full 226 px, while the right zone must stay exactly as it was.
    EXPECT_NEAR(zones.Left.right(), before.Left.right() - 226, 0.5);
    EXPECT_EQ(zones.Right, before.Right);
    // Widening the bar moves the panel along with the right block.
    Bar->resize(1000, 28);
    zones = Bar->ComputeZones();
    EXPECT_EQ(panel->x(), static_cast<int>(zones.Hosted.left()));
    EXPECT_LE(zones.Hosted.right(), zones.Right.left() + 0.5);
    // A longer count text pushes it further left.
    Bar->SetRightText(QStringLiteral("12345 Elemente · 678 ungelesen, 3 markiert"));
    zones = Bar->ComputeZones();
    EXPECT_EQ(panel->x(), static_cast<int>(zones.Hosted.left()));
    EXPECT_LE(zones.Hosted.right(), zones.Right.left() + 0.5);
}

TEST_F(StatusBarTest, ProgressLabelRightBlockAndClamps)
{
    EXPECT_EQ(Bar->height(), 28);
    EXPECT_EQ(Bar->LeftText(), QStringLiteral("Bereit"));
    EXPECT_EQ(Bar->ComputeZones().Left.left(), 10);
    Bar->SetProgressVisible(true);
    Bar->SetProgressValue(33);
    TVelStatusBarZones zones = Bar->ComputeZones();
    EXPECT_EQ(zones.LabelText, QStringLiteral("33%"));
    // 33 of the default maximum of 100.
    EXPECT_NEAR(zones.Fraction, 0.33, 1e-6);
    EXPECT_GE(zones.RightBlock, 260);
    // Narrow: the bar keeps its 120 px and the block its 260.
    Bar->resize(300, 28);
    zones = Bar->ComputeZones();
    EXPECT_GE(zones.RightBlock, 260);
    EXPECT_NEAR(zones.Bar.width(), 120, 0.5);

    // A maximum of 0 is raised to 1, so value divided by maximum stays defined. The value of 33 is
    // then above the maximum and drops to 1.
    Bar->SetProgressMax(0);
    EXPECT_EQ(Bar->ProgressMax(), 1);
    EXPECT_EQ(Bar->ProgressValue(), 1); // lowered to the new maximum
    // The maximum goes back up first; with it still at 1, the value below would be cut to 1
    // instead of showing 150 cut to 100.
    Bar->SetProgressMax(100);
    Bar->SetProgressValue(150);
    EXPECT_EQ(Bar->ProgressValue(), 100);
    Bar->SetProgressHeight(2);
    EXPECT_EQ(Bar->ProgressHeight(), 4);
    Bar->SetProgressText(QStringLiteral("Senden"));
    // An own text takes the place of the percentage label.
    EXPECT_EQ(Bar->ComputeZones().LabelText, QStringLiteral("Senden"));
}

TEST_F(StatusBarTest, GripReserveAndHandlesFollowTheWindowState)
{
    Window->show();
    Bar->RefreshWindowState();
    EXPECT_TRUE(Bar->SizeGripHandle()->isVisibleTo(Bar));
    EXPECT_TRUE(Bar->BottomResizeHandle()->isVisibleTo(Bar));
    // The grip is a square as high as the bar, 28 px, and the zones keep 2 px more free beside it.
    EXPECT_EQ(Bar->ComputeZones().GripReserve, 28 + 2);
    EXPECT_EQ(Bar->SizeGripHandle()->geometry(), QRect(800 - 28, 0, 28, 28));
    ToggleFormMaximized(Window.get());
    Bar->RefreshWindowState();
    EXPECT_TRUE(Bar->SizeGripHandle()->isHidden());
    EXPECT_TRUE(Bar->BottomResizeHandle()->isHidden());
    EXPECT_EQ(Bar->ComputeZones().GripReserve, 0);
    // Restored before the grip is switched off, so that the zero reserve below is due to the
    // setting and not to the maximised state.
    ToggleFormMaximized(Window.get());
    Bar->RefreshWindowState();
    Bar->SetShowSizeGrip(false);
    EXPECT_EQ(Bar->ComputeZones().GripReserve, 0);
    // The bottom edge stays a resize handle without the grip: the setting covers the corner, not
    // the edge.
    EXPECT_TRUE(Bar->BottomResizeHandle()->isVisibleTo(Bar));
}

TEST_F(StatusBarTest, AccentRecoloursItsFollowersAndTheRibbonColoursApplyWithoutAStyler)
{
    // Set before the accent, so that the accent change has a hand-picked colour it must leave
    // alone.
    Bar->SetGripColor(0xFF112233);
    Bar->SetAccentColor(0xFF00AA00);
    EXPECT_EQ(Bar->ProgressFillColor(), 0xFF00AA00u);
    EXPECT_EQ(Bar->TopBorderColor(), 0xFF00AA00u);
    EXPECT_EQ(Bar->GripColor(), 0xFF112233u); // changed by hand: kept

    auto* ribbon = new TVelRibbon(Window.get());
    ribbon->ApplyStylePreset(vrsStyle2026Black);
    Bar->SetRibbon(ribbon);
    Bar->SetRightText(QStringLiteral("0 Elemente · 0 ungelesen"));
    QImage image(Bar->size(), QImage::Format_ARGB32);
    Bar->render(&image);
    // The sample point has to lie on bare background, so the texts must stay clear of x = 200. The
    // alpha bits are forced on because the rendered pixel is opaque, whatever alpha the colour
    // value carries.
    EXPECT_EQ(image.pixel(200, 20), ribbon->HeaderColor() | 0xFF000000u);
    EXPECT_FALSE(Bar->ComputeZones().Right.isEmpty());

    TVelRibbonStyler styler;
    // The ribbon stays assigned, and the styler's colour is expected to take precedence over the
    // ribbon's.
    Bar->SetStyleManager(&styler);
    EXPECT_EQ(Bar->BarColor(), styler.Values().StatusBarColor);
    Bar->render(&image);
    EXPECT_EQ(image.pixel(200, 20), styler.Values().StatusBarColor | 0xFF000000u);
    // The styler is a local and is destroyed before the bar, which lives until the fixture's
    // window goes. Detaching it here keeps the bar from staying tied to a dead object.
    Bar->SetStyleManager(nullptr);
}

TEST(RibbonWindowLayout, HandlesOnTheFormHiddenWhenMaximisedOrFramed)
{
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(600, 400);
    auto* layout = new TVelRibbonLayout(&window);
    layout->setGeometry(window.rect());
    window.show();
    layout->RefreshWindowState();
    const auto& handles = layout->ResizeHandles();
    // The handles are children of the window and siblings of the layout, so they can lie above the
    // layout and everything inside it.
    EXPECT_EQ(handles[0]->parentWidget(), &window);
    // Index 3 is the bottom edge, 4 the top left corner and 7 the bottom right corner. By default
    // edges are 6 px thick and corners 10 px square.
    EXPECT_EQ(handles[3]->geometry(), QRect(0, 400 - 6, 600, 6));
    EXPECT_EQ(handles[7]->geometry(), QRect(600 - 10, 400 - 10, 10, 10));
    EXPECT_TRUE(handles[7]->isVisible());
    layout->SetResizeBorderThickness(1);
    // A thickness of 1 is raised to the minimum of 3.
    EXPECT_EQ(layout->ResizeBorderThickness(), 3);
    layout->SetResizeBorderThickness(12);
    // Corners stay larger than the edges: a 12 px border gives 15 px corners.
    EXPECT_EQ(handles[4]->geometry(), QRect(0, 0, 15, 15));
    // A control added later stays below the handles.
    auto* content = new QWidget(layout);
    content->setGeometry(layout->rect());
    content->show();
    const QObjectList& children = window.children();
    // Qt stacks siblings in the order of the parent's child list, the last on top, so a higher
    // index means the handle is above the layout.
    EXPECT_GT(children.indexOf(handles[7]), children.indexOf(layout));

    ToggleFormMaximized(&window);
    layout->RefreshWindowState();
    for (auto* handle : handles)
        EXPECT_TRUE(handle->isHidden());
    ToggleFormMaximized(&window);
    layout->RefreshWindowState();
    EXPECT_TRUE(handles[0]->isVisible());

    // This window has the system's frame, which does the resizing, so the handles stay hidden
    // although it is not maximised.
    QWidget framed;
    auto* framedLayout = new TVelRibbonLayout(&framed);
    framed.show();
    framedLayout->RefreshWindowState();
    for (auto* handle : framedLayout->ResizeHandles())
        EXPECT_TRUE(handle->isHidden());
}

namespace {

// A window holding a backstage over its whole area; counts close requests.
class TBackstageWindow : public QWidget {
public:
    TBackstageWindow()
    {
        resize(800, 600);
        Backstage = new TVelRibbonBackstage(this);
        Backstage->show();
        // Qt sends the backstage no show event while its window is unshown, so the layout is
        // requested directly.
        Backstage->UpdateLayout();
    }
    TVelRibbonBackstage* Backstage = nullptr;
    int Closes = 0;

protected:
    void closeEvent(QCloseEvent* AEvent) override
    {
        ++Closes;
        AEvent->ignore();
    }
};

}

TEST(RibbonBackstage, BottomGroupGeometryAndEntries)
{
    TBackstageWindow window;
    TVelRibbonBackstage* backstage = window.Backstage;
    EXPECT_EQ(backstage->geometry(), window.rect());
    EXPECT_EQ(backstage->ActiveIndex(), -1);
    int clicks = 0;
    backstage->OnItemClick = [&clicks](TVelRibbonBackstage*, int, const QString&) { ++clicks; };
    // Without entries nothing may react here, although the point lies where index 0 will be once
    // items exist (y from 88 to 136).
    QTest::mouseClick(backstage, Qt::LeftButton, {}, QPoint(100, 110));
    EXPECT_EQ(clicks, 0);

    backstage->SetItems({ "A", "B", "", "D", "E" });
    EXPECT_EQ(backstage->ActiveIndex(), 0);
    EXPECT_EQ(backstage->EntryCaption(2), QString());
    // Entries are 48 px high and the lowest 48 px stay free, so index 4 spans 504 to 552 and index
    // 3 spans 456 to 504. Top entries start at 88.
    const double H = 600;
    // Indexes 3 and 4 sit at the bottom, 4 lowest, above the bottom button's free band.
    EXPECT_EQ(backstage->ItemRect(4), QRectF(QPointF(0, H - 96), QPointF(220, H - 48)));
    EXPECT_EQ(backstage->ItemRect(3), QRectF(QPointF(0, H - 144), QPointF(220, H - 96)));
    EXPECT_EQ(backstage->ItemRect(0), QRectF(QPointF(0, 88), QPointF(220, 136)));
    backstage->SetBottomMenuReverseOrder(true);
    EXPECT_EQ(backstage->ItemRect(3).bottom(), H - 48);
    EXPECT_EQ(backstage->ItemRect(4).bottom(), H - 96);
    backstage->SetBottomButtonVisible(true);
    backstage->SetBottomButtonSeparator(true);
    // The separator takes another 24 px, which moves the lowest entry's bottom edge from 552 to
    // 528.
    EXPECT_EQ(backstage->ItemRect(3).bottom(), H - 48 - 24);
    // Two entries, both at the bottom; mirrored, index 0 is the lower one.
    backstage->SetItems({ "A", "B" });
    EXPECT_EQ(backstage->ItemRect(0).bottom(), H - 48 - 24);
    EXPECT_EQ(backstage->ItemRect(1).bottom(), H - 48 - 24 - 48);
    backstage->SetItems({ "A" });
    // A single entry goes to the top, even though the bottom group would have room for two.
    EXPECT_EQ(backstage->ItemRect(0).top(), 88);
    backstage->SetMenuWidth(150);
    // 150 is not accepted; the menu keeps the 220 px that the rectangles above are built on.
    EXPECT_EQ(backstage->MenuWidth(), 220);

    // Sections replace the items; an empty caption is "Seite n"; only the active one shows.
    auto* first = new TVelRibbonBackstageSection(backstage);
    first->SetCaption(QStringLiteral("Informationen"));
    new TVelRibbonBackstageSection(backstage);
    auto* third = new TVelRibbonBackstageSection(backstage);
    // Qt announces a new child while its base constructor runs, before it can be recognised as a
    // section, so the event loop gets a turn before the entries are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(backstage->EntryCount(), 3);
    EXPECT_EQ(backstage->EntryCaption(2), QStringLiteral("Seite 3"));
    EXPECT_EQ(third->geometry(), backstage->ContentRect().toRect());
    int index = -1;
    // Replaces the first handler but goes on with the same counter, which is still 0 because the
    // click on the empty menu reported nothing.
    backstage->OnItemClick = [&index, &clicks](TVelRibbonBackstage*, int AIndex, const QString&) {
        index = AIndex;
        ++clicks;
    };
    // With no bottom group, all three sections are listed from the top.
    backstage->SetBottomMenuItemCount(0);
    QTest::mouseClick(backstage, Qt::LeftButton, {}, backstage->ItemRect(2).center().toPoint());
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(third->isVisibleTo(backstage));
    EXPECT_FALSE(first->isVisibleTo(backstage));
    QTest::mouseClick(backstage, Qt::LeftButton, {}, backstage->ItemRect(2).center().toPoint());
    EXPECT_EQ(clicks, 2); // the active entry reports again
}

TEST(RibbonBackstage, ExitGoesThroughTheWindowsClosePathAndCloseOnlyHides)
{
    TBackstageWindow window;
    TVelRibbonBackstage* backstage = window.Backstage;
    backstage->SetBottomButtonVisible(true);
    backstage->SetBottomButtonMode(bbmExit);
    EXPECT_EQ(backstage->BottomButtonCaption(), QStringLiteral("Beenden"));
    bool quitAsked = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&quitAsked] { quitAsked = true; });
    QTest::mouseClick(backstage, Qt::LeftButton, {}, backstage->BottomButtonRect().center().toPoint());
    EXPECT_EQ(window.Closes, 1);
    // The window refused to close, yet the backstage is hidden all the same.
    EXPECT_TRUE(backstage->isHidden());
    QCoreApplication::processEvents();
    EXPECT_FALSE(quitAsked);

    // Each way out hides the backstage, so it is shown again before the next one is tried.
    backstage->show();
    backstage->SetBottomButtonMode(bbmClose);
    EXPECT_EQ(backstage->BottomButtonCaption(), QString::fromUtf8("Schließen"));
    QTest::mouseClick(backstage, Qt::LeftButton, {}, backstage->BottomButtonRect().center().toPoint());
    EXPECT_EQ(window.Closes, 1);
    EXPECT_TRUE(backstage->isHidden());
    backstage->show();
    QTest::mouseClick(backstage, Qt::LeftButton, {}, backstage->BackButtonRect().center().toPoint());
    EXPECT_TRUE(backstage->isHidden());

    // In the compact look the bottom button neither shows nor acts.
    auto* ribbon = new TVelRibbon(&window);
    ribbon->SetBackstage(backstage);
    ribbon->SetPresentationMode(rpmMacToolbar);
    // Without the compact look the click below would exercise the normal bottom button and prove
    // nothing, so the test stops here if it is not active.
    ASSERT_TRUE(backstage->MacStyleActive());
    // Exit is the mode whose click would raise Closes to 2, so an unchanged count shows that the
    // button did not act.
    backstage->SetBottomButtonMode(bbmExit);
    backstage->show();
    QTest::mouseClick(backstage, Qt::LeftButton, {}, backstage->BottomButtonRect().center().toPoint());
    EXPECT_EQ(window.Closes, 1);
    EXPECT_EQ(backstage->BackButtonRect(), QRectF(QPointF(10, 10), QPointF(40, 40)));
}

TEST(RibbonBackstageTile, ClickPressedStateWidthAndLooks)
{
    TBackstageWindow window;
    auto* ribbon = new TVelRibbon(&window);
    // The ribbon is here for its colours and presentation mode, which the tile follows through the
    // backstage, and needs no place on screen.
    ribbon->hide();
    ribbon->SetBackstage(window.Backstage);
    auto* section = new TVelRibbonBackstageSection(window.Backstage);
    QCoreApplication::processEvents();
    auto* tile = new TVelRibbonBackstageAction(section);
    EXPECT_EQ(tile->size(), QSize(650, 86));
    tile->SetCaption(QStringLiteral("Speichern"));
    tile->SetHeading(QStringLiteral("Speichern unter"));
    tile->SetTileWidth(40);
    // 40 is raised to the minimum tile width of 80.
    EXPECT_EQ(tile->TileWidth(), 80);
    tile->SetTileWidth(184);
    int clicks = 0;
    tile->OnClick = [&clicks](TVelRibbonBackstageAction*) { ++clicks; };
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_TRUE(tile->Pressed());
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_FALSE(tile->Pressed());
    EXPECT_EQ(clicks, 1);

    // The keyboard: Tab reaches the tile, Enter, Return and Space click it, other keys and
    // a disabled tile do not.
    EXPECT_EQ(tile->focusPolicy(), Qt::StrongFocus);
    for (Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space })
        QTest::keyClick(tile, key);
    // One mouse click plus three keys. The checks after this expect the count to stay at 4, also
    // for Return with Ctrl held.
    EXPECT_EQ(clicks, 4);
    QTest::keyClick(tile, Qt::Key_A);
    QTest::keyClick(tile, Qt::Key_Return, Qt::ControlModifier);
    tile->setEnabled(false);
    QTest::keyClick(tile, Qt::Key_Return);
    tile->setEnabled(true);
    EXPECT_EQ(clicks, 4);

    // Classic: square corners in the ribbon's button colour; disabled: its surface colour.
    QImage image(tile->size(), QImage::Format_ARGB32);
    image.fill(0);
    // The empty flags leave out the window background and the children, which render() draws by
    // default. A filled background would colour the corner pixel and hide whether the tile itself
    // painted it.
    tile->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(image.pixel(0, 0), ribbon->BorderColor() | 0xFF000000u);
    EXPECT_EQ(image.pixel(6, 80), ribbon->ButtonColor() | 0xFF000000u);
    tile->setEnabled(false);
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_FALSE(tile->Pressed());
    tile->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(image.pixel(6, 80), ribbon->SurfaceColor() | 0xFF000000u);
    tile->setEnabled(true);

    // Compact look with the single-row toolbar: rounded corners leave the corner pixel bare.
    EXPECT_FALSE(tile->CompactLook());
    ribbon->SetPresentationMode(rpmMacToolbar);
    EXPECT_TRUE(tile->CompactLook());
    // The classic drawing left an opaque corner in the image, so it is cleared first; otherwise
    // the alpha check would see the old pixel.
    image.fill(0);
    tile->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // Narrower than the tile: the tile takes the control's width.
    tile->resize(60, 86);
    // The width setting is still 184 and its minimum is 80, but the painted tile is cut to the
    // control's 60 px.
    EXPECT_EQ(tile->TileRect().width(), 60);
}

}
