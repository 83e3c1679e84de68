#pragma once

// The conditional formatting dialog's logic without a window: the working copy of the
// rules, the selected rule, the editors' values and whether they are enabled, the list
// entries, the rule commands (new, delete, up, down), storing an editor's change, and the
// check before accepting. TvrHighlightsForm (HighlightsForm.h) is the thin window over it.

#include "velReport/Objects/Model.h"

#include <string>
#include <vector>

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velReport {

// What the editors show: a rule's values.
struct TvrHighlightEditors {
    std::string Condition;
    bool SetColor = false;
    TvrColor Color = VrColorBlack;
    bool SetFill = false;
    TvrColor FillColor = 0xFFFFFFFFu;
    bool SetFont = false;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Hide = false;
};

// The editor whose change is stored: a font style's change ticks "Schrift setzen:" first.
enum TvrHighlightEditor : uint8_t { heCondition, heColor, heFill, heFont, heBold, heItalic, heUnderline, heHide };

class TvrHighlightsEditor {
public:
    // The rules of AJson (an empty text gives none); the model's refusal propagates.
    explicit TvrHighlightsEditor(const std::string& AJson, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog = nullptr);

    int RuleCount() const { return static_cast<int>(FRules.size()); }
    const std::vector<TvrHighlight>& Rules() const { return FRules; }
    // -1 when none is selected.
    int Selected() const { return FSelected; }
    // Selects AIndex (outside the list: none).
    void SelectRule(int AIndex);
    // The condition, or "(ohne Bedingung)" when it is blank.
    std::vector<std::string> ListEntries() const;
    // The selected rule's values, or a new rule's when none is selected.
    TvrHighlightEditors Editors() const;
    bool EditorsEnabled() const { return FSelected >= 0; }

    // Appends a rule with the condition and selects it.
    void AddRule(const std::string& ACondition);
    // Removes the selected rule and selects the one now at its place, or the last, or none.
    void DeleteRule();
    void MoveUp();
    void MoveDown();
    // Stores the editors' values into the selected rule (the condition trimmed); a change
    // of a font style ticks SetFont first. Clears the message. Answers the values as
    // stored (the editors show them back).
    TvrHighlightEditors Store(TvrHighlightEditors AValues, TvrHighlightEditor AChanged);

    // The first rule with a blank condition is selected and named in the message.
    bool Validate();
    const std::string& Message() const { return FMessage; }
    std::string ResultJson() const { return VrHighlightsToJson(FRules); }

private:
    const Velmora::Core::TVelmoraLocalizationCatalog* FCatalog = nullptr;
    std::vector<TvrHighlight> FRules;
    int FSelected = -1;
    std::string FMessage;
};

} // namespace velReport
