// Data bands through the whole engine: sorted and filtered master bands, nested groups with
// their footers and keep-together, detail bands with links, headers, footers and their own
// line numbers, secondary master bands, and the warnings of failing filters, conditions and
// links.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velReport;
using namespace velReport::RenderTesting;

namespace {

// Pages 100 mm x 100 mm, margins 10 mm: 80 mm of content.
class DataBands : public ::testing::Test {
public:
    // Public, like the rest of the fixture, because the lambdas in the last test work on a plain
    // DataBands reference, through which a derived test class may not reach protected members.
    // That test also calls SetUp again to get a fresh report.
    void SetUp() override
    {
        Report = NewRenderTestReport();
        Page = Report->GetPage(0);
        Page->SetSize(100000, 100000);
        auto places = std::make_shared<TvrMemoryDataSource>("orte");
        places->AddField("land", nftText).AddField("stadt", nftText).AddField("n", nftInteger);
        // The numbers are powers of two, so any sum tells exactly which rows went into it: 56 can
        // only be 8 + 16 + 32. Equal towns stand next to each other, as the groups need when no
        // sort is set.
        places->AddRow({"AT", "Graz", 1});
        places->AddRow({"AT", "Graz", 2});
        places->AddRow({"AT", "Wien", 4});
        places->AddRow({"DE", "Bonn", 8});
        places->AddRow({"DE", "Köln", 16});
        places->AddRow({"DE", "Köln", 32});
        Report->RegisterDataSource(places);
        auto customers = std::make_shared<TvrMemoryDataSource>("kunden");
        customers->AddField("id", nftInteger).AddField("name", nftText);
        customers->AddRow({1, "Anna"});
        customers->AddRow({2, "Bert"});
        customers->AddRow({3, "Cleo"});
        Report->RegisterDataSource(customers);
        auto orders = std::make_shared<TvrMemoryDataSource>("auftraege");
        orders->AddField("kunde", nftInteger).AddField("betrag", nftInteger);
        // The orders of customers 3 and 1 alternate and customer 2 has none, so a detail band has
        // to pick its rows out of the whole table, and one master row stays without details.
        orders->AddRow({3, 30});
        orders->AddRow({1, 10});
        orders->AddRow({3, 31});
        orders->AddRow({1, 11});
        orders->AddRow({3, 32});
        Report->RegisterDataSource(orders);
    }
    // Returns the band so that callers can chain the one property they need. The text fills the
    // band up to 5 mm, so a taller band changes the paging but not its text.
    TvrBand* AddBandWithText(TvrBandKind AKind, TvrLength AHeight, const std::string& AName, const std::string& AText)
    {
        TvrBand* band = Page->AddBand(AKind, AHeight, AName);
        AddRenderTestText(band, AName + "_t", AText, 0, std::min<TvrLength>(AHeight, 5000), 0, 60000);
        return band;
    }
    // The texts of every page, "|" between pages.
    std::vector<std::string> Texts(TvrTextMeasurer* AMeasurer = nullptr)
    {
        // Every call renders the report from scratch and replaces Result. Checks on warnings
        // therefore belong after the call and refer to the latest run only.
        Result = TvrRenderEngine::Render(Report.get(), kRenderTestNow, AMeasurer);
        std::vector<std::string> texts;
        for (int p = 0; p < Result->Count(); ++p) {
            if (p > 0)
                texts.push_back("|");
            for (const TvrDrawItem& item : Result->GetPage(p).Items)
                if (item.Kind == vdkText)
                    texts.push_back(item.Text);
        }
        return texts;
    }
    using TTexts = std::vector<std::string>;

    std::unique_ptr<TvrReport> Report;
    // Points into Report, so it is valid only until SetUp builds the next one.
    TvrPage* Page = nullptr;
    std::unique_ptr<TvrRenderedReport> Result;
};

} // namespace

TEST_F(DataBands, SortPartsAscendThenDescendAndKeepTableOrderOnEqualKeys)
{
    TvrBand* data = AddBandWithText(bkMasterData, 5000, "daten", "[orte.land] [orte.stadt] [orte.n]");
    data->DataSource = "orte";
    data->Sort = "orte.land desc; orte.stadt";
    // Köln 16 before 32 and Graz 1 before 2 are ties in both sort parts and keep their table
    // order. Only the country descends; the towns ascend within it.
    EXPECT_EQ(Texts(), (TTexts {"DE Bonn 8", "DE Köln 16", "DE Köln 32", "AT Graz 1", "AT Graz 2", "AT Wien 4"}));
    // "desc" alone is an expression (that has no value), not a direction.
    data->Sort = "desc";
    EXPECT_EQ(Texts().front(), "AT Graz 1");
    EXPECT_TRUE(Result->Warnings.empty());
}

// The filter takes out the second Graz row, leaving 32, 16, 8, 4 and 1 in that order. A page takes
// 10 + 3 * 20 = 70 mm of its 80, so the fourth row breaks. The second header shows what is already
// printed, 32 + 16 + 8 = 56, and the line numbers run on across the page.
TEST_F(DataBands, AMasterFilterHoldsForPageHeaderAggregatesLinesAndFields)
{
    AddBandWithText(bkPageHeader, 10000, "kopf", "bisher [COUNT()] / [SUM(orte.n)]");
    TvrBand* data = AddBandWithText(bkMasterData, 20000, "daten", "[Line]. [orte.stadt]");
    data->DataSource = "orte";
    data->Filter = "orte.n <> 2";
    data->Sort = "orte.n desc";
    // Three rows of 20 mm fit under the 10 mm header; the header of page 2 counts those.
    EXPECT_EQ(Texts(), (TTexts {"bisher 0 / 0", "1. Köln", "2. Köln", "3. Bonn", "|", "bisher 3 / 56", "4. Wien", "5. Graz"}));
}

TEST_F(DataBands, NestedGroupsCloseInnerFirstAndFootersSumTheirGroup)
{
    AddBandWithText(bkGroupHeader, 5000, "land", "Land [orte.land]")->Condition = "orte.land";
    AddBandWithText(bkGroupHeader, 5000, "stadt", "Stadt [orte.stadt]")->Condition = "orte.stadt";
    AddBandWithText(bkMasterData, 5000, "daten", "[orte.n]")->DataSource = "orte";
    // Footers pair with the group headers from the inside out: the first one closes the town, the
    // second the country. The third finds no group left and becomes the grand total over all six
    // rows.
    AddBandWithText(bkGroupFooter, 5000, "stadtfuss", "Summe [orte.stadt] [SUM(orte.n)]");
    AddBandWithText(bkGroupFooter, 5000, "landfuss", "Summe [orte.land] [SUM(orte.n)]");
    AddBandWithText(bkGroupFooter, 5000, "gesamt", "Gesamt [SUM(orte.n)] [COUNT()]");
    // The 19 bands of 5 mm need 95 mm, more than the 80 mm of the default page. The long page
    // keeps page breaks out of the expected list.
    Page->SetSize(100000, 400000);
    // A footer still sees the group it closes, although the next row is what ends it: "Summe Graz
    // 3" names Graz, not Wien. When the country changes, the town footer comes first.
    EXPECT_EQ(Texts(), (TTexts {"Land AT", "Stadt Graz", "1", "2", "Summe Graz 3", "Stadt Wien", "4", "Summe Wien 4", "Summe AT 7",
                           "Land DE", "Stadt Bonn", "8", "Summe Bonn 8", "Stadt Köln", "16", "32", "Summe Köln 48", "Summe DE 56",
                           "Gesamt 63 6"}));
    EXPECT_TRUE(Result->Warnings.empty());
}

TEST_F(DataBands, KeepTogetherStartsANewPageOnlyForABlockThatFitsAnEmptyPage)
{
    // Content 80 mm. A 20 mm title leaves 60 mm. The AT block is a 10 mm header, three rows
    // and a footer of 10 mm: 50 mm; the DE block the same: after AT only 10 mm remain.
    AddBandWithText(bkReportTitle, 20000, "titel", "Titel");
    TvrBand* header = AddBandWithText(bkGroupHeader, 10000, "land", "Land [orte.land]");
    header->Condition = "orte.land";
    // The block is measured with its header, rows and footer before the header prints. Without
    // this the DE header would fill the last 10 mm of page 1, with its rows on the next page.
    header->KeepTogether = true;
    AddBandWithText(bkMasterData, 10000, "daten", "[orte.n]")->DataSource = "orte";
    AddBandWithText(bkGroupFooter, 10000, "fuss", "Ende [orte.land]");
    EXPECT_EQ(Texts(), (TTexts {"Titel", "Land AT", "1", "2", "4", "Ende AT", "|", "Land DE", "8", "16", "32", "Ende DE"}));
    // With 30 mm rows a block is 110 mm, taller than a page: it starts where it is.
    Page->GetBand(Page->IndexOf(header) + 1)->SetHeight(30000);
    // The block is now 10 + 3 * 30 + 10 = 110 mm. Only the start matters: "Land AT" directly after
    // "Titel", with no page mark between, shows that no page was wasted on a block that could not
    // fit anyway.
    const TTexts tall = Texts();
    ASSERT_GE(tall.size(), 3u);
    EXPECT_EQ(tall[0], "Titel");
    EXPECT_EQ(tall[1], "Land AT");
}

TEST_F(DataBands, DetailBandsFollowTheirMasterThroughTheLinkWithTheirOwnLines)
{
    AddBandWithText(bkMasterData, 5000, "kunde", "[Line] [kunden.name]")->DataSource = "kunden";
    // Neither the detail band nor its header and footer name a parent.
    AddBandWithText(bkDetailHeader, 5000, "dkopf", "Aufträge von [kunden.name]");
    TvrBand* detail = AddBandWithText(bkDetailData, 5000, "auftrag", "[Line]: [auftraege.betrag]");
    detail->DataSource = "auftraege";
    // The filter of a detail band is its link: it is evaluated against the master's current row,
    // so each customer gets a selection of their own. Sort, line numbers and the footer's
    // aggregates all work on that selection, for Anna 11 + 10 = 21.
    detail->Filter = "auftraege.kunde = kunden.id";
    detail->Sort = "auftraege.betrag desc";
    AddBandWithText(bkDetailFooter, 5000, "dfuss", "[COUNT()] zusammen [SUM(auftraege.betrag)]");
    Page->SetSize(100000, 400000);
    // Bert has no orders: no rows, no header, no footer. The master's line goes on.
    EXPECT_EQ(Texts(), (TTexts {"1 Anna", "Aufträge von Anna", "1: 11", "2: 10", "2 zusammen 21", "2 Bert", "3 Cleo",
                           "Aufträge von Cleo", "1: 32", "2: 31", "3: 30", "3 zusammen 93"}));
    EXPECT_TRUE(Result->Warnings.empty());
}

TEST_F(DataBands, NestedDetailsNameTheirParentAndALinkThatMatchesNothingPrintsNothing)
{
    AddBandWithText(bkMasterData, 5000, "kunde", "[kunden.name]")->DataSource = "kunden";
    TvrBand* detail = AddBandWithText(bkDetailData, 5000, "auftrag", "[auftraege.betrag]");
    detail->DataSource = "auftraege";
    // Only the orders of 31 and 32 pass, both Cleo's, so Anna and Bert print without any details.
    detail->Filter = "auftraege.kunde = kunden.id AND auftraege.betrag > 30";
    // A second level under each order: the places from 4 up to a quarter of the amount,
    // with a footer of its own (the parent named in other letter case).
    TvrBand* inner = AddBandWithText(bkDetailData, 5000, "ort", "- [orte.stadt] [Line]");
    inner->DataSource = "orte";
    inner->ParentBand = "auftrag";
    // Reads the current row of the band it hangs on. For 31 only Wien passes, since 4 * 4 = 16 but
    // 8 * 4 = 32 is too much; for 32 Bonn passes too. The line numbers start at 1 again under
    // every order.
    inner->Filter = "orte.n * 4 <= auftraege.betrag AND orte.n >= 4";
    AddBandWithText(bkDetailFooter, 5000, "ortfuss", "Orte [COUNT()]")->ParentBand = "ORT";
    Page->SetSize(100000, 400000);
    EXPECT_EQ(Texts(), (TTexts {"Anna", "Bert", "Cleo", "31", "- Wien 1", "Orte 1", "32", "- Wien 1", "- Bonn 2", "Orte 2"}));
}

// The first master band drives the run, and the second prints its own source once afterwards, with
// its own sort and line numbers. The count in the page footer stays at the driver's 6 rows and
// does not take in the three customers.
TEST_F(DataBands, SecondaryMasterBandsLeaveTheDriverRowsAlone)
{
    AddBandWithText(bkMasterData, 5000, "orte", "[orte.stadt]")->DataSource = "orte";
    TvrBand* second = AddBandWithText(bkMasterData, 5000, "kunden", "[kunden.name] [Line]");
    second->DataSource = "kunden";
    second->Sort = "kunden.name desc";
    AddBandWithText(bkPageFooter, 5000, "fuss", "[COUNT()] Orte bis [orte.stadt]");
    EXPECT_EQ(Texts(), (TTexts {"Graz", "Graz", "Wien", "Bonn", "Köln", "Köln", "Cleo 1", "Bert 2", "Anna 3", "6 Orte bis Graz"}));
}

TEST_F(DataBands, FailingFiltersConditionsAndLinksWarnAndTheRunGoesOn)
{
    // Warnings holds only the beginning of each expected message, because the evaluator's own text
    // follows after the colon. Their number must match exactly, and each case expects one even
    // where the failure occurs several times.
    struct Case {
        const char* Name;
        std::function<void(DataBands&)> Build;
        TTexts Texts;
        TTexts Warnings;
    };
    const Case cases[] = {
        {"filter fails on one row",
            [](DataBands& A) {
                TvrBand* data = A.AddBandWithText(bkMasterData, 5000, "daten", "[orte.n]");
                data->DataSource = "orte";
                data->Filter = "10 / (orte.n - 4) > 0";
            },
            {"8", "16", "32"}, {"daten: Filter \"10 / (orte.n - 4) > 0\": "}},
        {"condition does not compile",
            [](DataBands& A) {
                // A condition that cannot be compiled never changes its value, so all rows form
                // one group and the header prints once.
                A.AddBandWithText(bkGroupHeader, 5000, "land", "Land")->Condition = "((";
                A.AddBandWithText(bkMasterData, 5000, "daten", "[kunden.id]")->DataSource = "kunden";
            },
            {"Land", "1", "2", "3"}, {"land: Gruppenbedingung \"((\": "}},
        {"condition fails on rows",
            [](DataBands& A) {
                // The rows give -10, a failure and 10. The failing row counts as different from
                // both neighbours, so every customer starts a group.
                A.AddBandWithText(bkGroupHeader, 5000, "gruppe", "G")->Condition = "10 / (kunden.id - 2)";
                A.AddBandWithText(bkMasterData, 5000, "daten", "[kunden.id]")->DataSource = "kunden";
            },
            {"G", "1", "G", "2", "G", "3"}, {"gruppe: Gruppenbedingung \"10 / (kunden.id - 2)\": "}},
        {"link does not compile",
            [](DataBands& A) {
                A.AddBandWithText(bkMasterData, 5000, "kunde", "[kunden.id]")->DataSource = "kunden";
                TvrBand* detail = A.AddBandWithText(bkDetailData, 5000, "auftrag", "x");
                detail->DataSource = "auftraege";
                detail->Filter = "auftraege.kunde = (";
                // Has no source of its own and prints once per master row with the master's line
                // number. It shows that the run goes on to the bands after the broken one.
                A.AddBandWithText(bkDetailData, 5000, "danach", "[Line] [kunden.id]");
            },
            {"1", "1 1", "2", "2 2", "3", "3 3"}, {"auftrag: Verknüpfung \"auftraege.kunde = (\": "}},
        {"link fails on rows",
            [](DataBands& A) {
                A.AddBandWithText(bkMasterData, 5000, "kunde", "[kunden.id]")->DataSource = "kunden";
                TvrBand* detail = A.AddBandWithText(bkDetailData, 5000, "auftrag", "[Line]:[auftraege.betrag]");
                detail->DataSource = "auftraege";
                // The order of 11 divides by zero and is dropped, and the order of 10 gives a
                // negative result, so Anna has no rows. Cleo's three pass in table order. The
                // failing row is met again for each customer but reported once.
                detail->Filter = "10 / (auftraege.betrag - 11) > 0 AND auftraege.kunde = kunden.id";
                A.AddBandWithText(bkDetailData, 5000, "danach", "[Line] [kunden.id]");
            },
            {"1", "1 1", "2", "2 2", "3", "1:30", "2:31", "3:32", "3 3"},
            {"auftrag: Verknüpfung \"10 / (auftraege.betrag - 11) > 0 AND auftraege.kunde = kunden.id\": "}},
        {"missing detail source",
            [](DataBands& A) {
                A.AddBandWithText(bkMasterData, 5000, "kunde", "[kunden.id]")->DataSource = "kunden";
                A.AddBandWithText(bkDetailData, 5000, "auftrag", "x")->DataSource = "fehlt";
            },
            {"1", "2", "3"}, {"auftrag: Datenquelle \"fehlt\" ist nicht verfügbar."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Builds a new report for each case, otherwise the bands of earlier cases would print
        // along. The page size must be set after it, since SetUp goes back to 100 mm.
        SetUp();
        Page->SetSize(100000, 400000);
        c.Build(*this);
        EXPECT_EQ(Texts(), c.Texts);
        // Has to stop the test on a mismatch, because the loop indexes the actual warnings by the
        // expected ones.
        ASSERT_EQ(Result->Warnings.size(), c.Warnings.size());
        for (size_t i = 0; i < c.Warnings.size(); ++i)
            EXPECT_EQ(Result->Warnings[i].rfind(c.Warnings[i], 0), 0u) << Result->Warnings[i];
    }
}
