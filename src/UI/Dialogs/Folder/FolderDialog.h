#pragma once

// "Ordnereigenschaften" (TVelFolderDialog): creates, edits and copies mail folders and
// edits the permissions other people have on a server folder. Folder changes go to the
// mail repository (which queues the server operation); permissions go through the
// Outlook-feature service: the window's thread checks the request and opens the session,
// a pool task makes the server calls with its own copies, and the answer is cached back
// on the window's thread, the dialog blocked meanwhile.
// The rules without a window are in FolderDialogRules.h.

#include "Domain/MailEntities.h"
#include "Domain/Outlook.h"
#include "UI/Dialogs/Folder/FolderDialogRules.h"
#include "UI/Dialogs/DialogServerTasks.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace Velmora::Application {
class IMailRepository;
class IOutlookProviderSession;
}

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::UI {

enum TVelFolderDialogMode : uint8_t { vfdmCreate, vfdmEdit, vfdmCopy, vfdmPermissions };

class TVelFolderDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelFolderDialog(QWidget* AParent = nullptr);
    ~TVelFolderDialog() override;

    void Bind(Infrastructure::TVelmoraContext* AContext);
    void Unbind();
    bool IsBound() const { return FContext != nullptr; }

    void BeginNew(const Core::TEntityId& AAccountId, const Core::TEntityId& AParentId);
    void BeginEdit(const Domain::TMailFolder& AFolder);
    void BeginCopy(const Domain::TMailFolder& AFolder);
    void BeginPermissions(const Domain::TOutlookResource& AResource);

    // The entries as if the local cache held them (the gallery shows a resource without a
    // store this way); the first entry is selected.
    void ShowCachedPermissions(const std::vector<Domain::TOutlookFolderPermission>& APermissions);

    // A refresh or publish is on the server; the dialog takes no input and does not close.
    bool PermissionsBusy() const { return FTasks.Busy(); }
    bool PermissionTaskRunning() const { return FTasks.Running(); }
    void WaitForTasks();
    void reject() override;
    void done(int AResult) override;

    void SaveButtonClick();
    void DeleteButtonClick();
    void CancelButtonClick();
    void AddPermissionButtonClick();
    void RemovePermissionButtonClick();
    void RefreshPermissionsButtonClick();

    TVelFolderDialogMode Mode() const { return FMode; }
    // The folder created, changed or created as copy.
    const Domain::TMailFolder& Folder() const { return FFolder; }
    const std::vector<Core::TEntityId>& ParentFolderIds() const { return FParentFolderIds; }
    const std::vector<Domain::TOutlookFolderPermission>& Permissions() const { return FPermissions; }
    const Domain::TOutlookResource& PermissionResource() const { return FPermissionResource; }
    int PermissionIndex() const { return FPermissionIndex; }
    bool PermissionsLoaded() const { return FPermissionsLoaded; }
    bool PermissionsDirty() const { return FPermissionsDirty; }
    bool GeneralTabVisible() const;
    bool PermissionsTabVisible() const;

    QLabel* HeaderTitle() const { return FHeaderTitle; }
    QLabel* HeaderSubtitle() const { return FHeaderSubtitle; }
    QTabWidget* Tabs() const { return FTabs; }
    QLineEdit* FolderNameEdit() const { return FFolderNameEdit; }
    QComboBox* ParentFolderCombo() const { return FParentFolderCombo; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    QListWidget* PermissionList() const { return FPermissionList; }
    QPushButton* AddPermissionButton() const { return FAddPermissionButton; }
    QPushButton* RemovePermissionButton() const { return FRemovePermissionButton; }
    QPushButton* RefreshPermissionsButton() const { return FRefreshPermissionsButton; }
    QComboBox* PermissionLevelCombo() const { return FPermissionLevelCombo; }
    QCheckBox* ReadAllDetailsCheck() const { return FReadAllDetailsCheck; }
    QCheckBox* CreateItemsCheck() const { return FCreateItemsCheck; }
    QCheckBox* CreateSubfoldersCheck() const { return FCreateSubfoldersCheck; }
    QCheckBox* EditOwnItemsCheck() const { return FEditOwnItemsCheck; }
    QCheckBox* EditAllItemsCheck() const { return FEditAllItemsCheck; }
    QRadioButton* DeleteNoneRadio() const { return FDeleteNoneRadio; }
    QRadioButton* DeleteOwnRadio() const { return FDeleteOwnRadio; }
    QRadioButton* DeleteAllRadio() const { return FDeleteAllRadio; }
    QCheckBox* FolderOwnerCheck() const { return FFolderOwnerCheck; }
    QCheckBox* FolderVisibleCheck() const { return FFolderVisibleCheck; }
    QLabel* InheritedPermissionLabel() const { return FInheritedPermissionLabel; }
    QLabel* PermissionStatusLabel() const { return FPermissionStatusLabel; }
    QPushButton* DeleteButton() const { return FDeleteButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

    // The address book pick of "Hinzufügen...": true with the picked To text. Empty: the
    // shared address book dialog, shown modally.
    std::function<bool(std::string& AToText)> FPickAddresses;
    // The question before "Ordner löschen". Empty: the shared prompt.
    std::function<bool(const std::string& ATitle, const std::string& AQuestion)> FConfirm;

    void RefreshLocalization() override;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void ApplyMode(TVelFolderDialogMode AMode);
    void PreparePermissionLevels();
    void FillParentFolders();
    Domain::TOutlookResource BuildFolderResource(const Domain::TMailFolder& AFolder);
    void LoadPermissions(const Domain::TOutlookResource& AResource);
    void FillPermissionList(const Core::TEntityId& ASelectId);
    void ShowPermission(int AIndex);
    void StorePermission(int AIndex);
    TVelPermissionRights RightsFromControls() const;
    void ApplyLevelRights(Domain::TOutlookPermissionLevel ALevel);
    enum TPermissionPublish : uint8_t { vppNothing, vppStarted, vppFailed };
    // Nothing to publish (unchanged or no permissions), a publish started (it accepts the
    // dialog when it succeeds), or a publish that could not start.
    TPermissionPublish PublishPermissions();
    void StartPermissionTask(std::shared_ptr<Application::IOutlookProviderSession> ASession, bool APublish);
    void FinishPermissionTask(uint32_t AToken, bool APublish, bool ASucceeded, const std::string& AError,
        const std::vector<Domain::TOutlookFolderPermission>& APermissions);
    void PermissionListChange();
    void PermissionLevelComboChange();
    void PermissionRightChange();
    void SetPermissionStatus(const std::string& AKey, const std::string& AGerman, const std::string& ADetail = {});
    void ShowPermissionStatus();

    Infrastructure::TVelmoraContext* FContext = nullptr;
    std::shared_ptr<Application::IMailRepository> FRepository;
    Domain::TMailFolder FFolder;
    TVelFolderDialogMode FMode = vfdmCreate;
    std::vector<Core::TEntityId> FParentFolderIds;
    Core::TEntityId FSourceFolderId;
    Domain::TOutlookResource FPermissionResource;
    std::vector<Domain::TOutlookFolderPermission> FPermissions;
    int FPermissionIndex = -1;
    bool FPermissionsLoaded = false;
    bool FPermissionsDirty = false;
    bool FLoadingPermissions = false;
    // The general status as key and German text, the permission status as key, German
    // text and the unchanged message after it (so both follow the language).
    std::string FStatusKey;
    std::string FStatusGerman;
    std::string FPermissionStatusKey;
    std::string FPermissionStatusGerman;
    std::string FPermissionStatusDetail;

    QLabel* FHeaderTitle = nullptr;
    QLabel* FHeaderSubtitle = nullptr;
    QTabWidget* FTabs = nullptr;
    QWidget* FGeneralTab = nullptr;
    QWidget* FPermissionsTab = nullptr;
    QLineEdit* FFolderNameEdit = nullptr;
    QLabel* FFolderContentValue = nullptr;
    QComboBox* FParentFolderCombo = nullptr;
    QLabel* FStatusLabel = nullptr;
    QListWidget* FPermissionList = nullptr;
    QPushButton* FAddPermissionButton = nullptr;
    QPushButton* FRemovePermissionButton = nullptr;
    QPushButton* FRefreshPermissionsButton = nullptr;
    QComboBox* FPermissionLevelCombo = nullptr;
    QCheckBox* FReadAllDetailsCheck = nullptr;
    QCheckBox* FCreateItemsCheck = nullptr;
    QCheckBox* FCreateSubfoldersCheck = nullptr;
    QCheckBox* FEditOwnItemsCheck = nullptr;
    QCheckBox* FEditAllItemsCheck = nullptr;
    QRadioButton* FDeleteNoneRadio = nullptr;
    QRadioButton* FDeleteOwnRadio = nullptr;
    QRadioButton* FDeleteAllRadio = nullptr;
    QCheckBox* FFolderOwnerCheck = nullptr;
    QCheckBox* FFolderVisibleCheck = nullptr;
    QLabel* FInheritedPermissionLabel = nullptr;
    QLabel* FPermissionStatusLabel = nullptr;
    QPushButton* FDeleteButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    // Last, so that its destructor waits for a running task before anything else goes.
    TVelDialogServerTasks FTasks { this };
};

}
