/*
 * Converts between a permission entry's flags, the editor's rights and the named levels, and works
 * out list texts, picked people and possible parent folders. One table, indexed by the level's
 * enumeration value, holds the rights and text of each level, and LevelFromRights searches the
 * same table the other way round. Nothing is kept between calls; the functions work only on their
 * arguments.
 */
#include "UI/Dialogs/Folder/FolderDialogRules.h"

#include "Core/Utf8.h"
#include "UI/Compose/ComposeRecipients.h"
#include "UI/Views/UiLocalization.h"

#include <array>
#include <unordered_map>
#include <unordered_set>

namespace Velmora::UI {

namespace {

// A level is cast to the row number, so a row added or moved needs the same change in the
// enumeration.
struct TPermissionLevelRow {
    const char* Key;
    const char* German;
    // R, CI, CS, EO, EA, delete, O, V.
    TVelPermissionRights Rights;
};

// In the order of the level enumeration; the last row (custom) holds no rights of its own.
constexpr std::array<TPermissionLevelRow, 10> PermissionLevelRows {{
    { "outlook.permission.none", "Keine", { false, false, false, false, false, pdcNone, false, false } },
    { "outlook.permission.reviewer", "Prüfer", { true, false, false, false, false, pdcNone, false, true } },
    { "outlook.permission.contributor", "Mitwirkender", { false, true, false, false, false, pdcNone, false, true } },
    { "outlook.permission.author", "Autor", { true, true, false, true, false, pdcOwn, false, true } },
    { "outlook.permission.nonEditingAuthor", "Nicht bearbeitender Autor", { true, true, false, false, false, pdcOwn, false, true } },
    { "outlook.permission.publishingAuthor", "Veröffentlichender Autor", { true, true, true, true, false, pdcOwn, false, true } },
    { "outlook.permission.editor", "Bearbeiter", { true, true, false, true, true, pdcAll, false, true } },
    { "outlook.permission.publishingEditor", "Veröffentlichender Bearbeiter", { true, true, true, true, true, pdcAll, false, true } },
    { "outlook.permission.owner", "Besitzer", { true, true, true, true, true, pdcAll, true, true } },
    { "outlook.permission.custom", "Benutzerdefiniert", {} },
}};

// The order in which a set of rights is matched against the named levels.
constexpr std::array<Domain::TOutlookPermissionLevel, 8> PermissionMatchOrder {
    Domain::oplOwner, Domain::oplPublishingEditor, Domain::oplEditor, Domain::oplPublishingAuthor,
    Domain::oplAuthor, Domain::oplNonEditingAuthor, Domain::oplContributor, Domain::oplReviewer,
};

// Trims the text, removes one pair of enclosing quotes and trims the inside again. Text without
// both quotes is only trimmed.
std::string PickedTrimQuotes(std::string AText)
{
    AText = Core::TrimCopy(AText);
    if (AText.size() >= 2 && AText.front() == '"' && AText.back() == '"') {
        std::string inner;
        // A quoted name keeps its characters; a backslash only escapes the next one.
        for (size_t i = 1; i + 1 < AText.size(); ++i) {
            // The bound keeps the closing quote out of reach: a backslash before an inner quote is
            // dropped and the quote kept, while a backslash right before the closing quote stays
            // as a character.
            if (AText[i] == '\\' && i + 2 < AText.size())
                ++i;
            inner += AText[i];
        }
        return Core::TrimCopy(inner);
    }
    return AText;
}

}

bool RightsOfPermissionLevel(Domain::TOutlookPermissionLevel ALevel, TVelPermissionRights& ARights)
{
    // Custom has a row too, but copying its empty rights would wipe the caller's; on false ARights
    // stays as it was.
    if (ALevel < Domain::oplNone || ALevel >= Domain::oplCustom)
        return false;
    ARights = PermissionLevelRows[static_cast<size_t>(ALevel)].Rights;
    return true;
}

Domain::TOutlookPermissionLevel LevelFromRights(const TVelPermissionRights& ARights)
{
    // All eight rights must agree. Read, create, edit own, delete own and visible together fit
    // only the author row; with subfolders added they fit only the publishing author.
    for (Domain::TOutlookPermissionLevel level : PermissionMatchOrder)
        if (PermissionLevelRows[static_cast<size_t>(level)].Rights == ARights)
            return level;
    // None is not in the match order, it is what remains when no right is set. FolderVisible alone
    // matches no row and so ends as custom.
    const bool any = ARights.ReadAllDetails || ARights.CreateItems || ARights.CreateSubfolders || ARights.EditOwnItems
        || ARights.EditAllItems || ARights.FolderOwner || ARights.FolderVisible || ARights.Delete != pdcNone;
    return any ? Domain::oplCustom : Domain::oplNone;
}

TVelPermissionRights RightsOfPermission(const Domain::TOutlookFolderPermission& APermission)
{
    TVelPermissionRights rights;
    rights.ReadAllDetails = APermission.CanReadItems;
    rights.CreateItems = APermission.CanCreateItems;
    rights.CreateSubfolders = APermission.CanCreateSubfolders;
    rights.EditOwnItems = APermission.CanEditOwnItems;
    rights.EditAllItems = APermission.CanEditAllItems;
    rights.Delete = APermission.CanDeleteAllItems ? pdcAll : APermission.CanDeleteOwnItems ? pdcOwn : pdcNone;
    rights.FolderOwner = APermission.IsFolderOwner;
    rights.FolderVisible = APermission.IsFolderVisible;
    return rights;
}

// Writes the flags only; APermission.Level is not adjusted and has to be set separately.
void ApplyPermissionRights(Domain::TOutlookFolderPermission& APermission, const TVelPermissionRights& ARights)
{
    APermission.CanReadItems = ARights.ReadAllDetails;
    APermission.CanCreateItems = ARights.CreateItems;
    APermission.CanCreateSubfolders = ARights.CreateSubfolders;
    APermission.CanEditOwnItems = ARights.EditOwnItems;
    APermission.CanEditAllItems = ARights.EditAllItems;
    // Delete all sets both flags, and RightsOfPermission tests that flag first, so the choice
    // survives the way back. pdcUnset clears both and reads back as pdcNone.
    APermission.CanDeleteOwnItems = ARights.Delete == pdcOwn || ARights.Delete == pdcAll;
    APermission.CanDeleteAllItems = ARights.Delete == pdcAll;
    APermission.IsFolderOwner = ARights.FolderOwner;
    APermission.IsFolderVisible = ARights.FolderVisible;
}

std::string PermissionLevelText(Domain::TOutlookPermissionLevel ALevel)
{
    // A value outside the enumeration takes the first row, so the index stays inside the table.
    const size_t index = ALevel >= Domain::oplNone && ALevel <= Domain::oplCustom ? static_cast<size_t>(ALevel) : 0;
    return LocalizedText(PermissionLevelRows[index].Key, PermissionLevelRows[index].German);
}

std::string PermissionListText(const Domain::TOutlookFolderPermission& APermission)
{
    const std::string address = Core::TrimCopy(APermission.UserAddress);
    std::string name = Core::TrimCopy(APermission.UserDisplayName);
    if (name.empty())
        name = address;
    if (!address.empty() && !Core::AsciiEqualsIgnoreCase(address, name))
        name += " <" + address + ">";
    return name + " \u2014 " + PermissionLevelText(APermission.Level);
}

std::vector<TVelPickedPerson> PickedPermissionPeople(std::string_view AToText, const std::vector<std::string>& AKnown)
{
    std::unordered_set<std::string> seen;
    // People already known count as seen from the start, in the same lower-case form as the picked
    // addresses.
    for (const std::string& known : AKnown)
        seen.insert(Core::AsciiLowerCase(Core::TrimCopy(known)));
    std::vector<TVelPickedPerson> people;
    // The picker writes names that hold a comma in quotes; the entries are cut as the
    // compose window cuts them.
    for (const std::string& part : SplitRecipientEntries(AToText)) {
        TVelPickedPerson person;
        person.Address = part;
        const size_t open = part.rfind('<');
        if (open != std::string::npos && part.back() == '>') {
            person.DisplayName = PickedTrimQuotes(part.substr(0, open));
            // In an entry of nine characters with the bracket at 4, the address starts at 5 and
            // has 9 - 4 - 2 = 3 characters, without the closing bracket.
            person.Address = Core::TrimCopy(part.substr(open + 1, part.size() - open - 2));
        }
        const size_t at = person.Address.find('@');
        if (at == std::string::npos || at == 0)
            continue;
        // insert tells whether the address was new, so the first entry wins and keeps its display
        // name.
        if (!seen.insert(Core::AsciiLowerCase(person.Address)).second)
            continue;
        people.push_back(std::move(person));
    }
    return people;
}

std::vector<Domain::TMailFolder> ParentFolderChoices(
    const std::vector<Domain::TMailFolder>& AFolders, const Core::TEntityId& AFolderId)
{
    // Every folder below AFolderId, found by walking down from it once.
    std::unordered_multimap<std::string, const Domain::TMailFolder*> children;
    for (const Domain::TMailFolder& folder : AFolders)
        children.emplace(folder.ParentId, &folder);
    std::unordered_set<std::string> excluded { AFolderId };
    std::vector<std::string> pending { AFolderId };
    while (!pending.empty()) {
        const std::string parent = std::move(pending.back());
        pending.pop_back();
        // Following an empty id would exclude the folders whose ParentId is empty, and everything
        // below them, when AFolderId itself is empty.
        if (parent.empty())
            continue;
        auto [first, last] = children.equal_range(parent);
        // A folder is queued only when first excluded, so the walk ends even if the parents form a
        // circle. With B below A, C below B and a separate D, starting at A leaves only D.
        for (auto it = first; it != last; ++it)
            if (excluded.insert(it->second->Id).second)
                pending.push_back(it->second->Id);
    }
    std::vector<Domain::TMailFolder> choices;
    choices.reserve(AFolders.size());
    for (const Domain::TMailFolder& folder : AFolders)
        if (excluded.find(folder.Id) == excluded.end())
            choices.push_back(folder);
    return choices;
}

}
