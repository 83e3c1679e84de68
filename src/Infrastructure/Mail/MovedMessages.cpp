#include "Infrastructure/Mail/MovedMessages.h"

#include "Application/Contracts.h"
#include "Core/Utf8.h"
#include "Domain/MailEntities.h"

namespace Velmora::Infrastructure {

bool TMovedMessages::Follow(Domain::TMailOperation& AOperation) const
{
    bool followed = true;
    for (const TMovedMessage& moved : FMoved)
        if (moved.MessageId == AOperation.MessageId && moved.FolderId == AOperation.SourceFolderId
            && moved.OldServerId == Core::Trim(AOperation.MessageServerId)) {
            followed = !moved.NewServerId.empty();
            AOperation.MessageServerId = moved.NewServerId;
        }
    return followed;
}

void FollowMovedItem(Application::IMailRepository& AMails, TMovedMessages& APass, const Domain::TMailOperation& AMove,
    const std::string& ANewServerId, const std::function<void(const Core::TEntityId&)>& ADropRow)
{
    const std::string oldId = Core::TrimCopy(AMove.MessageServerId);
    const std::string newId = Core::TrimCopy(ANewServerId);
    if (newId.empty() || newId == oldId)
        return;
    Domain::TMailMessage message;
    if (AMails.TryGetMessage(AMove.MessageId, message) && message.FolderId == AMove.TargetFolderId && Core::Trim(message.ServerId) == oldId)
        ADropRow(message.Id);
    AMails.RebaseQueuedOperations(AMove.MessageId, AMove.TargetFolderId, oldId, newId);
    APass.Add({AMove.MessageId, AMove.TargetFolderId, oldId, newId});
}

}
