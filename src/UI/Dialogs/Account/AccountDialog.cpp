/*
 * Edits mail accounts in a modal dialog, with a setup wizard laid over it as a card. The widgets
 * decide little themselves: input is written into the presenter's Fields and Wizard, clicks call
 * its handlers, and RefreshFromPresenter copies its state back into the controls when it reports a
 * change. FRefreshing marks that copying, so that signals of the controls are not taken for user
 * input. The dialog starts with a presenter over an empty environment; Bind replaces it with one
 * that has accounts, server access and prompts, and Unbind returns to an empty one.
 */
#include "UI/Dialogs/Account/AccountDialog.h"
#include "UI/Views/Theme.h"

#include "Application/Accounts/AccountService.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Dialogs/Account/AccountServers.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

QString AccountQ(const std::string& AText) { return QString::fromStdString(AText); }

// Takes the German design text as the key for its translation, whereas AccountQ only converts a
// text that is ready to show. Using AccountQ for a design text would leave it in German.
QString AccountDesign(const char* AGerman) { return QString::fromStdString(LocalizedDesignText(AGerman)); }

QLineEdit* AccountEdit(QWidget* AParent, const char* AName)
{
    auto* edit = new QLineEdit(AParent);
    edit->setObjectName(QString::fromLatin1(AName));
    return edit;
}

// The order of the items is a contract: their index is what the presenter's fields store and what
// its change handlers receive. RefreshLocalization repeats the lists and must keep the same order.
QComboBox* AccountCombo(QWidget* AParent, const char* AName, std::initializer_list<const char*> AItems)
{
    auto* combo = new QComboBox(AParent);
    combo->setObjectName(QString::fromLatin1(AName));
    for (const char* item : AItems)
        combo->addItem(QString::fromUtf8(item));
    return combo;
}

QPushButton* AccountButton(QWidget* AParent, const char* AName, const char* ACaption)
{
    auto* button = new QPushButton(QString::fromUtf8(ACaption), AParent);
    button->setObjectName(QString::fromLatin1(AName));
    // Push buttons in a QDialog are auto-default otherwise, and Enter in an edit field could then
    // press one of them, for example the one that removes an account.
    button->setAutoDefault(false);
    return button;
}

QLabel* AccountLabel(QWidget* AParent, const char* AName, const char* AText)
{
    auto* label = new QLabel(QString::fromUtf8(AText), AParent);
    label->setObjectName(QString::fromLatin1(AName));
    return label;
}

// setText moves the cursor to the end and clears the undo history. Skipping equal texts lets a
// refresh run while the user types in the middle of a field without disturbing the input.
void SetEditText(QLineEdit* AEdit, const std::string& AText)
{
    const QString text = AccountQ(AText);
    if (AEdit->text() != text)
        AEdit->setText(text);
}

}

TVelAccountDialog::TVelAccountDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelAccountDialog"));
    SetDesignClassName(this, "TVelAccountDialog");
    setWindowTitle(QStringLiteral("Kontoeinstellungen"));
    setModal(true);
    setMinimumSize(900, 620);
    // Qt holds back the resize event of a widget that has not been shown yet, so resizeEvent does
    // not reach PlaceOverlay before BuildControls has created the overlay.
    resize(960, 660);
    BuildControls();
    // The connections are made while FPresenter is still null. Their lambdas read the member only
    // when a signal arrives, so they also keep working after Bind and Unbind have replaced the
    // presenter.
    ConnectControls();
    FPresenter = std::make_unique<TAccountDialogPresenter>(TAccountDialogEnvironment {});
    // Comes after the presenter is created, because it ends in RefreshFromPresenter and so gives
    // the controls their first values and states.
    RefreshLocalization();
}

TVelAccountDialog::~TVelAccountDialog() = default;

// Creates and arranges the widgets without any account data. The object names given here are more
// than labels for style sheets: OnFocus finds the control to focus by its name, so renaming one
// can break that path.
void TVelAccountDialog::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    FHeaderTitle = AccountLabel(this, "HeaderTitle", "Kontoeinstellungen");
    QFont titleFont = FHeaderTitle->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    FHeaderTitle->setFont(titleFont);
    FHeaderSubtitle = AccountLabel(this, "HeaderSubtitle", "E-Mail-Konten hinzufügen, ändern und Serververbindungen einrichten");
    FHeaderSubtitle->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(FHeaderTitle);
    root->addWidget(FHeaderSubtitle);

    // Holds the account list and the tabs under one parent, so that the ContentEnabled flag can
    // lock all of it with a single call.
    FContent = new QWidget(this);
    FContent->setObjectName(QStringLiteral("ContentLayout"));
    auto* content = new QHBoxLayout(FContent);
    content->setContentsMargins(0, 8, 0, 8);
    auto* pane = new QVBoxLayout();
    pane->addWidget(AccountLabel(FContent, "AccountPaneTitle", "E-Mail-Konten"));
    FAccountList = new QListWidget(FContent);
    FAccountList->setObjectName(QStringLiteral("AccountList"));
    FAccountList->setMinimumWidth(240);
    pane->addWidget(FAccountList, 1);
    auto* paneButtons = new QHBoxLayout();
    FMoveUpButton = AccountButton(FContent, "MoveAccountUpButton", "↑");
    FMoveUpButton->setToolTip(QStringLiteral("Konto im Ordnerbereich nach oben verschieben"));
    FMoveDownButton = AccountButton(FContent, "MoveAccountDownButton", "↓");
    FMoveDownButton->setToolTip(QStringLiteral("Konto im Ordnerbereich nach unten verschieben"));
    FNewAccountButton = AccountButton(FContent, "NewAccountButton", "Neu…");
    FDeleteAccountButton = AccountButton(FContent, "DeleteAccountButton", "Entfernen");
    for (QPushButton* button : {FMoveUpButton, FMoveDownButton, FNewAccountButton, FDeleteAccountButton})
        paneButtons->addWidget(button);
    pane->addLayout(paneButtons);
    content->addLayout(pane);

    FDetailTabs = new QTabWidget(FContent);
    FDetailTabs->setObjectName(QStringLiteral("DetailTabs"));
    content->addWidget(FDetailTabs, 1);

    // The page has no parent yet; addTab takes it over. The order of the three addTab calls fixes
    // the tab numbers 0, 1 and 2, on which the presenter's active tab and the captions in
    // RefreshLocalization rely.
    auto* general = new QWidget();
    general->setObjectName(QStringLiteral("GeneralTab"));
    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(AccountLabel(general, "GeneralTitle", "Benutzerinformationen"));
    auto* generalForm = new QFormLayout();
    FDisplayNameEdit = AccountEdit(general, "DisplayNameEdit");
    FEmailEdit = AccountEdit(general, "EmailEdit");
    FAuthModeCombo = AccountCombo(general, "AuthModeCombo", {"Passwort / App-Passwort", "OAuth 2.0 (empfohlen)"});
    FAccountTypeCombo = AccountCombo(general, "AccountTypeCombo", {"Internet-E-Mail", "Exchange 2019", "Microsoft 365"});
    FOAuthProviderCombo = AccountCombo(general, "OAuthProviderCombo",
        {"Google / Gmail", "Microsoft 365", "Exchange Hybrid (Microsoft Entra)", "Exchange 2019 CU13+ (AD FS)"});
    FOAuthTenantEdit = AccountEdit(general, "OAuthTenantEdit");
    FOAuthClientIdEdit = AccountEdit(general, "OAuthClientIdEdit");
    FPasswordEdit = AccountEdit(general, "PasswordEdit");
    FPasswordEdit->setEchoMode(QLineEdit::Password);
    FRememberPasswordCheck = new QCheckBox(QStringLiteral("Kennwort sicher speichern"), general);
    FRememberPasswordCheck->setObjectName(QStringLiteral("RememberPasswordCheck"));
    generalForm->addRow(AccountLabel(general, "DisplayNameLabel", "Ihr Name"), FDisplayNameEdit);
    generalForm->addRow(AccountLabel(general, "EmailLabel", "E-Mail-Adresse"), FEmailEdit);
    generalForm->addRow(AccountLabel(general, "AccountTypeLabel", "Kontotyp"), FAccountTypeCombo);
    generalForm->addRow(AccountLabel(general, "AuthModeLabel", "Anmeldemethode"), FAuthModeCombo);
    generalForm->addRow(AccountLabel(general, "PasswordLabel", "Kennwort"), FPasswordEdit);
    generalForm->addRow(QString(), FRememberPasswordCheck);
    generalForm->addRow(AccountLabel(general, "OAuthProviderLabel", "OAuth-Anbieter"), FOAuthProviderCombo);
    generalForm->addRow(AccountLabel(general, "OAuthTenantLabel", "Mandant"), FOAuthTenantEdit);
    generalForm->addRow(AccountLabel(general, "OAuthClientIdLabel", "OAuth-Client-ID"), FOAuthClientIdEdit);
    generalLayout->addLayout(generalForm);
    auto* generalButtons = new QHBoxLayout();
    FOAuthConnectButton = AccountButton(general, "OAuthConnectButton", "Mit OAuth verbinden");
    FAutoConfigureButton = AccountButton(general, "AutoConfigureButton", "Automatisch konfigurieren");
    generalButtons->addWidget(FAutoConfigureButton);
    generalButtons->addWidget(FOAuthConnectButton);
    generalButtons->addStretch(1);
    generalLayout->addLayout(generalButtons);
    FGeneralHintLabel = AccountLabel(general, "GeneralHintLabel", "");
    FGeneralHintLabel->setWordWrap(true);
    FGeneralHintLabel->setForegroundRole(QPalette::PlaceholderText);
    generalLayout->addWidget(FGeneralHintLabel);
    generalLayout->addStretch(1);
    FDetailTabs->addTab(general, QStringLiteral("Allgemein"));

    auto* access = new QWidget();
    access->setObjectName(QStringLiteral("AccessTab"));
    auto* accessLayout = new QVBoxLayout(access);
    accessLayout->addWidget(AccountLabel(access, "AccessTitleLabel", "Stellvertretungen und Ordnerberechtigungen"));
    // Names and texts are paired by position, the index moving on with each text, so both lists
    // need the same length. A third text without a third name would read past the array.
    const char* accessNames[] = {"AccessInfoLabel", "FolderPermissionsInfoLabel"};
    int accessIndex = 0;
    for (const char* text :
        {"Stellvertretungen dürfen abhängig von den gewählten Rechten Kalender, Aufgaben, Posteingang, Kontakte und Notizen "
         "bearbeiten. Die Verwaltung wird nur für unterstützte Serverkonten angeboten.",
            "Die Rechte einzelner E-Mail-, Kalender-, Kontakte-, Aufgaben- und Notizordner werden direkt über „Eigenschaften“ im "
            "jeweiligen Ordnerbereich verwaltet."}) {
        auto* label = AccountLabel(access, accessNames[accessIndex++], text);
        label->setWordWrap(true);
        accessLayout->addWidget(label);
    }
    FDelegateAccessButton = AccountButton(access, "DelegateAccessButton", "Stellvertretungen verwalten...");
    accessLayout->addWidget(FDelegateAccessButton, 0, Qt::AlignLeft);
    accessLayout->addStretch(1);
    FDetailTabs->addTab(access, QStringLiteral("Zugriffsrechte"));

    auto* server = new QWidget();
    server->setObjectName(QStringLiteral("ServerTab"));
    auto* serverLayout = new QVBoxLayout(server);
    // Builds the same block of fields for both servers and stores the new widgets in the members
    // passed by reference. The prefix makes the object names unique: "Incoming" gives
    // IncomingHostEdit, "Outgoing" gives OutgoingHostEdit. The temporary strings behind c_str live
    // until the call ends, which is enough because the helpers turn the name into a QString at
    // once.
    auto addEndpoint = [server, serverLayout](QLabel*& ATitle, QLabel*& AHostLabel, QLineEdit*& AHost, QLineEdit*& APort,
                           QComboBox*& ASecurity, QLineEdit*& AUser, const char* ATitleName, const char* ATitleText,
                           const char* APrefix) {
        ATitle = AccountLabel(server, ATitleName, ATitleText);
        QFont font = ATitle->font();
        font.setBold(true);
        ATitle->setFont(font);
        serverLayout->addWidget(ATitle);
        auto* form = new QFormLayout();
        const std::string prefix = APrefix;
        AHost = AccountEdit(server, (prefix + "HostEdit").c_str());
        APort = AccountEdit(server, (prefix + "PortEdit").c_str());
        // The index goes straight into IncomingSecurity or OutgoingSecurity: 0 for no encryption,
        // 1 for SSL/TLS and 2 for STARTTLS.
        ASecurity = AccountCombo(server, (prefix + "SecurityCombo").c_str(), {"Keine", "SSL/TLS", "STARTTLS"});
        AUser = AccountEdit(server, (prefix + "UserEdit").c_str());
        AHostLabel = AccountLabel(server, (prefix + "HostLabel").c_str(), "Server");
        form->addRow(AHostLabel, AHost);
        auto* row = new QHBoxLayout();
        row->addWidget(APort);
        row->addWidget(AccountLabel(server, (prefix + "SecurityLabel").c_str(), "Verschlüsselung"));
        row->addWidget(ASecurity, 1);
        form->addRow(AccountLabel(server, (prefix + "PortLabel").c_str(), "Port"), row);
        form->addRow(AccountLabel(server, (prefix + "UserLabel").c_str(), "Benutzername"), AUser);
        serverLayout->addLayout(form);
    };
    addEndpoint(FIncomingTitle, FIncomingHostLabel, FIncomingHostEdit, FIncomingPortEdit, FIncomingSecurityCombo, FIncomingUserEdit,
        "IncomingTitle", "Posteingangsserver (IMAP)", "Incoming");
    addEndpoint(FOutgoingTitle, FOutgoingHostLabel, FOutgoingHostEdit, FOutgoingPortEdit, FOutgoingSecurityCombo, FOutgoingUserEdit,
        "OutgoingTitle", "Postausgangsserver (SMTP)", "Outgoing");
    auto* more = new QFormLayout();
    // Here too the position is the stored value: choosing "1 Quartal" writes 2 to SyncRange. A new
    // range in the middle would change the meaning of values already stored.
    FSyncRangeCombo = AccountCombo(server, "SyncRangeCombo", {"1 Woche", "1 Monat", "1 Quartal", "6 Monate", "1 Jahr", "Alle E-Mails"});
    FSyncLimitEdit = AccountEdit(server, "SyncLimitEdit");
    more->addRow(AccountLabel(server, "SyncDaysLabel", "E-Mails synchronisieren"), FSyncRangeCombo);
    more->addRow(AccountLabel(server, "SyncLimitLabel", "Nachrichten je Abruf"), FSyncLimitEdit);
    // The captions of these rows are kept as members along with their edits, because
    // RefreshFromPresenter hides both together. Hiding only the edit would leave a caption without
    // a field.
    FOAuthAuthorityLabel = AccountLabel(server, "OAuthAuthorityLabel", "AD-FS-Basis-URL");
    FOAuthAuthorityEdit = AccountEdit(server, "OAuthAuthorityEdit");
    FOAuthAuthorityEdit->setPlaceholderText(QStringLiteral("https://adfs.example.com/adfs"));
    FOAuthResourceLabel = AccountLabel(server, "OAuthResourceLabel", "Exchange-Ressource");
    FOAuthResourceEdit = AccountEdit(server, "OAuthResourceEdit");
    FOAuthResourceEdit->setPlaceholderText(QStringLiteral("https://mail.example.com/"));
    FCalDavLabel = AccountLabel(server, "CalDavLabel", "CalDAV-URL (optional)");
    FCalDavEdit = AccountEdit(server, "CalDavEdit");
    FCardDavLabel = AccountLabel(server, "CardDavLabel", "CardDAV-URL (optional)");
    FCardDavEdit = AccountEdit(server, "CardDavEdit");
    for (QLineEdit* edit : {FCalDavEdit, FCardDavEdit})
        edit->setPlaceholderText(QStringLiteral("auto oder https://…"));
    more->addRow(FOAuthAuthorityLabel, FOAuthAuthorityEdit);
    more->addRow(FOAuthResourceLabel, FOAuthResourceEdit);
    more->addRow(FCalDavLabel, FCalDavEdit);
    more->addRow(FCardDavLabel, FCardDavEdit);
    serverLayout->addLayout(more);
    serverLayout->addStretch(1);
    FDetailTabs->addTab(server, QStringLiteral("Servereinstellungen"));
    root->addWidget(FContent, 1);

    // The status line and these buttons belong to the dialog and not to FContent. They therefore
    // keep their own enabled state while the content is locked, and closing can stay possible.
    auto* bottom = new QHBoxLayout();
    FStatusLabel = AccountLabel(this, "StatusLabel", "Bereit");
    FStatusLabel->setWordWrap(true);
    bottom->addWidget(FStatusLabel, 1);
    FTestButton = AccountButton(this, "TestButton", "Einstellungen prüfen");
    FSaveButton = AccountButton(this, "SaveButton", "Speichern");
    FCloseButton = AccountButton(this, "CloseButton", "Abbrechen");
    bottom->addWidget(FTestButton);
    bottom->addWidget(FSaveButton);
    bottom->addWidget(FCloseButton);
    root->addLayout(bottom);

    // The wizard: a card over the content.
    FSetupOverlay = new QWidget(this);
    // The overlay is a child of the dialog but in none of its layouts, so nothing sizes it by
    // itself; PlaceOverlay does that. The card inside is centred by the overlay's own layout.
    FSetupOverlay->setObjectName(QStringLiteral("SetupOverlay"));
    FSetupOverlay->setAttribute(Qt::WA_StyledBackground);
    FSetupOverlay->setStyleSheet(QStringLiteral("#SetupOverlay{background:rgba(23,37,52,110)}"
                                                "#SetupCard{background:#FFFFFF;border:1px solid #C9D3DD;border-radius:8px}"
                                                // The card keeps its light colours in either style, so its texts set theirs too.
                                                "#SetupCard QLabel,#SetupCard QCheckBox{color:#1F2D3A}"));
    auto* overlayLayout = new QVBoxLayout(FSetupOverlay);
    FSetupCard = new QWidget(FSetupOverlay);
    FSetupCard->setObjectName(QStringLiteral("SetupCard"));
    FSetupCard->setAttribute(Qt::WA_StyledBackground);
    FSetupCard->setFixedWidth(520);
    overlayLayout->addWidget(FSetupCard, 0, Qt::AlignCenter);
    auto* card = new QVBoxLayout(FSetupCard);
    card->setContentsMargins(24, 20, 24, 20);
    FSetupTitleLabel = AccountLabel(FSetupCard, "SetupTitleLabel", "E-Mail-Konto hinzufügen");
    QFont setupFont = FSetupTitleLabel->font();
    setupFont.setPixelSize(18);
    setupFont.setBold(true);
    FSetupTitleLabel->setFont(setupFont);
    card->addWidget(FSetupTitleLabel);
    FSetupDescriptionLabel = AccountLabel(FSetupCard, "SetupDescriptionLabel", "");
    FSetupDescriptionLabel->setWordWrap(true);
    card->addWidget(FSetupDescriptionLabel);
    card->addWidget(AccountLabel(FSetupCard, "SetupEmailLabel", "E-Mail-Adresse"));
    FSetupEmailEdit = AccountEdit(FSetupCard, "SetupEmailEdit");
    FSetupEmailEdit->setPlaceholderText(QStringLiteral("name@example.com"));
    card->addWidget(FSetupEmailEdit);
    FSetupLoginNameLabel = AccountLabel(FSetupCard, "SetupLoginNameLabel", "Anmeldename");
    FSetupLoginNameEdit = AccountEdit(FSetupCard, "SetupLoginNameEdit");
    FSetupLoginNameEdit->setPlaceholderText(QStringLiteral("E-Mail-Adresse, UPN oder DOMÄNE\\Benutzer"));
    FSetupPasswordLabel = AccountLabel(FSetupCard, "SetupPasswordLabel", "Kennwort oder App-Passwort");
    FSetupPasswordEdit = AccountEdit(FSetupCard, "SetupPasswordEdit");
    FSetupPasswordEdit->setEchoMode(QLineEdit::Password);
    FSetupRememberCheck = new QCheckBox(QStringLiteral("Kennwort sicher speichern"), FSetupCard);
    FSetupRememberCheck->setObjectName(QStringLiteral("SetupRememberCheck"));
    // These five widgets form the sign-in part of the wizard. RefreshFromPresenter shows and
    // enables them as one group, so a further sign-in field has to be added to both lists.
    for (QWidget* widget : std::initializer_list<QWidget*> {
             FSetupLoginNameLabel, FSetupLoginNameEdit, FSetupPasswordLabel, FSetupPasswordEdit, FSetupRememberCheck})
        card->addWidget(widget);
    FSetupDetectedLabel = AccountLabel(FSetupCard, "SetupDetectedLabel", "");
    FSetupDetectedLabel->setWordWrap(true);
    FSetupDetectedLabel->setForegroundRole(QPalette::WindowText);
    card->addWidget(FSetupDetectedLabel);
    FSetupProgress = AccountLabel(FSetupCard, "SetupProgress", "…");
    card->addWidget(FSetupProgress);
    auto* setupButtons = new QHBoxLayout();
    FSetupManualButton = AccountButton(FSetupCard, "SetupManualButton", "Manuell einrichten");
    FSetupCancelButton = AccountButton(FSetupCard, "SetupCancelButton", "Abbrechen");
    FSetupContinueButton = AccountButton(FSetupCard, "SetupContinueButton", "Weiter");
    FSetupContinueButton->setDefault(true);
    setupButtons->addWidget(FSetupManualButton);
    setupButtons->addStretch(1);
    setupButtons->addWidget(FSetupCancelButton);
    setupButtons->addWidget(FSetupContinueButton);
    card->addLayout(setupButtons);
    // Starts hidden; from here on the presenter's OverlayVisible flag alone decides in
    // RefreshFromPresenter whether the wizard is seen.
    FSetupOverlay->hide();
}

void TVelAccountDialog::ConnectControls()
{
    // Binds an edit to one string field through a pointer to member. textEdited comes only from
    // user input and not from setText, and the field is looked up in the current presenter on each
    // signal, so no reference to an old presenter's fields is kept.
    auto text = [this](QLineEdit* AEdit, std::string TAccountEditorFields::*AField) {
        connect(AEdit, &QLineEdit::textEdited, this, [this, AField](const QString& AText) {
            if (!FRefreshing)
                FPresenter->Fields().*AField = AText.toStdString();
        });
    };
    text(FDisplayNameEdit, &TAccountEditorFields::DisplayName);
    text(FEmailEdit, &TAccountEditorFields::EmailAddress);
    text(FOAuthTenantEdit, &TAccountEditorFields::OAuthTenant);
    text(FOAuthClientIdEdit, &TAccountEditorFields::OAuthClientId);
    text(FPasswordEdit, &TAccountEditorFields::Password);
    text(FIncomingHostEdit, &TAccountEditorFields::IncomingHost);
    text(FIncomingPortEdit, &TAccountEditorFields::IncomingPort);
    text(FIncomingUserEdit, &TAccountEditorFields::IncomingUser);
    text(FOutgoingHostEdit, &TAccountEditorFields::OutgoingHost);
    text(FOutgoingPortEdit, &TAccountEditorFields::OutgoingPort);
    text(FOutgoingUserEdit, &TAccountEditorFields::OutgoingUser);
    text(FSyncLimitEdit, &TAccountEditorFields::SyncLimit);
    text(FOAuthAuthorityEdit, &TAccountEditorFields::OAuthAuthority);
    text(FOAuthResourceEdit, &TAccountEditorFields::OAuthResource);
    text(FCalDavEdit, &TAccountEditorFields::CalDavUrl);
    text(FCardDavEdit, &TAccountEditorFields::CardDavUrl);
    // Same idea for combo boxes, but currentIndexChanged is also sent when code sets the index.
    // Here the FRefreshing check is what keeps a refresh from writing back into the fields.
    auto index = [this](QComboBox* ACombo, int32_t TAccountEditorFields::*AField) {
        connect(ACombo, &QComboBox::currentIndexChanged, this, [this, AField](int AIndex) {
            if (!FRefreshing)
                FPresenter->Fields().*AField = AIndex;
        });
    };
    index(FIncomingSecurityCombo, &TAccountEditorFields::IncomingSecurity);
    index(FOutgoingSecurityCombo, &TAccountEditorFields::OutgoingSecurity);
    index(FSyncRangeCombo, &TAccountEditorFields::SyncRange);
    // This combo and the next two call a presenter method instead of writing a field, which leaves
    // it to the presenter what else a new type, sign-in method or provider changes.
    connect(FAccountTypeCombo, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (!FRefreshing)
            FPresenter->AccountTypeChanged(AIndex);
    });
    connect(FAuthModeCombo, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (!FRefreshing)
            FPresenter->AuthModeChanged(AIndex);
    });
    connect(FOAuthProviderCombo, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (!FRefreshing)
            FPresenter->OAuthProviderChanged(AIndex);
    });
    connect(FRememberPasswordCheck, &QCheckBox::toggled, this, [this](bool AOn) {
        if (!FRefreshing)
            FPresenter->Fields().RememberPassword = AOn;
    });
    // The current row also moves when RefreshFromPresenter clears and refills the list. Without
    // the check the presenter would take each of those moves for the user picking another account.
    connect(FAccountList, &QListWidget::currentRowChanged, this, [this](int ARow) {
        if (!FRefreshing)
            FPresenter->AccountListChange(ARow);
    });
    // The tab index is cast directly, so TAccountDialogTab has to follow the order of the tabs. A
    // QTabWidget without a current tab reports -1, which is no valid tab and is dropped.
    connect(FDetailTabs, &QTabWidget::currentChanged, this, [this](int AIndex) {
        if (!FRefreshing && AIndex >= 0)
            FPresenter->SetActiveTab(static_cast<TAccountDialogTab>(AIndex));
    });
    // The wizard keeps its own values: what is typed here goes to Wizard() and leaves the address
    // in Fields() unchanged.
    connect(FSetupEmailEdit, &QLineEdit::textEdited, this, [this](const QString& AText) {
        if (!FRefreshing)
            FPresenter->Wizard().EmailAddress = AText.toStdString();
    });
    connect(FSetupLoginNameEdit, &QLineEdit::textEdited, this, [this](const QString& AText) {
        if (!FRefreshing)
            FPresenter->Wizard().LoginName = AText.toStdString();
    });
    connect(FSetupPasswordEdit, &QLineEdit::textEdited, this, [this](const QString& AText) {
        if (!FRefreshing)
            FPresenter->Wizard().Password = AText.toStdString();
    });
    connect(FSetupRememberCheck, &QCheckBox::toggled, this, [this](bool AOn) {
        if (!FRefreshing)
            FPresenter->Wizard().RememberPassword = AOn;
    });
    // Connects a button to a presenter method without arguments. The call goes through get()
    // because unique_ptr offers no ->* operator, and it reaches whichever presenter is current at
    // the time of the click.
    auto click = [this](QPushButton* AButton, void (TAccountDialogPresenter::*AHandler)()) {
        connect(AButton, &QPushButton::clicked, this, [this, AHandler] { (FPresenter.get()->*AHandler)(); });
    };
    click(FNewAccountButton, &TAccountDialogPresenter::NewAccountButtonClick);
    click(FAutoConfigureButton, &TAccountDialogPresenter::AutoConfigureButtonClick);
    click(FSaveButton, &TAccountDialogPresenter::SaveButtonClick);
    click(FDeleteAccountButton, &TAccountDialogPresenter::DeleteButtonClick);
    click(FCloseButton, &TAccountDialogPresenter::CloseButtonClick);
    click(FTestButton, &TAccountDialogPresenter::TestButtonClick);
    click(FOAuthConnectButton, &TAccountDialogPresenter::OAuthConnectButtonClick);
    click(FSetupContinueButton, &TAccountDialogPresenter::SetupContinueButtonClick);
    click(FSetupManualButton, &TAccountDialogPresenter::SetupManualButtonClick);
    click(FSetupCancelButton, &TAccountDialogPresenter::SetupCancelButtonClick);
    click(FDelegateAccessButton, &TAccountDialogPresenter::DelegateAccessButtonClick);
    // The argument is the direction, -1 for up and 1 for down. MoveUpEnabled and MoveDownEnabled
    // govern whether the buttons can be pressed at all.
    connect(FMoveUpButton, &QPushButton::clicked, this, [this] { FPresenter->MoveAccountButtonClick(-1); });
    connect(FMoveDownButton, &QPushButton::clicked, this, [this] { FPresenter->MoveAccountButtonClick(1); });
    // Enter in the wizard presses "Weiter".
    for (QLineEdit* edit : {FSetupEmailEdit, FSetupLoginNameEdit, FSetupPasswordEdit})
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            // Enter reaches the edit field regardless of the button's state, so the state is asked
            // here. Otherwise the key could trigger a step that the presenter has disabled.
            if (FSetupContinueButton->isEnabled())
                FPresenter->SetupContinueButtonClick();
        });
}

// Can be called repeatedly, each time with a fresh environment and presenter. A null context is
// accepted and leaves the environment without an account service.
void TVelAccountDialog::Bind(Infrastructure::TVelmoraContext* AContext)
{
    FContext = AContext;
    TAccountDialogEnvironment environment;
    environment.Accounts = AContext != nullptr ? AContext->FAccountService.get() : nullptr;
    // A ServersFactory takes precedence and is called even with a null context, so it has to cope
    // with that. Without factory and context, Servers stays unset.
    if (ServersFactory)
        environment.Servers = ServersFactory(AContext);
    else if (AContext != nullptr)
        environment.Servers = std::make_shared<TContextAccountServers>(AContext);
    QPointer<TVelAccountDialog> self(this);
    // Hands a call over to the dialog's event loop. The queued connection runs it later in the
    // dialog's thread, not inside Post itself. The pointer is tested when posting and again when
    // running, so a call is dropped once the dialog is gone.
    environment.Post = [self](std::function<void()> ACall) {
        QObject* receiver = self.data();
        if (receiver == nullptr)
            return;
        QMetaObject::invokeMethod(receiver, [self, call = std::move(ACall)] {
            if (self)
                call();
        }, Qt::QueuedConnection);
    };
    // The hook is looked up at the moment of the question, so ConfirmHook can be set or changed
    // after Bind; without one the user is prompted. TrustCertificate works the same way.
    environment.Confirm = [this](const std::string& ATitle, const std::string& AText) {
        return ConfirmHook ? ConfirmHook(ATitle, AText) : PromptConfirm(ATitle, AText);
    };
    environment.TrustCertificate = [this](const Domain::TServerCertificate& ACertificate) {
        if (TrustCertificateHook)
            return TrustCertificateHook(ACertificate);
        return PromptConfirm(CertificateQuestionTitle(), CertificateQuestionText(ACertificate));
    };
    // These two, unlike the hooks, are handed over with their present value. A handler assigned to
    // the dialog after Bind does not reach this presenter, so they have to be set beforehand.
    environment.OAuthSignIn = OAuthSignIn;
    environment.ManageDelegates = ManageDelegates;
    // The assignment destroys the previous presenter together with its fields and wizard values.
    // The callbacks belong to the new object and therefore have to be set again after each
    // replacement.
    FPresenter = std::make_unique<TAccountDialogPresenter>(std::move(environment));
    FPresenter->OnChanged = [this] { RefreshFromPresenter(); };
    FPresenter->OnFinished = [this](int32_t AResult) {
        // done can send a close event to the dialog. The flag lets closeEvent pass it without
        // asking the presenter again, since the presenter itself has just ended the dialog.
        FFinishing = true;
        done(AResult);
        FFinishing = false;
    };
    // The presenter names a control by its object name and needs no knowledge of widgets. An
    // unknown name or a control that is not visible, for instance on another tab, is skipped and
    // the focus stays where it is.
    FPresenter->OnFocus = [this](const std::string& AName) {
        if (QWidget* widget = findChild<QWidget*>(AccountQ(AName)); widget && widget->isVisible())
            widget->setFocus(Qt::OtherFocusReason);
    };
    RefreshFromPresenter();
}

// Drops the context and the presenter that was working with it. The replacement gets no callbacks,
// so it cannot ask for a refresh itself and the controls are updated explicitly.
void TVelAccountDialog::Unbind()
{
    FContext = nullptr;
    FPresenter = std::make_unique<TAccountDialogPresenter>(TAccountDialogEnvironment {});
    RefreshFromPresenter();
}

// There is no refresh here: changes reach the controls when the presenter calls OnChanged, or with
// the next showEvent. Bind must come first, as it would replace this presenter and its state.
void TVelAccountDialog::BeginNew()
{
    FPresenter->BeginNew();
}

void TVelAccountDialog::BeginPassword(const std::string& AAccountId)
{
    FPresenter->BeginPassword(AAccountId);
}

void TVelAccountDialog::RefreshLocalization()
{
    setWindowTitle(AccountDesign("Kontoeinstellungen"));
    // Items and tab captions are no properties the form walk reaches.
    const std::pair<QComboBox*, std::vector<const char*>> combos[] = {
        { FAuthModeCombo, { "Passwort / App-Passwort", "OAuth 2.0 (empfohlen)" } },
        { FAccountTypeCombo, { "Internet-E-Mail", "Exchange 2019", "Microsoft 365" } },
        { FOAuthProviderCombo,
            { "Google / Gmail", "Microsoft 365", "Exchange Hybrid (Microsoft Entra)", "Exchange 2019 CU13+ (AD FS)" } },
        { FIncomingSecurityCombo, { "Keine", "SSL/TLS", "STARTTLS" } },
        { FOutgoingSecurityCombo, { "Keine", "SSL/TLS", "STARTTLS" } },
        { FSyncRangeCombo, { "1 Woche", "1 Monat", "1 Quartal", "6 Monate", "1 Jahr", "Alle E-Mails" } },
    };
    // Texts are replaced in place, which keeps the number of items and the chosen index, so no
    // change signal reaches the presenter. The second condition stops at the shorter of the two
    // lists.
    for (const auto& [combo, items] : combos)
        for (size_t i = 0; i < items.size() && static_cast<int>(i) < combo->count(); ++i)
            combo->setItemText(static_cast<int>(i), AccountDesign(items[i]));
    const char* tabs[] = { "Allgemein", "Zugriffsrechte", "Servereinstellungen" };
    for (int i = 0; i < FDetailTabs->count() && i < 3; ++i)
        FDetailTabs->setTabText(i, AccountDesign(tabs[i]));
    // The presenter renews its own texts first, because the refresh afterwards copies status, hint
    // and wizard texts from it. The other way round the old language would stay on screen.
    if (FPresenter)
        FPresenter->RefreshTexts();
    RefreshFromPresenter();
}

void TVelAccountDialog::RefreshFromPresenter()
{
    if (!FPresenter)
        return;
    // Setting a combo, check box, tab or list row sends the same signals as user input. With
    // AccountType going from 0 to 1, for example, the combo would call AccountTypeChanged(1) in
    // the middle of this copy and could change the values still to be read.
    FRefreshing = true;
    const TAccountEditorFields& f = FPresenter->Fields();
    const TAccountWizardFields& w = FPresenter->Wizard();
    const TAccountDialogControls& c = FPresenter->Controls();

    const auto& items = FPresenter->ListItems();
    // The list is rebuilt only when its number of entries or a text differs, which spares the
    // clearing on most plain field changes. The line ends have to be converted in the comparison
    // as well as on adding: "A\r\nB" is held as "A\nB" and would otherwise count as different on
    // each refresh.
    bool same = FAccountList->count() == static_cast<int>(items.size());
    for (int i = 0; same && i < FAccountList->count(); ++i)
        same = FAccountList->item(i)->text() == AccountQ(items[static_cast<size_t>(i)]).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!same) {
        FAccountList->clear();
        for (const std::string& item : items)
            FAccountList->addItem(AccountQ(item).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    // Set even when the list was not rebuilt, so a row the presenter did not accept is put back to
    // its own index.
    FAccountList->setCurrentRow(FPresenter->ListIndex());

    SetEditText(FDisplayNameEdit, f.DisplayName);
    SetEditText(FEmailEdit, f.EmailAddress);
    FAccountTypeCombo->setCurrentIndex(f.AccountType);
    FAuthModeCombo->setCurrentIndex(f.AuthMode);
    FOAuthProviderCombo->setCurrentIndex(f.OAuthProvider);
    // "common" is what an empty tenant stores; the edit stays empty for it, so that no
    // translation of the form's texts can turn the tenant into a word of the language.
    SetEditText(FOAuthTenantEdit, f.OAuthTenant == "common" ? std::string() : f.OAuthTenant);
    SetEditText(FOAuthClientIdEdit, f.OAuthClientId);
    SetEditText(FPasswordEdit, f.Password);
    // The field shows only what is in f.Password. For a stored password the hint tells the user
    // that it exists and that an empty field keeps it.
    FPasswordEdit->setPlaceholderText(f.PasswordStored
            ? AccountQ(LocalizedText("account.password.stored", "Gespeichert – leer lassen, um das Kennwort zu behalten"))
            : QString());
    FRememberPasswordCheck->setChecked(f.RememberPassword);
    SetEditText(FIncomingHostEdit, f.IncomingHost);
    SetEditText(FIncomingPortEdit, f.IncomingPort);
    FIncomingSecurityCombo->setCurrentIndex(f.IncomingSecurity);
    SetEditText(FIncomingUserEdit, f.IncomingUser);
    SetEditText(FOutgoingHostEdit, f.OutgoingHost);
    SetEditText(FOutgoingPortEdit, f.OutgoingPort);
    FOutgoingSecurityCombo->setCurrentIndex(f.OutgoingSecurity);
    SetEditText(FOutgoingUserEdit, f.OutgoingUser);
    FSyncRangeCombo->setCurrentIndex(f.SyncRange);
    SetEditText(FSyncLimitEdit, f.SyncLimit);
    SetEditText(FOAuthAuthorityEdit, f.OAuthAuthority);
    SetEditText(FOAuthResourceEdit, f.OAuthResource);
    SetEditText(FCalDavEdit, f.CalDavUrl);
    SetEditText(FCardDavEdit, f.CardDavUrl);

    // From here on the states come from Controls(); this method works none of them out. Password
    // field and remember box share one flag, as the box means nothing without a password.
    FAuthModeCombo->setEnabled(c.AuthModeEnabled);
    FPasswordEdit->setEnabled(c.PasswordEnabled);
    FRememberPasswordCheck->setEnabled(c.PasswordEnabled);
    FOAuthProviderCombo->setEnabled(c.OAuthProviderEnabled);
    FOAuthClientIdEdit->setEnabled(c.OAuthClientIdEnabled);
    FOAuthTenantEdit->setEnabled(c.OAuthTenantEnabled);
    FOAuthAuthorityLabel->setVisible(c.OAuthAuthorityVisible);
    FOAuthAuthorityEdit->setVisible(c.OAuthAuthorityVisible);
    FOAuthResourceLabel->setVisible(c.OAuthResourceVisible);
    FOAuthResourceEdit->setVisible(c.OAuthResourceVisible);
    // The DAV rows have two separate flags, so they can be hidden altogether or be visible but
    // locked.
    for (QWidget* widget : std::initializer_list<QWidget*> {FCalDavLabel, FCalDavEdit, FCardDavLabel, FCardDavEdit}) {
        widget->setVisible(c.DavVisible);
        widget->setEnabled(c.DavEnabled);
    }
    FOAuthConnectButton->setEnabled(c.OAuthConnectEnabled);
    // Disabling the parent locks its children whatever their own flags say. The flags set
    // individually are kept and count again as soon as the content is enabled.
    FContent->setEnabled(c.ContentEnabled);
    FTestButton->setEnabled(c.TestEnabled);
    FSaveButton->setEnabled(c.SaveEnabled);
    FCloseButton->setEnabled(c.CloseEnabled);
    FDelegateAccessButton->setEnabled(c.DelegateEnabled);
    FDeleteAccountButton->setEnabled(c.DeleteEnabled);
    FMoveUpButton->setEnabled(c.MoveUpEnabled);
    FMoveDownButton->setEnabled(c.MoveDownEnabled);
    // Titles and host caption arrive as German design texts and are translated here, whereas hint,
    // status and wizard texts are shown just as the presenter delivers them.
    FIncomingTitle->setText(AccountDesign(c.IncomingTitle.c_str()));
    FOutgoingTitle->setText(AccountDesign(c.OutgoingTitle.c_str()));
    FIncomingHostLabel->setText(AccountDesign(c.HostLabel.c_str()));
    FOutgoingHostLabel->setText(AccountDesign(c.HostLabel.c_str()));
    FGeneralHintLabel->setText(AccountQ(c.Hint));
    FDetailTabs->setCurrentIndex(c.ActiveTab);
    FStatusLabel->setText(AccountQ(c.Status));
    // Style sheet and colour role are set in both cases, so the error colour does not linger when
    // a normal status follows an error.
    FStatusLabel->setStyleSheet(c.StatusError ? ErrorTextStyleSheet() : QString());
    FStatusLabel->setForegroundRole(c.StatusError ? QPalette::WindowText : QPalette::PlaceholderText);

    FSetupOverlay->setVisible(c.OverlayVisible);
    // Size and stacking order are renewed on each refresh with the wizard open, so the overlay
    // covers the whole dialog and lies above its sibling widgets.
    if (c.OverlayVisible) {
        PlaceOverlay();
        FSetupOverlay->raise();
    }
    SetEditText(FSetupEmailEdit, w.EmailAddress);
    SetEditText(FSetupLoginNameEdit, w.LoginName);
    SetEditText(FSetupPasswordEdit, w.Password);
    FSetupRememberCheck->setChecked(w.RememberPassword);
    FSetupEmailEdit->setEnabled(c.WizardEmailEnabled);
    for (QWidget* widget : std::initializer_list<QWidget*> {
             FSetupLoginNameLabel, FSetupLoginNameEdit, FSetupPasswordLabel, FSetupPasswordEdit, FSetupRememberCheck}) {
        widget->setVisible(c.WizardLoginVisible);
        widget->setEnabled(c.WizardLoginEnabled);
    }
    FSetupDescriptionLabel->setText(AccountQ(c.WizardDescription));
    FSetupDetectedLabel->setText(AccountQ(w.Detected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    FSetupProgress->setVisible(c.WizardBusy);
    FSetupContinueButton->setText(AccountQ(c.WizardContinueCaption));
    FSetupContinueButton->setEnabled(c.WizardContinueEnabled);
    FSetupManualButton->setEnabled(c.WizardManualEnabled);
    FSetupCancelButton->setEnabled(c.WizardCancelEnabled);
    // Must be reached on each path after the flag was set. A return in between would leave it on,
    // and input from then on would be ignored.
    FRefreshing = false;
}

// Covers the dialog's entire client area, including the header and the bottom buttons, so these
// cannot be clicked while the wizard is open.
void TVelAccountDialog::PlaceOverlay()
{
    FSetupOverlay->setGeometry(rect());
}

void TVelAccountDialog::resizeEvent(QResizeEvent* AEvent)
{
    QDialog::resizeEvent(AEvent);
    PlaceOverlay();
}

void TVelAccountDialog::showEvent(QShowEvent* AEvent)
{
    // The window is fitted before the base class handles the event. FormShow then lets the
    // presenter prepare its state, and the refresh puts that state into the controls even if no
    // OnChanged came.
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    FPresenter->FormShow();
    RefreshFromPresenter();
}

void TVelAccountDialog::closeEvent(QCloseEvent* AEvent)
{
    // Ignoring the event keeps the dialog open when the presenter refuses. With FFinishing set the
    // end is already decided and the question is left out.
    if (!FFinishing && !FPresenter->FormCloseQuery()) {
        AEvent->ignore();
        return;
    }
    // For a dialog that is still visible, QDialog's handler calls reject, so closing by the title
    // bar also ends in the method below and yields its result code.
    QDialog::closeEvent(AEvent);
}

void TVelAccountDialog::reject()
{
    // Escape and the title bar: refused while a probe or sign-in runs, else Cancel.
    if (!FPresenter->FormCloseQuery())
        return;
    FFinishing = true;
    // Calls done directly instead of QDialog::reject, so the caller of the dialog gets
    // AccountDialogCancel as the result. The flag keeps the close event this can send from asking
    // the presenter once more.
    done(AccountDialogCancel);
    FFinishing = false;
}

}
