#pragma once

// The main window's side of the folder commands: its questions and information boxes,
// and the mail frame as the commands see it.

#include "UI/Shell/FolderCommands.h"

#include <functional>

class QDialog;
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

class TVelFolderDialog;

// The shared folder dialog as the folder commands open it: bound to the window's context
// before each use and shown through the window's modal road, and the search-folder dialog.
class TVelSharedFolderDialogs : public IVelFolderDialogs {
public:
    TVelSharedFolderDialogs(std::function<TVelFolderDialog*()> ADialog, std::function<int(QDialog*)> AShowModal)
        : FDialog(std::move(ADialog))
        , FShowModal(std::move(AShowModal))
    {
    }
    bool BeginNew(const Core::TEntityId& AAccountId, const Core::TEntityId& AParentId, Domain::TMailFolder& AResult) override;
    bool BeginEdit(const Domain::TMailFolder& AFolder, Domain::TMailFolder& AResult) override;
    bool BeginCopy(const Domain::TMailFolder& AFolder, Domain::TMailFolder& AResult) override;
    bool EditSearchFolder(Domain::TOutlookSearchFolder& ADefinition) override;

private:
    bool Show(TVelFolderDialog* ADialog, Domain::TMailFolder& AResult);

    std::function<TVelFolderDialog*()> FDialog;
    std::function<int(QDialog*)> FShowModal;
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
