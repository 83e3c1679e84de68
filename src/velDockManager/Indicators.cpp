/*
 * Lays out, hit-tests and paints the drop buttons over a site. Configure sets which buttons exist
 * and where the group lies, SetFeedback sets the hot button, the preview and the insertion mark,
 * and both store state that paintEvent draws later. ButtonRect is the one source of button
 * geometry: HitTestAt and DrawButton both go through it, so what is drawn and what is hit stay
 * together. Rectangles and points are in the overlay's own coordinates.
 */
#include "velDockManager/Indicators.h"

#include "velDockManager/Theme.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace velDockManager {

namespace {

constexpr double KHalf = 17;      // half a button's side
constexpr double KEdgeCentre = 27; // a site button's centre from its edge: 10 px gap
constexpr double KGroupStep = 39;  // between group button centres: 5 px gaps
// Added on each side for hit testing; since group buttons are 5 px apart, 1 px still separates
// their enlarged areas.
constexpr double KHitSlack = 2;

constexpr TvelDockPosition KEdges[] = {dkLeft, dkTop, dkRight, dkBottom};

QColor Colour(QRgb AColor)
{
    return QColor::fromRgba(AColor);
}

void FillRounded(QPainter& APainter, const QRectF& ARect, double ARadius, QRgb AColor)
{
    QPainterPath path;
    path.addRoundedRect(ARect, ARadius, ARadius);
    APainter.fillPath(path, Colour(AColor));
}

}

TvelDockIndicatorHit NoIndicatorHit()
{
    return {ikNone, dkFloat};
}

TvelDockIndicatorHit MakeIndicatorHit(TvelDockIndicatorKind AKind, TvelDockPosition APosition)
{
    return {AKind, APosition};
}

// Two hits of kind ikNone are equal whatever their positions, so a differing position alone cannot
// cause a repaint there.
bool SameIndicatorHit(const TvelDockIndicatorHit& A, const TvelDockIndicatorHit& B)
{
    return A.Kind == B.Kind && (A.Kind == ikNone || A.Position == B.Position);
}

TvelDockIndicatorOverlay::TvelDockIndicatorOverlay(QWidget* AParent, TvelDockManagerBase* AManager)
    : QWidget(AParent)
    , FManager(AManager)
    , FHot(NoIndicatorHit())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Counts requests, not paints: Qt may merge several update calls into one paintEvent.
void TvelDockIndicatorOverlay::Repaint()
{
    ++FRepaints;
    update();
}

void TvelDockIndicatorOverlay::Configure(bool AHasGroup, const QRectF& AGroupRect, bool AGroupSides, bool AShowSite)
{
    if (AHasGroup == FHasGroup && AGroupRect == FGroupRect && AGroupSides == FGroupSides && AShowSite == FShowSite)
        return;
    FHasGroup = AHasGroup;
    FGroupRect = AGroupRect;
    FGroupSides = AGroupSides;
    FShowSite = AShowSite;
    Repaint();
}

void TvelDockIndicatorOverlay::SetFeedback(const TvelDockIndicatorHit& AHot, bool AHasPreview, const QRectF& APreview,
    bool AHasInsertMark, const QRectF& AInsertMark)
{
    if (SameIndicatorHit(AHot, FHot) && AHasPreview == FHasPreview && APreview == FPreview
        && AHasInsertMark == FHasInsertMark && AInsertMark == FInsertMark)
        return;
    FHot = AHot;
    FHasPreview = AHasPreview;
    FPreview = APreview;
    FHasInsertMark = AHasInsertMark;
    FInsertMark = AInsertMark;
    Repaint();
}

// Works from the widget's size or the group's centre and does not look at FHasGroup or FShowSite,
// so callers test those first. In an overlay 401 px wide the top site button has its centre at x
// 200.5, rounded to 200, and y 27, which gives a rectangle from (183, 10) to (217, 44).
QRectF TvelDockIndicatorOverlay::ButtonRect(TvelDockIndicatorKind AKind, TvelDockPosition APosition) const
{
    QPointF c;
    const double w = width();
    const double h = height();
    if (AKind == ikSite) {
        switch (APosition) {
        case dkLeft: c = {KEdgeCentre, h / 2}; break;
        case dkTop: c = {w / 2, KEdgeCentre}; break;
        case dkRight: c = {w - KEdgeCentre, h / 2}; break;
        case dkBottom: c = {w / 2, h - KEdgeCentre}; break;
        default: return {};
        }
    } else if (AKind == ikGroup) {
        c = FGroupRect.center();
        switch (APosition) {
        case dkLeft: c.rx() -= KGroupStep; break;
        case dkTop: c.ry() -= KGroupStep; break;
        case dkRight: c.rx() += KGroupStep; break;
        case dkBottom: c.ry() += KGroupStep; break;
        default: break;
        }
    } else {
        return {};
    }
    // Whole centres, with KHalf whole too, put the button's edges on whole coordinates; halves go
    // to the even neighbour in the default rounding mode.
    const double cx = std::nearbyint(c.x());
    const double cy = std::nearbyint(c.y());
    return QRectF(QPointF(cx - KHalf, cy - KHalf), QPointF(cx + KHalf, cy + KHalf));
}

TvelDockIndicatorHit TvelDockIndicatorOverlay::HitTestAt(QPointF APoint) const
{
    auto hits = [&](TvelDockIndicatorKind AKind, TvelDockPosition APosition) {
        return ButtonRect(AKind, APosition).adjusted(-KHitSlack, -KHitSlack, KHitSlack, KHitSlack).contains(APoint);
    };
    // Group buttons are tried first because paintEvent draws them last: where the two kinds
    // overlap, the one on top gets the hit.
    if (FHasGroup && hits(ikGroup, dkCenter))
        return MakeIndicatorHit(ikGroup, dkCenter);
    if (FHasGroup && FGroupSides)
        for (TvelDockPosition side : KEdges)
            if (hits(ikGroup, side))
                return MakeIndicatorHit(ikGroup, side);
    if (FShowSite)
        for (TvelDockPosition side : KEdges)
            if (hits(ikSite, side))
                return MakeIndicatorHit(ikSite, side);
    return NoIndicatorHit();
}

// The order sets the stacking: preview lowest, then insertion mark, site buttons and group
// buttons, so the preview does not cover a button.
void TvelDockIndicatorOverlay::paintEvent(QPaintEvent*)
{
    const TvelDockTheme& theme = FManager->GetTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (FHasPreview) {
        FillRounded(painter, FPreview, 2, theme.PreviewFill());
        painter.setPen(QPen(Colour(theme.Accent()), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(FPreview.adjusted(1, 1, -1, -1), 2, 2);
    }
    if (FHasInsertMark)
        FillRounded(painter, FInsertMark, 1, theme.Accent());
    if (FShowSite)
        for (TvelDockPosition side : KEdges)
            DrawButton(painter, ikSite, side);
    if (FHasGroup) {
        if (FGroupSides)
            for (TvelDockPosition side : KEdges)
                DrawButton(painter, ikGroup, side);
        DrawButton(painter, ikGroup, dkCenter);
    }
}

void TvelDockIndicatorOverlay::DrawButton(QPainter& APainter, TvelDockIndicatorKind AKind, TvelDockPosition APosition)
{
    const TvelDockTheme& theme = FManager->GetTheme();
    const QRectF r = ButtonRect(AKind, APosition);
    if (r.isEmpty())
        return;
    const bool hot = FHot.Kind == AKind && FHot.Position == APosition;
    // A faint black copy 1.5 px lower serves as the shadow, so it must be painted before the
    // button's face.
    FillRounded(APainter, r.translated(0, 1.5), 5, WithAlpha(0xFF000000, 48));
    FillRounded(APainter, r, 5, hot ? BlendColors(theme.IndicatorBackground(), theme.Accent(), 0.22f) : theme.IndicatorBackground());
    APainter.setPen(QPen(Colour(hot ? theme.Accent() : theme.IndicatorBorder()), 1));
    APainter.setBrush(Qt::NoBrush);
    APainter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

    // A small window whose target part is filled.
    const QRectF g = r.adjusted(8, 9, -8, -9);
    APainter.setPen(QPen(Colour(theme.IndicatorGlyph()), 1.5));
    APainter.drawRoundedRect(g, 1.5, 1.5);
    if (AKind == ikGroup && APosition == dkCenter) {
        FillRounded(APainter, g, 1.5, WithAlpha(theme.IndicatorGlyph(), 96));
        QPainterPath tab;
        const QRectF bar(g.left(), g.top(), g.width() * 0.45, 3.5);
        tab.addRoundedRect(bar, 1, 1);
        // The plain rectangle starts 1 px lower and squares the bottom corners, leaving only the
        // top ones round. The call to simplified merges both shapes; under the path's default
        // odd-even rule their overlap would otherwise stay unfilled.
        tab.addRect(QRectF(bar.left(), bar.top() + 1, bar.width(), bar.height() - 1));
        APainter.fillPath(tab.simplified(), Colour(theme.IndicatorGlyph()));
        return;
    }
    // Share of the glyph that is filled. The glyph is 18 x 16 px, so a left site button fills 5.04
    // px of its width and a left group button 9 px.
    const double f = AKind == ikSite ? 0.28 : 0.5;
    QRectF p = g;
    switch (APosition) {
    case dkLeft: p.setRight(g.left() + g.width() * f); break;
    case dkTop: p.setBottom(g.top() + g.height() * f); break;
    case dkRight: p.setLeft(g.right() - g.width() * f); break;
    case dkBottom: p.setTop(g.bottom() - g.height() * f); break;
    default: break;
    }
    FillRounded(APainter, p, 1, theme.IndicatorGlyph());
    if (AKind != ikSite)
        return;
    // An arrow pointing at the button's edge.
    const double cx = g.center().x();
    const double cy = g.center().y();
    APainter.setPen(QPen(Colour(theme.IndicatorGlyph()), 1.5, Qt::SolidLine, Qt::RoundCap));
    auto line = [&](double x1, double y1, double x2, double y2) { APainter.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
    // Each shaft runs from the open side of the glyph towards the filled strip and stops short of
    // it, by 3 px sideways or 2 px vertically; the two barbs start at that tip. For dkLeft,
    // measured from the glyph's left edge, the strip ends at 5.04, so the shaft goes from 15 to
    // 8.04 and the barbs reach back to 11.04.
    switch (APosition) {
    case dkLeft:
        line(g.right() - 3, cy, p.right() + 3, cy);
        line(p.right() + 3, cy, p.right() + 6, cy - 3);
        line(p.right() + 3, cy, p.right() + 6, cy + 3);
        break;
    case dkRight:
        line(g.left() + 3, cy, p.left() - 3, cy);
        line(p.left() - 3, cy, p.left() - 6, cy - 3);
        line(p.left() - 3, cy, p.left() - 6, cy + 3);
        break;
    case dkTop:
        line(cx, g.bottom() - 2, cx, p.bottom() + 2);
        line(cx, p.bottom() + 2, cx - 3, p.bottom() + 5);
        line(cx, p.bottom() + 2, cx + 3, p.bottom() + 5);
        break;
    case dkBottom:
        line(cx, g.top() + 2, cx, p.top() - 2);
        line(cx, p.top() - 2, cx - 3, p.top() - 5);
        line(cx, p.top() - 2, cx + 3, p.top() - 5);
        break;
    default: break;
    }
}

}
