#pragma once

// The mail frame's context menus: entries from a table, found again by object name, and
// glyphs recorded by name (so that a test can read which one an entry shows).

#include <cstdint>
#include <functional>
#include <span>

class QAction;
class QMenu;

namespace Velmora::UI::MailFrameMenus {

struct TMenuEntry {
    const char* Name; // null for a separator
    const char* Key;
    const char* Text;
    int Command; // the entry's command ordinal, or -1 for one the frame handles by name
};

// Adds the entries to AMenu in order; AOnCommand runs when an entry with a command is
// chosen, with its ordinal.
void AddEntries(QMenu* AMenu, std::span<const TMenuEntry> AEntries, const std::function<void(int)>& AOnCommand);
QAction* Item(const QMenu* AMenu, const char* AName);
void SetGlyph(QAction* AItem, const char* AGlyph, uint32_t AColor);

}
