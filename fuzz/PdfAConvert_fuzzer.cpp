// The PDF/A converter on hostile input: the bytes are loaded, converted to each of the four
// parts with every step of the converter, saved, and the saved bytes loaded again. Contract: no
// sanitizer report, no hang, no unbounded memory; only EpdfError (its subclasses included)
// may escape the library.

#include <cstddef>
#include <cstdint>

#include "velPdf/Document.h"
#include "velPdf/PdfA/Converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velPdf;
    const TBytes input(data, data + size);
    for (int32_t part = 1; part <= 4; ++part) {
        try {
            auto doc = TpdfDocument::LoadFromBytes(input, "");
            PdfAConvertPart(doc.get(), part);
            const TBytes saved = doc->SaveToBytes();
            auto again = TpdfDocument::LoadFromBytes(saved, "");
            (void)again->PageCount();
        } catch (const EpdfError&) {
        }
    }
    return 0;
}
