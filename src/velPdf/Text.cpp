/*
 * Walks the content streams of a page operator by operator, records each glyph it can read as a
 * placed character, and joins the characters into searchable text. TpdfTextExtractor::Extract
 * drives this: a TWalker appends straight to the character list of a TpdfPageText, and Build must
 * run afterwards, because the text and its index are derived from that list. The walker keeps one
 * state across streams, and its Run calls itself for form XObjects. Find and QuadsFor map text
 * positions back to characters through FCharIndex, while CharAt and TextInRect search the
 * character boxes.
 */
#include "velPdf/Text.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

#include <unicode/uchar.h>

#include "velPdf/Content.h"
#include "velPdf/Document.h"
#include "velPdf/Font.h"

namespace velPdf {

namespace {

// What one run of a content stream costs beyond its bytes, so that many tiny forms count.
constexpr size_t PdfContentRunCost = 1024;

// The state that q saves and Q restores, copied as a whole. The text matrices are not part of it,
// so q and Q leave FTm and FTlm alone. Scale is a factor, not a percentage.
struct TTextState {
    TpdfMatrix CTM;
    TpdfFont* Font = nullptr;
    double FontSize = 0, CharSpace = 0, WordSpace = 0, Scale = 1, Leading = 0, Rise = 0;
};

// Marked-content values as they were before a BDC, BMC or Do, so that its end can put them back.
// An Mcid of -1 means that no id is in force.
struct TMarkSave {
    int Mcid = -1;
    int Owner = 0;
    bool Artifact = false;
};

// The corners follow the order of TpdfQuad: start and end at the bottom, then end and start at the
// top.
TpdfQuad TextRectQuad(const TpdfRect& R)
{
    return {{R.Left, R.Bottom}, {R.Right, R.Bottom}, {R.Right, R.Top}, {R.Left, R.Top}};
}

// Union that leaves empty boxes out (a zero-width glyph still counts when it has height).
void TextUnite(TpdfRect& AInto, bool& AHas, const TpdfRect& R)
{
    if (R.Width() < 0 || R.Height() < 0 || (R.Width() == 0 && R.Height() == 0))
        return;
    if (!AHas) {
        // AInto means nothing until AHas is set, so the first box replaces it instead of being
        // united with it.
        AInto = R;
        AHas = true;
        return;
    }
    AInto = TpdfRect::Create(std::min(AInto.Left, R.Left), std::min(AInto.Bottom, R.Bottom), std::max(AInto.Right, R.Right),
        std::max(AInto.Top, R.Top));
}

TpdfMatrix TextMatrixOperands(const TpdfContentParser& p)
{
    return TpdfMatrix::Create(p.Number(0, 0), p.Number(1, 0), p.Number(2, 0), p.Number(3, 0), p.Number(4, 0), p.Number(5, 0));
}

// FOut refers to the caller's vector, which must outlive the walker. FStopped, FOpIndex and
// FInterpreted are never reset, so each page needs a walker of its own.
class TWalker {
public:
    TWalker(TpdfDocument* ADocument, TpdfFontCache* AFonts, std::vector<TpdfTextChar>& AOut, size_t ACharLimit)
        : FDocument(ADocument), FFonts(AFonts), FOut(AOut), FCharLimit(ACharLimit)
    {
    }

    // Gives the next stream of a content, false when none is left.
    using TNextStream = std::function<bool(TBytes& AData)>;

    // Interprets the content ANext gives, one stream at a time and as one content: the
    // operands a stream ends with belong to the first operator of the next. A stream is
    // decoded only when its turn comes, so what stops the walk spares the rest.
    void Run(const TNextStream& ANext, TpdfDict* AResources);
    bool Stopped() const { return FStopped; }
    bool StoppedByChars() const { return FStoppedByChars; }

private:
    void ShowText(const TpdfString& AString);
    void ShowArray(const TpdfArray& AArray);
    void FlushActualText();
    void NextLine();

    TpdfDocument* FDocument;
    TpdfFontCache* FFonts;
    std::vector<TpdfTextChar>& FOut;
    std::vector<TTextState> FStack;
    TTextState FState;
    // FTlm is the start of the current line and FTm the place of the next glyph. Showing text
    // moves FTm alone; Td, TD and T* count from FTlm, wherever the last glyph ended.
    TpdfMatrix FTm, FTlm;
    int FDepth = 0;
    // Holds one entry while a span with ActualText is open and is empty otherwise; ShowText tests
    // just that. FActualQuadStart is the size FOut had when the span opened, so all characters
    // from there on belong to it.
    std::vector<std::string> FActualText;
    std::string FActualPending;
    size_t FActualQuadStart = 0;
    int FMcid = -1, FMcOwner = 0;
    bool FArtifact = false;
    // Counts the operators of the page itself, the first being 0. Operators inside a form do not
    // count, so its characters carry the index of the page's Do.
    int FOpIndex = -1;
    size_t FInterpreted = 0;
    size_t FCharLimit;
    bool FStopped = false;
    bool FStoppedByChars = false;
};

void TWalker::NextLine()
{
    // The translation stands on the left and so is measured in the line's own units: under a text
    // matrix that scales by 2, a leading of 12 moves 24 units down.
    FTlm = TpdfMatrix::Translate(0, -FState.Leading).Multiply(FTlm);
    FTm = FTlm;
}

void TWalker::Run(const TNextStream& ANext, TpdfDict* AResources)
{
    // The page enters with FDepth 0 and a form on it with 1, so 20 nested forms run and the 21st
    // is skipped without stopping the walk. This also ends a form that draws itself.
    if (FDepth > PdfMaxFormDepth || FStopped)
        return;
    ++FDepth;
    // Lowers the depth on every way out, including an exception thrown while a stream is decoded.
    struct Leave {
        int& Depth;
        ~Leave() { --Depth; }
    } leave{FDepth};

    TpdfDict* fonts = AResources ? FDocument->DictDict(AResources, "Font") : nullptr;
    TpdfDict* xobjects = AResources ? FDocument->DictDict(AResources, "XObject") : nullptr;
    // Both lists belong to this call, so an EMC inside a form cannot close marked content its
    // caller opened. Each BDC or BMC pushes one entry on both, which keeps them in step.
    std::vector<TMarkSave> marks;
    std::vector<bool> spans;
    std::vector<TpdfObjectPtr> carried;
    std::string op;
    for (TBytes data; !FStopped && ANext(data);) {
        // Every stream counts against the page's budget, so forms drawn many times cannot make
        // the work grow without bound.
        const size_t cost = data.size() + PdfContentRunCost;
        // FInterpreted grows only after this test and so never passes the maximum, which keeps the
        // subtraction from wrapping. At 1024 for an empty stream, at most 65536 of them run.
        if (cost > PdfMaxInterpretedContent - FInterpreted) {
            FStopped = true;
            break;
        }
        FInterpreted += cost;
        TpdfContentParser p(std::move(data));
        data = {};
        while (p.Next(op) && !FStopped) {
            if (FDepth == 1)
                ++FOpIndex;
            auto& ops = p.Operands();
            // Must happen before a branch reads the operands. With "1 0 0 1" ending one stream and
            // "5 7 cm" starting the next, cm sees all six in order.
            if (!carried.empty()) {
                ops.insert(ops.begin(), std::make_move_iterator(carried.begin()), std::make_move_iterator(carried.end()));
                carried.clear();
            }
            if (op == "q") {
                FStack.push_back(FState);
            } else if (op == "Q") {
                // A Q without a matching q changes nothing.
                if (!FStack.empty()) {
                    FState = FStack.back();
                    FStack.pop_back();
                }
            } else if (op == "cm") {
                // The new matrix goes on the left and so applies before the current one.
                FState.CTM = TextMatrixOperands(p).Multiply(FState.CTM);
            } else if (op == "BT") {
                FTm = FTlm = TpdfMatrix::Identity();
            } else if (op == "Tf") {
                TpdfDict* dict = fonts ? FDocument->ResolveDict(fonts->Get(p.Name(0))) : nullptr;
                FState.Font = FFonts->Get(dict);
                FState.FontSize = p.Number(1, 12);
            } else if (op == "Tc") {
                FState.CharSpace = p.Number(0, 0);
            } else if (op == "Tw") {
                FState.WordSpace = p.Number(0, 0);
            } else if (op == "TL") {
                FState.Leading = p.Number(0, 0);
            } else if (op == "Ts") {
                FState.Rise = p.Number(0, 0);
            } else if (op == "Tz") {
                // The operand is a percentage: 50 becomes the factor 0.5.
                FState.Scale = p.Number(0, 100) / 100;
            } else if (op == "Td" || op == "TD") {
                const double tx = p.Number(0, 0), ty = p.Number(1, 0);
                FTlm = TpdfMatrix::Translate(tx, ty).Multiply(FTlm);
                FTm = FTlm;
                // TD also sets the leading: after "0 -14 TD" it is 14, so a following T* goes down
                // by 14 again.
                if (op == "TD")
                    FState.Leading = -ty;
            } else if (op == "Tm") {
                FTlm = FTm = TextMatrixOperands(p);
            } else if (op == "T*") {
                NextLine();
            } else if (op == "Tj" || op == "'") {
                if (op == "'")
                    NextLine();
                if (auto* s = PdfAs<TpdfString>(ops.empty() ? nullptr : ops[0].get()))
                    ShowText(*s);
            } else if (op == "TJ") {
                if (auto* a = PdfAs<TpdfArray>(ops.empty() ? nullptr : ops[0].get()))
                    ShowArray(*a);
            } else if (op == "\"") {
                // The operands are word spacing, character spacing and string; both spacings stay
                // in force for later text. NextLine has to precede ShowText, which places glyphs
                // at FTm.
                FState.WordSpace = p.Number(0, 0);
                FState.CharSpace = p.Number(1, 0);
                NextLine();
                if (auto* s = PdfAs<TpdfString>(ops.size() > 2 ? ops[2].get() : nullptr))
                    ShowText(*s);
            } else if (op == "Do") {
                TpdfObject* entry = xobjects ? xobjects->Get(p.Name(0)) : nullptr;
                TpdfStream* form = FDocument->ResolveStream(entry);
                if (!form || FDocument->ResolveName(form->Dict()->Get("Subtype")) != "Form")
                    continue;
                // The form may change the state and leave marked content open, so both are saved
                // here and put back after Run.
                const TTextState saved = FState;
                const TMarkSave mark{FMcid, FMcOwner, FArtifact};
                // Such a form numbers its marked content itself, so its MCID 0 is not the page's
                // MCID 0. The form's object number tells them apart, and clearing FMcid keeps the
                // id around the Do from spreading into the form.
                if (auto* ref = PdfAs<TpdfRef>(entry); ref && form->Dict()->Has("StructParents")) {
                    FMcOwner = ref->Num();
                    FMcid = -1;
                }
                TpdfMatrix m;
                if (TpdfArray* a = FDocument->ResolveArray(form->Dict()->Get("Matrix")); a && a->Count() >= 6)
                    m = TpdfMatrix::FromArray(a);
                FState.CTM = m.Multiply(FState.CTM);
                TpdfDict* res = FDocument->ResolveDict(form->Dict()->Get("Resources"));
                // The form is a content of one stream, so the callback delivers once and then
                // reports the end. Run asks for it after its depth check, so a form nested too
                // deeply is not decoded.
                bool given = false;
                Run(
                    [&](TBytes& AData) {
                        if (given)
                            return false;
                        given = true;
                        AData = FDocument->StreamData(form);
                        return true;
                    },
                    res ? res : AResources);
                FState = saved;
                FMcid = mark.Mcid;
                FMcOwner = mark.Owner;
                FArtifact = mark.Artifact;
            } else if (op == "BDC" || op == "BMC") {
                TpdfDict* props = nullptr;
                bool inlineProps = false;
                if (op == "BDC" && ops.size() >= 2) {
                    if ((props = PdfAs<TpdfDict>(ops[1].get())))
                        inlineProps = true;
                    else if (auto* name = PdfAs<TpdfName>(ops[1].get())) {
                        TpdfDict* all = AResources ? FDocument->DictDict(AResources, "Properties") : nullptr;
                        props = all ? FDocument->ResolveDict(all->Get(name->Value())) : nullptr;
                    }
                }
                // Saved before the lines below change the values, and pushed whatever the operands
                // are, so that each EMC finds the entry of its own start.
                marks.push_back({FMcid, FMcOwner, FArtifact});
                if (p.Name(0) == "Artifact")
                    FArtifact = true;
                TpdfObject* actual = nullptr;
                if (props) {
                    // The clamp comes first because casting a double outside the range of int is
                    // undefined. Fractions are cut, 3.9 to 3. Nested content without an MCID keeps
                    // the outer one.
                    if (auto* n = PdfAs<TpdfNumber>(FDocument->Resolve(props->Get("MCID"))))
                        FMcid = static_cast<int>(std::trunc(std::clamp(n->Value(), -2147483648.0, 2147483647.0)));
                    actual = inlineProps ? props->Get("ActualText") : FDocument->Resolve(props->Get("ActualText"));
                }
                auto* text = PdfAs<TpdfString>(actual);
                // The outermost replacement text wins. A nested one is recorded as false, so its
                // EMC leaves the outer span open.
                if (text && FActualText.empty()) {
                    FActualText.push_back(text->AsText());
                    FActualPending = FActualText.back();
                    FActualQuadStart = FOut.size();
                    spans.push_back(true);
                } else {
                    spans.push_back(false);
                }
            } else if (op == "EMC") {
                if (!marks.empty()) {
                    FMcid = marks.back().Mcid;
                    FMcOwner = marks.back().Owner;
                    FArtifact = marks.back().Artifact;
                    marks.pop_back();
                }
                if (!spans.empty()) {
                    const bool span = spans.back();
                    spans.pop_back();
                    if (span) {
                        FActualText.pop_back();
                        // A span that showed no glyph has no position for its text, which is then
                        // dropped; FlushActualText needs at least one character from
                        // FActualQuadStart on.
                        if (FOut.size() > FActualQuadStart)
                            FlushActualText();
                    }
                }
            }
        }
        for (TpdfObjectPtr& o : p.Operands())
            carried.push_back(std::move(o));
    }
    // A span this stream left open ends with it; otherwise it would blank all text after.
    for (bool span : spans)
        if (span) {
            FActualText.pop_back();
            if (FOut.size() > FActualQuadStart)
                FlushActualText();
        }
}

void TWalker::ShowText(const TpdfString& AString)
{
    TpdfFont* font = FState.Font;
    if (!font)
        return;
    double asc = font->Ascent() / 1000, desc = font->Descent() / 1000;
    // In units of the font size. A height below half of it is taken as unusable: 0 and 0 become
    // 0.8 and -0.2, while 750 and -250 give a height of 1.0 and are kept.
    if (asc - desc < 0.5) {
        asc = 0.8;
        desc = -0.2;
    }
    if (asc > 1.2)
        asc = 1.0;
    // Code by code: the string may hold millions, of which the page keeps few.
    TpdfCharCode code;
    for (size_t at = 0; font->NextCode(AString.Bytes(), at, code);) {
        const double w = font->Width(code.Code) / 1000;
        // Applied from left to right: font size and rise, then the text matrix, then the CTM.
        // Scale stretches the horizontal direction only.
        const TpdfMatrix trm = TpdfMatrix::Create(FState.FontSize * FState.Scale, 0, 0, FState.FontSize, 0, FState.Rise)
                                   .Multiply(FTm)
                                   .Multiply(FState.CTM);
        std::u16string text;
        if (FActualText.empty())
            text = font->Unicode(code.Code);
        // Inside a span glyphs are recorded without text, for their place alone. Outside one, a
        // code without a Unicode value gives no character but still moves the position below.
        if (!text.empty() || !FActualText.empty()) {
            // Tested when one more character is due, so a page that fills the limit exactly does
            // not count as cut short.
            if (FOut.size() >= FCharLimit) {
                FStopped = FStoppedByChars = true;
                return;
            }
            TpdfTextChar c;
            c.Text = PdfUtf16ToUtf8(text);
            c.Quad = {trm.Apply(0, desc), trm.Apply(w, desc), trm.Apply(w, asc), trm.Apply(0, asc)};
            c.Origin = trm.Apply(0, 0);
            // The end of the glyph without character or word spacing, so that Build sees this
            // spacing as a gap.
            c.Advance = trm.Apply(w, 0);
            const TpdfMatrix m = FTm.Multiply(FState.CTM);
            // The root of the determinant is the mean scale: size 1 under a matrix that scales by
            // 12 both ways gives 12.
            c.FontSize = std::fabs(FState.FontSize) * std::sqrt(std::fabs(m.A * m.D - m.B * m.C));
            c.FontName = font->BaseFont();
            c.Synthetic = text.empty();
            c.MCID = FMcid;
            c.MCOwner = FMcOwner;
            c.Artifact = FArtifact;
            c.OpIndex = FOpIndex;
            FOut.push_back(std::move(c));
        }
        // With width 0.5, size 12, character spacing 1 and word spacing 2, a word space moves 6 +
        // 1 + 2 = 9 units at Scale 1.
        const double tx = (w * FState.FontSize + FState.CharSpace + (code.IsWordSpace ? FState.WordSpace : 0)) * FState.Scale;
        FTm = TpdfMatrix::Translate(tx, 0).Multiply(FTm);
    }
}

void TWalker::ShowArray(const TpdfArray& AArray)
{
    // Numbers are thousandths of the font size and are subtracted: -250 at size 12 moves 3 units
    // forward, a positive number moves back.
    for (int i = 0; i < AArray.Count(); ++i) {
        TpdfObject* item = AArray.Items(i);
        if (auto* s = PdfAs<TpdfString>(item))
            ShowText(*s);
        else if (auto* n = PdfAs<TpdfNumber>(item))
            FTm = TpdfMatrix::Translate(-n->Value() / 1000 * FState.FontSize * FState.Scale, 0).Multiply(FTm);
    }
}

void TWalker::FlushActualText()
{
    // Font, origin and marks come from the first glyph, the advance from the last. The copy must
    // be made before the resize below destroys its source.
    TpdfTextChar merged = FOut[FActualQuadStart];
    TpdfRect box;
    bool has = false;
    for (size_t i = FActualQuadStart; i < FOut.size(); ++i)
        TextUnite(box, has, FOut[i].Quad.Bounds());
    merged.Quad = TextRectQuad(box);
    merged.Advance = FOut.back().Advance;
    merged.Text = FActualPending;
    merged.Synthetic = false;
    FOut.resize(FActualQuadStart);
    FOut.push_back(std::move(merged));
}

}

TpdfRect TpdfQuad::Bounds() const
{
    // Takes all four corners into account because in rotated text any of them may be the
    // outermost.
    return TpdfRect::Create(std::min({P1.X, P2.X, P3.X, P4.X}), std::min({P1.Y, P2.Y, P3.Y, P4.Y}),
        std::max({P1.X, P2.X, P3.X, P4.X}), std::max({P1.Y, P2.Y, P3.Y, P4.Y}));
}

double PdfTextCharHeight(const TpdfTextChar& AChar)
{
    // Measured along the side of the quad, so it holds for rotated text too.
    return std::hypot(AChar.Quad.P4.X - AChar.Quad.P1.X, AChar.Quad.P4.Y - AChar.Quad.P1.Y);
}

std::unique_ptr<TpdfPageText> TpdfPageText::FromChars(const std::vector<TpdfTextChar>& AChars)
{
    auto t = std::make_unique<TpdfPageText>();
    t->FChars = AChars;
    t->Build();
    return t;
}

std::string TpdfPageText::Text() const { return PdfUtf16ToUtf8(FText); }

void TpdfPageText::Build()
{
    // FCharIndex gets one entry for each UTF-16 unit added to FText; QuadsFor reads both at the
    // same position and relies on this.
    FText.clear();
    FCharIndex.clear();
    for (size_t i = 0; i < FChars.size(); ++i) {
        const TpdfTextChar& cur = FChars[i];
        const std::u16string text = PdfUtf8ToUtf16(cur.Text);
        if (i > 0) {
            const TpdfTextChar& prev = FChars[i - 1];
            const double h = std::max(PdfTextCharHeight(prev), 0.1);
            double ux = prev.Advance.X - prev.Origin.X, uy = prev.Advance.Y - prev.Origin.Y;
            const double len = std::hypot(ux, uy);
            // A glyph without width has no direction of its own, so horizontal writing is assumed.
            if (len < 1e-6) {
                ux = 1;
                uy = 0;
            } else {
                ux /= len;
                uy /= len;
            }
            // The gap is measured along the writing direction of the previous character and the
            // shift across it, so rotated text is joined like upright text.
            const double gap = (cur.Origin.X - prev.Advance.X) * ux + (cur.Origin.Y - prev.Advance.Y) * uy;
            const double dx = cur.Origin.X - prev.Origin.X, dy = cur.Origin.Y - prev.Origin.Y;
            const double shift = ux * dy - uy * dx;
            // With a height of 12, a shift above 6 or a jump back of more than 18 starts a new
            // line, and a gap above 1.8 becomes a blank unless one is there already.
            if (std::fabs(shift) > 0.5 * h || gap < -1.5 * h) {
                FText += u"\r\n";
                FCharIndex.push_back(-1);
                FCharIndex.push_back(-1);
            } else if (gap > 0.15 * h && !(prev.Text.size() && prev.Text.back() == ' ') && !(text.size() && text.front() == u' ')) {
                FText += u' ';
                FCharIndex.push_back(-1);
            }
        }
        FText += text;
        // A ligature of three units gets three entries with the same index; a character without
        // text gets none.
        FCharIndex.insert(FCharIndex.end(), text.size(), static_cast<int>(i));
    }
}

std::vector<TpdfQuad> TpdfPageText::QuadsFor(int AStart, int ALength) const
{
    std::vector<TpdfQuad> out;
    const int64_t start = std::max(AStart, 0);
    // The end counts from the unclamped start: start -3 with length 5 covers units 0 and 1. The
    // sum is taken in 64 bits so that it cannot overflow.
    const int64_t end = std::min<int64_t>(int64_t(AStart) + std::max(ALength, 0), static_cast<int64_t>(FText.size()));
    TpdfRect rect;
    bool has = false;
    int previous = -2;
    auto close = [&] {
        if (has)
            out.push_back(TextRectQuad(rect));
        has = false;
    };
    for (int64_t i = start; i < end; ++i) {
        const int index = FCharIndex[i];
        if (index < 0) {
            // An inserted blank does not end the box, so several words of a line share one quad; a
            // line break does end it.
            if (FText[i] == u'\r' || FText[i] == u'\n')
                close();
        } else if (index != previous) {
            TextUnite(rect, has, FChars[index].Quad.Bounds());
        }
        previous = index;
    }
    close();
    return out;
}

std::vector<TpdfTextMatch> TpdfPageText::Find(const std::string& ASearch, bool ACaseSensitive) const
{
    std::vector<TpdfTextMatch> out;
    std::u16string search = PdfUtf8ToUtf16(ASearch);
    // An empty search would match at every position without moving forward, and the loop below
    // would not end.
    if (search.empty())
        return out;
    std::u16string hay = FText;
    for (size_t i = 0; i + 1 < hay.size(); ++i)
        if (hay[i] == u'\r' && hay[i + 1] == u'\n') {
            // Replaced unit by unit, so that positions in hay hold for FText too.
            hay[i] = u' ';
            hay[i + 1] = u'\0';
        }
    if (!ACaseSensitive) {
        // Per code unit keeps the length (surrogates map to themselves).
        for (char16_t& c : hay)
            c = static_cast<char16_t>(u_tolower(c));
        for (char16_t& c : search)
            c = static_cast<char16_t>(u_tolower(c));
    }
    size_t from = 0;
    for (;;) {
        const size_t at = hay.find(search, from);
        if (at == std::u16string::npos)
            break;
        TpdfTextMatch m;
        m.Start = static_cast<int>(at);
        m.Length = static_cast<int>(search.size());
        m.Quads = QuadsFor(m.Start, m.Length);
        out.push_back(std::move(m));
        // Matches do not overlap: "aa" is found in "aaaa" at 0 and 2.
        from = at + search.size();
    }
    return out;
}

int TpdfPageText::CharAt(const TpdfPoint& P) const
{
    // Where boxes overlap, the character shown first wins.
    for (size_t i = 0; i < FChars.size(); ++i)
        if (FChars[i].Quad.Bounds().Contains(P))
            return static_cast<int>(i);
    return -1;
}

std::string TpdfPageText::TextInRect(const TpdfRect& R) const
{
    std::string out;
    const TpdfTextChar* last = nullptr;
    for (const TpdfTextChar& c : FChars) {
        const TpdfRect b = c.Quad.Bounds();
        // The centre decides, so a character cut by the edge is taken or left as a whole.
        const TpdfPoint centre{(b.Left + b.Right) / 2, (b.Bottom + b.Top) / 2};
        if (!R.Contains(centre))
            continue;
        if (last && std::fabs(c.Origin.Y - last->Origin.Y) > 0.5 * PdfTextCharHeight(c))
            out += "\r\n";
        out += c.Text;
        last = &c;
    }
    return out;
}

TpdfTextExtractor::TpdfTextExtractor(TpdfDocument* ADocument, TpdfFontCache* AFonts) : FDocument(ADocument), FFonts(AFonts)
{
    // FOwnFonts owns the cache and FFonts only points to it; a cache passed in stays the caller's.
    if (!FFonts) {
        FOwnFonts = std::make_unique<TpdfFontCache>(ADocument);
        FFonts = FOwnFonts.get();
    }
}

// Defined here because the header only declares TpdfFontCache, and deleting FOwnFonts needs the
// complete type.
TpdfTextExtractor::~TpdfTextExtractor() = default;

std::unique_ptr<TpdfPageText> TpdfTextExtractor::Extract(TpdfPage* APage)
{
    auto text = std::make_unique<TpdfPageText>();
    const size_t kept = FDocument->TextCharsKept();
    // The inner minimum keeps the subtraction from wrapping. With 2000000 characters kept, 97152
    // of the document's 2097152 are left, which is below the page's own 262144.
    const size_t limit = std::min(PdfMaxPageTextChars, PdfMaxDocumentTextChars - std::min(kept, PdfMaxDocumentTextChars));
    TWalker walker(FDocument, FFonts, text->MutableChars(), limit);
    const std::vector<TpdfStream*> streams = APage->ContentStreams();
    size_t next = 0, budget = PdfMaxPageContentSize;
    walker.Run(
        [&](TBytes& AData) {
            if (next >= streams.size())
                return false;
            AData = APage->ContentStreamData(streams[next++], budget);
            return true;
        },
        APage->Resources());
    FDocument->AddTextCharsKept(text->Chars().size());
    // Reaching the character limit sets both flags, so it has to be tested before the general
    // case.
    if (walker.StoppedByChars())
        FDocument->AddWarning("page " + std::to_string(APage->Index() + 1) + ": text extraction stopped after "
            + std::to_string(text->Chars().size()) + " characters" + (limit < PdfMaxPageTextChars ? " of the document" : ""));
    else if (walker.Stopped())
        FDocument->AddWarning("page " + std::to_string(APage->Index() + 1) + ": text extraction stopped after "
            + std::to_string(PdfMaxInterpretedContent >> 20) + " MiB of interpreted content");
    text->Build();
    return text;
}

std::string TpdfTextExtractor::PageText(TpdfPage* APage) { return Extract(APage)->Text(); }

}
