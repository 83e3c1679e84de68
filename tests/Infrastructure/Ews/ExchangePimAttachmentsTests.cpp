// Attachments of PIM items and contact photos: the client's four attachment operations
// and the synchronizer's upload, deletion, retry and download machine against the
// scripted EWS server and a real store.

#include "ExchangeSyncFixture.h"

#include "Core/Base64.h"
#include "Domain/PimEntities.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include <filesystem>

#include <sys/stat.h>

namespace Velmora::Infrastructure::Testing {
namespace {

using namespace Velmora::Domain;

// Each test puts an item with its attachments on the scripted server through SetPim, seeds
// attachment rows or a contact and files on disk, runs the client or the synchronizer, and
// compares what is left on both sides. Attachment rows go through Features, which works on the
// same database connection as the fixture's store. The synchronizer acts on a row's state: pending
// rows push an upload or a deletion, synchronized rows follow the server's list. Contact photos
// take a separate path, where the contact's photo id and version tag decide whether a request is
// made.
const Core::TEntityId ItemId = "0a000000-0000-4000-8000-0000000000a1";
const Core::TEntityId ContactId = "0a000000-0000-4000-8000-0000000000a2";

// The size is the byte length of the raw text, while the content travels as Base64, so size checks
// compare against the decoded bytes and not the longer encoded form.
json Attachment(const std::string& AId, const std::string& AName, const std::string& AContent, bool APhoto = false)
{
    return {{"id", AId}, {"name", AName}, {"contentType", "text/plain"}, {"size", AContent.size()}, {"isContactPhoto", APhoto},
        {"content", Core::Base64Encode(AContent)}};
}

class ExchangePimAttachmentsTest : public TExchangeSyncFixture {
protected:
    // A braced list of one item is that item, not an array of it.
    void SetPim(json AItems)
    {
        if (!AItems.is_array())
            AItems = json::array({AItems});
        // The items of this file name tasks-id as their folder, the contact and the appointment
        // included, so this one extra folder serves them all.
        json folders = StandardTree();
        folders.push_back({{"id", "tasks-id"}, {"distinguished", "tasks"}, {"name", "Aufgaben"}});
        Fake->Control("/__mailbox", {{"folders", folders}, {"messages", json::array()}, {"pim", AItems}});
    }
    json ServerItem(const std::string& AId) { return Fake->PimItem(AId); }
    std::string LocalFile(const std::string& AName, const std::string& AContent)
    {
        std::string path = Files.File(AName);
        WriteFile(path, AContent);
        return path;
    }
    // Builds a row in memory without saving it; a test must still hand it to
    // ReplaceItemAttachments or to the client. The id derives from the name alone, so two calls
    // with "neu.txt" describe the same attachment. The kind is "task" unless the test overwrites
    // it.
    TOutlookItemAttachment Stored(const std::string& AName, TOutlookAttachmentSyncState AState, const std::string& AServerId = {},
        const std::string& APath = {})
    {
        TOutlookItemAttachment a;
        a.Id = Core::StableEntityId("test-attachment", AName);
        a.ItemId = ItemId;
        a.ItemKind = "task";
        a.FileName = AName;
        a.ContentType = "text/plain";
        a.ServerId = AServerId;
        a.LocalPath = APath;
        a.SyncState = AState;
        return a;
    }
    // Synchronizer() from the fixture comes without an attachment store. Tests that expect
    // attachment rows to change must start here; the appointment test uses the bare one on
    // purpose.
    std::unique_ptr<TExchangePimSynchronizer> WithFeatures()
    {
        auto synchronizer = Synchronizer();
        synchronizer->SetOutlookFeatureRepository(Features);
        return synchronizer;
    }

    TTempFolder Files;
    // Store belongs to the base class and is constructed before this member, which is why its
    // connection can be used in the initializer.
    std::shared_ptr<TSqliteOutlookFeatureRepository> Features = TSqliteOutlookFeatureRepository::Create(Store.ConnectionPtr());
};

TEST_F(ExchangePimAttachmentsTest, ClientListsFetchesUploadsAndDeletes)
{
    json item = {{"id", "task-1"}, {"folder", "tasks-id"}, {"kind", "Task"}, {"xml", "<t:Subject>A</t:Subject>"},
        {"attachments", {Attachment("att-1", "Bericht.txt", "Hallo Welt, eine längere Zeile"),
                            {{"id", "mail-1"}, {"name", "Weitergeleitet"}, {"kind", "ItemAttachment"}}}}};
    // Makes the server put line breaks into the Base64 text of att-1, so the content check further
    // down also proves that the decoder skips them.
    item["attachments"][0]["wrapContent"] = true;
    SetPim({item});
    TExchangeSyncRun run = NewRun();
    TExchangeEwsClient& client = *run.Client;

    // The kind is passed with blanks and a capital and comes back as "task". Of the item's two
    // entries one is listed: the ItemAttachment entry, a forwarded mail, is left out.
    std::vector<TEwsPimAttachmentData> listed = client.GetPimAttachments(Fake->Url(), ItemId, " Task ", "task-1");
    ASSERT_EQ(listed.size(), 1u);
    const TOutlookItemAttachment& a = listed[0].Attachment;
    // The id is built from the local item and the server's attachment id. Listing again therefore
    // finds the same row, while the same att-1 listed for ContactId gets a different id.
    EXPECT_EQ(a.Id, Core::StableEntityId("exchange-pim-attachment:" + ItemId, "att-1"));
    EXPECT_EQ(a.ItemKind, "task");
    EXPECT_EQ(a.FileName, "Bericht.txt");
    // The text has 30 characters, but the "ä" takes two bytes in UTF-8, which makes 31.
    EXPECT_EQ(a.SizeBytes, 31);
    EXPECT_EQ(a.SyncState, oassSynchronized);
    EXPECT_NE(client.GetPimAttachments(Fake->Url(), ContactId, "task", "task-1")[0].Attachment.Id, a.Id);
    // The server breaks the content into lines; the bytes are the same.
    EXPECT_EQ(client.GetPimAttachmentContent(Fake->Url(), "att-1"), "Hallo Welt, eine längere Zeile");

    // Blank ids and a missing local file have to be settled before anything is sent; the log
    // length taken here must be unchanged after the five calls that follow.
    int before = static_cast<int>(Fake->Log().size());
    EXPECT_TRUE(client.GetPimAttachments(Fake->Url(), ItemId, "task", "  ").empty());
    EXPECT_TRUE(client.GetPimAttachmentContent(Fake->Url(), " ").empty());
    client.DeletePimAttachment(Fake->Url(), " ");
    // The path lies in the temporary folder but the file is not written, so the upload fails on
    // reading it.
    TOutlookItemAttachment missing = Stored("weg.txt", oassPendingUpload, {}, Files.File("weg.txt"));
    EXPECT_EQ(ErrorOf<Core::EFileNotFoundException>([&] { client.CreatePimAttachment(Fake->Url(), "task-1", missing); }),
        "Die Anlage \"weg.txt\" ist lokal nicht verfügbar.");
    // The file is still missing here, yet the blank item id is what gets reported: the id is
    // checked before the file.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.CreatePimAttachment(Fake->Url(), " ", missing); }), "Die Exchange-PIM-Kennung fehlt.");
    EXPECT_EQ(static_cast<int>(Fake->Log().size()), before);

    TOutlookItemAttachment upload = Stored("neu.txt", oassPendingUpload, {}, LocalFile("neu.txt", "Inhalt & mehr"));
    // An error left from an earlier attempt must be gone after a successful upload, or the row
    // would look synchronized and failed at once.
    upload.LastError = "upload: alt";
    client.CreatePimAttachment(Fake->Url(), "task-1", upload);
    EXPECT_FALSE(upload.ServerId.empty());
    EXPECT_EQ(upload.SyncState, oassSynchronized);
    EXPECT_TRUE(upload.LastError.empty());
    json server = ServerItem("task-1");
    // Two seeded entries plus the upload make three. The forwarded mail counts here, although the
    // client's listing leaves it out, and the new entry is the last, at index 2.
    ASSERT_EQ(server["attachments"].size(), 3u);
    EXPECT_EQ(Core::Base64Decode(server["attachments"][2]["content"].get<std::string>()), "Inhalt & mehr");
    client.DeletePimAttachment(Fake->Url(), upload.ServerId);
    EXPECT_EQ(ServerItem("task-1")["attachments"].size(), 2u);
    // Deleting the same id twice is an error at client level, and the server's response code stays
    // readable in the message.
    EXPECT_NE(ErrorOf<Core::EInvalidOperation>([&] { client.DeletePimAttachment(Fake->Url(), upload.ServerId); }).find("ErrorAttachmentNotFound"),
        std::string::npos);

    // From here on the server accepts an upload but returns no id for it.
    Fake->Control("/__config", {{"emptyAttachmentId", true}});
    TOutlookItemAttachment again = Stored("neu.txt", oassPendingUpload, "alt", upload.LocalPath);
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { client.CreatePimAttachment(Fake->Url(), "task-1", again); }),
        "Exchange hat für die PIM-Anlage keine Kennung zurückgegeben.");
    // Without a server id the row could not be matched with the server's list later, so the failed
    // call must leave the state at pending instead of marking it synchronized.
    EXPECT_EQ(again.SyncState, oassPendingUpload);
}

TEST_F(ExchangePimAttachmentsTest, PendingChangesReachTheServerAndTheFilesFollowIt)
{
    // Together with the rows below this covers five cases: Alt.txt on both sides, Weg.txt waiting
    // for deletion, Gone.txt known locally but absent from the server, Hoch.txt waiting for
    // upload, and a PDF the server alone has.
    SetPim({{{"id", "task-1"}, {"folder", "tasks-id"}, {"kind", "Task"}, {"xml", "<t:Subject>A</t:Subject>"},
        {"attachments", {Attachment("att-keep", "Alt.txt", "bleibt"), Attachment("att-drop", "Weg.txt", "geht"),
                            Attachment("att-new", "Neu vom Server.pdf", "%PDF")}}}});
    // The synchronizer keeps its files under the data root by kind and item id; the download
    // checked below lands in this same folder.
    std::string folder = Root.Path() + "/pim/task/" + ItemId;
    std::filesystem::create_directories(folder);
    std::string keepPath = folder + "/keep.txt", dropPath = folder + "/drop.txt", gonePath = folder + "/gone.txt";
    WriteFile(keepPath, "bleibt");
    WriteFile(dropPath, "geht");
    WriteFile(gonePath, "alt");
    TOutlookItemAttachment keep = Stored("Alt.txt", oassSynchronized, "att-keep", keepPath);
    // Six is the byte length of "bleibt", so the row, the file and the server's entry agree on the
    // size and there is no reason to download Alt.txt again.
    keep.SizeBytes = 6;
    Features->ReplaceItemAttachments(ItemId, "task",
        {keep, Stored("Weg.txt", oassPendingDelete, "att-drop", dropPath), Stored("Gone.txt", oassSynchronized, "att-gone", gonePath),
            Stored("Hoch.txt", oassPendingUpload, {}, LocalFile("Hoch.txt", "hoch"))});
    TExchangeSyncRun run = NewRun();
    // The last argument is false, yet the server's list is still read and the PDF fetched, because
    // rows are pending. Without pending rows false means that the server is not asked, as the
    // appointment test shows.
    WithFeatures()->SynchronizePimAttachments(*run.Client, Fake->Url(), AccountId, ItemId, "task", "task-1", false);

    std::vector<std::string> names;
    json server = ServerItem("task-1");
    for (const json& a : server["attachments"])
        names.push_back(a["name"]);
    // Weg.txt has left the server, and Hoch.txt stands last because an upload is appended.
    EXPECT_EQ(names, (std::vector<std::string> {"Alt.txt", "Neu vom Server.pdf", "Hoch.txt"}));
    std::map<std::string, TOutlookItemAttachment> local;
    for (const TOutlookItemAttachment& a : Features->GetItemAttachments(ItemId, "task"))
        local[a.FileName] = a;
    // Five attachments were involved and three remain: the rows of Weg.txt and Gone.txt are
    // removed along with their files.
    ASSERT_EQ(local.size(), 3u);
    for (const auto& [name, a] : local)
        EXPECT_EQ(a.SyncState, oassSynchronized) << name;
    // The kept file is current and the uploaded one is the local file: only the new
    // server attachment is downloaded.
    EXPECT_EQ(Count("GetAttachment"), 1);
    EXPECT_EQ(local["Alt.txt"].LocalPath, keepPath);
    EXPECT_EQ(ReadFile(local["Neu vom Server.pdf"].LocalPath), "%PDF");
    // The file is named after the row's id and takes just the extension from the server's name, so
    // "Neu vom Server" does not appear in the path.
    EXPECT_EQ(local["Neu vom Server.pdf"].LocalPath, folder + "/" + local["Neu vom Server.pdf"].Id + ".pdf");
    EXPECT_FALSE(std::filesystem::exists(dropPath));
    EXPECT_FALSE(std::filesystem::exists(gonePath));
    EXPECT_TRUE(std::filesystem::exists(keepPath));
}

// A failed row no longer says by its state whether it was an upload or a deletion. The prefix of
// LastError carries that direction, and the next run depends on it to repeat the right operation.
TEST_F(ExchangePimAttachmentsTest, AFailedTransferIsKeptWithItsDirectionAndRetried)
{
    SetPim({{{"id", "task-1"}, {"folder", "tasks-id"}, {"kind", "Task"}, {"xml", "<t:Subject>A</t:Subject>"},
        {"attachments", {Attachment("att-drop", "Weg.txt", "geht")}}}});
    Features->ReplaceItemAttachments(ItemId, "task",
        {Stored("Hoch.txt", oassPendingUpload, {}, LocalFile("Hoch.txt", "hoch")), Stored("Weg.txt", oassPendingDelete, "att-drop")});
    // Both directions fail in the same run, which shows that a failed transfer does not keep the
    // other from being tried. The queued answers are used up by that run, so the second one
    // reaches the normal server.
    Fake->Control("/__queue", {{"operation", "CreateAttachment"}, {"status", 503}, {"body", "busy"}});
    Fake->Control("/__queue", {{"operation", "DeleteAttachment"}, {"status", 503}, {"body", "busy"}});
    TExchangeSyncRun run = NewRun();
    auto synchronizer = WithFeatures();
    synchronizer->SynchronizePimAttachments(*run.Client, Fake->Url(), AccountId, ItemId, "task", "task-1", true);
    std::map<std::string, TOutlookItemAttachment> local;
    for (const TOutlookItemAttachment& a : Features->GetItemAttachments(ItemId, "task"))
        local[a.FileName] = a;
    EXPECT_EQ(local["Hoch.txt"].SyncState, oassFailed);
    // rfind with position 0 that returns 0 means "starts with"; the rest of the message may vary.
    EXPECT_EQ(local["Hoch.txt"].LastError.rfind("upload:Exchange antwortete mit HTTP 503", 0), 0u) << local["Hoch.txt"].LastError;
    EXPECT_EQ(local["Weg.txt"].SyncState, oassFailed);
    EXPECT_EQ(local["Weg.txt"].LastError.rfind("delete:", 0), 0u);

    // Nothing is reset between the runs: the retry works from the failed rows alone. Afterwards
    // Hoch.txt is on the server and Weg.txt is gone from it.
    synchronizer->SynchronizePimAttachments(*run.Client, Fake->Url(), AccountId, ItemId, "task", "task-1", true);
    std::vector<std::string> names;
    json server = ServerItem("task-1");
    for (const json& a : server["attachments"])
        names.push_back(a["name"]);
    EXPECT_EQ(names, (std::vector<std::string> {"Hoch.txt"}));
    std::vector<TOutlookItemAttachment> after = Features->GetItemAttachments(ItemId, "task");
    // The row of the finished deletion is dropped, not kept as synchronized.
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].SyncState, oassSynchronized);
}

TEST_F(ExchangePimAttachmentsTest, AnItemWithoutAttachmentsLosesItsSynchronisedFiles)
{
    SetPim({{{"id", "appt-1"}, {"folder", "tasks-id"}, {"kind", "CalendarItem"}, {"xml", "<t:Subject>A</t:Subject>"}}});
    std::string folder = Root.Path() + "/pim/appointment/" + ItemId;
    std::filesystem::create_directories(folder);
    WriteFile(folder + "/alt.txt", "alt");
    TOutlookItemAttachment old = Stored("alt.txt", oassSynchronized, "att-old", folder + "/alt.txt");
    // Stored fills in "task"; the kind has to match the one under which the list is saved and read
    // back.
    old.ItemKind = "appointment";
    Features->ReplaceItemAttachments(ItemId, "appointment", {old});
    TExchangeSyncRun run = NewRun();
    WithFeatures()->SynchronizePimAttachments(*run.Client, Fake->Url(), AccountId, ItemId, "appointment", "appt-1", false);
    EXPECT_TRUE(Features->GetItemAttachments(ItemId, "appointment").empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "/alt.txt"));
    // With false as the last argument and no pending row, the clean-up is done from local data
    // without asking the server.
    EXPECT_EQ(Count("GetItem"), 0);
    // Without the attachment store nothing happens at all.
    Synchronizer()->SynchronizePimAttachments(*run.Client, Fake->Url(), AccountId, ItemId, "appointment", "appt-1", true);
    EXPECT_EQ(Count("GetItem"), 0);
}

// The photo id works as a small state machine: the pending marker asks for a lookup, a real id
// names the fetched attachment, and an empty id means there is no photo. PhotoETag tells versions
// apart.
TEST_F(ExchangePimAttachmentsTest, ContactPhotosAreFetchedOncePerVersion)
{
    SetPim({{{"id", "contact-1"}, {"folder", "tasks-id"}, {"kind", "Contact"}, {"xml", "<t:DisplayName>Bert</t:DisplayName>"},
        {"attachments", {Attachment("att-doc", "cv.txt", "Lebenslauf"), Attachment("att-photo", "ContactPicture", "JPEGDATA", true)}}}});
    auto synchronizer = Synchronizer();
    TExchangeSyncRun run = NewRun();
    TContact contact;
    contact.Id = ContactId;
    contact.AccountId = AccountId;
    contact.DisplayName = "Bert";
    contact.ServerId = "contact-1";
    contact.PhotoServerId = "ews-contact-photo-pending";
    contact.PhotoETag = "ck-1";
    // With umask 022 a plainly created directory would end up as 0755, so owner-only folders prove
    // that the permissions are set explicitly. The mask applies to the whole process and is
    // therefore put back right after the call.
    const mode_t previous = ::umask(022);
    synchronizer->SynchronizeContactPhoto(*run.Client, Fake->Url(), AccountId, contact);
    ::umask(previous);
    // cv.txt comes first in the list but is not flagged as a contact photo, so it is passed over.
    EXPECT_EQ(contact.PhotoServerId, "att-photo");
    // The item's folders are private like the rest of the data root.
    for (const std::string& folder : { Root.Path() + "/pim", Root.Path() + "/pim/contact", Root.Path() + "/pim/contact/" + ContactId })
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all)
            << folder;
    // "ContactPicture" has no extension, and the file gets .jpg instead.
    EXPECT_EQ(contact.PhotoPath,
        Root.Path() + "/pim/contact/" + ContactId + "/" + Core::StableEntityId("exchange-pim-attachment:" + ContactId, "att-photo") + ".jpg");
    EXPECT_EQ(ReadFile(contact.PhotoPath), "JPEGDATA");
    // The next step compares against the stored contact, so the result has to be saved first; the
    // synchronizer changed just the object passed to it.
    TSqliteContactRepository::Create(Store.ConnectionPtr(), nullptr)->SaveSynchronizedContact(contact);

    // The same version again: the stored photo, without a request.
    int requests = static_cast<int>(Fake->Log().size());
    TContact again = contact;
    again.PhotoServerId = "ews-contact-photo-pending";
    // With the path cleared, the expected value can come from nowhere but the stored contact.
    again.PhotoPath.clear();
    synchronizer->SynchronizeContactPhoto(*run.Client, Fake->Url(), AccountId, again);
    EXPECT_EQ(again.PhotoServerId, "att-photo");
    EXPECT_EQ(again.PhotoPath, contact.PhotoPath);
    EXPECT_EQ(static_cast<int>(Fake->Log().size()), requests);

    // A new version whose photo attachment has no bytes ends without a photo id.
    SetPim({{{"id", "contact-1"}, {"folder", "tasks-id"}, {"kind", "Contact"}, {"xml", "<t:DisplayName>Bert</t:DisplayName>"},
        {"attachments", {Attachment("att-photo2", "ContactPicture.png", "", true)}}}});
    TContact changed = again;
    changed.PhotoServerId = "ews-contact-photo-pending";
    changed.PhotoETag = "ck-2";
    synchronizer->SynchronizeContactPhoto(*run.Client, Fake->Url(), AccountId, changed);
    // Clearing the marker ends the attempt, while the path of the earlier photo stays as it was.
    EXPECT_TRUE(changed.PhotoServerId.empty());
    EXPECT_EQ(changed.PhotoPath, contact.PhotoPath);

    // The server dropped the photo: the stored file goes.
    TContact dropped = contact;
    // An empty photo id on a contact whose stored version has a photo is the signal to remove the
    // file.
    dropped.PhotoServerId.clear();
    synchronizer->SynchronizeContactPhoto(*run.Client, Fake->Url(), AccountId, dropped);
    EXPECT_FALSE(std::filesystem::exists(contact.PhotoPath));
}

}
}
