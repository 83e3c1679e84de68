// The account dialog on its three tabs and with the set-up card, the OAuth sign-in wait,
// the link-safety question and the settings for automatic downloads.
//
// The account dialog resets itself when it is shown, so the scenes fill it by a queued call
// that runs after the show, before the gallery grabs the window.

#include "../GalleryScene.h"

#include "Infrastructure/Storage/SessionCredentialVault.h"
#include "UI/Dialogs/Account/AccountDialog.h"
#include "UI/Dialogs/Account/OAuthDialog.h"
#include "UI/Dialogs/LinkSafetyDialog.h"
#include "UI/Dialogs/RemoteImageSettingsDialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>

#include <filesystem>
#include <memory>

namespace {

using namespace Velmora;

// An internet-mail account as a user types it in, not stored yet.
void FillGalleryAccount(UI::TAccountDialogPresenter& APresenter)
{
    UI::TAccountEditorFields& fields = APresenter.Fields();
    fields.DisplayName = "Ines Kramer";
    fields.EmailAddress = "ines.kramer@example.org";
    fields.IncomingHost = "imap.example.org";
    fields.IncomingUser = "ines.kramer@example.org";
    fields.OutgoingHost = "smtp.example.org";
    fields.OutgoingUser = "ines.kramer@example.org";
    fields.CalDavUrl = "https://dav.example.org/calendars/ines/";
    fields.CardDavUrl = "https://dav.example.org/addressbooks/ines/";
    APresenter.UpdateEditorState();
}

std::unique_ptr<QWidget> MakeGalleryAccountDialog(UI::TAccountDialogTab ATab, bool AWizard)
{
    auto dialog = std::make_unique<UI::TVelAccountDialog>();
    dialog->Bind(nullptr);
    UI::TVelAccountDialog* view = dialog.get();
    QTimer::singleShot(0, view, [view, ATab, AWizard] {
        UI::TAccountDialogPresenter& presenter = *view->Presenter();
        FillGalleryAccount(presenter);
        presenter.SetActiveTab(ATab);
        if (AWizard)
            presenter.OpenSetupWizard("ines.kramer@example.org");
        view->RefreshFromPresenter();
        // The card's layout follows its new texts before the grab.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    });
    return dialog;
}

const GalleryScenes::Registration generalTab("accountdialog.general",
    "account dialog: a new internet-mail account on the tab Allgemein",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtGeneral, false); });

const GalleryScenes::Registration accessTab("accountdialog.access", "account dialog: the tab Zugriffsrechte (delegates and folder permissions)",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtAccess, false); });

const GalleryScenes::Registration serverTab("accountdialog.server",
    "account dialog: the tab Servereinstellungen (servers, ports, sync range, CalDAV and CardDAV)",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtServer, false); });

const GalleryScenes::Registration wizardEmail("accountdialog.wizard-email",
    "account dialog with the set-up card asking for the e-mail address",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtGeneral, true); });

const GalleryScenes::Registration oauthWaiting("oauthdialog.preparing",
    "OAuth sign-in wait before the browser opens (Browser erneut öffnen disabled)",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelOAuthDialog>();
        dialog->OpenLink = [](const std::string&) {};
        dialog->BeginRun({}, nullptr);
        return dialog;
    });

// Without a client id the sign-in ends at once with its error; the start timer fires in the
// gallery's first event round instead of after its usual pause.
const GalleryScenes::Registration oauthFailed("oauthdialog.failed",
    "OAuth sign-in wait after a failure: the message in the error colour and Schließen",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelOAuthDialog>();
        dialog->OpenLink = [](const std::string&) {};
        dialog->BeginRun({}, std::make_shared<Infrastructure::TSessionCredentialVault>());
        if (auto* timer = dialog->findChild<QTimer*>(QStringLiteral("StartTimer")))
            timer->setInterval(0);
        return dialog;
    });

const GalleryScenes::Registration linkSafety("linksafetydialog.question",
    "link-safety dialog 640 x 392: sender, destination and Abbrechen focused",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelLinkSafetyDialog>();
        dialog->Prepare("Gärtnerei Süßholz", "news@gaertnerei.example",
            "https://gaertnerei.example/angebote/winter?utm_source=newsletter&utm_campaign=dezember");
        return dialog;
    });

const GalleryScenes::Registration remoteImageSettings("remoteimagesettings.defaults",
    "settings for automatic downloads without a consent store: both boxes ticked, Liste leeren disabled",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelRemoteImageSettingsDialog>();
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velgallery-no-consent-store";
        dialog->Prepare((folder / "profile.vmp").string());
        return dialog;
    });

}
