/*
 * Paints one table cell onto a canvas and, on a parallel path, lists the same cell's visible
 * pieces as probes. Both paths frame the cell first (display text, button or not, paddings,
 * rectangle), look up its image and let the content layout place the fragments; one then draws
 * them, the other records their rectangles. What one path changes about placement has to change in
 * the other too, or probes and picture drift apart. Canvas state is saved before a cell and
 * restored after it. The blocked-image text comes from a replaceable source, shared process-wide
 * behind a mutex.
 */
#include "HtmlViewer/Scene/TableCellRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "Core/Utf8.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

// The mutex lives inside the function, so it is constructed on first use and is ready even for a
// caller that runs during static initialisation.
std::mutex& BlockedImageTextLock()
{
    static std::mutex lock;
    return lock;
}

// Hands out a reference to the shared function object. Both callers hold BlockedImageTextLock
// while they read or assign it, and a new caller has to do the same.
std::function<std::string()>& BlockedImageTextSource()
{
    static std::function<std::string()> source;
    return source;
}

}

// Replaces the source for all later calls of BlockedImageText. Passing an empty function brings
// the built-in message back.
void SetBlockedImageTextSource(std::function<std::string()> ASource)
{
    const std::lock_guard<std::mutex> guard(BlockedImageTextLock());
    BlockedImageTextSource() = std::move(ASource);
}

std::string BlockedImageText()
{
    std::function<std::string()> source;
    {
        // The source is copied under the lock and called after the lock is released. Calling it
        // inside would deadlock a source that itself calls SetBlockedImageTextSource, since
        // std::mutex is not recursive.
        const std::lock_guard<std::mutex> guard(BlockedImageTextLock());
        source = BlockedImageTextSource();
    }
    std::string text = source ? source() : std::string();
    // An unset source and a source that returns an empty string end the same way, with the
    // built-in message, so the result is empty only if that constant is.
    return text.empty() ? std::string(BlockedImageMessage) : text;
}

namespace {

using Velmora::Core::Trim;

bool IsBlank(const std::string& AText)
{
    return Trim(AText).empty();
}

// The limit counts UTF-16 units while the string is UTF-8, hence the conversion to a byte count
// before cutting.
std::string Utf16Prefix(std::string_view AText, size_t AUnits)
{
    return std::string(AText.substr(0, Utf16UnitsToBytes(AText, AUnits)));
}

// Restores the canvas state saved at construction on every way out, an exception
// included.
class TCanvasStateGuard {
public:
    explicit TCanvasStateGuard(IHtmlCanvas& ACanvas)
        : FCanvas(ACanvas)
    {
        FCanvas.SaveState();
    }
    ~TCanvasStateGuard() { FCanvas.RestoreState(); }
    // A copy would call RestoreState a second time for one SaveState and so unbalance the canvas.
    TCanvasStateGuard(const TCanvasStateGuard&) = delete;
    TCanvasStateGuard& operator=(const TCanvasStateGuard&) = delete;

private:
    IHtmlCanvas& FCanvas;
};

// The two "0.##" numbers of the flow signature.
std::string ShortNumber(float AValue)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(AValue));
    std::string result = text;
    // Zeros are stripped only behind a decimal separator, so "100" could not shrink to "1". The
    // separator may be a comma because snprintf follows the C locale. 12.5 prints as "12.50" and
    // becomes "12.5"; 3 prints as "3.00" and becomes "3".
    const size_t point = result.find_first_of(".,");
    if (point != std::string::npos) {
        while (!result.empty() && result.back() == '0')
            result.pop_back();
        if (!result.empty() && (result.back() == '.' || result.back() == ','))
            result.pop_back();
    }
    return result;
}

// The cell as painting and probing take it: the display text, whether it is painted as
// a compact button, and the rectangle its box goes into.
struct TCellFrame {
    THtmlLayoutCell Cell;
    std::string Text;
    // When true, Text has lost its outer line breaks, Rect is the button's rectangle and the
    // paddings in Cell are the button's, no longer those of the source cell.
    bool Chrome = false;
    TRectF Rect;
};

// Works on a copy of the cell, so the source stays as layout left it. AIndex must be the position
// of ACell in ACells, because the button decision reads the cell through the index; an index out
// of range means no button.
TCellFrame FrameCell(IHtmlTableCellRenderContext& AContext, const TRectF& ACellRect, const std::string& AText,
    const THtmlLayoutCell& ACell, const THtmlPaintTableCellMeta& AMeta, int32_t AIndex, const std::vector<TRectF>& ARects,
    const std::vector<THtmlPaintTableCellMeta>& AMetas, const std::vector<THtmlLayoutCell>& ACells)
{
    TCellFrame frame;
    frame.Cell = ACell;
    frame.Text = AText;
    // A display text with nothing visible in it is replaced by the text built from the cell
    // itself, so a button whose label sits only in its markup still gets one.
    if (!AContext.HasMeaningfulWhitespaceNormalizedText(frame.Text))
        frame.Text = AContext.BuildCellPlainText(frame.Cell);
    frame.Chrome = AContext.HasMeaningfulWhitespaceNormalizedText(frame.Text)
        && ShouldPaintCellChrome(&AContext, AMeta, AIndex, ARects, AMetas, ACells);
    frame.Rect = ACellRect;
    if (frame.Chrome) {
        frame.Text = TrimCellTextLineBreaks(frame.Text);
        float left = 0;
        float top = 0;
        float right = 0;
        float bottom = 0;
        frame.Rect = ComputeTableCellChromeRect(&AContext, ACellRect, frame.Text, frame.Cell, left, top, right, bottom);
        // The chrome's insets hold the borders, which the content's box adds again.
        frame.Cell.PaddingLeft = std::max(0.0f, left - CellContentBorderSide(frame.Cell, hbeLeft));
        // An inset of 13 beside a border side of 1 leaves a padding of 12. A border wider than the
        // inset gives 0, not a negative padding.
        frame.Cell.PaddingTop = std::max(0.0f, top - CellContentBorderSide(frame.Cell, hbeTop));
        frame.Cell.PaddingRight = std::max(0.0f, right - CellContentBorderSide(frame.Cell, hbeRight));
        frame.Cell.PaddingBottom = std::max(0.0f, bottom - CellContentBorderSide(frame.Cell, hbeBottom));
        // The button rectangle is computed for a label on a single line, so the content layout
        // must not wrap it.
        frame.Cell.NoWrapText = true;
    }
    return frame;
}

// The cell's image bitmap when it may be shown and the viewer's cache holds it.
bool CellBitmap(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell, THtmlBitmap& ABitmap)
{
    // Permission is asked before the cache. A bitmap cached while remote images were allowed
    // therefore stops showing as soon as they no longer are.
    if (IsBlank(ACell.ImageUrl) || !MayLoadImageUrl(AContext, ACell.ImageUrl))
        return false;
    return AContext.TryGetCachedBitmap(ACell.ImageUrl, ABitmap) && !ABitmap.IsNull();
}

// Turns a fragment into the rectangle the image really takes. Drawing and probing both call it,
// with a null bitmap while nothing is loaded, so a placeholder and its probe share one box.
TRectF ImageBox(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell, const TRectF& AFragment,
    const THtmlBitmap* ABitmap)
{
    const float hint = AContext.ResolveCellImageWidthHint(ACell, AFragment.Width());
    const float contentWidth = AContext.ResolveCellImageContentWidth(ACell, AFragment.Width());
    // A percentage width or a maximum width is relative to the room available, so any of the three
    // asks for the result to be held to the content width.
    const bool constrain = ACell.ImageWidthPercent > 0 || ACell.ImageMaxWidthPx > 0 || ACell.ImageMaxWidthPercent > 0;
    float width = 0;
    float height = 0;
    AContext.ComputeRenderedImageDimensions(ABitmap, hint, ACell.ImageHeight, contentWidth, constrain, width, height);
    // The height limit comes after the dimensions are known and may narrow the width too, so
    // alignment has to be last, with the final size.
    ScaleToMaxHeight(ACell.ImageMaxHeightPx, width, height);
    return AlignBoxHorizontally(ACell.Align, AFragment, width, height);
}

// Lets text without styled runs go through the same paragraph code as runs: the copy carries the
// text as its single run, and its Text is emptied so that the run is the one place holding it.
THtmlLayoutCell PlainTextCell(IHtmlTableCellRenderContext& AContext, const THtmlLayoutCell& ACell, const std::string& AText)
{
    THtmlLayoutCell cell = ACell;
    cell.Runs = { AContext.BuildPlainCellTextRun(ACell, AText) };
    cell.Text.clear();
    return cell;
}

void DrawCellParagraphs(IHtmlTableCellRenderContext& AContext, IHtmlCanvas& ACanvas, const THtmlLayoutCell& ACell,
    const TRectF& ARect)
{
    float total = 0;
    const std::vector<THtmlTextLayoutToken> tokens = AContext.BuildCellParagraphTokens(ACell, ARect, total);
    // A total height of zero means that no line was laid out, and the token drawing is skipped.
    if (total > 0)
        DrawTextLayoutTokens(&AContext, ACanvas, tokens);
}

// Chooses between bitmap, placeholder, alternative text and icon. The refusals come before the
// queueing, so the load request is reached only for an image that is permitted but not in the
// cache.
void DrawCellImage(IHtmlTableCellRenderContext& AContext, IHtmlCanvas& ACanvas, const THtmlLayoutCell& ACell,
    const TRectF& AFragment)
{
    const bool remote = AContext.IsRemoteUrl(ACell.ImageUrl);
    const std::string alt(Trim(ACell.ImageAlt));
    THtmlBitmap bitmap;
    const bool loaded = CellBitmap(AContext, ACell, bitmap);
    const TRectF box = ImageBox(AContext, ACell, AFragment, loaded ? &bitmap : nullptr);
    if (loaded) {
        DrawBitmapWithRoundedCorners(&ACanvas, bitmap, box, ACell.ImageBorderRadius);
        return;
    }
    if (remote && !AContext.AllowRemoteImages()) {
        // The image's own alternative text takes precedence over the general blocked message.
        // Nothing is queued on this path.
        AContext.DrawImagePlaceholder(ACanvas, box, alt.empty() ? BlockedImageText() : alt);
        return;
    }
    if (!remote && !AContext.IsPermittedLocalImageUrl(ACell.ImageUrl)) {
        // A local file the viewer did not put in place is never opened.
        if (alt.empty())
            AContext.DrawMissingImageIcon(ACanvas, box);
        else
            AContext.DrawBrowserImageFallback(ACanvas, box, alt, ACell.FontColor, ACell.FontSize, ACell.FontFamily);
        return;
    }
    AContext.QueueImageLoad(ACell.ImageUrl);
    // While loading, a local image without alternative text shows the icon, whereas a remote one
    // shows the loading message. With alternative text both show that text.
    if (!remote && alt.empty())
        AContext.DrawMissingImageIcon(ACanvas, box);
    else
        AContext.DrawBrowserImageFallback(
            ACanvas, box, alt.empty() ? LoadingImageMessage : alt, ACell.FontColor, ACell.FontSize, ACell.FontFamily);
}

// Draws from back to front: shadow, fill, background image, border, content. Clip, fill colour and
// font are changed without being reset here, so it has to run inside the state guard of
// PaintTableCell, which also deals with its exceptions.
void PaintCellBody(IHtmlTableCellRenderContext& AContext, IHtmlCanvas& ACanvas, const TRectF& ACellRect,
    const std::string& AText, const THtmlLayoutCell& ACell, bool ABorderCollapse, const THtmlPaintTableCellMeta& AMeta,
    int32_t AIndex, const std::vector<TRectF>& ARects, const std::vector<THtmlPaintTableCellMeta>& AMetas,
    const std::vector<THtmlLayoutCell>& ACells)
{
    // A hidden cell draws nothing at all, not even its background or border.
    if (ACell.VisibilityHidden)
        return;
    TCellFrame frame = FrameCell(AContext, ACellRect, AText, ACell, AMeta, AIndex, ARects, AMetas, ACells);
    THtmlLayoutCell& c = frame.Cell;
    const TRectF& p = frame.Rect;
    // The radius is limited to half of the shorter side: a box of 100 by 30 with radius 50 gets
    // 15. Negative radii and sizes count as 0.
    const float radius = std::min(std::max(0.0f, c.BorderRadius), std::max(0.0f, std::min(p.Width(), p.Height()) * 0.5f));

    if (c.BackgroundColor != 0 || c.HasLinearGradient) {
        // Trace only, with no effect on the painting: it reports a cell declared at most 4.5 high
        // that came out more than 4 higher, for example 2 declared and 7 painted.
        if (c.HeightPx > 0 && c.HeightPx <= 4.5f && p.Height() > c.HeightPx + 4 && IsComponentLogEnabled()) {
            char line[512];
            std::snprintf(line, sizeof line,
                "thin-bg-cell paint rect=%.2fx%.2f cellH=%.2f row=%d col=%d span=%d bg=%.8x text=\"%s\" nested=%d "
                "content=%d runs=%d",
                double(p.Width()), double(p.Height()), double(c.HeightPx), AMeta.RowIndex, AMeta.ColumnIndex,
                std::max(1, AMeta.ColSpan), c.BackgroundColor, Utf16Prefix(Trim(AText), 40).c_str(),
                Utf16Size(Trim(c.NestedHtml)), Utf16Size(Trim(c.ContentHtml)), static_cast<int>(c.Runs.size()));
            WriteComponentLog(MailHtmlLogChannel, line);
        }
        // The shadow goes under the fill, which would otherwise be covered by it. A cell with
        // neither colour nor gradient gets no shadow, as this block is skipped.
        if (c.HasShadow)
            AContext.DrawSoftShadow(ACanvas, p, radius);
        FillRectColorOrGradient(&ACanvas, p, c.BackgroundColor, c.HasLinearGradient, c.LinearGradientAngleDeg,
            c.LinearGradientStops, radius);
    }

    if (!IsBlank(c.BackgroundImageUrl) && MayLoadImageUrl(AContext, c.BackgroundImageUrl)) {
        THtmlBitmap bitmap;
        if (AContext.TryGetCachedBitmap(c.BackgroundImageUrl, bitmap) && !bitmap.IsNull()) {
            const TRectF fitted = AContext.FitBitmapRect(bitmap.Width(), bitmap.Height(), p, BackgroundLayerOf(c));
            AContext.DrawBackgroundBitmapClipped(ACanvas, bitmap, p, fitted, c.BackgroundRepeat);
        } else {
            // On a cache miss this paint goes on without the image and just asks for it. The
            // permission test above covers the request as well as the drawing.
            AContext.QueueImageLoad(c.BackgroundImageUrl);
        }
    }

    if (c.BorderWidth > 0 && !HasBorderMatchingBackground(c)) {
        // With collapsed borders two neighbouring cells share an edge, so each draws half the
        // width, but at least 0.5 so that a thin line stays visible: 3 becomes 1.5 and 0.6 becomes
        // 0.5.
        const float stroke = ABorderCollapse ? std::max(0.5f, c.BorderWidth * 0.5f) : c.BorderWidth;
        if (c.IsDivider) {
            // A line is stroked around its centre, so it is moved down by half its width to stay
            // inside the cell: top 10 with stroke 2 gives y = 11 and covers 10 to 12.
            const float y = p.Top + stroke * 0.5f;
            ACanvas.DrawLine({ p.Left, y }, { p.Right, y }, c.BorderColor, stroke, c.BorderDashed, 1);
        } else {
            DrawBoxBorderSides(&ACanvas, p, c.BorderColor, stroke, radius, c.BorderEdges, c.BorderSideWidths,
                c.BorderSideColors, c.BorderDashed);
        }
    }
    // The continuation of a span gets its box but no content, which would otherwise appear again
    // in every row or column spanned.
    if (c.IsSpanContinuation)
        return;
    // Set after the box, so the clip affects only the content. It stays in force to the end of the
    // cell and goes away with the saved state.
    if (c.OverflowHidden)
        ACanvas.IntersectClipRect(p);

    THtmlBitmap bitmap;
    // This is the cell's own image, separate from the background image above. The layout takes the
    // bitmap so that it can reserve the space the image needs.
    const bool hasBitmap = CellBitmap(AContext, c, bitmap);
    THtmlPreparedTableCellContent content;
    if (!TryPrepareTableCellContent(AContext, c, frame.Text, p, hasBitmap ? &bitmap : nullptr, content))
        return;

    // A button is finished here: its label is one line, centred vertically in the inner rectangle,
    // and the content fragments are not drawn.
    if (frame.Chrome && AContext.HasMeaningfulWhitespaceNormalizedText(frame.Text)) {
        ACanvas.SetFillColor(ResolveCellTextColor(c));
        THtmlFontStyles styles = 0;
        if (c.Bold)
            styles |= hfsBold;
        if (c.Italic)
            styles |= hfsItalic;
        if (c.Underline)
            styles |= hfsUnderline;
        const std::string family = IsBlank(c.FontFamily) ? std::string() : ResolveCanvasFontFamily(c.FontFamily, frame.Text);
        ACanvas.SetFont(CanvasFontSize(c.FontSize > 0 ? c.FontSize : 13), styles, family);
        ACanvas.FillText(content.InnerRect, Trim(frame.Text), MapCellTextAlign(c.Align), hctaCenter, mtdAuto, 1);
        return;
    }

    const std::string structured = AContext.GetCellStructuredHtml(c);
    if (!IsBlank(structured) && ACellRect.Width() >= 600 && ACellRect.Height() <= 120 && IsBlank(c.ImageUrl)
        && !AContext.HasMeaningfulCellRuns(c.Runs) && !AContext.HasMeaningfulWhitespaceNormalizedText(frame.Text)
        && IsComponentLogEnabled()) {
        std::string flow;
        // Builds a compact list of kinds and heights, such as "text:12.5|img:80", for the trace
        // line below.
        for (const THtmlCellFlowFragment& fragment : content.FlowFragments) {
            if (!flow.empty())
                flow += "|";
            flow += fragment.Kind == mcfText ? "text:" : fragment.Kind == mcfImage ? "img:" : "nested:";
            flow += ShortNumber(fragment.Height);
        }
        char line[256];
        std::snprintf(line, sizeof line, "wide-struct-cell rect=%.2fx%.2f cellH=%.2f widthHint=%.2f content=%d nested=%d flow=",
            double(ACellRect.Width()), double(ACellRect.Height()), double(c.HeightPx), double(content.TextRect.Width()),
            Utf16Size(Trim(c.ContentHtml)), Utf16Size(Trim(c.NestedHtml)));
        WriteComponentLog(MailHtmlLogChannel, line + flow);
    }

    for (const THtmlCellContentFragment& fragment : content.Fragments) {
        // Drops a fragment whose rectangle is upside down. One of zero height still goes on,
        // whereas probing leaves it out.
        if (fragment.Rect.Top > fragment.Rect.Bottom)
            continue;
        switch (fragment.Kind) {
        case mcfText:
            // Styled runs win over the fragment's plain text, since they carry fonts, colours and
            // links that the text has lost.
            if (AContext.HasMeaningfulCellRuns(c.Runs))
                DrawCellParagraphs(AContext, ACanvas, c, fragment.Rect);
            else if (!IsBlank(fragment.Text))
                DrawCellParagraphs(AContext, ACanvas, PlainTextCell(AContext, c, fragment.Text), fragment.Rect);
            break;
        case mcfNestedHtml:
            AContext.DrawNestedHtml(ACanvas, fragment.Rect, fragment.Text);
            break;
        case mcfImage:
            DrawCellImage(AContext, ACanvas, c, fragment.Rect);
            break;
        }
    }
}

}

// Asks the context anew on each call and keeps no answer, so a change of consent applies from the
// next cell on.
bool MayLoadImageUrl(IHtmlTableImagePaintContext& AContext, const std::string& AUrl)
{
    if (AContext.IsRemoteUrl(AUrl))
        return AContext.AllowRemoteImages();
    return AContext.IsPermittedLocalImageUrl(AUrl);
}

std::string TrimCellTextLineBreaks(const std::string& AText)
{
    std::string_view text = Trim(AText);
    // Returns the byte length of the line break at the chosen end, or 0 if there is none: 1 for CR
    // or LF, 3 for U+2028 and U+2029 in UTF-8. CR LF is thus removed in two rounds.
    auto isBreak = [](std::string_view AView, bool AFront) -> size_t {
        if (AView.empty())
            return 0;
        const char c = AFront ? AView.front() : AView.back();
        if (c == '\n' || c == '\r')
            return 1;
        static const std::string_view lineSeparator = "\xE2\x80\xA8";
        static const std::string_view paragraphSeparator = "\xE2\x80\xA9";
        for (std::string_view separator : { lineSeparator, paragraphSeparator }) {
            // The size test must come first, because size() - 3 would wrap around for a shorter
            // view.
            if (AView.size() >= 3 && (AFront ? AView.substr(0, 3) : AView.substr(AView.size() - 3)) == separator)
                return 3;
        }
        return 0;
    };
    // Only the view shrinks, so no text is copied until the return. An emptied view yields 0,
    // which ends both loops. Breaks inside the text stay.
    for (size_t n = isBreak(text, true); n > 0; n = isBreak(text, true))
        text.remove_prefix(n);
    for (size_t n = isBreak(text, false); n > 0; n = isBreak(text, false))
        text.remove_suffix(n);
    return std::string(Trim(text));
}

void ScaleToMaxHeight(float AMaxHeight, float& AWidth, float& AHeight)
{
    if (AMaxHeight > 0 && AHeight > 0 && AHeight > AMaxHeight) {
        // The width needs the old height, so it is scaled before the height is overwritten: 400 by
        // 200 with a limit of 100 becomes 200 by 100. A limit of 0 means none, and images are not
        // enlarged.
        AWidth = static_cast<float>(double(AWidth) * AMaxHeight / AHeight);
        AHeight = AMaxHeight;
    }
}

THtmlCanvasTextAlign MapCellTextAlign(THtmlTextAlign AAlign)
{
    if (AAlign == mtaCenter)
        return hctaCenter;
    if (AAlign == mtaRight)
        return hctaTrailing;
    // Every other alignment, the automatic one included, is drawn as leading.
    return hctaLeading;
}

// Tells whether a rounded, filled box has a border of exactly its fill colour on all its edges.
// Such a border cannot be told from the fill, and the painter leaves it out.
bool HasBorderMatchingBackground(const THtmlLayoutCell& ACell)
{
    if (ACell.BorderWidth <= 0 || ACell.BorderRadius <= 0 || ACell.HasLinearGradient || (ACell.BackgroundColor >> 24) == 0)
        return false;
    // No edge bits at all stands for all four edges.
    const THtmlBorderEdges edges = ACell.BorderEdges == 0 ? AllBorderEdges : ACell.BorderEdges;
    bool compared = false;
    // Relies on the side enumerators running consecutively from top to left and serving as indexes
    // into the per-side arrays.
    for (int side = hbeTop; side <= hbeLeft; ++side) {
        if ((edges & BorderEdgeBit(static_cast<THtmlBorderEdge>(side))) == 0)
            continue;
        if (ACell.BorderSideWidths[static_cast<size_t>(side)] <= 0 && ACell.BorderWidth <= 0)
            continue;
        const TAlphaColor own = ACell.BorderSideColors[static_cast<size_t>(side)];
        // A side colour with zero alpha counts as not set and falls back to the common border
        // colour.
        const TAlphaColor colour = (own >> 24) != 0 ? own : ACell.BorderColor;
        if (colour != ACell.BackgroundColor)
            return false;
        compared = true;
    }
    return compared;
}

// Picks one colour for a button label, which is drawn in a single call. The last run with visible
// text and a colour that is not fully transparent wins; without one the cell's font colour stays.
TAlphaColor ResolveCellTextColor(const THtmlLayoutCell& ACell)
{
    TAlphaColor colour = ACell.FontColor;
    for (const THtmlLayoutRun& run : ACell.Runs) {
        std::string text = run.Text;
        // No-break spaces, two bytes in UTF-8, become plain spaces so that a run made of them
        // counts as blank. A red "Buy" followed by a blue no-break space stays red.
        for (size_t at = text.find("\xC2\xA0"); at != std::string::npos; at = text.find("\xC2\xA0"))
            text.replace(at, 2, " ");
        if (!IsBlank(text) && (run.FontColor >> 24) != 0)
            colour = run.FontColor;
    }
    return colour;
}

void PaintTableCell(IHtmlTableCellRenderContext* AContext, IHtmlCanvas& ACanvas, const TRectF& ACellRect,
    const std::string& AText, const THtmlLayoutCell& ACell, bool ABorderCollapse, const THtmlPaintTableCellMeta& AMeta,
    int32_t AIndex, const std::vector<TRectF>& ARects, const std::vector<THtmlPaintTableCellMeta>& AMetas,
    const std::vector<THtmlLayoutCell>& ACells)
{
    if (AContext == nullptr)
        return;
    // Created outside the try block, so the state is restored after the handler has run as well as
    // on normal return. Exceptions not derived from std::exception pass on to the caller.
    TCanvasStateGuard guard(ACanvas);
    try {
        PaintCellBody(*AContext, ACanvas, ACellRect, AText, ACell, ABorderCollapse, AMeta, AIndex, ARects, AMetas, ACells);
    } catch (const std::exception& error) {
        // One cell that fails to draw must not take the frame with it; its state is
        // restored by the guard and the failure traced.
        if (IsComponentLogEnabled())
            WriteComponentLog(MailHtmlLogChannel, std::string("table-cell paint failed: ") + error.what());
    }
}

// Follows the decisions of PaintCellBody without a canvas and appends to both lists, leaving
// earlier entries in place. ADepth is the nesting level of this table's markup.
void CollectTableCellSceneProbes(IHtmlTableCellRenderContext* AContext, const THtmlTableCellPaintInput& AItem,
    THtmlSceneProbes& ATextProbes, THtmlSceneProbes& AImageProbes, int ADepth)
{
    if (AContext == nullptr || AItem.CellItems == nullptr || AItem.CellRects == nullptr || AItem.TableCells == nullptr)
        return;
    IHtmlTableCellRenderContext& context = *AContext;
    const std::vector<THtmlLayoutCell>& cells = *AItem.CellItems;
    const std::vector<TRectF>& rects = *AItem.CellRects;
    const std::vector<THtmlPaintTableCellMeta>& metas = *AItem.TableCells;
    // The three lists are read in parallel, so the shortest one sets the limit.
    const size_t count = std::min({ cells.size(), rects.size(), metas.size() });
    for (size_t i = 0; i < count; ++i) {
        const THtmlLayoutCell& source = cells[i];
        if (source.VisibilityHidden || source.IsSpanContinuation)
            continue;
        // The list of display texts is optional and may be shorter than the cells; the cell's own
        // text steps in.
        const std::string text
            = AItem.Cells != nullptr && i < AItem.Cells->size() ? (*AItem.Cells)[i] : source.Text;
        TCellFrame frame
            = FrameCell(context, rects[i], text, source, metas[i], static_cast<int32_t>(i), rects, metas, cells);
        THtmlLayoutCell& c = frame.Cell;
        THtmlBitmap bitmap;
        const bool hasBitmap = CellBitmap(context, c, bitmap);
        THtmlPreparedTableCellContent content;
        if (!TryPrepareTableCellContent(context, c, frame.Text, frame.Rect, hasBitmap ? &bitmap : nullptr, content))
            continue;
        if (frame.Chrome && context.HasMeaningfulWhitespaceNormalizedText(frame.Text)) {
            // One probe stands for the whole button, matching the single line that painting draws.
            AddTextSceneProbe(ATextProbes, std::string(Trim(frame.Text)), c.LinkHref, content.InnerRect);
            continue;
        }
        // Joins the text of all runs and trims the result. If the runs are not meaningful or join
        // to nothing visible, the trimmed fallback is used.
        auto runsText = [&](const std::string& AFallback) {
            std::string joined;
            if (context.HasMeaningfulCellRuns(c.Runs)) {
                for (const THtmlLayoutRun& run : c.Runs)
                    joined += run.Text;
                joined = std::string(Trim(joined));
            }
            return joined.empty() ? std::string(Trim(AFallback)) : joined;
        };
        for (const THtmlCellContentFragment& fragment : content.Fragments) {
            if (fragment.Rect.Width() <= 0 || fragment.Rect.Height() <= 0)
                continue;
            if (fragment.Kind == mcfImage) {
                const TRectF box = ImageBox(context, c, fragment.Rect, hasBitmap ? &bitmap : nullptr);
                AddImageSceneProbe(AImageProbes, c.ImageAlt, std::string(), c.ImageUrl, c.LinkHref, box);
            } else if (fragment.Kind == mcfNestedHtml) {
                // Nested markup reports into the same two lists, one level deeper: a cell at depth
                // 0 passes on 1.
                if (!IsBlank(fragment.Text))
                    context.CollectNestedSceneProbes(fragment.Text, fragment.Rect, ATextProbes, AImageProbes, ADepth + 1);
            } else {
                const bool runs = context.HasMeaningfulCellRuns(c.Runs);
                if (runs || context.HasMeaningfulWhitespaceNormalizedText(fragment.Text)) {
                    const THtmlLayoutCell paragraphs = runs ? c : PlainTextCell(context, c, fragment.Text);
                    float total = 0;
                    const std::vector<THtmlTextLayoutToken> tokens
                        = context.BuildExportTextTokens(context.BuildCellParagraphTokens(paragraphs, fragment.Rect, total));
                    // Without tokens the text is still reported once, with the whole fragment as
                    // its rectangle and the cell's link.
                    if (tokens.empty()) {
                        AddTextSceneProbe(ATextProbes, runsText(fragment.Text), c.LinkHref, fragment.Rect);
                        continue;
                    }
                    // Tokens carry their own link and rectangle, so a paragraph with several links
                    // gives separate probes, and an image inside the text goes to the image list.
                    for (const THtmlTextLayoutToken& token : tokens) {
                        if (token.Kind == mlrImage)
                            AddImageSceneProbe(AImageProbes, token.Object().ImageAlt, std::string(),
                                token.Object().ImageKey, token.LinkHref, token.Rect);
                        else
                            AddTextSceneProbe(ATextProbes, token.Text, token.LinkHref, token.Rect);
                    }
                } else {
                    AddTextSceneProbe(ATextProbes, runsText(fragment.Text), c.LinkHref, fragment.Rect);
                }
            }
        }
    }
}

}
