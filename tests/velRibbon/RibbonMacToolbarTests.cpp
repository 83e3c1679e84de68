/*
 * Drives a single-row toolbar that shows the commands of a ribbon page and moves what does not fit
 * into an overflow menu. The fixture places page and toolbar on a shown form, and each button logs
 * its caption when it runs, so the tests can tell which command a click or key reached. Entries
 * are rebuilt from the page by SetSourcePage, RefreshCommands or Tick, and several tests change
 * the page between two inputs to check that old indexes are not used again. The last test reaches
 * the toolbar through a ribbon's presentation mode.
 */
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/QuickSteps/QuickSteps.h"
#include "velRibbon/Ribbon/MacToolbar.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/CompactPalette.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "RibbonTestSupport.h"

#include <vector>
#include "QtWindowWait.h"

using namespace velRibbon;

namespace {

// A page of groups of plain buttons under a single-row toolbar. Widths come from the caption
// estimate: a four-letter caption gives a 45 px cell (26.88 + 18).
class RibbonMacToolbar : public velRibbon::testing::EstimatedCaptionWidths {
protected:
    void SetUp() override
    {
        // The base SetUp must run as well, since this override replaces it and the expected widths
        // rest on its caption estimate.
        EstimatedCaptionWidths::SetUp();
        Form.resize(800, 200);
        // The form owns the page and the toolbar and deletes them with itself, so the fixture
        // needs no TearDown.
        Page = new TVelRibbonPage(&Form);
        Page->setGeometry(0, 60, 800, 96);
        Toolbar = new TVelRibbonMacToolbar(&Form);
        Toolbar->setGeometry(0, 0, 300, 52);
        Form.show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // form that never appeared.
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&Form));
    }
    TVelRibbonGroup* AddGroup(std::vector<const char*> ACaptions)
    {
        auto* group = new TVelRibbonGroup(Page);
        for (const char* caption : ACaptions) {
            auto* button = new TVelRibbonButton(group);
            button->SetCaption(QString::fromUtf8(caption));
            // Logs the caption instead of a position, so the log still identifies a command after
            // the entries have moved.
            button->OnClick = [this](TVelRibbonButton* AButton) { Runs.push_back(AButton->Caption()); };
            button->show();
            // One flat list across all groups in the order added: with two groups of two,
            // Buttons[2] is the first button of the second group.
            Buttons.push_back(button);
        }
        group->show();
        return group;
    }
    // Good only until the next rebuild, as the entries move. AIndex must be a valid entry that
    // stands in the row.
    QPoint CellCentre(int AIndex) const { return Toolbar->Entries()[static_cast<std::size_t>(AIndex)].CommandRect.center().toPoint(); }

    QWidget Form;
    TVelRibbonPage* Page = nullptr;
    TVelRibbonMacToolbar* Toolbar = nullptr;
    std::vector<TVelRibbonButton*> Buttons;
    std::vector<QString> Runs;
};

}

TEST_F(RibbonMacToolbar, GroupsGoToTheOverflowLeastImportantFirst)
{
    AddGroup({"Eins", "Zwei"});
    AddGroup({"Drei", "Vier"});
    TVelRibbonGroup* third = AddGroup({"Fünf", "Acht"});
    Toolbar->SetSourcePage(Page);
    // 16 + 6 × 48 + 2 × 9 = 322 > 300: the third group goes (16 + 4 × 48 + 9 + 38 = 255).
    EXPECT_EQ(Toolbar->DirectCommandCount(), 4);
    // Overflowed commands stay in Entries() with a flag, so indexes 4 and 5 still belong to the
    // third group.
    EXPECT_EQ(Toolbar->OverflowCommandCount(), 2);
    EXPECT_TRUE(Toolbar->Entries()[4].Overflow && Toolbar->Entries()[5].Overflow);
    EXPECT_EQ(Toolbar->Entries()[0].CommandRect, QRectF(QPointF(8, 7), QPointF(53, 45)));
    // Each cell takes 45 + 3 = 48 and a new group adds 9, which gives 113.
    EXPECT_EQ(Toolbar->Entries()[2].CommandRect.left(), 8 + 48 + 48 + 9);
    // The "more" button is 38 wide and ends 8 before the right edge: 300 - 8 = 292, 292 - 38 =
    // 254.
    EXPECT_EQ(Toolbar->OverflowRect(), QRectF(QPointF(254, 7), QPointF(292, 45)));
    (void)third;
    // A priority of 10 on the first group sends it first.
    dynamic_cast<TVelRibbonGroup*>(Page->children().at(0))->SetPriorityID(10);
    Toolbar->RefreshCommands();
    EXPECT_TRUE(Toolbar->Entries()[0].Overflow);
    EXPECT_FALSE(Toolbar->Entries()[4].Overflow);
    // One group left that still does not fit: commands leave from the right.
    Toolbar->resize(120, 52);
    Toolbar->RefreshCommands();
    // Two commands would need 16 + 2 × 48 + 38 = 150, more than 120; one needs 16 + 48 + 38 = 102
    // and stays.
    EXPECT_EQ(Toolbar->DirectCommandCount(), 1);
    // Just the margins and the "more" button: 16 + 38 = 54 leaves no room for a command.
    Toolbar->resize(54, 52);
    Toolbar->RefreshCommands();
    EXPECT_EQ(Toolbar->DirectCommandCount(), 0);
    EXPECT_TRUE(Toolbar->HasOverflow());
}

TEST_F(RibbonMacToolbar, AQuickStepsGroupIsOneEntryThatOpensItsMenuUnderTheRow)
{
    AddGroup({"Eins"});
    auto* steps = new TVelRibbonQuickStepsGroup(Page);
    steps->SetCaption(QStringLiteral("QuickSteps"));
    for (const char* caption : {"Archiv", "Chef", "Team"})
        steps->QuickSteps().Add(QString::fromUtf8(caption), QStringLiteral("mail"));
    steps->show();
    Toolbar->resize(400, 52);
    Toolbar->SetSourcePage(Page);
    // The group has no buttons of its own: it stands in the row as one command named after it.
    ASSERT_EQ(Toolbar->Entries().size(), 2u);
    EXPECT_EQ(Toolbar->Entries()[0].Command, Buttons[0]);
    // An entry for a whole group has no button behind it, so code that walks the entries must
    // expect a null Command and look at CompactCommand.
    EXPECT_EQ(Toolbar->Entries()[1].Command, nullptr);
    EXPECT_EQ(Toolbar->Entries()[1].CompactCommand, static_cast<IVelRibbonCompactCommand*>(steps));
    EXPECT_EQ(Toolbar->DirectCommandCount(), 2);
    // A click opens the group's own menu, with every step and the two fixed commands, under the row.
    QTest::mouseClick(Toolbar, Qt::LeftButton, {}, CellCentre(1));
    EXPECT_TRUE(Runs.empty());
    ASSERT_NE(steps->MainMenu(), nullptr);
    EXPECT_TRUE(steps->MainMenu()->isVisible());
    // The position is in form coordinates: the toolbar's left edge, not that of the clicked cell,
    // and 2 below the row, so (0, 54).
    EXPECT_EQ(steps->MainMenu()->pos(), Toolbar->mapTo(&Form, QPoint(0, Toolbar->height() + 2)));
    std::vector<QString> captions;
    // children() keeps the order of insertion, so the captions can be compared as a sequence; the
    // cast passes over children that are not buttons.
    for (QObject* child : steps->MainMenu()->children())
        if (auto* button = dynamic_cast<TVelRibbonButton*>(child))
            captions.push_back(button->Caption());
    EXPECT_EQ(captions, (std::vector<QString> {QStringLiteral("Archiv"), QStringLiteral("Chef"), QStringLiteral("Team"),
                                               QStringLiteral("Neuer QuickStep"), QStringLiteral("QuickSteps verwalten...")}));
}

TEST_F(RibbonMacToolbar, KeysCycleThroughTheRowAndTheMoreButton)
{
    AddGroup({"Eins", "Zwei"});
    AddGroup({"Drei", "Vier"});
    AddGroup({"Fünf", "Acht"});
    Toolbar->SetSourcePage(Page);
    Toolbar->setFocus();
    QTest::keyClick(Toolbar, Qt::Key_Left);
    // -2 stands for the "more" button, the last stop of the cycle. Going left with nothing
    // selected therefore lands there, and going right from it wraps to entry 0.
    EXPECT_EQ(Toolbar->KeyboardIndex(), -2);
    QTest::keyClick(Toolbar, Qt::Key_Right);
    EXPECT_EQ(Toolbar->KeyboardIndex(), 0);
    for (int expected : {1, 2, 3, -2, 0}) {
        QTest::keyClick(Toolbar, Qt::Key_Right);
        EXPECT_EQ(Toolbar->KeyboardIndex(), expected);
    }
    // The loop ended on entry 0, so this moves to entry 1, "Zwei".
    QTest::keyClick(Toolbar, Qt::Key_Right);
    QTest::keyClick(Toolbar, Qt::Key_Return);
    EXPECT_EQ(Runs, std::vector<QString>{QStringLiteral("Zwei")});
    // Enter on the "more" button opens the overflow menu with copies of the two commands.
    QTest::keyClick(Toolbar, Qt::Key_Left);  // from entry 1: entry 0, then the "more" button
    QTest::keyClick(Toolbar, Qt::Key_Left);
    ASSERT_EQ(Toolbar->KeyboardIndex(), -2);
    QTest::keyClick(Toolbar, Qt::Key_Return);
    ASSERT_TRUE(Toolbar->OverflowPopup()->isVisible());
    const auto copies = Toolbar->OverflowPopup()->findChildren<TVelRibbonButton*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(copies.size(), 2);
    // The copies follow the order of the overflowed commands, and running one reaches the original
    // button's handler, which logs "Acht".
    copies[1]->ExecuteCommand(false);
    EXPECT_EQ(Runs.back(), QStringLiteral("Acht"));
    // The key goes to the toolbar, not to the popup, and must still close it.
    QTest::keyClick(Toolbar, Qt::Key_Escape);
    EXPECT_FALSE(Toolbar->OverflowPopup()->isVisible());
}

TEST_F(RibbonMacToolbar, ARebuildBetweenPressAndReleaseRunsNoOtherCommand)
{
    AddGroup({"Eins", "Zwei", "Drei"});
    Toolbar->resize(400, 52);
    Toolbar->SetSourcePage(Page);
    // Pressed on "Zwei"; "Eins" disappears and the refresh moves "Drei" under the pointer.
    const QPoint point = CellCentre(1);
    // The point is kept in a variable because CellCentre(1) would give another place after the
    // rebuild.
    QTest::mousePress(Toolbar, Qt::LeftButton, {}, point);
    Buttons[0]->hide();
    // Tick notices the hidden button and rebuilds the entries at once, while the mouse button is
    // still down.
    Toolbar->Tick();
    QTest::mouseRelease(Toolbar, Qt::LeftButton, {}, point);
    EXPECT_TRUE(Runs.empty());
    // Without a rebuild the pressed command runs.
    QTest::mouseClick(Toolbar, Qt::LeftButton, {}, CellCentre(1));
    // Entry 1 is now "Drei", as "Zwei" has moved up to entry 0.
    EXPECT_EQ(Runs, std::vector<QString>{QStringLiteral("Drei")});
}

TEST_F(RibbonMacToolbar, StaleKeyboardAndHotIndexesAreDroppedAfterARebuild)
{
    AddGroup({"Eins", "Zwei", "Drei"});
    Toolbar->resize(400, 52);
    Toolbar->SetSourcePage(Page);
    Toolbar->setFocus();
    QTest::keyClick(Toolbar, Qt::Key_Left);  // the last entry
    // All three commands fit (16 + 3 × 48 = 160), so there is no "more" button and Left goes to
    // the last entry instead of -2.
    ASSERT_EQ(Toolbar->KeyboardIndex(), 2);
    QTest::mouseMove(Toolbar, CellCentre(2));
    ASSERT_EQ(Toolbar->HotIndex(), 2);
    Buttons[2]->hide();
    Toolbar->Tick();
    // Index 2 would lie past the two entries that remain. Both indexes go back to -1, nothing
    // selected, and Return then runs no command.
    EXPECT_EQ(Toolbar->KeyboardIndex(), -1);
    EXPECT_EQ(Toolbar->HotIndex(), -1);
    QTest::keyClick(Toolbar, Qt::Key_Return);
    EXPECT_TRUE(Runs.empty());
}

TEST_F(RibbonMacToolbar, TheRibbonShowsItsActivePageInTheSingleRowLook)
{
    // The ribbon brings its own toolbar, separate from the fixture's. As a local it is destroyed
    // before the form that is its parent.
    TVelRibbon ribbon(&Form);
    auto* page = new TVelRibbonPage(&ribbon);
    page->SetCaption(QStringLiteral("Start"));
    auto* group = new TVelRibbonGroup(page);
    (new TVelRibbonButton(group))->SetCaption(QStringLiteral("Neu"));
    // Several rounds, because handling one posted event may post another; the ribbon should be
    // settled before the mode changes.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    ribbon.SetPresentationMode(rpmMacToolbar);
    EXPECT_EQ(ribbon.MacToolbar()->SourcePage(), page);
    // The page is only the source of the commands here; the toolbar shows them in its place.
    EXPECT_FALSE(page->isVisibleTo(&ribbon));
    EXPECT_EQ(ribbon.MacToolbar()->DirectCommandCount(), 1);
    EXPECT_FALSE(ribbon.MacWindow()->NativeChromeActive());
    EXPECT_TRUE(ribbon.MacWindow()->Active());
    EXPECT_FALSE(ribbon.MacMenu()->Attached());
}
