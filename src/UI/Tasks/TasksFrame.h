#pragma once

// The tasks module: a mailbox sidebar (own, shared and personally shared mailboxes) and a
// task grid under a title and an "include completed" box, in a docking workspace. Eleven
// views filter and order the tasks; the main window binds the frame to the task, account
// and mail repositories and loads for it when it takes over loading (OnLoadRequest).

#include "Core/DateTime.h"
#include "Domain/MailEntities.h"
#include "Domain/PimEntities.h"
#include "UI/Modules/ModuleFrame.h"
#include "UI/Views/UiLocalization.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QRadioButton;
class QTableView;

namespace Velmora::Application {
class IAccountRepository;
class IMailRepository;
class ITaskRepository;
}

namespace Velmora::UI {

class TVelMailboxSidebar;
class TVelTaskGridModel;

enum TVelTaskViewMode : uint8_t {
    vtvmDetailed,
    vtvmSimple,
    vtvmAll,
    vtvmPriority,
    vtvmActive,
    vtvmCompleted,
    vtvmToday,
    vtvmNextSevenDays,
    vtvmOverdue,
    vtvmAssigned,
    vtvmServer,
};

// "server:" + account + "|" + trimmed server id, else "local:" + id.
std::string TaskDuplicateKey(const Domain::TMailTask& ATask);
// The tasks without repeats of a key (ignoring case); the first of a key stays.
std::vector<Domain::TMailTask> RemoveDuplicateTasks(const std::vector<Domain::TMailTask>& ATasks);
// The view's rule; ALocalToday is today's local date at midnight. Dates are compared as
// stored, without a time-zone conversion.
bool TaskPassesView(const Domain::TMailTask& ATask, TVelTaskViewMode AMode, Core::TDateTime ALocalToday);
// High priorities first, by an exchange sort whose order among equal priorities is part of
// what the user sees.
void ExchangeSortByPriority(std::vector<Domain::TMailTask>& ATasks);
std::string TaskStateText(Domain::TTaskState AState);
std::string TaskPriorityText(Domain::TMailPriority APriority);

class TVelTasksFrame final : public TVelModuleFrame, public IVelLocalizationRefresh {
public:
    explicit TVelTasksFrame(QWidget* AParent = nullptr);
    ~TVelTasksFrame() override;

    void Bind(std::shared_ptr<Application::ITaskRepository> ARepository,
        std::shared_ptr<Application::IAccountRepository> AAccountRepository,
        std::shared_ptr<Application::IMailRepository> AMailRepository, bool ALoadImmediately, const std::string& ADatabaseFile);
    void Refresh();
    void ApplyTasks(const std::vector<Domain::TMailTask>& ATasks);
    void RefreshLocalization() override;
    void SetViewMode(TVelTaskViewMode AMode);
    TVelTaskViewMode ViewMode() const { return FViewMode; }
    void MarkSelectedComplete();
    void SetSelectedDueDate(Core::TDateTime ADueDate);
    bool CanModifySelectedTask() const;
    bool TryGetSelectedTask(Domain::TMailTask& ATask) const;
    int ItemCount() const { return static_cast<int>(FTasks.size()); }
    bool TryGetSelectedMailbox(std::string& AAccountId, std::string& AOwnerDisplayName, std::string& AOwnerAddress,
        std::string& AServerId, bool& AReadOnly) const;
    // The account a new task goes to: the selected task list's when it is an account's own
    // and writable one, else the default one of the checked accounts.
    std::string PreferredAccountId() const;
    void ApplyPalette(uint32_t AContentColor, uint32_t ANavigationColor, uint32_t ATextColor, uint32_t ALineColor,
        uint32_t ANavigationTextColor, uint32_t ANavigationLineColor);
    void SelectRow(int ARow);

    // The current time (UTC); the system clock unless a test sets another.
    void SetNow(std::function<Core::TDateTime()> ANow) { FNow = std::move(ANow); }

    QAction* MenuItem(const char* AName) const;
    void TaskItemContextMenuPopup();
    void TaskFolderContextMenuPopup();

    TVelMailboxSidebar* Sidebar() const { return FSidebar; }
    QTableView* TaskGrid() const { return FTaskGrid; }
    QLabel* TaskTitleLabel() const { return FTaskTitleLabel; }
    QCheckBox* IncludeCompletedCheck() const { return FIncludeCompletedCheck; }
    const std::vector<Domain::TMailTask>& Tasks() const { return FTasks; }

    std::function<void(QObject*)> OnOpenItem;
    std::function<void(QObject*)> OnLoadRequest;
    std::function<void(QObject*)> OnCountChanged;
    // The selected task changed (also when a reload left none or another one).
    std::function<void(QObject*)> OnSelectionChanged;

private:
    void FilterAndFill();
    void ApplyViewColumns();
    void BuildContextMenus();
    void RebuildMailboxLists();
    std::vector<struct TVelMailboxItem> MailboxItems() const;

    std::shared_ptr<Application::ITaskRepository> FRepository;
    std::shared_ptr<Application::IAccountRepository> FAccountRepository;
    std::shared_ptr<Application::IMailRepository> FMailRepository;
    std::vector<Domain::TMailAccount> FAccounts;
    std::vector<Domain::TMailTask> FAllTasks;
    std::vector<Domain::TMailTask> FTasks;
    bool FMailboxMetadataLoaded = false;
    bool FUpdatingView = false;
    TVelTaskViewMode FViewMode = vtvmActive;
    uint32_t FNavigationTextColor = 0xFF14263B;
    std::function<Core::TDateTime()> FNow;

    TVelMailboxSidebar* FSidebar = nullptr;
    QWidget* FTaskSidebar = nullptr;
    QWidget* FTaskContent = nullptr;
    QRadioButton* FActiveTasksButton = nullptr;
    QRadioButton* FAllTasksButton = nullptr;
    QRadioButton* FCompletedTasksButton = nullptr;
    QRadioButton* FTodayTasksButton = nullptr;
    QLabel* FTaskTitleLabel = nullptr;
    QCheckBox* FIncludeCompletedCheck = nullptr;
    QTableView* FTaskGrid = nullptr;
    TVelTaskGridModel* FModel = nullptr;
    QMenu* FTaskItemContextMenu = nullptr;
    QMenu* FTaskFolderContextMenu = nullptr;
    std::vector<std::pair<QAction*, std::string>> FMenuGlyphs;
};

}
