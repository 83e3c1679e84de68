#pragma once

// The preview frame: the tool bar (refresh, page navigation, zoom, print, PDF and the export
// menu) over the preview view in its scroll area, a thin view over TvrPreviewController.
// Save dialogs go through an injectable chooser whose program form is QFileDialog.

#include "velReport/Preview/FrameModel.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QMenu;
class QScrollArea;

namespace velToolBar {
class TvelToolBar;
class TvelToolButton;
} // namespace velToolBar

namespace velReport {

// The file name the user chose, empty when cancelled. AFilter is "description|pattern".
using TvrSaveFileChooser = std::function<std::string(const std::string& AFilter, const std::string& ADefaultExtension,
    const std::string& AProposedName)>;

class TvrPreviewFrame : public QWidget {
public:
    explicit TvrPreviewFrame(QWidget* AParent = nullptr);
    ~TvrPreviewFrame() override;

    TvrPreviewController& Controller() { return *FController; }
    TvrPreviewView& View() { return *FView; }
    QScrollArea& PageBox() { return *FPageBox; }
    QMenu& ExportMenu() { return *FExportMenu; }
    velToolBar::TvelToolBar& ToolBar() { return *FToolBar; }
    // The buttons by their names (btnRefresh, btnFirst, ..., btnExport).
    velToolBar::TvelToolButton* Button(const std::string& AName) const;

    void SetReport(TvrReport* AReport) { FController->SetReport(AReport); }
    void SetBackground(TvrColor AColor);
    void SetSaveFileChooser(TvrSaveFileChooser AChooser) { FChooser = std::move(AChooser); }

    // The export menu's road and the PDF button's road, each through the chooser.
    void ExportWithDialog(TvrExportFormat AFormat);
    void ExportPdfWithDialog();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void UpdateStatus();

    QScrollArea* FPageBox = nullptr;
    TvrPreviewView* FView = nullptr;
    std::unique_ptr<TvrPreviewViewPages> FPages;
    std::unique_ptr<TvrPreviewController> FController;
    velToolBar::TvelToolBar* FToolBar = nullptr;
    QMenu* FExportMenu = nullptr;
    std::map<std::string, velToolBar::TvelToolButton*> FButtons;
    TvrSaveFileChooser FChooser;
};

// "PDF-Dokumente (*.pdf)|*.pdf" as Qt writes a filter: "PDF-Dokumente (*.pdf)".
QString VrQtFileFilter(const std::string& AFilter);

} // namespace velReport
