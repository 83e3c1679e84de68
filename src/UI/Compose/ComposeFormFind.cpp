// The compose window's find-and-replace bar and the small insert commands: word count, the
// date and time, and a symbol.

#include "UI/Compose/ComposeForm.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Compose/ComposeText.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WritingTemplateDialog.h"
#include "UI/Shell/SharedDialogs.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Surface/HtmlSearchText.h"

#include <QtCore/QDateTime>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

// Height of one row in pixels. ShowFindBar sizes the panel from it: 41 for searching alone, 82
// with the replace row.
constexpr int kComposeFindRowHeight = 41;
// Longest selection, in QString characters, that ShowFindBar takes over as the search text: 256 is
// still taken, 257 is not.
constexpr int kComposeFindTakeOverLimit = 256;

QString ComposeFindStatus(const char* AKey, const char* AGerman) { return LocalizedQText(AKey, AGerman); }

}

// Builds the bar hidden and puts it into ARoot right above the HTML editor, so that editor must
// already be in the layout. If it were not, indexOf would give -1 and the bar would land at the
// end of the layout.
void TVelComposeForm::BuildFindBar(QVBoxLayout* ARoot)
{
    FSearchPanel = new QWidget(this);
    FSearchPanel->setObjectName(QStringLiteral("SearchPanel"));
    FSearchPanel->setAutoFillBackground(true);
    FSearchPanel->setStyleSheet(QStringLiteral("#SearchPanel{background:palette(window);border-bottom:1px solid palette(mid)}"));
    auto* rows = new QVBoxLayout(FSearchPanel);
    rows->setContentsMargins(8, 0, 8, 0);
    rows->setSpacing(0);
    // Each row is a widget of its own with a fixed height, so the replace row can be hidden as a
    // whole and the panel height stays a plain multiple of the row height.
    auto row = [&](const char* AName) {
        auto* result = new QWidget(FSearchPanel);
        result->setObjectName(QString::fromLatin1(AName));
        result->setFixedHeight(kComposeFindRowHeight);
        auto* layout = new QHBoxLayout(result);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(6);
        rows->addWidget(result);
        return result;
    };
    // Both labels get the same width, so the search and the replace field start at the same x
    // position. The text is only recorded here and set by RefreshFindBarLocalization.
    auto label = [&](QWidget* ARow, const char* AName, const char* AText) {
        auto* result = new QLabel(ARow);
        result->setObjectName(QString::fromLatin1(AName));
        result->setFixedWidth(72);
        FFindBarTexts.emplace_back(result, AText);
        ARow->layout()->addWidget(result);
    };
    // The handler comes in as a reference to a temporary, so the connection below keeps its own
    // copy of it.
    auto push = [&](QWidget* ARow, const char* AName, const char* AText, const std::function<void()>& AHandler) {
        auto* result = new QPushButton(ARow);
        result->setObjectName(QString::fromLatin1(AName));
        // Push buttons in a dialog are auto-default otherwise, and Enter in one of the fields
        // could then click a button of the bar.
        result->setAutoDefault(false);
        FFindBarTexts.emplace_back(result, AText);
        ARow->layout()->addWidget(result);
        connect(result, &QPushButton::clicked, this, [AHandler] { AHandler(); });
        return result;
    };
    QWidget* searchRow = row("SearchRow");
    label(searchRow, "SearchLabel", "Suchen");
    FSearchEdit = new QLineEdit(searchRow);
    FSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    searchRow->layout()->addWidget(FSearchEdit);
    FMatchCaseCheckBox = new QCheckBox(searchRow);
    FMatchCaseCheckBox->setObjectName(QStringLiteral("MatchCaseCheckBox"));
    FFindBarTexts.emplace_back(FMatchCaseCheckBox, "Groß-/Kleinschreibung");
    searchRow->layout()->addWidget(FMatchCaseCheckBox);
    FWholeWordCheckBox = new QCheckBox(searchRow);
    FWholeWordCheckBox->setObjectName(QStringLiteral("WholeWordCheckBox"));
    FFindBarTexts.emplace_back(FWholeWordCheckBox, "Ganzes Wort");
    searchRow->layout()->addWidget(FWholeWordCheckBox);
    push(searchRow, "FindPreviousButton", "Zurück", [this] { FindInBody(false); });
    push(searchRow, "FindNextButton", "Weiter", [this] { FindInBody(true); });
    QPushButton* close = push(searchRow, "SearchCloseButton", "", [this] { HideFindBar(); });
    close->setText(QStringLiteral("×"));
    close->setFixedWidth(32);
    FReplaceRow = row("ReplaceRow");
    label(FReplaceRow, "ReplaceLabel", "Ersetzen");
    FReplaceEdit = new QLineEdit(FReplaceRow);
    FReplaceEdit->setObjectName(QStringLiteral("ReplaceEdit"));
    FReplaceRow->layout()->addWidget(FReplaceEdit);
    push(FReplaceRow, "ReplaceOneButton", "Ersetzen", [this] { ReplaceOneButtonClick(); });
    push(FReplaceRow, "ReplaceAllButton", "Alle ersetzen", [this] { ReplaceAllButtonClick(); });
    static_cast<QHBoxLayout*>(FReplaceRow->layout())->addStretch(0);
    // As event filter the form sees the keys of both fields before the fields do, which gives
    // Enter and Escape their meaning in the bar. HandleFindBarKey tells the two fields apart by
    // the object it is passed.
    FSearchEdit->installEventFilter(this);
    FReplaceEdit->installEventFilter(this);
    FSearchPanel->setVisible(false);
    ARoot->insertWidget(ARoot->indexOf(FBodyHtmlEditor), FSearchPanel);
    // The labels, check boxes and buttons recorded above get their captions only here, so this
    // stays after the last entry to FFindBarTexts.
    RefreshFindBarLocalization();
}

// Starts from the recorded German text each time, not from the caption on show, so it can run
// again after any change of language.
void TVelComposeForm::RefreshFindBarLocalization()
{
    for (const auto& [control, german] : FFindBarTexts) {
        // An entry recorded without text keeps the caption it was given when it was built.
        if (*german == '\0')
            continue;
        const QString text = QString::fromStdString(LocalizedDesignText(german));
        // Labels and buttons have no common setText, hence the two casts. QAbstractButton covers
        // the push buttons as well as the check boxes.
        if (auto* each = qobject_cast<QLabel*>(control))
            each->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(text);
    }
}

// Opens the bar or switches an open one between searching and replacing, and leaves the caret in
// the search field.
void TVelComposeForm::ShowFindBar(bool AWithReplace)
{
    QString selected;
    if (!FPlainTextMode)
        selected = QString::fromStdString(FBodyHtmlEditor->Viewport()->GetSelectedText());
    else if (FBodyEditor->SelLength() > 0)
        selected = FBodyEditor->SelText();
    // The selection is taken over only into an empty field, so an earlier search text survives
    // reopening the bar. Selections with a line break are left out because the field holds a
    // single line.
    if (FSearchEdit->text().isEmpty() && !selected.isEmpty() && selected.size() <= kComposeFindTakeOverLimit
        && !selected.contains(QLatin1Char('\n')) && !selected.contains(QLatin1Char('\r')))
        FSearchEdit->setText(selected);
    FReplaceRow->setVisible(AWithReplace);
    // The panel height is fixed, so it has to follow the visibility of the replace row; otherwise
    // the row would be cut off or leave a gap.
    FSearchPanel->setFixedHeight(AWithReplace ? 2 * kComposeFindRowHeight : kComposeFindRowHeight);
    FSearchPanel->setVisible(true);
    FSearchEdit->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing starts a new search and Enter repeats the last one.
    FSearchEdit->selectAll();
}

// The search text, the replacement and both check boxes keep their values for the next opening.
// The focus goes back to the body because a hidden field cannot hold it.
void TVelComposeForm::HideFindBar()
{
    FSearchPanel->setVisible(false);
    FocusBody();
}

// Search in the plain-text body. It starts from the current selection, so a match that was marked
// before is the point from which the next call goes on. Without a match the selection stays as it
// was.
bool TVelComposeForm::FindInMarkupText(bool AForward)
{
    const int position = FindComposeTextMatch(FBodyEditor->Text(), FSearchEdit->text(), FBodyEditor->SelStart(), FBodyEditor->SelLength(),
        AForward, FMatchCaseCheckBox->isChecked(), FWholeWordCheckBox->isChecked());
    if (position < 0)
        return false;
    // A match is as long as the search text, so that length is selected: "Tag" found at 10 selects
    // the characters 10 to 12.
    FBodyEditor->SetSelection(position, static_cast<int>(FSearchEdit->text().size()));
    RefreshEditorState();
    return true;
}

// Returns true only if a match was marked during this call. False can also mean that there was no
// search text or that the search was put off until the body is parsed.
bool TVelComposeForm::FindInBody(bool AForward)
{
    const QString search = FSearchEdit->text();
    if (search.isEmpty()) {
        SetStatus(ComposeFindStatus("compose.find.textRequired", "Bitte geben Sie einen Suchtext ein."));
        return false;
    }
    // A body still parsed has no text to search yet: the search follows the parse.
    if (BodyParsePending()) {
        // Only the direction is carried along. The repeated call reads the field and the check
        // boxes again, so what was changed in the meantime counts.
        AfterBodyParse([this, AForward] { FindInBody(AForward); });
        return false;
    }
    bool found = false;
    if (!FPlainTextMode)
        found = FBodyHtmlEditor->FindText(search,
            AForward ? ::velRichEditor::TVelHtmlSearchDirection::vhsdForward : ::velRichEditor::TVelHtmlSearchDirection::vhsdBackward,
            FMatchCaseCheckBox->isChecked(), FWholeWordCheckBox->isChecked(), true);
    else
        found = FindInMarkupText(AForward);
    SetStatus(found ? ComposeFindStatus("compose.find.marked", "Suchtext wurde markiert.")
                    : ComposeFindStatus("compose.find.notFound", "Der Suchtext wurde nicht gefunden."));
    // The focus returns to the field so that Enter can step to the next match. A search that runs
    // while the bar is hidden leaves the focus alone.
    if (FSearchPanel->isVisible())
        FSearchEdit->setFocus(Qt::OtherFocusReason);
    return found;
}

// Replaces the next match and leaves the replacement selected, in plain text by way of
// FindInMarkupText. The draft becomes dirty only if something was replaced.
void TVelComposeForm::ReplaceOneButtonClick()
{
    const QString search = FSearchEdit->text();
    if (search.isEmpty()) {
        SetStatus(ComposeFindStatus("compose.find.textRequired", "Bitte geben Sie einen Suchtext ein."));
        return;
    }
    if (BodyParsePending()) {
        AfterBodyParse([this] { ReplaceOneButtonClick(); });
        return;
    }
    bool found = false;
    if (!FPlainTextMode) {
        found = FBodyHtmlEditor->ReplaceNext(search, FReplaceEdit->text(), FMatchCaseCheckBox->isChecked(),
            FWholeWordCheckBox->isChecked(), true);
    } else if (FindInMarkupText(true)) {
        // The start is kept because the selection has to be set anew once the text has changed.
        // With "Tag" at 10 replaced by "Abend", the characters 10 to 14 end up selected.
        const int start = FBodyEditor->SelStart();
        FBodyEditor->ReplaceText(start, FBodyEditor->SelLength(), FReplaceEdit->text());
        FBodyEditor->SetSelection(start, static_cast<int>(FReplaceEdit->text().size()));
        RefreshEditorState();
        found = true;
    }
    if (!found) {
        SetStatus(ComposeFindStatus("compose.find.notFound", "Der Suchtext wurde nicht gefunden."));
        return;
    }
    SetStatus(ComposeFindStatus("compose.find.replacedOne", "Das nächste Vorkommen wurde ersetzt."));
    MarkDraftDirty();
    FSearchEdit->setFocus(Qt::OtherFocusReason);
}

// Works out the new text and the number of replacements first and returns that number.
int TVelComposeForm::ReplaceAllInMarkupText(const QString& ASearch, const QString& AReplacement)
{
    int count = 0;
    const QString text = ReplaceAllComposeText(FBodyEditor->Text(), ASearch, AReplacement, FMatchCaseCheckBox->isChecked(),
        FWholeWordCheckBox->isChecked(), count);
    // Assigning the text replaces the whole body and sends the caret to the start, so a search
    // without matches must not get here: it leaves text and caret untouched.
    if (count > 0) {
        FBodyEditor->AssignText(text);
        FBodyEditor->SetSelection(0, 0);
        RefreshEditorState();
    }
    return count;
}

void TVelComposeForm::ReplaceAllButtonClick()
{
    const QString search = FSearchEdit->text();
    if (search.isEmpty()) {
        SetStatus(ComposeFindStatus("compose.find.textRequired", "Bitte geben Sie einen Suchtext ein."));
        return;
    }
    if (BodyParsePending()) {
        AfterBodyParse([this] { ReplaceAllButtonClick(); });
        return;
    }
    // Both branches return the number of replacements. Zero is reported as not found and leaves
    // the draft's dirty state alone.
    const int count = !FPlainTextMode ? FBodyHtmlEditor->ReplaceAll(search, FReplaceEdit->text(), FMatchCaseCheckBox->isChecked(),
                                            FWholeWordCheckBox->isChecked())
                                      : ReplaceAllInMarkupText(search, FReplaceEdit->text());
    if (count > 0) {
        SetStatus(QString::fromStdString(LocalizedFormat("compose.find.replacedAll", "%d Vorkommen wurden ersetzt.", { count })));
        MarkDraftDirty();
    } else {
        SetStatus(ComposeFindStatus("compose.find.notFound", "Der Suchtext wurde nicht gefunden."));
    }
    FSearchEdit->setFocus(Qt::OtherFocusReason);
}

// True means the key is dealt with and should go no further, false leaves it to the field. Only
// Escape without modifiers and the two Enter keys are handled.
bool TVelComposeForm::HandleFindBarKey(QObject* AEdit, QKeyEvent* AKey)
{
    // Enter on the number pad carries the keypad modifier. Without masking it out, the comparisons
    // with NoModifier would fail and that key would not replace anything.
    const Qt::KeyboardModifiers modifiers = AKey->modifiers() & ~Qt::KeypadModifier;
    const bool enter = AKey->key() == Qt::Key_Return || AKey->key() == Qt::Key_Enter;
    if (AKey->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        HideFindBar();
        return true;
    }
    if (!enter)
        return false;
    // Enter with Ctrl or Alt is swallowed: it counts as handled, but neither searches nor
    // replaces.
    if (modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::ControlModifier))
        return true;
    // In the search field Enter searches forward and Shift+Enter backward. In the replace field
    // only plain Enter replaces; Shift+Enter is swallowed.
    if (AEdit == FSearchEdit)
        FindInBody(!modifiers.testFlag(Qt::ShiftModifier));
    else if (modifiers == Qt::NoModifier)
        ReplaceOneButtonClick();
    return true;
}

// Text of the whole body from the editor in use. An HTML editor without a document gives an empty
// string.
QString TVelComposeForm::BodyDocumentText() const
{
    if (FPlainTextMode)
        return FBodyEditor->Text();
    // The editor's own document text, whose offsets the editor selects by.
    QString text;
    // BuildSearchText fills this list along with the text; only the text is needed here.
    std::vector<::velRichEditor::TVelHtmlSearchCharacter> characters;
    if (FBodyHtmlEditor->DocumentModel().HasDocument())
        ::velRichEditor::BuildSearchText(FBodyHtmlEditor->DocumentModel().Document(), text, characters);
    return text;
}

QString TVelComposeForm::SelectedOrAllBodyText() const
{
    QString selected;
    if (!FPlainTextMode)
        selected = QString::fromStdString(FBodyHtmlEditor->Viewport()->GetSelectedText());
    else if (FBodyEditor->SelLength() > 0)
        selected = FBodyEditor->SelText();
    // A selection of nothing but white space counts as none, and the whole body is returned.
    // Trimming serves the test only: a real selection comes back with its outer spaces.
    return selected.trimmed().isEmpty() ? BodyDocumentText() : selected;
}

void TVelComposeForm::WordCountButtonClick()
{
    if (BodyParsePending()) {
        AfterBodyParse([this] { WordCountButtonClick(); });
        return;
    }
    // Counts the whole body, whether or not something is selected.
    const TComposeWordCount count = CountComposeWords(BodyDocumentText());
    SetStatus(QString::fromStdString(LocalizedFormat("compose.wordCount.status", "%d Wörter, %d Zeichen", { count.Words, count.Characters })));
}

// Puts text in place of the selection, or at the caret if nothing is selected, and leaves the
// caret behind it in a plain-text body.
void TVelComposeForm::ReplaceBodySelection(const QString& AText)
{
    if (!FPlainTextMode) {
        FocusBody();
        FBodyHtmlEditor->ReplaceSelectionText(AText);
    } else {
        const int start = FBodyEditor->SelStart();
        FBodyEditor->ReplaceText(start, FBodyEditor->SelLength(), AText);
        // Offsets and size() both count UTF-16 units, so their sum is the place right after the
        // insertion: "€" inserted at 5 puts the caret at 6.
        FBodyEditor->SetSelection(start + static_cast<int>(AText.size()), 0);
    }
    RefreshEditorState();
    FocusBody();
}

void TVelComposeForm::InsertDateTimeButtonClick()
{
    // The clock is read through FNowMs as milliseconds since the epoch; QDateTime turns them into
    // local time. The pattern is fixed and does not follow the interface language: 5 March, 14:07
    // appears as 05.03. with the year and 14:07.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(FNowMs()));
    ReplaceBodySelection(now.toString(QStringLiteral("dd.MM.yyyy HH:mm")));
}

void TVelComposeForm::InsertSymbolButtonClick()
{
    const std::string title = LocalizedText("compose.symbol.title", "Symbol einfügen");
    const std::string prompt = LocalizedText("compose.symbol.prompt", "Symbol oder Zeichen:");
    std::string value = "€";
    // FPromptText takes the place of the built-in prompt when it is set. Cancelling or clearing
    // the preset sign leaves the body unchanged.
    if (!(FPromptText ? FPromptText(title, prompt, value) : PromptText(title, prompt, value, true)) || value.empty())
        return;
    ReplaceBodySelection(QString::fromStdString(value));
}

}

namespace Velmora::UI {

void TVelComposeForm::AutoTextButtonClick()
{
    if (!FSession.IsBound())
        return;
    auto* dialog = SharedDialogAs<TVelWritingTemplateDialog>("TVelWritingTemplateDialog");
    if (dialog == nullptr)
        return;
    // The dialog is shared and keeps its binding, so it is bound only the first time. The account
    // is selected on every call, since the message may belong to another one than last time.
    if (!dialog->IsBound())
        dialog->Bind(FSession.Context());
    dialog->SelectAccount(FSession.Message().AccountId);
    if (FExecDialog)
        dialog->PrepareShow();
    if (ExecDialog(*dialog) != QDialog::Accepted)
        return;
    const Domain::TWritingTemplate chosen = dialog->SelectedTemplate();
    // Accepting the dialog without a valid template chosen changes nothing.
    if (!Core::IsEntityId(chosen.Id))
        return;
    ApplyWritingTemplate(chosen);
}

// A quick part goes in at the selection; any other kind is a frame that is put around the whole
// body or in front of it. Both have an HTML and a plain-text form, chosen by FPlainTextMode.
void TVelComposeForm::ApplyWritingTemplate(const Domain::TWritingTemplate& ATemplate)
{
    static const QString marker = QStringLiteral("{{body}}");
    // A body still parsed takes no text yet, and a frame goes around it once its text is
    // known (whether it is blank).
    if (BodyParsePending()) {
        // The template is captured by value: the caller's object, a local in AutoTextButtonClick,
        // is gone when the parse ends.
        AfterBodyParse([this, ATemplate] { ApplyWritingTemplate(ATemplate); });
        return;
    }
    if (ATemplate.Kind == Domain::wtkQuickPart) {
        // A quick part whose HTML is blank falls back to its plain text in the next branch.
        if (!FPlainTextMode && !Core::Trim(ATemplate.BodyHtml).empty()) {
            FocusBody();
            FBodyHtmlEditor->PasteHtmlFragment(QString::fromStdString(ATemplate.BodyHtml));
        } else if (!FPlainTextMode) {
            // The lines as paragraphs.
            QStringList lines = QString::fromStdString(ATemplate.BodyText).split(QLatin1Char('\n'));
            QString html;
            for (QString& line : lines) {
                // Splitting at line feeds leaves the carriage return of a CRLF ending on the line.
                // It is chopped in place, so the single-line case below gets the shortened text
                // too.
                if (line.endsWith(QLatin1Char('\r')))
                    line.chop(1);
                // Escaping keeps characters such as < and & as text. An empty line gets a line
                // break inside its paragraph, because an empty paragraph could collapse and the
                // blank line would be lost.
                html += QStringLiteral("<p>") + (line.isEmpty() ? QStringLiteral("<br>") : line.toHtmlEscaped()) + QStringLiteral("</p>");
            }
            FocusBody();
            // A single line is inserted as text and so joins the paragraph at the caret instead of
            // starting one of its own. An empty template text also ends up here, since split then
            // returns one empty string.
            if (lines.size() == 1)
                FBodyHtmlEditor->ReplaceSelectionText(lines.front());
            else
                FBodyHtmlEditor->PasteHtmlFragment(html);
        } else {
            const int start = FBodyEditor->SelStart();
            const QString text = QString::fromStdString(ATemplate.BodyText);
            FBodyEditor->ReplaceText(start, FBodyEditor->SelLength(), text);
            FBodyEditor->SetSelection(start + static_cast<int>(text.size()), 0);
        }
    } else if (!FPlainTextMode) {
        const QString frame = QString::fromStdString(ATemplate.BodyHtml);
        const QString current = FBodyHtmlEditor->EditedHtml();
        // A body without text or picture counts as empty.
        const bool blank = BodyDocumentText().trimmed().isEmpty() && !current.contains(QStringLiteral("<img"), Qt::CaseInsensitive);
        QString result;
        // The marker says where the present body goes; replace fills every occurrence. It works on
        // a copy because frame is const. Without a marker the frame comes first and the body
        // follows after two line breaks, or is dropped if it is blank.
        if (frame.contains(marker))
            result = QString(frame).replace(marker, current);
        else
            result = blank ? frame : frame + QStringLiteral("<br><br>") + current;
        LoadBodyHtml(result);
        // The load gives the editor new HTML, so the baseline kept for the quoted original no
        // longer matches it. It is taken again, and only after the load, because it is read from
        // the editor.
        CapturePreservedQuotedHtml();
    } else {
        const QString frame = QString::fromStdString(ATemplate.BodyText);
        const QString current = FBodyEditor->Text();
        QString result;
        // Same rule as for HTML. "Hallo {{body}} Ende" around "Text" gives "Hallo Text Ende"; a
        // frame without the marker is followed by an empty line and the old text.
        if (frame.contains(marker))
            result = QString(frame).replace(marker, current);
        else
            result = current.trimmed().isEmpty() ? frame : frame + QStringLiteral("\r\n\r\n") + current;
        FBodyEditor->AssignText(result);
    }
    RefreshEditorState();
    FocusBody();
    MarkDraftDirty();
}

}
