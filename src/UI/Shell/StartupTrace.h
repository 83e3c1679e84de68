#pragma once

// The start-up trace: one line per step of the program's start and of the main window's
// life, in the file that VELMORA_STARTUP_TRACE_FILE names (trimmed), else in
// "lifecycle-last.log" of the data root. Every line opens, writes and closes the file,
// so it is on disk even when the process dies right after it; no error of the trace
// ever reaches the caller.
//
// The entry routine's lines read "%8d ms STEP" (milliseconds of the start-up stopwatch,
// started as the process's first action); the main window's read "%8d ticks TEXT"
// (milliseconds since boot). Both end in CR LF and interleave in one file.

#include <cstdint>
#include <string>
#include <string_view>

namespace Velmora::UI {

inline constexpr std::string_view StartupTraceFileName = "lifecycle-last.log";

// Starts the stopwatch; the first call wins.
void StartStartupStopwatch();
int64_t StartupElapsedMilliseconds();

// "%8d ms STEP\r\n".
std::string StartupTraceLine(int64_t AElapsedMs, std::string_view AStep);
// "%8d ticks TEXT\r\n".
std::string ShellTraceLine(uint64_t ATicks, std::string_view AText);

// The entry routine's trace. With the default target the step "VELMORA_STORAGE_READY"
// (any letter case) replaces the file with a UTF-8 byte-order mark and its line, and
// nothing is written while the file's folder is missing.
void WriteStartupTrace(std::string_view AStep);
// The main window's trace (any thread): appended, created when missing.
void WriteShellTrace(std::string_view AText);

}
