/*
 * Lets the user choose a start and an end, each in a date and a time field, plus a comment, and
 * returns the range in UTC. Execute fills the fields through PrepareProposal, runs the modal loop
 * and reads them again only after acceptance. ProposeButtonClick guards that acceptance: the
 * dialog stays open until the start lies before the end. All values inside the dialog are local
 * time, and the conversion happens once, on the way out.
 */
#include "UI/Message/MeetingProposalDialog.h"

#include "Core/Utf8.h"
#include "Domain/TimeHelpers.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/VelDateEdit.h"

#include <QtWidgets/QDateEdit>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

// The date half of a value; the time of day is dropped here and carried by ProposalQTime, because
// the dialog edits the two in separate fields.
QDate ProposalQDate(Core::TDateTime AValue)
{
    const Core::TDateTimeParts parts = AValue.Decode();
    return QDate(parts.Year, parts.Month, parts.Day);
}

QTime ProposalQTime(Core::TDateTime AValue)
{
    const Core::TDateTimeParts parts = AValue.Decode();
    return QTime(parts.Hour, parts.Minute, parts.Second);
}

// Joins both halves again and reads down to whole seconds, so milliseconds in a field would not
// survive.
Core::TDateTime ProposalCompose(const QDate& ADate, const QTime& ATime)
{
    return Core::TDateTime::Encode(ADate.year(), ADate.month(), ADate.day(), ATime.hour(), ATime.minute(), ATime.second());
}

}

void DefaultMeetingProposal(Core::TDateTime ANowLocal, Core::TDateTime& AStartLocal, Core::TDateTime& AEndLocal)
{
    // DateOnly drops the time of day before the nine hours are added, so the hour of ANowLocal has
    // no effect: 14 May 16:30 gives 15 May 09:00, and the end follows at 10:00.
    AStartLocal = ANowLocal.AddDays(1).DateOnly().AddHours(9);
    AEndLocal = AStartLocal.AddMinutes(60);
}

TVelMeetingProposalDialog::TVelMeetingProposalDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelMeetingProposalDialog"));
    SetDesignClassName(this, "TVelMeetingProposalDialog");
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint);
    setFixedSize(560, 360);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 16);
    root->setSpacing(8);
    // Makes a wrapping label without text. RefreshLocalization fills these labels later, except
    // the validation label, which stays empty until a check fails.
    auto label = [this](const char* AName) {
        auto* result = new QLabel(this);
        result->setObjectName(QString::fromLatin1(AName));
        result->setWordWrap(true);
        return result;
    };
    FHeaderLabel = label("HeaderLabel");
    QFont titleFont = FHeaderLabel->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    FHeaderLabel->setFont(titleFont);
    root->addWidget(FHeaderLabel);
    FExplanationLabel = label("ExplanationLabel");
    FExplanationLabel->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(FExplanationLabel);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    FStartLabel = label("StartLabel");
    FStartDateEdit = new TVelDateEdit(this);
    FStartDateEdit->setObjectName(QStringLiteral("StartDateEdit"));
    FStartDateEdit->setCalendarPopup(true);
    FStartTimeEdit = new QTimeEdit(this);
    FStartTimeEdit->setObjectName(QStringLiteral("StartTimeEdit"));
    FStartTimeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    FEndLabel = label("EndLabel");
    FEndDateEdit = new TVelDateEdit(this);
    FEndDateEdit->setObjectName(QStringLiteral("EndDateEdit"));
    FEndDateEdit->setCalendarPopup(true);
    FEndTimeEdit = new QTimeEdit(this);
    FEndTimeEdit->setObjectName(QStringLiteral("EndTimeEdit"));
    FEndTimeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    grid->addWidget(FStartLabel, 0, 0);
    grid->addWidget(FStartDateEdit, 0, 1);
    grid->addWidget(FStartTimeEdit, 0, 2);
    grid->addWidget(FEndLabel, 1, 0);
    grid->addWidget(FEndDateEdit, 1, 1);
    grid->addWidget(FEndTimeEdit, 1, 2);
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);
    FCommentLabel = label("CommentLabel");
    root->addWidget(FCommentLabel);
    FCommentMemo = new QPlainTextEdit(this);
    FCommentMemo->setObjectName(QStringLiteral("CommentMemo"));
    // Without this, Tab would type a tab character into the comment and the tab order set below
    // would end here.
    FCommentMemo->setTabChangesFocus(true);
    root->addWidget(FCommentMemo, 1);
    FValidationLabel = label("ValidationLabel");
    FValidationLabel->setStyleSheet(QStringLiteral("color:#A4262C"));
    root->addWidget(FValidationLabel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FProposeButton = new QPushButton(this);
    FProposeButton->setObjectName(QStringLiteral("ProposeButton"));
    FProposeButton->setDefault(true);
    FProposeButton->setAutoDefault(true);
    FCancelButton = new QPushButton(this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    // With auto-default off, this button does not become the default when it gets the focus, so
    // Enter keeps meaning "propose" for the dialog.
    FCancelButton->setAutoDefault(false);
    buttons->addWidget(FProposeButton);
    buttons->addWidget(FCancelButton);
    root->addLayout(buttons);
    connect(FProposeButton, &QPushButton::clicked, this, [this] { ProposeButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    setTabOrder(FStartDateEdit, FStartTimeEdit);
    setTabOrder(FStartTimeEdit, FEndDateEdit);
    setTabOrder(FEndDateEdit, FEndTimeEdit);
    setTabOrder(FEndTimeEdit, FCommentMemo);
    setTabOrder(FCommentMemo, FProposeButton);
    setTabOrder(FProposeButton, FCancelButton);
    // Comes last because it writes to the labels and buttons made above.
    RefreshLocalization();
}

// Sets the fixed texts again. A validation message that is already showing keeps its old language
// until the next click or the next PrepareProposal.
void TVelMeetingProposalDialog::RefreshLocalization()
{
    const QString title = LocalizedQText("meeting.proposal.title", "Neue Zeit vorschlagen");
    setWindowTitle(title);
    FHeaderLabel->setText(title);
    FExplanationLabel->setText(LocalizedQText("meeting.proposal.explanation",
        "Wählen Sie einen neuen Zeitraum. Der Vorschlag wird mit einer vorläufigen Zusage an den Organisator gesendet."));
    FStartLabel->setText(LocalizedQText("meeting.proposal.start", "Beginn"));
    FEndLabel->setText(LocalizedQText("meeting.proposal.end", "Ende"));
    FCommentLabel->setText(LocalizedQText("meeting.proposal.comment", "Nachricht an den Organisator (optional)"));
    FProposeButton->setText(LocalizedQText("meeting.proposal.send", "Vorschlagen"));
    FCancelButton->setText(LocalizedQText("common.cancel", "Abbrechen"));
}

Core::TDateTime TVelMeetingProposalDialog::StartLocal() const
{
    return ProposalCompose(FStartDateEdit->date(), FStartTimeEdit->time());
}

Core::TDateTime TVelMeetingProposalDialog::EndLocal() const
{
    return ProposalCompose(FEndDateEdit->date(), FEndTimeEdit->time());
}

void TVelMeetingProposalDialog::SetStartLocal(Core::TDateTime ALocal)
{
    FStartDateEdit->setDate(ProposalQDate(ALocal));
    FStartTimeEdit->setTime(ProposalQTime(ALocal));
}

void TVelMeetingProposalDialog::SetEndLocal(Core::TDateTime ALocal)
{
    FEndDateEdit->setDate(ProposalQDate(ALocal));
    FEndTimeEdit->setTime(ProposalQTime(ALocal));
}

void TVelMeetingProposalDialog::PrepareProposal()
{
    Core::TDateTime start;
    Core::TDateTime end;
    // An empty FNowLocal means the real clock, which is read in UTC and turned into local time
    // first: "the next day" has to be the user's next day.
    DefaultMeetingProposal(FNowLocal ? FNowLocal() : Domain::UtcToLocalTime(Core::TDateTime::Now()), start, end);
    SetStartLocal(start);
    SetEndLocal(end);
    // The dialog is reused, so the comment, the validation message and the result of the last use
    // must go; otherwise an earlier acceptance could still be read from result().
    FCommentMemo->clear();
    FValidationLabel->clear();
    setResult(0);
}

bool TVelMeetingProposalDialog::Execute(Core::TDateTime& AStartUtc, Core::TDateTime& AEndUtc, std::string& AComment)
{
    AComment.clear();
    PrepareProposal();
    // Escape, the window's close button and the cancel button all end the loop as rejected and
    // lead to the zeroed outputs below.
    if (exec() == QDialog::Accepted) {
        // Closing only hides the dialog, so its fields can still be read after exec() returns.
        AStartUtc = Domain::LocalTimeToUtc(StartLocal());
        AEndUtc = Domain::LocalTimeToUtc(EndLocal());
        AComment = Core::TrimCopy(FCommentMemo->toPlainText().toStdString());
        return true;
    }
    AStartUtc = Core::TDateTime {};
    AEndUtc = Core::TDateTime {};
    AComment.clear();
    return false;
}

void TVelMeetingProposalDialog::ProposeButtonClick()
{
    // The comparison is strict, so an empty range such as 09:00 to 09:00 is refused as well. On
    // refusal the dialog stays open with the entered values, and the focus goes to the end date.
    if (!(StartLocal() < EndLocal())) {
        FValidationLabel->setText(LocalizedQText("meeting.proposal.invalid", "Das Ende muss nach dem Beginn liegen."));
        FEndDateEdit->setFocus();
        return;
    }
    FValidationLabel->clear();
    accept();
}

void TVelMeetingProposalDialog::showEvent(QShowEvent* AEvent)
{
    // Texts are set on each show, as the language may have changed since the last use, and before
    // the form is fitted to the display.
    RefreshLocalization();
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    // The focus starts at the first field on each show, even when the last use ended on a button.
    FStartDateEdit->setFocus();
}

}
