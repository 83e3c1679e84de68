/*
 * Edits the two remote-image policy flags and empties the lists of safe senders and domains, with
 * the logic kept in a presenter that knows no widget. Prepare localizes the texts, lets the
 * presenter load from the store and then copies its fields into the widgets. From there each
 * toggle writes straight into the presenter, so OK only has to store what the presenter holds.
 * Emptying the lists works on the store at once, and Cancel does not bring the entries back.
 * Presenter methods change fields only; ShowPresenter has to follow them before the user sees the
 * result.
 */
#include "UI/Dialogs/RemoteImageSettingsDialog.h"

#include "HtmlViewer/MailPrep/RemoteImageConsent.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

// Has to run before the other methods, because they all work on the path kept here. It also
// overwrites both flags, so toggles that were not accepted in an earlier showing are dropped.
void TRemoteImageSettingsPresenter::Load(const std::string& ADatabaseFile)
{
    FDatabaseFile = ADatabaseFile;
    const HtmlViewer::TRemoteImagePolicyFlags flags = HtmlViewer::ReadRemoteImagePolicyFlags(ADatabaseFile);
    BlockAutomaticDownloads = flags.BlockAutomaticDownloads;
    PermitTrustedSenders = flags.PermitTrustedSenders;
    RefreshSummary();
}

// Counts in the store on each call instead of adjusting a kept number, so the text and
// ClearEnabled come from the same reading.
void TRemoteImageSettingsPresenter::RefreshSummary()
{
    const HtmlViewer::TRemoteImageSafeEntryCounts counts = HtmlViewer::CountRemoteImageSafeEntries(FDatabaseFile);
    // The arguments follow the order of the placeholders: 3 senders and 1 domain give "3 sichere
    // Absender, 1 sichere Domaenen" with the fallback text.
    Summary = LocalizedFormat(
        "remoteImages.settings.trustedSummary", "%d sichere Absender, %d sichere Domaenen", { counts.Senders, counts.Domains });
    // One entry in either list is enough: 0 senders and 2 domains enable the button, 0 and 0
    // disable it.
    ClearEnabled = counts.Senders + counts.Domains > 0;
}

void TRemoteImageSettingsPresenter::ClearTrustedButtonClick()
{
    const std::string title = LocalizedText("remoteImages.settings.clearTitle", "Sichere Absender loeschen");
    const std::string question
        = LocalizedText("remoteImages.settings.clearQuestion", "Sollen alle sicheren Absender und Domaenen entfernt werden?");
    // A Confirm hook replaces the built-in prompt, which lets the method run without a window. The
    // hook is tested first because calling an empty std::function throws.
    if (!(Confirm ? Confirm(title, question) : PromptConfirm(title, question)))
        return;
    // On failure the method leaves before RefreshSummary, so Summary and ClearEnabled keep the
    // values they had before the attempt.
    if (!HtmlViewer::ClearRemoteImageSafeEntries(FDatabaseFile)) {
        const std::string text = LocalizedText("remoteImages.error.trustFailed", "Der sichere Absender konnte nicht gespeichert werden.");
        if (ShowError)
            ShowError(LocalizedText("common.error", "Fehler"), text);
        else
            PromptError(LocalizedText("common.error", "Fehler"), text);
        return;
    }
    RefreshSummary();
}

bool TRemoteImageSettingsPresenter::Accept()
{
    HtmlViewer::TRemoteImagePolicyFlags flags;
    flags.BlockAutomaticDownloads = BlockAutomaticDownloads;
    flags.PermitTrustedSenders = PermitTrustedSenders;
    return HtmlViewer::WriteRemoteImagePolicyFlags(FDatabaseFile, flags);
}

// Builds the window with fixed German texts, which ApplyTexts later replaces. The widgets are
// children of the dialog, so Qt frees them with it and the raw pointer members need no delete.
TVelRemoteImageSettingsDialog::TVelRemoteImageSettingsDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelRemoteImageSettingsDialog"));
    SetDesignClassName(this, "TVelRemoteImageSettingsDialog");
    setWindowTitle(QStringLiteral("Einstellungen fuer automatischen Download"));
    setModal(true);
    setMinimumSize(640, 420);
    resize(640, 420);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 18, 24, 18);
    auto label = [this](const char* AName, const char* AText) {
        auto* result = new QLabel(QString::fromUtf8(AText), this);
        result->setObjectName(QString::fromLatin1(AName));
        result->setWordWrap(true);
        return result;
    };
    FHeaderTitle = label("HeaderTitle", "Einstellungen fuer automatischen Download");
    // font() gives the label's font to copy, so the change takes effect only through the setFont
    // below.
    QFont titleFont = FHeaderTitle->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    FHeaderTitle->setFont(titleFont);
    FHeaderSubtitle = label("HeaderSubtitle", "Externe Inhalte und sichere Absender verwalten");
    FHeaderSubtitle->setForegroundRole(QPalette::PlaceholderText);
    FDownloadGroup = label("DownloadGroup", "Automatischer Download");
    FBlockCheck = new QCheckBox(QStringLiteral("Bilder in HTML-Nachrichten nicht automatisch herunterladen"), this);
    FBlockCheck->setObjectName(QStringLiteral("BlockAutomaticDownloadsCheck"));
    FPermitCheck = new QCheckBox(QStringLiteral("Downloads von sicheren Absendern und Domaenen zulassen"), this);
    FPermitCheck->setObjectName(QStringLiteral("PermitTrustedSendersCheck"));
    FPrivacyHint = label("PrivacyHintLabel", "Das Blockieren externer Bilder schuetzt vor unsichtbaren Abruf- und Lesebestaetigungen.");
    FTrustedGroup = label("TrustedGroup", "Sichere Absender und Domaenen");
    FSummaryLabel = label("TrustedSummaryLabel", "0 sichere Absender, 0 sichere Domaenen");
    FClearButton = new QPushButton(QStringLiteral("Liste leeren"), this);
    FClearButton->setObjectName(QStringLiteral("ClearTrustedButton"));
    // Push buttons in a QDialog are autoDefault unless told otherwise. With it off, Enter goes to
    // OK instead of emptying the lists, even while this button has the focus.
    FClearButton->setAutoDefault(false);
    FTrustedHint = label("TrustedHintLabel", "Neue Eintraege werden ueber das Bilder-Menue einer geoeffneten Nachricht hinzugefuegt.");
    for (QLabel* group : { FDownloadGroup, FTrustedGroup }) {
        QFont font = group->font();
        font.setBold(true);
        group->setFont(font);
    }
    for (QLabel* hint : { FPrivacyHint, FTrustedHint })
        hint->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(FHeaderTitle);
    root->addWidget(FHeaderSubtitle);
    root->addSpacing(12);
    root->addWidget(FDownloadGroup);
    root->addWidget(FBlockCheck);
    root->addWidget(FPermitCheck);
    root->addWidget(FPrivacyHint);
    root->addSpacing(12);
    root->addWidget(FTrustedGroup);
    auto* summary = new QHBoxLayout();
    // The stretch of 1 gives the summary the spare width, which keeps the button at the right
    // edge.
    summary->addWidget(FSummaryLabel, 1);
    summary->addWidget(FClearButton);
    root->addLayout(summary);
    root->addWidget(FTrustedHint);
    // Takes the spare height, so the groups stay at the top and the buttons at the bottom when the
    // window grows.
    root->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    FOkButton = new QPushButton(QStringLiteral("OK"), this);
    FOkButton->setObjectName(QStringLiteral("OkButton"));
    FOkButton->setDefault(true);
    FCancelButton = new QPushButton(QStringLiteral("Abbrechen"), this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    FCancelButton->setAutoDefault(false);
    buttons->addWidget(FOkButton);
    buttons->addWidget(FCancelButton);
    root->addLayout(buttons);

    // toggled fires for setChecked in code as well as for a click, which is why ShowPresenter
    // blocks the signals of both boxes.
    connect(FBlockCheck, &QCheckBox::toggled, this, [this](bool AOn) { FPresenter.BlockAutomaticDownloads = AOn; });
    connect(FPermitCheck, &QCheckBox::toggled, this, [this](bool AOn) { FPresenter.PermitTrustedSenders = AOn; });
    // The widgets are shown again after every outcome; after a refused question this just sets the
    // same values.
    connect(FClearButton, &QPushButton::clicked, this, [this] {
        FPresenter.ClearTrustedButtonClick();
        ShowPresenter();
    });
    // Closes the dialog either way: flags that could not be written end as Rejected, so Execute
    // returns true only after a successful write.
    connect(FOkButton, &QPushButton::clicked, this, [this] { done(FPresenter.Accept() ? QDialog::Accepted : QDialog::Rejected); });
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Pairs each widget with its key and fallback text. The summary label is not in the table, since
// its text carries the counts and comes from the presenter.
void TVelRemoteImageSettingsDialog::ApplyTexts()
{
    const std::pair<QWidget*, std::pair<const char*, const char*>> texts[] = {
        { FHeaderTitle, { "remoteImages.settings.title", "Einstellungen fuer automatischen Download" } },
        { FHeaderSubtitle, { "remoteImages.settings.subtitle", "Externe Inhalte und sichere Absender verwalten" } },
        { FDownloadGroup, { "remoteImages.settings.downloadGroup", "Automatischer Download" } },
        { FBlockCheck, { "remoteImages.settings.blockAutomatic", "Bilder in HTML-Nachrichten nicht automatisch herunterladen" } },
        { FPermitCheck, { "remoteImages.settings.permitTrusted", "Downloads von sicheren Absendern und Domaenen zulassen" } },
        { FPrivacyHint,
            { "remoteImages.settings.privacyHint", "Das Blockieren externer Bilder schuetzt vor unsichtbaren Abruf- und Lesebestaetigungen." } },
        { FTrustedGroup, { "remoteImages.settings.trustedGroup", "Sichere Absender und Domaenen" } },
        { FClearButton, { "remoteImages.settings.clearTrusted", "Liste leeren" } },
        { FTrustedHint,
            { "remoteImages.settings.trustedHint", "Neue Eintraege werden ueber das Bilder-Menue einer geoeffneten Nachricht hinzugefuegt." } },
        { FOkButton, { "common.ok", "OK" } },
        { FCancelButton, { "common.cancel", "Abbrechen" } },
    };
    for (const auto& [widget, text] : texts) {
        const QString value = QString::fromStdString(LocalizedText(text.first, text.second));
        // QLabel and the buttons share no base class with setText, hence two casts;
        // QAbstractButton covers check boxes and push buttons alike.
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(value);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(value);
    }
    // Has to follow the loop, because the window title is taken from the header label's new text.
    setWindowTitle(FHeaderTitle->text());
}

void TVelRemoteImageSettingsDialog::ShowPresenter()
{
    // Without the blockers, setChecked would emit toggled and write back into the presenter while
    // it is being shown. They last until the end of the method.
    const QSignalBlocker blockFirst(FBlockCheck);
    const QSignalBlocker blockSecond(FPermitCheck);
    FBlockCheck->setChecked(FPresenter.BlockAutomaticDownloads);
    FPermitCheck->setChecked(FPresenter.PermitTrustedSenders);
    FSummaryLabel->setText(QString::fromStdString(FPresenter.Summary));
    FClearButton->setEnabled(FPresenter.ClearEnabled);
}

void TVelRemoteImageSettingsDialog::Prepare(const std::string& ADatabaseFile)
{
    ApplyTexts();
    FPresenter.Load(ADatabaseFile);
    ShowPresenter();
    // QDialog keeps the result of its last showing; 0 equals Rejected, so an earlier OK does not
    // linger in a dialog that is used again.
    setResult(0);
}

bool TVelRemoteImageSettingsDialog::Execute(const std::string& ADatabaseFile)
{
    Prepare(ADatabaseFile);
    return exec() == QDialog::Accepted;
}

void TVelRemoteImageSettingsDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    // Runs at each show, so a dialog used again starts at the first check box and not where the
    // focus was last.
    FBlockCheck->setFocus(Qt::OtherFocusReason);
}

}
