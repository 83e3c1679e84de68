// The compose window's editor input self-test: typing, a physical space, Enter, bold and
// undo in the HTML body, the message built from the editors, the header's Tab order and
// a recipient suggestion accepted with Tab. Halfway it runs the editor command self-test.

#include "Application/Compose/ComposeService.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerKeys.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Views/MailRecipientEdit.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

namespace Velmora::UI {

namespace {

// The Qt key of a key code (Enter, Tab, a blank, Escape) or of a typed character.
int EditorSmokeQtKey(uint16_t AKey, char16_t AChar)
{
    // The key code is looked at before the character, so a physical space sent as code 32 with no
    // character still gives Key_Space. A code not listed here falls through to the character.
    switch (AKey) {
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 32: return Qt::Key_Space;
    default: break;
    }
    // A Tab or Enter may come as a character with key code 0. The step from Cc to the subject does
    // this: (0, '\t') must give the same key as (9, 0).
    if (AChar == u'\t')
        return Qt::Key_Tab;
    if (AChar == u'\r')
        return Qt::Key_Return;
    const QChar character(AChar);
    // Qt's key values for Latin letters are their upper-case codes, so 't' and 'T' both give 0x54,
    // Qt::Key_T. A character outside ASCII gives 0 and is carried by the event's text alone.
    if (character.isLetterOrNumber() && AChar < 0x80)
        return character.toUpper().unicode();
    return 0;
}

// The name and address together make the text expected in the To field after Tab. The typed prefix
// "compose.auto" is matched against the address, not the name.
const char* const EditorSmokeAutocompleteName = "Compose Autocomplete";
const char* const EditorSmokeAutocompleteAddress = "compose.autocomplete@smoke.example.test";

}

// Reports the stage about to run. The file is replaced each time rather than appended to, so after
// a run that stops short it names the last stage entered.
void TVelComposeForm::WriteSelfTestStage(std::string_view AStage)
{
    // A path of nothing but blanks counts as no path. The callback below does not depend on the
    // file and is told the stage either way.
    const std::string file = Core::TrimCopy(FSelfTestStageFile);
    if (!file.empty())
        Infrastructure::StorageFiles::ReplaceFileContents(file, "\xEF\xBB\xBF" + std::string(AStage));
    if (FOnSelfTestStage)
        FOnSelfTestStage(std::string(AStage));
}

bool TVelComposeForm::HtmlEditorHasFocus() const
{
    // The focus is often on a child such as the viewport's canvas and not on the editor itself, so
    // descendants count too.
    QWidget* focused = QApplication::focusWidget();
    return focused != nullptr && (focused == FBodyHtmlEditor || FBodyHtmlEditor->isAncestorOf(focused));
}

bool TVelComposeForm::DispatchBodyTextInput(uint16_t& AKey, char16_t& AChar)
{
    // A hook, when set, takes the place of the real input route and its answer is passed on
    // unchanged. Key and character go by reference, so whoever handles them can alter them.
    if (FSelfTestBodyInput)
        return FSelfTestBodyInput(AKey, AChar);
    return HtmlViewer::DispatchTextInput(*FBodyHtmlEditor->Viewport(), AKey, AChar, 0);
}

// Sends a key press to the focused widget of this window, the way Enter and Tab arrive, while
// DispatchBodyTextInput goes straight to the editor's viewport. A hook set for window keys gets no
// modifier state.
bool TVelComposeForm::DispatchWindowKey(uint16_t& AKey, char16_t& AChar, uint16_t AShift)
{
    if (FSelfTestWindowKey)
        return FSelfTestWindowKey(AKey, AChar);
    const int key = EditorSmokeQtKey(AKey, AChar);
    Qt::KeyboardModifiers modifiers;
    if ((AShift & HtmlViewer::ssShift) != 0)
        modifiers |= Qt::ShiftModifier;
    if ((AShift & HtmlViewer::ssCtrl) != 0)
        modifiers |= Qt::ControlModifier;
    if ((AShift & HtmlViewer::ssAlt) != 0)
        modifiers |= Qt::AltModifier;
    // A character wins as the event's text. Without one, Enter and Tab still get their control
    // character, and other key codes travel with empty text.
    QString text;
    if (AChar != 0)
        text = QString(QChar(AChar));
    else if (AKey == 13)
        text = QStringLiteral("\r");
    else if (AKey == 9)
        text = QStringLiteral("\t");
    // The focus can be nowhere or in another window of the program. The form itself then gets the
    // key, so the test does not type into a foreign widget.
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr || (target != this && !isAncestorOf(target)))
        target = this;
    // sendEvent delivers at once and does not take ownership, so the event may live on the stack
    // and a focus change made by Tab can be read as soon as the call returns.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    const bool handled = QApplication::sendEvent(target, &press);
    if (!(handled && press.isAccepted()))
        return false;
    // Zero in both tells the caller that the key is used up. An unhandled key leaves them as they
    // were.
    AKey = 0;
    AChar = 0;
    return true;
}

// Runs the stages in order and stops at the first failure, with a short code in ADetails; success
// leaves ADetails empty. The stages share one editor and one focus, so each relies on the state
// the one before it left.
bool TVelComposeForm::RunEditorInputSmoke(const std::string& AToken, std::string& ADetails)
{
    ADetails.clear();
    auto stage = [this](std::string_view AStage) { WriteSelfTestStage(AStage); };
    auto documentText = [this] { return QString::fromStdString(FBodyHtmlEditor->GetDocumentText()); };
    auto withText = [&](const char* ACode) { return std::string(ACode) + documentText().toStdString(); };
    // The dispatcher takes its arguments by reference and may clear them, so local copies are
    // handed over. windowKey below does the same.
    auto dispatchChar = [this](char16_t AChar) {
        uint16_t key = 0;
        char16_t character = AChar;
        return DispatchBodyTextInput(key, character);
    };
    auto windowKey = [this](uint16_t AKey, char16_t AChar) {
        uint16_t key = AKey;
        char16_t character = AChar;
        return DispatchWindowKey(key, character, 0);
    };

    // Every text contains the empty string, so without a token the later search for it would pass
    // without proving anything.
    if (AToken.empty()) {
        ADetails = "EMPTY_TOKEN";
        return false;
    }
    stage("INITIAL_FOCUS");
    // The form must be opened with the focus already in To; the test does not set it here.
    if (FocusedHeaderControl() != FToEdit) {
        ADetails = "INITIAL_TO_FOCUS";
        return false;
    }

    stage("RESET_EDITOR");
    {
        // The guard puts back the earlier value instead of plain false, so a load that was already
        // under way keeps its flag.
        const bool wasLoading = FLoading;
        FLoading = true;
        auto restoreLoading = qScopeGuard([&] { FLoading = wasLoading; });
        FPlainTextMode = false;
        LoadBodyHtml(QStringLiteral("<p></p>"));
        stage("RESET_EDITOR_LOADED");
        UpdateBodyEditorVisibility();
        stage("RESET_EDITOR_VISIBLE");
    }
    auto& model = FBodyHtmlEditor->DocumentModel();
    std::vector<HtmlViewer::THtmlNode*> nodes;
    if (model.HasDocument())
        nodes = model.Document()->EditableTextNodes();
    // An empty paragraph must offer exactly one place to type. A missing document also ends here,
    // as TEXT_NODE_COUNT_0.
    if (nodes.size() != 1) {
        ADetails = "TEXT_NODE_COUNT_" + std::to_string(nodes.size());
        return false;
    }
    const uint64_t node = nodes.front()->NodeId;
    // Start and end are the same point, offset 0 of the single text node, which makes the
    // selection a caret. Typing needs the caret set and the text input active.
    if (!FBodyHtmlEditor->SetSelectionSourceRange({ node, 0, node, 0 })
        || !HtmlViewer::ActivateTextInput(*FBodyHtmlEditor->Viewport())) {
        ADetails = "FOCUS";
        return false;
    }

    stage("TYPE_TOKEN");
    const QString token = QString::fromStdString(AToken);
    // The token goes in by UTF-16 unit, so a character outside the basic plane takes two calls.
    // The code counts from 1: INPUT_3 means the third unit was refused.
    for (int i = 0; i < token.size(); ++i)
        if (!dispatchChar(token[i].unicode())) {
            ADetails = "INPUT_" + std::to_string(i + 1);
            return false;
        }
    if (!documentText().contains(token)) {
        ADetails = withText("MIRROR=");
        return false;
    }
    {
        // The space arrives as key code 32 with no character, unlike the token's letters, so this
        // covers the key-code route.
        uint16_t key = 32;
        char16_t character = 0;
        if (!DispatchBodyTextInput(key, character)) {
            ADetails = "PHYSICAL_SPACE";
            return false;
        }
    }
    // The S shows where the space went and that the caret moved past it: the token "abc" must now
    // read "abc S".
    if (!dispatchChar(u'S') || !documentText().contains(token + QStringLiteral(" S"))) {
        ADetails = withText("PHYSICAL_SPACE_POSITION=");
        return false;
    }

    stage("TYPE_PARAGRAPH");
    if (!windowKey(13, 0)) {
        ADetails = "ENTER";
        return false;
    }
    // A paragraph break reads as CR LF in the document text, so an X typed after Enter must
    // directly follow that pair.
    if (!dispatchChar(u'X') || !documentText().contains(QStringLiteral("\r\nX"))) {
        ADetails = withText("ENTER_POSITION=");
        return false;
    }

    stage("FORMAT_SELECTION");
    FBodyHtmlEditor->SelectAll();
    bool result = false;
    {
        HtmlViewer::THtmlTextSourceRange selection;
        QString selected;
        // A caret also yields a valid source range, so start and end are compared as well. With
        // both equal, the string stays empty and the stage fails.
        if (FBodyHtmlEditor->TryGetSelectionSourceRange(selection)
            && !(selection.StartNodeId == selection.EndNodeId && selection.StartTextOffset == selection.EndTextOffset))
            selected = documentText();
        if (selected.isEmpty()) {
            ADetails = withText("SELECTION=");
            return false;
        }
    }
    const bool bold = FSelfTestToggleBold ? FSelfTestToggleBold() : FBodyHtmlEditor->ToggleSelectionInlineFormat(HtmlViewer::heifBold);
    if (!bold) {
        ADetails = "BOLD_REJECTED";
        return false;
    }
    const QString formatted = FBodyHtmlEditor->EditedHtml().toLower();
    // Bold may be written as a strong element or as a style, with or without a blank after the
    // colon. A miss does not return here: the round trip still runs, and the run ends after the
    // DOM stage with these details kept.
    if (formatted.contains(QStringLiteral("<strong>")) || formatted.contains(QStringLiteral("font-weight:bold"))
        || formatted.contains(QStringLiteral("font-weight: bold")))
        result = true;
    else
        ADetails = withText("FORMAT=") + "|" + formatted.toStdString();

    stage("FORMAT_REFRESH");
    // The controls are refreshed both with the bold in place and after the undo, so both states
    // pass through RefreshEditorState.
    RefreshEditorState();
    FBodyHtmlEditor->Undo();
    RefreshEditorState();

    stage("AUTHORITATIVE_ROUNDTRIP");
    {
        // The message takes the editor's HTML (with a preserved quote put back) and the
        // editor's document text; the transport document is made from it when sending.
        const std::string expectedHtml = EditorContent().BodyHtml;
        // The expected HTML was read before this call, so the comparison does not depend on what
        // the update does to the editors.
        UpdateMessageFromEditors();
        const Domain::TMailMessage& message = FSession.Message();
        // The token is searched for in raw HTML, so it must be one that HTML writes unchanged,
        // such as plain letters and digits.
        if (message.BodyHtml != expectedHtml || message.BodyText != BodyDocumentText().toStdString()
            || message.BodyHtml.find(AToken) == std::string::npos) {
            ADetails = "AUTHORITATIVE_ROUNDTRIP";
            return false;
        }
    }

    stage("DOM_SMOKE");
    if (result) {
        ADetails.clear();
        std::string domDetails;
        // The inner test reports its own code, which gets a prefix here: LINK_SELECTION becomes
        // DOM_LINK_SELECTION.
        if (!RunEditorDomSmoke(domDetails)) {
            ADetails = "DOM_" + domDetails;
            result = false;
        }
    }
    if (!result) {
        stage("DONE");
        return false;
    }

    stage("TAB_NAVIGATION");
    // The inner test clears the document when it ends, so a fresh paragraph is loaded for the
    // focus to land in.
    LoadBodyHtml(QStringLiteral("<p style=\"margin:0;line-height:1.18\"></p>"));
    UpdateBodyEditorVisibility();
    // With Bcc shown there would be another recipient field in the header. Hiding it fixes the
    // order the next steps expect: From, To, Cc, subject, body.
    SetBccVisible(false);
    FFromCombo->setFocus(Qt::OtherFocusReason);
    if (!windowKey(9, 0) || FocusedHeaderControl() != FToEdit) {
        ADetails = "TAB_FROM_TO";
        return false;
    }
    if (!windowKey(9, 0) || FocusedHeaderControl() != FCcEdit) {
        ADetails = "TAB_TO_CC";
        return false;
    }
    if (!windowKey(0, u'\t') || QApplication::focusWidget() != FSubjectEdit) {
        ADetails = "TAB_CC_SUBJECT";
        return false;
    }
    // The canvas must exist before its pointer is taken, because the last Tab is checked against
    // that very widget and not against the editor around it.
    FBodyHtmlEditor->Viewport()->EnsureCanvas();
    QWidget* bodyInput = FBodyHtmlEditor->Viewport()->Canvas();
    HtmlViewer::THtmlViewerCanvasInput* textInput = nullptr;
    if (!HtmlViewer::TryGetTextInput(*FBodyHtmlEditor->Viewport(), textInput) || bodyInput == nullptr
        || !FBodyHtmlEditor->isAncestorOf(bodyInput)) {
        ADetails = "TAB_BODY_INPUT_REFERENCE";
        return false;
    }
    FSubjectEdit->ensurePolished();
    FSubjectEdit->setFocus(Qt::OtherFocusReason);
    if (FocusedHeaderControl() != FSubjectEdit) {
        ADetails = "TAB_SUBJECT_PRESENTATION_FOCUS";
        return false;
    }
    if (!windowKey(9, 0) || QApplication::focusWidget() != bodyInput) {
        ADetails = "TAB_SUBJECT_BODY";
        return false;
    }
    // The reloaded paragraph is empty, so a single T in the text proves that a key sent to the
    // focused widget reached the body.
    if (!windowKey(0, u'T') || !documentText().contains(QLatin1Char('T'))) {
        ADetails = withText("TAB_SUBJECT_BODY_INPUT=");
        return false;
    }
    FBodyHtmlEditor->Undo();

    stage("RECIPIENT_AUTOCOMPLETE");
    const std::string recipient = std::string(EditorSmokeAutocompleteName) + " <" + EditorSmokeAutocompleteAddress + ">";
    // The run's made-up recipient is suggested first, before what the profile's recipient
    // history suggests: the history (the user's own, when the program runs the test) gets
    // nothing of it.
    FRecipientSuggestionExtra = [](const std::string& APrefix, std::vector<Application::TRecipientSuggestion>& ASuggestions) {
        if (!Core::AsciiStartsWithIgnoreCase(EditorSmokeAutocompleteAddress, APrefix))
            return;
        // The same address from the history is taken out first, in whatever case it is written, so
        // the inserted entry cannot appear twice and upset the count of one.
        std::erase_if(ASuggestions, [](const Application::TRecipientSuggestion& AEach) {
            return Core::AsciiEqualsIgnoreCase(AEach.Address, EditorSmokeAutocompleteAddress);
        });
        ASuggestions.insert(ASuggestions.begin(), { EditorSmokeAutocompleteName, EditorSmokeAutocompleteAddress, 1, {} });
    };
    // The destructor removes the suggestion source on every way out from here on, including the
    // failure returns below, so later typing in the window is not offered the made-up recipient.
    struct TSourceEnd {
        TVelComposeForm* Form;
        ~TSourceEnd() { Form->FRecipientSuggestionExtra = nullptr; }
    } sourceEnd { this };
    FToEdit->Editor()->setFocus(Qt::OtherFocusReason);
    FToEdit->SetPendingText("compose.auto");
    // The caret goes behind the 12 characters of the pending text, as if they had just been typed.
    // The suggestions are then asked for directly.
    FToEdit->SetCaretPosition(static_cast<int>(FToEdit->PendingText().size()));
    UpdateRecipientSuggestions(FToEdit);
    if (FRecipientSuggestionPopup == nullptr || !FRecipientSuggestionPopup->isVisible() || FRecipientSuggestionList->count() != 1
        || FRecipientSuggestionList->currentRow() != 0) {
        ADetails = "RECIPIENT_POPUP";
        return false;
    }
    // One Tab has to do three things: accept the current row, close the popup and move on to Cc.
    // The text is compared in full, name and angle brackets included.
    if (!windowKey(9, 0) || FRecipientSuggestionPopup->isVisible() || FToEdit->Text() != recipient
        || FocusedHeaderControl() != FCcEdit) {
        ADetails = "RECIPIENT_ACCEPT_TAB";
        return false;
    }
    stage("DONE");
    return true;
}

}
