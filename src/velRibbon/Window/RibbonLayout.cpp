/*
 * Paints the window's background and border and keeps eight resize handles laid along its edges.
 * Changes to size, thickness, resizing or children all lead to PlaceResizeHandles, which
 * recomputes every handle from scratch. Colours come from the fields while a styler is attached,
 * otherwise from the ribbon found by EffectiveRibbon, and from the fields again when there is no
 * ribbon.
 */
#include "velRibbon/Window/RibbonLayout.h"

#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Styler.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtCore/QChildEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace velRibbon {

TVelRibbonLayout::TVelRibbonLayout(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("RibbonLayout"));
    // This order must match the rectangles in PlaceResizeHandles, which pairs handle and rectangle
    // by index.
    const TVelRibbonResizeEdge edges[8] = { vreLeft, vreTop, vreRight, vreBottom, vreTopLeft, vreTopRight, vreBottomLeft, vreBottomRight };
    for (size_t i = 0; i < FHandles.size(); ++i) {
        FHandles[i] = new TVelRibbonResizeHandle(this);
        FHandles[i]->SetResizeEdge(edges[i]);
        FHandles[i]->hide();
    }
    PlaceResizeHandles();
}

TVelRibbonLayout::~TVelRibbonLayout()
{
    SetStyleManager(nullptr);
    // Handles placed on the form die with it.
}

TVelRibbon* TVelRibbonLayout::Ribbon() const { return FRibbon.data(); }

void TVelRibbonLayout::SetSurfaceColor(TAlphaColor AValue)
{
    if (FSurfaceColor == AValue)
        return;
    FSurfaceColor = AValue;
    update();
}

void TVelRibbonLayout::SetBorderColor(TAlphaColor AValue)
{
    if (FBorderColor == AValue)
        return;
    FBorderColor = AValue;
    update();
}

void TVelRibbonLayout::SetEnableFormResize(bool AValue)
{
    if (FEnableFormResize == AValue)
        return;
    FEnableFormResize = AValue;
    PlaceResizeHandles();
}

void TVelRibbonLayout::SetResizeBorderThickness(float AValue)
{
    if (std::fabs(AValue - FResizeBorderThickness) < 0.01f)
        return;
    // Thinner borders are raised to 3, so a request for 1 is stored as 3.
    FResizeBorderThickness = std::max(3.0f, AValue);
    PlaceResizeHandles();
}

void TVelRibbonLayout::SetRibbon(TVelRibbon* AValue)
{
    if (FRibbon.data() == AValue)
        return;
    FRibbon = AValue;
    FStyleLink.AdoptRibbonStyler(AValue);
    update();
}

void TVelRibbonLayout::SetStyleManager(QObject* AValue)
{
    // Clearing the styler needs its own repaint, since paintEvent may then switch from the fields
    // to the ribbon's colours.
    if (FStyleLink.SetStyleManager(AValue) && AValue == nullptr)
        update();
}

TVelRibbon* TVelRibbonLayout::EffectiveRibbon() const
{
    // A ribbon set explicitly wins; once it is destroyed the guarded pointer is null and the
    // window is searched instead.
    if (FRibbon)
        return FRibbon.data();
    return FirstRibbonOfWindow(this);
}

void TVelRibbonLayout::ApplyStyleManagerValues(QObject* AStyleManager)
{
    // Null or an object of another class leaves the colours as they are.
    auto* styler = dynamic_cast<TVelRibbonStyler*>(AStyleManager);
    if (styler == nullptr)
        return;
    FSurfaceColor = styler->Values().Ribbon.SurfaceColor;
    FBorderColor = styler->Values().Ribbon.BorderColor;
    update();
}

void TVelRibbonLayout::PlaceResizeHandles()
{
    // FPlacing stops a nested run if moving the handles leads back here. The null test covers the
    // constructor, where childEvent can arrive before all eight handles exist.
    if (FPlacing || std::any_of(FHandles.begin(), FHandles.end(), [](auto* AHandle) { return AHandle == nullptr; }))
        return;
    FPlacing = true;
    QWidget* form = ParentFormOf(this);
    const bool shown = FEnableFormResize && CanResizeBorderlessForm(form);
    // The handles sit on the form when there is one, so they follow the window's edges even if
    // this control does not fill it.
    QWidget* parent = form != nullptr && form != this ? form : this;
    const int W = parent->width(), H = parent->height();
    const int t = static_cast<int>(std::lround(FResizeBorderThickness));
    // Corners are 3 larger than the border and at least 10: a thickness of 6 gives 10, one of 8
    // gives 11.
    const int c = static_cast<int>(std::lround(std::max(FResizeBorderThickness + 3.0, 10.0)));
    const QRect bounds[8] = { { 0, 0, t, H }, { 0, 0, W, t }, { std::max(0, W - t), 0, t, H }, { 0, std::max(0, H - t), W, t },
        { 0, 0, c, c }, { std::max(0, W - c), 0, c, c }, { 0, std::max(0, H - c), c, c },
        { std::max(0, W - c), std::max(0, H - c), c, c } };
    for (size_t i = 0; i < FHandles.size(); ++i) {
        TVelRibbonResizeHandle* handle = FHandles[i];
        // Changing the parent hides a widget and moves it to the new parent's origin, so geometry
        // and visibility must be set afterwards.
        if (handle->parentWidget() != parent)
            handle->setParent(parent);
        handle->setGeometry(bounds[i]);
        handle->setVisible(shown);
    }
    // The corners above the edges.
    for (TVelRibbonResizeHandle* handle : FHandles)
        handle->raise();
    FPlacing = false;
}

void TVelRibbonLayout::resizeEvent(QResizeEvent*) { PlaceResizeHandles(); }

void TVelRibbonLayout::childEvent(QChildEvent* AEvent)
{
    QWidget::childEvent(AEvent);
    // A new child lands on top of its siblings and could cover the handles; placing them again
    // raises them. The handles' own arrival is left out.
    if (AEvent->added() && std::find(FHandles.begin(), FHandles.end(), AEvent->child()) == FHandles.end())
        PlaceResizeHandles();
}

void TVelRibbonLayout::paintEvent(QPaintEvent*)
{
    TAlphaColor surface = FSurfaceColor, border = FBorderColor;
    if (!FStyleLink.StyleManager())
        if (TVelRibbon* ribbon = EffectiveRibbon()) {
            surface = ribbon->SurfaceColor();
            border = ribbon->BorderColor();
        }
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(surface));
    painter.setPen(QPen(QColor::fromRgba(border), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // The half-pixel inset runs the pen through the centres of the outermost pixels: at width 800
    // from 0.5 to 799.5. The lower limit keeps the rectangle from turning inside out at size zero.
    painter.drawRect(QRectF(QPointF(0.5, 0.5), QPointF(std::max(0.5, width() - 0.5), std::max(0.5, height() - 0.5))));
}

}
