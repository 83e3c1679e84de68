// A probe of the main thread's answer time, loaded into the program with LD_PRELOAD by
// StartupBench. Its thread waits for the application object, then posts one call at a
// time to the main thread (a queued call, as a worker's completion comes), 5 ms after
// the last one ran, and writes one line per call into the file that
// VELMORA_BENCH_PROBE_FILE names: "<posted> <waited>", the posting moment in
// microseconds of the monotonic clock (steady_clock, which the bench reads too) and the
// wait in microseconds. It stops posting once the file that VELMORA_BENCH_PROBE_STOP_FILE
// names exists. Without VELMORA_BENCH_PROBE_FILE it does nothing.

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

int64_t NowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Exists(const std::string& AFile)
{
    struct stat info {};
    return !AFile.empty() && ::stat(AFile.c_str(), &info) == 0;
}

void Run(std::string AFile, std::string AStopFile)
{
    std::FILE* out = std::fopen(AFile.c_str(), "w");
    if (out == nullptr)
        return;
    while (QCoreApplication::instance() == nullptr && !Exists(AStopFile))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The object is made before its constructor ends; its thread's event queue stands
    // once the constructor has returned, which a moment covers.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    while (!Exists(AStopFile)) {
        QCoreApplication* application = QCoreApplication::instance();
        if (application == nullptr)
            break;
        auto ran = std::make_shared<std::atomic<bool>>(false);
        const int64_t posted = NowMicroseconds();
        QMetaObject::invokeMethod(
            application,
            [ran, posted, out] {
                std::fprintf(out, "%lld %lld\n", static_cast<long long>(posted), static_cast<long long>(NowMicroseconds() - posted));
                std::fflush(out);
                ran->store(true);
                ran->notify_all();
            },
            Qt::QueuedConnection);
        // One call at a time: a blocked thread shows as one long wait.
        ran->wait(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

struct TProbe {
    TProbe()
    {
        const char* file = std::getenv("VELMORA_BENCH_PROBE_FILE");
        if (file == nullptr || *file == '\0')
            return;
        const char* stop = std::getenv("VELMORA_BENCH_PROBE_STOP_FILE");
        std::thread(Run, std::string(file), std::string(stop != nullptr ? stop : "")).detach();
    }
};

const TProbe Probe;

}
