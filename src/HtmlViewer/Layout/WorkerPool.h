#pragma once

// A few threads that run posted tasks in the order they came: started at the first post,
// so that a process that never posts starts none, and joined when the pool goes (the
// viewer's pools are function statics, so when the process ends).

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace HtmlViewer {

// The processors this process may run on (its affinity), at least one.
inline int32_t ProcessorsOfProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

class TWorkerPool {
public:
    explicit TWorkerPool(unsigned AWorkers)
        : FWorkerCount(std::max(AWorkers, 1u))
    {
    }

    ~TWorkerPool()
    {
        {
            std::lock_guard lock(FMutex);
            FStopping = true;
        }
        FWake.notify_all();
        for (auto& worker : FWorkers)
            worker.join();
    }

    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    void Post(std::function<void()> ATask)
    {
        {
            std::lock_guard lock(FMutex);
            if (FWorkers.empty())
                for (unsigned i = 0; i < FWorkerCount; ++i)
                    FWorkers.emplace_back([this] { Work(); });
            FQueue.push_back(std::move(ATask));
        }
        FWake.notify_one();
    }

private:
    void Work()
    {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock lock(FMutex);
                FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
                if (FQueue.empty())
                    return;
                task = std::move(FQueue.front());
                FQueue.pop_front();
            }
            task();
        }
    }

    const unsigned FWorkerCount;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    std::vector<std::thread> FWorkers;
    bool FStopping = false;
};

}
