#include "UI/Compose/ComposeForm.h"

#include "Core/Utf8.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/MailRecipientEdit.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Surface/HtmlSearchText.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <stdexcept>

namespace Velmora::UI {

namespace {

constexpr const char* kComposeUntitledCaption = "Unbenannt – Nachricht";

// Sets the busy cursor once and takes it back once, also when the work raises.
class TComposeBusyCursor {
public:
    TComposeBusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~TComposeBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TComposeBusyCursor(const TComposeBusyCursor&) = delete;
    TComposeBusyCursor& operator=(const TComposeBusyCursor&) = delete;
};

QString ComposeDesignText(const char* AGerman)
{
    return QString::fromStdString(LocalizedDesignText(AGerman));
}

}

TVelComposeForm::TVelComposeForm(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("TVelComposeForm"));
    SetDesignClassName(this, "TVelComposeForm");
    setModal(false);
    resize(1120, 820);
    setMinimumSize(760, 560);
    FNowMs = [] { return static_cast<uint64_t>(QDateTime::currentMSecsSinceEpoch()); };

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The caption bar with the message's commands.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("Ribbon"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    FCaption = new QLabel(bar);
    FCaption->setObjectName(QStringLiteral("RibbonCaption"));
    FSaveDraftButton = new QPushButton(bar);
    FSaveDraftButton->setObjectName(QStringLiteral("SaveDraftButton"));
    FSaveDraftButton->setFocusPolicy(Qt::NoFocus);
    barLayout->addWidget(FSaveDraftButton);
    barLayout->addStretch(1);
    barLayout->addWidget(FCaption);
    barLayout->addStretch(1);
    root->addWidget(bar);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("RecipientPanel"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 8, 8, 8);
    FSendButton = new QPushButton(header);
    FSendButton->setObjectName(QStringLiteral("SendSurface"));
    FSendButton->setFixedSize(76, 76);
    FSendButton->setCursor(Qt::PointingHandCursor);
    FSendButton->setFocusPolicy(Qt::NoFocus);
    headerLayout->addWidget(FSendButton, 0, Qt::AlignTop);
    auto* rows = new QGridLayout();
    rows->setVerticalSpacing(4);
    auto addRow = [&](int ARow, const char* AName, const char* ALabel, QWidget* AControl) {
        auto* label = new QLabel(header);
        label->setObjectName(QString::fromLatin1(AName));
        FDesignLabels.emplace_back(label, ALabel);
        rows->addWidget(label, ARow, 0);
        rows->addWidget(AControl, ARow, 1);
        AControl->setMinimumHeight(32);
        return label;
    };
    FFromCombo = new QComboBox(header);
    FFromCombo->setObjectName(QStringLiteral("FromCombo"));
    FToEdit = new TMailRecipientEdit(header);
    FToEdit->setObjectName(QStringLiteral("ToEdit"));
    FCcEdit = new TMailRecipientEdit(header);
    FCcEdit->setObjectName(QStringLiteral("CcEdit"));
    FBccEdit = new TMailRecipientEdit(header);
    FBccEdit->setObjectName(QStringLiteral("BccEdit"));
    FSubjectEdit = new QLineEdit(header);
    FSubjectEdit->setObjectName(QStringLiteral("SubjectEdit"));
    addRow(0, "FromLabel", "Von", FFromCombo);
    addRow(1, "ToLabel", "An", FToEdit);
    addRow(2, "CcLabel", "Cc", FCcEdit);
    QLabel* bccLabel = addRow(3, "BccLabel", "Bcc", FBccEdit);
    addRow(4, "SubjectLabel", "Betreff", FSubjectEdit);
    // The Bcc row is its label and its edit; both show and hide together.
    FBccRow = FBccEdit;
    bccLabel->setBuddy(FBccEdit);
    headerLayout->addLayout(rows, 1);
    root->addWidget(header);

    FBodyHtmlEditor = new ::velRichEditor::TVelHtmlEditorSurface(this);
    FBodyHtmlEditor->setObjectName(QStringLiteral("BodyHtmlEditor"));
    FBodyHtmlEditor->SetDocumentProfile(::velRichEditor::TVelEditorDocumentProfile::vedpEmail);
    root->addWidget(FBodyHtmlEditor, 1);

    FStatusLabel = new QLabel(this);
    FStatusLabel->setObjectName(QStringLiteral("StatusBar"));
    FStatusLabel->setContentsMargins(8, 2, 8, 2);
    root->addWidget(FStatusLabel);

    setTabOrder(FFromCombo, FToEdit);
    setTabOrder(FToEdit, FCcEdit);
    setTabOrder(FCcEdit, FBccEdit);
    setTabOrder(FBccEdit, FSubjectEdit);

    FDraftAutoSaveTimer = new QTimer(this);
    FDraftAutoSaveTimer->setObjectName(QStringLiteral("DraftAutoSaveTimer"));
    FDraftAutoSaveTimer->setSingleShot(true);
    FDraftAutoSaveTimer->setInterval(static_cast<int>(kComposeAutoSaveDelayMs));
    connect(FDraftAutoSaveTimer, &QTimer::timeout, this, [this] { DraftAutoSaveTimerTimer(); });
    FEditorFocusTimer = new QTimer(this);
    FEditorFocusTimer->setSingleShot(true);
    FEditorFocusTimer->setInterval(1);
    connect(FEditorFocusTimer, &QTimer::timeout, this, [this] {
        if (!isVisible() || FLoading)
            return;
        if (FPendingBodyFocus) {
            FPendingBodyFocus = false;
            if (!FBodyHtmlEditor->hasFocus())
                FocusBody();
        }
    });

    connect(FSendButton, &QPushButton::clicked, this, [this] { SendButtonClick(); });
    connect(FSaveDraftButton, &QPushButton::clicked, this, [this] { SaveDraftButtonClick(); });
    connect(FSubjectEdit, &QLineEdit::textChanged, this, [this] {
        UpdateCaption();
        MarkDraftDirty();
    });
    connect(FFromCombo, &QComboBox::activated, this, [this](int ARow) {
        FSession.SelectSender(ARow);
        MarkDraftDirty();
    });
    for (TMailRecipientEdit* edit : { FToEdit, FCcEdit, FBccEdit })
        edit->OnChangeTracking = [this](QObject*) { MarkDraftDirty(); };
    FBodyHtmlEditor->SetOnChange([this](QObject*) { MarkDraftDirty(); });

    // Tab in the header and Enter in the body are decided ahead of Qt's focus chain.
    for (QWidget* control : std::initializer_list<QWidget*> { FFromCombo, FToEdit->Editor(), FCcEdit->Editor(),
             FBccEdit->Editor(), FSubjectEdit })
        control->installEventFilter(this);
    FBodyHtmlEditor->Viewport()->EnsureCanvas();
    FBodyHtmlEditor->Viewport()->Canvas()->installEventFilter(this);

    SetBccVisible(false);
    RefreshLocalization();
    UpdateCaption();
}

TVelComposeForm::~TVelComposeForm() = default;

void TVelComposeForm::RefreshLocalization()
{
    for (auto& [label, german] : FDesignLabels)
        label->setText(ComposeDesignText(german));
    FSaveDraftButton->setText(ComposeDesignText("Entwurf speichern"));
    FSendButton->setText(ComposeDesignText("Senden"));
    if (FStatusReady)
        FStatusLabel->setText(ComposeDesignText("Bereit"));
    UpdateCaption();
}

void TVelComposeForm::SetBccVisible(bool AVisible)
{
    FBccEdit->setVisible(AVisible);
    if (QWidget* label = findChild<QLabel*>(QStringLiteral("BccLabel")))
        label->setVisible(AVisible);
}

QString TVelComposeForm::RibbonCaption() const { return FCaption->text(); }
QString TVelComposeForm::StatusText() const { return FStatusLabel->text(); }

void TVelComposeForm::SetStatus(const QString& AText)
{
    FStatusReady = false;
    FStatusLabel->setText(AText);
}

void TVelComposeForm::UpdateCaption()
{
    const QString subject = FSubjectEdit->text().trimmed();
    const QString caption = subject.isEmpty() ? ComposeDesignText(kComposeUntitledCaption)
                                              : subject + QStringLiteral(" – ") + ComposeDesignText("Nachricht");
    FCaption->setText(caption);
    setWindowTitle(caption);
}

void TVelComposeForm::BeginNew(const Core::TEntityId& AAccountId)
{
    FSession.BeginNew(AAccountId);
    LoadMessageIntoForm();
}

void TVelComposeForm::BeginReply(const Domain::TMailMessage& AOriginal, bool AReplyAll, bool AIncludeOriginal)
{
    FSession.BeginReply(AOriginal, AReplyAll, AIncludeOriginal);
    LoadMessageIntoForm();
}

void TVelComposeForm::BeginInteractiveReply(const Domain::TMailMessage& AOriginal, bool AReplyAll)
{
    const std::string title = LocalizedDesignText("Antworten");
    const std::string prompt = LocalizedDesignText("Möchten Sie die ursprüngliche Nachricht unter Ihrer Antwort übernehmen?");
    const bool include = FConfirm ? FConfirm(title, prompt) : PromptConfirm(title, prompt);
    BeginReply(AOriginal, AReplyAll, include);
}

void TVelComposeForm::BeginForward(const Domain::TMailMessage& AOriginal)
{
    FSession.BeginForward(AOriginal);
    LoadMessageIntoForm();
}

void TVelComposeForm::BeginEditDraft(const Domain::TMailMessage& AMessage)
{
    FSession.BeginEditDraft(AMessage);
    LoadMessageIntoForm();
}

void TVelComposeForm::LoadMessageIntoForm()
{
    FDraftAutoSaveTimer->stop();
    FLoading = true;
    struct TLoadingEnd {
        bool& Flag;
        ~TLoadingEnd() { Flag = false; }
    } loadingEnd { FLoading };
    FFromCombo->clear();
    for (const Domain::TMailAccount& account : FSession.Accounts())
        FFromCombo->addItem(QString::fromStdString(account.DisplayName + " <" + Core::TrimCopy(account.EmailAddress) + ">"));
    FFromCombo->setCurrentIndex(FSession.SelectLoadedSender());
    const Domain::TMailMessage& message = FSession.Message();
    FToEdit->SetText(message.ToAddresses);
    FCcEdit->SetText(message.CcAddresses);
    FBccEdit->SetText(message.BccAddresses);
    FSubjectEdit->setText(QString::fromStdString(message.Subject));
    SetBccVisible(!Core::Trim(message.BccAddresses).empty());
    if (message.BodyKind == Domain::mbkHtml && !message.BodyHtml.empty()) {
        FBodyHtmlEditor->LoadHtmlDocument(QString::fromStdString(message.BodyHtml));
    } else if (!message.BodyText.empty()) {
        QString html = QStringLiteral("<p>") + QString::fromStdString(message.BodyText).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) + QStringLiteral("</p>");
        FBodyHtmlEditor->LoadHtmlDocument(html);
    } else {
        FBodyHtmlEditor->LoadHtmlDocument(QStringLiteral("<p></p>"));
    }
    UpdateCaption();
    FSession.ClearDirty();
}

void TVelComposeForm::Prefill(const std::string& ATo, const std::string& ASubject, const std::string& ABodyText)
{
    FToEdit->SetText(Core::TrimCopy(ATo));
    FSubjectEdit->setText(QString::fromStdString(Core::TrimCopy(ASubject)));
    if (Core::Trim(ABodyText).empty())
        return;
    const TComposeEditorContent content = EditorContent();
    QString paragraphs;
    for (const QString& line : QString::fromStdString(ABodyText).split(QLatin1Char('\n')))
        paragraphs += QStringLiteral("<p>") + QString(line).remove(QLatin1Char('\r')).toHtmlEscaped() + QStringLiteral("</p>");
    if (!Core::Trim(content.BodyText).empty())
        paragraphs += QStringLiteral("<p></p>");
    FBodyHtmlEditor->LoadHtmlDocument(paragraphs + FBodyHtmlEditor->EditedHtml());
    MarkDraftDirty();
}

void TVelComposeForm::AttachFile(const std::string& AFileName)
{
    if (FSession.AddAttachmentFromFile(AFileName))
        MarkDraftDirty();
}

TComposeEditorContent TVelComposeForm::EditorContent() const
{
    TComposeEditorContent content;
    content.To = FToEdit->Text();
    content.Cc = FCcEdit->Text();
    content.Bcc = FBccEdit->Text();
    content.Subject = FSubjectEdit->text().toStdString();
    content.BodyHtml = FBodyHtmlEditor->EditedHtml().toStdString();
    QString text;
    std::vector<::velRichEditor::TVelHtmlSearchCharacter> characters;
    if (FBodyHtmlEditor->DocumentModel().HasDocument())
        ::velRichEditor::BuildSearchText(FBodyHtmlEditor->DocumentModel().Document(), text, characters);
    content.BodyText = text.toStdString();
    return content;
}

void TVelComposeForm::MarkDraftDirty()
{
    if (FLoading)
        return;
    if (FSession.MarkDraftDirty(FNowMs()) && !FDraftAutoSaveTimer->isActive()) {
        FDraftAutoSaveTimer->setInterval(static_cast<int>(kComposeAutoSaveDelayMs));
        FDraftAutoSaveTimer->start();
    }
}

void TVelComposeForm::DraftAutoSaveTimerTimer()
{
    FDraftAutoSaveTimer->stop();
    if (!FSession.DraftDirty() || !FSession.AutoSaveArmed())
        return;
    if (const uint64_t remaining = FSession.AutoSaveRemainingMs(FNowMs()); remaining > 0) {
        FDraftAutoSaveTimer->setInterval(static_cast<int>(remaining));
        FDraftAutoSaveTimer->start();
        return;
    }
    StoreDraft("Entwurf automatisch gespeichert");
}

bool TVelComposeForm::StoreDraft(const std::string& AStatusText)
{
    try {
        if (!FSession.StoreDraft(EditorContent()))
            return false;
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(AError.what()));
        return false;
    }
    SetStatus(ComposeDesignText(AStatusText.c_str()));
    return true;
}

void TVelComposeForm::SendButtonClick()
{
    try {
        TComposeBusyCursor busy;
        FDraftAutoSaveTimer->stop();
        FSession.Send(EditorContent());
    } catch (const std::exception& AError) {
        SetStatus(QString::fromStdString(AError.what()));
        return;
    }
    SaveWindowPlacement(this, "Compose");
    hide();
}

void TVelComposeForm::showEvent(QShowEvent* AEvent)
{
    if (!RestoreWindowPlacement(this, "Compose"))
        FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    // A body loaded while the window was hidden was laid out for the hidden width.
    FBodyHtmlEditor->RefreshDocument();
    FDraftAutoSaveTimer->stop();
    if (FSession.FocusBodyOnShow()) {
        MoveCaretToBodyStart();
        FocusBody();
        FEditorFocusTimer->start();
    } else {
        FToEdit->Editor()->setFocus();
    }
}

void TVelComposeForm::MoveCaretToBodyStart()
{
    if (!FBodyHtmlEditor->DocumentModel().HasDocument())
        return;
    const auto nodes = FBodyHtmlEditor->DocumentModel().Document()->EditableTextNodes();
    if (!nodes.empty())
        FBodyHtmlEditor->SetSelectionSourceRange({ nodes.front()->NodeId, 0, nodes.front()->NodeId, 0 });
    else
        FBodyHtmlEditor->SelectDocumentTextRange(0, 0);
}

void TVelComposeForm::FocusBody()
{
    // The body takes keys only with a caret; without one it goes to the start.
    ::velRichEditor::THtmlTextSourceRange selection;
    if (!FBodyHtmlEditor->TryGetSelectionSourceRange(selection))
        MoveCaretToBodyStart();
    FBodyHtmlEditor->Viewport()->EnsureCanvas();
    FBodyHtmlEditor->Viewport()->Canvas()->setFocus(Qt::OtherFocusReason);
}

void TVelComposeForm::reject()
{
    // Escape and the window's close button both go through the close handling.
    close();
}

void TVelComposeForm::closeEvent(QCloseEvent* AEvent)
{
    const TComposeEditorContent content = EditorContent();
    if (FSession.IsNewComposition() && FSession.DraftDirty() && !FSession.Submitted() && FSession.IsBound()
        && FSession.HasContent(content)) {
        const std::string title = LocalizedDesignText("Nachricht schließen");
        const std::string prompt = LocalizedDesignText("Möchten Sie diese Nachricht als Entwurf speichern?");
        const int choice = FAskSaveDraft ? FAskSaveDraft(title, prompt) : PromptSaveDraft(title, prompt);
        if (choice == sdcSave) {
            StoreDraft("Entwurf gespeichert");
        } else if (choice != sdcDiscard) {
            AEvent->ignore();
            return;
        }
    }
    SaveWindowPlacement(this, "Compose");
    FEditorFocusTimer->stop();
    FPendingBodyFocus = false;
    FDraftAutoSaveTimer->stop();
    if (!FSession.IsNewComposition() && FSession.DraftDirty() && !FSession.Submitted()) {
        try {
            FSession.StoreDraft(content);
        } catch (const std::exception& AError) {
            SetStatus(QString::fromStdString(AError.what()));
        }
    }
    AEvent->accept();
    hide();
}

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
            if (bcc)
                focusEdit(FBccEdit);
            else
                FSubjectEdit->setFocus(Qt::TabFocusReason);
        } else if (AControl == FBccEdit)
            FSubjectEdit->setFocus(Qt::TabFocusReason);
        else if (AControl == FSubjectEdit) {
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
    if (AKey == Qt::Key_Escape && (AModifiers & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        return true;
    }
    return false;
}

void TVelComposeForm::keyPressEvent(QKeyEvent* AEvent)
{
    if (FormKeyDown(AEvent->key(), AEvent->modifiers())) {
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

bool TVelComposeForm::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && modifiers == Qt::NoModifier) {
            if (QWidget* control = FocusedHeaderControl();
                control && HandleHeaderTab(control, key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier)))
                return true;
        }
        // The window's shortcuts come before the control's own handling of the key.
        const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
        if ((ctrl && (key->key() == Qt::Key_S || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            || (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier && !key->modifiers().testFlag(Qt::ShiftModifier)))
            return FormKeyDown(key->key(), key->modifiers());
    } else if (AEvent->type() == QEvent::ShortcutOverride) {
        // Tab must not move the focus through Qt's chain; Enter in the body is the editor's.
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            AEvent->accept();
    }
    return QDialog::eventFilter(AObject, AEvent);
}

}
