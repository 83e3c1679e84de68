// The file steps of the data root against what can stand in a file's place: a link to
// another file, a FIFO (which would block a plain open for good), a folder, a file above
// the bound, the litter of a killed write, and modes of an older root.

#include "Core/SafeFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Velmora::Core;

namespace {

// Gives each test an empty folder of its own. The process id in the name keeps test processes
// running side by side apart, and SetUp removes the folder first because a killed run with the
// same id may have left one behind.
class SafeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        FFolder = (fs::temp_directory_path() / ("velmora-safe-files-" + std::to_string(::getpid()))).string();
        fs::remove_all(FFolder);
        fs::create_directories(FFolder);
    }
    void TearDown() override { fs::remove_all(FFolder); }
    std::string Path(const std::string& AName) const { return FFolder + "/" + AName; }
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // next step sees the whole content.
    static void Write(const std::string& APath, const std::string& AText) { std::ofstream(APath, std::ios::binary) << AText; }
    // Follows links, and gives an empty string for a missing file as well as for an empty one.
    static std::string Read(const std::string& APath)
    {
        std::ifstream in(APath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // lstat describes a link itself and not its target. The mask drops the file type bits, and the
    // zeroed struct makes a missing path read as mode 0.
    static unsigned Mode(const std::string& APath)
    {
        struct stat info {};
        ::lstat(APath.c_str(), &info);
        return info.st_mode & 07777;
    }
    std::string FFolder;
};

// A process id that was in use a moment ago and is gone now.
int64_t GonePid()
{
    // The child leaves through _exit so that it runs none of the test program's exit handlers and
    // flushes none of its copied buffers. The parent must wait for it: until then the child stays
    // as a zombie and its id still counts as in use.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

}

TEST_F(SafeFiles, ReadingTellsWhatStandsInTheFilesPlace)
{
    Write(Path("target"), "secret of another file");
    Write(Path("regular"), "a=1\n");
    // The bound in the calls below is 100 bytes, so "big" is one byte over it and "bound" just
    // fits.
    Write(Path("big"), std::string(101, 'x'));
    Write(Path("bound"), std::string(100, 'x'));
    fs::create_symlink(Path("target"), Path("link"));
    fs::create_directory(Path("folder"));
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    struct TCase {
        const char* Name;
        TSafeReadOutcome Outcome;
        size_t Size;
    };
    const TCase cases[] = {
        { "regular", sroRead, 4 },
        { "bound", sroRead, 100 },
        { "big", sroTooLarge, 0 },
        { "missing", sroMissing, 0 },
        { "link", sroNotRegular, 0 },  // never followed
        { "fifo", sroNotRegular, 0 },  // returns at once, no writer needed
        { "folder", sroNotRegular, 0 },
    };
    for (const TCase& c : cases) {
        // The old text is there to show that it gets cleared: an outcome other than sroRead must
        // leave size 0, not the 9 characters of this string.
        std::string text = "left over";
        const TSafeReadResult result = ReadRegularFileBounded(Path(c.Name), 100, text);
        EXPECT_EQ(result.Outcome, c.Outcome) << c.Name;
        EXPECT_EQ(text.size(), c.Size) << c.Name;
    }
}

TEST_F(SafeFiles, ReplacingGoesThroughATemporaryFileAndNeverThroughALink)
{
    Write(Path("target"), "theirs");
    fs::create_symlink(Path("target"), Path("settings.ini"));
    ASSERT_EQ(ReplaceFileAtomically(Path("settings.ini"), "ours\n"), 0);
    EXPECT_EQ(Read(Path("target")), "theirs");
    // symlink_status doesn't follow links, so a regular file here means that the link itself was
    // replaced, while its target kept "theirs".
    EXPECT_EQ(fs::symlink_status(Path("settings.ini")).type(), fs::file_type::regular);
    EXPECT_EQ(Read(Path("settings.ini")), "ours\n");
    EXPECT_EQ(Mode(Path("settings.ini")), 0600u);

    // A folder in the file's place: refused, the folder and its content stay, no litter.
    fs::create_directory(Path("taken"));
    Write(Path("taken/inner"), "kept");
    // A failure comes back as the errno value itself, and 0 means success.
    EXPECT_EQ(ReplaceFileAtomically(Path("taken"), "x"), EISDIR);
    EXPECT_EQ(Read(Path("taken/inner")), "kept");
    int entries = 0;
    // The iteration doesn't go into subfolders, so taken/inner isn't counted. A temporary file
    // left by either replacement would make the count four.
    for (const auto& entry : fs::directory_iterator(FFolder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 3); // target, settings.ini, taken
}

TEST_F(SafeFiles, WritingOpensRemoveALinkAndRefuseAFifoWithoutBlocking)
{
    Write(Path("target"), "theirs");
    fs::create_symlink(Path("target"), Path("trace.log"));
    const int fd = OpenRegularFileForWriting(Path("trace.log"), true);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "line\n", 5), 5);
    ::close(fd);
    // The five bytes must land in a new file at the link's place, not in the file the link pointed
    // to.
    EXPECT_EQ(Read(Path("target")), "theirs");
    EXPECT_EQ(Read(Path("trace.log")), "line\n");
    EXPECT_EQ(Mode(Path("trace.log")), 0600u);

    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    EXPECT_LT(OpenRegularFileForWriting(Path("fifo"), false), 0);
    // The open reports failure by a negative descriptor and leaves the reason in errno, so this
    // check has to stay right behind it: a later library call may overwrite errno. The append
    // below returns its error code directly.
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(AppendToRegularFile(Path("fifo"), "x"), EINVAL);
    // An append never follows a link either.
    fs::create_symlink(Path("target"), Path("consents"));
    // Opening for writing above removes the link, but an append refuses it. Only failure is
    // checked here, not a particular error code.
    EXPECT_NE(AppendToRegularFile(Path("consents"), "x"), 0);
    EXPECT_EQ(Read(Path("target")), "theirs");
    // The file doesn't exist yet, so the first append creates it and the second adds behind the
    // first line.
    EXPECT_EQ(AppendToRegularFile(Path("new"), "a\n", true), 0);
    EXPECT_EQ(AppendToRegularFile(Path("new"), "b\n"), 0);
    EXPECT_EQ(Read(Path("new")), "a\nb\n");
}

TEST_F(SafeFiles, SettingAsideKeepsTheEntryUnderADatedName)
{
    // A FIFO shows that the entry is moved and not copied: the new name must still be a FIFO, and
    // nothing may block on opening it.
    ASSERT_EQ(::mkfifo(Path("velmora-ui.ini").c_str(), 0600), 0);
    const std::string first = SetAsideFile(Path("velmora-ui.ini"));
    ASSERT_FALSE(first.empty());
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(first.rfind(Path("velmora-ui.ini.set-aside-"), 0), 0u) << first;
    EXPECT_EQ(fs::symlink_status(first).type(), fs::file_type::fifo);
    // The status is taken without following links, so this asks whether the entry itself has gone
    // from the old name.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("velmora-ui.ini"))));
    // A second one in the same second gets its own name.
    Write(Path("velmora-ui.ini"), "x");
    const std::string second = SetAsideFile(Path("velmora-ui.ini"));
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    EXPECT_EQ(Read(second), "x");
}

TEST_F(SafeFiles, TemporaryNamesCarryTheProcessAndOnlyDeadWritersLitterIsRemoved)
{
    int64_t pid = 0;
    EXPECT_TRUE(ParseTemporaryName(TemporarySiblingName("/x/velmora-ui.ini"), pid));
    EXPECT_EQ(pid, ::getpid());
    struct TName {
        const char* Name;
        bool Parsed;
    };
    // Digits must follow ".tmp-", optionally with a dash and more digits, and nothing may come
    // after them. A name must also stand in front, which is why ".tmp-12" alone is refused.
    const TName names[] = { { "a.ini.tmp-12", true }, { "a.ini.tmp-12-3", true }, { "a.ini.tmp-", false },
        { "a.ini.tmp-x1", false }, { "a.ini.tmp-12-", false }, { "a.ini.tmp-12-3x", false }, { ".tmp-12", false },
        { "a.ini", false } };
    for (const TName& n : names)
        EXPECT_EQ(ParseTemporaryName(n.Name, pid), n.Parsed) << n.Name;

    const int64_t gone = GonePid();
    const std::string dead = Path("velmora-ui.ini.tmp-" + std::to_string(gone));
    const std::string deadNumbered = Path(".mail-workspace.json.tmp-" + std::to_string(gone) + "-7");
    // The parent process stands in for another live writer, since its id differs from this
    // process's own and is in use while the test runs.
    const std::string live = Path("velmora-ui.ini.tmp-" + std::to_string(::getppid()) + "-1");
    const std::string mine = TemporarySiblingName(Path("velmora-ui.ini"));
    for (const std::string& file : { dead, deadNumbered, live, mine, Path("velmora-ui.ini") })
        Write(file, "x");
    // Two of the five files go, the plain and the numbered name of the dead process. The files of
    // the parent, of this process and the settings file itself stay.
    EXPECT_EQ(RemoveStaleTemporaryFiles(FFolder), 2);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(deadNumbered));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(Path("velmora-ui.ini")));
}

TEST_F(SafeFiles, AnOlderTreeBecomesPrivateWithoutFollowingLinks)
{
    // This folder lies beside the root and can be reached from it only through the two links made
    // below. The modes are set with chmod because those of newly created entries depend on the
    // umask.
    const std::string outside = Path("outside");
    fs::create_directory(outside);
    Write(outside + "/shared.txt", "x");
    ::chmod((outside + "/shared.txt").c_str(), 0644);
    ::chmod(outside.c_str(), 0755);

    const std::string root = Path("root");
    fs::create_directories(root + "/Layouts");
    Write(root + "/velmora-ui.ini", "x");
    Write(root + "/Layouts/.mail-workspace.json", "{}");
    ::chmod(root.c_str(), 0755);
    ::chmod((root + "/Layouts").c_str(), 0755);
    ::chmod((root + "/velmora-ui.ini").c_str(), 0644);
    ::chmod((root + "/Layouts/.mail-workspace.json").c_str(), 0644);
    fs::create_symlink(outside, root + "/linked-folder");
    fs::create_symlink(outside + "/shared.txt", root + "/linked-file");

    // The four are the root, Layouts and the two regular files. The links aren't counted, and the
    // modes behind them must stay 0755 and 0644.
    EXPECT_EQ(MakeTreePrivate(root), 4);
    EXPECT_EQ(Mode(root), 0700u);
    EXPECT_EQ(Mode(root + "/Layouts"), 0700u);
    EXPECT_EQ(Mode(root + "/velmora-ui.ini"), 0600u);
    EXPECT_EQ(Mode(root + "/Layouts/.mail-workspace.json"), 0600u);
    EXPECT_EQ(Mode(outside), 0755u);
    EXPECT_EQ(Mode(outside + "/shared.txt"), 0644u);
    // The result counts changed entries only, so a second run over the same tree gives 0.
    EXPECT_EQ(MakeTreePrivate(root), 0);

    // Both missing levels are created, and the one in between must be as private as the last.
    EXPECT_EQ(CreatePrivateFolders(root + "/a/b"), 0);
    EXPECT_EQ(Mode(root + "/a"), 0700u);
    EXPECT_EQ(Mode(root + "/a/b"), 0700u);
    // A regular file in the middle of the path can't hold a folder, so the call fails.
    EXPECT_EQ(CreatePrivateFolders(root + "/velmora-ui.ini/c"), ENOTDIR);
}
