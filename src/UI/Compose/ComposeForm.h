#pragma once

// The compose window "Nachricht": sender, To, Cc, Bcc, subject and an HTML body on the
// rich editor surface in its e-mail profile. It is made once as a shared dialog and
// reused for every message; a Begin operation loads a new message, a reply, a forward or
// a draft, and the window is shown without being modal. Closing hides it. What it does
// with the message lives in TVelComposeSession; this class is its view.

#include "Infrastructure/Net/BrowserLauncher.h"
#include "Domain/AutomationEntities.h"
#include "Domain/TimeHelpers.h"
#include "UI/Compose/ComposeSession.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QDialog;
class QFrame;
class QKeyEvent;
class QLabel;
class QListWidget;
class QVBoxLayout;
class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;
class QTimer;
class QWidget;

namespace velRibbon {
class TVelRibbon;
class TVelRibbonButton;
class TVelRibbonLayout;
class TVelRibbonPage;
class TVelRibbonPopupMenu;
class TVelRibbonStatusBar;
}

namespace velRichEditor {
class TVelDocumentPreview;
class TVelHtmlEditorSurface;
class TVelHtmlTableSizePicker;
enum class TVelHtmlTableCommand : std::uint8_t;
class TVelRichEditor;
}

namespace Velmora::Application {
struct TRecipientSuggestion;
}

namespace Velmora::Infrastructure {
class TSpellChecker;
}

namespace Velmora::UI {

class TMailRecipientEdit;
class TVelAddressBookDialog;
class TVelmoraAttachmentStrip;
class TComposeMarkupBuffer;
struct TReplyTypingFigures;

class TVelComposeForm : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelComposeForm(QWidget* AParent = nullptr);
    ~TVelComposeForm() override;

    void Bind(Infrastructure::TVelmoraContext* AContext) { FSession.Bind(AContext); }
    void Unbind()
    {
        HideRecipientSuggestions();
        FSession.Unbind();
    }
    TVelComposeSession& Session() { return FSession; }
    bool TryGetDefaultAccountId(Core::TEntityId& AAccountId) { return FSession.TryGetDefaultAccountId(AAccountId); }

    void BeginNew(const Core::TEntityId& AAccountId);
    void BeginReply(const Domain::TMailMessage& AOriginal, bool AReplyAll, bool AIncludeOriginal);
    // Asks whether the original is to be quoted, then BeginReply.
    void BeginInteractiveReply(const Domain::TMailMessage& AOriginal, bool AReplyAll);
    void BeginForward(const Domain::TMailMessage& AOriginal);
    void BeginEditDraft(const Domain::TMailMessage& AMessage);
    // Before the shown window takes another message, its changes are settled as closing
    // settles them (the draft question for a new message). False keeps the window with its
    // text; while the body still holds keys typed during its layout, AAgain runs once they
    // are in it and false is returned meanwhile.
    bool SettleBeforeAnotherMessage(std::function<void()> AAgain);
    // The same for another window's command: AAgain runs only while AOwner is there, and a
    // window that keeps its text is brought up.
    bool SettleBeforeAnotherMessage(QObject* AOwner, std::function<void()> AAgain);
    // Closes the window as its close button does, for a caller that goes on only once it
    // is closed (the main window's close): true when it is closed (or was not open); false
    // when it stays open with its text, or still waits for a send being saved or for keys
    // typed during its long body's layout, when AAgain runs once they are done.
    bool CloseBeforeGoingOn(std::function<void()> AAgain);
    // To and subject trimmed; a body text goes in front of what the body holds.
    void Prefill(const std::string& ATo, const std::string& ASubject, const std::string& ABodyText);

    // Attaches an existing file (a blank name or a missing file does nothing).
    void AttachFile(const std::string& AFileName, const std::string& AContentType = {});
    // The files that exist become ordinary attachments, with the count in the status bar.
    void AddAttachmentFiles(const std::vector<std::string>& AFileNames);
    // "Datei anfügen": the chosen files through AddAttachmentFiles.
    void AttachFileButtonClick();
    // The strip shows the ordinary attachments; the panel only with one of them.
    void RefreshAttachmentList();
    void UpdateAttachmentPanelHeight();
    // The strip's selected attachment when its file is there.
    bool TryGetSelectedLocalAttachment(Domain::TMailAttachment& AAttachment) const;
    void RemoveSelectedAttachment();
    // Opens the selected attachment with its program; a file that may run code only
    // after the user confirmed it by name.
    void OpenSelectedAttachment();
    void SaveSelectedAttachmentAs();
    void CopySelectedAttachmentPath();
    // Enables the attachment menu's items for the current selection.
    void UpdateAttachmentContextCommands();
    // The message options; each marks the draft changed.
    void ShowBccButtonClick();
    void DeliveryReceiptButtonClick();
    void ReadReceiptButtonClick();
    void DelayDeliveryButtonClick();
    void ReplyToButtonClick();
    void SignMessageButtonClick();
    void EncryptMessageButtonClick();
    void HighPriorityButtonClick();
    void LowPriorityButtonClick();
    // Recipients: the suggestions under a field for the text typed after its last chip,
    // with their keys (Down, Up, Enter, Escape, Tab) and clicks.
    void UpdateRecipientSuggestions(TMailRecipientEdit* AEdit);
    void HideRecipientSuggestions();
    // True when the key was used (Tab accepts and is not used, so the focus moves on).
    bool HandleRecipientSuggestionKey(TMailRecipientEdit* AEdit, QKeyEvent* AKey);
    void AcceptRecipientSuggestion();
    void PositionRecipientSuggestions(TMailRecipientEdit* AEdit);
    QFrame* RecipientSuggestionPopup() const { return FRecipientSuggestionPopup; }
    QListWidget* RecipientSuggestionList() const { return FRecipientSuggestionList; }
    TMailRecipientEdit* ActiveRecipientEdit() const { return FActiveRecipientEdit; }
    // "Adressbuch" and the labels "An", "Cc", "Bcc": the three fields through the address
    // book. "Namen überprüfen": names to addresses, then the mail tips.
    void AddressBookButtonClick();
    void CheckNamesButtonClick();
    void RefreshMailTips();
    QFrame* MailTipsPanel() const { return FMailTipsPanel; }
    QLabel* MailTipsText() const { return FMailTipsText; }
    // The selected picture's properties and the selection's link through their dialogs.
    void ImagePropertiesButtonClick();
    void LinkButtonClick();
    void PictureButtonClick();
    // Enables the table size picker under "Tabelle" when a table fits at the caret.
    void UpdateTableCommands();
    ::velRichEditor::TVelHtmlTableSizePicker* TableSizePicker() const { return FTableSizePicker; }
    velRibbon::TVelRibbonPopupMenu* TableMenu() const { return FTableMenu; }
    velRibbon::TVelRibbonPopupMenu* TableSizeMenu() const { return FTableSizeMenu; }
    velRibbon::TVelRibbonButton* TableMenuItem(const char* AName) const;
    // Runs a formatting command on the HTML body; a plain-text body has none.
    void BodyFormatCommand(const std::function<void()>& ACommand);

    // Formatting. Each command works on the HTML body, refreshes the ribbon and gives the
    // body the focus back; the editors' change events mark the draft changed. A plain-text
    // body takes only the commands that write no markup (clipboard, undo and redo, select
    // all, change case); the others do nothing there.
    void BoldButtonClick();
    void ItalicButtonClick();
    void UnderlineButtonClick();
    void StrikeoutButtonClick();
    void SubscriptButtonClick();
    void SuperscriptButtonClick();
    void BulletButtonClick();
    void NumberingButtonClick();
    void RestartNumberingButtonClick();
    void AlignLeftButtonClick();
    void AlignCenterButtonClick();
    void AlignRightButtonClick();
    void AlignJustifyButtonClick();
    void PasteButtonClick();
    void PastePlainTextContextItemClick();
    void CutButtonClick();
    void CopyButtonClick();
    void GrowFontButtonClick();
    void ShrinkFontButtonClick();
    void ClearFormattingButtonClick();
    void TextColorBlackButtonClick();
    void TextColorRedButtonClick();
    void TextColorBlueButtonClick();
    void DecreaseIndentButtonClick();
    void IncreaseIndentButtonClick();
    void SingleSpacingButtonClick();
    void WideSpacingButtonClick();
    void HeadingButtonClick();
    void QuoteButtonClick();
    void CodeButtonClick();
    void UndoButtonClick();
    void RedoButtonClick();
    void SelectAllButtonClick();
    void HorizontalRuleButtonClick();
    // The list-style items, the paragraph-style items and the change-case items by the
    // sending item; an unknown sender does nothing (paragraph styles: "Normal").
    void ListStyleButtonClick(QObject* ASender);
    void ParagraphStyleButtonClick(QObject* ASender);
    void ChangeCaseButtonClick(QObject* ASender);
    // The combo boxes (both copies of the font lists, the line height).
    void FontNameComboChange(QComboBox* ASender);
    void FontSizeComboChange(QComboBox* ASender);
    void ParagraphSpacingComboChange();
    // The selected item's text when the index lies in the list, else the typed text; trimmed.
    static QString GetComboText(const QComboBox* ACombo);
    // Fills the empty lists once, selects the normal line height, then refreshes.
    void InitializeFormatControls();
    // The ribbon's toggles, lists and menu items from the selection.
    void UpdateFormatControls();
    // The page preview of a plain-text body rebuilt, then UpdateFormatControls.
    void RefreshEditorState();
    // The HTML editor's change and selection events: one refresh 250 ms after the last.
    void ScheduleEditorUiRefresh();
    void EditorUiRefreshTimerTimer();
    QTimer* EditorUiRefreshTimer() const { return FEditorUiRefreshTimer; }
    uint64_t EditorStateRefreshCount() const { return FEditorStateRefreshCount; }
    QComboBox* FontNameCombo() const { return FFontNameCombo; }
    QComboBox* FontSizeCombo() const { return FFontSizeCombo; }
    QComboBox* MessageFontNameCombo() const { return FMessageFontNameCombo; }
    QComboBox* MessageFontSizeCombo() const { return FMessageFontSizeCombo; }
    QComboBox* ParagraphSpacingCombo() const { return FParagraphSpacingCombo; }
    velRibbon::TVelRibbonPopupMenu* ListFormatPopupMenu() const { return FListFormatMenu; }
    velRibbon::TVelRibbonPopupMenu* ParagraphStylePopupMenu() const { return FParagraphStyleMenu; }
    velRibbon::TVelRibbonPopupMenu* ChangeCasePopupMenu() const { return FChangeCaseMenu; }

    // The find-and-replace bar above the body (two rows of 41 px; the replace row only for
    // replacing). It keeps its texts and check boxes while hidden.
    void ShowFindBar(bool AWithReplace);
    void HideFindBar();
    // Finds the next or previous match in the active body and selects it; the status bar
    // says what happened.
    bool FindInBody(bool AForward);
    bool FindInMarkupText(bool AForward);
    int ReplaceAllInMarkupText(const QString& ASearch, const QString& AReplacement);
    void ReplaceOneButtonClick();
    void ReplaceAllButtonClick();
    void FindButtonClick() { ShowFindBar(false); }
    void ReplaceButtonClick() { ShowFindBar(true); }
    QWidget* SearchPanel() const { return FSearchPanel; }
    QWidget* ReplaceRow() const { return FReplaceRow; }
    QLineEdit* SearchEdit() const { return FSearchEdit; }
    QLineEdit* ReplaceEdit() const { return FReplaceEdit; }
    QCheckBox* MatchCaseCheckBox() const { return FMatchCaseCheckBox; }
    QCheckBox* WholeWordCheckBox() const { return FWholeWordCheckBox; }
    // "Wörter zählen": words and UTF-16 characters of the body in the status bar.
    void WordCountButtonClick();
    // The current local time (dd.MM.yyyy HH:mm) and a symbol asked for replace the selection.
    void InsertDateTimeButtonClick();
    void InsertSymbolButtonClick();
    // "AutoText": the writing template dialog for the message's account; a quick part goes
    // in at the selection, a stationery frames the body at "{{body}}".
    void AutoTextButtonClick();
    // A writing template applied to the active body as AutoText does it.
    void ApplyWritingTemplate(const Domain::TWritingTemplate& ATemplate);

    // Writing assistance on "Überprüfen"; each says in the status bar what happened.
    void DictationButtonClick();
    void ReadAloudButtonClick();
    void StopReadAloudButtonClick();
    void TranslateButtonClick();
    void TextPredictionButtonClick();
    // Every misspelt word in turn through the prompt (the suggestion proposed, empty skips);
    // the answers applied last-first, in a plain-text body as one undo step. A cancelled
    // prompt replaces nothing.
    void SpellingButtonClick();
    // The spelling locale the spell checker has for the interface or the system language,
    // else "en-US" when it has that; empty for none.
    std::string DefaultSpellCheckLanguage();
    // The spell checker (Enchant by default), the interface and system language and the
    // translator's host (tests give their own).
    std::shared_ptr<Infrastructure::TSpellChecker> FSpellChecker;
    std::function<std::string()> FInterfaceLanguage;
    std::string FSystemLanguage;
    std::string FTranslatorHost;

    // The body's context menu (on both editors): enabled and checked from the active
    // editor each time it opens.
    void UpdateBodyContextMenu();
    QMenu* BodyContextMenu() const { return FBodyContextMenu; }
    QAction* BodyContextItem(const char* AName) const;
    // Replaces the selection of the active body by a text and puts the caret after it.
    void ReplaceBodySelection(const QString& AText);
    // The selected text of the active body; the whole body's text when that is blank.
    QString SelectedOrAllBodyText() const;
    QString BodyDocumentText() const;
    // "Signatur": the signature dialog in insert mode; the chosen signature goes in at the
    // caret with its pictures as inline attachments.
    void SignatureButtonClick();
    // The picture page and its command follow whether a picture is selected.
    void UpdateSelectionContextCommands();
    // Shows a dialog modally and gives its result (tests answer it themselves).
    std::function<int(QDialog& ADialog)> FExecDialog;
    // The option buttons show the message's options.
    void UpdateOptionButtons();
    // A ribbon command by its name; null for none.
    ::velRibbon::TVelRibbonButton* RibbonButton(const char* AName) const;
    // Whether a drag carries at least one existing file.
    static bool DragCarriesExistingFile(const QMimeData* AData);
    // Saves now with the status text; false when nothing was saved.
    bool StoreDraft(const std::string& AStatusText);
    // The end of an autosave written in the background.
    void DraftWritten(const std::string& AErrorText);
    // Hands the message over for sending; on failure the window stays open with the error
    // in the status bar.
    void SendButtonClick();
    // The end of a send saved in the background: hidden when handed over, else the error.
    void SendFinished(const std::string& AErrorText);
    void SaveDraftButtonClick() { StoreDraft("Entwurf gespeichert"); }

    // While the HTML body is parsed (BodyParsePending) its HTML is the loaded text and its
    // document text is empty: the commands that save or read it wait for the parse. A
    // reply's or forward's body still built on the session's worker is waited for here.
    TComposeEditorContent EditorContent() const;
    // The autosave's content: the HTML body as the editor holds it, left to the draft
    // writer to write out (EditorContent where the session saves on this thread).
    TComposeEditorContent AutoSaveContent() const;
    // What goes out: the HTML without the editor's own marks and the plain text with the
    // list and quote markers (a plain-text body as it is).
    TComposeEditorContent SendingContent() const;
    // The quoted original as the loaded message had it, kept while the user leaves the
    // quote alone; the editor's own form of it once the user edits inside it.
    // HTML or plain text: the body is converted without asking (to plain text the HTML
    // editor's document text, losing formatting and the preserved quote; to HTML the
    // markup text's e-mail HTML).
    void SetPlainTextMode(bool APlain);
    bool PlainTextMode() const { return FPlainTextMode; }
    void HtmlFormatButtonClick();
    void PlainTextFormatButtonClick();
    ::velRichEditor::TVelRichEditor* BodyEditor() const { return FBodyEditor.get(); }
    ::velRichEditor::TVelDocumentPreview* BodyPreview() const { return FBodyPreview; }
    // The body of the message into the editor, its inline pictures registered.
    void LoadBodyIntoEditors();
    void RegisterInlineAttachmentImages();
    // Inserts a waiting default signature (after showing, before every save, send and close).
    void PrepareDeferredSignature();
    void ConfigureDefaultFormatting(const std::string& AFontFamily, float AFontSize, uint32_t AFontColor)
    {
        FSession.ConfigureDefaultFormatting(AFontFamily, AFontSize, AFontColor);
    }
    QTimer* EditorFocusTimer() const { return FEditorFocusTimer; }
    void EditorFocusTimerTimer();
    void ClearPreservedQuotedHtml();
    void LoadBodyHtml(const QString& AHtml);
    void CapturePreservedQuotedHtml();
    std::string RestorePreservedQuotedHtml(const std::string& AEditedHtml) const;
    bool HasPreservedQuotedHtml() const { return FHasPreservedQuotedHtml; }
    QString StatusText() const;
    QString RibbonCaption() const;

    QComboBox* FromCombo() const { return FFromCombo; }
    TMailRecipientEdit* ToEdit() const { return FToEdit; }
    TMailRecipientEdit* CcEdit() const { return FCcEdit; }
    TMailRecipientEdit* BccEdit() const { return FBccEdit; }
    QWidget* BccRow() const { return FBccRow; }
    QLineEdit* SubjectEdit() const { return FSubjectEdit; }
    ::velRichEditor::TVelHtmlEditorSurface* BodyHtmlEditor() const { return FBodyHtmlEditor; }
    QPushButton* SendButton() const { return FSendButton; }
    ::velRibbon::TVelRibbonButton* SaveDraftButton() const { return FSaveDraftButton; }
    ::velRibbon::TVelRibbon* Ribbon() const { return FRibbon; }
    QTimer* DraftAutoSaveTimer() const { return FDraftAutoSaveTimer; }
    QWidget* AttachmentsPanel() const { return FAttachmentsPanel; }
    TVelmoraAttachmentStrip* AttachmentList() const { return FAttachmentList; }
    QPushButton* RemoveAttachmentButton() const { return FRemoveAttachmentButton; }
    ::velRibbon::TVelRibbonButton* AttachFileButton() const { return FAttachFileButton; }
    QMenu* AttachmentContextMenu() const { return FAttachmentContextMenu; }
    void SetBccVisible(bool AVisible);
    // The autosave timer's tick: saves a dirty draft once its due time has passed.
    void DraftAutoSaveTimerTimer();

    // Whether showing restores the stored placement "Compose" (the gallery keeps its size).
    bool FRestorePlacementOnShow = true;
    // The milliseconds of the last show's three phases: placing the window, filling the
    // formatting lists, refreshing the editor state (the body laid out again included).
    uint64_t FLastFormShowSizingMs = 0;
    uint64_t FLastFormShowFormatMs = 0;
    uint64_t FLastFormShowRefreshMs = 0;
    // The clock of the autosave in milliseconds (tests give their own).
    std::function<uint64_t()> FNowMs;
    // The reply's quote question (the shared prompt by default; the main window routes it
    // through its own prompts).
    std::function<bool(const std::string& ATitle, const std::string& APrompt)> FConfirm;
    // The close question; tests answer it.
    std::function<int(const std::string& ATitle, const std::string& APrompt)> FAskSaveDraft;
    // The attach command's file choice, the save-as target and the opening of a file
    // (dialogs and the desktop by default; tests give their own).
    std::function<std::vector<std::string>()> FChooseAttachmentFiles;
    std::function<std::vector<std::string>()> FChooseImageFiles;
    std::function<std::string(const std::string& AProposedName)> FChooseAttachmentSaveName;
    std::function<void(const std::string& AFileName, Infrastructure::TFileExecutionPolicy APolicy)> FOpenFile;
    // The text prompt of the delay and reply-to options, the error display and the zone
    // the delay is entered in (the shared prompts and the machine's zone by default).
    std::function<bool(const std::string& ATitle, const std::string& APrompt, std::string& AValue)> FPromptText;
    std::function<void(const std::string& ATitle, const std::string& AText)> FShowError;
    Domain::TTimeZone FTimeZone = Domain::TTimeZone::Host();
    // Where the stored message goes (the main window's status and view).
    void SetOnStored(TComposeStoredEvent AEvent) { FSession.OnStored = std::move(AEvent); }
    void SetOnSubmit(TComposeSubmitEvent AEvent) { FSession.OnSubmit = std::move(AEvent); }

    // Self-tests run by the main window on a test profile. Each writes its stages to
    // FSelfTestStageFile (when set) and reports a failure as a detail text instead of
    // raising. The editor input run calls the editor command run halfway.
    bool RunEditorInputSmoke(const std::string& AToken, std::string& ADetails);
    bool RunEditorDomSmoke(std::string& ADetails);
    bool RunReplyPerformanceSmoke(const Domain::TMailMessage& AOriginal, int64_t AMaximumMs, std::string& ADetails);
    std::string FSelfTestStageFile;
    // Each stage a self-test begins, after it was written to the stage file (tests watch the order).
    std::function<void(const std::string& AStage)> FOnSelfTestStage;
    void WriteSelfTestStage(std::string_view AStage);
    // Where the reply self-test saves its screenshot of the window (none when empty).
    std::string FSelfTestScreenshotFile;
    // The window's key adapter: a key code and a character with a shift state, routed
    // as a key press to the focused control; consumed when both come back as zero.
    bool DispatchWindowKey(uint16_t& AKey, char16_t& AChar, uint16_t AShift);
    // A key code or a character for the body editor's text input; true when consumed.
    bool DispatchBodyTextInput(uint16_t& AKey, char16_t& AChar);
    // Stand-ins a test puts in front of the body's text input, the window's key adapter
    // and the bold toggle of the self-tests; empty means the real operation.
    std::function<bool(uint16_t& AKey, char16_t& AChar)> FSelfTestBodyInput;
    std::function<bool(uint16_t& AKey, char16_t& AChar)> FSelfTestWindowKey;
    std::function<bool()> FSelfTestToggleBold;
    // What the reply self-test reads as the editor's HTML, given the real one.
    std::function<std::string(const std::string& AHtml)> FSelfTestEditedHtml;
    // The last reply self-test's dispatch time of each typed character, in microseconds.
    std::vector<int64_t> FLastReplySmokeDispatchUs;
    // The reply self-test's stopwatch in microseconds (steady_clock when empty).
    std::function<int64_t()> FSelfTestClockUs;
    // The reply self-test's judgement of the typing figures, which the viewport measures on
    // its own clock (AreReplyTypingLimitsMet when empty).
    std::function<bool(const TReplyTypingFigures& AFigures, std::string& ADetails)> FSelfTestTypingLimits;
    // The message's fields from the editors, as saving does it.
    void UpdateMessageFromEditors() { FSession.UpdateMessageFromEditors(EditorContent()); }
    bool IsHtmlBodyMode() const { return !FPlainTextMode; }
    // A picture by its address (no local file) at the selection of the HTML body.
    bool InsertHtmlImage(const QString& ASource, const QString& AAltText);
    bool HtmlEditorHasFocus() const;

    void RefreshLocalization() override;
    // Ctrl+S, Ctrl+Enter and Escape; true when the key was used.
    bool FormKeyDown(int AKey, Qt::KeyboardModifiers AModifiers);
    // The header's Tab order: true when the focus moved.
    bool HandleHeaderTab(QWidget* AControl, bool ABackwards);

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;
    void reject() override;

private:
    void RetryAfterHeldKeys(bool& APending, std::function<void()> ACommand);
    // Whether the HTML body loaded last is still parsed on the worker: its text is not yet
    // known, so whatever reads it (a save, the find, the word count, a template) waits.
    bool BodyParsePending() const;
    // ACommand once the body is parsed (the latest one asked for meanwhile), the status
    // telling why it waits.
    void AfterBodyParse(std::function<void()> ACommand);
    // Whether closing has changes to ask about or save.
    bool HasChangesToSettle() const;
    void TakeHeaderContent(TComposeEditorContent& AContent) const;
    bool SettleChanges();
    void LoadMessageIntoForm();
    // The body of the reply or forward built on the session's worker is there.
    void QuoteReady();
    void SetBodyBackgroundLayout();
    void MarkDraftDirty();
    void UpdateCaption();
    void UpdateBodyEditorVisibility();
    void UpdateFormatButtons();
    void SetStatus(const QString& AText);
    // Files dropped on the window or one of its parts; true when the event was a drag.
    bool HandleFileDrag(QEvent* AEvent);
    void FocusBody();
    void BuildRecipientPanels(QVBoxLayout* ARoot, QWidget* AHeader);
    TVelAddressBookDialog* AddressBookDialog();
    int ExecDialog(QDialog& ADialog);
    void MoveCaretToBodyStart();
    QWidget* FocusedHeaderControl() const;
    // Disables the window's commands and editors while a send is saved.
    void ShowSendRunning(bool ARunning);

    TVelComposeSession FSession;
    bool FLoading = false;
    bool FPendingBodyFocus = false;
    // A send asked for while the body still held keys typed during its layout: it runs once
    // they are in the body.
    bool FSendAfterHeldKeys = false;
    bool FCloseAfterHeldKeys = false;
    bool FAnotherMessagePending = false;
    std::function<void()> FAnotherMessageAfterHeldKeys;
    bool FCloseBeforeGoingOnPending = false;
    std::function<void()> FGoOnAfterClose;
    bool FFormatAfterHeldKeys = false;
    bool FAfterBodyParsePending = false;
    // A save by hand asked for while the body was parsed.
    bool FDraftAfterBodyParse = false;
    std::function<void()> FAfterBodyParse;
    // A look at the format commands is due while the long body is laid out.
    bool FFormatLookPending = false;
    bool FHasPreservedQuotedHtml = false;
    bool FPlainTextMode = false;
    float FBodyLoadedWidth = -1.0f;
    std::unique_ptr<TComposeMarkupBuffer> FBodyBuffer;
    std::unique_ptr<::velRichEditor::TVelRichEditor> FBodyEditor;
    ::velRichEditor::TVelDocumentPreview* FBodyPreview = nullptr;
    std::string FPreservedQuotedHtml;
    std::string FQuotedHtmlEditingBaseline;
    // The status bar shows "Bereit", which follows the language.
    bool FStatusReady = true;
    QComboBox* FFromCombo = nullptr;
    TMailRecipientEdit* FToEdit = nullptr;
    TMailRecipientEdit* FCcEdit = nullptr;
    TMailRecipientEdit* FBccEdit = nullptr;
    QWidget* FBccRow = nullptr;
    QLineEdit* FSubjectEdit = nullptr;
    ::velRichEditor::TVelHtmlEditorSurface* FBodyHtmlEditor = nullptr;
    QPushButton* FSendButton = nullptr;
    ::velRibbon::TVelRibbonButton* FSaveDraftButton = nullptr;
    ::velRibbon::TVelRibbonLayout* FWindowLayout = nullptr;
    ::velRibbon::TVelRibbon* FRibbon = nullptr;
    ::velRibbon::TVelRibbonStatusBar* FStatusBar = nullptr;
    std::vector<std::pair<::velRibbon::TVelRibbonPage*, const char*>> FRibbonPages;
    std::vector<std::pair<QWidget*, const char*>> FRibbonGroups;
    std::vector<std::pair<::velRibbon::TVelRibbonButton*, const char*>> FRibbonButtons;
    QTimer* FDraftAutoSaveTimer = nullptr;
    QTimer* FEditorFocusTimer = nullptr;
    ::velRibbon::TVelRibbonButton* FAttachFileButton = nullptr;
    QWidget* FAttachmentsPanel = nullptr;
    QPushButton* FRemoveAttachmentButton = nullptr;
    TVelmoraAttachmentStrip* FAttachmentList = nullptr;
    QMenu* FAttachmentContextMenu = nullptr;
    QAction* FOpenAttachmentItem = nullptr;
    QAction* FSaveAttachmentAsItem = nullptr;
    QAction* FCopyAttachmentPathItem = nullptr;
    QAction* FRemoveAttachmentItem = nullptr;
    std::vector<std::pair<QLabel*, const char*>> FDesignLabels;
    TMailRecipientEdit* FActiveRecipientEdit = nullptr;
    std::vector<Application::TRecipientSuggestion> FRecipientSuggestions;
    // While set (the editor self-test), it adds to the history's suggestions for a prefix
    // what the run suggests without writing it into the profile's recipient history.
    std::function<void(const std::string& APrefix, std::vector<Application::TRecipientSuggestion>& ASuggestions)> FRecipientSuggestionExtra;
    bool FUpdatingRecipientSuggestion = false;
    QFrame* FRecipientSuggestionPopup = nullptr;
    QListWidget* FRecipientSuggestionList = nullptr;
    ::velRichEditor::TVelHtmlTableSizePicker* FTableSizePicker = nullptr;
    velRibbon::TVelRibbonPopupMenu* FTableMenu = nullptr;
    velRibbon::TVelRibbonPopupMenu* FTableSizeMenu = nullptr;
    std::vector<velRibbon::TVelRibbonButton*> FTableMenuItems;
    std::vector<std::pair<velRibbon::TVelRibbonButton*, ::velRichEditor::TVelHtmlTableCommand>> FTableCommandItems;
    std::vector<velRibbon::TVelRibbonButton*> FTableWidthItems;
    QFrame* FMailTipsPanel = nullptr;
    QLabel* FMailTipsTitle = nullptr;
    QLabel* FMailTipsText = nullptr;
    TVelAddressBookDialog* FOwnAddressBook = nullptr;
    // Formatting: set while the ribbon is refreshed or a list filled, so that the combo
    // boxes' change events do not format the body again.
    bool FUpdatingFormatControls = false;
    uint64_t FEditorUiRefreshDueTick = 0;
    uint64_t FEditorStateRefreshCount = 0;
    QTimer* FEditorUiRefreshTimer = nullptr;
    QComboBox* FFontNameCombo = nullptr;
    QComboBox* FFontSizeCombo = nullptr;
    QComboBox* FMessageFontNameCombo = nullptr;
    QComboBox* FMessageFontSizeCombo = nullptr;
    QComboBox* FParagraphSpacingCombo = nullptr;
    velRibbon::TVelRibbonPopupMenu* FListFormatMenu = nullptr;
    velRibbon::TVelRibbonPopupMenu* FParagraphStyleMenu = nullptr;
    velRibbon::TVelRibbonPopupMenu* FChangeCaseMenu = nullptr;
    QWidget* FSearchPanel = nullptr;
    QWidget* FReplaceRow = nullptr;
    QLineEdit* FSearchEdit = nullptr;
    QLineEdit* FReplaceEdit = nullptr;
    QCheckBox* FMatchCaseCheckBox = nullptr;
    QCheckBox* FWholeWordCheckBox = nullptr;
    std::vector<std::pair<QWidget*, const char*>> FFindBarTexts;
    void BuildFindBar(QVBoxLayout* ARoot);
    void RefreshFindBarLocalization();
    // Enter, Shift+Enter and Escape in the bar's two edits; true when used.
    bool HandleFindBarKey(QObject* AEdit, QKeyEvent* AKey);
    QMenu* FBodyContextMenu = nullptr;
    std::vector<std::pair<QAction*, const char*>> FBodyContextItems;
    void BuildBodyContextMenu();
    void ShowBodyContextMenu(const QPoint& AGlobal);
    void BuildFormatCommands();
    void RefreshCommandPictures();
    QObject* FCommandPictures = nullptr;
    // The common shape of a command: the HTML or the markup operation, then the refresh and
    // the focus.
    void RunFormatCommand(const std::function<void()>& AHtml, const std::function<void()>& AMarkup);
    // A command that only formats: the HTML operation, nothing in a plain-text body.
    void RunHtmlFormatCommand(const std::function<void()>& AHtml);
    void ApplyLineHeightStep(int ADelta);
    void ToggleParagraphStyle(int AStyle);
    void SetChecked(const char* AName, bool AChecked);
    void SetEnabled(const char* AName, bool AEnabled);
};

}
