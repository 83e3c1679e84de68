// The file service through the contexts the program builds: an .eml file imported on a
// worker thread with a context of its own, the stored message exported again as .msg
// and .eml by the main context's service, both files read back by the peers; and the
// profile copy of the context's encrypted profile.

#include "FilesTestSupport.h"

#include "Core/Base64.h"
#include "Infrastructure/Files/MessageFileService.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "Infrastructure/Store/Database.h"

#include <thread>

namespace Velmora::Infrastructure {
namespace {

using FilesTesting::ReadWithFilePeer;

// The bytes of the attachment pass through the import, the encrypted file and both exports, and
// are compared at the end of each path. A loss at any step therefore shows in one of the two peer
// results.
TEST(TMessageFileService, EmlImportedOnAWorkerContextGoesOutAsMsgAndEml)
{
    FilesTesting::TFilesProfile profile;
    const std::string eml = profile.Temp / "eingang.eml";
    // The PDF part decodes to the 15 bytes "%PDF-1.4\n%%EOF\n" that both exports have to give
    // back.
    Testing::WriteFile(eml,
        "From: Jo Lenz <jo@example.test>\r\nTo: kim@example.test\r\nCc: cc@example.test\r\nSubject: Vertrag\r\n"
        "Message-ID: <vertrag-1@example.test>\r\nDate: Mon, 16 Mar 2026 15:04:05 +0100\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"g\"\r\n\r\n"
        "--g\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nBitte unterschreiben.\r\n"
        "--g\r\nContent-Type: application/pdf; name=\"vertrag.pdf\"\r\nContent-Disposition: attachment; filename=\"vertrag.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQKJSVFT0YK\r\n--g--\r\n");

    const Core::TEntityId accountId = profile.Account.Id;
    const Core::TEntityId inboxId = profile.Inbox.Id;
    Domain::TMailMessage imported;
    std::string workerError;
    // An exception leaving a thread function ends the whole process, so the worker keeps the error
    // text for the main thread to check.
    std::thread worker([&] {
        try {
            // The worker opens the same profile file with the same vault and uses only this
            // context's repository. The service is declared after the context it was made from, so
            // it is destroyed first.
            TVelmoraContext context(profile.ProfileFile(), false, vwpBackground, profile.Vault);
            const auto files = CreateMessageFileService(context);
            imported = files->ImportEmlMessage(
                *context.FMailRepository, eml, context.AttachmentRootForAccount(accountId), accountId, inboxId);
        } catch (const std::exception& error) {
            workerError = error.what();
        }
    });
    // The lambda writes imported and workerError by reference without a lock. They may be read
    // only after the join, which also orders those writes before the reads.
    worker.join();
    // After a failed import the id would not name a stored message, so the test stops here.
    ASSERT_EQ(workerError, "");

    const auto files = CreateMessageFileService(*profile.Context);
    Domain::TMailMessage stored;
    // The main context has been open all along and must still see what the worker's context
    // stored.
    ASSERT_TRUE(profile.Mails().TryGetMessage(imported.Id, stored));
    const std::vector<Domain::TMailAttachment> attachments = profile.Mails().GetAttachments(stored.Id);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_TRUE(IsAttachmentEnvelope(attachments[0].LocalPath));
    // Writing .msg files does not depend on Outlook; only the export that needs Outlook is
    // reported as missing.
    EXPECT_TRUE(files->IsMsgExportAvailable());
    EXPECT_FALSE(files->IsOutlookExportAvailable());

    const std::string msg = profile.Temp / "aus/vertrag.msg";
    files->ExportMessageToMsg(stored, attachments, msg);
    std::string output;
    const std::string converted = profile.Temp / "aus/vertrag-msgconvert.eml";
    // The external msgconvert tool turns the .msg file into an .eml file, so the same Python
    // reader can check both formats. It must be on the search path, or the test stops here.
    ASSERT_EQ(Testing::RunProgram({"msgconvert", "--outfile", converted, msg}, &output), 0) << output;
    const nlohmann::json fromMsg = ReadWithFilePeer("eml", converted);
    EXPECT_EQ(fromMsg["subject"], "Vertrag");
    EXPECT_NE(fromMsg["plain"].get<std::string>().find("Bitte unterschreiben."), std::string::npos) << fromMsg.dump();
    ASSERT_EQ(fromMsg["attachments"].size(), 1u) << fromMsg.dump();
    EXPECT_EQ(fromMsg["attachments"][0]["filename"], "vertrag.pdf");
    EXPECT_EQ(Core::Base64Decode(fromMsg["attachments"][0]["base64"].get<std::string>()), "%PDF-1.4\n%%EOF\n");

    const std::string again = profile.Temp / "aus/vertrag.eml";
    // The .msg export is handed the attachment list, while this one gets the repository and the
    // account.
    files->ExportMessageToEml(profile.Mails(), profile.Account, stored, again);
    const nlohmann::json fromEml = ReadWithFilePeer("eml", again);
    EXPECT_EQ(fromEml["subject"], "Vertrag");
    EXPECT_EQ(fromEml["from"], "Jo Lenz <jo@example.test>");
    EXPECT_EQ(fromEml["cc"], "cc@example.test");
    EXPECT_EQ(fromEml["plain"], "Bitte unterschreiben.");
    ASSERT_EQ(fromEml["attachments"].size(), 1u) << fromEml.dump();
    EXPECT_EQ(Core::Base64Decode(fromEml["attachments"][0]["base64"].get<std::string>()), "%PDF-1.4\n%%EOF\n");
}

TEST(TMessageFileService, ProfileCopyUsesTheProfileKey)
{
    FilesTesting::TFilesProfile profile;
    const auto files = CreateMessageFileService(*profile.Context);
    const std::string target = profile.Temp / "sicherung/profil.vmp";
    files->ExportDatabaseCopy(target);
    // The header is checked before the copy is opened, so an unencrypted copy is reported as such.
    EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(target));
    TVelmoraDatabase copy;
    // Opening with the key of the running profile shows that the copy needs no key of its own.
    copy.Open(target, false, vwpBackground, profile.Context->FDatabaseKeys->ProfileKey(false));
    // The profile has one account, so the query yields just its id. Reading it proves that the
    // content can be decrypted, not just that a file exists.
    EXPECT_EQ(copy.Connection().QueryText("SELECT id FROM accounts"), profile.Account.Id);
}

}
}
