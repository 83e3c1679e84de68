#pragma once

// The document preview: a paged, WYSIWYG view of a markup memo's document on which the
// user edits the markup text directly. The view keeps its own copy of the editor's text
// (the surface text) with a caret and a selection as offsets into it, pushes its edits to
// the editor and pulls the editor's changes before each rebuild. Every scene item the
// layout builds for a document element carries a binding tag ("1|block|run", ...) in its
// data; the look-ups here turn tags into ranges of the surface text, measure texts in
// the pinned fonts and map pointer positions to offsets through the hit zones.

#include "velRichEditor/Component/RemoteImageCache.h"
#include "velRichEditor/Document/RichDocument.h"
#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Preview/PreviewSourceMap.h"

#include <QColor>
#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsRectItem>
#include <QGraphicsView>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QGraphicsScene;
class QGraphicsTextItem;

namespace velRichEditor {

// The lookup of the texts the preview writes itself (page numbers and the picture
// placeholders): the text of a key in the program's language, or the German text given.
// The program sets it when it sets up its language; without one the German text shows.
using TPreviewTextLookup = std::function<std::string(std::string_view AKey, std::string_view AGerman)>;
void SetPreviewTextLookup(TPreviewTextLookup ALookup);
QString PreviewUiText(std::string_view AKey, std::string_view AGerman);

// Font style flags of the preview's text.
enum TPreviewFontStyleFlag : std::uint8_t { pfsBold = 1, pfsItalic = 2, pfsUnderline = 4, pfsStrikeOut = 8 };
using TPreviewFontStyles = std::uint8_t;

// One piece of a block's text with one font and one colour.
struct TPreviewLayoutToken {
  QString Text;
  QString Binding;
  QString FontFamily;
  float FontSize = 0;
  int RunIndex = -1;
  int RunTextOffset = 0;
  TVelRichInlineStyles Styles;
  QColor TextColor;
  int RangeStart = 0;
  int RangeLength = 0;
  bool IsWhitespace = false;
};

// One laid-out line of a text block in its zone's coordinates.
struct TPreviewLineHitTarget {
  float Bottom = 0;
  int EndPos = 0;
  float Left = 0;
  float Right = 0;
  int StartPos = 0;
  float Top = 0;
};

// The text area of one text block; its rectangle is the zone.
class TPreviewTextBlockHitZone : public QGraphicsRectItem {
public:
  using QGraphicsRectItem::QGraphicsRectItem;
  int DocumentEnd = 0;
  int DocumentStart = 0;
  std::vector<TPreviewLineHitTarget> LineTargets;
};

// The region of one layout token.
class TPreviewRunHitZone : public QGraphicsRectItem {
public:
  using QGraphicsRectItem::QGraphicsRectItem;
  QString FontFamily;
  float FontSize = 0;
  TPreviewFontStyles FontStyle = 0;
  int TokenDocumentStart = 0;
  int RunTextOffset = 0;
  QString TokenText;
};

// Paints one prepared text layout, which it owns with the fonts of its formats.
class TPreviewTextPaintBox : public QGraphicsItem {
public:
  explicit TPreviewTextPaintBox(QGraphicsItem* AParent = nullptr) : QGraphicsItem(AParent) {}
  void SetLayout(std::unique_ptr<QTextLayout> ALayout, std::vector<QFont> AFonts);
  const QTextLayout* Layout() const { return FLayout.get(); }
  QRectF boundingRect() const override;
  void paint(QPainter* APainter, const QStyleOptionGraphicsItem* AOption, QWidget* AWidget) override;

private:
  std::unique_ptr<QTextLayout> FLayout;
  std::vector<QFont> FOwnedFonts;
};

// The sideways offset bar of a selected picture or table: a groove with a thumb at the
// value, which runs from Minimum at the left end to Maximum at the right end.
class TPreviewTrackBar : public QGraphicsRectItem {
public:
  TPreviewTrackBar(double AWidth, double AHeight, double AMinimum, double AMaximum, double AValue, QGraphicsItem* AParent);
  double Minimum() const { return FMinimum; }
  double Maximum() const { return FMaximum; }
  double Value() const { return FValue; }
  // The value at a distance from the bar's left end, clamped to the range.
  static double ValueAt(double AMinimum, double AMaximum, double AWidth, double AX);
  double ThumbX() const;
  void paint(QPainter* APainter, const QStyleOptionGraphicsItem* AOption, QWidget* AWidget) override;

private:
  double FMinimum;
  double FMaximum;
  double FValue;
};

// The grip on the edge between two columns of a selected table; its position is the edge.
class TPreviewColumnHandle : public QGraphicsEllipseItem {
public:
  static constexpr double kGripSize = 6;
  explicit TPreviewColumnHandle(QGraphicsItem* AParent);
};

// The resize frame over a selected picture: an outline with eight grips (corners and edge
// middles). Its rectangle starts at (0, 0); the item's position places it.
class TPreviewResizeFrame : public QGraphicsRectItem {
public:
  static constexpr double kGripSize = 8;
  static constexpr double kMinimumSize = 40;
  // Parts under a point: none, the grips clockwise from the top left corner, the inside.
  enum TPart { rfpNone, rfpTopLeft, rfpTop, rfpTopRight, rfpRight, rfpBottomRight, rfpBottom, rfpBottomLeft, rfpLeft, rfpInside };
  TPreviewResizeFrame(double AWidth, double AHeight, QGraphicsItem* AParent);
  TPart PartAt(QPointF ALocal) const;
  // The frame's rectangle after its part APart was dragged by ADelta from AStart: the
  // grips move their edges (never below the minimum size), the inside moves the frame.
  static QRectF Dragged(const QRectF& AStart, TPart APart, QPointF ADelta);
  QRectF boundingRect() const override;
  QPainterPath shape() const override;
  void paint(QPainter* APainter, const QStyleOptionGraphicsItem* AOption, QWidget* AWidget) override;
};

// The tag text of a scene item (its binding, "page|N" or "empty-surface").
QString PreviewItemTag(const QGraphicsItem* AItem);
void SetPreviewItemTag(QGraphicsItem* AItem, const QString& ATag);

// Where the preview asks about remote images; the cache by default.
struct TPreviewRemoteImageProbe {
  std::function<bool()> HasPendingDownloads = [] { return TVelRemoteImageCache::HasPendingDownloads(); };
  std::function<std::int64_t()> DownloadedCount = [] { return TVelRemoteImageCache::DownloadedCount(); };
};

class TVelDocumentPreview : public QGraphicsView {
public:
  explicit TVelDocumentPreview(QWidget* AParent = nullptr);
  explicit TVelDocumentPreview(TPreviewRemoteImageProbe AProbe, QWidget* AParent = nullptr);
  ~TVelDocumentPreview() override;

  // Properties.
  const QString& BodyFontFamily() const { return FBodyFontFamily; }
  void SetBodyFontFamily(const QString& AValue) { FBodyFontFamily = AValue; }
  float BodyFontSize() const { return FBodyFontSize; }
  void SetBodyFontSize(float AValue) { FBodyFontSize = AValue; }
  TVelRichDocument* Document() const { return FDocument; }
  // An equal value changes nothing; otherwise the surface text becomes the document's
  // markup text and the view is rebuilt. Not owned.
  void SetDocument(TVelRichDocument* AValue);
  // Until the host gives them, the title and the prompt are the preview's own texts in
  // the program's language ("Dokumentvorschau", "Schreiben Sie hier").
  QString DocumentTitle() const;
  void SetDocumentTitle(const QString& AValue) {
    FDocumentTitle = AValue;
    FDocumentTitleGiven = true;
  }
  TVelMemo* Editor() const { return FEditor; }
  // Always pulls the editor's state and rebuilds. Not owned: the host unbinds an editor
  // before it goes.
  void SetEditor(TVelMemo* AValue);
  QString EmptyDocumentPrompt() const;
  void SetEmptyDocumentPrompt(const QString& AValue) {
    FEmptyDocumentPrompt = AValue;
    FEmptyDocumentPromptGiven = true;
  }
  // Whether a selected picture or table shows its command strips (alignment, offset, rows,
  // columns, widths). A host whose text goes out as written, such as a plain-text mail,
  // hides them: what they write is markup.
  bool ObjectCommandsShown() const { return FObjectCommandsShown; }
  void SetObjectCommandsShown(bool AValue) { FObjectCommandsShown = AValue; }
  bool MailSurfaceMode() const { return FMailSurfaceMode; }
  void SetMailSurfaceMode(bool AValue);
  int PageCount() const { return FPageCount; }
  // Whether remote images of the document may be downloaded (off until the host allows
  // them); the block rendering passes it to the image cache.
  TVelRemoteImageConsent RemoteImageConsent() const { return FRemoteImageConsent; }
  void SetRemoteImageConsent(TVelRemoteImageConsent AValue) { FRemoteImageConsent = AValue; }
  void SetOnSelectionChanged(std::function<void(TVelDocumentPreview&)> AHandler) { FOnSelectionChanged = std::move(AHandler); }
  // A key the surface did not handle.
  void SetOnKeyDown(std::function<void(TVelMemoKey&)> AHandler) { FOnKeyDown = std::move(AHandler); }

  // The page layout and the key editing plug in here: the layout builds the scene for
  // the display document, the key handler applies a key to the surface.
  void SetLayoutBuilder(std::function<void(TVelDocumentPreview&, const TVelRichDocument&)> ABuilder) {
    FLayoutBuilder = std::move(ABuilder);
  }
  void SetSurfaceKeyHandler(std::function<bool(TVelDocumentPreview&, TVelMemoKey&)> AHandler) {
    FSurfaceKeyHandler = std::move(AHandler);
  }
  // The millisecond tick count (steady clock by default).
  void SetTickSource(std::function<std::uint64_t()> ASource) { FTickSource = std::move(ASource); }
  std::uint64_t TickCount() const { return FTickSource(); }

  // Page layout: the pages of the display document (the default layout builder), one
  // block's items at AY of AParent (AY grows by the block's height), a window of a block
  // clipped at AY, and one page painted scaled into ARect of a foreign painter.
  void BuildPreviewPages(const TVelRichDocument& ADocument);
  // Makes the page layout this view's layout builder (a host does this once).
  void UsePageLayout();
  void RenderTextBlock(int ABlockIndex, const TVelRichBlock& ABlock, QGraphicsItem* AParent, double& AY, float ASize,
      const QString& APrefix, double AIndent, TPreviewFontStyles AStyle, const QColor& AColor);
  void RenderImageBlock(int ABlockIndex, const TVelRichBlock& ABlock, QGraphicsItem* AParent, double& AY);
  void RenderTableBlock(int ABlockIndex, const TVelRichBlock& ABlock, QGraphicsItem* AParent, double& AY);
  void RenderBlock(int ABlockIndex, const TVelRichBlock& ABlock, QGraphicsItem* AParent, double& AY,
      const QString& ANumberText);
  void RenderBlockSlice(int ABlockIndex, const TVelRichBlock& ABlock, QGraphicsItem* ABody, double& AY, double AOffset,
      double AHeight, const QString& ANumberText);
  void PaintPageToCanvas(int APageIndex, QPainter* APainter, const QRectF& ARect);
  double RenderPageWidth() const { return FRenderPageWidth; }
  double VirtualRenderTop() const { return FVirtualRenderTop; }
  double VirtualRenderBottom() const { return FVirtualRenderBottom; }
  // Local picture files larger than this are not opened.
  static constexpr qint64 kMaxLocalImageBytes = 12 * 1024 * 1024;

  // Key editing: a key changes the surface text (each change one undo step of the
  // editor), moves the caret or runs a formatting shortcut on the editor. Key codes are
  // 8 Backspace, 9 Tab, 13 Enter, 27 Escape, 33/34 Page Up/Down, 35 End, 36 Home, 37-40
  // the arrows, 45 Insert, 46 Delete, letters and digits by their upper-case code.
  void UseKeyEditing();
  bool ProcessSurfaceKey(std::uint16_t AKey, QChar AChar, std::uint8_t AShift);
  bool HandleShortcut(std::uint16_t AKey, std::uint8_t AShift);
  bool ContinueStructureOnEnter(std::uint8_t AShift);
  bool MoveToAdjacentCell(int ADirection);
  bool IndentSelectedLines(bool AOutdent);
  static bool IsPrintableKey(QChar AChar, std::uint8_t AShift);
  static bool IsTableRowLine(const QString& ALine);
  static bool IsTableSeparatorLine(const QString& ALine);
  void CopySurfaceSelection();
  // The clipboard's text with every line break made CR LF.
  QString ClipboardText() const;
  // The system clipboard unless a host or test sets another.
  void SetClipboard(std::shared_ptr<IVelMemoClipboard> AClipboard) { FClipboard = std::move(AClipboard); }
  void MoveSurfaceCaret(int ATarget, bool AExtend);
  int ZeroWidthPlaceholderLength(int AOffset) const;
  int NextLineStart(int AOffset) const;
  int ParagraphStartBefore(int AOffset) const;
  static int ShiftPositionForDelete(int APosition, int AAt, int ACount);
  static int ShiftPositionForInsert(int APosition, int AAt, int ACount);

  // Pointer: the offset under a scene point and the kind of element there, selecting
  // the word at an offset, clicking a bound element (a picture or a table cell), and the
  // document commands of pictures and tables. A command from an item's own event
  // applies its change after the event has returned.
  struct TPointerTarget {
    QGraphicsItem* Item = nullptr;
    int Offset = -1;
    bool Text = false;
    bool Empty = false;
    bool Bound = false;
    bool Command = false;
    bool Track = false;
    bool Frame = false;
    bool Separator = false;
  };
  TPointerTarget PointerTargetAt(QPointF AScenePos);
  bool SelectWordAt(int AOffset);
  void BoundControlClick(const QGraphicsItem* AControl);
  void ImageAlignButtonClick(int ABlockIndex, int AAlignment);
  void ImageOffsetTracking(int ABlockIndex, double AValue);
  bool TrackDragActive() const { return FTrackDrag.Block >= 0; }
  // A column's width bar: the stored width of that column becomes the value, at least 60.
  void ColumnWidthTracking(int ABlockIndex, int AColumn, double AValue);
  void ImageFrameChange(int ABlockIndex, const QRectF& AFrame);
  // The picture follows its resize frame while it is dragged (nothing is written yet).
  void ImageFrameTrack(TPreviewResizeFrame* AFrame, int ABlockIndex);
  bool FrameDragActive() const { return FFrameDrag.Block >= 0; }
  void TableCommandClick(int ABlockIndex, int ACommand);

  // Component frame.
  void ActivateEditing();
  void ActivateEditingAt(const QGraphicsItem* AControl, double AX, double AY);
  bool IsInlineEditing() const { return false; }
  bool IsReadOnly() const;
  bool HasEditingFocus() const;
  // A preview that lays out pages for printing or a PDF never counts as editing, so its
  // pages carry no caret bar and no selection highlights.
  bool PrintOutput() const { return FPrintOutput; }
  void SetPrintOutput(bool AValue) { FPrintOutput = AValue; }
  void RestartCaretBlink();
  // A burst of calls gives one rebuild; the rebuild scrolls to the caret when any of the
  // calls asked for it.
  void ScheduleVirtualRefresh(bool AScrollToCaret = true);
  // Rebuilds the view: syncs with the editor (pull, or push while a key is applied),
  // empties the run-range cache, lays out, and scrolls to the caret when asked.
  void RefreshPreview(bool AScrollToCaret = true);
  std::unique_ptr<TVelRichDocument> ParseSurfaceDocument() const;
  const TVelRichDocument* ActiveDisplayDocument() const { return FActiveDisplayDocument; }
  void ClearPages();
  void SetPageCount(int AValue) { FPageCount = AValue; }
  QGraphicsItem* FindPageControl(int APageIndex) const;
  // Whether a page's blocks have items. A long page-mode document builds the pages near
  // the visible part, the caret's and the selection's, and a page painted on its own; every
  // page has its frame, header and footer. A print output preview builds every page.
  bool IsPageBuilt(int APageIndex) const {
    if (APageIndex < 0 || APageIndex >= FPageCount) return false;
    return FBuiltPages.empty() || FBuiltPages[static_cast<std::size_t>(APageIndex)] != 0;
  }
  double ContentLayoutWidth() const;
  double RenderContentWidth() const { return FRenderContentWidth; }
  void SetRenderContentWidth(double AValue) { FRenderContentWidth = AValue; }
  static double AbsoluteX(const QGraphicsItem* AControl, double AX);
  // A label of the layout at (0, ATop), wrapped to AWidth, in the given size and style of
  // the body font.
  void ConfigurePreviewLabel(QGraphicsTextItem* ALabel, double ATop, const QString& AText, float AFontSize,
      TPreviewFontStyles AFontStyle, double AWidth) const;
  // The caret item of the current layout: the blink shows and hides it.
  void SetCaretItem(QGraphicsItem* AItem) { FCaretItem = AItem; }
  bool CaretVisible() const { return FCaretVisible; }
  void DoEnter();
  void DoExit();
  void CaretBlinkTimerTick();
  void RemoteImageTimerTick();
  void VirtualRefreshTimerTick();
  QTimer& CaretBlinkTimer() { return FCaretBlinkTimer; }
  QTimer& RemoteImageTimer() { return FRemoteImageTimer; }
  QTimer& VirtualRefreshTimer() { return FVirtualRefreshTimer; }
  std::int64_t RemoteImageGeneration() const { return FRemoteImageGeneration; }
  bool SurfaceFocused() const { return FSurfaceFocused; }
  bool SurfaceSelecting() const { return FSurfaceSelecting; }
  bool SurfaceInputHandling() const { return FSurfaceInputHandling; }
  bool SyncingEditorState() const { return FSyncingEditorState; }
  bool RefreshingPreview() const { return FRefreshingPreview; }
  int RefreshCount() const { return FRefreshCount; }

  // Synchronisation with the editor and surface input.
  void PullEditorState();
  void PushEditorState(bool AAsUndoStep);
  // The editor reports a change of its text: pulled and rebuilt unless the change came
  // from the preview itself.
  void EditorChanged();
  void ReplaceSurfaceRange(int AStart, int ALength, const QString& AText, bool AAsUndoStep);
  void ApplyDocumentChange(const TVelRichDocument* ADocument);
  bool HandleSurfaceInput(TVelMemoKey& AKey);
  bool TryGetBlockSourceRange(int ABlockIndex, TPreviewSourceRange& ARange) const;
  bool TryGetRunSourceRange(const std::vector<int>& ATag, TPreviewSourceRange& ARange);
  bool TryGetCellSourceRange(const std::vector<int>& ATag, TPreviewSourceRange& ARange) const;
  bool TryGetImageAltRange(int ABlockIndex, TPreviewSourceRange& ARange) const;
  int RunSelectionCacheSize() const { return static_cast<int>(FRunSelectionCache.size()); }
  bool FindTableHost(QGraphicsItem* AControl, int& ABlockIndex, QGraphicsItem*& AHost) const;
  bool FindSelectedCell(int ABlockIndex, const TVelRichBlock& ABlock, int& ARow, int& AColumn) const;
  void TableHostMouseDown(QGraphicsItem* AControl, Qt::MouseButton AButton, QPointF AScenePos);
  void TableHostMouseMove(Qt::MouseButtons AButtons, QPointF AScenePos);
  void TableHostMouseUp();
  void CommitTableOffset(QGraphicsItem* AHost, int ABlockIndex);
  // The controls of a table host take the column widths AWidths at once (a separator is
  // being dragged; nothing is written).
  void ApplyLiveColumnWidths(QGraphicsItem* AHost, int ABlockIndex, const std::vector<double>& AWidths);
  // A column separator handle of the table block being dragged: its proposed position is
  // kept 60 from both neighbouring column edges (its y stays ACurrentY); answers the
  // displayed column widths with that position, empty for a separator that does not exist.
  std::vector<double> ColumnSeparatorTrack(int ABlockIndex, int AColumn, QPointF& AProposed, double ACurrentY);
  // The handle was released at AHandleX: the stored widths take the new pair, scaled
  // back from the displayed widths. A table without stored widths ignores the handle.
  void ColumnSeparatorChange(int ABlockIndex, int AColumn, double AHandleX);
  // The click on a block right after a table drag: true (and the suppression ended) when
  // it is to be swallowed.
  bool ConsumeSuppressedClick(int ABlockIndex);
  int SuppressClickBlockIndex() const { return FSuppressClickBlockIndex; }
  int TableDragBlockIndex() const { return FTableDragBlockIndex; }
  bool TableDragActive() const { return FTableDragActive; }

  // Measurement.
  static QString MeasureKey(const QString& AText, float ASize, TPreviewFontStyles AStyle, const QString& AFamily);
  QPointF MeasureText(const QString& AText, float ASize, TPreviewFontStyles AStyle, const QString& AFamily);
  double MeasuredWidth(const QString& AText, float ASize, TPreviewFontStyles AStyle, const QString& AFamily) {
    return MeasureText(AText, ASize, AStyle, AFamily).x();
  }
  double MeasuredHeight(const QString& AText, float ASize, TPreviewFontStyles AStyle, const QString& AFamily) {
    return MeasureText(AText, ASize, AStyle, AFamily).y();
  }
  int MeasureCacheSize() const { return static_cast<int>(FTextMeasureCache.size()); }
  static double MinimumLineHeight(double ASize) { return std::max(12.0, 1.2 * ASize); }
  static double LineSpacingFactor(const TVelRichBlock* ABlock);
  float BlockFontSize(const TVelRichBlock* ABlock) const;
  struct TResolvedRunStyle {
    TPreviewFontStyles Style = 0;
    float Size = 0;
    QString Family;
    double Width = 0;
    double Height = 0;
  };
  TResolvedRunStyle ResolveRunStyle(const QString& AText, TVelRichInlineStyles AStyles, float ABlockSize,
      const QString& ARunFamily, float ARunSize, TPreviewFontStyles ABaseStyle);
  // The same without measuring the text (Width and Height stay 0).
  TResolvedRunStyle ResolveRunFont(TVelRichInlineStyles AStyles, float ABlockSize, const QString& ARunFamily,
      float ARunSize, TPreviewFontStyles ABaseStyle) const;
  static QFont CreateRunFont(float ASize, TPreviewFontStyles AStyle, const QString& AFamily);
  // The block's plain text and its tokens.
  QString BuildBlockTokens(int ABlockIndex, const TVelRichBlock& ABlock, float ASize, const QString& APrefix,
      double AIndent, TPreviewFontStyles ABaseStyle, const QColor& ADefaultColor, std::vector<TPreviewLayoutToken>& ATokens);
  QStringList SplitLongWord(const QString& AWord, float ASize, TPreviewFontStyles AStyle, const QString& AFamily,
      double AMaximumWidth);
  std::unique_ptr<QTextLayout> BuildTextLayout(const QString& APlainText, const std::vector<TPreviewLayoutToken>& ATokens,
      float ASize, double AIndent, TPreviewFontStyles ABaseStyle, const QColor& ADefaultColor,
      TVelRichBlockAlignment AAlignment, std::vector<QFont>& AFonts);
  // The rectangles a range of the layout's text covers, one per line it touches.
  static std::vector<QRectF> RegionForRange(const QTextLayout& ALayout, int AStart, int ALength);
  double MeasureBlockLines(const TVelRichBlock& ABlock, float ASize, const QString& APrefix, double AIndent,
      TPreviewFontStyles ABaseStyle, std::vector<double>& ALineHeights);
  double MeasureTextBlockHeight(const TVelRichBlock& ABlock, float ASize, const QString& APrefix, double AIndent,
      TPreviewFontStyles ABaseStyle);
  bool BlockLineHeights(const TVelRichBlock& ABlock, const QString& ANumberPrefix, std::vector<double>& AHeights,
      double& ATotal);
  double MeasureBlockHeight(int ABlockIndex, const TVelRichBlock& ABlock, const QString& ANumberPrefix);
  double EstimateBlockHeight(const TVelRichBlock& ABlock, const QString& APrefix) const;
  std::vector<double> TableColumnWidths(const TVelRichBlock& ABlock) const;
  double AlignedBlockLeft(const TVelRichBlock& ABlock, double AWidth) const;
  double BlockLeft(const TVelRichBlock& ABlock, double AWidth) const;

  // Caret and selection.
  const QString& SurfaceText() const { return FSurfaceText; }
  int SurfaceSelStart() const;
  int SurfaceSelLength() const;
  int SurfaceSelEnd() const { return SurfaceSelStart() + SurfaceSelLength(); }
  int SurfaceSelectionAnchor() const { return FSurfaceSelectionAnchor; }
  int CaretPosition() const;
  void SetSurfaceSelection(int AStart, int ALength, bool APush);
  void SelectSurfaceRange(int AAnchor, int ACaret, bool APush);
  void SetSurfaceText(const QString& AText, bool AAsUndoStep);
  void PlaceSurfaceCaret(int AOffset, bool AShift, bool AStartDrag);
  bool RangeIntersectsSelection(const TPreviewSourceRange& ARange) const;
  bool RangeHoldsCaret(const TPreviewSourceRange& ARange) const;
  bool IsBlockSelected(int ABlockIndex) const;
  bool MoveCaretVertically(int ADirection, bool AExtend);
  // Only for tests and the layout: stores a raw selection without clamping.
  void StoreRawSelection(int AStart, int ALength, int AAnchor) {
    FSurfaceSelStart = AStart;
    FSurfaceSelLength = ALength;
    FSurfaceSelectionAnchor = AAnchor;
  }

  // Hit-testing and scrolling. Points are in the control's coordinates.
  int OffsetAtPoint(const QGraphicsItem* AControl, QPointF APoint);
  int TextOffsetAtX(const QString& AToken, float ASize, TPreviewFontStyles AStyle, const QString& AFamily, double AX);
  int OffsetInTextBlock(const QGraphicsItem* AZone, QPointF APoint) const;
  QGraphicsItem* FindCaretHitZone() const;
  QGraphicsItem* FindBoundControl(QGraphicsItem* ARoot, const QString& ABinding) const;
  QString CaretBinding();
  void ScrollCaretIntoView();
  void ScrollBindingIntoView(const QString& ABinding);
  void ScrollControlIntoView(const QGraphicsItem* AControl);
  void ScrollRectIntoView(const QGraphicsItem* AControl, const QRectF& ARect);
  QPointF ViewportPosition() const { return FViewportPosition; }
  void SetViewportPosition(QPointF APosition);

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void focusInEvent(QFocusEvent* AEvent) override;
  void focusOutEvent(QFocusEvent* AEvent) override;
  void scrollContentsBy(int ADx, int ADy) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override;

private:
  int FixedSelectionEnd() const;
  void InsertSurfaceText(const QString& AText);
  void DeleteSurfaceRange(int AStart, int ACount);
  IVelMemoClipboard* ActiveClipboard() const;
  // Runs a change of a parsed copy of the document and applies it.
  void RunDocumentCommand(int ABlockIndex, const std::function<bool(TVelRichDocument&, TVelRichBlock&)>& AChange);
  QGraphicsItem* FPressedBoundItem = nullptr;
  // A drag of an offset bar: the bar's block and where it stood when pressed (the rebuilds
  // during the drag make new bars in the same place); the value waiting for its queued
  // command, and the one applied last.
  struct TPreviewTrackDrag {
    int Kind = 9;  // 9: a block's offset, 7: a table column's width
    int Block = -1;
    int Column = -1;
    QRectF SceneRect;
    double Minimum = 0;
    double Maximum = 0;
    int Pending = 0;
    int Applied = 0;
    bool Queued = false;
  } FTrackDrag;
  void TrackOffsetBarTo(double ASceneX);
  void KeepTableSelected(int ABlockIndex);
  // A drag of a picture's resize frame: the part pressed, the frame's rectangle in its
  // parent then, and the pointer's scene position then.
  struct TPreviewFrameDrag {
    int Block = -1;
    TPreviewResizeFrame::TPart Part = TPreviewResizeFrame::rfpNone;
    QRectF Start;
    QPointF Press;
    bool Moved = false;
  } FFrameDrag;
  // A drag of a column separator handle: its table and column, the pointer's scene x and
  // the handle's x in the table host when pressed.
  struct TPreviewColumnDrag {
    int Block = -1;
    int Column = -1;
    double PressX = 0;
    double StartX = 0;
    bool Moved = false;
  } FColumnDrag;
  TPreviewColumnHandle* FindColumnHandle(int ABlockIndex, int AColumn) const;
  void DragColumnHandleTo(double ASceneX);
  TPreviewResizeFrame* FindResizeFrame(int ABlockIndex) const;
  void DragResizeFrameTo(QPointF AScenePos);

  void FireSelectionChanged();
  void TakeViewFocus();
  // The scene's top-level items in stacking order; each visit sees an item before its children.
  void VisitPreviewItems(QGraphicsItem* ARoot, const std::function<bool(QGraphicsItem*)>& AVisit) const;

  QString FBodyFontFamily = QStringLiteral("Georgia");
  float FBodyFontSize = 15;
  QTimer FCaretBlinkTimer;
  bool FCaretVisible = true;
  QGraphicsItem* FCaretItem = nullptr;
  const TVelRichDocument* FActiveDisplayDocument = nullptr;
  TVelRichDocument* FDocument = nullptr;
  QString FDocumentTitle;
  bool FDocumentTitleGiven = false;
  TVelMemo* FEditor = nullptr;
  QString FEmptyDocumentPrompt;
  bool FEmptyDocumentPromptGiven = false;
  bool FMailSurfaceMode = false;
  bool FObjectCommandsShown = true;
  std::function<void(TVelDocumentPreview&)> FOnSelectionChanged;
  std::function<void(TVelMemoKey&)> FOnKeyDown;
  int FPageCount = 0;
  double FRenderContentWidth = 0;
  double FRenderPageWidth = 0;
  double FVirtualRenderTop = 0;
  double FVirtualRenderBottom = 0;
  // Empty when every page is built, else one flag per page (see IsPageBuilt); the pages'
  // rows in the scene: the first one's top and the distance from one page to the next.
  std::vector<char> FBuiltPages;
  double FPagesOrigin = 0;
  double FPagesStride = 0;
  // A page that must be built at the next refresh (a page painted on its own).
  int FWantedPage = -1;
  // The page whose row holds a scene row (clamped to the pages).
  int PageAtSceneY(double ASceneY) const;
  // The source block that holds APosition, by its source range; -1 when none does.
  int SourceBlockAt(int APosition, int ABlockCount) const;
  bool FSurfaceFocused = false;
  bool FPrintOutput = false;
  int FSurfaceSelectionAnchor = 0;
  bool FSurfaceInputHandling = false;
  int FSurfaceSelLength = 0;
  int FSurfaceSelStart = 0;
  bool FSurfaceSelecting = false;
  QString FSurfaceText;
  bool FSyncingEditorState = false;
  QHash<QString, QPointF> FTextMeasureCache;
  // The line heights and the total of measured text blocks (MeasureBlockLines).
  QHash<QString, std::pair<std::vector<double>, double>> FBlockLinesCache;
  bool FRefreshingPreview = false;
  int FRefreshCount = 0;
  TPreviewRemoteImageProbe FRemoteImageProbe;
  std::int64_t FRemoteImageGeneration = 0;
  QTimer FRemoteImageTimer;
  TVelRemoteImageConsent FRemoteImageConsent = vricBlocked;
  QHash<QString, TPreviewSourceRange> FRunSelectionCache;
  QTimer FVirtualRefreshTimer;
  bool FPendingRefreshScrollsToCaret = false;
  int FSuppressClickBlockIndex = -1;
  std::uint64_t FSuppressClickUntil = 0;
  bool FTableDragActive = false;
  int FTableDragBlockIndex = -1;
  bool FTableDragMoved = false;
  double FTableDragStartLeft = 0;
  double FTableDragStartX = 0;
  QGraphicsItem* FTableDragVisualHost = nullptr;
  QPointF FViewportPosition;
  bool FDestroying = false;
  QGraphicsScene* FScene = nullptr;
  std::function<void(TVelDocumentPreview&, const TVelRichDocument&)> FLayoutBuilder;
  std::function<bool(TVelDocumentPreview&, TVelMemoKey&)> FSurfaceKeyHandler;
  std::function<std::uint64_t()> FTickSource;
  mutable std::shared_ptr<IVelMemoClipboard> FClipboard;
};

}
