/*
 * Pins how report properties travel between typed values, storage text and display text. Storage
 * text does not depend on the locale and is what the parse functions read back, while display text
 * follows number settings shared by the whole process. The later tests cover the JSON lists of
 * highlights and parameters, and the normalising of parameter values. Refusals are compared by
 * their full German message, so the wording, the caption in front and the quoted input are part of
 * what is tested.
 */
#include "velReport/Objects/Model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace velReport;

namespace {

class ReportProperty : public ::testing::Test {
protected:
    // The settings outlive a test. Setting them before each one keeps a test that switched to
    // English, or stopped halfway, from changing the decimal commas expected here.
    void SetUp() override { VrSetNumberSettings(VrGermanNumberSettings()); }
};

// The message of the EvrError that AAction raises, or "(nothing raised)".
std::string PropertyRefusal(const std::function<void()>& AAction)
{
    // Only EvrError is turned into text; another exception type leaves the function and fails the
    // test. The fallback text makes a missing refusal readable in the comparison.
    try {
        AAction();
    } catch (const EvrError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

}

TEST_F(ReportProperty, RowsCarryStorageAndDisplayForms)
{
    // Lengths are whole thousandths of a millimetre: 15000 is shown as 15,0 mm, and the limits are
    // 5000 mm either way. Value keeps the bare integer.
    TvrProperty length = TvrProperty::CreateLength("Position", "left", "Links", 15000, -5000000, 5000000);
    EXPECT_EQ(length.Kind, pkLength);
    EXPECT_EQ(length.Category, "Position");
    EXPECT_EQ(length.Value, "15000");
    EXPECT_EQ(length.Display, "15,0 mm");
    EXPECT_EQ(length.MinValue, -5000000.0);
    EXPECT_EQ(length.MaxValue, 5000000.0);

    struct NumberCase {
        double Number;
        const char* Unit;
        const char* Value;
        const char* Display;
    };
    // Display rounds to at most two decimals and drops trailing zeros, so 99.999 becomes "100" and
    // 0.001 becomes "0". The tie 0.125, exact in binary, goes up to 0,13 and not to the even 0,12.
    // An empty unit leaves no blank behind the number. Value keeps the digits that Display loses.
    const NumberCase numbers[] = {{10, "pt", "10", "10 pt"},   {12.3456, "pt", "12.3456", "12,35 pt"},
                                  {0.125, "", "0.125", "0,13"}, {-2.5, "mm", "-2.5", "-2,5 mm"},
                                  {0.001, "", "0.001", "0"},   {99.999, "", "99.999", "100"}};
    for (const NumberCase& c : numbers) {
        TvrProperty row = TvrProperty::CreateNumber("Schrift", "fontSize", "Größe", c.Number, 1, 400, c.Unit);
        EXPECT_EQ(row.Kind, pkNumber);
        EXPECT_EQ(row.Value, c.Value);
        EXPECT_EQ(row.Display, c.Display);
        EXPECT_EQ(row.MaxValue, 400.0);
    }

    TvrProperty flag = TvrProperty::CreateBool("Allgemein", "visible", "Sichtbar", false);
    EXPECT_EQ(flag.Value, "false");
    EXPECT_EQ(flag.Display, "Nein");
    EXPECT_EQ(TvrProperty::CreateBool("Allgemein", "visible", "Sichtbar", true).Display, "Ja");

    // Alpha comes first: 0x80 is the alpha byte and FF0000 the red, green and blue bytes.
    TvrProperty color = TvrProperty::CreateColor("Schrift", "color", "Farbe", 0x80FF0000u);
    EXPECT_EQ(color.Kind, pkColor);
    EXPECT_EQ(color.Value, "#80FF0000");
    EXPECT_EQ(color.Display, "#80FF0000");

    // Keys and captions are parallel lists: position 3 is "dashDot" in one and "Strich-Punkt" in
    // the other.
    std::vector<std::string> keys, captions;
    VrLineStyleOptions(keys, captions);
    ASSERT_EQ(keys, (std::vector<std::string>{"solid", "dash", "dot", "dashDot"}));
    EXPECT_EQ(captions[3], "Strich-Punkt");
    EXPECT_EQ(TvrProperty::CreateEnum("Linie", "style", "Stil", "dot", keys, captions).Display, "Gepunktet");
    // No option matches (the comparison is case-sensitive): the value itself is shown.
    TvrProperty stray = TvrProperty::CreateEnum("Linie", "style", "Stil", "Dot", keys, captions);
    EXPECT_EQ(stray.Display, "Dot");
    EXPECT_EQ(stray.Options.size(), 4u);

    // The short form takes neither kind nor category and falls back to read-only under
    // "Allgemein".
    TvrProperty plain = TvrProperty::Create("type", "Typ", "Textfeld");
    EXPECT_EQ(plain.Kind, pkReadOnly);
    EXPECT_EQ(plain.Category, "Allgemein");
    EXPECT_EQ(plain.Display, "Textfeld");
    // A dialog row gets its display text from the caller; it is not derived from the stored JSON,
    // as "[]" next to "1 Regel" shows.
    TvrProperty dialog = TvrProperty::CreateDialog("Hervorhebung", "highlights", "Bedingte Formatierung", "[]", "1 Regel");
    EXPECT_EQ(dialog.Kind, pkDialog);
    EXPECT_EQ(dialog.Value, "[]");
    EXPECT_EQ(dialog.Display, "1 Regel");
    EXPECT_EQ(TvrProperty::CreateEvent("Ereignisse", "onBeforePrint", "Vor der Ausgabe", "x").Kind, pkEvent);
    EXPECT_EQ(TvrProperty::CreateExpression("Daten", "filter", "Filter", "[a] > 1").Kind, pkExpression);
    EXPECT_EQ(TvrProperty::CreateName("Allgemein", "name", "Name", "text1").Kind, pkName);
    EXPECT_EQ(TvrProperty::CreateFont("Schrift", "fontFamily", "Schriftart", "Roboto").Kind, pkFont);
}

TEST_F(ReportProperty, DisplayTextsFollowTheProcessNumberSettings)
{
    struct Case {
        TvrLength Length;
        const char* Text;
    };
    // One decimal is shown and ties go away from zero: 1250 gives 1,3, 1249 gives 1,2 and -50
    // gives -0,1. When -49 rounds to zero the minus sign goes too. INT64_MIN has no positive
    // counterpart in 64 bits, so code that formats by negating first would break on it.
    const Case cases[] = {{15000, "15,0 mm"}, {-5000000, "-5000,0 mm"}, {1250, "1,3 mm"}, {1249, "1,2 mm"},
                          {-50, "-0,1 mm"},   {-49, "0,0 mm"},          {0, "0,0 mm"},
                          {INT64_MIN, "-9223372036854775,8 mm"}};
    for (const Case& c : cases)
        EXPECT_EQ(VrLengthToText(c.Length), c.Text) << c.Length;

    // Only the separator is changed; both the length and the number display must pick it up at
    // once.
    TvrNumberSettings english;
    english.DecimalSeparator = ".";
    VrSetNumberSettings(english);
    EXPECT_EQ(VrLengthToText(15000), "15.0 mm");
    EXPECT_EQ(TvrProperty::CreateNumber("Schrift", "fontSize", "Größe", 12.3456, 1, 400, "pt").Display, "12.35 pt");
    // Storage forms never follow them.
    VrSetNumberSettings(VrGermanNumberSettings());
    // The German settings are active again, so a storage form that followed them would print a
    // comma here.
    EXPECT_EQ(VrFloatToText(12.5), "12.5");
}

TEST_F(ReportProperty, FloatTextIsInvariantWithFifteenDigits)
{
    struct Case {
        double Value;
        const char* Text;
    };
    // Fifteen significant digits hide binary noise, so 0.1 stays "0.1" and a third gets fifteen
    // threes. The fifteen-digit integer is still written out, while 1e15 would need sixteen and
    // switches to an exponent. On the small side the switch lies between 0.00001 and 0.000001.
    // Exponents have neither a plus sign nor leading zeros.
    const Case cases[] = {{10, "10"},
                          {12.5, "12.5"},
                          {0, "0"},
                          {-0.75, "-0.75"},
                          {0.1, "0.1"},
                          {1.0 / 3, "0.333333333333333"},
                          {123456789012345.0, "123456789012345"},
                          {1e15, "1E15"},
                          {-2.5e20, "-2.5E20"},
                          {0.00001, "0.00001"},
                          {0.000001, "1E-6"},
                          {1.25e-7, "1.25E-7"},
                          {1000, "1000"}};
    for (const Case& c : cases)
        EXPECT_EQ(VrFloatToText(c.Value), c.Text) << c.Value;
}

TEST_F(ReportProperty, ParseFunctionsReadTheStorageFormsAndRefuseWithTheirMessages)
{
    // Lengths, numbers and colours may have blanks around them, and a length may carry a plus
    // sign.
    EXPECT_EQ(VrParseLength(" 2000 ", "Breite"), 2000);
    EXPECT_EQ(VrParseLength("-5000000", "Links"), -5000000);
    EXPECT_EQ(VrParseLength("+7", "Links"), 7);
    EXPECT_TRUE(VrParseBool("TRUE", "Sichtbar"));
    EXPECT_FALSE(VrParseBool("False", "Sichtbar"));
    EXPECT_DOUBLE_EQ(VrParseNumber(" 1e3 ", "Größe"), 1000);
    EXPECT_DOUBLE_EQ(VrParseNumber("-12.5", "Größe"), -12.5);
    EXPECT_EQ(VrParseColor(" #80ff0000 ", "Farbe"), 0x80FF0000u);
    // The upper limit itself is allowed; 10001 in the table below is the first value refused.
    EXPECT_EQ(VrCheckLengthRange(10000, 0, 10000, "Rahmenstärke"), 10000);
    EXPECT_EQ(VrParseLineStyle("DASH", "Linienstil"), lsDash);

    struct Case {
        std::function<void()> Action;
        const char* Message;
    };
    // Lengths must be plain integers that fit 64 bits, so even "2.0" is refused. "inf" and "0x10"
    // are forms the C library's strtod would accept. The messages quote what was checked: trimmed
    // for lengths and colours (" red " appears as "red"), untouched for Ja/Nein values, where the
    // leading blank is itself the reason for refusal. The range message prints its limits as
    // display lengths and therefore depends on the German settings.
    const Case cases[] = {
        {[] { VrParseLength("2,5", "Breite"); }, "Breite: \"2,5\" ist keine gültige Länge."},
        {[] { VrParseLength("2.0", "Breite"); }, "Breite: \"2.0\" ist keine gültige Länge."},
        {[] { VrParseLength("99999999999999999999", "Breite"); },
         "Breite: \"99999999999999999999\" ist keine gültige Länge."},
        {[] { VrParseLength("  ", "Breite"); }, "Breite: \"\" ist keine gültige Länge."},
        {[] { VrParseNumber("2,5", "Größe"); }, "Größe: \"2,5\" ist keine gültige Zahl."},
        {[] { VrParseNumber("inf", "Größe"); }, "Größe: \"inf\" ist keine gültige Zahl."},
        {[] { VrParseNumber("0x10", "Größe"); }, "Größe: \"0x10\" ist keine gültige Zahl."},
        {[] { VrParseBool(" true", "Sichtbar"); }, "Sichtbar: \" true\" ist kein Ja/Nein-Wert."},
        {[] { VrParseBool("1", "Sichtbar"); }, "Sichtbar: \"1\" ist kein Ja/Nein-Wert."},
        {[] { VrParseColor(" red ", "Farbe"); }, "Farbe: \"red\" ist keine gültige Farbe (#AARRGGBB)."},
        {[] { VrCheckLengthRange(10001, 0, 10000, "Rahmenstärke"); },
         "Rahmenstärke: erlaubt sind 0,0 mm bis 10,0 mm."},
        {[] { VrParseLineStyle("wavy", "Linienstil"); }, "Linienstil: unbekannter Linienstil \"wavy\"."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PropertyRefusal(c.Action), c.Message);
}

TEST_F(ReportProperty, RoutineNames)
{
    struct Case {
        const char* Text;
        const char* Result;  // nullptr: refused
    };
    // Blank input is valid and returns "", not an error. Otherwise the trimmed name must start
    // with a letter or underscore, and letters outside ASCII count, as in "Ärger2".
    const Case cases[] = {{"  ", ""},          {"", ""},         {" druck_1 ", "druck_1"}, {"_vorher", "_vorher"},
                          {"Ärger2", "Ärger2"}, {"a.b", nullptr}, {"1a", nullptr},          {"a b", nullptr},
                          {"a-b", nullptr}};
    for (const Case& c : cases) {
        // Texts marked nullptr must raise, and the message has to quote the input.
        if (c.Result != nullptr)
            EXPECT_EQ(VrCheckRoutineName(c.Text, "Vor der Ausgabe"), c.Result) << c.Text;
        else
            EXPECT_EQ(PropertyRefusal([&] { VrCheckRoutineName(c.Text, "Vor der Ausgabe"); }),
                      "Vor der Ausgabe: \"" + std::string(c.Text) + "\" ist kein gültiger Routinenname.");
    }
    // The refused texts in the table have no outer blanks, so this case alone shows that the
    // message quotes the trimmed name.
    EXPECT_EQ(PropertyRefusal([] { VrCheckRoutineName(" a.b ", "Vor der Ausgabe"); }),
              "Vor der Ausgabe: \"a.b\" ist kein gültiger Routinenname.");
}

TEST_F(ReportProperty, HighlightsJson)
{
    // No rules are stored as empty text, not as "[]".
    EXPECT_EQ(VrHighlightsToJson({}), "");
    // Settings that are not switched on are left out of the JSON.
    EXPECT_EQ(VrHighlightsToJson({VrNewHighlight("[Betrag] > 100")}), "[{\"condition\":\"[Betrag] > 100\"}]");

    TvrHighlight full = VrNewHighlight("Größe \"x\"\n/");
    full.SetColor = true;
    full.Color = 0xFFFF0000u;
    full.SetFill = true;
    full.FillColor = 0x8000FF00u;
    // SetFont writes bold, italic and underline together, the false ones included, so reading can
    // tell "not bold" from "font left alone". "hide" was absent from the plain rule above and
    // appears here because it is true.
    full.SetFont = true;
    full.Italic = true;
    full.Hide = true;
    const std::string written = VrHighlightsToJson({full});
    EXPECT_EQ(written,
              "[{\"condition\":\"Gr\\u00F6\\u00DFe \\\"x\\\"\\n/\",\"color\":\"#FFFF0000\",\"fillColor\":\"#8000FF00\","
              "\"bold\":false,\"italic\":true,\"underline\":false,\"hide\":true}]");
    std::vector<TvrHighlight> back = VrHighlightsFromJson(written);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].Condition, full.Condition);
    EXPECT_TRUE(back[0].SetColor && back[0].SetFill && back[0].SetFont && back[0].Italic && back[0].Hide);
    EXPECT_EQ(back[0].FillColor, 0x8000FF00u);

    // Entries that are not objects are skipped, so two of the four remain.
    std::vector<TvrHighlight> read =
        VrHighlightsFromJson(" [\"nur Text\", {\"condition\":\"a\",\"bold\":false}, {\"color\":\"\"}, 7] ");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Condition, "a");
    // The mere presence of "bold" switches the font setting on, even though its value is false.
    EXPECT_TRUE(read[0].SetFont);
    EXPECT_FALSE(read[0].Bold || read[0].Italic || read[0].Underline);
    EXPECT_EQ(read[1].Condition, "");
    // An empty colour text counts as not set and leaves the defaults, opaque black for text and
    // opaque white for the fill.
    EXPECT_FALSE(read[1].SetColor);
    EXPECT_FALSE(read[1].SetFont);
    EXPECT_EQ(read[1].Color, 0xFF000000u);
    EXPECT_EQ(read[1].FillColor, 0xFFFFFFFFu);
    // Blank text reads as no rules, the counterpart of the "" written for an empty list.
    EXPECT_TRUE(VrHighlightsFromJson(" \n ").empty());

    // Wrong top-level type and truncated JSON get the same message.
    EXPECT_EQ(PropertyRefusal([] { VrHighlightsFromJson("{\"condition\":\"a\"}"); }),
              "Bedingte Formatierung: ungültiger Wert (JSON-Liste erwartet).");
    EXPECT_EQ(PropertyRefusal([] { VrHighlightsFromJson("[{\"condition\":"); }),
              "Bedingte Formatierung: ungültiger Wert (JSON-Liste erwartet).");
    // A bad colour in the second entry refuses the whole list, although the first entry is fine.
    // The message names the field by its caption.
    EXPECT_EQ(PropertyRefusal([] { VrHighlightsFromJson("[{\"condition\":\"a\"},{\"fillColor\":\"grün\"}]"); }),
              "Bedingte Formatierung, Hintergrund: \"grün\" ist keine gültige Farbe (#AARRGGBB).");
}

TEST_F(ReportProperty, ParametersJson)
{
    EXPECT_EQ(VrParametersToJson({}), "");
    // Name, caption, type and default are written even when empty; options and required only when
    // they are set. The first object of the expected text shows the short form.
    TvrReportParameter plain;
    plain.Name = "kunde";
    TvrReportParameter full;
    full.Name = "Jahr";
    full.Caption = "Geschäftsjahr";
    full.ParamType = ptInteger;
    full.DefaultValue = "2024";
    full.Options = {"2023", "2024"};
    full.Required = true;
    const std::string written = VrParametersToJson({plain, full});
    EXPECT_EQ(written,
              "[{\"name\":\"kunde\",\"caption\":\"\",\"type\":\"text\",\"default\":\"\"},"
              "{\"name\":\"Jahr\",\"caption\":\"Gesch\\u00E4ftsjahr\",\"type\":\"integer\",\"default\":\"2024\","
              "\"options\":[\"2023\",\"2024\"],\"required\":true}]");
    std::vector<TvrReportParameter> back = VrParametersFromJson(written);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].Caption, "Geschäftsjahr");
    EXPECT_EQ(back[1].ParamType, ptInteger);
    EXPECT_EQ(back[1].Options, full.Options);
    EXPECT_TRUE(back[1].Required);
    EXPECT_FALSE(back[0].Required);

    // Names are trimmed, a missing type means text, type keys ignore case, and options that are no
    // list are read as none. The number 3 is skipped like the non-objects among the highlights.
    std::vector<TvrReportParameter> read =
        VrParametersFromJson("[{\"name\":\" ab \"}, 3, {\"name\":\"c\",\"type\":\"Integer\",\"options\":\"x\"}]");
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Name, "ab");
    EXPECT_EQ(read[0].ParamType, ptText);
    EXPECT_EQ(read[1].ParamType, ptInteger);
    EXPECT_TRUE(read[1].Options.empty());

    struct Case {
        const char* Json;
        const char* Message;
    };
    // Names are unique regardless of case, and the message quotes the later spelling. A missing
    // name is checked as "" and refused, not skipped.
    const Case cases[] = {
        {"[{\"name\":\"Betrag\"},{\"name\":\"betrag\"}]", "Parameter: \"betrag\" ist doppelt."},
        {"[{\"name\":\"a.b\"}]", "Parameter: \"a.b\" ist kein gültiger Name (Buchstaben, Ziffern, _)."},
        {"[{\"caption\":\"ohne Namen\"}]", "Parameter: \"\" ist kein gültiger Name (Buchstaben, Ziffern, _)."},
        {"[{\"name\":\"a\",\"type\":\"money\"}]", "Parameter a: unbekannter Typ \"money\"."},
        {"{}", "Parameter: ungültiger Wert (JSON-Liste erwartet)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PropertyRefusal([&] { VrParametersFromJson(c.Json); }), c.Message) << c.Json;
    // Starts at a value other than the expected one, so the parser has to write its result.
    TvrParameterType type = ptDate;
    EXPECT_TRUE(VrTryParseParameterType("BOOLEAN", type));
    EXPECT_EQ(type, ptBoolean);
    EXPECT_FALSE(VrTryParseParameterType("bool", type));
}

TEST_F(ReportProperty, ParameterValuesAreCheckedAndNormalised)
{
    // Builds a parameter whose name and caption differ in case, so a message shows which of the
    // two it used: "Wert" is the caption, "wert" the name.
    auto param = [](TvrParameterType AType, bool ARequired = false, std::vector<std::string> AOptions = {}) {
        TvrReportParameter p;
        p.Name = "wert";
        p.Caption = "Wert";
        p.ParamType = AType;
        p.Required = ARequired;
        p.Options = std::move(AOptions);
        return p;
    };
    struct Case {
        TvrReportParameter Param;
        const char* Input;
        const char* Result;  // nullptr: refused with Message
        const char* Message;
    };
    // Text keeps its outer blanks, yet text of blanks alone counts as empty. Numbers take a
    // decimal comma here, unlike VrParseNumber, and come back in storage form. A date with a zone
    // is moved to UTC first: 23:30 at -01:00 is 00:30 the next day, hence 2025-01-01. Options are
    // compared exactly, so "a" does not match "A".
    const Case cases[] = {
        {param(ptText, true), "  ", nullptr, "Wert: bitte einen Wert angeben."},
        {param(ptText), "  ", "", nullptr},
        {param(ptText), " so wie es ist ", " so wie es ist ", nullptr},
        {param(ptInteger), " 007 ", "7", nullptr},
        {param(ptInteger), "-12", "-12", nullptr},
        {param(ptInteger), "1.5", nullptr, "Wert: \"1.5\" ist keine Ganzzahl."},
        {param(ptNumber), "1e3", "1000", nullptr},
        {param(ptNumber), "1,5", "1.5", nullptr},
        {param(ptNumber), "eins", nullptr, "Wert: \"eins\" ist keine Zahl."},
        {param(ptDate), "31.12.2024", "2024-12-31", nullptr},
        {param(ptDate), "1.2.2024", "2024-02-01", nullptr},
        {param(ptDate), "2024-12-31", "2024-12-31", nullptr},
        {param(ptDate), "2024-12-31T23:30:00-01:00", "2025-01-01", nullptr},
        {param(ptDate), "30.02.2024", nullptr, "Wert: \"30.02.2024\" ist kein Datum (TT.MM.JJJJ)."},
        {param(ptDate), "morgen", nullptr, "Wert: \"morgen\" ist kein Datum (TT.MM.JJJJ)."},
        {param(ptBoolean), "Ja", "true", nullptr},
        {param(ptBoolean), "NEIN", "false", nullptr},
        {param(ptBoolean), "1", "true", nullptr},
        {param(ptBoolean), "0", "false", nullptr},
        {param(ptBoolean), "vielleicht", nullptr, "Wert: \"vielleicht\" ist kein Ja/Nein-Wert."},
        {param(ptText, false, {"A", "B"}), "A", "A", nullptr},
        {param(ptText, false, {"A", "B"}), "a", nullptr, "Wert: \"a\" steht nicht in der Auswahlliste."},
    };
    for (const Case& c : cases) {
        if (c.Result != nullptr)
            EXPECT_EQ(VrNormalizeParameterValue(c.Param, c.Input), c.Result) << c.Input;
        else
            EXPECT_EQ(PropertyRefusal([&] { VrNormalizeParameterValue(c.Param, c.Input); }), c.Message) << c.Input;
    }
    // Without a caption the message falls back to the name.
    TvrReportParameter unnamed = param(ptInteger);
    unnamed.Caption.clear();
    EXPECT_EQ(PropertyRefusal([&] { VrNormalizeParameterValue(unnamed, "x"); }), "wert: \"x\" ist keine Ganzzahl.");
}

TEST_F(ReportProperty, DeeplyNestedJsonIsRefusedOrReadWithoutOverflow)
{
    // Lists inside lists are no objects and are skipped; the depth itself must not matter.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // The text is valid JSON with 200000 levels. A reader that recursed, or freed its tree
    // recursively, would need a stack frame for each level.
    EXPECT_TRUE(VrHighlightsFromJson(deep).empty());
    EXPECT_TRUE(VrParametersFromJson(deep).empty());
    // Never closed, so the end of the text is met at full depth and must still give the ordinary
    // refusal.
    EXPECT_EQ(PropertyRefusal([] { VrHighlightsFromJson(std::string(200000, '[')); }),
              "Bedingte Formatierung: ungültiger Wert (JSON-Liste erwartet).");
}
