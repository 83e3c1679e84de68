#pragma once

// The editing model behind the WYSIWYG HTML editor: one parsed HTML document changed by
// node id and text offset, with the HTML the editor shows (EditingHtml, cached per
// revision and patched in place while the user types), the HTML handed out for sending
// and saving (Html, DocumentHtml), a modified flag, a revision counter and an undo and
// redo history of HTML snapshots.
//
// Most edits serialise the document and parse that text again, so that node ids are
// those any fresh parse of the same text gives; positions are carried across such a
// re-parse by their index among the non-empty editable text nodes. Plain typing into one
// text node skips both and splices the escaped character into the cache.
//
// Texts are UTF-8; offsets count UTF-16 code units, as the document's do. The edits take
// their range by value, so a caller may pass the same variable as range and result.

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditorTypes.h"
#include "HtmlViewer/Text/Selection.h"
#include "velRichEditor/Model/EditorModel.h"
#include "velRichEditor/Model/HtmlTabStops.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velRichEditor {

using HtmlViewer::THtmlTextSourceRange;

enum class TVelHtmlTableCommand : std::uint8_t {
  vhtcInsertRowBefore, vhtcInsertRowAfter, vhtcDeleteRow, vhtcInsertColumnBefore, vhtcInsertColumnAfter,
  vhtcDeleteColumn, vhtcMergeCells, vhtcSplitCell
};

struct TVelHtmlHistoryEntry {
  // Shares the cached editing HTML it was taken from (implicitly shared bytes).
  QByteArray BeforeHtml;
  QByteArray AfterHtml;
  bool AfterHtmlDeferred = true;
  THtmlTextSourceRange BeforeSelection;
  THtmlTextSourceRange AfterSelection;
  std::int32_t BeforeSelectionTextNodeIndex = -1;
  std::int32_t AfterSelectionTextNodeIndex = -1;
  // The ends of a selection that is not a caret, by their index among the non-empty text
  // nodes: an edit that kept its tree without a re-parse leaves ids that the parse of the
  // snapshot does not give.
  std::int32_t BeforeRangeStartIndex = -1;
  std::int32_t BeforeRangeEndIndex = -1;
  std::int32_t AfterRangeStartIndex = -1;
  std::int32_t AfterRangeEndIndex = -1;
  bool BeforeModified = false;
  bool AfterModified = false;
  bool CoalescibleTextInput = false;
  std::uint64_t TextInputTick = 0;
};

// The blocks an edit changed, for the surface to lay out alone: their HTML inside their
// ancestors' tags, and the first and last text node (ids before the edit) of the blocks
// they take the place of. Inside a quote or a division the unchanged paragraphs around
// them come along, so that their container is laid out as long as it is in the document
// (a short one is laid out as a box of its own); the last text node of the paragraphs in
// front and the first of those behind name where the changed ones begin and end.
struct TVelHtmlLayoutFragment {
  std::string Html;
  std::uint64_t FirstNodeId = 0;
  std::uint64_t LastNodeId = 0;
  std::uint64_t ContextBeforeNodeId = 0;
  std::uint64_t ContextAfterNodeId = 0;
  bool Empty() const { return Html.empty(); }
};

struct TVelHtmlLinkProperties {
  QString Href;
  QString Title;
  bool TitleExplicit = false;
};

struct TVelHtmlImageProperties {
  std::uint64_t NodeId = 0;
  QString Source;
  QString AltText;
  std::int32_t WidthPx = 0;
  std::int32_t HeightPx = 0;
  bool WidthExplicit = false;
  bool HeightExplicit = false;
  bool InTableLayout = false;
  TVelEditorObjectLayout Layout;
};

class TVelHtmlDocumentModel {
public:
  // Monotonic milliseconds; steady_clock unless one is given.
  using TTickSource = std::function<std::uint64_t()>;
  static constexpr int kHistoryLimit = 128;
  static constexpr std::uint64_t kCoalesceWindowMs = 1500;

  explicit TVelHtmlDocumentModel(TTickSource ATicks = {});
  ~TVelHtmlDocumentModel();
  TVelHtmlDocumentModel(const TVelHtmlDocumentModel&) = delete;
  TVelHtmlDocumentModel& operator=(const TVelHtmlDocumentModel&) = delete;

  void LoadHtml(const QString& AHtml);
  void Clear();

  // A load whose parse runs elsewhere (a long body on a worker): BeginLoad takes the text
  // and gives its document up; until FinishLoad hands the parse over, the model holds no
  // document (every edit and query answers False), Html answers the text as it came and
  // LoadPending holds. FinishLoad takes a ParsedEditingDocument of that text (with its
  // editing HTML, when the worker wrote it out) if ARevision is still the revision
  // BeginLoad gave; a load, a clear or another BeginLoad since leaves it unused (False).
  // The revision stays: the document is the one the text stood for.
  struct TParsedLoad {
    std::unique_ptr<HtmlViewer::THtmlDomDocument> Document;
    QByteArray EditingHtml;
    std::uint64_t ParseCount = 0;
    std::uint64_t SerializationCount = 0;
  };
  // The document given way is handed back, for the caller to free where it costs no turn.
  [[nodiscard]] std::unique_ptr<HtmlViewer::THtmlDomDocument> BeginLoad(const QString& AHtml);
  bool FinishLoad(std::uint64_t ARevision, TParsedLoad&& AParsed);
  bool LoadPending() const { return FLoadPending; }
  // The parse LoadHtml does, on any thread: the document of the text with the editor's
  // caret anchors, and (AWithEditingHtml, or always once an anchor was added) its editing
  // HTML as EditingHtml gives it.
  static TParsedLoad ParsedEditingDocument(std::string_view AHtml, bool AWithEditingHtml);

  HtmlViewer::THtmlDomDocument* Document() const { return FDocument.get(); }
  bool HasDocument() const { return FDocument != nullptr; }
  // The HTML the editor shows: the document's serialisation, anchored for the caret.
  const QByteArray& EditingHtml();
  // Without an edit since loading (and while a load is pending), the loaded text as it
  // came; afterwards the export form (no placeholders, scaffolds or editor-only attributes).
  QString Html() const;
  // The export form that keeps the floating-object attributes.
  QString DocumentHtml() const;
  const QString& OriginalHtml() const { return FOriginalHtml; }
  bool Modified() const { return FModified; }
  std::uint64_t Revision() const { return FRevision; }
  bool CanUndo() const { return !FUndoStack.empty(); }
  bool CanRedo() const { return !FRedoStack.empty(); }
  int UndoCount() const { return static_cast<int>(FUndoStack.size()); }
  int RedoCount() const { return static_cast<int>(FRedoStack.size()); }
  const std::deque<TVelHtmlHistoryEntry>& UndoEntries() const { return FUndoStack; }
  bool LastTextEditNormalizedLeadingSpace() const { return FLastTextEditNormalizedLeadingSpace; }
  // Whether the last text edit also rewrote text beside what was typed (a no-break space
  // that held a typed space's place turned back into a space): the view is loaded anew.
  bool LastTextEditRewroteNeighbour() const { return FLastTextEditRewroteNeighbour; }
  TVelHtmlTabStops& TabStops() { return FTabStops; }
  void SetTabStops(const TVelHtmlTabStops& AStops) { FTabStops.Assign(AStops); }

  // How often the whole document was serialised or parsed (the keystroke path does neither).
  std::uint64_t SerializationCount() const { return FSerializationCount; }
  std::uint64_t ParseCount() const { return FParseCount; }
  // Whether EditingHtml would answer from its cache, without serialising the document.
  bool EditingHtmlCurrent() const { return !FDocument || (FCacheValid && FCacheRevision == FRevision); }

  HtmlViewer::THtmlNode* FindNodeById(std::uint64_t ANodeId) const;
  bool NormalizeSourceRange(THtmlTextSourceRange ARange, THtmlTextSourceRange& ANormalized) const;
  bool RebaseSelectionAfterIncrementalEdit(THtmlTextSourceRange ARange, THtmlTextSourceRange& ARebased);
  // Serialises and parses the document again; Revision and Modified stay.
  void ReparseDocument();

  bool Undo(THtmlTextSourceRange& ACaretRange);
  bool Redo(THtmlTextSourceRange& ACaretRange);

  // Text edits. A single space typed at a paragraph start or behind a space becomes a
  // no-break space; text with a line break takes the plain-text path.
  bool ReplaceTextRange(THtmlTextSourceRange ARange, const QString& AReplacement);
  bool ReplaceTextRange(THtmlTextSourceRange ARange, const QString& AReplacement,
      THtmlTextSourceRange& ACaretRange);
  bool ReplaceTextRange(THtmlTextSourceRange ARange, const QString& AReplacement,
      HtmlViewer::THtmlEditorInlineFormats ADefinedFormats, HtmlViewer::THtmlEditorInlineFormats AEnabledFormats,
      THtmlTextSourceRange& ACaretRange);
  bool ReplaceTextRange(THtmlTextSourceRange ARange, const QString& AReplacement,
      const HtmlViewer::THtmlEditorCharacterStyle& AStyle, THtmlTextSourceRange& ACaretRange);
  // The text a replacement inserts: a single space at a caret at a text start or behind a
  // space becomes a no-break space, so that it stays visible.
  QString PrepareTextReplacement(THtmlTextSourceRange ARange, const QString& AReplacement) const;
  // A typed character: one the next keystroke at the caret may join in its history entry.
  bool ReplaceTextInputRange(THtmlTextSourceRange ARange, const QString& AReplacement,
      const HtmlViewer::THtmlEditorCharacterStyle& AStyle, THtmlTextSourceRange& ACaretRange);
  // Replaces several non-empty ranges in document order (they may touch, not overlap) in one
  // step: one snapshot, one re-parse, one history entry. The number replaced; 0 changes nothing.
  int ReplaceTextRanges(const std::vector<THtmlTextSourceRange>& ARanges, const QString& AReplacement,
      THtmlTextSourceRange ABeforeSelection, THtmlTextSourceRange& ACaretRange);
  // Inserts a sanitised HTML fragment in place of the range.
  bool ReplaceHtmlFragment(THtmlTextSourceRange ARange, const QString& AHtmlFragment,
      THtmlTextSourceRange& ACaretRange);
  // The same, with the changed blocks for the surface to lay out when the edit stayed
  // inside paragraphs of one parent: the caret as the edit left it, without a re-parse (as
  // InsertParagraphBreak with a fragment). Without a fragment the caret is rebased.
  bool ReplaceHtmlFragment(THtmlTextSourceRange ARange, const QString& AHtmlFragment,
      THtmlTextSourceRange& ACaretRange, TVelHtmlLayoutFragment& ALayoutFragment);
  bool SerializeHtmlFragment(THtmlTextSourceRange ARange, QString& AHtmlFragment);
  bool InsertParagraphBreak(THtmlTextSourceRange ARange, THtmlTextSourceRange& ACaretRange);
  bool InsertLineBreak(THtmlTextSourceRange ARange, THtmlTextSourceRange& ACaretRange);
  // At a caret: the HTML of the touched blocks (or their table) for the surface to lay out,
  // and the caret in the document as the break left it, without a re-parse; the surface
  // calls RebaseSelectionAfterIncrementalEdit once it has laid the change out. Without a
  // fragment the caret is rebased as after any edit.
  // A break in a paragraph inside a quote or a division hands the split paragraphs to the
  // surface in ABlocksFragment instead (as ReplaceHtmlFragment does), when asked for: the
  // HTML of the touched blocks would be the whole quote.
  bool InsertParagraphBreak(THtmlTextSourceRange ARange, THtmlTextSourceRange& ACaretRange,
      std::string& ALayoutFragmentHtml, TVelHtmlLayoutFragment* ABlocksFragment = nullptr);
  bool InsertLineBreak(THtmlTextSourceRange ARange, THtmlTextSourceRange& ACaretRange,
      std::string& ALayoutFragmentHtml, TVelHtmlLayoutFragment* ABlocksFragment = nullptr);
  bool DeleteAt(THtmlTextSourceRange ARange, bool ABackwards, THtmlTextSourceRange& ACaretRange);
  // The same, with the changed paragraphs for the surface to lay out when the deletion
  // stayed inside the paragraph at the caret and the one it joined (the caret as the
  // deletion left it, without a re-parse). Without a fragment the caret is rebased.
  bool DeleteAt(THtmlTextSourceRange ARange, bool ABackwards, THtmlTextSourceRange& ACaretRange,
      TVelHtmlLayoutFragment& ALayoutFragment);

  // Objects and formatting. Every refused argument answers False before anything changes.
  bool InsertImage(THtmlTextSourceRange ARange, const QString& ASource, const QString& AAltText,
      int AWidthPx, int AHeightPx, THtmlTextSourceRange& ACaretRange);
  bool QueryImage(THtmlTextSourceRange ARange, TVelHtmlImageProperties& AProperties);
  bool SetImageProperties(THtmlTextSourceRange ARange, const QString& AAltText, int AWidthPx, int AHeightPx,
      bool AUseExplicitSize, THtmlTextSourceRange& AImageRange);
  // Width and height of the layout are not passed: the image's own size rules.
  bool SetImageObjectLayout(THtmlTextSourceRange ARange, const TVelEditorObjectLayout& ALayout,
      THtmlTextSourceRange& AImageRange);
  // Moves an image to a caret outside itself.
  bool MoveImage(THtmlTextSourceRange AImageRange, THtmlTextSourceRange ATargetRange,
      THtmlTextSourceRange& ACaretRange);
  bool SetLink(THtmlTextSourceRange ARange, const QString& AHref, const QString& ATitle, bool AUseTitle,
      THtmlTextSourceRange& ALinkedRange);
  bool RemoveLink(THtmlTextSourceRange ARange, THtmlTextSourceRange& AUnlinkedRange);
  bool OffsetImage(THtmlTextSourceRange AImageRange, float ADeltaX, float ADeltaY,
      THtmlTextSourceRange& AUpdatedRange);
  // Size and position of a text box; one history entry without selection, no re-parse.
  bool UpdateEditableObjectGeometry(std::uint64_t ANodeId, int AWidthPx, int AHeightPx, float ADeltaX,
      float ADeltaY, bool ASetSize);
  bool InsertTable(THtmlTextSourceRange ARange, int AColumns, int ARows, THtmlTextSourceRange& ACaretRange);
  bool CanExecuteTableCommand(THtmlTextSourceRange ARange, TVelHtmlTableCommand ACommand);
  bool ExecuteTableCommand(THtmlTextSourceRange ARange, TVelHtmlTableCommand ACommand,
      THtmlTextSourceRange& ACaretRange);
  // Tab: list indent, next cell, else a tab to the next stop after the line position
  // (a negative position consults no stop). Moving to another cell changes nothing else.
  bool HandleTab(THtmlTextSourceRange ARange, bool ABackwards, THtmlTextSourceRange& ACaretRange);
  bool HandleTabAtPosition(THtmlTextSourceRange ARange, bool ABackwards, float ACurrentLinePositionPx,
      THtmlTextSourceRange& ACaretRange);
  bool SetInlineFormat(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorInlineFormat AFormat,
      bool AEnabled, THtmlTextSourceRange& AFormattedRange, bool AForce = false);
  // The same, with the changed blocks as ReplaceHtmlFragment gives them.
  bool SetInlineFormat(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorInlineFormat AFormat, bool AEnabled,
      THtmlTextSourceRange& AFormattedRange, bool AForce, TVelHtmlLayoutFragment& ALayoutFragment);
  bool SetParagraphStyle(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorParagraphStyle AStyle,
      THtmlTextSourceRange& AFormattedRange);
  bool ToggleList(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorListKind AListKind,
      THtmlTextSourceRange& AFormattedRange);
  bool SetListStyle(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorListStyle AListStyle,
      THtmlTextSourceRange& AFormattedRange);

  bool SetCharacterStyle(THtmlTextSourceRange ARange, const HtmlViewer::THtmlEditorCharacterStyle& AStyle,
      THtmlTextSourceRange& AFormattedRange);
  bool SetParagraphAlignment(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorParagraphAlignment AAlignment,
      THtmlTextSourceRange& AFormattedRange);
  bool SetParagraphLineHeight(THtmlTextSourceRange ARange, float ALineHeight, THtmlTextSourceRange& AFormattedRange);
  bool SetParagraphSpacing(THtmlTextSourceRange ARange, float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx,
      THtmlTextSourceRange& AFormattedRange);
  bool SetParagraphLayout(THtmlTextSourceRange ARange, const TVelEditorParagraphLayout& ALayout,
      THtmlTextSourceRange& AFormattedRange);
  bool AdjustParagraphLineHeight(THtmlTextSourceRange ARange, float ADelta, THtmlTextSourceRange& AFormattedRange);
  bool AdjustParagraphIndent(THtmlTextSourceRange ARange, int ADeltaPx, THtmlTextSourceRange& AFormattedRange);
  bool SetOrderedListStart(THtmlTextSourceRange ARange, int AStart, THtmlTextSourceRange& AFormattedRange);
  bool InsertTabStop(THtmlTextSourceRange ARange, float APositionPx, HtmlViewer::THtmlEditorTabAlignment AAlignment,
      HtmlViewer::THtmlEditorTabLeader ALeader, THtmlTextSourceRange& ACaretRange);
  bool SetTableColumnWidth(THtmlTextSourceRange ARange, int AWidthPx, THtmlTextSourceRange& ACaretRange);

  // Queries: False without a document or a range that does not normalise.
  bool CanInsertImage(THtmlTextSourceRange ARange) const;
  bool CanSetLink(THtmlTextSourceRange ARange) const;
  bool CanInsertTable(THtmlTextSourceRange ARange, int AColumns, int ARows) const;
  bool CanSetTableColumnWidth(THtmlTextSourceRange ARange) const;
  bool QueryInlineFormat(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorInlineFormat AFormat,
      bool& AAnyFormatted, bool& AAllFormatted) const;
  bool QueryParagraphStyle(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorParagraphStyle& AStyle) const;
  bool QueryListKind(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorListKind& AListKind) const;
  bool QueryListStyle(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorListStyle& AListStyle) const;
  bool QueryOrderedListStart(THtmlTextSourceRange ARange, int& AStart, bool& AExplicit, bool& AReversed) const;
  bool QueryLink(THtmlTextSourceRange ARange, TVelHtmlLinkProperties& AProperties) const;

private:
  struct TSnapshot {
    QByteArray BeforeHtml;
    THtmlTextSourceRange Selection;
    bool BeforeModified = false;
    int TextNodeIndex = -1;
    int RangeStartIndex = -1;
    int RangeEndIndex = -1;
  };

  std::unique_ptr<HtmlViewer::THtmlDomDocument> ParseCounted(std::string_view AHtml);
  // The editing HTML a load wrote out, as the cache of the revision the load gave.
  void TakeLoadedEditingHtml(QByteArray&& AHtml);
  void InvalidateCache();
  // What every new load starts with, whether its document comes now or later: the text
  // kept as the original, no cache, no history, unmodified, a new revision.
  void StartNewLoad(const QString& AHtml);
  void AnchorDocument();
  void MarkChanged();
  int SelectionTextNodeIndex(THtmlTextSourceRange ARange) const;
  bool CanCoalesceTextInput(THtmlTextSourceRange ARange) const;
  void PushHistory(const QByteArray& ABeforeHtml, const THtmlTextSourceRange& ABeforeSelection,
      const THtmlTextSourceRange& AAfterSelection, bool ABeforeModified, int ABeforeIndex, bool ACoalescible,
      int ABeforeRangeStart = -1, int ABeforeRangeEnd = -1);
  // ARangeStart/ARangeEnd: the selection's ends by text node index, used when its ids do
  // not resolve in the restored tree.
  bool RestoreSnapshot(const QByteArray& AHtml, const THtmlTextSourceRange& ASelection, bool AModified, int AIndex,
      THtmlTextSourceRange& ARange, int ARangeStart = -1, int ARangeEnd = -1);
  // The snapshot's selection ends by text node index, when it is not a caret.
  void IndexSnapshotRange(TSnapshot& ASnapshot) const;
  bool RebaseRangeAfterReparse(HtmlViewer::THtmlNode* AStartNode, int AStartOffset, HtmlViewer::THtmlNode* AEndNode,
      int AEndOffset, THtmlTextSourceRange& ARange);
  bool RebaseCaretAfterReparse(HtmlViewer::THtmlNode* ANode, int AOffset, THtmlTextSourceRange& ARange);
  // Ends an edit whose document operation succeeded with a caret: rebase, then history
  // or, when no caret results, restore.
  bool FinishWithRangeRebase(const TSnapshot& ASnapshot, HtmlViewer::THtmlNode* AStartNode, int AStartOffset,
      HtmlViewer::THtmlNode* AEndNode, int AEndOffset, THtmlTextSourceRange& ARange);
  bool RebaseImageRangeAfterReparse(HtmlViewer::THtmlNode* AImage, THtmlTextSourceRange& ARange);
  static bool SpaceBecomesNoBreak(THtmlTextSourceRange ANormalized, const QString& AReplacement,
      const HtmlViewer::THtmlNode* ANode);
  TSnapshot TakeSnapshot(const THtmlTextSourceRange& ANormalized, int AIndex = -1);
  void RestoreAfterFailure(const TSnapshot& ASnapshot, int AIndex = -1);
  // The shape of the paragraph and list commands: both ends text nodes, the document
  // operation, then the range rebased.
  // The edits that can hand the changed blocks to the surface: without a fragment asked
  // for, or when the edit reached past the paragraphs of one parent, the range is rebased.
  bool ReplaceHtmlFragmentIn(THtmlTextSourceRange ARange, const QString& AHtmlFragment,
      THtmlTextSourceRange& ACaretRange, TVelHtmlLayoutFragment* ALayoutFragment);
  bool SetInlineFormatIn(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorInlineFormat AFormat, bool AEnabled,
      THtmlTextSourceRange& AFormattedRange, bool AForce, TVelHtmlLayoutFragment* ALayoutFragment);
  bool RunParagraphCommand(THtmlTextSourceRange ARange, THtmlTextSourceRange& AFormattedRange,
      const std::function<bool(const THtmlTextSourceRange&)>& AOperation);
  bool FinishWithCaretRebase(const TSnapshot& ASnapshot, HtmlViewer::THtmlNode* ACaretNode, int ACaretOffset,
      int ARestoreIndex, THtmlTextSourceRange& ACaretRange);
  bool ReplaceTextRangeCore(THtmlTextSourceRange ARange, const QString& AReplacement,
      const HtmlViewer::THtmlEditorCharacterStyle& AStyle, bool ATextInput, THtmlTextSourceRange& ACaretRange);
  bool InsertBreak(THtmlTextSourceRange ARange, bool AParagraph, THtmlTextSourceRange& ACaretRange,
      std::string& ALayoutFragmentHtml, TVelHtmlLayoutFragment* ABlocksFragment = nullptr);
  bool DeleteAtIn(THtmlTextSourceRange ARange, bool ABackwards, THtmlTextSourceRange& ACaretRange,
      TVelHtmlLayoutFragment* ALayoutFragment);
  bool InsertBreakRebased(THtmlTextSourceRange ARange, bool AParagraph, THtmlTextSourceRange& ACaretRange);
  bool BuildLayoutFragmentHtml(std::uint64_t ABeforeNodeId, HtmlViewer::THtmlNode* ACaretNode, bool AParagraphBreak,
      std::string& AHtml);
  // The paragraphs of one parent that hold a range, taken before an edit: the siblings
  // around them as they were, and the range's first and last text node.
  struct TLayoutRegion {
    HtmlViewer::THtmlNode* Parent = nullptr;
    std::uint64_t BeforeId = 0;
    std::uint64_t AfterId = 0;
    std::string BeforeHtml;
    std::string AfterHtml;
    std::uint64_t FirstTextId = 0;
    std::uint64_t LastTextId = 0;
  };
  bool BeginLayoutRegion(const THtmlTextSourceRange& ANormalized, TLayoutRegion& ARegion);
  // The same, widened by the paragraph in front (AWidenBefore) or behind (AWidenAfter) when
  // one stands next to the range's paragraphs in their parent: a deletion may join it.
  // AInContainer: only paragraphs inside a quote or a division, refused before their
  // neighbours are written out (next to the body's paragraphs may stand a whole quote).
  bool BeginLayoutRegion(const THtmlTextSourceRange& ANormalized, bool AWidenBefore, bool AWidenAfter,
      TLayoutRegion& ARegion, bool AInContainer = false);
  // After the edit: the HTML of what now stands between the two siblings; false when the
  // edit reached past them.
  bool FinishLayoutRegion(const TLayoutRegion& ARegion, TVelHtmlLayoutFragment& AFragment);

  // Tracked span of the cache (byte positions, 0-based start): the escaped text of one
  // text node, and the bytes of it in front of the caret.
  bool TrackedSpanUsable(std::uint64_t ANodeId) const;
  bool StartTracking(std::uint64_t ANodeId);
  void PatchCache(HtmlViewer::THtmlNode* ANode, bool AAppend, const std::string& AReplacement, int ACaretOffset);

  TTickSource FTicks;
  std::unique_ptr<HtmlViewer::THtmlDomDocument> FDocument;
  QByteArray FEditingHtmlCache;
  qsizetype FCacheEncodedOffset = 0;
  qsizetype FCacheTextLength = 0;
  std::uint64_t FCacheTextNodeId = 0;
  int FCacheTextOffset = 0;
  qsizetype FCacheTextStart = -1;
  std::uint64_t FCacheRevision = 0;
  bool FCacheValid = false;
  // The cache is the serializer's HTML of the document (the parse source of an unedited
  // or restored one need not be): a text node's place in it can be counted.
  bool FCacheSerialized = false;
  bool FLastTextEditNormalizedLeadingSpace = false;
  bool FLastTextEditRewroteNeighbour = false;
  bool FModified = false;
  bool FLoadPending = false;
  QString FOriginalHtml;
  std::deque<TVelHtmlHistoryEntry> FRedoStack;
  std::uint64_t FRevision = 0;
  TVelHtmlTabStops FTabStops;
  std::deque<TVelHtmlHistoryEntry> FUndoStack;
  std::uint64_t FSerializationCount = 0;
  std::uint64_t FParseCount = 0;
};

}  // namespace velRichEditor
