#pragma once

// Readers of Exchange answers over the pugixml DOM. Elements are found by local name
// (the prefix is ignored, letter case too); every text and attribute value a reader
// returns has the placeholders of PrepareXmlForParser turned back into characters.
// Only the translation units of the Exchange client include this header.

#include "Infrastructure/Ews/EwsXml.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

using TEwsXmlDocument = std::unique_ptr<pugi::xml_document>;

// Parses the text after PrepareXmlForParser; EXmlParseError when it is no XML.
TEwsXmlDocument LoadEwsXml(std::string_view AText);

// The local name of an element: its name after the last ":".
std::string_view XmlLocalName(pugi::xml_node ANode);
bool HasXmlLocalName(pugi::xml_node ANode, std::string_view AName);

// What a visitor of WalkXmlTree wants next.
enum TXmlWalkStep : uint8_t { xwsEnter, xwsSkipChildren, xwsStop };

// Pre-order walk over ARoot and its subtree without recursion (answers may nest as
// deeply as their size allows). AVisit(node) returns the next step. The nodes visited
// count as scan work (Core/ScanWork.h), so tests can show that readers stay linear.
template <typename TVisit>
void WalkXmlTree(pugi::xml_node ARoot, TVisit&& AVisit);

// Depth-first, pre-order, the node itself first; none when nothing matches.
pugi::xml_node FindXmlElement(pugi::xml_node ANode, std::string_view AName);
// Every match in document order, the node itself and matches inside matches included.
std::vector<pugi::xml_node> FindXmlElements(pugi::xml_node ANode, std::string_view AName);
// The direct child elements with that local name.
std::vector<pugi::xml_node> XmlChildElements(pugi::xml_node ANode, std::string_view AName);
// The first direct child element with that local name; none when there is none.
pugi::xml_node XmlChildElement(pugi::xml_node ANode, std::string_view AName);

// A leaf gives its trimmed value; an element with children the non-empty texts of its
// children joined by ", ".
std::string EwsElementText(pugi::xml_node ANode);
std::string EwsChildText(pugi::xml_node ANode, std::string_view AName);
// The attribute of exactly that name, trimmed; empty when absent.
std::string EwsAttributeText(pugi::xml_node ANode, std::string_view AName);
std::string EwsDictionaryEntryText(pugi::xml_node ANode, std::string_view ADictionaryName, std::string_view AKey);
std::string EwsExtendedPropertyByTag(pugi::xml_node ANode, std::string_view APropertyTag);

// Readers of one item or folder element that look at its own fields only: the direct
// children (and their children for the nested fields), never elements of items nested
// inside it, so reading every element of an answer stays linear in its size.
// EwsElementText of the first direct child of that name; empty when there is none.
std::string EwsOwnChildText(pugi::xml_node ANode, std::string_view AName);
// The value of the element's own ExtendedProperty (a direct child) with that tag.
std::string EwsOwnExtendedPropertyByTag(pugi::xml_node ANode, std::string_view APropertyTag);

void CountXmlWalkWork(uint64_t ANodes);

template <typename TVisit>
void WalkXmlTree(pugi::xml_node ARoot, TVisit&& AVisit)
{
    if (!ARoot)
        return;
    uint64_t visited = 0;
    pugi::xml_node node = ARoot;
    while (node) {
        if (++visited % 512 == 0)
            WorkerYieldPoint();
        const TXmlWalkStep step = AVisit(node);
        if (step == xwsStop)
            break;
        if (step == xwsEnter) {
            if (pugi::xml_node child = node.first_child()) {
                node = child;
                continue;
            }
        }
        while (node && node != ARoot && !node.next_sibling())
            node = node.parent();
        if (!node || node == ARoot)
            break;
        node = node.next_sibling();
    }
    CountXmlWalkWork(visited);
}

}
