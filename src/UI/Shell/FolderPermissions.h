#pragma once

// The permissions command of the calendar, contacts, tasks and notes frames: the folder
// resource handed to the folder dialog's permission page, built from what the frame
// reports, and the command that opens the dialog or says why it cannot.

#include "Domain/MailEntities.h"
#include "Domain/Outlook.h"

#include <functional>
#include <string>
#include <vector>

namespace Velmora::UI {

enum TVelPermissionFolderKind : uint8_t { pfkCalendar, pfkContacts, pfkTasks, pfkNotes };

// What the asking frame reports: the selected calendar (calendar frame) or the selected
// mailbox (the other three).
struct TVelPermissionSource {
    TVelPermissionFolderKind Kind = pfkCalendar;
    bool HasSelection = false;
    // Calendar frame: whether it lets the selected calendar's permissions be changed.
    bool CalendarManageable = true;
    Core::TEntityId AccountId;
    // The calendar's own id (calendar frame only).
    Core::TEntityId CalendarId;
    std::string OwnerAddress;
    // The calendar's name, or the mailbox owner's display name.
    std::string DisplayName;
    // The calendar's server id; for tasks the reported server id.
    std::string ServerId;
    bool IsReadOnly = false;
};

enum TVelPermissionOutcome : uint8_t { ppoOpenDialog, ppoCalendarUnavailable, ppoNoFolderSelected };

struct TVelPermissionPlan {
    TVelPermissionOutcome Outcome = ppoNoFolderSelected;
    Domain::TOutlookResource Resource;
};

TVelPermissionPlan PlanFolderPermissions(const TVelPermissionSource& ASource, const std::vector<Domain::TMailAccount>& AAccounts);

// Opens the folder dialog's permission page for the plan's resource (ABeginPermissions:
// true on OK) or shows why not; every outcome goes to the status text.
void OpenContextPermissions(const TVelPermissionSource& ASource, const std::vector<Domain::TMailAccount>& AAccounts,
    const std::function<bool(const Domain::TOutlookResource&)>& ABeginPermissions,
    const std::function<void(const std::string&)>& ASetStatusText);

}
