#include "HtmlViewer/Viewport/CellSignatures.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <algorithm>
#include <cstdio>

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiFindIgnoreCase;
using Velmora::Core::AsciiLowerCase;
using Velmora::Core::Trim;

bool IsBlank(std::string_view AText) { return Trim(AText).empty(); }

std::string N(double AValue) { return RoundedKeyNumber(AValue * 100.0); }

std::string B(bool AValue) { return AValue ? "1" : "0"; }

std::string I(long long AValue) { return std::to_string(AValue); }

std::string LowerTrim(std::string_view AText) { return AsciiLowerCase(Trim(AText)); }

std::string Colour(TAlphaColor AColor)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(AColor));
    return text;
}

std::string Join(std::initializer_list<std::string> AParts, const char* ASeparator = ":")
{
    std::string result;
    bool first = true;
    for (const std::string& part : AParts) {
        if (!first)
            result += ASeparator;
        result += part;
        first = false;
    }
    return result;
}

// The MD5 of the style text of the thread's build, remembered while the text stays the
// same.
std::string ActiveStyleDigest()
{
    thread_local std::string lastText;
    thread_local std::string lastDigest = Md5Hex("");
    const std::string& text = CurrentSceneBuildContext().EmbeddedStylesText;
    if (text != lastText) {
        lastText = text;
        lastDigest = Md5Hex(text);
    }
    return lastDigest;
}

std::string WithImageGeneration(std::string AKey, const THtmlLayoutCell& ACell)
{
    if (CellReferencesImages(ACell))
        AKey += "|img=" + std::to_string(GetCurrentImageGeneration());
    return AKey;
}

}

std::string FormatSingleListKey(const std::vector<float>& AValues)
{
    std::string result;
    for (size_t i = 0; i < AValues.size(); ++i) {
        if (i > 0)
            result += ',';
        result += N(AValues[i]);
    }
    return result;
}

std::string BuildLayoutRunSignature(const THtmlLayoutRun& ARun)
{
    std::string shaping;
    if (ARun.Kind == mlrText && !IsBlank(ARun.Text))
        shaping = LowerTrim(ViewerShapingRunSignature(ARun.Text, ARun.FontFamily, ARun.TextDirection));
    return Join({ I(ARun.Kind), Md5Hex(Trim(ARun.Text)), LowerTrim(ARun.FontFamily), N(ARun.FontSize),
        B(ARun.Bold) + B(ARun.Italic) + B(ARun.Underline) + B(ARun.StrikeThrough), N(ARun.LineHeight),
        N(ARun.LetterSpacing), B(ARun.PreserveWhitespace) + B(ARun.PreserveLineBreaks) + B(ARun.NoWrapText),
        B(ARun.IsStructuralBreak), B(ARun.IsTabStop), N(ARun.TabIntervalPx), N(ARun.TabPositionPx),
        I(ARun.TabAlignment), I(ARun.TabLeader), I(ARun.TextDirection), I(ARun.UnicodeBidiKind), shaping,
        I(ARun.WordBreakKind), I(ARun.OverflowWrapKind),
        Md5Hex(LowerTrim(ARun.ImageUrl) + "|" + std::string(Trim(ARun.ImageAlt))), N(ARun.ImageWidth),
        N(ARun.ImageHeight), N(ARun.ImageWidthPercent), N(ARun.ImageMaxWidthPercent), N(ARun.ImageMaxWidthPx),
        N(ARun.ImageMaxHeightPx), N(ARun.ImageBorderRadius), I(ARun.FormControlKind), LowerTrim(ARun.FormControlKey),
        N(ARun.FormControlWidth), N(ARun.FormControlHeight), N(ARun.FormControlMarginLeft),
        N(ARun.FormControlMarginTop), N(ARun.FormControlMarginRight), N(ARun.FormControlMarginBottom) });
}

std::string BuildCellMeasureSignature(const THtmlLayoutCell& ACell, const std::string& ATextOverride)
{
    const THtmlLayoutCell& c = ACell;
    std::string text = "txt=" + Md5Hex(std::string(Trim(ATextOverride)) + "|" + std::string(Trim(c.Text)));
    text += "|runs=" + std::to_string(c.Runs.size());
    for (const THtmlLayoutRun& run : c.Runs)
        text += "|r" + BuildLayoutRunSignature(run);
    text += "|html=" + Md5Hex(std::string(Trim(c.ContentHtml)) + "|" + std::string(Trim(c.NestedHtml)));
    if (!IsBlank(c.ContentHtml) || !IsBlank(c.NestedHtml)) {
        text += "|css=" + ActiveStyleDigest();
        const std::string html = std::string(Trim(c.ContentHtml)) + std::string(Trim(c.NestedHtml));
        if (HtmlHasImageElements(html))
            text += "|igen=" + std::to_string(GetNestedImageGeneration(html, CurrentSceneBuildContext().ActiveViewport));
    }
    text += "|img=" + Md5Hex(LowerTrim(c.ImageUrl) + "|" + std::string(Trim(c.ImageAlt)) + "|" + LowerTrim(c.BackgroundImageUrl));
    text += "|w=" + N(c.WidthPx) + ":" + N(c.WidthPercent) + "|mw=" + N(c.MinWidthPx) + ":" + N(c.MinWidthPercent)
        + "|xw=" + N(c.MaxWidthPx) + ":" + N(c.MaxWidthPercent);
    text += "|ih=" + Join({ N(c.ImageWidth), N(c.ImageHeight), N(c.ImageWidthPercent), N(c.ImageMaxWidthPercent),
        N(c.ImageMaxWidthPx), N(c.ImageMaxHeightPx), N(c.ImageBorderRadius) });
    text += "|pad=" + Join({ N(c.PaddingLeft), N(c.PaddingTop), N(c.PaddingRight), N(c.PaddingBottom),
        N(c.PaddingLeftPercent), N(c.PaddingTopPercent), N(c.PaddingRightPercent), N(c.PaddingBottomPercent) });
    text += "|chrome=" + Join({ B(c.HasInlineChrome), N(c.InlineChromeWidthPx), N(c.InlineChromeWidthPercent),
        B(c.InlineChromeWidthAuto), I(c.InlineChromeAlign), B(c.InlineChromeUsesCellSurface),
        N(c.InlineChromePaddingLeft), N(c.InlineChromePaddingTop), N(c.InlineChromePaddingRight),
        N(c.InlineChromePaddingBottom), N(c.InlineChromeOuterInsetLeft), N(c.InlineChromeOuterInsetTop),
        N(c.InlineChromeOuterInsetRight), N(c.InlineChromeOuterInsetBottom) });
    text += "|font=" + LowerTrim(c.FontFamily) + ":" + N(c.FontSize) + ":" + N(c.LineHeight) + ":" + N(c.LetterSpacing);
    text += "|flags=" + B(c.Bold) + B(c.Italic) + B(c.Underline) + B(c.StrikeThrough) + B(c.PreserveWhitespace)
        + B(c.PreserveLineBreaks) + B(c.NoWrapText) + B(c.OverflowHidden) + B(c.VisibilityHidden)
        + B(c.TableIsPresentation) + B(c.IsSpanContinuation) + B(c.IsDivider);
    text += "|layout=" + Join({ I(c.Align), I(c.VerticalAlign), I(c.WordBreakKind), I(c.OverflowWrapKind),
        I(c.TextTransform), I(c.BoxSizingKind) });
    text += "|span=" + I(c.ColumnIndex) + ":" + I(c.ColSpan) + ":" + I(c.RowSpan);
    text += "|paint=" + Join({ Colour(c.BackgroundColor), Colour(c.FontColor), Colour(c.BorderColor), N(c.BorderWidth),
        N(c.BorderRadius), B(c.HasShadow), N(c.HeightPx) });
    return Md5Hex(text);
}

std::string BuildCellContentResumeSignature(const THtmlLayoutCell& ACell, const std::string& ATextOverride)
{
    const THtmlLayoutCell& c = ACell;
    std::string text = "measure=" + BuildCellMeasureSignature(c, ATextOverride);
    text += "|link=" + Md5Hex(LowerTrim(c.LinkHref));
    for (const THtmlLayoutRun& run : c.Runs)
        text += "|rl" + Md5Hex(LowerTrim(run.LinkHref));
    text += "|dir=" + I(c.TextDirection) + ":" + I(c.UnicodeBidiKind);
    text += "|pos=" + Join({ I(c.PositionKind), I(c.ZIndex), B(c.HasPositionLeft), N(c.PositionLeftPx),
        B(c.HasPositionTop), N(c.PositionTopPx), B(c.HasPositionRight), N(c.PositionRightPx), B(c.HasPositionBottom),
        N(c.PositionBottomPx) });
    text += "|flow=" + Join({ I(c.FloatKind), I(c.ClearKind), I(c.SectionKind), N(c.TextIndent), B(c.MarginLeftAuto),
        B(c.MarginRightAuto) });
    text += "|fx=" + Join({ N(std::clamp(c.Opacity, 0.0f, 1.0f)), B(c.IsolationIsolate), B(c.HasTransform),
        N(c.TransformTranslateX), N(c.TransformTranslateY), N(c.TransformScaleX), N(c.TransformScaleY),
        N(c.TransformRotationDeg), N(c.TransformOriginX), N(c.TransformOriginY), B(c.TransformOriginXIsPercent),
        B(c.TransformOriginYIsPercent), N(c.TransformSkewXDeg), N(c.TransformSkewYDeg), B(c.HasFilter),
        N(c.FilterBlurPx), N(c.FilterBrightness), N(c.FilterGrayscale) });
    text += "|clip=" + Join({ B(c.HasClipPathInset), N(c.ClipPathInsetTop), N(c.ClipPathInsetRight),
        N(c.ClipPathInsetBottom), N(c.ClipPathInsetLeft), B(c.ClipPathInsetTopIsPercent),
        B(c.ClipPathInsetRightIsPercent), B(c.ClipPathInsetBottomIsPercent), B(c.ClipPathInsetLeftIsPercent) });
    text += "|bg=" + Join({ I(c.BackgroundSize), I(c.BackgroundRepeat), I(c.BackgroundPositionX),
        I(c.BackgroundPositionY), B(c.HasBackgroundWidthPercent), N(c.BackgroundWidthPercent),
        B(c.HasBackgroundHeightPercent), N(c.BackgroundHeightPercent), N(c.BackgroundWidthPx),
        N(c.BackgroundHeightPx), B(c.HasBackgroundPositionXPercent), N(c.BackgroundPositionXPercent),
        B(c.HasBackgroundPositionYPercent), N(c.BackgroundPositionYPercent), B(c.HasBackgroundPositionXPx),
        N(c.BackgroundPositionXPx), B(c.HasBackgroundPositionYPx), N(c.BackgroundPositionYPx) });
    return Md5Hex(text);
}

bool HtmlMayReferenceImages(std::string_view AHtml)
{
    for (const char* marker : { "<img", "<picture", "<svg", "<canvas", "<video", "background=", "background-image", "url(" })
        if (AsciiFindIgnoreCase(AHtml, marker) != std::string_view::npos)
            return true;
    return false;
}

bool RunsReferenceImages(const std::vector<THtmlLayoutRun>& ARuns)
{
    return std::any_of(ARuns.begin(), ARuns.end(),
        [](const THtmlLayoutRun& ARun) { return ARun.Kind == mlrImage && !IsBlank(ARun.ImageUrl); });
}

bool CellReferencesImages(const THtmlLayoutCell& ACell)
{
    return !IsBlank(ACell.ImageUrl) || !IsBlank(ACell.BackgroundImageUrl) || RunsReferenceImages(ACell.Runs)
        || HtmlMayReferenceImages(ACell.ContentHtml) || HtmlMayReferenceImages(ACell.NestedHtml);
}

bool BlocksReferenceImages(const std::vector<THtmlLayoutBlock>& ABlocks)
{
    for (const THtmlLayoutBlock& block : ABlocks) {
        if (!IsBlank(block.BackgroundImageUrl) || HtmlMayReferenceImages(block.NestedHtml))
            return true;
        for (const THtmlLayoutCell& cell : block.CellItems)
            if (CellReferencesImages(cell))
                return true;
    }
    return false;
}

std::string BuildCellParagraphsKey(const THtmlLayoutCell& ACell, float AWidth)
{
    return WithImageGeneration("cell-paragraphs|" + BuildCellMeasureSignature(ACell, std::string()) + "|w=" + N(AWidth), ACell);
}

std::string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth)
{
    return WithImageGeneration("cell-height|" + BuildCellMeasureSignature(ACell, ACell.Text) + "|w=" + N(AWidth), ACell);
}

std::string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const THtmlBitmap* ABitmap)
{
    if (ABitmap == nullptr || ABitmap->IsNull())
        return MakeCellHeightKey(ACell, AWidth);
    return WithImageGeneration("cell-height-bmp|" + BuildCellMeasureSignature(ACell, ACell.Text) + "|w=" + N(AWidth)
            + "|bmp=" + std::to_string(ABitmap->Width()) + "x" + std::to_string(ABitmap->Height()),
        ACell);
}

float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float AAvailableWidth)
{
    float width = ACell.ImageWidthPercent > 0 ? AAvailableWidth * ACell.ImageWidthPercent / 100 : 0;
    if (width <= 0)
        width = ACell.ImageWidth;
    if (ACell.ImageMaxWidthPx > 0 && width > 0)
        width = std::min(width, ACell.ImageMaxWidthPx);
    if (ACell.ImageMaxWidthPercent > 0 && width > 0)
        width = std::min(width, AAvailableWidth * ACell.ImageMaxWidthPercent / 100);
    return width;
}

float ResolveCellImageContentWidth(const THtmlLayoutCell& ACell, float AAvailableWidth)
{
    float width = ACell.ImageMaxWidthPx > 0 ? std::min(AAvailableWidth, ACell.ImageMaxWidthPx) : AAvailableWidth;
    if (ACell.ImageMaxWidthPercent > 0)
        width = std::min(width, AAvailableWidth * ACell.ImageMaxWidthPercent / 100);
    return std::max(ACell.TableIsPresentation ? 24.0f : 40.0f, width);
}

std::string BuildCellPlainText(const THtmlLayoutCell& ACell)
{
    if (!IsBlank(ACell.Text))
        return std::string(Trim(ACell.Text));
    std::string text;
    for (const THtmlLayoutRun& run : ACell.Runs) {
        if (IsBlank(run.Text))
            continue;
        if (!text.empty())
            text += ' ';
        text += Trim(run.Text);
    }
    return std::string(Trim(text));
}

int32_t ClampTableColumnCount(int32_t ACount) { return std::clamp(ACount, 1, 96); }

}
