#pragma once

// TVelRibbonQuickAccessBar: the short row of icon-only command buttons in the ribbon's title
// bar or in a strip below its tabs. It turns its buttons into 24 px caption-less small buttons
// and lines them up 28 px apart.
//
// TVelRibbonMacMenu: the menu-bar adapter of the single-row look. It would attach to a native
// application menu bar; this system has none, so it stays detached and builds no items.

#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Window/CompactPalette.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

namespace velRibbon {

class TVelRibbonQuickAccessBar : public QWidget, public IVelRibbonButtonContainer {
public:
    explicit TVelRibbonQuickAccessBar(QWidget* AParent = nullptr);

    TVelImageList* Images() const { return FImages; }
    void SetImages(TVelImageList* AValue);
    TVelImageList* LargeImages() const { return FLargeImages; }
    void SetLargeImages(TVelImageList* AValue);
    // In the title bar: on a ribbon that does not show the bar below its tabs.
    bool InTitleBar() const;

    double PreferredWidth() const;
    void UpdateLayout();

    TContainerKind ContainerKind() const override { return ckQuickAccessBar; }
    void RequestButtonLayout() override { UpdateLayout(); }
    TVelImageList* ContainerImages() const override { return FImages; }
    TVelImageList* ContainerLargeImages() const override { return FLargeImages; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void childEvent(QChildEvent* AEvent) override;

private:
    QPointer<TVelImageList> FImages;
    QPointer<TVelImageList> FLargeImages;
    bool FLayingOut = false;
};

class TVelRibbonMacMenu : public TVelRibbonChromeAdapter {
public:
    explicit TVelRibbonMacMenu(QObject* AOwner = nullptr) : TVelRibbonChromeAdapter(AOwner) {}
    ~TVelRibbonMacMenu() override;

    QString AppButtonCaption;
    bool AppButtonVisible = false;
    bool HelpButtonVisible = false;
    QObject* Backstage() const { return FBackstage; }
    void SetBackstage(QObject* AValue);
    TVelRibbonMacTheme Theme() const { return FTheme; }
    void SetTheme(TVelRibbonMacTheme AValue);

    std::function<void(QObject*)> OnAppButtonClick;
    std::function<void(QObject*)> OnHelpButtonClick;
    std::function<void(QObject*)> OnAboutClick;

    void Refresh() override;
    void Detach() override;
    bool Attached() const { return false; }
    int CommandItemCount() const { return 0; }
    int TopLevelItemCount() const { return 0; }
    const QString& StructureSignature() const { return FSignature; }

private:
    QPointer<QObject> FBackstage;
    TVelRibbonMacTheme FTheme = rmtSystem;
    QString FSignature;
};

}
