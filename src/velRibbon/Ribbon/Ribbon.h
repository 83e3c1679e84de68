#pragma once

// TVelRibbon: the command surface at the top of a ribbon window. This holds its style and
// colours, which every control of the suite reads from the nearest ribbon, and its look
// (classic or single row).

#include "velRibbon/Ribbon/RibbonStyle.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtWidgets/QWidget>

namespace velRibbon {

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
    bool FUseStyleGlyphColors = false;
    TVelRibbonMacTheme FMacTheme = rmtSystem;
    TVelRibbonPresentationMode FPresentationMode = rpmAuto;
};

}
