/*
 * Checks how the manager closes panels and brings them back: where a shown panel returns to, what
 * the close handler can allow or refuse, and what a floating window does when one of its tabs will
 * not close. The fixture builds a real manager on a fake platform and arranges five panels; the
 * tests drive it with ClosePanel, ShowPanel, Dock and FloatPanel, then read the result from the
 * layout tree. Closing and Closed count the two close callbacks. The platform and the appearance
 * callback are set before the manager is built and taken away after it is destroyed.
 */
#include "FakeManager.h"
#include "TestFrames.h"

#include "velDockManager/FloatingWindow.h"
#include "velDockManager/Manager.h"
#include "velDockManager/TabGroup.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace velDockManager;

namespace {

struct CloseShowTest : ::testing::Test {
    // Members are destroyed in reverse order, so Platform and Frames stand before Manager and
    // outlive it.
    FakeDockPlatform Platform;
    TTestFrames Frames;
    std::unique_ptr<TvelDockManager> Manager;
    int Closing = 0;
    int Closed = 0;

    CloseShowTest()
    {
        Platform.Areas = {QRectF(0, 0, 1920, 1040)};
        // A fixed answer keeps the run independent of the desktop's own setting.
        SetDockSystemAppearance([] { return false; });
        Manager = std::make_unique<TvelDockManager>();
        Manager->resize(1000, 600);
        Manager->OnPanelClose = [this](TvelDockManager*, TvelDockPanel*, bool&) { ++Closing; };
        Manager->OnPanelClosed = [this](TvelDockManager*, TvelDockPanel*) { ++Closed; };
        // nav | list (with notes as a tab) | preview; log below the list.
        for (const char* id : {"nav", "list", "preview", "notes", "log"})
            Manager->AddFrame(id, Frames(new QLabel(id)), "");
        Manager->Dock("nav", dkLeft, "", 0.16);
        Manager->Dock("preview", dkRight, "list", 0.5);
        Manager->Dock("log", dkBottom, "", 0.25);
        Manager->show();
        // Delivers the pending show and resize events, so that tests start from a window that has
        // been laid out.
        QCoreApplication::processEvents();
    }
    ~CloseShowTest() override
    {
        Manager.reset();
        SetDockSystemAppearance({});
    }
    // Equal ids mean that two panels are tabs of one group. The panel must be in the layout,
    // because the node is used without a null test.
    std::string GroupOf(const char* AId) { return Manager->Layout().FindTabNode(AId)->Id(); }
};

}

TEST_F(CloseShowTest, ShowPutsAClosedPanelBackWhereItWas)
{
    // Panel, what happens before the close and between close and show, and the place after.
    struct Case {
        const char* Panel;
        std::function<void()> Before;
        std::function<void()> Between;
        // A failed ASSERT inside one of these lambdas leaves just the lambda; the loop still goes
        // on to the next case.
        std::function<void()> Check;
    };
    // The cases share one manager and run in this order, so each starts from the layout the
    // previous one left.
    const Case cases[] = {
        {"notes", [] {}, [] {}, [&] { EXPECT_EQ(GroupOf("notes"), GroupOf("list")); }},
        // Its group has gone: the remembered edge of the main site.
        {"nav", [] {}, [] {},
            [&] {
                auto* root = Manager->Layout().Main().Root()->AsSplitNode();
                ASSERT_NE(root, nullptr);
                // nav has to be a direct child of the root: it returns to the edge of the whole
                // site, not to a nested split.
                EXPECT_EQ(root->GetChild(0)->AsTabNode()->PanelsArray(), (std::vector<std::string>{"nav"}));
            }},
        {"log", [] {}, [] {},
            [&] {
                auto* root = Manager->Layout().Main().Root()->AsSplitNode();
                ASSERT_EQ(root->Orientation(), doVertical);
                EXPECT_EQ(root->GetChild(root->Count() - 1)->AsTabNode()->PanelsArray(), (std::vector<std::string>{"log"}));
            }},
        // Floating when closed: floats again at its last window bounds, clamped to the displays.
        {"preview",
            [&] {
                Platform.Areas = {QRectF(0, 0, 1920, 1040), QRectF(1920, 0, 1920, 1040)};
                Manager->FloatPanel("preview", QRectF(2500, 300, 400, 300));
            },
            [&] { Platform.Areas = {QRectF(0, 0, 1920, 1040)}; },
            [&] {
                ASSERT_TRUE(Manager->IsPanelFloating("preview"));
                ASSERT_EQ(Manager->FloatingWindowCount(), 1);
                // The remembered place was on the second display, which is gone by now. The window
                // is expected in the middle of the remaining one: (1920 - 400) / 2 = 760 and (1040
                // - 300) / 2 = 370.
                EXPECT_EQ(Manager->FloatingWindow(0)->ScreenBounds(), QRectF(760, 370, 400, 300));
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Panel);
        c.Before();
        ASSERT_TRUE(Manager->ClosePanel(c.Panel));
        EXPECT_FALSE(Manager->IsPanelVisible(c.Panel));
        c.Between();
        Manager->ShowPanel(c.Panel);
        EXPECT_TRUE(Manager->IsPanelVisible(c.Panel));
        c.Check();
    }
}

TEST_F(CloseShowTest, ACentreGroupRemembersTheCentreAndJoinsTheFirstGroup)
{
    Manager->ClosePanel("nav");
    Manager->ClosePanel("preview");
    Manager->ClosePanel("log");
    // list and notes fill the site now: the group is at its centre.
    Manager->Dock("notes", dkRight, "list", 0.5);
    Manager->ClosePanel("list");
    // The split left list in the left half, so that side is remembered. Once it closes, notes
    // fills the site alone and has no side, which is remembered as the centre.
    EXPECT_EQ(Manager->FindPanel("list")->LastPosition, dkLeft);
    Manager->ClosePanel("notes");
    EXPECT_EQ(Manager->FindPanel("notes")->LastPosition, dkCenter);
    Manager->ShowPanel("nav");
    Manager->ShowPanel("notes");
    EXPECT_EQ(GroupOf("notes"), GroupOf("nav"));
}

TEST_F(CloseShowTest, RefusedClosesChangeNothingAndClosedPanelsFireNoEvents)
{
    Manager->FindPanel("notes")->SetCanClose(false);
    EXPECT_FALSE(Manager->ClosePanel("notes"));
    EXPECT_TRUE(Manager->IsPanelVisible("notes"));
    // A handler may allow what CanClose forbids, and forbid what it allows.
    Manager->OnPanelClose = [this](TvelDockManager*, TvelDockPanel* APanel, bool& ACanClose) {
        ++Closing;
        ACanClose = APanel->Id() == "notes";
    };
    EXPECT_TRUE(Manager->ClosePanel("notes"));
    EXPECT_FALSE(Manager->ClosePanel("list"));
    EXPECT_TRUE(Manager->IsPanelVisible("list"));
    // Counts taken here separate the earlier closes from the repeated one, which must report
    // success without calling either handler.
    const int closing = Closing;
    const int closed = Closed;
    EXPECT_TRUE(Manager->ClosePanel("notes")); // closed already
    EXPECT_EQ(Closing, closing);
    EXPECT_EQ(Closed, closed);
}

TEST_F(CloseShowTest, ClosingAFloatingWindowKeepsThePanelThatRefuses)
{
    Manager->FloatPanel("notes", QRectF(100, 100, 400, 300));
    TvelDockTabNode* node = Manager->Layout().FindTabNode("notes");
    TvelDockSite* site = Manager->Layout().SiteOf(node);
    Manager->Dock("log", dkCenter, "notes", 0);
    Manager->Dock("preview", dkCenter, "notes", 0);
    ASSERT_EQ(site->PanelIds().size(), 3u);
    Manager->FindPanel("log")->SetCanClose(false);
    // Counting starts after the window has been put together, so the docking steps above are not
    // included.
    int changes = 0;
    Manager->OnLayoutChanged = [&](TvelDockManager*) { ++changes; };
    Manager->FloatingWindow(0)->close();
    ASSERT_EQ(Manager->FloatingWindowCount(), 1);
    EXPECT_EQ(Manager->Layout().FindTabNode("log")->PanelsArray(), (std::vector<std::string>{"log"}));
    EXPECT_FALSE(Manager->IsPanelVisible("notes"));
    EXPECT_FALSE(Manager->IsPanelVisible("preview"));
    // Two of the three panels close, and each is expected to report one layout change; the refused
    // close of log reports none.
    EXPECT_EQ(changes, 2);
}

TEST_F(CloseShowTest, InnerFloatingWithoutAPlacePicksTheDefaultRectangle)
{
    Manager->ClosePanel("notes");
    Manager->SetInnerFloating(true);
    Manager->FloatPanel("notes");
    ASSERT_TRUE(Manager->IsPanelInner("notes"));
    // notes has been docked until now, so there is no earlier floating rectangle to reuse.
    EXPECT_EQ(Manager->Layout().SiteOf(Manager->Layout().FindTabNode("notes"))->Bounds(), QRectF(40, 40, 420, 320));
}
