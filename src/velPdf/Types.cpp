/*
 * Implements the rectangle and matrix arithmetic and its conversion to and from PDF arrays.
 * Rectangles read from an array pass through Create, which orders their edges, and the later
 * operations rely on that order. Nothing here changes its operands; each operation returns a new
 * value.
 */
#include "velPdf/Types.h"

#include <cmath>

#include "velPdf/Objects.h"

namespace velPdf {

namespace {

// NaN wins; of two equal zeros the minimum is -0 and the maximum +0.
double Min(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return NAN;
    if (a == b)
        return std::signbit(a) ? a : b;
    return a < b ? a : b;
}

double Max(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return NAN;
    if (a == b)
        return std::signbit(a) ? b : a;
    return a > b ? a : b;
}

}

TpdfRect TpdfRect::Create(double ALeft, double ABottom, double ARight, double ATop)
{
    return {Min(ALeft, ARight), Min(ABottom, ATop), Max(ALeft, ARight), Max(ABottom, ATop)};
}

TpdfRect TpdfRect::FromArray(const TpdfArray* AArray, const TpdfRect& ADefault)
{
    if (!AArray || AArray->Count() < 4)
        return ADefault;
    // Corners may come in either order: [10 20 0 5] becomes Left 0, Bottom 5, Right 10, Top 20.
    return Create(AArray->NumberAt(0, 0), AArray->NumberAt(1, 0), AArray->NumberAt(2, 0), AArray->NumberAt(3, 0));
}

std::unique_ptr<TpdfArray> TpdfRect::ToArray() const { return TpdfArray::FromNumbers({Left, Bottom, Right, Top}); }

TpdfRect TpdfRect::Intersect(const TpdfRect& R) const
{
    TpdfRect r{Max(Left, R.Left), Max(Bottom, R.Bottom), Min(Right, R.Right), Min(Top, R.Top)};
    // Disjoint inputs collapse to zero size instead of going negative: spans 0..10 and 20..30 give
    // Left 20, Right 10, then Right 20.
    if (r.Left > r.Right)
        r.Right = r.Left;
    if (r.Bottom > r.Top)
        r.Top = r.Bottom;
    return r;
}

TpdfRect TpdfRect::Union(const TpdfRect& R) const
{
    // An empty operand adds nothing, not even its position, so a default rectangle can start an
    // accumulation.
    if (IsEmpty())
        return R;
    if (R.IsEmpty())
        return *this;
    return {Min(Left, R.Left), Min(Bottom, R.Bottom), Max(Right, R.Right), Max(Top, R.Top)};
}

TpdfMatrix TpdfMatrix::Rotate(double ADegrees)
{
    double r = ADegrees * 0.017453292519943295;
    double c = std::cos(r), s = std::sin(r);
    // Rounding leaves cos(90°) near 6e-17; snapping it gives an exact [0 1 -1 0 0 0].
    if (std::fabs(c) < 1e-12)
        c = 0;
    if (std::fabs(s) < 1e-12)
        s = 0;
    return {c, s, -s, c, 0, 0};
}

TpdfMatrix TpdfMatrix::FromArray(const TpdfArray* AArray)
{
    if (!AArray || AArray->Count() < 6)
        return Identity();
    return {AArray->NumberAt(0, 0), AArray->NumberAt(1, 0), AArray->NumberAt(2, 0), AArray->NumberAt(3, 0),
        AArray->NumberAt(4, 0), AArray->NumberAt(5, 0)};
}

TpdfMatrix TpdfMatrix::Multiply(const TpdfMatrix& M) const
{
    // This matrix applies first, then M: Translate(10, 0) times Scale(2, 2) takes x = 1 to 22.
    return {A * M.A + B * M.C, A * M.B + B * M.D, C * M.A + D * M.C, C * M.B + D * M.D, E * M.A + F * M.C + M.E,
        E * M.B + F * M.D + M.F};
}

TpdfMatrix TpdfMatrix::Invert() const
{
    double det = A * D - B * C;
    // A near-singular matrix yields the identity, so the result then does not undo this one.
    if (std::fabs(det) < 1e-15)
        return Identity();
    return {D / det, -B / det, -C / det, A / det, (C * F - D * E) / det, (B * E - A * F) / det};
}

TpdfRect TpdfMatrix::ApplyRect(const TpdfRect& R) const
{
    // Rotation or skew can make any corner the extreme one, so all four are mapped.
    TpdfPoint p[4] = {Apply(R.Left, R.Bottom), Apply(R.Right, R.Bottom), Apply(R.Left, R.Top), Apply(R.Right, R.Top)};
    TpdfRect r{p[0].X, p[0].Y, p[0].X, p[0].Y};
    for (int i = 1; i < 4; ++i) {
        r.Left = Min(r.Left, p[i].X);
        r.Right = Max(r.Right, p[i].X);
        r.Bottom = Min(r.Bottom, p[i].Y);
        r.Top = Max(r.Top, p[i].Y);
    }
    return r;
}

// Geometric mean of the axis scales: Scale(2, 8) gives 4.
double TpdfMatrix::ScaleFactor() const { return std::sqrt(std::fabs(A * D - B * C)); }

std::unique_ptr<TpdfArray> TpdfMatrix::ToArray() const { return TpdfArray::FromNumbers({A, B, C, D, E, F}); }

}
