// The label wizard's logic without a window: the offered sheets and their fields, reading
// and checking the fields, and a page turned into a sheet of labels.

#include "velReport/Data/DataSources.h"
#include "velReport/Designer/LabelWizard.h"
#include "velReport/Document/Report.h"
#include "velReport/Objects/Model.h"

#include <gtest/gtest.h>

using namespace velReport;

namespace {

// A valid set of fields to start from. Tests spoil one or two of them, so a refusal can only come
// from those.
TvrLabelFields LabelFieldsOfFirstSheet() { return VrLabelFieldsOf(VrLabelPresets().front()); }

// Fixture for applying a layout to a page. It counts the report's change notifications, so a test
// can see whether the work was done as one batch.
class LabelWizardLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        VrSetNumberSettings(VrGermanNumberSettings());
        auto customers = std::make_shared<TvrMemoryDataSource>("Kunden");
        // Five fields, more than the three a new label text takes, so that the cut after the third
        // can be seen.
        for (const char* name : {"Name", "Strasse", "Ort", "Telefon", "Mail"})
            customers->AddField(name, nftText);
        Report.RegisterDataSource(customers);
        Page = Report.AddPage();
        // Set last, so that registering the source and adding the page are not counted.
        Report.OnChange = [this](TvrReport&) { ++Changes; };
    }
    // Returns the first master data band, or null if there is none. It searches by kind because a
    // page may hold other bands before it, such as the page header in one of the tests.
    TvrBand* MasterBand() const
    {
        for (int i = 0; i < Page->Count(); ++i)
            if (Page->GetBand(i)->Kind() == bkMasterData)
                return Page->GetBand(i);
        return nullptr;
    }

    TvrReport Report;
    TvrPage* Page = nullptr;
    int Changes = 0;
};

} // namespace

TEST(LabelWizardSheets, PresetsAndTheirFieldsInGermanNumbers)
{
    VrSetNumberSettings(VrGermanNumberSettings());
    const std::vector<TvrLabelPreset> presets = VrLabelPresets();
    ASSERT_EQ(presets.size(), 7u);
    EXPECT_EQ(presets[0].Name, "Zweckform 3474 – 70 × 37 mm, 24 je Blatt");
    EXPECT_EQ(presets[4].Name, "Avery L7160 – 63,5 × 38,1 mm, 21 je Blatt");
    // The entry for the user's own measures comes last, after the six named sheets.
    EXPECT_EQ(presets[6].Name, "Benutzerdefiniert");

    const TvrLabelFields first = LabelFieldsOfFirstSheet();
    EXPECT_EQ(std::vector<std::string>({first.Width, first.Height, first.Columns, first.Rows, first.Left, first.Top, first.GapX, first.GapY}),
        std::vector<std::string>({"70", "37", "3", "8", "0", "0,5", "0", "0"}));
    const TvrLabelFields avery = VrLabelFieldsOf(presets[4]);
    EXPECT_EQ(avery.Left, "7,2");
    EXPECT_EQ(avery.Top, "15,1");
    EXPECT_EQ(avery.GapX, "2,5");
}

TEST(LabelWizardSheets, FieldsAreCheckedInOrderWithTheirRanges)
{
    VrSetNumberSettings(VrGermanNumberSettings());
    // One row spoils one field: Field picks the member, Text is what the user typed, Message is
    // the whole text expected back.
    struct TLabelCase {
        const char* Field;
        const char* Text;
        const char* Message;
    };
    // Some values lie just outside their range, such as 4 for 5 to 300 or 100,5 for 0 to 100. An
    // empty field is refused even where 0 is allowed, so it does not count as zero. "1e3" fails
    // either way, as 1000 or as no number.
    const std::vector<TLabelCase> cases {
        {"Width", "4", "Breite: bitte einen Wert von 5 bis 300 angeben."},
        {"Height", "abc", "Höhe: bitte einen Wert von 5 bis 300 angeben."},
        {"Columns", "21", "Spalten: bitte einen Wert von 1 bis 20 angeben."},
        {"Rows", "0", "Zeilen: bitte einen Wert von 1 bis 50 angeben."},
        {"Left", "100,5", "Rand links: bitte einen Wert von 0 bis 100 angeben."},
        {"Top", "", "Rand oben: bitte einen Wert von 0 bis 100 angeben."},
        {"GapX", "-1", "Abstand waagerecht: bitte einen Wert von 0 bis 100 angeben."},
        {"GapY", "1e3", "Abstand senkrecht: bitte einen Wert von 0 bis 100 angeben."},
    };
    for (const TLabelCase& item : cases) {
        TvrLabelFields fields = LabelFieldsOfFirstSheet();
        // Maps the row's name to the member. GapY is the fallback, so a row for another field
        // needs a branch of its own here or it would spoil GapY instead.
        std::string* target = std::string(item.Field) == "Width" ? &fields.Width
            : std::string(item.Field) == "Height"                ? &fields.Height
            : std::string(item.Field) == "Columns"               ? &fields.Columns
            : std::string(item.Field) == "Rows"                  ? &fields.Rows
            : std::string(item.Field) == "Left"                  ? &fields.Left
            : std::string(item.Field) == "Top"                   ? &fields.Top
            : std::string(item.Field) == "GapX"                  ? &fields.GapX
                                                                 : &fields.GapY;
        *target = item.Text;
        TvrLabelPreset layout;
        std::string error;
        // A source is named, so the spoiled field is the only reason left to refuse.
        EXPECT_FALSE(VrReadLabelFields(fields, "Kunden", layout, error)) << item.Field;
        EXPECT_EQ(error, item.Message) << item.Field;
    }
    // The first bad field is the one named.
    TvrLabelFields fields = LabelFieldsOfFirstSheet();
    // GapY is the last field checked and Height the second, so Height's message wins although both
    // are bad.
    fields.GapY = "x";
    fields.Height = "400";
    TvrLabelPreset layout;
    std::string error;
    EXPECT_FALSE(VrReadLabelFields(fields, "Kunden", layout, error));
    EXPECT_EQ(error, "Höhe: bitte einen Wert von 5 bis 300 angeben.");
    // Fields come before the source.
    EXPECT_FALSE(VrReadLabelFields(fields, "", layout, error));
    EXPECT_EQ(error, "Höhe: bitte einen Wert von 5 bis 300 angeben.");
}

TEST(LabelWizardSheets, ReadValuesCountsRoundedHalvesToEvenAndTheSourceAsked)
{
    VrSetNumberSettings(VrGermanNumberSettings());
    // The values stand in member order: width, height, columns, rows, left, top, gap across, gap
    // down. Point and comma both work as the decimal sign, and spaces around a number are ignored.
    TvrLabelFields fields {"63.5", "38,1", "2,5", "7,5", " 7,2 ", "15.1", "2,5", "0"};
    TvrLabelPreset layout;
    std::string error;
    ASSERT_TRUE(VrReadLabelFields(fields, "Kunden", layout, error)) << error;
    EXPECT_DOUBLE_EQ(layout.Width, 63.5);
    EXPECT_DOUBLE_EQ(layout.Height, 38.1);
    // Halves go to the even neighbour: 2,5 columns become 2, while 7,5 rows become 8. Plain
    // rounding up would give 3 columns.
    EXPECT_EQ(layout.Columns, 2);
    EXPECT_EQ(layout.Rows, 8);
    EXPECT_DOUBLE_EQ(layout.MarginLeft, 7.2);
    EXPECT_DOUBLE_EQ(layout.MarginTop, 15.1);
    EXPECT_DOUBLE_EQ(layout.GapX, 2.5);
    fields.Columns = "3,5";
    // Four columns of the old 63.5 mm would need 7.2 + 254 + 7.5 = 268.7 mm and be refused as too
    // wide. With 40 mm they need 174.7 mm and fit.
    fields.Width = "40";
    ASSERT_TRUE(VrReadLabelFields(fields, "Kunden", layout, error)) << error;
    EXPECT_EQ(layout.Columns, 4);
    // The first sheet's fields are all valid, so the empty source is the one thing left to refuse.
    EXPECT_FALSE(VrReadLabelFields(LabelFieldsOfFirstSheet(), "", layout, error));
    EXPECT_EQ(error, "Bitte eine Datenquelle wählen (Fenster „Daten“).");
}

TEST(LabelWizardSheets, LabelsMustFitAcrossTheA4PortraitSheet)
{
    VrSetNumberSettings(VrGermanNumberSettings());
    TvrLabelFields fields = LabelFieldsOfFirstSheet();  // three of 70 mm: exactly 210
    TvrLabelPreset layout;
    std::string error;
    EXPECT_TRUE(VrReadLabelFields(fields, "Kunden", layout, error)) << error;
    // The left margin counts towards the width: 0.02 + 210 mm is already too much, so any
    // tolerance in the check is smaller than that.
    fields.Left = "0,02";
    EXPECT_FALSE(VrReadLabelFields(fields, "Kunden", layout, error));
    EXPECT_EQ(error, "Die Etiketten sind breiter als das Blatt.");
    // Gaps count between the columns only: 3 x 66 + 2 x 6 = 210.
    fields = LabelFieldsOfFirstSheet();
    fields.Width = "66";
    fields.GapX = "6";
    EXPECT_TRUE(VrReadLabelFields(fields, "Kunden", layout, error)) << error;
    // Two gaps of 6.1 mm make 198 + 12.2 = 210.2 mm, just over the sheet.
    fields.GapX = "6,1";
    EXPECT_FALSE(VrReadLabelFields(fields, "Kunden", layout, error));
}

TEST_F(LabelWizardLogic, ApplyingAddsTheBandWithTheFirstThreeFieldsInOneBatch)
{
    // Both the paper and the orientation differ from the result, so the checks below prove that
    // each of them is set.
    Page->SetPaperSize("a5", orLandscape);
    Page->AddBand(bkPageHeader, 10000);
    // Setting the paper and adding the header may have counted changes. From here only the
    // layout's own notifications count.
    Changes = 0;
    VrApplyLabelLayout(*Page, VrLabelPresets().front(), "Kunden");
    // Paper, margins, band and text all change, yet listeners are told once.
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Page->Paper(), "a4");
    EXPECT_EQ(Page->Orientation(), orPortrait);
    EXPECT_EQ(Page->Width(), 210000);
    // The sheet's top margin of 0.5 mm becomes 500; the other three margins are zero.
    EXPECT_EQ(std::vector<TvrLength>({Page->MarginLeft, Page->MarginTop, Page->MarginRight, Page->MarginBottom}),
        std::vector<TvrLength>({0, 500, 0, 0}));
    TvrBand* band = MasterBand();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->Height(), 37000);
    EXPECT_EQ(band->DataSource, "Kunden");
    EXPECT_EQ(band->Columns, 3);
    EXPECT_EQ(band->ColumnWidth, 70000);
    EXPECT_EQ(band->ColumnGap, 0);
    ASSERT_EQ(band->Count(), 1);
    auto* text = dynamic_cast<TvrTextObject*>(band->GetObject(0));
    ASSERT_NE(text, nullptr);
    // The text is inset by 4 mm at the sides and 3 mm at top and bottom: 70 - 8 = 62 mm wide and
    // 37 - 6 = 31 mm high.
    EXPECT_EQ(std::vector<TvrLength>({text->Left(), text->Top(), text->Width(), text->Height()}),
        std::vector<TvrLength>({4000, 3000, 62000, 31000}));
    EXPECT_EQ(text->VAlign, vaTop);
    // One line per field as [source.field], joined by CR LF. Telefon and Mail, the fourth and
    // fifth fields, are left out.
    EXPECT_EQ(text->Text(), "[Kunden.Name]\r\n[Kunden.Strasse]\r\n[Kunden.Ort]");
}

TEST_F(LabelWizardLogic, ApplyingAgainKeepsTheBandAndItsObjects)
{
    std::vector<TvrLabelPreset> presets = VrLabelPresets();
    VrApplyLabelLayout(*Page, presets[0], "Kunden");
    TvrBand* band = MasterBand();
    ASSERT_NE(band, nullptr);
    // The pointers are kept to prove below that the same band and object are reused, not replaced
    // by equal new ones.
    TvrObject* object = band->GetObject(0);
    const int bands = Page->Count();

    // A gap between the rows becomes part of the band's height: 38.1 + 2 = 40.1 mm, so 40100.
    presets[5].GapY = 2;
    VrApplyLabelLayout(*Page, presets[5], "Artikel");
    EXPECT_EQ(Page->Count(), bands);
    EXPECT_EQ(MasterBand(), band);
    ASSERT_EQ(band->Count(), 1);
    EXPECT_EQ(band->GetObject(0), object);
    // The object keeps the width made for the 70 mm label, although the column is now 99.1 mm
    // wide. What the user has placed in the band is not resized.
    EXPECT_EQ(object->Width(), 62000);
    EXPECT_EQ(band->Height(), 40100);
    EXPECT_EQ(band->DataSource, "Artikel");
    EXPECT_EQ(band->Columns, 2);
    EXPECT_EQ(band->ColumnWidth, 99100);
    EXPECT_EQ(band->ColumnGap, 2500);
    EXPECT_EQ(std::vector<TvrLength>({Page->MarginLeft, Page->MarginTop}), std::vector<TvrLength>({4700, 15100}));
}

TEST_F(LabelWizardLogic, AnUnknownSourceStillBindsTheBandAndLeavesTheTextEmpty)
{
    // No source of this name is registered, so there are no field names to list. The band and its
    // text object are still created, the text just stays empty.
    VrApplyLabelLayout(*Page, VrLabelPresets().front(), "Fehlt");
    TvrBand* band = MasterBand();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->DataSource, "Fehlt");
    ASSERT_EQ(band->Count(), 1);
    EXPECT_EQ(dynamic_cast<TvrTextObject*>(band->GetObject(0))->Text(), "");
}
