// The main window's status bar with its display scale at 120 % after a drag of the
// slider, and the backstage's options page with its two actions (view reset and storage
// optimisation), each in German and English.

#include "../GalleryScene.h"

#include "UI/Shell/LocalizedBackstage.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Shell/ShellPanels.h"
#include "UI/Shell/ShellText.h"
#include "UI/Dialogs/Account/AccountDialogPresenter.h"
#include "UI/Views/RaisedTexts.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <memory>
#include <string>

namespace {

using namespace Velmora::UI;

// The scene's language while it is built; the one before comes back afterwards, so that the
// scenes after it render as they would without it.
class TShellPanelSceneLanguage {
public:
    // The tag in use is read in the initialiser, before the body replaces the catalogue. An empty
    // string stands for no localisation at all, which the destructor relies on.
    explicit TShellPanelSceneLanguage(const char* ATag)
        : FPrevious(LocalizationInitialized() ? LocalizationCatalog().CurrentTag() : std::string())
    {
        InitializeLocalization(ProgramLanguageFolder(), GalleryScenes::GalleryTag(ATag));
    }
    // Puts back what the constructor found. If "de" was loaded before an "en" scene, "de" is
    // loaded again; if nothing was loaded, the localisation is shut down.
    ~TShellPanelSceneLanguage()
    {
        if (FPrevious.empty())
            FinalizeLocalization();
        else
            InitializeLocalization(ProgramLanguageFolder(), GalleryScenes::GalleryTag(FPrevious));
    }
    // A copy would restore the language a second time at the end of its own life, possibly in the
    // middle of another scene.
    TShellPanelSceneLanguage(const TShellPanelSceneLanguage&) = delete;
    TShellPanelSceneLanguage& operator=(const TShellPanelSceneLanguage&) = delete;

private:
    // The language tag to return to, or empty when there was none.
    std::string FPrevious;
};

// Builds the bar by hand in the state the main window would show, with no window behind it. All
// texts are fetched while the scene's language is loaded, and the widgets keep the strings they
// were given.
std::unique_ptr<QWidget> DisplayScaleStatusBarScene(const GalleryScenes::TSceneOptions& AOptions, const char* ALanguage)
{
    // Has to be a named object: an unnamed one would be destroyed at the end of this line and the
    // texts below would come in the earlier language. It ends when the function returns, before
    // the host is shown.
    const TShellPanelSceneLanguage language(ALanguage);
    auto host = std::make_unique<QWidget>();
    // The height is fixed at 26 and the Height option has no effect; a status bar is one line
    // high.
    host->resize(AOptions.Width > 0 ? AOptions.Width : 900, 26);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The ribbon is there for its style, which the bar is given through SetRibbon. It is hidden
    // and kept out of the layout, and as a child of the host it lives as long as the bar that
    // refers to it.
    auto* ribbon = new velRibbon::TVelRibbon(host.get());
    ribbon->ApplyStylePreset(AOptions.Dark ? velRibbon::vrsStyle2026Black : velRibbon::vrsStyle2026White);
    ribbon->hide();
    auto* bar = new velRibbon::TVelRibbonStatusBar(host.get());
    bar->SetRibbon(ribbon);
    bar->SetRightText(ShellText("status.counts.empty", "0 Elemente · 0 ungelesen"));
    layout->addWidget(bar);
    // The parts are pointers into one panel; the panel goes into the bar, while the slider and the
    // label are set from here.
    const TVelDisplayScalePanelParts panel = CreateDisplayScalePanel(bar);
    bar->SetHostedWidget(panel.Panel);
    // Where a drag of the slider to 120 leaves the bar.
    panel.TrackBar->setValue(120);
    // The label and the status text are written out here, so the picture does not depend on a
    // handler connected to the slider. Both have to name the same value as the slider.
    panel.Label->setText(QStringLiteral("120 %"));
    // The number takes the place of %1, which gives "Anzeigegröße 120 %". The last percent sign
    // has no digit behind it and stays as it is.
    bar->SetLeftText(ShellText("displayScale.status", "Anzeigegröße %1 %").arg(120));
    return host;
}

// The status bar while a send-and-receive run reports the mail sync's progress: the
// synchronizer raises its lines in German ("Verbinde mit …", "<folder>: Nachricht n von m"),
// the run shows them as the status line does.
std::unique_ptr<QWidget> StatusBarTextScene(const GalleryScenes::TSceneOptions& AOptions, const std::string& AText);

std::unique_ptr<QWidget> SyncProgressStatusBarScene(const GalleryScenes::TSceneOptions& AOptions, const char* ARaised)
{
    // Takes the German line as the synchronizer raises it and puts it into the interface language
    // before it is shown. No language is set here, so the scene follows the one that is loaded at
    // the time.
    return StatusBarTextScene(AOptions, LocalizeProgressText(ARaised));
}

// The status bar with a line the program formed (a run's notice, an item window's status).
std::unique_ptr<QWidget> StatusBarTextScene(const GalleryScenes::TSceneOptions& AOptions, const std::string& AText)
{
    // The same bar as in the display scale scene, without the panel. AText is shown as it comes,
    // so callers translate it beforehand.
    auto host = std::make_unique<QWidget>();
    // Only the width can be chosen through the options.
    host->resize(AOptions.Width > 0 ? AOptions.Width : 900, 26);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* ribbon = new velRibbon::TVelRibbon(host.get());
    ribbon->ApplyStylePreset(AOptions.Dark ? velRibbon::vrsStyle2026Black : velRibbon::vrsStyle2026White);
    ribbon->hide();
    auto* bar = new velRibbon::TVelRibbonStatusBar(host.get());
    bar->SetRibbon(ribbon);
    bar->SetRightText(ShellText("status.counts.empty", "0 Elemente · 0 ungelesen"));
    // The conversion reads the text as UTF-8, which keeps the German quotation marks and umlauts
    // in the raised lines intact.
    bar->SetLeftText(QString::fromStdString(AText));
    layout->addWidget(bar);
    return host;
}

// Builds the backstage with one section and without a main window. The parents form a chain from
// host to backstage to section, so deleting the host removes all of it.
std::unique_ptr<QWidget> BackstageOptionsScene(const GalleryScenes::TSceneOptions& AOptions, const char* ALanguage)
{
    // Set before the first widget, because the backstage and the action buttons take their texts
    // while they are built.
    const TShellPanelSceneLanguage language(ALanguage);
    auto host = std::make_unique<QWidget>();
    host->resize(AOptions.Width > 0 ? AOptions.Width : 960, AOptions.Height > 0 ? AOptions.Height : 420);
    auto* ribbon = new velRibbon::TVelRibbon(host.get());
    ribbon->ApplyStylePreset(AOptions.Dark ? velRibbon::vrsStyle2026Black : velRibbon::vrsStyle2026White);
    // The ribbon stays hidden; it supplies the style and is the ribbon the backstage is attached
    // to.
    ribbon->hide();
    auto* backstage = new TVelmoraLocalizedBackstage(host.get());
    ribbon->SetBackstage(backstage);
    auto* section = new velRibbon::TVelRibbonBackstageSection(backstage);
    section->setObjectName(QStringLiteral("BackstageOptionsSection"));
    section->SetCaption(ShellText("backstage.options.caption", "Optionen"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    auto* title = new QLabel(ShellText("options.title", "Velmora-Optionen"), section);
    title->setFont(BrandFont(20, false));
    layout->addWidget(title);
    // Adds its widgets to the layout it is given, so the place of this call decides where they
    // appear: below the title and above the stretch.
    CreateBackstageOptionsActions(layout);
    // Takes up the height left over, which keeps the title and the actions together at the top.
    layout->addStretch(1);
    backstage->SetBottomButtonMode(velRibbon::bbmExit);
    backstage->SetBottomButtonVisible(true);
    backstage->SetBottomButtonText(ShellText("app.exit", "Beenden"));
    // Index 0 is the section made above, the one section this scene creates.
    backstage->SetActiveIndex(0);
    // The host is not on screen yet, so this marks the backstage to appear along with it.
    backstage->show();
    // Comes last, when the section, the captions and the bottom button are all in place, so the
    // arrangement takes account of each of them.
    backstage->UpdateLayout();
    return host;
}

// Uses the same builder as the English scene after it, so the two differ in nothing but the
// language tag.
const GalleryScenes::Registration displayScale("statusbar.displayscale",
    "status bar 900 wide after the display scale was dragged to 120 %: status text, counts, −, slider, +, \"120 %\"",
    [](const GalleryScenes::TSceneOptions& AOptions) { return DisplayScaleStatusBarScene(AOptions, "de"); });
const GalleryScenes::Registration displayScaleEnglish("statusbar.displayscale-en", "the display scale at 120 % in English",
    [](const GalleryScenes::TSceneOptions& AOptions) { return DisplayScaleStatusBarScene(AOptions, "en"); });

// The raised line has to keep the German wording the synchronizer uses, since that wording is what
// gets translated.
const GalleryScenes::Registration syncConnecting("statusbar.sync-connecting",
    "status bar while the mail sync connects to its server",
    [](const GalleryScenes::TSceneOptions& AOptions) { return SyncProgressStatusBarScene(AOptions, "Verbinde mit localhost"); });
const GalleryScenes::Registration syncFetching("statusbar.sync-fetching",
    "status bar while the mail sync fetches the third of twelve new messages of a folder",
    [](const GalleryScenes::TSceneOptions& AOptions) {
        // The folder's name and the two numbers are the variable parts of this line; the words
        // around them are the fixed text.
        return SyncProgressStatusBarScene(AOptions, "Posteingang: Nachricht 3 von 12");
    });

// What a DAV run and the account test tell, raised in German: the collection's name as the
// server gives it, everything else in the interface language.
const GalleryScenes::Registration syncCalDav("statusbar.sync-caldav", "status bar while a DAV run reads the calendar „Privat“",
    [](const GalleryScenes::TSceneOptions& AOptions) {
        // The name in quotation marks comes from the server and should read the same in each
        // language.
        return SyncProgressStatusBarScene(AOptions, "„Privat“ wird über CalDAV synchronisiert …");
    });
const GalleryScenes::Registration syncCardDav("statusbar.sync-carddav", "status bar while a DAV run reads the address book „Kontakte“",
    [](const GalleryScenes::TSceneOptions& AOptions) {
        return SyncProgressStatusBarScene(AOptions, "„Kontakte“ wird über CardDAV synchronisiert …");
    });
const GalleryScenes::Registration syncConflict("statusbar.sync-conflict",
    "the notice of a run whose one error is a conflict: the values the server's version did not take, by field",
    [](const GalleryScenes::TSceneOptions& AOptions) {
        // The raised text is translated first and then set into the notice, which also gets the
        // number of errors. The fields and their values are part of the raised text, so this scene
        // shows whether a list of three comes through complete.
        return StatusBarTextScene(AOptions,
            SyncErrorNoticeText(1, LocalizedRaisedText("Konflikt: „Angebot“ wurde auf dem Server geändert und nicht überschrieben. "
                                                       "Nicht übernommen: Betreff „Angebot final“; Fällig „2027-01-15“; Status „Erledigt“.")));
    });
const GalleryScenes::Registration syncContactConflict("statusbar.sync-contact-conflict",
    "the notice of a run with two errors, the first a contact's conflict",
    [](const GalleryScenes::TSceneOptions& AOptions) {
        // The count is 2 but just the first error's text is passed, so the notice has to tell of
        // the second through the number alone.
        return StatusBarTextScene(AOptions,
            SyncErrorNoticeText(2, LocalizedRaisedText("Konflikt: „Zoe Berg“ wurde auf dem Server geändert und nicht überschrieben. "
                                                       "Nicht übernommen: Firma „Berg AG“; Telefon geschäftlich „+49 30 2“.")));
    });
const GalleryScenes::Registration syncDavErrors("statusbar.sync-dav-errors",
    "the notice of a run whose calendar „Privat“ the server refused to list",
    [](const GalleryScenes::TSceneOptions& AOptions) {
        // The collection's name stands in front of the message, and the server's status is in
        // brackets at its end.
        return StatusBarTextScene(
            AOptions, SyncErrorNoticeText(1, LocalizedRaisedText("„Privat“: DAV-Anfrage REPORT fehlgeschlagen (403 Forbidden).")));
    });
const GalleryScenes::Registration syncBrokenXml("statusbar.sync-broken-xml",
    "the notice of a run whose collection answered with broken XML",
    [](const GalleryScenes::TSceneOptions& AOptions) {
        // Two raised texts, each translated for itself and joined by a space. The second is added
        // outside the notice, so the count stays at 1. Its middle part is the XML parser's own
        // English message, set in a German frame.
        return StatusBarTextScene(AOptions,
            SyncErrorNoticeText(1, LocalizedRaisedText("„Privat“: Die Antwort des Servers war kein lesbares XML.")) + " "
                + LocalizedRaisedText("XML-Fehler: Start-end tags mismatch (Position 143)"));
    });
const GalleryScenes::Registration davSaveRefused("statusbar.dav-save-refused",
    "an item window's status after the server refused its save: the resource was deleted there",
    [](const GalleryScenes::TSceneOptions& AOptions) {
        // No notice is wrapped around the text here: an item window shows the translated error
        // itself, without a count of errors.
        return StatusBarTextScene(AOptions, LocalizedRaisedText("DAV-Anfrage GET fehlgeschlagen (404 Not Found)."));
    });
const GalleryScenes::Registration accountDavTest("statusbar.account-dav-test",
    "the account test's DAV line: a calendar and a task list, an address book URL that lists none",
    [](const GalleryScenes::TSceneOptions& AOptions) {
        // The function wants this variable as its second argument. The scene shows the text and
        // does not look at the flag afterwards.
        bool failed = false;
        // Three results, where the first value tells calendars (true) from address books (false).
        // The first found one calendar and one task list; the other two found nothing and carry
        // the server's message instead. They leave out the last number, which then takes its
        // default.
        return StatusBarTextScene(AOptions,
            DavTestStatusText({ { true, "https://dav.example.org/", 1, "", 1 },
                                  { false, "https://dav.example.org/", 0, "Der Server nennt unter dieser Adresse kein Adressbuch." },
                                  { true, "https://other.example.org/", 0, "Der Server nennt unter dieser Adresse keinen Kalender." } },
                failed));
    });

// Names its language itself, as does the English scene below, so the pair can be compared whatever
// language was loaded before.
const GalleryScenes::Registration backstageOptions("backstage.options.actions",
    "the backstage's options 960 x 420: title, \"Zurücksetzen\" and \"Speicher optimieren\"",
    [](const GalleryScenes::TSceneOptions& AOptions) { return BackstageOptionsScene(AOptions, "de"); });
const GalleryScenes::Registration backstageOptionsEnglish("backstage.options.actions-en",
    "the backstage's two option actions in English",
    [](const GalleryScenes::TSceneOptions& AOptions) { return BackstageOptionsScene(AOptions, "en"); });

}
