// Fuzz target of the cut of tables nested past the nesting limit of scenes. Contract: no
// sanitizer report, no exception, a text that is cut is cut no further at the same
// number of levels, and a text that is not cut comes back empty. The first byte picks
// the number of levels (0 to 7), the rest is the markup.

#include "FuzzSupport.h"

#include "HtmlViewer/Viewport/NestedScenes.h"

#include <string>

using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t levels = data[0] & 7;
    const std::string markup(VelmoraFuzz::Text(data + 1, size - 1));
    std::string cut;
    if (!HtmlViewer::CutTablesNestedDeeperThan(markup, levels, cut)) {
        Check(cut.empty());
        return 0;
    }
    std::string again;
    Check(!HtmlViewer::CutTablesNestedDeeperThan(cut, levels, again));
    return 0;
}
