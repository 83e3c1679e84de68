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

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using namespace Velmora;

// An internet-mail account as a user types it in, not stored yet.
void FillGalleryAccount(UI::TAccountDialogPresenter& APresenter)
{
    // This is a reference into the presenter's own fields, so each assignment changes the
    // presenter directly. UpdateEditorState therefore comes last, when all eight values are in
    // place.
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

// Discovery answers at once with two servers; the sign-in probe waits until the gallery
// hides the window, so the card stays in its testing state for the grab.
class TGalleryAccountServers final : public UI::IAccountDialogServers {
public:
    Domain::TMailAccountDiscoveryResult Discover(const std::string&) override
    {
        // The address passed in is ignored: whatever the card sends, the answer is the same pair
        // of servers. The two differ in port and encryption (993 with tls, 587 with starttls), so
        // the card has two distinct lines to show.
        Domain::TMailAccountDiscoveryResult result;
        result.Found = true;
        result.Detail = "Verschlüsselte IMAP- und SMTP-Dienste wurden über DNS erkannt.";
        result.Profile.DisplayName = "example.org";
        result.Profile.Kind = Domain::mdkImap;
        result.Profile.Incoming = { "imap.example.org", 993, "tls", "ines.kramer@example.org", "password" };
        result.Profile.Outgoing = { "smtp.example.org", 587, "starttls", "ines.kramer@example.org", "password" };
        return result;
    }
    void ProbeMailConnection(const Domain::TMailAccountSettings&, const std::string&) override
    {
        // At most 5000 rounds of at least 1 ms each, so a probe that nobody releases still ends
        // after five seconds or a little more. Once Released is set, the loop ends within about
        // one round.
        for (int i = 0; i < 5000 && !Released->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Reached after a release as well as after the time limit, so this probe ends in a failure
        // both ways and no scene moves on to a successful sign-in.
        throw std::runtime_error("gallery");
    }
    std::string ProbeExchange(const Domain::TMailAccount&, const Domain::TMailAccountSettings&, const std::string&) override
    {
        return {};
    }
    // The remaining checks return at once with nothing done. Unlike ProbeMailConnection they
    // neither wait nor throw.
    void TestImap(const Core::TEntityId&) override {}
    void TestSmtp(const Domain::TMailAccount&, const Domain::TMailAccountSettings&) override {}
    std::vector<UI::TAccountDavCheck> TestDav(const Core::TEntityId&) override { return {}; }
    std::string TestExchange(const Domain::TMailAccount&, const Domain::TMailAccountSettings&, std::array<int32_t, 4>&) override
    {
        return {};
    }
    void TestGraph(const Core::TEntityId&) override {}
    void TrustServerCertificate(const Domain::TServerCertificate&) override {}

    // Shared with TGalleryProbeRelease, so the flag lives on while either side still holds it. It
    // is atomic because the waiting probe and the Hide event can be on different threads. Nothing
    // sets it back to false: after the first hide, a later probe on the same object no longer
    // waits.
    std::shared_ptr<std::atomic<bool>> Released = std::make_shared<std::atomic<bool>>(false);
};

// Releases the waiting probe when the gallery hides the window.
class TGalleryProbeRelease final : public QObject {
public:
    // The parent deletes this object. MakeGalleryAccountDialog passes the dialog both as parent
    // and as the watched object, so the filter goes when the dialog goes.
    TGalleryProbeRelease(QObject* AParent, std::shared_ptr<std::atomic<bool>> AReleased)
        : QObject(AParent)
        , FReleased(std::move(AReleased))
    {
    }
    bool eventFilter(QObject* AObject, QEvent* AEvent) override
    {
        // The event is only observed. The base class's result is passed on, so the dialog still
        // receives its Hide event. Without the store, the probe would sleep on until its own
        // limit.
        if (AEvent->type() == QEvent::Hide)
            FReleased->store(true);
        return QObject::eventFilter(AObject, AEvent);
    }

private:
    std::shared_ptr<std::atomic<bool>> FReleased;
};

// gwsEmail, gwsPassword and gwsTesting build on one another, each going one step further into the
// set-up card. gwsNone, gwsNewAccount and gwsStoredPassword open no card and differ only in how
// the form is prepared.
enum TGalleryWizardStep { gwsNone, gwsEmail, gwsPassword, gwsTesting, gwsNewAccount, gwsStoredPassword };

// Runs queued completions until the wizard reaches AState (bounded).
bool GalleryWizardReaches(UI::TAccountDialogPresenter& APresenter, UI::TAccountWizardState AState)
{
    // The state changes through events that this thread has to process, so sleeping alone would
    // not get there. Each round handles events for up to 5 ms and then sleeps 1 ms; 2000 rounds
    // without success take at least two seconds.
    for (int i = 0; i < 2000 && APresenter.WizardState() != AState; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The state is read again because the loop may also have ended by its count.
    return APresenter.WizardState() == AState;
}

std::unique_ptr<QWidget> MakeGalleryAccountDialog(UI::TAccountDialogTab ATab, TGalleryWizardStep AStep)
{
    auto dialog = std::make_unique<UI::TVelAccountDialog>();
    auto servers = std::make_shared<TGalleryAccountServers>();
    // The factory holds the servers by shared pointer and hands out the same object at each call,
    // so the Released flag given to the event filter is the one the probe reads. It is set before
    // Bind, which gets no context here.
    dialog->ServersFactory = [servers](Infrastructure::TVelmoraContext*) { return servers; };
    dialog->installEventFilter(new TGalleryProbeRelease(dialog.get(), servers->Released));
    dialog->Bind(nullptr);
    UI::TVelAccountDialog* view = dialog.get();
    // The dialog is the timer's context object, so the call is dropped if the dialog is deleted
    // before it runs.
    QTimer::singleShot(0, view, [view, ATab, AStep] {
        UI::TAccountDialogPresenter& presenter = *view->Presenter();
        // A new account says so in the status line; a stored one prompts to keep its password.
        if (AStep == gwsNewAccount)
            presenter.PrepareNewAccount();
        // Filled after PrepareNewAccount, so that the typed values are the last ones written.
        FillGalleryAccount(presenter);
        if (AStep == gwsStoredPassword)
            presenter.Fields().PasswordStored = true;
        presenter.SetActiveTab(ATab);
        // The three blocks from here on add up. gwsEmail stops after opening the card, gwsPassword
        // also continues past the address, and gwsTesting goes through all three.
        if (AStep == gwsEmail || AStep == gwsPassword || AStep == gwsTesting)
            presenter.OpenSetupWizard("ines.kramer@example.org");
        if (AStep == gwsPassword || AStep == gwsTesting) {
            // The first Continue leads to Discover. Its answer arrives through the event queue, so
            // the password step has to be waited for before anything is typed into it.
            presenter.SetupContinueButtonClick();
            GalleryWizardReaches(presenter, UI::awsPassword);
        }
        if (AStep == gwsTesting) {
            // The probe ignores the password, so its value does not matter. There is no wait after
            // the second Continue: ProbeMailConnection holds the card in its testing state.
            presenter.Wizard().Password = "geheim";
            presenter.SetupContinueButtonClick();
        }
        // Some values were written straight into Fields() and Wizard(), so the view is brought up
        // to date once, after the last change.
        view->RefreshFromPresenter();
        // The card's layout follows its new texts before the grab.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    });
    // Only ownership moves to the caller; the dialog stays at its address, so the raw pointer in
    // the queued call remains valid.
    return dialog;
}

// The constant exists for its constructor, which enters the scene in the registry, sorted by name,
// before main runs. The dialog itself is built when the factory is called, after the QApplication
// exists.
const GalleryScenes::Registration generalTab("accountdialog.general",
    "account dialog: a new internet-mail account on the tab Allgemein",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtGeneral, gwsNone); });

const GalleryScenes::Registration newAccount("accountdialog.new-account",
    "account dialog: a new account being typed in, the status line asking for the address",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtGeneral, gwsNewAccount); });

const GalleryScenes::Registration storedPassword("accountdialog.stored-password",
    "account dialog: an account whose password is stored, the empty password field saying how to keep it",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtGeneral, gwsStoredPassword); });

const GalleryScenes::Registration accessTab("accountdialog.access", "account dialog: the tab Zugriffsrechte (delegates and folder permissions)",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtAccess, gwsNone); });

const GalleryScenes::Registration serverTab("accountdialog.server",
    "account dialog: the tab Servereinstellungen (servers, ports, sync range, CalDAV and CardDAV)",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtServer, gwsNone); });

const GalleryScenes::Registration wizardEmail("accountdialog.wizard-email",
    "account dialog with the set-up card asking for the e-mail address",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtGeneral, gwsEmail); });

const GalleryScenes::Registration wizardPassword("accountdialog.wizard-password",
    "account dialog with the set-up card after discovery: both servers named, login name and password asked",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtGeneral, gwsPassword); });

const GalleryScenes::Registration wizardTesting("accountdialog.wizard-testing",
    "account dialog with the set-up card while the sign-in is tested (commands locked)",
    [](const GalleryScenes::TSceneOptions&) { return MakeGalleryAccountDialog(UI::adtGeneral, gwsTesting); });

const GalleryScenes::Registration oauthWaiting("oauthdialog.preparing",
    "OAuth sign-in wait before the browser opens (Browser erneut öffnen disabled)",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelOAuthDialog>();
        // Replaces the opening of the browser by nothing, so that a rendering run starts no
        // program on the desktop.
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
        // Looked up after BeginRun. On a running timer, setInterval starts the count anew, so with
        // 0 it fires in the next event round. If no child has this name, the dialog simply keeps
        // its usual pause.
        if (auto* timer = dialog->findChild<QTimer*>(QStringLiteral("StartTimer")))
            timer->setInterval(0);
        return dialog;
    });

const GalleryScenes::Registration linkSafety("linksafetydialog.question",
    "link-safety dialog 640 x 392: sender, destination and Abbrechen focused",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelLinkSafetyDialog>();
        // Umlauts and ß in the sender's name and a link with a query of two parameters show how
        // the dialog handles non-ASCII text and a long destination.
        dialog->Prepare("Gärtnerei Süßholz", "news@gaertnerei.example",
            "https://gaertnerei.example/angebote/winter?utm_source=newsletter&utm_campaign=dezember");
        return dialog;
    });

const GalleryScenes::Registration remoteImageSettings("remoteimagesettings.defaults",
    "settings for automatic downloads without a consent store: both boxes ticked, Liste leeren disabled",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        auto dialog = std::make_unique<UI::TVelRemoteImageSettingsDialog>();
        // The path is only put together; the scene creates neither the folder nor a file in it, so
        // rendering leaves nothing behind from here.
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velgallery-no-consent-store";
        dialog->Prepare((folder / "profile.vmp").string());
        return dialog;
    });

}
