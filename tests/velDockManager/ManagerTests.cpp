/*
 * Drives the dock manager and its controls as real widgets, with simulated mouse input and an
 * event loop that the tests run by hand. Tests on the fixture use a real manager on a fake
 * platform with a single screen area, while tests of single controls hand them a fake manager. A
 * control reports what the user did to the manager, which changes the layout model and arranges
 * the controls again, so the tests compare shares in the model with pixels on the widgets. Some
 * work is put off until the current event has returned; such tests call processEvents before they
 * check the final state.
 */
#include "FakeManager.h"
#include "TestFrames.h"

#include "velDockManager/FloatingWindow.h"
#include "velDockManager/InnerWindow.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Splitter.h"
#include "velDockManager/TabGroup.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace velDockManager;

namespace {

// An empty result means that nothing was thrown, so comparing with an expected text also fails
// when the error is missing. It catches the base exception type, unlike the helper in the layout
// tests.
std::string Message(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Velmora::Core::Exception& e) {
        return e.Message();
    }
    return "";
}

struct ManagerTest : ::testing::Test {
    FakeDockPlatform Platform;
    TTestFrames Frames;
    std::unique_ptr<TvelDockManager> Manager;
    int LayoutChanges = 0;

    ManagerTest()
    {
        // The area is set before the manager is created, so the manager never sees a platform
        // without one.
        Platform.Areas = {QRectF(0, 0, 1920, 1040)};
        // A fixed answer replaces the query for the system's appearance, so the desktop on which
        // the tests run has no influence.
        SetDockSystemAppearance([] { return false; });
        Manager = std::make_unique<TvelDockManager>();
        Manager->resize(1000, 600);
        Manager->OnLayoutChanged = [this](TvelDockManager*) { ++LayoutChanges; };
    }
    ~ManagerTest() override
    {
        // The manager goes first, while the platform, the frames and the counter used by its
        // handler still exist. The appearance hook is shared by the whole program and is cleared
        // after that, so it does not reach into the next test.
        Manager.reset();
        SetDockSystemAppearance({});
    }
    QWidget* Frame(const char* AText) { return Frames(new QLabel(AText)); }
    // Four frames as a mail window places them: navigation left, list, preview right of the list.
    void MailLayout()
    {
        // Without a position given, all four frames end up as tabs of one group; the two Dock
        // calls then pull "nav" and "preview" out of it.
        for (const char* id : {"nav", "mail-list", "preview", "notes"})
            Manager->AddFrame(id, Frame(id), "");
        Manager->Dock("nav", dkLeft, "", 0.16);
        // The fraction refers to the target group, not to the site. "nav" leaves 0.84, of which
        // "preview" takes 0.56 and "mail-list" with "notes" keeps 0.44.
        Manager->Dock("preview", dkRight, "mail-list", 0.56);
        // Shown and processed once, so that the tests can compare real pixel geometry.
        Manager->show();
        QCoreApplication::processEvents();
    }
    TvelDockSplitter* SplitterOf(int AIndex)
    {
        // Counts just the visible splitters, because i++ is reached after the other two conditions
        // hold. The index follows the order of findChildren, and a result of null means there are
        // fewer splitters than asked for.
        int i = 0;
        // The docking controls carry no meta-object of their own: find them by their C++ type.
        for (QWidget* widget : Manager->findChildren<QWidget*>())
            if (auto* splitter = dynamic_cast<TvelDockSplitter*>(widget);
                splitter && splitter->isVisibleTo(Manager.get()) && i++ == AIndex)
                return splitter;
        return nullptr;
    }
};

}

TEST_F(ManagerTest, FramesPlacedWithAddFrameAndDock)
{
    MailLayout();
    EXPECT_EQ(Manager->GroupCount(), 3);
    // Three groups in one horizontal split have two gaps, hence two splitters.
    EXPECT_EQ(Manager->SplitterCount(), 2);
    TvelDockSplitNode* root = Manager->Layout().Main().Root()->AsSplitNode();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Count(), 3);
    EXPECT_NEAR(root->GetChild(0)->Size(), 0.16, 1e-9);
    EXPECT_NEAR(root->GetChild(1)->Size(), 0.84 * 0.44, 1e-9);
    EXPECT_NEAR(root->GetChild(2)->Size(), 0.84 * 0.56, 1e-9);
    // 994 px between two 3 px splitters: 159.04, 369.6, 465.4 (rounded at the running edges).
    TvelDockTabGroup* nav = Manager->FindGroupControl("nav");
    TvelDockTabGroup* list = Manager->FindGroupControl("mail-list");
    TvelDockTabGroup* preview = Manager->FindGroupControl("preview");
    ASSERT_TRUE(nav && list && preview);
    EXPECT_EQ(nav->geometry(), QRect(0, 0, 159, 600));
    // The first group ends at 159 and the splitter takes 3 px, so the list starts at 162.
    EXPECT_EQ(list->geometry().left(), 162);
    // QRect::right is the last pixel inside, so 999 means flush with the 1000 px width.
    EXPECT_EQ(preview->geometry().right(), 999);
    EXPECT_EQ(list, Manager->FindGroupControl("notes"));
    EXPECT_EQ(list->PanelIds(), (std::vector<std::string>{"mail-list", "notes"}));
    // The frames sit in the groups' content hosts; only the active one shows.
    EXPECT_EQ(Manager->FindPanel("notes")->Content()->parentWidget(), list->ContentHost());
    // One signal for each of the four AddFrame calls and the two Dock calls.
    EXPECT_EQ(LayoutChanges, 6);
}

TEST_F(ManagerTest, RegistryErrors)
{
    Manager->AddFrame("mail-list", Frame("a"), "");
    QWidget* extra = Frame("b");
    // The registry compares ids without regard to case, so a second spelling counts as a
    // duplicate.
    EXPECT_EQ(Message([&] { Manager->AddFrame("Mail-List", extra, ""); }), "Die Panel-Id \"Mail-List\" ist bereits vergeben.");
    // The refused call has not taken over the widget, so the test frees it itself.
    delete extra;
    // The unknown target is noticed after the panel has been registered, so the error does not
    // undo the registration.
    EXPECT_EQ(Message([&] { Manager->AddPanel("x", Frame("x"), "", dkRight, "nobody"); }),
        "Kein Panel mit der Id \"nobody\" vorhanden.");
    EXPECT_NE(Manager->FindPanel("X"), nullptr); // registered, in no group
    EXPECT_FALSE(Manager->IsPanelVisible("x"));
    EXPECT_EQ(Message([&] { Manager->ClosePanel("nobody"); }), "Kein Panel mit der Id \"nobody\" vorhanden.");
    EXPECT_EQ(Message([&] { Manager->FloatingWindow(0); }), "Kein schwebendes Fenster mit diesem Index.");
    EXPECT_EQ(Message([&] { Manager->InnerWindow(-1); }), "Kein inneres Fenster mit diesem Index.");
    EXPECT_TRUE(Manager->IsActiveGroup("AutoHide"));
}

TEST_F(ManagerTest, IdsInAnotherSpellingReachTheModelAsRegistered)
{
    MailLayout();
    // Both ids are spelled differently from their registration. The manager has to translate them
    // first, because the model compares panel ids exactly.
    Manager->Dock("MAIL-LIST", dkBottom, "Preview", 0);
    Manager->ShowPanel("Notes"); // visible already: only activated
    Manager->ActivatePanel("NAV");
    const auto ids = Manager->Layout().PanelIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "mail-list"), 1);
    // Had "MAIL-LIST" reached the model as written, it would stand beside "mail-list" and there
    // would be five ids.
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(Manager->ActivePanel()->Id(), "nav");
    EXPECT_TRUE(Manager->ClosePanel("NOTES"));
    EXPECT_FALSE(Manager->Layout().ContainsPanel("notes"));
}

TEST_F(ManagerTest, SplitterDragAndDoubleClick)
{
    Manager->AddFrame("a", Frame("a"), "");
    Manager->AddPanel("b", Frame("b"), "", dkRight, "a");
    // 403 px leave 400 for the two groups beside the 3 px splitter, so the shares turn into whole
    // pixels: 200 each at the start.
    Manager->resize(403, 300);
    Manager->show();
    QCoreApplication::processEvents();
    TvelDockSplitNode* split = Manager->Layout().Main().Root()->AsSplitNode();
    ASSERT_NE(split, nullptr);
    TvelDockSplitter* splitter = SplitterOf(0);
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->geometry(), QRect(200, 0, 3, 300));

    LayoutChanges = 0;
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(1, 100));
    // Mouse positions are relative to the splitter: from 1 to -99 is 100 px to the left, which
    // takes the first group from 200 to 100.
    QTest::mouseMove(splitter, QPoint(-99, 100));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(-99, 100));
    EXPECT_NEAR(split->GetChild(0)->Size(), 0.25, 1e-6); // 100 of 400
    EXPECT_EQ(Manager->FindGroupControl("a")->width(), 100);
    // The drag as a whole is one layout change, however many moves it consists of.
    EXPECT_EQ(LayoutChanges, 1);

    // 100 / 300 become 200 / 200.
    QTest::mouseDClick(SplitterOf(0), Qt::LeftButton, {}, QPoint(1, 100));
    // The double click divides the 400 px evenly again, whatever the shares were before.
    EXPECT_NEAR(split->GetChild(0)->Size(), 0.5, 1e-6);
    EXPECT_EQ(Manager->FindGroupControl("b")->width(), 200);
}

TEST_F(ManagerTest, SetDockedPanelWidth)
{
    MailLayout();
    Manager->show();
    QCoreApplication::processEvents();
    LayoutChanges = 0;
    EXPECT_TRUE(Manager->SetDockedPanelWidth("nav", 250));
    EXPECT_EQ(Manager->FindGroupControl("nav")->width(), 250);
    EXPECT_EQ(LayoutChanges, 1);
    // The request is 0.3 px away from the present width. It succeeds, but nothing is changed and
    // no signal is sent.
    EXPECT_TRUE(Manager->SetDockedPanelWidth("nav", 250.3f));
    EXPECT_EQ(LayoutChanges, 1);
    // A width of zero is refused with false and not raised to a minimum.
    EXPECT_FALSE(Manager->SetDockedPanelWidth("nav", 0));
    Manager->Dock("notes", dkBottom, "mail-list", 0);
    EXPECT_FALSE(Manager->SetDockedPanelWidth("notes", 200)); // inside a vertical split
}

TEST_F(ManagerTest, FloatingOutAndDockingBack)
{
    Manager->AddFrame("a", Frame("a"), "");
    Manager->AddFrame("b", Frame("b"), "");
    Manager->show();
    QCoreApplication::processEvents();
    TvelDockTabGroup* group = Manager->FindGroupControl("b");
    ASSERT_NE(group, nullptr);
    // A double click on a tab floats its panel. TabRectOf answers in coordinates of the group
    // control, which is what the simulated click expects.
    QTest::mouseDClick(group, Qt::LeftButton, {}, group->TabRectOf("b").center().toPoint());
    ASSERT_EQ(Manager->FloatingWindowCount(), 1);
    // A QPointer turns null when the widget is destroyed, which lets the test tell a hidden window
    // from a freed one further down.
    QPointer<TvelDockFloatingWindow> window = Manager->FloatingWindow(0);
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    EXPECT_TRUE(window->isVisible());
    // The window belongs to the manager's top-level window, not to the manager widget.
    EXPECT_EQ(window->parentWidget(), Manager->window());
    EXPECT_TRUE(Manager->IsPanelFloating("b"));
    EXPECT_EQ(window->windowTitle(), "b");

    // Docking back from the floating window's own tab: the window goes away, but is freed
    // only once the event that removed it has returned.
    TvelDockTabGroup* floating = Manager->FindGroupControl("b");
    ASSERT_NE(floating, nullptr);
    EXPECT_EQ(floating->window(), window.data());
    QTest::mouseDClick(floating, Qt::LeftButton, {}, floating->TabRectOf("b").center().toPoint());
    EXPECT_EQ(Manager->FloatingWindowCount(), 0);
    EXPECT_FALSE(window.isNull());
    EXPECT_FALSE(window->isVisible());
    // The double click was handled by a tab group inside the window being removed. Freeing either
    // at once would destroy an object whose event handler is still running, so both wait until the
    // event loop runs again.
    EXPECT_GT(Manager->BuriedCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(Manager->BuriedCount(), 0);
    // The panel returned to the group it came from, behind "a".
    EXPECT_EQ(Manager->Layout().Main().FirstTabNode()->PanelsArray(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ManagerTest, ClosingAFloatingWindowClosesItsPanelsAndKeepsTheirContent)
{
    Manager->AddFrame("a", Frame("a"), "");
    Manager->AddFrame("b", Frame("b"), "");
    Manager->FloatPanel("b", QRectF(100, 100, 300, 200));
    TvelDockFloatingWindow* window = Manager->FloatingWindow(0);
    EXPECT_FALSE(window->close()); // the close is refused and handed to the manager
    EXPECT_EQ(Manager->FloatingWindowCount(), 0);
    EXPECT_FALSE(Manager->IsPanelVisible("b"));
    QWidget* content = Manager->FindPanel("b")->Content();
    ASSERT_NE(content, nullptr);
    // The content was detached from the window before that went away. A widget still parented
    // there would be deleted along with it.
    EXPECT_EQ(content->parentWidget(), nullptr);
    // Runs the put-off freeing, so the steps below also prove that the content outlives its old
    // window.
    QCoreApplication::processEvents();
    // Shown again, it floats at its last bounds.
    Manager->ShowPanel("b");
    ASSERT_EQ(Manager->FloatingWindowCount(), 1);
    // The floating site is gone from the layout, so the bounds must have been kept outside it.
    EXPECT_EQ(Manager->FloatingWindow(0)->geometry(), QRect(100, 100, 300, 200));
}

TEST_F(ManagerTest, FloatingWindowsSavedOffScreenComeBackReachable)
{
    Manager->AddFrame("a", Frame("a"), "");
    Manager->AddFrame("b", Frame("b"), "");
    // A layout saved while a second display stood right of the first.
    Manager->Layout().LoadFromString(R"({"version":3,"main":{"root":{"type":"tabs","id":"g1","panels":["a"]}},)"
                                     R"("floating":[{"id":"f1","bounds":{"x":2400,"y":100,"width":400,"height":300},)"
                                     R"("root":{"type":"tabs","id":"g2","panels":["b"]}}]})");
    // The text was loaded straight into the model, so the controls know nothing of it until
    // Synchronize creates the missing windows and places them.
    Manager->Synchronize();
    ASSERT_EQ(Manager->FloatingWindowCount(), 1);
    // At x 2400 the window would lie beyond the 1920 px wide area. It keeps its size and is
    // centred: (1920 - 400) / 2 = 760 and (1040 - 300) / 2 = 370.
    EXPECT_EQ(Manager->FloatingWindow(0)->geometry(), QRect(760, 370, 400, 300));
    // The corrected position is written back to the model too, so a layout saved afterwards no
    // longer holds the unreachable one.
    EXPECT_EQ(Manager->Layout().GetFloatingSite(0)->Bounds(), QRectF(760, 370, 400, 300));
}

TEST_F(ManagerTest, InnerFloatingAndDockRequest)
{
    // From here on FloatPanel creates windows inside the manager rather than top-level ones, as
    // the parent check below shows.
    Manager->SetInnerFloating(true);
    Manager->AddFrame("a", Frame("a"), "");
    Manager->AddFrame("b", Frame("b"), "");
    Manager->show();
    QCoreApplication::processEvents();
    Manager->FloatPanel("b");
    ASSERT_EQ(Manager->InnerWindowCount(), 1);
    TvelDockInnerWindow* inner = Manager->InnerWindow(0);
    EXPECT_EQ(inner->parentWidget(), Manager->MainSiteHost());
    EXPECT_TRUE(Manager->IsPanelInner("b"));
    // The dock button docks the site back once its click has returned.
    const QPoint dock = inner->DockButtonRect().center().toPoint();
    QTest::mouseClick(inner, Qt::LeftButton, {}, dock);
    // The window is still there directly after the click: docking at once would remove the control
    // that is handling the click.
    EXPECT_EQ(Manager->InnerWindowCount(), 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(Manager->InnerWindowCount(), 0);
    EXPECT_FALSE(Manager->IsPanelFloating("b"));
}

TEST_F(ManagerTest, GroupMinimumSize)
{
    Manager->Theme().SetTabMinWidth(40);
    Manager->Theme().SetTabHeight(28);
    // The widths fit the larger of 80 and the minimum tab width plus 24: 40 + 24 = 64 gives 80,
    // and 100 + 24 = 124 stands. The height does not depend on the tab width.
    EXPECT_EQ(Manager->GroupMinSize(nullptr), QSizeF(80, 71));
    Manager->Theme().SetTabMinWidth(100);
    EXPECT_EQ(Manager->GroupMinSize(nullptr), QSizeF(124, 71));
}

TEST_F(ManagerTest, ActivationIsReportedOncePerChange)
{
    MailLayout();
    int activations = 0;
    // Attached after the frames are placed, so activations during the setup are not counted.
    Manager->OnPanelActivated = [&](TvelDockManager*, TvelDockPanel*) { ++activations; };
    Manager->ActivatePanel("notes");
    Manager->ActivatePanel("notes");
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(Manager->ActivePanel()->Id(), "notes");
    bool refuse = true;
    // The handler vetoes a close through its reference argument. It captures refuse by reference,
    // so changing the variable changes the next answer.
    Manager->OnPanelClose = [&](TvelDockManager*, TvelDockPanel*, bool& ACanClose) { ACanClose = !refuse; };
    EXPECT_FALSE(Manager->ClosePanel("notes"));
    refuse = false;
    EXPECT_TRUE(Manager->ClosePanel("notes"));
    EXPECT_TRUE(Manager->ClosePanel("notes")); // already closed
    Manager->ShowPanel("notes");
    // Shown again, the panel returns to the group it was closed in, next to "mail-list", and does
    // not get a new one.
    EXPECT_EQ(Manager->FindGroupControl("notes"), Manager->FindGroupControl("mail-list"));
}

TEST(DockInnerWindow, HitRegions)
{
    FakeDockManager manager;
    TvelDockInnerWindow inner(&manager, "f1");
    inner.resize(300, 200);
    // Caption height max(22, 30 - 2) + 4 = 32; buttons 24 px, the close button 2 px from the end.
    EXPECT_EQ(inner.CloseButtonRect(), QRectF(268, 6, 24, 24));
    // The dock button ends at 266, which leaves a gap of 2 px to the close button at 268.
    EXPECT_EQ(inner.DockButtonRect(), QRectF(242, 6, 24, 24));
    // Corners reach further along an edge than the border is thick: at x 3 the point with y 10 is
    // still a corner, but y 20 is the plain left edge, and (6, 6) is already caption. The content
    // area and points outside the window both give ihNone.
    struct Case {
        QPointF Point;
        TvelDockInnerHit Hit;
    } cases[] = {
        {{3, 10}, ihTopLeft}, {{3, 20}, ihLeft}, {{6, 6}, ihCaption}, {{298, 3}, ihTopRight},
        {{150, 1}, ihTop}, {{150, 199}, ihBottom}, {{299, 100}, ihRight}, {{2, 195}, ihBottomLeft},
        {{296, 196}, ihBottomRight}, {{150, 100}, ihNone}, {{280, 18}, ihClose}, {{250, 18}, ihDock},
        {{-1, 5}, ihNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inner.HitAt(c.Point), c.Hit) << c.Point.x() << "," << c.Point.y();
}

TEST(DockInnerWindow, ClampAndFit)
{
    const QRectF area(0, 0, 800, 600);
    // Below the bottom: exactly the caption stays visible; far right: 80 px stay.
    EXPECT_EQ(TvelDockInnerWindow::ClampRect(QRectF(100, 900, 300, 200), area, 32), QRectF(100, 568, 300, 200));
    // Of the 800 px width, 80 must still show the window, so its left edge stops at 720.
    EXPECT_EQ(TvelDockInnerWindow::ClampRect(QRectF(2000, 100, 300, 200), area, 32), QRectF(720, 100, 300, 200));
    // On the left the same 80 px give 80 - 300 = -220. The top is held at 0, because a caption
    // pushed above the area could not be grabbed any more.
    EXPECT_EQ(TvelDockInnerWindow::ClampRect(QRectF(-1000, -50, 300, 200), area, 32), QRectF(-220, 0, 300, 200));
    // An empty area limits no position; just the minimum size of 160 × 100 applies.
    EXPECT_EQ(TvelDockInnerWindow::ClampRect(QRectF(5, 5, 20, 20), QRectF(), 32), QRectF(5, 5, 160, 100));
    // FitRect is stricter than ClampRect and brings the whole window inside: 800 - 300 = 500 and
    // 600 - 200 = 400.
    EXPECT_EQ(TvelDockInnerWindow::FitRect(QRectF(700, 500, 300, 200), area), QRectF(500, 400, 300, 200));
    // When the area is smaller than the minimum size, the minimum wins and the window sticks out.
    EXPECT_EQ(TvelDockInnerWindow::FitRect(QRectF(0, 0, 2000, 2000), QRectF(0, 0, 100, 80)), QRectF(0, 0, 160, 100));
}

TEST(DockInnerWindow, DragsStopAtTheMinimumAndTheParent)
{
    FakeDockManager manager;
    manager.resize(800, 600);
    auto* inner = new TvelDockInnerWindow(&manager, "f1");
    // The parent now owns the window and deletes it, so the test does not. It is also the area in
    // which drags are limited.
    inner->setParent(&manager);
    inner->setGeometry(100, 100, 300, 200);
    manager.show();
    int changes = 0;
    int other = 0;
    inner->OnBoundsChanged = [&](TvelDockInnerWindow*) { ++changes; };
    // One counter serves both requests, since the test expects neither of them.
    inner->OnCloseRequest = inner->OnDockRequest = [&](TvelDockInnerWindow*) { ++other; };
    // The left edge dragged 500 px right stops at 160 px width.
    QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(1, 100));
    QTest::mouseMove(inner, QPoint(501, 100));
    QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(501, 100));
    // The right edge stays at 400, so the minimum width of 160 puts the left edge at 240.
    EXPECT_EQ(inner->geometry(), QRect(240, 100, 160, 200));
    // ... and dragged far left stops at the parent's left edge.
    QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(1, 100));
    QTest::mouseMove(inner, QPoint(-999, 100));
    QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(-999, 100));
    // Again the right edge holds at 400. The left edge stops at 0, which gives a width of 400.
    EXPECT_EQ(inner->geometry(), QRect(0, 100, 400, 200));
    EXPECT_EQ(changes, 2);
    // A press on the close button released over the dock button raises nothing; a move back to
    // the start bounds raises nothing either.
    QTest::mousePress(inner, Qt::LeftButton, {}, inner->CloseButtonRect().center().toPoint());
    QTest::mouseRelease(inner, Qt::LeftButton, {}, inner->DockButtonRect().center().toPoint());
    QTest::mousePress(inner, Qt::LeftButton, {}, QPoint(100, 15));
    QTest::mouseMove(inner, QPoint(150, 15)); // the window follows 50 px to the right ...
    // Positions are relative to the window, which now stands at x 50: its local 50 is 100 in the
    // parent, the point of the press.
    QTest::mouseMove(inner, QPoint(50, 15));  // ... and back to where the press was
    QTest::mouseRelease(inner, Qt::LeftButton, {}, QPoint(100, 15));
    EXPECT_EQ(inner->geometry(), QRect(0, 100, 400, 200));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(other, 0);
}

TEST(DockFloatingWindow, CloseIsRefusedUntilForced)
{
    FakeDockManager manager;
    TvelDockFloatingWindow window(&manager, "f1");
    int requests = 0;
    window.OnCloseRequest = [&](TvelDockFloatingWindow*) { ++requests; };
    window.show();
    EXPECT_FALSE(window.close());
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(window.isVisible());
    window.SetScreenBounds(QRectF(QPointF(10.5, 20.4), QPointF(310.6, 220.5)));
    // Fractional bounds become whole pixels: the left edge 10.5 gives 10, and the size of 300.1 ×
    // 200.1 gives 300 × 200.
    EXPECT_EQ(window.geometry(), QRect(10, 20, 300, 200));
    // Closes without asking: the window hides and OnCloseRequest is not raised, so the number of
    // requests stays at 1.
    window.ForceClose();
    EXPECT_FALSE(window.isVisible());
    // Once forced, an ordinary close is accepted as well and no longer turned into a request.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(requests, 1);
}

TEST(DockSplitter, DoubleClickResetsAndShortLengthsStartNoDrag)
{
    FakeDockManager manager;
    TvelDockSplitNode split(doHorizontal);
    split.Add(std::make_unique<TvelDockTabNode>("g1"));
    split.Add(std::make_unique<TvelDockTabNode>("g2"));
    auto* splitter = new TvelDockSplitter(&manager, &manager);
    // Index 0 stands for the gap between the first and the second child of the split.
    splitter->Assign(&split, 0);
    splitter->setGeometry(100, 0, 3, 100);
    manager.show();
    QTest::mouseDClick(splitter, Qt::LeftButton, {}, QPoint(1, 50));
    // The double click includes a press, which must not leave a drag running.
    EXPECT_FALSE(splitter->Dragging());
    // The fake manager answers no lengths: moves send nothing, the release no end.
    manager.Log.clear();
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(1, 50));
    QTest::mouseMove(splitter, QPoint(20, 50));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(20, 50));
    EXPECT_EQ(manager.Log, (std::vector<std::string>{"splitter begin"}));
}

TEST_F(ManagerTest, AutoHiddenPanelsReserveTheirStrip)
{
    MailLayout();
    // Changes the model directly, so the controls follow only after the Synchronize call below.
    Manager->Layout().AutoHideGroup(Manager->Layout().FindTabNode("nav"), dkLeft, 200);
    Manager->Synchronize();
    EXPECT_EQ(Manager->GroupCount(), 2);
    // With "nav" gone from the tree, the list would start at 0; the strip on the left takes the
    // first 30 px.
    EXPECT_EQ(Manager->FindGroupControl("mail-list")->geometry().left(), 30);
    // To the manager a panel on a strip counts as visible, although the layout's ContainsPanel
    // answers false for it.
    EXPECT_TRUE(Manager->IsPanelVisible("nav"));
    EXPECT_EQ(Manager->FindPanel("nav")->Content()->parentWidget(), nullptr); // taken out of its group
}

TEST_F(ManagerTest, ThemeChangeArrangesAgain)
{
    MailLayout();
    TvelDockTabGroup* list = Manager->FindGroupControl("mail-list");
    EXPECT_EQ(list->ContentHost()->geometry().top(), 32);
    const int listLeft = list->geometry().left();
    Manager->Theme().SetTabHeight(40);
    Manager->Theme().SetSplitterSize(6);
    // The content starts 2 px below the tab height: 32 before, 42 with tabs of 40.
    EXPECT_EQ(list->ContentHost()->geometry().top(), 42);
    // Two splitters of 6 px leave 988 for the groups. "nav" gets 988 × 0.16 = 158.08, so the list
    // moves from 162 to 164.
    EXPECT_NE(list->geometry().left(), listLeft);
    EXPECT_EQ(Manager->GroupCount(), 3); // nothing was recreated
    EXPECT_EQ(Manager->FindGroupControl("mail-list"), list);
}

TEST_F(ManagerTest, FormPanelsAndPanelChanges)
{
    MailLayout();
    // The form lives on the stack and dies before the fixture's manager does, so its panel has to
    // be removed within the test.
    QWidget form;
    form.setWindowTitle("Kontakte");
    auto* field = new QLabel("Name", &form);
    TvelDockPanel* panel = Manager->AddForm("contacts", &form, "", dkBottom, "mail-list");
    // The caption was passed empty, so the panel takes the title of the form.
    EXPECT_EQ(panel->Caption(), "Kontakte");
    TvelDockTabGroup* group = Manager->FindGroupControl("contacts");
    ASSERT_NE(group, nullptr);
    // The form's children are moved, not the form: the field sits in a widget of the panel, and
    // that sits in the group's content host.
    EXPECT_EQ(field->parentWidget()->parentWidget(), group->ContentHost());
    // A longer caption widens its tab at once.
    const double before = group->TabRectOf("contacts").width();
    panel->SetCaption("Kontakte und Verteilerlisten");
    EXPECT_GT(group->TabRectOf("contacts").width(), before);
    Manager->RemovePanel("CONTACTS");
    // Removing the panel gives the children back, so the form owns and deletes its label again.
    EXPECT_EQ(field->parentWidget(), &form);
    EXPECT_EQ(Manager->FindPanel("contacts"), nullptr);
    EXPECT_EQ(Manager->GroupCount(), 3);
}

TEST_F(ManagerTest, TabChangesAndSplitterDragsCreateNoControls)
{
    MailLayout();
    // Compares the widgets by pointer and order, so a control that was freed and replaced would be
    // noticed even if the number stayed the same.
    const auto before = Manager->findChildren<QWidget*>();
    Manager->ActivatePanel("notes");
    Manager->ActivatePanel("mail-list");
    TvelDockSplitNode* root = Manager->Layout().Main().Root()->AsSplitNode();
    const auto lengths = Manager->HandleSplitterBegin(root);
    // The lengths are those from the start of the drag, and 40 is the distance from there, not
    // from the previous move.
    Manager->HandleSplitterMove(root, 0, lengths, 40);
    Manager->HandleSplitterEnd(root);
    Manager->Synchronize();
    EXPECT_EQ(Manager->findChildren<QWidget*>(), before);
    EXPECT_EQ(Manager->BuriedCount(), 0);
}
