#include "GalleryStyle.h"

#include "UI/Views/Theme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <memory>

namespace GalleryScenes {
namespace {

using Velmora::UI::TVelmoraThemeController;

// The controller keeps its preference file in a folder of its own, which the gallery
// never writes to (nothing is persisted) and removes at exit.
struct TGalleryTheme {
    QString Folder;
    std::unique_ptr<TVelmoraThemeController> Controller;
    ~TGalleryTheme()
    {
        Controller.reset();
        if (!Folder.isEmpty())
            QDir(Folder).removeRecursively();
    }
};

TGalleryTheme& Theme()
{
    static TGalleryTheme theme;
    return theme;
}

} // namespace

void ApplyGalleryStyle(QApplication&, bool dark)
{
    using namespace Velmora::UI;
    // The look is the one asked for, not the desktop's: the portal is not asked.
    SetSystemAppearanceSource([dark] { return dark ? vvsDark : vvsLight; });
    TGalleryTheme& theme = Theme();
    theme.Folder = QDir::temp().filePath(QStringLiteral("velgallery-theme-%1").arg(QCoreApplication::applicationPid()));
    theme.Controller = std::make_unique<TVelmoraThemeController>(theme.Folder.toStdString());
    theme.Controller->ApplyGlobalStyle(dark ? vvsDark : vvsLight, false);
}

void StyleScene(QWidget& scene)
{
    TGalleryTheme& theme = Theme();
    if (!theme.Controller)
        return;
    QWidget* root = &scene;
    theme.Controller->FForms = [root] { return std::vector<QWidget*> { root }; };
    theme.Controller->ApplyPaletteToAllForms();
    theme.Controller->FForms = {};
}

} // namespace GalleryScenes
