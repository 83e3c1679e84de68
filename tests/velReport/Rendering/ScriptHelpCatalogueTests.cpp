// The script help catalogue: its groups in order, texts that must stay exact, the host names
// and the search rule.

#include "velReport/Rendering/ScriptHelp.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace velReport;

namespace {

// Returns a reference into the shared catalogue, which stays valid after the call. A missing name
// is recorded as a failure without ending the test. The caller then gets an empty entry, static so
// that the reference outlives the function, and its own comparisons fail as well.
const TvrScriptHelpEntry& HelpEntryNamed(const std::string& AName)
{
    for (const TvrScriptHelpEntry& entry : VrScriptHelpEntries())
        if (entry.Name == AName)
            return entry;
    static const TvrScriptHelpEntry none;
    ADD_FAILURE() << "no entry " << AName;
    return none;
}

TEST(ScriptHelpCatalogue, GroupsStandTogetherInOrderWithTheirCounts)
{
    const std::vector<TvrScriptHelpEntry>& entries = VrScriptHelpEntries();
    // The total is the sum of the groups expected below: 2 + 11 + 6 + 11 + 6 + 7 + 6 + 9 = 58. A
    // new entry changes this number and the count of its group.
    ASSERT_EQ(entries.size(), 58u);
    std::vector<std::pair<std::string, int>> groups;
    for (const TvrScriptHelpEntry& entry : entries) {
        // A new pair starts whenever the group name changes. A group split by a foreign entry
        // would therefore turn up twice in the list and fail the comparison.
        if (groups.empty() || groups.back().first != entry.Group)
            groups.push_back({entry.Group, 0});
        ++groups.back().second;
    }
    const std::vector<std::pair<std::string, int>> expected = {{"Ereignisse", 2}, {"Elemente (Sender oder Schlüssel)", 11},
        {"Bericht und Daten", 6}, {"Funktionen: Text", 11}, {"Funktionen: Zahlen", 6}, {"Funktionen: Datum", 7}, {"Sprache", 6},
        {"Beispiele", 9}};
    EXPECT_EQ(groups, expected);
    EXPECT_EQ(&VrScriptHelpEntries(), &entries) << "built once and shared";

    int examples = 0;
    for (const TvrScriptHelpEntry& entry : entries) {
        // Checked in both directions: an example outside "Beispiele" fails, and so does an entry
        // of another kind inside it.
        EXPECT_EQ(entry.Kind == shkExample, entry.Group == "Beispiele") << entry.Name;
        // An example passes if it is a single line or contains a CR LF pair. The next check keeps
        // a line end off its last line.
        EXPECT_EQ(entry.Example.find('\n') == std::string::npos || entry.Example.find("\r\n") != std::string::npos, true);
        EXPECT_FALSE(entry.Example.ends_with("\r\n")) << entry.Name;
        examples += entry.Example.empty() ? 0 : 1;
    }
    EXPECT_EQ(examples, 12) << "two events, Visible and nine examples";
}

TEST(ScriptHelpCatalogue, TextsThatMatterWordForWord)
{
    // Whole texts are compared, including quotation marks and CR LF line ends, so any change of
    // wording in the catalogue has to be made here too.
    const TvrScriptHelpEntry& before = HelpEntryNamed("OnBeforePrint");
    EXPECT_EQ(before.Kind, shkEvent);
    EXPECT_EQ(before.Description,
        "Vor der Ausgabe eines Objekts oder Bands, bei Datenbändern je Datensatz. Sender ist das Element; Änderungen (Text, Sichtbar, "
        "Farbe, …) gelten nur für die Ausgabe, nie für den Entwurf. Im Objektinspektor unter \"Ereignisse\" eine Routine wählen oder "
        "\"(neu)\" anlegen.");
    // Anzahl is declared outside the procedure. That way it keeps its value between the calls for
    // each row, and a text field can read it as "[Anzahl]", as the counting example's signature
    // further down says.
    EXPECT_EQ(HelpEntryNamed("OnAfterPrint").Example,
        "var Anzahl: Integer;\r\n\r\nprocedure ZeileNachher(Sender: TObject);\r\nbegin\r\n  Inc(Anzahl);\r\nend;");
    EXPECT_EQ(HelpEntryNamed("Visible").Example,
        "procedure ZeileVorher(Sender: TObject);\r\nbegin\r\n  Sender.Visible := Trim(Value('Kunden.Ort')) <> '';\r\nend;");
    EXPECT_EQ(HelpEntryNamed("Zählen und im Fuß ausgeben").Signature, "OnAfterPrint des Datenbands, Textfeld \"[Anzahl]\"");
    EXPECT_EQ(HelpEntryNamed("Betrag formatieren").Example,
        "procedure BetragVorher(Sender: TObject);\r\nbegin\r\n  Sender.Text := FormatFloat('#,##0.00', Value('Kunden.Umsatz')) + ' €';\r\nend;");
    EXPECT_EQ(HelpEntryNamed("SetProp").Description, "Beliebige Eigenschaft über ihren Schlüssel setzen; Werte wie in der .vrp-Datei (Längen in µm).");
    EXPECT_EQ(HelpEntryNamed("while").Signature, "while Bedingung do …;  repeat … until Bedingung;");
    // One entry each stands for the method, language and object kinds.
    EXPECT_EQ(HelpEntryNamed("GetProp").Kind, shkMethod);
    EXPECT_EQ(HelpEntryNamed("Globale Variablen").Kind, shkLanguage);
    EXPECT_EQ(HelpEntryNamed("Report").Kind, shkObject);
}

// The vectors are compared as a whole, so a name that is added, dropped or merely moved fails the
// test.
TEST(ScriptHelpCatalogue, HostNames)
{
    EXPECT_EQ(VrScriptHostNames(), (std::vector<std::string>{"Sender", "Report", "Value", "Page", "Line", "RGB", "GetProp", "SetProp",
                                      "Visible", "Text", "Left", "Top", "Width", "Height", "FontSize", "FontFamily", "Bold", "Italic",
                                      "Underline", "Color", "FillColor", "DisplayFormat", "Title", "PageCount"}));
}

TEST(ScriptHelpCatalogue, SearchLooksAtNameSignatureDescriptionAndGroupOnly)
{
    // Both references point into the list that is built once, so the table below can hold their
    // addresses.
    const TvrScriptHelpEntry& visible = HelpEntryNamed("Visible");
    const TvrScriptHelpEntry& copy = HelpEntryNamed("Copy");
    struct {
        const TvrScriptHelpEntry* entry;
        const char* search;
        bool matches;
    } cases[] = {
        {&visible, "", true},
        {&visible, "   ", true},
        {&visible, "  VISIBLE ", true},
        {&visible, "boolean", true},            // signature
        {&visible, "platz", true},              // description
        {&visible, "schlüssel)", true},         // group
        {&visible, "SCHLÜSSEL", true},          // case of a letter beyond ASCII
        {&visible, "Kunden.Ort", false},        // only in the example
        {&copy, "index ab 1", true},
        {&copy, "Zahlen", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VrScriptHelpMatches(*c.entry, c.search), c.matches) << c.entry->Name << " / " << c.search;
}

} // namespace
