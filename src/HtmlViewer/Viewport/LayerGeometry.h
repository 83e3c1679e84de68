#pragma once

// Geometry shared by direct painting and paint layers: rect operations, the visual
// bounds and content rect of a paint item, and the 2-D transform of an item's CSS
// transform fields with its inverse and bounds. Matrices multiply row vectors from the
// left, so in A x B the transform A acts first.

#include "HtmlViewer/Scene/PaintItem.h"

namespace HtmlViewer {

struct TMatrix {
    float m11 = 1, m12 = 0, m13 = 0;
    float m21 = 0, m22 = 1, m23 = 0;
    float m31 = 0, m32 = 0, m33 = 1;
    static TMatrix Identity() { return {}; }
    static TMatrix Translation(float ADx, float ADy);
    static TMatrix Scaling(float ASx, float ASy);
    static TMatrix Rotation(float ARadians);
    TMatrix operator*(const TMatrix& AOther) const;
    TPointF Map(TPointF APoint) const;
};

TRectF OffsetRectBy(const TRectF& ARect, TPointF AOffset);
TRectF UnionRect(const TRectF& A, const TRectF& B);
TRectF IntersectRectOrEmpty(const TRectF& A, const TRectF& B);
bool RectContainsWithTolerance(const TRectF& AOuter, const TRectF& AInner, float ATolerance);
TAlphaColor MakeClampedAlphaColor(int AAlpha, int ARed, int AGreen, int ABlue);
float NormalizeScaleFactor(float AScale);
TPointF ResolveTransformOriginPoint(const TRectF& ARect, float AOriginX, float AOriginY, bool AXIsPercent, bool AYIsPercent);
TMatrix BuildSkewMatrix(float ASkewXDeg, float ASkewYDeg);
TMatrix BuildTransformMatrix(const TRectF& ARect, float ATranslateX, float ATranslateY, float AScaleX, float AScaleY,
    float ARotationDeg, float AOriginX, float AOriginY, bool AOriginXIsPercent, bool AOriginYIsPercent, float ASkewXDeg,
    float ASkewYDeg);
TMatrix BuildPaintItemTransformMatrix(const THtmlPaintItem& AItem, const TRectF& ARect);
bool IsIdentityMatrix(const TMatrix& AMatrix);
TMatrix InvertAffineMatrix(const TMatrix& AMatrix);
TMatrix MatrixAboutOrigin(const TMatrix& AMatrix, TPointF AOrigin, const TRectF& ARect);
TRectF TransformRectBounds(const TRectF& ARect, const TMatrix& AMatrix);
TRectF ComputeTransformedVisualBounds(TPointF AOrigin, const TRectF& ARect, const TMatrix& AMatrix, float ABlurRadius);
TRectF ComputePaintItemVisualBounds(const THtmlPaintItem& AItem);
// The visual bounds of an item whose box, tokens, cells and rows together span AContent
// (the rest of ComputePaintItemVisualBounds: nested content, outsets, transform).
TRectF PaintItemVisualBoundsOver(const THtmlPaintItem& AItem, TRectF AContent);
// Whether PaintItemVisualBoundsOver gives AItem its content as it is: no nested overflow,
// outset or transform.
bool VisualBoundsAreBoxUnion(const THtmlPaintItem& AItem);
TRectF GetPaintItemContentRect(const THtmlPaintItem& AItem);
// The content box of the item as if its box were ARect.
TRectF GetPaintItemContentRect(const THtmlPaintItem& AItem, const TRectF& ARect);
bool PointInRoundedRect(TPointF APoint, const TRectF& ARect, float ARadius);

}
