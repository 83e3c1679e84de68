// The PDF/A validator on hostile input: the bytes are loaded with the library's loader and
// validated for each of the eleven flavours. Contract: no sanitizer report, no hang, no
// unbounded memory; only EpdfError (its subclasses included) may escape the library.

#include <cstddef>
#include <cstdint>

#include "velPdf/Document.h"
#include "velPdf/PdfA/Validator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velPdf;
    std::unique_ptr<TpdfDocument> doc;
    try {
        doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
    } catch (const EpdfError&) {
        return 0;
    }
    static const TpdfAFlavour flavours[] = {
        TpdfAFlavour::Make(1, u'A'), TpdfAFlavour::Make(1, u'B'), TpdfAFlavour::Make(2, u'A'), TpdfAFlavour::Make(2, u'B'),
        TpdfAFlavour::Make(2, u'U'), TpdfAFlavour::Make(3, u'A'), TpdfAFlavour::Make(3, u'B'), TpdfAFlavour::Make(3, u'U'),
        TpdfAFlavour::Make(4, 0),    TpdfAFlavour::Make(4, u'E'), TpdfAFlavour::Make(4, u'F'),
    };
    for (const TpdfAFlavour& flavour : flavours) {
        try {
            PdfAValidateFlavour(doc.get(), flavour);
        } catch (const EpdfError&) {
        }
    }
    return 0;
}
