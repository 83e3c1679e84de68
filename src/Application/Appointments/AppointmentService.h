#pragma once

// Stores, moves and deletes appointments and reads the free/busy state of attendees and
// the meeting rooms, for the appointment dialog, the calendar views and the main window
// (module Velmora.Application.AppointmentService). The calendar's account decides how a
// change reaches the server:
// - "exchange" and "office365": written to the local calendar store only, which queues a
//   pending operation that the account's synchronizer sends on its next run;
// - a CalDAV calendar (an account with a CalDAV address and a calendar whose collection
//   address is https): written to the server at once as an iCalendar resource, then
//   stored locally under the identifier the CalDAV reader gives that resource;
// - local calendars and accounts without a usable CalDAV address: stored locally only.
// Availability and rooms are read live from the account's Exchange or Microsoft 365
// server, never cached. All operations are synchronous, on the caller's thread; a window that waits
// for a write runs it on a worker with a service of its own and may cancel its requests.

#include "Application/Contracts.h"
#include "Application/ProviderClients.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Application {

class TAppointmentService {
public:
    // All four are required: EArgumentNilException "Appointment service dependencies must
    // not be nil.".
    TAppointmentService(std::shared_ptr<IAccountRepository> AAccounts, std::shared_ptr<ICredentialVault> ACredentials,
        std::shared_ptr<ICalendarRepository> ACalendar, std::shared_ptr<IProviderClients> AClients);

    // Stores a new or changed appointment. May change ICalUid, OrganizerName,
    // OrganizerAddress, ServerId, ChangeKey, Id and SeriesMasterId of the argument, and
    // raises its Sequence above the stored one's for a change of time, place or attendees. A
    // CalDAV appointment changed on the server since it was read raises
    // EDavResourceConflict and changes nothing. One its server holds, saved into another
    // calendar, moves there: a new resource in the target collection (a new Id), then the
    // removal of the old one, each with the credentials of its own account.
    void SaveAppointment(Domain::TAppointment& AAppointment);
    // The same after checking that the start lies before the end (EArgumentOutOfRangeException
    // "Das Terminende muss nach dem Beginn liegen.").
    void RescheduleAppointment(Domain::TAppointment& AAppointment);
    // A changed occurrence of a series on a CalDAV calendar goes as DeleteOccurrence does:
    // it is a component of its series' resource, which stays.
    void DeleteAppointment(Domain::TAppointment& AAppointment);
    // Removes one occurrence of a series: its original start becomes an exception date of
    // the series master, which is saved as any change is (on a CalDAV calendar an EXDATE
    // in the server's text; the other occurrences, attendees and alarms stay). A changed
    // occurrence loses its own row, and on CalDAV its component of the resource, in the
    // same write. Raises EInvalidOperation "Die Terminserie wurde nicht mehr gefunden."
    // when the master is gone.
    void DeleteOccurrence(const Domain::TAppointment& AOccurrence);

    // Busy periods of the attendees (a list as the user typed it) in the UTC window; empty
    // for a calendar whose account is neither Exchange nor Microsoft 365.
    std::vector<Domain::TAvailabilitySlot> GetAvailability(const Core::TEntityId& ACalendarId,
        const std::string& AAddresses, Core::TDateTime AFromUtc, Core::TDateTime AToUtc);
    std::vector<Domain::TDirectoryRoom> GetRooms(const Core::TEntityId& ACalendarId);

    // Whether deleting this meeting should send its attendees a cancellation from here: a
    // meeting with attendees organised by its calendar's account (or held in a calendar of
    // no account), on a calendar whose server does not cancel it itself (Exchange and
    // Microsoft 365 send the cancellations of a deleted meeting). Reads the store only.
    bool NeedsMeetingCancellation(const Domain::TAppointment& AAppointment);

    // True only after a save that stored a meeting with required or optional attendees in
    // an Exchange or Microsoft 365 calendar: the server sends the invitations then.
    bool LastSaveSentMeetingInvitation() const { return FLastSaveSentMeetingInvitation; }
    // The cancellation of the server requests of the following writes (none: they run to
    // their end). A cancelled write raises Core::EAbort and stores nothing.
    void SetCancellation(std::shared_ptr<TDavWriteCancellation> ACancellation) { FCancellation = std::move(ACancellation); }

    // After a save that raised Core::EAbort: the address of the new resource whose request
    // was cancelled after it may have reached the server; empty when none may have.
    const std::string& LastUncertainResourceUrl() const { return FLastUncertainResourceUrl; }
    // For a change of an existing resource among those: what the server held before and
    // what was sent (a text for DiscardUncertainWrite); empty for a new resource.
    const std::string& LastUncertainRestore() const { return FLastUncertainRestore; }
    // The user discarded an appointment whose cancelled save may have made AResourceUrl:
    // the server's copy is removed once the account's runs find it. With ARestore (a
    // change of an existing resource) the account's next run puts the earlier version
    // back: in time, so that the held request is refused (its entity tag is gone), or
    // after the request was carried out.
    void DiscardUncertainWrite(
        const Domain::TAppointment& AAppointment, const std::string& AResourceUrl, const std::string& ARestore = {});

    // True after a save that a CalDAV server did not answer: the appointment was stored
    // locally with a pending upload, which the account's next run sends.
    bool LastSaveQueued() const { return FLastSaveQueued; }

private:
    struct TCalendarAccount;
    TCalendarAccount ResolveWritableCalendar(const Core::TEntityId& ACalendarId);
    // A stored appointment saved into another calendar (see SaveAppointment).
    void MoveToCalendar(Domain::TAppointment& AAppointment, const Domain::TAppointment& ASource);
    // A save back into the calendar a pending move took the item out of begins from the
    // source as the store holds it again (ReturnPendingMove), else from AStored with the
    // source's ids.
    void BeginFromReturnedSource(Domain::TAppointment& AStored, const Domain::TAppointment& AReturned);
    bool TryGetServerAccount(
        const Core::TEntityId& ACalendarId, Domain::TMailAccount& AAccount, Domain::TMailAccountSettings& ASettings);
    Domain::TMailAccountSettings RequireSettings(const Core::TEntityId& AAccountId);
    std::unique_ptr<IDavResourceClient> CreateDavClientForAccount(const Domain::TMailAccountSettings& ASettings);
    // The series and its changed occurrences share one resource: after a write they all
    // name its new entity tag, so the next edit of one of them is not taken for a
    // change on the server.
    void ShareEntityTag(const Domain::TAppointment& AWritten, const Core::TEntityId& AAccountId,
        const std::string& AResourceUrl, const std::string& AEntityTag);

    std::shared_ptr<IAccountRepository> FAccounts;
    std::shared_ptr<ICalendarRepository> FCalendar;
    std::shared_ptr<ICredentialVault> FCredentials;
    std::shared_ptr<IProviderClients> FClients;
    std::shared_ptr<TDavWriteCancellation> FCancellation;
    bool FLastSaveSentMeetingInvitation = false;
    bool FLastSaveQueued = false;
    std::string FLastUncertainResourceUrl;
    std::string FLastUncertainRestore;
};

// Takes into AMine each field a save writes (the time as one, the recurrence as one) that
// ATheirs changed over ABase while AMine left it as ABase had it: another client's change
// of a field the user did not touch; with ABoth also those both changed. True when one
// was taken.
bool TakeFieldsChangedElsewhere(Domain::TAppointment& AMine, const Domain::TAppointment& ABase,
    const Domain::TAppointment& ATheirs, bool ABoth = false);
// Whether a field that both AMine and ATheirs changed over ABase differs between them.
bool AnyFieldChangedOnBothSides(
    const Domain::TAppointment& AMine, const Domain::TAppointment& ABase, const Domain::TAppointment& ATheirs);

}
