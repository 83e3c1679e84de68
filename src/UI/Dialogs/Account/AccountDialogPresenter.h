#pragma once

// The logic of the account dialog (TVelAccountDialog): the account list, the editor of one
// account, its commands ("Speichern", "Einstellungen prüfen", "Mit OAuth verbinden",
// "Entfernen", the two move buttons) and the set-up wizard that turns an e-mail address
// into a tested account. Plain C++ over the account service and the servers interface;
// the dialog widget only mirrors Fields(), Wizard() and Controls() and forwards clicks.
//
// The two wizard jobs (discovery and the password probe) run on their own threads with
// copies of what they need; their completions are queued to the main thread through
// the environment's Post and dropped when the generation moved on meanwhile.

#include "Domain/AccountDiscovery.h"
#include "Domain/MailEntities.h"
#include "Domain/ServerCertificate.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Velmora::Application {
class TAccountService;
}

namespace Velmora::UI {

enum TAccountWizardState : uint8_t { awsEmail, awsDiscovering, awsPassword, awsOAuth, awsUnsupported, awsTesting };

enum TAccountDialogTab : uint8_t { adtGeneral, adtAccess, adtServer };

// One DAV URL of the account as "Einstellungen prüfen" found it.
struct TAccountDavCheck {
    bool Calendars = false; // CalDAV; else CardDAV
    std::string Url;
    int32_t CollectionCount = 0;
    std::string Error; // empty when the URL lists its collections
    // CalDAV: collections that take only tasks, counted apart from the calendars.
    int32_t TaskListCount = 0;
};

// The account test's line for its DAV URLs: each URL with what it lists (calendars and
// task lists apart), or its error in the interface language; AFailed set on an error.
std::string DavTestStatusText(const std::vector<TAccountDavCheck>& AChecks, bool& AFailed);

// What the dialog reaches the servers with. Discover, ProbeMailConnection and
// ProbeExchange run on worker threads and must not touch shared state; the tests run on
// the main thread. ProbeMailConnection, TestImap and TestSmtp raise
// Domain::EUntrustedServerCertificate when the only fault was a server certificate that no
// anchor vouches for; TrustServerCertificate makes such a certificate the anchor of its
// host alone.
class IAccountDialogServers {
public:
    virtual ~IAccountDialogServers() = default;
    virtual Domain::TMailAccountDiscoveryResult Discover(const std::string& AAddress) = 0;
    virtual void ProbeMailConnection(const Domain::TMailAccountSettings& ASettings, const std::string& APassword) = 0;
    // Signs in at the discovered autodiscover endpoint (or the standard autodiscover of the
    // address's domain), reads the default folders; returns the service address.
    virtual std::string ProbeExchange(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        const std::string& APassword) = 0;
    virtual void TestImap(const Core::TEntityId& AAccountId) = 0;
    virtual void TestSmtp(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings) = 0;
    // The service address and the total item counts of inbox, calendar, contacts, tasks.
    virtual std::string TestExchange(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        std::array<int32_t, 4>& ACounts) = 0;
    virtual void TestGraph(const Core::TEntityId& AAccountId) = 0;
    // The stored account's CalDAV and CardDAV URLs, each listed on its own (PROPFIND);
    // nothing without them. Raises only when the account cannot sign in at all.
    virtual std::vector<TAccountDavCheck> TestDav(const Core::TEntityId& AAccountId) = 0;
    virtual void TrustServerCertificate(const Domain::TServerCertificate& ACertificate) = 0;
};

struct TAccountDialogEnvironment {
    Application::TAccountService* Accounts = nullptr;
    std::shared_ptr<IAccountDialogServers> Servers;
    // Queues a call to the main thread (never runs it at once).
    std::function<void(std::function<void()>)> Post;
    // The confirmation prompt.
    std::function<bool(const std::string& ATitle, const std::string& AText)> Confirm;
    // The OAuth sign-in wait; true when a token was stored. Null: the command does nothing.
    std::function<bool(const Domain::TMailAccountSettings& ASettings)> OAuthSignIn;
    // The question whether to trust a server certificate for its host (subject, issuer,
    // validity, fingerprint and host are shown); true trusts it. Null: never trusted.
    std::function<bool(const Domain::TServerCertificate& ACertificate)> TrustCertificate;
    // The delegate dialog of an account; true on its OK. Null: the command does nothing.
    std::function<bool(const Core::TEntityId& AAccountId)> ManageDelegates;
};

// The editor's fields as the controls hold them (texts as typed, combo indexes).
struct TAccountEditorFields {
    std::string DisplayName;
    std::string EmailAddress;
    int32_t AuthMode = 0;
    int32_t AccountType = 0;
    int32_t OAuthProvider = 0;
    std::string OAuthTenant = "common";
    std::string OAuthClientId;
    std::string Password;
    bool RememberPassword = true;
    // The vault holds a password for the shown account; the field stays empty and an
    // empty field keeps it.
    bool PasswordStored = false;
    std::string IncomingHost;
    std::string IncomingPort = "993";
    int32_t IncomingSecurity = 1;
    std::string IncomingUser;
    std::string OutgoingHost;
    std::string OutgoingPort = "587";
    int32_t OutgoingSecurity = 2;
    std::string OutgoingUser;
    int32_t SyncRange = 2;
    std::string SyncLimit = "250";
    std::string OAuthAuthority;
    std::string OAuthResource;
    std::string CalDavUrl;
    std::string CardDavUrl;
};

struct TAccountWizardFields {
    std::string EmailAddress;
    std::string LoginName;
    std::string Password;
    bool RememberPassword = true;
    std::string Detected;
};

// Enabled and visible states and the texts that follow the account type and the wizard.
struct TAccountDialogControls {
    bool AuthModeEnabled = true;
    bool PasswordEnabled = true;
    bool OAuthProviderEnabled = false;
    bool OAuthClientIdEnabled = false;
    bool OAuthTenantEnabled = false;
    bool OAuthAuthorityVisible = false;
    bool OAuthResourceVisible = false;
    bool DavVisible = true;
    bool DavEnabled = true;
    bool OAuthConnectEnabled = false;
    bool ContentEnabled = true;
    bool TestEnabled = true;
    bool SaveEnabled = true;
    bool CloseEnabled = true;
    bool DelegateEnabled = false;
    bool DeleteEnabled = false;
    bool MoveUpEnabled = false;
    bool MoveDownEnabled = false;
    std::string IncomingTitle = "Posteingangsserver (IMAP)";
    std::string HostLabel = "Server";
    std::string OutgoingTitle = "Postausgangsserver (SMTP)";
    std::string Hint;
    TAccountDialogTab ActiveTab = adtGeneral;
    std::string Status;
    bool StatusError = false;

    bool OverlayVisible = false;
    bool WizardEmailEnabled = true;
    bool WizardLoginVisible = false;
    bool WizardLoginEnabled = false;
    bool WizardContinueEnabled = true;
    bool WizardManualEnabled = true;
    bool WizardCancelEnabled = true;
    bool WizardBusy = false;
    std::string WizardDescription;
    std::string WizardContinueCaption;
};

// The modal results.
inline constexpr int32_t AccountDialogOk = 1;
inline constexpr int32_t AccountDialogCancel = 2;

// The credential key a new account gets.
std::string AccountCredentialKey(const std::string& AAccountId, bool ASessionOnly);
// The title and the text of the question whether to trust ACertificate for its host.
std::string CertificateQuestionTitle();
std::string CertificateQuestionText(const Domain::TServerCertificate& ACertificate);
// "https://host/path" → "https://host/"; any other text → "".
std::string ExchangeResourceFromEwsUrl(const std::string& AEwsUrl);

class TAccountDialogPresenter {
public:
    explicit TAccountDialogPresenter(TAccountDialogEnvironment AEnvironment);
    ~TAccountDialogPresenter();
    TAccountDialogPresenter(const TAccountDialogPresenter&) = delete;
    TAccountDialogPresenter& operator=(const TAccountDialogPresenter&) = delete;

    // The view repaints from the three states after this is called.
    std::function<void()> OnChanged;
    // The dialog ends with the modal result.
    std::function<void(int32_t AResult)> OnFinished;
    // A control the focus should go to (by object name).
    std::function<void(const std::string& AControl)> OnFocus;

    TAccountEditorFields& Fields() { return FFields; }
    TAccountWizardFields& Wizard() { return FWizard; }
    const TAccountDialogControls& Controls() const { return FControls; }
    const std::vector<std::string>& ListItems() const { return FListItems; }
    int32_t ListIndex() const { return FListIndex; }
    const std::vector<Domain::TMailAccount>& Accounts() const { return FAccounts; }
    const std::string& EditingId() const { return FEditingId; }
    TAccountWizardState WizardState() const { return FWizardState; }
    bool SetupBusy() const { return FSetupBusy; }
    bool Authenticating() const { return FAuthenticating; }
    bool Testing() const { return FTesting; }
    bool AccountsChanged() const { return FAccountsChanged; }
    int32_t DiscoveryGeneration() const { return FDiscoveryGeneration; }

    void BeginNew() { FBeginNewOnShow = true; }
    // The next FormShow selects AAccountId and puts the focus into its password field.
    void BeginPassword(const std::string& AAccountId) { FPasswordOnShow = AAccountId; }
    // The tab the user chose.
    void SetActiveTab(TAccountDialogTab ATab) { FControls.ActiveTab = ATab; }
    // The show of the dialog: clears the changed flag, reloads, opens the wizard after BeginNew.
    void FormShow();
    void LoadAccounts(const std::string& ASelectId);
    void PrepareNewAccount();
    void ShowAccount(int32_t AIndex);
    void AccountListChange(int32_t AIndex);
    void UpdateEditorState();
    // The texts the presenter chose, again in the current language.
    void RefreshTexts();
    void AccountTypeChanged(int32_t AIndex);
    void AuthModeChanged(int32_t AIndex);
    void OAuthProviderChanged(int32_t AIndex);
    void CollectAccount(Domain::TMailAccount& AAccount, Domain::TMailAccountSettings& ASettings);

    void NewAccountButtonClick();
    // "Stellvertretungen verwalten...": the delegate dialog of the shown Exchange account.
    void DelegateAccessButtonClick();
    void AutoConfigureButtonClick();
    void SaveButtonClick();
    void DeleteButtonClick();
    void MoveAccountButtonClick(int32_t ADelta);
    void CloseButtonClick();
    void TestButtonClick();
    void OAuthConnectButtonClick();
    // The title bar's close: false (and a status text) while a probe or sign-in runs.
    bool FormCloseQuery();

    // The wizard.
    void OpenSetupWizard(const std::string& AEmailAddress);
    void SetupContinueButtonClick();
    void SetupManualButtonClick();
    void SetupCancelButtonClick();

private:
    void SetWizardState(TAccountWizardState AState, const std::string& ADetected);
    void ShowStatus(const std::string& AText, bool AError);
    void UpdateMoveButtons();
    void StartAccountDiscovery();
    void ApplyDiscoveryResult(const Domain::TMailAccountDiscoveryResult& AResult, const std::string& AError);
    void ApplyDiscoveryToEditor();
    void StartPasswordAccountTest();
    void PasswordAccountTestFinished(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings,
        std::string& APassword, const std::string& AError);
    // After a connection test failed on ACertificate: asks whether to trust it and, when
    // the user does, writes it as the host's anchor; true when the test should run again.
    bool OfferCertificateTrust(const Domain::TServerCertificate& ACertificate, std::string& AError);
    void StartManualSetup();
    void HideOverlay();
    void DeriveDisplayName(const std::string& AAddress);
    void RunJob(std::function<void()> ABody);
    void FinishJob(uint64_t AJobId);
    void Changed();
    void Focus(const std::string& AControl);

    TAccountDialogEnvironment FEnv;
    TAccountEditorFields FFields;
    TAccountWizardFields FWizard;
    TAccountDialogControls FControls;
    std::vector<Domain::TMailAccount> FAccounts;
    std::vector<std::string> FListItems;
    int32_t FListIndex = -1;
    std::string FEditingId;
    bool FLoading = false;
    bool FAuthenticating = false;
    // "Einstellungen prüfen" runs on a worker.
    bool FTesting = false;
    bool FBeginNewOnShow = false;
    std::string FPasswordOnShow;
    bool FAccountsChanged = false;
    int32_t FDiscoveryGeneration = 0;
    Domain::TMailAccountDiscoveryResult FDiscoveryResult;
    bool FSetupBusy = false;
    TAccountWizardState FWizardState = awsEmail;
    // The status line still shows its first "Bereit".
    bool FStatusIsReady = true;
    // Set while the presenter lives; a queued completion that finds it cleared does nothing.
    std::shared_ptr<std::atomic<bool>> FAlive;
    std::map<uint64_t, std::jthread> FJobs;
    uint64_t FNextJobId = 1;
    // The fingerprint trusted just before the test that runs now: should that test fail on
    // the same certificate again, asking once more could not help.
    std::string FJustTrusted;
};

}
