#include "HtmlViewer/Script/InlineStyles.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/ElementPrimitives.h"
#include "HtmlViewer/Script/ScriptBudget.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiLowerCase;
using Velmora::Core::Trim;

// Where a scan of a style text stands: after a backslash, inside quotes, and how
// deep inside parentheses.
struct TStyleScanState {
    bool Escaped = false;
    char Quote = 0;
    int Depth = 0;
};

void ParseOneStyleDeclaration(std::string_view APiece, std::vector<TSimpleDomStyleDeclaration>& AList)
{
    const std::string_view piece = Trim(APiece);
    if (piece.empty())
        return;
    TStyleScanState state;
    size_t colon = std::string_view::npos;
    for (size_t i = 0; i < piece.size() && colon == std::string_view::npos; ++i) {
        const char c = piece[i];
        if (state.Escaped) {
            state.Escaped = false;
            continue;
        }
        if (c == '\\') {
            state.Escaped = true;
            continue;
        }
        if (state.Quote != 0) {
            if (c == state.Quote)
                state.Quote = 0;
            continue;
        }
        if (c == '\'' || c == '"')
            state.Quote = c;
        else if (c == '(')
            ++state.Depth;
        else if (c == ')') {
            if (state.Depth > 0)
                --state.Depth;
        } else if (c == ':' && state.Depth == 0)
            colon = i;
    }
    if (colon == std::string_view::npos || colon == 0)
        return;
    TSimpleDomStyleDeclaration declaration;
    if (!NormalizeStylePropertyName(piece.substr(0, colon), declaration.Name))
        return;
    declaration.Value = std::string(Trim(piece.substr(colon + 1)));
    if (declaration.Value.empty())
        return;
    const TRegExMatch important
        = GetCachedRegEx("(?is)^(.*?)\\s*!\\s*important\\s*$", roNone)->Match(declaration.Value);
    if (important.Success) {
        declaration.Value = std::string(Trim(important.Groups[1].Value));
        declaration.Priority = "important";
        if (declaration.Value.empty())
            return;
    }
    for (size_t i = AList.size(); i-- > 0;)
        if (SameStylePropertyName(AList[i].Name, declaration.Name))
            AList.erase(AList.begin() + static_cast<std::ptrdiff_t>(i));
    AList.push_back(std::move(declaration));
}

bool WriteStyleList(THtmlNode* ANode, const std::vector<TSimpleDomStyleDeclaration>& AList)
{
    const std::string text = SerializeStyleDeclarations(AList);
    return text.empty() ? RemoveElementAttribute(ANode, "style") : SetElementAttribute(ANode, "style", text);
}

}

bool NormalizeStylePropertyName(std::string_view AName, std::string& ACssName)
{
    ACssName.clear();
    const std::string_view name = Trim(AName);
    if (name.empty() || name.size() > 128)
        return false;
    if (AsciiLowerCase(name) == "cssfloat") {
        ACssName = "float";
        return true;
    }
    if (name.substr(0, 2) == "--") {
        if (!GetCachedRegEx("^--[A-Za-z_][A-Za-z0-9_-]{0,125}$", roNone)->IsMatch(name))
            return false;
        ACssName = std::string(name);
        return true;
    }
    std::string css;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            css += '-';
            css += static_cast<char>(c - 'A' + 'a');
        } else if (c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
            css += c;
        else
            return false;
    }
    if (css.substr(0, 3) == "ms-")
        css.insert(0, "-");
    if (!GetCachedRegEx("^-?[a-z][a-z0-9-]{0,127}$", roNone)->IsMatch(css))
        return false;
    ACssName = std::move(css);
    return true;
}

bool SameStylePropertyName(std::string_view A, std::string_view B)
{
    if (A.substr(0, 2) == "--" || B.substr(0, 2) == "--")
        return A == B;
    return AsciiLowerCase(A) == AsciiLowerCase(B);
}

bool ParseStyleDeclarations(std::string_view AText, std::vector<TSimpleDomStyleDeclaration>* AList)
{
    if (AList == nullptr || Utf16UnitCount(AText) > MaxInlineStyleUnits)
        return false;
    std::vector<TSimpleDomStyleDeclaration> list;
    TStyleScanState state;
    size_t pieceStart = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (state.Escaped) {
            state.Escaped = false;
            continue;
        }
        if (c == '\\') {
            state.Escaped = true;
            continue;
        }
        if (state.Quote != 0) {
            if (c == state.Quote)
                state.Quote = 0;
            continue;
        }
        if (c == '\'' || c == '"')
            state.Quote = c;
        else if (c == '(')
            ++state.Depth;
        else if (c == ')') {
            if (state.Depth == 0)
                return false;
            --state.Depth;
        } else if (c == ';' && state.Depth == 0) {
            ParseOneStyleDeclaration(AText.substr(pieceStart, i - pieceStart), list);
            pieceStart = i + 1;
        }
    }
    if (state.Quote != 0 || state.Depth > 0)
        return false;
    ParseOneStyleDeclaration(AText.substr(pieceStart), list);
    *AList = std::move(list);
    return true;
}

std::string SerializeStyleDeclarations(const std::vector<TSimpleDomStyleDeclaration>& AList)
{
    std::string out;
    for (const auto& declaration : AList) {
        if (!out.empty())
            out += ' ';
        out += declaration.Name;
        out += ": ";
        out += declaration.Value;
        if (AsciiLowerCase(declaration.Priority) == "important")
            out += " !important";
        out += ';';
    }
    return out;
}

bool SetStyleCssText(THtmlNode* ANode, std::string_view AText)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    std::vector<TSimpleDomStyleDeclaration> list;
    if (!ParseStyleDeclarations(AText, &list))
        return false;
    return WriteStyleList(ANode, list);
}

bool SetStyleProperty(THtmlNode* ANode, std::string_view AName, std::string_view AValue, std::string_view APriority)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    const std::string priority = AsciiLowerCase(Trim(APriority));
    if (!priority.empty() && priority != "important")
        return false;
    std::string name;
    if (!NormalizeStylePropertyName(AName, name))
        return false;
    std::vector<TSimpleDomStyleDeclaration> list;
    if (!ParseStyleDeclarations(ANode->Attr("style"), &list))
        return false;
    auto found = list.end();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (SameStylePropertyName(it->Name, name)) {
            found = it;
            break;
        }
    if (!AValue.empty()) {
        if (found == list.end())
            list.push_back({ name, priority, std::string(AValue) });
        else if (found->Value == AValue && AsciiLowerCase(found->Priority) == priority)
            return false;
        else {
            found->Priority = priority;
            found->Value = std::string(AValue);
        }
    } else {
        if (found == list.end())
            return false;
        list.erase(found);
    }
    return WriteStyleList(ANode, list);
}

bool RemoveStyleProperty(THtmlNode* ANode, std::string_view AName)
{
    return SetStyleProperty(ANode, AName, "", "");
}

std::string ExtractSetPropertyPriority(std::string_view AStatementText)
{
    const TRegExMatch match = GetCachedRegEx("(?is)setProperty\\s*\\(\\s*['\"][^'\"]+['\"]\\s*,\\s*(?:'[^']*'|\"[^\"]*\"|"
                                             "[A-Za-z_$][A-Za-z0-9_$]*)\\s*,\\s*(['\"])([^'\"]*)\\1\\s*\\)\\s*;?\\s*$",
        roNone)->Match(AStatementText);
    return match.Success && match.Groups.size() > 2 ? match.Groups[2].Value : std::string();
}

}
