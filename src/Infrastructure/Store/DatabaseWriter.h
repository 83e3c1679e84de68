#pragma once

// The per-file write scheduler (module Velmora.Infrastructure.DatabaseWriter).
//
// SQLite lets one connection write a file at a time, and the store keeps many
// connections to one file (one per thread context). Every writing operation therefore
// first takes the file's write lease here and holds it until its last statement is
// done, before any BEGIN IMMEDIATE; readers take none and rely on WAL.
//
// - One TVelmoraWriteScheduler per file in the process, shared by every connection to
//   that file, found by a key of the absolute path in lower case. Schedulers are never
//   removed.
// - The lock is re-entrant on the owning thread (a nested repository call).
// - Interactive writers go before background writers: a background writer waits while
//   any interactive writer waits, but only for about a second; after that it stops
//   yielding and waiting interactive writers let it go next, so background work gets
//   a slice within a bounded wait. Among writers of one priority there is no queue.
// - Waiters sleep on a condition variable in slices of 250 ms; a release wakes all.
// - A lease must be released on the thread that took it. Released elsewhere it changes
//   nothing and the lock stays held.
//
// This lock covers one process; other processes meet SQLite's own locking and the
// busy timeout.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Velmora::Infrastructure {

class TSqliteConnection;

enum TVelmoraWritePriority : uint8_t {
    vwpAutomatic = 0,
    vwpBackground = 1,
    vwpInteractive = 2,
};

struct TVelmoraWriteMetrics {
    int64_t TotalWrites = 0;
    int64_t InteractiveWrites = 0;
    int64_t BackgroundWrites = 0;
    int64_t TotalWaitMs = 0;
    int64_t MaximumWaitMs = 0;
    int64_t TotalHoldMs = 0;
    int64_t MaximumHoldMs = 0;
    int32_t WaitingInteractive = 0;
    int32_t WaitingBackground = 0;
    bool Active = false;
};

// Holding one means holding one level of the file's write lock; the last reference
// going releases that level.
class IVelmoraWriteLease {
public:
    virtual ~IVelmoraWriteLease() = default;
};
using TVelmoraWriteLeaseRef = std::shared_ptr<IVelmoraWriteLease>;

class TVelmoraWriteScheduler {
public:
    TVelmoraWriteScheduler() = default;
    TVelmoraWriteScheduler(const TVelmoraWriteScheduler&) = delete;
    TVelmoraWriteScheduler& operator=(const TVelmoraWriteScheduler&) = delete;

    // Takes the lock, waiting as long as needed; re-entrant on the owning thread.
    TVelmoraWriteLeaseRef Acquire(TVelmoraWritePriority APriority);
    // Gives back one level when the calling thread holds the lock; otherwise nothing.
    void Release();
    TVelmoraWriteMetrics Metrics();

private:
    std::mutex FLock;
    std::condition_variable FWakeUp;
    bool FActive = false;
    int64_t FActiveSince = 0;
    std::thread::id FOwnerThreadId;
    int32_t FRecursion = 0;
    int32_t FWaitingInteractive = 0;
    int32_t FWaitingBackground = 0;
    // Background writers that waited past the age limit; interactive writers let them go.
    int32_t FAgedBackground = 0;
    int64_t FTotalWrites = 0;
    int64_t FInteractiveWrites = 0;
    int64_t FBackgroundWrites = 0;
    int64_t FTotalWaitMs = 0;
    int64_t FMaximumWaitMs = 0;
    int64_t FTotalHoldMs = 0;
    int64_t FMaximumHoldMs = 0;
};

struct TVelmoraConnectionRegistration {
    TVelmoraWriteScheduler* Scheduler = nullptr;
    TVelmoraWritePriority Priority = vwpBackground;
};

// Automatic becomes interactive on the main (user-interface) thread and background on
// any other; the other two stay as they are.
TVelmoraWritePriority ResolveWritePriority(TVelmoraWritePriority priority);

// The thread that counts as the main thread for ResolveWritePriority. By default the
// thread that initialised the program's static objects; the shell may set it.
void SetMainWriteThread(std::thread::id threadId);

// The scheduler of a file (created on first use). Raises EArgumentException "Database
// file name must not be empty." for a name that is blank.
TVelmoraWriteScheduler& WriteSchedulerForFile(const std::string& fileName);

// The key under which a file's scheduler is found: its absolute, normalised path in
// lower case.
std::string WriteSchedulerFileKey(const std::string& fileName);

// A lease on the lock of the connection's file, at `priority` or, when automatic, at
// the connection's registered priority. A connection never registered uses the file
// named by the connection itself and the calling thread's automatic priority.
TVelmoraWriteLeaseRef AcquireWriteLease(TSqliteConnection* connection, TVelmoraWritePriority priority = vwpAutomatic);

void RegisterConnection(TSqliteConnection* connection, const std::string& fileName, TVelmoraWritePriority priority);
// A null connection is ignored.
void UnregisterConnection(TSqliteConnection* connection);
TVelmoraWriteMetrics ConnectionWriteMetrics(TSqliteConnection* connection);

}
