#pragma once

// The main window's folder commands (the ribbon page "Ordner" and the folder tree's
// context commands) and the decision of its synchronisation timer, without a window.
// They act on the folder selected in the mail frame and work through the main window's
// mail repository, search-folder service and rule engine; deleting a folder, emptying
// Deleted Items and moving a folder's content go to the mail mutation worker. Every
// outcome is reported as the status text.
//
// Two commands differ from a plain reading of their description on purpose:
// - deleting a user folder removes its whole tree with every message, so it asks first,
//   as emptying Deleted Items does;
// - "clean up" moves a message to Deleted Items only when a later message of the same
//   conversation exists, so the newest message of every thread stays.

#include "Domain/MailEntities.h"
#include "Domain/Outlook.h"
#include "UI/Mail/FolderCommandKinds.h"
#include "UI/Shell/MailMutationWorker.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Velmora::Application {
class IMailRepository;
class TMailRuleEngine;
class TSearchFolderService;
}

namespace Velmora::UI {


// The mail frame as the folder commands see it.
class IVelFolderCommandView {
public:
    virtual ~IVelFolderCommandView() = default;
    virtual Core::TEntityId CurrentAccountId() const = 0;
    virtual Core::TEntityId CurrentFolderId() const = 0;
    virtual bool TryGetSelectedFolder(Domain::TMailFolder& AFolder) const = 0;
    virtual std::string SearchBoxText() const = 0;
    // Folders and list.
    virtual void Refresh() = 0;
    virtual void RefreshFolderCounts() = 0;
    virtual void RefreshMessageList() = 0;
    virtual void ApplyFolderAllRead(const Core::TEntityId& AFolderId) = 0;
    // Shows the folder empty at once until the worker reports (or the request is
    // refused and the mark is undone).
    virtual void ApplyOptimisticFolderClear(const Core::TEntityId& AFolderId, const Core::TEntityId& ATargetFolderId, bool APermanent) = 0;
    virtual void CompleteOptimisticFolderClear(const Core::TEntityId& AFolderId) = 0;
    virtual void RefreshAfterSynchronization() = 0;
    virtual void ToggleSelectedFolderFavorite() = 0;
    virtual void FocusFrame() = 0;
};

// The folder dialog and the search-folder dialog. Each returns true on OK, when the
// dialog has done its work; AResult is the folder it created, changed or copied.
class IVelFolderDialogs {
public:
    virtual ~IVelFolderDialogs() = default;
    virtual bool BeginNew(const Core::TEntityId& AAccountId, const Core::TEntityId& AParentId, Domain::TMailFolder& AResult) = 0;
    virtual bool BeginEdit(const Domain::TMailFolder& AFolder, Domain::TMailFolder& AResult) = 0;
    virtual bool BeginCopy(const Domain::TMailFolder& AFolder, Domain::TMailFolder& AResult) = 0;
    virtual bool EditSearchFolder(Domain::TOutlookSearchFolder& ADefinition) = 0;
    // False while only the search-folder dialog exists: the commands that need the
    // folder dialog are then unavailable.
    virtual bool FolderDialogAvailable() const { return true; }
};

class IVelShellPrompts {
public:
    virtual ~IVelShellPrompts() = default;
    virtual bool Confirm(const std::string& ATitle, const std::string& AQuestion) = 0;
    virtual void Info(const std::string& ATitle, const std::string& AText) = 0;
};

struct TVelFolderCommandContext {
    IVelFolderCommandView* View = nullptr;
    IVelShellPrompts* Prompts = nullptr;
    // Null while the dialogs do not exist: the commands that need them do nothing.
    IVelFolderDialogs* Dialogs = nullptr;
    Application::IMailRepository* Mails = nullptr;
    Application::TSearchFolderService* SearchFolders = nullptr;
    Application::TMailRuleEngine* Rules = nullptr;
    // Empty without a mutation worker; false when the worker refused.
    std::function<bool(const TMailMutationRequest&)> EnqueueMutation;
    // A send-and-receive of the preferred folders (deferred while a mail operation runs,
    // skipped offline).
    std::function<void()> RequestPreferredFolderSync;
    std::function<void()> ActivateMailModule;
    std::function<void(const std::string&)> SetStatusText;
    // Runs the rules over a folder's messages away from the window's thread and calls
    // ADone on the window's thread with how many messages went through them, or with the
    // error's words. False when it cannot start. Empty: the rules run on the caller's thread.
    std::function<bool(const Core::TEntityId& AFolderId,
        std::function<void(int64_t ACount, const std::string& AError)> ADone)>
        RunRulesInBackground;
};

class TVelFolderCommands {
public:
    explicit TVelFolderCommands(TVelFolderCommandContext AContext);

    // Ribbon page "Ordner".
    void NewFolderButtonClick();
    void NewSearchFolderButtonClick();
    void RenameFolderButtonClick();
    void CopyFolderButtonClick() { FolderCommandRequested(mfcCopy); }
    void MoveFolderButtonClick() { FolderCommandRequested(mfcMove); }
    void DeleteFolderButtonClick() { FolderCommandRequested(mfcDelete); }
    // Whether FolderCommandRequested carries the command out: the ones that need the
    // folder dialogs do nothing without them.
    bool CanRun(TVelmoraFolderCommand ACommand) const;
    void MarkAllReadButtonClick();
    void RunRulesNowButtonClick();
    void CleanFolderButtonClick() { FolderCommandRequested(mfcCleanUp); }
    void DeleteAllFolderButtonClick() { FolderCommandRequested(mfcDeleteAll); }
    void ToggleFavoriteButtonClick();
    void FolderPropertiesButtonClick();
    // The folder tree's commands.
    void FolderCommandRequested(TVelmoraFolderCommand ACommand);

    bool DialogsAvailable() const { return FContext.Dialogs != nullptr; }
    // A background rules run is under way; the command does nothing meanwhile.
    bool RulesRunning() const { return FRulesRunning; }

private:
    void Status(const std::string& AText);
    void RequestSync();
    // After the folder dialog's OK on an edit: the search-folder definition follows the
    // name, the frame reloads; ASyncAlways requests a sync for every kind of folder.
    void FinishFolderEdit(const Domain::TMailFolder& AEdited, bool ASyncAlways);
    bool TryGetDeletedItemsFolder(const Core::TEntityId& AAccountId, Core::TEntityId& AFolderId);
    void CleanUpFolder(const Domain::TMailFolder& AFolder);
    void DeleteFolder(const Domain::TMailFolder& AFolder);
    void DeleteAll(const Domain::TMailFolder& AFolder);

    TVelFolderCommandContext FContext;
    bool FRulesRunning = false;
};

// The synchronisation timer's tick: the first tick after the start switches the timer to
// its regular interval, and a send-and-receive of all accounts starts unless one of the
// gates holds.
struct TVelSyncTimerTick {
    bool InitialSyncPending = false;
    bool ComposeWindowVisible = false;
    bool ShuttingDown = false;
    bool MailOperationBusy = false;
    bool WorkOffline = false;
};
struct TVelSyncTimerDecision {
    // The interval to set (ms), or 0 to keep it.
    int32_t NewIntervalMs = 0;
    bool StartSendReceive = false;
};
inline constexpr int32_t SyncTimerRegularIntervalMs = 120000;
TVelSyncTimerDecision DecideSyncTimerTick(const TVelSyncTimerTick& ATick);

}
