#pragma once

// The parameter dialogs' logic without a window. TvrParametersEditor is the declarations
// editor's working copy: the selected parameter, what the fields show of it, storing the
// fields, new and delete, and the check before accepting. The prompt's helpers give each
// parameter's label, editor kind and shown text. TvrParametersForm and
// TvrParameterPromptForm (ParametersForm.h) are the thin windows over them.

#include "velReport/Objects/Model.h"

#include <string>
#include <vector>

namespace velReport {

// What the editor's fields show of a parameter (all empty and the first type without one).
struct TvrParameterFields {
    std::string Name;
    std::string Caption;
    int TypeIndex = 0;  // TvrParameterType order; -1 when the combo box has no choice
    bool Required = false;
    std::string Default;
    std::string Options;  // one per line, CR LF between
};

class TvrParametersEditor {
public:
    // The parameters JSON text (empty: none); the model's refusal propagates.
    explicit TvrParametersEditor(const std::string& AValue);

    const std::vector<TvrReportParameter>& Params() const { return FParams; }
    int Selected() const { return FSelected; }
    bool HasSelection() const { return FSelected >= 0 && FSelected < static_cast<int>(FParams.size()); }
    // -1 or an index outside clears the selection.
    void Select(int AIndex);
    TvrParameterFields Fields() const;
    // Rewrites the selected parameter: the name trimmed, the options without blank lines,
    // each trimmed. Nothing without a selection.
    void StoreFields(const TvrParameterFields& AFields);
    // Appends and selects; an empty name gives "Parameter" and the new count, also as the
    // caption.
    void AddParameter(const std::string& AName = "");
    // The selected one; the same index stays selected, or the new last one.
    void DeleteSelected();
    // The model's checks of names, duplicates and types, then every non-empty default for
    // its type; false with the model's message.
    bool Validate(std::string& AError) const;
    // Empty when there are no parameters.
    std::string ResultJson() const;

private:
    std::vector<TvrReportParameter> FParams;
    int FSelected = -1;
};

// The prompt's label: the caption or the name, " *" when required, then ":".
std::string VrParameterPromptLabel(const TvrReportParameter& AParam);
// A date text as "dd.mm.yyyy": month/day/year with "/" or an ISO date; else unchanged.
std::string VrParameterDateDisplay(const std::string& AText);

enum TvrParameterEditorKind : uint8_t { pekEdit, pekCheck, pekChoice };
TvrParameterEditorKind VrParameterEditorKind(const TvrReportParameter& AParam);
// What an edit shows first of the current text: dates as above, the first "." of a
// number as ",".
std::string VrParameterEditText(const TvrReportParameter& AParam, const std::string& ACurrent);

} // namespace velReport
