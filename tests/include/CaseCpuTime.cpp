// Linked into every test program (velmora_tests): records, for each case, the CPU time it
// used next to the wall time GoogleTest records, as two attributes of its <testcase> in the
// XML results:
//   cpu           seconds of the test process itself (user + system, all its threads);
//   children_cpu  seconds of the child processes reaped during the case (peers it started
//                 and stopped, programs it ran, with everything they reaped in turn).
// What wall time is left over is time spent waiting: on a peer's start or stop, a timer, a
// sleep, or the other processes sharing the cores. scripts/ci-time.sh prints the three side
// by side for the slowest cases.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>

namespace {

double CpuSeconds(int AWho)
{
    rusage usage {};
    getrusage(AWho, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string Format(double ASeconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ASeconds);
    return text;
}

class TCaseCpuTime : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        FSelf = CpuSeconds(RUSAGE_SELF);
        FChildren = CpuSeconds(RUSAGE_CHILDREN);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // The case is still the current one here, so the attributes go to its <testcase>.
        ::testing::Test::RecordProperty("cpu", Format(CpuSeconds(RUSAGE_SELF) - FSelf));
        ::testing::Test::RecordProperty("children_cpu", Format(CpuSeconds(RUSAGE_CHILDREN) - FChildren));
    }

private:
    double FSelf = 0;
    double FChildren = 0;
};

// Registered before main: GoogleTest's listener list exists from its first use.
const bool Registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TCaseCpuTime);
    return true;
}();

}
