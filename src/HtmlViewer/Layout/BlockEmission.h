#pragma once

// How the layout appends blocks: the pending paragraph that gathers inline runs until a
// block boundary, blocks begun or emitted from a resolved style, form-control blocks,
// the source and formatting-context fields every block carries, the centring idiom of
// an absolutely positioned box (left/top 50 % shifted back by a -50 % translate) and
// list markers (bullets, decimal, leading zero, alphabetic, Roman; start, reversed and
// value attributes as HTML numbers list items).

#include <cstdint>
#include <string>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

// Letters a..z, aa.. (bijective base 26); the decimal text below 1.
std::string FormatAlphaListOrdinal(int64_t AOrdinal, bool AUpperCase);
// Roman numerals for 1..3999; the decimal text otherwise.
std::string FormatRomanListOrdinal(int64_t AOrdinal, bool AUpperCase);
// The number of an li among the li children of its list. 64-bit: start="2147483647" on a
// long list counts past the 32-bit range instead of wrapping.
int64_t ComputeListItemOrdinal(const THtmlNode* AList, const THtmlNode* AItem);
// Marker text with its separator ("• ", "3. "), empty for none. With a context, the
// ordinals of a list are computed once for all its items.
std::string BuildListMarkerText(const THtmlNode* AItem, const THtmlResolvedStyle& AStyle,
    THtmlLayoutBuildContext* AContext = nullptr);

// List items the numbering has walked in this process (a work counter for tests).
uint64_t NumberedListItemCount();

bool IsFormattingContextRoot(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
void ApplyBlockSourceAndContextFields(THtmlLayoutBuildContext& AContext, THtmlLayoutBlock& ABlock,
    const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
void DetectTranslateCentring(THtmlLayoutBlock& ABlock, const THtmlNode* ANode);

void ResetPendingParagraph(THtmlLayoutBuildContext& AContext);
void FlushPendingParagraph(THtmlLayoutBuildContext& AContext);
void AppendStyledBlock(THtmlLayoutBuildContext& AContext, THtmlLayoutBlockKind AKind, const std::string& AMetaText,
    const std::string& AMetaUrl, const THtmlResolvedStyle& AStyle, THtmlLayoutSectionKind ASectionKind,
    const THtmlNode* ANode, float AMetaWidth, float AMetaHeight);
void AppendFormControlBlock(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);

// Starts the current block of a paragraph, heading, quote, preformatted text or list
// item with the element's whole box and text style.
void BeginStyledBlock(THtmlLayoutBuildContext& AContext, THtmlLayoutBlockKind AKind, int32_t ALevel,
    const THtmlResolvedStyle& AStyle, THtmlLayoutSectionKind ASectionKind, const THtmlNode* ANode);
// A block opened without an element of its own takes the text style of its first text.
void ApplyBlockTextStyleOnce(THtmlLayoutBuildContext& AContext, const THtmlResolvedStyle& AStyle, const THtmlNode* ANode);

}
