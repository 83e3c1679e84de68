#pragma once

// The real mail repository with one action of the user slipped in just before a run
// writes a server id to a given folder, as if the user renamed or deleted the folder
// while the server made it.

#include "Infrastructure/Mail/MailRepository.h"

#include <functional>
#include <utility>

namespace Velmora::Infrastructure::Testing {

class TUserActsBeforeServerId : public TSqliteMailRepository {
public:
    using TSqliteMailRepository::TSqliteMailRepository;

    void Before(const Core::TEntityId& AFolderId, std::function<void()> AAction)
    {
        FFolderId = AFolderId;
        FAction = std::move(AAction);
        FActed = false;
    }
    bool Acted() const { return FActed; }

    void SaveFolder(const Domain::TMailFolder& AFolder) override
    {
        Act(AFolder);
        TSqliteMailRepository::SaveFolder(AFolder);
    }
    bool UpdateCachedFolder(const Domain::TMailFolder& AFolder) override
    {
        Act(AFolder);
        return TSqliteMailRepository::UpdateCachedFolder(AFolder);
    }
    bool UpdateFolderSyncState(const Domain::TMailFolder& AFolder) override
    {
        Act(AFolder);
        return TSqliteMailRepository::UpdateFolderSyncState(AFolder);
    }

private:
    void Act(const Domain::TMailFolder& AFolder)
    {
        if (!FAction || AFolder.Id != FFolderId || AFolder.ServerId.empty())
            return;
        std::function<void()> action = std::exchange(FAction, {});
        FActed = true;
        action();
    }

    Core::TEntityId FFolderId;
    std::function<void()> FAction;
    bool FActed = false;
};

}
