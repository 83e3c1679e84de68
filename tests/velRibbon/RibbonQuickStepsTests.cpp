/*
 * Drives the quick steps group, its menus, its manage dialog and the gallery through their public
 * interface, partly with simulated mouse and wheel input. The group tests run on estimated caption
 * widths, so expected geometry can be worked out by hand. The dialog tests start from a group of
 * three fully filled steps and check that moves stay in the dialog's own order until OK writes
 * them back. Tests that would run a modal dialog install a static runner first and remove it at
 * the end, because it captures locals of the test by reference.
 */
#include "velRibbon/Group/Group.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/QuickSteps/DialogTemplate.h"
#include "velRibbon/QuickSteps/Gallery.h"
#include "velRibbon/QuickSteps/QuickSteps.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtGui/QWheelEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include "RibbonTestSupport.h"

#include <memory>
#include <vector>

using namespace velRibbon;

namespace {

using RibbonQuickSteps = velRibbon::testing::EstimatedCaptionWidths;

// Steps are numbered from 1 and the odd ones get a glyph, so any count above one mixes items with
// and without one. ACount 2 gives "Schritt 1" with "mail" and "Schritt 2" without.
void AddSteps(TVelRibbonQuickStepsGroup& AGroup, int ACount)
{
    for (int i = 1; i <= ACount; ++i)
        AGroup.QuickSteps().Add(QStringLiteral("Schritt %1").arg(i), i % 2 ? QStringLiteral("mail") : QString());
}

// The captions of a menu's buttons, in their order.
std::vector<QString> MenuCaptions(const TVelRibbonPopupMenu* AMenu)
{
    std::vector<QString> captions;
    // The cast drops children that are no buttons, so an index into the result counts buttons
    // only. QObject keeps children in the order they were added, which is what makes checks such
    // as captions[6] meaningful.
    for (QObject* child : AMenu->children())
        if (auto* button = dynamic_cast<TVelRibbonButton*>(child))
            captions.push_back(button->Caption());
    return captions;
}

// Finds the first button with exactly this caption, or null when there is none. Tests use it to
// reach a menu entry without relying on its position.
TVelRibbonButton* MenuButton(const TVelRibbonPopupMenu* AMenu, const QString& ACaption)
{
    for (QObject* child : AMenu->children())
        if (auto* button = dynamic_cast<TVelRibbonButton*>(child); button && button->Caption() == ACaption)
            return button;
    return nullptr;
}

// A window with a page holding the group, as the ribbon places it.
struct TQuickStepsWindow {
    TQuickStepsWindow()
    {
        // The page is 600 wide and 110 high, the group starts at x = 10 in it. That offset makes a
        // position given in group coordinates differ from one in window coordinates.
        Window.resize(600, 200);
        Page = new TVelRibbonPage(&Window);
        Page->setGeometry(0, 0, 600, 110);
        Group = new TVelRibbonQuickStepsGroup(Page);
        Group->SetCaption(QStringLiteral("QuickSteps"));
        Group->setGeometry(10, 0, 300, 92);
        // Showing comes last, after the geometry is set. The window has to be shown for the
        // isVisible() checks on the menus, because a child of a hidden window never counts as
        // visible.
        Window.show();
    }
    void ClickArrow()
    {
        // The arrow area is asked for at each click rather than stored, so the click still lands
        // on it after steps were added.
        const QPoint arrow = Group->ArrowRect().center().toPoint();
        QTest::mousePress(Group, Qt::LeftButton, {}, arrow);
        QTest::mouseRelease(Group, Qt::LeftButton, {}, arrow);
    }
    // Window is a member by value and the root of the widget tree. Page and Group are children and
    // are deleted with it, so the raw pointers are valid for as long as this struct lives.
    QWidget Window;
    TVelRibbonPage* Page = nullptr;
    TVelRibbonQuickStepsGroup* Group = nullptr;
};

// Covers the layout with more steps than places: the group shows two columns of three, while the
// menu still holds each step followed by the two fixed commands.
TEST_F(RibbonQuickSteps, SevenStepsShowSixInTwoColumnsAndTheMenuListsAllWithTheTwoCommands)
{
    TQuickStepsWindow window;
    AddSteps(*window.Group, 7);
    EXPECT_EQ(window.Group->VisibleCount(), 6);
    // Items 0..2 in the first column, 3..5 in the second, rows of (content height - 6) / 3.
    const QRectF content = window.Group->ContentRect();
    // Three rows share the content height with 6 px taken off. For a content height of 66 a row
    // would be 20 px high, and items 0 and 3 would both start at the content's top.
    const double rowHeight = (content.height() - 6) / 3;
    for (int i = 0; i < 6; ++i) {
        const QRectF r = window.Group->ItemRect(i);
        // The second column starts after the width of the first plus a 4 px gap, so its left edge
        // depends on the captions in column 0 and not on a fixed half of the content.
        EXPECT_DOUBLE_EQ(r.left(), i < 3 ? content.left() : content.left() + window.Group->ColumnWidth(0) + 4) << i;
        EXPECT_DOUBLE_EQ(r.top(), content.top() + (i % 3) * rowHeight) << i;
        EXPECT_DOUBLE_EQ(r.height(), rowHeight) << i;
    }
    window.ClickArrow();
    ASSERT_NE(window.Group->MainMenu(), nullptr);
    EXPECT_TRUE(window.Group->MainMenu()->isVisible());
    const std::vector<QString> captions = MenuCaptions(window.Group->MainMenu());
    // Seven steps plus two commands. The size is asserted, not just expected, because the next
    // lines index up to 8.
    ASSERT_EQ(captions.size(), 9u);
    // Index 6 is the seventh step, the one that has no place in the group and can be reached
    // through the menu only.
    EXPECT_EQ(captions[6], QStringLiteral("Schritt 7"));
    EXPECT_EQ(captions[7], QStringLiteral("Neuer QuickStep"));
    EXPECT_EQ(captions[8], QStringLiteral("QuickSteps verwalten..."));
    // The menu opens 4 px left of the arrow area and 1 px below it, in window coordinates.
    const QRectF arrow = window.Group->ArrowRect();
    // pos() of a child widget is relative to its parent, so the point is mapped from the group
    // through the page to the window. With the group at x = 10 the menu's x is arrow.left() - 4 +
    // 10. Rounding to whole pixels happens after the mapping.
    const QPoint expected = window.Group->mapTo(&window.Window, QPointF(arrow.left() - 4, arrow.bottom() + 1)).toPoint();
    EXPECT_EQ(window.Group->MainMenu()->pos(), expected);
    // The "new" entry opens the template submenu, as wide as the menus say.
    auto* create = dynamic_cast<TVelRibbonMenuButton*>(MenuButton(window.Group->MainMenu(), QStringLiteral("Neuer QuickStep")));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->DropDownControl(), window.Group->TemplateMenu());
    // The button stores its width as a float, so the group's value is narrowed before the
    // comparison.
    EXPECT_FLOAT_EQ(create->DropDownWidth(), static_cast<float>(window.Group->TemplateMenuWidth()));
    EXPECT_EQ(MenuCaptions(window.Group->TemplateMenu()),
              (std::vector<QString> {QStringLiteral("Benutzerdefiniert"), QStringLiteral("Mit Verschieben"),
                                     QStringLiteral("Mit Antworten und Loschen")}));
    // Widget widths are whole pixels; the fractional part of the computed menu width is cut off,
    // not rounded.
    EXPECT_EQ(window.Group->MainMenu()->width(), static_cast<int>(window.Group->MainMenuWidth()));
    EXPECT_GE(window.Group->MainMenuWidth(), 140);
    EXPECT_GE(window.Group->TemplateMenuWidth(), 120);
}

// Builds the width from the bottom up: fixed widths for an empty group, then the item, then the
// column, then the whole group.
TEST_F(RibbonQuickSteps, WidthsFollowTheColumns)
{
    TVelRibbonQuickStepsGroup group;
    // Without steps there is no column to measure, so the width is a constant, and the compact
    // form has a constant of its own.
    EXPECT_EQ(group.PreferredWidth(), 70);
    group.SetCompact(true);
    EXPECT_EQ(group.PreferredWidth(), 67);
    group.SetCompact(false);
    // A very short caption is still 38 px wide.
    group.QuickSteps().Add(QStringLiteral("X"), {});
    // The estimate for one letter at the default size is 12 * 0.56 = 6.72 px; with the 8 px added
    // it makes 14.72, so the lower bound of 38 decides.
    EXPECT_EQ(group.ItemWidth(0), 38);
    group.QuickSteps().Items(0).SetCaption(QStringLiteral("An den Vorgesetzten weiterleiten"));
    const double longWidth = std::ceil(MeasureCaptionWidth(QStringLiteral("An den Vorgesetzten weiterleiten"), 0, 0, 0, 0) + 8);
    EXPECT_EQ(group.ItemWidth(0), longWidth);
    group.QuickSteps().Items(0).SetGlyph(QStringLiteral("mail"));
    // A glyph adds 18 px inside the rounding: the sum is rounded up once, not the caption and the
    // glyph separately.
    EXPECT_EQ(group.ItemWidth(0), std::ceil(MeasureCaptionWidth(QStringLiteral("An den Vorgesetzten weiterleiten"), 0, 0, 0, 0) + 8 + 18));
    group.QuickSteps().Add(QStringLiteral("Team"), {});
    group.QuickSteps().Add(QStringLiteral("Erledigt"), {});
    const double oneColumn = group.PreferredWidth();
    // Three steps fill one column, so the two short captions change nothing here beyond taking
    // part in the column's width.
    EXPECT_EQ(oneColumn, std::ceil(group.ColumnWidth(0) + 8 + 4 + 20));
    // The fourth step opens the second column: 4 px gap plus its width.
    group.QuickSteps().Add(QStringLiteral("Besprechung"), {});
    EXPECT_EQ(group.PreferredWidth(), oneColumn + 4 + group.ColumnWidth(1));
}

TEST_F(RibbonQuickSteps, PopupWidthIsALowerBoundOfAtLeast140)
{
    TVelRibbonQuickStepsGroup group;
    // Zero and negative values both read back as 0, meaning no width was set. Any other value
    // below 140 is raised to 140, so 100 and 139.9 give the same result.
    const struct {
        float Set;
        float Read;
    } cases[] = {{100, 140}, {0, 0}, {-5, 0}, {200, 200}, {139.9f, 140}};
    for (const auto& c : cases) {
        group.SetPopupWidth(c.Set);
        EXPECT_FLOAT_EQ(group.PopupWidth(), c.Read) << c.Set;
    }
    group.SetPopupWidth(400);
    EXPECT_EQ(group.MainMenuWidth(), 400);
    // The submenu takes the set width less 8 px: 400 - 8 = 392.
    EXPECT_EQ(group.TemplateMenuWidth(), 392);
}

TEST_F(RibbonQuickSteps, AChangedStepDiscardsTheMenusAndTheNextClickShowsIt)
{
    TQuickStepsWindow window;
    AddSteps(*window.Group, 2);
    window.ClickArrow();
    // A QPointer turns null when its object is destroyed, which lets the test watch the menu
    // without owning it. No event loop runs between the change and the check, so a deferred
    // deletion would leave it set and fail the test.
    QPointer<TVelRibbonPopupMenu> first = window.Group->MainMenu();
    ASSERT_TRUE(first);
    window.Group->QuickSteps().Items(1).SetCaption(QStringLiteral("An Team"));
    EXPECT_FALSE(first) << "the old menu is freed";
    EXPECT_EQ(window.Group->MainMenu(), nullptr);
    window.ClickArrow();
    ASSERT_NE(window.Group->MainMenu(), nullptr);
    EXPECT_EQ(MenuCaptions(window.Group->MainMenu())[1], QStringLiteral("An Team"));
    // The captions of the fixed commands rebuild it too, but only when they change.
    QPointer<TVelRibbonPopupMenu> second = window.Group->MainMenu();
    // This is the text the entry already has, so the setter must return without discarding
    // anything. A menu rebuilt on equal text would be lost here for no reason.
    window.Group->SetManageQuickStepsCaption(QStringLiteral("QuickSteps verwalten..."));
    EXPECT_TRUE(second);
    window.Group->SetNewQuickStepCaption(QStringLiteral("Neu"));
    EXPECT_FALSE(second);
}

// The compact command is reached through its interface, as a caller that doesn't know the group
// type would use it. Its caption is the group's own and falls back to "Quick Steps" when that is
// empty.
TEST_F(RibbonQuickSteps, TheCompactCommandIsCalledAfterTheGroupAndOpensTheSameMenu)
{
    TQuickStepsWindow window;
    AddSteps(*window.Group, 3);
    IVelRibbonCompactCommand& compact = *window.Group;
    EXPECT_EQ(compact.CompactCommandCaption(), QStringLiteral("QuickSteps"));
    window.Group->SetCaption({});
    EXPECT_EQ(compact.CompactCommandCaption(), QStringLiteral("Quick Steps"));
    compact.ExecuteCompactCommand(nullptr);
    EXPECT_EQ(window.Group->MainMenu(), nullptr) << "nothing without an opener";
    auto* opener = new QWidget(&window.Window);
    opener->setGeometry(300, 120, 80, 24);
    opener->show();
    compact.ExecuteCompactCommand(opener);
    ASSERT_NE(window.Group->MainMenu(), nullptr);
    EXPECT_TRUE(window.Group->MainMenu()->isVisible());
    // The menu sits at the opener's left edge, 2 px below its bottom: 120 + 24 + 2 = 146.
    EXPECT_EQ(window.Group->MainMenu()->pos(), QPoint(300, 120 + 24 + 2));
}

TEST_F(RibbonQuickSteps, PressingAnItemHighlightsItAndRunsNothing)
{
    TQuickStepsWindow window;
    AddSteps(*window.Group, 4);
    // Item 3 is the top one of the second column, so the hit test has to take the column into
    // account and not just the row.
    const QPoint item = window.Group->ItemRect(3).center().toPoint();
    QTest::mousePress(window.Group, Qt::LeftButton, {}, item);
    EXPECT_EQ(window.Group->PressedIndex(), 3);
    // The pressed item is painted in the pressed colour (no ribbon: 24000000 over the group).
    const QImage pressed = velRibbon::testing::RenderWidget(*window.Group);
    QTest::mouseRelease(window.Group, Qt::LeftButton, {}, item);
    EXPECT_EQ(window.Group->PressedIndex(), -1);
    const QImage released = velRibbon::testing::RenderWidget(*window.Group);
    // The point lies 3 px in from the right edge and 4 px below the top of the item. Both images
    // are read at the same place, so a difference comes from the pressed state alone.
    const QPoint probe = (window.Group->ItemRect(3).topRight() + QPointF(-3, 4)).toPoint();
    EXPECT_NE(pressed.pixel(probe), released.pixel(probe));
    EXPECT_EQ(window.Group->MainMenu(), nullptr) << "no menu, no command";
}

TEST_F(RibbonQuickSteps, TheManageEntryClosesTheMenusAndRunsTheOptionsDialog)
{
    TQuickStepsWindow window;
    AddSteps(*window.Group, 2);
    window.ClickArrow();
    ASSERT_NE(window.Group->MainMenu(), nullptr);
    // Without an options dialog it only closes the menus.
    MenuButton(window.Group->MainMenu(), QStringLiteral("QuickSteps verwalten..."))->OnClick(nullptr);
    EXPECT_FALSE(window.Group->MainMenu()->isVisible());

    // Execution depends on the dialog kind being set, so that is done before the template is
    // attached to the group.
    TVelRibbonDialogTemplate dialog;
    dialog.SetDialogKind(rdkQuickSteps);
    window.Group->SetOptionsDialog(&dialog);
    int shown = 0;
    QString title;
    // The runner stands in for the modal loop, which would otherwise block the test. It gets the
    // finished form, so title and list can be checked before it returns.
    TVelRibbonDialogTemplate::SetModalRunnerForTesting([&](TVelRibbonQuickStepsDialogForm& AForm) {
        ++shown;
        title = AForm.windowTitle();
        EXPECT_EQ(AForm.List()->count(), 2);
        return 0;
    });
    // The first click on the manage entry closed the menu, so it has to be opened again before the
    // entry can be used.
    window.ClickArrow();
    MenuButton(window.Group->MainMenu(), QStringLiteral("QuickSteps verwalten..."))->OnClick(nullptr);
    // The runner is static and holds references to shown and title. It is removed before they go
    // out of scope, or a later test could call into dead locals.
    TVelRibbonDialogTemplate::SetModalRunnerForTesting(nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(title, QStringLiteral("QuickSteps verwalten"));
    EXPECT_FALSE(window.Group->MainMenu()->isVisible());
}

// --- the dialog.

void FillSeven(TVelRibbonQuickStepItem& AItem, int AIndex)
{
    // The number goes into each text field, so a field taken from the wrong step or swapped with
    // another is noticed. The glyph is the same for all steps and can't show such a mix-up.
    const QString n = QString::number(AIndex);
    AItem.SetCaption("Schritt " + n);
    AItem.SetDescription("Beschreibung " + n);
    AItem.SetGlyph("mail");
    AItem.SetPrimaryAction("Verschieben " + n);
    AItem.SetSecondaryAction("Als gelesen " + n);
    AItem.SetShortcutText("Strg+Umschalt+" + n);
    AItem.SetQuickInfo("Info " + n);
}

// Each test gets a fresh fixture and so a fresh group with steps 1 to 3. The group has no parent
// and is never shown; the forms work on it through a pointer.
class RibbonQuickStepsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 1; i <= 3; ++i)
            FillSeven(Group.QuickSteps().Add(), i);
    }
    // Reads the captions from the group itself, not from an open form, which is how the tests tell
    // a pending move from one written back.
    std::vector<QString> Captions() const
    {
        std::vector<QString> captions;
        for (int i = 0; i < Group.QuickSteps().Count(); ++i)
            captions.push_back(Group.QuickSteps().Items(i).Caption());
        return captions;
    }
    TVelRibbonQuickStepsGroup Group;
};

// Runs the same move twice, once confirmed and once cancelled. Moving row 1 up gives the order 2,
// 1, 3 in the form; only the confirmed pass may carry it into the group.
TEST_F(RibbonQuickStepsDialog, MovingTheSecondUpAndOkGivesTwoOneThreeWithEveryField)
{
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "OK" : "Abbrechen");
        TVelRibbonQuickStepsDialogForm form(nullptr, &Group, QStringLiteral("QuickSteps verwalten"));
        form.List()->setCurrentRow(1);
        EXPECT_EQ(form.ValueLabel(0)->text(), QStringLiteral("Beschreibung 2"));
        EXPECT_EQ(form.ValueLabel(3)->text(), QStringLiteral("Strg+Umschalt+2"));
        form.MoveUpButton()->click();
        // The selection travels with the moved entry from row 1 to row 0, which is why the up
        // button is disabled right after the click.
        EXPECT_EQ(form.List()->currentRow(), 0);
        EXPECT_EQ(form.List()->item(0)->text(), QStringLiteral("Schritt 2"));
        EXPECT_FALSE(form.MoveUpButton()->isEnabled());
        EXPECT_TRUE(form.MoveDownButton()->isEnabled());
        EXPECT_EQ(Captions(), (std::vector<QString> {"Schritt 1", "Schritt 2", "Schritt 3"})) << "untouched until OK";
        (confirm ? form.OkButton() : form.CancelButton())->click();
        if (confirm) {
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(Captions(), (std::vector<QString> {"Schritt 2", "Schritt 1", "Schritt 3"}));
            // The caption alone would not show whether the whole step moved, so the other fields
            // of the first item are compared as well.
            const TVelRibbonQuickStepItem& moved = Group.QuickSteps().Items(0);
            EXPECT_EQ(moved.Description(), "Beschreibung 2");
            EXPECT_EQ(moved.Glyph(), "mail");
            EXPECT_EQ(moved.PrimaryAction(), "Verschieben 2");
            EXPECT_EQ(moved.SecondaryAction(), "Als gelesen 2");
            EXPECT_EQ(moved.ShortcutText(), "Strg+Umschalt+2");
            EXPECT_EQ(moved.QuickInfo(), "Info 2");
            // Back to the first order for the cancelled pass.
            TVelRibbonQuickStepItems original;
            for (int i = 1; i <= 3; ++i)
                FillSeven(original.Add(), i);
            Group.SetQuickSteps(original);
        } else {
            EXPECT_EQ(form.result(), QDialog::Rejected);
            EXPECT_EQ(Captions(), (std::vector<QString> {"Schritt 1", "Schritt 2", "Schritt 3"}));
        }
    }
}

TEST_F(RibbonQuickStepsDialog, TheMoveButtonsFollowTheSelection)
{
    TVelRibbonQuickStepsDialogForm form(nullptr, &Group, QStringLiteral("x"));
    EXPECT_EQ(form.List()->currentRow(), 0) << "the first entry is selected at the start";
    EXPECT_FALSE(form.MoveUpButton()->isEnabled());
    EXPECT_TRUE(form.MoveDownButton()->isEnabled());
    form.List()->setCurrentRow(2);
    EXPECT_TRUE(form.MoveUpButton()->isEnabled());
    EXPECT_FALSE(form.MoveDownButton()->isEnabled());
    // Moving the last one down does nothing.
    EXPECT_FALSE(form.Model().Move(+1));
    // Order lists original indices by their present position, so a refused move leaves 0, 1, 2.
    EXPECT_EQ(form.Model().Order(), (std::vector<int> {0, 1, 2}));
    // The reset button is there, does nothing and so is disabled; its caption fits whole,
    // and the move buttons do not overlap it.
    EXPECT_FALSE(form.ResetButton()->isEnabled());
    // click() on a disabled QPushButton has no effect, so the order is expected to stay as it was.
    form.ResetButton()->click();
    EXPECT_EQ(form.Model().Order(), (std::vector<int> {0, 1, 2}));
    EXPECT_GE(form.ResetButton()->width(), form.ResetButton()->sizeHint().width());
    // From left to right the buttons are reset, down, up and OK. The comparisons follow that
    // order.
    EXPECT_GE(form.MoveDownButton()->x(), form.ResetButton()->geometry().right());
    EXPECT_GE(form.MoveUpButton()->x(), form.MoveDownButton()->geometry().right());
    EXPECT_LE(form.MoveUpButton()->geometry().right(), form.OkButton()->x());

    // With one entry the selected row is the first and the last at once, so both directions are
    // closed.
    TVelRibbonQuickStepsGroup one;
    one.QuickSteps().Add(QStringLiteral("Allein"), {});
    TVelRibbonQuickStepsDialogForm single(nullptr, &one, QStringLiteral("x"));
    EXPECT_FALSE(single.MoveUpButton()->isEnabled());
    EXPECT_FALSE(single.MoveDownButton()->isEnabled());
}

TEST_F(RibbonQuickStepsDialog, AnEmptyGroupShowsNothingAndOkChangesNothing)
{
    TVelRibbonQuickStepsGroup empty;
    TVelRibbonQuickStepsDialogForm form(nullptr, &empty, QStringLiteral("x"));
    EXPECT_EQ(form.List()->count(), 0);
    // The five value labels exist even when there is no step to describe; they are just empty.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(form.ValueLabel(i)->text().isEmpty()) << i;
    EXPECT_FALSE(form.MoveUpButton()->isEnabled());
    EXPECT_FALSE(form.MoveDownButton()->isEnabled());
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(empty.QuickSteps().Count(), 0);
}

// The form holds an order for three steps, here 0, 2, 1, while the group has grown to four. Such
// an order no longer fits the list, so it is dropped whole, though the form still reports
// Accepted.
TEST_F(RibbonQuickStepsDialog, OkAfterTheGroupChangedSizeClosesWithoutReordering)
{
    TVelRibbonQuickStepsDialogForm form(nullptr, &Group, QStringLiteral("x"));
    form.List()->setCurrentRow(1);
    form.MoveDownButton()->click();
    Group.QuickSteps().Add(QStringLiteral("Neu"), {});
    form.OkButton()->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Captions(), (std::vector<QString> {"Schritt 1", "Schritt 2", "Schritt 3", "Neu"}));
}

TEST_F(RibbonQuickStepsDialog, TheTemplateShowsOnlyTheQuickStepsDialogForAGroup)
{
    int shown = 0;
    QString title;
    TVelRibbonDialogTemplate::SetModalRunnerForTesting([&](TVelRibbonQuickStepsDialogForm& AForm) {
        ++shown;
        title = AForm.windowTitle();
        EXPECT_EQ(AForm.size(), QSize(560, 420));
        // Execute returns true below although the runner returns 0, so its result says that the
        // dialog was run, not that the user confirmed it.
        return 0;
    });
    TVelRibbonDialogTemplate dialog;
    EXPECT_FALSE(dialog.Execute(&Group)) << "no kind";
    dialog.SetDialogKind(rdkQuickSteps);
    EXPECT_EQ(dialog.Title(), QStringLiteral("QuickSteps verwalten"));
    TVelRibbonGroup plain;
    EXPECT_FALSE(dialog.Execute(&plain));
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(dialog.Execute(&Group));
    EXPECT_EQ(shown, 1);
    TVelRibbonDialogTemplate titled;
    // The title is set before the kind, which shows that choosing a kind doesn't replace a title
    // given explicitly.
    titled.SetTitle(QStringLiteral("Schritte"));
    titled.SetDialogKind(rdkQuickSteps);
    EXPECT_EQ(titled.Title(), QStringLiteral("Schritte"));
    EXPECT_TRUE(titled.Execute(&Group));
    EXPECT_EQ(title, QStringLiteral("Schritte"));
    // The group's option button reaches the same dialog.
    Group.resize(160, 92);
    Group.SetOptionsDialog(&titled);
    QTest::mouseClick(&Group, Qt::LeftButton, {}, Group.OptionButtonRect().center().toPoint());
    // One run by the untitled template, one by the titled one and one by the option button.
    EXPECT_EQ(shown, 3);
    TVelRibbonDialogTemplate::SetModalRunnerForTesting(nullptr);
}

// --- the gallery.

QStringList Numbered(int ACount)
{
    QStringList items;
    for (int i = 1; i <= ACount; ++i)
        items << QStringLiteral("Vorlage %1").arg(i);
    return items;
}

TEST(RibbonGallery, TenItemsInThreeColumnsScrollWithTwoButtons)
{
    TVelRibbonGallery gallery;
    EXPECT_EQ(gallery.size(), QSize(220, 120));
    // Two 4 px margins and two 4 px gaps leave 204 px, so each of the three columns is 68 px wide.
    const double wideColumn = (220 - 8 - 2 * 4) / 3.0;
    gallery.SetItems(Numbered(3));
    EXPECT_FALSE(gallery.NeedsScrolling());
    EXPECT_DOUBLE_EQ(gallery.ColumnWidth(), wideColumn);
    gallery.SetItems(Numbered(10));
    // Ten items in three columns need four rows. Three rows take 3 * 34 + 2 * 4 = 110 px of the
    // 112 px inside the margins, so one row stays hidden and the top row can be 0 or 1.
    EXPECT_EQ(gallery.RowCount(), 4);
    EXPECT_EQ(gallery.VisibleRows(), 3);
    EXPECT_TRUE(gallery.NeedsScrolling());
    EXPECT_EQ(gallery.MaxTopRow(), 1);
    // The content loses 22 px to the scroll buttons.
    EXPECT_DOUBLE_EQ(gallery.ContentRect().width(), 220 - 8 - 22);
    EXPECT_DOUBLE_EQ(gallery.ColumnWidth(), (220 - 8 - 22 - 2 * 4) / 3.0);
    // Item 4 is in row 1, column 1. Its top is 4 + 34 + 4 = 42, its left edge the margin plus one
    // column and one gap.
    EXPECT_EQ(gallery.ItemRect(4), QRectF(4 + gallery.ColumnWidth() + 4, 4 + 34 + 4, gallery.ColumnWidth(), 34));

    QTest::mouseClick(&gallery, Qt::LeftButton, {}, gallery.UpButtonRect().center().toPoint());
    EXPECT_EQ(gallery.TopRow(), 0) << "nothing above the first row";
    QTest::mouseClick(&gallery, Qt::LeftButton, {}, gallery.DownButtonRect().center().toPoint());
    EXPECT_EQ(gallery.TopRow(), 1);
    QTest::mouseClick(&gallery, Qt::LeftButton, {}, gallery.DownButtonRect().center().toPoint());
    EXPECT_EQ(gallery.TopRow(), 1) << "nothing beyond the last row";
    // An angle delta of 120 is one notch of a usual wheel; a positive value scrolls up, here by
    // one row from 1 to 0.
    QWheelEvent up(QPointF(50, 50), QPointF(50, 50), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&gallery, &up);
    EXPECT_TRUE(up.isAccepted());
    EXPECT_EQ(gallery.TopRow(), 0);
}

TEST(RibbonGallery, TheWheelOverAGalleryThatFitsIsNotHandled)
{
    TVelRibbonGallery gallery;
    gallery.SetItems(Numbered(6));
    QWheelEvent down(QPointF(50, 50), QPointF(50, 50), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&gallery, &down);
    // Qt passes an ignored wheel event on to the parent, so a surrounding scroll area can still
    // move when the gallery has nothing to scroll.
    EXPECT_FALSE(down.isAccepted());
}

TEST(RibbonGallery, SelectionFollowsTheListAndScrollsIntoView)
{
    TVelRibbonGallery gallery;
    gallery.SetItems(Numbered(10));
    // Index 9 is in row 3; with three visible rows the top row must be 3 - 2 = 1.
    gallery.SetItemIndex(9);
    EXPECT_EQ(gallery.ItemIndex(), 9);
    EXPECT_EQ(gallery.TopRow(), 1) << "row 3 becomes the last visible row";
    // A negative index is clamped to the first item and doesn't clear the selection; -1 is read
    // back only when nothing was selected yet or the list is empty.
    gallery.SetItemIndex(-4);
    EXPECT_EQ(gallery.ItemIndex(), 0);
    EXPECT_EQ(gallery.TopRow(), 0);
    gallery.SetItemIndex(7);
    gallery.SetItems(Numbered(5));
    EXPECT_EQ(gallery.ItemIndex(), 4) << "beyond the end: the new last item";
    gallery.SetItems({});
    EXPECT_EQ(gallery.ItemIndex(), -1);
    gallery.SetItemIndex(3);
    EXPECT_EQ(gallery.ItemIndex(), -1);
    gallery.SetColumns(0);
    EXPECT_EQ(gallery.Columns(), 1);
    gallery.SetItemHeight(10);
    EXPECT_EQ(gallery.ItemHeight(), 24);
}

TEST(RibbonGallery, AClickOnATileSelectsItAndOneBetweenTilesNothing)
{
    TVelRibbonGallery gallery;
    gallery.SetItems(Numbered(4));
    std::vector<std::pair<int, QString>> clicks;
    gallery.OnItemClick = [&](TVelRibbonGallery*, int AIndex, const QString& AText) { clicks.emplace_back(AIndex, AText); };
    const QRectF first = gallery.ItemRect(0);
    // The gap between two tiles is 4 px wide, so 2 px past the right edge is its middle.
    QTest::mouseClick(&gallery, Qt::LeftButton, {}, QPointF(first.right() + 2, first.center().y()).toPoint());
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(gallery.ItemIndex(), -1);
    QTest::mouseClick(&gallery, Qt::LeftButton, {}, gallery.ItemRect(3).center().toPoint());
    ASSERT_EQ(clicks.size(), 1u);
    // The event carries a zero-based index, while the captions count from 1, so index 3 goes with
    // "Vorlage 4".
    EXPECT_EQ(clicks[0], std::make_pair(3, QStringLiteral("Vorlage 4")));
    EXPECT_EQ(gallery.ItemIndex(), 3);
    // Setting the index raises no event.
    gallery.SetItemIndex(1);
    EXPECT_EQ(clicks.size(), 1u);
    // The selected tile is painted in the checked colour (no ribbon: FFDDEAFB).
    const QImage image = velRibbon::testing::RenderWidget(gallery);
    // The offset of 12 px from the centre of a 34 px tile gives a point 5 px above its bottom
    // edge, chosen to read the tile's fill and not its caption.
    EXPECT_EQ(image.pixel(gallery.ItemRect(1).center().toPoint() + QPoint(0, 12)), 0xFFDDEAFB);
    EXPECT_EQ(image.pixel(gallery.ItemRect(2).center().toPoint() + QPoint(0, 12)), 0xFFF6F8FB);
}

}
