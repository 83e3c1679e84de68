/*
 * Holds the state and commands of the report manager without any widget: the report kind, the
 * template names of that kind, the selection and the name text. Configure comes first, since it
 * creates the folder store the commands work on. Commands that change the list end in
 * RefreshTemplates, which reads the names again, picks one and loads it into the designer. Button
 * commands do their store and designer work inside RunCommand, which turns exceptions into a
 * message, while Configure lets them reach its caller. OnChanged tells the view to read the state
 * again.
 */
#include "UI/Dialogs/ReportManager/ReportManager.h"

#include "Infrastructure/Shell/ReportStore.h"
#include "UI/Views/UiLocalization.h"
#include "velReport/Data/DataSources.h"
#include "velReport/Storage/ReportStorage.h"

#include <QtCore/QString>

#include <exception>
#include <filesystem>

namespace Velmora::UI {

using Application::TBrimvaleReportKind;

namespace {

// The report suite's store interface over the folder store.
class TReportManagerStoreAdapter : public velReport::IvrReportStore {
public:
    explicit TReportManagerStoreAdapter(std::shared_ptr<Infrastructure::TBrimvaleReportStore> AStore)
        : FStore(std::move(AStore))
    {
    }
    bool ReadReport(const std::string& AName, std::string& AText) override { return FStore->ReadReport(AName, AText); }
    void WriteReport(const std::string& AName, const std::string& AText) override { FStore->WriteReport(AName, AText); }
    std::vector<std::string> ReportNames() override { return FStore->ReportNames(); }

private:
    // Shared with the manager, so the folder store lives on while the report storage still holds
    // this adapter.
    std::shared_ptr<Infrastructure::TBrimvaleReportStore> FStore;
};

std::string ReportManagerFolderText(std::string AFolder)
{
    // "/a/b//" becomes "/a/b"; the size test keeps a lone "/" from turning into an empty path.
    while (AFolder.size() > 1 && AFolder.back() == '/')
        AFolder.pop_back();
    return AFolder;
}

// The same folder: the same path, or two paths of one existing folder. Letter case alone
// does not make two paths one folder here; where the file system ignores case, both
// spellings name the same folder and the second test finds it.
bool SameReportFolder(const std::string& AStoreFolder, const std::string& AFolder)
{
    if (ReportManagerFolderText(AStoreFolder) == ReportManagerFolderText(AFolder))
        return true;
    // The overload with an error code does not throw. A folder that cannot be looked up counts as
    // different, which makes Configure build a new store.
    std::error_code error;
    return std::filesystem::equivalent(AStoreFolder, AFolder, error) && !error;
}

// Compares as QString, so "Ü" and "ü" match too, which a comparison of single UTF-8 bytes would
// miss.
bool SameTextIgnoringCase(const std::string& ALeft, const std::string& ARight)
{
    return QString::fromStdString(ALeft).compare(QString::fromStdString(ARight), Qt::CaseInsensitive) == 0;
}

std::string TrimmedReportName(const std::string& AText)
{
    return QString::fromStdString(AText).trimmed().toStdString();
}

}

std::string ReportManagerKindCaption(TBrimvaleReportKind AKind)
{
    const std::string key = Application::ReportKindKey(AKind);
    return LocalizedText("reportManager.kind." + key, Application::ReportKindCaption(AKind));
}

TVelReportManager::TVelReportManager(IVelReportDesignerHost& ADesigner, TVelReportManagerServices AServices)
    : FDesigner(ADesigner)
    , FServices(std::move(AServices))
{
}

TVelReportManager::~TVelReportManager() = default;

void TVelReportManager::Configure(const std::string& AFolder, TBrimvaleReportKind AKind,
    std::shared_ptr<velReport::IvrDataSource> ADataSource)
{
    // Calling again with the same folder keeps the store and changes only the data source and the
    // kind.
    if (!FStoreObject || !SameReportFolder(FStoreObject->Directory(), AFolder)) {
        // The designer's window layout lies beside the report folder, with the profile's
        // other layouts.
        FDesigner.SetLayoutFolder((std::filesystem::path(AFolder).parent_path() / "Layouts").string());
        auto store = std::make_shared<Infrastructure::TBrimvaleReportStore>(AFolder);
        // Runs before FStoreObject is set: if it throws, the member still shows the earlier state
        // and the next Configure for this folder tries again.
        store->EnsureDefaultReports(Application::StandardReportText);
        FStoreObject = store;
        FStore = std::make_shared<TReportManagerStoreAdapter>(store);
        FDesigner.SetReportStore(FStore);
    }
    // The old source has to go while its name is still at hand; once the member is overwritten, a
    // source with another name would stay registered.
    if (FDataSource)
        FDesigner.UnregisterDataSource(FDataSource->GetName());
    FDataSource = std::move(ADataSource);
    if (FDataSource)
        FDesigner.RegisterDataSource(FDataSource);
    FKind = AKind;
    RefreshTemplates(Application::StandardReportName(FKind));
}

// AIndex is a position in AllReportKinds, so the view has to list the kinds in that order. An
// index outside it, such as -1 for no selection, is ignored.
void TVelReportManager::KindChanged(int AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(std::size(Application::AllReportKinds)) || !FStoreObject)
        return;
    RunCommand([this, AIndex] {
        FKind = Application::AllReportKinds[AIndex];
        RefreshTemplates(Application::StandardReportName(FKind));
    });
}

// An index outside the list is kept but counts as no selection: the name comes back empty, nothing
// is loaded and the buttons go off. Changed runs even when the load fails.
void TVelReportManager::TemplateSelected(int AIndex)
{
    if (!FStoreObject)
        return;
    FSelectedIndex = AIndex;
    RunCommand([this] { LoadTemplate(SelectedTemplateName()); });
    Changed();
}

void TVelReportManager::NewButtonClick()
{
    if (!FStoreObject)
        return;
    RunCommand([this] {
        const std::string name
            = FStoreObject->UniqueName(Application::ReportKindKey(FKind), "Eigener Bericht");
        std::unique_ptr<velReport::TvrReport> report = Application::CreateStandardReport(FKind);
        // The report storage has one store for the whole process. Setting it again right before
        // the save makes the new report land in this manager's folder, whatever store was set in
        // between.
        velReport::TvrReportStorage::SetStore(FStore);
        velReport::TvrReportStorage::SaveToStore(*report, name);
        RefreshTemplates(name);
    });
}

void TVelReportManager::DuplicateButtonClick()
{
    const std::string selected = SelectedTemplateName();
    if (selected.empty())
        return;
    RunCommand([this, &selected] {
        std::string text;
        // Copies the stored text, so edits in the designer that were not saved are not part of the
        // duplicate. A report that cannot be read ends the command silently.
        if (!FStoreObject->ReadReport(selected, text))
            return;
        const std::string name = FStoreObject->UniqueName(Application::ReportKindKey(FKind), FNameText + " Kopie");
        FStoreObject->WriteReport(name, text);
        RefreshTemplates(name);
    });
}

void TVelReportManager::RenameButtonClick()
{
    const std::string selected = SelectedTemplateName();
    const std::string trimmed = TrimmedReportName(FNameText);
    if (selected.empty() || trimmed.empty())
        return;
    // A name that differs only in letter case or outer spaces counts as unchanged. Without this
    // test "angebot" for "Angebot" would go through the store as a rename.
    if (SameTextIgnoringCase(trimmed, Application::ReportDisplayName(selected)))
        return;
    RunCommand([this, &selected] {
        const std::string name = FStoreObject->UniqueName(Application::ReportKindKey(FKind), FNameText);
        FStoreObject->RenameReport(selected, name);
        RefreshTemplates(name);
    });
}

void TVelReportManager::DeleteButtonClick()
{
    const std::string selected = SelectedTemplateName();
    // The standard template of the kind is refused here too, so its protection does not hang on
    // the button state alone.
    if (selected.empty() || IsStandardSelected())
        return;
    const std::string title = LocalizedText("reportManager.delete.title", "Bericht löschen");
    const std::string text = LocalizedFormat("reportManager.delete.question",
        "Möchten Sie die Berichtsvorlage \"%s\" wirklich löschen?", { FNameText });
    // Without a Confirm service nothing is deleted: a question that cannot be asked counts as a
    // no.
    if (!FServices.Confirm || !FServices.Confirm(title, text))
        return;
    RunCommand([this, &selected] {
        FStoreObject->DeleteReport(selected);
        RefreshTemplates(Application::StandardReportName(FKind));
    });
}

void TVelReportManager::SaveButtonClick()
{
    const std::string selected = SelectedTemplateName();
    if (!selected.empty())
        RunCommand([this, &selected] { FDesigner.SaveToStore(selected); });
    Changed();
}

void TVelReportManager::PreviewButtonClick()
{
    if (FDataSource)
        RunCommand([this] { FDesigner.ShowPreview(); });
}

void TVelReportManager::PrintButtonClick()
{
    if (FDataSource)
        RunCommand([this] { FDesigner.Print(); });
}

void TVelReportManager::ExportPdfButtonClick()
{
    if (!FDataSource || !FServices.ChoosePdfFile)
        return;
    // Proposes the caption of the kind as file name; an empty answer ends the command without an
    // export.
    const std::string file = FServices.ChoosePdfFile(ReportManagerKindCaption(FKind) + ".pdf");
    if (!file.empty())
        RunCommand([this, &file] { FDesigner.ExportPdf(file); });
}

// Keeps the order of FTemplateNames, so a position in this list can go straight to
// TemplateSelected.
std::vector<std::string> TVelReportManager::TemplateDisplayNames() const
{
    std::vector<std::string> names;
    names.reserve(FTemplateNames.size());
    for (const std::string& name : FTemplateNames)
        names.push_back(Application::ReportDisplayName(name));
    return names;
}

// The empty string stands for no selection, and the commands test for it. With three names the
// indexes 0 to 2 are valid.
std::string TVelReportManager::SelectedTemplateName() const
{
    if (FSelectedIndex < 0 || FSelectedIndex >= static_cast<int>(FTemplateNames.size()))
        return {};
    return FTemplateNames[static_cast<size_t>(FSelectedIndex)];
}

std::string TVelReportManager::Subtitle() const
{
    return LocalizedFormat("reportManager.subtitle", "%s gestalten, ansehen, als PDF speichern oder drucken",
        { ReportManagerKindCaption(FKind) });
}

// With the standard template selected, Save and Duplicate are on while Rename, Delete and NameEdit
// are off. Preview, Print and ExportPdf need a data source besides the selection.
TVelReportManagerButtons TVelReportManager::Buttons() const
{
    const bool selected = !SelectedTemplateName().empty();
    const bool editable = selected && !IsStandardSelected();
    TVelReportManagerButtons buttons;
    buttons.Save = selected;
    buttons.Preview = buttons.Print = buttons.ExportPdf = selected && FDataSource != nullptr;
    buttons.Duplicate = selected;
    buttons.Rename = buttons.Delete = buttons.NameEdit = editable;
    return buttons;
}

void TVelReportManager::RefreshTemplates(const std::string& ASelect)
{
    // Collected in a local list first, so the shown names stay as they are if reading the store
    // throws.
    std::vector<std::string> names;
    for (const std::string& name : FStoreObject->ReportNames())
        if (Application::IsReportOfKind(name, FKind))
            names.push_back(name);
    FTemplateNames = std::move(names);
    // The first template is the fallback when ASelect is not found; -1 marks an empty list.
    FSelectedIndex = FTemplateNames.empty() ? -1 : 0;
    for (size_t i = 0; i < FTemplateNames.size(); ++i)
        if (SameTextIgnoringCase(FTemplateNames[i], ASelect)) {
            FSelectedIndex = static_cast<int>(i);
            break;
        }
    if (FSelectedIndex < 0)
        FNameText.clear();
    // Tells the view about the new list before the load, so it learns of it even if the load
    // throws. The second call below brings the name text, which LoadTemplate sets.
    Changed();
    if (FSelectedIndex >= 0)
        LoadTemplate(SelectedTemplateName());
    Changed();
}

void TVelReportManager::LoadTemplate(const std::string& AName)
{
    if (AName.empty())
        return;
    FDesigner.LoadFromStore(AName);
    // Registered after the load, so that the template just loaded gets the source as well.
    if (FDataSource)
        FDesigner.RegisterDataSource(FDataSource);
    // Set last, so a failed load does not change the name text.
    FNameText = Application::ReportDisplayName(AName);
}

bool TVelReportManager::IsStandardSelected() const
{
    return SameTextIgnoringCase(SelectedTemplateName(), Application::StandardReportName(FKind));
}

void TVelReportManager::Changed() const
{
    if (OnChanged)
        OnChanged();
}

// Runs the command before it returns, which is why the lambdas may capture locals by reference. An
// exception does not roll anything back: what the command changed before it stays changed.
void TVelReportManager::RunCommand(const std::function<void()>& ACommand)
{
    try {
        ACommand();
    } catch (const std::exception& AError) {
        if (FServices.ShowError)
            FServices.ShowError(LocalizedText("common.error", "Fehler"), AError.what());
    }
}

}
