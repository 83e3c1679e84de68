// The main window's small commands: the terms of use and the licence notices from the File
// view, the diagnostics summary, closing the open item windows, working offline, and a
// server's push notice asking for the preferred folders.

#include "UI/Shell/MainForm.h"

#include "Application/Accounts/AccountService.h"
#include "Application/OutlookContracts.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Net/BrowserLauncher.h"
#include "Infrastructure/Push/ProviderNotifications.h"
#include "Infrastructure/Store/Database.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/LegalDialog.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/WindowCommandRules.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <chrono>

namespace Velmora::UI {

namespace {

// The section's texts: object name, key and German text.
struct TProductInfoText {
    const char* Name;
    const char* Key;
    const char* German;
};

// Each Name has to equal the object name given to the widget in CreateBackstageProductInfoSection,
// because RefreshBackstageProductInfoTexts finds the widgets by it. An entry whose name matches no
// widget is passed over silently, and a button without an entry stays without a caption.
constexpr TProductInfoText ProductInfoTexts[] {
    { "BackstageProductInfoSectionTitle", "productInfo.title", "Produktinformationen" },
    { "BackstageLegalButton", "productInfo.legal", "Lizenzbedingungen und AGB" },
    { "BackstageLicenseNoticesButton", "productInfo.notices", "Lizenzhinweise" },
    { "BackstagePrivacyButton", "productInfo.privacy", "Datenschutz" },
    { "BackstageImprintButton", "productInfo.imprint", "Impressum" },
    { "BackstageProductWebButton", "productInfo.web", "Velmora im Web" },
};

}

// Builds the product page of the File view in two stages: first the widgets with their object
// names but without captions, then the enabled states and the texts, which are both applied by
// looking the widgets up by name.
void TVelmoraMainForm::CreateBackstageProductInfoSection()
{
    BackstageProductInfoSection = new velRibbon::TVelRibbonBackstageSection(FBackstage);
    BackstageProductInfoSection->setObjectName(QStringLiteral("BackstageProductInfoSection"));
    auto* layout = new QVBoxLayout(BackstageProductInfoSection);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(10);
    auto* title = new QLabel(BackstageProductInfoSection);
    title->setObjectName(QStringLiteral("BackstageProductInfoSectionTitle"));
    title->setFont(BrandFont(20, false));
    layout->addWidget(title);
    BackstageCurrentVersionLabel = new QLabel(BackstageProductInfoSection);
    BackstageCurrentVersionLabel->setObjectName(QStringLiteral("BackstageCurrentVersionLabel"));
    // The version label has no entry in ProductInfoTexts, so this text is set once here and stays
    // the same when the language changes.
    BackstageCurrentVersionLabel->setText(QStringLiteral("Velmora ") + QString::fromLatin1(ApplicationVersion()));
    layout->addWidget(BackstageCurrentVersionLabel);
    layout->addSpacing(12);
    // ToggleBackstage switches both ways, so it is called only while the File view is visible;
    // otherwise it would open the view instead of leaving it.
    auto leaveBackstage = [this] {
        if (FBackstage->isVisible())
            FMainRibbon->Ribbon()->ToggleBackstage();
    };
    auto addButton = [&](const char* AName, std::function<void()> AHandler) {
        auto* button = new QPushButton(BackstageProductInfoSection);
        button->setObjectName(QString::fromLatin1(AName));
        button->setMinimumHeight(36);
        layout->addWidget(button, 0, Qt::AlignLeft);
        // The click handler outlives this function, so it holds copies of leaveBackstage and
        // AHandler rather than references to locals. The File view is left first, so that a dialog
        // or message from the handler appears over the normal window.
        connect(button, &QPushButton::clicked, this, [leaveBackstage, AHandler] {
            leaveBackstage();
            AHandler();
        });
        return button;
    };
    // The terms are read in the shared legal dialog; without it the button is off.
    addButton("BackstageLegalButton", [this] { BackstageLegalButtonClick(); })
        ->setEnabled(SharedDialog("TVelmoraLegalDialog") != nullptr);
    addButton("BackstageLicenseNoticesButton", [this] { BackstageLicenseNoticesButtonClick(); });
    addButton("BackstagePrivacyButton", [this] { BackstagePrivacyButtonClick(); });
    addButton("BackstageImprintButton", [this] { BackstageImprintButtonClick(); });
    addButton("BackstageProductWebButton", [this] { BackstageProductWebButtonClick(); });
    layout->addStretch(1);
    // These two calls come last because they search the section for its buttons and labels; called
    // earlier, they would miss those not yet added.
    SetMakerWebPages(BuiltMakerWebPages());
    RefreshBackstageProductInfoTexts();
}

// Stores the addresses and enables each web button only if its address is not empty. It can run
// before the section exists, in which case only the addresses are kept, but building the section
// calls it again with the addresses of the build and replaces them.
void TVelmoraMainForm::SetMakerWebPages(const TVelMakerWebPages& APages)
{
    FMakerWebPages = APages;
    if (!BackstageProductInfoSection)
        return;
    // The pointers refer to the strings of FMakerWebPages, which were assigned above, so the loop
    // judges the new addresses.
    const std::pair<const char*, const std::string*> buttons[] = { { "BackstagePrivacyButton", &FMakerWebPages.Privacy },
        { "BackstageImprintButton", &FMakerWebPages.Imprint }, { "BackstageProductWebButton", &FMakerWebPages.Product } };
    for (const auto& [name, address] : buttons)
        if (auto* button = BackstageProductInfoSection->findChild<QPushButton*>(QString::fromLatin1(name)))
            button->setEnabled(!address->empty());
}

// Shared by the three web page buttons. An opener set in FOpenLink takes precedence over the
// system's browser launcher, and a standard exception from either one ends in an error prompt, or
// is dropped when there is no FPrompts.
void TVelmoraMainForm::OpenMakerWebPage(const std::string& AAddress)
{
    // The button of an empty address is disabled, but the click methods can also be called
    // directly, so the check is repeated here.
    if (AAddress.empty())
        return;
    try {
        if (FOpenLink)
            FOpenLink(AAddress);
        else
            Infrastructure::OpenExternalLink(AAddress);
    } catch (const std::exception& error) {
        if (FPrompts)
            FPrompts->Error(ShellText("common.error", "Fehler").toStdString(), error.what());
    }
}

void TVelmoraMainForm::BackstagePrivacyButtonClick() { OpenMakerWebPage(FMakerWebPages.Privacy); }

void TVelmoraMainForm::BackstageImprintButtonClick() { OpenMakerWebPage(FMakerWebPages.Imprint); }

void TVelmoraMainForm::BackstageProductWebButtonClick() { OpenMakerWebPage(FMakerWebPages.Product); }

// Can be called again after each change of language: it reads every text anew by its key and hands
// over the German one as the fallback. Before the section is built it does nothing.
void TVelmoraMainForm::RefreshBackstageProductInfoTexts()
{
    if (!BackstageProductInfoSection)
        return;
    BackstageProductInfoSection->SetCaption(ShellText("productInfo.caption", "Produktinformationen"));
    for (const TProductInfoText& text : ProductInfoTexts) {
        const QString shown = ShellText(text.Key, text.German);
        // findChild also filters by widget type. The title is a QLabel and is found by the first
        // search; the other entries are QPushButtons and reach the second.
        if (auto* label = BackstageProductInfoSection->findChild<QLabel*>(QString::fromLatin1(text.Name)))
            label->setText(shown);
        else if (auto* button = BackstageProductInfoSection->findChild<QPushButton*>(QString::fromLatin1(text.Name)))
            button->setText(shown);
    }
}

void TVelmoraMainForm::BackstageLegalButtonClick()
{
    auto* dialog = SharedDialogAs<TVelmoraLegalDialog>("TVelmoraLegalDialog");
    if (dialog == nullptr)
        return;
    // The places are set on every click and before the dialog is prepared or run, so it starts
    // with those of the current data root.
    dialog->SetDocumentPlaces(Application::CurrentLegalDocumentPlaces(FDataRoot));
    // With FOpenModal set, the dialog is only prepared and then handed over to be shown; without
    // it, Execute does both. The arguments are the same on both ways.
    if (FOpenModal) {
        dialog->Prepare(false, Application::vldLicenseTerms);
        FOpenModal(dialog);
        return;
    }
    dialog->Execute(false, Application::vldLicenseTerms);
}

// Names the notices file in FProgramFolder, or in the folder of the executable when that is empty.
// The path is only joined, not checked: the folder "C:/App" gives "C:/App/Third-Party Notices.txt"
// whether or not the file exists.
std::string TVelmoraMainForm::LicenseNoticesFile() const
{
    const std::string folder
        = FProgramFolder.empty() ? QCoreApplication::applicationDirPath().toStdString() : FProgramFolder;
    return QDir(QString::fromStdString(folder)).filePath(QStringLiteral("Third-Party Notices.txt")).toStdString();
}

void TVelmoraMainForm::BackstageLicenseNoticesButtonClick()
{
    try {
        if (FOpenFile)
            FOpenFile(LicenseNoticesFile());
        else
            Infrastructure::OpenFileWithShell(LicenseNoticesFile());
    } catch (const std::exception& error) {
        if (FPrompts)
            FPrompts->Error(ShellText("common.error", "Fehler").toStdString(), error.what());
    }
}

void TVelmoraMainForm::DiagnosticsButtonClick()
{
    if (!FContext)
        return;
    const int64_t accounts = static_cast<int64_t>(FContext->FAccountService->GetAccounts().size());
    // Without a database the summary still appears, with default-constructed write metrics.
    const Infrastructure::TVelmoraWriteMetrics metrics
        = FContext->FDatabase ? FContext->FDatabase->WriteMetrics() : Infrastructure::TVelmoraWriteMetrics {};
    // A missing run object counts as not busy.
    const bool busy = FSendReceiveRuns && FSendReceiveRuns->Busy();
    const std::string text
        = DiagnosticsText(accounts, DiagnosticsStateWord(FWorkOffline, busy), ProfileDatabaseFile(), metrics);
    if (FPrompts)
        FPrompts->Info(DiagnosticsTitle(), text);
}

void TVelmoraMainForm::CloseAllItemsButtonClick()
{
    if (auto* message = SharedDialogAs<TVelMessageForm>("TVelMessageForm"); message != nullptr && message->isVisible())
        message->close();
    // The compose window may ask first whether its draft is to be saved.
    if (auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm"); compose != nullptr && compose->isVisible())
        compose->close();
    SetStatusText(ShellText("items.allClosed", "Alle geöffneten Elemente wurden geschlossen."));
}

// Flips the offline state and carries it to the repository, the button and the push notifications.
// FWorkOffline is changed first because everything after it reads the new value.
void TVelmoraMainForm::WorkOfflineButtonClick()
{
    FWorkOffline = !FWorkOffline;
    if (FContext && FContext->FOutlookFeatureRepository)
        FContext->FOutlookFeatureRepository->SetWorkOffline(FWorkOffline);
    // The checked state is set from the flag instead of being toggled, so button and flag agree
    // even if the command did not come from a click on the button.
    if (velRibbon::TVelRibbonButton* button = FMainRibbon->Button("WorkOfflineButton"))
        button->SetChecked(FWorkOffline);
    if (FWorkOffline) {
        // Going offline stops the push notices and returns before the steps that would use the
        // network again.
        if (FProviderNotifications)
            FProviderNotifications->Stop();
        SetStatusText(ShellText("outlook.offline.enabled", "Offlinebetrieb aktiviert."));
        return;
    }
    SetStatusText(ShellText("outlook.online.enabled", "Onlinebetrieb aktiviert."));
    if (FProviderNotifications)
        FProviderNotifications->Refresh();
    // Mail left in the outbox is tried as soon as the window is online again, but no sending is
    // started while it shuts down.
    if (FSendReceiveRuns && !FShuttingDown)
        FSendReceiveRuns->TrySendPendingOutbox();
}

void TVelmoraMainForm::ProviderChangeDetected()
{
    // Called on a push worker: the step runs on the window's thread, and not at all once
    // the window is gone.
    QMetaObject::invokeMethod(this, [this] {
        // Checked when the queued step runs, not when the notice arrives, so a notice still
        // waiting when the user goes offline is dropped.
        if (FShuttingDown || FWorkOffline)
            return;
        // Milliseconds from a monotonic clock, so a change of the system time does not disturb the
        // gate's comparison. FProviderSyncClockMs replaces the clock when it is set.
        const int64_t now = FProviderSyncClockMs
            ? FProviderSyncClockMs()
            : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
        if (!FProviderSyncGate.Accept(now))
            return;
        if (!FSendReceiveRuns || FSendReceiveRuns->Busy())
            return;
        // Set before the run is started, so that the run finds the restriction to the preferred
        // folders already in place.
        FSendReceiveRuns->FPreferredFolderSyncOnly = true;
        if (FSendReceiveAll)
            FSendReceiveAll();
    }, Qt::QueuedConnection);
}

// Ties the command names to this window's methods. The presenter must already exist, which the
// ribbon's constructor sees to.
void TVelmoraMainForm::BindWindowCommands()
{
    TMainCommandPresenter& commands = FMainRibbon->Presenter();
    commands.Bind("DiagnosticsButtonClick", [this] { DiagnosticsButtonClick(); });
    commands.Bind("CloseAllItemsButtonClick", [this] { CloseAllItemsButtonClick(); });
    commands.Bind("WorkOfflineButtonClick", [this] { WorkOfflineButtonClick(); });
    // Shows the current state at once; otherwise the button would agree with FWorkOffline only
    // after the first click.
    if (velRibbon::TVelRibbonButton* button = FMainRibbon->Button("WorkOfflineButton"))
        button->SetChecked(FWorkOffline);
}

}
