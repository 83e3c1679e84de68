// The report designer's main frame over the standard mail print template, its panels in
// the default arrangement: in the light palette, and in the dark dock palette. The texts
// follow the user's language (run under LANG=de_DE.UTF-8 or en_US.UTF-8 to compare); the
// layout profile lives in a temporary folder, so the scenes read and write no user file.

#include "../GalleryScene.h"

#include "Application/Reporting/PrintData.h"
#include "Application/Reporting/StandardReports.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Theme.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/MainFrame.h"
#include "velReport/Document/Report.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace {

std::unique_ptr<QWidget> DesignerFrameScene(const GalleryScenes::TSceneOptions& AOptions, bool ADark)
{
    static QTemporaryDir profiles;
    if (!Velmora::UI::LocalizationInitialized())
        Velmora::UI::InitializeLocalization(Velmora::UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("auto"));
    velReport::TvrDialogForm::SetLocalizationCatalog(&Velmora::UI::LocalizationCatalog());

    auto frame = std::make_unique<velReport::TvrDesignerFrame>();
    frame->resize(AOptions.Width > 0 ? AOptions.Width : 1280, AOptions.Height > 0 ? AOptions.Height : 800);
    frame->DockManager()->SetProfileDirectory(profiles.filePath("designer").toStdString());
    frame->RegisterDataSource(Velmora::Application::CreateReportData("Quartalszahlen", "Anna Arm <anna@example.org>", "18.12.2026",
        "An: bert@example.org", "Die Zahlen liegen bei."));
    frame->InitializeDesigner();
    frame->AttachReport(Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail));
    if (ADark || AOptions.Dark)
        frame->ApplyPalette(velDockManager::DarkDockPalette());
    else
        frame->ApplyPalette(velDockManager::LightDockPalette());
    return frame;
}

const GalleryScenes::Registration reportDesignerFrame("reportdesigner.frame",
    "designer frame 1280 x 800 over the mail print template: menu bar, tool bands, the seven panels in their default places",
    [](const GalleryScenes::TSceneOptions& AOptions) { return DesignerFrameScene(AOptions, false); });

const GalleryScenes::Registration reportDesignerFrameDark("reportdesigner.frame-dark", "the designer frame in the dark dock palette",
    [](const GalleryScenes::TSceneOptions& AOptions) { return DesignerFrameScene(AOptions, true); });

} // namespace
