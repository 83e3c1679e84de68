// The compose window's focus and keyboard: the body's focus, the order of the header
// fields under Tab, the window's shortcuts and the events it watches on its controls.

#include "UI/Compose/ComposeForm.h"

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Views/MailRecipientEdit.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace Velmora::UI {

// Moves the focus between the header fields and the body and turns key presses into window
// commands. Keys reach FormKeyDown on two paths: eventFilter takes them before a watched control
// does, and keyPressEvent takes those the controls left over. Tab in the header runs through
// FocusedHeaderControl and HandleHeaderTab, and leaves the subject by FocusBody. FPendingBodyFocus
// and FEditorFocusTimer belong together: the flag asks for the body's focus, and the timer grants
// it once the window is visible and loaded. FPlainTextMode decides which of the two body editors
// is meant.
void TVelComposeForm::EditorFocusTimerTimer()
{
    // Stopped first, so one start gives one run. The return below leaves FPendingBodyFocus set,
    // and the request waits for the next start of the timer.
    FEditorFocusTimer->stop();
    if (!isVisible() || FLoading)
        return;
    PrepareDeferredSignature();
    if (FPendingBodyFocus) {
        FPendingBodyFocus = false;
        if (!FBodyHtmlEditor->hasFocus())
            FocusBody();
    }
}

void TVelComposeForm::MoveCaretToBodyStart()
{
    if (FPlainTextMode) {
        // Start 0 with length 0 is an empty selection: a bare caret before the first character.
        FBodyEditor->SetSelection(0, 0);
        return;
    }
    // A body still parsed takes the caret once it is there.
    FBodyHtmlEditor->SelectDocumentStart();
}

void TVelComposeForm::FocusBody()
{
    if (FPlainTextMode) {
        // In plain text mode the preview takes the keys, although the text and its selection
        // belong to FBodyEditor.
        FBodyPreview->setFocus(Qt::OtherFocusReason);
        FBodyPreview->ActivateEditing();
        return;
    }
    // The body takes keys only with a caret; without one it goes to the start.
    ::velRichEditor::THtmlTextSourceRange selection;
    if (!FBodyHtmlEditor->TryGetSelectionSourceRange(selection))
        MoveCaretToBodyStart();
    // The canvas is made sure of first, because the next line uses its pointer at once.
    FBodyHtmlEditor->Viewport()->EnsureCanvas();
    FBodyHtmlEditor->Viewport()->Canvas()->setFocus(Qt::OtherFocusReason);
}

// Gives the header field that has the focus itself or holds the focused widget. The second case is
// needed for the recipient fields, whose inner Editor has the focus. Elsewhere, as in the body,
// the result is nullptr.
QWidget* TVelComposeForm::FocusedHeaderControl() const
{
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr)
        return nullptr;
    for (QWidget* control : std::initializer_list<QWidget*> { FSubjectEdit, FBccEdit, FCcEdit, FToEdit, FFromCombo })
        if (control == focused || control->isAncestorOf(focused))
            return control;
    return nullptr;
}

// Returns true when it moved the focus; on false the caller lets the key run on. Shift+Tab in the
// sender box is such a case, as nothing comes before it.
bool TVelComposeForm::HandleHeaderTab(QWidget* AControl, bool ABackwards)
{
    auto focusEdit = [](TMailRecipientEdit* AEdit) { AEdit->Editor()->setFocus(Qt::TabFocusReason); };
    const bool bcc = FBccEdit->isVisible();
    if (!ABackwards) {
        if (AControl == FFromCombo)
            focusEdit(FToEdit);
        else if (AControl == FToEdit)
            focusEdit(FCcEdit);
        else if (AControl == FCcEdit) {
            // A hidden Bcc field is stepped over: Cc goes straight to the subject, and the way
            // back below mirrors this.
            if (bcc)
                focusEdit(FBccEdit);
            else
                FSubjectEdit->setFocus(Qt::TabFocusReason);
        } else if (AControl == FBccEdit)
            FSubjectEdit->setFocus(Qt::TabFocusReason);
        else if (AControl == FSubjectEdit) {
            // The body is focused at once, and the timer repeats it if the editor does not have
            // the focus by then.
            FPendingBodyFocus = true;
            FocusBody();
            FEditorFocusTimer->start();
        } else
            return false;
        return true;
    }
    if (AControl == FToEdit)
        FFromCombo->setFocus(Qt::BacktabFocusReason);
    else if (AControl == FCcEdit)
        focusEdit(FToEdit);
    else if (AControl == FBccEdit)
        focusEdit(FCcEdit);
    else if (AControl == FSubjectEdit) {
        if (bcc)
            focusEdit(FBccEdit);
        else
            focusEdit(FCcEdit);
    } else
        return false;
    return true;
}

// True means the key is used up; both callers pass the key on when it is false.
bool TVelComposeForm::FormKeyDown(int AKey, Qt::KeyboardModifiers AModifiers)
{
    const bool ctrl = AModifiers.testFlag(Qt::ControlModifier);
    if (ctrl && AKey == Qt::Key_S) {
        StoreDraft("Entwurf gespeichert");
        return true;
    }
    if (ctrl && (AKey == Qt::Key_Return || AKey == Qt::Key_Enter)) {
        SendButtonClick();
        return true;
    }
    // Ctrl+F finds, Ctrl+H replaces, F3 and Shift+F3 find again once the bar is open.
    if (ctrl && (AKey == Qt::Key_F || AKey == Qt::Key_H) && !AModifiers.testFlag(Qt::AltModifier)) {
        ShowFindBar(AKey == Qt::Key_H);
        return true;
    }
    if (AKey == Qt::Key_F3 && !ctrl && !AModifiers.testFlag(Qt::AltModifier)) {
        if (FSearchPanel->isVisible())
            FindInBody(!AModifiers.testFlag(Qt::ShiftModifier));
        else
            ShowFindBar(false);
        return true;
    }
    // Escape takes one layer at a time: an open find bar first, the window with the next press.
    if (AKey == Qt::Key_Escape && (AModifiers & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (FSearchPanel->isVisible())
            HideFindBar();
        else
            close();
        return true;
    }
    return false;
}

// Plain Escape ends in close() through FormKeyDown and so does not reach QDialog, which would call
// reject() for it.
void TVelComposeForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (FormKeyDown(AEvent->key(), AEvent->modifiers())) {
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

// The order of the key branches is the order of precedence: the suggestion list, the find bar,
// Tab, then the window. An Escape in a recipient field therefore closes an open list and leaves
// the window open.
bool TVelComposeForm::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AObject == FBodyHtmlEditor->Viewport()->Canvas() && HandleFileDrag(AEvent))
        return true;
    if (AEvent->type() == QEvent::ContextMenu && (AObject == FBodyHtmlEditor->Viewport()->Canvas() || AObject == FBodyPreview)) {
        ShowBodyContextMenu(static_cast<QContextMenuEvent*>(AEvent)->globalPos());
        return true;
    }
    if (AEvent->type() == QEvent::MouseButtonRelease && qobject_cast<QLabel*>(AObject) != nullptr) {
        const QString name = AObject->objectName();
        if (name == QLatin1String("ToLabel") || name == QLatin1String("CcLabel") || name == QLatin1String("BccLabel")) {
            AddressBookButtonClick();
            return true;
        }
    }
    TMailRecipientEdit* recipientEdit = nullptr;
    for (TMailRecipientEdit* edit : { FToEdit, FCcEdit, FBccEdit })
        if (AObject == edit->Editor())
            recipientEdit = edit;
    // A field that loses the focus hides the list only if it is still the active one; otherwise it
    // would clear the field that has just become active.
    if (recipientEdit != nullptr && AEvent->type() == QEvent::FocusIn)
        FActiveRecipientEdit = recipientEdit;
    else if (recipientEdit != nullptr && AEvent->type() == QEvent::FocusOut && recipientEdit == FActiveRecipientEdit)
        HideRecipientSuggestions();
    if (AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (recipientEdit != nullptr && HandleRecipientSuggestionKey(recipientEdit, key))
            return true;
        if ((AObject == FSearchEdit || AObject == FReplaceEdit) && HandleFindBarKey(AObject, key))
            return true;
        // Shift is masked because Shift+Tab arrives as Backtab with Shift set; Ctrl+Tab still
        // fails the test.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && modifiers == Qt::NoModifier) {
            if (QWidget* control = FocusedHeaderControl();
                control && HandleHeaderTab(control, key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier)))
                return true;
        }
        // The window's shortcuts come before the control's own handling of the key.
        const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
        // A listed key that FormKeyDown declines, such as Ctrl+F3, returns false and goes on to
        // the control.
        if ((ctrl && (key->key() == Qt::Key_S || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_F
                || key->key() == Qt::Key_H))
            || key->key() == Qt::Key_F3
            || (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && !key->modifiers().testFlag(Qt::ShiftModifier)))
            return FormKeyDown(key->key(), key->modifiers());
    } else if (AEvent->type() == QEvent::ShortcutOverride) {
        // Tab must not move the focus through Qt's chain; Enter in the body is the editor's.
        auto* key = static_cast<QKeyEvent*>(AEvent);
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which the Tab
        // branch above then handles.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            AEvent->accept();
    }
    return QDialog::eventFilter(AObject, AEvent);
}

}
