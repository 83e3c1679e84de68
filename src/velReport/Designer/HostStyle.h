#pragma once

// The designer's colours taken from the host window: a small style tree read from the
// window's palette (a "backgroundstyle" shape filled with the window brush and a
// "labelstyle" text node in the window-text colour), the decision between light and dark,
// and the dock palette that follows from it.
//
// Main thread only.

#include "velDockManager/Theme.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace velReport {

enum TvrStyleNodeKind : uint8_t { snkOther, snkShape, snkText };
enum TvrStyleFillKind : uint8_t { sfkNone, sfkSolid, sfkGradient };

// One node of a host style: a shape with its fill, a text with its font colour, or
// anything else; children in order.
struct TvrStyleNode {
    std::string Name;
    TvrStyleNodeKind Kind = snkOther;
    TvrStyleFillKind Fill = sfkNone;
    uint32_t FillColor = 0;  // ARGB
    uint32_t FontColor = 0;  // ARGB
    std::vector<TvrStyleNode> Children;

    // The first node of that name, this one or below (depth first); none without one.
    const TvrStyleNode* FindResource(const std::string& AName) const;
};

struct TvrHostStyleInfo {
    uint32_t Background = 0xFFFFFFFFu;
    uint32_t TextColor = 0xFF000000u;
    bool Dark = false;
};

// (red * 299 + green * 587 + blue * 114) / 1000; alpha is ignored.
int VrLuminance(uint32_t AColor);
// The style of the control's window, none when the control has no window.
std::unique_ptr<TvrStyleNode> VrHostStyleRoot(const QWidget* AControl);
// A text node answers with its font colour (true when it is not fully transparent) and
// its children are not searched; any other node searches its children in order.
bool VrFindTextColor(const TvrStyleNode& ANode, uint32_t& AColor);
TvrHostStyleInfo VrReadHostStyle(const TvrStyleNode* ARoot);
TvrHostStyleInfo VrReadHostStyle(const QWidget* AControl);
// The light or dark palette; its content colour is the host's background when that agrees
// with the theme.
velDockManager::TvelDockPalette VrHostDockPalette(const TvrStyleNode* ARoot);
velDockManager::TvelDockPalette VrHostDockPalette(const QWidget* AControl);

} // namespace velReport
