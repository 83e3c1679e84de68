/*
 * Covers the registry of report object classes and the property handling of the shape, check box
 * and barcode objects. The registry hands out class records by position, by key or by group, and a
 * record creates the object. Properties are set as text under a key: the result tells whether the
 * key was known, out-of-range sizes are clamped, and unknown enumeration values raise an EvrError.
 * The registry is shared by the process, so the first test must leave it as it found it.
 */
#include "velReport/Objects/Registry.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velReport;

namespace {

class ReportRegistryObjects : public ::testing::Test {
protected:
    // Number settings are shared by the process and may still hold what an earlier test left.
    void SetUp() override { VrSetNumberSettings(VrGermanNumberSettings()); }
};

// Gives the message of a raised EvrError; other exceptions pass through and fail the test.
std::string RegistryRefusal(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

}

TEST_F(ReportRegistryObjects, ClassesComeInRegistrationOrderAndKeepTheirFirstGroup)
{
    std::vector<TvrObjectClass> classes = TvrObjectRegistry::Classes();
    // Guards the fixed indexes below. More classes may be registered, but these three come first.
    ASSERT_GE(classes.size(), 3u);
    EXPECT_EQ(classes[0], TvrShapeObject::Class());
    EXPECT_EQ(classes[1], TvrCheckBoxObject::Class());
    EXPECT_EQ(classes[2], TvrBarcodeObject::Class());
    // Registering a known class again is ignored: the group stays "Formen", and the list is as
    // long as the copy taken before.
    TvrObjectRegistry::RegisterClass(TvrShapeObject::Class(), "Andere");
    EXPECT_EQ(TvrObjectRegistry::GroupOf(TvrShapeObject::Class()), "Formen");
    EXPECT_EQ(TvrObjectRegistry::Classes().size(), classes.size());
    EXPECT_EQ(TvrObjectRegistry::GroupOf(TvrBarcodeObject::Class()), "Strichcodes");

    // Classes are recognised by the address of their record, so this one is unknown to the
    // registry and its group is empty. Its factory is not called here.
    static const TvrObjectClassInfo unregistered {"text", [] { return std::unique_ptr<TvrObject>(); }};
    EXPECT_EQ(TvrObjectRegistry::GroupOf(&unregistered), "");
    EXPECT_FALSE(TvrObjectRegistry::IsRegistered(&unregistered));
    EXPECT_TRUE(TvrObjectRegistry::IsRegistered(TvrCheckBoxObject::Class()));

    EXPECT_EQ(TvrObjectRegistry::FindByKey("checkbox"), TvrCheckBoxObject::Class());
    // Keys are compared exactly, capitals included.
    EXPECT_EQ(TvrObjectRegistry::FindByKey("Shape"), nullptr);
    EXPECT_EQ(TvrObjectRegistry::FindByKey("text"), nullptr);
    std::unique_ptr<TvrObject> made = TvrObjectRegistry::FindByKey("barcode")->Create();
    EXPECT_EQ(made->TypeKey(), "barcode");
}

TEST_F(ReportRegistryObjects, TickTestReadsWordsAndNumbers)
{
    struct Case { const char* Text; bool Ticked; };
    // Any number other than zero ticks the box, with either a point or a comma as decimal mark.
    // Unreadable text such as "abc" simply means not ticked, where VrParseBool would raise.
    const Case cases[] = {{"X", true},  {" ja ", true}, {"WAHR", true}, {"0.1", true}, {"3,0", true},
                          {"-1", true}, {"y", true},    {"nein", false}, {"", false},  {"abc", false},
                          {"0", false}, {"0,0", false}, {"false", false}};
    for (const Case& c : cases)
        EXPECT_EQ(VrTextToBool(c.Text), c.Ticked) << '"' << c.Text << '"';
}

TEST_F(ReportRegistryObjects, WidthsAndFontSizesAreClampedWithoutError)
{
    TvrShapeObject shape;
    // SetProperty still reports success for a value it has to clamp. The limits are 0 to 20000 (20
    // mm) here, 5000 (5 mm) for the check box border and 1 to 400 for the font size.
    ASSERT_TRUE(shape.SetProperty("strokeWidth", "25000"));
    EXPECT_EQ(shape.StrokeWidth, 20000);
    shape.SetProperty("strokeWidth", "-5");
    EXPECT_EQ(shape.StrokeWidth, 0);

    TvrCheckBoxObject box;
    box.SetProperty("borderWidth", "6000");
    EXPECT_EQ(box.BorderWidth, 5000);

    TvrBarcodeObject barcode;
    barcode.SetProperty("fontSize", "0.5");
    EXPECT_EQ(barcode.FontSize, 1);
    barcode.SetProperty("fontSize", "900");
    EXPECT_EQ(barcode.FontSize, 400);
    // An empty font family is stored as given and not replaced by a default.
    barcode.SetProperty("fontFamily", "");
    EXPECT_EQ(barcode.FontFamily, "");
}

TEST_F(ReportRegistryObjects, EnumerationsIgnoreCaseAndRefuseUnknownKeys)
{
    TvrShapeObject shape;
    ASSERT_TRUE(shape.SetProperty("shape", "  ARROWUP "));
    EXPECT_EQ(shape.Kind, skArrowUp);
    EXPECT_EQ(RegistryRefusal([&] { shape.SetProperty("shape", "kreis"); }), "Form: unbekannter Wert \"kreis\".");
    // The refused value left the earlier one in place.
    EXPECT_EQ(shape.Kind, skArrowUp);
    EXPECT_EQ(RegistryRefusal([&] { shape.SetProperty("strokeStyle", "wavy"); }),
              "Rahmenstil: unbekannter Wert \"wavy\".");

    TvrBarcodeObject barcode;
    ASSERT_TRUE(barcode.SetProperty("qrLevel", "h"));
    EXPECT_EQ(barcode.QrLevel, qlH);
    EXPECT_EQ(barcode.BarcodeType, btEan13);
    // Keys are compared exactly: "Text" is no barcode key and goes to the object base.
    EXPECT_FALSE(barcode.SetProperty("Text", "x"));
    // The text is still the one a new barcode starts with.
    EXPECT_EQ(barcode.Text, "4006381333931");
    // rfind with position 0 is a starts-with test: only the caption at the front of the message is
    // fixed.
    EXPECT_EQ(RegistryRefusal([&] { barcode.SetProperty("showText", "vielleicht"); }).rfind("Klarschrift", 0), 0u);
}

TEST_F(ReportRegistryObjects, RowsAndDisplayTexts)
{
    TvrBarcodeObject barcode;
    // The object was never given a name, so the text starts at the colon.
    EXPECT_EQ(barcode.DisplayText(), ": EAN-13 4006381333931");
    TvrShapeObject shape;
    shape.SetProperty("shape", "star");
    EXPECT_EQ(shape.DisplayText(), ": Stern");

    TvrPropertyList rows;
    barcode.GetProperties(rows);
    std::vector<std::string> keys;
    for (const TvrProperty& row : rows)
        keys.push_back(row.Key);
    // Only the end of the list is compared, since rows of the object base may come before it.
    const std::vector<std::string> tail = {"barcodeType", "text", "qrLevel", "showText", "quietZone",
                                           "barColor", "fillColor", "fontFamily", "fontSize", "onBeforePrint"};
    // Without this, stepping back from keys.end() could leave the vector.
    ASSERT_GE(keys.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(keys.end() - tail.size(), keys.end()), tail);
    // The first of the barcode's own rows, just behind those of the base.
    const TvrProperty& typeRow = rows[keys.size() - tail.size()];
    EXPECT_EQ(typeRow.Kind, pkEnum);
    EXPECT_EQ(typeRow.Display, "EAN-13");
    EXPECT_EQ(typeRow.Options.size(), 9u);
}
