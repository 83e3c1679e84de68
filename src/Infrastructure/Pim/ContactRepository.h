#pragma once

// TSqliteContactRepository: contacts and distribution lists of all accounts and of the
// local address book (tables contacts and contact_members of the profile file; module
// Velmora.Infrastructure.ContactRepository), and the photos known per address.
//
// - Rows are written by an upsert in place, so memberships survive every save. An empty
//   account id is stored as NULL (the local address book).
// - Records read pass through RepairContactText; the stored text is not changed.
// - Items that mirror a server: a local save or delete of a writable contact of an
//   account queues the change (the queue ignores accounts other than Exchange and
//   Microsoft 365); a synchronized save replaces the stored contact of the same account
//   (with case), server id and owner address (both ignoring ASCII case) under that
//   contact's id; reconciliation deletes the contacts of an account and owner that the
//   server no longer lists, sparing those with a pending operation and those without
//   server id; a purge removes a shared owner's contacts. Synchronized operations never
//   queue anything.
// - Look-ups by id and by server id, and the candidates of reconciliation, are SQL
//   queries with the same matches as a walk over the whole address book (the matched
//   columns are never repaired, and NOCASE folds ASCII letters only), so a sync of n
//   contacts costs n index look-ups, not n reads of the table.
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

class TSqliteContactRepository
    : public Application::IContactRepository
    , private TMirroredItemStore {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    TSqliteContactRepository(
        TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations);
    static std::shared_ptr<TSqliteContactRepository> Create(
        TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations);

    // Contacts whose display name, company or first address contain the trimmed text
    // (SQL LIKE), by display name without case.
    std::vector<Domain::TContact> GetContacts(const std::string& ASearchText) override;
    // One entry per non-blank address of a contact with a photo: every first address,
    // then every second, then every third; nothing merged.
    std::vector<Domain::TContactAvatar> GetContactAvatars() override;
    // The id compares exactly, with case.
    bool TryGetContact(const Core::TEntityId& AContactId, Domain::TContact& AContact) override;
    // Raise EArgumentException "Contact ID must be a GUID.".
    void SaveContact(const Domain::TContact& AContact) override;
    void SaveSynchronizedContact(const Domain::TContact& AContact) override;
    void ReconcileSynchronizedContacts(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
        const std::vector<std::string>& AServerIds) override;
    void PurgeSharedContacts(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress) override;
    void DeleteContact(const Core::TEntityId& AContactId) override;
    void DeleteSynchronizedContact(const Core::TEntityId& AContactId) override;
    // By display name without case.
    std::vector<Domain::TContact> GetDistributionMembers(const Core::TEntityId& AListId) override;
    // Raises EArgumentException "Distribution list ID must be a GUID.". Ids that are no
    // GUID and the list's own id are skipped; a repeated id is stored once; an id of no
    // stored contact fails the whole call and keeps the old members.
    void SaveDistributionMembers(const Core::TEntityId& AListId, const std::vector<Core::TEntityId>& AMemberIds) override;

private:
    void WriteContactRow(const Domain::TContact& AContact);
    void DeleteContactRow(const Core::TEntityId& AContactId);
};

}
