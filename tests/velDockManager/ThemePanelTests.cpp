/*
 * Checks the dock theme, the panel class, the hosting of a form's widgets and the clamping of
 * window rectangles directly, with no dock manager running. Theme cases fix the system appearance
 * first, then build a theme and compare colours, clamped sizes and the number of OnChange calls.
 * Panel cases cover defaults, error texts, change signals and who deletes the content widget. The
 * form case follows child widgets into a host and back. The last case passes its work areas in, so
 * the real screens play no part.
 */
#include "velDockManager/ManagerBase.h"
#include "velDockManager/Panel.h"
#include "velDockManager/Theme.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velDockManager;

namespace {

// Scoped guard that makes the system appearance answer with a fixed value. It has to be declared
// before the theme: an automatic theme already carries its colours when its constructor returns.
// The destructor installs an empty callback, so the fixed answer does not leak into later cases.
struct SystemAppearance {
    explicit SystemAppearance(bool ADark) { SetDockSystemAppearance([ADark] { return ADark; }); }
    ~SystemAppearance() { SetDockSystemAppearance({}); }
};

}

TEST(DockTheme, DarkSystem)
{
    SystemAppearance dark(true);
    TvelDockTheme theme;
    EXPECT_EQ(theme.Mode(), tmAutomatic);
    EXPECT_EQ(theme.HeaderBackground(), 0xFF4A4A4Au);
    EXPECT_EQ(theme.IndicatorBackground(), 0xFF3F3F3Fu);
    EXPECT_TRUE(theme.IsDark());
}

TEST(DockTheme, LightSystem)
{
    SystemAppearance light(false);
    TvelDockTheme theme;
    EXPECT_EQ(theme.Background(), 0xFFD9DEE5u);
    EXPECT_EQ(theme.SplitterHover(), 0xFF6C9BC1u);
    EXPECT_EQ(theme.IndicatorBackground(), 0xFFFFFFFFu);
    // The accent 0x1264A3 with alpha 0x55, the same value WithAlpha yields from 0xFF1264A3.
    EXPECT_EQ(theme.PreviewFill(), 0x551264A3u);
    EXPECT_FALSE(theme.IsDark());
}

TEST(DockTheme, IsDarkThreshold)
{
    // The two neighbouring greys pin the limit exactly: 128 in every channel is no longer dark,
    // 127 still is.
    EXPECT_FALSE(IsDarkColor(0xFF808080));
    EXPECT_TRUE(IsDarkColor(0xFF7F7F7F));
}

TEST(DockTheme, BlendClampsItsFraction)
{
    // A fraction above 1 acts as 1 and returns the second colour, one below 0 acts as 0 and
    // returns the first. The top byte follows too: F0 in one result, 10 in the other.
    EXPECT_EQ(BlendColors(0x10203040, 0xF0E0D0C0, 2), 0xF0E0D0C0u);
    EXPECT_EQ(BlendColors(0x10203040, 0xF0E0D0C0, -1), 0x10203040u);
    EXPECT_EQ(BlendColors(0xFF000000, 0xFF030303, 0.5f), 0xFF020202u); // 1.5 rounds to even 2
    EXPECT_EQ(WithAlpha(0xFF1264A3, 0x55), 0x551264A3u);
}

TEST(DockTheme, SizesAreClamped)
{
    TvelDockTheme theme;
    int changes = 0;
    theme.OnChange = [&](TvelDockTheme*) { ++changes; };
    theme.SetTabHeight(10);
    EXPECT_EQ(theme.TabHeight(), 18);
    theme.SetTabMaxWidth(20);
    EXPECT_EQ(theme.TabMaxWidth(), 48);
    theme.SetFontSize(4);
    EXPECT_EQ(theme.FontSize(), 6);
    theme.SetSplitterSize(1);
    EXPECT_EQ(theme.SplitterSize(), 2);
    // One signal per setter: each clamped value differs from the default it replaced.
    EXPECT_EQ(changes, 4);
    theme.SetTabHeight(17); // clamps to the stored 18: no change
    EXPECT_EQ(changes, 4);
    // NaN compares unequal to every number, so this call counts as a change. The size that is
    // stored afterwards is left unchecked here.
    theme.SetFontSize(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(changes, 5);
}

TEST(DockTheme, ModeChangeSignalsTwiceAndPaletteOnce)
{
    SystemAppearance light(false);
    TvelDockTheme theme;
    int changes = 0;
    theme.OnChange = [&](TvelDockTheme*) { ++changes; };
    theme.SetMode(tmDark);
    // Outside an update block one mode switch signals twice, so a listener has to cope with being
    // called again for the same switch.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(theme.Mode(), tmDark);
    EXPECT_EQ(theme.HeaderBackground(), 0xFF4A4A4Au);

    changes = 0;
    // Changes inside the block are held back: the count stays 0 until EndUpdate, which then
    // reports them as a single signal.
    theme.BeginUpdate();
    theme.ApplyPalette(LightDockPalette());
    EXPECT_EQ(changes, 0);
    theme.EndUpdate();
    EXPECT_EQ(changes, 1);
    // Applying a palette by hand leaves the dark mode for tmCustom, even though the palette is
    // itself the light preset.
    EXPECT_EQ(theme.Mode(), tmCustom);
}

TEST(DockTheme, ColoursLeaveTheModeAndRefreshReplacesThem)
{
    SystemAppearance light(false);
    TvelDockTheme theme;
    // A single colour set by hand does not switch the mode to custom. The theme is still
    // automatic, which is why Refresh replaces 0x112233 with the light preset's accent.
    theme.SetAccent(0xFF112233);
    EXPECT_EQ(theme.Mode(), tmAutomatic);
    theme.Refresh();
    EXPECT_EQ(theme.Accent(), 0xFF1264A3u);
    EXPECT_EQ(theme.Mode(), tmAutomatic);

    TvelDockTheme copy;
    copy.ApplyPalette(DarkDockPalette());
    int changes = 0;
    theme.OnChange = [&](TvelDockTheme*) { ++changes; };
    // Mode and colours arrive together under one signal, although several values differ from the
    // light theme held before.
    theme.Assign(copy);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(theme.Mode(), tmCustom);
    EXPECT_EQ(theme.HeaderBackground(), 0xFF4A4A4Au);
}

TEST(DockPanel, Defaults)
{
    QWidget content;
    TvelDockPanel panel("mail-list", &content, "");
    // An empty caption falls back to the id.
    EXPECT_EQ(panel.Caption(), "mail-list");
    EXPECT_TRUE(panel.CanClose() && panel.CanFloat() && panel.CanMove() && panel.CanAutoHide() && panel.ShowHeader());
    EXPECT_EQ(panel.MinWidth(), 80);
    EXPECT_EQ(panel.MinHeight(), 60);
    EXPECT_EQ(panel.LastPosition, dkCenter);
    EXPECT_EQ(panel.AccentColor(), 0u);
}

TEST(DockPanel, Errors)
{
    QWidget content;
    // Returns the error text, or an empty string if nothing was thrown, so a missing error shows
    // up as a text mismatch. Exceptions of another type pass through and fail the case.
    auto message = [](const std::function<void()>& AAction) {
        try {
            AAction();
        } catch (const EvelDockError& e) {
            return e.Message();
        }
        return std::string();
    };
    EXPECT_EQ(message([] { TvelDockPanel("p", nullptr, ""); }), "Panel \"p\" ohne Inhalt.");
    EXPECT_EQ(message([&] { TvelDockPanel("a b", &content, ""); }),
        "Ungültige Id \"a b\": erlaubt sind A–Z, a–z, 0–9, \"_\", \".\" und \"-\" (höchstens 128 Zeichen).");
    // The missing form is reported before the bad id.
    EXPECT_EQ(message([] { TvelDockPanel::CreateForForm("a b", nullptr, ""); }), "Panel \"a b\" ohne Formular.");
}

TEST(DockPanel, ChangeSignals)
{
    QWidget content;
    TvelDockPanel panel("p", &content, "Post");
    int changes = 0;
    panel.OnChange = [&](TvelDockPanel*) { ++changes; };
    panel.SetCaption("Post");
    // These two flags really change but do not signal. The caption above stays silent because it
    // is set to the text it already has.
    panel.SetCanFloat(false);
    panel.SetCanMove(false);
    EXPECT_EQ(changes, 0);
    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    panel.SetIcon(icon);
    panel.SetCaption("Posteingang");
    panel.SetCanClose(false);
    panel.SetAccentColor(0xFF00FF00);
    panel.SetShowHeader(false);
    EXPECT_EQ(changes, 5);
    // A negative minimum ends at the default 80 and is not clamped to 0.
    panel.SetMinWidth(-5);
    EXPECT_EQ(panel.MinWidth(), 80);
}

TEST(DockPanel, ContentOwnership)
{
    QWidget parent;
    auto* content = new QWidget(&parent);
    {
        TvelDockPanel panel("p", content, "");
    }
    // Not owned: alive, without parent.
    EXPECT_EQ(content->parentWidget(), nullptr);
    {
        TvelDockPanel panel("p", content, "");
        // The panel has to notice that its content was deleted elsewhere: Content() turns null,
        // and the panel's destructor must not touch the old pointer.
        delete content; // freed elsewhere first
        EXPECT_EQ(panel.Content(), nullptr);
    }
    // QPointer becomes null when its widget is deleted, which is how the last check sees that an
    // owning panel deletes its content.
    QPointer<QWidget> owned = new QWidget(&parent);
    {
        TvelDockPanel panel("p", owned, "");
        panel.SetOwnsContent(true);
    }
    EXPECT_TRUE(owned.isNull());
}

TEST(DockFormHost, GivesTheWidgetsBackInOrder)
{
    QWidget form;
    form.setWindowTitle("Kalender");
    form.resize(300, 200);
    auto* a = new QLabel("a", &form);
    auto* b = new QLabel("b", &form);
    auto* c = new QLabel("c", &form);
    form.show();
    auto panel = TvelDockPanel::CreateForForm("calendar", &form, "");
    EXPECT_EQ(panel->Caption(), "Kalender");
    EXPECT_EQ(panel->Form(), &form);
    EXPECT_FALSE(form.isVisible());
    QWidget* host = panel->Content();
    EXPECT_EQ(host->size(), QSize(300, 200));
    EXPECT_EQ(a->parentWidget(), host);
    EXPECT_EQ(c->parentWidget(), host);

    QWidget elsewhere;
    // One widget leaves the host while the panel lives. Destroying the panel must hand back just
    // the widgets still in the host and leave this one with its new parent.
    b->setParent(&elsewhere);
    panel.reset();
    EXPECT_EQ(b->parentWidget(), &elsewhere);
    // Direct children are listed in the order they were added, so this checks that a still comes
    // before c after the return.
    const QList<QWidget*> back = form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], a);
    EXPECT_EQ(back[1], c);
    EXPECT_FALSE(form.isVisible());
}

TEST(DockPlatform, ClampToDisplays)
{
    const std::vector<QRectF> screens{QRectF(0, 0, 1920, 1040), QRectF(1920, 0, 1280, 1000)};
    // Expected results by the numbers: 3000x2000 is too large and shrinks to the first area,
    // 1920x1040. 400x300 keeps its size and is centred there, at (1920-400)/2 = 760 and
    // (1040-300)/2 = 370. In the unchanged case the window starts at 3100, left of the second
    // display's edge at 3200.
    struct Case {
        QRectF In, Out;
    } cases[] = {
        // The caption strip reaches the second display: unchanged although mostly off screen.
        {QRectF(3100, -20, 800, 600), QRectF(3100, -20, 800, 600)},
        {QRectF(-5000, -5000, 3000, 2000), QRectF(0, 0, 1920, 1040)},
        {QRectF(-5000, -5000, 400, 300), QRectF(QPointF(760, 370), QPointF(1160, 670))},
        // Only the body overlaps: the caption strip lies above every work area.
        {QRectF(100, -100, 400, 300), QRectF(QPointF(760, 370), QPointF(1160, 670))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampToWorkAreas(c.In, screens), c.Out) << c.In.x() << "," << c.In.y();
    // With no work areas there is nothing to clamp to, and the rectangle comes back as given.
    EXPECT_EQ(ClampToWorkAreas(QRectF(-5000, 0, 10, 10), {}), QRectF(-5000, 0, 10, 10));
}
