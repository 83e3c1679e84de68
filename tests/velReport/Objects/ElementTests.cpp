/*
 * Exercises the property interface that report elements share: rows listed in a fixed order,
 * values set and read as text by key, renaming, inheritance and copying between elements. Elements
 * live on the stack, and a test that needs an owner hands them to a ReportHostFake through Adopt,
 * whose counters then show which calls reached the report. An unknown key gives false, while a
 * known key with a bad value raises EvrError, whose full German text is compared. That text
 * contains formatted numbers, so the fixture sets the number format before each test.
 */
#include "velReport/Objects/Model.h"

#include "ReportHostFake.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velReport;
using namespace velReportTest;

namespace {

class ReportElement : public ::testing::Test {
protected:
    // The expected messages are written with a decimal comma, as in "-5000,0 mm", so they match
    // only under the German settings.
    void SetUp() override { VrSetNumberSettings(VrGermanNumberSettings()); }
};

// Turns a refusal into a string, so that one EXPECT_EQ checks both that the action raised and what
// it said. Only EvrError is caught; another exception type leaves the function and fails the test.
std::string ElementRefusal(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& e) {
        return e.what();
    }
    // This text matches no expected message, so an action that raises nothing fails the comparison
    // with a readable reason.
    return "(nothing raised)";
}

// Keeps the row order, because callers check the position of keys as well as their presence.
std::vector<std::string> ElementKeys(const TvrElement& AElement)
{
    TvrPropertyList rows;
    AElement.GetProperties(rows);
    std::vector<std::string> keys;
    for (const TvrProperty& row : rows)
        keys.push_back(row.Key);
    return keys;
}

}

TEST_F(ReportElement, ObjectRowsBeginWithTheBaseAndEndWithTheEvent)
{
    TvrTextObject text;
    TvrPropertyList rows;
    text.GetProperties(rows);
    // ASSERT rather than EXPECT, since the lines below index rows directly. Eight is the seven
    // shared rows plus the closing event row.
    ASSERT_GE(rows.size(), 8u);
    const std::vector<std::string> first = {"name", "type", "visible", "left", "top", "width", "height"};
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(rows[i].Key, first[i]);
    EXPECT_EQ(rows[0].Kind, pkName);
    EXPECT_EQ(rows[1].Kind, pkReadOnly);
    EXPECT_EQ(rows[1].Value, "Textfeld");
    EXPECT_EQ(rows[1].Caption, "Typ");
    EXPECT_EQ(rows[2].Value, "true");
    EXPECT_EQ(rows[3].Category, "Position");
    // Limits are in the raw unit of Left(), 1000 to the millimetre: 5000000 stands for the 5000,0
    // mm quoted in the refusals. Positions may be negative, sizes start at 0.
    EXPECT_EQ(rows[3].MinValue, -5000000.0);
    EXPECT_EQ(rows[5].MinValue, 0.0);
    EXPECT_EQ(rows[6].Caption, "Höhe");
    EXPECT_EQ(rows.back().Key, "onBeforePrint");
    EXPECT_EQ(rows.back().Kind, pkEvent);
    EXPECT_EQ(rows.back().Category, "Ereignisse");
    EXPECT_EQ(rows.back().Caption, "Vor der Ausgabe");
    std::vector<std::unique_ptr<TvrObject>> others;
    others.push_back(std::make_unique<TvrLineObject>());
    others.push_back(std::make_unique<TvrRectObject>());
    others.push_back(std::make_unique<TvrImageObject>());
    for (const auto& object : others) {
        // Only the first seven keys and the last are compared, which leaves each class free to put
        // its own rows in between.
        std::vector<std::string> keys = ElementKeys(*object);
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 7), first) << object->TypeKey();
        EXPECT_EQ(keys.back(), "onBeforePrint") << object->TypeKey();
    }
}

TEST_F(ReportElement, KeysAreComparedExactly)
{
    // Declared before the element, so it is destroyed after it and the element's report pointer
    // does not outlive its target.
    ReportHostFake report;
    TvrTextObject text;
    report.Adopt(text, "text1");
    // A key in the wrong case is treated like an unknown one: SetProperty returns false without
    // raising, and GetPropertyValue returns an empty string.
    EXPECT_FALSE(text.SetProperty("Name", "anders"));
    EXPECT_FALSE(text.SetProperty("Left", "100"));
    EXPECT_FALSE(text.SetProperty("unknown", "1"));
    EXPECT_EQ(text.Name(), "text1");
    EXPECT_EQ(text.Left(), 0);
    EXPECT_EQ(report.RenameCount, 0);
    EXPECT_EQ(text.GetPropertyValue("left"), "0");
    EXPECT_EQ(text.GetPropertyValue("Left"), "");
}

TEST_F(ReportElement, PositionAndSizeAreCheckedAgainstFiveMetres)
{
    TvrTextObject text;
    // Both limits are inclusive: -5000000 and 5000000 are accepted here, and one unit further is
    // refused in the table below. Blanks around the number are ignored.
    EXPECT_TRUE(text.SetProperty("left", "-5000000"));
    EXPECT_EQ(text.Left(), -5000000);
    EXPECT_TRUE(text.SetProperty("top", " 5000000 "));
    EXPECT_EQ(text.Top(), 5000000);
    EXPECT_TRUE(text.SetProperty("width", "0"));
    struct Case {
        const char* Key;
        const char* Value;
        const char* Message;
    };
    // Each message starts with the row's caption, not its key. "1,5" fails although the comma is
    // the German decimal sign, because a length is entered as a whole number of raw units.
    const Case cases[] = {
        {"left", "-5000001", "Links: erlaubt sind -5000,0 mm bis 5000,0 mm."},
        {"top", "5000001", "Oben: erlaubt sind -5000,0 mm bis 5000,0 mm."},
        {"width", "-1", "Breite: erlaubt sind 0,0 mm bis 5000,0 mm."},
        {"height", "5000001", "Höhe: erlaubt sind 0,0 mm bis 5000,0 mm."},
        {"height", "1,5", "Höhe: \"1,5\" ist keine gültige Länge."},
        {"visible", "ja", "Sichtbar: \"ja\" ist kein Ja/Nein-Wert."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ElementRefusal([&] { text.SetProperty(c.Key, c.Value); }), c.Message) << c.Key << c.Value;
    EXPECT_EQ(text.Left(), -5000000);  // refused values change nothing
    EXPECT_EQ(text.Height(), 0);
    EXPECT_TRUE(text.Visible());

    // The setters clamp negative sizes and check nothing else.
    text.SetWidth(-1);
    EXPECT_EQ(text.Width(), 0);
    // Far outside what SetProperty accepts, yet stored as given: the range is a rule for text
    // input, and code calling the setters has to keep to it itself.
    text.SetLeft(-9000000);
    EXPECT_EQ(text.Left(), -9000000);
    text.SetBounds(1, 2, -3, -4);
    EXPECT_EQ(text.Left(), 1);
    EXPECT_EQ(text.Top(), 2);
    EXPECT_EQ(text.Width(), 0);
    EXPECT_EQ(text.Height(), 0);
}

TEST_F(ReportElement, BeforePrintEvent)
{
    TvrLineObject line;
    // The routine name is stored without its surrounding blanks, so an entry of blanks alone
    // clears the event.
    EXPECT_TRUE(line.SetProperty("onBeforePrint", "  zeileVorher  "));
    EXPECT_EQ(line.OnBeforePrint(), "zeileVorher");
    EXPECT_TRUE(line.SetProperty("onBeforePrint", "  "));
    EXPECT_EQ(line.OnBeforePrint(), "");
    line.SetOnBeforePrint("alt");
    // The dot makes the name invalid. The check comes before the assignment, so "alt" is still
    // there afterwards.
    EXPECT_EQ(ElementRefusal([&] { line.SetProperty("onBeforePrint", "Form.Druck"); }),
              "Vor der Ausgabe: \"Form.Druck\" ist kein gültiger Routinenname.");
    EXPECT_EQ(line.OnBeforePrint(), "alt");
}

TEST_F(ReportElement, ChangesReachTheReportOnlyWhenThereIsOne)
{
    TvrRectObject alone;
    alone.SetLeft(5);  // notifies nobody
    EXPECT_TRUE(alone.SetProperty("cornerRadius", "1000"));

    ReportHostFake report;
    TvrRectObject rect;
    report.Adopt(rect, "rect1");
    rect.SetLeft(5);
    rect.SetBounds(1, 2, 3, 4);
    EXPECT_TRUE(rect.SetProperty("strokeStyle", "dot"));
    // One change each for SetLeft, SetBounds and SetProperty: SetBounds sets four values but
    // notifies once.
    EXPECT_EQ(report.ChangeCount, 3);
    EXPECT_EQ(rect.Report(), &report);
}

TEST_F(ReportElement, RenamingGoesThroughTheReport)
{
    TvrTextObject orphan;
    // Without a report there is nobody to carry out the rename, so this raises instead of
    // returning false, which is kept for unknown keys.
    EXPECT_EQ(ElementRefusal([&] { orphan.SetProperty("name", "text1"); }), "Das Element gehört zu keinem Report.");

    ReportHostFake report;
    TvrTextObject text;
    report.Adopt(text, "text1");
    EXPECT_TRUE(text.SetProperty("name", "  betrag_1 "));
    EXPECT_EQ(text.Name(), "betrag_1");
    EXPECT_EQ(text.DisplayText(), "betrag_1");

    text.MarkInherited();
    int renames = report.RenameCount;
    // After trimming this is the current name, so even an inherited element accepts it. A
    // different name is refused below and leaves the rename counter as it was.
    EXPECT_TRUE(text.SetProperty("name", " betrag_1  "));
    EXPECT_EQ(text.Name(), "betrag_1");
    EXPECT_EQ(report.RenameCount, renames + 1);  // the same name: the report changes nothing
    EXPECT_EQ(ElementRefusal([&] { text.SetProperty("name", "summe"); }),
              "\"betrag_1\" ist aus dem Basisbericht geerbt: der Name verbindet es mit dem Basisbericht und kann "
              "nicht geändert werden.");
    EXPECT_EQ(text.Name(), "betrag_1");
    EXPECT_EQ(report.RenameCount, renames + 1);
}

TEST_F(ReportElement, InheritanceRemembersTheBaseValues)
{
    ReportHostFake report;
    TvrTextObject text;
    report.Adopt(text, "text1");
    text.SetProperty("left", "1000");
    EXPECT_FALSE(text.IsInherited());
    // The stale entry shows that GetOverrides replaces the list's contents instead of appending to
    // them.
    TvrKeyValueList overrides{{"stale", "x"}};
    text.GetOverrides(overrides);
    EXPECT_TRUE(overrides.empty());
    EXPECT_FALSE(text.ResetToBase("left"));

    text.MarkInherited();
    EXPECT_TRUE(text.IsInherited());
    text.GetOverrides(overrides);
    EXPECT_TRUE(overrides.empty());
    std::string base;
    EXPECT_TRUE(text.BaseValue("left", base));
    EXPECT_EQ(base, "1000");
    EXPECT_FALSE(text.BaseValue("name", base));  // names and read-only rows have no base value
    // The string still held "1000" from the successful call, so a failed lookup clears its output.
    EXPECT_EQ(base, "");
    EXPECT_FALSE(text.BaseValue("type", base));

    // MarkInherited recorded left as 1000, so 2500 now counts as an override. ResetToBase further
    // down writes 1000 back, and the key drops out of the list while "text" stays.
    text.SetProperty("left", "2500");
    text.SetProperty("text", "Neu");
    EXPECT_TRUE(text.IsOverridden("left"));
    EXPECT_FALSE(text.IsOverridden("top"));
    EXPECT_FALSE(text.IsOverridden("name"));
    text.GetOverrides(overrides);
    EXPECT_EQ(overrides, (TvrKeyValueList{{"left", "2500"}, {"text", "Neu"}}));  // row order

    EXPECT_TRUE(text.ResetToBase("left"));
    EXPECT_EQ(text.Left(), 1000);
    EXPECT_FALSE(text.IsOverridden("left"));
    EXPECT_FALSE(text.ResetToBase("name"));
    text.GetOverrides(overrides);
    EXPECT_EQ(overrides, (TvrKeyValueList{{"text", "Neu"}}));

    // Marking again takes the current values as the base.
    text.MarkInherited();
    text.GetOverrides(overrides);
    EXPECT_TRUE(overrides.empty());
    text.ClearInheritance();
    EXPECT_FALSE(text.IsInherited());
    EXPECT_FALSE(text.BaseValue("left", base));
    EXPECT_TRUE(text.SetProperty("name", "text2"));  // its own again: renaming works
}

TEST_F(ReportElement, AssignPropertiesCopiesTheRowsBothKnow)
{
    TvrLineObject line;
    line.SetBounds(1000, 2000, 30000, 400);
    line.SetVisible(false);
    line.SetOnBeforePrint("linieVorher");
    // Thickness and style differ from the text's 200 and lsSolid, so a copy into its border fields
    // by mistake would show.
    line.Thickness = 900;
    line.Style = lsDot;
    line.Color = 0xFF00FF00u;

    ReportHostFake report;
    TvrTextObject text;
    report.Adopt(text, "text1");
    text.AssignProperties(line);
    EXPECT_EQ(text.Name(), "text1");  // names are never copied
    EXPECT_FALSE(text.Visible());
    EXPECT_EQ(text.Left(), 1000);
    EXPECT_EQ(text.Top(), 2000);
    EXPECT_EQ(text.Width(), 30000);
    EXPECT_EQ(text.Height(), 400);
    EXPECT_EQ(text.OnBeforePrint(), "linieVorher");
    // "color" is a key of both, so it is shared; thickness and style are the line's own.
    EXPECT_EQ(text.Color, 0xFF00FF00u);
    EXPECT_EQ(text.BorderStyle, lsSolid);
    EXPECT_EQ(text.BorderWidth, 200);
    // A copied name would have passed through the report and been counted there.
    EXPECT_EQ(report.RenameCount, 0);
}
