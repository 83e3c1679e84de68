#pragma once

// TVelRibbonLayout: the root control of a ribbon window without a system frame. It fills the
// window, paints its surface and one-pixel border in the colours of the window's styler or
// ribbon, and owns the eight invisible resize handles along the window's edges and corners
// (shown only while the borderless window can be resized, that is, not maximised).

#include "velRibbon/Glyphs/GlyphSvgPreparation.h"
#include "velRibbon/Ribbon/Styler.h"
#include "velRibbon/Ribbon/Types.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <array>

namespace velRibbon {

class TVelRibbon;
class TVelRibbonResizeHandle;

class TVelRibbonLayout : public QWidget, public IVelRibbonStyleClient {
public:
    explicit TVelRibbonLayout(QWidget* AParent = nullptr);
    ~TVelRibbonLayout() override;

    TAlphaColor SurfaceColor() const { return FSurfaceColor; }
    void SetSurfaceColor(TAlphaColor AValue);
    TAlphaColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TAlphaColor AValue);
    bool EnableFormResize() const { return FEnableFormResize; }
    void SetEnableFormResize(bool AValue);
    float ResizeBorderThickness() const { return FResizeBorderThickness; }
    void SetResizeBorderThickness(float AValue);
    TVelRibbon* Ribbon() const;
    void SetRibbon(TVelRibbon* AValue);
    QObject* StyleManager() const { return FStyleLink.StyleManager(); }
    void SetStyleManager(QObject* AValue);
    TVelRibbon* EffectiveRibbon() const;

    void ApplyStyleManagerValues(QObject* AStyleManager) override;
    // Places the handles again after the window was maximised, restored or resized.
    void RefreshWindowState() { PlaceResizeHandles(); }
    // Left, top, right, bottom, top-left, top-right, bottom-left, bottom-right.
    const std::array<TVelRibbonResizeHandle*, 8>& ResizeHandles() const { return FHandles; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void childEvent(QChildEvent* AEvent) override;

private:
    void PlaceResizeHandles();

    TAlphaColor FSurfaceColor = 0xFFFFFFFF;
    TAlphaColor FBorderColor = 0xFFD5DDE7;
    bool FEnableFormResize = true;
    float FResizeBorderThickness = 6;
    QPointer<TVelRibbon> FRibbon;
    TVelRibbonStyleLink FStyleLink { this };
    std::array<TVelRibbonResizeHandle*, 8> FHandles {};
    bool FPlacing = false;
};

}
