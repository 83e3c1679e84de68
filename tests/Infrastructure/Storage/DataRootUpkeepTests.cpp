// The start's upkeep of the data root, on a root damaged as the program's window test
// damages it, without a display: what goes, what is set aside, what stays, the modes,
// and the lines the upkeep reports.

#include "Infrastructure/Storage/DataRootUpkeep.h"

#include "Core/SafeFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lines reach this list through the sink that SetUp installs. The list is a function static, so it
// outlives a single test and has to be cleared before each one.
std::vector<std::string>& Reported()
{
    static std::vector<std::string> lines;
    return lines;
}

// The temporary stream is destroyed at the end of the statement, so the text is flushed and the
// file closed before the call returns. Existing content is replaced; the parent folder must
// already exist.
void Write(const std::string& APath, const std::string& AText) { std::ofstream(APath, std::ios::binary) << AText; }

// A file that can't be opened yields an empty string, so comparing the result with non-empty text
// also proves that the file still exists.
std::string Read(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned Mode(const std::string& APath)
{
    // lstat describes the entry itself and does not follow a link. The mask drops the file type
    // bits and keeps the permission bits, so a folder compares as plain 0700.
    struct stat info {};
    ::lstat(APath.c_str(), &info);
    return info.st_mode & 07777;
}

// Gives a process id that belonged to a real process which has ended, for naming the temporary
// files of a killed writer.
int64_t GonePid()
{
    const pid_t child = ::fork();
    // _exit ends the child at once, without running the exit handlers or flushing the output
    // buffers it inherited from the test program.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class DataRootUpkeep : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the name keeps test programs running side by side out of each other's
        // folders. Clearing the folder first covers leftovers of an earlier run that had the same
        // id.
        FFolder = (fs::temp_directory_path() / ("velmora-upkeep-" + std::to_string(::getpid()))).string();
        fs::remove_all(FFolder);
        fs::create_directories(Root() + "/Layouts");
        Reported().clear();
        // The sink gets a view, so the text is copied into an owned string that stays valid after
        // the call.
        Velmora::Core::SetFileDiagnosticSink([](std::string_view AText) { Reported().emplace_back(AText); });
    }
    void TearDown() override
    {
        Velmora::Core::SetFileDiagnosticSink(nullptr);
        fs::remove_all(FFolder);
    }
    // The root is one level below FFolder, which leaves room beside it for files the upkeep must
    // not touch, such as outside.txt.
    std::string Root() const { return FFolder + "/data"; }
    std::string FFolder;
};

bool ReportedStartingWith(const std::string& APrefix)
{
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test. Callers can leave out whatever follows the path in a reported line.
    for (const std::string& line : Reported())
        if (line.rfind(APrefix, 0) == 0)
            return true;
    return false;
}

}

TEST_F(DataRootUpkeep, LinksAndFifosGoFoldersAreSetAsideLitterGoesAndModesNarrow)
{
    const std::string outside = FFolder + "/outside.txt";
    Write(outside, "theirs");
    const std::string gone = std::to_string(GonePid());
    // Damage in the files' places.
    fs::create_symlink(outside, Root() + "/velmora-ui.ini");
    ASSERT_EQ(::mkfifo((Root() + "/lifecycle-last.log").c_str(), 0600), 0);
    // The inner folder makes the directory non-empty and later shows that the set-aside copy kept
    // its contents.
    fs::create_directories(Root() + "/velmora-remote-images.ini/inner");
    fs::create_symlink(outside, Root() + "/Layouts/.mail-workspace.json");
    // What killed writes left, of this release and of older ones, beside a live writer's.
    const std::vector<std::string> litter = { Root() + "/velmora-ui.ini.tmp-" + gone,
        Root() + "/velmora-remote-images.ini." + gone + ".3.tmp", Root() + "/Layouts/.calendar-workspace-v3.json.tmp-" + gone + "-2",
        Root() + "/Layouts/.mail-workspace.json.Ab12Cd" };
    for (const std::string& file : litter)
        Write(file, "half");
    // The parent of the test program stands in for a writer that is still running, so the same
    // kind of name must survive when its process id is alive.
    const std::string live = Root() + "/velmora-ui.ini.tmp-" + std::to_string(::getppid()) + "-1";
    Write(live, "in progress");
    // Regular files of an older release.
    Write(Root() + "/Layouts/.tasks-workspace-v1.json", "{}");
    Write(Root() + "/profile.vmp", "store");
    ::chmod((Root() + "/Layouts/.tasks-workspace-v1.json").c_str(), 0644);
    ::chmod((Root() + "/profile.vmp").c_str(), 0644);
    ::chmod((Root() + "/Layouts").c_str(), 0755);
    ::chmod(Root().c_str(), 0755);

    const Velmora::Infrastructure::TDataRootUpkeepResult result = Velmora::Infrastructure::UpkeepDataRoot(Root());
    // The four are the link and the FIFO in the root, the folder in a settings file's place, and
    // the link in Layouts. Temporary files are counted separately.
    EXPECT_EQ(result.Cleared, 4);
    EXPECT_EQ(result.TemporariesRemoved, 4);
    // symlink_status looks at the link itself; plain exists would follow it and answer for the
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Root() + "/velmora-ui.ini")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Root() + "/lifecycle-last.log")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Root() + "/Layouts/.mail-workspace.json")));
    EXPECT_FALSE(fs::exists(Root() + "/velmora-remote-images.ini"));
    int setAside = 0;
    for (const auto& entry : fs::directory_iterator(Root()))
        if (entry.path().filename().string().rfind("velmora-remote-images.ini.set-aside-", 0) == 0) {
            ++setAside;
            EXPECT_TRUE(fs::is_directory(entry.path() / "inner"));
        }
    EXPECT_EQ(setAside, 1);
    for (const std::string& file : litter)
        EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(Read(live), "in progress");
    // Removing the links must leave their shared target untouched.
    EXPECT_EQ(Read(outside), "theirs");
    EXPECT_EQ(Read(Root() + "/profile.vmp"), "store");
    // Folders go from 0755 to 0700 and files from 0644 to 0600, so the owner's rights stay and
    // those of group and others go.
    EXPECT_EQ(Mode(Root()), 0700u);
    EXPECT_EQ(Mode(Root() + "/Layouts"), 0700u);
    EXPECT_EQ(Mode(Root() + "/Layouts/.tasks-workspace-v1.json"), 0600u);
    EXPECT_EQ(Mode(Root() + "/profile.vmp"), 0600u);
    EXPECT_TRUE(ReportedStartingWith("FILE_REMOVED=" + Root() + "/velmora-ui.ini"));
    EXPECT_TRUE(ReportedStartingWith("FILE_SET_ASIDE=" + Root() + "/velmora-remote-images.ini"));
    EXPECT_TRUE(ReportedStartingWith("STALE_TEMPORARY_FILES_REMOVED=4"));

    // A second start finds nothing to do.
    Reported().clear();
    const Velmora::Infrastructure::TDataRootUpkeepResult again = Velmora::Infrastructure::UpkeepDataRoot(Root());
    // The live temporary file and the set-aside folder are still in the root, so this also shows
    // that neither is counted or handled again.
    EXPECT_EQ(again.Cleared + again.TemporariesRemoved + again.ModesNarrowed, 0);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(DataRootUpkeep, ALayoutsFolderThatIsNoFolderIsSetAside)
{
    // SetUp has made Layouts as a folder, which must go before a regular file can take its name.
    fs::remove_all(Root() + "/Layouts");
    Write(Root() + "/Layouts", "not a folder");
    EXPECT_EQ(Velmora::Infrastructure::UpkeepDataRoot(Root()).Cleared, 1);
    EXPECT_FALSE(fs::exists(Root() + "/Layouts"));
    // A missing root is left for the start to create.
    EXPECT_EQ(Velmora::Infrastructure::UpkeepDataRoot(FFolder + "/missing").Cleared, 0);
    EXPECT_FALSE(fs::exists(FFolder + "/missing"));
}

// Litter of earlier runs in the program's other folders: a link or FIFO in the image
// cache, temporary attachment envelopes of a killed writer (one still being written stays),
// and set-aside copies beyond the newest few or beyond their size bound.
TEST_F(DataRootUpkeep, ImageCacheSpecialsAbandonedEnvelopesAndSurplusSetAsideCopiesGo)
{
    const std::string outside = FFolder + "/outside.txt";
    Write(outside, "theirs");
    const std::string cache = Root() + "/cache/remote-images";
    fs::create_directories(cache);
    fs::create_symlink(outside, cache + "/x.tmp");
    ASSERT_EQ(::mkfifo((cache + "/y.data").c_str(), 0600), 0);
    const std::string kept = cache + "/" + std::string(64, 'a') + ".data";
    Write(kept, "GIF89a");
    const std::string gone = std::to_string(GonePid());
    const std::string deadWrite = cache + "/" + std::string(64, 'c') + ".data." + gone + "-1F.tmp";
    Write(deadWrite, "x");
    const std::string liveWrite = cache + "/" + std::string(64, 'd') + ".json." + std::to_string(::getppid()) + "-2A.tmp";
    Write(liveWrite, "y");

    const std::string message = Root() + "/mailboxes/a0000000-0000-4000-8000-0000000000aa/attachments/m1";
    fs::create_directories(message);
    const std::string abandoned = message + "/0F8E2A6C-1B3D-4E5F-8A9B-0C1D2E3F4A5B.velmora-encrypting";
    Write(abandoned, std::string(4096, 'e'));
    const std::string writing = message + "/1F8E2A6C-1B3D-4E5F-8A9B-0C1D2E3F4A5B.velmora-encrypting";
    Write(writing, "in progress");
    // These envelope names carry no process id; an exclusive lock marks this one as in use. flock
    // belongs to the open file description, so it also conflicts with a separate open in this same
    // process. It must be held until the upkeep has run.
    const int held = ::open(writing.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const std::string attachment = message + "/Bericht.pdf";
    Write(attachment, "%PDF");

    // Five set-aside copies of the settings, the newest far too large, and one of a layout.
    const std::string settings = Root() + "/velmora-ui.ini";
    const char* stamps[] = { "20240101T000000Z", "20240201T000000Z", "20240301T000000Z", "20240301T000000Z-2", "20240401T000000Z" };
    for (const char* stamp : stamps)
        Write(settings + ".set-aside-" + stamp, std::string("copy ") + stamp);
    {
        std::ofstream big(settings + ".set-aside-20240501T000000Z", std::ios::binary);
        // Seeking past the end before writing one byte gives a file of 100 MiB plus one byte
        // without writing out the gap.
        big.seekp(100 * 1024 * 1024);
        big << "x";
    }
    Write(Root() + "/Layouts/.mail-workspace.json.set-aside-20240101T000000Z", "{}");

    const Velmora::Infrastructure::TDataRootUpkeepResult result = Velmora::Infrastructure::UpkeepDataRoot(Root());
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache + "/x.tmp")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(cache + "/y.data")));
    EXPECT_EQ(Read(kept), "GIF89a");
    EXPECT_FALSE(fs::exists(deadWrite));
    EXPECT_EQ(Read(liveWrite), "y");
    EXPECT_EQ(Read(outside), "theirs");
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_EQ(Read(writing), "in progress");
    EXPECT_EQ(Read(attachment), "%PDF");
    ::close(held);
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(Root()))
        if (entry.path().filename().string().rfind("velmora-ui.ini.set-aside-", 0) == 0)
            copies.push_back(entry.path().filename().string().substr(25));
    // Directory iteration has no fixed order. The stamps sort by time as text, and the "-2" copy
    // comes right after the one with the same second.
    std::sort(copies.begin(), copies.end());
    // The newest stays whatever its size; of the older ones two more within the bound.
    EXPECT_EQ(copies, (std::vector<std::string> { "20240301T000000Z-2", "20240401T000000Z", "20240501T000000Z" }));
    // This copy is as old as one that was removed, yet it stays: the copies of each file are
    // counted on their own.
    EXPECT_TRUE(fs::exists(Root() + "/Layouts/.mail-workspace.json.set-aside-20240101T000000Z"));
    // Six copies of the settings less the three kept: the January and February ones and the first
    // of the two from March.
    EXPECT_EQ(result.SetAsideRemoved, 3);
    EXPECT_GE(result.Cleared, 2);
    EXPECT_TRUE(ReportedStartingWith("SET_ASIDE_REMOVED=" + settings + ".set-aside-20240101T000000Z"));

    // A new set-aside keeps the bound by itself: the large one, no longer the newest, goes.
    Write(settings, "damaged");
    ASSERT_FALSE(Velmora::Core::SetAsideAndReport(settings, "test").empty());
    int count = 0;
    for (const auto& entry : fs::directory_iterator(Root()))
        if (entry.path().filename().string().rfind("velmora-ui.ini.set-aside-", 0) == 0)
            ++count;
    // The three are the new copy, the one from April and the second from March.
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(fs::exists(settings + ".set-aside-20240501T000000Z"));
    EXPECT_TRUE(fs::exists(settings + ".set-aside-20240301T000000Z-2"));
}
