#pragma once

// The drop indicators laid over a site while a panel is dragged: four site buttons near the
// edges, a cross of five group buttons over the group under the pointer, the preview of the
// area the panel would take and the insertion mark of a tab drop. The overlay takes no mouse
// input; the manager feeds it configuration and feedback and asks it for hits.

#include "velDockManager/ManagerBase.h"

#include <QtWidgets/QWidget>

#include <cstdint>

namespace velDockManager {

enum TvelDockIndicatorKind : uint8_t {
    ikNone,
    ikSite,
    ikGroup,
};

struct TvelDockIndicatorHit {
    TvelDockIndicatorKind Kind = ikNone;
    TvelDockPosition Position = dkFloat;
};

TvelDockIndicatorHit NoIndicatorHit();
TvelDockIndicatorHit MakeIndicatorHit(TvelDockIndicatorKind AKind, TvelDockPosition APosition);
// Equal kinds and, unless both are empty, equal positions.
bool SameIndicatorHit(const TvelDockIndicatorHit& A, const TvelDockIndicatorHit& B);

class TvelDockIndicatorOverlay : public QWidget {
public:
    TvelDockIndicatorOverlay(QWidget* AParent, TvelDockManagerBase* AManager);

    // Both setters repaint only when something differs.
    void Configure(bool AHasGroup, const QRectF& AGroupRect, bool AGroupSides, bool AShowSite);
    void SetFeedback(const TvelDockIndicatorHit& AHot, bool AHasPreview, const QRectF& APreview,
        bool AHasInsertMark, const QRectF& AInsertMark);
    // 34 x 34 squares; empty for a combination without a button.
    QRectF ButtonRect(TvelDockIndicatorKind AKind, TvelDockPosition APosition) const;
    // Buttons inflated by 2 px; group buttons win over site buttons.
    TvelDockIndicatorHit HitTestAt(QPointF APoint) const;
    int RepaintRequests() const { return FRepaints; }
    const TvelDockIndicatorHit& Hot() const { return FHot; }
    // Empty when there is none.
    QRectF Preview() const { return FHasPreview ? FPreview : QRectF(); }
    QRectF InsertMark() const { return FHasInsertMark ? FInsertMark : QRectF(); }

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    void Repaint();
    void DrawButton(class QPainter& APainter, TvelDockIndicatorKind AKind, TvelDockPosition APosition);

    TvelDockManagerBase* FManager;
    bool FHasGroup = false;
    QRectF FGroupRect;
    bool FGroupSides = false;
    bool FShowSite = false;
    TvelDockIndicatorHit FHot;
    QRectF FPreview;
    bool FHasPreview = false;
    QRectF FInsertMark;
    bool FHasInsertMark = false;
    int FRepaints = 0;
};

}
