/*
 * Holds an XML tree in memory and writes it as UTF-8 text. A node owns its children and points
 * back to its parent; adding and inserting set both links, and the raw pointers handed out stay
 * owned by the tree. SaveToString walks the tree twice with explicit stacks: first TPrefixPlan
 * settles the prefix of every namespace in use, then the tags are written, with the declarations
 * gathered on the root. Prefixes generated for undeclared namespaces are stored in the document,
 * so saving can change it. SaveToFile writes to a temporary file and renames it.
 */
#include "velEInvoice/Xml.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

namespace velEInvoice {

namespace {

// The result is never null, which lets the other methods dereference names unchecked. All empty
// names share one string, so a node without a namespace costs no allocation for it.
TeiXmlName SharedName(std::string AText)
{
    static const TeiXmlName empty = std::make_shared<const std::string>();
    return AText.empty() ? empty : std::make_shared<const std::string>(std::move(AText));
}

}

TeiXmlNode::TeiXmlNode(std::string ANamespaceURI, std::string ALocalName)
    : FNamespaceURI(SharedName(std::move(ANamespaceURI)))
    , FLocalName(SharedName(std::move(ALocalName)))
{
}

// Takes over names that are already shared, so many nodes can point to one text; a null name is
// replaced by the shared empty one.
TeiXmlNode::TeiXmlNode(TeiXmlName ANamespaceURI, TeiXmlName ALocalName)
    : FNamespaceURI(ANamespaceURI ? std::move(ANamespaceURI) : SharedName({}))
    , FLocalName(ALocalName ? std::move(ALocalName) : SharedName({}))
{
}

// Children are taken out of their parents onto one list before they are freed, so a
// tree of any depth is freed without recursion.
TeiXmlNode::~TeiXmlNode()
{
    if (FChildren.empty())
        return;
    std::vector<std::unique_ptr<TeiXmlNode>> pending = std::move(FChildren);
    FChildren.clear();
    while (!pending.empty()) {
        std::unique_ptr<TeiXmlNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->FChildren)
            pending.push_back(std::move(child));
        // The moved-out entries are now null pointers. Clearing them makes the node's own
        // destructor return at its first check; otherwise it would queue the nulls and dereference
        // them.
        node->FChildren.clear();
    }
}

TeiXmlNode* TeiXmlNode::GetChild(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        throw Velmora::Core::EArgumentOutOfRangeException("Index " + std::to_string(AIndex) + " außerhalb des Bereichs");
    return FChildren[static_cast<size_t>(AIndex)].get();
}

// Searches direct children only and returns the first in document order whose name and namespace
// both match exactly. An empty namespace matches only elements in no namespace.
TeiXmlNode* TeiXmlNode::Find(std::string_view ANamespaceURI, std::string_view ALocalName) const
{
    for (const auto& child : FChildren)
        if (*child->FLocalName == ALocalName && *child->FNamespaceURI == ANamespaceURI)
            return child.get();
    return nullptr;
}

std::vector<TeiXmlNode*> TeiXmlNode::FindAll(std::string_view ANamespaceURI, std::string_view ALocalName) const
{
    std::vector<TeiXmlNode*> found;
    for (const auto& child : FChildren)
        if (*child->FLocalName == ALocalName && *child->FNamespaceURI == ANamespaceURI)
            found.push_back(child.get());
    return found;
}

// A missing child and a child without text both give an empty string; use Find where the
// difference matters.
std::string TeiXmlNode::ChildText(std::string_view ANamespaceURI, std::string_view ALocalName) const
{
    TeiXmlNode* child = Find(ANamespaceURI, ALocalName);
    return child ? child->FText : std::string();
}

std::string TeiXmlNode::Attr(std::string_view ANamespaceURI, std::string_view ALocalName) const
{
    for (const auto& a : FAttributes)
        if (a.LocalName == ALocalName && a.NamespaceURI == ANamespaceURI)
            return a.Value;
    return {};
}

// Looks at attributes in no namespace only. Unlike Attr, it tells an attribute with an empty value
// from a missing one.
bool TeiXmlNode::HasAttr(std::string_view ALocalName) const
{
    for (const auto& a : FAttributes)
        if (a.LocalName == ALocalName && a.NamespaceURI.empty())
            return true;
    return false;
}

// An existing attribute keeps its place and gets the new value, so a name and namespace pair is
// not added twice here; a new one goes to the end.
void TeiXmlNode::SetAttr(std::string_view ANamespaceURI, std::string_view ALocalName, std::string AValue)
{
    for (auto& a : FAttributes)
        if (a.LocalName == ALocalName && a.NamespaceURI == ANamespaceURI) {
            a.Value = std::move(AValue);
            return;
        }
    FAttributes.push_back({std::string(ANamespaceURI), std::string(ALocalName), {}, std::move(AValue)});
}

TeiXmlNode* TeiXmlNode::Add(std::string ANamespaceURI, std::string ALocalName)
{
    return AddNode(Create(std::move(ANamespaceURI), std::move(ALocalName)));
}

// An empty text creates no element and returns nullptr, so optional content can be passed straight
// in, but the result needs a check before use.
TeiXmlNode* TeiXmlNode::AddText(std::string ANamespaceURI, std::string ALocalName, std::string AText)
{
    if (AText.empty())
        return nullptr;
    TeiXmlNode* node = Add(std::move(ANamespaceURI), std::move(ALocalName));
    node->FText = std::move(AText);
    return node;
}

// ANode must not be null. The returned pointer stays valid while the list grows, because only the
// owning pointers move, not the nodes.
TeiXmlNode* TeiXmlNode::AddNode(std::unique_ptr<TeiXmlNode> ANode)
{
    ANode->FParent = this;
    FChildren.push_back(std::move(ANode));
    return FChildren.back().get();
}

// Removal frees the node with its whole subtree, so ANode and pointers below it dangle afterwards.
// A node that is not a direct child is ignored.
void TeiXmlNode::RemoveChild(TeiXmlNode* ANode)
{
    int32_t index = IndexOfChild(ANode);
    if (index >= 0)
        FChildren.erase(FChildren.begin() + index);
}

TeiXmlNode* TeiXmlNode::InsertNode(int32_t AIndex, std::unique_ptr<TeiXmlNode> ANode)
{
    // AIndex may equal Count(), which appends. The check comes before any change, so a bad index
    // leaves the tree as it was, though the node passed in is freed.
    if (AIndex < 0 || AIndex > Count())
        throw Velmora::Core::EArgumentOutOfRangeException("Index " + std::to_string(AIndex) + " außerhalb des Bereichs");
    ANode->FParent = this;
    return FChildren.insert(FChildren.begin() + AIndex, std::move(ANode))->get();
}

// Unlike AddText, this inserts the element even when the text is empty.
TeiXmlNode* TeiXmlNode::InsertText(int32_t AIndex, std::string ANamespaceURI, std::string ALocalName, std::string AText)
{
    auto node = Create(std::move(ANamespaceURI), std::move(ALocalName));
    node->FText = std::move(AText);
    return InsertNode(AIndex, std::move(node));
}

// Compares addresses, not content, so two equal-looking siblings are told apart; -1 means not a
// direct child.
int32_t TeiXmlNode::IndexOfChild(const TeiXmlNode* ANode) const
{
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == ANode)
            return static_cast<int32_t>(i);
    return -1;
}

// Climbs from this node to the root and joins the steps in reverse. A step gets a position,
// counted from 1, only when several siblings share its name and namespace: the second of three
// InvoiceLine children under Invoice gives /Invoice/InvoiceLine[2]. Namespaces count in the
// comparison but do not appear in the path.
std::string TeiXmlNode::Path() const
{
    std::vector<std::string> steps;
    for (const TeiXmlNode* node = this; node; node = node->FParent) {
        std::string step = *node->FLocalName;
        if (node->FParent) {
            int same = 0, position = 0;
            for (const auto& sibling : node->FParent->FChildren)
                if (*sibling->FLocalName == *node->FLocalName && *sibling->FNamespaceURI == *node->FNamespaceURI) {
                    ++same;
                    if (sibling.get() == node)
                        position = same;
                }
            if (same > 1)
                step += "[" + std::to_string(position) + "]";
        }
        steps.push_back(std::move(step));
    }
    std::string path;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        path += "/" + *it;
    return path;
}

void TeiXmlDocument::SetRoot(std::unique_ptr<TeiXmlNode> ARoot)
{
    // When the caller wraps the current root again, two owners hold one node. Releasing the
    // argument leaves FRoot as the sole owner; the assignment below would free the tree and keep a
    // dangling pointer.
    if (ARoot.get() == FRoot.get()) {
        (void)ARoot.release();
        return;
    }
    FRoot = std::move(ARoot);
}

// Frees the previous tree, so pointers into it become invalid; declared prefixes stay.
TeiXmlNode* TeiXmlDocument::CreateRoot(std::string ANamespaceURI, std::string ALocalName)
{
    FRoot = TeiXmlNode::Create(std::move(ANamespaceURI), std::move(ALocalName));
    return FRoot.get();
}

// Keyed by namespace: declaring one again replaces its prefix but keeps its place in FOrder, which
// holds each namespace once and sets the order of the declarations on the root.
void TeiXmlDocument::DeclarePrefix(const std::string& APrefix, const std::string& ANamespaceURI)
{
    auto [it, inserted] = FPrefixes.insert_or_assign(ANamespaceURI, APrefix);
    (void)it;
    if (inserted)
        FOrder.push_back(ANamespaceURI);
}

namespace {

// Appends the escaped text; a text without a character to escape is copied at once.
void AppendEscaped(std::string& AOut, std::string_view AText, bool AAttribute)
{
    bool plain = true;
    for (char c : AText) {
        // Bytes of multi-byte UTF-8 characters are above 127 and negative where char is signed;
        // without the cast they would count as control characters.
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || c == '&' || c == '<' || c == '>' || c == '"') {
            plain = false;
            break;
        }
    }
    if (plain) {
        AOut.append(AText);
        return;
    }
    std::string& out = AOut;
    for (char c : AText) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += AAttribute ? "&quot;" : "\"";
            break;
        // XML parsers turn a literal tab or line feed in an attribute value into a space, so both
        // are written as character references there; in element text they can stand as they are.
        case '\t':
            out += AAttribute ? "&#9;" : "\t";
            break;
        case '\n':
            out += AAttribute ? "&#10;" : "\n";
            break;
        // Parsers normalise a literal carriage return to a line feed even in element text, so it
        // needs a reference in both cases.
        case '\r':
            out += "&#13;";
            break;
        default:
            if (static_cast<unsigned char>(c) >= 32)
                out += c;
            // other control characters cannot be written in XML 1.0: dropped
        }
    }
}

}

std::string EiXmlEscape(std::string_view AText, bool AAttribute)
{
    std::string out;
    out.reserve(AText.size());
    AppendEscaped(out, AText, AAttribute);
    return out;
}

namespace {

// The prefixes of one save: declared ones, generated ones, and the extra attribute
// prefixes of namespaces bound to the default prefix.
class TPrefixPlan {
public:
    explicit TPrefixPlan(TeiXmlDocument& ADocument)
        : FDocument(ADocument)
    {
        // Reserves the declared prefixes, so Generate cannot hand one out for another namespace.
        for (const auto& [uri, prefix] : ADocument.Prefixes())
            FTaken.insert(prefix);
    }

    const std::string& ElementPrefix(const std::string& AUri)
    {
        static const std::string none, xml = "xml";
        if (AUri.empty())
            return none;
        // Neighbouring elements mostly share one namespace, often the very same text.
        if (FLastPrefix && (FLastUri == &AUri || *FLastUri == AUri))
            return *FLastPrefix;
        // The xml prefix is bound by the XML standard itself, so the namespace is not marked as
        // used and gets no declaration.
        if (AUri == EiXmlNamespace)
            return xml;
        FUsed.insert(AUri);
        auto it = FDocument.Prefixes().find(AUri);
        if (it == FDocument.Prefixes().end()) {
            std::string prefix = Generate();
            // Stored in the document, not just in this plan, so the root declares it through
            // FOrder and a later save finds the same prefix.
            FDocument.DeclarePrefix(prefix, AUri);
            it = FDocument.Prefixes().find(AUri);
        }
        FLastUri = &AUri;
        FLastPrefix = &it->second;
        return it->second;
    }

    const std::string& AttributePrefix(const std::string& AUri)
    {
        // Goes through ElementPrefix even for attributes, so a namespace that occurs only on
        // attributes is marked as used and declared too.
        const std::string& prefix = ElementPrefix(AUri);
        if (!prefix.empty() || AUri.empty())
            return prefix;
        // An attribute without prefix is in no namespace, so one in the default
        // namespace needs a prefix of its own.
        auto it = FAttributePrefixes.find(AUri);
        if (it == FAttributePrefixes.end())
            it = FAttributePrefixes.emplace(AUri, Generate()).first;
        return it->second;
    }

    bool Used(const std::string& AUri) const { return FUsed.count(AUri) > 0; }
    const std::string* ExtraAttributePrefix(const std::string& AUri) const
    {
        auto it = FAttributePrefixes.find(AUri);
        return it == FAttributePrefixes.end() ? nullptr : &it->second;
    }

private:
    // Takes the lowest free number: if the document declares ns1, the first result is ns2. The
    // insert both tests and reserves the name.
    std::string Generate()
    {
        for (int n = 1;; ++n) {
            std::string prefix = "ns" + std::to_string(n);
            if (FTaken.insert(prefix).second)
                return prefix;
        }
    }

    TeiXmlDocument& FDocument;
    std::set<std::string> FTaken;
    std::set<std::string> FUsed;
    std::map<std::string, std::string> FAttributePrefixes;
    const std::string* FLastUri = nullptr;    // the text last asked for, alive while saving
    const std::string* FLastPrefix = nullptr; // its prefix; the map's nodes stay in place
};

void AppendQualified(std::string& AOut, const std::string& APrefix, const std::string& ALocalName)
{
    if (!APrefix.empty()) {
        AOut += APrefix;
        AOut += ':';
    }
    AOut += ALocalName;
}

}

// Throws EeiXmlError when there is no root. The plan must be complete before the first tag is
// written, because the root carries the declarations for namespaces that may first occur deep in
// the tree.
std::string TeiXmlDocument::SaveToString(TeiXmlIndent AIndent)
{
    if (!FRoot)
        throw EeiXmlError("XML: kein Wurzelelement");
    const bool indent = AIndent == xiIndent;

    // 1. Every namespace in use gets its prefix, in document order; and the size of the
    //    text is estimated (names twice, texts and values as they stand, indentation at
    //    an average depth), so that the text of a large document is not copied as it grows.
    TPrefixPlan plan(*this);
    size_t estimate = 64;
    {
        std::vector<std::pair<const TeiXmlNode*, size_t>> stack{{FRoot.get(), 0}};
        while (!stack.empty()) {
            const auto [node, depth] = stack.back();
            stack.pop_back();
            plan.ElementPrefix(node->NamespaceURI());
            estimate += 2 * node->LocalName().size() + node->Text().size() + 16 + (indent ? depth * 2 + 1 : 0);
            for (const auto& a : node->Attributes()) {
                plan.AttributePrefix(a.NamespaceURI);
                estimate += a.LocalName.size() + a.Value.size() + 8;
            }
            // Pushed in reverse, so the first child is popped first and generated prefixes are
            // numbered in document order.
            for (auto it = node->Children().rbegin(); it != node->Children().rend(); ++it)
                stack.push_back({it->get(), depth + 1});
        }
    }
    // Stays empty when no namespace in use has the empty prefix; unprefixed elements in no
    // namespace then need no xmlns of their own.
    std::string defaultNamespace;
    for (const auto& uri : FOrder)
        if (plan.Used(uri) && FPrefixes[uri].empty())
            defaultNamespace = uri;

    std::string out;
    out.reserve(estimate);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (indent)
        out += '\n';

    struct TFrame {
        const TeiXmlNode* Node;
        size_t Next;               // next child to write
        const std::string* Default; // default namespace in effect for the children
    };
    std::vector<TFrame> stack;
    static const std::string noNamespace;
    // Writes the start tag. A leaf is finished here; an element with children gets a frame on the
    // stack, and the loop below writes its end tag. The stack size on entry is the element's
    // depth.
    auto open = [&](const TeiXmlNode* ANode, const std::string* AInheritedDefault) {
        size_t depth = stack.size();
        if (indent)
            out.append(depth * 2, ' ');
        const std::string& prefix = plan.ElementPrefix(ANode->NamespaceURI());
        out += '<';
        AppendQualified(out, prefix, ANode->LocalName());
        const std::string* effective = AInheritedDefault;
        if (depth == 0) {
            for (const auto& uri : FOrder) {
                // Declared namespaces that no element or attribute uses are left out of the
                // output.
                if (!plan.Used(uri))
                    continue;
                const std::string& p = FPrefixes[uri];
                out += p.empty() ? " xmlns=\"" : " xmlns:" + p + "=\"";
                AppendEscaped(out, uri, true);
                out += '"';
                if (const std::string* extra = plan.ExtraAttributePrefix(uri))
                    out += " xmlns:" + *extra + "=\"" + EiXmlEscape(uri, true) + "\"";
            }
            effective = &defaultNamespace;
        }
        // An unprefixed element whose namespace is not the default in effect (an element
        // in no namespace below a default namespace) says so, or reading it back would
        // put it in the wrong namespace.
        if (prefix.empty() && ANode->NamespaceURI() != *effective && ANode->NamespaceURI() != EiXmlNamespace) {
            // With urn:a as default, an unprefixed child in no namespace writes xmlns="" and its
            // children inherit the empty default, so an unprefixed urn:a element below it declares
            // xmlns="urn:a" again.
            out += " xmlns=\"";
            AppendEscaped(out, ANode->NamespaceURI(), true);
            out += '"';
            effective = &ANode->NamespaceURI();
        }
        for (const auto& a : ANode->Attributes()) {
            out += ' ';
            AppendQualified(out, plan.AttributePrefix(a.NamespaceURI), a.LocalName);
            out += "=\"";
            AppendEscaped(out, a.Value, true);
            out += '"';
        }
        // Children take precedence: the element's own text is written only when it has none.
        if (!ANode->Children().empty()) {
            out += '>';
            if (indent)
                out += '\n';
            stack.push_back({ANode, 0, effective});
            return;
        }
        if (!ANode->Text().empty()) {
            out += '>';
            AppendEscaped(out, ANode->Text(), false);
            out += "</";
            AppendQualified(out, prefix, ANode->LocalName());
            out += '>';
        } else {
            out += "/>";
        }
        if (indent)
            out += '\n';
    };

    open(FRoot.get(), &noNamespace);
    while (!stack.empty()) {
        TFrame& frame = stack.back();
        if (frame.Next < frame.Node->Children().size()) {
            // Next is advanced before the call, because open may push a frame and reallocate the
            // stack, after which the frame reference must not be used.
            const TeiXmlNode* child = frame.Node->Children()[frame.Next++].get();
            open(child, frame.Default);
            continue;
        }
        // Copied before the pop, which destroys the frame. After it the stack size is the
        // element's own depth again, so the end tag lines up with its start tag.
        const TeiXmlNode* node = frame.Node;
        stack.pop_back();
        if (indent)
            out.append(stack.size() * 2, ' ');
        out += "</";
        AppendQualified(out, plan.ElementPrefix(node->NamespaceURI()), node->LocalName());
        out += '>';
        if (indent)
            out += '\n';
    }
    return out;
}

void TeiXmlDocument::SaveToFile(const std::string& AFileName)
{
    // The text is built before any file is opened, so an exception while building it leaves the
    // disk untouched.
    std::string bytes = SaveToBytes(xiIndent);
    // The target is replaced only by the rename, so a failure while writing leaves an existing
    // file as it was. The temporary file lies beside it, since a rename across file systems can
    // fail.
    std::string temporary = AFileName + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw EeiXmlError("XML: Datei \"" + AFileName + "\" kann nicht geschrieben werden");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw EeiXmlError("XML: Datei \"" + AFileName + "\" kann nicht geschrieben werden");
    }
    // The stream's scope has ended, so the file is closed before the rename, which Windows can
    // refuse for an open file. The error code overload lets the temporary file be removed before
    // EeiXmlError is thrown.
    std::error_code ec;
    std::filesystem::rename(temporary, AFileName, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw EeiXmlError("XML: Datei \"" + AFileName + "\" kann nicht geschrieben werden");
    }
}

}
