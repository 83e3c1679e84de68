/*
 * The ribbon control and its styler are tested for page order, heights, limits, colours and
 * painting. Most painting and layout tests open a real frameless window, add pages and let pending
 * events run before they read geometry or pixels. The tests on limits and colours use a ribbon
 * without a window, since they read back properties. Images hold what the ribbon paints itself,
 * and expected places come from its own rectangles for tabs and buttons, so the probes follow the
 * layout. The styler tests follow colours both ways, from styler to ribbon and back.
 */
#include "velRibbon/Ribbon/MacToolbar.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Styler.h"
#include "velRibbon/Window/CompactPalette.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include "QtWindowWait.h"

using namespace velRibbon;

namespace {

// Handling one event can post another, so several passes are made to let follow-up work finish as
// well.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// A frameless window with a ribbon at its top.
struct TRibbonWindow {
    // Form stands before Ribbon because the ribbon's initialiser takes its address. The form owns
    // the ribbon and deletes it.
    QWidget Form{nullptr, Qt::Window | Qt::FramelessWindowHint};
    TVelRibbon* Ribbon = new TVelRibbon(&Form);
    TRibbonWindow()
    {
        Form.resize(900, 400);
        Ribbon->resize(900, Ribbon->height());
        Form.show();
        // EXPECT is used because the fatal ASSERT macros return from the function, which does not
        // work in a constructor.
        EXPECT_TRUE(Velmora::TestWait::WaitForWindowExposed(&Form));
        Settle();
    }
    // The ribbon owns the page. A tab index of -1 puts the page behind those with an index of
    // their own. Tests call Settle after adding pages and before they read the layout.
    TVelRibbonPage* AddPage(const QString& ACaption, int ATabIndex = -1)
    {
        auto* page = new TVelRibbonPage(Ribbon);
        page->SetCaption(ACaption);
        page->SetTabIndex(ATabIndex);
        return page;
    }
    QImage Render()
    {
        QImage image(Ribbon->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren is left out of the flags, so pages and bars do not cover what the ribbon
        // paints.
        Ribbon->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return image;
    }
};

// Counts exact matches, alpha included, so blended edge pixels of a text drop out. The rectangle
// is rounded outwards and then cut to the image, which keeps the pixel access in range.
int CountColour(const QImage& AImage, const QRectF& ARect, QRgb AColour)
{
    int count = 0;
    const QRect r = ARect.toAlignedRect().intersected(AImage.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (AImage.pixel(x, y) == AColour)
                ++count;
    return count;
}

}

TEST(RibbonControl, PagesAreOrderedByTabIndex)
{
    TRibbonWindow window;
    EXPECT_EQ(window.Ribbon->ActivePageIndex(), -1);
    EXPECT_EQ(window.Ribbon->ActivePage(), nullptr);
    TVelRibbonPage* a = window.AddPage("A", 2);
    TVelRibbonPage* b = window.AddPage("B", -1);
    TVelRibbonPage* c = window.AddPage("C", 0);
    TVelRibbonPage* hidden = window.AddPage("D", 1);
    hidden->SetTabVisible(false);
    Settle();
    // Four pages were added, but the hidden one is left out of the count and the order: indexes 0
    // and 2 come first, then the page with -1.
    ASSERT_EQ(window.Ribbon->PageCount(), 3);
    EXPECT_EQ(window.Ribbon->PageByIndex(0), c);
    EXPECT_EQ(window.Ribbon->PageByIndex(1), a);
    EXPECT_EQ(window.Ribbon->PageByIndex(2), b);
    EXPECT_THROW(window.Ribbon->PageByIndex(3), std::out_of_range);
    EXPECT_TRUE(hidden->isHidden());
    EXPECT_TRUE(hidden->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(window.Ribbon->Pages(), QStringLiteral("(3 pages)"));
    // An index past the end is limited to the last page, whereas PageByIndex throws.
    window.Ribbon->SetActivePageIndex(99);
    EXPECT_EQ(window.Ribbon->ActivePageIndex(), 2);
    EXPECT_EQ(window.Ribbon->ActivePage(), b);
    EXPECT_TRUE(b->isVisibleTo(window.Ribbon));
    EXPECT_FALSE(a->isVisibleTo(window.Ribbon));
    // The page keeps 8 px free at both sides, 900 - 16 = 884, and starts 1 px below the caption
    // and tab rows of 30 + 28. It ends 1 px above the ribbon's lower edge.
    EXPECT_EQ(b->geometry(), QRect(8, 59, 884, window.Ribbon->height() - 58 - 2));
}

TEST(RibbonControl, ClassicAndSingleRowHeights)
{
    TRibbonWindow window;
    auto* bar = new TVelRibbonQuickAccessBar(window.Ribbon);
    new TVelRibbonButton(bar);
    // A child added to a window that is already visible stays hidden until it is shown.
    bar->show();
    Settle();
    ASSERT_EQ(window.Ribbon->QuickAccessBar(), bar);
    window.Ribbon->resize(900, 100);  // remembered as the expanded height
    window.Ribbon->Collapse();
    EXPECT_EQ(window.Ribbon->height(), 61);  // 30 + 28 + 2 + 1 for the bar in the title bar
    window.Ribbon->Expand();
    // The remembered 100 is less than the collapsed height plus 72, so the minimum of 133 wins.
    EXPECT_EQ(window.Ribbon->height(), 133);  // max(61 + 72, 100)
    // The height of 166 must outlast the mode change and the collapse and expand in single-row
    // mode, none of which may overwrite it.
    window.Ribbon->resize(900, 166);
    window.Ribbon->SetPresentationMode(rpmMacToolbar);
    EXPECT_EQ(window.Ribbon->height(), 83);
    EXPECT_TRUE(window.Ribbon->MacToolbar()->isVisibleTo(window.Ribbon));
    window.Ribbon->Collapse();
    EXPECT_EQ(window.Ribbon->height(), 30);
    EXPECT_FALSE(window.Ribbon->MacToolbar()->isVisibleTo(window.Ribbon));
    window.Ribbon->Expand();
    window.Ribbon->SetPresentationMode(rpmClassic);
    EXPECT_EQ(window.Ribbon->height(), 166);  // the classic height it had before
}

TEST(RibbonControl, LengthsClampAndTabWidthsStayInRange)
{
    // Widths measured by earlier tests must go before the estimate is switched on, or they would
    // be used again.
    ResetTextCaches();
    SetMeasureCanvasAvailableForTesting(false);
    TVelRibbon ribbon;
    ribbon.SetCaptionHeight(10);
    EXPECT_EQ(ribbon.CaptionHeight(), 24);
    ribbon.SetCaptionHeight(30);
    // A change this small counts as no change, so the height stays at exactly 30.
    ribbon.SetCaptionHeight(30.005f);
    EXPECT_EQ(ribbon.CaptionHeight(), 30);
    ribbon.SetTabHeight(3);
    EXPECT_EQ(ribbon.TabHeight(), 24);
    ribbon.SetResizeBorderThickness(1);
    EXPECT_EQ(ribbon.ResizeBorderThickness(), 3);
    ribbon.SetPageLeftMargin(-4);
    EXPECT_EQ(ribbon.PageLeftMargin(), 0);
    TVelRibbonPage shortPage, longPage;
    shortPage.SetCaption(QStringLiteral("A"));
    longPage.SetCaption(QString(60, u'x'));
    // One letter is raised to the lower limit of 76 and sixty letters are cut to the upper limit
    // of 200. The pages need not belong to the ribbon for this.
    EXPECT_EQ(ribbon.TabWidth(&shortPage), 76);
    EXPECT_EQ(ribbon.TabWidth(&longPage), 200);
    // Measuring is turned on again before the caches are emptied, so no estimated width reaches
    // the tests that follow.
    SetMeasureCanvasAvailableForTesting(true);
    ResetTextCaches();
}

TEST(RibbonControl, StylesKeepOrRestoreColours)
{
    TVelRibbon ribbon;
    ribbon.SetFaceColor(0xFF101010);
    ribbon.SetHeaderTextColor(0xFF202020);
    ribbon.SetColor(&TVelRibbonStyleColors::HeaderColor, 0xFF112233);
    // Switching to the custom style keeps the colours as they are; picking a named style loads its
    // preset. The face and header text colours stand outside the presets and survive.
    ribbon.SetStyle(vrsCustom);
    EXPECT_EQ(ribbon.HeaderColor(), 0xFF112233u);
    ribbon.SetStyle(vrsStyle2026White);  // the current named style again: its preset
    EXPECT_EQ(ribbon.HeaderColor(), 0xFFFFFFFFu);
    EXPECT_EQ(ribbon.FaceColor(), 0xFF101010u);
    EXPECT_EQ(ribbon.HeaderTextColor(), 0xFF202020u);
    // A face colour of 0 means none is set, and the surface colour is used instead.
    ribbon.SetFaceColor(0);
    EXPECT_EQ(ribbon.EffectiveFaceColor(), ribbon.SurfaceColor());
}

TEST(RibbonStyler, EditedPresetsComeBack)
{
    TVelRibbonStyler styler;
    EXPECT_EQ(styler.Values(), BuiltInStylePalette(vrsStyle2026White));
    // A palette becomes valid once its style has been used; a new styler has not touched Gray yet.
    EXPECT_FALSE(styler.PaletteValid(vrsStyle2026Gray));
    TVelRibbon ribbon;
    ribbon.SetStyleManager(&styler);
    EXPECT_EQ(styler.Ribbon(), &ribbon);
    // The edit is kept for White, the current style. Gray shows its own preset in between, and the
    // return to White brings the edited colour back instead of the built-in one.
    styler.SetColor(&TVelRibbonStyleColors::HeaderColor, 0xFF112233);
    EXPECT_EQ(ribbon.HeaderColor(), 0xFF112233u);
    styler.SetStyle(vrsStyle2026Gray);
    EXPECT_EQ(ribbon.HeaderColor(), 0xFFF2F2F2u);
    EXPECT_EQ(ribbon.Style(), vrsStyle2026Gray);
    styler.SetStyle(vrsStyle2026White);
    EXPECT_EQ(ribbon.HeaderColor(), 0xFF112233u);
    // A colour set on the ribbon goes to the styler.
    ribbon.SetColor(&TVelRibbonStyleColors::TextColor, 0xFF010203);
    EXPECT_EQ(styler.Color(&TVelRibbonStyleColors::TextColor), 0xFF010203u);
    // Custom keeps the colours; an edit there is kept in no style.
    styler.SetStyle(vrsCustom);
    EXPECT_EQ(ribbon.HeaderColor(), 0xFF112233u);
    styler.SetColor(&TVelRibbonStyleColors::HeaderColor, 0xFF445566);
    // Passing through another named style shows that 0xFF445566, set under Custom, was stored
    // neither there nor in White.
    styler.SetStyle(vrsStyle2026Pink);
    styler.SetStyle(vrsStyle2026White);
    EXPECT_EQ(ribbon.HeaderColor(), 0xFF112233u);
    // The face reaches the clients and goes with the next preset.
    styler.SetFaceColor(0xFF000000);
    EXPECT_EQ(ribbon.FaceColor(), 0xFF000000u);
    styler.SetStyle(vrsStyle2026Black);
    EXPECT_EQ(ribbon.FaceColor(), 0u);
    styler.SetStatusBarTopBorderThickness(-3);
    EXPECT_EQ(styler.Values().StatusBarTopBorderThickness, 0);
}

TEST(RibbonStyler, ClientsAreNotifiedOncePerChange)
{
    struct TClient : QObject, IVelRibbonStyleClient {
        int Count = 0;
        void ApplyStyleManagerValues(QObject*) override { ++Count; }
    } client;
    TVelRibbonStyler styler;
    styler.RegisterClient(&client);
    // Registering applies the values at once, which gives the first count. The repeat adds no call
    // and no second entry, since the next change raises the count by just one.
    styler.RegisterClient(&client);
    EXPECT_EQ(client.Count, 1);
    styler.SetColor(&TVelRibbonStyleColors::BorderColor, 0xFF123456);
    EXPECT_EQ(client.Count, 2);
    styler.UnregisterClient(&client);
    // The styler's colour still changes, but the count stays at 2 because the client has left.
    styler.SetColor(&TVelRibbonStyleColors::BorderColor, 0xFF654321);
    EXPECT_EQ(client.Count, 2);
}

TEST(RibbonPainting, WhitePresetProbes)
{
    TRibbonWindow window;
    window.AddPage(QStringLiteral("Start"));
    window.AddPage(QStringLiteral("Senden"));
    Settle();
    TVelRibbon& ribbon = *window.Ribbon;
    // Sets the hovered tab directly, so the test needs no mouse movement.
    ribbon.SetHotTab(1);
    const QImage image = window.Render();
    const QRectF app = ribbon.AppButtonRect();
    // Two pixels in from the corner lies clear of the caption, so the probe reads the background.
    EXPECT_EQ(image.pixel(app.left() + 2, app.top() + 2), 0xFF2A6FD6u);  // File button in the accent blue
    EXPECT_GT(CountColour(image, app, 0xFFFFFFFFu), 0);                  // with a white caption
    const QRectF active = ribbon.TabRect(0);
    EXPECT_EQ(image.pixel(active.left() + 2, active.top() + 2), ribbon.HeaderColor());  // no background
    EXPECT_GT(CountColour(image, active, 0xFF2A6FD6u), 5);  // the bold caption in the tab accent
    const QRectF hot = ribbon.TabRect(1);
    EXPECT_EQ(image.pixel(hot.left() + 2, hot.top() + 2), ribbon.ButtonHotColor());
}

TEST(RibbonPainting, BlackPresetFillsTheActiveTab)
{
    TRibbonWindow window;
    window.AddPage(QStringLiteral("Start"));
    Settle();
    // In this preset the active tab is filled, unlike in the white one, where just its caption
    // carries the accent.
    window.Ribbon->ApplyStylePreset(vrsStyle2026Black);
    const QImage image = window.Render();
    const QRectF active = window.Ribbon->TabRect(0);
    EXPECT_EQ(image.pixel(active.left() + 2, active.top() + 2), 0xFFF0B84Bu);
    EXPECT_GT(CountColour(image, active, 0xFFFFFFFFu), 5);  // white caption
}

TEST(RibbonPainting, RestoreGlyphWhenMaximisedAndCompactDots)
{
    TRibbonWindow window;
    TVelRibbon& ribbon = *window.Ribbon;
    ribbon.SetShowWindowButtons(true);
    const QRectF button = ribbon.WindowButtonRect(rwbMaximize);
    ASSERT_FALSE(button.isEmpty());
    // Counts the pixels that differ from the header colour, so more outline means more ink,
    // whatever colour it is drawn in.
    auto ink = [&](const QImage& AImage) {
        int count = 0;
        const QRect r = button.toAlignedRect();
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (AImage.pixel(x, y) != ribbon.HeaderColor())
                    ++count;
        return count;
    };
    const int normal = ink(window.Render());
    ApplyFormWindowState(&window.Form, fwsMaximized);
    Settle();
    ASSERT_TRUE(IsFormMaximized(&window.Form));
    const int maximised = ink(window.Render());
    EXPECT_GT(maximised, normal);  // two offset outlines instead of one
    // The window goes back to its normal state before the compact look is checked.
    ApplyFormWindowState(&window.Form, fwsNormal);
    Settle();

    ribbon.SetPresentationMode(rpmMacToolbar);
    const QImage compact = window.Render();
    // The centre of each button holds the plain colour of its dot.
    EXPECT_EQ(compact.pixel(ribbon.WindowButtonRect(rwbClose).center().toPoint()), 0xFFFF5F57u);
    EXPECT_EQ(compact.pixel(ribbon.WindowButtonRect(rwbMinimize).center().toPoint()), 0xFFFFBD2Fu);
    EXPECT_EQ(compact.pixel(ribbon.WindowButtonRect(rwbMaximize).center().toPoint()), 0xFF28C840u);
    EXPECT_LT(ribbon.WindowButtonRect(rwbMaximize).left(), 60);  // at the left
    EXPECT_TRUE(ribbon.AppButtonRect().isEmpty());
    EXPECT_EQ(compact.pixel(400, 2), CompactPaletteFor(rmtSystem).Background);
}

TEST(RibbonPainting, ACaptionBesideItsGlyphIsNotClipped)
{
    // The tab's width makes room for the glyph on the left and the hint pill on the right;
    // the caption between them must end where the hint (or the tab's padding) begins, not
    // a glyph's width earlier.
    for (const char* hint : {"", "O"}) {
        SCOPED_TRACE(hint);
        TRibbonWindow window;
        TVelRibbonPage* page = window.AddPage(QStringLiteral("Ordner"));
        page->SetGlyph(QStringLiteral("folder"));
        page->SetShortCutHint(QString::fromUtf8(hint));
        window.Ribbon->SetShowTabImages(true);
        window.Ribbon->SetShowTabShortCutHints(true);
        Settle();
        const QImage image = window.Render();
        const QRectF tab = window.Ribbon->TabRect(0);
        // Room kept free at the right end of the tab: the pill and 16 px around it, or 12 px of
        // padding when the hint is empty.
        const double hintWidth = *hint ? TVelRibbon::ShortCutHintWidth(QString::fromUtf8(hint)) + 16 : 12;
        // The rightmost pixel of the caption in the active tab's accent colour.
        int right = -1;
        // Starting 34 px in skips the glyph, and the end stops short of the hint, so neither can
        // pass for the caption. As x rises, the last match is the rightmost one.
        for (int x = static_cast<int>(tab.left()) + 34; x < static_cast<int>(tab.right() - hintWidth); ++x)
            for (int y = static_cast<int>(tab.top()); y < static_cast<int>(tab.bottom()); ++y)
                if (image.pixel(x, y) == 0xFF2A6FD6u)
                    right = x;
        ASSERT_GE(right, 0);
        // Up to 10 px of slack allows for the last letter's edge, whose blended pixels do not
        // match the accent exactly.
        EXPECT_GT(right, tab.right() - hintWidth - 10) << "the caption ends " << tab.right() - right << " px before the tab's end";
    }
}
