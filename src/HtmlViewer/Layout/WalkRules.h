#pragma once

// The questions the document walk asks about an element, in the order of its decision
// chain, and the builders it hands an element to: newsletter containers, link buttons,
// wrapper tables, template sections, flex and inline-block rewrites, table rows, image
// candidates and tracking pixels.
//
// Each rule lives in the file named beside it; the walk only asks them in its order.

#include <cstdint>
#include <string>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {
class THtmlCssStylesheet;
}

namespace HtmlViewer {

// --- sections, containers and buttons
// Hero, call to action, footer, speaker or card, by the element's names, its leading
// text and its box (TemplateTables.cpp).
THtmlLayoutSectionKind ClassifySectionKind(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// Offers nested HTML as a container block; true when one was appended. AFlag is 1 for
// candidates from generic fallback HTML, which only the basic checks may decline, 0 for
// template and hero candidates (NewsletterContainers.cpp).
bool TryAppendContainerBlock(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode,
    const THtmlResolvedStyle& AStyle, THtmlLayoutSectionKind ASectionKind, const std::string& ANestedHtml, int AFlag);
// The longest nested HTML a container takes, in UTF-16 units without comments.
constexpr size_t MaxContainerContentLength = 24576;
// The limit for serializing a candidate's content: the container rules only measure an
// oversized one, unless the trace is to report its full length.
size_t ContainerContentLengthLimit(const THtmlNode* ANode);

struct THtmlLayoutButton {
    std::string Caption;
    std::string Target;
    THtmlResolvedStyle Style;
    bool AutoSized = false;
};
// A button in the element or below it: its caption, target, box style and whether it
// is as wide as its caption (LinkButtons.cpp).
bool BuildButtonFromElement(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet, THtmlLayoutButton& AButton);
// A button caption cleaned of layout filler (ContentShapes.cpp).
std::string CleanButtonText(const std::string& AText);

// --- template sections (TemplateSections.cpp)
// The content has structure of its own: headings, lists, tables, tool markers, mixed
// blocks, or an image with text.
bool HasStructuredTemplateContent(const THtmlNode* ANode);
// The node may become a container section; the vetoes keep centred banners, button
// rows, plain wrapper cells and multi-column rows as tables.
bool IsPromotableSection(const THtmlNode* ANode, THtmlCssStylesheet* AStylesheet);
// The content HTML of a promoted section: a table (or an element holding rows or cells)
// as itself, marked "data-htmlviewer-promoted-container-source" and stretched to the
// container when the section has a width; any other section as its children.
std::string BuildPromotedContainerSource(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, float ALayoutWidth);
// An element a newsletter tool marks as a section (mceSection and its kin, section_ ids)
// with a box, a position, centring or a table, or any relatively positioned element
// with children.
bool IsTemplateSectionElement(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// --- template structure
// A table element below the node (TemplateStructure.cpp).
bool HasDescendantTable(const THtmlNode* ANode);
bool HasMultipleBlockContentChildren(const THtmlNode* ANode);
// A link with an address and no content (InlineBlockFallback.cpp).
bool IsEmptyLink(const THtmlNode* ANode);
// A div, center, section or article that only carries tables and has no box of its own
// (WrapperTables.cpp).
bool IsTransparentWrapper(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);
// A div, center, section or article with a box or structured content that acts as a
// section (TemplateSections.cpp).
bool IsDivSectionCandidate(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
// At least one tracking pixel and nothing else visible (CellRuns.cpp).
bool IsTrackingPixelOnlyContent(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle);
// The background colour of the inline style's last background-color (then background)
// declaration, 0 when none.
TAlphaColor ReadInlineBackgroundColor(const THtmlNode* ANode);

// --- rewrites into nested HTML (empty: no rewrite)
// The children's HTML with hidden elements left out, an empty link followed by the
// block it was meant to wrap written around that block (InlineBlockFallback.cpp). With
// ALengthLimit the writing stops once the result is sure to measure past it
// (TextLengthWithoutCommentsExceeds): the HTML is then incomplete, and measures past it.
std::string SerializeChildrenMergingEmptyLinks(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, size_t ALengthLimit = SIZE_MAX);
// A flex container of one to six items as a presentation table (FlexTables.cpp).
std::string BuildFlexContainerTableHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, float AContentWidth);
// The inline-block row of the element's children as a presentation table, with traces
// for template column containers (InlineBlockFallback.cpp).
std::string BuildInlineBlockFallbackHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, float AContentWidth);
// An element displayed as a table with 2 to 32 cells as a one-row table marked
// "data-htmlviewer-css-table-fallback" (FlexTables.cpp).
std::string BuildCssTableFallbackHtml(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet);

// --- wrapper tables; each may hand back the cell and the merged style
// A one-row, one-cell table (no spans) with nothing shown beside the cell, and the
// cell (TemplateTables.cpp).
bool IsSingleCellTable(const THtmlNode* ANode, const THtmlNode*& ACell);
// A one-cell presentation table around a picture, a row of links or a nested table
// that collapses into its cell, the cell and the table's style merged into the cell's
// (WrapperTables.cpp).
bool TryCollapseSingleCellTable(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, const THtmlNode*& ACell, THtmlResolvedStyle& AMergedStyle);

// --- tables
// A centred, width-less table holding one short link (LinkButtons.cpp).
bool IsCenteredLinkTable(const THtmlNode* ANode);
// role presentation or none, a template wrapper marker or a layout shape
// (TemplateTables.cpp).
bool IsPresentationTable(const THtmlNode* ANode);
// Small undecorated data tables, and small unframed one-column tables, whose cells the
// cell runs may enter (MailTables.cpp).
bool IsPlainDataTable(const THtmlNode* ANode);
bool IsSingleColumnPlainTable(const THtmlNode* ANode);

// --- table cells: content shapes and rewrites of the newsletter rules
bool IsImageLinkGallery(const THtmlNode* ACell);
bool IsFlowTextContent(const THtmlNode* ANode);
// A cell that holds one link target and little else (LinkButtons.cpp).
bool IsButtonCell(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
bool HasColumnLayoutMarker(const THtmlNode* ANode);
// The cell shows text or images outside its table structure; the second test leaves
// image-only elements out and counts spacer boxes (TemplateSections.cpp).
bool HasContentBesideTables(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle, THtmlCssStylesheet* AStylesheet);
bool HasContentBesideTablesAndImages(const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
    THtmlCssStylesheet* AStylesheet);
// The children's HTML with flex children as tables; empty when none converted
// (FlexTables.cpp).
std::string BuildChildrenHtmlWithFlexTables(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, float AContentWidth);
// Two or three sibling tables placed side by side by their align attributes, as one
// full-width presentation table with a cell per table; empty when the cell's children
// are not such a run (MailTables.cpp).
std::string BuildAlignedTablePairHtml(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet);
// The HTML of the cell's nested tables that the cell's runs cannot show.
// The visible outermost tables below the cell that are no plain data tables (with
// AWithPlainTables, those as well, for a cell that shows nothing but its tables).
// APlainTablesLeftOut, when given, tells whether a visible plain table was left out, so
// that a caller asking for both forms can tell when the second is the first.
std::string CollectComplexTablesHtml(const THtmlNode* ACell, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet, bool AWithPlainTables = false, bool* APlainTablesLeftOut = nullptr);
// Every outermost table below the cell, in document order, with source-id markers.
std::string CollectOutermostTablesHtml(const THtmlNode* ACell);
bool IsTextBlockContent(const THtmlNode* ANode);
bool IsPlainParagraphContent(const THtmlNode* ANode);
bool IsImageWithTextContent(const THtmlNode* ANode);
bool IsImageTextCard(const THtmlNode* ANode);
bool IsTemplateBlockContainer(const THtmlNode* ANode);
bool IsLoneImageBlock(const THtmlNode* ANode);
bool IsSingleImageCellTable(const THtmlNode* ATable);
bool HtmlHasUnstyledTextBlocks(const std::string& AHtml);
bool HtmlHasTextFormatting(const std::string& AHtml);

// --- images
// The image shares a line with visible content (CellRuns.cpp).
bool IsImageInlineWithText(const THtmlNode* AImage, const THtmlResolvedStyle& AParentStyle);
// The one address an img or picture shows for a wanted width (ImageCandidates.cpp).
std::string ReadImageSourceUrl(const THtmlNode* AImage, float AWantedWidth);

}
