#pragma once

// TVelRibbonStyler: one colour scheme for a window, pushed to its ribbon first and then to the
// other controls registered with it (window layout, status bar). It keeps one palette per
// named style, so a colour edited while a style is selected comes back when the style is
// chosen again later in the run.

#include "velRibbon/Ribbon/RibbonStyle.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <array>
#include <vector>

namespace velRibbon {

class TVelRibbon;

struct TVelRibbonStylePalette {
    TVelRibbonStyleColors Ribbon;  // the sixteen button and bar colours, surface and text
    TAlphaColor StatusBarAccentColor;
    TAlphaColor StatusBarBorderColor;
    TAlphaColor StatusBarColor;
    TAlphaColor StatusBarTopBorderColor;
    float StatusBarTopBorderThickness;
    bool operator==(const TVelRibbonStylePalette&) const = default;
};

// The built-in palette of a style (White for any style without one of its own).
TVelRibbonStylePalette BuiltInStylePalette(TVelRibbonStyle AStyle);

// The link of a window control (window layout, status bar) to the window's styler: adopts the
// styler of the ribbon it is given and registers and unregisters the control with it.
class TVelRibbonStyleLink {
public:
    explicit TVelRibbonStyleLink(QObject* AClient) : FClient(AClient) {}
    QObject* StyleManager() const { return FStyleManager; }
    // Unregisters from the old styler and registers with the new one; false when unchanged.
    bool SetStyleManager(QObject* AValue);
    // Takes ARibbon's styler when the link has no style manager yet, then connects.
    void AdoptRibbonStyler(const TVelRibbon* ARibbon);
    void Connect();

private:
    QObject* FClient;
    QPointer<QObject> FStyleManager;
};

class TVelRibbonStyler : public QObject {
public:
    explicit TVelRibbonStyler(QObject* AOwner = nullptr);

    TVelRibbonStyle Style() const { return FStyle; }
    void SetStyle(TVelRibbonStyle AValue);
    TVelRibbon* Ribbon() const { return FRibbonGuard ? FRibbon : nullptr; }
    void SetRibbon(TVelRibbon* AValue);
    const TVelRibbonStylePalette& Values() const { return FValues; }
    // One ribbon colour (a member of the colour record); notifies on a change.
    void SetColor(TAlphaColor TVelRibbonStyleColors::*AColor, TAlphaColor AValue);
    TAlphaColor Color(TAlphaColor TVelRibbonStyleColors::*AColor) const { return FValues.Ribbon.*AColor; }
    void SetStatusBarColor(TAlphaColor TVelRibbonStylePalette::*AColor, TAlphaColor AValue);
    void SetStatusBarTopBorderThickness(float AValue);
    TAlphaColor FaceColor() const { return FFaceColor; }
    void SetFaceColor(TAlphaColor AValue);

    void ApplyPreset(TVelRibbonStyle AStyle);
    void RegisterClient(QObject* AClient);
    void UnregisterClient(QObject* AClient);
    // After a window description filled the properties: store and hand them out once.
    void Loaded();
    // For tests: whether a style's stored palette is set.
    bool PaletteValid(TVelRibbonStyle AStyle) const { return FValid[AStyle]; }

private:
    TVelRibbonStylePalette PaletteForStyle(TVelRibbonStyle AStyle) const;
    void LoadPalette(const TVelRibbonStylePalette& APalette);
    void SavePalette();
    void NotifyClient(QObject* AClient);
    void NotifyClients();

    TVelRibbonStyle FStyle = vrsStyle2026White;
    TVelRibbon* FRibbon = nullptr;
    QPointer<QObject> FRibbonGuard;  // drops the ribbon when it goes
    TVelRibbonStylePalette FValues{};
    TAlphaColor FFaceColor = 0;
    std::array<TVelRibbonStylePalette, 5> FStored{};
    std::array<bool, 5> FValid{};
    std::vector<QPointer<QObject>> FClients;
};

}
