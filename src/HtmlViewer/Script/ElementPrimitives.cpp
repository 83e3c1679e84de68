/*
 * Works on one THtmlNode at a time and keeps no state between calls. An attribute change checks
 * the name, lower-cases it, looks it up in the node's list and sets SyntaxModified only when the
 * list really changes, so the mark and the true result go together. The dataset calls translate
 * the property name and then use the same attribute setters, while the two property maps only
 * translate names and leave the write to the caller. Text changes build a new text node and pass
 * its ownership to the element.
 */
#include "HtmlViewer/Script/ElementPrimitives.h"

#include <array>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"

namespace HtmlViewer {

namespace {

bool PrimitiveSameTextIgnoringCase(std::string_view A, std::string_view B)
{
    return Velmora::Core::AsciiLowerCase(A) == Velmora::Core::AsciiLowerCase(B);
}

// AText is copied, so the view need only last for the call. The caller moves the returned node
// into a parent, which then owns it.
std::unique_ptr<THtmlNode> PrimitiveTextNode(std::string_view AText)
{
    auto node = THtmlNode::Create(hnText);
    node->Text = std::string(AText);
    node->SyntaxModified = true;
    return node;
}

struct TPropertyAttribute {
    std::string_view Property;
    std::string_view Attribute;
};

// Properties are spelled in lower case because the lookup lower-cases its key first. The array
// size has to equal the number of pairs: a size too large would leave entries with an empty
// property, and those would match an empty name.
constexpr std::array<TPropertyAttribute, 35> ReflectedScriptProperties = { {
    { "title", "title" }, { "lang", "lang" }, { "dir", "dir" }, { "value", "value" }, { "name", "name" },
    { "type", "type" }, { "placeholder", "placeholder" }, { "href", "href" }, { "src", "src" }, { "alt", "alt" },
    { "role", "role" }, { "rel", "rel" }, { "target", "target" }, { "download", "download" }, { "accept", "accept" },
    { "action", "action" }, { "method", "method" }, { "enctype", "enctype" }, { "autocomplete", "autocomplete" },
    { "pattern", "pattern" }, { "min", "min" }, { "max", "max" }, { "step", "step" }, { "rows", "rows" },
    { "cols", "cols" }, { "htmlfor", "for" }, { "tabindex", "tabindex" }, { "maxlength", "maxlength" },
    { "minlength", "minlength" }, { "colspan", "colspan" }, { "rowspan", "rowspan" },
    { "contenteditable", "contenteditable" }, { "inputmode", "inputmode" }, { "spellcheck", "spellcheck" },
    { "draggable", "draggable" },
} };

// Property and attribute share one lower-case spelling here, so single names are enough; the size
// has to match the list as above.
constexpr std::array<std::string_view, 13> BooleanScriptProperties = { "hidden", "disabled", "checked", "selected",
    "multiple", "required", "readonly", "autofocus", "open", "controls", "loop", "muted", "autoplay" };

}

bool IsScriptAttributeName(std::string_view AName)
{
    if (AName.empty())
        return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(AName[0]) && AName[0] != '_' && AName[0] != ':')
        return false;
    for (const char c : AName.substr(1))
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '_' && c != ':' && c != '.')
            return false;
    return true;
}

bool SetElementAttribute(THtmlNode* ANode, std::string_view AName, std::string_view AValue)
{
    if (ANode == nullptr || ANode->Kind != hnElement || !IsScriptAttributeName(AName))
        return false;
    const std::string name = Velmora::Core::AsciiLowerCase(AName);
    const int index = ANode->Attributes.IndexOfName(name);
    // A missing attribute reads as empty, so an empty AValue for it ends at the comparison below
    // and never reaches Delete with index -1. Only the old value is trimmed: old " Red " against
    // new "red" is no change, old "red" against new "red " is one.
    const std::string old = index >= 0 ? std::string(Velmora::Core::Trim(ANode->Attributes[index].Value)) : std::string();
    if (PrimitiveSameTextIgnoringCase(old, AValue))
        return false;
    if (AValue.empty())
        ANode->Attributes.Delete(index); // old is not empty, so the attribute is present
    else if (index >= 0)
        ANode->Attributes[index].Value = std::string(AValue);
    else
        ANode->Attributes.Add(name, std::string(AValue));
    ANode->SyntaxModified = true;
    return true;
}

// Goes by presence, not by value, so it also removes a bare attribute, for which
// SetElementAttribute with an empty value reports no change.
bool RemoveElementAttribute(THtmlNode* ANode, std::string_view AName)
{
    if (ANode == nullptr || ANode->Kind != hnElement || !IsScriptAttributeName(AName))
        return false;
    const int index = ANode->Attributes.IndexOfName(Velmora::Core::AsciiLowerCase(AName));
    if (index < 0)
        return false;
    ANode->Attributes.Delete(index);
    ANode->SyntaxModified = true;
    return true;
}

bool ToggleElementAttribute(THtmlNode* ANode, std::string_view AName, bool AHasForce, bool AForce)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    // The name is trimmed here, while the set and remove calls refuse a name with blanks around
    // it.
    const std::string name = Velmora::Core::AsciiLowerCase(Velmora::Core::Trim(AName));
    if (!IsScriptAttributeName(name))
        return false;
    const bool present = ANode->Attributes.Has(name);
    const bool wanted = AHasForce ? AForce : !present;
    if (wanted == present)
        return false;
    if (!wanted)
        return RemoveElementAttribute(ANode, name);
    // Added directly, since SetElementAttribute takes an empty value for a missing attribute as no
    // change.
    ANode->Attributes.Add(name, "");
    ANode->SyntaxModified = true;
    return true;
}

bool DatasetNameToAttributeName(std::string_view APropertyName, std::string& AAttributeName)
{
    // Cleared first, so a refused name leaves the output empty.
    AAttributeName.clear();
    const std::string_view name = Velmora::Core::Trim(APropertyName);
    if (name.empty() || name.size() > 128)
        return false;
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto head = [&](char c) { return upper(c) || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!head(name[0]))
        return false;
    for (const char c : name)
        if (!head(c) && !(c >= '0' && c <= '9'))
            return false;
    // Each capital becomes a hyphen and its small letter, a leading one too: "Name" gives
    // "data--name". The characters let through above all fit IsScriptAttributeName, so the result
    // is not refused later.
    std::string attribute = "data-";
    for (const char c : name) {
        if (upper(c)) {
            attribute += '-';
            attribute += static_cast<char>(c - 'A' + 'a');
        } else
            attribute += c;
    }
    AAttributeName = std::move(attribute);
    return true;
}

bool SetDatasetValue(THtmlNode* ANode, std::string_view APropertyName, std::string_view AValue)
{
    std::string attribute;
    return DatasetNameToAttributeName(APropertyName, attribute) && SetElementAttribute(ANode, attribute, AValue);
}

bool DeleteDatasetValue(THtmlNode* ANode, std::string_view APropertyName)
{
    std::string attribute;
    return DatasetNameToAttributeName(APropertyName, attribute) && RemoveElementAttribute(ANode, attribute);
}

bool TryMapReflectedProperty(std::string_view APropertyName, std::string& AAttributeName)
{
    // The output doubles as the search key: "htmlFor" becomes "htmlfor", matches its pair and is
    // replaced by "for".
    AAttributeName = Velmora::Core::AsciiLowerCase(APropertyName);
    for (const auto& entry : ReflectedScriptProperties)
        if (entry.Property == AAttributeName) {
            AAttributeName = std::string(entry.Attribute);
            return true;
        }
    return false;
}

bool TryMapBooleanProperty(std::string_view APropertyName, std::string& AAttributeName)
{
    AAttributeName = Velmora::Core::AsciiLowerCase(APropertyName);
    for (const auto name : BooleanScriptProperties)
        if (name == AAttributeName)
            return true;
    return false;
}

bool SetElementTextContent(THtmlNode* ANode, std::string_view AText)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    // The comparison is exact, so a change of letter case alone counts, unlike for attributes.
    if (ANode->Children.Count() == 1 && ANode->Children[0]->Kind == hnText && ANode->Children[0]->Text == AText)
        return false;
    // The old children go before AText is copied, so AText must not be a view of their text. Empty
    // text still leaves one empty text node behind.
    while (!ANode->Children.Empty())
        ANode->Children.Delete(ANode->Children.Count() - 1);
    ANode->AppendChild(PrimitiveTextNode(AText));
    return true;
}

// Nothing is compared with the present children, so repeated calls add further nodes, empty text
// included.
bool InsertElementTextChild(THtmlNode* ANode, std::string_view AText, bool AAtStart)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return false;
    if (AAtStart)
        ANode->InsertChild(0, PrimitiveTextNode(AText));
    else
        ANode->AppendChild(PrimitiveTextNode(AText));
    ANode->SyntaxModified = true;
    return true;
}

}
