#include "Application/Conversations/ConversationService.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/TextCase.h"
#include "Domain/TextPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <optional>

namespace Velmora::Application {

using Domain::TMailFolder;
using Domain::TMailMessage;
using Domain::TTextPattern;

namespace {

constexpr const char* DeletedItemsMissing = "The deleted-items folder was not found.";
// A message's own text shorter than this is never taken as repeated.
constexpr size_t MinimumOwnTextLength = 24;

bool SameId(std::string_view ALeft, std::string_view ARight) { return Core::AsciiEqualsIgnoreCase(ALeft, ARight); }

// The expressions of the body reduction; the options are inline in each pattern.
struct TBodyPatterns {
    TTextPattern Blockquote {"conversation blockquote", "(?is)<blockquote\\b[^>]*>.*?</blockquote\\s*>", PCRE2_UTF};
    TTextPattern QuoteContainer {"conversation quote container",
        "(?is)<(?:blockquote|div)[^>]*(?:gmail_quote|type\\s*=\\s*[\"']cite[\"'])[^>]*>.*$", PCRE2_UTF};
    TTextPattern Style {"conversation style", "(?is)<style\\b[^>]*>.*?</style\\s*>", PCRE2_UTF};
    TTextPattern Script {"conversation script", "(?is)<script\\b[^>]*>.*?</script\\s*>", PCRE2_UTF};
    TTextPattern LineBreak {"conversation line break", "(?is)<br\\s*/?>|</p\\s*>|</div\\s*>", PCRE2_UTF};
    TTextPattern Tag {"conversation tag", "(?is)<[^>]+>", PCRE2_UTF};
    TTextPattern Nbsp {"conversation nbsp", "&nbsp;", PCRE2_UTF | PCRE2_CASELESS | PCRE2_LITERAL};
    TTextPattern Amp {"conversation amp", "&amp;", PCRE2_UTF | PCRE2_CASELESS | PCRE2_LITERAL};
    TTextPattern Lt {"conversation lt", "&lt;", PCRE2_UTF | PCRE2_CASELESS | PCRE2_LITERAL};
    TTextPattern Gt {"conversation gt", "&gt;", PCRE2_UTF | PCRE2_CASELESS | PCRE2_LITERAL};
    // The first header line of a quoted message and everything after it: keeping the
    // text before the match is removing the match through to the end.
    TTextPattern QuotedHeader {"conversation quoted header",
        "(?im)^\\s*(?:from|von|de|da|fra|sent|gesendet|envoy[e\xC3\xA9]|enviado|inviato|subject|betreff|objet|asunto|oggetto)"
        "\\s*:(?s:.*)",
        PCRE2_UTF};
    TTextPattern QuotedLine {"conversation quoted line", "(?m)^\\s*>.*$", PCRE2_UTF};
    TTextPattern Separator {"conversation separator",
        "(?im)^\\s*-{2,}\\s*(?:original message|urspr[u\xC3\xBC]ngliche nachricht|message d.origine|mensaje original|messaggio "
        "originale)\\s*-{2,}.*$",
        PCRE2_UTF};
    TTextPattern Blanks {"conversation blanks", "\\s+", PCRE2_UTF};
};

const TBodyPatterns& Patterns()
{
    static const TBodyPatterns patterns;
    return patterns;
}

}

TConversationService::TConversationService(std::shared_ptr<IMailRepository> AMails, std::shared_ptr<IOutlookFeatureRepository> AOutlook)
    : FMails(std::move(AMails))
    , FOutlook(std::move(AOutlook))
{
    if (!FMails || !FOutlook)
        throw Core::EArgumentNilException("Conversation-service dependencies must not be nil.");
}

TMailFolder TConversationService::DeletedItemsFolder(const Core::TEntityId& AAccountId)
{
    for (TMailFolder& folder : FMails->GetFolders(AAccountId))
        if (folder.Kind == Domain::mfkDeleted)
            return folder;
    return {};
}

void TConversationService::IgnoreConversation(const TMailMessage& AMessage)
{
    if (!Core::IsEntityId(AMessage.AccountId) || !Core::IsEntityId(AMessage.ConversationId))
        throw Core::EArgumentException("The selected message has no persistent conversation identity.");
    const TMailFolder deleted = DeletedItemsFolder(AMessage.AccountId);
    if (deleted.Id.empty())
        throw Core::EInvalidOperation(DeletedItemsMissing);
    FOutlook->SetConversationIgnored(AMessage.AccountId, AMessage.ConversationId, true);
    for (const TMailMessage& message : FMails->GetConversationMessages(AMessage.ConversationId))
        if (SameId(message.AccountId, AMessage.AccountId))
            FMails->MoveMessage(message.Id, deleted.Id);
}

void TConversationService::StopIgnoringConversation(const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId)
{
    FOutlook->SetConversationIgnored(AAccountId, AConversationId, false);
}

bool TConversationService::ApplyIgnoreToIncoming(TMailMessage& AMessage)
{
    if (!Core::IsEntityId(AMessage.ConversationId) || !FOutlook->IsConversationIgnored(AMessage.AccountId, AMessage.ConversationId))
        return false;
    const TMailFolder deleted = DeletedItemsFolder(AMessage.AccountId);
    if (deleted.Id.empty())
        return false;
    if (!SameId(AMessage.FolderId, deleted.Id)) {
        FMails->MoveMessage(AMessage.Id, deleted.Id);
        AMessage.FolderId = deleted.Id;
    }
    return true;
}

std::string TConversationService::ComparableBody(const TMailMessage& AMessage, bool AOwnBodyOnly)
{
    const TBodyPatterns& p = Patterns();
    std::string text = Core::SanitizeUtf8(Core::Trim(AMessage.BodyText).empty() ? AMessage.BodyHtml : AMessage.BodyText);
    if (AOwnBodyOnly)
        text = p.Blockquote.ReplaceAll(text, " ");
    text = p.QuoteContainer.ReplaceAll(text, " ");
    text = p.Style.ReplaceAll(text, " ");
    text = p.Script.ReplaceAll(text, " ");
    text = p.LineBreak.ReplaceAll(text, "\n");
    text = p.Tag.ReplaceAll(text, " ");
    text = p.Nbsp.ReplaceAll(text, " ");
    text = p.Amp.ReplaceAll(text, "&");
    text = p.Lt.ReplaceAll(text, "<");
    text = p.Gt.ReplaceAll(text, ">");
    if (AOwnBodyOnly) {
        text = p.QuotedHeader.ReplaceAll(text, " ");
        text = p.QuotedLine.ReplaceAll(text, " ");
        text = p.Separator.ReplaceAll(text, " ");
    }
    text = p.Blanks.ReplaceAll(text, " ");
    return Domain::LinguisticLowerCase(Core::Trim(text));
}

bool TConversationService::MayBeRemoved(const TMailMessage& AMessage)
{
    if (AMessage.IsFlagged || AMessage.HasReminder || AMessage.Priority == Domain::mpHigh)
        return false;
    if (!AMessage.HasAttachments)
        return true;
    for (const Domain::TMailAttachment& attachment : FMails->GetAttachments(AMessage.Id))
        if (!attachment.IsInline)
            return false;
    return true;
}

TConversationCleanupResult TConversationService::CleanupConversation(const TMailMessage& AMessage)
{
    TConversationCleanupResult result;
    if (!Core::IsEntityId(AMessage.ConversationId))
        return result;
    const TMailFolder deleted = DeletedItemsFolder(AMessage.AccountId);
    if (deleted.Id.empty())
        throw Core::EInvalidOperation(DeletedItemsMissing);

    // Only the selected message's account: another account's messages that happen to carry
    // the same conversation id must neither be moved into this account's Deleted Items nor
    // decide which of this account's messages are redundant.
    std::vector<TMailMessage> messages = FMails->GetConversationMessages(AMessage.ConversationId);
    std::erase_if(messages, [&](const TMailMessage& message) { return !SameId(message.AccountId, AMessage.AccountId); });
    std::sort(messages.begin(), messages.end(), [](const TMailMessage& a, const TMailMessage& b) {
        if (a.ReceivedUtc != b.ReceivedUtc)
            return a.ReceivedUtc < b.ReceivedUtc;
        return Core::AsciiCompareIgnoreCase(a.Id, b.Id) < 0;
    });
    result.ExaminedCount = static_cast<int32_t>(messages.size());
    if (messages.empty())
        return result;

    // The full comparable text of each later message is computed once, when first needed.
    std::vector<std::optional<std::string>> fullBodies(messages.size());
    for (size_t index = 0; index + 1 < messages.size(); ++index) {
        const std::string own = ComparableBody(messages[index], true);
        bool redundant = false;
        if (Core::CodePointCount(own) >= MinimumOwnTextLength && MayBeRemoved(messages[index]))
            for (size_t later = index + 1; later < messages.size() && !redundant; ++later) {
                if (!fullBodies[later])
                    fullBodies[later] = ComparableBody(messages[later], false);
                redundant = fullBodies[later]->find(own) != std::string::npos;
            }
        if (redundant) {
            FMails->MoveMessage(messages[index].Id, deleted.Id);
            ++result.RemovedCount;
        } else
            ++result.PreservedCount;
    }
    ++result.PreservedCount;
    return result;
}

}
