#pragma once

// The namespace-aware XML model of the invoice library: a document holds a tree of
// elements, each with namespace URI, local name, prefix, attributes, text and child
// elements. Comments, processing instructions and declarations are not kept, and mixed
// content is folded into one text per element. Readers navigate by namespace URI and
// local name, never by prefix; the writer chooses prefixes itself and puts every
// namespace declaration on the root.
//
// Text is UTF-8. The parser (XmlParser.cpp) decodes UTF-16 and code page 1252 input.
// Parsed trees are at most 512 elements deep; trees built in code may be deeper, and
// freeing, copying paths and saving walk them without recursion.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Exceptions.h"

namespace velEInvoice {

// The error of the XML model, the parser and the invoice readers.
class EeiXmlError : public Velmora::Core::Exception {
public:
    using Exception::Exception;
};

// The namespace of the prefix "xml".
inline constexpr std::string_view EiXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// The deepest nesting of elements the parser accepts.
inline constexpr int EiXmlMaxDepth = 512;

struct TeiXmlAttribute {
    std::string NamespaceURI; // empty for an attribute without prefix
    std::string LocalName;
    std::string Prefix;       // as written; empty for attributes made by SetAttr
    std::string Value;        // entities decoded
};

// A namespace URI or local name that nodes share: the parser gives every element of one
// name the same text instead of a copy of its own.
using TeiXmlName = std::shared_ptr<const std::string>;

class TeiXmlNode {
public:
    TeiXmlNode(std::string ANamespaceURI, std::string ALocalName);
    TeiXmlNode(TeiXmlName ANamespaceURI, TeiXmlName ALocalName);
    ~TeiXmlNode();
    TeiXmlNode(const TeiXmlNode&) = delete;
    TeiXmlNode& operator=(const TeiXmlNode&) = delete;

    static std::unique_ptr<TeiXmlNode> Create(std::string ANamespaceURI, std::string ALocalName)
    {
        return std::make_unique<TeiXmlNode>(std::move(ANamespaceURI), std::move(ALocalName));
    }

    TeiXmlNode* Parent() const { return FParent; }
    const std::string& NamespaceURI() const { return *FNamespaceURI; }
    const std::string& LocalName() const { return *FLocalName; }
    const std::string& Prefix() const { return FPrefix; }
    void SetPrefix(std::string APrefix) { FPrefix = std::move(APrefix); }
    const std::string& Text() const { return FText; }
    void SetText(std::string AText) { FText = std::move(AText); }
    std::vector<TeiXmlAttribute>& Attributes() { return FAttributes; }
    const std::vector<TeiXmlAttribute>& Attributes() const { return FAttributes; }
    int32_t Count() const { return static_cast<int32_t>(FChildren.size()); }
    int32_t Line() const { return FLine; }
    void SetLine(int32_t ALine) { FLine = ALine; }
    // The child at AIndex; outside 0..Count()-1 raises EArgumentOutOfRangeException.
    TeiXmlNode* GetChild(int32_t AIndex) const;

    // The first direct child with that namespace URI and local name, or null.
    TeiXmlNode* Find(std::string_view ANamespaceURI, std::string_view ALocalName) const;
    std::vector<TeiXmlNode*> FindAll(std::string_view ANamespaceURI, std::string_view ALocalName) const;
    // The text of Find's result, or empty.
    std::string ChildText(std::string_view ANamespaceURI, std::string_view ALocalName) const;
    // The value of the first attribute with that name (no namespace by default), or empty.
    std::string Attr(std::string_view ALocalName) const { return Attr({}, ALocalName); }
    std::string Attr(std::string_view ANamespaceURI, std::string_view ALocalName) const;
    bool HasAttr(std::string_view ALocalName) const;
    void SetAttr(std::string_view ALocalName, std::string AValue) { SetAttr({}, ALocalName, std::move(AValue)); }
    void SetAttr(std::string_view ANamespaceURI, std::string_view ALocalName, std::string AValue);

    // A new last child.
    TeiXmlNode* Add(std::string ANamespaceURI, std::string ALocalName);
    // A new last child with that text; nothing (null) for an empty text.
    TeiXmlNode* AddText(std::string ANamespaceURI, std::string ALocalName, std::string AText);
    TeiXmlNode* AddNode(std::unique_ptr<TeiXmlNode> ANode);
    // Removes and frees the child with its subtree; a node that is no child is ignored.
    void RemoveChild(TeiXmlNode* ANode);
    TeiXmlNode* InsertNode(int32_t AIndex, std::unique_ptr<TeiXmlNode> ANode);
    // A new child at AIndex with that text, also an empty one.
    TeiXmlNode* InsertText(int32_t AIndex, std::string ANamespaceURI, std::string ALocalName, std::string AText);
    int32_t IndexOfChild(const TeiXmlNode* ANode) const;
    // "/" and the local names from the root down; a step gets "[n]" when its parent has
    // more than one child of that namespace and local name.
    std::string Path() const;

    const std::vector<std::unique_ptr<TeiXmlNode>>& Children() const { return FChildren; }

private:
    TeiXmlNode* FParent = nullptr;
    TeiXmlName FNamespaceURI; // never null
    TeiXmlName FLocalName;    // never null
    std::string FPrefix;
    std::string FText;
    std::vector<TeiXmlAttribute> FAttributes;
    std::vector<std::unique_ptr<TeiXmlNode>> FChildren;
    int32_t FLine = 0;
};

// The same look-ups on a node that may be missing: a missing node finds nothing.
inline TeiXmlNode* Find(const TeiXmlNode* ANode, std::string_view ANamespaceURI, std::string_view ALocalName)
{
    return ANode ? ANode->Find(ANamespaceURI, ALocalName) : nullptr;
}
inline std::vector<TeiXmlNode*> FindAll(const TeiXmlNode* ANode, std::string_view ANamespaceURI, std::string_view ALocalName)
{
    return ANode ? ANode->FindAll(ANamespaceURI, ALocalName) : std::vector<TeiXmlNode*>{};
}
inline std::string ChildText(const TeiXmlNode* ANode, std::string_view ANamespaceURI, std::string_view ALocalName)
{
    return ANode ? ANode->ChildText(ANamespaceURI, ALocalName) : std::string();
}
inline std::string Attr(const TeiXmlNode* ANode, std::string_view ALocalName)
{
    return ANode ? ANode->Attr(ALocalName) : std::string();
}
inline std::string Attr(const TeiXmlNode* ANode, std::string_view ANamespaceURI, std::string_view ALocalName)
{
    return ANode ? ANode->Attr(ANamespaceURI, ALocalName) : std::string();
}

enum TeiXmlIndent : uint8_t { xiNone, xiIndent };

class TeiXmlDocument {
public:
    TeiXmlDocument() = default;
    ~TeiXmlDocument() = default;
    TeiXmlDocument(const TeiXmlDocument&) = delete;
    TeiXmlDocument& operator=(const TeiXmlDocument&) = delete;

    // Parsing (XmlParser.cpp): bytes decoded by byte order mark or declared encoding,
    // text as UTF-8, a file read whole. Errors raise EeiXmlError "XML-Fehler in Zeile
    // %d: %s".
    static std::unique_ptr<TeiXmlDocument> Parse(std::string_view ABytes);
    static std::unique_ptr<TeiXmlDocument> ParseString(std::string_view AText);
    static std::unique_ptr<TeiXmlDocument> LoadFromFile(const std::string& AFileName);

    TeiXmlNode* Root() const { return FRoot.get(); }
    // Frees the previous root unless it is the same node.
    void SetRoot(std::unique_ptr<TeiXmlNode> ARoot);
    TeiXmlNode* CreateRoot(std::string ANamespaceURI, std::string ALocalName);
    // Binds the namespace to the prefix for writing (empty: the default namespace); a
    // namespace keeps the place of its first declaration.
    void DeclarePrefix(const std::string& APrefix, const std::string& ANamespaceURI);
    const std::map<std::string, std::string>& Prefixes() const { return FPrefixes; }

    std::string SaveToString(TeiXmlIndent AIndent = xiIndent);
    std::string SaveToBytes(TeiXmlIndent AIndent = xiIndent) { return SaveToString(AIndent); }
    // With indentation, to a temporary name beside the file that is then renamed.
    void SaveToFile(const std::string& AFileName);

private:
    std::unique_ptr<TeiXmlNode> FRoot;
    std::map<std::string, std::string> FPrefixes; // namespace URI -> prefix
    std::vector<std::string> FOrder;              // namespaces in order of declaration
};

// Escaping of the writer: element text (AAttribute false) or attribute values.
std::string EiXmlEscape(std::string_view AText, bool AAttribute);

}
