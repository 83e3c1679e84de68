#pragma once

// Answer readers of the Exchange Outlook provider session (ExchangeOutlookSession.cpp and
// ExchangeOutlookAdmin.cpp): element texts by local name, the check that every response
// message succeeded, and the rule parts kept as the server's XML.

#include "Infrastructure/Ews/EwsDom.h"

#include <string>
#include <string_view>

namespace Velmora::Infrastructure::ExchangeOutlookXml {

// The text content of the first element of that local name (the node itself included);
// empty when there is none.
std::string ElementText(pugi::xml_node ANode, std::string_view AName);
std::string TrimmedText(pugi::xml_node ANode, std::string_view AName);
bool ElementBool(pugi::xml_node ANode, std::string_view AName);
// The integer of the element's text; 0 when it is none.
int32_t ElementInt(pugi::xml_node ANode, std::string_view AName);

// EInvalidOperation "%s: Exchange lieferte keinen auswertbaren Rückgabecode." without any
// ResponseCode, "%s: Exchange meldet %s." for the first one that is not NoError.
void CheckAllResponseCodes(pugi::xml_node ARoot, std::string_view ALabel);

// The element as XML text with the namespace declarations of its prefixes that it
// inherits from its ancestors, so that it reads the same outside its answer.
std::string SelfContainedXml(pugi::xml_node AElement);
// Stored rule XML prepared for a request: every prefix (and an unprefixed name) that the
// text uses without declaring it and that the request envelope does not declare ("s",
// "t", "m") is declared as the EWS types namespace. Text that is no XML stays as it is.
std::string DeclareRuleNamespaces(const std::string& AXml);

}
