#include "Infrastructure/Imap/ImapUpload.h"

#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Imap/ImapCommand.h"
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Imap/ImapSyncPolicy.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Imap/ImapSynchronizerRun.h"
#include "Infrastructure/Imap/SyncToken.h"
#include "Infrastructure/Mime/MimeBuilder.h"
#include "Infrastructure/Smtp/SmtpTransport.h"

#include <algorithm>
#include <charconv>

namespace Velmora::Infrastructure {

using Domain::TMailFolder;
using Domain::TMailMessage;
using Domain::TMailOperation;

namespace {

constexpr const char* RefusedCommand = "Der IMAP-Server hat den Vorgang abgelehnt.";

// The connection failed while a move was on its way: whether the server carried it out is
// not known, and the move keeps the mark of a try without an answer.
class EImapMoveUnanswered : public Core::EInvalidOperation {
public:
    using Core::EInvalidOperation::EInvalidOperation;
};

// Whether ANAme is APrefix itself (AOnlyBelow false) or lies below it, ignoring case.
bool IsBelow(std::string_view AName, std::string_view APrefix, char ASeparator)
{
    if (ASeparator == 0 || AName.size() <= APrefix.size() + 1)
        return false;
    return Core::AsciiStartsWithIgnoreCase(AName, APrefix) && AName[APrefix.size()] == ASeparator;
}

bool Listed(const TImapRunContext& ARun, std::string_view AName)
{
    return std::any_of(ARun.RemoteFolders.begin(), ARun.RemoteFolders.end(),
        [&](const std::string& AListed) { return Core::AsciiEqualsIgnoreCase(AListed, AName); });
}

// The leading AOld of AName replaced by ANew, when AName is AOld or lies below it.
bool ReplacePrefix(std::string& AName, const std::string& AOld, const std::string& ANew, char ASeparator)
{
    if (Core::AsciiEqualsIgnoreCase(AName, AOld)) {
        AName = ANew;
        return true;
    }
    if (IsBelow(AName, AOld, ASeparator)) {
        AName = ANew + AName.substr(AOld.size());
        return true;
    }
    return false;
}

uint32_t ParseUid(const std::string& AText)
{
    std::string_view text = Core::Trim(AText);
    uint32_t uid = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
    if (error != std::errc() || end != text.data() + text.size() || uid == 0)
        throw Core::EInvalidOperation(Core::FormatMessage("Ungültige IMAP-UID: %s", {AText}));
    return uid;
}

// Whether the target UID a COPYUID names can be the message's: RFC 4315 gives moved and
// copied messages new UIDs, so one that belongs to another stored row of the target, lies
// below the UIDNEXT the target had when last visited, or comes with another UIDVALIDITY
// than the stored one is a server's (or a proxy's) mistake.
bool BelievedTargetUid(TImapRunContext& ARun, const TMailFolder& ATarget, const TImapCopyUid& ACopied, uint32_t AUid,
    const Core::TEntityId& AMessageId)
{
    if (AUid == 0 || !Core::IsEntityId(ATarget.Id))
        return false;
    // The token begins "UIDVALIDITY|UIDNEXT|" once the folder was visited.
    const auto number = [](std::string_view AText, uint32_t& AValue) {
        AText = Core::Trim(AText);
        auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
        return !AText.empty() && error == std::errc() && end == AText.data() + AText.size();
    };
    const std::string_view token = ATarget.SyncToken;
    const size_t bar = token.find('|');
    uint32_t validity = 0;
    uint32_t next = 0;
    if (bar != std::string_view::npos && number(token.substr(0, bar), validity)) {
        if (validity != ACopied.UidValidity)
            return false;
        if (number(token.substr(bar + 1, token.find('|', bar + 1) - bar - 1), next) && AUid < next)
            return false;
    }
    auto [known, first] = ARun.TargetUids.try_emplace(ATarget.Id);
    if (first)
        for (const TMailMessage& message : ARun.Mails.GetMessageSyncStates(ATarget.Id))
            if (!Core::Trim(message.ServerId).empty())
                known->second.emplace(Core::TrimCopy(message.ServerId), message.Id);
    // The moved row itself may hold the UID by chance: it had it in the source.
    const auto holder = known->second.find(std::to_string(AUid));
    return holder == known->second.end() || holder->second == AMessageId;
}

// After the server moved a message: the local row, which the move already put into the
// target folder, takes the UID the message has there. Its old UID names nothing or
// another message of the target, so keeping it would list the message twice once the
// target's next visit imports the new UID. The UID comes from COPYUID (ATargetUid, when
// believed) or from a search by Message-ID in the target: from a server without UIDPLUS,
// and when the server's answer to an earlier run's move was lost and this one found
// nothing left to move. A row whose new UID cannot be learnt leaves the store: the
// target's visit imports the message again. The changes queued behind the move (read,
// flagged, deleted) name the message by its old UID: they follow it to the target, or go
// when its UID there is not known, since the old one may be another message's there.
void FollowMovedMessage(TImapRunContext& ARun, const TMailOperation& AOperation, const TMailFolder& ATarget,
    const std::string& ATargetMailbox, const TImapCopyUid& ACopied)
{
    const std::string oldUid = Core::TrimCopy(AOperation.MessageServerId);
    const uint32_t copiedUid = ACopied.TargetOf(ParseUid(oldUid));
    std::string uid = BelievedTargetUid(ARun, ATarget, ACopied, copiedUid, AOperation.MessageId) ? std::to_string(copiedUid) : std::string();
    TMailMessage message;
    const bool moved = ARun.Mails.TryGetMessage(AOperation.MessageId, message)
        && message.FolderId == AOperation.TargetFolderId && Core::Trim(message.ServerId) == oldUid;
    const std::string messageId
        = Core::TrimCopy(moved && !Core::Trim(message.InternetMessageId).empty() ? message.InternetMessageId
                                                                                 : AOperation.InternetMessageId);
    if (uid.empty() && !messageId.empty() && ARun.Client.SelectMailbox(ATargetMailbox))
        UidSearchByMessageId(ARun.Client, messageId, uid);
    if (!uid.empty() && Core::IsEntityId(ATarget.Id))
        ARun.TargetUids[ATarget.Id][uid] = AOperation.MessageId;
    if (moved) {
        if (uid.empty()) {
            DeleteCachedImapMessage(ARun.Mails, ARun.AttachmentRoot, message.Id);
        } else {
            message.ServerId = uid;
            ARun.Mails.UpdateMessageSyncState(message);
        }
    }
    ARun.Mails.RebaseQueuedOperations(AOperation.MessageId, AOperation.TargetFolderId, oldUid, uid);
    ARun.MovedMessages.Add({AOperation.MessageId, AOperation.TargetFolderId, oldUid, uid});
}

// The mailbox of a folder the user removed, by the server identifier it had then: where the
// folder's deletion still waits and its mailbox was renamed by a run whose answer was lost,
// the mailbox (or the one below it) under the name the server gave it.
std::string MailboxOfRemovedFolder(TImapRunContext& ARun, std::string AName)
{
    if (AName.empty() || Listed(ARun, AName))
        return AName;
    for (const TMailOperation& deletion : ARun.Mails.GetPendingOperations(ARun.Account.Id)) {
        if (deletion.Kind != Domain::mokDeleteFolder)
            continue;
        const std::string mailbox = DeletedFolderMailbox(deletion, ARun.RemoteFolders);
        if (mailbox != deletion.MessageServerId && ReplacePrefix(AName, deletion.MessageServerId, mailbox, ARun.Separator))
            break;
    }
    return AName;
}

bool ReplayMessageOperation(TImapRunContext& ARun, const TMailOperation& AOperation)
{
    TMailFolder source;
    bool sourceExists = TryFolder(ARun, AOperation.SourceFolderId, source);
    // The text value names the mailbox of a folder the user removed meanwhile: the
    // source's, or for a move into that folder its target's.
    std::string mailbox = sourceExists ? Core::TrimCopy(source.ServerId)
                                       : MailboxOfRemovedFolder(ARun, Core::TrimCopy(AOperation.TextValue));
    if (mailbox.empty())
        throw Core::EInvalidOperation("Der IMAP-Quellordner ist nicht zugeordnet.");
    TImapMailboxInfo info;
    if (!ARun.Client.SelectMailbox(mailbox, &info))
        throw Core::EInvalidOperation("Der IMAP-Quellordner konnte nicht geöffnet werden.");
    // A new UIDVALIDITY means the queued UID no longer names the message.
    if (sourceExists && UidValidityChanged(source.SyncToken, std::to_string(info.UidValidity)))
        return true;
    const std::string uid = std::to_string(ParseUid(AOperation.MessageServerId));
    switch (AOperation.Kind) {
    case Domain::mokSetRead:
        return ARun.Client.UidStore(uid, AOperation.BoolValue ? isaAdd : isaRemove, imfSeen);
    case Domain::mokSetFlag:
        return ARun.Client.UidStore(uid, AOperation.BoolValue ? isaAdd : isaRemove, imfFlagged);
    case Domain::mokMove: {
        TMailFolder target;
        std::string targetMailbox = TryFolder(ARun, AOperation.TargetFolderId, target)
            ? Core::TrimCopy(target.ServerId)
            : MailboxOfRemovedFolder(ARun, Core::TrimCopy(AOperation.TextValue));
        // A local folder that has no mailbox on the server yet (a standard folder the
        // server's namespace lacks) gets one first, so the message does not stay behind.
        if (targetMailbox.empty() && Core::IsEntityId(target.Id))
            targetMailbox = EnsureRemoteFolderOf(ARun, target);
        if (targetMailbox.empty())
            throw Core::EInvalidOperation("Der IMAP-Zielordner ist nicht zugeordnet.");
        TImapCopyUid copied;
        if (!ARun.Client.Supports("MOVE")) {
            // Copied, marked and expunged in three commands: a run that ended between them
            // left the copy in the target. Found there by its Message-ID, it is not copied
            // again; the original goes.
            if (AOperation.AttemptCount > 0 && !Core::Trim(AOperation.InternetMessageId).empty()) {
                std::string found;
                if (ARun.Client.SelectMailbox(targetMailbox)
                    && UidSearchByMessageId(ARun.Client, Core::TrimCopy(AOperation.InternetMessageId), found)
                    && !found.empty()) {
                    if (!ARun.Client.SelectMailbox(mailbox) || !ARun.Client.RemoveMessages(uid))
                        return false;
                    FollowMovedMessage(ARun, AOperation, target, targetMailbox, copied);
                    return true;
                }
                if (!ARun.Client.SelectMailbox(mailbox))
                    return false;
                // The earlier attempt may have marked the original for removal; its copy
                // would carry the mark.
                ARun.Client.UidStore(uid, isaRemove, imfDeleted);
            }
        }
        // Counted as tried, without an error, before the command goes out: a run that ends
        // before the answer leaves the move marked as one that may have been carried out
        // (the next run looks for the message in the target; a later move of it is queued
        // behind this one).
        ARun.Mails.FailOperation(AOperation.Id, std::string());
        try {
            if (!ARun.Client.MoveMessages(uid, targetMailbox, &copied))
                return false;
        } catch (const Core::EAbort&) {
            throw;
        } catch (const Core::Exception& AError) {
            throw EImapMoveUnanswered(AError.what());
        }
        FollowMovedMessage(ARun, AOperation, target, targetMailbox, copied);
        return true;
    }
    case Domain::mokDelete:
        return ARun.Client.RemoveMessages(uid);
    case Domain::mokSetCategories:
        return true; // categories stay local
    default:
        return false;
    }
}

// The server's mailbox of a folder follows the folder's local name and place. A run that
// ended after the server renamed the mailbox and before its answer came left the folder
// with the old name, which the server no longer lists: the name asked for then, listed
// now, is taken as the folder's mailbox before it is renamed on.
bool FollowLocalName(TImapRunContext& ARun, const Core::TEntityId& AFolderId, std::string& AError)
{
    TMailFolder folder;
    if (!TryFolder(ARun, AFolderId, folder))
        return true;
    std::string name = RemoteNameForFolder(ARun, folder);
    std::string old = folder.ServerId;
    const std::string asked = SyncTokenDecodedValue(folder.SyncToken, ImapRenamingKey);
    if (!asked.empty() && !Core::Trim(old).empty() && !Listed(ARun, old) && Listed(ARun, asked)) {
        RenameLocalFolderPaths(ARun, old, asked);
        old = asked;
        if (!TryFolder(ARun, AFolderId, folder))
            return true;
    }
    if (!Core::AsciiEqualsIgnoreCase(name, old)) {
        if (!Core::Trim(old).empty()) {
            folder.SyncToken = SetSyncTokenEncodedValue(folder.SyncToken, ImapRenamingKey, name);
            ARun.Mails.UpdateFolderSyncState(folder);
        }
        if (Core::Trim(old).empty() || !ARun.Client.RenameMailbox(old, name)) {
            AError = "Der IMAP-Server hat das Ändern des Ordners abgelehnt.";
            return false;
        }
        RenameLocalFolderPaths(ARun, old, name);
        RenameListedFolders(ARun, old, name);
    }
    return true;
}

// True: complete; false: fail with AError.
bool ReplayOperation(TImapRunContext& ARun, const TMailOperation& AOperation, std::string& AError)
{
    switch (AOperation.Kind) {
    case Domain::mokCreateFolder: {
        TMailFolder folder;
        if (!TryFolder(ARun, AOperation.MessageId, folder))
            return true;
        if (!Core::Trim(folder.ServerId).empty())
            return FollowLocalName(ARun, folder.Id, AError);
        std::string name = RemoteNameForFolder(ARun, folder);
        const bool existed = Listed(ARun, name);
        if (!EnsureRemoteFolder(ARun, name)) {
            AError = "Der IMAP-Server hat das Erstellen des Ordners abgelehnt.";
            return false;
        }
        // Only what the server answered is written back: the user may have renamed, moved
        // or deleted the folder while the server made its mailbox.
        folder.ServerId = name;
        folder.SyncToken = std::string(ImapFolderMarker);
        if (ARun.Mails.UpdateFolderSyncState(folder))
            return FollowLocalName(ARun, folder.Id, AError);
        // Deleted meanwhile: there was no mailbox yet for its deletion to name, so the one
        // made for it goes now (a mailbox the server had before stays).
        if (!existed) {
            if (!ARun.Client.DeleteMailbox(name)) {
                AError = "Der IMAP-Server hat das Löschen des Ordners abgelehnt.";
                return false;
            }
            std::erase_if(ARun.RemoteFolders, [&](const std::string& AListed) { return AListed == name; });
        }
        return true;
    }
    case Domain::mokRenameFolder:
    case Domain::mokMoveFolder:
        return FollowLocalName(ARun, AOperation.MessageId, AError);
    case Domain::mokCopyFolder: {
        TMailFolder target;
        if (!TryFolder(ARun, AOperation.TargetFolderId, target))
            return true;
        std::string name = RemoteNameForFolder(ARun, target);
        if (!CopyRemoteFolderTree(ARun, AOperation.MessageServerId, name)) {
            AError = "Der IMAP-Server hat das Kopieren des Ordners abgelehnt.";
            return false;
        }
        target.ServerId = name;
        target.SyncToken = std::string(ImapFolderMarker);
        ARun.Mails.UpdateFolderSyncState(target);
        return true;
    }
    case Domain::mokDeleteFolder:
        if (!DeleteRemoteFolderTree(ARun, DeletedFolderMailbox(AOperation, ARun.RemoteFolders), false)) {
            AError = "Der IMAP-Server hat das Löschen des Ordners abgelehnt.";
            return false;
        }
        return true;
    case Domain::mokEmptyTrash: {
        TMailFolder trash;
        if (!TryFolder(ARun, AOperation.SourceFolderId, trash))
            throw Core::EInvalidOperation("Der IMAP-Papierkorb ist lokal nicht vorhanden.");
        std::string name = RemoteNameForLocalFolder(trash, ARun.RemoteFolders, ARun.Separator, ARun.SpecialUseFolders);
        if (name.empty())
            name = AOperation.MessageServerId;
        if (!DeleteRemoteFolderTree(ARun, name, true)) {
            AError = "Der IMAP-Server hat das Leeren des Papierkorbs abgelehnt.";
            return false;
        }
        return true;
    }
    default:
        if (!ReplayMessageOperation(ARun, AOperation)) {
            AError = RefusedCommand;
            return false;
        }
        return true;
    }
}

}

bool TryFolder(TImapRunContext& ARun, const Core::TEntityId& AId, TMailFolder& AFolder)
{
    if (!Core::IsEntityId(AId))
        return false;
    for (auto& folder : ARun.Mails.GetFolders(ARun.Account.Id))
        if (folder.Id == AId) {
            AFolder = folder;
            return true;
        }
    return false;
}

Domain::TMailFolder ImapLocalFolderOfKind(
    Application::IMailRepository& AMails, const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind)
{
    for (auto& folder : AMails.GetFolders(AAccountId))
        if (folder.Kind == AKind)
            return folder;
    throw Core::EInvalidOperation(
        Core::FormatMessage("Der lokale Standardordner %s fehlt.", {std::to_string(static_cast<int>(AKind))}));
}

bool UidSearchByMessageId(TVelImapClient& AClient, const std::string& AMessageId, std::string& AUid)
{
    AUid.clear();
    std::vector<uint32_t> uids;
    if (!AClient.UidSearchHeader("Message-ID", AMessageId, uids))
        return false;
    if (!uids.empty())
        AUid = std::to_string(uids.back());
    return true;
}

void UploadLocalSentCopies(TImapRunContext& ARun)
{
    TMailFolder sent = ImapLocalFolderOfKind(ARun.Mails, ARun.Account.Id, Domain::mfkSent);
    std::string remote = RemoteNameForLocalFolder(sent, ARun.RemoteFolders, ARun.Separator, ARun.SpecialUseFolders);
    if (remote.empty() || !ARun.Client.SelectMailbox(remote))
        return;
    for (TMailMessage& message : ARun.Mails.GetMessages(sent.Id, "")) {
        if (message.SendState != Domain::mssSent || !Core::Trim(message.ServerId).empty()
            || Core::Trim(message.InternetMessageId).empty())
            continue;
        std::string uid;
        if (!UidSearchByMessageId(ARun.Client, message.InternetMessageId, uid))
            continue;
        if (uid.empty()) {
            std::string bytes;
            {
                auto mime = TIndySmtpTransport::BuildMimeMessage(
                    ARun.Account, message, ARun.Mails.GetAttachments(message.Id));
                bytes = mime->ToBytes();
            }
            if (!ARun.Client.AppendMessage(remote, imfSeen, message.SentUtc, bytes))
                continue;
            if (!UidSearchByMessageId(ARun.Client, message.InternetMessageId, uid) || uid.empty())
                continue;
        }
        message.ServerId = uid;
        ARun.Mails.SaveMessage(message);
    }
}

std::string RemoteNameForFolder(TImapRunContext& ARun, const Domain::TMailFolder& AFolder)
{
    std::string name = Core::TrimCopy(AFolder.DisplayName);
    if (name.empty())
        throw Core::EInvalidOperation("Der IMAP-Ordnername fehlt.");
    if (ARun.Separator != 0 && name.find(ARun.Separator) != std::string::npos)
        throw Core::EInvalidOperation("Der IMAP-Ordnername enthält das Hierarchietrennzeichen.");
    if (!Core::IsEntityId(AFolder.ParentId))
        return name;
    TMailFolder parent;
    if (!TryFolder(ARun, AFolder.ParentId, parent) || Core::Trim(parent.ServerId).empty())
        throw Core::EInvalidOperation("Der übergeordnete IMAP-Ordner ist noch nicht zugeordnet.");
    if (ARun.Separator == 0)
        throw Core::EInvalidOperation("Der IMAP-Server unterstützt keine Ordnerhierarchie.");
    return parent.ServerId + ARun.Separator + name;
}

bool EnsureRemoteFolder(TImapRunContext& ARun, const std::string& ARemoteName)
{
    if (Listed(ARun, ARemoteName))
        return true;
    if (!ARun.Client.CreateMailbox(ARemoteName))
        return false;
    ARun.RemoteFolders.push_back(ARemoteName);
    return true;
}

bool ListRemoteFolders(TImapRunContext& ARun)
{
    std::vector<TImapListResponse> mailboxes;
    if (!ARun.Client.ListMailboxes(mailboxes))
        return false;
    ARun.RemoteFolders.clear();
    for (const TImapListResponse& mailbox : mailboxes)
        ARun.RemoteFolders.push_back(mailbox.Name);
    ARun.SpecialUseFolders = SpecialUseFoldersOfList(mailboxes);
    ARun.Separator = ARun.Client.HierarchySeparator();
    return true;
}

std::string EnsureRemoteFolderOf(TImapRunContext& ARun, TMailFolder& AFolder)
{
    // A standard folder takes the mailbox the server marks with its special use, or one
    // whose name is of its kind, before a new one is made.
    std::string name;
    if (IsImapStandardFolderKind(AFolder.Kind)) {
        TMailFolder unmapped = AFolder;
        unmapped.ServerId.clear();
        name = RemoteNameForLocalFolder(unmapped, ARun.RemoteFolders, ARun.Separator, ARun.SpecialUseFolders);
    }
    if (name.empty())
        name = RemoteNameForFolder(ARun, AFolder);
    if (!Listed(ARun, name)) {
        if (!ARun.Client.CreateMailbox(name, SpecialUseOfFolderKind(AFolder.Kind)))
            throw EImapFolderRefused("Der IMAP-Server hat das Erstellen des Ordners abgelehnt.");
        ARun.RemoteFolders.push_back(name);
    }
    AFolder.ServerId = name;
    AFolder.SyncToken = "imap-folder:1";
    ARun.Mails.UpdateFolderSyncState(AFolder);
    return name;
}

bool PurgeSelectedFolder(TImapRunContext& ARun)
{
    std::vector<uint32_t> uids;
    if (!ARun.Client.UidSearchAll(uids))
        return false;
    if (uids.empty())
        return true;
    // Every message of the mailbox goes, so a plain EXPUNGE takes nothing else with it.
    return ARun.Client.UidStore(ImapUidSet(uids), isaAdd, imfDeleted) && ARun.Client.Expunge();
}

bool DeleteRemoteFolderTree(TImapRunContext& ARun, const std::string& AName, bool AKeepFolder)
{
    if (Core::Trim(AName).empty())
        throw Core::EInvalidOperation("Der IMAP-Ordner ist nicht zugeordnet.");
    std::vector<std::string> children;
    for (const auto& listed : ARun.RemoteFolders)
        if (IsBelow(listed, AName, ARun.Separator))
            children.push_back(listed);
    while (!children.empty()) {
        auto longest = children.begin();
        for (auto it = children.begin(); it != children.end(); ++it)
            if (it->size() > longest->size())
                longest = it;
        const std::string child = *longest;
        if (!ARun.Client.SelectMailbox(child) || !PurgeSelectedFolder(ARun) || !ARun.Client.SelectMailbox("INBOX")
            || !ARun.Client.DeleteMailbox(child))
            return false;
        std::erase_if(ARun.RemoteFolders, [&](const std::string& AListed) { return AListed == child; });
        children.erase(longest);
    }
    if (!ARun.Client.SelectMailbox(AName) || !PurgeSelectedFolder(ARun))
        return false;
    if (AKeepFolder)
        return true;
    if (!ARun.Client.SelectMailbox("INBOX") || !ARun.Client.DeleteMailbox(AName))
        return false;
    std::erase_if(ARun.RemoteFolders, [&](const std::string& AListed) { return Core::AsciiEqualsIgnoreCase(AListed, AName); });
    return true;
}

bool CopyRemoteFolderTree(TImapRunContext& ARun, const std::string& ASource, const std::string& ATarget)
{
    std::vector<std::string> names {ASource};
    for (const auto& listed : ARun.RemoteFolders)
        if (IsBelow(listed, ASource, ARun.Separator))
            names.push_back(listed);
    std::stable_sort(names.begin(), names.end(),
        [](const std::string& A, const std::string& B) { return A.size() < B.size(); });
    for (const auto& name : names) {
        const std::string copy = ATarget + name.substr(ASource.size());
        if (!EnsureRemoteFolder(ARun, copy) || !ARun.Client.SelectMailbox(name))
            return false;
        std::vector<uint32_t> uids;
        if (!ARun.Client.UidSearchAll(uids))
            return false;
        if (!uids.empty() && !ARun.Client.UidCopy(ImapUidSet(uids), copy))
            return false;
    }
    return true;
}

void RenameLocalFolderPaths(TImapRunContext& ARun, const std::string& AOldName, const std::string& ANewName)
{
    for (TMailFolder& folder : ARun.Mails.GetFolders(ARun.Account.Id)) {
        std::string serverId = folder.ServerId;
        if (serverId.empty() || !ReplacePrefix(serverId, AOldName, ANewName, ARun.Separator))
            continue;
        folder.ServerId = serverId;
        if (serverId == ANewName)
            folder.SyncToken = std::string(ImapFolderMarker);
        ARun.Mails.UpdateFolderSyncState(folder);
    }
}

void RenameListedFolders(TImapRunContext& ARun, const std::string& AOldName, const std::string& ANewName)
{
    for (std::string& name : ARun.RemoteFolders)
        ReplacePrefix(name, AOldName, ANewName, ARun.Separator);
    for (TImapSpecialUseFolder& marked : ARun.SpecialUseFolders)
        ReplacePrefix(marked.Name, AOldName, ANewName, ARun.Separator);
}

void UploadPendingImapOperations(TImapRunContext& ARun)
{
    ARun.MovedMessages.Clear();
    ARun.TargetUids.clear();
    for (TMailOperation operation : ARun.Mails.GetPendingOperations(ARun.Account.Id)) {
        if (ARun.Cancelled())
            return;
        // A change queued after a move this pass carried out: the store's copy was rebased
        // by the move (see FollowMovedMessage), this one follows it.
        if (!ARun.MovedMessages.Follow(operation))
            continue;
        std::string error;
        bool completed = false;
        try {
            completed = ReplayOperation(ARun, operation, error);
        } catch (const Core::EAbort&) {
            throw;
        } catch (const EImapMoveUnanswered&) {
            continue;
        } catch (const Core::Exception& AError) {
            error = AError.what();
        }
        if (completed)
            ARun.Mails.CompleteOperation(operation.Id);
        else
            ARun.Mails.FailOperation(operation.Id, error);
    }
}

}
