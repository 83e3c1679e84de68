#pragma once

// An element's inline style as the script pass changes it: the "style" attribute read
// into an ordered declaration list, changed, and written back whole in one normal form
// ("name: value !important;" joined by blanks), or removed when the list is empty.

#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlNode;

struct TSimpleDomStyleDeclaration {
    std::string Name;
    std::string Priority; // "important" or empty
    std::string Value;
};

// Style texts longer than this many UTF-16 units are not parsed.
inline constexpr size_t MaxInlineStyleUnits = 65536;

// backgroundColor -> background-color, msTransform -> -ms-transform, cssFloat -> float,
// --Name kept as written; false for a name that cannot be a property.
bool NormalizeStylePropertyName(std::string_view AName, std::string& ACssName);
// Custom properties compare with case, the others without.
bool SameStylePropertyName(std::string_view A, std::string_view B);
// False (list untouched) for unbalanced parentheses, an unclosed quote or an over-long
// text. The last declaration of a name wins and takes its position.
bool ParseStyleDeclarations(std::string_view AText, std::vector<TSimpleDomStyleDeclaration>* AList);
std::string SerializeStyleDeclarations(const std::vector<TSimpleDomStyleDeclaration>& AList);

// The node operations answer true when they changed the node.
bool SetStyleCssText(THtmlNode* ANode, std::string_view AText);
bool SetStyleProperty(THtmlNode* ANode, std::string_view AName, std::string_view AValue, std::string_view APriority);
bool RemoveStyleProperty(THtmlNode* ANode, std::string_view AName);
// The third argument of a setProperty(...) statement, or empty.
std::string ExtractSetPropertyPriority(std::string_view AStatementText);

}
