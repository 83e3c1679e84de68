#pragma once

// Readers of formats whose elements all carry the namespace of the root (ebInterface,
// KSeF) look every child up by local name in that one namespace, so that one reader
// serves every version of the schema.

#include <string>
#include <string_view>
#include <vector>

#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/Xml.h"

namespace velEInvoice {

class TeiQualifiedElements {
public:
    explicit TeiQualifiedElements(std::string_view ANs)
        : FNs(ANs)
    {
    }

    const TeiXmlNode* Child(const TeiXmlNode* ANode, std::string_view ALocalName) const { return Find(ANode, FNs, ALocalName); }
    std::vector<TeiXmlNode*> Children(const TeiXmlNode* ANode, std::string_view ALocalName) const
    {
        return FindAll(ANode, FNs, ALocalName);
    }
    std::string Text(const TeiXmlNode* ANode, std::string_view ALocalName) const { return ChildText(ANode, FNs, ALocalName); }
    TeiDecimal Decimal(const TeiXmlNode* ANode, std::string_view ALocalName) const
    {
        return EiParseDecimal(Text(ANode, ALocalName));
    }
    TeiDate Date(const TeiXmlNode* ANode, std::string_view ALocalName) const { return EiParseDate(Text(ANode, ALocalName)); }
    std::string_view Ns() const { return FNs; }

private:
    std::string_view FNs;
};

}
