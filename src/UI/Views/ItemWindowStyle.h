#pragma once

// The colour scheme of an item window (compose, note, appointment, contact, task): a
// ribbon window of its own whose ribbon is the caption bar, whose ribbon layout is the
// border and whose status bar is the bottom edge.

#include <cstdint>

class QVBoxLayout;
class QWidget;

namespace velRibbon {
class TVelRibbon;
class TVelRibbonLayout;
class TVelRibbonStatusBar;
class TVelRibbonStyler;
}

namespace Velmora::UI {

// The frame of an item window: AWindow's layout holds the ribbon layout (the border and the
// resize edges, named "RibbonLayout"), and its column holds the ribbon (named "Ribbon") as
// the caption bar with the window buttons, no application and no help button. The caller
// adds the ribbon and the window's content to the column.
struct TVelItemWindowFrame {
    velRibbon::TVelRibbonLayout* Layout = nullptr;
    QVBoxLayout* Column = nullptr;
    velRibbon::TVelRibbon* Ribbon = nullptr;
};

TVelItemWindowFrame BuildItemWindowFrame(QWidget* AWindow, uint32_t AHeaderTextColor);

// One styler (a child of AWindow named "RibbonStyler") for the caption bar, the border
// and the status bar: the white style with the accent and border of the item windows,
// the caption bar and quick-access toolbar in AHeaderColor.
velRibbon::TVelRibbonStyler* StyleItemWindow(QWidget* AWindow, velRibbon::TVelRibbonLayout* ALayout,
    velRibbon::TVelRibbon* ARibbon, velRibbon::TVelRibbonStatusBar* AStatusBar, uint32_t AHeaderColor);

}
