/*
 * Holds the editing logic of one task without touching a widget. BeginEdit copies the task into
 * FTask and its editable values into FFields, and MarkUnchanged keeps a baseline of both; Modified
 * compares against it, and ApplyFields uses it to keep untouched values exact. Field edits stay in
 * FFields until a save, while commands such as TogglePrivate or EditRecurrence write into FTask
 * directly. Save and SendMailCommand apply the fields, store attachments and task, and set the
 * result. OnLoaded fires when the editor itself has rewritten fields, OnChanged when its state may
 * need to be shown again.
 */
#include "UI/Dialogs/Task/TaskEditor.h"

#include "UI/Dialogs/ItemClose.h"

#include "Application/Contracts.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Application/OutlookContracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/TimeHelpers.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace Velmora::UI {

namespace {

// The number of a digits-only edit; 0 when it holds no number, at most AMaximum.
int TaskEditNumber(const std::string& AText, int AMaximum)
{
    // Signs, decimals and units fail the digit test, so "-5" and "1.5" both read as 0, while " 42
    // " gives 42.
    const std::string text = Core::TrimCopy(AText);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    // Long digit runs are large numbers, not garbage: they clamp to the maximum.
    if (text.size() > 9)
        return AMaximum;
    // At most nine digits get this far, and 999999999 fits an int, so the conversion cannot
    // overflow. With a maximum of 100, "250" becomes 100.
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return std::min(value, AMaximum);
}

// The person shown and tracked for an assignment: the assignee, or the delegator when the assignee
// is blank; empty when both are.
std::string TaskPersonOf(const Domain::TMailTask& ATask)
{
    std::string person = Core::TrimCopy(ATask.Assignee);
    return person.empty() ? Core::TrimCopy(ATask.Delegator) : person;
}

// Changes only the bytes A to Z, so multi-byte UTF-8 characters pass through intact: "MÜLLER"
// becomes "mÜller".
std::string TaskLowerAscii(std::string AText)
{
    for (char& c : AText)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return AText;
}

// Compares as Unicode text, so case is ignored beyond ASCII too. Attachment paths are compared
// with it as well as people.
bool TaskSameAddress(const std::string& ALeft, const std::string& ARight)
{
    return QString::fromStdString(ALeft).compare(QString::fromStdString(ARight), Qt::CaseInsensitive) == 0;
}

}

std::string TaskAssignmentStateText(Domain::TTaskAssignmentState AState)
{
    switch (AState) {
    case Domain::tasNotAssigned: return LocalizedDesignText("Nicht zugewiesen");
    case Domain::tasWaitingForAcceptance: return LocalizedText("taskDialog.assignment.waiting", "Wartet auf Annahme");
    case Domain::tasAccepted: return LocalizedText("taskDialog.assignment.accepted", "Angenommen");
    case Domain::tasDeclined: return LocalizedText("taskDialog.assignment.declined", "Abgelehnt");
    // Any value not listed above reads as completed, so a new state needs its own case to get its
    // own text.
    default: return LocalizedText("tasks.state.completed", "Erledigt");
    }
}

void TVelTaskEditor::Bind(std::shared_ptr<Application::ITaskRepository> ARepository,
    std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookRepository, Application::TOutlookFeatureService* AService)
{
    FRepository = std::move(ARepository);
    FOutlookRepository = std::move(AOutlookRepository);
    FOutlookFeatureService = AService;
}

// The task, the fields and the result stay as they were until the next BeginEdit() replaces them.
void TVelTaskEditor::Unbind()
{
    FRepository.reset();
    FOutlookRepository.reset();
    FOutlookFeatureService = nullptr;
    OnMailCommand = nullptr;
    FAttachments.clear();
}

Core::TDateTime TVelTaskEditor::NowLocal() const
{
    // An injected clock wins over the calendar's local time; completion and response times come
    // from here.
    return FNowLocal ? FNowLocal() : CalendarDates::LocalNow();
}

void TVelTaskEditor::BeginNew(const Core::TEntityId& AAccountId)
{
    Domain::TMailTask task;
    // The id exists before the first save, so attachments can refer to the new task at once.
    task.Id = Core::NewEntityId();
    task.AccountId = AAccountId;
    task.State = Domain::tsNotStarted;
    task.Priority = Domain::mpNormal;
    task.RecurrenceInterval = 1;
    task.StartUtc = TodayLocal();
    task.DueUtc = TodayLocal().AddDays(1);
    // Going through BeginEdit() makes these defaults the baseline, so a new task the user leaves
    // alone does not count as modified.
    BeginEdit(task);
}

// The compile-time check covers only the number of members; a rename or a change of order has to
// be carried into the strings by hand.
const std::vector<std::string>& TaskDialogFieldNames()
{
    // One name per member: the binding below fails to compile when the count changes.
    [[maybe_unused]] const auto& [subject, startDate, dueChecked, dueDate, statusIndex, priorityIndex, percentText,
        reminderChecked, reminderDate, reminderMinuteOfDay, totalWorkText, actualWorkText, billing, mileage, companies, body]
        = TTaskDialogFields {};
    static const std::vector<std::string> names = { "Subject", "StartDate", "DueChecked", "DueDate", "StatusIndex",
        "PriorityIndex", "PercentText", "ReminderChecked", "ReminderDate", "ReminderMinuteOfDay", "TotalWorkText",
        "ActualWorkText", "Billing", "Mileage", "Companies", "Body" };
    return names;
}

void TVelTaskEditor::BeginEdit(const Domain::TMailTask& ATask)
{
    FTask = ATask;
    FResult = tdrNone;
    // Emptied first, so that a task without a valid id, or an editor without this repository, does
    // not inherit the attachments of the previous task.
    FAttachments.clear();
    if (FOutlookRepository && Core::IsEntityId(FTask.Id))
        FAttachments = FOutlookRepository->GetItemAttachments(FTask.Id, "task");
    const Core::TDateTime today = TodayLocal();
    FFields = {};
    FFields.Subject = FTask.Subject;
    FFields.StartDate = FTask.StartUtc ? FTask.StartUtc.DateOnly() : today;
    FFields.DueChecked = static_cast<bool>(FTask.DueUtc);
    FFields.DueDate = FTask.DueUtc ? FTask.DueUtc.DateOnly() : today;
    // A state out of range is shown as the nearest valid one, for example 7 as 4.
    FFields.StatusIndex = std::clamp(static_cast<int>(FTask.State), 0, 4);
    FFields.PriorityIndex = std::clamp(static_cast<int>(FTask.Priority), 0, 2);
    FFields.PercentText = std::to_string(FTask.PercentComplete);
    FFields.TotalWorkText = std::to_string(std::max(0, FTask.TotalWorkMinutes));
    FFields.ActualWorkText = std::to_string(std::max(0, FTask.ActualWorkMinutes));
    FFields.Billing = FTask.BillingInformation;
    FFields.Mileage = FTask.Mileage;
    FFields.Companies = FTask.Companies;
    FFields.ReminderChecked = static_cast<bool>(FTask.ReminderUtc);
    if (FFields.ReminderChecked) {
        // Converted to local time before it is split, because date and time of day are edited
        // separately: 14:30:20 gives minute 870. The seconds are lost here, which is why
        // ApplyFields() goes back to the stored value for an untouched reminder.
        const Core::TDateTime local = Domain::UtcToLocalTime(FTask.ReminderUtc);
        FFields.ReminderDate = local.DateOnly();
        FFields.ReminderMinuteOfDay = static_cast<int>(local.MillisecondsSince(local.DateOnly()) / 60000);
    } else {
        FFields.ReminderDate = FTask.DueUtc ? FTask.DueUtc.DateOnly() : today;
        // 540 minutes, a proposed 09:00. It is not stored as long as the reminder stays unchecked.
        FFields.ReminderMinuteOfDay = 9 * 60;
    }
    FFields.Body = FTask.Body;
    // The baseline is taken after the last field is filled and before OnLoaded runs, so nothing
    // the view does in response can slip into it.
    MarkUnchanged();
    ReadOnlyStatus();
    if (OnLoaded)
        OnLoaded();
    Changed();
}

void TVelTaskEditor::MarkUnchanged()
{
    FBaseFields = FFields;
    FBaseTask = FTask;
    FBaseAttachments = FAttachments.size();
}

bool TVelTaskEditor::Modified() const
{
    // After a save ApplyFields() may have moved FTask away from the baseline; without the result
    // test a saved task would still report changes.
    if (!CanEdit() || FResult == tdrOk)
        return false;
    const TTaskDialogFields& a = FFields;
    const TTaskDialogFields& b = FBaseFields;
    const auto text = [](const std::string& AText) { return ComparableItemText(AText); };
    const auto day = [](Core::TDateTime AValue) { return AValue.DateOnly(); };
    // A due date or reminder time counts only while its box is checked: a different date behind an
    // unchecked due box is no change.
    const bool fieldsChanged = text(a.Subject) != text(b.Subject) || day(a.StartDate) != day(b.StartDate)
        || a.DueChecked != b.DueChecked || (a.DueChecked && day(a.DueDate) != day(b.DueDate))
        || a.StatusIndex != b.StatusIndex || a.PriorityIndex != b.PriorityIndex || text(a.PercentText) != text(b.PercentText)
        || a.ReminderChecked != b.ReminderChecked
        || (a.ReminderChecked && (day(a.ReminderDate) != day(b.ReminderDate) || a.ReminderMinuteOfDay != b.ReminderMinuteOfDay))
        || text(a.TotalWorkText) != text(b.TotalWorkText) || text(a.ActualWorkText) != text(b.ActualWorkText)
        || text(a.Billing) != text(b.Billing) || text(a.Mileage) != text(b.Mileage) || text(a.Companies) != text(b.Companies)
        || text(a.Body) != text(b.Body);
    // The task itself is compared too, because commands write values such as categories, privacy
    // or recurrence past the fields.
    return fieldsChanged || !(FTask == FBaseTask) || FAttachments.size() != FBaseAttachments;
}

// Derives the view state afresh on each call. With a visible assignment and a bound repository
// this includes a tracking query, so a call is not free.
TTaskDialogControls TVelTaskEditor::Controls() const
{
    TTaskDialogControls controls;
    const bool writable = !FTask.IsReadOnly;
    controls.ReadOnly = !writable;
    controls.DueDateEnabled = writable && FFields.DueChecked;
    controls.ReminderEditsEnabled = writable && FFields.ReminderChecked;
    controls.AttachmentEnabled = writable && FOutlookRepository != nullptr;
    controls.CategoriesOn = !Core::TrimCopy(FTask.Categories).empty();
    controls.FollowUpOn = FFields.DueChecked;
    controls.PrivateOn = FTask.IsPrivate;
    controls.SeriesOn = FTask.Recurrence != Domain::rkNone;

    const std::string person = TaskPersonOf(FTask);
    controls.AssignmentVisible = FTask.AssignmentState != Domain::tasNotAssigned || !person.empty();
    controls.AssignmentText = TaskAssignmentStateText(FTask.AssignmentState);
    if (!person.empty())
        controls.AssignmentText += " · " + person;
    controls.ResponseButtonsVisible
        = controls.AssignmentVisible && FTask.AssignmentState == Domain::tasWaitingForAcceptance;
    if (controls.AssignmentVisible) {
        if (FOutlookRepository && Core::IsEntityId(FTask.Id))
            for (const Domain::TTaskTrackingEntry& entry : FOutlookRepository->GetTaskTracking(FTask.Id)) {
                const std::string name = Core::TrimCopy(entry.DisplayName).empty() ? entry.Address : entry.DisplayName;
                controls.TrackingRows.push_back(name + " · " + TaskAssignmentStateText(entry.State));
            }
        // Without tracking entries the list still gets one row with the task's own state, for
        // example "Angenommen · Anna".
        if (controls.TrackingRows.empty())
            controls.TrackingRows.push_back(controls.AssignmentText);
    }
    const QLocale locale;
    // Rows follow the order of VisibleAttachmentIndexes(), which RemoveAttachment() relies on to
    // turn a row back into an attachment.
    for (int index : VisibleAttachmentIndexes()) {
        const Domain::TOutlookItemAttachment& attachment = FAttachments[static_cast<size_t>(index)];
        // The locale groups the digits: 1234567 reads 1.234.567 in German.
        controls.AttachmentRows.push_back(attachment.FileName + "  ("
            + locale.toString(static_cast<qlonglong>(attachment.SizeBytes)).toStdString() + " Bytes)");
    }
    controls.AttachmentsVisible = !controls.AttachmentRows.empty();
    controls.RemoveAttachmentEnabled = controls.AttachmentEnabled;
    return controls;
}

std::string TVelTaskEditor::RibbonCaption() const
{
    const std::string subject = Core::TrimCopy(FFields.Subject);
    if (subject.empty())
        return LocalizedDesignText("Unbenannt – Aufgabe");
    return LocalizedFormat("taskDialog.caption", "%s – Aufgabe", { subject });
}

void TVelTaskEditor::ApplyFields()
{
    // A field the user left as it was shown keeps the task's value exactly: the edits show
    // whole days only, and a start the task lacks is shown as today. A due time of day, a
    // task without start or a reminder's seconds that another client wrote stay as they are.
    const TTaskDialogFields& shown = FBaseFields;
    const Domain::TMailTask& read = FBaseTask;
    FTask.Subject = Core::TrimCopy(FFields.Subject);
    if (FFields.StartDate.DateOnly() != shown.StartDate.DateOnly())
        FTask.StartUtc = FFields.StartDate.DateOnly();
    else
        FTask.StartUtc = read.StartUtc;
    // Unchecking clears the due date, and checking or moving it writes the chosen whole day;
    // otherwise the value read comes back, time of day included.
    if (FFields.DueChecked != shown.DueChecked || (FFields.DueChecked && FFields.DueDate.DateOnly() != shown.DueDate.DateOnly()))
        FTask.DueUtc = FFields.DueChecked ? FFields.DueDate.DateOnly() : Core::TDateTime {};
    else
        FTask.DueUtc = read.DueUtc;
    FTask.State = static_cast<Domain::TTaskState>(std::clamp(FFields.StatusIndex, 0, 4));
    FTask.Priority = static_cast<Domain::TMailPriority>(std::clamp(FFields.PriorityIndex, 0, 2));
    // An untouched text restores the number as read, so a stored 120 survives here, whereas a
    // newly typed 120 is cut to 100.
    FTask.PercentComplete = ComparableItemText(FFields.PercentText) == ComparableItemText(shown.PercentText)
        ? read.PercentComplete
        : TaskEditNumber(FFields.PercentText, 100);
    // A reminder that was unchecked and still is counts as unchanged, whatever its date and time
    // fields hold.
    const bool reminderShown = FFields.ReminderChecked == shown.ReminderChecked
        && (!FFields.ReminderChecked
            || (FFields.ReminderDate.DateOnly() == shown.ReminderDate.DateOnly()
                && FFields.ReminderMinuteOfDay == shown.ReminderMinuteOfDay));
    // A changed reminder is the day plus its minutes, held to 0 to 1439 so that it stays on that
    // day, and only then converted to UTC; 870 means 14:30 local time.
    if (reminderShown)
        FTask.ReminderUtc = read.ReminderUtc;
    else
        FTask.ReminderUtc = FFields.ReminderChecked
            ? Domain::LocalTimeToUtc(FFields.ReminderDate.DateOnly().AddMinutes(std::clamp(FFields.ReminderMinuteOfDay, 0, 24 * 60 - 1)))
            : Core::TDateTime {};
    // Has to follow the percentage above, because completion overrides it: whatever was typed, a
    // completed task is stored with 100. Any other state clears the completion time.
    if (FTask.State == Domain::tsCompleted) {
        FTask.PercentComplete = 100;
        // Completed before: it keeps the time it was completed at.
        if (read.State != Domain::tsCompleted)
            FTask.CompletedUtc = NowLocal();
        else
            FTask.CompletedUtc = read.CompletedUtc;
    } else {
        FTask.CompletedUtc = Core::TDateTime {};
    }
    FTask.Body = FFields.Body;
    // Unlike the percentage, the work minutes are read from the text each time; blank or
    // non-numeric input is stored as 0.
    FTask.TotalWorkMinutes = TaskEditNumber(FFields.TotalWorkText, INT32_MAX);
    FTask.ActualWorkMinutes = TaskEditNumber(FFields.ActualWorkText, INT32_MAX);
    FTask.BillingInformation = Core::TrimCopy(FFields.Billing);
    FTask.Mileage = Core::TrimCopy(FFields.Mileage);
    FTask.Companies = Core::TrimCopy(FFields.Companies);
    // Attachments marked for deletion do not count, so a task left with only those is stored as
    // having none.
    FTask.HasAttachments = !VisibleAttachmentIndexes().empty();
}

void TVelTaskEditor::SaveAttachments()
{
    if (!FOutlookRepository)
        return;
    // The service is handed the list before it is stored; without a service the list is stored as
    // it is.
    if (FOutlookFeatureService)
        FOutlookFeatureService->PrepareItemAttachments(FTask.AccountId, FTask.Id, "task", FAttachments);
    // The entire list goes over, including the entries marked for deletion, so the repository
    // receives those marks too.
    FOutlookRepository->ReplaceItemAttachments(FTask.Id, "task", FAttachments);
}

void TVelTaskEditor::Save()
{
    // A refused save changes neither the task nor the result; it only puts the standing status
    // text back.
    if (!CanEdit()) {
        ReadOnlyStatus();
        Changed();
        return;
    }
    if (!FRepository)
        return;
    // Comes first because the attachment and task calls below work on FTask, not on the fields.
    ApplyFields();
    SaveAttachments();
    FRepository->SaveTask(FTask);
    // Set before Changed(), so that a listener already sees the finished result.
    FResult = tdrOk;
    Changed();
}

void TVelTaskEditor::Complete()
{
    if (!CanEdit()) {
        ReadOnlyStatus();
        Changed();
        return;
    }
    // Set in the fields, not in FTask, because ApplyFields() takes the state from StatusIndex and
    // would overwrite it.
    FFields.StatusIndex = Domain::tsCompleted;
    FFields.PercentText = "100";
    // Lets the view reload the fields before the save, so that it can show the completed state.
    if (OnLoaded)
        OnLoaded();
    Save();
}

void TVelTaskEditor::SendMailCommand(TTaskMailCommand ACommand)
{
    if (!CanEdit()) {
        ReadOnlyStatus();
        Changed();
        return;
    }
    ApplyFields();
    SaveAttachments();
    if (FRepository)
        FRepository->SaveTask(FTask);
    FResult = tdrOk;
    Changed();
    // Called last, so the handler receives the task with the edits applied and the result already
    // set.
    if (OnMailCommand)
        OnMailCommand(FTask, ACommand);
}

void TVelTaskEditor::Assign()
{
    if (!CanEdit()) {
        ReadOnlyStatus();
        Changed();
        return;
    }
    std::string value;
    const TPromptText prompt = FPromptText ? FPromptText : TPromptText(&PromptText);
    // Cancelling, or entering only blanks, returns before FTask is touched, so an earlier
    // assignment stays as it was.
    if (!prompt(LocalizedDesignText("Aufgabe zuweisen"), LocalizedText("taskDialog.assignPrompt", "Name oder E-Mail-Adresse:"),
            value, true))
        return;
    value = Core::TrimCopy(value);
    if (value.empty())
        return;
    // ApplyFields() does not write these three values, so they survive until SendMailCommand()
    // stores them.
    FTask.Assignee = value;
    FTask.AssignmentState = Domain::tasWaitingForAcceptance;
    FTask.IsTeamTask = false;
    // Set before SendMailCommand(), whose Changed() call then announces this text.
    SetStatus(LocalizedFormat("task.assignment.pending", "Aufgabenanfrage an %s wird vorbereitet.", { value }));
    SendMailCommand(tmcAssign);
}

void TVelTaskEditor::RespondToAssignment(Domain::TTaskAssignmentState AState, TTaskMailCommand ACommand)
{
    if (!CanEdit()) {
        ReadOnlyStatus();
        Changed();
        return;
    }
    if (!FRepository)
        return;
    ApplyFields();
    FTask.AssignmentState = AState;
    FRepository->SaveTask(FTask);
    if (FOutlookRepository) {
        // ReplaceTaskTracking() is given a full list, so the existing entries are read first and
        // handed back with one updated or added; otherwise the answers of other people would be
        // missing from it.
        std::vector<Domain::TTaskTrackingEntry> entries = FOutlookRepository->GetTaskTracking(FTask.Id);
        const std::string person = TaskPersonOf(FTask);
        const Core::TDateTime now = NowLocal();
        auto found = std::find_if(entries.begin(), entries.end(),
            [&](const Domain::TTaskTrackingEntry& AEntry) { return TaskSameAddress(AEntry.Address, person); });
        if (found != entries.end()) {
            found->State = AState;
            found->ResponseUtc = now;
        } else {
            Domain::TTaskTrackingEntry entry;
            // The id is built from the task and the lower-case person, so "Anna" and "ANNA" lead
            // to the same input, in line with the search above that ignores case.
            entry.Id = Core::StableEntityId("task-tracking", FTask.Id + "|" + TaskLowerAscii(person));
            entry.TaskId = FTask.Id;
            entry.Address = person;
            entry.DisplayName = person;
            entry.State = AState;
            entry.ResponseUtc = now;
            entries.push_back(entry);
        }
        FOutlookRepository->ReplaceTaskTracking(FTask.Id, entries);
    }
    Changed();
    // Applies and saves once more, now with the attachments, then sets the result and raises the
    // mail command.
    SendMailCommand(ACommand);
}

void TVelTaskEditor::FollowUp()
{
    if (!CanEdit())
        return;
    const Core::TDateTime today = TodayLocal();
    // No due date, or any day but today, becomes today; today becomes tomorrow. Repeated calls
    // therefore switch between the two. Only the fields change, so the date reaches the task with
    // the next save.
    const bool wasToday = FFields.DueChecked && FFields.DueDate.DateOnly() == today;
    FFields.DueChecked = true;
    FFields.DueDate = wasToday ? today.AddDays(1) : today;
    SetStatus(wasToday ? LocalizedText("taskDialog.followUp.tomorrow", "Nachverfolgung: Morgen")
                       : LocalizedText("taskDialog.followUp.today", "Nachverfolgung: Heute"));
    if (OnLoaded)
        OnLoaded();
    Changed();
}

void TVelTaskEditor::Categorize()
{
    if (!CanEdit())
        return;
    // Starts from the current categories so that they can be edited. Unlike in Assign(), an empty
    // answer is accepted and removes them.
    std::string value = FTask.Categories;
    const TPromptText prompt = FPromptText ? FPromptText : TPromptText(&PromptText);
    if (!prompt(LocalizedDesignText("Kategorisieren"),
            LocalizedText("taskDialog.categoriesPrompt", "Kategorien (durch Semikolon getrennt):"), value, false))
        return;
    FTask.Categories = Core::TrimCopy(value);
    SetStatus(FTask.Categories.empty() ? LocalizedText("taskDialog.noCategory", "Keine Kategorie.")
                                       : LocalizedFormat("taskDialog.categories", "Kategorien: %s", { FTask.Categories }));
    Changed();
}

void TVelTaskEditor::TogglePrivate()
{
    if (!CanEdit())
        return;
    // Written straight to the task because no field holds it; it is stored with the next save.
    FTask.IsPrivate = !FTask.IsPrivate;
    SetStatus(FTask.IsPrivate ? LocalizedText("taskDialog.private", "Die Aufgabe ist privat.")
                              : LocalizedText("taskDialog.notPrivate", "Die Aufgabe ist nicht privat."));
    Changed();
}

void TVelTaskEditor::EditRecurrence()
{
    if (!CanEdit() || !FRunRecurrence)
        return;
    // The recurrence callback works on an appointment, so the task's rule is lent to a temporary
    // one. It starts on the start date now in the fields, which may not be saved yet, and lasts
    // one day.
    Domain::TAppointment scratch;
    scratch.StartUtc = FFields.StartDate.DateOnly();
    scratch.EndUtc = scratch.StartUtc.AddDays(1);
    scratch.Recurrence = FTask.Recurrence;
    scratch.RecurrenceInterval = FTask.RecurrenceInterval;
    scratch.RecurrenceDaysOfWeek = FTask.RecurrenceDaysOfWeek;
    scratch.RecurrenceDayOfMonth = FTask.RecurrenceDayOfMonth;
    scratch.RecurrenceMonth = FTask.RecurrenceMonth;
    scratch.RecurrenceWeekIndex = FTask.RecurrenceWeekIndex;
    scratch.RecurrenceRange = FTask.RecurrenceRange;
    scratch.RecurrenceEndUtc = FTask.RecurrenceEndUtc;
    scratch.RecurrenceCount = FTask.RecurrenceCount;
    scratch.RecurrenceExceptions = FTask.RecurrenceExceptions;
    if (!FRunRecurrence(scratch))
        return;
    // Copied back only when the callback returns true. The same ten recurrence values go in and
    // out, so a new one has to be added to both lists; the temporary start and end are dropped.
    FTask.Recurrence = scratch.Recurrence;
    FTask.RecurrenceInterval = scratch.RecurrenceInterval;
    FTask.RecurrenceDaysOfWeek = scratch.RecurrenceDaysOfWeek;
    FTask.RecurrenceDayOfMonth = scratch.RecurrenceDayOfMonth;
    FTask.RecurrenceMonth = scratch.RecurrenceMonth;
    FTask.RecurrenceWeekIndex = scratch.RecurrenceWeekIndex;
    FTask.RecurrenceRange = scratch.RecurrenceRange;
    FTask.RecurrenceEndUtc = scratch.RecurrenceEndUtc;
    FTask.RecurrenceCount = scratch.RecurrenceCount;
    FTask.RecurrenceExceptions = scratch.RecurrenceExceptions;
    Changed();
}

// Maps visible rows to positions in FAttachments. With the second of three attachments marked for
// deletion the result is 0, 2, so row 1 means the third one.
std::vector<int> TVelTaskEditor::VisibleAttachmentIndexes() const
{
    std::vector<int> indexes;
    for (size_t i = 0; i < FAttachments.size(); ++i)
        if (FAttachments[i].SyncState != Domain::oassPendingDelete)
            indexes.push_back(static_cast<int>(i));
    return indexes;
}

void TVelTaskEditor::AddAttachments(const std::vector<std::string>& APaths)
{
    if (!CanEdit() || !FOutlookRepository)
        return;
    for (const std::string& path : APaths) {
        // The overloads with an error code keep a vanished or unreadable path from throwing; a
        // path that is not a regular file is skipped.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            continue;
        // Tested against the growing list, so a path given twice in one call is added once.
        const bool known = std::any_of(FAttachments.begin(), FAttachments.end(),
            [&](const Domain::TOutlookItemAttachment& AEach) { return TaskSameAddress(AEach.LocalPath, path); });
        if (known)
            continue;
        Domain::TOutlookItemAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.ItemId = FTask.Id;
        attachment.ItemKind = "task";
        attachment.FileName = std::filesystem::path(path).filename().string();
        attachment.ContentType = "application/octet-stream";
        const auto size = std::filesystem::file_size(path, error);
        // -1 records that the size could not be read; the file is added all the same.
        attachment.SizeBytes = error ? -1 : static_cast<int64_t>(size);
        attachment.LocalPath = path;
        attachment.SyncState = Domain::oassPendingUpload;
        FAttachments.push_back(attachment);
    }
    Changed();
}

void TVelTaskEditor::RemoveAttachment(int ARow)
{
    if (!CanEdit())
        return;
    const std::vector<int> indexes = VisibleAttachmentIndexes();
    // A row outside the list, such as -1, is ignored.
    if (ARow < 0 || ARow >= static_cast<int>(indexes.size()))
        return;
    const size_t index = static_cast<size_t>(indexes[static_cast<size_t>(ARow)]);
    // An attachment with a server id stays in the list with a mark, so that the deletion is handed
    // on with the next save; one without an id is simply erased.
    if (!Core::TrimCopy(FAttachments[index].ServerId).empty())
        FAttachments[index].SyncState = Domain::oassPendingDelete;
    else
        FAttachments.erase(FAttachments.begin() + static_cast<std::ptrdiff_t>(index));
    Changed();
}

void TVelTaskEditor::SetStatus(std::string AText)
{
    FStatusText = std::move(AText);
    // Marks the text as a one-time message, so RefreshStandingStatus() leaves it as it was worded.
    FStatusStanding = false;
}

void TVelTaskEditor::ReadOnlyStatus()
{
    SetStatus(FTask.IsReadOnly ? LocalizedText("pim.readOnlyExplanation", "Dieses freigegebene Element ist schreibgeschützt.")
                               : LocalizedText("tasks.status", "Aufgaben"));
    // Has to follow SetStatus(), which clears the flag.
    FStatusStanding = true;
}

// Fetches the standing text anew, so that it follows a change of language.
void TVelTaskEditor::RefreshStandingStatus()
{
    if (FStatusStanding)
        ReadOnlyStatus();
}

void TVelTaskEditor::Changed()
{
    // The callback is optional, so the editor also works without a view.
    if (OnChanged)
        OnChanged();
}

}
