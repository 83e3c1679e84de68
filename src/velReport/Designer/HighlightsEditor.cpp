/*
 * Edits a working copy of highlight rules that is read from JSON on construction and written back
 * by ResultJson. The selection is the shared state: Editors reads the selected rule, Store writes
 * it, and the commands that add, delete or move rules adjust the index along with the list.
 * Validate is meant to come before the result is taken, as it moves the selection to the first
 * rule without a condition.
 */
#include "velReport/Designer/HighlightsEditor.h"

#include "velReport/Designer/DesignerTexts.h"

#include "Core/Utf8.h"

#include <utility>

namespace velReport {

namespace {

// Reads the same ten fields that Store writes; a field added to the editors has to be added in
// both places.
TvrHighlightEditors HighlightEditorsOf(const TvrHighlight& ARule)
{
    TvrHighlightEditors values;
    values.Condition = ARule.Condition;
    values.SetColor = ARule.SetColor;
    values.Color = ARule.Color;
    values.SetFill = ARule.SetFill;
    values.FillColor = ARule.FillColor;
    values.SetFont = ARule.SetFont;
    values.Bold = ARule.Bold;
    values.Italic = ARule.Italic;
    values.Underline = ARule.Underline;
    values.Hide = ARule.Hide;
    return values;
}

} // namespace

TvrHighlightsEditor::TvrHighlightsEditor(const std::string& AJson, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
    : FCatalog(ACatalog)
    , FRules(VrHighlightsFromJson(AJson))
{
    if (!FRules.empty())
        FSelected = 0;
}

// Keeps the invariant the other methods index by without a check: FSelected is -1 or a valid
// position in FRules. With three rules, index 3 gives -1.
void TvrHighlightsEditor::SelectRule(int AIndex)
{
    FSelected = AIndex >= 0 && AIndex < RuleCount() ? AIndex : -1;
}

// One entry per rule in rule order, so a list position can be passed to SelectRule. Trimming only
// decides whether the condition is blank; the entry shows it as stored.
std::vector<std::string> TvrHighlightsEditor::ListEntries() const
{
    std::vector<std::string> entries;
    for (const TvrHighlight& rule : FRules) {
        const std::string condition(Velmora::Core::Trim(rule.Condition));
        entries.push_back(condition.empty() ? VrDesignerText(FCatalog, "reportDialog.highlights.noCondition", "(ohne Bedingung)") : rule.Condition);
    }
    return entries;
}

TvrHighlightEditors TvrHighlightsEditor::Editors() const
{
    return HighlightEditorsOf(FSelected >= 0 ? FRules[FSelected] : VrNewHighlight(""));
}

void TvrHighlightsEditor::AddRule(const std::string& ACondition)
{
    FRules.push_back(VrNewHighlight(ACondition));
    FSelected = RuleCount() - 1;
}

void TvrHighlightsEditor::DeleteRule()
{
    if (FSelected < 0)
        return;
    FRules.erase(FRules.begin() + FSelected);
    // Deleting index 2 of three rules leaves two, so the selection drops to 1. Deleting the only
    // rule gives 0 - 1 = -1, which is the value for no selection.
    if (FSelected >= RuleCount())
        FSelected = RuleCount() - 1;
}

// The selection moves with the rule, so repeated calls carry the same rule on until it is first;
// there, or with nothing selected, nothing happens.
void TvrHighlightsEditor::MoveUp()
{
    if (FSelected <= 0)
        return;
    std::swap(FRules[FSelected], FRules[FSelected - 1]);
    --FSelected;
}

void TvrHighlightsEditor::MoveDown()
{
    if (FSelected < 0 || FSelected + 1 >= RuleCount())
        return;
    std::swap(FRules[FSelected], FRules[FSelected + 1]);
    ++FSelected;
}

TvrHighlightEditors TvrHighlightsEditor::Store(TvrHighlightEditors AValues, TvrHighlightEditor AChanged)
{
    FMessage.clear();
    if (FSelected < 0)
        return Editors();
    // A style has to come with SetFont, so changing one switches it on even if AValues says
    // otherwise. The caller sees this in the returned values.
    if (AChanged == heBold || AChanged == heItalic || AChanged == heUnderline)
        AValues.SetFont = true;
    // Written field by field into the existing rule, so anything else the rule holds is kept.
    TvrHighlight& rule = FRules[FSelected];
    rule.Condition = std::string(Velmora::Core::Trim(AValues.Condition));
    rule.SetColor = AValues.SetColor;
    rule.Color = AValues.Color;
    rule.SetFill = AValues.SetFill;
    rule.FillColor = AValues.FillColor;
    rule.SetFont = AValues.SetFont;
    rule.Bold = AValues.Bold;
    rule.Italic = AValues.Italic;
    rule.Underline = AValues.Underline;
    rule.Hide = AValues.Hide;
    // The condition edit keeps what is typed; the rule holds it trimmed.
    return AValues;
}

// Stops at the first blank condition, with a side effect: the selection changes, so the editors
// must be refreshed. The message counts from one, so index 0 is reported as "Regel 1".
bool TvrHighlightsEditor::Validate()
{
    for (int i = 0; i < RuleCount(); ++i)
        if (Velmora::Core::Trim(FRules[i].Condition).empty()) {
            FSelected = i;
            FMessage = VrDesignerFormat(FCatalog, "reportDialog.highlights.missingCondition", "Regel %d: bitte eine Bedingung angeben.", {i + 1});
            return false;
        }
    return true;
}

} // namespace velReport
