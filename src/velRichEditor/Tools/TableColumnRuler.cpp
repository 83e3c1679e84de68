// The table column ruler: the columns of the table at the caret as proportional cells
// with their widths, and the active column's width changed by its handle or the arrows.

#include "velRichEditor/Tools/EditorTools.h"

#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velRichEditor {

namespace {

QRectF RulerQRect(const TRectF& ARect) { return QRectF(QPointF(ARect.Left, ARect.Top), QPointF(ARect.Right, ARect.Bottom)); }

}  // namespace

TVelHtmlTableColumnRuler::TVelHtmlTableColumnRuler(QWidget* AParent) : TVelEditorToolControl(AParent) {
  // This is only the starting size. Nothing here fixes it, because the geometry is worked out from
  // the widget's current size at each use.
  resize(360, 38);
}

void TVelHtmlTableColumnRuler::SetMinimumWidthPx(int AValue) {
  // The current maximum is the ceiling, so with a maximum of 200 a requested minimum of 300
  // becomes 200. To raise both limits past the old maximum, set the maximum first. The inner max
  // keeps the lower bound of std::clamp from exceeding the upper one, which would be undefined
  // behaviour.
  FMinimumWidthPx = std::clamp(AValue, 24, std::max(24, FMaximumWidthPx));
}

void TVelHtmlTableColumnRuler::SetMaximumWidthPx(int AValue) {
  FMaximumWidthPx = std::clamp(AValue, FMinimumWidthPx, 4096);
}

void TVelHtmlTableColumnRuler::SetKeyboardStepPx(int AValue) { FKeyboardStepPx = std::clamp(AValue, 1, 512); }

void TVelHtmlTableColumnRuler::SetEmptyText(const QString& AValue) {
  if (FEmptyText == AValue) return;
  FEmptyText = AValue;
  update();
}

TVelColumnRulerLayout TVelHtmlTableColumnRuler::Layout() const {
  // FLayout holds the columns and the preview, while its own size fields are not kept current.
  // Geometry therefore has to be taken from this copy, which carries the widget's present size.
  TVelColumnRulerLayout layout = FLayout;
  layout.Width = float(width());
  layout.Height = float(height());
  return layout;
}

TRectF TVelHtmlTableColumnRuler::ColumnBounds(int AColumnIndex) const { return Layout().ColumnBounds(AColumnIndex); }

TRectF TVelHtmlTableColumnRuler::ResizeHandleBounds() const { return Layout().ResizeHandleBounds(); }

void TVelHtmlTableColumnRuler::ResetColumnState() {
  FLayout.ActiveColumnIndex = -1;
  FLayout.ColumnWidths.clear();
  // The drag ends with the columns it was measured on, so no width from one editor can be
  // committed to the next.
  FDragging = false;
  FLayout.PreviewWidth = 0;
}

void TVelHtmlTableColumnRuler::EditorBound() {
  // The reset has to come first: it clears FDragging, and RefreshColumnState does not load while a
  // drag is on.
  ResetColumnState();
  RefreshColumnState();
}

void TVelHtmlTableColumnRuler::EditorVanished() { ResetColumnState(); }

void TVelHtmlTableColumnRuler::LoadLayout() {
  std::int32_t index = -1;
  std::vector<float> widths;
  TVelHtmlEditorSurface* editor = Editor();
  // Index and widths are taken over together or not at all. Afterwards the active index is either
  // -1 with no widths or a valid index into them.
  if (editor && editor->Viewport()->TryGetSelectedTableColumnLayout(index, widths) && index >= 0 &&
      index < std::int32_t(widths.size())) {
    FLayout.ActiveColumnIndex = index;
    FLayout.ColumnWidths = std::move(widths);
  } else {
    FLayout.ActiveColumnIndex = -1;
    FLayout.ColumnWidths.clear();
  }
  if (!FDragging) FLayout.PreviewWidth = 0;
}

void TVelHtmlTableColumnRuler::RefreshColumnState() {
  // A drag keeps the columns it started with, since its start width and scale were measured
  // against them. The repaint happens either way.
  if (!FDragging) LoadLayout();
  update();
}

bool TVelHtmlTableColumnRuler::ResizePossible() const {
  // The order of the tests matters: the editor is asked only after it has proved usable and a
  // column is active.
  return EditorUsable() && FLayout.ActiveColumnIndex >= 0 &&
         FLayout.ActiveColumnIndex < int(FLayout.ColumnWidths.size()) && Editor()->CanSetSelectedTableColumnWidth();
}

bool TVelHtmlTableColumnRuler::CanResize() {
  // The caret may have moved since the last paint, so the columns are read again before the
  // answer. Callers rely on this side effect and use FLayout right after a true result.
  if (!FDragging) LoadLayout();
  return ResizePossible();
}

bool TVelHtmlTableColumnRuler::CommitWidth(int AWidthPx) {
  if (!CanResize()) return false;
  // Drag and arrow keys both end here, so this clamp holds the limits for both.
  const int widthPx = std::clamp(AWidthPx, FMinimumWidthPx, FMaximumWidthPx);
  const bool set = Editor()->SetSelectedTableColumnWidth(widthPx);
  // The columns are read back whether or not the editor took the width, so the ruler shows what
  // the table really has and not what was asked for.
  FLayout.PreviewWidth = 0;
  LoadLayout();
  update();
  if (set) {
    GiveFocusToEditor();
    if (FOnWidthChanged) FOnWidthChanged(this);
  }
  return set;
}

void TVelHtmlTableColumnRuler::mousePressEvent(QMouseEvent* AEvent) {
  QWidget::mousePressEvent(AEvent);
  // A press of any button ends a running drag without committing it. Clearing the flag before
  // CanResize also lets that call load fresh columns.
  FDragging = false;
  FLayout.PreviewWidth = 0;
  const QPointF point = AEvent->position();
  // CanResize must stand before the hit test, because it reloads the columns from which the
  // handle's place is computed.
  if (AEvent->button() == Qt::LeftButton && CanResize() &&
      ToolRectContains(ResizeHandleBounds(), float(point.x()), float(point.y()))) {
    setFocus(Qt::MouseFocusReason);
    const TVelColumnRulerLayout layout = Layout();
    FDragStartX = float(point.x());
    FDragStartWidth = layout.DisplayedWidth(layout.ActiveColumnIndex);
    // The scale is frozen for the whole drag. The cells always fill the bar, so the live scale
    // shrinks as the preview grows, and dividing by it would make the width drift from the
    // pointer. The floor keeps the later division away from zero.
    FDragScale = std::max(0.001f, layout.Scale());
    FLayout.PreviewWidth = FDragStartWidth;
    FDragging = true;
  }
  update();
}

void TVelHtmlTableColumnRuler::mouseMoveEvent(QMouseEvent* AEvent) {
  const QPointF point = AEvent->position();
  if (FDragging) {
    // The width follows from the whole distance since the press, so no rounding adds up between
    // moves. With three columns of 100 px in a 360 px ruler the scale is 344 / 300, about 1.147,
    // and 23 px to the right make the column about 120 px wide.
    const float widthPx = std::clamp(FDragStartWidth + (float(point.x()) - FDragStartX) / FDragScale,
        float(FMinimumWidthPx), float(FMaximumWidthPx));
    if (std::abs(widthPx - FLayout.PreviewWidth) > 0.01f) {
      FLayout.PreviewWidth = widthPx;
      update();
    }
    return;
  }
  if (CanResize() && ToolRectContains(ResizeHandleBounds(), float(point.x()), float(point.y())))
    setCursor(Qt::SizeHorCursor);
  else
    unsetCursor();
}

void TVelHtmlTableColumnRuler::mouseReleaseEvent(QMouseEvent* AEvent) {
  QWidget::mouseReleaseEvent(AEvent);
  if (AEvent->button() != Qt::LeftButton || !FDragging) return;
  // The preview is read before it is cleared, and the drag is ended before CommitWidth, whose
  // CanResize would otherwise skip the reload.
  const int widthPx = int(std::nearbyint(FLayout.PreviewWidth));
  FDragging = false;
  FLayout.PreviewWidth = 0;
  CommitWidth(widthPx);
}

void TVelHtmlTableColumnRuler::keyPressEvent(QKeyEvent* AEvent) {
  const int key = AEvent->key();
  if ((key == Qt::Key_Left || key == Qt::Key_Right) && CanResize()) {
    const int step = FKeyboardStepPx * ((AEvent->modifiers() & Qt::ShiftModifier) ? 5 : 1);
    // The index is valid here because CanResize has just loaded and checked it. With a step of 10,
    // Shift+Left on a 120 px column asks for 70, and CommitWidth applies the limits.
    const int current = int(std::nearbyint(FLayout.ColumnWidths[size_t(FLayout.ActiveColumnIndex)]));
    CommitWidth(key == Qt::Key_Right ? current + step : current - step);
    AEvent->accept();
    return;
  }
  QWidget::keyPressEvent(AEvent);
}

void TVelHtmlTableColumnRuler::paintEvent(QPaintEvent*) {
  // Loading here means a plain update() is enough to make the ruler follow the caret.
  if (!FDragging) LoadLayout();
  const bool possible = ResizePossible();
  QPainter painter(this);
  BeginToolPaint(painter, FBackgroundColor);
  SetToolFont(painter, 10);
  const TVelColumnRulerLayout layout = Layout();
  if (layout.ColumnWidths.empty()) {
    painter.setPen(QColor::fromRgba(FDisabledTextColor));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, FEmptyText);
  } else {
    for (int i = 0; i < int(layout.ColumnWidths.size()); ++i) {
      const TRectF cell = layout.ColumnBounds(i);
      PaintToolRect(painter, cell, 3, i == layout.ActiveColumnIndex ? FActiveColumnColor : FColumnColor, FBorderColor);
      painter.setPen(QColor::fromRgba(possible ? FTextColor : FDisabledTextColor));
      // The label gives the width in table pixels, or the preview during a drag, and not the width
      // of the cell on the ruler.
      painter.drawText(RulerQRect(cell), Qt::AlignCenter, QString::asprintf("%.0f px", double(layout.DisplayedWidth(i))));
    }
    if (possible) {
      const TRectF handle = layout.ResizeHandleBounds();
      // The visible bar is 3 px wide, in the middle of the 10 px zone that reacts to the mouse.
      const float centre = (handle.Left + handle.Right) / 2;
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor::fromRgba(FHandleColor));
      painter.drawRoundedRect(QRectF(QPointF(centre - 1.5, handle.Top), QPointF(centre + 1.5, handle.Bottom)), 1, 1);
    }
  }
  if (hasFocus()) PaintFocusOutline(painter, {2, 2, float(width()) - 2, float(height()) - 2}, 2, FHandleColor);
}

}  // namespace velRichEditor
