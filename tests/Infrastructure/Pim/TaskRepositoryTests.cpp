/*
 * Checks how tasks are stored, listed and removed in SQLite, and when a change is queued for the
 * server. SaveTask and DeleteTask stand for the user's changes and queue an operation for writable
 * account tasks, while SaveSynchronizedTask stores what came from the server, matches it to an
 * existing row by server id and queues nothing. The fixture keeps the queue it hands to the task
 * repository, so tests can look at both sides of a call.
 */
#include "Infrastructure/Pim/TaskRepository.h"

#include "Infrastructure/Pim/PimOperationRepository.h"
#include "PimTestStore.h"

#include "Core/Exceptions.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;
using Core::TDateTime;

namespace {

class TaskRepository : public ::testing::Test {
protected:
    // Builds a task with a new GUID but does not store it. An empty account makes it a local task;
    // an empty server id means that no server item belongs to it.
    TMailTask Task(const std::string& ASubject, const std::string& AAccountId = "", const std::string& AServerId = "")
    {
        TMailTask task;
        task.Id = Core::NewEntityId();
        task.AccountId = AAccountId;
        task.ServerId = AServerId;
        task.Subject = ASubject;
        return task;
    }

    std::vector<std::string> Subjects(bool AIncludeCompleted)
    {
        std::vector<std::string> result;
        for (const TMailTask& task : Tasks.GetTasks(AIncludeCompleted))
            result.push_back(task.Subject);
        return result;
    }

    // The order matters: the queue needs the store's connection, the task repository needs both,
    // and the account row is inserted through the store.
    PimTesting::TPimTestStore Store;
    std::shared_ptr<TSqlitePimOperationRepository> Queue = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    TSqliteTaskRepository Tasks { Store.ConnectionPtr(), Queue };
    const std::string Exchange = Store.AddAccount("exchange");
};

}

TEST_F(TaskRepository, ListingOrderAndCompletedTasks)
{
    TMailTask undated = Task("ohne Termin");
    TMailTask later = Task("später");
    later.DueUtc = TDateTime::Encode(2024, 3, 9);
    TMailTask low = Task("niedrig");
    low.DueUtc = TDateTime::Encode(2024, 3, 8);
    low.Priority = mpLow;
    TMailTask high = Task("hoch");
    high.DueUtc = low.DueUtc;
    high.Priority = mpHigh;
    TMailTask done = Task("erledigt");
    done.State = tsCompleted;
    for (const TMailTask& t : { undated, later, low, high, done })
        Tasks.SaveTask(t);
    // Tasks come by due date, on the same date with high priority before low, and those without a
    // date last. The undated task is saved first, so insertion order would not pass.
    EXPECT_EQ(Subjects(false), (std::vector<std::string> { "hoch", "niedrig", "später", "ohne Termin" }));
    EXPECT_EQ(Subjects(true).size(), 5u);

    TMailTask read;
    ASSERT_TRUE(Tasks.TryGetTask(high.Id, read));
    EXPECT_EQ(read, high);
}

TEST_F(TaskRepository, DuplicatesOfOneServerItemShowOnce)
{
    const std::string other = Store.AddAccount("exchange");
    struct Row {
        const char* Subject;
        std::string Account;
        const char* ServerId;
    };
    const Row rows[] = {
        { "a1", Exchange, "AAMk-1" },
        { "a2 same server key with trailing blanks", Exchange, "AAMk-1  " },
        { "a3 other capitals", Exchange, "aamk-1" },
        { "a4 other account", other, "AAMk-1" },
    };
    // Written by SQL because SaveSynchronizedTask would merge rows with the same server id in one
    // account, and the listing would have no duplicates to hide.
    for (const Row& row : rows)
        Store.Exec("INSERT INTO tasks(id,account_id,server_id,subject,created_utc,updated_utc) VALUES ('"
            + Core::NewEntityId() + "','" + row.Account + "','" + row.ServerId + "','" + row.Subject + "','','')");
    // Only a1 and a2 count as one item, since trailing blanks are ignored. Other capitals or
    // another account make a different item when listing, so four rows give three tasks.
    EXPECT_EQ(Tasks.GetTasks(true).size(), 3u);

    // Distinct server items with identical contents are distinct tasks; so are local
    // ones.
    for (const char* serverId : { "S1", "S2", "", "" }) {
        TMailTask twin = Task("Zwilling", other, serverId);
        Tasks.SaveSynchronizedTask(twin);
    }
    // Four twins join the three tasks from before. The two without a server id must not be taken
    // for copies of each other.
    EXPECT_EQ(Tasks.GetTasks(true).size(), 7u);
}

TEST_F(TaskRepository, RefusesInvalidTasksBeforeWriting)
{
    struct Case {
        const char* Message;
        TMailTask Task;
    };
    TMailTask badId = Task("x");
    badId.Id = "x";
    TMailTask percent = Task("x");
    percent.PercentComplete = 101;
    TMailTask negativePercent = Task("x");
    negativePercent.PercentComplete = -1;
    TMailTask work = Task("x");
    work.ActualWorkMinutes = -5;
    const Case cases[] = { { "Task ID must be a GUID.", badId }, { "Task percent must be between 0 and 100.", percent },
        { "Task percent must be between 0 and 100.", negativePercent },
        { "Task work values must not be negative.", work } };
    for (const Case& c : cases) {
        try {
            Tasks.SaveTask(c.Task);
            ADD_FAILURE() << c.Message;
        } catch (const Core::EArgumentException& error) {
            // The text is compared as well as the type, so that a refusal by some other check does
            // not pass as the expected one.
            EXPECT_EQ(error.Message(), c.Message);
        }
    }
    EXPECT_EQ(Store.Rows("tasks"), 0);
}

TEST_F(TaskRepository, WritesInPlaceAndQueuesWritableAccountTasks)
{
    TMailTask local = Task("Lokal");
    local.RecurrenceInterval = 0;
    Tasks.SaveTask(local);
    // An empty account is stored as NULL and a recurrence interval of 0 as 1.
    EXPECT_EQ(Store.Rows("tasks", "account_id IS NULL AND recurrence_interval=1"), 1);
    EXPECT_TRUE(Queue->GetPending(Exchange).empty());

    TMailTask own = Task("Eigen", Exchange, "srv-1");
    own.TaskListServerId = "list-1";
    Tasks.SaveTask(own);
    // This row refers to the task and has to outlive the two saves that follow, which is why
    // saving must update the task's row in place.
    Store.Exec("INSERT INTO task_tracking(id,task_id) VALUES ('t1','" + own.Id + "')");
    Tasks.SaveTask(own);
    Tasks.SaveSynchronizedTask(own);
    EXPECT_EQ(Store.Rows("task_tracking"), 1);
    auto pending = Queue->GetPending(Exchange);
    // Three saves leave one operation: the second SaveTask replaced the operation of the first,
    // and the synchronized save added none.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].ContainerServerId, "list-1");
    EXPECT_EQ(pending[0].EntityKind, pekTask);

    TMailTask readOnly = Task("Nur lesen", Exchange, "srv-ro");
    readOnly.IsShared = readOnly.IsReadOnly = true;
    readOnly.OwnerAddress = "chef@example.org";
    Tasks.SaveTask(readOnly);
    Tasks.DeleteTask(readOnly.Id);
    EXPECT_EQ(Queue->GetPending(Exchange).size(), 1u);
    // After the read-only task was saved and deleted, the table holds just the local task and the
    // account's own one, and the queue still has its single save.
    EXPECT_EQ(Store.Rows("tasks"), 2);

    Tasks.DeleteTask(own.Id);
    pending = Queue->GetPending(Exchange);
    // The delete takes the place of the waiting save, so the count stays at one.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].OperationKind, pokDelete);
    // Deleting an unknown id must pass without an exception.
    Tasks.DeleteTask(Core::NewEntityId());
}

TEST_F(TaskRepository, SynchronizedSavesKeepTheLocalIdAndDropFurtherCopies)
{
    TMailTask first = Task("Erste", Exchange, "AAMk-T");
    first.DueUtc = TDateTime::Encode(2024, 3, 1);
    first.OwnerAddress = "";
    TMailTask copy = Task("Kopie", Exchange, "aamk-t");
    copy.DueUtc = TDateTime::Encode(2024, 3, 2);
    Store.Exec("INSERT INTO reminder_states(entity_id,entity_kind,dismissed) VALUES ('" + first.Id + "',1,1)");
    Tasks.SaveSynchronizedTask(first);
    // The second copy is inserted by SQL, because a synchronized save would have been matched to
    // the first row, whose server id differs only in capitals.
    Store.Exec("INSERT INTO tasks(id,account_id,server_id,subject,due_utc,created_utc,updated_utc) VALUES ('"
        + copy.Id + "','" + Exchange + "','aamk-t','Kopie','2024-03-02T00:00:00.000Z','','')");

    TMailTask incoming = Task("Vom Server", Exchange, "AAMK-T");
    incoming.OwnerAddress = "someone@example.org"; // the owner is not compared
    // Matching for a save ignores capitals, unlike the listing, so this item meets both rows. The
    // first keeps its id and takes the new contents, the copy is removed, and the id of the
    // incoming task is not used.
    Tasks.SaveSynchronizedTask(incoming);
    EXPECT_EQ(Store.Rows("tasks"), 1);
    TMailTask read;
    ASSERT_TRUE(Tasks.TryGetTask(first.Id, read));
    EXPECT_EQ(read.Subject, "Vom Server");
    // The dismissal is tied to the local id. If the save gave the task a new id, a reminder the
    // user had dismissed would no longer be recognized as such.
    EXPECT_EQ(Store.Rows("reminder_states"), 1);
    EXPECT_TRUE(Queue->GetPending(Exchange).empty());

    TMailTask unmatched = Task("Neu", Exchange, "other");
    Tasks.SaveSynchronizedTask(unmatched);
    EXPECT_TRUE(Tasks.TryGetTask(unmatched.Id, read));
}

TEST_F(TaskRepository, ReconciliationAndPurge)
{
    TMailTask listed = Task("Gelistet", Exchange, "listed");
    TMailTask gone = Task("Weg", Exchange, "gone");
    TMailTask pendingDelete = Task("Löschen offen", Exchange, "pending");
    TMailTask localOnly = Task("Lokal", Exchange);
    TMailTask shared = Task("Chef", Exchange, "chef-1");
    shared.IsShared = true;
    shared.OwnerAddress = "Chef@Example.org";
    for (const TMailTask& t : { listed, gone, pendingDelete, localOnly, shared })
        Tasks.SaveSynchronizedTask(t);
    Queue->QueueDelete(pendingDelete.Id, Exchange, pekTask, "pending", "", "", false);

    // The server reports only "listed" for the account's own tasks, so "gone" is removed. The
    // others stay: one has an operation waiting, one has no server id and cannot be missed there,
    // and one belongs to another owner.
    Tasks.ReconcileSynchronizedTasks(Exchange, "", { "listed" });
    TMailTask read;
    EXPECT_TRUE(Tasks.TryGetTask(listed.Id, read));
    EXPECT_FALSE(Tasks.TryGetTask(gone.Id, read));
    EXPECT_TRUE(Tasks.TryGetTask(pendingDelete.Id, read));
    EXPECT_TRUE(Tasks.TryGetTask(localOnly.Id, read));
    EXPECT_TRUE(Tasks.TryGetTask(shared.Id, read));

    Store.Exec("INSERT INTO reminder_states(entity_id,entity_kind,dismissed) VALUES ('" + shared.Id + "',1,1),('"
        + shared.Id + "',0,1)");
    // A blank owner must purge nothing, while the next purge finds the owner despite blanks and
    // different capitals.
    Tasks.PurgeSharedTasks(Exchange, " ");
    EXPECT_TRUE(Tasks.TryGetTask(shared.Id, read));
    Tasks.PurgeSharedTasks(Exchange, " chef@EXAMPLE.org ");
    EXPECT_FALSE(Tasks.TryGetTask(shared.Id, read));
    EXPECT_EQ(Store.Rows("reminder_states", "entity_kind=1"), 0);
    // Reminder states are keyed by id and kind. Purging tasks may remove only the task's state,
    // not an appointment's state under the same id.
    EXPECT_EQ(Store.Rows("reminder_states", "entity_kind=0"), 1);
}
