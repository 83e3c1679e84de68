#pragma once

// The scene dump of a viewport: one JSON object, its 49 members in a fixed order, with
// everything the viewport has built for its current document (counts, lifecycle state,
// layout kernel, layout fragments and objects, paint structures, probes of the visible
// text and images). And the start-up trace of the viewer component.

#include "HtmlViewer/Text/BootstrapTrace.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace HtmlViewer {

class THtmlViewerViewport;

nlohmann::ordered_json BuildSceneDumpJson(THtmlViewerViewport& AViewport);

// The viewer's line of the start-up trace (unit "uHtmlViewer").
void WriteUnitBootstrapTrace(const std::string& AEvent);
// The viewer component's start: traced once, however often it is called.
void EnsureHtmlViewerUnitInitialized();

}
