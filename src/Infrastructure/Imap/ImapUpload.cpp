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
#include "Infrastructure/Mail/EmptiedTrash.h"
#include "Infrastructure/Mail/MailSyncStateRows.h"
#include "Infrastructure/Mime/MimeBuilder.h"
#include "Infrastructure/Smtp/SmtpTransport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <map>
#include <set>
#include <thread>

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

// A move whose message the target does not prove: it waits, and so do the changes behind it.
class EImapMoveAmbiguous : public Core::EInvalidOperation {
public:
    using Core::EInvalidOperation::EInvalidOperation;
};

// A move the user changed after the run read the queue (the trash emptied made it a
// deletion, a later move gave it another target, a deletion replaced it): it is not sent
// as it was read; the next pass carries it out as it is now, and the changes of its
// message read with it wait with it.
class EImapMoveChangedMeanwhile : public Core::EInvalidOperation {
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

// A change whose UID does not prove its message: it waits, and so do the changes behind it.
class EImapChangeAmbiguous : public EImapMoveAmbiguous {
public:
    using EImapMoveAmbiguous::EImapMoveAmbiguous;
};

// What a run reads just before a move goes out, kept with the queued move
// (TMailOperation::SentMark) so that a later run can prove where the message went: the
// target's UIDVALIDITY and UIDNEXT, and the message's RFC822.SIZE and Message-ID as the
// server has them. Message-IDs are not unique (a copy, a list's duplicate, a resent mail
// share one, and some mail has none): a move is settled only on the one message new to
// the target since the UIDNEXT read before the move, with that Message-ID and size.
struct TMoveMark {
    uint32_t Validity = 0;
    uint32_t Next = 0;
    uint64_t Size = 0;
    std::string MessageId;

    bool Valid() const { return Validity != 0 && Next != 0; }
};

std::string WriteMoveMark(const TMoveMark& AMark)
{
    return std::to_string(AMark.Validity) + " " + std::to_string(AMark.Next) + " " + std::to_string(AMark.Size) + "\n"
        + AMark.MessageId;
}

TMoveMark ReadMoveMark(std::string_view AText)
{
    TMoveMark mark;
    const size_t line = AText.find('\n');
    if (line == std::string_view::npos)
        return mark;
    std::string_view numbers = AText.substr(0, line);
    uint64_t values[3] = {0, 0, 0};
    for (uint64_t& value : values) {
        numbers = Core::Trim(numbers);
        auto [end, error] = std::from_chars(numbers.data(), numbers.data() + numbers.size(), value);
        if (error != std::errc())
            return {};
        numbers.remove_prefix(static_cast<size_t>(end - numbers.data()));
    }
    if (values[0] > UINT32_MAX || values[1] > UINT32_MAX)
        return {};
    mark.Validity = static_cast<uint32_t>(values[0]);
    mark.Next = static_cast<uint32_t>(values[1]);
    mark.Size = values[2];
    mark.MessageId = std::string(AText.substr(line + 1));
    return mark;
}

constexpr const char* MoveSubjectItems = "(UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID DATE)])";

// The Message-ID field of a fetched header section as the server has it, unfolded and
// trimmed; empty when the message has none.
std::string FetchedMessageId(const TImapFetchResponse& AItem)
{
    std::string header;
    for (const auto& section : AItem.Sections)
        header += section.Data;
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find('\n', at);
        if (end == std::string::npos)
            end = header.size();
        std::string_view line(header.data() + at, end - at);
        if (line.size() > 11 && Core::AsciiStartsWithIgnoreCase(line, "message-id:")) {
            std::string value(line.substr(11));
            // Folded lines continue with white space.
            size_t next = end + 1;
            while (next < header.size() && (header[next] == ' ' || header[next] == '\t')) {
                size_t more = header.find('\n', next);
                if (more == std::string::npos)
                    more = header.size();
                value += " " + std::string(header.data() + next, more - next);
                next = more + 1;
            }
            std::string clean;
            for (char c : value)
                if (c != '\r')
                    clean += c == '\t' ? ' ' : c;
            return Core::TrimCopy(clean);
        }
        at = end + 1;
    }
    return {};
}

std::string WithoutSpace(std::string AText)
{
    std::erase_if(AText, [](unsigned char AChar) { return std::isspace(AChar) != 0; });
    return AText;
}

// Whether the fetched AItem is the message a queued change was made on: the Message-ID it
// had then (or the store's row has), or for a message without one, none there either and
// the date the store's row keeps: its Date field as the import read it, or (a message
// without one, or a row whose dates were refreshed) its INTERNALDATE, which a copy or
// move keeps. A row naming another message's UID (a fault elsewhere) must not take that
// message's change.
bool FetchedIsTheMessage(TImapRunContext& ARun, const TMailOperation& AOperation, const TImapFetchResponse& AItem)
{
    TMailMessage row;
    const bool known = Core::IsEntityId(AOperation.MessageId) && ARun.Mails.TryGetMessage(AOperation.MessageId, row);
    std::string expected = WithoutSpace(AOperation.InternetMessageId);
    if (expected.empty() && known)
        expected = WithoutSpace(row.InternetMessageId);
    const std::string fetched = WithoutSpace(FetchedMessageId(AItem));
    if (!expected.empty())
        return fetched == expected;
    // A change queued without the message's Message-ID whose row is gone: the store
    // keeps nothing to tell the message by.
    if (!known)
        return true;
    if (!fetched.empty())
        return false;
    if (row.ReceivedUtc.MillisecondsSinceEpoch() <= 0)
        return true;
    const auto sameSecond = [&](Core::TDateTime ADate) {
        return ADate.MillisecondsSinceEpoch() > 0
            && ADate.MillisecondsSinceEpoch() / 1000 == row.ReceivedUtc.MillisecondsSinceEpoch() / 1000;
    };
    if (AItem.InternalDate && sameSecond(ParseImapInternalDate(*AItem.InternalDate)))
        return true;
    std::string header;
    for (const auto& section : AItem.Sections)
        header += section.Data;
    TImapParsedMessage parsed;
    return ParseImapMessage(header + "\r\n", parsed) && sameSecond(parsed.DateUtc);
}

// What one pass of the upload learnt of the messages under the UIDs its changes name, per
// mailbox and UIDVALIDITY: the fetched message, or none where the UID holds nothing.
// Filled by one UID FETCH for all the changes queued for a folder (see CheckQueuedUid).
struct TUidChecks {
    std::map<std::pair<std::string, uint32_t>, std::map<uint32_t, std::optional<TImapFetchResponse>>> Known;
};

// How the UID of a queued change holds its message.
enum TUidHolding { uhTheMessage, uhAnother, uhNothing, uhUnread };

// The UID AUid of the selected AMailbox (UIDVALIDITY AValidity) checked against the
// message AOperation was made on. A UID not checked yet in this pass is fetched together
// with every other UID the queue names in that folder.
TUidHolding CheckQueuedUid(TImapRunContext& ARun, TUidChecks& AChecks, const TMailOperation& AOperation,
    const std::string& AMailbox, uint32_t AValidity, uint32_t AUid)
{
    auto& known = AChecks.Known[{AMailbox, AValidity}];
    if (!known.count(AUid)) {
        std::vector<uint32_t> uids {AUid};
        for (const TMailOperation& queued : ARun.Mails.GetPendingOperations(ARun.Account.Id)) {
            if (queued.SourceFolderId != AOperation.SourceFolderId)
                continue;
            uint32_t uid = 0;
            const std::string_view text = Core::Trim(queued.MessageServerId);
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
            if (error == std::errc() && end == text.data() + text.size() && uid != 0 && !known.count(uid))
                uids.push_back(uid);
        }
        std::sort(uids.begin(), uids.end());
        uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
        std::vector<TImapFetchResponse> fetched;
        if (!ARun.Client.UidFetch(ImapUidSet(uids), MoveSubjectItems, fetched))
            return uhUnread;
        for (uint32_t uid : uids)
            known[uid] = std::nullopt;
        for (TImapFetchResponse& item : fetched)
            if (item.Uid && known.count(*item.Uid))
                known[*item.Uid] = std::move(item);
    }
    const std::optional<TImapFetchResponse>& item = known[AUid];
    if (!item)
        return uhNothing;
    return FetchedIsTheMessage(ARun, AOperation, *item) ? uhTheMessage : uhAnother;
}

constexpr const char* AmbiguousChange
    = "Unter der UID der Nachricht liegt auf dem Server eine andere; die Änderung wartet, bis der Ordner abgeglichen "
      "ist.";

// The message under AUid in the selected mailbox: false when the FETCH failed, APresent
// whether the mailbox still holds it.
bool FetchMoveSubject(TVelImapClient& AClient, const std::string& AUid, TImapFetchResponse& AItem, bool& APresent)
{
    std::vector<TImapFetchResponse> fetched;
    APresent = false;
    if (!AClient.UidFetch(AUid, MoveSubjectItems, fetched))
        return false;
    for (TImapFetchResponse& item : fetched)
        if (item.Uid && std::to_string(*item.Uid) == AUid) {
            AItem = std::move(item);
            APresent = true;
        }
    return true;
}

// How the target holds the moved message since the mark was read.
enum TMoveFinding { mfNone, mfOne, mfAmbiguous };

// The messages new to ATargetMailbox since AMark was read that have the marked size and
// Message-ID; AUid names the one when there is exactly one. Leaves the target selected.
TMoveFinding FindMovedCopy(TVelImapClient& AClient, const std::string& ATargetMailbox, const TMoveMark& AMark, std::string& AUid)
{
    AUid.clear();
    TImapMailboxInfo info;
    if (!AMark.Valid() || !AClient.SelectMailbox(ATargetMailbox, &info) || info.UidValidity != AMark.Validity)
        return mfAmbiguous;
    if (info.Exists == 0)
        return mfNone;
    std::vector<TImapFetchResponse> fetched;
    if (!AClient.UidFetch(std::to_string(AMark.Next) + ":*", MoveSubjectItems, fetched))
        return mfAmbiguous;
    int count = 0;
    for (const TImapFetchResponse& item : fetched) {
        // "n:*" names the highest UID also when it lies below n.
        if (!item.Uid || *item.Uid < AMark.Next || item.Rfc822Size.value_or(UINT64_MAX) != AMark.Size
            || FetchedMessageId(item) != AMark.MessageId)
            continue;
        ++count;
        AUid = std::to_string(*item.Uid);
    }
    if (count == 1)
        return mfOne;
    AUid.clear();
    return count == 0 ? mfNone : mfAmbiguous;
}

constexpr const char* AmbiguousMove
    = "Die verschobene Nachricht ist im Zielordner nicht eindeutig zu finden; ihre vorgemerkten Änderungen warten, bis "
      "sie sich zuordnen lässt.";

// After the server moved a message (or a later run proved it had): the local row, which
// the move already put into the target folder, takes the UID the message has there
// (AUid); its old UID names nothing or another message of the target, so keeping it would
// list the message twice once the target's next visit imports the new UID. A row whose new
// UID is not known leaves the store: the target's visit imports the message again. The
// changes queued behind the move name the message by its old UID: they follow it to the
// target, or go when its UID there is not known.
void FollowMovedMessage(TImapRunContext& ARun, const TMailOperation& AOperation, const std::string& AUid)
{
    const std::string oldUid = Core::TrimCopy(AOperation.MessageServerId);
    TMailMessage message;
    const bool stored = ARun.Mails.TryGetMessage(AOperation.MessageId, message) && Core::Trim(message.ServerId) == oldUid;
    const bool moved = stored && message.FolderId == AOperation.TargetFolderId;
    // The user moved the message on before this move went out: its row stands in the
    // target of a later move, with the UID of the folder it left first. It takes the UID
    // this move gave it, as that later move does (rebased below), so that the later move
    // finds it; kept, the old UID names another message of the last target, or none.
    // Without a later move the row is not the message's any more (a move back undid the
    // one queued) and is left to the visits.
    const auto movedOn = [&] {
        for (const TMailOperation& queued : ARun.Mails.GetPendingOperations(ARun.Account.Id))
            if (queued.Kind == Domain::mokMove && queued.Id != AOperation.Id && queued.MessageId == AOperation.MessageId
                && Core::Trim(queued.MessageServerId) == oldUid)
                return true;
        return false;
    };
    if (stored && !moved && movedOn()) {
        if (AUid.empty()) {
            DeleteCachedImapMessage(ARun.Mails, ARun.AttachmentRoot, message.Id);
        } else {
            message.ServerId = AUid;
            ARun.Mails.UpdateMessageSyncState(message);
        }
    }
    if (moved) {
        if (AUid.empty()) {
            DeleteCachedImapMessage(ARun.Mails, ARun.AttachmentRoot, message.Id);
        } else {
            // A visit of the target between the copy and this (a run whose expunge of the
            // source was refused went on) imported the copy as a row of its own: the moved
            // row, which the changes behind the move name, is the message there. A row whose
            // own move into the target still waits is another message: it carries the UID of
            // the folder it comes from, which may be this one's new UID by chance.
            std::set<Core::TEntityId> waiting;
            for (const TMailOperation& queued : ARun.Mails.GetPendingOperations(ARun.Account.Id))
                if (queued.Kind == Domain::mokMove && queued.Id != AOperation.Id && queued.TargetFolderId == AOperation.TargetFolderId)
                    waiting.insert(queued.MessageId);
            for (const TMailMessage& visited : ARun.Mails.GetMessageSyncStates(AOperation.TargetFolderId))
                if (visited.Id != message.Id && Core::Trim(visited.ServerId) == AUid && !waiting.count(visited.Id))
                    DeleteCachedImapMessage(ARun.Mails, ARun.AttachmentRoot, visited.Id);
            message.ServerId = AUid;
            ARun.Mails.UpdateMessageSyncState(message);
        }
    }
    ARun.Mails.RebaseQueuedOperations(AOperation.MessageId, AOperation.TargetFolderId, oldUid, AUid);
    TMailFolder target;
    ARun.MovedMessages.Add({AOperation.MessageId, AOperation.TargetFolderId, oldUid, AUid,
        TryFolder(ARun, AOperation.TargetFolderId, target) ? std::string() : Core::TrimCopy(AOperation.TextValue)});
}

// A move that cannot be proved: nothing destructive is applied to a message that may be
// another one. The local row leaves the store (the target's visit imports what the server
// has, each message once under its own UID), the move stays queued with its mark and a
// reason the user sees, and the changes queued behind it wait with it (see
// UploadPendingImapOperations); a later run settles it once the target proves it.
[[noreturn]] void HoldAmbiguousMove(TImapRunContext& ARun, const TMailOperation& AOperation)
{
    TMailMessage message;
    if (ARun.Mails.TryGetMessage(AOperation.MessageId, message) && message.FolderId == AOperation.TargetFolderId
        && Core::Trim(message.ServerId) == Core::Trim(AOperation.MessageServerId))
        DeleteCachedImapMessage(ARun.Mails, ARun.AttachmentRoot, message.Id);
    throw EImapMoveAmbiguous(AmbiguousMove);
}

// The move settled by what the target shows: the message followed to its copy there (or,
// with no copy, left to the folders' visits), or, where the target cannot tell, held.
void SettleMove(TImapRunContext& ARun, const TMailOperation& AOperation, TMoveFinding AFinding, const std::string& AFound)
{
    if (AFinding == mfAmbiguous)
        HoldAmbiguousMove(ARun, AOperation);
    // mfNone: removed by another client before or after the move.
    FollowMovedMessage(ARun, AOperation, AFinding == mfOne ? AFound : std::string());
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

bool IsMessageOperationKind(Domain::TMailOperationKind AKind)
{
    return AKind == Domain::mokSetRead || AKind == Domain::mokSetFlag || AKind == Domain::mokMove || AKind == Domain::mokDelete
        || AKind == Domain::mokSetCategories;
}

// Where another client put a message whose queued move finds its UID gone from the source:
// the one message of the whole account, in any listed mailbox, with the Message-ID the
// store knows for it, under a UID that no other row of the store and no change queued for
// another message names there. False when the message has no Message-ID, when no message
// or more than one has it (a twin, a list's duplicate: Message-IDs are not unique, and
// another message the store knows under that UID, or one whose own move out of there
// still waits, is not this one), or when a mailbox cannot be read: nothing proves where it
// went. Leaves some mailbox selected.
bool FindMessageMovedElsewhere(TImapRunContext& ARun, const TMailOperation& AOperation, std::string& AMailbox, std::string& AUid)
{
    AMailbox.clear();
    AUid.clear();
    const std::string messageId = Core::TrimCopy(AOperation.InternetMessageId);
    if (messageId.empty() || messageId.find('"') != std::string::npos || messageId.find('\\') != std::string::npos)
        return false;
    std::map<std::string, Core::TEntityId> folderOfMailbox;
    for (const TMailFolder& folder : ARun.Mails.GetFolders(ARun.Account.Id))
        if (!Core::Trim(folder.ServerId).empty())
            folderOfMailbox[Core::TrimCopy(folder.ServerId)] = folder.Id;
    const std::vector<TMailOperation> queued = ARun.Mails.GetPendingOperations(ARun.Account.Id);
    for (const std::string& mailbox : ARun.RemoteFolders) {
        TImapMailboxInfo info;
        std::vector<uint32_t> uids;
        if (!ARun.Client.ExamineMailbox(mailbox, &info) || !ARun.Client.UidSearchHeader("Message-ID", messageId, uids))
            return false;
        if (uids.empty())
            continue;
        if (uids.size() > 1 || !AUid.empty())
            return false;
        const std::string uid = std::to_string(uids.front());
        if (const auto folder = folderOfMailbox.find(mailbox); folder != folderOfMailbox.end()) {
            for (const TMailMessage& row : ARun.Mails.GetMessageSyncStates(folder->second))
                if (row.Id != AOperation.MessageId && Core::Trim(row.ServerId) == uid)
                    return false;
            for (const TMailOperation& other : queued)
                if (other.MessageId != AOperation.MessageId && other.SourceFolderId == folder->second
                    && Core::Trim(other.MessageServerId) == uid && IsMessageOperationKind(other.Kind))
                    return false;
        }
        AMailbox = mailbox;
        AUid = uid;
    }
    return !AUid.empty();
}

// The move of the message AUid of the selected AMailbox into ATargetMailbox. A move sent
// before (its mark kept) whose answer was lost, or whose run died, is settled by what the
// server proves: the source still holding the UID means not moved (by COPY: a copy new
// to the target since the mark, with the message's size and Message-ID, means copied, and
// only then the source goes); the source without it means moved when the target has
// exactly one such new copy, gone when it has none, and undecided otherwise.
bool ReplayMove(TImapRunContext& ARun, const TMailOperation& AOperation, const std::string& AMailbox,
    const std::string& ATargetMailbox, const std::string& AUid, bool AFollowed = false)
{
    const TMoveMark sent = ReadMoveMark(AOperation.SentMark);
    // A move tried by a run of a version that kept no mark.
    const bool triedUnmarked
        = AOperation.SentMark.empty() && AOperation.AttemptCount > 0 && Core::Trim(AOperation.LastError).empty();
    TImapFetchResponse subject;
    bool present = false;
    if (!FetchMoveSubject(ARun.Client, AUid, subject, present))
        return false;
    // The UID holds another message than the one the store knew under it (its Message-ID
    // differs): that one is not the user's to move, and this message is not there.
    // (without a Message-ID: another INTERNALDATE than the store's row keeps).
    if (present && !FetchedIsTheMessage(ARun, AOperation, subject))
        present = false;
    if (!present) {
        if (!sent.Valid() && !triedUnmarked) {
            // Never sent, and the message is no longer there: another client moved or
            // removed it. Found where it went, the user's move (made on the row the store
            // still had in the source) is carried out from there, or is done when it went
            // into the target; else the move goes, and the folders' visits show where the
            // message is.
            std::string mailbox;
            std::string uid;
            if (!AFollowed && FindMessageMovedElsewhere(ARun, AOperation, mailbox, uid)) {
                if (mailbox == ATargetMailbox) {
                    FollowMovedMessage(ARun, AOperation, uid);
                    return true;
                }
                if (!ARun.Client.SelectMailbox(mailbox))
                    return false;
                return ReplayMove(ARun, AOperation, mailbox, ATargetMailbox, uid, true);
            }
            FollowMovedMessage(ARun, AOperation, std::string());
            return true;
        }
        std::string found;
        SettleMove(ARun, AOperation, FindMovedCopy(ARun.Client, ATargetMailbox, sent, found), found);
        return true;
    }
    if (!ARun.Client.Supports("MOVE") && (sent.Valid() || triedUnmarked)) {
        // Copied, marked and expunged in three commands: the run that ended between them
        // may have left the copy in the target. Proved there, it is not copied again and
        // the original goes; refused or never sent, it is copied now.
        std::string found;
        const TMoveFinding finding = FindMovedCopy(ARun.Client, ATargetMailbox, sent, found);
        if (!ARun.Client.SelectMailbox(AMailbox))
            return false;
        if (finding == mfOne) {
            if (!ARun.Client.RemoveMessages(AUid))
                return false;
            FollowMovedMessage(ARun, AOperation, found);
            return true;
        }
        if (finding == mfAmbiguous && sent.Valid())
            HoldAmbiguousMove(ARun, AOperation);
        // The earlier attempt may have marked the original for removal; its copy would
        // carry the mark.
        ARun.Client.UidStore(AUid, isaRemove, imfDeleted);
    }
    // The target as it is before the move: a COPYUID is believed only with the target's
    // own UIDVALIDITY and a UID from its UIDNEXT on (RFC 4315 gives moved and copied
    // messages new UIDs), also in a target never visited before.
    TImapMailboxInfo before;
    if (!ARun.Client.ExamineMailbox(ATargetMailbox, &before) || !ARun.Client.SelectMailbox(AMailbox))
        return false;
    TMoveMark mark;
    mark.Validity = before.UidValidity;
    mark.Next = before.UidNext;
    mark.Size = subject.Rfc822Size.value_or(0);
    mark.MessageId = FetchedMessageId(subject);
    // Kept before the command goes out: a run that ends before the answer leaves the move
    // marked as one that may have been carried out (a later move of the message is queued
    // behind it). A change of the move the user made after the queue was read comes before
    // the mark, and the move does not go out, or after it, and sees it sent.
    if (!ARun.Mails.MarkOperationSentAsRead(AOperation, WriteMoveMark(mark)))
        throw EImapMoveChangedMeanwhile("changed while the run was busy");
    TImapCopyUid copied;
    try {
        // The MOVE, or without it the COPY, refused (NO, as over quota): the server did
        // nothing, and the move is one never sent again. Left marked, its retry would be
        // settled on a message new to the target with its size and Message-ID, such as
        // its twin moved there after it, and the original expunged.
        const bool oneCommand = ARun.Client.Supports("MOVE");
        if (!(oneCommand ? ARun.Client.UidMove(AUid, ATargetMailbox, &copied) : ARun.Client.UidCopy(AUid, ATargetMailbox, &copied))) {
            ARun.Mails.MarkOperationSent(AOperation.Id, std::string());
            return false;
        }
        if (!oneCommand && !ARun.Client.RemoveMessages(AUid))
            return false;
    } catch (const Core::EAbort&) {
        throw;
    } catch (const Core::Exception& AError) {
        throw EImapMoveUnanswered(AError.what());
    }
    const uint32_t copiedUid = copied.TargetOf(ParseUid(AUid));
    if (copiedUid != 0 && mark.Valid() && copied.UidValidity == mark.Validity && copiedUid >= mark.Next) {
        FollowMovedMessage(ARun, AOperation, std::to_string(copiedUid));
        return true;
    }
    std::string found;
    SettleMove(ARun, AOperation, FindMovedCopy(ARun.Client, ATargetMailbox, mark, found), found);
    return true;
}

// A read, flag or deletion for good whose UID does not hold its message (another message
// there, or none). A UID that holds nothing names no other message either (UIDs are not
// given twice under one UIDVALIDITY, RFC 9051 §2.3.1.1): there is nothing to change, as
// where the message went with another client's move or expunge. The store's row moved on
// to another UID of the folder (a full sync settled it): a read or flag follows it there,
// checked again. A UID that holds another message: a deletion whose Message-ID the
// mailbox no longer has has nothing to delete; else the change waits, and so do the
// message's later ones: it is never applied to a message that may be another one.
bool SettleUnmatchedChange(TImapRunContext& ARun, TUidChecks& AChecks, TMailOperation AOperation,
    const std::string& AMailbox, uint32_t AValidity, TUidHolding AHolding)
{
    if (AOperation.Kind == Domain::mokDelete) {
        const std::string messageId = Core::TrimCopy(AOperation.InternetMessageId);
        if (AHolding == uhNothing)
            return true;
        std::vector<uint32_t> uids;
        if (!messageId.empty() && messageId.find('"') == std::string::npos && messageId.find('\\') == std::string::npos
            && ARun.Client.UidSearchHeader("Message-ID", messageId, uids) && uids.empty())
            return true;
        throw EImapChangeAmbiguous(AmbiguousChange);
    }
    TMailMessage row;
    if (!ARun.Mails.TryGetMessage(AOperation.MessageId, row))
        return true;
    const std::string rowUid = Core::TrimCopy(row.ServerId);
    const std::string queuedUid = Core::TrimCopy(AOperation.MessageServerId);
    if (row.FolderId == AOperation.SourceFolderId && !rowUid.empty() && rowUid != queuedUid) {
        const uint32_t uid = ParseUid(rowUid);
        AOperation.MessageServerId = rowUid;
        if (CheckQueuedUid(ARun, AChecks, AOperation, AMailbox, AValidity, uid) == uhTheMessage) {
            ARun.Mails.RebaseQueuedOperations(AOperation.MessageId, AOperation.SourceFolderId, queuedUid, rowUid);
            const TImapMessageFlag flag = AOperation.Kind == Domain::mokSetRead ? imfSeen : imfFlagged;
            return ARun.Client.UidStore(rowUid, AOperation.BoolValue ? isaAdd : isaRemove, flag);
        }
    }
    if (AHolding == uhNothing)
        return true;
    throw EImapChangeAmbiguous(AmbiguousChange);
}

bool ReplayMessageOperation(TImapRunContext& ARun, TUidChecks& AChecks, const TMailOperation& AOperation)
{
    TMailFolder source;
    bool sourceExists = TryFolder(ARun, AOperation.SourceFolderId, source);
    // The text value names the mailbox of a folder the user removed meanwhile: the
    // source's, or for a move into that folder its target's.
    std::string mailbox = sourceExists ? Core::TrimCopy(source.ServerId)
                                       : MailboxOfRemovedFolder(ARun, Core::TrimCopy(AOperation.TextValue));
    if (mailbox.empty())
        throw Core::EInvalidOperation("Der IMAP-Quellordner ist nicht zugeordnet.");
    // A read, flag or deletion of a message whose folder the user removed, carried out
    // after that folder's deletion (a move into another removed folder made the move a
    // deletion later than it): the message went with its mailbox.
    if (!sourceExists && AOperation.Kind != Domain::mokMove && !Listed(ARun, mailbox))
        return true;
    TImapMailboxInfo info;
    if (!ARun.Client.SelectMailbox(mailbox, &info))
        throw Core::EInvalidOperation("Der IMAP-Quellordner konnte nicht geöffnet werden.");
    // A new UIDVALIDITY means the queued UID no longer names the message: the change is
    // dropped, and so is its barrier, so that the folder's new import shows the message
    // as the server has it. A moved message's row leaves the target, where the server
    // never gets it (its folder may have no mailbox to sync it away).
    if (sourceExists && UidValidityChanged(source.SyncToken, std::to_string(info.UidValidity))) {
        if (auto* rows = dynamic_cast<IMailSyncStateRows*>(&ARun.Mails); rows && !AOperation.MessageId.empty())
            rows->DropStateBarriers(source.Id, AOperation.MessageId);
        if (TMailMessage moved; AOperation.Kind == Domain::mokMove && ARun.Mails.TryGetMessage(AOperation.MessageId, moved)
            && moved.FolderId != source.Id)
            DeleteCachedImapMessage(ARun.Mails, ARun.AttachmentRoot, moved.Id);
        return true;
    }
    const std::string uid = std::to_string(ParseUid(AOperation.MessageServerId));
    // A change that acts on the message by its UID goes only where the UID still holds it.
    if (AOperation.Kind == Domain::mokSetRead || AOperation.Kind == Domain::mokSetFlag || AOperation.Kind == Domain::mokDelete) {
        const TUidHolding holding = CheckQueuedUid(ARun, AChecks, AOperation, mailbox, info.UidValidity, ParseUid(uid));
        if (holding == uhUnread)
            return false;
        if (holding != uhTheMessage)
            return SettleUnmatchedChange(ARun, AChecks, AOperation, mailbox, info.UidValidity, holding);
    }
    // The UID leaves the mailbox with a move or deletion: a later change naming it there
    // asks the server again.
    if (AOperation.Kind == Domain::mokMove || AOperation.Kind == Domain::mokDelete)
        AChecks.Known[{mailbox, info.UidValidity}].erase(ParseUid(uid));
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
        // A quick step may file a message into the folder it is in: nothing to move.
        if (targetMailbox == mailbox || (Core::AsciiEqualsIgnoreCase(mailbox, "INBOX") && Core::AsciiEqualsIgnoreCase(targetMailbox, "INBOX")))
            return true;
        return ReplayMove(ARun, AOperation, mailbox, targetMailbox, uid);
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

// Cyrus keeps a deleted mailbox (its delayed delete) under the mailbox's name and the second
// of the deletion, and refuses ("Mailbox already exists") a second deletion of one name
// within that second: another client's deletion, or this run's of a folder the user made
// again and deleted. A refused deletion is tried once more when a second has passed (the
// server's second then has changed too, whatever its clock says); one refused again stays
// queued, with the refusal for the user.
bool DeleteMailboxRetried(TImapRunContext& ARun, const std::string& AName)
{
    if (ARun.Client.DeleteMailbox(AName))
        return true;
    const auto refused = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - refused < std::chrono::milliseconds(1050)) {
        if (ARun.Cancelled())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return ARun.Client.DeleteMailbox(AName);
}

// The trash emptied as the user saw it: the folders below it go, and of its messages
// those it held then, by their UIDs under the UIDVALIDITY of then; what reached it later
// (a message deleted afterwards, whose move was carried out first) stays. A trash the
// server has no mailbox for held nothing there.
bool EmptyTrashAsListed(TImapRunContext& ARun, const std::string& AName, const TEmptiedTrash& AEmptied)
{
    if (Core::Trim(AName).empty() || !Listed(ARun, AName))
        return true;
    std::vector<std::string> children;
    for (const auto& listed : ARun.RemoteFolders)
        if (IsBelow(listed, AName, ARun.Separator))
            children.push_back(listed);
    std::sort(children.begin(), children.end(), [](const std::string& A, const std::string& B) { return A.size() > B.size(); });
    for (const std::string& child : children)
        if (!DeleteRemoteFolderTree(ARun, child, false))
            return false;
    std::vector<uint32_t> uids;
    for (const std::string& id : AEmptied.ServerIds) {
        uint32_t uid = 0;
        std::string_view text = Core::Trim(id);
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
        if (error == std::errc() && end == text.data() + text.size() && uid != 0)
            uids.push_back(uid);
    }
    if (uids.empty())
        return true;
    TImapMailboxInfo info;
    if (!ARun.Client.SelectMailbox(AName, &info))
        return false;
    // Another UIDVALIDITY: the UIDs of then name other messages, or none.
    if (UidValidityChanged(AEmptied.SyncToken, std::to_string(info.UidValidity)))
        return true;
    return ARun.Client.RemoveMessages(ImapUidSet(uids));
}

bool WithinAny(TImapRunContext& ARun, Core::TEntityId AFolder, const std::set<Core::TEntityId>& AFolders);

// True: complete; false: fail with AError.
bool ReplayOperation(TImapRunContext& ARun, TUidChecks& AChecks, const TMailOperation& AOperation, std::string& AError)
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
            if (!DeleteMailboxRetried(ARun, name)) {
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
        // The source by its folder: a rename carried out before the copy gave it its name now.
        TMailFolder source;
        const std::string from = TryFolder(ARun, AOperation.SourceFolderId, source) && !Core::Trim(source.ServerId).empty()
            ? Core::TrimCopy(source.ServerId)
            : AOperation.MessageServerId;
        const bool retried = !Core::Trim(AOperation.SentMark).empty();
        // A folder the user moved into the source from elsewhere after copying it is no
        // part of the copy, also where a rename queued before the copy has taken it there
        // already (a rename takes a folder to its name and place of now).
        std::vector<std::string> movedInLater;
        bool later = false;
        for (const TMailOperation& queued : ARun.Mails.GetPendingOperations(ARun.Account.Id)) {
            TMailFolder moved;
            const std::string before = Core::TrimCopy(queued.MessageServerId);
            if (queued.Id == AOperation.Id)
                later = true;
            else if (later && queued.Kind == Domain::mokMoveFolder && TryFolder(ARun, queued.MessageId, moved)
                && !Core::Trim(moved.ServerId).empty() && WithinAny(ARun, moved.Id, {AOperation.SourceFolderId})
                && !IsBelow(before, from, ARun.Separator) && !IsBelow(before, Core::TrimCopy(AOperation.MessageServerId), ARun.Separator))
                movedInLater.push_back(Core::TrimCopy(moved.ServerId));
        }
        ARun.Mails.MarkOperationSent(AOperation.Id, "copy");
        if (!CopyRemoteFolderTree(ARun, from, name, retried, movedInLater)) {
            AError = "Der IMAP-Server hat das Kopieren des Ordners abgelehnt.";
            return false;
        }
        target.ServerId = name;
        target.SyncToken = std::string(ImapFolderMarker);
        ARun.Mails.UpdateFolderSyncState(target);
        return true;
    }
    case Domain::mokDeleteFolder: {
        // Gone from the server's list with everything below it (a run whose answer was lost
        // deleted it, or another client did): nothing is left to delete.
        const std::string mailbox = DeletedFolderMailbox(AOperation, ARun.RemoteFolders);
        if (!Core::Trim(mailbox).empty() && !Listed(ARun, mailbox)
            && std::none_of(ARun.RemoteFolders.begin(), ARun.RemoteFolders.end(),
                [&](const std::string& AListed) { return IsBelow(AListed, mailbox, ARun.Separator); }))
            return true;
        if (!DeleteRemoteFolderTree(ARun, mailbox, false)) {
            AError = "Der IMAP-Server hat das Löschen des Ordners abgelehnt.";
            return false;
        }
        return true;
    }
    case Domain::mokEmptyTrash: {
        TMailFolder trash;
        if (!TryFolder(ARun, AOperation.SourceFolderId, trash))
            throw Core::EInvalidOperation("Der IMAP-Papierkorb ist lokal nicht vorhanden.");
        std::string name = RemoteNameForLocalFolder(trash, ARun.RemoteFolders, ARun.Separator, ARun.SpecialUseFolders);
        if (name.empty())
            name = AOperation.MessageServerId;
        const TEmptiedTrash emptied = ReadEmptiedTrash(AOperation.TextValue);
        if (emptied.Listed) {
            if (!EmptyTrashAsListed(ARun, name, emptied)) {
                AError = "Der IMAP-Server hat das Leeren des Papierkorbs abgelehnt.";
                return false;
            }
            return true;
        }
        if (!DeleteRemoteFolderTree(ARun, name, true)) {
            AError = "Der IMAP-Server hat das Leeren des Papierkorbs abgelehnt.";
            return false;
        }
        return true;
    }
    default:
        if (!ReplayMessageOperation(ARun, AChecks, AOperation)) {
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
    const auto waitsForItsCopy = [](const TMailMessage& AMessage) {
        return AMessage.SendState == Domain::mssSent && Core::Trim(AMessage.ServerId).empty()
            && !Core::Trim(AMessage.InternetMessageId).empty();
    };
    std::vector<TMailMessage> messages = ARun.Mails.GetMessages(sent.Id, "");
    std::string remote = RemoteNameForLocalFolder(sent, ARun.RemoteFolders, ARun.Separator, ARun.SpecialUseFolders);
    // A server that has no Sent mailbox yet (Cyrus starts with INBOX alone) gets one, with
    // its special use, as the other standard folders do when something must go there.
    if (remote.empty()) {
        if (std::none_of(messages.begin(), messages.end(), waitsForItsCopy))
            return;
        remote = EnsureRemoteFolderOf(ARun, sent);
    }
    if (remote.empty() || !ARun.Client.SelectMailbox(remote))
        return;
    for (TMailMessage& message : messages) {
        if (!waitsForItsCopy(message))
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
            || !DeleteMailboxRetried(ARun, child))
            return false;
        std::erase_if(ARun.RemoteFolders, [&](const std::string& AListed) { return AListed == child; });
        children.erase(longest);
    }
    if (!ARun.Client.SelectMailbox(AName) || !PurgeSelectedFolder(ARun))
        return false;
    if (AKeepFolder)
        return true;
    if (!ARun.Client.SelectMailbox("INBOX") || !DeleteMailboxRetried(ARun, AName))
        return false;
    std::erase_if(ARun.RemoteFolders, [&](const std::string& AListed) { return Core::AsciiEqualsIgnoreCase(AListed, AName); });
    return true;
}

bool CopyRemoteFolderTree(TImapRunContext& ARun, const std::string& ASource, const std::string& ATarget, bool ARetried,
    const std::vector<std::string>& ALeftOut)
{
    std::vector<std::string> names {ASource};
    for (const auto& listed : ARun.RemoteFolders)
        if (IsBelow(listed, ASource, ARun.Separator)
            && std::none_of(ALeftOut.begin(), ALeftOut.end(), [&](const std::string& AOut) {
                   return Core::AsciiEqualsIgnoreCase(listed, AOut) || IsBelow(listed, AOut, ARun.Separator);
               }))
            names.push_back(listed);
    std::stable_sort(names.begin(), names.end(),
        [](const std::string& A, const std::string& B) { return A.size() < B.size(); });
    for (const auto& name : names) {
        const std::string copy = ATarget + name.substr(ASource.size());
        const bool existed = Listed(ARun, copy);
        if (!EnsureRemoteFolder(ARun, copy))
            return false;
        // Tried before by a run that ended on its way: a mailbox of the copy that holds
        // messages got them by that run's COPY (one command, carried out whole or not at
        // all), and copying again would put every message there twice.
        if (ARetried && existed) {
            TImapMailboxInfo info;
            if (!ARun.Client.ExamineMailbox(copy, &info))
                return false;
            if (info.Exists > 0)
                continue;
        }
        if (!ARun.Client.SelectMailbox(name))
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
        if (serverId == ANewName) {
            // The visit under the new name starts again, but with the UIDVALIDITY of
            // before: its stored UIDs hold only under that one (RFC 9051 §2.3.1.1), and
            // where another client or the rename gave the mailbox a new one, the visit
            // and the changes queued for it must see that, not take the old rows' UIDs
            // for the messages that have those numbers now.
            const std::string_view token = folder.SyncToken;
            const std::string_view validity = token.substr(0, token.find('|'));
            const bool known = token.find('|') != std::string_view::npos && !validity.empty()
                && std::all_of(validity.begin(), validity.end(), [](char AChar) { return AChar >= '0' && AChar <= '9'; });
            folder.SyncToken = known ? std::string(validity) + "|" + std::string(ImapFolderMarker) : std::string(ImapFolderMarker);
        }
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

namespace {

// Whether AFolder is one of AFolders or lies below one of them.
bool WithinAny(TImapRunContext& ARun, Core::TEntityId AFolder, const std::set<Core::TEntityId>& AFolders)
{
    for (int depth = 0; depth < 64 && Core::IsEntityId(AFolder); ++depth) {
        if (AFolders.count(AFolder))
            return true;
        TMailFolder folder;
        if (!TryFolder(ARun, AFolder, folder))
            return false;
        AFolder = folder.ParentId;
    }
    return false;
}

}

void UploadPendingImapOperations(TImapRunContext& ARun)
{
    ARun.MovedMessages.Clear();
    // The messages whose change failed or whose move waits undecided in this pass: their
    // later changes wait with it (a copy the move left in its target would keep what they
    // change).
    std::set<Core::TEntityId> held;
    std::set<Core::TEntityId> copiesHeld; // the source folders of folder copies that failed
    // The sources and targets of moves that failed or wait undecided in this pass, and the
    // folders of other changes of messages that failed: a folder copy or deletion queued
    // after them would copy or delete what the server holds before the change (a message
    // deleted for good still there, a flag not set), not what the folder held when the user
    // copied or deleted it; it waits.
    std::set<Core::TEntityId> movesHeld;
    TUidChecks checks;
    for (TMailOperation operation : ARun.Mails.GetPendingOperations(ARun.Account.Id)) {
        if (ARun.Cancelled())
            return;
        // A change queued after a move this pass carried out: the store's copy was rebased
        // by the move (see FollowMovedMessage), this one follows it.
        if (!ARun.MovedMessages.Follow(operation))
            continue;
        if (!operation.MessageId.empty() && held.count(operation.MessageId) && IsMessageOperationKind(operation.Kind))
            continue;
        // A folder copy that failed copies later what its folder holds now: the changes of
        // its messages, the moves into it, and the folder's copies and deletion queued
        // behind it wait with it. A move that waits so holds its folders as a failed one
        // does, and the later changes of its message.
        if (!copiesHeld.empty()
            && ((IsMessageOperationKind(operation.Kind)
                    && (WithinAny(ARun, operation.SourceFolderId, copiesHeld)
                        || (operation.Kind == Domain::mokMove && WithinAny(ARun, operation.TargetFolderId, copiesHeld))))
                || ((operation.Kind == Domain::mokDeleteFolder || operation.Kind == Domain::mokCopyFolder)
                    && WithinAny(ARun, operation.Kind == Domain::mokCopyFolder ? operation.SourceFolderId : operation.MessageId, copiesHeld)))) {
            if (operation.Kind == Domain::mokMove) {
                held.insert(operation.MessageId);
                for (const Core::TEntityId& folder : {operation.SourceFolderId, operation.TargetFolderId})
                    if (Core::IsEntityId(folder))
                        movesHeld.insert(folder);
            }
            continue;
        }
        // A folder copied or deleted after a move out of it or into it that did not go
        // through: the copy would copy, the deletion destroy, what the user moved out.
        const Core::TEntityId changedFolder = operation.Kind == Domain::mokCopyFolder ? operation.SourceFolderId
            : operation.Kind == Domain::mokDeleteFolder                               ? operation.MessageId
                                                                                      : Core::TEntityId();
        if (Core::IsEntityId(changedFolder) && std::any_of(movesHeld.begin(), movesHeld.end(), [&](const Core::TEntityId& AFolder) {
                return WithinAny(ARun, AFolder, {changedFolder});
            })) {
            if (operation.Kind == Domain::mokCopyFolder)
                copiesHeld.insert(changedFolder);
            continue;
        }
        const auto holdMove = [&] {
            if (operation.Kind != Domain::mokMove)
                return;
            for (const Core::TEntityId& folder : {operation.SourceFolderId, operation.TargetFolderId})
                if (Core::IsEntityId(folder))
                    movesHeld.insert(folder);
        };
        std::string error;
        bool completed = false;
        try {
            completed = ReplayOperation(ARun, checks, operation, error);
        } catch (const Core::EAbort&) {
            throw;
        } catch (const EImapMoveUnanswered&) {
            holdMove();
            continue;
        } catch (const EImapMoveChangedMeanwhile&) {
            held.insert(operation.MessageId);
            holdMove();
            continue;
        } catch (const EImapMoveAmbiguous& AError) {
            held.insert(operation.MessageId);
            holdMove();
            error = AError.what();
        } catch (const Core::Exception& AError) {
            error = AError.what();
        }
        if (completed) {
            ARun.Mails.CompleteOperation(operation.Id);
        } else {
            ARun.Mails.FailOperation(operation.Id, error);
            if (operation.Kind == Domain::mokCopyFolder && Core::IsEntityId(operation.SourceFolderId))
                copiesHeld.insert(operation.SourceFolderId);
            // A failed change of a message holds the message's later ones too: they go in
            // the order the user made them. A move carried out ahead of a refused read
            // would take the read into its target under the UID it learnt there, and a
            // target whose stored UIDVALIDITY is older drops it as one queued before.
            if (IsMessageOperationKind(operation.Kind) && !operation.MessageId.empty())
                held.insert(operation.MessageId);
            holdMove();
            if (IsMessageOperationKind(operation.Kind) && operation.Kind != Domain::mokMove && Core::IsEntityId(operation.SourceFolderId))
                movesHeld.insert(operation.SourceFolderId);
        }
    }
}

}
