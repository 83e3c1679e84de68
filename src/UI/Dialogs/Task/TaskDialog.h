/*
 * Declares a dialog that keeps widgets and task logic apart: the window holds pointers to its
 * edits, lists and ribbon parts, while values, rules and saving belong to the TVelTaskEditor it
 * owns. Binding goes straight through to that editor and has to come before a task is loaded,
 * because loading reads the attachments from the bound repository. AskSaveChanges and ChooseFiles
 * are replaceable callbacks, and the accessors hand out the widget pointers as they stand.
 */
#pragma once

// "Aufgabe": the modal editor of one task, a ribbon window over TVelTaskEditor. One
// instance serves the whole program; the main window binds it to the task store and
// calls BeginNew or BeginEdit before running it.

#include "UI/Dialogs/ItemClose.h"
#include "UI/Dialogs/Task/TaskEditor.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Forward declarations are enough because the class holds only pointers to these widgets; a caller
// that uses one includes its Qt header itself.
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class QWidget;

namespace velRibbon {
class TVelRibbon;
class TVelRibbonButton;
class TVelRibbonGroup;
class TVelRibbonLayout;
class TVelRibbonPage;
class TVelRibbonStatusBar;
}

namespace Velmora::UI {

class TVelTaskDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelTaskDialog(QWidget* AParent = nullptr);
    ~TVelTaskDialog() override;

    TVelTaskEditor& Editor() { return FEditor; }
    // The two repositories are shared, but the service is a plain pointer the editor does not own,
    // so it has to stay alive until Unbind() or the next Bind().
    void Bind(std::shared_ptr<Application::ITaskRepository> ARepository,
        std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookRepository, Application::TOutlookFeatureService* AService)
    {
        FEditor.Bind(std::move(ARepository), std::move(AOutlookRepository), AService);
    }
    // Also drops the editor's mail command handler and loaded attachments, so OnMailCommand has to
    // be set again after a new Bind().
    void Unbind() { FEditor.Unbind(); }
    void BeginNew(const Core::TEntityId& AAccountId);
    void BeginEdit(const Domain::TMailTask& ATask);
    void RefreshLocalization() override;
    // Closing by the window button counts as Cancel.
    void reject() override;
    // Closing a changed task asks whether to save it (tests answer; unset: the shared
    // prompt dialog).
    TAskSaveChanges AskSaveChanges;

    // Chooses files to attach; the window's file dialog unless a test answers.
    std::function<std::vector<std::string>()> ChooseFiles;

    velRibbon::TVelRibbon* Ribbon() const { return FRibbon; }
    velRibbon::TVelRibbonStatusBar* StatusBar() const { return FStatusBar; }
    // A ribbon button by name (SaveButton, CancelButton, CompleteButton, AssignButton,
    // StatusReportButton, RecurrenceButton, CategoriesButton, FollowUpButton, PrivateButton,
    // AttachmentButton).
    velRibbon::TVelRibbonButton* Button(const char* AName) const;
    QLineEdit* SubjectEdit() const { return FSubjectEdit; }
    QDateEdit* StartDateEdit() const { return FStartDateEdit; }
    QCheckBox* DueCheck() const { return FDueCheck; }
    QDateEdit* DueDateEdit() const { return FDueDateEdit; }
    // The editor treats the index as the numeric enum value, clamped to 0 to 4 here and to 0 to 2
    // for the priority, so the entries must keep the order of the enums.
    QComboBox* StatusCombo() const { return FStatusCombo; }
    QComboBox* PriorityCombo() const { return FPriorityCombo; }
    // Free text: the editor turns a typed "150" into 100 and "4x" into 0.
    QLineEdit* PercentEdit() const { return FPercentEdit; }
    QCheckBox* ReminderCheck() const { return FReminderCheck; }
    QDateEdit* ReminderDateEdit() const { return FReminderDateEdit; }
    QTimeEdit* ReminderTimeEdit() const { return FReminderTimeEdit; }
    QLineEdit* TotalWorkEdit() const { return FTotalWorkEdit; }
    QLineEdit* ActualWorkEdit() const { return FActualWorkEdit; }
    QLineEdit* BillingEdit() const { return FBillingEdit; }
    QLineEdit* MileageEdit() const { return FMileageEdit; }
    QLineEdit* CompaniesEdit() const { return FCompaniesEdit; }
    QPlainTextEdit* BodyMemo() const { return FBodyMemo; }
    // TVelTaskEditor::Controls() decides when the assignment shows: once there is a state other
    // than not assigned, or a person. The response buttons also need the waiting state.
    QWidget* AssignmentRow() const { return FAssignmentRow; }
    QLabel* AssignmentValueLabel() const { return FAssignmentValueLabel; }
    QPushButton* AcceptAssignmentButton() const { return FAcceptAssignmentButton; }
    QPushButton* DeclineAssignmentButton() const { return FDeclineAssignmentButton; }
    QListWidget* TrackingList() const { return FTrackingList; }
    QWidget* AttachmentRow() const { return FAttachmentRow; }
    // Row numbers skip attachments marked for deletion; the editor's RemoveAttachment() expects
    // such a row number, not a position in its stored list.
    QListWidget* AttachmentsList() const { return FAttachmentsList; }
    QPushButton* RemoveAttachmentButton() const { return FRemoveAttachmentButton; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    void FillFields();
    void ReadFields();
    void ShowEditorState();
    void Finish();
    // Takes a parameterless editor command such as Save or Complete; one with arguments, like
    // RemoveAttachment(int), does not fit this signature.
    void Run(void (TVelTaskEditor::*ACommand)());

    // Reused for one task after another; its BeginEdit() resets result, fields and attachments.
    TVelTaskEditor FEditor;
    bool FFilling = false;
    velRibbon::TVelRibbonLayout* FWindowLayout = nullptr;
    velRibbon::TVelRibbon* FRibbon = nullptr;
    velRibbon::TVelRibbonStatusBar* FStatusBar = nullptr;
    std::vector<velRibbon::TVelRibbonPage*> FPages;
    std::vector<velRibbon::TVelRibbonGroup*> FGroups;
    std::vector<velRibbon::TVelRibbonButton*> FRibbonButtons;
    // The second half is an unowned C string, so it must outlive the dialog, as a string literal
    // does.
    std::vector<std::pair<QLabel*, const char*>> FLabels;
    QLineEdit* FSubjectEdit = nullptr;
    QDateEdit* FStartDateEdit = nullptr;
    QCheckBox* FDueCheck = nullptr;
    QDateEdit* FDueDateEdit = nullptr;
    QComboBox* FStatusCombo = nullptr;
    QComboBox* FPriorityCombo = nullptr;
    QLineEdit* FPercentEdit = nullptr;
    QCheckBox* FReminderCheck = nullptr;
    QDateEdit* FReminderDateEdit = nullptr;
    QTimeEdit* FReminderTimeEdit = nullptr;
    QLineEdit* FTotalWorkEdit = nullptr;
    QLineEdit* FActualWorkEdit = nullptr;
    QLineEdit* FBillingEdit = nullptr;
    QLineEdit* FMileageEdit = nullptr;
    QLineEdit* FCompaniesEdit = nullptr;
    QPlainTextEdit* FBodyMemo = nullptr;
    QWidget* FAssignmentRow = nullptr;
    QLabel* FAssignmentValueLabel = nullptr;
    QPushButton* FAcceptAssignmentButton = nullptr;
    QPushButton* FDeclineAssignmentButton = nullptr;
    QLabel* FTrackingLabel = nullptr;
    QListWidget* FTrackingList = nullptr;
    QWidget* FAttachmentRow = nullptr;
    QListWidget* FAttachmentsList = nullptr;
    QPushButton* FRemoveAttachmentButton = nullptr;
};

}
