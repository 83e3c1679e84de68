/*
 * Runs the queue of pending PIM changes against a SQLite store and checks which accounts queue at
 * all, how a new operation for an item replaces the old one, and what failing, completing,
 * deleting and purging leave behind. Tests write through the queue, or by plain SQL where they
 * need fixed ids, times or a forced failure, and read the result back with GetPending for one
 * account. Both ways use the same connection, so each sees the other's rows.
 */
#include "Infrastructure/Pim/PimOperationRepository.h"

#include "PimTestStore.h"

#include "Core/Exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;

namespace {

// GoogleTest builds a new fixture for each test, so no queued row carries over. Members are
// initialized in declaration order: Store has to stay first, because Queue takes its connection
// and Exchange inserts an account row through it.
class PimOperationQueue : public ::testing::Test {
protected:
    PimTesting::TPimTestStore Store;
    TSqlitePimOperationRepository Queue { Store.ConnectionPtr() };
    // The capital letter makes each test that uses this account depend on the provider being
    // compared without regard to case.
    const std::string Exchange = Store.AddAccount("Exchange");
    const std::string Item = Core::NewEntityId();
};

}

TEST_F(PimOperationQueue, OnlyExchangeAndOffice365AccountsQueue)
{
    struct Case {
        std::string Provider;
        bool Queues;
    };
    const Case cases[] = { { "exchange", true }, { "EXCHANGE", true }, { "office365", true }, { "Office365", true },
        { "imap", false }, { "local", false }, { "graph", false }, { "", false } };
    for (const Case& c : cases) {
        const std::string account = Store.AddAccount(c.Provider);
        // A new account and a new item per row keep the count of one provider apart from the
        // operations of the others.
        Queue.QueueSave(Core::NewEntityId(), account, pekContact, "srv", "", "", false);
        EXPECT_EQ(Queue.GetPending(account).size(), c.Queues ? 1u : 0u) << c.Provider;
    }
    // Unknown accounts and ids that are no GUID are ignored without error.
    Queue.QueueSave(Item, Core::NewEntityId(), pekContact, "srv", "", "", false);
    Queue.QueueSave(Item, "not-a-guid", pekContact, "srv", "", "", false);
    Queue.QueueSave("not-a-guid", Exchange, pekContact, "srv", "", "", false);
    // Four rows of the table queue, two spellings each of two providers; the three ignored calls
    // must not have added a fifth.
    EXPECT_EQ(Store.Rows("pim_operations"), 4);
    EXPECT_THROW(TSqlitePimOperationRepository(nullptr), Core::EArgumentNilException);
}

TEST_F(PimOperationQueue, ImapAccountsQueueWhatTheirDavServersTake)
{
    // The DAV synchronizer uploads contacts (CardDAV), tasks and appointments (CalDAV: an
    // appointment whose save met no answer from the server); notes of such accounts are
    // not its work and are not queued.
    struct Case {
        const char* CalDav;
        const char* CardDav;
        TPimEntityKind Kind;
        bool Queues;
    };
    // Contacts depend on the CardDAV address alone, tasks and appointments on the CalDAV address
    // alone. Thus a CalDAV address does not make a contact queue, and an address of blanks counts
    // as not set.
    const Case cases[] = { { "", "https://dav/", pekContact, true }, { "https://dav/", "", pekContact, false },
        { "https://dav/", "", pekTask, true }, { "", "auto", pekTask, false }, { " ", " ", pekContact, false },
        { "auto", "auto", pekAppointment, true }, { "", "auto", pekAppointment, false }, { "auto", "auto", pekNote, false } };
    for (const Case& c : cases) {
        const std::string account = Store.AddAccount("imap");
        Store.Connection()
            .Prepare("INSERT INTO account_settings(account_id,caldav_url,carddav_url) VALUES (:id,:cal,:card)")
            .BindText(":id", account)
            .BindText(":cal", c.CalDav)
            .BindText(":card", c.CardDav)
            .Execute();
        Queue.QueueSave(Core::NewEntityId(), account, c.Kind, "https://dav/x", "", "", false);
        Queue.QueueDelete(Core::NewEntityId(), account, c.Kind, "https://dav/y", "", "", false);
        // Two operations remain because the save and the delete use different item ids. With one
        // id the delete would replace the save and the count would be 1.
        EXPECT_EQ(Queue.GetPending(account).size(), c.Queues ? 2u : 0u) << c.CalDav << "|" << c.CardDav << "|" << c.Kind;
    }
    // An IMAP account without settings queues nothing.
    const std::string bare = Store.AddAccount("imap");
    Queue.QueueSave(Item, bare, pekContact, "srv", "", "", false);
    EXPECT_TRUE(Queue.GetPending(bare).empty());
}

TEST_F(PimOperationQueue, KeepsOneOperationPerItemAndKind)
{
    Queue.QueueSave(Item, Exchange, pekTask, "srv-1", " Boss@Example.ORG ", "list-1", false);
    const TPimOperation first = Queue.GetPending(Exchange).at(0);
    Queue.Fail(first.Id, "one");
    Queue.Fail(first.Id, "two");
    // Each failure raises the attempt count by one and overwrites the error text, which is stored
    // without its outer blanks.
    Queue.Fail(first.Id, "  server said no  ");
    EXPECT_EQ(Queue.GetPending(Exchange).at(0).AttemptCount, 3);
    EXPECT_EQ(Queue.GetPending(Exchange).at(0).LastError, "server said no");

    // A second save replaces the first with a fresh operation at the end of the queue.
    // Queue times have millisecond resolution: the pauses make the order one of time.
    const std::string other = Core::NewEntityId();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    Queue.QueueSave(other, Exchange, pekTask, "srv-2", "", "", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    Queue.QueueSave(Item, Exchange, pekTask, "srv-1", " Boss@Example.ORG ", "list-1", false);
    auto pending = Queue.GetPending(Exchange);
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].EntityId, other);
    const TPimOperation& latest = pending[1];
    EXPECT_EQ(latest.EntityId, Item);
    // The new id and the cleared attempt count show a replacement, not an update: failures of the
    // earlier save do not count against the new one.
    EXPECT_NE(latest.Id, first.Id);
    EXPECT_EQ(latest.AttemptCount, 0);
    EXPECT_EQ(latest.LastError, "");
    EXPECT_EQ(latest.OwnerAddress, "boss@example.org");
    EXPECT_EQ(latest.ContainerServerId, "list-1");
    EXPECT_EQ(latest.OperationKind, pokSave);
    EXPECT_EQ(latest.EntityKind, pekTask);

    // The same id under another kind is another item.
    Queue.QueueSave(Item, Exchange, pekNote, "srv-1", "", "", false);
    EXPECT_EQ(Queue.GetPending(Exchange).size(), 3u);

    // A delete replaces the pending save; it carries the Boolean.
    Queue.QueueDelete(Item, Exchange, pekTask, "srv-1", "", "list-1", true);
    ASSERT_EQ(Store.Rows("pim_operations", "entity_kind=1 AND entity_id='" + Item + "'"), 1);
    for (const TPimOperation& operation : Queue.GetPending(Exchange)) {
        // The note queued under the same id is pending too, so the check has to select by kind as
        // well as by id.
        if (operation.EntityId == Item && operation.EntityKind == pekTask) {
            EXPECT_EQ(operation.OperationKind, pokDelete);
            EXPECT_TRUE(operation.BoolValue);
        }
    }
}

// A save's base is set for the item's pending save only; a later save keeps it, a delete
// or another kind has none.
TEST_F(PimOperationQueue, APendingSaveKeepsWhatItIsBasedOn)
{
    // Nothing is pending yet, so this text has nowhere to go. The empty base after the next line
    // shows that it is not kept for a later save.
    Queue.SetPendingBase(Item, pekContact, "{\"name\":\"none pending\"}");
    Queue.QueueSave(Item, Exchange, pekContact, "srv-1", "", "", false);
    EXPECT_EQ(Queue.GetPending(Exchange).at(0).BaseText, "");
    Queue.SetPendingBase(Item, pekContact, "{\"name\":\"Erika\"}");
    Queue.QueueSave(Item, Exchange, pekTask, "srv-1", "", "", false);
    // This replaces the contact's save with a new operation, which must take over the base text;
    // the task saved in between under the same id must not receive it.
    Queue.QueueSave(Item, Exchange, pekContact, "srv-1", "", "", false);
    for (const TPimOperation& each : Queue.GetPending(Exchange))
        EXPECT_EQ(each.BaseText, each.EntityKind == pekContact ? "{\"name\":\"Erika\"}" : "");
    Queue.QueueDelete(Item, Exchange, pekContact, "srv-1", "", "", false);
    // The contact's pending operation is now a delete, so this call must find no save to attach
    // the base to.
    Queue.SetPendingBase(Item, pekContact, "{}");
    for (const TPimOperation& each : Queue.GetPending(Exchange))
        EXPECT_EQ(each.BaseText, "");
}

TEST_F(PimOperationQueue, DeletingAnItemThatNeverReachedTheServerDropsItsOperations)
{
    // Without a server id there is nothing to delete on the server, so the delete removes the
    // waiting save and queues nothing itself. Blanks count as no id.
    for (const char* serverId : { "", "   " }) {
        Queue.QueueSave(Item, Exchange, pekContact, "", "", "", false);
        ASSERT_EQ(Queue.GetPending(Exchange).size(), 1u);
        Queue.QueueDelete(Item, Exchange, pekContact, serverId, "", "", false);
        EXPECT_TRUE(Queue.GetPending(Exchange).empty()) << "server id '" << serverId << "'";
    }
}

TEST_F(PimOperationQueue, PurgesASharedOwnerButNeverTheAccountsOwnItems)
{
    Queue.QueueSave(Item, Exchange, pekContact, "s1", "  Shared@Example.org", "", false);
    Queue.QueueSave(Core::NewEntityId(), Exchange, pekContact, "s2", "", "", false);
    // The account's own items are stored with an empty owner. If a blank owner were compared like
    // any other, these two calls would remove them.
    Queue.PurgeSharedOwner(Exchange, "");
    Queue.PurgeSharedOwner(Exchange, "   ");
    EXPECT_EQ(Queue.GetPending(Exchange).size(), 2u);
    Queue.PurgeSharedOwner(Exchange, " SHARED@example.ORG ");
    auto pending = Queue.GetPending(Exchange);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].OwnerAddress, "");

    Queue.Complete(pending[0].Id);
    Queue.Complete(pending[0].Id); // an unknown id changes nothing
    Queue.Fail(Core::NewEntityId(), "x");
    EXPECT_TRUE(Queue.GetPending(Exchange).empty());
}

TEST_F(PimOperationQueue, LowerCasesOwnerAddressesBeyondAscii)
{
    Queue.QueueSave(Item, Exchange, pekNote, "s", " ÄRGER@Example.org ", "", false);
    EXPECT_EQ(Queue.GetPending(Exchange).at(0).OwnerAddress, "ärger@example.org");
}

TEST_F(PimOperationQueue, KeepsQueueOrderWithinOneMillisecondById)
{
    // Operations with the same created_utc come back by id.
    Store.Exec("INSERT INTO pim_operations(id,entity_id,account_id,entity_kind,operation_kind,created_utc) VALUES "
               "('bbbbbbbb-0000-0000-0000-000000000000','e1','"
        + Exchange
        + "',0,0,'2024-01-01T00:00:00.000Z'),"
          "('aaaaaaaa-0000-0000-0000-000000000000','e2','"
        + Exchange + "',0,0,'2024-01-01T00:00:00.000Z')");
    auto pending = Queue.GetPending(Exchange);
    ASSERT_EQ(pending.size(), 2u);
    // The row of e1 was inserted first but has the greater id, so plain insertion order would fail
    // here.
    EXPECT_EQ(pending[0].EntityId, "e2");
    EXPECT_TRUE(Queue.GetPending(Store.AddAccount("exchange")).empty());
}

TEST_F(PimOperationQueue, AFailedQueueingKeepsThePreviousOperation)
{
    Queue.QueueSave(Item, Exchange, pekContact, "srv", "", "", false);
    const std::string before = Queue.GetPending(Exchange).at(0).Id;
    // Make the insert fail after the delete ran inside the transaction.
    Store.Exec("CREATE TRIGGER refuse BEFORE INSERT ON pim_operations BEGIN SELECT RAISE(ABORT,'refused'); END");
    // Queueing removes the item's earlier operation before it inserts the new one. When the insert
    // is refused, that removal has to be rolled back too, or the user's waiting save would be
    // lost.
    EXPECT_THROW(Queue.QueueDelete(Item, Exchange, pekContact, "srv", "", "", false), Core::Exception);
    auto pending = Queue.GetPending(Exchange);
    ASSERT_EQ(pending.size(), 1u);
    // The unchanged id proves that the old row itself survived and was not written again.
    EXPECT_EQ(pending[0].Id, before);
    EXPECT_EQ(pending[0].OperationKind, pokSave);
}
