// Caret, selection, hit-testing and scrolling of the document preview.

#include "DocumentPreview.h"

#include "PreviewText.h"

#include <QGraphicsScene>

namespace velRichEditor {

namespace {

// The distance on each axis is 0 between the edges, so a point inside gives 0. For a rectangle
// from 0 to 10 on both axes, the point (13, 14) gives 9 + 16 = 25. The root is left out, as
// callers only compare.
double PreviewSquaredDistance(const QRectF& ARect, QPointF APoint) {
  const double dx = APoint.x() < ARect.left() ? ARect.left() - APoint.x() : APoint.x() > ARect.right() ? APoint.x() - ARect.right() : 0;
  const double dy = APoint.y() < ARect.top() ? ARect.top() - APoint.y() : APoint.y() > ARect.bottom() ? APoint.y() - ARect.bottom() : 0;
  return dx * dx + dy * dy;
}

// An item's own rectangle: a rectangle item's without its outline.
QRectF PreviewItemRect(const QGraphicsItem* AItem) {
  if (const auto* rect = dynamic_cast<const QGraphicsRectItem*>(AItem)) return rect->rect();
  return AItem->boundingRect();
}

bool PreviewIsLineBreak(QChar AChar) { return AChar == u'\r' || AChar == u'\n'; }

}  // namespace

// The stored start is limited to the text at each reading, so callers get a valid offset whatever
// the field holds. The length below is limited by this corrected start.
int TVelDocumentPreview::SurfaceSelStart() const { return std::clamp(FSurfaceSelStart, 0, static_cast<int>(FSurfaceText.size())); }

int TVelDocumentPreview::SurfaceSelLength() const {
  return std::clamp(FSurfaceSelLength, 0, std::max(0, static_cast<int>(FSurfaceText.size()) - SurfaceSelStart()));
}

// The caret is the end of the selection away from the anchor. For a selection from 5 to 9, an
// anchor at 5 gives 9 and an anchor at 9 gives 5; an anchor strictly inside counts as a forward
// selection.
int TVelDocumentPreview::CaretPosition() const {
  const int start = SurfaceSelStart();
  const int end = SurfaceSelEnd();
  if (start == end) return start;
  if (FSurfaceSelectionAnchor <= start || FSurfaceSelectionAnchor < end) return end;
  return start;
}

// Limits the selection to the text and keeps the anchor consistent with it. Callers that care
// about the direction set the anchor first, since an anchor within the selection is left alone.
void TVelDocumentPreview::SetSurfaceSelection(int AStart, int ALength, bool APush) {
  const int length = static_cast<int>(FSurfaceText.size());
  FSurfaceSelStart = std::clamp(AStart, 0, length);
  FSurfaceSelLength = std::clamp(ALength, 0, length - FSurfaceSelStart);
  // An anchor outside the new selection goes to its end, which puts the caret at the start. An
  // empty selection takes the anchor along, so a later extension begins at the caret.
  if (FSurfaceSelLength > 0) {
    if (FSurfaceSelectionAnchor < FSurfaceSelStart || FSurfaceSelectionAnchor > FSurfaceSelStart + FSurfaceSelLength)
      FSurfaceSelectionAnchor = FSurfaceSelStart + FSurfaceSelLength;
  } else {
    FSurfaceSelectionAnchor = FSurfaceSelStart;
  }
  RestartCaretBlink();
  if (APush) PushEditorState(false);
}

// The caret may lie before the anchor: anchor 9 and caret 5 select four characters from 5, and
// because the anchor is stored first, CaretPosition answers 5.
void TVelDocumentPreview::SelectSurfaceRange(int AAnchor, int ACaret, bool APush) {
  const int length = static_cast<int>(FSurfaceText.size());
  const int anchor = std::clamp(AAnchor, 0, length);
  const int caret = std::clamp(ACaret, 0, length);
  FSurfaceSelectionAnchor = anchor;
  SetSurfaceSelection(std::min(anchor, caret), std::abs(caret - anchor), APush);
}

// Selection and anchor are fitted to the new text before the state is pushed, so the editor never
// receives offsets beyond a text that has become shorter.
void TVelDocumentPreview::SetSurfaceText(const QString& AText, bool AAsUndoStep) {
  FSurfaceText = AText;
  const int length = static_cast<int>(FSurfaceText.size());
  FSurfaceSelStart = std::clamp(FSurfaceSelStart, 0, length);
  FSurfaceSelLength = std::clamp(FSurfaceSelLength, 0, length - FSurfaceSelStart);
  FSurfaceSelectionAnchor = std::clamp(FSurfaceSelectionAnchor, 0, length);
  PushEditorState(AAsUndoStep);
}

// With shift the selection stretches from the existing anchor to the offset; otherwise both anchor
// and caret move there. The selection is settled before the focus is taken and listeners are told,
// so they see the new state.
void TVelDocumentPreview::PlaceSurfaceCaret(int AOffset, bool AShift, bool AStartDrag) {
  const int offset = std::clamp(AOffset, 0, static_cast<int>(FSurfaceText.size()));
  if (AShift) {
    SelectSurfaceRange(FSurfaceSelectionAnchor, offset, true);
  } else {
    FSurfaceSelectionAnchor = offset;
    SetSurfaceSelection(offset, 0, true);
  }
  FSurfaceSelecting = AStartDrag;
  FSurfaceFocused = true;
  TakeViewFocus();
  FireSelectionChanged();
  ScheduleVirtualRefresh();
}

// Tests whether selection and range overlap, the end of each not included. An empty range counts
// as one position, so an empty cell can still be hit. For the range 10 to 15, a caret at 14 is
// inside and one at 15 is not.
bool TVelDocumentPreview::RangeIntersectsSelection(const TPreviewSourceRange& ARange) const {
  if (!ARange.IsValid()) return false;
  const int start = SurfaceSelStart();
  const int length = SurfaceSelLength();
  const int rangeEnd = ARange.Start + std::max(1, ARange.Length);
  if (length > 0) return ARange.Start < start + length && start < rangeEnd;
  return start >= ARange.Start && start < rangeEnd;
}

// Differs from RangeIntersectsSelection: a caret right behind the range still counts, as at the
// end of a cell's text, while a selection has to match the range exactly.
bool TVelDocumentPreview::RangeHoldsCaret(const TPreviewSourceRange& ARange) const {
  if (!HasEditingFocus() || !ARange.IsValid()) return false;
  const int start = SurfaceSelStart();
  const int length = SurfaceSelLength();
  if (length > 0) return ARange.Start == start && ARange.Length == length;
  return start >= ARange.Start && start <= ARange.Start + std::max(1, ARange.Length);
}

bool TVelDocumentPreview::IsBlockSelected(int ABlockIndex) const {
  TPreviewSourceRange range;
  return TryGetBlockSourceRange(ABlockIndex, range) && RangeIntersectsSelection(range);
}

// Moves by source lines and characters, not by the wrapped lines on screen. The result is true for
// both directions, even if the caret was already at the edge of the text.
bool TVelDocumentPreview::MoveCaretVertically(int ADirection, bool AExtend) {
  if (ADirection == 0) return false;
  // Without extending, an existing selection is just collapsed: up goes to its start, down to its
  // end, and no line is crossed.
  if (SurfaceSelLength() > 0 && !AExtend) {
    const int target = ADirection < 0 ? SurfaceSelStart() : SurfaceSelEnd();
    FSurfaceSelectionAnchor = target;
    SetSurfaceSelection(target, 0, true);
    return true;
  }
  const QString& text = FSurfaceText;
  const int length = static_cast<int>(text.size());
  const int caret = CaretPosition();
  const int lineStart = PreviewText::LineStartOffset(text, caret);
  const int column = caret - lineStart;
  int target = 0;
  if (ADirection < 0) {
    if (lineStart == 0) {
      target = 0;
    } else {
      // Steps back over the line breaks before this line, so a pair of carriage return and line
      // feed counts as one break. The column is then limited to the end of the line reached.
      int i = lineStart;
      while (i > 0 && PreviewIsLineBreak(text.at(i - 1))) --i;
      const int previousStart = PreviewText::LineStartOffset(text, i);
      target = std::min(previousStart + column, i);
    }
  } else {
    int i = PreviewText::LineEndOffset(text, caret);
    while (i < length && PreviewIsLineBreak(text.at(i))) ++i;
    if (i >= length) {
      target = length;
    } else {
      // In "hello", a line feed and "hi", a caret at 4 moves down to the line starting at 6.
      // Column 4 does not exist there, so it stops at the line's end, 8. From the last line the
      // caret goes to the end of the text.
      target = std::min(i + column, PreviewText::LineEndOffset(text, i));
    }
  }
  if (AExtend) {
    SelectSurfaceRange(FSurfaceSelectionAnchor, target, true);
  } else {
    FSurfaceSelectionAnchor = target;
    SetSurfaceSelection(target, 0, true);
  }
  return true;
}

// Adds up the widths of whole grapheme clusters, so the result never falls inside a surrogate pair
// or a combined character. It counts UTF-16 units, like the source offsets. With clusters 10 wide,
// x = 14 gives one cluster and x = 16 gives two.
int TVelDocumentPreview::TextOffsetAtX(const QString& AToken, float ASize, TPreviewFontStyles AStyle,
    const QString& AFamily, double AX) {
  const double x = std::max(0.0, AX);
  double width = 0;
  int units = 0;
  for (const QString& cluster : PreviewText::SplitGraphemes(AToken)) {
    const double clusterWidth = MeasuredWidth(cluster, ASize, AStyle, AFamily);
    // The nearer boundary: a cluster counts once the point passes its middle.
    if (width + clusterWidth / 2 > x) break;
    width += clusterWidth;
    units += static_cast<int>(cluster.size());
  }
  return units;
}

// The coarse answer for points that no run takes: the start or the end of a visual line. Points
// above or below all lines give the start or the end of the block.
int TVelDocumentPreview::OffsetInTextBlock(const QGraphicsItem* AZone, QPointF APoint) const {
  const auto* zone = dynamic_cast<const TPreviewTextBlockHitZone*>(AZone);
  if (zone == nullptr) return static_cast<int>(FSurfaceText.size());
  const std::vector<TPreviewLineHitTarget>& lines = zone->LineTargets;
  if (lines.empty()) return zone->DocumentEnd;
  const double y = APoint.y();
  const double x = APoint.x();
  if (y < lines.front().Top - 3) return zone->DocumentStart;
  if (y > lines.back().Bottom + 3) return zone->DocumentEnd;
  const TPreviewLineHitTarget* line = nullptr;
  for (const TPreviewLineHitTarget& candidate : lines)
    if (y >= candidate.Top - 3 && y <= candidate.Bottom + 3) {
      line = &candidate;
      break;
    }
  // The point lies in a gap between two lines, so the line with the nearest edge is taken. The two
  // tests below then answer with its start from above and its end from below.
  if (line == nullptr) {
    double best = 0;
    for (const TPreviewLineHitTarget& candidate : lines) {
      const double distance = std::min(std::abs(y - candidate.Top), std::abs(y - candidate.Bottom));
      if (line == nullptr || distance < best) {
        line = &candidate;
        best = distance;
      }
    }
  }
  if (y < line->Top - 3) return line->StartPos;
  if (y > line->Bottom + 3) return line->EndPos;
  if (x <= line->Left) return line->StartPos;
  if (x >= line->Right) return line->EndPos;
  return x < (line->Left + line->Right) / 2 ? line->StartPos : line->EndPos;
}

// Looks for the nearest zones in the whole scene, not just in the item clicked, so all distances
// are measured in scene coordinates. The visitor returns true to go on through the items.
int TVelDocumentPreview::OffsetAtPoint(const QGraphicsItem* AControl, QPointF APoint) {
  const int textLength = static_cast<int>(FSurfaceText.size());
  if (AControl == nullptr) return textLength;
  const QPointF scenePoint = AControl->mapToScene(APoint);
  TPreviewRunHitZone* nearestRun = nullptr;
  TPreviewTextBlockHitZone* nearestBlock = nullptr;
  double runDistance = 0;
  double blockDistance = 0;
  VisitPreviewItems(nullptr, [&](QGraphicsItem* AItem) {
    if (auto* run = dynamic_cast<TPreviewRunHitZone*>(AItem)) {
      const double distance = PreviewSquaredDistance(run->mapRectToScene(run->rect()), scenePoint);
      if (nearestRun == nullptr || distance < runDistance) {
        nearestRun = run;
        runDistance = distance;
      }
    } else if (auto* block = dynamic_cast<TPreviewTextBlockHitZone*>(AItem)) {
      const double distance = PreviewSquaredDistance(block->mapRectToScene(block->rect()), scenePoint);
      if (nearestBlock == nullptr || distance < blockDistance) {
        nearestBlock = block;
        blockDistance = distance;
      }
    }
    return true;
  });
  if (nearestRun != nullptr) {
    const QPointF local = nearestRun->mapFromScene(scenePoint);
    const QRectF rect = nearestRun->rect();
    // The nearest run decides only if the point is level with it, within 3. Otherwise the nearest
    // block answers by its lines.
    if (local.y() >= rect.top() - 3 && local.y() <= rect.bottom() + 3)
      return nearestRun->TokenDocumentStart + TextOffsetAtX(nearestRun->TokenText, nearestRun->FontSize,
                                                  nearestRun->FontStyle, nearestRun->FontFamily, local.x() - rect.left() - 1);
  }
  if (nearestBlock != nullptr) return OffsetInTextBlock(nearestBlock, nearestBlock->mapFromScene(scenePoint));
  // Without any zone the item's upper half means the start of the text and its lower half the end.
  return APoint.y() < PreviewItemRect(AControl).center().y() ? 0 : textLength;
}

QGraphicsItem* TVelDocumentPreview::FindCaretHitZone() const {
  const int caret = CaretPosition();
  QGraphicsItem* found = nullptr;
  // Searches depth first. A run zone holding the caret is returned at once, while a block zone is
  // kept back until its own children have been searched. The function is stored in a variable so
  // that it can call itself.
  std::function<QGraphicsItem*(QGraphicsItem*)> search = [&](QGraphicsItem* AItem) -> QGraphicsItem* {
    if (auto* run = dynamic_cast<TPreviewRunHitZone*>(AItem))
      if (caret >= run->TokenDocumentStart && caret <= run->TokenDocumentStart + run->TokenText.size()) return run;
    QGraphicsItem* remembered = nullptr;
    if (auto* block = dynamic_cast<TPreviewTextBlockHitZone*>(AItem))
      if (caret >= block->DocumentStart && caret <= block->DocumentEnd) remembered = block;
    for (QGraphicsItem* child : AItem->childItems())
      if (QGraphicsItem* hit = search(child)) return hit;
    return remembered;
  };
  for (QGraphicsItem* item : scene()->items(Qt::AscendingOrder)) {
    // Children are reached through their parents, so the loop starts from top-level items alone.
    if (item->parentItem() != nullptr) continue;
    found = search(item);
    if (found != nullptr) break;
  }
  return found;
}

// A binding matches a tag in full or as its last parts after a bar, without regard to case:
// "2|0|1" also finds the tag "3|2|0|1". An empty binding finds nothing.
QGraphicsItem* TVelDocumentPreview::FindBoundControl(QGraphicsItem* ARoot, const QString& ABinding) const {
  if (ABinding.isEmpty()) return nullptr;
  const int caret = CaretPosition();
  const int start = SurfaceSelStart();
  const int length = SurfaceSelLength();
  QGraphicsItem* found = nullptr;
  VisitPreviewItems(ARoot, [&](QGraphicsItem* AItem) {
    const QString tag = PreviewItemTag(AItem);
    if (auto* run = dynamic_cast<TPreviewRunHitZone*>(AItem)) {
      // The tokens of one run can share a tag, so a run zone has to match it in full and also
      // cover the caret or touch the selection. Returning true passes on to the next item.
      if (tag.compare(ABinding, Qt::CaseInsensitive) != 0) return true;
      const int tokenEnd = run->TokenDocumentStart + static_cast<int>(run->TokenText.size());
      const bool covers = length == 0 ? (run->TokenDocumentStart <= caret && caret <= tokenEnd)
                                      : (run->TokenDocumentStart < start + length && start < tokenEnd);
      if (!covers) return true;
    } else if (tag.compare(ABinding, Qt::CaseInsensitive) != 0 &&
               !tag.endsWith(u'|' + ABinding, Qt::CaseInsensitive)) {
      return true;
    }
    found = AItem;
    return false;
  });
  return found;
}

// Parses the source again and returns the binding of the first cell, image text or run that holds
// the caret. A range's end counts as inside, so between two adjoining runs the earlier one is
// named. The last argument of BindingText is the number of indexes after the leading kind.
QString TVelDocumentPreview::CaretBinding() {
  const std::unique_ptr<TVelRichDocument> document = ParseSurfaceDocument();
  const auto& blocks = document->Blocks();
  for (int b = 0; b < static_cast<int>(blocks.size()); ++b) {
    const TVelRichBlock& block = *blocks[static_cast<size_t>(b)];
    TPreviewSourceRange range;
    if (block.Kind() == TVelRichBlockKind::vrbkTable) {
      for (int row = 0; row < static_cast<int>(block.Rows().size()); ++row)
        for (int column = 0; column < block.Rows()[static_cast<size_t>(row)].size(); ++column)
          if (TryGetCellSourceRange({3, b, row, column}, range) && RangeHoldsCaret(range))
            return PreviewText::BindingText({3, b, row, column}, 3);
    } else if (block.Kind() == TVelRichBlockKind::vrbkImage) {
      if (TryGetImageAltRange(b, range) && RangeHoldsCaret(range)) return PreviewText::BindingText({2, b}, 1);
    } else {
      for (int run = 0; run < static_cast<int>(block.Runs().size()); ++run)
        if (PreviewSourceMap::TryGetRunSourceRange(FSurfaceText, b, block, run, range) && RangeHoldsCaret(range))
          return PreviewText::BindingText({1, b, run}, 2);
    }
  }
  return {};
}

// Tries the most exact target first: the caret's zone, then the placeholder of an empty surface,
// and last the binding. Table cells and image texts have no hit zones, so the caret in them is
// found through the binding.
void TVelDocumentPreview::ScrollCaretIntoView() {
  QGraphicsItem* found = FindCaretHitZone();
  if (found == nullptr && FSurfaceText.trimmed().isEmpty()) {
    VisitPreviewItems(nullptr, [&](QGraphicsItem* AItem) {
      if (PreviewItemTag(AItem).compare(QStringLiteral("empty-surface"), Qt::CaseInsensitive) != 0) return true;
      found = AItem;
      return false;
    });
  }
  if (auto* zone = dynamic_cast<TPreviewTextBlockHitZone*>(found)) {
    const int caret = CaretPosition();
    const QRectF bounds = zone->rect();
    // Scrolls to the caret's line rather than to the whole block, which may be higher than the
    // view. The margin around the line is cut off at the zone's edges.
    for (const TPreviewLineHitTarget& line : zone->LineTargets)
      if (caret >= line.StartPos && caret <= line.EndPos) {
        const QRectF rect(QPointF(std::max(0.0, static_cast<double>(line.Left) - 8), std::max(0.0, static_cast<double>(line.Top) - 6)),
            QPointF(std::min(bounds.width(), static_cast<double>(line.Right) + 16), std::min(bounds.height(), static_cast<double>(line.Bottom) + 8)));
        ScrollRectIntoView(zone, rect.translated(bounds.topLeft()));
        return;
      }
    ScrollControlIntoView(zone);
    return;
  }
  if (found != nullptr) {
    ScrollControlIntoView(found);
    return;
  }
  ScrollBindingIntoView(CaretBinding());
}

void TVelDocumentPreview::ScrollBindingIntoView(const QString& ABinding) {
  if (QGraphicsItem* control = FindBoundControl(nullptr, ABinding)) ScrollControlIntoView(control);
}

void TVelDocumentPreview::ScrollControlIntoView(const QGraphicsItem* AControl) {
  if (AControl != nullptr) ScrollRectIntoView(AControl, PreviewItemRect(AControl));
}

// Moves the view as little as needed and leaves 24 around the rectangle. A view 400 high at 0 with
// a rectangle from 500 to 520 scrolls to 520 - 400 + 24 = 144.
void TVelDocumentPreview::ScrollRectIntoView(const QGraphicsItem* AControl, const QRectF& ARect) {
  if (AControl == nullptr) return;
  const QRectF rect = AControl->mapRectToScene(ARect);
  const double vx = FViewportPosition.x();
  const double vy = FViewportPosition.y();
  const double w = width();
  const double h = height();
  double top = vy;
  // The top edge is tested first, so a rectangle that sticks out at both ends is shown from its
  // top. The position never becomes negative.
  if (vy > rect.top())
    top = std::max(0.0, rect.top() - 24);
  else if (rect.bottom() > vy + h)
    top = std::max(0.0, rect.bottom() - h + 24);
  double left = vx;
  if (vx > rect.left())
    left = std::max(0.0, rect.left() - 24);
  else if (rect.right() > vx + w)
    left = std::max(0.0, rect.right() - w + 24);
  // A change of half a unit or less is dropped, so a rectangle already in view does not set the
  // position again.
  if (std::abs(left - vx) <= 0.5 && std::abs(top - vy) <= 0.5) return;
  SetViewportPosition(QPointF(left, top));
}

}
