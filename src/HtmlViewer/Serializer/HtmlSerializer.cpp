#include "HtmlViewer/Serializer/HtmlSerializer.h"

#include <type_traits>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

constexpr std::string_view PlaceholderAttribute = "data-vel-editor-placeholder";
constexpr std::string_view ScaffoldAttribute = "data-vel-editor-scaffold";
constexpr std::string_view ListSourceTagAttribute = "data-vel-editor-list-source-tag";
constexpr std::string_view ObjectAttributePrefix = "data-vel-object-";

template <typename TOut>
void AppendEscaped(TOut& out, std::string_view text, bool attribute)
{
    for (char c : text) {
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
            if (attribute) {
                out += "&quot;";
                break;
            }
            [[fallthrough]];
        default:
            out += c;
        }
    }
}

// Stands in for the output string where only the length of what would be written counts.
struct TByteCounter {
    size_t Size = 0;
    TByteCounter& operator+=(char) { ++Size; return *this; }
    TByteCounter& operator+=(std::string_view AText) { Size += AText.size(); return *this; }
    TByteCounter& append(std::string_view AText) { return *this += AText; }
    size_t size() const { return Size; }
};

// A name the start tag can carry as it is: no blank, quote, "<", "/", ">" or "=" and
// no control character, any of which would end the name early and let the rest of it
// be read as further markup.
bool AttributeNameCanStandInTag(std::string_view AName)
{
    if (AName.empty())
        return false;
    for (const char c : AName) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 32 || byte == 127 || c == '"' || c == '\'' || c == '<' || c == '/' || c == '>' || c == '=')
            return false;
    }
    return true;
}

// Writes into a string, or with TByteCounter counts the bytes up to the target text node
// and stops there (StartByte and ByteLength tell where its text stands).
template <typename TOut>
class THtmlWriterOf {
public:
    THtmlWriterOf(THtmlSerializeMode mode, THtmlObjectAttributes objectAttributes, uint64_t target)
        : FExport(mode == hsmExport)
        , FKeepObjectAttributes(objectAttributes == hoaKeep)
        , FTarget(target)
    {
    }

    TOut Out;
    // When set, called for each node as its first bytes are written (ABefore: where they
    // start in Out).
    void (*Entered)(void* AContext, const THtmlNode* ANode, const TOut& AOut, size_t ABefore) = nullptr;
    void* EnteredContext = nullptr;
    int Start = 0;
    int Length = 0;
    bool Found = false;
    size_t StartByte = 0;
    size_t ByteLength = 0;

    // Depth-first without recursion: each frame remembers the next child to write.
    void Write(const THtmlNode* root)
    {
        if (root == nullptr)
            return;
        // A parse opens no element below the depth cap (MaxOpenElementDepth elements
        // whose tags are written): one deeper stands beside the deepest open one, and an
        // end tag written for it would close that one instead, moving all that follows up
        // the tree; so would a start tag written for the element an end tag alone made
        // there (a "</p>" without a paragraph open). An element the parser put there is
        // written with the tags it was read from and no other.
        struct TFrame {
            const THtmlNode* Node;
            int NextChild;
            bool WritesEndTag;
            bool Opened;
        };
        std::vector<TFrame> stack;
        int opened = 0;
        const auto enter = [&](const THtmlNode* node) {
            const bool tags = node->Kind == hnElement && !WritesNoTags(node);
            const bool open = tags && opened < MaxOpenElementDepth;
            const bool beyond = tags && !open;
            const bool readStart = !node->SourceOpenToken().empty();
            const bool readEnd = !node->SourceCloseToken().empty();
            FWritesStartTag = !(beyond && !readStart && readEnd);
            if (!EnterNoting(node))
                return;
            stack.push_back({ node, 0, !(beyond && readStart && !readEnd), open });
            opened += open ? 1 : 0;
        };
        enter(root);
        while (!stack.empty() && !(kCounting && Found)) {
            TFrame& frame = stack.back();
            if (frame.NextChild < frame.Node->Children.Count()) {
                enter(frame.Node->Children[frame.NextChild++]);
                continue;
            }
            if (frame.WritesEndTag)
                Leave(frame.Node);
            opened -= frame.Opened ? 1 : 0;
            stack.pop_back();
        }
    }

private:
    static constexpr bool kCounting = std::is_same_v<TOut, TByteCounter>;
    // False for the element Enter is given when its start tag stays unwritten (see Write).
    bool FWritesStartTag = true;
    bool FExport;
    bool FKeepObjectAttributes;
    uint64_t FTarget;

    bool EnterNoting(const THtmlNode* node)
    {
        const size_t before = Out.size();
        const bool children = Enter(node);
        if (Entered != nullptr)
            Entered(EnteredContext, node, Out, before);
        return children;
    }

    static bool Regenerate(const THtmlNode* node, std::string_view source)
    {
        return node->SyntaxModified || source.empty();
    }

    // Writes what comes before the children; true when children and end tag follow.
    bool Enter(const THtmlNode* node)
    {
        switch (node->Kind) {
        case hnDocument:
            return true;
        case hnElement:
            return EnterElement(node);
        case hnText: {
            const bool target = FTarget != 0 && node->NodeId == FTarget;
            const size_t before = Out.size();
            if (Regenerate(node, node->SourceText()))
                AppendEscaped(Out, node->Text, false);
            else
                Out += node->SourceText();
            if (target) {
                Found = true;
                StartByte = before;
                ByteLength = Out.size() - before;
                if constexpr (!kCounting) {
                    Start = static_cast<int>(Utf16Length(std::string_view(Out).substr(0, before))) + 1;
                    Length = static_cast<int>(Utf16Length(std::string_view(Out).substr(before)));
                }
            }
            return false;
        }
        case hnComment:
            if (Regenerate(node, node->SourceText()))
                Out.append("<!--").append(node->Text).append("-->");
            else
                Out += node->SourceText();
            return false;
        case hnDoctype:
            if (Regenerate(node, node->SourceText()))
                Out.append("<").append(node->Text).append(">");
            else
                Out += node->SourceText();
            return false;
        case hnRawText:
            Out += Regenerate(node, node->SourceText()) ? node->Text : node->SourceText();
            return false;
        }
        return false;
    }

    // An html, head or body element the parse implied: its children stand in the text
    // without its tags (edits inside it mark it modified; only attributes, which a later
    // html or body tag or an edit gives it, need its tags).
    static bool WritesNoTags(const THtmlNode* node) { return node->Implied && node->Attributes.Empty(); }

    bool EnterElement(const THtmlNode* node)
    {
        if (WritesNoTags(node))
            return true;
        if (FExport
            && (FastSameText(node->Attr(PlaceholderAttribute), "1") || FastSameText(node->Attr(ScaffoldAttribute), "1")))
            return false;
        const bool regenerate = node->SyntaxModified || node->SourceOpenToken().empty()
            || (FExport && node->Attributes.Has(ListSourceTagAttribute));
        if (!FWritesStartTag)
            return !IsVoidElementTag(node->TagName);
        if (!regenerate) {
            Out += node->SourceOpenToken();
        } else {
            Out += '<';
            Out += node->TagName;
            for (const auto& attribute : node->Attributes) {
                if (!AttributeNameCanStandInTag(attribute.Name))
                    continue;
                if (FExport && FastSameText(attribute.Name, ListSourceTagAttribute))
                    continue;
                if (!FKeepObjectAttributes && FastStartsText(ObjectAttributePrefix, attribute.Name))
                    continue;
                Out += ' ';
                Out += attribute.Name;
                if (!attribute.Value.empty()) {
                    Out += "=\"";
                    AppendEscaped(Out, attribute.Value, true);
                    Out += '"';
                }
            }
            Out += '>';
        }
        return !IsVoidElementTag(node->TagName);
    }

    void Leave(const THtmlNode* node)
    {
        if (node->Kind != hnElement || WritesNoTags(node))
            return;
        if (node->SyntaxModified || node->SourceCloseToken().empty())
            Out.append("</").append(node->TagName).append(">");
        else
            Out += node->SourceCloseToken();
    }
};

using THtmlWriter = THtmlWriterOf<std::string>;

}

std::string EscapeHtmlText(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    AppendEscaped(out, AText, false);
    return out;
}

std::string EscapeHtmlAttribute(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    AppendEscaped(out, AText, true);
    return out;
}

std::string SerializeHtmlNode(const THtmlNode* ANode, THtmlSerializeMode AMode, THtmlObjectAttributes AObjectAttributes,
    uint64_t ATargetTextNodeId, int& AStart, int& ALength)
{
    THtmlWriter writer(AMode, AObjectAttributes, ATargetTextNodeId);
    writer.Write(ANode);
    AStart = writer.Start;
    ALength = writer.Length;
    return std::move(writer.Out);
}

std::string NodeToHtml(const THtmlNode* ANode, size_t ACapacity)
{
    THtmlWriter writer(hsmPlain, hoaKeep, 0);
    writer.Out.reserve(ACapacity);
    writer.Write(ANode);
    return std::move(writer.Out);
}

std::string SerializeHtmlNode(const THtmlNode* ANode, THtmlSerializeMode AMode, THtmlObjectAttributes AObjectAttributes)
{
    int start = 0;
    int length = 0;
    return SerializeHtmlNode(ANode, AMode, AObjectAttributes, 0, start, length);
}

std::string THtmlDomDocument::ToHtml() const
{
    if (!FModified)
        return FOriginalHtml;
    return NodeToHtml(FRoot.get());
}

std::string THtmlDomDocument::ToHtmlForExport() const
{
    return SerializeHtmlNode(FRoot.get(), hsmExport, hoaDrop);
}

std::string THtmlDomDocument::ToHtmlForDocumentExport() const
{
    return SerializeHtmlNode(FRoot.get(), hsmExport, hoaKeep);
}

namespace {

// Gives each node, as the writer reaches it, the id the parse of the text written gives
// it (HtmlDocument.h): the number of "<" up to and including its first character, times
// eight, plus its kind. A node that writes nothing (the root, an implied element without
// attributes) has no source position in that parse and gets a counter id once the
// length of the text is known, in tree order, as the parse numbers such nodes.
struct TParseNumbering {
    THtmlNodeIndex* Index = nullptr;
    size_t Scanned = 0;
    uint64_t LessThans = 0;
    // The "<" count of the last numbered node and the kinds numbered at it: a second node
    // of one kind at one count (two texts the parse would make one) takes a counter id.
    uint64_t LastCount = UINT64_MAX;
    unsigned KindsAtCount = 0;
    std::vector<THtmlNode*> Unplaced;

    static void Entered(void* AContext, const THtmlNode* ANode, const std::string& AOut, size_t ABefore)
    {
        auto& self = *static_cast<TParseNumbering*>(AContext);
        // The document owns its nodes and hands its root to the writer: the node is its own.
        auto* node = const_cast<THtmlNode*>(ANode);
        if (AOut.size() == ABefore) {
            self.Unplaced.push_back(node);
            return;
        }
        for (; self.Scanned < ABefore; ++self.Scanned)
            self.LessThans += AOut[self.Scanned] == '<';
        const uint64_t count = self.LessThans + (AOut[ABefore] == '<' ? 1 : 0);
        const unsigned kind = 1u << static_cast<unsigned>(node->Kind);
        if (count != self.LastCount) {
            self.LastCount = count;
            self.KindsAtCount = 0;
        }
        if ((self.KindsAtCount & kind) != 0) {
            self.Unplaced.push_back(node);
            return;
        }
        self.KindsAtCount |= kind;
        node->NodeId = count * 8 + static_cast<uint64_t>(node->Kind) + 1;
        self.Index->Add(node);
    }
};

}

std::string THtmlDomDocument::ToHtmlNumberedAsItsParse(size_t ACapacity)
{
    // Every id changes: the nodes leave the index now and enter it again under their new
    // ids as they are written, in the room the index has (no growth, no second table).
    FNodeIndex.ClearKeepingRoom();
    TParseNumbering numbering;
    numbering.Index = &FNodeIndex;
    THtmlWriter writer(hsmPlain, hoaKeep, 0);
    writer.Out.reserve(ACapacity);
    writer.Entered = &TParseNumbering::Entered;
    writer.EnteredContext = &numbering;
    writer.Write(FRoot.get());
    FNextNodeId = (static_cast<uint64_t>(Utf16Length(writer.Out)) + 1) * 8 + 7;
    for (THtmlNode* node : numbering.Unplaced) {
        node->NodeId = ++FNextNodeId;
        FNodeIndex.Add(node);
    }
    FModified = true;
    ++FRevision;
    return std::move(writer.Out);
}

bool MeasureSerializedTextNodeSpan(
    const THtmlNode* ANode, uint64_t ATargetTextNodeId, size_t& AStartByte, size_t& AByteLength)
{
    AStartByte = 0;
    AByteLength = 0;
    if (ATargetTextNodeId == 0)
        return false;
    THtmlWriterOf<TByteCounter> counter(hsmPlain, hoaKeep, ATargetTextNodeId);
    counter.Write(ANode);
    if (!counter.Found)
        return false;
    AStartByte = counter.StartByte;
    AByteLength = counter.ByteLength;
    return true;
}

bool THtmlDomDocument::TryGetSerializedTextNodeSpan(uint64_t ANodeId, std::string& AHtml, int& AStart, int& ALength)
{
    AHtml.clear();
    AStart = 0;
    ALength = 0;
    const THtmlNode* node = FindNodeById(ANodeId);
    if (node == nullptr || node->Kind != hnText)
        return false;
    AHtml = SerializeHtmlNode(FRoot.get(), hsmPlain, hoaKeep, ANodeId, AStart, ALength);
    return AStart > 0 && ALength >= 0 && static_cast<size_t>(AStart + ALength - 1) <= Utf16Length(AHtml);
}

}
