#pragma once

// The colour scheme of an item window (compose, note, appointment, contact, task): a
// ribbon window of its own whose ribbon is the caption bar, whose ribbon layout is the
// border and whose status bar is the bottom edge.

#include <cstdint>
#include <functional>
#include <vector>

class QString;
class QVBoxLayout;
class QWidget;

namespace velRibbon {
class TVelRibbon;
class TVelRibbonButton;
class TVelRibbonGroup;
class TVelRibbonLayout;
class TVelRibbonPage;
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

// Puts the pages, groups and buttons of an item window's ribbon in place, each named by
// its object name, and keeps every one in the window's own lists (the localisation and
// the tests find them there).
class TVelItemRibbonBuilder {
public:
    TVelItemRibbonBuilder(velRibbon::TVelRibbon* ARibbon, std::vector<velRibbon::TVelRibbonPage*>& APages,
        std::vector<velRibbon::TVelRibbonGroup*>& AGroups, std::vector<velRibbon::TVelRibbonButton*>& AButtons)
        : FRibbon(ARibbon)
        , FPages(APages)
        , FGroups(AGroups)
        , FButtons(AButtons)
    {
    }

    velRibbon::TVelRibbonPage* Page(const char* AName, int ATabIndex);
    velRibbon::TVelRibbonGroup* Group(velRibbon::TVelRibbonPage* APage, const char* AName);
    // A large or small button with the glyph AGlyph; one without AClick does nothing.
    velRibbon::TVelRibbonButton* Button(velRibbon::TVelRibbonGroup* AGroup, const char* AName, const char* AGlyph,
        bool ALarge, std::function<void()> AClick);

private:
    velRibbon::TVelRibbon* FRibbon;
    std::vector<velRibbon::TVelRibbonPage*>& FPages;
    std::vector<velRibbon::TVelRibbonGroup*>& FGroups;
    std::vector<velRibbon::TVelRibbonButton*>& FButtons;
};

// The ribbon put in place once its pages and buttons stand: the pages laid out, the first
// one active, the ribbon fixed at the height it asks for and added to the frame's column.
void PlaceItemRibbon(const TVelItemWindowFrame& AFrame);
// The status bar (named "StatusBar") below the content: in the frame's column, following
// the frame's ribbon.
velRibbon::TVelRibbonStatusBar* AddItemStatusBar(const TVelItemWindowFrame& AFrame);

// The button named AName among AButtons, or none.
velRibbon::TVelRibbonButton* FindItemRibbonButton(
    const std::vector<velRibbon::TVelRibbonButton*>& AButtons, const char* AName);
// AText on the element of an item window's ribbon named AName: a button's caption and
// hint, a page's or a group's caption.
void SetItemRibbonText(const std::vector<velRibbon::TVelRibbonPage*>& APages,
    const std::vector<velRibbon::TVelRibbonGroup*>& AGroups, const std::vector<velRibbon::TVelRibbonButton*>& AButtons,
    const char* AName, const QString& AText);

// One styler (a child of AWindow named "RibbonStyler") for the caption bar, the border
// and the status bar: the white style with the accent and border of the item windows,
// the caption bar and quick-access toolbar in AHeaderColor.
velRibbon::TVelRibbonStyler* StyleItemWindow(QWidget* AWindow, velRibbon::TVelRibbonLayout* ALayout,
    velRibbon::TVelRibbon* ARibbon, velRibbon::TVelRibbonStatusBar* AStatusBar, uint32_t AHeaderColor);

}
