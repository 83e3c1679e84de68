#pragma once

// The logical text order that the editor's model and the viewer share: the text nodes,
// in document order, that hold something besides white space that collapses. A node of
// white space alone (the line break between two blocks, the indent of a table row) has no
// text of its own on screen, so neither side counts it, and a position in the order names
// the same node on both sides.

#include <string_view>

namespace HtmlViewer {

inline bool HoldsLogicalText(std::string_view AText)
{
    for (char c : AText) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            return true;
    }
    return false;
}

}
