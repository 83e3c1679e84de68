/*
 * Lets the user view and change the automatic replies a mail server keeps for an account. A show
 * fills the account list and starts a load for the first entry; picking another account loads
 * again, and saving sends what the controls hold. Loads and saves share one course: take a new
 * operation token, prepare the connection on the window's thread, run the service call in the
 * pool, then post the outcome back, where it is dropped if the token has moved on. FBusy blocks
 * overlapping requests, and FLoading keeps changes made by code from acting as user input.
 */
#include "UI/Dialogs/AutomaticReply/AutomaticReplyDialog.h"

#include "Application/AutomaticReplies/AutomaticReplyService.h"
#include "Core/Utf8.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/InterfaceDates.h"

#include <QtCore/QMetaObject>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace Velmora::UI {

namespace {

// One entry of the audience combo: the localization key, the German text behind it, and the word
// the server settings use.
struct TAutomaticReplyAudience {
    const char* Key;
    const char* German;
    const char* Value;
};

// The row order is the combo's index order, and the functions below hard-code it: UpdateControls
// takes index 0 as "no outside sender". A fourth row would also need the bound of 3 raised in
// AutomaticReplyAudienceValue and RefreshLocalization.
constexpr TAutomaticReplyAudience AutomaticReplyAudiences[] = {
    { "automaticReplies.externalNone", "Keine externen Absender", "none" },
    { "automaticReplies.externalContacts", "Nur meine Kontakte", "contactsOnly" },
    { "automaticReplies.externalAll", "Alle externen Absender", "all" },
};

// What a pool task hands back to the window's thread: the settings read, or the error's
// words. It carries no secret.
struct TAutomaticReplyOutcome {
    // Becomes true only after the service call has returned normally, so every exception leaves a
    // failure behind.
    bool Succeeded = false;
    std::string Error;
    Domain::TAutomaticReplySettings Settings;
};

QLabel* ReplyLabel(QWidget* AParent, const char* AName, const char* AGerman)
{
    auto* label = new QLabel(QString::fromUtf8(AGerman), AParent);
    label->setObjectName(QString::fromLatin1(AName));
    return label;
}

// The parent owns the new control and deletes it, which is why the dialog can keep plain pointers.
template <typename TWidget>
TWidget* ReplyControl(QWidget* AParent, const char* AName)
{
    auto* widget = new TWidget(AParent);
    widget->setObjectName(QString::fromLatin1(AName));
    return widget;
}

}

// Blanks around the value are ignored as well, so " ContactsOnly " gives 1. Empty text gives 0.
int AutomaticReplyAudienceIndex(const std::string& AValue)
{
    const std::string value = Core::TrimCopy(AValue);
    if (Core::AsciiEqualsIgnoreCase(value, "all"))
        return 2;
    if (Core::AsciiEqualsIgnoreCase(value, "contactsOnly"))
        return 1;
    return 0;
}

std::string AutomaticReplyAudienceValue(int AIndex)
{
    // A combo without a selection reports -1, which gives "none" just as an index above 2 does.
    return AIndex >= 0 && AIndex < 3 ? AutomaticReplyAudiences[AIndex].Value : "none";
}

// Builds the controls first and connects their signals last, so filling the audience combo sets
// off no handler. No account is read here; PrepareShow does that.
TVelAutomaticReplyDialog::TVelAutomaticReplyDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelAutomaticReplyDialog"));
    SetDesignClassName(this, "TVelAutomaticReplyDialog");
    setWindowTitle(QStringLiteral("Automatische Antworten"));
    setModal(true);
    resize(620, 600);
    // A call whose result is no longer wanted still runs to its end. The second thread lets a new
    // load start while an old one is waiting for its server.
    FPool.setMaxThreadCount(2);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    auto* header = new QHBoxLayout();
    QLabel* glyph = ReplyLabel(this, "HeaderGlyph", "");
    glyph->setText(QString::fromUtf8("\u21A9"));
    glyph->setFixedSize(40, 40);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setStyleSheet(QStringLiteral("font-size:26px;color:palette(link)"));
    header->addWidget(glyph, 0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout();
    QLabel* title = ReplyLabel(this, "HeaderTitle", "Automatische Antworten");
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    QLabel* subtitle = ReplyLabel(this, "HeaderSubtitle", "Abwesenheitsantworten direkt auf dem Mailserver verwalten");
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    headerTexts->addWidget(title);
    headerTexts->addWidget(subtitle);
    header->addLayout(headerTexts, 1);
    root->addLayout(header);

    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(8);
    FAccountCombo = ReplyControl<QComboBox>(this, "AccountCombo");
    QLabel* accountLabel = ReplyLabel(this, "AccountLabel", "Konto");
    accountLabel->setBuddy(FAccountCombo);
    grid->addWidget(accountLabel, 0, 0);
    grid->addWidget(FAccountCombo, 0, 1, 1, 3);
    FEnabledCheck = ReplyControl<QCheckBox>(this, "EnabledCheck");
    FEnabledCheck->setText(QStringLiteral("Automatische Antworten senden"));
    grid->addWidget(FEnabledCheck, 1, 0, 1, 4);
    FScheduledCheck = ReplyControl<QCheckBox>(this, "ScheduledCheck");
    FScheduledCheck->setText(QStringLiteral("Nur in diesem Zeitraum senden"));
    grid->addWidget(FScheduledCheck, 2, 0, 1, 4);
    FStartDateEdit = ReplyControl<QDateEdit>(this, "StartDateEdit");
    FStartTimeEdit = ReplyControl<QTimeEdit>(this, "StartTimeEdit");
    FEndDateEdit = ReplyControl<QDateEdit>(this, "EndDateEdit");
    FEndTimeEdit = ReplyControl<QTimeEdit>(this, "EndTimeEdit");
    for (QDateEdit* edit : { FStartDateEdit, FEndDateEdit }) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(InterfaceQtDateFormat());
    }
    for (QTimeEdit* edit : { FStartTimeEdit, FEndTimeEdit })
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
    QLabel* startLabel = ReplyLabel(this, "StartLabel", "Beginn");
    startLabel->setBuddy(FStartDateEdit);
    grid->addWidget(startLabel, 3, 0);
    grid->addWidget(FStartDateEdit, 3, 1);
    grid->addWidget(FStartTimeEdit, 3, 2);
    QLabel* endLabel = ReplyLabel(this, "EndLabel", "Ende");
    endLabel->setBuddy(FEndDateEdit);
    grid->addWidget(endLabel, 4, 0);
    grid->addWidget(FEndDateEdit, 4, 1);
    grid->addWidget(FEndTimeEdit, 4, 2);
    grid->setColumnStretch(3, 1);
    root->addLayout(grid);

    QLabel* internalLabel = ReplyLabel(this, "InternalLabel", "Antwort innerhalb meiner Organisation");
    FInternalMemo = ReplyControl<QPlainTextEdit>(this, "InternalMemo");
    // Tab moves on to the next control instead of entering a tab character in the text.
    FInternalMemo->setTabChangesFocus(true);
    internalLabel->setBuddy(FInternalMemo);
    root->addWidget(internalLabel);
    root->addWidget(FInternalMemo, 1);
    auto* audienceRow = new QHBoxLayout();
    QLabel* audienceLabel = ReplyLabel(this, "ExternalAudienceLabel", "Antwort außerhalb der Organisation");
    FExternalAudienceCombo = ReplyControl<QComboBox>(this, "ExternalAudienceCombo");
    for (const TAutomaticReplyAudience& audience : AutomaticReplyAudiences)
        FExternalAudienceCombo->addItem(QString::fromUtf8(audience.German));
    audienceLabel->setBuddy(FExternalAudienceCombo);
    audienceRow->addWidget(audienceLabel);
    audienceRow->addWidget(FExternalAudienceCombo, 1);
    root->addLayout(audienceRow);
    QLabel* externalLabel = ReplyLabel(this, "ExternalLabel", "Externe Antwort");
    FExternalMemo = ReplyControl<QPlainTextEdit>(this, "ExternalMemo");
    FExternalMemo->setTabChangesFocus(true);
    externalLabel->setBuddy(FExternalMemo);
    root->addWidget(externalLabel);
    root->addWidget(FExternalMemo, 1);

    auto* bottom = new QHBoxLayout();
    FStatusLabel = ReplyLabel(this, "StatusLabel", "");
    FStatusLabel->setWordWrap(true);
    FStatusLabel->setForegroundRole(QPalette::PlaceholderText);
    bottom->addWidget(FStatusLabel, 1);
    FSaveButton = ReplyControl<QPushButton>(this, "SaveButton");
    FSaveButton->setText(QStringLiteral("Speichern"));
    // Enter saves. The cancel button gives up autoDefault below, so it does not take over this
    // role when it gets the focus.
    FSaveButton->setDefault(true);
    FCancelButton = ReplyControl<QPushButton>(this, "CancelButton");
    FCancelButton->setText(QStringLiteral("Abbrechen"));
    FCancelButton->setAutoDefault(false);
    bottom->addWidget(FSaveButton);
    bottom->addWidget(FCancelButton);
    root->addLayout(bottom);

    connect(FSaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, [this] { reject(); });
    // PrepareShow empties and fills this combo under FLoading; without the check those changes
    // would start loads of their own.
    connect(FAccountCombo, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!FLoading)
            BeginLoadAccount();
    });
    // ShowSettings sets both boxes and calls UpdateControls once at its end, so changes made under
    // FLoading are skipped here.
    for (QCheckBox* check : { FEnabledCheck, FScheduledCheck })
        connect(check, &QCheckBox::toggled, this, [this](bool) {
            if (!FLoading)
                UpdateControls();
        });
    connect(FExternalAudienceCombo, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!FLoading)
            UpdateControls();
    });
    UpdateControls();
}

TVelAutomaticReplyDialog::~TVelAutomaticReplyDialog()
{
    // Results are dropped first; the wait then happens while the object still exists, because the
    // tasks use this pointer to post their outcome. Calls still queued for the dialog are
    // discarded by Qt when it is destroyed.
    ++FOperationToken;
    FPool.waitForDone();
}

// A running task goes on with its own service copy. FBusy is not touched here; the next
// PrepareShow resets it.
void TVelAutomaticReplyDialog::Unbind()
{
    ++FOperationToken;
    FService = nullptr;
    FAccounts.clear();
}

void TVelAutomaticReplyDialog::WaitForTasks() { FPool.waitForDone(); }

bool TVelAutomaticReplyDialog::TasksRunning() const { return FPool.activeThreadCount() > 0; }

// Loading and saving both convert through this zone, so a time shown in the edits goes back to the
// same UTC moment.
Domain::TTimeZone TVelAutomaticReplyDialog::Zone() const { return FTimeZone ? *FTimeZone : Domain::TTimeZone::Host(); }

void TVelAutomaticReplyDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    PrepareShow();
    QDialog::showEvent(AEvent);
}

// Both accept and reject end here, so a single place cuts off late results for either way of
// closing.
void TVelAutomaticReplyDialog::done(int AResult)
{
    // A load or save still running finishes on the server; its result is not shown.
    ++FOperationToken;
    QDialog::done(AResult);
}

// Starts the dialog from scratch for a new show. FBusy has to be reset by hand, because a result
// dropped for its old token never reaches the code that would clear it.
void TVelAutomaticReplyDialog::PrepareShow()
{
    ++FOperationToken;
    FBusy = false;
    setResult(0);
    FStatusKey.clear();
    FStatusGerman.clear();
    FStatusPlain.clear();
    FStatusLabel->clear();
    // Emptying the combo emits currentIndexChanged, which must not start a load.
    FLoading = true;
    FAccountCombo->setEnabled(true);
    FAccountCombo->clear();
    FAccounts.clear();
    FLoading = false;
    if (FService == nullptr) {
        FSaveButton->setEnabled(false);
        SetBusy(false, "automaticReplies.unavailable", "Der Serverdienst ist nicht verfügbar.");
        FSaveButton->setEnabled(false);
        return;
    }
    FAccounts = FService->GetAccounts();
    // The first addItem on an empty combo selects that item and emits a change. With the flag set,
    // the call at the end of this method is the one that starts the load.
    FLoading = true;
    for (const Domain::TMailAccount& account : FAccounts)
        FAccountCombo->addItem(QString::fromStdString(account.DisplayName + " <" + account.EmailAddress + ">"));
    FAccountCombo->setCurrentIndex(FAccounts.empty() ? -1 : 0);
    FLoading = false;
    FSaveButton->setEnabled(!FAccounts.empty());
    if (FAccounts.empty()) {
        SetBusy(false, "automaticReplies.noAccounts", "Kein Exchange- oder Microsoft-365-Konto ist eingerichtet.");
        return;
    }
    BeginLoadAccount();
}

// Needs a combo index already checked against FAccounts, as both callers do. A failure has been
// reported to the user when this returns false, so the caller just leaves.
bool TVelAutomaticReplyDialog::PrepareSelectedConnection(Application::TAutomaticReplyConnection& AConnection)
{
    const Domain::TMailAccount& account = FAccounts[static_cast<size_t>(FAccountCombo->currentIndex())];
    try {
        AConnection = FService->PrepareConnection(account.Id);
        return true;
    } catch (const std::exception& failure) {
        ReportError(failure.what());
        return false;
    }
}

void TVelAutomaticReplyDialog::BeginLoadAccount()
{
    const int index = FAccountCombo->currentIndex();
    // FAccounts runs parallel to the combo, so its size bounds the index; -1 means that no account
    // is selected.
    if (FBusy || FService == nullptr || index < 0 || index >= static_cast<int>(FAccounts.size()))
        return;
    // From here on the result of any earlier request no longer counts, even if preparing the
    // connection fails.
    const uint32_t token = ++FOperationToken;
    Application::TAutomaticReplyConnection prepared;
    if (!PrepareSelectedConnection(prepared))
        return;
    // The task's own copies: a service over the shared clients and the connection. The
    // window's copy of the password is wiped at once.
    std::shared_ptr<Application::TAutomaticReplyService> service = FService->CopyForTask();
    // A value captured by copy is const inside the task's lambda. The shared pointer lets the task
    // wipe the connection itself, and copies of the lambda add no further copy of the password.
    auto connection = std::make_shared<Application::TAutomaticReplyConnection>(prepared);
    Application::ClearConnectionPassword(prepared);
    SetBusy(true, "automaticReplies.loading", "Einstellungen werden vom Server geladen …");
    // Runs on a pool thread, where widgets must not be touched: the task works on its captures and
    // fills a plain outcome.
    FPool.start([this, service, connection, token] {
        TAutomaticReplyOutcome outcome;
        try {
            outcome.Settings = service->Load(*connection);
            outcome.Succeeded = true;
        } catch (const std::exception& failure) {
            outcome.Error = failure.what();
        } catch (...) {
            // An exception leaving a pool task would end the program, so this catches the rest.
            // Such an exception has no readable text, hence the question mark.
            outcome.Error = "?";
        }
        Application::ClearConnectionPassword(*connection);
        // The window waits for its tasks before it goes, so it is there to receive this.
        QMetaObject::invokeMethod(
            this,
            [this, token, outcome] {
                // The queued call runs on the dialog's thread, so comparing the token needs no
                // lock. If the load took token 5 and closing the dialog made it 6, the result is
                // dropped.
                if (token != FOperationToken)
                    return;
                if (!outcome.Succeeded) {
                    FBusy = false;
                    ReportError(outcome.Error);
                    return;
                }
                // The controls are filled while FBusy is still true and so stay disabled; SetBusy
                // then enables those that fit the loaded values.
                ShowSettings(outcome.Settings);
                SetBusy(false, "automaticReplies.loaded", "Servereinstellungen wurden geladen.");
            },
            Qt::QueuedConnection);
    });
}

// Takes the settings by value, because a missing or reversed period is filled in before it is
// shown.
void TVelAutomaticReplyDialog::ShowSettings(Domain::TAutomaticReplySettings ASettings)
{
    FLoading = true;
    FEnabledCheck->setChecked(ASettings.Enabled);
    FScheduledCheck->setChecked(ASettings.Scheduled);
    // With a clock of 10:00 and no stored start, the start becomes 11:00. An end that is not later
    // than the start is then replaced too, here by 11:00 UTC on the next day.
    if (ASettings.StartUtc.IsNone())
        ASettings.StartUtc = (FNowUtc ? FNowUtc() : Core::TDateTime::Now()).AddMinutes(60);
    if (!(ASettings.StartUtc < ASettings.EndUtc))
        ASettings.EndUtc = ASettings.StartUtc.AddHours(24);
    const Domain::TTimeZone zone = Zone();
    // Start and end are converted separately, so a change of daylight saving time between them
    // shows in the local hours. Seconds are dropped, as the edits get hours and minutes.
    const Core::TDateTimeParts start = zone.UtcToLocal(ASettings.StartUtc).Decode();
    const Core::TDateTimeParts end = zone.UtcToLocal(ASettings.EndUtc).Decode();
    FStartDateEdit->setDate(QDate(start.Year, start.Month, start.Day));
    FStartTimeEdit->setTime(QTime(start.Hour, start.Minute));
    FEndDateEdit->setDate(QDate(end.Year, end.Month, end.Day));
    FEndTimeEdit->setTime(QTime(end.Hour, end.Minute));
    FInternalMemo->setPlainText(QString::fromStdString(ASettings.InternalMessage));
    FExternalMemo->setPlainText(QString::fromStdString(ASettings.ExternalMessage));
    FExternalAudienceCombo->setCurrentIndex(AutomaticReplyAudienceIndex(ASettings.ExternalAudience));
    FLoading = false;
    // The handlers were muted above, so the enabled states are settled here in one go.
    UpdateControls();
}

// The conditions build on each other: not busy and replies switched on, then a schedule for the
// four edits, and an audience other than index 0 for the external text. Disabled controls keep
// their content, and SettingsFromControls still reads the times and texts.
void TVelAutomaticReplyDialog::UpdateControls()
{
    const bool active = !FBusy && FEnabledCheck->isChecked();
    FScheduledCheck->setEnabled(active);
    FInternalMemo->setEnabled(active);
    FExternalAudienceCombo->setEnabled(active);
    const bool scheduled = active && FScheduledCheck->isChecked();
    for (QWidget* edit : std::initializer_list<QWidget*> { FStartDateEdit, FStartTimeEdit, FEndDateEdit, FEndTimeEdit })
        edit->setEnabled(scheduled);
    FExternalMemo->setEnabled(active && FExternalAudienceCombo->currentIndex() != 0);
}

// A key must come with a German text, as both are copied into strings. FBusy is set first because
// UpdateControls reads it at the end.
void TVelAutomaticReplyDialog::SetBusy(bool ABusy, const char* AKey, const char* AGerman)
{
    FBusy = ABusy;
    FAccountCombo->setEnabled(!ABusy);
    // Saving also needs an account. The cancel button is not touched, so the dialog can be closed
    // while a request runs.
    FSaveButton->setEnabled(!ABusy && !FAccounts.empty());
    if (AKey != nullptr) {
        FStatusKey = AKey;
        FStatusGerman = AGerman;
        FStatusPlain.clear();
        FStatusLabel->setText(LocalizedQText(FStatusKey, FStatusGerman));
    }
    UpdateControls();
}

// The empty key marks the text as having no translation, so RefreshLocalization leaves the label
// alone.
void TVelAutomaticReplyDialog::SetStatusMessage(const std::string& AText)
{
    FStatusKey.clear();
    FStatusGerman.clear();
    FStatusPlain = AText;
    FStatusLabel->setText(QString::fromStdString(AText));
}

// SetBusy gets no key here and therefore keeps the message just set. The controls are released
// before the prompt opens, so the dialog's state is already settled by then.
void TVelAutomaticReplyDialog::ReportError(const std::string& AMessage)
{
    SetStatusMessage(AMessage);
    SetBusy(false);
    const std::string title = LocalizedText("common.error", "Fehler");
    if (FShowError)
        FShowError(title, AMessage);
    else
        PromptError(title, AMessage);
}

Domain::TAutomaticReplySettings TVelAutomaticReplyDialog::SettingsFromControls() const
{
    Domain::TAutomaticReplySettings settings;
    settings.Enabled = FEnabledCheck->isChecked();
    // A box still ticked but disabled is not sent as a schedule, and SaveButtonClick then skips
    // its check of the period.
    settings.Scheduled = settings.Enabled && FScheduledCheck->isChecked();
    const Domain::TTimeZone zone = Zone();
    // Each end with the offset in force at its own local time.
    auto toUtc = [&zone](const QDate& ADate, const QTime& ATime) {
        const Core::TDateTime local = Core::TDateTime::Encode(ADate.year(), ADate.month(), ADate.day(), ATime.hour(), ATime.minute());
        return zone.LocalToUtc(local, Domain::ltrRfc5545);
    };
    settings.StartUtc = toUtc(FStartDateEdit->date(), FStartTimeEdit->time());
    settings.EndUtc = toUtc(FEndDateEdit->date(), FEndTimeEdit->time());
    settings.InternalMessage = FInternalMemo->toPlainText().toStdString();
    settings.ExternalMessage = FExternalMemo->toPlainText().toStdString();
    settings.ExternalAudience = AutomaticReplyAudienceValue(FExternalAudienceCombo->currentIndex());
    return settings;
}

// Reads the controls here and gives the task a copy, since it must not touch widgets. Success
// closes the dialog; failure leaves it open with the entries as they were, ready for another try.
void TVelAutomaticReplyDialog::SaveButtonClick()
{
    const int index = FAccountCombo->currentIndex();
    if (FBusy || FService == nullptr || index < 0 || index >= static_cast<int>(FAccounts.size()))
        return;
    const Domain::TAutomaticReplySettings settings = SettingsFromControls();
    // Equal times are refused too: 09:00 to 09:00 fails, 09:00 to 09:01 passes. The comparison is
    // made in UTC, after the zone's offsets have been applied.
    if (settings.Scheduled && !(settings.StartUtc < settings.EndUtc)) {
        const std::string title = LocalizedText("common.error", "Fehler");
        const std::string text = LocalizedText("automaticReplies.invalidRange", "Das Ende muss nach dem Beginn liegen.");
        if (FShowError)
            FShowError(title, text);
        else
            PromptError(title, text);
        return;
    }
    // Taken after the check of the period, so a refused period leaves the token, the status and
    // the busy state unchanged.
    const uint32_t token = ++FOperationToken;
    Application::TAutomaticReplyConnection prepared;
    if (!PrepareSelectedConnection(prepared))
        return;
    std::shared_ptr<Application::TAutomaticReplyService> service = FService->CopyForTask();
    auto connection = std::make_shared<Application::TAutomaticReplyConnection>(prepared);
    Application::ClearConnectionPassword(prepared);
    SetBusy(true, "automaticReplies.saving", "Einstellungen werden auf dem Server gespeichert …");
    FPool.start([this, service, connection, settings, token] {
        TAutomaticReplyOutcome outcome;
        try {
            service->Save(*connection, settings);
            outcome.Succeeded = true;
        } catch (const std::exception& failure) {
            outcome.Error = failure.what();
        } catch (...) {
            outcome.Error = "?";
        }
        // Reached after success and failure alike, as both catch blocks continue here.
        Application::ClearConnectionPassword(*connection);
        QMetaObject::invokeMethod(
            this,
            [this, token, outcome] {
                // Without this test a save that finishes late could close a dialog that has since
                // been shown again.
                if (token != FOperationToken)
                    return;
                if (!outcome.Succeeded) {
                    FBusy = false;
                    ReportError(outcome.Error);
                    return;
                }
                SetBusy(false);
                accept();
            },
            Qt::QueuedConnection);
    });
}

void TVelAutomaticReplyDialog::RefreshLocalization()
{
    setWindowTitle(QString::fromStdString(LocalizedDesignText("Automatische Antworten")));
    // The texts are replaced in place, so the selected audience stays and no change handler runs.
    for (int i = 0; i < 3; ++i)
        FExternalAudienceCombo->setItemText(i, LocalizedQText(AutomaticReplyAudiences[i].Key, AutomaticReplyAudiences[i].German));
    // With an empty key the label shows a plain message or nothing, and there is no other wording
    // to switch to.
    if (!FStatusKey.empty())
        FStatusLabel->setText(LocalizedQText(FStatusKey, FStatusGerman));
}

}
