#pragma once

// The main window's side of the folder commands: its questions and information boxes,
// and the mail frame as the commands see it.

#include "UI/Shell/FolderCommands.h"

#include <functional>

class QWidget;

namespace Velmora::UI {

class TVelmoraFrame;

// Message boxes over the window; a test answers through the hooks instead.
class TVelWindowPrompts : public IVelShellPrompts {
public:
    explicit TVelWindowPrompts(QWidget* AParent)
        : FParent(AParent)
    {
    }
    bool Confirm(const std::string& ATitle, const std::string& AQuestion) override;
    void Info(const std::string& ATitle, const std::string& AText) override;
    void Error(const std::string& ATitle, const std::string& AText);

    std::function<bool(const std::string&, const std::string&)> ConfirmHook;
    std::function<void(const std::string&, const std::string&)> InfoHook;
    std::function<void(const std::string&, const std::string&)> ErrorHook;

private:
    QWidget* FParent;
};

// The folder commands' dialogs among the shared dialogs. Only the search-folder dialog
// exists so far: the folder dialog's requests are refused and reported unavailable.
class TVelSharedFolderDialogs : public IVelFolderDialogs {
public:
    bool BeginNew(const Core::TEntityId&, const Core::TEntityId&, Domain::TMailFolder&) override { return false; }
    bool BeginEdit(const Domain::TMailFolder&, Domain::TMailFolder&) override { return false; }
    bool BeginCopy(const Domain::TMailFolder&, Domain::TMailFolder&) override { return false; }
    bool EditSearchFolder(Domain::TOutlookSearchFolder& ADefinition) override;
    bool FolderDialogAvailable() const override { return false; }
};

// The mail frame as the folder commands see it: its account, folder, folder list, search
// box, refreshes, counts and optimistic clearing.
class TVelMailFrameFolderView : public IVelFolderCommandView {
public:
    TVelMailFrameFolderView(TVelmoraFrame* AFrame, Application::IMailRepository* AMails)
        : FFrame(AFrame)
        , FMails(AMails)
    {
    }
    Core::TEntityId CurrentAccountId() const override;
    Core::TEntityId CurrentFolderId() const override;
    bool TryGetSelectedFolder(Domain::TMailFolder& AFolder) const override;
    std::string SearchBoxText() const override;
    void Refresh() override;
    void RefreshFolderCounts() override;
    void RefreshMessageList() override;
    void ApplyFolderAllRead(const Core::TEntityId& AFolderId) override;
    void ApplyOptimisticFolderClear(const Core::TEntityId& AFolderId, const Core::TEntityId& ATargetFolderId, bool APermanent) override;
    void CompleteOptimisticFolderClear(const Core::TEntityId& AFolderId) override;
    void RefreshAfterSynchronization() override;
    void ToggleSelectedFolderFavorite() override;
    void FocusFrame() override;

private:
    TVelmoraFrame* FFrame;
    Application::IMailRepository* FMails;
};

}
