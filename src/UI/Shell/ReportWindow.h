#pragma once

// The report window the File view's "Berichte" command opens: the print templates of one
// item kind from the report folder (the standard one written when missing), the chosen
// template shown over the item in the report preview, which prints it or saves it as PDF.
// It lists, shows and prints; designing templates is not part of it.

#include "UI/Shell/PrintCommand.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace velReport {
class TvrPreviewFrame;
class TvrReport;
}

namespace Velmora::UI {

class TVelReportWindow final : public QDialog, public IVelReportWindow {
public:
    explicit TVelReportWindow(QWidget* AParent);
    ~TVelReportWindow() override;

    void Configure(const std::string& AReportFolder, Application::TBrimvaleReportKind AKind,
        std::shared_ptr<velReport::TvrMemoryDataSource> AData) override;
    void OpenPreparedModal(const std::function<void()>& APrepare) override;

    // The store names of the templates offered, in the list's order.
    const std::vector<std::string>& TemplateNames() const { return FNames; }
    QComboBox* TemplateBox() const { return FTemplates; }
    velReport::TvrPreviewFrame* Preview() const { return FPreview; }
    velReport::TvrReport* ShownReport() const { return FReport.get(); }
    const std::string& ReportFolder() const { return FFolder; }

    // Shows the window modally; the program's runs its own event loop (exec).
    std::function<int(QDialog*)> FOpenModal;

private:
    void ShowTemplate(int AIndex);
    void RefreshTexts();

    QLabel* FTemplatesLabel = nullptr;
    QComboBox* FTemplates = nullptr;
    QPushButton* FCloseButton = nullptr;
    velReport::TvrPreviewFrame* FPreview = nullptr;
    std::string FFolder;
    std::vector<std::string> FNames;
    std::shared_ptr<velReport::TvrMemoryDataSource> FData;
    std::unique_ptr<velReport::TvrReport> FReport;
};

}
