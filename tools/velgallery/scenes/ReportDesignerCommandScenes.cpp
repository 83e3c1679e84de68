// The report designer's command menus and the embeddable designer control. The menus are
// shown as child widgets of one picture: the Edit menu beside its align submenu, the object
// menu beside its shape kinds. The control sits in a host window whose palette is light or
// dark, and takes its colours from it. Texts follow the user's language; layout profiles
// live in a temporary folder.

#include "../GalleryScene.h"

#include "Application/Reporting/PrintData.h"
#include "Application/Reporting/StandardReports.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"
#include "velDockManager/Manager.h"
#include "velReport/Components/ReportDesigner.h"
#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/MainFrame.h"
#include "velReport/Document/Report.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace {

// Builds two pictures of the report designer: its menus laid side by side, and the control inside
// a host window. Both scenes first call CommandScenesLanguage, so that the catalog is in place
// before any designer widget is created. Both also point the dock manager at a subfolder of one
// shared temporary folder. Everything created in a scene is a child of the returned widget and is
// deleted with it.
void CommandScenesLanguage()
{
    if (!Velmora::UI::LocalizationInitialized())
        Velmora::UI::InitializeLocalization(Velmora::UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("auto"));
    velReport::TvrDialogForm::SetLocalizationCatalog(&Velmora::UI::LocalizationCatalog());
}

QTemporaryDir& CommandScenesProfiles()
{
    // Created on first use and kept for the whole run; the folder is removed when the static is
    // destroyed at exit. The scenes use different subpaths, "menus" and "embedded", so their
    // profiles do not mix.
    static QTemporaryDir profiles;
    return profiles;
}

// A copy of the menu's items in a menu shown as a child widget, the first enabled item
// active.
QMenu* CommandScenesMenuCopy(const QMenu* ASource, QWidget* AParent, int AActive)
{
    auto* menu = new QMenu(AParent);
    // A QMenu is a popup window by default. Plain widget flags turn it into an ordinary child that
    // a layout can place.
    menu->setWindowFlags(Qt::Widget);
    for (QAction* action : ASource->actions())
        menu->addAction(action);
    // An index outside the list leaves no item active. For example, 7 needs at least eight
    // actions, separators included.
    if (AActive >= 0 && AActive < menu->actions().size())
        menu->setActiveAction(menu->actions().at(AActive));
    return menu;
}

const GalleryScenes::Registration reportDesignerMenus("reportdesigner.menus",
    "the designer's Edit menu with two objects selected beside the align submenu, and the object menu beside the shape kinds",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        CommandScenesLanguage();
        auto scene = std::make_unique<QWidget>();
        // The menu copies show this designer's own actions, because addAction does not take
        // ownership or clone. The frame therefore stays alive as a hidden child of the scene for
        // as long as the copies are shown.
        auto* designer = new velReport::TvrDesignerFrame(scene.get());
        designer->hide();
        // Set before the designer is initialised, so that a layout profile used from then on lies
        // in the temporary folder.
        designer->DockManager()->SetProfileDirectory(CommandScenesProfiles().filePath("menus").toStdString());
        designer->InitializeDesigner();
        designer->AttachReport(velReport::TvrReport::CreateDefault());
        designer->ApplyPalette(AOptions.Dark ? velDockManager::DarkDockPalette() : velDockManager::LightDockPalette());
        // The selection is made before the drop-down handler runs, so the handler sees the
        // selected objects, and both come before the menu is copied.
        designer->Surface().SelectAllObjects();
        designer->EditMenuDropDown();

        auto* layout = new QHBoxLayout(scene.get());
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(8);
        // Puts each menu in a column of its own with a stretch below it, which keeps the menu at
        // the top instead of letting it grow to the scene's height.
        const auto column = [&](QMenu* AMenu) {
            auto* box = new QVBoxLayout;
            box->addWidget(AMenu);
            box->addStretch(1);
            layout->addLayout(box);
        };
        const QMenu* edit = designer->Menu("pmEdit");
        // Looks for the entry that opens the align submenu, so that it is highlighted next to its
        // open submenu. If no entry matches, the first one is highlighted.
        int alignIndex = 0;
        for (int i = 0; i < edit->actions().size(); ++i)
            if (edit->actions().at(i)->menu() == designer->Menu("pmAlign"))
                alignIndex = i;
        column(CommandScenesMenuCopy(edit, scene.get(), alignIndex));
        column(CommandScenesMenuCopy(designer->Menu("pmAlign"), scene.get(), 0));
        const QMenu* objects = designer->Menu("pmObjects");
        // The shape submenu is found by being a submenu, not by name. If the object menu held
        // several, the last would win; with none, the fourth column is left out.
        const QMenu* shapes = nullptr;
        int shapeIndex = 0;
        for (int i = 0; i < objects->actions().size(); ++i)
            if (objects->actions().at(i)->menu() != nullptr) {
                shapes = objects->actions().at(i)->menu();
                shapeIndex = i;
            }
        column(CommandScenesMenuCopy(objects, scene.get(), shapeIndex));
        if (shapes != nullptr)
            column(CommandScenesMenuCopy(shapes, scene.get(), 7));
        // Takes up the spare width on the right, so the columns stay together at the left.
        layout->addStretch(1);
        scene->resize(AOptions.Width > 0 ? AOptions.Width : 980, AOptions.Height > 0 ? AOptions.Height : 440);
        return scene;
    });

const GalleryScenes::Registration reportDesignerEmbedded("reportdesigner.embedded",
    "the embeddable designer control in a host window 1280 x 800 over the mail print template, coloured by the host's light or dark palette",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        CommandScenesLanguage();
        auto host = std::make_unique<QWidget>();
        QPalette palette = host->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(AOptions.Dark ? 0xFF2B2B2Bu : 0xFFF5F5F5u));
        palette.setColor(QPalette::WindowText, QColor::fromRgba(AOptions.Dark ? 0xFFF0F0F0u : 0xFF202020u));
        // The host has its palette before the control is created as its child, so the control
        // finds the final colours from the start.
        host->setPalette(palette);
        host->resize(AOptions.Width > 0 ? AOptions.Width : 1280, AOptions.Height > 0 ? AOptions.Height : 800);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(8, 8, 8, 8);
        auto* control = new velReport::TvelReportDesigner(host.get());
        layout->addWidget(control);
        control->SetLayoutProfile("gallery-embedded");
        control->ShowDesigner();
        control->DockManager()->SetProfileDirectory(CommandScenesProfiles().filePath("embedded").toStdString());
        // The sample data source is registered before the template that prints it is attached.
        control->RegisterDataSource(Velmora::Application::CreateReportData("Quartalszahlen", "Anna Arm <anna@example.org>", "18.12.2026",
            "An: bert@example.org", "Die Zahlen liegen bei."));
        control->DesignerFrame()->AttachReport(Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail));
        return host;
    });

} // namespace
