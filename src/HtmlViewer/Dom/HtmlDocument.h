#pragma once

// The tree of one HTML text with the text it was parsed from, a modification state and
// an index from node ids to nodes.
//
// Node ids: a node the parser makes from the source gets
//   (number of "<" at or before its first character) * 8 + kind ordinal + 1,
// so parsing the same text again, in either parser mode, gives it the same id. Nodes
// without a source position (the root, implied elements, nodes made by edits) get
// counter ids above every source id: the counter starts at (L + 1) * 8 + 7, L being
// the length of the source in UTF-16 code units. Id 0 never names a node.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Dom/NodeIndex.h"
#include "HtmlViewer/Editing/EditorTypes.h"

namespace HtmlViewer {

class THtmlDomDocument {
public:
    // Takes ownership of ARoot and numbers every node that has no id yet.
    THtmlDomDocument(std::string AOriginalHtml, std::unique_ptr<THtmlNode> ARoot);
    ~THtmlDomDocument();
    THtmlDomDocument(const THtmlDomDocument&) = delete;
    THtmlDomDocument& operator=(const THtmlDomDocument&) = delete;

    // Full-fidelity parse of AHtml.
    static std::unique_ptr<THtmlDomDocument> Parse(std::string_view AHtml);

    bool Modified() const { return FModified; }
    const std::string& OriginalHtml() const { return FOriginalHtml; }
    uint64_t Revision() const { return FRevision; }
    THtmlNode* Root() const { return FRoot.get(); }
    uint64_t NextNodeId() const { return FNextNodeId; }

    // nil for 0 and for ids not in the index. The index is kept current as nodes are
    // numbered and freed, so a look-up costs O(1) after any edit.
    THtmlNode* FindNodeById(uint64_t ANodeId);
    // How often the index was rebuilt by a walk of the whole tree.
    uint64_t NodeIndexRebuildCount() const { return FNodeIndexRebuilds; }

    void MarkModified();
    void TouchNode(THtmlNode* ANode);
    // Sets (an empty value removes) an attribute of an element; the name is trimmed
    // and lower-cased. Setting the value it already has changes nothing.
    void SetAttribute(THtmlNode* ANode, std::string_view AName, std::string_view AValue);
    void RemoveAttribute(THtmlNode* ANode, std::string_view AName);
    // Text, comment, doctype and raw-text nodes only, and only when the text differs.
    void SetNodeText(THtmlNode* ANode, std::string_view AText);

    // Serialisation.
    std::string ToHtml() const;
    // ToHtml of a modified document into a string of ACapacity bytes from the start, every
    // node then numbered with the id the parse of that text gives it (see above): a tree
    // kept after an edit names its nodes as a viewer that lays out its HTML names them.
    // Renumbers every node and stands modified.
    std::string ToHtmlNumberedAsItsParse(size_t ACapacity);
    std::string ToHtmlForExport() const;
    std::string ToHtmlForDocumentExport() const;
    bool TryGetSerializedTextNodeSpan(uint64_t ANodeId, std::string& AHtml, int& AStart, int& ALength);

    // Editing positions.
    std::vector<THtmlNode*> EditableTextNodes() const;
    // A node's position among the non-empty text nodes (-1 for an empty one or another node).
    int EditableTextNodeLogicalIndex(uint64_t ANodeId) const;
    // The logical text order (HtmlViewer/Editing/LogicalText.h), the one the viewer's
    // logical text ranges count in, and a node's position in it (-1 for a node outside it).
    std::vector<THtmlNode*> LogicalTextNodes() const;
    int LogicalTextNodeIndex(uint64_t ANodeId) const;
    bool NormalizeEditorRangeById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        uint64_t& ANormalizedStartNodeId, int& ANormalizedStartOffset, uint64_t& ANormalizedEndNodeId,
        int& ANormalizedEndOffset);

    // The same, answering the resolved nodes of this document (both non-nil on success).
    bool ResolveEditorRangeById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlNode*& AStartNode, int& AStartOffsetOut, THtmlNode*& AEndNode, int& AEndOffsetOut);

    // Common editing steps.
    bool ReplaceTextRange(THtmlNode* AStartNode, int AStartOffset, THtmlNode* AEndNode, int AEndOffset,
        std::string_view AReplacement);
    bool ReplaceTextRangeById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        std::string_view AReplacement);
    THtmlNode* EnsureEditableTextNode(THtmlNode* AReferenceNode);

    // Range replacement. True when the document changed and a caret was produced; the
    // caret is a node of this document and an offset in it (UTF-16 units for text).
    // Replaces a whole atomic element (offsets 0 and 1) by text, or puts text at the
    // collapsed position before (0) or after (1) it.
    bool ReplaceObjectRangeById(uint64_t ANodeId, int AStartOffset, int AEndOffset, std::string_view AReplacement,
        THtmlNode*& ACaretNode, int& ACaretOffset);
    // Replaces any editor range by plain text, joining the paragraphs at both ends.
    bool ReplaceEditorRangeById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        std::string_view AReplacement, THtmlNode*& ACaretNode, int& ACaretOffset);

    // Enter: splits the paragraph, list item or simple cell at the caret (a non-empty
    // range is deleted first); in an empty list item it leaves the list.
    bool InsertParagraphBreakById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlNode*& ACaretNode, int& ACaretOffset);
    // Shift+Enter: a br at the caret.
    bool InsertLineBreakById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlNode*& ACaretNode, int& ACaretOffset);

    // Links over text positions. Query: the link under the caret, or the one link all
    // of the range lies in. Set: wraps each selected piece of text (or, at a caret,
    // inserts the target as the link text), or changes the links already there.
    // Remove: unwraps every link the range touches, whole.
    bool QueryLinkById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        std::string& AHref, std::string& ATitle, bool& ATitleExplicit);
    bool CanSetLinkById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset);
    bool SetLinkById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        std::string_view AHref, std::string_view ATitle, bool AUseTitle, THtmlNode*& ALinkedStartNode,
        int& ALinkedStartOffset, THtmlNode*& ALinkedEndNode, int& ALinkedEndOffset);
    bool RemoveLinkById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlNode*& AUnlinkedStartNode, int& AUnlinkedStartOffset, THtmlNode*& AUnlinkedEndNode,
        int& AUnlinkedEndOffset);

    // Tab outside lists and cells: a tab span at the caret (a position below 8 px
    // writes no stop position).
    bool InsertTabById(uint64_t ANodeId, int ATextOffset, float APositionPx, THtmlEditorTabAlignment AAlignment,
        THtmlEditorTabLeader ALeader,
        THtmlNode*& ACaretNode, int& ACaretOffset);
    bool InsertTabById(uint64_t ANodeId, int ATextOffset, float APositionPx, THtmlEditorTabAlignment AAlignment,
        THtmlNode*& ACaretNode, int& ACaretOffset);
    bool InsertDefaultTabById(uint64_t ANodeId, int ATextOffset, THtmlNode*& ACaretNode, int& ACaretOffset);
    // Tab and Shift+Tab in list items (indent, outdent) and table cells (next or
    // previous cell, a new row after the last cell). True when the key was handled.
    bool HandleStructuralTabById(uint64_t ANodeId, int ATextOffset, bool ABackwards, THtmlNode*& ACaretNode,
        int& ACaretOffset, bool& ADocumentChanged);

    // Deletion at a collapsed text caret: Backspace (ABackwards) or Delete.
    bool DeleteAtById(uint64_t ANodeId, int ATextOffset, bool ABackwards, THtmlNode*& ACaretNode, int& ACaretOffset);

    // Paragraph formatting over the paragraphs an editor range touches; true when the
    // document changed. Values out of range are refused and change nothing.
    bool ApplyParagraphAlignmentById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlEditorParagraphAlignment AAlignment);
    bool ApplyParagraphLineHeightById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        float ALineHeight);
    bool ApplyParagraphSpacingById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx);
    bool ApplyParagraphLayoutById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx, float ALeftIndentPx, float ARightIndentPx,
        float AFirstLineIndentPx);
    bool AdjustParagraphLineHeightById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        float ADelta);
    bool AdjustParagraphIndentById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        int ADeltaPx);

    // Inline formats over text positions. The query answers whether some and whether
    // every piece of the range shows the format; the applying commands move each piece
    // into a span of its own whose style carries the declarations, and give back the
    // formatted text (offset 0 of the first piece to the end of the last).
    bool QueryInlineFormatById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlEditorInlineFormat AFormat, bool& AAnyFormatted, bool& AAllFormatted);
    bool ApplyInlineFormatById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlEditorInlineFormat AFormat, bool AEnabled, THtmlNode*& AFormattedStartNode, int& AFormattedStartOffset,
        THtmlNode*& AFormattedEndNode, int& AFormattedEndOffset);
    bool ApplyInlineFormatById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlEditorInlineFormat AFormat, bool AEnabled, bool AForce, THtmlNode*& AFormattedStartNode,
        int& AFormattedStartOffset, THtmlNode*& AFormattedEndNode, int& AFormattedEndOffset);
    bool ApplyCharacterStyleById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        const THtmlEditorCharacterStyle& AStyle, THtmlNode*& AFormattedStartNode, int& AFormattedStartOffset,
        THtmlNode*& AFormattedEndNode, int& AFormattedEndOffset);

    // Paragraph styles: the tag of the paragraphs of the range.
    bool QueryParagraphStyleById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlEditorParagraphStyle& AStyle);
    bool ApplyParagraphStyleById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlEditorParagraphStyle AStyle);

    // Lists over the paragraphs of the range: queries answer true when the answer is
    // valid, commands when the document changed.
    bool QueryListKindById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlEditorListKind& AListKind);
    bool ToggleListById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlEditorListKind AListKind);
    bool QueryListStyleById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlEditorListStyle& AListStyle);
    bool SetListStyleById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        THtmlEditorListStyle AListStyle);
    bool QueryOrderedListStartById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        int& AStart, bool& AExplicit, bool& AReversed);
    bool SetOrderedListStartById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        int AStart);

    // Images and floating objects. An image is addressed by its img element or by a
    // picture holding one; sizes and positions are CSS pixels within +-32767. The layout
    // of an object is kept in data-vel-object-* attributes and mirrored as declarations
    // of its style attribute.
    bool QueryImageById(uint64_t ANodeId, std::string& ASource, std::string& AAltText, int& AWidthPx,
        int& AHeightPx, bool& AWidthExplicit, bool& AHeightExplicit);
    bool SetImagePropertiesById(uint64_t ANodeId, std::string_view AAltText, int AWidthPx, int AHeightPx,
        bool AUseExplicitSize);
    bool QueryImageObjectLayoutById(uint64_t ANodeId, THtmlEditorObjectLayout& ALayout);
    bool ImageIsInsideTableCellById(uint64_t ANodeId);
    bool SetImageObjectLayoutById(uint64_t ANodeId, const THtmlEditorObjectLayout& ALayout);
    bool OffsetImageById(uint64_t ANodeId, float ADeltaX, float ADeltaY);
    // The text box (data-vel-object-kind="textbox") at or around the node; 0 when none.
    uint64_t ResolveEditableObjectNodeId(uint64_t ANodeId);
    bool SetEditableObjectGeometryById(uint64_t ANodeId, int AWidthPx, int AHeightPx, float ADeltaX, float ADeltaY,
        bool ASetSize);
    bool CanInsertImageById(uint64_t AReferenceNodeId, int ATextOffset);
    bool InsertImageById(uint64_t AReferenceNodeId, int ATextOffset, std::string_view ASource,
        std::string_view AAltText, int AWidthPx, int AHeightPx, THtmlNode*& ACaretNode, int& ACaretOffset);

    // Paste over an editor range. Plain text: every line ending starts a new paragraph,
    // and AStyle (when not empty) formats the inserted text. HTML: the fragment is parsed,
    // sanitised and merged (inline content spliced into the paragraph, blocks between its
    // halves). A later step that fails leaves the earlier ones in place.
    bool ReplaceEditorRangeWithPlainTextById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
        int AEndOffset, std::string_view AReplacement, const THtmlEditorCharacterStyle& AStyle,
        THtmlNode*& ACaretNode, int& ACaretOffset);
    bool ReplaceEditorRangeWithHtmlFragmentById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
        int AEndOffset, std::string_view AHtmlFragment, THtmlNode*& ACaretNode, int& ACaretOffset);

    // The HTML of a forward selection: the smallest subtree holding it, cut to what it
    // covers. Without APreserveContainer a block container of the selection is left
    // out and only its selected content is written. The document is not changed.
    bool SerializeEditorRangeFragmentById(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId,
        int AEndOffset, std::string& AHtmlFragment, bool APreserveContainer);

    // Tables. A new bordered table at a text position: inside a list item or cell it
    // goes into it, beside a paragraph between the paragraph's two halves; the caret
    // lands in its first cell. 1 .. 63 columns and rows, at most 1000 cells.
    bool CanInsertTableById(uint64_t AReferenceNodeId, int ATextOffset, int AColumns, int ARows);
    bool InsertTableById(uint64_t AReferenceNodeId, int ATextOffset, int AColumns, int ARows,
        THtmlNode*& ACaretNode, int& ACaretOffset);
    // Gives every block, list, table part and body without a caret position a caret
    // placeholder (in new, scaffold-marked elements where structure is missing); the
    // number of anchors added. 0 leaves the document and its Revision as they were.
    int EnsureEditorCaretAnchors();
    // Commands on the table around the reference node, honouring rowspan and colspan;
    // tables whose grid is not regular are refused. The caret goes to offset 0 of the
    // returned node.
    bool CanSetTableColumnWidthById(uint64_t AReferenceNodeId);
    bool SetTableColumnWidthById(uint64_t AReferenceNodeId, int AWidthPx);
    bool CanInsertTableRowById(uint64_t AReferenceNodeId, bool ABefore);
    bool InsertTableRowById(uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode, int& ACaretOffset);
    bool CanDeleteTableRowById(uint64_t AReferenceNodeId);
    bool DeleteTableRowById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int& ACaretOffset);
    bool CanInsertTableColumnById(uint64_t AReferenceNodeId, bool ABefore);
    bool InsertTableColumnById(uint64_t AReferenceNodeId, bool ABefore, THtmlNode*& ACaretNode, int& ACaretOffset);
    bool CanDeleteTableColumnById(uint64_t AReferenceNodeId);
    bool DeleteTableColumnById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int& ACaretOffset);
    // The rectangle spanned by the cells of the two nodes; cells sticking out of it refuse.
    bool CanMergeTableCellsById(uint64_t AStartNodeId, uint64_t AEndNodeId);
    bool MergeTableCellsById(uint64_t AStartNodeId, uint64_t AEndNodeId, THtmlNode*& ACaretNode, int& ACaretOffset);
    bool CanSplitTableCellById(uint64_t AReferenceNodeId);
    bool SplitTableCellById(uint64_t AReferenceNodeId, THtmlNode*& ACaretNode, int& ACaretOffset);

    // Used by the editing commands: numbering of new nodes (which enters them in the
    // index), membership, and a full rebuild of the index.
    void AssignNodeIds(THtmlNode* ANode);
    // Numbers one new node alone (not its subtree), for commands that know which nodes
    // they made: the nodes they only moved keep their ids and index entries.
    void AssignNodeId(THtmlNode* ANode);
    bool ContainsNode(const THtmlNode* ANode) const;
    void RebuildNodeIndex();
    void MarkTextModified();
    // Resolves one editor position to a leaf (text node or atomic element).
    bool NormalizeEditorPosition(uint64_t ANodeId, int AOffset, THtmlNode*& ANode, int& AOffsetOut);
    // Puts two text positions of this document into document order.
    bool OrderTextRange(THtmlNode*& AStartNode, int& AStartOffset, THtmlNode*& AEndNode, int& AEndOffset) const;

private:
    bool CollectEditorParagraphs(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        std::vector<THtmlNode*>& AParagraphs);
    bool ApplyParagraphDeclaration(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        std::string_view AProperty, std::string_view AValue);
    bool CollectListParagraphs(uint64_t AStartNodeId, int AStartOffset, uint64_t AEndNodeId, int AEndOffset,
        std::vector<THtmlNode*>& AItems);

    bool FModified = false;
    uint64_t FNextNodeId = 0;
    // Declared before the tree: the nodes leave the index as the tree is freed.
    THtmlNodeIndex FNodeIndex;
    uint64_t FNodeIndexRebuilds = 0;
    std::string FOriginalHtml;
    uint64_t FRevision = 0;
    std::unique_ptr<THtmlNode> FRoot;
};

// Full-fidelity parse; the caller owns the result.
std::unique_ptr<THtmlDomDocument> ParseHtmlDocument(std::string_view AHtml);

}
