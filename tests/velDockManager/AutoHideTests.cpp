/*
 * Checks panels that are tucked away into a strip at a window edge and shown again in a flyout
 * sliding out beside it. One fixture drives the strip and the flyout alone, against a fake manager
 * that logs what they report. The other runs a real dock manager with three panels on a fake
 * platform, which supplies the pointer position and the clock. Its tests place the pointer, call a
 * handler and then advance the time, so that the opening and closing delays pass without waiting.
 */
#include "FakeManager.h"
#include "TestFrames.h"

#include "velDockManager/AutoHide.h"
#include "velDockManager/ControlHelpers.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Splitter.h"
#include "velDockManager/TabGroup.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <cmath>

using namespace velDockManager;

namespace {

// The strip and flyout on their own, reporting to the fake manager.
struct AutoHideControlTest : ::testing::Test {
    FakeDockManager Manager;
    AutoHideControlTest()
    {
        Manager.resize(600, 400);
        // Below the 11 px floor for captions, so that the floor shows in the measurements.
        Manager.Theme.SetFontSize(8);
        Manager.show();
    }
};

// The manager is held by pointer so that it can be built after the platform and the appearance
// hook are set up, and destroyed before they go.
struct AutoHideTest : ::testing::Test {
    FakeDockPlatform Platform;
    TTestFrames Frames;
    std::unique_ptr<TvelDockManager> Manager;
    int LayoutChanges = 0;

    AutoHideTest()
    {
        Platform.Areas = {QRectF(0, 0, 1920, 1040)};
        // A fixed answer keeps the colours independent of the machine's own setting. The hook is
        // global, so the destructor has to reset it.
        SetDockSystemAppearance([] { return false; });
        Manager = std::make_unique<TvelDockManager>();
        // Several expected numbers rest on this size: a strip of 30 px leaves 970 of the 1000 px
        // width.
        Manager->setGeometry(100, 100, 1000, 600);
        Manager->OnLayoutChanged = [this](TvelDockManager*) { ++LayoutChanges; };
        Manager->AddFrame("list", Frames(new QLabel("list")), "Liste");
        // A line edit because the content of this panel must be able to take the keyboard focus in
        // the closing test.
        Manager->AddPanel("nav", Frames(new QLineEdit), "Navigation", dkLeft, "");
        Manager->AddPanel("preview", Frames(new QLabel("preview")), "Vorschau", dkRight, "list");
        Manager->show();
        QCoreApplication::processEvents();
    }
    ~AutoHideTest() override
    {
        // Released by hand while the platform, the frames and the appearance hook are still in
        // place.
        Manager.reset();
        SetDockSystemAppearance({});
    }
    // Gives screen coordinates, as the platform's pointer needs. Call it after a panel was hidden
    // at that side, so that there is a strip to measure.
    QPointF OverStrip(TvelDockPosition ASide)
    {
        TvelDockAutoHideStrip* strip = Manager->AutoHideStrip(ASide);
        return ScreenRectOf(strip).center();
    }
    // Screen coordinates as well: with the manager at (100, 100) this is (600, 300) inside it.
    QPointF Away() { return QPointF(700, 400); } // over the list group
};

}

TEST_F(AutoHideControlTest, StripTabsLeaveAGapBetweenGroupsAndReportHoverOnce)
{
    TvelDockAutoHideStrip strip(&Manager, &Manager, dkLeft);
    strip.setGeometry(0, 0, 30, 400);
    strip.show();
    // The rectangles are passed empty and filled in by the strip; the third value is the group,
    // which decides the gaps.
    strip.SetTabs({{"a", "Alpha", "g1", {}}, {"b", "Beta", "g1", {}}, {"c", "Gamma", "g2", {}}});
    const auto& tabs = strip.Tabs();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0].Rect.top(), 6);
    // Captions run along the strip, so the text length sets the height of a tab. Tabs of one group
    // are 2 px apart, and a new group starts after 12.
    EXPECT_EQ(tabs[0].Rect.height(), std::ceil(strip.MeasureCaption("Alpha")) + 20);
    EXPECT_EQ(tabs[1].Rect.top(), tabs[0].Rect.bottom() + 2);
    EXPECT_EQ(tabs[2].Rect.top(), tabs[1].Rect.bottom() + 12);
    EXPECT_EQ(tabs[0].Rect.width(), 30);
    // Captions are at least 11 px even with a smaller theme font.
    QFont eleven = ThemeFont(Manager.Theme, strip.font(), false);
    eleven.setPixelSize(11);
    EXPECT_FLOAT_EQ(strip.MeasureCaption("Alpha"), static_cast<float>(QFontMetricsF(eleven).horizontalAdvance("Alpha")));
    // Ids are found regardless of case, and an unknown one gives an empty rectangle.
    EXPECT_EQ(strip.TabRectOf("B"), tabs[1].Rect);
    EXPECT_TRUE(strip.TabRectOf("zzz").isEmpty());

    const QPoint inA = tabs[0].Rect.center().toPoint();
    QTest::mouseMove(&strip, inA);
    // Still inside the first tab, so nothing is logged. Leaving the tabs then reports an empty id,
    // which makes three entries out of four mouse actions.
    QTest::mouseMove(&strip, inA + QPoint(1, 3));
    QTest::mouseMove(&strip, QPoint(15, 395)); // below every tab
    QTest::mouseClick(&strip, Qt::LeftButton, {}, tabs[2].Rect.center().toPoint());
    EXPECT_EQ(Manager.Log, (std::vector<std::string>{"hover a", "hover ", "strip c"}));

    // An empty strip paints only its background and has no tab anywhere.
    strip.SetTabs({});
    EXPECT_EQ(strip.TabAt(QPointF(15, 10)), -1);
    const QImage image = strip.grab().toImage();
    EXPECT_EQ(image.pixel(15, 30), Manager.Theme.HeaderBackground());
}

TEST_F(AutoHideControlTest, AccentBarFacesTheContent)
{
    for (TvelDockPosition side : {dkLeft, dkRight}) {
        TvelDockAutoHideStrip strip(&Manager, &Manager, side);
        strip.setGeometry(0, 0, 30, 400);
        strip.SetTabs({{"a", "Alpha", "g1", {}}, {"b", "Beta", "g1", {}}});
        strip.SetActivePanel("a");
        const QImage image = strip.grab().toImage();
        const int y = static_cast<int>(strip.Tabs()[0].Rect.top()) + 4;
        const int yOther = static_cast<int>(strip.Tabs()[1].Rect.top()) + 4;
        // The strip is 30 px wide. At the left edge the content lies to its right, so the bar is
        // sampled at 28, and at the right edge at 1. The inactive tab shows the border colour in
        // the same column.
        const int barX = side == dkLeft ? 28 : 1;
        const int farX = side == dkLeft ? 1 : 28;
        EXPECT_EQ(image.pixel(barX, y), Manager.Theme.Accent()) << side;
        EXPECT_EQ(image.pixel(barX, yOther), Manager.Theme.Border()) << side;
        EXPECT_NE(image.pixel(farX, y), Manager.Theme.Accent()) << side;
    }
}

TEST_F(AutoHideControlTest, FlyoutGripGrowsFromThePress)
{
    TvelDockFlyout flyout(&Manager, &Manager);
    flyout.SetSide(dkRight);
    flyout.setGeometry(300, 0, 240, 400);
    flyout.show();
    // A flyout on the right grows to the left, so its 5 px grip is on the left edge and the
    // content gets the other 235.
    EXPECT_EQ(flyout.GripRect(), QRectF(0, 0, 5, 400));
    EXPECT_EQ(flyout.ContentRect(), QRectF(5, 0, 235, 400));
    QTest::mousePress(&flyout, Qt::LeftButton, {}, QPoint(2, 100));
    EXPECT_TRUE(flyout.IsResizing());
    // The pointer is now 30 px left of the press, which makes 240 + 30 = 270; the next move is 50
    // px from it and makes 290. Adding only the last 20 px to the unchanged width would give 260.
    // The release logs nothing more.
    QTest::mouseMove(&flyout, QPoint(-28, 100));
    QTest::mouseMove(&flyout, QPoint(-48, 100));
    QTest::mouseRelease(&flyout, Qt::LeftButton, {}, QPoint(-48, 100));
    EXPECT_FALSE(flyout.IsResizing());
    EXPECT_EQ(Manager.Log, (std::vector<std::string>{"flyout 270", "flyout 290"}));
}

TEST_F(AutoHideTest, GroupsGoToTheNearestEdgeAndPinBackWithTheirShare)
{
    TvelDockTabGroup* preview = Manager->FindGroupControl("preview");
    ASSERT_TRUE(preview->ShowPin());
    // Read before the click, because hiding takes the group out of the layout. This pixel width
    // becomes the size of the hidden item.
    const double width = preview->width();
    // Through the pin button of the group.
    QTest::mouseClick(preview, Qt::LeftButton, {}, preview->PinRect().center().toPoint());
    ASSERT_TRUE(Manager->IsPanelAutoHidden("preview"));
    EXPECT_EQ(Manager->Layout().AutoHideItem(dkRight, 0).Size, static_cast<float>(width));
    TvelDockAutoHideStrip* strip = Manager->AutoHideStrip(dkRight);
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->geometry(), QRect(970, 0, 30, 600));
    EXPECT_FALSE(strip->TabRectOf("preview").isEmpty());
    // QRect's right is the last pixel inside, so 969 means the list ends right where the strip
    // begins.
    EXPECT_EQ(Manager->FindGroupControl("list")->geometry().right(), 969);

    Manager->PinPanel("preview");
    EXPECT_FALSE(Manager->IsPanelAutoHidden("preview"));
    // The strip control is hidden and not deleted when its last panel leaves, so the pointer taken
    // above can still be used.
    EXPECT_FALSE(strip->isVisible());
    TvelDockSplitNode* root = Manager->Layout().Main().Root()->AsSplitNode();
    ASSERT_NE(root, nullptr);
    TvelDockNode* last = root->GetChild(root->Count() - 1);
    ASSERT_NE(last->AsTabNode(), nullptr);
    EXPECT_EQ(last->AsTabNode()->PanelsArray(), (std::vector<std::string>{"preview"}));
    // The width becomes a share of the manager's 1000 px, kept between 0.1 and 0.6.
    EXPECT_NEAR(last->Size(), std::clamp(width / 1000.0, 0.1, 0.6), 1e-6);
}

TEST_F(AutoHideTest, AGroupAsNearToBothSidesGoesLeft)
{
    // With the other two closed the list fills the whole width and is equally far from left and
    // right.
    Manager->ClosePanel("nav");
    Manager->ClosePanel("preview");
    Manager->AutoHidePanel("list");
    EXPECT_EQ(Manager->Layout().AutoHideCount(dkLeft), 1);
    // A group with a panel that may not auto-hide stays.
    Manager->PinPanel("list");
    // A single panel with this flag off is enough: the group loses its pin after synchronizing,
    // and the direct call leaves the panel docked.
    Manager->FindPanel("list")->SetCanAutoHide(false);
    Manager->Synchronize();
    EXPECT_FALSE(Manager->FindGroupControl("list")->ShowPin());
    Manager->AutoHidePanel("list");
    EXPECT_FALSE(Manager->IsPanelAutoHidden("list"));
}

TEST_F(AutoHideTest, HoverOpensAfter350MsAndSlidesOut)
{
    Manager->AutoHidePanel("nav");
    const float size = Manager->Layout().AutoHideItem(dkLeft, 0).Size;
    Platform.Pointer = OverStrip(dkLeft);
    Manager->HandleAutoHideHover("nav");
    Platform.Advance(300);
    // Leaving after 300 ms cancels the pending opening, so the further second brings up nothing.
    Manager->HandleAutoHideHover("");
    Platform.Advance(1000);
    EXPECT_TRUE(Manager->FlyoutPanelId().empty());

    // A new hover counts from zero; the 300 ms from before do not help it along.
    Manager->HandleAutoHideHover("nav");
    Platform.Advance(349);
    EXPECT_TRUE(Manager->FlyoutPanelId().empty());
    Platform.Advance(40); // the first tick at or after 350 ms
    ASSERT_EQ(Manager->FlyoutPanelId(), "nav");
    EXPECT_TRUE(Manager->FlyoutControl()->isVisible());
    EXPECT_EQ(Manager->FlyoutSize(), size);
    EXPECT_EQ(Manager->AutoHideStrip(dkLeft)->ActivePanel(), "nav");
    // Slides out by the larger of 24 px and a fifth of its size per tick.
    const float step = std::max(24.0f, size / 5);
    EXPECT_FLOAT_EQ(Manager->FlyoutShown(), std::min(size, step));
    // At a fifth or more per tick, five ticks reach the full size, and later ones must not
    // overshoot it.
    Platform.Advance(40 * 6);
    EXPECT_FLOAT_EQ(Manager->FlyoutShown(), size);
    // Starts at x = 30, next to the strip and not over it.
    EXPECT_EQ(Manager->FlyoutControl()->geometry(), QRect(30, 0, static_cast<int>(std::lround(size)), 600));
    // The panel's content sits in the flyout's group.
    EXPECT_TRUE(Manager->FlyoutControl()->isAncestorOf(Manager->FindPanel("nav")->Content()));
}

TEST_F(AutoHideTest, FlyoutClosesOnly700MsAfterPointerAndFocusLeft)
{
    Manager->AutoHidePanel("nav");
    Platform.Pointer = OverStrip(dkLeft);
    // A click opens the flyout at once, with no hover delay.
    Manager->HandleAutoHideClick("nav");
    ASSERT_EQ(Manager->FlyoutPanelId(), "nav");
    Platform.Advance(400);
    // Away and back within 700 ms.
    Platform.Pointer = Away();
    Platform.Advance(600);
    Platform.Pointer = ScreenRectOf(Manager->FlyoutControl()).center();
    // Being back over the flyout restarts the count. Otherwise the 600 ms before and the 680 ms
    // after would add up to more than 700 and close it too early; now only the further 80 ms do.
    Platform.Advance(200);
    Platform.Pointer = Away();
    Platform.Advance(680);
    EXPECT_EQ(Manager->FlyoutPanelId(), "nav");
    Platform.Advance(80);
    EXPECT_TRUE(Manager->FlyoutPanelId().empty());
    EXPECT_FALSE(Manager->FlyoutControl()->isVisible());
    EXPECT_EQ(Manager->FindPanel("nav")->Content()->parentWidget(), nullptr); // detached, not freed

    // Focus inside keeps it open while the pointer is away.
    Manager->ShowAutoHidePanel("nav");
    Manager->FindPanel("nav")->Content()->setFocus();
    Platform.Advance(3000);
    EXPECT_EQ(Manager->FlyoutPanelId(), "nav");
}

TEST_F(AutoHideTest, ClicksToggleResizesClampAndClosingThePanelClosesTheFlyout)
{
    Manager->AutoHidePanel("nav");
    Platform.Pointer = OverStrip(dkLeft);
    Manager->HandleAutoHideClick("nav");
    EXPECT_EQ(Manager->FlyoutPanelId(), "nav");
    // A second click on the open panel's tab closes it, and the id matches regardless of case.
    Manager->HandleAutoHideClick("NAV");
    EXPECT_TRUE(Manager->FlyoutPanelId().empty());

    // Opening by call skips the slide, so the full size is shown without any tick.
    Manager->ShowAutoHidePanel("nav");
    EXPECT_FLOAT_EQ(Manager->FlyoutShown(), Manager->FlyoutSize()); // at once
    // Raised to the minimum of 60. The oversized request is cut to nine tenths of the 970 px left
    // beside the strip, 873, and the layout item stores that value too.
    Manager->HandleFlyoutResize(20);
    EXPECT_FLOAT_EQ(Manager->FlyoutSize(), 60);
    Manager->HandleFlyoutResize(5000);
    EXPECT_FLOAT_EQ(Manager->FlyoutSize(), 0.9f * 970);
    EXPECT_FLOAT_EQ(Manager->Layout().AutoHideItem(dkLeft, 0).Size, 0.9f * 970);

    // The pin of the flyout's group docks the panel back.
    TvelDockTabGroup* group = Manager->FlyoutGroup();
    ASSERT_TRUE(group->ShowPin() && group->PinIsFlyout());
    // The same handler serves the pins of docked groups and of the flyout; here it docks the panel
    // again and closes the flyout.
    Manager->HandlePinClick(group->GroupId(), "");
    EXPECT_FALSE(Manager->IsPanelAutoHidden("nav"));
    EXPECT_TRUE(Manager->FlyoutPanelId().empty());

    Manager->AutoHidePanel("nav");
    Manager->ShowAutoHidePanel("nav");
    // Fetched before closing, since the content outlives the flyout: it is detached and stays
    // usable for the next showing.
    QWidget* content = Manager->FindPanel("nav")->Content();
    EXPECT_TRUE(Manager->ClosePanel("nav"));
    EXPECT_TRUE(Manager->FlyoutPanelId().empty());
    EXPECT_EQ(content->parentWidget(), nullptr);
    // Shown again it comes back docked at that edge, not auto-hidden.
    Manager->ShowPanel("nav");
    EXPECT_FALSE(Manager->IsPanelAutoHidden("nav"));
    EXPECT_TRUE(Manager->IsPanelVisible("nav"));
}
