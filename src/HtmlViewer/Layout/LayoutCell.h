#pragma once

// One cell of a table-row layout block. Where a field has the name of a block field it
// means the same for the cell's box, taken from the cell's resolved style after the row
// and the table were merged into it. Px widths are border-box widths.

#include <cstdint>
#include <string>
#include <vector>

#include "HtmlViewer/Parser/DocumentMode.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "HtmlViewer/Style/StyleFields.h"
#include "HtmlViewer/Text/LayoutRuns.h"

namespace HtmlViewer {

enum THtmlLayoutSectionKind : uint8_t { mlsNone, mlsHero, mlsCta, mlsFooter, mlsSpeaker, mlsCard };

struct THtmlLayoutCell {
    std::string Text;
    std::vector<THtmlLayoutRun> Runs;
    std::string ContentHtml;
    std::string NestedHtml;
    std::string ImageUrl;
    std::string ImageAlt;
    uint64_t ImageSourceNodeId = 0;
    float ImageWidth = 0;
    float ImageHeight = 0;
    float ImageWidthPercent = 0;
    float ImageMaxWidthPercent = 0;
    float ImageMaxWidthPx = 0;
    float ImageMaxHeightPx = 0;
    float ImageBorderRadius = 0;
    VEL_STYLE_BACKGROUND_FIELDS(VEL_DECLARE_LAYOUT_FIELD)
    THtmlLayoutSectionKind SectionKind = mlsNone;
    VEL_STYLE_BOX_FIELDS(VEL_DECLARE_LAYOUT_FIELD)
    VEL_STYLE_WIDTHS_FIELDS(VEL_DECLARE_LAYOUT_FIELD)
    float InlineChromeWidthPx = 0;
    float InlineChromeWidthPercent = 0;
    bool InlineChromeWidthAuto = false;
    THtmlTextAlign InlineChromeAlign = mtaAuto;
    bool HasInlineChrome = false;
    bool InlineChromeUsesCellSurface = false;
    float InlineChromePaddingLeft = 0;
    float InlineChromePaddingTop = 0;
    float InlineChromePaddingRight = 0;
    float InlineChromePaddingBottom = 0;
    float InlineChromeOuterInsetLeft = 0;
    float InlineChromeOuterInsetTop = 0;
    float InlineChromeOuterInsetRight = 0;
    float InlineChromeOuterInsetBottom = 0;
    float TextIndent = 0;
    VEL_STYLE_EFFECTS_FIELDS(VEL_DECLARE_LAYOUT_FIELD)
    VEL_STYLE_BACKGROUND_LAYER_FIELDS(VEL_DECLARE_LAYOUT_FIELD)
    VEL_STYLE_POSITION_FIELDS(VEL_DECLARE_LAYOUT_FIELD)
    int32_t ColumnIndex = 0;
    int32_t ColSpan = 1;
    int32_t RowSpan = 1;
    THtmlTextAlign Align = mtaAuto;
    TAlphaColor FontColor = 0;
    std::string FontFamily;
    float FontSize = 0; // 0 or less = unset
    float LineHeight = 0;
    // The mode of the document the cell stands in (its lines' heights depend on it).
    THtmlDocumentMode DocumentMode = hdmNoQuirks;
    VEL_STYLE_WHITE_SPACE_FIELDS(VEL_DECLARE_LAYOUT_FIELD)
    VEL_STYLE_TEXT_KINDS_FIELDS(VEL_DECLARE_LAYOUT_FIELD)
    float HeightPx = 0;
    float MinHeightPx = 0;
    VEL_STYLE_FONT_STYLES_FIELDS(VEL_DECLARE_LAYOUT_FIELD)
    std::string LinkHref;
    float BorderRadius = 0;
    bool TableIsPresentation = false;
    // The table's cellpadding attribute padded the cell (0 included): the padding a table
    // without one gives its cells is not added to the cell's height then.
    bool TableCellPaddingGiven = false;
    bool IsSpanContinuation = false;
    bool IsDivider = false;
};

}
