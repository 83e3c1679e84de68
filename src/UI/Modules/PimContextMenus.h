#pragma once

// The context menus the contacts, tasks and notes frames share: a menu built from a
// table of items that raise module commands, the mailbox folder menu that all three
// carry, and the wiring that shows a menu where a widget asks for one.

#include "UI/Modules/OutlookContextCommands.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace Velmora::UI {

struct TVelContextMenuItem {
    const char* Name;  // the action's object name
    const char* Text;  // German caption, UTF-8
    TVelOutlookContextCommand Command;
    const char* Glyph; // glyph id, painted when the frame applies its palette
};

using TVelMenuGlyphs = std::vector<std::pair<QAction*, std::string>>;

// A menu named AName owned by AOwner with the items in order; each action carries its
// command as data (TryGetContextCommand), calls AChosen with itself when triggered and
// is listed with its glyph in AGlyphs.
QMenu* BuildContextMenu(QWidget* AOwner, const char* AName, std::initializer_list<TVelContextMenuItem> AItems,
    const std::function<void(QAction*)>& AChosen, TVelMenuGlyphs& AGlyphs);

// The mailbox folder menu "<APrefix>FolderContextMenu": open in a new window, new,
// rename, copy, move and delete the folder, move it up and down, share, properties; its
// items are named "<APrefix>FolderOpenItem" ... "<APrefix>FolderPropertiesItem".
QMenu* BuildPimFolderContextMenu(QWidget* AOwner, const std::string& APrefix,
    const std::function<void(QAction*)>& AChosen, TVelMenuGlyphs& AGlyphs);

// Before the folder menu shows: only sharing and the properties act on a mailbox,
// whatever row is selected.
void UpdatePimFolderContextMenu(QMenu* AMenu);

// Shows AMenu at the point where ASource asks for a context menu (the point in
// AMapFrom's coordinates: a view's viewport, or the widget itself), after APrepare.
void AttachContextMenu(QWidget* ASource, QWidget* AMapFrom, QMenu* AMenu, std::function<void()> APrepare);

// The action named AName in one of the menus, or none.
QAction* FindMenuItem(std::initializer_list<const QMenu*> AMenus, const char* AName);

}
