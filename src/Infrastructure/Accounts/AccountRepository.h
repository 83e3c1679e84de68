#pragma once

// TSqliteAccountRepository: IAccountRepository over one open store file (module
// Velmora.Infrastructure.AccountRepository).
//
// It keeps the account list (table accounts) and the connection settings of each
// account (account_settings, one column per field, nothing packed), creates the seven
// standard mail folders of an account with their German names, makes sure an account
// has a default calendar, deletes accounts and changes their display order.
//
// The same class serves the profile database (account list, settings, calendars), each
// mailbox store (its own copy of the account row and settings, and its folders) and
// the single file of an old store.
//
// Conventions:
// - Texts are stored as given (no stored-text encoding); the display name of an account
//   is repaired (RepairMisdecodedText) each time it is read.
// - Reads take no lock. Every write holds the file's write lease, at the connection's
//   registered priority, from before its first statement until it returns; writes with
//   more than one statement run in one BEGIN IMMEDIATE transaction that is rolled back
//   on any error. Every value is a bound named parameter; columns are read by name.
// - Identifier checks ("Account ID must be a GUID.") happen before the lease is taken.
// - Engine errors pass to the caller unchanged.
//
// An instance belongs to the thread whose context owns the connection. The connection
// is not owned and must outlive the repository.

#include "Application/Contracts.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Velmora::Infrastructure {

class TSqliteConnection;

class TSqliteAccountRepository : public Application::IAccountRepository {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    explicit TSqliteAccountRepository(TSqliteConnection* AConnection);
    static std::shared_ptr<TSqliteAccountRepository> Create(TSqliteConnection* AConnection);

    // Every account in display order: positive sort orders first, ascending; then the
    // others by sort order, default account first, display name without regard to
    // case, id.
    std::vector<Domain::TMailAccount> GetAccounts() override;
    // Clears ASettings; fills it from the account's settings row when there is one.
    bool TryGetSettings(const Core::TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings) override;
    // Updates or inserts the account row and its settings row in one transaction. A new
    // account is appended to the display order (largest sort order + 10); an existing
    // one keeps its sort order and creation time. Raises EArgumentException "Account ID
    // must be a GUID." or "Settings must belong to the account GUID.".
    void SaveAccount(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings) override;
    // Creates each missing standard folder (inbox to outbox) and gives every existing
    // one its standard name.
    void EnsureStandardFolders(const Core::TEntityId& AAccountId) override;
    // Creates the account's default calendar (stable id of scope "velmora-calendar")
    // when the account has no calendar, elects a default among existing calendars when
    // none is marked, and names an unnamed or generically named default calendar after
    // the account.
    void EnsureDefaultCalendar(const Core::TEntityId& AAccountId) override;
    // Deletes the account row; everything that refers to it goes with it through the
    // schema's cascading foreign keys. An unknown id is no error.
    void DeleteAccount(const Core::TEntityId& AAccountId) override;
    // Swaps the account with the one AOffset places away in display order and numbers
    // every account 10, 20, 30, ...; false (nothing written) for an invalid id, a zero
    // offset, an unknown account or a target past either end.
    bool MoveAccount(const Core::TEntityId& AAccountId, int32_t AOffset) override;

private:
    TSqliteConnection* FConnection;
};

}
