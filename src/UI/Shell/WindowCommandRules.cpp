/*
 * Decides whether a push request opens a new window and builds the localized diagnostics summary.
 * The gate keeps state between calls, while the text functions work purely from their arguments.
 * DiagnosticsText takes the state word as a finished string, so the choice of word stays apart
 * from the layout.
 */
#include "UI/Shell/WindowCommandRules.h"

#include "UI/Views/UiLocalization.h"

namespace Velmora::UI {

bool TProviderSyncGate::Accept(int64_t ANowMs)
{
    // The window runs from the last accepted request, and dropped ones do not extend it: after one
    // accepted at 0, a request at 119999 is dropped and one at 120000 passes. FAccepted lets the
    // very first request through even when the clock still reads less than WindowMs.
    if (FAccepted && ANowMs - FLastAcceptedMs < WindowMs)
        return false;
    FAccepted = true;
    FLastAcceptedMs = ANowMs;
    return true;
}

std::string DiagnosticsStateWord(bool AWorkOffline, bool AMailOperationBusy)
{
    if (AWorkOffline)
        return "Offline";  // the same word in both languages
    return AMailOperationBusy ? LocalizedText("diagnostics.syncing", "Synchronisierung läuft")
                              : LocalizedText("diagnostics.connected", "Verbunden");
}

std::string DiagnosticsTitle() { return LocalizedText("diagnostics.title", "Velmora-Diagnose"); }

std::string DiagnosticsText(int64_t AAccounts, const std::string& AStateWord, const std::string& ADatabaseFile,
    const Infrastructure::TVelmoraWriteMetrics& AMetrics)
{
    const auto value = [](int64_t AValue) { return static_cast<long long>(AValue); };
    return LocalizedFormat("diagnostics.accounts", "Konten: %d", { value(AAccounts) }) + "\r\n"
        + LocalizedFormat("diagnostics.state", "Status: %s", { AStateWord }) + "\r\n"
        + LocalizedFormat("diagnostics.database", "Datenbank: %s", { ADatabaseFile }) + "\r\n"
        + LocalizedFormat("diagnostics.writes", "DB-Schreibvorgänge: %d (UI %d, Hintergrund %d)",
            { value(AMetrics.TotalWrites), value(AMetrics.InteractiveWrites), value(AMetrics.BackgroundWrites) })
        + "\r\n"
        + LocalizedFormat("diagnostics.wait", "DB-Wartezeit gesamt/max.: %d/%d ms",
            { value(AMetrics.TotalWaitMs), value(AMetrics.MaximumWaitMs) })
        + "\r\n"
        + LocalizedFormat("diagnostics.hold", "DB-Haltezeit gesamt/max.: %d/%d ms",
            { value(AMetrics.TotalHoldMs), value(AMetrics.MaximumHoldMs) });
}

}
