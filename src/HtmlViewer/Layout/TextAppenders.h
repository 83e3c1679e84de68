#pragma once

// Inline content of the current block: text, images, form controls, line breaks, the
// single space of an otherwise empty paragraph and the spacing that stands for an
// inline element's side margin. Only text merges into the previous run.

#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

// Character references decoded twice, "&nbsp;" as U+00A0, every line ending as CR LF;
// then, unless white space is preserved, tabs as blanks and runs of blanks collapsed
// (per line when line breaks are preserved, trimmed per line; otherwise line breaks
// become blanks and the result is not trimmed).
std::string NormalizeTextWhitespace(std::string_view AText, bool APreserveWhitespace, bool APreserveLineBreaks);

// The editor's tab-stop element around a node ("data-vel-editor-tab"), with its values.
bool TryGetEditorTabStop(const THtmlNode* ANode, float& AIntervalPx, float& APositionPx,
    THtmlEditorTabAlignment& AAlignment, THtmlEditorTabLeader& ALeader);
bool IsInsideEditorPlaceholder(const THtmlNode* ANode);

// The pieces the table-cell runs share with the walk's appenders.
// The run's tab-stop and placeholder fields from the node; the text whitespace-processed
// and transformed, or one tab for a tab stop.
std::string PrepareTextRun(THtmlLayoutRun& ARun, std::string_view AText, const THtmlResolvedStyle& AStyle,
    const THtmlNode* ANode);
void CopyTextRunStyle(THtmlLayoutRun& ARun, const THtmlResolvedStyle& AStyle);
// Equal styling, neither a break nor a tab stop, and either no source on both or the
// same source node continuing at the offset where the last run ends.
bool CanMergeTextRuns(const THtmlLayoutRun& ALast, const THtmlLayoutRun& ARun);
// Appends ARun's text to the last run when they merge; false otherwise.
bool TryMergeTextRun(std::vector<THtmlLayoutRun>& ARuns, const THtmlLayoutRun& ARun);
// A br makes the run a structural break with the br's id; a text node gives its id,
// offset 0 and length when the run's text is its text decoded twice, or the offset where
// the run's text stands in it when only blanks changed, one for one or at the ends.
void SetTextRunSource(THtmlLayoutRun& ARun, const THtmlNode* ANode);
// An image's id, or that of its atomic parent (a picture).
uint64_t ReadImageRunSourceId(const THtmlNode* ANode);
void BuildImageRun(THtmlLayoutRun& ARun, const THtmlNode* ANode, const std::string& AUrl, const std::string& AAlt,
    float AWidth, float AHeight, const THtmlResolvedStyle& AStyle);
// False for no control and for hidden inputs.
bool BuildFormControlRun(THtmlLayoutRun& ARun, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);

void AppendTextRun(THtmlLayoutBuildContext& AContext, const std::string& AText, const THtmlResolvedStyle& AStyle,
    const THtmlNode* ANode = nullptr);
void AppendImageRun(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
void AppendFormControlRun(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
void AppendLineBreakRun(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
void AppendEmptyLineRun(THtmlLayoutBuildContext& AContext, const THtmlResolvedStyle& AStyle);
// The room of an inline box's horizontal margin and padding: two no-break spaces (kept at
// a line's start and end, as the box's room is) in the style InlineSpacingStyle gives
// them, APx wide. AInsideLink: the room is the padding of a link, which belongs to the
// link (its click area), not to its underline.
inline constexpr const char* InlineSpacingText = "\u00A0\u00A0";
THtmlResolvedStyle InlineSpacingStyle(float APx, const THtmlResolvedStyle& AStyle, bool AInsideLink);
void AppendInlineMarginSpacing(
    THtmlLayoutBuildContext& AContext, float APx, const THtmlResolvedStyle& AStyle, bool AInsideLink = false);

// Only white space (as a regular expression's \s) and text-source markers inside.
bool HasOnlyBlankContent(const THtmlNode* ANode);
// No visible text, no block-level descendant and no media (img, picture, svg, canvas,
// video, hr).
bool IsEmptyBlockElement(const THtmlNode* AElement);
// A text node's text (decoded twice, U+00A0 as blank); for other nodes the children's
// texts, each after one blank, trimmed.
std::string GetNodeText(const THtmlNode* ANode);
// The UTF-16 length of GetNodeText(ANode) is at least AUnits. During a layout build the
// length of every non-text node is measured once and kept in the build's memo; outside
// one the walk reads no more of the subtree than it needs once the text is long enough.
bool NodeTextReachesUtf16(const THtmlNode* ANode, size_t AUnits);
// The UTF-16 length of the node text (GetNodeText) without the blanks around it. During a
// build an element's is read from the lengths the build keeps for every node measured: the
// shape tests of each cell, wrapper and button ask for the text length of the same subtrees.
size_t TrimmedNodeTextUtf16Length(const THtmlNode* ANode);

}
