// The main window's ribbon, built from its command map, as each module shows it: only the
// commands whose handlers the window binds (here: search and the module switch) are enabled.

#include "../GalleryScene.h"

#include "UI/Shell/MainRibbon.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace {

using namespace Velmora::UI;

// Holds the ribbon at the top of a plain widget, with a stretch below it that takes up spare
// height.
class TMainRibbonHost final : public QWidget {
public:
    // Order matters here: handlers are bound first, then the module is applied, then the texts are
    // translated, and only then is the page selected and the pages refreshed.
    TMainRibbonHost(TVelmoraModule AModule, const char* APage, bool ADark)
    {
        setWindowTitle(QStringLiteral("Velmora"));
        FRibbon = std::make_unique<TVelmoraMainRibbon>(this);
        if (ADark)
            FRibbon->Ribbon()->ApplyStylePreset(velRibbon::vrsStyle2026Black);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(FRibbon->Ribbon());
        layout->addStretch(1);
        // The handlers do nothing. They are bound because a command without one would be shown
        // disabled.
        FRibbon->Presenter().BindModuleSwitch([](TVelmoraModule) {});
        FRibbon->Presenter().Bind("SearchButtonClick", [] {});
        FRibbon->Presenter().ApplyModule(AModule);
        // The window translates its ribbon itself; so does the scene, in the gallery's language.
        if (LocalizationInitialized())
            FRibbon->ApplyLocalization(&LocalizationCatalog());
        // The page is chosen by its name, as in StartPage or ViewPage, and not by its translated
        // caption.
        FRibbon->SelectPage(APage);
        FRibbon->RefreshPages();
    }
    // The host never resizes itself; this is the size it suggests to whoever shows it.
    QSize sizeHint() const override { return { 1500, 180 }; }

private:
    // Destroyed before the QWidget base deletes its remaining children, so the ribbon goes while
    // its host still exists.
    std::unique_ptr<TVelmoraMainRibbon> FRibbon;
};

// The four scenes differ only in module and page; the dark option picks the ribbon's black style.
const GalleryScenes::Registration mainRibbonMail("mainribbon.mail", "the main window's ribbon in the mail module, Start page",
    [](const GalleryScenes::TSceneOptions& AOptions) { return std::make_unique<TMainRibbonHost>(vmmMail, "StartPage", AOptions.Dark); });
const GalleryScenes::Registration mainRibbonMailView("mainribbon.mail-view", "the mail module's View page",
    [](const GalleryScenes::TSceneOptions& AOptions) { return std::make_unique<TMainRibbonHost>(vmmMail, "ViewPage", AOptions.Dark); });
const GalleryScenes::Registration calendar("mainribbon.calendar", "the calendar module's Start page (no Folder tab)",
    [](const GalleryScenes::TSceneOptions& AOptions) { return std::make_unique<TMainRibbonHost>(vmmCalendar, "StartPage", AOptions.Dark); });
const GalleryScenes::Registration notesView("mainribbon.notes-view", "the notes module's View page with its empty current-view group",
    [](const GalleryScenes::TSceneOptions& AOptions) { return std::make_unique<TMainRibbonHost>(vmmNotes, "ViewPage", AOptions.Dark); });

}
