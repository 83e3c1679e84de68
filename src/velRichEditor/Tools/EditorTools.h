#pragma once

// The editing tools bound to an HTML editor surface: the table column ruler, the table
// size picker, the table toolbar and the tab-stop ruler. Each paints itself, takes the
// keyboard focus (by Tab and by a press) and works without a mouse. The surface is held
// weakly: when it is freed, a tool falls back to its empty state.
//
// Availability is never cached: whether an action can run (the tool and the surface are
// enabled, the surface allows it) is asked anew at every paint and before every action.
// After a change made through the surface the table tools give the keyboard back to it and
// fire their event; the tab ruler edits the surface's tab stops itself, keeps the focus and
// fires OnChange. Captions are properties so that the host can give its own language; the
// defaults are the English ones.

#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Tools/ToolGeometry.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QPainter;

namespace velRichEditor {

// What the four tools share: the bound surface, the colours and the painting helpers.
class TVelEditorToolControl : public QWidget {
public:
  explicit TVelEditorToolControl(QWidget* AParent);
  ~TVelEditorToolControl() override;

  TVelHtmlEditorSurface* Editor() const { return FEditor.data(); }
  void SetEditor(TVelHtmlEditorSurface* AEditor);
  // The opacity every stroke and fill is drawn with (0..1).
  double Opacity() const { return FOpacity; }
  void SetOpacity(double AValue);

protected:
  // The tool's state that depends on the surface, reset when another is bound or it goes.
  virtual void EditorBound() {}
  virtual void EditorVanished() {}
  bool EditorUsable() const;
  void StoreColor(TVelAlphaColor& AField, TVelAlphaColor AValue);
  void GiveFocusToEditor();
  // The background filled and the painter set up: 1 px solid strokes, the opacity.
  void BeginToolPaint(QPainter& APainter, TVelAlphaColor ABackground) const;
  static void PaintToolRect(QPainter& APainter, const TRectF& ARect, double ARadius, TVelAlphaColor AFace,
      TVelAlphaColor ABorder);
  static void PaintFocusOutline(QPainter& APainter, const TRectF& ARect, double ARadius, TVelAlphaColor AColor);
  void SetToolFont(QPainter& APainter, double APointSize) const;

private:
  QPointer<TVelHtmlEditorSurface> FEditor;
  QMetaObject::Connection FEditorGone;
  double FOpacity = 1;
};

class TVelHtmlTableColumnRuler : public TVelEditorToolControl {
public:
  explicit TVelHtmlTableColumnRuler(QWidget* AParent = nullptr);

  int ActiveColumnIndex() const { return FLayout.ActiveColumnIndex; }
  const std::vector<float>& ColumnWidths() const { return FLayout.ColumnWidths; }
  bool Dragging() const { return FDragging; }
  float PreviewWidth() const { return FLayout.PreviewWidth; }
  int MinimumWidthPx() const { return FMinimumWidthPx; }
  void SetMinimumWidthPx(int AValue);
  int MaximumWidthPx() const { return FMaximumWidthPx; }
  void SetMaximumWidthPx(int AValue);
  int KeyboardStepPx() const { return FKeyboardStepPx; }
  void SetKeyboardStepPx(int AValue);
  const QString& EmptyText() const { return FEmptyText; }
  void SetEmptyText(const QString& AValue);
  void SetActiveColumnColor(TVelAlphaColor AValue) { StoreColor(FActiveColumnColor, AValue); }
  void SetBackgroundColor(TVelAlphaColor AValue) { StoreColor(FBackgroundColor, AValue); }
  void SetBorderColor(TVelAlphaColor AValue) { StoreColor(FBorderColor, AValue); }
  void SetColumnColor(TVelAlphaColor AValue) { StoreColor(FColumnColor, AValue); }
  void SetDisabledTextColor(TVelAlphaColor AValue) { StoreColor(FDisabledTextColor, AValue); }
  void SetHandleColor(TVelAlphaColor AValue) { StoreColor(FHandleColor, AValue); }
  void SetTextColor(TVelAlphaColor AValue) { StoreColor(FTextColor, AValue); }
  void SetOnWidthChanged(TVelNotifyEvent AHandler) { FOnWidthChanged = std::move(AHandler); }

  void RefreshColumnState();
  bool CanResize();
  bool CommitWidth(int AWidthPx);
  TRectF ColumnBounds(int AColumnIndex) const;
  TRectF ResizeHandleBounds() const;
  // The layout at the current size (geometry for tests and hosts).
  TVelColumnRulerLayout Layout() const;

protected:
  void EditorBound() override;
  void EditorVanished() override;
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  QSize sizeHint() const override { return {360, 38}; }

private:
  void LoadLayout();
  void ResetColumnState();
  bool ResizePossible() const;

  TVelAlphaColor FActiveColumnColor = 0xFFEAF2FD;
  TVelAlphaColor FBackgroundColor = 0xFFF7F7F7;
  TVelAlphaColor FBorderColor = 0xFFB8BEC7;
  TVelAlphaColor FColumnColor = 0xFFFFFFFF;
  TVelAlphaColor FDisabledTextColor = 0xFF9AA0A6;
  TVelAlphaColor FHandleColor = 0xFF1565C0;
  TVelAlphaColor FTextColor = 0xFF202124;
  TVelColumnRulerLayout FLayout;
  bool FDragging = false;
  float FDragScale = 1;
  float FDragStartWidth = 0;
  float FDragStartX = 0;
  int FKeyboardStepPx = 8;
  int FMaximumWidthPx = 4096;
  int FMinimumWidthPx = 24;
  QString FEmptyText = QStringLiteral("Select a table cell");
  TVelNotifyEvent FOnWidthChanged;
};

class TVelHtmlTableSizePicker : public TVelEditorToolControl {
public:
  explicit TVelHtmlTableSizePicker(QWidget* AParent = nullptr);

  int SelectedColumns() const { return FFocusedColumns; }
  int SelectedRows() const { return FFocusedRows; }
  int PressedColumns() const { return FPressedColumns; }
  int PressedRows() const { return FPressedRows; }
  int MaxColumns() const { return FMaxColumns; }
  void SetMaxColumns(int AValue);
  int MaxRows() const { return FMaxRows; }
  void SetMaxRows(int AValue);
  // A printf format given the columns, then the rows.
  const QString& SelectionTextFormat() const { return FSelectionTextFormat; }
  void SetSelectionTextFormat(const QString& AValue);
  QString SelectionText() const;
  void SetBackgroundColor(TVelAlphaColor AValue) { StoreColor(FBackgroundColor, AValue); }
  void SetBorderColor(TVelAlphaColor AValue) { StoreColor(FBorderColor, AValue); }
  void SetCellColor(TVelAlphaColor AValue) { StoreColor(FCellColor, AValue); }
  void SetDisabledCellColor(TVelAlphaColor AValue) { StoreColor(FDisabledCellColor, AValue); }
  void SetHotColor(TVelAlphaColor AValue) { StoreColor(FHotColor, AValue); }
  void SetSelectedColor(TVelAlphaColor AValue) { StoreColor(FSelectedColor, AValue); }
  void SetTextColor(TVelAlphaColor AValue) { StoreColor(FTextColor, AValue); }
  void SetOnTableInserted(TVelNotifyEvent AHandler) { FOnTableInserted = std::move(AHandler); }

  TVelTableSizeGrid Grid() const;
  TRectF GridBounds() const { return Grid().GridBounds(); }
  TRectF CellBounds(int AColumn, int ARow) const { return Grid().CellBounds(AColumn, ARow); }
  bool CellAtPoint(float AX, float AY, int& AColumns, int& ARows) const {
    return Grid().CellAtPoint(AX, AY, AColumns, ARows);
  }
  void SelectSize(int AColumns, int ARows);
  bool CanInsertSize(int AColumns, int ARows) const;
  bool ExecuteSize(int AColumns, int ARows);
  void RefreshCommandState() { update(); }

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  QSize sizeHint() const override { return {244, 190}; }

private:
  TVelAlphaColor FBackgroundColor = 0xFFFFFFFF;
  TVelAlphaColor FBorderColor = 0xFF8A949F;
  TVelAlphaColor FCellColor = 0xFFF3F5F7;
  TVelAlphaColor FDisabledCellColor = 0xFFE8EAED;
  int FFocusedColumns = 3;
  int FFocusedRows = 3;
  TVelAlphaColor FHotColor = 0xFFDCEBFA;
  int FMaxColumns = 10;
  int FMaxRows = 8;
  TVelNotifyEvent FOnTableInserted;
  int FPressedColumns = 0;
  int FPressedRows = 0;
  TVelAlphaColor FSelectedColor = 0xFFB8D7F4;
  QString FSelectionTextFormat = QString::fromUtf8("%d \xC3\x97 %d");
  TVelAlphaColor FTextColor = 0xFF202124;
};

class TVelHtmlTableToolbar : public TVelEditorToolControl {
public:
  explicit TVelHtmlTableToolbar(QWidget* AParent = nullptr);

  int FocusedIndex() const { return FFocusedIndex; }
  int HotIndex() const { return FHotIndex; }
  int PressedIndex() const { return FPressedIndex; }
  // The button of a command is its ordinal.
  const QString& CommandCaption(TVelHtmlTableCommand ACommand) const;
  void SetCommandCaption(TVelHtmlTableCommand ACommand, const QString& ACaption);
  void SetBackgroundColor(TVelAlphaColor AValue) { StoreColor(FBackgroundColor, AValue); }
  void SetBorderColor(TVelAlphaColor AValue) { StoreColor(FBorderColor, AValue); }
  void SetButtonColor(TVelAlphaColor AValue) { StoreColor(FButtonColor, AValue); }
  void SetDisabledTextColor(TVelAlphaColor AValue) { StoreColor(FDisabledTextColor, AValue); }
  void SetHoverColor(TVelAlphaColor AValue) { StoreColor(FHoverColor, AValue); }
  void SetPressedColor(TVelAlphaColor AValue) { StoreColor(FPressedColor, AValue); }
  void SetTextColor(TVelAlphaColor AValue) { StoreColor(FTextColor, AValue); }
  void SetOnCommandExecuted(TVelNotifyEvent AHandler) { FOnCommandExecuted = std::move(AHandler); }

  static TVelHtmlTableCommand CommandOfIndex(int AIndex);
  TVelTableToolbarLayout Layout() const;
  TRectF CommandBounds(TVelHtmlTableCommand ACommand) const;
  // False with the first command when the point is on no button.
  bool CommandAtPoint(float AX, float AY, TVelHtmlTableCommand& ACommand) const;
  bool CanExecuteCommand(TVelHtmlTableCommand ACommand) const;
  bool ExecuteCommand(TVelHtmlTableCommand ACommand);
  void RefreshCommandState() { update(); }

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  QSize sizeHint() const override { return {720, 38}; }

private:
  TVelAlphaColor FBackgroundColor = 0xFFF7F7F7;
  TVelAlphaColor FBorderColor = 0xFFB8BEC7;
  TVelAlphaColor FButtonColor = 0xFFFFFFFF;
  TVelAlphaColor FDisabledTextColor = 0xFF9AA0A6;
  int FFocusedIndex = 0;
  int FHotIndex = -1;
  TVelAlphaColor FHoverColor = 0xFFEAF2FD;
  TVelNotifyEvent FOnCommandExecuted;
  TVelAlphaColor FPressedColor = 0xFFD5E5FA;
  int FPressedIndex = -1;
  TVelAlphaColor FTextColor = 0xFF202124;
  std::array<QString, TVelTableToolbarLayout::kButtonCount> FCaptions;
};

class TVelHtmlTabRuler : public TVelEditorToolControl {
public:
  explicit TVelHtmlTabRuler(QWidget* AParent = nullptr);

  // The surface's tab stops; null without a surface.
  TVelHtmlTabStops* TabStops() const;
  TVelHtmlTabStopItem* SelectedStop() const;
  int SelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int AValue);
  HtmlViewer::THtmlEditorTabAlignment ActiveAlignment() const { return FActiveAlignment; }
  void SetActiveAlignment(HtmlViewer::THtmlEditorTabAlignment AValue);
  HtmlViewer::THtmlEditorTabLeader ActiveLeader() const { return FActiveLeader; }
  void SetActiveLeader(HtmlViewer::THtmlEditorTabLeader AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }
  bool Dragging() const { return FDragging; }
  const TVelTabRulerScale& RulerScale() const { return FScale; }
  float OriginX() const { return FScale.OriginX; }
  void SetOriginX(float AValue);
  float Scale() const { return FScale.Scale; }
  void SetScale(float AValue);
  float MajorIntervalPx() const { return FScale.MajorIntervalPx; }
  void SetMajorIntervalPx(float AValue);
  float MinorIntervalPx() const { return FScale.MinorIntervalPx; }
  void SetMinorIntervalPx(float AValue);
  float SnapIntervalPx() const { return FScale.SnapIntervalPx; }
  void SetSnapIntervalPx(float AValue);
  void SetBackgroundColor(TVelAlphaColor AValue) { StoreColor(FBackgroundColor, AValue); }
  void SetMarkerColor(TVelAlphaColor AValue) { StoreColor(FMarkerColor, AValue); }
  void SetSelectedMarkerColor(TVelAlphaColor AValue) { StoreColor(FSelectedMarkerColor, AValue); }
  void SetTickColor(TVelAlphaColor AValue) { StoreColor(FTickColor, AValue); }
  void SetOnChange(TVelNotifyEvent AHandler) { FOnChange = std::move(AHandler); }
  void SetOnSelectionChange(TVelNotifyEvent AHandler) { FOnSelectionChange = std::move(AHandler); }

  float PositionToX(float APositionPx) const { return FScale.PositionToX(APositionPx); }
  float XToPosition(float AX) const { return FScale.XToPosition(AX); }
  TVelHtmlTabStopItem* AddStopAt(float APositionPx);
  bool MoveSelectedStopTo(float APositionPx);
  bool DeleteSelectedStop();
  void CycleSelectedAlignment();
  bool SelectAdjacentStop(bool AForward);
  // The stop whose marker is nearest to AX within 9 px; -1 when none.
  int MarkerAt(float AX) const;

protected:
  void EditorBound() override;
  void EditorVanished() override;
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  QSize sizeHint() const override { return {320, 34}; }

private:
  std::vector<float> StopPositions() const;
  void Changed();

  HtmlViewer::THtmlEditorTabAlignment FActiveAlignment = HtmlViewer::hetaLeft;
  HtmlViewer::THtmlEditorTabLeader FActiveLeader = HtmlViewer::hetlNone;
  TVelAlphaColor FBackgroundColor = 0xFFF7F7F7;
  TVelAlphaColor FMarkerColor = 0xFF4A6FA5;
  TVelNotifyEvent FOnChange;
  TVelNotifyEvent FOnSelectionChange;
  bool FReadOnly = false;
  TVelTabRulerScale FScale;
  int FSelectedIndex = -1;
  TVelAlphaColor FSelectedMarkerColor = 0xFF1565C0;
  TVelAlphaColor FTickColor = 0xFF616161;
  bool FDragging = false;
};

}  // namespace velRichEditor
