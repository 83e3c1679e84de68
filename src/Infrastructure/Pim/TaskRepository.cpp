/*
 * Stores tasks and keeps local changes apart from those arriving from the server. SaveTask and
 * DeleteTask handle the user's changes: they alter the row and, for a writable task of an account,
 * queue an operation for the server. SaveSynchronizedTask, ReconcileSynchronizedTasks,
 * PurgeSharedTasks and DeleteSynchronizedTask apply the server's side and queue nothing, so a
 * synchronized change is not sent back. Both kinds of save end in WriteTaskRow, and full tasks are
 * read through ReadTask.
 */
#include "Infrastructure/Pim/TaskRepository.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Pim/PimChangeBase.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/PimSyncRules.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <array>
#include <unordered_set>

namespace Velmora::Infrastructure {

using namespace Domain;
using Core::TDateTime;

namespace {

// The columns of the upsert in WriteTaskRow. A new column needs its name here, a binding there
// (the recurrence columns are bound by BindRecurrenceColumns) and a line in ReadTask. The array
// size must be raised with it: too small does not compile, too large leaves empty names at the
// end.
constexpr std::array<std::string_view, 44> TaskColumns = {
    "id", "account_id", "server_id", "task_list_server_id", "owner_address", "owner_display_name",
    "is_shared", "is_read_only", "subject", "task_state", "priority", "start_utc", "due_utc", "completed_utc",
    "percent_complete", "body", "reminder_utc", "categories", "is_private", "assignment_state", "delegator",
    "assignee", "is_team_task", "recurrence", "recurrence_interval", "recurrence_days",
    "recurrence_day_of_month", "recurrence_month", "recurrence_week_index", "recurrence_range",
    "recurrence_end_utc", "recurrence_count", "recurrence_exceptions", "total_work_minutes",
    "actual_work_minutes", "billing_information", "mileage", "companies", "parent_task_id", "dependency_ids",
    "flagged_message_id", "has_attachments", "created_utc", "updated_utc" };

// The listing order: dated tasks first, by due date, higher priority first, subject.
constexpr std::string_view TaskOrder
    = "(due_utc IS NULL OR due_utc='') , due_utc, priority DESC, subject";

// Reads by column name, so the column order behind "SELECT *" does not matter. created_utc and
// updated_utc are not carried into the task. The text repair comes last, when the fields are
// filled, so lists, single reads and the base text in SaveTask see the same repaired text.
TMailTask ReadTask(const TSqliteStatement& S)
{
    TMailTask t;
    t.Id = S.ColumnText("id");
    t.AccountId = S.ColumnText("account_id");
    t.ServerId = S.ColumnText("server_id");
    t.TaskListServerId = S.ColumnText("task_list_server_id");
    t.OwnerAddress = S.ColumnText("owner_address");
    t.OwnerDisplayName = S.ColumnText("owner_display_name");
    t.IsShared = S.ColumnBoolean("is_shared");
    t.IsReadOnly = S.ColumnBoolean("is_read_only");
    t.Subject = S.ColumnText("subject");
    t.State = ColumnKind<TTaskState>(S, "task_state");
    t.Priority = ColumnKind<TMailPriority>(S, "priority");
    t.StartUtc = StoredTextToDate(S.ColumnText("start_utc"));
    t.DueUtc = StoredTextToDate(S.ColumnText("due_utc"));
    t.CompletedUtc = StoredTextToDate(S.ColumnText("completed_utc"));
    t.PercentComplete = ColumnInt32(S, "percent_complete");
    t.Body = S.ColumnText("body");
    t.ReminderUtc = StoredTextToDate(S.ColumnText("reminder_utc"));
    t.Categories = S.ColumnText("categories");
    t.IsPrivate = S.ColumnBoolean("is_private");
    t.AssignmentState = ColumnKind<TTaskAssignmentState>(S, "assignment_state");
    t.Delegator = S.ColumnText("delegator");
    t.Assignee = S.ColumnText("assignee");
    t.IsTeamTask = S.ColumnBoolean("is_team_task");
    t.Recurrence = ColumnKind<TRecurrenceKind>(S, "recurrence");
    t.RecurrenceInterval = ColumnInt32(S, "recurrence_interval");
    t.RecurrenceDaysOfWeek = S.ColumnText("recurrence_days");
    t.RecurrenceDayOfMonth = ColumnInt32(S, "recurrence_day_of_month");
    t.RecurrenceMonth = ColumnInt32(S, "recurrence_month");
    t.RecurrenceWeekIndex = ColumnKind<TRecurrenceWeekIndex>(S, "recurrence_week_index");
    t.RecurrenceRange = ColumnKind<TRecurrenceRangeKind>(S, "recurrence_range");
    t.RecurrenceEndUtc = StoredTextToDate(S.ColumnText("recurrence_end_utc"));
    t.RecurrenceCount = ColumnInt32(S, "recurrence_count");
    t.RecurrenceExceptions = S.ColumnText("recurrence_exceptions");
    t.TotalWorkMinutes = ColumnInt32(S, "total_work_minutes");
    t.ActualWorkMinutes = ColumnInt32(S, "actual_work_minutes");
    t.BillingInformation = S.ColumnText("billing_information");
    t.Mileage = S.ColumnText("mileage");
    t.Companies = S.ColumnText("companies");
    t.ParentTaskId = S.ColumnText("parent_task_id");
    t.DependencyIds = S.ColumnText("dependency_ids");
    t.FlaggedMessageId = S.ColumnText("flagged_message_id");
    t.HasAttachments = S.ColumnBoolean("has_attachments");
    RepairTaskText(t);
    return t;
}

}

// AOperations may be empty. SaveTask and DeleteTask then change the local row only and queue
// nothing.
TSqliteTaskRepository::TSqliteTaskRepository(
    TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations)
    : TMirroredItemStore(AConnection, std::move(AOperations))
{
}

std::shared_ptr<TSqliteTaskRepository> TSqliteTaskRepository::Create(
    TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations)
{
    return std::make_shared<TSqliteTaskRepository>(AConnection, std::move(AOperations));
}

// Lists tasks in TaskOrder and shows one copy of each server item. The SQL filter runs before
// duplicates are dropped, so when completed tasks are left out, a completed copy cannot hide an
// open one.
std::vector<TMailTask> TSqliteTaskRepository::GetTasks(bool AIncludeCompleted)
{
    std::string sql = "SELECT * FROM tasks";
    if (!AIncludeCompleted)
        sql += " WHERE task_state<>2";
    sql.append(" ORDER BY ").append(TaskOrder);
    auto query = FConnection->Prepare(sql);
    std::vector<TMailTask> result;
    // Server key: account id, U+0000, trimmed server id.
    std::unordered_set<std::string> serverKeys;
    while (query.Step()) {
        TMailTask task = ReadTask(query);
        const std::string_view serverId = Core::Trim(task.ServerId);
        // Tasks without a server id are all kept, since they cannot be told to be copies.
        // Otherwise the first in listing order wins: within one account "17" and " 17 " give the
        // same key, and the second is skipped. The U+0000 between the parts keeps different pairs
        // of account and server id from running together into one key.
        if (!serverId.empty() && !serverKeys.insert(task.AccountId + '\0' + std::string(serverId)).second)
            continue;
        result.push_back(std::move(task));
    }
    return result;
}

bool TSqliteTaskRepository::TryGetTask(const Core::TEntityId& ATaskId, TMailTask& ATask)
{
    // Cleared first, so a failed lookup leaves an empty task and no old values. ATaskId must
    // therefore not refer to the Id inside ATask, which would be emptied before it is bound.
    ATask = {};
    auto query = FConnection->Prepare("SELECT * FROM tasks WHERE id=:id");
    query.BindText(":id", ATaskId);
    if (!query.Step())
        return false;
    ATask = ReadTask(query);
    return true;
}

// Writes the complete row, inserting it or replacing the one with the same id. All checks come
// before the lease and the statement, so a rejected task leaves the table as it was. The percent
// bounds 0 and 100 are themselves allowed.
void TSqliteTaskRepository::WriteTaskRow(const TMailTask& T)
{
    RequireEntityId(T.Id, "Task ID must be a GUID.");
    if (T.PercentComplete < 0 || T.PercentComplete > 100)
        throw Core::EArgumentOutOfRangeException("Task percent must be between 0 and 100.");
    if (T.TotalWorkMinutes < 0 || T.ActualWorkMinutes < 0)
        throw Core::EArgumentOutOfRangeException("Task work values must not be negative.");
    // One reading of the clock serves both time columns, so they are equal in a newly inserted
    // row.
    const std::string now = DateToStoredText(TDateTime::Now());

    const auto lease = AcquireWriteLease(FConnection);
    // Built once on first use and shared by all instances; the text depends on nothing but the
    // column list.
    static const std::string upsertSql = UpsertByIdSql("tasks", TaskColumns);
    auto s = FConnection->Prepare(upsertSql);
    s.BindText(":id", T.Id);
    // A task without a valid account id is stored with NULL. Comparisons such as
    // account_id=:account_id never match NULL, so PurgeSharedTasks passes it by.
    if (Core::IsEntityId(T.AccountId))
        s.BindText(":account_id", T.AccountId);
    else
        s.BindNull(":account_id");
    s.BindText(":server_id", T.ServerId)
        .BindText(":task_list_server_id", T.TaskListServerId)
        .BindText(":owner_address", T.OwnerAddress)
        .BindText(":owner_display_name", T.OwnerDisplayName)
        .BindInteger(":is_shared", BoolToSqlInteger(T.IsShared))
        .BindInteger(":is_read_only", BoolToSqlInteger(T.IsReadOnly))
        .BindText(":subject", T.Subject)
        .BindInteger(":task_state", T.State)
        .BindInteger(":priority", T.Priority)
        .BindText(":start_utc", DateToStoredText(T.StartUtc))
        .BindText(":due_utc", DateToStoredText(T.DueUtc))
        .BindText(":completed_utc", DateToStoredText(T.CompletedUtc))
        .BindInteger(":percent_complete", T.PercentComplete)
        .BindText(":body", T.Body)
        .BindText(":reminder_utc", DateToStoredText(T.ReminderUtc))
        .BindText(":categories", T.Categories)
        .BindInteger(":is_private", BoolToSqlInteger(T.IsPrivate))
        .BindInteger(":assignment_state", T.AssignmentState)
        .BindText(":delegator", T.Delegator)
        .BindText(":assignee", T.Assignee)
        .BindInteger(":is_team_task", BoolToSqlInteger(T.IsTeamTask));
    // Binds the recurrence columns named in TaskColumns, which are missing from the chains before
    // and after this call.
    BindRecurrenceColumns(s, T);
    s.BindInteger(":total_work_minutes", T.TotalWorkMinutes)
        .BindInteger(":actual_work_minutes", T.ActualWorkMinutes)
        .BindText(":billing_information", T.BillingInformation)
        .BindText(":mileage", T.Mileage)
        .BindText(":companies", T.Companies)
        .BindText(":parent_task_id", T.ParentTaskId)
        .BindText(":dependency_ids", T.DependencyIds)
        .BindText(":flagged_message_id", T.FlaggedMessageId)
        .BindInteger(":has_attachments", BoolToSqlInteger(T.HasAttachments))
        .BindText(":created_utc", now)
        .BindText(":updated_utc", now)
        .Execute();
}

void TSqliteTaskRepository::SaveTask(const TMailTask& ATask)
{
    // Local tasks and read-only ones get their row written but produce no operation for the
    // server.
    const bool queued = FOperations && Core::IsEntityId(ATask.AccountId) && !ATask.IsReadOnly;
    // The first change of an item on the server keeps what it changes: the stored copy,
    // which is the server's as last synchronized.
    TMailTask before;
    // This has to run before WriteTaskRow, which overwrites the stored copy. An id that is already
    // protected has a change waiting, so its row is no longer the server's state. Example: the
    // server has subject A; the first edit to B records A as the base, and a second edit to C,
    // made while B is still waiting, sets no new base. The lookup stands last, so before is filled
    // whenever based is true.
    const bool based = queued && !Core::Trim(ATask.ServerId).empty()
        && !ProtectedItemIds(FOperations.get(), ATask.AccountId, pekTask).contains(ATask.Id) && TryGetTask(ATask.Id, before);
    // The row is written before anything is queued. If a value is rejected here, the exception
    // leaves no operation behind for a task that was not saved.
    WriteTaskRow(ATask);
    if (!queued)
        return;
    // The operation is queued first, because the base set afterwards belongs to that pending
    // operation.
    FOperations->QueueSave(ATask.Id, ATask.AccountId, pekTask, ATask.ServerId, ATask.OwnerAddress, ATask.TaskListServerId, false);
    if (based)
        FOperations->SetPendingBase(ATask.Id, pekTask, TaskBaseText(before));
}

// Takes over the server's version under the id the task already has locally. Keeping that id
// matters because reminder_states and the queued operations refer to tasks by it. Without a server
// id or a match the incoming id is used.
void TSqliteTaskRepository::SaveSynchronizedTask(const TMailTask& ATask)
{
    TMailTask copy = ATask;
    if (!Core::Trim(copy.ServerId).empty()) {
        // The first match in listing order gives its id; further copies of the same
        // server item go.
        const auto matches = MatchingServerItems(
            *FConnection, "tasks", copy.AccountId, copy.ServerId, copy.OwnerAddress, omIgnoreOwner, TaskOrder);
        // With the matches x, y and z the task is saved as x, while y and z are deleted. TaskOrder
        // is the order GetTasks lists by, so the copy kept here is the one that came first there.
        for (size_t i = 0; i < matches.size(); ++i) {
            if (i == 0)
                copy.Id = matches[i];
            else
                DeleteSynchronizedTask(matches[i]);
        }
    }
    WriteTaskRow(copy);
}

// Removes local copies of tasks the server no longer lists for this account and owner. Ids with
// waiting changes are passed as protected, so an edit not yet sent does not lose its row.
// AServerIds has to be the full listing, since a task missing from it counts as gone.
void TSqliteTaskRepository::ReconcileSynchronizedTasks(
    const Core::TEntityId& AAccountId, const std::string& AOwnerAddress, const std::vector<std::string>& AServerIds)
{
    const auto protectedIds = ProtectedItemIds(FOperations.get(), AAccountId, pekTask);
    const auto candidates = ContainerServerItems(*FConnection, "tasks", AAccountId, AOwnerAddress);
    DeleteRowsById(*FConnection, "tasks", CollectUnlistedItems(candidates, AServerIds, protectedIds));
}

void TSqliteTaskRepository::PurgeSharedTasks(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress)
{
    // The reminder states must go first: their subquery finds the ids through the tasks, and once
    // those rows are deleted it would find none. The entity_kind number must agree with what the
    // reminder repository stores for rmkTask. The owner address is compared without regard to
    // ASCII case, and tasks that are not shared stay.
    PurgeSharedOwnerRows(*FConnection, AAccountId, AOwnerAddress,
        { "DELETE FROM reminder_states WHERE entity_kind=1 AND entity_id IN (SELECT id FROM tasks WHERE "
          "account_id=:account_id AND is_shared<>0 AND owner_address=:owner COLLATE NOCASE)",
            "DELETE FROM tasks WHERE account_id=:account_id AND is_shared<>0 AND owner_address=:owner "
            "COLLATE NOCASE" });
}

void TSqliteTaskRepository::DeleteTask(const Core::TEntityId& ATaskId)
{
    TMailTask task;
    // The task is read before its row goes, because the queued deletion needs its server id, owner
    // and list. An unknown id queues nothing, and the delete below then changes no row.
    if (TryGetTask(ATaskId, task) && FOperations && Core::IsEntityId(task.AccountId) && !task.IsReadOnly)
        FOperations->QueueDelete(
            task.Id, task.AccountId, pekTask, task.ServerId, task.OwnerAddress, task.TaskListServerId, false);
    DeleteSynchronizedTask(ATaskId);
}

// Removes just the local row and queues nothing. It serves as the last step of DeleteTask and
// clears surplus copies for SaveSynchronizedTask. An id that does not exist is no error.
void TSqliteTaskRepository::DeleteSynchronizedTask(const Core::TEntityId& ATaskId)
{
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM tasks WHERE id=:id").BindText(":id", ATaskId).Execute();
}

}
