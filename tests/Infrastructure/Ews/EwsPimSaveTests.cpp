// Saving of appointments, contacts, tasks and notes by the Exchange client against the
// scripted EWS server, which checks new items against the EWS schema order and applies
// updates field by field, so that round trips show what reaches the server.

#include "Infrastructure/Ews/EwsClient.h"

#include "Domain/PimEntities.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Ews/EwsReaders.h"
#include "Infrastructure/Net/Tls.h"
#include "FakeEws.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;
using namespace Velmora::Domain;

// Handed to the Get calls that read items back; the Save calls do not take an account.
const Core::TEntityId SaveAccount = "0a000000-0000-4000-8000-000000000001";

// The hour defaults to midnight, which the birthday and the task's due date below use.
Core::TDateTime SaveUtc(int AYear, int AMonth, int ADay, int AHour = 0) { return Core::TDateTime::Encode(AYear, AMonth, ADay, AHour); }

// A plain substring match that knows nothing of XML. A check for absence therefore covers opening
// tags, closing tags and text alike, and holds only while the spelling matches what the client
// writes.
bool SaveContains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

// Gives each folder an id made of its name plus "-id" beside its distinguished name. Tests can
// thus address the calendar as "calendar" or "calendar-id", while seeded items name their folder
// by id.
json SaveFolders()
{
    json folders = json::array();
    for (const char* name : {"calendar", "contacts", "tasks", "notes", "inbox"})
        folders.push_back({{"id", std::string(name) + "-id"}, {"distinguished", name}, {"name", name}});
    return folders;
}

// Fake and Client come from the base fixture. Each test starts with the five folders and no items,
// then seeds what it needs through SetPim, acts through Client and checks either the stored item
// or the recorded request bodies.
class EwsPimSaveTest : public TFakeEwsTest {
protected:
    void SetUp() override
    {
        // The base goes first because SetPim already talks to Fake.
        TFakeEwsTest::SetUp();
        SetPim(json::array());
    }
    // Puts a whole mailbox in place rather than adding to it, so a call in the middle of a test
    // also clears what earlier saves left behind.
    void SetPim(json AItems)
    {
        // A braced list of name and value pairs becomes one JSON object, not an array. Wrapping it
        // lets a test pass a single item without an extra pair of braces.
        if (!AItems.is_array())
            AItems = json::array({AItems});
        Fake->Control("/__mailbox", {{"folders", SaveFolders()}, {"messages", json::array()}, {"pim", AItems}});
    }
    // An id the fake does not hold gives a null value, which the deletion check for notes relies
    // on.
    json ServerItem(const std::string& AId) { return Fake->PimItem(AId); }
    // The bodies come in the order sent, so back() is the latest request of that operation and an
    // index picks an earlier one.
    std::vector<std::string> Bodies(const std::string& AOperation) { return Fake->Bodies(AOperation); }
    // A valid appointment of one hour, from 9 to 10 UTC. Both time zones are cleared so that no
    // zone element is written unless a test sets one.
    TAppointment Appointment()
    {
        TAppointment a;
        a.Subject = "Planung";
        a.StartUtc = SaveUtc(2026, 4, 1, 9);
        a.EndUtc = SaveUtc(2026, 4, 1, 10);
        a.StartTimeZone.clear();
        a.EndTimeZone.clear();
        return a;
    }
};

// ---- Appointments

TEST_F(EwsPimSaveTest, NewAppointmentsFollowTheSchemaOrder)
{
    TAppointment plain = Appointment();
    // Saving writes the new id and change key back into the appointment passed in, which is why
    // each case needs a variable of its own.
    Client->SaveAppointment(Fake->Url(), plain, "calendar");
    ASSERT_FALSE(plain.ServerId.empty());
    EXPECT_EQ(plain.ChangeKey, "ck-1");
    std::string xml = ServerItem(plain.ServerId)["xml"];
    // Fields without a value must be left out altogether, not sent as empty elements.
    for (const char* absent : {"Categories", "RequiredAttendees", "Recurrence", "StartTimeZone"})
        EXPECT_FALSE(SaveContains(xml, absent)) << absent;
    EXPECT_TRUE(SaveContains(xml, "AllowNewTimeProposal>true<"));

    TAppointment full = Appointment();
    // The ampersand has to be escaped in the request, or the envelope would no longer be
    // well-formed XML.
    full.Categories = "Rot; Blau&Grün";
    full.RequiredAttendees = "Bert Berg <bert@example.test>; carl@example.test";
    full.ResourceAttendees = "raum@example.test";
    full.IsMeeting = true;
    full.Recurrence = rkWeekly;
    // Lower-case days separated by semicolons must come out as schema names separated by blanks:
    // "monday;friday" turns into "Monday Friday".
    full.RecurrenceDaysOfWeek = "monday;friday";
    // The record holds an IANA zone name, while the request must carry the Windows name, here "W.
    // Europe Standard Time".
    full.StartTimeZone = "Europe/Berlin";
    full.EndTimeZone = "Europe/Berlin";
    // A negative value stands for no reminder. It must give ReminderIsSet false with 0 minutes,
    // since -5 itself must not reach the server.
    full.ReminderMinutes = -5;
    // Uses the folder's id where the first save used the distinguished name, so both ways of
    // addressing a folder are covered.
    Client->SaveAppointment(Fake->Url(), full, "calendar-id");
    json item = ServerItem(full.ServerId);
    EXPECT_EQ(item["invitations"], "SendToAllAndSaveCopy");
    xml = item["xml"];
    EXPECT_TRUE(SaveContains(xml, "<t:EmailAddress>bert@example.test</t:EmailAddress>"));
    EXPECT_TRUE(SaveContains(xml, "<t:DaysOfWeek>Monday Friday</t:DaysOfWeek>"));
    EXPECT_TRUE(SaveContains(xml, "Id=\"W. Europe Standard Time\""));
    EXPECT_TRUE(SaveContains(xml, "<t:ReminderIsSet>false</t:ReminderIsSet><t:ReminderMinutesBeforeStart>0<"));

    // Invitations go out only if the record is a meeting and has at least one attendee. The first
    // row fails on the flag, the second on an attendee text of blanks only, and the third meets
    // both.
    struct {
        bool IsMeeting;
        std::string Attendees;
        const char* Mode;
    } modes[] = {{false, "bert@example.test", "SendToNone"}, {true, "  ", "SendToNone"}, {true, "bert@example.test", "SendToAllAndSaveCopy"}};
    for (const auto& m : modes) {
        TAppointment a = Appointment();
        a.IsMeeting = m.IsMeeting;
        a.OptionalAttendees = m.Attendees;
        Client->SaveAppointment(Fake->Url(), a, "calendar");
        EXPECT_EQ(ServerItem(a.ServerId)["invitations"], m.Mode) << m.IsMeeting << m.Attendees;
    }

    // The fake refuses what Exchange refuses: an element out of the schema's order.
    std::string refused = Client->ExecuteXml(Fake->Url(),
        WrapSoapEnvelope("<m:CreateItem><m:SavedItemFolderId><t:DistinguishedFolderId Id=\"calendar\" /></m:SavedItemFolderId><m:Items>"
                         "<t:CalendarItem><t:Start>2026-04-01T09:00:00Z</t:Start><t:Subject>x</t:Subject></t:CalendarItem></m:Items></m:CreateItem>"));
    // Start stands before Subject in this hand-written item. ExecuteXml hands back the answer as
    // text, so the refusal is looked up there instead of being caught as an exception. Without
    // this check, the accepted saves above would prove nothing about order.
    EXPECT_TRUE(SaveContains(refused, "ErrorSchemaValidation"));

    TAppointment backwards = Appointment();
    // An end equal to the start is the boundary case: from 9 to 9 is refused just like an end
    // before the start.
    backwards.EndUtc = backwards.StartUtc;
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>([&] { Client->SaveAppointment(Fake->Url(), backwards, "calendar"); }),
        "Das Terminende muss nach dem Beginn liegen.");
}

// The server makes the new item and its answer is lost on the way back, once on a fresh
// connection and once on one the client used before (where libcurl would send the request
// again on its own): each appointment, contact and task is made once, and the client finds
// it by its creation mark and takes its id.
TEST_F(EwsPimSaveTest, AnItemWhoseCreationAnswerIsLostIsMadeOnceAndFoundAgain)
{
    // Counts the stored items of one kind across the whole mailbox. The id the client took cannot
    // show a duplicate, but a count of 2 would.
    const auto count = [&](const char* AKind) {
        size_t found = 0;
        const json state = Fake->State();
        for (const json& item : state["pim"])
            found += item["kind"] == AKind;
        return found;
    };
    // Each round starts from an empty mailbox, so the expected counts of 1 hold for both
    // connection states.
    for (bool reused : {false, true}) {
        SCOPED_TRACE(reused ? "reused connection" : "fresh connection");
        SetPim(json::array());
        if (reused) {
            // This save only serves to leave a used connection behind. The mailbox is emptied
            // afterwards, or its appointment would raise the count below to 2.
            TAppointment warm = Appointment();
            Client->SaveAppointment(Fake->Url(), warm, "calendar");
            SetPim(json::array());
        }
        // With dropAnswer the fake carries out the creation and withholds only the reply. The
        // entry is queued again before each save because it serves a single CreateItem.
        Fake->Control("/__queue", {{"operation", "CreateItem"}, {"dropAnswer", true}});
        TAppointment a = Appointment();
        ASSERT_NO_THROW(Client->SaveAppointment(Fake->Url(), a, "calendar"));
        EXPECT_EQ(count("CalendarItem"), 1u);
        // The reply that held the id never arrived, so a filled id can only come from the look-up
        // that followed.
        ASSERT_FALSE(a.ServerId.empty());
        EXPECT_EQ(ServerItem(a.ServerId)["kind"], "CalendarItem");
        EXPECT_FALSE(a.ChangeKey.empty());

        // The appointment stays in the mailbox, which is why the counts go by kind and not by the
        // total number of items.
        Fake->Control("/__queue", {{"operation", "CreateItem"}, {"dropAnswer", true}});
        TContact c;
        c.DisplayName = "Bert Berg";
        c.GivenName = "Bert";
        c.Surname = "Berg";
        c.Email1 = "bert@example.test";
        ASSERT_NO_THROW(Client->SaveContact(Fake->Url(), c));
        EXPECT_EQ(count("Contact"), 1u);
        EXPECT_EQ(ServerItem(c.ServerId)["kind"], "Contact");

        Fake->Control("/__queue", {{"operation", "CreateItem"}, {"dropAnswer", true}});
        TMailTask t;
        t.Subject = "Angebot schreiben";
        ASSERT_NO_THROW(Client->SaveTask(Fake->Url(), t));
        // Saves of different kinds must not find each other's items: the kind stored under the
        // returned id is checked next to the count.
        EXPECT_EQ(count("Task"), 1u);
        EXPECT_EQ(ServerItem(t.ServerId)["kind"], "Task");
    }
    // The mark stands where the schema has extended properties: the fake checks the order.
    EXPECT_TRUE(SaveContains(Bodies("CreateItem").back(), "PropertyName=\"VelmoraCreationId\""));
}

// A server that passes over the look-up's restriction lists the folder's other items too,
// first: the client takes only the item that carries its creation mark.
TEST_F(EwsPimSaveTest, TheLookUpAfterALostAnswerTakesOnlyTheItemWithItsMark)
{
    // The stranger shares folder and kind with the new appointment and differs in carrying no
    // creation mark, so neither folder nor kind is enough to tell the two apart.
    SetPim(json::array({{{"id", "stranger"}, {"folder", "calendar-id"}, {"kind", "CalendarItem"}, {"xml", "<t:Subject>Fremd</t:Subject>"}}}));
    // From here on the look-up gets every item of the folder, and the client has to compare the
    // marks itself.
    Fake->Control("/__config", {{"findIgnoresRestriction", true}});
    Fake->Control("/__queue", {{"operation", "CreateItem"}, {"dropAnswer", true}});
    TAppointment a = Appointment();
    ASSERT_NO_THROW(Client->SaveAppointment(Fake->Url(), a, "calendar"));
    Fake->Control("/__config", {{"findIgnoresRestriction", false}});
    // Taking the first result would give this id, and a later save would then overwrite somebody
    // else's appointment.
    EXPECT_NE(a.ServerId, "stranger");
    EXPECT_EQ(ServerItem(a.ServerId).value("kind", ""), "CalendarItem");
    // Once the marked item is found, no second creation may be sent.
    EXPECT_EQ(Bodies("CreateItem").size(), 1u);
}

// Made nothing before its answer was lost (the request never reached the mailbox): the
// lookup finds nothing and the item is made by the one request sent again.
TEST_F(EwsPimSaveTest, AnItemTheLostRequestDidNotMakeIsMadeByOneMoreRequest)
{
    // Unlike dropAnswer, drop loses the request before anything is stored, so the look-up has
    // nothing to find.
    Fake->Control("/__queue", {{"operation", "CreateItem"}, {"drop", true}});
    TAppointment a = Appointment();
    const size_t before = Bodies("CreateItem").size();
    ASSERT_NO_THROW(Client->SaveAppointment(Fake->Url(), a, "calendar"));
    // Two requests are recorded: the lost one and the one repeated after the empty look-up.
    EXPECT_EQ(Bodies("CreateItem").size(), before + 2);
    // The number of requests alone would not show a duplicate; the mailbox must hold one item, and
    // its id must be the one the client took.
    ASSERT_EQ(Fake->State()["pim"].size(), 1u);
    EXPECT_EQ(Fake->State()["pim"][0]["id"], a.ServerId);
}

// Follows one update from the seeded item to the stored result. The client compares the record
// with what the server holds: set fields are written, emptied fields are deleted only if the
// server has them, and the rest goes unmentioned.
TEST_F(EwsPimSaveTest, UpdatesNameEveryFieldAndDeleteOnlyWhatTheServerHas)
{
    SetPim({{"id", "appt"}, {"folder", "calendar-id"}, {"kind", "CalendarItem"}, {"changeKey", "ck-7"},
        {"xml", "<t:Subject>Alt</t:Subject><t:Categories><t:String>Rot</t:String></t:Categories><t:Start>2026-04-01T09:00:00Z</t:Start>"
                "<t:End>2026-04-01T10:00:00Z</t:End>"}});
    TAppointment a = Appointment();
    a.ServerId = "appt";
    // The outdated key must not reach the server. The update has to carry "ck-7", which the client
    // can only know by reading the item first.
    a.ChangeKey = "stale";
    a.Subject = "Neu";
    a.RequiredAttendees = "Bert Berg <bert@example.test>; carl@example.test";
    // Zero minutes means no reminder, as the check for ReminderIsSet false below shows.
    a.ReminderMinutes = 0;
    Client->SaveAppointment(Fake->Url(), a, "calendar");
    std::vector<std::string> updates = Bodies("UpdateItem");
    ASSERT_EQ(updates.size(), 1u);
    const std::string& body = updates[0];
    EXPECT_TRUE(SaveContains(body, "<t:ItemId Id=\"appt\" ChangeKey=\"ck-7\" />"));
    // Attendees alone trigger no mail: the record is not marked as a meeting, so the mode stays
    // SendToNone despite two required attendees.
    EXPECT_TRUE(SaveContains(body, "ConflictResolution=\"AutoResolve\" SendMeetingInvitationsOrCancellations=\"SendToNone\""));
    // The record has no categories while the server still holds "Rot", so the field must be
    // deleted.
    EXPECT_TRUE(SaveContains(body, "<t:DeleteItemField><t:FieldURI FieldURI=\"item:Categories\" /></t:DeleteItemField>"));
    // Recurrence and optional attendees are empty on both sides. Naming them would delete
    // something that is not there.
    EXPECT_FALSE(SaveContains(body, "calendar:Recurrence"));
    EXPECT_FALSE(SaveContains(body, "calendar:OptionalAttendees"));
    // This element is written when an appointment is created but must stay out of updates.
    EXPECT_FALSE(SaveContains(body, "AllowNewTimeProposal"));
    EXPECT_TRUE(SaveContains(body, "<t:Attendee><t:Mailbox><t:EmailAddress>bert@example.test</t:EmailAddress></t:Mailbox></t:Attendee>"
                               "<t:Attendee><t:Mailbox><t:EmailAddress>carl@example.test</t:EmailAddress></t:Mailbox></t:Attendee>"));
    EXPECT_TRUE(SaveContains(body, "<t:ReminderIsSet>false</t:ReminderIsSet>"));
    EXPECT_TRUE(SaveContains(body, "<t:Body BodyType=\"Text\">"));
    json item = ServerItem("appt");
    EXPECT_TRUE(SaveContains(item["xml"], "<t:Subject>Neu</t:Subject>"));
    EXPECT_FALSE(SaveContains(item["xml"], "Categories"));
    // The update gives the item a new key, and the record must take it over so that it matches the
    // server again.
    EXPECT_EQ(a.ChangeKey, item["changeKey"]);

    // Clearing categories the server no longer has sends no deletion.
    Client->SaveAppointment(Fake->Url(), a, "calendar");
    EXPECT_FALSE(SaveContains(Bodies("UpdateItem").back(), "item:Categories"));
}

// When the server names a field it cannot set, the client leaves that field out, reads the item
// again and repeats the update. The first half shows one such pass, the second the limit on
// repeats.
TEST_F(EwsPimSaveTest, RejectedFieldsAreDroppedAndSentAgainAtMostFiveTimes)
{
    SetPim({{"id", "appt"}, {"folder", "calendar-id"}, {"kind", "CalendarItem"}, {"xml", "<t:Subject>Alt</t:Subject>"}});
    // The fake refuses any update that names this field, so the save succeeds only once the client
    // stops sending it.
    Fake->Control("/__config", {{"rejectFields", {"calendar:StartTimeZone"}}});
    TAppointment a = Appointment();
    a.ServerId = "appt";
    a.StartTimeZone = "W. Europe Standard Time";
    Client->SaveAppointment(Fake->Url(), a, "calendar");
    std::vector<std::string> updates = Bodies("UpdateItem");
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_TRUE(SaveContains(updates[0], "calendar:StartTimeZone"));
    EXPECT_FALSE(SaveContains(updates[1], "calendar:StartTimeZone"));
    // The second request carries the key read after the rejection.
    EXPECT_TRUE(SaveContains(updates[1], "ChangeKey=\"ck-appt\""));
    // The first GetItem reads the current item, the second fetches a fresh key after the
    // rejection, and the last reads the key that the successful update produced.
    EXPECT_EQ(Fake->Operations(), (std::vector<std::string> {"GetItem", "UpdateItem", "GetItem", "UpdateItem", "GetItem"}));

    // Clears the recorded requests too, so the count at the end starts from zero; the mailbox
    // therefore has to be filled again.
    Fake->Control("/__reset");
    SetPim({{"id", "appt"}, {"folder", "calendar-id"}, {"kind", "CalendarItem"}, {"xml", "<t:Subject>Alt</t:Subject>"}});
    // Six refused fields are one more than the client may drop. Each rejection removes one of
    // them, so the sixth is still present when the attempts run out.
    Fake->Control("/__config", {{"rejectFields", {"item:Subject", "item:Body", "item:Sensitivity", "item:Importance", "item:ReminderIsSet",
                                                     "item:ReminderMinutesBeforeStart"}}});
    std::string error = ErrorOf<Core::EInvalidOperation>([&] { Client->SaveAppointment(Fake->Url(), a, "calendar"); });
    // The error names the field refused last. Five were dropped before it, which leaves the
    // reminder minutes as the sixth.
    EXPECT_EQ(error, "Exchange: Termin aktualisieren fehlgeschlagen (ErrorInvalidPropertySet): Die Eigenschaft kann nicht gesetzt werden. "
                     "[Eigenschaft: item:ReminderMinutesBeforeStart]");
    // One first attempt and five repeats make 6 requests.
    EXPECT_EQ(Bodies("UpdateItem").size(), 6u);
}

TEST_F(EwsPimSaveTest, RescheduleDeleteAndMeetingResponses)
{
    // The two requests differ in their response objects: only "req-open" offers ProposeNewTime,
    // which the client must find before it may send another time.
    SetPim({{{"id", "appt"}, {"folder", "calendar-id"}, {"kind", "CalendarItem"}, {"changeKey", "ck-5"}, {"xml", "<t:Subject>A</t:Subject>"}},
        {{"id", "req-open"}, {"folder", "inbox-id"}, {"kind", "MeetingRequest"},
            {"xml", "<t:ResponseObjects><t:AcceptItem/><t:ProposeNewTime/></t:ResponseObjects>"}},
        {{"id", "req-closed"}, {"folder", "inbox-id"}, {"kind", "MeetingRequest"}, {"xml", "<t:ResponseObjects><t:AcceptItem/></t:ResponseObjects>"}}});
    TAppointment a = Appointment();
    a.ServerId = "appt";
    // With a key in the record the client updates straight away and needs no GetItem beforehand,
    // as the list of operations shows.
    a.ChangeKey = "ck-5";
    a.IsMeeting = true;
    Client->RescheduleAppointment(Fake->Url(), a);
    EXPECT_EQ(Fake->Operations(), (std::vector<std::string> {"UpdateItem", "GetItem"}));
    EXPECT_TRUE(SaveContains(Bodies("UpdateItem")[0], "SendMeetingInvitationsOrCancellations=\"SendToAllAndSaveCopy\""));
    // The fake marks each update by appending a plus sign to the key, so "ck-5" turns into "ck-5+"
    // and proves that the record holds the key read after the update.
    EXPECT_EQ(a.ChangeKey, "ck-5+");
    // Without a key the client must fetch the current one first; the second update then carries
    // "ck-5+".
    a.ChangeKey.clear();
    Client->RescheduleAppointment(Fake->Url(), a);
    EXPECT_TRUE(SaveContains(Bodies("UpdateItem")[1], "ChangeKey=\"ck-5+\""));
    // An appointment that was never saved has no id, so there is nothing to move and the call ends
    // in an argument error.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] {
        TAppointment none = Appointment();
        Client->RescheduleAppointment(Fake->Url(), none);
    }),
        "Die Exchange-Terminkennung fehlt.");

    // The last argument asks for cancellations to the attendees. The item moves to the deleted
    // items instead of being erased.
    Client->DeleteAppointment(Fake->Url(), "appt", true);
    json state = Fake->State();
    EXPECT_EQ(state["deleted"][0]["cancellations"], "SendToAllAndSaveCopy");
    EXPECT_EQ(state["deleted"][0]["deleteType"], "MoveToDeletedItems");

    // Passing a start and an end turns the answer into a proposal of a new time, which
    // "req-closed" does not allow.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] {
        Client->RespondToMeeting(Fake->Url(), "req-closed", mrkTentative, SaveUtc(2026, 4, 2, 9), SaveUtc(2026, 4, 2, 10), "");
    }),
        "Der Organisator erlaubt für diese Besprechung keinen neuen Zeitvorschlag.");
    // The refusal must come before any response is sent; otherwise the organizer would get an
    // answer the user believes has failed.
    EXPECT_TRUE(Fake->State()["responses"].empty());
    // Start and end are swapped, 10 before 9. The request does allow proposals, so only the time
    // span can be the cause of the error.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] {
        Client->RespondToMeeting(Fake->Url(), "req-open", mrkAccept, SaveUtc(2026, 4, 2, 10), SaveUtc(2026, 4, 2, 9), "");
    }),
        "Der vorgeschlagene Zeitraum ist ungültig.");
    // A value outside the enumeration is refused, and the message is the name of the parameter.
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>(
                  [&] { Client->RespondToMeeting(Fake->Url(), "req-open", static_cast<TMeetingResponseKind>(9), {}, {}, ""); }),
        "AResponse");
    // The blanks after the text must be gone in the stored body.
    Client->RespondToMeeting(Fake->Url(), "req-open", mrkTentative, SaveUtc(2026, 4, 2, 9), SaveUtc(2026, 4, 2, 10), "  Passt besser  ");
    // Empty times and an empty text must produce no elements at all, so this response holds only
    // the reference to the request.
    Client->RespondToMeeting(Fake->Url(), "req-open", mrkDecline, {}, {}, "");
    state = Fake->State();
    ASSERT_EQ(state["responses"].size(), 2u);
    EXPECT_EQ(state["responses"][0]["kind"], "TentativelyAcceptItem");
    // The children are compared as an ordered list because the schema fixes their sequence, with
    // the body first and the proposed times last.
    EXPECT_EQ(state["responses"][0]["children"], json({"Body", "ReferenceItemId", "ProposedStart", "ProposedEnd"}));
    EXPECT_TRUE(SaveContains(state["responses"][0]["xml"], "Passt besser</t:Body>"));
    EXPECT_EQ(state["responses"][1]["children"], json({"ReferenceItemId"}));
}

// Calls the XML builder directly and needs no server, hence no fixture.
TEST(EwsRecurrenceXml, PatternsAndRangesFromTheRecord)
{
    TAppointment wednesday;
    wednesday.StartUtc = Core::TDateTime::Encode(2026, 4, 1, 9); // a Wednesday
    // Incomplete records get defaults. A weekly rule without days takes the weekday of the start,
    // Wednesday. A relative rule takes a single day: "tuesday, friday" keeps Tuesday, and
    // "Weekday", which names no single day, falls back to Wednesday. A count of 0 becomes 1, and a
    // missing end date becomes one year after the start, 2027-04-01.
    struct {
        TRecurrenceKind Kind;
        std::string Days;
        TRecurrenceRangeKind Range;
        int32_t Count;
        std::string Expected;
    } cases[] = {
        {rkWeekly, "", rrkNoEnd, 0, "<t:WeeklyRecurrence><t:Interval>1</t:Interval><t:DaysOfWeek>Wednesday</t:DaysOfWeek></t:WeeklyRecurrence>"
                                    "<t:NoEndRecurrence><t:StartDate>2026-04-01</t:StartDate></t:NoEndRecurrence>"},
        {rkRelativeMonthly, "tuesday, friday", rrkNumbered, 0,
            "<t:RelativeMonthlyRecurrence><t:Interval>1</t:Interval><t:DaysOfWeek>Tuesday</t:DaysOfWeek><t:DayOfWeekIndex>First</t:DayOfWeekIndex>"
            "</t:RelativeMonthlyRecurrence><t:NumberedRecurrence><t:StartDate>2026-04-01</t:StartDate><t:NumberOfOccurrences>1"
            "</t:NumberOfOccurrences></t:NumberedRecurrence>"},
        {rkRelativeYearly, "Weekday", rrkEndDate, 0,
            "<t:RelativeYearlyRecurrence><t:DaysOfWeek>Wednesday</t:DaysOfWeek><t:DayOfWeekIndex>First</t:DayOfWeekIndex><t:Month>April</t:Month>"
            "</t:RelativeYearlyRecurrence><t:EndDateRecurrence><t:StartDate>2026-04-01</t:StartDate><t:EndDate>2027-04-01</t:EndDate>"
            "</t:EndDateRecurrence>"},
        {rkYearly, "", rrkNoEnd, 0, "<t:AbsoluteYearlyRecurrence><t:DayOfMonth>1</t:DayOfMonth><t:Month>April</t:Month></t:AbsoluteYearlyRecurrence>"
                                    "<t:NoEndRecurrence><t:StartDate>2026-04-01</t:StartDate></t:NoEndRecurrence>"},
    };
    for (const auto& c : cases) {
        TAppointment a = wednesday;
        a.Recurrence = c.Kind;
        a.RecurrenceDaysOfWeek = c.Days;
        a.RecurrenceRange = c.Range;
        a.RecurrenceCount = c.Count;
        // An interval of 0 must be written as 1. The yearly patterns have no interval element, so
        // it shows only in the first two rows.
        a.RecurrenceInterval = 0;
        EXPECT_EQ(BuildEwsRecurrenceXml(a), "<t:Recurrence>" + c.Expected + "</t:Recurrence>") << c.Kind;
    }
    // Without a recurrence the builder returns an empty text rather than an empty element.
    EXPECT_EQ(BuildEwsRecurrenceXml(wednesday), "");
}

// ---- Contacts, tasks and notes

json ServerContact()
{
    // A contact as another program might have left it: the note is escaped HTML, and the business
    // address is split into parts that the record shows as one text.
    return {{"id", "bert"}, {"folder", "contacts-id"}, {"kind", "Contact"},
        {"xml", "<t:Body BodyType=\"HTML\">&lt;p&gt;Guter &lt;b&gt;Kunde&lt;/b&gt;&lt;/p&gt;</t:Body><t:DisplayName>Bert Berg</t:DisplayName>"
                "<t:GivenName>Bert</t:GivenName><t:EmailAddresses><t:Entry Key=\"EmailAddress1\">bert@example.test</t:Entry>"
                "<t:Entry Key=\"EmailAddress2\">b2@example.test</t:Entry></t:EmailAddresses><t:PhysicalAddresses><t:Entry Key=\"Business\">"
                "<t:Street>Hauptstr. 1</t:Street><t:City>Berlin</t:City><t:CountryOrRegion>Deutschland</t:CountryOrRegion>"
                "<t:PostalCode>10115</t:PostalCode></t:Entry></t:PhysicalAddresses><t:Surname>Berg</t:Surname>"}};
}

// The record keeps an address as lines of text, the server as separate parts. The test makes sure
// that saving does not shuffle or lose parts when the text is unchanged, partly changed or
// rewritten in another form.
TEST_F(EwsPimSaveTest, ContactAddressesAndBodiesSurviveRoundTrips)
{
    SetPim(ServerContact());
    TContact c = Client->GetContacts(Fake->Url(), SaveAccount, 0, {}, {}, {}).at(0);
    // The reader joins the parts in the order street, city, country, postal code, one per line.
    // Saving relies on the same order to match lines to parts.
    EXPECT_EQ(c.PostalAddress, "Hauptstr. 1\nBerlin\nDeutschland\n10115");
    EXPECT_EQ(c.Notes, "Guter Kunde");
    // Two rounds, because a loss in the first save would be read back and could spread in the
    // second.
    for (int round = 0; round < 2; ++round) {
        Client->SaveContact(Fake->Url(), c);
        c = Client->GetContacts(Fake->Url(), SaveAccount, 0, {}, {}, {}).at(0);
    }
    EXPECT_EQ(c.PostalAddress, "Hauptstr. 1\nBerlin\nDeutschland\n10115");
    // An unchanged address must not appear in the update at all; rewriting it from the text could
    // move a line into the wrong part.
    for (const std::string& body : Bodies("UpdateItem"))
        EXPECT_FALSE(SaveContains(body, "PhysicalAddress")) << body;
    std::string xml = ServerItem("bert")["xml"];
    // The record holds only the plain text of the note, so saving replaces the HTML body with a
    // text body.
    EXPECT_TRUE(SaveContains(xml, "<t:Body BodyType=\"Text\">Guter Kunde</t:Body>"));
    EXPECT_TRUE(SaveContains(xml, "<t:Street>Hauptstr. 1</t:Street><t:City>Berlin</t:City>"));

    // A changed line changes that part only.
    c.PostalAddress = "Hauptstr. 1\nPotsdam\nDeutschland\n14467";
    Client->SaveContact(Fake->Url(), c);
    std::string update = Bodies("UpdateItem").back();
    // Four lines still match the four stored parts, so only the second and the fourth, city and
    // postal code, are sent.
    EXPECT_TRUE(SaveContains(update, "FieldURI=\"contacts:PhysicalAddress:City\" FieldIndex=\"Business\""));
    EXPECT_TRUE(SaveContains(update, "FieldURI=\"contacts:PhysicalAddress:PostalCode\" FieldIndex=\"Business\""));
    EXPECT_FALSE(SaveContains(update, "PhysicalAddress:Street"));
    EXPECT_EQ(Client->GetContacts(Fake->Url(), SaveAccount, 0, {}, {}, {}).at(0).PostalAddress, c.PostalAddress);

    // A text of another shape becomes the street alone, and reads back as written.
    c.PostalAddress = "Am Markt 5\n14467 Potsdam";
    // The contact had no home address before, so this covers adding an address beside changing
    // one.
    c.HomeAddress = "Gartenweg 2";
    // Emptied fields take two forms in the update: the given name is written as an empty element,
    // whereas the second e-mail address, an indexed entry, is deleted. A text of blanks counts as
    // empty.
    c.GivenName.clear();
    c.Email2 = " ";
    Client->SaveContact(Fake->Url(), c);
    update = Bodies("UpdateItem").back();
    EXPECT_TRUE(SaveContains(update, "<t:GivenName></t:GivenName>"));
    EXPECT_TRUE(SaveContains(update, "<t:DeleteItemField><t:IndexedFieldURI FieldURI=\"contacts:EmailAddress\" FieldIndex=\"EmailAddress2\" />"));
    TContact back = Client->GetContacts(Fake->Url(), SaveAccount, 0, {}, {}, {}).at(0);
    // The old city, country and postal code must be gone from the server as well, or the reader
    // would append them as further lines.
    EXPECT_EQ(back.PostalAddress, "Am Markt 5\n14467 Potsdam");
    EXPECT_EQ(back.HomeAddress, "Gartenweg 2");
    EXPECT_TRUE(back.Email2.empty());
    EXPECT_TRUE(back.GivenName.empty());
}

TEST_F(EwsPimSaveTest, NewContactsTasksAndNotesAreAcceptedByTheSchema)
{
    TContact c;
    c.DisplayName = "Neu";
    c.PhoneBusiness = "030 1";
    // There are no stored parts to match these lines against, so both go into the street with the
    // line break kept.
    c.PostalAddress = "Zeile 1\nZeile 2";
    c.Birthday = SaveUtc(1990, 1, 2);
    c.Categories = "A;B";
    Client->SaveContact(Fake->Url(), c);
    ASSERT_FALSE(c.ServerId.empty());
    std::string xml = ServerItem(c.ServerId)["xml"];
    EXPECT_TRUE(SaveContains(xml, "<t:PhoneNumbers><t:Entry Key=\"BusinessPhone\">030 1</t:Entry></t:PhoneNumbers>"));
    // With no address set, the enclosing element must be missing too, not just its entries.
    EXPECT_FALSE(SaveContains(xml, "EmailAddresses"));
    EXPECT_TRUE(SaveContains(xml, "<t:Street>Zeile 1\nZeile 2</t:Street>"));

    TMailTask t;
    t.Subject = "Bericht";
    // Values out of range are limited before sending: 150 percent becomes 100, and -10 minutes of
    // work become 0.
    t.PercentComplete = 150;
    t.TotalWorkMinutes = -10;
    t.ReminderUtc = SaveUtc(2026, 5, 1, 8);
    t.DueUtc = SaveUtc(2026, 5, 2);
    t.Companies = "Acme; Beta";
    t.Recurrence = rkDaily;
    Client->SaveTask(Fake->Url(), t);
    ASSERT_FALSE(t.ServerId.empty());
    xml = ServerItem(t.ServerId)["xml"];
    EXPECT_TRUE(SaveContains(xml, "<t:PercentComplete>100</t:PercentComplete>"));
    EXPECT_TRUE(SaveContains(xml, "<t:TotalWork>0</t:TotalWork>"));
    EXPECT_TRUE(SaveContains(xml, "<t:Companies><t:String>Acme</t:String><t:String>Beta</t:String></t:Companies>"));
    // A recurring task without a start date recurs from today.
    EXPECT_TRUE(SaveContains(xml, "<t:StartDate>" + UtcToLocalTime(Core::TDateTime::Now()).DateOnly().ToIso8601().substr(0, 10) + "</t:StartDate>"));

    TNote n;
    n.Subject = "Zettel";
    // This colour is not one a note can have on the server. It is stored as colour number 3 and
    // therefore reads back as 0xFFFFF49A instead of the value set here.
    n.Color = 0xFF123456;
    Client->SaveNote(Fake->Url(), n);
    json note = ServerItem(n.ServerId);
    // Notes are created as plain messages, and only the item class makes them sticky notes.
    EXPECT_EQ(note["kind"], "Message");
    EXPECT_TRUE(SaveContains(note["xml"], "<t:ItemClass>IPM.StickyNote</t:ItemClass>"));
    EXPECT_TRUE(SaveContains(note["xml"], "<t:Value>3</t:Value>"));
    EXPECT_EQ(Client->GetNotes(Fake->Url(), SaveAccount, 0, {}, {}, {}).at(0).Color, 0xFFFFF49Au);

    // This colour has a counterpart on the server, so it survives the round trip unchanged. The
    // note already has an id, so the save changes the existing item.
    n.Color = 0xFFBFE3FF;
    n.Subject = "Blau";
    Client->SaveNote(Fake->Url(), n);
    TNote back = Client->GetNotes(Fake->Url(), SaveAccount, 0, {}, {}, {}).at(0);
    EXPECT_EQ(back.Color, 0xFFBFE3FFu);
    EXPECT_EQ(back.Subject, "Blau");

    // A blank id must end the call without a request, which the unchanged length of the log shows.
    int before = static_cast<int>(Fake->Log().size());
    Client->DeletePimItem(Fake->Url(), "  ");
    EXPECT_EQ(static_cast<int>(Fake->Log().size()), before);
    Client->DeletePimItem(Fake->Url(), n.ServerId);
    EXPECT_TRUE(ServerItem(n.ServerId).is_null());
}

TEST_F(EwsPimSaveTest, TasksRoundTripWithTheirPercentageAndReminder)
{
    // One percent is the delicate value: taken as a fraction, 1 would mean a finished task. It
    // must stay 1 when read and after saving.
    SetPim({{"id", "task"}, {"folder", "tasks-id"}, {"kind", "Task"},
        {"xml", "<t:Subject>A</t:Subject><t:ReminderDueBy>2026-05-01T08:00:00Z</t:ReminderDueBy><t:ReminderIsSet>true</t:ReminderIsSet>"
                "<t:PercentComplete>1</t:PercentComplete><t:Status>InProgress</t:Status>"}});
    TMailTask t = Client->GetTasks(Fake->Url(), SaveAccount, 0, {}, {}, {}).at(0);
    EXPECT_EQ(t.PercentComplete, 1);
    // Clearing the time must both switch the reminder off and delete the stored due time, so that
    // no old time remains on the server.
    t.ReminderUtc = {};
    Client->SaveTask(Fake->Url(), t);
    std::string update = Bodies("UpdateItem").back();
    EXPECT_TRUE(SaveContains(update, "<t:ReminderIsSet>false</t:ReminderIsSet>"));
    EXPECT_TRUE(SaveContains(update, "<t:DeleteItemField><t:FieldURI FieldURI=\"item:ReminderDueBy\" /></t:DeleteItemField>"));
    // The seeded task has no recurrence, yet the deletion is sent. Tasks differ here from
    // appointments, whose update leaves out a recurrence that neither side has.
    EXPECT_TRUE(SaveContains(update, "<t:DeleteItemField><t:FieldURI FieldURI=\"task:Recurrence\" /></t:DeleteItemField>"));
    TMailTask back = Client->GetTasks(Fake->Url(), SaveAccount, 0, {}, {}, {}).at(0);
    EXPECT_EQ(back.PercentComplete, 1);
    EXPECT_EQ(back.State, tsInProgress);
    EXPECT_TRUE(back.ReminderUtc.IsNone());
}

// The read-only flag is checked before anything else, so even records without an id or a subject
// get this error.
TEST_F(EwsPimSaveTest, ReadOnlyItemsAreRefusedBeforeAnyRequest)
{
    TContact c;
    c.IsReadOnly = true;
    TMailTask t;
    t.IsReadOnly = true;
    TNote n;
    n.IsReadOnly = true;
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Client->SaveContact(Fake->Url(), c); }), "Der Exchange-Kontakt ist schreibgeschützt.");
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Client->SaveTask(Fake->Url(), t); }), "Die Exchange-Aufgabe ist schreibgeschützt.");
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Client->SaveNote(Fake->Url(), n); }), "Die Exchange-Notiz ist schreibgeschützt.");
    // The log holds only requests of the client; the fixture's own control calls do not count.
    EXPECT_TRUE(Fake->Log().empty());

    // An id the server no longer knows must surface as an error. Creating the task anew would
    // bring back something deleted elsewhere.
    TMailTask vanished;
    vanished.ServerId = "gone";
    EXPECT_NE(ErrorOf<Core::EInvalidOperation>([&] { Client->SaveTask(Fake->Url(), vanished); }).find("ErrorItemNotFound"), std::string::npos);
}

}
}
