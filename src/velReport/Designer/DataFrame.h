#pragma once

// The data panel: a tool bar (add a CSV file, remove a CSV source, insert, refresh) over
// the tree of TvrDataPanel. A double click or Enter on an entry with an expression hands it
// to the host through the panel's OnInsertExpression. The CSV file comes from a replaceable
// chooser (the program's is QFileDialog).
//
// Main thread only.

#include "velReport/Designer/DataPanel.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;

namespace velToolBar {
class TvelToolBar;
class TvelToolButton;
}

namespace velReport {

class TvrDataFrame : public QWidget {
public:
    explicit TvrDataFrame(QWidget* AParent = nullptr);
    ~TvrDataFrame() override;

    TvrDataPanel& Panel() { return FPanel; }
    void Fill(TvrReport* AReport) { FPanel.Fill(AReport); }
    std::string SelectedExpression() const;
    std::string SelectedSource() const;
    // Selects the first entry in display order, among those whose ancestors are expanded,
    // whose expression is AExpression.
    bool SelectExpression(const std::string& AExpression);
    std::string AddCsvFile(const std::string& AFileName) { return FPanel.AddCsvFile(AFileName); }
    void UpdateButtons();

    QTreeWidget* Tree() const { return FTree; }
    velToolBar::TvelToolBar* ToolBar() const { return FToolBar; }
    velToolBar::TvelToolButton* Button(const std::string& AName) const;

    // A CSV file's path, empty when cancelled.
    std::function<std::string()> ChooseCsvFile;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Rebuild();
    void InsertSelected();

    TvrDataPanel FPanel;
    velToolBar::TvelToolBar* FToolBar = nullptr;
    QTreeWidget* FTree = nullptr;
    std::map<std::string, velToolBar::TvelToolButton*> FButtons;
};

} // namespace velReport
