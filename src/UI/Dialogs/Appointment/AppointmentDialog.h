#pragma once

// "Termin": the modal editor of one appointment or meeting, a ribbon window whose ribbon is
// its caption bar. One instance serves every item; callers begin an item (BeginNew,
// BeginMeeting, BeginEdit, optionally Prefill) and show it modally. OK means the item was
// stored. The rules live in TVelAppointmentEditor; this window shows them.

#include "UI/Dialogs/Appointment/AppointmentEditor.h"
#include "UI/Dialogs/ItemClose.h"
#include "UI/Views/UiLocalization.h"
#include "UI/Views/VelDateEdit.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;

namespace velRibbon {
class TVelRibbon;
class TVelRibbonButton;
class TVelRibbonGroup;
class TVelRibbonLayout;
class TVelRibbonPage;
class TVelRibbonStatusBar;
}

namespace Velmora::Application {
class TDavWriteCancellation;
}

namespace Velmora::UI {

class TVelSchedulingTimeline;
class TVelWorkerJob;

// The save's write on a worker thread: the item in and as stored out, with the
// cancellation the window sets when the user cancels. Raises on failure.
using TAppointmentBackgroundWrite = std::function<void(Domain::TAppointment& AItem, TAppointmentWriteOutcome& AOutcome,
    const std::shared_ptr<Application::TDavWriteCancellation>& ACancellation)>;
// The write the program uses: a context of the worker's own on the profile database,
// writing at interactive priority, whose appointment service takes the cancellation.
TAppointmentBackgroundWrite ProfileAppointmentWrite(const std::string& ADatabaseFile);

class TVelAppointmentDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelAppointmentDialog(QWidget* AParent = nullptr);
    ~TVelAppointmentDialog() override;

    TVelAppointmentEditor& Editor() { return *FEditor; }
    void Bind(std::shared_ptr<Application::ICalendarRepository> ARepository, Application::TAppointmentService* AService,
        std::shared_ptr<Application::IAccountRepository> AAccounts, Application::TOutlookFeatureService* AOutlookService,
        std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookRepository);
    void Unbind();
    void BeginNew(Core::TDateTime ADate, const Core::TEntityId& ACalendarId);
    void BeginMeeting(Core::TDateTime ADate, const std::string& ARequiredAttendees, const Core::TEntityId& ACalendarId);
    void BeginEdit(const Domain::TAppointment& AAppointment);
    void Prefill(const std::string& ASubject, const std::string& ABody);
    void RefreshLocalization() override;

    // Copies the controls into the editor's fields (before each command).
    void CollectFields();
    // Chooses the files to attach; the window's file dialog unless a test answers.
    std::function<std::vector<std::string>()> ChooseFiles;
    // After a save of a meeting whose invitations the service did not send itself.
    std::function<void(const Domain::TAppointment& AAppointment)> OnMeetingInvitation;
    // Runs the save's write on a worker (the main window's opens a context of the
    // worker's own), so the window stays responsive while the server is slow: the busy
    // state lasts until the write ended, and the close command cancels it. Unset: the
    // write runs on the window's thread.
    TAppointmentBackgroundWrite BackgroundWrite;
    bool SaveRunning() const { return FSaveJob != nullptr; }
    // Cancels the running save's server requests; the window stays open with its fields.
    void CancelSave();
    // A yes/no question of the window (tests answer it): closing after a save the server
    // refused as a conflict asks before the changes go.
    std::function<bool(const std::string& ATitle, const std::string& AQuestion)> Confirm;
    // Closing a changed item asks whether to save it (tests answer; unset: the shared
    // prompt dialog).
    TAskSaveChanges AskSaveChanges;

    velRibbon::TVelRibbon* Ribbon() const { return FRibbon; }
    velRibbon::TVelRibbonStatusBar* StatusBar() const { return FStatusBar; }
    velRibbon::TVelRibbonButton* Button(const char* AName) const;
    // Runs a ribbon button's command as a click does (only when it is enabled).
    void ClickButton(const char* AName);
    QString RibbonCaption() const;
    QToolButton* SaveSurface() const { return FSaveSurface; }
    QLineEdit* SubjectEdit() const { return FSubjectEdit; }
    QLineEdit* LocationEdit() const { return FLocationEdit; }
    QLineEdit* RequiredAttendeesEdit() const { return FRequiredEdit; }
    QLineEdit* OptionalAttendeesEdit() const { return FOptionalEdit; }
    QLineEdit* ResourceAttendeesEdit() const { return FResourceEdit; }
    QDateEdit* DateEdit() const { return FDateEdit; }
    QTimeEdit* StartTimeEdit() const { return FStartTimeEdit; }
    QDateEdit* EndDateEdit() const { return FEndDateEdit; }
    QTimeEdit* EndTimeEdit() const { return FEndTimeEdit; }
    QCheckBox* AllDayCheck() const { return FAllDayCheck; }
    QComboBox* ShowAsCombo() const { return FShowAsCombo; }
    QComboBox* ReminderCombo() const { return FReminderCombo; }
    QComboBox* RecurrenceCombo() const { return FRecurrenceCombo; }
    QComboBox* CalendarCombo() const { return FCalendarCombo; }
    QLabel* OrganizerValue() const { return FOrganizerValue; }
    QWidget* FieldPanel() const { return FFieldPanel; }
    QWidget* OptionsRow() const { return FOptionsRow; }
    QWidget* AttachmentRow() const { return FAttachmentRow; }
    QListWidget* AttachmentsList() const { return FAttachmentsList; }
    QPushButton* RemoveAttachmentButton() const { return FRemoveAttachmentButton; }
    QPlainTextEdit* BodyMemo() const { return FBodyMemo; }
    QWidget* SchedulingPanel() const { return FSchedulingPanel; }
    QComboBox* RoomCombo() const { return FRoomCombo; }
    QCheckBox* AllowNewTimeProposalCheck() const { return FAllowNewTimeProposalCheck; }
    QCheckBox* OnlineMeetingCheck() const { return FOnlineMeetingCheck; }
    TVelSchedulingTimeline* SchedulingTimeline() const { return FTimeline; }
    QListWidget* SuggestedTimesList() const { return FSuggestedTimesList; }
    QPushButton* UseSuggestionButton() const { return FUseSuggestionButton; }
    QListWidget* TrackingList() const { return FTrackingList; }
    QPushButton* RefreshTrackingButton() const { return FRefreshTrackingButton; }
    QPlainTextEdit* AvailabilityMemo() const { return FAvailabilityMemo; }

    void reject() override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void ShowEditorState();
    // The item as the controls show it is the one closing compares with.
    void MarkShownUnchanged();
    void Run(const std::function<void()>& ACommand);
    void StartBackgroundSave();
    // The save command: stores the item and closes the window once it is stored.
    void SaveAndClose();

    std::unique_ptr<TVelAppointmentEditor> FEditor;
    velRibbon::TVelRibbonLayout* FWindowLayout = nullptr;
    velRibbon::TVelRibbon* FRibbon = nullptr;
    velRibbon::TVelRibbonStatusBar* FStatusBar = nullptr;
    std::vector<velRibbon::TVelRibbonPage*> FPages;
    std::vector<velRibbon::TVelRibbonGroup*> FGroups;
    std::vector<velRibbon::TVelRibbonButton*> FRibbonButtons;
    std::vector<QLabel*> FLabels;
    QToolButton* FSaveSurface = nullptr;
    QWidget* FFieldPanel = nullptr;
    QWidget* FOptionsRow = nullptr;
    QWidget* FAttachmentRow = nullptr;
    QWidget* FSchedulingPanel = nullptr;
    std::vector<QWidget*> FMeetingRows;
    std::vector<QWidget*> FOrganizerRow;
    QLineEdit* FSubjectEdit = nullptr;
    QLineEdit* FRequiredEdit = nullptr;
    QLineEdit* FOptionalEdit = nullptr;
    QLineEdit* FResourceEdit = nullptr;
    TVelDateEdit* FDateEdit = nullptr;
    QTimeEdit* FStartTimeEdit = nullptr;
    TVelDateEdit* FEndDateEdit = nullptr;
    QLabel* FDateErrorLabel = nullptr;
    QTimeEdit* FEndTimeEdit = nullptr;
    QCheckBox* FAllDayCheck = nullptr;
    QComboBox* FShowAsCombo = nullptr;
    QLineEdit* FLocationEdit = nullptr;
    QLabel* FOrganizerValue = nullptr;
    QComboBox* FReminderCombo = nullptr;
    QComboBox* FRecurrenceCombo = nullptr;
    QComboBox* FCalendarCombo = nullptr;
    QListWidget* FAttachmentsList = nullptr;
    QPushButton* FRemoveAttachmentButton = nullptr;
    QPlainTextEdit* FBodyMemo = nullptr;
    QComboBox* FRoomCombo = nullptr;
    QCheckBox* FAllowNewTimeProposalCheck = nullptr;
    QCheckBox* FOnlineMeetingCheck = nullptr;
    TVelSchedulingTimeline* FTimeline = nullptr;
    QListWidget* FSuggestedTimesList = nullptr;
    QPushButton* FUseSuggestionButton = nullptr;
    QListWidget* FTrackingList = nullptr;
    QPushButton* FRefreshTrackingButton = nullptr;
    QPlainTextEdit* FAvailabilityMemo = nullptr;
    std::unique_ptr<TVelWorkerJob> FSaveJob;
    std::shared_ptr<Application::TDavWriteCancellation> FSaveCancellation;
    uint64_t FShownTimeline = 0;
    bool FFilling = false;
};

}
