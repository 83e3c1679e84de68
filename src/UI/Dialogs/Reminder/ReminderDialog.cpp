/*
 * Loads due reminders from the bound repository, shows them as lines with a detail panel, and
 * writes snoozes and dismissals back. A button click goes to the presenter, which changes the
 * store, reloads its items and fires OnChanged; the dialog answers by rebuilding its list, buttons
 * and texts from the presenter. The dialog keeps no reminder data itself: the presenter's items
 * and selected index are the one state both sides work from. A repository has to be bound first,
 * since without one the checks and commands return without doing anything.
 */
#include "UI/Dialogs/Reminder/ReminderDialog.h"

#include "Domain/TimeHelpers.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/InterfaceDates.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <array>

namespace Velmora::UI {

namespace {

// German is the text handed to the localization lookup when the combo is labelled; Minutes is what
// a snooze adds to the clock.
struct TReminderSnoozeChoice {
    const char* German;
    int Minutes;
};

// The position here is the combo index, so both loops over the combo and SnoozeMinutes rely on
// this order. DefaultSnoozeIndex 2 has to keep pointing at the 15 minute entry. A seventh entry
// without a larger SnoozeChoiceCount does not compile, but a missing one would leave a null text
// and 0 minutes.
constexpr std::array<TReminderSnoozeChoice, TVelReminderPresenter::SnoozeChoiceCount> ReminderSnoozeChoices {{
    { "5 Minuten", 5 },
    { "10 Minuten", 10 },
    { "15 Minuten", 15 },
    { "30 Minuten", 30 },
    { "1 Stunde", 60 },
    { "1 Tag", 1440 },
}};

QString ReminderDesignText(const char* AGerman)
{
    return QString::fromStdString(LocalizedDesignText(AGerman));
}

}

int TVelReminderPresenter::SnoozeMinutes(int AIndex)
{
    // A combo without a current entry reports -1 and ends here with 15; index 4 passes and gives
    // 60.
    if (AIndex < 0 || AIndex >= SnoozeChoiceCount)
        return 15;
    return ReminderSnoozeChoices[static_cast<size_t>(AIndex)].Minutes;
}

void TVelReminderPresenter::Bind(std::shared_ptr<Application::IReminderRepository> ARepository)
{
    FRepository = std::move(ARepository);
}

// Drops only the repository. The loaded items stay listed and OnChanged is not fired; the commands
// then stop at their repository check.
void TVelReminderPresenter::Unbind()
{
    FRepository.reset();
}

TReminderShowRequest TVelReminderPresenter::CheckAndShow()
{
    // Returns before the load, so an unbound check leaves the list and the selection untouched.
    if (!FRepository)
        return rsrNone;
    LoadReminders();
    return FItems.empty() ? rsrNone : rsrShow;
}

TReminderShowRequest TVelReminderPresenter::OpenWindow()
{
    if (!FRepository)
        return rsrNone;
    LoadReminders();
    return rsrShow;
}

// Items and selection are both set before Changed, because the listener reads them at once. The
// selection goes to the first item, or to -1 for an empty list, so an index from before the load
// never carries over to other items.
void TVelReminderPresenter::LoadReminders()
{
    FItems = FRepository ? FRepository->GetDueReminders(NowUtc()) : std::vector<Domain::TReminderItem> {};
    FSelected = FItems.empty() ? -1 : 0;
    Changed();
}

void TVelReminderPresenter::Select(int AIndex)
{
    // With three items, 0 to 2 are kept, while 3 or -1 become -1. HasSelection and the text
    // methods build on this range.
    FSelected = AIndex >= 0 && AIndex < static_cast<int>(FItems.size()) ? AIndex : -1;
    Changed();
}

void TVelReminderPresenter::SnoozeSelected(int ASnoozeIndex)
{
    if (!FRepository || !HasSelection())
        return;
    // This reference is good only until LoadReminders replaces FItems, so the item is read before
    // the reload.
    const Domain::TReminderItem& item = FItems[static_cast<size_t>(FSelected)];
    // The wall clock plus the chosen span, back to UTC: a snooze across a change of the
    // zone's offset keeps its local time.
    const Core::TDateTime until
        = Domain::LocalTimeToUtc(Domain::UtcToLocalTime(NowUtc()).AddMinutes(SnoozeMinutes(ASnoozeIndex)));
    FRepository->Snooze(item.EntityId, item.Kind, until);
    LoadReminders();
}

void TVelReminderPresenter::DismissSelected()
{
    if (!FRepository || !HasSelection())
        return;
    const Domain::TReminderItem item = FItems[static_cast<size_t>(FSelected)];
    FRepository->Dismiss(item.EntityId, item.Kind);
    LoadReminders();
}

void TVelReminderPresenter::DismissAll()
{
    if (!FRepository)
        return;
    // The loop runs over a copy, so it does not depend on FItems staying unchanged during the
    // repository calls. The reload comes once, after the last item, and also picks up reminders
    // that have become due meanwhile.
    const std::vector<Domain::TReminderItem> items = FItems;
    for (const Domain::TReminderItem& item : items)
        FRepository->Dismiss(item.EntityId, item.Kind);
    LoadReminders();
}

// The time an item is shown with: its event, or for a task without a due date (no event
// time) the reminder's own time rather than the zero date.
static Core::TDateTime ReminderShownUtc(const Domain::TReminderItem& AItem)
{
    return AItem.EventUtc.IsNone() ? AItem.ReminderUtc : AItem.EventUtc;
}

std::vector<std::string> TVelReminderPresenter::Lines() const
{
    std::vector<std::string> lines;
    lines.reserve(FItems.size());
    for (const Domain::TReminderItem& item : FItems)
        lines.push_back(InterfaceDateText(Domain::UtcToLocalTime(ReminderShownUtc(item)), idsDayMonth) + " " + InterfaceDateText(Domain::UtcToLocalTime(ReminderShownUtc(item)), idsTime) + "   " + item.Subject);
    return lines;
}

std::string TVelReminderPresenter::SubjectText() const
{
    if (!HasSelection())
        return LocalizedText("reminder.none", "Keine Erinnerungen");
    return FItems[static_cast<size_t>(FSelected)].Subject;
}

std::string TVelReminderPresenter::EventTimeText() const
{
    if (!HasSelection())
        return {};
    return InterfaceDateText(Domain::UtcToLocalTime(ReminderShownUtc(FItems[static_cast<size_t>(FSelected)])), idsLongDateTime);
}

std::string TVelReminderPresenter::DetailsText() const
{
    if (!HasSelection())
        return {};
    const Domain::TReminderItem& item = FItems[static_cast<size_t>(FSelected)];
    // The store names a task's kind in German; the window shows it in the program's
    // language.
    if (item.Kind == Domain::rmkTask)
        return LocalizedDesignText("Aufgabe");
    return item.Details;
}

void TVelReminderPresenter::Changed()
{
    if (OnChanged)
        OnChanged();
}

TVelReminderDialog::TVelReminderDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelReminderDialog"));
    SetDesignClassName(this, "TVelReminderDialog");
    setModal(false);
    // setWindowFlags replaces the whole set, so the title bar, system menu and close button have
    // to be named again beside the stay-on-top hint. Qt hides a visible widget when its flags
    // change, hence the call before the first show.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    resize(520, 420);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(18, 14, 18, 14);
    root->setSpacing(8);
    auto label = [this](const char* AName) {
        auto* result = new QLabel(this);
        result->setObjectName(QString::fromLatin1(AName));
        result->setWordWrap(true);
        return result;
    };
    FHeaderLabel = label("HeaderLabel");
    QFont titleFont = FHeaderLabel->font();
    titleFont.setPixelSize(18);
    titleFont.setBold(true);
    FHeaderLabel->setFont(titleFont);
    root->addWidget(FHeaderLabel);
    FSubtitleLabel = label("SubtitleLabel");
    FSubtitleLabel->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(FSubtitleLabel);

    FReminderList = new QListWidget(this);
    FReminderList->setObjectName(QStringLiteral("ReminderList"));
    root->addWidget(FReminderList, 1);

    FSubjectLabel = label("SubjectLabel");
    QFont subjectFont = FSubjectLabel->font();
    subjectFont.setBold(true);
    FSubjectLabel->setFont(subjectFont);
    FEventTimeLabel = label("EventTimeLabel");
    FDetailsLabel = label("DetailsLabel");
    FDetailsLabel->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(FSubjectLabel);
    root->addWidget(FEventTimeLabel);
    root->addWidget(FDetailsLabel);

    auto* snoozeRow = new QHBoxLayout;
    FSnoozeCombo = new QComboBox(this);
    FSnoozeCombo->setObjectName(QStringLiteral("SnoozeCombo"));
    // Blank entries for now: they must exist before the default index can be set, and
    // RefreshLocalization only fills in their texts.
    for (size_t i = 0; i < ReminderSnoozeChoices.size(); ++i)
        FSnoozeCombo->addItem(QString());
    FSnoozeCombo->setCurrentIndex(TVelReminderPresenter::DefaultSnoozeIndex);
    FSnoozeButton = new QPushButton(this);
    FSnoozeButton->setObjectName(QStringLiteral("SnoozeButton"));
    snoozeRow->addWidget(FSnoozeCombo, 1);
    snoozeRow->addWidget(FSnoozeButton);
    root->addLayout(snoozeRow);

    auto* buttons = new QHBoxLayout;
    FDismissButton = new QPushButton(this);
    FDismissButton->setObjectName(QStringLiteral("DismissButton"));
    FDismissAllButton = new QPushButton(this);
    FDismissAllButton->setObjectName(QStringLiteral("DismissAllButton"));
    FCloseButton = new QPushButton(this);
    FCloseButton->setObjectName(QStringLiteral("CloseButton"));
    buttons->addWidget(FDismissButton);
    buttons->addWidget(FDismissAllButton);
    buttons->addStretch(1);
    buttons->addWidget(FCloseButton);
    root->addLayout(buttons);
    // QDialog makes its push buttons auto-default, which would let Enter press one of them, for
    // example a dismissal.
    for (QPushButton* button : { FSnoozeButton, FDismissButton, FDismissAllButton, FCloseButton }) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setTabOrder(FReminderList, FSnoozeCombo);
    setTabOrder(FSnoozeCombo, FSnoozeButton);
    setTabOrder(FSnoozeButton, FDismissButton);
    setTabOrder(FDismissButton, FDismissAllButton);
    setTabOrder(FDismissAllButton, FCloseButton);

    // Only a row change by the user reaches the presenter. Clearing and refilling the list also
    // emits this signal, and passing that on would overwrite the selection and start another
    // refill from within the first.
    connect(FReminderList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (!FRefilling)
            FPresenter.Select(ARow);
    });
    connect(FSnoozeButton, &QPushButton::clicked, this, [this] { FPresenter.SnoozeSelected(FSnoozeCombo->currentIndex()); });
    connect(FDismissButton, &QPushButton::clicked, this, [this] { FPresenter.DismissSelected(); });
    connect(FDismissAllButton, &QPushButton::clicked, this, [this] { FPresenter.DismissAll(); });
    connect(FCloseButton, &QPushButton::clicked, this, [this] { hide(); });
    // Set before the first refresh; capturing this is sound because the presenter is a member and
    // goes away with the dialog.
    FPresenter.OnChanged = [this] { RefillFromPresenter(); };
    RefreshLocalization();
    RefillFromPresenter();
}

void TVelReminderDialog::RefreshLocalization()
{
    const QString title = QString::fromStdString(LocalizedDesignText("Erinnerungen"));
    setWindowTitle(title);
    FHeaderLabel->setText(title);
    FSubtitleLabel->setText(LocalizedQText("reminder.subtitle", "Fällige Termine und Aufgaben"));
    // Changes the texts in place, so the chosen snooze span survives a language change.
    for (size_t i = 0; i < ReminderSnoozeChoices.size(); ++i)
        FSnoozeCombo->setItemText(static_cast<int>(i), ReminderDesignText(ReminderSnoozeChoices[i].German));
    FSnoozeButton->setText(ReminderDesignText("Erneut erinnern"));
    FDismissButton->setText(ReminderDesignText("Verwerfen"));
    FDismissAllButton->setText(ReminderDesignText("Alle verwerfen"));
    FCloseButton->setText(LocalizedQText("common.close", "Schließen"));
    // Dates and detail texts depend on the language too. They are rebuilt from the items already
    // loaded, without asking the repository.
    RefillFromPresenter();
}

void TVelReminderDialog::CheckAndShow()
{
    ShowRequested(FPresenter.CheckAndShow());
}

void TVelReminderDialog::OpenWindow()
{
    ShowRequested(FPresenter.OpenWindow());
}

void TVelReminderDialog::ShowRequested(TReminderShowRequest ARequest)
{
    if (ARequest != rsrShow)
        return;
    // A window that is already open skips show() and is just brought to the front, so showEvent
    // does not run again for it.
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

// Rebuilds the whole list after each load and each selection change. The presenter's index is the
// authority: it is put back as the current row, with -1 leaving no row current.
void TVelReminderDialog::RefillFromPresenter()
{
    FRefilling = true;
    // Painting is held back so the emptied list does not flicker between clear and refill.
    FReminderList->setUpdatesEnabled(false);
    FReminderList->clear();
    for (const std::string& line : FPresenter.Lines())
        FReminderList->addItem(QString::fromStdString(line));
    FReminderList->setCurrentRow(FPresenter.SelectedIndex());
    FReminderList->setUpdatesEnabled(true);
    FRefilling = false;
    // Depends on the list having items, not on a selected line; with no line selected, snooze and
    // dismiss return early in the presenter.
    const bool enabled = FPresenter.CommandsEnabled();
    FSnoozeButton->setEnabled(enabled);
    FDismissButton->setEnabled(enabled);
    FDismissAllButton->setEnabled(enabled);
    ShowSelectedReminder();
}

void TVelReminderDialog::ShowSelectedReminder()
{
    FSubjectLabel->setText(QString::fromStdString(FPresenter.SubjectText()));
    FEventTimeLabel->setText(QString::fromStdString(FPresenter.EventTimeText()));
    FDetailsLabel->setText(QString::fromStdString(FPresenter.DetailsText()));
}

void TVelReminderDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    RememberForegroundForm(this);
    QDialog::showEvent(AEvent);
    raise();
    // Puts the keyboard on the list, so the arrow keys move through the reminders straight away.
    FReminderList->setFocus(Qt::OtherFocusReason);
}

void TVelReminderDialog::keyPressEvent(QKeyEvent* AEvent)
{
    // Handled here as a plain hide, instead of QDialog's own reject.
    if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
        AEvent->accept();
        hide();
        return;
    }
    // The list has no command of its own for Enter; it does not close the window.
    if (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) {
        AEvent->accept();
        return;
    }
    QDialog::keyPressEvent(AEvent);
}

// An ignored close event makes Qt leave the window open, so hide() has to take it off the screen.
// Items, selection and binding remain for the next time it is shown.
void TVelReminderDialog::closeEvent(QCloseEvent* AEvent)
{
    // Closing hides the window; it lives as long as the program.
    AEvent->ignore();
    hide();
}

}
