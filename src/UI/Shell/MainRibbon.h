#pragma once

// The main window's ribbon as widgets: the ribbon control with its quick-access bar, pages,
// groups, buttons and drop-down menus, built from the command map (MainCommandMap.h), each
// under its component name. It is the view of a TMainCommandPresenter: clicks go to the
// presenter, which runs the bound handler. The key filter hands the window's keys to the
// presenter before any control sees them.

#include "UI/Shell/MainCommandMap.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QKeyEvent;
class QWidget;

namespace velRibbon {
class TVelRibbon;
class TVelRibbonButton;
class TVelRibbonGroup;
class TVelRibbonPage;
class TVelRibbonPopupMenu;
}

namespace Velmora::UI {

class TVelmoraMainRibbon final : public IMainRibbonView, public IVelLocalizedView {
public:
    // Builds the ribbon as a child of AWindow (the window places it). ABetweenParts, when
    // set, runs between parts of the build (the start lets waiting events run there).
    explicit TVelmoraMainRibbon(QWidget* AWindow, const std::function<void()>& ABetweenParts = {});
    ~TVelmoraMainRibbon() override;

    velRibbon::TVelRibbon* Ribbon() const { return FRibbon; }
    TMainCommandPresenter& Presenter() { return *FPresenter; }

    velRibbon::TVelRibbonButton* Button(const std::string& AName) const;
    velRibbon::TVelRibbonGroup* Group(const std::string& AName) const;
    velRibbon::TVelRibbonPage* Page(const std::string& AName) const;
    velRibbon::TVelRibbonPopupMenu* Menu(const std::string& AName) const;

    // The captions of the current language (the German built-in texts where it has none).
    void ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog) override;

    void SetButtonEnabled(const std::string& AName, bool AEnabled) override;
    void SetButtonVisible(const std::string& AName, bool AVisible) override;
    void SetGroupVisible(const std::string& AName, bool AVisible) override;
    void ResetGroupOverflow(const std::string& AName) override;
    void SetPageTabVisible(const std::string& AName, bool AVisible) override;
    void SelectPage(const std::string& AName) override;
    void RefreshPages() override;

private:
    velRibbon::TVelRibbon* FRibbon = nullptr;
    std::unique_ptr<TMainCommandPresenter> FPresenter;
    std::map<std::string, velRibbon::TVelRibbonButton*> FButtons;
    std::map<std::string, velRibbon::TVelRibbonGroup*> FGroups;
    std::map<std::string, velRibbon::TVelRibbonPage*> FPages;
    std::map<std::string, velRibbon::TVelRibbonPopupMenu*> FMenus;
};

// The virtual-key code, typed character and shift state of a key event, as the command map
// reads them. Shifted digits of the number row (US and German layouts) count as their digit.
void MainKeyOfEvent(const QKeyEvent& AEvent, uint16_t& AKey, char16_t& AChar, uint8_t& AShift);

// Sees every key press meant for a widget of AWindow before the widget does and asks
// AHandler whether it consumed it.
class TMainKeyFilter final : public QObject {
public:
    using THandler = std::function<bool(uint16_t& AKey, char16_t& AChar, uint8_t AShift)>;
    TMainKeyFilter(QWidget* AWindow, THandler AHandler);
    ~TMainKeyFilter() override;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QWidget* FWindow;
    THandler FHandler;
    // A key event travels up the parents; it is offered once.
    const QEvent* FLastEvent = nullptr;
    int FLastKey = 0;
    Qt::KeyboardModifiers FLastModifiers;
};

}
