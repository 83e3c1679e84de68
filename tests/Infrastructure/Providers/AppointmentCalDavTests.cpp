// The appointment service's CalDAV road against Radicale and Xandikos (DavPeers.h), over the real
// account, calendar and operation store and the provider clients of this layer: the
// calendar comes from a DAV synchronisation, as in use, and a synchronisation after the
// service's write finds the row the service stored.

#include "Application/Appointments/AppointmentService.h"

#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "Infrastructure/Providers/ProviderClients.h"
#include "../Dav/DavPeers.h"
#include "../Net/MemoryVault.h"
#include "../Net/TestPeers.h"
#include "../Pim/PimTestStore.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using ::testing::HasSubstr;
using DavTesting::DavPassword;
using DavTesting::DavUserName;

class AppointmentCalDavTest : public ::testing::TestWithParam<DavTesting::TDavServer> {
protected:
    void SetUp() override
    {
        Peer = &DavTesting::SharedDavPeer(GetParam());
        ASSERT_TRUE(Peer->Started) << Peer->Log();
        Peer->Clear(DavUserName, DavPassword, "plain");
        Accounts = TSqliteAccountRepository::Create(Store.ConnectionPtr());
        Account.Id = Core::NewEntityId();
        Account.DisplayName = "Erika";
        Account.EmailAddress = "erika@example.test";
        Account.Provider = "imap";
        Account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = Account.Id;
        settings.CalDavUrl = Peer->Base() + Peer->RootPath(DavUserName);
        settings.DavUser = DavUserName;
        settings.CredentialKey = "dav-key";
        Accounts->SaveAccount(Account, settings);
        Vault->StoreSecret("dav-key", DavPassword);
        Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
        Calendar = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
        Sync = std::make_unique<TDavSynchronizer>(Accounts, Vault, Calendar,
            TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations),
            TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations), Operations);
        Synchronize();
        for (const Domain::TMailCalendar& calendar : Calendar->GetCalendars())
            if (calendar.ServerId == Collection())
                CalendarId = calendar.Id;
        ASSERT_FALSE(CalendarId.empty()) << "the synchronisation did not list " << Collection();
    }
    void TearDown() override
    {
        if (Peer && Peer->Started)
            Peer->Clear(DavUserName, DavPassword, "plain");
    }
    void Synchronize()
    {
        Sync->SynchronizeAccount(Account.Id);
        ASSERT_EQ(Sync->LastError(), "");
    }
    std::string Collection() const { return Peer->Base() + Peer->CollectionPath(DavUserName, "plain"); }
    THttpResponse Get(const std::string& AUrl) const
    {
        return Peer->Send(DavUserName, DavPassword, "GET", AUrl.substr(Peer->Base().size()));
    }
    Domain::TAppointment NewAppointment(const std::string& ASubject)
    {
        Domain::TAppointment a;
        a.Id = Core::NewEntityId();
        a.SeriesMasterId = a.Id;
        a.CalendarId = CalendarId;
        a.Subject = ASubject;
        a.StartUtc = Core::TDateTime::Encode(2024, 6, 3, 9);
        a.EndUtc = Core::TDateTime::Encode(2024, 6, 3, 10);
        return a;
    }
    std::vector<Domain::TAppointment> Stored()
    {
        return Calendar->GetAppointmentsForCalendar(
            CalendarId, Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1));
    }

    PimTesting::TPimTestStore Store;
    DavTesting::TDavPeer* Peer = nullptr;
    std::shared_ptr<TSqliteAccountRepository> Accounts;
    std::shared_ptr<Testing::TMemoryVault> Vault = std::make_shared<Testing::TMemoryVault>();
    std::shared_ptr<TSqlitePimOperationRepository> Operations;
    std::shared_ptr<TSqliteCalendarRepository> Calendar;
    std::unique_ptr<TDavSynchronizer> Sync;
    Domain::TMailAccount Account;
    Core::TEntityId CalendarId;
};

INSTANTIATE_TEST_SUITE_P(Servers, AppointmentCalDavTest, ::testing::Values(DavTesting::dsRadicale, DavTesting::dsXandikos),
    [](const auto& AInfo) { return DavTesting::DavServerName(AInfo.param); });

TEST_P(AppointmentCalDavTest, NewAppointmentIsCreatedOnceAndKeepsTheIdTheReaderGivesIt)
{
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment a = NewAppointment("Planung");
    const Core::TEntityId randomId = a.Id;
    Calendar->SaveAppointment(a); // the dialog's earlier local copy
    service.SaveAppointment(a);

    // The collection address ends with "/": exactly one between it and the name.
    const std::string url = Collection() + randomId + ".ics";
    EXPECT_EQ(a.ServerId, url);
    EXPECT_EQ(a.Id, Core::StableEntityId("caldav-event:" + Account.Id, url));
    EXPECT_EQ(a.SeriesMasterId, a.Id);
    EXPECT_FALSE(a.ChangeKey.empty());
    const THttpResponse onServer = Get(url);
    ASSERT_EQ(onServer.StatusCode, 200);
    EXPECT_THAT(onServer.Body, HasSubstr("SUMMARY:Planung"));
    EXPECT_THAT(onServer.Body, HasSubstr("UID:" + randomId + "@"));
    EXPECT_THAT(onServer.Body, ::testing::Not(HasSubstr("METHOD:")));

    std::vector<Domain::TAppointment> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Id, a.Id);
    Domain::TAppointment old;
    EXPECT_FALSE(Calendar->TryGetAppointment(randomId, old));

    // The synchronizer reads the resource into the same row.
    Synchronize();
    stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Id, a.Id);
    EXPECT_EQ(stored[0].Subject, "Planung");
}

TEST_P(AppointmentCalDavTest, CreatingIsRefusedWhenTheResourceExistsAndTheStoreStaysAsItWas)
{
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment first = NewAppointment("Erster");
    const Core::TEntityId randomId = first.Id;
    service.SaveAppointment(first);

    // Another new appointment under the same name: If-None-Match: * makes the server refuse.
    Domain::TAppointment second = NewAppointment("Zweiter");
    second.Id = randomId;
    second.SeriesMasterId = randomId;
    // A conflict, not a bare HTTP failure: nothing on the server was overwritten.
    EXPECT_THROW(service.SaveAppointment(second), Application::EDavResourceConflict);
    EXPECT_EQ(second.Id, randomId);
    EXPECT_EQ(second.ServerId, "");
    EXPECT_THAT(Get(first.ServerId).Body, HasSubstr("SUMMARY:Erster"));
    std::vector<Domain::TAppointment> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Subject, "Erster");
}

TEST_P(AppointmentCalDavTest, ChangedAppointmentReplacesTheServersVersionAndNothingIsQueued)
{
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment a = NewAppointment("Planung");
    service.SaveAppointment(a);
    const Core::TEntityId id = a.Id;
    a.Subject = "Planung verschoben";
    a.StartUtc = a.StartUtc.AddHours(2);
    a.EndUtc = a.EndUtc.AddHours(2);
    service.RescheduleAppointment(a);
    EXPECT_EQ(a.Id, id);
    EXPECT_THAT(Get(a.ServerId).Body, HasSubstr("SUMMARY:Planung verschoben"));
    std::vector<Domain::TAppointment> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Subject, "Planung verschoben");
    // The server holds it already: no pending operation would write it again.
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());

    // If-Match: * on a resource the server no longer has is refused.
    Domain::TAppointment gone = a;
    gone.ServerId = Collection() + "vanished.ics";
    gone.Subject = "Weg";
    EXPECT_THROW(service.SaveAppointment(gone), Core::EInvalidOperation);
    EXPECT_EQ(Get(gone.ServerId).StatusCode, 404);
    EXPECT_EQ(Stored().at(0).Subject, "Planung verschoben");
}

TEST_P(AppointmentCalDavTest, DeleteRemovesTheResourceThenTheRow)
{
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment a = NewAppointment("Planung");
    service.SaveAppointment(a);
    service.DeleteAppointment(a);
    EXPECT_EQ(Get(a.ServerId).StatusCode, 404);
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());

    // A resource already gone: the server's refusal keeps the local row.
    Domain::TAppointment b = NewAppointment("Zweiter");
    service.SaveAppointment(b);
    ASSERT_EQ(Peer->Send(DavUserName, DavPassword, "DELETE", b.ServerId.substr(Peer->Base().size())).StatusCode / 100, 2);
    EXPECT_THROW(service.DeleteAppointment(b), Core::EInvalidOperation);
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_P(AppointmentCalDavTest, WrongPasswordIsTheServersRefusal)
{
    Vault->StoreSecret("dav-key", "falsch");
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment a = NewAppointment("Planung");
    EXPECT_THROW(service.SaveAppointment(a), Core::EInvalidOperation);
    EXPECT_TRUE(Stored().empty());
}

// An event as Outlook writes it: a zone known only by its rules (US Eastern under a
// name no database knows), a weekly series with one moved occurrence, organizer and
// attendees with CN, an alarm, X- properties, CLASS, GEO, URL, ALTREP, TRANSP, and a
// summary the server holds mis-decoded.
const char* const OutlookSeries
    = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Microsoft Corporation//Outlook 16.0 MIMEDIR//EN\r\n"
      "BEGIN:VTIMEZONE\r\nTZID:Customized Time Zone\r\n"
      "BEGIN:STANDARD\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
      "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=1SU;BYMONTH=11\r\nEND:STANDARD\r\n"
      "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
      "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=2SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
      "BEGIN:VEVENT\r\nUID:outlook-series-1\r\nDTSTAMP:20240101T000000Z\r\n"
      "DTSTART;TZID=Customized Time Zone:20240105T090000\r\nDTEND;TZID=Customized Time Zone:20240105T100000\r\n"
      "RRULE:FREQ=WEEKLY;COUNT=30;BYDAY=FR\r\n"
      "SUMMARY:Jour fixe f\xC3\x83\xC2\xBCr das Team\r\n"
      "LOCATION;ALTREP=\"https://rooms.example.test/r1\":Raum 1\r\n"
      "DESCRIPTION:Agenda\r\n"
      "ORGANIZER;CN=\"Olga Organizer\":mailto:olga@example.test\r\n"
      "ATTENDEE;CN=\"Bob Builder\";ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED:mailto:bob@example.test\r\n"
      "ATTENDEE;CN=\"Carla Client\";ROLE=OPT-PARTICIPANT;PARTSTAT=TENTATIVE:mailto:carla@example.test\r\n"
      "CLASS:CONFIDENTIAL\r\nGEO:52.52;13.405\r\nURL:https://meet.example.test/j/1\r\nTRANSP:TRANSPARENT\r\n"
      "X-MICROSOFT-CDO-BUSYSTATUS:TENTATIVE\r\nX-VELMORA-TEST:bleibt\r\n"
      "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Erinnerung\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
      "END:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:outlook-series-1\r\nDTSTAMP:20240101T000000Z\r\n"
      "RECURRENCE-ID;TZID=Customized Time Zone:20240112T090000\r\n"
      "DTSTART;TZID=Customized Time Zone:20240112T140000\r\nDTEND;TZID=Customized Time Zone:20240112T150000\r\n"
      "SUMMARY:Jour fixe (verschoben)\r\nATTENDEE;CN=\"Bob Builder\":mailto:bob@example.test\r\nEND:VEVENT\r\n"
      "END:VCALENDAR\r\n";

const char* const FloatingEvent = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\n"
                                  "UID:floating-1\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240610T090000\r\n"
                                  "DTEND:20240610T100000\r\nSUMMARY:Frühstück\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// The unfolded lines of a text that begin with the name and hold every piece.
size_t CountLines(const std::string& AText, const std::string& AName, const std::vector<std::string>& APieces = {})
{
    size_t count = 0;
    for (const std::string& line : UnfoldICalLines(AText))
        if (ICalPropertyName(line) == AName
            && std::all_of(APieces.begin(), APieces.end(), [&](const std::string& p) { return line.find(p) != std::string::npos; }))
            ++count;
    return count;
}

TEST_P(AppointmentCalDavTest, EditingAnEventChangesOnlyWhatTheUserChanged)
{
    const std::string seriesPath = Peer->CollectionPath(DavUserName, "plain") + "outlook.ics";
    const std::string floatingPath = Peer->CollectionPath(DavUserName, "plain") + "floating.ics";
    ASSERT_TRUE(Peer->Send(DavUserName, DavPassword, "PUT", seriesPath, OutlookSeries, "text/calendar").IsSuccess());
    ASSERT_TRUE(Peer->Send(DavUserName, DavPassword, "PUT", floatingPath, FloatingEvent, "text/calendar").IsSuccess());
    Synchronize();
    const std::string seriesUrl = Peer->Base() + seriesPath;
    Domain::TAppointment master;
    ASSERT_TRUE(Calendar->TryGetAppointment(Core::StableEntityId("caldav-event:" + Account.Id, seriesUrl), master));
    // The store hands out the repaired summary.
    EXPECT_EQ(master.Subject, "Jour fixe für das Team");

    // The rules-only zone expands as US Eastern: the first instant and one in daylight
    // saving time keep the wall-clock time of the text (09:00 EST = 14:00Z, 09:00 EDT = 13:00Z).
    EXPECT_EQ(master.StartTimeZone, "Eastern Standard Time");
    EXPECT_EQ(master.StartUtc, Core::TDateTime::Encode(2024, 1, 5, 14));
    bool sawJuly = false;
    for (const Domain::TAppointment& a : Stored())
        if (a.IsOccurrence && a.SeriesMasterId == master.Id && a.StartUtc.Decode().Month == 7 && a.StartUtc.Decode().Day == 5) {
            EXPECT_EQ(a.StartUtc, Core::TDateTime::Encode(2024, 7, 5, 13));
            sawJuly = true;
        }
    EXPECT_TRUE(sawJuly);

    // Only the description changes.
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    master.Body = "Neue Agenda";
    service.SaveAppointment(master);
    std::string written = Get(seriesUrl).Body;
    EXPECT_EQ(CountLines(written, "DESCRIPTION", {"Neue Agenda"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "ORGANIZER", {"Olga Organizer", "olga@example.test"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "ATTENDEE", {"Bob Builder", "bob@example.test"}), 2u) << written;
    EXPECT_EQ(CountLines(written, "ATTENDEE", {"Carla Client", "TENTATIVE"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "TRIGGER", {"-PT15M"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "TZID", {"Customized Time Zone"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "TZOFFSETTO"), 2u) << written;
    EXPECT_EQ(CountLines(written, "RECURRENCE-ID", {"20240112T090000"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "SUMMARY", {"verschoben"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "EXDATE"), 0u) << written;
    for (const char* kept : {"X-MICROSOFT-CDO-BUSYSTATUS", "X-VELMORA-TEST", "CLASS", "GEO", "URL"})
        EXPECT_EQ(CountLines(written, kept), 1u) << kept << "\n" << written;
    EXPECT_EQ(CountLines(written, "CLASS", {"CONFIDENTIAL"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "TRANSP", {"TRANSPARENT"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "LOCATION", {"ALTREP", "rooms.example.test"}), 1u) << written;
    // The mis-decoded summary is the server's, byte for byte: the user did not touch it.
    EXPECT_EQ(CountLines(written, "SUMMARY", {"Jour fixe f\xC3\x83\xC2\xBCr das Team"}), 1u) << written;

    // A later start keeps the zone of the series.
    ASSERT_TRUE(Calendar->TryGetAppointment(Core::TEntityId(master.Id), master));
    master.StartUtc = master.StartUtc.AddHours(1);
    master.EndUtc = master.EndUtc.AddHours(1);
    service.SaveAppointment(master);
    written = Get(seriesUrl).Body;
    EXPECT_EQ(CountLines(written, "DTSTART", {"Customized Time Zone", "20240105T100000"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "DTEND", {"Customized Time Zone", "20240105T110000"}), 1u) << written;

    // A floating time stays floating.
    Domain::TAppointment floating;
    ASSERT_TRUE(Calendar->TryGetAppointment(
        Core::StableEntityId("caldav-event:" + Account.Id, Peer->Base() + floatingPath), floating));
    floating.StartUtc = floating.StartUtc.AddHours(1);
    floating.EndUtc = floating.EndUtc.AddHours(1);
    service.SaveAppointment(floating);
    written = Get(floating.ServerId).Body;
    EXPECT_EQ(CountLines(written, "DTSTART", {"20240610T100000"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "DTSTART", {"Z"}), 0u) << written;
    EXPECT_EQ(CountLines(written, "DTEND", {"20240610T110000"}), 1u) << written;

    // Another client changes the series' description meanwhile, the user its place: the
    // edit made on the older version keeps both, and the rest of the text stays.
    ASSERT_TRUE(Calendar->TryGetAppointment(Core::TEntityId(master.Id), master));
    std::string theirs = Get(seriesUrl).Body;
    theirs.replace(theirs.find("Neue Agenda"), 11, "Ihre Agenda");
    ASSERT_TRUE(Peer->Send(DavUserName, DavPassword, "PUT", seriesPath, theirs, "text/calendar").IsSuccess());
    master.Location = "Raum 2";
    ASSERT_NO_THROW(service.SaveAppointment(master));
    written = Get(seriesUrl).Body;
    EXPECT_EQ(CountLines(written, "DESCRIPTION", {"Ihre Agenda"}), 1u) << written;
    EXPECT_EQ(CountLines(written, "LOCATION", {"Raum 2"}), 1u) << written;
    for (const char* kept : {"ATTENDEE", "ORGANIZER", "RRULE", "EXDATE", "X-MICROSOFT-CDO-BUSYSTATUS"})
        EXPECT_EQ(CountLines(written, kept), CountLines(theirs, kept)) << kept << "\n" << written;
    Domain::TAppointment stored;
    ASSERT_TRUE(Calendar->TryGetAppointment(master.Id, stored));
    EXPECT_EQ(stored.Location, "Raum 2");
    EXPECT_EQ(stored.Body, "Ihre Agenda");
}

}
}

namespace Velmora::Infrastructure {
namespace {

// One occurrence of a series organised by someone else is deleted: it becomes an EXDATE
// of the series' resource, which keeps its other weeks, the moved occurrence, attendees
// and alarm, and a run after it no longer shows that week.
TEST_P(AppointmentCalDavTest, DeletingOneOccurrenceKeepsTheSeriesOnTheServer)
{
    const std::string path = Peer->CollectionPath(DavUserName, "plain") + "weekly.ics";
    const std::string series
        = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:weekly-1\r\n"
          "DTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20240603T090000\r\n"
          "DTEND;TZID=Europe/Berlin:20240603T100000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\nSUMMARY:Wochenrunde\r\n"
          "ORGANIZER;CN=Olga:mailto:olga@example.test\r\nATTENDEE;CN=Erika:mailto:erika@example.test\r\n"
          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Gleich\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:weekly-1\r\nDTSTAMP:20240101T000000Z\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240610T090000\r\n"
          "DTSTART;TZID=Europe/Berlin:20240610T140000\r\nDTEND;TZID=Europe/Berlin:20240610T150000\r\n"
          "SUMMARY:Wochenrunde (verschoben)\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(Peer->Send(DavUserName, DavPassword, "PUT", path, series, "text/calendar").IsSuccess());
    Synchronize();
    const auto occurrences = [&] {
        std::vector<Domain::TAppointment> found;
        for (const Domain::TAppointment& a :
            Calendar->GetAppointments(Core::TDateTime::Encode(2024, 6, 1), Core::TDateTime::Encode(2024, 8, 1)))
            if (a.IsOccurrence && a.Subject == "Wochenrunde")
                found.push_back(a);
        std::sort(found.begin(), found.end(), [](const auto& A, const auto& B) { return A.StartUtc < B.StartUtc; });
        return found;
    };
    const std::vector<Domain::TAppointment> before = occurrences();
    ASSERT_EQ(before.size(), 5u);
    // The third week: 17 June, 09:00 in Berlin.
    const Domain::TAppointment third = before[1];
    ASSERT_EQ(third.StartUtc, Core::TDateTime::Encode(2024, 6, 17, 7));

    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    service.DeleteOccurrence(third);
    const THttpResponse after = Get(Peer->Base() + path);
    ASSERT_EQ(after.StatusCode, 200);
    const std::string& text = after.Body;
    EXPECT_EQ(CountLines(text, "EXDATE"), 1u) << text;
    const TDavCalendarData read = ParseDavCalendarResource(Account.Id, CalendarId, Peer->Base() + path, text);
    ASSERT_EQ(read.Appointments.size(), 2u) << text;
    EXPECT_EQ(read.Appointments[0].RecurrenceExceptions.find(third.StartUtc.ToIso8601()) != std::string::npos, true) << text;
    EXPECT_EQ(CountLines(text, "RECURRENCE-ID"), 1u) << text;
    EXPECT_EQ(CountLines(text, "ATTENDEE", {"erika@example.test"}), 1u) << text;
    EXPECT_EQ(CountLines(text, "ORGANIZER", {"olga@example.test"}), 1u) << text;
    EXPECT_EQ(CountLines(text, "TRIGGER", {"-PT15M"}), 1u) << text;
    EXPECT_EQ(CountLines(text, "RRULE", {"COUNT=6"}), 1u) << text;

    Synchronize();
    const std::vector<Domain::TAppointment> left = occurrences();
    ASSERT_EQ(left.size(), 4u);
    for (const Domain::TAppointment& a : left)
        EXPECT_NE(a.StartUtc, third.StartUtc);
}

}
}

namespace Velmora::Infrastructure {
namespace {

// An appointment saved while the server does not answer is kept with a pending upload;
// the run after the server is back puts it on the server, under the row the reader gives it.
TEST_P(AppointmentCalDavTest, AnAppointmentSavedWhileTheServerIsDownReachesItLater)
{
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment a = NewAppointment("Offline geplant");
    {
        // Every request to the server now goes to a port nobody listens on.
        const std::string port = std::to_string(Peer->Port);
        SetHttpConnectTo({"127.0.0.1:" + port + ":127.0.0.1:" + std::to_string(Testing::FreeLoopbackPort())});
        service.SaveAppointment(a);
        DavTesting::SharedDavPeer(GetParam());
    }
    EXPECT_TRUE(service.LastSaveQueued());
    Domain::TAppointment kept;
    ASSERT_TRUE(Calendar->TryGetAppointment(a.Id, kept));
    EXPECT_EQ(kept.Subject, "Offline geplant");
    ASSERT_EQ(Operations->GetPending(Account.Id).size(), 1u);

    Synchronize();
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    const std::vector<Domain::TAppointment> rows = Stored();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_FALSE(rows[0].ServerId.empty());
    const THttpResponse onServer = Get(rows[0].ServerId);
    ASSERT_EQ(onServer.StatusCode, 200);
    EXPECT_EQ(CountLines(onServer.Body, "SUMMARY", {"Offline geplant"}), 1u) << onServer.Body;
    // A second run reads it back into the same row.
    Synchronize();
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].Id, rows[0].Id);
}

}
}

namespace Velmora::Infrastructure {
namespace {

// A moved occurrence is deleted as an appointment of its own (the Delete of its row): it
// becomes an exception of its series. The resource stays with its other weeks, attendees
// and alarm; the moved occurrence's component, alarm included, goes and its original
// start is an EXDATE in the series' zone.
TEST_P(AppointmentCalDavTest, DeletingAMovedOccurrenceKeepsTheSeriesOnTheServer)
{
    const std::string path = Peer->CollectionPath(DavUserName, "plain") + "moved.ics";
    const std::string series
        = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:moved-1\r\n"
          "DTSTAMP:20240101T000000Z\r\nDTSTART;TZID=Europe/Berlin:20240603T090000\r\n"
          "DTEND;TZID=Europe/Berlin:20240603T100000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\nSUMMARY:Wochenrunde\r\n"
          "ORGANIZER;CN=Olga:mailto:olga@example.test\r\nATTENDEE;CN=Erika:mailto:erika@example.test\r\n"
          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Gleich\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VEVENT\r\n"
          "BEGIN:VEVENT\r\nUID:moved-1\r\nDTSTAMP:20240101T000000Z\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240610T090000\r\n"
          "DTSTART;TZID=Europe/Berlin:20240610T140000\r\nDTEND;TZID=Europe/Berlin:20240610T150000\r\n"
          "SUMMARY:Wochenrunde (verschoben)\r\n"
          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Verschoben\r\nTRIGGER:-PT5M\r\nEND:VALARM\r\n"
          "END:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(Peer->Send(DavUserName, DavPassword, "PUT", path, series, "text/calendar").IsSuccess());
    Synchronize();
    const std::string url = Peer->Base() + path;
    Domain::TAppointment moved;
    ASSERT_TRUE(Calendar->TryGetAppointment(
        Core::StableEntityId("caldav-event:" + Account.Id, url + "#20240610T090000"), moved));
    ASSERT_EQ(moved.Subject, "Wochenrunde (verschoben)");
    const auto rowsOfSeries = [&] {
        size_t occurrences = 0;
        size_t movedRows = 0;
        for (const Domain::TAppointment& a :
            Calendar->GetAppointments(Core::TDateTime::Encode(2024, 6, 1), Core::TDateTime::Encode(2024, 8, 1))) {
            occurrences += a.IsOccurrence && a.Subject == "Wochenrunde" ? 1 : 0;
            movedRows += a.Subject == "Wochenrunde (verschoben)" ? 1 : 0;
        }
        return std::pair(occurrences, movedRows);
    };
    ASSERT_EQ(rowsOfSeries(), (std::pair<size_t, size_t>(5, 1)));

    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    service.DeleteAppointment(moved);
    const THttpResponse after = Get(url);
    ASSERT_EQ(after.StatusCode, 200) << "the series' resource went with its moved occurrence";
    const std::string& text = after.Body;
    EXPECT_EQ(CountLines(text, "RECURRENCE-ID"), 0u) << text;
    EXPECT_EQ(CountLines(text, "SUMMARY", {"verschoben"}), 0u) << text;
    EXPECT_EQ(CountLines(text, "TRIGGER", {"-PT5M"}), 0u) << text;
    EXPECT_EQ(CountLines(text, "BEGIN", {"VEVENT"}), 1u) << text;
    EXPECT_EQ(CountLines(text, "EXDATE", {"TZID=Europe/Berlin", "20240610T090000"}), 1u) << text;
    EXPECT_EQ(CountLines(text, "RRULE", {"COUNT=6"}), 1u) << text;
    EXPECT_EQ(CountLines(text, "ATTENDEE", {"erika@example.test"}), 1u) << text;
    EXPECT_EQ(CountLines(text, "ORGANIZER", {"olga@example.test"}), 1u) << text;
    EXPECT_EQ(CountLines(text, "TRIGGER", {"-PT15M"}), 1u) << text;
    EXPECT_EQ(rowsOfSeries(), (std::pair<size_t, size_t>(5, 0)));

    // The series' row names the new version: an edit of it right after is no conflict.
    Domain::TAppointment master;
    ASSERT_TRUE(Calendar->TryGetAppointment(Core::StableEntityId("caldav-event:" + Account.Id, url), master));
    master.Location = "Raum 3";
    EXPECT_NO_THROW(service.SaveAppointment(master));
    EXPECT_EQ(CountLines(Get(url).Body, "EXDATE", {"20240610T090000"}), 1u) << Get(url).Body;

    // A run reads the same: five weeks, none on 10 June, no moved row.
    Synchronize();
    EXPECT_EQ(rowsOfSeries(), (std::pair<size_t, size_t>(5, 0)));
    for (const Domain::TAppointment& a :
        Calendar->GetAppointments(Core::TDateTime::Encode(2024, 6, 9), Core::TDateTime::Encode(2024, 6, 12)))
        EXPECT_NE(a.Subject.substr(0, 11), "Wochenrunde") << a.StartUtc.ToIso8601();
}

}
}

namespace Velmora::Infrastructure {
namespace {

// What a server meeting holds besides its times is read: the reminder of its alarm, Free
// for TRANSP:TRANSPARENT, the organizer and the attendees by role; a free time changed to
// busy in the program changes only TRANSP in the server's text.
TEST_P(AppointmentCalDavTest, TheAlarmTheTransparencyAndThePeopleOfAServerMeetingAreRead)
{
    const std::string path = Peer->CollectionPath(DavUserName, "plain") + "outlook.ics";
    ASSERT_TRUE(Peer->Send(DavUserName, DavPassword, "PUT", path, OutlookSeries, "text/calendar").IsSuccess());
    Synchronize();
    const std::string url = Peer->Base() + path;
    Domain::TAppointment master;
    ASSERT_TRUE(Calendar->TryGetAppointment(Core::StableEntityId("caldav-event:" + Account.Id, url), master));
    EXPECT_EQ(master.ReminderMinutes, 15);
    EXPECT_EQ(master.ShowAs, Domain::csaFree);
    EXPECT_TRUE(master.IsMeeting);
    EXPECT_EQ(master.OrganizerName, "Olga Organizer");
    EXPECT_EQ(master.OrganizerAddress, "olga@example.test");
    EXPECT_EQ(master.RequiredAttendees, "Bob Builder <bob@example.test>");
    EXPECT_EQ(master.OptionalAttendees, "Carla Client <carla@example.test>");
    // The moved occurrence has no alarm of its own.
    Domain::TAppointment moved;
    ASSERT_TRUE(Calendar->TryGetAppointment(
        Core::StableEntityId("caldav-event:" + Account.Id, url + "#20240112T090000"), moved));
    EXPECT_EQ(moved.ReminderMinutes, -1);
    EXPECT_EQ(moved.RequiredAttendees, "Bob Builder <bob@example.test>");

    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    const std::string before = Get(url).Body;
    master.ShowAs = Domain::csaBusy;
    service.SaveAppointment(master);
    const std::string after = Get(url).Body;
    EXPECT_EQ(CountLines(after, "TRANSP", {"OPAQUE"}), 1u) << after;
    EXPECT_EQ(CountLines(after, "TRANSP"), 1u) << after;
    for (const char* kept : {"ATTENDEE", "ORGANIZER", "TRIGGER", "DESCRIPTION", "SUMMARY", "DTSTART", "RRULE"})
        EXPECT_EQ(CountLines(after, kept), CountLines(before, kept)) << kept << "\n" << after;
    Synchronize();
    ASSERT_TRUE(Calendar->TryGetAppointment(Core::TEntityId(master.Id), master));
    EXPECT_EQ(master.ShowAs, Domain::csaBusy);
    EXPECT_EQ(master.ReminderMinutes, 15);
}

}
}

namespace Velmora::Infrastructure {
namespace {

// A new appointment's save cancelled while the server holds its request, then discarded
// in the window: the server carries the request out later all the same. The program told
// where the resource would stand; once the server holds it, the next run removes it, and
// it never shows in the program. A run before that reports nothing and keeps the removal.
TEST_P(AppointmentCalDavTest, ADiscardedSaveThatTheServerCarriesOutLaterIsRemoved)
{
    if (GetParam() != DavTesting::dsRadicale)
        GTEST_SKIP() << "the holding peer stands in front of Radicale";
    Testing::TTempFolder folder;
    const uint16_t port = Testing::FreeLoopbackPort();
    Testing::TPeerProcess proxy({ "/usr/bin/python3", VELMORA_TEST_DATA_DIR "/peers/dav_hold_proxy.py", std::to_string(port),
                                    std::to_string(Peer->Port), Peer->CertFile, Peer->KeyFile, folder.Path() },
        folder.File("proxy.log"));
    ASSERT_TRUE(proxy.WaitForPort(port)) << Testing::ReadFile(folder.File("proxy.log"));
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    Domain::TMailAccountSettings settings;
    ASSERT_TRUE(Accounts->TryGetSettings(Account.Id, settings));
    settings.CalDavUrl = base + Peer->RootPath(DavUserName);
    Accounts->SaveAccount(Account, settings);
    Synchronize();
    const std::string collection = base + Peer->CollectionPath(DavUserName, "plain");
    Core::TEntityId held;
    for (const Domain::TMailCalendar& calendar : Calendar->GetCalendars())
        if (calendar.ServerId == collection)
            held = calendar.Id;
    ASSERT_FALSE(held.empty());

    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    auto cancellation = std::make_shared<Application::TDavWriteCancellation>();
    service.SetCancellation(cancellation);
    Domain::TAppointment a = NewAppointment("Verworfen");
    a.CalendarId = held;
    // "Cancel saving" once the server holds the request.
    std::thread user([&] {
        EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the held PUT", [&] { return std::filesystem::exists(folder.File("held-1")); },
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
        cancellation->Cancel();
    });
    EXPECT_THROW(service.SaveAppointment(a), Core::EAbort);
    user.join();
    const std::string url = collection + a.Id + ".ics";
    ASSERT_EQ(service.LastUncertainResourceUrl(), url);
    // "Discard".
    service.DiscardUncertainWrite(a, url);

    const std::string direct = Peer->CollectionPath(DavUserName, "plain") + a.Id + ".ics";
    const auto storedSubjects = [&] {
        size_t found = 0;
        for (const Domain::TAppointment& each : Calendar->GetAppointments(Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1)))
            found += each.Subject == "Verworfen";
        return found;
    };
    // Before the server carries it out: nothing to remove yet, and nothing to tell.
    Synchronize();
    EXPECT_TRUE(Sync->LastConflictTexts().empty());
    EXPECT_EQ(Operations->GetPending(Account.Id).size(), 1u);
    EXPECT_EQ(Peer->Send(DavUserName, DavPassword, "GET", direct).StatusCode, 404);

    // The server carries out the request it held.
    Testing::WriteFile(folder.File("release"), "");
    ASSERT_TRUE(::Velmora::TestWait::WaitUntil("the held PUT carried out", [&] { return std::filesystem::exists(folder.File("done-1")); },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
    ASSERT_EQ(Peer->Send(DavUserName, DavPassword, "GET", direct).StatusCode, 200);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Synchronize();
        EXPECT_TRUE(Sync->LastConflictTexts().empty());
        EXPECT_EQ(Peer->Send(DavUserName, DavPassword, "GET", direct).StatusCode, 404);
        EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
        EXPECT_EQ(storedSubjects(), 0u);
    }
}


// A change of an appointment the server holds, cancelled while the server holds its
// request, then discarded: the server carries the request out before the next run
// (ALandsFirst) or after it started. Either way the runs put back what the user kept,
// the earlier version, on the server and in the store, and nothing stays pending.
void CheckDiscardedChange(AppointmentCalDavTest& AFixture, DavTesting::TDavPeer& APeer,
    TSqliteAccountRepository& AAccounts, const Domain::TMailAccount& AAccount, TSqliteCalendarRepository& ACalendar,
    const std::function<void()>& ASynchronize, const std::shared_ptr<Testing::TMemoryVault>& AVault, bool ALandsFirst)
{
    (void)AFixture;
    Testing::TTempFolder folder;
    const uint16_t port = Testing::FreeLoopbackPort();
    Testing::TPeerProcess proxy({ "/usr/bin/python3", VELMORA_TEST_DATA_DIR "/peers/dav_hold_proxy.py", std::to_string(port),
                                    std::to_string(APeer.Port), APeer.CertFile, APeer.KeyFile, folder.Path() },
        folder.File("proxy.log"));
    ASSERT_TRUE(proxy.WaitForPort(port)) << Testing::ReadFile(folder.File("proxy.log"));
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    Domain::TMailAccountSettings settings;
    ASSERT_TRUE(AAccounts.TryGetSettings(AAccount.Id, settings));
    settings.CalDavUrl = base + APeer.RootPath(DavUserName);
    AAccounts.SaveAccount(AAccount, settings);
    const std::string direct = APeer.CollectionPath(DavUserName, "plain") + "held-change.ics";
    const std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//Client//EN\r\nBEGIN:VEVENT\r\n"
                             "UID:held-change-1\r\nDTSTAMP:20240101T000000Z\r\nDTSTART:20240603T090000Z\r\n"
                             "DTEND:20240603T100000Z\r\nSUMMARY:Vorher\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    ASSERT_TRUE(APeer.Send(DavUserName, DavPassword, "PUT", direct, text, "text/calendar").IsSuccess());
    ASynchronize();
    Domain::TAppointment a;
    for (const Domain::TAppointment& each :
        ACalendar.GetAppointments(Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1)))
        if (each.Subject == "Vorher" && each.ServerId.starts_with(base))
            a = each;
    ASSERT_FALSE(a.Id.empty());

    Application::TAppointmentService service(
        std::shared_ptr<TSqliteAccountRepository>(&AAccounts, [](auto*) {}), AVault,
        std::shared_ptr<TSqliteCalendarRepository>(&ACalendar, [](auto*) {}), CreateProviderClients());
    auto cancellation = std::make_shared<Application::TDavWriteCancellation>();
    service.SetCancellation(cancellation);
    a.Subject = "Verworfen";
    std::thread user([&] {
        EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the held PUT", [&] { return std::filesystem::exists(folder.File("held-1")); },
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
        cancellation->Cancel();
    });
    EXPECT_THROW(service.SaveAppointment(a), Core::EAbort);
    user.join();
    ASSERT_EQ(service.LastUncertainResourceUrl(), a.ServerId);
    ASSERT_FALSE(service.LastUncertainRestore().empty());
    // "Close" → "Discard".
    service.DiscardUncertainWrite(a, service.LastUncertainResourceUrl(), service.LastUncertainRestore());

    const auto release = [&] { Testing::WriteFile(folder.File("release"), ""); };
    if (ALandsFirst) {
        release();
        ASSERT_TRUE(::Velmora::TestWait::WaitUntil("the held PUT carried out",
            [&] { return std::filesystem::exists(folder.File("done-1")); },
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
        ASSERT_NE(APeer.Send(DavUserName, DavPassword, "GET", direct).Body.find("SUMMARY:Verworfen"), std::string::npos);
        ASynchronize();
    } else {
        // The run's own write is held too: both go once the server lets them, in either order.
        std::thread releaser([&] {
            EXPECT_TRUE(::Velmora::TestWait::WaitUntil("the run's PUT", [&] { return std::filesystem::exists(folder.File("held-2")); },
                [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
            release();
        });
        ASynchronize();
        releaser.join();
        ASSERT_TRUE(::Velmora::TestWait::WaitUntil("the held PUT answered",
            [&] { return std::filesystem::exists(folder.File("done-1")); },
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }));
    }
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASynchronize();
        const std::string onServer = APeer.Send(DavUserName, DavPassword, "GET", direct).Body;
        EXPECT_NE(onServer.find("SUMMARY:Vorher"), std::string::npos) << onServer;
        EXPECT_EQ(onServer.find("Verworfen"), std::string::npos) << onServer;
        Domain::TAppointment stored;
        ASSERT_TRUE(ACalendar.TryGetAppointment(a.Id, stored));
        EXPECT_EQ(stored.Subject, "Vorher");
    }
}

TEST_P(AppointmentCalDavTest, ADiscardedChangeThatLandsBeforeTheNextRunIsUndone)
{
    CheckDiscardedChange(*this, *Peer, *Accounts, Account, *Calendar, [this] { Synchronize(); }, Vault, true);
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    EXPECT_TRUE(Sync->LastConflictTexts().empty());
}

TEST_P(AppointmentCalDavTest, ADiscardedChangeThatLandsDuringTheNextRunIsUndone)
{
    CheckDiscardedChange(*this, *Peer, *Accounts, Account, *Calendar, [this] { Synchronize(); }, Vault, false);
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    EXPECT_TRUE(Sync->LastConflictTexts().empty());
}


// Another client changed the place while the user changed the title: both stand, on the
// server and in the store. Where both changed the title the save is refused once, the
// server's title is stored, and a second save of the user's title goes through.
TEST_P(AppointmentCalDavTest, AnAppointmentsConflictIsMergedFieldByField)
{
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment a = NewAppointment("Planung");
    a.Location = "Raum 1";
    service.SaveAppointment(a);
    const auto otherClient = [&](const std::string& AFrom, const std::string& ATo) {
        std::string text = Get(a.ServerId).Body;
        const size_t at = text.find(AFrom);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, AFrom.size(), ATo);
        const THttpResponse put = Peer->Send(DavUserName, DavPassword, "PUT", a.ServerId.substr(Peer->Base().size()), text, "text/calendar");
        ASSERT_TRUE(put.IsSuccess()) << put.StatusCode;
    };

    otherClient("LOCATION:Raum 1", "LOCATION:Raum 2");
    Domain::TAppointment edit = a;
    edit.Subject = "Planung neu";
    ASSERT_NO_THROW(service.SaveAppointment(edit));
    std::string text = Get(a.ServerId).Body;
    EXPECT_THAT(text, HasSubstr("SUMMARY:Planung neu"));
    EXPECT_THAT(text, HasSubstr("LOCATION:Raum 2"));
    Synchronize();
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].Subject, "Planung neu");
    EXPECT_EQ(Stored()[0].Location, "Raum 2");

    // Both sides changed the title.
    a = Stored()[0];
    otherClient("SUMMARY:Planung neu", "SUMMARY:Planung anderswo");
    edit = a;
    edit.Subject = "Planung meins";
    EXPECT_THROW(service.SaveAppointment(edit), Application::EDavResourceConflict);
    EXPECT_THAT(Get(a.ServerId).Body, HasSubstr("SUMMARY:Planung anderswo"));
    EXPECT_EQ(Stored().at(0).Subject, "Planung anderswo");
    edit = a;
    edit.Subject = "Planung meins";
    ASSERT_NO_THROW(service.SaveAppointment(edit));
    EXPECT_THAT(Get(a.ServerId).Body, HasSubstr("SUMMARY:Planung meins"));
    Synchronize();
    ASSERT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].Subject, "Planung meins");
    EXPECT_EQ(Stored()[0].Location, "Raum 2");
}

}
}
