#include "DocumentPreview.h"

#include "PreviewText.h"

#include "velRichEditor/Memo/MemoWidget.h"

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace velRichEditor {

namespace {

std::mutex& PreviewTextLookupLock() {
  static std::mutex lock;
  return lock;
}

TPreviewTextLookup& PreviewTextLookupSlot() {
  static TPreviewTextLookup lookup;
  return lookup;
}

constexpr int kPreviewTagRole = 0;

std::uint64_t PreviewSteadyTicks() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Clears a flag when the scope ends, also by an exception.
class TPreviewFlagScope {
public:
  explicit TPreviewFlagScope(bool& AFlag) : FFlag(AFlag) { FFlag = true; }
  ~TPreviewFlagScope() { FFlag = false; }
  TPreviewFlagScope(const TPreviewFlagScope&) = delete;
  TPreviewFlagScope& operator=(const TPreviewFlagScope&) = delete;

private:
  bool& FFlag;
};

// The memo's key adapter, with the editing and navigation keys under their virtual codes;
// punctuation, whose codes would clash with those, is known by its character only.
TVelMemoKey PreviewKeyFromQKeyEvent(const QKeyEvent& AEvent) {
  TVelMemoKey key = MemoKeyFromQKeyEvent(AEvent);
  if (key.Key > 32 && key.Key < 48) key.Key = 0;
  if (key.Key > 57 && key.Key < 65) key.Key = 0;
  if (key.Key > 90) key.Key = 0;
  switch (AEvent.key()) {
    case Qt::Key_Backspace: key.Key = 8; break;
    case Qt::Key_Escape: key.Key = 27; break;
    case Qt::Key_PageUp: key.Key = 33; break;
    case Qt::Key_PageDown: key.Key = 34; break;
    case Qt::Key_End: key.Key = 35; break;
    case Qt::Key_Home: key.Key = 36; break;
    case Qt::Key_Left: key.Key = 37; break;
    case Qt::Key_Up: key.Key = 38; break;
    case Qt::Key_Right: key.Key = 39; break;
    case Qt::Key_Down: key.Key = 40; break;
    case Qt::Key_Insert: key.Key = 45; break;
    case Qt::Key_Delete: key.Key = 46; break;
    default: break;
  }
  // Control keys carry control characters as their text; they are no typed characters.
  if (!key.KeyChar.isNull() && key.KeyChar.unicode() < 32) key.KeyChar = QChar();
  return key;
}

}  // namespace

void SetPreviewTextLookup(TPreviewTextLookup ALookup) {
  std::lock_guard guard(PreviewTextLookupLock());
  PreviewTextLookupSlot() = std::move(ALookup);
}

QString PreviewUiText(std::string_view AKey, std::string_view AGerman) {
  TPreviewTextLookup lookup;
  {
    std::lock_guard guard(PreviewTextLookupLock());
    lookup = PreviewTextLookupSlot();
  }
  const std::string text = lookup ? lookup(AKey, AGerman) : std::string(AGerman);
  return QString::fromStdString(text);
}

QString PreviewItemTag(const QGraphicsItem* AItem) {
  return AItem == nullptr ? QString() : AItem->data(kPreviewTagRole).toString();
}

void SetPreviewItemTag(QGraphicsItem* AItem, const QString& ATag) {
  if (AItem != nullptr) AItem->setData(kPreviewTagRole, ATag);
}

void TPreviewTextPaintBox::SetLayout(std::unique_ptr<QTextLayout> ALayout, std::vector<QFont> AFonts) {
  prepareGeometryChange();
  FLayout = std::move(ALayout);
  FOwnedFonts = std::move(AFonts);
  update();
}

QRectF TPreviewTextPaintBox::boundingRect() const {
  return FLayout ? FLayout->boundingRect() : QRectF();
}

void TPreviewTextPaintBox::paint(QPainter* APainter, const QStyleOptionGraphicsItem*, QWidget*) {
  if (FLayout) FLayout->draw(APainter, QPointF(0, 0));
}

TVelDocumentPreview::TVelDocumentPreview(QWidget* AParent) : TVelDocumentPreview(TPreviewRemoteImageProbe{}, AParent) {}

TVelDocumentPreview::TVelDocumentPreview(TPreviewRemoteImageProbe AProbe, QWidget* AParent)
    : QGraphicsView(AParent), FRemoteImageProbe(std::move(AProbe)), FTickSource(PreviewSteadyTicks) {
  FScene = new QGraphicsScene(this);
  setScene(FScene);

  setFocusPolicy(Qt::StrongFocus);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FCaretBlinkTimer.setInterval(530);
  connect(&FCaretBlinkTimer, &QTimer::timeout, this, [this] { CaretBlinkTimerTick(); });
  FRemoteImageGeneration = FRemoteImageProbe.DownloadedCount();
  FRemoteImageTimer.setInterval(250);
  connect(&FRemoteImageTimer, &QTimer::timeout, this, [this] { RemoteImageTimerTick(); });
  FVirtualRefreshTimer.setInterval(16);
  FVirtualRefreshTimer.setSingleShot(false);
  connect(&FVirtualRefreshTimer, &QTimer::timeout, this, [this] { VirtualRefreshTimerTick(); });
}

TVelDocumentPreview::~TVelDocumentPreview() {
  FDestroying = true;
  FRemoteImageTimer.stop();
  FVirtualRefreshTimer.stop();
  FCaretBlinkTimer.stop();
}

void TVelDocumentPreview::SetDocument(TVelRichDocument* AValue) {
  if (AValue == FDocument) return;
  FDocument = AValue;
  if (FDocument != nullptr) FSurfaceText = FDocument->ToMarkupText();
  RefreshPreview();
}

void TVelDocumentPreview::SetEditor(TVelMemo* AValue) {
  FEditor = AValue;
  PullEditorState();
  RefreshPreview();
}

QString TVelDocumentPreview::DocumentTitle() const {
  return FDocumentTitleGiven ? FDocumentTitle : PreviewUiText("richEditor.preview.documentTitle", "Dokumentvorschau");
}

QString TVelDocumentPreview::EmptyDocumentPrompt() const {
  return FEmptyDocumentPromptGiven ? FEmptyDocumentPrompt
                                   : PreviewUiText("richEditor.preview.emptyPrompt", "Schreiben Sie hier");
}

void TVelDocumentPreview::SetMailSurfaceMode(bool AValue) {
  if (AValue == FMailSurfaceMode) return;
  FMailSurfaceMode = AValue;
  if (AValue) SetDocumentTitle(QString());
  RefreshPreview();
}

void TVelDocumentPreview::ActivateEditing() {
  if (IsReadOnly()) return;
  PullEditorState();
  FSurfaceFocused = true;
  FSurfaceSelecting = false;
  RestartCaretBlink();
  TakeViewFocus();
  ScheduleVirtualRefresh();
}

void TVelDocumentPreview::ActivateEditingAt(const QGraphicsItem* AControl, double AX, double AY) {
  if (IsReadOnly() || AControl == nullptr) return;
  PlaceSurfaceCaret(OffsetAtPoint(AControl, QPointF(AX, AY)), false, false);
}

bool TVelDocumentPreview::IsReadOnly() const { return FEditor != nullptr && FEditor->ReadOnly(); }

bool TVelDocumentPreview::HasEditingFocus() const { return !FPrintOutput && (FSurfaceFocused || hasFocus()); }

void TVelDocumentPreview::RestartCaretBlink() {
  FCaretVisible = true;
  if (FCaretItem != nullptr) FCaretItem->setVisible(true);
  if (HasEditingFocus() && SurfaceSelLength() == 0)
    FCaretBlinkTimer.start();
  else
    FCaretBlinkTimer.stop();
}

void TVelDocumentPreview::ScheduleVirtualRefresh(bool AScrollToCaret) {
  if (FDestroying) return;
  FPendingRefreshScrollsToCaret = FPendingRefreshScrollsToCaret || AScrollToCaret;
  FVirtualRefreshTimer.start();
}

void TVelDocumentPreview::VirtualRefreshTimerTick() {
  FVirtualRefreshTimer.stop();
  if (FRefreshingPreview) return;
  const bool scroll = FPendingRefreshScrollsToCaret;
  FPendingRefreshScrollsToCaret = false;
  RefreshPreview(scroll);
}

void TVelDocumentPreview::RefreshPreview(bool AScrollToCaret) {
  if (FRefreshingPreview) return;
  TPreviewFlagScope guard(FRefreshingPreview);
  ++FRefreshCount;
  FRunSelectionCache.clear();
  if (FEditor != nullptr && FDocument == nullptr) {
    if (FSurfaceInputHandling)
      PushEditorState(false);
    else if (FEditor->Text() != FSurfaceText || FEditor->SelStart() != SurfaceSelStart() ||
             FEditor->SelLength() != SurfaceSelLength())
      PullEditorState();
  }
  if (FLayoutBuilder) {
    std::unique_ptr<TVelRichDocument> parsed;
    const TVelRichDocument* display = FDocument;
    if (display == nullptr) {
      parsed = ParseSurfaceDocument();
      display = parsed.get();
    }
    FActiveDisplayDocument = display;
    try {
      FLayoutBuilder(*this, *display);
    } catch (...) {
      FActiveDisplayDocument = nullptr;
      throw;
    }
    FActiveDisplayDocument = nullptr;
  }
  if (AScrollToCaret) ScrollCaretIntoView();
}

std::unique_ptr<TVelRichDocument> TVelDocumentPreview::ParseSurfaceDocument() const {
  auto document = std::make_unique<TVelRichDocument>();
  document->LoadFromMarkupText(FSurfaceText);
  return document;
}

void TVelDocumentPreview::ClearPages() {
  FPageCount = 0;
  FBuiltPages.clear();
  FCaretItem = nullptr;
  FTableDragVisualHost = nullptr;
  FPressedBoundItem = nullptr;
  FScene->clear();
}

QGraphicsItem* TVelDocumentPreview::FindPageControl(int APageIndex) const {
  const QString wanted = QStringLiteral("page|") + QString::number(APageIndex);
  QGraphicsItem* found = nullptr;
  VisitPreviewItems(nullptr, [&](QGraphicsItem* AItem) {
    if (PreviewItemTag(AItem).compare(wanted, Qt::CaseInsensitive) != 0) return true;
    found = AItem;
    return false;
  });
  return found;
}

double TVelDocumentPreview::ContentLayoutWidth() const {
  return FMailSurfaceMode ? std::max(280.0, width() - 22.0) : std::max(680.0, width() - 32.0);
}

double TVelDocumentPreview::AbsoluteX(const QGraphicsItem* AControl, double AX) {
  return AControl == nullptr ? 0 : AControl->mapToScene(QPointF(AX, 0)).x();
}

void TVelDocumentPreview::ConfigurePreviewLabel(QGraphicsTextItem* ALabel, double ATop, const QString& AText,
    float AFontSize, TPreviewFontStyles AFontStyle, double AWidth) const {
  if (ALabel == nullptr) return;
  ALabel->setPos(0, ATop);
  ALabel->setTextWidth(AWidth);
  ALabel->setFont(CreateRunFont(AFontSize, AFontStyle, FBodyFontFamily));
  ALabel->setPlainText(AText);
}

void TVelDocumentPreview::DoEnter() {
  FSurfaceFocused = true;
  RestartCaretBlink();
  ScheduleVirtualRefresh();
}

void TVelDocumentPreview::DoExit() {
  FSurfaceFocused = false;
  FSurfaceSelecting = false;
  FCaretVisible = true;
  if (FCaretItem != nullptr) FCaretItem->setVisible(true);
  FCaretBlinkTimer.stop();
  ScheduleVirtualRefresh();
}

void TVelDocumentPreview::CaretBlinkTimerTick() {
  if (!HasEditingFocus() || SurfaceSelLength() != 0) {
    FCaretVisible = true;
    if (FCaretItem != nullptr) FCaretItem->setVisible(true);
    FCaretBlinkTimer.stop();
    return;
  }
  // The blink only shows or hides the caret: a rebuild would scroll back to it.
  FCaretVisible = !FCaretVisible;
  if (FCaretItem != nullptr) FCaretItem->setVisible(FCaretVisible);
}

void TVelDocumentPreview::RemoteImageTimerTick() {
  if (FRemoteImageProbe.HasPendingDownloads()) return;
  FRemoteImageTimer.stop();
  const std::int64_t count = FRemoteImageProbe.DownloadedCount();
  if (count == FRemoteImageGeneration || FRefreshingPreview) return;
  FRemoteImageGeneration = count;
  // New pictures change the layout, not where the user looks.
  if (FMailSurfaceMode)
    ScheduleVirtualRefresh(false);
  else
    RefreshPreview(false);
}

void TVelDocumentPreview::PullEditorState() {
  if (FEditor == nullptr || FSyncingEditorState) return;
  FSurfaceText = FEditor->Text();
  const int length = static_cast<int>(FSurfaceText.size());
  const int start = std::clamp(FEditor->SelStart(), 0, length);
  const int selLength = std::clamp(FEditor->SelLength(), 0, std::max(0, length - start));
  FSurfaceSelStart = start;
  FSurfaceSelLength = selLength;
  FSurfaceSelectionAnchor = selLength != 0 ? start + selLength : start;
  RestartCaretBlink();
}

void TVelDocumentPreview::PushEditorState(bool AAsUndoStep) {
  if (FEditor == nullptr || FSyncingEditorState) return;
  TPreviewFlagScope guard(FSyncingEditorState);
  if (FEditor->Text() != FSurfaceText) {
    if (AAsUndoStep) FEditor->BeginDocumentChange();
    try {
      FEditor->AssignText(FSurfaceText);
      FEditor->SetSelection(SurfaceSelStart(), SurfaceSelLength());
    } catch (...) {
      if (AAsUndoStep) FEditor->CommitDocumentChange();
      throw;
    }
    if (AAsUndoStep) FEditor->CommitDocumentChange();
  } else {
    FEditor->SetSelection(SurfaceSelStart(), SurfaceSelLength());
  }
}

void TVelDocumentPreview::EditorChanged() {
  if (FSyncingEditorState || FEditor == nullptr) return;
  PullEditorState();
  ScheduleVirtualRefresh();
}

void TVelDocumentPreview::ReplaceSurfaceRange(int AStart, int ALength, const QString& AText, bool AAsUndoStep) {
  const int length = static_cast<int>(FSurfaceText.size());
  const int start = std::clamp(AStart, 0, length);
  const int count = std::clamp(ALength, 0, length - start);
  FSurfaceText = FSurfaceText.left(start) + AText + FSurfaceText.mid(start + count);
  FSurfaceSelStart = start + static_cast<int>(AText.size());
  FSurfaceSelLength = 0;
  FSurfaceSelectionAnchor = FSurfaceSelStart;
  PushEditorState(AAsUndoStep);
}

void TVelDocumentPreview::ApplyDocumentChange(const TVelRichDocument* ADocument) {
  if (ADocument == nullptr) return;
  const QString markup = ADocument->ToMarkupText();
  if (FDocument != nullptr) FDocument->LoadFromMarkupText(markup);
  SetSurfaceText(markup, true);
  RefreshPreview();
}

bool TVelDocumentPreview::HandleSurfaceInput(TVelMemoKey& AKey) {
  FSurfaceFocused = true;
  TakeViewFocus();
  TPreviewFlagScope guard(FSurfaceInputHandling);
  const bool handled = FSurfaceKeyHandler && FSurfaceKeyHandler(*this, AKey);
  if (!handled) return false;
  if (FMailSurfaceMode)
    ScheduleVirtualRefresh();
  else
    RefreshPreview();
  FireSelectionChanged();
  AKey.Key = 0;
  AKey.KeyChar = QChar();
  return true;
}

bool TVelDocumentPreview::TryGetBlockSourceRange(int ABlockIndex, TPreviewSourceRange& ARange) const {
  return PreviewSourceMap::TryGetBlockSourceRange(FSurfaceText, ABlockIndex, ARange);
}

bool TVelDocumentPreview::TryGetRunSourceRange(const std::vector<int>& ATag, TPreviewSourceRange& ARange) {
  if (ATag.size() < 3 || ATag[1] < 0 || ATag[2] < 0) return false;
  const QString key = QString::number(ATag[1]) + u':' + QString::number(ATag[2]);
  if (const auto cached = FRunSelectionCache.constFind(key); cached != FRunSelectionCache.constEnd()) {
    ARange = cached.value();
    return true;
  }
  std::unique_ptr<TVelRichDocument> parsed;
  const TVelRichDocument* document = FActiveDisplayDocument;
  if (document == nullptr) {
    parsed = ParseSurfaceDocument();
    document = parsed.get();
  }
  if (ATag[1] >= static_cast<int>(document->Blocks().size())) return false;
  const TVelRichBlock& block = *document->Blocks()[static_cast<size_t>(ATag[1])];
  if (!PreviewSourceMap::TryGetRunSourceRange(FSurfaceText, ATag[1], block, ATag[2], ARange)) return false;
  FRunSelectionCache.insert(key, ARange);
  return true;
}

bool TVelDocumentPreview::TryGetCellSourceRange(const std::vector<int>& ATag, TPreviewSourceRange& ARange) const {
  if (ATag.size() < 4) return false;
  return PreviewSourceMap::TryGetCellSourceRange(FSurfaceText, ATag[1], ATag[2], ATag[3], ARange);
}

bool TVelDocumentPreview::TryGetImageAltRange(int ABlockIndex, TPreviewSourceRange& ARange) const {
  return PreviewSourceMap::TryGetImageAltRange(FSurfaceText, ABlockIndex, ARange);
}

bool TVelDocumentPreview::FindTableHost(QGraphicsItem* AControl, int& ABlockIndex, QGraphicsItem*& AHost) const {
  ABlockIndex = -1;
  AHost = nullptr;
  bool haveIndex = false;
  std::vector<int> binding;
  for (QGraphicsItem* item = AControl; item != nullptr; item = item->parentItem()) {
    if (!PreviewText::ParseBinding(PreviewItemTag(item), binding) || binding.size() < 2) continue;
    if (binding[0] == 16) {
      ABlockIndex = binding[1];
      AHost = item;
      return true;
    }
    if (!haveIndex && (binding[0] == 3 || binding[0] == 12 || binding[0] == 14)) {
      ABlockIndex = binding[1];
      haveIndex = true;
    }
  }
  return false;
}

bool TVelDocumentPreview::FindSelectedCell(int ABlockIndex, const TVelRichBlock& ABlock, int& ARow, int& AColumn) const {
  ARow = -1;
  AColumn = -1;
  if (ABlock.Kind() != TVelRichBlockKind::vrbkTable) return false;
  for (int row = 0; row < static_cast<int>(ABlock.Rows().size()); ++row)
    for (int column = 0; column < ABlock.Rows()[static_cast<size_t>(row)].size(); ++column) {
      TPreviewSourceRange range;
      if (PreviewSourceMap::TryGetCellSourceRange(FSurfaceText, ABlockIndex, row, column, range) &&
          RangeIntersectsSelection(range)) {
        ARow = row;
        AColumn = column;
        return true;
      }
    }
  return false;
}

void TVelDocumentPreview::TableHostMouseDown(QGraphicsItem* AControl, Qt::MouseButton AButton, QPointF AScenePos) {
  if (AButton != Qt::LeftButton) return;
  int blockIndex = -1;
  QGraphicsItem* host = nullptr;
  if (!FindTableHost(AControl, blockIndex, host)) return;
  FTableDragActive = true;
  FTableDragBlockIndex = blockIndex;
  FTableDragMoved = false;
  FTableDragStartX = AScenePos.x();
  FTableDragStartLeft = host->x();
  FTableDragVisualHost = host;
}

void TVelDocumentPreview::TableHostMouseMove(Qt::MouseButtons AButtons, QPointF AScenePos) {
  if (!FTableDragActive || FTableDragVisualHost == nullptr || !(AButtons & Qt::LeftButton)) return;
  const double hostWidth = FTableDragVisualHost->boundingRect().width();
  const double x = std::clamp(FTableDragStartLeft + (AScenePos.x() - FTableDragStartX), 0.0,
      std::max(0.0, FRenderContentWidth - hostWidth));
  FTableDragVisualHost->setX(x);
  if (std::abs(x - FTableDragStartLeft) >= 3) FTableDragMoved = true;
}

void TVelDocumentPreview::TableHostMouseUp() {
  if (FTableDragActive && FTableDragMoved && FTableDragBlockIndex >= 0) {
    FSuppressClickBlockIndex = FTableDragBlockIndex;
    FSuppressClickUntil = TickCount() + 250;
    QGraphicsItem* host = FTableDragVisualHost;
    const int block = FTableDragBlockIndex;
    FTableDragActive = false;
    FTableDragBlockIndex = -1;
    FTableDragMoved = false;
    FTableDragVisualHost = nullptr;
    if (host != nullptr) CommitTableOffset(host, block);
    return;
  }
  FTableDragActive = false;
  FTableDragBlockIndex = -1;
  FTableDragMoved = false;
  FTableDragVisualHost = nullptr;
}

void TVelDocumentPreview::CommitTableOffset(QGraphicsItem* AHost, int ABlockIndex) {
  if (AHost == nullptr) return;
  std::unique_ptr<TVelRichDocument> document = ParseSurfaceDocument();
  if (ABlockIndex < 0 || ABlockIndex >= static_cast<int>(document->Blocks().size())) return;
  TVelRichBlock& block = *document->Blocks()[static_cast<size_t>(ABlockIndex)];
  if (block.Kind() != TVelRichBlockKind::vrbkTable) return;
  const double hostWidth = AHost->boundingRect().width();
  const double x = std::clamp(AHost->x(), 0.0, std::max(0.0, FRenderContentWidth - hostWidth));
  block.SetOffsetX(static_cast<int>(std::lround(x - AlignedBlockLeft(block, hostWidth))));
  ApplyDocumentChange(document.get());
  TPreviewSourceRange range;
  if (TryGetBlockSourceRange(ABlockIndex, range)) SetSurfaceSelection(range.Start, range.Length, true);
}

void TVelDocumentPreview::ApplyLiveColumnWidths(QGraphicsItem* AHost, int ABlockIndex, const std::vector<double>& AWidths) {
  auto* host = dynamic_cast<QGraphicsRectItem*>(AHost);
  if (host == nullptr) return;
  std::vector<double> lefts;
  double total = 0;
  for (double width : AWidths) {
    lefts.push_back(total);
    total += width;
  }
  auto setWidth = [](QGraphicsRectItem* AItem, double AWidth) {
    QRectF rect = AItem->rect();
    rect.setWidth(AWidth);
    AItem->setRect(rect);
  };
  // The column a child of this table stands for, or -1.
  auto columnOf = [ABlockIndex, &AWidths](QGraphicsItem* AItem, int AKind, std::size_t AColumnPart) {
    std::vector<int> tag;
    if (!PreviewText::ParseBinding(PreviewItemTag(AItem), tag) || tag.size() <= AColumnPart || tag[0] != AKind ||
        tag[1] != ABlockIndex || tag[AColumnPart] < 0 || tag[AColumnPart] >= static_cast<int>(AWidths.size()))
      return -1;
    return tag[AColumnPart];
  };
  setWidth(host, total);
  for (QGraphicsItem* child : host->childItems()) {
    if (const int j = columnOf(child, 7, 2); j >= 0) {
      child->setX(lefts[static_cast<std::size_t>(j)]);
      if (auto* bar = dynamic_cast<QGraphicsRectItem*>(child)) setWidth(bar, AWidths[static_cast<std::size_t>(j)]);
      continue;
    }
    if (const int j = columnOf(child, 12, 2); j >= 0) {
      child->setX(lefts[static_cast<std::size_t>(j)] + AWidths[static_cast<std::size_t>(j)]);
      continue;
    }
    std::vector<int> rowTag;
    auto* row = dynamic_cast<QGraphicsRectItem*>(child);
    if (row == nullptr || !PreviewText::ParseBinding(PreviewItemTag(row), rowTag) || rowTag.size() < 3 || rowTag[0] != 14 ||
        rowTag[1] != ABlockIndex)
      continue;
    setWidth(row, total);
    for (QGraphicsItem* cellItem : row->childItems()) {
      auto* cell = dynamic_cast<QGraphicsRectItem*>(cellItem);
      const int j = cell == nullptr ? -1 : columnOf(cell, 3, 3);
      if (j < 0) continue;
      const double width = AWidths[static_cast<std::size_t>(j)];
      cell->setX(lefts[static_cast<std::size_t>(j)]);
      setWidth(cell, width);
      for (QGraphicsItem* labelItem : cell->childItems())
        if (auto* label = dynamic_cast<QGraphicsTextItem*>(labelItem)) label->setTextWidth(std::max(36.0, width - 16));
    }
  }
}

std::vector<double> TVelDocumentPreview::ColumnSeparatorTrack(int ABlockIndex, int AColumn, QPointF& AProposed,
    double ACurrentY) {
  std::vector<double> widths;
  {
    const std::unique_ptr<TVelRichDocument> document = ParseSurfaceDocument();
    if (ABlockIndex < 0 || ABlockIndex >= static_cast<int>(document->Blocks().size())) return {};
    widths = TableColumnWidths(*document->Blocks()[static_cast<size_t>(ABlockIndex)]);
  }
  if (AColumn < 0 || AColumn >= static_cast<int>(widths.size()) - 1) return {};
  const double left = PreviewText::SumRange(widths, 0, AColumn);
  const double pair = widths[static_cast<size_t>(AColumn)] + widths[static_cast<size_t>(AColumn + 1)];
  const double x = std::clamp(AProposed.x(), left + 60, std::max(left + 60, left + pair - 60));
  AProposed = QPointF(x, ACurrentY);
  widths[static_cast<size_t>(AColumn)] = x - left;
  widths[static_cast<size_t>(AColumn + 1)] = pair - (x - left);
  return widths;
}

void TVelDocumentPreview::ColumnSeparatorChange(int ABlockIndex, int AColumn, double AHandleX) {
  const std::unique_ptr<TVelRichDocument> document = ParseSurfaceDocument();
  if (ABlockIndex < 0 || ABlockIndex >= static_cast<int>(document->Blocks().size())) return;
  TVelRichBlock& block = *document->Blocks()[static_cast<size_t>(ABlockIndex)];
  std::vector<int>& stored = block.MutableColumnWidths();
  if (block.Kind() != TVelRichBlockKind::vrbkTable || AColumn < 0 || AColumn >= static_cast<int>(stored.size()) - 1) return;
  std::vector<double> widths = TableColumnWidths(block);
  if (AColumn >= static_cast<int>(widths.size()) - 1) return;
  const double left = PreviewText::SumRange(widths, 0, AColumn);
  const double pair = widths[static_cast<size_t>(AColumn)] + widths[static_cast<size_t>(AColumn + 1)];
  const double first = std::clamp(AHandleX - left, 60.0, std::max(60.0, pair - 60));
  widths[static_cast<size_t>(AColumn)] = first;
  widths[static_cast<size_t>(AColumn + 1)] = pair - first;
  double displayed = 0;
  double storedSum = 0;
  for (double width : widths) displayed += width;
  for (int width : stored) storedSum += width;
  const double ratio = displayed > 0 && storedSum > 0 ? displayed / storedSum : 1.0;
  for (size_t k = 0; k < stored.size() && k < widths.size(); ++k)
    stored[k] = std::max(60, static_cast<int>(std::lround(widths[k] / std::max(0.01, ratio))));
  ApplyDocumentChange(document.get());
}

bool TVelDocumentPreview::ConsumeSuppressedClick(int ABlockIndex) {
  if (FSuppressClickBlockIndex < 0) return false;
  const std::uint64_t now = TickCount();
  const bool swallow = now <= FSuppressClickUntil && ABlockIndex == FSuppressClickBlockIndex;
  if (swallow || now > FSuppressClickUntil) {
    FSuppressClickBlockIndex = -1;
    FSuppressClickUntil = 0;
  }
  return swallow;
}

void TVelDocumentPreview::keyPressEvent(QKeyEvent* AEvent) {
  TVelMemoKey key = PreviewKeyFromQKeyEvent(*AEvent);
  if (HandleSurfaceInput(key)) {
    AEvent->accept();
    return;
  }
  if (FOnKeyDown) FOnKeyDown(key);
  QGraphicsView::keyPressEvent(AEvent);
}

void TVelDocumentPreview::focusInEvent(QFocusEvent* AEvent) {
  QGraphicsView::focusInEvent(AEvent);
  DoEnter();
}

void TVelDocumentPreview::focusOutEvent(QFocusEvent* AEvent) {
  QGraphicsView::focusOutEvent(AEvent);
  DoExit();
}

void TVelDocumentPreview::scrollContentsBy(int ADx, int ADy) {
  QGraphicsView::scrollContentsBy(ADx, ADy);
  FViewportPosition = QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
  // The mail surface draws only the blocks near the visible part, a long page-mode
  // document only the pages near it: scrolling close to an edge of what is drawn asks for a
  // rebuild around the new position.
  if (FRefreshingPreview || FDestroying) return;
  const double top = FViewportPosition.y();
  const double bottom = top + height();
  if (!FMailSurfaceMode) {
    if (FBuiltPages.empty()) return;
    // The visible pages and one beyond each edge, so that scrolling rarely shows an empty page.
    const int last = std::min(FPageCount - 1, PageAtSceneY(bottom) + 1);
    bool missing = false;
    for (int page = std::max(0, PageAtSceneY(top) - 1); page <= last && !missing; ++page) missing = !IsPageBuilt(page);
    if (missing)
      ScheduleVirtualRefresh(false);
    return;
  }
  const double margin = 0.1 * height();
  if ((FVirtualRenderTop > 0 && top < FVirtualRenderTop + margin) || bottom > FVirtualRenderBottom - margin)
    ScheduleVirtualRefresh(false);
}

int TVelDocumentPreview::PageAtSceneY(double ASceneY) const {
  if (FPageCount <= 0) return 0;
  return std::clamp(static_cast<int>(std::floor((ASceneY - FPagesOrigin) / std::max(1.0, FPagesStride))), 0, FPageCount - 1);
}

void TVelDocumentPreview::SetViewportPosition(QPointF APosition) {
  FViewportPosition = APosition;
  horizontalScrollBar()->setValue(static_cast<int>(std::lround(APosition.x())));
  verticalScrollBar()->setValue(static_cast<int>(std::lround(APosition.y())));
  FViewportPosition = APosition;
}

void TVelDocumentPreview::FireSelectionChanged() {
  if (FOnSelectionChanged) FOnSelectionChanged(*this);
}

void TVelDocumentPreview::TakeViewFocus() {
  if (focusPolicy() != Qt::NoFocus && !hasFocus() && isVisible()) setFocus();
}

void TVelDocumentPreview::VisitPreviewItems(QGraphicsItem* ARoot, const std::function<bool(QGraphicsItem*)>& AVisit) const {
  std::function<bool(QGraphicsItem*)> walk = [&](QGraphicsItem* AItem) {
    if (!AVisit(AItem)) return false;
    for (QGraphicsItem* child : AItem->childItems())
      if (!walk(child)) return false;
    return true;
  };
  if (ARoot != nullptr) {
    for (QGraphicsItem* child : ARoot->childItems())
      if (!walk(child)) return;
    return;
  }
  for (QGraphicsItem* item : FScene->items(Qt::AscendingOrder))
    if (item->parentItem() == nullptr && !walk(item)) return;
}

}
