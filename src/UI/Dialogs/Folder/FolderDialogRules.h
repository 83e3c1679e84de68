#pragma once

// The folder dialog's rules that need no window: the rights behind each permission level
// and the level a set of rights amounts to, the texts of the permission list, the people
// a pick from the address book adds, and the folders that may become a folder's parent.

#include "Domain/MailEntities.h"
#include "Domain/Outlook.h"

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::UI {

// The delete choice of the permission editor; pdcUnset when none of the three is chosen.
enum TVelPermissionDeleteChoice : uint8_t { pdcNone, pdcOwn, pdcAll, pdcUnset };

// The rights as the permission editor shows them.
struct TVelPermissionRights {
    bool ReadAllDetails = false;
    bool CreateItems = false;
    bool CreateSubfolders = false;
    bool EditOwnItems = false;
    bool EditAllItems = false;
    TVelPermissionDeleteChoice Delete = pdcNone;
    bool FolderOwner = false;
    bool FolderVisible = false;

    bool operator==(const TVelPermissionRights&) const = default;
};

// The rights a named level sets; false for oplCustom, which names no row.
bool RightsOfPermissionLevel(Domain::TOutlookPermissionLevel ALevel, TVelPermissionRights& ARights);
// The first named level (Owner down to Reviewer) whose rights equal these exactly; else
// oplCustom when any right is set (a delete choice other than "Keine" counts, no choice at
// all too), else oplNone.
Domain::TOutlookPermissionLevel LevelFromRights(const TVelPermissionRights& ARights);
// The editor's view of an entry's rights, and the entry's rights from the editor's.
TVelPermissionRights RightsOfPermission(const Domain::TOutlookFolderPermission& APermission);
void ApplyPermissionRights(Domain::TOutlookFolderPermission& APermission, const TVelPermissionRights& ARights);

// The level's text in the current language ("Keine" ... "Benutzerdefiniert").
std::string PermissionLevelText(Domain::TOutlookPermissionLevel ALevel);
// One line of the permission list: the name (the address when the name is blank), the
// address in angle brackets when it differs from the name, " — " and the level's text.
std::string PermissionListText(const Domain::TOutlookFolderPermission& APermission);

struct TVelPickedPerson {
    std::string DisplayName;
    std::string Address;
};
// The people of the picker's To text, in order: each entry "Name <address>" or a bare
// address; an entry whose address has no at sign after its first character is skipped,
// and so is an address met before (A to Z without case, earlier entries and AKnown both).
std::vector<TVelPickedPerson> PickedPermissionPeople(std::string_view AToText, const std::vector<std::string>& AKnown);

// The folders of the list that may be the parent of AFolderId, in list order: all but
// the folder itself and every folder below it, so that no choice makes the tree cyclic.
std::vector<Domain::TMailFolder> ParentFolderChoices(
    const std::vector<Domain::TMailFolder>& AFolders, const Core::TEntityId& AFolderId);

}
