// The surface's selection mapping between viewer and model, the edit pipeline from a key to
// the model and back to the screen, select-all widening, the pending caret style and HTML
// fragments.

#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include "Core/HtmlReferences.h"
#include "HtmlViewer/Text/Selection.h"
#include "HtmlViewer/Text/Utf16Units.h"
#include "HtmlViewer/Viewport/CanvasInput.h"
#include "HtmlViewer/Viewport/ViewerKeys.h"
#include "HtmlViewer/Viewport/ViewerSelection.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace velRichEditor {

using HtmlViewer::THtmlViewerEditAction;

namespace {

double SurfaceElapsedMs(const QElapsedTimer& ATimer) { return static_cast<double>(ATimer.nsecsElapsed()) / 1e6; }

bool IsSurfaceCollapsed(const THtmlTextSourceRange& ARange) {
  return ARange.StartNodeId == ARange.EndNodeId && ARange.StartTextOffset == ARange.EndTextOffset;
}

bool SurfaceTextHasLineBreak(const QString& AText) {
  for (QChar ch : AText)
    if (ch == u'\r' || ch == u'\n' || ch.unicode() == 0x2028 || ch.unicode() == 0x2029) return true;
  return false;
}

bool IsSurfaceFormatToggle(THtmlViewerEditAction AAction) {
  return AAction == HtmlViewer::heaToggleBold || AAction == HtmlViewer::heaToggleItalic ||
         AAction == HtmlViewer::heaToggleUnderline || AAction == HtmlViewer::heaToggleStrikeThrough;
}

int SurfaceNodeLength(const HtmlViewer::THtmlNode* ANode) { return HtmlViewer::Utf16Size(ANode->Text); }

// True when the text node shows something besides spaces and no-break spaces.
bool SurfaceNodeHoldsVisibleText(const std::string& AText) {
  using Velmora::Core::DecodeHtmlReferences;
  QString text = QString::fromStdString(
      DecodeHtmlReferences(DecodeHtmlReferences(AText, Velmora::Core::hrcText), Velmora::Core::hrcText));
  for (const char* reference : {"&nbsp;", "&#160;", "&#xa0;"})
    text.replace(QLatin1String(reference), QString(QChar(0x00A0)), Qt::CaseInsensitive);
  text.remove(QChar(0x00A0));
  for (QChar ch : text)
    if (ch.unicode() > 0x20) return true;
  return false;
}

bool IsSurfaceBlank(QChar AChar) {
  return AChar == u' ' || AChar == u'\n' || AChar == u'\r' || AChar == u'\t';
}

// A Backspace or Delete at a caret as the model's document stood before it: the caret's
// text and the ids of every node in document order.
struct TSurfaceDeletion {
  bool Taken = false;
  QString NodeText;
  std::vector<std::uint64_t> NodeIds;
};

std::vector<std::uint64_t> SurfaceNodeIds(HtmlViewer::THtmlDomDocument& ADocument) {
  std::vector<std::uint64_t> ids;
  HtmlViewer::WalkPreOrder(ADocument.Root(), [&](HtmlViewer::THtmlNode* ANode) {
    ids.push_back(ANode->NodeId);
    return true;
  });
  return ids;
}

TSurfaceDeletion TakeSurfaceDeletion(TVelHtmlDocumentModel& AModel, const THtmlTextSourceRange& ARange) {
  TSurfaceDeletion deletion;
  const HtmlViewer::THtmlNode* node = AModel.FindNodeById(ARange.StartNodeId);
  if (!IsSurfaceCollapsed(ARange) || !node || !node->IsText()) return deletion;
  deletion.Taken = true;
  deletion.NodeText = QString::fromStdString(node->Text);
  deletion.NodeIds = SurfaceNodeIds(*AModel.Document());
  return deletion;
}

// Shows a deletion inside one text node by patching the viewer's runs, as typing does:
// the caret stayed in its node, the node lost exactly the characters between the caret
// before and after, and every node kept its id (the viewer shows the same ids). Anything
// else, and the viewer is loaded anew.
bool ShowSurfaceDeletionInPlace(HtmlViewer::THtmlViewerViewport& AViewport, TVelHtmlDocumentModel& AModel,
    const TSurfaceDeletion& ABefore, const THtmlTextSourceRange& ARange, const THtmlTextSourceRange& ACaret,
    bool ABackwards) {
  if (!ABefore.Taken || !IsSurfaceCollapsed(ACaret) || ACaret.StartNodeId != ARange.StartNodeId) return false;
  const HtmlViewer::THtmlNode* node = AModel.FindNodeById(ARange.StartNodeId);
  if (!node || !node->IsText() || node->Text.empty()) return false;
  const QString after = QString::fromStdString(node->Text);
  const qsizetype removed = ABefore.NodeText.size() - after.size();
  const int start = ABackwards ? ACaret.StartTextOffset : ARange.StartTextOffset;
  if (removed <= 0 || start < 0 || start + removed > ABefore.NodeText.size()) return false;
  if (ABackwards ? ARange.StartTextOffset - start != removed : ACaret.StartTextOffset != start) return false;
  if (ABefore.NodeText.left(start) + ABefore.NodeText.mid(start + removed) != after) return false;
  if (SurfaceNodeIds(*AModel.Document()) != ABefore.NodeIds) return false;
  const int end = start + static_cast<int>(removed);
  return HtmlViewer::TryApplyEditableTextReplacement(AViewport, {node->NodeId, start, node->NodeId, end}, {}, {},
      false);
}

// Whether the viewer's token at APoint shows the text of the model's node ANode where the
// token says its text comes from. A position handed to the viewer by its place in the
// logical text order lands in another node where the two sides count differently (text the
// model holds and the viewer does not lay out, as under display:none): this tells.
bool ViewerPointShowsNode(const HtmlViewer::THtmlViewerViewport& AViewer, const HtmlViewer::THtmlTextSelectionPoint& APoint,
    const HtmlViewer::THtmlNode* ANode) {
  const HtmlViewer::THtmlSelectableTextTokens& tokens = AViewer.FSelectionTokens;
  if (!ANode || APoint.TokenIndex < 0 || static_cast<size_t>(APoint.TokenIndex) >= tokens.size()) return false;
  const HtmlViewer::THtmlSelectableTextToken& token = tokens[static_cast<size_t>(APoint.TokenIndex)];
  if (token.IsObject) return true;
  const QString shown = QString::fromStdString(token.Text);
  // Collapsed blanks: no code unit for code unit text to hold against the source.
  if (shown.size() != token.SourceTextLength) return true;
  const QString source = QString::fromStdString(ANode->Text);
  if (token.SourceTextOffset < 0 || token.SourceTextOffset + token.SourceTextLength > source.size()) return false;
  for (qsizetype i = 0; i < shown.size(); ++i) {
    const QChar a = source[token.SourceTextOffset + i];
    const QChar b = shown[i];
    // Text transforms change the case; line endings and tabs show as blanks.
    if (a != b && a.toCaseFolded() != b.toCaseFolded() && !(IsSurfaceBlank(a) && IsSurfaceBlank(b))) return false;
  }
  return true;
}

// ViewerPointShowsNode for the viewer's source position ANodeId/AOffset.
bool ViewerSourceShowsNode(const HtmlViewer::THtmlViewerViewport& AViewer, std::uint64_t ANodeId, int AOffset,
    const HtmlViewer::THtmlNode* ANode) {
  HtmlViewer::THtmlViewerViewportState::TTokenSpan span;
  const size_t from =
      HtmlViewer::TryGetKeptNodeTokenSpan(AViewer, ANodeId, AViewer.FSelectionTokens, span) ? span.First : 0;
  HtmlViewer::THtmlTextSelectionPoint point;
  return HtmlViewer::TryFindSelectionPointForSource(AViewer.FSelectionTokens, ANodeId, AOffset, true, point, from) &&
         ViewerPointShowsNode(AViewer, point, ANode);
}

std::string SurfaceBytes(const QByteArray& AHtml) {
  return std::string(AHtml.constData(), static_cast<size_t>(AHtml.size()));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Selection mapping

bool TVelHtmlEditorSurface::TryGetSelectionSourceRange(THtmlTextSourceRange& ARange) {
  ARange = {};
  // While the viewer waits for its layout nothing is selected: every command answers False.
  if (!FDocumentModel->HasDocument() || FBackgroundLayout) return false;
  THtmlTextSourceRange visual;
  const bool hasVisual = Viewport()->TryGetSelectionSourceRange(visual);
  if (FSelectionMapSerial != 0 && FSelectionMapSerial == FViewportHtmlSerial && hasVisual &&
      visual.StartNodeId == FSelectionMapVisualStartNodeId && visual.EndNodeId == FSelectionMapVisualEndNodeId) {
    const bool unmoved = visual.StartTextOffset == FSelectionMapVisualStartOffset &&
                         visual.EndTextOffset == FSelectionMapVisualEndOffset;
    ARange = {FSelectionMapModelStartNodeId, unmoved ? FSelectionMapModelStartOffset : visual.StartTextOffset,
        FSelectionMapModelEndNodeId, unmoved ? FSelectionMapModelEndOffset : visual.EndTextOffset};
    return true;
  }
  std::int32_t startIndex = -1, startOffset = 0, endIndex = -1, endOffset = 0;
  if (Viewport()->TryGetSelectionLogicalTextRange(startIndex, startOffset, endIndex, endOffset)) {
    ARange.StartTextOffset = startOffset;
    ARange.EndTextOffset = endOffset;
    const std::vector<HtmlViewer::THtmlNode*> nodes = FDocumentModel->Document()->LogicalTextNodes();
    const auto count = static_cast<std::int32_t>(nodes.size());
    // The model's nodes at the viewer's places, checked against the text the viewer shows;
    // text the viewer does not lay out puts the model's place after the viewer's.
    constexpr int kHiddenNodesLookedPast = 16;
    for (int ahead = 0; ahead <= kHiddenNodesLookedPast; ++ahead) {
      const int start = startIndex + ahead;
      const int end = endIndex + ahead;
      if (startIndex < 0 || endIndex < 0 || start >= count || end >= count) break;
      const HtmlViewer::THtmlNode* startNode = nodes[static_cast<size_t>(start)];
      const HtmlViewer::THtmlNode* endNode = nodes[static_cast<size_t>(end)];
      if (!hasVisual || (ViewerSourceShowsNode(*Viewport(), visual.StartNodeId, visual.StartTextOffset, startNode) &&
                            ViewerSourceShowsNode(*Viewport(), visual.EndNodeId, visual.EndTextOffset, endNode))) {
        ARange.StartNodeId = startNode->NodeId;
        ARange.EndNodeId = endNode->NodeId;
        RememberSelectionMap(ARange);
        return true;
      }
    }
  }
  THtmlTextSourceRange normalized;
  if (hasVisual && FDocumentModel->NormalizeSourceRange(visual, normalized)) {
    ARange = normalized;
    RememberSelectionMap(ARange);
    return true;
  }
  ARange = {};
  return false;
}

void TVelHtmlEditorSurface::RememberSelectionMap(const THtmlTextSourceRange& AModelRange) {
  THtmlTextSourceRange visual;
  if (!FDocumentModel->HasDocument() || !Viewport()->TryGetSelectionSourceRange(visual)) {
    FSelectionMapSerial = 0;
    return;
  }
  const HtmlViewer::THtmlDomDocument& document = *FDocumentModel->Document();
  const int startIndex = document.EditableTextNodeLogicalIndex(AModelRange.StartNodeId);
  const int endIndex = document.EditableTextNodeLogicalIndex(AModelRange.EndNodeId);
  const bool endFirst = startIndex > endIndex ||
                        (startIndex == endIndex && AModelRange.StartTextOffset > AModelRange.EndTextOffset);
  FSelectionMapVisualStartNodeId = visual.StartNodeId;
  FSelectionMapVisualEndNodeId = visual.EndNodeId;
  FSelectionMapModelStartNodeId = endFirst ? AModelRange.EndNodeId : AModelRange.StartNodeId;
  FSelectionMapModelEndNodeId = endFirst ? AModelRange.StartNodeId : AModelRange.EndNodeId;
  FSelectionMapVisualStartOffset = visual.StartTextOffset;
  FSelectionMapVisualEndOffset = visual.EndTextOffset;
  FSelectionMapModelStartOffset = endFirst ? AModelRange.EndTextOffset : AModelRange.StartTextOffset;
  FSelectionMapModelEndOffset = endFirst ? AModelRange.StartTextOffset : AModelRange.EndTextOffset;
  FSelectionMapSerial = FViewportHtmlSerial;
}

bool TVelHtmlEditorSurface::TryGetDocumentStart(THtmlTextSourceRange& ARange) const {
  if (!FDocumentModel->HasDocument()) return false;
  const auto nodes = FDocumentModel->Document()->EditableTextNodes();
  if (nodes.empty()) return false;
  return FDocumentModel->NormalizeSourceRange({nodes.front()->NodeId, 0, nodes.front()->NodeId, 0}, ARange);
}

bool TVelHtmlEditorSurface::SelectDocumentStart() {
  if (FDocumentModel->LoadPending()) {
    FHasHeldCaret = false;
    FHeldCaretAtStart = true;
    return true;
  }
  THtmlTextSourceRange start;
  return TryGetDocumentStart(start) && SetSelectionSourceRange(start);
}

bool TVelHtmlEditorSurface::SetSelectionSourceRange(const THtmlTextSourceRange& ARange) {
  FDocumentSelectAllActive = false;
  THtmlTextSourceRange normalized;
  if (!FDocumentModel->HasDocument() || !FDocumentModel->NormalizeSourceRange(ARange, normalized)) return false;
  // A caret asked for while the layout runs is set once the viewer shows the document.
  if (FBackgroundLayout) {
    FHeldCaret = normalized;
    FHasHeldCaret = true;
    return true;
  }
  const HtmlViewer::THtmlDomDocument& document = *FDocumentModel->Document();
  const int startIndex = document.LogicalTextNodeIndex(normalized.StartNodeId);
  const int endIndex = document.LogicalTextNodeIndex(normalized.EndNodeId);
  bool selected = false;
  if (startIndex < 0 || endIndex < 0) {
    selected = Viewport()->SetSelectionSourceRange(normalized);
    if (selected) FocusEditingCanvas();
  } else {
    selected = SelectModelRangeByLogicalIndex(normalized, startIndex, endIndex, true);
  }
  if (selected) RememberSelectionMap(normalized);
  return selected;
}

bool TVelHtmlEditorSurface::SelectModelRangeByLogicalIndex(const THtmlTextSourceRange& ARange, int AStartIndex,
    int AEndIndex, bool AFocus) {
  HtmlViewer::THtmlDomDocument& document = *FDocumentModel->Document();
  const HtmlViewer::THtmlNode* startNode = document.FindNodeById(ARange.StartNodeId);
  const HtmlViewer::THtmlNode* endNode = document.FindNodeById(ARange.EndNodeId);
  if (!startNode || !endNode) return false;
  // Blanks that end a node collapse into the end of the viewer's last token of it, which
  // maps only its two ends: a position before them is the same place as the node's end.
  const auto pastClosingBlanks = [](const HtmlViewer::THtmlNode* ANode, int AOffset) {
    const QString text = QString::fromStdString(ANode->Text);
    for (qsizetype i = AOffset; i < text.size(); ++i)
      if (!IsSurfaceBlank(text[i])) return AOffset;
    return static_cast<int>(text.size());
  };
  const THtmlTextSourceRange closing{ARange.StartNodeId, pastClosingBlanks(startNode, ARange.StartTextOffset),
      ARange.EndNodeId, pastClosingBlanks(endNode, ARange.EndTextOffset)};
  HtmlViewer::THtmlViewerViewport& viewer = *Viewport();
  const auto select = [&](int AStart, int AEnd, const THtmlTextSourceRange& AOffsets) {
    const bool placed = AFocus ? viewer.SetSelectionLogicalTextRange(AStart, AOffsets.StartTextOffset, AEnd,
                                     AOffsets.EndTextOffset)
                               : viewer.RestoreSelectionLogicalTextRange(AStart, AOffsets.StartTextOffset, AEnd,
                                     AOffsets.EndTextOffset);
    return placed && ViewerPointShowsNode(viewer, viewer.FSelection.Anchor, startNode) &&
           ViewerPointShowsNode(viewer, viewer.FSelection.Active, endNode);
  };
  const auto selectAt = [&](int AStart, int AEnd) {
    return select(AStart, AEnd, ARange) || (!(closing == ARange) && select(AStart, AEnd, closing));
  };
  if (selectAt(AStartIndex, AEndIndex)) return true;
  // Text the viewer does not lay out puts the viewer's count behind the model's by the
  // nodes it leaves out before the position: the nearest earlier place that shows the
  // model's text is the one meant.
  constexpr int kHiddenNodesLookedPast = 16;
  for (int behind = 1; behind <= kHiddenNodesLookedPast && AStartIndex - behind >= 0; ++behind)
    if (selectAt(AStartIndex - behind, AEndIndex - behind)) return true;
  // Placed nowhere: no selection is shown rather than one in another node.
  viewer.RestoreSelectionSourceRange({});
  return false;
}

void TVelHtmlEditorSurface::ReloadAndRestoreSelection(const THtmlTextSourceRange& ARange) {
  const int top = ScrollTop();
  LoadViewerWithEditingHtml();
  FDocumentSelectAllActive = false;
  THtmlTextSourceRange normalized;
  if (FDocumentModel->NormalizeSourceRange(ARange, normalized)) {
    const HtmlViewer::THtmlDomDocument& document = *FDocumentModel->Document();
    const int startIndex = document.LogicalTextNodeIndex(normalized.StartNodeId);
    const int endIndex = document.LogicalTextNodeIndex(normalized.EndNodeId);
    bool restored = startIndex >= 0 && endIndex >= 0 &&
                    SelectModelRangeByLogicalIndex(normalized, startIndex, endIndex, false);
    if (!restored) restored = Viewport()->RestoreSelectionSourceRange(normalized);
    if (restored) RememberSelectionMap(normalized);
  }
  SetScrollTop(top);
}

void TVelHtmlEditorSurface::ShowEditedBlocks(const TVelHtmlLayoutFragment& AFragment, THtmlTextSourceRange ARange,
    bool ACaret) {
  if (!AFragment.Empty()) {
    const int top = ScrollTop();
    if (HtmlViewer::TryApplyEditableBlocksFragment(*Viewport(), AFragment.FirstNodeId, AFragment.LastNodeId, ARange,
            AFragment.Html, AFragment.ContextBeforeNodeId, AFragment.ContextAfterNodeId)) {
      FDocumentSelectAllActive = false;
      if (ACaret)
        SelectSourceRangeOrNearest(ARange);
      else
        SetSelectionSourceRange(ARange);
      SetScrollTop(top);
      return;
    }
    // The model kept its tree as the edit left it: a fresh parse gives the ids the
    // reloaded viewer shows.
    FDocumentModel->RebaseSelectionAfterIncrementalEdit(ARange, ARange);
  }
  if (!ACaret) {
    ReloadAndRestoreSelection(ARange);
    return;
  }
  const int top = ScrollTop();
  LoadViewerWithEditingHtml();
  SelectSourceRangeOrNearest(ARange);
  SetScrollTop(top);
}

bool TVelHtmlEditorSurface::SelectSourceRangeOrNearest(const THtmlTextSourceRange& ARange) {
  bool selected = SetSelectionSourceRange(ARange);
  if (!selected && FDocumentModel->HasDocument()) {
    LoadViewerWithEditingHtml();
    selected = SetSelectionSourceRange(ARange);
  }
  if (!selected && FDocumentModel->HasDocument()) {
    const std::vector<HtmlViewer::THtmlNode*> nodes = FDocumentModel->Document()->EditableTextNodes();
    if (!nodes.empty()) {
      const auto count = static_cast<int>(nodes.size());
      int current = count - 1;
      for (int i = 0; i < count; ++i)
        if (nodes[static_cast<size_t>(i)]->NodeId == ARange.EndNodeId) {
          current = i;
          break;
        }
      auto caretIn = [&](int AIndex, int AOffset) {
        const std::uint64_t id = nodes[static_cast<size_t>(AIndex)]->NodeId;
        return SetSelectionSourceRange({id, AOffset, id, AOffset});
      };
      selected = caretIn(current,
          std::clamp(ARange.EndTextOffset, 0, SurfaceNodeLength(nodes[static_cast<size_t>(current)])));
      for (int i = current - 1; !selected && i >= 0; --i)
        selected = caretIn(i, SurfaceNodeLength(nodes[static_cast<size_t>(i)]));
      for (int i = current + 1; !selected && i < count; ++i)
        selected = caretIn(i, SurfaceNodeLength(nodes[static_cast<size_t>(i)]));
    }
  }
  if (selected) FocusEditingCanvas();
  return selected;
}

// ---------------------------------------------------------------------------------------
// Select-all, blank documents, the pending caret style

void TVelHtmlEditorSurface::SelectAll() {
  FDocumentSelectAllActive = false;
  THtmlViewer::SelectAll();
  THtmlTextSourceRange range;
  if (TryGetSelectionSourceRange(range)) {
    FDocumentSelectAllVisualRange = range;
    FDocumentSelectAllRevision = FDocumentModel->Revision();
    FDocumentSelectAllActive = true;
  }
}

bool TVelHtmlEditorSurface::CanSelectAll() const {
  return FDocumentModel->HasDocument() && !FDocumentModel->Document()->EditableTextNodes().empty();
}

bool TVelHtmlEditorSurface::ExpandSelectAllRange(THtmlTextSourceRange& ARange) const {
  if (!FDocumentSelectAllActive || FDocumentModel->Revision() != FDocumentSelectAllRevision ||
      !(ARange == FDocumentSelectAllVisualRange) || !FDocumentModel->HasDocument())
    return false;
  const std::vector<HtmlViewer::THtmlNode*> nodes = FDocumentModel->Document()->EditableTextNodes();
  if (nodes.empty()) return false;
  ARange = {nodes.front()->NodeId, 0, nodes.back()->NodeId, SurfaceNodeLength(nodes.back())};
  return true;
}

bool TVelHtmlEditorSurface::TryGetBlankDocumentRange(THtmlTextSourceRange& ARange) {
  ARange = {};
  if (!Editable() || !FDocumentModel->HasDocument()) return false;
  HtmlViewer::THtmlViewerCanvasInput* input = nullptr;
  if (!HtmlViewer::TryGetTextInput(*Viewport(), input) || !input) return false;
  if (input->GetSelection().empty() && !FDocumentSelectAllActive) return false;
  const std::vector<HtmlViewer::THtmlNode*> nodes = FDocumentModel->Document()->EditableTextNodes();
  if (nodes.empty()) return false;
  for (const HtmlViewer::THtmlNode* node : nodes)
    if (SurfaceNodeHoldsVisibleText(node->Text)) return false;
  ARange = {nodes.front()->NodeId, 0, nodes.back()->NodeId, SurfaceNodeLength(nodes.back())};
  return true;
}

void TVelHtmlEditorSurface::ClearPendingStyle() {
  FPendingCaretRange = {};
  FPendingStyle = {};
  FPendingFontFamily.clear();
  FPendingFontSize = 0;
  FPendingFontColor = 0;
  FPendingBackgroundColor = 0;
}

void TVelHtmlEditorSurface::ClearStalePendingStyle(const THtmlTextSourceRange& ACaret) {
  if (!(ACaret == FPendingCaretRange)) ClearPendingStyle();
}

void TVelHtmlEditorSurface::DoChange() {
  ScheduleEditingHtmlWarmUp();
  if (FOnChange) FOnChange(this);
}

// Every structural command keeps the document's HTML as it was for its undo step, and an
// edit other than typing leaves that serialisation stale: the next command would write the
// whole document out first (about two milliseconds a megabyte). It is written once the
// event loop has nothing else to do instead, so that a command after a command does not
// pay for it, and after the edit's repaint, which it would otherwise hold back: while the
// canvas shows, the write-out is posted from its next paint. Typing keeps the
// serialisation current itself and posts nothing. Whatever reads the HTML meanwhile
// serialises the current document itself.
void TVelHtmlEditorSurface::ScheduleEditingHtmlWarmUp() {
  if (FEditingHtmlWarmUpPending || FDocumentModel->EditingHtmlCurrent()) return;
  FEditingHtmlWarmUpPending = true;
  const QWidget* canvas = Viewport()->Canvas();
  if (canvas && canvas->isVisible())
    FEditingHtmlWarmUpAfterPaint = true;
  else
    PostEditingHtmlWarmUp();
}

void TVelHtmlEditorSurface::PostEditingHtmlWarmUp() {
  FEditingHtmlWarmUpAfterPaint = false;
  QTimer::singleShot(0, this, [this] {
    FEditingHtmlWarmUpPending = false;
    QElapsedTimer stopwatch;
    stopwatch.start();
    FDocumentModel->EditingHtml();
    FLastHtmlWarmUpMs = SurfaceElapsedMs(stopwatch);
  });
}

void TVelHtmlEditorSurface::ResetEditTimings() {
  FLastEditHtmlMs = 0;
  FLastEditModelMs = 0;
  FLastEditSelectionMs = 0;
  FLastEditViewportMs = 0;
}

int TVelHtmlEditorSurface::ScrollTop() const { return Viewport()->verticalScrollBar()->value(); }

void TVelHtmlEditorSurface::SetScrollTop(int AValue) { Viewport()->verticalScrollBar()->setValue(AValue); }

bool TVelHtmlEditorSurface::FocusEditingCanvas() { return HtmlViewer::ActivateTextInput(*Viewport()); }

// ---------------------------------------------------------------------------------------
// The edit pipeline

void TVelHtmlEditorSurface::DoTextEdit(const THtmlTextSourceRange& ARange, const std::string& AReplacement,
    bool& AAccepted) {
  DoEditCommand(HtmlViewer::heaReplaceText, ARange, AReplacement, AAccepted);
}

void TVelHtmlEditorSurface::DoEditCommand(THtmlViewerEditAction AAction, const THtmlTextSourceRange&,
    const std::string& AReplacement, bool& AAccepted) {
  AAccepted = false;
  if (AAction == HtmlViewer::heaDeleteSelectionFallback) {
    THtmlTextSourceRange blank;
    if (TryGetBlankDocumentRange(blank)) DoEditCommand(HtmlViewer::heaReplaceText, blank, {}, AAccepted);
    return;
  }
  ResetEditTimings();
  QElapsedTimer stopwatch;
  stopwatch.start();
  TVelHtmlDocumentModel& model = *FDocumentModel;
  const std::uint64_t revision = model.Revision();
  // The surface's own selection, not the viewer's range: the viewer's ids may be stale.
  THtmlTextSourceRange range;
  TryGetSelectionSourceRange(range);
  ExpandSelectAllRange(range);
  if (AAction == HtmlViewer::heaReplaceText && AReplacement.empty()) {
    THtmlTextSourceRange blank;
    if (TryGetBlankDocumentRange(blank)) range = blank;
  }
  FDocumentSelectAllActive = false;
  if (AAction != HtmlViewer::heaReplaceText && !IsSurfaceFormatToggle(AAction)) ClearPendingStyle();

  const bool hasDocument = model.HasDocument();
  THtmlTextSourceRange caret;
  std::string fragment;
  TVelHtmlLayoutFragment blocks;
  bool pending = false;
  bool lineBreak = false;
  QString text;
  TSurfaceDeletion deletion;
  switch (AAction) {
    case HtmlViewer::heaReplaceText: {
      if (!(range == FPendingCaretRange)) ClearPendingStyle();
      pending = !HtmlViewer::IsEditorCharacterStyleEmpty(FPendingStyle);
      const QString replacement = QString::fromStdString(AReplacement);
      text = hasDocument ? model.PrepareTextReplacement(range, replacement) : replacement;
      lineBreak = SurfaceTextHasLineBreak(text);
      if (hasDocument) AAccepted = model.ReplaceTextInputRange(range, text, FPendingStyle, caret);
      if (AAccepted && pending) FPendingCaretRange = caret;
      break;
    }
    case HtmlViewer::heaInsertParagraph:
      AAccepted = hasDocument && model.InsertParagraphBreak(range, caret, fragment, &blocks);
      break;
    case HtmlViewer::heaInsertLineBreak:
      AAccepted = hasDocument && model.InsertLineBreak(range, caret, fragment, &blocks);
      break;
    case HtmlViewer::heaDeleteBackward:
    case HtmlViewer::heaDeleteForward:
      if (hasDocument) deletion = TakeSurfaceDeletion(model, range);
      AAccepted = hasDocument && model.DeleteAt(range, AAction == HtmlViewer::heaDeleteBackward, caret, blocks);
      break;
    case HtmlViewer::heaUndo:
      AAccepted = model.Undo(caret);
      break;
    case HtmlViewer::heaRedo:
      AAccepted = model.Redo(caret);
      break;
    case HtmlViewer::heaTabForward: {
      float position = 0;
      if (!Viewport()->TryGetCaretLinePosition(position)) position = 0;
      AAccepted = hasDocument && model.HandleTabAtPosition(range, false, position, caret);
      break;
    }
    case HtmlViewer::heaTabBackward:
      AAccepted = hasDocument && model.HandleTab(range, true, caret);
      break;
    case HtmlViewer::heaToggleBold:
      AAccepted = ToggleSelectionInlineFormat(HtmlViewer::heifBold);
      return;
    case HtmlViewer::heaToggleItalic:
      AAccepted = ToggleSelectionInlineFormat(HtmlViewer::heifItalic);
      return;
    case HtmlViewer::heaToggleUnderline:
      AAccepted = ToggleSelectionInlineFormat(HtmlViewer::heifUnderline);
      return;
    case HtmlViewer::heaToggleStrikeThrough:
      AAccepted = ToggleSelectionInlineFormat(HtmlViewer::heifStrikeThrough);
      return;
    default:
      AAccepted = false;
      break;
  }
  FLastEditModelMs = SurfaceElapsedMs(stopwatch);
  if (!AAccepted) return;
  const bool changed = model.Revision() != revision;
  if (changed) {
    QElapsedTimer viewerStopwatch;
    viewerStopwatch.start();
    // A deletion inside one text is patched into the shown runs; one that joined
    // paragraphs comes with the blocks it changed.
    if (!blocks.Empty() || !ShowSurfaceDeletionInPlace(*Viewport(), model, deletion, range, caret,
                               AAction == HtmlViewer::heaDeleteBackward))
      UpdateViewerAfterEdit(AAction, range, caret, text, fragment, blocks, pending, lineBreak);
    // The HTML fetched on the way counts as HTML time, not viewer time.
    FLastEditViewportMs = std::max(0.0, SurfaceElapsedMs(viewerStopwatch) - FLastEditHtmlMs);
  }
  QElapsedTimer selectionStopwatch;
  selectionStopwatch.start();
  SelectSourceRangeOrNearest(caret);
  FLastEditSelectionMs = SurfaceElapsedMs(selectionStopwatch);
  if (pending) ClearPendingStyle();
  if (changed) DoChange();
}

void TVelHtmlEditorSurface::UpdateViewerAfterEdit(THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
    THtmlTextSourceRange& ACaret, const QString& AText, const std::string& AFragment,
    const TVelHtmlLayoutFragment& ABlocks, bool APending, bool ALineBreak) {
  HtmlViewer::THtmlViewerViewport& viewport = *Viewport();
  // The paragraphs a break or a deletion changed (inside a quote, say): laid out alone and
  // put in place of the old ones; the caret is the model's own until a reload.
  if (!ABlocks.Empty()) {
    if (HtmlViewer::TryApplyEditableBlocksFragment(viewport, ABlocks.FirstNodeId, ABlocks.LastNodeId, ACaret,
            ABlocks.Html, ABlocks.ContextBeforeNodeId, ABlocks.ContextAfterNodeId))
      return;
    FDocumentModel->RebaseSelectionAfterIncrementalEdit(ACaret, ACaret);
    LoadViewerWithEditingHtml();
    return;
  }
  const bool structural = AAction == HtmlViewer::heaInsertParagraph || AAction == HtmlViewer::heaInsertLineBreak;
  const bool plainTyping = AAction == HtmlViewer::heaReplaceText && !APending && !ALineBreak &&
                           !FDocumentModel->LastTextEditRewroteNeighbour();
  std::string html;
  bool fetched = false;
  auto fetchHtml = [&] {
    if (fetched) return;
    QElapsedTimer stopwatch;
    stopwatch.start();
    html = SurfaceBytes(FDocumentModel->EditingHtml());
    FLastEditHtmlMs += SurfaceElapsedMs(stopwatch);
    fetched = true;
  };
  bool shown = false;
  if (structural && !AFragment.empty()) {
    shown = HtmlViewer::TryApplyEditableStructuralFragment(viewport, ARange, ACaret, {}, AFragment);
  } else if (plainTyping && !AText.isEmpty() && IsSurfaceCollapsed(ARange)) {
    shown = HtmlViewer::TryApplyEditableTextReplacement(viewport, ARange, AText.toStdString(), {},
        FDocumentModel->LastTextEditNormalizedLeadingSpace());
  } else {
    fetchHtml();
    if (structural)
      shown = HtmlViewer::TryApplyEditableStructuralUpdate(viewport, ARange, ACaret, html);
    else if (plainTyping)
      shown = HtmlViewer::TryApplyEditableTextReplacement(viewport, ARange, AText.toStdString(), html,
          FDocumentModel->LastTextEditNormalizedLeadingSpace());
  }
  if (shown) return;
  fetchHtml();
  if (structural && !AFragment.empty() &&
      HtmlViewer::TryApplyEditableStructuralFragment(viewport, ARange, ACaret, html, AFragment))
    return;
  if (!AFragment.empty()) {
    // The fetched HTML is a fresh serialisation: the caret goes to the ids its parse gives.
    FDocumentModel->RebaseSelectionAfterIncrementalEdit(ACaret, ACaret);
  }
  LoadViewerHtml(QByteArray::fromRawData(html.data(), static_cast<qsizetype>(html.size())));
}

bool TVelHtmlEditorSurface::ReplaceSelectionText(const QString& AText) {
  THtmlTextSourceRange range;
  if (!TryGetSelectionSourceRange(range)) return false;
  bool accepted = false;
  DoEditCommand(HtmlViewer::heaReplaceText, range, AText.toStdString(), accepted);
  return accepted;
}

bool TVelHtmlEditorSurface::DeleteSelection() {
  THtmlTextSourceRange range;
  bool usable = TryGetSelectionSourceRange(range) && !IsSurfaceCollapsed(range);
  if (!usable) usable = TryGetBlankDocumentRange(range);
  if (!usable) return false;
  bool accepted = false;
  DoEditCommand(HtmlViewer::heaReplaceText, range, {}, accepted);
  if (accepted) FocusEditingCanvas();
  return accepted;
}

bool TVelHtmlEditorSurface::PasteHtmlFragment(const QString& AHtmlFragment) {
  THtmlTextSourceRange range;
  if (!Editable() || AHtmlFragment.trimmed().isEmpty() || !TryGetSelectionSourceRange(range)) return false;
  ClearPendingStyle();
  ResetEditTimings();
  QElapsedTimer stopwatch;
  stopwatch.start();
  THtmlTextSourceRange caret;
  TVelHtmlLayoutFragment fragment;
  const bool replaced = FDocumentModel->ReplaceHtmlFragment(range, AHtmlFragment, caret, fragment);
  FLastEditModelMs = SurfaceElapsedMs(stopwatch);
  if (!replaced) return false;
  stopwatch.restart();
  ShowEditedBlocks(fragment, caret, true);
  FocusEditingCanvas();
  FLastEditViewportMs = SurfaceElapsedMs(stopwatch);
  DoChange();
  return true;
}

bool TVelHtmlEditorSurface::Undo() {
  std::uint16_t key = HtmlViewer::vkZ;
  char16_t keyChar = 0;
  return HtmlViewer::DispatchTextInput(*Viewport(), key, keyChar, HtmlViewer::ssCtrl);
}

bool TVelHtmlEditorSurface::Redo() {
  std::uint16_t key = HtmlViewer::vkY;
  char16_t keyChar = 0;
  return HtmlViewer::DispatchTextInput(*Viewport(), key, keyChar, HtmlViewer::ssCtrl);
}

}  // namespace velRichEditor
