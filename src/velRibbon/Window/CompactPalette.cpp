/*
 * Picks one of two constant colour sets for a theme and runs the switching on and off of the
 * title-bar adapter. SetActive and SetSourceRoot both end in Refresh or Detach, which the derived
 * class supplies. When the source root is destroyed, its signal switches the adapter off as well.
 */
#include "velRibbon/Window/CompactPalette.h"

namespace velRibbon {

TVelRibbonMacTheme ResolveCompactTheme(TVelRibbonMacTheme ATheme)
{
    return ATheme == rmtDark ? rmtDark : rmtLight;
}

TVelRibbonCompactPalette CompactPaletteFor(TVelRibbonMacTheme ATheme)
{
    // The values go in by position, in the order the struct declares its fields; moving a field
    // there shifts the colours here without any compile error.
    static constexpr TVelRibbonCompactPalette light{0xFFF4F4F5, 0xFFD1D1D3, 0xFF252528, 0xFF717176,
                                                    0xFFE8E8EA, 0xFFDCDCE0, 0xFFDDE7F5, 0xFF3276D2};
    static constexpr TVelRibbonCompactPalette dark{0xFF28282A, 0xFF4A4A4D, 0xFFF5F5F7, 0xFFA9A9AE,
                                                   0xFF3A3A3D, 0xFF48484C, 0xFF454B56, 0xFF78A9FF};
    return ResolveCompactTheme(ATheme) == rmtDark ? dark : light;
}

TVelRibbonChromeAdapter::~TVelRibbonChromeAdapter()
{
    QObject::disconnect(FSourceWatch);
}

void TVelRibbonChromeAdapter::SetActive(bool AValue)
{
    if (AValue == FActive && !AValue)
        return;
    // Set before Refresh runs, because Refresh reads FActive to choose between staying attached
    // and detaching.
    FActive = AValue;
    if (!AValue)
        Detach();
    else
        Refresh();
}

void TVelRibbonChromeAdapter::SetSourceRoot(QObject* AValue)
{
    if (FSourceRoot == AValue)
        return;
    // The old root's watch goes first; otherwise its later destruction would switch off an adapter
    // that already serves another root.
    QObject::disconnect(FSourceWatch);
    Detach();
    FSourceRoot = AValue;
    if (AValue)
        FSourceWatch = QObject::connect(AValue, &QObject::destroyed, this, [this] {
            FSourceRoot = nullptr;
            SetActive(false);
        });
    if (FActive)
        Refresh();
}

TVelRibbonMacWindow::TVelRibbonMacWindow(QObject* AOwner) : TVelRibbonChromeAdapter(AOwner) {}

TVelRibbonMacWindow::~TVelRibbonMacWindow()
{
    // Detached here while the override still exists; the base destructor runs too late to reach
    // it.
    Detach();
}

void TVelRibbonMacWindow::SetFlag(bool& AField, bool AValue)
{
    if (AField == AValue)
        return;
    // While inactive the value is only stored; the next activation refreshes in any case.
    AField = AValue;
    if (FActive)
        Refresh();
}

void TVelRibbonMacWindow::SetResizable(bool AValue) { SetFlag(FResizable, AValue); }
void TVelRibbonMacWindow::SetShowClose(bool AValue) { SetFlag(FShowClose, AValue); }
void TVelRibbonMacWindow::SetShowMinimize(bool AValue) { SetFlag(FShowMinimize, AValue); }
void TVelRibbonMacWindow::SetShowZoom(bool AValue) { SetFlag(FShowZoom, AValue); }

void TVelRibbonMacWindow::SetTitle(const QString& AValue)
{
    if (FTitle == AValue)
        return;
    FTitle = AValue;
    if (FActive)
        Refresh();
}

void TVelRibbonMacWindow::Refresh()
{
    // The program always draws its own title bar: the native chrome never takes over.
    if (FActive && SourceRoot())
        FNativeChromeActive = false;
    else
        Detach();
}

void TVelRibbonMacWindow::Detach()
{
    FNativeChromeActive = false;
}

}
