#pragma once

// Readers of formats whose elements below the root carry no namespace (FatturaPA,
// Facturae) look their children up by local name alone; ISDOC shares the text helpers.
// The helpers sit in the including file's anonymous namespace, once per translation unit.

#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/Xml.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace velEInvoice {
namespace {

inline const TeiXmlNode* Child(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return Find(ANode, {}, ALocalName);
}

inline std::vector<TeiXmlNode*> Children(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return FindAll(ANode, {}, ALocalName);
}

inline std::string Text(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return ChildText(ANode, {}, ALocalName);
}

inline TeiDecimal Decimal(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return EiParseDecimal(Text(ANode, ALocalName));
}

inline TeiDecimal Round2(const TeiDecimal& AValue)
{
    return AValue.HasValue() ? AValue.Round(2) : AValue;
}

inline TeiDate Date(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return EiParseDate(Text(ANode, ALocalName));
}

inline std::string Trimmed(std::string_view AText)
{
    while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= 32)
        AText.remove_prefix(1);
    while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= 32)
        AText.remove_suffix(1);
    return std::string(AText);
}

inline bool StartsWithIgnoringCase(std::string_view AText, std::string_view APrefix)
{
    if (AText.size() < APrefix.size())
        return false;
    for (size_t i = 0; i < APrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(AText[i])) != std::tolower(static_cast<unsigned char>(APrefix[i])))
            return false;
    return true;
}

}
}
