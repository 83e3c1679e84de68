#pragma once

// "Automatische Antworten" (TVelAutomaticReplyDialog): the out-of-office settings an
// Exchange or Microsoft 365 server keeps for a mailbox, loaded at every show and written
// back with "Speichern". The server calls run as tasks of the dialog's thread pool; each
// task holds only its own copies (a service of its own over shared clients, the
// connection and the settings) and wipes its password copy whatever happens, and a result
// is used only while the operation token it carries is still current. The pool is waited
// for before the service's owner goes (WaitForTasks).

#include "Core/DateTime.h"
#include "Domain/MailEntities.h"
#include "Domain/TimeHelpers.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QThreadPool>
#include <QtWidgets/QDialog>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

namespace Velmora::Application {
class TAutomaticReplyService;
struct TAutomaticReplyConnection;
}

namespace Velmora::UI {

// The audience entry of a server value ("all" and "contactsOnly" in any case; anything
// else is "Keine externen Absender") and the value of an entry.
int AutomaticReplyAudienceIndex(const std::string& AValue);
std::string AutomaticReplyAudienceValue(int AIndex);

class TVelAutomaticReplyDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelAutomaticReplyDialog(QWidget* AParent = nullptr);
    // Waits for its tasks.
    ~TVelAutomaticReplyDialog() override;

    void Bind(Application::TAutomaticReplyService* AService) { FService = AService; }
    // Drops every result still on its way and forgets the accounts.
    void Unbind();
    bool IsBound() const { return FService != nullptr; }
    // Returns when no task of the dialog runs any more (the ordered shutdown calls it
    // before the service's context goes).
    void WaitForTasks();
    bool TasksRunning() const;

    // What a show does before the window appears.
    void PrepareShow();
    void BeginLoadAccount();
    void SaveButtonClick();
    // The settings the controls show, as a save would send them.
    Domain::TAutomaticReplySettings SettingsFromControls() const;
    // The controls from loaded settings (a period never set starts an hour from now and
    // lasts a day), and the busy state with its status text (null keeps the text).
    void ShowSettings(Domain::TAutomaticReplySettings ASettings);
    void SetBusy(bool ABusy, const char* AKey = nullptr, const char* AGerman = nullptr);

    bool Busy() const { return FBusy; }
    uint32_t OperationToken() const { return FOperationToken; }
    const std::vector<Domain::TMailAccount>& Accounts() const { return FAccounts; }
    QComboBox* AccountCombo() const { return FAccountCombo; }
    QCheckBox* EnabledCheck() const { return FEnabledCheck; }
    QCheckBox* ScheduledCheck() const { return FScheduledCheck; }
    QDateEdit* StartDateEdit() const { return FStartDateEdit; }
    QTimeEdit* StartTimeEdit() const { return FStartTimeEdit; }
    QDateEdit* EndDateEdit() const { return FEndDateEdit; }
    QTimeEdit* EndTimeEdit() const { return FEndTimeEdit; }
    QPlainTextEdit* InternalMemo() const { return FInternalMemo; }
    QComboBox* ExternalAudienceCombo() const { return FExternalAudienceCombo; }
    QPlainTextEdit* ExternalMemo() const { return FExternalMemo; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

    // The error prompt (title, text); empty: the shared prompt.
    std::function<void(const std::string& ATitle, const std::string& AText)> FShowError;
    // The clock and the zone of the date and time edits (tests set them).
    std::function<Core::TDateTime()> FNowUtc;
    std::optional<Domain::TTimeZone> FTimeZone;

    void RefreshLocalization() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void done(int AResult) override;

private:
    void UpdateControls();
    void SetStatusMessage(const std::string& AText);
    void ReportError(const std::string& AMessage);
    bool PrepareSelectedConnection(Application::TAutomaticReplyConnection& AConnection);
    Domain::TTimeZone Zone() const;

    Application::TAutomaticReplyService* FService = nullptr;
    std::vector<Domain::TMailAccount> FAccounts;
    bool FBusy = false;
    bool FLoading = false;
    uint32_t FOperationToken = 0;
    // The status as key and German text, or a message shown unchanged.
    std::string FStatusKey;
    std::string FStatusGerman;
    std::string FStatusPlain;
    QThreadPool FPool;

    QComboBox* FAccountCombo = nullptr;
    QCheckBox* FEnabledCheck = nullptr;
    QCheckBox* FScheduledCheck = nullptr;
    QDateEdit* FStartDateEdit = nullptr;
    QTimeEdit* FStartTimeEdit = nullptr;
    QDateEdit* FEndDateEdit = nullptr;
    QTimeEdit* FEndTimeEdit = nullptr;
    QPlainTextEdit* FInternalMemo = nullptr;
    QComboBox* FExternalAudienceCombo = nullptr;
    QPlainTextEdit* FExternalMemo = nullptr;
    QLabel* FStatusLabel = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

}
