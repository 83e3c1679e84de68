/*
 * Builds drawing outlines one verb at a time and answers questions about them. Verbs and points
 * sit in two arrays with no link between them, so a reader has to walk the verbs and step through
 * the points by what each verb consumes, as Append does forwards and CurrentPoint backwards. The
 * building calls go through AddVerb and AddPoint, which grow the arrays; the counts, not the
 * vector sizes, tell what is in use.
 */
#include "velPdf/Programs/Path.h"

#include <algorithm>

namespace velPdf {

void TpdfPath::Clear()
{
    VerbCount = 0;
    PointCount = 0;
}

void TpdfPath::AddVerb(TpdfPathVerb AVerb)
{
    if (VerbCount >= static_cast<int32_t>(Verbs.size()))
        Verbs.resize(std::max<size_t>(Verbs.size() * 2, 16));
    Verbs[VerbCount++] = AVerb;
}

void TpdfPath::AddPoint(double X, double Y)
{
    if (PointCount >= static_cast<int32_t>(Points.size()))
        Points.resize(std::max<size_t>(Points.size() * 2, 32));
    Points[PointCount++] = {X, Y};
}

void TpdfPath::MoveTo(double X, double Y)
{
    AddVerb(pvMove);
    AddPoint(X, Y);
}

void TpdfPath::LineTo(double X, double Y)
{
    if (VerbCount == 0) {
        MoveTo(X, Y);
        return;
    }
    AddVerb(pvLine);
    AddPoint(X, Y);
}

void TpdfPath::CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3)
{
    if (VerbCount == 0)
        MoveTo(X1, Y1);
    AddVerb(pvCurve);
    AddPoint(X1, Y1);
    AddPoint(X2, Y2);
    AddPoint(X3, Y3);
}

void TpdfPath::QuadTo(double X1, double Y1, double X2, double Y2)
{
    const TpdfPoint p0 = CurrentPoint();
    // Each cubic control point lies two thirds of the way from an end point to the quadratic's
    // control point. From (0, 0) with control (3, 3) and end (6, 0) they come out as (2, 2) and
    // (4, 2).
    CurveTo(p0.X + (X1 - p0.X) * 2 / 3, p0.Y + (Y1 - p0.Y) * 2 / 3, X2 + (X1 - X2) * 2 / 3, Y2 + (Y1 - Y2) * 2 / 3, X2, Y2);
}

void TpdfPath::Close()
{
    if (VerbCount > 0)
        AddVerb(pvClose);
}

void TpdfPath::Rect(double X, double Y, double W, double H)
{
    MoveTo(X, Y);
    LineTo(X + W, Y);
    LineTo(X + W, Y + H);
    LineTo(X, Y + H);
    Close();
}

void TpdfPath::Append(const TpdfPath& AOther)
{
    int32_t p = 0;
    for (int32_t i = 0; i < AOther.VerbCount; ++i) {
        const TpdfPoint* q = AOther.Points.data() + p;
        switch (AOther.Verbs[i]) {
        case pvMove:
            MoveTo(q[0].X, q[0].Y);
            p += 1;
            break;
        case pvLine:
            LineTo(q[0].X, q[0].Y);
            p += 1;
            break;
        case pvCurve:
            CurveTo(q[0].X, q[0].Y, q[1].X, q[1].Y, q[2].X, q[2].Y);
            p += 3;
            break;
        case pvClose:
            Close();
            break;
        }
    }
}

TpdfPoint TpdfPath::CurrentPoint() const
{
    if (PointCount == 0)
        return {};
    // The builders add a verb before its points, so a path with points has a last verb to look at.
    if (Verbs[VerbCount - 1] != pvClose)
        return Points[PointCount - 1];
    // The start of the last subpath: walk back to the last move, counting its points.
    int32_t p = PointCount;
    // For move, line, line, close with 3 points, p goes from 3 to 2 to 1, and the move yields
    // Points[0].
    for (int32_t i = VerbCount - 1; i >= 0; --i) {
        switch (Verbs[i]) {
        case pvMove: return Points[p - 1];
        case pvLine: p -= 1; break;
        case pvCurve: p -= 3; break;
        case pvClose: break;
        }
    }
    return Points[0];
}

TpdfPath TpdfPath::Transformed(const TpdfMatrix& M) const
{
    TpdfPath r;
    r.Verbs.assign(Verbs.begin(), Verbs.begin() + VerbCount);
    r.Points.resize(PointCount);
    for (int32_t i = 0; i < PointCount; ++i)
        r.Points[i] = M.Apply(Points[i]);
    r.VerbCount = VerbCount;
    r.PointCount = PointCount;
    return r;
}

TpdfRect TpdfPath::Bounds() const
{
    if (PointCount == 0)
        return {};
    // Seeded from the first point, not from zeros, so the origin is not drawn into the box.
    TpdfRect r{Points[0].X, Points[0].Y, Points[0].X, Points[0].Y};
    for (int32_t i = 1; i < PointCount; ++i) {
        r.Left = std::min(r.Left, Points[i].X);
        r.Right = std::max(r.Right, Points[i].X);
        r.Bottom = std::min(r.Bottom, Points[i].Y);
        r.Top = std::max(r.Top, Points[i].Y);
    }
    return r;
}

}
