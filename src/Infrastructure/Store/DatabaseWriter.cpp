/*
 * Serialises writers to one database file within the process. A connection is looked up in a
 * global map, or falls back to its own file name, to find the file's scheduler and a priority;
 * Acquire then blocks until the lock is free and no preferred writer is waiting. The shared
 * pointer it returns calls Release when the last copy goes. Two kinds of mutex are involved: the
 * registry's, held just for map access, and each scheduler's, which guards its state and counters.
 */
#include "Infrastructure/Store/DatabaseWriter.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Store/Sqlite.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <unordered_map>

namespace Velmora::Infrastructure {

namespace {

// Nothing signals that a waiter has grown old, so a background writer must wake by itself to check
// its age. With slices of 250 ms it notices the 1000 ms limit at roughly 1000 to 1250 ms.
constexpr auto WaitSlice = std::chrono::milliseconds(250);
// A background writer that has waited this long stops yielding to interactive writers,
// and they let it go next: a stream of interactive leases cannot starve it.
constexpr int64_t BackgroundAgeLimitMs = 1000;

// Uses the steady clock, so a change of the system time cannot distort wait and hold times or the
// ageing of a background writer.
int64_t TickCountMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class TVelmoraWriteLease final : public IVelmoraWriteLease {
public:
    explicit TVelmoraWriteLease(TVelmoraWriteScheduler* scheduler)
        : FScheduler(scheduler)
    {
    }
    ~TVelmoraWriteLease() override { FScheduler->Release(); }

private:
    TVelmoraWriteScheduler* FScheduler;
};

// The process-wide registry. Deliberately never destroyed: leases may still be
// released by threads that outlive static destruction.
struct TRegistry {
    std::mutex Lock;
    std::unordered_map<std::string, std::unique_ptr<TVelmoraWriteScheduler>> Schedulers;
    std::unordered_map<const TSqliteConnection*, TVelmoraConnectionRegistration> Connections;
};

TRegistry& Registry()
{
    static TRegistry* registry = new TRegistry();
    return *registry;
}

struct TMainThread {
    std::mutex Lock;
    std::thread::id Id = std::this_thread::get_id();
};

TMainThread& MainThread()
{
    static TMainThread* mainThread = new TMainThread();
    return *mainThread;
}

// Taken at static initialisation, which runs on the main thread.
[[maybe_unused]] const bool MainThreadCaptured = (MainThread(), true);

// Returns a copy, so the registry lock is free again before the caller waits on a scheduler. The
// inner block matters too: WriteSchedulerForFile locks the same non-recursive mutex, and calling
// it with the guard still held would deadlock.
TVelmoraConnectionRegistration RegistrationOf(TSqliteConnection* connection)
{
    if (connection == nullptr)
        throw Core::EArgumentNilException("AConnection");
    {
        TRegistry& registry = Registry();
        std::lock_guard guard(registry.Lock);
        auto found = registry.Connections.find(connection);
        if (found != registry.Connections.end())
            return found->second;
    }
    const std::string fileName = connection->FileName();
    if (Core::Trim(fileName).empty())
        throw Core::EInvalidOperation("The SQLite connection has no database file for write coordination.");
    return {&WriteSchedulerForFile(fileName), ResolveWritePriority(vwpAutomatic)};
}

}

// ---------------------------------------------------------------------------
// TVelmoraWriteScheduler

TVelmoraWriteLeaseRef TVelmoraWriteScheduler::Acquire(TVelmoraWritePriority APriority)
{
    const TVelmoraWritePriority priority = ResolveWritePriority(APriority);
    const std::thread::id me = std::this_thread::get_id();
    const int64_t start = TickCountMs();
    std::unique_lock lock(FLock);

    // A nested request neither waits nor counts as another write, and its priority has no effect.
    // The depth goes from 1 to 2, and the lock is freed when it is back at 0.
    if (FActive && FOwnerThreadId == me) {
        ++FRecursion;
        return std::make_shared<TVelmoraWriteLease>(this);
    }

    const bool interactive = priority == vwpInteractive;
    int32_t& waiting = interactive ? FWaitingInteractive : FWaitingBackground;
    ++waiting;
    bool counted = true;
    bool aged = false;
    try {
        for (;;) {
            if (!interactive && !aged && TickCountMs() - start >= BackgroundAgeLimitMs) {
                aged = true;
                ++FAgedBackground;
            }
            // Example: with an interactive writer waiting, a background writer at 400 ms yields
            // even if the lock is free. At 1000 ms it is aged and stops yielding, while
            // FAgedBackground above 0 now makes the interactive writer yield instead.
            const bool yields = interactive ? FAgedBackground > 0 : (!aged && FWaitingInteractive > 0);
            if (!FActive && !yields)
                break;
            FWakeUp.wait_for(lock, WaitSlice);
        }
        --waiting;
        // The two flags tell the catch block which counters this call still has to take back, so
        // none is decremented twice.
        counted = false;
        if (aged) {
            // An aged writer must leave this count once it gets the lock; otherwise interactive
            // writers would yield for good.
            --FAgedBackground;
            aged = false;
        }

        FActive = true;
        FOwnerThreadId = me;
        FRecursion = 1;
        FActiveSince = TickCountMs();
        const int64_t wait = FActiveSince - start;
        ++FTotalWrites;
        if (interactive)
            ++FInteractiveWrites;
        else
            ++FBackgroundWrites;
        FTotalWaitMs += wait;
        if (wait > FMaximumWaitMs)
            FMaximumWaitMs = wait;
        return std::make_shared<TVelmoraWriteLease>(this);
    } catch (...) {
        // Undoes whatever this call had registered. A leftover waiting or aged count would hold
        // back the writers of the other priority.
        if (aged)
            --FAgedBackground;
        if (counted)
            --waiting;
        else if (FActive && FOwnerThreadId == me) {
            // The lease could not be created: give the lock back.
            FActive = false;
            FOwnerThreadId = {};
            FActiveSince = 0;
            FRecursion = 0;
        }
        // The corrected counts may let another waiter go ahead, so all of them check again.
        FWakeUp.notify_all();
        throw;
    }
}

void TVelmoraWriteScheduler::Release()
{
    std::lock_guard lock(FLock);
    if (!FActive || FOwnerThreadId != std::this_thread::get_id())
        return;
    --FRecursion;
    if (FRecursion > 0)
        return;
    // Hold time runs from the outermost acquisition to the last release; nested levels return
    // above and are not measured separately.
    const int64_t hold = TickCountMs() - FActiveSince;
    FTotalHoldMs += hold;
    if (hold > FMaximumHoldMs)
        FMaximumHoldMs = hold;
    FOwnerThreadId = {};
    FActiveSince = 0;
    FActive = false;
    FRecursion = 0;
    // Both priorities sleep on one condition variable. Waking a single thread could pick one that
    // has to yield, and the free lock would stay idle until another waiter's slice ended.
    FWakeUp.notify_all();
}

TVelmoraWriteMetrics TVelmoraWriteScheduler::Metrics()
{
    std::lock_guard lock(FLock);
    TVelmoraWriteMetrics metrics;
    metrics.TotalWrites = FTotalWrites;
    metrics.InteractiveWrites = FInteractiveWrites;
    metrics.BackgroundWrites = FBackgroundWrites;
    metrics.TotalWaitMs = FTotalWaitMs;
    metrics.MaximumWaitMs = FMaximumWaitMs;
    metrics.TotalHoldMs = FTotalHoldMs;
    metrics.MaximumHoldMs = FMaximumHoldMs;
    metrics.WaitingInteractive = FWaitingInteractive;
    metrics.WaitingBackground = FWaitingBackground;
    metrics.Active = FActive;
    return metrics;
}

// ---------------------------------------------------------------------------
// Registry

TVelmoraWritePriority ResolveWritePriority(TVelmoraWritePriority priority)
{
    if (priority != vwpAutomatic)
        return priority;
    TMainThread& mainThread = MainThread();
    std::lock_guard guard(mainThread.Lock);
    return std::this_thread::get_id() == mainThread.Id ? vwpInteractive : vwpBackground;
}

void SetMainWriteThread(std::thread::id threadId)
{
    TMainThread& mainThread = MainThread();
    std::lock_guard guard(mainThread.Lock);
    mainThread.Id = threadId;
}

std::string WriteSchedulerFileKey(const std::string& fileName)
{
    const std::string_view trimmed = Core::Trim(fileName);
    if (trimmed.empty())
        throw Core::EArgumentException("Database file name must not be empty.");
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(std::string(trimmed)), error);
    if (error)
        path = std::filesystem::path(std::string(trimmed));
    // The normalisation works on the text alone and does not resolve symbolic links. For example,
    // "/data/./Mail.db" and "/data/x/../mail.db" both give "/data/mail.db" and share one
    // scheduler.
    return Core::AsciiLowerCase(path.lexically_normal().string());
}

TVelmoraWriteScheduler& WriteSchedulerForFile(const std::string& fileName)
{
    const std::string key = WriteSchedulerFileKey(fileName);
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    // Indexing creates an empty slot for a new key. The scheduler lives behind a unique_ptr, so
    // references handed out earlier stay valid when the map rehashes.
    auto& slot = registry.Schedulers[key];
    if (!slot)
        slot = std::make_unique<TVelmoraWriteScheduler>();
    return *slot;
}

TVelmoraWriteLeaseRef AcquireWriteLease(TSqliteConnection* connection, TVelmoraWritePriority priority)
{
    // The registry look-up ends before the scheduler's lock is taken.
    const TVelmoraConnectionRegistration registration = RegistrationOf(connection);
    return registration.Scheduler->Acquire(priority == vwpAutomatic ? registration.Priority : priority);
}

void RegisterConnection(TSqliteConnection* connection, const std::string& fileName, TVelmoraWritePriority priority)
{
    if (connection == nullptr)
        throw Core::EArgumentNilException("AConnection");
    // An automatic priority is fixed here by the registering thread: a connection registered on
    // the main thread stays interactive when another thread later takes a lease through it. The
    // scheduler is looked up before the guard below because that look-up locks the same mutex.
    TVelmoraConnectionRegistration registration {&WriteSchedulerForFile(fileName), ResolveWritePriority(priority)};
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    // Registering a connection again replaces its earlier file and priority.
    registry.Connections[connection] = registration;
}

void UnregisterConnection(TSqliteConnection* connection)
{
    if (connection == nullptr)
        return;
    TRegistry& registry = Registry();
    std::lock_guard guard(registry.Lock);
    // The map is keyed by address, so an entry left behind after the connection is freed would be
    // applied to a new connection allocated at the same place.
    registry.Connections.erase(connection);
}

TVelmoraWriteMetrics ConnectionWriteMetrics(TSqliteConnection* connection)
{
    // The figures cover every writer of the file, not just this connection.
    return RegistrationOf(connection).Scheduler->Metrics();
}

}
