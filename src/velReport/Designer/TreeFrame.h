#pragma once

// The report tree panel: a tool bar of structure commands over a tree of the report's
// pages, bands and objects, with a context menu of the same commands. Selecting an item
// tells the owner (programmatic selection does not); the owner decides through
// TvrTreeCommands what is enabled and what a command does.
//
// Main thread only.

#include "velReport/Designer/ReportTree.h"

#include <QWidget>

#include <functional>
#include <map>

class QAction;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace velToolBar {
class TvelToolBar;
class TvelToolButton;
}

namespace velReport {

class TvrTreeFrame : public QWidget {
public:
    explicit TvrTreeFrame(QWidget* AParent = nullptr);
    ~TvrTreeFrame() override;

    TvrTreeCommands& Commands() { return FCommands; }
    // Rebuilds the tree and selects the element's item (none when it is not in the tree).
    void Fill(TvrReport* AReport, TvrElement* ASelect);
    void SelectElement(TvrElement* AElement);
    // The element of the selected item; none for the root or without selection.
    TvrElement* SelectedElement() const;
    void UpdateCommands();
    void RunCommand(TvrTreeCommand ACommand, TvrBandKind AKind = bkMasterData);

    QTreeWidget* Tree() const { return FTree; }
    velToolBar::TvelToolBar* ToolBar() const { return FToolBar; }
    velToolBar::TvelToolButton* Button(const std::string& AName) const;
    QMenu* ContextMenu() const { return FMenu; }
    QMenu* BandMenu() const { return FBandMenu; }
    QMenu* InsertMenu() const { return FInsertMenu; }
    QTreeWidgetItem* ItemOf(const TvrElement* AElement) const;

    std::function<void(TvrElement* AElement)> OnElementSelected;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void TreeChanged();
    QMenu* BuildBandMenu(QWidget* AParent);
    QMenu* BuildInsertMenu(QWidget* AParent);

    TvrTreeCommands FCommands;
    velToolBar::TvelToolBar* FToolBar = nullptr;
    QTreeWidget* FTree = nullptr;
    QMenu* FMenu = nullptr;
    QMenu* FBandMenu = nullptr;
    QMenu* FInsertMenu = nullptr;
    QMenu* FMenuBands = nullptr;   // the context menu's band submenu
    QMenu* FMenuInsert = nullptr;  // the context menu's insert submenu
    std::map<std::string, velToolBar::TvelToolButton*> FButtons;
    // Context menu entries by command.
    std::map<int, std::vector<QAction*>> FActions;
    bool FUpdating = false;
};

} // namespace velReport
