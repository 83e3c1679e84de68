/*
 * Applies a quick step to one mail message: changes go to the mail and category repositories, and
 * folder, read and flag state are mirrored into the caller's object. Both Execute overloads end in
 * the same small writers. The simple one switches on a single stored kind, while the advanced one
 * first turns its JSON into a list of actions and then runs that list in order. Folder kinds
 * become real folders of the message's own account through a lookup that throws when there is
 * none. Forwarding is only reported in the result, so the caller has to carry it out. Apart from
 * the four repositories the service holds no state.
 */
#include "Application/QuickSteps/QuickStepService.h"

#include "Application/SearchFolders/SearchFolderQuery.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace Velmora::Application {

namespace {

const char* const FolderNotFound = "Der QuickStep-Zielordner wurde nicht gefunden.";

// Returns an owned string, so a temporary may be passed in, as MemberText does; a view into it
// would dangle after the call.
std::string Trimmed(std::string_view AText)
{
    return std::string(Core::Trim(AText));
}

// Both sides go through the same folding, so category names and shortcuts follow one rule of
// equality in the check and in the later lookup.
bool SameTextIgnoringCase(std::string_view ALeft, std::string_view ARight)
{
    return FoldSearchText(ALeft) == FoldSearchText(ARight);
}

enum TActionKind { akMove, akArchive, akDelete, akMarkRead, akMarkUnread, akFlag, akClearFlag, akCategorize, akForward };

// One parsed action of an advanced quick step. FolderKind counts only for akMove and Text only for
// akCategorize and akForward; the other kinds leave them at their defaults.
struct TAction {
    TActionKind Kind = akMove;
    Domain::TMailFolderKind FolderKind = Domain::mfkInbox;
    std::string Text; // category name or forward recipient, trimmed
};

// A missing member, one that is not a string and a blank one all give "", so callers need a single
// empty() test to reject the three.
std::string MemberText(const nlohmann::json& AObject, const char* AName)
{
    auto it = AObject.find(AName);
    return it != AObject.end() && it->is_string() ? Trimmed(it->get<std::string>()) : std::string();
}

}

TQuickStepService::TQuickStepService(std::shared_ptr<IQuickStepRepository> AQuickSteps,
    std::shared_ptr<ICategoryRepository> ACategories, std::shared_ptr<IMailRepository> AMails,
    std::shared_ptr<IOutlookFeatureRepository> AOutlook)
    : FCategories(std::move(ACategories))
    , FMails(std::move(AMails))
    , FOutlook(std::move(AOutlook))
    , FQuickSteps(std::move(AQuickSteps))
{
    // Tests the members, not the parameters: the parameters have been moved from by now and would
    // be null. FOutlook is left out because it may be null.
    if (!FQuickSteps || !FCategories || !FMails)
        throw Core::EArgumentNilException("QuickStep dependencies must not be nil.");
}

std::vector<Domain::TQuickStep> TQuickStepService::GetQuickSteps()
{
    return FQuickSteps->GetQuickSteps();
}

std::vector<Domain::TOutlookQuickStep> TQuickStepService::GetAdvancedQuickSteps(const Core::TEntityId& AAccountId)
{
    // Without the repository the list is empty, so a shortcut lookup just finds nothing instead of
    // failing.
    return FOutlook ? FOutlook->GetQuickSteps(AAccountId) : std::vector<Domain::TOutlookQuickStep> {};
}

// Splits at '+', then classifies each part by its word and not by its place. " strg + Umschalt+3"
// gives the parts " strg ", " Umschalt" and "3", and the result "Ctrl+Shift+3". AText and
// ACanonical must be different strings, since the output is cleared before the input is read.
bool TQuickStepService::TryNormalizeShortcut(const std::string& AText, std::string& ACanonical)
{
    ACanonical.clear();
    if (Trimmed(AText).empty())
        return true;
    std::vector<std::string> parts;
    size_t start = 0;
    // The last part has no '+' behind it, so its end is the text size; start then becomes size + 1
    // and ends the loop. With <= a text ending in '+' gets one more round, which adds nothing.
    while (start <= AText.size()) {
        size_t end = AText.find('+', start);
        if (end == std::string::npos)
            end = AText.size();
        if (end > start)
            parts.push_back(AText.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() != 3)
        return false;
    bool ctrl = false, shift = false;
    char key = 0;
    for (const auto& raw : parts) {
        const std::string part = Core::AsciiLowerCase(Trimmed(raw));
        if (part == "ctrl" || part == "control" || part == "strg")
            ctrl = true;
        else if (part == "shift" || part == "umschalt")
            shift = true;
        else if (part.size() == 1 && part[0] >= '1' && part[0] <= '9' && key == 0)
            key = part[0];
        else
            return false;
    }
    // Three accepted parts may still repeat a modifier: "Ctrl+Strg+1" passes the loop but leaves
    // shift false.
    if (!ctrl || !shift || key == 0)
        return false;
    ACanonical = std::string("Ctrl+Shift+") + key;
    return true;
}

bool TQuickStepService::TryGetAdvancedQuickStepByShortcut(const Core::TEntityId& AAccountId, int32_t AKey, bool ACtrl,
    bool AShift, bool AAlt, Domain::TOutlookQuickStep& AQuickStep)
{
    AQuickStep = {};
    // Decided before the repository is asked, so ordinary key presses cost no read. The range
    // check also makes the cast to char below lossless.
    if (!ACtrl || !AShift || AAlt || AKey < '1' || AKey > '9')
        return false;
    const std::string shortcut = std::string("Ctrl+Shift+") + static_cast<char>(AKey);
    for (const auto& step : GetAdvancedQuickSteps(AAccountId)) {
        // The stored text is compared as a whole and not normalized here, so it is expected in the
        // spelling TryNormalizeShortcut gives. Key code 51 is '3' and looks for "Ctrl+Shift+3";
        // the first step that matches wins.
        if (SameTextIgnoringCase(step.Shortcut, shortcut)) {
            AQuickStep = step;
            return true;
        }
    }
    return false;
}

// Takes the first folder of that kind and returns a copy, as the list lives only during the loop.
// Throws instead of giving an empty folder, so callers use the result unchecked.
Domain::TMailFolder TQuickStepService::FindFolderByKind(const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind)
{
    for (auto& folder : FMails->GetFolders(AAccountId))
        if (folder.Kind == AKind)
            return folder;
    throw Core::EInvalidOperation(FolderNotFound);
}

// Rebuilds the message's category text from its assignments, for example "Blau;Rot" for two of
// them and "" for none. Call it after the assignment has been written, or the text misses the new
// category.
void TQuickStepService::RefreshCategoryText(const Core::TEntityId& AMessageId)
{
    std::string text;
    for (const auto& category : FCategories->GetMessageCategories(AMessageId)) {
        if (!text.empty())
            text += ';';
        text += category.Name;
    }
    FMails->SetCategories(AMessageId, text);
}

void TQuickStepService::MoveTo(Domain::TMailMessage& AMessage, const Domain::TMailFolder& AFolder)
{
    AMessage.FolderId = AFolder.Id;
    FMails->MoveMessage(AMessage.Id, AFolder.Id);
}

void TQuickStepService::SetRead(Domain::TMailMessage& AMessage, bool AIsRead)
{
    // The store comes first: if it throws, AMessage keeps its old state. SetFlag keeps the same
    // order.
    FMails->SetReadState(AMessage.Id, AIsRead);
    AMessage.IsRead = AIsRead;
}

void TQuickStepService::SetFlag(Domain::TMailMessage& AMessage, bool AIsFlagged)
{
    FMails->SetFlagState(AMessage.Id, AIsFlagged);
    AMessage.IsFlagged = AIsFlagged;
}

void TQuickStepService::AssignCategory(Domain::TMailMessage& AMessage, const Core::TEntityId& ACategoryId)
{
    FCategories->AssignToMessage(AMessage.Id, ACategoryId);
    RefreshCategoryText(AMessage.Id);
}

TQuickStepExecution TQuickStepService::Execute(const Domain::TQuickStep& AQuickStep, Domain::TMailMessage& AMessage)
{
    using namespace Domain;
    TQuickStepExecution result;
    const bool hasCategory = Core::IsEntityId(AQuickStep.CategoryId);
    switch (AQuickStep.ActionKind) {
    case qsaMove:
        MoveTo(AMessage, FindFolderByKind(AMessage.AccountId, AQuickStep.TargetFolderKind));
        break;
    case qsaCategorize:
        // Without a valid category id the step does nothing and raises no error.
        if (hasCategory)
            AssignCategory(AMessage, AQuickStep.CategoryId);
        break;
    case qsaMarkRead:
    case qsaMarkUnread:
        SetRead(AMessage, AQuickStep.ActionKind == qsaMarkRead);
        break;
    case qsaFlag:
    case qsaClearFlag:
        SetFlag(AMessage, AQuickStep.ActionKind == qsaFlag);
        break;
    case qsaMoveAndMarkRead: {
        // The folder is looked up before the first write, so a missing one throws while the
        // message is still unread and in its place.
        const auto folder = FindFolderByKind(AMessage.AccountId, AQuickStep.TargetFolderKind);
        SetRead(AMessage, true);
        MoveTo(AMessage, folder);
        break;
    }
    case qsaForward:
        result.RequiresForward = true;
        result.ForwardTo = AQuickStep.ForwardTo;
        break;
    case qsaArchive:
        MoveTo(AMessage, FindFolderByKind(AMessage.AccountId, mfkArchive));
        break;
    case qsaDelete:
        MoveTo(AMessage, FindFolderByKind(AMessage.AccountId, mfkDeleted));
        break;
    case qsaMoveAndCategorize:
    case qsaMoveCategorizeAndMarkRead:
        // A missing category id skips just the assignment; marking as read and moving still take
        // place.
        if (hasCategory)
            AssignCategory(AMessage, AQuickStep.CategoryId);
        if (AQuickStep.ActionKind == qsaMoveCategorizeAndMarkRead)
            SetRead(AMessage, true);
        MoveTo(AMessage, FindFolderByKind(AMessage.AccountId, AQuickStep.TargetFolderKind));
        break;
    }
    return result;
}

TQuickStepExecution TQuickStepService::Execute(const Domain::TOutlookQuickStep& AQuickStep, Domain::TMailMessage& AMessage)
{
    using namespace Domain;
    // With exceptions turned off, malformed text gives a discarded value. That is no array either,
    // so broken JSON and a wrong top-level type end in the same error.
    const auto document = nlohmann::json::parse(AQuickStep.ActionsJson, nullptr, false);
    if (!document.is_array())
        throw Core::EConvertError("Ein mehrstufiger QuickStep benötigt ein JSON-Array mit Aktionen.");
    if (document.empty())
        throw Core::EInvalidOperation("Der QuickStep enthält keine Aktionen.");

    // The words must be lower case, because the type read from the JSON is lowered before it is
    // compared.
    static const std::pair<std::string_view, TActionKind> Types[] = {{"move", akMove}, {"archive", akArchive},
        {"delete", akDelete}, {"markread", akMarkRead}, {"markunread", akMarkUnread}, {"flag", akFlag},
        {"clearflag", akClearFlag}, {"categorize", akCategorize}, {"forward", akForward}};

    // Validation: every action is read and checked before the first one is written.
    std::vector<TAction> actions;
    // Read at most once, and only if some action categorizes. The second pass searches this same
    // list, so a name found by the check is found again there.
    std::vector<TCategory> categories;
    bool categoriesRead = false;
    int n = 0;
    // In [{"type":"MarkRead"},{"type":"move","folderKind":9}] the second action throws with number
    // 2, and the message has not been marked read, since the first is merely queued.
    for (const auto& element : document) {
        ++n;
        const std::string number = std::to_string(n);
        if (!element.is_object())
            throw Core::EConvertError(Core::FormatMessage("QuickStep-Aktion %s ist kein JSON-Objekt.", {number}));
        // A missing type becomes "", matches no word and is reported as unsupported.
        const std::string type = Core::AsciiLowerCase(MemberText(element, "type"));
        TAction action;
        bool known = false;
        for (const auto& [word, kind] : Types)
            if (type == word) {
                action.Kind = kind;
                known = true;
            }
        if (!known)
            throw Core::ENotSupportedException(
                Core::FormatMessage("QuickStep-Aktion \u201E%s\u201C wird nicht unterstützt.", {type}));
        if (action.Kind == akMove) {
            auto it = element.find("folderKind");
            // The order matters: the iterator is tested before it is used and the number type
            // before the value is read. The limits 0 and 8 keep the cast below to the accepted
            // folder kinds.
            if (it == element.end() || !it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 8)
                throw Core::EArgumentOutOfRangeException(
                    Core::FormatMessage("QuickStep-Aktion %s enthält keinen gültigen Zielordnertyp.", {number}));
            action.FolderKind = static_cast<TMailFolderKind>(it->get<int64_t>());
            // Called for its exception alone; the folder is looked up again when the action runs.
            FindFolderByKind(AMessage.AccountId, action.FolderKind);
        } else if (action.Kind == akCategorize) {
            action.Text = MemberText(element, "category");
            if (action.Text.empty())
                throw Core::EArgumentException(
                    Core::FormatMessage("QuickStep-Aktion %s enthält keine Kategorie.", {number}));
            if (!categoriesRead) {
                categories = FCategories->GetCategories();
                categoriesRead = true;
            }
            bool found = false;
            for (const auto& category : categories)
                found = found || SameTextIgnoringCase(category.Name, action.Text);
            if (!found)
                throw Core::EInvalidOperation(
                    Core::FormatMessage("QuickStep-Kategorie \u201E%s\u201C wurde nicht gefunden.", {action.Text}));
        } else if (action.Kind == akForward) {
            action.Text = MemberText(element, "to");
            if (action.Text.empty())
                throw Core::EArgumentException(
                    Core::FormatMessage("QuickStep-Aktion %s enthält keinen Weiterleitungsempfänger.", {number}));
        }
        actions.push_back(std::move(action));
    }

    TQuickStepExecution result;
    // Runs in the order of the array, so with two moves the message ends in the folder of the
    // later one.
    for (const auto& action : actions) {
        switch (action.Kind) {
        case akMove:
            MoveTo(AMessage, FindFolderByKind(AMessage.AccountId, action.FolderKind));
            break;
        case akArchive:
            MoveTo(AMessage, FindFolderByKind(AMessage.AccountId, mfkArchive));
            break;
        case akDelete:
            MoveTo(AMessage, FindFolderByKind(AMessage.AccountId, mfkDeleted));
            break;
        case akMarkRead:
        case akMarkUnread:
            SetRead(AMessage, action.Kind == akMarkRead);
            break;
        case akFlag:
        case akClearFlag:
            SetFlag(AMessage, action.Kind == akFlag);
            break;
        case akCategorize:
            // The first category whose name matches is assigned. The inner break leaves the loop,
            // the outer one the switch.
            for (const auto& category : categories)
                if (SameTextIgnoringCase(category.Name, action.Text)) {
                    AssignCategory(AMessage, category.Id);
                    break;
                }
            break;
        case akForward:
            result.RequiresForward = true;
            // Nothing is sent here. With several forward actions the recipient of the last one is
            // returned.
            result.ForwardTo = action.Text;
            break;
        }
    }
    return result;
}

}
