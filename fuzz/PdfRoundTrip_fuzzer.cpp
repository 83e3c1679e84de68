// Loads a PDF, counts its pages, saves it in full and loads the result again; loads it
// once more and saves it without asking for its pages first.
// Contract: no sanitizer report; only the library's EpdfError escapes the first load and
// the save; what a successful save wrote loads again and has the pages the document
// showed after the save (a repair during the save may change what the document shows,
// never what it writes against what it shows); a save straight after loading writes
// the pages the document shows when asked first.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "velPdf/Document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace velPdf;
    std::unique_ptr<TpdfDocument> doc;
    try {
        doc = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
    } catch (const EpdfError&) {
        return 0;
    }
    TBytes saved;
    int pages = 0;
    try {
        doc->PageCount();
        saved = doc->SaveToBytes();
        pages = doc->PageCount();
    } catch (const EpdfError&) {
        return 0;
    }
    try {
        int again = TpdfDocument::LoadFromBytes(saved, "")->PageCount();
        if (again != pages) {
            std::fprintf(stderr, "saved file has %d pages, the document %d\n", again, pages);
            std::abort();
        }
    } catch (const EpdfError& e) {
        std::fprintf(stderr, "saved file does not load: %s\n", e.what());
        std::abort();
    }
    TBytes straight;
    try {
        auto fresh = TpdfDocument::LoadFromBytes(TBytes(data, data + size), "");
        straight = fresh->SaveToBytes();
        pages = fresh->PageCount();
    } catch (const EpdfError&) {
        return 0;
    }
    try {
        int again = TpdfDocument::LoadFromBytes(straight, "")->PageCount();
        if (again != pages) {
            std::fprintf(stderr, "saved straight after loading: %d pages, the document %d\n", again, pages);
            std::abort();
        }
    } catch (const EpdfError& e) {
        std::fprintf(stderr, "file saved straight after loading does not load: %s\n", e.what());
        std::abort();
    }
    return 0;
}
