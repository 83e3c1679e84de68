/*
 * Runs the enabled mail rules over one message and passes the net result to the mail repository.
 * ProcessMessage tests each rule with Matches against a working copy, changes that copy, and
 * finally compares it with the state at entry to see which writes are needed. FolderOfKind turns a
 * folder kind into a folder of the message's account and throws when there is none, which ends the
 * run before the caller's record is touched. AssignCategory is the exception to the deferred
 * writing, as it goes straight to the repositories.
 */
#include "Application/Rules/RuleEngine.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Domain/TextCase.h"

#include <charconv>
#include <optional>

namespace Velmora::Application {

using Domain::TMailMessage;
using Domain::TMailRule;

namespace {

// Case-insensitive containment by Unicode lower-casing; an empty value or text never matches.
bool ContainsText(std::string_view AText, std::string_view AValue)
{
    if (AText.empty() || AValue.empty())
        return false;
    return Domain::LinguisticLowerCase(AText).find(Domain::LinguisticLowerCase(AValue)) != std::string::npos;
}

// Accepts one whole decimal number that fits int32_t: " 5 " gives 5, while "5x" stops before its
// end, "+5" does not parse and a too large number reports an error. All of these yield no value.
std::optional<int32_t> ParseKind(std::string_view AText)
{
    std::string_view text = Core::Trim(AText);
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}

TMailRuleEngine::TMailRuleEngine(std::shared_ptr<IRuleRepository> ARules, std::shared_ptr<ICategoryRepository> ACategories,
    std::shared_ptr<IMailRepository> AMails)
    : FRules(std::move(ARules))
    , FCategories(std::move(ACategories))
    , FMails(std::move(AMails))
{
    // Tests the members, since the parameters have been moved from and are empty by now.
    if (!FRules || !FCategories || !FMails)
        throw Core::EArgumentNilException("Rule engine dependencies must not be nil.");
}

bool TMailRuleEngine::Matches(const TMailRule& ARule, const TMailMessage& AMessage)
{
    const std::string& value = ARule.ConditionValue;
    switch (ARule.ConditionKind) {
    case Domain::rckAlways:
        return true;
    case Domain::rckFromContains:
        // The blank keeps address and name apart, so a value matches across the border only if it
        // contains that blank itself.
        return ContainsText(AMessage.FromAddress + " " + AMessage.FromName, value);
    case Domain::rckSubjectContains:
        return ContainsText(AMessage.Subject, value);
    case Domain::rckRecipientContains:
        return ContainsText(AMessage.ToAddresses + " " + AMessage.CcAddresses, value);
    case Domain::rckHasAttachments:
        return AMessage.HasAttachments;
    case Domain::rckBodyContains:
        return ContainsText(AMessage.BodyText + " " + AMessage.BodyHtml, value);
    case Domain::rckUnread:
        return !AMessage.IsRead;
    case Domain::rckFlagged:
        return AMessage.IsFlagged;
    case Domain::rckHighPriority:
        return AMessage.Priority == Domain::mpHigh;
    case Domain::rckMeetingRequest:
        return AMessage.MeetingKind == Domain::mmkRequest;
    case Domain::rckNoAttachments:
        return !AMessage.HasAttachments;
    }
    // Reached for a stored kind that has no case above; such a rule does not apply.
    return false;
}

Core::TEntityId TMailRuleEngine::FolderOfKind(const Core::TEntityId& AAccountId, int32_t AKind)
{
    // The kind stays a plain number so that one read from a rule's text can be compared as it is.
    // The first folder of the kind wins.
    for (const Domain::TMailFolder& folder : FMails->GetFolders(AAccountId))
        if (static_cast<int32_t>(folder.Kind) == AKind)
            return folder.Id;
    throw Core::EInvalidOperation(Core::FormatMessage("Der Zielordner %s wurde nicht gefunden.", {std::to_string(AKind)}));
}

void TMailRuleEngine::AssignCategory(const TMailMessage& AMessage, const Core::TEntityId& ACategoryId)
{
    // Must come before the names are read: the text is rebuilt from all categories the message now
    // has, joined like "A;B", so earlier ones are kept.
    FCategories->AssignToMessage(AMessage.Id, ACategoryId);
    std::string text;
    for (const Domain::TCategory& category : FCategories->GetMessageCategories(AMessage.Id)) {
        if (!text.empty())
            text += ';';
        text += category.Name;
    }
    FMails->SetCategories(AMessage.Id, text);
}

void TMailRuleEngine::ProcessMessage(TMailMessage& AMessage)
{
    // Comparing with the state at entry drops changes that cancel out: an unread message marked
    // read by one rule and unread by the next causes no write.
    const Core::TEntityId originalFolder = AMessage.FolderId;
    const bool originalRead = AMessage.IsRead;
    const bool originalFlagged = AMessage.IsFlagged;
    // A copy, so that an exception from FolderOfKind leaves AMessage as the caller passed it.
    TMailMessage working = AMessage;
    for (const TMailRule& rule : FRules->GetRules()) {
        if (!rule.IsEnabled || !Matches(rule, working))
            continue;
        switch (rule.ActionKind) {
        case Domain::rakMoveToFolder:
            if (std::optional<int32_t> kind = ParseKind(rule.ActionValue))
                working.FolderId = FolderOfKind(working.AccountId, *kind);
            break;
        case Domain::rakMarkRead:
            working.IsRead = true;
            break;
        case Domain::rakFlag:
            working.IsFlagged = true;
            break;
        case Domain::rakAssignCategory:
            if (Core::IsEntityId(Core::Trim(rule.ActionValue)))
                AssignCategory(working, std::string(Core::Trim(rule.ActionValue)));
            break;
        case Domain::rakDelete:
            // Deleting is a move to the account's mfkDeleted folder, so a later move rule can
            // still replace the target; the last one wins.
            working.FolderId = FolderOfKind(working.AccountId, Domain::mfkDeleted);
            break;
        case Domain::rakMarkUnread:
            working.IsRead = false;
            break;
        case Domain::rakClearFlag:
            working.IsFlagged = false;
            break;
        case Domain::rakArchive:
            working.FolderId = FolderOfKind(working.AccountId, Domain::mfkArchive);
            break;
        case Domain::rakJunk:
            working.FolderId = FolderOfKind(working.AccountId, Domain::mfkJunk);
            break;
        }
        // The breaks above leave only the switch, so a matching rule stops the run even if its
        // action had no effect, such as a move with an unreadable target.
        if (rule.StopProcessing)
            break;
    }
    AMessage.FolderId = working.FolderId;
    AMessage.IsRead = working.IsRead;
    AMessage.IsFlagged = working.IsFlagged;
    if (AMessage.IsRead != originalRead)
        FMails->SetReadState(AMessage.Id, AMessage.IsRead);
    if (AMessage.IsFlagged != originalFlagged)
        FMails->SetFlagState(AMessage.Id, AMessage.IsFlagged);
    if (AMessage.FolderId != originalFolder)
        FMails->MoveMessage(AMessage.Id, AMessage.FolderId);
}

}
