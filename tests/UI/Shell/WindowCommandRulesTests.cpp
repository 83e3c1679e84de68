// The push requests' two-minute window and the diagnostics summary in German and English.

#include "UI/Shell/WindowCommandRules.h"

#include "UI/Views/UiLocalization.h"

#include <gtest/gtest.h>

namespace Velmora::UI {

TEST(ProviderSyncGate, TheFirstRequestOfEachTwoMinutesIsAccepted)
{
    TProviderSyncGate gate;
    struct TStep {
        int64_t AtMs;
        bool Accepted;
    } steps[] {
        { 5'000, true }, // the first request ever, even at an early tick
        { 35'000, false }, // 30 s later
        { 124'999, false }, // still inside the window of the first
        { 126'000, true }, // 121 s after the first
        { 126'000, false },
        { 246'000, true }, // exactly two minutes later
    };
    for (const TStep& step : steps)
        EXPECT_EQ(gate.Accept(step.AtMs), step.Accepted) << step.AtMs;
    TProviderSyncGate fresh;
    EXPECT_TRUE(fresh.Accept(0)) << "a clock that starts at 0 still opens the first window";
    EXPECT_FALSE(fresh.Accept(1));
}

TEST(Diagnostics, SixLinesAndOfflineWins)
{
    EXPECT_EQ(DiagnosticsStateWord(true, true), "Offline");
    EXPECT_EQ(DiagnosticsStateWord(false, true), "Synchronisierung läuft");
    EXPECT_EQ(DiagnosticsStateWord(false, false), "Verbunden");
    Infrastructure::TVelmoraWriteMetrics metrics;
    metrics.TotalWrites = 12;
    metrics.InteractiveWrites = 5;
    metrics.BackgroundWrites = 7;
    metrics.TotalWaitMs = 40;
    metrics.MaximumWaitMs = 9;
    metrics.TotalHoldMs = 300;
    metrics.MaximumHoldMs = 120;
    EXPECT_EQ(DiagnosticsText(2, "Verbunden", "/home/u/.local/share/velmora/profile.db", metrics),
        "Konten: 2\r\nStatus: Verbunden\r\nDatenbank: /home/u/.local/share/velmora/profile.db\r\n"
        "DB-Schreibvorgänge: 12 (UI 5, Hintergrund 7)\r\nDB-Wartezeit gesamt/max.: 40/9 ms\r\n"
        "DB-Haltezeit gesamt/max.: 300/120 ms");

    // The English program shows the summary in English.
    InitializeLocalization("Languages", "en");
    EXPECT_EQ(DiagnosticsTitle(), "Velmora diagnostics");
    EXPECT_EQ(DiagnosticsText(2, DiagnosticsStateWord(false, true), "/data/profile.db", metrics),
        "Accounts: 2\r\nState: Synchronising\r\nDatabase: /data/profile.db\r\nDB writes: 12 (UI 5, background 7)\r\n"
        "DB wait total/max.: 40/9 ms\r\nDB hold total/max.: 300/120 ms");
    InitializeLocalization("Languages", "de");
    EXPECT_EQ(DiagnosticsTitle(), "Velmora-Diagnose");
    EXPECT_EQ(DiagnosticsStateWord(false, false), "Verbunden");
    FinalizeLocalization();
}

}
