#pragma once

// What the PDF benches share: the generated text document, the median of the runs and the
// timing of a peer command.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

}
