/*
 * Appends one timestamped line per event to a log file, reading the environment and opening and
 * closing the file on each call, so no descriptor or setting is kept between events. The steps run
 * from the switch to the folder to the open file, and a failure at one of them drops the event
 * without telling the caller.
 */
#include "HtmlViewer/Text/BootstrapTrace.h"

#include "Core/Utf8.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HtmlViewer {

std::string BootstrapTraceDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is passed over like an unset one, so the trace can't land under the current
    // directory.
    if (runtime && runtime[0] == '/')
        return runtime;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/velmora";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache/velmora";
    // An empty result makes WriteBootstrapTraceLine write nothing.
    return {};
}

void WriteBootstrapTraceLine(std::string_view AUnit, std::string_view AEvent)
{
    try {
        const char* value = std::getenv(BootstrapTraceVariable);
        if (!value || Velmora::Core::Trim(value).empty())
            return;
        const std::string directory = BootstrapTraceDirectory();
        if (directory.empty())
            return;
        // The folder is made private when missing; an existing one is used as it is.
        if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
            return;
        const std::string path = directory + "/" + BootstrapTraceFileName;
        // No symbolic link is followed and a FIFO cannot block the open.
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        struct stat info {};
        // The checks read the open descriptor, not the path, so they hold for the very file
        // written to.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid()) {
            const auto now = std::chrono::system_clock::now();
            const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
            // The part below a second: 1700000000123 ms gives 123.
            const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
            std::tm local {};
            localtime_r(&seconds, &local);
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
            std::string line = stamp;
            line.append("  ").append(AUnit).append("  ").append(AEvent).append("\r\n");
            // A single write with O_APPEND places the line at the current end of the file, so
            // units sharing it don't overwrite each other.
            [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
        }
        ::close(fd);
    } catch (...) {
    }
}

}
