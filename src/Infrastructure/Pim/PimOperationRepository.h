#pragma once

// TSqlitePimOperationRepository: the queue of local changes to appointments, contacts,
// tasks and notes of Exchange and Microsoft 365 accounts that the account's
// synchronizer has yet to replay on the server (table pim_operations of the profile
// file; module Velmora.Infrastructure.PimOperationRepository).
//
// Rules:
// - Only accounts whose provider is "exchange" or "office365" (any case) queue
//   anything; every other account, an unknown account and an id that is no GUID are
//   ignored without error.
// - At most one operation per item and kind: queueing removes whatever was pending for
//   the item and adds the new intent with a fresh id, a fresh created_utc (the end of
//   the queue), no attempts and no error, in one transaction. A save that replaces a
//   pending save keeps its base (what the first one was based on).
// - Deleting an item that never reached the server (blank server id) drops its pending
//   operations instead of queueing a delete.
// - Owner addresses are stored trimmed and lower-cased.
// - Every write holds the file's write lease; reads take none.
//
// The connection is not owned and must outlive the repository; an instance belongs to
// the thread of its context.

#include "Application/Contracts.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

class TSqliteConnection;

class TSqlitePimOperationRepository : public Application::IPimOperationRepository {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    explicit TSqlitePimOperationRepository(TSqliteConnection* AConnection);
    static std::shared_ptr<TSqlitePimOperationRepository> Create(TSqliteConnection* AConnection);

    void QueueSave(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
        Domain::TPimEntityKind AEntityKind, const std::string& AServerId, const std::string& AOwnerAddress,
        const std::string& AContainerServerId, bool ABoolValue) override;
    void QueueDelete(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
        Domain::TPimEntityKind AEntityKind, const std::string& AServerId, const std::string& AOwnerAddress,
        const std::string& AContainerServerId, bool ABoolValue, const std::string& ABaseText = {}) override;
    void QueueDeleteWhenMade(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
        Domain::TPimEntityKind AEntityKind, const std::string& AServerId, const std::string& AContainerServerId, const std::string& ABaseText = {}) override;
    // Oldest first (created_utc, then id).
    std::vector<Domain::TPimOperation> GetPending(const Core::TEntityId& AAccountId) override;
    // An empty address purges nothing, so the account's own operations stay.
    void PurgeSharedOwner(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress) override;
    void Complete(const Core::TEntityId& AOperationId) override;
    // Adds one attempt and keeps the trimmed error text.
    void Fail(const Core::TEntityId& AOperationId, const std::string& AErrorText) override;
    void SetPendingBase(
        const Core::TEntityId& AEntityId, Domain::TPimEntityKind AEntityKind, const std::string& ABaseText) override;
    void QueueMoveAway(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId, const std::string& AServerId,
        const std::string& AContainerServerId, const std::string& ABaseText) override;
    void QueueRestoreEarlier(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId, const std::string& AServerId,
        const std::string& AContainerServerId, const std::string& ABaseText) override;
    void DropPending(const Core::TEntityId& AEntityId, Domain::TPimEntityKind AEntityKind) override;

    // Whether the account's changes of that kind are queued: every kind for "exchange"
    // and "office365" accounts; for "imap" accounts contacts when a CardDAV URL is set and
    // tasks when a CalDAV URL is set, the items the DAV synchronizer uploads.
    bool IsServerSyncedAccount(const Core::TEntityId& AAccountId, Domain::TPimEntityKind AEntityKind);

private:
    void EnqueueOperation(const Core::TEntityId& AEntityId, const Core::TEntityId& AAccountId,
        Domain::TPimEntityKind AEntityKind, Domain::TPimOperationKind AOperationKind, const std::string& AServerId,
        const std::string& AOwnerAddress, const std::string& AContainerServerId, bool ABoolValue,
        const std::string& ABaseText = {});

    TSqliteConnection* FConnection;
};

// The owner-address form the PIM store compares and queues: trimmed, lower-cased.
std::string NormalizeOwnerAddress(const std::string& AOwnerAddress);

}
