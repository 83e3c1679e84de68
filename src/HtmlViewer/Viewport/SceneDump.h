#pragma once

// The scene dump of a viewport: one JSON object, its 49 members in a fixed order, with
// everything the viewport has built for its current document (counts, lifecycle state,
// layout kernel, layout fragments and objects, paint structures, probes of the visible
// text and images). And the start-up trace of the viewer component.

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace HtmlViewer {

class THtmlViewerViewport;

nlohmann::ordered_json BuildSceneDumpJson(THtmlViewerViewport& AViewport);

// The environment variable that switches the start-up trace on (any non-blank value).
inline constexpr const char* BootstrapTraceVariable = "VELBROWSER_BOOTSTRAP_TRACE";
inline constexpr const char* BootstrapTraceFileName = "velbrowser-unit-bootstrap.log";

// The folder of the trace: $XDG_RUNTIME_DIR when it is set to an absolute path, else
// the user's cache folder ($XDG_CACHE_HOME or ~/.cache) under "velmora". Never a folder
// that other users can write to, such as /tmp.
std::string BootstrapTraceDirectory();
// Appends one line "yyyy-mm-dd hh:nn:ss.zzz  uHtmlViewer  AEvent" CR LF to the trace
// while it is switched on. The file is created private (0600) and opened without
// following a symbolic link; anything but a regular file is left alone. Errors are
// swallowed: the trace never disturbs the program.
void WriteUnitBootstrapTrace(const std::string& AEvent);
// The viewer component's start: traced once, however often it is called.
void EnsureHtmlViewerUnitInitialized();

}
