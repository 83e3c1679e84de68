#pragma once

// "Stellvertretungen" (TVelDelegateDialog): the delegates of a server mailbox, each with a
// level on the owner's calendar, tasks, inbox, contacts and notes and two options, and
// one choice for the whole mailbox of where meeting requests go. It edits the cached copy,
// reloads it from the server on request and publishes a changed list with "OK". The
// server calls run on a pool task with its own session and list; the window's thread
// opens the session and caches the answer, the dialog blocked meanwhile.

#include "Domain/Outlook.h"
#include "UI/Dialogs/DialogServerTasks.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace Velmora::Application {
class IOutlookProviderSession;
}

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::UI {

// The list text of a delegate: "Name <address>", or the address alone without a name.
std::string DelegateListText(const Domain::TOutlookDelegate& ADelegate);

class TVelDelegateDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelDelegateDialog(QWidget* AParent = nullptr);
    ~TVelDelegateDialog() override;

    void Bind(Infrastructure::TVelmoraContext* AContext) { FContext = AContext; }
    void Unbind();
    bool IsBound() const { return FContext != nullptr; }

    void BeginEdit(const Core::TEntityId& AAccountId);
    // The delegates as if the local cache held them (the gallery shows a mailbox without a
    // store this way), under the given account caption; the first is selected.
    void ShowCachedDelegates(const std::string& AAccountCaption, const std::vector<Domain::TOutlookDelegate>& ADelegates);
    void AddButtonClick();
    void RemoveButtonClick();
    void RefreshButtonClick();
    void SaveButtonClick();
    void CancelButtonClick();

    // A refresh or publish is on the server; the dialog takes no input and does not close.
    bool Busy() const { return FTasks.Busy(); }
    bool TaskRunning() const { return FTasks.Running(); }
    void WaitForTasks();
    void reject() override;
    void done(int AResult) override;

    const std::vector<Domain::TOutlookDelegate>& Delegates() const { return FDelegates; }
    bool Dirty() const { return FDirty; }
    int SelectedIndex() const { return FSelectedIndex; }

    QLabel* HeaderSubtitle() const { return FHeaderSubtitle; }
    QListWidget* DelegateList() const { return FDelegateList; }
    QPushButton* AddButton() const { return FAddButton; }
    QPushButton* RemoveButton() const { return FRemoveButton; }
    QPushButton* RefreshButton() const { return FRefreshButton; }
    QLabel* SelectedDelegateLabel() const { return FSelectedDelegateLabel; }
    // Calendar, tasks, inbox, contacts, notes.
    QComboBox* LevelCombo(int AIndex) const { return FLevelCombos[static_cast<size_t>(AIndex)]; }
    QCheckBox* PrivateItemsCheck() const { return FPrivateItemsCheck; }
    QCheckBox* MeetingCopiesCheck() const { return FMeetingCopiesCheck; }
    QComboBox* DeliveryCombo() const { return FDeliveryCombo; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

    // The address book pick of "Hinzufügen...": true with the picked To text. Empty: the
    // shared address book dialog, shown modally.
    std::function<bool(std::string& AToText)> FPickAddresses;
    // The question before "Aktualisieren" drops changes. Empty: the shared prompt.
    std::function<bool(const std::string& ATitle, const std::string& AQuestion)> FConfirm;

    void RefreshLocalization() override;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void PrepareCombos();
    void LoadDelegateList(const Core::TEntityId& ASelectId);
    void ShowDelegate(int AIndex);
    void SetEditorEnabled(bool AOn);
    void StoreDelegate(int AIndex);
    void DelegateListChange();
    void PermissionChange();
    void SetStatus(const char* AKey, const char* AGerman, const std::string& ADetail = {});
    bool Usable() const;
    void StartDelegateTask(std::shared_ptr<Application::IOutlookProviderSession> ASession, bool APublish);
    void FinishDelegateTask(uint32_t AToken, bool APublish, bool ASucceeded, const std::string& AError,
        const std::vector<Domain::TOutlookDelegate>& ADelegates);

    Infrastructure::TVelmoraContext* FContext = nullptr;
    Core::TEntityId FAccountId;
    std::vector<Domain::TOutlookDelegate> FDelegates;
    bool FDirty = false;
    bool FLoading = false;
    int FSelectedIndex = -1;
    std::string FStatusKey;
    std::string FStatusGerman;
    std::string FStatusDetail;

    QLabel* FHeaderSubtitle = nullptr;
    QListWidget* FDelegateList = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FRemoveButton = nullptr;
    QPushButton* FRefreshButton = nullptr;
    QLabel* FSelectedDelegateLabel = nullptr;
    std::array<QComboBox*, 5> FLevelCombos {};
    QCheckBox* FPrivateItemsCheck = nullptr;
    QCheckBox* FMeetingCopiesCheck = nullptr;
    QComboBox* FDeliveryCombo = nullptr;
    QLabel* FStatusLabel = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    // Last, so that its destructor waits for a running task before anything else goes.
    TVelDialogServerTasks FTasks { this };
};

}
