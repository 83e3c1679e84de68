#pragma once

// Readers of Exchange answers over the pugixml DOM. Elements are found by local name
// (the prefix is ignored, letter case too); every text and attribute value a reader
// returns has the placeholders of PrepareXmlForParser turned back into characters.
// Only the translation units of the Exchange client include this header.

#include "Infrastructure/Ews/EwsXml.h"

#include <pugixml.hpp>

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

// Depth-first, pre-order, the node itself first; none when nothing matches.
pugi::xml_node FindXmlElement(pugi::xml_node ANode, std::string_view AName);
// Every match in document order, the node itself and matches inside matches included.
std::vector<pugi::xml_node> FindXmlElements(pugi::xml_node ANode, std::string_view AName);
// The direct child elements with that local name.
std::vector<pugi::xml_node> XmlChildElements(pugi::xml_node ANode, std::string_view AName);

// A leaf gives its trimmed value; an element with children the non-empty texts of its
// children joined by ", ".
std::string EwsElementText(pugi::xml_node ANode);
std::string EwsChildText(pugi::xml_node ANode, std::string_view AName);
// The attribute of exactly that name, trimmed; empty when absent.
std::string EwsAttributeText(pugi::xml_node ANode, std::string_view AName);
std::string EwsDictionaryEntryText(pugi::xml_node ANode, std::string_view ADictionaryName, std::string_view AKey);
std::string EwsExtendedPropertyByTag(pugi::xml_node ANode, std::string_view APropertyTag);

}
