#pragma once

// A few threads that run posted tasks in the order they came: started at the first post,
// so that a process that never posts starts none, and joined when the pool goes (the
// viewer's pools are function statics, so when the process ends).

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace HtmlViewer {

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
