/*
 * Builds the widget frame that item windows share, fills its ribbon and colours the whole.
 * BuildItemWindowFrame comes first; the builder then adds pages, groups and buttons to the frame's
 * ribbon, and PlaceItemRibbon puts it into the column. AddItemStatusBar supplies the last widget
 * that StyleItemWindow needs to bind everything to one styler. The column stacks widgets in the
 * order they are added, so the calls must follow the window from top to bottom. Object names given
 * at creation are the keys by which captions are set later.
 */
#include "UI/Views/ItemWindowStyle.h"

#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Ribbon/Styler.h"
#include "velRibbon/Window/RibbonLayout.h"
#include "velRibbon/Window/StatusBar.h"

#include <QVBoxLayout>

namespace Velmora::UI {

velRibbon::TVelRibbonPage* TVelItemRibbonBuilder::Page(const char* AName, int ATabIndex)
{
    auto* result = new velRibbon::TVelRibbonPage(FRibbon);
    result->setObjectName(QString::fromLatin1(AName));
    result->SetTabIndex(ATabIndex);
    // The lists are references to the caller's vectors, so they must outlive the builder; they
    // hold plain pointers and delete nothing.
    FPages.push_back(result);
    return result;
}

velRibbon::TVelRibbonGroup* TVelItemRibbonBuilder::Group(velRibbon::TVelRibbonPage* APage, const char* AName)
{
    auto* result = new velRibbon::TVelRibbonGroup(APage);
    result->setObjectName(QString::fromLatin1(AName));
    FGroups.push_back(result);
    return result;
}

velRibbon::TVelRibbonButton* TVelItemRibbonBuilder::Button(velRibbon::TVelRibbonGroup* AGroup, const char* AName,
    const char* AGlyph, bool ALarge, std::function<void()> AClick)
{
    auto* result = new velRibbon::TVelRibbonButton(AGroup);
    result->setObjectName(QString::fromLatin1(AName));
    result->SetLayout(ALarge ? velRibbon::blLarge : velRibbon::blSmall);
    result->SetGlyph(QString::fromLatin1(AGlyph));
    // Calling an empty std::function throws, so the handler is set only when there is something to
    // call. The wrapper drops the button argument.
    if (AClick)
        result->OnClick = [AClick = std::move(AClick)](velRibbon::TVelRibbonButton*) { AClick(); };
    FButtons.push_back(result);
    return result;
}

TVelItemWindowFrame BuildItemWindowFrame(QWidget* AWindow, uint32_t AHeaderTextColor)
{
    TVelItemWindowFrame result;
    auto* outer = new QVBoxLayout(AWindow);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    result.Layout = new velRibbon::TVelRibbonLayout(AWindow);
    result.Layout->setObjectName(QStringLiteral("RibbonLayout"));
    result.Layout->SetBorderColor(0xFFD0D0D0);
    result.Layout->SetResizeBorderThickness(6);
    result.Layout->SetSurfaceColor(0xFFFFFFFF);
    outer->addWidget(result.Layout);
    result.Column = new QVBoxLayout(result.Layout);
    // The margin keeps the column's widgets off the outermost pixel on each side, where the border
    // of the layout shows.
    result.Column->setContentsMargins(1, 1, 1, 1);
    result.Column->setSpacing(0);

    // The ribbon is a child of the layout but not yet in the column; PlaceItemRibbon adds it once
    // it has its pages.
    result.Ribbon = new velRibbon::TVelRibbon(result.Layout);
    result.Ribbon->setObjectName(QStringLiteral("Ribbon"));
    result.Ribbon->SetAppButtonVisible(false);
    result.Ribbon->SetCaptionHeight(30);
    result.Ribbon->SetHeaderTextColor(AHeaderTextColor);
    result.Ribbon->SetShowWindowButtons(true);
    result.Ribbon->SetHelpButtonVisible(false);
    result.Ribbon->SetStyle(velRibbon::vrsStyle2026White);
    result.Ribbon->SetUseAsFormCaption(true);
    result.Ribbon->SetUseStyleGlyphColors(true);
    return result;
}

void PlaceItemRibbon(const TVelItemWindowFrame& AFrame)
{
    AFrame.Ribbon->RefreshPages();
    AFrame.Ribbon->SetActivePageIndex(0);
    // Read after the refresh and the page change, so the height is that of the filled ribbon. It
    // is fixed from here on: content added later does not make the ribbon taller.
    AFrame.Ribbon->setFixedHeight(AFrame.Ribbon->height());
    AFrame.Column->addWidget(AFrame.Ribbon);
}

velRibbon::TVelRibbonStatusBar* AddItemStatusBar(const TVelItemWindowFrame& AFrame)
{
    auto* result = new velRibbon::TVelRibbonStatusBar(AFrame.Layout);
    result->setObjectName(QStringLiteral("StatusBar"));
    result->SetRibbon(AFrame.Ribbon);
    // Appended at the end of the column, so the window's content has to be added before this call.
    AFrame.Column->addWidget(result);
    return result;
}

velRibbon::TVelRibbonButton* FindItemRibbonButton(
    const std::vector<velRibbon::TVelRibbonButton*>& AButtons, const char* AName)
{
    // The comparison is case-sensitive, and with duplicate names the first button in list order
    // wins.
    for (velRibbon::TVelRibbonButton* each : AButtons)
        if (each->objectName() == QLatin1String(AName))
            return each;
    return nullptr;
}

void SetItemRibbonText(const std::vector<velRibbon::TVelRibbonPage*>& APages,
    const std::vector<velRibbon::TVelRibbonGroup*>& AGroups, const std::vector<velRibbon::TVelRibbonButton*>& AButtons,
    const char* AName, const QString& AText)
{
    // Only the first button of that name gets the text, while the loops below set every page and
    // group that bears it. A name found nowhere changes nothing.
    if (velRibbon::TVelRibbonButton* button = FindItemRibbonButton(AButtons, AName)) {
        button->SetCaption(AText);
        button->SetHint(AText);
    }
    for (velRibbon::TVelRibbonPage* each : APages)
        if (each->objectName() == QLatin1String(AName))
            each->SetCaption(AText);
    for (velRibbon::TVelRibbonGroup* each : AGroups)
        if (each->objectName() == QLatin1String(AName))
            each->SetCaption(AText);
}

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
    // The layout and the status bar are used without a null check, so both must exist before this
    // call.
    ALayout->SetRibbon(ARibbon);
    ALayout->SetStyleManager(styler);
    AStatusBar->SetStyleManager(styler);
    return styler;
}

}
