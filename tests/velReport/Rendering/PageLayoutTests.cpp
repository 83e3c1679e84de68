// Page layout: band order, page breaks, footers, page aggregates, splitting and moving
// bands, columns, the watermark and embedded pages, compared as display-list dumps.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace velReport;
using namespace velReport::RenderTesting;

namespace {

// Pages of 100 mm x 100 mm with 10 mm margins: content from 10 mm to 90 mm.
class PageLayout : public ::testing::Test {
protected:
    // The page starts as the A4 page of NewRenderTestReport, and SetSize changes only its size.
    // The 10 mm margins stay, which leaves 80 mm of content each way. The source has four rows
    // with n from 1 to 4. The bands name it both "Zahlen" and "zahlen", so the tests also rely on
    // names matching in any case.
    void SetUp() override
    {
        Report = NewRenderTestReport();
        Page = Report->GetPage(0);
        Page->SetSize(100000, 100000);
        Report->RegisterDataSource(NewRenderTestNumbers("Zahlen", 4));
    }
    // The text keeps its 30 mm by 5 mm box at the top left of the band whatever the band's height.
    // A dump therefore shows a band's height only through the place of what follows it, and the
    // suffix "_t" tells which band a line came from.
    TvrBand* AddBandWithText(TvrBandKind AKind, TvrLength AHeight, const std::string& AName, const std::string& AText)
    {
        TvrBand* band = Page->AddBand(AKind, AHeight, AName);
        // The order here is top, height, left, width, unlike SetBounds, which takes left, top,
        // width, height.
        AddRenderTestText(band, AName + "_t", AText, 0, 5000, 0, 30000);
        return band;
    }
    // Each call renders the same Report from the start into a result of its own, at a fixed time.
    // A test can thus change the report between two calls and compare both results.
    std::unique_ptr<TvrRenderedReport> RenderIt(TvrTextMeasurer* AMeasurer = nullptr)
    {
        return TvrRenderEngine::Render(Report.get(), kRenderTestNow, AMeasurer);
    }
    std::string Dump(TvrTextMeasurer* AMeasurer = nullptr) { return RenderIt(AMeasurer)->Dump(); }

    std::unique_ptr<TvrReport> Report;
    TvrPage* Page = nullptr;
};

} // namespace

// The title prints once and above the page header, the header on both pages. Rows of 20 mm start
// at 30, 50 and 70 mm. The third ends at 90 mm, exactly the content's bottom, and still fits, so
// only row 4 goes to page 2, right below the repeated header.
TEST_F(PageLayout, TitleHeaderAndDataThenTheHeaderAgain)
{
    AddBandWithText(bkReportTitle, 10000, "titel", "Titel");
    AddBandWithText(bkPageHeader, 10000, "kopf", "Kopf [Page]");
    AddBandWithText(bkMasterData, 20000, "daten", "Zeile [zahlen.n]")->DataSource = "Zahlen";
    EXPECT_EQ(Dump(),
        "page 1 100000 x 100000\r\n"
        "  text titel_t 10000,10000 30000x5000 \"Titel\" Roboto 10.0 left\r\n"
        "  text kopf_t 10000,20000 30000x5000 \"Kopf 1\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,30000 30000x5000 \"Zeile 1\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,50000 30000x5000 \"Zeile 2\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,70000 30000x5000 \"Zeile 3\" Roboto 10.0 left\r\n"
        "page 2 100000 x 100000\r\n"
        "  text kopf_t 10000,10000 30000x5000 \"Kopf 2\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,20000 30000x5000 \"Zeile 4\" Roboto 10.0 left\r\n");
}

// Two footers of 10 mm reserve the space from 70 mm to 90 mm. The first text grows to 15 mm, but
// neither the footer top nor the second footer at 80 mm moves, so the two may overlap. Rows of 30
// mm end at 40 and 70 mm, and a third would reach into the footers, which makes two rows a page.
TEST_F(PageLayout, FootersFromTheFooterTopByDesignHeights)
{
    TvrBand* footer = AddBandWithText(bkPageFooter, 10000, "fuss", "abcdefghijklmnopqrstuvwxyz");
    auto* grown = dynamic_cast<TvrTextObject*>(footer->GetObject(0));
    grown->CanGrow = true;
    grown->SetBounds(0, 0, 20000, 5000); // ten characters a line: three lines
    AddBandWithText(bkPageFooter, 10000, "fuss2", "Seite [Page]");
    AddBandWithText(bkMasterData, 30000, "daten", "[zahlen.n]")->DataSource = "zahlen";
    // The expected height of the grown footer rests on this measurer's fixed advance: 26
    // characters at ten a line make three lines of 5 mm, hence 20000x15000 in the dump.
    TFixedAdvanceMeasurer measurer;
    EXPECT_EQ(Dump(&measurer),
        "page 1 100000 x 100000\r\n"
        "  text daten_t 10000,10000 30000x5000 \"1\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,40000 30000x5000 \"2\" Roboto 10.0 left\r\n"
        "  text fuss_t 10000,70000 20000x15000 \"abcdefghijklmnopqrstuvwxyz\" Roboto 10.0 left\r\n"
        "  text fuss2_t 10000,80000 30000x5000 \"Seite 1\" Roboto 10.0 left\r\n"
        "page 2 100000 x 100000\r\n"
        "  text daten_t 10000,10000 30000x5000 \"3\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,40000 30000x5000 \"4\" Roboto 10.0 left\r\n"
        "  text fuss_t 10000,70000 20000x15000 \"abcdefghijklmnopqrstuvwxyz\" Roboto 10.0 left\r\n"
        "  text fuss2_t 10000,80000 30000x5000 \"Seite 2\" Roboto 10.0 left\r\n");
}

// The same aggregate means different rows by band. In the page header it covers the rows of the
// pages before, in the footer those of this page, in the summary all of them. On page 2 the header
// gives 3 rows with sum 6 (1 + 2 + 3), and the footer gives 1 row with sum 4.
TEST_F(PageLayout, PageAggregates)
{
    AddBandWithText(bkPageHeader, 10000, "kopf", "bisher [COUNT()] [SUM(zahlen.n)]");
    AddBandWithText(bkMasterData, 20000, "daten", "[zahlen.n]")->DataSource = "zahlen";
    // The forced break gives a third page without any data row. Its footer must fall back to "0
    // 0", while its header has reached the full 4 rows and sum 10.
    AddBandWithText(bkReportSummary, 10000, "summe", "alle [COUNT()]")->StartNewPage = true;
    AddBandWithText(bkPageFooter, 10000, "fuss", "hier [COUNT()] [SUM(zahlen.n)]");
    auto result = RenderIt();
    EXPECT_EQ(result->Dump(),
        "page 1 100000 x 100000\r\n"
        "  text kopf_t 10000,10000 30000x5000 \"bisher 0 0\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,20000 30000x5000 \"1\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,40000 30000x5000 \"2\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,60000 30000x5000 \"3\" Roboto 10.0 left\r\n"
        "  text fuss_t 10000,80000 30000x5000 \"hier 3 6\" Roboto 10.0 left\r\n"
        "page 2 100000 x 100000\r\n"
        "  text kopf_t 10000,10000 30000x5000 \"bisher 3 6\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,20000 30000x5000 \"4\" Roboto 10.0 left\r\n"
        "  text fuss_t 10000,80000 30000x5000 \"hier 1 4\" Roboto 10.0 left\r\n"
        "page 3 100000 x 100000\r\n"
        "  text kopf_t 10000,10000 30000x5000 \"bisher 4 10\" Roboto 10.0 left\r\n"
        "  text summe_t 10000,20000 30000x5000 \"alle 4\" Roboto 10.0 left\r\n"
        "  text fuss_t 10000,80000 30000x5000 \"hier 0 0\" Roboto 10.0 left\r\n");
    // The message reads Warnings[0] only when the check fails, so there is an element to read by
    // then.
    EXPECT_TRUE(result->Warnings.empty()) << result->Warnings[0];
}

// The title ends at 70 mm and leaves 20 mm, too little for the 30 mm band, which moves to page 2.
// None of these bands has a data source, so each prints once.
TEST_F(PageLayout, BandsThatDoNotFitMove)
{
    AddBandWithText(bkReportTitle, 60000, "titel", "oben");
    AddBandWithText(bkMasterData, 30000, "passt_nicht", "weiter");
    // At 90 mm this band is higher than the 80 mm of content and fits on no page. It still gets
    // just one break, to have a page of its own, and prints there past the bottom. The next band
    // then starts page 4.
    AddBandWithText(bkMasterData, 90000, "zu_hoch", "leer davor");
    AddBandWithText(bkMasterData, 50000, "danach", "neu");
    EXPECT_EQ(Dump(),
        "page 1 100000 x 100000\r\n"
        "  text titel_t 10000,10000 30000x5000 \"oben\" Roboto 10.0 left\r\n"
        "page 2 100000 x 100000\r\n"
        "  text passt_nicht_t 10000,10000 30000x5000 \"weiter\" Roboto 10.0 left\r\n"
        "page 3 100000 x 100000\r\n"
        "  text zu_hoch_t 10000,10000 30000x5000 \"leer davor\" Roboto 10.0 left\r\n"
        "page 4 100000 x 100000\r\n"
        "  text danach_t 10000,10000 30000x5000 \"neu\" Roboto 10.0 left\r\n");
}

// The title ends at 88 mm, so 2 mm remain. AllowSplit alone would permit a first part there, but a
// remainder under 3 mm is not used, and the band moves as if it could not be split.
TEST_F(PageLayout, SplittingBandWithLessThanThreeMillimetresMovesWhole)
{
    AddBandWithText(bkReportTitle, 78000, "titel", "oben");
    TvrBand* split = AddBandWithText(bkMasterData, 20000, "teilbar", "ganz");
    split->AllowSplit = true;
    EXPECT_EQ(Dump(),
        "page 1 100000 x 100000\r\n"
        "  text titel_t 10000,10000 30000x5000 \"oben\" Roboto 10.0 left\r\n"
        "page 2 100000 x 100000\r\n"
        "  text teilbar_t 10000,10000 30000x5000 \"ganz\" Roboto 10.0 left\r\n");
}

// The first band asks for a new page while the page is still empty, and that request is already
// met. The second and third find 20 mm used above them and do break. The third can also be split,
// which must make no difference to the break.
TEST_F(PageLayout, StartNewPageAtTheTopMakesNoEmptyPage)
{
    AddBandWithText(bkMasterData, 20000, "erst", "eins")->StartNewPage = true;
    AddBandWithText(bkMasterData, 20000, "dann", "zwei")->StartNewPage = true;
    TvrBand* split = AddBandWithText(bkMasterData, 20000, "geteilt", "drei");
    split->StartNewPage = true;
    split->AllowSplit = true;
    EXPECT_EQ(Dump(),
        "page 1 100000 x 100000\r\n"
        "  text erst_t 10000,10000 30000x5000 \"eins\" Roboto 10.0 left\r\n"
        "page 2 100000 x 100000\r\n"
        "  text dann_t 10000,10000 30000x5000 \"zwei\" Roboto 10.0 left\r\n"
        "page 3 100000 x 100000\r\n"
        "  text geteilt_t 10000,10000 30000x5000 \"drei\" Roboto 10.0 left\r\n");
}

// The content is 180 mm wide. Two gaps of 6 mm leave 168 mm, so a column is 56 mm wide and the
// next one starts 62 mm further: 15, 77 and 139 mm. Rows fill across before down, so row 4 opens a
// second line at 25 mm. The summary comes below that line at 35 mm, although two of its columns
// stay empty.
TEST_F(PageLayout, ThreeColumns)
{
    Page->SetSize(210000, 297000);
    Page->SetMargins(15000, 15000, 15000, 15000);
    TvrBand* band = AddBandWithText(bkMasterData, 10000, "spalten", "[zahlen.n]");
    band->DataSource = "zahlen";
    band->Columns = 3;
    band->ColumnGap = 6000;
    AddBandWithText(bkReportSummary, 10000, "ende", "Ende");
    auto result = RenderIt();
    EXPECT_EQ(result->Dump(),
        "page 1 210000 x 297000\r\n"
        "  text spalten_t 15000,15000 30000x5000 \"1\" Roboto 10.0 left\r\n"
        "  text spalten_t 77000,15000 30000x5000 \"2\" Roboto 10.0 left\r\n"
        "  text spalten_t 139000,15000 30000x5000 \"3\" Roboto 10.0 left\r\n"
        "  text spalten_t 15000,25000 30000x5000 \"4\" Roboto 10.0 left\r\n"
        "  text ende_t 15000,35000 30000x5000 \"Ende\" Roboto 10.0 left\r\n");
}

// The watermark's image fills the content area inside the margins and its text the whole page.
// Both come first in the display list when behind the bands and last when in front, and the text
// resolves expressions such as [Page].
TEST_F(PageLayout, Watermark)
{
    AddBandWithText(bkReportTitle, 10000, "titel", "Titel");
    Page->WatermarkText = "Entwurf [Page]";
    // The dump shows the image's byte count, 6 for this string, so a few bytes are enough and no
    // real picture is needed.
    Page->WatermarkImage = "GIF89a";
    Page->WatermarkAngle = 30;
    Page->WatermarkOpacity = 40;
    auto behind = RenderIt();
    EXPECT_EQ(behind->Dump(),
        "page 1 100000 x 100000\r\n"
        "  image #watermark 10000,10000 80000x80000 6 bytes fit\r\n"
        "  text #watermark 0,0 100000x100000 \"Entwurf 1\" Roboto 72.0 bold center\r\n"
        "  text titel_t 10000,10000 30000x5000 \"Titel\" Roboto 10.0 left\r\n");
    // Rotation, vertical alignment, wrapping and colour do not appear in the dump and are read
    // from the item itself. Item 0 is the image, item 1 the text. The reference points into the
    // result, so "behind" has to outlive it.
    const TvrDrawItem& text = behind->GetPage(0).Items[1];
    EXPECT_TRUE(text.Bold);
    EXPECT_EQ(text.VAlign, vaCenter);
    EXPECT_TRUE(text.WordWrap);
    EXPECT_FLOAT_EQ(text.Rotation, 30);
    EXPECT_EQ(text.TextColor, Page->WatermarkColor);
    // Opacity is set in percent, but the item carries transparency from 0 to 1: 40 percent gives 1
    // - 0.4 = 0.6.
    EXPECT_FLOAT_EQ(behind->GetPage(0).Items[0].Transparency, 0.6f);

    // Only this flag differs from the first render, so the same three items must come back in
    // another order.
    Page->WatermarkFront = true;
    EXPECT_EQ(Dump(),
        "page 1 100000 x 100000\r\n"
        "  text titel_t 10000,10000 30000x5000 \"Titel\" Roboto 10.0 left\r\n"
        "  image #watermark 10000,10000 80000x80000 6 bytes fit\r\n"
        "  text #watermark 0,0 100000x100000 \"Entwurf 1\" Roboto 72.0 bold center\r\n");
}

// An embedded page leaves out the header, the footer, the watermark and the margins, so the title
// starts at 0,0. Its height is practically endless: the title and four rows of 30 mm take 130 mm,
// more than the outer page has, and no break occurs.
TEST_F(PageLayout, EmbeddedModeMakesOneTallPage)
{
    AddBandWithText(bkPageHeader, 10000, "kopf", "Kopf");
    AddBandWithText(bkReportTitle, 10000, "titel", "Titel");
    AddBandWithText(bkMasterData, 30000, "daten", "[zahlen.n]")->DataSource = "zahlen";
    AddBandWithText(bkPageFooter, 10000, "fuss", "Fuß");
    Page->WatermarkText = "Entwurf";
    // The engine is driven by hand because the embedded mode is an argument of RenderPage.
    // BeginResult comes first, since RenderPage adds its pages to the result opened there.
    TvrRenderEngine engine(*Report, kRenderTestNow, nullptr);
    engine.BeginResult();
    // The width of 70 mm comes from this argument and replaces the page's own 100 mm.
    engine.RenderPage(*Page, true, 70000);
    EXPECT_EQ(engine.Result()->Dump(),
        "page 1 70000 x 1000000000\r\n"
        "  text titel_t 0,0 30000x5000 \"Titel\" Roboto 10.0 left\r\n"
        "  text daten_t 0,10000 30000x5000 \"1\" Roboto 10.0 left\r\n"
        "  text daten_t 0,40000 30000x5000 \"2\" Roboto 10.0 left\r\n"
        "  text daten_t 0,70000 30000x5000 \"3\" Roboto 10.0 left\r\n"
        "  text daten_t 0,100000 30000x5000 \"4\" Roboto 10.0 left\r\n");
}

// A band whose source is not found is skipped with a warning and takes no room, so the plain band
// still starts at the top of the page. The render itself goes on.
TEST_F(PageLayout, MissingSourcesAndDetailsWithoutMaster)
{
    AddBandWithText(bkMasterData, 10000, "fehlt", "x")->DataSource = "nirgends";
    // The master band before this one names a source that does not exist, so it does not count as
    // a master, and the detail band is left out although its own source is there.
    AddBandWithText(bkDetailData, 10000, "detail", "y")->DataSource = "zahlen";
    AddBandWithText(bkMasterData, 10000, "schlicht", "z");
    auto result = RenderIt();
    EXPECT_EQ(result->Dump(),
        "page 1 100000 x 100000\r\n"
        "  text schlicht_t 10000,10000 30000x5000 \"z\" Roboto 10.0 left\r\n");
    EXPECT_EQ(result->Warnings, (std::vector<std::string> {"fehlt: Datenquelle \"nirgends\" ist nicht verfügbar.",
                                    "detail: Detailband ohne Datenband mit Datenquelle."}));
}

// The title ends at 30 mm, which leaves 60 mm for a band of 120 mm. Its text cannot be divided, so
// page 1 gets only fill and side borders over those 60 mm. Page 2 gets the whole text at its full
// 120 mm, past the bottom. The title's "1/2" shows that the page count agrees with the pages made.
TEST_F(PageLayout, UnsplittableTallTextMakesTwoPagesInEveryPass)
{
    AddBandWithText(bkReportTitle, 20000, "titel", "[Page]/[TotalPages]");
    TvrBand* band = Page->AddBand(bkMasterData, 120000, "lang");
    band->AllowSplit = true;
    for (bool rich : {false, true}) {
        // The band is shared by both passes, so the text of the pass before has to go, or the
        // second pass would print two.
        if (band->Count() > 0)
            band->RemoveObject(band->GetObject(0));
        TvrTextObject* text = AddRenderTestText(band, "lang_t", std::string(30, 'x'), 0, 120000, 0, 30000);
        // The first pass is plain text without wrapping, which the measurer's SplitText refuses at
        // once. The second wraps and is HTML. Both must give the same pages and the same single
        // warning.
        text->WordWrap = rich;
        text->Html = rich;
        text->FillColor = 0xFFEEEEEEu;
        // Left and right borders alone make each part visible as one rectangle and two vertical
        // lines, at 10 mm and at 10 + 30 = 40 mm, with no horizontal lines in between.
        text->BorderSides = VrBorderSideBit(bsLeft) | VrBorderSideBit(bsRight);
        TFixedAdvanceMeasurer measurer;
        auto result = RenderIt(&measurer);
        EXPECT_EQ(result->Dump(),
        "page 1 100000 x 100000\r\n"
        "  text titel_t 10000,10000 30000x5000 \"1/2\" Roboto 10.0 left\r\n"
        "  rect lang_t 10000,30000 30000x60000\r\n"
        "  line lang_t 10000,30000 0x60000\r\n"
        "  line lang_t 40000,30000 0x60000\r\n"
        "page 2 100000 x 100000\r\n"
        "  rect lang_t 10000,10000 30000x120000\r\n"
        "  text lang_t 10000,10000 30000x120000 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" Roboto 10.0 left\r\n"
        "  line lang_t 10000,10000 0x120000\r\n"
        "  line lang_t 40000,10000 0x120000\r\n") << rich;
        EXPECT_EQ(result->Warnings, std::vector<std::string> {"lang: Band ließ sich nicht teilen."}) << rich;
    }
}

namespace {

// Renders an embedded page the first time it measures, as a subreport does in the middle
// of a band's layout.
class TPageLayoutNestingMeasurer : public TFixedAdvanceMeasurer {
public:
    TvrLength MeasureHeight(const TvrDrawItem& AItem) override
    {
        // Sub is cleared before the nested call, because the embedded page may measure texts too
        // and would otherwise render itself again without end. From then on the class measures
        // like its base.
        if (Engine && Sub) {
            TvrPage* sub = Sub;
            Sub = nullptr;
            Engine->RenderPage(*sub, true, 40000);
        }
        return TFixedAdvanceMeasurer::MeasureHeight(AItem);
    }
    // Both pointers are borrowed. They can only be set after construction, since the engine takes
    // the measurer in its own constructor. With either one null no page is nested.
    TvrRenderEngine* Engine = nullptr;
    TvrPage* Sub = nullptr;
};

} // namespace

// The nested page opens while row 1 is being laid out, and it takes the second place in the
// result. The outer page must keep its position all the same: rows 1 and 2 still land on page 1 at
// 20 and 50 mm, and row 3, which would end at 110 mm, breaks to page 3 with a new header.
TEST_F(PageLayout, EmbeddedPageLeavesTheOuterPageAsItWas)
{
    AddBandWithText(bkPageHeader, 10000, "kopf", "Kopf");
    TvrBand* data = AddBandWithText(bkMasterData, 30000, "daten", "[zahlen.n]");
    data->DataSource = "zahlen";
    // A text that can grow has to be measured, and this is what triggers the nested render. One
    // character needs 5 mm, the height it already has, so the layout itself does not change.
    dynamic_cast<TvrTextObject*>(data->GetObject(0))->CanGrow = true;
    TvrPage* sub = Report->AddPage("unter");
    sub->Subreport = true;
    // The text keeps its default width of 50 mm on an embedded page of 40 mm; the dump shows it
    // neither cut nor narrowed.
    AddRenderTestText(sub->AddBand(bkMasterData, 10000, "unterband"), "unter_t", "innen", 0, 5000);

    TPageLayoutNestingMeasurer measurer;
    TvrRenderEngine engine(*Report, kRenderTestNow, &measurer);
    measurer.Engine = &engine;
    measurer.Sub = sub;
    engine.BeginResult();
    // For a page that is not embedded the width argument of 0 has no effect, and the dump shows
    // the page's own 100 mm.
    engine.RenderPage(*Page, false, 0);
    EXPECT_EQ(engine.Result()->Dump(),
        "page 1 100000 x 100000\r\n"
        "  text kopf_t 10000,10000 30000x5000 \"Kopf\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,20000 30000x5000 \"1\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,50000 30000x5000 \"2\" Roboto 10.0 left\r\n"
        "page 2 40000 x 1000000000\r\n"
        "  text unter_t 0,0 50000x5000 \"innen\" Roboto 10.0 left\r\n"
        "page 3 100000 x 100000\r\n"
        "  text kopf_t 10000,10000 30000x5000 \"Kopf\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,20000 30000x5000 \"3\" Roboto 10.0 left\r\n"
        "  text daten_t 10000,50000 30000x5000 \"4\" Roboto 10.0 left\r\n");
}
