#pragma once

// The property inspector's logic without a window: the shown target (an element, the
// report, or nothing), its property rows grouped into runs of one category, the events
// apart, the text each editor shows, reading what a person typed back into the model's
// storage form, writing it through the model, resetting inherited values, and the
// collapsed categories, which stay collapsed across targets. TvrInspectorFrame
// (InspectorFrame.h) is the thin view over it.
//
// The inspector knows no particular property: it asks the target for its rows
// (GetProperties) and writes through SetPropertyInteractive (the report's SetProperty).
// Everything it cannot do itself it asks of its host through the callbacks.
//
// Main thread only.

#include "velReport/Objects/Model.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velReport {

class TvrReport;

// ---- Number texts of the editors ---------------------------------------------------------

// Trimmed, a trailing "mm" and then a trailing "pt" (any case) dropped, "," read as ".".
std::string VrNormalizeNumberText(std::string_view AText);
bool VrTryParseNumber(std::string_view AText, double& AValue);
// A number of millimetres below 1,000,000 in absolute value, to the nearest micrometre.
bool VrTryParseLengthMm(std::string_view AText, TvrLength& ALength);
// Millimetres with at most two decimals in the display number settings ("12,5").
std::string VrFormatLengthMm(TvrLength ALength);
std::string VrFormatNumberShort(double AValue);

// The editor a row gets.
enum TvrInspectorEditor : uint8_t {
    ieLabel,           // pkReadOnly: the display text
    ieEdit,            // pkText, pkName
    ieTextEdit,        // pkText under the key "text": with a button to the multi-line window
    ieLengthEdit,      // pkLength: "mm" inside, Up/Down step
    ieNumberEdit,      // pkNumber
    ieFontSizeCombo,   // pkNumber under the key "fontSize": editable, the usual sizes
    ieCheck,           // pkBool
    ieColor,           // pkColor: a colour button with alpha
    ieEnumCombo,       // pkEnum: not editable
    ieFontCombo,       // pkFont: editable, the font families
    ieImageEdit,       // pkImage: read-only, button loads a file
    ieEventCombo,      // pkEvent: editable, the script's routines
    ieDialogEdit,      // pkDialog: read-only, button asks the host
    ieExpressionEdit   // pkExpression: button opens the formula editor through the host
};
TvrInspectorEditor VrInspectorEditorFor(const TvrProperty& AProperty);
// Whether the editor is an edit or editable combo box whose text is committed on Enter and
// on leaving it.
bool VrInspectorIsTextEditor(TvrInspectorEditor AEditor);

// One row of the properties tab in build order: a category header or a property.
struct TvrInspectorRow {
    bool Header = false;
    std::string Category;
    int Property = -1;  // index into Properties(), -1 for a header
};

// The key part of a German caption: its letters and digits in lower case, the umlauts
// written out ("Wächst mit" gives "waechstmit").
std::string VrInspectorTextSlug(const std::string& AGerman);

class TvrInspector {
public:
    using TvrElementKeyEvent = std::function<void(TvrElement* AElement, const std::string& AKey)>;

    TvrInspector() = default;

    // Texts of the inspector's own (none: German); not owned.
    void SetLocalizationCatalog(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog) { FCatalog = ACatalog; }
    std::string Text(const char* AKey, const char* AGerman) const;

    // Shows the element, or the report when AElement is null, or nothing. Answers whether
    // the rows were rebuilt: false when the same target came again with the same row layout
    // (same keys and kinds in the same order), so only the values were refreshed.
    bool ShowElement(TvrReport* AReport, TvrElement* AElement);
    TvrReport* Report() const { return FReport; }
    TvrElement* Element() const { return FElement; }
    bool HasTarget() const { return FReport != nullptr; }
    // Grows whenever another target is shown; a late answer for an older target compares it.
    uint64_t TargetSerial() const { return FTargetSerial; }
    // The element's type caption, two blanks and its name; "Bericht"; or "Keine Auswahl".
    std::string HeaderText() const;

    const TvrPropertyList& Properties() const { return FProps; }
    const TvrProperty* Find(const std::string& AKey) const;
    const std::vector<TvrInspectorRow>& Rows() const { return FRows; }
    // Indices into Properties() of the event rows, in list order.
    const std::vector<int>& EventRows() const { return FEventRows; }
    int CategoryCount() const;
    std::string EventHint() const;

    // ---- What the editors show ----
    // The text of an edit or editable combo box; line breaks of texts as " ¶ ".
    std::string EditorText(const TvrProperty& AProperty) const;
    // The selected option of an enumeration, -1 when the value matches none.
    static int EnumIndex(const TvrProperty& AProperty);
    static bool Checked(const TvrProperty& AProperty);
    // The items of the editor's list: enumeration captions, font families, font sizes, or
    // for an event the empty entry, the script's routines and "(neu)".
    std::vector<std::string> EditorItems(const TvrProperty& AProperty) const;
    std::string NewRoutineEntry() const;
    bool IsOverridden(const std::string& AKey) const;
    std::vector<std::string> FontFamilies;
    std::vector<std::string> InsertItems;

    // ---- Reading and writing ----
    // The storage form of what an editor holds: the typed text of a text editor, the
    // option index of an enumeration, "true"/"false" of a check box. Nothing for a label,
    // an enumeration without selection, or an event's "(neu)". Raises EvrError with the
    // row's message for a length or number that does not parse.
    std::optional<std::string> ReadText(const TvrProperty& AProperty, const std::string& AText) const;
    std::optional<std::string> ReadEnum(const TvrProperty& AProperty, int AIndex) const;
    // Reads and writes; a refusal goes to OnError. True when written or already equal.
    bool CommitText(const std::string& AKey, const std::string& AText);
    bool CommitEnum(const std::string& AKey, int AIndex);
    // Writes one storage value: true when written or already equal (then without model
    // call or event). Refreshes the values after every write attempt.
    bool ApplyValue(const std::string& AKey, const std::string& ARawValue);
    bool CanResetToBase(const std::string& AKey) const;
    bool ResetToBase(const std::string& AKey);
    // Up/Down in a length edit: the text moved by 0.5 mm (5 mm with Shift) and written.
    // False, with nothing written, when the text is no length.
    bool StepLength(const std::string& AKey, const std::string& AText, bool AUp, bool AShift);
    // An event editor's text or picked entry: "(neu)" asks the host for a new routine and
    // writes nothing; any other text is committed.
    bool CommitEvent(const std::string& AKey, const std::string& AText);
    // The button of a dialog or expression row, or the double click of an event.
    void ClickDialogButton(const std::string& AKey);
    void EventDoubleClick(const std::string& AKey);
    // The caption of the multi-line window for "text".
    std::string TextWindowCaption() const;
    // The answer of the multi-line window opened for the target of ASerial.
    bool TextWindowDone(uint64_t ASerial, bool AAccepted, const std::string& AText);

    // ---- Categories (kept for the inspector's lifetime, across targets) ----
    bool IsCollapsed(const std::string& ACategory) const { return FCollapsed.count(ACategory) != 0; }
    void SetCategoryCollapsed(const std::string& ACategory, bool ACollapsed);
    // Whether a row of the properties tab shows: headers always, a property when the last
    // header before it is expanded.
    bool RowVisible(size_t ARow) const;

    // To the host.
    TvrElementKeyEvent OnPropertyChanged;
    std::function<void(const std::string& AMessage)> OnError;
    std::function<std::vector<std::string>()> OnGetEventRoutines;
    TvrElementKeyEvent OnEventNew;
    TvrElementKeyEvent OnEventButton;
    TvrElementKeyEvent OnDialogEdit;
    TvrElementKeyEvent OnExpressionEdit;
    // To the view: the values changed (after a write or reset), the categories' state.
    std::function<void()> OnValuesRefreshed;
    std::function<void()> OnCollapsedChanged;
    // An editor is to show its row's stored value again, also while it has the focus (a
    // refused text, an event's "(neu)").
    std::function<void(const std::string& AKey)> OnRestoreEditor;

private:
    void FetchProperties(TvrPropertyList& AList) const;
    void BuildRows();
    void RefreshValues();
    void Error(const std::string& AMessage) const;

    const Velmora::Core::TVelmoraLocalizationCatalog* FCatalog = nullptr;
    TvrReport* FReport = nullptr;
    TvrElement* FElement = nullptr;
    uint64_t FTargetSerial = 0;
    TvrPropertyList FProps;
    std::vector<TvrInspectorRow> FRows;
    std::vector<int> FEventRows;
    std::set<std::string> FCollapsed;
};

} // namespace velReport
