/*
 * Checks the SQLite contact repository against a store built anew for each test: search,
 * distribution lists, photos, synchronization and the operations queued for the server. Contacts
 * are built in memory and then saved by the local or the synchronized path; only the local one may
 * queue an operation. A queued change also carries a base text describing the copy it started
 * from, and one test follows that text through several saves. The last test leaves the repository
 * aside and checks the index behind the synchronizer's look-up.
 */
#include "Infrastructure/Pim/ContactRepository.h"

#include "Infrastructure/Pim/PimChangeBase.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "PimTestStore.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Store/Migrations.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;

namespace {

// TEST_F uses this class name as the suite name; the class under test is TSqliteContactRepository.
class ContactRepository : public ::testing::Test {
protected:
    // Builds a contact without saving it. By default it has neither account nor server id, which
    // makes it purely local and keeps it out of the queue.
    TContact Contact(const std::string& AName, const std::string& AAccountId = "", const std::string& AServerId = "")
    {
        TContact contact;
        contact.Id = Core::NewEntityId();
        contact.AccountId = AAccountId;
        contact.ServerId = AServerId;
        contact.DisplayName = AName;
        return contact;
    }

    // Keeps the order of the list, so comparing the names also checks how the query sorts.
    std::vector<std::string> Names(const std::vector<TContact>& AContacts)
    {
        std::vector<std::string> names;
        for (const TContact& contact : AContacts)
            names.push_back(contact.DisplayName);
        return names;
    }

    // Has to stay first: the queue, the repository and the account are initialized from it in this
    // order.
    PimTesting::TPimTestStore Store;
    std::shared_ptr<TSqlitePimOperationRepository> Queue = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    TSqliteContactRepository Contacts { Store.ConnectionPtr(), Queue };
    const std::string Exchange = Store.AddAccount("exchange");
};

}

TEST_F(ContactRepository, SearchesNameCompanyAndFirstAddress)
{
    // The search term stands only in the second address, which the search does not cover, so this
    // contact must be missing from the hits.
    TContact anna = Contact("anna Berg");
    anna.Email2 = "zeta@example.org";
    TContact bert = Contact("Bert");
    bert.Company = "Zeta GmbH";
    TContact carl = Contact("Carl");
    carl.Email1 = "carl@ZETA.example";
    for (const TContact& c : { anna, bert, carl })
        Contacts.SaveContact(c);
    // The term is trimmed and compared without case: Bert matches by company, Carl by the capitals
    // in his first address.
    EXPECT_EQ(Names(Contacts.GetContacts("  zeta ")), (std::vector<std::string> { "Bert", "Carl" }));
    // An empty term lists everyone. Sorting ignores case; by byte value "anna Berg" would come
    // last.
    EXPECT_EQ(Names(Contacts.GetContacts("")), (std::vector<std::string> { "anna Berg", "Bert", "Carl" }));

    TContact read;
    ASSERT_TRUE(Contacts.TryGetContact(anna.Id, read));
    EXPECT_EQ(read, anna);
    // Ids are compared as exact text, so the same GUID in capitals is not found, and the miss
    // clears the result.
    std::string upper = anna.Id;
    for (char& c : upper)
        c = Core::AsciiToUpper(c);
    EXPECT_FALSE(Contacts.TryGetContact(upper, read));
    EXPECT_EQ(read, TContact {});

    // Texts are repaired on reading only.
    Store.Exec("UPDATE contacts SET display_name='J\xC3\x83\xC2\xBCrgen' WHERE id='" + anna.Id + "'");
    ASSERT_TRUE(Contacts.TryGetContact(anna.Id, read));
    // The stored bytes were an "ü" encoded to UTF-8 twice; reading takes one round back.
    EXPECT_EQ(read.DisplayName, "Jürgen");
}

TEST_F(ContactRepository, SavesInPlaceAndQueuesOnlyWritableAccountContacts)
{
    TContact local = Contact("Lokal");
    Contacts.SaveContact(local);
    // An empty account id is stored as NULL and read back as an empty string.
    EXPECT_EQ(Store.Rows("contacts", "account_id IS NULL"), 1);
    TContact read;
    ASSERT_TRUE(Contacts.TryGetContact(local.Id, read));
    EXPECT_EQ(read.AccountId, "");

    // Has an account and a server id like the contact below, but being read-only it must not
    // queue.
    TContact shared = Contact("Geteilt", Exchange, "srv-ro");
    shared.IsShared = shared.IsReadOnly = true;
    shared.OwnerAddress = "chef@example.org";
    Contacts.SaveContact(shared);
    EXPECT_TRUE(Queue->GetPending(Exchange).empty());

    TContact own = Contact("Eigen", Exchange, "srv-1");
    Contacts.SaveContact(own);
    auto pending = Queue->GetPending(Exchange);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].EntityKind, pekContact);
    EXPECT_EQ(pending[0].ContainerServerId, "");

    // Memberships survive saves of the list and of the member.
    TContact list = Contact("Liste", Exchange);
    list.Kind = ckDistributionList;
    Contacts.SaveContact(list);
    TContact otherList = Contact("Andere Liste");
    otherList.Kind = ckDistributionList;
    Contacts.SaveContact(otherList);
    // One contact sits on two lists, and one list has two members. The saves below touch a row
    // once as member and once as list, and either would lose memberships if it replaced the row.
    Contacts.SaveDistributionMembers(list.Id, { own.Id, local.Id });
    Contacts.SaveDistributionMembers(otherList.Id, { own.Id });
    own.DisplayName = "Eigen (neu)";
    Contacts.SaveContact(own);
    Contacts.SaveContact(list);
    EXPECT_EQ(Names(Contacts.GetDistributionMembers(list.Id)), (std::vector<std::string> { "Eigen (neu)", "Lokal" }));
    EXPECT_EQ(Contacts.GetDistributionMembers(otherList.Id).size(), 1u);

    // A local delete queues before the row goes; a read-only contact is only removed.
    Contacts.DeleteContact(own.Id);
    pending = Queue->GetPending(Exchange);
    // The pending save of this contact has become a delete, still found by the contact's id
    // although the row is gone.
    EXPECT_EQ(PimTesting::FindOperation(pending, own.Id).OperationKind, pokDelete);
    // The membership went with the row: of two members one is left.
    EXPECT_EQ(Contacts.GetDistributionMembers(list.Id).size(), 1u);
    Contacts.DeleteContact(shared.Id);
    EXPECT_EQ(Queue->GetPending(Exchange).size(), pending.size());
    EXPECT_FALSE(Contacts.TryGetContact(shared.Id, read));
    // Deleting an unknown id is accepted without an error.
    Contacts.DeleteContact(Core::NewEntityId());

    TContact badId = Contact("x");
    badId.Id = "x";
    // Both save paths have to refuse a malformed id.
    for (auto save : { &TSqliteContactRepository::SaveContact, &TSqliteContactRepository::SaveSynchronizedContact })
        EXPECT_THROW((Contacts.*save)(badId), Core::EArgumentException);
}

// The first change of a contact that is on the server keeps the stored copy, the server's
// as last synchronized, as what the change is based on; a later change before the upload
// keeps that base, and one that went up (no change pending) starts a new one.
TEST_F(ContactRepository, AChangeIsBasedOnTheCopyLastSynchronized)
{
    TContact synced = Contact("Erika", Exchange, "srv-1");
    synced.Company = "Alt AG";
    Contacts.SaveSynchronizedContact(synced);
    // Taken before any edit, so it describes the server's copy with "Alt AG".
    const std::string base = ContactBaseText(synced);

    TContact edited = synced;
    edited.Company = "Neu AG";
    Contacts.SaveContact(edited);
    ASSERT_EQ(Queue->GetPending(Exchange).size(), 1u);
    EXPECT_EQ(Queue->GetPending(Exchange)[0].BaseText, base);
    edited.JobTitle = "Einkauf";
    Contacts.SaveContact(edited);
    // The second save joins the pending operation instead of adding one, and the base still shows
    // the contact as it was before the first edit.
    ASSERT_EQ(Queue->GetPending(Exchange).size(), 1u);
    EXPECT_EQ(Queue->GetPending(Exchange)[0].BaseText, base);

    // Stands in for a finished upload: with no operation pending, the next save has to start a new
    // base.
    Queue->Complete(Queue->GetPending(Exchange)[0].Id);
    edited.JobTitle = "Vertrieb";
    Contacts.SaveContact(edited);
    // The row as it stood just before the last save: company "Neu AG", job title "Einkauf". This
    // is the base now expected, not the older one with "Alt AG".
    TContact before = edited;
    before.JobTitle = "Einkauf";
    EXPECT_EQ(Queue->GetPending(Exchange).at(0).BaseText, ContactBaseText(before));

    // A contact not yet on the server has nothing to be based on.
    Contacts.SaveContact(Contact("Neu", Exchange));
    // The edited contact keeps its base while the new one, which has no server id, gets an empty
    // text.
    for (const TPimOperation& each : Queue->GetPending(Exchange))
        EXPECT_EQ(each.BaseText, each.EntityId == edited.Id ? ContactBaseText(before) : "");
}

TEST_F(ContactRepository, DistributionMembers)
{
    TContact list = Contact("Liste");
    list.Kind = ckDistributionList;
    TContact a = Contact("A");
    TContact b = Contact("B");
    for (const TContact& c : { list, a, b })
        Contacts.SaveContact(c);
    // Five entries come down to two members: the list itself, the malformed id and the second
    // mention of B are dropped without an error. Members come back sorted by name, not in the
    // order given.
    Contacts.SaveDistributionMembers(list.Id, { b.Id, list.Id, "kein-guid", a.Id, b.Id });
    EXPECT_EQ(Names(Contacts.GetDistributionMembers(list.Id)), (std::vector<std::string> { "A", "B" }));

    // An unknown member fails the whole call and keeps the old members.
    EXPECT_THROW(Contacts.SaveDistributionMembers(list.Id, { a.Id, Core::NewEntityId() }), Core::Exception);
    // The failed call named A, which exists, along with the unknown id. B is still a member, so
    // the call must not have removed the old members for good before it failed.
    EXPECT_EQ(Contacts.GetDistributionMembers(list.Id).size(), 2u);
    // Saving checks the list id, while reading the members of an unknown list just gives none.
    EXPECT_THROW(Contacts.SaveDistributionMembers("x", {}), Core::EArgumentException);
    EXPECT_TRUE(Contacts.GetDistributionMembers("unknown").empty());
}

TEST_F(ContactRepository, PhotosThroughTheirAddresses)
{
    // Has a first and a third address but no second, so it should give two avatars, not three.
    TContact both = Contact("Beide");
    both.Email1 = "eins@example.org";
    both.Email3 = "drei@example.org";
    both.PhotoPath = "/data/photos/beide.jpg.velmora";
    both.PhotoETag = "v2";
    TContact blank = Contact("Ohne Foto");
    blank.Email1 = "ohne@example.org";
    // A path of blanks counts as no photo, so this contact gives no avatar despite its address.
    blank.PhotoPath = "   ";
    Contacts.SaveContact(both);
    Contacts.SaveContact(blank);
    const auto avatars = Contacts.GetContactAvatars();
    ASSERT_EQ(avatars.size(), 2u);
    EXPECT_EQ(avatars[0], (TContactAvatar { "eins@example.org", "/data/photos/beide.jpg.velmora", "v2" }));
    EXPECT_EQ(avatars[1].EmailAddress, "drei@example.org");
}

TEST_F(ContactRepository, SynchronizedSavesMatchAccountServerIdAndOwner)
{
    TContact stored = Contact("Stored", Exchange, "AAMk-1");
    Contacts.SaveSynchronizedContact(stored);
    TContact list = Contact("Liste", Exchange);
    list.Kind = ckDistributionList;
    Contacts.SaveSynchronizedContact(list);
    Contacts.SaveDistributionMembers(list.Id, { stored.Id });

    // The server id differs from the stored one only in case and still matches. The stored row
    // takes the new name and keeps its own id, so the list still finds its member.
    TContact incoming = Contact("Neu vom Server", Exchange, "aamk-1");
    Contacts.SaveSynchronizedContact(incoming);
    TContact read;
    ASSERT_TRUE(Contacts.TryGetContact(stored.Id, read));
    EXPECT_EQ(read.DisplayName, "Neu vom Server");
    EXPECT_FALSE(Contacts.TryGetContact(incoming.Id, read));
    EXPECT_EQ(Contacts.GetDistributionMembers(list.Id).size(), 1u);

    // Another owner or another account is another contact.
    TContact otherOwner = Contact("Anderer Besitzer", Exchange, "AAMk-1");
    // Only the owner sets this contact apart from the stored one; the next differs only in its
    // account. The match has to include both, or one mailbox would overwrite contacts of another.
    otherOwner.OwnerAddress = "chef@example.org";
    otherOwner.IsShared = true;
    TContact otherAccount = Contact("Anderes Konto", Store.AddAccount("exchange"), "AAMk-1");
    Contacts.SaveSynchronizedContact(otherOwner);
    Contacts.SaveSynchronizedContact(otherAccount);
    EXPECT_TRUE(Contacts.TryGetContact(otherOwner.Id, read));
    EXPECT_TRUE(Contacts.TryGetContact(otherAccount.Id, read));
    // The matched contact, the list and the two new ones; the incoming copy added no row.
    EXPECT_EQ(Store.Rows("contacts"), 4);
    EXPECT_TRUE(Queue->GetPending(Exchange).empty());

    Contacts.DeleteSynchronizedContact(otherOwner.Id);
    EXPECT_EQ(Store.Rows("contacts"), 3);
    EXPECT_TRUE(Queue->GetPending(Exchange).empty());
}

TEST_F(ContactRepository, ReconciliationAndPurge)
{
    TContact listed = Contact("Gelistet", Exchange, "listed");
    TContact gone = Contact("Weg", Exchange, "gone");
    TContact pendingSave = Contact("Offen", Exchange, "pending");
    // A server id of blanks counts as none, so reconciliation has to treat this contact as not yet
    // uploaded.
    TContact localOnly = Contact("Nur lokal", Exchange, "  ");
    TContact sharedGone = Contact("Chef weg", Exchange, "chef-gone");
    sharedGone.OwnerAddress = " Chef@Example.org";
    sharedGone.IsShared = true;
    for (const TContact& c : { listed, gone, pendingSave, localOnly, sharedGone })
        Contacts.SaveSynchronizedContact(c);
    // The contact is already stored with its server id; saving it locally adds the pending
    // operation that must spare it.
    Contacts.SaveContact(pendingSave);
    TContact list = Contact("Liste", Exchange);
    list.Kind = ckDistributionList;
    Contacts.SaveSynchronizedContact(list);
    Contacts.SaveDistributionMembers(list.Id, { gone.Id, listed.Id });

    // The empty owner means the account's own contacts. Only "gone" may go: the shared contact is
    // not in the list either, but it belongs to another owner.
    Contacts.ReconcileSynchronizedContacts(Exchange, "", { "listed", "" });
    TContact read;
    EXPECT_TRUE(Contacts.TryGetContact(listed.Id, read));
    EXPECT_FALSE(Contacts.TryGetContact(gone.Id, read));
    EXPECT_TRUE(Contacts.TryGetContact(pendingSave.Id, read));
    EXPECT_TRUE(Contacts.TryGetContact(localOnly.Id, read));
    EXPECT_TRUE(Contacts.TryGetContact(sharedGone.Id, read));
    // The deleted contact also left the distribution list, which itself survives because it has no
    // server id.
    EXPECT_EQ(Contacts.GetDistributionMembers(list.Id).size(), 1u);

    // The shared owner's container, named with other capitals and blanks.
    const int64_t writes = Store.Writes();
    Contacts.ReconcileSynchronizedContacts(Exchange, "chef@example.org ", { "chef-gone" });
    // The contact is listed, so nothing is to be deleted and the write count must not move.
    EXPECT_EQ(Store.Writes(), writes);
    // An empty list deletes what is left of this owner, though the owner was stored with a leading
    // blank and capitals.
    Contacts.ReconcileSynchronizedContacts(Exchange, "chef@example.org ", {});
    EXPECT_FALSE(Contacts.TryGetContact(sharedGone.Id, read));

    // Purge: never with an empty owner.
    sharedGone.OwnerAddress = "Chef@Example.org";
    // Stored again, because the reconciliation before had removed it.
    Contacts.SaveSynchronizedContact(sharedGone);
    Contacts.PurgeSharedContacts(Exchange, "  ");
    EXPECT_TRUE(Contacts.TryGetContact(sharedGone.Id, read));
    Contacts.PurgeSharedContacts(Exchange, "CHEF@example.org");
    EXPECT_FALSE(Contacts.TryGetContact(sharedGone.Id, read));
    EXPECT_TRUE(Contacts.TryGetContact(listed.Id, read));
}

TEST_F(ContactRepository, TheServerIdIndexIsAddedToExistingFiles)
{
    // Puts the store in the state of a file that lacks the index; the upgrade must then add it
    // although the contacts table already exists.
    Store.Exec("DROP INDEX idx_contacts_server");
    UpgradeSchema(Store.Connection());
    EXPECT_EQ(Store.Count("SELECT COUNT(*) FROM sqlite_master WHERE name='idx_contacts_server'"), 1);
    // The synchronizer's look-up uses it.
    auto plan = Store.Connection().Prepare(
        "EXPLAIN QUERY PLAN SELECT id FROM contacts WHERE server_id='x' COLLATE NOCASE AND account_id='a'");
    std::string details;
    // Each row of the plan describes one step and names the index it uses, so the texts are joined
    // and searched for the name.
    while (plan.Step())
        details += plan.ColumnText("detail");
    // SQLite uses an index for a comparison only if their collations agree, so an index on
    // server_id without NOCASE could not serve that condition.
    EXPECT_NE(details.find("idx_contacts_server"), std::string::npos) << details;
}
