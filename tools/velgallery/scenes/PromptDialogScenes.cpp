// The prompt dialog asking for a folder name and asking a question before a delete.

#include "../GalleryScene.h"

#include "UI/Dialogs/PromptDialog.h"

#include <memory>

namespace {

using namespace Velmora;

// Registers two scenes that each build a fresh dialog, fill it with a single Prepare call and hand
// it to the gallery without showing it.
const GalleryScenes::Registration text("promptdialog.text", "prompt dialog 480 x 200: a folder name with its value",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelPromptDialog>();
        dialog->PrepareText("Neuer Ordner", "Name des neuen Ordners:", "Angebote 2024", true);
        return dialog;
    });

const GalleryScenes::Registration confirm("promptdialog.confirm",
    "prompt dialog 480 x 220: a yes/no question with the amber glyph and a two-line message",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        // The lambda names its return type because the dialog pointer is to a derived class and
        // converts to a QWidget pointer on return.
        auto dialog = std::make_unique<UI::TVelPromptDialog>();
        dialog->PrepareConfirm("Ordner löschen",
            "Den Ordner „Angebote 2024“ mit 12 Nachrichten löschen?\nDie Nachrichten werden in den Papierkorb verschoben.");
        return dialog;
    });

}
