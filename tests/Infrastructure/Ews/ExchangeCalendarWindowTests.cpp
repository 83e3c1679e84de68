// A calendar window of an Exchange account stored from the scripted EWS server: what the
// server no longer lists goes after a complete read, and only then.

#include "ExchangeSyncFixture.h"

#include "Domain/PimEntities.h"

#include <set>

namespace Velmora::Infrastructure::Testing {
namespace {

using namespace Velmora::Domain;

class ExchangeCalendarWindowTest : public TExchangeSyncFixture {
protected:
    void SetUp() override
    {
        TExchangeSyncFixture::SetUp();
        Calendar.Id = Core::StableEntityId("test-calendar", "main");
        Calendar.AccountId = AccountId;
        Calendar.DisplayName = "Kalender";
        Calendars->SaveCalendar(Calendar);
    }
    void SetServer(const std::vector<std::pair<std::string, std::string>>& AItems)
    {
        json pim = json::array();
        for (const auto& [id, start] : AItems)
            pim.push_back({{"id", id}, {"folder", "calendar-id"}, {"kind", "CalendarItem"},
                {"xml", "<t:Subject>" + id + "</t:Subject><t:Start>" + start + "</t:Start><t:End>" + start.substr(0, 11) + "23:00:00Z</t:End>"}});
        json folders = StandardTree();
        folders.push_back({{"id", "calendar-id"}, {"distinguished", "calendar"}, {"name", "Kalender"}});
        Fake->Control("/__mailbox", {{"folders", folders}, {"messages", json::array()}, {"pim", pim}});
    }
    TAppointment StoreAppointment(const std::string& AServerId, bool APending = false)
    {
        TAppointment a;
        a.Id = Core::StableEntityId("exchange-calendar:" + AccountId, AServerId);
        a.CalendarId = Calendar.Id;
        a.ServerId = AServerId;
        a.Subject = AServerId;
        a.StartUtc = Core::TDateTime::Encode(2026, 6, 1, 9);
        a.EndUtc = Core::TDateTime::Encode(2026, 6, 1, 10);
        Calendars->SaveSynchronizedAppointment(a);
        if (APending)
            Operations->QueueSave(a.Id, AccountId, pekAppointment, AServerId, {}, {}, false);
        return a;
    }
    std::set<std::string> StoredServerIds()
    {
        std::set<std::string> ids;
        for (const TAppointment& a : Calendars->GetAppointmentsForCalendar(Calendar.Id, Core::TDateTime::Encode(2026, 1, 1), Core::TDateTime::Encode(2027, 1, 1)))
            ids.insert(a.ServerId);
        return ids;
    }

    TMailCalendar Calendar;
    std::shared_ptr<TSqlitePimOperationRepository> Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    std::shared_ptr<TSqliteCalendarRepository> Calendars = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
};

TEST_F(ExchangeCalendarWindowTest, ACompleteReadRemovesWhatTheServerDeleted)
{
    StoreAppointment("keep");
    StoreAppointment("gone");
    StoreAppointment("edited-here", true);
    SetServer({{"keep", "2026-06-01T09:00:00Z"}, {"new", "2026-06-02T09:00:00Z"}});
    TExchangeSyncRun run = NewRun();
    auto synchronizer = Synchronizer();
    EXPECT_EQ(synchronizer->SynchronizeCalendarWindow(run, Calendar, Core::TDateTime::Encode(2026, 5, 1), Core::TDateTime::Encode(2026, 7, 1), {}), 2);
    EXPECT_EQ(StoredServerIds(), (std::set<std::string> {"keep", "new", "edited-here"}));
    // The run's imported count takes the window's appointments, as the calendar passes count them.
    EXPECT_EQ(synchronizer->LastPimImportedCount(), 2);
}

TEST_F(ExchangeCalendarWindowTest, AnIncompleteReadRemovesNothing)
{
    StoreAppointment("gone");
    // Two items in one hour against a server that answers one per view: the smallest
    // slice stays full, so the read is incomplete.
    SetServer({{"a", "2026-06-01T09:00:00Z"}, {"b", "2026-06-01T09:30:00Z"}});
    Fake->Control("/__config", {{"calendarLimit", 1}});
    TExchangeSyncRun run = NewRun();
    bool complete = true;
    run.Client->GetAppointments(Fake->Url(), AccountId, Calendar.Id, Core::TDateTime::Encode(2026, 6, 1, 9),
        Core::TDateTime::Encode(2026, 6, 1, 11), {}, {}, &complete);
    EXPECT_FALSE(complete);
    Synchronizer()->SynchronizeCalendarWindow(run, Calendar, Core::TDateTime::Encode(2026, 6, 1, 9), Core::TDateTime::Encode(2026, 6, 1, 11), {});
    EXPECT_TRUE(StoredServerIds().contains("gone"));
}

// The account run's calendar pass reads each calendar folder through the window: the
// default calendar's appointment that the server deleted goes, the listed ones stay.
TEST_F(ExchangeCalendarWindowTest, ThePrimaryCalendarPassReadsThroughTheWindow)
{
    Calendar.Id = Calendars->GetDefaultCalendarIdForAccount(AccountId);
    StoreAppointment("gone");
    SetServer({{"keep", "2026-06-01T09:00:00Z"}});
    TExchangeSyncRun run = NewRun();
    run.PimWindowStart = Core::TDateTime::Encode(2026, 5, 1);
    run.PimWindowEnd = Core::TDateTime::Encode(2026, 7, 1);
    auto synchronizer = Synchronizer();
    synchronizer->SynchronizePrimaryCalendars(run);
    EXPECT_EQ(StoredServerIds(), (std::set<std::string> {"keep"}));
}

}
}
