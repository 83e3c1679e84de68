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

class TVelRibbonMacWindow : public QObject {
public:
    explicit TVelRibbonMacWindow(QObject* AOwner = nullptr);
    ~TVelRibbonMacWindow() override;

    bool Active() const { return FActive; }
    void SetActive(bool AValue);
    bool NativeChromeActive() const { return FNativeChromeActive; }
    bool Resizable() const { return FResizable; }
    void SetResizable(bool AValue);
    bool ShowClose() const { return FShowClose; }
    void SetShowClose(bool AValue);
    bool ShowMinimize() const { return FShowMinimize; }
    void SetShowMinimize(bool AValue);
    bool ShowZoom() const { return FShowZoom; }
    void SetShowZoom(bool AValue);
    QObject* SourceRoot() const { return FSourceRoot; }
    void SetSourceRoot(QObject* AValue);
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& AValue);

    void Refresh();
    void Detach();

private:
    void SetFlag(bool& AField, bool AValue);
    void SourceRootDestroyed();

    bool FActive = false;
    bool FNativeChromeActive = false;
    bool FResizable = true;
    bool FShowClose = true;
    bool FShowMinimize = true;
    bool FShowZoom = true;
    QPointer<QObject> FSourceRoot;
    QMetaObject::Connection FSourceWatch;
    QString FTitle;
};

}
