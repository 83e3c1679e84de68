#pragma once

// TVelRibbon: the command surface at the top of a ribbon window. This holds its style and
// colours, which every control of the suite reads from the nearest ribbon, and its look
// (classic or single row).

#include "velRibbon/Ribbon/RibbonStyle.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtWidgets/QWidget>

namespace velRibbon {

class TVelRibbon;

// The nearest ribbon among a control's parents, or none.
TVelRibbon* NearestRibbon(const QWidget* AControl);
// The first ribbon the control's window holds (the window itself when it is one), or none.
TVelRibbon* FirstRibbonOfWindow(const QWidget* AControl);
// Luma on the 0 to 255 scale: 0.299 R + 0.587 G + 0.114 B.
double ColorLuma(TAlphaColor AColor);

class TVelRibbon : public QWidget, public IVelRibbonStyleClient, public IVelRibbonLayoutClient {
public:
    explicit TVelRibbon(QWidget* AParent = nullptr);

    TVelRibbonStyle Style() const { return FStyle; }
    void SetStyle(TVelRibbonStyle AValue);
    void ApplyStylePreset(TVelRibbonStyle AStyle);
    const TVelRibbonStyleColors& Colors() const { return FColors; }
    // Sets one colour (a member pointer into the colour record); repaints on a change.
    void SetColor(TAlphaColor TVelRibbonStyleColors::*AColor, TAlphaColor AValue);

    TAlphaColor ButtonAccentColor() const { return FColors.ButtonAccentColor; }
    TAlphaColor BorderColor() const { return FColors.BorderColor; }
    TAlphaColor ButtonCheckedColor() const { return FColors.ButtonCheckedColor; }
    TAlphaColor ButtonColor() const { return FColors.ButtonColor; }
    TAlphaColor ButtonHotColor() const { return FColors.ButtonHotColor; }
    TAlphaColor ButtonPressedColor() const { return FColors.ButtonPressedColor; }
    TAlphaColor GlyphColor() const { return FColors.GlyphColor; }
    TAlphaColor MutedTextColor() const { return FColors.MutedTextColor; }
    TAlphaColor QATButtonAccentColor() const { return FColors.QATButtonAccentColor; }
    TAlphaColor QATButtonColor() const { return FColors.QATButtonColor; }
    TAlphaColor QATButtonCheckedColor() const { return FColors.QATButtonCheckedColor; }
    TAlphaColor QATButtonHotColor() const { return FColors.QATButtonHotColor; }
    TAlphaColor QATButtonPressedColor() const { return FColors.QATButtonPressedColor; }
    TAlphaColor QATBorderColor() const { return FColors.QATBorderColor; }
    TAlphaColor TextColor() const { return FColors.TextColor; }

    TAlphaColor HeaderColor() const { return FColors.HeaderColor; }
    TAlphaColor QATColor() const { return FColors.QATColor; }
    TAlphaColor SurfaceColor() const { return FColors.SurfaceColor; }
    // 0: the surface colour is the face.
    TAlphaColor FaceColor() const { return FFaceColor; }
    void SetFaceColor(TAlphaColor AValue);
    TAlphaColor EffectiveFaceColor() const { return FFaceColor != 0 ? FFaceColor : FColors.SurfaceColor; }
    bool ShowQATBelow() const { return FShowQATBelow; }
    void SetShowQATBelow(bool AValue);

    bool UseStyleGlyphColors() const { return FUseStyleGlyphColors; }
    void SetUseStyleGlyphColors(bool AValue);
    TVelRibbonMacTheme MacTheme() const { return FMacTheme; }
    void SetMacTheme(TVelRibbonMacTheme AValue);
    TVelRibbonPresentationMode PresentationMode() const { return FPresentationMode; }
    void SetPresentationMode(TVelRibbonPresentationMode AValue);
    TVelRibbonPresentationMode EffectivePresentationMode() const { return ResolvePresentationMode(FPresentationMode); }

    void ApplyStyleManagerValues(QObject* AStyleManager) override;
    void UpdateLayout() override;

private:
    TVelRibbonStyle FStyle = vrsStyle2026White;
    TVelRibbonStyleColors FColors = DefaultRibbonColors();
    TAlphaColor FFaceColor = 0;
    bool FShowQATBelow = false;
    bool FUseStyleGlyphColors = false;
    TVelRibbonMacTheme FMacTheme = rmtSystem;
    TVelRibbonPresentationMode FPresentationMode = rpmAuto;
};

}
