#pragma once

// The program's entry routine and the steps only it calls: the single-instance lock, the
// data root, the graphics back-end, fonts, the image cache, style and language, the
// splash, the thirty shared dialogs, the main window and the event loop, each step
// recorded in the start-up trace. Environment variables choose the self-test start
// modes (StartModes.h); the headless start-up self-test runs here completely.

namespace Velmora::UI {

// The process entry; the result is the exit code: 0 after a normal end, for a refused
// second instance and after the headless self-test; 1 when an error escapes (traced as
// UNHANDLED_EXCEPTION when it is one of the program's errors).
int RunProgram(int AArgc, char** AArgv);

// The headless start-up self-test: storage layout and legacy preferences, the
// preferences read and written back, a context on the default profile opened with
// database initialisation and closed, "PASS" into VELMORA_STARTUP_SMOKE_RESULT, then
// the wait for VELMORA_STARTUP_SMOKE_STOP_FILE (2400 × 25 ms at most). A failing step
// raises; no result is written then.
void RunHeadlessStartupSelfTest();

// The language tag of the preferences ("auto" on any error), then the catalogue.
void InitializeStartupLanguage();

}
