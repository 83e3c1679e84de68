/*
 * Turns parsed EWS answers into plain values, and carries rule XML out of one answer and into a
 * later request. The value readers all rest on ElementText, which collects the character data of
 * one element, and convert or trim what it returns. The two rule functions share CollectPrefixes:
 * it compares the prefixes a subtree uses with those it declares, and each function then adds
 * missing declarations to the root before printing. No state is kept between calls.
 */
#include "Infrastructure/Ews/ExchangeOutlookXml.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Xml/XmlUnicode.h"

#include <set>
#include <sstream>

namespace Velmora::Infrastructure::ExchangeOutlookXml {

namespace {

constexpr const char* TypesNamespace = "http://schemas.microsoft.com/exchange/services/2006/types";

// The character data of the subtree in document order.
void AppendText(pugi::xml_node ANode, std::string& AOut)
{
    // Only elements and the document node are entered, so comments and processing instructions add
    // nothing: <a>x<b>y</b><!--z--></a> yields "xy".
    WalkXmlTree(ANode, [&](pugi::xml_node node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            AOut += node.value();
        return node.type() == pugi::node_element || node.type() == pugi::node_document ? xwsEnter : xwsSkipChildren;
    });
}

// The prefix of a qualified name; "" for an unprefixed one.
std::string PrefixOf(std::string_view AName)
{
    const size_t colon = AName.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(AName.substr(0, colon));
}

// The prefixes the subtree uses ("" for unprefixed element names) and those it declares.
void CollectPrefixes(pugi::xml_node ANode, std::set<std::string>& AUsed, std::set<std::string>& ADeclared)
{
    WalkXmlTree(ANode, [&](pugi::xml_node node) {
        if (node.type() != pugi::node_element)
            return xwsSkipChildren;
        AUsed.insert(PrefixOf(node.name()));
        for (pugi::xml_attribute attribute : node.attributes()) {
            const std::string_view name = attribute.name();
            // The xmlns tests must come before the general colon test; otherwise "xmlns:t" would
            // count as a use of the prefix "xmlns". An unprefixed attribute adds nothing, because
            // a default namespace does not apply to attributes.
            if (name == "xmlns")
                ADeclared.insert("");
            else if (name.starts_with("xmlns:"))
                ADeclared.insert(std::string(name.substr(6)));
            else if (name.find(':') != std::string_view::npos)
                AUsed.insert(PrefixOf(name));
        }
        return xwsEnter;
    });
}

std::string Print(pugi::xml_node ANode)
{
    // Raw format adds no indentation or line breaks, so the text content of the stored XML does
    // not change.
    std::ostringstream out;
    ANode.print(out, "", pugi::format_raw);
    return RestoreAstralPlaceholders(out.str());
}

}

std::string ElementText(pugi::xml_node ANode, std::string_view AName)
{
    pugi::xml_node found = FindXmlElement(ANode, AName);
    std::string text;
    if (found)
        AppendText(found, text);
    return RestoreAstralPlaceholders(text);
}

std::string TrimmedText(pugi::xml_node ANode, std::string_view AName) { return Core::TrimCopy(ElementText(ANode, AName)); }

bool ElementBool(pugi::xml_node ANode, std::string_view AName) { return ParseEwsBool(ElementText(ANode, AName)); }

int32_t ElementInt(pugi::xml_node ANode, std::string_view AName)
{
    // A missing element, unreadable text and a genuine 0 all come back as 0; a caller that must
    // tell them apart has to read the text itself.
    int32_t value = 0;
    return ParseEwsInt32(ElementText(ANode, AName), value) ? value : 0;
}

void CheckAllResponseCodes(pugi::xml_node ARoot, std::string_view ALabel)
{
    std::vector<pugi::xml_node> codes = FindXmlElements(ARoot, "ResponseCode");
    if (codes.empty())
        throw Core::EInvalidOperation(std::string(ALabel) + ": Exchange lieferte keinen auswertbaren Rückgabecode.");
    // A batch answer carries one code per message, so "NoError" followed by another code still
    // throws. Codes after the first failure are not reported.
    for (pugi::xml_node code : codes) {
        std::string text;
        AppendText(code, text);
        const std::string trimmed = Core::TrimCopy(text);
        if (!Core::AsciiEqualsIgnoreCase(trimmed, "NoError"))
            throw Core::EInvalidOperation(std::string(ALabel) + ": Exchange meldet " + trimmed + ".");
    }
}

std::string SelfContainedXml(pugi::xml_node AElement)
{
    std::set<std::string> used;
    std::set<std::string> declared;
    CollectPrefixes(AElement, used, declared);
    pugi::xml_document copy;
    pugi::xml_node root = copy.append_copy(AElement);
    for (const std::string& prefix : used) {
        if (declared.count(prefix))
            continue;
        const std::string attributeName = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
        // The walk starts at the original element, because the copy has no ancestors. The nearest
        // declaration wins, as in XML scoping: with xmlns:t="A" on the parent and xmlns:t="B"
        // further out, the copy gets "A". A prefix that no ancestor declares is left as it is.
        for (pugi::xml_node ancestor = AElement.parent(); ancestor; ancestor = ancestor.parent()) {
            pugi::xml_attribute declaration = ancestor.attribute(attributeName.c_str());
            if (declaration) {
                root.append_attribute(attributeName.c_str()) = declaration.value();
                break;
            }
        }
    }
    return Print(root);
}

std::string DeclareRuleNamespaces(const std::string& AXml)
{
    TEwsXmlDocument document;
    try {
        document = LoadEwsXml(AXml);
    } catch (const std::exception&) {
        return AXml;
    }
    pugi::xml_node root = document->document_element();
    if (!root)
        return AXml;
    std::set<std::string> used;
    std::set<std::string> declared;
    CollectPrefixes(root, used, declared);
    bool changed = false;
    for (const std::string& prefix : used) {
        if (declared.count(prefix) || prefix == "s" || prefix == "t" || prefix == "m")
            continue;
        const std::string attributeName = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
        root.append_attribute(attributeName.c_str()) = TypesNamespace;
        changed = true;
    }
    // Without an added declaration the input goes back character for character instead of being
    // printed anew.
    return changed ? Print(root) : AXml;
}

}
