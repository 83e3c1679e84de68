// The single-instance guard: names, acquisition in this process against other open
// lock files (flock excludes every other open file description, so one process can
// play both instances), and the lock folder's privacy rules.

#include "Core/Exceptions.h"
#include "Infrastructure/Shell/SingleInstance.h"
#include "Infrastructure/Storage/StorageErrors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace Velmora::Infrastructure {

namespace {

// Points XDG_RUNTIME_DIR at a new folder for each test, so lock files cannot meet those of a
// running program. mkdtemp creates that folder with mode 0700.
class SingleInstanceGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-guard-XXXXXX").string();
        FFolder = ::mkdtemp(pattern.data());
        // The value is copied because the setenv that follows may invalidate the pointer from
        // getenv.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            FOldRuntime = old;
        ::setenv("XDG_RUNTIME_DIR", FFolder.c_str(), 1);
    }
    void TearDown() override
    {
        if (FOldRuntime)
            ::setenv("XDG_RUNTIME_DIR", FOldRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(FFolder);
    }
    std::string FFolder;
    // Empty means the variable was not set, which TearDown restores with unsetenv; a variable set
    // to "" is put back as "".
    std::optional<std::string> FOldRuntime;
};

}

TEST_F(SingleInstanceGuard, BlankNamesAreRefused)
{
    for (const char* name : { "", "   ", "\t\r\n" }) {
        try {
            TBrimvaleSingleInstanceGuard guard(name);
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const Core::EArgumentException& error) {
            EXPECT_STREQ(error.what(), "Der Instanzname darf nicht leer sein.");
        }
    }
    // Blanks at the ends are cut, while the backslash stays in the name and is replaced only in
    // the file name.
    EXPECT_EQ(TBrimvaleSingleInstanceGuard("  Local\\X ").MutexName(), "Local\\X");
}

TEST_F(SingleInstanceGuard, OneHolderPerNameAndTheNameIsFreeAgainAfterwards)
{
    // Held by pointer so that reset() can destroy the holder in the middle of the test; its
    // destructor is what frees the name for the third guard.
    auto first = std::make_unique<TBrimvaleSingleInstanceGuard>("Local\\Velmora.Test");
    ASSERT_TRUE(first->TryAcquire());
    EXPECT_TRUE(first->TryAcquire()); // again: harmless, still held
    {
        TBrimvaleSingleInstanceGuard second("Local\\Velmora.Test");
        EXPECT_FALSE(second.TryAcquire());
        EXPECT_FALSE(second.Acquired());
        // A refused guard is destroyed without raising and leaves the holder alone.
    }
    TBrimvaleSingleInstanceGuard other("Local\\Velmora.Test.StartupSmoke");
    EXPECT_TRUE(other.TryAcquire()); // another start mode, another name
    first.reset();
    TBrimvaleSingleInstanceGuard third("Local\\Velmora.Test");
    EXPECT_TRUE(third.TryAcquire());
}

TEST_F(SingleInstanceGuard, LockFileLivesInTheRuntimeFolderWithASafeName)
{
    EXPECT_EQ(SingleInstanceFileStem("Local\\Tervane.Brimvale.{C11E8F3A}.DialogSmoke"),
        "Local_Tervane.Brimvale.{C11E8F3A}.DialogSmoke");
    // Both slashes and the blank each become "_", while the dots stay. Without a separator left,
    // ".." cannot climb out of the folder.
    EXPECT_EQ(SingleInstanceFileStem("../a/b c"), ".._a_b_c");
    TBrimvaleSingleInstanceGuard guard("Local\\A/../B");
    ASSERT_TRUE(guard.TryAcquire());
    EXPECT_EQ(guard.LockFileName(), FFolder + "/velmora-Local_A_.._B.lock");
    struct stat info {};
    ASSERT_EQ(::stat(guard.LockFileName().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceGuard, ARuntimeFolderOthersCanWriteIsNotUsed)
{
    ::chmod(FFolder.c_str(), 0777);
    // The runtime folder now has mode 0777, so the lock must move to a folder below TMPDIR. The
    // fixture restores only XDG_RUNTIME_DIR, so this test saves TMPDIR and puts it back itself.
    std::string temp = FFolder + "-tmp";
    fs::create_directories(temp);
    std::optional<std::string> oldTemp;
    if (const char* old = std::getenv("TMPDIR"))
        oldTemp = old;
    ::setenv("TMPDIR", temp.c_str(), 1);
    TBrimvaleSingleInstanceGuard guard("Local\\Velmora.Test");
    EXPECT_TRUE(guard.TryAcquire());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(guard.LockFileName().rfind(temp + "/velmora-", 0), 0u) << guard.LockFileName();
    struct stat info {};
    ASSERT_EQ(::stat(fs::path(guard.LockFileName()).parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    if (oldTemp)
        ::setenv("TMPDIR", oldTemp->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    fs::remove_all(temp);
}

}
