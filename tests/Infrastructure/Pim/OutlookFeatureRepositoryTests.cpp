/*
 * Runs the SQLite store for Outlook features through its public calls, then checks the outcome by
 * reading the records back and by raw SQL on the same store. Every test works on a newly built
 * fixture: a store, one account in it and a repository on the store's connection. Small builder
 * functions make records that are valid as they stand, and a test then changes just the fields it
 * is about. The replace calls put their owner argument into the elements, so an expected record is
 * patched after the save and before it is compared. Refused input shows up either as an argument
 * error with a fixed message or as an error from a constraint of the store, and the tests then
 * read again to see that the earlier rows are still there.
 */
#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include "PimTestStore.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;
using Core::TDateTime;

namespace {

// The call raises an argument error with exactly this message.
void ExpectArgumentError(const std::function<void()>& ACall, const std::string& AMessage)
{
    // A call that returns normally reaches ADD_FAILURE, which records the failure and lets the
    // rest of the test run. An exception of an unrelated type is not caught here and ends the
    // calling test as failed.
    try {
        ACall();
        ADD_FAILURE() << "no error, expected: " << AMessage;
    } catch (const Core::EArgumentException& error) {
        // The right-hand side is a std::string, so the text is compared, not the address of the
        // characters.
        EXPECT_EQ(error.what(), AMessage);
    }
}

// gtest builds this fixture anew for every TEST_F, and the tests count on that: many compare the
// row count of a whole table with 0, 1 or 2, which would fail if rows of another test were still
// there.
class OutlookFeatureStore : public ::testing::Test {
protected:
    TOutlookResource Resource(TOutlookResourceKind AKind, const std::string& AName, const std::string& AOwner)
    {
        TOutlookResource resource;
        resource.Id = Core::NewEntityId();
        resource.AccountId = Account;
        resource.Kind = AKind;
        resource.DisplayName = AName;
        resource.OwnerAddress = AOwner;
        resource.ServerId = "srv-" + AName + AOwner;
        return resource;
    }

    // The default argument is evaluated at every call, so permissions made without an id get
    // different GUIDs. Tests pass AId to force a malformed or a repeated id. ResourceId stays
    // unset, because ReplacePermissions fills in the owner.
    static TOutlookFolderPermission Permission(const std::string& AAddress, const std::string& AId = Core::NewEntityId())
    {
        TOutlookFolderPermission permission;
        permission.Id = AId;
        permission.UserAddress = AAddress;
        permission.UserDisplayName = AAddress;
        return permission;
    }

    // AccountId is left unset, because ReplaceDelegates takes the owner from its argument. The
    // levels keep the defaults of the type.
    static TOutlookDelegate Delegate(const std::string& AAddress)
    {
        TOutlookDelegate delegate;
        delegate.Id = Core::NewEntityId();
        delegate.UserAddress = AAddress;
        return delegate;
    }

    // Keeps the order in which GetPermissions returns the rows, so a comparison with the result
    // checks the order as well as the set.
    std::vector<std::string> PermissionAddresses(const std::string& AResourceId)
    {
        std::vector<std::string> result;
        for (const TOutlookFolderPermission& permission : Repository.GetPermissions(AResourceId))
            result.push_back(permission.UserAddress);
        return result;
    }

    // The counterpart of PermissionAddresses for delegates, bound to the fixture's account, again
    // in the order of the read.
    std::vector<std::string> DelegateAddresses()
    {
        std::vector<std::string> result;
        for (const TOutlookDelegate& delegate : Repository.GetDelegates(Account))
            result.push_back(delegate.UserAddress);
        return result;
    }

    // The order of these three members matters. Members are initialised in the order of
    // declaration, and both the repository and the account id are made from Store, so Store has to
    // come first. Destruction runs the other way round, so the repository goes before the store
    // whose connection it uses.
    PimTesting::TPimTestStore Store;
    TSqliteOutlookFeatureRepository Repository { Store.ConnectionPtr() };
    // The id of an account row that really exists in the store. Records saved under it satisfy the
    // reference to accounts, which a GUID from NewEntityId alone does not.
    const std::string Account = Store.AddAccount("exchange");
};

}

TEST_F(OutlookFeatureStore, RefusesAMissingConnection)
{
    try {
        // The constructor itself has to throw, so the null pointer is reported here and not at the
        // first query. The text of the error is just the name of the parameter.
        TSqliteOutlookFeatureRepository repository(nullptr);
        FAIL() << "no error";
    } catch (const Core::EArgumentNilException& error) {
        EXPECT_STREQ(error.what(), "AConnection");
    }
}

TEST_F(OutlookFeatureStore, ResourceRoundTripsEveryFieldWithNonAsciiTexts)
{
    // Non-ASCII letters stand in name, owner and error text, and the flags are not all equal, so a
    // lost encoding or a mix-up of IsAutoMapped with one of the other two flags shows in the
    // comparison.
    TOutlookResource resource = Resource(orkOnlineArchive, "Archiv Müller", "jörg@example.org");
    resource.ParentServerId = "parent-1";
    resource.IsEnabled = false;
    resource.IsReadOnly = false;
    resource.IsAutoMapped = true;
    resource.LastSynchronizedUtc = TDateTime::Encode(2024, 4, 5, 6, 7, 8);
    resource.LastError = "Zugriff verweigert – 403";
    Repository.SaveResource(resource);

    // The record is read on both paths, by id and in the account's list, and compared as a whole,
    // so the two reads have to fill the fields alike.
    TOutlookResource read;
    ASSERT_TRUE(Repository.TryGetResource(resource.Id, read));
    EXPECT_EQ(read, resource);
    EXPECT_EQ(Repository.GetResources(Account), std::vector { resource });
    // Texts that users see are stored as plain UTF-8.
    EXPECT_EQ(Store.Text("SELECT display_name FROM outlook_resources"), "Archiv M\u00fcller");
}

TEST_F(OutlookFeatureStore, ResourcesAreOrderedByKindThenNameIgnoringCaseThenOwner)
{
    // The records are saved in an order that differs from the expected one, so insertion order
    // cannot make the test pass.
    const TOutlookResource calendarB = Resource(orkSharedCalendar, "beta", "a@example.org");
    const TOutlookResource mailboxZ = Resource(orkSharedMailbox, "Zeta", "a@example.org");
    const TOutlookResource calendarA2 = Resource(orkSharedCalendar, "Alpha", "b@example.org");
    const TOutlookResource calendarA1 = Resource(orkSharedCalendar, "alpha", "a@example.org");
    for (const TOutlookResource& resource : { calendarB, mailboxZ, calendarA2, calendarA1 })
        Repository.SaveResource(resource);

    std::vector<std::string> ids;
    for (const TOutlookResource& resource : Repository.GetResources(Account))
        ids.push_back(resource.Id);
    // Kind decides first: the mailbox leads although "Zeta" is last by name. "alpha" and "Alpha"
    // tie when case is ignored, so the owner decides and a@ comes before b@. "beta" follows.
    EXPECT_EQ(ids, (std::vector { mailboxZ.Id, calendarA1.Id, calendarA2.Id, calendarB.Id }));
    // A second account without resources gets an empty list, so the read filters by account.
    EXPECT_TRUE(Repository.GetResources(Store.AddAccount("exchange")).empty());
}

TEST_F(OutlookFeatureStore, TryGetResourceOfAnUnknownIdClearsTheRecord)
{
    Repository.SaveResource(Resource(orkSharedMailbox, "Shared", "s@example.org"));
    // The record is filled beforehand, because an output that is empty from the start could not
    // show whether a miss resets it.
    TOutlookResource read = Resource(orkPublicFolders, "stale", "stale@example.org");
    EXPECT_FALSE(Repository.TryGetResource(Core::NewEntityId(), read));
    // On a miss the output equals a default record, so a caller that ignores the return value does
    // not go on with the data of an earlier read.
    EXPECT_EQ(read, TOutlookResource {});
}

TEST_F(OutlookFeatureStore, SavingAgainUpdatesInPlaceAndDeleteTakesThePermissions)
{
    TOutlookResource resource = Resource(orkSharedMailFolder, "Team", "team@example.org");
    Repository.SaveResource(resource);
    // The id is unchanged, so the second save has to find the existing row. One row with the new
    // values shows an update, not an insert.
    resource.DisplayName = "Team renamed";
    resource.IsReadOnly = false;
    Repository.SaveResource(resource);
    EXPECT_EQ(Store.Rows("outlook_resources"), 1);
    EXPECT_EQ(Repository.GetResources(Account), std::vector { resource });

    // Two permission rows are stored first, so the count of 0 after the delete shows that they
    // went with their resource.
    Repository.ReplacePermissions(resource.Id, { Permission("a@example.org"), Permission("b@example.org") });
    Repository.DeleteResource(resource.Id);
    EXPECT_EQ(Store.Rows("outlook_resources"), 0);
    EXPECT_EQ(Store.Rows("outlook_folder_permissions"), 0);
    Repository.DeleteResource(resource.Id); // deleting a missing key is no error
}

TEST_F(OutlookFeatureStore, ResourcesWithoutServerIdAllLandAndAServerIdIsTakenOnce)
{
    // The four recoverable-items folders of one mailbox, none of them answered by the
    // server: same kind, same owner, no server id, each its own resource.
    std::vector<TOutlookResource> recoverable;
    // The names differ, but kind, owner and the missing server id are the same for all four. The
    // saves succeed only if an empty server id is left out of the uniqueness rule.
    for (const char* name : { "Recoverable Items", "Deletions", "Versions", "Purges" }) {
        TOutlookResource resource = Resource(orkRecoverableItems, name, "me@example.org");
        resource.ServerId.clear();
        resource.IsEnabled = false;
        Repository.SaveResource(resource);
        recoverable.push_back(resource);
    }
    EXPECT_EQ(Repository.GetResources(Account).size(), 4u);
    // Once the server names a folder, that folder is one resource of the account.
    recoverable[0].ServerId = "AAMkRecoverable";
    // Saving under the same id gives the stored row its server id later on, so a resource can
    // start without one and be named by the server afterwards.
    Repository.SaveResource(recoverable[0]);
    recoverable[1].ServerId = "AAMkRecoverable";
    // Same account and same server id, but another resource id: here the uniqueness rule applies,
    // and the conflict comes up as an error of the SQLite layer and not as an argument error.
    EXPECT_THROW(Repository.SaveResource(recoverable[1]), ESqliteError);
    TOutlookResource read;
    ASSERT_TRUE(Repository.TryGetResource(recoverable[1].Id, read));
    // Only the copy in memory holds the new server id. The stored row still has the empty one, so
    // the refused save changed nothing.
    EXPECT_EQ(read.ServerId, "");
}

TEST_F(OutlookFeatureStore, SaveResourceChecksBothIdsBeforeWriting)
{
    // Each of the two records breaks just one of the checked ids, one with text that is no GUID
    // and the other with an empty string. A check of only one id would let one record through.
    TOutlookResource noId = Resource(orkSharedMailbox, "A", "a@example.org");
    noId.Id = "not-a-guid";
    TOutlookResource noAccount = Resource(orkSharedMailbox, "B", "b@example.org");
    noAccount.AccountId = "";
    for (const TOutlookResource& resource : { noId, noAccount }) {
        // The counter is read again for each record, so the comparison after the call covers
        // exactly one refused save.
        const int64_t writes = Store.Writes();
        try {
            Repository.SaveResource(resource);
            ADD_FAILURE() << "no error for " << resource.DisplayName;
        } catch (const Core::EArgumentException& error) {
            EXPECT_STREQ(error.what(), "Resource and account IDs must be GUIDs.");
        }
        EXPECT_EQ(Store.Writes(), writes) << "the check comes before the lease";
    }
    EXPECT_EQ(Store.Rows("outlook_resources"), 0);
}

TEST_F(OutlookFeatureStore, ASecondResourceOfTheSameIdentityIsRefusedByTheStore)
{
    const TOutlookResource first = Resource(orkSharedMailbox, "Shared", "s@example.org");
    // A copy with everything equal but the id. A save finds its row by the id, so this one is an
    // insert that has to fail on the other identifying columns instead of overwriting the first
    // resource.
    TOutlookResource second = first;
    second.Id = Core::NewEntityId();
    Repository.SaveResource(first);
    EXPECT_THROW(Repository.SaveResource(second), std::exception);
    // The first resource is still the only one and unchanged, which excludes a save that replaces
    // the row it collides with.
    EXPECT_EQ(Repository.GetResources(Account), std::vector { first });
}

TEST_F(OutlookFeatureStore, ReplacePermissionsStoresEveryElementUnderTheGivenResource)
{
    const TOutlookResource resource = Resource(orkSharedCalendar, "Cal", "c@example.org");
    // A second existing resource is needed because the element below names it as owner. With an
    // unknown id, a wrongly used ResourceId would fail on the foreign key instead of turning up
    // under the other resource.
    const TOutlookResource other = Resource(orkSharedCalendar, "Other", "o@example.org");
    Repository.SaveResource(resource);
    Repository.SaveResource(other);

    TOutlookFolderPermission full = Permission("Émile@example.org");
    full.ResourceId = other.Id; // ignored: the argument names the owner
    full.UserDisplayName = "Émile";
    full.Level = oplPublishingEditor;
    // All rights are switched on in one record while the other keeps its defaults, so a column
    // that is not written or not read shows up as a difference.
    full.CanReadItems = full.CanCreateItems = full.CanCreateSubfolders = full.CanEditOwnItems = true;
    full.CanEditAllItems = full.CanDeleteOwnItems = full.CanDeleteAllItems = full.IsFolderOwner = true;
    full.IsFolderVisible = full.IsInherited = true;
    // "anna" begins with byte 0x61 and "É" with 0xC3 in UTF-8. NOCASE folds only the ASCII
    // letters, so this record reads back first although it is passed second.
    TOutlookFolderPermission plain = Permission("anna@example.org");
    plain.UserDisplayName = "anna";
    Repository.ReplacePermissions(resource.Id, { full, plain });

    // The expected records get the resource from the argument, which is what the read returns
    // whatever the elements said.
    full.ResourceId = resource.Id;
    plain.ResourceId = resource.Id;
    // "É" is stored as UTF-8, which NOCASE orders after the ASCII letters.
    EXPECT_EQ(Repository.GetPermissions(resource.Id), (std::vector { plain, full }));
    EXPECT_TRUE(Repository.GetPermissions(other.Id).empty());

    // An empty list is a valid replacement and clears the set. It is not treated as nothing to do.
    Repository.ReplacePermissions(resource.Id, {});
    EXPECT_TRUE(Repository.GetPermissions(resource.Id).empty());
}

TEST_F(OutlookFeatureStore, AFailedReplaceLeavesThePreviousSetExactlyAsItWas)
{
    const TOutlookResource resource = Resource(orkSharedCalendar, "Cal", "c@example.org");
    Repository.SaveResource(resource);
    // The one row that must survive each of the failing calls below.
    Repository.ReplacePermissions(resource.Id, { Permission("kept@example.org") });
    // Shared by the two elements of the second case, so the ids are proper GUIDs and the clash can
    // only be seen when both elements are taken together.
    const std::string duplicateId = Core::NewEntityId();

    // One refused element list. Message tells which error is expected: a text stands for the
    // repository's own check, an empty one for an error that comes from the store.
    struct Case {
        const char* Name;
        std::vector<TOutlookFolderPermission> Elements;
        const char* Message; // empty for a store error
    };
    // In each case the first element is valid on its own and only the second one fails. A replace
    // that cleared the old rows or wrote the first element without undoing it would be noticed.
    const Case cases[] = {
        { "an element without a GUID", { Permission("a@example.org"), Permission("b@example.org", "x") },
            "Permission ID must be a GUID." },
        { "two elements of one id", { Permission("a@example.org", duplicateId), Permission("b@example.org", duplicateId) },
            "" },
        { "two elements of one user address", { Permission("a@example.org"), Permission("a@example.org") }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Handlers are tried in order, so an argument error goes to the first and any other
        // standard exception to the second. The second passes only if Message is empty, so a store
        // error cannot stand in for an expected check.
        try {
            Repository.ReplacePermissions(resource.Id, c.Elements);
            ADD_FAILURE() << "no error";
        } catch (const Core::EArgumentException& error) {
            EXPECT_STREQ(error.what(), c.Message);
        } catch (const std::exception&) {
            EXPECT_STREQ("", c.Message) << "a store error where a check was expected";
        }
        // Read after each case and not once at the end, so the trace names the case that damaged
        // the set.
        EXPECT_EQ(PermissionAddresses(resource.Id), std::vector<std::string> { "kept@example.org" });
    }

    // The owner id is checked even though the list is empty and no row would be written.
    ExpectArgumentError([&] { Repository.ReplacePermissions("bad", {}); }, "Resource ID must be a GUID.");
    // A resource that does not exist fails on its foreign key.
    EXPECT_THROW(Repository.ReplacePermissions(Core::NewEntityId(), { Permission("a@example.org") }), std::exception);
}

TEST_F(OutlookFeatureStore, DelegatesRoundTripAndKeepTheirUniqueAddress)
{
    // The five folder levels all get different values, so two swapped columns would change the
    // record that is read back.
    TOutlookDelegate assistant = Delegate("assistant@example.org");
    assistant.AccountId = Store.AddAccount("exchange"); // ignored: the argument names the owner
    assistant.UserDisplayName = "Assistant";
    assistant.CalendarLevel = oplEditor;
    assistant.TasksLevel = oplAuthor;
    assistant.InboxLevel = oplReviewer;
    assistant.ContactsLevel = oplCustom;
    assistant.NotesLevel = oplOwner;
    assistant.CanViewPrivateItems = true;
    assistant.ReceivesMeetingCopies = true;
    assistant.MeetingDelivery = dmdDelegatesAndSendInformationToMe;
    TOutlookDelegate upper = Delegate("Assistant@example.org"); // differs only in case: a second user
    upper.UserDisplayName = "Boss";
    Repository.ReplaceDelegates(Account, { upper, assistant });

    // Both elements are patched to the account of the call. The account that assistant named
    // before exists as well, so taking it by mistake would not have raised an error.
    assistant.AccountId = Account;
    upper.AccountId = Account;
    // Passed as upper, assistant and read back the other way round. That agrees with the display
    // names "Assistant" and "Boss"; a plain byte order of the addresses would put the capital A
    // first.
    EXPECT_EQ(Repository.GetDelegates(Account), (std::vector { assistant, upper }));

    // Equal addresses in the same case collide, while the two above differ in case and were both
    // accepted. The address is therefore compared with case for uniqueness.
    EXPECT_THROW(Repository.ReplaceDelegates(Account, { Delegate("x@example.org"), Delegate("x@example.org") }),
        std::exception);
    try {
        TOutlookDelegate bad = Delegate("y@example.org");
        bad.Id = "";
        // The valid element comes first, so the error in the second one has to prevent or undo the
        // write of the first as well.
        Repository.ReplaceDelegates(Account, { Delegate("z@example.org"), bad });
        ADD_FAILURE() << "no error";
    } catch (const Core::EArgumentException& error) {
        EXPECT_STREQ(error.what(), "Delegate ID must be a GUID.");
    }
    // Checked after both refused calls: neither x, y nor z is stored, and the two earlier
    // delegates are still there in the same order.
    EXPECT_EQ(DelegateAddresses(), (std::vector<std::string> { "assistant@example.org", "Assistant@example.org" }));

    Repository.ReplaceDelegates(Account, {});
    EXPECT_TRUE(Repository.GetDelegates(Account).empty());
}

TEST_F(OutlookFeatureStore, StoredOrdinalsOutsideTheirRangeReadBackClamped)
{
    const TOutlookResource resource = Resource(orkSharedCalendar, "Cal", "c@example.org");
    // One row goes into each of the four tables. The readers below use at(0), and the UPDATE
    // further down has no WHERE clause, so both rely on there being a single row.
    Repository.SaveResource(resource);
    Repository.ReplacePermissions(resource.Id, { Permission("p@example.org") });
    Repository.ReplaceDelegates(Account, { Delegate("d@example.org") });
    TOutlookCapability capability;
    capability.AccountId = Account;
    Repository.SaveCapability(capability);

    using TRead = std::function<int32_t()>;
    // Each reader runs its query again when it is called, so it sees the value that the UPDATE has
    // just stored. The enum is turned into a number so that all the cases fit one table.
    const TRead kind = [&] { return int32_t(Repository.GetResources(Account).at(0).Kind); };
    const TRead level = [&] { return int32_t(Repository.GetPermissions(resource.Id).at(0).Level); };
    const TRead notes = [&] { return int32_t(Repository.GetDelegates(Account).at(0).NotesLevel); };
    const TRead delivery = [&] { return int32_t(Repository.GetDelegates(Account).at(0).MeetingDelivery); };
    const TRead feature = [&] { return int32_t(Repository.GetCapabilities(Account).at(0).Feature); };
    const TRead availability = [&] { return int32_t(Repository.GetCapabilities(Account).at(0).Availability); };
    // One stored number, the reader that gets it back and the value it must have then. The
    // expected enum constants convert to int32_t by themselves.
    struct Case {
        const char* Column; // "table.column"
        int64_t Stored;
        TRead Read;
        int32_t Expected;
    };
    // Numbers below the range become the first constant and numbers above it the last one: a
    // resource kind of -1 reads as orkSharedMailbox and 11 as orkManagedFolder. The permission
    // level 3 lies inside the range and comes back unchanged as oplAuthor, so the clamp does not
    // touch valid values.
    const Case cases[] = {
        { "outlook_resources.resource_kind", -1, kind, orkSharedMailbox },
        { "outlook_resources.resource_kind", 11, kind, orkManagedFolder },
        { "outlook_folder_permissions.permission_level", 12, level, oplCustom },
        { "outlook_folder_permissions.permission_level", -1, level, oplNone },
        { "outlook_folder_permissions.permission_level", 3, level, oplAuthor },
        { "outlook_delegates.notes_level", 10, notes, oplCustom },
        { "outlook_delegates.meeting_delivery", 3, delivery, dmdDelegatesAndSendInformationToMe },
        { "outlook_delegates.meeting_delivery", -5, delivery, dmdDelegatesOnly },
        { "outlook_capabilities.feature", 38, feature, ofOneNoteExport },
        { "outlook_capabilities.feature", -1, feature, ofDelegates },
        { "outlook_capabilities.availability", 6, availability, fvaAuthenticationFailed },
    };
    for (const Case& c : cases) {
        const std::string column(c.Column);
        // Splits "table.column" at the dot. For "outlook_resources.resource_kind" the dot is at
        // index 17, so the table is the first 17 characters and the column starts at 18.
        const size_t dot = column.find('.');
        SCOPED_TRACE(column + "=" + std::to_string(c.Stored));
        // Raw SQL is used because the repository's own save takes enum values. The statement
        // reads, for example, "UPDATE outlook_resources SET resource_kind=-1".
        Store.Exec("UPDATE " + column.substr(0, dot) + " SET " + column.substr(dot + 1) + "=" + std::to_string(c.Stored));
        EXPECT_EQ(c.Read(), c.Expected);
    }
}

TEST_F(OutlookFeatureStore, ACapabilityIsOneRowPerAccountAndFeature)
{
    TOutlookCapability capability;
    capability.AccountId = Account;
    capability.Feature = ofSnooze;
    capability.Availability = fvaUnavailable;
    capability.Provider = "exchange-ews";
    capability.Detail = "Nicht unterstützt";
    capability.CheckedUtc = TDateTime::Encode(2024, 1, 2, 3, 4, 5);
    Repository.SaveCapability(capability);
    // Same account and feature with new values: the save must overwrite the row. The list of two
    // further down, with only the newer values in it, shows that the first version is gone.
    capability.Availability = fvaAvailable;
    capability.Detail = "ok";
    Repository.SaveCapability(capability);
    TOutlookCapability delegates = capability;
    delegates.Feature = ofDelegates;
    // An unset time has to survive the round trip too and must not come back as some real date.
    delegates.CheckedUtc = TDateTime();
    Repository.SaveCapability(delegates);

    // The read is ordered by feature and not by time of saving: delegates was saved last but comes
    // first, as ofDelegates is the lowest feature value.
    EXPECT_EQ(Repository.GetCapabilities(Account), (std::vector { delegates, capability }));
    // A well-formed GUID without an account row, so the refusal has to come from the missing
    // account and not from the form of the id.
    capability.AccountId = Core::NewEntityId();
    EXPECT_THROW(Repository.SaveCapability(capability), std::exception) << "the account must exist";
}

TEST_F(OutlookFeatureStore, WorkOfflineIsOneSwitchThatSurvivesReopening)
{
    // Before anything has been set the switch reads as off, so a missing setting is no error.
    EXPECT_FALSE(Repository.WorkOffline());
    Repository.SetWorkOffline(true);
    // A second repository object on the same connection reads the switch, so the value must come
    // from the store and not from a member of the object that set it.
    EXPECT_TRUE(TSqliteOutlookFeatureRepository(Store.ConnectionPtr()).WorkOffline());
    Repository.SetWorkOffline(false);
    EXPECT_FALSE(Repository.WorkOffline());
    // Switching off keeps the row and changes its value. After on and off there is still exactly
    // one row for the key.
    EXPECT_EQ(Store.Rows("app_settings", "key='work_offline'"), 1);
    Store.Exec("UPDATE app_settings SET value='true' WHERE key='work_offline'");
    EXPECT_FALSE(Repository.WorkOffline()) << "only the text 1 means offline";
}

TEST_F(OutlookFeatureStore, EveryWriteHoldsTheFileLease)
{
    // The probe has to be in place before the first write below, since it can only record the
    // writes that follow. The list names every table that these calls change.
    Store.InstallLeaseProbe({ "outlook_resources", "outlook_folder_permissions", "outlook_delegates",
        "outlook_capabilities", "app_settings" });
    const TOutlookResource resource = Resource(orkSharedCalendar, "Cal", "c@example.org");
    Repository.SaveResource(resource);
    Repository.ReplacePermissions(resource.Id, { Permission("p@example.org") });
    Repository.ReplaceDelegates(Account, { Delegate("d@example.org") });
    TOutlookCapability capability;
    capability.AccountId = Account;
    Repository.SaveCapability(capability);
    Repository.SetWorkOffline(true);
    Repository.DeleteResource(resource.Id);
    // Six calls follow the probe: save resource, replace permissions, replace delegates, save
    // capability, set the switch, delete resource. The count is a lower limit, because one call
    // may touch several rows, as the delete does with the permission.
    EXPECT_GE(Store.Rows("lease_probe"), 6);
    // No recorded write may have happened while the lease was not active; a single such row fails
    // the test.
    EXPECT_EQ(Store.Rows("lease_probe", "active=0"), 0);
}

// ---- Groups, labels, server rules, working hours, conflicts ----------------------------

namespace {

// The server id follows from the name, so groups with different names never clash. Tests that need
// a clash copy the ServerId of another group. AccountId stays unset, as ReplaceGroups supplies it.
TMicrosoft365Group Group(const std::string& AName, bool AIsFavorite)
{
    TMicrosoft365Group group;
    group.Id = Core::NewEntityId();
    group.ServerId = "g-" + AName;
    group.DisplayName = AName;
    group.IsFavorite = AIsFavorite;
    return group;
}

// AccountId stays unset here too. The kind given here is only what the element claims;
// ReplaceLabels stores the kind of its own argument.
TComplianceLabel Label(const std::string& AName, TComplianceLabelKind AKind)
{
    TComplianceLabel label;
    label.Id = Core::NewEntityId();
    label.ServerId = "l-" + AName;
    label.Name = AName;
    label.Kind = AKind;
    return label;
}

// Unlike groups and labels, a rule gets its server id from the caller, because an empty one is a
// valid case with its own rule for uniqueness.
TOutlookServerRule Rule(const std::string& AName, const std::string& AServerId, int32_t APriority = 0)
{
    TOutlookServerRule rule;
    rule.Id = Core::NewEntityId();
    rule.Name = AName;
    rule.ServerId = AServerId;
    rule.Priority = APriority;
    return rule;
}

}

TEST_F(OutlookFeatureStore, GroupsRoundTripWithFavouritesFirst)
{
    TMicrosoft365Group full = Group("Équipe", false);
    full.AccountId = Core::NewEntityId(); // ignored: the argument names the owner
    full.EmailAddress = "equipe@example.org";
    full.Description = "Über alles";
    full.IsMember = true;
    // The counters all differ (12, 2, 30, 4, 5, 6), so two swapped columns would be noticed.
    full.MemberCount = 12;
    full.OwnerCount = 2;
    full.ConversationCount = 30;
    full.EventCount = 4;
    full.FileCount = 5;
    full.FolderCount = 6;
    full.LastActivityUtc = TDateTime::Encode(2024, 6, 1, 12);
    full.LastContentError = "Refusé";
    full.LastSynchronizedUtc = TDateTime::Encode(2024, 6, 2, 13);
    const TMicrosoft365Group beta = Group("beta", true);
    const TMicrosoft365Group alpha = Group("Alpha", true);
    const TMicrosoft365Group zulu = Group("zulu", false);
    // The list is neither in name order nor has it the favourites in front, so the expected order
    // must come from the read.
    Repository.ReplaceGroups(Account, { zulu, full, beta, alpha });

    full.AccountId = Account;
    std::vector<std::string> names;
    for (const TMicrosoft365Group& group : Repository.GetGroups(Account)) {
        names.push_back(group.DisplayName);
        // Only this group has all its fields filled, so it alone is compared as a whole. Should it
        // be missing, the comparison of the names after the loop fails.
        if (group.Id == full.Id) {
            EXPECT_EQ(group, full);
        }
    }
    // Favourites first; "É" is stored as UTF-8, which NOCASE orders after the ASCII
    // letters.
    EXPECT_EQ(names, (std::vector<std::string> { "Alpha", "beta", "zulu", "Équipe" }));

    TMicrosoft365Group sameServer = Group("again", false);
    sameServer.ServerId = zulu.ServerId;
    // sameServer and zulu share the server id "g-zulu". "new" stands before them in the list and
    // would be stored already if the call were not undone as a whole.
    EXPECT_THROW(Repository.ReplaceGroups(Account, { Group("new", false), sameServer, zulu }), std::exception);
    // Still the four groups from the first call, so the failed replacement neither removed them
    // nor added any.
    EXPECT_EQ(Repository.GetGroups(Account).size(), 4u);
}

TEST_F(OutlookFeatureStore, EachLabelKindIsItsOwnSet)
{
    TComplianceLabel retention = Label("Keep 7 years", clkRetention);
    retention.Description = "Aufbewahrung";
    retention.Tooltip = "tip";
    retention.Color = "#FF0000";
    retention.IsActive = false;
    retention.ParentServerId = "parent";
    retention.Scope = "mail";
    retention.Behavior = "retain";
    retention.RetentionAction = "delete";
    retention.RetentionDuration = "P7Y";
    // A priority other than the builder's default and a set IsDefault make sure that the numeric
    // and flag columns are read back too, next to the texts.
    retention.Priority = 3;
    retention.IsDefault = true;
    Repository.ReplaceLabels(Account, clkRetention, { retention });
    // The element says retention; the operation's kind wins.
    TComplianceLabel confidential = Label("confidential", clkRetention);
    Repository.ReplaceLabels(Account, clkSensitivity, { Label("Public", clkSensitivity), confidential });

    // The expected record takes both the kind and the account from the call, since these win over
    // what the element held.
    confidential.Kind = clkSensitivity;
    confidential.AccountId = Account;
    const auto sensitivity = Repository.GetLabels(Account, clkSensitivity);
    ASSERT_EQ(sensitivity.size(), 2u);
    // "confidential" comes before "Public" only if case is ignored; by bytes the capital P (0x50)
    // would precede the small c (0x63).
    EXPECT_EQ(sensitivity[0], confidential);
    EXPECT_EQ(sensitivity[1].Name, "Public");
    retention.AccountId = Account;
    EXPECT_EQ(Repository.GetLabels(Account, clkRetention), std::vector { retention });

    // Replacing with an empty list clears one kind only. If the delete went by account alone, the
    // retention label would vanish as well.
    Repository.ReplaceLabels(Account, clkSensitivity, {});
    EXPECT_TRUE(Repository.GetLabels(Account, clkSensitivity).empty());
    EXPECT_EQ(Repository.GetLabels(Account, clkRetention).size(), 1u) << "the other kind's set stays";
}

TEST_F(OutlookFeatureStore, ServerRulesAreUniqueOnlyByANonEmptyServerId)
{
    TOutlookServerRule full = Rule("Zu Ablage", "srv-1", 1);
    full.IsEnabled = false;
    full.IsReadOnly = true;
    full.ConditionsJson = R"([{"from":"jörg@example.org"}])";
    full.ActionsJson = R"([{"move":"Archive"}])";
    full.ExceptionsJson = R"([{"flag":true}])";
    full.StopProcessing = true;
    full.LastError = "denied";
    // Three of the four rules have no server id and are all accepted, so an empty id does not
    // count as a duplicate.
    Repository.ReplaceServerRules(Account, { full, Rule("b local", ""), Rule("A local", ""), Rule("first", "", -1) });
    std::vector<std::string> names;
    for (const TOutlookServerRule& rule : Repository.GetServerRules(Account))
        names.push_back(rule.Name);
    // Priority decides first: -1, then the two rules with 0, then 1. Within priority 0 the names
    // are ordered without regard to case, so "A local" comes before "b local".
    EXPECT_EQ(names, (std::vector<std::string> { "first", "A local", "b local", "Zu Ablage" }));
    full.AccountId = Account;
    // The filled rule is the only one with priority 1 and so the last, which lets back() find it
    // without a search.
    EXPECT_EQ(Repository.GetServerRules(Account).back(), full);

    // The same non-empty server id twice in one call is refused by the store, in contrast to the
    // empty ids above.
    EXPECT_THROW(Repository.ReplaceServerRules(Account, { Rule("x", "srv-2"), Rule("y", "srv-2") }), std::exception);
    TOutlookServerRule bad = Rule("bad", "");
    bad.Id = "rule-1";
    ExpectArgumentError([&] { Repository.ReplaceServerRules(Account, { Rule("ok", ""), bad }); }, "Server rule ID must be a GUID.");
    EXPECT_EQ(Repository.GetServerRules(Account).size(), 4u) << "the previous rules stay";
}

TEST_F(OutlookFeatureStore, WorkingHoursAcceptOnlyARangeWithinOneDay)
{
    // One pair of minutes since midnight and whether it may be saved.
    struct Case {
        int32_t Start;
        int32_t End;
        bool Valid;
    };
    // Accepted is 0 <= start < end <= 1440. So 480 to 1080 (8:00 to 18:00) and the whole day 0 to
    // 1440 pass, while 600 to 600 is empty, 700 to 600 runs backwards, and -1 and 1441 lie outside
    // the day.
    const Case cases[] = {
        { 480, 1080, true }, { 0, 1440, true }, { 600, 600, false }, { -1, 60, false }, { 60, 1441, false },
        { 1440, 1441, false }, { 700, 600, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Start) + ".." + std::to_string(c.End));
        TWorkingHoursProfile profile;
        profile.AccountId = Account;
        profile.StartMinutes = c.Start;
        profile.EndMinutes = c.End;
        profile.TimeZone = "Europe/Berlin";
        profile.DaysOfWeek = "Monday Tuesday";
        profile.Source = "exchange";
        profile.LastSynchronizedUtc = TDateTime::Encode(2024, 1, 1, 1);
        // The state before the save, used by the invalid cases to show that nothing was written.
        // As the two valid cases run first, this is the 0 to 1440 profile for all the refused
        // ones. The return value can be ignored, because a miss leaves a default record.
        const TWorkingHoursProfile before = [&] {
            TWorkingHoursProfile stored;
            Repository.GetWorkingHours(Account, stored);
            return stored;
        }();
        if (c.Valid) {
            Repository.SaveWorkingHours(profile);
            TWorkingHoursProfile read;
            ASSERT_TRUE(Repository.GetWorkingHours(Account, read));
            EXPECT_EQ(read, profile);
        } else {
            // The repository reports this with the out-of-range type, so the test has its own
            // handler for that type instead of calling ExpectArgumentError.
            try {
                Repository.SaveWorkingHours(profile);
                ADD_FAILURE() << "no error";
            } catch (const Core::EArgumentOutOfRangeException& error) {
                EXPECT_STREQ(error.what(), "Working hours must be a valid minute range within one day.");
            }
            TWorkingHoursProfile read;
            Repository.GetWorkingHours(Account, read);
            EXPECT_EQ(read, before) << "nothing written";
        }
    }
    // Two valid profiles were saved for the same account and one row remains, so the hours are
    // kept once per account and overwritten.
    EXPECT_EQ(Store.Rows("outlook_working_hours"), 1);

    TWorkingHoursProfile read;
    // Marks the output as used, so the comparison with a default record shows that a miss clears
    // it.
    read.Source = "stale";
    EXPECT_FALSE(Repository.GetWorkingHours(Store.AddAccount("exchange"), read));
    EXPECT_EQ(read, TWorkingHoursProfile {});
    TWorkingHoursProfile noAccount;
    ExpectArgumentError([&] { Repository.SaveWorkingHours(noAccount); }, "Working-hours account ID must be a GUID.");
}

TEST_F(OutlookFeatureStore, ConflictsKeepTheirFirstDetectionAndResolveToAFinalState)
{
    TOutlookConflict conflict;
    conflict.Id = Core::NewEntityId();
    conflict.AccountId = Account;
    conflict.EntityKind = "mail-operation";
    conflict.EntityId = Core::NewEntityId();
    conflict.ServerId = "srv";
    conflict.LocalVersion = "l1";
    conflict.ServerVersion = "s1";
    conflict.LocalPayload = "kind=1;bool=true;target=;text=Grüße";
    conflict.ServerPayload = "server";
    conflict.DetectedUtc = TDateTime::Encode(2024, 3, 1, 10);
    Repository.SaveConflict(conflict);

    // The second save has the same id. Every field changed here is either one that must be
    // overwritten (versions, payloads) or one that must keep its first value (entity kind, server
    // id, detection time).
    TOutlookConflict again = conflict;
    again.EntityKind = "changed";
    again.ServerId = "changed";
    again.DetectedUtc = TDateTime::Encode(2024, 3, 5, 10);
    again.LocalVersion = "l2";
    again.ServerPayload = "server 2";
    Repository.SaveConflict(again);
    // Starts from the second save and takes back the three fields that the store keeps from the
    // first one. The detection time thus stays at 1 March although 5 March was passed later.
    TOutlookConflict expected = again;
    expected.EntityKind = conflict.EntityKind;
    expected.ServerId = conflict.ServerId;
    expected.DetectedUtc = conflict.DetectedUtc;
    EXPECT_EQ(Repository.GetConflicts(Account, false), std::vector { expected });

    TOutlookConflict newer = conflict;
    newer.Id = Core::NewEntityId();
    // Later than the detection kept for the first conflict, so this one has to be listed first.
    newer.DetectedUtc = TDateTime::Encode(2024, 4, 1);
    Repository.SaveConflict(newer);
    Repository.ResolveConflict(conflict.Id, ocsMerged);
    // With false the list holds conflicts of every state, with true only the pending ones. The
    // merged conflict must therefore be in the first list and missing from the second.
    const auto all = Repository.GetConflicts(Account, false);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Id, newer.Id) << "newest detection first";
    EXPECT_EQ(all[1].State, ocsMerged);
    // ResolveConflict is given no time, so the resolution time has to be set by the repository
    // itself.
    EXPECT_FALSE(all[1].ResolvedUtc.IsNone());
    const auto pending = Repository.GetConflicts(Account, true);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].Id, newer.Id);

    // Saved pending again (the same failing operation): pending with no resolution time.
    Repository.SaveConflict(conflict);
    EXPECT_EQ(Repository.GetConflicts(Account, true).size(), 2u);
    EXPECT_EQ(Store.Text("SELECT resolved_utc FROM outlook_conflicts WHERE id='" + conflict.Id + "'"), "");

    // Pending is not a decision, so resolving to it is refused. The way back to pending is another
    // SaveConflict, as shown just above.
    ExpectArgumentError([&] { Repository.ResolveConflict(conflict.Id, ocsPending); }, "A conflict must resolve to a final decision.");
    Repository.ResolveConflict(Core::NewEntityId(), ocsResolved); // an unknown id changes nothing
    TOutlookConflict bad = conflict;
    bad.Id = "c-1";
    ExpectArgumentError([&] { Repository.SaveConflict(bad); }, "Conflict ID must be a GUID.");
    // Neither the unknown id nor the malformed one added a row; the two conflicts saved before are
    // all there is.
    EXPECT_EQ(Store.Rows("outlook_conflicts"), 2);
}

// ---- Tracking, message state, item attachments -----------------------------------------

namespace {

// A message (with its folder) in the store file of AStore, under the account.
std::string AddMessage(PimTesting::TPimTestStore& AStore, const std::string& AAccountId)
{
    // Both ids are made here, but only the message id is returned, since the tests need the folder
    // just as a place for the message.
    const std::string folder = Core::NewEntityId();
    const std::string message = Core::NewEntityId();
    // The folder is inserted before the message that names it in folder_id. The account must
    // already exist in the same store, so a test with a second store adds the account there first.
    AStore.Exec("INSERT INTO folders(id,account_id,parent_id,display_name) VALUES ('" + folder + "','" + AAccountId
        + "',NULL,'Inbox');INSERT INTO messages(id,account_id,folder_id,conversation_id,created_utc,updated_utc) "
          "VALUES ('"
        + message + "','" + AAccountId + "','" + folder + "','c','','')");
    return message;
}

// By default an attachment in sync without an error. The refresh test sets AState and AError,
// because the two together decide what happens to a local entry. ItemId and ItemKind are left to
// the replace calls.
TOutlookItemAttachment Attachment(const std::string& AName, const std::string& AServerId,
    TOutlookAttachmentSyncState AState = oassSynchronized, const std::string& AError = "")
{
    TOutlookItemAttachment attachment;
    attachment.Id = Core::NewEntityId();
    attachment.FileName = AName;
    attachment.ServerId = AServerId;
    attachment.SyncState = AState;
    attachment.LastError = AError;
    return attachment;
}

}

TEST_F(OutlookFeatureStore, MeetingTrackingOrdersByRoleThenNameAndTakesAnyEntryId)
{
    const std::string calendar = Core::NewEntityId();
    const std::string appointment = Core::NewEntityId();
    // The tracking rows hang on an appointment and the appointment on a calendar, so both are
    // inserted directly, the calendar first.
    Store.Exec("INSERT INTO calendars(id,account_id,display_name) VALUES ('" + calendar + "','" + Account
        + "','K');INSERT INTO appointments(id,calendar_id,subject,start_utc,end_utc,created_utc,updated_utc) VALUES ('"
        + appointment + "','" + calendar + "','s','','','','')");
    // The ids are short texts and not GUIDs on purpose: tracking entries accept any id, unlike the
    // appointment or task they belong to.
    auto entry = [](const std::string& AId, const std::string& AName, TMeetingAttendeeRole ARole) {
        TMeetingTrackingEntry result;
        result.Id = AId;
        result.DisplayName = AName;
        result.Address = AName + "@example.org";
        result.Role = ARole;
        return result;
    };
    TMeetingTrackingEntry full = entry("attendee-1", "zoë", marRequired);
    full.Status = mtsTentative;
    full.ResponseUtc = TDateTime::Encode(2024, 5, 5, 5);
    full.Comment = "Vielleicht später";
    // Given in an order that is wrong by role as well as by name, so the read has to sort.
    Repository.ReplaceMeetingTracking(appointment,
        { entry("o", "Organizer", marOrganizer), entry("b", "bob", marOptional), full, entry("a", "Anna", marRequired) });
    std::vector<std::string> ids;
    for (const TMeetingTrackingEntry& e : Repository.GetMeetingTracking(appointment))
        ids.push_back(e.Id);
    // Required attendees come first, then the optional one, then the organizer. Among the required
    // ones "Anna" precedes "zoë", which gives a, attendee-1.
    EXPECT_EQ(ids, (std::vector<std::string> { "a", "attendee-1", "b", "o" }));
    full.AppointmentId = appointment;
    // Index 1 follows from the order just checked. AppointmentId was unset when the entry was
    // saved and is filled from the argument.
    EXPECT_EQ(Repository.GetMeetingTracking(appointment).at(1), full);
    EXPECT_THROW(Repository.ReplaceMeetingTracking(Core::NewEntityId(), { entry("x", "X", marRequired) }),
        std::exception)
        << "the appointment must exist in the file";
}

TEST_F(OutlookFeatureStore, TaskTrackingNeedsATaskId)
{
    const std::string task = Core::NewEntityId();
    // The task row has to exist before tracking is stored for it; the account comes from the
    // fixture.
    Store.Exec("INSERT INTO tasks(id,account_id,subject,created_utc,updated_utc) VALUES ('" + task + "','" + Account
        + "','T','','')");
    TTaskTrackingEntry entry;
    entry.Id = "r1";
    entry.Address = "r@example.org";
    entry.DisplayName = "Rüdiger";
    entry.State = tasAccepted;
    entry.ResponseUtc = TDateTime::Encode(2024, 2, 2);
    entry.Comment = "ok";
    Repository.ReplaceTaskTracking(task, { entry });
    entry.TaskId = task;
    EXPECT_EQ(Repository.GetTaskTracking(task), std::vector { entry });
    // The list is empty, so only the check of the task id can raise the error.
    ExpectArgumentError([&] { Repository.ReplaceTaskTracking("t1", {}); }, "Task ID must be a GUID.");
    EXPECT_EQ(Repository.GetTaskTracking(task).size(), 1u);
}

TEST_F(OutlookFeatureStore, MessageStateRoundTripsInTheProfileFileOfTheSingleFileLayout)
{
    // The repository of the fixture has no resolver for messages, so the message and its state
    // both belong in the fixture's own store.
    const std::string message = AddMessage(Store, Account);
    TOutlookMessageState state;
    state.MessageId = message;
    TOutlookMessageState read;
    // A value that must be gone after the miss, which shows that the output is reset and not
    // merely left alone.
    read.RetentionLabelId = "stale";
    EXPECT_FALSE(Repository.TryGetMessageState(message, read));
    EXPECT_EQ(read, TOutlookMessageState {});

    state.Classification = mcOther;
    state.SnoozedUntilUtc = TDateTime::Encode(2030, 1, 1, 9);
    state.MentionsJson = R"(["Jürgen"])";
    state.ReactionsJson = R"(["like"])";
    state.RetentionLabelId = "ret-1";
    state.SensitivityLabelId = "sens-1";
    Repository.SaveMessageState(state);
    // The second save for the same message must overwrite the row. The read then returns
    // mcFocused, and one row is counted.
    state.Classification = mcFocused;
    Repository.SaveMessageState(state);
    ASSERT_TRUE(Repository.TryGetMessageState(message, read));
    EXPECT_EQ(read, state);
    EXPECT_EQ(Store.Rows("outlook_message_state"), 1);

    TOutlookMessageState bad = state;
    bad.MessageId = "m1";
    ExpectArgumentError([&] { Repository.SaveMessageState(bad); }, "Message ID must be a GUID.");
}

// In the split layout the message lives in its account's mailbox file: the state goes
// there, where its foreign key holds and the message lists read the snooze time, and
// not into the profile file, which has no such message.
TEST_F(OutlookFeatureStore, MessageStateIsKeptInTheFileThatHoldsTheMessage)
{
    // A second, separate store plays the mailbox file, while the fixture's store stays the profile
    // file.
    PimTesting::TPimTestStore mailbox;
    // The account gets the same id as in the profile store, so the message can be inserted under
    // it here. Without this row it would have no account in this file.
    mailbox.Exec("INSERT INTO accounts(id,display_name,email_address,provider,created_utc,updated_utc) VALUES ('"
        + Account + "','A','a@example.org','exchange','','')");
    const std::string message = AddMessage(mailbox, Account);
    TOutlookMessageState state;
    state.MessageId = message;
    state.SnoozedUntilUtc = TDateTime::Encode(2099, 1, 1);

    EXPECT_THROW(Repository.SaveMessageState(state), std::exception)
        << "the profile file has no such message, so its foreign key refuses the row";

    // The resolver maps a message id to a connection, and null means that no other file is known.
    // It captures mailbox and message by reference; both are declared earlier and so outlive the
    // repository that holds the lambda.
    TSqliteOutlookFeatureRepository routed(Store.ConnectionPtr(), [&](const Core::TEntityId& AMessageId) {
        return AMessageId == message ? mailbox.ConnectionPtr() : nullptr;
    });
    routed.SaveMessageState(state);
    // The row has to be in the mailbox store and not in the profile store, so both are counted.
    // The zero also covers the save that was refused above.
    EXPECT_EQ(mailbox.Rows("outlook_message_state", "message_id='" + message + "'"), 1);
    EXPECT_EQ(Store.Rows("outlook_message_state"), 0);
    TOutlookMessageState read;
    // The read has to ask the resolver as the write did; in the profile store it would find
    // nothing.
    ASSERT_TRUE(routed.TryGetMessageState(message, read));
    EXPECT_EQ(read, state);

    // A message the resolver knows no file for stays with the profile file.
    const std::string local = AddMessage(Store, Account);
    state.MessageId = local;
    routed.SaveMessageState(state);
    EXPECT_EQ(Store.Rows("outlook_message_state", "message_id='" + local + "'"), 1);
}

TEST_F(OutlookFeatureStore, ItemAttachmentsAreKeyedByTheNormalisedKind)
{
    const std::string item = Core::NewEntityId();
    TOutlookItemAttachment full = Attachment("Bericht für März.pdf", "srv-1");
    full.ItemId = Core::NewEntityId(); // ignored: the arguments name the owner
    full.ItemKind = "note";
    full.ContentType = "application/pdf";
    // 5 * 2^32 is 21474836480, more than 32 bits can hold, so a size cut to 32 bits would come
    // back as 0. The cast comes before the shift because shifting a 32-bit int by 32 is undefined.
    full.SizeBytes = int64_t(5) << 32;
    full.LocalPath = "/data/attachments/März.pdf";
    full.ContentHash = "abc";
    full.IsInline = true;
    full.IsContactPhoto = true;
    full.LastError = "upload: früher";
    // Claims to be synchronized but has only blanks as server id. That counts as no server id, so
    // the entry is stored as still to be uploaded.
    const TOutlookItemAttachment blankServer = Attachment("a.txt", "   ");
    // The kind is trimmed and lowercased before it is stored, so "  Task " becomes "task" and
    // later reads with "task" or "TASK" find the same list.
    Repository.ReplaceItemAttachments(item, "  Task ", { full, blankServer });
    // Same item id but another kind: this list must not replace the one above.
    Repository.ReplaceItemAttachments(item, "note", { Attachment("other kind.txt", "srv-9") });

    const auto read = Repository.GetItemAttachments(item, "task");
    ASSERT_EQ(read.size(), 2u);
    // "a.txt" before "Bericht" means that case is ignored; by bytes the capital B would come
    // first.
    EXPECT_EQ(read[0].FileName, "a.txt");
    EXPECT_EQ(read[0].SyncState, oassPendingUpload) << "synchronized without a server id";
    full.ItemId = item;
    full.ItemKind = "task";
    EXPECT_EQ(read[1], full);
    EXPECT_EQ(Repository.GetItemAttachments(item, "TASK").size(), 2u);
    EXPECT_EQ(Repository.GetItemAttachments(item, "note").size(), 1u);
    // Reading with an empty item id gives an empty list, whereas the replace calls below refuse an
    // incomplete identity.
    EXPECT_TRUE(Repository.GetItemAttachments("", "task").empty());

    // One refused call, made through both replace methods, which must raise the same message.
    struct Case {
        const char* Name;
        std::string ItemId;
        std::string Kind;
        std::vector<TOutlookItemAttachment> Elements;
        const char* Message;
    };
    TOutlookItemAttachment badId = Attachment("b.txt", "srv-2");
    badId.Id = "att-1";
    // The first two cases pass no elements, so only the identity can be at fault. In the third a
    // valid element precedes the bad one, so a partial write would change the stored list.
    const Case cases[] = {
        { "item id no GUID", "item-1", "task", {}, "Item attachment identity is incomplete." },
        { "blank kind", item, " \t", {}, "Item attachment identity is incomplete." },
        { "element id no GUID", item, "task", { Attachment("c.txt", "srv-3"), badId }, "Item attachment ID must be a GUID." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool synchronized : { false, true })
            try {
                if (synchronized)
                    Repository.ReplaceSynchronizedItemAttachments(c.ItemId, c.Kind, c.Elements);
                else
                    Repository.ReplaceItemAttachments(c.ItemId, c.Kind, c.Elements);
                ADD_FAILURE() << "no error";
            } catch (const Core::EArgumentException& error) {
                EXPECT_STREQ(error.what(), c.Message);
            }
        EXPECT_EQ(Repository.GetItemAttachments(item, "task").size(), 2u) << "the previous list stays";
    }
}

TEST_F(OutlookFeatureStore, ASynchronizedRefreshKeepsTheLocalChangesThatStillWait)
{
    const std::string item = Core::NewEntityId();
    // The local entries differ in state, server id and error text, and the numbers in the file
    // names let the result be traced back to them. This one has a local path and a hash, which the
    // server's version will lack.
    TOutlookItemAttachment inSync = Attachment("1 in sync.txt", "S-SYNC");
    inSync.LocalPath = "/local/in-sync.txt";
    inSync.ContentHash = "hash-sync";
    // In sync here but not in the server's list, so the refresh has to drop it.
    const TOutlookItemAttachment gone = Attachment("2 gone from server.txt", "S-GONE");
    const TOutlookItemAttachment upload = Attachment("3 new here.txt", "", oassPendingUpload);
    const TOutlookItemAttachment deleteListed = Attachment("4 delete listed.txt", "S-DEL", oassPendingDelete);
    // A waiting deletion whose server id is no longer listed: the server has already removed the
    // file, so the entry has nothing left to do and goes.
    const TOutlookItemAttachment deleteDone = Attachment("5 delete done.txt", "S-DONE", oassPendingDelete);
    // A failed entry counts as a waiting deletion if its error text begins with "delete:", in any
    // letter case: here "DELETE: 503", below "Delete: timeout". "upload: 413" does not, so that
    // entry is kept like other local work.
    const TOutlookItemAttachment failedDelete = Attachment("6 failed delete.txt", "S-FDEL", oassFailed, "DELETE: 503");
    const TOutlookItemAttachment failedDeleteDone
        = Attachment("7 failed delete done.txt", "S-FDONE", oassFailed, "Delete: timeout");
    const TOutlookItemAttachment failedUpload = Attachment("8 failed upload.txt", "", oassFailed, "upload: 413");
    // Has a server id that the server does not list and still has to stay, because its state is
    // local only.
    const TOutlookItemAttachment localOnly = Attachment("9 local only.txt", "S-LOCAL", oassLocalOnly);
    Repository.ReplaceItemAttachments(item, "appointment",
        { inSync, gone, upload, deleteListed, deleteDone, failedDelete, failedDeleteDone, failedUpload, localOnly });

    // The server lists the synchronized one (server id in other letter case, no local
    // path or hash of its own), the two deletions still to be done, and one new file.
    TOutlookItemAttachment serverSync = Attachment("1 in sync (server).txt", "s-sync");
    // The server's entries reuse the ids of the local ones, so local and server version compete
    // for the same row. The different file names then tell which of the two was kept.
    serverSync.Id = inSync.Id;
    TOutlookItemAttachment serverDelete = Attachment("4 listed by server.txt", "S-DEL");
    serverDelete.Id = deleteListed.Id;
    TOutlookItemAttachment serverFailedDelete = Attachment("6 listed by server.txt", "S-FDEL");
    serverFailedDelete.Id = failedDelete.Id;
    // State and error text are set on purpose: an entry that comes from the server has to be
    // stored as synchronized and without an error.
    TOutlookItemAttachment serverNew = Attachment("0 new on server.txt", "S-NEW", oassFailed, "old error");
    Repository.ReplaceSynchronizedItemAttachments(
        item, "Appointment", { serverSync, serverDelete, serverFailedDelete, serverNew });

    // The map sorts by file name, so the comparison below checks which entries are left and not
    // the order of the read.
    std::map<std::string, TOutlookItemAttachment> byName;
    for (const TOutlookItemAttachment& attachment : Repository.GetItemAttachments(item, "appointment"))
        byName[attachment.FileName] = attachment;
    std::vector<std::string> names;
    for (const auto& [name, attachment] : byName)
        names.push_back(name);
    // Numbers 2, 5 and 7 are gone, as the server no longer lists them. For 4 and 6 the local names
    // are still there, so the waiting deletion wins over the server's entry; for 1 the server's
    // name has replaced the local one.
    EXPECT_EQ(names,
        (std::vector<std::string> { "0 new on server.txt", "1 in sync (server).txt", "3 new here.txt",
            "4 delete listed.txt", "6 failed delete.txt", "8 failed upload.txt", "9 local only.txt" }));
    const TOutlookItemAttachment& merged = byName["1 in sync (server).txt"];
    // "S-SYNC" and "s-sync" are matched without regard to case. The path and the hash are taken
    // over from the local entry, otherwise the refresh would lose the link to the file on disk.
    EXPECT_EQ(merged.LocalPath, "/local/in-sync.txt");
    EXPECT_EQ(merged.ContentHash, "hash-sync");
    EXPECT_EQ(merged.SyncState, oassSynchronized);
    EXPECT_EQ(byName["0 new on server.txt"].SyncState, oassSynchronized);
    EXPECT_EQ(byName["0 new on server.txt"].LastError, "");
    EXPECT_EQ(byName["4 delete listed.txt"].SyncState, oassPendingDelete);
    EXPECT_EQ(byName["6 failed delete.txt"].LastError, "DELETE: 503");
    EXPECT_EQ(byName["3 new here.txt"].SyncState, oassPendingUpload);
    EXPECT_EQ(byName["8 failed upload.txt"].SyncState, oassFailed);

    // An empty server list leaves only the local states that are no waiting deletions.
    Repository.ReplaceSynchronizedItemAttachments(item, "appointment", {});
    names.clear();
    for (const TOutlookItemAttachment& attachment : Repository.GetItemAttachments(item, "appointment"))
        names.push_back(attachment.FileName);
    // The two synchronized entries are no longer listed, and the waiting deletions 4 and 6 now
    // count as done, so all four go. What is left is the pending upload, the failed upload and the
    // local-only file.
    EXPECT_EQ(names, (std::vector<std::string> { "3 new here.txt", "8 failed upload.txt", "9 local only.txt" }));
}

// ---- QuickSteps, search folders, conversation preferences, offline directory ---------

namespace {

// An empty account id makes a search folder of all accounts, so the account is a parameter here
// and not taken from the fixture.
TOutlookSearchFolder SearchFolder(const std::string& AName, const std::string& AAccountId)
{
    TOutlookSearchFolder folder;
    folder.Id = Core::NewEntityId();
    folder.AccountId = AAccountId;
    folder.Name = AName;
    return folder;
}

// The address is passed on as given; trimming and lowercasing are up to the repository. The fixed
// CachedUtc keeps the entries from depending on the clock.
TOfflineDirectoryEntry Person(const std::string& AAddress, const std::string& AName)
{
    TOfflineDirectoryEntry entry;
    entry.Address = AAddress;
    entry.DisplayName = AName;
    entry.CachedUtc = TDateTime::Encode(2024, 9, 9);
    return entry;
}

}

TEST_F(OutlookFeatureStore, QuickStepsRoundTripAndReplaceByAccount)
{
    TOutlookQuickStep step;
    step.Id = Core::NewEntityId();
    step.AccountId = Account;
    step.Name = "Ablegen & erledigt";
    step.SortOrder = 2;
    step.Shortcut = "Ctrl+Shift+1";
    step.ActionsJson = R"([{"type":"move","folderKind":"archive"}])";
    step.RequiresConfirmation = true;
    Repository.SaveQuickStep(step);
    TOutlookQuickStep first = step;
    first.Id = Core::NewEntityId();
    first.SortOrder = 1;
    Repository.SaveQuickStep(first);
    // Ordered by SortOrder: first has 1 and comes before step with 2, although it was saved later.
    EXPECT_EQ(Repository.GetQuickSteps(Account), (std::vector { first, step }));

    // A QuickStep of all accounts has no account row to refer to.
    TOutlookQuickStep global = step;
    global.Id = Core::NewEntityId();
    global.AccountId = "";
    Repository.SaveQuickStep(global);
    // The empty account id is stored as NULL and not as an empty text, which as a reference would
    // need an account row of that name.
    EXPECT_EQ(Store.Rows("outlook_quick_steps", "account_id IS NULL"), 1);

    TOutlookQuickStep bad = step;
    bad.Id = "q";
    ExpectArgumentError([&] { Repository.ReplaceQuickSteps(Account, { step, bad }); }, "Roaming QuickStep ID must be a GUID.");
    // first and step are still there after the refused call. The QuickStep of all accounts is not
    // in this list, so 2 and not 3 is right.
    EXPECT_EQ(Repository.GetQuickSteps(Account).size(), 2u);
    Repository.ReplaceQuickSteps(Account, { step });
    EXPECT_EQ(Repository.GetQuickSteps(Account), std::vector { step });
    Repository.DeleteQuickStep(step.Id);
    EXPECT_TRUE(Repository.GetQuickSteps(Account).empty());
    EXPECT_EQ(Store.Rows("outlook_quick_steps"), 1) << "the QuickStep of all accounts stays";

    // The same bad record gives another message here, because the single save and the replace each
    // have their own wording.
    ExpectArgumentError([&] { Repository.SaveQuickStep(bad); }, "QuickStep ID must be a GUID.");
    // Here an empty account id is refused, so this call cannot replace the QuickSteps of all
    // accounts.
    ExpectArgumentError([&] { Repository.ReplaceQuickSteps("", {}); }, "Roaming QuickSteps require an account GUID.");
}

TEST_F(OutlookFeatureStore, SearchFoldersOfAllAccountsAreSeenByEveryAccountAndSurviveReplaces)
{
    const std::string other = Store.AddAccount("exchange");
    // The blanks around name and query are to be cut off when saving, so the expected record is
    // patched before the comparison. The sort order 5 puts this folder behind the account's own
    // one.
    TOutlookSearchFolder global = SearchFolder("  Überall  ", "");
    global.QueryText = "  from:boss  ";
    global.Scope = sfsAllMailboxes;
    global.SortOrder = 5;
    Repository.SaveSearchFolder(global);
    TOutlookSearchFolder own = SearchFolder("Mine", Account);
    // No folder with this id exists in the store, and the save still succeeds, so the root folder
    // is not enforced as a reference.
    own.RootFolderId = Core::NewEntityId();
    own.IncludeAttachments = false;
    own.IncludeProperties = false;
    own.IsEnabled = false;
    own.ServerId = "srv";
    own.Provider = "exchange-ews";
    own.IsRoaming = true;
    own.LastError = "none";
    Repository.SaveSearchFolder(own);
    Repository.SaveSearchFolder(SearchFolder("Theirs", other));

    global.Name = "Überall";
    global.QueryText = "from:boss";
    EXPECT_EQ(Repository.GetSearchFolders(Account), (std::vector { own, global }));
    // For the other account these are "Theirs" and the folder of all accounts, but not "Mine".
    EXPECT_EQ(Repository.GetSearchFolders(other).size(), 2u);
    EXPECT_EQ(Repository.GetSearchFolders("").size(), 3u) << "no account: every search folder";

    Repository.ReplaceSearchFolders(Account, { SearchFolder("Pulled", Account) });
    std::vector<std::string> names;
    for (const TOutlookSearchFolder& folder : Repository.GetSearchFolders(Account))
        names.push_back(folder.Name);
    // "Mine" has been replaced by "Pulled", while the folder of all accounts is untouched, as it
    // does not belong to the account being replaced.
    EXPECT_EQ(names, (std::vector<std::string> { "Pulled", "Überall" }));

    for (const TOutlookSearchFolder& bad : { SearchFolder("  ", Account), SearchFolder("x", Account) }) {
        // The elements of the braced list are const, so a copy is needed to give the second one
        // its malformed id. The first one fails by its blank name.
        TOutlookSearchFolder element = bad;
        if (element.Name == "x")
            element.Id = "sf";
        ExpectArgumentError([&] { Repository.ReplaceSearchFolders(Account, { SearchFolder("ok", Account), element }); }, "Roaming search-folder data is invalid.");
    }
    EXPECT_EQ(Repository.GetSearchFolders(Account).size(), 2u);
    ExpectArgumentError([&] { Repository.SaveSearchFolder(SearchFolder(" \t", Account)); }, "Search-folder name must not be empty.");
    // Deleting the folder of all accounts takes it from every account's list, so only "Theirs"
    // remains for the other one.
    Repository.DeleteSearchFolder(global.Id);
    EXPECT_EQ(Repository.GetSearchFolders(other).size(), 1u);
}

TEST_F(OutlookFeatureStore, OnlyIgnoredConversationsHaveRows)
{
    const std::string conversation = Core::NewEntityId();
    EXPECT_FALSE(Repository.IsConversationIgnored(Account, conversation));
    Repository.SetConversationIgnored(Account, conversation, false); // no error
    Repository.SetConversationIgnored(Account, conversation, true);
    EXPECT_TRUE(Repository.IsConversationIgnored(Account, conversation));
    // The question with a malformed account id is answered with false, whereas
    // SetConversationIgnored raises an error for a malformed id.
    EXPECT_FALSE(Repository.IsConversationIgnored("bad", conversation));
    const auto preferences = Repository.GetConversationPreferences(Account);
    ASSERT_EQ(preferences.size(), 1u);
    EXPECT_TRUE(preferences[0].IsIgnored);
    EXPECT_FALSE(preferences[0].UpdatedUtc.IsNone());
    // Takes the mark back for a conversation that has a row, while the earlier call with false had
    // none to remove.
    Repository.SetConversationIgnored(Account, conversation, false);
    EXPECT_FALSE(Repository.IsConversationIgnored(Account, conversation));

    // The values are account, conversation, ignored flag and time. Two of the three are ignored,
    // one without a time and one with, and the third must not be stored at all.
    TConversationPreference ignored { Account, Core::NewEntityId(), true, TDateTime() };
    TConversationPreference kept { Account, Core::NewEntityId(), true, TDateTime::Encode(2024, 1, 1) };
    TConversationPreference notIgnored { Account, Core::NewEntityId(), false, TDateTime() };
    Repository.ReplaceConversationPreferences(Account, { ignored, notIgnored, kept });
    // Three preferences were passed but two rows exist, since an entry that is not ignored is the
    // same as no entry.
    EXPECT_EQ(Store.Rows("conversation_preferences"), 2);
    for (const TConversationPreference& preference : Repository.GetConversationPreferences(Account))
        EXPECT_FALSE(preference.UpdatedUtc.IsNone()) << "a zero time becomes the time of the pull";

    // Not ignored, so it would not be stored in any case, yet the malformed id is still refused:
    // the check covers entries that would get no row.
    TConversationPreference malformed { Account, "c-1", false, TDateTime() };
    ExpectArgumentError([&] { Repository.ReplaceConversationPreferences(Account, { malformed }); }, "Roaming conversation ID must be a GUID.");
    EXPECT_THROW(Repository.ReplaceConversationPreferences(Account, { kept, kept }), std::exception);
    EXPECT_EQ(Store.Rows("conversation_preferences"), 2) << "the previous set stays";
    ExpectArgumentError([&] { Repository.SetConversationIgnored(Account, "c", true); }, "Conversation preference IDs must be GUIDs.");
}

TEST_F(OutlookFeatureStore, DirectorySearchMatchesOnePieceOfTheJoinedFields)
{
    TOfflineDirectoryEntry jorg = Person("  Jörg.Meyer@Example.ORG", "Jörg Meyer");
    jorg.Company = "Velmora GmbH";
    jorg.ManagerAddress = " Boss@Example.org";
    jorg.PhoneMobile = "+49 170";
    jorg.Source = "graph";
    jorg.IsDistributionList = false;
    // The entry with a blank address is left out without an error, so two rows result from three
    // entries.
    Repository.SaveDirectoryEntries(Account, { jorg, Person("  ", "no address, skipped"), Person("ann@example.org", "Ann") });

    const auto found = Repository.SearchDirectoryEntries("MEYER@EXAMPLE", Account);
    // The text is found in the middle of the address and without regard to case, so the search is
    // for a piece and not for a beginning.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Address, "jörg.meyer@example.org");
    EXPECT_EQ(found[0].ManagerAddress, "boss@example.org");
    EXPECT_EQ(found[0].DisplayName, "Jörg Meyer");
    EXPECT_EQ(found[0].Company, "Velmora GmbH");
    EXPECT_EQ(found[0].AccountId, Account);

    struct Case {
        const char* Text;
        size_t Count;
    };
    const Case cases[] = {
        { "jörg.meyer@example.org jörg", 1 }, // across the boundary into the display name
        { "jörg.meyer@example.org meyer", 0 }, // the name does not begin with it
        { "JÖRG", 1 }, // letters beyond ASCII fold too
        { "gmbh boss", 0 }, // fields are joined in their fixed order
        { "   ", 2 },
        { "", 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Repository.SearchDirectoryEntries(c.Text, Account).size(), c.Count) << c.Text;
    // An empty account id searches the entries of all accounts, while the next line asks for an
    // account that has none.
    EXPECT_EQ(Repository.SearchDirectoryEntries("ann", "").size(), 1u) << "every account";
    EXPECT_TRUE(Repository.SearchDirectoryEntries("ann", Store.AddAccount("exchange")).empty());

    // A later save of the same address refreshes the row in place.
    TOfflineDirectoryEntry renamed = Person("ANN@example.org", "Ann Neu");
    Repository.SaveDirectoryEntries(Account, { renamed });
    EXPECT_EQ(Store.Rows("outlook_directory_cache"), 2);
    EXPECT_EQ(Repository.SearchDirectoryEntries("neu", Account).size(), 1u);
}

TEST_F(OutlookFeatureStore, ADirectorySnapshotReplacesTheCacheOnlyWhenItIsUsable)
{
    Repository.SaveDirectoryEntries(Account, { Person("a@example.org", "A"), Person("b@example.org", "B") });
    // An empty snapshot is refused, unlike the other lists, where an empty list clears the set.
    // Otherwise a pull without a result would wipe the offline directory.
    ExpectArgumentError([&] { Repository.ReplaceDirectoryEntries(Account, {}); }, "An empty directory snapshot cannot replace a valid cache.");
    EXPECT_THROW(
        Repository.ReplaceDirectoryEntries(Account, { Person("x@example.org", "X"), Person(" X@example.org", "X2") }),
        std::exception);
    EXPECT_EQ(Store.Rows("outlook_directory_cache"), 2) << "the previous cache stays";

    // A usable snapshot removes a and b as well, whereas SaveDirectoryEntries would only have
    // added c to them.
    Repository.ReplaceDirectoryEntries(Account, { Person("c@example.org", "C") });
    const auto all = Repository.SearchDirectoryEntries("", Account);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].Address, "c@example.org");

    std::vector<TOfflineDirectoryEntry> many;
    // 300 entries are more than a search returns. The numbers 1000 to 1299 all have four digits,
    // so text order is number order, and the changing capital P tests the sorting without case.
    for (int i = 0; i < 300; ++i) {
        const std::string number = std::to_string(1000 + i);
        many.push_back(Person("p" + number + "@example.org", (i % 2 ? "person " : "Person ") + number));
    }
    Repository.ReplaceDirectoryEntries(Account, many);
    const auto page = Repository.SearchDirectoryEntries("person", Account);
    // The result stops at 250 entries: 1000 to 1249. With case-sensitive sorting the 150 names
    // with a capital P would come first and the second entry would be "Person 1002" instead of
    // "person 1001".
    ASSERT_EQ(page.size(), 250u);
    EXPECT_EQ(page.front().DisplayName, "Person 1000");
    EXPECT_EQ(page[1].DisplayName, "person 1001");
    EXPECT_EQ(page.back().DisplayName, "person 1249");

    // The account id is checked although the list is empty, and the two methods have different
    // messages for it.
    ExpectArgumentError([&] { Repository.SaveDirectoryEntries("x", {}); }, "Directory-cache account ID must be a GUID.");
    ExpectArgumentError([&] { Repository.ReplaceDirectoryEntries("x", many); }, "Directory-snapshot account ID must be a GUID.");
}

TEST_F(OutlookFeatureStore, IsUsableThroughTheInterface)
{
    // The object is held only as a pointer to the interface, so the calls below go through the
    // interface's own methods. This also fails to compile if Create stops returning something that
    // converts to it.
    std::shared_ptr<Application::IOutlookFeatureRepository> repository
        = TSqliteOutlookFeatureRepository::Create(Store.ConnectionPtr());
    repository->SetWorkOffline(true);
    EXPECT_TRUE(repository->WorkOffline());
}
