#pragma once

// Outlines as a flat list of drawing verbs with their points, in the coordinates they were
// built in (for glyphs: the units of the font program's charstrings, before the font
// matrix). No fill rule, colour or line style.

#include <cstdint>
#include <vector>

#include "velPdf/Types.h"

namespace velPdf {

// One byte per verb; the number of points each consumes: move 1, line 1, curve 3, close 0.
enum TpdfPathVerb : uint8_t { pvMove, pvLine, pvCurve, pvClose };

// A plain value: copies are independent. Verbs and Points are storage whose first
// VerbCount and PointCount entries are in use; a full array doubles (at least 16 verbs,
// 32 points), and Clear keeps both arrays so one path can be refilled without allocating.
struct TpdfPath {
    std::vector<TpdfPathVerb> Verbs;
    std::vector<TpdfPoint> Points;
    int32_t VerbCount = 0;
    int32_t PointCount = 0;

    void Clear();
    void MoveTo(double X, double Y);
    // On an empty path a move.
    void LineTo(double X, double Y);
    // On an empty path a move to the first control point comes first.
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    // A quadratic segment (control point, end point) raised to one cubic.
    void QuadTo(double X1, double Y1, double X2, double Y2);
    // Nothing on an empty path; every call otherwise appends a close.
    void Close();
    void Rect(double X, double Y, double W, double H);
    // Replays AOther's verbs through the operations above.
    void Append(const TpdfPath& AOther);
    bool IsEmpty() const { return VerbCount == 0; }
    // (0, 0) for no points; after a close the start of the last subpath.
    TpdfPoint CurrentPoint() const;
    // Every point mapped through M, control points included; arrays exactly as long as the counts.
    TpdfPath Transformed(const TpdfMatrix& M) const;
    // The box of all points in use (the control polygon, not the tight box of the curves).
    TpdfRect Bounds() const;

private:
    void AddVerb(TpdfPathVerb AVerb);
    void AddPoint(double X, double Y);
};

}
