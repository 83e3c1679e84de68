// Link commands of THtmlDomDocument: reading, setting, changing and removing the a
// elements under a text range.

#include <algorithm>
#include <vector>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

// Answers the a element around a node, or null outside any link. Whether it has a usable href is
// left to the callers to check.
THtmlNode* LinkOf(THtmlNode* node)
{
    return FindAncestorElement(node, { "a" });
}

// Compares links by content, not identity, so two neighbouring a elements with equal href and
// title count as one link. A missing title differs from an empty one.
bool SameLink(const THtmlNode* a, const THtmlNode* b)
{
    if (a->Attr("href") != b->Attr("href"))
        return false;
    const bool aTitle = a->Attributes.Has("title");
    if (aTitle != b->Attributes.Has("title"))
        return false;
    return !aTitle || a->Attributes.Value("title") == b->Attributes.Value("title");
}

using TSegment = TTextSegment;

// The distinct links of the segments, in document order.
std::vector<THtmlNode*> DistinctLinks(const std::vector<TSegment>& segments)
{
    std::vector<THtmlNode*> links;
    for (const TSegment& segment : segments) {
        THtmlNode* link = LinkOf(segment.Node);
        // Several pieces of text can lie in the same a element. Listing it twice would make
        // RemoveLinkById unwrap an element that is already gone.
        if (link != nullptr && std::find(links.begin(), links.end(), link) == links.end())
            links.push_back(link);
    }
    return links;
}

// Writes href and title; true when anything changed.
bool UpdateLinkAttributes(THtmlNode* link, const std::string& href, std::string_view title, bool useTitle)
{
    bool changed = false;
    auto set = [&](std::string_view name, std::string_view value) {
        const int index = link->Attributes.IndexOfName(name);
        if (index >= 0)
            link->Attributes[index].Value.assign(value);
        else
            link->Attributes.Add(std::string(name), std::string(value));
    };
    // A link without an href attribute is written even when the new href is empty, so the
    // attribute exists afterwards.
    if (!link->Attributes.Has("href") || link->Attributes.Value("href") != href) {
        set("href", href);
        changed = true;
    }
    const int titleIndex = link->Attributes.IndexOfName("title");
    // Without useTitle any existing title is removed, not kept. Callers that want to keep it must
    // pass it in.
    if (!useTitle) {
        if (titleIndex >= 0) {
            link->Attributes.Delete(titleIndex);
            changed = true;
        }
    } else if (titleIndex < 0 || link->Attributes[titleIndex].Value != title) {
        // An empty title deletes the entry and adds none; it still counts as a change.
        if (!title.empty())
            set("title", title);
        else if (titleIndex >= 0)
            link->Attributes.Delete(titleIndex);
        changed = true;
    }
    if (changed)
        link->SyntaxModified = true;
    return changed;
}

// Creates a detached text node that belongs to the caller until it is inserted into a parent.
std::unique_ptr<THtmlNode> NewText(std::string_view text)
{
    auto node = THtmlNode::Create(hnText);
    node->Text.assign(text);
    node->SyntaxModified = true;
    return node;
}

// Strips blanks and control characters, all bytes up to 0x20, from both ends. The cast to unsigned
// keeps the bytes of non-ASCII UTF-8 characters from looking negative and being stripped as well.
std::string Trimmed(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    return std::string(text);
}

}

// Succeeds only when the whole range, or the caret, lies in links with a non-empty href that are
// equal by SameLink. The outputs may already hold the first link when a later piece fails, so use
// them only after a true result.
bool THtmlDomDocument::QueryLinkById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
    std::string& AHref, std::string& ATitle, bool& ATitleExplicit)
{
    AHref.clear();
    ATitle.clear();
    ATitleExplicit = false;
    THtmlNode* start = FindNodeById(AStartNodeId);
    THtmlNode* end = FindNodeById(AEndNodeId);
    if (!OrderTextRange(start, AStartOffset, end, AEndOffset))
        return false;
    auto fill = [&](const THtmlNode* link) {
        AHref = link->Attr("href");
        ATitleExplicit = link->Attributes.Has("title");
        ATitle = link->Attributes.Value("title");
    };
    // A caret covers no text and would yield no pieces, so its own surrounding link is looked up
    // directly.
    if (start == end && AStartOffset == AEndOffset) {
        THtmlNode* link = LinkOf(start);
        if (link == nullptr || link->Attr("href").empty())
            return false;
        fill(link);
        return true;
    }
    std::vector<TSegment> segments;
    if (!CollectTextSegments(FRoot.get(), start, AStartOffset, end, AEndOffset, segments))
        return false;
    const THtmlNode* first = nullptr;
    for (const TSegment& segment : segments) {
        const THtmlNode* link = LinkOf(segment.Node);
        if (link == nullptr || link->Attr("href").empty())
            return false;
        // The first link supplies the answer and is the one all later links are measured against.
        if (first == nullptr) {
            first = link;
            fill(link);
        } else if (!SameLink(first, link)) {
            return false;
        }
    }
    // Still null when the range held no text pieces, which counts as no link.
    return first != nullptr;
}

// A range can take a link when all its text is unlinked or all of it lies in equal links. A
// selection that runs from plain text into a link is refused, as is one that covers two different
// links.
bool THtmlDomDocument::CanSetLinkById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset)
{
    THtmlNode* start = FindNodeById(AStartNodeId);
    THtmlNode* end = FindNodeById(AEndNodeId);
    if (!OrderTextRange(start, AStartOffset, end, AEndOffset))
        return false;
    if (start == end && AStartOffset == AEndOffset)
        return start->Parent != nullptr;
    std::vector<TSegment> segments;
    if (!CollectTextSegments(FRoot.get(), start, AStartOffset, end, AEndOffset, segments))
        return false;
    const THtmlNode* first = nullptr;
    bool plain = false;
    bool linked = false;
    for (const TSegment& segment : segments) {
        const THtmlNode* link = LinkOf(segment.Node);
        if (link == nullptr) {
            plain = true;
        } else {
            linked = true;
            if (first == nullptr) {
                // The href is tested on the first link only. Later links must equal it, so they
                // cannot have an empty one either.
                if (link->Attr("href").empty())
                    return false;
                first = link;
            } else if (!SameLink(first, link)) {
                return false;
            }
        }
    }
    return !segments.empty() && !(plain && linked);
}

// Takes one of three paths: it updates links already around the range, inserts a new link with its
// own text at a caret, or wraps the selected text. The output range stays null and 0 whenever the
// result is false.
bool THtmlDomDocument::SetLinkById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
    std::string_view AHref, std::string_view ATitle, bool AUseTitle, THtmlNode*& ALinkedStartNode,
    int& ALinkedStartOffset, THtmlNode*& ALinkedEndNode, int& ALinkedEndOffset)
{
    ALinkedStartNode = nullptr;
    ALinkedStartOffset = 0;
    ALinkedEndNode = nullptr;
    ALinkedEndOffset = 0;
    // 1.
    const std::string href = Trimmed(AHref);
    THtmlNode* start = FindNodeById(AStartNodeId);
    THtmlNode* end = FindNodeById(AEndNodeId);
    int startOffset = AStartOffset;
    int endOffset = AEndOffset;
    // The URL is tested after trimming, in the same form in which it is stored. CanSetLinkById
    // receives the original arguments because it looks up and orders the range itself.
    if (!IsAllowedLinkUrl(href) || !OrderTextRange(start, startOffset, end, endOffset)
        || !CanSetLinkById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset))
        return false;
    const bool collapsed = start == end && startOffset == endOffset;
    std::vector<TSegment> segments;
    if (!collapsed && !CollectTextSegments(FRoot.get(), start, startOffset, end, endOffset, segments))
        return false;

    // 2. change the links already there
    std::string oldHref;
    std::string oldTitle;
    bool oldTitleExplicit = false;
    if (QueryLinkById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, oldHref, oldTitle, oldTitleExplicit)) {
        // The segments were not collected for a caret, so its link is fetched directly. The whole
        // a element is updated even when only part of its text is selected.
        const std::vector<THtmlNode*> links
            = collapsed ? std::vector<THtmlNode*> { LinkOf(start) } : DistinctLinks(segments);
        bool changed = false;
        for (THtmlNode* link : links)
            changed = UpdateLinkAttributes(link, href, ATitle, AUseTitle) || changed;
        // The links already have these values, so the document is not marked and the caller gets
        // false.
        if (!changed)
            return false;
        ALinkedStartNode = start;
        ALinkedStartOffset = startOffset;
        ALinkedEndNode = end;
        ALinkedEndOffset = endOffset;
        AssignNodeIds(FRoot.get());
        MarkModified();
        return true;
    }

    // Builds a fresh element on each call, since every wrapped piece must own its link node.
    auto newLink = [&]() {
        auto link = THtmlNode::Create(hnElement);
        link->TagName = "a";
        UpdateLinkAttributes(link.get(), href, ATitle, AUseTitle);
        link->SyntaxModified = true;
        return link;
    };

    // 3. a caret outside any link: the target becomes the link text
    if (collapsed) {
        THtmlNode* parent = nullptr;
        int index = 0;
        // In an otherwise empty place the link takes the position of the placeholder, with no text
        // to split.
        if (THtmlNode* placeholder = FindCaretPlaceholder(start)) {
            parent = placeholder->Parent;
            if (parent == nullptr)
                return false;
            index = parent->Children.IndexOf(placeholder);
            parent->Children.Delete(index);
        } else {
            parent = start->Parent;
            index = parent->Children.IndexOf(start);
            const size_t cut = Utf16UnitsToBytes(start->Text, static_cast<size_t>(startOffset));
            const std::string before = start->Text.substr(0, cut);
            const std::string after = start->Text.substr(cut);
            // Both halves are copied before this, because deleting the node ends the life of start
            // and its text. start must not be used after it.
            parent->Children.Delete(index);
            if (!after.empty())
                parent->InsertChild(index, NewText(after));
            // The later half goes in first and the earlier half pushes it along. For "ab|cd" at
            // index 2, "cd" enters at 2, then "ab" at 2 moves it to 3 and index becomes 3, exactly
            // where the link belongs. An empty half gets no node.
            if (!before.empty())
                parent->InsertChild(index++, NewText(before));
        }
        THtmlNode* link = parent->InsertChild(index, newLink());
        THtmlNode* text = link->AppendChild(NewText(href));
        parent->SyntaxModified = true;
        ClearScaffoldMarks(parent);
        AssignNodeIds(FRoot.get());
        MarkModified();
        ALinkedStartNode = text;
        ALinkedEndNode = text;
        // Both ends are set behind the last character of the link text, so the result is a caret
        // and not a selection.
        ALinkedStartOffset = ALinkedEndOffset = Utf16Size(href);
        return true;
    }

    // 4. wrap each selected piece of text; the text nodes keep their identity
    for (const TSegment& segment : segments) {
        // Each piece gets an a element of its own with the same href and title. SameLink treats
        // them as equal, so QueryLinkById still reports one link for the range.
        THtmlNode* node = segment.Node;
        WrapTextSegment(segment, newLink());
        if (ALinkedStartNode == nullptr)
            ALinkedStartNode = node;
        ALinkedEndNode = node;
        ALinkedEndOffset = Utf16Size(node->Text);
    }
    if (ALinkedStartNode == nullptr || ALinkedEndNode == nullptr)
        return false;
    AssignNodeIds(FRoot.get());
    MarkModified();
    return true;
}

// Unwraps every link the range touches and keeps its content in place. The whole link goes even
// when only part of its text is selected or the caret merely stands in it.
bool THtmlDomDocument::RemoveLinkById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
    THtmlNode*& AUnlinkedStartNode, int& AUnlinkedStartOffset, THtmlNode*& AUnlinkedEndNode, int& AUnlinkedEndOffset)
{
    AUnlinkedStartNode = nullptr;
    AUnlinkedStartOffset = 0;
    AUnlinkedEndNode = nullptr;
    AUnlinkedEndOffset = 0;
    THtmlNode* start = FindNodeById(AStartNodeId);
    THtmlNode* end = FindNodeById(AEndNodeId);
    int startOffset = AStartOffset;
    int endOffset = AEndOffset;
    std::string href;
    std::string title;
    bool titleExplicit = false;
    // The query decides whether there is anything to remove, so a range that includes plain text
    // or differing links is refused before any edit. Its href and title outputs are not used.
    if (!OrderTextRange(start, startOffset, end, endOffset)
        || !QueryLinkById(AStartNodeId, AStartOffset, AEndNodeId, AEndOffset, href, title, titleExplicit))
        return false;
    std::vector<THtmlNode*> links;
    if (start == end && startOffset == endOffset) {
        links.push_back(LinkOf(start));
    } else {
        std::vector<TSegment> segments;
        CollectTextSegments(FRoot.get(), start, startOffset, end, endOffset, segments);
        links = DistinctLinks(segments);
    }
    for (THtmlNode* link : links) {
        THtmlNode* parent = link->Parent;
        int index = parent->Children.IndexOf(link);
        // Extracting instead of deleting keeps the link alive while its children are moved out.
        // Each child goes in one place further on, so children x and y of a link at index 1 end up
        // at 1 and 2 in their old order. The emptied link is destroyed at the end of the pass.
        std::unique_ptr<THtmlNode> owned = parent->Children.Extract(index);
        for (auto& child : owned->Children.TakeAll())
            parent->InsertChild(index++, std::move(child));
        parent->SyntaxModified = true;
    }
    // The text nodes were moved, not copied, so the ordered start and end still name the same text
    // with the same offsets.
    AUnlinkedStartNode = start;
    AUnlinkedStartOffset = startOffset;
    AUnlinkedEndNode = end;
    AUnlinkedEndOffset = endOffset;
    AssignNodeIds(FRoot.get());
    MarkModified();
    return true;
}

}
