// The update dialog with an offer, during its download and after a failed check, and the
// what's-new window of this release.

#include "../GalleryScene.h"

#include "UI/Shell/UpdateDialogs.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace {

using namespace Velmora;

// Creates the update dialog in three states without any network access in this code: each scene
// prepares it with the same made-up offer and then sets texts, progress and buttons directly
// through the dialog's accessors. UpdateScene chooses the state by number, and the registrations
// pass 0, 1 or 2. The what's-new scene is separate and fills its window for a given version.
Infrastructure::TUpdateOffer GalleryUpdateOffer()
{
    Infrastructure::TUpdateOffer offer;
    offer.UpdateAvailable = true;
    offer.LatestVersion = "1.1.0.0";
    offer.FileName = "velmora-setup-1.1.0.0-x86_64.run";
    offer.PlatformOs = "linux";
    offer.CpuArch = "x86_64";
    offer.FileSize = 48 * 1048576;
    return offer;
}

// AState 0: the offer; 1: the download at 40 %; 2: a download that failed.
std::unique_ptr<QWidget> UpdateScene(int AState)
{
    auto dialog = std::make_unique<UI::TVelUpdateDialog>();
    dialog->Prepare(GalleryUpdateOffer());
    // State 0 has no branch of its own and shows the dialog just as Prepare left it.
    if (AState == 1) {
        dialog->StatusLabel()->setText(GalleryScenes::GalleryQText("Update wird sicher heruntergeladen …"));
        double percent = 0;
        // UpdateProgressDetail returns the text and writes the percentage into its third argument,
        // so it has to run before the bar's value is set. The received amount is 20,132,659 bytes,
        // about 19.2 of 48 MiB.
        dialog->DetailLabel()->setText(QString::fromStdString(UI::UpdateProgressDetail(19 * 1048576 + 209715, 48 * 1048576, percent)));
        dialog->DownloadProgress()->setValue(static_cast<int>(percent));
        dialog->DownloadProgress()->show();
        dialog->InstallButton()->setEnabled(false);
        dialog->CancelButton()->setText(GalleryScenes::GalleryQText("Abbrechen"));
    } else if (AState == 2) {
        dialog->StatusLabel()->setText(GalleryScenes::GalleryQText("Das Update konnte nicht geladen werden."));
        dialog->DetailLabel()->setText(GalleryScenes::GalleryQText("Die Prüfsumme des heruntergeladenen Setups stimmt nicht mit dem Angebot überein."));
        // Installing is blocked here as during the download, but the other button now reads
        // "Schließen" since there is no transfer left to cancel.
        dialog->InstallButton()->setEnabled(false);
        dialog->CancelButton()->setText(GalleryScenes::GalleryQText("Schließen"));
    }
    dialog->show();
    return dialog;
}

const GalleryScenes::Registration updateOffer("updatedialog.offer", "update dialog 560 x 230 with a signed offer",
    [](const GalleryScenes::TSceneOptions&) { return UpdateScene(0); });

const GalleryScenes::Registration updateDownloading("updatedialog.downloading", "update dialog during the download",
    [](const GalleryScenes::TSceneOptions&) { return UpdateScene(1); });

const GalleryScenes::Registration updateFailed("updatedialog.failed", "update dialog after a download that failed its check",
    [](const GalleryScenes::TSceneOptions&) { return UpdateScene(2); });

const GalleryScenes::Registration whatsNew("whatsnew.dialog", "what's-new window 820 x 600 of this release",
    [](const GalleryScenes::TSceneOptions&) {
        auto dialog = std::make_unique<UI::TVelWhatsNewDialog>();
        dialog->PrepareContent("1.0.0.0");
        dialog->show();
        // This lambda has no written return type, so the conversion to the base pointer happens
        // here and makes QWidget the deduced type.
        return std::unique_ptr<QWidget>(std::move(dialog));
    });

}
