// The page plan (sides, blanks, copies, sources per sheet, range and copy limits), the
// settings a report keeps, sources found by name or id, and printing without a back-end.

#include "velReport/Document/Report.h"
#include "velReport/Printing/Print.h"
#include "velReport/Rendering/DisplayList.h"

#include <gtest/gtest.h>

using namespace velReport;

namespace {

// One side as "page/copy/source" with "+" for a back side, page "-" for a blank one.
std::string PlanSides(const std::vector<TvrPlannedPage>& APlan)
{
    std::string out;
    for (const TvrPlannedPage& side : APlan) {
        if (!out.empty())
            out += " ";
        out += (side.FirstOfSheet ? "" : "+") + (side.PageIndex < 0 ? std::string("-") : std::to_string(side.PageIndex)) + "/"
            + std::to_string(side.Copy) + "/" + side.Source;
    }
    return out;
}

std::string PlanError(int APages, const TvrPrintSettings& ASettings)
{
    try {
        VrPlanPrintPages(APages, ASettings);
    } catch (const EvrPrintError& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(PrintPlan, SidesCopiesAndSources)
{
    struct Case {
        int Pages;
        int Copies;
        bool Collate;
        TvrDuplex Duplex;
        int From, To;
        std::string SourceOther;
        std::string Sides;
    };
    const std::vector<Case> cases = {
        // Collated duplex of an odd count: a blank back before the second copy, none after it.
        {5, 2, true, dxLongEdge, 0, 0, "B", "0/1/A +1/1/A 2/1/B +3/1/B 4/1/B +-/1/B 0/2/A +1/2/A 2/2/B +3/2/B 4/2/B"},
        // No following-sheet source: the later sheets take the first one's.
        {5, 2, true, dxLongEdge, 0, 0, "", "0/1/A +1/1/A 2/1/A +3/1/A 4/1/A +-/1/A 0/2/A +1/2/A 2/2/A +3/2/A 4/2/A"},
        // Not collated: both copies of the first page from the first tray.
        {3, 2, false, dxNone, 0, 0, "B", "0/1/A 0/2/A 1/1/B 1/2/B 2/1/B 2/2/B"},
        {3, 2, false, dxShortEdge, 0, 0, "B", "0/1/A +-/1/A 0/2/A +-/2/A 1/1/B +-/1/B 1/2/B +-/2/B 2/1/B +-/1/B 2/2/B +-/2/B"},
        // Even count: no blank between copies.
        {2, 2, true, dxLongEdge, 0, 0, "B", "0/1/A +1/1/A 0/2/A +1/2/A"},
        // A range beyond the last page ends at it; copies 0 is one copy.
        {10, 0, true, dxNone, 8, 99, "B", "7/1/A 8/1/B 9/1/B"},
        {10, 1, true, dxNone, 0, 99, "", "0/1/A 1/1/A 2/1/A 3/1/A 4/1/A 5/1/A 6/1/A 7/1/A 8/1/A 9/1/A"},
        // One copy is collated whatever the setting says.
        {2, 1, false, dxLongEdge, 0, 0, "B", "0/1/A +1/1/A"},
    };
    for (const Case& c : cases) {
        TvrPrintSettings settings;
        settings.Copies = c.Copies;
        settings.Collate = c.Collate;
        settings.Duplex = c.Duplex;
        settings.FromPage = c.From;
        settings.ToPage = c.To;
        settings.SourceFirst = "A";
        settings.SourceOther = c.SourceOther;
        EXPECT_EQ(PlanSides(VrPlanPrintPages(c.Pages, settings)), c.Sides) << c.Pages << " pages";
    }
}

TEST(PrintPlan, Refusals)
{
    TvrPrintSettings settings;
    settings.FromPage = 4;
    settings.ToPage = 2;
    EXPECT_EQ(PlanError(10, settings), "Seitenbereich 4\u20132 ist leer.");
    settings = {};
    settings.FromPage = 11;
    EXPECT_EQ(PlanError(10, settings), "Seitenbereich 11\u20130 ist leer.");
    EXPECT_EQ(PlanError(0, {}), "Keine Seiten zum Drucken.");
    settings = {};
    settings.Copies = 999;
    EXPECT_EQ(VrPlanPrintPages(1, settings).size(), 999u);
    settings.Copies = 1000;
    EXPECT_EQ(PlanError(1, settings), "Höchstens 999 Kopien.");
}

TEST(PrintPlan, SettingsKeptInTheReport)
{
    TvrReport report;
    report.SetTitle("Rechnung");
    report.PrinterName = "Büro";
    report.PaperSourceFirst = "tray-1";
    report.PaperSourceOther = "tray-2";
    report.PrintCopies = 3;
    struct Case {
        std::string Key;
        TvrDuplex Duplex;
    };
    for (const Case& c : std::vector<Case> {{"LONGEDGE", dxLongEdge}, {"shortedge", dxShortEdge}, {"both", dxNone}, {"", dxNone}}) {
        report.PrintDuplex = c.Key;
        const TvrPrintSettings settings = VrPrintSettingsFromReport(&report);
        EXPECT_EQ(settings.Duplex, c.Duplex) << c.Key;
        EXPECT_EQ(settings.PrinterName, "Büro");
        EXPECT_EQ(settings.SourceFirst, "tray-1");
        EXPECT_EQ(settings.SourceOther, "tray-2");
        EXPECT_EQ(settings.Copies, 3);
        EXPECT_EQ(settings.JobName, "Rechnung");
    }
    EXPECT_EQ(VrPrintSettingsFromReport(nullptr).Copies, 1);

    int changes = 0;
    report.OnChange = [&](TvrReport&) { ++changes; };
    TvrPrintSettings stored;
    stored.PrinterName = "Lager";
    stored.Copies = 0;
    stored.Duplex = dxShortEdge;
    stored.FromPage = 2;
    stored.OutputFile = "/tmp/x.pdf";
    VrStorePrintSettings(report, stored);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(report.PrinterName, "Lager");
    EXPECT_EQ(report.PrintCopies, 1);
    EXPECT_EQ(report.PrintDuplex, "shortEdge");
    EXPECT_EQ(report.PaperSourceFirst, "");
}

TEST(PrintPlan, FindSourceByNameOrId)
{
    TvrPrinterInfo info;
    info.Sources = {{"tray-1", "Oberes Fach"}, {"manual", "Einzelblatteinzug"}, {"TRAY-2", "Unteres Fach"}};
    EXPECT_EQ(info.FindSource("oberes fach"), 0);
    EXPECT_EQ(info.FindSource("MANUAL"), 1);
    EXPECT_EQ(info.FindSource("tray-2"), 2);
    EXPECT_EQ(info.FindSource("tray-3"), -1);
    EXPECT_EQ(info.SourceId("unteres FACH"), "TRAY-2");
    EXPECT_EQ(info.SourceId(""), "");
    EXPECT_EQ(info.SourceId("Fach 9"), "");
}

TEST(PrintPlan, NoBackEndRefusesToPrint)
{
    const auto previous = VrPrintBackend();
    VrSetPrintBackend(nullptr);
    TvrRenderedReport rendered("x");
    rendered.AddPage(210000, 297000);
    try {
        VrPrint(rendered, {});
        ADD_FAILURE() << "printed without a back-end";
    } catch (const EvrPrintError& error) {
        EXPECT_STREQ(error.what(), "Drucken wird auf dieser Plattform nicht unterstützt.");
    }
    VrSetPrintBackend(previous);
}
