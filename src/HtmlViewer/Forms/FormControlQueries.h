#pragma once

// What the style and text code asks of the form component: the control kinds and four
// queries about a control element. The form model itself lives with the forms.

#include <cstdint>
#include <string>

namespace HtmlViewer {

class THtmlNode;

enum THtmlViewerFormControlKind : uint8_t {
    hfckNone,
    hfckText,
    hfckPassword,
    hfckHidden,
    hfckCheckbox,
    hfckRadio,
    hfckSubmit,
    hfckReset,
    hfckButton,
    hfckImageSubmit,
    hfckFile,
    hfckTextarea,
    hfckSelect,
};

// The kind of a textarea, select, button or input element; hfckNone for anything else.
THtmlViewerFormControlKind GetFormControlKind(const THtmlNode* ANode);
// What a control shows before any interaction: the value or placeholder of a text
// field, one bullet per value character of a password, a button's caption ("Submit",
// "Reset" when it has none), an image button's alt, "Choose file", a textarea's text
// or placeholder, a select's selected (else first) enabled option.
std::string GetFormControlDisplayText(const THtmlNode* ANode);
// "textarea", "select"; a button's type ("submit" unless "reset" or "button"); an
// input's known type or "text"; empty for anything else.
std::string GetFormControlTypeName(const THtmlNode* ANode);
// 1..1000: a select's size, 4 for a non-positive size with multiple, else 1.
int GetSelectVisibleRowCount(const THtmlNode* ANode);
bool IsListBoxSelect(const THtmlNode* ANode);
// The texts of the node's text and raw-text nodes, itself included, in tree order.
std::string GetNodeTextContent(const THtmlNode* ANode);
// A control is disabled by a disabled button, input, optgroup, option, select or
// textarea on its way up (itself included), or by a disabled fieldset unless it lies
// inside that fieldset's first legend child.
bool IsFormControlDisabled(const THtmlNode* ANode);
// The longest trimmed option text or optgroup label below a select (first of equals).
std::string GetLongestSelectOptionText(const THtmlNode* ANode);

}
