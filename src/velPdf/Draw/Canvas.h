#pragma once

// A small drawing surface that writes new content onto an existing page or into a new
// form XObject: text lines, wrapped text boxes in four alignments, lines, rectangles,
// ellipses, images, opacity and tagged content. Colours, line width and font are values
// of the canvas, written out again before every operation that needs them, so SaveState
// and RestoreState do not change them. Every resource gets a name that clashes with none
// already in the resource dictionary ("NF" fonts, "NI" XObjects, "NG" graphics states).
//
// A page canvas adds its content with Finish (any number of times), a form canvas writes
// a form XObject with FinishForm. The writer fonts used must be finished afterwards
// (TpdfWriterFonts::Finish), which fills the font objects the resources refer to.
//
// Text is UTF-8. Line breaking shortens a word that does not fit one character at a time.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velPdf/Content.h"
#include "velPdf/Draw/Images.h"
#include "velPdf/Types.h"

namespace velPdf {

class TpdfDocument;
class TpdfPage;
class TpdfStructElement;
class TpdfStructTree;
class TpdfWriterFont;
class TpdfWriterFonts;

enum TpdfTextAlign : uint8_t { taLeft, taCenter, taRight, taJustify };

class TpdfCanvas {
public:
    // A canvas on APage; writes "q".
    TpdfCanvas(TpdfWriterFonts* AFonts, TpdfPage* APage);
    // A canvas for a new form XObject with the bounding box; writes "q".
    static std::unique_ptr<TpdfCanvas> CreateForm(TpdfWriterFonts* AFonts, TpdfDocument* ADocument, const TpdfRect& ABBox);
    ~TpdfCanvas();
    TpdfCanvas(const TpdfCanvas&) = delete;
    TpdfCanvas& operator=(const TpdfCanvas&) = delete;

    TpdfContentBuilder& Builder() { return FBuilder; }
    TpdfPage* Page() const { return FPage; }
    TpdfWriterFont* Font() const { return FFont; }
    double FontSize() const { return FFontSize; }
    double HorizontalScaling() const { return FHScale; }

    void SetFont(TpdfWriterFont* AFont, double ASize);
    void SetFillColor(double R, double G, double B) { FFill = {R, G, B}; }
    void SetStrokeColor(double R, double G, double B) { FStroke = {R, G, B}; }
    void SetFillCMYK(double C, double M, double Y, double K) { FFill = {C, M, Y, K}; }
    void SetStrokeCMYK(double C, double M, double Y, double K) { FStroke = {C, M, Y, K}; }
    void SetLineWidth(double AWidth) { FLineWidth = AWidth; }
    void SetDash(const std::vector<double>& APattern);
    void SetOpacity(double AAlpha);
    void SaveState();
    void RestoreState();
    // Clamped to 10 to 1000 percent.
    void SetHorizontalScaling(double APercent);

    void Text(double X, double Y, std::string_view AText);
    // The text stretched from AOrigin to AXEnd, one text-space unit reaching AYEnd.
    void TextInBox(const TpdfPoint& AOrigin, const TpdfPoint& AXEnd, const TpdfPoint& AYEnd, std::string_view AText, bool AInvisible);
    double TextWidth(std::string_view AText) const;
    std::vector<std::string> WrapText(std::string_view AText, double AWidth) const;
    std::vector<std::string> WrapText(std::string_view AText, double AWidth, std::vector<bool>& AParaEnd) const;
    // Draws the wrapped lines that fit the box; the height they take.
    double TextBox(const TpdfRect& R, std::string_view AText, TpdfTextAlign AAlign, double ALineSpacing);

    void Line(double X1, double Y1, double X2, double Y2);
    void Rectangle(const TpdfRect& R, bool AFill, bool AStroke);
    void Ellipse(const TpdfRect& R, bool AFill, bool AStroke);
    void Image(int32_t AXObjectNum, const TpdfRect& R);
    void Image(const TpdfImage& AImage, const TpdfRect& R);

    void BeginTag(TpdfStructElement* AElement);
    void EndTag();
    void BeginArtifact(std::string_view AType);
    void EndArtifact() { EndTag(); }

    // Appends the content drawn so far to the page and starts anew.
    void Finish();
    // Writes the form XObject; its object number.
    int32_t FinishForm();

private:
    TpdfCanvas(TpdfWriterFonts* AFonts, TpdfDocument* ADocument, TpdfPage* APage);
    TpdfDict* Resources();
    std::string UniqueName(std::string_view ACategory, std::string_view APrefix);
    std::string FontResourceName(TpdfWriterFont* AFont);
    std::string XObjectResourceName(int32_t ANum);
    void ApplyFill();
    void ApplyStroke();
    void DrawText(double X, double Y, std::string_view AText, double AGap);
    void WriteResources();
    TpdfDict* CategoryDict(std::string_view ACategory, bool ACreate);
    double WidthOf(const std::vector<uint32_t>& ACodePoints) const;

    TpdfPage* FPage;
    TpdfDocument* FDocument;
    std::unique_ptr<TpdfDict> FFormResources;
    TpdfRect FFormBBox;
    TpdfWriterFonts* FFonts;
    TpdfContentBuilder FBuilder;
    std::vector<std::pair<TpdfWriterFont*, std::string>> FFontNames;
    std::vector<std::pair<int32_t, std::string>> FXObjects;
    std::map<std::string, std::string> FGStates;
    TpdfWriterFont* FFont = nullptr;
    double FFontSize = 10;
    double FHScale = 100;
    std::vector<double> FFill{0, 0, 0};
    std::vector<double> FStroke{0, 0, 0};
    double FLineWidth = 1;
    TpdfStructTree* FTagTree = nullptr;
    int32_t FTagDepth = 0;
};

}
