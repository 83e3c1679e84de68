/*
 * Opens, nests and closes popup menus that live as child widgets on an ordinary form, and checks
 * their item layout, colours and the drop-down buttons that open them. A menu remembers the
 * control that opened it, and a cascade is known only through these openers: a submenu's opener is
 * an item inside its parent menu. While open from a control, a menu also hooks the form to notice
 * presses outside. Closing by any route has to release both opener and hook, which is why the
 * tests read them after each close. The last test measures menu buttons and the place of their
 * arrow.
 */
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include "QtWindowWait.h"

using namespace velRibbon;

namespace {

// A window with a ribbon-less surface, menus owned by it and an opener button for each.
struct TMenuForm {
    // Owns the menus made by Menu(), so tests keep plain pointers that stay valid as long as this
    // struct lives.
    QWidget Form;
    int FormPresses = 0;
    TMenuForm()
    {
        Form.resize(600, 400);
        Form.show();
        // EXPECT rather than ASSERT, since GoogleTest's fatal assertions return from the function
        // and cannot be used in a constructor.
        EXPECT_TRUE(Velmora::TestWait::WaitForWindowExposed(&Form));
    }
    // AItems may be 0, for tests that add their own items or need a bare face. The layout is run
    // here because callers read sizes before the menu is ever opened.
    TVelRibbonPopupMenu* Menu(int AItems)
    {
        auto* menu = new TVelRibbonPopupMenu(&Form);
        for (int i = 0; i < AItems; ++i) {
            auto* item = new TVelRibbonButton(menu);
            item->SetCaption(QStringLiteral("Eintrag %1").arg(i));
            item->show();
        }
        menu->UpdateLayout();
        return menu;
    }
};

void SettleMenus()
{
    QApplication::processEvents();
}

}

TEST(RibbonPopupMenu, ItemsStackInRows)
{
    TMenuForm form;
    TVelRibbonPopupMenu* menu = form.Menu(5);
    const auto items = menu->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(items.size(), 5);
    // Each item is 28 high with a gap of 2, hence steps of 30 from a margin of 6. The last one
    // ends at 126 + 28 = 154, and the lower margin makes the menu 160 high.
    const int tops[] = {6, 36, 66, 96, 126};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items[i]->geometry(), QRect(6, tops[i], 188, 28)) << i;
    EXPECT_EQ(menu->height(), 160);
    TVelRibbonPopupMenu* empty = form.Menu(0);
    // An empty menu does not shrink to its two margins of 6 but keeps a height of 36.
    EXPECT_EQ(empty->height(), 36);
    // A large button becomes a small item; the item height has a floor.
    auto* large = new TVelRibbonButton(empty);
    large->SetLayout(blLarge);
    large->show();
    empty->SetItemHeight(10);
    // The requested 10 is raised to 22, and the new height reaches the item without a call to
    // UpdateLayout from here.
    EXPECT_EQ(empty->ItemHeight(), 22);
    EXPECT_EQ(large->Layout(), blSmall);
    EXPECT_EQ(large->geometry(), QRect(6, 6, 188, 22));
}

TEST(RibbonPopupMenu, CascadesCloseByOpenerRelations)
{
    TMenuForm form;
    TVelRibbonPopupMenu* a = form.Menu(2);
    TVelRibbonPopupMenu* b = form.Menu(2);
    TVelRibbonPopupMenu* c = form.Menu(1);
    QPushButton opener(&form.Form);
    opener.setGeometry(10, 10, 60, 24);
    opener.show();
    // The first child is the first item added; opening from it makes another menu a submenu of
    // this one.
    auto* aItem = static_cast<QWidget*>(a->children().at(0));
    auto* bItem = static_cast<QWidget*>(b->children().at(0));

    a->OpenFromControl(&opener, 10, 40);
    EXPECT_EQ(a->OpenerControl(), &opener);
    EXPECT_EQ(a->HookedForm(), &form.Form);
    b->OpenFromControl(aItem, 220, 40);
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    // An unrelated menu closes both; without AutoClose it leaves them open.
    c->SetAutoClose(false);
    c->OpenFromControl(&opener, 400, 40);
    EXPECT_TRUE(a->isVisible() && b->isVisible() && c->isVisible());
    c->CloseMenu(false);
    c->SetAutoClose(true);
    c->OpenFromControl(&opener, 400, 40);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    // B was closed by C and not through its own CloseMenu call here, yet its opener has to be
    // cleared too.
    EXPECT_EQ(b->OpenerControl(), nullptr);
    c->CloseMenu(false);

    // Closing B, with or without its parent chain, leaves A open (an open menu has lost its
    // opener by the time it would close its parent); closing A takes B along.
    a->OpenFromControl(&opener, 10, 40);
    b->OpenFromControl(aItem, 220, 40);
    // With true the menu is asked to close its parent chain as well.
    b->CloseMenu(true);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    b->OpenFromControl(aItem, 220, 40);
    a->CloseMenu(false);
    EXPECT_FALSE(b->isVisible());

    // Only direct relations count: C opened from B's item closes A, and closing A closed B.
    a->OpenFromControl(&opener, 10, 40);
    b->OpenFromControl(aItem, 220, 40);
    c->OpenFromControl(bItem, 400, 40);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    // C stays open although the menu that holds its opener is now closed.
    EXPECT_TRUE(c->isVisible());
    c->CloseMenu(false);

    // OpenAt: no opener, no hook.
    a->OpenAt(30, 30);
    EXPECT_EQ(a->OpenerControl(), nullptr);
    // Without an opener there is no form to watch, so a press on the form does not reach this menu
    // through a hook.
    EXPECT_EQ(a->HookedForm(), nullptr);
    EXPECT_EQ(a->pos(), QPoint(30, 30));
    a->CloseMenu(false);
}

TEST(RibbonPopupMenu, PressesOnTheBareFormCloseTheWholeCascade)
{
    TMenuForm form;
    TVelRibbonPopupMenu* a = form.Menu(2);
    TVelRibbonPopupMenu* b = form.Menu(2);
    QPushButton opener(&form.Form);
    opener.setGeometry(10, 10, 60, 24);
    opener.show();
    QPushButton other(&form.Form);
    other.setGeometry(500, 350, 60, 24);
    other.show();
    auto* aItem = static_cast<QWidget*>(a->children().at(0));
    a->OpenFromControl(&opener, 10, 40);
    b->OpenFromControl(aItem, 220, 40);

    // A press inside B keeps both; a right press outside and a press on another control close nothing.
    QTest::mousePress(&form.Form, Qt::LeftButton, {}, b->geometry().center());
    QTest::mouseRelease(&form.Form, Qt::LeftButton, {}, b->geometry().center());
    QTest::mousePress(&form.Form, Qt::RightButton, {}, QPoint(300, 300));
    QTest::mouseRelease(&form.Form, Qt::RightButton, {}, QPoint(300, 300));
    // The push button accepts its press, so Qt does not pass it on to the form.
    QTest::mouseClick(&other, Qt::LeftButton);
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    // The same point as the right press before, so only the mouse button makes the difference.
    QTest::mousePress(&form.Form, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseRelease(&form.Form, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(a->HookedForm(), nullptr);
}

TEST(RibbonPopupMenu, ButtonsOpenAndCloseTheirMenus)
{
    TMenuForm form;
    TVelRibbonPopupMenu* menu = form.Menu(0);
    auto* item = new TVelRibbonButton(menu);
    int clicks = 0;
    item->OnClick = [&](TVelRibbonButton*) { ++clicks; };
    item->show();
    TVelRibbonButton opener(&form.Form);
    opener.setGeometry(20, 20, 80, 24);
    opener.SetDropDownControl(menu);
    opener.show();
    QTest::mouseClick(&opener, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(menu->isVisible());
    // The menu opens below the button, aligned with its left edge: 20 + 24 + 2 = 46.
    EXPECT_EQ(menu->pos(), QPoint(20, 46));
    EXPECT_TRUE(opener.DropDownOpen());
    // Lets events posted by the opening run before the item is clicked.
    SettleMenus();
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);
    // Running an item closes the menu, and the opener must lose its open state with it, or it
    // would still look pressed down.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(opener.DropDownOpen());
    // Hiding the menu by hand releases its opener.
    QTest::mouseClick(&opener, Qt::LeftButton, {}, QPoint(10, 10));
    // Goes past CloseMenu on purpose: hiding through plain QWidget calls has to release the opener
    // as well.
    menu->setVisible(false);
    EXPECT_EQ(menu->OpenerControl(), nullptr);
}

TEST(RibbonPopupMenu, FaceColourFollowsTheRibbon)
{
    TMenuForm form;
    TVelRibbon ribbon(&form.Form);
    TVelRibbonPopupMenu* menu = form.Menu(0);
    // Reads the centre of a menu without items, so the pixel is bare face. It paints anew on each
    // call and therefore picks up a colour changed in between.
    auto render = [&] {
        QImage image(menu->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        menu->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image.pixel(menu->width() / 2, menu->height() / 2);
    };
    EXPECT_EQ(render(), 0xFFFFFFFFu);
    ribbon.ApplyStylePreset(vrsStyle2026Black);
    // The menu is a child of the form, not of the ribbon, and still follows the ribbon's preset.
    EXPECT_EQ(render(), ribbon.EffectiveFaceColor());
    ribbon.SetPresentationMode(rpmMacToolbar);
    // The toolbar mode has a face colour of its own, which wins over the black preset that is
    // still set.
    EXPECT_EQ(render(), 0xFFF4F4F5u);
}

TEST(RibbonMenuButton, WidthsAndArrow)
{
    ResetTextCaches();
    // Turns real text measuring off so that widths come from the estimate. The caches are emptied
    // first, as they may hold measured widths from earlier tests.
    SetMeasureCanvasAvailableForTesting(false);
    QWidget form;
    TVelRibbonMenuButton small(&form);
    small.SetCaption(QStringLiteral("A"));
    EXPECT_GE(small.PreferredWidth(), 42);
    small.SetShowCaption(false);
    EXPECT_EQ(small.PreferredWidth(), 27);
    TVelRibbonMenuButton large(&form);
    large.SetLayout(blLarge);
    large.SetCaption(QStringLiteral("A"));
    // The button's 52 with menu paddings (18), widened by the arrow room 28 - 18: 62.
    EXPECT_EQ(large.PreferredWidth(), 62);
    large.SetLargeWidthMode(bwmManual);
    large.SetLargeWidth(40);
    // The manual width is taken as it is, even below the 62 the content asks for.
    EXPECT_EQ(large.PreferredWidth(), 40);
    large.SetLargeWidthMode(bwmAuto);
    large.resize(60, 84);
    // Centred under a one-line caption, 60 / 2 = 30, close to the bottom edge. In the small button
    // the arrow sits 6 from the right edge, 60 - 6 = 54, at half the height.
    EXPECT_EQ(large.ArrowCenter(nullptr), QPointF(30, 80.25));
    small.resize(60, 24);
    EXPECT_EQ(small.ArrowCenter(nullptr), QPointF(54, 12));
    // The switch is global, so it must be set back for later tests, and the caches emptied so that
    // no estimated width survives. Only non-fatal checks stand before it, so a failure cannot skip
    // it.
    SetMeasureCanvasAvailableForTesting(true);
    ResetTextCaches();

    // A two-line caption puts the arrow after the end of its second line.
    large.SetCaption(QStringLiteral("Neue|Elemente"));
    large.SetGlyph(QStringLiteral("mail"));
    large.resize(static_cast<int>(large.PreferredWidth()), 84);
    QImage image(large.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // A painter on an image does not start with the widget's font, and the arrow's place depends
    // on the measured caption.
    painter.setFont(large.font());
    const QPointF arrow = large.ArrowCenter(&painter);
    // Not centred as under a single line: the arrow moves to the right of the middle and up, above
    // 84 - 4 = 80, where the one-line arrow stood at 80.25.
    EXPECT_GT(arrow.x(), large.width() / 2.0 + 5);
    EXPECT_LT(arrow.y(), large.height() - 4);
}
