#include "UI/Views/ItemWindowStyle.h"

#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Styler.h"
#include "velRibbon/Window/RibbonLayout.h"
#include "velRibbon/Window/StatusBar.h"

namespace Velmora::UI {

velRibbon::TVelRibbonStyler* StyleItemWindow(QWidget* AWindow, velRibbon::TVelRibbonLayout* ALayout,
    velRibbon::TVelRibbon* ARibbon, velRibbon::TVelRibbonStatusBar* AStatusBar, uint32_t AHeaderColor)
{
    auto* styler = new velRibbon::TVelRibbonStyler(AWindow);
    styler->setObjectName(QStringLiteral("RibbonStyler"));
    styler->SetStyle(velRibbon::vrsStyle2026White);
    using C = velRibbon::TVelRibbonStyleColors;
    styler->SetColor(&C::ButtonAccentColor, 0xFF2B579A);
    styler->SetColor(&C::BorderColor, 0xFFD0D0D0);
    for (auto field : { &C::HeaderColor, &C::QATColor })
        styler->SetColor(field, AHeaderColor);
    styler->SetColor(&C::SurfaceColor, 0xFFFFFFFF);
    styler->SetRibbon(ARibbon);
    ALayout->SetRibbon(ARibbon);
    ALayout->SetStyleManager(styler);
    AStatusBar->SetStyleManager(styler);
    return styler;
}

}
