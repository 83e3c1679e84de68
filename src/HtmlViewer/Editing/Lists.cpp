// List commands of THtmlDomDocument: the list state of the paragraphs of a range,
// turning paragraphs into list items and back, switching between bullets and numbers
// (splitting a list when only part of it is toggled), list-style-type and start number.
//
// A paragraph that becomes a list item keeps its element: only the tag changes to li,
// and data-vel-editor-list-source-tag records the old tag so that toggling the list off
// restores it.

#include <algorithm>
#include <charconv>
#include <vector>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Editing/ParagraphCommands.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

using Velmora::Core::AsciiLowerCase;
using Velmora::Core::Trim;

namespace {

// Accepts null, so callers can pass a Parent pointer straight in.
bool IsList(const THtmlNode* node)
{
    return node != nullptr && (node->IsTag("ul") || node->IsTag("ol"));
}

// The whole text has to be one integer once outer white space is trimmed: "+5" gives 5, while
// "5px" is refused because parsing stops before the end. A refused text may still have written its
// leading digits to value, so the result must be checked before value is used.
bool TryReadListInteger(std::string_view text, int& value)
{
    text = Trim(text);
    // std::from_chars does not accept a plus sign, so it is dropped first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

using TNodeSet = THtmlNodeSet;

// Set lookup that also reports one unit of scan work, so loops calling it are counted.
bool Contains(const TNodeSet& set, const THtmlNode* node)
{
    Velmora::Core::CountScanWork(1);
    return set.Contains(node);
}

// An element without the attribute stays untouched and is not flagged as modified.
void DeleteAttribute(THtmlNode* element, std::string_view name)
{
    const int index = element->Attributes.IndexOfName(name);
    if (index >= 0) {
        element->Attributes.Delete(index);
        element->SyntaxModified = true;
    }
}

}

// Only the direct parent decides. An li outside ul and ol gives helkNone, and so does a p nested
// inside an li, because the element itself has to be the li.
THtmlEditorListKind ListKindOfItem(const THtmlNode* ANode)
{
    if (ANode == nullptr || !ANode->IsTag("li") || ANode->Parent == nullptr)
        return helkNone;
    if (ANode->Parent->IsTag("ul"))
        return helkBullet;
    if (ANode->Parent->IsTag("ol"))
        return helkNumbered;
    return helkNone;
}

// Elements that can take part in a list command. td, th, dd and dt qualify too, but
// WrapPendingParagraphs puts a list inside them instead of retagging them.
bool IsListParagraphCandidate(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Kind == hnElement
        && FastMatchText(ANode->TagName,
            { "p", "div", "blockquote", "pre", "h1", "h2", "h3", "h4", "h5", "h6", "li", "td", "th", "dd", "dt" });
}

namespace {

// Indexed by the numeric value of THtmlEditorListStyle, both when parsing and when writing, so the
// order here and the order of the enum must change together.
constexpr std::string_view StyleKeywords[] = { "", "disc", "circle", "square", "decimal", "decimal-leading-zero",
    "lower-alpha", "upper-alpha", "lower-roman", "upper-roman", "none" };

}

// Matches without regard to case or outer white space. On an unknown keyword AStyle is left at
// helsAutomatic and the result is false.
bool TryParseListStyleType(std::string_view AText, THtmlEditorListStyle& AStyle)
{
    AStyle = helsAutomatic;
    const std::string text = AsciiLowerCase(Trim(AText));
    // The two latin keywords are CSS synonyms of the alpha ones. They are read here but never
    // written back, since the table holds only the alpha spelling.
    if (text == "lower-latin") {
        AStyle = helsLowerAlpha;
        return true;
    }
    if (text == "upper-latin") {
        AStyle = helsUpperAlpha;
        return true;
    }
    for (int i = helsDisc; i <= helsNone; ++i) {
        if (text == StyleKeywords[i]) {
            AStyle = static_cast<THtmlEditorListStyle>(i);
            return true;
        }
    }
    return false;
}

// AList decides which values are legal, ANode is the element whose type attribute is read.
// ListStyleOfItem passes the item first and later the list itself as ANode.
bool TryParseListTypeAttribute(const THtmlNode* AList, const THtmlNode* ANode, THtmlEditorListStyle& AStyle)
{
    AStyle = helsAutomatic;
    if (AList == nullptr || ANode == nullptr)
        return false;
    const std::string type = ANode->Attr("type");
    if (type.empty())
        return false;
    if (AList->IsTag("ul")) {
        static constexpr std::string_view bullets[] = { "disc", "circle", "square" };
        const int index = FastIndexText(type, bullets);
        if (index < 0)
            return false;
        // Relies on disc, circle and square being consecutive in the enum: "circle" has index 1
        // and becomes helsDisc + 1.
        AStyle = static_cast<THtmlEditorListStyle>(helsDisc + index);
        return true;
    }
    switch (type.front()) { // the first character counts, case-sensitively
    case '1':
        AStyle = helsDecimal;
        return true;
    case 'a':
        AStyle = helsLowerAlpha;
        return true;
    case 'A':
        AStyle = helsUpperAlpha;
        return true;
    case 'i':
        AStyle = helsLowerRoman;
        return true;
    case 'I':
        AStyle = helsUpperRoman;
        return true;
    default:
        return false;
    }
}

// The first usable source wins: the item's style, the item's type, the list's style, then the
// list's type. A value that cannot be parsed falls through to the next source. An li with type "a"
// inside an ol styled decimal therefore reports helsLowerAlpha.
THtmlEditorListStyle ListStyleOfItem(const THtmlNode* AItem)
{
    if (ListKindOfItem(AItem) == helkNone)
        return helsAutomatic;
    const THtmlNode* list = AItem->Parent;
    THtmlEditorListStyle style;
    std::string value;
    if (TryReadStyleDeclaration(AItem->Attr("style"), "list-style-type", value) && TryParseListStyleType(value, style))
        return style;
    if (TryParseListTypeAttribute(list, AItem, style))
        return style;
    if (TryReadStyleDeclaration(list->Attr("style"), "list-style-type", value) && TryParseListStyleType(value, style))
        return style;
    if (TryParseListTypeAttribute(list, list, style))
        return style;
    return helsAutomatic;
}

// The bound keeps the index inside the keyword table; values past helsNone, such as helsMixed,
// give an empty string.
std::string ListStyleCssValue(THtmlEditorListStyle AStyle)
{
    return AStyle <= helsNone ? std::string(StyleKeywords[AStyle]) : std::string();
}

// Turns the li back into a paragraph in place, so its children and other attributes stay. The
// recorded source tag is used if there is one. Otherwise an li holding block content becomes a
// div, because HTML does not allow blocks inside a p, and any other li becomes a p.
void ListItemToParagraph(THtmlNode* AItem)
{
    const std::string source = AsciiLowerCase(AItem->Attr(ListSourceTagAttribute));
    std::string tag = "p";
    // The attribute is part of the document and can hold any text, so only these tag names are
    // taken from it. An unlisted value is treated like a missing one.
    if (FastMatchText(source, { "p", "div", "blockquote", "pre", "h1", "h2", "h3", "h4", "h5", "h6" })) {
        tag = source;
    } else {
        for (int i = 0; i < AItem->Children.Count(); ++i) {
            const THtmlNode* child = AItem->Children[i];
            if (child->Kind == hnElement
                && FastMatchText(child->TagName,
                    { "address", "article", "aside", "blockquote", "div", "dl", "fieldset", "figure", "footer",
                        "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "main", "nav", "ol", "p", "pre",
                        "section", "table", "ul" })) {
                tag = "div";
                break;
            }
        }
    }
    AItem->TagName = tag;
    DeleteAttribute(AItem, ListSourceTagAttribute);
    AItem->SyntaxModified = true;
}

// Maps the range to its distinct paragraphs or list items, in the order their text nodes are
// found. The range is taken as a whole or not at all: whenever the result is false, AItems is
// empty, and when it is true there is at least one item, so callers may use front() without a
// check.
bool THtmlDomDocument::CollectListParagraphs(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, std::vector<THtmlNode*>& AItems)
{
    AItems.clear();
    // 1. (an atomic element alone does not qualify)
    THtmlNode* start = nullptr;
    THtmlNode* end = nullptr;
    int startOffset = 0;
    int endOffset = 0;
    if (!ResolveEditorRangeById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, start, startOffset, end,
            endOffset)
        || start->Kind != hnText || end->Kind != hnText)
        return false;
    // 2.
    std::vector<THtmlNode*> texts;
    if (!CollectTextNodesBetween(FRoot.get(), start, end, texts))
        return false;
    // 3.
    TNodeSet collected;
    TBlockSpaceFilter spaces;
    for (THtmlNode* text : texts) {
        // The enclosing li is preferred to a nearer p or div, so an li holding two p elements
        // counts as one item.
        THtmlNode* item = FindAncestorElement(text, { "li" });
        if (item == nullptr)
            item = FindParagraphContainer(text);
        // White space between blocks (source line breaks between the paragraphs of the
        // body or of a wrapper such as div, td or blockquote, or between the items of a
        // list) belongs to no item: the wrapper would clash with the paragraphs it holds,
        // so every range over two paragraphs of ordinary mail markup would be refused.
        if (IsBlankText(text->Text) && (item == nullptr || IsList(text->Parent) || spaces.StandsBetweenBlocks(text)))
            continue;
        // Also catches text without any container, as the check returns false for null. One
        // unsuitable text node refuses the whole range.
        if (!IsListParagraphCandidate(item)) {
            AItems.clear();
            return false;
        }
        // A paragraph split into several text nodes, for instance by bold text, is added only at
        // its first node.
        if (collected.Insert(item))
            AItems.push_back(item);
        Velmora::Core::CountScanWork(1);
    }
    // 4.
    if (AnyHoldsAnother(AItems)) {
        // With an li and an li of its nested list both collected, a command would act on the outer
        // item and again on its content, so such a range is refused.
        AItems.clear();
        return false;
    }
    // 5.
    return !AItems.empty();
}

// True with helkNone means ordinary paragraphs; false means that the range could not be mapped to
// paragraphs at all.
bool THtmlDomDocument::QueryListKindById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlEditorListKind& AListKind)
{
    AListKind = helkNone;
    std::vector<THtmlNode*> items;
    if (!CollectListParagraphs(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, items))
        return false;
    AListKind = ListKindOfItem(items.front());
    // One differing item settles the answer: bullet, bullet, none gives helkMixed.
    for (size_t i = 1; i < items.size(); ++i) {
        if (ListKindOfItem(items[i]) != AListKind) {
            AListKind = helkMixed;
            break;
        }
    }
    return true;
}

namespace {

// Switches the list off (unwrap) or to ATarget (convert) for its selected li children,
// splitting it when some of its items stay as they are.
void ProcessList(THtmlNode* list, const TNodeSet& selected, bool unwrap, std::string_view target,
    std::vector<THtmlNode*>& created)
{
    THtmlNode* parent = list->Parent;
    if (parent == nullptr)
        return;
    // 1.
    int first = -1;
    // first and last are child indexes of the selected run; before and after are the nearest kept
    // items found on each side, where before only matters as null or not. For items A, B, C, D
    // with B and C selected, first is 1, last is 2, before is A and after is D. ToggleListById has
    // already made sure that no unselected li lies between first and last.
    int last = -1;
    THtmlNode* before = nullptr;
    THtmlNode* after = nullptr;
    for (int i = 0; i < list->Children.Count(); ++i) {
        THtmlNode* child = list->Children[i];
        if (!child->IsTag("li"))
            continue;
        if (Contains(selected, child)) {
            if (first < 0)
                first = i;
            last = i;
        } else if (first < 0) {
            if (before == nullptr)
                before = child;
        } else if (after == nullptr) {
            after = child;
        }
    }
    if (first < 0)
        return;
    // Inserts one node at the given position and advances it, so successive calls keep the order.
    // White space and comments between the items are moved as they are, since only selected nodes
    // are turned back into paragraphs.
    auto placeMiddle = [&](std::unique_ptr<THtmlNode> node, int& at) {
        if (unwrap && Contains(selected, node.get()))
            ListItemToParagraph(node.get());
        parent->InsertChild(at++, std::move(node));
    };
    // 2. the whole list
    if (before == nullptr && after == nullptr) {
        if (unwrap) {
            // The children take the place the list had. The extracted list is destroyed at the end
            // of this block, so the list pointer must not be used after it.
            int at = parent->Children.IndexOf(list);
            std::unique_ptr<THtmlNode> owned = parent->Children.Extract(at);
            for (auto& child : owned->Children.TakeAll())
                placeMiddle(std::move(child), at);
        } else if (!FastSameText(list->TagName, target)) {
            // Converting a whole list only swaps its tag. No node is made, so nothing is added to
            // created.
            list->TagName.assign(target);
            list->SyntaxModified = true;
        }
        return;
    }
    // 3. a part of the list
    // a. the first item after the selection keeps its number
    int number = 0;
    // Read while the list is still whole, because the item's number depends on the items in front
    // of it.
    const bool numbered = after != nullptr && TryGetListItemNumber(list, after, number);
    // b., c.
    // The children taken at once and the head put back, rather than one extraction per
    // child, each of which would move the rest of the list.
    std::vector<std::unique_ptr<THtmlNode>> tail;
    std::vector<std::unique_ptr<THtmlNode>> middle;
    // When no li stays in front, leading white space or comments go with the middle, which leaves
    // the list empty so that it can be deleted in step f.
    const int middleStart = before != nullptr ? first : 0;
    {
        std::vector<std::unique_ptr<THtmlNode>> children = list->Children.TakeAll();
        for (int i = 0; i < static_cast<int>(children.size()); ++i) {
            std::unique_ptr<THtmlNode>& child = children[static_cast<size_t>(i)];
            // Indexes below middleStart stay in the list, those up to and including last form the
            // middle, the others the tail. With A, B, C, D and B and C selected, the list keeps A,
            // the middle is B and C, and the tail is D.
            if (i < middleStart)
                list->AppendChild(std::move(child));
            else if (i <= last)
                middle.push_back(std::move(child));
            else
                tail.push_back(std::move(child));
        }
    }
    // d.
    std::unique_ptr<THtmlNode> rest;
    // The kept items after the selection need a list of their own. Without such an item the tail
    // holds no li, only things like closing white space, and step g puts it directly into the
    // parent.
    if (after != nullptr) {
        rest = CloneElementShallow(list);
        created.push_back(rest.get());
        for (auto& node : tail)
            rest->AppendChild(std::move(node));
        // The moved pointers are null now; without the clear, step g would insert them into the
        // parent.
        tail.clear();
        // In the example D was number 4 and is now first in its own list, so the value is written
        // on it to keep it at 4.
        if (numbered)
            SetListItemValue(after, number);
    }
    // e.
    std::unique_ptr<THtmlNode> converted;
    // A conversion moves the middle, li elements included, into a new list of the target tag. For
    // an unwrap, converted stays null and the middle is placed item by item in step g.
    if (!unwrap) {
        converted = CloneElementShallow(list);
        created.push_back(converted.get());
        converted->TagName.assign(target);
        for (auto& node : middle)
            converted->AppendChild(std::move(node));
        // Emptied for the same reason as the tail, so that the loop over the middle in step g has
        // nothing to do after a conversion.
        middle.clear();
    }
    // f.
    int at = parent->Children.IndexOf(list);
    // With a kept head the new nodes go behind the list. Otherwise the list is empty and is
    // removed, and at already names the slot it leaves free; the list pointer is invalid from then
    // on.
    if (before != nullptr) {
        list->SyntaxModified = true;
        ++at;
    } else {
        parent->Children.Delete(at);
    }
    // g.
    if (converted != nullptr)
        parent->InsertChild(at++, std::move(converted));
    for (auto& node : middle)
        placeMiddle(std::move(node), at);
    if (rest != nullptr)
        parent->InsertChild(at++, std::move(rest));
    for (auto& node : tail)
        parent->InsertChild(at++, std::move(node));
}

// Wraps the paragraphs that are not in a list yet: a cell or dd/dt gets a list inside
// it; neighbouring paragraphs (white space and comments between them allowed) become
// the items of one new list in their place. Each parent's children are rebuilt in one
// pass, whatever the number of paragraphs.
void WrapPendingParagraphs(const std::vector<THtmlNode*>& pending, std::string_view target,
    std::vector<THtmlNode*>& created)
{
    // The sets answer membership, while the vector keeps the parents in the order they were first
    // met, so lists are created in a stable order.
    TNodeSet pendingSet;
    std::vector<THtmlNode*> parents;
    TNodeSet parentSet;
    for (THtmlNode* item : pending) {
        // 1.
        if (FastMatchText(item->TagName, { "td", "th", "dd", "dt" })) {
            // A cell or dd/dt must keep its own tag, so all its content moves into a single li: a
            // td with "x" becomes td, list, li, "x". No source tag is recorded, and toggling off
            // later yields a p or div inside the cell.
            auto list = NewEditorElement(target);
            THtmlNode* li = list->AppendChild(NewEditorElement("li"));
            created.push_back(list.get());
            created.push_back(li);
            for (auto& child : item->Children.TakeAll())
                li->AppendChild(std::move(child));
            item->AppendChild(std::move(list));
            continue;
        }
        pendingSet.Insert(item);
        if (parentSet.Insert(item->Parent))
            parents.push_back(item->Parent);
    }
    // 2.
    auto skippable = [](const THtmlNode* child) {
        // Nodes that may stand between two paragraphs without breaking the run.
        return (child->Kind == hnText && IsBlankText(child->Text)) || child->Kind == hnComment;
    };
    for (THtmlNode* parent : parents) {
        // From here the parent is empty; every child goes back either directly or inside a new
        // list.
        std::vector<std::unique_ptr<THtmlNode>> children = parent->Children.TakeAll();
        Velmora::Core::CountScanWork(children.size());
        // Whether the next child that is not white space or a comment, from each
        // position on, is a pending paragraph.
        std::vector<char> pendingFollows(children.size() + 1, 0);
        // Filled from the end so that a gap can copy the answer of its right neighbour; the extra
        // last entry is 0. For p, space, p, space, table with both p pending, the flags are 1, 1,
        // 1, 0, 0, 0.
        for (size_t i = children.size(); i-- > 0;) {
            const THtmlNode* child = children[i].get();
            pendingFollows[i] = pendingSet.Contains(child) ? 1 : skippable(child) ? pendingFollows[i + 1] : 0;
        }
        std::unique_ptr<THtmlNode> list;
        for (size_t i = 0; i < children.size(); ++i) {
            std::unique_ptr<THtmlNode>& child = children[i];
            const bool isPending = pendingSet.Contains(child.get());
            // An open list ends at the first child that is neither pending nor a gap leading to
            // another pending paragraph. In the example the first space goes into the list, while
            // the second one closes it and stays in the parent.
            if (list != nullptr && !isPending && !(skippable(child.get()) && pendingFollows[i + 1])) {
                parent->AppendChild(std::move(list));
                list.reset();
            }
            if (!isPending && list == nullptr) {
                parent->AppendChild(std::move(child));
                continue;
            }
            if (isPending) {
                if (list == nullptr) {
                    list = NewEditorElement(target);
                    created.push_back(list.get());
                }
                const std::string source = AsciiLowerCase(child->TagName);
                // A record already present is overwritten with the current tag, so the attribute
                // is never added twice.
                const int at = child->Attributes.IndexOfName(ListSourceTagAttribute);
                if (at >= 0)
                    child->Attributes[at].Value = source;
                else
                    child->Attributes.Add(std::string(ListSourceTagAttribute), source);
                // Has to follow the reading of the source tag above, which would otherwise record
                // li.
                child->TagName = "li";
                child->SyntaxModified = true;
            }
            list->AppendChild(std::move(child));
        }
        // The run reached the last child, so no later child closed the list.
        if (list != nullptr)
            parent->AppendChild(std::move(list));
    }
}

}

// Switches the list off only if every item already sits in a list of the requested kind. Otherwise
// it switches on: lists of the other kind are converted, plain paragraphs are wrapped, and items
// already in the right kind stay as they are. A false result means the document was not changed.
bool THtmlDomDocument::ToggleListById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
    THtmlEditorListKind AListKind)
{
    // 1.
    if (AListKind != helkBullet && AListKind != helkNumbered)
        return false;
    const std::string_view target = AListKind == helkBullet ? "ul" : "ol";
    // 2.
    std::vector<THtmlNode*> items;
    if (!CollectListParagraphs(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, items))
        return false;
    // 3. everything that can refuse is checked before anything changes
    const TNodeSet selected(items.begin(), items.end());
    std::vector<THtmlNode*> lists;
    TNodeSet listSet;
    std::vector<THtmlNode*> pending;
    // A single plain paragraph or item of the other kind clears this and makes the command switch
    // on.
    bool allInTarget = true;
    for (THtmlNode* item : items) {
        if (item->IsTag("li")) {
            // An li without a ul or ol around it has no list to convert or split, so the command
            // is refused.
            if (!IsList(item->Parent))
                return false;
            if (listSet.Insert(item->Parent))
                lists.push_back(item->Parent);
            allInTarget = allInTarget && FastSameText(item->Parent->TagName, target);
            continue;
        }
        if (!IsListParagraphCandidate(item) || item->Parent == nullptr)
            return false;
        if (!FastMatchText(item->TagName, { "td", "th", "dd", "dt" }) && IsList(item->Parent))
            return false; // a stray paragraph directly inside a list
        pending.push_back(item);
        allInTarget = false;
    }
    // 4. the selected items of each list form one run
    for (const THtmlNode* list : lists) {
        // ProcessList can split a list only into head, middle and tail. Items selected,
        // unselected, selected would need a second middle, so the third one refuses the command.
        // Children other than li do not interrupt a run.
        bool started = false;
        bool ended = false;
        for (int i = 0; i < list->Children.Count(); ++i) {
            const THtmlNode* child = list->Children[i];
            if (!child->IsTag("li"))
                continue;
            const bool isSelected = Contains(selected, child);
            if (isSelected && ended)
                return false;
            if (isSelected)
                started = true;
            else if (started)
                ended = true;
        }
    }
    // 5.
    bool changed = false;
    std::vector<THtmlNode*> created;
    if (allInTarget) {
        for (THtmlNode* list : lists) {
            ProcessList(list, selected, true, target, created);
            changed = true;
        }
    } else {
        // Only lists of the other kind are processed, each once, however many of its items are
        // selected.
        for (THtmlNode* list : lists) {
            if (FastSameText(list->TagName, target))
                continue;
            ProcessList(list, selected, false, target, created);
            changed = true;
        }
        changed = changed || !pending.empty();
        WrapPendingParagraphs(pending, target, created);
    }
    // 6.
    if (!changed)
        return false;
    // Only the lists and items made here are new; every other node only moved.
    for (THtmlNode* node : created)
        AssignNodeId(node);
    MarkModified();
    return true;
}

// Fails if the range does not start with a list item. Styles are compared, not list kinds, so a
// bullet and a number that both carry no style agree on helsAutomatic.
bool THtmlDomDocument::QueryListStyleById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlEditorListStyle& AListStyle)
{
    AListStyle = helsAutomatic;
    std::vector<THtmlNode*> items;
    if (!CollectListParagraphs(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, items)
        || ListKindOfItem(items.front()) == helkNone)
        return false;
    AListStyle = ListStyleOfItem(items.front());
    for (size_t i = 1; i < items.size(); ++i) {
        if (ListKindOfItem(items[i]) == helkNone)
            return false;
        if (ListStyleOfItem(items[i]) != AListStyle) {
            AListStyle = helsMixed;
            return true;
        }
    }
    return true;
}

// A style that belongs to one kind of list first brings the range to that kind, so plain
// paragraphs can become a styled list in one call. Automatic and none fit both kinds and need a
// range that is already all bullets or all numbers.
bool THtmlDomDocument::SetListStyleById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, THtmlEditorListStyle AListStyle)
{
    // 1.
    if (AListStyle >= helsMixed)
        return false;
    // Depends on the enum keeping the bullet styles together and the numbered styles together:
    // square asks for helkBullet, upper-roman for helkNumbered.
    THtmlEditorListKind needed = helkNone;
    if (AListStyle >= helsDisc && AListStyle <= helsSquare)
        needed = helkBullet;
    else if (AListStyle >= helsDecimal && AListStyle <= helsUpperRoman)
        needed = helkNumbered;
    // Kept so that step 5 can tell whether the toggle has already changed the document.
    const uint64_t revision = FRevision;
    // 2.
    THtmlEditorListKind current = helkNone;
    if (!QueryListKindById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, current))
        return false;
    if (needed == helkNone) {
        // Refuses plain paragraphs and mixed ranges, as there is no single kind to toggle them to.
        if (current != helkBullet && current != helkNumbered)
            return false;
    } else if (current != needed && !ToggleListById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, needed)) {
        return false;
    }
    // 3.
    std::vector<THtmlNode*> items;
    // Collected again because the toggle may have changed which element is the item: the text of a
    // td now belongs to the new li inside it.
    if (!CollectListParagraphs(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, items))
        return false;
    for (const THtmlNode* item : items) {
        if (ListKindOfItem(item) == helkNone)
            return false;
    }
    // 4. the declaration goes on the items, never on the list
    bool changed = false;
    // Writing on the items limits the change to the selection, and it takes effect because
    // ListStyleOfItem looks at the item before the list.
    for (THtmlNode* item : items) {
        const std::string style = item->Attr("style");
        std::string updated;
        bool itemChanged = false;
        if (AListStyle != helsAutomatic) {
            updated = SetStyleDeclaration(style, "list-style-type", ListStyleCssValue(AListStyle));
        } else {
            // Going back to automatic also drops the item's type attribute, which would otherwise
            // be the next source to decide the style. A style set on the list itself still
            // applies.
            updated = SetStyleDeclaration(style, "list-style-type", "");
            const int type = item->Attributes.IndexOfName("type");
            if (type >= 0) {
                item->Attributes.Delete(type);
                itemChanged = true;
            }
        }
        if (updated != style) {
            // The text differs from the old style and is empty, so the old one was not, and the
            // attribute is certain to exist for Delete.
            if (updated.empty())
                item->Attributes.Delete(item->Attributes.IndexOfName("style"));
            else
                WriteStyleText(item, updated);
            itemChanged = true;
        }
        if (itemChanged) {
            item->SyntaxModified = true;
            changed = true;
        }
    }
    // 5.
    const bool toggled = FRevision != revision;
    // A toggle has already marked the document, so it is not marked again for the styles; the
    // command still reports success if only the toggle changed something.
    if (changed && !toggled)
        MarkModified();
    return changed || toggled;
}

namespace {

// The one ol whose numbered items the range covers, or nil.
THtmlNode* SingleOrderedList(const std::vector<THtmlNode*>& items)
{
    // Items of two neighbouring ol elements give null, as does any bullet or plain paragraph in
    // the range.
    THtmlNode* list = nullptr;
    for (const THtmlNode* item : items) {
        if (ListKindOfItem(item) != helkNumbered || (list != nullptr && item->Parent != list))
            return nullptr;
        list = item->Parent;
    }
    return list;
}

}

// The outputs receive their defaults before anything can fail. AExplicit tells a start number
// written in the markup from one worked out here.
bool THtmlDomDocument::QueryOrderedListStartById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, int& AStart, bool& AExplicit, bool& AReversed)
{
    AStart = 1;
    AExplicit = false;
    AReversed = false;
    std::vector<THtmlNode*> items;
    if (!CollectListParagraphs(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, items))
        return false;
    const THtmlNode* list = SingleOrderedList(items);
    if (list == nullptr)
        return false;
    AReversed = list->Attributes.Has("reversed");
    // Parsed into a separate variable, because a refused text such as "5px" may leave digits
    // behind that must not reach AStart.
    int start = 0;
    AExplicit = TryReadListInteger(list->Attr("start"), start);
    if (AExplicit) {
        AStart = start;
    } else if (AReversed) {
        // A reversed list without a usable start counts down from its number of items, so five
        // items give 5. Only direct li children count, not those of nested lists.
        AStart = 0;
        for (int i = 0; i < list->Children.Count(); ++i)
            AStart += list->Children[i]->IsTag("li") ? 1 : 0;
    }
    return true;
}

// Accepts -1000000 to 1000000 inclusive. False also means that the list already had this start, in
// which case the document is not marked as modified.
bool THtmlDomDocument::SetOrderedListStartById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
    int AEndOffset, int AStart)
{
    // 1.
    if (AStart < -1000000 || AStart > 1000000)
        return false;
    // 2.
    std::vector<THtmlNode*> items;
    if (!CollectListParagraphs(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, items))
        return false;
    THtmlNode* list = SingleOrderedList(items);
    if (list == nullptr)
        return false;
    // 3.
    const std::string text = std::to_string(AStart);
    const int index = list->Attributes.IndexOfName("start");
    // Compares text, not numbers: a stored "05" differs from "5" and is rewritten.
    if (index >= 0 && FastSameText(list->Attributes[index].Value, text))
        return false;
    if (index >= 0)
        list->Attributes[index].Value = text;
    else
        list->Attributes.Add("start", text);
    list->SyntaxModified = true;
    MarkModified();
    return true;
}

}
