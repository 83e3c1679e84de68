// The permissions command of the PIM frames: the folder resource it hands to the folder
// dialog, and its refusals.

#include "Core/Ids.h"
#include "UI/Shell/FolderPermissions.h"

#include <gtest/gtest.h>

namespace Velmora::UI {

namespace {

// Builds the single account the plans are looked up against. Its address starts with a capital
// letter, while the stable ids in the tests are seeded with the lower-case form, so both halves of
// the rule are exercised: the id ignores case, and the owner address is handed on exactly as the
// account spells it.
std::vector<Domain::TMailAccount> PermissionTestAccounts(const Core::TEntityId& AId)
{
    Domain::TMailAccount account;
    account.Id = AId;
    account.DisplayName = "Ines Berg";
    account.EmailAddress = "Ines@Example.test";
    return { account };
}

}

TEST(FolderPermissions, ResourceOfEachKindAndTheRefusals)
{
    const Core::TEntityId account = Core::NewEntityId();
    const Core::TEntityId calendarId = Core::NewEntityId();
    const auto accounts = PermissionTestAccounts(account);
    // The seed joins the account id, a colon and the owner's address in lower case, under a name
    // space that ends in the folder kind. The same owner therefore gets different ids for contacts
    // and tasks, and different ids under two accounts.
    const std::string stableContacts = Core::StableEntityId("managed-folder-permission:contacts", account + ":ines@example.test");

    // One row holds the input and the plan expected for it. An empty Id means that no exact id is
    // compared, and in the refused rows the strings and ReadOnly are not looked at.
    struct TCase {
        const char* Name;
        TVelPermissionSource Source;
        TVelPermissionOutcome Outcome;
        std::string Id, Owner, DisplayName, ServerId;
        bool ReadOnly;
    };
    // The rows pin the fallbacks. A blank owner, "  " or "", becomes the account's address. A
    // missing server id becomes "distinguished:" plus the kind, while " AAMk-tasks " is trimmed
    // and kept. Contacts, tasks and notes get a label and a name, the source's own (" Chef " gives
    // "Aufgaben – Chef") or else the account's; with neither, the label stands alone. A calendar
    // keeps just its trimmed name. Its id is kept when it is an entity id, and "cal-1" is replaced
    // by a stable one.
    const TCase cases[] = {
        { "own contacts, blank owner", { pfkContacts, true, true, account, "", "  ", "", "", false }, ppoOpenDialog, stableContacts,
            "Ines@Example.test", "Kontakte – Ines Berg", "distinguished:contacts", false },
        { "tasks with a server id", { pfkTasks, true, true, account, "", "chef@example.test", " Chef ", " AAMk-tasks ", true },
            ppoOpenDialog, Core::StableEntityId("managed-folder-permission:tasks", account + ":chef@example.test"),
            "chef@example.test", "Aufgaben – Chef", "AAMk-tasks", true },
        { "tasks without one", { pfkTasks, true, true, account, "", "chef@example.test", "Chef", "", false }, ppoOpenDialog,
            Core::StableEntityId("managed-folder-permission:tasks", account + ":chef@example.test"), "chef@example.test",
            "Aufgaben – Chef", "distinguished:tasks", false },
        { "notes of an unknown account without a name", { pfkNotes, true, true, Core::NewEntityId(), "", "x@example.test", "", "", false },
            ppoOpenDialog, "", "x@example.test", "Notizen", "distinguished:notes", false },
        { "own calendar", { pfkCalendar, true, true, account, calendarId, "", " Kalender ", "", false }, ppoOpenDialog, calendarId,
            "Ines@Example.test", "Kalender", "distinguished:calendar", false },
        { "calendar with a server id that is no entity id", { pfkCalendar, true, true, account, "cal-1", "a@example.test", "Team", "AQMk", true },
            ppoOpenDialog, Core::StableEntityId("managed-folder-permission:calendar", account + ":a@example.test"), "a@example.test",
            "Team", "AQMk", true },
        { "shared calendar refused", { pfkCalendar, true, false, account, calendarId, "", "Geteilt", "", true }, ppoCalendarUnavailable,
            "", "", "", "", true },
        { "notes frame without a mailbox", { pfkNotes, false, true, "", "", "", "", "", false }, ppoNoFolderSelected, "", "", "", "",
            false },
        { "mailbox without an account", { pfkContacts, true, true, "", "", "a@example.test", "A", "", false }, ppoNoFolderSelected,
            "", "", "", "", false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TVelPermissionPlan plan = PlanFolderPermissions(c.Source, accounts);
        EXPECT_EQ(plan.Outcome, c.Outcome);
        // A refusal is defined by its outcome alone, so the resource of such a plan is not
        // compared.
        if (c.Outcome != ppoOpenDialog)
            continue;
        // The notes row makes its account id inside the table, so its stable id can't be written
        // next to it. The check after this block still demands a well-formed entity id for that
        // row.
        if (!c.Id.empty()) {
            EXPECT_EQ(plan.Resource.Id, c.Id);
        }
        EXPECT_TRUE(Core::IsEntityId(plan.Resource.Id));
        EXPECT_EQ(plan.Resource.AccountId, c.Source.AccountId);
        EXPECT_EQ(plan.Resource.Kind, Domain::orkManagedFolder);
        EXPECT_EQ(plan.Resource.OwnerAddress, c.Owner);
        EXPECT_EQ(plan.Resource.DisplayName, c.DisplayName);
        EXPECT_EQ(plan.Resource.ServerId, c.ServerId);
        // Whatever the source, the resource names no parent and is not enabled; the read-only flag
        // is the one switch that follows the source.
        EXPECT_TRUE(plan.Resource.ParentServerId.empty());
        EXPECT_FALSE(plan.Resource.IsEnabled);
        EXPECT_EQ(plan.Resource.IsReadOnly, c.ReadOnly);
        // The same folder of the same owner maps to the same resource every time.
        EXPECT_EQ(PlanFolderPermissions(c.Source, accounts).Resource, plan.Resource);
    }
}

TEST(FolderPermissions, TheCommandOpensTheDialogOrSaysWhyNot)
{
    const Core::TEntityId account = Core::NewEntityId();
    const auto accounts = PermissionTestAccounts(account);
    std::string status;
    std::vector<Domain::TOutlookResource> opened;
    bool answer = true;
    // Stands in for the folder dialog. It records each resource it is given and returns the value
    // that answer has at the time of the call, so the test can switch from accepted to cancelled
    // without a new callback.
    auto begin = [&](const Domain::TOutlookResource& AResource) {
        opened.push_back(AResource);
        return answer;
    };
    auto setStatus = [&](const std::string& AText) { status = AText; };

    // The second flag is false here, which for a calendar leads to the calendar refusal although
    // account and calendar id are both valid. The dialog callback must not be reached.
    OpenContextPermissions({ pfkCalendar, true, false, account, Core::NewEntityId(), "", "Geteilt", "", true }, accounts, begin, setStatus);
    EXPECT_EQ(status, "Berechtigungen können nur für eigene Exchange-Kalender geändert werden.");
    EXPECT_TRUE(opened.empty());
    OpenContextPermissions({ pfkNotes, false, true, "", "", "", "", "", false }, accounts, begin, setStatus);
    EXPECT_EQ(status, "Bitte zuerst einen Ordner auswählen.");
    EXPECT_TRUE(opened.empty());

    const TVelPermissionSource contacts { pfkContacts, true, true, account, "", "", "", "", false };
    OpenContextPermissions(contacts, accounts, begin, setStatus);
    EXPECT_EQ(status, "Berechtigungen wurden aktualisiert.");
    ASSERT_EQ(opened.size(), 1u);
    // The command must hand over the very resource the plan yields, so the table above covers the
    // command's input to the dialog as well.
    EXPECT_EQ(opened[0], PlanFolderPermissions(contacts, accounts).Resource);
    // Without this the success text of the previous call would still be there, and the check for
    // silence after a cancelled dialog would fail.
    status.clear();
    answer = false;
    OpenContextPermissions(contacts, accounts, begin, setStatus);
    EXPECT_TRUE(status.empty());
    // The second entry shows that the silence came from the dialog's false answer and not from a
    // refusal before it.
    EXPECT_EQ(opened.size(), 2u);
}

}
