// QuickSteps, search folders, conversation preferences and the offline directory cache
// of TSqliteOutlookFeatureRepository.

#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Domain/TextCase.h"
#include "Infrastructure/Pim/OutlookFeatureRows.h"
#include "Infrastructure/Pim/PimSyncRules.h"

namespace Velmora::Infrastructure {

using namespace Domain;
using namespace OutlookRows;

namespace {

// Moves four kinds of user data between domain records and tables of the connection in
// FConnection. Single saves check their arguments, take the write lease and run one upsert. The
// Replace methods hand ReplaceSet a DELETE for the account plus a callback that checks and inserts
// one element, so a throw from the callback undoes the DELETE too. For QuickSteps, search folders
// and directory entries both paths share one Write helper, which takes the SQL and the owning
// account as arguments, and a matching Read function reverses its encoding. Conversation
// preferences bind their few columns directly.
constexpr int DirectorySearchLimit = 250;

// Gives an owning copy of the trimmed text, so the result stays valid after the source string is
// gone.
std::string Trimmed(const std::string& AText) { return std::string(Core::Trim(AText)); }

// Mirror of WriteQuickStep: name, shortcut and actions are encoded there and decoded here, while
// the ids pass as they are. A column that changes sides must change in both functions, or the
// reader decodes plain text or returns encoded text. Columns are found by name, so the SELECT * of
// the caller does not depend on their order in the table.
TOutlookQuickStep ReadQuickStep(const TSqliteStatement& S)
{
    TOutlookQuickStep step;
    step.Id = S.ColumnText("id");
    step.AccountId = S.ColumnText("account_id");
    step.Name = ColumnDecoded(S, "name");
    step.SortOrder = ColumnInt32(S, "sort_order");
    step.Shortcut = ColumnDecoded(S, "shortcut");
    step.ActionsJson = ColumnDecoded(S, "actions_json");
    step.RequiresConfirmation = S.ColumnBoolean("requires_confirmation");
    return step;
}

// Mirror of WriteSearchFolder. Name, query text and last error are decoded; ids, server id and
// provider are stored without the codec, so they must be read with plain ColumnText.
TOutlookSearchFolder ReadSearchFolder(const TSqliteStatement& S)
{
    TOutlookSearchFolder folder;
    folder.Id = S.ColumnText("id");
    folder.AccountId = S.ColumnText("account_id");
    folder.Name = ColumnDecoded(S, "name");
    folder.QueryText = ColumnDecoded(S, "query_text");
    folder.Scope = ColumnEnum(S, "search_scope", sfsAllMailboxes);
    folder.RootFolderId = S.ColumnText("root_folder_id");
    folder.IncludeAttachments = S.ColumnBoolean("include_attachments");
    folder.IncludeProperties = S.ColumnBoolean("include_properties");
    folder.IsEnabled = S.ColumnBoolean("is_enabled");
    folder.SortOrder = ColumnInt32(S, "sort_order");
    folder.ServerId = S.ColumnText("server_id");
    folder.Provider = S.ColumnText("provider");
    folder.IsRoaming = S.ColumnBoolean("is_roaming");
    folder.LastError = ColumnDecoded(S, "last_error");
    return folder;
}

// Mirror of WriteDirectoryEntry. The address comes back in its stored form, trimmed and
// lower-cased, which can differ from the spelling that was saved. The search_text column is
// derived data and is not read back.
TOfflineDirectoryEntry ReadDirectoryEntry(const TSqliteStatement& S)
{
    TOfflineDirectoryEntry entry;
    entry.AccountId = S.ColumnText("account_id");
    entry.ServerId = S.ColumnText("server_id");
    entry.Address = S.ColumnText("address");
    entry.DisplayName = ColumnDecoded(S, "display_name");
    entry.Company = ColumnDecoded(S, "company");
    entry.JobTitle = ColumnDecoded(S, "job_title");
    entry.Department = ColumnDecoded(S, "department");
    entry.OfficeLocation = ColumnDecoded(S, "office_location");
    entry.ManagerName = ColumnDecoded(S, "manager_name");
    entry.ManagerAddress = S.ColumnText("manager_address");
    entry.PhoneBusiness = ColumnDecoded(S, "phone_business");
    entry.PhoneMobile = ColumnDecoded(S, "phone_mobile");
    entry.Source = S.ColumnText("source");
    entry.IsDistributionList = S.ColumnBoolean("is_distribution_list");
    entry.CachedUtc = ColumnDate(S, "cached_utc");
    return entry;
}

// Addresses are kept trimmed and in lower case, so one person has one row.
std::string StoredAddress(const std::string& AAddress) { return LinguisticLowerCase(Core::Trim(AAddress)); }

// The ten searchable fields as the entry holds them, joined by single spaces, lower-cased
// and encoded: a search term matches across field boundaries and regardless of case.
std::string DirectorySearchText(const TOfflineDirectoryEntry& E, TStoredTextForm AForm)
{
    // The order of the fields decides which terms match across a boundary: display name "Ann Lee"
    // and company "North" give "Ann Lee North", so the term "lee north" finds the entry. An empty
    // field still adds its separating space. A searchable field added here reaches existing rows
    // when they are next saved.
    const std::string joined = E.Address + ' ' + E.DisplayName + ' ' + E.Company + ' ' + E.JobTitle + ' '
        + E.Department + ' ' + E.OfficeLocation + ' ' + E.ManagerName + ' ' + E.ManagerAddress + ' ' + E.PhoneBusiness
        + ' ' + E.PhoneMobile;
    // Lower-casing comes before encoding, because the codec's output need not be text that can be
    // case-folded. SearchDirectoryEntries treats its term with the same two steps in the same
    // order, and both must change together.
    return EncodeStoredText(LinguisticLowerCase(joined), AForm);
}

// Plain INSERT without conflict clause. ReplaceDirectoryEntries runs it as it stands, so a
// repeated address fails; SaveDirectoryEntries appends an ON CONFLICT part. The placeholder names
// must match those bound in WriteDirectoryEntry.
constexpr std::string_view DirectoryInsertSql
    = "INSERT INTO outlook_directory_cache(account_id,address,server_id,display_name,company,job_title,department,"
      "office_location,manager_name,manager_address,phone_business,phone_mobile,source,is_distribution_list,"
      "search_text,cached_utc) VALUES(:account,:address,:server,:name,:company,:title,:department,:office,:manager,"
      ":manager_address,:phone_business,:phone_mobile,:source,:islist,:search,:cached)";

// Binds one entry to the given statement, which must contain every placeholder named below. The
// owner is AAccountId; E.AccountId is not looked at. Callers skip entries with a blank address
// first, since nothing is checked here.
void WriteDirectoryEntry(
    TSqliteConnection& AConnection, std::string_view ASql, const Core::TEntityId& AAccountId, const TOfflineDirectoryEntry& E)
{
    // An entry without a cache time is stamped with the current one, taken separately for each
    // entry, so rows of one batch can carry slightly different times.
    const Core::TDateTime cached = E.CachedUtc.IsNone() ? Core::TDateTime::Now() : E.CachedUtc;
    AConnection.Prepare(ASql)
        .BindText(":account", AAccountId)
        .BindText(":address", StoredAddress(E.Address))
        .BindText(":server", E.ServerId)
        .BindText(":name", EncodeStoredText(E.DisplayName, AConnection.StoredTextForm()))
        .BindText(":company", EncodeStoredText(E.Company, AConnection.StoredTextForm()))
        .BindText(":title", EncodeStoredText(E.JobTitle, AConnection.StoredTextForm()))
        .BindText(":department", EncodeStoredText(E.Department, AConnection.StoredTextForm()))
        .BindText(":office", EncodeStoredText(E.OfficeLocation, AConnection.StoredTextForm()))
        .BindText(":manager", EncodeStoredText(E.ManagerName, AConnection.StoredTextForm()))
        .BindText(":manager_address", StoredAddress(E.ManagerAddress))
        .BindText(":phone_business", EncodeStoredText(E.PhoneBusiness, AConnection.StoredTextForm()))
        .BindText(":phone_mobile", EncodeStoredText(E.PhoneMobile, AConnection.StoredTextForm()))
        .BindText(":source", E.Source)
        .BindInteger(":islist", BoolToSqlInteger(E.IsDistributionList))
        .BindText(":search", DirectorySearchText(E, AConnection.StoredTextForm()))
        .BindText(":cached", DateToStoredText(cached))
        .Execute();
}

}

// ---- QuickSteps ------------------------------------------------------------------------

namespace {

// An empty account id is a QuickStep of all accounts: NULL, so that the reference to the
// accounts table holds.
constexpr std::string_view QuickStepInsertSql
    = "INSERT INTO outlook_quick_steps(id,account_id,name,sort_order,shortcut,actions_json,requires_confirmation) "
      "VALUES(:id,NULLIF(:account,''),:name,:sort,:shortcut,:actions,:confirmation)";

// Shared by the single save and the set replacement. The account is a separate argument because
// the two differ: SaveQuickStep passes the record's own account, ReplaceQuickSteps the owner of
// the set. The name is stored untrimmed, unlike that of a search folder.
void WriteQuickStep(TSqliteConnection& AConnection, std::string_view ASql, const Core::TEntityId& AAccountId,
    const TOutlookQuickStep& Q)
{
    AConnection.Prepare(ASql)
        .BindText(":id", Q.Id)
        .BindText(":account", AAccountId)
        .BindText(":name", EncodeStoredText(Q.Name, AConnection.StoredTextForm()))
        .BindInteger(":sort", Q.SortOrder)
        .BindText(":shortcut", EncodeStoredText(Q.Shortcut, AConnection.StoredTextForm()))
        .BindText(":actions", EncodeStoredText(Q.ActionsJson, AConnection.StoredTextForm()))
        .BindInteger(":confirmation", BoolToSqlInteger(Q.RequiresConfirmation))
        .Execute();
}

}

void TSqliteOutlookFeatureRepository::SaveQuickStep(const TOutlookQuickStep& AQuickStep)
{
    // Checked before the lease is taken, so a bad id neither waits for the file nor holds up other
    // writers.
    RequireEntityId(AQuickStep.Id, "QuickStep ID must be a GUID.");
    const auto lease = AcquireWriteLease(FConnection);
    // The upsert also overwrites account_id, so saving a known id under another account moves the
    // QuickStep there. excluded.account_id is the value after NULLIF, so an empty account id
    // becomes NULL on the update path as well. The joined SQL is a temporary that lives until the
    // call returns, long enough for the string_view parameter.
    WriteQuickStep(*FConnection,
        std::string(QuickStepInsertSql)
            + " ON CONFLICT(id) DO UPDATE SET account_id=excluded.account_id,name=excluded.name,"
              "sort_order=excluded.sort_order,shortcut=excluded.shortcut,actions_json=excluded.actions_json,"
              "requires_confirmation=excluded.requires_confirmation",
        AQuickStep.AccountId, AQuickStep);
}

void TSqliteOutlookFeatureRepository::DeleteQuickStep(const Core::TEntityId& AQuickStepId)
{
    // The lease is held until the end of the method. One DELETE is atomic by itself, so no
    // transaction is opened; an id without a row deletes nothing.
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM outlook_quick_steps WHERE id=:id").BindText(":id", AQuickStepId).Execute();
}

std::vector<TOutlookQuickStep> TSqliteOutlookFeatureRepository::GetQuickSteps(const Core::TEntityId& AAccountId)
{
    return ReadRows<TOutlookQuickStep>(*FConnection,
        "SELECT * FROM outlook_quick_steps WHERE account_id=:account ORDER BY sort_order,name COLLATE NOCASE",
        ":account", AAccountId, ReadQuickStep);
}

void TSqliteOutlookFeatureRepository::ReplaceQuickSteps(
    const Core::TEntityId& AAccountId, const std::vector<TOutlookQuickStep>& AQuickSteps)
{
    // The set needs a real owner: with an empty id NULLIF would store the rows as belonging to all
    // accounts, and the DELETE, which compares with =, would not find them again.
    RequireEntityId(AAccountId, "Roaming QuickSteps require an account GUID.");
    // The DELETE frees the ids of this account's previous set, so elements that keep their id can
    // be inserted again. An id used twice in the list, or held by a row outside this account,
    // breaks the unique id and rolls everything back.
    ReplaceSet(FConnection, "DELETE FROM outlook_quick_steps WHERE account_id=:account", ":account", AAccountId,
        AQuickSteps, [&](const TOutlookQuickStep& Q) {
            // Runs inside the transaction after the old rows are deleted, so a bad id in a late
            // element also undoes the inserts before it.
            RequireEntityId(Q.Id, "Roaming QuickStep ID must be a GUID.");
            WriteQuickStep(*FConnection, QuickStepInsertSql, AAccountId, Q);
        });
}

// ---- Search folders --------------------------------------------------------------------

namespace {

// Binds the fourteen values for both search-folder writers; each supplies its own VALUES list
// using these placeholder names. Name and query are trimmed here, so "  Unread " is stored as
// "Unread" on either path. The account comes from the argument, not from F.
void WriteSearchFolder(TSqliteConnection& AConnection, std::string_view ASql, const Core::TEntityId& AAccountId,
    const TOutlookSearchFolder& F)
{
    AConnection.Prepare(ASql)
        .BindText(":id", F.Id)
        .BindText(":account", AAccountId)
        .BindText(":name", EncodeStoredText(Trimmed(F.Name), AConnection.StoredTextForm()))
        .BindText(":query", EncodeStoredText(Trimmed(F.QueryText), AConnection.StoredTextForm()))
        .BindInteger(":scope", F.Scope)
        .BindText(":root", F.RootFolderId)
        .BindInteger(":attachments", BoolToSqlInteger(F.IncludeAttachments))
        .BindInteger(":properties", BoolToSqlInteger(F.IncludeProperties))
        .BindInteger(":enabled", BoolToSqlInteger(F.IsEnabled))
        .BindInteger(":sort", F.SortOrder)
        .BindText(":server", F.ServerId)
        .BindText(":provider", F.Provider)
        .BindInteger(":roaming", BoolToSqlInteger(F.IsRoaming))
        .BindText(":error", EncodeStoredText(F.LastError, AConnection.StoredTextForm()))
        .Execute();
}

// Ends before VALUES because the callers differ there: SaveSearchFolder wraps the account in
// NULLIF, ReplaceSearchFolders binds it directly. Both VALUES lists must follow the column order
// given here, and a new column needs an entry in each of them.
constexpr std::string_view SearchFolderColumns
    = "INSERT INTO outlook_search_folders(id,account_id,name,query_text,search_scope,root_folder_id,"
      "include_attachments,include_properties,is_enabled,sort_order,server_id,provider,is_roaming,last_error) ";

}

void TSqliteOutlookFeatureRepository::SaveSearchFolder(const TOutlookSearchFolder& AFolder)
{
    RequireEntityId(AFolder.Id, "Search-folder ID must be a GUID.");
    // Tests the trimmed name because that is what gets stored; a name of blanks would otherwise
    // end up as an empty one.
    if (Core::Trim(AFolder.Name).empty())
        throw Core::EArgumentException("Search-folder name must not be empty.");
    const auto lease = AcquireWriteLease(FConnection);
    // NULLIF turns an empty account id into NULL, the mark that GetSearchFolders looks for with IS
    // NULL. An existing id has all its other columns overwritten, including account_id, so a save
    // can turn an account's folder into one for all accounts and back. A column missing from the
    // SET list would keep its old value on update.
    WriteSearchFolder(*FConnection,
        std::string(SearchFolderColumns)
            + "VALUES(:id,NULLIF(:account,''),:name,:query,:scope,:root,:attachments,:properties,:enabled,:sort,"
              ":server,:provider,:roaming,:error) ON CONFLICT(id) DO UPDATE SET account_id=excluded.account_id,"
              "name=excluded.name,query_text=excluded.query_text,search_scope=excluded.search_scope,"
              "root_folder_id=excluded.root_folder_id,include_attachments=excluded.include_attachments,"
              "include_properties=excluded.include_properties,is_enabled=excluded.is_enabled,"
              "sort_order=excluded.sort_order,server_id=excluded.server_id,provider=excluded.provider,"
              "is_roaming=excluded.is_roaming,last_error=excluded.last_error",
        AFolder.AccountId, AFolder);
}

void TSqliteOutlookFeatureRepository::DeleteSearchFolder(const Core::TEntityId& AFolderId)
{
    // Deletes by id alone, whichever account owns the folder; an unknown id leaves the table as it
    // is.
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM outlook_search_folders WHERE id=:id").BindText(":id", AFolderId).Execute();
}

std::vector<TOutlookSearchFolder> TSqliteOutlookFeatureRepository::GetSearchFolders(const Core::TEntityId& AAccountId)
{
    // Decides both the WHERE clause and the binding below. The two tests must agree, since
    // :account exists in the SQL just when this is true.
    const bool oneAccount = Core::IsEntityId(AAccountId);
    std::string sql = "SELECT * FROM outlook_search_folders";
    // IS NULL is needed because account_id=:account is never true for a NULL column. A further
    // condition joined with AND would need parentheses around this OR, as AND binds tighter.
    if (oneAccount)
        sql += " WHERE account_id=:account OR account_id IS NULL";
    sql += " ORDER BY sort_order,name COLLATE NOCASE";
    auto query = FConnection->Prepare(sql);
    if (oneAccount)
        query.BindText(":account", AAccountId);
    return ReadAll<TOutlookSearchFolder>(query, ReadSearchFolder);
}

void TSqliteOutlookFeatureRepository::ReplaceSearchFolders(
    const Core::TEntityId& AAccountId, const std::vector<TOutlookSearchFolder>& AFolders)
{
    RequireEntityId(AAccountId, "Roaming search folders require an account GUID.");
    // The = comparison does not match rows whose account is NULL, which is why the folders over
    // all accounts survive the DELETE. An element whose id belongs to one of those, or to another
    // account, then fails on the unique id and the old set returns.
    ReplaceSet(FConnection, "DELETE FROM outlook_search_folders WHERE account_id=:account", ":account", AAccountId,
        AFolders, [&](const TOutlookSearchFolder& F) {
            // The id and name rules of SaveSearchFolder, applied per element with one shared
            // message. The name is tested trimmed, as WriteSearchFolder stores it.
            if (!Core::IsEntityId(F.Id) || Core::Trim(F.Name).empty())
                throw Core::EArgumentException("Roaming search-folder data is invalid.");
            WriteSearchFolder(*FConnection,
                std::string(SearchFolderColumns)
                    + "VALUES(:id,:account,:name,:query,:scope,:root,:attachments,:properties,:enabled,:sort,:server,"
                      ":provider,:roaming,:error)",
                AAccountId, F);
        });
}

// ---- Conversation preferences ----------------------------------------------------------

void TSqliteOutlookFeatureRepository::SetConversationIgnored(
    const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId, bool AIsIgnored)
{
    // Both ids are checked before the lease, and also when the flag is being cleared, so a
    // malformed id raises instead of silently deleting nothing.
    if (!Core::IsEntityId(AAccountId) || !Core::IsEntityId(AConversationId))
        throw Core::EArgumentException("Conversation preference IDs must be GUIDs.");
    const auto lease = AcquireWriteLease(FConnection);
    // A conversation that is not ignored is represented by having no row. Ignoring inserts one, or
    // refreshes updated_utc if it is there already; clearing deletes it, which does nothing when
    // the row is absent. Repeating either call is therefore harmless.
    if (AIsIgnored)
        FConnection
            ->Prepare("INSERT INTO conversation_preferences(account_id,conversation_id,is_ignored,updated_utc) "
                      "VALUES(:account,:conversation,1,:updated) ON CONFLICT(account_id,conversation_id) DO UPDATE "
                      "SET is_ignored=1,updated_utc=excluded.updated_utc")
            .BindText(":account", AAccountId)
            .BindText(":conversation", AConversationId)
            .BindText(":updated", DateToStoredText(Core::TDateTime::Now()))
            .Execute();
    else
        FConnection
            ->Prepare("DELETE FROM conversation_preferences WHERE account_id=:account AND conversation_id=:conversation")
            .BindText(":account", AAccountId)
            .BindText(":conversation", AConversationId)
            .Execute();
}

bool TSqliteOutlookFeatureRepository::IsConversationIgnored(
    const Core::TEntityId& AAccountId, const Core::TEntityId& AConversationId)
{
    // A malformed id answers false here, whereas SetConversationIgnored raises for it, so callers
    // can ask about messages without a conversation id.
    if (!Core::IsEntityId(AAccountId) || !Core::IsEntityId(AConversationId))
        return false;
    auto query = FConnection->Prepare("SELECT COUNT(*) FROM conversation_preferences WHERE account_id=:account AND "
                                      "conversation_id=:conversation AND is_ignored<>0");
    query.BindText(":account", AAccountId).BindText(":conversation", AConversationId);
    // COUNT(*) without GROUP BY yields one row even when nothing matches, so the answer comes from
    // the count and not from whether Step finds a row.
    return query.Step() && query.ColumnInteger(0) > 0;
}

std::vector<TConversationPreference> TSqliteOutlookFeatureRepository::GetConversationPreferences(
    const Core::TEntityId& AAccountId)
{
    // Returns before any query is prepared; an id that is no GUID cannot have rows, since both
    // writers reject it.
    if (!Core::IsEntityId(AAccountId))
        return {};
    return ReadRows<TConversationPreference>(*FConnection,
        "SELECT account_id,conversation_id,is_ignored,updated_utc FROM conversation_preferences WHERE "
        "account_id=:account ORDER BY conversation_id",
        ":account", AAccountId, [&](const TSqliteStatement& S) {
            TConversationPreference preference;
            // Taken from the argument, which the WHERE clause has already matched against the row.
            preference.AccountId = AAccountId;
            preference.ConversationId = S.ColumnText("conversation_id");
            preference.IsIgnored = S.ColumnBoolean("is_ignored");
            preference.UpdatedUtc = ColumnDate(S, "updated_utc");
            return preference;
        });
}

void TSqliteOutlookFeatureRepository::ReplaceConversationPreferences(
    const Core::TEntityId& AAccountId, const std::vector<TConversationPreference>& APreferences)
{
    RequireEntityId(AAccountId, "Roaming conversation preferences require an account GUID.");
    // Elements without the ignored flag are left out after the DELETE, so leaving a conversation
    // out and listing it as not ignored have the same effect: its row is gone.
    ReplaceSet(FConnection, "DELETE FROM conversation_preferences WHERE account_id=:account", ":account", AAccountId,
        APreferences, [&](const TConversationPreference& P) {
            // Comes before the flag test, so a malformed id rolls the set back even on an element
            // that would not be stored.
            RequireEntityId(P.ConversationId, "Roaming conversation ID must be a GUID.");
            if (!P.IsIgnored)
                return;
            // Keeps the time the element brings. One that is not later than a default-constructed
            // TDateTime counts as missing and is replaced by the current time.
            const Core::TDateTime updated = P.UpdatedUtc > Core::TDateTime() ? P.UpdatedUtc : Core::TDateTime::Now();
            FConnection
                ->Prepare("INSERT INTO conversation_preferences(account_id,conversation_id,is_ignored,updated_utc) "
                          "VALUES(:account,:conversation,1,:updated)")
                .BindText(":account", AAccountId)
                .BindText(":conversation", P.ConversationId)
                .BindText(":updated", DateToStoredText(updated))
                .Execute();
        });
}

// ---- Offline directory -----------------------------------------------------------------

void TSqliteOutlookFeatureRepository::SaveDirectoryEntries(
    const Core::TEntityId& AAccountId, const std::vector<TOfflineDirectoryEntry>& AEntries)
{
    RequireEntityId(AAccountId, "Directory-cache account ID must be a GUID.");
    // Built once for the whole batch. account_id and address are absent from the SET list because
    // they are the conflict key and already equal. search_text must be in it, or an updated entry
    // would still be found by its old name.
    const std::string upsert = std::string(DirectoryInsertSql)
        + " ON CONFLICT(account_id,address) DO UPDATE SET server_id=excluded.server_id,"
          "display_name=excluded.display_name,company=excluded.company,job_title=excluded.job_title,"
          "department=excluded.department,office_location=excluded.office_location,"
          "manager_name=excluded.manager_name,manager_address=excluded.manager_address,"
          "phone_business=excluded.phone_business,phone_mobile=excluded.phone_mobile,source=excluded.source,"
          "is_distribution_list=excluded.is_distribution_list,search_text=excluded.search_text,"
          "cached_utc=excluded.cached_utc";
    // Uses ReplaceSet with a first step that does nothing: no row is deleted, yet the whole batch
    // is still written as one unit. Entries not in the list stay cached. If an address occurs
    // twice, the later element overwrites the earlier.
    ReplaceSet(
        FConnection, [] {}, AEntries,
        [&](const TOfflineDirectoryEntry& E) {
            if (!Core::Trim(E.Address).empty())
                WriteDirectoryEntry(*FConnection, upsert, AAccountId, E);
        });
}

void TSqliteOutlookFeatureRepository::ReplaceDirectoryEntries(
    const Core::TEntityId& AAccountId, const std::vector<TOfflineDirectoryEntry>& AEntries)
{
    RequireEntityId(AAccountId, "Directory-snapshot account ID must be a GUID.");
    // Thrown before ReplaceSet starts, so the cached rows are not touched when a snapshot arrives
    // empty.
    if (AEntries.empty())
        throw Core::EArgumentException("An empty directory snapshot cannot replace a valid cache.");
    // Uses the plain INSERT, so two elements whose addresses differ just in case or outer blanks
    // collide on account and address and the previous snapshot stays. SaveDirectoryEntries would
    // merge the same two.
    ReplaceSet(FConnection, "DELETE FROM outlook_directory_cache WHERE account_id=:account", ":account", AAccountId,
        AEntries, [&](const TOfflineDirectoryEntry& E) {
            if (!Core::Trim(E.Address).empty())
                WriteDirectoryEntry(*FConnection, DirectoryInsertSql, AAccountId, E);
        });
}

std::vector<TOfflineDirectoryEntry> TSqliteOutlookFeatureRepository::SearchDirectoryEntries(
    const std::string& ASearchText, const Core::TEntityId& AAccountId)
{
    const std::string term = Trimmed(ASearchText);
    const bool oneAccount = Core::IsEntityId(AAccountId);
    // The condition that is true for every row lets each optional filter be appended with AND,
    // whether one, both or neither applies.
    std::string sql = "SELECT * FROM outlook_directory_cache WHERE 1=1";
    // An empty term drops the filter and lists entries in order. instr looks for the term
    // literally, so % and _ have no wildcard meaning as they would with LIKE.
    if (!term.empty())
        sql += " AND instr(search_text,:term)>0";
    if (oneAccount)
        sql += " AND account_id=:account";
    // The limit applies after sorting, so 300 matches give the first 250 by name. The address
    // breaks ties between equal names and keeps the cut the same from call to call within one
    // account.
    sql += " ORDER BY display_name COLLATE NOCASE,address LIMIT " + std::to_string(DirectorySearchLimit);
    auto query = FConnection->Prepare(sql);
    // The condition repeats the one that added :term to the SQL, so the binding happens just when
    // the placeholder exists. The term is folded and encoded like search_text, otherwise "LEE"
    // would miss the stored "lee".
    if (!term.empty())
        query.BindText(":term", EncodeStoredText(LinguisticLowerCase(term), query.StoredTextForm()));
    if (oneAccount)
        query.BindText(":account", AAccountId);
    return ReadAll<TOfflineDirectoryEntry>(query, ReadDirectoryEntry);
}

}
