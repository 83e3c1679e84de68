#pragma once

// Call-to-action buttons as mail templates draw them: a link with its own background,
// border, radius or padding; a link in a one-cell table whose table or cell is
// decorated; a button element; a percent-wide link around a decorated one-cell table;
// wrapper classes of template tools. All become one box with a background, borders,
// paddings and one line of link text. (BuildButtonFromElement, IsButtonCell and
// IsCenteredLinkTable are declared with the walk's rules.)

#include <string>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;
struct THtmlLayoutCell;
struct THtmlLayoutButton;

bool HasFullBorder(const THtmlResolvedStyle& AStyle);
bool HasDecorationAttributes(const THtmlNode* AElement);
// A small one-row table (one short link and no image unless it is a presentation
// table).
bool IsButtonTable(const THtmlNode* AElement);
bool IsLinkButton(const THtmlNode* ALink, const THtmlResolvedStyle& ALinkStyle, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet);
// The nearest enclosing decorated table that frames the link as a button.
bool FindButtonTableAncestor(const THtmlNode* ALink, THtmlCssStylesheet* AStylesheet, const THtmlNode*& ATable,
    const THtmlNode*& ACell, THtmlResolvedStyle& ATableStyle, THtmlResolvedStyle& ACellStyle);
// Merges the style of the link's button table and cell into the button style.
void ApplyButtonTableStyle(const THtmlNode* ALink, THtmlResolvedStyle& AButtonStyle, THtmlCssStylesheet* AStylesheet);
// The extra space a line holding only a no-break space or a break adds above and
// below the link of a button cell.
void MeasureButtonCellSpacing(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet,
    float& AExtraTop, float& AExtraBottom);
// The cell becomes the button's chrome (the cell builder's step for button cells).
void ApplyButtonCell(THtmlLayoutCell& ACell, const THtmlLayoutButton& AButton, const THtmlNode* ACellNode,
    float ATableWidthPercent, float AExtraTop, float AExtraBottom, THtmlCssStylesheet* AStylesheet);

}
