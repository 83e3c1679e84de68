#include "velRibbon/Ribbon/Ribbon.h"

namespace velRibbon {

TVelRibbon* NearestRibbon(const QWidget* AControl)
{
    for (QWidget* parent = AControl ? AControl->parentWidget() : nullptr; parent; parent = parent->parentWidget())
        if (auto* ribbon = dynamic_cast<TVelRibbon*>(parent))
            return ribbon;
    return nullptr;
}

TVelRibbon* FirstRibbonOfWindow(const QWidget* AControl)
{
    QWidget* window = AControl ? AControl->window() : nullptr;
    if (!window)
        return nullptr;
    if (auto* ribbon = dynamic_cast<TVelRibbon*>(window))
        return ribbon;
    // The ribbon classes carry no meta-object of their own: findChild<TVelRibbon*> would match
    // any widget.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* ribbon = dynamic_cast<TVelRibbon*>(child))
            return ribbon;
    return nullptr;
}

double ColorLuma(TAlphaColor AColor)
{
    return 0.299 * ((AColor >> 16) & 0xFF) + 0.587 * ((AColor >> 8) & 0xFF) + 0.114 * (AColor & 0xFF);
}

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

void TVelRibbon::SetFaceColor(TAlphaColor AValue)
{
    if (FFaceColor == AValue)
        return;
    FFaceColor = AValue;
    update();
}

void TVelRibbon::SetShowQATBelow(bool AValue)
{
    if (FShowQATBelow == AValue)
        return;
    FShowQATBelow = AValue;
    UpdateLayout();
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
