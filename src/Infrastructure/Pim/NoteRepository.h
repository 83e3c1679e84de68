#pragma once

// TSqliteNoteRepository: the notes of all accounts and the profile's local notes (table
// notes of the profile file; module Velmora.Infrastructure.NoteRepository).
//
// - A note keeps its own creation and change times: the store writes them as given,
//   the current time only where one is missing. Rows are written by an upsert in place.
//   An account id that is no GUID is stored as NULL (a local note).
// - Records read pass through RepairNoteText; the stored text is not changed.
// - Items that mirror a server follow the rules of the contact repository: a local save
//   or delete of a writable note of an account queues the change; a synchronized save
//   replaces the stored note of the same account, server id and owner address (the
//   latter two ignoring ASCII case) under that note's id; reconciliation spares notes
//   with a pending operation and those without server id; a purge removes a shared
//   owner's notes. Look-ups run as SQL with the same matches as a walk over the table.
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

class TSqliteNoteRepository
    : public Application::INoteRepository
    , private TMirroredItemStore {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection.
    TSqliteNoteRepository(
        TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations);
    static std::shared_ptr<TSqliteNoteRepository> Create(
        TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations);

    // Notes whose subject or body contain the trimmed text (SQL LIKE), most recently
    // changed first.
    std::vector<Domain::TNote> GetNotes(const std::string& ASearchText) override;
    // The id compares exactly, with case.
    bool TryGetNote(const Core::TEntityId& ANoteId, Domain::TNote& ANote) override;
    // Raise EArgumentException "Note ID must be a GUID.".
    void SaveNote(const Domain::TNote& ANote) override;
    void SaveSynchronizedNote(const Domain::TNote& ANote) override;
    void ReconcileSynchronizedNotes(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress,
        const std::vector<std::string>& AServerIds) override;
    void PurgeSharedNotes(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress) override;
    void DeleteNote(const Core::TEntityId& ANoteId) override;

private:
    void WriteNoteRow(const Domain::TNote& ANote);
};

}
