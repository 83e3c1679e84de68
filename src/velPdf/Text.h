#pragma once

// Text of a page: a small interpreter places every character a page's content shows
// (text, text state, graphics state, marked content and form XObjects; painting is
// ignored), and the page text joins them in content order with inserted spaces and line
// breaks. Positions in the page text count UTF-16 units; texts cross the interface as
// UTF-8.
//
// Bounds: forms nest at most 20 levels below the page; a page interprets at most
// PdfMaxInterpretedContent bytes of content (forms counted each time they are drawn, each
// stream as 1 KiB more than its bytes),
// after which the extraction keeps what it found and adds a warning to the document. The
// content streams are decoded one at a time as the walk reaches them, and none after a
// bound stops it, so memory follows the largest stream, not the page's content.
// Each kept character costs a few hundred bytes: a page keeps at most PdfMaxPageTextChars
// and a document's pages together PdfMaxDocumentTextChars, with a warning as well.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velPdf/Types.h"

namespace velPdf {

class TpdfDocument;
class TpdfPage;
class TpdfFontCache;

constexpr size_t PdfMaxInterpretedContent = size_t(64) << 20;
constexpr int PdfMaxFormDepth = 20;
constexpr size_t PdfMaxPageTextChars = size_t(1) << 18;
constexpr size_t PdfMaxDocumentTextChars = size_t(1) << 21;

struct TpdfQuad {
    TpdfPoint P1, P2, P3, P4; // start and end at the descent line, end and start at the ascent line
    TpdfRect Bounds() const;
};

struct TpdfTextChar {
    std::string Text; // UTF-8; several code points for a ligature
    TpdfQuad Quad;
    TpdfPoint Origin;
    TpdfPoint Advance;
    double FontSize = 0;
    std::string FontName;
    bool Synthetic = false;
    int MCID = -1;
    int MCOwner = 0;
    bool Artifact = false;
    int OpIndex = -1;
};

struct TpdfTextMatch {
    int Start = 0;  // UTF-16 units from 0
    int Length = 0; // UTF-16 units
    std::vector<TpdfQuad> Quads;
};

class TpdfPageText {
public:
    static std::unique_ptr<TpdfPageText> FromChars(const std::vector<TpdfTextChar>& AChars);

    // The page text as UTF-8, and as UTF-16 (the unit positions refer to).
    std::string Text() const;
    const std::u16string& Text16() const { return FText; }
    const std::vector<TpdfTextChar>& Chars() const { return FChars; }
    std::vector<TpdfTextChar>& MutableChars() { return FChars; }
    // Index into Chars() of each UTF-16 unit of the text; -1 for an inserted blank or break.
    const std::vector<int>& CharIndex() const { return FCharIndex; }

    std::vector<TpdfTextMatch> Find(const std::string& ASearch, bool ACaseSensitive) const;
    std::vector<TpdfQuad> QuadsFor(int AStart, int ALength) const;
    int CharAt(const TpdfPoint& P) const;
    std::string TextInRect(const TpdfRect& R) const;

    // Builds the text and the index from the characters.
    void Build();

private:
    std::vector<TpdfTextChar> FChars;
    std::u16string FText;
    std::vector<int> FCharIndex;
};

class TpdfTextExtractor {
public:
    // Uses AFonts when given, else a cache of its own.
    TpdfTextExtractor(TpdfDocument* ADocument, TpdfFontCache* AFonts = nullptr);
    ~TpdfTextExtractor();
    TpdfTextExtractor(const TpdfTextExtractor&) = delete;
    TpdfTextExtractor& operator=(const TpdfTextExtractor&) = delete;

    std::unique_ptr<TpdfPageText> Extract(TpdfPage* APage);
    std::string PageText(TpdfPage* APage);
    TpdfFontCache* Fonts() const { return FFonts; }

private:
    TpdfDocument* FDocument;
    TpdfFontCache* FFonts;
    std::unique_ptr<TpdfFontCache> FOwnFonts;
};

double PdfTextCharHeight(const TpdfTextChar& AChar);

}
