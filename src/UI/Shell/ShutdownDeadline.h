#pragma once

// The limits of the shutdown's waits. Every limit counts from the close request; a
// stage that is still waited for when its limit has passed ends the process at once.
// That end is a failure, not a normal close: it exits with ShutdownTimeoutExitCode, so a
// script (or a self-test run) never takes a hung shutdown for success.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::UI {

inline constexpr int ShutdownTimeoutExitCode = 3;
// The shutdown never completes sooner than this after the close request.
inline constexpr std::chrono::milliseconds ShutdownFloor { 600 };

enum TShutdownStageVerdict : uint8_t { ssvWait, ssvForceExit };

class TShutdownStageClock {
public:
    using TTimePoint = std::chrono::steady_clock::time_point;

    void Start(TTimePoint ANow) { FStarted = ANow; FHasStarted = true; FWaitStage.clear(); }
    bool Started() const { return FHasStarted; }
    int64_t ElapsedMs(TTimePoint ANow) const;

    // The stage AStage is being waited for. Returns the trace line to write when the
    // stage differs from the last one ("SHUTDOWN_WAIT_" + stage; ignoring case), in
    // AWaitTrace, and ssvForceExit with "SHUTDOWN_TIMEOUT_<stage>_<ms>_MS" in
    // ATimeoutTrace once ALimit has passed since the start.
    TShutdownStageVerdict CheckStage(std::string_view AStage, std::chrono::seconds ALimit, TTimePoint ANow,
        std::string& AWaitTrace, std::string& ATimeoutTrace);
    // True once the floor has passed since the start.
    bool FloorPassed(TTimePoint ANow) const { return !FHasStarted || ANow - FStarted >= ShutdownFloor; }
    const std::string& WaitStage() const { return FWaitStage; }

private:
    TTimePoint FStarted {};
    bool FHasStarted = false;
    std::string FWaitStage;
};

}
