#pragma once

// The compact look's colours and its title-bar adapter. The compact palette gives every control
// painting in the single-row look its eight colours, light or dark. The title-bar adapter keeps
// the title-bar settings the ribbon hands over for that look; the system's own title bar never
// takes over here (NativeChromeActive stays false), so the ribbon draws its own in every look.

#include "velRibbon/Ribbon/Types.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

namespace velRibbon {

struct TVelRibbonCompactPalette {
    TAlphaColor Background;
    TAlphaColor Line;
    TAlphaColor Text;
    TAlphaColor MutedText;
    TAlphaColor Hover;
    TAlphaColor Pressed;
    TAlphaColor Checked;
    TAlphaColor Accent;
    bool operator==(const TVelRibbonCompactPalette&) const = default;
};

// The compact look does not follow a system dark mode: rmtSystem is light.
TVelRibbonMacTheme ResolveCompactTheme(TVelRibbonMacTheme ATheme);
TVelRibbonCompactPalette CompactPaletteFor(TVelRibbonMacTheme ATheme);

// What the compact look's adapters share: switched on while the look is in force, tied to the
// ribbon they serve (their source root), and inactive once that ribbon goes.
class TVelRibbonChromeAdapter : public QObject {
public:
    explicit TVelRibbonChromeAdapter(QObject* AOwner) : QObject(AOwner) {}
    ~TVelRibbonChromeAdapter() override;

    bool Active() const { return FActive; }
    // False detaches; true refreshes, also when already active.
    void SetActive(bool AValue);
    QObject* SourceRoot() const { return FSourceRoot; }
    void SetSourceRoot(QObject* AValue);
    virtual void Refresh() = 0;
    virtual void Detach() = 0;

protected:
    bool FActive = false;

private:
    QPointer<QObject> FSourceRoot;
    QMetaObject::Connection FSourceWatch;
};

class TVelRibbonMacWindow : public TVelRibbonChromeAdapter {
public:
    explicit TVelRibbonMacWindow(QObject* AOwner = nullptr);
    ~TVelRibbonMacWindow() override;

    bool NativeChromeActive() const { return FNativeChromeActive; }
    bool Resizable() const { return FResizable; }
    void SetResizable(bool AValue);
    bool ShowClose() const { return FShowClose; }
    void SetShowClose(bool AValue);
    bool ShowMinimize() const { return FShowMinimize; }
    void SetShowMinimize(bool AValue);
    bool ShowZoom() const { return FShowZoom; }
    void SetShowZoom(bool AValue);
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& AValue);

    void Refresh() override;
    void Detach() override;

private:
    void SetFlag(bool& AField, bool AValue);

    bool FNativeChromeActive = false;
    bool FResizable = true;
    bool FShowClose = true;
    bool FShowMinimize = true;
    bool FShowZoom = true;
    QString FTitle;
};

}
