// The program's start to its main window, as a user starts it, on a profile with
// 100,000 messages in one folder against the same program on an empty profile, in the
// same run.
//
// Both profiles are built through the application context (a local account with its
// standard folders; the large one gets its messages through the mail repository in write
// batches) in data roots of their own, with the store keys in a private gnome-keyring on
// a private session bus. Each start spawns build's `velmora` (offscreen) and takes the
// time from the spawn to the ready file of its first show, and from the spawn to the
// trace line of the folder's first page in the message list (MAIL_LIST_FIRST_PAGE); the
// trace's own clock gives the outbox check's time, from OUTBOX_CHECK_BEGIN to its answer
// (OUTBOX_CHECK_EMPTY or _PENDING). A probe loaded with
// LD_PRELOAD (VelmoraMainThreadProbe) posts one call at a time to the program's main
// thread and records how long each waited; the bench reports the longest wait of the
// calls posted from the spawn until the first page is on screen (2 s after the show for
// a program that writes no such line), and the longest of those posted after the show.
//
// "Cold" evicts the profile's files from the page cache first (posix_fadvise); "warm"
// starts again at once. The two profiles alternate which goes first from round to round.
// After each measured start the program is stopped with SIGTERM.
//
//   StartupBench [--messages=N] [--rounds=N] [--keep=DIR] [--program=FILE]
// --keep builds the profiles in DIR once and reuses them; --program starts another build
// of velmora (an older one, to compare) on them.
// Pin it with `taskset -c 2,3`: the program inherits the CPUs.

#include "../tests/Infrastructure/Storage/SecretServiceSession.h"

#include "Core/DateTime.h"
#include "Core/Ids.h"
#include "Domain/MailEntities.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using namespace Velmora;
using TClock = std::chrono::steady_clock;

namespace {

int GMessages = 100000;
int GRounds = 3;
std::string GKeep;
std::string GProgram = VELMORA_PROGRAM;

int64_t Microseconds(TClock::time_point AWhen)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(AWhen.time_since_epoch()).count();
}

std::string MakeTempFolder(const std::string& AName)
{
    std::string pattern = (fs::temp_directory_path() / ("velmora-startup-" + AName + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

const char* const Words[] = { "Angebot", "Rechnung", "Termin", "Projekt", "Besprechung", "Quartal", "Bericht", "Lieferung",
    "Kunde", "Vertrag", "Frist", "Entwurf", "Freigabe", "Budget", "Planung", "Abstimmung", "Rückfrage", "Übersicht" };

// One generated message of the large folder: a few KB of body text, dates in order.
Domain::TMailMessage Generate(int AIndex, const Core::TEntityId& AAccount, const Core::TEntityId& AFolder)
{
    std::mt19937 random(static_cast<unsigned>(AIndex) * 2654435761u);
    Domain::TMailMessage m;
    m.Id = Core::NewEntityId();
    m.AccountId = AAccount;
    m.FolderId = AFolder;
    m.ConversationId = Core::NewEntityId();
    m.InternetMessageId = "<" + m.Id + "@example.com>";
    m.FromName = std::string("Absender ") + std::to_string(random() % 500);
    m.FromAddress = "absender" + std::to_string(random() % 500) + "@example.com";
    m.ToAddresses = "Kim <kim@example.test>";
    m.Subject = std::string(Words[random() % std::size(Words)]) + " " + std::to_string(AIndex);
    const size_t size = 1024 + random() % 3072;
    std::string body;
    while (body.size() < size) {
        body += Words[random() % std::size(Words)];
        body += random() % 12 == 0 ? ".\r\n" : " ";
    }
    m.Preview = body.substr(0, 200);
    m.BodyText = std::move(body);
    m.ReceivedUtc = Core::TDateTime::Encode(2020, 1, 1).AddMinutes(static_cast<int64_t>(AIndex) * 7);
    m.SentUtc = m.ReceivedUtc.AddMinutes(-1);
    m.IsRead = random() % 3 != 0;
    return m;
}

// A data root with a local account and, for AMessages > 0, that many messages in its
// inbox, written through the context as the program writes them.
void BuildProfile(const std::string& ARoot, int AMessages)
{
    ::setenv("VELMORA_DATA_DIR", ARoot.c_str(), 1);
    Infrastructure::TVelmoraContext context(
        Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpAutomatic, nullptr);
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Kim";
    account.EmailAddress = "kim@example.test";
    account.Provider = "local";
    account.IsEnabled = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    context.FAccountRepository->SaveAccount(account, settings);
    context.FAccountRepository->EnsureStandardFolders(account.Id);
    Domain::TMailFolder inbox;
    if (!context.FMailRepository->TryGetFolderByKind(account.Id, Domain::mfkInbox, inbox))
        throw std::runtime_error("the new account has no inbox");
    constexpr int BatchSize = 1000;
    for (int first = 0; first < AMessages; first += BatchSize) {
        auto batch = context.FMailRepository->BeginWriteBatch(account.Id);
        for (int i = first; i < std::min(AMessages, first + BatchSize); ++i)
            context.FMailRepository->SaveMessage(Generate(i, account.Id, inbox.Id));
        if (batch)
            batch->Commit();
        if ((first / BatchSize) % 20 == 19)
            std::printf("  %d messages\n", first + BatchSize), std::fflush(stdout);
    }
    ::unsetenv("VELMORA_DATA_DIR");
}

// Evicts every file of the data root from the page cache.
void EvictFromPageCache(const std::string& ARoot)
{
    ::sync();
    for (const auto& entry : fs::recursive_directory_iterator(ARoot)) {
        if (!entry.is_regular_file())
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

bool Exists(const std::string& AFile)
{
    struct stat info {};
    return ::stat(AFile.c_str(), &info) == 0;
}

struct TStart {
    double WindowMs = 0;      // spawn to the first show's ready file
    double FirstPageMs = -1;  // spawn to the first page's trace line (-1: none came)
    double OutboxCheckMs = -1; // the outbox check's begin to its answer, in the trace (-1: none)
    std::string FirstPage;    // "rows/total" of that line
    double LongestWaitMs = 0; // of the calls posted from the spawn until the first page
    double LongestAfterShowMs = 0;
    int Calls = 0;
};

// The text after the first trace line that holds AStep, or nullopt; ATicks gets the
// line's leading number (the trace's milliseconds).
std::optional<std::string> TraceStep(const std::string& ATraceFile, std::string_view AStep, long long* ATicks = nullptr)
{
    std::ifstream in(ATraceFile);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(AStep);
        if (at != std::string::npos) {
            if (ATicks != nullptr)
                *ATicks = std::atoll(line.c_str());
            std::string rest = line.substr(at + AStep.size());
            while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n'))
                rest.pop_back();
            return rest;
        }
    }
    return std::nullopt;
}

// One start of the program on ARoot, measured; the program is stopped afterwards.
TStart StartProgram(const std::string& ARoot, const std::string& ARunFolder)
{
    fs::remove_all(ARunFolder);
    fs::create_directories(ARunFolder + "/run");
    ::chmod((ARunFolder + "/run").c_str(), 0700);
    const std::string ready = ARunFolder + "/ready.txt";
    const std::string probe = ARunFolder + "/probe.txt";
    const std::string stop = ARunFolder + "/probe-stop";

    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos && text.rfind("VELMORA_", 0) != 0)
            env[text.substr(0, equals)] = text.substr(equals + 1);
    }
    env["VELMORA_DATA_DIR"] = ARoot;
    env["XDG_RUNTIME_DIR"] = ARunFolder + "/run";
    env["VELMORA_STARTUP_TRACE_FILE"] = ARunFolder + "/trace.log";
    env["VELMORA_STARTUP_READY_FILE"] = ready;
    env["VELMORA_BENCH_PROBE_FILE"] = probe;
    env["VELMORA_BENCH_PROBE_STOP_FILE"] = stop;
    env["QT_QPA_PLATFORM"] = "offscreen";
    env["LD_PRELOAD"] = VELMORA_PROBE_LIBRARY;
    std::vector<std::string> envText;
    for (const auto& [name, value] : env)
        envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = GProgram;
    char* argv[] = { program.data(), nullptr };
    const std::string log = ARunFolder + "/output.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    pid_t pid = -1;
    const TClock::time_point spawned = TClock::now();
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start velmora: " + std::string(std::strerror(error)));

    TStart result;
    int status = 0;
    bool ended = false;
    while (!Exists(ready)) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const TClock::time_point shown = TClock::now();
    result.WindowMs = std::chrono::duration<double, std::milli>(shown - spawned).count();
    TClock::time_point until = shown + std::chrono::seconds(2);
    if (!ended) {
        // The first page, as its trace line comes; a program without it (none within 10 s
        // of the show) is measured until 2 s after the show.
        const std::string trace = ARunFolder + "/trace.log";
        const TClock::time_point giveUp = shown + std::chrono::seconds(10);
        while (TClock::now() < giveUp) {
            const TClock::time_point now = TClock::now();
            if (const auto page = TraceStep(trace, "MAIL_LIST_FIRST_PAGE")) {
                result.FirstPageMs = std::chrono::duration<double, std::milli>(now - spawned).count();
                result.FirstPage = *page;
                until = std::max(now, shown);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        long long begin = 0;
        long long answer = 0;
        if (TraceStep(trace, "OUTBOX_CHECK_BEGIN", &begin)
            && (TraceStep(trace, "OUTBOX_CHECK_EMPTY", &answer) || TraceStep(trace, "OUTBOX_CHECK_PENDING", &answer)))
            result.OutboxCheckMs = static_cast<double>(answer - begin);
        if (TClock::now() < until)
            std::this_thread::sleep_until(until);
        std::ofstream(stop).put('1');
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(pid, SIGTERM);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        std::fprintf(stderr, "velmora ended before its window showed; see %s\n", log.c_str());
        std::exit(1);
    }

    std::istringstream lines([&] {
        std::ifstream in(probe);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }());
    const int64_t from = Microseconds(spawned);
    const int64_t showAt = Microseconds(shown);
    const int64_t last = Microseconds(until);
    long long posted = 0;
    long long waited = 0;
    while (lines >> posted >> waited) {
        if (posted < from || posted > last)
            continue;
        ++result.Calls;
        result.LongestWaitMs = std::max(result.LongestWaitMs, waited / 1000.0);
        if (posted >= showAt)
            result.LongestAfterShowMs = std::max(result.LongestAfterShowMs, waited / 1000.0);
    }
    return result;
}

double Median(std::vector<double> AValues)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    const size_t n = AValues.size();
    return n % 2 == 1 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

struct TSeries {
    std::vector<double> Window;
    std::vector<double> FirstPage;
    std::vector<double> Wait;
    std::vector<double> WaitAfterShow;
    void Add(const TStart& AStart)
    {
        Window.push_back(AStart.WindowMs);
        if (AStart.FirstPageMs >= 0)
            FirstPage.push_back(AStart.FirstPageMs);
        Wait.push_back(AStart.LongestWaitMs);
        WaitAfterShow.push_back(AStart.LongestAfterShowMs);
    }
};

void Print(const char* AName, const TStart& AStart)
{
    std::printf("    %-6s window %8.1f ms, first page %8.1f ms (%s), outbox check %5.0f ms; longest posted-call wait %7.1f ms "
                "(after the show %6.1f ms, %d calls)\n",
        AName, AStart.WindowMs, AStart.FirstPageMs, AStart.FirstPage.empty() ? "-" : AStart.FirstPage.c_str(),
        AStart.OutboxCheckMs, AStart.LongestWaitMs, AStart.LongestAfterShowMs, AStart.Calls);
    std::fflush(stdout);
}

}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--messages=", 0) == 0)
            GMessages = std::stoi(arg.substr(11));
        else if (arg.rfind("--rounds=", 0) == 0)
            GRounds = std::max(1, std::stoi(arg.substr(9)));
        else if (arg.rfind("--keep=", 0) == 0)
            GKeep = arg.substr(7);
        else if (arg.rfind("--program=", 0) == 0)
            GProgram = arg.substr(10);
        else {
            std::fprintf(stderr, "usage: StartupBench [--messages=N] [--rounds=N] [--keep=DIR] [--program=FILE]\n");
            return 2;
        }
    }

    const std::string folder = GKeep.empty() ? MakeTempFolder("bench") : GKeep;
    fs::create_directories(folder);
    const std::string busFolder = folder + "/bus";
    fs::create_directories(busFolder);
    ::chmod(busFolder.c_str(), 0700);
    Infrastructure::StorageTesting::TSecretServiceSession session(busFolder);
    session.StartKeyring(Infrastructure::StorageTesting::kuUnlocked);

    const std::string emptyRoot = folder + "/empty";
    const std::string largeRoot = folder + "/large";
    const bool reuse = !GKeep.empty() && Exists(largeRoot + "/.built") && Exists(emptyRoot + "/.built");
    if (!reuse) {
        fs::remove_all(emptyRoot);
        fs::remove_all(largeRoot);
        std::printf("Building the profiles under %s (empty, and %d messages in one folder)\n", folder.c_str(), GMessages);
        std::fflush(stdout);
        const TClock::time_point start = TClock::now();
        BuildProfile(emptyRoot, 0);
        BuildProfile(largeRoot, GMessages);
        std::ofstream(emptyRoot + "/.built").put('1');
        std::ofstream(largeRoot + "/.built").put('1');
        std::printf("  built in %.1f s\n", std::chrono::duration<double>(TClock::now() - start).count());
    }
    // One start each, unmeasured: whatever the first start of a profile does once.
    StartProgram(emptyRoot, folder + "/run-empty");
    StartProgram(largeRoot, folder + "/run-large");

    TSeries emptyCold, emptyWarm, largeCold, largeWarm;
    for (int round = 0; round < GRounds; ++round) {
        std::printf("  round %d\n", round + 1);
        const auto measure = [&](const char* AName, const std::string& ARoot, TSeries& ACold, TSeries& AWarm) {
            EvictFromPageCache(ARoot);
            const TStart cold = StartProgram(ARoot, folder + "/run-" + AName);
            const TStart warm = StartProgram(ARoot, folder + "/run-" + AName);
            std::printf("   %s profile\n", AName);
            Print("cold", cold);
            Print("warm", warm);
            ACold.Add(cold);
            AWarm.Add(warm);
        };
        if (round % 2 == 0) {
            measure("empty", emptyRoot, emptyCold, emptyWarm);
            measure("large", largeRoot, largeCold, largeWarm);
        } else {
            measure("large", largeRoot, largeCold, largeWarm);
            measure("empty", emptyRoot, emptyCold, emptyWarm);
        }
    }

    std::printf("\nStart to the main window, medians of %d rounds, %d messages against an empty profile:\n", GRounds, GMessages);
    std::printf("  cold: %8.1f ms vs %8.1f ms, ratio %.2f (goal: at most 1.2)\n", Median(largeCold.Window),
        Median(emptyCold.Window), Median(largeCold.Window) / Median(emptyCold.Window));
    std::printf("  warm: %8.1f ms vs %8.1f ms, ratio %.2f (goal: at most 1.2)\n", Median(largeWarm.Window),
        Median(emptyWarm.Window), Median(largeWarm.Window) / Median(emptyWarm.Window));
    std::printf("Start to the folder's first page in the list, medians:\n");
    std::printf("  cold: %8.1f ms vs %8.1f ms, ratio %.2f\n", Median(largeCold.FirstPage), Median(emptyCold.FirstPage),
        Median(emptyCold.FirstPage) > 0 ? Median(largeCold.FirstPage) / Median(emptyCold.FirstPage) : 0.0);
    std::printf("  warm: %8.1f ms vs %8.1f ms, ratio %.2f\n", Median(largeWarm.FirstPage), Median(emptyWarm.FirstPage),
        Median(emptyWarm.FirstPage) > 0 ? Median(largeWarm.FirstPage) / Median(emptyWarm.FirstPage) : 0.0);
    const auto longest = [](const std::vector<double>& AValues) { return AValues.empty() ? 0.0 : *std::max_element(AValues.begin(), AValues.end()); };
    std::printf("Longest wait of a call posted to the main thread, spawn to the first page (goal: at most 100 ms while the "
                "window opens and the first page loads):\n");
    std::printf("  large profile: cold %.1f ms, warm %.1f ms (after the show: %.1f / %.1f ms)\n", longest(largeCold.Wait),
        longest(largeWarm.Wait), longest(largeCold.WaitAfterShow), longest(largeWarm.WaitAfterShow));
    std::printf("  empty profile: cold %.1f ms, warm %.1f ms (after the show: %.1f / %.1f ms)\n", longest(emptyCold.Wait),
        longest(emptyWarm.Wait), longest(emptyCold.WaitAfterShow), longest(emptyWarm.WaitAfterShow));

    session.StopKeyring();
    if (GKeep.empty())
        fs::remove_all(folder);
    return 0;
}
