#include "velRibbon/Ribbon/Ribbon.h"

namespace velRibbon {

TVelRibbon::TVelRibbon(QWidget* AParent) : QWidget(AParent)
{
    ApplyStylePreset(vrsStyle2026White);
}

void TVelRibbon::ApplyStylePreset(TVelRibbonStyle AStyle)
{
    FStyle = AStyle;
    RibbonStylePreset(AStyle, FColors);
    update();
}

void TVelRibbon::SetStyle(TVelRibbonStyle AValue)
{
    // A named style applies its preset again, also when it is current (custom colours go);
    // a change to the custom style keeps the colours.
    if (AValue == vrsCustom) {
        if (FStyle == vrsCustom)
            return;
        FStyle = vrsCustom;
        update();
        return;
    }
    ApplyStylePreset(AValue);
}

void TVelRibbon::SetColor(TAlphaColor TVelRibbonStyleColors::*AColor, TAlphaColor AValue)
{
    if (FColors.*AColor == AValue)
        return;
    FColors.*AColor = AValue;
    update();
}

void TVelRibbon::SetUseStyleGlyphColors(bool AValue)
{
    if (FUseStyleGlyphColors == AValue)
        return;
    FUseStyleGlyphColors = AValue;
    update();
}

void TVelRibbon::SetMacTheme(TVelRibbonMacTheme AValue)
{
    if (FMacTheme == AValue)
        return;
    FMacTheme = AValue;
    update();
}

void TVelRibbon::SetPresentationMode(TVelRibbonPresentationMode AValue)
{
    if (FPresentationMode == AValue)
        return;
    FPresentationMode = AValue;
    UpdateLayout();
}

void TVelRibbon::ApplyStyleManagerValues(QObject*)
{
    // Only a ribbon styler hands values over; nothing else is taken.
}

void TVelRibbon::UpdateLayout()
{
    update();
}

}
