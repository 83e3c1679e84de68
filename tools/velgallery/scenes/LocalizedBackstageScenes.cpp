// The main window's File view with its localised exit button under the pointer.

#include "../GalleryScene.h"

#include "UI/Shell/LocalizedBackstage.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <memory>

namespace {

// Size and mode are fixed here; the scene options are ignored.
const GalleryScenes::Registration backstageBottomHot("backstage.bottom-hot", "File view 640 x 420, the exit button \"Beenden\" hot",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto backstage = std::make_unique<Velmora::UI::TVelmoraLocalizedBackstage>();
        backstage->resize(640, 420);
        backstage->SetBottomButtonMode(velRibbon::bbmExit);
        backstage->SetBottomButtonVisible(true);
        backstage->SetBottomButtonText(GalleryScenes::GalleryQText("Beenden"));
        // Read after the size, mode, visibility and text are set, so that the point belongs to the
        // final button.
        const QPointF inside = backstage->BottomButtonRect().center();
        // A made-up move stands in for the real pointer. sendEvent delivers it at once, so the
        // event may live on the stack.
        QMouseEvent move(QEvent::MouseMove, inside, inside, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(backstage.get(), &move);
        return backstage;
    });

}
