#pragma once

// PDF/A flavours (part of ISO 19005 and conformance level), the option records of the
// converter, the validator's finding record, and the flavour a document declares in its
// XMP metadata.

#include <cstdint>
#include <string>
#include <string_view>

namespace velPdf {

class TpdfDocument;

struct TpdfAFlavour {
    int32_t Part = 0;
    char16_t Level = 0; // upper-case letter, 0 for no level

    static TpdfAFlavour Make(int32_t APart, char16_t ALevel);
    static bool TryParse(std::string_view AText, TpdfAFlavour& AFlavour);
    bool IsValid() const;
    std::string Code() const;
    std::string Name() const;
};

struct TpdfAOptions {
    int32_t Part = 3;
    std::string Conformance = "B";
    std::string XmpExtra;
    std::string Producer = "velPdf";

    static TpdfAOptions Default() { return {}; }
};

struct TpdfAConvertOptions {
    TpdfAFlavour Flavour;
    std::string XmpExtra;
    std::string Producer = "velPdf";
    bool EmbedFonts = true;
    bool FontsOnly = false;

    static TpdfAConvertOptions Create(const TpdfAFlavour& AFlavour);
};

struct TpdfAIssue {
    std::string Clause;
    std::string Message;
    int32_t Test = 0;
    int32_t Count = 0;

    std::string Rule() const;
};

// The flavour named by pdfaid:part and pdfaid:conformance of the document's XMP packet;
// filled in whether or not it is valid, which the result tells.
bool PdfADeclaredFlavour(TpdfDocument* ADocument, TpdfAFlavour& AFlavour);

}
