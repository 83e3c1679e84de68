// The report design surface in a scroll area over the standard mail print template: at zoom
// 1 with grid, rulers, a guide and two objects selected; at zoom 2 in the dark dock
// palette's colours; and with the subtitle being edited in place.

#include "../GalleryScene.h"

#include "Application/Reporting/StandardReports.h"
#include "Core/Localization.h"
#include "velDockManager/Theme.h"
#include "velReport/Designer/SurfaceWidget.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWidget>

#include <memory>

namespace {

struct TSurfaceGalleryWidget : QScrollArea {
    std::unique_ptr<velReport::TvrReport> Report;
    velReport::TvrDesignSurfaceWidget* View = nullptr;
};

velReport::TvrTextObject* SurfaceSceneText(velReport::TvrReport& AReport, const std::string& AName)
{
    return dynamic_cast<velReport::TvrTextObject*>(AReport.FindElement(AName));
}

// The language library in the user's language, when it can be loaded: the band captions
// then show its texts (run under LANG=de_DE.UTF-8 or en_US.UTF-8 to compare).
const Velmora::Core::TVelmoraLocalizationCatalog* SurfaceSceneCatalog()
{
    if (const Velmora::Core::TVelmoraLocalizationCatalog* gallery = GalleryScenes::GalleryCatalog())
        return gallery;
    static const std::unique_ptr<Velmora::Core::TVelmoraLocalizationCatalog> catalog = [] {
        try {
            auto loaded = std::make_unique<Velmora::Core::TVelmoraLocalizationCatalog>(std::string(), "en");
            loaded->SetCurrentTag("auto");
            return loaded;
        } catch (const std::exception&) {
            return std::unique_ptr<Velmora::Core::TVelmoraLocalizationCatalog>();
        }
    }();
    return catalog.get();
}

// The dock palette's colours on the surface: the area around the pages in the surface
// colour, paper in the content colour, bars in the selection colour, captions in text.
velReport::TvrSurfaceColors SurfaceSceneColors(bool ADark)
{
    if (!ADark)
        return {};
    const velDockManager::TvelDockPalette palette = velDockManager::DarkDockPalette();
    velReport::TvrSurfaceColors colors;
    colors.Background = palette.Surface;
    colors.Paper = palette.Content;
    colors.BandBar = palette.Selection;
    colors.BandBarText = palette.Text;
    colors.Guide = palette.Border;
    colors.Accent = palette.Accent;
    return colors;
}

std::unique_ptr<TSurfaceGalleryWidget> SurfaceScene(const GalleryScenes::TSceneOptions& AOptions, float AZoom)
{
    auto box = std::make_unique<TSurfaceGalleryWidget>();
    box->setFrameShape(QFrame::NoFrame);
    box->setFocusPolicy(Qt::NoFocus);
    box->resize(AOptions.Width > 0 ? AOptions.Width : 900, AOptions.Height > 0 ? AOptions.Height : 640);
    box->Report = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
    box->View = new velReport::TvrDesignSurfaceWidget;
    box->setWidget(box->View);
    velReport::TvrDesignSurface& surface = box->View->Surface();
    surface.SetLocalizationCatalog(SurfaceSceneCatalog());
    surface.ApplyColors(SurfaceSceneColors(AOptions.Dark));
    surface.SetReport(box->Report.get());
    surface.SetZoom(AZoom);
    return box;
}

const GalleryScenes::Registration reportDesignerSurface("reportdesigner.surface",
    "design surface 900 x 640 at zoom 1 over the mail print template: grid, rulers, a guide at 100 mm, title and subtitle selected",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto box = SurfaceScene(AOptions, 1);
        velReport::TvrDesignSurface& surface = box->View->Surface();
        surface.AddGuide(true, box->Report->GetPage(0), nullptr, 100000);
        surface.SelectObjects({SurfaceSceneText(*box->Report, "untertitel"), SurfaceSceneText(*box->Report, "titel")}, nullptr);
        return box;
    });

const GalleryScenes::Registration reportDesignerSurfaceZoom("reportdesigner.surface-zoom",
    "design surface 900 x 640 at zoom 2 over the mail print template, the title selected; dark palette with --dark",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto box = SurfaceScene(AOptions, 2);
        box->View->Surface().SetSelected(SurfaceSceneText(*box->Report, "titel"));
        return box;
    });

const GalleryScenes::Registration reportDesignerInlineEdit("reportdesigner.inline-edit",
    "design surface 900 x 640 at zoom 1.5 with the subtitle edited in place, its text selected",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto box = SurfaceScene(AOptions, 1.5f);
        velReport::TvrDesignSurface& surface = box->View->Surface();
        velReport::TvrTextObject* subtitle = SurfaceSceneText(*box->Report, "untertitel");
        surface.SetSelected(subtitle);
        surface.BeginTextEdit(subtitle);
        return box;
    });

} // namespace
