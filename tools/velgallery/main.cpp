// velgallery: shows the program's widgets in named scenes, or renders them to PNG files so
// that a developer can look at each state and tests can probe the pixels.
//
//   velgallery --list
//   velgallery --scene NAME [--dark] [--size WxH] [--scale F] [--language TAG] [--screenshot OUT.png]
//   velgallery --all FOLDER [--dark] [--language TAG]   every scene to FOLDER/NAME[-dark].png
//   velgallery --german-check --language TAG [--scene NAME]
//   velgallery --contrast [--dark] [--scene NAME]   texts below 4.5:1 contrast, exit 1 if any
//
// --language runs the gallery in that interface language: each scene is translated from its
// designed texts after it was built. --german-check builds every scene (or the one named) in
// that language, reads the texts of its visible widgets and their painted texts, and fails
// on a text that equals the German text of a table entry the language gives another text;
// then the texts the program makes outside its windows' widgets (a blocked picture's stand-in
// in a mail, the subject prefixes of a reply and a forward, the folder export's file name
// and types, the reading pane's date) are checked the same way, the date against its German
// and English forms.
// What a scene shows as data is not read: documents, mails and scripts, what stands in a
// field the user types in, and lists a scene marks as the user's own names.
//
// Without --screenshot the scene opens in a window. Renders run offscreen
// (QT_QPA_PLATFORM=offscreen) or on any display, over the pinned fonts.

#include "GalleryLanguage.h"
#include "ContrastCheck.h"
#include "GalleryScene.h"
#include "GalleryStyle.h"

#include "HtmlViewer/Text/QtTextBackend.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtCore/QFile>
#include "UI/Views/PlainTexts.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace GalleryScenes {
namespace {

std::vector<TScene>& Registry()
{
    static std::vector<TScene> scenes;
    return scenes;
}

} // namespace

Registration::Registration(std::string name, std::string description, TSceneFactory make)
{
    auto& scenes = Registry();
    TScene scene{std::move(name), std::move(description), std::move(make)};
    const auto at = std::lower_bound(scenes.begin(), scenes.end(), scene.Name,
        [](const TScene& s, const std::string& n) { return s.Name < n; });
    scenes.insert(at, std::move(scene));
}

const std::vector<TScene>& Scenes() { return Registry(); }

const TScene* FindScene(const std::string& name)
{
    for (const auto& scene : Registry())
        if (scene.Name == name)
            return &scene;
    return nullptr;
}

} // namespace GalleryScenes

namespace {

using GalleryScenes::TScene;
using GalleryScenes::TSceneOptions;

int Usage()
{
    std::fputs("usage: velgallery --list\n"
               "       velgallery --scene NAME [--dark] [--size WxH] [--scale F] [--language TAG] [--screenshot OUT.png]\n"
               "       velgallery --all FOLDER [--dark] [--language TAG]\n"
               "       velgallery --german-check --language TAG [--scene NAME]\n"
               "       velgallery --contrast [--dark] [--scene NAME]\n",
        stderr);
    return 2;
}

// Builds the scene's widget, lays it out at its size and grabs it. An empty image means the
// scene built nothing; a window the screen could not hold is squeezed into it, so that its
// layout cannot be judged, and gives an empty image too.
QImage Render(const TScene& scene, const TSceneOptions& options)
{
    GalleryScenes::PrepareSceneLanguage(options.Language);
    std::unique_ptr<QWidget> widget = scene.Make(options);
    if (!widget)
        return {};
    GalleryScenes::LocalizeScene(widget.get(), options.Language);
    GalleryScenes::StyleScene(*widget);
    if (options.Width > 0 && options.Height > 0)
        widget->resize(options.Width, options.Height);
    else if (widget->size().isEmpty() || !widget->testAttribute(Qt::WA_Resized))
        widget->resize(widget->sizeHint().expandedTo(QSize(16, 16)));
    widget->setAttribute(Qt::WA_DontShowOnScreen, true);
    const QSize asked = widget->size();
    widget->show();
    QApplication::processEvents();
    QImage image = widget->grab().toImage();
    widget->hide();
    if (widget->isWindow() && (widget->width() < asked.width() || widget->height() < asked.height())) {
        std::fprintf(stderr, "velgallery: scene %s is %dx%d on the screen, not its %dx%d\n", scene.Name.c_str(), widget->width(),
            widget->height(), asked.width(), asked.height());
        return {};
    }
    return image;
}

// Qt's offscreen screen is 800 × 800, and a window is kept inside the screen it is on: the
// larger scenes (the report manager's 1400 × 860) came out squeezed. Offscreen, the gallery
// gets a screen of its own large enough for every scene, described in a file beside the
// renders' temporary files; the answer is that file, for removal once Qt has read it.
QString UseLargeOffscreenScreen()
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return {};
    const QString path = QDir::temp().filePath(QStringLiteral("velgallery-screen-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(R"({"screens":[{"name":"Gallery","x":0,"y":0,"width":2560,"height":1600,"logicalDpiX":96,"logicalDpiY":96,"dpr":1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toLocal8Bit());
    return path;
}

// Every scene (or the one named) in the gallery's language: the German texts left in it.
int GermanCheck(const std::string& AOnly, const TSceneOptions& AOptions)
{
    const GalleryScenes::TGermanCheck check;
    int leftovers = 0;
    int checked = 0;
    for (const auto& scene : GalleryScenes::Scenes()) {
        if (!AOnly.empty() && scene.Name != AOnly)
            continue;
        GalleryScenes::PrepareSceneLanguage(AOptions.Language);
        std::unique_ptr<QWidget> widget = scene.Make(AOptions);
        if (!widget)
            continue;
        if (widget->size().isEmpty() || !widget->testAttribute(Qt::WA_Resized))
            widget->resize(widget->sizeHint().expandedTo(QSize(16, 16)));
        widget->setAttribute(Qt::WA_DontShowOnScreen, true);
        GalleryScenes::LocalizeScene(widget.get(), AOptions.Language);
        widget->show();
        QApplication::processEvents();
        ++checked;
        for (const std::string& text : check.Leftovers(GalleryScenes::CollectSceneTexts(widget.get()), scene.Name)) {
            std::printf("%s: %s\n", scene.Name.c_str(), text.c_str());
            ++leftovers;
        }
        widget->hide();
        std::fflush(stdout);
    }
    if (AOnly.empty())
        for (const std::string& text : GalleryScenes::ProducedTextLeftovers(check, AOptions.Language)) {
            std::printf("produced texts: %s\n", text.c_str());
            ++leftovers;
        }
    std::printf("velgallery: %d scene(s) in %s, %d German text(s) left\n", checked, AOptions.Language.c_str(), leftovers);
    return checked > 0 && leftovers == 0 ? 0 : 1;
}

bool ParseSize(const std::string& text, int& width, int& height)
{
    return std::sscanf(text.c_str(), "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
}

} // namespace

int main(int argc, char** argv)
{
    HtmlViewer::UsePinnedFontConfiguration();
    std::map<std::string, std::string> values;
    bool list = false;
    bool germanCheck = false;
    bool contrast = false;
    TSceneOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--list")
            list = true;
        else if (argument == "--contrast")
            contrast = true;
        else if (argument == "--dark")
            options.Dark = true;
        else if (argument == "--german-check")
            germanCheck = true;
        else if ((argument == "--scene" || argument == "--screenshot" || argument == "--all"
                     || argument == "--size" || argument == "--scale" || argument == "--language")
            && i + 1 < argc)
            values[argument] = argv[++i];
        else
            return Usage();
    }

    const QString screenFile = UseLargeOffscreenScreen();
    QApplication application(argc, argv);
    if (!screenFile.isEmpty())
        QFile::remove(screenFile);
    HtmlViewer::InstallQtTextBackend();
    Velmora::UI::ShowLabelsAndToolTipsAsPlainText(application);
    if (values.count("--size") && !ParseSize(values["--size"], options.Width, options.Height))
        return Usage();
    if (values.count("--scale"))
        options.Scale = std::atof(values["--scale"].c_str());
    GalleryScenes::ApplyGalleryStyle(application, options.Dark);
    if (values.count("--language")) {
        options.Language = values["--language"];
        GalleryScenes::UseGalleryLanguage(options.Language);
    }
    if (germanCheck) {
        if (options.Language.empty() || options.Language == "de")
            return Usage();
        return GermanCheck(values.count("--scene") ? values["--scene"] : std::string(), options);
    }

    if (list) {
        for (const auto& scene : GalleryScenes::Scenes())
            std::printf("%-40s %s\n", scene.Name.c_str(), scene.Description.c_str());
        return 0;
    }
    if (contrast)
        return GalleryScenes::RunContrastCheck(options, values.count("--scene") ? values["--scene"] : std::string());
    if (values.count("--all")) {
        const QString folder = QString::fromStdString(values["--all"]);
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "velgallery: cannot create %s\n", values["--all"].c_str());
            return 1;
        }
        int failures = 0;
        for (const auto& scene : GalleryScenes::Scenes()) {
            const QImage image = Render(scene, options);
            const QString file = folder + "/" + QString::fromStdString(scene.Name)
                + (options.Dark ? "-dark.png" : ".png");
            if (image.isNull() || !image.save(file)) {
                std::fprintf(stderr, "velgallery: scene %s rendered nothing\n", scene.Name.c_str());
                ++failures;
                continue;
            }
            std::printf("%s\n", file.toLocal8Bit().constData());
        }
        return failures == 0 ? 0 : 1;
    }
    if (!values.count("--scene"))
        return Usage();
    const TScene* scene = GalleryScenes::FindScene(values["--scene"]);
    if (scene == nullptr) {
        std::fprintf(stderr, "velgallery: no scene %s (--list names them)\n", values["--scene"].c_str());
        return 1;
    }
    if (values.count("--screenshot")) {
        const QImage image = Render(*scene, options);
        if (image.isNull() || !image.save(QString::fromStdString(values["--screenshot"]))) {
            std::fprintf(stderr, "velgallery: scene %s rendered nothing\n", scene->Name.c_str());
            return 1;
        }
        return 0;
    }
    std::unique_ptr<QWidget> widget = scene->Make(options);
    if (!widget)
        return 1;
    GalleryScenes::StyleScene(*widget);
    if (options.Width > 0 && options.Height > 0)
        widget->resize(options.Width, options.Height);
    widget->setWindowTitle(QString::fromStdString("velgallery: " + scene->Name));
    widget->show();
    return application.exec();
}
