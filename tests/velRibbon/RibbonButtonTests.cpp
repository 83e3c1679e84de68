/*
 * Ribbon buttons are tested here on their own, inside a fake container and beside a real ribbon.
 * The fake container records what a button asks of it, such as a new layout, closing or opening,
 * and the tests read its counters and fields afterwards. The width and caption tests use estimated
 * character widths, which makes their numbers computable by hand. The mouse tests show the form
 * and wait until it is exposed before they click, while the paint tests render a widget into an
 * image and probe single pixels. Widgets live on the stack with the parent declared first, so
 * children are destroyed before their parent could delete them.
 */
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtGui/QEnterEvent>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include "RibbonTestSupport.h"

#include <memory>
#include "QtWindowWait.h"

using namespace velRibbon;

namespace {

// A stand-in for the containers a button stands in (group, quick-access bar, popup menu).
class TFakeContainer : public QWidget, public IVelRibbonButtonContainer {
public:
    TFakeContainer(TContainerKind AKind, QWidget* AParent) : QWidget(AParent), Kind(AKind) {}
    TContainerKind ContainerKind() const override { return Kind; }
    void RequestButtonLayout() override { ++Layouts; }
    bool ContainerCompact() const override { return Compact; }
    bool CloseOnExecute() const override { return CloseOnExecuteValue; }
    // Counts the call and keeps its argument, then hides like a real menu would, so a test that
    // needs the container again must show it. Opener is left set.
    void CloseMenu(bool ACloseParentChain) override
    {
        ++Closes;
        LastCloseChain = ACloseParentChain;
        hide();
    }
    QWidget* OpenerControl() const override { return Opener; }
    // Stores the opener before showing, so it is already known when the show event runs.
    void OpenFromControl(QWidget* AOpener, double AX, double AY) override
    {
        Opener = AOpener;
        OpenedAt = QPointF(AX, AY);
        show();
    }
    TContainerKind Kind;
    // Tests set these fields directly; no layout or repaint follows from the change itself, so a
    // button has to read them when asked.
    bool Compact = false;
    bool CloseOnExecuteValue = true;
    int Layouts = 0;
    int Closes = 0;
    bool LastCloseChain = false;
    QWidget* Opener = nullptr;
    QPointF OpenedAt;
};

using RibbonButtonMetrics = velRibbon::testing::EstimatedCaptionWidths;
using velRibbon::testing::InkColumns;

QImage Render(QWidget& AWidget)
{
    return velRibbon::testing::RenderWidget(AWidget);
}

// Sends the enter event straight to the widget. It is handled before the call returns, so the real
// pointer and a visible window play no part.
void Hover(QWidget* AWidget)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(AWidget, &enter);
}

}

// Widths are the sum of paddings, glyph, caption and badge, rounded up and raised to a minimum.
// For the small button with a glyph, nine characters at 6.72 plus 4 make 64.48, and 3+6+13+64.48+4
// = 90.48 gives 91. A badge adds 20 to the unrounded sum: 110.48 gives 111. The results 34 and 26
// are the minimum for a short small caption, normal and compact; 52 and 44 are the same for large
// buttons, where "Neu" alone would need 18.48+4+8 = 30.48.
TEST_F(RibbonButtonMetrics, PreferredWidthTable)
{
    QWidget form;
    TFakeContainer group(IVelRibbonButtonContainer::ckGroup, &form);
    struct TCase {
        const char* Name;
        TVelRibbonButtonLayout Layout;
        const char16_t* Caption;
        bool Compact, ShowCaption, Glyph;
        const char16_t* Badge;
        double Expected;
    };
    // Small captions at 12 px (0.56 per character), large ones at 11 px; +0.3 of the size for a space.
    const TCase cases[] = {
        {"small without caption", blSmall, u"Antworten", false, false, true, u"", 24},
        {"small compact, short", blSmall, u"A", true, true, false, u"", 26},      // 2+6+10.72+4 = 22.72
        {"small, short", blSmall, u"A", false, true, false, u"", 34},             // 3+6+10.72+4 = 23.72
        {"small with glyph", blSmall, u"Antworten", false, true, true, u"", 91},  // 3+6+13+64.48+4
        {"small with badge", blSmall, u"Antworten", false, true, true, u"12", 111},  // + 17 + 3
        {"large one word", blLarge, u"Weiterleiten", false, true, true, u"", 86},   // 73.92+4+8, not clamped to 64
        {"large one line", blLarge, u"Neu an", false, true, false, u"", 53},        // 36.96+3.3+4+8
        {"large widened to two lines", blLarge, u"Als gelesen markieren", false, true, true, u"", 80},  // "Als gelesen" 71.06 fits 72
        {"large line break", blLarge, u"Neu|an", false, true, false, u"", 52},
        {"large compact", blLarge, u"Neu", true, true, false, u"", 44},
    };
    // A new button per case keeps settings from leaking into the next row. The group is shared, so
    // its compact flag is set anew each time.
    for (const TCase& c : cases) {
        TVelRibbonButton button(&group);
        group.Compact = c.Compact;
        button.SetLayout(c.Layout);
        button.SetCaption(QString::fromUtf16(c.Caption));
        button.SetShowCaption(c.ShowCaption);
        if (c.Glyph)
            button.SetGlyph(QStringLiteral("mail_reply"));
        button.SetBadge(QString::fromUtf16(c.Badge));
        EXPECT_EQ(button.PreferredWidth(), c.Expected) << c.Name;
    }
    TVelRibbonButton manual(&group);
    group.Compact = false;
    manual.SetLayout(blLarge);
    manual.SetCaption(QStringLiteral("Weiterleiten"));
    // Manual mode with a width of 0 still falls back to the computed width; a positive width
    // replaces it.
    manual.SetLargeWidthMode(bwmManual);
    EXPECT_EQ(manual.PreferredWidth(), 86);  // LargeWidth 0: computed
    manual.SetLargeWidth(90);
    EXPECT_EQ(manual.PreferredWidth(), 90);
    // Widths above 0 are raised to at least 28, whether they are set or read.
    manual.SetLargeWidth(10);
    EXPECT_EQ(manual.LargeWidth(), 28);
    // Reading a stored width also picks the mode: a positive value means manual, and 0 returns to
    // automatic with no width kept.
    manual.ReadLargePreferredWidth(20);
    EXPECT_EQ(manual.LargeWidthMode(), bwmManual);
    EXPECT_EQ(manual.LargeWidth(), 28);
    manual.ReadLargePreferredWidth(0);
    EXPECT_EQ(manual.LargeWidthMode(), bwmAuto);
    EXPECT_EQ(manual.LargeWidth(), 0);
    // Checks merely that property changes reach the container; the number of requests is left
    // open.
    EXPECT_GT(group.Layouts, 0);
}

TEST_F(RibbonButtonMetrics, CaptionRoutines)
{
    EXPECT_EQ(PrepareCaption(QStringLiteral("a|b")), QStringLiteral("a\r\nb"));
    EXPECT_TRUE(CaptionHasLineBreak(QStringLiteral("a|b")));
    // A tab does not count as whitespace here, yet the word split below does break at it.
    EXPECT_FALSE(CaptionHasWhitespace(QStringLiteral("a\tb")));
    EXPECT_TRUE(CaptionHasWhitespace(QStringLiteral("a b")));
    // An empty caption measures 0, without the 4 px that a text gets on top of its characters.
    EXPECT_EQ(WidestCaptionLine(QString(), 12, 0, 0), 0);
    // The widest word is "abc" with 24.16; without a break at the tab all six characters would
    // count, giving 44.32.
    EXPECT_NEAR(WidestCaptionWord(QStringLiteral("ab\tabc"), 12, 0, 0), 3 * 6.72 + 4, 1e-4);
    EXPECT_EQ(CountWrappedLines(QStringLiteral("a||b"), 100, 12, 0, 0), 3);  // the empty paragraph counts
    EXPECT_EQ(CountWrappedLines(QStringLiteral("Weiterleiten an"), 10, 12, 0, 0), 2);  // a long word stays whole
    EXPECT_EQ(CountWrappedLines(QString(), 10, 12, 0, 0), 0);
    EXPECT_EQ(NarrowestWidthForLines(QStringLiteral("a b c"), 1, 5, 0, 12, 0, 0), 5);  // none fits: the high end
    EXPECT_EQ(BadgeWidth(QString()), 0);
    EXPECT_EQ(BadgeWidth(QStringLiteral("12")), 17);
    // The scale is the smaller of 40/10 and 20/10, so the 10 px picture becomes 20 px and is
    // centred at x = (40 - 20) / 2.
    EXPECT_EQ(FitGlyphRect(QRectF(0, 0, 40, 20), QRectF(0, 0, 10, 10), 0, 0), QRectF(10, 0, 20, 20));
    // A given size replaces the fit to the area: 16 px, centred at (40 - 16) / 2 = 12.
    EXPECT_EQ(FitGlyphRect(QRectF(0, 0, 40, 40), QRectF(0, 0, 10, 10), 16, 16), QRectF(12, 12, 16, 16));
    EXPECT_EQ(FitGlyphRect(QRectF(), QRectF(0, 0, 10, 10), 0, 0), QRectF(0, 0, 0, 0));
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before the opaque square is
    // drawn.
    icon.fill(Qt::transparent);
    for (int y = 3; y < 13; ++y)
        for (int x = 3; x < 13; ++x)
            icon.setPixel(x, y, 0xFF000000);
    EXPECT_EQ(OpaqueBounds(&icon), QRect(3, 3, 10, 10));
    QImage clear(8, 8, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    // With no opaque pixel the whole image counts, so a later scaling has a non-empty source; a
    // null image gives an empty rectangle.
    EXPECT_EQ(OpaqueBounds(&clear), QRect(0, 0, 8, 8));
    EXPECT_EQ(OpaqueBounds(nullptr), QRect(0, 0, 0, 0));
}

TEST(RibbonButton, CaptionHintLayoutAndGlyphSize)
{
    QWidget form;
    TVelRibbonButton button(&form);
    EXPECT_EQ(button.size(), QSize(34, 24));
    button.SetCaption(QStringLiteral("Ansicht|zurücksetzen"));
    // Until a hint is set explicitly, it follows the caption, with the line break mark turned into
    // a space.
    EXPECT_EQ(button.Hint(), QStringLiteral("Ansicht zurücksetzen"));
    button.SetCaption(QStringLiteral("Neu"));
    EXPECT_EQ(button.Hint(), QStringLiteral("Neu"));
    button.SetHint(QStringLiteral("Eigener Hinweis"));
    button.SetCaption(QStringLiteral("Anders"));
    // Once a hint of its own is set, a caption change leaves it alone.
    EXPECT_EQ(button.Hint(), QStringLiteral("Eigener Hinweis"));
    button.SetLayout(blLarge);
    EXPECT_EQ(button.height(), 84);
    button.SetLayout(blSmall);
    EXPECT_EQ(button.height(), 24);
    button.SetDropDownWidth(20);
    // The drop-down width has a lower limit of 80.
    EXPECT_EQ(button.DropDownWidth(), 80);

    TFakeContainer group(IVelRibbonButtonContainer::ckGroup, &form);
    group.Compact = true;
    TVelRibbonButton large(&group);
    large.SetLayout(blLarge);
    EXPECT_EQ(large.GlyphSize(), 34);
    TFakeContainer bar(IVelRibbonButtonContainer::ckQuickAccessBar, &form);
    TVelRibbonButton quick(&bar);
    quick.SetLayout(blLarge);
    // The quick-access bar decides the glyph size: the large layout, which gives 34 even in a
    // compact group, gets 20 here.
    EXPECT_EQ(quick.GlyphSize(), 20);
}

// The list is a search order. A large button looks in the large collections first and falls back
// to the small ones, and the style decides whether colour or white leads in each pair.
TEST(RibbonButton, CollectionOrdersFollowStyleAndContainer)
{
    using TList = std::vector<std::string>;
    QWidget form;
    TVelRibbon ribbon(&form);
    TVelRibbonButton large(&ribbon);
    large.SetLayout(blLarge);
    EXPECT_EQ(large.GlyphCollections(), (TList{"RibbonLargeIconsColor", "RibbonLargeIconsWhite", "RibbonIconsColor", "RibbonIconsWhite"}));
    ribbon.SetStyle(vrsStyle2026Black);
    EXPECT_EQ(large.GlyphCollections().front(), "RibbonLargeIconsWhite");
    TVelRibbonButton small(&ribbon);
    EXPECT_EQ(small.GlyphCollections(), (TList{"RibbonIconsWhite", "RibbonIconsColor"}));

    ribbon.SetStyle(vrsStyle2026White);
    TFakeContainer bar(IVelRibbonButtonContainer::ckQuickAccessBar, &ribbon);
    TVelRibbonButton quick(&bar);
    EXPECT_EQ(quick.GlyphCollections().front(), "QuickAccessColor");
    // In the bar the accent colour can turn the order as well: with a white accent the white
    // collections lead, although the style is a light one.
    ribbon.SetColor(&TVelRibbonStyleColors::QATButtonAccentColor, 0xFFFFFFFF);
    EXPECT_EQ(quick.GlyphCollections(), (TList{"QuickAccessWhite", "QuickAccessColor", "RibbonIconsWhite", "RibbonIconsColor"}));

    // A button on the form beside the ribbon still finds it; one in a menu finds its opener's.
    TVelRibbonButton beside(&form);
    EXPECT_EQ(beside.Ribbon(), &ribbon);
    QWidget other;
    TFakeContainer menu(IVelRibbonButtonContainer::ckPopupMenu, &other);
    TVelRibbonButton item(&menu);
    // The menu stands on an unrelated widget and has no opener yet, so no ribbon is found and the
    // glyph takes a fixed fallback colour.
    EXPECT_EQ(item.Ribbon(), nullptr);
    EXPECT_EQ(item.EffectiveGlyphColor(), 0xFF2F3B46u);
    // Setting the plain field notifies nobody, so the new answer shows that the ribbon is looked
    // up on each call, not kept from the one before.
    menu.Opener = &large;
    EXPECT_EQ(item.Ribbon(), &ribbon);
}

// A small split button gives its right 18 px to the arrow: at a width of 60 the arrow zone starts
// at x = 42, and 41 still belongs to the command part. That part runs the first item of the menu
// if the item has a handler.
TEST(RibbonButton, SplitZonesAndDefaultItem)
{
    QWidget form;
    form.resize(500, 300);
    TVelRibbonButton button(&form);
    button.setGeometry(10, 10, 60, 24);
    button.SetSplitButton(true);
    TFakeContainer menu(IVelRibbonButtonContainer::ckPopupMenu, &form);
    // An explicitly hidden child stays hidden when the form is shown; without this the menu would
    // start out open.
    menu.hide();
    menu.resize(180, 100);
    TVelRibbonButton first(&menu);
    int defaultRuns = 0;
    button.SetDropDownControl(&menu);
    form.show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&form));

    // At X 41 without a handler on the first item: the drop-down opens.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(41, 10));
    EXPECT_TRUE(menu.isVisible());
    // Closes the menu directly, so that the next click starts from a closed state.
    menu.CloseMenu(false);
    first.OnClick = [&](TVelRibbonButton*) { ++defaultRuns; };
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(41, 10));
    EXPECT_EQ(defaultRuns, 1);
    EXPECT_FALSE(menu.isVisible());
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(42, 10));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.Opener, &button);
    // A second click on the arrow closes the open menu.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(defaultRuns, 1);

    TVelRibbonButton large(&form);
    large.SetLayout(blLarge);
    large.resize(60, 84);
    // The zone of a large button starts at 62 % of its height, the limit included: 84 * 0.62 =
    // 52.08. The painted part begins at the whole pixel 52.
    EXPECT_TRUE(large.IsInDropDownZone(5, 52.08));
    EXPECT_FALSE(large.IsInDropDownZone(5, 52.07));
    EXPECT_EQ(large.DropDownArrowPart().top(), 52);
}

// The form is not shown in this test, so the panel is checked with isHidden, which reports its own
// state; isVisible would also depend on the parent.
TEST(RibbonButton, DropDownPlacementKeepsInsideTheForm)
{
    QWidget form;
    form.resize(500, 300);
    TVelRibbonButton button(&form);
    // The panel has no parent yet, but the first opening moves it into the form. As it is declared
    // after the form, it is destroyed first and the form does not delete a stack object.
    QWidget panel;
    panel.resize(100, 100);
    button.SetDropDownControl(&panel);
    int openings = 0;
    button.OnDropDownOpening = [&](TVelRibbonButton*) { ++openings; };

    // The panel comes out 180 wide instead of 100. From x = 440 it would reach 620 in a form of
    // 500, so it moves left to 316; y is 20 + 24 + 2 = 46.
    button.setGeometry(440, 20, 50, 24);
    button.DropDownFrom(&button);
    EXPECT_EQ(panel.parentWidget(), &form);
    EXPECT_EQ(panel.geometry(), QRect(316, 46, 180, 100));  // x = 500 - 180 - 4; y below the anchor + 2
    EXPECT_FALSE(panel.isHidden());
    button.DropDownFrom(&button);  // toggles
    EXPECT_TRUE(panel.isHidden());

    // Below the button the panel would end at 250 + 24 + 2 + 100 = 376, past the form's height of
    // 300, so it opens above at 148.
    button.setGeometry(100, 250, 50, 24);
    button.DropDownFrom(&button);
    EXPECT_EQ(panel.geometry().top(), 250 - 100 - 2);  // above the anchor
    button.DropDownFrom(&button);
    panel.resize(180, 280);
    // Below it would end at 456 and above it would start at -132, so the panel is laid against the
    // bottom edge with a gap of 4.
    button.setGeometry(100, 150, 50, 24);
    button.DropDownFrom(&button);
    EXPECT_EQ(panel.geometry().top(), 16);  // no room above either: max(4, 300 - 280 - 4)
    // The five calls are three openings and two closings; the handler runs for both.
    EXPECT_EQ(openings, 5);                 // a panel that is not a menu announces every toggle
}

TEST(RibbonButton, CommandsAndMenuClosing)
{
    QWidget form;
    TFakeContainer menu(IVelRibbonButtonContainer::ckPopupMenu, &form);
    TVelRibbonButton item(&menu);
    item.resize(80, 24);
    int clicks = 0;
    item.OnClick = [&](TVelRibbonButton*) { ++clicks; };
    // ExecuteCommand checks the enabled state itself, so a command started from code is stopped as
    // well as a click.
    item.setEnabled(false);
    item.ExecuteCommand(false);
    EXPECT_EQ(clicks, 0);
    item.setEnabled(true);
    item.ExecuteCommand(false);
    EXPECT_EQ(clicks, 1);
    form.show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&form));
    QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 2);
    // Two commands have run by now but one close is counted, and that one asks for the whole chain
    // of menus to close.
    EXPECT_EQ(menu.Closes, 1);
    EXPECT_TRUE(menu.LastCloseChain);
    // A button with its own drop-down does not close the menu it stands in.
    QWidget panel(&form);
    panel.hide();
    TVelRibbonButton opener(&menu);
    opener.resize(80, 24);
    opener.SetDropDownControl(&panel);
    // The click above hid the menu through CloseMenu, and clicks need a visible button.
    menu.show();
    QTest::mouseClick(&opener, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(menu.Closes, 1);
}

TEST(RibbonButton, PaintStates)
{
    QWidget form;
    form.resize(400, 200);
    TVelRibbon ribbon(&form);
    ribbon.setGeometry(0, 0, 400, 200);
    const TVelRibbonStyleColors& colors = ribbon.Colors();
    // Renders anew on each call, so a probe shows the state at that moment.
    auto probe = [](QWidget& AWidget, int AX, int AY) { return Render(AWidget).pixel(AX, AY); };

    TVelRibbonButton hot(&ribbon);
    hot.resize(60, 24);
    Hover(&hot);
    EXPECT_EQ(probe(hot, 30, 2), colors.ButtonHotColor);
    TVelRibbonButton checked(&ribbon);
    checked.resize(60, 24);
    checked.SetChecked(true);
    EXPECT_EQ(probe(checked, 30, 2), colors.ButtonCheckedColor);
    EXPECT_NE(probe(checked, 2, 12), colors.TextColor);  // no check bar outside a menu

    TVelRibbonButton disabled(&ribbon);
    disabled.resize(60, 24);
    disabled.SetButtonColor(0xFFFF0000);
    disabled.setEnabled(false);
    // A disabled button paints no background, not even its own button colour.
    EXPECT_EQ(qAlpha(probe(disabled, 30, 2)), 0);

    TFakeContainer menu(IVelRibbonButtonContainer::ckPopupMenu, &ribbon);
    TVelRibbonButton inMenu(&menu);
    inMenu.resize(100, 30);
    inMenu.SetChecked(true);
    // At a height of 30 the check bar covers rows 4 to 26, so row 15 crosses it at x = 2 and meets
    // plain background at x = 50.
    const QImage menuImage = Render(inMenu);
    EXPECT_EQ(menuImage.pixel(2, 15), colors.TextColor);     // the check bar (1, 4)-(4, H-4)
    EXPECT_EQ(menuImage.pixel(50, 15), colors.ButtonCheckedColor);
    EXPECT_NE(menuImage.pixel(50, 0), colors.ButtonCheckedColor);  // the border

    // An open split button highlights only its arrow part.
    QWidget panel(&form);
    TVelRibbonButton split(&ribbon);
    split.resize(60, 24);
    split.SetSplitButton(true);
    split.SetDropDownControl(&panel);
    form.show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&form));
    // The panel is shown directly, without a click on the button, so the open look has to come
    // from the panel being visible.
    panel.show();
    const QImage open = Render(split);
    EXPECT_EQ(open.pixel(50, 12), colors.ButtonPressedColor);
    // The arrow part starts at 42 for this width; x = 20 lies in the command part and stays
    // transparent.
    EXPECT_EQ(qAlpha(open.pixel(20, 12)), 0);
}

TEST(RibbonButton, CompactPresentationInMenusUsesThePalette)
{
    QWidget form;
    TVelRibbon ribbon(&form);
    ribbon.SetPresentationMode(rpmMacToolbar);
    TFakeContainer menu(IVelRibbonButtonContainer::ckPopupMenu, &ribbon);
    TVelRibbonButton item(&menu);
    item.resize(80, 24);
    Hover(&item);
    EXPECT_EQ(Render(item).pixel(40, 12), 0xFFE8E8EAu);  // light palette's Hover
    ribbon.SetMacTheme(rmtDark);
    // No second enter event is sent: the hover state survives the theme change and the next paint
    // takes its colour from the dark palette.
    EXPECT_EQ(Render(item).pixel(40, 12), 0xFF3A3A3Du);
    EXPECT_EQ(item.EffectiveGlyphColor(), 0xFFF5F5F7u);
}

TEST(RibbonButton, GlyphAndCaptionPlacement)
{
    QWidget form;
    TVelRibbon ribbon(&form);
    TVelRibbonButton button(&ribbon);
    button.resize(120, 24);
    button.SetCaption(QStringLiteral("Neue E-Mail"));
    // Without a glyph the caption starts at 3.
    const QImage plain = Render(button);
    EXPECT_GT(InkColumns(plain, 3, 8), 0);
    button.SetGlyph(QStringLiteral("mail"));
    // The placement checks below need a glyph that really loads; without one the caption would
    // stay at 3.
    ASSERT_NE(button.GlyphBitmap(16, 16), nullptr);
    const QImage withGlyph = Render(button);
    // The area is 20 px wide, so a 16 px glyph leaves 2 px on either side and covers 3 to 19.
    EXPECT_GT(InkColumns(withGlyph, 3, 19), 8);   // the 16 px glyph, centred in (1, 0)-(21, H)
    EXPECT_EQ(InkColumns(withGlyph, 19, 22), 0);  // the caption starts at 22
    EXPECT_GT(InkColumns(withGlyph, 22, 30), 0);
    // An unknown glyph draws nothing, and the caption moves back to 3.
    button.SetGlyph(QStringLiteral("no_such_glyph"));
    EXPECT_EQ(button.GlyphBitmap(16, 16), nullptr);
    EXPECT_GT(InkColumns(Render(button), 3, 8), 0);
}

TEST(RibbonButton, ImageListPicturesScaleFromTheirOpaquePart)
{
    QWidget form;
    // Declared before the button, which is given its address, so the list outlives the button.
    TVelImageList images;
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    for (int y = 3; y < 13; ++y)
        for (int x = 3; x < 13; ++x)
            icon.setPixel(x, y, 0xFF00AA00);
    images.Add(icon);
    TVelRibbonButton button(&form);
    button.resize(24, 24);
    button.SetShowCaption(false);
    button.SetImages(&images);
    button.SetImageIndex(0);
    // The opaque 10 px square is enlarged to 18 px. If the whole 16 px picture were scaled
    // instead, the square would start near x = 6.4 and the probe at 4 would be transparent.
    const QImage image = Render(button);
    // Glyph size 18 centred in (1, 1)-(23, 23): the opaque core fills (3, 3)-(21, 21).
    EXPECT_EQ(qGreen(image.pixel(4, 12)), 0xAA);
    EXPECT_EQ(qGreen(image.pixel(20, 12)), 0xAA);
    EXPECT_EQ(qAlpha(image.pixel(1, 12)), 0);
    // A request for 16 px yields the list's own bitmap of that size.
    EXPECT_EQ(button.CommandBitmap(16, 0, 0), images.Bitmap(0, 16));
}
