/*
 * Times the waits of a shutdown against one common start and words their trace lines.
 */
#include "UI/Shell/ShutdownDeadline.h"

#include "Core/Utf8.h"

namespace Velmora::UI {

int64_t TShutdownStageClock::ElapsedMs(TTimePoint ANow) const
{
    if (!FHasStarted)
        return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(ANow - FStarted).count();
}

TShutdownStageVerdict TShutdownStageClock::CheckStage(std::string_view AStage, std::chrono::seconds ALimit,
    TTimePoint ANow, std::string& AWaitTrace, std::string& ATimeoutTrace)
{
    AWaitTrace.clear();
    ATimeoutTrace.clear();
    if (!Core::AsciiEqualsIgnoreCase(AStage, FWaitStage)) {
        FWaitStage = std::string(AStage);
        AWaitTrace = "SHUTDOWN_WAIT_" + FWaitStage;
    }
    // The limit itself already counts as passed: with 10 s, 9999 ms still waits and 10000 ms
    // forces the exit. Before Start the verdict is always ssvWait.
    if (!FHasStarted || ANow - FStarted < ALimit)
        return ssvWait;
    ATimeoutTrace = "SHUTDOWN_TIMEOUT_" + FWaitStage + "_" + std::to_string(ElapsedMs(ANow)) + "_MS";
    return ssvForceExit;
}

}
