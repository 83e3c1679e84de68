#pragma once

// The WYSIWYG HTML editor: the HTML viewer put into editable mode over one HTML editing
// model. The model owns the document and performs every change; the viewer only shows the
// model's editing HTML, reports the selection and the input, and is told after each change
// what to show: patched in place where it can, loaded anew otherwise.
//
// Two profiles: e-mail (bodies, signatures, templates) and document (paged documents with
// one page-layout style element, text boxes and page breaks).
//
// Ranges handed to and taken from the surface are model ranges (the node ids of the
// model's document); the viewer shows a document of its own, and the surface maps between
// the two by the position of the text nodes in document order.
//
// Operations answer False for bad input and leave the document as it was; only file
// access and the file-name check raise. Main thread only.

#include "HtmlViewer/Control/HtmlViewer.h"
#include "velRichEditor/Model/EditorModel.h"
#include "velRichEditor/Model/HtmlDocumentModel.h"
#include "velRichEditor/Surface/HtmlSearchText.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QTimer;

namespace Velmora::Application {
class IHtmlClipboard;
}

namespace velRichEditor {

using TVelAlphaColor = std::uint32_t;
using TVelNotifyEvent = std::function<void(QObject* ASender)>;

// "transparent" for alpha 0, "#RRGGBB" for an opaque colour, else "rgba(r,g,b,a)".
QString AlphaColorToCss(TVelAlphaColor AColor);
// The family trimmed, backslashes doubled and double quotes escaped, between double quotes.
QString CssQuoteFontFamily(const QString& AFamily);

// The document HTML with the page-layout style element of ALayout: an earlier one removed,
// the new one put into the head (a head and an html element made when missing).
QString ApplyDocumentLayoutStyle(const QString& AHtml, const TVelEditorPageLayout& ALayout);

class TVelHtmlEditorSurface : public HtmlViewer::THtmlViewer {
public:
  explicit TVelHtmlEditorSurface(QWidget* AOwner = nullptr);
  ~TVelHtmlEditorSurface() override;

  // Component and properties.
  TVelEditorDocumentProfile DocumentProfile() const { return FDocumentProfile; }
  void SetDocumentProfile(TVelEditorDocumentProfile AValue) { FDocumentProfile = AValue; }
  const TVelEditorPageLayout& PageLayout() const { return *FPageLayout; }
  // Null resets the layout to its defaults; otherwise the surface copies the given one.
  void SetPageLayout(const TVelEditorPageLayout* ALayout);
  TVelHtmlTabStops& TabStops() { return FDocumentModel->TabStops(); }
  void SetTabStops(const TVelHtmlTabStops& AStops) { FDocumentModel->SetTabStops(AStops); }
  const TVelNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TVelNotifyEvent AHandler) { FOnChange = std::move(AHandler); }
  TVelHtmlDocumentModel& DocumentModel() const { return *FDocumentModel; }
  TVelEditorCapabilities Capabilities() const;
  QString EditedHtml() const { return FDocumentModel->Html(); }
  double LastEditHtmlMs() const { return FLastEditHtmlMs; }
  double LastEditModelMs() const { return FLastEditModelMs; }
  double LastEditSelectionMs() const { return FLastEditSelectionMs; }
  double LastEditViewportMs() const { return FLastEditViewportMs; }
  // The last write-out of the editing HTML an edit left for an idle turn.
  double LastHtmlWarmUpMs() const { return FLastHtmlWarmUpMs; }
  // How often the viewer was loaded in full (never by a patch in place).
  std::uint64_t ViewportHtmlSerial() const { return FViewportHtmlSerial; }

  // Loading, files and export.
  void ClearDocument();
  void NewDocument();
  void LoadHtmlDocument(const QString& AHtml);
  // Whole comments ("<!--...-->") that the clean-up of Office markup on loading leaves in
  // place (it removes every other comment), such as the host's own block markers.
  void SetKeptComments(const QStringList& AComments) { FKeptComments = AComments; }
  void RefreshDocument();
  // Long documents laid out off the main thread: with AMinBytes above 0, a document whose
  // editing HTML holds at least that many bytes is loaded by LoadHtmlDocument and
  // RefreshDocument into the model at once, while the viewer shows ALoadingText and a
  // worker lays it out at the viewer's width and builds its scene into the scene cache;
  // the viewer takes the finished scene on a later turn. Until then the document is not
  // editable, selection queries answer False, a caret asked for is kept for that turn,
  // and keys pressed on the canvas are held and replayed in order afterwards, one per
  // turn. A result for another width is laid out again; one for a document loaded or
  // cleared since is dropped. Shorter documents load at once, as without the setting.
  //
  // With AMinParseChars above 0 as well, a text of at least that many characters given to
  // LoadHtmlDocument is parsed by that worker too (after the cleaning of Office markup,
  // which stays here), before its layout: until the model takes the parse it holds the
  // text alone (ParsePending; its Html answers the text as it came, edits, queries and a
  // caret by node answer False; SelectDocumentStart is kept for the document). A load or
  // a clear meanwhile stops the parse: its worker ends on its own, never waited for.
  void SetBackgroundLayout(std::size_t AMinBytes, const QString& ALoadingText, std::size_t AMinParseChars = 0);
  // Whether the document is still prepared: a worker parses or lays it out, or its text is
  // still awaited (AwaitDocument).
  bool BackgroundLayoutRunning() const { return FBackgroundLayout != nullptr || FDocumentModel->LoadPending(); }
  // The document gives way to a text still being made elsewhere (a reply's quote on the
  // window's worker): as a long load's pending parse, with no text yet (ParsePending; its
  // Html answers empty), the loading text shown and keys held, until LoadHtmlDocument
  // brings the text. The document given way to is freed on a worker.
  void AwaitDocument();
  // Whether the document loaded last is still parsed on the worker (or awaited).
  bool ParsePending() const { return FDocumentModel->LoadPending(); }
  // The caret at the start of the document's first editable text; asked for while the
  // parse runs, it is set once the document shows. False without one.
  bool SelectDocumentStart();
  // The cleaning LoadHtmlDocument gives a text first: Office markup removed, the kept
  // comments left in place. Any thread.
  static QString CleanedForLoading(const QString& AHtml, const QStringList& AKeptComments);
  // Whether keys on the canvas are held: from the start of a worker until the keys held
  // meanwhile are replayed.
  bool HoldsKeys() const { return FHoldingKeys; }
  std::size_t HeldKeyCount() const { return FHeldKeys.size(); }
  // Raise Velmora::Core::EArgumentException for a blank name and
  // Velmora::Core::Exception when the file cannot be read or written. A save goes to a
  // temporary file that replaces the old one only once it is complete.
  void LoadFromFile(const QString& AFileName, TVelEditorOutputFormat AFormat);
  void SaveToFile(const QString& AFileName, TVelEditorOutputFormat AFormat);
  QString ExportContent(TVelEditorOutputFormat AFormat);

  // Selection and the edit pipeline.
  bool TryGetSelectionSourceRange(THtmlTextSourceRange& ARange);
  bool SetSelectionSourceRange(const THtmlTextSourceRange& ARange);
  void SelectAll() override;
  bool CanSelectAll() const;
  void DoEditCommand(HtmlViewer::THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
      const std::string& AReplacement, bool& AAccepted) override;
  void DoTextEdit(const THtmlTextSourceRange& ARange, const std::string& AReplacement, bool& AAccepted) override;
  bool ReplaceSelectionText(const QString& AText);
  bool DeleteSelection();
  bool PasteHtmlFragment(const QString& AHtmlFragment);
  bool Undo();
  bool Redo();
  bool CanUndo() const { return FDocumentModel->CanUndo(); }
  bool CanRedo() const { return FDocumentModel->CanRedo(); }
  // The caret after an insertion: the range, else the nearest text node that can take it.
  bool SelectSourceRangeOrNearest(const THtmlTextSourceRange& ARange);

  // Inline formats, fonts and colours. At a bare caret they go into the pending caret
  // style that the next typed text receives; over a range the model formats the text.
  bool QuerySelectionInlineFormat(HtmlViewer::THtmlEditorInlineFormat AFormat, bool& AAnyFormatted,
      bool& AAllFormatted);
  bool SetSelectionInlineFormat(HtmlViewer::THtmlEditorInlineFormat AFormat, bool AEnabled);
  bool ToggleSelectionInlineFormat(HtmlViewer::THtmlEditorInlineFormat AFormat);
  bool SetSelectionBold(bool AEnabled) { return SetSelectionInlineFormat(HtmlViewer::heifBold, AEnabled); }
  bool SetSelectionItalic(bool AEnabled) { return SetSelectionInlineFormat(HtmlViewer::heifItalic, AEnabled); }
  bool SetSelectionUnderline(bool AEnabled) { return SetSelectionInlineFormat(HtmlViewer::heifUnderline, AEnabled); }
  bool SetSelectionStrikeThrough(bool AEnabled) {
    return SetSelectionInlineFormat(HtmlViewer::heifStrikeThrough, AEnabled);
  }
  bool QuerySelectionFontFamily(QString& AFontFamily, bool& AMixed);
  bool QuerySelectionFontSize(float& AFontSize, bool& AMixed);
  bool QuerySelectionFontColor(TVelAlphaColor& AFontColor, bool& AMixed);
  bool QuerySelectionHighlightColor(TVelAlphaColor& AColor, bool& AMixed);
  bool SetSelectionFontFamily(const QString& AFontFamily);
  bool SetSelectionFontSizePx(float AFontSize);
  bool SetSelectionFontColor(TVelAlphaColor AColor);
  bool SetSelectionHighlightColor(TVelAlphaColor AColor);
  bool ClearSelectionFormatting();
  bool WrapSelectionWithElement(const QString& AElementName);
  // The pending caret style (diagnostics and tests).
  const HtmlViewer::THtmlEditorCharacterStyle& PendingStyle() const { return FPendingStyle; }

  // Paragraphs and lists.
  bool SetSelectionParagraphAlignment(HtmlViewer::THtmlEditorParagraphAlignment AAlignment);
  bool SetSelectionParagraphLineHeight(float ALineHeight);
  bool SetSelectionParagraphSpacing(float ALineHeight, float ASpaceBeforePx, float ASpaceAfterPx);
  bool SetSelectionParagraphSpacingPoints(float ALineHeight, float ASpaceBeforePt, float ASpaceAfterPt);
  bool SetSelectionParagraphLayout(const TVelEditorParagraphLayout& ALayout);
  bool AdjustSelectionParagraphLineHeight(float ADelta);
  bool AdjustSelectionParagraphIndent(int ADeltaPx);
  bool SetSelectionParagraphStyle(HtmlViewer::THtmlEditorParagraphStyle AStyle);
  bool ToggleSelectionList(HtmlViewer::THtmlEditorListKind AListKind);
  bool ToggleSelectionBulletList() { return ToggleSelectionList(HtmlViewer::helkBullet); }
  bool ToggleSelectionNumberedList() { return ToggleSelectionList(HtmlViewer::helkNumbered); }
  bool SetSelectionListStyle(HtmlViewer::THtmlEditorListStyle AListStyle);
  bool SetSelectionOrderedListStart(int AStart);
  bool QuerySelectionParagraphStyle(HtmlViewer::THtmlEditorParagraphStyle& AStyle);
  bool QuerySelectionListKind(HtmlViewer::THtmlEditorListKind& AListKind);
  bool QuerySelectionListStyle(HtmlViewer::THtmlEditorListStyle& AListStyle);
  bool QuerySelectionOrderedListStart(int& AStart, bool& AExplicit, bool& AReversed);

  // Images, text boxes, page breaks, rules, links and tables.
  bool CanInsertImage();
  bool InsertImage(const QString& ASource, const QString& AAltText, int AWidthPx, int AHeightPx);
  bool SetSelectedImageProperties(const QString& AAltText, int AWidthPx, int AHeightPx, bool AUseExplicitSize);
  bool SetSelectedImageObjectLayout(const TVelEditorObjectLayout& ALayout);
  bool RegisterLocalImage(const QString& AUrl, const QString& AFileName);
  bool TryGetSelectedImage(TVelHtmlImageProperties& AProperties, HtmlViewer::TRectF& ABounds);
  bool InsertHorizontalRule();
  bool InsertPageBreak();
  bool InsertTextBox(const QString& AText, int AWidthPx, int AHeightPx);
  bool CanSetLink();
  bool QuerySelectionLink(TVelHtmlLinkProperties& AProperties);
  bool SetSelectionLink(const QString& AHref, const QString& ATitle, bool AUseTitle);
  bool RemoveSelectionLink();
  bool CanInsertTable(int AColumns, int ARows);
  bool InsertTable(int AColumns, int ARows);
  bool CanExecuteTableCommand(TVelHtmlTableCommand ACommand);
  bool ExecuteTableCommand(TVelHtmlTableCommand ACommand);
  bool InsertTableRow(bool ABefore) {
    return ExecuteTableCommand(ABefore ? TVelHtmlTableCommand::vhtcInsertRowBefore
                                       : TVelHtmlTableCommand::vhtcInsertRowAfter);
  }
  bool DeleteTableRow() { return ExecuteTableCommand(TVelHtmlTableCommand::vhtcDeleteRow); }
  bool InsertTableColumn(bool ABefore) {
    return ExecuteTableCommand(ABefore ? TVelHtmlTableCommand::vhtcInsertColumnBefore
                                       : TVelHtmlTableCommand::vhtcInsertColumnAfter);
  }
  bool DeleteTableColumn() { return ExecuteTableCommand(TVelHtmlTableCommand::vhtcDeleteColumn); }
  bool MergeTableCells() { return ExecuteTableCommand(TVelHtmlTableCommand::vhtcMergeCells); }
  bool SplitTableCell() { return ExecuteTableCommand(TVelHtmlTableCommand::vhtcSplitCell); }
  bool CanSetSelectedTableColumnWidth();
  bool SetSelectedTableColumnWidth(int AWidthPx);

  // Find and replace over the search text (see HtmlSearchText.h). A match is selected as a
  // model range; ReplaceAll replaces every match in one model step and one undo entry.
  bool FindText(const QString& ASearchText, TVelHtmlSearchDirection ADirection, bool AMatchCase, bool AWholeWord,
      bool AWrap);
  bool ReplaceNext(const QString& ASearchText, const QString& AReplacement, bool AMatchCase, bool AWholeWord,
      bool AWrap);
  int ReplaceAll(const QString& ASearchText, const QString& AReplacement, bool AMatchCase, bool AWholeWord);
  // Selects the characters APosition .. APosition + ALength - 1 of the search text.
  bool SelectDocumentTextRange(int APosition, int ALength);

  // The clipboard. HTML goes through the HTML clipboard the host sets (the desktop one in
  // the program); without one, a copy is the viewer's own and a paste takes plain text.
  void SetHtmlClipboard(std::shared_ptr<Velmora::Application::IHtmlClipboard> AClipboard);
  // The host's step between the clipboard's HTML and the paste (a mail makes its embedded
  // pictures inline parts); none pastes the HTML as read.
  void SetPastePreparation(std::function<QString(const QString&)> AStep) { FPastePreparation = std::move(AStep); }
  bool CanCopy();
  bool CanCut();
  bool CanPaste();
  bool CutToClipboard();
  void DoCopySelection(const THtmlTextSourceRange& ARange, const std::string& AText, bool& AHandled) override;
  void DoPaste(bool& AHandled) override;
  bool PasteFromClipboard();
  bool PastePlainTextFromClipboard();

  // Gestures on images and text boxes reported by the viewer.
  void DoImageResize(std::uint64_t ANodeId, std::int32_t AWidthPx, std::int32_t AHeightPx) override;
  void DoImageMove(std::uint64_t ANodeId, const THtmlTextSourceRange& ATargetRange, float ADeltaX, float ADeltaY,
      bool ATargetValid) override;
  void DoResolveEditableObject(std::uint64_t ASourceNodeId, std::uint64_t& AObjectNodeId) override;

protected:
  // Ctrl+V and Ctrl+Shift+V on the editing canvas; everything else goes on to the viewer.
  // Keys held while a long document is laid out stop here.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  // Keys held while the editor was hidden (its window minimised, say) go in once it shows.
  void showEvent(QShowEvent* AEvent) override;

private:
  struct TBackgroundLayout;
  // Starts the worker for the model's document, or with ASource for that text, which the
  // model then takes as a pending load and the worker parses first; false, and nothing
  // changed, when the document or text is short or the setting is off.
  bool StartBackgroundLayout(const QString* ASource = nullptr);
  void FinishBackgroundLayout(const std::shared_ptr<TBackgroundLayout>& AJob);
  // The running worker is told to stop and left to end on its own; its result is dropped.
  void AbandonBackgroundLayout();
  // The loading text shown, keys held, the canvas read-only: what a worker's run begins with.
  void BeginHoldingForWorker();
  // The held caret, then the held keys one by one, each on a turn of its own.
  void ScheduleHeldInput();
  // The caret at the start of the first editable text node; false without one.
  bool TryGetDocumentStart(THtmlTextSourceRange& ARange) const;
  void ContinueHeldInput();
  void DropHeldInput();
  void WatchEditingCanvasKeys();
  bool ClipboardOffersHtml();
  // Every full redisplay goes through here: it counts the load and drops the selection map.
  void LoadViewerHtml(const QByteArray& AHtml);
  void LoadViewerWithEditingHtml();
  void RememberSelectionMap(const THtmlTextSourceRange& AModelRange);
  // The model's range shown in the viewer by the positions of its nodes in the logical
  // text order, checked against the text the viewer shows there (AFocus: as
  // SetSelectionLogicalTextRange, else as RestoreSelectionLogicalTextRange); false, and no
  // selection shown, where it lands in no node showing the model's text.
  bool SelectModelRangeByLogicalIndex(const THtmlTextSourceRange& ARange, int AStartIndex, int AEndIndex, bool AFocus);
  void ReloadAndRestoreSelection(const THtmlTextSourceRange& ARange);
  // An edit's result on screen: the changed blocks laid out in place when the model gave
  // them, else the viewer reloaded; then ARange selected (ACaret: or the nearest caret).
  void ShowEditedBlocks(const TVelHtmlLayoutFragment& AFragment, THtmlTextSourceRange ARange, bool ACaret);
  bool ExpandSelectAllRange(THtmlTextSourceRange& ARange) const;
  bool TryGetBlankDocumentRange(THtmlTextSourceRange& ARange);
  void ClearPendingStyle();
  void ClearStalePendingStyle(const THtmlTextSourceRange& ACaret);
  void DoChange();
  void ScheduleEditingHtmlWarmUp();
  void PostEditingHtmlWarmUp();
  void ResetEditTimings();
  int ScrollTop() const;
  void SetScrollTop(int AValue);
  bool FocusEditingCanvas();
  // The selection, read as a model range; False when it cannot be read.
  bool ReadSelection(THtmlTextSourceRange& ARange) { return TryGetSelectionSourceRange(ARange); }
  void UpdateViewerAfterEdit(HtmlViewer::THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
      THtmlTextSourceRange& ACaret, const QString& AText, const std::string& AFragment,
      const TVelHtmlLayoutFragment& ABlocks, bool APending, bool ALineBreak);
  // The shape of the paragraph and list commands: selection, pending style cleared, the
  // model's operation, then a reload that keeps the view.
  bool RunParagraphCommand(const std::function<bool(const THtmlTextSourceRange&, THtmlTextSourceRange&)>& AOperation);
  // The shape of the image, link and table commands; ARefresh 0 Restore, 1 Insert, 2 Select.
  bool RunObjectCommand(int ARefresh,
      const std::function<bool(const THtmlTextSourceRange&, THtmlTextSourceRange&)>& AOperation);
  bool SetPendingOrRangeStyle(const HtmlViewer::THtmlEditorCharacterStyle& AStyle,
      const std::function<void()>& AStorePlainValue);

  TVelEditorDocumentProfile FDocumentProfile = TVelEditorDocumentProfile::vedpEmail;

  QStringList FKeptComments;
  std::unique_ptr<TVelHtmlDocumentModel> FDocumentModel;
  std::unique_ptr<TVelEditorPageLayout> FPageLayout;
  THtmlTextSourceRange FPendingCaretRange;
  HtmlViewer::THtmlEditorCharacterStyle FPendingStyle;
  QString FPendingFontFamily;
  float FPendingFontSize = 0;
  TVelAlphaColor FPendingFontColor = 0;
  TVelAlphaColor FPendingBackgroundColor = 0;
  TVelNotifyEvent FOnChange;
  bool FEditingHtmlWarmUpPending = false;
  // The write-out waits for the canvas's next paint (see ScheduleEditingHtmlWarmUp).
  bool FEditingHtmlWarmUpAfterPaint = false;
  std::shared_ptr<Velmora::Application::IHtmlClipboard> FHtmlClipboard;
  std::function<QString(const QString&)> FPastePreparation;
  // The search text of the last find or replace, kept for its memory only.
  QString FSearchText;
  std::vector<TVelHtmlSearchCharacter> FSearchCharacters;
  double FLastEditHtmlMs = 0;
  double FLastEditModelMs = 0;
  double FLastEditSelectionMs = 0;
  double FLastEditViewportMs = 0;
  double FLastHtmlWarmUpMs = 0;
  bool FDocumentSelectAllActive = false;
  std::uint64_t FDocumentSelectAllRevision = 0;
  THtmlTextSourceRange FDocumentSelectAllVisualRange;
  std::uint64_t FViewportHtmlSerial = 0;
  std::uint64_t FSelectionMapSerial = 0;
  std::uint64_t FSelectionMapVisualStartNodeId = 0;
  std::uint64_t FSelectionMapVisualEndNodeId = 0;
  std::uint64_t FSelectionMapModelStartNodeId = 0;
  std::uint64_t FSelectionMapModelEndNodeId = 0;
  // The offsets on both sides when the map was made: a model position the viewer shows at
  // another offset of the same place (before blanks that collapsed) reads back as it was
  // set while the viewer's selection stays there.
  std::int32_t FSelectionMapVisualStartOffset = 0;
  std::int32_t FSelectionMapVisualEndOffset = 0;
  std::int32_t FSelectionMapModelStartOffset = 0;
  std::int32_t FSelectionMapModelEndOffset = 0;
  std::size_t FBackgroundLayoutMinBytes = 0;
  std::size_t FBackgroundParseMinChars = 0;
  QString FBackgroundLoadingText;
  std::shared_ptr<TBackgroundLayout> FBackgroundLayout;
  // Workers told to stop, until their threads are joined.
  std::vector<std::shared_ptr<TBackgroundLayout>> FAbandonedLayouts;
  bool FHasHeldCaret = false;
  THtmlTextSourceRange FHeldCaret;
  // SelectDocumentStart asked for while the parse ran.
  bool FHeldCaretAtStart = false;
  // From the start of a worker until its keys are replayed: keys on the canvas are held.
  bool FHoldingKeys = false;
  bool FReplayingKey = false;
  // A zero timer rather than a queued call: the event loop takes input and paints between
  // two of its turns, where queued calls would all run in one.
  QTimer* FHeldInputTimer = nullptr;
  std::deque<std::unique_ptr<QKeyEvent>> FHeldKeys;
};

}  // namespace velRichEditor
