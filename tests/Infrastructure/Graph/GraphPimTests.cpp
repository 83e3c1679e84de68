// Contacts, To Do tasks and notes of the Graph client against the fake Graph: the read
// mappings, the write JSON, saving with the default task list, contact photos.

#include "GraphTestSupport.h"

#include "../Net/TestPeers.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;

// The account is part of the text from which the expected stable ids are built, so the id checks
// below break if the client stops mixing its first argument into them.
const std::string Account = "6d1f3a9e-0000-4000-8000-000000000001";

// The fixture adds nothing of its own: Script, Requests and FGraph come from the base. The tests
// script the answers, run the client and then read back which requests arrived.
class GraphPimTest : public Testing::GraphFakeTest {};

// Reading and writing are checked on one contact: the entity mapped from the JSON is changed
// slightly and passed to BuildContactJson, so a field lost in either direction shows up here.
TEST_F(GraphPimTest, ReadsContactsOfAFolderWithPhotoMetadata)
{
    // The contact deliberately holds more than the entity keeps: four e-mail addresses for three
    // fields, three business phones and two messaging addresses. Its business address has empty
    // members, while its home address leaves members out altogether.
    json full = {{"id", "k1"}, {"displayName", "Anna Berg"}, {"givenName", "Anna"}, {"surname", "Berg"}, {"companyName", "Contoso"},
        {"emailAddresses", json::array({{{"address", "a1@contoso.test"}}, {{"address", "a2@contoso.test"}}, {{"address", "a3@contoso.test"}},
                               {{"address", "a4@contoso.test"}}})},
        {"businessPhones", {"1", "2", "3"}}, {"mobilePhone", "0170"}, {"homePhones", {"h1"}},
        {"businessAddress", {{"street", ""}, {"postalCode", ""}, {"city", "Berlin"}, {"state", ""}, {"countryOrRegion", "DE"}}},
        {"homeAddress", {{"street", "Weg 1"}, {"postalCode", "10115"}, {"city", "Berlin"}}}, {"birthday", "1980-04-05T00:00:00Z"},
        {"manager", "Carl"}, {"businessHomePage", "https://contoso.test"}, {"imAddresses", {"sip:anna@contoso.test", "x"}},
        {"photo", {{"@odata.mediaEtag", "W/\"p1\""}, {"id", "240X240"}}}, {"personalNotes", "Notiz"}, {"categories", {"VIP", "Kunde"}}};
    // The third entry has no id, so nothing could link it to the server later. It is skipped
    // without failing the read, which is why two contacts are expected from three entries.
    Script(json::array({{{"path", "/v1.0/me/contactFolders/f%201/contacts"},
        {"json", {{"value", json::array({full, {{"id", "k2"}, {"displayName", "Bob"}}, {{"displayName", "no id"}}})}}}}}));
    TMicrosoftGraphClient client("tok", "");
    // The padded arguments check the clean-up. The owner address is trimmed and put into lower
    // case, the name is only trimmed, and the folder " f 1 " loses its outer spaces while the
    // inner one is encoded, giving f%201.
    auto contacts = client.GetContacts(Account, " Kim@Contoso.test ", " Kim ", " f 1 ");
    // The whole target is compared, including the order of the selected fields. A field newly read
    // from a contact has to be added to $select and to this text, because Graph returns only what
    // is selected.
    EXPECT_EQ(Requests()[0]["target"],
        "/v1.0/me/contactFolders/f%201/contacts?$top=250&$select=id,displayName,givenName,surname,companyName,jobTitle,middleName,nickName,"
        "fileAs,department,officeLocation,emailAddresses,businessPhones,mobilePhone,homePhones,otherAddress,businessAddress,homeAddress,"
        "birthday,personalNotes,categories,spouseName,manager,assistantName,businessHomePage,imAddresses&$expand=photo($select=id,height,width)");
    ASSERT_EQ(contacts.size(), 2u);
    const Domain::TContact& c = contacts[0];
    // The id is derived from account, normalised owner address and server id. If the prefix or the
    // normalisation changed, the same server contact would come back under another local id.
    EXPECT_EQ(c.Id, Core::StableEntityId("microsoft-graph-contact:" + Account + ":kim@contoso.test", "k1"));
    EXPECT_EQ(c.OwnerAddress, "kim@contoso.test");
    EXPECT_EQ(c.OwnerDisplayName, "Kim");
    EXPECT_EQ(c.Email3, "a3@contoso.test");
    EXPECT_EQ(c.PhoneBusiness2, "2");
    EXPECT_EQ(c.PhoneHome, "h1");
    // The server sent one home phone, so the second field stays empty; a short list must not be
    // read past its end.
    EXPECT_EQ(c.PhoneHome2, "");
    // Addresses are kept as their parts, one line each.
    EXPECT_EQ(c.PostalAddress, "Berlin\nDE");
    // State and country are absent from this address and leave no blank lines: street, postal code
    // and city make exactly three lines.
    EXPECT_EQ(c.HomeAddress, "Weg 1\n10115\nBerlin");
    EXPECT_EQ(c.Birthday, Core::TDateTime::Encode(1980, 4, 5));
    EXPECT_EQ(c.ManagerName, "Carl");
    // Only the first of the two messaging addresses is kept, so "x" does not appear in the written
    // JSON further down either.
    EXPECT_EQ(c.InstantMessagingAddress, "sip:anna@contoso.test");
    // The photo id is built from the contact's id, not from the photo's own id "240X240", which
    // names a size and would not tell contacts apart.
    EXPECT_EQ(c.PhotoServerId, "graph-contact-photo:k1");
    EXPECT_EQ(c.PhotoETag, "W/\"p1\"");
    // Categories are held as one text joined by semicolons and are split into an array again when
    // written.
    EXPECT_EQ(c.Categories, "VIP;Kunde");
    // Both photo fields stay empty when the expanded photo is missing, so a contact without a
    // picture can be told from one with a picture.
    EXPECT_EQ(contacts[1].PhotoServerId, "");
    EXPECT_EQ(contacts[1].PhotoETag, "");
    EXPECT_EQ(contacts[1].OtherAddress, "");

    // Written as a new contact: each address text as the street, every text even when empty.
    Domain::TContact written = c;
    // A text of spaces counts as empty. The lists close up over the gap: the addresses become a1
    // and a3, and the business phones become just "2".
    written.Email2 = " ";
    written.PhoneBusiness = " ";
    // An empty birthday is left out of the JSON altogether, unlike the texts, which are sent as
    // "". The last check of this test shows the member appearing once a date is set.
    written.Birthday = {};
    // This compares raw text, so the order of the members counts as well as their values. The
    // fourth address a4 was not kept on reading and therefore cannot be written.
    EXPECT_EQ(TMicrosoftGraphClient::BuildContactJson(written),
        R"({"displayName":"Anna Berg","givenName":"Anna","surname":"Berg","companyName":"Contoso","jobTitle":"","middleName":"","nickName":"",)"
        R"("fileAs":"","department":"","officeLocation":"","spouseName":"","manager":"Carl","assistantName":"","businessHomePage":"https://contoso.test",)"
        R"("personalNotes":"Notiz","emailAddresses":[{"address":"a1@contoso.test","name":"Anna Berg"},{"address":"a3@contoso.test","name":"Anna Berg"}],)"
        R"("businessPhones":["2"],"mobilePhone":"0170","homePhones":["h1"],"businessAddress":{"street":"Berlin\nDE"},)"
        R"("homeAddress":{"street":"Weg 1\n10115\nBerlin"},"otherAddress":{"street":""},"imAddresses":["sip:anna@contoso.test"],"categories":["VIP","Kunde"]})");
    written.Birthday = Core::TDateTime::Encode(1980, 4, 5);
    EXPECT_EQ(json::parse(TMicrosoftGraphClient::BuildContactJson(written))["birthday"], "1980-04-05T00:00:00.000Z");
}

// One contact goes through creation and update, then photos are read and uploaded. The request
// count at the end also proves which calls were refused without any network traffic.
TEST_F(GraphPimTest, SavesContactsAndPhotos)
{
    // The two POST entries share a path and are used up in order: the first save gets the id k9,
    // the later one gets a 201 whose body holds no id.
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/contacts"}, {"status", 201}, {"json", {{"id", "k9"}}}},
        {{"path", "/v1.0/me/contacts/k9"}, {"json", {{"id", "k9"}}}}, {{"method", "PATCH"}, {"path", "/v1.0/me/contacts/k9"}, {"body", ""}},
        {{"method", "POST"}, {"path", "/v1.0/me/contacts"}, {"status", 201}, {"body", "[]"}},
        {{"path", "/v1.0/me/contacts/k9/photo/$value"}, {"body", "JPEGDATA"}, {"headers", {{"Content-Type", "image/jpeg"}}}},
        {{"method", "PUT"}, {"path", "/v1.0/me/contacts/k9/photo/$value"}, {"times", 2}, {"body", ""}}}));
    TMicrosoftGraphClient client("tok", "");
    Domain::TContact contact;
    contact.DisplayName = "Neu";
    // Without a ServerId the save is a POST, and the id from the answer is stored in the contact.
    // That stored id is what turns the next save of the same object into an update.
    client.SaveContact(contact);
    EXPECT_EQ(contact.ServerId, "k9");
    // The update costs two requests: the server's addresses are read first, because the PATCH may
    // carry only those that changed.
    client.SaveContact(contact);
    // A creation that succeeds without returning an id must raise an error. Otherwise the contact
    // would stay without a ServerId, and the next save would create it a second time.
    Domain::TContact other;
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.SaveContact(other); }), "Microsoft Graph lieferte keine Kontaktkennung.");

    EXPECT_EQ(client.GetContactPhoto("k9"), "JPEGDATA");
    EXPECT_EQ(client.GetContactPhoto("k8"), "");  // 404: no photo
    // A blank id returns an empty photo without a request. The total of eight requests would not
    // hold if one were sent.
    EXPECT_EQ(client.GetContactPhoto(" "), "");

    Testing::TTempFolder temp;
    // The extension is in capitals so that the check for image/png also covers the comparison
    // without regard to case.
    Testing::WriteFile(temp.File("photo.PNG"), "PNGBYTES");
    client.SaveContactPhoto("k9", temp.File("photo.PNG"));
    // A photo kept in the attachment envelope goes up decrypted, typed by its extension.
    const std::string root = temp.File("attachments");
    // Protection is set up for the folder before the file in it is sealed; the later upload relies
    // on this to get the plain bytes back.
    EnableAttachmentProtection(root, "mailbox-secret");
    const std::string sealed = root + "/photo.bmp";
    Testing::WriteFile(sealed, "BMPBYTES");
    ProtectAttachmentFile(sealed);
    // The test stops here if the file is still plain on disk, since the upload check would then
    // pass without any decryption having taken place.
    ASSERT_NE(Testing::ReadFile(sealed), "BMPBYTES");
    client.SaveContactPhoto("k9", sealed);
    // Both refusals come before any request: a blank contact id even though the file exists, and a
    // missing file even though the id is valid.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.SaveContactPhoto(" ", sealed); }), "Die Microsoft-365-Kontaktkennung fehlt.");
    EXPECT_EQ(ErrorOf<Core::EFileNotFoundException>([&] { client.SaveContactPhoto("k9", temp.File("missing.jpg")); }),
        "Das ausgewählte Kontaktfoto ist lokal nicht verfügbar.");

    json requests = Requests();
    // The eight requests are POST, GET and PATCH for the first contact, the POST without an id,
    // the photo reads of k9 and k8, and two uploads. The indexes below depend on this order.
    ASSERT_EQ(requests.size(), 8u);
    EXPECT_EQ(requests[1]["target"], "/v1.0/me/contacts/k9?$select=businessAddress,homeAddress,otherAddress");
    EXPECT_EQ(requests[2]["method"], "PATCH");
    EXPECT_EQ(requests[6]["headers"]["content-type"], "image/png");
    EXPECT_EQ(requests[6]["body"], "PNGBYTES");
    // A .bmp file is sent as image/jpeg, so the type comes from the extension with JPEG standing
    // in for this one, not from the content of the file.
    EXPECT_EQ(requests[7]["headers"]["content-type"], "image/jpeg");
    EXPECT_EQ(requests[7]["body"], "BMPBYTES");
}

// The POST that makes a contact or an event goes once, also on a connection used before
// (where libcurl would send it again on its own when no answer comes): the fake drops its
// answer, and the client finds the item by the creation mark the POST carried, also when
// the look-up lists an item without the mark first.
TEST_F(GraphPimTest, AContactOrEventWhoseCreationAnswerIsLostIsMadeOnceAndFoundByItsMark)
{
    const std::string contacts = "/v1.0/me/contacts";
    const std::string events = "/v1.0/me/calendars/cal/events";
    // A second POST would be answered with "k-twice" or "e-twice", so a repeated creation shows up
    // both in the stored id and in the count. "stranger" is listed before the right contact, so
    // simply taking the first result would fail.
    Script(json::array({{{"method", "POST"}, {"path", contacts}, {"drop", true}},
        {{"method", "POST"}, {"path", contacts}, {"status", 201}, {"json", {{"id", "k-twice"}}}},
        {{"path", contacts}, {"query", "VelmoraCreationId"}, {"created", {contacts, "k9"}}, {"others", json::array({{{"id", "stranger"}}})}},
        {{"method", "POST"}, {"path", events}, {"drop", true}},
        {{"method", "POST"}, {"path", events}, {"status", 201}, {"json", {{"id", "e-twice"}}}},
        {{"path", events}, {"query", "VelmoraCreationId"}, {"created", {events, "e7"}}}}));
    TMicrosoftGraphClient client("tok", "");
    // A request before, so that the POST goes on a connection libcurl reuses.
    EXPECT_EQ(client.GetContactPhoto("k0"), "");
    Domain::TContact contact;
    contact.DisplayName = "Neu";
    // The lost answer must stay invisible to the caller: the save does not throw, and the ServerId
    // is filled as after a normal creation.
    ASSERT_NO_THROW(client.SaveContact(contact));
    EXPECT_EQ(contact.ServerId, "k9");
    Domain::TAppointment appointment;
    appointment.Subject = "Planung";
    appointment.StartUtc = Core::TDateTime::Encode(2026, 4, 1, 9);
    appointment.EndUtc = Core::TDateTime::Encode(2026, 4, 1, 10);
    ASSERT_NO_THROW(client.SaveAppointment(appointment, "cal"));
    EXPECT_EQ(appointment.ServerId, "e7");

    // Filtering by path leaves out the photo request that opened the connection, so what remains
    // for each path is the creation and its look-up.
    for (const std::string& path : {contacts, events}) {
        SCOPED_TRACE(path);
        std::vector<json> posts;
        std::vector<json> lookups;
        for (const json& request : Requests())
            if (request["path"] == path)
                (request["method"] == "POST" ? posts : lookups).push_back(request);
        // These two checks stop the test on failure because the first element of each list is used
        // right after them.
        ASSERT_EQ(posts.size(), 1u);
        ASSERT_EQ(lookups.size(), 1u);
        const json body = json::parse(posts[0]["body"].get<std::string>());
        // The mark is expected as the last extended property of the body, so a property added
        // after it would make this check look at the wrong one.
        const json& property = body["singleValueExtendedProperties"].back();
        EXPECT_EQ(property["id"], "String {f5708e49-4acb-4297-8249-9f6504e6d301} Name VelmoraCreationId");
        // The look-up has to ask for the very value this POST sent. A query for the property name
        // alone would also match items made by earlier saves.
        EXPECT_NE(lookups[0]["query"].get<std::string>().find(property["value"].get<std::string>()), std::string::npos)
            << lookups[0]["query"];
    }
}

// The other items a POST makes (a task, a note, a mail folder, a task list, an event's, a
// task's and a note's attachment), whose first answer is lost after the POST went: the item
// is looked up, by its creation mark where it has a place for one (a note's and a folder's
// extended property, a task's linked resource of its own) and by its name where it has
// none, found and linked; no second POST makes it twice.
TEST_F(GraphPimTest, AnItemWhoseCreationAnswerIsLostIsMadeOnceAndFoundAgain)
{
    Testing::TTempFolder temp;
    const std::string file = temp.File("Plan.pdf");
    Testing::WriteFile(file, "%PDF-1.4 Plan");
    // Each case gets a fresh attachment, because creating one writes the ServerId into the object
    // and would mark a shared one as already uploaded.
    const auto attachment = [&] {
        Domain::TOutlookItemAttachment a;
        a.ItemId = "6d1f3a9e-0000-4000-8000-0000000000a1";
        a.FileName = "Plan.pdf";
        a.ContentType = "application/pdf";
        a.LocalPath = file;
        return a;
    };
    // Only name and time together lead to "made". The name alone also fits "old" from the day
    // before, and the newest entry overall is "other" at 10:00, an hour later than "made" but with
    // another file name.
    const json namedPlan = {{"value", json::array({{{"id", "old"}, {"name", "Plan.pdf"}, {"lastModifiedDateTime", "2026-03-01T10:00:00Z"}},
                                          {{"id", "other"}, {"name", "Liste.pdf"}, {"lastModifiedDateTime", "2026-03-02T10:00:00Z"}},
                                          {{"id", "made"}, {"name", "Plan.pdf"}, {"lastModifiedDateTime", "2026-03-02T09:00:00Z"}}})}};
    // One case holds the path of the POST, the answer to the look-up, the call that creates the
    // item and the id it must end up with. Mark is the body member that carries the creation mark,
    // or null where the item is found by name.
    struct TCase {
        const char* Kind;
        std::string Path;
        json Lookup;
        std::function<std::string(TMicrosoftGraphClient&)> Create;
        std::string Found;
        const char* Mark;
    };
    const TCase cases[] = {
        {"note", "/v1.0/me/notes", {{"query", "VelmoraCreationId"}, {"created", {"/v1.0/me/notes", "n7"}}},
            [](TMicrosoftGraphClient& AClient) {
                Domain::TNote note;
                note.Subject = "Idee";
                AClient.SaveNote(note);
                return note.ServerId;
            },
            "n7", "singleValueExtendedProperties"},
        {"folder", "/v1.0/me/mailFolders/inbox/childFolders", {{"query", "VelmoraCreationId"}, {"created", {"/v1.0/me/mailFolders/inbox/childFolders", "f7"}}},
            [](TMicrosoftGraphClient& AClient) { return AClient.CreateFolder("inbox", "Rechnungen"); }, "f7", "singleValueExtendedProperties"},
        {"task", "/v1.0/me/todo/lists/L1/tasks", {{"query", "linkedResources"}, {"created", {"/v1.0/me/todo/lists/L1/tasks", "t7"}}},
            [](TMicrosoftGraphClient& AClient) {
                Domain::TMailTask task;
                task.Subject = "Anrufen";
                // With the list id given, the save does not have to look for the default list,
                // which this case has no answer for.
                task.TaskListServerId = "L1";
                AClient.SaveTask(task);
                return task.ServerId;
            },
            "t7", "linkedResources"},
        {"task list", "/v1.0/me/todo/lists", {{"json", {{"value", json::array({{{"id", "L7"}, {"displayName", "Tasks"}}})}}}},
            [](TMicrosoftGraphClient& AClient) { return AClient.GetDefaultTaskListId(); }, "L7", nullptr},
        {"event attachment", "/v1.0/me/events/e1/attachments", {{"json", namedPlan}},
            [&](TMicrosoftGraphClient& AClient) {
                Domain::TOutlookItemAttachment a = attachment();
                AClient.CreateEventAttachment("e1", a);
                return a.ServerId;
            },
            "made", nullptr},
        {"task attachment", "/v1.0/me/todo/lists/L1/tasks/t1/attachments", {{"json", namedPlan}},
            [&](TMicrosoftGraphClient& AClient) {
                Domain::TOutlookItemAttachment a = attachment();
                AClient.CreateTaskAttachment("t1", a, "L1");
                return a.ServerId;
            },
            "made", nullptr},
        {"note attachment", "/v1.0/me/notes/n1/attachments", {{"json", namedPlan}},
            [&](TMicrosoftGraphClient& AClient) {
                Domain::TOutlookItemAttachment a = attachment();
                a.ContentType = "image/png";
                AClient.CreateNoteAttachment("n1", a);
                return a.ServerId;
            },
            "made", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        // Answers left over and requests recorded by the case before are dropped, so the count of
        // POSTs belongs to this case alone.
        FGraph->Reset();
        // The look-up is copied because the cases are constant; its path is the same as that of
        // the POST and is added here once for all of them.
        json lookup = c.Lookup;
        lookup["path"] = c.Path;
        json script = json::array({{{"method", "POST"}, {"path", c.Path}, {"drop", true}},
            {{"method", "POST"}, {"path", c.Path}, {"status", 201}, {"json", {{"id", "twice"}}}}, lookup});
        // The default task list is asked for first, and there is none yet.
        if (std::string(c.Kind) == "task list")
            script.insert(script.begin(), json {{"path", c.Path}, {"json", {{"value", json::array()}}}});
        // Entries for the same path are used in order. For the task list the first GET finds
        // nothing, the POST loses its answer, and only the second GET shows the list L7, named
        // "Tasks".
        Script(script);
        TMicrosoftGraphClient client("tok", "");
        // A request before, so that the POST goes on a connection libcurl reuses.
        EXPECT_EQ(client.GetContactPhoto("k0"), "");
        std::string made;
        // The creation and the checks after it do not stop the test, so a failing case still lets
        // the others run. If the call throws, the id stays empty and the next check reports it.
        EXPECT_NO_THROW(made = c.Create(client));
        EXPECT_EQ(made, c.Found);
        std::vector<json> posts;
        for (const json& request : Requests())
            if (request["path"] == c.Path && request["method"] == "POST")
                posts.push_back(request);
        EXPECT_EQ(posts.size(), 1u);
        // The count above is not a stopping check, so the list may be empty here and must be
        // tested before its first element is read.
        if (c.Mark != nullptr && !posts.empty()) {
            EXPECT_TRUE(json::parse(posts[0]["body"].get<std::string>()).contains(c.Mark)) << posts[0]["body"];
        }
    }
}

// Addresses are shown as lines of text but stored on the server as members. These saves pin down
// when the text counts as unchanged, when its lines can be assigned to members, and what happens
// when they cannot.
TEST_F(GraphPimTest, ContactAddressesKeepTheirPartsOverSaves)
{
    const json business = {{"street", "Hauptstr. 1"}, {"postalCode", "10115"}, {"city", "Berlin"}, {"state", ""}, {"countryOrRegion", "DE"}};
    // The street itself contains a line break, so three lines of text stand for two members.
    // Assigning one line to each member would put "Hinterhaus" into the wrong one.
    const json home = {{"street", "Weg 1\nHinterhaus"}, {"city", "Potsdam"}};
    const json server = {{"id", "k1"}, {"displayName", "Anna"}, {"businessAddress", business}, {"homeAddress", home}, {"otherAddress", json::object()}};
    // With "times" 0 the entries go on answering for every save. The answers never change, so each
    // save is compared with these original addresses and not with what an earlier PATCH sent.
    Script(json::array({{{"path", "/v1.0/me/contacts"}, {"times", 0}, {"json", {{"value", json::array({server})}}}},
        {{"path", "/v1.0/me/contacts/k1"}, {"times", 0}, {"json", server}},
        {{"method", "PATCH"}, {"path", "/v1.0/me/contacts/k1"}, {"times", 0}, {"json", server}}}));
    TMicrosoftGraphClient client("tok", "");
    Domain::TContact c = client.GetContacts(Account, "", "", "").at(0);
    ASSERT_EQ(c.PostalAddress, "Hauptstr. 1\n10115\nBerlin\nDE");
    ASSERT_EQ(c.HomeAddress, "Weg 1\nHinterhaus\nPotsdam");

    // Saved unchanged: the server's version is read, and no address is written.
    client.SaveContact(c);
    json requests = Requests();
    // The three requests are the list, the reading of the addresses and the PATCH.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1]["target"], "/v1.0/me/contacts/k1?$select=businessAddress,homeAddress,otherAddress");
    json patch = json::parse(requests[2]["body"].get<std::string>());
    EXPECT_EQ(patch["displayName"], "Anna");
    EXPECT_FALSE(patch.contains("businessAddress")) << patch.dump();
    EXPECT_FALSE(patch.contains("homeAddress")) << patch.dump();
    EXPECT_FALSE(patch.contains("otherAddress")) << patch.dump();

    // A contact stored by an earlier version holds the address joined by ", ": unchanged,
    // it is not written either.
    c.PostalAddress = "Hauptstr. 1, 10115, Berlin, , DE";
    // The older form keeps a gap for an empty member in the middle: the missing postal code gives
    // ", , " between street and city. The comparison has to recognise this as the same address.
    c.HomeAddress = "Weg 1\nHinterhaus, , Potsdam";
    client.SaveContact(c);
    patch = json::parse(Requests().back()["body"].get<std::string>());
    EXPECT_FALSE(patch.contains("businessAddress")) << patch.dump();
    EXPECT_FALSE(patch.contains("homeAddress")) << patch.dump();

    // Changed lines go into their own members; every member is sent, so the server keeps
    // nothing stale whatever way it merges the object.
    c.PostalAddress = "Hauptstr. 1\n14467\nPotsdam\nDE";
    // The server's street has two lines and its city one, so the first two of these three lines go
    // to the street and "Potsdam" to the city. Members without a line are sent as empty texts.
    c.HomeAddress = "Weg 2\nHinterhaus\nPotsdam";
    // The server has no members filled here that could guide the split, so the single line becomes
    // the street.
    c.OtherAddress = "Am Markt 5";
    client.SaveContact(c);
    patch = json::parse(Requests().back()["body"].get<std::string>());
    EXPECT_EQ(patch["businessAddress"],
        json({{"street", "Hauptstr. 1"}, {"postalCode", "14467"}, {"city", "Potsdam"}, {"state", ""}, {"countryOrRegion", "DE"}}));
    EXPECT_EQ(patch["homeAddress"], json({{"street", "Weg 2\nHinterhaus"}, {"postalCode", ""}, {"city", "Potsdam"}, {"state", ""}, {"countryOrRegion", ""}}));
    EXPECT_EQ(patch["otherAddress"], json({{"street", "Am Markt 5"}, {"postalCode", ""}, {"city", ""}, {"state", ""}, {"countryOrRegion", ""}}));

    // A text of another shape becomes the street alone and the other members are cleared.
    c = client.GetContacts(Account, "", "", "").at(0);
    // This is one line where the server has four filled members, and splitting it at the comma
    // does not give the older form either. The user's text is kept whole rather than guessed
    // apart.
    c.PostalAddress = "Hauptstr. 1, 10115 Berlin";
    client.SaveContact(c);
    patch = json::parse(Requests().back()["body"].get<std::string>());
    EXPECT_EQ(patch["businessAddress"],
        json({{"street", "Hauptstr. 1, 10115 Berlin"}, {"postalCode", ""}, {"city", ""}, {"state", ""}, {"countryOrRegion", ""}}));
    // The contact was read afresh before this save, so its home address matches the server again
    // and is left out although the business address is written.
    EXPECT_FALSE(patch.contains("homeAddress"));
}

TEST_F(GraphPimTest, ReadsTasksOfEveryListAndCreatesTheDefaultList)
{
    // The first task has a reminder time with the reminder switched off, and a recurrence with an
    // index, to show that the time alone is not enough and that the index is ignored.
    json tasks = {{"value", json::array({{{"id", "t1"}, {"title", "Fertig"}, {"status", "completed"}, {"importance", "high"},
                                             {"dueDateTime", {{"dateTime", "2025-03-10T00:00:00.0000000"}, {"timeZone", "UTC"}}},
                                             {"completedDateTime", {{"dateTime", "2025-03-09T12:00:00.0000000"}}},
                                             {"body", {{"contentType", "html"}, {"content", "<p>roh</p>"}}}, {"isReminderOn", false},
                                             {"reminderDateTime", {{"dateTime", "2025-03-09T08:00:00"}}}, {"hasAttachments", true},
                                             {"recurrence", {{"pattern", {{"type", "weekly"}, {"interval", 2}, {"daysOfWeek", {"monday"}}, {"index", "last"}}},
                                                                {"range", {{"type", "numbered"}, {"numberOfOccurrences", 4}}}}}},
                                {{"id", "t2"}, {"title", "Offen"}, {"status", "waitingOnOthers"}, {"isReminderOn", true},
                                    {"reminderDateTime", {{"dateTime", "2025-03-09T08:00:00"}}}}})}};
    Script(json::array({{{"path", "/v1.0/me/todo/lists"}, {"query", "$select=id"}, {"json", {{"value", json::array({{{"id", "L1"}}, {{"id", "L2"}}})}}}},
        {{"path", "/v1.0/me/todo/lists/L1/tasks"}, {"json", tasks}},
        {{"path", "/v1.0/me/todo/lists/L2/tasks"}, {"json", {{"value", json::array()}}}}}));
    TMicrosoftGraphClient client("tok", "");
    // An empty list id means the tasks of every list, so the lists are asked for first and then
    // read one by one.
    auto read = client.GetTasks(Account, "Kim@contoso.test", "Kim", "");
    ASSERT_EQ(read.size(), 2u);
    const Domain::TMailTask& t = read[0];
    EXPECT_EQ(t.Id, Core::StableEntityId("microsoft-graph-task:" + Account + ":kim@contoso.test", "t1"));
    EXPECT_EQ(t.TaskListServerId, "L1");
    EXPECT_EQ(t.State, Domain::tsCompleted);
    // The answer holds no percentage. It is derived from the status: completed gives 100,
    // waitingOnOthers gives 0.
    EXPECT_EQ(t.PercentComplete, 100);
    EXPECT_EQ(t.Priority, Domain::mpHigh);
    EXPECT_EQ(t.DueUtc, Core::TDateTime::Encode(2025, 3, 10));
    // This time carries no zone and is taken as UTC; the due date above also has seven decimals in
    // its seconds, which must not disturb the parsing.
    EXPECT_EQ(t.CompletedUtc, Core::TDateTime::Encode(2025, 3, 9, 12));
    // The HTML of a task's body is kept as it came, whereas a note's body is turned into plain
    // text.
    EXPECT_EQ(t.Body, "<p>roh</p>");
    EXPECT_TRUE(t.ReminderUtc.IsNone());  // the flag is off
    EXPECT_TRUE(t.HasAttachments);
    EXPECT_EQ(t.Recurrence, Domain::rkWeekly);
    EXPECT_EQ(t.RecurrenceInterval, 2);
    EXPECT_EQ(t.RecurrenceDaysOfWeek, "monday");
    EXPECT_EQ(t.RecurrenceWeekIndex, Domain::rwiFirst);  // a task's index is not read
    EXPECT_EQ(t.RecurrenceRange, Domain::rrkNumbered);
    EXPECT_EQ(t.RecurrenceCount, 4);
    EXPECT_EQ(read[1].State, Domain::tsWaiting);
    EXPECT_EQ(read[1].PercentComplete, 0);
    EXPECT_EQ(read[1].ReminderUtc, Core::TDateTime::Encode(2025, 3, 9, 8));
    EXPECT_EQ(read[1].RecurrenceInterval, 0);  // no pattern

    // A mailbox without lists: the default list is created and holds no tasks.
    FGraph->Reset();
    // The empty answer is needed twice: once when all lists are read and once when the default
    // list is looked for. Only then is the list created and its tasks are read, which makes four
    // requests.
    Script(json::array({{{"path", "/v1.0/me/todo/lists"}, {"times", 2}, {"json", {{"value", json::array()}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/todo/lists"}, {"status", 201}, {"json", {{"id", "NEW"}}}},
        {{"path", "/v1.0/me/todo/lists/NEW/tasks"}, {"json", {{"value", json::array()}}}}}));
    // A list id of spaces is treated like an empty one.
    EXPECT_TRUE(client.GetTasks(Account, "kim@contoso.test", "Kim", " ").empty());
    json requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2]["method"], "POST");
    EXPECT_EQ(requests[3]["target"], "/v1.0/me/todo/lists/NEW/tasks?$top=250");
}

// The JSON of a task is checked first without any network, then the saves that choose a list, move
// on to an update and delete the task.
TEST_F(GraphPimTest, WritesAndSavesTasks)
{
    Domain::TMailTask task;
    task.Subject = "Bericht";
    task.Body = "Text";
    task.State = Domain::tsInProgress;
    task.StartUtc = Core::TDateTime::Encode(2025, 3, 3, 8);
    // The completion time is set while the task is still in progress. It must not appear in the
    // JSON until the state is completed, as the later check on the finished task shows.
    task.CompletedUtc = Core::TDateTime::Encode(2025, 3, 4);
    task.Categories = "A; ;B";
    task.Recurrence = Domain::rkWeekly;
    // An interval of 0 is written as 1, and the range starts on the day of StartUtc, here
    // 2025-03-03.
    task.RecurrenceInterval = 0;
    EXPECT_EQ(TMicrosoftGraphClient::BuildTaskJson(task),
        R"({"title":"Bericht","body":{"contentType":"text","content":"Text"},"status":"inProgress","importance":"normal",)"
        R"("startDateTime":{"dateTime":"2025-03-03T08:00:00.000Z","timeZone":"UTC"},"isReminderOn":false,)"
        R"("recurrence":{"pattern":{"interval":1,"type":"weekly","daysOfWeek":[]},"range":{"type":"noEnd","startDate":"2025-03-03"}},)"
        R"("categories":["A","B"]})");
    struct TCase {
        void (*Change)(Domain::TMailTask&);
        const char* Expected;
    } recurrences[] = {
        {[](Domain::TMailTask& t) {
             t.Recurrence = Domain::rkYearly;
             // Month 15 is brought down to 12. The day of the month and the number of occurrences
             // are not set here and are written as 1.
             t.RecurrenceMonth = 15;
             t.RecurrenceRange = Domain::rrkNumbered;
         },
            R"({"pattern":{"interval":1,"type":"absoluteYearly","dayOfMonth":1,"month":12},"range":{"type":"numbered","numberOfOccurrences":1,"startDate":"2025-03-03"}})"},
        {[](Domain::TMailTask& t) {
             t.Recurrence = Domain::rkRelativeMonthly;
             // Day names are split at the comma and put into lower case but not checked against a
             // list, so an unknown name is passed on. The week index is not written for a task.
             t.RecurrenceDaysOfWeek = "Monday,Blursday";
             t.RecurrenceRange = Domain::rrkEndDate;
             t.RecurrenceEndUtc = Core::TDateTime::Encode(2025, 12, 31);
         },
            R"({"pattern":{"interval":1,"type":"relativeMonthly","daysOfWeek":["monday","blursday"]},"range":{"type":"endDate","endDate":"2025-12-31","startDate":"2025-03-03"}})"},
    };
    for (const TCase& c : recurrences) {
        Domain::TMailTask changed = task;
        c.Change(changed);
        // Both sides are parsed and dumped again, which sorts the members by name. Unlike the full
        // text above, this comparison does not depend on their order.
        EXPECT_EQ(json::parse(TMicrosoftGraphClient::BuildTaskJson(changed))["recurrence"].dump(), json::parse(c.Expected).dump());
    }
    Domain::TMailTask done = task;
    done.State = Domain::tsCompleted;
    done.ReminderUtc = Core::TDateTime::Encode(2025, 3, 3, 7);
    // The task already has a server id and no longer recurs, so null is sent explicitly. In a
    // PATCH a missing member would leave the old recurrence in place.
    done.Recurrence = Domain::rkNone;
    done.ServerId = "t1";
    json doneJson = json::parse(TMicrosoftGraphClient::BuildTaskJson(done));
    EXPECT_EQ(doneJson["completedDateTime"]["dateTime"], "2025-03-04T00:00:00.000Z");
    EXPECT_EQ(doneJson["isReminderOn"], true);
    EXPECT_EQ(doneJson["reminderDateTime"]["dateTime"], "2025-03-03T07:00:00.000Z");
    EXPECT_TRUE(doneJson["recurrence"].is_null());

    // An empty list id: the default list ("Tasks" by name) receives the task.
    Script(json::array({{{"path", "/v1.0/me/todo/lists"}, {"json", {{"value", json::array({{{"id", "other"}, {"displayName", "Einkauf"}},
                                                                           {{"id", "DEF"}, {"displayName", "Tasks"}, {"wellknownListName", "defaultList"}}})}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/todo/lists/DEF/tasks"}, {"status", 201}, {"json", {{"id", "t-new"}}}},
        {{"method", "PATCH"}, {"path", "/v1.0/me/todo/lists/L%201/tasks/t-new"}, {"body", "{}"}},
        {{"method", "DELETE"}, {"path", "/v1.0/me/todo/lists/L%201/tasks/t-new"}, {"status", 204}}}));
    TMicrosoftGraphClient client("tok", "");
    Domain::TMailTask created = task;
    // The save stores the list it chose along with the new id, because later updates and deletions
    // need both to address the task.
    client.SaveTask(created);
    EXPECT_EQ(created.ServerId, "t-new");
    EXPECT_EQ(created.TaskListServerId, "DEF");
    // The padded id is trimmed before use and also stored trimmed, while the space inside is kept
    // and encoded as L%201 in the path.
    created.TaskListServerId = " L 1 ";
    client.SaveTask(created);
    EXPECT_EQ(created.TaskListServerId, "L 1");
    client.DeleteTask("t-new", "L 1");
    // Without a task id there is nothing to delete and no request goes out. The four requests are
    // the list read, the POST, the PATCH and the first DELETE.
    client.DeleteTask("", "L 1");
    EXPECT_EQ(Requests().size(), 4u);
}

TEST_F(GraphPimTest, NotesSkipDeletedOnesAndTakeTheServerTimes)
{
    // Of the three notes only n1 is returned: n2 is marked as deleted, and the last one has no id.
    Script(json::array({{{"path", "/v1.0/me/notes"},
                            {"json", {{"value", json::array({{{"id", "n1"}, {"subject", "Idee"}, {"body", {{"contentType", "html"}, {"content", "<div>Hallo <b>Welt</b></div>"}}},
                                                                 {"createdDateTime", "2025-01-01T10:00:00Z"}, {"lastModifiedDateTime", "2025-01-02T10:00:00Z"},
                                                                 {"hasAttachments", true}},
                                                    {{"id", "n2"}, {"isDeleted", true}}, {{"subject", "no id"}}})}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/notes"}, {"status", 201},
            {"json", {{"id", "n3"}, {"createdDateTime", "2025-02-01T10:00:00Z"}, {"lastModifiedDateTime", "2025-02-01T10:00:00Z"}}}},
        {{"method", "PATCH"}, {"path", "/v1.0/me/notes/n3"}, {"json", {{"lastModifiedDateTime", "2025-02-03T10:00:00Z"}}}}}));
    TMicrosoftGraphClient client("tok", "");
    auto notes = client.GetNotes(Account, "kim@contoso.test", "Kim");
    EXPECT_EQ(Requests()[0]["target"], "/v1.0/me/notes?$top=100&$select=id,subject,body,createdDateTime,lastModifiedDateTime,isDeleted,hasAttachments");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Id, Core::StableEntityId("microsoft-graph-note:" + Account + ":kim@contoso.test", "n1"));
    EXPECT_EQ(notes[0].Body, "Hallo Welt");
    EXPECT_EQ(notes[0].UpdatedUtc, Core::TDateTime::Encode(2025, 1, 2, 10));
    EXPECT_TRUE(notes[0].HasAttachments);
    Domain::TNote note;
    note.Subject = "Neu";
    note.Body = "B";
    client.SaveNote(note);
    EXPECT_EQ(note.ServerId, "n3");
    EXPECT_EQ(note.CreatedUtc, Core::TDateTime::Encode(2025, 2, 1, 10));
    // The PATCH answer holds only the modified time. The note takes over both times from it, so
    // the creation time set by the first save is cleared.
    client.SaveNote(note);
    EXPECT_TRUE(note.CreatedUtc.IsNone());  // the answer's times, also when missing
    EXPECT_EQ(note.UpdatedUtc, Core::TDateTime::Encode(2025, 2, 3, 10));
    // The new note carries its creation mark besides what it holds.
    json created = json::parse(Requests()[1]["body"].get<std::string>());
    EXPECT_EQ(created["singleValueExtendedProperties"][0]["id"], "String {f5708e49-4acb-4297-8249-9f6504e6d301} Name VelmoraCreationId");
    // The mark is removed before comparing because its value is not known in advance; the rest
    // must then match exactly, whatever the order of the members.
    created.erase("singleValueExtendedProperties");
    EXPECT_EQ(created, json::parse(R"({"subject":"Neu","body":{"contentType":"text","content":"B"}})"));
}

}
}
