#include "UI/Shell/StartupTrace.h"

#include "Core/SafeFiles.h"
#include "Core/Utf8.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Shell/StartModes.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::UI {

namespace {

std::chrono::steady_clock::time_point& StopwatchStart()
{
    static std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}

uint64_t BootTicks()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

// Writes ABytes in one call (one append per line, so concurrent writers never split a
// line); every failure is swallowed. The file is never reached through a link (a link in
// its place is removed) and a FIFO or device in its place is left alone: the open does
// not block and only a regular file of this user is written.
void WriteFile(const std::string& AFile, std::string_view ABytes, bool AReplace, bool AIsDefault)
{
    // A link the user named as the trace file is theirs: skipped, never removed.
    if (!AIsDefault && Core::EntryKind(AFile) == S_IFLNK)
        return;
    int handle = Core::OpenRegularFileForWriting(AFile, AReplace);
    if (handle < 0)
        return;
    ssize_t ignored = ::write(handle, ABytes.data(), ABytes.size());
    (void)ignored;
    ::close(handle);
}

struct TTraceTarget {
    std::string File;
    bool IsDefault = false;
};

TTraceTarget TraceTarget()
{
    std::string named = StartPath("VELMORA_STARTUP_TRACE_FILE");
    if (!named.empty())
        return { named, false };
    try {
        std::filesystem::path root = Infrastructure::TVelmoraStorageLayout::DefaultRootDirectory();
        return { (root / std::string(StartupTraceFileName)).string(), true };
    } catch (...) {
        return {};
    }
}

std::string FormatLine(const char* AFormat, long long ANumber, std::string_view AText)
{
    char number[32];
    std::snprintf(number, sizeof number, AFormat, ANumber);
    std::string line = number;
    line += AText;
    line += "\r\n";
    return line;
}

}

void StartStartupStopwatch() { (void)StopwatchStart(); }

int64_t StartupElapsedMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - StopwatchStart())
        .count();
}

std::string StartupTraceLine(int64_t AElapsedMs, std::string_view AStep)
{
    return FormatLine("%8lld ms ", static_cast<long long>(AElapsedMs), AStep);
}

std::string ShellTraceLine(uint64_t ATicks, std::string_view AText)
{
    return FormatLine("%8lld ticks ", static_cast<long long>(ATicks), AText);
}

void WriteStartupTrace(std::string_view AStep)
{
    try {
        std::string line = StartupTraceLine(StartupElapsedMilliseconds(), AStep);
        TTraceTarget target = TraceTarget();
        if (target.File.empty())
            return;
        bool storageReady = Core::AsciiEqualsIgnoreCase(AStep, "VELMORA_STORAGE_READY");
        if (target.IsDefault) {
            std::error_code error;
            if (!storageReady && !std::filesystem::is_directory(std::filesystem::path(target.File).parent_path(), error))
                return;
            if (storageReady) {
                WriteFile(target.File, "\xEF\xBB\xBF" + line, true, true);
                return;
            }
        }
        WriteFile(target.File, line, false, target.IsDefault);
    } catch (...) {
    }
}

void WriteShellTrace(std::string_view AText)
{
    try {
        TTraceTarget target = TraceTarget();
        if (!target.File.empty())
            WriteFile(target.File, ShellTraceLine(BootTicks(), AText), false, target.IsDefault);
    } catch (...) {
    }
}

}
