#pragma once

// What the PDF benches share: the generated text document, the median of the runs, the
// timing of a peer command and Ghostscript's PDF/A conversion as the peer of the converter.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "velPdf/Document.h"

namespace PdfBench {

// APages A4 pages of 40 text lines each in Helvetica, saved.
inline velPdf::TBytes MakeTextDocument(int APages)
{
    using namespace velPdf;
    TpdfDocument doc;
    auto font = std::make_unique<TpdfDict>();
    font->PutName("Type", "Font");
    font->PutName("Subtype", "Type1");
    font->PutName("BaseFont", "Helvetica");
    int32_t fontNum = doc.AddObject(std::move(font));
    for (int i = 0; i < APages; ++i) {
        TpdfPage* page = doc.InsertPage(i, TpdfRect::Create(0, 0, 595, 842));
        auto fonts = std::make_unique<TpdfDict>();
        fonts->PutRef("F1", fontNum, 0);
        page->ResourcesForWrite()->Put("Font", std::move(fonts));
        std::string content = "BT /F1 12 Tf 72 770 Td 14 TL\n";
        for (int line = 0; line < 40; ++line)
            content += "(Page " + std::to_string(i + 1) + " line " + std::to_string(line + 1) + " of the generated benchmark text) '\n";
        content += "ET\n";
        page->SetContentData(TBytes(content.begin(), content.end()), true);
    }
    return doc.SaveToBytes();
}

inline double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

// Milliseconds a shell command took, -1 when it failed.
inline double TimeCommand(const std::string& ACommand)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system((ACommand + " >/dev/null 2>&1").c_str()) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Milliseconds Ghostscript's pdfwrite took to convert AInput to PDF/A part APart (its
// PDF/A mode with the sRGB output intent of its own PDFA_def.ps, colour converted to RGB),
// -1 when it failed. The output and the definition file are removed afterwards.
inline double TimeGhostscriptPdfA(int APart, const std::string& AInput)
{
    char def[] = "/tmp/pdfa-gs-def-XXXXXX.ps";
    char out[] = "/tmp/pdfa-gs-out-XXXXXX.pdf";
    const int defFd = mkstemps(def, 3);
    const int outFd = mkstemps(out, 4);
    if (defFd < 0 || outFd < 0)
        return -1;
    close(defFd);
    close(outFd);
    std::ofstream(def) << "[ /Title (Bench) /DOCINFO pdfmark\n"
                          "/ICCProfile (/usr/share/color/icc/ghostscript/srgb.icc) def\n"
                          "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
                          "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
                          "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
                          "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
                          "[{OutputIntent_PDFA} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {icc_PDFA} "
                          "/OutputConditionIdentifier (sRGB) >> /PUT pdfmark\n"
                          "[{Catalog} << /OutputIntents [ {OutputIntent_PDFA} ] >> /PUT pdfmark\n";
    const double ms = TimeCommand("gs -q -dBATCH -dNOPAUSE -dNOSAFER -dPDFA=" + std::to_string(APart) +
                                  " -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB -sDEVICE=pdfwrite -sOutputFile=" +
                                  out + " " + def + " " + AInput);
    unlink(def);
    unlink(out);
    return ms;
}

}
