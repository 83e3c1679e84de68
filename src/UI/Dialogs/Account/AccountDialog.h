#pragma once

// The account dialog "Kontoeinstellungen" (TVelAccountDialog): a thin view over
// TAccountDialogPresenter. The list of accounts on the left, the editor with its three
// tabs on the right, the status line and the commands along the bottom, and the set-up
// wizard as an overlay card over the content.

#include "UI/Dialogs/Account/AccountDialogPresenter.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QWidget;

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::UI {

class TVelAccountDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelAccountDialog(QWidget* AParent = nullptr);
    ~TVelAccountDialog() override;

    // Works on the context's account service, vault and synchronizers; Unbind forgets it.
    void Bind(Infrastructure::TVelmoraContext* AContext);
    void Unbind();
    bool IsBound() const { return FContext != nullptr; }
    // The next show opens the wizard at once.
    void BeginNew();
    // The next show opens AAccountId's settings with the focus in its password field.
    void BeginPassword(const std::string& AAccountId);
    // The servers the presenter reaches (tests give their own before Bind).
    std::function<std::shared_ptr<IAccountDialogServers>(Infrastructure::TVelmoraContext*)> ServersFactory;
    // The confirmation question; the shared prompt dialog when not set.
    std::function<bool(const std::string&, const std::string&)> ConfirmHook;
    // The question whether to trust a server's certificate; the shared prompt when not set.
    std::function<bool(const Domain::TServerCertificate&)> TrustCertificateHook;
    // The OAuth sign-in wait; without it "Mit OAuth verbinden" stays disabled.
    std::function<bool(const Domain::TMailAccountSettings&)> OAuthSignIn;
    // "Stellvertretungen verwalten...": the delegate dialog of the account, true on OK.
    std::function<bool(const Core::TEntityId& AAccountId)> ManageDelegates;

    TAccountDialogPresenter* Presenter() const { return FPresenter.get(); }
    void RefreshLocalization() override;
    // Repaints every control from the presenter.
    void RefreshFromPresenter();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void reject() override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void BuildControls();
    void ConnectControls();
    void PlaceOverlay();

    Infrastructure::TVelmoraContext* FContext = nullptr;
    std::unique_ptr<TAccountDialogPresenter> FPresenter;
    bool FRefreshing = false;
    bool FFinishing = false;

    QLabel* FHeaderTitle = nullptr;
    QLabel* FHeaderSubtitle = nullptr;
    QListWidget* FAccountList = nullptr;
    QPushButton* FMoveUpButton = nullptr;
    QPushButton* FMoveDownButton = nullptr;
    QPushButton* FNewAccountButton = nullptr;
    QPushButton* FDeleteAccountButton = nullptr;
    QWidget* FContent = nullptr;
    QTabWidget* FDetailTabs = nullptr;
    QLineEdit* FDisplayNameEdit = nullptr;
    QLineEdit* FEmailEdit = nullptr;
    QComboBox* FAuthModeCombo = nullptr;
    QComboBox* FAccountTypeCombo = nullptr;
    QComboBox* FOAuthProviderCombo = nullptr;
    QLineEdit* FOAuthTenantEdit = nullptr;
    QLineEdit* FOAuthClientIdEdit = nullptr;
    QLineEdit* FPasswordEdit = nullptr;
    QCheckBox* FRememberPasswordCheck = nullptr;
    QPushButton* FOAuthConnectButton = nullptr;
    QPushButton* FAutoConfigureButton = nullptr;
    QLabel* FGeneralHintLabel = nullptr;
    QPushButton* FDelegateAccessButton = nullptr;
    QLabel* FIncomingTitle = nullptr;
    QLabel* FIncomingHostLabel = nullptr;
    QLineEdit* FIncomingHostEdit = nullptr;
    QLineEdit* FIncomingPortEdit = nullptr;
    QComboBox* FIncomingSecurityCombo = nullptr;
    QLineEdit* FIncomingUserEdit = nullptr;
    QLabel* FOutgoingTitle = nullptr;
    QLabel* FOutgoingHostLabel = nullptr;
    QLineEdit* FOutgoingHostEdit = nullptr;
    QLineEdit* FOutgoingPortEdit = nullptr;
    QComboBox* FOutgoingSecurityCombo = nullptr;
    QLineEdit* FOutgoingUserEdit = nullptr;
    QComboBox* FSyncRangeCombo = nullptr;
    QLineEdit* FSyncLimitEdit = nullptr;
    QLabel* FOAuthAuthorityLabel = nullptr;
    QLineEdit* FOAuthAuthorityEdit = nullptr;
    QLabel* FOAuthResourceLabel = nullptr;
    QLineEdit* FOAuthResourceEdit = nullptr;
    QLabel* FCalDavLabel = nullptr;
    QLineEdit* FCalDavEdit = nullptr;
    QLabel* FCardDavLabel = nullptr;
    QLineEdit* FCardDavEdit = nullptr;
    QLabel* FStatusLabel = nullptr;
    QPushButton* FTestButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCloseButton = nullptr;

    QWidget* FSetupOverlay = nullptr;
    QWidget* FSetupCard = nullptr;
    QLabel* FSetupTitleLabel = nullptr;
    QLabel* FSetupDescriptionLabel = nullptr;
    QLineEdit* FSetupEmailEdit = nullptr;
    QLabel* FSetupLoginNameLabel = nullptr;
    QLineEdit* FSetupLoginNameEdit = nullptr;
    QLabel* FSetupPasswordLabel = nullptr;
    QLineEdit* FSetupPasswordEdit = nullptr;
    QCheckBox* FSetupRememberCheck = nullptr;
    QLabel* FSetupDetectedLabel = nullptr;
    QLabel* FSetupProgress = nullptr;
    QPushButton* FSetupManualButton = nullptr;
    QPushButton* FSetupCancelButton = nullptr;
    QPushButton* FSetupContinueButton = nullptr;
};

}
