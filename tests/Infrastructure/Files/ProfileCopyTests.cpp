// The profile copy: encrypted with the profile key, readable again with it, written
// beside the target and renamed over it.

#include "FilesTestSupport.h"

#include "Infrastructure/Files/MessageFiles.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"

#include <filesystem>

namespace Velmora::Infrastructure {
namespace {

// The names are sorted because a directory iterator gives no fixed order. Comparing the complete
// list also catches a temporary file left beside the target.
std::vector<std::string> ProfileCopyFolderEntries(const std::string& AFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(AFolder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Key and Folder are initialised from Profile, so Profile must stay the first member. Folder is
// just a path here; the tests create the directory themselves.
struct TProfileCopy : ::testing::Test {
    FilesTesting::TFilesProfile Profile;
    std::string Key = Profile.Context->FDatabaseKeys->ProfileKey(false);
    std::string Folder = Profile.Temp / "sicherung";
};

TEST_F(TProfileCopy, EncryptedCopyReplacesAnEarlierBackup)
{
    std::filesystem::create_directories(Folder);
    const std::string target = Folder + "/profil.vmp";
    Testing::WriteFile(target, "ältere Sicherung");
    ExportDatabaseCopy(*Profile.Context->FDatabase, Key, target);

    EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(target));
    std::string output;
    // The plain sqlite3 shell has no key, so it must fail, and with this message rather than for a
    // missing table.
    EXPECT_NE(Testing::RunProgram({"sqlite3", target, "SELECT count(*) FROM accounts;"}, &output), 0) << output;
    EXPECT_NE(output.find("not a database"), std::string::npos) << output;

    TVelmoraDatabase copy;
    copy.Open(target, false, vwpBackground, Key);
    // The count of sqlite_master compares the schema objects, the other two compare rows.
    for (const char* sql : {"SELECT count(*) FROM accounts", "SELECT count(*) FROM calendars", "SELECT count(*) FROM sqlite_master"})
        EXPECT_EQ(copy.Connection().QueryInteger(sql), Profile.InProfile(sql)) << sql;
    EXPECT_EQ(copy.Connection().QueryText("SELECT id FROM accounts"), Profile.Account.Id);
    // Closed before the listing, since an open SQLite database may keep side files next to it.
    copy.Close();
    EXPECT_EQ(ProfileCopyFolderEntries(Folder), std::vector<std::string> {"profil.vmp"});

    TVelmoraDatabase wrong;
    // A wrong key must already fail in Open, not at the first query.
    EXPECT_THROW(wrong.Open(target, false, vwpBackground, "falscher-schluessel"), Core::Exception);
}

// A copy that cannot be moved into place (a folder holds the name) leaves what was
// there and no sibling.
TEST_F(TProfileCopy, FailedCopyLeavesTheTargetAndNoSibling)
{
    const std::string target = Folder + "/profil.vmp";
    // A file cannot be renamed over a directory, so the copy fails at its last step, when the
    // sibling has already been written.
    std::filesystem::create_directories(target + "/inhalt");
    EXPECT_THROW(ExportDatabaseCopy(*Profile.Context->FDatabase, Key, target), Core::Exception);
    EXPECT_EQ(ProfileCopyFolderEntries(Folder), std::vector<std::string> {"profil.vmp"});
    EXPECT_TRUE(std::filesystem::exists(target + "/inhalt"));
    // The profile stays usable.
    EXPECT_EQ(Profile.InProfile("SELECT count(*) FROM accounts"), 1);
}

}
}
