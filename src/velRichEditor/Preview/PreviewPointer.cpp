// Pointer interaction on the preview: the view finds the element under the pointer
// itself (run zones before text block zones before bound pictures and cells before
// pages), places the caret, drags a selection, selects a word on a double click and
// selects a picture or a cell on a click. The commands of pictures and tables change a
// parsed copy of the document and apply it. The view handles the pointer events without
// handing them to the scene's items, so a rebuild never frees an item inside its own event.

#include "DocumentPreview.h"

#include "PreviewText.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTimer>

#include <cmath>

namespace velRichEditor {

// Walks the items under the point from the topmost down. Runs, resize frame grips, column handles,
// track bars, command buttons and the empty surface end the walk as soon as they are met, so among
// those the stacking order decides. A text block zone, a bound item or a page is only remembered,
// the topmost of each, because something more specific may still lie beneath it. Offset is filled
// in for runs, text zones, the empty surface and pages; callers test it for a negative value
// before they use it.
TVelDocumentPreview::TPointerTarget TVelDocumentPreview::PointerTargetAt(QPointF AScenePos) {
  TPointerTarget target;
  const QList<QGraphicsItem*> under = FScene->items(AScenePos, Qt::IntersectsItemShape, Qt::DescendingOrder);
  QGraphicsItem* textZone = nullptr;
  QGraphicsItem* bound = nullptr;
  QGraphicsItem* page = nullptr;
  for (QGraphicsItem* item : under) {
    if (auto* run = dynamic_cast<TPreviewRunHitZone*>(item)) {
      std::vector<int> tag;
      TPreviewSourceRange range;
      // A run's tag must parse to at least three numbers, the first being 1, and must map to a
      // range in the source. A run that fails is passed over, and the items below it decide the
      // target.
      if (!PreviewText::ParseBinding(PreviewItemTag(run), tag) || tag.size() < 3 || tag[0] != 1 ||
          !TryGetRunSourceRange(tag, range))
        continue;
      const QPointF local = run->mapFromScene(AScenePos);
      target.Item = run;
      target.Text = true;
      // The offset within the token is added to the token's own start in the document: a token
      // that starts at 40 and is hit after its third character gives 43. The x is lowered by one
      // and held at zero, so a hit on the left edge doesn't measure a negative distance.
      target.Offset = run->TokenDocumentStart +
                      TextOffsetAtX(run->TokenText, run->FontSize, run->FontStyle, run->FontFamily, std::max(0.0, local.x() - 1));
      return target;
    }
    if (textZone == nullptr && dynamic_cast<TPreviewTextBlockHitZone*>(item) != nullptr) textZone = item;
    const QString tag = PreviewItemTag(item);
    // The frame counts only where PartAt reports a part to drag. Elsewhere on it the walk goes on,
    // so a click inside the frame reaches the picture underneath.
    if (auto* resize = dynamic_cast<TPreviewResizeFrame*>(item);
        resize != nullptr && tag.startsWith(QStringLiteral("4|")) &&
        resize->PartAt(resize->mapFromScene(AScenePos)) != TPreviewResizeFrame::rfpNone) {
      target.Item = item;
      target.Frame = true;
      return target;
    }
    if (dynamic_cast<TPreviewColumnHandle*>(item) != nullptr && tag.startsWith(QStringLiteral("12|"))) {
      target.Item = item;
      target.Separator = true;
      return target;
    }
    if (dynamic_cast<TPreviewTrackBar*>(item) != nullptr &&
        (tag.startsWith(QStringLiteral("9|")) || tag.startsWith(QStringLiteral("7|")))) {
      target.Item = item;
      target.Track = true;
      return target;
    }
    // Kind 8 carries an alignment and kind 10 a table command; mouseReleaseEvent tells them apart
    // by that first number.
    if (tag.startsWith(QStringLiteral("8|")) || tag.startsWith(QStringLiteral("10|"))) {
      target.Item = item;
      target.Command = true;
      return target;
    }
    if (bound == nullptr && (tag.startsWith(QStringLiteral("2|")) || tag.startsWith(QStringLiteral("3|")))) bound = item;
    if (tag == QStringLiteral("empty-surface")) {
      target.Item = item;
      target.Empty = true;
      target.Offset = 0;
      return target;
    }
    if (page == nullptr && tag.startsWith(QStringLiteral("page|"))) page = item;
  }
  if (textZone != nullptr) {
    target.Item = textZone;
    target.Text = true;
    target.Offset = OffsetInTextBlock(textZone, textZone->mapFromScene(AScenePos));
    return target;
  }
  if (bound != nullptr) {
    target.Item = bound;
    target.Bound = true;
    return target;
  }
  if (page != nullptr) {
    target.Item = page;
    target.Offset = OffsetAtPoint(page, page->mapFromScene(AScenePos));
  }
  return target;
}

// Finds the word that touches the offset and selects it. Returns false, with the selection
// untouched, when there is no word character on either side, which lets the double click act as an
// ordinary press.
bool TVelDocumentPreview::SelectWordAt(int AOffset) {
  const QString& t = FSurfaceText;
  const int p = std::clamp(AOffset, 0, static_cast<int>(t.size()));
  // The character after the offset is tried first, then the one before it, so a caret at the end
  // of a word still finds that word. In "ab cd", offset 2 stands before the blank; start becomes 1
  // and the loops widen the range to 0..2.
  int start = -1;
  if (p < t.size() && PreviewText::IsWordChar(t.at(p)))
    start = p;
  else if (p > 0 && PreviewText::IsWordChar(t.at(p - 1)))
    start = p - 1;
  if (start < 0) return false;
  int end = start;
  while (start > 0 && PreviewText::IsWordChar(t.at(start - 1))) --start;
  while (end < t.size() && PreviewText::IsWordChar(t.at(end))) ++end;
  SelectSurfaceRange(start, end, true);
  // The button is still down after a double click. With the flag cleared, further moves and the
  // release don't stretch or shrink the selected word.
  FSurfaceSelecting = false;
  TakeViewFocus();
  FireSelectionChanged();
  ScheduleVirtualRefresh();
  return true;
}

// Turns a click on a bound item into a selection of the source text behind it. The first number of
// the tag chooses how the range is found, the second is the block index. When no range is found
// the selection stays as it was.
void TVelDocumentPreview::BoundControlClick(const QGraphicsItem* AControl) {
  std::vector<int> tag;
  if (!PreviewText::ParseBinding(PreviewItemTag(AControl), tag) || tag.size() < 2) return;
  // Comes before the selection changes, so a click that is marked as the end of a table drag has
  // no effect on it.
  if (ConsumeSuppressedClick(tag[1])) return;
  TPreviewSourceRange range;
  bool found = false;
  switch (tag[0]) {
    case 1: found = TryGetRunSourceRange(tag, range); break;
    case 2:
      // A picture selects its alternative text; if that is missing or empty, the second lookup
      // overwrites the range with that of the whole block.
      found = (TryGetImageAltRange(tag[1], range) && range.Length > 0) || TryGetBlockSourceRange(tag[1], range);
      break;
    case 3: found = TryGetCellSourceRange(tag, range); break;
    default: break;
  }
  if (!found) return;
  FSurfaceSelectionAnchor = range.Start;
  SetSurfaceSelection(range.Start, range.Length, true);
  FSurfaceFocused = true;
  TakeViewFocus();
  FireSelectionChanged();
  ScheduleVirtualRefresh();
}

// The frame shared by the picture and table commands. AChange works on a freshly parsed document
// and reports whether its change is to be kept: on false the parsed copy is dropped and the
// surface text stays as it was, even if AChange had already altered the block. An index outside
// the blocks does nothing. AChange is called before this method returns, so callers may capture
// their locals by reference and read them afterwards.
void TVelDocumentPreview::RunDocumentCommand(int ABlockIndex,
    const std::function<bool(TVelRichDocument&, TVelRichBlock&)>& AChange) {
  std::unique_ptr<TVelRichDocument> document = ParseSurfaceDocument();
  if (ABlockIndex < 0 || ABlockIndex >= static_cast<int>(document->Blocks().size())) return;
  TVelRichBlock& block = *document->Blocks()[static_cast<std::size_t>(ABlockIndex)];
  if (!AChange(*document, block)) return;
  ApplyDocumentChange(document.get());
}

// Alignment 1 is centre and 2 is right; any other number means left.
void TVelDocumentPreview::ImageAlignButtonClick(int ABlockIndex, int AAlignment) {
  RunDocumentCommand(ABlockIndex, [AAlignment](TVelRichDocument&, TVelRichBlock& ABlock) {
    ABlock.SetAlignment(AAlignment == 1   ? TVelRichBlockAlignment::vrbaCenter
                        : AAlignment == 2 ? TVelRichBlockAlignment::vrbaRight
                                          : TVelRichBlockAlignment::vrbaLeft);
    return true;
  });
}

// Stores the offset of a picture or a table as a whole number between -120 and 120, so 130.4 is
// stored as 120. The table flag is set inside the change and stays false if the block index was
// out of range.
void TVelDocumentPreview::ImageOffsetTracking(int ABlockIndex, double AValue) {
  bool table = false;
  RunDocumentCommand(ABlockIndex, [AValue, &table](TVelRichDocument&, TVelRichBlock& ABlock) {
    ABlock.SetOffsetX(static_cast<int>(std::lround(std::clamp(AValue, -120.0, 120.0))));
    table = ABlock.Kind() == TVelRichBlockKind::vrbkTable;
    return true;
  });
  if (table) KeepTableSelected(ABlockIndex);
}

// A table's offset and widths are written in a line before its rows, which moves them
// away from the selection: the table is then selected, as a moved table is, and keeps its
// controls.
void TVelDocumentPreview::KeepTableSelected(int ABlockIndex) {
  TPreviewSourceRange range;
  // The range is looked up in the text as it stands after the change. If the selection still
  // touches the table, it is left alone, so a caret or selection inside a cell isn't replaced by
  // the whole table.
  if (!TryGetBlockSourceRange(ABlockIndex, range) || RangeIntersectsSelection(range)) return;
  SetSurfaceSelection(range.Start, range.Length, true);
  RefreshPreview();
}

// Changes one stored width and keeps it at 60 or more: 42.6 rounds to 43 and is stored as 60. A
// column without a stored width is refused, which leaves the document unapplied and the selection
// unchanged.
void TVelDocumentPreview::ColumnWidthTracking(int ABlockIndex, int AColumn, double AValue) {
  bool changed = false;
  RunDocumentCommand(ABlockIndex, [&](TVelRichDocument&, TVelRichBlock& ABlock) {
    std::vector<int>& widths = ABlock.MutableColumnWidths();
    if (AColumn < 0 || AColumn >= static_cast<int>(widths.size())) return false;
    widths[static_cast<std::size_t>(AColumn)] = std::max(60, static_cast<int>(std::lround(AValue)));
    changed = true;
    return true;
  });
  if (changed) KeepTableSelected(ABlockIndex);
}

// Stores the size and place of a picture after its frame was dragged. Anything but an image block
// is refused, and then neither the selection nor its listeners are touched.
void TVelDocumentPreview::ImageFrameChange(int ABlockIndex, const QRectF& AFrame) {
  bool changed = false;
  RunDocumentCommand(ABlockIndex, [&](TVelRichDocument&, TVelRichBlock& ABlock) {
    if (ABlock.Kind() != TVelRichBlockKind::vrbkImage) return false;
    const int width = std::max(80, static_cast<int>(std::lround(AFrame.width())));
    const int height = std::max(60, static_cast<int>(std::lround(AFrame.height())));
    ABlock.SetImageWidth(width);
    ABlock.SetImageHeight(height);
    // The block is 16 wider than the picture, 8 on each side, so the block's left edge is the
    // frame's left less 8. It is held within the content width; the inner max keeps the upper
    // limit from falling below zero for a picture wider than the content, as std::clamp needs its
    // limits in order.
    const double x = std::clamp(AFrame.left() - 8, 0.0, std::max(0.0, FRenderContentWidth - (width + 16)));
    // The offset is stored relative to where the alignment alone would put the block. With a
    // content width of 600, a width of 200 and a frame at 100, x is 92 (the limit is 384); if the
    // aligned left is 192, the stored offset is -100.
    ABlock.SetOffsetX(static_cast<int>(std::lround(x - AlignedBlockLeft(ABlock, width + 16))));
    changed = true;
    return true;
  });
  if (!changed) return;
  TPreviewSourceRange range;
  if (TryGetBlockSourceRange(ABlockIndex, range)) {
    FSurfaceSelectionAnchor = range.Start;
    SetSurfaceSelection(range.Start, range.Length, true);
  }
  FireSelectionChanged();
}

// Command 0 adds a row below the selected cell, 1 removes its row, 2 adds a column to its right
// and 3 removes its column. Other numbers change nothing. Rows and widths are edited together, and
// the loops at the end bring the widths to exactly k entries.
void TVelDocumentPreview::TableCommandClick(int ABlockIndex, int ACommand) {
  RunDocumentCommand(ABlockIndex, [&](TVelRichDocument&, TVelRichBlock& ABlock) {
    if (ABlock.Kind() != TVelRichBlockKind::vrbkTable) return false;
    auto& rows = ABlock.MutableRows();
    auto& widths = ABlock.MutableColumnWidths();
    // k is the column count: the larger of the first row's cells and the stored widths, so a table
    // with missing widths or no rows still gets a usable number.
    int k = rows.empty() ? std::max<int>(1, static_cast<int>(widths.size()))
                         : std::max<int>(static_cast<int>(rows.front().size()), static_cast<int>(widths.size()));
    int r = 0;
    int c = 0;
    // Without a selected cell the command acts on the last row and column, so new rows and columns
    // go to the end. With no rows r is -1, and the clamp in case 0 then inserts at 0.
    if (!FindSelectedCell(ABlockIndex, ABlock, r, c)) {
      r = static_cast<int>(rows.size()) - 1;
      c = k - 1;
    }
    auto emptyCells = [](int ACount) {
      QStringList cells;
      for (int i = 0; i < std::max(1, ACount); ++i) cells << QString();
      return cells;
    };
    switch (ACommand) {
      case 0: {
        const int at = std::clamp(r + 1, 0, static_cast<int>(rows.size()));
        rows.insert(rows.begin() + at, emptyCells(k));
        break;
      }
      case 1:
        if (rows.empty()) return false;
        // The last remaining row is emptied rather than removed, so this command doesn't leave the
        // table without rows. It returns directly, because the number of columns hasn't changed.
        if (rows.size() == 1) {
          for (QString& cell : rows.front()) cell.clear();
        } else {
          rows.erase(rows.begin() + std::clamp(r, 0, static_cast<int>(rows.size()) - 1));
        }
        return true;
      case 2: {
        int p = std::clamp(c + 1, 0, k);
        if (!rows.empty()) {
          // A row shorter than the insert position gets its new cell at its end, since an insert
          // beyond the size isn't allowed.
          for (QStringList& row : rows) row.insert(std::min<qsizetype>(p, row.size()), QString());
          ++k;
        } else {
          rows.push_back(emptyCells(1));
          k = 1;
          p = 1;
        }
        // With three columns and c at 1, p is 2: the new width goes to index 2 and k is 4. If
        // fewer widths are stored, it goes to the end and the loops below fill up with 160.
        widths.insert(widths.begin() + std::min<std::size_t>(static_cast<std::size_t>(p), widths.size()), 160);
        break;
      }
      case 3:
        if (k < 1) return false;
        c = std::clamp(c, 0, k - 1);
        // A single column is cleared and its width reset to 160 instead of being removed, and a
        // row without cells gets one empty cell.
        if (k == 1) {
          for (QStringList& row : rows) {
            if (row.isEmpty())
              row << QString();
            else
              row.front().clear();
          }
          if (widths.empty())
            widths.push_back(160);
          else
            widths.front() = 160;
        } else {
          for (QStringList& row : rows)
            if (c < row.size()) row.removeAt(c);
          if (c < static_cast<int>(widths.size())) widths.erase(widths.begin() + c);
          --k;
        }
        break;
      default: return false;
    }
    while (static_cast<int>(widths.size()) < k) widths.push_back(160);
    while (static_cast<int>(widths.size()) > k) widths.pop_back();
    return true;
  });
}

// Decides what the press starts: a drag of a frame, a column handle or a track bar, a pending
// click, or the caret. A drag is running while its Block is zero or more, which is what the move
// and release handlers test. If the tag of a grip can't be parsed, no drag starts, but the press
// is still used up.
void TVelDocumentPreview::mousePressEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) {
    AEvent->accept();
    return;
  }
  const QPointF scenePos = mapToScene(AEvent->position().toPoint());
  const TPointerTarget target = PointerTargetAt(scenePos);
  if (target.Frame) {
    std::vector<int> tag;
    auto* frame = static_cast<TPreviewResizeFrame*>(target.Item);
    if (PreviewText::ParseBinding(PreviewItemTag(frame), tag) && tag.size() >= 2) {
      FFrameDrag.Block = tag[1];
      FFrameDrag.Part = frame->PartAt(frame->mapFromScene(scenePos));
      // The rectangle is in the parent's coordinates while Press is in the scene's. Only the
      // distance from Press is added to it later, so the two needn't share an origin.
      FFrameDrag.Start = QRectF(frame->pos(), frame->rect().size());
      FFrameDrag.Press = scenePos;
      FFrameDrag.Moved = false;
    }
    FPressedBoundItem = nullptr;
    AEvent->accept();
    return;
  }
  if (target.Separator) {
    std::vector<int> tag;
    if (PreviewText::ParseBinding(PreviewItemTag(target.Item), tag) && tag.size() >= 3) {
      FColumnDrag.Block = tag[1];
      FColumnDrag.Column = tag[2];
      FColumnDrag.PressX = scenePos.x();
      FColumnDrag.StartX = target.Item->x();
      FColumnDrag.Moved = false;
    }
    FPressedBoundItem = nullptr;
    AEvent->accept();
    return;
  }
  if (target.Track) {
    std::vector<int> tag;
    auto* bar = static_cast<TPreviewTrackBar*>(target.Item);
    if (PreviewText::ParseBinding(PreviewItemTag(bar), tag) && tag.size() >= (tag[0] == 7 ? 3u : 2u)) {
      FTrackDrag.Kind = tag[0];
      FTrackDrag.Block = tag[1];
      FTrackDrag.Column = tag[0] == 7 ? tag[2] : -1;
      // The bar's place and limits are copied, because applying a value rebuilds the scene and
      // with it the bar; the drag goes on from these copies without touching the item.
      FTrackDrag.SceneRect = bar->mapRectToScene(bar->rect());
      FTrackDrag.Minimum = bar->Minimum();
      FTrackDrag.Maximum = bar->Maximum();
      // Applied starts at the bar's present value, so a press exactly there queues no change. All
      // fields must be set before TrackOffsetBarTo, which reads them to move the value to the
      // pressed point at once.
      FTrackDrag.Applied = static_cast<int>(std::lround(bar->Value()));
      FTrackDrag.Pending = FTrackDrag.Applied;
      TrackOffsetBarTo(scenePos.x());
    }
    FPressedBoundItem = nullptr;
    AEvent->accept();
    return;
  }
  // Only remembered here; the click takes effect on release, and then only over the same item.
  FPressedBoundItem = target.Bound || target.Command ? target.Item : nullptr;
  // A press on a table's cell may begin dragging the table sideways.
  if (target.Bound && PreviewItemTag(target.Item).startsWith(QStringLiteral("3|")))
    TableHostMouseDown(target.Item, AEvent->button(), scenePos);
  // A press on a picture, cell or button doesn't place the caret, so the text selection isn't
  // moved before the release has decided what was clicked.
  if (target.Item == nullptr || target.Bound || target.Command) {
    AEvent->accept();
    return;
  }
  PlaceSurfaceCaret(target.Offset, (AEvent->modifiers() & Qt::ShiftModifier) != 0, !target.Empty);
  AEvent->accept();
}

// The offset bar follows the pointer: the value under it is applied after the event has
// returned (the change rebuilds the scene with the bar in it), one queued change at a time
// carrying the latest value.
void TVelDocumentPreview::TrackOffsetBarTo(double ASceneX) {
  if (FTrackDrag.Block < 0) return;
  const double value = TPreviewTrackBar::ValueAt(FTrackDrag.Minimum, FTrackDrag.Maximum, FTrackDrag.SceneRect.width(),
      ASceneX - FTrackDrag.SceneRect.left());
  FTrackDrag.Pending = static_cast<int>(std::lround(value));
  // If 5, 8 and 12 arrive before the timer fires, the first queues the change and the others just
  // replace Pending, so 12 alone is applied.
  if (FTrackDrag.Queued || FTrackDrag.Pending == FTrackDrag.Applied) return;
  FTrackDrag.Queued = true;
  // Copied for the timer, because the release sets Block to -1 before a queued change has run.
  const int kind = FTrackDrag.Kind;
  const int block = FTrackDrag.Block;
  const int column = FTrackDrag.Column;
  QTimer::singleShot(0, this, [this, kind, block, column] {
    FTrackDrag.Queued = false;
    // The pointer may have returned to the applied value while the change was waiting; then there
    // is nothing to rebuild.
    if (FTrackDrag.Pending == FTrackDrag.Applied) return;
    FTrackDrag.Applied = FTrackDrag.Pending;
    if (kind == 7)
      ColumnWidthTracking(block, column, FTrackDrag.Applied);
    else
      ImageOffsetTracking(block, FTrackDrag.Applied);
  });
}

// Matches the whole tag, so block 4 and column 1 look for "12|4|1". Returns null when the scene
// holds no such handle, which callers take as the end of their work.
TPreviewColumnHandle* TVelDocumentPreview::FindColumnHandle(int ABlockIndex, int AColumn) const {
  const QString tag = QStringLiteral("12|%1|%2").arg(ABlockIndex).arg(AColumn);
  for (QGraphicsItem* item : FScene->items())
    if (auto* handle = dynamic_cast<TPreviewColumnHandle*>(item); handle != nullptr && PreviewItemTag(handle) == tag)
      return handle;
  return nullptr;
}

// The handle follows the pointer between its neighbouring column edges and the table's
// controls take the widths it makes; the handle is looked up anew each time, as a refresh
// may have rebuilt it.
void TVelDocumentPreview::DragColumnHandleTo(double ASceneX) {
  TPreviewColumnHandle* handle = FindColumnHandle(FColumnDrag.Block, FColumnDrag.Column);
  if (handle == nullptr) return;
  // The distance moved is added to the handle's start, so a handle grabbed off its centre doesn't
  // jump: start 200, press at 203 and pointer at 213 give 210.
  QPointF proposed(FColumnDrag.StartX + (ASceneX - FColumnDrag.PressX), handle->y());
  const std::vector<double> widths = ColumnSeparatorTrack(FColumnDrag.Block, FColumnDrag.Column, proposed, handle->y());
  if (widths.empty()) return;
  // Once set, Moved stays set for the drag, so a handle brought back to its start is still stored
  // on release.
  if (proposed.x() != FColumnDrag.StartX) FColumnDrag.Moved = true;
  handle->setPos(proposed);
  ApplyLiveColumnWidths(handle->parentItem(), FColumnDrag.Block, widths);
}

TPreviewResizeFrame* TVelDocumentPreview::FindResizeFrame(int ABlockIndex) const {
  const QString tag = QStringLiteral("4|") + QString::number(ABlockIndex);
  for (QGraphicsItem* item : FScene->items())
    if (auto* frame = dynamic_cast<TPreviewResizeFrame*>(item); frame != nullptr && PreviewItemTag(frame) == tag) return frame;
  return nullptr;
}

// The frame takes the dragged rectangle and the picture follows it; the frame is looked
// up anew each time, as a refresh may have rebuilt it.
void TVelDocumentPreview::DragResizeFrameTo(QPointF AScenePos) {
  TPreviewResizeFrame* frame = FindResizeFrame(FFrameDrag.Block);
  if (frame == nullptr) return;
  // Computed from the rectangle at the press and the whole distance since then, not from the
  // previous step, so rounding and limits don't add up over many moves.
  const QRectF dragged = TPreviewResizeFrame::Dragged(FFrameDrag.Start, FFrameDrag.Part, AScenePos - FFrameDrag.Press);
  if (dragged != FFrameDrag.Start) FFrameDrag.Moved = true;
  // The position is held by the item and its rectangle starts at 0,0; the release reads the frame
  // back in the same form.
  frame->setPos(dragged.topLeft());
  frame->setRect(0, 0, dragged.width(), dragged.height());
  ImageFrameTrack(frame, FFrameDrag.Block);
}

// A running drag claims the move and returns, so the text selection can't grow at the same time. A
// move without the left button changes nothing in a frame, column or track drag, but leaves it
// running until a release.
void TVelDocumentPreview::mouseMoveEvent(QMouseEvent* AEvent) {
  if (FTableDragActive) {
    TableHostMouseMove(AEvent->buttons(), mapToScene(AEvent->position().toPoint()));
    return;
  }
  if (FFrameDrag.Block >= 0) {
    if (AEvent->buttons() & Qt::LeftButton) DragResizeFrameTo(mapToScene(AEvent->position().toPoint()));
    return;
  }
  if (FColumnDrag.Block >= 0) {
    if (AEvent->buttons() & Qt::LeftButton) DragColumnHandleTo(mapToScene(AEvent->position().toPoint()).x());
    return;
  }
  if (FTrackDrag.Block >= 0) {
    if (AEvent->buttons() & Qt::LeftButton) TrackOffsetBarTo(mapToScene(AEvent->position().toPoint()).x());
    return;
  }
  if (!FSurfaceSelecting || !(AEvent->buttons() & Qt::LeftButton)) return;
  const TPointerTarget target = PointerTargetAt(mapToScene(AEvent->position().toPoint()));
  // Over something that has no text offset the selection keeps its last extent.
  if (target.Offset < 0) return;
  SelectSurfaceRange(FSurfaceSelectionAnchor, target.Offset, true);
  ScheduleVirtualRefresh();
}

void TVelDocumentPreview::mouseReleaseEvent(QMouseEvent* AEvent) {
  // Only the left button ends a drag; another button's release leaves it running.
  if (AEvent->button() != Qt::LeftButton) return;
  if (FFrameDrag.Block >= 0) {
    // The last position is taken in before the drag ends. Block must be cleared after this call,
    // since DragResizeFrameTo finds the frame by it.
    DragResizeFrameTo(mapToScene(AEvent->position().toPoint()));
    const int block = FFrameDrag.Block;
    FFrameDrag.Block = -1;
    TPreviewResizeFrame* frame = FindResizeFrame(block);
    if (!FFrameDrag.Moved || frame == nullptr) return;
    // The change rebuilds the scene with the frame in it: after this event.
    const QRectF stored(frame->pos(), frame->rect().size());
    // The block and rectangle are captured by value, so the queued change doesn't need the frame
    // to exist any more. With this as the context, Qt drops the call if the view is destroyed
    // first.
    QTimer::singleShot(0, this, [this, block, stored] { ImageFrameChange(block, stored); });
    return;
  }
  if (FColumnDrag.Block >= 0) {
    DragColumnHandleTo(mapToScene(AEvent->position().toPoint()).x());
    const int block = FColumnDrag.Block;
    const int column = FColumnDrag.Column;
    FColumnDrag.Block = -1;
    TPreviewColumnHandle* handle = FindColumnHandle(block, column);
    if (!FColumnDrag.Moved || handle == nullptr) return;
    // Storing the widths rebuilds the scene with the handle in it: after this event.
    const double x = handle->x();
    // The widths are stored first, because KeepTableSelected must look up the table's range in the
    // changed text.
    QTimer::singleShot(0, this, [this, block, column, x] {
      ColumnSeparatorChange(block, column, x);
      KeepTableSelected(block);
    });
    return;
  }
  if (FTrackDrag.Block >= 0) {
    // Must run before Block is reset, as TrackOffsetBarTo returns at once for a negative block. A
    // change it queues still runs afterwards with its copied block and column.
    TrackOffsetBarTo(mapToScene(AEvent->position().toPoint()).x());
    FTrackDrag.Block = -1;
    return;
  }
  if (FTableDragActive) {
    // Both values are read before TableHostMouseUp ends the drag. A press that didn't move the
    // table falls through and is handled below as a plain click on the cell.
    const bool moved = FTableDragMoved;
    const int block = FTableDragBlockIndex;
    if (moved) {
      // The table is stored where it was dropped, which rebuilds the scene; the click that
      // ends the drag is the one swallowed.
      FPressedBoundItem = nullptr;
      TableHostMouseUp();
      ConsumeSuppressedClick(block);
      return;
    }
    TableHostMouseUp();
  }
  const TPointerTarget target = PointerTargetAt(mapToScene(AEvent->position().toPoint()));
  if (FPressedBoundItem != nullptr) {
    QGraphicsItem* pressed = FPressedBoundItem;
    FPressedBoundItem = nullptr;
    // Releasing over another item cancels the click. The remembered pointer is only compared until
    // it has matched an item found in the present scene; its tag is read after that.
    if (target.Item != pressed) return;
    if (!target.Command) {
      BoundControlClick(pressed);
      return;
    }
    std::vector<int> tag;
    if (!PreviewText::ParseBinding(PreviewItemTag(pressed), tag) || tag.size() < 3) return;
    // The command rebuilds the scene: it runs after this event has returned, and the
    // items of the old scene go with that rebuild.
    const int kind = tag[0];
    const int block = tag[1];
    const int argument = tag[2];
    QTimer::singleShot(0, this, [this, kind, block, argument] {
      if (kind == 8)
        ImageAlignButtonClick(block, argument);
      else
        TableCommandClick(block, argument);
    });
    return;
  }
  if (!FSurfaceSelecting) return;
  // Takes in the release point before listeners are told, so they see the final selection;
  // mouseMoveEvent itself doesn't call FireSelectionChanged while dragging.
  if (target.Offset >= 0) SelectSurfaceRange(FSurfaceSelectionAnchor, target.Offset, true);
  FireSelectionChanged();
  FSurfaceSelecting = false;
  ScheduleVirtualRefresh();
}

void TVelDocumentPreview::mouseDoubleClickEvent(QMouseEvent* AEvent) {
  if (AEvent->button() != Qt::LeftButton) return;
  const TPointerTarget target = PointerTargetAt(mapToScene(AEvent->position().toPoint()));
  if (target.Text && target.Offset >= 0 && SelectWordAt(target.Offset)) return;
  // Qt sends a double click in place of the second press. Passing it on as a press lets quick
  // repeated clicks on a button, cell or track bar each count.
  mousePressEvent(AEvent);
}

}
