#pragma once

// The markup memo: the text control in which a rich document is edited as markup text.
// Its logic lives here without a window: the text and selection it edits sit behind
// IVelMemoBuffer (a plain buffer for tests and window-free callers, the QPlainTextEdit
// of MemoWidget.h in the program), and the memo adds a whole-text snapshot history,
// change batches that make several operations one undo step, and an optional loaded HTML
// document that stands in for the markup text until the first change.
//
// Positions count UTF-16 code units of the text with its lines joined by CR LF: a line
// break counts two.

#include "velRichEditor/Document/RichDocument.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace HtmlViewer {
struct THtmlTextSourceRange;
}

namespace velRichEditor {

class TVelHtmlDocumentModel;
struct TVelMemoParsedText;

// Every line break of AText (CR LF, CR, LF, U+2028, U+2029) as CR LF.
QString NormalizeMemoLineBreaks(const QString& AText);

// One recorded state of the memo.
class TVelMemoSnapshot {
public:
  TVelMemoSnapshot(QString AText, int ASelStart, int ASelLength)
      : FSelLength(ASelLength), FSelStart(ASelStart), FText(std::move(AText)) {}
  // The copy shares the text (QString is copied on write), so a clone costs no text.
  std::unique_ptr<TVelMemoSnapshot> Clone() const {
    return std::make_unique<TVelMemoSnapshot>(FText, FSelStart, FSelLength);
  }
  int SelLength() const { return FSelLength; }
  int SelStart() const { return FSelStart; }
  const QString& Text() const { return FText; }

private:
  int FSelLength;
  int FSelStart;
  QString FText;
};

// The text clipboard the memo's copy, cut and paste use.
class IVelMemoClipboard {
public:
  virtual ~IVelMemoClipboard() = default;
  virtual bool HasText() const = 0;
  virtual QString Text() const = 0;
  virtual void SetText(const QString& AText) = 0;
};

// The text and selection a memo edits. Text() joins the lines by CR LF; SetText and
// Replace accept any line breaks and store them as lines. Selections are clamped to the
// text. A buffer reports every change of its text through the handler, also the ones it
// was told to make.
class IVelMemoBuffer {
public:
  virtual ~IVelMemoBuffer() = default;
  virtual QString Text() const = 0;
  virtual void SetText(const QString& AText) = 0;
  virtual void Replace(int AStart, int ALength, const QString& AText) = 0;
  virtual int SelStart() const = 0;
  virtual int SelLength() const = 0;
  virtual void SetSelection(int AStart, int ALength) = 0;
  virtual bool ReadOnly() const = 0;
  // Gives the control the focus; a buffer without a window has none.
  virtual void TakeFocus() {}
  void SetTextChangedHandler(std::function<void()> AHandler) { FTextChanged = std::move(AHandler); }

protected:
  void NotifyTextChanged() const {
    if (FTextChanged) FTextChanged();
  }

private:
  std::function<void()> FTextChanged;
};

// A buffer of its own: the memo without a window.
class TVelPlainMemoBuffer final : public IVelMemoBuffer {
public:
  QString Text() const override { return FText; }
  void SetText(const QString& AText) override;
  // The caret goes behind the inserted text, as after typing.
  void Replace(int AStart, int ALength, const QString& AText) override;
  int SelStart() const override { return FSelStart; }
  int SelLength() const override { return FSelLength; }
  void SetSelection(int AStart, int ALength) override;
  bool ReadOnly() const override { return FReadOnly; }
  void SetReadOnly(bool AValue) { FReadOnly = AValue; }

private:
  QString FText;
  int FSelStart = 0;
  int FSelLength = 0;
  bool FReadOnly = false;
};

// The modifier set of a key.
enum TVelShiftStateFlag : std::uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssCommand = 8 };

// One key as the memo's key handling sees it: the key code (13 Enter, 9 Tab, upper-case
// letter codes, digit codes), the typed character and the modifiers. A handled key is set
// to 0.
struct TVelMemoKey {
  std::uint16_t Key = 0;
  QChar KeyChar;
  std::uint8_t Shift = 0;
};

class TVelMemo {
public:
  // With a plain buffer of its own.
  TVelMemo();
  // Over ABuffer, which must outlive the memo.
  explicit TVelMemo(IVelMemoBuffer& ABuffer);
  virtual ~TVelMemo();
  TVelMemo(const TVelMemo&) = delete;
  TVelMemo& operator=(const TVelMemo&) = delete;

  // The text and the selection.
  QString Text() const { return FBuffer->Text(); }
  int SelStart() const { return FBuffer->SelStart(); }
  int SelLength() const { return FBuffer->SelLength(); }
  QString SelText() const;
  // Setting the start empties the selection; the length extends from the start.
  void SetSelStart(int AValue) { FBuffer->SetSelection(AValue, 0); }
  void SetSelLength(int AValue) { FBuffer->SetSelection(SelStart(), AValue); }
  void SetSelection(int AStart, int ALength) { FBuffer->SetSelection(AStart, ALength); }
  void SelectAll();
  bool ReadOnly() const { return FBuffer->ReadOnly(); }
  void SetFocus() { FBuffer->TakeFocus(); }
  // Replaces a range as typing or a paste does (outside a batch the change is recorded).
  void ReplaceText(int AStart, int ALength, const QString& AText);
  IVelMemoBuffer& Buffer() { return *FBuffer; }

  // The clipboard (none: copy does nothing, paste finds no text).
  void SetClipboard(std::shared_ptr<IVelMemoClipboard> AClipboard) { FClipboard = std::move(AClipboard); }
  bool ClipboardHasText() const { return FClipboard && FClipboard->HasText(); }
  void CopyToClipboard();
  // Cut and paste are one undo step each.
  void CutToClipboard();
  void PasteFromClipboard();

  bool AutoSelectAll() const { return FAutoSelectAll; }
  void SetAutoSelectAll(bool AValue) { FAutoSelectAll = AValue; }
  // The memo received the focus.
  void DoEnter();

  void AssignText(const QString& AText);
  void AppendLine(const QString& ALine);
  // UTF-8 (a byte-order mark skipped), else Windows-1252. Raises when the file cannot be
  // read; the memo then stays as it was.
  void LoadTextFile(const QString& AFileName);
  // UTF-8 without a byte-order mark, the lines ended by CR LF, written to a temporary
  // file that replaces the old one only when complete. Raises on failure.
  void SaveTextFile(const QString& AFileName) const;
  std::unique_ptr<TVelRichDocument> BuildDocument() const;
  // The text read into a document and its blocks, for queries: read again only when the
  // text changed since the last read, so that a toolbar's many state reads share one.
  std::shared_ptr<const TVelMemoParsedText> ParsedText() const;

  // The loaded HTML document stands in for the markup text until the text changes.
  void LoadHtmlDocument(const QString& AHtml, const QString& ACompatibilityMarkup);
  bool HasHtmlDocument() const;
  TVelHtmlDocumentModel& HtmlDocument() { return *FHtmlDocument; }
  bool ReplaceHtmlTextRange(const HtmlViewer::THtmlTextSourceRange& ARange, const QString& AReplacement);
  QString RenderHtmlDocument(const QString& ATitle) const;
  QString RenderEmailHtmlDocument(const QString& ATitle) const;
  // Always from the markup text.
  QString RenderPagedHtmlDocument(const QString& ATitle) const;

  void BeginDocumentChange();
  void CommitDocumentChange();
  void TrackDocumentChange();
  void UndoDocumentChange();
  void RedoDocumentChange();
  bool CanUndoDocument() const { return !FUndoStack.empty(); }
  bool CanRedoDocument() const { return !FRedoStack.empty(); }
  void ClearHistory();
  int HistoryLimit() const { return FHistoryLimit; }
  void SetHistoryLimit(int AValue);
  int UndoCount() const { return static_cast<int>(FUndoStack.size()); }
  int RedoCount() const { return static_cast<int>(FRedoStack.size()); }
  const std::deque<std::unique_ptr<TVelMemoSnapshot>>& UndoStack() const { return FUndoStack; }

  // The memo's own keys: formatting shortcuts, list and table continuation on Enter, Tab
  // in tables and for indentation. True (and the key set to 0) when handled; otherwise
  // the caller's default handling runs.
  bool KeyDown(TVelMemoKey& AKey);

private:
  // Runs a change made by the memo itself as one undo step.
  template <typename TChange>
  void InBatch(TChange&& AChange);
  void BufferTextChanged();
  void ClearLoadedHtml();
  std::unique_ptr<TVelMemoSnapshot> CaptureSnapshot() const;
  bool SnapshotDiffers(const TVelMemoSnapshot* ASnapshot) const;
  void ReplaceHistorySnapshot(std::unique_ptr<TVelMemoSnapshot> ASnapshot);
  void TrimHistory();
  void ApplySnapshot(const TVelMemoSnapshot& ASnapshot);
  void RecordStepBefore();
  bool HandleShortcut(const TVelMemoKey& AKey);
  bool HandleEnter(const TVelMemoKey& AKey);
  bool HandleTab(const TVelMemoKey& AKey);

  std::unique_ptr<TVelPlainMemoBuffer> FOwnBuffer;
  IVelMemoBuffer* FBuffer;
  std::shared_ptr<IVelMemoClipboard> FClipboard;
  mutable std::shared_ptr<const TVelMemoParsedText> FParsedText;

  bool FAutoSelectAll = false;
  bool FApplyingHistory = false;
  int FHistoryBatchDepth = 0;
  int FHistoryLimit = 100;
  std::unique_ptr<TVelMemoSnapshot> FHistorySnapshot;
  std::unique_ptr<TVelHtmlDocumentModel> FHtmlDocument;
  bool FLoadingHtmlDocument = false;
  std::deque<std::unique_ptr<TVelMemoSnapshot>> FRedoStack;
  std::deque<std::unique_ptr<TVelMemoSnapshot>> FUndoStack;
};

template <typename TChange>
void TVelMemo::InBatch(TChange&& AChange) {
  BeginDocumentChange();
  try {
    AChange();
  } catch (...) {
    CommitDocumentChange();
    throw;
  }
  CommitDocumentChange();
}

}
