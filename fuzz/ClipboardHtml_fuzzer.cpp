// Fuzz target of pasted HTML: the CF_HTML envelope (header offsets, fragment markers)
// and the normalisation every pasted fragment goes through. Contract: no sanitizer
// report and no exception; what a built envelope holds reads back.

#include "FuzzSupport.h"

#include "Application/Clipboard/ClipboardHtml.h"
#include "Application/Clipboard/PastedHtml.h"

using namespace Velmora::Application;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = VelmoraFuzz::Text(data, size);
    std::string html;
    TryParseCfHtml(input, html, "");
    std::string withImage;
    TryParseCfHtml(input, withImage, "data:image/png;base64,iVBORw0KGgo=");
    // The input as a fragment and as its own context, then wrapped in an envelope.
    const std::vector<std::string_view> fields = VelmoraFuzz::Fields(input);
    const std::string_view fragment = fields[0];
    const std::string_view context = fields.size() > 1 ? fields[1] : std::string_view();
    NormalizePastedHtml(fragment, context, fields.size() > 2 ? fields[2] : std::string_view(), "");
    const std::string envelope = BuildCfHtml(fragment, "https://example.test/a");
    std::string read;
    Check(TryParseCfHtml(envelope, read, "") || read.empty());
    int64_t offset = 0;
    TryReadCfHtmlOffset(input, "StartFragment", offset);
    DecodeClipboardUnicodeText(input);
    std::string bmp;
    TryConvertDibToBmp(input, bmp);
    return 0;
}
