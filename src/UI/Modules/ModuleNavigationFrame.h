#pragma once

// The module switcher at the bottom of every module frame's sidebar: five glyph buttons
// (mail, calendar, contacts, tasks, notes) in a row of 46-px slots, or stacked 32 px high
// in the auto-hide strip. Buttons that do not fit move into an overflow menu. A click
// switches nothing itself: it marks the module and raises OnModuleSelected, which the
// frame passes on to the main window.

#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QMenu;
class QAction;

namespace velRibbon {
class TVelSvgImage;
}

namespace Velmora::UI {

using TVelmoraModuleSelectedEvent = std::function<void(QObject* ASender, TVelmoraModule AModule)>;

// A module button: its fill is the visible background, a 20 × 20 glyph in the middle.
class TVelModuleNavigationButton final : public QAbstractButton {
public:
    TVelModuleNavigationButton(const char* AGlyph, QWidget* AParent);
    void SetFill(uint32_t AColor);
    uint32_t Fill() const { return FFill; }
    void SetPressed(bool AValue) { FPressed = AValue; }
    bool Pressed() const { return FPressed; }
    velRibbon::TVelSvgImage* Glyph() const { return FGlyph; }
    std::function<void()> OnEnter;
    std::function<void()> OnLeave;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    velRibbon::TVelSvgImage* FGlyph;
    uint32_t FFill = 0xFFFFFFFF;
    bool FPressed = false;
};

class TVelModuleNavigationFrame final : public QWidget, public IVelLocalizationRefresh {
public:
    static constexpr int ButtonSlot = 46;

    explicit TVelModuleNavigationFrame(QWidget* AParent = nullptr);

    void ApplyPalette(uint32_t ABackgroundColor, uint32_t ABorderColor, uint32_t ASelectedColor, uint32_t AHoverColor,
        uint32_t AAccentColor, uint32_t AMutedTextColor);
    void RefreshLocalization() override;
    void SetActiveModule(TVelmoraModule AModule);
    TVelmoraModule ActiveModule() const { return FActiveModule; }
    void SetCompactVertical(bool AValue);
    bool CompactVertical() const { return FCompactVertical; }

    TVelModuleNavigationButton* ModuleButton(TVelmoraModule AModule) const { return FButtons[AModule]; }
    TVelModuleNavigationButton* OverflowButton() const { return FOverflowButton; }
    QAction* OverflowItem(TVelmoraModule AModule) const { return FOverflowItems[AModule]; }
    QMenu* OverflowMenu() const { return FOverflowMenu; }
    // Layout passes so far (a probe for tests).
    int LayoutCount() const { return FLayoutCount; }

    TVelmoraModuleSelectedEvent OnModuleSelected;

    // The handlers of the buttons and menu items.
    void ModuleButtonClick(QObject* ASender);
    void OverflowMenuItemClick(QObject* ASender);
    void OverflowButtonClick();

    QSize sizeHint() const override { return { 240, 38 }; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void LayoutButtons();
    void UpdateButtonStates();
    void UpdateOverflowItems();
    void UpdateOverflowGlyphs();

    std::array<TVelModuleNavigationButton*, 5> FButtons {};
    TVelModuleNavigationButton* FOverflowButton = nullptr;
    QMenu* FOverflowMenu = nullptr;
    std::array<QAction*, 5> FOverflowItems {};
    uint32_t FAccentColor = 0;
    TVelmoraModule FActiveModule = vmmMail;
    uint32_t FBackgroundColor = 0;
    uint32_t FBorderColor = 0xFFD0D0D0;
    bool FCompactVertical = false;
    uint32_t FHoverColor = 0;
    uint32_t FMutedTextColor = 0;
    uint32_t FSelectedColor = 0;
    int FLayoutCount = 0;
};

}
