#pragma once

// "Berichte und Drucken": the print templates of one kind of item in a list on the left,
// the selected one in the embedded report designer on the right, and the commands to
// create, duplicate, rename, delete and save templates and to preview, print or export the
// selected item as PDF. The print command of the main window configures it with the report
// folder, the kind and the data source of the selected item and shows it modally; the
// window is made on first use and kept. The logic is TVelReportManager's; this is its view.

#include "UI/Dialogs/ReportManager/ReportManager.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;

namespace Velmora::UI {

class TVelReportManagerDialog : public QDialog, public IVelLocalizationRefresh {
public:
    // Without a designer the dialog embeds the report designer control.
    explicit TVelReportManagerDialog(QWidget* AParent = nullptr, std::unique_ptr<IVelReportDesignerHost> ADesigner = {});
    ~TVelReportManagerDialog() override;

    void Configure(const std::string& AFolder, Application::TBrimvaleReportKind AKind,
        std::shared_ptr<velReport::IvrDataSource> ADataSource);

    TVelReportManager& Manager() { return *FManager; }
    IVelReportDesignerHost& Designer() { return *FDesigner; }

    // The questions the dialog asks; the shared prompt and the save-file dialog unless a
    // caller replaces them.
    std::function<bool(const std::string& ATitle, const std::string& AText)> ConfirmPrompt;
    std::function<void(const std::string& ATitle, const std::string& AText)> ErrorPrompt;
    std::function<std::string(const std::string& AProposedName)> PdfFileChooser;

    // The kind list and the subtitle in the current language.
    void RefreshLocalization() override;

    QLabel* HeaderTitle = nullptr;
    QLabel* HeaderSubtitle = nullptr;
    QComboBox* KindCombo = nullptr;
    QListWidget* TemplateList = nullptr;
    QLineEdit* TemplateNameEdit = nullptr;
    QPushButton* NewButton = nullptr;
    QPushButton* DuplicateButton = nullptr;
    QPushButton* RenameButton = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* PreviewButton = nullptr;
    QPushButton* PrintButton = nullptr;
    QPushButton* ExportPdfButton = nullptr;
    QPushButton* CloseButton = nullptr;
    QSplitter* Splitter = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;
    // Enter presses the focused button and nothing else.
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    // Fills the controls from the manager without raising their change events.
    void ShowManagerState();
    std::string ChoosePdfFileWithDialog(const std::string& AProposedName);

    std::unique_ptr<IVelReportDesignerHost> FDesigner;
    std::unique_ptr<TVelReportManager> FManager;
    bool FUpdating = false;
};

// The report manager of the main window, made on first use with AOwner as owner and kept
// until ReleaseReportManagerDialog frees it.
TVelReportManagerDialog* ReportManagerDialog(QWidget* AOwner);
void ReleaseReportManagerDialog();
// The report folder: "Reports" beside the profile database.
std::string ReportManagerFolder(const std::string& ADatabaseFile);

}
