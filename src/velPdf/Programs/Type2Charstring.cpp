// Type 2 charstrings (Adobe TN 5177): the outline and advance width of one glyph of a CFF
// program. Hints are counted where the mask operators need the count and otherwise
// skipped.

#include <algorithm>
#include <cmath>

#include "velPdf/FontData.h"
#include "velPdf/Programs/FontProgram.h"
#include "velPdf/Programs/ProgramSupport.h"

namespace velPdf {

using ProgramDetail::Finite;
using ProgramDetail::RoundOperand;
using ProgramDetail::TRunFailure;

// The state of one glyph run; components of an accented glyph get states of their own.
// The stacks are fixed arrays: 96 operands (twice the format's own 48) and the 32
// transient entries of put and get.
struct TpdfCffProgram::TRun {
    static constexpr int MaxStack = 96;

    TpdfPath* Path = nullptr;
    int Depth = 0;
    TpdfPoint Offset;
    std::array<double, MaxStack> Stack{};
    int Count = 0;
    std::array<double, 32> Transient{};
    double X = 0, Y = 0;
    int64_t Stems = 0;
    double Width = 0;
    double Nominal = 0;
    bool WidthDecided = false;
    bool Open = false;
    bool Finished = false;
    const TCffIndex* Local = nullptr;
    int32_t LocalBias = 0;
    int32_t GlobalBias = 0;

    void Push(double V)
    {
        if (Count < MaxStack)
            Stack[static_cast<size_t>(Count++)] = V;
    }
    // Operators that find fewer operands than they take read the missing ones as 0.
    double Pop() { return Count > 0 ? Stack[static_cast<size_t>(--Count)] : 0.0; }
    double At(int I) const { return I >= 0 && I < Count ? Stack[static_cast<size_t>(I)] : 0.0; }

    // The first operator that may carry the width decides it: an odd operand count (even
    // and non-zero for hmoveto and vmoveto) puts the width at the bottom of the stack.
    void DecideWidth(bool AEvenCarries)
    {
        if (WidthDecided)
            return;
        WidthDecided = true;
        const bool carries = AEvenCarries ? (Count % 2 == 0 && Count != 0) : (Count % 2 == 1);
        if (!carries)
            return;
        Width = Nominal + Stack[0];
        std::copy(Stack.begin() + 1, Stack.begin() + Count, Stack.begin());
        --Count;
    }

    void ClosePath()
    {
        if (Open)
            Path->Close();
        Open = false;
    }
    void MoveTo(double DX, double DY)
    {
        ClosePath();
        X = Finite(X + DX);
        Y = Finite(Y + DY);
        Path->MoveTo(X + Offset.X, Y + Offset.Y);
        Open = true;
    }
    void LineTo(double DX, double DY)
    {
        X = Finite(X + DX);
        Y = Finite(Y + DY);
        Path->LineTo(X + Offset.X, Y + Offset.Y);
    }
    void CurveTo(double DXA, double DYA, double DXB, double DYB, double DXC, double DYC)
    {
        const double x1 = Finite(X + DXA), y1 = Finite(Y + DYA);
        const double x2 = Finite(x1 + DXB), y2 = Finite(y1 + DYB);
        X = Finite(x2 + DXC);
        Y = Finite(y2 + DYC);
        Path->CurveTo(x1 + Offset.X, y1 + Offset.Y, x2 + Offset.X, y2 + Offset.Y, X + Offset.X, Y + Offset.Y);
    }
};

bool TpdfCffProgram::RunGlyph(int32_t AGid, TpdfPath& APath, int ADepth, TpdfPoint AOffset)
{
    if (AGid < 0 || AGid >= GlyphCount() || ADepth > 3)
        return false;
    TRun run;
    run.Path = &APath;
    run.Depth = ADepth;
    run.Offset = AOffset;
    const int32_t fd = FontDictOf(AGid);
    run.Local = &FSubrs[static_cast<size_t>(fd)];
    run.LocalBias = PdfCffSubrBias(run.Local->Count);
    run.GlobalBias = PdfCffSubrBias(FGSubrs.Count);
    run.Width = FDefaultWidth[static_cast<size_t>(fd)];
    run.Nominal = FNominalWidth[static_cast<size_t>(fd)];
    try {
        RunCharString(run, FCharStrings.At(AGid), 0);
    } catch (const TRunFailure&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
    run.ClosePath();
    if (ADepth == 0)
        FWidths[AGid] = run.Width;
    return true;
}

bool TpdfCffProgram::RunCharString(TRun& R, std::span<const uint8_t> AData, int ALevel)
{
    const size_t n = AData.size();
    size_t p = 0;
    const TCffReader rd{AData};
    auto byte = [&rd](size_t i) { return rd.U8(static_cast<int64_t>(i)); };
    while (p < n && !R.Finished) {
        if (--FWorkLeft < 0)
            throw TRunFailure{};
        const uint8_t b0 = byte(p);
        // Operands.
        if (b0 >= 32 && b0 <= 246) {
            R.Push(b0 - 139);
            ++p;
            continue;
        }
        if (b0 >= 247 && b0 <= 250) {
            if (p + 1 < n)
                R.Push((b0 - 247) * 256 + byte(p + 1) + 108);
            p += 2;
            continue;
        }
        if (b0 >= 251 && b0 <= 254) {
            if (p + 1 < n)
                R.Push(-(b0 - 251) * 256 - byte(p + 1) - 108);
            p += 2;
            continue;
        }
        if (b0 == 28) {
            if (p + 2 < n)
                R.Push(static_cast<int16_t>(byte(p + 1) << 8 | byte(p + 2)));
            p += 3;
            continue;
        }
        if (b0 == 255) {
            if (p + 4 < n) {
                const auto v = static_cast<int32_t>(static_cast<uint32_t>(byte(p + 1)) << 24 | static_cast<uint32_t>(byte(p + 2)) << 16 |
                                                    static_cast<uint32_t>(byte(p + 3)) << 8 | byte(p + 4));
                R.Push(v / 65536.0);
            }
            p += 5;
            continue;
        }
        ++p;
        const int c = R.Count;
        switch (b0) {
        case 1: case 3: case 18: case 23: // hstem, vstem, hstemhm, vstemhm
            R.DecideWidth(false);
            R.Stems += R.Count / 2;
            break;
        case 4: // vmoveto
            R.DecideWidth(true);
            if (R.Count >= 1)
                R.MoveTo(0, R.At(R.Count - 1));
            break;
        case 5: // rlineto
            for (int i = 0; i + 2 <= c; i += 2)
                R.LineTo(R.At(i), R.At(i + 1));
            break;
        case 6: case 7: { // hlineto, vlineto
            bool horizontal = b0 == 6;
            for (int i = 0; i < c; ++i, horizontal = !horizontal) {
                if (horizontal)
                    R.LineTo(R.At(i), 0);
                else
                    R.LineTo(0, R.At(i));
            }
            break;
        }
        case 8: // rrcurveto
            for (int i = 0; i + 6 <= c; i += 6)
                R.CurveTo(R.At(i), R.At(i + 1), R.At(i + 2), R.At(i + 3), R.At(i + 4), R.At(i + 5));
            break;
        case 10: case 29: { // callsubr, callgsubr
            if (R.Count == 0)
                return false;
            const bool global = b0 == 29;
            const int64_t index = static_cast<int64_t>(RoundOperand(R.Pop())) + (global ? R.GlobalBias : R.LocalBias);
            const TCffIndex& list = global ? FGSubrs : *R.Local;
            if (index >= 0 && index < list.Count && ALevel + 1 <= 10)
                RunCharString(R, list.At(static_cast<int32_t>(index)), ALevel + 1);
            continue; // the stack is kept
        }
        case 11: // return
            return true;
        case 12: {
            if (p >= n)
                return true;
            const uint8_t b1 = byte(p++);
            switch (b1) {
            case 3: { const double b = R.Pop(), a = R.Pop(); R.Push(a != 0 && b != 0 ? 1 : 0); continue; }
            case 4: { const double b = R.Pop(), a = R.Pop(); R.Push(a != 0 || b != 0 ? 1 : 0); continue; }
            case 5: { const double a = R.Pop(); R.Push(a == 0 ? 1 : 0); continue; }
            case 9: { const double a = R.Pop(); R.Push(std::fabs(a)); continue; }
            case 10: { const double b = R.Pop(), a = R.Pop(); R.Push(Finite(a + b)); continue; }
            case 11: { const double b = R.Pop(), a = R.Pop(); R.Push(Finite(a - b)); continue; }
            case 12: { const double b = R.Pop(), a = R.Pop(); R.Push(b == 0 ? a : Finite(a / b)); continue; }
            case 14: { const double a = R.Pop(); R.Push(-a); continue; }
            case 15: { const double b = R.Pop(), a = R.Pop(); R.Push(a == b ? 1 : 0); continue; }
            case 18: if (R.Count > 0) --R.Count; continue;
            case 20: { // put
                const int32_t i = RoundOperand(R.Pop());
                const double a = R.Pop();
                if (i >= 0 && i < 32)
                    R.Transient[static_cast<size_t>(i)] = a;
                continue;
            }
            case 21: { // get
                if (R.Count == 0)
                    R.Push(0);
                double& top = R.Stack[static_cast<size_t>(R.Count - 1)];
                const int32_t i = RoundOperand(top);
                if (i >= 0 && i <= 31)
                    top = R.Transient[static_cast<size_t>(i)];
                continue;
            }
            case 22: { // ifelse
                const double t2 = R.Pop(), t1 = R.Pop(), s2 = R.Pop(), s1 = R.Pop();
                R.Push(t1 <= t2 ? s1 : s2);
                continue;
            }
            case 23: R.Push(0.5); continue; // random: a fixed value
            case 24: { const double b = R.Pop(), a = R.Pop(); R.Push(Finite(a * b)); continue; }
            case 26: { const double a = R.Pop(); R.Push(std::sqrt(std::fabs(a))); continue; }
            case 27: { const double a = R.Pop(); R.Push(a); R.Push(a); continue; }
            case 28: { const double b = R.Pop(), a = R.Pop(); R.Push(b); R.Push(a); continue; }
            case 29: { // index
                if (R.Count == 0) {
                    R.Push(0);
                    continue;
                }
                const int32_t i = std::max(RoundOperand(R.Stack[static_cast<size_t>(R.Count - 1)]), 0);
                const int64_t below = static_cast<int64_t>(R.Count) - 2 - i;
                if (below >= 0)
                    R.Stack[static_cast<size_t>(R.Count - 1)] = R.Stack[static_cast<size_t>(below)];
                continue;
            }
            case 30: { // roll
                if (R.Count < 2)
                    continue;
                const int32_t j = RoundOperand(R.Pop());
                const int32_t count = RoundOperand(R.Pop());
                if (count >= 1 && count <= R.Count) {
                    const int first = R.Count - count;
                    std::array<double, TRun::MaxStack> rolled{};
                    for (int k = 0; k < count; ++k) {
                        const int64_t to = ((static_cast<int64_t>(k) + j) % count + count) % count;
                        rolled[static_cast<size_t>(to)] = R.Stack[static_cast<size_t>(first + k)];
                    }
                    std::copy(rolled.begin(), rolled.begin() + count, R.Stack.begin() + first);
                }
                continue;
            }
            case 34: // hflex
                if (c >= 7) {
                    R.CurveTo(R.At(0), 0, R.At(1), R.At(2), R.At(3), 0);
                    R.CurveTo(R.At(4), 0, R.At(5), -R.At(2), R.At(6), 0);
                }
                break;
            case 35: // flex
                if (c >= 12) {
                    R.CurveTo(R.At(0), R.At(1), R.At(2), R.At(3), R.At(4), R.At(5));
                    R.CurveTo(R.At(6), R.At(7), R.At(8), R.At(9), R.At(10), R.At(11));
                }
                break;
            case 36: // hflex1
                if (c >= 9) {
                    const double dy6 = -(R.At(1) + R.At(3) + R.At(7));
                    R.CurveTo(R.At(0), R.At(1), R.At(2), R.At(3), R.At(4), 0);
                    R.CurveTo(R.At(5), 0, R.At(6), R.At(7), R.At(8), dy6);
                }
                break;
            case 37: // flex1
                if (c >= 11) {
                    const double dx = R.At(0) + R.At(2) + R.At(4) + R.At(6) + R.At(8);
                    const double dy = R.At(1) + R.At(3) + R.At(5) + R.At(7) + R.At(9);
                    R.CurveTo(R.At(0), R.At(1), R.At(2), R.At(3), R.At(4), R.At(5));
                    if (std::fabs(dx) > std::fabs(dy))
                        R.CurveTo(R.At(6), R.At(7), R.At(8), R.At(9), R.At(10), -dy);
                    else
                        R.CurveTo(R.At(6), R.At(7), R.At(8), R.At(9), -dx, R.At(10));
                }
                break;
            default: // dotsection, reserved
                break;
            }
            break;
        }
        case 14: { // endchar
            R.DecideWidth(false);
            if (R.Count >= 4) {
                const double adx = R.At(R.Count - 4), ady = R.At(R.Count - 3);
                const int32_t bchar = RoundOperand(R.At(R.Count - 2)), achar = RoundOperand(R.At(R.Count - 1));
                if (bchar >= 0 && bchar <= 255 && achar >= 0 && achar <= 255) {
                    const int32_t base = GidByName(SidView(PdfCffStandardEncoding[bchar]));
                    const int32_t accent = GidByName(SidView(PdfCffStandardEncoding[achar]));
                    if (base >= 0 && base < GlyphCount())
                        RunGlyph(base, *R.Path, R.Depth + 1, R.Offset);
                    if (accent >= 0 && accent < GlyphCount())
                        RunGlyph(accent, *R.Path, R.Depth + 1, {Finite(R.Offset.X + adx), Finite(R.Offset.Y + ady)});
                    if (FWorkLeft < 0)
                        throw TRunFailure{};
                }
            }
            R.ClosePath();
            R.Finished = true;
            R.Count = 0;
            return true;
        }
        case 19: case 20: // hintmask, cntrmask
            R.DecideWidth(false);
            R.Stems += R.Count / 2;
            p += static_cast<size_t>((R.Stems + 7) / 8);
            break;
        case 21: // rmoveto
            R.DecideWidth(false);
            if (R.Count >= 2)
                R.MoveTo(R.At(R.Count - 2), R.At(R.Count - 1));
            break;
        case 22: // hmoveto
            R.DecideWidth(true);
            if (R.Count >= 1)
                R.MoveTo(R.At(R.Count - 1), 0);
            break;
        case 24: { // rcurveline
            int i = 0;
            for (; c - i >= 8; i += 6)
                R.CurveTo(R.At(i), R.At(i + 1), R.At(i + 2), R.At(i + 3), R.At(i + 4), R.At(i + 5));
            if (c - i >= 2)
                R.LineTo(R.At(i), R.At(i + 1));
            break;
        }
        case 25: { // rlinecurve
            int i = 0;
            for (; c - i >= 8; i += 2)
                R.LineTo(R.At(i), R.At(i + 1));
            if (c - i >= 6)
                R.CurveTo(R.At(i), R.At(i + 1), R.At(i + 2), R.At(i + 3), R.At(i + 4), R.At(i + 5));
            break;
        }
        case 26: { // vvcurveto
            int i = 0;
            double dx1 = 0;
            if (c % 2 == 1) {
                dx1 = R.At(0);
                i = 1;
            }
            for (; c - i >= 4; i += 4, dx1 = 0)
                R.CurveTo(dx1, R.At(i), R.At(i + 1), R.At(i + 2), 0, R.At(i + 3));
            break;
        }
        case 27: { // hhcurveto
            int i = 0;
            double dy1 = 0;
            if (c % 2 == 1) {
                dy1 = R.At(0);
                i = 1;
            }
            for (; c - i >= 4; i += 4, dy1 = 0)
                R.CurveTo(R.At(i), dy1, R.At(i + 1), R.At(i + 2), R.At(i + 3), 0);
            break;
        }
        case 30: case 31: { // vhcurveto, hvcurveto
            bool vertical = b0 == 30;
            for (int i = 0; c - i >= 4; i += 4, vertical = !vertical) {
                const double e = c - i == 5 ? R.At(i + 4) : 0;
                if (vertical)
                    R.CurveTo(0, R.At(i), R.At(i + 1), R.At(i + 2), R.At(i + 3), e);
                else
                    R.CurveTo(R.At(i), 0, R.At(i + 1), R.At(i + 2), e, R.At(i + 3));
            }
            break;
        }
        default: // reserved
            break;
        }
        R.Count = 0;
    }
    return true;
}

}
