#pragma once

// Content streams (ISO 32000-1 §7.8.2): a tokenising parser that splits decoded content
// bytes into operators and their operands, and a builder that writes content text
// operator by operator. The parser never interprets operators; the builder never checks
// their order.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velPdf/Objects.h"
#include "velPdf/Parser.h"
#include "velPdf/Types.h"

namespace velPdf {

class TpdfContentParser {
public:
    explicit TpdfContentParser(TBytes AData);
    ~TpdfContentParser();
    TpdfContentParser(const TpdfContentParser&) = delete;
    TpdfContentParser& operator=(const TpdfContentParser&) = delete;

    // Reads up to and including the next operator: true with its text in AOperator and
    // its operands in Operands(); false at the end of the data (operands read since the
    // last operator stay in the list). "BI" comes back with the inline image as its one
    // stream operand: the dictionary keys as written, the raw bytes between ID and EI.
    bool Next(std::string& AOperator);

    // The operands of the operator last returned. The list owns them until the next call
    // of Next; a caller may replace items in place (the replaced object is freed).
    std::vector<TpdfObjectPtr>& Operands() { return FOperands; }
    const std::vector<TpdfObjectPtr>& Operands() const { return FOperands; }
    // Byte offset where the last call of Next began reading, and just behind the
    // operator it returned (behind "EI" for an inline image).
    int32_t OpStart() const { return FOpStart; }
    int32_t OpEnd() const { return FOpEnd; }

    // Operand AIndex as a number / a name (without "/"); the default / empty otherwise.
    double Number(int AIndex, double ADefault) const;
    std::string Name(int AIndex) const;

private:
    std::unique_ptr<TpdfStream> ReadInlineImage();

    TBytes FData;
    std::unique_ptr<TpdfLexer> FLexer;
    std::unique_ptr<TpdfParser> FParser;
    std::vector<TpdfObjectPtr> FOperands;
    int32_t FOpStart = 0;
    int32_t FOpEnd = 0;
};

class TpdfContentBuilder {
public:
    void SaveState();
    void RestoreState();
    void Transform(const TpdfMatrix& M);
    void LineWidth(double AWidth);
    void LineCap(int ACap);
    void LineJoin(int AJoin);
    void Dash(const std::vector<double>& APattern, double APhase);
    void GState(std::string_view AName);
    void FillRGB(double R, double G, double B);
    void StrokeRGB(double R, double G, double B);
    void FillGray(double G);
    void StrokeGray(double G);
    void FillCMYK(double C, double M, double Y, double K);
    void StrokeCMYK(double C, double M, double Y, double K);
    void MoveTo(double X, double Y);
    void LineTo(double X, double Y);
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    void ClosePath();
    void Rect(double X, double Y, double W, double H);
    // A closed path of four curves inside the box, neither filled nor stroked.
    void Ellipse(double X, double Y, double W, double H);
    void Fill();
    void FillEvenOdd();
    void Stroke();
    void FillStroke();
    void EndPath();
    void ClipRect(double X, double Y, double W, double H);
    void BeginText();
    void EndText();
    void NextLine();
    void Font(std::string_view AName, double ASize);
    void TextMatrix(const TpdfMatrix& M);
    void TextPos(double X, double Y);
    void CharSpacing(double AValue);
    void WordSpacing(double AValue);
    void Leading(double AValue);
    void TextRise(double AValue);
    void HorizontalScaling(double APercent);
    void RenderMode(int AMode);
    void ShowBytes(const TBytes& ABytes);
    void ShowLiteral(const TBytes& ABytes);
    void DrawXObject(std::string_view AName);
    void BeginMarked(std::string_view ATag);
    // The properties are a named resource of the page's /Properties.
    void BeginMarkedProps(std::string_view ATag, std::string_view AProps);
    void EndMarked();
    // "% " and the text, carriage returns and line feeds turned into blanks.
    void Comment(std::string_view AText);
    // The bytes as they are, closed by a line feed unless they end in one.
    void Append(const TBytes& ABytes);

    TBytes Bytes() const { return FData; }
    void Clear() { FData.clear(); }

private:
    void WriteLine(std::string_view AText);
    void WriteOp(std::initializer_list<double> ANumbers, std::string_view AOperator);

    TBytes FData;
};

}
