// New content on hostile input. The first byte chooses: even, the rest is a PDF whose form
// is listed, filled field by field, drawn on with a canvas, flattened and saved; odd, the
// rest is a font file embedded as a writer font (subset or whole, a collection's face cut
// out) into a new document. Contract: no sanitizer report; only EpdfError (its subclasses
// included) may escape the library.

#include <cstddef>
#include <cstdint>

#include "velPdf/Document.h"
#include "velPdf/Draw/Canvas.h"
#include "velPdf/Draw/Forms.h"
#include "velPdf/Draw/SystemFonts.h"
#include "velPdf/Draw/WriterFonts.h"
#include "velPdf/TrueType.h"

namespace {

using namespace velPdf;

TpdfSystemFonts& DrawFuzzFonts()
{
    static TpdfSystemFonts fonts({"/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/dejavu"});
    return fonts;
}

void DrawFuzzForm(const TBytes& AData)
{
    std::unique_ptr<TpdfDocument> doc;
    try {
        doc = TpdfDocument::LoadFromBytes(AData);
    } catch (const EpdfError&) {
        return;
    }
    TpdfWriterFonts fonts(&DrawFuzzFonts());
    try {
        TpdfFormFiller filler(doc.get(), &fonts);
        const auto fields = PdfReadFields(doc.get());
        int n = 0;
        for (const auto& f : fields) {
            if (++n > 16)
                break;
            try {
                switch (f.FieldType) {
                case ftCheckBox:
                    filler.SetChecked(f.FullName, !f.Checked());
                    break;
                case ftRadio:
                    filler.SetRadio(f.FullName, f.Widgets.empty() ? std::string() : f.Widgets.back().OnState);
                    break;
                case ftCombo:
                case ftList:
                    filler.SetChoice(f.FullName, f.ExportValues.empty() ? f.Value : f.ExportValues.back());
                    break;
                default:
                    filler.SetText(f.FullName, f.Value + " \xC3\xA9 value");
                    break;
                }
            } catch (const EpdfError&) {
            }
        }
        if (doc->PageCount() > 0) {
            TpdfCanvas canvas(&fonts, doc->GetPage(0));
            canvas.SetFont(fonts.System("Helvetica", false, false), 11);
            canvas.TextBox(TpdfRect::Create(10, 10, 200, 200), fields.empty() ? "no fields" : fields[0].Value, taJustify, 1.2);
            canvas.SetOpacity(0.5);
            canvas.Rectangle(TpdfRect::Create(5, 5, 50, 50), true, true);
            canvas.Finish();
        }
        filler.Flatten();
        filler.Finish();
        doc->SaveToBytes();
    } catch (const EpdfError&) {
    }
}

void DrawFuzzFont(const TBytes& AData)
{
    try {
        const uint32_t faces = TpdfTrueType::CollectionCount(AData);
        TpdfWriterFonts fonts;
        TpdfWriterFont* f = fonts.FromData("fuzz", AData, faces > 1 ? 1 : 0);
        f->Encode("Hello, world \xCE\xB1\xCE\xB2 \xF0\x9F\x98\x80");
        f->TextWidth("Hello", 12);
        f->Missing("Hello \xE4\xB8\x80");
        TpdfDocument doc;
        f->ObjectNumber(&doc);
        fonts.Finish();
        doc.SaveToBytes();
    } catch (const EpdfError&) {
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    if (ASize < 1)
        return 0;
    const TBytes rest(AData + 1, AData + ASize);
    if (AData[0] % 2 == 0)
        DrawFuzzForm(rest);
    else
        DrawFuzzFont(rest);
    return 0;
}
