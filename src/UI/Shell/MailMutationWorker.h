#pragma once

// The mail mutation worker (module Velmora.UI.MailMutationWorker). The main window
// applies a delete or move to its views at once and hands the store work to this worker:
// deleting or moving messages, deleting a folder tree, emptying Deleted Items and moving
// every message of a folder. The repositories queue the matching server operations for
// the next synchronisation. After a permanent deletion the worker removes the attachment
// folders of the deleted messages, below the account's attachment root only.
//
// A stop refuses new requests but still carries out everything queued (without the
// attachment clean-up), so no change the user made is lost at exit.

#include "Core/Ids.h"
#include "UI/Shell/MailQueueWorker.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::UI {

enum TMailMutationAction : uint8_t { mmaDelete, mmaMove, mmaDeleteFolder, mmaEmptyTrash, mmaMoveAll };

struct TMailMutationRequest {
    // One message; copied into MessageIds when that is empty.
    Core::TEntityId MessageId;
    std::vector<Core::TEntityId> MessageIds;
    Core::TEntityId AccountId;
    // Where the messages come from; the folder to delete, empty or move everything out of.
    Core::TEntityId SourceFolderId;
    Core::TEntityId TargetFolderId;
    // mmaDelete: remove from the store instead of moving.
    bool DeletePermanently = false;
    // mmaMove: the target has no mailbox on the server yet. The worker has the account's
    // synchronizer make it first (EnsureRemoteFolder), so the window never waits on the
    // server; a refusal moves nothing and is the request's error, an unreachable server
    // leaves it to the replay of the queued move. Skipped once a stop was requested.
    bool EnsureTargetOnServer = false;
    // The target's name as the window shows it, for the refusal's text.
    std::string TargetFolderName;
    TMailMutationAction Action = mmaDelete;
    // Filled by the worker.
    int32_t AffectedMessageCount = 0;
    int32_t AffectedFolderCount = 0;
    // The server refused to make the target's mailbox (the error text is its reason).
    bool TargetRefused = false;
};

using TMailMutationCompletedEvent = std::function<void(const TMailMutationRequest& ARequest, const std::string& AErrorText)>;

// The request as the worker takes it, or false when it is refused: a missing MessageIds
// filled from MessageId, then the checks of every action.
bool ValidateMailMutationRequest(TMailMutationRequest& ARequest);

class TMailMutationWorker {
public:
    explicit TMailMutationWorker(const std::string& ADatabaseFile, TVelWorkerContextOpener AOpener = {});
    ~TMailMutationWorker();

    // Validates a copy and appends it; false when invalid or once a stop was requested.
    bool Enqueue(const TMailMutationRequest& ARequest);
    void RequestStop() { FQueue.RequestStop(); }
    int32_t PendingCount() { return FQueue.PendingCount(); }
    bool IsStopped() const { return FQueue.IsStopped(); }

    void SetOnCompleted(TMailMutationCompletedEvent AEvent) { FQueue.FOnCompleted = std::move(AEvent); }

private:
    // The messages whose attachment folders go after the request (worker thread only).
    std::vector<Core::TEntityId> FCleanup;
    // Last: its thread ends before the fields above go.
    TVelMailQueueWorker<TMailMutationRequest> FQueue;
};

// Removes the attachment folder of each message below the account's attachment root
// ARoot, in order, until AStopping says stop. A candidate that is not a directory
// directly below the root (a symbolic link, a path leading out of it) is left alone;
// errors are ignored. Returns how many folders were removed.
int32_t DeleteMailAttachmentFolders(const std::string& ARoot, const std::vector<Core::TEntityId>& AMessageIds,
    const std::function<bool()>& AStopping);

}
