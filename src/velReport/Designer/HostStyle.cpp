/*
 * Turns the Qt palette of a control's host window into a light or dark dock palette.
 * VrHostStyleRoot copies the window's colours into a small tree, VrReadHostStyle looks up its
 * nodes by name, and VrHostDockPalette chooses the theme from the result. The widget overloads
 * build a temporary tree and pass it to the node overloads. Without a tree the defaults stay,
 * white with black text, which gives the light palette.
 */
#include "velReport/Designer/HostStyle.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>
#include <QWidget>

namespace velReport {

const TvrStyleNode* TvrStyleNode::FindResource(const std::string& AName) const
{
    // The result points into this tree and is valid only while the tree lives unchanged.
    if (Name == AName)
        return this;
    for (const TvrStyleNode& child : Children)
        if (const TvrStyleNode* found = child.FindResource(AName))
            return found;
    return nullptr;
}

int VrLuminance(uint32_t AColor)
{
    const int red = static_cast<int>((AColor >> 16) & 0xFF);
    const int green = static_cast<int>((AColor >> 8) & 0xFF);
    const int blue = static_cast<int>(AColor & 0xFF);
    // The weights add up to 1000, so the result runs from 0 to 255. Pure green gives 255 * 587 /
    // 1000 = 149, pure red 76.
    return (red * 299 + green * 587 + blue * 114) / 1000;
}

std::unique_ptr<TvrStyleNode> VrHostStyleRoot(const QWidget* AControl)
{
    const QWidget* window = AControl != nullptr ? AControl->window() : nullptr;
    // A control that is its own window has not been placed in a host window.
    if (window == nullptr || window == AControl)
        return nullptr;
    // The window's own colours over the program's: a window that has none of its own may
    // not have heard of a program palette change yet.
    const QPalette palette = qApp != nullptr ? window->palette().resolve(QApplication::palette(window)) : window->palette();
    auto root = std::make_unique<TvrStyleNode>();
    root->Name = "style";
    TvrStyleNode background;
    background.Name = "backgroundstyle";
    background.Kind = snkShape;
    const QBrush brush = palette.brush(QPalette::Active, QPalette::Window);
    // A gradient has no single colour; FillColor stays 0 and VrReadHostStyle keeps its default
    // background.
    if (brush.gradient() != nullptr) {
        background.Fill = sfkGradient;
    } else {
        background.Fill = sfkSolid;
        background.FillColor = brush.color().rgba();
    }
    TvrStyleNode label;
    label.Name = "labelstyle";
    label.Kind = snkText;
    label.FontColor = palette.color(QPalette::Active, QPalette::WindowText).rgba();
    root->Children.push_back(std::move(background));
    root->Children.push_back(std::move(label));
    return root;
}

bool VrFindTextColor(const TvrStyleNode& ANode, uint32_t& AColor)
{
    if (ANode.Kind == snkText) {
        AColor = ANode.FontColor;
        // AColor is written even when the answer is false, so callers use it only on true.
        return (ANode.FontColor >> 24) != 0;
    }
    for (const TvrStyleNode& child : ANode.Children)
        if (VrFindTextColor(child, AColor))
            return true;
    return false;
}

TvrHostStyleInfo VrReadHostStyle(const TvrStyleNode* ARoot)
{
    TvrHostStyleInfo info;
    if (ARoot != nullptr) {
        const TvrStyleNode* background = ARoot->FindResource("backgroundstyle");
        if (background != nullptr && background->Kind == snkShape && background->Fill == sfkSolid)
            info.Background = background->FillColor;
        uint32_t color = 0;
        const TvrStyleNode* label = ARoot->FindResource("labelstyle");
        if (label != nullptr && VrFindTextColor(*label, color))
            info.TextColor = color;
    }
    // The text decides, not the background: white text (255) means dark, black text (0) light.
    info.Dark = VrLuminance(info.TextColor) > 140;
    return info;
}

TvrHostStyleInfo VrReadHostStyle(const QWidget* AControl)
{
    const std::unique_ptr<TvrStyleNode> root = VrHostStyleRoot(AControl);
    return VrReadHostStyle(root.get());
}

velDockManager::TvelDockPalette VrHostDockPalette(const TvrStyleNode* ARoot)
{
    const TvrHostStyleInfo info = VrReadHostStyle(ARoot);
    velDockManager::TvelDockPalette palette = info.Dark ? velDockManager::DarkDockPalette() : velDockManager::LightDockPalette();
    // A background of luminance 32 under the dark theme is taken over; one of 200 contradicts it,
    // and the theme's own content colour stays.
    if ((VrLuminance(info.Background) > 128) != info.Dark)
        palette.Content = info.Background;
    return palette;
}

velDockManager::TvelDockPalette VrHostDockPalette(const QWidget* AControl)
{
    const std::unique_ptr<TvrStyleNode> root = VrHostStyleRoot(AControl);
    return VrHostDockPalette(root.get());
}

} // namespace velReport
