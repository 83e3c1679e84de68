#pragma once

// The operating-system window of a floating site, and the translucent ghost that shows
// during a drag where a panel would float. Neither decides anything: a close by the user is
// only reported, and the manager removes the window with ForceClose.

#include "velDockManager/ManagerBase.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <string>

namespace velDockManager {

class TvelDockSiteHost;

class TvelDockFloatingWindow : public QWidget {
public:
    TvelDockFloatingWindow(TvelDockManagerBase* AManager, const std::string& ASiteId);

    TvelDockSiteHost* Host() const { return FHost; }
    const std::string& SiteId() const { return FSiteId; }
    std::function<void(TvelDockFloatingWindow*)> OnCloseRequest;
    std::function<void(TvelDockFloatingWindow*)> OnActivated;

    void ApplyTheme();
    // Each value rounded to the nearest integer, halves to even.
    void SetScreenBounds(const QRectF& ARect);
    QRectF ScreenBounds() const;
    // Lets the next close through and hides the window.
    void ForceClose();

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

private:
    TvelDockManagerBase* FManager;
    TvelDockSiteHost* FHost;
    std::string FSiteId;
    bool FAllowClose = false;
};

class TvelDockGhostView : public QWidget {
public:
    TvelDockGhostView(QWidget* AParent, TvelDockManagerBase* AManager);

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    TvelDockManagerBase* FManager;
};

class TvelDockGhostWindow : public QWidget {
public:
    explicit TvelDockGhostWindow(TvelDockManagerBase* AManager);
    TvelDockGhostView* View() const { return FView; }
    void ShowAt(const QRectF& AScreenRect);
    void HideGhost();

private:
    TvelDockGhostView* FView;
};

}
