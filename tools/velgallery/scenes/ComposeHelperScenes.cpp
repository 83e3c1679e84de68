// The recipient editor with three chips and a pending address, and the notification stack
// with a saved card on top of an information and a new-mail card.

#include "../GalleryScene.h"

#include "UI/Views/MailNotificationStack.h"
#include "UI/Views/MailRecipientEdit.h"

#include <QtWidgets/QLineEdit>

#include <memory>

namespace {

using namespace Velmora;

// Shows finished and unfinished input side by side: SetText supplies the recipients that become
// chips, SetPendingText the address still being typed. The light variant keeps the editor's
// built-in colours.
const GalleryScenes::Registration recipients("recipientedit.chips",
    "recipient editor 560 x 30: three chips (one with a quoted name) and a pending address",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto edit = std::make_unique<UI::TMailRecipientEdit>();
        edit->resize(560, 30);
        if (AOptions.Dark)
            edit->ApplyPalette(0xFF1F2428, 0xFFE6E6E6, 0xFF3A4148, 0xFF264F78, 0xFFE6E6E6);
        // Semicolons separate the entries. The comma in "Krause, Bernd" is inside quotes and
        // belongs to the name, and "Zentrale" is an entry without an address.
        edit->SetText("anna.berger@example.org; \"Krause, Bernd\" <bernd@example.org>; Zentrale");
        edit->SetPendingText("carla@exa");
        return edit;
    });

const GalleryScenes::Registration toasts("notificationstack.cards",
    "notification stack 340 x 230: a saved card (green bar) above an information and a new-mail card",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto host = std::make_unique<QWidget>();
        host->resize(360, 240);
        host->setStyleSheet(AOptions.Dark ? QStringLiteral("background:#15191C") : QStringLiteral("background:#E9EEF3"));
        // The host owns the stack as its Qt parent, so returning the host is enough. At 340 x 230
        // the stack leaves 10 px on each side (10 + 340 + 10 = 360) and 5 px above and below (5 +
        // 230 + 5 = 240).
        auto* stack = new UI::TMailNotificationStack(host.get());
        stack->move(10, 5);
        if (AOptions.Dark)
            stack->ApplyPalette(0xFF262C31, 0xFF3A4148, 0xFFE6E6E6, 0xFF4C9BE8);
        stack->ShowNotification(GalleryScenes::GalleryText("3 neue Nachrichten in Posteingang"), UI::mnkNewMail, 10);
        stack->ShowNotification(GalleryScenes::GalleryText("Alle Ordner sind auf dem neuesten Stand."), UI::mnkInformation, 10);
        stack->ShowNotification(GalleryScenes::GalleryText("Notiz automatisch gespeichert."), UI::mnkSaved, 10);
        // Steps the animation by hand, so the picture shows the cards at rest and not on their way
        // in.
        for (int i = 0; i < 80; ++i)
            stack->AnimationTick();
        return host;
    });

}
