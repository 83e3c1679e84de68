/*
 * Supplies the geometry behind layers: affine matrices, rectangle arithmetic, the area an item may
 * touch when painted, its content box and a hit test for rounded corners. Points are row vectors,
 * so translation sits in the third row and in a product the left matrix acts first; the composed
 * transforms below rely on that. An item's bounds start as the union of its parts, grow by effects
 * and pass through its transform last. The functions keep no state between calls.
 */
#include "HtmlViewer/Viewport/LayerGeometry.h"

#include "HtmlViewer/Layout/LayoutGeometry.h"

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

namespace {

bool HasArea(const TRectF& ARect) { return ARect.Width() > 0 || ARect.Height() > 0; }

}

TMatrix TMatrix::Translation(float ADx, float ADy)
{
    // Writes the translation cells alone and relies on a default TMatrix being the identity, as
    // Scaling, Rotation and BuildSkewMatrix do.
    TMatrix matrix;
    matrix.m31 = ADx;
    matrix.m32 = ADy;
    return matrix;
}

TMatrix TMatrix::Scaling(float ASx, float ASy)
{
    TMatrix matrix;
    matrix.m11 = ASx;
    matrix.m22 = ASy;
    return matrix;
}

// With y pointing down a positive angle turns clockwise: at 90 degrees the point 1,0 maps to 0,1.
TMatrix TMatrix::Rotation(float ARadians)
{
    TMatrix matrix;
    const double c = std::cos(ARadians);
    const double s = std::sin(ARadians);
    matrix.m11 = static_cast<float>(c);
    matrix.m12 = static_cast<float>(s);
    matrix.m21 = static_cast<float>(-s);
    matrix.m22 = static_cast<float>(c);
    return matrix;
}

// The left operand is applied first. Translation(10, 0) * Scaling(2, 2) takes the point 1,0 to (1
// + 10) * 2 = 22, while the reverse order gives 1 * 2 + 10 = 12, so factors must not be swapped.
TMatrix TMatrix::operator*(const TMatrix& B) const
{
    const TMatrix& A = *this;
    TMatrix r;
    const auto cell = [](double a1, double a2, double a3, double b1, double b2, double b3) {
        // Sums are formed in double and rounded to float once, which limits the error that builds
        // up over long products.
        return static_cast<float>(a1 * b1 + a2 * b2 + a3 * b3);
    };
    r.m11 = cell(A.m11, A.m12, A.m13, B.m11, B.m21, B.m31);
    r.m12 = cell(A.m11, A.m12, A.m13, B.m12, B.m22, B.m32);
    r.m13 = cell(A.m11, A.m12, A.m13, B.m13, B.m23, B.m33);
    r.m21 = cell(A.m21, A.m22, A.m23, B.m11, B.m21, B.m31);
    r.m22 = cell(A.m21, A.m22, A.m23, B.m12, B.m22, B.m32);
    r.m23 = cell(A.m21, A.m22, A.m23, B.m13, B.m23, B.m33);
    r.m31 = cell(A.m31, A.m32, A.m33, B.m11, B.m21, B.m31);
    r.m32 = cell(A.m31, A.m32, A.m33, B.m12, B.m22, B.m32);
    r.m33 = cell(A.m31, A.m32, A.m33, B.m13, B.m23, B.m33);
    return r;
}

// Uses the first two columns and no division, which is right for affine matrices; perspective has
// no effect here.
TPointF TMatrix::Map(TPointF APoint) const
{
    return { static_cast<float>(static_cast<double>(APoint.X) * m11 + static_cast<double>(APoint.Y) * m21 + m31),
        static_cast<float>(static_cast<double>(APoint.X) * m12 + static_cast<double>(APoint.Y) * m22 + m32) };
}

TRectF OffsetRectBy(const TRectF& ARect, TPointF AOffset)
{
    return { ARect.Left + AOffset.X, ARect.Top + AOffset.Y, ARect.Right + AOffset.X, ARect.Bottom + AOffset.Y };
}

// An empty operand is ignored. Otherwise a default rectangle at 0,0 would pull the union of a box
// at 50,50 to 60,60 up to the origin. When both are empty, B is returned.
TRectF UnionRect(const TRectF& A, const TRectF& B)
{
    if (!HasArea(A))
        return B;
    if (!HasArea(B))
        return A;
    return { std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom) };
}

TRectF IntersectRectOrEmpty(const TRectF& A, const TRectF& B)
{
    const TRectF r { std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom) };
    // Rectangles that merely touch, such as 0 to 10 and 10 to 20, have no common area and give the
    // empty rectangle. The negated comparisons also send a result with a NaN edge this way.
    if (!(r.Left < r.Right) || !(r.Top < r.Bottom))
        return {};
    return r;
}

// The tolerance widens the outer rectangle on each side: with 0.5 an inner left edge at -0.4 still
// counts as inside an outer one at 0.
bool RectContainsWithTolerance(const TRectF& AOuter, const TRectF& AInner, float ATolerance)
{
    return AInner.Left >= AOuter.Left - ATolerance && AInner.Top >= AOuter.Top - ATolerance
        && AInner.Right <= AOuter.Right + ATolerance && AInner.Bottom <= AOuter.Bottom + ATolerance;
}

TAlphaColor MakeClampedAlphaColor(int AAlpha, int ARed, int AGreen, int ABlue)
{
    // Clamping comes before the shifts, so a component out of range cannot spill into its
    // neighbour: 300 becomes 255. The components 255, 57, 66 and 78 pack to 0xFF39424E.
    const auto c = [](int AValue) { return static_cast<TAlphaColor>(std::clamp(AValue, 0, 255)); };
    return (c(AAlpha) << 24) | (c(ARed) << 16) | (c(AGreen) << 8) | c(ABlue);
}

// A scale of almost 0 counts as 1, which keeps the matrix invertible. Negative scales pass through
// and mirror.
float NormalizeScaleFactor(float AScale) { return std::fabs(AScale) <= 0.001f ? 1 : AScale; }

// Percentages are taken of the rectangle's size, other values as distances from its top left. For
// a box from 100,50 to 300,150 an origin of 50% and 50% is 200,100.
TPointF ResolveTransformOriginPoint(const TRectF& ARect, float AOriginX, float AOriginY, bool AXIsPercent, bool AYIsPercent)
{
    return { ARect.Left + (AXIsPercent ? ARect.Width() * AOriginX / 100 : AOriginX),
        ARect.Top + (AYIsPercent ? ARect.Height() * AOriginY / 100 : AOriginY) };
}

TMatrix BuildSkewMatrix(float ASkewXDeg, float ASkewYDeg)
{
    constexpr double degree = 0.017453292519943295;
    TMatrix matrix;
    // The horizontal skew adds y times the tangent to x: at 45 degrees the point 0,10 moves to
    // 10,10. Angles up to 0.01 degrees leave the cell at 0.
    if (std::fabs(ASkewXDeg) > 0.01f)
        matrix.m21 = static_cast<float>(std::tan(ASkewXDeg * degree));
    if (std::fabs(ASkewYDeg) > 0.01f)
        matrix.m12 = static_cast<float>(std::tan(ASkewYDeg * degree));
    return matrix;
}

// Builds one matrix from the separate transform values. The translation is the leftmost factor and
// is therefore applied first; the rest works around the origin point, which is moved to 0,0 and
// back. Scale, skew and rotation depend on their order, so the factors must keep their places.
TMatrix BuildTransformMatrix(const TRectF& ARect, float ATranslateX, float ATranslateY, float AScaleX, float AScaleY,
    float ARotationDeg, float AOriginX, float AOriginY, bool AOriginXIsPercent, bool AOriginYIsPercent, float ASkewXDeg,
    float ASkewYDeg)
{
    // 1. Origin.
    const TPointF origin = ResolveTransformOriginPoint(ARect, AOriginX, AOriginY, AOriginXIsPercent, AOriginYIsPercent);
    // 2. Translation.
    TMatrix matrix;
    if (std::fabs(ATranslateX) > 0.01f || std::fabs(ATranslateY) > 0.01f)
        matrix = TMatrix::Translation(ATranslateX, ATranslateY);
    // 3. Nothing more.
    if (std::fabs(AScaleX - 1) <= 0.001f && std::fabs(AScaleY - 1) <= 0.001f && std::fabs(ARotationDeg) <= 0.01f
        && std::fabs(ASkewXDeg) <= 0.01f && std::fabs(ASkewYDeg) <= 0.01f)
        return matrix;
    // 4. About the origin: T(-o) S K R T(o).
    return matrix * TMatrix::Translation(-origin.X, -origin.Y)
        * TMatrix::Scaling(NormalizeScaleFactor(AScaleX), NormalizeScaleFactor(AScaleY)) * BuildSkewMatrix(ASkewXDeg, ASkewYDeg)
        * TMatrix::Rotation(static_cast<float>(ARotationDeg * 0.017453292519943295)) * TMatrix::Translation(origin.X, origin.Y);
}

// The origin is resolved against ARect, not against the item's own box, so the caller decides
// which box percentages refer to.
TMatrix BuildPaintItemTransformMatrix(const THtmlPaintItem& AItem, const TRectF& ARect)
{
    return BuildTransformMatrix(ARect, AItem.Effects().TransformTranslateX, AItem.Effects().TransformTranslateY, AItem.Effects().TransformScaleX,
        AItem.Effects().TransformScaleY, AItem.Effects().TransformRotationDeg, AItem.TransformOriginX, AItem.TransformOriginY,
        AItem.TransformOriginXIsPercent, AItem.TransformOriginYIsPercent, AItem.Effects().TransformSkewXDeg, AItem.Effects().TransformSkewYDeg);
}

// Tolerances absorb rounding left by products of matrices. Translation is allowed 0.01, the other
// cells 0.001, since those are multiplied by coordinates and their error grows with distance.
bool IsIdentityMatrix(const TMatrix& M)
{
    return std::fabs(M.m11 - 1) <= 0.001f && std::fabs(M.m22 - 1) <= 0.001f && std::fabs(M.m12) <= 0.001f
        && std::fabs(M.m21) <= 0.001f && std::fabs(M.m31) <= 0.01f && std::fabs(M.m32) <= 0.01f;
}

TMatrix InvertAffineMatrix(const TMatrix& M)
{
    const float det = static_cast<float>(static_cast<double>(M.m11) * M.m22 - static_cast<double>(M.m12) * M.m21);
    // A matrix that flattens the plane has no inverse; the default matrix is returned without a
    // sign of failure, so a caller that must know has to test beforehand.
    if (std::fabs(det) <= 1e-6f)
        return {};
    TMatrix r;
    r.m11 = M.m22 / det;
    r.m12 = -M.m12 / det;
    r.m21 = -M.m21 / det;
    r.m22 = M.m11 / det;
    // The translation is undone in the inverted scale. For a scale of 2 with a shift of 10 the
    // determinant is 4 and m31 is (0 - 10 * 2) / 4 = -5, which turns 2x + 10 back into x.
    r.m31 = static_cast<float>((static_cast<double>(M.m21) * M.m32 - static_cast<double>(M.m31) * M.m22) / det);
    r.m32 = static_cast<float>((static_cast<double>(M.m31) * M.m12 - static_cast<double>(M.m11) * M.m32) / det);
    return r;
}

// Shifts coordinates so that the top left of ARect falls on AOrigin, applies the matrix there and
// shifts back. With AOrigin 0,0 the rectangle's top left corner becomes the fixed point of a scale
// or rotation.
TMatrix MatrixAboutOrigin(const TMatrix& AMatrix, TPointF AOrigin, const TRectF& ARect)
{
    const float dx = AOrigin.X - ARect.Left;
    const float dy = AOrigin.Y - ARect.Top;
    return TMatrix::Translation(dx, dy) * AMatrix * TMatrix::Translation(-dx, -dy);
}

TRectF TransformRectBounds(const TRectF& ARect, const TMatrix& AMatrix)
{
    // Returns the rectangle unchanged, free of the rounding that mapping would add.
    if (IsIdentityMatrix(AMatrix))
        return ARect;
    // After a rotation each corner may be the outermost one. A box from 0,0 to 10,20 turned by 90
    // degrees maps to corners between -20,0 and 0,10, and that is the result.
    const TPointF corners[4] = { AMatrix.Map({ ARect.Left, ARect.Top }), AMatrix.Map({ ARect.Right, ARect.Top }),
        AMatrix.Map({ ARect.Left, ARect.Bottom }), AMatrix.Map({ ARect.Right, ARect.Bottom }) };
    TRectF r { corners[0].X, corners[0].Y, corners[0].X, corners[0].Y };
    for (const auto& p : corners) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

TRectF ComputeTransformedVisualBounds(TPointF AOrigin, const TRectF& ARect, const TMatrix& AMatrix, float ABlurRadius)
{
    TRectF r = TransformRectBounds(ARect, MatrixAboutOrigin(AMatrix, AOrigin, ARect));
    // The blur is added after the transform, so it is not scaled with it: a radius of 3 widens
    // each side by 6.
    if (ABlurRadius > 0.01f) {
        const float out = 2 * ABlurRadius;
        r = { r.Left - out, r.Top - out, r.Right + out, r.Bottom + out };
    }
    return r;
}

// Tokens, cells and rows may stick out of the item's box, so their rectangles are joined to it
// before the effects are added.
TRectF ComputePaintItemVisualBounds(const THtmlPaintItem& AItem)
{
    // 1. The box and everything inside it.
    TRectF r = AItem.Rect;
    for (const auto& token : AItem.TextTokens)
        r = UnionRect(r, token.Rect);
    for (const auto& cell : AItem.Table().CellRects)
        r = UnionRect(r, cell);
    for (const auto& row : AItem.Table().TableRowRects)
        r = UnionRect(r, row);
    return PaintItemVisualBoundsOver(AItem, r);
}

// Lets a caller that already knows the union of the parts skip collecting it. Unclipped nested
// content extends the bottom: top 100, paddings of 10 and a nested height of 200 give 320. The
// transform comes last, so the grown area is what gets transformed.
TRectF PaintItemVisualBoundsOver(const THtmlPaintItem& AItem, TRectF r)
{
    // 2. Nested content below a container that does not clip it.
    if (AItem.Kind == mpiContainer && !AItem.OverflowHidden && AItem.NestedVisualHeight > AItem.Rect.Height())
        r.Bottom = std::max(r.Bottom, AItem.Rect.Top + AItem.PaddingTop + AItem.NestedVisualHeight + AItem.PaddingBottom);
    // 3. Shadow, stroke and blur.
    float outset = AItem.HasShadow ? 12.0f : 0.0f;
    if (AItem.StrokeThickness > 0)
        outset = std::max(outset, std::max(1.0f, AItem.StrokeThickness));
    // Outsets overlap rather than add up, so the largest wins: shadow 12, stroke 3 and blur 8
    // (twice is 16) give 16.
    if (AItem.Effects().HasFilter && AItem.Effects().FilterBlurPx > 0)
        outset = std::max(outset, 2 * AItem.Effects().FilterBlurPx);
    if (outset > 0)
        r = { r.Left - outset, r.Top - outset, r.Right + outset, r.Bottom + outset };
    // 4. Transform.
    if (AItem.Effects().HasTransform)
        r = TransformRectBounds(r, BuildPaintItemTransformMatrix(AItem, r));
    return r;
}

// True means that PaintItemVisualBoundsOver would return its rectangle unchanged. An unclipped
// container answers false even when its nested content fits, which errs towards the full
// computation. A step added there needs its condition here.
bool VisualBoundsAreBoxUnion(const THtmlPaintItem& AItem)
{
    // The steps of PaintItemVisualBoundsOver that add to the content.
    return !(AItem.Kind == mpiContainer && !AItem.OverflowHidden) && !AItem.HasShadow && AItem.StrokeThickness <= 0
        && !(AItem.Effects().HasFilter && AItem.Effects().FilterBlurPx > 0) && !AItem.Effects().HasTransform;
}

TRectF GetPaintItemContentRect(const THtmlPaintItem& AItem) { return GetPaintItemContentRect(AItem, AItem.Rect); }

// Negative paddings count as 0. A box from 0,0 to 100,50 with a top border of 2 and paddings of 10
// gives 10,12 to 90,40. Insets larger than the box give an inverted rectangle, so callers have to
// test its size.
TRectF GetPaintItemContentRect(const THtmlPaintItem& AItem, const TRectF& ARect)
{
    // Each side of the stroke insets the content by its own width (a top border alone
    // leaves the left and right edges where they are).
    const auto stroke = [&](THtmlBorderEdge ASide) {
        return AItem.StrokeThickness <= 0
            ? 0.0f
            : BorderSideWidth(AItem.StrokeEdges, AItem.StrokeSideWidths, AItem.StrokeThickness, ASide);
    };
    return { ARect.Left + stroke(hbeLeft) + std::max(0.0f, AItem.PaddingLeft),
        ARect.Top + stroke(hbeTop) + std::max(0.0f, AItem.PaddingTop),
        ARect.Right - stroke(hbeRight) - std::max(0.0f, AItem.PaddingRight),
        ARect.Bottom - stroke(hbeBottom) - std::max(0.0f, AItem.PaddingBottom) };
}

bool PointInRoundedRect(TPointF P, const TRectF& R, float ARadius)
{
    // Points on the edge count as inside.
    if (P.X < R.Left || P.X > R.Right || P.Y < R.Top || P.Y > R.Bottom)
        return false;
    // Limited to half the shorter side, so that the corner circles cannot overlap.
    const float radius = std::min(std::max(0.0f, ARadius), std::min(R.Width(), R.Height()) / 2);
    if (radius <= 0.01f)
        return true;
    // Between the corner squares, in either direction, the straight edges already decide. What
    // remains lies in one of the four corners, which is why the last branch below needs no test.
    if ((P.X >= R.Left + radius && P.X <= R.Right - radius) || (P.Y >= R.Top + radius && P.Y <= R.Bottom - radius))
        return true;
    TPointF centre;
    if (P.X < R.Left + radius && P.Y < R.Top + radius)
        centre = { R.Left + radius, R.Top + radius };
    else if (P.X > R.Right - radius && P.Y < R.Top + radius)
        centre = { R.Right - radius, R.Top + radius };
    else if (P.X < R.Left + radius && P.Y > R.Bottom - radius)
        centre = { R.Left + radius, R.Bottom - radius };
    else
        centre = { R.Right - radius, R.Bottom - radius };
    const double dx = P.X - centre.X;
    const double dy = P.Y - centre.Y;
    // Inside when the distance to the corner's centre is at most the radius; squares save the
    // root. With radius 10 at the corner 0,0 the point 3,3 gives 49 + 49 = 98 and is inside, while
    // 1,1 gives 162 and is outside.
    return dx * dx + dy * dy <= static_cast<double>(radius) * radius;
}

}
