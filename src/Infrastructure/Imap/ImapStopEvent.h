#pragma once

// A manual-reset event another thread signals to end a wait (the IDLE wait of the push
// worker).

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Velmora::Infrastructure {

class TImapStopEvent {
public:
    void Set()
    {
        {
            std::lock_guard lock(FMutex);
            FSignalled = true;
        }
        FCondition.notify_all();
    }
    void Reset()
    {
        std::lock_guard lock(FMutex);
        FSignalled = false;
    }
    bool IsSet() const
    {
        std::lock_guard lock(FMutex);
        return FSignalled;
    }
    // True when signalled within ATimeoutMs.
    bool WaitFor(int ATimeoutMs) const
    {
        std::unique_lock lock(FMutex);
        return FCondition.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [this] { return FSignalled; });
    }

private:
    mutable std::mutex FMutex;
    mutable std::condition_variable FCondition;
    bool FSignalled = false;
};

}
