#pragma once

// The logic of the report manager ("Berichte und Drucken"), without a window: the report
// store of one folder, the report kind whose templates are listed, the template list with
// its selection and name field, the host's data source, the commands on the selected
// template and which of them are available. The dialog is a view over it: it forwards the
// user's changes and redraws itself from the state after every change (OnChanged).
//
// A command's error (a name the store refuses, a report the designer cannot load) is shown
// in the error prompt and leaves the list as it was; an error escaping an event handler
// would end the program. Configure lets its errors reach the caller, whose print command
// reports them.
//
// Main thread only.

#include "Application/Reporting/StandardReports.h"
#include "UI/Dialogs/ReportManager/ReportDesignerHost.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {
class TBrimvaleReportStore;
}

namespace Velmora::UI {

struct TVelReportManagerButtons {
    bool Save = false;
    bool Preview = false;
    bool Print = false;
    bool ExportPdf = false;
    bool Duplicate = false;
    bool Rename = false;
    bool Delete = false;
    bool NameEdit = false;
};

struct TVelReportManagerServices {
    // A yes/no question; true for yes.
    std::function<bool(const std::string& ATitle, const std::string& AText)> Confirm;
    std::function<void(const std::string& ATitle, const std::string& AText)> ShowError;
    // The save-file question of the PDF export with the proposed file name; empty when the
    // user cancels.
    std::function<std::string(const std::string& AProposedName)> ChoosePdfFile;
};

class TVelReportManager {
public:
    TVelReportManager(IVelReportDesignerHost& ADesigner, TVelReportManagerServices AServices);
    ~TVelReportManager();
    TVelReportManager(const TVelReportManager&) = delete;
    TVelReportManager& operator=(const TVelReportManager&) = delete;

    // Opens the store on the folder unless the store already works on that folder (then
    // the standard reports are not ensured again), swaps the data source, selects the kind
    // and its standard report.
    void Configure(const std::string& AFolder, Application::TBrimvaleReportKind AKind,
        std::shared_ptr<velReport::IvrDataSource> ADataSource);

    // The user's changes. A kind index outside 0..4 and any change before Configure are
    // ignored.
    void KindChanged(int AIndex);
    void TemplateSelected(int AIndex);
    void SetNameText(const std::string& AText) { FNameText = AText; }

    void NewButtonClick();
    void DuplicateButtonClick();
    void RenameButtonClick();
    void DeleteButtonClick();
    void SaveButtonClick();
    void PreviewButtonClick();
    void PrintButtonClick();
    void ExportPdfButtonClick();

    Application::TBrimvaleReportKind Kind() const { return FKind; }
    // The store names of the list, in list order, and what the list shows for them.
    const std::vector<std::string>& TemplateNames() const { return FTemplateNames; }
    std::vector<std::string> TemplateDisplayNames() const;
    int SelectedIndex() const { return FSelectedIndex; }
    // The store name at the selected index, empty without one.
    std::string SelectedTemplateName() const;
    const std::string& NameText() const { return FNameText; }
    // The kind's caption and " gestalten, ansehen, als PDF speichern oder drucken", in the
    // current language.
    std::string Subtitle() const;
    TVelReportManagerButtons Buttons() const;
    bool HasDataSource() const { return FDataSource != nullptr; }
    // The store, or null before Configure.
    const Infrastructure::TBrimvaleReportStore* StoreObject() const { return FStoreObject.get(); }

    // After every change of list, selection, name field, subtitle or buttons.
    std::function<void()> OnChanged;

private:
    void RefreshTemplates(const std::string& ASelect);
    void LoadTemplate(const std::string& AName);
    bool IsStandardSelected() const;
    void Changed() const;
    // Runs a command; its error goes to the error prompt.
    void RunCommand(const std::function<void()>& ACommand);

    IVelReportDesignerHost& FDesigner;
    TVelReportManagerServices FServices;
    std::shared_ptr<velReport::IvrDataSource> FDataSource;
    Application::TBrimvaleReportKind FKind = Application::TBrimvaleReportKind::prkMail;
    std::shared_ptr<velReport::IvrReportStore> FStore;
    std::shared_ptr<Infrastructure::TBrimvaleReportStore> FStoreObject;
    std::vector<std::string> FTemplateNames;
    int FSelectedIndex = -1;
    std::string FNameText;
};

// The kind's caption in the current language ("E-Mail", "Kalender", ...).
std::string ReportManagerKindCaption(Application::TBrimvaleReportKind AKind);

}
