// The first parse and layout of a long document off the main thread. A long text given to
// LoadHtmlDocument goes to the model as a pending load (the text alone) and the worker
// parses it first, writing out its editing HTML; a document the model already
// holds (laid out anew) hands its editing HTML over. The viewer shows the loading text while
// the worker lays out the editing HTML at the viewer's width and builds its scene
// into the process-wide scene cache, under the key the viewer's own scene build looks up
// (the same HTML, width, remote-image setting and image generation), with the scene's
// selection tokens and its scene model (fragments, objects, chunks, layers). The finished
// blocks come back to the main thread, the model takes the parse, the viewer loads them and its lifecycle takes the
// scene from the cache and the scene model as it was built; the caret asked for meanwhile follows on the next turn, then the keys
// pressed meanwhile, one per turn, so that no turn does more than a keystroke's work.
// Hiding the editor (its window minimised) keeps them: they follow once it shows.
//
// Keys are held rather than refused: a reply is typed into at once, and the keys reach the
// document in the order they were pressed, behind the caret the window asked for, as
// they would have without the worker. Commands that read the selection (the ribbon's)
// answer False while the layout runs, as they do without a caret.
//
// A worker owns copies of what it works on and never touches the surface; it is told to
// stop when its document gives way (another load, a clear) and its result is dropped: a
// parse under way ends, then the worker stops before the layout. The main thread never
// waits for it, except that the surface joins its workers before it goes, so a completion
// never reaches a freed surface.

#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Resources/PreloadHints.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerSelection.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace velRichEditor {

struct TVelHtmlEditorSurface::TBackgroundLayout {
  // A pending load: the text (cleaned as LoadHtmlDocument cleans); the parse comes back in
  // Parsed (its editing HTML in Html as well).
  bool ParseFirst = false;
  QString Source;
  // The document the load gave way to, freed on the worker (a long one takes a while).
  std::unique_ptr<HtmlViewer::THtmlDomDocument> Discarded;
  TVelHtmlDocumentModel::TParsedLoad Parsed;
  std::string Html;
  float Width = 0;
  bool AllowRemoteImages = false;
  // The mode of a document without a doctype, as the viewport lays it out.
  HtmlViewer::THtmlDocumentMode DoctypelessMode = HtmlViewer::hdmNoQuirks;
  std::uint64_t Revision = 0;
  std::vector<HtmlViewer::THtmlBrowserPreloadHint> Hints;
  HtmlViewer::THtmlLayoutBlockArray Blocks;
  // The selection tokens of the scene of SceneKey, where they could be collected here.
  HtmlViewer::THtmlSelectableTextTokens Tokens;
  std::string SceneKey;
  // The scene model of the scene of SceneModelKey, as the viewer's pre-paint builds it.
  std::unique_ptr<HtmlViewer::THtmlViewerViewportState> SceneModel;
  std::string SceneModelKey;
  bool Failed = false;
  std::atomic<bool> Cancelled{false};
  std::thread Thread;
};

TVelHtmlEditorSurface::~TVelHtmlEditorSurface() {
  AbandonBackgroundLayout();
  for (const std::shared_ptr<TBackgroundLayout>& job : FAbandonedLayouts)
    if (job->Thread.joinable()) job->Thread.join();
}

void TVelHtmlEditorSurface::SetBackgroundLayout(std::size_t AMinBytes, const QString& ALoadingText,
    std::size_t AMinParseChars) {
  FBackgroundLayoutMinBytes = AMinBytes;
  FBackgroundParseMinChars = AMinParseChars;
  FBackgroundLoadingText = ALoadingText;
}

bool TVelHtmlEditorSurface::StartBackgroundLayout(const QString* ASource) {
  if (FBackgroundLayoutMinBytes == 0) return false;
  if (ASource) {
    if (FBackgroundParseMinChars == 0 || static_cast<std::size_t>(ASource->size()) < FBackgroundParseMinChars)
      return false;
  } else {
    if (!FDocumentModel->HasDocument()) return false;
    if (static_cast<std::size_t>(FDocumentModel->EditingHtml().size()) < FBackgroundLayoutMinBytes) return false;
  }
  AbandonBackgroundLayout();
  BeginHoldingForWorker();
  HtmlViewer::THtmlViewerViewport* viewport = Viewport();
  auto job = std::make_shared<TBackgroundLayout>();
  if (ASource) {
    // The text is shared, not copied, and the model holds it until the parse is there.
    job->ParseFirst = true;
    job->Source = *ASource;
    job->Discarded = FDocumentModel->BeginLoad(*ASource);
  } else {
    const QByteArray& html = FDocumentModel->EditingHtml();
    job->Html.assign(html.constData(), static_cast<std::size_t>(html.size()));
  }
  job->Width = viewport->GetDocumentViewportWidth();
  job->AllowRemoteImages = viewport->FAllowRemoteImages;
  job->DoctypelessMode = viewport->FDoctypelessMode;
  job->Revision = FDocumentModel->Revision();
  FBackgroundLayout = job;
  TBackgroundLayout* state = job.get();
  job->Thread = std::thread([this, state, weak = std::weak_ptr<TBackgroundLayout>(job)] {
    const auto cancelled = [state] { return state->Cancelled.load(); };
    const HtmlViewer::TDoctypelessModeScope doctypeless(state->DoctypelessMode);
    state->Discarded.reset();
    try {
      if (state->ParseFirst) {
        // As the model parses a short text, then the editing HTML it would write out for
        // the layout.
        const QByteArray utf8 = state->Source.toUtf8();
        state->Parsed = TVelHtmlDocumentModel::ParsedEditingDocument(
            std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), true);
        state->Html.assign(state->Parsed.EditingHtml.constData(), static_cast<std::size_t>(state->Parsed.EditingHtml.size()));
        // A document that needs writing out on the main thread is laid out there.
        if (state->Html.empty()) state->Failed = true;
      }
      // As the viewer's own load: the hints of the document, then its blocks (an editable
      // document's own, never the shared layout cache's), then the scene.
      if (!state->Failed && !cancelled()) state->Hints = HtmlViewer::DiscoverPreloadHints(state->Html, {});
      if (!state->Failed && !cancelled()) state->Blocks = HtmlViewer::BuildHtmlLayout(state->Html, state->Width, 0, {});
      // The scene's selection tokens too, in the order the viewer sorts its items into,
      // so that placing the caret does not collect them on the main thread, and its scene
      // model, which the viewer's pre-paint would otherwise build there.
      if (!state->Failed && !cancelled())
        HtmlViewer::WarmSceneCache(state->Html, state->Blocks.Get(), state->Hints, state->Width,
            state->AllowRemoteImages, cancelled,
            [state, cancelled](const std::string& AKey, const HtmlViewer::THtmlSceneCacheEntry& AEntry) {
              if (HtmlViewer::ItemsInPaintOrder(AEntry.Items) &&
                  HtmlViewer::TryCollectSelectableTokensApart(AEntry.Items, state->Tokens))
                state->SceneKey = AKey;
              if (cancelled()) return;
              state->SceneModel = HtmlViewer::BuildPreparedSceneModel(AEntry.Items, AEntry.LayoutKernel, state->Blocks, true);
              state->SceneModelKey = AKey;
            },
            state->Width);
    } catch (...) {
      // The viewer lays the document out itself and shows what goes wrong there.
      state->Failed = true;
    }
    // The surface waits for this thread before it goes: it is alive here.
    QMetaObject::invokeMethod(
        this,
        [this, weak] {
          if (const std::shared_ptr<TBackgroundLayout> finished = weak.lock()) FinishBackgroundLayout(finished);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void TVelHtmlEditorSurface::BeginHoldingForWorker() {
  FDocumentSelectAllActive = false;
  FHoldingKeys = true;
  ++FViewportHtmlSerial;
  FSelectionMapSerial = 0;
  SetEditable(false);
  Viewport()->ShowLoading(FBackgroundLoadingText.toStdString());
  WatchEditingCanvasKeys();
}

void TVelHtmlEditorSurface::AwaitDocument() {
  ClearPendingStyle();
  AbandonBackgroundLayout();
  BeginHoldingForWorker();
  std::unique_ptr<HtmlViewer::THtmlDomDocument> discarded = FDocumentModel->BeginLoad(QString());
  if (!discarded) return;
  // Only freed there: the job is dropped from the start, and its end just joins it.
  auto job = std::make_shared<TBackgroundLayout>();
  job->Discarded = std::move(discarded);
  job->Cancelled = true;
  FAbandonedLayouts.push_back(job);
  TBackgroundLayout* state = job.get();
  job->Thread = std::thread([this, state, weak = std::weak_ptr<TBackgroundLayout>(job)] {
    state->Discarded.reset();
    QMetaObject::invokeMethod(
        this,
        [this, weak] {
          if (const std::shared_ptr<TBackgroundLayout> finished = weak.lock()) FinishBackgroundLayout(finished);
        },
        Qt::QueuedConnection);
  });
}

void TVelHtmlEditorSurface::AbandonBackgroundLayout() {
  if (!FBackgroundLayout) return;
  FBackgroundLayout->Cancelled = true;
  FAbandonedLayouts.push_back(std::move(FBackgroundLayout));
  FBackgroundLayout.reset();
}

void TVelHtmlEditorSurface::FinishBackgroundLayout(const std::shared_ptr<TBackgroundLayout>& AJob) {
  if (AJob->Thread.joinable()) AJob->Thread.join();
  FAbandonedLayouts.erase(std::remove(FAbandonedLayouts.begin(), FAbandonedLayouts.end(), AJob), FAbandonedLayouts.end());
  if (AJob != FBackgroundLayout) return;
  FBackgroundLayout.reset();
  if (AJob->ParseFirst && FDocumentModel->LoadPending() && AJob->Revision == FDocumentModel->Revision() &&
      !FDocumentModel->FinishLoad(AJob->Revision, std::move(AJob->Parsed))) {
    // The parse failed on the worker: the text is loaded here, as a short one would be.
    const QString text = FDocumentModel->OriginalHtml();
    FDocumentModel->LoadHtml(text);
  }
  if (FHeldCaretAtStart) {
    FHeldCaretAtStart = false;
    FHasHeldCaret = TryGetDocumentStart(FHeldCaret);
  }
  HtmlViewer::THtmlViewerViewport* viewport = Viewport();
  // Laid out for another width, or the model changed meanwhile: once more, for what is
  // there now.
  const bool stale = std::fabs(viewport->GetDocumentViewportWidth() - AJob->Width) > 0.5f ||
                     AJob->Revision != FDocumentModel->Revision() ||
                     viewport->FAllowRemoteImages != AJob->AllowRemoteImages;
  if (stale && StartBackgroundLayout()) return;
  SetEditable(FDocumentModel->HasDocument());
  if (!FDocumentModel->HasDocument()) {
    Clear();
  } else if (stale || AJob->Failed) {
    // Short by now, or the worker failed: laid out here, where a failure shows as the
    // viewer shows it.
    LoadViewerWithEditingHtml();
  } else {
    ++FViewportHtmlSerial;
    FSelectionMapSerial = 0;
    viewport->SetDocumentPreloadHints(AJob->Hints);
    viewport->FPreparedSceneModelKey = std::move(AJob->SceneModelKey);
    viewport->FPreparedSceneModel = std::move(AJob->SceneModel);
    viewport->LoadPreparedHtml(HtmlViewer::THtmlSharedText(std::move(AJob->Html)), AJob->Blocks, {}, AJob->Width);
    viewport->AdoptSelectionTokens(std::move(AJob->Tokens), AJob->SceneKey);
    WatchEditingCanvasKeys();
  }
  ScheduleHeldInput();
}

void TVelHtmlEditorSurface::ScheduleHeldInput() {
  if (!FHeldInputTimer) {
    FHeldInputTimer = new QTimer(this);
    FHeldInputTimer->setSingleShot(true);
    FHeldInputTimer->setInterval(0);
    connect(FHeldInputTimer, &QTimer::timeout, this, [this] { ContinueHeldInput(); });
  }
  FHeldInputTimer->start();
}

void TVelHtmlEditorSurface::ContinueHeldInput() {
  // A layout started meanwhile, or the document still awaited: its end goes on from here.
  // A hidden editor keeps what it holds until it shows again.
  if (FBackgroundLayout || FDocumentModel->LoadPending() || !isVisible()) return;
  if (FHasHeldCaret) {
    FHasHeldCaret = false;
    // Setting the caret focuses the canvas; a window that moved the focus elsewhere
    // meanwhile keeps it there.
    QWidget* focused = QApplication::focusWidget();
    QWidget* canvas = Viewport()->Canvas();
    SetSelectionSourceRange(FHeldCaret);
    if (focused != nullptr && focused != canvas && QApplication::focusWidget() != focused)
      focused->setFocus(Qt::OtherFocusReason);
    ScheduleHeldInput();
    return;
  }
  if (FHeldKeys.empty()) {
    FHoldingKeys = false;
    return;
  }
  const std::unique_ptr<QKeyEvent> event = std::move(FHeldKeys.front());
  FHeldKeys.pop_front();
  if (QWidget* canvas = Viewport()->Canvas()) {
    struct TReplayScope {
      bool& Flag;
      ~TReplayScope() { Flag = false; }
    } scope{FReplayingKey};
    FReplayingKey = true;
    QCoreApplication::sendEvent(canvas, event.get());
  }
  ScheduleHeldInput();
}

void TVelHtmlEditorSurface::DropHeldInput() {
  FHeldKeys.clear();
  FHasHeldCaret = false;
  FHeldCaretAtStart = false;
  FHoldingKeys = FBackgroundLayout != nullptr;
}

void TVelHtmlEditorSurface::showEvent(QShowEvent* AEvent) {
  THtmlViewer::showEvent(AEvent);
  if (FHoldingKeys && !FBackgroundLayout) ScheduleHeldInput();
}

}  // namespace velRichEditor
