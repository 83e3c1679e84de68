/*
 * Checks where groups, pages and the quick access bar put their children, using widths and
 * positions worked out by hand. Most tests build widgets on the stack, call UpdateLayout
 * themselves and then read geometries, so they need no visible window. A group stacks small
 * buttons in columns, a page places whole groups and hides those that do not fit, and the bar
 * turns its buttons into small squares. One page test shows a real form, because it follows resize
 * events into the deferred layout. The last test covers a menu object that loses its source.
 */
#include "velRibbon/Group/Group.h"
#include "velRibbon/Group/QuickAccessBar.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "RibbonTestSupport.h"

#include <vector>
#include "QtWindowWait.h"

using namespace velRibbon;

namespace {

// Widths from the caption estimate, so that they can be worked out by hand.
using RibbonGroupLayout = velRibbon::testing::EstimatedCaptionWidths;

// The parent owns the button through Qt, so callers keep the pointer only to read geometries. The
// explicit show() matters because a Qt child counts as hidden until it or its parent is shown, and
// these groups are never shown.
TVelRibbonButton* AddButton(QWidget* AParent, const QString& ACaption, TVelRibbonButtonLayout ALayout = blSmall)
{
    auto* button = new TVelRibbonButton(AParent);
    button->SetLayout(ALayout);
    button->SetCaption(ACaption);
    button->show();
    return button;
}

// A group of a fixed preferred width.
class TFixedGroup : public TVelRibbonGroup {
public:
    // Shows itself at once so that, under a page that is never shown, isVisibleTo() depends on
    // what the page decides.
    TFixedGroup(QWidget* AParent, double AWidth) : TVelRibbonGroup(AParent), FWidth(AWidth) { show(); }
    // Replaces the measured width, so the page tests need no buttons and no caption estimate.
    double PreferredWidth() const override { return FWidth; }

private:
    double FWidth;
};

}

TEST_F(RibbonGroupLayout, ColumnsOfSmallButtonsAroundALargeOne)
{
    TVelRibbonGroup group;
    group.resize(400, 92);  // content rectangle (2, 2)-(394, 73): 71 high, rows of 20
    TVelRibbonButton* s1 = AddButton(&group, QStringLiteral("Eins"));
    TVelRibbonButton* s2 = AddButton(&group, QStringLiteral("Zwei"));
    TVelRibbonButton* large = AddButton(&group, QStringLiteral("Groß"), blLarge);
    TVelRibbonButton* s3 = AddButton(&group, QStringLiteral("Drei"));
    TVelRibbonButton* s4 = AddButton(&group, QStringLiteral("Vier"));
    group.UpdateLayout();
    // Small: 3 + 6 + (4 × 6.72 + 4) + 4 = 43.88 → 44.
    EXPECT_EQ(s1->geometry(), QRect(4, 10, 44, 20));
    // The row height is floor((71 - 10) / 3) = 20. The first row starts 8 below the content top,
    // at 10, and this one at 10 + 20 = 30.
    EXPECT_EQ(s2->geometry(), QRect(4, 30, 44, 20));
    EXPECT_EQ(large->geometry(), QRect(51, 4, 52, 71));  // x = 4 + 44 + 3; large: max(52, 4 × 6.16 + 4 + 8)
    // The large button ends the first column although that has only two rows filled, and what
    // follows it starts a new column at 51 + 52 + 3 = 106.
    EXPECT_EQ(s3->geometry(), QRect(106, 10, 44, 20));
    EXPECT_EQ(s4->geometry(), QRect(106, 30, 44, 20));
    // Preferred width: 4 + (44 + 3) + (52 + 3) + (44 + 3) - 3 + 4 = 154.
    EXPECT_EQ(group.PreferredWidth(), 154);

    // Four small buttons: columns of three and one.
    TVelRibbonGroup four;
    four.resize(300, 92);
    std::vector<TVelRibbonButton*> buttons;
    for (const char* caption : {"Eins", "Zwei", "Drei", "Vier"})
        buttons.push_back(AddButton(&four, QString::fromUtf8(caption)));
    four.UpdateLayout();
    // The third row starts at 10 + 2 × 20 = 50 and is the last one in a column.
    EXPECT_EQ(buttons[2]->geometry(), QRect(4, 50, 44, 20));
    // The fourth button wraps to the top row of a new column at 4 + 44 + 3 = 51.
    EXPECT_EQ(buttons[3]->geometry(), QRect(51, 10, 44, 20));
}

TEST_F(RibbonGroupLayout, RowsHaveAFloorAndCompactGroupsAreDenser)
{
    TVelRibbonGroup group;
    group.resize(200, 79);  // content (2, 2)-(194, 60): 58 high → floor(48 / 3) = 16, raised to 18
    TVelRibbonButton* first = AddButton(&group, QStringLiteral("A"));
    TVelRibbonButton* second = AddButton(&group, QStringLiteral("B"));
    group.UpdateLayout();
    EXPECT_EQ(group.ContentRect(), QRectF(QPointF(2, 2), QPointF(194, 60)));
    EXPECT_EQ(first->geometry().top(), 10);  // 8 below the content top
    EXPECT_EQ(first->geometry().height(), 18);
    // One raised row further down: 10 + 18 = 28.
    EXPECT_EQ(second->geometry().top(), 28);

    TVelRibbonGroup compact;
    compact.SetCompact(true);
    compact.resize(200, 92);
    TVelRibbonButton* a = AddButton(&compact, QStringLiteral("A"));
    auto* separator = new TVelRibbonSeparator(&compact);
    separator->show();
    TVelRibbonButton* b = AddButton(&compact, QStringLiteral("B"));
    compact.UpdateLayout();
    EXPECT_EQ(a->geometry().left(), 1);
    // A one-letter caption falls back on the least column width, 26 in a compact group.
    EXPECT_EQ(a->geometry().width(), 26);
    // The separator follows the first column directly: 1 + 26 = 27.
    EXPECT_EQ(separator->geometry(), QRect(27, 5, 3, 66));  // content 72 high, less 6  // no gap between columns
    // Again without a gap: 27 + 3 = 30.
    EXPECT_EQ(b->geometry().left(), 30);
}

TEST_F(RibbonGroupLayout, PreferredWidthHoldsColumnsOfNarrowButtons)
{
    // Picture-only buttons are narrower than the least column width; the preferred
    // width must still hold every column the layout places, separators included.
    for (const bool compact : { false, true }) {
        TVelRibbonGroup group;
        group.SetCompact(compact);
        std::vector<TVelRibbonButton*> buttons;
        for (int i = 0; i < 9; ++i) {
            // The separator comes before the seventh button, so the nine buttons form two full
            // columns, the separator and a third full column.
            if (i == 6) {
                auto* separator = new TVelRibbonSeparator(&group);
                separator->show();
            }
            TVelRibbonButton* button = AddButton(&group, QStringLiteral("X"));
            button->SetShowCaption(false);
            buttons.push_back(button);
        }
        // Guards the premise: if the buttons were as wide as the least column width (26 compact,
        // 34 otherwise), the test would pass without covering the case it is for.
        ASSERT_LT(buttons.front()->PreferredWidth(), compact ? 26 : 34);
        group.resize(static_cast<int>(group.PreferredWidth()), 92);
        group.UpdateLayout();
        // QRect::right() is left + width - 1, so the 1 is added back to compare a real edge with
        // the group's width.
        for (TVelRibbonButton* button : buttons)
            EXPECT_LE(button->geometry().right() + 1, group.width()) << "compact " << compact;
    }
}

TEST_F(RibbonGroupLayout, PreferredWidthOfCaptionAndPriority)
{
    TVelRibbonGroup group;
    // "Schnellschritte verwalten": 25 characters at 11 px, with a space: 154 + 3.3 + 4 + 10 = 171.3 → 172.
    group.SetCaption(QStringLiteral("Schnellschritte verwalten"));
    EXPECT_EQ(group.PreferredWidth(), 172);
    group.SetOptionButtonVisible(true);
    // The option button needs 12 more beside the caption: 172 + 12 = 184.
    EXPECT_EQ(group.PreferredWidth(), 184);
    group.SetCaption(QStringLiteral("Neu"));
    // A short caption on a group without buttons meets the least width, 80 here and 52 once the
    // group is compact.
    EXPECT_EQ(group.PreferredWidth(), 80);
    group.SetCompact(true);
    EXPECT_EQ(group.PreferredWidth(), 52);
    // A negative priority is stored as 0, which stands for no priority of its own:
    // EffectivePriority then returns the fallback passed in, 3. A set value such as 5 wins over
    // that fallback.
    group.SetPriorityID(-5);
    EXPECT_EQ(group.PriorityID(), 0);
    EXPECT_EQ(group.EffectivePriority(3), 3);
    group.SetPriorityID(5);
    EXPECT_EQ(group.EffectivePriority(3), 5);
}

TEST_F(RibbonGroupLayout, OptionButtonRunsTheDialogFirst)
{
    // The dialog is declared before the group that is given its address, so it outlives the group.
    struct TDialog : IVelRibbonDialogTemplate {
        int Runs = 0;
        bool Execute(QObject*) override
        {
            ++Runs;
            return true;
        }
    } dialog;
    TVelRibbonGroup group;
    group.resize(140, 92);
    int clicks = 0;
    group.OnOptionClick = [&](TVelRibbonGroup*) { ++clicks; };
    // The rectangle is already available while the button is hidden, so the same point serves for
    // all three clicks.
    const QPoint inside = group.OptionButtonRect().center().toPoint();
    QTest::mouseClick(&group, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks, 0);  // hidden option button
    group.SetOptionButtonVisible(true);
    QTest::mouseClick(&group, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks, 1);
    group.SetOptionsDialog(&dialog);
    QTest::mouseClick(&group, Qt::LeftButton, {}, inside);
    // The count stays at 1: a dialog whose Execute returns true takes the place of the callback.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dialog.Runs, 1);
}

TEST(RibbonPage, DropsGroupsByPriority)
{
    TVelRibbonPage page;
    page.resize(500, 96);
    // Declared after the page, so they are destroyed before it and leave its child list. In the
    // other order the page would delete stack objects.
    TFixedGroup a(&page, 200), b(&page, 200), c(&page, 200);
    page.UpdateLayout();  // 6 + 3 × 202 = 612 > 500: C goes
    // isVisibleTo() is needed here, since isVisible() is false for every child of a page that is
    // not shown.
    EXPECT_FALSE(c.isVisibleTo(&page));
    EXPECT_TRUE(c.OverflowHidden);
    EXPECT_EQ(a.geometry(), QRect(4, 0, 200, 95));
    // Groups stand 2 apart: 4 + 200 + 2 = 206. The content width follows the same sum: 6 + 2 × 202
    // = 410.
    EXPECT_EQ(b.geometry().left(), 206);
    EXPECT_EQ(page.ContentWidth(), 410);

    // The higher number leaves first, so A now goes in place of C and the other two move left.
    a.SetPriorityID(5);  // lays the page out again
    EXPECT_TRUE(a.OverflowHidden);
    EXPECT_FALSE(c.OverflowHidden);
    EXPECT_EQ(b.geometry().left(), 4);
    EXPECT_EQ(c.geometry().left(), 206);
    a.SetPriorityID(0);

    // Equal priorities: the later goes first. A page narrower than any group keeps one.
    b.SetPriorityID(2);
    c.SetPriorityID(2);
    page.UpdateLayout();
    EXPECT_TRUE(c.OverflowHidden);
    page.resize(50, 96);
    page.UpdateLayout();
    EXPECT_FALSE(a.OverflowHidden);
    EXPECT_TRUE(b.OverflowHidden && c.OverflowHidden);

    // A group hidden by hand is no candidate and stays hidden; one the page hid comes back.
    a.hide();
    page.resize(1000, 96);
    page.UpdateLayout();
    // OverflowHidden marks only what the page itself hid. That is how the page can bring B and C
    // back, 6 + 2 × 202 = 410 being less than 1000, without showing A against the caller's wish.
    EXPECT_TRUE(a.isHidden());
    EXPECT_FALSE(a.OverflowHidden);
    EXPECT_FALSE(b.isHidden());
    EXPECT_FALSE(c.isHidden());
    EXPECT_FALSE(page.NeedsScrolling());
    // With all content in view ScrollBy must not shift the groups, not even for a moment's offset
    // that a later layout would correct.
    const QPoint before = b.pos();
    page.ScrollBy(120);
    EXPECT_EQ(b.pos(), before);
}

TEST(RibbonPage, WidthChangesWaitForTheDeferredLayout)
{
    QWidget form;
    form.resize(800, 200);
    TVelRibbonPage page(&form);
    TFixedGroup group(&page, 100);
    form.show();
    // Qt holds back the resize events of a widget that is not visible, so the form has to be on
    // screen before layouts are counted.
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&form));
    page.UpdateLayout();
    EXPECT_EQ(page.DeferredLayoutInterval(), 32);
    // Counts are compared with this baseline, because showing the form may already have caused
    // layouts.
    int count = page.LayoutCount();
    page.resize(600, 120);  // a new height only: at once
    EXPECT_EQ(page.LayoutCount(), count + 1);
    EXPECT_FALSE(page.DeferredLayoutPending());
    page.resize(601, 120);  // 1 px wider: deferred
    EXPECT_EQ(page.LayoutCount(), count + 1);
    EXPECT_TRUE(page.DeferredLayoutPending());
    page.resize(610, 120);  // the running timer is not restarted
    EXPECT_TRUE(page.DeferredLayoutPending());
    // Fires the pending layout directly, so the test does not depend on real time. One layout
    // covers both width changes, and it uses the width at firing, 610, not the 601 that started
    // the timer.
    page.FireDeferredLayoutForTesting();
    EXPECT_EQ(page.LayoutCount(), count + 2);
    EXPECT_EQ(page.LastLaidOutWidth(), 610);
    EXPECT_FALSE(page.DeferredLayoutPending());
    page.EnsureLaidOut();  // laid out at this width: nothing
    EXPECT_EQ(page.LayoutCount(), count + 2);
}

TEST(RibbonQuickAccessBar, WidthsAndPlaces)
{
    QWidget form;
    TVelRibbon ribbon(&form);
    TVelRibbonQuickAccessBar bar(&ribbon);
    bar.resize(90, 28);
    // An empty bar keeps a least width of 42, where the formula for buttons would give only 6.
    EXPECT_EQ(bar.PreferredWidth(), 42);
    std::vector<TVelRibbonButton*> buttons;
    for (int i = 0; i < 5; ++i) {
        buttons.push_back(new TVelRibbonButton(&bar));
        buttons.back()->SetLayout(blLarge);
        buttons.back()->SetCaption(QStringLiteral("Speichern"));
    }
    for (int i = 2; i < 5; ++i)
        buttons[i]->hide();
    // Each button that is not hidden adds 28 to a base of 6: 6 + 2 × 28 = 62, and with all five 6
    // + 5 × 28 = 146.
    EXPECT_EQ(bar.PreferredWidth(), 62);
    for (int i = 2; i < 5; ++i)
        buttons[i]->show();
    EXPECT_EQ(bar.PreferredWidth(), 146);
    TVelImageList own, shared;
    buttons[0]->SetImages(&own);
    bar.SetImages(&shared);
    bar.UpdateLayout();
    EXPECT_EQ(bar.width(), 146);
    // Squares of 24 with a gap of 4 give the step of 28. At a bar height of 28 they are centred at
    // (28 - 24) / 2 = 2, and at 32 below at 4.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(buttons[i]->geometry(), QRect(3 + 28 * i, 2, 24, 24)) << i;
    EXPECT_EQ(buttons[1]->Layout(), blSmall);
    EXPECT_FALSE(buttons[1]->ShowCaption());
    // The bar's shared images go only to a button without a list of its own.
    EXPECT_EQ(buttons[0]->Images(), &own);
    EXPECT_EQ(buttons[1]->Images(), &shared);
    bar.resize(146, 32);
    bar.UpdateLayout();  // as the ribbon does after placing the bar
    EXPECT_EQ(buttons[0]->geometry().top(), 4);
    ribbon.SetShowQATBelow(true);
    bar.UpdateLayout();
    EXPECT_EQ(buttons[0]->geometry().top(), 2);
    // A hidden button neither counts nor moves.
    buttons[4]->hide();
    // A position no layout would choose: if the hidden button were still placed, it would land at
    // 3 + 4 × 28 = 115.
    buttons[4]->move(500, 500);
    bar.UpdateLayout();
    EXPECT_EQ(bar.width(), 118);
    EXPECT_EQ(buttons[4]->pos(), QPoint(500, 500));
}

TEST(RibbonQuickAccessBar, OutlineOnlyWhenItDiffersFromTheHeader)
{
    QWidget form;
    TVelRibbon ribbon(&form);
    TVelRibbonQuickAccessBar bar(&ribbon);
    bar.resize(62, 28);
    // Paints the bar onto a transparent image and returns a pixel of its top row near the middle,
    // where an outline would show. The empty render flags leave out child widgets and the window
    // background.
    auto edge = [&] {
        QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image.pixel(30, 0);
    };
    ASSERT_EQ(ribbon.QATColor(), ribbon.HeaderColor());
    EXPECT_EQ(edge(), ribbon.QATColor());
    ribbon.SetColor(&TVelRibbonStyleColors::QATColor, 0xFFF0F0F0);
    // The pixel differs from the new bar colour, so the edge is painted apart from the face.
    EXPECT_NE(edge(), 0xFFF0F0F0u);
}

TEST(RibbonMacMenu, StaysDetached)
{
    auto source = std::make_unique<QObject>();
    TVelRibbonMacMenu menu;
    menu.SetSourceRoot(source.get());
    menu.SetActive(true);
    EXPECT_TRUE(menu.Active());
    EXPECT_FALSE(menu.Attached());
    EXPECT_EQ(menu.CommandItemCount(), 0);
    EXPECT_EQ(menu.TopLevelItemCount(), 0);
    // Destroying the source while the menu is active must clear the pointer and end the active
    // state, or SourceRoot() would dangle.
    source.reset();
    EXPECT_FALSE(menu.Active());
    EXPECT_EQ(menu.SourceRoot(), nullptr);
}
