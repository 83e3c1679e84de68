// Loads a PDF, resolves every object, decodes every stream, walks the pages (with the
// text of each), the outline, the attachments and the structure tree (its queries and
// its saving). Contract: no sanitizer report; only the library's
// EpdfError (and std::out_of_range from caller-side indexing, which this never does)
// may escape the loader.

#include <cstddef>
#include <cstdint>

#include "velPdf/Attachments.h"
#include "velPdf/Document.h"
#include "velPdf/Metadata.h"
#include "velPdf/Outline.h"
#include "velPdf/StructTree.h"
#include "velPdf/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velPdf;
    std::unique_ptr<TpdfDocument> doc;
    try {
        doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
    } catch (const EpdfError&) {
        return 0;
    }
    try {
        for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n)
            if (auto* s = PdfAs<TpdfStream>(doc->GetObject(n)))
                doc->StreamData(s);
        for (int i = 0; i < doc->PageCount() && i < 1000; ++i) {
            TpdfPage* p = doc->GetPage(i);
            p->CropBox();
            p->Rotate();
            p->ContentData();
        }
        TpdfTextExtractor text(doc.get());
        for (int i = 0; i < doc->PageCount() && i < 1000; ++i) {
            auto page = text.Extract(doc->GetPage(i));
            page->Find("a", false);
        }
        PdfReadOutline(doc.get());
        PdfListAttachments(doc.get());
        TpdfMetadata m;
        m.Load(doc.get());
        {
            TpdfStructTree tree(doc.get());
            int asked = 0;
            for (TpdfStructElement* e : tree.AllElements()) {
                if (++asked > 200)
                    break;
                e->StandardType();
                tree.ElementText(e, 100);
                for (int32_t page : e->Pages())
                    tree.ElementBounds(e, page);
            }
            for (int i = 0; i < doc->PageCount() && i < 20; ++i) {
                tree.ElementAt(i, {100, 100});
                tree.NextMcid(i, 0);
            }
            tree.Save();
        }
        doc->SaveToBytes();
    } catch (const EpdfError&) {
    }
    return 0;
}
