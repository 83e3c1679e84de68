/*
 * Holds the state and rules of a property inspector without any widgets; the window is reached
 * through callbacks. FProps is a snapshot of the properties of the selected element, or of the
 * report when no element is selected, and the rows refer to it by index. ShowElement loads the
 * snapshot and builds the rows. An edit goes from a Commit method through ReadText or ReadEnum,
 * which turn the editor's content into the stored form, to ApplyValue, which writes it, reloads
 * the snapshot and reports the change. Exceptions from reading or writing a value end in OnError.
 */
#include "velReport/Designer/Inspector.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Document/Report.h"
#include "velReport/Preview/PrintDialogModel.h"

#include "Core/Localization.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velReport {

namespace {

bool InspectorEndsWithNoCase(const std::string& AText, const char* ASuffix)
{
    // Only AText is folded to lower case, so ASuffix must be given in lower case: "12 MM" ends
    // with "mm".
    const size_t n = std::char_traits<char>::length(ASuffix);
    if (AText.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = AText[AText.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ASuffix[i])
            return false;
    }
    return true;
}

std::string InspectorTrim(std::string_view AText)
{
    // Only blank, tab, CR and LF count as space; a text made of nothing else becomes empty.
    size_t begin = 0, end = AText.size();
    while (begin < end && (AText[begin] == ' ' || AText[begin] == '\t' || AText[begin] == '\r' || AText[begin] == '\n'))
        ++begin;
    while (end > begin && (AText[end - 1] == ' ' || AText[end - 1] == '\t' || AText[end - 1] == '\r' || AText[end - 1] == '\n'))
        --end;
    return std::string(AText.substr(begin, end - begin));
}

// "0.##": at most two decimals, trailing zeros and a bare separator dropped.
std::string InspectorShortNumber(double AValue)
{
    const double rounded = std::round(AValue * 100.0) / 100.0;
    char buffer[64];
    // -0.001 rounds to negative zero, which compares equal to 0 and is replaced, so the text is
    // "0" and not "-0".
    std::snprintf(buffer, sizeof buffer, "%.2f", rounded == 0 ? 0.0 : rounded);
    std::string text = buffer;
    // The text has two decimals at this point, so the zeros of the whole part are not reached:
    // "10.00" loses two zeros, then the point, and stays "10".
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // The user's decimal separator goes in last, because the trimming above looks for a point.
    const size_t dot = text.find('.');
    if (dot != std::string::npos)
        text.replace(dot, 1, VrCurrentNumberSettings().DecimalSeparator);
    return text;
}

constexpr const char* InspectorBreakMark = " \xC2\xB6 ";  // " ¶ "

std::string InspectorBreaksToMarks(const std::string& AText)
{
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        // CR LF counts as one break and gives one mark. A CR without LF is copied as it is.
        if (AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') {
            out += InspectorBreakMark;
            ++i;
        } else if (AText[i] == '\n') {
            out += InspectorBreakMark;
        } else {
            out += AText[i];
        }
    }
    return out;
}

std::string InspectorMarksToBreaks(const std::string& AText)
{
    // The mark is matched with its blanks, so a "¶" typed without them stays text. Each mark
    // becomes CR LF, also where the break was a bare LF before.
    const std::string mark = InspectorBreakMark;
    std::string out;
    out.reserve(AText.size());
    size_t start = 0, found;
    while ((found = AText.find(mark, start)) != std::string::npos) {
        out.append(AText, start, found - start);
        out += "\r\n";
        start = found + mark.size();
    }
    out.append(AText, start, std::string::npos);
    return out;
}

} // namespace

std::string VrNormalizeNumberText(std::string_view AText)
{
    std::string text = InspectorTrim(AText);
    // The unit is cut off and not converted, and the rest is trimmed again: "12,5 mm" becomes
    // "12,5" and then "12.5".
    if (InspectorEndsWithNoCase(text, "mm"))
        text = InspectorTrim(std::string_view(text).substr(0, text.size() - 2));
    if (InspectorEndsWithNoCase(text, "pt"))
        text = InspectorTrim(std::string_view(text).substr(0, text.size() - 2));
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

bool VrTryParseNumber(std::string_view AText, double& AValue)
{
    const std::string text = VrNormalizeNumberText(AText);
    // An empty text is refused before parsing, and infinity or NaN after it, so callers receive a
    // finite number.
    return !text.empty() && VrTryParseInvariantNumber(text, AValue) && std::isfinite(AValue);
}

bool VrTryParseLengthMm(std::string_view AText, TvrLength& ALength)
{
    double mm = 0;
    // The bound keeps the result below 1,000,000,000 micrometres in either direction, far from
    // overflow in llround. "12,5 mm" gives 12500.
    if (!VrTryParseNumber(AText, mm) || !(std::fabs(mm) < 1000000.0))
        return false;
    ALength = static_cast<TvrLength>(std::llround(mm * 1000.0));
    return true;
}

std::string VrFormatLengthMm(TvrLength ALength) { return InspectorShortNumber(static_cast<double>(ALength) / 1000.0); }

std::string VrFormatNumberShort(double AValue) { return InspectorShortNumber(AValue); }

TvrInspectorEditor VrInspectorEditorFor(const TvrProperty& AProperty)
{
    switch (AProperty.Kind) {
    case pkReadOnly: return ieLabel;
    // Two keys get an editor of their own within their kind: "text" the text editor and "fontSize"
    // the combo with sizes.
    case pkText: return AProperty.Key == "text" ? ieTextEdit : ieEdit;
    case pkName: return ieEdit;
    case pkLength: return ieLengthEdit;
    case pkNumber: return AProperty.Key == "fontSize" ? ieFontSizeCombo : ieNumberEdit;
    case pkBool: return ieCheck;
    case pkColor: return ieColor;
    case pkEnum: return ieEnumCombo;
    case pkFont: return ieFontCombo;
    case pkImage: return ieImageEdit;
    case pkEvent: return ieEventCombo;
    case pkDialog: return ieDialogEdit;
    case pkExpression: return ieExpressionEdit;
    }
    return ieLabel;
}

bool VrInspectorIsTextEditor(TvrInspectorEditor AEditor)
{
    switch (AEditor) {
    case ieEdit:
    case ieTextEdit:
    case ieLengthEdit:
    case ieNumberEdit:
    case ieFontSizeCombo:
    case ieFontCombo:
    case ieEventCombo:
    case ieExpressionEdit: return true;
    default: return false;
    }
}

std::string TvrInspector::Text(const char* AKey, const char* AGerman) const
{
    return VrDesignerText(FCatalog, std::string("reportDesigner.inspector.") + AKey, AGerman);
}

void TvrInspector::Error(const std::string& AMessage) const
{
    if (OnError)
        OnError(AMessage);
}

void TvrInspector::FetchProperties(TvrPropertyList& AList) const
{
    // The element goes before the report; with neither the list stays empty.
    AList.clear();
    if (FElement != nullptr)
        FElement->GetProperties(AList);
    else if (FReport != nullptr)
        FReport->GetProperties(AList);
}

// The key part of a German caption: its letters and digits in lower case, the umlauts
// written out ("Wächst mit" gives "waechstmit").
std::string VrInspectorTextSlug(const std::string& AGerman)
{
    std::string slug;
    for (size_t i = 0; i < AGerman.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(AGerman[i]);
        // In UTF-8 the German umlauts and ß are two bytes starting with 0xC3, and the second byte
        // tells which. It is consumed here, so other letters of this group, such as "é", are
        // dropped whole. Bytes of other non-ASCII characters match no branch and are dropped too.
        if (c == 0xC3 && i + 1 < AGerman.size()) {
            switch (static_cast<unsigned char>(AGerman[++i])) {
            case 0xA4: case 0x84: slug += "ae"; break;
            case 0xB6: case 0x96: slug += "oe"; break;
            case 0xBC: case 0x9C: slug += "ue"; break;
            case 0x9F: slug += "ss"; break;
            default: break;
            }
        } else if (c >= 'A' && c <= 'Z') {
            slug += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            slug += static_cast<char>(c);
        }
    }
    return slug;
}

std::string TvrInspector::HeaderText() const
{
    if (FElement != nullptr) {
        const std::string type = FElement->TypeCaption();
        // The caption itself forms the catalog key, "Text" giving "reportDesigner.type.text", so a
        // changed caption also changes its key.
        return VrReportText("reportDesigner.type." + VrInspectorTextSlug(type), type) + "  " + FElement->Name();
    }
    if (FReport != nullptr)
        return Text("report", "Bericht");
    return Text("noSelection", "Keine Auswahl");
}

bool TvrInspector::ShowElement(TvrReport* AReport, TvrElement* AElement)
{
    const bool same = FReport != nullptr && AReport == FReport && AElement == FElement;
    // The serial counts changes of target; TextWindowDone compares it to recognise a text window
    // opened for an earlier one.
    if (!same)
        ++FTargetSerial;
    FReport = AReport;
    // An element without its report is not kept, so a set FElement means that FReport is set too.
    FElement = AReport != nullptr ? AElement : nullptr;
    TvrPropertyList fresh;
    FetchProperties(fresh);
    // The layout is the same when keys and kinds match in order. The indexes in the rows then
    // still fit the new list, and false tells the caller that only values may have changed.
    bool sameLayout = same && fresh.size() == FProps.size();
    for (size_t i = 0; sameLayout && i < fresh.size(); ++i)
        sameLayout = fresh[i].Key == FProps[i].Key && fresh[i].Kind == FProps[i].Kind;
    FProps = std::move(fresh);
    if (sameLayout)
        return false;
    BuildRows();
    return true;
}

void TvrInspector::BuildRows()
{
    FRows.clear();
    FEventRows.clear();
    std::string category;
    bool first = true;
    for (size_t i = 0; i < FProps.size(); ++i) {
        // Events go into a list of their own and do not interrupt a category. Categories A, A, B
        // give the rows header A, 0, 1, header B, 2.
        const TvrProperty& p = FProps[i];
        if (p.Kind == pkEvent) {
            FEventRows.push_back(static_cast<int>(i));
            continue;
        }
        // A category listed in two runs gets a header per run.
        if (first || p.Category != category) {
            // The first flag matters when the first category is empty: it equals the initial
            // category text and would otherwise get no header.
            FRows.push_back({true, p.Category, -1});
            category = p.Category;
            first = false;
        }
        FRows.push_back({false, category, static_cast<int>(i)});
    }
}

int TvrInspector::CategoryCount() const
{
    return static_cast<int>(std::count_if(FRows.begin(), FRows.end(), [](const TvrInspectorRow& ARow) { return ARow.Header; }));
}

std::string TvrInspector::EventHint() const
{
    return FEventRows.empty() ? Text("noEvents", "Dieses Element hat keine Ereignisse.")
                              : Text("eventsHint", "\"(neu)\" legt eine Prozedur im Skript an, Doppelklick springt hinein.");
}

const TvrProperty* TvrInspector::Find(const std::string& AKey) const
{
    // The pointer leads into FProps and is valid only until ShowElement or RefreshValues replaces
    // the list.
    for (const TvrProperty& p : FProps)
        if (p.Key == AKey)
            return &p;
    return nullptr;
}

std::string TvrInspector::EditorText(const TvrProperty& AProperty) const
{
    switch (VrInspectorEditorFor(AProperty)) {
    case ieLengthEdit: {
        // Lengths are stored as whole micrometres and shown in millimetres: "12500" is shown as
        // 12.5 with the user's separator. An unreadable value is shown as 0.
        int64_t micrometres = 0;
        if (!VrTryParseWholeNumber(AProperty.Value, micrometres))
            micrometres = 0;
        return VrFormatLengthMm(micrometres);
    }
    case ieNumberEdit:
    case ieFontSizeCombo: {
        double number = 0;
        if (!VrTryParseInvariantNumber(AProperty.Value, number))
            number = 0;
        return VrFormatNumberShort(number);
    }
    case ieLabel:
    case ieImageEdit:
    case ieDialogEdit: return AProperty.Display;
    default: return InspectorBreaksToMarks(AProperty.Value);
    }
}

int TvrInspector::EnumIndex(const TvrProperty& AProperty)
{
    // The search runs from the end, so of two equal options the last one is found; -1 means that
    // the value is not among them.
    for (size_t i = AProperty.Options.size(); i-- > 0;)
        if (AProperty.Options[i] == AProperty.Value)
            return static_cast<int>(i);
    return -1;
}

bool TvrInspector::Checked(const TvrProperty& AProperty)
{
    std::string value = AProperty.Value;
    std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value == "true";
}

std::string TvrInspector::NewRoutineEntry() const { return Text("newRoutine", "(neu)"); }

std::vector<std::string> TvrInspector::EditorItems(const TvrProperty& AProperty) const
{
    switch (VrInspectorEditorFor(AProperty)) {
    // The captions are shown but the index is what comes back, and ReadEnum looks it up in
    // Options. Both lists must therefore have the same order.
    case ieEnumCombo: return AProperty.OptionCaptions;
    case ieFontSizeCombo: return {"6", "7", "8", "9", "10", "11", "12", "14", "16", "18", "20", "24", "28", "36", "48", "72"};
    case ieFontCombo:
        if (!FontFamilies.empty())
            return FontFamilies;
        return {"Roboto", "Arial", "Helvetica", "Segoe UI", "Calibri", "Cambria", "Times New Roman", "Georgia", "Verdana", "Tahoma",
            "Courier New", "Consolas", "DejaVu Sans", "Liberation Sans", "Liberation Serif", "Noto Sans"};
    case ieEventCombo: {
        // The list starts with an empty entry, which ReadText passes on as an empty value, and
        // ends with the entry for a new routine.
        std::vector<std::string> items {std::string()};
        if (OnGetEventRoutines)
            for (const std::string& routine : OnGetEventRoutines())
                items.push_back(routine);
        items.push_back(NewRoutineEntry());
        return items;
    }
    default: return {};
    }
}

bool TvrInspector::IsOverridden(const std::string& AKey) const { return FElement != nullptr && FElement->IsOverridden(AKey); }

std::optional<std::string> TvrInspector::ReadText(const TvrProperty& AProperty, const std::string& AText) const
{
    // There are three outcomes: a value to write, nullopt when this editor's text is not to be
    // written, and an exception when the input cannot be read.
    switch (VrInspectorEditorFor(AProperty)) {
    case ieLabel:
    case ieCheck:
    case ieColor:
    case ieEnumCombo:
    case ieImageEdit:
    case ieDialogEdit: return std::nullopt;
    case ieLengthEdit: {
        TvrLength length = 0;
        if (!VrTryParseLengthMm(AText, length))
            throw EvrError(AProperty.Caption + ": \"" + AText + "\" ist keine Länge in mm.");
        // The stored form is micrometres without a unit, so "12,5 mm" becomes "12500".
        return std::to_string(length);
    }
    case ieNumberEdit:
    case ieFontSizeCombo: {
        double number = 0;
        if (!VrTryParseNumber(AText, number))
            throw EvrError(AProperty.Caption + ": \"" + AText + "\" ist keine Zahl.");
        return VrFloatToText(number);
    }
    case ieEventCombo:
        if (AText == NewRoutineEntry())
            return std::nullopt;
        return AText;
    default:
        // The shown text of the stored value gives the stored value back: a text whose
        // breaks were shown as " ¶ " is not rewritten by a focus change.
        if (AText == EditorText(AProperty))
            return AProperty.Value;
        if (AProperty.Kind == pkText)
            return InspectorMarksToBreaks(AText);
        return AText;
    }
}

std::optional<std::string> TvrInspector::ReadEnum(const TvrProperty& AProperty, int AIndex) const
{
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= AProperty.Options.size())
        return std::nullopt;
    return AProperty.Options[static_cast<size_t>(AIndex)];
}

bool TvrInspector::CommitText(const std::string& AKey, const std::string& AText)
{
    const TvrProperty* p = Find(AKey);
    if (p == nullptr)
        return false;
    std::optional<std::string> value;
    try {
        value = ReadText(*p, AText);
    } catch (const std::exception& AError) {
        // Unreadable input is reported and the editor told to show the stored text again; the
        // property is not touched.
        Error(AError.what());
        if (OnRestoreEditor)
            OnRestoreEditor(AKey);
        return false;
    }
    return value.has_value() && ApplyValue(AKey, *value);
}

bool TvrInspector::CommitEnum(const std::string& AKey, int AIndex)
{
    const TvrProperty* p = Find(AKey);
    if (p == nullptr)
        return false;
    const std::optional<std::string> value = ReadEnum(*p, AIndex);
    return value.has_value() && ApplyValue(AKey, *value);
}

void TvrInspector::RefreshValues()
{
    TvrPropertyList fresh;
    FetchProperties(fresh);
    // The rows are left alone, but pointers obtained from Find before this line are no longer
    // valid.
    FProps = std::move(fresh);
    // A write that changed the row layout shows its new rows at the next ShowElement; the
    // editors find their rows by key meanwhile.
    if (OnValuesRefreshed)
        OnValuesRefreshed();
}

bool TvrInspector::ApplyValue(const std::string& AKey, const std::string& ARawValue)
{
    const TvrProperty* p = Find(AKey);
    if (p == nullptr || p->Kind == pkReadOnly)
        return false;
    // An unchanged value counts as success without a write or a notification, so leaving an editor
    // untouched does not mark the report as changed.
    if (p->Value == ARawValue)
        return true;
    bool written = false;
    try {
        if (FElement != nullptr)
            written = FElement->SetPropertyInteractive(AKey, ARawValue);
        else if (FReport != nullptr)
            written = FReport->SetProperty(AKey, ARawValue);
    } catch (const std::exception& AError) {
        Error(AError.what());
        written = false;
    }
    // The values are reloaded after a failed write too, which brings the editors back to what is
    // stored. It happens before OnPropertyChanged, so listeners already find the new values here.
    // p must not be used from here on.
    RefreshValues();
    if (written && OnPropertyChanged)
        OnPropertyChanged(FElement, AKey);
    return written;
}

bool TvrInspector::CanResetToBase(const std::string& AKey) const { return FElement != nullptr && !AKey.empty() && FElement->IsOverridden(AKey); }

bool TvrInspector::ResetToBase(const std::string& AKey)
{
    // Only elements have a base to return to; for the report itself the answer is false.
    if (!CanResetToBase(AKey))
        return false;
    bool reset = false;
    try {
        reset = FElement->ResetToBase(AKey);
    } catch (const std::exception& AError) {
        Error(AError.what());
        reset = false;
    }
    RefreshValues();
    if (reset && OnPropertyChanged)
        OnPropertyChanged(FElement, AKey);
    return reset;
}

bool TvrInspector::StepLength(const std::string& AKey, const std::string& AText, bool AUp, bool AShift)
{
    const TvrProperty* p = Find(AKey);
    TvrLength length = 0;
    if (p == nullptr || p->Kind != pkLength || !VrTryParseLengthMm(AText, length))
        return false;
    // The step is 0.5 mm, or 5 mm with Shift. It starts from the text in the editor, even if that
    // is not committed yet: "10" stepped up writes 10500, which is 10.5 mm.
    const TvrLength step = AShift ? 5000 : 500;
    ApplyValue(AKey, std::to_string(AUp ? length + step : length - step));
    // True means that the step was handled, not that the new value was accepted; ApplyValue
    // reports a refusal through OnError.
    return true;
}

bool TvrInspector::CommitEvent(const std::string& AKey, const std::string& AText)
{
    const TvrProperty* p = Find(AKey);
    if (p == nullptr)
        return false;
    if (p->Kind == pkEvent && AText == NewRoutineEntry()) {
        // "(neu)" never stays in the editor.
        if (OnRestoreEditor)
            OnRestoreEditor(AKey);
        // A new routine needs an element to belong to. The result is false in either case, because
        // no value is written here.
        if (FElement != nullptr && OnEventNew)
            OnEventNew(FElement, AKey);
        return false;
    }
    return CommitText(AKey, AText);
}

void TvrInspector::ClickDialogButton(const std::string& AKey)
{
    const TvrProperty* p = Find(AKey);
    if (p == nullptr || p->Kind == pkReadOnly)
        return;
    // Expressions have a callback of their own; the other kinds share OnDialogEdit. FElement is
    // null when the report's properties are shown.
    if (p->Kind == pkExpression) {
        if (OnExpressionEdit)
            OnExpressionEdit(FElement, AKey);
    } else if (OnDialogEdit) {
        OnDialogEdit(FElement, AKey);
    }
}

void TvrInspector::EventDoubleClick(const std::string& AKey)
{
    const TvrProperty* p = Find(AKey);
    if (p != nullptr && p->Kind == pkEvent && FElement != nullptr && OnEventButton)
        OnEventButton(FElement, AKey);
}

std::string TvrInspector::TextWindowCaption() const
{
    return VrDesignerFormat(FCatalog, "reportDesigner.inspector.textWindow", "Text bearbeiten – %s", {HeaderText()});
}

bool TvrInspector::TextWindowDone(uint64_t ASerial, bool AAccepted, const std::string& AText)
{
    // A window opened at serial 4 is ignored once another element is shown and the serial is 5.
    // Returning to the first element makes it 6, so the late text is still dropped.
    if (!AAccepted || ASerial != FTargetSerial || FReport == nullptr)
        return false;
    return ApplyValue("text", AText);
}

void TvrInspector::SetCategoryCollapsed(const std::string& ACategory, bool ACollapsed)
{
    // The state is kept by category name, so it outlasts a rebuild of the rows, and two runs of
    // one category fold together. FRows does not change; RowVisible applies the state.
    if (ACollapsed)
        FCollapsed.insert(ACategory);
    else
        FCollapsed.erase(ACategory);
    if (OnCollapsedChanged)
        OnCollapsedChanged();
}

bool TvrInspector::RowVisible(size_t ARow) const
{
    if (ARow >= FRows.size())
        return false;
    if (FRows[ARow].Header)
        return true;
    // Walks back to the nearest header above the row and takes its state: with a header at 0 and
    // properties at 1 and 2, row 2 depends on row 0.
    for (size_t i = ARow + 1; i-- > 0;)
        if (FRows[i].Header)
            return !IsCollapsed(FRows[i].Category);
    return true;
}

} // namespace velReport
