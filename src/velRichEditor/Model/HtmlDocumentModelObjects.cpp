/*
 * Carries out editing commands on FDocument for images, links, tables, tabs, inline formats and
 * paragraphs, and answers the queries that go with them. An edit typically normalizes the caller's
 * range, takes a snapshot, changes the tree by node id, marks the model changed, carries the
 * selection over a reparse and pushes one history entry. The snapshot must come before the first
 * change, because its HTML serves both as the undo state and as the rollback when a later step
 * fails. Node pointers and ids from before a reparse are not handed to the caller; ranges are
 * rebuilt against the new tree first. Methods return false when nothing was applied and usually
 * clear their output range on entry.
 */
#include "velRichEditor/Model/HtmlDocumentModel.h"

#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Text/Utf16Units.h"

#include <algorithm>

namespace velRichEditor {

using HtmlViewer::THtmlNode;

namespace {

// True for a bare caret. Both the node and the offset must match, so offset 3 in two different
// nodes is still a selection.
bool IsCollapsedObjectRange(THtmlTextSourceRange ARange) {
  return ARange.StartNodeId == ARange.EndNodeId && ARange.StartTextOffset == ARange.EndTextOffset;
}

// An image is addressed as one unit wide, from offset 0 to offset 1 of its own node. This tests
// only the shape: a text node with its first character selected, such as {7, 0, 7, 1}, passes too,
// so callers still need a check on the node itself.
bool IsImageObjectRange(THtmlTextSourceRange ARange) {
  return ARange.StartNodeId == ARange.EndNodeId && ARange.StartTextOffset == 0 && ARange.EndTextOffset == 1;
}

// An img or picture element counts only if the viewer also treats it as atomic, that is, as a
// single unit for the caret.
bool IsModelAtomicImage(const THtmlNode* ANode) {
  return HtmlViewer::IsAtomicElementNode(ANode) && (ANode->IsTag("img") || ANode->IsTag("picture"));
}

// Appends matches in pre-order, parent before children and siblings left to right, which gives
// document order. RebaseImageRangeAfterReparse depends on this order being the same for two walks.
// The walk also descends into a matching node, and ANode must not be null.
void CollectAtomicImages(THtmlNode* ANode, std::vector<THtmlNode*>& AImages) {
  if (IsModelAtomicImage(ANode)) AImages.push_back(ANode);
  for (int i = 0; i < ANode->Children.Count(); ++i) CollectAtomicImages(ANode->Children[i], AImages);
}

}  // namespace

// Captures what undo and rollback need: the HTML, the selection, the modified flag and the indexes
// that IndexSnapshotRange derives from the selection. Call it before touching the tree, since
// EditingHtml and the range indexes both describe the document as it stands at that moment.
TVelHtmlDocumentModel::TSnapshot TVelHtmlDocumentModel::TakeSnapshot(const THtmlTextSourceRange& ANormalized,
    int AIndex) {
  TSnapshot snapshot;
  snapshot.BeforeHtml = EditingHtml();
  snapshot.Selection = ANormalized;
  IndexSnapshotRange(snapshot);
  snapshot.BeforeModified = FModified;
  snapshot.TextNodeIndex = AIndex;
  return snapshot;
}

// Puts back the HTML, selection and modified flag held in the snapshot. The range that
// RestoreSnapshot reports is dropped, because a failed command has no resulting selection to give
// its caller.
void TVelHtmlDocumentModel::RestoreAfterFailure(const TSnapshot& ASnapshot, int AIndex) {
  THtmlTextSourceRange ignored;
  RestoreSnapshot(ASnapshot.BeforeHtml, ASnapshot.Selection, ASnapshot.BeforeModified, AIndex, ignored);
}

// Reparses the document and finds the same image again by its position among all atomic images.
// For the third image the index is 2, and the entry at index 2 after the reparse supplies the new
// node id. This holds only if the edit did not add, remove or reorder images before calling.
bool TVelHtmlDocumentModel::RebaseImageRangeAfterReparse(THtmlNode* AImage, THtmlTextSourceRange& ARange) {
  ARange = {};
  if (!FDocument || !AImage) return false;
  std::vector<THtmlNode*> images;
  CollectAtomicImages(FDocument->Root(), images);
  // Compares pointers, so AImage must still be part of the current tree. A node that is not an
  // atomic image is not found, and the method returns false before any reparse.
  const auto found = std::find(images.begin(), images.end(), AImage);
  if (found == images.end()) return false;
  const auto index = found - images.begin();
  ReparseDocument();
  // The collected pointers belong to the tree as it was before the reparse, so the list is emptied
  // and filled again. From here on AImage must not be used either.
  images.clear();
  CollectAtomicImages(FDocument->Root(), images);
  // The reparse may yield fewer images than before; an index past the end is reported as a
  // failure, and the callers then roll back.
  if (index >= static_cast<std::ptrdiff_t>(images.size())) return false;
  THtmlNode* image = images[static_cast<size_t>(index)];
  // With node id 42 this gives {42, 0, 42, 1}, the shape IsImageObjectRange accepts, so the result
  // can be passed straight to the next image command.
  ARange = {image->NodeId, 0, image->NodeId, 1};
  return true;
}

// Replaces the selection with an image, or inserts at the caret if nothing is selected. Deletion
// and insertion share one snapshot, so a single undo brings the old selection back.
bool TVelHtmlDocumentModel::InsertImage(THtmlTextSourceRange ARange, const QString& ASource,
    const QString& AAltText, int AWidthPx, int AHeightPx, THtmlTextSourceRange& ACaretRange) {
  ACaretRange = {};
  const std::string source = ASource.toStdString();
  // The URL and both sizes are checked before the selection is deleted. Sizes from 0 to 32767
  // inclusive pass, so 0 is accepted and -1 or 32768 is refused with the document untouched.
  if (!HtmlViewer::IsAllowedImageUrl(source) || AWidthPx < 0 || AWidthPx > 32767 || AHeightPx < 0 ||
      AHeightPx > 32767)
    return false;
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  std::uint64_t nodeId = range.StartNodeId;
  int offset = range.StartTextOffset;
  const bool deleted = !IsCollapsedObjectRange(range);
  if (deleted) {
    THtmlNode* caretNode = nullptr;
    int caretOffset = 0;
    // An empty replacement deletes the selected range. A null caret node counts as a failure even
    // when the call succeeded, because the insertion below needs its id; by then the text may be
    // gone, hence the restore.
    if (!FDocument->ReplaceEditorRangeById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
            range.EndTextOffset, {}, caretNode, caretOffset) ||
        !caretNode) {
      RestoreAfterFailure(snapshot);
      return false;
    }
    // After the deletion the old start position may no longer exist, so the insertion point is
    // taken from the caret that the deletion returned.
    nodeId = caretNode->NodeId;
    offset = caretOffset;
  }
  THtmlNode* caretNode = nullptr;
  int caretOffset = 0;
  if (!FDocument->InsertImageById(nodeId, offset, source, AAltText.toStdString(), AWidthPx, AHeightPx, caretNode,
          caretOffset)) {
    // A rollback is needed only if the selection was already removed. For a bare caret, a refused
    // insertion is taken to have left the tree as it was.
    if (deleted) RestoreAfterFailure(snapshot);
    return false;
  }
  MarkChanged();
  return FinishWithCaretRebase(snapshot, caretNode, caretOffset, -1, ACaretRange);
}

// Reads an image's source, text, size and layout into a local copy and assigns it only at the end,
// so on every false return AProperties stays in its cleared state.
bool TVelHtmlDocumentModel::QueryImage(THtmlTextSourceRange ARange, TVelHtmlImageProperties& AProperties) {
  AProperties = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range) || !IsImageObjectRange(range)) return false;
  std::string source;
  std::string alt;
  TVelHtmlImageProperties properties;
  if (!FDocument->QueryImageById(range.StartNodeId, source, alt, properties.WidthPx, properties.HeightPx,
          properties.WidthExplicit, properties.HeightExplicit))
    return false;
  properties.NodeId = range.StartNodeId;
  properties.Source = QString::fromStdString(source);
  properties.AltText = QString::fromStdString(alt);
  properties.Layout = TVelEditorObjectLayout::CreateDefault(TVelEditorObjectKind::veokImage);
  // The pixel size always comes from QueryImageById. The block below copies position, wrapping and
  // distances but not width or height, so these two values stand whether or not the image has a
  // stored layout.
  properties.Layout.Width = static_cast<float>(properties.WidthPx);
  properties.Layout.Height = static_cast<float>(properties.HeightPx);
  HtmlViewer::THtmlEditorObjectLayout layout;
  // A missing stored layout is not an error: the image keeps the default layout created above and
  // the query still succeeds.
  if (FDocument->QueryImageObjectLayoutById(range.StartNodeId, layout)) {
    auto& target = properties.Layout;
    target.ObjectId = QString::fromStdString(layout.ObjectId);
    // The casts carry the numeric value across, so the enumerators of the viewer's and the
    // editor's anchor and wrap enums must keep matching numbers. SetImageObjectLayout casts in the
    // other direction and relies on the same match.
    target.Anchor = static_cast<TVelEditorObjectAnchor>(layout.Anchor);
    target.Wrap = static_cast<TVelEditorTextWrap>(layout.Wrap);
    target.OffsetX = layout.OffsetX;
    target.OffsetY = layout.OffsetY;
    target.DistanceLeft = layout.DistanceLeft;
    target.DistanceTop = layout.DistanceTop;
    target.DistanceRight = layout.DistanceRight;
    target.DistanceBottom = layout.DistanceBottom;
    target.ZOrder = layout.ZOrder;
    target.EnsureObjectId();
  }
  properties.InTableLayout = FDocument->ImageIsInsideTableCellById(range.StartNodeId);
  AProperties = properties;
  return true;
}

// Changes the alternative text and size of an image and returns its range in the reparsed tree.
// The size limits checked in InsertImage are not repeated here; the values go to
// SetImagePropertiesById as given.
bool TVelHtmlDocumentModel::SetImageProperties(THtmlTextSourceRange ARange, const QString& AAltText, int AWidthPx,
    int AHeightPx, bool AUseExplicitSize, THtmlTextSourceRange& AImageRange) {
  AImageRange = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range) || !IsImageObjectRange(range)) return false;
  // The pointer is fetched now because the rebase identifies the image by pointer, and it has to
  // be taken before the reparse gives the tree new nodes.
  THtmlNode* image = FDocument->FindNodeById(range.StartNodeId);
  if (!image) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  if (!FDocument->SetImagePropertiesById(range.StartNodeId, AAltText.toStdString(), AWidthPx, AHeightPx,
          AUseExplicitSize))
    return false;
  MarkChanged();
  // The change is already in the tree at this point, so losing track of the image means undoing it
  // through the snapshot and not merely returning false.
  if (!RebaseImageRangeAfterReparse(image, AImageRange)) {
    RestoreAfterFailure(snapshot);
    return false;
  }
  PushHistory(snapshot.BeforeHtml, snapshot.Selection, AImageRange, snapshot.BeforeModified, -1, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
  return true;
}

// Stores anchor, wrapping, offsets, distances and stacking order on an image. Width and Height in
// ALayout are not passed on, so resizing has to go through SetImageProperties or
// UpdateEditableObjectGeometry.
bool TVelHtmlDocumentModel::SetImageObjectLayout(THtmlTextSourceRange ARange, const TVelEditorObjectLayout& ALayout,
    THtmlTextSourceRange& AImageRange) {
  AImageRange = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range) || !IsImageObjectRange(range)) return false;
  THtmlNode* image = FDocument->FindNodeById(range.StartNodeId);
  if (!image) return false;
  // Works on a copy so that forcing the image kind and ensuring an object id do not alter the
  // caller's layout.
  TVelEditorObjectLayout copy = ALayout;
  copy.Kind = TVelEditorObjectKind::veokImage;
  copy.EnsureObjectId();
  HtmlViewer::THtmlEditorObjectLayout layout;
  layout.ObjectId = copy.ObjectId.toStdString();
  layout.Anchor = static_cast<HtmlViewer::THtmlEditorObjectAnchor>(copy.Anchor);
  layout.Wrap = static_cast<HtmlViewer::THtmlEditorTextWrap>(copy.Wrap);
  layout.OffsetX = copy.OffsetX;
  layout.OffsetY = copy.OffsetY;
  layout.DistanceLeft = copy.DistanceLeft;
  layout.DistanceTop = copy.DistanceTop;
  layout.DistanceRight = copy.DistanceRight;
  layout.DistanceBottom = copy.DistanceBottom;
  layout.ZOrder = copy.ZOrder;
  const TSnapshot snapshot = TakeSnapshot(range);
  if (!FDocument->SetImageObjectLayoutById(range.StartNodeId, layout)) return false;
  MarkChanged();
  if (!RebaseImageRangeAfterReparse(image, AImageRange)) {
    RestoreAfterFailure(snapshot);
    return false;
  }
  PushHistory(snapshot.BeforeHtml, snapshot.Selection, AImageRange, snapshot.BeforeModified, -1, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
  return true;
}

// Common ending for edits that return a start and an end node. It reparses, translates both ends
// and records history, or rolls back to the snapshot. The nodes must come from the edited tree
// before the reparse, and MarkChanged must already have run.
bool TVelHtmlDocumentModel::FinishWithRangeRebase(const TSnapshot& ASnapshot, THtmlNode* AStartNode,
    int AStartOffset, THtmlNode* AEndNode, int AEndOffset, THtmlTextSourceRange& ARange) {
  if (!RebaseRangeAfterReparse(AStartNode, AStartOffset, AEndNode, AEndOffset, ARange)) {
    RestoreAfterFailure(ASnapshot);
    // Cleared again after the restore, since the failed rebase may have written part of a range.
    ARange = {};
    return false;
  }
  PushHistory(ASnapshot.BeforeHtml, ASnapshot.Selection, ARange, ASnapshot.BeforeModified, -1, false, ASnapshot.RangeStartIndex, ASnapshot.RangeEndIndex);
  return true;
}

// Moves an image by serializing it, removing it and inserting the HTML at the target caret. The
// image is therefore a new node afterwards, and the result is a caret range, not an image range.
// One snapshot covers both halves, so undo reverses the whole move.
bool TVelHtmlDocumentModel::MoveImage(THtmlTextSourceRange AImageRange, THtmlTextSourceRange ATargetRange,
    THtmlTextSourceRange& ACaretRange) {
  ACaretRange = {};
  if (!FDocument) return false;
  THtmlTextSourceRange imageRange;
  THtmlTextSourceRange target;
  if (!NormalizeSourceRange(AImageRange, imageRange) || !IsImageObjectRange(imageRange)) return false;
  // The target must be a caret. A selection is refused, because the insertion would otherwise
  // replace its content.
  if (!NormalizeSourceRange(ATargetRange, target) || !IsCollapsedObjectRange(target)) return false;
  THtmlNode* image = FDocument->FindNodeById(imageRange.StartNodeId);
  const THtmlNode* targetNode = FDocument->FindNodeById(target.StartNodeId);
  if (!image || !targetNode || !IsModelAtomicImage(image)) return false;
  // Walks from the target up to the root and refuses a target that is the image itself or lies
  // inside it, since removing the image would take the insertion point away too.
  for (const THtmlNode* node = targetNode; node; node = node->Parent)
    if (node == image) return false;
  // Must happen before the removal, while the node still exists. An empty result stops the move
  // before anything is changed.
  const std::string imageHtml = HtmlViewer::SerializeNodeHtml(image);
  if (imageHtml.empty()) return false;
  const TSnapshot snapshot = TakeSnapshot(imageRange);
  THtmlNode* caretNode = nullptr;
  int caretOffset = 0;
  if (!FDocument->ReplaceObjectRangeById(image->NodeId, 0, 1, {}, caretNode, caretOffset)) return false;
  // The target was normalized before the removal and is reused by id here. If the insertion fails
  // the image is already out of the tree, so only the snapshot can bring it back.
  if (!FDocument->ReplaceEditorRangeWithHtmlFragmentById(target.StartNodeId, target.StartTextOffset,
          target.EndNodeId, target.EndTextOffset, imageHtml, caretNode, caretOffset)) {
    RestoreAfterFailure(snapshot);
    return false;
  }
  MarkChanged();
  return FinishWithCaretRebase(snapshot, caretNode, caretOffset, -1, ACaretRange);
}

// Applies a link to the range. The edit may split or wrap text nodes, so the new ends come from
// SetLinkById and not from the incoming range.
bool TVelHtmlDocumentModel::SetLink(THtmlTextSourceRange ARange, const QString& AHref, const QString& ATitle,
    bool AUseTitle, THtmlTextSourceRange& ALinkedRange) {
  ALinkedRange = {};
  // Refuses an address that is empty or only white space. Trimming serves this test alone; AHref
  // is passed on as the caller gave it.
  if (AHref.trimmed().isEmpty()) return false;
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  THtmlNode* startNode = nullptr;
  THtmlNode* endNode = nullptr;
  int startOffset = 0;
  int endOffset = 0;
  if (!FDocument->SetLinkById(range.StartNodeId, range.StartTextOffset, range.EndNodeId, range.EndTextOffset,
          AHref.toStdString(), ATitle.toStdString(), AUseTitle, startNode, startOffset, endNode, endOffset))
    return false;
  MarkChanged();
  return FinishWithRangeRebase(snapshot, startNode, startOffset, endNode, endOffset, ALinkedRange);
}

// Works like SetLink, with the ends of the unlinked text coming back from RemoveLinkById for the
// rebase.
bool TVelHtmlDocumentModel::RemoveLink(THtmlTextSourceRange ARange, THtmlTextSourceRange& AUnlinkedRange) {
  AUnlinkedRange = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  THtmlNode* startNode = nullptr;
  THtmlNode* endNode = nullptr;
  int startOffset = 0;
  int endOffset = 0;
  if (!FDocument->RemoveLinkById(range.StartNodeId, range.StartTextOffset, range.EndNodeId, range.EndTextOffset,
          startNode, startOffset, endNode, endOffset))
    return false;
  MarkChanged();
  return FinishWithRangeRebase(snapshot, startNode, startOffset, endNode, endOffset, AUnlinkedRange);
}

bool TVelHtmlDocumentModel::OffsetImage(THtmlTextSourceRange AImageRange, float ADeltaX, float ADeltaY,
    THtmlTextSourceRange& AUpdatedRange) {
  AUpdatedRange = {};
  // A zero move is refused here so that it adds no undo step. A move along one axis, such as 5 and
  // 0, goes through.
  if ((ADeltaX == 0 && ADeltaY == 0) || !FDocument) return false;
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(AImageRange, range) || !IsImageObjectRange(range)) return false;
  THtmlNode* image = FDocument->FindNodeById(range.StartNodeId);
  if (!image) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  if (!FDocument->OffsetImageById(range.StartNodeId, ADeltaX, ADeltaY)) return false;
  MarkChanged();
  if (!RebaseImageRangeAfterReparse(image, AUpdatedRange)) {
    RestoreAfterFailure(snapshot);
    return false;
  }
  PushHistory(snapshot.BeforeHtml, snapshot.Selection, AUpdatedRange, snapshot.BeforeModified, -1, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
  return true;
}

// Changes size and offset of an object addressed by node id, without a selection. Unlike the image
// commands above, it does not reparse or rebase, so there is no output range to deliver.
bool TVelHtmlDocumentModel::UpdateEditableObjectGeometry(std::uint64_t ANodeId, int AWidthPx, int AHeightPx,
    float ADeltaX, float ADeltaY, bool ASetSize) {
  if (!FDocument || FDocument->ResolveEditableObjectNodeId(ANodeId) == 0) return false;
  // No selection belongs to this edit, so the snapshot and the history entry both carry empty
  // ranges.
  const TSnapshot snapshot = TakeSnapshot({});
  if (!FDocument->SetEditableObjectGeometryById(ANodeId, AWidthPx, AHeightPx, ADeltaX, ADeltaY, ASetSize))
    return false;
  MarkChanged();
  PushHistory(snapshot.BeforeHtml, {}, {}, snapshot.BeforeModified, -1, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
  return true;
}

// Follows the same steps as InsertImage: delete the selection if there is one, insert at the
// resulting caret, then record both as one undo step. The row and column counts are judged by
// InsertTableById, which runs after the deletion; a refusal there is why the restore below is
// needed.
bool TVelHtmlDocumentModel::InsertTable(THtmlTextSourceRange ARange, int AColumns, int ARows,
    THtmlTextSourceRange& ACaretRange) {
  ACaretRange = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  std::uint64_t nodeId = range.StartNodeId;
  int offset = range.StartTextOffset;
  const bool deleted = !IsCollapsedObjectRange(range);
  THtmlNode* caretNode = nullptr;
  int caretOffset = 0;
  if (deleted) {
    if (!FDocument->ReplaceEditorRangeById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
            range.EndTextOffset, {}, caretNode, caretOffset) ||
        !caretNode) {
      RestoreAfterFailure(snapshot);
      return false;
    }
    nodeId = caretNode->NodeId;
    offset = caretOffset;
  }
  if (!FDocument->InsertTableById(nodeId, offset, AColumns, ARows, caretNode, caretOffset)) {
    if (deleted) RestoreAfterFailure(snapshot);
    return false;
  }
  MarkChanged();
  return FinishWithCaretRebase(snapshot, caretNode, caretOffset, -1, ACaretRange);
}

// Tells whether a table command would apply at the range, without changing anything. Its tests on
// the range match those in ExecuteTableCommand and must be kept in step with them.
bool TVelHtmlDocumentModel::CanExecuteTableCommand(THtmlTextSourceRange ARange,
    TVelHtmlTableCommand ACommand) {
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  // Merging needs two cells, given by the start and end nodes, so only that command accepts a
  // selection. The others act on the cell, row or column around the caret and use the start node
  // alone.
  if (ACommand != TVelHtmlTableCommand::vhtcMergeCells && !IsCollapsedObjectRange(range)) return false;
  const std::uint64_t id = range.StartNodeId;
  switch (ACommand) {
    case TVelHtmlTableCommand::vhtcInsertRowBefore: return FDocument->CanInsertTableRowById(id, true);
    case TVelHtmlTableCommand::vhtcInsertRowAfter: return FDocument->CanInsertTableRowById(id, false);
    case TVelHtmlTableCommand::vhtcDeleteRow: return FDocument->CanDeleteTableRowById(id);
    case TVelHtmlTableCommand::vhtcInsertColumnBefore: return FDocument->CanInsertTableColumnById(id, true);
    case TVelHtmlTableCommand::vhtcInsertColumnAfter: return FDocument->CanInsertTableColumnById(id, false);
    case TVelHtmlTableCommand::vhtcDeleteColumn: return FDocument->CanDeleteTableColumnById(id);
    case TVelHtmlTableCommand::vhtcMergeCells: return FDocument->CanMergeTableCellsById(id, range.EndNodeId);
    case TVelHtmlTableCommand::vhtcSplitCell: return FDocument->CanSplitTableCellById(id);
  }
  // Reached only for a value outside the listed commands, which counts as not available.
  return false;
}

// Runs one table command and places the caret where the document reports it. Each branch calls the
// editing counterpart of the test used in CanExecuteTableCommand; the true or false argument
// selects before or after.
bool TVelHtmlDocumentModel::ExecuteTableCommand(THtmlTextSourceRange ARange, TVelHtmlTableCommand ACommand,
    THtmlTextSourceRange& ACaretRange) {
  ACaretRange = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  if (ACommand != TVelHtmlTableCommand::vhtcMergeCells && !IsCollapsedObjectRange(range)) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  const std::uint64_t id = range.StartNodeId;
  THtmlNode* caretNode = nullptr;
  int caretOffset = 0;
  // Stays false if no case matches, so an unknown command ends like a refused one, with no change
  // mark and no history entry.
  bool done = false;
  switch (ACommand) {
    case TVelHtmlTableCommand::vhtcInsertRowBefore: done = FDocument->InsertTableRowById(id, true, caretNode, caretOffset); break;
    case TVelHtmlTableCommand::vhtcInsertRowAfter: done = FDocument->InsertTableRowById(id, false, caretNode, caretOffset); break;
    case TVelHtmlTableCommand::vhtcDeleteRow: done = FDocument->DeleteTableRowById(id, caretNode, caretOffset); break;
    case TVelHtmlTableCommand::vhtcInsertColumnBefore: done = FDocument->InsertTableColumnById(id, true, caretNode, caretOffset); break;
    case TVelHtmlTableCommand::vhtcInsertColumnAfter: done = FDocument->InsertTableColumnById(id, false, caretNode, caretOffset); break;
    case TVelHtmlTableCommand::vhtcDeleteColumn: done = FDocument->DeleteTableColumnById(id, caretNode, caretOffset); break;
    case TVelHtmlTableCommand::vhtcMergeCells: done = FDocument->MergeTableCellsById(id, range.EndNodeId, caretNode, caretOffset); break;
    case TVelHtmlTableCommand::vhtcSplitCell: done = FDocument->SplitTableCellById(id, caretNode, caretOffset); break;
  }
  if (!done) return false;
  MarkChanged();
  return FinishWithCaretRebase(snapshot, caretNode, caretOffset, -1, ACaretRange);
}

bool TVelHtmlDocumentModel::HandleTab(THtmlTextSourceRange ARange, bool ABackwards,
    THtmlTextSourceRange& ACaretRange) {
  // The negative position means the place on the line is not known. It skips the search in
  // FTabStops, so an inserted tab is the default one.
  return HandleTabAtPosition(ARange, ABackwards, -1, ACaretRange);
}

// Handles the Tab key at a caret in two stages: first the structural meaning, then, going forwards
// only, insertion of a tab. A true result means the key was used, which includes the case where
// only the caret moved.
bool TVelHtmlDocumentModel::HandleTabAtPosition(THtmlTextSourceRange ARange, bool ABackwards,
    float ACurrentLinePositionPx, THtmlTextSourceRange& ACaretRange) {
  ACaretRange = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range) || !IsCollapsedObjectRange(range)) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  // Kept to find out later whether the edit shows in the exported HTML, as opposed to the editing
  // HTML that the snapshot holds.
  const std::string exportBefore = FDocument->ToHtmlForExport();
  THtmlNode* caretNode = nullptr;
  int caretOffset = 0;
  bool changed = false;
  bool handled = FDocument->HandleStructuralTabById(range.StartNodeId, range.StartTextOffset, ABackwards, caretNode,
      caretOffset, changed);
  // A backwards Tab without structural meaning inserts nothing and ends in a false return.
  if (!handled && !ABackwards) {
    TVelHtmlTabStopItem* stop = nullptr;
    // The stop is read only if the search succeeded, since it is null until then. An unknown
    // position or no further stop leads to the default tab.
    if (ACurrentLinePositionPx >= 0 && FTabStops.FindNextAfter(ACurrentLinePositionPx, stop))
      handled = FDocument->InsertTabById(range.StartNodeId, range.StartTextOffset, stop->PositionPx(),
          stop->Alignment(), stop->Leader(), caretNode, caretOffset);
    else
      handled = FDocument->InsertDefaultTabById(range.StartNodeId, range.StartTextOffset, caretNode, caretOffset);
    // An inserted tab is always a change, whereas the structural step reports handled and changed
    // separately.
    changed = handled;
  }
  if (!handled || !caretNode) return false;
  // Only the caret moved. No reparse follows, so the node id is still valid and can be returned
  // directly, without marking the model or adding history.
  if (!changed) {
    ACaretRange = {caretNode->NodeId, caretOffset, caretNode->NodeId, caretOffset};
    return true;
  }
  // Compared before the reparse, on the tree the edit has just left. The flags are set by hand so
  // that an edit which leaves the export the same does not mark the document as modified.
  const bool exportChanged = FDocument->ToHtmlForExport() != exportBefore;
  if (exportChanged) FModified = true;
  // The revision rises for every tree change, even one that the export does not show.
  ++FRevision;
  if (!RebaseCaretAfterReparse(caretNode, caretOffset, ACaretRange)) {
    RestoreAfterFailure(snapshot);
    return false;
  }
  // Undo steps are recorded only for changes visible in the export. Otherwise the new tree and
  // caret stay in place without a history entry.
  if (exportChanged)
    PushHistory(snapshot.BeforeHtml, snapshot.Selection, ACaretRange, snapshot.BeforeModified, -1, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
  return true;
}

// Passes no fragment, which rules out the regional path in SetInlineFormatIn, so the result always
// comes through a full reparse.
bool TVelHtmlDocumentModel::SetInlineFormat(THtmlTextSourceRange ARange,
    HtmlViewer::THtmlEditorInlineFormat AFormat, bool AEnabled, THtmlTextSourceRange& AFormattedRange, bool AForce) {
  return SetInlineFormatIn(ARange, AFormat, AEnabled, AFormattedRange, AForce, nullptr);
}

// Lets the format be finished within one layout region if possible. The fragment is cleared first
// so that an early refusal does not leave the caller with an old one.
bool TVelHtmlDocumentModel::SetInlineFormat(THtmlTextSourceRange ARange,
    HtmlViewer::THtmlEditorInlineFormat AFormat, bool AEnabled, THtmlTextSourceRange& AFormattedRange, bool AForce,
    TVelHtmlLayoutFragment& ALayoutFragment) {
  ALayoutFragment = {};
  return SetInlineFormatIn(ARange, AFormat, AEnabled, AFormattedRange, AForce, &ALayoutFragment);
}

// Shared body of both overloads. It tries to finish the edit inside a layout region, keeping the
// edited nodes, and falls back to reparsing the whole document if any condition for that fails.
// Both paths record the same kind of history entry.
bool TVelHtmlDocumentModel::SetInlineFormatIn(THtmlTextSourceRange ARange,
    HtmlViewer::THtmlEditorInlineFormat AFormat, bool AEnabled, THtmlTextSourceRange& AFormattedRange, bool AForce,
    TVelHtmlLayoutFragment* ALayoutFragment) {
  AFormattedRange = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  TLayoutRegion region;
  // The region has to be opened on the tree before the format is applied. A null fragment pointer
  // short-circuits the test, so no region is opened for callers that did not ask for one.
  const bool inRegion = ALayoutFragment && BeginLayoutRegion(range, region);
  const TSnapshot snapshot = TakeSnapshot(range);
  THtmlNode* startNode = nullptr;
  THtmlNode* endNode = nullptr;
  int startOffset = 0;
  int endOffset = 0;
  if (!FDocument->ApplyInlineFormatById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
          range.EndTextOffset, AFormat, AEnabled, AForce, startNode, startOffset, endNode, endOffset))
    return false;
  MarkChanged();
  // Checks that an end can be returned without a rebase: a text node with an id and an offset
  // within its text. Lengths are in UTF-16 units, so a letter followed by an emoji outside the
  // basic plane measures 3, and offset 3 passes while 4 does not.
  const auto fits = [](const THtmlNode* ANode, int AOffset) {
    return ANode && ANode->IsText() && ANode->NodeId != 0 && AOffset >= 0 &&
           AOffset <= HtmlViewer::Utf16Size(ANode->Text);
  };
  // FinishLayoutRegion comes last so that it runs only when both ends are usable. If it returns
  // false, control goes on to the full reparse with the same nodes.
  if (inRegion && fits(startNode, startOffset) && fits(endNode, endOffset) &&
      FinishLayoutRegion(region, *ALayoutFragment)) {
    // No reparse took place in this method, so the ids of the edited nodes are used as they are.
    // Both nodes must therefore still be alive after the region is finished.
    AFormattedRange = {startNode->NodeId, startOffset, endNode->NodeId, endOffset};
    PushHistory(snapshot.BeforeHtml, snapshot.Selection, AFormattedRange, snapshot.BeforeModified, -1, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
    return true;
  }
  return FinishWithRangeRebase(snapshot, startNode, startOffset, endNode, endOffset, AFormattedRange);
}

// Frame for paragraph edits. The caller supplies only the document call; this method does the
// normalizing, snapshot, change mark, rebase, rollback and history. AOperation runs synchronously
// and at most once, so the lambdas below may capture their arguments by reference.
bool TVelHtmlDocumentModel::RunParagraphCommand(THtmlTextSourceRange ARange,
    THtmlTextSourceRange& AFormattedRange, const std::function<bool(const THtmlTextSourceRange&)>& AOperation) {
  AFormattedRange = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  const THtmlNode* start = FDocument->FindNodeById(range.StartNodeId);
  const THtmlNode* end = FDocument->FindNodeById(range.EndNodeId);
  // Both ends must lie in text nodes. A selected image is therefore refused, which is why
  // SetParagraphAlignment treats images separately.
  if (!start || !end || !start->IsText() || !end->IsText()) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  // The operation gets the normalized range and reports no new ends. The rebase thus reuses the
  // same ids and offsets, which suits edits to the blocks around the text but not ones that split
  // or shorten the text itself.
  if (!AOperation(range)) return false;
  MarkChanged();
  // Looked up again: a text node the operation freed has no position to carry over.
  if (!RebaseRangeAfterReparse(FDocument->FindNodeById(range.StartNodeId), range.StartTextOffset,
          FDocument->FindNodeById(range.EndNodeId), range.EndTextOffset, AFormattedRange)) {
    RestoreAfterFailure(snapshot);
    return false;
  }
  PushHistory(snapshot.BeforeHtml, snapshot.Selection, AFormattedRange, snapshot.BeforeModified, -1, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
  return true;
}

bool TVelHtmlDocumentModel::SetParagraphStyle(THtmlTextSourceRange ARange,
    HtmlViewer::THtmlEditorParagraphStyle AStyle, THtmlTextSourceRange& AFormattedRange) {
  AFormattedRange = {};
  // The mixed value is refused before a snapshot is taken. The range is cleared above because this
  // return comes before RunParagraphCommand, which would otherwise do it.
  if (AStyle == HtmlViewer::hepsMixed) return false;
  return RunParagraphCommand(ARange, AFormattedRange, [&](const THtmlTextSourceRange& ARangeIn) {
    return FDocument->ApplyParagraphStyleById(ARangeIn.StartNodeId, ARangeIn.StartTextOffset, ARangeIn.EndNodeId,
        ARangeIn.EndTextOffset, AStyle);
  });
}

bool TVelHtmlDocumentModel::ToggleList(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorListKind AListKind,
    THtmlTextSourceRange& AFormattedRange) {
  AFormattedRange = {};
  // Only bullet and numbered lists can be toggled; every other kind, helkNone included, is
  // refused.
  if (AListKind != HtmlViewer::helkBullet && AListKind != HtmlViewer::helkNumbered) return false;
  return RunParagraphCommand(ARange, AFormattedRange, [&](const THtmlTextSourceRange& ARangeIn) {
    return FDocument->ToggleListById(ARangeIn.StartNodeId, ARangeIn.StartTextOffset, ARangeIn.EndNodeId,
        ARangeIn.EndTextOffset, AListKind);
  });
}

bool TVelHtmlDocumentModel::SetListStyle(THtmlTextSourceRange ARange,
    HtmlViewer::THtmlEditorListStyle AListStyle, THtmlTextSourceRange& AFormattedRange) {
  AFormattedRange = {};
  // As with paragraph styles, the mixed value cannot be applied.
  if (AListStyle == HtmlViewer::helsMixed) return false;
  return RunParagraphCommand(ARange, AFormattedRange, [&](const THtmlTextSourceRange& ARangeIn) {
    return FDocument->SetListStyleById(ARangeIn.StartNodeId, ARangeIn.StartTextOffset, ARangeIn.EndNodeId,
        ARangeIn.EndTextOffset, AListStyle);
  });
}

// Applies character attributes and takes the new ends from the document, as SetLink does, because
// formatting part of a text node can split it. Unlike the paragraph commands, it does not require
// the ends to be text nodes here.
bool TVelHtmlDocumentModel::SetCharacterStyle(THtmlTextSourceRange ARange,
    const HtmlViewer::THtmlEditorCharacterStyle& AStyle, THtmlTextSourceRange& AFormattedRange) {
  AFormattedRange = {};
  // An empty style would change nothing, so it is refused before the snapshot and leaves no undo
  // step.
  if (HtmlViewer::IsEditorCharacterStyleEmpty(AStyle)) return false;
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  THtmlNode* startNode = nullptr;
  THtmlNode* endNode = nullptr;
  int startOffset = 0;
  int endOffset = 0;
  if (!FDocument->ApplyCharacterStyleById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
          range.EndTextOffset, AStyle, startNode, startOffset, endNode, endOffset))
    return false;
  MarkChanged();
  return FinishWithRangeRebase(snapshot, startNode, startOffset, endNode, endOffset, AFormattedRange);
}

// Aligns the paragraphs in the range, with a branch of its own for a selected image, whose range
// has to be found again by image order and not by text position.
bool TVelHtmlDocumentModel::SetParagraphAlignment(THtmlTextSourceRange ARange,
    HtmlViewer::THtmlEditorParagraphAlignment AAlignment, THtmlTextSourceRange& AFormattedRange) {
  AFormattedRange = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  THtmlNode* image = IsImageObjectRange(range) ? FDocument->FindNodeById(range.StartNodeId) : nullptr;
  // The shape test alone would also match one selected character at the start of a text node.
  // Asking for an atomic element sends that case to the ordinary paragraph path.
  if (image && HtmlViewer::IsAtomicElementNode(image)) {
    const TSnapshot snapshot = TakeSnapshot(range);
    if (!FDocument->ApplyParagraphAlignmentById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
            range.EndTextOffset, AAlignment))
      return false;
    MarkChanged();
    if (!RebaseImageRangeAfterReparse(image, AFormattedRange)) {
      RestoreAfterFailure(snapshot);
      return false;
    }
    PushHistory(snapshot.BeforeHtml, snapshot.Selection, AFormattedRange, snapshot.BeforeModified, -1, false, snapshot.RangeStartIndex, snapshot.RangeEndIndex);
    return true;
  }
  // The original ARange is passed on, since RunParagraphCommand normalizes it itself.
  return RunParagraphCommand(ARange, AFormattedRange, [&](const THtmlTextSourceRange& R) {
    return FDocument->ApplyParagraphAlignmentById(R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset,
        AAlignment);
  });
}

// This and the following paragraph commands add no checks of their own: numeric arguments go to
// the document call unchanged, and a refusal there ends the command before anything is marked as
// changed.
bool TVelHtmlDocumentModel::SetParagraphLineHeight(THtmlTextSourceRange ARange, float ALineHeight,
    THtmlTextSourceRange& AFormattedRange) {
  return RunParagraphCommand(ARange, AFormattedRange, [&](const THtmlTextSourceRange& R) {
    return FDocument->ApplyParagraphLineHeightById(R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset,
        ALineHeight);
  });
}

bool TVelHtmlDocumentModel::SetParagraphSpacing(THtmlTextSourceRange ARange, float ALineHeight,
    float ASpaceBeforePx, float ASpaceAfterPx, THtmlTextSourceRange& AFormattedRange) {
  return RunParagraphCommand(ARange, AFormattedRange, [&](const THtmlTextSourceRange& R) {
    return FDocument->ApplyParagraphSpacingById(R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset,
        ALineHeight, ASpaceBeforePx, ASpaceAfterPx);
  });
}

bool TVelHtmlDocumentModel::SetParagraphLayout(THtmlTextSourceRange ARange, const TVelEditorParagraphLayout& ALayout,
    THtmlTextSourceRange& AFormattedRange) {
  return RunParagraphCommand(ARange, AFormattedRange, [&](const THtmlTextSourceRange& R) {
    return FDocument->ApplyParagraphLayoutById(R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset,
        ALayout.LineHeight, ALayout.SpaceBefore, ALayout.SpaceAfter, ALayout.LeftIndent, ALayout.RightIndent,
        ALayout.FirstLineIndent);
  });
}

// Takes a difference, where SetParagraphLineHeight takes the value itself, so calling it twice
// applies ADelta twice.
bool TVelHtmlDocumentModel::AdjustParagraphLineHeight(THtmlTextSourceRange ARange, float ADelta,
    THtmlTextSourceRange& AFormattedRange) {
  return RunParagraphCommand(ARange, AFormattedRange, [&](const THtmlTextSourceRange& R) {
    return FDocument->AdjustParagraphLineHeightById(R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset,
        ADelta);
  });
}

bool TVelHtmlDocumentModel::AdjustParagraphIndent(THtmlTextSourceRange ARange, int ADeltaPx,
    THtmlTextSourceRange& AFormattedRange) {
  return RunParagraphCommand(ARange, AFormattedRange, [&](const THtmlTextSourceRange& R) {
    return FDocument->AdjustParagraphIndentById(R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset,
        ADeltaPx);
  });
}

bool TVelHtmlDocumentModel::SetOrderedListStart(THtmlTextSourceRange ARange, int AStart,
    THtmlTextSourceRange& AFormattedRange) {
  return RunParagraphCommand(ARange, AFormattedRange, [&](const THtmlTextSourceRange& R) {
    return FDocument->SetOrderedListStartById(R.StartNodeId, R.StartTextOffset, R.EndNodeId, R.EndTextOffset, AStart);
  });
}

// Puts a tab with the given position, alignment and leader into the text at the caret. FTabStops,
// which HandleTabAtPosition searches, is neither read nor changed here.
bool TVelHtmlDocumentModel::InsertTabStop(THtmlTextSourceRange ARange, float APositionPx,
    HtmlViewer::THtmlEditorTabAlignment AAlignment, HtmlViewer::THtmlEditorTabLeader ALeader,
    THtmlTextSourceRange& ACaretRange) {
  ACaretRange = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range) || !IsCollapsedObjectRange(range)) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  THtmlNode* caretNode = nullptr;
  int caretOffset = 0;
  if (!FDocument->InsertTabById(range.StartNodeId, range.StartTextOffset, APositionPx, AAlignment, ALeader, caretNode,
          caretOffset))
    return false;
  MarkChanged();
  return FinishWithCaretRebase(snapshot, caretNode, caretOffset, -1, ACaretRange);
}

// Sets the width of the table column around the caret. No new position comes back from the
// document call, so the caret keeps its node id and offset up to the rebase.
bool TVelHtmlDocumentModel::SetTableColumnWidth(THtmlTextSourceRange ARange, int AWidthPx,
    THtmlTextSourceRange& ACaretRange) {
  ACaretRange = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range) || !IsCollapsedObjectRange(range)) return false;
  if (!FDocument->FindNodeById(range.StartNodeId)) return false;
  const TSnapshot snapshot = TakeSnapshot(range);
  if (!FDocument->SetTableColumnWidthById(range.StartNodeId, AWidthPx)) return false;
  MarkChanged();
  // Looked up again: the caret's node is carried over as it stands after the change.
  return FinishWithCaretRebase(snapshot, FDocument->FindNodeById(range.StartNodeId), range.StartTextOffset, -1,
      ACaretRange);
}

// Tests the start of the range only and ignores the end. For a selection, InsertImage inserts at
// the caret left by the deletion, so this answer describes the position before that step.
bool TVelHtmlDocumentModel::CanInsertImage(THtmlTextSourceRange ARange) const {
  THtmlTextSourceRange range;
  return NormalizeSourceRange(ARange, range) && FDocument->CanInsertImageById(range.StartNodeId, range.StartTextOffset);
}

bool TVelHtmlDocumentModel::CanSetLink(THtmlTextSourceRange ARange) const {
  THtmlTextSourceRange range;
  return NormalizeSourceRange(ARange, range) &&
         FDocument->CanSetLinkById(range.StartNodeId, range.StartTextOffset, range.EndNodeId, range.EndTextOffset);
}

// Checks the start position together with the requested size, so the answer can differ for the
// same place with other row and column counts.
bool TVelHtmlDocumentModel::CanInsertTable(THtmlTextSourceRange ARange, int AColumns, int ARows) const {
  THtmlTextSourceRange range;
  return NormalizeSourceRange(ARange, range) &&
         FDocument->CanInsertTableById(range.StartNodeId, range.StartTextOffset, AColumns, ARows);
}

// Requires a bare caret, as SetTableColumnWidth does, so a selection gives false even inside a
// table.
bool TVelHtmlDocumentModel::CanSetTableColumnWidth(THtmlTextSourceRange ARange) const {
  THtmlTextSourceRange range;
  return NormalizeSourceRange(ARange, range) && IsCollapsedObjectRange(range) &&
         FDocument->CanSetTableColumnWidthById(range.StartNodeId);
}

// Both flags are preset to false, so a range that cannot be normalized reads as unformatted. The
// order of the && matters: the document is asked only after normalizing has filled the local
// range.
bool TVelHtmlDocumentModel::QueryInlineFormat(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorInlineFormat AFormat,
    bool& AAnyFormatted, bool& AAllFormatted) const {
  AAnyFormatted = false;
  AAllFormatted = false;
  THtmlTextSourceRange range;
  return NormalizeSourceRange(ARange, range) &&
         FDocument->QueryInlineFormatById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
             range.EndTextOffset, AFormat, AAnyFormatted, AAllFormatted);
}

// The preset hepsNormal is also what a failed normalization leaves behind, so callers need the
// return value to tell a normal paragraph from no answer.
bool TVelHtmlDocumentModel::QueryParagraphStyle(THtmlTextSourceRange ARange,
    HtmlViewer::THtmlEditorParagraphStyle& AStyle) const {
  AStyle = HtmlViewer::hepsNormal;
  THtmlTextSourceRange range;
  return NormalizeSourceRange(ARange, range) &&
         FDocument->QueryParagraphStyleById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
             range.EndTextOffset, AStyle);
}

// helkNone is preset for the same reason: it can stand for text outside a list or for a range that
// could not be used, and only the return value separates them.
bool TVelHtmlDocumentModel::QueryListKind(THtmlTextSourceRange ARange, HtmlViewer::THtmlEditorListKind& AListKind) const {
  AListKind = HtmlViewer::helkNone;
  THtmlTextSourceRange range;
  return NormalizeSourceRange(ARange, range) &&
         FDocument->QueryListKindById(range.StartNodeId, range.StartTextOffset, range.EndNodeId, range.EndTextOffset,
             AListKind);
}

bool TVelHtmlDocumentModel::QueryListStyle(THtmlTextSourceRange ARange,
    HtmlViewer::THtmlEditorListStyle& AListStyle) const {
  AListStyle = HtmlViewer::helsAutomatic;
  THtmlTextSourceRange range;
  return NormalizeSourceRange(ARange, range) &&
         FDocument->QueryListStyleById(range.StartNodeId, range.StartTextOffset, range.EndNodeId, range.EndTextOffset,
             AListStyle);
}

// The presets describe a plain list that counts up from 1 with no explicit start, and they remain
// in place if the range cannot be normalized.
bool TVelHtmlDocumentModel::QueryOrderedListStart(THtmlTextSourceRange ARange, int& AStart, bool& AExplicit,
    bool& AReversed) const {
  AStart = 1;
  AExplicit = false;
  AReversed = false;
  THtmlTextSourceRange range;
  return NormalizeSourceRange(ARange, range) &&
         FDocument->QueryOrderedListStartById(range.StartNodeId, range.StartTextOffset, range.EndNodeId,
             range.EndTextOffset, AStart, AExplicit, AReversed);
}

bool TVelHtmlDocumentModel::QueryLink(THtmlTextSourceRange ARange, TVelHtmlLinkProperties& AProperties) const {
  AProperties = {};
  THtmlTextSourceRange range;
  if (!NormalizeSourceRange(ARange, range)) return false;
  // Collected in locals and copied only after success, so a refused query leaves AProperties
  // cleared even if the document call had already written something.
  std::string href;
  std::string title;
  bool titleExplicit = false;
  if (!FDocument->QueryLinkById(range.StartNodeId, range.StartTextOffset, range.EndNodeId, range.EndTextOffset, href,
          title, titleExplicit))
    return false;
  AProperties.Href = QString::fromStdString(href);
  AProperties.Title = QString::fromStdString(title);
  AProperties.TitleExplicit = titleExplicit;
  return true;
}

}  // namespace velRichEditor
