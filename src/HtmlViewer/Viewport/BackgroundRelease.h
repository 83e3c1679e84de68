#pragma once

// Giving a large array back on a thread of its own. An editor's first command after a long
// mail's load drops the load's scene arrays (a fragment and a fragment-tree node per word);
// destroying them on the UI thread made that command pay for the load. One thread takes one array at a time: while it
// is still destroying one, the next is destroyed where it is given back, so no more than
// one dropped array is ever held beside the live ones.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace HtmlViewer {

// What the releasing thread destroys: anything behind a virtual destructor.
struct TBackgroundReleased {
    virtual ~TBackgroundReleased() = default;
};

class TBackgroundReleaser {
public:
    TBackgroundReleaser() = default;
    ~TBackgroundReleaser()
    {
        {
            std::lock_guard lock(FMutex);
            FStopping = true;
        }
        FWake.notify_all();
        if (FThread.joinable())
            FThread.join();
    }
    TBackgroundReleaser(const TBackgroundReleaser&) = delete;
    TBackgroundReleaser& operator=(const TBackgroundReleaser&) = delete;

    // Hands AReleased to the thread when it is idle and returns true; otherwise leaves it to
    // the caller (whose pointer destroys it) and returns false.
    bool Release(std::unique_ptr<TBackgroundReleased>& AReleased)
    {
        if (!AReleased)
            return true;
        {
            std::lock_guard lock(FMutex);
            if (FStopping || FPending || FBusy)
                return false;
            if (!FThread.joinable())
                FThread = std::thread([this] { Work(); });
            FPending = std::move(AReleased);
        }
        FWake.notify_all();
        return true;
    }

    // Waits until nothing is pending or being destroyed.
    void WaitIdle()
    {
        std::unique_lock lock(FMutex);
        FIdle.wait(lock, [this] { return !FPending && !FBusy; });
    }

    bool Idle()
    {
        std::lock_guard lock(FMutex);
        return !FPending && !FBusy;
    }

private:
    void Work()
    {
        std::unique_lock lock(FMutex);
        while (true) {
            FWake.wait(lock, [this] { return FStopping || FPending != nullptr; });
            if (!FPending)
                return;
            std::unique_ptr<TBackgroundReleased> released = std::move(FPending);
            FBusy = true;
            lock.unlock();
            released.reset();
            lock.lock();
            FBusy = false;
            FIdle.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::unique_ptr<TBackgroundReleased> FPending;
    bool FBusy = false;
    bool FStopping = false;
    std::thread FThread;
};

// The viewers' releasing thread (started at the first release, joined at exit).
inline TBackgroundReleaser& SceneReleaser()
{
    static TBackgroundReleaser releaser;
    return releaser;
}

// The thread that takes what a viewer's loading text gives way to (a whole document's
// blocks, scene and tokens): apart from SceneReleaser, so that a scene array still being
// destroyed there does not leave a document to the UI thread (and the other way round).
inline TBackgroundReleaser& DocumentReleaser()
{
    static TBackgroundReleaser releaser;
    return releaser;
}

template <typename T> struct TBackgroundReleasedVector final : TBackgroundReleased {
    explicit TBackgroundReleasedVector(std::vector<T>&& AItems)
        : Items(std::move(AItems))
    {
    }
    std::vector<T> Items;
};

template <typename T> struct TBackgroundReleasedValue final : TBackgroundReleased {
    explicit TBackgroundReleasedValue(T&& AValue)
        : Value(std::move(AValue))
    {
    }
    T Value;
};

// Empties AItems and gives its records and storage to AReleaser's thread, or destroys them
// here when that thread is still busy with an earlier array.
template <typename T> void ReleaseStorageInBackground(std::vector<T>& AItems, TBackgroundReleaser& AReleaser)
{
    if (AItems.capacity() == 0)
        return;
    std::unique_ptr<TBackgroundReleased> released
        = std::make_unique<TBackgroundReleasedVector<T>>(std::move(AItems));
    std::vector<T>().swap(AItems);
    AReleaser.Release(released);
}

// The arrays one rebuild drops, gathered so that they go to the releasing thread as one:
// given one by one, all but the first would find the thread busy and be destroyed here.
class TBackgroundReleaseBatch {
public:
    // Empties AItems and keeps its records and storage for Release.
    template <typename T> void Add(std::vector<T>& AItems)
    {
        if (AItems.capacity() == 0)
            return;
        FParts.push_back(std::make_unique<TBackgroundReleasedVector<T>>(std::move(AItems)));
        std::vector<T>().swap(AItems);
    }

    // Keeps AValue (moved in) for Release: a value whose parts live behind pointers of its
    // own (a block array, a layout kernel).
    template <typename T> void AddValue(T&& AValue)
    {
        FParts.push_back(std::make_unique<TBackgroundReleasedValue<std::decay_t<T>>>(std::forward<T>(AValue)));
    }

    // Gives what was added to AReleaser's thread, or destroys it here when that thread is
    // still busy with an earlier release.
    void Release(TBackgroundReleaser& AReleaser)
    {
        if (FParts.empty())
            return;
        std::unique_ptr<TBackgroundReleased> released = std::make_unique<TParts>(std::move(FParts));
        FParts.clear();
        AReleaser.Release(released);
    }

private:
    struct TParts final : TBackgroundReleased {
        explicit TParts(std::vector<std::unique_ptr<TBackgroundReleased>>&& AParts)
            : Parts(std::move(AParts))
        {
        }
        std::vector<std::unique_ptr<TBackgroundReleased>> Parts;
    };
    // What was added and not released is destroyed with the batch.
    std::vector<std::unique_ptr<TBackgroundReleased>> FParts;
};

}
