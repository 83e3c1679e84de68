// Band layout: growing and shrinking texts, objects moved below them, conditional
// formatting, fills and borders, and the split of a laid-out band.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace velReport;
using namespace velReport::RenderTesting;

namespace {

// Lays out one 20 mm band of a fresh report for each test. A test adds objects to Band, then
// compares the whole result as text through Layout() or calls the engine itself to look at single
// items. Lengths are thousandths of a millimetre, and the fixed-advance measurer makes line counts
// predictable.
class BandLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        Report = NewRenderTestReport();
        Band = Report->GetPage(0)->AddBand(bkMasterData, 20000, "band");
        Engine = std::make_unique<TvrRenderEngine>(*Report, kRenderTestNow, &Measurer);
        Engine->BeginResult();
    }
    std::string Layout()
    {
        TvrBandInstance instance = Engine->LayoutBand(*Band);
        return BandDump(instance);
    }
    static std::string BandDump(const TvrBandInstance& AInstance)
    {
        // The items are put on a page of width 0 and the band's height just to use its dump, so
        // the last number of the header line is the band height.
        TvrRenderedPage page(0, AInstance.Height, 0);
        page.Items = AInstance.Items;
        return page.Dump();
    }

    // Members are destroyed in reverse order, so the engine goes before the report and the
    // measurer it was given. Keep Engine last.
    TFixedAdvanceMeasurer Measurer;
    std::unique_ptr<TvrReport> Report;
    TvrBand* Band = nullptr;
    std::unique_ptr<TvrRenderEngine> Engine;
};

} // namespace

TEST_F(BandLayout, GrowingTextMovesWhatLiesBelow)
{
    // 10 mm wide: five characters a line, fifteen characters need three lines.
    AddRenderTestText(Band, "wachsend", "abcdeabcdeabcde", 0, 5000, 0, 10000)->CanGrow = true;
    // The numbers are top, height, left and width. Starting at 5 mm, exactly where the growing
    // text ended, counts as below: it moves by the full 10 mm, and the band grows from 20 to 30
    // mm.
    AddRenderTestText(Band, "unten", "u", 5000, 5000, 0, 10000);
    AddRenderTestText(Band, "daneben", "d", 2000, 5000, 20000, 10000);
    EXPECT_EQ(Layout(),
        "page 0 0 x 30000\r\n"
        "  text wachsend 0,0 10000x15000 \"abcdeabcdeabcde\" Roboto 10.0 left\r\n"
        "  text unten 0,15000 10000x5000 \"u\" Roboto 10.0 left\r\n"
        "  text daneben 20000,2000 10000x5000 \"d\" Roboto 10.0 left\r\n");
}

TEST_F(BandLayout, LargestChangeAboveWinsAndChangesDoNotAddUp)
{
    AddRenderTestText(Band, "plus5", "abcdeabcde", 0, 5000, 0, 10000)->CanGrow = true;       // 10 mm
    AddRenderTestText(Band, "minus8", "x", 0, 13000, 20000, 10000)->CanShrink = true;        // 5 mm
    // Below both texts, whose changes are +5 and -8 mm. The larger amount wins with its sign: 15 -
    // 8 = 7 mm, not 12, although minus8 stands in another column. The band takes the growth
    // instead: 20 + 5 = 25 mm.
    AddRenderTestText(Band, "darunter", "z", 15000, 5000, 0, 10000);
    EXPECT_EQ(Layout(),
        "page 0 0 x 25000\r\n"
        "  text plus5 0,0 10000x10000 \"abcdeabcde\" Roboto 10.0 left\r\n"
        "  text minus8 20000,0 10000x5000 \"x\" Roboto 10.0 left\r\n"
        "  text darunter 0,7000 10000x5000 \"z\" Roboto 10.0 left\r\n");
}

TEST_F(BandLayout, ShrinkKeepsTheBandAndNoMeasurerNoChange)
{
    TvrTextObject* sole = AddRenderTestText(Band, "allein", "x", 0, 20000, 0, 10000);
    sole->CanShrink = true;
    TvrBandInstance shrunk = Engine->LayoutBand(*Band);
    EXPECT_EQ(shrunk.Height, 20000);
    EXPECT_EQ(shrunk.Items[0].Height, 5000);

    sole->CanShrink = false;
    sole->CanGrow = true;
    sole->SetText(std::string(40, 'x'));
    // Forty characters would need eight lines, 40 mm. Without a measurer the text and the band
    // keep their designed heights.
    TvrRenderEngine without(*Report, kRenderTestNow, nullptr);
    without.BeginResult();
    TvrBandInstance kept = without.LayoutBand(*Band);
    EXPECT_EQ(kept.Height, 20000);
    EXPECT_EQ(kept.Items[0].Height, 20000);
}

TEST_F(BandLayout, ConditionalFormatting)
{
    TvrTextObject* styled = AddRenderTestText(Band, "t", "x", 0, 5000);
    TvrHighlight colour = VrNewHighlight("1 = 1");
    colour.SetColor = true;
    colour.Color = 0xFFFF0000u;
    colour.SetFont = true;
    colour.Bold = true;
    TvrHighlight later = VrNewHighlight("2 > 1");
    later.SetFont = true;
    later.Italic = true;
    later.SetFill = true;
    later.FillColor = 0xFF00FF00u;
    TvrHighlight failing = VrNewHighlight("unbekannt");
    failing.SetColor = true;
    failing.Color = 0xFF0000FFu;
    TvrHighlight off = VrNewHighlight("1 = 2");
    off.Hide = true;
    // Highlights apply in list order, and a later one replaces just the groups it sets. The red
    // survives because the second sets no colour; the bold is lost because it sets the font with
    // Bold off. The third can't be evaluated, so its blue is dropped with a warning. The false and
    // the blank condition do nothing, silently.
    styled->Highlights = {colour, later, failing, off, VrNewHighlight("  ")};
    TvrTextObject* hidden = AddRenderTestText(Band, "weg", "y", 5000, 5000);
    TvrHighlight hide = VrNewHighlight("true");
    hide.Hide = true;
    TvrHighlight after = VrNewHighlight("true");
    after.SetColor = true;
    // A match after the hiding one doesn't bring the object back.
    hidden->Highlights = {hide, after};
    AddRenderTestText(Band, "unten", "z", 10000, 5000);

    TvrBandInstance instance = Engine->LayoutBand(*Band);
    ASSERT_EQ(instance.Items.size(), 3u);
    EXPECT_EQ(instance.Items[0].Kind, vdkRect);
    EXPECT_EQ(instance.Items[0].FillColor, 0xFF00FF00u);
    const TvrDrawItem& text = instance.Items[1];
    EXPECT_EQ(text.TextColor, 0xFFFF0000u);
    EXPECT_FALSE(text.Bold);
    EXPECT_TRUE(text.Italic);
    // The hidden text leaves its gap: the one below keeps its place.
    EXPECT_EQ(instance.Items[2].Source, "unten");
    EXPECT_EQ(instance.Items[2].Top, 10000);
    EXPECT_EQ(Engine->Result()->Warnings,
        std::vector<std::string> {"t: bedingte Formatierung \"unbekannt\": Unbekannter Name \"unbekannt\"."});
}

TEST_F(BandLayout, FillsBordersLinesRectsAndImages)
{
    // No picture is set, so the object gives its fill rectangle and no image item.
    auto* image = Band->AddObject<TvrImageObject>("bild");
    image->SetBounds(0, 0, 10000, 10000);
    image->FillColor = 0xFF112233u;
    TvrTextObject* boxed = AddRenderTestText(Band, "kasten", "k", 10000, 5000, 1000, 20000);
    boxed->BorderSides = VrBorderSideBit(bsBottom) | VrBorderSideBit(bsLeft) | VrBorderSideBit(bsRight) | VrBorderSideBit(bsTop);
    boxed->BorderStyle = lsDot;
    // Padding insets the text alone: left 1000 + 500, width 20000 - 500, and likewise from the
    // top. The border lines keep to the unpadded box.
    boxed->PaddingLeft = 500;
    boxed->PaddingTop = 1000;
    auto* line = Band->AddObject<TvrLineObject>("linie");
    line->SetBounds(0, 19000, 30000, 0);
    line->Style = lsDash;
    auto* rect = Band->AddObject<TvrRectObject>("rahmen");
    rect->SetBounds(40000, 0, 10000, 10000);
    rect->CornerRadius = 1000;
    EXPECT_EQ(Layout(),
        "page 0 0 x 20000\r\n"
        "  rect bild 0,0 10000x10000\r\n"
        "  text kasten 1500,11000 19500x4000 \"k\" Roboto 10.0 left\r\n"
        "  line kasten 1000,10000 0x5000 dot\r\n"
        "  line kasten 1000,10000 20000x0 dot\r\n"
        "  line kasten 21000,10000 0x5000 dot\r\n"
        "  line kasten 1000,15000 20000x0 dot\r\n"
        "  line linie 0,19000 30000x0 dash\r\n"
        "  rect rahmen 40000,0 10000x10000\r\n");
}

TEST_F(BandLayout, SplitCutsFramesAndMovesImagesWhole)
{
    TvrBandInstance instance;
    instance.Height = 20000;
    TvrDrawItem frame;
    frame.Source = "rahmen";
    frame.Height = 20000;
    frame.Width = 30000;
    TvrDrawItem text;
    text.Kind = vdkText;
    text.Source = "text";
    text.Top = 5000;
    text.Height = 10000;
    text.Width = 10000;
    text.WordWrap = true;
    text.Text = std::string(20, 'a'); // four lines of 5 mm
    text.FontFamily = "Roboto";
    text.FontSize = 10;
    text.VAlign = vaCenter;
    TvrDrawItem image;
    image.Kind = vdkImage;
    image.Source = "bild";
    image.Top = 8000;
    image.Height = 4000;
    image.Width = 5000;
    TvrDrawItem bottom;
    bottom.Kind = vdkLine;
    bottom.Source = "unten";
    bottom.Top = 20000;
    bottom.Width = 30000;
    TvrDrawItem side;
    side.Kind = vdkLine;
    side.Source = "seite";
    side.Height = 20000;
    instance.Items = {frame, text, image, bottom, side};

    TvrBandInstance first, rest;
    ASSERT_TRUE(Engine->SplitBand(instance, 10000, first, rest));
    // The text's first line fits above the line; its three others need 15 mm below it,
    // so the rest grows to 15 mm and the frame's lower piece and the side line with it.
    EXPECT_EQ(BandDump(first),
        "page 0 0 x 10000\r\n"
        "  rect rahmen 0,0 30000x10000\r\n"
        "  text text 0,5000 10000x5000 \"aaaaa\" Roboto 10.0 left\r\n"
        "  line seite 0,0 0x10000\r\n");
    // The image spans 8 to 12 mm and moves to the top of the rest. The line at 20 mm lands at 20 -
    // 10 + 5 = 15 mm, still on the bottom edge.
    EXPECT_EQ(BandDump(rest),
        "page 0 0 x 15000\r\n"
        "  rect rahmen 0,0 30000x15000\r\n"
        "  text text 0,0 10000x15000 \"aaaaaaaaaaaaaaa\" Roboto 10.0 left\r\n"
        "  image bild 0,0 5000x4000 0 bytes stretch\r\n"
        "  line unten 0,15000 30000x0\r\n"
        "  line seite 0,0 0x15000\r\n");
    // The remainder continues from the top of its piece instead of being centred again.
    EXPECT_EQ(rest.Items[1].VAlign, vaTop);

    // Nothing above the line: no split.
    EXPECT_FALSE(Engine->SplitBand(instance, 0, first, rest));
    // The image crosses the cut and can't be divided, so the upper piece would be empty and the
    // split is refused.
    TvrBandInstance straddling;
    straddling.Height = 20000;
    straddling.Items = {image};
    EXPECT_FALSE(Engine->SplitBand(straddling, 10000, first, rest));
}
