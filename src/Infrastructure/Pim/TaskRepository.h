#pragma once

// TSqliteTaskRepository: local tasks, tasks of mail accounts mirrored from their
// servers and tasks of shared mailboxes (table tasks of the profile file; module
// Velmora.Infrastructure.TaskRepository).
//
// - Listing order: tasks with a due date first, by due date, then higher priority
//   first, then subject. A row that repeats the server key (account id and trimmed
//   server id) of an earlier listed row is not listed again. Distinct server items with
//   identical contents are all listed: each is a task of its own that the user can open,
//   complete and delete.
// - Records read pass through RepairTaskText; the stored text is not changed.
// - Rows are written by an upsert in place, so task_tracking rows survive every save.
//   An account id that is no GUID is stored as NULL (a local task).
// - Items that mirror a server: a local save or delete of a writable task of an account
//   queues the change with the task list as container; a synchronized save takes the id
//   of the first stored task of the same account whose server id equals the record's
//   ignoring ASCII case (owner not compared) and deletes any further such task;
//   reconciliation spares tasks with a pending operation and those without server id; a
//   purge removes a shared owner's tasks with their reminder states. Look-ups run as SQL
//   queries by id and server id.
//
// Every write holds the file's write lease; reads take none. The connection is not
// owned; an instance belongs to the thread of its context.

#include "Application/Contracts.h"
#include "Infrastructure/Pim/PimSyncRules.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

class TSqliteConnection;

class TSqliteTaskRepository
    : public Application::ITaskRepository
    , private TMirroredItemStore {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    TSqliteTaskRepository(
        TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations);
    static std::shared_ptr<TSqliteTaskRepository> Create(
        TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations);

    std::vector<Domain::TMailTask> GetTasks(bool AIncludeCompleted) override;
    // The id compares exactly, with case.
    bool TryGetTask(const Core::TEntityId& ATaskId, Domain::TMailTask& ATask) override;
    // Raise EArgumentException "Task ID must be a GUID.", EArgumentOutOfRangeException
    // "Task percent must be between 0 and 100." and "Task work values must not be
    // negative.".
    void SaveTask(const Domain::TMailTask& ATask) override;
    void SaveSynchronizedTask(const Domain::TMailTask& ATask) override;
    void ReconcileSynchronizedTasks(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
        const std::vector<std::string>& AServerIds) override;
    void PurgeSharedTasks(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress) override;
    void DeleteTask(const Core::TEntityId& ATaskId) override;
    void DeleteSynchronizedTask(const Core::TEntityId& ATaskId) override;

private:
    void WriteTaskRow(const Domain::TMailTask& ATask);
};

}
