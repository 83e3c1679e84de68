/*
 * Stores and loads shared resources, folder permissions, delegates, feature capabilities and the
 * offline switch through one SQLite connection, which the constructor requires and the methods
 * share. Single records are written by an upsert under a write lease taken in the method itself;
 * lists that belong to a resource or an account are exchanged as a whole through ReplaceSet. Reads
 * select by key and turn each row into a record by column name, with nothing cached between calls.
 * Text written through EncodeStoredText has to be read with ColumnDecoded, so the row readers and
 * the write statements must be changed together.
 */
#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Pim/OutlookFeatureRows.h"
#include "Infrastructure/Pim/PimSyncRules.h"

namespace Velmora::Infrastructure {

using namespace Domain;
using namespace OutlookRows;

namespace {

// Owner address, display name and last error are decoded, the server ids are plain text, matching
// SaveResource. TryGetResource gets its result from here as well, by way of GetResources.
TOutlookResource ReadResource(const TSqliteStatement& S)
{
    TOutlookResource resource;
    resource.Id = S.ColumnText("id");
    resource.AccountId = S.ColumnText("account_id");
    resource.Kind = ColumnEnum(S, "resource_kind", orkManagedFolder);
    resource.OwnerAddress = ColumnDecoded(S, "owner_address");
    resource.DisplayName = ColumnDecoded(S, "display_name");
    resource.ServerId = S.ColumnText("server_id");
    resource.ParentServerId = S.ColumnText("parent_server_id");
    resource.IsEnabled = S.ColumnBoolean("is_enabled");
    resource.IsReadOnly = S.ColumnBoolean("is_read_only");
    resource.IsAutoMapped = S.ColumnBoolean("is_auto_mapped");
    resource.LastSynchronizedUtc = ColumnDate(S, "last_synchronized_utc");
    resource.LastError = ColumnDecoded(S, "last_error");
    return resource;
}

// The level and the single rights are stored and read independently. Nothing here derives one from
// the other, so changing the level leaves the rights as they were.
TOutlookFolderPermission ReadPermission(const TSqliteStatement& S)
{
    TOutlookFolderPermission permission;
    permission.Id = S.ColumnText("id");
    permission.ResourceId = S.ColumnText("resource_id");
    permission.UserAddress = ColumnDecoded(S, "user_address");
    permission.UserDisplayName = ColumnDecoded(S, "user_display_name");
    permission.Level = ColumnEnum(S, "permission_level", oplCustom);
    permission.CanReadItems = S.ColumnBoolean("can_read_items");
    permission.CanCreateItems = S.ColumnBoolean("can_create_items");
    permission.CanCreateSubfolders = S.ColumnBoolean("can_create_subfolders");
    permission.CanEditOwnItems = S.ColumnBoolean("can_edit_own_items");
    permission.CanEditAllItems = S.ColumnBoolean("can_edit_all_items");
    permission.CanDeleteOwnItems = S.ColumnBoolean("can_delete_own_items");
    permission.CanDeleteAllItems = S.ColumnBoolean("can_delete_all_items");
    permission.IsFolderOwner = S.ColumnBoolean("is_folder_owner");
    permission.IsFolderVisible = S.ColumnBoolean("is_folder_visible");
    permission.IsInherited = S.ColumnBoolean("is_inherited");
    return permission;
}

// The five folder levels share the enumeration of the folder permissions and are stored as
// numbers, so renumbering it would change the meaning of rows in both tables.
TOutlookDelegate ReadDelegate(const TSqliteStatement& S)
{
    TOutlookDelegate delegate;
    delegate.Id = S.ColumnText("id");
    delegate.AccountId = S.ColumnText("account_id");
    delegate.UserAddress = ColumnDecoded(S, "user_address");
    delegate.UserDisplayName = ColumnDecoded(S, "user_display_name");
    delegate.CalendarLevel = ColumnEnum(S, "calendar_level", oplCustom);
    delegate.TasksLevel = ColumnEnum(S, "tasks_level", oplCustom);
    delegate.InboxLevel = ColumnEnum(S, "inbox_level", oplCustom);
    delegate.ContactsLevel = ColumnEnum(S, "contacts_level", oplCustom);
    delegate.NotesLevel = ColumnEnum(S, "notes_level", oplCustom);
    delegate.CanViewPrivateItems = S.ColumnBoolean("can_view_private_items");
    delegate.ReceivesMeetingCopies = S.ColumnBoolean("receives_meeting_copies");
    delegate.MeetingDelivery = ColumnEnum(S, "meeting_delivery", dmdDelegatesAndSendInformationToMe);
    return delegate;
}

// No id of its own is read: account and feature together identify a capability, as in the conflict
// key of SaveCapability.
TOutlookCapability ReadCapability(const TSqliteStatement& S)
{
    TOutlookCapability capability;
    capability.AccountId = S.ColumnText("account_id");
    capability.Feature = ColumnEnum(S, "feature", ofOneNoteExport);
    capability.Availability = ColumnEnum(S, "availability", fvaAuthenticationFailed);
    capability.Provider = S.ColumnText("provider");
    capability.Detail = ColumnDecoded(S, "detail");
    capability.CheckedUtc = ColumnDate(S, "checked_utc");
    return capability;
}

}

// The connection is kept as a plain pointer and used by later calls, so it has to stay alive as
// long as the repository is in use. AMessageStores may be empty; MessageConnection then falls back
// to this connection.
TSqliteOutlookFeatureRepository::TSqliteOutlookFeatureRepository(
    TSqliteConnection* AConnection, TMessageStoreResolver AMessageStores)
    : FConnection(AConnection)
    , FMessageStores(std::move(AMessageStores))
{
    // Checked once here, because the other methods use FConnection without testing it.
    if (!FConnection)
        throw Core::EArgumentNilException("AConnection");
}

// Shared ownership covers the repository, not the connection behind it. A missing connection
// raises the constructor's exception here too.
std::shared_ptr<TSqliteOutlookFeatureRepository> TSqliteOutlookFeatureRepository::Create(
    TSqliteConnection* AConnection, TMessageStoreResolver AMessageStores)
{
    return std::make_shared<TSqliteOutlookFeatureRepository>(AConnection, std::move(AMessageStores));
}

// ---- Shared resources ------------------------------------------------------------------

std::vector<TOutlookResource> TSqliteOutlookFeatureRepository::GetResources(const Core::TEntityId& AAccountId)
{
    // Grouped by the number of the resource kind, then sorted by name and owner address; the names
    // are compared in their stored form.
    return ReadRows<TOutlookResource>(*FConnection,
        "SELECT * FROM outlook_resources WHERE account_id=:account ORDER BY resource_kind,display_name COLLATE "
        "NOCASE,owner_address",
        ":account", AAccountId, ReadResource);
}

// Finds the account of the resource first, then picks the resource out of that account's list.
// Example: for R2 of account A, which has R1 and R2, the first query gives A, GetResources reads
// both and the loop copies the second. This reads all resources of the account but keeps the
// column mapping in one place. On false AResource holds default values.
bool TSqliteOutlookFeatureRepository::TryGetResource(const Core::TEntityId& AResourceId, TOutlookResource& AResource)
{
    AResource = {};
    auto query = FConnection->Prepare("SELECT account_id FROM outlook_resources WHERE id=:id");
    query.BindText(":id", AResourceId);
    if (!query.Step())
        return false;
    // Kept in a string of its own before the reset, since SQLite's column text does not outlive
    // one.
    const std::string accountId = query.ColumnText(0);
    // Ends the first read before GetResources starts its own; a stepped SQLite statement stays
    // active until it is reset or has run to its end.
    query.Reset();
    for (const TOutlookResource& resource : GetResources(accountId))
        if (resource.Id == AResourceId) {
            AResource = resource;
            return true;
        }
    return false;
}

void TSqliteOutlookFeatureRepository::SaveResource(const TOutlookResource& AResource)
{
    // Both ids are checked before the lease is taken, so bad input neither waits for it nor
    // changes a row.
    if (!Core::IsEntityId(AResource.Id) || !Core::IsEntityId(AResource.AccountId))
        throw Core::EArgumentException("Resource and account IDs must be GUIDs.");
    // The lease is a named local so that it lasts until the method returns and covers the
    // statement below.
    const auto lease = AcquireWriteLease(FConnection);
    // An existing id is updated in place, account included, so a resource can move to another
    // account. SQLite's INSERT OR REPLACE would delete the old row and insert a new one instead. A
    // new column has to be added to the column list, the values, the update list and the bindings;
    // left out of the update list, it would be stored by the first save and ignored by later ones.
    FConnection
        ->Prepare("INSERT INTO outlook_resources(id,account_id,resource_kind,owner_address,display_name,server_id,"
                  "parent_server_id,is_enabled,is_read_only,is_auto_mapped,last_synchronized_utc,last_error) "
                  "VALUES(:id,:account,:kind,:owner,:name,:server,:parent,:enabled,:readonly,:automapped,:synced,"
                  ":error) ON CONFLICT(id) DO UPDATE SET account_id=excluded.account_id,"
                  "resource_kind=excluded.resource_kind,owner_address=excluded.owner_address,"
                  "display_name=excluded.display_name,server_id=excluded.server_id,"
                  "parent_server_id=excluded.parent_server_id,is_enabled=excluded.is_enabled,"
                  "is_read_only=excluded.is_read_only,is_auto_mapped=excluded.is_auto_mapped,"
                  "last_synchronized_utc=excluded.last_synchronized_utc,last_error=excluded.last_error")
        .BindText(":id", AResource.Id)
        .BindText(":account", AResource.AccountId)
        .BindInteger(":kind", AResource.Kind)
        .BindText(":owner", EncodeStoredText(AResource.OwnerAddress, FConnection->StoredTextForm()))
        .BindText(":name", EncodeStoredText(AResource.DisplayName, FConnection->StoredTextForm()))
        .BindText(":server", AResource.ServerId)
        .BindText(":parent", AResource.ParentServerId)
        .BindInteger(":enabled", BoolToSqlInteger(AResource.IsEnabled))
        .BindInteger(":readonly", BoolToSqlInteger(AResource.IsReadOnly))
        .BindInteger(":automapped", BoolToSqlInteger(AResource.IsAutoMapped))
        .BindText(":synced", DateToStoredText(AResource.LastSynchronizedUtc))
        .BindText(":error", EncodeStoredText(AResource.LastError, FConnection->StoredTextForm()))
        .Execute();
}

void TSqliteOutlookFeatureRepository::DeleteResource(const Core::TEntityId& AResourceId)
{
    const auto lease = AcquireWriteLease(FConnection);
    // An unknown id matches no row, which SQL does not treat as an error.
    FConnection->Prepare("DELETE FROM outlook_resources WHERE id=:id").BindText(":id", AResourceId).Execute();
}

// ---- Folder permissions ----------------------------------------------------------------

void TSqliteOutlookFeatureRepository::ReplacePermissions(
    const Core::TEntityId& AResourceId, const std::vector<TOutlookFolderPermission>& APermissions)
{
    // Checked ahead of ReplaceSet, so a malformed resource id raises the exception while the old
    // permissions are still in place.
    RequireEntityId(AResourceId, "Resource ID must be a GUID.");
    // APermissions is the complete new set: a stored permission missing from it is gone
    // afterwards. Rows take AResourceId, and P.ResourceId is not read.
    ReplaceSet(FConnection, "DELETE FROM outlook_folder_permissions WHERE resource_id=:resource", ":resource",
        AResourceId, APermissions, [&](const TOutlookFolderPermission& P) {
            RequireEntityId(P.Id, "Permission ID must be a GUID.");
            FConnection
                ->Prepare("INSERT INTO outlook_folder_permissions(id,resource_id,user_address,user_display_name,"
                          "permission_level,can_read_items,can_create_items,can_create_subfolders,"
                          "can_edit_own_items,can_edit_all_items,can_delete_own_items,can_delete_all_items,"
                          "is_folder_owner,is_folder_visible,is_inherited) VALUES(:id,:resource,:address,:name,"
                          ":level,:read,:createitem,:createfolder,:editown,:editall,:deleteown,:deleteall,:owner,"
                          ":visible,:inherited)")
                .BindText(":id", P.Id)
                .BindText(":resource", AResourceId)
                .BindText(":address", EncodeStoredText(P.UserAddress, FConnection->StoredTextForm()))
                .BindText(":name", EncodeStoredText(P.UserDisplayName, FConnection->StoredTextForm()))
                .BindInteger(":level", P.Level)
                .BindInteger(":read", BoolToSqlInteger(P.CanReadItems))
                .BindInteger(":createitem", BoolToSqlInteger(P.CanCreateItems))
                .BindInteger(":createfolder", BoolToSqlInteger(P.CanCreateSubfolders))
                .BindInteger(":editown", BoolToSqlInteger(P.CanEditOwnItems))
                .BindInteger(":editall", BoolToSqlInteger(P.CanEditAllItems))
                .BindInteger(":deleteown", BoolToSqlInteger(P.CanDeleteOwnItems))
                .BindInteger(":deleteall", BoolToSqlInteger(P.CanDeleteAllItems))
                .BindInteger(":owner", BoolToSqlInteger(P.IsFolderOwner))
                .BindInteger(":visible", BoolToSqlInteger(P.IsFolderVisible))
                .BindInteger(":inherited", BoolToSqlInteger(P.IsInherited))
                .Execute();
        });
}

std::vector<TOutlookFolderPermission> TSqliteOutlookFeatureRepository::GetPermissions(const Core::TEntityId& AResourceId)
{
    // The address decides the order between users with the same display name.
    return ReadRows<TOutlookFolderPermission>(*FConnection,
        "SELECT * FROM outlook_folder_permissions WHERE resource_id=:resource ORDER BY user_display_name COLLATE "
        "NOCASE,user_address",
        ":resource", AResourceId, ReadPermission);
}

// ---- Delegates -------------------------------------------------------------------------

void TSqliteOutlookFeatureRepository::ReplaceDelegates(
    const Core::TEntityId& AAccountId, const std::vector<TOutlookDelegate>& ADelegates)
{
    // To change one delegate, pass the account's others along as well, since the DELETE covers
    // them all. Rows take AAccountId, and D.AccountId is not read.
    ReplaceSet(FConnection, "DELETE FROM outlook_delegates WHERE account_id=:account", ":account", AAccountId,
        ADelegates, [&](const TOutlookDelegate& D) {
            // No id is made here; a new delegate needs its GUID before the call.
            RequireEntityId(D.Id, "Delegate ID must be a GUID.");
            FConnection
                ->Prepare("INSERT INTO outlook_delegates(id,account_id,user_address,user_display_name,calendar_level,"
                          "tasks_level,inbox_level,contacts_level,notes_level,can_view_private_items,"
                          "receives_meeting_copies,meeting_delivery) VALUES(:id,:account,:address,:name,:calendar,"
                          ":tasks,:inbox,:contacts,:notes,:private,:copies,:delivery)")
                .BindText(":id", D.Id)
                .BindText(":account", AAccountId)
                .BindText(":address", EncodeStoredText(D.UserAddress, FConnection->StoredTextForm()))
                .BindText(":name", EncodeStoredText(D.UserDisplayName, FConnection->StoredTextForm()))
                .BindInteger(":calendar", D.CalendarLevel)
                .BindInteger(":tasks", D.TasksLevel)
                .BindInteger(":inbox", D.InboxLevel)
                .BindInteger(":contacts", D.ContactsLevel)
                .BindInteger(":notes", D.NotesLevel)
                .BindInteger(":private", BoolToSqlInteger(D.CanViewPrivateItems))
                .BindInteger(":copies", BoolToSqlInteger(D.ReceivesMeetingCopies))
                .BindInteger(":delivery", D.MeetingDelivery)
                .Execute();
        });
}

std::vector<TOutlookDelegate> TSqliteOutlookFeatureRepository::GetDelegates(const Core::TEntityId& AAccountId)
{
    return ReadRows<TOutlookDelegate>(*FConnection,
        "SELECT * FROM outlook_delegates WHERE account_id=:account ORDER BY user_display_name COLLATE NOCASE,"
        "user_address",
        ":account", AAccountId, ReadDelegate);
}

// ---- Capabilities ----------------------------------------------------------------------

void TSqliteOutlookFeatureRepository::SaveCapability(const TOutlookCapability& ACapability)
{
    const auto lease = AcquireWriteLease(FConnection);
    // The conflict key is the pair of account and feature, which needs a unique key over both.
    // Saving the same feature twice for one account, first as available and then as failed, leaves
    // one row with the second result, provider, detail and check time. Other features of the
    // account are not touched.
    FConnection
        ->Prepare("INSERT INTO outlook_capabilities(account_id,feature,availability,provider,detail,checked_utc) "
                  "VALUES(:account,:feature,:availability,:provider,:detail,:checked) ON CONFLICT(account_id,feature) "
                  "DO UPDATE SET availability=excluded.availability,provider=excluded.provider,"
                  "detail=excluded.detail,checked_utc=excluded.checked_utc")
        .BindText(":account", ACapability.AccountId)
        .BindInteger(":feature", ACapability.Feature)
        .BindInteger(":availability", ACapability.Availability)
        .BindText(":provider", ACapability.Provider)
        .BindText(":detail", EncodeStoredText(ACapability.Detail, FConnection->StoredTextForm()))
        .BindText(":checked", DateToStoredText(ACapability.CheckedUtc))
        .Execute();
}

std::vector<TOutlookCapability> TSqliteOutlookFeatureRepository::GetCapabilities(const Core::TEntityId& AAccountId)
{
    // The order is that of the feature numbers, not of their names. A feature that was not saved
    // for the account has no entry, so callers cannot expect one for each feature.
    return ReadRows<TOutlookCapability>(*FConnection,
        "SELECT * FROM outlook_capabilities WHERE account_id=:account ORDER BY feature", ":account", AAccountId,
        ReadCapability);
}

// ---- Work Offline ----------------------------------------------------------------------

bool TSqliteOutlookFeatureRepository::WorkOffline()
{
    // Only the exact text "1" means offline; "0" or "true" would read as online. The value is
    // fetched on each call, so a change made by SetWorkOffline shows at once. The key names no
    // account, so the switch applies to the whole database.
    return FConnection->QueryText("SELECT value FROM app_settings WHERE key='work_offline'") == "1";
}

void TSqliteOutlookFeatureRepository::SetWorkOffline(bool AValue)
{
    const auto lease = AcquireWriteLease(FConnection);
    // The value is bound as the text "1" or "0", the form WorkOffline compares with. The upsert
    // keeps a single row for the key, whose spelling must be the same in both methods.
    FConnection
        ->Prepare("INSERT INTO app_settings(key,value) VALUES('work_offline',:value) ON CONFLICT(key) DO UPDATE SET "
                  "value=excluded.value")
        .BindText(":value", AValue ? "1" : "0")
        .Execute();
}

}
