/*
 * Tests a tab group by setting its width and active tab, syncing it with a node and then checking
 * rectangles, sending mouse events or reading painted pixels. The group does not carry out user
 * actions itself; it reports them to the fake manager, whose log the tests compare as one string.
 * After a change to the node the group has to be synced again before its rectangles are read.
 * Caption widths and the pointer position are supplied by the fixture, so the pixel numbers hold
 * on each machine.
 */
#include "FakeManager.h"

#include "velDockManager/TabGroup.h"

#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

using namespace velDockManager;

namespace {

// Captions of known widths, whatever fonts the machine has: "Posteingang" 50.3 px, "x" 10.
struct TabGroupTest : ::testing::Test {
    FakeDockPlatform Platform;
    FakeDockManager Manager;
    // Created with the manager as its parent but deleted in the destructor body, before the node
    // and the manager go. A test that deletes it earlier must set this to null, which makes the
    // second delete harmless.
    TvelDockTabGroup* Group = nullptr;
    TvelDockTabNode Node{"g1"};

    TabGroupTest()
    {
        SetDockSystemAppearance([] { return false; });
        Manager.Theme.SetMode(tmLight);
        // Ten pixels per character except for one caption with a fractional width, which makes
        // rounding visible. The measurer is static and shared by all groups, so the destructor
        // puts it back.
        TvelDockTabGroup::SetCaptionMeasurer([](const QString& ACaption, const QFont&) {
            return ACaption == "Posteingang" ? 50.3 : 10.0 * ACaption.size();
        });
        TvelDockPanel* inbox = Manager.AddPanel("p1", "Posteingang");
        QPixmap icon(16, 16);
        icon.fill(Qt::blue);
        inbox->SetIcon(icon);
        // The second panel has neither icon nor close box and so gives the plain case next to the
        // full one.
        Manager.AddPanel("p2", "x")->SetCanClose(false);
        Manager.resize(800, 300);
        Group = new TvelDockTabGroup(&Manager, &Manager);
        Node.Insert(-1, "p1");
        Node.Insert(-1, "p2");
    }
    ~TabGroupTest() override
    {
        delete Group;
        TvelDockTabGroup::SetCaptionMeasurer({});
        SetDockSystemAppearance({});
    }
    // The active tab is set on the node before Sync, because the group takes its state from the
    // node at that moment.
    void Show(int AWidth, int AActive = 0)
    {
        Group->setGeometry(0, 0, AWidth, 200);
        Node.SetActiveIndex(AActive);
        Group->Sync(Node);
    }
    // Sends the event straight to the group, without a real pointer. As in Qt's own events, a move
    // names no button but lists the left one as held, and a release no longer lists any.
    void Mouse(QEvent::Type AType, QPointF APoint, Qt::MouseButton AButton = Qt::LeftButton)
    {
        const Qt::MouseButtons held = AType == QEvent::MouseButtonRelease ? Qt::NoButton
            : AType == QEvent::MouseMove                                  ? Qt::MouseButtons(Qt::LeftButton)
                                                                          : Qt::MouseButtons(AButton);
        QMouseEvent event(AType, APoint, Group->mapToGlobal(APoint), AType == QEvent::MouseMove ? Qt::NoButton : AButton,
            held, Qt::NoModifier);
        QApplication::sendEvent(Group, &event);
    }
    QPointF TabCentre(const char* AId) { return Group->TabRectOf(AId).center(); }
    // Joins the entries with "; ", so one comparison covers content, order and the absence of
    // extra reports.
    std::string Log() const
    {
        std::string all;
        for (const auto& line : Manager.Log)
            all += (all.empty() ? "" : "; ") + line;
        return all;
    }
};

}

TEST_F(TabGroupTest, TabWidthsFromCaptionIconAndCloseBox)
{
    // 50.3 + 20 + 22 (icon) + 20 (close box) = 112.3, so 113; the plain "x" takes the minimum 48.
    Show(400);
    EXPECT_EQ(Group->TabRectOf("p1"), QRectF(QPointF(2, 3), QPointF(115, 30)));
    // The id is given in upper case on purpose: the lookup ignores case. The tab starts where the
    // first ends, at 2 + 113 = 115, and 115 + 48 = 163.
    EXPECT_EQ(Group->TabRectOf("P2"), QRectF(QPointF(115, 3), QPointF(163, 30)));
    // The box is 16 px wide and ends 5 px before the tab's right edge at 115; it is centred in the
    // row: (3 + 30) / 2 - 8 = 8.5.
    EXPECT_EQ(Group->CloseRectOf("p1"), QRectF(94, 8.5, 16, 16));
    EXPECT_TRUE(Group->CloseRectOf("p2").isNull());
    EXPECT_FALSE(Group->Overflow());

    // Too narrow for both preferred widths: shrunk towards the minimums (109: 50.3 + 15 + 42 + 1).
    Show(163);
    // Of 163 px, 4 are margin, which leaves 159. The minimums need 109 + 48 = 157, so 2 px are
    // left to share by how far each tab can shrink. The first can give up 113 - 109 = 4 px and the
    // second none, so the first gets both.
    EXPECT_EQ(Group->TabRectOf("p1").width(), 111); // 109 + floor(4 x (159 - 157) / 4)
    EXPECT_FALSE(Group->Overflow());

    Show(150);
    // 150 - 4 = 146 is less than the 157 px the minimums need. The overflow button takes 24 more,
    // and the remaining 122 px hold the first tab but not the second.
    EXPECT_TRUE(Group->Overflow());
    EXPECT_EQ(Group->TabRectOf("p1").width(), 109);
    EXPECT_TRUE(Group->TabRectOf("p2").isNull());
    EXPECT_EQ(Group->OverflowRect(), QRectF(QPointF(124, 2), QPointF(148, 30)));

    // The pin moves the overflow button left by its 22 px.
    Group->SetShowPin(true);
    EXPECT_EQ(Group->OverflowRect(), QRectF(QPointF(102, 2), QPointF(126, 30)));
    // The pin takes the right end, 20 px wide, with 2 px between it and the button.
    EXPECT_EQ(Group->PinRect(), QRectF(QPointF(128, 3), QPointF(148, 30)));
}

TEST_F(TabGroupTest, OverflowWindowFollowsTheActiveTab)
{
    for (const char* id : {"p3", "p4", "p5"}) {
        Manager.AddPanel(id, "abcdefgh"); // 80 px: prefers 100, minimum 96
        Node.Insert(-1, id);
    }
    Show(260, 0);
    ASSERT_TRUE(Group->Overflow());
    EXPECT_EQ(Group->FirstVisible(), 0);
    Show(260, 4);
    // Room for tabs is 260 - 4 - 24 = 232 px. Two tabs of at least 96 px fit, but a third would
    // need 288 or more, so the window starts at index 3.
    EXPECT_EQ(Group->FirstVisible(), 3); // just far enough: p4 and p5 fit in 232 px
    EXPECT_FALSE(Group->TabRectOf("p5").isNull());
    Show(260, 3);
    EXPECT_EQ(Group->FirstVisible(), 3); // stays while the active tab is shown
    Show(260, 1);
    // Going back moves the window only until the active tab is its first one.
    EXPECT_EQ(Group->FirstVisible(), 1);

    Group->ShowOverflowMenu();
    QMenu* menu = Group->OverflowMenu();
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    // The menu lists all panels, not just those without a visible tab, so its indices match the
    // node's.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_EQ(actions[4]->text(), "abcdefgh");
    actions[4]->trigger();
    menu->hide();
    // Choosing an entry only asks the manager to activate the panel; the node is not changed by
    // the group.
    EXPECT_EQ(Log(), "activate p5");
}

TEST_F(TabGroupTest, NarrowGroupOverflowsWithOneTab)
{
    Node.Remove("p2");
    Show(90);
    EXPECT_TRUE(Group->Overflow());
    // avail = 90 - 4 - 24 = 62: the first visible tab gets floor(62) px and a trimmed caption.
    EXPECT_EQ(Group->TabRectOf("p1").width(), 62);
    EXPECT_FALSE(Group->TabCaptionFits("p1"));
}

TEST_F(TabGroupTest, HeaderHidesOnlyForASinglePanelWithoutHeader)
{
    Manager.FindPanel("p1")->SetShowHeader(false);
    Manager.FindPanel("p2")->SetShowHeader(false);
    Show(300);
    EXPECT_FALSE(Group->HeaderRect().isNull()); // two panels: header stays
    // The header takes 32 px, and a 1 px border remains on the other three sides: 300 - 2 = 298
    // and 200 - 32 - 1 = 167. Without a header the border goes too.
    EXPECT_EQ(Group->ContentHost()->geometry(), QRect(1, 32, 298, 167));
    Node.Remove("p2");
    Show(300);
    EXPECT_TRUE(Group->HeaderRect().isNull());
    EXPECT_EQ(Group->ContentHost()->geometry(), QRect(0, 0, 300, 200));
}

TEST_F(TabGroupTest, SyncShowsOnlyTheActivePanel)
{
    Show(300, 1);
    QWidget* first = Manager.FindPanel("p1")->DockControl();
    QWidget* second = Manager.FindPanel("p2")->DockControl();
    EXPECT_EQ(first->parentWidget(), Group->ContentHost());
    // isVisibleTo tells whether the widget would be visible if the group were, so the answer does
    // not depend on a window being on screen.
    EXPECT_FALSE(first->isVisibleTo(Group));
    EXPECT_TRUE(second->isVisibleTo(Group));
    // Qt deletes children with their parent, so the group has to release the panels' widgets
    // first; the parent checked below must be null.
    delete Group; // the panels' widgets outlive the group
    Group = nullptr;
    EXPECT_EQ(first->parentWidget(), nullptr);
}

TEST_F(TabGroupTest, SmallMovesStartNothing)
{
    Show(400);
    Mouse(QEvent::MouseButtonPress, TabCentre("p1"));
    Mouse(QEvent::MouseMove, TabCentre("p1") + QPointF(3, 3)); // 4.2 px
    Mouse(QEvent::MouseButtonRelease, TabCentre("p1") + QPointF(3, 3));
    // The press activates the tab at once; the movement stays under the 5 px at which a drag
    // begins.
    EXPECT_EQ(Log(), "activate p1");
}

TEST_F(TabGroupTest, HorizontalDragReordersAndLeavingTheRowDocks)
{
    Show(400);
    // The fake manager only reports the wish to reorder. Moving the panel in the node and syncing
    // here makes the tab rectangles follow, as the next mouse events expect.
    Manager.OnReorder = [&](const std::string& AId, int AIndex) {
        Node.Move(Node.IndexOf(AId), AIndex);
        Group->Sync(Node);
    };
    const QPointF start = TabCentre("p1");
    Mouse(QEvent::MouseButtonPress, start);
    Mouse(QEvent::MouseMove, start + QPointF(6, 17)); // 5 px reached, 17 px down: reorder
    EXPECT_EQ(Group->DragState(), tdsReorder);
    // 140 is just past the second tab's centre at 139, so the dragged tab changes places with it.
    Mouse(QEvent::MouseMove, QPointF(140, 20)); // over p2
    EXPECT_EQ(Node.PanelsArray(), (std::vector<std::string>{"p2", "p1"}));
    // Far from the event positions on purpose: the log has to show this point, since docking uses
    // the platform's pointer and not the event's local one.
    Platform.Pointer = QPointF(900, 700);
    Mouse(QEvent::MouseMove, QPointF(140, 30 + 19)); // more than 18 px below the row
    EXPECT_EQ(Group->DragState(), tdsDock);
    Mouse(QEvent::MouseMove, QPointF(150, 80));
    Mouse(QEvent::MouseButtonRelease, QPointF(150, 80));
    EXPECT_EQ(Log(), "activate p1; reorder p1 1; drag p1 900,700; move 900,700; drop 900,700");
}

TEST_F(TabGroupTest, SteepDragOrSingleTabDocksAtOnce)
{
    Show(400);
    Mouse(QEvent::MouseButtonPress, TabCentre("p2"));
    // 18 px straight down is enough to dock without reordering first; the 17 px in the test above
    // were not.
    Mouse(QEvent::MouseMove, TabCentre("p2") + QPointF(0, 18));
    EXPECT_EQ(Group->DragState(), tdsDock);
    Mouse(QEvent::MouseButtonRelease, TabCentre("p2") + QPointF(0, 18));
    Manager.Log.clear();

    // With one tab left there is nothing to reorder, so 5 px sideways start docking as well.
    Node.Remove("p2");
    Show(400);
    Mouse(QEvent::MouseButtonPress, TabCentre("p1"));
    Mouse(QEvent::MouseMove, TabCentre("p1") + QPointF(5, 0));
    EXPECT_EQ(Group->DragState(), tdsDock);
    // Escape ends the drag as cancelled at (0, 0).
    QTest::keyClick(Group, Qt::Key_Escape);
    EXPECT_EQ(Group->DragState(), tdsNone);
    // The button is still down when Escape ends the drag, so its release follows and must not add
    // a drop to the log.
    Mouse(QEvent::MouseButtonRelease, TabCentre("p1"));
    EXPECT_EQ(Log(), "activate p1; drag p1 0,0; cancel 0,0");
}

TEST_F(TabGroupTest, ImmovablePanelStartsNoGesture)
{
    Manager.FindPanel("p1")->SetCanMove(false);
    Show(400);
    Mouse(QEvent::MouseButtonPress, TabCentre("p1"));
    // 30 px would be far more than a drag needs. The press still activates the tab.
    Mouse(QEvent::MouseMove, TabCentre("p1") + QPointF(30, 0));
    EXPECT_EQ(Group->DragState(), tdsNone);
    EXPECT_EQ(Log(), "activate p1");
}

TEST_F(TabGroupTest, CloseBoxMiddleClickDoubleClickAndPin)
{
    Show(400);
    const QPointF close = Group->CloseRectOf("p1").center();
    Mouse(QEvent::MouseButtonPress, close);
    // A press on the box arms closing and does not activate the tab; the close is reported on
    // release, and only inside the box. The middle button closes on the press itself.
    EXPECT_EQ(Group->DragState(), tdsClose);
    Mouse(QEvent::MouseButtonRelease, close + QPointF(20, 0)); // released outside: nothing
    Mouse(QEvent::MouseButtonPress, close);
    Mouse(QEvent::MouseButtonRelease, close);
    Mouse(QEvent::MouseButtonPress, TabCentre("p2"), Qt::MiddleButton); // p2 cannot close
    Mouse(QEvent::MouseButtonPress, TabCentre("p1"), Qt::MiddleButton);
    Mouse(QEvent::MouseButtonDblClick, TabCentre("p2"));
    EXPECT_EQ(Group->DragState(), tdsNone);
    // The tabs end at x 163, so this point is on the empty header and takes hold of the whole
    // group.
    Mouse(QEvent::MouseButtonPress, QPointF(300, 15)); // header outside the tabs
    Group->SetShowPin(true);
    Mouse(QEvent::MouseButtonPress, Group->PinRect().center());
    EXPECT_EQ(Log(), "close p1; close p1; double p2; group g1; pin g1 p1");
}

TEST_F(TabGroupTest, InsertIndexAndMark)
{
    Show(400);
    // The index counts the tabs whose centre lies left of the point. The centres are at 58.5 and
    // 139, so x 10 gives 0, x 100 gives 1 and x 150 gives 2.
    EXPECT_EQ(Group->InsertIndexAt(QPointF(10, 10)), 0);
    EXPECT_EQ(Group->InsertIndexAt(QPointF(100, 10)), 1); // p2's centre is at 139
    EXPECT_EQ(Group->InsertIndexAt(QPointF(150, 10)), 2);
    // A 3 px mark centred on the tab boundary: 115 - 1.5 to 115 + 1.5. Index 2 is the end of the
    // last tab, at 163.
    EXPECT_EQ(Group->InsertMarkRect(1), QRectF(QPointF(113.5, 3), QPointF(116.5, 30)));
    EXPECT_EQ(Group->InsertMarkRect(2), QRectF(QPointF(161.5, 3), QPointF(164.5, 30)));
}

TEST_F(TabGroupTest, ActiveTabPaintsInTheAccent)
{
    // Set before the group is painted, because the expected accent belongs to the manager's active
    // group.
    Manager.ActiveGroup = "g1";
    Show(400);
    const QImage image = Group->grab().toImage();
    // Inside the active tab, right of the icon and below the caption.
    EXPECT_EQ(image.pixel(40, 28), 0xFF1264A3u);
    // The inactive tab has no fill: the header colour shows.
    EXPECT_EQ(image.pixel(118, 28), 0xFFEEF1F5u);
    // The underline in the accent across the whole width.
    EXPECT_EQ(image.pixel(300, 31), 0xFF1264A3u);
}
