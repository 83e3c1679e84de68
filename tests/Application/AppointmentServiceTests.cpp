/*
 * Runs TAppointmentService against in-memory fakes and checks where a saved, moved or deleted
 * appointment ends up: in the local store alone, or first on a CalDAV server and then in the
 * store. The calendar's account decides the path, so the fixture registers one calendar and the
 * tests add the account they need before calling the service. Two ordered records, Calendar->Calls
 * for the store and Clients->Log for the providers, are compared along with the fields the service
 * changes in the appointment it is given. Failures registered under a call name such as "dav:put"
 * show that a refusing server leaves the store untouched.
 */
#include "Application/Appointments/AppointmentService.h"

#include "Core/Ids.h"
#include "ProviderFakes.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Velmora::Application {
namespace {

using namespace Testing;
using namespace Domain;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string AppointmentAccountId = "a0000000-0000-4000-8000-000000000001";
const std::string CalendarId = "c0000000-0000-4000-8000-000000000001";
const std::string AppointmentId = "e0000000-0000-4000-8000-000000000001";

// Calendars with their accounts and the store calls in order ("save <id>",
// "saveSynchronized <id>", "delete <id>", "deleteSynchronized <id>").
class TFakeCalendar : public ICalendarRepository {
public:
    // Filled by the tests directly, because SaveCalendar does nothing here.
    std::map<Core::TEntityId, TMailCalendar> Calendars;
    // The last saved copy per id. Both save methods write it and the two plain deletions erase it,
    // whatever FindsStored says.
    std::map<Core::TEntityId, TAppointment> Stored;
    std::vector<std::string> Calls;
    // Whether TryGetAppointment finds what was stored (else it finds nothing).
    bool FindsStored = false;

    // Stubs like this one give an empty result and record nothing, so a call to them would not
    // show up in Calls.
    std::vector<TMailCalendar> GetCalendars() override { return {}; }
    Core::TEntityId GetDefaultCalendarId() override { return {}; }
    Core::TEntityId GetDefaultCalendarIdForAccount(const Core::TEntityId&) override { return {}; }
    // An unknown calendar yields an empty id, not an error.
    Core::TEntityId GetAccountIdForCalendar(const Core::TEntityId& AId) override
    {
        auto it = Calendars.find(AId);
        return it == Calendars.end() ? Core::TEntityId() : it->second.AccountId;
    }
    // ACalendar is written only when the calendar is found; otherwise the caller's object stays as
    // it was.
    bool TryGetCalendar(const Core::TEntityId& AId, TMailCalendar& ACalendar) override
    {
        auto it = Calendars.find(AId);
        if (it == Calendars.end())
            return false;
        ACalendar = it->second;
        return true;
    }
    std::vector<TAppointment> GetAppointments(Core::TDateTime, Core::TDateTime) override { return {}; }
    std::vector<TAppointment> GetAppointmentsForCalendar(const Core::TEntityId&, Core::TDateTime, Core::TDateTime) override
    {
        return {};
    }
    // While FindsStored is false even a saved appointment is reported as absent, so the service
    // sees no earlier revision to compare with. Only the sequence test switches it on.
    bool TryGetAppointment(const Core::TEntityId& AId, TAppointment& AAppointment) override
    {
        const auto it = Stored.find(AId);
        if (!FindsStored || it == Stored.end())
            return false;
        AAppointment = it->second;
        return true;
    }
    void SaveCalendar(const TMailCalendar&) override {}
    // Stored keeps a copy, so a test can go on changing its own object without altering what
    // counts as saved.
    void SaveAppointment(const TAppointment& A) override
    {
        Calls.push_back("save " + A.Id);
        Stored[A.Id] = A;
    }
    void SaveSynchronizedAppointment(const TAppointment& A) override
    {
        Calls.push_back("saveSynchronized " + A.Id);
        Stored[A.Id] = A;
    }
    void ReconcileSynchronizedAppointments(
        const Core::TEntityId&, Core::TDateTime, Core::TDateTime, const std::vector<std::string>&) override
    {
    }
    void PurgeSharedCalendars(const Core::TEntityId&, const std::string&) override {}
    void DeleteAppointment(const Core::TEntityId& AId) override
    {
        Calls.push_back("delete " + AId);
        Stored.erase(AId);
    }
    void DeleteSynchronizedAppointment(const Core::TEntityId& AId) override
    {
        Calls.push_back("deleteSynchronized " + AId);
        Stored.erase(AId);
    }
    void DeleteSynchronizedCalendar(const Core::TEntityId&) override {}
    // Recorded as "deleteWhenMade <id> <url>". Unlike the deletions above it leaves Stored alone.
    void QueueDeletionWhenMade(
        const Core::TEntityId&, const Core::TEntityId& AId, const std::string& AUrl, const std::string&) override
    {
        Calls.push_back("deleteWhenMade " + AId + " " + AUrl);
    }
};

// GoogleTest builds a new fixture for each test, so accounts, failures and recorded calls from one
// test cannot leak into the next.
class AppointmentServiceTest : public ::testing::Test {
protected:
    // The default initialisers of the members further down have already run when this body starts,
    // so Calendar can be used here.
    AppointmentServiceTest()
    {
        TMailCalendar calendar;
        calendar.Id = CalendarId;
        calendar.AccountId = AppointmentAccountId;
        calendar.ServerId = "https://dav.example.test/cal/anna/work/";
        Calendar->Calendars[CalendarId] = calendar;
    }

    // An account of the provider; for "imap" with a CalDAV address, DAV user and password.
    TMailAccountSettings& UseAccount(const std::string& AProvider)
    {
        // The reference leads to the settings the service will read, so a test can still adjust
        // them after this call.
        TMailAccountSettings& settings = Accounts->Add(AppointmentAccountId, AProvider);
        settings.CalDavUrl = "https://dav.example.test/";
        // The blanks must not reach the sign-in: the log is expected to show "anna-dav".
        settings.DavUser = " anna-dav ";
        // Takes over as the DAV user when DavUser is blank.
        settings.IncomingUser = "anna-imap";
        Vault->Secrets[settings.CredentialKey] = "dav-secret";
        return settings;
    }

    // A single one-hour appointment that is its own series master. ServerId and ChangeKey stay
    // unset, so the service treats it as not yet on any server.
    TAppointment NewAppointment()
    {
        TAppointment a;
        a.Id = AppointmentId;
        a.SeriesMasterId = AppointmentId;
        a.CalendarId = CalendarId;
        a.Subject = "Planung";
        a.StartUtc = Core::TDateTime::Encode(2024, 5, 2, 9);
        a.EndUtc = Core::TDateTime::Encode(2024, 5, 2, 10);
        return a;
    }

    // The fakes must be declared above Service: members are initialised in declaration order and
    // Service is built from these pointers. Sharing them lets a test inspect the same objects the
    // service works on.
    std::shared_ptr<TFakeAccounts> Accounts = std::make_shared<TFakeAccounts>();
    std::shared_ptr<TFakeVault> Vault = std::make_shared<TFakeVault>();
    std::shared_ptr<TFakeCalendar> Calendar = std::make_shared<TFakeCalendar>();
    std::shared_ptr<TFakeProviderClients> Clients = std::make_shared<TFakeProviderClients>();
    TAppointmentService Service {Accounts, Vault, Calendar, Clients};
};

TEST_F(AppointmentServiceTest, EveryDependencyIsRequired)
{
    // Each pass leaves out exactly one argument, from 0 for Accounts to 3 for Clients, while the
    // other three stay valid, so every null check has to work on its own.
    for (int missing = 0; missing < 4; ++missing)
        EXPECT_EQ(ErrorOf<Core::EArgumentNilException>([&] {
            TAppointmentService(missing == 0 ? nullptr : Accounts, missing == 1 ? nullptr : Vault,
                missing == 2 ? nullptr : Calendar, missing == 3 ? nullptr : Clients);
        }),
            "Appointment service dependencies must not be nil.")
            << missing;
}

TEST_F(AppointmentServiceTest, ReadOnlyOrMissingCalendarRefusesBeforeAnythingButTheUid)
{
    UseAccount("imap");
    Calendar->Calendars[CalendarId].IsReadOnly = true;
    TAppointment a = NewAppointment();
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.SaveAppointment(a); }),
        "Der ausgewählte Kalender ist schreibgeschützt.");
    // The UID is filled in before the calendar is checked, so it is present although the save was
    // refused. It is the appointment's id followed by a fixed host part.
    EXPECT_EQ(a.ICalUid, AppointmentId + "@uid.example.test");
    EXPECT_EQ(a.Id, AppointmentId);
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.DeleteAppointment(a); }),
        "Der ausgewählte Kalender ist schreibgeschützt.");

    // This id is not in Calendars, so TryGetCalendar returns false and the message differs from
    // the read-only one.
    a.CalendarId = "c0000000-0000-4000-8000-0000000000ff";
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.SaveAppointment(a); }), "Der ausgewählte Kalender fehlt.");
    // Covers all three refused calls: none of them reached the store or a provider.
    EXPECT_THAT(Calendar->Calls, IsEmpty());
    EXPECT_THAT(Clients->Log, IsEmpty());
}

TEST_F(AppointmentServiceTest, CalendarWithoutAccountIsStoredLocally)
{
    // The account id is no entity id, or the account is gone.
    for (const std::string& accountId : {std::string(), AppointmentAccountId}) {
        // The first pass has an empty account id. The second has a well-formed id, but this test
        // adds no account, so the lookup finds nothing.
        Calendar->Calendars[CalendarId].AccountId = accountId;
        TAppointment a = NewAppointment();
        a.ICalUid = " own@uid ";
        a.IsMeeting = true;
        Service.SaveAppointment(a);
        // A UID that is already set is kept exactly, blanks included.
        EXPECT_EQ(a.ICalUid, " own@uid ");
        // Even a meeting gets no organiser here, since there is no account to take the address
        // from.
        EXPECT_EQ(a.OrganizerAddress, "");
    }
    EXPECT_THAT(Calendar->Calls, ElementsAre("save " + AppointmentId, "save " + AppointmentId));
    EXPECT_THAT(Clients->Log, IsEmpty());
}

TEST_F(AppointmentServiceTest, ExchangeAndMicrosoft365MeetingsGetTheAccountAsOrganiserAndTheServerInvites)
{
    struct TCase {
        const char* Provider;
        bool IsMeeting;
        const char* Required;
        const char* Optional;
        bool Invites;
    };
    // The provider is recognised regardless of case and surrounding blanks. An attendee list of
    // blanks counts as empty, so the third case is still a meeting but invites nobody.
    const TCase cases[] = {
        {"exchange", true, "bob@example.test", "", true},
        {" Office365 ", true, "", "carol@example.test", true},
        {"EXCHANGE", true, "  ", " ", false}, // a meeting without attendees
        {"exchange", false, "bob@example.test", "", false}, // not a meeting
    };
    for (const TCase& c : cases) {
        // Each case starts with only its own account and an empty call list; otherwise the single
        // expected "save" below would be joined by those of earlier cases.
        Accounts->Accounts.clear();
        Accounts->Add(AppointmentAccountId, c.Provider);
        Calendar->Calls.clear();
        TAppointment a = NewAppointment();
        a.IsMeeting = c.IsMeeting;
        a.RequiredAttendees = c.Required;
        a.OptionalAttendees = c.Optional;
        Service.SaveAppointment(a);
        EXPECT_EQ(Service.LastSaveSentMeetingInvitation(), c.Invites) << c.Provider << c.Required << c.Optional;
        // The organiser depends on IsMeeting alone, so the third case gets one although no
        // invitation goes out.
        EXPECT_EQ(a.OrganizerName, c.IsMeeting ? "Anna Muster" : "");
        EXPECT_EQ(a.OrganizerAddress, c.IsMeeting ? "anna@example.test" : "");
        EXPECT_THAT(Calendar->Calls, ElementsAre("save " + AppointmentId));
    }
    // The service made no provider call itself in any of the cases; the plain "save" is all it
    // did.
    EXPECT_THAT(Clients->Log, IsEmpty());

    // The flag belongs to the last save only.
    Accounts->Accounts.clear();
    Accounts->Add(AppointmentAccountId, "imap");
    Calendar->Calendars[CalendarId].ServerId = {};
    TAppointment a = NewAppointment();
    a.IsMeeting = true;
    a.RequiredAttendees = "bob@example.test";
    Service.SaveAppointment(a);
    EXPECT_FALSE(Service.LastSaveSentMeetingInvitation());
}

TEST_F(AppointmentServiceTest, NewCalDavAppointmentIsCreatedOnTheServerAndStoredUnderItsResourceId)
{
    UseAccount("imap");
    // The address ends in two slashes, but the resource URL must contain just one before the file
    // name: ".../work//" becomes ".../work/<id>.ics".
    Calendar->Calendars[CalendarId].ServerId = "https://dav.example.test/cal/anna/work//";
    TAppointment a = NewAppointment();
    Service.SaveAppointment(a);

    const std::string url = "https://dav.example.test/cal/anna/work/" + AppointmentId + ".ics";
    // The brackets hold the entity tag sent as precondition, and a new resource has none. "ICS:"
    // marks a text made from the appointment alone, in contrast to "MERGE(...)" for an existing
    // resource.
    EXPECT_THAT(Clients->Log,
        ElementsAre("dav:create anna-dav password=dav-secret token=", "dav:put " + url + " [] ICS:Planung"));
    // The expected id is computed from the account and the resource URL, the same inputs the
    // service has to use.
    const std::string stableId = Core::StableEntityId("caldav-event:" + AppointmentAccountId, url);
    EXPECT_EQ(a.ServerId, url);
    EXPECT_EQ(a.Id, stableId);
    // The appointment was its own series master, so this reference has to follow the new id.
    EXPECT_EQ(a.SeriesMasterId, stableId);
    EXPECT_EQ(a.ChangeKey, "\"etag-2\"");
    // The UID still carries the first id although Id has been replaced, because it was set before
    // the upload.
    EXPECT_EQ(a.ICalUid, AppointmentId + "@uid.example.test");
    // The record is saved under its new id before the old one is removed, so the store is never
    // without the appointment.
    EXPECT_THAT(Calendar->Calls, ElementsAre("saveSynchronized " + stableId, "deleteSynchronized " + AppointmentId));
    EXPECT_FALSE(Service.LastSaveSentMeetingInvitation());
}

TEST_F(AppointmentServiceTest, ExistingCalDavAppointmentIsMergedIntoTheServersTextUnderItsEntityTag)
{
    UseAccount("imap");
    TAppointment a = NewAppointment();
    // The blanks are cut off before the address is used: the log below shows the bare URL, and the
    // id on the next line is computed from it as well.
    a.ServerId = " https://dav.example.test/cal/anna/work/theirs.ics ";
    a.Id = Core::StableEntityId("caldav-event:" + AppointmentAccountId, "https://dav.example.test/cal/anna/work/theirs.ics");
    a.SeriesMasterId = "e0000000-0000-4000-8000-0000000000aa"; // an occurrence's series stays
    a.ChangeKey = "\"etag-read\"";
    Service.SaveAppointment(a);
    // The server's current text is the base; the precondition is the tag the edit
    // started from, not "*".
    EXPECT_THAT(Clients->Log, ElementsAre("dav:create anna-dav password=dav-secret token=",
                                  "dav:get https://dav.example.test/cal/anna/work/theirs.ics",
                                  "dav:put https://dav.example.test/cal/anna/work/theirs.ics [\"etag-read\"] "
                                  "MERGE(SERVER):Planung"));
    EXPECT_EQ(a.SeriesMasterId, "e0000000-0000-4000-8000-0000000000aa");
    // The tag read before the edit is replaced by the one the upload returned, ready to serve as
    // precondition for the next save.
    EXPECT_EQ(a.ChangeKey, "\"etag-2\"");
    // The id already matches the URL, so there is no record under an older id to delete.
    EXPECT_THAT(Calendar->Calls, ElementsAre("saveSynchronized " + a.Id));

    // Without a tag of its own the edit takes the one of the text it is merged into.
    a.ChangeKey.clear();
    Clients->Log.clear();
    Service.SaveAppointment(a);
    // Index 2 is the upload, after the client's creation and the download. "etag-1" is the tag
    // that came with the downloaded text.
    EXPECT_EQ(Clients->Log.at(2), "dav:put https://dav.example.test/cal/anna/work/theirs.ics [\"etag-1\"] MERGE(SERVER):Planung");

    // A changed occurrence is written into its series' resource and keeps its own id.
    TAppointment changed = NewAppointment();
    // The part from "#" on names the occurrence within the series. Requests go to the address
    // before it, "theirs.ics", while the local id is computed from the whole string, so
    // occurrences of one series do not share an id.
    changed.ServerId = "https://dav.example.test/cal/anna/work/theirs.ics#20240318T090000";
    changed.Id = Core::StableEntityId("caldav-event:" + AppointmentAccountId, changed.ServerId);
    changed.SeriesMasterId = a.Id;
    Clients->Log.clear();
    Service.SaveAppointment(changed);
    EXPECT_EQ(Clients->Log.at(1), "dav:get https://dav.example.test/cal/anna/work/theirs.ics");
    // rfind with position 0 can match only at the very start, so this tests for a prefix and
    // leaves the tag and the text open.
    EXPECT_EQ(Clients->Log.at(2).rfind("dav:put https://dav.example.test/cal/anna/work/theirs.ics [", 0), 0u);
    EXPECT_EQ(changed.Id, Core::StableEntityId("caldav-event:" + AppointmentAccountId, changed.ServerId));
    EXPECT_EQ(changed.SeriesMasterId, a.Id);
}

TEST_F(AppointmentServiceTest, AConflictOnTheServerLeavesEverythingAsItWas)
{
    UseAccount("imap");
    // The key names the provider call that is to fail, and the value becomes the message of the
    // exception.
    Clients->Failures["dav:put"] = "Konflikt";
    TAppointment a = NewAppointment();
    a.ServerId = "https://dav.example.test/cal/anna/work/theirs.ics";
    a.Id = Core::StableEntityId("caldav-event:" + AppointmentAccountId, a.ServerId);
    a.ChangeKey = "\"etag-read\"";
    // SaveAppointment changes the caller's object, so a copy is needed to show that the failed
    // call left it alone.
    const TAppointment before = a;
    EXPECT_THROW(Service.SaveAppointment(a), Core::EInvalidOperation);
    // The tag the edit started from must survive. If it were replaced by that of the downloaded
    // text, a second attempt would pass the precondition and overwrite the other change.
    EXPECT_EQ(a.ChangeKey, before.ChangeKey);
    EXPECT_EQ(a.Id, before.Id);
    EXPECT_THAT(Calendar->Calls, IsEmpty());
}

TEST_F(AppointmentServiceTest, WithoutUsableCalDavAddressTheAppointmentStaysLocal)
{
    TMailAccountSettings& settings = UseAccount("imap");
    // An address made only of blanks counts as missing.
    settings.CalDavUrl = "  ";
    TAppointment a = NewAppointment();
    Service.SaveAppointment(a);
    settings.CalDavUrl = "https://dav.example.test/";
    // Now the account has a usable address, but the calendar's own is plain http. Only an https
    // address is used for the server, so the appointment is again just stored.
    Calendar->Calendars[CalendarId].ServerId = "http://dav.example.test/cal/anna/work/";
    Service.SaveAppointment(a);
    EXPECT_THAT(Calendar->Calls, ElementsAre("save " + AppointmentId, "save " + AppointmentId));
    EXPECT_THAT(Clients->Log, IsEmpty());
}

TEST_F(AppointmentServiceTest, ServerCalendarWithoutSettingsFails)
{
    // The account exists but has no settings. For a calendar on a server this is an error and not
    // a reason to fall back to a local save, which would hide that the server never got the
    // appointment.
    Accounts->Add(AppointmentAccountId, "imap", true, false);
    TAppointment a = NewAppointment();
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.SaveAppointment(a); }),
        "Für den Serverkalender fehlen die Kontoeinstellungen.");
    // Without a ServerId the deletion would concern the store alone, so one is set to make the
    // service need the account settings.
    a.ServerId = "https://dav.example.test/cal/anna/work/x.ics";
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.DeleteAppointment(a); }),
        "Für den Serverkalender fehlen die Kontoeinstellungen.");
    EXPECT_THAT(Calendar->Calls, IsEmpty());
}

TEST_F(AppointmentServiceTest, RefusedWriteLeavesTheStoreUntouched)
{
    UseAccount("imap");
    Clients->Failures["dav:put"] = "DAV-Anfrage PUT fehlgeschlagen (412 Precondition Failed).";
    TAppointment a = NewAppointment();
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.SaveAppointment(a); }),
        "DAV-Anfrage PUT fehlgeschlagen (412 Precondition Failed).");
    // Id and ServerId change only after a successful upload, so the appointment still counts as
    // new and can be saved again.
    EXPECT_EQ(a.Id, AppointmentId);
    EXPECT_EQ(a.ServerId, "");
    EXPECT_THAT(Calendar->Calls, IsEmpty());
}

TEST_F(AppointmentServiceTest, DavSignInComesFromTheVaultOrTheTokenService)
{
    TMailAccountSettings& settings = UseAccount("imap");
    // With a blank DavUser the sign-in has to use IncomingUser, seen as "anna-imap" at the end.
    settings.DavUser = " ";
    Vault->Secrets.clear();
    TAppointment a = NewAppointment();
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.SaveAppointment(a); }), "Das DAV-Kennwort fehlt.");
    EXPECT_THAT(Calendar->Calls, IsEmpty());

    // The mode is recognised despite its blanks and mixed case.
    settings.AuthMode = " OAuth2 ";
    // Forgets the reads of the first save, so the check below speaks for the OAuth sign-in alone.
    Vault->Reads.clear();
    a = NewAppointment();
    Service.SaveAppointment(a);
    EXPECT_THAT(Vault->Reads, IsEmpty());
    // The token is fetched before the client is created. Its place at index 0 also shows that the
    // save without a password made no provider call.
    EXPECT_EQ(Clients->Log.at(0), "graph:token " + AppointmentAccountId);
    EXPECT_EQ(Clients->Log.at(1), "dav:create anna-imap password= token=token-1");
}

TEST_F(AppointmentServiceTest, RescheduleNeedsTheEndAfterTheStart)
{
    UseAccount("exchange");
    TAppointment a = NewAppointment();
    // Equal times are refused too: the end must be strictly later than the start.
    a.EndUtc = a.StartUtc;
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>([&] { Service.RescheduleAppointment(a); }),
        "Das Terminende muss nach dem Beginn liegen.");
    EXPECT_THAT(Calendar->Calls, IsEmpty());
    // Half an hour is enough, and from here on the call behaves like an ordinary save.
    a.EndUtc = a.StartUtc.AddMinutes(30);
    Service.RescheduleAppointment(a);
    EXPECT_THAT(Calendar->Calls, ElementsAre("save " + AppointmentId));
}

TEST_F(AppointmentServiceTest, DeleteGoesToTheServerFirstForCalDavResources)
{
    UseAccount("imap");
    TAppointment a = NewAppointment();
    // The scheme is recognised in capitals as well, and the address is passed on in its original
    // spelling.
    a.ServerId = "HTTPS://dav.example.test/cal/anna/work/x.ics";
    Clients->Failures["dav:delete"] = "DAV-Anfrage DELETE fehlgeschlagen (500 Internal Server Error).";
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.DeleteAppointment(a); }),
        "DAV-Anfrage DELETE fehlgeschlagen (500 Internal Server Error).");
    // The server is asked first, so when it refuses, the appointment stays in the store.
    EXPECT_THAT(Calendar->Calls, IsEmpty());

    Clients->Failures.clear();
    Clients->Log.clear();
    Service.DeleteAppointment(a);
    // The appointment has no ChangeKey, and the deletion goes out with "*" in place of a tag.
    EXPECT_THAT(Clients->Log, ElementsAre("dav:create anna-dav password=dav-secret token=",
                                  "dav:delete HTTPS://dav.example.test/cal/anna/work/x.ics [*]"));
    // The server copy is already gone, so the store records a synchronized deletion and not one of
    // its own.
    EXPECT_THAT(Calendar->Calls, ElementsAre("deleteSynchronized " + AppointmentId));

    // Never written to the server: the store's own deletion.
    a.ServerId = {};
    Service.DeleteAppointment(a);
    EXPECT_EQ(Calendar->Calls.back(), "delete " + AppointmentId);
}

TEST_F(AppointmentServiceTest, ExchangeDeletionIsQueuedByTheStore)
{
    UseAccount("office365");
    TAppointment a = NewAppointment();
    // An https address alone does not make this a CalDAV resource; the account's provider decides.
    a.ServerId = "https://graph.example.test/event";
    Service.DeleteAppointment(a);
    EXPECT_THAT(Calendar->Calls, ElementsAre("delete " + AppointmentId));
    EXPECT_THAT(Clients->Log, IsEmpty());
}

TEST_F(AppointmentServiceTest, AvailabilityAndRoomsAreReadLiveFromTheAccountsServer)
{
    const Core::TDateTime from = Core::TDateTime::Encode(2024, 5, 2);
    const Core::TDateTime to = from.AddDays(1);
    TAvailabilitySlot slot;
    slot.Address = "bob@example.test";
    // The answer is ready in the fake from the start, so the empty result for the IMAP account
    // below must come from the service.
    Clients->Availability = {slot};

    // An IMAP account's calendar: empty, without any request.
    UseAccount("imap");
    EXPECT_THAT(Service.GetAvailability(CalendarId, "bob@example.test", from, to), IsEmpty());
    EXPECT_THAT(Service.GetRooms(CalendarId), IsEmpty());
    EXPECT_THAT(Clients->Log, IsEmpty());

    Accounts->Accounts.clear();
    TMailAccountSettings& settings = UseAccount("exchange");
    // A host that is an https address is used directly as the Exchange endpoint, once its blanks
    // are cut off.
    settings.IncomingHost = " https://mail.example.test/EWS/Exchange.asmx ";
    // The attendee text is handed on as one string; the service does not split it at the
    // semicolon.
    EXPECT_THAT(Service.GetAvailability(CalendarId, "bob@example.test; carol", from, to), ElementsAre(slot));
    EXPECT_THAT(Clients->Log, ElementsAre("ews:create " + AppointmentAccountId,
                                  "ews:GetAvailability https://mail.example.test/EWS/Exchange.asmx bob@example.test; carol"));

    Clients->Log.clear();
    // A bare host name is no endpoint, so autodiscover has to supply one before the rooms are
    // requested.
    settings.IncomingHost = "mail.example.test";
    Service.GetRooms(CalendarId);
    EXPECT_THAT(Clients->Log, ElementsAre("ews:create " + AppointmentAccountId, "ews:Autodiscover",
                                  "ews:GetRooms https://autodiscovered.example.test/EWS/Exchange.asmx"));

    Accounts->Accounts.clear();
    UseAccount("office365");
    Clients->Log.clear();
    Service.GetRooms(CalendarId);
    // The token comes first because the client is created with it.
    EXPECT_THAT(Clients->Log, ElementsAre("graph:token " + AppointmentAccountId, "graph:create token-1", "graph:GetRooms"));

    // Sign-in and server errors reach the caller.
    Clients->Failures["graph:token"] = "Das Konto ist noch nicht per OAuth verbunden.";
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Service.GetAvailability(CalendarId, "bob", from, to); }),
        "Das Konto ist noch nicht per OAuth verbunden.");
}

// A meeting moved, given another place or other attendees is a new revision: its
// sequence rises once per such save and goes out with it; a new subject or text keeps it.
TEST_F(AppointmentServiceTest, ANewTimePlaceOrAttendeeListRaisesTheSequence)
{
    // An empty account id keeps every save on the local path, so only the numbering is tested.
    Calendar->Calendars[CalendarId].AccountId.clear();
    // The service can only tell what changed if it finds the earlier revision in the store.
    Calendar->FindsStored = true;
    TAppointment a = NewAppointment();
    a.IsMeeting = true;
    a.RequiredAttendees = "anna@example.org";
    Service.SaveAppointment(a);
    // The first save has nothing to compare with and stays at 0. An assertion stops the test here
    // because all later numbers build on this one.
    ASSERT_EQ(Calendar->Stored.at(AppointmentId).Sequence, 0);
    // The cases build on each other, so Expected is a running total and their order matters:
    // moving by an hour gives 1, the longer end 2, and so on to 5 for the recurrence. Saving
    // without a change keeps 5.
    const struct {
        const char* Name;
        std::function<void(TAppointment&)> Change;
        int32_t Expected;
    } cases[] = {
        { "a new subject", [](TAppointment& A) { A.Subject = "Planung II"; }, 0 },
        { "a new text and reminder", [](TAppointment& A) { A.Body = "Agenda"; A.ReminderMinutes = 30; }, 0 },
        { "moved by an hour", [](TAppointment& A) { A.StartUtc = A.StartUtc.AddHours(1); A.EndUtc = A.EndUtc.AddHours(1); }, 1 },
        { "a longer end", [](TAppointment& A) { A.EndUtc = A.EndUtc.AddMinutes(30); }, 2 },
        { "another place", [](TAppointment& A) { A.Location = "Raum 2"; }, 3 },
        { "one more attendee", [](TAppointment& A) { A.OptionalAttendees = "bob@example.org"; }, 4 },
        { "every week", [](TAppointment& A) { A.Recurrence = rkWeekly; }, 5 },
        { "nothing", [](TAppointment&) {}, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Works on a copy of the last saved revision, including its Sequence. Changing the stored
        // object itself would leave the service no difference to find.
        TAppointment changed = Calendar->Stored.at(AppointmentId);
        c.Change(changed);
        Service.SaveAppointment(changed);
        // The new number has to appear in the caller's object as well as in the stored copy.
        EXPECT_EQ(changed.Sequence, c.Expected);
        EXPECT_EQ(Calendar->Stored.at(AppointmentId).Sequence, c.Expected);
    }
}

}
}
