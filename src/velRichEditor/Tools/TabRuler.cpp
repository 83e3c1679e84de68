// The tab-stop ruler: a scale in document pixels with one marker per tab stop of the
// surface; stops are added by a click, dragged, deleted and re-aligned.

#include "velRichEditor/Tools/EditorTools.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velRichEditor {

namespace {

// True when the value changed by more than 0.001 and was stored.
bool StoreRulerValue(float& AField, float AValue, float AMinimum, float AMaximum) {
  // The comparison uses the clamped value, so asking for a scale of 50 when 20 is stored returns
  // false and nothing is repainted.
  const float value = std::clamp(AValue, AMinimum, AMaximum);
  if (std::abs(value - AField) <= 0.001f) return false;
  AField = value;
  return true;
}

}  // namespace

TVelHtmlTabRuler::TVelHtmlTabRuler(QWidget* AParent) : TVelEditorToolControl(AParent) { resize(320, 34); }

// Looked up through the weak surface pointer at each call, so no pointer to the stops outlives the
// surface.
TVelHtmlTabStops* TVelHtmlTabRuler::TabStops() const { return Editor() ? &Editor()->TabStops() : nullptr; }

TVelHtmlTabStopItem* TVelHtmlTabRuler::SelectedStop() const {
  TVelHtmlTabStops* stops = TabStops();
  // The range is checked again here because the surface owns the stops and their count can change
  // without the ruler's index following.
  return stops && FSelectedIndex >= 0 && FSelectedIndex < stops->Count() ? stops->GetItem(FSelectedIndex) : nullptr;
}

void TVelHtmlTabRuler::SetSelectedIndex(int AValue) {
  TVelHtmlTabStops* stops = TabStops();
  // -1 means no selection and is the lowest value accepted. With 3 stops, 7 becomes 2 and -5
  // becomes -1; without stops the result is -1 whatever was asked.
  const int value = stops && stops->Count() > 0 ? std::clamp(AValue, -1, stops->Count() - 1) : -1;
  if (value == FSelectedIndex) return;
  FSelectedIndex = value;
  update();
  if (FOnSelectionChange) FOnSelectionChange(this);
}

// Applies to stops added later; the selected stop keeps its own alignment.
void TVelHtmlTabRuler::SetActiveAlignment(HtmlViewer::THtmlEditorTabAlignment AValue) {
  if (AValue == FActiveAlignment) return;
  FActiveAlignment = AValue;
  update();
}

void TVelHtmlTabRuler::SetActiveLeader(HtmlViewer::THtmlEditorTabLeader AValue) {
  if (AValue == FActiveLeader) return;
  FActiveLeader = AValue;
  update();
}

void TVelHtmlTabRuler::SetOriginX(float AValue) {
  if (StoreRulerValue(FScale.OriginX, AValue, -100000, 100000)) update();
}

void TVelHtmlTabRuler::SetScale(float AValue) {
  // The lower bound keeps the scale above zero.
  if (StoreRulerValue(FScale.Scale, AValue, 0.05f, 20)) update();
}

void TVelHtmlTabRuler::SetMajorIntervalPx(float AValue) {
  if (StoreRulerValue(FScale.MajorIntervalPx, AValue, 8, 10000)) update();
}

void TVelHtmlTabRuler::SetMinorIntervalPx(float AValue) {
  if (StoreRulerValue(FScale.MinorIntervalPx, AValue, 2, 10000)) update();
}

// No repaint: the interval is applied when a stop is added or moved, and stops already placed keep
// their positions.
void TVelHtmlTabRuler::SetSnapIntervalPx(float AValue) { StoreRulerValue(FScale.SnapIntervalPx, AValue, 0, 10000); }

void TVelHtmlTabRuler::EditorBound() {
  // Ends a drag begun on the previous surface, so further mouse moves cannot shift a stop of the
  // new one.
  FDragging = false;
  SetSelectedIndex(-1);
}

void TVelHtmlTabRuler::EditorVanished() {
  FDragging = false;
  // Written directly, so OnSelectionChange does not fire here, unlike in EditorBound; the base
  // class repaints after this hook.
  FSelectedIndex = -1;
}

// Positions are listed in collection order, so an index found in this list is also the index of
// the stop.
std::vector<float> TVelHtmlTabRuler::StopPositions() const {
  std::vector<float> positions;
  if (TVelHtmlTabStops* stops = TabStops())
    for (int i = 0; i < stops->Count(); ++i) positions.push_back(stops->GetItem(i)->PositionPx());
  return positions;
}

void TVelHtmlTabRuler::Changed() {
  update();
  if (FOnChange) FOnChange(this);
}

TVelHtmlTabStopItem* TVelHtmlTabRuler::AddStopAt(float APositionPx) {
  TVelHtmlTabStops* stops = TabStops();
  if (FReadOnly || !stops) return nullptr;
  TVelHtmlTabStopItem* item = stops->Add();
  item->SetPositionPx(FScale.Snap(APositionPx));
  item->SetAlignment(FActiveAlignment);
  item->SetLeader(FActiveLeader);
  // The index is asked of the item after its position is set, rather than assumed to be the last
  // one. OnSelectionChange therefore comes before OnChange.
  SetSelectedIndex(item->Index());
  Changed();
  return item;
}

bool TVelHtmlTabRuler::MoveSelectedStopTo(float APositionPx) {
  TVelHtmlTabStopItem* item = SelectedStop();
  if (FReadOnly || !item) return false;
  const float position = FScale.Snap(APositionPx);
  // Compares snapped positions, so mouse moves that end on the stop's present position neither
  // write to it nor fire OnChange.
  if (std::abs(position - item->PositionPx()) <= 0.001f) return false;
  item->SetPositionPx(position);
  Changed();
  return true;
}

bool TVelHtmlTabRuler::DeleteSelectedStop() {
  TVelHtmlTabStops* stops = TabStops();
  if (FReadOnly || !stops || FSelectedIndex < 0 || FSelectedIndex >= stops->Count()) return false;
  const int old = FSelectedIndex;
  stops->Delete(old);
  const int count = stops->Count();
  // The index may stay while the stop it names is another one: set it directly first.
  FSelectedIndex = -2;
  // SetSelectedIndex never yields -2, so its equality test cannot return early and
  // OnSelectionChange fires even if the number is the same as before. The following stop takes
  // over the selection, or the new last one: of 3 stops, deleting index 0 selects 0 and deleting
  // index 2 selects 1.
  SetSelectedIndex(count == 0 ? -1 : (old < count - 1 ? old : count - 1));
  Changed();
  return true;
}

void TVelHtmlTabRuler::CycleSelectedAlignment() {
  TVelHtmlTabStopItem* item = SelectedStop();
  if (FReadOnly || !item) return;
  HtmlViewer::THtmlEditorTabAlignment next = HtmlViewer::hetaLeft;
  switch (item->Alignment()) {
    case HtmlViewer::hetaLeft: next = HtmlViewer::hetaCenter; break;
    case HtmlViewer::hetaCenter: next = HtmlViewer::hetaRight; break;
    case HtmlViewer::hetaRight: next = HtmlViewer::hetaDecimal; break;
    case HtmlViewer::hetaDecimal: next = HtmlViewer::hetaLeft; break;
  }
  item->SetAlignment(next);
  // The next stop added takes over the alignment just chosen. The field is set directly because
  // Changed repaints anyway.
  FActiveAlignment = next;
  Changed();
}

bool TVelHtmlTabRuler::SelectAdjacentStop(bool AForward) {
  TVelHtmlTabStops* stops = TabStops();
  if (!stops || stops->Count() == 0) return false;
  // A negative result means there is no stop to go to; the false returned then lets the key
  // handler pass the arrow key on.
  const int index = TabRulerAdjacentStop(StopPositions(), FSelectedIndex, AForward);
  if (index < 0) return false;
  SetSelectedIndex(index);
  return true;
}

int TVelHtmlTabRuler::MarkerAt(float AX) const { return TabRulerMarkerAt(StopPositions(), FScale, AX); }

void TVelHtmlTabRuler::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  if (!isEnabled()) return;
  setFocus(Qt::MouseFocusReason);
  const float x = float(AEvent->position().x());
  const int hit = MarkerAt(x);
  if (AEvent->button() == Qt::RightButton) {
    if (hit >= 0) {
      SetSelectedIndex(hit);
      // Deletion works on the selection, hence the select just before it. On a read-only ruler the
      // right click still selects, but the stop stays.
      DeleteSelectedStop();
    }
  } else if (AEvent->button() == Qt::LeftButton) {
    if (hit < 0)
      AddStopAt(XToPosition(x));
    else
      SetSelectedIndex(hit);
    // A stop just added is already selected, so the same press can go on to drag it. The read-only
    // test is needed here because an earlier selection may remain when AddStopAt refuses.
    FDragging = !FReadOnly && SelectedStop() != nullptr;
  }
}

void TVelHtmlTabRuler::mouseMoveEvent(QMouseEvent* AEvent) {
  // Mouse tracking delivers moves with no button held, so only the flag tells a drag from
  // hovering.
  if (FDragging) MoveSelectedStopTo(XToPosition(float(AEvent->position().x())));
}

void TVelHtmlTabRuler::mouseReleaseEvent(QMouseEvent* AEvent) {
  QWidget::mouseReleaseEvent(AEvent);
  if (AEvent->button() == Qt::LeftButton) FDragging = false;
}

void TVelHtmlTabRuler::keyPressEvent(QKeyEvent* AEvent) {
  bool consumed = false;
  switch (AEvent->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      consumed = DeleteSelectedStop();
      break;
    case Qt::Key_Space:
      // Consumed whenever a stop is selected, since CycleSelectedAlignment reports no result; on a
      // read-only ruler the key is taken without any change.
      consumed = SelectedStop() != nullptr;
      if (consumed) CycleSelectedAlignment();
      break;
    case Qt::Key_Left:
      consumed = SelectAdjacentStop(false);
      break;
    case Qt::Key_Right:
      consumed = SelectAdjacentStop(true);
      break;
    default:
      break;
  }
  if (consumed)
    AEvent->accept();
  else
    QWidget::keyPressEvent(AEvent);
}

void TVelHtmlTabRuler::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  BeginToolPaint(painter, FBackgroundColor);
  const float w = float(width());
  const float h = float(height());
  const QColor tick = QColor::fromRgba(FTickColor);
  // Antialiasing is off for the base line and ticks, which keeps them sharp, and on again for the
  // slanted marker edges.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(tick, 1));
  painter.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
  SetToolFont(painter, 8);
  const std::vector<TVelTabRulerScale::TTick> ticks = FScale.Ticks(w);
  for (size_t i = 0; i < ticks.size(); ++i) {
    const TVelTabRulerScale::TTick& t = ticks[i];
    painter.drawLine(QPointF(t.X, h - 1), QPointF(t.X, h - 1 - (t.Major ? 10 : 5)));
    // The first tick is never labelled, even when it is a major one. Other labels are centred in a
    // box reaching 18 px to each side of the tick.
    if (t.Major && i > 0)
      painter.drawText(QRectF(QPointF(t.X - 18, 1), QPointF(t.X + 18, 14)), Qt::AlignCenter,
          QString::number(double(t.Position), 'f', 0));
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (TVelHtmlTabStops* stops = TabStops())
    for (int i = 0; i < stops->Count(); ++i) {
      const TVelHtmlTabStopItem* item = stops->GetItem(i);
      const float x = PositionToX(item->PositionPx());
      // Markers reach 6 px to each side of x, so the 9 px margin drops only those wholly outside
      // the bar.
      if (x < -9 || x > w + 9) continue;
      const QColor color = QColor::fromRgba(i == FSelectedIndex ? FSelectedMarkerColor : FMarkerColor);
      QPainterPath triangle;
      // Points down at the stop's position: at a height of 34 the flat edge lies at y 21 and the
      // tip at y 31, with the alignment sign above it from y 11 to 20.
      triangle.moveTo(x - 6, h - 13);
      triangle.lineTo(x + 6, h - 13);
      triangle.lineTo(x, h - 3);
      triangle.closeSubpath();
      painter.fillPath(triangle, color);
      const float cy = h - 18;
      painter.setPen(QPen(color, 1.5));
      switch (item->Alignment()) {
        // The signs show where text goes: an L with its foot to the right for left, a T for
        // centre, a mirrored L for right, and a stem with a dot for decimal.
        case HtmlViewer::hetaLeft:
          painter.drawLine(QPointF(x - 4, cy - 5), QPointF(x - 4, cy + 4));
          painter.drawLine(QPointF(x - 4, cy + 4), QPointF(x + 4, cy + 4));
          break;
        case HtmlViewer::hetaCenter:
          painter.drawLine(QPointF(x, cy - 5), QPointF(x, cy + 4));
          painter.drawLine(QPointF(x - 4, cy - 5), QPointF(x + 4, cy - 5));
          break;
        case HtmlViewer::hetaRight:
          painter.drawLine(QPointF(x + 4, cy - 5), QPointF(x + 4, cy + 4));
          painter.drawLine(QPointF(x - 4, cy + 4), QPointF(x + 4, cy + 4));
          break;
        case HtmlViewer::hetaDecimal:
          painter.drawLine(QPointF(x, cy - 5), QPointF(x, cy + 4));
          // Without a pen the dot is a plain filled 3 px circle. The next marker sets its own pen,
          // and the brush left behind does not affect lines or fillPath.
          painter.setPen(Qt::NoPen);
          painter.setBrush(color);
          painter.drawEllipse(QRectF(QPointF(x + 2, cy + 1), QPointF(x + 5, cy + 4)));
          break;
      }
    }
  // Keyboard focus shown as on the other tools: a dotted outline 2 px inside the bar.
  if (hasFocus()) PaintFocusOutline(painter, {2, 2, w - 2, h - 2}, 2, FTickColor);
}

}  // namespace velRichEditor
