// The host colours: luminance, the text colour search, light or dark, and the content
// colour taken only when it agrees with the theme; the tree read from a window's palette.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Designer/HostStyle.h"

#include <gtest/gtest.h>

#include <QLinearGradient>
#include <QWidget>

using namespace velReport;

namespace {

// The reader looks for a node of this name and takes its colour as the background if it is a shape
// with a solid fill. Another kind of fill leaves the white default in place.
TvrStyleNode HostShape(uint32_t AColor, TvrStyleFillKind AFill = sfkSolid)
{
    TvrStyleNode node;
    node.Name = "backgroundstyle";
    node.Kind = snkShape;
    node.Fill = AFill;
    node.FillColor = AColor;
    return node;
}

TvrStyleNode HostText(uint32_t AColor, const std::string& AName = "")
{
    TvrStyleNode node;
    node.Name = AName;
    node.Kind = snkText;
    node.FontColor = AColor;
    return node;
}

TvrStyleNode HostRoot(std::vector<TvrStyleNode> AChildren)
{
    TvrStyleNode root;
    root.Name = "style";
    root.Children = std::move(AChildren);
    return root;
}

TvrStyleNode HostLabel(std::vector<TvrStyleNode> AChildren)
{
    TvrStyleNode label;
    label.Name = "labelstyle";
    label.Children = std::move(AChildren);
    return label;
}

// Equal channels give their own value, so 0x2B in all three is 43 even with alpha 0. Pure red
// shows the weighting: 0.299 * 255 is 76.245, which becomes 76.
TEST(HostStyle, LuminanceIgnoresAlpha)
{
    EXPECT_EQ(VrLuminance(0xFFF0F0F0u), 240);
    EXPECT_EQ(VrLuminance(0x002B2B2Bu), 43);
    EXPECT_EQ(VrLuminance(0xFFFF0000u), 76);
    EXPECT_EQ(VrLuminance(0xFFFFFFFFu), 255);
}

TEST(HostStyle, TheEdgeCasesDecideTheme)
{
    const uint32_t lightContent = velDockManager::LightDockPalette().Content;
    // Text brighter than 140 makes the theme dark. The background becomes the content colour if it
    // agrees: 129 does in a light theme, 128 does not and the palette's own content stays. Text
    // 141 over the default white background is dark, so white is refused and the dark palette's
    // content is used.
    const struct {
        const char* Case;
        bool HasRoot;
        TvrStyleNode Root;
        uint32_t Background;
        uint32_t Text;
        bool Dark;
        uint32_t Content;
    } cases[] = {
        {"no style", false, {}, 0xFFFFFFFFu, 0xFF000000u, false, 0xFFFFFFFFu},
        {"dark", true, HostRoot({HostShape(0xFF2B2B2Bu), HostLabel({HostText(0xFFF0F0F0u)})}), 0xFF2B2B2Bu, 0xFFF0F0F0u, true, 0xFF2B2B2Bu},
        {"text 140 is light", true, HostRoot({HostLabel({HostText(0xFF8C8C8Cu)})}), 0xFFFFFFFFu, 0xFF8C8C8Cu, false, 0xFFFFFFFFu},
        {"text 141 is dark", true, HostRoot({HostLabel({HostText(0xFF8D8D8Du)})}), 0xFFFFFFFFu, 0xFF8D8D8Du, true,
            velDockManager::DarkDockPalette().Content},
        {"background 128 in a light theme", true, HostRoot({HostShape(0xFF808080u), HostLabel({HostText(0xFF000000u)})}), 0xFF808080u,
            0xFF000000u, false, lightContent},
        {"background 129 in a light theme", true, HostRoot({HostShape(0xFF818181u), HostLabel({HostText(0xFF000000u)})}), 0xFF818181u,
            0xFF000000u, false, 0xFF818181u},
        {"gradient", true, HostRoot({HostShape(0xFF202020u, sfkGradient)}), 0xFFFFFFFFu, 0xFF000000u, false, 0xFFFFFFFFu},
        {"not a shape", true, HostRoot({HostText(0xFF202020u, "backgroundstyle")}), 0xFFFFFFFFu, 0xFF000000u, false, 0xFFFFFFFFu},
        {"transparent text passed over", true, HostRoot({HostLabel({HostText(0x00FFFFFFu), HostText(0xFFF0F0F0u)})}), 0xFFFFFFFFu,
            0xFFF0F0F0u, true, velDockManager::DarkDockPalette().Content},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.Case);
        // A null root stands for a host without a style. It has to give the same defaults as a
        // root in which nothing usable is found: white background, black text, light.
        const TvrStyleNode* root = entry.HasRoot ? &entry.Root : nullptr;
        const TvrHostStyleInfo info = VrReadHostStyle(root);
        EXPECT_EQ(info.Background, entry.Background);
        EXPECT_EQ(info.TextColor, entry.Text);
        EXPECT_EQ(info.Dark, entry.Dark);
        const velDockManager::TvelDockPalette palette = VrHostDockPalette(root);
        // Header and text colour come from the stock palette chosen by the theme, whatever the
        // host's colours are. Content is the one value here that the host can replace.
        const velDockManager::TvelDockPalette base = entry.Dark ? velDockManager::DarkDockPalette() : velDockManager::LightDockPalette();
        EXPECT_EQ(palette.Content, entry.Content);
        EXPECT_EQ(palette.Header, base.Header);
        EXPECT_EQ(palette.Text, base.Text);
    }
}

TEST(HostStyle, ATextNodeEndsTheSearchEvenWhenTransparent)
{
    // Its children are not searched.
    TvrStyleNode text = HostText(0x00000000u);
    // This child is opaque white and would be found if the search went below a text node. The
    // false result below proves that it does not.
    text.Children.push_back(HostText(0xFFFFFFFFu));
    uint32_t color = 0;
    EXPECT_FALSE(VrFindTextColor(text, color));
    // The search goes depth first: the empty inner label yields nothing, the transparent text is
    // passed over with its child, and the next sibling supplies 0xFF123456.
    EXPECT_TRUE(VrFindTextColor(HostLabel({HostLabel({}), text, HostText(0xFF123456u)}), color));
    EXPECT_EQ(color, 0xFF123456u);
}

TEST(HostStyle, TheWindowsPaletteGivesLightOrDark)
{
    PaintTesting::EnsureReportGui();
    QWidget window;
    window.resize(1280, 800);
    auto* control = new QWidget(&window);
    QWidget alone;
    // A widget without a parent has no host window around it to read, so there is no tree. The
    // control above is a child of the window and gets the window's colours.
    EXPECT_EQ(VrHostStyleRoot(&alone), nullptr);

    QPalette dark;
    dark.setColor(QPalette::Window, QColor::fromRgba(0xFF2B2B2Bu));
    dark.setColor(QPalette::WindowText, QColor::fromRgba(0xFFF0F0F0u));
    window.setPalette(dark);
    // The control is asked, but the palette was set on its window. The later calls use the same
    // control after a new setPalette, so the colours must be read afresh and not remembered.
    velDockManager::TvelDockPalette palette = VrHostDockPalette(control);
    EXPECT_EQ(palette.Header, velDockManager::DarkDockPalette().Header);
    EXPECT_EQ(palette.Content, 0xFF2B2B2Bu);

    QPalette light;
    light.setColor(QPalette::Window, QColor::fromRgba(0xFFF5F5F5u));
    light.setColor(QPalette::WindowText, QColor::fromRgba(0xFF202020u));
    window.setPalette(light);
    palette = VrHostDockPalette(control);
    EXPECT_EQ(palette.Header, velDockManager::LightDockPalette().Header);
    EXPECT_EQ(palette.Content, 0xFFF5F5F5u);

    // A gradient window brush counts as a gradient fill.
    QLinearGradient gradient(0, 0, 0, 100);
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, Qt::gray);
    light.setBrush(QPalette::Window, QBrush(gradient));
    window.setPalette(light);
    // The window colour was F5F5F5 before. With a gradient no single colour stands for the
    // background, so the reader falls back to its white default.
    EXPECT_EQ(VrReadHostStyle(control).Background, 0xFFFFFFFFu);
}

} // namespace
