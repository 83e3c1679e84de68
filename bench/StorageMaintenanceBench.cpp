// The full storage optimisation ("Speicher optimieren": integrity check, optimize, a
// truncating checkpoint and VACUUM of the encrypted profile store) against the sqlite3
// shell's "VACUUM" of a plain copy of the same file, decrypted with the tests' tool
// (tests/tools/velmora_decrypt.py), both in one run, on the same machine state.
//
// The store holds generated mail (20,000 messages by default, 2-30 KB bodies, a tenth
// with an attachment row; --messages=N or VELMORA_BENCH_MESSAGES sets another number,
// 100,000 gives a profile of about 2 GB); a quarter of it is then deleted, as a user's
// clean-up leaves it, so that compaction has work to do. The optimisation runs as the
// program runs it: on a thread of its own at nice 19, over a connection of its own,
// while the main thread's event loop (a QCoreApplication here) serves a 16 ms timer whose
// largest lateness is printed (goal: below 50 ms); the same probe runs for a second
// before, with nothing else going on, for comparison. Ratio goal: at most 1.5 times the
// peer's time. The image cache of the program's manual run is not part of this: it
// belongs to the viewer library, which the benchmark does not build.
//
//   cmake --preset release && cmake --build --preset release --target StorageMaintenanceBench
//   build-release/bin/StorageMaintenanceBench [--messages=N]

#include "Application/StorageMaintenance.h"
#include "Core/Ids.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Storage/StorageMaintenance.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;

namespace {

using TMaintenanceBenchClock = std::chrono::steady_clock;

const std::string MaintenanceBenchKey = "maintenance-benchmark-key-0123456789abcdefghijklmnopqrstuvwxyz";
constexpr int MaintenanceBenchBatch = 50;

double SecondsSince(TMaintenanceBenchClock::time_point ASince)
{
    return std::chrono::duration<double>(TMaintenanceBenchClock::now() - ASince).count();
}

double MegabytesOf(const std::filesystem::path& AFile)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(AFile, error);
    return error ? 0.0 : static_cast<double>(size) / 1048576.0;
}

const char* const MaintenanceBenchWords[] = { "der", "die", "und", "Projekt", "Termin", "Rechnung", "bitte", "Zahlung",
    "Kunde", "Lieferung", "report", "meeting", "budget", "customer", "Angebot", "freundlichen", "Anhang", "Vertrag",
    "Nummer", "Auftrag", "heute", "morgen", "Frage", "Antwort", "M\u00f6glichkeit", "Gr\u00fc\u00dfen", "f\u00fcr",
    "\u00fcber", "Ma\u00dfnahme", "\u043f\u0440\u0438\u0432\u0435\u0442" };

TMailMessage MaintenanceBenchMessage(int AIndex, const Core::TEntityId& AAccount, const Core::TEntityId& AFolder)
{
    std::mt19937 random(static_cast<unsigned>(AIndex) * 2654435761u);
    TMailMessage m;
    m.Id = Core::NewEntityId();
    m.AccountId = AAccount;
    m.FolderId = AFolder;
    m.ConversationId = Core::NewEntityId();
    m.ServerId = std::to_string(100000 + AIndex);
    m.InternetMessageId = "<" + m.Id + "@example.com>";
    m.FromName = "J\u00fcrgen M\u00fcller";
    m.FromAddress = "juergen.mueller@beispiel.de";
    m.ToAddresses = "Benutzer <user@example.com>";
    m.Subject = "Angebot f\u00fcr das n\u00e4chste Quartal " + std::to_string(AIndex);
    const size_t size = 2048 + random() % (28 * 1024);
    std::string body;
    body.reserve(size + 32);
    while (body.size() < size) {
        body += MaintenanceBenchWords[random() % std::size(MaintenanceBenchWords)];
        body += random() % 12 == 0 ? ".\r\n" : " ";
    }
    m.BodyText = body;
    if (AIndex % 5 == 0) {
        m.BodyKind = mbkHtml;
        m.BodyHtml = "<html><body><p>" + body.substr(0, body.size() / 2) + "</p></body></html>";
    }
    m.Preview = body.substr(0, 200);
    m.ReceivedUtc = Core::TDateTime::Encode(2020, 1, 1).AddMinutes(static_cast<int64_t>(AIndex) * 7);
    m.SentUtc = m.ReceivedUtc.AddMinutes(-1);
    m.IsRead = random() % 3 != 0;
    m.HasAttachments = AIndex % 10 == 0;
    return m;
}

// The profile: an encrypted store with one account and its inbox, filled in write batches
// as the import saves them, then every fourth message deleted.
void BuildMaintenanceBenchProfile(const std::string& AFile, int ACount)
{
    TVelmoraDatabase database;
    database.Open(AFile, true, vwpBackground, MaintenanceBenchKey);
    auto repository = TSqliteMailRepository::Create(&database.Connection());
    const Core::TEntityId account = Core::NewEntityId();
    auto insert = database.Connection().Prepare(
        "INSERT INTO accounts (id, display_name, email_address, provider, created_utc, updated_utc) "
        "VALUES (:id, 'Bench', 'user@example.com', 'imap', '', '')");
    insert.BindText(":id", account);
    insert.Execute();
    TMailFolder folder;
    folder.Id = Core::NewEntityId();
    folder.AccountId = account;
    folder.DisplayName = "Posteingang";
    folder.Kind = mfkInbox;
    folder.ServerId = "INBOX";
    repository->SaveFolder(folder);
    std::vector<Core::TEntityId> deleted;
    for (int first = 0; first < ACount; first += MaintenanceBenchBatch) {
        auto batch = repository->BeginWriteBatch(account);
        for (int i = first; i < std::min(ACount, first + MaintenanceBenchBatch); ++i) {
            const TMailMessage message = MaintenanceBenchMessage(i, account, folder.Id);
            repository->SaveMessage(message);
            if (message.HasAttachments) {
                TMailAttachment attachment;
                attachment.Id = Core::NewEntityId();
                attachment.MessageId = message.Id;
                attachment.FileName = "Rechnung-" + std::to_string(i) + ".pdf";
                attachment.ContentType = "application/pdf";
                attachment.SizeBytes = 100000 + i;
                repository->SaveAttachment(attachment);
            }
            if (i % 4 == 1)
                deleted.push_back(message.Id);
        }
        batch->Commit();
    }
    for (size_t first = 0; first < deleted.size(); first += MaintenanceBenchBatch) {
        auto batch = repository->BeginWriteBatch(account);
        for (size_t i = first; i < std::min(deleted.size(), first + MaintenanceBenchBatch); ++i)
            repository->DeleteMessage(deleted[i]);
        batch->Commit();
    }
    repository.reset();
    database.Close();
}

int RunMaintenanceBenchCommand(const std::string& ACommand)
{
    const int status = std::system(ACommand.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The main thread's event loop with a 16 ms timer: the largest lateness of a tick, in ms.
struct TMaintenanceBenchProbe {
    double LargestDelayMs = 0;
    int Ticks = 0;

    // Runs the loop until AWork (started on its own thread once the loop runs) returns.
    void Run(QCoreApplication& AApplication, const std::function<void()>& AWork)
    {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(16);
        auto last = TMaintenanceBenchClock::now();
        QObject::connect(&timer, &QTimer::timeout, [&] {
            const auto now = TMaintenanceBenchClock::now();
            const double gap = std::chrono::duration<double, std::milli>(now - last).count();
            LargestDelayMs = std::max(LargestDelayMs, gap - 16.0);
            last = now;
            ++Ticks;
        });
        std::thread worker;
        QTimer::singleShot(0, &AApplication, [&] {
            last = TMaintenanceBenchClock::now();
            timer.start();
            worker = std::thread([&] {
                AWork();
                QMetaObject::invokeMethod(&AApplication, [&AApplication] { AApplication.quit(); }, Qt::QueuedConnection);
            });
        });
        AApplication.exec();
        timer.stop();
        worker.join();
    }
};

}

int main(int argc, char** argv)
{
    int count = 20000;
    if (const char* value = std::getenv("VELMORA_BENCH_MESSAGES"))
        count = std::max(200, std::atoi(value));
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).rfind("--messages=", 0) == 0)
            count = std::max(200, std::atoi(argv[i] + 11));
    QCoreApplication application(argc, argv);

    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-maintenance-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder(pattern);
    const std::string profile = (folder / "velmora.db").string();
    const std::string plain = (folder / "plain.db").string();
    int exitCode = 0;
    try {
        std::printf("Storage maintenance: %d messages (the issue's profile is 100,000 messages, about 2 GB; "
                    "scaled down by default so that building it stays within a few minutes here, "
                    "--messages=100000 for the full size)\n",
            count);
        auto started = TMaintenanceBenchClock::now();
        BuildMaintenanceBenchProfile(profile, count);
        std::printf("profile built in %.1f s: %.1f MB (a quarter of the messages deleted)\n", SecondsSince(started),
            MegabytesOf(profile));

        // The peer's copy, made with the format's own decryption tool.
        const std::string tool = std::string(VELMORA_SOURCE_DIR) + "/tests/tools/velmora_decrypt.py";
        if (RunMaintenanceBenchCommand("printf '%s' '" + MaintenanceBenchKey + "' | /usr/bin/python3 '" + tool + "' '"
                + profile + "' '" + plain + "'")
            != 0)
            throw std::runtime_error("the decryption tool failed");
        std::printf("plain copy: %.1f MB\n", MegabytesOf(plain));
        // A second copy for the peer that does the same steps as the full optimisation.
        const std::string plainSteps = (folder / "plain-steps.db").string();
        std::filesystem::copy_file(plain, plainSteps);

        // The probe alone, for a second.
        TMaintenanceBenchProbe idle;
        idle.Run(application, [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });

        // Ours: as the program runs it, on a thread of its own at nice 19 over its own
        // connection.
        TMaintenanceBenchProbe probe;
        Application::TStorageMaintenanceResult result;
        double oursSeconds = 0;
        double oursCpuSeconds = 0;
        std::string failure;
        probe.Run(application, [&] {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
            try {
                const auto start = TMaintenanceBenchClock::now();
                TVelmoraDatabase database;
                database.Open(profile, false, vwpBackground, MaintenanceBenchKey);
                TSqliteStorageMaintenanceService service(&database, nullptr, nullptr);
                result = service.Execute(Application::smmFull);
                database.Close();
                oursSeconds = SecondsSince(start);
                rusage usage {};
                ::getrusage(RUSAGE_THREAD, &usage);
                oursCpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                    + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            } catch (const std::exception& error) {
                failure = error.what();
            }
        });
        if (!failure.empty())
            throw std::runtime_error("smmFull failed: " + failure);

        started = TMaintenanceBenchClock::now();
        if (RunMaintenanceBenchCommand("sqlite3 '" + plain + "' VACUUM") != 0)
            throw std::runtime_error("sqlite3 VACUUM failed");
        const double peerSeconds = SecondsSince(started);
        started = TMaintenanceBenchClock::now();
        if (RunMaintenanceBenchCommand(
                "sqlite3 '" + plainSteps + "' 'PRAGMA quick_check(1); PRAGMA optimize; PRAGMA wal_checkpoint(TRUNCATE); VACUUM;' >/dev/null")
            != 0)
            throw std::runtime_error("sqlite3 with the same steps failed");
        const double peerStepsSeconds = SecondsSince(started);

        std::printf("smmFull (quick_check, optimize, checkpoint, VACUUM; encrypted, nice 19): %7.2f s (%.2f s CPU), "
                    "%d of %d file(s) compacted, %.1f MB freed, now %.1f MB\n",
            oursSeconds, oursCpuSeconds, result.VacuumedDatabaseCount, result.DatabaseCount,
            static_cast<double>(result.ReclaimedBytes) / 1048576.0, MegabytesOf(profile));
        std::printf("sqlite3 plain.db VACUUM (plain copy):                                    %7.2f s, now %.1f MB\n",
            peerSeconds, MegabytesOf(plain));
        std::printf("sqlite3 with the same steps (quick_check, optimize, checkpoint, VACUUM): %7.2f s\n", peerStepsSeconds);
        if (result.VacuumedDatabaseCount == 0)
            std::printf("note: the store was not compacted (too little free space in it or on the disk)\n");
        std::printf("ratio smmFull / sqlite3 VACUUM: %.2f (goal: at most 1.5); against the same steps on the plain copy: %.2f\n",
            oursSeconds / peerSeconds, oursSeconds / peerStepsSeconds);
        std::printf("main-loop probe (16 ms timer): largest delay %.1f ms over %d ticks during smmFull "
                    "(goal: below 50 ms); %.1f ms over %d ticks idle\n",
            probe.LargestDelayMs, probe.Ticks, idle.LargestDelayMs, idle.Ticks);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "StorageMaintenanceBench: %s\n", error.what());
        exitCode = 1;
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return exitCode;
}
