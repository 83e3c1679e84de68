/*
 * Creates new mails, replies and forwards as in-memory messages, and writes them to the mail
 * repository as drafts or outgoing mail. A reply starts as a new message, takes over recipients,
 * subject and thread ids from the original, and gets the original's text as a quote at once or in
 * a later step. On sending, a message moves to the outbox folder and is saved as preparing or as
 * queued. Two repair routines pick up what an earlier run left behind: messages stuck in
 * preparation, and attachment files outside the store. The recipient history is optional, filled
 * on first use from the Sent folders, and a failure in it does not undo queueing.
 */
#include "Application/Compose/ComposeService.h"

#include "Application/Compose/ComposeContent.h"
#include "Application/MessageIds.h"
#include "Core/Exceptions.h"
#include "Core/SafeFiles.h"
#include "Core/Utf8.h"
#include "Domain/MailText.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <memory>

namespace Velmora::Application {

namespace {

// The whole body of a new message, and the line above a quote where the user starts to type.
constexpr const char* EmptyFirstParagraph = "<p style=\"margin:0;line-height:1.18\"></p>";
// Counted in code points, and applied only to the plain-text quote of an HTML original.
constexpr size_t QuotedTextLimit = 600;

std::string HtmlEncode(std::string_view AText) { return Domain::EncodeHtmlText(AText); }

// Every tag ("<[^>]+>") replaced by a blank, in one pass.
std::string ReplaceTagsWithBlanks(std::string_view AHtml)
{
    // Copies the text between tags and resumes after each ">". "a<b>c" becomes "a c", so words
    // separated only by a tag do not run together.
    std::string out;
    out.reserve(AHtml.size());
    size_t at = 0;
    while (at < AHtml.size()) {
        size_t open = AHtml.find('<', at);
        if (open == std::string_view::npos) {
            out.append(AHtml.substr(at));
            break;
        }
        size_t close = AHtml.find('>', open + 1);
        // An empty "<>" is no tag under the pattern: its "<" is copied and the scan goes on right
        // behind it. A "<" with no ">" after it ends the scan, and the rest is kept as text.
        if (close == std::string_view::npos || close == open + 1) {
            out.append(AHtml.substr(at, open + 1 - at));
            at = open + 1;
            if (close == std::string_view::npos) {
                out.append(AHtml.substr(at));
                break;
            }
            continue;
        }
        out.append(AHtml.substr(at, open - at));
        out += ' ';
        at = close + 1;
    }
    return out;
}

bool StartsWithPrefix(std::string_view ASubject, std::initializer_list<std::string_view> APrefixes)
{
    for (std::string_view prefix : APrefixes)
        if (Core::AsciiStartsWithIgnoreCase(ASubject, prefix))
            return true;
    return false;
}

// The address of one recipient as typed: the text in angle brackets, else the whole.
std::string_view RecipientAddress(std::string_view ARecipient)
{
    // The last "<" counts, so a display name that itself contains one does not hide the address.
    // Without a closing ">" the rest of the text is taken.
    const size_t open = ARecipient.rfind('<');
    if (open != std::string_view::npos) {
        const size_t close = ARecipient.find('>', open);
        return Core::Trim(ARecipient.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
    }
    return Core::Trim(ARecipient);
}

// The recipients of an address list: separated by ";", or by "," after a complete
// address, never inside quotes or angle brackets.
std::vector<std::string_view> SplitRecipientList(std::string_view AList)
{
    std::vector<std::string_view> result;
    bool inQuotes = false;
    bool pieceHasAt = false;
    int brackets = 0;
    size_t start = 0;
    const auto endPiece = [&](size_t AEnd) {
        const std::string_view piece = Core::Trim(AList.substr(start, AEnd - start));
        // Blank pieces are dropped, so ";;" or a trailing ";" adds no recipient.
        if (!piece.empty())
            result.push_back(piece);
        start = AEnd + 1;
        pieceHasAt = false;
    };
    for (size_t i = 0; i < AList.size(); ++i) {
        const char c = AList[i];
        if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && c == '<')
            ++brackets;
        else if (!inQuotes && c == '>' && brackets > 0)
            --brackets;
        else if (!inQuotes && brackets == 0 && (c == ';' || (c == ',' && pieceHasAt))) {
            endPiece(i);
            continue;
        }
        if (c == '@')
            pieceHasAt = true;
    }
    // The last recipient has no separator after it. If the list ends in ";", the start equals the
    // size, which substr still accepts, and the piece is empty.
    endPiece(AList.size());
    return result;
}

std::string ToUtf8(const icu::UnicodeString& AText)
{
    std::string out;
    AText.toUTF8String(out);
    return out;
}

}

TComposeService::TComposeService(std::shared_ptr<IMailRepository> AMailRepository, std::shared_ptr<IRecipientHistoryRepository> ARecipientHistoryRepository)
    : FMailRepository(std::move(AMailRepository))
    , FRecipientHistoryRepository(std::move(ARecipientHistoryRepository))
{
    // Tests the member, because the argument has already been moved from. The history repository
    // may be null: suggestions are then empty and nothing is remembered.
    if (!FMailRepository)
        throw Core::EArgumentNilException("AMailRepository");
}

Domain::TMailFolder TComposeService::RequireFolder(const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind)
{
    Domain::TMailFolder folder;
    // A kind outside 0 to 8 is refused before the repository is asked, and ends in the same
    // exception as a folder that is not there.
    if (AKind < 0 || AKind > 8 || !FMailRepository->TryGetFolderByKind(AAccountId, AKind, folder))
        throw Core::EInvalidOperation(Core::FormatMessage("Required mail folder kind %s was not found.", {std::to_string(static_cast<int32_t>(AKind))}));
    return folder;
}

// Nothing is saved here; the message exists only in memory until SaveDraft or one of the sending
// methods. Throws if the account has no Drafts folder.
Domain::TMailMessage TComposeService::CreateNew(const Core::TEntityId& AAccountId)
{
    Domain::TMailMessage message;
    message.Id = Core::NewEntityId();
    // A new message opens its own conversation; CreateFrom replaces this id with the original's.
    message.ConversationId = Core::NewEntityId();
    message.AccountId = AAccountId;
    message.FolderId = RequireFolder(AAccountId, Domain::mfkDrafts).Id;
    message.BodyKind = Domain::mbkHtml;
    message.BodyHtml = EmptyFirstParagraph;
    message.Priority = Domain::mpNormal;
    message.SendState = Domain::mssDraft;
    message.IsRead = true;
    // If no account matches, the sender name and address are not filled in, and no error is
    // raised.
    for (const Domain::TMailAccount& account : FMailRepository->GetAccounts())
        if (account.Id == AAccountId) {
            message.FromName = account.DisplayName;
            message.FromAddress = account.EmailAddress;
            break;
        }
    return message;
}

// "AW:" and "RE:" count as reply prefixes beside the configured one, so they do not pile up: "RE:
// Plan" stays as it is, while "Plan" with the prefix "AW:" becomes "AW: Plan". A forward prefix is
// not recognised here, so "WG: Plan" becomes "AW: WG: Plan".
std::string TComposeService::ReplySubject(const std::string& ASubject, const std::string& APrefix)
{
    return StartsWithPrefix(ASubject, {"AW:", "RE:", APrefix}) ? ASubject : APrefix + " " + ASubject;
}

std::string TComposeService::ForwardSubject(const std::string& ASubject, const std::string& APrefix)
{
    return StartsWithPrefix(ASubject, {"WG:", "FW:", APrefix}) ? ASubject : APrefix + " " + ASubject;
}

// Gives the sent time as long date and short time in the given language and the computer's time
// zone. A message without a time yields an empty text, which makes both quote builders leave out
// the sent line.
std::string TComposeService::FormatQuoteTime(Core::TDateTime AUtc, const std::string& ALanguage)
{
    if (AUtc.IsNone())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = ALanguage.empty() ? icu::Locale::getDefault() : icu::Locale::forLanguageTag(ALanguage.c_str(), status);
    // An unusable language tag falls back to the default locale instead of failing the reply.
    if (U_FAILURE(status))
        locale = icu::Locale::getDefault();
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort, locale));
    if (!format)
        return AUtc.ToIso8601();
    // The formatter takes ownership of the time zone object, so it must not be deleted here.
    format->adoptTimeZone(icu::TimeZone::createDefault());
    icu::UnicodeString text;
    // ICU counts a UDate in milliseconds since 1970 UTC, so the value needs no scaling.
    format->format(static_cast<UDate>(AUtc.UnixMilliseconds()), text);
    return ToUtf8(text);
}

std::string TComposeService::BuildQuotedHtml(const Domain::TMailMessage& AOriginal, const std::string& ASentText,
                                             const TComposeQuoteLabels& ALabels)
{
    std::string content;
    std::string styles;
    if (AOriginal.BodyKind == Domain::mbkHtml) {
        content = ExtractTransportBody(AOriginal.BodyHtml);
        styles = ExtractHeadStyles(AOriginal.BodyHtml);
    } else {
        // The plain text is encoded first, so that "<" in it shows as a character and does not
        // start a tag; pre-wrap keeps its line breaks and still wraps long lines.
        content = "<pre style=\"font-family:Calibri,Arial,sans-serif;white-space:pre-wrap\">" + HtmlEncode(AOriginal.BodyText) + "</pre>";
    }
    // The original's styles go first inside the block, so they lie within the quote markers and
    // travel with the quote.
    std::string block = styles;
    block += "<div style=\"margin-top:16px;padding:10px 0 0 12px;border-top:1px solid #d9d9d9;border-left:2px solid #d9d9d9;color:#444\">";
    block += "<div style=\"margin:0 0 2px 0\"><strong>" + HtmlEncode(ALabels.From) + "</strong> "
        + HtmlEncode(AOriginal.FromName + " <" + AOriginal.FromAddress + ">") + "</div>";
    if (!ASentText.empty())
        block += "<div style=\"margin:0 0 2px 0\"><strong>" + HtmlEncode(ALabels.Sent) + "</strong> " + ASentText + "</div>";
    block += "<div style=\"margin:0 0 2px 0\"><strong>" + HtmlEncode(ALabels.To) + "</strong> " + HtmlEncode(AOriginal.ToAddresses) + "</div>";
    if (!Core::Trim(AOriginal.CcAddresses).empty())
        block += "<div style=\"margin:0 0 2px 0\"><strong>" + HtmlEncode(ALabels.Cc) + "</strong> " + HtmlEncode(AOriginal.CcAddresses) + "</div>";
    block += "<div style=\"margin:0 0 10px 0\"><strong>" + HtmlEncode(ALabels.Subject) + "</strong> " + HtmlEncode(AOriginal.Subject) + "</div>";
    // These inner markers enclose only the original's body, without the sender and subject lines
    // above it.
    block += std::string(QuotedBodyStartMarker) + content + std::string(QuotedBodyEndMarker) + "</div>";
    // The empty paragraph stays outside the quote markers, so text typed there is not part of the
    // quote.
    return EmptyFirstParagraph + WrapQuotedOriginal(block);
}

std::string TComposeService::BuildQuotedPlainText(const Domain::TMailMessage& AOriginal, const std::string& ASentText,
                                                  const TComposeQuoteLabels& ALabels)
{
    std::string text = AOriginal.BodyText;
    if (Core::Trim(text).empty())
        text = Domain::DecodeCharacterReferences(ReplaceTagsWithBlanks(AOriginal.BodyHtml));
    // Only HTML mail is normalised and shortened; a plain-text original is quoted in full. A text
    // of 700 code points is cut to its first 600, right-trimmed and followed by " ..." and the
    // label, while one of exactly 600 stays whole.
    if (AOriginal.BodyKind == Domain::mbkHtml) {
        text = NormalizeQuotedPlainText(text);
        if (Core::CodePointCount(text) > QuotedTextLimit) {
            text = std::string(Core::TrimRight(Core::LeftCodePoints(text, QuotedTextLimit)));
            text += " ...\r\n\r\n" + ALabels.Shortened;
        }
    }
    const std::string sentLine = ASentText.empty() ? std::string() : ALabels.Sent + " " + ASentText + "\r\n";
    const std::string ccLine
        = Core::Trim(AOriginal.CcAddresses).empty() ? std::string() : ALabels.Cc + " " + AOriginal.CcAddresses + "\r\n";
    return "\r\n\r\n" + std::string(32, '_') + "\r\n" + ALabels.From + " " + AOriginal.FromName + " <" + AOriginal.FromAddress + ">\r\n"
        + sentLine + ALabels.To + " " + AOriginal.ToAddresses + "\r\n" + ccLine + ALabels.Subject + " "
        + AOriginal.Subject + "\r\n\r\n" + text;
}

// Creates the message and writes its quote in one go. The overload with AQuote only describes the
// quote, so that the caller can run WriteQuote later.
Domain::TMailMessage TComposeService::CreateFrom(const Domain::TMailMessage& AOriginal, TComposeMode AMode, bool AIncludeOriginal,
    const std::vector<std::string>& AOwnAddresses)
{
    TComposeQuote quote;
    Domain::TMailMessage message = CreateFrom(AOriginal, AMode, AIncludeOriginal, AOwnAddresses, quote);
    WriteQuote(AOriginal, quote, message);
    return message;
}

void TComposeService::WriteQuote(const Domain::TMailMessage& AOriginal, const TComposeQuote& AQuote, Domain::TMailMessage& AMessage)
{
    if (!AQuote.Include)
        return;
    // Both bodies are replaced, not extended, so text already in the message is lost; the quote
    // has to be written before anything is typed. Without Include the message keeps the body it
    // has.
    AMessage.BodyHtml = BuildQuotedHtml(AOriginal, AQuote.SentText, AQuote.Labels);
    AMessage.BodyText = BuildQuotedPlainText(AOriginal, AQuote.SentText, AQuote.Labels);
}

// Fills recipients, subject and thread ids according to the mode, and hands out in AQuote what
// WriteQuote needs. The body is still the empty paragraph on return. A mode other than reply,
// reply all or forward gives a message without recipients or subject.
Domain::TMailMessage TComposeService::CreateFrom(const Domain::TMailMessage& AOriginal, TComposeMode AMode, bool AIncludeOriginal,
    const std::vector<std::string>& AOwnAddresses, TComposeQuote& AQuote)
{
    Domain::TMailMessage message = CreateNew(AOriginal.AccountId);
    message.ConversationId = AOriginal.ConversationId;
    const TComposeQuoteLabels labels = FQuoteLabelSource ? FQuoteLabelSource() : TComposeQuoteLabels{};
    // The account's own address joins the given ones. It is blank when the account was not found,
    // and WithoutAddresses ignores blank entries.
    std::vector<std::string> own = AOwnAddresses;
    own.push_back(message.FromAddress);
    // Works because WithoutAddresses returns its input unchanged when nothing was removed: any
    // difference means that the original came from one of the user's own addresses.
    const bool sentByUser = !Core::Trim(AOriginal.FromAddress).empty()
        && WithoutAddresses(AOriginal.FromAddress, own) != AOriginal.FromAddress;
    switch (AMode) {
    case cmReply:
        if (sentByUser) {
            // Answered to those it went to; a note to oneself stays one.
            message.ToAddresses = WithoutAddresses(AOriginal.ToAddresses, own);
            if (Core::Trim(message.ToAddresses).empty())
                message.ToAddresses = AOriginal.ToAddresses;
        } else {
            message.ToAddresses = AOriginal.FromAddress;
        }
        message.Subject = ReplySubject(AOriginal.Subject, labels.ReplyPrefix);
        break;
    case cmReplyAll: {
        if (sentByUser) {
            message.ToAddresses = AOriginal.ToAddresses;
            message.CcAddresses = AOriginal.CcAddresses;
        } else {
            // For a received mail the sender becomes To, and all other recipients move to Cc. From
            // ann, To "me; bob", Cc "carl" gives To "ann" and, once own addresses are out, Cc
            // "bob; carl".
            message.ToAddresses = AOriginal.FromAddress;
            message.CcAddresses = AOriginal.ToAddresses;
            if (!AOriginal.CcAddresses.empty())
                message.CcAddresses += (message.CcAddresses.empty() ? "" : "; ") + AOriginal.CcAddresses;
        }
        // The user does not answer to himself.
        const std::string to = message.ToAddresses;
        message.ToAddresses = WithoutAddresses(message.ToAddresses, own);
        message.CcAddresses = WithoutAddresses(message.CcAddresses, own);
        // Restores the recipients of a note to oneself, where removing own addresses has emptied
        // both lists. This needs the copy of To taken before the removal.
        if (sentByUser && Core::Trim(message.ToAddresses).empty() && Core::Trim(message.CcAddresses).empty())
            message.ToAddresses = to;
        message.Subject = ReplySubject(AOriginal.Subject, labels.ReplyPrefix);
        break;
    }
    case cmForward:
        message.Subject = ForwardSubject(AOriginal.Subject, labels.ForwardPrefix);
        break;
    default:
        break;
    }
    // The answer or forward stays in the original's thread.
    if (AMode == cmReply || AMode == cmReplyAll || AMode == cmForward) {
        // Empty when the original has no message id. In-Reply-To then stays empty too, as both
        // headers would have to name that id.
        message.References = ThreadReferences(AOriginal);
        // A forward keeps the references but is not marked as an answer to the original.
        if (AMode != cmForward && !message.References.empty())
            message.InReplyTo = Core::TrimCopy(AOriginal.InternetMessageId);
    }
    // Clears what an earlier call may have left in the caller's object; without a quote, Include
    // must not stay set.
    AQuote = {};
    // A forward carries the original even when AIncludeOriginal is false.
    if (AIncludeOriginal || AMode == cmForward) {
        AQuote.Include = true;
        AQuote.SentText = FormatQuoteTime(AOriginal.SentUtc, labels.Language);
        AQuote.Labels = labels;
    }
    return message;
}

std::string TComposeService::WithoutAddresses(const std::string& AList, const std::vector<std::string>& AAddresses)
{
    std::string kept;
    bool removed = false;
    for (std::string_view recipient : SplitRecipientList(AList)) {
        const std::string_view address = RecipientAddress(recipient);
        bool own = false;
        for (const std::string& candidate : AAddresses)
            if (!Core::Trim(candidate).empty() && Core::AsciiEqualsIgnoreCase(address, Core::Trim(candidate)))
                own = true;
        if (own) {
            removed = true;
            continue;
        }
        if (!kept.empty())
            kept += "; ";
        kept += recipient;
    }
    // An untouched list comes back byte for byte, with its own separators; CreateFrom relies on
    // this to recognise the user's own mail. Only a changed list is joined anew with "; ".
    return removed ? kept : AList;
}

// Appends the original's id to the chain it already carries, or to its In-Reply-To if it has no
// references. References "<a>", line break, "<b>" with the id "<c>" give "<a> <b> <c>".
std::string TComposeService::ThreadReferences(const Domain::TMailMessage& AOriginal)
{
    const std::string id = Core::TrimCopy(AOriginal.InternetMessageId);
    if (id.empty())
        return {};
    std::string earlier = Core::TrimCopy(AOriginal.References);
    if (earlier.empty())
        earlier = Core::TrimCopy(AOriginal.InReplyTo);
    // A header folded over lines is one line of ids here.
    std::string references;
    bool blank = false;
    for (char c : earlier) {
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (space) {
            blank = true;
            continue;
        }
        // A run of blanks or line breaks is written as one space, and only once another character
        // follows.
        if (blank && !references.empty())
            references += ' ';
        blank = false;
        references += c;
    }
    return references.empty() ? id : references + " " + id;
}

// The source is called anew for each reply or forward, so changed labels take effect at the next
// one. Without a source, default-constructed labels are used.
void TComposeService::SetQuoteLabelSource(std::function<TComposeQuoteLabels()> ASource) { FQuoteLabelSource = std::move(ASource); }

void TComposeService::EnsureRecipientHistorySeeded()
{
    // The flag spares later calls the repository query. It is set only at the end, so a seeding
    // that throws is tried again at the next call.
    if (FRecipientHistoryPrepared || !FRecipientHistoryRepository)
        return;
    if (!FRecipientHistoryRepository->IsSeeded()) {
        std::vector<Domain::TMailMessage> sent;
        for (const Domain::TMailAccount& account : FMailRepository->GetAccounts())
            for (const Domain::TMailFolder& folder : FMailRepository->GetFolders(account.Id)) {
                if (folder.Kind != Domain::mfkSent)
                    continue;
                int32_t total = 0;
                // One page of summaries is requested per Sent folder, not the whole folder, which
                // limits the work of the first lookup.
                std::vector<Domain::TMailMessage> page = FMailRepository->GetMessageSummaryPage(folder.Id, "", 0, 250, total, false, Domain::mmsReceived, true);
                sent.insert(sent.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
            }
        FRecipientHistoryRepository->RememberMessages(sent);
        // Marked only after the messages were remembered; marked earlier, a failure in between
        // would leave the history empty for good.
        FRecipientHistoryRepository->MarkSeeded();
    }
    FRecipientHistoryPrepared = true;
}

std::vector<TRecipientSuggestion> TComposeService::FindRecipientSuggestions(const std::string& APrefix, int32_t AMaximumCount)
{
    // A blank prefix returns before seeding, so an empty input field does not set off the reading
    // of the Sent folders.
    if (!FRecipientHistoryRepository || Core::Trim(APrefix).empty())
        return {};
    EnsureRecipientHistorySeeded();
    return FRecipientHistoryRepository->Search(APrefix, AMaximumCount);
}

void TComposeService::SaveDraft(Domain::TMailMessage& AMessage)
{
    // Set on each save, so a message that was already in the outbox returns to Drafts.
    AMessage.FolderId = RequireFolder(AMessage.AccountId, Domain::mfkDrafts).Id;
    AMessage.SendState = Domain::mssDraft;
    // Cut by code points, so no UTF-8 sequence is split. The sending methods do not renew the
    // preview.
    AMessage.Preview = std::string(Core::LeftCodePoints(AMessage.BodyText, 240));
    FMailRepository->SaveMessage(AMessage);
}

// The steps shared by both ways of sending. It changes the message but does not save it; the
// caller sets the state and saves.
void TComposeService::PrepareOutgoing(Domain::TMailMessage& AMessage)
{
    // To must be filled; Cc or Bcc alone is not enough.
    if (Core::Trim(AMessage.ToAddresses).empty())
        throw Core::EArgumentException("At least one recipient is required.");
    // Looked up before the first change, so a missing outbox throws while the message is still as
    // it was.
    Core::TEntityId outbox = RequireFolder(AMessage.AccountId, Domain::mfkOutbox).Id;
    // An existing id is kept, so a message that is first prepared and then queued goes out under
    // one id.
    if (Core::Trim(AMessage.InternetMessageId).empty())
        AMessage.InternetMessageId = NewInternetMessageId();
    AMessage.FolderId = outbox;
    AMessage.LastError.clear();
}

// Saves the message in the preparing state. If the program ends before QueueForSending follows,
// RecoverInterruptedSubmissions finds it by that state.
void TComposeService::PrepareForSending(Domain::TMailMessage& AMessage)
{
    PrepareOutgoing(AMessage);
    AMessage.SendState = Domain::mssPreparing;
    FMailRepository->SaveMessage(AMessage);
}

void TComposeService::QueueForSending(Domain::TMailMessage& AMessage)
{
    PrepareOutgoing(AMessage);
    AMessage.SendState = Domain::mssQueued;
    // Saved before the history is touched, and outside the try block: an error in saving reaches
    // the caller, an error in the history does not.
    FMailRepository->SaveMessage(AMessage);
    if (!FRecipientHistoryRepository)
        return;
    try {
        EnsureRecipientHistorySeeded();
        FRecipientHistoryRepository->Remember(AMessage.ToAddresses, AMessage.CcAddresses, AMessage.BccAddresses);
        FRecipientHistoryPrepared = true;
    } catch (...) {
        // The history is a convenience: the message stays queued whatever happens here.
    }
}

// Takes any message in the preparing state as interrupted. It therefore belongs at the start,
// before a new submission begins, or it would mark one still in progress as failed.
int32_t TComposeService::RecoverInterruptedSubmissions()
{
    int32_t count = 0;
    for (Domain::TMailMessage& message : FMailRepository->GetMessagesBySendState(Domain::mssPreparing)) {
        message.SendState = Domain::mssPreparationFailed;
        message.LastError = "Die Vorbereitung der Anhänge wurde beim letzten Programmende unterbrochen. Bitte öffnen und senden Sie die Nachricht erneut.";
        FMailRepository->SaveMessage(message);
        ++count;
    }
    return count;
}

// Brings attachment files lying outside the account's store into it and drops entries whose file
// is no longer usable. Returns the number of both together. Queued messages are not visited.
int32_t TComposeService::AdoptInterruptedAttachmentFiles(const TAttachmentFileSteps& ASteps)
{
    if (!ASteps.Root || !ASteps.Copy || !ASteps.ContentSize)
        throw Core::EArgumentNilException("ASteps");
    int32_t mended = 0;
    for (Domain::TMailSendState state : {Domain::mssDraft, Domain::mssPreparing, Domain::mssPreparationFailed})
        for (const Domain::TMailMessage& message : FMailRepository->GetMessagesBySendState(state)) {
            const std::string root = Core::TrimCopy(ASteps.Root(message.AccountId));
            // Without a store root there is nothing to compare with or copy to, so the message's
            // attachments are left alone.
            if (root.empty())
                continue;
            // Normalised as text only, without looking at the disk, so that "." and ".." do not
            // disturb the comparison below.
            const std::filesystem::path rootPath = std::filesystem::path(root).lexically_normal();
            for (Domain::TMailAttachment attachment : FMailRepository->GetAttachments(message.Id)) {
                const std::string local = Core::TrimCopy(attachment.LocalPath);
                if (local.empty())
                    continue;
                const std::filesystem::path path = std::filesystem::path(local).lexically_normal();
                // Compares whole path components, not characters: "/store/acc1" is a prefix of
                // "/store/acc1/m/f" but not of "/store/acc10/f".
                const auto [rootEnd, pathAt] = std::mismatch(rootPath.begin(), rootPath.end(), path.begin(), path.end());
                if (rootEnd == rootPath.end() && path.is_absolute())
                    continue; // the store's own file (of this message or, forwarded, of another)
                try {
                    std::error_code error;
                    // The link itself is examined, not its target, so a symbolic link counts as
                    // unusable, as does a missing file. The size is compared only when a positive
                    // one is recorded.
                    const bool usable = std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular
                        && (attachment.SizeBytes <= 0 || ASteps.ContentSize(path.string()) == attachment.SizeBytes);
                    if (!usable) {
                        // Only the entry is removed by this call; the message stays and can be
                        // opened without this attachment.
                        FMailRepository->DeleteAttachment(attachment.Id);
                        ++mended;
                        continue;
                    }
                    // Only the last component of the name is used: "docs/plan.pdf" gives
                    // "plan.pdf", and "docs/" gives an empty name, which the fallback replaces.
                    std::string name = std::filesystem::path(attachment.FileName).filename().string();
                    if (name.empty())
                        name = "anlage.bin";
                    // The attachment id in front keeps two attachments of the same name apart
                    // within the message's folder.
                    const std::string target = (rootPath / message.Id / (attachment.Id + "-" + name)).string();
                    if (int error = Core::CreatePrivateFolders((rootPath / message.Id).string()); error != 0)
                        throw std::system_error(error, std::generic_category());
                    // The copy comes before the entry is changed. If it throws, the entry still
                    // points to the old file and a later run can repeat the step.
                    ASteps.Copy(path.string(), target, true);
                    attachment.LocalPath = target;
                    FMailRepository->SaveAttachment(attachment);
                    ++mended;
                } catch (const std::exception&) {
                    // Left as it is; the next start tries again.
                }
            }
        }
    return mended;
}

}
