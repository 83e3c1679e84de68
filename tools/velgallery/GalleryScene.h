// The gallery's scene registry. A scene builds one widget in a known state; the gallery
// shows it in a window or renders it to a PNG, in the light or the dark style.
//
// Every user-interface component adds its scenes in a file of its own under scenes/, with
// one static GalleryScenes::Registration per scene: the files are compiled into the gallery
// program itself (not a library), so each registration runs before main.

#pragma once

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace GalleryScenes {

struct TSceneOptions {
    bool Dark = false;
    // The widget's size in device-independent pixels; a scene may change it in its factory
    // (Width/Height 0 keeps the widget's own size hint).
    int Width = 0;
    int Height = 0;
    double Scale = 1.0;
    // The interface language the gallery runs in (--language); empty leaves each scene its own.
    std::string Language;
};

using TSceneFactory = std::function<std::unique_ptr<QWidget>(const TSceneOptions&)>;

struct TScene {
    std::string Name;        // "component.state", e.g. "ribbon.tabs-collapsed"
    std::string Description; // one line for --list
    TSceneFactory Make;
};

// All scenes, ordered by name.
const std::vector<TScene>& Scenes();
const TScene* FindScene(const std::string& name);

// The language a scene is built in: the gallery's (--language) when one is set, else the
// one the scene chose (ADesigned).
std::string GalleryTag(const std::string& ADesigned);

// A component demo's German text in the gallery's language (--language) as the language
// tables give it (a form's design text, one of the interface's own texts or a message);
// without a language, or for a text the tables do not have, the German text.
std::string GalleryText(const char* AGerman);
QString GalleryQText(const char* AGerman);
// The catalogue of the gallery's language, for components that take one; null without a
// language.
const Velmora::Core::TVelmoraLocalizationCatalog* GalleryCatalog();

struct Registration {
    Registration(std::string name, std::string description, TSceneFactory make);
};

} // namespace GalleryScenes
