#pragma once

// The task dialog's rules without a window: loading a task into the field values, reading
// them back, saving with the item attachments, the task commands (complete, assign, status
// report, accept, decline) that save and hand the command to the host, follow-up,
// categories, privacy, the series fields, the assignment view and the read-only state of a
// shared task. Task dates hold local dates (as the task list shows them); only the
// reminder is stored in UTC.

#include "Core/DateTime.h"
#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Application {
class ITaskRepository;
class IOutlookFeatureRepository;
class TOutlookFeatureService;
}

namespace Velmora::UI {

enum TTaskMailCommand : uint8_t { tmcAssign, tmcStatusReport, tmcAccept, tmcDecline };

// What the window shows in its edits, as the user can change it.
struct TTaskDialogFields {
    std::string Subject;
    // Whole local dates.
    Core::TDateTime StartDate;
    bool DueChecked = false;
    Core::TDateTime DueDate;
    int StatusIndex = 0;
    int PriorityIndex = 1;
    std::string PercentText;
    bool ReminderChecked = false;
    Core::TDateTime ReminderDate;
    // Hours and minutes of the reminder (a date-time on day 0 of the calendar is not
    // needed: minutes since midnight).
    int ReminderMinuteOfDay = 9 * 60;
    std::string TotalWorkText;
    std::string ActualWorkText;
    std::string Billing;
    std::string Mileage;
    std::string Companies;
    std::string Body;
};

// The names of the members of TTaskDialogFields, in their order: what goes over every
// field the window edits takes them from here, and a member added to the fields does not
// compile until it is named here too.
const std::vector<std::string>& TaskDialogFieldNames();

// The state of the window's controls that follows the task and the fields.
struct TTaskDialogControls {
    bool ReadOnly = false;
    bool DueDateEnabled = false;
    bool ReminderEditsEnabled = false;
    bool AttachmentEnabled = false;
    bool RemoveAttachmentEnabled = false;
    bool CategoriesOn = false;
    bool FollowUpOn = false;
    bool PrivateOn = false;
    bool SeriesOn = false;
    bool AssignmentVisible = false;
    bool ResponseButtonsVisible = false;
    bool AttachmentsVisible = false;
    std::string AssignmentText;
    std::vector<std::string> TrackingRows;
    std::vector<std::string> AttachmentRows;
};

// The modal result the window ends with.
enum TTaskDialogResult : uint8_t { tdrNone, tdrOk, tdrCancel };

std::string TaskAssignmentStateText(Domain::TTaskAssignmentState AState);

class TVelTaskEditor {
public:
    using TPromptText = std::function<bool(const std::string& ATitle, const std::string& APrompt, std::string& AValue,
        bool ARequireValue)>;
    // The recurrence dialog over a scratch appointment; true on OK.
    using TRunRecurrence = std::function<bool(Domain::TAppointment& AAppointment)>;

    void Bind(std::shared_ptr<Application::ITaskRepository> ARepository,
        std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookRepository, Application::TOutlookFeatureService* AService);
    void Unbind();
    void BeginNew(const Core::TEntityId& AAccountId);
    void BeginEdit(const Domain::TMailTask& ATask);

    // The fields as the user changed them; the controls follow.
    TTaskDialogFields& Fields() { return FFields; }
    const Domain::TMailTask& Task() const { return FTask; }
    const std::vector<Domain::TOutlookItemAttachment>& Attachments() const { return FAttachments; }
    TTaskDialogControls Controls() const;
    std::string RibbonCaption() const;
    const std::string& StatusText() const { return FStatusText; }
    // The standing status line (no command's result in it) in the current language.
    void RefreshStandingStatus();
    TTaskDialogResult Result() const { return FResult; }
    bool ReadOnly() const { return FTask.IsReadOnly; }

    // Reads the fields into the task (every saving command does this first).
    void ApplyFields();
    // The task or its fields differ from what the editor began with: closing the window
    // asks first.
    bool Modified() const;
    // What Modified compares with from now on (the window calls it once its edits show the
    // task).
    void MarkUnchanged();

    void Save();
    void Complete();
    void Assign();
    void StatusReport() { SendMailCommand(tmcStatusReport); }
    void AcceptAssignment() { RespondToAssignment(Domain::tasAccepted, tmcAccept); }
    void DeclineAssignment() { RespondToAssignment(Domain::tasDeclined, tmcDecline); }
    void FollowUp();
    void Categorize();
    void TogglePrivate();
    void EditRecurrence();
    void AddAttachments(const std::vector<std::string>& APaths);
    // ARow is a row of the attachment list.
    void RemoveAttachment(int ARow);
    void Cancel() { FResult = tdrCancel; }

    // The local clock (tests give their own).
    std::function<Core::TDateTime()> FNowLocal;
    TPromptText FPromptText;
    TRunRecurrence FRunRecurrence;
    // After a task command saved the task.
    std::function<void(const Domain::TMailTask& ATask, TTaskMailCommand ACommand)> OnMailCommand;
    // The fields were loaded anew (the window fills its edits).
    std::function<void()> OnLoaded;
    // Status, captions or control states changed.
    std::function<void()> OnChanged;

private:
    Core::TDateTime NowLocal() const;
    Core::TDateTime TodayLocal() const { return NowLocal().DateOnly(); }
    void SendMailCommand(TTaskMailCommand ACommand);
    void RespondToAssignment(Domain::TTaskAssignmentState AState, TTaskMailCommand ACommand);
    void SaveAttachments();
    bool CanEdit() const { return !FTask.IsReadOnly; }
    void SetStatus(std::string AText);
    void ReadOnlyStatus();
    std::vector<int> VisibleAttachmentIndexes() const;
    void Changed();

    std::shared_ptr<Application::ITaskRepository> FRepository;
    std::shared_ptr<Application::IOutlookFeatureRepository> FOutlookRepository;
    Application::TOutlookFeatureService* FOutlookFeatureService = nullptr;
    Domain::TMailTask FTask;
    TTaskDialogFields FFields;
    TTaskDialogFields FBaseFields;
    Domain::TMailTask FBaseTask;
    size_t FBaseAttachments = 0;
    std::vector<Domain::TOutlookItemAttachment> FAttachments;
    std::string FStatusText;
    bool FStatusStanding = false;
    TTaskDialogResult FResult = tdrNone;
};

}
