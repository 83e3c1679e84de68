// Message and folder changes, search folders, the directory, automatic replies,
// availability, working hours and rooms of the Exchange client against the scripted
// EWS server, and their request builders on their own.

#include "Infrastructure/Ews/EwsClient.h"

#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Ews/EwsReaders.h"
#include "Infrastructure/Ews/ExchangeMailConflicts.h"
#include "Infrastructure/Net/Tls.h"
#include "FakeEws.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;

// Builds the folder tree of the fake mailbox: Root holds Top and Finder, Top holds inbox and
// deleteditems, and Projekte with its child Alt lies below inbox. Folders with a "distinguished"
// entry can be addressed by that well-known name as well as by id; the last two have just an id.
json Tree()
{
    json folders = {{{"id", "root-id"}, {"distinguished", "root"}, {"name", "Root"}},
        {{"id", "msg-id"}, {"distinguished", "msgfolderroot"}, {"parent", "root-id"}, {"name", "Top"}},
        {{"id", "search-id"}, {"distinguished", "searchfolders"}, {"parent", "root-id"}, {"name", "Finder"}}};
    // The id is made to differ from the well-known name, inbox-id against inbox, so that a mix-up
    // of the two shows in a test.
    for (const char* name : {"inbox", "deleteditems"})
        folders.push_back({{"id", std::string(name) + "-id"}, {"distinguished", name}, {"parent", "msg-id"}, {"name", name}});
    folders.push_back({{"id", "AAMkProjekte="}, {"parent", "inbox-id"}, {"name", "Projekte"}});
    folders.push_back({{"id", "AAMkAlt="}, {"parent", "AAMkProjekte="}, {"name", "Alt"}});
    return folders;
}

// Fixture for the tests that talk to the fake server. Fake and Client come from the base class: a
// test loads a mailbox into Fake, calls Client and then looks at the recorded requests.
class EwsChangesTest : public TFakeEwsTest {
protected:
    // AExtra adds to or replaces parts of the mailbox, for example "oof" or "directory". The
    // folder tree is set in any case, but the default message is left out when the caller brings
    // its own "messages". The parameter is a copy, so the caller's object stays as it was.
    void SetMailbox(json AExtra = json::object())
    {
        AExtra["folders"] = Tree();
        if (!AExtra.contains("messages"))
            AExtra["messages"] = {{{"id", "msg-1"}, {"folder", "inbox-id"}, {"subject", "Hallo"}, {"changeKey", "ck-7"},
                {"categories", {"Alt"}}}};
        Fake->Control("/__mailbox", AExtra);
    }
    std::vector<json> Requests(const std::string& AOperation) { return Fake->Requests(AOperation); }
    // At least one request of this operation must have been recorded, because back() on an empty
    // list is undefined.
    std::string LastBody(const std::string& AOperation) { return Fake->Bodies(AOperation).back(); }
};

bool Contains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

// An Exchange update has to name the version of the item it is based on. Each of the three calls
// therefore becomes a GetItem for the current change key followed by an UpdateItem that carries
// it.
TEST_F(EwsChangesTest, ItemUpdatesReadTheChangeKeyFirst)
{
    SetMailbox();
    Client->SetMessageRead(Fake->Url(), "msg-1", true);
    Client->SetMessageFlagged(Fake->Url(), "msg-1", true);
    // The text is split at semicolons, each part is trimmed and blank parts are dropped, so two
    // names remain. The ampersand must appear escaped in the XML, as checked further down.
    Client->SetMessageCategories(Fake->Url(), "msg-1", " Rot ; ;Blau&Grün;");
    std::vector<std::string> operations = Fake->Operations();
    EXPECT_EQ(operations, (std::vector<std::string> {"GetItem", "UpdateItem", "GetItem", "UpdateItem", "GetItem", "UpdateItem"}));
    std::vector<json> updates = Requests("UpdateItem");
    // Each update carries the key the server had just before it (the fake bumps it).
    EXPECT_TRUE(Contains(updates[0]["body"], "ChangeKey=\"ck-7\""));
    // The first update turned ck-7 into ck-7+. A client that remembered the old key instead of
    // asking again would send ck-7 here.
    EXPECT_TRUE(Contains(updates[1]["body"], "ChangeKey=\"ck-7+\""));
    EXPECT_TRUE(Contains(updates[0]["body"], "ConflictResolution=\"AutoResolve\""));
    std::string flag = updates[1]["body"];
    // Setting the flag also writes a start and a due date. Their values depend on the current
    // time, so the test checks their place and the UTC mark Z, not the dates.
    EXPECT_TRUE(Contains(flag, "<t:FlagStatus>Flagged</t:FlagStatus><t:StartDate>"));
    EXPECT_TRUE(Contains(flag, "Z</t:DueDate>"));
    EXPECT_TRUE(Contains(updates[2]["body"], "<t:String>Rot</t:String><t:String>Blau&amp;Grün</t:String></t:Categories>"));

    // Only separators: every category goes.
    Client->SetMessageCategories(Fake->Url(), "msg-1", " ; ");
    EXPECT_TRUE(Contains(LastBody("UpdateItem"), "<t:DeleteItemField><t:FieldURI FieldURI=\"item:Categories\" /></t:DeleteItemField>"));
    Client->SetMessageFlagged(Fake->Url(), "msg-1", false);
    // Taking the flag away sends the status alone; the start and due dates from the flagged case
    // are absent.
    EXPECT_TRUE(Contains(LastBody("UpdateItem"), "<t:Flag><t:FlagStatus>NotFlagged</t:FlagStatus></t:Flag>"));
}

TEST_F(EwsChangesTest, AConflictOfAnUpdateBecomesAConflictRow)
{
    SetMailbox();
    // The queued answer replaces the fake's own reply to the next UpdateItem. Its HTTP status is
    // 200 and the failure stands in the XML, so the client has to read the response class and code
    // to notice it.
    Fake->Control("/__queue", {{"operation", "UpdateItem"}, {"status", 200},
                                  {"body", "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:UpdateItemResponse "
                                           "xmlns:m='http://schemas.microsoft.com/exchange/services/2006/messages'><m:ResponseMessages>"
                                           "<m:UpdateItemResponseMessage ResponseClass='Error'><m:MessageText>Konflikt</m:MessageText>"
                                           "<m:ResponseCode>ErrorIrresolvableConflict</m:ResponseCode></m:UpdateItemResponseMessage>"
                                           "</m:ResponseMessages></m:UpdateItemResponse></s:Body></s:Envelope>"}});
    std::string error = ErrorOf<Core::EInvalidOperation>([&] { Client->SetMessageRead(Fake->Url(), "msg-1", true); });
    // The message joins the German name of the action, the response code in brackets and the
    // server's own text. This exact string is handed to RecordMailConflict below.
    EXPECT_EQ(error, "Exchange: Gelesen-Status aktualisieren fehlgeschlagen (ErrorIrresolvableConflict): Konflikt");
    Domain::TMailOperation operation;
    operation.Id = "0a000000-0000-4000-8000-00000000aa01";
    operation.MessageId = "0a000000-0000-4000-8000-00000000aa02";
    operation.Kind = Domain::mokSetRead;
    std::vector<Domain::TOutlookConflict> rows;
    // The rows are collected through the callback, so no store is needed. The entity of the row
    // must be the message, not the operation that failed.
    RecordMailConflict("0a000000-0000-4000-8000-00000000aa03", operation, error, [&](const Domain::TOutlookConflict& A) { rows.push_back(A); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].EntityId, operation.MessageId);
}

TEST_F(EwsChangesTest, MessageAndFolderOperationsReachTheServer)
{
    SetMailbox();
    // The moved message is known by the id the server gave it in its new folder.
    const std::string moved = Client->MoveMessage(Fake->Url(), "msg-1", "deleteditems");
    EXPECT_EQ(moved, "msg-1-moved1");
    EXPECT_TRUE(Contains(LastBody("MoveItem"), "<m:ToFolderId><t:DistinguishedFolderId Id=\"deleteditems\" /></m:ToFolderId>"));
    // The outer spaces of the name are removed before it is sent.
    std::string created = Client->CreateFolder(Fake->Url(), "inbox", "  Neu  ");
    EXPECT_EQ(created, "AAMkNewFolder1=");
    EXPECT_TRUE(Contains(LastBody("CreateFolder"), "<t:DisplayName>Neu</t:DisplayName>"));
    Client->RenameFolder(Fake->Url(), created, "Umbenannt");
    Client->MoveFolder(Fake->Url(), created, "AAMkProjekte=");
    // The same kind of target as in MoveMessage, but this id is not a well-known name and so goes
    // out as a plain FolderId.
    EXPECT_TRUE(Contains(LastBody("MoveFolder"), "<m:ToFolderId><t:FolderId Id=\"AAMkProjekte=\" /></m:ToFolderId>"));
    // The copy is a folder of its own with a new id. The fake numbers created and copied folders
    // with one counter, hence the 2.
    EXPECT_EQ(Client->CopyFolder(Fake->Url(), created, "inbox"), "AAMkNewFolder2=");
    // With false as the last argument the folder goes to the deleted items instead of being
    // removed for good.
    Client->DeleteFolder(Fake->Url(), created, false);
    EXPECT_TRUE(Contains(LastBody("DeleteFolder"), "DeleteType=\"MoveToDeletedItems\""));
    Client->DeleteMessage(Fake->Url(), moved);
    // A message, in contrast, is deleted at once with HardDelete, and emptying a folder below does
    // the same including its subfolders.
    EXPECT_TRUE(Contains(LastBody("DeleteItem"), "DeleteType=\"HardDelete\""));
    Client->EmptyFolder(Fake->Url(), "deleteditems");
    EXPECT_TRUE(Contains(LastBody("EmptyFolder"), "DeleteType=\"HardDelete\" DeleteSubFolders=\"true\""));
    // A rename writes the id as a plain folder id, whatever it looks like.
    Client->RenameFolder(Fake->Url(), "inbox", "x");
    EXPECT_TRUE(Contains(LastBody("UpdateFolder"), "<t:FolderId Id=\"inbox\" />"));
}

// The client checks its arguments before it builds a request. A text of spaces counts as missing
// just like an empty one, and each call has its own message for the user.
TEST_F(EwsChangesTest, MissingArgumentsSendNothing)
{
    struct TCase {
        std::function<void()> Call;
        const char* Text;
    };
    // The lambdas below hold a reference to url, so it has to live until the loop is done.
    const std::string url = Fake->Url();
    const TCase cases[] = {
        {[&] { Client->SetMessageRead(url, " ", true); }, "Die Exchange-Nachrichtenkennung fehlt."},
        {[&] { Client->MoveMessage(url, "id", ""); }, "Exchange-Nachrichten- oder Zielordnerkennung fehlt."},
        {[&] { Client->CreateFolder(url, "inbox", " "); }, "Exchange-Zielordner oder neuer Ordnername fehlt."},
        {[&] { Client->RenameFolder(url, "", "x"); }, "Exchange-Ordnerkennung oder neuer Ordnername fehlt."},
        {[&] { Client->CopyFolder(url, "a", " "); }, "Exchange-Ordner- oder Zielordnerkennung fehlt."},
        {[&] { Client->DeleteFolder(url, "", true); }, "Die Exchange-Ordnerkennung fehlt."},
        {[&] { Client->CreateSearchFolder(url, " ", "x", "", false); }, "Der Name des Suchordners fehlt."},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorOf<Core::EArgumentException>(c.Call), c.Text);
    // No mailbox was loaded and no request may have arrived: not even a lookup such as GetItem is
    // sent before the check.
    EXPECT_TRUE(Fake->Log().empty());
}

TEST(EwsSearchFolderQueryTest, TermsBecomeRestrictions)
{
    const std::string contains = "<t:Contains ContainmentMode=\"Substring\" ContainmentComparison=\"IgnoreCase\">";
    // The query is split at spaces, and a double space gives no empty term. A known prefix picks
    // the field, and a word without one, such as Quartal, is searched in the subject. The terms
    // keep their order inside And; is:unread becomes the comparison of IsRead with false.
    EXPECT_EQ(BuildSearchFolderRestriction("from:chef@example.test  is:unread Quartal"),
        "<t:And>" + contains + "<t:ExtendedFieldURI PropertyTag=\"0x0C1F\" PropertyType=\"String\" /><t:Constant Value=\"chef@example.test\" />"
            "</t:Contains><t:IsEqualTo><t:FieldURI FieldURI=\"message:IsRead\" /><t:FieldURIOrConstant><t:Constant Value=\"false\" />"
            "</t:FieldURIOrConstant></t:IsEqualTo>"
            + contains + "<t:FieldURI FieldURI=\"item:Subject\" /><t:Constant Value=\"Quartal\" /></t:Contains></t:And>");
    // One condition stands alone.
    EXPECT_EQ(BuildSearchFolderRestriction("BODY:a&b"), contains + "<t:FieldURI FieldURI=\"item:Body\" /><t:Constant Value=\"a&amp;b\" /></t:Contains>");
    struct TCase {
        const char* Query;
        const char* Part;
    };
    // An importance that is neither high nor low, here egal, counts as Normal instead of being
    // refused. Values and prefixes ignore case.
    const TCase cases[] = {{"importance:HIGH", "Value=\"High\""}, {"importance:low", "Value=\"Low\""}, {"importance:egal", "Value=\"Normal\""},
        {"has:attachments", "item:HasAttachments"}, {"Is:Read", "Value=\"true\""}, {"subject:x", "item:Subject"}};
    for (const TCase& c : cases)
        EXPECT_NE(BuildSearchFolderRestriction(c.Query).find(c.Part), std::string::npos) << c.Query;
    // A prefix without a value and an unknown prefix both give no condition. If nothing is left,
    // the builder throws, as it does for a blank query, rather than making a folder that matches
    // everything.
    for (const char* query : {"subject: size:big", "", "   "})
        EXPECT_EQ(ErrorOf<Core::ENotSupportedException>([&] { BuildSearchFolderRestriction(query); }),
            "Die Suchabfrage enthält kein von Exchange unterstütztes Kriterium.")
            << query;
}

TEST_F(EwsChangesTest, SearchFolderIsCreatedBelowTheSearchRoot)
{
    SetMailbox();
    // The empty fourth argument means no base folder, so the search covers msgfolderroot. The last
    // argument selects the depth: true gives Deep, and false below gives Shallow. The name is
    // trimmed.
    EXPECT_EQ(Client->CreateSearchFolder(Fake->Url(), " Ungelesen ", "is:unread", "", true), "AAMkNewFolder1=");
    std::string body = LastBody("CreateFolder");
    EXPECT_TRUE(Contains(body, "<m:ParentFolderId><t:DistinguishedFolderId Id=\"searchfolders\" /></m:ParentFolderId>"));
    EXPECT_TRUE(Contains(body, "<t:DisplayName>Ungelesen</t:DisplayName><t:SearchParameters Traversal=\"Deep\"><t:Restriction>"));
    EXPECT_TRUE(Contains(body, "<t:BaseFolderIds><t:DistinguishedFolderId Id=\"msgfolderroot\" /></t:BaseFolderIds>"));
    Client->CreateSearchFolder(Fake->Url(), "Projekt", "Bericht", "AAMkProjekte=", false);
    EXPECT_TRUE(Contains(LastBody("CreateFolder"), "Traversal=\"Shallow\""));
    // A given base folder replaces the default, and being a plain id it is written as FolderId.
    EXPECT_TRUE(Contains(LastBody("CreateFolder"), "<t:BaseFolderIds><t:FolderId Id=\"AAMkProjekte=\" /></t:BaseFolderIds>"));
}

TEST(EwsAvailabilityAddressesTest, RecipientTextsBecomeAddresses)
{
    struct TCase {
        const char* Text;
        std::vector<std::string> Addresses;
    };
    // Commas and semicolons both separate recipients, but a comma inside quotation marks belongs
    // to the name: the second case gives one address, not two. An address in angle brackets is
    // taken without the name before it. Empty parts and empty brackets give nothing.
    const TCase cases[] = {
        {"Anna Muster <anna@example.test>, bob@example.test;", {"anna@example.test", "bob@example.test"}},
        {"\"Muster, Anna\" <anna@example.test>; ;", {"anna@example.test"}},
        {"  ", {}},
        {"a@example.test;b@example.test,c@example.test", {"a@example.test", "b@example.test", "c@example.test"}},
        {"Leer <>", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SplitAvailabilityAddresses(c.Text), c.Addresses) << c.Text;
}

TEST_F(EwsChangesTest, AvailabilityIsAskedInUtcAndReadInOrder)
{
    SetMailbox({{"availability",
        {{"anna@example.test", {{{"start", "2026-12-01T08:00:00"}, {"end", "2026-12-01T09:00:00"}, {"busy", "Busy"}, {"subject", "Planung"},
                                      {"location", "Raum 1"}}}},
            {"bob@example.test", {{{"start", "2026-12-01T10:00:00"}, {"end", "2026-12-01T11:00:00"}, {"busy", "OOF"}}}}}}});
    // The two recipients are given in different forms, one with a name and one bare, with a
    // separator left over at the end.
    auto slots = Client->GetAvailability(Fake->Url(), "Anna <anna@example.test>, bob@example.test;", Core::TDateTime::Encode(2026, 12, 1),
        Core::TDateTime::Encode(2026, 12, 2));
    std::string body = LastBody("GetUserAvailabilityRequest");
    // With a bias of 0 the times in the request need no zone mark and are read as UTC, so the
    // given bounds appear unchanged.
    EXPECT_TRUE(Contains(body, "<t:TimeZone><t:Bias>0</t:Bias>"));
    EXPECT_TRUE(Contains(body, "<t:StartTime>2026-12-01T00:00:00</t:StartTime><t:EndTime>2026-12-02T00:00:00</t:EndTime>"));
    EXPECT_TRUE(Contains(body, "<t:Address>anna@example.test</t:Address>"));
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].Address, "anna@example.test");
    // Here 8 is the hour: the 08:00 of the answer is taken as UTC and not shifted to the zone of
    // the test machine.
    EXPECT_EQ(slots[0].StartUtc, Core::TDateTime::Encode(2026, 12, 1, 8));
    EXPECT_EQ(slots[0].State, Domain::avsBusy);
    EXPECT_EQ(slots[0].Subject, "Planung");
    EXPECT_EQ(slots[1].State, Domain::avsOutOfOffice);
    // The second entry has no subject, and that gives an empty text, not an error.
    EXPECT_EQ(slots[1].Subject, "");

    // Fewer answers than addresses: slots only for the leading ones.
    Fake->Control("/__config", {{"freeBusyLimit", 1}});
    slots = Client->GetAvailability(Fake->Url(), "carl@example.test, anna@example.test", {}, {});
    // The one answer belongs to carl, who has no appointments. It must not be taken for the second
    // address, which does have one.
    EXPECT_TRUE(slots.empty());
    slots = Client->GetAvailability(Fake->Url(), "anna@example.test, bob@example.test", {}, {});
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0].Address, "anna@example.test");
    EXPECT_TRUE(Client->GetAvailability(Fake->Url(), " ; ", {}, {}).empty());
    // One request for the first call and two under the limit. The text with nothing but a
    // separator sent none.
    EXPECT_EQ(Requests("GetUserAvailabilityRequest").size(), 3u);
}

// The offset of the zone is added to the UTC minutes and the result is taken modulo 1440, the
// minutes of a day. 480 + 120 = 600 is 10:00 in summer. 1380 + 120 = 1500 goes past midnight and
// becomes 60.
TEST(EwsWorkingHoursTest, UtcMinutesBecomeLocalWallClockTimes)
{
    auto berlin = Domain::TTimeZone::Find("Europe/Berlin");
    // The result is dereferenced in the loop, so the test has to stop here if the machine has no
    // data for this zone.
    ASSERT_TRUE(berlin);
    struct TCase {
        int32_t Start, End;
        // The moment is an argument because it decides between summer and winter time; with the
        // real clock the expected values would change over the year.
        Core::TDateTime Now;
        int32_t LocalStart, LocalEnd;
    };
    const TCase cases[] = {
        {480, 1020, Core::TDateTime::Encode(2026, 7, 1, 12), 600, 1140},    // summer: +2 h
        {480, 1020, Core::TDateTime::Encode(2026, 1, 15, 12), 540, 1080},   // winter: +1 h
        {1380, 1440, Core::TDateTime::Encode(2026, 7, 1, 12), 60, 120},     // 23:00 UTC is 01:00 of the next day
        {1320, 1439, Core::TDateTime::Encode(2026, 7, 1, 12), 0, 119},      // starts at local midnight
    };
    for (const TCase& c : cases) {
        Domain::TWorkingHoursProfile profile;
        ConvertWorkingMinutesToLocal(c.Start, c.End, c.Now, *berlin, profile);
        EXPECT_EQ(profile.StartMinutes, c.LocalStart) << c.Start;
        EXPECT_EQ(profile.EndMinutes, c.LocalEnd) << c.Start;
    }
}

TEST_F(EwsChangesTest, WorkingHoursClampAndDefault)
{
    SetMailbox();
    // Taken before the call, so the synchronisation time of the profile cannot be earlier.
    Core::TDateTime before = Core::TDateTime::Now();
    Domain::TWorkingHoursProfile profile = Client->GetWorkingHours(Fake->Url(), "konto");
    // The mailbox has no workingPeriod entry. The expected result is 480 to 1020 minutes, which is
    // 08:00 to 17:00.
    EXPECT_EQ(profile.StartMinutes, 480);
    EXPECT_EQ(profile.EndMinutes, 1020);
    EXPECT_EQ(profile.Source, "exchange");
    EXPECT_EQ(profile.AccountId, "konto");
    EXPECT_GE(profile.LastSynchronizedUtc, before);
    EXPECT_TRUE(Contains(LastBody("GetUserAvailabilityRequest"), "<t:AttendeeType>Organizer</t:AttendeeType>"));

    // Both times lie beyond the end of a day. They are brought down to 1439 for the start and 1440
    // for the end before the conversion.
    SetMailbox({{"workingPeriod", "<t:DayOfWeek>Monday Tuesday Friday</t:DayOfWeek><t:StartTimeInMinutes>1500</t:StartTimeInMinutes>"
                                  "<t:EndTimeInMinutes>1600</t:EndTimeInMinutes>"}});
    profile = Client->GetWorkingHours(Fake->Url(), "konto");
    EXPECT_EQ(profile.DaysOfWeek, "monday,tuesday,friday");
    Domain::TWorkingHoursProfile expected;
    // The client converts to the zone of the machine, which differs from one to the next. The
    // expected values are therefore computed with the same function instead of being written down
    // as numbers.
    ConvertWorkingMinutesToLocal(1439, 1440, Core::TDateTime::Now(), Domain::TTimeZone::Host(), expected);
    EXPECT_EQ(profile.StartMinutes, expected.StartMinutes);
    EXPECT_EQ(profile.EndMinutes, expected.EndMinutes);
    EXPECT_FALSE(profile.TimeZone.empty());
}

TEST_F(EwsChangesTest, AutomaticRepliesRoundTrip)
{
    SetMailbox({{"oof", "<t:OofState>Enabled</t:OofState><t:ExternalAudience>None</t:ExternalAudience><t:InternalReply><t:Message>Bin weg</t:Message>"
                        "</t:InternalReply>"}});
    Domain::TAutomaticReplySettings settings = Client->GetAutomaticReplySettings(Fake->Url());
    EXPECT_TRUE(settings.Enabled);
    EXPECT_FALSE(settings.Scheduled);
    EXPECT_EQ(settings.ExternalAudience, "none");
    EXPECT_EQ(settings.InternalMessage, "Bin weg");

    // Off but scheduled: "Disabled" and no period.
    settings.Enabled = false;
    // This state is contradictory on purpose: Enabled decides, so the schedule is not sent while
    // replies are off.
    settings.Scheduled = true;
    Client->SetAutomaticReplySettings(Fake->Url(), settings);
    EXPECT_TRUE(Contains(LastBody("SetUserOofSettingsRequest"), "<t:OofState>Disabled</t:OofState><t:ExternalAudience>None</t:ExternalAudience>"));
    EXPECT_FALSE(Contains(LastBody("SetUserOofSettingsRequest"), "Duration"));

    // Scheduled is still true from above, so switching replies on now sends the period as well.
    settings.Enabled = true;
    settings.StartUtc = Core::TDateTime::Encode(2026, 12, 24, 8);
    settings.EndUtc = Core::TDateTime::Encode(2027, 1, 2, 18);
    settings.ExternalAudience = "contactsOnly";
    // The markup and the ampersand must survive being escaped in the request and read back from
    // the answer.
    settings.ExternalMessage = "<p>Frohe Feiertage & bis bald</p>";
    Client->SetAutomaticReplySettings(Fake->Url(), settings);
    EXPECT_TRUE(Contains(LastBody("SetUserOofSettingsRequest"), "<t:StartTime>2026-12-24T08:00:00.000Z</t:StartTime>"));
    // The comparison takes in the whole settings, including the internal message that was read at
    // the start and never changed here.
    EXPECT_EQ(Client->GetAutomaticReplySettings(Fake->Url()), settings);

    // A mailbox loaded without "oof" has no settings to return, and the client reports that as an
    // error instead of giving default values.
    SetMailbox();
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { Client->GetAutomaticReplySettings(Fake->Url()); }),
        "Exchange lieferte keine Einstellungen für automatische Antworten.");
}

TEST_F(EwsChangesTest, DirectorySearchReadsEveryResolution)
{
    SetMailbox({{"directory", {{{"name", "Anna Muster"}, {"email", "Anna.Muster@Example.test"}, {"company", "Firma"}, {"jobTitle", "Chefin"},
                                   {"business", "+49 30 1"}, {"mobile", "+49 170 2"}},
                                  {{"email", "anna-team@example.test"}, {"type", "PublicDL"}}}}});
    // A blank search text gives an empty list without asking the server, as the empty log on the
    // next line shows.
    EXPECT_TRUE(Client->SearchDirectory(Fake->Url(), "konto", "  ").empty());
    EXPECT_TRUE(Fake->Log().empty());
    auto contacts = Client->SearchDirectory(Fake->Url(), "konto", "anna");
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].DisplayName, "Anna Muster");
    // The server id is the address in lower case, while Email1 keeps the spelling of the
    // directory. The entity id is built from the account and this server id, so it stays the same
    // if the directory changes the capitals.
    EXPECT_EQ(contacts[0].ServerId, "anna.muster@example.test");
    EXPECT_EQ(contacts[0].Email1, "Anna.Muster@Example.test");
    EXPECT_EQ(contacts[0].Id, Core::StableEntityId("exchange-directory:konto", "anna.muster@example.test"));
    EXPECT_EQ(contacts[0].Company, "Firma");
    EXPECT_EQ(contacts[0].JobTitle, "Chefin");
    EXPECT_EQ(contacts[0].PhoneBusiness, "+49 30 1");
    EXPECT_EQ(contacts[0].PhoneMobile, "+49 170 2");
    // This is not the address of the entry found; no entry in the directory above has it.
    EXPECT_EQ(contacts[0].OwnerAddress, "anna@example.test");
    EXPECT_EQ(contacts[0].Kind, Domain::ckPerson);
    // The type PublicDL makes the entry a distribution list. It has no name, so its address is
    // shown in place of one.
    EXPECT_EQ(contacts[1].Kind, Domain::ckDistributionList);
    EXPECT_EQ(contacts[1].DisplayName, "anna-team@example.test");
    // Just the second entry contains "team". A search without a match is an empty list, not an
    // error.
    EXPECT_EQ(Client->SearchDirectory(Fake->Url(), "konto", "team").size(), 1u);
    EXPECT_TRUE(Client->SearchDirectory(Fake->Url(), "konto", "niemand").empty());
}

TEST_F(EwsChangesTest, RoomsOfAllListsOnce)
{
    // Raum 1 is in both lists, the second time with its address in capitals. Addresses are
    // compared without regard to case, so two rooms remain out of three entries, and the first
    // spelling is kept.
    SetMailbox({{"roomLists", {{{"name", "Haus A"}, {"email", "haus-a@example.test"},
                                   {"rooms", {{{"name", "Raum 1"}, {"email", "raum1@example.test"}}, {{"name", "Raum 2"}, {"email", "raum2@example.test"}}}}},
                                  {{"name", "Alle"}, {"email", "alle@example.test"}, {"rooms", {{{"name", "Raum 1"}, {"email", "RAUM1@example.test"}}}}}}}});
    auto rooms = Client->GetRooms(Fake->Url());
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0].DisplayName, "Raum 1");
    EXPECT_EQ(rooms[0].Id, "raum1@example.test");
    EXPECT_EQ(rooms[1].EmailAddress, "raum2@example.test");
    // The rooms are asked for list by list, so two lists make two requests even though the second
    // one adds no room.
    EXPECT_EQ(Requests("GetRooms").size(), 2u);
}

}
}
