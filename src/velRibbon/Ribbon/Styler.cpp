/*
 * Holds the colour values in force, keeps an edited copy for each named style, and pushes changes
 * to the controls that use them. The setters follow one path: compare, store in FValues, save
 * under the current style where the value belongs to the palette, then notify. Clients receive the
 * styler itself and read the values from it, so values must be in place before a notification goes
 * out. The link at the end ties a control to a styler and relies on registration ignoring
 * duplicates.
 */
#include "velRibbon/Ribbon/Styler.h"

#include "velRibbon/Ribbon/Ribbon.h"

#include <algorithm>
#include <cmath>

namespace velRibbon {

TVelRibbonStylePalette BuiltInStylePalette(TVelRibbonStyle AStyle)
{
    TVelRibbonStylePalette palette{};
    // vrsCustom has no preset, so it takes White's ribbon colours here and White's status bar
    // colours from the default branch below; the two fallbacks have to stay in step.
    if (!RibbonStylePreset(AStyle, palette.Ribbon) || AStyle == vrsCustom)
        RibbonStylePreset(vrsStyle2026White, palette.Ribbon);
    switch (AStyle) {
    case vrsStyle2026Gray:
        palette.StatusBarAccentColor = 0xFF6B8AA1;
        palette.StatusBarBorderColor = 0xFFC9D0D8;
        palette.StatusBarColor = 0xFFE9EDF1;
        palette.StatusBarTopBorderColor = 0xFF6B8AA1;
        break;
    case vrsStyle2026Black:
        palette.StatusBarAccentColor = 0xFFF0B84B;
        palette.StatusBarBorderColor = 0xFF52565B;
        palette.StatusBarColor = 0xFF25282C;
        palette.StatusBarTopBorderColor = 0xFFF0B84B;
        break;
    case vrsStyle2026Pink:
        palette.StatusBarAccentColor = 0xFFE25598;
        palette.StatusBarBorderColor = 0xFFE8C7D6;
        palette.StatusBarColor = 0xFFFFF4F8;
        palette.StatusBarTopBorderColor = 0xFFE25598;
        break;
    default:
        palette.StatusBarAccentColor = 0xFF2A6FD6;
        palette.StatusBarBorderColor = 0xFFD5DDE7;
        palette.StatusBarColor = 0xFFF6F8FB;
        palette.StatusBarTopBorderColor = 0xFF2A6FD6;
        break;
    }
    palette.StatusBarTopBorderThickness = 1;
    return palette;
}

TVelRibbonStyler::TVelRibbonStyler(QObject* AOwner) : QObject(AOwner)
{
    // Matches the initial FStyle. Nothing is marked as stored yet, so this loads the built-in
    // White palette.
    ApplyPreset(vrsStyle2026White);
}

// A palette saved earlier in the run wins over the built-in one. FStored and FValid are indexed by
// the enum value, so a new style needs both arrays enlarged.
TVelRibbonStylePalette TVelRibbonStyler::PaletteForStyle(TVelRibbonStyle AStyle) const
{
    if (AStyle != vrsCustom && FValid[AStyle])
        return FStored[AStyle];
    return BuiltInStylePalette(AStyle);
}

void TVelRibbonStyler::LoadPalette(const TVelRibbonStylePalette& APalette)
{
    FValues = APalette;
    // The face colour is not part of the palette: loading any palette sets it back to 0, and it is
    // not saved with the style.
    FFaceColor = 0;
}

void TVelRibbonStyler::SavePalette()
{
    // Custom values have no slot; they live only in FValues and are lost once a named style is
    // loaded.
    if (FStyle == vrsCustom)
        return;
    FStored[FStyle] = FValues;
    FValid[FStyle] = true;
}

// Replaces the values without changing FStyle and without notifying. A later save files them under
// the style still selected, so SetStyle sets FStyle first.
void TVelRibbonStyler::ApplyPreset(TVelRibbonStyle AStyle)
{
    LoadPalette(PaletteForStyle(AStyle));
}

void TVelRibbonStyler::SetStyle(TVelRibbonStyle AValue)
{
    if (FStyle == AValue)
        return;
    // Must run before FStyle changes and the new palette overwrites FValues, or the old style's
    // values would be lost or filed under the new style. Switching to vrsCustom loads nothing, so
    // the colours on show become the starting point for custom edits.
    SavePalette();
    FStyle = AValue;
    if (AValue != vrsCustom)
        ApplyPreset(AValue);
    NotifyClients();
}

void TVelRibbonStyler::SetRibbon(TVelRibbon* AValue)
{
    // Compares with the guarded pointer, not FRibbon: once a ribbon is destroyed this reads as
    // null, so a new ribbon at the same address is still accepted.
    if (Ribbon() == AValue)
        return;
    FRibbon = AValue;
    FRibbonGuard = AValue;
    if (AValue)
        NotifyClient(AValue);
}

void TVelRibbonStyler::SetColor(TAlphaColor TVelRibbonStyleColors::*AColor, TAlphaColor AValue)
{
    if (FValues.Ribbon.*AColor == AValue)
        return;
    FValues.Ribbon.*AColor = AValue;
    SavePalette();
    NotifyClients();
}

void TVelRibbonStyler::SetStatusBarColor(TAlphaColor TVelRibbonStylePalette::*AColor, TAlphaColor AValue)
{
    if (FValues.*AColor == AValue)
        return;
    FValues.*AColor = AValue;
    SavePalette();
    NotifyClients();
}

void TVelRibbonStyler::SetStatusBarTopBorderThickness(float AValue)
{
    // Differences under 0.01 count as no change, so rounding noise does not trigger a round of
    // notifications.
    if (std::fabs(AValue - FValues.StatusBarTopBorderThickness) < 0.01f)
        return;
    FValues.StatusBarTopBorderThickness = std::max(0.0f, AValue);
    SavePalette();
    NotifyClients();
}

void TVelRibbonStyler::SetFaceColor(TAlphaColor AValue)
{
    if (FFaceColor == AValue)
        return;
    FFaceColor = AValue;
    NotifyClients();
}

void TVelRibbonStyler::RegisterClient(QObject* AClient)
{
    // The null test comes first because entries of destroyed clients also read as null. A client
    // already in the list is not notified again; a new one gets the current values at once.
    if (!AClient || std::find(FClients.begin(), FClients.end(), AClient) != FClients.end())
        return;
    FClients.emplace_back(AClient);
    NotifyClient(AClient);
}

void TVelRibbonStyler::UnregisterClient(QObject* AClient)
{
    if (!AClient)
        return;
    FClients.erase(std::remove(FClients.begin(), FClients.end(), AClient), FClients.end());
}

void TVelRibbonStyler::Loaded()
{
    SavePalette();
    NotifyClients();
}

void TVelRibbonStyler::NotifyClient(QObject* AClient)
{
    // An object that does not implement the client interface may be registered; it is simply
    // passed over here.
    if (auto* client = dynamic_cast<IVelRibbonStyleClient*>(AClient))
        client->ApplyStyleManagerValues(this);
}

void TVelRibbonStyler::NotifyClients()
{
    TVelRibbon* ribbon = Ribbon();
    if (ribbon)
        NotifyClient(ribbon);
    // Runs backwards so that erasing a destroyed client does not shift entries still to be
    // visited. With three clients and the middle one gone, index 2 is notified, 1 erased, 0
    // notified.
    for (std::size_t i = FClients.size(); i-- > 0;) {
        if (!FClients[i]) {
            FClients.erase(FClients.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The ribbon was served above, so it is skipped if it also registered itself as a client.
        if (FClients[i] != static_cast<QObject*>(ribbon))
            NotifyClient(FClients[i]);
    }
}

bool TVelRibbonStyleLink::SetStyleManager(QObject* AValue)
{
    if (FStyleManager.data() == AValue)
        return false;
    // The old styler must let go of the client before the pointer is replaced, or it would go on
    // pushing its colours to the control.
    if (auto* styler = dynamic_cast<TVelRibbonStyler*>(FStyleManager.data()))
        styler->UnregisterClient(FClient);
    FStyleManager = AValue;
    Connect();
    return true;
}

void TVelRibbonStyleLink::AdoptRibbonStyler(const TVelRibbon* ARibbon)
{
    // A style manager already set is kept, and a ribbon's manager that is not a TVelRibbonStyler
    // is not adopted. Connecting again afterwards is harmless, since the styler ignores a client
    // it already has.
    if (!FStyleManager && ARibbon != nullptr && dynamic_cast<TVelRibbonStyler*>(ARibbon->StyleManager()) != nullptr)
        FStyleManager = ARibbon->StyleManager();
    Connect();
}

void TVelRibbonStyleLink::Connect()
{
    if (auto* styler = dynamic_cast<TVelRibbonStyler*>(FStyleManager.data()))
        styler->RegisterClient(FClient);
}

}
