#pragma once

// One cell of a table-row layout block. Where a field has the name of a block field it
// means the same for the cell's box, taken from the cell's resolved style after the row
// and the table were merged into it. Px widths are border-box widths.

#include <cstdint>
#include <string>
#include <vector>

#include "HtmlViewer/Style/ResolvedStyle.h"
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
    std::string BackgroundImageUrl;
    THtmlLayoutSectionKind SectionKind = mlsNone;
    THtmlBoxSizingKind BoxSizingKind = mbxContentBox;
    float MinWidthPx = 0;
    float MinWidthPercent = 0;
    float WidthPx = 0;
    float WidthPercent = 0;
    float MaxWidthPx = 0;
    float MaxWidthPercent = 0;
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
    bool MarginLeftAuto = false;
    bool MarginRightAuto = false;
    bool OverflowHidden = false;
    bool VisibilityHidden = false;
    float Opacity = 1;
    bool HasTransform = false;
    float TransformTranslateX = 0;
    float TransformTranslateY = 0;
    float TransformScaleX = 1;
    float TransformScaleY = 1;
    float TransformRotationDeg = 0;
    float TransformOriginX = 0;
    float TransformOriginY = 0;
    bool TransformOriginXIsPercent = false;
    bool TransformOriginYIsPercent = false;
    float TransformSkewXDeg = 0;
    float TransformSkewYDeg = 0;
    bool HasFilter = false;
    float FilterBlurPx = 0;
    float FilterBrightness = 1;
    float FilterGrayscale = 0;
    bool IsolationIsolate = false;
    bool HasClipPathInset = false;
    float ClipPathInsetTop = 0;
    float ClipPathInsetRight = 0;
    float ClipPathInsetBottom = 0;
    float ClipPathInsetLeft = 0;
    bool ClipPathInsetTopIsPercent = false;
    bool ClipPathInsetRightIsPercent = false;
    bool ClipPathInsetBottomIsPercent = false;
    bool ClipPathInsetLeftIsPercent = false;
    THtmlBackgroundSizeKind BackgroundSize = mbsAuto;
    THtmlBackgroundRepeatKind BackgroundRepeat = mbrRepeat;
    bool HasBackgroundWidthPercent = false;
    bool HasBackgroundHeightPercent = false;
    float BackgroundWidthPercent = 0;
    float BackgroundHeightPercent = 0;
    float BackgroundWidthPx = 0;
    float BackgroundHeightPx = 0;
    THtmlBackgroundPositionKind BackgroundPositionX = mbpAuto;
    THtmlBackgroundPositionKind BackgroundPositionY = mbpAuto;
    bool HasBackgroundPositionXPercent = false;
    bool HasBackgroundPositionYPercent = false;
    bool HasBackgroundPositionXPx = false;
    bool HasBackgroundPositionYPx = false;
    float BackgroundPositionXPercent = 0;
    float BackgroundPositionYPercent = 0;
    float BackgroundPositionXPx = 0;
    float BackgroundPositionYPx = 0;
    THtmlFloatKind FloatKind = mfNone;
    THtmlClearKind ClearKind = mcNone;
    THtmlPositionKind PositionKind = mpStatic;
    float PositionLeftPx = 0;
    float PositionTopPx = 0;
    float PositionRightPx = 0;
    float PositionBottomPx = 0;
    bool HasPositionLeft = false;
    bool HasPositionTop = false;
    bool HasPositionRight = false;
    bool HasPositionBottom = false;
    int32_t ZIndex = 0;
    float PaddingLeft = 0;
    float PaddingTop = 0;
    float PaddingRight = 0;
    float PaddingBottom = 0;
    float PaddingLeftPercent = 0;
    float PaddingTopPercent = 0;
    float PaddingRightPercent = 0;
    float PaddingBottomPercent = 0;
    int32_t ColumnIndex = 0;
    int32_t ColSpan = 1;
    int32_t RowSpan = 1;
    THtmlTextAlign Align = mtaAuto;
    TAlphaColor BackgroundColor = 0;
    bool HasLinearGradient = false;
    float LinearGradientAngleDeg = 0;
    std::vector<THtmlLinearGradientStop> LinearGradientStops;
    TAlphaColor FontColor = 0;
    std::string FontFamily;
    float FontSize = 0; // 0 or less = unset
    float LineHeight = 0;
    float LetterSpacing = 0;
    THtmlTextDirectionKind TextDirection = mtdAuto;
    THtmlUnicodeBidiKind UnicodeBidiKind = mubNormal;
    bool PreserveWhitespace = false;
    bool PreserveLineBreaks = false;
    bool NoWrapText = false;
    THtmlWordBreakKind WordBreakKind = mwbNormal;
    THtmlOverflowWrapKind OverflowWrapKind = mowNormal;
    float HeightPx = 0;
    float MinHeightPx = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeThrough = false;
    THtmlTextTransformKind TextTransform = mttNone;
    std::string LinkHref;
    TAlphaColor BorderColor = 0;
    float BorderWidth = 0;
    bool BorderDashed = false;
    THtmlBorderEdges BorderEdges = 0;
    THtmlBorderSideWidths BorderSideWidths {};
    THtmlBorderSideColors BorderSideColors {};
    float BorderRadius = 0;
    bool HasShadow = false;
    THtmlVerticalAlign VerticalAlign = mvaTop;
    bool TableIsPresentation = false;
    bool IsSpanContinuation = false;
    bool IsDivider = false;
};

}
