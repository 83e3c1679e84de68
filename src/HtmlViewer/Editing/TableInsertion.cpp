// Inserting a new table at a text position, and the caret anchors that make a loaded
// document editable everywhere: every block, list, table part and body that offers the
// caret no place gets a caret placeholder, in new structural elements where needed.

#include <string>
#include <vector>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Editing/TableGrid.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

constexpr int TableSideLimit = 63;
constexpr int TableCellLimit = 1000;

bool IsListItemOrCell(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Kind == hnElement && FastMatchText(ANode->TagName, { "li", "td", "th" });
}

bool IsCaretBlockElement(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Kind == hnElement
        && FastMatchText(ANode->TagName,
            { "address", "article", "aside", "blockquote", "caption", "center", "dd", "details", "dialog", "div",
                "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
                "header", "li", "main", "nav", "p", "pre", "section", "summary", "td", "th" });
}

bool IsInsertionPlaceholder(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Kind == hnElement && ANode->Attr(CaretPlaceholderAttribute) == "1";
}

// Something a user can edit: text (blank text too) or an atomic element, outside
// caret placeholders.
bool HasEditableContent(THtmlNode* ANode)
{
    if (ANode == nullptr || FindCaretPlaceholder(ANode) != nullptr)
        return false;
    bool found = false;
    WalkPreOrder(ANode, [&](THtmlNode* node) {
        if (found || IsInsertionPlaceholder(node))
            return false;
        if ((node->Kind == hnText && !node->Text.empty()) || IsAtomicElementNode(node))
            found = true;
        return !found;
    });
    return found;
}

// A place the caret can stand: text that is not blank, an atomic element or a caret
// placeholder, outside non-editable elements.
// Whether ANode itself offers the caret a place, its descendants aside: text that is not
// blank, an atomic element or a caret placeholder.
bool IsOwnCaretPosition(const THtmlNode* ANode)
{
    if (ANode->Kind == hnText)
        return !IsBlankText(ANode->Text);
    return IsAtomicElementNode(ANode) || IsInsertionPlaceholder(ANode);
}

bool IsCaretPlaceholderOnly(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Children.Count() == 1 && IsInsertionPlaceholder(ANode->Children[0]);
}

bool HasChildElement(const THtmlNode* ANode, std::string_view ATag)
{
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        if (ANode->Children[i]->IsTag(ATag))
            return true;
    }
    return false;
}

// One new element per tag, each inside the one before; the outermost carries the
// scaffold mark and the innermost a caret placeholder. ARoom is how many elements a parse
// still opens inside ANode: a chain and its placeholder span that do not fit are not made
// (false), since any parse of the text written would put them beside ANode.
bool AppendScaffoldChain(THtmlNode* ANode, std::initializer_list<std::string_view> ATags, int ARoom)
{
    if (static_cast<int>(ATags.size()) + 1 > ARoom)
        return false;
    THtmlNode* parent = ANode;
    bool first = true;
    for (std::string_view tag : ATags) {
        auto element = NewEditorElement(tag);
        if (first)
            element->Attributes.Add(std::string(ScaffoldMarkAttribute), "1");
        first = false;
        parent = parent->AppendChild(std::move(element));
    }
    AppendCaretPlaceholder(parent);
    ANode->SyntaxModified = true;
    return true;
}

std::unique_ptr<THtmlNode> NewTable(int AColumns, int ARows, THtmlNode*& AFirstCaret)
{
    AFirstCaret = nullptr;
    auto table = NewEditorElement("table");
    table->Attributes.Add("style", "border-collapse:collapse;width:100%");
    THtmlNode* body = table->AppendChild(NewEditorElement("tbody"));
    for (int r = 0; r < ARows; ++r) {
        THtmlNode* row = body->AppendChild(NewEditorElement("tr"));
        for (int c = 0; c < AColumns; ++c) {
            auto cell = NewEditorElement("td");
            cell->Attributes.Add("style", "border:1px solid #b7b7b7;padding:4px");
            THtmlNode* caret = AppendCaretPlaceholder(cell.get());
            if (AFirstCaret == nullptr)
                AFirstCaret = caret;
            row->AppendChild(std::move(cell));
        }
    }
    return table;
}

}

bool THtmlDomDocument::CanInsertTableById(uint64_t AReferenceNodeId, int ATextOffset, int AColumns, int ARows)
{
    if (AColumns < 1 || AColumns > TableSideLimit || ARows < 1 || ARows > TableSideLimit
        || AColumns * ARows > TableCellLimit)
        return false;
    THtmlNode* text = FindNodeById(AReferenceNodeId);
    if (text == nullptr || text->Kind != hnText || !ContainsNode(text) || ATextOffset < 0
        || ATextOffset > Utf16Size(text->Text))
        return false;
    THtmlNode* block = FindParagraphBlockOrCell(text);
    if (block == nullptr)
        return false;
    return IsListItemOrCell(block) || (block->Parent != nullptr && IsFlowContainer(block->Parent));
}

bool THtmlDomDocument::InsertTableById(uint64_t AReferenceNodeId, int ATextOffset, int AColumns, int ARows,
    THtmlNode*& ACaretNode, int& ACaretOffset)
{
    ACaretNode = nullptr;
    ACaretOffset = 0;
    if (!CanInsertTableById(AReferenceNodeId, ATextOffset, AColumns, ARows))
        return false;
    THtmlNode* text = FindNodeById(AReferenceNodeId);
    THtmlNode* block = FindParagraphBlockOrCell(text);
    THtmlNode* host = nullptr;
    int at = 0;
    const bool inItem = IsListItemOrCell(block);
    if (inItem) {
        host = block;
        THtmlNode* child = FindChildContaining(block, text);
        const int index = child != nullptr ? block->Children.IndexOf(child) : -1;
        if (index < 0)
            return false;
        at = index + 1;
        if (child == text) {
            const size_t cut = Utf16UnitsToBytes(text->Text, static_cast<size_t>(ATextOffset));
            auto rest = THtmlNode::Create(hnText);
            rest->Text = text->Text.substr(cut);
            rest->SyntaxModified = true;
            SetNodeText(text, text->Text.substr(0, cut));
            if (text->Text.empty()) {
                block->Children.Delete(index);
                at = index;
            }
            if (!rest->Text.empty())
                block->InsertChild(at, std::move(rest));
        } else {
            THtmlNode* caret = nullptr;
            auto right = SplitElementAtPosition(*this, child, text, ATextOffset, caret);
            if (right != nullptr && !HasEditableContent(right.get()))
                right.reset();
            if (!HasEditableContent(child)) {
                block->Children.Delete(index);
                at = index;
            }
            if (right != nullptr)
                block->InsertChild(at, std::move(right));
        }
        RemoveEmptyCaretPlaceholders(block);
        ClearScaffoldMarks(block);
    } else {
        host = block->Parent;
        THtmlNode* caret = nullptr;
        int caretOffset = 0;
        if (!InsertParagraphBreakById(text->NodeId, ATextOffset, text->NodeId, ATextOffset, caret, caretOffset))
            return false;
        THtmlNode* second = FindEditorParagraphBlock(caret);
        if (second == nullptr || second->Parent != host)
            return false;
        at = host->Children.IndexOf(second);
    }
    THtmlNode* firstCaret = nullptr;
    THtmlNode* table = host->InsertChild(at, NewTable(AColumns, ARows, firstCaret));
    if (inItem) {
        bool editableAfter = false;
        for (int i = host->Children.IndexOf(table) + 1; i < host->Children.Count() && !editableAfter; ++i)
            editableAfter = HasEditableContent(host->Children[i]);
        if (!editableAfter) {
            THtmlNode* paragraph = host->AppendChild(NewEditorElement("p"));
            AppendCaretPlaceholder(paragraph);
        }
    } else if (IsCaretPlaceholderOnly(block) && block->Parent == host)
        host->Children.Delete(host->Children.IndexOf(block));
    host->SyntaxModified = true;
    AssignNodeIds(host);
    MarkModified();
    ACaretNode = firstCaret;
    ACaretOffset = 0;
    return true;
}

namespace {

// An element the written text opens with a tag of its own (the writers leave out the tags
// of an implied element without attributes), which a parse counts against its depth cap.
bool OpensInParse(const THtmlNode* ANode)
{
    return ANode->Kind == hnElement && !(ANode->Implied && ANode->Attributes.Empty());
}

}

int THtmlDomDocument::EnsureEditorCaretAnchors()
{
    int added = 0;
    // Children before their parent; each node's children are taken as they stand when
    // it is first reached, so anchors added below do not enter the walk. Whether a node
    // offers the caret a place is gathered from its children as they finish (a node not
    // editable offers none, nor does anything below it), so no subtree is walked twice.
    //
    // A parse opens no element below the depth cap of 512 (the implied html, head and body
    // not counted): one deeper is put beside the deepest open element, empty, and so is
    // anything after it. A block there can hold no anchor through a parse of the text
    // written (the viewer's, and every one after an edit), which would put the span
    // beside it, its no-break space beside the span, and let the block's end tag close an
    // element around it, reshaping all that follows. Such a block offers the caret no
    // place and gets no anchor; the nearest element around it with room may. Depth counts
    // a node's element ancestors whose tags are written (an implied html, head or body
    // without attributes has none), as the parse of that text counts them.
    struct TFrame {
        THtmlNode* Node;
        bool Expanded;
        bool HasCaretPosition;
        int Depth;
        size_t Parent;
    };
    constexpr size_t NoParent = static_cast<size_t>(-1);
    std::vector<TFrame> pending { { Root(), false, false, 0, NoParent } };
    const auto finish = [&](bool AHasCaretPosition) {
        const size_t parent = pending.back().Parent;
        pending.pop_back();
        if (AHasCaretPosition && parent != NoParent)
            pending[parent].HasCaretPosition = true;
    };
    while (!pending.empty()) {
        THtmlNode* node = pending.back().Node;
        if (node == nullptr || IsNonEditableElement(node)) {
            finish(false);
            continue;
        }
        if (!pending.back().Expanded) {
            Velmora::Core::CountScanWork(1);
            pending.back().Expanded = true;
            const size_t parent = pending.size() - 1;
            const int depth = pending.back().Depth + (OpensInParse(node) ? 1 : 0);
            if (node->Kind == hnElement || node->Kind == hnDocument)
                for (int i = node->Children.Count() - 1; i >= 0; --i)
                    pending.push_back({ node->Children[i], false, false, depth, parent });
            continue;
        }
        if (node->Kind != hnElement && node->Kind != hnDocument) {
            finish(IsOwnCaretPosition(node));
            continue;
        }
        if (pending.back().HasCaretPosition || IsOwnCaretPosition(node)) {
            finish(true);
            continue;
        }
        // The elements a parse still opens inside the node.
        const int room = MaxOpenElementDepth - pending.back().Depth - (OpensInParse(node) ? 1 : 0);
        if (IsCaretBlockElement(node)) {
            if (room < 1) {
                finish(false);
                continue;
            }
            AppendCaretPlaceholder(node);
            node->SyntaxModified = true;
            ++added;
            finish(true);
            continue;
        }
        // Every scaffold ends in a caret placeholder; a node left as it is offers none.
        const std::string& tag = node->TagName;
        bool anchored = true;
        if (node->Kind == hnDocument) {
            if (HasChildElement(node, "html"))
                anchored = false;
            else
                anchored = AppendScaffoldChain(node, { "p" }, room);
        } else if (FastMatchText(tag, { "ul", "ol" }))
            anchored = AppendScaffoldChain(node, { "li" }, room);
        else if (FastSameText(tag, "dl"))
            anchored = AppendScaffoldChain(node, { "dd" }, room);
        else if (FastSameText(tag, "table"))
            anchored = AppendScaffoldChain(node, { "tbody", "tr", "td" }, room);
        else if (FastSameText(tag, "thead"))
            anchored = AppendScaffoldChain(node, { "tr", "th" }, room);
        else if (FastMatchText(tag, { "tbody", "tfoot" }))
            anchored = AppendScaffoldChain(node, { "tr", "td" }, room);
        else if (FastSameText(tag, "tr")) {
            if (IsSpannedEmptyTableRow(node))
                anchored = false;
            else
                anchored = AppendScaffoldChain(node, { "td" }, room);
        } else if (FastSameText(tag, "body"))
            anchored = AppendScaffoldChain(node, { "p" }, room);
        else if (FastSameText(tag, "html")) {
            if (HasChildElement(node, "body"))
                anchored = false;
            else
                anchored = AppendScaffoldChain(node, { "body", "p" }, room);
        } else
            anchored = false;
        finish(anchored);
        if (anchored)
            ++added;
    }
    // The walk's stack (as wide as the widest run of siblings) goes before the numbering
    // grows the node index: the two are not held at once.
    std::vector<TFrame>().swap(pending);
    if (added > 0) {
        AssignNodeIds(Root());
        MarkModified();
    }
    return added;
}

}
