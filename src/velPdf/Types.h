#pragma once

// Geometry records in user-space units: point, normalised rectangle, PDF matrix
// [A B C D E F] mapping (x, y) to (xA + yC + E, xB + yD + F).

#include <memory>

namespace velPdf {

class TpdfArray;

struct TpdfPoint {
    double X = 0, Y = 0;
    static TpdfPoint Create(double AX, double AY) { return {AX, AY}; }
};

struct TpdfRect {
    double Left = 0, Bottom = 0, Right = 0, Top = 0;

    static TpdfRect Create(double ALeft, double ABottom, double ARight, double ATop);
    // Four numbers of the array (non-numbers count as 0); ADefault when absent or short.
    static TpdfRect FromArray(const TpdfArray* AArray, const TpdfRect& ADefault);
    std::unique_ptr<TpdfArray> ToArray() const;
    double Width() const { return Right - Left; }
    double Height() const { return Top - Bottom; }
    bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
    bool Contains(const TpdfPoint& P) const { return Left <= P.X && P.X <= Right && Bottom <= P.Y && P.Y <= Top; }
    TpdfRect Intersect(const TpdfRect& R) const;
    TpdfRect Union(const TpdfRect& R) const;
    TpdfRect Inflate(double D) const { return Create(Left - D, Bottom - D, Right + D, Top + D); }
};

struct TpdfMatrix {
    double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;

    static TpdfMatrix Identity() { return {}; }
    static TpdfMatrix Create(double AA, double AB, double AC, double AD, double AE, double AF) { return {AA, AB, AC, AD, AE, AF}; }
    static TpdfMatrix Translate(double TX, double TY) { return {1, 0, 0, 1, TX, TY}; }
    static TpdfMatrix Scale(double SX, double SY) { return {SX, 0, 0, SY, 0, 0}; }
    static TpdfMatrix Rotate(double ADegrees);
    static TpdfMatrix FromArray(const TpdfArray* AArray);
    TpdfMatrix Multiply(const TpdfMatrix& M) const;
    TpdfMatrix Invert() const;
    TpdfPoint Apply(const TpdfPoint& P) const { return Apply(P.X, P.Y); }
    TpdfPoint Apply(double X, double Y) const { return {X * A + Y * C + E, X * B + Y * D + F}; }
    TpdfRect ApplyRect(const TpdfRect& R) const;
    double ScaleFactor() const;
    std::unique_ptr<TpdfArray> ToArray() const;
};

}
