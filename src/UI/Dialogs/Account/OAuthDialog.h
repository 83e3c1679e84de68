#pragma once

// "Sicher anmelden" (TVelOAuthDialog): the modal wait while an account signs in with
// OAuth 2 in the default browser. Shortly after it shows, the token service's interactive
// sign-in starts inside a timer event; between its wait slices the window keeps working,
// and "Abbrechen", Escape or the title bar only set the cancel flag, which ends the sign-in
// at the next slice. The token service stores the tokens; the dialog reports the outcome.

#include "Domain/MailEntities.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace Velmora::Application {
class ICredentialVault;
}

namespace Velmora::UI {

class TVelOAuthDialog final : public QDialog {
public:
    explicit TVelOAuthDialog(QWidget* AParent = nullptr);

    // Shows the dialog modally; true exactly when the sign-in succeeded and the user closed
    // the dialog with "Fertig".
    bool Execute(const Domain::TMailAccountSettings& ASettings, std::shared_ptr<Application::ICredentialVault> ACredentials);
    // The first step of Execute without the modal loop (tests show the dialog with open()).
    void BeginRun(const Domain::TMailAccountSettings& ASettings, std::shared_ptr<Application::ICredentialVault> ACredentials);

    // Opens the sign-in address; OpenExternalLink when not set.
    std::function<void(const std::string& AUrl)> OpenLink;

    QLabel* StatusLabel() const { return FStatusLabel; }
    QLabel* Explanation() const { return FBrowser; }
    QPushButton* OpenBrowserButton() const { return FOpenBrowserButton; }
    QPushButton* CloseButton() const { return FCloseButton; }
    const std::string& AuthorizationUrl() const { return FAuthorizationUrl; }
    bool Completed() const { return FCompleted; }
    bool Cancelled() const { return FCancelled; }
    bool StatusIsError() const { return FStatusError; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void reject() override;

private:
    void StartTimerTimer();
    void CloseButtonClick();
    void ShowStatus(const std::string& AText, bool AError);
    void OpenAddress(const std::string& AUrl);

    std::string FAuthorizationUrl;
    bool FCancelled = false;
    bool FCompleted = false;
    bool FStatusError = false;
    // The close button's own result once the run ended (0: none).
    int FCloseResult = 0;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    Domain::TMailAccountSettings FSettings;

    QLabel* FHeaderTitle = nullptr;
    QLabel* FHeaderSubtitle = nullptr;
    QLabel* FBrowser = nullptr;
    QLabel* FStatusLabel = nullptr;
    QPushButton* FOpenBrowserButton = nullptr;
    QPushButton* FCloseButton = nullptr;
    QTimer* FStartTimer = nullptr;
};

}
