// The Outlook formats where no Outlook exists: the PST export's checks in their order, then
// its not-supported answer; the import's checks of target, file and kind. Nothing is
// written or stored and no progress is reported.

#include "FilesTestSupport.h"

#include "Infrastructure/Files/OutlookFiles.h"
#include "Infrastructure/Files/OutlookImport.h"
#include "Infrastructure/Providers/OutlookDirectoryBridge.h"

#include <filesystem>
#include <functional>

namespace Velmora::Infrastructure {
namespace {

// The listing goes into subfolders and includes the folders themselves, so an empty folder left
// behind shows too. The order of entries is unspecified; comparing with a fixed list works only
// while at most one entry is expected.
std::vector<std::string> OutlookFolderEntries(const std::string& AFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(AFolder))
        names.push_back(entry.path().string());
    return names;
}

TEST(TOutlookAbsent, NothingIsOffered)
{
    EXPECT_FALSE(IsOutlookInstalled());
    EXPECT_FALSE(IsOutlookExportAvailable());
}

// Each call breaks one or more conditions, and the expected text tells which check answered. The
// first case has neither a repository nor a target and must name the source, so the source is
// checked before the target. The import without a repository likewise names a missing file, yet
// the complaint is about the import target.
TEST(TOutlookAbsent, ChecksInOrderThenNotSupported)
{
    FilesTesting::TFilesProfile profile;
    Application::IMailRepository* mails = &profile.Mails();
    const Domain::TMailAccount account = profile.Account;
    Domain::TMailAccount noAccount = account;
    // This text does not have the form of an entity id, and the export answers it like a missing
    // source.
    noAccount.Id = "kein-id";
    const std::string folder = profile.Temp / "ziel";
    std::filesystem::create_directories(folder);
    const std::string existing = folder + "/vorhanden.msg";
    Testing::WriteFile(existing, "x");
    // This file lies beside the folder, not in it, so that the final listing has a single entry.
    // It exists, so the import gets past the file check and fails on the kind.
    Testing::WriteFile(profile.Temp / "anderes.txt", "x");
    const std::string inbox = profile.Inbox.Id;
    int progressCalls = 0;
    // The callback only counts, so a single report from any of the calls would show at the end.
    const Application::TMailProgressCallback progress = [&](const std::string&, int32_t, int32_t) { ++progressCalls; };
    // The count is compared with itself after the loop, so the check does not depend on what the
    // profile starts with.
    const int64_t messagesBefore = profile.InMailbox("SELECT count(*) FROM messages");

    enum TKind { kArgument, kFileNotFound, kNotSupported };
    const struct {
        const char* Name;
        // Wrapping the calls delays them until the loop runs them inside its try block. They
        // capture by reference, so the locals above must outlive the table.
        std::function<void()> Call;
        TKind Kind;
        std::string Text;
    } cases[] = {
        {"pst without repository", [&] { ExportFolderToPst("", nullptr, account, inbox, progress); }, kArgument, std::string(PstExportSourceMissingText)},
        {"pst bad account", [&] { ExportFolderToPst(folder + "/a.pst", mails, noAccount, inbox, progress); }, kArgument, std::string(PstExportSourceMissingText)},
        {"pst bad folder", [&] { ExportFolderToPst(folder + "/a.pst", mails, account, "", progress); }, kArgument, std::string(PstExportSourceMissingText)},
        {"pst blank target", [&] { ExportFolderToPst("  ", mails, account, inbox, progress); }, kArgument, std::string(PstExportTargetMissingText)},
        {"pst", [&] { ExportFolderToPst(folder + "/neu/a.pst", mails, account, inbox, progress); }, kNotSupported, std::string(PstExportNeedsOutlookText)},
        {"import without repository", [&] { ImportOutlookFile(folder + "/fehlt.msg", nullptr, account.Id, inbox, profile.Root); }, kArgument, std::string(OutlookImportTargetMissingText)},
        {"import bad folder", [&] { ImportOutlookFile(existing, mails, account.Id, "x", profile.Root); }, kArgument, std::string(OutlookImportTargetMissingText)},
        {"import missing file", [&] { ImportOutlookFile(folder + "/fehlt.msg", mails, account.Id, inbox, profile.Root); }, kFileNotFound, "Datei nicht gefunden: " + folder + "/fehlt.msg"},
        {"import folder as file", [&] { ImportOutlookFile(folder, mails, account.Id, inbox, profile.Root); }, kFileNotFound, "Datei nicht gefunden: " + folder},
        {"import of another kind", [&] { ImportOutlookFile(folder + "/../anderes.txt", mails, account.Id, inbox, profile.Root); }, kArgument, std::string(OutlookImportUnsupportedText)},
    };
    for (const auto& c : cases) {
        try {
            c.Call();
            // A call that returns is recorded as a failure without ending the test, so the
            // remaining cases still run. An exception of a type not caught below leaves the loop
            // and fails the test.
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const Core::EArgumentException& error) {
            EXPECT_EQ(c.Kind, kArgument) << c.Name;
            // One operand is a std::string, so the texts are compared by content and not by
            // pointer.
            EXPECT_EQ(error.what(), c.Text) << c.Name;
        } catch (const Core::EFileNotFoundException& error) {
            EXPECT_EQ(c.Kind, kFileNotFound) << c.Name;
            EXPECT_EQ(error.what(), c.Text) << c.Name;
        } catch (const Core::ENotSupportedException& error) {
            EXPECT_EQ(c.Kind, kNotSupported) << c.Name;
            EXPECT_EQ(error.what(), c.Text) << c.Name;
        }
    }
    // The PST case with valid arguments named a target below "neu"; had the export created that
    // folder before refusing, it would be listed here.
    EXPECT_EQ(OutlookFolderEntries(folder), std::vector<std::string> {existing});
    EXPECT_EQ(Testing::ReadFile(existing), "x");
    EXPECT_EQ(progressCalls, 0);
    EXPECT_EQ(profile.InMailbox("SELECT count(*) FROM messages"), messagesBefore);
}

}
}
