/*
 * Turns content stream bytes into operators with operand lists, and formats drawing calls as
 * content text. Reading runs on one position held by FLexer: Next takes tokens from it, and
 * FParser builds operands from the same lexer. Inline images leave the token grammar, so
 * ReadInlineImage works on the raw bytes of FData and then sets the lexer behind EI. The builder
 * adds text to the end of one buffer, so the caller's order of calls is the order of the
 * operators.
 */
#include "velPdf/Content.h"

namespace velPdf {

namespace {

bool ContentIsWhiteByte(uint8_t b) { return b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32; }

bool ContentIsImageDelimiter(uint8_t b)
{
    switch (b) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

// Finds the bare byte pair, even inside a word or image samples; the caller has to judge its
// surroundings. -1 means that no pair is left.
int64_t ContentFindEI(const TBytes& AData, int64_t AFrom)
{
    const int64_t n = static_cast<int64_t>(AData.size());
    for (int64_t i = AFrom < 0 ? 0 : AFrom; i + 1 < n; ++i)
        if (AData[i] == 'E' && AData[i + 1] == 'I')
            return i;
    return -1;
}

// A number or integer entry of the inline image dictionary under either spelling.
int64_t ContentImageInt(const TpdfDict& d, std::string_view AShort, std::string_view ALong, int64_t ADefault)
{
    // A short key that holds something other than a number does not block the long one. Reals lose
    // their fraction, so 8.9 counts as 8.
    for (std::string_view key : {AShort, ALong})
        if (auto* n = dynamic_cast<TpdfNumber*>(d.Get(key)))
            return n->IsInt() ? n->IntValue() : static_cast<int64_t>(n->Value());
    return ADefault;
}

TpdfObject* ContentImageEntry(const TpdfDict& d, std::string_view AShort, std::string_view ALong)
{
    if (TpdfObject* o = d.Get(AShort))
        return o;
    return d.Get(ALong);
}

}

// Members are initialised in the order the class declares them. The lexer needs FData filled and
// the parser needs the lexer, so the declarations must keep their order.
TpdfContentParser::TpdfContentParser(TBytes AData)
    : FData(std::move(AData)),
      FLexer(std::make_unique<TpdfLexer>(FData)),
      FParser(std::make_unique<TpdfParser>(*FLexer))
{
}

TpdfContentParser::~TpdfContentParser()
{
    FOperands.clear();
    FParser.reset();
    FLexer.reset();
}

// Collects operands until a keyword arrives that is not a literal. FOpEnd changes only when an
// operator is returned, so after false it still belongs to the previous one.
bool TpdfContentParser::Next(std::string& AOperator)
{
    FOperands.clear();
    FOpStart = FLexer->Position();
    AOperator.clear();
    for (;;) {
        const int32_t before = FLexer->Position();
        TpdfToken t = FLexer->NextToken();
        switch (t.Kind) {
        case tkEof:
            return false;
        case tkKeyword:
            // The lexer reports these three words as keywords, yet they are operands. The position
            // goes back so that FParser reads the word again as an object.
            if (t.Text == "true" || t.Text == "false" || t.Text == "null") {
                FLexer->SetPosition(before);
                if (TpdfObjectPtr o = FParser->ParseObject())
                    FOperands.push_back(std::move(o));
                // If the parser consumed nothing, the same word would come back for ever.
                if (FLexer->Position() == before)
                    FLexer->SetPosition(before + 1);
                continue;
            }
            AOperator = std::move(t.Text);
            if (AOperator == "BI")
                FOperands.push_back(ReadInlineImage());
            FOpEnd = FLexer->Position();
            return true;
        // Closers without an opener and braces are passed over, and the operands around them
        // survive: "1 ] 2 m" still gives m the operands 1 and 2.
        case tkArrayEnd:
        case tkDictEnd:
        case tkBraceStart:
        case tkBraceEnd:
            continue;
        default:
            // The token read is the operand's first: a long string is read once, not twice.
            if (TpdfObjectPtr o = FParser->ParseObjectFrom(t))
                FOperands.push_back(std::move(o));
            if (FLexer->Position() == before)
                FLexer->SetPosition(before + 1);
            continue;
        }
    }
}

// Starts just behind BI. The end of the image data is computed from the dictionary where possible,
// otherwise found by searching for EI.
std::unique_ptr<TpdfStream> TpdfContentParser::ReadInlineImage()
{
    auto dict = std::make_unique<TpdfDict>();
    for (;;) {
        const int32_t before = FLexer->Position();
        TpdfToken t = FLexer->NextToken();
        if (t.Kind == tkEof)
            break;
        if (t.Kind == tkKeyword && t.Text == "ID")
            break;
        if (t.Kind != tkName)
            continue;
        if (TpdfObjectPtr v = FParser->ParseObject())
            dict->Put(t.Text, std::move(v));
        if (FLexer->Position() <= before)
            FLexer->SetPosition(before + 1);
    }

    const TBytes& data = FData;
    const int64_t size = static_cast<int64_t>(data.size());
    int64_t start = FLexer->Position();
    if (start > size)
        start = size;
    // One white byte separates ID from the data. A second one may already be a sample, so it
    // stays.
    if (start < size && ContentIsWhiteByte(data[start]))
        ++start;

    int64_t end = -1;
    // Only unfiltered data has a length that follows from the dictionary. It is tried first
    // because raw samples can contain the bytes of EI by chance, which a search could take for the
    // end.
    if (!dict->Has("F") && !dict->Has("Filter")) {
        const int64_t width = ContentImageInt(*dict, "W", "Width", 0);
        const int64_t height = ContentImageInt(*dict, "H", "Height", 0);
        int64_t bits = ContentImageInt(*dict, "BPC", "BitsPerComponent", 1);
        int64_t components = 1;
        // Other names, and colour spaces that are not names, count as one component. If that does
        // not fit the data, the test for EI below normally fails and the search decides.
        if (auto* cs = PdfAs<TpdfName>(ContentImageEntry(*dict, "CS", "ColorSpace"))) {
            const std::string& v = cs->Value();
            if (v == "RGB" || v == "DeviceRGB")
                components = 3;
            else if (v == "CMYK" || v == "DeviceCMYK")
                components = 4;
        }
        // Comes after the colour space because a stencil mask has one component of one bit,
        // whatever the other entries say.
        if (auto* mask = PdfAs<TpdfBool>(ContentImageEntry(*dict, "IM", "ImageMask")); mask && mask->Value()) {
            bits = 1;
            components = 1;
        }
        // Hostile dimensions must not overflow: anything past the data cannot be the length.
        if (width > 0 && height > 0 && bits > 0 && width <= size * 8 && height <= size && bits <= 64) {
            // Rows are padded to whole bytes: 10 pixels of 3 components at 8 bits take 240 / 8 =
            // 30 bytes, 10 pixels at 1 bit take (10 + 7) / 8 = 2.
            const int64_t row = (width * components * bits + 7) / 8;
            if (row <= size && row * height <= size - start) {
                const int64_t expected = row * height;
                int64_t p = start + expected;
                while (p < size && ContentIsWhiteByte(data[p]))
                    ++p;
                // The computed length counts only if EI follows, with nothing but white space
                // between; otherwise end stays -1 and the search takes over.
                if (p + 1 < size && data[p] == 'E' && data[p + 1] == 'I')
                    end = start + expected;
            }
        }
    }
    if (end < 0) {
        int64_t at = ContentFindEI(data, start);
        while (at >= 0) {
            // The pair has to stand alone: the one in " EI Q" ends the image, the one in "xEI Q"
            // does not.
            const bool beforeOk = at == 0 || ContentIsWhiteByte(data[at - 1]);
            const bool afterOk = at + 2 >= size || ContentIsWhiteByte(data[at + 2]) || ContentIsImageDelimiter(data[at + 2]);
            if (beforeOk && afterOk)
                break;
            at = ContentFindEI(data, at + 2);
        }
        if (at < 0) {
            end = size;
        } else {
            end = at;
            // One white byte before EI is the separator and not image data: of "AB EI" only AB is
            // kept.
            if (end > start && ContentIsWhiteByte(data[end - 1]))
                --end;
        }
    }
    if (end < start)
        end = start;

    TBytes bytes(data.begin() + start, data.begin() + end);
    // At most white space lies between end and the EI settled above, so the next pair is that one.
    // Without any, the lexer goes to the end of the data.
    const int64_t ei = ContentFindEI(data, end);
    FLexer->SetPosition(static_cast<int32_t>(ei < 0 ? size : ei + 2));
    return std::make_unique<TpdfStream>(std::move(dict), std::move(bytes));
}

double TpdfContentParser::Number(int AIndex, double ADefault) const
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FOperands.size()))
        return ADefault;
    if (auto* n = PdfAs<TpdfNumber>(FOperands[AIndex].get()))
        return n->Value();
    return ADefault;
}

// An empty result can mean no such operand, an operand of another type, or a name that is itself
// empty.
std::string TpdfContentParser::Name(int AIndex) const
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FOperands.size()))
        return {};
    if (auto* n = PdfAs<TpdfName>(FOperands[AIndex].get()))
        return n->Value();
    return {};
}

void TpdfContentBuilder::WriteLine(std::string_view AText)
{
    TBytes b = PdfStrToBytes(AText);
    FData.insert(FData.end(), b.begin(), b.end());
    FData.push_back(10);
}

void TpdfContentBuilder::WriteOp(std::initializer_list<double> ANumbers, std::string_view AOperator)
{
    std::string line;
    for (double v : ANumbers) {
        line += PdfFormatReal(v);
        line += ' ';
    }
    line += AOperator;
    WriteLine(line);
}

namespace {
std::string ContentNameText(std::string_view AName) { return "/" + PdfEncodeName(AName); }
}

void TpdfContentBuilder::SaveState() { WriteLine("q"); }
void TpdfContentBuilder::RestoreState() { WriteLine("Q"); }
void TpdfContentBuilder::Transform(const TpdfMatrix& M) { WriteOp({M.A, M.B, M.C, M.D, M.E, M.F}, "cm"); }
void TpdfContentBuilder::LineWidth(double AWidth) { WriteOp({AWidth}, "w"); }
// The cast is needed because a braced list of doubles rejects a variable int as a narrowing
// conversion.
void TpdfContentBuilder::LineCap(int ACap) { WriteOp({static_cast<double>(ACap)}, "J"); }
void TpdfContentBuilder::LineJoin(int AJoin) { WriteOp({static_cast<double>(AJoin)}, "j"); }

void TpdfContentBuilder::Dash(const std::vector<double>& APattern, double APhase)
{
    std::string line = "[";
    for (size_t i = 0; i < APattern.size(); ++i) {
        if (i > 0)
            line += ' ';
        line += PdfFormatReal(APattern[i]);
    }
    line += "] ";
    line += PdfFormatReal(APhase);
    line += " d";
    WriteLine(line);
}

void TpdfContentBuilder::GState(std::string_view AName) { WriteLine(ContentNameText(AName) + " gs"); }
void TpdfContentBuilder::FillRGB(double R, double G, double B) { WriteOp({R, G, B}, "rg"); }
void TpdfContentBuilder::StrokeRGB(double R, double G, double B) { WriteOp({R, G, B}, "RG"); }
void TpdfContentBuilder::FillGray(double G) { WriteOp({G}, "g"); }
void TpdfContentBuilder::StrokeGray(double G) { WriteOp({G}, "G"); }
void TpdfContentBuilder::FillCMYK(double C, double M, double Y, double K) { WriteOp({C, M, Y, K}, "k"); }
void TpdfContentBuilder::StrokeCMYK(double C, double M, double Y, double K) { WriteOp({C, M, Y, K}, "K"); }
void TpdfContentBuilder::MoveTo(double X, double Y) { WriteOp({X, Y}, "m"); }
void TpdfContentBuilder::LineTo(double X, double Y) { WriteOp({X, Y}, "l"); }
void TpdfContentBuilder::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
    WriteOp({X1, Y1, X2, Y2, X3, Y3}, "c");
}
void TpdfContentBuilder::ClosePath() { WriteLine("h"); }
void TpdfContentBuilder::Rect(double X, double Y, double W, double H) { WriteOp({X, Y, W, H}, "re"); }

// For the box 0, 0, 10, 20 the centre is (5, 10); the path begins at (10, 10), passes (5, 20), (0,
// 10) and (5, 0) and ends where it began. The factor k places the control points so that each
// cubic curve comes close to a quarter ellipse.
void TpdfContentBuilder::Ellipse(double X, double Y, double W, double H)
{
    const double k = 0.5522847498;
    const double rx = W / 2, ry = H / 2;
    const double cx = X + rx, cy = Y + ry;
    MoveTo(cx + rx, cy);
    CurveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    CurveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    CurveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    CurveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    ClosePath();
}

void TpdfContentBuilder::Fill() { WriteLine("f"); }
void TpdfContentBuilder::FillEvenOdd() { WriteLine("f*"); }
void TpdfContentBuilder::Stroke() { WriteLine("S"); }
void TpdfContentBuilder::FillStroke() { WriteLine("B"); }
void TpdfContentBuilder::EndPath() { WriteLine("n"); }

// W only marks the path as a clip; n then ends the path without painting it. The clip lasts until
// a RestoreState that matches an earlier SaveState.
void TpdfContentBuilder::ClipRect(double X, double Y, double W, double H)
{
    Rect(X, Y, W, H);
    WriteLine("W n");
}

void TpdfContentBuilder::BeginText() { WriteLine("BT"); }
void TpdfContentBuilder::EndText() { WriteLine("ET"); }
void TpdfContentBuilder::NextLine() { WriteLine("T*"); }
void TpdfContentBuilder::Font(std::string_view AName, double ASize)
{
    WriteLine(ContentNameText(AName) + " " + PdfFormatReal(ASize) + " Tf");
}
void TpdfContentBuilder::TextMatrix(const TpdfMatrix& M) { WriteOp({M.A, M.B, M.C, M.D, M.E, M.F}, "Tm"); }
void TpdfContentBuilder::TextPos(double X, double Y) { WriteOp({X, Y}, "Td"); }
void TpdfContentBuilder::CharSpacing(double AValue) { WriteOp({AValue}, "Tc"); }
void TpdfContentBuilder::WordSpacing(double AValue) { WriteOp({AValue}, "Tw"); }
void TpdfContentBuilder::Leading(double AValue) { WriteOp({AValue}, "TL"); }
void TpdfContentBuilder::TextRise(double AValue) { WriteOp({AValue}, "Ts"); }
void TpdfContentBuilder::HorizontalScaling(double APercent) { WriteOp({APercent}, "Tz"); }
void TpdfContentBuilder::RenderMode(int AMode) { WriteOp({static_cast<double>(AMode)}, "Tr"); }

// String bytes go in as written: the serialised string may hold any byte value.
void TpdfContentBuilder::ShowBytes(const TBytes& ABytes)
{
    TpdfString s(ABytes, true);
    // Writes straight into FData, past WriteLine, which is why the line feed is part of the
    // operator text.
    TpdfOutput out(FData);
    s.WriteTo(out);
    out.WriteRaw(" Tj\n");
}

void TpdfContentBuilder::ShowLiteral(const TBytes& ABytes)
{
    TpdfString s(ABytes, false);
    TpdfOutput out(FData);
    s.WriteTo(out);
    out.WriteRaw(" Tj\n");
}

void TpdfContentBuilder::DrawXObject(std::string_view AName) { WriteLine(ContentNameText(AName) + " Do"); }
void TpdfContentBuilder::BeginMarked(std::string_view ATag) { WriteLine(ContentNameText(ATag) + " BMC"); }
void TpdfContentBuilder::BeginMarkedProps(std::string_view ATag, std::string_view AProps)
{
    WriteLine(ContentNameText(ATag) + " " + ContentNameText(AProps) + " BDC");
}
void TpdfContentBuilder::EndMarked() { WriteLine("EMC"); }

// A line break in the text would end the PDF comment, and the rest would be read as operators.
void TpdfContentBuilder::Comment(std::string_view AText)
{
    std::string line = "% ";
    for (char c : AText)
        line += (c == '\r' || c == '\n') ? ' ' : c;
    WriteLine(line);
}

void TpdfContentBuilder::Append(const TBytes& ABytes)
{
    if (ABytes.empty())
        return;
    FData.insert(FData.end(), ABytes.begin(), ABytes.end());
    // Without the line feed, an appended "Q" and a following "q" would run together as "Qq".
    if (ABytes.back() != 10)
        FData.push_back(10);
}

}
