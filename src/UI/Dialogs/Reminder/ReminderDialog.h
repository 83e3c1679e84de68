#pragma once

// "Erinnerungen": the modeless window, always on top, that lists the due reminders of
// appointments and tasks and snoozes or dismisses them. It works only through the
// reminder repository the main window binds; snooze and dismiss states live in the
// store, so every load starts from the first line again. The main window calls
// CheckAndShow after start-up and on its minute timer, and OpenWindow from the ribbon.
//
// TVelReminderPresenter holds the logic without a window (tested on its own, on an
// injected clock); TVelReminderDialog is its view.

#include "Application/Contracts.h"
#include "Core/DateTime.h"
#include "Domain/PimEntities.h"
#include "UI/Shell/MessageTagCommands.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace Velmora::UI {

// What a check asks of the window.
enum TReminderShowRequest : uint8_t { rsrNone, rsrShow };

class TVelReminderPresenter {
public:
    // The snooze choices in list order; the default choice is 15 minutes.
    static constexpr int SnoozeChoiceCount = 6;
    static constexpr int DefaultSnoozeIndex = 2;
    // Minutes of a choice; 15 for an index outside the list (no choice).
    static int SnoozeMinutes(int AIndex);

    void Bind(std::shared_ptr<Application::IReminderRepository> ARepository);
    void Unbind();
    bool IsBound() const { return FRepository != nullptr; }

    // Reloads and asks for the window when at least one reminder is due; without a
    // repository or with nothing due it asks for nothing (a visible window stays and
    // shows the empty state).
    TReminderShowRequest CheckAndShow();
    // Reloads and always asks for the window, once bound.
    TReminderShowRequest OpenWindow();
    void LoadReminders();

    // The selected line (-1 for none); refreshes the detail texts.
    void Select(int AIndex);
    int SelectedIndex() const { return FSelected; }
    // "Erneut erinnern" with the choice of the snooze list.
    void SnoozeSelected(int ASnoozeIndex);
    // "Verwerfen".
    void DismissSelected();
    // "Alle verwerfen": every listed item in list order, without a question.
    void DismissAll();

    const std::vector<Domain::TReminderItem>& Items() const { return FItems; }
    // One line per item: the event time in local time "dd.mm. hh:nn", three blanks, the
    // subject.
    std::vector<std::string> Lines() const;
    bool CommandsEnabled() const { return !FItems.empty(); }
    // The detail panel of the selected item, or "Keine Erinnerungen" and two empty texts.
    std::string SubjectText() const;
    std::string EventTimeText() const;
    std::string DetailsText() const;

    // The clock in UTC (tests give their own).
    std::function<Core::TDateTime()> FNowUtc;
    // After every load and selection change.
    std::function<void()> OnChanged;

private:
    Core::TDateTime NowUtc() const { return FNowUtc ? FNowUtc() : Core::TDateTime::Now(); }
    bool HasSelection() const { return FSelected >= 0 && FSelected < static_cast<int>(FItems.size()); }
    void Changed();

    std::shared_ptr<Application::IReminderRepository> FRepository;
    std::vector<Domain::TReminderItem> FItems;
    int FSelected = -1;
};

class TVelReminderDialog final : public QDialog, public IVelLocalizationRefresh, public IVelReminderWindow {
public:
    explicit TVelReminderDialog(QWidget* AParent = nullptr);

    TVelReminderPresenter& Presenter() { return FPresenter; }
    void Bind(std::shared_ptr<Application::IReminderRepository> ARepository) { FPresenter.Bind(std::move(ARepository)); }
    void Unbind() { FPresenter.Unbind(); }

    void CheckAndShow() override;
    void OpenWindow();
    void RefreshLocalization() override;

    QListWidget* ReminderList() const { return FReminderList; }
    QLabel* SubjectLabel() const { return FSubjectLabel; }
    QLabel* EventTimeLabel() const { return FEventTimeLabel; }
    QLabel* DetailsLabel() const { return FDetailsLabel; }
    QComboBox* SnoozeCombo() const { return FSnoozeCombo; }
    QPushButton* SnoozeButton() const { return FSnoozeButton; }
    QPushButton* DismissButton() const { return FDismissButton; }
    QPushButton* DismissAllButton() const { return FDismissAllButton; }
    QPushButton* CloseButton() const { return FCloseButton; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void ShowRequested(TReminderShowRequest ARequest);
    void RefillFromPresenter();
    void ShowSelectedReminder();

    TVelReminderPresenter FPresenter;
    bool FRefilling = false;
    QLabel* FHeaderLabel = nullptr;
    QLabel* FSubtitleLabel = nullptr;
    QListWidget* FReminderList = nullptr;
    QLabel* FSubjectLabel = nullptr;
    QLabel* FEventTimeLabel = nullptr;
    QLabel* FDetailsLabel = nullptr;
    QComboBox* FSnoozeCombo = nullptr;
    QPushButton* FSnoozeButton = nullptr;
    QPushButton* FDismissButton = nullptr;
    QPushButton* FDismissAllButton = nullptr;
    QPushButton* FCloseButton = nullptr;
};

}
