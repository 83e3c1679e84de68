/*
 * Decides whether a server copy from a Sent folder stands for a message already in the store, and
 * merges the two. Both ReconcileSentMessage overloads first ask Eligible, then hand Reconcile a
 * list of the account's Sent messages, read afresh in one and copied from TSentMessageCandidates
 * in the other. Reconcile tries the Message-ID first and falls back to LooksLikeSameSentMessage,
 * which compares normalized recipients, subject and sent time. The server copy itself is never
 * saved here: only its fields change, so the caller's save has to follow.
 */
#include "Infrastructure/Imap/SentMessageReconciliation.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"

#include <algorithm>
#include <cstdlib>

namespace Velmora::Infrastructure {

using Domain::TMailMessage;

namespace {

bool Blank(std::string_view AText)
{
    return Core::Trim(AText).empty();
}

// An account may have several folders of kind mfkSent; all of them count, in the order the
// repository lists them.
std::vector<Core::TEntityId> SentFolderIds(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId)
{
    std::vector<Core::TEntityId> ids;
    for (const auto& folder : ARepository.GetFolders(AAccountId))
        if (folder.Kind == Domain::mfkSent)
            ids.push_back(folder.Id);
    return ids;
}

// A malformed or empty id is in no list. Letter case is ignored here, while message ids elsewhere
// in this code are compared exactly.
bool ContainsId(const std::vector<Core::TEntityId>& AIds, std::string_view AId)
{
    if (!Core::IsEntityId(AId))
        return false;
    return std::any_of(AIds.begin(), AIds.end(), [&](const Core::TEntityId& id) { return Core::AsciiEqualsIgnoreCase(id, AId); });
}

// The algorithm over the candidates as they stand before this call. ADeleted receives
// the ids of the local duplicates it removed from the store.
bool Reconcile(Application::IMailRepository& ARepository, TMailMessage& AServerCopy,
    const std::vector<TMailMessage>& ACandidates, std::vector<Core::TEntityId>& ADeleted)
{
    // The attachments are looked up under the local id, so they are handed over before that
    // message is deleted. The id goes into ADeleted so that a cache can drop it too.
    auto removeDuplicate = [&](const TMailMessage& ALocal) {
        AdoptSentAttachments(ARepository, ALocal, AServerCopy);
        ARepository.DeleteCachedMessage(ALocal.Id);
        ADeleted.push_back(ALocal.Id);
    };
    // If the store already holds the server copy under its own id, it cannot take over another id;
    // local twins are deleted instead.
    bool stored = std::any_of(ACandidates.begin(), ACandidates.end(),
        [&](const TMailMessage& c) { return c.Id == AServerCopy.Id; });
    if (stored) {
        bool removed = false;
        // Every local twin with this Message-ID goes, not just the first. The test on Id keeps the
        // server copy's own stored row from being deleted as its own duplicate.
        for (const auto& candidate : ACandidates)
            if (candidate.Id != AServerCopy.Id && candidate.SendState == Domain::mssSent && Blank(candidate.ServerId)
                && SameInternetMessageId(candidate.InternetMessageId, AServerCopy.InternetMessageId)) {
                removeDuplicate(candidate);
                removed = true;
            }
        if (removed)
            return true;
        const TMailMessage* only = nullptr;
        int count = 0;
        // Without a Message-ID match only a single lookalike is removed. Two mails with the same
        // subject and recipients sent within minutes give a count of 2, and both stay, as nothing
        // tells which one is meant.
        for (const auto& candidate : ACandidates)
            if (candidate.Id != AServerCopy.Id && LooksLikeSameSentMessage(candidate, AServerCopy)) {
                only = &candidate;
                ++count;
            }
        if (count != 1)
            return false;
        removeDuplicate(*only);
        return true;
    }
    const TMailMessage* match = nullptr;
    std::string serverId = Core::TrimCopy(AServerCopy.ServerId);
    // The first match in list order wins. A candidate that already carries a different server id
    // is another message on the server, even with the same Message-ID, and is passed over.
    for (const auto& candidate : ACandidates) {
        if (candidate.SendState != Domain::mssSent
            || !SameInternetMessageId(candidate.InternetMessageId, AServerCopy.InternetMessageId))
            continue;
        std::string_view candidateServerId = Core::Trim(candidate.ServerId);
        if (candidateServerId.empty() || Core::AsciiEqualsIgnoreCase(candidateServerId, serverId)) {
            match = &candidate;
            break;
        }
    }
    // match may point at a lookalike while count is 2 or more; the return below keeps such a guess
    // from being used.
    if (!match) {
        int count = 0;
        for (const auto& candidate : ACandidates)
            if (LooksLikeSameSentMessage(candidate, AServerCopy)) {
                match = &candidate;
                ++count;
            }
        if (count != 1)
            return false;
    }
    // With the local id taken over, the caller's save lands on the local row instead of adding a
    // second one. The flag is only ever raised, so attachments known locally stay announced.
    AServerCopy.Id = match->Id;
    AServerCopy.HasAttachments = AServerCopy.HasAttachments || match->HasAttachments;
    return true;
}

// Steps 1 and 2: whether the server copy takes part at all.
bool Eligible(TMailMessage& AServerCopy, const std::function<bool()>& AIsSentFolder)
{
    if (Blank(AServerCopy.ServerId))
        return false;
    // The folder is looked up only when the state does not already say sent, which spares a
    // repository read. The new state stays on the server copy even if no local copy is found
    // later.
    if (AServerCopy.SendState != Domain::mssSent) {
        if (!AIsSentFolder())
            return false;
        AServerCopy.SendState = Domain::mssSent;
    }
    return true;
}

// Splits at ";" (after "," became ";"); a piece that starts with a double quote runs to
// the closing quote, a doubled quote standing for one, and what follows it up to the
// next ";" is a piece of its own.
std::vector<std::string> SplitRecipients(std::string_view AText)
{
    std::string text(AText);
    std::replace(text.begin(), text.end(), ',', ';');
    std::vector<std::string> pieces;
    size_t i = 0;
    const size_t n = text.size();
    // Running up to and including n gives text that is empty or ends in ";" one last empty piece:
    // "a;" yields "a" and "". NormalizeRecipientList drops the empty ones.
    while (i <= n) {
        size_t start = i;
        // Blanks are skipped only to see whether a quote comes first; an unquoted piece is still
        // cut from start, blanks included.
        while (i < n && Core::IsTrimmable(text[i]) && text[i] != ';')
            ++i;
        if (i < n && text[i] == '"') {
            std::string quoted;
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        quoted += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                quoted += text[i++];
            }
            pieces.push_back(quoted);
            size_t end = text.find(';', i);
            pieces.push_back(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
            if (end == std::string::npos)
                break;
            i = end + 1;
            continue;
        }
        size_t end = text.find(';', start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        i = end + 1;
    }
    return pieces;
}

}

TSentMessageCandidates::TSentMessageCandidates(Application::IMailRepository& ARepository)
    : FRepository(ARepository)
{
}

// Reads the account on first use and keeps even an empty result, so an account without sent mail
// is not read again. The right side is evaluated before the map entry is made, so a read that
// throws leaves no empty list behind. Forget and Remember change the returned list in place.
std::vector<TMailMessage>& TSentMessageCandidates::Candidates(const Core::TEntityId& AAccountId)
{
    auto found = FCandidates.find(AAccountId);
    if (found != FCandidates.end())
        return found->second;
    return FCandidates[AAccountId] = SentFolderMessages(FRepository, AAccountId);
}

bool TSentMessageCandidates::IsSentFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId)
{
    auto found = FSentFolders.find(AAccountId);
    if (found == FSentFolders.end())
        found = FSentFolders.emplace(AAccountId, SentFolderIds(FRepository, AAccountId)).first;
    return ContainsId(found->second, AFolderId);
}

// Only the message id is known, so the lists of all accounts read so far are searched.
void TSentMessageCandidates::Forget(const Core::TEntityId& AMessageId)
{
    for (auto& [account, candidates] : FCandidates)
        std::erase_if(candidates, [&](const TMailMessage& m) { return m.Id == AMessageId; });
}

void TSentMessageCandidates::Remember(const TMailMessage& AMessage)
{
    auto found = FCandidates.find(AMessage.AccountId);
    if (found == FCandidates.end())
        return; // read in full on first use
    auto& candidates = found->second;
    auto same = std::find_if(candidates.begin(), candidates.end(), [&](const TMailMessage& m) { return m.Id == AMessage.Id; });
    // Replacing in place keeps the list order, which decides between several Message-ID matches in
    // Reconcile.
    if (same != candidates.end()) {
        *same = AMessage;
        return;
    }
    if (!IsSentFolder(AMessage.AccountId, AMessage.FolderId))
        return;
    // After the last message of its folder, where a fresh read would list it.
    auto last = std::find_if(candidates.rbegin(), candidates.rend(),
        [&](const TMailMessage& m) { return m.FolderId == AMessage.FolderId; });
    // base() of the reverse iterator points just behind the element found: with a1, a2, b1 in the
    // list, a new message of folder a goes in before b1. A folder with no message yet goes to the
    // end.
    candidates.insert(last == candidates.rend() ? candidates.end() : last.base(), AMessage);
}

void TSentMessageCandidates::Invalidate()
{
    FCandidates.clear();
    FSentFolders.clear();
}

bool ReconcileSentMessage(Application::IMailRepository* ARepository, TMailMessage& AServerCopy)
{
    if (!ARepository)
        return false;
    if (!Eligible(AServerCopy, [&] { return IsSentFolder(*ARepository, AServerCopy.AccountId, AServerCopy.FolderId); }))
        return false;
    // Reads all Sent folders of the account on each call; for many messages the overload with
    // TSentMessageCandidates avoids this.
    std::vector<TMailMessage> candidates = SentFolderMessages(*ARepository, AServerCopy.AccountId);
    std::vector<Core::TEntityId> deleted;
    return Reconcile(*ARepository, AServerCopy, candidates, deleted);
}

bool ReconcileSentMessage(TSentMessageCandidates& ACandidates, TMailMessage& AServerCopy)
{
    if (!Eligible(AServerCopy, [&] { return ACandidates.IsSentFolder(AServerCopy.AccountId, AServerCopy.FolderId); }))
        return false;
    std::vector<Core::TEntityId> deleted;
    bool matched;
    {
        // The algorithm reads the state before the call; work on a copy of the list.
        std::vector<TMailMessage> candidates = ACandidates.Candidates(AServerCopy.AccountId);
        matched = Reconcile(ACandidates.Repository(), AServerCopy, candidates, deleted);
    }
    // Applied after Reconcile has finished with its copy. Remember then runs whether or not a
    // match was found, so the next server copy of the run is compared with this one as well; after
    // an id takeover it replaces the local entry.
    for (const auto& id : deleted)
        ACandidates.Forget(id);
    ACandidates.Remember(AServerCopy);
    return matched;
}

bool IsSentFolder(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId,
    const Core::TEntityId& AFolderId)
{
    return ContainsId(SentFolderIds(ARepository, AAccountId), AFolderId);
}

// Messages of one folder stay together in the result, the grouping that Remember preserves when it
// inserts.
std::vector<TMailMessage> SentFolderMessages(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId)
{
    std::vector<TMailMessage> messages;
    for (const auto& folderId : SentFolderIds(ARepository, AAccountId)) {
        auto states = ARepository.GetMessageSyncStates(folderId);
        messages.insert(messages.end(), std::make_move_iterator(states.begin()), std::make_move_iterator(states.end()));
    }
    return messages;
}

// Two blank ids are not the same: otherwise all messages without a Message-ID would match each
// other.
bool SameInternetMessageId(std::string_view A, std::string_view B)
{
    std::string_view a = Core::Trim(A);
    std::string_view b = Core::Trim(B);
    return !a.empty() && !b.empty() && Core::AsciiEqualsIgnoreCase(a, b);
}

// Brings a recipient list into a comparable form: the address inside the last angle brackets,
// without "mailto:", in lower case and sorted. "Bob <B>, mailto:A" becomes "a;b". Repeated entries
// are kept, so "a;a" differs from "a".
std::string NormalizeRecipientList(std::string_view AText)
{
    std::vector<std::string> pieces;
    for (const std::string& raw : SplitRecipients(AText)) {
        std::string piece = Core::TrimCopy(raw);
        size_t open = piece.rfind('<');
        size_t close = piece.rfind('>');
        if (open != std::string::npos && close != std::string::npos && open < close)
            piece = Core::TrimCopy(std::string_view(piece).substr(open + 1, close - open - 1));
        if (Core::AsciiStartsWithIgnoreCase(piece, "mailto:"))
            piece = Core::TrimCopy(std::string_view(piece).substr(7));
        piece = Core::AsciiLowerCase(piece);
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    }
    std::stable_sort(pieces.begin(), pieces.end(),
        [](const std::string& a, const std::string& b) { return Core::AsciiCompareIgnoreCase(a, b) < 0; });
    std::string out;
    for (const auto& piece : pieces) {
        if (!out.empty())
            out += ';';
        // A piece containing a quote is written quoted with its quotes doubled, the form
        // SplitRecipients reads back.
        if (piece.find('"') == std::string::npos) {
            out += piece;
            continue;
        }
        out += '"';
        for (char c : piece) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

bool SameRecipientList(std::string_view A, std::string_view B)
{
    return Core::AsciiEqualsIgnoreCase(NormalizeRecipientList(A), NormalizeRecipientList(B));
}

// The check when no Message-ID matches. It is not symmetric: the first argument must be a sent
// message without a server id. Bcc is not compared.
bool LooksLikeSameSentMessage(const TMailMessage& ALocalCopy, const TMailMessage& AServerCopy)
{
    if (ALocalCopy.AccountId != AServerCopy.AccountId)
        return false;
    if (ALocalCopy.SendState != Domain::mssSent || !Blank(ALocalCopy.ServerId))
        return false;
    if (!Core::AsciiEqualsIgnoreCase(Core::Trim(ALocalCopy.Subject), Core::Trim(AServerCopy.Subject)))
        return false;
    if (!SameRecipientList(ALocalCopy.ToAddresses, AServerCopy.ToAddresses)
        || !SameRecipientList(ALocalCopy.CcAddresses, AServerCopy.CcAddresses))
        return false;
    // An unset time of zero must not take part: two of them would differ by 0 seconds and pass as
    // equal.
    if (ALocalCopy.SentUtc.MillisecondsSinceEpoch() <= 0 || AServerCopy.SentUtc.MillisecondsSinceEpoch() <= 0)
        return false;
    // The difference counts in either direction and is cut to whole seconds: 600,999 ms gives 600
    // and passes, 601,000 ms gives 601 and does not.
    int64_t seconds = std::llabs(ALocalCopy.SentUtc.MillisecondsSince(AServerCopy.SentUtc)) / 1000;
    return seconds <= 600;
}

void AdoptSentAttachments(Application::IMailRepository& ARepository, const TMailMessage& ALocalCopy,
    TMailMessage& AServerCopy)
{
    std::vector<Domain::TMailAttachment> attachments = ARepository.GetAttachments(ALocalCopy.Id);
    if (ALocalCopy.HasAttachments || AServerCopy.HasAttachments || !attachments.empty())
        AServerCopy.HasAttachments = true;
    for (auto& attachment : attachments) {
        // The attachment keeps its own id and only changes its owner, so AServerCopy.Id must be
        // final before this call.
        attachment.MessageId = AServerCopy.Id;
        ARepository.SaveAttachment(attachment);
    }
}

}
