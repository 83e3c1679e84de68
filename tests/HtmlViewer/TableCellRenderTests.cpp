// Painting table cells and rows through a fake render context and a recording canvas:
// images only with consent (blocked remote images are never queued and get their
// placeholder; local files only when the viewer put them in place), borders, spans,
// compact buttons, trace lines, the canvas state restored on every path (a throwing
// draw included), the row chrome rules and the scene probes of cells.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "HtmlViewer/Scene/TableCellRender.h"
#include "HtmlViewer/Scene/TableRowChrome.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "RecordingCanvas.h"
#include "TableTestContexts.h"

namespace {

using namespace HtmlViewer;
using HtmlViewerTests::DoubleHasMeaningfulText;
using HtmlViewerTests::DoubleIsBlank;
using HtmlViewerTests::TRecordingCanvas;

// Stands in for both the cell and the row painter's context. Public fields of the first kind are
// switches set by a test; the others record what the painter asked for. Sizes are fixed numbers,
// so expected rectangles can be worked out by hand.
class TFakeRenderContext : public IHtmlTableCellRenderContext, public IHtmlTableRowPaintContext {
public:
    // Consent is refused unless a test grants it, so a forgotten setting shows up as a blocked
    // image.
    bool RemoteAllowed = false;
    std::set<std::string> PermittedLocal; // besides data: URLs
    std::map<std::string, THtmlBitmap> Bitmaps;
    std::vector<std::string> Queued;
    std::vector<std::string> Placeholders;
    std::vector<std::string> Fallbacks;
    int MissingIcons = 0;
    int Shadows = 0;
    std::vector<std::string> Nested;
    // Makes DrawNestedHtml throw, to check that the canvas state is put back when painting breaks
    // off.
    bool ThrowInNested = false;
    bool CompactAction = false;
    // Targets in call order, so a test can see which area a background was fitted to.
    std::vector<TRectF> FittedTargets;

    // Flow context.
    std::string MakeCellHeightKey(const THtmlLayoutCell& ACell, float AWidth) override
    {
        // Fields left out here, such as the runs, do not tell cells apart: two cells that differ
        // in nothing else get the same key.
        return "k|" + ACell.Text + "|" + ACell.ImageUrl + "|" + ACell.NestedHtml + "|" + std::to_string(AWidth) + "|"
            + std::to_string(ACell.PaddingTop);
    }
    std::string MakeCellHeightWithBitmapKey(const THtmlLayoutCell& ACell, float AWidth, const THtmlBitmap* ABitmap) override
    {
        // Keeps measurements with a bitmap apart from those without; which bitmap it is does not
        // enter the key.
        return MakeCellHeightKey(ACell, AWidth) + (ABitmap ? "|bmp" : "");
    }
    // Reports a miss each time, so no height measured for one cell can be reused for another in
    // these tests.
    bool TryGetMeasureCacheValue(const std::string&, float&) override { return false; }
    void StoreMeasureCacheValue(const std::string&, float) override {}
    bool IsExplicitSpacerCell(const THtmlLayoutCell&) override { return false; }
    std::string GetCellStructuredHtml(const THtmlLayoutCell& ACell) override { return ACell.NestedHtml; }
    // Nested markup that is not blank replaces the other content of the cell.
    bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell&, const std::string& AHtml) override { return !DoubleIsBlank(AHtml); }
    int32_t CountHtmlMarker(const std::string& AHtml, const std::string& AMarker, int32_t AStop) override
    {
        // Goes to the real routine, so the marker count is not faked.
        return CountHtmlMarkerOccurrences(AHtml, AMarker, AStop);
    }
    float ResolveCellImageWidthHint(const THtmlLayoutCell& ACell, float) override { return ACell.ImageWidth; }
    float ResolveCellImageContentWidth(const THtmlLayoutCell&, float AWidth) override { return AWidth; }
    float ComputeRenderedImageHeight(const std::string&, const THtmlBitmap*, float, float AKnownHeight, float, bool) override
    {
        // Hands back the height the cell declares, which makes ImageCell 50 high whether or not a
        // bitmap is loaded.
        return AKnownHeight;
    }
    bool HasMeaningfulWhitespaceNormalizedText(const std::string& AText) override { return DoubleHasMeaningfulText(AText); }
    bool HasMeaningfulCellRuns(const std::vector<THtmlLayoutRun>& ARuns) override
    {
        // A run that is not text counts by its kind alone; a text run has to hold something
        // besides white space.
        for (const THtmlLayoutRun& run : ARuns)
            if (run.Kind != mlrText || DoubleHasMeaningfulText(run.Text))
                return true;
        return false;
    }
    float MeasureCellParagraphsHeight(const THtmlLayoutCell&, float) override { return 20; }
    THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell&, const std::string& AText) override
    {
        THtmlLayoutRun run;
        run.Text = AText;
        return run;
    }
    std::string BuildCellInheritedNestedHtml(const THtmlLayoutCell&, const std::string& AHtml) override { return AHtml; }
    float MeasureNestedHtmlLayoutHeight(const std::string&, float) override { return 30; }
    // Chrome context.
    std::string BuildCellPlainText(const THtmlLayoutCell& ACell) override { return ACell.Text; }
    bool IsCompactActionCell(const THtmlLayoutCell&) override { return CompactAction; }
    bool HasCompactActionLinkChrome(const THtmlLayoutCell&) override { return false; }
    float MeasureTextWidth(const std::string& AText, float, THtmlFontStyles, const std::string&, float) override
    {
        // 8 px for each byte, not for each character: a non-breaking space in UTF-8 counts as 16.
        return 8.0f * static_cast<float>(AText.size());
    }
    // Token drawing and images.
    bool IsRectVisible(const TRectF&) override { return true; }
    bool AllowRemoteImages() override { return RemoteAllowed; }
    bool IsRemoteUrl(const std::string& AUrl) override
    {
        return AUrl.rfind("http://", 0) == 0 || AUrl.rfind("https://", 0) == 0 || AUrl.rfind("//", 0) == 0;
    }
    bool IsPermittedLocalImageUrl(const std::string& AUrl) override
    {
        // Data URLs pass by their prefix; anything else must equal an entry of the set exactly.
        return AUrl.rfind("data:", 0) == 0 || PermittedLocal.count(AUrl) != 0;
    }
    bool TryGetCachedBitmap(const std::string& AUrl, THtmlBitmap& ABitmap) override
    {
        auto it = Bitmaps.find(AUrl);
        if (it == Bitmaps.end())
            return false;
        ABitmap = it->second;
        return true;
    }
    // Records the request and loads nothing. The bitmap stays missing until a test puts it into
    // Bitmaps.
    void QueueImageLoad(const std::string& AUrl) override { Queued.push_back(AUrl); }
    TRectF FitBitmapRect(int, int, const TRectF& ATarget, const THtmlBackgroundLayer&) override
    {
        // The target is returned unchanged, so the drawn rectangle equals the area the painter
        // passed in.
        FittedTargets.push_back(ATarget);
        return ATarget;
    }
    void DrawBackgroundBitmapClipped(IHtmlCanvas& ACanvas, const THtmlBitmap& ABitmap, const TRectF& AClip,
        const TRectF& ABase, THtmlBackgroundRepeatKind) override
    {
        // Save and restore are paired here, so a depth other than zero after painting cannot come
        // from this method. The clip goes in between so that it ends with the restore.
        ACanvas.SaveState();
        ACanvas.IntersectClipRect(AClip);
        ACanvas.DrawBitmap(ABitmap, { 0, 0, float(ABitmap.Width()), float(ABitmap.Height()) }, ABase, 1, false);
        ACanvas.RestoreState();
    }
    void DrawSoftShadow(IHtmlCanvas&, const TRectF&, float) override { ++Shadows; }
    void DrawImagePlaceholder(IHtmlCanvas&, const TRectF&, const std::string& AMessage) override
    {
        Placeholders.push_back(AMessage);
    }
    void DrawBrowserImageFallback(IHtmlCanvas&, const TRectF&, const std::string& AAlt, TAlphaColor, float,
        const std::string&) override
    {
        Fallbacks.push_back(AAlt);
    }
    void DrawMissingImageIcon(IHtmlCanvas&, const TRectF&) override { ++MissingIcons; }
    void DrawNestedHtml(IHtmlCanvas& ACanvas, const TRectF&, const std::string& AHtml) override
    {
        // Throws before its own SaveState and before Nested is filled, so any state left open
        // belongs to the caller, and an empty Nested shows that the drawing was cut short.
        if (ThrowInNested)
            throw std::runtime_error("nested layout failed");
        ACanvas.SaveState();
        ACanvas.RestoreState();
        Nested.push_back(AHtml);
    }
    void CollectNestedSceneProbes(const std::string&, const TRectF& ARect, THtmlSceneProbes& ATextProbes,
        THtmlSceneProbes&, int ADepth) override
    {
        // Writes the depth into the probe's text, which lets a test read the level the caller
        // passed.
        AddTextSceneProbe(ATextProbes, "nested@" + std::to_string(ADepth), "", ARect);
    }
    void ComputeRenderedImageDimensions(const THtmlBitmap*, float AKnownWidth, float AKnownHeight, float, bool,
        float& AWidth, float& AHeight) override
    {
        AWidth = AKnownWidth;
        AHeight = AKnownHeight;
    }
    std::vector<THtmlTextLayoutToken> BuildCellParagraphTokens(const THtmlLayoutCell& ACell, const TRectF& ARect,
        float& ATotalHeight) override
    {
        std::vector<THtmlTextLayoutToken> tokens;
        // One token for each run, 8 px a byte wide and 20 high. All start at the left edge, since
        // these tests do not look at the position of words.
        for (const THtmlLayoutRun& run : ACell.Runs) {
            THtmlTextLayoutToken token;
            token.Text = run.Text;
            token.Rect = { ARect.Left, ARect.Top, ARect.Left + 8.0f * run.Text.size(), ARect.Top + 20 };
            token.FontColor = 0xFF000000;
            token.LinkHref = ACell.LinkHref;
            token.FontSize = 13;
            tokens.push_back(token);
        }
        // Without runs there is no line, and the height is 0 instead of 20.
        ATotalHeight = tokens.empty() ? 0 : 20;
        return tokens;
    }
    std::vector<THtmlTextLayoutToken> BuildExportTextTokens(const std::vector<THtmlTextLayoutToken>& ATokens) override
    {
        return ATokens;
    }
};

// A declared size of 100 by 50, so the layout is the same before and after the bitmap arrives.
THtmlLayoutCell ImageCell(const std::string& AUrl, const std::string& AAlt = "")
{
    THtmlLayoutCell cell;
    cell.ImageUrl = AUrl;
    cell.ImageAlt = AAlt;
    cell.ImageWidth = 100;
    cell.ImageHeight = 50;
    return cell;
}

// Keeps one context and one canvas over several Cell calls, so their records add up; a test that
// wants to count a single cell uses a second TPaint.
struct TPaint {
    TFakeRenderContext Context;
    TRecordingCanvas Canvas;
    void Cell(const THtmlLayoutCell& ACell, const TRectF& ARect = { 0, 0, 300, 100 }, bool ACollapse = false,
        const std::string& AText = "")
    {
        // The painter looks a cell up among its neighbours by index, so a lone cell is wrapped in
        // lists of one and painted as index 0.
        const std::vector<THtmlLayoutCell> cells = { ACell };
        const std::vector<TRectF> rects = { ARect };
        const std::vector<THtmlPaintTableCellMeta> metas(1);
        PaintTableCell(&Context, Canvas, ARect, AText, ACell, ACollapse, metas[0], 0, rects, metas, cells);
        // Checked after each cell painted this way: every SaveState must have been matched,
        // whichever path the painter took.
        EXPECT_EQ(Canvas.Depth, 0) << "canvas state left open";
    }
};

TEST(TableCellRender, BlockedRemoteImagesAreNeverQueued)
{
    TPaint paint;
    paint.Cell(ImageCell("https://tracker.example/pixel.png", "Logo"));
    paint.Cell(ImageCell("https://tracker.example/hero.png"));
    // A background takes another route than the cell's own image, and consent has to hold there as
    // well.
    THtmlLayoutCell background;
    background.BackgroundImageUrl = "https://tracker.example/bg.png";
    background.Text = "x";
    paint.Cell(background);
    EXPECT_TRUE(paint.Context.Queued.empty());
    // The alternative text is shown where there is one, the standard message otherwise. The
    // blocked background adds no entry.
    EXPECT_EQ(paint.Context.Placeholders, std::vector<std::string>({ "Logo", BlockedImageMessage }));
    EXPECT_TRUE(paint.Canvas.Of("bitmap").empty());
}

TEST(TableCellRender, AllowedRemoteImagesLoadWithTheirFallback)
{
    TPaint paint;
    paint.Context.RemoteAllowed = true;
    paint.Cell(ImageCell("https://example.com/hero.png"));
    paint.Cell(ImageCell("https://example.com/logo.png", "Logo"));
    EXPECT_EQ(paint.Context.Queued, std::vector<std::string>({ "https://example.com/hero.png", "https://example.com/logo.png" }));
    // With consent the wait is bridged by the fallback and not by the placeholder: the loading
    // message without alternative text, the text itself with it.
    EXPECT_EQ(paint.Context.Fallbacks, std::vector<std::string>({ LoadingImageMessage, "Logo" }));
    EXPECT_TRUE(paint.Context.Placeholders.empty());

    // once loaded, the bitmap is drawn in the box aligned in the fragment
    paint.Context.Bitmaps["https://example.com/hero.png"] = THtmlBitmap::Create(100, 50);
    // Emptied so that the next check covers the repainted cell alone.
    paint.Context.Queued.clear();
    THtmlLayoutCell centred = ImageCell("https://example.com/hero.png");
    centred.Align = mtaCenter;
    paint.Cell(centred);
    // A bitmap found in the cache must not be requested again at each repaint.
    EXPECT_TRUE(paint.Context.Queued.empty());
    ASSERT_EQ(paint.Canvas.Of("bitmap").size(), 1u);
    // Centring 100 px in a width of 300 leaves (300 - 100) / 2 = 100 on the left, so the box runs
    // from 100 to 200.
    EXPECT_EQ(paint.Canvas.Of("bitmap")[0].Rect, (TRectF { 100, 0, 200, 50 }));
}

TEST(TableCellRender, LocalImagesLoadOnlyWhenTheViewerPutThemInPlace)
{
    TPaint paint;
    paint.Context.PermittedLocal = { "file:///tmp/velmora-attachments/a1/logo.png" };
    paint.Cell(ImageCell("file:///tmp/velmora-attachments/a1/logo.png"));
    EXPECT_EQ(paint.Context.Queued, std::vector<std::string>({ "file:///tmp/velmora-attachments/a1/logo.png" }));
    // A permitted image that is not loaded yet and has no alternative text is marked with the
    // missing-image icon.
    EXPECT_EQ(paint.Context.MissingIcons, 1);
    paint.Cell(ImageCell("data:image/png;base64,iVBORw0KGgo="));
    EXPECT_EQ(paint.Context.Queued.size(), 2u);

    // Paths and file: URLs written into the mail are never opened, remote consent or not.
    paint.Context.Queued.clear();
    // Switched on to show that consent to remote images does not extend to local paths.
    paint.Context.RemoteAllowed = true;
    for (const char* url : { "file:///dev/zero", "/home/user/.ssh/id_rsa", "../../etc/passwd", "file:///tmp/fifo" })
        paint.Cell(ImageCell(url));
    // Has alternative text, so it goes to Fallbacks and does not raise the icon count.
    paint.Cell(ImageCell("file:///dev/urandom", "Photo"));
    THtmlLayoutCell background;
    background.Text = "x";
    background.BackgroundImageUrl = "file:///dev/zero";
    // A refused background is left out silently: neither the six icons nor the single fallback
    // below include it.
    paint.Cell(background);
    EXPECT_TRUE(paint.Context.Queued.empty());
    EXPECT_EQ(paint.Context.MissingIcons, 6); // the two permitted images above, then the four paths
    EXPECT_EQ(paint.Context.Fallbacks, std::vector<std::string>({ "Photo" }));
}

TEST(TableCellRender, BordersMatchingTheFillAreNotStroked)
{
    THtmlLayoutCell cell;
    cell.BackgroundColor = 0xFF2266AA;
    // The same value as the fill: a stroke in this colour would not be seen, so the painter drops
    // it.
    cell.BorderColor = 0xFF2266AA;
    cell.BorderWidth = 2;
    cell.BorderRadius = 8;
    cell.BorderEdges = AllBorderEdges;
    EXPECT_TRUE(HasBorderMatchingBackground(cell));
    TPaint paint;
    paint.Cell(cell);
    EXPECT_EQ(paint.Canvas.Of("rect").size(), 1u);
    EXPECT_TRUE(paint.Canvas.Of("stroke").empty());
    cell.BorderColor = 0xFF000000;
    EXPECT_FALSE(HasBorderMatchingBackground(cell));
    // A new recorder, because the first one already holds the calls for the matching colours.
    TPaint other;
    other.Cell(cell);
    EXPECT_EQ(other.Canvas.Of("stroke").size(), 1u);
}

TEST(TableCellRender, CollapsedBordersAreStrokedAtHalfWidth)
{
    // Widths 1 and 3 become 0.5 and 1.5, so the half is neither rounded to whole pixels nor raised
    // to a minimum of 1.
    for (auto [width, expected] : { std::pair { 1.0f, 0.5f }, std::pair { 3.0f, 1.5f } }) {
        THtmlLayoutCell cell;
        cell.BorderColor = 0xFF000000;
        cell.BorderWidth = width;
        cell.BorderEdges = AllBorderEdges;
        TPaint paint;
        paint.Cell(cell, { 0, 0, 100, 40 }, true);
        ASSERT_EQ(paint.Canvas.Of("stroke").size(), 1u);
        EXPECT_FLOAT_EQ(paint.Canvas.Of("stroke")[0].Thickness, expected);
        TPaint separate;
        // The same cell without collapsing keeps its full width; the halving depends on the flag
        // alone.
        separate.Cell(cell, { 0, 0, 100, 40 }, false);
        EXPECT_FLOAT_EQ(separate.Canvas.Of("stroke")[0].Thickness, width);
    }
}

TEST(TableCellRender, SpanContinuationsPaintTheirBoxOnly)
{
    THtmlLayoutCell cell;
    // The part of a spanning cell that continues: background and border are painted, while the
    // nested table is skipped so that it is not drawn twice.
    cell.IsSpanContinuation = true;
    cell.BackgroundColor = 0xFFEEEEEE;
    cell.BorderColor = 0xFF000000;
    cell.BorderWidth = 1;
    cell.BorderEdges = AllBorderEdges;
    cell.NestedHtml = "<table><tr><td>inner</td></tr></table>";
    TPaint paint;
    paint.Cell(cell);
    EXPECT_EQ(paint.Canvas.Of("rect").size(), 1u);
    EXPECT_EQ(paint.Canvas.Of("stroke").size(), 1u);
    EXPECT_TRUE(paint.Context.Nested.empty());
    // The same cell as an ordinary one draws its nested table, which shows that the flag made the
    // difference.
    cell.IsSpanContinuation = false;
    TPaint own;
    own.Cell(cell);
    EXPECT_EQ(own.Context.Nested.size(), 1u);
}

std::vector<std::string> Trace;
void CollectCellTrace(const std::string&, const std::string& AText)
{
    Trace.push_back(AText);
}
bool CellTraceOn()
{
    return true;
}

TEST(TableCellRender, ThinBackgroundTrace)
{
    Trace.clear();
    ComponentLogSink = &CollectCellTrace;
    ComponentLogEnabledPredicate = &CellTraceOn;
    THtmlLayoutCell cell;
    cell.BackgroundColor = 0xFF00FF00;
    // A height of 2 against a painted height of 30 is the mismatch the trace reports.
    cell.HeightPx = 2;
    TPaint paint;
    paint.Cell(cell, { 0, 0, 50, 30 }, false, "  spacer  ");
    // With a rectangle of 6 the cell logs nothing, so one line is expected from the two calls.
    paint.Cell(cell, { 0, 0, 50, 6 });
    // The hooks are removed before the first ASSERT, which would otherwise leave the test with
    // them still set.
    ComponentLogSink = nullptr;
    ComponentLogEnabledPredicate = nullptr;
    ASSERT_EQ(Trace.size(), 1u);
    // The whole line is compared: sizes with two decimals, the colour as lower-case hexadecimal,
    // and the text trimmed of its outer spaces.
    EXPECT_EQ(Trace[0],
        "thin-bg-cell paint rect=50.00x30.00 cellH=2.00 row=0 col=0 span=1 bg=ff00ff00 text=\"spacer\" nested=0 content=0 runs=0");
}

TEST(TableCellRender, CanvasIsRestoredOnEveryPath)
{
    TPaint paint;
    THtmlLayoutCell hidden;
    hidden.VisibilityHidden = true;
    paint.Cell(hidden);
    THtmlLayoutCell padded; // preparation fails: paddings larger than the cell
    // 80 + 80 = 160 does not fit the 100 px of the default rectangle, so no room is left for
    // content.
    padded.PaddingTop = 80;
    padded.PaddingBottom = 80;
    padded.OverflowHidden = true;
    paint.Cell(padded);
    THtmlLayoutCell nested;
    nested.NestedHtml = "<table><tr><td>x</td></tr></table>";
    nested.BackgroundColor = 0xFFFFFFFF;
    nested.OverflowHidden = true;
    // The exception must end inside PaintTableCell: if it got out, the test would fail before the
    // depth check in Cell was reached.
    paint.Context.ThrowInNested = true;
    paint.Cell(nested); // the nested painter throws after the clip was narrowed
    EXPECT_TRUE(paint.Context.Nested.empty());
    // The hidden cell contributes no clip. The other two narrow it for their hidden overflow, and
    // the depth check shows that each was undone.
    EXPECT_EQ(paint.Canvas.Of("clip").size(), 2u); // the padded cell's and the nested cell's

    // without a context nothing is drawn and the canvas is not touched
    TRecordingCanvas canvas;
    // One default element each, so that index 0 is valid and the missing context is the single
    // reason for drawing nothing.
    const std::vector<THtmlLayoutCell> cells(1);
    const std::vector<TRectF> rects(1);
    const std::vector<THtmlPaintTableCellMeta> metas(1);
    PaintTableCell(nullptr, canvas, { 0, 0, 10, 10 }, "", cells[0], false, metas[0], 0, rects, metas, cells);
    EXPECT_TRUE(canvas.Calls.empty());
    EXPECT_EQ(canvas.Depth, 0);
}

TEST(TableCellRender, CompactButtonsDrawOneCentredLine)
{
    TPaint paint;
    // Forces the button path, which the fake does not work out from the cell itself.
    paint.Context.CompactAction = true;
    THtmlLayoutCell button;
    button.Text = "\n Jetzt kaufen \n";
    button.SectionKind = mlsCta;
    button.BackgroundColor = 0xFF0066CC;
    button.FontColor = 0xFF111111;
    THtmlLayoutRun first;
    first.Text = "Jetzt ";
    first.FontColor = 0xFFFF0000;
    THtmlLayoutRun second;
    second.Text = "kaufen";
    second.FontColor = 0xFFFFFFFF;
    THtmlLayoutRun blank;
    blank.Text = "\xC2\xA0";
    // A colour on a run of nothing but a non-breaking space must not win, although it is the last
    // run.
    blank.FontColor = 0xFF00FF00;
    button.Runs = { first, second, blank };
    // White comes from the last run with visible text. Red loses because it comes earlier, and the
    // cell's own colour because a run names one.
    EXPECT_EQ(ResolveCellTextColor(button), 0xFFFFFFFFu);
    paint.Cell(button, { 0, 0, 200, 60 });
    const auto texts = paint.Canvas.Of("text");
    // The runs are merged into one call; drawing them one by one would give several entries, each
    // with its own colour.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text, "Jetzt kaufen");
    EXPECT_EQ(texts[0].Color, 0xFFFFFFFFu);
    EXPECT_EQ(texts[0].Align, hctaLeading);
    EXPECT_FLOAT_EQ(texts[0].FontSize, 13);
}

TEST(TableCellRender, SmallRoutines)
{
    // The byte sequences are U+2028 and U+2029, the line and paragraph separators; they are
    // trimmed at both ends along with CR, LF and spaces.
    EXPECT_EQ(TrimCellTextLineBreaks(" \r\n\xE2\x80\xA8 Label \xE2\x80\xA9\n "), "Label");
    float w = 200;
    float h = 100;
    // The height of 100 has to come down to 50, a factor of 0.5, and the width follows from 200 to
    // 100 so that the proportions stay.
    ScaleToMaxHeight(50, w, h);
    EXPECT_FLOAT_EQ(w, 100);
    EXPECT_FLOAT_EQ(h, 50);
    EXPECT_EQ(MapCellTextAlign(mtaRight), hctaTrailing);
    // Justified text has no counterpart of its own here and is drawn from the leading edge.
    EXPECT_EQ(MapCellTextAlign(mtaJustify), hctaLeading);
}

TEST(TableCellRender, CellProbes)
{
    TFakeRenderContext context;
    // All empty, so the text of the first probe has to come from the cell.
    std::vector<std::string> texts = { "", "", "" };
    THtmlLayoutCell text;
    text.Text = "Hello";
    text.LinkHref = "https://example.com";
    THtmlLayoutCell image = ImageCell("https://example.com/a.png", "Alt");
    THtmlLayoutCell nested;
    nested.NestedHtml = "<table><tr><td>x</td></tr></table>";
    std::vector<THtmlLayoutCell> cells = { text, image, nested };
    std::vector<TRectF> rects = { { 0, 0, 100, 40 }, { 100, 0, 300, 60 }, { 0, 60, 300, 100 } };
    std::vector<THtmlPaintTableCellMeta> metas(3);
    // Holds the addresses of the lists and not copies, so they must live until the probes are
    // collected.
    THtmlTableCellPaintInput item { &texts, &cells, &rects, &metas, false };
    THtmlSceneProbes textProbes;
    THtmlSceneProbes imageProbes;
    // Started at depth 2, the nested cell is probed one level down, which is why its text below
    // reads nested@3.
    CollectTableCellSceneProbes(&context, item, textProbes, imageProbes, 2);
    ASSERT_EQ(textProbes.size(), 2u);
    EXPECT_EQ(textProbes[0].Text, "Hello");
    EXPECT_EQ(textProbes[0].Url, "https://example.com");
    EXPECT_EQ(textProbes[1].Text, "nested@3");
    ASSERT_EQ(imageProbes.size(), 1u);
    EXPECT_EQ(imageProbes[0].ImageAlt, "Alt");
    EXPECT_EQ(imageProbes[0].ImageKey, "https://example.com/a.png");
    // The image's own box of 100 by 50 at the top left of the cell, not the cell's full 200 by 60.
    EXPECT_EQ(imageProbes[0].Rect, (TRectF { 100, 0, 200, 50 }));
    EXPECT_TRUE(context.Queued.empty()); // probing loads nothing
}

TEST(SceneProbes, MeaningfulTextAndTheAreaRule)
{
    // Non-breaking spaces count as blank in the same way as ordinary white space.
    EXPECT_FALSE(IsMeaningfulProbeText("\xC2\xA0\xC2\xA0\xC2\xA0\n"));
    THtmlSceneProbes probes;
    AddTextSceneProbe(probes, "\xC2\xA0 a \xC2\xA0", "", { 0, 0, 10, 10 });
    ASSERT_EQ(probes.size(), 1u);
    // The spaces take part in the decision but are not removed: the probe keeps the text as it was
    // given.
    EXPECT_EQ(probes[0].Text, "\xC2\xA0 a \xC2\xA0");
    // An area of 0.25 * 0.125 = 0.03125 is too small and adds nothing; 0.25 * 0.25 = 0.0625 in the
    // next call is enough.
    AddTextSceneProbe(probes, "link", "u", { 0, 0, 0.25f, 0.125f });
    EXPECT_EQ(probes.size(), 1u);
    AddTextSceneProbe(probes, "link", "u", { 0, 0, 0.25f, 0.25f });
    EXPECT_EQ(probes.size(), 2u);
    THtmlSceneProbes images;
    AddImageSceneProbe(images, "", "", "", "https://example.com", { 0, 0, 10, 10 });
    // With every string empty the probe would identify nothing, so it is dropped despite its large
    // area. The call before it is kept for its link alone.
    AddImageSceneProbe(images, "", "", "", "", { 0, 0, 100, 100 });
    EXPECT_EQ(images.size(), 1u);
    THtmlTextLayoutToken a;
    a.Text = "Hel";
    a.Rect = { 0, 0, 24, 20 };
    a.FontSize = 13;
    // Copied so that both tokens have the same style; with touching rectangles, 24 to 24, they can
    // be read as one piece of text.
    THtmlTextLayoutToken b = a;
    b.Text = "lo";
    b.Rect = { 24, 0, 40, 20 };
    THtmlTextLayoutToken picture;
    picture.Kind = mlrImage;
    picture.MutableObject().ImageKey = "i.png";
    picture.LinkHref = "https://example.com";
    picture.Rect = { 40, 0, 60, 20 };
    THtmlSceneProbes textProbes;
    THtmlSceneProbes imageProbes;
    // The first argument is a plain text that must give way when there are tokens to read from.
    CollectTextTokenSceneProbes("ignored", "", { 0, 0, 60, 20 }, { a, b, picture }, textProbes, imageProbes);
    ASSERT_EQ(textProbes.size(), 1u);
    EXPECT_EQ(textProbes[0].Text, "Hello");
    // The joined probe covers both tokens, 0 to 40, and stops before the picture.
    EXPECT_EQ(textProbes[0].Rect, (TRectF { 0, 0, 40, 20 }));
    ASSERT_EQ(imageProbes.size(), 1u);
    // The token's own link is used, since the call passes an empty one.
    EXPECT_EQ(imageProbes[0].Url, "https://example.com");
    EXPECT_TRUE(imageProbes[0].ImageCaption.empty());
}

// --- Row chrome ------------------------------------------------------------------------

TEST(TableRowChrome, CardRowsAreRaisedOutsidePresentationTables)
{
    THtmlPaintTableRow card;
    card.SectionKind = mlsCard;
    EXPECT_FLOAT_EQ(ResolveRowCornerRadius(card), 4);
    EXPECT_TRUE(RowHasSoftShadow(card));
    // Inside a presentation table the card loses both radius and shadow, although its section kind
    // is unchanged.
    card.TableIsPresentation = true;
    EXPECT_FLOAT_EQ(ResolveRowCornerRadius(card), 0);
    EXPECT_FALSE(RowHasSoftShadow(card));

    TFakeRenderContext context;
    TRecordingCanvas canvas;
    THtmlPaintTableRow round;
    round.BorderRadius = 50;
    round.BackgroundColor = 0x00FFFFFF; // alpha 0 but not zero: still filled
    round.BorderWidth = 1;
    round.BorderColor = 0xFF000000;
    PaintTableRowChrome(&context, canvas, { 0, 0, 200, 20 }, round, {});
    ASSERT_EQ(canvas.Of("rect").size(), 1u);
    // The radius of 50 is limited to half the shorter side: the row is 20 high, so 10. The stroke
    // has to use the same limit or it would leave the filled shape.
    EXPECT_FLOAT_EQ(canvas.Of("rect")[0].Radius, 10);
    ASSERT_EQ(canvas.Of("stroke").size(), 1u);
    EXPECT_FLOAT_EQ(canvas.Of("stroke")[0].Radius, 10);
    // The fill comes before the stroke; the other way round it would cover the inner part of the
    // border.
    EXPECT_EQ(canvas.Calls.front().Kind, "rect");

    TRecordingCanvas untouched;
    PaintTableRowChrome(nullptr, untouched, { 0, 0, 200, 20 }, round, {});
    EXPECT_TRUE(untouched.Calls.empty());
}

TEST(TableRowChrome, TableWideBackgroundsAndConsent)
{
    TFakeRenderContext context;
    context.RemoteAllowed = true;
    context.Bitmaps["https://example.com/bg.png"] = THtmlBitmap::Create(30, 30);
    THtmlPaintTableRow row;
    row.BackgroundImageKey = "https://example.com/bg.png";
    // The image is laid out over the whole table, and each row shows its own slice of it.
    row.BackgroundLayerSpansTable = true;
    TRecordingCanvas canvas;
    const TRectF all { 0, 0, 300, 90 };
    for (int i = 0; i < 3; ++i)
        PaintTableRowChrome(&context, canvas, { 0, 30.0f * i, 300, 30.0f * (i + 1) }, row, all);
    ASSERT_EQ(context.FittedTargets.size(), 3u);
    // Every row fits the image to the full table of 300 by 90. Fitting it to the row instead would
    // start the picture afresh in each one.
    for (const TRectF& target : context.FittedTargets)
        EXPECT_EQ(target, all);
    const auto clips = canvas.Of("clip");
    ASSERT_EQ(clips.size(), 3u);
    // The clip is what differs between rows: the second shows the strip from 30 to 60.
    EXPECT_EQ(clips[1].Rect, (TRectF { 0, 30, 300, 60 }));

    // A new context without consent and without bitmaps. The remote address is refused for lack of
    // consent, the file path because it is not a permitted one, and neither is queued or drawn.
    TFakeRenderContext blocked;
    TRecordingCanvas other;
    PaintTableRowChrome(&blocked, other, { 0, 0, 300, 30 }, row, {});
    THtmlPaintTableRow local;
    local.BackgroundImageKey = "file:///dev/zero";
    PaintTableRowChrome(&blocked, other, { 0, 0, 300, 30 }, local, {});
    EXPECT_TRUE(blocked.Queued.empty());
    EXPECT_TRUE(other.Of("bitmap").empty());
}

}
