// Bands: what each kind shows and refuses, the kind change with its resets and re-sorting,
// the object list and the option lists of the data source and parent band rows.

#include "velReport/Document/Report.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velReport;

namespace {

// Runs bands on a fresh report with one page, changing them through the property protocol as well
// as through fields and setters. SetProperty has three outcomes that the tests keep apart: true
// for a stored value, false for a row the band's kind doesn't have, and an EvrError for a value
// out of range. GetProperties yields the rows in display order, and the helpers below reduce them
// to keys or pick one row out. Tests that count notifications hook Report.OnChange only after the
// set-up calls, since adding a band or object notifies too.
class ReportBand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The number settings are set through a free function and not on the report, so each test
        // sets them itself and doesn't depend on what ran before it.
        VrSetNumberSettings(VrGermanNumberSettings());
        Page = Report.AddPage();
    }

    // Lengths are in thousandths of a millimetre, so 10000 is a band 10 mm high, well above the
    // 2000 minimum. With an empty name the band gets a generated one, which the tests read back
    // through Name().
    TvrBand* Add(TvrBandKind AKind, const std::string& AName = "") { return Page->AddBand(AKind, 10000, AName); }

    TvrReport Report;
    TvrPage* Page = nullptr;
};

// Keeps the order of the rows, so comparing the result checks the sequence as well as the set of
// keys.
std::vector<std::string> BandRowKeys(const TvrElement& AElement)
{
    TvrPropertyList rows;
    AElement.GetProperties(rows);
    std::vector<std::string> keys;
    for (const TvrProperty& row : rows)
        keys.push_back(row.Key);
    return keys;
}

// The result points into ARows: it is valid only while that list lives and is not cleared or
// refilled. A missing key gives nullptr, and callers dereference directly, so they ask only for
// rows the band's kind has.
const TvrProperty* BandRow(const TvrPropertyList& ARows, const std::string& AKey)
{
    for (const TvrProperty& row : ARows)
        if (row.Key == AKey)
            return &row;
    return nullptr;
}

// Turns the outcome into a text that EXPECT_EQ can compare. "(no error)" keeps success apart from
// an exception with an empty message. Exceptions of other types pass through and fail the test.
std::string BandError(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& error) {
        return error.what();
    }
    return "(no error)";
}

}

TEST_F(ReportBand, NewBandHasDefaultsAndTheRowsOfAReportTitle)
{
    // This band is built without a page or report, so these are the plain defaults of the type.
    // Its height is 0, below the minimum of 2000 that SetHeight enforces: the default does not
    // pass through that limit.
    TvrBand band;
    EXPECT_EQ(band.Kind(), bkReportTitle);
    EXPECT_EQ(band.Height(), 0);
    EXPECT_TRUE(band.Visible);
    EXPECT_TRUE(band.KeepWithData);
    EXPECT_EQ(band.Columns, 1);
    EXPECT_EQ(BandRowKeys(band), (std::vector<std::string> {"name", "type", "kind", "visible", "height", "allowSplit",
                                                            "onBeforePrint", "onAfterPrint", "objects"}));
}

TEST_F(ReportBand, EachKindShowsTheRowsItAllows)
{
    struct Case {
        TvrBandKind Kind;
        std::vector<std::string> Rows;  // between "height" and "onBeforePrint"
        // What the three queries must answer. Each agrees with the rows: a kind lists
        // "startNewPage", "dataSource" or "parentBand" exactly when its flag here is true.
        bool StartNewPage, DataSource, ParentBand;
    };
    const std::vector<std::string> data {"dataSource", "filter", "sort", "columns", "columnWidth", "columnGap"};
    // Takes the first list by value and appends to that copy, so the shared data list stays
    // unchanged for the second kind that uses it.
    auto join = [](std::vector<std::string> AFirst, const std::vector<std::string>& ASecond) {
        AFirst.insert(AFirst.end(), ASecond.begin(), ASecond.end());
        return AFirst;
    };
    const Case cases[] = {
        {bkReportTitle, {"allowSplit"}, false, false, false},
        {bkPageHeader, {}, false, false, false},
        {bkGroupHeader, {"keepTogether", "keepWithData", "condition", "startNewPage", "allowSplit"}, true, false, false},
        {bkMasterData, join(data, {"startNewPage", "allowSplit"}), true, true, false},
        {bkDetailHeader, {"parentBand", "keepWithData", "startNewPage", "allowSplit"}, true, false, true},
        {bkDetailData, join(data, {"parentBand", "startNewPage", "allowSplit"}), true, true, true},
        {bkDetailFooter, {"parentBand", "startNewPage", "allowSplit"}, true, false, true},
        {bkGroupFooter, {"startNewPage", "allowSplit"}, true, false, false},
        {bkPageFooter, {}, false, false, false},
        {bkReportSummary, {"startNewPage", "allowSplit"}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VrBandKindKey(c.Kind));
        // The bands pile up on one page over the loop, so the rows of a kind must not depend on
        // which other bands are already there.
        TvrBand* band = Add(c.Kind);
        EXPECT_EQ(band->CanStartNewPage(), c.StartNewPage);
        EXPECT_EQ(band->HasDataSource(), c.DataSource);
        EXPECT_EQ(band->HasParentBand(), c.ParentBand);
        // The full list is the fixed head, the rows of the kind, then the fixed tail. For a page
        // header the middle is empty, which leaves name, type, kind, visible, height,
        // onBeforePrint, onAfterPrint, objects.
        std::vector<std::string> expected = join({"name", "type", "kind", "visible", "height"}, c.Rows);
        expected = join(expected, {"onBeforePrint", "onAfterPrint", "objects"});
        EXPECT_EQ(BandRowKeys(*band), expected);
    }
}

TEST_F(ReportBand, SettingsAKindDoesNotAllowAreRefusedAndStoreNothing)
{
    // Every value here differs from the default of its setting, so one stored by mistake would
    // show. That is why keepWithData, true by default, is tried with "false".
    struct Case {
        TvrBandKind Kind;
        const char* Key;
        const char* Value;
    };
    const Case cases[] = {
        {bkPageHeader, "filter", "x > 1"},     {bkPageHeader, "dataSource", "kunden"},
        {bkPageHeader, "allowSplit", "true"},  {bkPageFooter, "startNewPage", "true"},
        {bkReportTitle, "startNewPage", "true"}, {bkMasterData, "parentBand", "band_1"},
        {bkMasterData, "condition", "x"},      {bkDetailHeader, "keepTogether", "true"},
        {bkGroupFooter, "keepWithData", "false"}, {bkGroupHeader, "columns", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(VrBandKindKey(c.Kind)) + " " + c.Key);
        TvrBand* band = Add(c.Kind);
        int changes = 0;
        // Hooked after Add, because adding the band notifies as well and would spoil the count of
        // 0.
        Report.OnChange = [&](TvrReport&) { ++changes; };
        EXPECT_FALSE(band->SetProperty(c.Key, c.Value));
        // The lambda refers to the local counter of this pass, so it is taken off before the
        // counter goes out of scope and before the next Add notifies.
        Report.OnChange = nullptr;
        EXPECT_EQ(changes, 0);
        // Checks all these settings and not just the one tried, so a value that landed in the
        // wrong field is found too.
        EXPECT_TRUE(band->Filter.empty() && band->DataSource.empty() && !band->AllowSplit && !band->StartNewPage &&
                    band->ParentBand.empty() && band->Condition.empty() && !band->KeepTogether &&
                    band->KeepWithData && band->Columns == 1);
    }
}

TEST_F(ReportBand, DataAndDetailBandsCaptionTheirFilterAndParentRows)
{
    // All three bands must exist before the rows are read, because the parentBand options are
    // built from the bands on the page.
    TvrBand* master = Add(bkMasterData);
    TvrBand* detail = Add(bkDetailData);
    TvrBand* header = Add(bkDetailHeader);
    TvrPropertyList masterRows, detailRows, headerRows;
    master->GetProperties(masterRows);
    detail->GetProperties(detailRows);
    header->GetProperties(headerRows);
    // The same key carries a different caption depending on the kind: "filter" is a plain filter
    // on master data but a link on detail data, and "parentBand" reads differently for a band that
    // belongs to another than for one that encloses it.
    EXPECT_EQ(BandRow(masterRows, "filter")->Caption, "Filter");
    EXPECT_EQ(BandRow(detailRows, "filter")->Caption, "Verknüpfung");
    EXPECT_EQ(BandRow(detailRows, "parentBand")->Caption, "Gehört zu");
    EXPECT_EQ(BandRow(headerRows, "parentBand")->Caption, "Umschließt");
    // The first option is the empty value, and its caption tells which band is meant when no
    // parent is named.
    EXPECT_EQ(BandRow(detailRows, "parentBand")->OptionCaptions.front(), "(treibendes Datenband)");
    EXPECT_EQ(BandRow(headerRows, "parentBand")->OptionCaptions.front(), "(erstes Detailband)");
    // A detail data band may belong to the master band and other detail data bands; the
    // header encloses only detail data bands.
    EXPECT_EQ(BandRow(detailRows, "parentBand")->Options, (std::vector<std::string> {"", master->Name()}));
    EXPECT_EQ(BandRow(headerRows, "parentBand")->Options, (std::vector<std::string> {"", detail->Name()}));
    EXPECT_EQ(BandRow(headerRows, "parentBand")->OptionCaptions[1], "Detaildaten (" + detail->Name() + ")");
}

TEST_F(ReportBand, ValuesAreCheckedBeforeTheyAreStored)
{
    TvrBand* band = Add(bkMasterData);
    // A fraction gets the same range message as 51 and 0; it is not rounded to 2 or 3. After the
    // three refusals the count is still the default 1.
    EXPECT_EQ(BandError([&] { band->SetProperty("columns", "2.5"); }), "Spalten: erlaubt sind 1 bis 50.");
    EXPECT_EQ(BandError([&] { band->SetProperty("columns", "51"); }), "Spalten: erlaubt sind 1 bis 50.");
    EXPECT_EQ(BandError([&] { band->SetProperty("columns", "0"); }), "Spalten: erlaubt sind 1 bis 50.");
    EXPECT_EQ(band->Columns, 1);
    EXPECT_TRUE(band->SetProperty("columns", "3"));
    EXPECT_EQ(band->Columns, 3);

    // The two ways to set a height differ at the limit: the property refuses 1999 and keeps 10000,
    // while SetHeight below raises 0 to 2000 without an error.
    EXPECT_NE(BandError([&] { band->SetProperty("height", "1999"); }).find("Bandhöhe"), std::string::npos);
    EXPECT_EQ(band->Height(), 10000);
    EXPECT_TRUE(band->SetProperty("height", "2000"));
    band->SetHeight(0);
    EXPECT_EQ(band->Height(), 2000);

    EXPECT_NE(BandError([&] { band->SetProperty("columnWidth", "-1"); }).find("Spaltenbreite"), std::string::npos);
    EXPECT_EQ(BandError([&] { band->SetProperty("kind", "nix"); }), "Bandart: unbekannter Wert \"nix\".");
    // Blanks around the name are cut off before it is stored, so "  kunden " becomes "kunden" in
    // the field and in the display text.
    EXPECT_TRUE(band->SetProperty("dataSource", "  kunden "));
    EXPECT_EQ(band->DataSource, "kunden");
    EXPECT_EQ(band->DisplayText(), "Daten (" + band->Name() + ") · kunden");
}

TEST_F(ReportBand, KindChangeResetsWhatTheNewKindDoesNotAllowForGood)
{
    TvrBand* band = Add(bkMasterData);
    band->SetProperty("dataSource", "kunden");
    band->SetProperty("filter", "betrag > 0");
    band->SetProperty("sort", "name");
    band->SetProperty("columns", "3");
    band->SetProperty("startNewPage", "true");
    // Assigned to the field directly, because master data has no keepWithData row and SetProperty
    // would refuse it. It shows that the kind change leaves this setting alone.
    band->KeepWithData = false;
    int changes = 0;
    Report.OnChange = [&](TvrReport&) { ++changes; };
    // Setting the kind the band already has is no change and sends no notification.
    band->SetKind(bkMasterData);
    EXPECT_EQ(changes, 0);
    band->SetKind(bkGroupFooter);
    // One notification covers the whole change, although data source, filter, sort and columns are
    // all reset with it.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(band->DataSource, "");
    EXPECT_EQ(band->Filter, "");
    EXPECT_EQ(band->Sort, "");
    EXPECT_EQ(band->Columns, 1);
    EXPECT_TRUE(band->StartNewPage);  // a group footer may start a new page
    EXPECT_FALSE(band->KeepWithData);  // left as it was
    // Going back to master data brings nothing back: the old values were cleared, not hidden while
    // the other kind was set.
    band->SetKind(bkMasterData);
    EXPECT_EQ(band->DataSource, "");
    EXPECT_EQ(band->Columns, 1);
    // StartNewPage has been true through both changes so far, since a group footer and master data
    // both allow it. A page header does not, so only this step clears it.
    band->SetKind(bkPageHeader);
    EXPECT_FALSE(band->StartNewPage);
}

TEST_F(ReportBand, KindChangeMovesTheBandToItsKindsPlace)
{
    TvrBand* header = Add(bkPageHeader, "kopf");
    TvrBand* data = Add(bkMasterData, "daten");
    TvrBand* footer = Add(bkPageFooter, "fuss");
    // Changing the kind through the property moves the band as well. The order kopf, daten, fuss
    // becomes daten, kopf, fuss, because a group footer stands between the data and the page
    // footer. The band keeps its identity, so the pointer header is still the one to compare with.
    header->SetProperty("kind", "groupFooter");
    ASSERT_EQ(Page->Count(), 3);
    EXPECT_EQ(Page->GetBand(0), data);
    EXPECT_EQ(Page->GetBand(1), header);
    EXPECT_EQ(Page->GetBand(2), footer);
}

TEST_F(ReportBand, ObjectsAreAddedMovedRemovedAndDuplicated)
{
    TvrBand* band = Add(bkMasterData);
    // Without a name the object gets one from its type and a counter, here text_1. The line below
    // has its own name and does not use up a number of the text counter.
    auto* first = band->AddObject<TvrTextObject>();
    auto* second = band->AddObject<TvrLineObject>("linie");
    EXPECT_EQ(first->Name(), "text_1");
    EXPECT_EQ(first->Band(), band);
    // The default size of a text object, 40 mm by 6 mm, placed at the left edge.
    EXPECT_EQ(first->Width(), 40000);
    EXPECT_EQ(first->Height(), 6000);
    EXPECT_EQ(first->Left(), 0);
    EXPECT_THROW(band->GetObject(2), Velmora::Core::EArgumentOutOfRangeException);
    EXPECT_THROW(band->GetObject(-1), Velmora::Core::EArgumentOutOfRangeException);

    // A move past either end of the list returns false and doesn't throw, unlike GetObject with an
    // index out of range. The successful move then turns first, second into second, first.
    EXPECT_FALSE(band->MoveObject(second, +1));
    EXPECT_FALSE(band->MoveObject(first, -1));
    EXPECT_TRUE(band->MoveObject(second, -1));
    EXPECT_EQ(band->GetObject(0), second);
    EXPECT_EQ(band->IndexOf(first), 1);

    first->SetBounds(10000, 20000, 30000, 7000);
    first->SetText("Summe [Betrag]");
    first->FontSize = 14;
    first->Color = 0xFF102030u;
    int changes = 0;
    Report.OnChange = [&](TvrReport&) { ++changes; };
    // The offset is added to both left and top: 10000 + 5000 gives 15000 and 20000 + 5000 gives
    // 25000. Width and height are taken over unchanged. The result comes back as a general object,
    // hence the cast.
    auto* copy = dynamic_cast<TvrTextObject*>(band->DuplicateObject(first, 5000));
    Report.OnChange = nullptr;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(changes, 2);  // the add, then the copy's batch
    EXPECT_EQ(copy->Name(), "text_2");
    EXPECT_EQ(copy->Left(), 15000);
    EXPECT_EQ(copy->Top(), 25000);
    EXPECT_EQ(copy->Width(), 30000);
    EXPECT_EQ(copy->Height(), 7000);
    EXPECT_EQ(copy->Text(), "Summe [Betrag]");
    EXPECT_EQ(copy->FontSize, 14);
    EXPECT_EQ(copy->Color, 0xFF102030u);

    // Removal must also free the name in the report, not just shorten the band's list. Of three
    // objects the line and the copy remain.
    band->RemoveObject(first);
    EXPECT_EQ(band->IndexOf(first), -1);
    EXPECT_EQ(Report.FindElement("text_1"), nullptr);
    EXPECT_EQ(band->Count(), 2);
}

TEST_F(ReportBand, BandWithoutReportRefusesObjects)
{
    TvrBand band;
    // The refusal comes back as an error with a text for the user. DuplicateObject gives the same
    // one, although the object to copy exists, and neither call leaves an object behind.
    EXPECT_EQ(BandError([&] { band.AddObject<TvrTextObject>(); }), "Das Band gehört zu keinem Report.");
    TvrTextObject loose;
    EXPECT_EQ(BandError([&] { band.DuplicateObject(&loose, 1000); }), "Das Band gehört zu keinem Report.");
    EXPECT_EQ(band.Count(), 0);
}

TEST_F(ReportBand, RefusedObjectNameLeavesTheBandUnchanged)
{
    TvrBand* band = Add(bkMasterData);
    band->AddObject<TvrTextObject>("feld");
    // Names collide regardless of case, so "Feld" is refused next to "feld". The count of 1 shows
    // that a refused object doesn't stay in the band.
    EXPECT_THROW(band->AddObject<TvrTextObject>("feld"), EvrError);
    EXPECT_THROW(band->AddObject<TvrTextObject>("Feld"), EvrError);
    EXPECT_EQ(band->Count(), 1);
}

TEST_F(ReportBand, OptionsNameMissingParentsAndUnavailableSources)
{
    TvrBand* detail = Add(bkDetailData);
    // A parent name that no band has is accepted and kept. The options then get it as an extra
    // last entry marked "(fehlt)", so the row can still show its current value.
    detail->SetProperty("parentBand", "weg");
    detail->SetProperty("dataSource", "posten");
    TvrPropertyList rows;
    detail->GetProperties(rows);
    const TvrProperty* parent = BandRow(rows, "parentBand");
    EXPECT_EQ(parent->Options.back(), "weg");
    EXPECT_EQ(parent->OptionCaptions.back(), "weg (fehlt)");
    EXPECT_EQ(parent->Display, "weg (fehlt)");
    const TvrProperty* source = BandRow(rows, "dataSource");
    EXPECT_EQ(source->Options, (std::vector<std::string> {"", "posten"}));
    EXPECT_EQ(source->OptionCaptions, (std::vector<std::string> {"(keine – einmal ausgeben)", "posten (nicht verfügbar)"}));
    // Listed by name (a CSV source whose file is missing) and still unavailable: the
    // display is the last option's caption.
    Report.AddCsvSource("posten", "/nonexistent/posten.csv");
    // Clearing the list invalidates the row pointers taken before, which is why source is looked
    // up again after each refill.
    rows.clear();
    detail->GetProperties(rows);
    source = BandRow(rows, "dataSource");
    // "posten" appears twice: once from the list of source names and once as the current value
    // that can't be opened.
    EXPECT_EQ(source->Options, (std::vector<std::string> {"", "posten", "posten"}));
    EXPECT_EQ(source->Display, "posten (nicht verfügbar)");
    // The registered source now answers for the name instead of the CSV entry. The name is listed
    // once and the extra option disappears.
    Report.RegisterDataSource(std::make_shared<TvrMemoryDataSource>("posten"));
    rows.clear();
    detail->GetProperties(rows);
    source = BandRow(rows, "dataSource");
    EXPECT_EQ(source->Options, (std::vector<std::string> {"", "posten"}));
    EXPECT_EQ(source->Display, "posten");
}
