// The main window's way into the account dialog: the "Kontoeinstellungen" command and the
// set-up that starts by itself when the profile holds no account.

#include "UI/Shell/MainForm.h"

#include "Application/Accounts/AccountService.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Push/ProviderNotifications.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ComposeSession.h"
#include "UI/Dialogs/Account/AccountDialog.h"
#include "UI/Dialogs/Account/OAuthDialog.h"
#include "UI/Dialogs/AutomaticReply/AutomaticReplyDialog.h"
#include "UI/Dialogs/Automation/AutomationDialog.h"
#include "UI/Dialogs/Delegate/DelegateDialog.h"
#include "UI/Dialogs/SignatureDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/AccountRefresh.h"
#include "UI/Shell/BackstageAccountCard.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellText.h"

#include "UI/Views/UiLocalization.h"
#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Velmora::UI {

// Builds the account page of the File view, keeps its texts and its account card current, and runs
// the modal dialogs behind its buttons. The widgets are found again by object name, so those names
// tie creation, translation and enabling together. The two account buttons start disabled and come
// alive in BindAccountDialog, which therefore has to run after the page exists. The ways into the
// account dialog meet in ShowAccountDialog, which reports whether accounts changed and spreads the
// change to the rest of the window; its callers add only the status text. Dialogs are shared and
// looked up again at each use.
void TVelmoraMainForm::CreateBackstageAccountSection()
{
    FBackstageAccountSection = new velRibbon::TVelRibbonBackstageSection(FBackstage);
    FBackstageAccountSection->setObjectName(QStringLiteral("BackstageAccountSection"));
    FBackstageAccountSection->SetCaption(QString::fromStdString(LocalizedDesignText("Konto")));
    auto* layout = new QVBoxLayout(FBackstageAccountSection);
    layout->setContentsMargins(32, 24, 32, 24);
    auto* title = new QLabel(QStringLiteral("E-Mail-Konto"), FBackstageAccountSection);
    // RefreshBackstageAccountTexts finds this label by its name. A widget renamed here but not in
    // that method's table keeps the German text it was created with.
    title->setObjectName(QStringLiteral("BackstageAccountSectionTitle"));
    QFont font = title->font();
    font.setPixelSize(22);
    title->setFont(font);
    layout->addWidget(title);
    // The card of the mail frame's current account.
    auto* accountTitle = new QLabel(FBackstageAccountSection);
    // Title and address stay empty until UpdateBackstageAccountInfo finds both labels by name and
    // fills them.
    accountTitle->setObjectName(QStringLiteral("BackstageAccountTitle"));
    QFont accountFont = accountTitle->font();
    accountFont.setBold(true);
    accountTitle->setFont(accountFont);
    layout->addWidget(accountTitle);
    auto* accountAddress = new QLabel(FBackstageAccountSection);
    accountAddress->setObjectName(QStringLiteral("BackstageAccountAddress"));
    layout->addWidget(accountAddress);
    auto* settings = new QPushButton(QStringLiteral("Kontoeinstellungen"), FBackstageAccountSection);
    settings->setObjectName(QStringLiteral("BackstageAccountSettingsButton"));
    auto* add = new QPushButton(QStringLiteral("Konto hinzufügen"), FBackstageAccountSection);
    add->setObjectName(QStringLiteral("BackstageAddAccountButton"));
    // "Automatische Antworten" where the dialog exists.
    QPushButton* replies = nullptr;
    // This test runs once, while the page is built: a dialog that becomes available only later
    // gets no button.
    if (SharedDialogAs<TVelAutomaticReplyDialog>("TVelAutomaticReplyDialog") != nullptr) {
        replies = new QPushButton(QStringLiteral("Automatische Antworten"), FBackstageAccountSection);
        replies->setObjectName(QStringLiteral("BackstageAutomaticRepliesButton"));
    }
    // "Regeln und Benachrichtigungen", the ribbon's "Regeln", where the rules dialog exists.
    QPushButton* rules = nullptr;
    if (SharedDialogAs<TVelAutomationDialog>("TVelAutomationDialog") != nullptr) {
        rules = new QPushButton(QStringLiteral("Regeln und Benachrichtigungen"), FBackstageAccountSection);
        rules->setObjectName(QStringLiteral("BackstageRulesButton"));
    }
    // "Signaturen verwalten": the signature dialog to edit, not to insert.
    QPushButton* signatures = nullptr;
    if (SharedDialogAs<TVelSignatureDialog>("TVelSignatureDialog") != nullptr) {
        signatures = new QPushButton(QStringLiteral("Signaturen verwalten"), FBackstageAccountSection);
        signatures->setObjectName(QStringLiteral("BackstageSignaturesButton"));
    }
    // The list order is the order on the page, and a button that was not created leaves no gap.
    for (QPushButton* button : { settings, add, replies, rules, signatures }) {
        if (button == nullptr)
            continue;
        // The account dialog's two are enabled once it is bound (BindAccountDialog).
        if (button == settings || button == add)
            button->setEnabled(false);
        button->setMinimumHeight(36);
        layout->addWidget(button, 0, Qt::AlignLeft);
    }
    // The manual update check: enabled only when the program has an update service.
    auto* updateHeading = new QLabel(FBackstageAccountSection);
    updateHeading->setObjectName(QStringLiteral("BackstageUpdateHeading"));
    QFont headingFont = updateHeading->font();
    headingFont.setBold(true);
    updateHeading->setFont(headingFont);
    layout->addSpacing(18);
    layout->addWidget(updateHeading);
    BackstageUpdateButton = new QPushButton(FBackstageAccountSection);
    BackstageUpdateButton->setObjectName(QStringLiteral("BackstageUpdateButton"));
    BackstageUpdateButton->setEnabled(false);
    BackstageUpdateButton->setMinimumHeight(36);
    layout->addWidget(BackstageUpdateButton, 0, Qt::AlignLeft);
    layout->addStretch(1);
    // Needs the finished page: the texts are set through a search among the children, so a widget
    // added below this call would miss its translation. The same call also fills the account card.
    RefreshBackstageAccountTexts();
    // The dialog opens over the window, not over the File view.
    auto leaveBackstage = [this] {
        // The ribbon offers a toggle, not a close, so it is used only while the view is showing;
        // otherwise the call would open it.
        if (FBackstage->isVisible())
            FMainRibbon->Ribbon()->ToggleBackstage();
    };
    // The File view is left first because the dialog is modal: in the other order the view would
    // stay up until the dialog had closed.
    connect(settings, &QPushButton::clicked, this, [this, leaveBackstage] {
        leaveBackstage();
        AccountSettingsButtonClick();
    });
    connect(BackstageUpdateButton, &QPushButton::clicked, this, [this, leaveBackstage] {
        leaveBackstage();
        BackstageUpdateButtonClick();
    });
    if (replies != nullptr)
        connect(replies, &QPushButton::clicked, this, [this, leaveBackstage] {
            leaveBackstage();
            BackstageAutomaticRepliesButtonClick();
        });
    if (signatures != nullptr)
        connect(signatures, &QPushButton::clicked, this, [this, leaveBackstage] {
            leaveBackstage();
            BackstageSignaturesButtonClick();
        });
    if (rules != nullptr)
        connect(rules, &QPushButton::clicked, this, [this, leaveBackstage] {
            leaveBackstage();
            // Runs the ribbon command by name, so this button and the ribbon share whatever
            // handler is bound there.
            FMainRibbon->Presenter().Run("RulesButtonClick");
        });
    connect(add, &QPushButton::clicked, this, [this, leaveBackstage] {
        leaveBackstage();
        // Passing true starts a new account even when others exist. A dialog closed without a
        // change leaves the status text as it was.
        if (ShowAccountDialog(true))
            SetStatusText(ShellText("main.accounts.added", "Das E-Mail-Konto wurde hinzugefügt."));
    });
}

// Puts the texts of the current language on the page. It may be called at any time: before the
// page exists it does nothing.
void TVelmoraMainForm::RefreshBackstageAccountTexts()
{
    if (!FBackstageAccountSection)
        return;
    FBackstageAccountSection->SetCaption(QString::fromStdString(LocalizedDesignText("Konto")));
    // Each pair is an object name and the German text that serves as the key for its translation.
    const std::pair<const char*, const char*> texts[] = { { "BackstageAccountSectionTitle", "E-Mail-Konto" },
        { "BackstageAccountSettingsButton", "Kontoeinstellungen" }, { "BackstageAddAccountButton", "Konto hinzufügen" },
        { "BackstageAutomaticRepliesButton", "Automatische Antworten" },
        { "BackstageRulesButton", "Regeln und Benachrichtigungen" }, { "BackstageSignaturesButton", "Signaturen verwalten" } };
    for (const auto& [name, german] : texts) {
        const QString text = QString::fromStdString(LocalizedDesignText(german));
        // A name is tried as a label, then as a button. One that fits neither is skipped, as
        // "BackstageRulesButton" is when there is no rules dialog.
        if (auto* label = FBackstageAccountSection->findChild<QLabel*>(QString::fromLatin1(name)))
            label->setText(text);
        else if (auto* button = FBackstageAccountSection->findChild<QPushButton*>(QString::fromLatin1(name)))
            button->setText(text);
    }
    UpdateBackstageAccountInfo();
}

// Reads the accounts afresh on each call, so the card follows additions and edits. Without a
// context the list is empty, and without a mail frame the id is a default one;
// BackstageAccountCard has to give a title and an address for these cases too.
void TVelmoraMainForm::UpdateBackstageAccountInfo()
{
    if (!FBackstageAccountSection)
        return;
    std::vector<Domain::TMailAccount> accounts;
    if (FContext)
        accounts = FContext->FAccountRepository->GetAccounts();
    const TVelBackstageAccountCard card = BackstageAccountCard(accounts, FMailFrame != nullptr ? FMailFrame->AccountId() : Core::TEntityId());
    if (auto* title = FBackstageAccountSection->findChild<QLabel*>(QStringLiteral("BackstageAccountTitle")))
        title->setText(QString::fromStdString(card.Title));
    if (auto* address = FBackstageAccountSection->findChild<QLabel*>(QStringLiteral("BackstageAccountAddress")))
        address->setText(QString::fromStdString(card.Address));
}

// Connects the account dialog with the context and gives the ribbon its account commands. Without
// the dialog or the context nothing is bound and the page's two account buttons stay disabled.
void TVelmoraMainForm::BindAccountDialog()
{
    auto* dialog = SharedDialogAs<TVelAccountDialog>("TVelAccountDialog");
    if (dialog == nullptr || !FContext)
        return;
    // "Mit OAuth verbinden" waits in the shared sign-in dialog.
    if (SharedDialogAs<TVelOAuthDialog>("TVelOAuthDialog") != nullptr)
        dialog->OAuthSignIn = [this](const Domain::TMailAccountSettings& ASettings) {
            // Looked up again because this runs long after binding. If the dialog or the context
            // is gone by then, the account dialog gets false, the same answer as for a sign-in
            // that failed.
            auto* oauth = SharedDialogAs<TVelOAuthDialog>("TVelOAuthDialog");
            return oauth != nullptr && FContext && oauth->Execute(ASettings, FContext->FCredentialVault);
        };
    // "Stellvertretungen verwalten..." opens the shared delegate dialog over the account dialog.
    if (SharedDialogAs<TVelDelegateDialog>("TVelDelegateDialog") != nullptr)
        dialog->ManageDelegates = [this](const Core::TEntityId& AAccountId) {
            auto* delegates = SharedDialogAs<TVelDelegateDialog>("TVelDelegateDialog");
            if (delegates == nullptr || !FContext)
                return false;
            // Bound on first use; later openings keep that binding and only choose the account
            // through BeginEdit.
            if (!delegates->IsBound())
                delegates->Bind(FContext.get());
            delegates->BeginEdit(AAccountId);
            // FOpenModal, when set, takes the place of exec and supplies the result. Anything but
            // Accepted counts as no change.
            return (FOpenModal ? FOpenModal(delegates) : delegates->exec()) == QDialog::Accepted;
        };
    // The dialog gets a plain pointer while FContext keeps ownership, so it must not be used after
    // the context is gone. ShowAccountDialog can bind an unbound dialog as well, but the two
    // callbacks and the commands are set only here.
    dialog->Bind(FContext.get());
    FMainRibbon->Presenter().Bind("AccountSettingsButtonClick", [this] { AccountSettingsButtonClick(); });
    // This command has no dialog of its own and opens the account settings. Its text is set after
    // that dialog has closed and replaces the one set there.
    FMainRibbon->Presenter().Bind("SendReceiveGroupsButtonClick", [this] {
        AccountSettingsButtonClick();
        SetStatusText(ShellText("main.sendReceiveGroups.opened", "Senden-Empfangen-Gruppen und Konten wurden geöffnet."));
    });
    if (FBackstageAccountSection)
        for (const char* name : { "BackstageAccountSettingsButton", "BackstageAddAccountButton" })
            if (auto* button = FBackstageAccountSection->findChild<QPushButton*>(QString::fromLatin1(name)))
                button->setEnabled(true);
    // Comes last, when both commands have their handlers.
    UpdateCommandStates();
}

void TVelmoraMainForm::BackstageAutomaticRepliesButtonClick()
{
    auto* dialog = SharedDialogAs<TVelAutomaticReplyDialog>("TVelAutomaticReplyDialog");
    if (dialog == nullptr || !FContext)
        return;
    // The service still belongs to the context; the dialog is handed a plain pointer, once.
    if (!dialog->IsBound())
        dialog->Bind(FContext->FAutomaticReplyService.get());
    const int result = FOpenModal ? FOpenModal(dialog) : dialog->exec();
    if (result == QDialog::Accepted)
        SetStatusText(ShellText("main.automaticReplies.updated", "Automatische Antworten wurden auf dem Server aktualisiert."));
}

void TVelmoraMainForm::BackstageSignaturesButtonClick()
{
    auto* dialog = SharedDialogAs<TVelSignatureDialog>("TVelSignatureDialog");
    if (dialog == nullptr || !FContext)
        return;
    if (!dialog->IsBound())
        dialog->Bind(FContext.get());
    // Set on every opening, since the dialog is shared and could still be in insert mode from an
    // earlier use.
    dialog->SetInsertMode(false);
    dialog->PrepareShow();
    const int result = FOpenModal ? FOpenModal(dialog) : dialog->exec();
    if (result == QDialog::Accepted)
        SetStatusText(ShellText("main.signatures.updated", "Signaturen wurden aktualisiert."));
}

// Opens the account dialog and returns true only when accounts changed. AStartNew takes precedence
// over APasswordAccountId, and an empty account list also leads to a new account: a call with
// false and a password id still starts a new account when none exists.
bool TVelmoraMainForm::ShowAccountDialog(bool AStartNew, const Core::TEntityId& APasswordAccountId)
{
    auto* dialog = SharedDialogAs<TVelAccountDialog>("TVelAccountDialog");
    if (!FContext || dialog == nullptr)
        return false;
    if (!dialog->IsBound())
        dialog->Bind(FContext.get());
    // The ids from before the dialog opens are kept to tell afterwards whether an account was
    // added.
    std::vector<Core::TEntityId> known;
    for (const Domain::TMailAccount& account : FContext->FAccountService->GetAccounts())
        known.push_back(account.Id);
    // With accounts present, no new start and no valid password id, neither Begin call is made and
    // the dialog opens as it stands.
    if (AStartNew || known.empty())
        dialog->BeginNew();
    else if (Core::IsEntityId(APasswordAccountId))
        dialog->BeginPassword(APasswordAccountId);

    const int result = FOpenModal ? FOpenModal(dialog) : dialog->exec();
    // The result alone is not enough: accounts may have been changed inside the dialog before it
    // was closed by another way than OK, and the presenter reports that.
    const bool changed = result == AccountDialogOk
        || (dialog->Presenter() != nullptr && dialog->Presenter()->AccountsChanged());
    if (!changed)
        return false;
    // The steps are only collected here and run in RunAccountChangeRefreshes. One whose target
    // does not exist stays an empty function, so that function has to check before calling.
    TVelAccountChangeRefreshes steps;
    if (auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm"))
        steps.InvalidateComposeAccounts = [compose] { compose->Session().InvalidateAccountCache(); };
    if (FProviderNotifications)
        steps.RefreshPushNotifications = [this] { FProviderNotifications->Refresh(); };
    if (FMailFrame)
        steps.RefreshMailFrame = [this] { FMailFrame->Refresh(); };
    if (FModuleSwitcher)
        steps.ReloadPimModules = [this] { FModuleSwitcher->PimDataChanged(); };
    steps.UpdateBackstageAccountCard = [this] { UpdateBackstageAccountInfo(); };
    steps.UpdateCommandStates = [this] { UpdateCommandStates(); };
    const std::vector<Domain::TMailAccount> accounts = FContext->FAccountService->GetAccounts();
    // Compares ids, not counts: with A and B before and A and C after, C is new although there are
    // still two accounts. Removing B alone adds nothing.
    const bool added = std::any_of(accounts.begin(), accounts.end(), [&](const Domain::TMailAccount& AAccount) {
        return std::find(known.begin(), known.end(), AAccount.Id) == known.end();
    });
    // Only a new account asks for a send and receive run; a changed password or a removed account
    // does not.
    if (added && FSendReceiveRuns)
        steps.StartFirstRun = [this] { FSendReceiveRuns->SendReceiveAllNowOrNext(); };
    RunAccountChangeRefreshes(steps, FWorkOffline);
    return true;
}

// Opens the dialog at the password of one account. An id that is not valid opens the plain
// settings instead.
void TVelmoraMainForm::ShowAccountPassword(const Core::TEntityId& AAccountId)
{
    if (ShowAccountDialog(false, AAccountId))
        SetStatusText(ShellText("main.accounts.updated", "Kontoeinstellungen wurden aktualisiert."));
}

void TVelmoraMainForm::AccountSettingsButtonClick()
{
    if (ShowAccountDialog(false))
        SetStatusText(ShellText("main.accounts.updated", "Kontoeinstellungen wurden aktualisiert."));
}

// Offers the first account set-up. It does nothing once shutdown has begun, without a context, or
// when an account exists by the time the timer fires.
void TVelmoraMainForm::AccountSetupTimerTimer()
{
    // Stopped before anything else: the modal dialog runs its own event loop, in which a repeating
    // timer would fire again and open the set-up a second time.
    AccountSetupTimer->stop();
    if (FShuttingDown || !FContext || !FContext->FAccountService->GetAccounts().empty())
        return;
    if (ShowAccountDialog(true))
        SetStatusText(ShellText("main.accounts.firstAdded", "Das erste E-Mail-Konto wurde eingerichtet."));
    else
        SetStatusText(ShellText("main.accounts.noneAdded",
            "Kein E-Mail-Konto eingerichtet. Über Datei > Konto hinzufügen kann die Einrichtung erneut gestartet werden."));
}

}
