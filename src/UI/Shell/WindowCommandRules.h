#pragma once

// Rules of the main window's small commands, apart from the window: the window of push
// requests and the diagnostics summary.

#include "Infrastructure/Store/DatabaseWriter.h"

#include <cstdint>
#include <string>

namespace Velmora::UI {

// Push requests form windows of two minutes: the first request of a window is accepted
// (its run starts when none is active), every other one in the window is dropped.
class TProviderSyncGate {
public:
    static constexpr int64_t WindowMs = 120000;
    // True when the request at ANowMs (a monotonic clock in milliseconds) opens a window.
    bool Accept(int64_t ANowMs);

private:
    int64_t FLastAcceptedMs = 0;
    bool FAccepted = false;
};

// "Offline" when the user works offline (that wins), else "Synchronisierung läuft" while
// a mail operation runs, else "Verbunden".
std::string DiagnosticsStateWord(bool AWorkOffline, bool AMailOperationBusy);

// The summary's title, "Velmora-Diagnose" in German.
std::string DiagnosticsTitle();
// The six lines of the summary, joined by CR LF without a line end after the last, in the
// program's language.
std::string DiagnosticsText(int64_t AAccounts, const std::string& AStateWord, const std::string& ADatabaseFile,
    const Infrastructure::TVelmoraWriteMetrics& AMetrics);

}
