// Cost of the page encryption: 100,000 rows of 1 KB inserted, then read back by key and
// by a full scan, once through "velmora-aes" with a key and once on a plain file over
// "unix", with the store's connection settings. Prints encrypted/plain per operation,
// then the two full scans once more in alternating rounds.
//
//   cmake --preset release && cmake --build --preset release --target StoreEncryptionBench
//   build-release/bin/StoreEncryptionBench

#include "Infrastructure/Store/EncryptedVfs.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <time.h>

using namespace Velmora::Infrastructure;

namespace {

constexpr int kRows = 100000;
constexpr int kRowBytes = 1024;

std::filesystem::path Folder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void Check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

void Exec(sqlite3* db, const char* sql)
{
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
}

std::string PathFor(bool encrypted)
{
    return (Folder() / (encrypted ? "encrypted.db" : "plain.db")).string();
}

const std::string Key = "benchmark-key-0123456789abcdefghijklmnopqrstuvw";

sqlite3* Open(bool encrypted, bool create)
{
    RegisterEncryptedVfs();
    const std::string path = PathFor(encrypted);
    TEncryptedVfsKey slot;
    if (encrypted)
        slot.Register(path, Key);
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0), encrypted ? EncryptedVfsName : "unix"), db);
    if (create) {
        int reserve = EncryptedVfsReserveBytes;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
        Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)");
    }
    Exec(db, "PRAGMA temp_store=MEMORY; PRAGMA cache_size=10000; PRAGMA synchronous=NORMAL; PRAGMA journal_mode=WAL");
    return db;
}

void Insert(sqlite3* db)
{
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t(id, v) VALUES (?, randomblob(?))", -1, &insert, nullptr), db);
    for (int i = 0; i < kRows; ++i) {
        if (i % 1000 == 0)
            Exec(db, "BEGIN IMMEDIATE");
        sqlite3_bind_int(insert, 1, i + 1);
        sqlite3_bind_int(insert, 2, kRowBytes);
        Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
        if (i % 1000 == 999)
            Exec(db, "COMMIT");
    }
    sqlite3_finalize(insert);
    Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
}

void BM_Insert(benchmark::State& state)
{
    const bool encrypted = state.range(0) != 0;
    for (auto _ : state) {
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(PathFor(encrypted) + suffix);
        sqlite3* db = Open(encrypted, true);
        Insert(db);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void EnsureData(bool encrypted)
{
    if (!std::filesystem::exists(PathFor(encrypted))) {
        sqlite3* db = Open(encrypted, true);
        Insert(db);
        sqlite3_close(db);
    }
}

void BM_ReadByKey(benchmark::State& state)
{
    const bool encrypted = state.range(0) != 0;
    EnsureData(encrypted);
    std::mt19937 random(42);
    for (auto _ : state) {
        sqlite3* db = Open(encrypted, false);
        sqlite3_stmt* select = nullptr;
        Check(sqlite3_prepare_v2(db, "SELECT v FROM t WHERE id = ?", -1, &select, nullptr), db);
        int64_t bytes = 0;
        for (int i = 0; i < kRows; ++i) {
            sqlite3_bind_int(select, 1, static_cast<int>(random() % kRows) + 1);
            if (sqlite3_step(select) == SQLITE_ROW)
                bytes += sqlite3_column_bytes(select, 0);
            sqlite3_reset(select);
        }
        benchmark::DoNotOptimize(bytes);
        sqlite3_finalize(select);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// One full scan on a connection of its own.
void ScanOnce(bool encrypted)
{
    sqlite3* db = Open(encrypted, false);
    sqlite3_stmt* scan = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE substr(v, 1000, 1) = x'00'", -1, &scan, nullptr), db);
    Check(sqlite3_step(scan), db);
    benchmark::DoNotOptimize(sqlite3_column_int(scan, 0));
    sqlite3_finalize(scan);
    sqlite3_close(db);
}

void BM_Scan(benchmark::State& state)
{
    const bool encrypted = state.range(0) != 0;
    EnsureData(encrypted);
    for (auto _ : state)
        ScanOnce(encrypted);
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The two scans in alternating rounds (the order turning each round), so that a change
// of the machine's load falls on both alike: the least and the median of each, in wall
// time and in the thread's CPU time (which leaves out the waits of a busy machine; the
// data is in the page cache, so a scan does not wait for the disk), and in the CPU time
// of all threads of the process, which adds what the VFS's opener thread spent on the
// encrypted scan's pages.
constexpr int kScanRounds = 15;

double CpuMilliseconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void ScanRounds()
{
    EnsureData(false);
    EnsureData(true);
    std::vector<double> wall[2];
    std::vector<double> cpu[2];
    std::vector<double> processCpu[2];
    const uint64_t openedAheadBefore = EncryptedVfsPagesOpenedAhead();
    for (int round = 0; round < kScanRounds; ++round)
        for (int turn = 0; turn < 2; ++turn) {
            const int encrypted = (round + turn) % 2;
            const auto start = std::chrono::steady_clock::now();
            const double startCpu = CpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
            const double startProcessCpu = CpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
            ScanOnce(encrypted != 0);
            cpu[encrypted].push_back(CpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - startCpu);
            processCpu[encrypted].push_back(CpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID) - startProcessCpu);
            wall[encrypted].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    const uint64_t openedAhead = EncryptedVfsPagesOpenedAhead() - openedAheadBefore;
    const auto print = [](const char* AName, std::vector<double>* ATimes, const char* AGoal) {
        for (int i = 0; i < 2; ++i)
            std::sort(ATimes[i].begin(), ATimes[i].end());
        const auto median = [](const std::vector<double>& t) { return t[t.size() / 2]; };
        std::printf("  %-9s plain %.1f / %.1f ms, encrypted %.1f / %.1f ms; encrypted/plain %.2f least, %.2f median (%s)\n",
            AName, ATimes[0].front(), median(ATimes[0]), ATimes[1].front(), median(ATimes[1]), ATimes[1].front() / ATimes[0].front(),
            median(ATimes[1]) / median(ATimes[0]), AGoal);
    };
    std::printf("\nFull scan in %d alternating rounds (least / median):\n", kScanRounds);
    print("wall", wall, "goal: at most 1.5");
    print("CPU", cpu, "goal: at most 1.5");
    print("CPU, all", processCpu, "no goal: the processor time of both threads");
    std::printf("  pages of the encrypted scans that the opener thread opened: %.0f per scan\n", static_cast<double>(openedAhead) / kScanRounds);
}

BENCHMARK(BM_Insert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadByKey)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Scan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Collects the time per run, so that the ratios can be printed after the table.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nencrypted/plain (goal: writes <= 1.3, reads <= 1.5)\n");
    for (const char* name : {"BM_Insert", "BM_ReadByKey", "BM_Scan"}) {
        const auto plain = reporter.Times.find(std::string(name) + "/0/iterations:" + (std::string(name) == "BM_Scan" ? "5" : "3"));
        const auto encrypted = reporter.Times.find(std::string(name) + "/1/iterations:" + (std::string(name) == "BM_Scan" ? "5" : "3"));
        if (plain != reporter.Times.end() && encrypted != reporter.Times.end() && plain->second > 0)
            std::printf("  %-14s %.2f\n", name + 3, encrypted->second / plain->second);
    }
    ScanRounds();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
    benchmark::Shutdown();
    return 0;
}
