// The program's start and close with a damaged data root, as a user's machine can have
// it: the real program on the private X display with openbox (wm/main.cpp of the dock
// tests), keys in a private gnome-keyring. One profile is made first and kept as a
// snapshot; every row copies it back into the same place (the store keys belong to the
// path), plants its damage, starts the program in its start-and-close self-test and then
// checks what a user would: the window came up, the program ended with 0, no planted
// link's target changed, nothing of the previous settings was lost, the window came back
// where it was, and the data root holds only private folders and files, no litter.

#include "ProgramWmFixture.h"

#include "UI/Shell/IniFile.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

constexpr const char* Outside = "theirs: must never change";

void WriteText(const std::string& APath, const std::string& AText) { std::ofstream(APath, std::ios::binary) << AText; }

// A process id that was in use a moment ago and is gone now (the writer a kill ended).
int64_t GonePid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Every "section/key" of an ini text.
std::vector<std::string> IniKeys(const std::string& AText)
{
    std::vector<std::string> keys;
    std::string section;
    std::istringstream in(AText);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[')
            section = line;
        else if (const size_t equals = line.find('='); equals != std::string::npos)
            keys.push_back(section + line.substr(0, equals));
    }
    return keys;
}

// What is in the data root that is not a 0700 folder or a 0600 regular file, or that a
// killed write left.
std::vector<std::string> UnexpectedEntries(const std::string& ARoot)
{
    std::vector<std::string> found;
    auto check = [&](const fs::path& APath) {
        struct stat info {};
        if (::lstat(APath.c_str(), &info) != 0)
            return;
        const std::string name = APath.filename().string();
        const unsigned mode = info.st_mode & 07777;
        if (S_ISDIR(info.st_mode) ? mode != 0700 : !S_ISREG(info.st_mode) || mode != 0600)
            found.push_back(APath.string() + " mode " + std::to_string(mode) + " kind " + std::to_string(info.st_mode & S_IFMT));
        else if (name.find(".tmp-") != std::string::npos || (name.size() > 4 && name.ends_with(".tmp")))
            found.push_back(APath.string() + " (temporary)");
    };
    check(ARoot);
    std::error_code error;
    for (fs::recursive_directory_iterator it(ARoot, error), end; !error && it != end; it.increment(error))
        check(it->path());
    return found;
}

class ProgramFilesWm : public TProgramWmFixture {
protected:
    void SetUp() override { PrepareProgramFolder("wm-files"); }
    void TearDown() override
    {
        if (FMounted)
            ::umount2(Root().c_str(), MNT_DETACH);
        TProgramWmFixture::TearDown();
    }

    std::string Root() const { return FFolder + "/data"; }
    std::string Ini() const { return Root() + "/velmora-ui.ini"; }
    std::string Trace() const { return Root() + "/lifecycle-last.log"; }
    std::string OutsideFile() const { return FFolder + "/outside.txt"; }

    struct TResult {
        int ExitCode = -1;
        bool Ready = false;
        std::vector<std::string> Steps;
        std::string Output;
    };

    // One start and close: the window's first show writes the ready file, the self-test
    // closes the window through the normal close.
    TResult StartAndClose()
    {
        fs::remove(FFolder + "/ready.txt");
        TProgramRun run(FFolder);
        run.Environment["QT_QPA_PLATFORM"] = "xcb";
        run.Environment["VELMORA_LIVE_PROFILE_STARTUP_SMOKE"] = "1";
        run.Environment["VELMORA_STARTUP_SMOKE_RESULT"] = FFolder + "/result.txt";
        run.Environment["VELMORA_STARTUP_READY_FILE"] = FFolder + "/ready.txt";
        // The trace goes where it goes for a user: lifecycle-last.log in the data root.
        run.Removed.push_back("VELMORA_STARTUP_TRACE_FILE");
        TResult result;
        result.ExitCode = run.Run();
        result.Ready = ReadFile(FFolder + "/ready.txt") == "\xEF\xBB\xBFREADY";
        result.Steps = TraceSteps(Trace());
        result.Output = run.Output();
        return result;
    }

    // Copies the snapshot back into the data root (a mounted file system when ASizeKb).
    bool RestoreSnapshot(int ASizeKb)
    {
        if (FMounted) {
            ::umount2(Root().c_str(), MNT_DETACH);
            FMounted = false;
        }
        fs::remove_all(Root());
        fs::create_directory(Root());
        if (ASizeKb > 0) {
            const std::string options = "size=" + std::to_string(ASizeKb) + "k,mode=0700";
            if (::mount("tmpfs", Root().c_str(), "tmpfs", 0, options.c_str()) != 0)
                return false;
            FMounted = true;
        }
        fs::copy(FFolder + "/snapshot", Root(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        ::chmod(Root().c_str(), 0700);
        return true;
    }

    bool FMounted = false;
};

}

TEST_F(ProgramFilesWm, StartAndCloseHoldUnderEveryDamageOfTheDataRoot)
{
    // The profile every row starts from: made by a first start, then the window's place
    // written into its settings as a user's earlier run would have left it.
    TResult first = StartAndClose();
    ASSERT_EQ(first.ExitCode, 0) << first.Output;
    ASSERT_TRUE(first.Ready);
    {
        TIniFile ini(Ini());
        ini.WriteInteger("Workspace", "MainWindowLeft", 100);
        ini.WriteInteger("Workspace", "MainWindowTop", 80);
        ini.WriteInteger("Workspace", "MainWindowWidth", 900);
        ini.WriteInteger("Workspace", "MainWindowHeight", 700);
        ini.WriteString("Foreign", "KeptBy", "another component");
        ini.Commit();
    }
    const std::string settings = ReadFile(Ini());
    fs::copy(Root(), FFolder + "/snapshot", fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    const std::string gone = std::to_string(GonePid());
    const std::string cache = Root() + "/cache/remote-images";
    enum TSettingsKept : uint8_t { skExactly, skEveryKey, skReplaced };
    struct TRow {
        const char* Name;
        int MountKb; // the data root on a file system of its own this big, 0 for none
        std::function<void()> Damage;
        TSettingsKept Settings;
        bool Writable; // the root takes writes (trace, modes, settings)
        // The store refuses a root on a read-only file system before any window (its lock
        // file cannot be opened for writing): the start ends with 1 and says why.
        bool StoreOpens = true;
        // What else the row looks at after the close.
        std::function<void()> Check = {};
    };
    const TRow rows[] = {
        { "nothing damaged", 0, [] {}, skEveryKey, true },
        { "FIFO as velmora-ui.ini", 0,
            [&] {
                fs::remove(Ini());
                ASSERT_EQ(::mkfifo(Ini().c_str(), 0600), 0);
            },
            skReplaced, true },
        { "FIFO as lifecycle-last.log", 0,
            [&] {
                fs::remove(Trace());
                ASSERT_EQ(::mkfifo(Trace().c_str(), 0600), 0);
            },
            skEveryKey, true },
        { "FIFO as velmora-remote-images.ini", 0,
            [&] { ASSERT_EQ(::mkfifo((Root() + "/velmora-remote-images.ini").c_str(), 0600), 0); }, skEveryKey, true },
        { "link as velmora-ui.ini", 0,
            [&] {
                fs::remove(Ini());
                fs::create_symlink(OutsideFile(), Ini());
            },
            skReplaced, true },
        { "link as lifecycle-last.log", 0,
            [&] {
                fs::remove(Trace());
                fs::create_symlink(OutsideFile(), Trace());
            },
            skEveryKey, true },
        { "folder as velmora-ui.ini", 0,
            [&] {
                fs::remove(Ini());
                fs::create_directories(Ini() + "/inner");
            },
            skReplaced, true },
        { "100 MB velmora-ui.ini", 0,
            [&] {
                WriteText(Ini(), settings);
                ASSERT_EQ(::truncate(Ini().c_str(), 100 * 1024 * 1024), 0);
            },
            skReplaced, true },
        { "kill at the rename, planted cache entries", 0,
            [&] {
                WriteText(Ini() + ".tmp-" + gone, "[half");
                WriteText(Root() + "/Layouts/.mail-workspace.json.tmp-" + gone + "-3", "{");
                WriteText(Root() + "/Layouts/.mail-workspace.json.Ab12Cd", "{");
                WriteText(Root() + "/velmora-remote-images.ini." + gone + ".0.tmp", "[");
                fs::create_directories(cache);
                fs::create_symlink(OutsideFile(), cache + "/" + std::string(64, 'a') + ".json");
                ASSERT_EQ(::mkfifo((cache + "/" + std::string(64, 'b') + ".data").c_str(), 0600), 0);
                WriteText(cache + "/" + std::string(64, 'c') + ".data." + gone + "-1F.tmp", "x");
            },
            skEveryKey, true },
        { "a link and a FIFO in the image cache (x.tmp, y.data)", 0,
            [&] {
                fs::create_directories(cache);
                fs::create_symlink(OutsideFile(), cache + "/x.tmp");
                ASSERT_EQ(::mkfifo((cache + "/y.data").c_str(), 0600), 0);
            },
            skEveryKey, true },
        { "set-aside copies of 100 MB and 142 MB beside three small ones", 0,
            [&] {
                const char* small[] = { "20240101T000000Z", "20240102T000000Z", "20240103T000000Z" };
                for (const char* stamp : small)
                    WriteText(Ini() + ".set-aside-" + stamp, "[Alt]");
                for (const auto& [stamp, megabytes] : { std::pair { "20240201T000000Z", 100 }, std::pair { "20240301T000000Z", 142 } }) {
                    WriteText(Ini() + ".set-aside-" + stamp, "[Gross]");
                    ASSERT_EQ(::truncate((Ini() + ".set-aside-" + stamp).c_str(), static_cast<off_t>(megabytes) * 1024 * 1024), 0);
                }
            },
            skEveryKey, true, true,
            [&] {
                // The newest stays, of the older ones two more within the bound.
                std::vector<std::string> kept;
                for (const auto& entry : fs::directory_iterator(Root()))
                    if (entry.path().filename().string().rfind("velmora-ui.ini.set-aside-", 0) == 0)
                        kept.push_back(entry.path().filename().string().substr(25));
                std::sort(kept.begin(), kept.end());
                EXPECT_EQ(kept, (std::vector<std::string> { "20240102T000000Z", "20240103T000000Z", "20240301T000000Z" }));
            } },
        { "root and files of an older release (0755, 0644)", 0,
            [&] {
                for (const auto& entry : fs::recursive_directory_iterator(Root()))
                    ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
                ::chmod(Root().c_str(), 0755);
            },
            skEveryKey, true },
        { "full 4 MB file system", 4096,
            [&] {
                // Filled to the last byte.
                const int fd = ::open((Root() + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
                ASSERT_GE(fd, 0);
                const std::string block(65536, 'f');
                for (size_t size = block.size(); size > 0; size /= 2)
                    while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
                    }
                ::close(fd);
            },
            skExactly, false },
        { "read-only root", 4096,
            [&] { ASSERT_EQ(::mount(nullptr, Root().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0); }, skExactly,
            false, false },
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        WriteText(OutsideFile(), Outside);
        if (!RestoreSnapshot(row.MountKb)) {
            std::fprintf(stderr, "row \"%s\" skipped: cannot mount a file system here (%s)\n", row.Name, std::strerror(errno));
            continue;
        }
        row.Damage();
        const TResult run = StartAndClose();
        EXPECT_EQ(ReadFile(OutsideFile()), Outside);
        if (!row.StoreOpens) {
            EXPECT_EQ(run.ExitCode, 1) << run.Output;
            EXPECT_NE(run.Output.find(".velmora-store.lock"), std::string::npos) << run.Output;
            EXPECT_EQ(ReadFile(Ini()), settings);
            continue;
        }
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_TRUE(run.Ready) << run.Output;
        if (row.Writable) {
            EXPECT_NE(std::find(run.Steps.begin(), run.Steps.end(), "FORM_SHOW_COMPLETE"), run.Steps.end());
            EXPECT_NE(std::find(run.Steps.begin(), run.Steps.end(), "FORM_DESTROY_COMPLETE"), run.Steps.end());
            for (const std::string& step : run.Steps)
                EXPECT_EQ(step.find("UNHANDLED_EXCEPTION"), std::string::npos) << step;
            EXPECT_EQ(UnexpectedEntries(Root()), std::vector<std::string> {});
        }
        const std::string after = ReadFile(Ini());
        if (row.Settings == skExactly) {
            EXPECT_EQ(after, settings);
        } else if (row.Settings == skEveryKey) {
            const std::vector<std::string> now = IniKeys(after);
            for (const std::string& key : IniKeys(settings))
                EXPECT_NE(std::find(now.begin(), now.end(), key), now.end()) << key;
        }
        if (row.Settings != skReplaced) {
            // The window came back where it was and was stored there again at the close.
            TIniFile ini(Ini());
            EXPECT_EQ(ini.ReadInteger("Workspace", "MainWindowLeft", -1), 100);
            EXPECT_EQ(ini.ReadInteger("Workspace", "MainWindowTop", -1), 80);
            EXPECT_EQ(ini.ReadInteger("Workspace", "MainWindowWidth", -1), 900);
            EXPECT_EQ(ini.ReadInteger("Workspace", "MainWindowHeight", -1), 700);
        } else {
            EXPECT_EQ(fs::symlink_status(Ini()).type(), fs::file_type::regular);
        }
        if (row.Check)
            row.Check();
    }
}

// A settings write that fails once the window is up (the full disk of a user who keeps
// working) keeps the program running: the window says so in its status bar and the
// close still ends with 0, the previous settings whole. The screen goes to
// build/screenshots/settings-write-failed-<language>.png for a person to look at.
TEST_F(ProgramFilesWm, ASettingsWriteThatFailsWhileTheWindowIsUpIsSaidAndTheProgramKeepsRunning)
{
    for (const char* language : { "de", "en" }) {
        SCOPED_TRACE(language);
        const std::string base = FFolder + "/" + language;
        fs::create_directories(base + "/data");
        if (::mount("tmpfs", (base + "/data").c_str(), "tmpfs", 0, "size=4096k,mode=0700") != 0) {
            std::fprintf(stderr, "skipped: cannot mount a file system here (%s)\n", std::strerror(errno));
            return;
        }
        const std::string ini = base + "/data/velmora-ui.ini";
        WriteText(ini, std::string("[General]\r\nLanguage=") + language + "\r\nLanguageModeVersion=1\r\n");
        ::chmod(ini.c_str(), 0600);
        const auto start = [&](bool ASmoke) {
            auto run = std::make_unique<TProgramRun>(base);
            run->Environment["QT_QPA_PLATFORM"] = "xcb";
            run->Environment["VELMORA_STARTUP_READY_FILE"] = base + "/ready.txt";
            if (ASmoke)
                run->Environment["VELMORA_LIVE_PROFILE_STARTUP_SMOKE"] = "1";
            fs::remove(base + "/ready.txt");
            run->Start();
            return run;
        };
        // The profile first, then the disk is filled to its last byte.
        auto first = start(true);
        ASSERT_EQ(first->Wait(), 0) << first->Output();
        first.reset();
        {
            const int fd = ::open((base + "/data/filler").c_str(), O_WRONLY | O_CREAT, 0600);
            const std::string block(65536, 'f');
            for (size_t size = block.size(); size > 0; size /= 2)
                while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
                }
            ::close(fd);
        }
        const std::string settings = ReadFile(ini);
        auto run = start(false);
        ASSERT_TRUE(WaitForFile(*run, base + "/ready.txt")) << run->Output();
        // The first start of this version records it in the settings, which fails here.
        const std::string trace = base + "/trace.log";
        const auto said = [&] {
            for (const std::string& step : TraceSteps(trace))
                if (step.rfind("SETTINGS_WRITE_FAILED=", 0) == 0)
                    return true;
            return false;
        };
        EXPECT_TRUE(WaitFor([&] { return said() || !run->Running(); }));
        ASSERT_TRUE(run->Running()) << run->Output();
        // The picture of the main window once it has settled (two grabs alike).
        const std::string ids = RunTool("xdotool search --onlyvisible --name '^Velmora'");
        const WId window = static_cast<WId>(std::strtoull(ids.c_str(), nullptr, 10));
        ASSERT_NE(window, 0u) << ids;
        QImage last;
        WaitFor([&] {
            const QImage now = QGuiApplication::primaryScreen()->grabWindow(window).toImage();
            const bool settled = !last.isNull() && now == last;
            last = now;
            return settled;
        });
        const fs::path shots = fs::path(VELMORA_BIN_DIR).parent_path() / "screenshots";
        fs::create_directories(shots);
        last.save(QString::fromStdString((shots / ("settings-write-failed-" + std::string(language) + ".png")).string()));
        // A profile without an account opens the set-up wizard over the window (modal, so
        // the window's own close would be refused while it is up): it is closed first, once
        // it has come up (it opens a moment after the window shows).
        WaitFor([&] { return !RunTool("xdotool search --onlyvisible --name '^(Kontoeinstellungen|Account settings)$'").empty(); });
        WaitFor([&] {
            RunTool("wmctrl -c Kontoeinstellungen");
            RunTool("wmctrl -c 'Account settings'");
            return RunTool("xdotool search --onlyvisible --name '^(Kontoeinstellungen|Account settings)$'").empty();
        });
        RunTool("wmctrl -c Velmora");
        EXPECT_EQ(run->Wait(), 0) << run->Output();
        EXPECT_EQ(ReadFile(ini), settings);
        ::umount2((base + "/data").c_str(), MNT_DETACH);
    }
}
