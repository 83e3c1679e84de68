// The main window's stand-in of a module whose frame is not built yet.

#include "../GalleryScene.h"

#include "UI/Shell/MainForm.h"

#include <QtWidgets/QWidget>

namespace {

const GalleryScenes::Registration moduleNotAvailable("module.not-available",
    "the calendar module's stand-in while its frame does not exist", [](const GalleryScenes::TSceneOptions&) {
        auto frame = std::make_unique<Velmora::UI::TVelModuleFramePlaceholder>(
            QStringLiteral("CalendarFrame"), GalleryScenes::GalleryQText("Kalender"), nullptr);
        frame->resize(640, 360);
        return std::unique_ptr<QWidget>(std::move(frame));
    });

}
