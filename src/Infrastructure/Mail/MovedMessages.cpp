#include "Infrastructure/Mail/MovedMessages.h"

#include "Application/Contracts.h"
#include "Core/Utf8.h"
#include "Domain/MailEntities.h"

namespace Velmora::Infrastructure {

bool TMovedMessages::Follow(Domain::TMailOperation& AOperation) const
{
    // Any change of the message under its old id, whether queued while the move was pending
    // (it names the move's source) or after it (the target); a move into the target under
    // the old id is the one carried out. A message moved twice in the pass follows both.
    bool followed = true;
    for (const TMovedMessage& moved : FMoved)
        if (moved.MessageId == AOperation.MessageId && moved.OldServerId == Core::Trim(AOperation.MessageServerId)) {
            followed = !moved.NewServerId.empty()
                && !(AOperation.Kind == Domain::mokMove && AOperation.TargetFolderId == moved.FolderId);
            AOperation.SourceFolderId = moved.FolderId;
            AOperation.MessageServerId = moved.NewServerId;
            if (!moved.RemovedFolderMailbox.empty() && Core::Trim(AOperation.TextValue).empty())
                AOperation.TextValue = moved.RemovedFolderMailbox;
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
