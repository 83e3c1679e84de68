// The advanced view settings dialog, filled from a view that is not the default one, after
// its reset, and in English.

#include "../GalleryScene.h"

#include "UI/Dialogs/ViewSettingsDialog.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <memory>

namespace {

using namespace Velmora::UI;

// Opens the view settings dialog with chosen values instead of stored ones. The filled scene and
// the English one share this helper, so they show the same settings in different languages; the
// reset scene configures its own values and then triggers the reset.
std::unique_ptr<QWidget> FilledViewSettingsDialog()
{
    auto dialog = std::make_unique<TVelViewSettingsDialog>();
    dialog->Configure(msfSender, false, false, true, false, 1, 0x1B, mvmSingle, mrpBottom, mfpmNormal, true, 5000, true);
    return dialog;
}

const GalleryScenes::Registration filled("viewsettings.dialog",
    "view settings dialog 900 x 700 filled from a single view: by sender ascending, conversations, one preview line, "
    "no categories column, reading pane below, 5 seconds",
    [](const GalleryScenes::TSceneOptions&) { return FilledViewSettingsDialog(); });

const GalleryScenes::Registration reset("viewsettings.reset", "view settings dialog after \"Ansicht zurücksetzen\"",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<TVelViewSettingsDialog>();
        dialog->Configure(msfSize, false, false, true, false, 0, 0, mvmPreview, mrpOff, mfpmNormal, false, 30000, true);
        // Calls the click handler directly, after Configure has given the dialog values for the
        // reset to act on.
        dialog->ResetButtonClick();
        return dialog;
    });

const GalleryScenes::Registration english("viewsettings.dialog-en", "the filled view settings dialog in English",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        // The language is loaded before the dialog is built, so texts looked up during
        // construction can already be English. LocalizeForm then goes over the finished dialog and
        // therefore has to come after it is filled.
        InitializeLocalization(ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
        auto dialog = FilledViewSettingsDialog();
        LocalizeForm(dialog.get());
        return dialog;
    });

}
