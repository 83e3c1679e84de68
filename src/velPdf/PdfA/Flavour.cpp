/*
 * Converts PDF/A flavours, a part number with a conformance level, to and from text, and reads the
 * flavour a document declares in its XMP metadata. Levels are kept in upper case, with 0 for none;
 * Make, TryParse and PdfADeclaredFlavour bring them into that form, which IsValid expects. Code
 * writes the level in lower case, as in "2b". Both readers reset their output first and may leave
 * it partly filled when they return false.
 */
#include "velPdf/PdfA/Flavour.h"

#include "velPdf/Metadata.h"

namespace velPdf {

namespace {

char16_t PdfAUpperLevel(char16_t ALevel)
{
    return ALevel >= u'a' && ALevel <= u'z' ? static_cast<char16_t>(ALevel - u'a' + u'A') : ALevel;
}

// APiece must not be empty, as find would then match forever.
void PdfARemoveAll(std::string& AText, std::string_view APiece)
{
    for (size_t at = AText.find(APiece); at != std::string::npos; at = AText.find(APiece, at))
        AText.erase(at, APiece.size());
}

}

TpdfAFlavour TpdfAFlavour::Make(int32_t APart, char16_t ALevel)
{
    return {APart, PdfAUpperLevel(ALevel)};
}

bool TpdfAFlavour::IsValid() const
{
    switch (Part) {
    case 1:
        return Level == u'A' || Level == u'B';
    case 2:
    case 3:
        return Level == u'A' || Level == u'B' || Level == u'U';
    case 4:
        return Level == 0 || Level == u'E' || Level == u'F';
    default:
        return false;
    }
}

std::string TpdfAFlavour::Code() const
{
    std::string code = std::to_string(Part);
    if (Level != 0) {
        const char16_t lower = Level >= u'A' && Level <= u'Z' ? static_cast<char16_t>(Level - u'A' + u'a') : Level;
        if (lower < 0x80)
            code += static_cast<char>(lower);
    }
    return code;
}

std::string TpdfAFlavour::Name() const
{
    return "PDF/A-" + Code();
}

bool TpdfAFlavour::TryParse(std::string_view AText, TpdfAFlavour& AFlavour)
{
    AFlavour = {};
    size_t first = 0, last = AText.size();
    while (first < last && (AText[first] == ' ' || AText[first] == '\t'))
        ++first;
    while (last > first && (AText[last - 1] == ' ' || AText[last - 1] == '\t'))
        --last;
    std::string rest(AText.substr(first, last - first));
    for (char& c : rest)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // " pdf/a-2b " has become "PDF/A-2B" by now and is reduced to "2B", giving part 2 and level B.
    for (std::string_view piece : {"PDF/A-", "PDFA-", "PDFA", "-"})
        PdfARemoveAll(rest, piece);
    if (rest.empty() || rest[0] < '1' || rest[0] > '4')
        return false;
    AFlavour.Part = rest[0] - '0';
    if (rest.size() > 1)
        AFlavour.Level = static_cast<unsigned char>(rest[1]);
    return rest.size() <= 2 && AFlavour.IsValid();
}

TpdfAConvertOptions TpdfAConvertOptions::Create(const TpdfAFlavour& AFlavour)
{
    TpdfAConvertOptions o;
    o.Flavour = AFlavour;
    return o;
}

std::string TpdfAIssue::Rule() const
{
    // Clause "6.1" with test 2 gives "6.1-2"; without a positive test number the clause stands
    // alone.
    return Test <= 0 ? Clause : Clause + "-" + std::to_string(Test);
}

bool PdfADeclaredFlavour(TpdfDocument* ADocument, TpdfAFlavour& AFlavour)
{
    AFlavour = {};
    std::string xmp;
    try {
        xmp = TpdfMetadata::XmpOf(ADocument);
    } catch (const std::exception&) {
        return false;
    }
    if (xmp.empty())
        return false;
    const std::string part = TpdfMetadata::XmpValue(xmp, "pdfaid:part");
    const std::string level = TpdfMetadata::XmpValue(xmp, "pdfaid:conformance");
    int32_t value = 0;
    // Nine digits always fit an int32_t, so std::stoi cannot throw. Anything else leaves part 0,
    // which IsValid rejects.
    bool digits = !part.empty() && part.size() <= 9;
    for (char c : part)
        if (c < '0' || c > '9')
            digits = false;
    if (digits)
        value = std::stoi(part);
    AFlavour.Part = value;
    AFlavour.Level = level.empty() ? 0 : PdfAUpperLevel(static_cast<unsigned char>(level[0]));
    return AFlavour.IsValid();
}

}
