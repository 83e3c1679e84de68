// The main window's way into the account dialog: the "Kontoeinstellungen" command and the
// set-up that starts by itself when the profile holds no account.

#include "UI/Shell/MainForm.h"

#include "Application/Accounts/AccountService.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Push/ProviderNotifications.h"
#include "UI/Dialogs/Account/AccountDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellText.h"

#include <QtCore/QTimer>

namespace Velmora::UI {

void TVelmoraMainForm::BindAccountDialog()
{
    auto* dialog = SharedDialogAs<TVelAccountDialog>("TVelAccountDialog");
    if (dialog == nullptr || !FContext)
        return;
    dialog->Bind(FContext.get());
    FMainRibbon->Presenter().Bind("AccountSettingsButtonClick", [this] { AccountSettingsButtonClick(); });
    UpdateCommandStates();
}

bool TVelmoraMainForm::ShowAccountDialog(bool AStartNew)
{
    auto* dialog = SharedDialogAs<TVelAccountDialog>("TVelAccountDialog");
    if (!FContext || dialog == nullptr)
        return false;
    if (!dialog->IsBound())
        dialog->Bind(FContext.get());
    if (AStartNew || FContext->FAccountService->GetAccounts().empty())
        dialog->BeginNew();
    const int result = FOpenModal ? FOpenModal(dialog) : dialog->exec();
    const bool changed = result == AccountDialogOk
        || (dialog->Presenter() != nullptr && dialog->Presenter()->AccountsChanged());
    if (!changed)
        return false;
    // No compose window keeps an account list yet; the folder pane and the push workers do.
    if (FProviderNotifications && !FWorkOffline)
        FProviderNotifications->Refresh();
    if (FMailFrame)
        FMailFrame->Refresh();
    UpdateCommandStates();
    return true;
}

void TVelmoraMainForm::AccountSettingsButtonClick()
{
    if (ShowAccountDialog(false))
        SetStatusText(ShellText("main.accounts.updated", "Kontoeinstellungen wurden aktualisiert."));
}

void TVelmoraMainForm::AccountSetupTimerTimer()
{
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
