#include "UI/Shell/WindowCommandRules.h"

namespace Velmora::UI {

bool TProviderSyncGate::Accept(int64_t ANowMs)
{
    if (FAccepted && ANowMs - FLastAcceptedMs < WindowMs)
        return false;
    FAccepted = true;
    FLastAcceptedMs = ANowMs;
    return true;
}

std::string DiagnosticsStateWord(bool AWorkOffline, bool AMailOperationBusy)
{
    if (AWorkOffline)
        return "Offline";
    return AMailOperationBusy ? "Synchronisierung läuft" : "Verbunden";
}

std::string DiagnosticsText(int64_t AAccounts, const std::string& AStateWord, const std::string& ADatabaseFile,
    const Infrastructure::TVelmoraWriteMetrics& AMetrics)
{
    const auto number = [](int64_t AValue) { return std::to_string(AValue); };
    return "Konten: " + number(AAccounts) + "\r\nStatus: " + AStateWord + "\r\nDatenbank: " + ADatabaseFile
        + "\r\nDB-Schreibvorgänge: " + number(AMetrics.TotalWrites) + " (UI " + number(AMetrics.InteractiveWrites)
        + ", Hintergrund " + number(AMetrics.BackgroundWrites) + ")\r\nDB-Wartezeit gesamt/max.: " + number(AMetrics.TotalWaitMs)
        + "/" + number(AMetrics.MaximumWaitMs) + " ms\r\nDB-Haltezeit gesamt/max.: " + number(AMetrics.TotalHoldMs) + "/"
        + number(AMetrics.MaximumHoldMs) + " ms";
}

}
