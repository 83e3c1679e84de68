// Fuzz target of web font unpacking (WOFF 1.0 and WOFF2 to sfnt). Contract: no
// sanitizer report and no exception; a failure leaves the output empty, and no output
// exceeds the sfnt limit.

#include "FuzzSupport.h"

#include "HtmlViewer/Text/WebFonts.h"

using namespace HtmlViewer;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    IsWebFontContainer(input);
    std::string sfnt = "previous";
    if (UnpackWebFontContainer(input, sfnt))
        Check(!sfnt.empty() && sfnt.size() <= MaxWebFontSfntBytes);
    else
        Check(sfnt.empty());
    return 0;
}
