#pragma once

// TSqliteCalendarRepository: the calendars and appointments of all accounts in the
// profile file (tables calendars and appointments; module
// Velmora.Infrastructure.CalendarRepository).
//
// - Window queries return single appointments as stored and recurring series as their
//   occurrences inside the window (see Domain/RecurrenceExpansion.h); cancelled rows are
//   never listed. Results keep the query order (start, then end), each series
//   contributing its occurrences at the place of its row.
// - Every record read passes through RepairAppointmentText or RepairCalendarText; the
//   stored text is not changed.
// - Rows are written by an upsert in place, so rows of other tables that refer to an
//   appointment survive every save. A blank time zone is stored as the machine's.
// - Items that mirror a server: a local save or delete of an appointment in a writable
//   calendar queues the change (the queue ignores accounts other than Exchange and
//   Microsoft 365); a synchronized save replaces the stored row of the same calendar
//   and server id under that row's id; reconciliation deletes the calendar's
//   appointments in a window that the server no longer lists, sparing those with a
//   pending operation and those without server id; a purge removes a shared owner's
//   calendars with their appointments and reminder states. Synchronized operations
//   never queue anything.
// - Every write holds the file's write lease; reads take none. Validation happens before
//   anything is written.
//
// The connection is not owned and must outlive the repository; an instance belongs to
// the thread of its context.

#include "Application/Contracts.h"
#include "Infrastructure/Pim/PimSyncRules.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

class TSqliteConnection;
class TSqliteStatement;

// Reads the rows of a statement that selects every column of appointments: the column
// positions are looked up once per statement. A row reads as a record whose
// SeriesMasterId is the row's own id and IsOccurrence false, texts repaired.
class TAppointmentRowReader {
public:
    static constexpr size_t ColumnCount = 43;

    explicit TAppointmentRowReader(const TSqliteStatement& AStatement);
    Domain::TAppointment Read(const TSqliteStatement& AStatement) const;

private:
    std::array<int, ColumnCount> FIndex {};
};

class TSqliteCalendarRepository
    : public Application::ICalendarRepository
    , private TMirroredItemStore {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection. Without a
    // queue nothing is ever queued.
    TSqliteCalendarRepository(
        TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations);
    static std::shared_ptr<TSqliteCalendarRepository> Create(
        TSqliteConnection* AConnection, std::shared_ptr<Application::IPimOperationRepository> AOperations);

    // Own calendars before shared ones, then by name without case, then id.
    std::vector<Domain::TMailCalendar> GetCalendars() override;
    // The default calendar of the default account first. Raises EInvalidOperation "No
    // default calendar is configured." without calendars.
    Core::TEntityId GetDefaultCalendarId() override;
    // Raises EArgumentException "Account ID must be a GUID." and EInvalidOperation "No
    // default calendar is configured for this account.".
    Core::TEntityId GetDefaultCalendarIdForAccount(const Core::TEntityId& AAccountId) override;
    // Raises EArgumentException "Calendar ID must be a GUID.".
    Core::TEntityId GetAccountIdForCalendar(const Core::TEntityId& ACalendarId) override;
    bool TryGetCalendar(const Core::TEntityId& ACalendarId, Domain::TMailCalendar& ACalendar) override;
    std::vector<Domain::TAppointment> GetAppointments(Core::TDateTime AFromUtc, Core::TDateTime AToUtc) override;
    // Raises EArgumentException "Calendar ID must be a GUID.".
    std::vector<Domain::TAppointment> GetAppointmentsForCalendar(
        const Core::TEntityId& ACalendarId, Core::TDateTime AFromUtc, Core::TDateTime AToUtc) override;
    // A stored row only; occurrence ids are not stored and find nothing.
    bool TryGetAppointment(const Core::TEntityId& AAppointmentId, Domain::TAppointment& AAppointment) override;
    // Raises EArgumentException "Calendar ID must be a GUID." and "Calendar account ID
    // must be a GUID.". Updates in place; queues nothing.
    void SaveCalendar(const Domain::TMailCalendar& ACalendar) override;
    // Raise EArgumentException "Appointment ID must be a GUID." and "Calendar ID must be
    // a GUID.", EArgumentOutOfRangeException "Appointment end must be after start.".
    void SaveAppointment(const Domain::TAppointment& AAppointment) override;
    void SaveSynchronizedAppointment(const Domain::TAppointment& AAppointment) override;
    void ReconcileSynchronizedAppointments(const Core::TEntityId& ACalendarId, Core::TDateTime AFromUtc,
        Core::TDateTime AToUtc, const std::vector<std::string>& AServerIds) override;
    void PurgeSharedCalendars(const Core::TEntityId& AAccountId, const std::string& AOwnerAddress) override;
    void DeleteAppointment(const Core::TEntityId& AAppointmentId) override;
    void DeleteSynchronizedAppointment(const Core::TEntityId& AAppointmentId) override;
    void DeleteSynchronizedCalendar(const Core::TEntityId& ACalendarId) override;
    void QueueDeletionWhenMade(
        const Core::TEntityId& ACalendarId, const Core::TEntityId& AAppointmentId, const std::string& AResourceUrl, const std::string& AUid) override;
    // The move's removal is queued for the source calendar's account as pokMoveAway when
    // the target is a server collection; else as the source's plain deletion.
    void MoveAppointment(const Domain::TAppointment& AMoved, const Domain::TAppointment& ASource) override;
    void UndoMove(const Domain::TAppointment& AMoved, const Domain::TAppointment& ASource) override;
    bool ReturnPendingMove(Domain::TAppointment& AAppointment) override;
    bool TakeBackLeftResource(Domain::TAppointment& AAppointment) override;
    std::string PendingOperationText(const Core::TEntityId& AAppointmentId, Domain::TPimOperationKind AKind) override;
    void LeaveMovedCopy(const Domain::TAppointment& ACopy, const Domain::TAppointment& AReturned) override;
    void FinishMove(const Domain::TAppointment& ASource) override;
    void SettlePendingSave(const Core::TEntityId& AAppointmentId) override;
    void QueueRestoreWhenChanged(const Core::TEntityId& ACalendarId, const Core::TEntityId& AAppointmentId,
        const std::string& AResourceUrl, const std::string& ARestore) override;

private:
    // ASource's resource removed once AMoved is stored (pokMoveAway), its row gone.
    void QueueMoveAway(const Domain::TAppointment& AMoved, const Domain::TAppointment& ASource);
    void WriteAppointmentRow(const Domain::TAppointment& AAppointment);
    void DeleteAppointmentRow(const Core::TEntityId& AAppointmentId);
    std::vector<Domain::TAppointment> QueryAppointments(
        const Core::TEntityId& ACalendarId, Core::TDateTime AFromUtc, Core::TDateTime AToUtc);
};

}
