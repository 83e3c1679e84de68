/*
 * Shows a modal form for a feedback ticket and carries out what its presenter decides, without
 * checking the texts itself. ShowFeedbackDialog fills the form through Prepare and runs it; Send
 * goes to the presenter, which comes back through the view methods to set the status, disable the
 * buttons and start the submission. The submission runs on one thread owned by the dialog, and its
 * answer is queued back to the window's thread, so widgets and presenter are touched only there.
 * Two function-local statics hold the dialog now open and the program-wide ticket client.
 */
#include "UI/Help/FeedbackDialog.h"

#include "UI/Dialogs/PromptDialog.h"
#include "UI/Shell/MainForm.h"
#include "UI/Views/UiLocalization.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace Velmora::UI {

namespace {

// A QPointer turns null by itself when its dialog is destroyed, so the slot cannot keep a dangling
// pointer even if ShowFeedbackDialog is left by an exception.
QPointer<TVelmoraFeedbackDialog>& FeedbackDialogSlot()
{
    static QPointer<TVelmoraFeedbackDialog> dialog;
    return dialog;
}

std::unique_ptr<Infrastructure::ISupportTicketClient>& FeedbackClientSlot()
{
    static std::unique_ptr<Infrastructure::ISupportTicketClient> client;
    return client;
}

}

// Builds the widgets with general texts; the presenter's Prepare later replaces the caption and
// header with those of the chosen kind.
TVelmoraFeedbackDialog::TVelmoraFeedbackDialog(QWidget* AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelmoraFeedbackDialog"));
    SetDesignClassName(this, "TVelmoraFeedbackDialog");
    setWindowTitle(LocalizedQText("feedback.caption", "Rückmeldung an Tervane"));
    resize(720, 590);
    setMinimumSize(620, 520);

    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("HeaderBackground"));
    // The selector ties the style to the object name set above, so the frame's background does not
    // spread to the labels inside it. Renaming the object would lose the colour; the bottom bar
    // works the same way.
    header->setStyleSheet(QStringLiteral("#HeaderBackground{background:#2B579A;border:none}"));
    FHeaderTitle = new QLabel(LocalizedQText("feedback.header.title", "Rückmeldung senden"), header);
    FHeaderTitle->setObjectName(QStringLiteral("HeaderTitle"));
    QFont titleFont = FHeaderTitle->font();
    // The label's own family stays second in the list, as the fallback where the first one is not
    // installed.
    titleFont.setFamilies({QStringLiteral("Tervane Sans"), titleFont.family()});
    titleFont.setPixelSize(22);
    FHeaderTitle->setFont(titleFont);
    FHeaderTitle->setStyleSheet(QStringLiteral("color:white"));
    FHeaderSubtitle = new QLabel(LocalizedQText("feedback.header.subtitle", "Ihre Rückmeldung geht direkt an den Tervane-Support."), header);
    FHeaderSubtitle->setObjectName(QStringLiteral("HeaderSubtitle"));
    FHeaderSubtitle->setStyleSheet(QStringLiteral("color:#DCE9F8"));
    FHeaderSubtitle->setWordWrap(true);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(24, 12, 24, 12);
    headerLayout->setSpacing(2);
    headerLayout->addWidget(FHeaderTitle);
    headerLayout->addWidget(FHeaderSubtitle);

    auto* titleLabel = new QLabel(LocalizedQText("feedback.label.title", "Kurzer Titel"), this);
    titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    FTitle = new QLineEdit(this);
    FTitle->setObjectName(QStringLiteral("TitleEdit"));
    titleLabel->setBuddy(FTitle);
    auto* descriptionLabel = new QLabel(LocalizedQText("feedback.label.description", "Beschreibung"), this);
    descriptionLabel->setObjectName(QStringLiteral("DescriptionLabel"));
    FDescription = new QPlainTextEdit(this);
    FDescription->setObjectName(QStringLiteral("DescriptionMemo"));
    // Tab would otherwise put a tab character into the text and keep keyboard users from reaching
    // the buttons.
    FDescription->setTabChangesFocus(true);
    descriptionLabel->setBuddy(FDescription);
    auto* privacy = new QLabel(LocalizedQText("feedback.privacy",
                                   "Gesendet werden nur der eingegebene Text und technische Angaben zu Version und Plattform. "
                                   "Postfachinhalte und Zugangsdaten werden nicht angefügt."),
        this);
    privacy->setObjectName(QStringLiteral("PrivacyLabel"));
    // Taking the colour from a palette role lets the note follow the active colour scheme, unlike
    // the fixed colours of the header.
    privacy->setForegroundRole(QPalette::PlaceholderText);
    privacy->setWordWrap(true);
    auto* content = new QVBoxLayout();
    content->setContentsMargins(22, 18, 22, 16);
    content->setSpacing(6);
    content->addWidget(titleLabel);
    content->addWidget(FTitle);
    content->addSpacing(6);
    content->addWidget(descriptionLabel);
    content->addWidget(FDescription, 1);
    content->addWidget(privacy);

    auto* bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("BottomBar"));
    bottom->setStyleSheet(QStringLiteral("#BottomBar{background:#F3F3F3;border-top:1px solid #D0D0D0}"));
    FStatus = new QLabel(bottom);
    FStatus->setObjectName(QStringLiteral("StatusLabel"));
    FStatus->setStyleSheet(QStringLiteral("color:#9B2C2C"));
    FStatus->setWordWrap(true);
    FCancel = new QPushButton(LocalizedQText("feedback.cancel", "Abbrechen"), bottom);
    FCancel->setObjectName(QStringLiteral("CancelButton"));
    // Buttons in a QDialog are auto-default and take over the Enter key while focused. Switching
    // that off here leaves Enter with the Send button.
    FCancel->setAutoDefault(false);
    FSend = new QPushButton(LocalizedQText("feedback.send", "Absenden"), bottom);
    FSend->setObjectName(QStringLiteral("SendButton"));
    FSend->setDefault(true);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(18, 12, 12, 10);
    bottomLayout->addWidget(FStatus, 1);
    bottomLayout->addWidget(FCancel);
    bottomLayout->addWidget(FSend);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(content, 1);
    layout->addWidget(bottom);

    // The presenter keeps only a reference to this view, so the dialog owns it and both end
    // together. It has to exist before the dialog handles any event, because reject() and
    // keyPressEvent() use it without a null check.
    FPresenter = std::make_unique<TVelFeedbackPresenter>(
        *this, TVelmoraMainForm::ApplicationVersion(), QSysInfo::prettyProductName().toStdString());
    connect(FSend, &QPushButton::clicked, this, [this] { FPresenter->SendButtonClick(); });
    // Goes through the overridden reject(), so Cancel follows the same rule as closing the window.
    connect(FCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Destroying a std::thread that is still joinable ends the program, so the join has to come first.
// It runs while the presenter and the widgets still exist; an answer still queued for the dialog
// is dropped by Qt together with it.
TVelmoraFeedbackDialog::~TVelmoraFeedbackDialog()
{
    // A ticket on its way ends within the client's time limit.
    if (FSubmission.joinable())
        FSubmission.join();
}

// Qt also calls this when the window is closed by its title bar; since the dialog then stays
// visible, QDialog ignores that close event.
void TVelmoraFeedbackDialog::reject()
{
    // Closing while a ticket is on its way would leave its answer without a dialog.
    if (FPresenter->Sending())
        return;
    QDialog::reject();
}

// The presenter sees each key first. It consumes Escape even while sending, and the other keys go
// on to QDialog, which handles Enter for the default button.
void TVelmoraFeedbackDialog::keyPressEvent(QKeyEvent* AEvent)
{
    if (FPresenter->FormKey(AEvent->key() == Qt::Key_Escape)) {
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

void TVelmoraFeedbackDialog::SetCaption(const std::string& AText) { setWindowTitle(QString::fromStdString(AText)); }

void TVelmoraFeedbackDialog::SetHeader(const std::string& ATitle, const std::string& ASubtitle)
{
    FHeaderTitle->setText(QString::fromStdString(ATitle));
    FHeaderSubtitle->setText(QString::fromStdString(ASubtitle));
}

std::string TVelmoraFeedbackDialog::TitleText() const { return FTitle->text().toStdString(); }

void TVelmoraFeedbackDialog::SetTitleText(const std::string& AText) { FTitle->setText(QString::fromStdString(AText)); }

std::string TVelmoraFeedbackDialog::DescriptionText() const { return FDescription->toPlainText().toStdString(); }

void TVelmoraFeedbackDialog::SetDescriptionText(const std::string& AText)
{
    FDescription->setPlainText(QString::fromStdString(AText));
}

void TVelmoraFeedbackDialog::SetStatus(const std::string& AText) { FStatus->setText(QString::fromStdString(AText)); }

void TVelmoraFeedbackDialog::FocusTitle() { FTitle->setFocus(); }

void TVelmoraFeedbackDialog::FocusDescription() { FDescription->setFocus(); }

void TVelmoraFeedbackDialog::SetButtonsEnabled(bool AEnabled)
{
    FSend->setEnabled(AEnabled);
    FCancel->setEnabled(AEnabled);
}

void TVelmoraFeedbackDialog::ShowInfo(const std::string& ATitle, const std::string& AMessage) { PromptInfo(ATitle, AMessage); }

void TVelmoraFeedbackDialog::OfferCopy(const std::string& ATitle, const std::string& AQuestion, const std::string& AText)
{
    if (PromptConfirm(ATitle, AQuestion))
        QGuiApplication::clipboard()->setText(QString::fromStdString(AText));
}

// Calls QDialog::reject() directly and so skips the check in the override; the presenter calls
// Finish only when no ticket is on its way.
void TVelmoraFeedbackDialog::Finish(bool AAccepted)
{
    if (AAccepted)
        accept();
    else
        QDialog::reject();
}

// AWork runs on the new thread and must not touch widgets. ADone is queued to the dialog's thread
// and runs from its event loop, never inside this call.
void TVelmoraFeedbackDialog::RunSubmission(std::function<Infrastructure::TSupportTicketResult()> AWork,
    std::function<void(const Infrastructure::TSupportTicketResult&)> ADone)
{
    // Assigning to a joinable std::thread ends the program, so the thread of an earlier attempt is
    // joined first. This is a short wait: Send is enabled again only after that thread has queued
    // its answer.
    if (FSubmission.joinable())
        FSubmission.join();
    QPointer<TVelmoraFeedbackDialog> self(this);
    FSubmission = std::thread([self, work = std::move(AWork), done = std::move(ADone)]() mutable {
        Infrastructure::TSupportTicketResult result;
        // An exception leaving a thread function would end the program. It becomes a
        // default-constructed result instead, so ADone still runs and the presenter leaves its
        // sending state.
        try {
            result = work();
        } catch (...) {
            result = {};
        }
        // The dialog outlives the thread (it joins it), so the answer always finds it.
        QMetaObject::invokeMethod(
            self.data(), [done = std::move(done), result] { done(result); }, Qt::QueuedConnection);
    });
}

// AClient is kept as a plain pointer and used on the submission thread, so it has to live until
// this call returns. The dialog's destructor waits for that thread before the caller gets control
// back.
bool ShowFeedbackDialog(QWidget* AParent, Infrastructure::ISupportTicketClient* AClient, TFeedbackKind AKind,
    const std::string& ATitle, const std::string& ADescription, const std::string& AAdditionalContext)
{
    // exec() below runs its own event loop, from which this function can be reached again. The
    // second call opens nothing and returns false, the same value as a cancelled dialog.
    if (FeedbackDialogSlot())
        return false;
    TVelmoraFeedbackDialog dialog(AParent);
    FeedbackDialogSlot() = &dialog;
    dialog.Presenter().Prepare(AClient, AKind, ATitle, ADescription, AAdditionalContext);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    FeedbackDialogSlot() = nullptr;
    return accepted;
}

TVelmoraFeedbackDialog* OpenFeedbackDialog() { return FeedbackDialogSlot(); }

// The reference is valid until SetProgramSupportTicketClient replaces the client, which destroys
// the old one. An open dialog may still hold that pointer, so replace it only while none is in
// use.
Infrastructure::ISupportTicketClient& ProgramSupportTicketClient()
{
    // A reference to the slot itself, so the assignment below stores the new client for later
    // calls.
    auto& client = FeedbackClientSlot();
    if (!client)
        client = Infrastructure::CreateSupportTicketClient(Infrastructure::ConfiguredSupportTicketEndpoint());
    return *client;
}

void SetProgramSupportTicketClient(std::unique_ptr<Infrastructure::ISupportTicketClient> AClient)
{
    FeedbackClientSlot() = std::move(AClient);
}

}
