/*
 * Lets the user write, save, delete and pick text templates of two kinds, stored per mail account.
 * Showing the dialog can load the accounts; the chosen account and kind then decide which
 * templates are listed, and the selected row, or a blank template, fills the editor. List rows and
 * combo entries share their indexes with FTemplates and FAccounts, so each pair has to be filled
 * together. FLoading mutes the change handlers while code fills the controls. FEditingId names the
 * record a save writes, and FSelectedTemplate holds the last one saved for the caller.
 */
#include "UI/Dialogs/WritingTemplateDialog.h"
#include "UI/Views/Theme.h"

#include "Application/Contracts.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Dialogs/WindowSizing.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Surface/HtmlSearchText.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

// A stored plain text as one paragraph, its lines joined by <br> (a lone CR stays).
QString WritingTemplateTextHtml(const std::string& AText)
{
    // Escaping comes first, as it would otherwise turn the inserted break tags into visible text.
    // CRLF is replaced before LF so that it gives one break and leaves no CR behind: "a\r\nb\nc"
    // ends up with two breaks.
    QString html = QString::fromStdString(AText).toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    html.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
    return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

}

// The signals are connected only after the controls are filled, so building the dialog triggers no
// loading. The texts and the blank template come last because they touch controls made throughout
// the constructor.
TVelWritingTemplateDialog::TVelWritingTemplateDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("TVelWritingTemplateDialog"));
    SetDesignClassName(this, "TVelWritingTemplateDialog");
    setModal(true);
    resize(860, 600);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 14, 16, 12);
    auto designLabel = [this](const char* AName, const char* AText) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(AName));
        // The German text is kept with its control as the key for every later translation. The
        // pointer itself is stored here, so callers pass string literals, which live as long as
        // the program.
        FDesignTexts.emplace_back(label, AText);
        return label;
    };
    QLabel* title = designLabel("TitleLabel", "Textbausteine und Briefpapier");
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    root->addWidget(title);
    QLabel* subtitle = designLabel("SubtitleLabel", "Wiederverwendbare Inhalte dauerhaft pro E-Mail-Konto speichern");
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(subtitle);

    auto* top = new QGridLayout();
    FAccountCombo = new QComboBox(this);
    FAccountCombo->setObjectName(QStringLiteral("AccountCombo"));
    FKindCombo = new QComboBox(this);
    FKindCombo->setObjectName(QStringLiteral("KindCombo"));
    // Two blank entries hold the places for the texts RefreshLocalization sets. Their order
    // carries meaning: SelectedKind reads index 1 as stationery.
    FKindCombo->addItems({ QString(), QString() });
    FKindCombo->setCurrentIndex(0);
    top->addWidget(designLabel("AccountLabel", "E-Mail-Konto"), 0, 0);
    top->addWidget(FAccountCombo, 0, 1);
    top->addWidget(designLabel("KindLabel", "Vorlagenart"), 0, 2);
    top->addWidget(FKindCombo, 0, 3);
    top->setColumnStretch(1, 2);
    top->setColumnStretch(3, 1);
    root->addLayout(top);

    auto* body = new QHBoxLayout();
    auto* side = new QVBoxLayout();
    FTemplateList = new QListWidget(this);
    FTemplateList->setObjectName(QStringLiteral("TemplateList"));
    FTemplateList->setFixedWidth(220);
    side->addWidget(FTemplateList, 1);
    auto* sideButtons = new QHBoxLayout();
    auto button = [this](const char* AName, const char* AText) {
        auto* result = new QPushButton(this);
        result->setObjectName(QString::fromLatin1(AName));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter in the name field
        // would then press one of them.
        result->setAutoDefault(false);
        FDesignTexts.emplace_back(result, AText);
        return result;
    };
    FNewButton = button("NewButton", "Neu");
    FDeleteButton = button("DeleteButton", "Löschen");
    sideButtons->addWidget(FNewButton);
    sideButtons->addWidget(FDeleteButton);
    side->addLayout(sideButtons);
    body->addLayout(side);
    auto* editorSide = new QVBoxLayout();
    auto* nameRow = new QHBoxLayout();
    nameRow->addWidget(designLabel("NameLabel", "Name"));
    FNameEdit = new QLineEdit(this);
    FNameEdit->setObjectName(QStringLiteral("NameEdit"));
    nameRow->addWidget(FNameEdit, 1);
    FDefaultCheck = new QCheckBox(this);
    FDefaultCheck->setObjectName(QStringLiteral("DefaultCheck"));
    FDesignTexts.emplace_back(FDefaultCheck, "Als Standard markieren");
    nameRow->addWidget(FDefaultCheck);
    editorSide->addLayout(nameRow);
    FEditorHintLabel = new QLabel(this);
    FEditorHintLabel->setObjectName(QStringLiteral("EditorHintLabel"));
    FEditorHintLabel->setForegroundRole(QPalette::PlaceholderText);
    FEditorHintLabel->setWordWrap(true);
    editorSide->addWidget(FEditorHintLabel);
    FTemplateEditor = new ::velRichEditor::TVelHtmlEditorSurface(this);
    FTemplateEditor->setObjectName(QStringLiteral("TemplateEditor"));
    FTemplateEditor->SetDocumentProfile(::velRichEditor::TVelEditorDocumentProfile::vedpEmail);
    FTemplateEditor->SetAllowRemoteImages(false);
    FTemplateEditor->setMinimumHeight(260);
    editorSide->addWidget(FTemplateEditor, 1);
    // The canvas has to exist before the event filter can be put on it; eventFilter compares
    // against this same object.
    FTemplateEditor->Viewport()->EnsureCanvas();
    FTemplateEditor->Viewport()->Canvas()->installEventFilter(this);
    body->addLayout(editorSide, 1);
    root->addLayout(body, 1);

    auto* bottom = new QHBoxLayout();
    FStatusLabel = new QLabel(this);
    FStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    bottom->addWidget(FStatusLabel, 1);
    FUseButton = button("UseButton", "Verwenden");
    FSaveButton = button("SaveButton", "Speichern");
    FCloseButton = button("CloseButton", "Abbrechen");
    bottom->addWidget(FUseButton);
    bottom->addWidget(FSaveButton);
    bottom->addWidget(FCloseButton);
    root->addLayout(bottom);

    // The hint follows the kind even while FLoading is set; only the reload is held back.
    connect(FKindCombo, &QComboBox::currentIndexChanged, this, [this] {
        UpdateHint();
        if (!FLoading)
            LoadTemplates({});
    });
    connect(FAccountCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            LoadTemplates({});
    });
    // Row -1, reported when the list is cleared or deselected, leaves the editor alone.
    connect(FTemplateList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (!FLoading && ARow >= 0)
            ShowTemplate(ARow);
    });
    connect(FNewButton, &QPushButton::clicked, this, [this] { NewButtonClick(); });
    connect(FDeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(FSaveButton, &QPushButton::clicked, this, [this] { SaveCurrentTemplate(); });
    connect(FUseButton, &QPushButton::clicked, this, [this] { UseButtonClick(); });
    connect(FCloseButton, &QPushButton::clicked, this, [this] { reject(); });
    RefreshLocalization();
    StartNewTemplate();
}

TVelWritingTemplateDialog::~TVelWritingTemplateDialog() = default;

// The widgets keep their entries, but with both vectors empty the index checks in SelectedAccount
// and ShowTemplate reject them, so a later save only reports that an account is needed and a
// delete returns at once.
void TVelWritingTemplateDialog::Unbind()
{
    FContext = nullptr;
    FTemplates.clear();
    FAccounts.clear();
}

// Can run any number of times, because it translates from the stored German texts and not from
// what the controls show.
void TVelWritingTemplateDialog::RefreshLocalization()
{
    setWindowTitle(QString::fromStdString(LocalizedDesignText("Textbausteine und Briefpapier")));
    for (const auto& [control, german] : FDesignTexts) {
        const QString text = QString::fromStdString(LocalizedDesignText(german));
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(text);
        else if (auto* each = qobject_cast<QAbstractButton*>(control))
            each->setText(text);
    }
    FKindCombo->setItemText(0, QString::fromStdString(LocalizedDesignText("Textbaustein")));
    FKindCombo->setItemText(1, QString::fromStdString(LocalizedDesignText("Briefpapier")));
    UpdateHint();
    // A message set through SetStatus clears this flag and so keeps its text when the language
    // changes.
    if (FStatusReady)
        FStatusLabel->setText(QString::fromStdString(LocalizedDesignText("Bereit")));
}

void TVelWritingTemplateDialog::UpdateHint()
{
    FEditorHintLabel->setText(SelectedKind() == Domain::wtkStationery
            ? LocalizedQText("writingTemplates.stationeryHint", "Briefpapier ersetzt den Nachrichtenrahmen. {{body}} markiert den bisherigen Inhalt.")
            : LocalizedQText("writingTemplates.quickPartHint", "Der Textbaustein wird an der Cursorposition eingefügt."));
}

// The empty style sheet removes the error look of an earlier message; without it a success text
// would still appear as an error.
void TVelWritingTemplateDialog::SetStatus(const QString& AText, bool AError)
{
    FStatusReady = false;
    FStatusError = AError;
    FStatusLabel->setText(AText);
    FStatusLabel->setStyleSheet(AError ? ErrorTextStyleSheet() : QString());
    FStatusLabel->setForegroundRole(AError ? QPalette::WindowText : QPalette::PlaceholderText);
}

QString TVelWritingTemplateDialog::StatusText() const { return FStatusLabel->text(); }

// The dialog is fitted before it is recorded as the foreground window. FitFormToDisplay leaves the
// dialog out when it looks for a reference window, so it opens on the display of the window it was
// called from.
void TVelWritingTemplateDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    RememberForegroundForm(this);
    QDialog::showEvent(AEvent);
    if (FPrepareOnShow)
        PrepareShow();
}

void TVelWritingTemplateDialog::PrepareShow()
{
    // Drops the result of an earlier showing, so a cancelled dialog does not hand back an old
    // template. The accounts are loaded before the templates because LoadTemplates reads the
    // chosen account.
    FSelectedTemplate = {};
    if (FKindCombo->currentIndex() < 0)
        FKindCombo->setCurrentIndex(0);
    LoadAccounts();
    LoadTemplates({});
}

// Any index other than 1, also -1 for no selection, counts as a quick part.
Domain::TWritingTemplateKind TVelWritingTemplateDialog::SelectedKind() const
{
    return FKindCombo->currentIndex() == 1 ? Domain::wtkStationery : Domain::wtkQuickPart;
}

void TVelWritingTemplateDialog::LoadAccounts()
{
    // Clearing the combo and adding its first entry both change the current index, and the handler
    // would then load templates in the middle of the fill. The previous value is put back at the
    // end, so the guard also works inside another guarded call.
    const bool was = std::exchange(FLoading, true);
    FAccounts.clear();
    FAccountCombo->clear();
    if (FContext != nullptr && FContext->FAccountRepository)
        for (const Domain::TMailAccount& account : FContext->FAccountRepository->GetAccounts())
            if (!Core::AsciiEqualsIgnoreCase(Core::Trim(account.Provider), "local")) {
                FAccounts.push_back(account);
                FAccountCombo->addItem(QString::fromStdString(account.DisplayName + " <" + account.EmailAddress + ">"));
            }
    // The first account is the default, the requested one replaces it if present, and -1 means
    // there is none.
    int selected = FAccounts.empty() ? -1 : 0;
    for (size_t i = 0; i < FAccounts.size(); ++i)
        if (FAccounts[i].Id == FRequestedAccountId)
            selected = static_cast<int>(i);
    FAccountCombo->setCurrentIndex(selected);
    FLoading = was;
}

// AAccountId is written only when the result is true. The range check also covers a combo that
// still shows entries after Unbind.
bool TVelWritingTemplateDialog::SelectedAccount(Core::TEntityId& AAccountId) const
{
    const int index = FAccountCombo->currentIndex();
    if (index < 0 || index >= static_cast<int>(FAccounts.size()) || !Core::IsEntityId(FAccounts[static_cast<size_t>(index)].Id))
        return false;
    AAccountId = FAccounts[static_cast<size_t>(index)].Id;
    return true;
}

// Reloads the list for the current account and kind and always replaces what the editor shows.
// ASelectId picks the row; an empty or unknown id selects the first one, and an empty list starts
// a new template.
void TVelWritingTemplateDialog::LoadTemplates(const Core::TEntityId& ASelectId)
{
    const bool was = std::exchange(FLoading, true);
    FTemplateList->clear();
    FTemplates.clear();
    Core::TEntityId account;
    const bool hasAccount = SelectedAccount(account);
    if (FContext != nullptr && FContext->FWritingTemplateRepository && hasAccount)
        FTemplates = FContext->FWritingTemplateRepository->GetTemplates(account, SelectedKind());
    int selected = FTemplates.empty() ? -1 : 0;
    for (size_t i = 0; i < FTemplates.size(); ++i) {
        FTemplateList->addItem(QString::fromStdString(FTemplates[i].Name));
        if (!ASelectId.empty() && FTemplates[i].Id == ASelectId)
            selected = static_cast<int>(i);
    }
    // The row change is muted here, so the editor is filled by the explicit call below, exactly
    // once and also when the row number stays the same.
    FTemplateList->setCurrentRow(selected);
    FLoading = was;
    if (selected >= 0)
        ShowTemplate(selected);
    else
        StartNewTemplate();
    // A template cannot be saved without an account, so none can be started without one.
    FNewButton->setEnabled(hasAccount);
}

// Taking over the id makes the next save write under the id of the shown template. The reference
// points into FTemplates, so nothing in here may reload the list.
void TVelWritingTemplateDialog::ShowTemplate(int AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FTemplates.size()))
        return;
    const Domain::TWritingTemplate& shown = FTemplates[static_cast<size_t>(AIndex)];
    FEditingId = shown.Id;
    FNameEdit->setText(QString::fromStdString(shown.Name));
    FDefaultCheck->setChecked(shown.IsDefault);
    // The HTML body wins; the plain text is used only when the HTML is empty or blank.
    FTemplateEditor->LoadHtmlDocument(!Core::Trim(shown.BodyHtml).empty() ? QString::fromStdString(shown.BodyHtml)
                                                                          : WritingTemplateTextHtml(shown.BodyText));
    FTemplateEditor->SetEditable(true);
    FDeleteButton->setEnabled(true);
    FUseButton->setEnabled(true);
}

// Only watches: the event is passed on, so the canvas still handles the focus or click itself.
bool TVelWritingTemplateDialog::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == static_cast<QObject*>(FTemplateEditor->Viewport()->Canvas())
        && (AEvent->type() == QEvent::FocusIn || AEvent->type() == QEvent::MouseButtonRelease))
        EnsureEditorCaret();
    return QDialog::eventFilter(AWatched, AEvent);
}

// Gives the editor a caret when it has none, as an empty range at offset 0 of the first editable
// text node. An existing selection is left alone, and without such a node nothing happens.
void TVelWritingTemplateDialog::EnsureEditorCaret()
{
    if (!FTemplateEditor->Editable() || !FTemplateEditor->DocumentModel().HasDocument())
        return;
    ::velRichEditor::THtmlTextSourceRange selection;
    if (FTemplateEditor->TryGetSelectionSourceRange(selection))
        return;
    const auto nodes = FTemplateEditor->DocumentModel().Document()->EditableTextNodes();
    if (!nodes.empty())
        FTemplateEditor->SetSelectionSourceRange({ nodes.front()->NodeId, 0, nodes.front()->NodeId, 0 });
}

// The id is made at the start, not on saving, so the save has one to write under. The default mark
// is preset when the list is empty, that is for the first template of an account and kind. Delete
// and use stay disabled until a stored template is shown.
void TVelWritingTemplateDialog::StartNewTemplate()
{
    FEditingId = Core::NewEntityId();
    FNameEdit->clear();
    FDefaultCheck->setChecked(FTemplates.empty());
    FTemplateEditor->LoadHtmlDocument(QStringLiteral("<p></p>"));
    FTemplateEditor->SetEditable(true);
    FDeleteButton->setEnabled(false);
    FUseButton->setEnabled(false);
}

void TVelWritingTemplateDialog::NewButtonClick()
{
    {
        // Deselecting matters beyond the looks: SaveCurrentTemplate takes row -1 as a sign that
        // the template goes to the end of the order.
        const bool was = std::exchange(FLoading, true);
        FTemplateList->setCurrentRow(-1);
        FTemplateList->clearSelection();
        FLoading = was;
    }
    StartNewTemplate();
    FNameEdit->setFocus(Qt::OtherFocusReason);
}

// Uses the editor's search text as the plain text of the document. The character table is required
// by the call and thrown away; without a document the result is empty.
QString TVelWritingTemplateDialog::EditorDocumentText() const
{
    QString text;
    std::vector<::velRichEditor::TVelHtmlSearchCharacter> characters;
    if (FTemplateEditor->DocumentModel().HasDocument())
        ::velRichEditor::BuildSearchText(FTemplateEditor->DocumentModel().Document(), text, characters);
    return text;
}

// Returns false with an error in the status line when the account or name is missing, and nothing
// is stored then. UseButtonClick depends on the result to decide whether to close.
bool TVelWritingTemplateDialog::SaveCurrentTemplate()
{
    Core::TEntityId account;
    if (FContext == nullptr || !FContext->FWritingTemplateRepository || !SelectedAccount(account)) {
        SetStatus(LocalizedQText("writingTemplates.accountRequired", "Bitte zuerst ein E-Mail-Konto auswählen."), true);
        return false;
    }
    const QString name = FNameEdit->text().trimmed();
    if (name.isEmpty()) {
        SetStatus(LocalizedQText("writingTemplates.nameRequired", "Bitte einen Namen für die Vorlage eingeben."), true);
        return false;
    }
    Domain::TWritingTemplate record;
    record.Id = Core::IsEntityId(FEditingId) ? FEditingId : Core::NewEntityId();
    record.AccountId = account;
    record.Kind = SelectedKind();
    record.Name = name.toStdString();
    record.BodyText = EditorDocumentText().toStdString();
    record.BodyHtml = FTemplateEditor->EditedHtml().toStdString();
    record.IsDefault = FDefaultCheck->isChecked();
    const int row = FTemplateList->currentRow();
    // An existing template keeps its place by its row, a new one goes behind the others: row 2
    // gives 20, and a new template beside three stored ones gives 30.
    record.SortOrder = 10 * (row >= 0 ? row : static_cast<int>(FTemplates.size()));
    FContext->FWritingTemplateRepository->SaveTemplate(record);
    FSelectedTemplate = record;
    // Reloading by id selects the saved row again, and ShowTemplate then enables delete and use
    // for a template that was new.
    LoadTemplates(record.Id);
    SetStatus(LocalizedQText("writingTemplates.saved", "Vorlage gespeichert."), false);
    return true;
}

// Saving first means FSelectedTemplate holds what the editor shows, unsaved changes included. If
// the save is refused, the dialog stays open with the message.
void TVelWritingTemplateDialog::UseButtonClick()
{
    if (SaveCurrentTemplate())
        accept();
}

void TVelWritingTemplateDialog::DeleteButtonClick()
{
    if (FContext == nullptr || !FContext->FWritingTemplateRepository || !Core::IsEntityId(FEditingId))
        return;
    FContext->FWritingTemplateRepository->DeleteTemplate(FEditingId);
    // The deleted id must not stay in the editor; the reload moves on to the first remaining
    // template or a blank one with a new id.
    LoadTemplates({});
    SetStatus(LocalizedQText("writingTemplates.deleted", "Vorlage gelöscht."), false);
}

void TVelWritingTemplateDialog::keyPressEvent(QKeyEvent* AEvent)
{
    // The keypad flag is masked out so that it does not matter; Escape with Shift, Ctrl or another
    // modifier goes to QDialog. Returning here keeps QDialog from handling the same key again.
    if (AEvent->key() == Qt::Key_Escape && (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        AEvent->accept();
        reject();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

}
