#pragma once

// The start-up trace of the HTML engine's units: one line per event in one file, switched
// on by an environment variable. The viewer and the layout write into the same file.

#include <string>
#include <string_view>

namespace HtmlViewer {

// The environment variable that switches the start-up trace on (any non-blank value).
inline constexpr const char* BootstrapTraceVariable = "VELBROWSER_BOOTSTRAP_TRACE";
inline constexpr const char* BootstrapTraceFileName = "velbrowser-unit-bootstrap.log";

// The folder of the trace: $XDG_RUNTIME_DIR when it is set to an absolute path, else
// the user's cache folder ($XDG_CACHE_HOME or ~/.cache) under "velmora". Never a folder
// that other users can write to, such as /tmp.
std::string BootstrapTraceDirectory();

// Appends one line "yyyy-mm-dd hh:nn:ss.zzz  AUnit  AEvent" CR LF to the trace while it
// is switched on. The file is created private (0600), opened without following a
// symbolic link and without blocking on a FIFO; anything but a regular file of the
// user is left alone. Errors are swallowed: the trace never disturbs the program.
void WriteBootstrapTraceLine(std::string_view AUnit, std::string_view AEvent);

}
