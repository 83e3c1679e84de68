// The property inspector's logic without a window, over a probe element with one row of
// each kind and over real report elements: the shown target and its header, rows and
// category runs, the editors' texts, reading typed text into storage values (lengths,
// numbers, line breaks), writing and its events, refusals, events and their "(neu)",
// collapsed categories across targets, and restoring inherited values.

#include "InspectorTestSupport.h"

#include "velReport/Designer/Inspector.h"
#include "velReport/Document/Report.h"

#include <gtest/gtest.h>

using namespace velReport;
using velReport::InspectorTesting::TInspectorProbe;

namespace {

// Builds a report with one page, one band and one text object, and turns the inspector's three
// callbacks into lists that a test can compare: Changes for writes that went through, Errors for
// messages, Restored for editors that must show the stored value again. The lists grow over a
// whole test, so a test that expects an exact list clears it first or counts on it being empty.
class InspectorLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The number settings outlive a single test, so they are saved here and put back in
        // TearDown. The expected texts with a decimal comma, such as "12,5", need the German ones.
        FSavedNumbers = VrCurrentNumberSettings();
        VrSetNumberSettings(VrGermanNumberSettings());
        Page = Report.AddPage();
        Band = Page->AddBand(bkMasterData, 20000);
        Text = Band->AddObject<TvrTextObject>();
        Inspector.OnPropertyChanged = [this](TvrElement* AElement, const std::string& AKey) {
            // A null element stands for the report itself, giving "(Bericht).description". The
            // probe has an empty name, so its entries start with the dot, as in ".name".
            Changes.push_back((AElement == nullptr ? std::string("(Bericht)") : AElement->Name()) + "." + AKey);
        };
        Inspector.OnError = [this](const std::string& AMessage) { Errors.push_back(AMessage); };
        Inspector.OnRestoreEditor = [this](const std::string& AKey) { Restored.push_back(AKey); };
    }
    void TearDown() override { VrSetNumberSettings(FSavedNumbers); }

    TvrReport Report;
    TvrPage* Page = nullptr;
    TvrBand* Band = nullptr;
    TvrTextObject* Text = nullptr;
    // Declared after Report and therefore destroyed before the report it shows.
    TvrInspector Inspector;
    std::vector<std::string> Changes;
    std::vector<std::string> Errors;
    std::vector<std::string> Restored;

private:
    TvrNumberSettings FSavedNumbers;
};

} // namespace

// ShowElement returns true when the rows have to be built anew and false when the same target only
// had its values refreshed. TargetSerial follows the same distinction.
TEST_F(InspectorLogic, TargetsHeaderAndRebuildOnlyForANewLayout)
{
    EXPECT_EQ(Inspector.HeaderText(), "Keine Auswahl");
    EXPECT_FALSE(Inspector.HasTarget());
    EXPECT_TRUE(Inspector.Properties().empty());

    EXPECT_TRUE(Inspector.ShowElement(&Report, nullptr));
    EXPECT_EQ(Inspector.HeaderText(), "Bericht");
    EXPECT_NE(Inspector.Find("description"), nullptr);

    EXPECT_TRUE(Inspector.ShowElement(&Report, Text));
    EXPECT_EQ(Inspector.HeaderText(), "Textfeld  " + Text->Name());
    const uint64_t serial = Inspector.TargetSerial();
    // The same target again refreshes values only, even after a change from elsewhere.
    Text->SetLeft(33000);
    // SetLeft went past the inspector, so the new value can only come from this call reading the
    // element again.
    EXPECT_FALSE(Inspector.ShowElement(&Report, Text));
    EXPECT_EQ(Inspector.Find("left")->Value, "33000");
    EXPECT_EQ(Inspector.TargetSerial(), serial);

    TvrTextObject* other = Band->AddObject<TvrTextObject>();
    EXPECT_TRUE(Inspector.ShowElement(&Report, other)) << "another target is rebuilt";
    EXPECT_NE(Inspector.TargetSerial(), serial);
    // A missing report outweighs the element passed with it. The result is true because the rows
    // of the previous target have to go.
    EXPECT_TRUE(Inspector.ShowElement(nullptr, other)) << "no report shows nothing";
    EXPECT_EQ(Inspector.HeaderText(), "Keine Auswahl");
    EXPECT_TRUE(Inspector.Properties().empty());
}

TEST_F(InspectorLogic, EveryKindGetsItsEditorAndShowsItsValue)
{
    TInspectorProbe probe;
    probe.Row("fontFamily").Value = "DejaVu Sans";
    Inspector.ShowElement(&Report, &probe);
    struct TKindCase {
        const char* Key;
        TvrPropertyKind Kind;
        TvrInspectorEditor Editor;
        const char* Shown;
    };
    // The kind alone does not choose the editor: "fontSize" and "opacity" are both pkNumber, yet
    // one gets the size combo and the other a plain number edit. The shown text is the editor's
    // form, not the stored one: 12500 appears as "12,5" without a unit, and 0.75 as "0,75".
    const TKindCase cases[] = {
        {"kind", pkReadOnly, ieLabel, "Probe"},
        {"text", pkText, ieTextEdit, "Zeile 1 ¶ Zeile 2"},
        {"name", pkName, ieEdit, "probe_1"},
        {"left", pkLength, ieLengthEdit, "12,5"},
        {"fontSize", pkNumber, ieFontSizeCombo, "10"},
        {"opacity", pkNumber, ieNumberEdit, "0,75"},
        {"visible", pkBool, ieCheck, "true"},
        {"fillColor", pkColor, ieColor, "#80FF0000"},
        {"align", pkEnum, ieEnumCombo, "center"},
        {"fontFamily", pkFont, ieFontCombo, "DejaVu Sans"},
        {"picture", pkImage, ieImageEdit, "(kein Bild)"},
        {"onBeforePrint", pkEvent, ieEventCombo, "ProbeBeforePrint"},
        {"highlights", pkDialog, ieDialogEdit, "(keine)"},
        {"dataField", pkExpression, ieExpressionEdit, "Kunden.Name"},
    };
    for (const TKindCase& c : cases) {
        const TvrProperty* p = Inspector.Find(c.Key);
        // An assertion that ends the test, because the pointer is dereferenced right below.
        ASSERT_NE(p, nullptr) << c.Key;
        EXPECT_EQ(p->Kind, c.Kind) << c.Key;
        EXPECT_EQ(VrInspectorEditorFor(*p), c.Editor) << c.Key;
        EXPECT_EQ(Inspector.EditorText(*p), c.Shown) << c.Key;
    }
    // The index counts from zero, so "center" in left, center, right is 1.
    EXPECT_EQ(TvrInspector::EnumIndex(*Inspector.Find("align")), 1);
    EXPECT_TRUE(TvrInspector::Checked(*Inspector.Find("visible")));
    // The list offers the captions, while the row's value remains the option key such as "center".
    EXPECT_EQ(Inspector.EditorItems(*Inspector.Find("align")), (std::vector<std::string> {"Links", "Mittig", "Rechts"}));
    EXPECT_EQ(Inspector.EditorItems(*Inspector.Find("fontSize")).size(), 16u);
    // While FontFamilies is unset a built-in list is offered. Once filled, it replaces that list
    // completely instead of adding to it.
    EXPECT_EQ(Inspector.EditorItems(*Inspector.Find("fontFamily")).front(), "Roboto");
    Inspector.FontFamilies = {"DejaVu Sans", "Liberation Serif"};
    EXPECT_EQ(Inspector.EditorItems(*Inspector.Find("fontFamily")), Inspector.FontFamilies);
}

TEST_F(InspectorLogic, LengthAndNumberTextsInTheirForms)
{
    Inspector.ShowElement(&Report, Text);
    const char* lengths[] = {"12,5 mm", "12.5", "12,5", "12,5mm", "12.5 MM", "  12,5  mm "};
    for (const char* typed : lengths) {
        // Back to zero before each text. Otherwise Left would still be 12500 from the previous
        // round, and a commit that wrote nothing would pass as well. ShowElement then makes the
        // inspector pick up the zero.
        Text->SetLeft(0);
        Inspector.ShowElement(&Report, Text);
        EXPECT_TRUE(Inspector.CommitText("left", typed)) << typed;
        EXPECT_EQ(Text->Left(), 12500) << typed;
    }
    EXPECT_TRUE(Errors.empty());

    struct TRefusal {
        const char* Typed;
        const char* Message;
    };
    // A million millimetres is refused in either direction with the same message as text that is
    // no number or is empty. The message starts with the row's caption, "Links", not with its key.
    const TRefusal refusals[] = {
        {"1000000", "Links: \"1000000\" ist keine Länge in mm."},
        {"-1000000 mm", "Links: \"-1000000 mm\" ist keine Länge in mm."},
        {"zwölf", "Links: \"zwölf\" ist keine Länge in mm."},
        {"", "Links: \"\" ist keine Länge in mm."},
    };
    for (const TRefusal& r : refusals) {
        Errors.clear();
        Changes.clear();
        Restored.clear();
        EXPECT_FALSE(Inspector.CommitText("left", r.Typed)) << r.Typed;
        EXPECT_EQ(Errors, std::vector<std::string> {r.Message});
        EXPECT_EQ(Restored, std::vector<std::string> {"left"}) << "the editor shows the stored value again";
        EXPECT_TRUE(Changes.empty());
        // Still the value left by the last accepted text above, so no refusal reached the object.
        EXPECT_EQ(Text->Left(), 12500);
    }
    // 999999.9994 mm still is a length, to the nearest micrometre.
    TvrLength length = 0;
    EXPECT_TRUE(VrTryParseLengthMm("999999,9994", length));
    // In micrometres the text is 999999999.4, which rounds down and so stays just below the
    // million millimetres refused above.
    EXPECT_EQ(length, 999999999);
    // The display keeps at most two decimals: 12345 is 12.345 mm and is rounded to "12,35".
    // Trailing zeros are dropped, as in "-0,5", so the shown text can be coarser than the stored
    // value.
    EXPECT_EQ(VrFormatLengthMm(12345), "12,35");
    EXPECT_EQ(VrFormatLengthMm(-500), "-0,5");
    EXPECT_EQ(VrFormatLengthMm(0), "0");

    // The last refusal left its message here, and the check at the end expects exactly one.
    Errors.clear();
    EXPECT_TRUE(Inspector.CommitText("fontSize", "10 pt"));
    // The unit is cut off before the value is stored.
    EXPECT_EQ(Inspector.Find("fontSize")->Value, "10");
    EXPECT_TRUE(Inspector.CommitText("fontSize", "11,5"));
    // Storage uses a decimal point whatever the number settings say, so the typed "11,5" becomes
    // "11.5".
    EXPECT_EQ(Inspector.Find("fontSize")->Value, "11.5");
    EXPECT_FALSE(Inspector.CommitText("fontSize", "groß"));
    EXPECT_EQ(Errors, std::vector<std::string> {"Größe: \"groß\" ist keine Zahl."});
}

TEST_F(InspectorLogic, LineBreaksSurviveAFocusChangeInEveryTextRow)
{
    // A click into the report's description and out again, and the same for a page's
    // watermark text: the edit commits the text it shows.
    Report.Description = "Zeile 1\r\nZeile 2\nZeile 3";
    Page->SetProperty("watermarkText", "ENTWURF\r\nintern");
    int reportChanges = 0;
    // Attached only after the texts are set, so that the preparation is not counted.
    Report.OnChange = [&reportChanges](TvrReport&) { ++reportChanges; };

    struct TTextRow {
        TvrElement* Element;
        const char* Key;
        const char* Stored;
    };
    const TTextRow rows[] = {
        {nullptr, "description", "Zeile 1\r\nZeile 2\nZeile 3"},
        {Page, "watermarkText", "ENTWURF\r\nintern"},
    };
    for (const TTextRow& row : rows) {
        Inspector.ShowElement(&Report, row.Element);
        const std::string shown = Inspector.EditorText(*Inspector.Find(row.Key));
        EXPECT_EQ(shown.find('\n'), std::string::npos) << row.Key;
        EXPECT_NE(shown.find(" ¶ "), std::string::npos) << row.Key;
        EXPECT_TRUE(Inspector.CommitText(row.Key, shown)) << row.Key;
        EXPECT_EQ(Inspector.Find(row.Key)->Value, row.Stored) << row.Key;
    }
    // Counts at the report itself, so it would also catch a write that the inspector did not
    // announce through OnPropertyChanged.
    EXPECT_EQ(reportChanges, 0);
    EXPECT_TRUE(Changes.empty()) << "no write, so no undo step";

    // A typed " ¶ " is a line break in every text row, not only in an object's "text".
    Inspector.ShowElement(&Report, nullptr);
    EXPECT_TRUE(Inspector.CommitText("description", "Erste ¶ Zweite"));
    // The blanks around the sign belong to the break and vanish with it, and a new break is always
    // stored as "\r\n".
    EXPECT_EQ(Report.Description, "Erste\r\nZweite");
    Inspector.ShowElement(&Report, Page);
    EXPECT_TRUE(Inspector.CommitText("watermarkText", "A ¶ B"));
    EXPECT_EQ(Page->GetPropertyValue("watermarkText"), "A\r\nB");
    Inspector.ShowElement(&Report, Text);
    EXPECT_TRUE(Inspector.CommitText("text", "Hallo ¶ Welt"));
    EXPECT_EQ(Text->GetPropertyValue("text"), "Hallo\r\nWelt");
    // One entry for each real write, in order. The round trips above added nothing to the list.
    EXPECT_EQ(Changes, (std::vector<std::string> {"(Bericht).description", Page->Name() + ".watermarkText", Text->Name() + ".text"}));
}

TEST_F(InspectorLogic, WritingTheStoredValueCallsNoModelAndARefusalIsReported)
{
    TInspectorProbe probe;
    Inspector.ShowElement(&Report, &probe);
    // An unchanged value counts as success even though nothing is written, so the result alone
    // does not tell whether the model was touched.
    EXPECT_TRUE(Inspector.ApplyValue("name", "probe_1"));
    // The comparison works on storage values: "12,5 mm" is read as 12500, which the row already
    // holds.
    EXPECT_TRUE(Inspector.CommitText("left", "12,5 mm"));
    EXPECT_TRUE(probe.Writes.empty());
    EXPECT_TRUE(Changes.empty());

    // Both this key and the unknown one must be turned down before the setter, since the probe
    // would log the attempt.
    EXPECT_FALSE(Inspector.ApplyValue("kind", "Anders")) << "read-only";
    EXPECT_FALSE(Inspector.ApplyValue("unknown", "1"));
    EXPECT_TRUE(probe.Writes.empty());

    // ShowElement has already read the rows, so only an increase over this count shows a new read.
    const int reads = probe.Reads;
    // The probe throws EvrError here. The inspector catches it, passes its text to OnError and
    // returns false, so no exception reaches the caller.
    EXPECT_FALSE(Inspector.ApplyValue("name", "abgelehnt"));
    EXPECT_EQ(Errors, std::vector<std::string> {"Wert abgelehnt."});
    EXPECT_GT(probe.Reads, reads) << "the values are read again after a refusal";
    EXPECT_TRUE(Changes.empty());

    EXPECT_TRUE(Inspector.ApplyValue("name", "probe_2"));
    EXPECT_EQ(probe.Writes.back(), "name=probe_2");
    // The refused attempt is absent, although the probe's own log contains it.
    EXPECT_EQ(Changes, std::vector<std::string> {".name"});
    EXPECT_EQ(Inspector.Find("name")->Value, "probe_2");
}

TEST_F(InspectorLogic, AnEnumerationMatchingNoOptionShowsNoneAndWritesNothing)
{
    TInspectorProbe probe;
    // Set directly on the probe, so Writes stays empty, and before ShowElement, which takes the
    // rows over.
    probe.Row("align").Value = "justify";
    Inspector.ShowElement(&Report, &probe);
    EXPECT_EQ(TvrInspector::EnumIndex(*Inspector.Find("align")), -1);
    // The index of "no option" can come straight back from the combo and must not become a write.
    // With three options, 3 is the first index past the end.
    EXPECT_FALSE(Inspector.CommitEnum("align", -1));
    EXPECT_FALSE(Inspector.CommitEnum("align", 3));
    EXPECT_TRUE(probe.Writes.empty());
    EXPECT_TRUE(Inspector.CommitEnum("align", 2));
    // The option key is written, not the caption "Rechts".
    EXPECT_EQ(probe.Writes, std::vector<std::string> {"align=right"});
    // The last equal option wins.
    probe.Row("align").Options = {"a", "b", "a"};
    probe.Row("align").Value = "a";
    Inspector.ShowElement(&Report, &probe);
    // "a" stands at 0 and at 2, and a search that stopped at the first match would give 0.
    EXPECT_EQ(TvrInspector::EnumIndex(*Inspector.Find("align")), 2);
}

TEST_F(InspectorLogic, EventsTheirListAndTheNewEntry)
{
    TInspectorProbe probe;
    Inspector.ShowElement(&Report, &probe);
    // Event rows are kept in a list of their own, apart from the rows with category headers.
    ASSERT_EQ(Inspector.EventRows().size(), 1u);
    EXPECT_EQ(Inspector.EventHint(), "\"(neu)\" legt eine Prozedur im Skript an, Doppelklick springt hinein.");
    // Refers to a row held by the inspector, so it is used only before the first commit, which may
    // read the rows again.
    const TvrProperty& event = *Inspector.Find("onBeforePrint");
    EXPECT_EQ(Inspector.EditorItems(event), (std::vector<std::string> {"", "(neu)"})) << "no routine list";
    Inspector.OnGetEventRoutines = [] { return std::vector<std::string> {"KopfDrucken", "ZeileDrucken"}; };
    // The routines are asked for on each call: the handler was set after ShowElement and still
    // takes effect. The blank entry stays first and "(neu)" last, with the routines between them.
    EXPECT_EQ(Inspector.EditorItems(event), (std::vector<std::string> {"", "KopfDrucken", "ZeileDrucken", "(neu)"}));

    std::vector<std::string> asked;
    Inspector.OnEventNew = [&asked](TvrElement*, const std::string& AKey) { asked.push_back("neu:" + AKey); };
    Inspector.OnEventButton = [&asked](TvrElement*, const std::string& AKey) { asked.push_back("zeigen:" + AKey); };
    // "(neu)" is a command, not a value. It calls OnEventNew and returns false because nothing was
    // written.
    EXPECT_FALSE(Inspector.CommitEvent("onBeforePrint", "(neu)"));
    EXPECT_TRUE(probe.Writes.empty());
    EXPECT_EQ(Restored, std::vector<std::string> {"onBeforePrint"}) << "\"(neu)\" never stays in the editor";
    Inspector.EventDoubleClick("onBeforePrint");
    EXPECT_EQ(asked, (std::vector<std::string> {"neu:onBeforePrint", "zeigen:onBeforePrint"}));
    // Any other entry is written like an ordinary value.
    EXPECT_TRUE(Inspector.CommitEvent("onBeforePrint", "ZeileDrucken"));
    EXPECT_EQ(probe.Writes, std::vector<std::string> {"onBeforePrint=ZeileDrucken"});

    // The report has no events.
    Inspector.ShowElement(&Report, nullptr);
    EXPECT_TRUE(Inspector.EventRows().empty());
    EXPECT_EQ(Inspector.EventHint(), "Dieses Element hat keine Ereignisse.");
}

TEST_F(InspectorLogic, DialogExpressionAndTextWindowRequests)
{
    TInspectorProbe probe;
    Inspector.ShowElement(&Report, &probe);
    std::vector<std::string> asked;
    Inspector.ClickDialogButton("highlights");  // no handler: nothing happens
    // A null element again means the report, which the prefix makes visible in the expected list.
    Inspector.OnDialogEdit = [&asked](TvrElement* AElement, const std::string& AKey) {
        asked.push_back(std::string(AElement != nullptr ? "element:" : "report:") + "dialog:" + AKey);
    };
    Inspector.OnExpressionEdit = [&asked](TvrElement*, const std::string& AKey) { asked.push_back("formula:" + AKey); };
    // The row's kind picks the handler: a dialog row calls OnDialogEdit and an expression row
    // OnExpressionEdit. The read-only "kind" and the missing key call neither, so the five clicks
    // below leave three entries.
    Inspector.ClickDialogButton("highlights");
    Inspector.ClickDialogButton("dataField");
    Inspector.ClickDialogButton("kind");
    Inspector.ClickDialogButton("missing");
    Inspector.ShowElement(&Report, nullptr);
    Inspector.ClickDialogButton("parameters");
    EXPECT_EQ(asked, (std::vector<std::string> {"element:dialog:highlights", "formula:dataField", "report:dialog:parameters"}));

    // The text window's answer applies only to the target it was opened for.
    Inspector.ShowElement(&Report, &probe);
    // The probe has no name, so the caption ends with the two blanks that separate type and name.
    EXPECT_EQ(Inspector.TextWindowCaption(), "Text bearbeiten – Probe  ");
    const uint64_t serial = Inspector.TargetSerial();
    // The second argument says whether the window was confirmed. On false the text is dropped.
    EXPECT_FALSE(Inspector.TextWindowDone(serial, false, "abgebrochen"));
    EXPECT_TRUE(Inspector.TextWindowDone(serial, true, "Neu\r\nText"));
    EXPECT_EQ(probe.Row("text").Value, "Neu\r\nText");
    // Going away and back gives the probe a new serial. Comparing the element alone would accept
    // the late answer below, because the same probe is shown again.
    Inspector.ShowElement(&Report, Text);
    Inspector.ShowElement(&Report, &probe);
    EXPECT_FALSE(Inspector.TextWindowDone(serial, true, "zu spät"));
    EXPECT_EQ(probe.Row("text").Value, "Neu\r\nText");
}

TEST_F(InspectorLogic, CategoriesInRunsAndCollapsedAcrossTargets)
{
    TInspectorProbe probe;
    Inspector.ShowElement(&Report, &probe);
    std::vector<std::string> headers;
    for (const TvrInspectorRow& row : Inspector.Rows())
        if (row.Header)
            headers.push_back(row.Category);
    // A category whose rows are not listed together gets one header per run; events have
    // none.
    EXPECT_EQ(headers, (std::vector<std::string> {"Info", "Allgemein", "Position", "Schrift", "Allgemein", "Füllung", "Ausrichtung",
                           "Schrift", "Bild", "Daten"}));
    EXPECT_EQ(Inspector.CategoryCount(), 10);

    Inspector.ShowElement(&Report, Text);
    // The state belongs to the category's name, not to the element, so a text object created
    // afterwards shows "Position" collapsed too.
    Inspector.SetCategoryCollapsed("Position", true);
    TvrTextObject* other = Band->AddObject<TvrTextObject>();
    Inspector.ShowElement(&Report, other);
    EXPECT_TRUE(Inspector.IsCollapsed("Position"));
    int hidden = 0, shown = 0;
    // Headers stay visible even for the collapsed category, since they are what it is opened with
    // again. Hidden counts the "Position" rows that are not visible, shown the visible rows of
    // other categories.
    for (size_t i = 0; i < Inspector.Rows().size(); ++i) {
        const TvrInspectorRow& row = Inspector.Rows()[i];
        if (row.Header)
            EXPECT_TRUE(Inspector.RowVisible(i));
        else if (row.Category == "Position")
            hidden += Inspector.RowVisible(i) ? 0 : 1;
        else
            shown += Inspector.RowVisible(i) ? 1 : 0;
    }
    EXPECT_EQ(hidden, 4) << "left, top, width and height";
    EXPECT_GT(shown, 10);
    Inspector.SetCategoryCollapsed("Position", false);
    // Called twice to show that the call sets the state and does not toggle it.
    Inspector.SetCategoryCollapsed("Position", false);
    EXPECT_FALSE(Inspector.IsCollapsed("Position"));
}

TEST_F(InspectorLogic, LengthSteppingByHalfAndFiveMillimetres)
{
    Text->SetLeft(10000);
    Inspector.ShowElement(&Report, Text);
    // The third argument chooses up or down, the fourth the large step. Up by 0.5 mm turns 10000
    // into 10500, and down by 5 mm then gives 5500.
    EXPECT_TRUE(Inspector.StepLength("left", "10", true, false));
    EXPECT_EQ(Text->Left(), 10500);
    EXPECT_TRUE(Inspector.StepLength("left", "10,5", false, true));
    EXPECT_EQ(Text->Left(), 5500);
    EXPECT_FALSE(Inspector.StepLength("left", "x", true, false)) << "not a length: the key stays with the edit";
    // "10" would be a valid length, but the row holds a number, so stepping does not apply to it.
    EXPECT_FALSE(Inspector.StepLength("fontSize", "10", true, false));
    EXPECT_EQ(Text->Left(), 5500);
}

TEST_F(InspectorLogic, AnInheritedValueComesBackFromTheBase)
{
    // Set before MarkInherited, so that 4000 is the value the object falls back to.
    Text->SetLeft(4000);
    Text->MarkInherited();
    Inspector.ShowElement(&Report, Text);
    // A value equal to its base is not overridden and has nothing to reset, so ResetToBase returns
    // false.
    EXPECT_FALSE(Inspector.IsOverridden("left"));
    EXPECT_FALSE(Inspector.CanResetToBase("left"));
    EXPECT_FALSE(Inspector.ResetToBase("left"));

    EXPECT_TRUE(Inspector.CommitText("left", "25"));
    EXPECT_TRUE(Inspector.IsOverridden("left"));
    EXPECT_TRUE(Inspector.CanResetToBase("left"));
    // Drops the entry of the commit, so the list below can only come from the reset, which is
    // announced like any other write.
    Changes.clear();
    EXPECT_TRUE(Inspector.ResetToBase("left"));
    EXPECT_EQ(Text->Left(), 4000);
    EXPECT_EQ(Inspector.Find("left")->Value, "4000");
    EXPECT_EQ(Changes, std::vector<std::string> {Text->Name() + ".left"});
    EXPECT_FALSE(Inspector.IsOverridden("left"));

    Inspector.ShowElement(&Report, nullptr);
    EXPECT_FALSE(Inspector.CanResetToBase("title")) << "the report has no base values of its own";
}
