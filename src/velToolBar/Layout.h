#pragma once

// The arrangement of the bands of a control bar: the stored layout record with its JSON
// writer and reader (which also reads the older "name:row:left|..." text), and the row
// arrangement that places bands by desired row and position.

#include <string>
#include <string_view>
#include <vector>

namespace velToolBar {

struct TvelBandLayoutEntry {
    std::string Name;
    int Row = 0;
    float Left = 0;
    bool Visible = true;
};

// {"format":"velToolBar.Layout","version":1,"locked":...,"bands":[...]}, compact, with every
// character below U+0020 or above U+007F written as \u escape; "left" rounded, halves to even.
std::string WriteBandLayout(const std::vector<TvelBandLayoutEntry>& AEntries, bool ALocked);
// True when the text is a layout in either form; on false the entries are empty and the lock
// flag is false. Unusable band records are skipped one by one.
bool ReadBandLayout(std::string_view AText, std::vector<TvelBandLayoutEntry>& AEntries, bool& ALocked);

struct TvelBandItem {
    std::string Name;
    int Row = 0;        // desired row on input, final row on output
    float Desired = 0;  // desired left position
    float Width = 0;
    bool Visible = true;
    float Left = 0;       // result
    int ArrangedRow = -1; // result; -1 for an item that takes no part
};

// Places the visible items row by row (distinct rows renumbered 0, 1, ... in ascending
// order), packed or at their desired positions, pushed back from the right edge but never
// left of their packed slot. Returns the number of rows, at least 1.
int VelToolBarArrange(std::vector<TvelBandItem>& AItems, float AAvailableWidth, float AOrigin, float ASpacing,
    bool APacked);

}
