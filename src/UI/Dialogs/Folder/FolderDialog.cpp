/*
 * Creates, edits and copies a mail folder and manages the permissions on a server folder, in one
 * dialog with four modes. A begin call fills FFolder, ApplyMode picks the tabs and texts from it,
 * and LoadPermissions shows the cached permissions. Edits go from the controls into FPermissions
 * through StorePermission, and FLoadingPermissions holds that back while code fills the controls.
 * OK stores the folder first and then sends changed permissions on the pool; FinishPermissionTask
 * takes the answer on the dialog's thread, if its token is still current, and closes the dialog.
 */
#include "UI/Dialogs/Folder/FolderDialog.h"
#include "UI/Views/Theme.h"

#include "Application/Contracts.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Application/OutlookContracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Dialogs/PermissionPick.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/FolderNames.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

namespace {

QString FolderQ(const std::string& AText) { return QString::fromStdString(AText); }

QLabel* FolderLabel(QWidget* AParent, const char* AName, const char* AGerman)
{
    auto* label = new QLabel(QString::fromUtf8(AGerman), AParent);
    label->setObjectName(QString::fromLatin1(AName));
    return label;
}

template <typename TButton>
TButton* FolderButton(QWidget* AParent, const char* AName, const char* AGerman)
{
    auto* button = new TButton(QString::fromUtf8(AGerman), AParent);
    button->setObjectName(QString::fromLatin1(AName));
    return button;
}

// A titled group: the title as a label of its own (so the form localisation finds it by
// name) above the group's controls.
QVBoxLayout* FolderRightsGroup(QWidget* AParent, QGridLayout* AGrid, int ARow, int AColumn, const char* ATitleName, const char* ATitle)
{
    auto* box = new QGroupBox(AParent);
    // The box is named after its title, "ReadGroupTitle" giving "ReadGroupBox", so the title label
    // keeps the name that its text is found by.
    box->setObjectName(QString::fromLatin1(ATitleName).replace(QStringLiteral("Title"), QStringLiteral("Box")));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->setSpacing(4);
    auto* title = FolderLabel(box, ATitleName, ATitle);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    AGrid->addWidget(box, ARow, AColumn);
    return layout;
}

// The texts that differ between the modes, as pairs of a localisation key and the German text
// passed along with it.
struct TFolderModeTexts {
    const char* TitleKey;
    const char* TitleGerman;
    const char* SubtitleKey;
    const char* SubtitleGerman;
    const char* SaveKey;
    const char* SaveGerman;
};

// Indexed with FMode, so the rows must stand in the order of the mode enum, and a new mode needs a
// row here. The permissions row has no title key: RefreshLocalization builds that title from the
// resource's name.
constexpr TFolderModeTexts FolderModeTexts[] = {
    { "folder.create.title", "Neuen Ordner erstellen", "folder.create.subtitle",
        "Der Ordner wird lokal angelegt und anschließend mit dem Server synchronisiert.", "common.create", "Erstellen" },
    { "folder.properties.title", "Ordnereigenschaften", "folder.properties.subtitle",
        "Name und Eigenschaften des ausgewählten Ordners bearbeiten.", "common.ok", "OK" },
    { "folder.copy.title", "Ordner kopieren", "folder.copy.subtitle", "Name und Zielordner für die Kopie auswählen.",
        "common.copy", "Kopieren" },
    { nullptr, nullptr, "folder.permissions.subtitle", "Berechtigungen für den ausgewählten Ordner verwalten.", "common.apply",
        "Übernehmen" },
};

}

TVelFolderDialog::TVelFolderDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelFolderDialog"));
    SetDesignClassName(this, "TVelFolderDialog");
    setWindowTitle(QStringLiteral("Ordnereigenschaften"));
    setModal(true);
    resize(640, 600);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(10);

    auto* header = new QHBoxLayout();
    auto* glyph = FolderLabel(this, "HeaderGlyph", "");
    glyph->setFixedSize(40, 40);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setText(QString::fromUtf8("\U0001F4C2"));
    glyph->setStyleSheet(QStringLiteral("font-size:24px"));
    header->addWidget(glyph, 0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout();
    FHeaderTitle = FolderLabel(this, "HeaderTitle", "Ordnereigenschaften");
    QFont titleFont = FHeaderTitle->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    FHeaderTitle->setFont(titleFont);
    FHeaderSubtitle = FolderLabel(this, "HeaderSubtitle", "");
    FHeaderSubtitle->setWordWrap(true);
    FHeaderSubtitle->setForegroundRole(QPalette::PlaceholderText);
    headerTexts->addWidget(FHeaderTitle);
    headerTexts->addWidget(FHeaderSubtitle);
    header->addLayout(headerTexts, 1);
    root->addLayout(header);

    FTabs = new QTabWidget(this);
    FTabs->setObjectName(QStringLiteral("Tabs"));
    root->addWidget(FTabs, 1);

    // "Allgemein".
    FGeneralTab = new QWidget();
    FGeneralTab->setObjectName(QStringLiteral("GeneralTab"));
    auto* general = new QGridLayout(FGeneralTab);
    general->setContentsMargins(14, 14, 14, 14);
    general->setVerticalSpacing(10);
    auto* nameLabel = FolderLabel(FGeneralTab, "FolderNameLabel", "Ordnername");
    FFolderNameEdit = new QLineEdit(FGeneralTab);
    FFolderNameEdit->setObjectName(QStringLiteral("FolderNameEdit"));
    nameLabel->setBuddy(FFolderNameEdit);
    general->addWidget(nameLabel, 0, 0);
    general->addWidget(FFolderNameEdit, 0, 1);
    general->addWidget(FolderLabel(FGeneralTab, "FolderTypeLabel", "Ordner enthält"), 1, 0);
    FFolderContentValue = FolderLabel(FGeneralTab, "FolderContentValue", "E-Mail und bereitgestellte Elemente");
    general->addWidget(FFolderContentValue, 1, 1);
    auto* parentLabel = FolderLabel(FGeneralTab, "ParentFolderLabel", "Übergeordneter Ordner");
    FParentFolderCombo = new QComboBox(FGeneralTab);
    FParentFolderCombo->setObjectName(QStringLiteral("ParentFolderCombo"));
    parentLabel->setBuddy(FParentFolderCombo);
    general->addWidget(parentLabel, 2, 0);
    general->addWidget(FParentFolderCombo, 2, 1);
    auto* note = FolderLabel(FGeneralTab, "GeneralInfoLabel",
        "Serverordner werden nach dem Speichern aktualisiert. Berechtigungen werden auf der gleichnamigen Registerkarte verwaltet.");
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    general->addWidget(note, 3, 0, 1, 2);
    FStatusLabel = FolderLabel(FGeneralTab, "StatusLabel", "");
    FStatusLabel->setWordWrap(true);
    FStatusLabel->setStyleSheet(QStringLiteral("color:#C42B1C"));
    general->addWidget(FStatusLabel, 4, 0, 1, 2);
    general->setColumnStretch(1, 1);
    general->setRowStretch(5, 1);
    // The tab was created without a parent; addTab hands it to FTabs, which deletes it with the
    // dialog.
    FTabs->addTab(FGeneralTab, QStringLiteral("Allgemein"));

    // "Berechtigungen".
    FPermissionsTab = new QWidget();
    FPermissionsTab->setObjectName(QStringLiteral("PermissionsTab"));
    auto* permissions = new QVBoxLayout(FPermissionsTab);
    permissions->setContentsMargins(14, 14, 14, 14);
    auto* listRow = new QHBoxLayout();
    FPermissionList = new QListWidget(FPermissionsTab);
    FPermissionList->setObjectName(QStringLiteral("PermissionList"));
    FPermissionList->setMinimumHeight(110);
    listRow->addWidget(FPermissionList, 1);
    auto* listButtons = new QVBoxLayout();
    FAddPermissionButton = FolderButton<QPushButton>(FPermissionsTab, "AddPermissionButton", "Hinzufügen...");
    FRemovePermissionButton = FolderButton<QPushButton>(FPermissionsTab, "RemovePermissionButton", "Entfernen");
    FRefreshPermissionsButton = FolderButton<QPushButton>(FPermissionsTab, "RefreshPermissionsButton", "Aktualisieren");
    for (QPushButton* button : { FAddPermissionButton, FRemovePermissionButton, FRefreshPermissionsButton }) {
        button->setAutoDefault(false);
        listButtons->addWidget(button);
    }
    listButtons->addStretch(1);
    listRow->addLayout(listButtons);
    permissions->addLayout(listRow, 1);
    auto* levelRow = new QHBoxLayout();
    auto* levelLabel = FolderLabel(FPermissionsTab, "PermissionLevelLabel", "Berechtigungsstufe");
    FPermissionLevelCombo = new QComboBox(FPermissionsTab);
    FPermissionLevelCombo->setObjectName(QStringLiteral("PermissionLevelCombo"));
    levelLabel->setBuddy(FPermissionLevelCombo);
    levelRow->addWidget(levelLabel);
    levelRow->addWidget(FPermissionLevelCombo, 1);
    permissions->addLayout(levelRow);
    auto* groups = new QGridLayout();
    QVBoxLayout* read = FolderRightsGroup(FPermissionsTab, groups, 0, 0, "ReadGroupTitle", "Lesen");
    FReadAllDetailsCheck = FolderButton<QCheckBox>(FPermissionsTab, "ReadAllDetailsCheck", "Alle Details");
    read->addWidget(FReadAllDetailsCheck);
    read->addStretch(1);
    QVBoxLayout* write = FolderRightsGroup(FPermissionsTab, groups, 0, 1, "WriteGroupTitle", "Schreiben");
    FCreateItemsCheck = FolderButton<QCheckBox>(FPermissionsTab, "CreateItemsCheck", "Elemente erstellen");
    FCreateSubfoldersCheck = FolderButton<QCheckBox>(FPermissionsTab, "CreateSubfoldersCheck", "Unterordner erstellen");
    FEditOwnItemsCheck = FolderButton<QCheckBox>(FPermissionsTab, "EditOwnItemsCheck", "Eigene bearbeiten");
    FEditAllItemsCheck = FolderButton<QCheckBox>(FPermissionsTab, "EditAllItemsCheck", "Alle bearbeiten");
    for (QCheckBox* check : { FCreateItemsCheck, FCreateSubfoldersCheck, FEditOwnItemsCheck, FEditAllItemsCheck })
        write->addWidget(check);
    QVBoxLayout* remove = FolderRightsGroup(FPermissionsTab, groups, 1, 0, "DeleteGroupTitle", "Elemente löschen");
    FDeleteNoneRadio = FolderButton<QRadioButton>(FPermissionsTab, "DeleteNoneRadio", "Keine");
    FDeleteOwnRadio = FolderButton<QRadioButton>(FPermissionsTab, "DeleteOwnRadio", "Eigene");
    FDeleteAllRadio = FolderButton<QRadioButton>(FPermissionsTab, "DeleteAllRadio", "Alle");
    // Makes the three radios exclusive, so checking one clears the others. None is checked until
    // ShowPermission picks one.
    auto* deleteGroup = new QButtonGroup(this);
    for (QRadioButton* radio : { FDeleteNoneRadio, FDeleteOwnRadio, FDeleteAllRadio }) {
        deleteGroup->addButton(radio);
        remove->addWidget(radio);
    }
    QVBoxLayout* other = FolderRightsGroup(FPermissionsTab, groups, 1, 1, "OtherGroupTitle", "Sonstiges");
    FFolderOwnerCheck = FolderButton<QCheckBox>(FPermissionsTab, "FolderOwnerCheck", "Besitzer des Ordners");
    FFolderVisibleCheck = FolderButton<QCheckBox>(FPermissionsTab, "FolderVisibleCheck", "Ordner sichtbar");
    other->addWidget(FFolderOwnerCheck);
    other->addWidget(FFolderVisibleCheck);
    other->addStretch(1);
    permissions->addLayout(groups);
    FInheritedPermissionLabel = FolderLabel(
        FPermissionsTab, "InheritedPermissionLabel", "Diese Berechtigung wurde geerbt und kann hier nicht geändert werden.");
    FInheritedPermissionLabel->setWordWrap(true);
    // Hidden until ShowPermission meets an inherited entry.
    FInheritedPermissionLabel->setVisible(false);
    permissions->addWidget(FInheritedPermissionLabel);
    FPermissionStatusLabel = FolderLabel(FPermissionsTab, "PermissionStatusLabel", "");
    FPermissionStatusLabel->setWordWrap(true);
    FPermissionStatusLabel->setForegroundRole(QPalette::PlaceholderText);
    permissions->addWidget(FPermissionStatusLabel);
    FTabs->addTab(FPermissionsTab, QStringLiteral("Berechtigungen"));

    auto* bottom = new QHBoxLayout();
    FDeleteButton = FolderButton<QPushButton>(this, "DeleteButton", "Ordner löschen");
    FDeleteButton->setAutoDefault(false);
    bottom->addWidget(FDeleteButton);
    bottom->addStretch(1);
    FSaveButton = FolderButton<QPushButton>(this, "SaveButton", "OK");
    // Enter means OK. The other push buttons have autoDefault off, so that having the focus does
    // not make one of them the target of Enter, least of all the delete button.
    FSaveButton->setDefault(true);
    FCancelButton = FolderButton<QPushButton>(this, "CancelButton", "Abbrechen");
    FCancelButton->setAutoDefault(false);
    bottom->addWidget(FSaveButton);
    bottom->addWidget(FCancelButton);
    root->addLayout(bottom);

    connect(FSaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(FDeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
    connect(FAddPermissionButton, &QPushButton::clicked, this, [this] { AddPermissionButtonClick(); });
    connect(FRemovePermissionButton, &QPushButton::clicked, this, [this] { RemovePermissionButtonClick(); });
    connect(FRefreshPermissionsButton, &QPushButton::clicked, this, [this] { RefreshPermissionsButtonClick(); });
    // Fires for rows set by code as well, which is why FillPermissionList blocks the list's
    // signals.
    connect(FPermissionList, &QListWidget::currentRowChanged, this, [this](int) { PermissionListChange(); });
    // The signal activated comes from a choice of the user and not from setCurrentIndex, so the
    // combo can follow the checks without starting this handler.
    connect(FPermissionLevelCombo, &QComboBox::activated, this, [this](int) { PermissionLevelComboChange(); });
    for (QCheckBox* check : { FReadAllDetailsCheck, FCreateItemsCheck, FCreateSubfoldersCheck, FEditOwnItemsCheck,
             FEditAllItemsCheck, FFolderOwnerCheck, FFolderVisibleCheck })
        connect(check, &QCheckBox::toggled, this, [this](bool) { PermissionRightChange(); });
    for (QRadioButton* radio : { FDeleteNoneRadio, FDeleteOwnRadio, FDeleteAllRadio })
        connect(radio, &QRadioButton::toggled, this, [this](bool AOn) {
            // Going from "Eigene" to "Alle" toggles both radios. Reacting to the one switched on
            // handles the change once, with the new choice in place.
            if (AOn)
                PermissionRightChange();
        });

    // The levels must be in the combo before LoadPermissions, which ends in ShowPermission and
    // selects a level by index. The empty resource leaves the permission controls disabled until a
    // begin call supplies a real one.
    PreparePermissionLevels();
    ApplyMode(vfdmCreate);
    LoadPermissions({});
}

TVelFolderDialog::~TVelFolderDialog() = default;

// The mail repository is taken from the context here; a null context leaves the dialog without
// one, and saving and deleting check for that.
void TVelFolderDialog::Bind(Infrastructure::TVelmoraContext* AContext)
{
    FContext = AContext;
    FRepository = AContext != nullptr ? AContext->FMailRepository : nullptr;
}

void TVelFolderDialog::Unbind()
{
    // The token is raised before the state goes, so an answer still under way is dropped on
    // arrival. The running task is not waited for; it works on its own copies.
    FTasks.Forget();
    FContext = nullptr;
    FRepository.reset();
    FPermissions.clear();
    FPermissionIndex = -1;
}

bool TVelFolderDialog::GeneralTabVisible() const { return FTabs->isTabVisible(FTabs->indexOf(FGeneralTab)); }

// Reads the flag that ApplyMode set on the tab, so BeginEdit gets the right answer even before the
// dialog is on screen.
bool TVelFolderDialog::PermissionsTabVisible() const { return FTabs->isTabVisible(FTabs->indexOf(FPermissionsTab)); }

void TVelFolderDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    // Does nothing when the constructor has already filled the combo.
    PreparePermissionLevels();
    QDialog::showEvent(AEvent);
}

// An item's index is the numeric value of its level. ShowPermission and PermissionLevelComboChange
// cast between the two, so items must not be sorted, left out or inserted.
void TVelFolderDialog::PreparePermissionLevels()
{
    if (FPermissionLevelCombo->count() != 0)
        return;
    for (int level = Domain::oplNone; level <= Domain::oplCustom; ++level)
        FPermissionLevelCombo->addItem(FolderQ(PermissionLevelText(static_cast<Domain::TOutlookPermissionLevel>(level))));
}

// Reads FFolder's kind and server id, so the begin methods set FFolder before calling this.
void TVelFolderDialog::ApplyMode(TVelFolderDialogMode AMode)
{
    FMode = AMode;
    // The source id has a meaning for a copy alone. Clearing it otherwise keeps an earlier copy's
    // source from lingering.
    if (AMode != vfdmCopy)
        FSourceFolderId.clear();
    const bool edit = AMode == vfdmEdit;
    const bool permissionsOnly = AMode == vfdmPermissions;
    FTabs->setTabVisible(FTabs->indexOf(FGeneralTab), !permissionsOnly);
    // While editing, permissions are offered only for a folder the server knows: a blank server id
    // hides the tab, and so does a search folder.
    const bool permissionTab = permissionsOnly
        || (edit && !Core::TrimCopy(FFolder.ServerId).empty() && FFolder.Kind != Domain::mfkSearch);
    FTabs->setTabVisible(FTabs->indexOf(FPermissionsTab), permissionTab);
    FDeleteButton->setVisible(edit && FFolder.Kind == Domain::mfkCustom);
    // The key goes along with the text, as RefreshLocalization below would otherwise write the old
    // message back.
    FStatusKey.clear();
    FStatusGerman.clear();
    FStatusLabel->clear();
    FTabs->setCurrentWidget(permissionsOnly ? FPermissionsTab : FGeneralTab);
    RefreshLocalization();
}

// FFolder is complete before FillParentFolders runs, which reads the account to list its folders
// and the parent id to preselect one. The empty resource makes the later publish step a no-op,
// since the folder has no server id yet.
void TVelFolderDialog::BeginNew(const Core::TEntityId& AAccountId, const Core::TEntityId& AParentId)
{
    FFolder = {};
    FFolder.Id = Core::NewEntityId();
    FFolder.AccountId = AAccountId;
    FFolder.ParentId = AParentId;
    FFolder.Kind = Domain::mfkCustom;
    FFolder.SortOrder = 1000;
    FFolderNameEdit->clear();
    FFolderNameEdit->setEnabled(true);
    ApplyMode(vfdmCreate);
    FillParentFolders();
    LoadPermissions({});
    FFolderNameEdit->setFocus();
}

void TVelFolderDialog::BeginEdit(const Domain::TMailFolder& AFolder)
{
    FFolder = AFolder;
    FFolderNameEdit->setText(FolderQ(AFolder.DisplayName));
    // Folders of other kinds show their name but do not let it be changed.
    FFolderNameEdit->setEnabled(AFolder.Kind == Domain::mfkCustom);
    ApplyMode(vfdmEdit);
    FillParentFolders();
    // ApplyMode has decided on the tab by now. Where it is hidden the empty resource leaves
    // nothing loaded, and PublishPermissions returns vppNothing.
    LoadPermissions(PermissionsTabVisible() ? BuildFolderResource(AFolder) : Domain::TOutlookResource {});
}

// The draft starts as the source with a new identity: its own id, no server id and no sync token,
// so it is not mistaken for the folder it came from. It is always a custom folder, whatever the
// source was, which lets the user name it.
void TVelFolderDialog::BeginCopy(const Domain::TMailFolder& AFolder)
{
    FFolder = AFolder;
    FFolder.Id = Core::NewEntityId();
    FFolder.Kind = Domain::mfkCustom;
    FFolder.ServerId.clear();
    FFolder.SyncToken.clear();
    // With the German texts "Projekte" becomes "Projekte - Kopie"; the user can change it before
    // saving.
    FFolder.DisplayName = AFolder.DisplayName + LocalizedText("folder.copy.suffix", " - Kopie");
    FFolderNameEdit->setText(FolderQ(FFolder.DisplayName));
    FFolderNameEdit->setEnabled(true);
    ApplyMode(vfdmCopy);
    // FFolder already carries the new id, so the source's own id is kept apart for CopyFolder.
    FSourceFolderId = AFolder.Id;
    FillParentFolders();
    LoadPermissions({});
}

void TVelFolderDialog::BeginPermissions(const Domain::TOutlookResource& AResource)
{
    FFolder = {};
    // Set ahead of ApplyMode, which refreshes the texts and takes the header title from this
    // resource's name.
    FPermissionResource = AResource;
    ApplyMode(vfdmPermissions);
    LoadPermissions(AResource);
}

Domain::TOutlookResource TVelFolderDialog::BuildFolderResource(const Domain::TMailFolder& AFolder)
{
    Domain::TOutlookResource resource;
    resource.Id = AFolder.Id;
    resource.AccountId = AFolder.AccountId;
    resource.Kind = Domain::orkManagedFolder;
    resource.DisplayName = AFolder.DisplayName;
    resource.ServerId = AFolder.ServerId;
    resource.IsEnabled = false;
    resource.IsReadOnly = false;
    // The owner is the address of the folder's account. It stays empty without a context or when
    // no account has the id.
    if (FContext != nullptr)
        for (const Domain::TMailAccount& account : FContext->FAccountRepository->GetAccounts())
            if (account.Id == AFolder.AccountId) {
                resource.OwnerAddress = Core::TrimCopy(account.EmailAddress);
                break;
            }
    return resource;
}

// FParentFolderIds runs parallel to the combo: row 0 is the top level with an empty id, and each
// folder added gets one id and one item. SaveButtonClick turns the chosen row back into an id this
// way. A parent that is not among the choices leaves the top level selected.
void TVelFolderDialog::FillParentFolders()
{
    const QSignalBlocker blocker(FParentFolderCombo);
    FParentFolderIds.clear();
    FParentFolderCombo->clear();
    FParentFolderIds.emplace_back();
    FParentFolderCombo->addItem(FolderQ(LocalizedText("folder.topLevel", "(oberste Ebene)")));
    int selected = 0;
    if (FRepository) {
        // Neither the folder nor anything below it can hold it.
        for (const Domain::TMailFolder& folder : ParentFolderChoices(FRepository->GetFolders(FFolder.AccountId), FFolder.Id)) {
            // The size is read before the id is appended, so it equals the row the folder is about
            // to get. With the top level and two folders in place it is 3, and the folder becomes
            // row 3.
            if (!FFolder.ParentId.empty() && folder.Id == FFolder.ParentId)
                selected = static_cast<int>(FParentFolderIds.size());
            FParentFolderIds.push_back(folder.Id);
            FParentFolderCombo->addItem(FolderQ(ShownFolderName(folder)));
        }
    }
    FParentFolderCombo->setCurrentIndex(selected);
}

// Stores the folder first and publishes permissions afterwards. The dialog closes here only if
// there is nothing to publish; after a started publish FinishPermissionTask closes it, and after a
// failure it stays open.
void TVelFolderDialog::SaveButtonClick()
{
    if (FTasks.Busy())
        return;
    // No folder is edited in this mode, so name and parent are skipped and only the permissions
    // count.
    if (FMode == vfdmPermissions) {
        if (PublishPermissions() == vppNothing)
            accept();
        return;
    }
    const std::string name = Core::TrimCopy(FFolderNameEdit->text().toStdString());
    if (name.empty() || !FRepository) {
        // The key is kept besides the text so that a language change can translate the message on
        // display.
        FStatusKey = "folder.nameRequired";
        FStatusGerman = "Bitte einen Ordnernamen eingeben.";
        FStatusLabel->setText(LocalizedQText(FStatusKey, FStatusGerman));
        return;
    }
    FFolder.DisplayName = name;
    const int parent = FParentFolderCombo->currentIndex();
    // Row 0 yields the empty id and so moves the folder to the top level.
    if (parent >= 0 && parent < static_cast<int>(FParentFolderIds.size()))
        FFolder.ParentId = FParentFolderIds[static_cast<size_t>(parent)];
    switch (FMode) {
    case vfdmCreate:
        FRepository->CreateFolder(FFolder);
        break;
    case vfdmCopy:
        FRepository->CopyFolder(FSourceFolderId, FFolder);
        break;
    case vfdmEdit:
        // Custom folders are the ones whose name field was enabled; the other kinds take the
        // separate SaveFolder call.
        if (FFolder.Kind == Domain::mfkCustom)
            FRepository->UpdateFolder(FFolder);
        else
            FRepository->SaveFolder(FFolder);
        break;
    case vfdmPermissions:
        break;
    }
    // The folder is stored; changed permissions are published on top.
    switch (PublishPermissions()) {
    case vppNothing:
        accept();
        break;
    // Reached while editing, since creating and copying load no permissions. The folder itself is
    // stored by now; the tab is brought forward because the error text stands there.
    case vppFailed:
        FTabs->setCurrentWidget(FPermissionsTab);
        break;
    // The window is blocked until the server answers.
    case vppStarted:
        break;
    }
}

void TVelFolderDialog::DeleteButtonClick()
{
    // Repeats the condition under which ApplyMode shows the button, as the method can be called
    // without it.
    if (!FRepository || FFolder.Kind != Domain::mfkCustom)
        return;
    // Deleting takes the folder's messages and subfolders with it, here and on the server.
    // The same question the folder pane's delete asks.
    const std::string title = LocalizedText("mailDelete.folderConfirm.title", "Ordner löschen");
    const std::string question = LocalizedFormat("mailDelete.folderConfirm.question",
        "Möchten Sie den Ordner „%s“ mit allen Unterordnern und Nachrichten wirklich löschen?", { FFolder.DisplayName });
    // A set FConfirm answers in place of the shared prompt.
    const bool confirmed = FConfirm ? FConfirm(title, question) : PromptConfirm(title, question);
    if (!confirmed)
        return;
    FRepository->DeleteFolder(FFolder.Id);
    // Ends with the same result code as a save, so to the caller a deletion is an accepted dialog
    // and not a cancelled one.
    accept();
}

void TVelFolderDialog::CancelButtonClick() { reject(); }

// Switches the tab to another resource and shows what the cache has for it; no server call is made
// here. Unsaved edits for the resource shown before are dropped.
void TVelFolderDialog::LoadPermissions(const Domain::TOutlookResource& AResource)
{
    // A task still running for the folder shown before finishes unseen.
    FTasks.Forget();
    FPermissionResource = AResource;
    FPermissions.clear();
    FPermissionIndex = -1;
    // True when the resource can be addressed on the server: two valid ids and a server id that is
    // not blank. It says nothing about a list having arrived, so it can be true with FPermissions
    // empty.
    FPermissionsLoaded = Core::IsEntityId(AResource.Id) && Core::IsEntityId(AResource.AccountId)
        && !Core::TrimCopy(AResource.ServerId).empty();
    FPermissionsDirty = false;
    if (FPermissionsLoaded && FContext != nullptr)
        FPermissions = FContext->FOutlookFeatureService->CachedFolderPermissions(AResource);
    // Runs for an empty list too, as that is what clears and disables the controls.
    FillPermissionList({});
    if (!FPermissionsLoaded)
        SetPermissionStatus("folder.permissions.noServer", "Für diesen Ordner ist keine Serverzuordnung verfügbar.");
    else if (!FPermissions.empty())
        SetPermissionStatus("folder.permissions.cached", "Gespeicherte Berechtigungen. Mit „Aktualisieren“ neu vom Server laden.");
    else
        SetPermissionStatus("folder.permissions.notLoaded", "Berechtigungen wurden noch nicht geladen.");
    FAddPermissionButton->setEnabled(FPermissionsLoaded);
    // Refreshing needs the context for its service, while adding an entry works on the list in
    // memory.
    FRefreshPermissionsButton->setEnabled(FPermissionsLoaded && FContext != nullptr);
}

// Replaces the list in memory without writing to the cache. It needs a resource the server can
// address, so a begin call has to come first, otherwise the call is ignored.
void TVelFolderDialog::ShowCachedPermissions(const std::vector<Domain::TOutlookFolderPermission>& APermissions)
{
    if (!FPermissionsLoaded)
        return;
    FPermissions = APermissions;
    FPermissionsDirty = false;
    FillPermissionList({});
    SetPermissionStatus(FPermissions.empty() ? "folder.permissions.notLoaded" : "folder.permissions.cached",
        FPermissions.empty() ? "Berechtigungen wurden noch nicht geladen."
                             : "Gespeicherte Berechtigungen. Mit „Aktualisieren“ neu vom Server laden.");
}

// Rebuilds the list from FPermissions and selects the entry with ASelectId. An empty or unknown id
// selects the first entry, an empty list gives -1. For three entries and the id of the last, row 2
// is selected.
void TVelFolderDialog::FillPermissionList(const Core::TEntityId& ASelectId)
{
    FLoadingPermissions = true;
    try {
        // Without this, clear and setCurrentRow would report row changes while list and entries do
        // not match yet.
        const QSignalBlocker blocker(FPermissionList);
        FPermissionList->clear();
        int selected = FPermissions.empty() ? -1 : 0;
        for (size_t i = 0; i < FPermissions.size(); ++i) {
            FPermissionList->addItem(FolderQ(PermissionListText(FPermissions[i])));
            if (!ASelectId.empty() && FPermissions[i].Id == ASelectId)
                selected = static_cast<int>(i);
        }
        FPermissionList->setCurrentRow(selected);
        // With the signals blocked nobody hears of the new row, so the index and the controls are
        // brought in line by hand.
        FPermissionIndex = selected;
        ShowPermission(selected);
    } catch (...) {
        // A flag left set would make the dialog ignore later edits without a sign.
        FLoadingPermissions = false;
        throw;
    }
    FLoadingPermissions = false;
}

// Puts one entry into the controls. An index out of range shows a default entry with the controls
// disabled, which is how an empty list looks. Inherited entries are shown but cannot be edited or
// removed.
void TVelFolderDialog::ShowPermission(int AIndex)
{
    // FillPermissionList calls this with the flag already set. Restoring the earlier value, not
    // false, keeps the guard up until the outer method is done.
    const bool wasLoading = FLoadingPermissions;
    FLoadingPermissions = true;
    const bool valid = AIndex >= 0 && AIndex < static_cast<int>(FPermissions.size());
    const Domain::TOutlookFolderPermission entry = valid ? FPermissions[static_cast<size_t>(AIndex)] : Domain::TOutlookFolderPermission {};
    const bool editable = valid && !entry.IsInherited;
    FPermissionLevelCombo->setCurrentIndex(static_cast<int>(entry.Level));
    // The checks show the rights worked out from the whole entry, not from its level alone.
    const TVelPermissionRights rights = RightsOfPermission(entry);
    FReadAllDetailsCheck->setChecked(rights.ReadAllDetails);
    FCreateItemsCheck->setChecked(rights.CreateItems);
    FCreateSubfoldersCheck->setChecked(rights.CreateSubfolders);
    FEditOwnItemsCheck->setChecked(rights.EditOwnItems);
    FEditAllItemsCheck->setChecked(rights.EditAllItems);
    (rights.Delete == pdcAll ? FDeleteAllRadio : rights.Delete == pdcOwn ? FDeleteOwnRadio : FDeleteNoneRadio)->setChecked(true);
    FFolderOwnerCheck->setChecked(rights.FolderOwner);
    FFolderVisibleCheck->setChecked(rights.FolderVisible);
    for (QWidget* control : std::initializer_list<QWidget*> { FPermissionLevelCombo, FReadAllDetailsCheck, FCreateItemsCheck,
             FCreateSubfoldersCheck, FEditOwnItemsCheck, FEditAllItemsCheck, FDeleteNoneRadio, FDeleteOwnRadio, FDeleteAllRadio,
             FFolderOwnerCheck, FFolderVisibleCheck })
        control->setEnabled(editable);
    FRemovePermissionButton->setEnabled(editable);
    FInheritedPermissionLabel->setVisible(valid && entry.IsInherited);
    FLoadingPermissions = wasLoading;
}

// The counterpart of ShowPermission: reads the controls as a set of rights. Delete is pdcUnset
// when none of the three radios is checked.
TVelPermissionRights TVelFolderDialog::RightsFromControls() const
{
    TVelPermissionRights rights;
    rights.ReadAllDetails = FReadAllDetailsCheck->isChecked();
    rights.CreateItems = FCreateItemsCheck->isChecked();
    rights.CreateSubfolders = FCreateSubfoldersCheck->isChecked();
    rights.EditOwnItems = FEditOwnItemsCheck->isChecked();
    rights.EditAllItems = FEditAllItemsCheck->isChecked();
    rights.Delete = FDeleteAllRadio->isChecked() ? pdcAll
        : FDeleteOwnRadio->isChecked()            ? pdcOwn
        : FDeleteNoneRadio->isChecked()           ? pdcNone
                                                  : pdcUnset;
    rights.FolderOwner = FFolderOwnerCheck->isChecked();
    rights.FolderVisible = FFolderVisibleCheck->isChecked();
    return rights;
}

// The one way from the controls into an entry. Callers run it before the controls are filled for
// another entry, and before the list is sent. Nothing happens while code fills the controls, for a
// bad index or for an inherited entry.
void TVelFolderDialog::StorePermission(int AIndex)
{
    if (FLoadingPermissions || AIndex < 0 || AIndex >= static_cast<int>(FPermissions.size()))
        return;
    Domain::TOutlookFolderPermission& stored = FPermissions[static_cast<size_t>(AIndex)];
    if (stored.IsInherited)
        return;
    // The change is made on a copy and compared with the stored entry, so that just visiting an
    // entry does not mark the list as changed and cause a publish on "OK".
    Domain::TOutlookFolderPermission changed = stored;
    const TVelPermissionRights rights = RightsFromControls();
    ApplyPermissionRights(changed, rights);
    // The level follows from the rights and the combo is not read, so level and rights cannot
    // drift apart in an entry.
    changed.Level = LevelFromRights(rights);
    if (changed == stored)
        return;
    stored = changed;
    FPermissionsDirty = true;
}

void TVelFolderDialog::ApplyLevelRights(Domain::TOutlookPermissionLevel ALevel)
{
    TVelPermissionRights rights;
    // A level without a set of rights of its own leaves the checks as they are.
    if (!RightsOfPermissionLevel(ALevel, rights))
        return;
    const bool wasLoading = FLoadingPermissions;
    // Several checks change one after the other, and each would otherwise store a half-applied set
    // of rights through PermissionRightChange.
    FLoadingPermissions = true;
    FReadAllDetailsCheck->setChecked(rights.ReadAllDetails);
    FCreateItemsCheck->setChecked(rights.CreateItems);
    FCreateSubfoldersCheck->setChecked(rights.CreateSubfolders);
    FEditOwnItemsCheck->setChecked(rights.EditOwnItems);
    FEditAllItemsCheck->setChecked(rights.EditAllItems);
    (rights.Delete == pdcAll ? FDeleteAllRadio : rights.Delete == pdcOwn ? FDeleteOwnRadio : FDeleteNoneRadio)->setChecked(true);
    FFolderOwnerCheck->setChecked(rights.FolderOwner);
    FFolderVisibleCheck->setChecked(rights.FolderVisible);
    FLoadingPermissions = wasLoading;
}

// The order matters: the controls still hold the entry being left, so it is stored first and the
// new one shown last. Going from row 0 to row 2 stores entry 0, renews the text of row 0, sets the
// index to 2 and then fills the controls from entry 2.
void TVelFolderDialog::PermissionListChange()
{
    if (FLoadingPermissions)
        return;
    const int left = FPermissionIndex;
    StorePermission(left);
    // The entry left may show a new level.
    if (left >= 0 && left < static_cast<int>(FPermissions.size()) && left < FPermissionList->count())
        FPermissionList->item(left)->setText(FolderQ(PermissionListText(FPermissions[static_cast<size_t>(left)])));
    // May be -1 when no row is current; ShowPermission then empties and disables the controls.
    FPermissionIndex = FPermissionList->currentRow();
    ShowPermission(FPermissionIndex);
}

void TVelFolderDialog::PermissionLevelComboChange()
{
    if (FLoadingPermissions || FPermissionIndex < 0 || FPermissionIndex >= static_cast<int>(FPermissions.size())
        || FPermissionLevelCombo->currentIndex() < 0)
        return;
    const auto level = static_cast<Domain::TOutlookPermissionLevel>(FPermissionLevelCombo->currentIndex());
    // The custom level stands for no particular rights, so the checks are kept. StorePermission
    // derives the level from them in both cases, and the refill below shows the level that came
    // out.
    if (level != Domain::oplCustom)
        ApplyLevelRights(level);
    StorePermission(FPermissionIndex);
    // Renews the row's text and finds the same entry again by its id. The id is a reference into
    // FPermissions, which the refill reads but must not change.
    FillPermissionList(FPermissions[static_cast<size_t>(FPermissionIndex)].Id);
}

// A check or radio changed by the user moves the combo to the matching level, then the entry is
// stored. The row's text in the list catches up when the entry is left or the list is refilled.
void TVelFolderDialog::PermissionRightChange()
{
    if (FLoadingPermissions || FPermissionIndex < 0 || FPermissionIndex >= static_cast<int>(FPermissions.size()))
        return;
    FLoadingPermissions = true;
    FPermissionLevelCombo->setCurrentIndex(static_cast<int>(LevelFromRights(RightsFromControls())));
    FLoadingPermissions = false;
    StorePermission(FPermissionIndex);
}

void TVelFolderDialog::AddPermissionButtonClick()
{
    if (!FPermissionsLoaded)
        return;
    std::string to;
    if (!PickPermissionAddresses(FPickAddresses, FContext, to))
        return;
    // The refill at the end overwrites the controls, so the current entry is taken in first.
    StorePermission(FPermissionIndex);
    // The addresses already in the list go along with the picked text when the new people are
    // worked out.
    std::vector<std::string> known;
    known.reserve(FPermissions.size());
    for (const Domain::TOutlookFolderPermission& entry : FPermissions)
        known.push_back(entry.UserAddress);
    Core::TEntityId lastId;
    for (const TVelPickedPerson& person : PickedPermissionPeople(to, known)) {
        Domain::TOutlookFolderPermission entry;
        entry.Id = Core::NewEntityId();
        entry.ResourceId = FPermissionResource.Id;
        entry.UserAddress = person.Address;
        entry.UserDisplayName = person.DisplayName;
        // New entries start without a level; the user raises it in the editor, where the last one
        // added is selected.
        entry.Level = Domain::oplNone;
        FPermissions.push_back(entry);
        lastId = entry.Id;
        FPermissionsDirty = true;
    }
    // If nobody was added the id is empty and the first entry gets selected.
    FillPermissionList(lastId);
}

// Takes the entry out of the list in memory; the server learns of it when the changed list is
// published.
void TVelFolderDialog::RemovePermissionButtonClick()
{
    if (FPermissionIndex < 0 || FPermissionIndex >= static_cast<int>(FPermissions.size())
        || FPermissions[static_cast<size_t>(FPermissionIndex)].IsInherited)
        return;
    FPermissions.erase(FPermissions.begin() + FPermissionIndex);
    // The old index would now point at the entry that moved up, whose rights the controls do not
    // show.
    FPermissionIndex = -1;
    FPermissionsDirty = true;
    FillPermissionList({});
}

// Blocks until the pool is idle. The finish step is queued to the dialog's thread, so it has not
// run yet when this returns and needs the event loop.
void TVelFolderDialog::WaitForTasks() { FTasks.WaitForDone(); }

// Escape and the window's close button end up here as well as "Abbrechen".
void TVelFolderDialog::reject()
{
    // A publish on its way is neither cancelled nor left half-seen.
    if (!FTasks.Busy())
        QDialog::reject();
}

// Accepting and rejecting both pass through here, so an answer that comes after closing finds its
// token outdated and changes nothing.
void TVelFolderDialog::done(int AResult)
{
    FTasks.Invalidate();
    QDialog::done(AResult);
}

// Loads the list from the server and replaces the one shown, unsaved edits included, once the
// answer is in. A failure leaves list and edits as they were.
void TVelFolderDialog::RefreshPermissionsButtonClick()
{
    if (!FPermissionsLoaded || FContext == nullptr || FTasks.Busy())
        return;
    StorePermission(FPermissionIndex);
    std::shared_ptr<Application::IOutlookProviderSession> session;
    try {
        // The session is opened on the dialog's thread; the task gets it ready to use. The flag
        // says that this is no publish.
        session = FContext->FOutlookFeatureService->BeginFolderPermissions(FPermissionResource, false);
    } catch (const std::exception& failure) {
        SetPermissionStatus("folder.permissions.loadFailed", "Berechtigungen konnten nicht geladen werden: ", failure.what());
        return;
    }
    if (!session) {
        // Offline the cache is the answer.
        FPermissions = FContext->FOutlookFeatureRepository->GetPermissions(FPermissionResource.Id);
        FPermissionsDirty = false;
        FillPermissionList({});
        SetPermissionStatus("folder.permissions.current", "Berechtigungen sind aktuell.");
        return;
    }
    // Returns at once; the rest happens in FinishPermissionTask.
    StartPermissionTask(std::move(session), false);
}

// Says how far a publish got: vppNothing when there is nothing to send, vppFailed when no session
// could be opened, vppStarted when the task is running. Started does not mean saved.
TVelFolderDialog::TPermissionPublish TVelFolderDialog::PublishPermissions()
{
    if (!FPermissionsLoaded || FContext == nullptr)
        return vppNothing;
    // Takes in the entry on display before the dirty flag is asked, as this step may be what sets
    // it.
    StorePermission(FPermissionIndex);
    if (!FPermissionsDirty)
        return vppNothing;
    std::shared_ptr<Application::IOutlookProviderSession> session;
    try {
        session = FContext->FOutlookFeatureService->BeginFolderPermissions(FPermissionResource, true);
    } catch (const std::exception& failure) {
        SetPermissionStatus("folder.permissions.saveFailed", "Berechtigungen konnten nicht gespeichert werden: ", failure.what());
        return vppFailed;
    }
    StartPermissionTask(std::move(session), true);
    return vppStarted;
}

void TVelFolderDialog::StartPermissionTask(std::shared_ptr<Application::IOutlookProviderSession> ASession, bool APublish)
{
    // From here the window takes no input, so FPermissions and the resource stay put until the
    // answer is handled.
    const uint32_t token = FTasks.Begin();
    // The task holds copies only: the session (its own client and credentials), the
    // resource and the entries to send.
    const Domain::TOutlookResource resource = FPermissionResource;
    std::vector<Domain::TOutlookFolderPermission> entries;
    // A refresh sends nothing and leaves the entries empty.
    if (APublish)
        entries = Application::TOutlookFeatureService::PreparePermissionsForPublish(resource.Id, FPermissions);
    FTasks.RunCall(
        this, token,
        [session = std::move(ASession), resource, entries = std::move(entries), APublish] {
            if (APublish)
                session->SetFolderPermissions(resource, entries);
            // A publish also reads the list back, so its answer is what the server holds after the
            // change. An exception from either call makes the whole task count as failed.
            return session->GetFolderPermissions(resource);
        },
        [this, APublish](uint32_t AToken, bool ASucceeded, const std::string& AError,
            const std::vector<Domain::TOutlookFolderPermission>& AAnswer) {
            FinishPermissionTask(AToken, APublish, ASucceeded, AError, AAnswer);
        });
}

// Runs on the dialog's thread through its event loop. An answer with an old token or without a
// context is dropped before anything is touched, the busy state included, as that may belong to a
// newer task.
void TVelFolderDialog::FinishPermissionTask(uint32_t AToken, bool APublish, bool ASucceeded, const std::string& AError,
    const std::vector<Domain::TOutlookFolderPermission>& APermissions)
{
    if (!FTasks.IsCurrent(AToken) || FContext == nullptr)
        return;
    // Input comes back on success and on failure alike; after a failure the user goes on in the
    // open dialog.
    FTasks.SetBusy(false);
    if (!ASucceeded) {
        // The changes and the dirty flag are kept, so another "OK" tries to publish again.
        if (APublish) {
            SetPermissionStatus("folder.permissions.saveFailed", "Berechtigungen konnten nicht gespeichert werden: ", AError);
            FTabs->setCurrentWidget(FPermissionsTab);
        } else
            SetPermissionStatus("folder.permissions.loadFailed", "Berechtigungen konnten nicht geladen werden: ", AError);
        return;
    }
    // The cache is written first, because the publish branch on the next line reads the list back
    // from it.
    FContext->FOutlookFeatureService->StoreFolderPermissions(FPermissionResource.Id, APermissions);
    FPermissions = APublish ? FContext->FOutlookFeatureRepository->GetPermissions(FPermissionResource.Id) : APermissions;
    FPermissionsDirty = false;
    FillPermissionList({});
    if (!APublish) {
        SetPermissionStatus("folder.permissions.current", "Berechtigungen sind aktuell.");
        return;
    }
    SetPermissionStatus("folder.permissions.saved", "Berechtigungen wurden auf dem Server aktualisiert.");
    // Completes the "OK" that started the publish. A refresh has returned above and leaves the
    // dialog open.
    accept();
}

// Key, German text and detail are kept apart, so a language change translates the message and
// leaves the detail, such as the server's error text, as it came.
void TVelFolderDialog::SetPermissionStatus(const std::string& AKey, const std::string& AGerman, const std::string& ADetail)
{
    FPermissionStatusKey = AKey;
    FPermissionStatusGerman = AGerman;
    FPermissionStatusDetail = ADetail;
    ShowPermissionStatus();
}

void TVelFolderDialog::ShowPermissionStatus()
{
    // The two failure keys get the error style; other messages look like a quiet hint. A new
    // failure key has to be added here to stand out.
    const bool failed = FPermissionStatusKey == "folder.permissions.loadFailed" || FPermissionStatusKey == "folder.permissions.saveFailed";
    FPermissionStatusLabel->setStyleSheet(failed ? ErrorTextStyleSheet() : QString());
    FPermissionStatusLabel->setForegroundRole(failed ? QPalette::WindowText : QPalette::PlaceholderText);
    FPermissionStatusLabel->setText(
        FPermissionStatusKey.empty() ? QString() : FolderQ(LocalizedText(FPermissionStatusKey, FPermissionStatusGerman) + FPermissionStatusDetail));
}

void TVelFolderDialog::RefreshLocalization()
{
    setWindowTitle(FolderQ(LocalizedDesignText("Ordnereigenschaften")));
    const TFolderModeTexts& texts = FolderModeTexts[FMode];
    // Without a title key the resource names the dialog, with the German texts for example
    // "Kalender: Eigenschaften".
    FHeaderTitle->setText(texts.TitleKey != nullptr
            ? LocalizedQText(texts.TitleKey, texts.TitleGerman)
            : FolderQ(FPermissionResource.DisplayName + LocalizedText("folder.properties.suffix", ": Eigenschaften")));
    FHeaderSubtitle->setText(LocalizedQText(texts.SubtitleKey, texts.SubtitleGerman));
    FSaveButton->setText(LocalizedQText(texts.SaveKey, texts.SaveGerman));
    FTabs->setTabText(FTabs->indexOf(FGeneralTab), FolderQ(LocalizedDesignText("Allgemein")));
    FTabs->setTabText(FTabs->indexOf(FPermissionsTab), FolderQ(LocalizedDesignText("Berechtigungen")));
    FFolderContentValue->setText(LocalizedQText("folder.contentKind", "E-Mail und bereitgestellte Elemente"));
    // Only the top level entry is a fixed text; the rows below it carry folder names.
    if (FParentFolderCombo->count() > 0)
        FParentFolderCombo->setItemText(0, LocalizedQText("folder.topLevel", "(oberste Ebene)"));
    // The count matches once PreparePermissionLevels has filled the combo with the levels from 0
    // to oplCustom; until then there is nothing to translate.
    if (FPermissionLevelCombo->count() == Domain::oplCustom + 1)
        for (int level = Domain::oplNone; level <= Domain::oplCustom; ++level)
            FPermissionLevelCombo->setItemText(level, FolderQ(PermissionLevelText(static_cast<Domain::TOutlookPermissionLevel>(level))));
    // Both bounds are needed: Unbind empties FPermissions but leaves the rows in the list.
    for (int i = 0; i < FPermissionList->count() && i < static_cast<int>(FPermissions.size()); ++i)
        FPermissionList->item(i)->setText(FolderQ(PermissionListText(FPermissions[static_cast<size_t>(i)])));
    if (!FStatusKey.empty())
        FStatusLabel->setText(LocalizedQText(FStatusKey, FStatusGerman));
    ShowPermissionStatus();
}

}
