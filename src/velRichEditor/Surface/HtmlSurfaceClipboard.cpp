// The surface's clipboard: copies carry the selection as HTML with its plain text, pastes
// take HTML (or a picture) first and plain text otherwise, and the paste keys.

#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Surface/HtmlSearchText.h"

#include "Application/Clipboard/ClipboardHtml.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerKeys.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

namespace velRichEditor {

namespace {

// The node id is not looked at, so a range whose two ends are both node 0 counts as a caret here
// as well.
bool IsClipboardCaret(const THtmlTextSourceRange& ARange) {
  return ARange.StartNodeId == ARange.EndNodeId && ARange.StartTextOffset == ARange.EndTextOffset;
}

}  // namespace

void TVelHtmlEditorSurface::SetHtmlClipboard(std::shared_ptr<Velmora::Application::IHtmlClipboard> AClipboard) {
  FHtmlClipboard = std::move(AClipboard);
}

bool TVelHtmlEditorSurface::ClipboardOffersHtml() {
  return FHtmlClipboard && Velmora::Application::ClipboardHasHtml(*FHtmlClipboard);
}

// A range must still have a length after the model has normalised it, since two different viewer
// positions can turn out to be the same place in the document.
bool TVelHtmlEditorSurface::CanCopy() {
  THtmlTextSourceRange range;
  if (TryGetSelectionSourceRange(range) && FDocumentModel->NormalizeSourceRange(range, range) &&
      !IsClipboardCaret(range))
    return true;
  // A caret comes here too, not just a selection that could not be read.
  return TryGetBlankDocumentRange(range);
}

bool TVelHtmlEditorSurface::CanCut() { return Editable() && CanCopy(); }

// HTML is asked for before text, so a clipboard that offers HTML without any plain text can still
// be pasted.
bool TVelHtmlEditorSurface::CanPaste() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!Editable() || !clipboard) return false;
  if (ClipboardOffersHtml()) return true;
  const QMimeData* data = clipboard->mimeData();
  return data && data->hasText() && !clipboard->text().isEmpty();
}

// The copy has to run before DeleteSelection, which takes away the content it reads.
bool TVelHtmlEditorSurface::CutToClipboard() {
  if (!CanCut()) return false;
  Viewport()->CopySelectionToClipboard();
  return DeleteSelection();
}

// ARange serves the viewer's own copy alone; the HTML copy reads the selection anew. AHandled
// stays false when the fragment cannot be serialised.
void TVelHtmlEditorSurface::DoCopySelection(const THtmlTextSourceRange& ARange, const std::string& AText,
    bool& AHandled) {
  AHandled = false;
  // Without an HTML clipboard the viewer's own copy runs, as it does for any viewer.
  if (!FHtmlClipboard) {
    THtmlViewer::DoCopySelection(ARange, AText, AHandled);
    return;
  }
  THtmlTextSourceRange range;
  if (!TryGetSelectionSourceRange(range)) range = {};
  QString text = QString::fromStdString(AText);
  // Once the range has been widened to a select-all, the viewer's AText is replaced by the text of
  // the whole model document, so that the plain text matches the HTML beside it. The characters
  // are filled because BuildSearchText needs somewhere to put them; they are not used.
  if (ExpandSelectAllRange(range) && FDocumentModel->HasDocument()) {
    std::vector<TVelHtmlSearchCharacter> characters;
    BuildSearchText(FDocumentModel->Document(), text, characters);
  }
  QString fragment;
  if (!FDocumentModel->SerializeHtmlFragment(range, fragment)) return;
  AHandled = Velmora::Application::WriteClipboardHtml(*FHtmlClipboard, fragment.toStdString(), text.toStdString());
}

// Plain text is the second choice twice over: when no HTML can be read, and when PasteHtmlFragment
// refuses the fragment. FPastePreparation, where set, rewrites the HTML before it reaches the
// model.
void TVelHtmlEditorSurface::DoPaste(bool& AHandled) {
  std::string html;
  if (FHtmlClipboard && Velmora::Application::TryReadClipboardHtml(*FHtmlClipboard, html)) {
    QString fragment = QString::fromStdString(html);
    if (FPastePreparation) fragment = FPastePreparation(fragment);
    AHandled = PasteHtmlFragment(fragment) || PastePlainTextFromClipboard();
  }
  else
    AHandled = PastePlainTextFromClipboard();
}

bool TVelHtmlEditorSurface::PasteFromClipboard() {
  bool handled = false;
  DoPaste(handled);
  return handled;
}

// True means the paste is dealt with, not that the document changed. An empty clipboard text gives
// False.
bool TVelHtmlEditorSurface::PastePlainTextFromClipboard() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!Editable() || !clipboard) return false;
  const QString value = clipboard->text();
  if (value.isEmpty()) return false;
  QString text = value;
  // U+FFFC is the object replacement character, which stands for an embedded object in plain text
  // and has no meaning as typed text.
  text.remove(QChar(0xFFFC));
  // A picture copied from an office program comes as HTML with "?" as its text.
  if (text.trimmed() == QStringLiteral("?") && ClipboardOffersHtml()) return true;
  // The clipboard held nothing but object placeholders: handled, with nothing to insert and the
  // selection left as it is.
  if (text.isEmpty()) return true;
  return ReplaceSelectionText(text);
}

// EnsureCanvas comes first so that there is a canvas to watch. Calling this again for the same
// canvas does no harm: Qt keeps a filter object once per watched object.
void TVelHtmlEditorSurface::WatchEditingCanvasKeys() {
  Viewport()->EnsureCanvas();
  if (QWidget* canvas = Viewport()->Canvas()) canvas->installEventFilter(this);
}

bool TVelHtmlEditorSurface::eventFilter(QObject* AWatched, QEvent* AEvent) {
  const bool key = AEvent->type() == QEvent::KeyPress || AEvent->type() == QEvent::KeyRelease;
  if (key && FHoldingKeys && !FReplayingKey && AWatched == static_cast<QObject*>(Viewport()->Canvas())) {
    // Qt owns the event and it ends with this delivery, so a clone is kept. Releases are held
    // along with presses, which keeps their order for ContinueHeldInput; FReplayingKey lets the
    // replayed ones past this branch.
    FHeldKeys.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(AEvent)->clone()));
    AEvent->accept();
    return true;
  }
  // The edit's repaint is under way: the write-out it left follows on a turn of its own.
  if (AEvent->type() == QEvent::Paint && FEditingHtmlWarmUpAfterPaint &&
      AWatched == static_cast<QObject*>(Viewport()->Canvas()))
    PostEditingHtmlWarmUp();
  if (AEvent->type() == QEvent::KeyPress && AWatched == static_cast<QObject*>(Viewport()->Canvas())) {
    const HtmlViewer::THtmlViewerKey key = HtmlViewer::ViewerKeyFromQt(*static_cast<QKeyEvent*>(AEvent));
    const bool command = (key.Shift & (HtmlViewer::ssCtrl | HtmlViewer::ssCommand)) != 0;
    // Alt rules the shortcut out, as AltGr can arrive as Ctrl with Alt and then types a character.
    // With Shift the paste takes the plain text.
    if (command && !(key.Shift & HtmlViewer::ssAlt) && Editable() && key.Key == HtmlViewer::vkV) {
      const bool pasted =
          (key.Shift & HtmlViewer::ssShift) ? PastePlainTextFromClipboard() : PasteFromClipboard();
      // A paste that did nothing leaves the key to the viewer's own handling below.
      if (pasted) {
        AEvent->accept();
        return true;
      }
    }
  }
  return THtmlViewer::eventFilter(AWatched, AEvent);
}

}  // namespace velRichEditor
