/*
 * Starts the built velmora binary as a child process with a controlled environment, follows it to
 * its end and reads back what it wrote, beside helpers that prepare Qt, accounts and preferences
 * for in-process window tests. A run goes from the constructor, which fills Environment, through
 * Start, which merges it into a copy of the test process's variables, to Wait or Running, which
 * reap the child. FPid above 0 means a child that is not yet reaped, and FStatus keeps the last
 * wait status after FPid is reset. Environment, Removed, Launcher and TimeoutSeconds are plain
 * inputs, so the first three must be set before Start and the last before Wait.
 */
#include "ProgramRun.h"

#include "Core/Ids.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QApplication>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "TestDeadline.h"

extern char** environ;

namespace fs = std::filesystem;

namespace Velmora::UI::ShellTesting {

void EnsureApplication()
{
    // Platform and font setup come before the QApplication, because Qt picks its platform plugin
    // while that object is constructed.
    if (qApp == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The fonts and the text measuring of the program (its start sets up both): with
        // the fake measurer of the unit tests, windows lay out texts for other widths than
        // Qt paints them.
        HtmlViewer::UsePinnedFontConfiguration();
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of this call.
        static int argc = 1;
        static char name[] = "UITests";
        static char* argv[] = { name, nullptr };
        new QApplication(argc, argv);
    }
    // The static initialiser runs once, so repeated calls from several suites install the backend
    // a single time.
    static const bool installed = [] {
        HtmlViewer::InstallQtTextBackend();
        return true;
    }();
    (void)installed;
}

std::string SeedLocalAccount(Infrastructure::TVelmoraContext& AContext)
{
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Kim";
    account.EmailAddress = "kim@example.test";
    account.Provider = "local";
    account.IsEnabled = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    AContext.FAccountRepository->SaveAccount(account, settings);
    AContext.FAccountRepository->EnsureStandardFolders(account.Id);
    return account.Id;
}

void PreferProgramLanguage(const std::string& ATag)
{
    // Load comes first so that Save writes the other preferences back as they were; just the
    // language tag changes.
    TVelmoraViewPreferences preferences(Infrastructure::TVelmoraStorageLayout::DefaultRootDirectory());
    preferences.Load();
    preferences.FLanguageTag = ATag;
    preferences.Save();
}

void PreferGermanProgram() { PreferProgramLanguage("de"); }

void UseGermanCatalogue()
{
    // Without an initialised catalogue this does nothing.
    if (LocalizationInitialized())
        LocalizationCatalog().SetCurrentTag("de");
}

std::string MakeTempFolder(const std::string& AName)
{
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer with its own
    // terminating zero. The new folder is left for the caller to remove.
    std::string pattern = (fs::temp_directory_path() / ("velmora-shell-" + AName + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

TProgramRun::TProgramRun(std::string AFolder)
    : FFolder(std::move(AFolder))
{
    // Creating "run" also creates FFolder. The mode is then narrowed separately, since
    // XDG_RUNTIME_DIR must be accessible to its owner alone and the umask decides what
    // create_directories grants.
    fs::create_directories(FFolder + "/run");
    ::chmod((FFolder + "/run").c_str(), 0700);
    Environment["VELMORA_DATA_DIR"] = DataRoot();
    Environment["XDG_RUNTIME_DIR"] = FFolder + "/run";
    Environment["VELMORA_STARTUP_TRACE_FILE"] = TraceFile();
    Environment["QT_QPA_PLATFORM"] = "offscreen";
}

TProgramRun::~TProgramRun()
{
    // A child that was neither waited for nor seen to end is killed and reaped here, so a failed
    // assertion leaves no process or zombie behind.
    if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &FStatus, 0);
    }
}

void TProgramRun::Start(const std::vector<std::string>& AArguments)
{
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        size_t equals = text.find('=');
        if (equals != std::string::npos)
            env[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Nothing of the test process's own start modes reaches the child.
    for (auto it = env.begin(); it != env.end();)
        it = it->first.rfind("VELMORA_", 0) == 0 || it->first.rfind("VELHTML_", 0) == 0 ? env.erase(it) : std::next(it);
    // The order decides who wins: inherited variables without the two prefixes, then Environment,
    // then Removed. A name in both Environment and Removed is therefore absent in the child, which
    // is how a test drops a default set by the constructor.
    for (const auto& [name, value] : Environment)
        env[name] = value;
    for (const std::string& name : Removed)
        env.erase(name);
    std::vector<std::string> envText;
    for (const auto& [name, value] : env)
        envText.push_back(name + "=" + value);
    // envp and argv hold pointers into the strings of envText and args. Neither vector may change
    // once its pointers are taken, or they would dangle before the spawn.
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string program = VELMORA_BIN_DIR "/velmora";
    std::vector<std::string> args = { program };
    // With a launcher, its words come first and the program becomes its argument: {
    // "/usr/bin/timeout", "5" } gives "/usr/bin/timeout 5 <program> <arguments>". posix_spawn does
    // not search PATH, so the first word has to be a path.
    if (!Launcher.empty()) {
        args.insert(args.begin(), Launcher.begin(), Launcher.end());
        program = Launcher.front();
    }
    args.insert(args.end(), AArguments.begin(), AArguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::string log = FFolder + "/output.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Append mode keeps the output of earlier runs in the same folder, so Output returns them all
    // together. Descriptor 2 is duplicated from 1 afterwards and thus shares the log.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int error = posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself instead of setting errno.
    if (error != 0)
        throw std::runtime_error("Cannot start velmora: " + std::string(std::strerror(error)));
}

int TProgramRun::Wait()
{
    // The limit is scaled by the shared deadline over 60: with a count of 60000, 10 seconds stay
    // 10000 ms; with 120000 they become 20000 ms.
    if (FPid > 0 && TimeoutSeconds > 0) {
        // A run that hangs is ended after its time, as a "timeout" would: SIGKILL, 137.
        // The bound grows with the tests' shared deadline on a slow machine.
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::milliseconds(TimeoutSeconds * Velmora::TestWait::WaitDeadline().count() / 60);
        while (true) {
            // WNOHANG yields 0 while the child runs, and then the loop sleeps 10 ms. An
            // interrupted call is tried again; another error ends the loop.
            const pid_t done = ::waitpid(FPid, &FStatus, WNOHANG);
            if (done == FPid || (done < 0 && errno != EINTR))
                break;
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(FPid, SIGKILL);
                // SIGKILL only ends the child; this blocking wait collects its status, from which
                // 128 + 9 = 137 is computed below.
                while (::waitpid(FPid, &FStatus, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FPid = -1;
    }
    if (FPid > 0) {
        while (::waitpid(FPid, &FStatus, 0) < 0 && errno == EINTR) {
        }
        FPid = -1;
    }
    // Reached without a live child too: after Running has reaped it, or on a second Wait, the
    // stored status still gives the exit code.
    if (WIFEXITED(FStatus))
        return WEXITSTATUS(FStatus);
    if (WIFSIGNALED(FStatus))
        return 128 + WTERMSIG(FStatus);
    return -1;
}

bool TProgramRun::Running()
{
    if (FPid <= 0)
        return false;
    // This call reaps an ended child. FPid must then be cleared, since the system may give the
    // number to another process.
    pid_t done = ::waitpid(FPid, &FStatus, WNOHANG);
    if (done == FPid) {
        FPid = -1;
        return false;
    }
    return true;
}

void TProgramRun::Kill(int ASignal)
{
    // The guard matters because kill with -1, the idle value of FPid, would signal every process
    // the user may signal.
    if (FPid > 0)
        ::kill(FPid, ASignal);
}

std::string TProgramRun::Output() const { return ReadFile(FFolder + "/output.log"); }

std::string ReadFile(const std::string& AFile)
{
    // A file that is missing or cannot be opened reads as an empty string. Binary mode leaves the
    // bytes unchanged.
    std::ifstream in(AFile, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

bool FileExists(const std::string& AFile)
{
    // The overload with an error code reports false where the other would throw, for example on a
    // folder that may not be searched.
    std::error_code error;
    return fs::exists(AFile, error);
}

std::vector<std::string> TraceSteps(const std::string& AFile)
{
    std::vector<std::string> steps;
    std::istringstream in(ReadFile(AFile));
    std::string line;
    while (std::getline(in, line)) {
        // A byte order mark and a trailing carriage return are stripped so that keys compare equal
        // whichever way the trace was written.
        if (line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The key is what follows the first unit found: "      12 ms READY" has " ms " at 8, so
        // the text from 12 on, "READY", is kept. Lines with neither unit are skipped.
        for (const char* unit : { " ms ", " ticks " }) {
            size_t at = line.find(unit);
            if (at != std::string::npos) {
                steps.push_back(line.substr(at + std::strlen(unit)));
                break;
            }
        }
    }
    return steps;
}

bool WaitForFile(TProgramRun& ARun, const std::string& AFile)
{
    // A start-up wait for the child (it opens an encrypted store first), not a timing check.
    bool ended = false;
    const bool written = Velmora::TestWait::WaitUntil(("the program to write " + AFile).c_str(), [&] {
        if (FileExists(AFile) && !ReadFile(AFile).empty())
            return true;
        // The end of the child also stops the wait, so a crash at start does not use up the whole
        // deadline.
        ended = !ARun.Running();
        return ended;
    });
    // The child may write the file and exit between the two checks above, so after an end the file
    // is looked for once more.
    return written && (!ended || FileExists(AFile));
}

}
