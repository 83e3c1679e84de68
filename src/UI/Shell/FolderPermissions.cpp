/*
 * Turns what a calendar, contacts, tasks or notes frame reports into a folder resource and hands
 * it to a permission dialog. PlanFolderPermissions does the deciding without touching the
 * interface: it refuses early, fills a blank owner from the matching account, and then builds the
 * resource. OpenContextPermissions runs that plan and makes one callback open the dialog and
 * another show the status text. Nothing is kept between calls, so a changed selection simply gives
 * a new plan.
 */
#include "UI/Shell/FolderPermissions.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Views/UiLocalization.h"

namespace Velmora::UI {

namespace {

// The texts are string literals, so the pointers stay valid for the whole run.
struct TPermissionKindTexts {
    const char* Kind;
    const char* Marker;
    const char* Caption;
};

// The kind is used directly as the index, so the rows must stay in the order of
// TVelPermissionFolderKind; a new kind needs its row at the same position.
const TPermissionKindTexts& PermissionKindTexts(TVelPermissionFolderKind AKind)
{
    static const TPermissionKindTexts texts[] = {
        { "calendar", "distinguished:calendar", "" },
        { "contacts", "distinguished:contacts", "Kontakte" },
        { "tasks", "distinguished:tasks", "Aufgaben" },
        { "notes", "distinguished:notes", "Notizen" },
    };
    return texts[AKind];
}

}

TVelPermissionPlan PlanFolderPermissions(const TVelPermissionSource& ASource, const std::vector<Domain::TMailAccount>& AAccounts)
{
    // A fresh plan already says ppoNoFolderSelected, which is what the return without a selection
    // relies on.
    TVelPermissionPlan plan;
    if (!ASource.HasSelection)
        return plan;
    if (ASource.Kind == pfkCalendar && !ASource.CalendarManageable) {
        plan.Outcome = ppoCalendarUnavailable;
        return plan;
    }
    const TPermissionKindTexts& texts = PermissionKindTexts(ASource.Kind);
    std::string owner = Core::TrimCopy(ASource.OwnerAddress);
    std::string ownerName = Core::TrimCopy(ASource.DisplayName);
    // A blank owner is the account's own mailbox.
    for (const Domain::TMailAccount& account : AAccounts)
        if (account.Id == ASource.AccountId) {
            // Values the frame reported win; the account only fills gaps. The owner must be
            // settled before the id is derived from it below.
            if (owner.empty())
                owner = Core::TrimCopy(account.EmailAddress);
            if (ownerName.empty())
                ownerName = account.DisplayName;
            break;
        }
    Domain::TOutlookResource& resource = plan.Resource;
    std::string candidate;
    std::string serverId = Core::TrimCopy(ASource.ServerId);
    if (ASource.Kind == pfkCalendar) {
        resource.DisplayName = Core::TrimCopy(ASource.DisplayName);
        candidate = ASource.CalendarId;
    } else {
        ownerName = Core::TrimCopy(ownerName);
        resource.DisplayName = ownerName.empty() ? std::string(texts.Caption) : std::string(texts.Caption) + " – " + ownerName;
        // Contacts and notes drop a reported server id, so they get their marker further down;
        // tasks keep theirs when it is not blank.
        if (ASource.Kind != pfkTasks)
            serverId.clear();
    }
    // A calendar with a valid id keeps it. Otherwise the id is derived from kind, account and
    // lower-cased owner, so "Ann@x" and "ann@x" in one account share one id.
    resource.Id = Core::IsEntityId(candidate)
        ? candidate
        : Core::StableEntityId(std::string("managed-folder-permission:") + texts.Kind,
              ASource.AccountId + ":" + Core::AsciiLowerCase(owner));
    resource.AccountId = ASource.AccountId;
    resource.Kind = Domain::orkManagedFolder;
    resource.OwnerAddress = owner;
    resource.ServerId = serverId.empty() ? std::string(texts.Marker) : serverId;
    resource.ParentServerId.clear();
    resource.IsEnabled = false;
    resource.IsReadOnly = ASource.IsReadOnly;
    // A malformed account id also ends here as ppoNoFolderSelected, although a folder was
    // selected.
    plan.Outcome = Core::IsEntityId(resource.Id) && Core::IsEntityId(resource.AccountId) ? ppoOpenDialog : ppoNoFolderSelected;
    return plan;
}

void OpenContextPermissions(const TVelPermissionSource& ASource, const std::vector<Domain::TMailAccount>& AAccounts,
    const std::function<bool(const Domain::TOutlookResource&)>& ABeginPermissions,
    const std::function<void(const std::string&)>& ASetStatusText)
{
    const TVelPermissionPlan plan = PlanFolderPermissions(ASource, AAccounts);
    switch (plan.Outcome) {
    case ppoCalendarUnavailable:
        ASetStatusText(LocalizedText("permissions.calendarUnavailable",
            "Berechtigungen können nur für eigene Exchange-Kalender geändert werden."));
        return;
    case ppoNoFolderSelected:
        ASetStatusText(LocalizedText("permissions.noFolderSelected", "Bitte zuerst einen Ordner auswählen."));
        return;
    case ppoOpenDialog:
        // A dialog that returns false, or an empty callback, leaves the status text as it was.
        if (ABeginPermissions && ABeginPermissions(plan.Resource))
            ASetStatusText(LocalizedText("permissions.updated", "Berechtigungen wurden aktualisiert."));
        return;
    }
}

}
