#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TokenDrawing.h"

#include "RecordingCanvas.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace HtmlViewer;
using HtmlViewerTests::TCanvasCall;
using HtmlViewerTests::TRecordingCanvas;

namespace {

// A draw context that logs what it is asked; images under "http" are remote.
class TFakeDrawContext final : public IHtmlTextPaintItemDrawContext {
public:
    bool AllowRemote = false;
    bool Visible = true;
    std::map<std::string, THtmlBitmap> Cached;
    std::vector<std::string> Log;

    bool IsRectVisible(const TRectF&) override { return Visible; }
    bool TryGetCachedBitmap(const std::string& AUrl, THtmlBitmap& ABitmap) override
    {
        Log.push_back("get " + AUrl);
        const auto it = Cached.find(AUrl);
        if (it == Cached.end())
            return false;
        ABitmap = it->second;
        return true;
    }
    void QueueImageLoad(const std::string& AUrl) override { Log.push_back("load " + AUrl); }
    bool AllowRemoteImages() override { return AllowRemote; }
    bool IsRemoteUrl(const std::string& AUrl) override { return AUrl.rfind("http", 0) == 0; }
    TRectF FitBitmapRect(int, int, const TRectF& ATargetRect, THtmlBackgroundSizeKind, bool, bool, float, float, float,
        float, THtmlBackgroundPositionKind, THtmlBackgroundPositionKind, bool, bool, bool, bool, float, float, float,
        float) override
    {
        Log.push_back("fit");
        return ATargetRect;
    }
    void DrawBackgroundBitmapClipped(IHtmlCanvas&, const THtmlBitmap&, const TRectF&, const TRectF&,
        THtmlBackgroundRepeatKind) override
    {
        Log.push_back("background");
    }
    void DrawSoftShadow(IHtmlCanvas&, const TRectF&, float ACornerRadius) override
    {
        Log.push_back("shadow " + std::to_string(static_cast<int>(ACornerRadius)));
    }
};

class TokenDrawing : public HtmlViewerTests::FakeTextBackendTest {
protected:
    static void SetUpTestSuite()
    {
        UsePinnedFontConfiguration();
        EnsureOffscreenGuiApplication();
    }
    static THtmlTextLayoutToken Text(std::string text, TRectF rect)
    {
        THtmlTextLayoutToken token;
        token.Text = std::move(text);
        token.Rect = rect;
        token.FontSize = 12;
        token.FontFamily = "Arial";
        token.FontColor = 0xFF000000;
        return token;
    }
    static THtmlTextLayoutToken Image(std::string key)
    {
        THtmlTextLayoutToken token;
        token.Kind = mlrImage;
        token.MutableObject().ImageKey = std::move(key);
        token.Rect = { 0, 0, 20, 20 };
        return token;
    }
    static THtmlBitmap Opaque(int width, int height, TAlphaColor color)
    {
        THtmlBitmap bitmap = THtmlBitmap::Create(width, height);
        bitmap.Fill(color);
        return bitmap;
    }
    TRecordingCanvas Canvas;
    TFakeDrawContext Context;
};

}

TEST_F(TokenDrawing, BackgroundsOnlyWithAlpha)
{
    THtmlTextLayoutToken clear = Text("a", { 0, 0, 10, 20 });
    clear.BackgroundColor = 0x00FF0000;
    THtmlTextLayoutToken faint = Text("b", { 10, 0, 20, 20 });
    faint.BackgroundColor = 0x01FF0000;
    DrawTextLayoutTokens(nullptr, Canvas, { clear, faint });
    const std::vector<TCanvasCall> rects = Canvas.Of("rect");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].Rect, faint.Rect);
    EXPECT_EQ(rects[0].Radius, 0);
    EXPECT_EQ(Canvas.Of("text").size(), 2u);
}

TEST_F(TokenDrawing, SkipsInvisiblePlaceholderAndFormControlTokens)
{
    THtmlTextLayoutToken placeholder = Text("Type here", { 0, 0, 50, 20 });
    placeholder.IsEditorPlaceholder = true;
    THtmlTextLayoutToken control = Text("", { 0, 0, 50, 20 });
    control.Kind = mlrFormControl;
    DrawTextLayoutTokens(&Context, Canvas, { placeholder, control });
    EXPECT_TRUE(Canvas.Calls.empty());
    Context.Visible = false;
    DrawTextLayoutTokens(&Context, Canvas, { Text("hidden", { 0, 0, 50, 20 }), Image("cid:a") });
    EXPECT_TRUE(Canvas.Calls.empty());
    EXPECT_TRUE(Context.Log.empty());
}

TEST_F(TokenDrawing, InlineImagesLoadOnDemandAndRemoteOnesOnlyWithConsent)
{
    // Not cached yet: asked for, nothing drawn.
    DrawTextLayoutTokens(&Context, Canvas, { Image("cid:logo") });
    EXPECT_EQ(Context.Log, (std::vector<std::string> { "get cid:logo", "load cid:logo" }));
    EXPECT_TRUE(Canvas.Calls.empty());
    // Without a context: nothing drawn, nothing asked.
    DrawTextLayoutTokens(nullptr, Canvas, { Image("cid:logo") });
    EXPECT_TRUE(Canvas.Calls.empty());
    // A remote image in text (a tracking pixel) is neither drawn nor requested while
    // remote content is blocked, even when some cache holds it.
    Context.Log.clear();
    Context.Cached["http://tracker.example/p.gif"] = Opaque(1, 1, 0xFFFFFFFF);
    DrawTextLayoutTokens(&Context, Canvas, { Image("http://tracker.example/p.gif"), Image("https://x.example/a.png") });
    EXPECT_TRUE(Context.Log.empty());
    EXPECT_TRUE(Canvas.Calls.empty());
    // With consent it goes the normal way.
    Context.AllowRemote = true;
    DrawTextLayoutTokens(&Context, Canvas, { Image("http://tracker.example/p.gif"), Image("https://x.example/a.png") });
    EXPECT_EQ(Context.Log, (std::vector<std::string> { "get http://tracker.example/p.gif",
                               "get https://x.example/a.png", "load https://x.example/a.png" }));
    ASSERT_EQ(Canvas.Of("bitmap").size(), 1u);
    EXPECT_EQ(Canvas.Of("bitmap")[0].Rect, (TRectF { 0, 0, 20, 20 }));
}

TEST_F(TokenDrawing, TabLeaders)
{
    // Fake back end: ". " is two clusters of 3 px at 6 px: the pattern measures 6 px.
    EXPECT_EQ(BuildTabLeaderText(hetlDots, 20, 6, 0, "Arial"), ". . . ");
    EXPECT_EQ(BuildTabLeaderText(hetlDashes, 20, 6, 0, "Arial"), "------"); // 3 px each
    EXPECT_EQ(BuildTabLeaderText(hetlMiddleDot, 6, 6, 0, "Arial"), "\xC2\xB7 ");
    EXPECT_EQ(BuildTabLeaderText(hetlNone, 20, 6, 0, "Arial"), "");
    EXPECT_EQ(BuildTabLeaderText(hetlDots, 0.5f, 6, 0, "Arial"), ""); // below 1 px
    EXPECT_EQ(BuildTabLeaderText(hetlDots, 5, 6, 0, "Arial"), ""); // not one repetition
    EXPECT_EQ(BuildTabLeaderText(hetlUnderline, 20, 0.1f, 0, "Arial"), ""); // pattern of 0.05 px

    THtmlTextLayoutToken tab = Text("\t", { 10, 0, 30, 20 });
    tab.IsTabStop = true;
    tab.MutableObject().TabLeader = hetlDots;
    tab.FontSize = 6;
    DrawTextLayoutTokens(nullptr, Canvas, { tab });
    ASSERT_EQ(Canvas.Of("clip").size(), 1u);
    EXPECT_EQ(Canvas.Of("clip")[0].Rect, tab.Rect);
    ASSERT_EQ(Canvas.Of("text").size(), 1u);
    EXPECT_EQ(Canvas.Of("text")[0].Text, ". . . ");
    EXPECT_EQ(Canvas.Depth, 0);
}

TEST_F(TokenDrawing, RoundedCornersMaskByPixels)
{
    // A 100 x 40 image with radius 50 is masked with radius 20.
    const THtmlBitmap red = Opaque(100, 40, 0xFFFF0000);
    const THtmlBitmap masked = BuildRoundedCornerBitmap(red, 100, 40, 50);
    ASSERT_EQ(masked.Width(), 100);
    ASSERT_EQ(masked.Height(), 40);
    struct Case {
        int X;
        int Y;
        bool Opaque;
    };
    const Case cases[] = {
        { 0, 0, false }, // every corner pixel
        { 99, 0, false },
        { 0, 39, false },
        { 99, 39, false },
        { 5, 5, false }, // centre (5.5, 5.5) is 20.5 from the circle centre (20, 20)
        { 6, 6, true }, // 19.09 from it
        { 20, 0, true }, // outside the corner square
        { 0, 20, true },
        { 94, 34, false }, // the bottom-right corner mirrored
        { 93, 33, true },
        { 50, 20, true },
    };
    for (const Case& c : cases) {
        const TAlphaColor pixel = masked.Pixel(c.X, c.Y);
        EXPECT_EQ(pixel >> 24, c.Opaque ? 0xFFu : 0u) << c.X << "," << c.Y;
        EXPECT_EQ(pixel & 0xFFFFFF, 0xFF0000u) << "colour bits kept at " << c.X << "," << c.Y;
    }
    // Drawn through the canvas: the masked copy, stretched into the destination.
    DrawBitmapWithRoundedCorners(&Canvas, red, { 10, 10, 110, 50 }, 50);
    ASSERT_EQ(Canvas.Of("bitmap").size(), 1u);
    EXPECT_EQ(Canvas.LastBitmap.Pixel(0, 0) >> 24, 0u);
    EXPECT_EQ(Canvas.LastBitmap.Pixel(50, 20) >> 24, 0xFFu);
    // A tiny radius draws the bitmap itself; a fractional size rounds up.
    Canvas.Calls.clear();
    DrawBitmapWithRoundedCorners(&Canvas, red, { 0, 0, 100, 40 }, 0.01f);
    EXPECT_EQ(Canvas.LastBitmap.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(BuildRoundedCornerBitmap(red, 10.2f, 4.5f, 2).Width(), 11);
    Canvas.Calls.clear();
    DrawBitmapWithRoundedCorners(&Canvas, red, { 0, 0, 0, 40 }, 5);
    DrawBitmapWithRoundedCorners(&Canvas, THtmlBitmap(), { 0, 0, 10, 40 }, 5);
    EXPECT_TRUE(Canvas.Calls.empty());
}

TEST_F(TokenDrawing, PaintItemBoxImageBorderAndText)
{
    THtmlPaintItem item;
    item.Rect = { 0, 0, 100, 40 };
    item.CornerRadius = 80; // limited to half the smaller side
    item.HasShadow = true;
    item.FillColor = 0xFFEEEEEE;
    item.BackgroundImageKey = "http://example.org/bg.png";
    item.StrokeThickness = 2;
    item.StrokeColor = 0xFF0000FF;
    item.Text = "Label";
    item.FontSize = 12;
    item.FontColor = 0xFF000000;
    item.TextIndent = 500;
    item.StrikeThrough = true;
    DrawTextPaintItem(&Context, Canvas, item);
    // A remote background without consent: neither drawn nor requested.
    EXPECT_EQ(Context.Log, (std::vector<std::string> { "shadow 20" }));
    ASSERT_EQ(Canvas.Of("rect").size(), 1u);
    EXPECT_EQ(Canvas.Of("rect")[0].Radius, 20);
    ASSERT_EQ(Canvas.Of("stroke").size(), 1u);
    EXPECT_EQ(Canvas.Of("stroke")[0].Rect, (TRectF { 1, 1, 99, 39 }));
    // The indent is larger than the box: the text starts 12 px before the right edge.
    ASSERT_EQ(Canvas.Of("text").size(), 1u);
    EXPECT_EQ(Canvas.Of("text")[0].Rect.Left, 88);
    ASSERT_EQ(Canvas.Of("line").size(), 1u);
    EXPECT_EQ(Canvas.Of("line")[0].Rect.Left, 88);
    EXPECT_EQ(Canvas.Depth, 0);

    // A local background image: fitted and drawn once cached, asked for before.
    Context.Log.clear();
    item.BackgroundImageKey = "cid:bg";
    item.HasShadow = false;
    DrawTextPaintItem(&Context, Canvas, item);
    EXPECT_EQ(Context.Log, (std::vector<std::string> { "get cid:bg", "load cid:bg" }));
    Context.Log.clear();
    Context.Cached["cid:bg"] = Opaque(4, 4, 0xFF00FF00);
    DrawTextPaintItem(&Context, Canvas, item);
    EXPECT_EQ(Context.Log, (std::vector<std::string> { "get cid:bg", "fit", "background" }));
    // Hidden items and a missing context draw nothing.
    Canvas.Calls.clear();
    item.VisibilityHidden = true;
    DrawTextPaintItem(&Context, Canvas, item);
    item.VisibilityHidden = false;
    DrawTextPaintItem(nullptr, Canvas, item);
    EXPECT_TRUE(Canvas.Calls.empty());
}

TEST_F(TokenDrawing, OverflowClipWidensToTheGlyphsByAtMostThreePixels)
{
    THtmlPaintItem item;
    item.Rect = { 0, 10, 100, 20 };
    item.OverflowHidden = true;
    // 12 px text is 15 px high: its bounds reach 2.5 px beyond the 10 px token each side.
    THtmlTextLayoutToken small = Text("ab", { 0, 10, 20, 20 });
    // 24 px text is 30 px high: 10 px beyond; the clip stops at 3.
    THtmlTextLayoutToken large = Text("cd", { 20, 10, 40, 20 });
    large.FontSize = 24;
    item.TextTokens = { small };
    DrawTextPaintItem(&Context, Canvas, item);
    ASSERT_EQ(Canvas.Of("clip").size(), 1u);
    EXPECT_EQ(Canvas.Of("clip")[0].Rect, (TRectF { 0, 7.5f, 100, 22.5f }));
    Canvas.Calls.clear();
    item.TextTokens = { small, large };
    DrawTextPaintItem(&Context, Canvas, item);
    EXPECT_EQ(Canvas.Of("clip")[0].Rect, (TRectF { 0, 7, 100, 23 }));
    EXPECT_EQ(Canvas.Of("text").size(), 2u);
}

TEST_F(TokenDrawing, GradientsAndBorderSides)
{
    // CSS angles: 90deg runs left to right, 180deg top to bottom.
    TPointF start;
    TPointF end;
    LinearGradientPoints(90, start, end);
    EXPECT_NEAR(start.X, 0, 1e-6);
    EXPECT_NEAR(start.Y, 0.5, 1e-6);
    EXPECT_NEAR(end.X, 1, 1e-6);
    LinearGradientPoints(180, start, end);
    EXPECT_NEAR(start.Y, 0, 1e-6);
    EXPECT_NEAR(end.Y, 1, 1e-6);
    LinearGradientPoints(45, start, end); // a corner to the opposite corner
    EXPECT_NEAR(start.X, 0, 1e-6);
    EXPECT_NEAR(start.Y, 1, 1e-6);

    const std::vector<THtmlLinearGradientStop> stops = { { 0xFF000000, -1 }, { 0xFFFFFFFF, 2 } };
    FillRectColorOrGradient(&Canvas, { 0, 0, 10, 10 }, 0xFF123456, true, 90, stops, 0);
    ASSERT_EQ(Canvas.Of("gradient").size(), 1u);
    FillRectColorOrGradient(&Canvas, { 0, 0, 10, 10 }, 0xFF123456, true, 90, { stops[0] }, 0); // one stop: solid
    FillRectColorOrGradient(&Canvas, { 0, 0, 10, 10 }, 0x00123456, false, 0, {}, 0); // transparent: nothing
    FillRectColorOrGradient(&Canvas, { 0, 0, 0, 10 }, 0xFF123456, false, 0, {}, 0); // empty: nothing
    ASSERT_EQ(Canvas.Of("rect").size(), 1u);
    EXPECT_EQ(Canvas.Of("rect")[0].Color, 0xFF123456u);

    // A single visible side between transparent neighbours: the CSS triangle.
    Canvas.Calls.clear();
    const THtmlBorderSideWidths widths = { 10, 10, 0, 10 };
    const THtmlBorderSideColors colors = { 0xFFFF0000, 0x00000000, 0x00000000, 0x00000000 };
    DrawBoxBorderSides(&Canvas, { 0, 0, 20, 10 }, 0, 0, 0, AllBorderEdges, widths, colors, false);
    ASSERT_EQ(Canvas.Of("polygon").size(), 1u);
    const std::vector<TPointF> triangle = Canvas.Of("polygon")[0].Points;
    EXPECT_EQ(triangle, (std::vector<TPointF> { { 0, 0 }, { 20, 0 }, { 10, 10 }, { 10, 10 } }));
    // Differing sides: a line each, centred on the side's width.
    Canvas.Calls.clear();
    const THtmlBorderSideWidths mixed = { 1, 3, 1, 3 };
    const THtmlBorderSideColors same = { 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000 };
    DrawBoxBorderSides(&Canvas, { 0, 0, 20, 10 }, 0, 0, 0, AllBorderEdges, mixed, same, true);
    ASSERT_EQ(Canvas.Of("line").size(), 4u);
    EXPECT_EQ(Canvas.Of("line")[1].Rect, (TRectF { 18.5f, 0, 18.5f, 10 }));
    EXPECT_EQ(Canvas.Of("line")[1].Thickness, 3);
    // Only the top edge set: one line.
    Canvas.Calls.clear();
    DrawBoxBorderSides(&Canvas, { 0, 0, 20, 10 }, 0xFF000000, 2, 0, BorderEdgeBit(hbeTop), {}, {}, false);
    ASSERT_EQ(Canvas.Of("line").size(), 1u);
    EXPECT_EQ(Canvas.Of("line")[0].Rect, (TRectF { 0, 1, 20, 1 }));
    EXPECT_EQ(Canvas.Depth, 0);
}
