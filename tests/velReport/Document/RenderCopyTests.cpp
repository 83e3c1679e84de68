// The render copy: equal to the report in every page, band, object, name, font, source
// and parameter value, compared through the property protocol, and independent of it.

#include "velReport/Document/Report.h"

#include "../Objects/ReportTestSupport.h"

#include <gtest/gtest.h>

using namespace velReport;

namespace {

// Every row of every element in document order, as "name/key=value".
std::vector<std::string> CopyDocumentRows(const TvrReport& AReport)
{
    std::vector<std::string> lines;
    // Puts both the value and the display text into the line, so a copy that stores the same value
    // but shows it differently is noticed as well.
    auto add = [&](const TvrElement& AElement) {
        TvrPropertyList rows;
        AElement.GetProperties(rows);
        for (const TvrProperty& row : rows)
            lines.push_back(AElement.Name() + "/" + row.Key + "=" + row.Value + " [" + row.Display + "]");
    };
    // Walks pages, bands and objects by index, so elements that are present but in another order
    // also make two lists differ.
    for (int p = 0; p < AReport.PageCount(); ++p) {
        const TvrPage* page = AReport.GetPage(p);
        add(*page);
        for (int b = 0; b < page->Count(); ++b) {
            const TvrBand* band = page->GetBand(b);
            add(*band);
            for (int o = 0; o < band->Count(); ++o)
                add(*band->GetObject(o));
        }
    }
    // The rows of the report itself come last, with the prefix "report/" and without the display
    // text. The test relies on that prefix to find the base report row.
    TvrPropertyList rows;
    AReport.GetProperties(rows);
    for (const TvrProperty& row : rows)
        lines.push_back("report/" + row.Key + "=" + row.Value);
    return lines;
}

// Builds a report whose settings mostly differ from the defaults, because a setting the copy
// forgets would go unnoticed if it held its default value.
std::unique_ptr<TvrReport> CopyRichReport()
{
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    report->SetProperty("author", "Anna");
    report->SetProperty("copies", "2");
    report->SetProperty("duplex", "shortEdge");
    report->Script = "begin\nend.";
    report->SetProperty("parameters", R"([{"name":"jahr","type":"integer","default":"2024"}])");
    // The value differs from the declared default of 2024, so a copy that took over only the
    // declaration would answer 2024.
    report->SetParameterValue("jahr", "2030");
    report->AddCsvSource("kunden", "/srv/kunden.csv");
    report->AddSqlSource("posten", "db", "select 1");
    report->RegisterDataSource(std::make_shared<TvrMemoryDataSource>("Artikel"));
    // Reads a font installed on the system, so the test needs this file to be present.
    report->EmbedFont("DejaVuSans.ttf", velReportTest::ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));

    TvrPage* first = report->GetPage(0);
    first->SetProperty("watermarkText", "ENTWURF");
    first->SetProperty("watermarkAngle", "-30");
    first->SetProperty("marginLeft", "20000");
    // Relies on the layout of the default report: the band at index 2 must accept a data source
    // and columns.
    TvrBand* data = first->GetBand(2);
    data->SetProperty("dataSource", "kunden");
    data->SetProperty("columns", "2");
    data->SetProperty("onAfterPrint", "NachDaten");
    TvrBand* detail = first->AddBand(bkDetailData, 8000, "posten_band");
    // The parent is stored by name and not as a pointer, so the link holds in the copy only if the
    // band names are copied exactly.
    detail->SetProperty("parentBand", data->Name());
    detail->SetProperty("filter", "[kunden.id] = [posten.kunde]");
    auto* image = detail->AddObject<TvrImageObject>("logo");
    image->SetProperty("image", "R0lGODlhAQABAAAAADs=");
    auto* rect = detail->AddObject<TvrRectObject>();
    rect->CornerRadius = 1500;

    // A custom page whose size matches a paper once turned, and a square page turned.
    TvrPage* custom = report->AddPage("quer");
    custom->SetSize(210000, 297000);
    // Must come after SetSize, which would recognise A4 and set the paper name itself. A copy that
    // restored the size last would likewise end with "a4" instead of "custom".
    custom->SetPaper("custom");
    custom->SetOrientation(orLandscape);
    TvrPage* square = report->AddPage();
    square->SetSize(200000, 200000);
    // A square has no orientation of its own and SetSize makes it portrait. Landscape is lost in a
    // copy that derives it from the size.
    square->SetOrientation(orLandscape);
    square->Subreport = true;
    return report;
}

}

TEST(ReportRenderCopy, EqualsTheReportInEveryElementAndBinding)
{
    VrSetNumberSettings(VrGermanNumberSettings());
    std::unique_ptr<TvrReport> report = CopyRichReport();
    // Marks the elements and sources as coming from a base report, so that the checks below can
    // show that the copy carries none of these marks.
    report->MarkAllInherited("/srv/basis.vrp");
    int changes = 0;
    report->OnChange = [&](TvrReport&) { ++changes; };

    // Making the copy must not notify the report's listener, and the copy must not take that
    // listener over, or edits of the copy would be reported as changes of the report.
    std::unique_ptr<TvrReport> copy = report->CreateRenderCopy();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(copy->OnChange);
    std::vector<std::string> copyRows = CopyDocumentRows(*copy);
    std::vector<std::string> reportRows = CopyDocumentRows(*report);
    // The copy is not derived: only the base row differs.
    for (std::string& row : reportRows)
        if (row.rfind("report/baseReport=", 0) == 0)
            row = "report/baseReport=(keiner)";
    // Compares the rows as whole lists, so a missing or additional element is found as well as a
    // changed value.
    EXPECT_EQ(copyRows, reportRows);
    EXPECT_TRUE(copy->BaseFile.empty());
    EXPECT_FALSE(copy->FindElement("logo")->IsInherited());
    EXPECT_FALSE(copy->IsBaseCsvSource("kunden"));

    EXPECT_EQ(copy->Id(), report->Id());
    EXPECT_EQ(copy->Script, report->Script);
    EXPECT_EQ(copy->ParameterText("jahr"), "2030");
    EXPECT_EQ(copy->CsvSourceNames(), report->CsvSourceNames());
    EXPECT_EQ(copy->SqlSourceNames(), report->SqlSourceNames());
    EXPECT_EQ(copy->FindDataSource("artikel"), report->FindDataSource("artikel"));  // the same shared source
    ASSERT_EQ(copy->EmbeddedFontCount(), 1);
    EXPECT_EQ(copy->EmbeddedFont(0).Data, report->EmbeddedFont(0).Data);
    EXPECT_EQ(copy->NewName("text"), "text_4");  // the copied names set the counters

    // Changing the copy leaves the report as it was.
    copy->FindElement("logo")->SetProperty("left", "5000");
    copy->GetPage(0)->RemoveBand(copy->GetPage(0)->GetBand(0));
    copy->SetTitle("Kopie");
    copy->SetParameterValue("jahr", "1999");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(report->FindElement("logo")->GetPropertyValue("left"), "0");
    // The four bands of the default page plus the detail band that was added. The band taken out
    // of the copy is still here.
    EXPECT_EQ(report->GetPage(0)->Count(), 5);
    EXPECT_EQ(report->Title(), "Neuer Bericht");
    EXPECT_EQ(report->ParameterText("jahr"), "2030");
}
