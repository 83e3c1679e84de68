/*
 * Finds, inserts, removes and splits nodes of an HTML tree for the editing commands. Lookups climb
 * the parent links from a node, while searches and clean-ups walk down a subtree. Positions arrive
 * as UTF-16 offsets but node text is stored as UTF-8, so the cutting routines convert offsets to
 * bytes before they touch a string. New nodes are built as unique_ptr, flagged SyntaxModified and
 * handed to a parent; a raw pointer returned after that still belongs to the tree.
 * CollectTextSegments feeds WrapTextSegment: the first lists the parts of a range, the second
 * wraps one part at a time.
 */
#include "HtmlViewer/Editing/EditingSteps.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

bool IsEditorParagraphBlock(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Kind == hnElement
        && FastMatchText(ANode->TagName, { "p", "div", "li", "blockquote", "pre", "h1", "h2", "h3", "h4", "h5", "h6" });
}

// Overlaps with IsEditorParagraphBlock: div, li and blockquote pass both tests, while p, pre and
// the headings are paragraph blocks only. A caller that needs one or the other must therefore mind
// the order of its checks.
bool IsFlowContainer(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    if (ANode->Kind == hnDocument)
        return true;
    return ANode->Kind == hnElement
        && FastMatchText(ANode->TagName,
            { "body", "article", "aside", "blockquote", "center", "dd", "details", "dialog", "div", "fieldset",
                "figcaption", "figure", "footer", "form", "header", "li", "main", "nav", "section", "td", "th" });
}

bool IsBlankText(std::string_view AText)
{
    return Velmora::Core::Trim(AText).empty();
}

namespace {

// The test runs on the node itself before its parents, so the innermost match wins: for text in a
// p inside an li, the paragraph test yields the p. A null start skips the loop and gives null.
template <typename F>
THtmlNode* FindAncestorOrSelf(THtmlNode* node, F&& test)
{
    for (; node != nullptr; node = node->Parent) {
        if (test(node))
            return node;
    }
    return nullptr;
}

// The attribute must hold "1"; its mere presence is not enough. The node is dereferenced
// unchecked, so it must not be null.
bool HasMarker(const THtmlNode* node, std::string_view attribute)
{
    return node->Kind == hnElement && FastSameText(node->Attr(attribute), "1");
}

}

THtmlNode* FindEditorParagraphBlock(THtmlNode* ANode)
{
    return FindAncestorOrSelf(ANode, [](THtmlNode* node) { return IsEditorParagraphBlock(node); });
}

// For text lying directly in a table cell this stops at the cell. FindEditorParagraphBlock would
// climb on, out of the table, and could return a div or li that surrounds it.
THtmlNode* FindParagraphBlockOrCell(THtmlNode* ANode)
{
    return FindAncestorOrSelf(ANode, [](THtmlNode* node) {
        return IsEditorParagraphBlock(node) || (node->Kind == hnElement && FastMatchText(node->TagName, { "td", "th" }));
    });
}

// The test looks at each node's parent, so passing AAncestor itself as ANode gives null, and a
// direct child is returned as it is.
THtmlNode* FindChildContaining(THtmlNode* AAncestor, THtmlNode* ANode)
{
    if (AAncestor == nullptr)
        return nullptr;
    for (THtmlNode* node = ANode; node != nullptr; node = node->Parent) {
        if (node->Parent == AAncestor)
            return node;
    }
    return nullptr;
}

THtmlNode* FindAncestorElement(THtmlNode* ANode, std::initializer_list<std::string_view> ATags)
{
    return FindAncestorOrSelf(ANode, [&](THtmlNode* node) {
        return node->Kind == hnElement && FastMatchText(node->TagName, ATags);
    });
}

// InsertCaretPlaceholder hands out the inner text node, not the span; this climb leads from that
// text node back to the span.
THtmlNode* FindCaretPlaceholder(THtmlNode* ANode)
{
    return FindAncestorOrSelf(ANode, [](THtmlNode* node) { return HasMarker(node, CaretPlaceholderAttribute); });
}

THtmlNode* FindEditorTab(THtmlNode* ANode)
{
    return FindAncestorOrSelf(ANode, [](THtmlNode* node) { return HasMarker(node, EditorTabAttribute); });
}

std::unique_ptr<THtmlNode> CloneElementShallow(const THtmlNode* AElement)
{
    auto clone = THtmlNode::Create(hnElement);
    clone->TagName = AElement->TagName;
    // Every attribute is copied, editor marks included, so the clone of an element with a scaffold
    // mark carries the mark too.
    for (const auto& attribute : AElement->Attributes)
        clone->Attributes.Add(attribute.Name, attribute.Value);
    clone->SyntaxModified = true;
    return clone;
}

bool IsEditorTableCell(const THtmlNode* ANode)
{
    return ANode != nullptr && (ANode->IsTag("td") || ANode->IsTag("th"));
}

std::unique_ptr<THtmlNode> NewEditorElement(std::string_view ATag)
{
    auto element = THtmlNode::Create(hnElement);
    element->TagName.assign(ATag);
    element->SyntaxModified = true;
    return element;
}

bool HasNonBlankText(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    if (ANode->Kind == hnText)
        return !IsBlankText(ANode->Text);
    bool found = false;
    // The const_cast only satisfies the walker's signature; the callback changes nothing.
    WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* node) {
        if (found)
            return false;
        if (node->Kind == hnText && !IsBlankText(node->Text))
            found = true;
        return !found;
    });
    return found;
}

THtmlNode* InsertCaretPlaceholder(THtmlNode* AParent, int AIndex)
{
    // Every placeholder shares one attribute list (copied on its first change), so that
    // a document of many empty blocks holds no copy of it per block.
    static const THtmlAttributeList attributes = [] {
        THtmlAttributeList list;
        list.Reserve(2);
        list.Add(std::string(CaretPlaceholderAttribute), "1");
        list.Add("style", "color:transparent");
        return list;
    }();
    auto span = THtmlNode::Create(hnElement);
    span->TagName = "span";
    span->Attributes = attributes;
    span->SyntaxModified = true;
    auto text = THtmlNode::Create(hnText);
    text->Text.assign(NoBreakSpace);
    text->SyntaxModified = true;
    // The raw pointer is taken before the span moves into the parent. Moving a unique_ptr passes
    // on ownership without relocating the node, so the pointer is still good at the return.
    THtmlNode* textNode = span->AppendChild(std::move(text));
    if (AIndex < 0)
        AIndex = 0;
    if (AIndex > AParent->Children.Count())
        AIndex = AParent->Children.Count();
    AParent->InsertChild(AIndex, std::move(span));
    return textNode;
}

THtmlNode* AppendCaretPlaceholder(THtmlNode* AParent)
{
    return InsertCaretPlaceholder(AParent, AParent->Children.Count());
}

// Only descendants are candidates: ANode stays even if it is a placeholder itself.
bool RemoveEmptyCaretPlaceholders(THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    bool removed = false;
    std::vector<THtmlNode*> pending { ANode };
    while (!pending.empty()) {
        THtmlNode* node = pending.back();
        pending.pop_back();
        // Counting down keeps the indexes still to be visited correct after a Delete.
        for (int i = node->Children.Count() - 1; i >= 0; --i) {
            THtmlNode* child = node->Children[i];
            // A fresh placeholder survives this test, because its U+00A0 is not blank to
            // IsBlankText. It goes once its text is empty or holds nothing but ordinary white
            // space.
            if (HasMarker(child, CaretPlaceholderAttribute) && !HasNonBlankText(child)) {
                node->Children.Delete(i);
                removed = true;
            } else {
                // Only children that stay are queued, so the stack never holds a pointer to a
                // freed node.
                pending.push_back(child);
            }
        }
    }
    return removed;
}

namespace {

// The first text node of ANode's subtree in document order (from the end when
// AFromEnd) that is not blank, skipping caret placeholders.
THtmlNode* FindCaretTextNode(THtmlNode* ANode, bool AFromEnd)
{
    // This covers a start node lying inside a placeholder; the marker test in the loop covers
    // placeholders met further down.
    if (ANode == nullptr || FindCaretPlaceholder(ANode) != nullptr)
        return nullptr;
    std::vector<THtmlNode*> pending { ANode };
    while (!pending.empty()) {
        THtmlNode* node = pending.back();
        pending.pop_back();
        if (HasMarker(node, CaretPlaceholderAttribute))
            continue;
        if (node->Kind == hnText) {
            if (!IsBlankText(node->Text))
                return node;
            continue;
        }
        const int count = node->Children.Count();
        // The stack pops the last push first, so a forward search pushes children in reverse: for
        // A, B, C it pushes C, B, A and visits A next. From the end it pushes A, B, C and visits C
        // next.
        for (int i = 0; i < count; ++i)
            pending.push_back(node->Children[AFromEnd ? i : count - 1 - i]);
    }
    return nullptr;
}

}

THtmlNode* FirstCaretTextNode(THtmlNode* ANode)
{
    return FindCaretTextNode(ANode, false);
}

THtmlNode* LastCaretTextNode(THtmlNode* ANode)
{
    return FindCaretTextNode(ANode, true);
}

// Unlike RemoveEmptyCaretPlaceholders, this also drops a placeholder that has gained real text,
// along with that text. Anything worth keeping has to be moved out first.
void RemoveCaretPlaceholders(THtmlNode* ANode)
{
    if (ANode == nullptr)
        return;
    std::vector<THtmlNode*> pending { ANode };
    while (!pending.empty()) {
        THtmlNode* node = pending.back();
        pending.pop_back();
        for (int i = node->Children.Count() - 1; i >= 0; --i) {
            THtmlNode* child = node->Children[i];
            if (HasMarker(child, CaretPlaceholderAttribute))
                node->Children.Delete(i);
            else
                pending.push_back(child);
        }
    }
}

// An empty text node gives 0, which is a valid leaf with a single position, so callers must test
// for a negative result and not for zero.
int LeafLength(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return -1;
    if (ANode->Kind == hnText)
        return static_cast<int>(Utf16Length(ANode->Text));
    return IsAtomicElementNode(ANode) ? 1 : -1;
}

bool HasMeaningfulContent(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    bool found = false;
    WalkPreOrder(const_cast<THtmlNode*>(ANode), [&](THtmlNode* node) {
        // The walk may go on to other nodes after a hit, and the text cases assign found instead
        // of only raising it. Without this guard a later blank text could turn a hit back into
        // false.
        if (found)
            return false;
        switch (node->Kind) {
        case hnElement:
            if (HasMarker(node, CaretPlaceholderAttribute))
                return false;
            // A list or table counts even when it has no items, cells or text.
            if (IsAtomicElementNode(node) || node->IsTag("ul") || node->IsTag("ol") || node->IsTag("dl")
                || node->IsTag("table")) {
                found = true;
                return false;
            }
            return true;
        case hnText: {
            std::string text = node->Text;
            // IsBlankText does not treat U+00A0 as blank, so each one is turned into a space
            // first: two of them, four bytes, become two spaces and count as blank. Each
            // replacement shortens the copy by one byte, and the search resumes at the new space,
            // so none is skipped.
            for (size_t at = text.find(NoBreakSpace); at != std::string::npos; at = text.find(NoBreakSpace, at))
                text.replace(at, NoBreakSpace.size(), " ");
            found = !IsBlankText(text);
            return false;
        }
        case hnRawText:
            found = !node->Text.empty();
            return false;
        default: // the document node, comments and doctypes
            return false;
        }
    });
    return found;
}

namespace {

// The whole trimmed text must be a number that fits an int; from_chars also refuses a leading plus
// sign. For "12px" the result is false although value has become 12, so callers must not use value
// after a failure.
bool TryReadInteger(std::string_view text, int& value)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    if (text.empty())
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}

// Walks the direct li children and keeps a running number. Without start, three items show 1, 2,
// 3, or 3, 2, 1 when reversed. If the second of three plain items has value="10", they show 1, 10,
// 11. ANumber is 0 whenever the result is false.
bool TryGetListItemNumber(const THtmlNode* AList, const THtmlNode* AItem, int& ANumber)
{
    ANumber = 0;
    if (AList == nullptr || !AList->IsTag("ol"))
        return false;
    int count = 0;
    for (int i = 0; i < AList->Children.Count(); ++i)
        count += AList->Children[i]->IsTag("li") ? 1 : 0;
    const bool reversed = AList->Attributes.Has("reversed");
    int current = 0;
    // Assigning the default here also overwrites whatever a failed read left in current.
    if (!TryReadInteger(AList->Attr("start"), current))
        current = reversed ? count : 1;
    const int step = reversed ? -1 : 1;
    for (int i = 0; i < AList->Children.Count(); ++i) {
        const THtmlNode* item = AList->Children[i];
        if (!item->IsTag("li"))
            continue;
        int value = 0;
        // A valid value attribute replaces the running number, and the items after it count on
        // from there.
        if (TryReadInteger(item->Attr("value"), value))
            current = value;
        if (item == AItem) {
            ANumber = current;
            return true;
        }
        current += step;
    }
    return false;
}

void SetListItemValue(THtmlNode* AItem, int ANumber)
{
    const std::string text = std::to_string(ANumber);
    const int index = AItem->Attributes.IndexOfName("value");
    // An item that already has this exact text is left alone, so it is not flagged as modified for
    // nothing.
    if (index >= 0 && FastSameText(AItem->Attributes[index].Value, text))
        return;
    if (index >= 0)
        AItem->Attributes[index].Value = text;
    else
        AItem->Attributes.Add("value", text);
    AItem->SyntaxModified = true;
}

// For texts "abc", "de" and "fgh", a range from offset 1 in the first to offset 2 in the third
// gives [1, 3), [0, 2) and [0, 2). True does not promise any segment: a range with equal offsets
// in one node returns true with an empty list. ASegments is cleared even when the result is false.
bool CollectTextSegments(THtmlNode* ARoot, THtmlNode* AStartNode, int AStartOffset, THtmlNode* AEndNode,
    int AEndOffset, std::vector<TTextSegment>& ASegments)
{
    ASegments.clear();
    const std::vector<THtmlNode*> texts = CollectEditableTextNodes(ARoot);
    const auto from = std::find(texts.begin(), texts.end(), AStartNode);
    const auto to = std::find(texts.begin(), texts.end(), AEndNode);
    // Both lookups must succeed before the iterators are compared or walked; the loop below
    // includes the end node and relies on from not lying after to.
    if (from == texts.end() || to == texts.end() || to < from)
        return false;
    for (auto it = from; it <= to; ++it) {
        const int s = *it == AStartNode ? AStartOffset : 0;
        const int e = *it == AEndNode ? AEndOffset : Utf16Size((*it)->Text);
        if (e > s)
            ASegments.push_back({ *it, s, e });
    }
    return true;
}

// In "Hello world" at index 2, the segment [6, 11) leaves "Hello " at index 2 and the wrapper with
// "world" at index 3; no node is made for the empty tail. The node must have a parent. Segments
// from CollectTextSegments each name a different node, so wrapping one leaves the offsets of the
// others valid.
THtmlNode* WrapTextSegment(const TTextSegment& ASegment, std::unique_ptr<THtmlNode> AWrapper)
{
    THtmlNode* node = ASegment.Node;
    THtmlNode* parent = node->Parent;
    int index = parent->Children.IndexOf(node);
    const size_t s = Utf16UnitsToBytes(node->Text, static_cast<size_t>(ASegment.Start));
    const size_t e = Utf16UnitsToBytes(node->Text, static_cast<size_t>(ASegment.End));
    auto newText = [](std::string text) {
        auto created = THtmlNode::Create(hnText);
        created->Text = std::move(text);
        created->SyntaxModified = true;
        return created;
    };
    // Head and tail are copied while the node still has its full text, since both byte offsets
    // refer to that text.
    std::string before = node->Text.substr(0, s);
    std::string after = node->Text.substr(e);
    std::unique_ptr<THtmlNode> owned = parent->Children.Extract(index);
    // The increment moves the wrapper's slot behind the head; without a head, the wrapper takes
    // the node's old slot.
    if (!before.empty())
        parent->InsertChild(index++, newText(std::move(before)));
    THtmlNode* wrapper = parent->InsertChild(index, std::move(AWrapper));
    owned->Text = owned->Text.substr(s, e - s);
    owned->SetSourceText({});
    owned->SyntaxModified = true;
    wrapper->AppendChild(std::move(owned));
    if (!after.empty())
        parent->InsertChild(index + 1, newText(std::move(after)));
    parent->SyntaxModified = true;
    return wrapper;
}

void ClearScaffoldMarks(THtmlNode* ANode)
{
    // The climb does not stop at the first mark, and the mark's value does not matter. Elements
    // without one are not flagged as modified.
    for (THtmlNode* node = ANode; node != nullptr; node = node->Parent) {
        if (node->Kind != hnElement)
            continue;
        const int index = node->Attributes.IndexOfName(ScaffoldMarkAttribute);
        if (index >= 0) {
            node->Attributes.Delete(index);
            node->SyntaxModified = true;
        }
    }
}

// Take a p with "a", a b holding "hello", and "c", split at offset 2 of "hello". The p keeps "a"
// and the b with "he"; the returned p holds a new b with "llo", then "c". The result has no parent
// yet, so the caller must insert it, or the moved content is destroyed with it.
std::unique_ptr<THtmlNode> SplitElementAtPosition(THtmlDomDocument& ADocument, THtmlNode* AElement,
    THtmlNode* ATextNode, int AOffset, THtmlNode*& ACaretTextNode)
{
    ACaretTextNode = nullptr;
    auto clone = CloneElementShallow(AElement);
    // In this case AElement is left untouched. Passing the check also guarantees that the climb
    // below reaches AElement before it runs out of parents.
    if (FindChildContaining(AElement, ATextNode) == nullptr || ATextNode->Kind != hnText)
        return clone;

    // The chain AElement > ... > parent of ATextNode, outermost first.
    std::vector<THtmlNode*> chain;
    for (THtmlNode* node = ATextNode->Parent; node != AElement; node = node->Parent)
        chain.push_back(node);
    chain.push_back(AElement);
    std::reverse(chain.begin(), chain.end());

    // Innermost first: the element holding the text keeps the text's head; its clone
    // gets the rest of the text and every later sibling. Each outer level then appends
    // the inner clone and moves its own later children.
    std::unique_ptr<THtmlNode> inner;
    THtmlNode* reference = ATextNode; // the child of the current level on the path
    for (size_t level = chain.size(); level-- > 0;) {
        THtmlNode* element = chain[level];
        std::unique_ptr<THtmlNode> levelClone = level == 0 ? std::move(clone) : CloneElementShallow(element);
        const int index = element->Children.IndexOf(reference);
        if (reference == ATextNode) {
            // The text is copied because the view passed to SetNodeText must not point into the
            // string being replaced, and the tail is still needed afterwards.
            const std::string text = ATextNode->Text;
            const size_t cut = Utf16UnitsToBytes(text, AOffset < 0 ? 0 : static_cast<size_t>(AOffset));
            ADocument.SetNodeText(ATextNode, std::string_view(text).substr(0, cut));
            // The tail node is made even when the cut is at the end of the text, so the caret has
            // a text node to go to, though it may be empty.
            auto rest = THtmlNode::Create(hnText);
            rest->Text = text.substr(cut);
            rest->SyntaxModified = true;
            ACaretTextNode = levelClone->AppendChild(std::move(rest));
        } else {
            levelClone->AppendChild(std::move(inner));
        }
        // Each Extract closes the gap, so the next sibling is again at index + 1 and the order is
        // kept.
        while (element->Children.Count() > index + 1)
            levelClone->AppendChild(element->Children.Extract(index + 1));
        inner = std::move(levelClone);
        reference = element;
    }
    return inner;
}

}
