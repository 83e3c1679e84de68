// Reading of appointments, contacts, tasks and notes by the Exchange client against the
// scripted EWS server.

#include "Infrastructure/Ews/EwsClient.h"

#include "Domain/PimEntities.h"
#include "Infrastructure/Net/Tls.h"
#include "FakeEws.h"

#include <gtest/gtest.h>

#include <set>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;
using namespace Velmora::Domain;

// Account is part of the text from which the expected entity ids are derived; Calendar is only
// handed through and must come back as CalendarId.
const Core::TEntityId Account = "0a000000-0000-4000-8000-000000000001";
const Core::TEntityId Calendar = "0a000000-0000-4000-8000-000000000002";

Core::TDateTime Utc(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0, int ASecond = 0)
{
    return Core::TDateTime::Encode(AYear, AMonth, ADay, AHour, AMinute, ASecond);
}

json Folders()
{
    // Five well-known folders get the id "<name>-id", which the items name as their folder, for
    // example "calendar-id". The last folder has no distinguished name and can be addressed by its
    // id alone.
    json folders = json::array();
    for (const char* name : {"calendar", "contacts", "tasks", "notes", "inbox"})
        folders.push_back({{"id", std::string(name) + "-id"}, {"distinguished", name}, {"name", name}});
    folders.push_back({{"id", "AAMkSpecial="}, {"name", "Projekt"}, {"pim", true}});
    return folders;
}

json Item(const std::string& AId, const std::string& AFolder, const std::string& AKind, const std::string& AXml)
{
    // The change key is derived from the id, so a test can expect "ck-master" for the item
    // "master" without setting it.
    return {{"id", AId}, {"folder", AFolder}, {"kind", AKind}, {"changeKey", "ck-" + AId}, {"xml", AXml}};
}

std::string Event(const std::string& AStart, const std::string& AEnd, const std::string& AExtra = {})
{
    // AExtra is inserted as raw XML after the end time, so its text must already be escaped.
    return "<t:Subject>Termin</t:Subject><t:Start>" + AStart + "</t:Start><t:End>" + AEnd + "</t:End>" + AExtra;
}

class EwsPimReadTest : public TFakeEwsTest {
protected:
    void SetUp() override
    {
        // Set before the base class runs its own SetUp, so the address is in place by then. The
        // capitals are deliberate: the contact test expects the owner address in lower case.
        MailboxAddress = "Anna@Example.test";
        TFakeEwsTest::SetUp();
    }
    // A braced list of one item is that item, not an array of it.
    void SetPim(const json& AItems)
    {
        json items = AItems.is_array() ? AItems : json::array({AItems});
        // Replaces the whole mailbox, so items of an earlier call within the same test are gone.
        // The folders are sent along each time, because without them the calendar cannot be found.
        Fake->Control("/__mailbox", {{"folders", Folders()}, {"messages", json::array()}, {"pim", items}});
    }
    std::vector<json> Requests(const std::string& AOperation) { return Fake->Requests(AOperation); }
    // An empty AOwner reads the account's own mailbox. AComplete is optional and receives whether
    // the window was read completely.
    std::vector<TAppointment> Read(Core::TDateTime AFrom, Core::TDateTime ATo, const std::string& AOwner = {}, bool* AComplete = nullptr)
    {
        return Client->GetAppointments(Fake->Url(), Account, Calendar, AFrom, ATo, AOwner, {}, AComplete);
    }
};

bool ReadContains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

TEST_F(EwsPimReadTest, SeriesOccurrencesAndExceptionsArriveWithTheirFields)
{
    std::string attendees = "<t:RequiredAttendees><t:Attendee><t:Mailbox><t:Name>Bert Berg</t:Name><t:EmailAddress>bert@example.test"
                            "</t:EmailAddress></t:Mailbox></t:Attendee><t:Attendee><t:Mailbox><t:Name>CARL@example.test</t:Name>"
                            "<t:EmailAddress>carl@example.test</t:EmailAddress></t:Mailbox></t:Attendee><t:Attendee><t:Mailbox>"
                            "<t:Name>Ohne Adresse</t:Name></t:Mailbox></t:Attendee></t:RequiredAttendees>";
    // The master also carries values that need correcting: interval 0 and 0 occurrences must both
    // arrive as 1, and the empty JoinUrl must give way to NetShowUrl. The body is escaped twice:
    // XML decoding gives "<p>Agenda &amp; Ziele</p>", and removing the HTML leaves "Agenda &
    // Ziele".
    std::string master = Event("2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z",
        "<t:Body BodyType=\"HTML\">&lt;p&gt;Agenda &amp;amp; Ziele&lt;/p&gt;</t:Body><t:Categories><t:String>Rot</t:String><t:String>Blau</t:String>"
        "</t:Categories><t:Importance>High</t:Importance><t:ReminderIsSet>false</t:ReminderIsSet><t:ReminderMinutesBeforeStart>15"
        "</t:ReminderMinutesBeforeStart><t:UID>uid-1</t:UID><t:LegacyFreeBusyStatus>OOF</t:LegacyFreeBusyStatus><t:Location>Raum 1</t:Location>"
        "<t:IsMeeting>true</t:IsMeeting><t:CalendarItemType>RecurringMaster</t:CalendarItemType><t:Organizer><t:Mailbox><t:Name>Anna</t:Name>"
        "<t:EmailAddress>anna@example.test</t:EmailAddress></t:Mailbox></t:Organizer>"
        + attendees
        + "<t:Recurrence><t:WeeklyRecurrence><t:Interval>0</t:Interval><t:DaysOfWeek>Monday Wednesday</t:DaysOfWeek>"
          "</t:WeeklyRecurrence><t:NumberedRecurrence><t:StartDate>2026-03-02</t:StartDate><t:NumberOfOccurrences>0</t:NumberOfOccurrences>"
          "</t:NumberedRecurrence></t:Recurrence><t:StartTimeZone Id=\"W. Europe Standard Time\"/><t:AllowNewTimeProposal>true"
          "</t:AllowNewTimeProposal><t:Sensitivity>Private</t:Sensitivity><t:JoinUrl></t:JoinUrl><t:NetShowUrl>https://meet.example/1"
          "</t:NetShowUrl>");
    // An occurrence without an OriginalStart; its own start must stand in for it.
    std::string occurrence = Event("2026-03-04T09:00:00Z", "2026-03-04T10:00:00Z",
        "<t:CalendarItemType>Occurrence</t:CalendarItemType><t:RecurringMasterId Id=\"master\"/>");
    // The exception was moved from 9 to 11 o'clock, so OriginalStart differs from Start. It names
    // its master through RecurringMasterItemId, the occurrence through RecurringMasterId; both
    // spellings must lead to the same series.
    std::string exception = Event("2026-03-09T11:00:00Z", "2026-03-09T12:00:00Z",
        "<t:CalendarItemType>Exception</t:CalendarItemType><t:OriginalStart>2026-03-09T09:00:00Z</t:OriginalStart>"
        "<t:RecurringMasterItemId Id=\"master\"/>");
    SetPim({Item("master", "calendar-id", "CalendarItem", master), Item("occ", "calendar-id", "CalendarItem", occurrence),
        Item("exc", "calendar-id", "CalendarItem", exception)});

    std::vector<TAppointment> read = Read(Utc(2026, 3, 1), Utc(2026, 4, 1));
    ASSERT_EQ(read.size(), 3u);
    const TAppointment& m = read[0];
    EXPECT_EQ(m.ServerId, "master");
    EXPECT_EQ(m.ChangeKey, "ck-master");
    // The entity id is computed from the account and the server id, so reading the same item again
    // gives the same id.
    EXPECT_EQ(m.Id, Core::StableEntityId("exchange-calendar:" + Account, "master"));
    // The master points to itself, which lets master, occurrences and exceptions be grouped by one
    // field.
    EXPECT_EQ(m.SeriesMasterId, m.Id);
    EXPECT_EQ(m.CalendarId, Calendar);
    EXPECT_EQ(m.StartUtc, Utc(2026, 3, 2, 9));
    EXPECT_EQ(m.Recurrence, rkWeekly);
    EXPECT_EQ(m.RecurrenceInterval, 1);
    EXPECT_EQ(m.RecurrenceDaysOfWeek, "Monday,Wednesday");
    EXPECT_EQ(m.RecurrenceRange, rrkNumbered);
    EXPECT_EQ(m.RecurrenceCount, 1);
    // The body comes as text (the type the save writes back), without the markup.
    EXPECT_EQ(m.Body, "Agenda & Ziele");
    EXPECT_EQ(m.Categories, "Rot; Blau");
    EXPECT_EQ(m.Priority, mpHigh);
    // The minutes are kept although ReminderIsSet is false.
    EXPECT_EQ(m.ReminderMinutes, 15);
    EXPECT_EQ(m.ShowAs, csaOutOfOffice);
    EXPECT_EQ(m.ICalUid, "uid-1");
    EXPECT_TRUE(m.IsMeeting);
    EXPECT_TRUE(m.IsPrivate);
    EXPECT_TRUE(m.AllowNewTimeProposal);
    EXPECT_FALSE(m.IsOccurrence);
    EXPECT_EQ(m.OrganizerAddress, "anna@example.test");
    EXPECT_EQ(m.RequiredAttendees, "Bert Berg <bert@example.test>; carl@example.test");
    EXPECT_EQ(m.StartTimeZone, "W. Europe Standard Time");
    EXPECT_EQ(m.OnlineMeetingUrl, "https://meet.example/1");

    EXPECT_TRUE(read[1].IsOccurrence);
    EXPECT_EQ(read[1].SeriesMasterId, m.Id);
    EXPECT_EQ(read[1].OriginalStartUtc, read[1].StartUtc);
    EXPECT_TRUE(read[2].IsOccurrence);
    EXPECT_EQ(read[2].SeriesMasterId, m.Id);
    EXPECT_EQ(read[2].OriginalStartUtc, Utc(2026, 3, 9, 9));

    // The view limits the answer to 1000 entries and carries the window in UTC with milliseconds.
    // The request must also ask for a text body.
    std::string body = Requests("FindItem")[0]["body"];
    EXPECT_TRUE(ReadContains(body, "<m:CalendarView MaxEntriesReturned=\"1000\" StartDate=\"2026-03-01T00:00:00.000Z\" "
                               "EndDate=\"2026-04-01T00:00:00.000Z\" />"));
    EXPECT_TRUE(ReadContains(body, "<t:BaseShape>AllProperties</t:BaseShape><t:BodyType>Text</t:BodyType>"));
}

// A slice covers at most 8760 hours, that is 365 days. Exactly one slice needs one request, a
// single second more needs a second one, and three times the length needs three.
TEST_F(EwsPimReadTest, WindowsAreReadInYearSlices)
{
    SetPim(json::array());
    struct {
        Core::TDateTime End;
        size_t Requests;
    } cases[] = {{Utc(2026, 1, 1).AddHours(8760), 1}, {Utc(2026, 1, 1).AddHours(8760).AddSeconds(1), 2}, {Utc(2026, 1, 1).AddHours(3 * 8760), 3}};
    for (const auto& c : cases) {
        // The reset empties the request log, so each case counts only its own requests. The
        // mailbox is set up again afterwards.
        Fake->Control("/__reset");
        SetPim(json::array());
        Read(Utc(2026, 1, 1), c.End);
        std::vector<json> requests = Requests("FindItem");
        ASSERT_EQ(requests.size(), c.Requests);
        // The last slice must stop at the requested end and not run on to a full year.
        EXPECT_TRUE(ReadContains(requests.back()["body"], "EndDate=\"" + c.End.ToIso8601() + "\""));
    }
    // The log still holds the three requests of the last case. The second must start exactly where
    // the first ended, 8760 hours after the start, so no gap opens between slices.
    EXPECT_TRUE(ReadContains(Requests("FindItem")[1]["body"], "StartDate=\"" + Utc(2026, 1, 1).AddHours(8760).ToIso8601() + "\""));
    // A window of zero length is refused with an exception instead of giving an empty list.
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>([&] { Read(Utc(2026, 1, 2), Utc(2026, 1, 2)); }),
        "Das Ende des Kalenderzeitraums muss nach dem Anfang liegen.");
}

TEST_F(EwsPimReadTest, AFullSliceIsSplitUntilEveryItemIsRead)
{
    // 1,200 appointments in one year: the first view returns the server's limit of 1,000,
    // so the slice is halved until each half comes back complete.
    json items = json::array();
    for (int i = 0; i < 1200; ++i) {
        // One appointment every 420 minutes, or 7 hours: the last, number 1199, starts 8393 hours
        // after the first and so still lies in 2026. The halves of the year hold 625 and 575 of
        // them, both below the limit of 1000.
        Core::TDateTime start = Utc(2026, 1, 1, 8).AddMinutes(i * 420);
        items.push_back(Item("e" + std::to_string(i), "calendar-id", "CalendarItem", Event(start.ToIso8601(), start.AddMinutes(30).ToIso8601())));
    }
    SetPim(items);
    bool complete = false;
    std::vector<TAppointment> read = Read(Utc(2026, 1, 1), Utc(2027, 1, 1), {}, &complete);
    EXPECT_TRUE(complete);
    // Counting distinct ids shows that no appointment is missing, even if one were delivered by
    // both halves.
    std::set<std::string> ids;
    for (const TAppointment& a : read)
        ids.insert(a.ServerId);
    EXPECT_EQ(ids.size(), 1200u);
    // One request for the full year that hits the limit, then one for each half.
    EXPECT_EQ(Requests("FindItem").size(), 3u);
}

TEST_F(EwsPimReadTest, ItemsWithoutAValidSpanOrIdAreSkipped)
{
    // Three of the four are dropped: "same" ends when it starts, "bad-end" has an end that is no
    // date, and the last has no id. An unreadable start alone is no reason to skip, so "no-start"
    // stays.
    SetPim({Item("same", "calendar-id", "CalendarItem", Event("2026-05-01T10:00:00Z", "2026-05-01T10:00:00Z")),
        Item("bad-end", "calendar-id", "CalendarItem", "<t:Start>2026-05-01T10:00:00Z</t:Start><t:End>morgen</t:End>"),
        Item("no-start", "calendar-id", "CalendarItem", "<t:Start>heute</t:Start><t:End>2026-05-01T11:00:00Z</t:End>"),
        Item("", "calendar-id", "CalendarItem", Event("2026-05-01T10:00:00Z", "2026-05-01T11:00:00Z"))});
    std::vector<TAppointment> read = Read(Utc(2026, 5, 1), Utc(2026, 5, 2));
    std::vector<std::string> ids;
    for (const TAppointment& a : read)
        ids.push_back(a.ServerId);
    ASSERT_EQ(ids, (std::vector<std::string> {"no-start"}));
    // The unreadable start is passed on as no date, so code that uses these appointments must
    // expect an empty StartUtc.
    EXPECT_TRUE(read[0].StartUtc.IsNone());
}

TEST_F(EwsPimReadTest, AnotherMailboxGivesOtherIdsAndAFolderReference)
{
    SetPim({Item("x1", "calendar-id", "CalendarItem", Event("2026-05-01T10:00:00Z", "2026-05-01T11:00:00Z"))});
    std::vector<TAppointment> own = Read(Utc(2026, 5, 1), Utc(2026, 5, 2));
    // The owner is given with blanks and capitals; it must be trimmed and put into lower case
    // before it goes into the id and the request. Otherwise the same mailbox written differently
    // would yield different ids.
    std::vector<TAppointment> shared = Read(Utc(2026, 5, 1), Utc(2026, 5, 2), " Chef@Example.test ");
    ASSERT_EQ(shared.size(), 1u);
    // The owner's address is part of the id's scope, so the same server id in two mailboxes gives
    // two different entities.
    EXPECT_EQ(shared[0].Id, Core::StableEntityId("exchange-calendar:" + Account + ":chef@example.test", "x1"));
    EXPECT_NE(shared[0].Id, own[0].Id);
    // Index 1 is the shared read, since the read of the own mailbox came first.
    EXPECT_TRUE(ReadContains(Requests("FindItem")[1]["body"], "<t:EmailAddress>chef@example.test</t:EmailAddress>"));

    // A mailbox without folders makes the server answer with an error, whose code must show up in
    // the message next to the folder's name.
    Fake->Control("/__mailbox", {{"folders", json::array()}, {"messages", json::array()}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Read(Utc(2026, 5, 1), Utc(2026, 5, 2)); }),
        "Exchange konnte den Ordner calendar nicht lesen (ErrorFolderNotFound).");
}

TEST_F(EwsPimReadTest, RecurrencePatternsAndRanges)
{
    // Each case mixes a pattern with a missing or unreadable value. The first has no interval, a
    // month in lower case and an end date with a trailing Z. The second has an unknown month,
    // which becomes 0. The third has the interval "x" and no range at all, which counts as no end.
    struct {
        std::string Xml;
        TRecurrenceKind Kind;
        int32_t Month;
        TRecurrenceWeekIndex Index;
        TRecurrenceRangeKind Range;
    } cases[] = {
        {"<t:AbsoluteYearlyRecurrence><t:DayOfMonth>24</t:DayOfMonth><t:Month>december</t:Month></t:AbsoluteYearlyRecurrence>"
         "<t:EndDateRecurrence><t:StartDate>2026-01-01</t:StartDate><t:EndDate>2030-12-24Z</t:EndDate></t:EndDateRecurrence>",
            rkYearly, 12, rwiFirst, rrkEndDate},
        {"<t:RelativeYearlyRecurrence><t:DaysOfWeek>Friday</t:DaysOfWeek><t:DayOfWeekIndex>Last</t:DayOfWeekIndex><t:Month>Brumaire</t:Month>"
         "</t:RelativeYearlyRecurrence><t:NoEndRecurrence><t:StartDate>2026-01-01</t:StartDate></t:NoEndRecurrence>",
            rkRelativeYearly, 0, rwiLast, rrkNoEnd},
        {"<t:RelativeMonthlyRecurrence><t:Interval>x</t:Interval><t:DaysOfWeek>Tuesday</t:DaysOfWeek><t:DayOfWeekIndex>Third"
         "</t:DayOfWeekIndex></t:RelativeMonthlyRecurrence>",
            rkRelativeMonthly, 0, rwiThird, rrkNoEnd},
        // A task's regeneration pattern alone is no recurrence.
        {"<t:DailyRegeneration><t:Interval>2</t:Interval></t:DailyRegeneration><t:NumberedRecurrence><t:NumberOfOccurrences>4"
         "</t:NumberOfOccurrences></t:NumberedRecurrence>",
            rkNone, 0, rwiFirst, rrkNoEnd},
    };
    for (const auto& c : cases) {
        // All cases share the same appointment and differ only in the content of Recurrence, so
        // the failure message prints that XML.
        SetPim({Item("r", "calendar-id", "CalendarItem", Event("2026-01-01T10:00:00Z", "2026-01-01T11:00:00Z", "<t:Recurrence>" + c.Xml + "</t:Recurrence>"))});
        std::vector<TAppointment> read = Read(Utc(2026, 1, 1), Utc(2026, 1, 2));
        ASSERT_EQ(read.size(), 1u) << c.Xml;
        EXPECT_EQ(read[0].Recurrence, c.Kind) << c.Xml;
        EXPECT_EQ(read[0].RecurrenceMonth, c.Month) << c.Xml;
        EXPECT_EQ(read[0].RecurrenceWeekIndex, c.Index) << c.Xml;
        EXPECT_EQ(read[0].RecurrenceRange, c.Range) << c.Xml;
        // The interval is 1 in every case: it is missing, unreadable, or, for the regeneration
        // pattern with its 2, ignored together with its numbered range.
        EXPECT_EQ(read[0].RecurrenceInterval, 1) << c.Xml;
    }
}

TEST_F(EwsPimReadTest, IdentityIsResolvedFromTheWindowAroundToday)
{
    // The search window depends on the current time, so the dates are relative to now: 3 days
    // ahead lies inside it, 400 days ahead outside.
    Core::TDateTime soon = Core::TDateTime::Now().AddDays(3);
    Core::TDateTime far = Core::TDateTime::Now().AddDays(400);
    SetPim({Item("near", "calendar-id", "CalendarItem", Event(soon.ToIso8601(), soon.AddHours(1).ToIso8601())),
        Item("far", "calendar-id", "CalendarItem", Event(far.ToIso8601(), far.AddHours(1).ToIso8601()))});
    TAppointment known;
    // An appointment that already has its server id needs no lookup, which the empty request log
    // confirms. That check must come before the next lookup, because that one does send a
    // FindItem.
    known.ServerId = "given";
    EXPECT_TRUE(Client->TryResolveAppointmentIdentity(Fake->Url(), Account, Calendar, known, {}));
    EXPECT_TRUE(Requests("FindItem").empty());

    TAppointment near;
    // Only the entity id is known. Since it cannot be turned back into a server id, the match is
    // found by reading the window and comparing ids; server id and change key are then filled in.
    near.Id = Core::StableEntityId("exchange-calendar:" + Account, "near");
    EXPECT_TRUE(Client->TryResolveAppointmentIdentity(Fake->Url(), Account, Calendar, near, {}));
    EXPECT_EQ(near.ServerId, "near");
    EXPECT_EQ(near.ChangeKey, "ck-near");
    TAppointment outside;
    outside.Id = Core::StableEntityId("exchange-calendar:" + Account, "far");
    EXPECT_FALSE(Client->TryResolveAppointmentIdentity(Fake->Url(), Account, Calendar, outside, {}));
    // A failed lookup must leave the appointment without a server id.
    EXPECT_TRUE(outside.ServerId.empty());
}

// ---- Contacts, tasks and notes

json Contacts(int ACount)
{
    // ACount contacts with the ids c0, c1 and so on, each with a display name only.
    json items = json::array();
    for (int i = 0; i < ACount; ++i)
        items.push_back(Item("c" + std::to_string(i), "contacts-id", "Contact", "<t:DisplayName>K " + std::to_string(i) + "</t:DisplayName>"));
    return items;
}

TEST_F(EwsPimReadTest, ContactsArriveWithTheirFieldsAndAddressParts)
{
    // Some gaps and oddities are intended: there is no EmailAddress2, so the third address must
    // not move up, and the Exchange certificates contain one value with blanks around it and one
    // empty element.
    std::string xml = "<t:Body BodyType=\"HTML\">&lt;b&gt;Kunde&lt;/b&gt;</t:Body><t:Categories><t:String>VIP</t:String></t:Categories>"
                      "<t:FileAs>Berg, Bert</t:FileAs><t:DisplayName>Bert Berg</t:DisplayName><t:GivenName>Bert</t:GivenName>"
                      "<t:CompanyName>Firma</t:CompanyName><t:EmailAddresses><t:Entry Key=\"EmailAddress1\">bert@example.test</t:Entry>"
                      "<t:Entry Key=\"EmailAddress3\">b3@example.test</t:Entry></t:EmailAddresses><t:PhysicalAddresses>"
                      "<t:Entry Key=\"Business\"><t:Street>Hauptstr. 1</t:Street><t:City>Berlin</t:City><t:CountryOrRegion>Deutschland"
                      "</t:CountryOrRegion><t:PostalCode>10115</t:PostalCode></t:Entry></t:PhysicalAddresses><t:PhoneNumbers>"
                      "<t:Entry Key=\"MobilePhone\">0170 1</t:Entry><t:Entry Key=\"BusinessFax\">030 2</t:Entry></t:PhoneNumbers>"
                      "<t:Birthday>1980-02-03T00:00:00Z</t:Birthday><t:ImAddresses><t:Entry Key=\"ImAddress1\">sip:bert</t:Entry></t:ImAddresses>"
                      "<t:Surname>Berg</t:Surname><t:HasPicture>true</t:HasPicture><t:UserSMIMECertificate><t:Base64Binary>QUJD</t:Base64Binary>"
                      "</t:UserSMIMECertificate><t:MSExchangeCertificate><t:Base64Binary> REVG </t:Base64Binary><t:Base64Binary/>"
                      "</t:MSExchangeCertificate>";
    // The distribution list lies in the same folder but is no contact, so two of the three items
    // are expected.
    json items = {Item("bert", "contacts-id", "Contact", xml), Item("list", "contacts-id", "DistributionList", "<t:DisplayName>Team</t:DisplayName>"),
        Item("plain", "contacts-id", "Contact", "<t:DisplayName>Ohne</t:DisplayName><t:HasPicture>false</t:HasPicture>")};
    SetPim(items);
    std::vector<TContact> read = Client->GetContacts(Fake->Url(), Account, 0, {}, {}, {});
    ASSERT_EQ(read.size(), 2u);
    const TContact& c = read[0];
    EXPECT_EQ(c.Id, Core::StableEntityId("exchange-contact:" + Account, "bert"));
    EXPECT_EQ(c.OwnerAddress, "anna@example.test");
    // Without a display name for the owner, the address takes its place.
    EXPECT_EQ(c.OwnerDisplayName, "anna@example.test");
    EXPECT_FALSE(c.IsShared);
    EXPECT_EQ(c.Email1, "bert@example.test");
    EXPECT_EQ(c.Email3, "b3@example.test");
    EXPECT_EQ(c.PhoneMobile, "0170 1");
    EXPECT_EQ(c.FaxBusiness, "030 2");
    // The parts are joined line by line in the order street, city, country, postal code.
    EXPECT_EQ(c.PostalAddress, "Hauptstr. 1\nBerlin\nDeutschland\n10115");
    EXPECT_EQ(c.Birthday, Utc(1980, 2, 3));
    EXPECT_EQ(c.InstantMessagingAddress, "sip:bert");
    // The listing only tells that a picture exists. The contact therefore gets a fixed marker as
    // its photo id and the change key as ETag; without a picture both stay empty.
    EXPECT_EQ(c.PhotoServerId, "ews-contact-photo-pending");
    EXPECT_EQ(c.PhotoETag, "ck-bert");
    // Certificates from both elements end up in one JSON array, trimmed and without the empty
    // entry. A contact without certificates gets "[]", not an empty string.
    EXPECT_EQ(c.CertificatesJson, "[\"QUJD\",\"REVG\"]");
    EXPECT_EQ(c.Notes, "Kunde");
    EXPECT_EQ(c.Categories, "VIP");
    EXPECT_TRUE(read[1].PhotoServerId.empty());
    EXPECT_TRUE(read[1].PhotoETag.empty());
    EXPECT_EQ(read[1].CertificatesJson, "[]");

    std::vector<TContact> shared = Client->GetContacts(Fake->Url(), Account, 0, " Chef@Example.test ", " Chef ", "contacts-id");
    // Owner and folder both enter the id's scope, so "bert" read this way is a different entity
    // from the "bert" above.
    EXPECT_EQ(shared[0].Id, Core::StableEntityId("exchange-contact:" + Account + "|chef@example.test|folder:contacts-id", "bert"));
    EXPECT_EQ(shared[0].OwnerDisplayName, "Chef");
    EXPECT_TRUE(shared[0].IsShared);
    // Contacts from another mailbox are marked as shared and read-only.
    EXPECT_TRUE(shared[0].IsReadOnly);
}

TEST_F(EwsPimReadTest, ContactsArePagedUpToTheMaximum)
{
    SetPim(Contacts(320));
    // A maximum of 300 is split into a page of 250 and one of 50, so the last request asks only
    // for what is still wanted. A maximum of 0 means no limit and reads all 320.
    EXPECT_EQ(Client->GetContacts(Fake->Url(), Account, 300, {}, {}, {}).size(), 300u);
    std::vector<json> pages = Requests("FindItem");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(ReadContains(pages[0]["body"], "MaxEntriesReturned=\"250\" Offset=\"0\""));
    EXPECT_TRUE(ReadContains(pages[1]["body"], "MaxEntriesReturned=\"50\" Offset=\"250\""));
    EXPECT_EQ(Client->GetContacts(Fake->Url(), Account, 0, {}, {}, {}).size(), 320u);

    // If the server leaves out the paging offset, the client must work out the next position
    // itself and still get all 320.
    Fake->Control("/__config", {{"omitPagingOffset", true}});
    EXPECT_EQ(Client->GetContacts(Fake->Url(), Account, 0, {}, {}, {}).size(), 320u);
    // An offset that stays at 0 would fetch the first page over and over. The client has to notice
    // the lack of progress and throw instead of looping or returning a partial list.
    Fake->Control("/__config", {{"omitPagingOffset", false}, {"pimPagingOffset", 0}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Client->GetContacts(Fake->Url(), Account, 0, {}, {}, {}); }),
        "Exchange konnte Kontakte nicht vollständig paginieren.");
}

TEST_F(EwsPimReadTest, TasksKeepTheServersPercentage)
{
    struct {
        const char* Percent;
        int32_t Expected;
    } cases[] = {{"1", 1}, {"0.5", 0}, {"1.5", 2}, {"50", 50}, {"150", 100}, {"-5", 0}, {"abc", 0}};
    json items = json::array();
    for (size_t i = 0; i < std::size(cases); ++i)
        items.push_back(Item("t" + std::to_string(i), "tasks-id", "Task",
            std::string("<t:Subject>A</t:Subject><t:PercentComplete>") + cases[i].Percent + "</t:PercentComplete>"));
    // Follows directly after the percentage cases, so its index is std::size(cases). The negative
    // TotalWork must come back as 0, while ActualWork keeps its 45.
    items.push_back(Item("full", "tasks-id", "Task",
        "<t:Subject>Bericht</t:Subject><t:Importance>Low</t:Importance><t:Companies><t:String>Acme</t:String><t:String>Beta AG</t:String>"
        "</t:Companies><t:DelegationState>Owned</t:DelegationState><t:DueDate>2026-06-01T00:00:00Z</t:DueDate><t:Status>WaitingOnOthers"
        "</t:Status><t:TotalWork>-3</t:TotalWork><t:ActualWork>45</t:ActualWork><t:StartDate>2026-05-04T00:00:00Z</t:StartDate>"
        "<t:Recurrence><t:WeeklyRecurrence><t:Interval>2</t:Interval><t:DaysOfWeek>Monday</t:DaysOfWeek></t:WeeklyRecurrence>"
        "<t:NoEndRecurrence><t:StartDate>2026-05-04</t:StartDate></t:NoEndRecurrence></t:Recurrence>"));
    items.push_back(Item("new", "tasks-id", "Task", "<t:Subject>B</t:Subject><t:DelegationState>OwnNew</t:DelegationState>"));
    SetPim(items);
    std::vector<TMailTask> read = Client->GetTasks(Fake->Url(), Account, 0, {}, {}, {});
    // The percentage cases plus "full" and "new". The checks below go by index and rely on the
    // order of the mailbox being kept.
    ASSERT_EQ(read.size(), std::size(cases) + 2);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(read[i].PercentComplete, cases[i].Expected) << cases[i].Percent;
    const TMailTask& t = read[std::size(cases)];
    // Companies are joined with a bare semicolon, unlike the categories of an appointment, which
    // get a blank after it.
    EXPECT_EQ(t.Companies, "Acme;Beta AG");
    // The state Owned means that acceptance is still pending, while OwnNew is a task that was
    // never assigned to anyone.
    EXPECT_EQ(t.AssignmentState, tasWaitingForAcceptance);
    EXPECT_EQ(t.State, tsWaiting);
    EXPECT_EQ(t.Priority, mpLow);
    EXPECT_EQ(t.TotalWorkMinutes, 0);
    EXPECT_EQ(t.ActualWorkMinutes, 45);
    EXPECT_EQ(t.DueUtc, Utc(2026, 6, 1));
    EXPECT_EQ(t.Recurrence, rkWeekly);
    EXPECT_EQ(t.RecurrenceInterval, 2);
    EXPECT_EQ(t.RecurrenceDaysOfWeek, "Monday");
    EXPECT_EQ(read.back().AssignmentState, tasNotAssigned);
    EXPECT_EQ(t.Id, Core::StableEntityId("exchange-task:" + Account, "full"));
}

TEST_F(EwsPimReadTest, NotesAreListedThenReadInBatches)
{
    // A template for the colour property: the percent sign stands for the property id and the
    // dollar sign for the value.
    std::string colour = "<t:ExtendedProperty><t:ExtendedFieldURI PropertySetId=\"0006200e-0000-0000-c000-000000000046\" PropertyId=\"%\" "
                         "PropertyType=\"Integer\"/><t:Value>$</t:Value></t:ExtendedProperty>";
    auto withColour = [&](const std::string& AId, const std::string& AValue) {
        // Works on a copy, so the template keeps its placeholders for the next call.
        std::string xml = colour;
        xml.replace(xml.find('%'), 1, AId);
        xml.replace(xml.find('$'), 1, AValue);
        return xml;
    };
    // The property id comes once as decimal 35584 and once as 0x8B00, which is the same number,
    // and both must be recognised. The item class is compared without regard to case; IPM.Note is
    // no sticky note and drops out, while a missing class is accepted.
    json items = {Item("n1", "notes-id", "Message",
                      "<t:ItemClass>IPM.StickyNote</t:ItemClass><t:Subject>Blau</t:Subject><t:Body BodyType=\"Text\">Text</t:Body>"
                      "<t:DateTimeCreated>2026-01-01T08:00:00Z</t:DateTimeCreated><t:LastModifiedTime>2026-01-02T08:00:00Z</t:LastModifiedTime>"
                          + withColour("35584", "0")),
        Item("n2", "notes-id", "Message", "<t:ItemClass>ipm.stickynote</t:ItemClass><t:LastModifiedTime>2026-01-03T08:00:00Z</t:LastModifiedTime>" + withColour("0x8B00", "1")),
        Item("n3", "notes-id", "Message", "<t:ItemClass>IPM.Note</t:ItemClass>"),
        Item("n4", "notes-id", "Message", "<t:Subject>Ohne Klasse</t:Subject>" + withColour("35584", "7"))};
    // Sixty more notes bring the list to 64 ids, too many for a single GetItem. Without n3, 63
    // notes remain.
    for (int i = 0; i < 60; ++i)
        items.push_back(Item("m" + std::to_string(i), "notes-id", "Message", "<t:ItemClass>IPM.StickyNote</t:ItemClass>"));
    SetPim(items);
    std::vector<TNote> read = Client->GetNotes(Fake->Url(), Account, 0, {}, {}, {});
    ASSERT_EQ(read.size(), 63u);
    EXPECT_EQ(read[0].Color, 0xFFBFE3FFu);
    EXPECT_EQ(read[0].CreatedUtc, Utc(2026, 1, 1, 8));
    EXPECT_EQ(read[1].Color, 0xFFCDEFC4u);
    // Without a creation time, the time of the last change takes its place.
    EXPECT_EQ(read[1].CreatedUtc, Utc(2026, 1, 3, 8));
    // With n3 left out, n4 moves up to index 2.
    EXPECT_EQ(read[2].Subject, "Ohne Klasse");
    EXPECT_EQ(read[2].Color, 0xFFFFF49Au);
    EXPECT_EQ(read[0].Id, Core::StableEntityId("exchange-note:" + Account, "n1"));
    std::vector<json> batches = Requests("GetItem");
    // All 64 ids are fetched in two requests, because the class is known only after the items
    // themselves have been read.
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_TRUE(ReadContains(batches[0]["body"], "<t:BodyType>Text</t:BodyType>"));
    // The listing asks for ids only, in a sorted order; the contents come from GetItem.
    EXPECT_TRUE(ReadContains(Requests("FindItem")[0]["body"], "<t:BaseShape>IdOnly</t:BaseShape>"));
    EXPECT_TRUE(ReadContains(Requests("FindItem")[0]["body"], "<m:SortOrder>"));

    std::vector<TNote> inFolder = Client->GetNotes(Fake->Url(), Account, 1, {}, {}, "notes-id");
    ASSERT_EQ(inFolder.size(), 1u);
    // No owner is given but a folder is, so the owner's place between the two bars stays empty.
    // The folder alone already makes the id differ from that of the default read.
    EXPECT_EQ(inFolder[0].Id, Core::StableEntityId("exchange-note:" + Account + "||folder:notes-id", "n1"));
}

}
}
