#pragma once

// TVelRibbonMacToolbar: the commands of one ribbon page as a single 52 px row of buttons, the
// compact look of the ribbon. Commands that do not fit go, whole groups first, into an overflow
// menu behind a "more" button. The row is rebuilt from the page every 100 ms while it is shown,
// so it follows new, hidden or changed buttons without notifications; the hot, keyboard and
// pressed entries are checked against every rebuild, and a release runs only the command that
// was pressed.

#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Menu/PopupMenu.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <map>
#include <vector>

namespace velRibbon {


struct TVelRibbonMacCommandEntry {
    QPointer<TVelRibbonButton> Command;
    IVelRibbonCompactCommand* CompactCommand = nullptr;
    QRectF CommandRect;
    QPointer<TVelRibbonGroup> Group;
    int GroupOrder = 0;
    int Priority = 0;
    bool Overflow = false;
};

class TVelRibbonMacToolbar : public QWidget {
public:
    explicit TVelRibbonMacToolbar(QWidget* AParent = nullptr);
    ~TVelRibbonMacToolbar() override;

    TVelRibbonPage* SourcePage() const { return FSourcePage; }
    void SetSourcePage(TVelRibbonPage* AValue);
    TVelRibbonMacTheme Theme() const { return FTheme; }
    void SetTheme(TVelRibbonMacTheme AValue);
    const QRectF& OverflowRect() const { return FOverflowRect; }

    void RefreshCommands();
    int DirectCommandCount() const;
    int OverflowCommandCount() const;
    bool HasOverflow() const { return OverflowCommandCount() > 0; }
    const std::vector<TVelRibbonMacCommandEntry>& Entries() const { return FEntries; }
    int EntryIndexAt(const QPointF& APoint) const;
    void ShowOverflowMenu();
    void CloseOverflowMenu();
    TVelRibbonPopupMenu* OverflowPopup() const { return FOverflowPopup; }

    static QString SingleLineCaption(const QString& AText);
    static double CommandWidth(const TVelRibbonButton* AButton);
    double EntryWidth(const TVelRibbonMacCommandEntry& AEntry) const;

    int HotIndex() const { return FHotIndex; }
    int KeyboardIndex() const { return FKeyboardIndex; }
    int MouseDownIndex() const { return FMouseDownIndex; }
    // What the 100 ms timer does on each tick.
    void Tick();
    bool RefreshTimerActive() const { return FRefreshTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    QString EntryCaption(const TVelRibbonMacCommandEntry& AEntry) const;
    double DirectWidth() const;
    bool RowFits() const;
    void RunEntry(int AIndex, const QPointF* AReleasePoint);
    // Drops indexes a rebuild made stale.
    void CheckIndexes();
    bool ValidIndex(int AIndex) const;
    void RefreshPopupCopies();

    QPointer<TVelRibbonPage> FSourcePage;
    TVelRibbonMacTheme FTheme = rmtSystem;
    QRectF FOverflowRect;
    std::vector<TVelRibbonMacCommandEntry> FEntries;
    int FHotIndex = -1;
    int FKeyboardIndex = -1;
    int FMouseDownIndex = -1;
    // What the press was on, so that a rebuild between press and release cannot run another.
    QPointer<TVelRibbonButton> FMouseDownCommand;
    IVelRibbonCompactCommand* FMouseDownCompact = nullptr;
    QPointF FBackgroundMouseDownPoint;
    bool FBackgroundDoubleClickHandled = false;
    QPointer<TVelRibbonPopupMenu> FOverflowPopup;
    std::map<TVelRibbonButton*, QPointer<TVelRibbonButton>> FPopupCommands;
    std::map<TVelRibbonButton*, IVelRibbonCompactCommand*> FPopupCompactCommands;
    QTimer FRefreshTimer;
};

}
