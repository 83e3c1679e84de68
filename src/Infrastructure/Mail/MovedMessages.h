#pragma once

// The moves an upload pass had the server carry out. A change queued after a move (read,
// flagged, deleted) names the message by the id it had before the move; once the server
// gave the moved message another id, the queued change follows it there: the store's rows
// at once, the pass's own list of changes as it reaches them.

#include "Core/Ids.h"

#include <functional>
#include <string>
#include <vector>

namespace Velmora::Application {
class IMailRepository;
}

namespace Velmora::Domain {
struct TMailOperation;
}

namespace Velmora::Infrastructure {

struct TMovedMessage {
    Core::TEntityId MessageId;
    // The folder the message is in now (the move's target).
    Core::TEntityId FolderId;
    std::string OldServerId;
    // Empty: not learnt.
    std::string NewServerId;
    // The mailbox the message is in now where the store no longer has its folder (the user
    // deleted it after the move; the move's text value): a change that follows the message
    // there names it, as the changes queued in a removed folder do.
    std::string RemovedFolderMailbox = {};
};

class TMovedMessages {
public:
    void Clear() { FMoved.clear(); }
    // Notes a move of the pass; the caller has had the store's queued rows rebased.
    void Add(TMovedMessage AMoved) { FMoved.push_back(std::move(AMoved)); }
    // Gives AOperation, a change read before the pass's moves were made, the id its message
    // has now. False when that id was not learnt: the change would name another message or
    // none, and is left out.
    bool Follow(Domain::TMailOperation& AOperation) const;

private:
    std::vector<TMovedMessage> FMoved;
};

// For servers that give a moved item a new id of its own (Exchange, Microsoft 365): the
// changes queued for the message in the move's target under the old id take ANewServerId,
// in the store and in APass. The local row, still there under the old id, goes through
// ADropRow: its id derives from the server id, so the target's next visit imports the
// message again under the new one (a row kept under the new id would be listed twice).
// Without a new id nothing changes: the old id names no other item.
void FollowMovedItem(Application::IMailRepository& AMails, TMovedMessages& APass, const Domain::TMailOperation& AMove,
    const std::string& ANewServerId, const std::function<void(const Core::TEntityId&)>& ADropRow);

}
