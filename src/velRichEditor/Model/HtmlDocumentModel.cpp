/*
 * Keeps the HTML document being edited as a node tree together with its UTF-8 serialization, and
 * runs edits, undo and redo on the two. An edit normalizes its range, takes the editing HTML as a
 * snapshot, changes the tree, raises the revision and then places the caret, by default through a
 * reparse that finds the text node again by its index. A patched cache, an unchanged node list or
 * a layout region can save that reparse. History entries work with whole HTML texts, so undo and
 * redo parse a text and put the selection back. The cached text counts only while its revision
 * equals FRevision.
 */
#include "velRichEditor/Model/HtmlDocumentModel.h"

#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"
#include "HtmlViewer/Style/DefaultStyle.h"
#include "HtmlViewer/Text/Utf16Units.h"

#include <chrono>

namespace velRichEditor {

using HtmlViewer::THtmlNode;

namespace {

// The steady clock is not moved by changes to the system time, so the difference of two ticks in
// CanCoalesceTextInput is real elapsed time and does not wrap below zero.
std::uint64_t SteadyMilliseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Compares node ids and offsets only: the end of one text and the start of the next are a range
// here, even if they touch on the screen.
bool IsCollapsedModelRange(THtmlTextSourceRange ARange) {
  return ARange.StartNodeId == ARange.EndNodeId && ARange.StartTextOffset == ARange.EndTextOffset;
}

// Offsets in ranges count UTF-16 units while the node text is UTF-8, so this length and not
// Text.size() is the upper bound of an offset. The text "é" has length 1 here but 2 bytes.
int ModelTextLength(const THtmlNode* ANode) {
  return HtmlViewer::Utf16Size(ANode->Text);
}

// Non-empty editable text nodes in document order.
std::vector<THtmlNode*> NonEmptyTextNodes(const HtmlViewer::THtmlDomDocument& ADocument) {
  std::vector<THtmlNode*> result;
  // Callers use positions in this list to find a node again after a parse. An empty text leaves
  // nothing in the HTML to come back from, so counting it would shift the index of the nodes
  // behind it.
  for (THtmlNode* node : ADocument.EditableTextNodes())
    if (!node->Text.empty()) result.push_back(node);
  return result;
}

// Compares pointers, so the list and the node must belong to the same tree. A node the list left
// out, such as an empty text, gives -1.
int IndexOfNode(const std::vector<THtmlNode*>& ANodes, const THtmlNode* ANode) {
  for (size_t i = 0; i < ANodes.size(); ++i)
    if (ANodes[i] == ANode) return static_cast<int>(i);
  return -1;
}

// A text takes the offsets 0 up to and including its length. An atomic element has just two
// positions, 0 in front of it and 1 behind it.
bool IsValidRestorePosition(THtmlNode* ANode, int AOffset) {
  if (!ANode || AOffset < 0) return false;
  if (ANode->IsText()) return AOffset <= ModelTextLength(ANode);
  return HtmlViewer::IsAtomicElementNode(ANode) && AOffset < 2;
}

// Besides CR and LF the Unicode line and paragraph separators count. One such character is enough
// to send ReplaceTextRangeCore to the document's plain-text insertion.
bool HasLineBreakCharacter(const QString& AText) {
  for (QChar ch : AText)
    if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n') || ch.unicode() == 0x2028 || ch.unicode() == 0x2029)
      return true;
  return false;
}

// The search starts at the parent, so ANode itself is not tested, and the nearest marked element
// wins.
THtmlNode* FindPlaceholderAbove(THtmlNode* ANode) {
  for (THtmlNode* node = ANode->Parent; node; node = node->Parent)
    if (node->IsElement() && node->Attr("data-vel-editor-placeholder") == "1") return node;
  return nullptr;
}

// U+00A0 in UTF-8: two bytes, but one UTF-16 unit. The code below mixes both counts, bytes for
// positions in Text and units for caret offsets.
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// About what one caret anchor adds to the editing HTML: a placeholder span, its two
// attributes and its no-break space, and the end tag of the block it was added to.
constexpr size_t kAnchorMarkupBytes = 96;

// Whether the text in front of ANode within its block ends with a character that shows:
// a space written behind it then stands as it is and does not collapse.
bool FollowsVisibleCharacter(const THtmlNode* ANode) {
  const THtmlNode* node = ANode;
  // Each round steps to what stands directly in front of node: the previous sibling, or, for a
  // first child, whatever stands in front of its parent.
  for (;;) {
    const THtmlNode* parent = node->Parent;
    if (!parent) return false;
    const int index = parent->Children.IndexOf(node);
    if (index <= 0) {
      // Nothing precedes ANode within its block, so a space there would stand at the start of a
      // line.
      if (parent->IsElement() && HtmlViewer::IsBlockLevelTag(parent->TagName)) return false;
      node = parent;
      continue;
    }
    node = parent->Children[index - 1];
    // Goes down to the last leaf, because its end is what touches ANode. A block met on the way
    // down ends its own line, so its text does not count.
    while (node->IsElement() && !node->Children.Empty()) {
      if (HtmlViewer::IsBlockLevelTag(node->TagName)) return false;
      node = node->Children.Last();
    }
    if (node->IsElement()) {
      if (node->IsTag("br") || HtmlViewer::IsBlockLevelTag(node->TagName)) return false;
      if (HtmlViewer::IsAtomicElementNode(node)) return true;
      // An inline element without children shows nothing; the walk goes on in front of it.
      continue;
    }
    // The same holds for an empty text and for a node that is neither element nor text.
    if (!node->IsText() || node->Text.empty()) continue;
    const std::string& text = node->Text;
    if (text.back() == ' ' || text.back() == '\t' || text.back() == '\n') return false;
    // A no-break space at the end is treated like a blank, although it would not collapse itself.
    return !text.ends_with(kNoBreakSpace);
  }
}

// The ids of every node in document order.
std::vector<std::uint64_t> DocumentNodeIds(HtmlViewer::THtmlDomDocument& ADocument) {
  // DeleteAtIn compares two of these lists: if they are equal, the deletion has neither added,
  // removed nor reordered a node.
  std::vector<std::uint64_t> ids;
  HtmlViewer::WalkPreOrder(ADocument.Root(), [&](THtmlNode* ANode) {
    ids.push_back(ANode->NodeId);
    return true;
  });
  return ids;
}

// Whether a text holds a character besides blanks, which would collapse.
bool HoldsVisibleCharacter(const std::string& AText) {
  // The no-break space is not in the set, so a text that holds nothing but one still counts as
  // visible.
  return AText.find_first_not_of(" \t\n\r\f") != std::string::npos;
}

}  // namespace

// An empty tick source falls back to the steady clock. A given one must count in milliseconds too,
// as its differences are compared with kCoalesceWindowMs.
TVelHtmlDocumentModel::TVelHtmlDocumentModel(TTickSource ATicks)
    : FTicks(ATicks ? std::move(ATicks) : TTickSource(&SteadyMilliseconds)) {}

TVelHtmlDocumentModel::~TVelHtmlDocumentModel() = default;

// Counts before it parses, so a parse that yields no document is counted as well. Loads do not
// come through here: they count in their TParsedLoad, and the model adds those numbers when it
// takes the document over.
std::unique_ptr<HtmlViewer::THtmlDomDocument> TVelHtmlDocumentModel::ParseCounted(std::string_view AHtml) {
  ++FParseCount;
  return HtmlViewer::ParseHtmlDocument(AHtml);
}

// Uses no state of the model: tree, text and counters go into the result, which LoadHtml or
// FinishLoad takes over later. EditingHtml stays empty if no anchor was needed and
// AWithEditingHtml is false; the model then writes the text when it is first asked for.
TVelHtmlDocumentModel::TParsedLoad TVelHtmlDocumentModel::ParsedEditingDocument(std::string_view AHtml,
    bool AWithEditingHtml) {
  TParsedLoad result;
  ++result.ParseCount;
  result.Document = HtmlViewer::ParseHtmlDocument(AHtml);
  if (!result.Document) return result;
  // The anchors stay in the tree they were added to, which stands modified: the editing
  // HTML is then the serializer's, as EditingHtml writes it. Written out and parsed again,
  // each empty block's placeholder cost the whole document a second parse.
  const int anchors = result.Document->EnsureEditorCaretAnchors();
  if (anchors > 0) {
    // The viewer lays out the editing HTML and names each node by its place in that text,
    // and each key is shown there under the id the model's node has: the kept tree takes
    // the ids the parse of its editing HTML gives, as the tree parsed again had them
    // (numbered by the first text, every node behind an anchor had another id than the
    // viewer's, and each key reloaded the viewer with the whole document). The text comes
    // out as long as it came in and its anchors: room for that from the start.
    ++result.SerializationCount;
    // A source of 10,000 bytes that got 3 anchors asks for 10000 + 3 * 96 + 4096 = 14384 bytes.
    const size_t capacity = AHtml.size() + static_cast<size_t>(anchors) * kAnchorMarkupBytes + 4096;
    result.EditingHtml = QByteArray::fromStdString(result.Document->ToHtmlNumberedAsItsParse(capacity));
  } else if (AWithEditingHtml) {
    ++result.SerializationCount;
    // Unmodified, the document writes out its source: copied once, not through a string
    // of its own first (two more copies of a long document at once).
    const std::string& source = result.Document->OriginalHtml();
    result.EditingHtml = QByteArray(source.data(), static_cast<qsizetype>(source.size()));
  }
  return result;
}

// Forgets the tracked text node as well: a FCacheTextStart of -1 is what TrackedSpanUsable reads
// as no node. FCacheRevision may keep its old value, since it is only looked at together with
// FCacheValid.
void TVelHtmlDocumentModel::InvalidateCache() {
  FEditingHtmlCache.clear();
  FCacheValid = false;
  FCacheSerialized = false;
  FCacheTextNodeId = 0;
  FCacheTextStart = -1;
  FCacheTextLength = 0;
  FCacheTextOffset = 0;
  FCacheEncodedOffset = 0;
}

// Both history stacks go, because their snapshots belong to the earlier document. The raised
// revision also makes FinishLoad refuse a parse that was begun for an earlier load. With FModified
// false, Html gives back AHtml exactly as it came in.
void TVelHtmlDocumentModel::StartNewLoad(const QString& AHtml) {
  FOriginalHtml = AHtml;
  InvalidateCache();
  FModified = false;
  FUndoStack.clear();
  FRedoStack.clear();
  ++FRevision;
}

void TVelHtmlDocumentModel::LoadHtml(const QString& AHtml) {
  const QByteArray utf8 = AHtml.toUtf8();
  TParsedLoad parsed = ParsedEditingDocument(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), false);
  FParseCount += parsed.ParseCount;
  FSerializationCount += parsed.SerializationCount;
  // If the parse gave no document, FDocument is null from here on and Html answers with an empty
  // string.
  FDocument = std::move(parsed.Document);
  FLoadPending = false;
  // Has to run before TakeLoadedEditingHtml: it clears the cache and raises the revision that the
  // loaded text is then stamped with.
  StartNewLoad(AHtml);
  // An anchored document was written out on the way (its ids are that text's): the cache.
  TakeLoadedEditingHtml(std::move(parsed.EditingHtml));
}

void TVelHtmlDocumentModel::TakeLoadedEditingHtml(QByteArray&& AHtml) {
  // An empty text means that none was written during the parse. The cache then stays invalid and
  // EditingHtml builds it on demand.
  if (AHtml.isEmpty() || !FDocument) return;
  FEditingHtmlCache = std::move(AHtml);
  FCacheRevision = FRevision;
  FCacheValid = true;
  // As EditingHtml: an anchored document's editing HTML is the serializer's.
  FCacheSerialized = FDocument->Modified();
}

// Hands the old tree to the caller, who thereby decides when it is destroyed. Until FinishLoad
// there is no document: Html answers with the new source, and edits fail because
// NormalizeSourceRange returns false. The revision raised here is the one FinishLoad must be
// given.
std::unique_ptr<HtmlViewer::THtmlDomDocument> TVelHtmlDocumentModel::BeginLoad(const QString& AHtml) {
  std::unique_ptr<HtmlViewer::THtmlDomDocument> previous = std::move(FDocument);
  FLoadPending = true;
  StartNewLoad(AHtml);
  return previous;
}

bool TVelHtmlDocumentModel::FinishLoad(std::uint64_t ARevision, TParsedLoad&& AParsed) {
  // Takes the parse only if it still belongs to the load in progress. If a load was begun at
  // revision 7 and another at 8, the result for 7 is refused, and AParsed is left untouched.
  if (!FLoadPending || ARevision != FRevision || !AParsed.Document) return false;
  // The revision is not raised here, as BeginLoad already did that for this document.
  FDocument = std::move(AParsed.Document);
  FLoadPending = false;
  FParseCount += AParsed.ParseCount;
  FSerializationCount += AParsed.SerializationCount;
  InvalidateCache();
  TakeLoadedEditingHtml(std::move(AParsed.EditingHtml));
  return true;
}

void TVelHtmlDocumentModel::Clear() {
  // With nothing loaded, pending or remembered, the revision stays as it is, so a repeated Clear
  // does not look like a change.
  if (!FDocument && !FLoadPending && FOriginalHtml.isEmpty()) return;
  FDocument.reset();
  FLoadPending = false;
  FOriginalHtml.clear();
  InvalidateCache();
  FModified = false;
  FUndoStack.clear();
  FRedoStack.clear();
  ++FRevision;
}

// Returns a reference to the cache itself, which the next edit may change. Edits copy it into
// their snapshot before they touch the tree; QByteArray shares the bytes until one side is written
// to, so that copy is cheap.
const QByteArray& TVelHtmlDocumentModel::EditingHtml() {
  static const QByteArray kEmpty;
  if (!FDocument) return kEmpty;
  if (!FCacheValid || FCacheRevision != FRevision) {
    InvalidateCache();
    ++FSerializationCount;
    // An edited document comes out about as long as it came in: the serialization starts
    // with room for that and a little more.
    const auto loaded = static_cast<size_t>(FOriginalHtml.size());
    // Remembers whether the text came from the serializer. Only then may StartTracking count a
    // node's place in it; otherwise the document has to be written out once more.
    FCacheSerialized = FDocument->Modified();
    // For a source of 8000 UTF-16 units the serializer starts with room for 8000 + 1000 + 4096 =
    // 13096 bytes.
    FEditingHtmlCache = QByteArray::fromStdString(FCacheSerialized
            ? HtmlViewer::NodeToHtml(FDocument->Root(), loaded + loaded / 8 + 4096)
            : FDocument->ToHtml());
    FCacheRevision = FRevision;
    FCacheValid = true;
  }
  return FEditingHtmlCache;
}

// The order of the checks matters: while a load is pending there is no tree, yet the new source is
// already the answer. An unmodified document gives its source back unchanged, and this holds again
// after an Undo that restores FModified to false.
QString TVelHtmlDocumentModel::Html() const {
  if (FLoadPending) return FOriginalHtml;
  if (!FDocument) return {};
  if (!FModified) return FOriginalHtml;
  return QString::fromStdString(FDocument->ToHtmlForExport());
}

// Unlike Html this goes through the tree even when nothing was modified, and it is empty while a
// load is pending.
QString TVelHtmlDocumentModel::DocumentHtml() const {
  if (!FDocument) return {};
  return QString::fromStdString(FDocument->ToHtmlForDocumentExport());
}

// Null without a document or for an unknown id. The pointer lasts only until the tree is replaced,
// which any reparse, undo or load does.
THtmlNode* TVelHtmlDocumentModel::FindNodeById(std::uint64_t ANodeId) const {
  return FDocument ? FDocument->FindNodeById(ANodeId) : nullptr;
}

bool TVelHtmlDocumentModel::NormalizeSourceRange(THtmlTextSourceRange ARange,
    THtmlTextSourceRange& ANormalized) const {
  // ARange is a copy, so a caller may pass the same variable for both. The result is built in a
  // local first: on failure ANormalized is the empty range and not a half-written one.
  ANormalized = {};
  if (!FDocument) return false;
  THtmlTextSourceRange result;
  if (!FDocument->NormalizeEditorRangeById(ARange.StartNodeId, ARange.StartTextOffset, ARange.EndNodeId,
          ARange.EndTextOffset, result.StartNodeId, result.StartTextOffset, result.EndNodeId, result.EndTextOffset))
    return false;
  ANormalized = result;
  return true;
}

// Swaps the tree for the parse of its own serialization. Node pointers taken before are dangling
// afterwards, which is why RebaseRangeAfterReparse remembers indexes instead.
void TVelHtmlDocumentModel::ReparseDocument() {
  if (!FDocument) return;
  AnchorDocument();
  // The new document is the parse of exactly the cached text, which therefore stays.
  const QByteArray html = EditingHtml();
  FDocument = ParseCounted(std::string_view(html.constData(), static_cast<size_t>(html.size())));
  // The parse may deal out other ids, so the tracked span no longer belongs to a known node. The
  // cached text itself remains valid.
  FCacheTextNodeId = 0;
  FCacheTextStart = -1;
}

void TVelHtmlDocumentModel::AnchorDocument() {
  // An anchor added changes the tree under the same revision: the cache no longer holds.
  if (FDocument->EnsureEditorCaretAnchors() > 0) InvalidateCache();
}

// Carries two positions over a reparse by counting: a caret at offset 5 in the third non-empty
// text comes back at offset 5 in the third non-empty text of the new tree, under that node's id.
// Only non-empty texts can be carried; an object or an empty text gives false. A false may also
// come after the tree was replaced, so the caller must restore its snapshot if it needs the old
// state.
bool TVelHtmlDocumentModel::RebaseRangeAfterReparse(THtmlNode* AStartNode, int AStartOffset, THtmlNode* AEndNode,
    int AEndOffset, THtmlTextSourceRange& ARange) {
  ARange = {};
  if (!FDocument || !AStartNode || !AEndNode) return false;
  if (AStartOffset < 0 || AEndOffset < 0 || AStartOffset > ModelTextLength(AStartNode) ||
      AEndOffset > ModelTextLength(AEndNode))
    return false;
  // Anchors go in before the nodes are counted. One added later, inside ReparseDocument, would
  // bring a text of its own and shift the indexes behind it.
  AnchorDocument();
  const auto before = NonEmptyTextNodes(*FDocument);
  const int startIndex = IndexOfNode(before, AStartNode);
  const int endIndex = IndexOfNode(before, AEndNode);
  if (startIndex < 0 || endIndex < 0) return false;
  ReparseDocument();
  const auto after = NonEmptyTextNodes(*FDocument);
  // The parse may give fewer or shorter texts than before. An index or offset that no longer fits
  // is refused, not moved to the nearest place.
  if (startIndex >= static_cast<int>(after.size()) || endIndex >= static_cast<int>(after.size())) return false;
  THtmlNode* start = after[static_cast<size_t>(startIndex)];
  THtmlNode* end = after[static_cast<size_t>(endIndex)];
  if (AStartOffset > ModelTextLength(start) || AEndOffset > ModelTextLength(end)) return false;
  ARange = {start->NodeId, AStartOffset, end->NodeId, AEndOffset};
  return true;
}

bool TVelHtmlDocumentModel::RebaseCaretAfterReparse(THtmlNode* ANode, int AOffset, THtmlTextSourceRange& ARange) {
  return RebaseRangeAfterReparse(ANode, AOffset, ANode, AOffset, ARange);
}

bool TVelHtmlDocumentModel::RebaseSelectionAfterIncrementalEdit(THtmlTextSourceRange ARange,
    THtmlTextSourceRange& ARebased) {
  ARebased = {};
  if (!FDocument) return false;
  // The ids are looked up in the tree as it stands before the reparse. An id that finds nothing
  // gives a null node, which is refused there.
  return RebaseRangeAfterReparse(FDocument->FindNodeById(ARange.StartNodeId), ARange.StartTextOffset,
      FDocument->FindNodeById(ARange.EndNodeId), ARange.EndTextOffset, ARebased);
}

int TVelHtmlDocumentModel::SelectionTextNodeIndex(THtmlTextSourceRange ARange) const {
  // Serves carets only; a real range gives -1 and is covered by the pair of indexes from
  // IndexSnapshotRange. Id 0 stands for no node.
  if (!FDocument || !IsCollapsedModelRange(ARange) || ARange.StartNodeId == 0) return -1;
  return FDocument->EditableTextNodeLogicalIndex(ARange.StartNodeId);
}

// A character joins the last entry only if that entry was typed text too, ended exactly at the
// present caret and is at most kCoalesceWindowMs old. Moving the caret elsewhere or making another
// kind of edit in between starts a new entry.
bool TVelHtmlDocumentModel::CanCoalesceTextInput(THtmlTextSourceRange ARange) const {
  if (FUndoStack.empty()) return false;
  const auto& last = FUndoStack.back();
  return last.CoalescibleTextInput && FTicks() - last.TextInputTick <= kCoalesceWindowMs &&
         last.AfterSelection == ARange;
}

// Must run before the edit, while the selection's ids still fit the tree. The indexes let
// RestoreSnapshot find the two ends when the ids do not fit the parsed snapshot.
void TVelHtmlDocumentModel::IndexSnapshotRange(TSnapshot& ASnapshot) const {
  ASnapshot.RangeStartIndex = ASnapshot.RangeEndIndex = -1;
  if (!FDocument || IsCollapsedModelRange(ASnapshot.Selection)) return;
  ASnapshot.RangeStartIndex = FDocument->EditableTextNodeLogicalIndex(ASnapshot.Selection.StartNodeId);
  ASnapshot.RangeEndIndex = FDocument->EditableTextNodeLogicalIndex(ASnapshot.Selection.EndNodeId);
}

// Must run after MarkChanged and after the caret was placed: it records the present FModified and
// looks AAfterSelection up in the present tree.
void TVelHtmlDocumentModel::PushHistory(const QByteArray& ABeforeHtml, const THtmlTextSourceRange& ABeforeSelection,
    const THtmlTextSourceRange& AAfterSelection, bool ABeforeModified, int ABeforeIndex, bool ACoalescible,
    int ABeforeRangeStart, int ABeforeRangeEnd) {
  const std::uint64_t tick = FTicks();
  int afterRangeStart = -1, afterRangeEnd = -1;
  if (FDocument && !IsCollapsedModelRange(AAfterSelection)) {
    afterRangeStart = FDocument->EditableTextNodeLogicalIndex(AAfterSelection.StartNodeId);
    afterRangeEnd = FDocument->EditableTextNodeLogicalIndex(AAfterSelection.EndNodeId);
  }
  // The entry keeps the state before its first character: "abc" typed quickly is one entry, and
  // one Undo removes all three. Each character renews the tick, so the window runs from the last
  // one.
  if (ACoalescible && CanCoalesceTextInput(ABeforeSelection)) {
    auto& last = FUndoStack.back();
    // The text after the edit is not stored here; Undo writes it out when it needs it. An entry
    // that came back through Redo does carry one, which no longer fits once another character has
    // joined, hence the clearing.
    last.AfterHtml.clear();
    last.AfterHtmlDeferred = true;
    last.AfterSelection = AAfterSelection;
    last.AfterRangeStartIndex = afterRangeStart;
    last.AfterRangeEndIndex = afterRangeEnd;
    last.AfterModified = FModified;
    last.TextInputTick = tick;
  } else {
    TVelHtmlHistoryEntry entry;
    entry.BeforeHtml = ABeforeHtml;
    entry.BeforeSelection = ABeforeSelection;
    entry.AfterSelection = AAfterSelection;
    // Without an index from the caller, the node is looked up in the tree as it is after the edit.
    entry.BeforeSelectionTextNodeIndex = ABeforeIndex >= 0 ? ABeforeIndex : SelectionTextNodeIndex(ABeforeSelection);
    // If the selection stayed in the same nodes, the index found for the state before serves the
    // state after as well and spares a second count.
    entry.AfterSelectionTextNodeIndex = AAfterSelection.StartNodeId == ABeforeSelection.StartNodeId &&
                                                AAfterSelection.EndNodeId == ABeforeSelection.EndNodeId
                                            ? entry.BeforeSelectionTextNodeIndex
                                            : SelectionTextNodeIndex(AAfterSelection);
    entry.BeforeRangeStartIndex = ABeforeRangeStart;
    entry.BeforeRangeEndIndex = ABeforeRangeEnd;
    entry.AfterRangeStartIndex = afterRangeStart;
    entry.AfterRangeEndIndex = afterRangeEnd;
    entry.BeforeModified = ABeforeModified;
    entry.AfterModified = FModified;
    entry.CoalescibleTextInput = ACoalescible;
    entry.TextInputTick = tick;
    // Once the stack is over kHistoryLimit its oldest entries are dropped, so undo reaches back at
    // most that many steps.
    FUndoStack.push_back(std::move(entry));
    while (FUndoStack.size() > static_cast<size_t>(kHistoryLimit)) FUndoStack.pop_front();
  }
  // A new edit ends the redo branch: the stored texts lead on from a state the document has left.
  FRedoStack.clear();
}

// Parses the text beside the present document and swaps the two only when the selection has a
// valid place in the new tree. On false the document, its revision and the cache are as before;
// only the parse counter has moved.
bool TVelHtmlDocumentModel::RestoreSnapshot(const QByteArray& AHtml, const THtmlTextSourceRange& ASelection,
    bool AModified, int AIndex, THtmlTextSourceRange& ARange, int ARangeStart, int ARangeEnd) {
  ARange = {};
  auto document = ParseCounted(std::string_view(AHtml.constData(), static_cast<size_t>(AHtml.size())));
  if (!document) return false;
  THtmlNode* start = document->FindNodeById(ASelection.StartNodeId);
  THtmlNode* end = document->FindNodeById(ASelection.EndNodeId);
  bool valid = IsValidRestorePosition(start, ASelection.StartTextOffset) &&
               IsValidRestorePosition(end, ASelection.EndTextOffset);
  // The ids may stem from a tree that was numbered differently. A caret is then looked up by its
  // index: index 4 with offset 7 needs at least five non-empty texts, the fifth of them at least 7
  // units long.
  if (!valid && AIndex >= 0 && IsCollapsedModelRange(ASelection)) {
    const auto nodes = NonEmptyTextNodes(*document);
    if (AIndex < static_cast<int>(nodes.size()) &&
        ModelTextLength(nodes[static_cast<size_t>(AIndex)]) >= ASelection.StartTextOffset &&
        ASelection.StartTextOffset >= 0) {
      start = end = nodes[static_cast<size_t>(AIndex)];
      valid = true;
    }
  }
  // A range needs both ends by index, in order, and each offset must fit its own text. If one end
  // does not fit, the restore fails as a whole.
  if (!valid && ARangeStart >= 0 && ARangeEnd >= ARangeStart && !IsCollapsedModelRange(ASelection)) {
    const auto nodes = NonEmptyTextNodes(*document);
    if (ARangeEnd < static_cast<int>(nodes.size())) {
      THtmlNode* first = nodes[static_cast<size_t>(ARangeStart)];
      THtmlNode* last = nodes[static_cast<size_t>(ARangeEnd)];
      if (ASelection.StartTextOffset >= 0 && ASelection.StartTextOffset <= ModelTextLength(first) &&
          ASelection.EndTextOffset >= 0 && ASelection.EndTextOffset <= ModelTextLength(last)) {
        start = first;
        end = last;
        valid = true;
      }
    }
  }
  if (!valid) return false;
  // The ids come from the new tree, whichever way the nodes were found; the offsets are carried
  // over unchanged.
  ARange = {start->NodeId, ASelection.StartTextOffset, end->NodeId, ASelection.EndTextOffset};
  FDocument = std::move(document);
  FModified = AModified;
  // Going back counts as a change too: the revision goes up, not back, so a cache or a load
  // stamped with an earlier number does not match by accident.
  ++FRevision;
  // The restored text is the parse source of the new document, so it is the cache as is.
  InvalidateCache();
  // FCacheSerialized stays false after InvalidateCache, so the next typed character makes
  // StartTracking write the document out once before it can patch the text.
  FEditingHtmlCache = AHtml;
  FCacheRevision = FRevision;
  FCacheValid = true;
  return true;
}

bool TVelHtmlDocumentModel::Undo(THtmlTextSourceRange& ACaretRange) {
  ACaretRange = {};
  if (FUndoStack.empty()) return false;
  // Works on a copy, so a failed restore leaves the undo stack as it was.
  TVelHtmlHistoryEntry copy = FUndoStack.back();
  if (copy.AfterHtmlDeferred) {
    // Has to happen before RestoreSnapshot, which replaces the document whose text is wanted. The
    // entry is on top of the stack, so the present document is the state it led to.
    copy.AfterHtml = EditingHtml();
    copy.AfterHtmlDeferred = false;
  }
  if (!RestoreSnapshot(copy.BeforeHtml, copy.BeforeSelection, copy.BeforeModified,
          copy.BeforeSelectionTextNodeIndex, ACaretRange, copy.BeforeRangeStartIndex, copy.BeforeRangeEndIndex))
    return false;
  FUndoStack.pop_back();
  FRedoStack.push_back(std::move(copy));
  return true;
}

bool TVelHtmlDocumentModel::Redo(THtmlTextSourceRange& ACaretRange) {
  ACaretRange = {};
  if (FRedoStack.empty()) return false;
  const TVelHtmlHistoryEntry& last = FRedoStack.back();
  // AfterHtml is filled by now, because entries reach the redo stack only through Undo. The
  // reference points into that stack, so nothing may be popped before the restore is done.
  if (!RestoreSnapshot(last.AfterHtml, last.AfterSelection, last.AfterModified, last.AfterSelectionTextNodeIndex,
          ACaretRange, last.AfterRangeStartIndex, last.AfterRangeEndIndex))
    return false;
  // The entry takes its AfterHtml along, so another Undo need not write the text out again unless
  // typing has joined it meanwhile.
  FUndoStack.push_back(std::move(FRedoStack.back()));
  FRedoStack.pop_back();
  return true;
}

// The raised revision makes the cached text stale at once. PatchCache, called afterwards, stamps
// the text with the new number if it could be brought up to date.
void TVelHtmlDocumentModel::MarkChanged() {
  FModified = true;
  ++FRevision;
}

// Common ending of edits that reparse: the caret is carried over and the edit enters the history.
// If the caret cannot be placed, the snapshot is put back, no entry is pushed and the edit is
// reported as failed. ACaretNode must belong to the present tree and is dangling after a success.
bool TVelHtmlDocumentModel::FinishWithCaretRebase(const TSnapshot& ASnapshot, THtmlNode* ACaretNode,
    int ACaretOffset, int ARestoreIndex, THtmlTextSourceRange& ACaretRange) {
  if (RebaseCaretAfterReparse(ACaretNode, ACaretOffset, ACaretRange)) {
    PushHistory(ASnapshot.BeforeHtml, ASnapshot.Selection, ACaretRange, ASnapshot.BeforeModified,
        ASnapshot.TextNodeIndex, false, ASnapshot.RangeStartIndex, ASnapshot.RangeEndIndex);
    return true;
  }
  THtmlTextSourceRange ignored;
  RestoreSnapshot(ASnapshot.BeforeHtml, ASnapshot.Selection, ASnapshot.BeforeModified, ARestoreIndex, ignored);
  ACaretRange = {};
  return false;
}

// --- Cache tracking -------------------------------------------------------------------

bool TVelHtmlDocumentModel::TrackedSpanUsable(std::uint64_t ANodeId) const {
  // The text must be current, the node the tracked one and the span inside the bytes. PatchCache
  // keeps all of this true, so the next character typed in the same text needs no serialization.
  return FCacheValid && FCacheRevision == FRevision && FCacheTextNodeId == ANodeId && FCacheTextStart >= 0 &&
         FCacheTextLength >= 0 && FEditingHtmlCache.size() >= FCacheTextStart + FCacheTextLength;
}

// Finds the bytes of a text node in the cached HTML, so that PatchCache can write there. It first
// counts in the text already cached; failing that, the document writes itself out together with
// the span, and this text becomes the cache. False means that the node cannot be tracked and the
// caller has to take the full way.
bool TVelHtmlDocumentModel::StartTracking(std::uint64_t ANodeId) {
  // The cache holds the document as the serializer writes it: the node's place in it is
  // counted up to the node, and its bytes there must be the node's own.
  if (FCacheValid && FCacheSerialized && FCacheRevision == FRevision) {
    size_t startByte = 0;
    size_t byteLength = 0;
    const HtmlViewer::THtmlNode* node = FDocument->FindNodeById(ANodeId);
    if (node && node->IsText() &&
        HtmlViewer::MeasureSerializedTextNodeSpan(FDocument->Root(), ANodeId, startByte, byteLength) &&
        startByte + byteLength <= static_cast<size_t>(FEditingHtmlCache.size())) {
      const std::string_view cached(FEditingHtmlCache.constData() + startByte, byteLength);
      // A changed node, or one without a source, is written as its escaped text, while others keep
      // their source spelling. The comparison uses the form the serializer would have chosen, so a
      // miscounted place is noticed and the full way taken.
      const bool regenerated = node->SyntaxModified || node->SourceText().empty();
      if (regenerated ? cached == HtmlViewer::EscapeHtmlText(node->Text) : cached == node->SourceText()) {
        FCacheTextNodeId = ANodeId;
        FCacheTextStart = static_cast<qsizetype>(startByte);
        FCacheTextLength = static_cast<qsizetype>(byteLength);
        // FCacheTextOffset counts UTF-16 units of the node text and FCacheEncodedOffset counts
        // escaped bytes; both name the same place. At the start of the text both are 0.
        FCacheTextOffset = 0;
        FCacheEncodedOffset = 0;
        return true;
      }
    }
  }
  std::string html;
  int start = 0;
  int length = 0;
  ++FSerializationCount;
  if (!FDocument->TryGetSerializedTextNodeSpan(ANodeId, html, start, length)) return false;
  // The document counts the span in UTF-16 units; the cache is UTF-8.
  const size_t startByte = HtmlViewer::Utf16UnitsToBytes(html, static_cast<size_t>(start - 1));
  // The start counts from 1: for start 5 and length 3, four units are skipped and the next three
  // measured. Both are turned into bytes separately, since units and bytes differ outside ASCII.
  const size_t endByte =
      startByte + HtmlViewer::Utf16UnitsToBytes(std::string_view(html).substr(startByte), static_cast<size_t>(length));
  InvalidateCache();
  FEditingHtmlCache = QByteArray::fromStdString(html);
  FCacheRevision = FRevision;
  FCacheValid = true;
  FCacheSerialized = true;
  FCacheTextNodeId = ANodeId;
  FCacheTextStart = static_cast<qsizetype>(startByte);
  FCacheTextLength = static_cast<qsizetype>(endByte - startByte);
  FCacheTextOffset = 0;
  FCacheEncodedOffset = 0;
  return true;
}

// Brings the cached HTML up to date after a change in one text node, in one of two ways: only the
// new characters are inserted at the remembered place, or the whole span is replaced by the node's
// escaped text, which also serves a node that still stood there in its source spelling.
void TVelHtmlDocumentModel::PatchCache(THtmlNode* ANode, bool AAppend, const std::string& AReplacement,
    int ACaretOffset) {
  if (AAppend) {
    const std::string escaped = HtmlViewer::EscapeHtmlText(AReplacement);
    // If the span starts at byte 100 and the caret is 5 encoded bytes in, a typed ampersand, five
    // bytes once escaped, goes in at 105, and length and encoded offset both grow by 5.
    FEditingHtmlCache.insert(FCacheTextStart + FCacheEncodedOffset, escaped.data(), static_cast<qsizetype>(escaped.size()));
    FCacheTextLength += static_cast<qsizetype>(escaped.size());
    FCacheEncodedOffset += static_cast<qsizetype>(escaped.size());
  } else {
    const std::string escaped = HtmlViewer::EscapeHtmlText(ANode->Text);
    FEditingHtmlCache.replace(FCacheTextStart, FCacheTextLength, escaped.data(), static_cast<qsizetype>(escaped.size()));
    FCacheTextLength = static_cast<qsizetype>(escaped.size());
    // The encoded offset is the length of the escaped text in front of the caret. The caret counts
    // UTF-16 units, so it is turned into a byte position before the text is cut there.
    const size_t caretByte = HtmlViewer::Utf16UnitsToBytes(ANode->Text, static_cast<size_t>(ACaretOffset));
    FCacheEncodedOffset =
        static_cast<qsizetype>(HtmlViewer::EscapeHtmlText(std::string_view(ANode->Text).substr(0, caretByte)).size());
  }
  // The cache counts as current again from here. MarkChanged must have run before, or the text
  // would carry the old revision and be thrown away.
  FCacheRevision = FRevision;
  FCacheTextNodeId = ANode->NodeId;
  FCacheTextOffset = ACaretOffset;
}

// --- Text edits -----------------------------------------------------------------------

bool TVelHtmlDocumentModel::ReplaceTextRange(THtmlTextSourceRange ARange, const QString& AReplacement) {
  THtmlTextSourceRange caret;
  return ReplaceTextRange(ARange, AReplacement, caret);
}

bool TVelHtmlDocumentModel::ReplaceTextRange(THtmlTextSourceRange ARange, const QString& AReplacement,
    THtmlTextSourceRange& ACaretRange) {
  return ReplaceTextRangeCore(ARange, AReplacement, {}, false, ACaretRange);
}

bool TVelHtmlDocumentModel::ReplaceTextRange(THtmlTextSourceRange ARange, const QString& AReplacement,
    HtmlViewer::THtmlEditorInlineFormats ADefinedFormats, HtmlViewer::THtmlEditorInlineFormats AEnabledFormats,
    THtmlTextSourceRange& ACaretRange) {
  // Sets just the two format sets; the rest of the style keeps its default values.
  HtmlViewer::THtmlEditorCharacterStyle style;
  style.DefinedFormats = ADefinedFormats;
  style.EnabledFormats = AEnabledFormats;
  return ReplaceTextRangeCore(ARange, AReplacement, style, false, ACaretRange);
}

bool TVelHtmlDocumentModel::ReplaceTextRange(THtmlTextSourceRange ARange, const QString& AReplacement,
    const HtmlViewer::THtmlEditorCharacterStyle& AStyle, THtmlTextSourceRange& ACaretRange) {
  return ReplaceTextRangeCore(ARange, AReplacement, AStyle, false, ACaretRange);
}

bool TVelHtmlDocumentModel::ReplaceTextInputRange(THtmlTextSourceRange ARange, const QString& AReplacement,
    const HtmlViewer::THtmlEditorCharacterStyle& AStyle, THtmlTextSourceRange& ACaretRange) {
  // The true marks typed input: only then may the edit join the last history entry, and a held
  // no-break space turn back into a space.
  return ReplaceTextRangeCore(ARange, AReplacement, AStyle, true, ACaretRange);
}

bool TVelHtmlDocumentModel::SpaceBecomesNoBreak(THtmlTextSourceRange ANormalized, const QString& AReplacement,
    const THtmlNode* ANode) {
  // Applies to exactly one space at a caret in a text. In "a b" a space typed at offset 1 or 2
  // touches the one already there and becomes a no-break space; at offset 3 it stays a plain
  // space.
  if (AReplacement != QStringLiteral(" ") || !IsCollapsedModelRange(ANormalized) || !ANode || !ANode->IsText())
    return false;
  const size_t caretByte = HtmlViewer::Utf16UnitsToBytes(ANode->Text, static_cast<size_t>(ANormalized.StartTextOffset));
  // Behind a space or in front of one it would collapse with it, and the caret between
  // the two would have no place on the screen.
  return ANormalized.StartTextOffset == 0 || (caretByte > 0 && ANode->Text[caretByte - 1] == ' ') ||
         (caretByte < ANode->Text.size() && ANode->Text[caretByte] == ' ');
}

// Foretells, without changing anything, what ReplaceTextRangeCore puts in for a space at this
// place. The no-break space that a styled space gets is decided there and not foretold here. If
// the range does not normalize, the text comes back unchanged.
QString TVelHtmlDocumentModel::PrepareTextReplacement(THtmlTextSourceRange ARange, const QString& AReplacement) const {
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return AReplacement;
  if (SpaceBecomesNoBreak(range, AReplacement, FDocument->FindNodeById(range.StartNodeId)))
    return QString(QChar(0x00A0));
  return AReplacement;
}

// Takes one of three ways. A text with line breaks goes through the document's plain-text
// insertion and a reparse. Unstyled typing at a caret patches the cached HTML where it can and
// keeps the tree. The rest, such as replaced ranges and styled text, takes the whole HTML as
// snapshot and carries the caret over a reparse.
bool TVelHtmlDocumentModel::ReplaceTextRangeCore(THtmlTextSourceRange ARange, const QString& AReplacement,
    const HtmlViewer::THtmlEditorCharacterStyle& AStyle, bool ATextInput, THtmlTextSourceRange& ACaretRange) {
  ACaretRange = {};
  // Reset first, so that a failed edit does not leave the flags of the one before. They report
  // that characters besides the inserted ones were changed.
  FLastTextEditNormalizedLeadingSpace = false;
  FLastTextEditRewroteNeighbour = false;
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  TSnapshot snapshot;
  snapshot.Selection = range;
  snapshot.BeforeModified = FModified;
  THtmlNode* node = FDocument->FindNodeById(range.StartNodeId);
  const bool caret = IsCollapsedModelRange(range);

  // A space at a paragraph start or behind a space would collapse: a no-break space stays.
  std::string replacement = AReplacement.toStdString();
  if (SpaceBecomesNoBreak(range, AReplacement, node)) replacement = std::string(kNoBreakSpace);
  // A space typed in a style of its own becomes a text of its own at the end of the line,
  // where it would collapse and leave the caret nowhere to stand: a no-break space holds
  // its place until the next character follows it, and turns back into a space then.
  const bool styledSpace = caret && AReplacement == QStringLiteral(" ") &&
                           !HtmlViewer::IsEditorCharacterStyleEmpty(AStyle) && replacement == " ";
  if (styledSpace) replacement = std::string(kNoBreakSpace);

  if (HasLineBreakCharacter(AReplacement)) {
    snapshot.BeforeHtml = EditingHtml();
    IndexSnapshotRange(snapshot);
    // The document's own revision shows whether a failed call had already changed the tree. Only
    // then is the restore, with its parse, worth doing.
    const std::uint64_t documentRevision = FDocument->Revision();
    THtmlNode* caretNode = nullptr;
    int caretOffset = 0;
    if (!FDocument->ReplaceEditorRangeWithPlainTextById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
            range.EndTextOffset, replacement, AStyle, caretNode, caretOffset)) {
      if (FDocument->Revision() != documentRevision) {
        THtmlTextSourceRange ignored;
        RestoreSnapshot(snapshot.BeforeHtml, snapshot.Selection, snapshot.BeforeModified, -1, ignored);
      }
      return false;
    }
    MarkChanged();
    return FinishWithCaretRebase(snapshot, caretNode, caretOffset, -1, ACaretRange);
  }

  const bool styleEmpty = HtmlViewer::IsEditorCharacterStyleEmpty(AStyle);
  const bool typing = node && node->IsText() && caret && !replacement.empty() && styleEmpty;
  THtmlNode* placeholder = nullptr;
  if (node && node->IsText() && caret) {
    placeholder = FindPlaceholderAbove(node);
    if (placeholder) {
      // The placeholder's text only kept a place for the caret, so all of it is replaced, wherever
      // the caret stood in it. The snapshot keeps the selection as it was.
      range.StartTextOffset = 0;
      range.EndTextOffset = ModelTextLength(node);
    }
  }
  // Remembered as an id, because the replacement may remove the element and leave the pointer
  // dangling.
  const std::uint64_t placeholderId = placeholder ? placeholder->NodeId : 0;
  bool incremental = typing && !placeholder;
  bool append = false;
  if (incremental) {
    // Has to come before the edit, as the span is measured while the node's text and the cached
    // bytes still agree.
    if (!TrackedSpanUsable(node->NodeId) && !StartTracking(node->NodeId)) incremental = false;
    if (incremental) {
      snapshot.BeforeHtml = FEditingHtmlCache;
      // Inserting alone is enough only if the node already stands in its escaped form and the
      // caret is where the last patch ended. Typing "b" right behind a typed "a" qualifies; after
      // a caret move the whole text is rewritten once.
      append = node->SyntaxModified && FCacheTextOffset == range.StartTextOffset && FCacheEncodedOffset >= 0 &&
               FCacheTextLength >= FCacheEncodedOffset;
    }
  }
  if (!incremental) {
    snapshot.BeforeHtml = EditingHtml();
    // Needed only on this way: patched typing starts from a caret, which has no range to index.
    IndexSnapshotRange(snapshot);
  }

  THtmlNode* caretNode = nullptr;
  int caretOffset = 0;
  if (!FDocument->ReplaceEditorRangeById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
          range.EndTextOffset, replacement, caretNode, caretOffset))
    return false;

  // A no-break space the editor put at a text start for leading spaces is an ordinary
  // space once text stands in front of it.
  if (!replacement.empty() && caretNode && caretNode->IsText() && caretNode->EditorLeadingSpace &&
      caretOffset < ModelTextLength(caretNode)) {
    // The caret counts units, while compare and replace work on bytes.
    const size_t at = HtmlViewer::Utf16UnitsToBytes(caretNode->Text, static_cast<size_t>(caretOffset));
    if (caretNode->Text.compare(at, kNoBreakSpace.size(), kNoBreakSpace) == 0) {
      // Two bytes become one, but both characters are one UTF-16 unit, so caretOffset still holds.
      caretNode->Text.replace(at, kNoBreakSpace.size(), " ");
      // The text is written directly here, so the mark is set by hand: without it the node would
      // still count as standing in its source spelling.
      caretNode->SyntaxModified = true;
      caretNode->EditorLeadingSpace = false;
      FDocument->TouchNode(caretNode);
      FLastTextEditNormalizedLeadingSpace = true;
      // A second change besides the insertion rules out the patch, which may insert only the typed
      // characters. The cache goes stale with MarkChanged and is written anew when next needed.
      incremental = false;
    }
  }
  // A no-break space that held a typed space's place in front of a space becomes a space
  // again once a character that shows is typed behind it (the space after it no longer
  // collapses with it then).
  if (ATextInput && caret && replacement.size() == 1 && replacement[0] != ' ' && caretNode && caretNode->IsText() &&
      caretOffset >= 3) {
    // For "a", a no-break space and a typed "x", caretOffset is 3 and typedByte is 3; the no-break
    // space takes bytes 1 and 2, and "a" stands at byte 0. The result is "a x". A replacement of
    // one byte is an ASCII character, so a typed "é" does not come here.
    const size_t typedByte = HtmlViewer::Utf16UnitsToBytes(caretNode->Text, static_cast<size_t>(caretOffset - 1));
    if (typedByte >= kNoBreakSpace.size() + 1 &&
        caretNode->Text.compare(typedByte - kNoBreakSpace.size(), kNoBreakSpace.size(), kNoBreakSpace) == 0) {
      const char before = caretNode->Text[typedByte - kNoBreakSpace.size() - 1];
      // Behind another blank the no-break space must stay, or the two would collapse. A second
      // no-break space is looked for separately, since the single byte in before would show just
      // the tail of it.
      const bool beforeShows = before != ' ' && before != '\t' && before != '\n' &&
                               !(typedByte >= 2 * kNoBreakSpace.size() &&
                                   caretNode->Text.compare(typedByte - 2 * kNoBreakSpace.size(), kNoBreakSpace.size(),
                                       kNoBreakSpace) == 0);
      if (beforeShows) {
        caretNode->Text.replace(typedByte - kNoBreakSpace.size(), kNoBreakSpace.size(), " ");
        caretNode->SyntaxModified = true;
        FDocument->TouchNode(caretNode);
        FLastTextEditRewroteNeighbour = true;
        incremental = false;
      }
    }
  }
  // The same no-break space once a character is typed behind it.
  if (!replacement.empty() && caretNode && caretNode->IsText() && caretNode->EditorLeadingSpace &&
      caretNode->Text.starts_with(kNoBreakSpace) && caretOffset >= 2 && FollowsVisibleCharacter(caretNode)) {
    // Here the no-break space opens its text, so what precedes it had to be looked for in earlier
    // nodes. The caret offset of at least 2 means that a character follows it within this text.
    caretNode->Text.replace(0, kNoBreakSpace.size(), " ");
    caretNode->SyntaxModified = true;
    caretNode->EditorLeadingSpace = false;
    FDocument->TouchNode(caretNode);
    FLastTextEditNormalizedLeadingSpace = true;
    incremental = false;
  }

  // Looked up again, as the replacement may have removed the element; then there are no marks to
  // take off.
  if (placeholder) placeholder = FDocument->FindNodeById(placeholderId);
  if (placeholder) {
    // The block holds real content now. Its marker and helper style go, and so does the scaffold
    // mark on each element above it.
    FDocument->RemoveAttribute(placeholder, "data-vel-editor-placeholder");
    FDocument->RemoveAttribute(placeholder, "style");
    for (THtmlNode* above = placeholder->Parent; above; above = above->Parent)
      if (above->IsElement() && above->Attr("data-vel-editor-scaffold") == "1")
        FDocument->RemoveAttribute(above, "data-vel-editor-scaffold");
  }

  if (!replacement.empty() && !styleEmpty) {
    // The style covers just the inserted units, which end at the caret: with the caret at 8 after
    // inserting 3, it goes on 5 to 8.
    const int insertedUnits = HtmlViewer::Utf16Size(replacement);
    THtmlNode* endNode = nullptr;
    int endOffset = 0;
    THtmlNode* startNode = nullptr;
    int startOffset = 0;
    if (!caretNode || !FDocument->ApplyCharacterStyleById(caretNode->NodeId, caretOffset - insertedUnits,
                          caretNode->NodeId, caretOffset, AStyle, startNode, startOffset, endNode, endOffset)) {
      THtmlTextSourceRange ignored;
      RestoreSnapshot(snapshot.BeforeHtml, snapshot.Selection, snapshot.BeforeModified, -1, ignored);
      return false;
    }
    // Styling may move the new text into a node of its own, so the caret is taken from the end of
    // the styled range.
    caretNode = endNode;
    caretOffset = endOffset;
  }
  // True if the no-break space ended up alone in its text behind a visible character, where it
  // merely holds the place of a space.
  const bool keptStyledSpace = styledSpace && caretNode && caretNode->IsText() && caretNode->Text == kNoBreakSpace &&
                               FollowsVisibleCharacter(caretNode);

  MarkChanged();
  // The caret is still in the node the edit began in, so its id is known and, for plain typing, no
  // reparse is needed.
  const bool direct = caretNode == node && node && node->NodeId != 0 && !node->Text.empty();
  if (incremental && direct) PatchCache(node, append, replacement, caretOffset);

  // Only a single UTF-16 unit typed at a caret may join an entry. The snapshot's selection is
  // asked, because range may have been widened over a placeholder.
  const bool coalescible = ATextInput && AReplacement.size() == 1 && IsCollapsedModelRange(snapshot.Selection);
  // This holds without a patch as well: the tree is right, and a stale cache is rebuilt by
  // EditingHtml.
  if (typing && direct) {
    ACaretRange = {node->NodeId, caretOffset, node->NodeId, caretOffset};
  } else if (!RebaseCaretAfterReparse(caretNode, caretOffset, ACaretRange)) {
    THtmlTextSourceRange ignored;
    RestoreSnapshot(snapshot.BeforeHtml, snapshot.Selection, snapshot.BeforeModified, -1, ignored);
    ACaretRange = {};
    return false;
  }
  // The flag lives on the node and not in the HTML, so it is set after the reparse, on the node
  // that exists now. A later character then turns the no-break space back into a space.
  if (keptStyledSpace)
    if (THtmlNode* kept = FDocument->FindNodeById(ACaretRange.EndNodeId); kept && kept->IsText())
      kept->EditorLeadingSpace = true;
  PushHistory(snapshot.BeforeHtml, snapshot.Selection, ACaretRange, snapshot.BeforeModified, -1, coalescible, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
  return true;
}

// Replaces several ranges as one step with one history entry and returns how many there were. All
// ranges are checked before the tree is touched: they must lie in texts, be non-empty and stand in
// document order without overlap, or the result is 0 and nothing has changed.
int TVelHtmlDocumentModel::ReplaceTextRanges(const std::vector<THtmlTextSourceRange>& ARanges,
    const QString& AReplacement, THtmlTextSourceRange ABeforeSelection, THtmlTextSourceRange& ACaretRange) {
  ACaretRange = {};
  if (!FDocument || ARanges.empty()) return 0;
  struct TPendingRange {
    THtmlTextSourceRange Range;
    int StartNodeIndex = -1;
    int EndNodeIndex = -1;
  };
  // Positions in the list of editable text nodes, empty ones included.
  const auto texts = FDocument->EditableTextNodes();
  std::vector<TPendingRange> pending;
  pending.reserve(ARanges.size());
  for (const auto& given : ARanges) {
    TPendingRange item;
    if (!NormalizeSourceRange(given, item.Range)) return 0;
    THtmlNode* start = FDocument->FindNodeById(item.Range.StartNodeId);
    THtmlNode* end = FDocument->FindNodeById(item.Range.EndNodeId);
    if (!start || !end || !start->IsText() || !end->IsText()) return 0;
    item.StartNodeIndex = IndexOfNode(texts, start);
    item.EndNodeIndex = IndexOfNode(texts, end);
    if (item.StartNodeIndex < 0 || item.EndNodeIndex < item.StartNodeIndex) return 0;
    // An empty range within one node would be an insertion and is refused.
    if (start == end && item.Range.EndTextOffset <= item.Range.StartTextOffset) return 0;
    if (!pending.empty()) {
      const auto& previous = pending.back();
      // Touching ranges pass: 2 to 5 and then 5 to 7 in one node is fine, while 4 to 7 after 2 to
      // 5 overlaps and ends the call.
      if (item.StartNodeIndex < previous.EndNodeIndex ||
          (item.StartNodeIndex == previous.EndNodeIndex && item.Range.StartTextOffset < previous.Range.EndTextOffset))
        return 0;
    }
    pending.push_back(item);
  }
  TSnapshot snapshot;
  // If the given selection has no place in the document, undo goes back to the first range
  // instead.
  if (!NormalizeSourceRange(ABeforeSelection, snapshot.Selection)) snapshot.Selection = ARanges.front();
  snapshot.TextNodeIndex = SelectionTextNodeIndex(snapshot.Selection);
  snapshot.BeforeHtml = EditingHtml();
  IndexSnapshotRange(snapshot);
  snapshot.BeforeModified = FModified;
  const std::string replacement = AReplacement.toStdString();
  THtmlNode* firstCaretNode = nullptr;
  int firstCaretOffset = 0;
  // From the last to the first, so that earlier positions stay where they were.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    THtmlNode* caretNode = nullptr;
    int caretOffset = 0;
    if (!FDocument->ReplaceEditorRangeById(it->Range.StartNodeId, it->Range.StartTextOffset, it->Range.EndNodeId,
            it->Range.EndTextOffset, replacement, caretNode, caretOffset)) {
      // Later ranges have been replaced by now, so the snapshot is put back to keep the step all
      // or nothing.
      RestoreAfterFailure(snapshot, snapshot.TextNodeIndex);
      return 0;
    }
    // The loop runs backwards, so what remains here at the end is the caret of the first range.
    firstCaretNode = caretNode;
    firstCaretOffset = caretOffset;
  }
  MarkChanged();
  if (!FinishWithCaretRebase(snapshot, firstCaretNode, firstCaretOffset, snapshot.TextNodeIndex, ACaretRange))
    return 0;
  return static_cast<int>(pending.size());
}

bool TVelHtmlDocumentModel::ReplaceHtmlFragment(THtmlTextSourceRange ARange, const QString& AHtmlFragment,
    THtmlTextSourceRange& ACaretRange) {
  return ReplaceHtmlFragmentIn(ARange, AHtmlFragment, ACaretRange, nullptr);
}

bool TVelHtmlDocumentModel::ReplaceHtmlFragment(THtmlTextSourceRange ARange, const QString& AHtmlFragment,
    THtmlTextSourceRange& ACaretRange, TVelHtmlLayoutFragment& ALayoutFragment) {
  // Cleared first, so that it does not carry the region of an earlier edit.
  ALayoutFragment = {};
  return ReplaceHtmlFragmentIn(ARange, AHtmlFragment, ACaretRange, &ALayoutFragment);
}

// With a layout region the tree stays as the edit left it and the caret is given in it directly.
// Without one, the edit ends with the usual reparse.
bool TVelHtmlDocumentModel::ReplaceHtmlFragmentIn(THtmlTextSourceRange ARange, const QString& AHtmlFragment,
    THtmlTextSourceRange& ACaretRange, TVelHtmlLayoutFragment* ALayoutFragment) {
  ACaretRange = {};
  // A fragment of blanks only is refused, so this cannot be used to delete a range.
  if (AHtmlFragment.trimmed().isEmpty() || !FDocument) return false;
  TSnapshot snapshot;
  if (!NormalizeSourceRange(ARange, snapshot.Selection)) return false;
  const auto& range = snapshot.Selection;
  TLayoutRegion region;
  // Begun before the edit, while the tree still has its old shape, and finished after it.
  const bool inRegion = ALayoutFragment && BeginLayoutRegion(range, region);
  snapshot.TextNodeIndex = SelectionTextNodeIndex(range);
  snapshot.BeforeHtml = EditingHtml();
  IndexSnapshotRange(snapshot);
  snapshot.BeforeModified = FModified;
  const std::uint64_t documentRevision = FDocument->Revision();
  THtmlNode* caretNode = nullptr;
  int caretOffset = 0;
  if (!FDocument->ReplaceEditorRangeWithHtmlFragmentById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
          range.EndTextOffset, AHtmlFragment.toStdString(), caretNode, caretOffset)) {
    if (FDocument->Revision() != documentRevision) RestoreAfterFailure(snapshot, snapshot.TextNodeIndex);
    return false;
  }
  MarkChanged();
  // The caret is handed over as an id, so a node with the id 0 cannot be used and takes the
  // reparse below, as does an offset outside its node.
  if (inRegion && caretNode && caretNode->NodeId != 0 && IsValidRestorePosition(caretNode, caretOffset) &&
      FinishLayoutRegion(region, *ALayoutFragment)) {
    ACaretRange = {caretNode->NodeId, caretOffset, caretNode->NodeId, caretOffset};
    PushHistory(snapshot.BeforeHtml, snapshot.Selection, ACaretRange, snapshot.BeforeModified,
        snapshot.TextNodeIndex, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
    return true;
  }
  return FinishWithCaretRebase(snapshot, caretNode, caretOffset, snapshot.TextNodeIndex, ACaretRange);
}

// Reads only: neither the revision nor the history moves, and the output stays empty on failure.
bool TVelHtmlDocumentModel::SerializeHtmlFragment(THtmlTextSourceRange ARange, QString& AHtmlFragment) {
  AHtmlFragment.clear();
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  std::string fragment;
  if (!FDocument->SerializeEditorRangeFragmentById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
          range.EndTextOffset, fragment, false))
    return false;
  AHtmlFragment = QString::fromStdString(fragment);
  return true;
}

// Tries three endings in turn: the blocks of a layout region, the HTML of the touched block, and a
// full reparse. The first two leave the tree as the break made it. Each of them pushes one history
// entry.
bool TVelHtmlDocumentModel::InsertBreak(THtmlTextSourceRange ARange, bool AParagraph,
    THtmlTextSourceRange& ACaretRange, std::string& ALayoutFragmentHtml, TVelHtmlLayoutFragment* ABlocksFragment) {
  ACaretRange = {};
  ALayoutFragmentHtml.clear();
  if (ABlocksFragment) *ABlocksFragment = {};
  TSnapshot snapshot;
  if (!NormalizeSourceRange(ARange, snapshot.Selection)) return false;
  const auto& range = snapshot.Selection;
  snapshot.BeforeHtml = EditingHtml();
  IndexSnapshotRange(snapshot);
  snapshot.BeforeModified = FModified;
  snapshot.TextNodeIndex = SelectionTextNodeIndex(range);
  // A paragraph inside a quote or a division: its touched block is the whole quote, so the
  // paragraphs the break splits are handed over with their neighbours instead.
  TLayoutRegion region;
  // Asked for only at a caret: a break that also replaces a selection takes one of the other
  // endings.
  const bool inRegion =
      ABlocksFragment && IsCollapsedModelRange(range) && BeginLayoutRegion(range, false, false, region, true);
  THtmlNode* caretNode = nullptr;
  int caretOffset = 0;
  const bool done = AParagraph ? FDocument->InsertParagraphBreakById(range.StartNodeId, range.StartTextOffset,
                                     range.EndNodeId, range.EndTextOffset, caretNode, caretOffset)
                               : FDocument->InsertLineBreakById(range.StartNodeId, range.StartTextOffset,
                                     range.EndNodeId, range.EndTextOffset, caretNode, caretOffset);
  if (!done) return false;
  MarkChanged();
  if (inRegion && caretNode && caretNode->NodeId != 0 && IsValidRestorePosition(caretNode, caretOffset) &&
      FinishLayoutRegion(region, *ABlocksFragment)) {
    ACaretRange = {caretNode->NodeId, caretOffset, caretNode->NodeId, caretOffset};
    PushHistory(snapshot.BeforeHtml, snapshot.Selection, ACaretRange, snapshot.BeforeModified,
        snapshot.TextNodeIndex, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
    return true;
  }
  // A region that was not finished must not reach the caller along with one of the other endings.
  if (ABlocksFragment) *ABlocksFragment = {};
  if (IsCollapsedModelRange(range) &&
      BuildLayoutFragmentHtml(range.StartNodeId, caretNode, AParagraph, ALayoutFragmentHtml)) {
    ACaretRange = {caretNode->NodeId, caretOffset, caretNode->NodeId, caretOffset};
    PushHistory(snapshot.BeforeHtml, snapshot.Selection, ACaretRange, snapshot.BeforeModified,
        snapshot.TextNodeIndex, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
    return true;
  }
  return FinishWithCaretRebase(snapshot, caretNode, caretOffset, snapshot.TextNodeIndex, ACaretRange);
}

bool TVelHtmlDocumentModel::InsertBreakRebased(THtmlTextSourceRange ARange, bool AParagraph,
    THtmlTextSourceRange& ACaretRange) {
  // For callers that want a reparsed tree in each case. No region is asked for, so just two
  // endings remain: an empty fragment means that InsertBreak has reparsed already, a filled one
  // that the reparse still has to follow.
  std::string fragment;
  if (!InsertBreak(ARange, AParagraph, ACaretRange, fragment)) return false;
  if (fragment.empty()) return true;
  const THtmlTextSourceRange caret = ACaretRange;
  return RebaseSelectionAfterIncrementalEdit(caret, ACaretRange);
}

bool TVelHtmlDocumentModel::InsertParagraphBreak(THtmlTextSourceRange ARange, THtmlTextSourceRange& ACaretRange) {
  return InsertBreakRebased(ARange, true, ACaretRange);
}

bool TVelHtmlDocumentModel::InsertLineBreak(THtmlTextSourceRange ARange, THtmlTextSourceRange& ACaretRange) {
  return InsertBreakRebased(ARange, false, ACaretRange);
}

bool TVelHtmlDocumentModel::InsertParagraphBreak(THtmlTextSourceRange ARange, THtmlTextSourceRange& ACaretRange,
    std::string& ALayoutFragmentHtml, TVelHtmlLayoutFragment* ABlocksFragment) {
  return InsertBreak(ARange, true, ACaretRange, ALayoutFragmentHtml, ABlocksFragment);
}

bool TVelHtmlDocumentModel::InsertLineBreak(THtmlTextSourceRange ARange, THtmlTextSourceRange& ACaretRange,
    std::string& ALayoutFragmentHtml, TVelHtmlLayoutFragment* ABlocksFragment) {
  return InsertBreak(ARange, false, ACaretRange, ALayoutFragmentHtml, ABlocksFragment);
}

bool TVelHtmlDocumentModel::DeleteAt(THtmlTextSourceRange ARange, bool ABackwards,
    THtmlTextSourceRange& ACaretRange) {
  return DeleteAtIn(ARange, ABackwards, ACaretRange, nullptr);
}

bool TVelHtmlDocumentModel::DeleteAt(THtmlTextSourceRange ARange, bool ABackwards,
    THtmlTextSourceRange& ACaretRange, TVelHtmlLayoutFragment& ALayoutFragment) {
  return DeleteAtIn(ARange, ABackwards, ACaretRange, &ALayoutFragment);
}

// Deletes one step backwards or forwards from a caret; a real range is refused. The edit ends
// without a reparse if no node came or went or if a layout region can be built, and otherwise with
// the usual caret rebase.
bool TVelHtmlDocumentModel::DeleteAtIn(THtmlTextSourceRange ARange, bool ABackwards,
    THtmlTextSourceRange& ACaretRange, TVelHtmlLayoutFragment* ALayoutFragment) {
  ACaretRange = {};
  if (ALayoutFragment) *ALayoutFragment = {};
  TSnapshot snapshot;
  if (!NormalizeSourceRange(ARange, snapshot.Selection) || !IsCollapsedModelRange(snapshot.Selection)) return false;
  const auto& range = snapshot.Selection;
  snapshot.BeforeHtml = EditingHtml();
  IndexSnapshotRange(snapshot);
  snapshot.BeforeModified = FModified;
  THtmlNode* node = FDocument->FindNodeById(range.StartNodeId);
  // At the edge of its text node the deletion may join the paragraph with the one in front
  // (behind, forwards): the region takes that one in, too.
  const bool atEdge = node && (ABackwards ? range.StartTextOffset == 0 : range.StartTextOffset >= ModelTextLength(node));
  TLayoutRegion region;
  const bool inRegion = ALayoutFragment && node && node->IsText() &&
                        BeginLayoutRegion(range, atEdge && ABackwards, atEdge && !ABackwards, region);
  THtmlNode* caretNode = nullptr;
  int caretOffset = 0;
  bool done;
  // Backspace behind an object (offset 1) or Delete in front of it (offset 0) takes the object out
  // whole, by replacing its positions 0 to 1 with nothing. At its other side the deletion goes on
  // into the neighbouring content.
  if (HtmlViewer::IsAtomicElementNode(node) && range.StartTextOffset == (ABackwards ? 1 : 0))
    done = FDocument->ReplaceObjectRangeById(node->NodeId, 0, 1, {}, caretNode, caretOffset);
  else {
    // Characters taken out of a text that keeps one that shows, every node staying where
    // it was, are kept as the edit left them, as typed ones are: no serialisation and
    // parse of the whole document for a Backspace in a long mail. Where the paragraph can be
    // laid out again as a region, the region is taken instead: it also gives the viewer the
    // line's new geometry.
    const std::vector<std::uint64_t> idsBefore = node && node->IsText() && !inRegion ? DocumentNodeIds(*FDocument)
                                                                                     : std::vector<std::uint64_t>{};
    done = FDocument->DeleteAtById(range.StartNodeId, range.StartTextOffset, ABackwards, caretNode, caretOffset);
    // An empty idsBefore means that this way was ruled out above. The node is compared with
    // caretNode before its text is read, as the deletion may have removed it. A text left with
    // blanks only would collapse, so it goes through the reparse.
    if (done && !idsBefore.empty() && caretNode == node && HoldsVisibleCharacter(node->Text) &&
        DocumentNodeIds(*FDocument) == idsBefore) {
      MarkChanged();
      ACaretRange = {node->NodeId, caretOffset, node->NodeId, caretOffset};
      PushHistory(snapshot.BeforeHtml, snapshot.Selection, ACaretRange, snapshot.BeforeModified,
          snapshot.TextNodeIndex, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
      return true;
    }
  }
  if (!done) return false;
  MarkChanged();
  if (inRegion && caretNode && caretNode->NodeId != 0 && IsValidRestorePosition(caretNode, caretOffset) &&
      FinishLayoutRegion(region, *ALayoutFragment)) {
    ACaretRange = {caretNode->NodeId, caretOffset, caretNode->NodeId, caretOffset};
    PushHistory(snapshot.BeforeHtml, snapshot.Selection, ACaretRange, snapshot.BeforeModified, -1, false,
        snapshot.RangeStartIndex, snapshot.RangeEndIndex);
    return true;
  }
  // The remaining way replaces the tree, so nothing of an unfinished region may be handed over.
  if (ALayoutFragment) *ALayoutFragment = {};
  return FinishWithCaretRebase(snapshot, caretNode, caretOffset, -1, ACaretRange);
}

}  // namespace velRichEditor
