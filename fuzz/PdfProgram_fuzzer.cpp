// Embedded font programs: CFF data or a Type 1 font (the first byte chooses; for Type 1 the
// second gives /Length1 in 64-byte steps, 0 for the "eexec" search), then every query and
// the outline and width of every glyph. Contract: no sanitizer report; only EpdfError
// escapes the CFF constructor, nothing escapes the rest.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "velPdf/Programs/FontProgram.h"

namespace {

using namespace velPdf;

void Queries(TpdfFontProgram& AProgram)
{
    TpdfPath path;
    for (int32_t g = -1; g <= AProgram.GlyphCount(); ++g) {
        AProgram.GlyphPath(g, path);
        AProgram.Advance(g);
        AProgram.GlyphName(g);
        path.Bounds();
    }
    AProgram.GlyphPath(1, path); // from the cache
    for (int32_t code : {-1, 0, 32, 65, 255, 256}) {
        AProgram.GidByCode(code);
        AProgram.GidByCid(code);
    }
    AProgram.GidByName(".notdef");
    AProgram.GidByName("A");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    TBytes input(data + 2, data + size);
    std::unique_ptr<TpdfFontProgram> program;
    if (data[0] % 2 == 0) {
        try {
            program = std::make_unique<TpdfCffProgram>(input);
        } catch (const EpdfError&) {
            return 0;
        }
    } else {
        program = std::make_unique<TpdfType1Program>(input, static_cast<int32_t>(data[1]) * 64);
    }
    Queries(*program);
    return 0;
}
