/*
 * Exercises the scheduler that lets one thread at a time write to a database file, with
 * interactive writers preferred over background ones. A lease from Acquire, or from
 * AcquireWriteLease for a connection, holds the file's lock until the last copy goes, and the
 * owning thread can take further leases meanwhile. WriteSchedulerForFile maps a file name to a
 * shared scheduler, so leases taken by name and by connection meet in the same counters. The tests
 * judge behaviour mainly through Metrics, which is why they join their threads before reading
 * final totals and use a separate file name each.
 */
#include "Infrastructure/Store/DatabaseWriter.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Store/Sqlite.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>
#include "TestDeadline.h"

using namespace Velmora::Infrastructure;
namespace fs = std::filesystem;

namespace {

// Every test gets schedulers of its own: schedulers live as long as the process.
std::string UniqueFileName(const std::string& tag)
{
    // The process id keeps parallel test processes apart and the counter keeps calls within one
    // process apart: the third call in a process ends in "-2.db". Only a name is built; no file is
    // created.
    static std::atomic<int> counter {0};
    return (fs::temp_directory_path() / ("velmora-writer-" + std::to_string(::getpid()) + "-" + tag + "-" + std::to_string(counter++) + ".db")).string();
}

// Spins (without a time limit) until the scheduler reports the expected waiters.
void WaitForWaiters(TVelmoraWriteScheduler& scheduler, int interactive, int background)
{
    // Both counts must match in the same snapshot. A caller has to pass numbers that will be
    // reached and then stay put, or the loop never ends, so the tests hold the lease while they
    // wait here.
    while (true) {
        const auto metrics = scheduler.Metrics();
        if (metrics.WaitingInteractive == interactive && metrics.WaitingBackground == background)
            return;
        std::this_thread::yield();
    }
}

}

TEST(WriteScheduler, ReentryKeepsTheLockUntilTheOuterLeaseGoes)
{
    auto& scheduler = WriteSchedulerForFile(UniqueFileName("reentry"));
    {
        auto outer = scheduler.Acquire(vwpInteractive);
        {
            // The inner request asks for background priority, yet the totals below show one
            // interactive write: a re-entry is not counted and the outer lease's priority stands.
            auto inner = scheduler.Acquire(vwpBackground);
            EXPECT_TRUE(scheduler.Metrics().Active);
        }
        EXPECT_TRUE(scheduler.Metrics().Active);
    }
    const auto metrics = scheduler.Metrics();
    EXPECT_FALSE(metrics.Active);
    EXPECT_EQ(metrics.TotalWrites, 1);
    EXPECT_EQ(metrics.InteractiveWrites, 1);
    EXPECT_EQ(metrics.BackgroundWrites, 0);
}

TEST(WriteScheduler, LeaseCopiesReleaseOnceWhenTheLastGoes)
{
    auto& scheduler = WriteSchedulerForFile(UniqueFileName("copies"));
    auto lease = scheduler.Acquire(vwpInteractive);
    auto copy = lease;
    // Dropping one of two copies must not release the lock; only the second reset brings Active to
    // false.
    lease.reset();
    EXPECT_TRUE(scheduler.Metrics().Active);
    copy.reset();
    EXPECT_FALSE(scheduler.Metrics().Active);
}

TEST(WriteScheduler, InteractiveWaiterGoesBeforeAnEarlierBackgroundWaiter)
{
    auto& scheduler = WriteSchedulerForFile(UniqueFileName("priority"));
    std::mutex orderLock;
    std::vector<std::string> order;
    auto holder = scheduler.Acquire(vwpInteractive);

    std::thread background([&] {
        auto lease = scheduler.Acquire(vwpBackground);
        // The list's lock is taken while the lease is held, so entries appear in the order in
        // which leases were granted.
        std::lock_guard guard(orderLock);
        order.push_back("background");
    });
    // The background thread must be queued before the interactive one starts. Without this wait
    // the interactive thread might simply arrive first, and the order would prove nothing about
    // priority.
    WaitForWaiters(scheduler, 0, 1);
    std::thread interactive([&] {
        auto lease = scheduler.Acquire(vwpInteractive);
        std::lock_guard guard(orderLock);
        order.push_back("interactive");
    });
    WaitForWaiters(scheduler, 1, 1);

    // Taken while held: Active and the current waiter counts.
    const auto during = scheduler.Metrics();
    EXPECT_TRUE(during.Active);
    EXPECT_EQ(during.WaitingInteractive, 1);
    EXPECT_EQ(during.WaitingBackground, 1);

    // The release has to precede the joins: both threads are blocked in Acquire until this lease
    // goes.
    holder.reset();
    interactive.join();
    background.join();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "interactive");
    EXPECT_EQ(order[1], "background");

    const auto after = scheduler.Metrics();
    // Three writes are the holder plus the two threads; the holder is interactive too, hence 2 and
    // 1.
    EXPECT_EQ(after.TotalWrites, 3);
    EXPECT_EQ(after.InteractiveWrites, 2);
    EXPECT_EQ(after.BackgroundWrites, 1);
    EXPECT_FALSE(after.Active);
    // A maximum is one of the terms of its total, so these comparisons hold however slow the
    // machine is.
    EXPECT_LE(after.MaximumWaitMs, after.TotalWaitMs);
    EXPECT_LE(after.MaximumHoldMs, after.TotalHoldMs);
}

// Three threads take interactive leases back to back, so an interactive writer is
// always waiting; a background writer still gets its lease while the stream goes on.
TEST(WriteScheduler, ABackgroundWriterGetsASliceDuringAStreamOfInteractiveLeases)
{
    auto& scheduler = WriteSchedulerForFile(UniqueFileName("aging"));
    std::atomic<bool> backgroundDone {false};
    std::atomic<int64_t> interactiveLeases {0};
    std::atomic<bool> streamGaveUp {false};
    const auto started = std::chrono::steady_clock::now();
    auto stream = [&] {
        while (!backgroundDone) {
            // A background writer starved for the tests' whole deadline is a fault.
            if (std::chrono::steady_clock::now() - started > Velmora::TestWait::WaitDeadline()) {
                // Ending the stream frees the lock, so a starved background writer still finishes
                // and the joins return; the test then fails through this flag instead of hanging.
                streamGaveUp = true;
                return;
            }
            auto lease = scheduler.Acquire(vwpInteractive);
            ++interactiveLeases;
            // Sleeping with the lease held gives the other two stream threads time to queue up
            // behind it.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    std::thread one(stream), two(stream), three(stream);
    // The background writer starts only once the stream is well under way, so it cannot slip in on
    // an idle lock.
    while (interactiveLeases < 100)
        std::this_thread::yield();
    std::thread background([&] {
        auto lease = scheduler.Acquire(vwpBackground);
        backgroundDone = true;
    });
    background.join();
    one.join();
    two.join();
    three.join();
    EXPECT_FALSE(streamGaveUp) << interactiveLeases.load() << " interactive leases before the background writer";
    EXPECT_EQ(scheduler.Metrics().BackgroundWrites, 1);
}

TEST(WriteScheduler, BackgroundWriterAloneGetsAFreeLock)
{
    auto& scheduler = WriteSchedulerForFile(UniqueFileName("alone"));
    std::thread([&] {
        auto lease = scheduler.Acquire(vwpBackground);
        EXPECT_TRUE(scheduler.Metrics().Active);
    }).join();
    EXPECT_EQ(scheduler.Metrics().BackgroundWrites, 1);
}

TEST(WriteScheduler, ReleaseOnAnotherThreadChangesNothing)
{
    auto& scheduler = WriteSchedulerForFile(UniqueFileName("foreign"));
    auto lease = scheduler.Acquire(vwpInteractive);
    // The shared pointer is emptied over there, but the lock belongs to the thread that acquired
    // it. The join orders the reset before this thread's next use of the scheduler.
    std::thread([&] { lease.reset(); }).join();
    // The lock stays held by this thread, which can still enter it again.
    EXPECT_TRUE(scheduler.Metrics().Active);
    // A total of 1 shows that this call re-entered the first write instead of starting a second.
    auto again = scheduler.Acquire(vwpInteractive);
    EXPECT_EQ(scheduler.Metrics().TotalWrites, 1);
}

TEST(WriteScheduler, ManyWritersOfBothPrioritiesTakeTurnsOnOneFile)
{
    // Real writes through separate connections to one file, each connection registered
    // with its own priority. With the lease held around BEGIN IMMEDIATE no writer ever
    // meets another inside its transaction.
    const fs::path dir = UniqueFileName("threads") + ".d";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "store.db").string();
    {
        TSqliteConnection setup;
        TSqliteOpenOptions options;
        options.Create = true;
        setup.Open(file, options);
        // WAL mode is stored in the file, so the connections opened later use it as well.
        setup.Execute("PRAGMA journal_mode=WAL; CREATE TABLE writes (writer INTEGER, n INTEGER);");
    }

    constexpr int WritersPerPriority = 4;
    constexpr int WritesPerWriter = 40;
    std::atomic<int> inside {0};
    std::atomic<int> overlaps {0};
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int w = 0; w < 2 * WritersPerPriority; ++w) {
        threads.emplace_back([&, w] {
            try {
                TSqliteConnection connection;
                connection.Open(file);
                // With this timeout SQLite itself would wait out a lock conflict without an error,
                // so collisions are counted separately through inside and overlaps.
                connection.SetBusyTimeout(10000);
                // Writers 0, 2, 4 and 6 are interactive, 1, 3, 5 and 7 background: four of each.
                const TVelmoraWritePriority priority = w % 2 == 0 ? vwpInteractive : vwpBackground;
                RegisterConnection(&connection, file, priority);
                for (int n = 0; n < WritesPerWriter; ++n) {
                    auto lease = AcquireWriteLease(&connection);
                    // fetch_add returns the previous value; anything but 0 means another thread is
                    // between here and the matching fetch_sub.
                    if (inside.fetch_add(1) != 0)
                        ++overlaps;
                    {
                        // A nested write of the same thread re-enters.
                        auto nested = AcquireWriteLease(&connection, vwpBackground);
                        InTransaction(connection, [&] {
                            connection.Prepare("INSERT INTO writes(writer, n) VALUES (:w, :n)").BindInteger(":w", w).BindInteger(":n", n).Execute();
                        });
                    }
                    // Must run before the lease goes at the end of the iteration. Otherwise the
                    // next holder could see the old count and report a false overlap.
                    inside.fetch_sub(1);
                }
                UnregisterConnection(&connection);
            } catch (const std::exception& e) {
                // An exception leaving a thread function would terminate the whole process, so it
                // is turned into a test failure here.
                ++failures;
                ADD_FAILURE() << e.what();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
    TSqliteConnection check;
    check.Open(file);
    EXPECT_EQ(check.QueryInteger("SELECT count(*) FROM writes"), 2 * WritersPerPriority * WritesPerWriter);
    // This connection was never registered; its file leads to the writers' scheduler. The total is
    // 2 * 4 * 40 = 320, with 160 for each priority, because the nested leases add nothing.
    const auto metrics = ConnectionWriteMetrics(&check);
    EXPECT_EQ(metrics.TotalWrites, 2 * WritersPerPriority * WritesPerWriter);
    EXPECT_EQ(metrics.InteractiveWrites, WritersPerPriority * WritesPerWriter);
    EXPECT_EQ(metrics.BackgroundWrites, WritersPerPriority * WritesPerWriter);
    EXPECT_FALSE(metrics.Active);
    EXPECT_EQ(metrics.WaitingInteractive, 0);
    EXPECT_EQ(metrics.WaitingBackground, 0);
    check.Close();
    fs::remove_all(dir);
}

TEST(WriteScheduler, PathsInAnyCaseOrRelativeShareOneScheduler)
{
    const fs::path dir = UniqueFileName("keys") + ".d";
    const std::string absolute = (dir / "Store.DB").string();
    EXPECT_EQ(&WriteSchedulerForFile(absolute), &WriteSchedulerForFile((dir / "store.db").string()));
    // Surrounding blanks and the "sub/.." detour drop out of the name. The directory does not
    // exist yet at this point, so the match cannot depend on finding the file.
    EXPECT_EQ(&WriteSchedulerForFile(absolute), &WriteSchedulerForFile("  " + (dir / "sub" / ".." / "STORE.db").string() + " "));

    const fs::path previous = fs::current_path();
    fs::create_directories(dir);
    fs::current_path(dir);
    EXPECT_EQ(&WriteSchedulerForFile("store.db"), &WriteSchedulerForFile(absolute));
    // The working directory belongs to the whole process, so it is put back before the directory
    // is deleted and other tests run.
    fs::current_path(previous);
    fs::remove_all(dir);
    EXPECT_NE(&WriteSchedulerForFile(absolute), &WriteSchedulerForFile((dir / "other.db").string()));
}

TEST(WriteScheduler, RefusesBlankNamesAndMissingConnections)
{
    try {
        WriteSchedulerForFile(" \t ");
        // Reached only if nothing was thrown; it ends the test as failed.
        FAIL();
    } catch (const Velmora::Core::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "Database file name must not be empty.");
    }
    try {
        AcquireWriteLease(nullptr);
        FAIL();
    } catch (const Velmora::Core::EArgumentNilException& e) {
        EXPECT_STREQ(e.what(), "AConnection");
    }
    EXPECT_THROW(RegisterConnection(nullptr, "x.db", vwpInteractive), Velmora::Core::EArgumentNilException);
    // Unlike registering, unregistering a null connection is accepted without an exception.
    EXPECT_NO_THROW(UnregisterConnection(nullptr));

    TSqliteConnection closed;
    try {
        AcquireWriteLease(&closed);
        FAIL();
    } catch (const Velmora::Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "The SQLite connection has no database file for write coordination.");
    }
}

TEST(WriteScheduler, UnregisteredConnectionUsesItsFileAndTheThreadsPriority)
{
    const fs::path dir = UniqueFileName("unregistered") + ".d";
    fs::create_directories(dir);
    const std::string file = (dir / "store.db").string();
    TSqliteConnection connection;
    TSqliteOpenOptions options;
    options.Create = true;
    connection.Open(file, options);

    // The test's main thread is the main thread: automatic means interactive here...
    { auto lease = AcquireWriteLease(&connection); }
    // ...and background on any other thread.
    std::thread([&] { auto lease = AcquireWriteLease(&connection); }).join();
    // The leases were taken through the connection and are read back by file name, which shows
    // that both ways reach the same scheduler.
    const auto metrics = WriteSchedulerForFile(file).Metrics();
    EXPECT_EQ(metrics.InteractiveWrites, 1);
    EXPECT_EQ(metrics.BackgroundWrites, 1);

    // A registration fixes the priority at registration time.
    RegisterConnection(&connection, file, vwpBackground);
    { auto lease = AcquireWriteLease(&connection); }
    // The second background write comes from this main thread; had the automatic choice still
    // applied, it would have counted as interactive.
    EXPECT_EQ(ConnectionWriteMetrics(&connection).BackgroundWrites, 2);
    // An explicit priority overrides it.
    { auto lease = AcquireWriteLease(&connection, vwpInteractive); }
    EXPECT_EQ(ConnectionWriteMetrics(&connection).InteractiveWrites, 2);
    UnregisterConnection(&connection);
    connection.Close();
    fs::remove_all(dir);
}

TEST(WriteScheduler, ResolvesAutomaticPriorityByThread)
{
    EXPECT_EQ(ResolveWritePriority(vwpInteractive), vwpInteractive);
    EXPECT_EQ(ResolveWritePriority(vwpBackground), vwpBackground);
    EXPECT_EQ(ResolveWritePriority(vwpAutomatic), vwpInteractive);
    // Starts as a value the test does not accept, so the check fails if the thread never stores a
    // result.
    TVelmoraWritePriority other = vwpAutomatic;
    std::thread([&] { other = ResolveWritePriority(vwpAutomatic); }).join();
    EXPECT_EQ(other, vwpBackground);
}
