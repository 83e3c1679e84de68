// Microsoft 365 groups, compliance labels, server rules, working hours and conflicts of
// TSqliteOutlookFeatureRepository.

#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Pim/OutlookFeatureRows.h"
#include "Infrastructure/Pim/PimSyncRules.h"

namespace Velmora::Infrastructure {

using namespace Domain;
using namespace OutlookRows;

namespace {

// Maps the current row by column name, so SELECT * works whatever the order of the table's
// columns. The fields read through ColumnDecoded are the ones ReplaceGroups writes through
// EncodeStoredText, and the other texts are stored as they are. A field that changes from one way
// to the other has to change in both methods, or its text comes back in the wrong form.
TMicrosoft365Group ReadGroup(const TSqliteStatement& S)
{
    TMicrosoft365Group group;
    group.Id = S.ColumnText("id");
    group.AccountId = S.ColumnText("account_id");
    group.ServerId = S.ColumnText("server_id");
    group.DisplayName = ColumnDecoded(S, "display_name");
    group.EmailAddress = ColumnDecoded(S, "email_address");
    group.Description = ColumnDecoded(S, "description");
    group.IsMember = S.ColumnBoolean("is_member");
    group.IsFavorite = S.ColumnBoolean("is_favorite");
    group.MemberCount = ColumnInt32(S, "member_count");
    group.OwnerCount = ColumnInt32(S, "owner_count");
    group.ConversationCount = ColumnInt32(S, "conversation_count");
    group.EventCount = ColumnInt32(S, "event_count");
    group.FileCount = ColumnInt32(S, "file_count");
    group.FolderCount = ColumnInt32(S, "folder_count");
    group.LastActivityUtc = ColumnDate(S, "last_activity_utc");
    group.LastContentError = ColumnDecoded(S, "last_content_error");
    group.LastSynchronizedUtc = ColumnDate(S, "last_synchronized_utc");
    return group;
}

// Reads one row for GetLabels, with the same pairing of ColumnDecoded here and EncodeStoredText in
// ReplaceLabels. IDs, the parent's server ID and the color are plain text; name, description,
// tooltip, scope, behavior and both retention fields are encoded.
TComplianceLabel ReadLabel(const TSqliteStatement& S)
{
    TComplianceLabel label;
    label.Id = S.ColumnText("id");
    label.AccountId = S.ColumnText("account_id");
    label.ServerId = S.ColumnText("server_id");
    // The kind is stored as its ordinal, so reordering the enumeration would change the meaning of
    // rows already written. clkSensitivity has to stay the last member or be replaced here: the
    // ordinal of a kind added behind it would be clamped back to clkSensitivity.
    label.Kind = ColumnEnum(S, "label_kind", clkSensitivity);
    label.Name = ColumnDecoded(S, "name");
    label.Description = ColumnDecoded(S, "description");
    label.Color = S.ColumnText("color");
    label.IsActive = S.ColumnBoolean("is_active");
    label.Tooltip = ColumnDecoded(S, "tooltip");
    label.ParentServerId = S.ColumnText("parent_server_id");
    label.Scope = ColumnDecoded(S, "scope");
    label.Behavior = ColumnDecoded(S, "behavior");
    label.RetentionAction = ColumnDecoded(S, "retention_action");
    label.RetentionDuration = ColumnDecoded(S, "retention_duration");
    label.Priority = ColumnInt32(S, "priority");
    label.IsDefault = S.ColumnBoolean("is_default");
    return label;
}

// Conditions, actions and exceptions are handed on as decoded text without being parsed, so
// malformed JSON does not fail here but only where a caller parses it.
TOutlookServerRule ReadServerRule(const TSqliteStatement& S)
{
    TOutlookServerRule rule;
    rule.Id = S.ColumnText("id");
    rule.AccountId = S.ColumnText("account_id");
    rule.ServerId = S.ColumnText("server_id");
    rule.Name = ColumnDecoded(S, "name");
    rule.IsEnabled = S.ColumnBoolean("is_enabled");
    rule.Priority = ColumnInt32(S, "priority");
    rule.IsReadOnly = S.ColumnBoolean("is_read_only");
    rule.ConditionsJson = ColumnDecoded(S, "conditions_json");
    rule.ActionsJson = ColumnDecoded(S, "actions_json");
    rule.ExceptionsJson = ColumnDecoded(S, "exceptions_json");
    rule.StopProcessing = S.ColumnBoolean("stop_processing");
    rule.LastError = ColumnDecoded(S, "last_error");
    return rule;
}

// Only the two payloads are encoded in the table; IDs, entity kind and versions are plain text,
// matching what SaveConflict binds.
TOutlookConflict ReadConflict(const TSqliteStatement& S)
{
    TOutlookConflict conflict;
    conflict.Id = S.ColumnText("id");
    conflict.AccountId = S.ColumnText("account_id");
    conflict.EntityKind = S.ColumnText("entity_kind");
    conflict.EntityId = S.ColumnText("entity_id");
    conflict.ServerId = S.ColumnText("server_id");
    conflict.LocalVersion = S.ColumnText("local_version");
    conflict.ServerVersion = S.ColumnText("server_version");
    conflict.LocalPayload = ColumnDecoded(S, "local_payload");
    conflict.ServerPayload = ColumnDecoded(S, "server_payload");
    // An ordinal above that of ocsResolved reads as ocsResolved and a negative one as the first
    // member. A state added behind ocsResolved has to be named here as the new last one, otherwise
    // its rows would read as resolved.
    conflict.State = ColumnEnum(S, "conflict_state", ocsResolved);
    conflict.DetectedUtc = ColumnDate(S, "detected_utc");
    conflict.ResolvedUtc = ColumnDate(S, "resolved_utc");
    return conflict;
}

}

// ---- Microsoft 365 groups --------------------------------------------------------------

void TSqliteOutlookFeatureRepository::ReplaceGroups(
    const Core::TEntityId& AAccountId, const std::vector<TMicrosoft365Group>& AGroups)
{
    // AGroups has to be the complete set of the account, since every stored group of the account
    // is deleted before the first insert. A group missing from the vector is gone afterwards, and
    // an empty vector leaves the account with no groups. Because both steps share one transaction,
    // a failing insert also brings the deleted rows back.
    ReplaceSet(FConnection, "DELETE FROM microsoft365_groups WHERE account_id=:account", ":account", AAccountId,
        AGroups, [&](const TMicrosoft365Group& G) {
            // The row takes its account from AAccountId and not from G.AccountId. That keeps the
            // inserted rows inside the set the DELETE covers; a row under another account would
            // survive the next replacement of this one.
            FConnection
                ->Prepare("INSERT INTO microsoft365_groups(id,account_id,server_id,display_name,email_address,"
                          "description,is_member,is_favorite,member_count,owner_count,conversation_count,event_count,"
                          "file_count,folder_count,last_activity_utc,last_content_error,last_synchronized_utc) "
                          "VALUES(:id,:account,:server,:name,:email,:description,:member,:favorite,:members,:owners,"
                          ":conversations,:events,:files,:folders,:activity,:error,:synced)")
                .BindText(":id", G.Id)
                .BindText(":account", AAccountId)
                .BindText(":server", G.ServerId)
                .BindText(":name", EncodeStoredText(G.DisplayName, FConnection->StoredTextForm()))
                .BindText(":email", EncodeStoredText(G.EmailAddress, FConnection->StoredTextForm()))
                .BindText(":description", EncodeStoredText(G.Description, FConnection->StoredTextForm()))
                .BindInteger(":member", BoolToSqlInteger(G.IsMember))
                .BindInteger(":favorite", BoolToSqlInteger(G.IsFavorite))
                .BindInteger(":members", G.MemberCount)
                .BindInteger(":owners", G.OwnerCount)
                .BindInteger(":conversations", G.ConversationCount)
                .BindInteger(":events", G.EventCount)
                .BindInteger(":files", G.FileCount)
                .BindInteger(":folders", G.FolderCount)
                .BindText(":activity", DateToStoredText(G.LastActivityUtc))
                .BindText(":error", EncodeStoredText(G.LastContentError, FConnection->StoredTextForm()))
                .BindText(":synced", DateToStoredText(G.LastSynchronizedUtc))
                .Execute();
        });
}

// Favorites come first, then the rest, each part sorted by the stored display_name. An account
// without rows gives an empty vector, not an error.
std::vector<TMicrosoft365Group> TSqliteOutlookFeatureRepository::GetGroups(const Core::TEntityId& AAccountId)
{
    return ReadRows<TMicrosoft365Group>(*FConnection,
        "SELECT * FROM microsoft365_groups WHERE account_id=:account ORDER BY is_favorite DESC,display_name COLLATE "
        "NOCASE",
        ":account", AAccountId, ReadGroup);
}

// ---- Compliance labels -----------------------------------------------------------------

void TSqliteOutlookFeatureRepository::ReplaceLabels(
    const Core::TEntityId& AAccountId, TComplianceLabelKind AKind, const std::vector<TComplianceLabel>& ALabels)
{
    // Uses the ReplaceSet overload that takes a delete callback, because the set is named by two
    // keys, account and kind, while the other overload binds only one.
    ReplaceSet(
        FConnection,
        [&] {
            // The kind in the WHERE clause keeps the two calls for different kinds of one account
            // apart: replacing the sensitivity labels leaves labels of another kind untouched, and
            // an empty ALabels clears the given kind only.
            FConnection->Prepare("DELETE FROM compliance_labels WHERE account_id=:account AND label_kind=:kind")
                .BindText(":account", AAccountId)
                .BindInteger(":kind", AKind)
                .Execute();
        },
        ALabels,
        [&](const TComplianceLabel& L) {
            // Account and kind come from the arguments, and L.AccountId and L.Kind are ignored.
            // Every inserted row thus belongs to the set just deleted, so repeating the call with
            // the same labels replaces them instead of adding to another set.
            FConnection
                ->Prepare("INSERT INTO compliance_labels(id,account_id,server_id,label_kind,name,description,color,"
                          "is_active,tooltip,parent_server_id,scope,behavior,retention_action,retention_duration,"
                          "priority,is_default) VALUES(:id,:account,:server,:kind,:name,:description,:color,:active,"
                          ":tooltip,:parent,:scope,:behavior,:action,:duration,:priority,:default_value)")
                .BindText(":id", L.Id)
                .BindText(":account", AAccountId)
                .BindText(":server", L.ServerId)
                .BindInteger(":kind", AKind)
                .BindText(":name", EncodeStoredText(L.Name, FConnection->StoredTextForm()))
                .BindText(":description", EncodeStoredText(L.Description, FConnection->StoredTextForm()))
                .BindText(":color", L.Color)
                .BindInteger(":active", BoolToSqlInteger(L.IsActive))
                .BindText(":tooltip", EncodeStoredText(L.Tooltip, FConnection->StoredTextForm()))
                .BindText(":parent", L.ParentServerId)
                .BindText(":scope", EncodeStoredText(L.Scope, FConnection->StoredTextForm()))
                .BindText(":behavior", EncodeStoredText(L.Behavior, FConnection->StoredTextForm()))
                .BindText(":action", EncodeStoredText(L.RetentionAction, FConnection->StoredTextForm()))
                .BindText(":duration", EncodeStoredText(L.RetentionDuration, FConnection->StoredTextForm()))
                .BindInteger(":priority", L.Priority)
                .BindInteger(":default_value", BoolToSqlInteger(L.IsDefault))
                .Execute();
        });
}

// Returns the labels of one kind, the same set that ReplaceLabels writes as a unit. Having two
// parameters, the query is prepared and bound here and passed to ReadAll, as ReadRows binds a
// single key.
std::vector<TComplianceLabel> TSqliteOutlookFeatureRepository::GetLabels(
    const Core::TEntityId& AAccountId, TComplianceLabelKind AKind)
{
    auto query = FConnection->Prepare(
        "SELECT * FROM compliance_labels WHERE account_id=:account AND label_kind=:kind ORDER BY name COLLATE NOCASE");
    query.BindText(":account", AAccountId).BindInteger(":kind", AKind);
    auto labels = ReadAll<TComplianceLabel>(query, ReadLabel);
    // The WHERE clause has already limited the rows to AKind; this makes each record carry the
    // requested kind itself rather than the value ColumnEnum clamped from the row.
    for (TComplianceLabel& label : labels)
        label.Kind = AKind;
    return labels;
}

// ---- Server rules ----------------------------------------------------------------------

void TSqliteOutlookFeatureRepository::ReplaceServerRules(
    const Core::TEntityId& AAccountId, const std::vector<TOutlookServerRule>& ARules)
{
    // ARules is the complete rule set of the account, as the stored one is deleted first. The
    // account bound to each row is AAccountId, whatever R.AccountId says.
    ReplaceSet(FConnection, "DELETE FROM outlook_server_rules WHERE account_id=:account", ":account", AAccountId,
        ARules, [&](const TOutlookServerRule& R) {
            // The check runs inside the transaction, after the DELETE and possibly after some
            // inserts. If the third of three rules has a bad ID, the exception rolls back the
            // first two inserts and the DELETE as well, and the previous rules stay as they were.
            RequireEntityId(R.Id, "Server rule ID must be a GUID.");
            FConnection
                ->Prepare("INSERT INTO outlook_server_rules(id,account_id,server_id,name,is_enabled,priority,"
                          "is_read_only,conditions_json,actions_json,exceptions_json,stop_processing,last_error) "
                          "VALUES(:id,:account,:server,:name,:enabled,:priority,:readonly,:conditions,:actions,"
                          ":exceptions,:stop,:error)")
                .BindText(":id", R.Id)
                .BindText(":account", AAccountId)
                .BindText(":server", R.ServerId)
                .BindText(":name", EncodeStoredText(R.Name, FConnection->StoredTextForm()))
                .BindInteger(":enabled", BoolToSqlInteger(R.IsEnabled))
                .BindInteger(":priority", R.Priority)
                .BindInteger(":readonly", BoolToSqlInteger(R.IsReadOnly))
                .BindText(":conditions", EncodeStoredText(R.ConditionsJson, FConnection->StoredTextForm()))
                .BindText(":actions", EncodeStoredText(R.ActionsJson, FConnection->StoredTextForm()))
                .BindText(":exceptions", EncodeStoredText(R.ExceptionsJson, FConnection->StoredTextForm()))
                .BindInteger(":stop", BoolToSqlInteger(R.StopProcessing))
                .BindText(":error", EncodeStoredText(R.LastError, FConnection->StoredTextForm()))
                .Execute();
        });
}

// Rules come in ascending priority, so priority 1 stands before priority 2, and the name only
// decides between rules of equal priority.
std::vector<TOutlookServerRule> TSqliteOutlookFeatureRepository::GetServerRules(const Core::TEntityId& AAccountId)
{
    return ReadRows<TOutlookServerRule>(*FConnection,
        "SELECT * FROM outlook_server_rules WHERE account_id=:account ORDER BY priority,name COLLATE NOCASE",
        ":account", AAccountId, ReadServerRule);
}

// ---- Working hours ---------------------------------------------------------------------

void TSqliteOutlookFeatureRepository::SaveWorkingHours(const TWorkingHoursProfile& AProfile)
{
    // Both checks come before the lease, so a profile that is refused neither waits for the lease
    // nor touches the stored row.
    RequireEntityId(AProfile.AccountId, "Working-hours account ID must be a GUID.");
    // Minutes count from midnight, and the rule is 0 <= start < end <= 1440. 480 to 1020 means
    // 08:00 to 17:00, and 0 to 1440 covers the whole day. Equal values are refused, and so is a
    // span over midnight such as 1320 to 360, because its start lies behind its end.
    if (AProfile.StartMinutes < 0 || AProfile.StartMinutes >= AProfile.EndMinutes || AProfile.EndMinutes > 1440)
        throw Core::EArgumentOutOfRangeException("Working hours must be a valid minute range within one day.");
    // The variable is not used again, but it keeps the lease alive until the method returns and so
    // over the statement below. A temporary without a name would be destroyed before the statement
    // runs. No explicit transaction is needed, as SQLite runs a single statement atomically.
    const auto lease = AcquireWriteLease(FConnection);
    // There is one row per account: the first save inserts it, and later ones overwrite every
    // column but the key. The clause needs a unique constraint on account_id. A column added to
    // the table has to be named in the insert list and in the update list, or later saves would
    // leave its old value standing. The texts are stored unencoded, which GetWorkingHours relies
    // on.
    FConnection
        ->Prepare("INSERT INTO outlook_working_hours(account_id,time_zone,days_of_week,start_minutes,end_minutes,"
                  "source,last_synchronized_utc) VALUES(:account,:zone,:days,:start,:finish,:source,:synchronized) "
                  "ON CONFLICT(account_id) DO UPDATE SET time_zone=excluded.time_zone,"
                  "days_of_week=excluded.days_of_week,start_minutes=excluded.start_minutes,"
                  "end_minutes=excluded.end_minutes,source=excluded.source,"
                  "last_synchronized_utc=excluded.last_synchronized_utc")
        .BindText(":account", AProfile.AccountId)
        .BindText(":zone", AProfile.TimeZone)
        .BindText(":days", AProfile.DaysOfWeek)
        .BindInteger(":start", AProfile.StartMinutes)
        .BindInteger(":finish", AProfile.EndMinutes)
        .BindText(":source", AProfile.Source)
        .BindText(":synchronized", DateToStoredText(AProfile.LastSynchronizedUtc))
        .Execute();
}

// Returns false when the account has no stored profile; AProfile then holds default values and
// nothing of what the caller passed in.
bool TSqliteOutlookFeatureRepository::GetWorkingHours(const Core::TEntityId& AAccountId, TWorkingHoursProfile& AProfile)
{
    // The reset comes before AAccountId is bound, so AAccountId must not be a reference to
    // AProfile.AccountId, which would be overwritten before the query uses it.
    AProfile = {};
    auto query = FConnection->Prepare("SELECT * FROM outlook_working_hours WHERE account_id=:account");
    query.BindText(":account", AAccountId);
    if (!query.Step())
        return false;
    // Set from the argument, as the WHERE clause has already matched it. The minutes below are
    // taken from the row without repeating the range check of SaveWorkingHours.
    AProfile.AccountId = AAccountId;
    AProfile.TimeZone = query.ColumnText("time_zone");
    AProfile.DaysOfWeek = query.ColumnText("days_of_week");
    AProfile.StartMinutes = ColumnInt32(query, "start_minutes");
    AProfile.EndMinutes = ColumnInt32(query, "end_minutes");
    AProfile.Source = query.ColumnText("source");
    AProfile.LastSynchronizedUtc = ColumnDate(query, "last_synchronized_utc");
    return true;
}

// ---- Conflicts -------------------------------------------------------------------------

void TSqliteOutlookFeatureRepository::SaveConflict(const TOutlookConflict& AConflict)
{
    // Checked before the lease is taken, so a refused conflict leaves the table untouched.
    RequireEntityId(AConflict.Id, "Conflict ID must be a GUID.");
    const auto lease = AcquireWriteLease(FConnection);
    // Saving a known ID updates versions, payloads, state and resolution time, but keeps account,
    // entity, server ID and detected_utc of the first save. A conflict detected at 10:00 and saved
    // again with 12:00 therefore stays at 10:00 and keeps its place in GetConflicts. State and
    // resolution time come from the record, so saving it with ocsPending lists it as pending
    // again.
    FConnection
        ->Prepare("INSERT INTO outlook_conflicts(id,account_id,entity_kind,entity_id,server_id,local_version,"
                  "server_version,local_payload,server_payload,conflict_state,detected_utc,resolved_utc) "
                  "VALUES(:id,:account,:kind,:entity,:server,:localversion,:serverversion,:localpayload,"
                  ":serverpayload,:state,:detected,:resolved) ON CONFLICT(id) DO UPDATE SET "
                  "local_version=excluded.local_version,server_version=excluded.server_version,"
                  "local_payload=excluded.local_payload,server_payload=excluded.server_payload,"
                  "conflict_state=excluded.conflict_state,resolved_utc=excluded.resolved_utc")
        .BindText(":id", AConflict.Id)
        .BindText(":account", AConflict.AccountId)
        .BindText(":kind", AConflict.EntityKind)
        .BindText(":entity", AConflict.EntityId)
        .BindText(":server", AConflict.ServerId)
        .BindText(":localversion", AConflict.LocalVersion)
        .BindText(":serverversion", AConflict.ServerVersion)
        .BindText(":localpayload", EncodeStoredText(AConflict.LocalPayload, FConnection->StoredTextForm()))
        .BindText(":serverpayload", EncodeStoredText(AConflict.ServerPayload, FConnection->StoredTextForm()))
        .BindInteger(":state", AConflict.State)
        .BindText(":detected", DateToStoredText(AConflict.DetectedUtc))
        .BindText(":resolved", DateToStoredText(AConflict.ResolvedUtc))
        .Execute();
}

// Gives the conflicts of an account in descending order of detection, either all of them or only
// the undecided ones.
std::vector<TOutlookConflict> TSqliteOutlookFeatureRepository::GetConflicts(
    const Core::TEntityId& AAccountId, bool APendingOnly)
{
    // The statement is put together from fixed fragments only, and values go in as parameters.
    // Each appended fragment starts with a space, without which the keyword would run into the
    // parameter name before it.
    std::string sql = "SELECT * FROM outlook_conflicts WHERE account_id=:account";
    if (APendingOnly)
        sql += " AND conflict_state=:pending";
    sql += " ORDER BY detected_utc DESC";
    auto query = FConnection->Prepare(sql);
    query.BindText(":account", AAccountId);
    // Has to follow the same condition as the filter above, since :pending exists in the statement
    // only then. With the filter but no binding, SQLite would compare the state with NULL and no
    // row would match.
    if (APendingOnly)
        query.BindInteger(":pending", ocsPending);
    return ReadAll<TOutlookConflict>(query, ReadConflict);
}

// Stores the decision and the moment it was made, leaving versions and payloads as SaveConflict
// wrote them. An unknown ID matches no row, and the method does not report that; a second call
// replaces state and time of the first.
void TSqliteOutlookFeatureRepository::ResolveConflict(const Core::TEntityId& AConflictId, TConflictState AState)
{
    // Pending is the one state refused, because the update below always sets a resolution time,
    // which an undecided conflict must not carry.
    if (AState == ocsPending)
        throw Core::EArgumentException("A conflict must resolve to a final decision.");
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("UPDATE outlook_conflicts SET conflict_state=:state,resolved_utc=:resolved WHERE id=:id")
        .BindInteger(":state", AState)
        .BindText(":resolved", DateToStoredText(Core::TDateTime::Now()))
        .BindText(":id", AConflictId)
        .Execute();
}

}
