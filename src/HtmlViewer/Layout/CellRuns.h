#pragma once

// The inline content of a table cell as one flat run list: styled text, inline images
// and form controls, separated by break characters that become line and paragraph
// breaks later: CR LF between blocks, U+2028 for a forced line (br, end of p, buttons,
// empty div or center), U+2029 for the end of a paragraph with a visible bottom gap.
// Text keeps the source node, offset and length it came from. Also the questions the
// collector and the walk ask about inline context.

#include <string>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

enum THtmlCellBreakForm : uint8_t { hcbfBlock, hcbfLine };
enum THtmlCellImages : uint8_t { hciInlineOnly, hciKeepAll };

// Appends the runs of the node's subtree. With hciKeepAll every image becomes an image
// run and plain tables are entered; otherwise images not inline with text are left to
// the cell image and non-plain tables to the cell's nested HTML.
void CollectCellRuns(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    std::vector<THtmlLayoutRun>& ARuns, THtmlCellImages AImages);

void AppendCellTextRun(std::vector<THtmlLayoutRun>& ARuns, const std::string& AText, const THtmlResolvedStyle& AStyle,
    const THtmlNode* ANode);
void AppendCellLineBreak(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle, THtmlCellBreakForm AForm,
    const THtmlNode* ANode);
void AppendParagraphSeparator(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle);
// A break unless the runs already end with one; for the line form a trailing CR LF
// becomes U+2028.
void AppendBlockBreak(std::vector<THtmlLayoutRun>& ARuns, const THtmlResolvedStyle& AStyle, THtmlCellBreakForm AForm);
bool EndsWithBreak(const std::vector<THtmlLayoutRun>& ARuns);

bool HasVisibleRunContent(const std::vector<THtmlLayoutRun>& ARuns);
bool HasImageRun(const std::vector<THtmlLayoutRun>& ARuns);
// Not empty, and every run a text run with blank text.
bool IsBlankTextRuns(const std::vector<THtmlLayoutRun>& ARuns);

// The whitespace-processed text of a subtree, br as CR LF, hidden elements left out.
std::string InlineTextContent(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet);
bool ContainsVisibleImage(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet);
bool ImageSharesCellWithContent(const THtmlNode* AImage, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet);
bool BreakHasFollowingContent(const THtmlNode* ABreak, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet);
bool SiblingsHaveContent(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
// The node or a descendant is a br, img, picture, svg, canvas, video or hr element.
bool ContainsReplacedOrBreak(const THtmlNode* ANode);

}
