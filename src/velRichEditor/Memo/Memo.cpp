#include "velRichEditor/Memo/Memo.h"

#include "velRichEditor/Export/EmailRenderer.h"
#include "velRichEditor/Model/HtmlDocumentModel.h"

#include <algorithm>

namespace velRichEditor {

QString NormalizeMemoLineBreaks(const QString& AText) {
  const qsizetype length = AText.size();
  qsizetype i = 0;
  while (i < length) {
    const char16_t c = AText[i].unicode();
    if (c == u'\n' || c == 0x2028 || c == 0x2029) break;
    if (c == u'\r' && (i + 1 >= length || AText[i + 1] != u'\n')) break;
    if (c == u'\r') ++i;
    ++i;
  }
  if (i >= length) return AText;
  QString out;
  out.reserve(length + length / 16 + 2);
  out.append(QStringView(AText).left(i));
  for (; i < length; ++i) {
    const char16_t c = AText[i].unicode();
    if (c == u'\r') {
      if (i + 1 < length && AText[i + 1] == u'\n') ++i;
      out.append(QStringLiteral("\r\n"));
    } else if (c == u'\n' || c == 0x2028 || c == 0x2029) {
      out.append(QStringLiteral("\r\n"));
    } else {
      out.append(AText[i]);
    }
  }
  return out;
}

void TVelPlainMemoBuffer::SetText(const QString& AText) {
  QString text = NormalizeMemoLineBreaks(AText);
  FSelStart = 0;
  FSelLength = 0;
  if (text == FText) return;
  FText = std::move(text);
  NotifyTextChanged();
}

void TVelPlainMemoBuffer::Replace(int AStart, int ALength, const QString& AText) {
  const int length = static_cast<int>(FText.size());
  const int start = std::clamp(AStart, 0, length);
  const int count = std::clamp(ALength, 0, length - start);
  const QString inserted = NormalizeMemoLineBreaks(AText);
  FSelStart = start + static_cast<int>(inserted.size());
  FSelLength = 0;
  if (count == 0 && inserted.isEmpty()) return;
  FText.replace(start, count, inserted);
  NotifyTextChanged();
}

void TVelPlainMemoBuffer::SetSelection(int AStart, int ALength) {
  const int length = static_cast<int>(FText.size());
  FSelStart = std::clamp(AStart, 0, length);
  FSelLength = std::clamp(ALength, 0, length - FSelStart);
}

TVelMemo::TVelMemo() : FOwnBuffer(std::make_unique<TVelPlainMemoBuffer>()), FBuffer(FOwnBuffer.get()) {
  FBuffer->SetTextChangedHandler([this] { BufferTextChanged(); });
  FHistorySnapshot = CaptureSnapshot();
  FHtmlDocument = std::make_unique<TVelHtmlDocumentModel>();
}

TVelMemo::TVelMemo(IVelMemoBuffer& ABuffer) : FBuffer(&ABuffer) {
  FBuffer->SetTextChangedHandler([this] { BufferTextChanged(); });
  FHistorySnapshot = CaptureSnapshot();
  FHtmlDocument = std::make_unique<TVelHtmlDocumentModel>();
}

TVelMemo::~TVelMemo() { FBuffer->SetTextChangedHandler({}); }

QString TVelMemo::SelText() const { return Text().mid(SelStart(), SelLength()); }

void TVelMemo::SelectAll() { FBuffer->SetSelection(0, static_cast<int>(Text().size())); }

void TVelMemo::ReplaceText(int AStart, int ALength, const QString& AText) { FBuffer->Replace(AStart, ALength, AText); }

void TVelMemo::CopyToClipboard() {
  if (FClipboard && SelLength() > 0) FClipboard->SetText(SelText());
}

void TVelMemo::CutToClipboard() {
  if (!FClipboard || SelLength() <= 0 || ReadOnly()) return;
  FClipboard->SetText(SelText());
  InBatch([&] { FBuffer->Replace(SelStart(), SelLength(), QString()); });
}

void TVelMemo::PasteFromClipboard() {
  if (!FClipboard || ReadOnly() || !FClipboard->HasText()) return;
  const QString text = FClipboard->Text();
  InBatch([&] { FBuffer->Replace(SelStart(), SelLength(), text); });
}

void TVelMemo::DoEnter() {
  if (FAutoSelectAll && !ReadOnly()) SelectAll();
}

void TVelMemo::BufferTextChanged() {
  // Any change of the text ends the loaded HTML document, whichever path made it: a
  // batch edit that never passes through AssignText must not leave the original HTML
  // standing in for the edited text.
  if (!FLoadingHtmlDocument && !FApplyingHistory) ClearLoadedHtml();
  TrackDocumentChange();
}

void TVelMemo::ClearLoadedHtml() {
  if (FHtmlDocument && FHtmlDocument->HasDocument()) FHtmlDocument->Clear();
}

void TVelMemo::AssignText(const QString& AText) {
  if (!FLoadingHtmlDocument) ClearLoadedHtml();
  FBuffer->SetText(AText);
  if (!FApplyingHistory && FHistoryBatchDepth <= 0) TrackDocumentChange();
}

void TVelMemo::AppendLine(const QString& ALine) {
  const QString text = Text();
  AssignText(text.isEmpty() ? ALine : text + QStringLiteral("\r\n") + ALine);
}

std::unique_ptr<TVelRichDocument> TVelMemo::BuildDocument() const {
  auto document = std::make_unique<TVelRichDocument>();
  document->LoadFromMarkupText(Text());
  return document;
}

void TVelMemo::LoadHtmlDocument(const QString& AHtml, const QString& ACompatibilityMarkup) {
  FLoadingHtmlDocument = true;
  try {
    FBuffer->SetText(ACompatibilityMarkup);
    FHtmlDocument->LoadHtml(AHtml);
  } catch (...) {
    FLoadingHtmlDocument = false;
    throw;
  }
  FLoadingHtmlDocument = false;
  ClearHistory();
}

bool TVelMemo::HasHtmlDocument() const { return FHtmlDocument && FHtmlDocument->HasDocument(); }

bool TVelMemo::ReplaceHtmlTextRange(const HtmlViewer::THtmlTextSourceRange& ARange, const QString& AReplacement) {
  return FHtmlDocument->ReplaceTextRange(ARange, AReplacement);
}

QString TVelMemo::RenderHtmlDocument(const QString& ATitle) const {
  if (HasHtmlDocument()) return FHtmlDocument->Html();
  const auto document = BuildDocument();
  document->SetTitle(ATitle);
  return document->RenderHtmlDocument();
}

QString TVelMemo::RenderEmailHtmlDocument(const QString& ATitle) const {
  if (HasHtmlDocument()) return FHtmlDocument->Html();
  const auto document = BuildDocument();
  document->SetTitle(ATitle);
  return velRichEditor::RenderEmailHtmlDocument(document.get(), ATitle);
}

QString TVelMemo::RenderPagedHtmlDocument(const QString& ATitle) const {
  const auto document = BuildDocument();
  document->SetTitle(ATitle);
  return document->RenderPagedHtmlDocument();
}

std::unique_ptr<TVelMemoSnapshot> TVelMemo::CaptureSnapshot() const {
  return std::make_unique<TVelMemoSnapshot>(Text(), SelStart(), SelLength());
}

bool TVelMemo::SnapshotDiffers(const TVelMemoSnapshot* ASnapshot) const {
  if (!ASnapshot) return true;
  return ASnapshot->SelStart() != SelStart() || ASnapshot->SelLength() != SelLength() || ASnapshot->Text() != Text();
}

void TVelMemo::ReplaceHistorySnapshot(std::unique_ptr<TVelMemoSnapshot> ASnapshot) {
  if (ASnapshot.get() != FHistorySnapshot.get()) FHistorySnapshot = std::move(ASnapshot);
}

void TVelMemo::TrimHistory() {
  while (static_cast<int>(FUndoStack.size()) > FHistoryLimit) FUndoStack.pop_front();
  while (static_cast<int>(FRedoStack.size()) > FHistoryLimit) FRedoStack.pop_front();
}

void TVelMemo::RecordStepBefore() {
  if (FHistorySnapshot) FUndoStack.push_back(FHistorySnapshot->Clone());
  TrimHistory();
  FRedoStack.clear();
}

void TVelMemo::TrackDocumentChange() {
  if (FApplyingHistory || FHistoryBatchDepth > 0 || !SnapshotDiffers(FHistorySnapshot.get())) return;
  if (!FLoadingHtmlDocument) ClearLoadedHtml();
  RecordStepBefore();
  ReplaceHistorySnapshot(CaptureSnapshot());
}

void TVelMemo::BeginDocumentChange() {
  if (FApplyingHistory) return;
  ++FHistoryBatchDepth;
  if (FHistoryBatchDepth == 1 && !FHistorySnapshot) FHistorySnapshot = CaptureSnapshot();
}

void TVelMemo::CommitDocumentChange() {
  if (FApplyingHistory || FHistoryBatchDepth <= 0) return;
  if (--FHistoryBatchDepth > 0) return;
  if (SnapshotDiffers(FHistorySnapshot.get())) {
    // A batch that changed the text ends the loaded HTML document as typing does.
    if (!FLoadingHtmlDocument && (!FHistorySnapshot || FHistorySnapshot->Text() != Text())) ClearLoadedHtml();
    RecordStepBefore();
  }
  ReplaceHistorySnapshot(CaptureSnapshot());
}

void TVelMemo::ApplySnapshot(const TVelMemoSnapshot& ASnapshot) {
  FApplyingHistory = true;
  try {
    FBuffer->SetText(ASnapshot.Text());
    const int length = static_cast<int>(Text().size());
    const int start = std::clamp(ASnapshot.SelStart(), 0, length);
    FBuffer->SetSelection(start, std::clamp(ASnapshot.SelLength(), 0, length - start));
  } catch (...) {
    FApplyingHistory = false;
    throw;
  }
  FApplyingHistory = false;
  ReplaceHistorySnapshot(CaptureSnapshot());
}

void TVelMemo::UndoDocumentChange() {
  if (FUndoStack.empty()) return;
  FRedoStack.push_back(CaptureSnapshot());
  TrimHistory();
  std::unique_ptr<TVelMemoSnapshot> snapshot = std::move(FUndoStack.back());
  FUndoStack.pop_back();
  ApplySnapshot(*snapshot);
}

void TVelMemo::RedoDocumentChange() {
  if (FRedoStack.empty()) return;
  FUndoStack.push_back(CaptureSnapshot());
  TrimHistory();
  std::unique_ptr<TVelMemoSnapshot> snapshot = std::move(FRedoStack.back());
  FRedoStack.pop_back();
  ApplySnapshot(*snapshot);
}

void TVelMemo::ClearHistory() {
  FUndoStack.clear();
  FRedoStack.clear();
  ReplaceHistorySnapshot(CaptureSnapshot());
  FHistoryBatchDepth = 0;
}

void TVelMemo::SetHistoryLimit(int AValue) {
  FHistoryLimit = std::max(1, AValue);
  TrimHistory();
}

}
