// Attachments of events, tasks and notes against the fake Graph: listings, the single
// request below 3 MiB, upload sessions in exact chunks with the id found by listing, the
// per-kind limits at the stated byte, and decrypted content from the envelope.

#include "GraphTestSupport.h"

#include "../Net/TestPeers.h"
#include "Core/Base64.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <filesystem>
#include <fstream>

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;
using Domain::TOutlookItemAttachment;

// Checks how TMicrosoftGraphClient lists and uploads attachments by scripting a fake server's
// answers, running one client call and comparing the recorded requests with the attachment record
// afterwards. The upload calls take the record by reference and write the server id, size and sync
// state back into it, so most tests look at both sides. Recorded requests keep the order in which
// they were sent, and the tests index into them by position. File size decides the route: one JSON
// request for small files, a session with PUT chunks for large ones, an exception past the limit.
const std::string Item = "6d1f3a9e-0000-4000-8000-0000000000a1";

class GraphPimAttachmentTest : public Testing::GraphFakeTest {
protected:
    // A sparse file of ASize bytes (zeros).
    TOutlookItemAttachment File(const std::string& AName, int64_t ASize, const std::string& AType = "application/pdf")
    {
        // The record starts as a queued upload: no server id, pending state and a leftover error
        // text. A state of oassSynchronized after the call therefore has to come from the client.
        TOutlookItemAttachment a;
        a.ItemId = Item;
        a.FileName = AName;
        a.ContentType = AType;
        a.LocalPath = FTemp.File(AName);
        a.SyncState = Domain::oassPendingUpload;
        a.LastError = "old";
        std::ofstream(a.LocalPath, std::ios::binary).close();
        // The empty file is only extended, and the added range reads as zeros. This keeps the 150
        // MiB cases cheap, because no such amount of data has to be written first.
        std::filesystem::resize_file(a.LocalPath, static_cast<uintmax_t>(ASize));
        return a;
    }
    Testing::TTempFolder FTemp;
};

TEST_F(GraphPimAttachmentTest, ListsAttachmentsOfEachKind)
{
    // One page serves both the event and the task listing, so the differences below come from the
    // client. The second entry has no id and must be dropped; the next link must be ignored for
    // events and followed for tasks.
    json page = {{"value", json::array({{{"id", "a1"}, {"name", "Plan.pdf"}, {"contentType", "application/pdf"}, {"size", 1234}, {"isInline", true}},
                               {{"name", "no id"}}})},
        {"@odata.nextLink", "https://graph.test/v1.0/next-page"}};
    Script(json::array({{{"path", "/v1.0/me/events/e%201/attachments"}, {"json", page}},
        {{"path", "/v1.0/me/todo/lists/L1/tasks/t1/attachments"}, {"json", page}},
        {{"path", "/v1.0/next-page"}, {"json", {{"value", json::array({{{"id", "a2"}, {"name", "x"}, {"size", "n/a"}}})}}}},
        {{"path", "/v1.0/me/notes/n1/attachments"}, {"json", {{"value", json::array()}}}}}));
    TMicrosoftGraphClient client("tok", "");
    // A blank event id gives an empty list, not an exception, and the next line shows that nothing
    // was sent for it.
    EXPECT_TRUE(client.GetEventAttachments(Item, " ").empty());
    EXPECT_TRUE(Requests().empty());
    auto events = client.GetEventAttachments(Item, "e 1");  // the first page only
    ASSERT_EQ(events.size(), 1u);
    const TOutlookItemAttachment& a = events[0].Attachment;
    // The local id is derived from the item and the server's attachment id, so listing the same
    // attachment again yields the same id and no second record.
    EXPECT_EQ(a.Id, Core::StableEntityId("graph-event-attachment:" + Item, "a1"));
    EXPECT_EQ(a.ItemKind, "appointment");
    EXPECT_EQ(a.SizeBytes, 1234);
    EXPECT_TRUE(a.IsInline);
    EXPECT_EQ(a.SyncState, Domain::oassSynchronized);
    // A listing carries metadata only; the file content takes a request of its own.
    EXPECT_TRUE(events[0].Content.empty());
    auto tasks = client.GetTaskAttachments(Item, "t1", " L1 ");  // every page
    // The two are a1 from the first page and a2 from the next one; the entry without id is dropped
    // here too. The list id is passed with blanks around it and appears trimmed in the request
    // path.
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].Attachment.ItemKind, "task");
    EXPECT_FALSE(tasks[0].Attachment.IsInline);  // not read for tasks
    // The scripted size is the text "n/a"; a size that is not a number becomes 0 and does not fail
    // the listing.
    EXPECT_EQ(tasks[1].Attachment.SizeBytes, 0);
    EXPECT_TRUE(client.GetNoteAttachments(Item, "n1").empty());
    json requests = Requests();
    // One request for the event, two for the task pages and one for the note.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0]["target"], "/v1.0/me/events/e%201/attachments?$top=100&$select=id,name,contentType,size,isInline,contentId");
    EXPECT_EQ(requests[1]["target"], "/v1.0/me/todo/lists/L1/tasks/t1/attachments?$top=100");
}

TEST_F(GraphPimAttachmentTest, SmallFilesGoInOneRequestDecrypted)
{
    const std::string root = FTemp.File("attachments");
    EnableAttachmentProtection(root, "mailbox-secret");
    TOutlookItemAttachment a;
    a.ItemId = Item;
    a.FileName = "Notiz.txt";
    a.ContentType = "text/plain";
    a.LocalPath = root + "/notiz.txt";
    Testing::WriteFile(a.LocalPath, "geheimer Inhalt");
    ProtectAttachmentFile(a.LocalPath);
    // Guards the point of the test: if the file were still plain text, the body comparison below
    // would hold even without any decryption.
    ASSERT_TRUE(IsAttachmentEnvelope(a.LocalPath));
    // The second answer reports success with 201 but holds no id, which the task upload further
    // down must treat as an error.
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/events/e1/attachments"}, {"status", 201}, {"json", {{"id", "srv-1"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/todo/lists/L1/tasks/t1/attachments"}, {"status", 201}, {"body", "{}"}}}));
    TMicrosoftGraphClient client("tok", "");
    a.LastError = "old";
    client.CreateEventAttachment("e1", a);
    EXPECT_EQ(a.ServerId, "srv-1");
    EXPECT_EQ(a.SyncState, Domain::oassSynchronized);
    EXPECT_EQ(a.LastError, "");
    // The body is compared as text, so the order of the keys counts as well. The Base64 part is
    // that of the readable text, not of the envelope bytes on disk.
    EXPECT_EQ(Requests()[0]["body"], R"({"@odata.type":"#microsoft.graph.fileAttachment","name":"Notiz.txt","contentType":"text/plain","isInline":false,"contentBytes":")"
            + Core::Base64Encode("geheimer Inhalt") + "\"}");
    // Without an id the attachment could not be addressed on the server later, so a 201 alone is
    // not enough. The request was still sent and recorded, which is why it can be inspected as
    // number 1 below.
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.CreateTaskAttachment("t1", a, "L1"); }),
        "Microsoft Graph hat für die Aufgabenanlage keine Kennung zurückgegeben.");
    EXPECT_EQ(json::parse(Requests()[1]["body"].get<std::string>())["@odata.type"], "#microsoft.graph.taskFileAttachment");
    EXPECT_FALSE(json::parse(Requests()[1]["body"].get<std::string>()).contains("isInline"));
}

TEST_F(GraphPimAttachmentTest, LargeFileGoesUpInThreeExactChunksAndIsFoundByListing)
{
    TOutlookItemAttachment a = File("Video.mp4", 7000000, "video/mp4");
    // The last chunk's answer is an empty object, so the id has to be found by listing. "other"
    // has the right name but size 1; "first" matches in size and, ignoring letter case, in name.
    // It wins over "second", whose spelling is exact, because it comes earlier in the list.
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/events/e1/attachments/createUploadSession"},
                            {"json", {{"uploadUrl", "https://outlook.test/api/upload/ev-1?authtoken=abc"}}}},
        {{"method", "PUT"}, {"path", "/api/upload/ev-1"}, {"upload", {{"size", 7000000}, {"chunk", 3276800}, {"final", json::object()}}}},
        {{"path", "/v1.0/me/events/e1/attachments"},
            {"json", {{"value", json::array({{{"id", "other"}, {"name", "video.mp4"}, {"size", 1}}, {{"id", "first"}, {"name", "VIDEO.mp4"}, {"size", 7000000}},
                                  {{"id", "second"}, {"name", "Video.mp4"}, {"size", 7000000}}})}}}}}));
    TMicrosoftGraphClient client("tok", "");
    client.CreateEventAttachment("e1", a);
    EXPECT_EQ(a.ServerId, "first");
    EXPECT_EQ(a.SizeBytes, 7000000);
    EXPECT_EQ(a.SyncState, Domain::oassSynchronized);
    json requests = Requests();
    // One request opens the session, three carry chunks and one lists the attachments.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0]["body"], R"({"AttachmentItem":{"attachmentType":"file","name":"Video.mp4","size":7000000,"contentType":"video/mp4"}})");
    // Both ends of a range are inclusive and count from 0. Two chunks of 3,276,800 bytes cover
    // 6,553,600, which leaves 446,400 bytes for the third, ending at 6,999,999.
    const char* ranges[] = {"bytes 0-3276799/7000000", "bytes 3276800-6553599/7000000", "bytes 6553600-6999999/7000000"};
    for (int i = 0; i < 3; ++i) {
        const json& chunk = requests[1 + i];
        EXPECT_EQ(chunk["headers"]["content-range"], ranges[i]);
        // The upload URL brings its own token, so the account's bearer token must not go to that
        // host.
        EXPECT_FALSE(chunk["headers"].contains("authorization"));
        EXPECT_EQ(chunk["headers"]["user-agent"], "Velmora Microsoft Graph Event Upload");
    }
}

TEST_F(GraphPimAttachmentTest, TaskUploadTakesTheIdOfTheLastChunkAndFailsOnABadStatus)
{
    // Exactly 3 MiB already takes a session, since the single request is for files below that
    // size. At 3,145,728 bytes the file still fits into one chunk of 3,276,800.
    TOutlookItemAttachment a = File("Daten.bin", 3145728);
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/todo/lists/L1/tasks/t1/attachments/createUploadSession"}, {"times", 2},
                            {"json", {{"uploadUrl", "https://exchange.test/up/t"}}}},
        {{"method", "PUT"}, {"path", "/up/t"}, {"upload", {{"size", 3145728}, {"chunk", 3276800}, {"final", {{"id", "t-att"}}}}}}}));
    TMicrosoftGraphClient client("tok", "");
    client.CreateTaskAttachment("t1", a, "L1");
    EXPECT_EQ(a.ServerId, "t-att");
    EXPECT_EQ(Requests()[0]["body"], R"({"attachmentInfo":{"attachmentType":"file","name":"Daten.bin","size":3145728}})");
    EXPECT_EQ(Requests()[1]["headers"]["user-agent"], "Velmora Microsoft Graph Task Upload");

    // Clears the recorded requests too, so the count of 2 below covers only the failing upload:
    // the session and its one chunk.
    FGraph->Reset();
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/todo/lists/L1/tasks/t1/attachments/createUploadSession"},
                            {"json", {{"uploadUrl", "https://exchange.test/up/fail"}}}},
        {{"method", "PUT"}, {"path", "/up/fail"}, {"status", 500}, {"json", {{"error", {{"code", "x"}, {"message", "kaputt"}}}}}}}));
    TOutlookItemAttachment failing = File("Fail.bin", 3145728);
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.CreateTaskAttachment("t1", failing, "L1"); }),
        "Microsoft-365-Aufgabenanlagen-Upload antwortete mit HTTP 500: kaputt");
    EXPECT_EQ(Requests().size(), 2u);  // no retry of the chunk
    // A failed upload leaves the record pending, so it is not mistaken for one that reached the
    // server.
    EXPECT_EQ(failing.SyncState, Domain::oassPendingUpload);
}

TEST_F(GraphPimAttachmentTest, LimitsHoldAtTheStatedByte)
{
    TMicrosoftGraphClient client("tok", "");
    // One upload that must be refused, with its full message. The first three sizes lie one byte
    // over the limit, for example 150 * 1,048,576 + 1 = 157,286,401; the last is small and fails
    // by its type alone.
    struct TCase {
        const char* Name;
        int64_t Size;
        int Kind;  // 0 event, 1 task, 2 note
        const char* Type;
        const char* Error;
    } cases[] = {
        {"ev.bin", 157286401, 0, "application/pdf", "Die Terminanlage \"ev.bin\" überschreitet das Microsoft-365-Limit von 150 MB."},
        {"task.bin", 26214401, 1, "application/pdf", "Die Aufgabenanlage \"task.bin\" überschreitet das Microsoft-365-Limit von 25 MB."},
        {"note.png", 3145729, 2, "image/png", "Die Notizbildanlage \"note.png\" überschreitet das Microsoft-365-Limit von 3 MB."},
        {"note.webp", 10, 2, "image/webp", "Microsoft-365-Notizen unterstützen nur PNG-, JPEG-, GIF- oder BMP-Bilder (\"image/webp\")."},
    };
    for (const TCase& c : cases) {
        TOutlookItemAttachment a = File(c.Name, c.Size, c.Type);
        std::string error = ErrorOf([&] {
            if (c.Kind == 0)
                client.CreateEventAttachment("e1", a);
            else if (c.Kind == 1)
                client.CreateTaskAttachment("t1", a, "L1");
            else
                client.CreateNoteAttachment("n1", a);
        });
        EXPECT_EQ(error, c.Error);
    }
    // Missing ids come before missing files, missing files before sizes.
    TOutlookItemAttachment missing;
    missing.FileName = "weg.pdf";
    missing.LocalPath = FTemp.File("weg.pdf");
    // The file is missing here as well, so the message about the id shows which check runs first.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.CreateEventAttachment(" ", missing); }), "Die Microsoft-365-Terminkennung fehlt.");
    EXPECT_EQ(ErrorOf<Core::EFileNotFoundException>([&] { client.CreateTaskAttachment("t1", missing, "L1"); }),
        "Die Anlage \"weg.pdf\" ist lokal nicht verfügbar.");
    EXPECT_EQ(ErrorOf<Core::EFileNotFoundException>([&] { client.CreateNoteAttachment("n1", missing); }),
        "Die Bildanlage \"weg.pdf\" ist lokal nicht verfügbar.");
    // Holds for all the refusals above: each check is made before anything is sent.
    EXPECT_TRUE(Requests().empty());

    // At the limits themselves: a 3 MiB note image goes in one request, typed in lower case;
    // 3,145,727 event bytes too; 150 MiB of an event through a session.
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/notes/n1/attachments"}, {"status", 201}, {"times", 2}, {"json", {{"id", "img"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/events/e1/attachments"}, {"status", 201}, {"json", {{"id", "small"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/events/e1/attachments/createUploadSession"}, {"json", {{"uploadUrl", "https://other.test/up"}}}}}));
    // The same size that sends an event or task file through a session stays a single request for
    // a note, and the limit itself is still allowed.
    TOutlookItemAttachment image = File("bild.png", 3145728, "image/png");
    client.CreateNoteAttachment("n1", image);
    EXPECT_EQ(image.ServerId, "img");
    // File leaves this flag alone; the note upload sets it, and the request body carries it too.
    EXPECT_TRUE(image.IsInline);
    EXPECT_EQ(image.SizeBytes, 3145728);
    TOutlookItemAttachment typed = File("klein.png", 10, "IMAGE/PNG ");
    client.CreateNoteAttachment("n1", typed);
    TOutlookItemAttachment small = File("small.bin", 3145727);
    client.CreateEventAttachment("e1", small);
    EXPECT_EQ(small.ServerId, "small");
    // This size passes the limit check and gets as far as the session. The error then comes from
    // the upload URL, whose host is refused, so no chunk follows.
    TOutlookItemAttachment largest = File("largest.bin", 157286400);
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.CreateEventAttachment("e1", largest); }),
        "Microsoft Graph lieferte eine unzulässige URL für den Terminanlagen-Upload.");
    json requests = Requests();
    ASSERT_EQ(requests.size(), 4u);
    // Base64 turns 3 bytes into 4 characters, so 3,145,728 bytes become 4,194,304 before the rest
    // of the JSON is added.
    EXPECT_GT(requests[0]["size"].get<int64_t>(), 4000000);  // the Base64 of 3 MiB
    json note = json::parse(requests[1]["body"].get<std::string>());
    EXPECT_EQ(note["contentType"], "image/png");
    EXPECT_EQ(note["isInline"], true);
    EXPECT_NE(requests[3]["target"].get<std::string>().find("createUploadSession"), std::string::npos);
}

}
}
