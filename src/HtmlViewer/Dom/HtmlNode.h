#pragma once

// One node of a parsed HTML text. Nodes own their children; freeing a node frees its
// whole subtree without recursion, so trees of any depth are safe to drop.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

// The ordinal enters node ids: the order is fixed.
enum THtmlNodeKind : uint8_t {
    hnDocument, // root of a parsed tree; no tag
    hnElement,
    hnText,
    hnComment, // "<!--" ... "-->"
    hnDoctype, // markup declaration or processing instruction ("<!...>", "<?...>")
    hnRawText, // verbatim content of script and style
};

// The namespaces of elements: SVG and MathML elements are the foreign content of HTML.
enum THtmlNamespace : uint8_t { hnsHtml, hnsSvg, hnsMathMl };

struct THtmlAttribute {
    std::string Name;
    std::string Value;
};

// Attribute entries in source order. Name look-ups fold A-Z only; the first matching
// entry wins. A copy shares the entries until either changes them: the formatting
// elements the parser reopens (the adoption agency, the reconstruction of active
// formatting elements) copy one element's attributes into every paragraph after it.
class THtmlAttributeList {
public:
    int Count() const { return static_cast<int>(Items().size()); }
    bool Empty() const { return Items().empty(); }
    const THtmlAttribute& operator[](int AIndex) const { return Items().at(static_cast<size_t>(AIndex)); }
    THtmlAttribute& operator[](int AIndex) { return Own().at(static_cast<size_t>(AIndex)); }
    auto begin() const { return Items().begin(); }
    auto end() const { return Items().end(); }

    int IndexOfName(std::string_view AName) const;
    bool Has(std::string_view AName) const { return IndexOfName(AName) >= 0; }
    // The stored value (untrimmed) or empty.
    std::string Value(std::string_view AName) const;

    void Add(std::string AName, std::string AValue);
    // Room for ACount entries in all, so that adding them allocates once.
    void Reserve(int ACount)
    {
        if (ACount > 0)
            Own().reserve(static_cast<size_t>(ACount));
    }
    void Delete(int AIndex);
    void Clear() { FItems.reset(); }

private:
    using TItems = std::vector<THtmlAttribute>;
    const TItems& Items() const { return FItems ? *FItems : NoItems(); }
    // The entries to change: this list's own, copied first while another list shares them.
    TItems& Own()
    {
        if (!FItems)
            FItems = std::make_shared<TItems>();
        else if (FItems.use_count() > 1)
            FItems = std::make_shared<TItems>(*FItems);
        return *FItems;
    }
    static const TItems& NoItems()
    {
        static const TItems none;
        return none;
    }

    // Null while there are none.
    std::shared_ptr<TItems> FItems;
};

class THtmlNode;
class THtmlNodeIndex;

// The owning list of a node's children, in document order.
class THtmlNodeList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    bool Empty() const { return FItems.empty(); }
    THtmlNode* operator[](int AIndex) const { return FItems.at(static_cast<size_t>(AIndex)).get(); }
    THtmlNode* First() const { return FItems.empty() ? nullptr : FItems.front().get(); }
    THtmlNode* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    int IndexOf(const THtmlNode* ANode) const;

    // These only manage the list; callers set THtmlNode::Parent.
    THtmlNode* Add(std::unique_ptr<THtmlNode> ANode);
    THtmlNode* Insert(int AIndex, std::unique_ptr<THtmlNode> ANode);
    std::unique_ptr<THtmlNode> Extract(int AIndex);
    void Delete(int AIndex); // frees the child and its subtree
    std::vector<std::unique_ptr<THtmlNode>> TakeAll();

private:
    std::vector<std::unique_ptr<THtmlNode>> FItems;
};

class THtmlNode {
public:
    explicit THtmlNode(THtmlNodeKind AKind)
        : Kind(AKind)
    {
    }
    ~THtmlNode();
    THtmlNode(const THtmlNode&) = delete;
    THtmlNode& operator=(const THtmlNode&) = delete;

    static std::unique_ptr<THtmlNode> Create(THtmlNodeKind AKind) { return std::make_unique<THtmlNode>(AKind); }

    // The fields every walk of the tree reads (kind, marks, id, parent, children) come
    // first and share one cache line; the source tokens, read only when serialising, are
    // held apart. A range command over a long mail visits tens of thousands of nodes, and the
    // lines each visit touches, not the work, set its time.
    THtmlNodeKind Kind;
    // Set by edits: the serializer regenerates the node from its fields.
    bool SyntaxModified = false;
    // Owned by the editing commands (a no-break space stands for leading spaces).
    bool EditorLeadingSpace = false;
    // Made by the tree construction where the markup writes no tag (an html, head or
    // body element the document lacks): the writers give its children without its tags.
    bool Implied = false;
    // Elements: the namespace (HTML, SVG or MathML; see THtmlNamespace).
    uint8_t Namespace = 0;
    uint64_t NodeId = 0;
    // The id index the node is entered in (its document's), nil when none; a freed
    // node leaves it.
    THtmlNodeIndex* Index = nullptr;
    THtmlNode* Parent = nullptr;
    THtmlNodeList Children;
    // Elements: tag name in lower case.
    std::string TagName;
    // Text: character data; comment: text between the markers; doctype: trimmed text
    // between "<" and ">"; raw text: the verbatim content.
    std::string Text;
    THtmlAttributeList Attributes;

    // Full-fidelity parses only: the exact source of the end tag, the start tag and of
    // text, comment, doctype and raw-text nodes; empty otherwise.
    // A view into the node, valid until one of its tokens is set again.
    std::string_view SourceCloseToken() const { return SourceToken(stClose); }
    std::string_view SourceOpenToken() const { return SourceToken(stOpen); }
    std::string_view SourceText() const { return SourceToken(stText); }
    void SetSourceCloseToken(std::string_view AToken) { SetSourceToken(stClose, AToken, false); }
    void SetSourceOpenToken(std::string_view AToken) { SetSourceToken(stOpen, AToken, false); }
    void SetSourceText(std::string_view AText) { SetSourceToken(stText, AText, false); }
    // More source after a token already set (the parser's for a token it ignores).
    void AppendSourceCloseToken(std::string_view AToken) { SetSourceToken(stClose, AToken, true); }
    void AppendSourceOpenToken(std::string_view AToken) { SetSourceToken(stOpen, AToken, true); }
    void AppendSourceText(std::string_view AText) { SetSourceToken(stText, AText, true); }

    // The attribute's value, trimmed; empty for an empty name or a missing attribute.
    std::string Attr(std::string_view AName) const;

    bool IsElement() const { return Kind == hnElement; }
    bool IsText() const { return Kind == hnText; }
    // An element whose tag equals ATag after A-Z folding.
    bool IsTag(std::string_view ATag) const;

    // Appends or inserts a child and sets its parent; returns the child.
    THtmlNode* AppendChild(std::unique_ptr<THtmlNode> AChild);
    THtmlNode* InsertChild(int AIndex, std::unique_ptr<THtmlNode> AChild);
    // Removes this node from its parent's children and hands it over (parent cleared).
    std::unique_ptr<THtmlNode> Detach();

private:
    // The three source tokens live out of line, made by the first one set: a light parse
    // sets none, and three empty strings in every node made up a third of its size (a
    // long mail's two trees hold over a hundred thousand nodes, and every walk of them
    // pays for the lines the nodes span). They share one block: four 32-bit words (the
    // room for the tokens' bytes, then the open, close and text token's lengths) and the
    // tokens' bytes in that order. Three strings in a block of their own came to 96 bytes
    // for the "<b>" or "x" of a node, more than half the node again.
    enum TSourceToken : uint8_t { stOpen, stClose, stText };
    std::string_view SourceToken(TSourceToken AToken) const;
    // Sets the token (an empty one leaves a node without tokens as it is) or appends to it.
    void SetSourceToken(TSourceToken AToken, std::string_view AText, bool AAppend);
    std::unique_ptr<char[]> FSource;
};

// Inserts ANode into AParent before AReference, or appends it when AReference is nil
// or not a child of AParent.
THtmlNode* InsertChildBefore(THtmlNode* AParent, THtmlNode* AReference, std::unique_ptr<THtmlNode> ANode);

// Pre-order walk (node, then children in order) without recursion. AVisit returns
// false to skip the node's children.
template <typename F>
void WalkPreOrder(THtmlNode* ARoot, F&& AVisit)
{
    if (ARoot == nullptr)
        return;
    std::vector<THtmlNode*> pending { ARoot };
    while (!pending.empty()) {
        THtmlNode* node = pending.back();
        pending.pop_back();
        if (!AVisit(node))
            continue;
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back(node->Children[i]);
    }
}

}
