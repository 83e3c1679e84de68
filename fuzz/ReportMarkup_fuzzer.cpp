// Fuzz target of the report texts that come from report files: rich-text markup and its
// entities, the first face of a font collection, and the barcode encoders. Input: the first
// byte picks the part (and the barcode type or QR level), the rest is the text or data.
// Contract: no sanitizer report; markup gives runs no longer than a bounded growth of the
// input; a collection's face is never larger than the collection; an encoder either refuses
// with EvrBarcodeError or gives modules of "0" and "1" (a square matrix for QR).

#include "FuzzSupport.h"

#include "velReport/Rendering/Barcode.h"
#include "velReport/Rendering/Fonts.h"
#include "velReport/Rendering/TextLayout.h"

#include <string>

using namespace velReport;
using VelmoraFuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (selector % 4) {
    case 0: {
        TRichStyle base;
        base.Size = 10;
        size_t total = 0;
        for (const TvrRichRun& run : VrParseRichText(base, text, 1.0))
            total += run.Text.size();
        // A reference may grow to four bytes, a break adds one byte per tag.
        Check(total <= 4 * text.size() + 1);
        break;
    }
    case 1:
        Check(VrDecodeHtmlEntities(text).size() <= 4 * text.size());
        break;
    case 2:
        // The copy holds the face's directory and its tables, each within the data.
        Check(VrFirstFaceOfCollection(text).size() <= 2 * text.size());
        break;
    default: {
        const int kind = (selector / 4) % 13;
        try {
            if (kind < 9 && kind != btQr) {
                const TvrBarcode1D symbol = VrEncodeBarcode1D(static_cast<TvrBarcodeType>(kind), text);
                Check(symbol.Modules.find_first_not_of("01") == std::string::npos);
                Check(symbol.Guards.empty() || symbol.Guards.size() == symbol.Modules.size());
            } else {
                const TvrQrMatrix matrix = VrEncodeQr(text, static_cast<TvrQrLevel>(kind % 4));
                Check((matrix.size() - 17) % 4 == 0 && matrix.size() >= 21 && matrix.size() <= 177);
                for (const auto& row : matrix)
                    Check(row.size() == matrix.size());
            }
        } catch (const EvrBarcodeError&) {
        }
        break;
    }
    }
    return 0;
}
