// The design surface's layout and geometry: page and band rectangles, the surface size,
// zoom and grid settings, ruler steps, band captions and object rectangles.

#include "SurfaceTestSupport.h"

#include "Core/Localization.h"

#include <cmath>

using namespace velReport;
using namespace velReport::SurfaceTesting;

namespace {

// Checks the surface's geometry in pixels against values worked out from millimetres, for pages,
// bands, rulers, objects and the size reported to the host. The fixture supplies one A4 page with
// 15 mm margins, a 20 mm header band and a 30 mm data band. Pages added to the report get their
// rectangles with the next rebuild, so tests call it before measuring them.
class SurfaceLayout : public SurfaceFixture {};

// An inch of 25.4 mm has 96 pixels, so a millimetre is about 3.78 pixels at zoom 1.
constexpr double LayoutPxPerMm = 96.0 / 25.4;

} // namespace

// The suite has a name of its own because GoogleTest does not accept TEST and TEST_F under the
// same one. Without a report the surface still gives its host a size.
TEST(SurfaceLayoutAlone, NoReportIs400By200)
{
    TRecordingSurfaceHost host;
    TvrDesignSurface surface(&host);
    surface.Rebuild();
    EXPECT_EQ(host.Width, 400);
    EXPECT_EQ(host.Height, 200);
    EXPECT_TRUE(surface.Pages().empty());
    EXPECT_TRUE(surface.ElementBounds(nullptr).IsEmpty());
}

TEST_F(SurfaceLayout, BandsStackBelowTheTopMarginWithBarsAndGaps)
{
    ASSERT_EQ(Surface.Bands().size(), 2u);
    const TvrSurfaceBand& header = Surface.Bands()[0];
    const TvrSurfaceBand& data = Surface.Bands()[1];
    // x = 24 + 15 mm; y = 24 + 15 mm; each band a 15 px bar, its body and a 2 px gap.
    EXPECT_NEAR(header.Bar.Left, 24 + 15 * LayoutPxPerMm, 1e-3);
    EXPECT_NEAR(header.Bar.Top, 24 + 15 * LayoutPxPerMm, 1e-3);
    EXPECT_NEAR(header.Body.Top - header.Bar.Top, 15, 1e-3);
    EXPECT_NEAR(header.Body.Height(), 20 * LayoutPxPerMm, 1e-3);
    // In numbers: the header's bar starts at 80.7, its bar takes 15, its body 75.6 and the gap 2,
    // so the data band's bar starts at 173.3.
    EXPECT_NEAR(data.Bar.Top, header.Body.Bottom + 2, 1e-3);
    // The content is the 210 mm of the paper less two margins of 15.
    EXPECT_NEAR(data.Body.Width(), 180 * LayoutPxPerMm, 1e-3);
    // A short stack leaves the page as tall as its paper.
    EXPECT_NEAR(Surface.Pages()[0].Height(), 297 * LayoutPxPerMm, 1e-3);
    // A band's bounds take in its bar as well as its body.
    const TvrSurfaceRect bounds = Surface.ElementBounds(Data);
    EXPECT_EQ(bounds.Top, data.Bar.Top);
    EXPECT_EQ(bounds.Bottom, data.Body.Bottom);
}

TEST_F(SurfaceLayout, PageWithoutBandsIsPaperTallAndATallStackGrowsIt)
{
    TvrPage* empty = Report->AddPage();
    TvrPage* tall = Report->AddPage();
    // Three bands of 100 mm need about 1298 pixels with margins, bars and gaps. The paper has only
    // 1122.5, so the page has to grow.
    for (int i = 0; i < 3; ++i)
        tall->AddBand(bkMasterData, 100000);
    Surface.Rebuild();
    ASSERT_EQ(Surface.Pages().size(), 3u);
    EXPECT_NEAR(Surface.PageRect(empty).Height(), 297 * LayoutPxPerMm, 1e-3);
    // Top margin, three times (bar 15 + body 100 mm + gap 2), bottom margin.
    EXPECT_NEAR(Surface.PageRect(tall).Height(), 2 * 15 * LayoutPxPerMm + 3 * (17 + 100 * LayoutPxPerMm), 1e-2);
}

TEST_F(SurfaceLayout, TwoA4PagesMakeTheSurface841Point7WideWithA24PixelGap)
{
    Report->AddPage();
    Surface.Rebuild();
    // Pages are stacked, so a second one adds height but no width: 210 mm is 793.7 pixels, and 24
    // on each side make 841.7.
    EXPECT_NEAR(Host.Width, 210 * LayoutPxPerMm + 48, 1e-3);
    EXPECT_NEAR(Host.Width, 841.7, 0.05);
    const TvrSurfaceRect first = Surface.Pages()[0];
    const TvrSurfaceRect second = Surface.Pages()[1];
    EXPECT_EQ(first.Left, 24);
    EXPECT_EQ(second.Left, 24);
    EXPECT_NEAR(second.Top, first.Bottom + 24, 1e-3);
    EXPECT_NEAR(Host.Height, second.Bottom + 24, 1e-3);
    // Rulers 16 px thick, 2 px off the paper.
    EXPECT_EQ(Surface.RulerTop(Report->GetPage(1)), (TvrSurfaceRect {24, second.Top - 18, second.Right, second.Top - 2}));
    EXPECT_EQ(Surface.RulerLeft(Report->GetPage(1)), (TvrSurfaceRect {6, second.Top, 22, second.Bottom}));
}

TEST_F(SurfaceLayout, ZoomIsLimitedAndSmallChangesAreIgnored)
{
    struct TZoomCase {
        float Set;
        float Expected;
    };
    // Values outside 0.25 to 4 are brought to the nearer limit. The last row returns to 1, which
    // the comparison after the loop relies on.
    for (const TZoomCase& c : {TZoomCase {10, 4}, TZoomCase {0.1f, 0.25f}, TZoomCase {2, 2}, TZoomCase {1, 1}}) {
        Surface.SetZoom(c.Set);
        EXPECT_FLOAT_EQ(Surface.Zoom(), c.Expected) << c.Set;
    }
    const double width = Host.Width;
    // A change of 0.0005 is dropped: the zoom still reads 1 and the host's width stays exactly the
    // same.
    Surface.SetZoom(1.0005f);
    EXPECT_FLOAT_EQ(Surface.Zoom(), 1);
    EXPECT_EQ(Host.Width, width);
    Surface.SetZoom(2);
    EXPECT_NEAR(Surface.Pages()[0].Width(), 2 * 210 * LayoutPxPerMm, 1e-3);
}

TEST_F(SurfaceLayout, GridSizeBelow100MicrometresIsIgnored)
{
    Surface.SetGridSize(50);
    // A refused size leaves the previous one in place. 100 is accepted below, so the limit itself
    // is valid.
    EXPECT_EQ(Surface.GridSize(), 2500);
    Surface.SetGridSize(100);
    EXPECT_EQ(Surface.GridSize(), 100);
}

TEST_F(SurfaceLayout, RulerStepsFollowTheZoom)
{
    struct TRulerCase {
        float Zoom;
        int Tick;
        int Label;
    };
    // At 0.25 a millimetre is 0.94 px: ticks every 5 mm (4.7 px), labels every 4 cm (37.8 px).
    for (const TRulerCase& c : {TRulerCase {0.25f, 5, 40}, TRulerCase {1, 1, 10}, TRulerCase {0.5f, 5, 20}, TRulerCase {4, 1, 10}}) {
        // At 0.5 a millimetre is 1.89 px, so ticks go to 5 mm (9.4 px) and labels to 2 cm (37.8
        // px). At 1 and at 4 the steps are the same, 1 mm and 1 cm.
        Surface.SetZoom(c.Zoom);
        EXPECT_EQ(Surface.RulerTickStep(), c.Tick) << c.Zoom;
        EXPECT_EQ(Surface.RulerLabelStep(), c.Label) << c.Zoom;
    }
}

TEST_F(SurfaceLayout, CaptionsNameKindNameHeightAndTheHiddenAndNewPageMarks)
{
    // The decimal comma in the captions comes from the number settings, so they are set before a
    // caption is built.
    VrSetNumberSettings(VrGermanNumberSettings());
    EXPECT_EQ(Surface.BandCaption(*Data), "Daten   " + Data->Name() + "   30,0 mm");
    Data->Visible = false;
    Data->StartNewPage = true;
    EXPECT_EQ(Surface.BandCaption(*Data), "Daten   " + Data->Name() + "   30,0 mm   (unsichtbar)   · neue Seite");
}

TEST_F(SurfaceLayout, ObjectRectanglesAreAtLeastOnePixel)
{
    auto* line = Place<TvrLineObject>(Data, 10000, 5000, 50000, 0);
    const TvrSurfaceRect rect = Surface.ObjectRect(line);
    const TvrSurfaceBand& data = Surface.Bands()[1];
    EXPECT_NEAR(rect.Left, data.Body.Left + 10 * LayoutPxPerMm, 1e-3);
    EXPECT_NEAR(rect.Top, data.Body.Top + 5 * LayoutPxPerMm, 1e-3);
    EXPECT_NEAR(rect.Width(), 50 * LayoutPxPerMm, 1e-3);
    // A line without height would have an empty rectangle; only the height is raised, while
    // position and width stay true.
    EXPECT_DOUBLE_EQ(rect.Height(), 1);
    // An object of a band the surface has not laid out has no rectangle.
    TvrPage* later = Report->AddPage();
    auto* outside = later->AddBand(bkMasterData, 10000)->AddObject<TvrTextObject>();
    EXPECT_TRUE(Surface.ObjectRect(outside).IsEmpty());
    EXPECT_TRUE(Surface.PageRect(later).IsEmpty());
}

TEST_F(SurfaceLayout, LengthsAndPixelsMapAtTheZoom)
{
    Surface.SetZoom(2);
    EXPECT_NEAR(Surface.LengthToPixels(25400), 192, 1e-3);
    EXPECT_EQ(Surface.PixelsToLength(192), 25400);
    // 1234 is 9.33 pixels at this zoom. The fraction has to survive, since 9 whole pixels would
    // come back as 1191.
    EXPECT_EQ(Surface.PixelsToLength(Surface.LengthToPixels(1234)), 1234);
}

TEST_F(SurfaceLayout, RebuildDropsSelectedElementsTheReportNoLongerHolds)
{
    auto* first = Place<TvrTextObject>(Data, 0, 0, 10000, 5000);
    auto* second = Place<TvrTextObject>(Data, 20000, 0, 10000, 5000);
    Surface.SelectObjects({first, second}, second);
    Data->RemoveObject(second);
    // The rebuild checks the selection against the report: the removed primary is dropped, the
    // remaining object takes its role and the selection handler is told.
    Surface.Rebuild();
    EXPECT_EQ(Surface.SelectionCount(), 1);
    EXPECT_EQ(Surface.Selected(), first);
    EXPECT_EQ(LastSelected, first);
}

TEST_F(SurfaceLayout, CaptionsFollowTheLanguageOfTheCatalogue)
{
    VrSetNumberSettings(VrGermanNumberSettings());
    Velmora::Core::TVelmoraLocalizationCatalog catalog("Languages", "en", std::string(VELMORA_LIB_DIR) + "/libVelmoraLanguages.so");
    catalog.SetCurrentTag("en");
    Surface.SetLocalizationCatalog(&catalog);
    Header->Visible = false;
    Data->StartNewPage = true;
    EXPECT_EQ(Surface.BandCaption(*Header), "Page header   " + Header->Name() + "   20,0 mm   (hidden)");
    EXPECT_EQ(Surface.BandCaption(*Data), "Data   " + Data->Name() + "   30,0 mm   · new page");
    // Only the tag changes, with no rebuild and no new catalogue, so the caption must be put
    // together from the current language when it is asked for. The comma in the height stays in
    // both languages, as it follows the number settings.
    catalog.SetCurrentTag("de");
    EXPECT_EQ(Surface.BandCaption(*Header), "Seitenkopf   " + Header->Name() + "   20,0 mm   (unsichtbar)");
    // The catalogue is a local of this test, while the surface belongs to the fixture and outlives
    // it, so the pointer is taken back before the catalogue is destroyed.
    Surface.SetLocalizationCatalog(nullptr);
}
