#pragma once

// TVelRibbonPopupMenu: the drop-down menu of the ribbon suite. Not a window of its own: a
// control moved into the opener's window, placed at a point, raised and painted as a rounded
// panel whose children (mostly small ribbon buttons) stand as menu items. Menus cascade through
// their openers: closing a menu closes the menus opened from it, and a left press on a bare
// part of the window outside every open menu closes them all.
//
// TVelRibbonMenuButton: a ribbon button with menu metrics that always draws a drop-down arrow.

#include "velRibbon/Button/RibbonButton.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace velRibbon {

class TVelRibbon;

class TVelRibbonPopupMenu : public QWidget, public IVelRibbonButtonContainer {
public:
    // AOwner also owns the menu's relations: menus of one owner close each other.
    explicit TVelRibbonPopupMenu(QWidget* AOwner = nullptr);
    ~TVelRibbonPopupMenu() override;

    bool AutoClose() const { return FAutoClose; }
    void SetAutoClose(bool AValue) { FAutoClose = AValue; }
    bool CloseOnExecute() const override { return FCloseOnExecute; }
    void SetCloseOnExecute(bool AValue) { FCloseOnExecute = AValue; }
    float ItemHeight() const { return FItemHeight; }
    void SetItemHeight(float AValue);
    QWidget* OpenerControl() const override { return FOpener; }
    QObject* MenuOwner() const { return FOwner; }

    void OpenAt(double ALeft, double ATop);
    void OpenFromControl(QWidget* AOpener, double ALeft, double ATop) override;
    void CloseMenu(bool ACloseParentChain) override;
    void UpdateLayout();
    // The window whose bare presses close the menu while it is open.
    QWidget* HookedForm() const { return FHookedForm; }
    TVelRibbon* MenuRibbon() const;

    TContainerKind ContainerKind() const override { return ckPopupMenu; }
    void RequestButtonLayout() override { UpdateLayout(); }

protected:
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void childEvent(QChildEvent* AEvent) override;

private:
    // Whether AControl is this menu or lies inside it.
    bool Contains(const QWidget* AControl) const;
    void CloseMenusOpenedFromThis();
    void CloseUnrelatedMenus();
    void Hook(QWidget* AForm);
    void Unhook();
    void ReleaseOpener();
    void BecameHidden();

    bool FAutoClose = true;
    bool FCloseOnExecute = true;
    float FItemHeight = 28;
    QPointer<QWidget> FOpener;
    QPointer<QWidget> FHookedForm;
    QPointer<QObject> FOwner;
    bool FLayingOut = false;
};

class TVelRibbonMenuButton : public TVelRibbonButton {
public:
    explicit TVelRibbonMenuButton(QWidget* AParent = nullptr) : TVelRibbonButton(AParent) {}

    double CaptionGap() const override { return 10; }
    double LeftPadding() const override { return 9; }
    double RightPadding() const override { return 9; }
    int CaptionVerticalAlign() const override { return 0; }
    double BottomPadding() const override { return 3; }
    double TrailingPadding() const override { return 10; }
    double PreferredWidth() const override;
    // Where the arrow's centre goes (for painters and tests).
    QPointF ArrowCenter(QPainter* ACanvas) const;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};

}
