// JPEG 2000 data of an image stream (a JP2 file or a bare codestream) decoded to 8-bit
// samples under a 64 MiB memory budget. Contract: no sanitizer report, nothing escapes
// PdfTryDecodeJpx, and a true result has samples for every pixel.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "velPdf/Jpx/JpxHeaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velPdf;
    TpdfJpxImage image;
    if (PdfTryDecodeJpx(TBytes(data, data + size), image, int64_t(64) << 20)) {
        const size_t pixels = static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height);
        if (pixels == 0 || image.Samples.size() != pixels * static_cast<size_t>(image.Components)
            || (!image.Alpha.empty() && image.Alpha.size() != pixels))
            std::abort();
    } else if (!image.Samples.empty() || image.Width != 0) {
        std::abort();
    }
    return 0;
}
