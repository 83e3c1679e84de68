/*
 * Carries out deletes and moves of mail in the store on a queue thread and afterwards removes the
 * attachment folders of messages deleted for good. Enqueue checks a copy of the request and queues
 * it; ProcessMutation then does the store work and returns an error text, empty on success. The
 * two callbacks given to the queue share FCleanup: the first fills it with message ids, the
 * second, which runs after the completion, deletes the folders of those ids. A failure or a stop
 * leaves the folders on disk.
 */
#include "UI/Shell/MailMutationWorker.h"

#include "Application/Contracts.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Imap/ImapUpload.h"

#include <filesystem>
#include <queue>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace Velmora::UI {

namespace {

// The messages of a folder tree, breadth first: the root folder's messages first, then
// those of its sub-folders level by level, in folder-list order. The folders are read
// once; a visited set keeps a damaged parent chain from looping.
std::vector<Core::TEntityId> CollectFolderTreeMessageIds(
    Application::IMailRepository& AMails, const Core::TEntityId& AAccountId, const Core::TEntityId& ARootFolderId)
{
    std::vector<Domain::TMailFolder> folders = AMails.GetFolders(AAccountId);
    // Children per parent, in folder-list order.
    std::unordered_map<std::string, std::vector<Core::TEntityId>> children;
    // Grouping by parent once spares a search through the whole list for each folder visited.
    for (const Domain::TMailFolder& folder : folders)
        children[folder.ParentId].push_back(folder.Id);
    std::vector<Core::TEntityId> result;
    std::unordered_set<std::string> visited;
    std::queue<Core::TEntityId> pending;
    pending.push(ARootFolderId);
    while (!pending.empty()) {
        Core::TEntityId folderId = pending.front();
        pending.pop();
        // If A names B as its parent and B names A, the walk from A reaches A a second time and
        // skips it here. This also keeps a message id from being collected twice through the same
        // folder.
        if (!visited.insert(folderId).second)
            continue;
        for (const Domain::TMailMessage& message : AMails.GetMessageSummaries(folderId, ""))
            result.push_back(message.Id);
        if (auto found = children.find(folderId); found != children.end())
            for (const Core::TEntityId& child : found->second)
                pending.push(child);
    }
    return result;
}

// Removes a directory with its content; a symbolic link inside is removed as a link,
// never followed. False when a stop interrupted it.
bool DeleteFolderTree(const fs::path& ADirectory, const std::function<bool()>& AStopping)
{
    if (AStopping())
        return false;
    std::error_code error;
    std::vector<fs::path> files, directories;
    // The entries are collected before any is removed, since it is unspecified whether a running
    // directory iterator notices such changes.
    for (fs::directory_iterator it(ADirectory, error), end; !error && it != end; it.increment(error)) {
        // The status has its own error code: a failure stored in error would end the loop and
        // leave the remaining entries out. An entry whose status cannot be read goes to the files.
        std::error_code statusError;
        if (it->symlink_status(statusError).type() == fs::file_type::directory)
            directories.push_back(it->path());
        else
            files.push_back(it->path());
    }
    for (const fs::path& file : files) {
        if (AStopping())
            return false;
        fs::remove(file, error);
    }
    for (const fs::path& directory : directories) {
        if (AStopping())
            return false;
        if (!DeleteFolderTree(directory, AStopping))
            return false;
    }
    if (AStopping())
        return false;
    // fs::remove takes a directory only when it is empty, which is why its content goes first.
    fs::remove(ADirectory, error);
    return true;
}

std::string ProcessMutation(TVelMailQueueWorker<TMailMutationRequest>& AWorker, TMailMutationRequest& ARequest,
    std::unique_ptr<Infrastructure::TVelmoraContext>& AContext, std::vector<Core::TEntityId>& ACleanup)
{
    // Ids can be left from the previous request, as the clean-up callback returns without clearing
    // them after a stop.
    ACleanup.clear();
    try {
        // The context is opened by the first request and kept for the following ones; after a
        // failure it is empty and gets opened again.
        if (!AContext)
            AContext = AWorker.OpenContext();
        Application::IMailRepository& mails = *AContext->FMailRepository;
        if (ARequest.Action == mmaMove && ARequest.EnsureTargetOnServer && !AWorker.IsStopping()
            && AContext->FMailSynchronizer)
            for (const Domain::TMailFolder& folder : mails.GetFolders(ARequest.AccountId))
                if (folder.Id == ARequest.TargetFolderId) {
                    try {
                        AContext->FMailSynchronizer->EnsureRemoteFolder(folder);
                    } catch (const Infrastructure::EImapFolderRefused& refused) {
                        ARequest.TargetRefused = true;
                        // Leaves before the switch, so no message has been moved and both counts
                        // are still as they came in.
                        return std::string(refused.what());
                    } catch (const std::exception&) {
                        // Not reachable now: the replay of the queued move makes the mailbox.
                    }
                    break;
                }
        switch (ARequest.Action) {
        case mmaDelete:
        case mmaMove:
            for (const Core::TEntityId& id : ARequest.MessageIds) {
                // Both actions share this loop. DeletePermanently picks the store call; without
                // it, a delete is a move to the target folder.
                if (ARequest.DeletePermanently)
                    mails.DeleteMessage(id);
                else
                    mails.MoveMessage(id, ARequest.TargetFolderId);
                // Counted one by one, so that a failure at the third of five messages reports 2.
                ++ARequest.AffectedMessageCount;
            }
            // Moved messages still need their attachments, so only a permanent deletion hands its
            // ids to the clean-up.
            if (ARequest.DeletePermanently)
                ACleanup = ARequest.MessageIds;
            break;
        case mmaDeleteFolder:
            // The ids must be read before DeleteFolder, because afterwards the store no longer has
            // the tree to walk.
            ACleanup = CollectFolderTreeMessageIds(mails, ARequest.AccountId, ARequest.SourceFolderId);
            mails.DeleteFolder(ARequest.SourceFolderId);
            ARequest.AffectedMessageCount = static_cast<int32_t>(ACleanup.size());
            ARequest.AffectedFolderCount = 1;
            break;
        case mmaEmptyTrash:
            ACleanup = CollectFolderTreeMessageIds(mails, ARequest.AccountId, ARequest.SourceFolderId);
            mails.EmptyTrash(ARequest.SourceFolderId, ARequest.AffectedMessageCount, ARequest.AffectedFolderCount);
            break;
        case mmaMoveAll:
            // The messages live on in the target folder, so the clean-up list stays empty.
            ARequest.AffectedMessageCount = mails.MoveAllMessages(ARequest.SourceFolderId, ARequest.TargetFolderId);
            break;
        }
        return {};
    } catch (const std::exception& failure) {
        // What was done before the failure stays, and so do its counts; nothing of the
        // failed request's files is removed.
        ACleanup.clear();
        // Dropping the context makes the next request start with a new one instead of whatever
        // state the failure left behind.
        AContext.reset();
        return failure.what();
    }
}

}

bool ValidateMailMutationRequest(TMailMutationRequest& ARequest)
{
    // Changes the request itself: a lone MessageId becomes a list of one, so the code after this
    // deals only with MessageIds.
    if (ARequest.MessageIds.empty() && Core::IsEntityId(ARequest.MessageId))
        ARequest.MessageIds.push_back(ARequest.MessageId);
    if (!Core::IsEntityId(ARequest.SourceFolderId))
        return false;
    switch (ARequest.Action) {
    case mmaDelete:
    case mmaMove:
        if (ARequest.MessageIds.empty())
            return false;
        // One invalid id refuses the whole request, so that it is not carried out in part.
        for (const Core::TEntityId& id : ARequest.MessageIds)
            if (!Core::IsEntityId(id))
                return false;
        // A permanent deletion needs no target; everything else here ends in a folder and must
        // name it.
        return ARequest.DeletePermanently || Core::IsEntityId(ARequest.TargetFolderId);
    case mmaDeleteFolder:
    case mmaEmptyTrash:
        return Core::IsEntityId(ARequest.AccountId);
    case mmaMoveAll:
        return Core::IsEntityId(ARequest.AccountId) && Core::IsEntityId(ARequest.TargetFolderId);
    }
    // Reached only with an action value outside the enumeration.
    return false;
}

int32_t DeleteMailAttachmentFolders(
    const std::string& ARoot, const std::vector<Core::TEntityId>& AMessageIds, const std::function<bool()>& AStopping)
{
    if (AMessageIds.empty() || ARoot.empty())
        return 0;
    std::error_code error;
    fs::path root = fs::absolute(ARoot, error).lexically_normal();
    if (error)
        return 0;
    // A root given as "/data/att/" keeps its trailing separator and so has an empty file name.
    // Cutting it to "/data/att" lets the comparison with a candidate's parent path succeed.
    if (!root.has_filename())
        root = root.parent_path();
    int32_t removed = 0;
    for (const Core::TEntityId& id : AMessageIds) {
        if (AStopping())
            break;
        // An empty id must not go further: joined to the root it gives "/data/att/", whose parent
        // is the root and whose file name is empty too, so the check below would accept the root
        // itself.
        if (id.empty())
            continue;
        // Normalising resolves the dots before the check: "../x" becomes "/data/x" with the wrong
        // parent, and "a/b" has the parent "/data/att/a". For "." the parent fits, but the file
        // name is empty and differs from the id.
        fs::path candidate = (root / id).lexically_normal();
        // Exactly one level below the root, and a directory of its own, not a link to
        // one: anything else is not an attachment folder of this account.
        if (candidate.parent_path() != root || candidate.filename() != fs::path(id))
            continue;
        if (fs::symlink_status(candidate, error).type() != fs::file_type::directory)
            continue;
        // A false result means a stop came in between; the half-removed folder is not counted and
        // the rest are not touched.
        if (!DeleteFolderTree(candidate, AStopping))
            break;
        ++removed;
    }
    return removed;
}

TMailMutationWorker::TMailMutationWorker(const std::string& ADatabaseFile, TVelWorkerContextOpener AOpener)
    : FQueue(ADatabaseFile, qsmDrainWaiting, std::move(AOpener),
          [this](TVelMailQueueWorker<TMailMutationRequest>& AWorker, TMailMutationRequest& ARequest,
              std::unique_ptr<Infrastructure::TVelmoraContext>& AContext) {
              // FCleanup is filled here and used up by the second callback, so the two must run in
              // turn for the same request.
              return ProcessMutation(AWorker, ARequest, AContext, FCleanup);
          },
          [this](TVelMailQueueWorker<TMailMutationRequest>& AWorker, const TMailMutationRequest& ARequest,
              const std::string& AErrorText, std::unique_ptr<Infrastructure::TVelmoraContext>& AContext) {
              // After the completion, so the views refresh without waiting for the files;
              // never once a stop was requested.
              if (AWorker.IsStopping() || !AErrorText.empty() || FCleanup.empty() || !AContext)
                  return;
              // Looking up the attachment root can fail as well, so it stands inside the try; the
              // request has already been reported as done.
              try {
                  DeleteMailAttachmentFolders(AContext->AttachmentRootForAccount(ARequest.AccountId), FCleanup,
                      [&AWorker] { return AWorker.IsStopping(); });
              } catch (const std::exception&) {
                  // Leftover folders stay on disk; they are never reported.
              }
              FCleanup.clear();
          })
{
}

TMailMutationWorker::~TMailMutationWorker() = default;

bool TMailMutationWorker::Enqueue(const TMailMutationRequest& ARequest)
{
    // The copy lets the check fill in MessageIds without touching the caller's request, and it is
    // this completed copy that is queued.
    TMailMutationRequest request = ARequest;
    if (!ValidateMailMutationRequest(request))
        return false;
    return FQueue.Enqueue(request);
}

}
