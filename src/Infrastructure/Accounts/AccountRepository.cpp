/*
 * Keeps accounts, their settings, standard folders and default calendars in SQLite through a
 * borrowed connection. SaveAccount and the two Ensure methods check the id, take the write lease,
 * open a transaction and commit as their last step, so an exception on the way leaves the store as
 * it was. SaveAccount tries an UPDATE first and inserts only when no row matched, while the Ensure
 * methods count rows to choose between creating and adjusting. GetAccounts and MoveAccount share
 * one ORDER BY text, so an offset counts places in the same list that callers are shown.
 */
#include "Infrastructure/Accounts/AccountRepository.h"

#include "Core/DateTime.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

// Goes into StableEntityId together with the account id. A different text here would give the same
// account a different calendar id, so it has to stay as it is once stores exist.
constexpr std::string_view DefaultCalendarScope = "velmora-calendar";

// Appended directly after a table name, hence the leading blank. Sort orders 20, 0 and 10 come out
// as 10, 20, 0, because values of zero or less fall into the second CASE group. The closing id
// settles the remaining ties, so the order is the same on every read.
constexpr std::string_view DisplayOrder =
    " ORDER BY CASE WHEN sort_order>0 THEN 0 ELSE 1 END,sort_order,is_default DESC,display_name COLLATE NOCASE,id";

// Throws where MoveAccount merely returns false for the same test. Callers run it before they take
// the lease, so a malformed id never makes other writers wait.
void RequireAccountId(const Core::TEntityId& AAccountId)
{
    if (!Core::IsEntityId(AAccountId))
        throw Core::EArgumentException("Account ID must be a GUID.");
}

// SQLite integers are 64 bits wide; only values within the int32_t range come through this cast
// unchanged, so it fits small columns such as ports, day counts and sort orders.
int32_t ColumnInt32(const TSqliteStatement& AStatement, std::string_view AColumn)
{
    return static_cast<int32_t>(AStatement.ColumnInteger(AColumn));
}

// A default calendar whose name says nothing of its owner.
bool IsGenericCalendarName(std::string_view AName)
{
    // Trimming and folding come first, so " Kalender " is generic, as is a name made of blanks
    // alone, while "Work" or "Calendar 2" is kept as a name somebody chose.
    const std::string name = Core::AsciiLowerCase(Core::Trim(AName));
    return name.empty() || name == "calendar" || name == "kalender";
}

}

TSqliteAccountRepository::TSqliteAccountRepository(TSqliteConnection* AConnection)
    : FConnection(AConnection)
{
    // FConnection is already set at this point but not yet used, so a throw leaves nothing to
    // undo. The other methods rely on this test and use the pointer without checking it again.
    if (AConnection == nullptr)
        throw Core::EArgumentNilException("AConnection");
}

// Goes through the public constructor, so a null connection raises the same exception here.
// Sharing the repository does not extend the life of the connection.
std::shared_ptr<TSqliteAccountRepository> TSqliteAccountRepository::Create(TSqliteConnection* AConnection)
{
    return std::make_shared<TSqliteAccountRepository>(AConnection);
}

// EnsureDefaultCalendar calls this while its own transaction is open on the same connection. It
// must therefore stay a plain read that opens no transaction itself, and in that case it also sees
// rows not yet committed. An empty table gives an empty vector.
std::vector<TMailAccount> TSqliteAccountRepository::GetAccounts()
{
    std::vector<TMailAccount> result;
    auto query = FConnection->Prepare(
        std::string("SELECT id,display_name,email_address,provider,is_default,is_enabled,sort_order FROM accounts")
        + std::string(DisplayOrder));
    while (query.Step()) {
        // The reference is good only for this pass of the loop, since the next emplace_back may
        // move the elements.
        TMailAccount& account = result.emplace_back();
        account.Id = query.ColumnText("id");
        // The repair affects the returned object alone. The row keeps its old text until a caller
        // passes the account back to SaveAccount, which stores the name as it is given.
        account.DisplayName = RepairMisdecodedText(query.ColumnText("display_name"));
        account.EmailAddress = query.ColumnText("email_address");
        account.Provider = query.ColumnText("provider");
        account.IsDefault = query.ColumnBoolean("is_default");
        account.IsEnabled = query.ColumnBoolean("is_enabled");
        account.SortOrder = ColumnInt32(query, "sort_order");
    }
    return result;
}

// On false the caller is left with the cleared record, not with what it passed in. AAccountId must
// not refer to ASettings.AccountId, because the reset would overwrite the id before it is bound.
bool TSqliteAccountRepository::TryGetSettings(const Core::TEntityId& AAccountId, TMailAccountSettings& ASettings)
{
    // Cleared to an all-empty record, not to the defaults a new row receives.
    ASettings = TMailAccountSettings();
    // These fields would otherwise keep what the constructor puts into them, and a missing row
    // would look like a configured one. A new field with a non-empty default needs its own line
    // here.
    ASettings.IncomingPort = 0;
    ASettings.IncomingSecurity.clear();
    ASettings.OutgoingPort = 0;
    ASettings.OutgoingSecurity.clear();
    ASettings.AuthMode.clear();
    ASettings.OAuthTenant.clear();
    ASettings.SyncDays = 0;
    ASettings.SyncLimit = 0;

    // SELECT * is enough because each value is fetched by column name, so the order of the columns
    // in the table does not matter.
    auto query = FConnection->Prepare("SELECT * FROM account_settings WHERE account_id=:account_id");
    query.BindText(":account_id", AAccountId);
    if (!query.Step())
        return false;
    // Set only once a row has been found, and taken from the argument instead of the row.
    ASettings.AccountId = AAccountId;
    ASettings.IncomingHost = query.ColumnText("incoming_host");
    ASettings.IncomingPort = ColumnInt32(query, "incoming_port");
    ASettings.IncomingSecurity = query.ColumnText("incoming_security");
    ASettings.IncomingUser = query.ColumnText("incoming_user");
    ASettings.OutgoingHost = query.ColumnText("outgoing_host");
    ASettings.OutgoingPort = ColumnInt32(query, "outgoing_port");
    ASettings.OutgoingSecurity = query.ColumnText("outgoing_security");
    ASettings.OutgoingUser = query.ColumnText("outgoing_user");
    ASettings.CredentialKey = query.ColumnText("credential_key");
    ASettings.AuthMode = query.ColumnText("auth_mode");
    ASettings.OAuthProvider = query.ColumnText("oauth_provider");
    ASettings.OAuthClientId = query.ColumnText("oauth_client_id");
    ASettings.OAuthTenant = query.ColumnText("oauth_tenant");
    ASettings.OAuthAuthority = query.ColumnText("oauth_authority");
    ASettings.OAuthResource = query.ColumnText("oauth_resource");
    ASettings.CalDavUrl = query.ColumnText("caldav_url");
    ASettings.CardDavUrl = query.ColumnText("carddav_url");
    ASettings.DavUser = query.ColumnText("dav_user");
    ASettings.DavSyncState = query.ColumnText("dav_sync_state");
    ASettings.DavAddressBookNames = query.ColumnText("dav_address_book_names");
    ASettings.DavTaskListNames = query.ColumnText("dav_task_list_names");
    ASettings.SyncDays = ColumnInt32(query, "sync_days");
    ASettings.SyncLimit = ColumnInt32(query, "sync_limit");
    return true;
}

namespace {

// Serves both the UPDATE and the INSERT in SaveAccount, so the two statements must name the same
// set of parameters. A new setting needs a bind here, a place in both statements and a read in
// TryGetSettings.
void BindSettings(TSqliteStatement& AStatement, const TMailAccountSettings& ASettings)
{
    AStatement.BindText(":account_id", ASettings.AccountId)
        .BindText(":incoming_host", ASettings.IncomingHost)
        .BindInteger(":incoming_port", ASettings.IncomingPort)
        .BindText(":incoming_security", ASettings.IncomingSecurity)
        .BindText(":incoming_user", ASettings.IncomingUser)
        .BindText(":outgoing_host", ASettings.OutgoingHost)
        .BindInteger(":outgoing_port", ASettings.OutgoingPort)
        .BindText(":outgoing_security", ASettings.OutgoingSecurity)
        .BindText(":outgoing_user", ASettings.OutgoingUser)
        .BindText(":credential_key", ASettings.CredentialKey)
        .BindText(":auth_mode", ASettings.AuthMode)
        .BindText(":oauth_provider", ASettings.OAuthProvider)
        .BindText(":oauth_client_id", ASettings.OAuthClientId)
        .BindText(":oauth_tenant", ASettings.OAuthTenant)
        .BindText(":oauth_authority", ASettings.OAuthAuthority)
        .BindText(":oauth_resource", ASettings.OAuthResource)
        .BindText(":caldav_url", ASettings.CalDavUrl)
        .BindText(":carddav_url", ASettings.CardDavUrl)
        .BindText(":dav_user", ASettings.DavUser)
        .BindText(":dav_sync_state", ASettings.DavSyncState)
        .BindText(":dav_address_book_names", ASettings.DavAddressBookNames)
        .BindText(":dav_task_list_names", ASettings.DavTaskListNames)
        .BindInteger(":sync_days", ASettings.SyncDays)
        .BindInteger(":sync_limit", ASettings.SyncLimit);
}

}

// The account row is written before the settings row that refers to it, and one commit covers
// both.
void TSqliteAccountRepository::SaveAccount(const TMailAccount& AAccount, const TMailAccountSettings& ASettings)
{
    RequireAccountId(AAccount.Id);
    // Without this test the call could store one account together with the connection settings of
    // another.
    if (ASettings.AccountId != AAccount.Id)
        throw Core::EArgumentException("Settings must belong to the account GUID.");
    // Read once, so a new row gets identical creation and update times. It is taken before the
    // lease, so time spent waiting for other writers is not included.
    const std::string now = DateToStoredText(Core::TDateTime::Now());

    // The lease is declared before the transaction and so is destroyed after it: a rollback during
    // unwinding still happens while this writer holds the lease. Keep this order in every method
    // that uses both.
    const auto lease = AcquireWriteLease(FConnection);
    TSqliteTransaction transaction(*FConnection);

    // Sort order and creation time are left out on purpose of the SET list, so saving keeps an
    // account's place. AAccount.SortOrder is not read in this method at all; only MoveAccount
    // changes the place of an existing account.
    auto update = FConnection->Prepare(
        "UPDATE accounts SET display_name=:display_name,email_address=:email_address,provider=:provider,"
        "is_default=:is_default,is_enabled=:is_enabled,updated_utc=:updated_utc WHERE id=:id");
    update.BindText(":id", AAccount.Id)
        .BindText(":display_name", AAccount.DisplayName)
        .BindText(":email_address", AAccount.EmailAddress)
        .BindText(":provider", AAccount.Provider)
        .BindInteger(":is_default", BoolToSqlInteger(AAccount.IsDefault))
        .BindInteger(":is_enabled", BoolToSqlInteger(AAccount.IsEnabled))
        .BindText(":updated_utc", now);
    // SQLite counts matched rows even if the new values equal the old ones, so zero means that no
    // account has this id, not that nothing differed.
    if (update.Execute() == 0) {
        // With sort orders 10, 20 and 30 the new account gets 40. In an empty table MAX yields
        // NULL, COALESCE turns it into 0 and the account gets 10. The transaction is already open,
        // so no other writer can take the same number in between.
        auto next = FConnection->Prepare("SELECT COALESCE(MAX(sort_order),0)+10 AS next_sort_order FROM accounts");
        const int64_t sortOrder = next.Step() ? next.ColumnInteger("next_sort_order") : 10;
        auto insert = FConnection->Prepare(
            "INSERT INTO accounts(id,display_name,email_address,provider,is_default,is_enabled,sort_order,created_utc,"
            "updated_utc) VALUES (:id,:display_name,:email_address,:provider,:is_default,:is_enabled,:sort_order,"
            ":created_utc,:updated_utc)");
        insert.BindText(":id", AAccount.Id)
            .BindText(":display_name", AAccount.DisplayName)
            .BindText(":email_address", AAccount.EmailAddress)
            .BindText(":provider", AAccount.Provider)
            .BindInteger(":is_default", BoolToSqlInteger(AAccount.IsDefault))
            .BindInteger(":is_enabled", BoolToSqlInteger(AAccount.IsEnabled))
            .BindInteger(":sort_order", sortOrder)
            .BindText(":created_utc", now)
            .BindText(":updated_utc", now);
        insert.Execute();
    }

    // Decided separately from the account row, so an existing account that has no settings row yet
    // gets one here.
    auto updateSettings = FConnection->Prepare(
        "UPDATE account_settings SET incoming_host=:incoming_host,incoming_port=:incoming_port,"
        "incoming_security=:incoming_security,incoming_user=:incoming_user,outgoing_host=:outgoing_host,"
        "outgoing_port=:outgoing_port,outgoing_security=:outgoing_security,outgoing_user=:outgoing_user,"
        "credential_key=:credential_key,auth_mode=:auth_mode,oauth_provider=:oauth_provider,"
        "oauth_client_id=:oauth_client_id,oauth_tenant=:oauth_tenant,oauth_authority=:oauth_authority,"
        "oauth_resource=:oauth_resource,caldav_url=:caldav_url,carddav_url=:carddav_url,dav_user=:dav_user,"
        "dav_sync_state=:dav_sync_state,dav_address_book_names=:dav_address_book_names,"
        "dav_task_list_names=:dav_task_list_names,sync_days=:sync_days,sync_limit=:sync_limit WHERE account_id=:account_id");
    BindSettings(updateSettings, ASettings);
    if (updateSettings.Execute() == 0) {
        auto insertSettings = FConnection->Prepare(
            "INSERT INTO account_settings(account_id,incoming_host,incoming_port,incoming_security,incoming_user,"
            "outgoing_host,outgoing_port,outgoing_security,outgoing_user,credential_key,auth_mode,oauth_provider,"
            "oauth_client_id,oauth_tenant,oauth_authority,oauth_resource,caldav_url,carddav_url,dav_user,"
            "dav_sync_state,dav_address_book_names,dav_task_list_names,sync_days,sync_limit) VALUES (:account_id,:incoming_host,:incoming_port,"
            ":incoming_security,:incoming_user,:outgoing_host,:outgoing_port,:outgoing_security,:outgoing_user,"
            ":credential_key,:auth_mode,:oauth_provider,:oauth_client_id,:oauth_tenant,:oauth_authority,"
            ":oauth_resource,:caldav_url,:carddav_url,:dav_user,:dav_sync_state,:dav_address_book_names,"
            ":dav_task_list_names,:sync_days,:sync_limit)");
        BindSettings(insertSettings, ASettings);
        insertSettings.Execute();
    }

    transaction.Commit();
}

// Folders are recognised by their kind, not by their name, so a repeated call creates no second
// inbox; it only writes the names again. All kinds are handled in one transaction, so an account
// never ends up with part of the set.
void TSqliteAccountRepository::EnsureStandardFolders(const Core::TEntityId& AAccountId)
{
    RequireAccountId(AAccountId);

    const auto lease = AcquireWriteLease(FConnection);
    TSqliteTransaction transaction(*FConnection);
    for (const auto& folder : StandardFolderNames) {
        auto count = FConnection->Prepare(
            "SELECT COUNT(*) AS folder_count FROM folders WHERE account_id=:account_id AND folder_kind=:folder_kind");
        count.BindText(":account_id", AAccountId).BindInteger(":folder_kind", folder.Kind);
        const int64_t existing = count.Step() ? count.ColumnInteger("folder_count") : 0;
        // Ends the SELECT, so no read stays open on the folders table while the statements below
        // write to it.
        count.Reset();

        if (existing > 0) {
            // Matches by kind and has no limit: if an account holds two folders of the same kind,
            // both receive the name.
            FConnection
                ->Prepare("UPDATE folders SET display_name=:display_name WHERE account_id=:account_id AND "
                          "folder_kind=:folder_kind")
                .BindText(":display_name", folder.Name)
                .BindText(":account_id", AAccountId)
                .BindInteger(":folder_kind", folder.Kind)
                .Execute();
        } else {
            // The id is newly generated, unlike that of the default calendar. The sort order
            // follows from the kind, so kind 3 is stored with 30, which leaves gaps between
            // neighbours.
            FConnection
                ->Prepare("INSERT INTO folders(id,account_id,display_name,folder_kind,sort_order) VALUES "
                          "(:id,:account_id,:display_name,:folder_kind,:sort_order)")
                .BindText(":id", Core::NewEntityId())
                .BindText(":account_id", AAccountId)
                .BindText(":display_name", folder.Name)
                .BindInteger(":folder_kind", folder.Kind)
                .BindInteger(":sort_order", 10 * static_cast<int64_t>(folder.Kind))
                .Execute();
        }
    }
    transaction.Commit();
}

// Works in three steps: create or count, elect a default, then rename. The rename step reads the
// table again, so it also covers a calendar that was created or elected a moment before.
void TSqliteAccountRepository::EnsureDefaultCalendar(const Core::TEntityId& AAccountId)
{
    RequireAccountId(AAccountId);

    const auto lease = AcquireWriteLease(FConnection);
    TSqliteTransaction transaction(*FConnection);

    TMailAccount owner;
    // Going through GetAccounts gives the repaired display name, so misdecoded text does not reach
    // the calendar name. If the id is not listed, owner stays a default-constructed account and
    // the name is built from that.
    for (const auto& account : GetAccounts())
        if (account.Id == AAccountId) {
            owner = account;
            break;
        }
    const std::string calendarName = CalendarDisplayName(owner.DisplayName, owner.EmailAddress, "", true);

    auto countAll = FConnection->Prepare("SELECT COUNT(*) AS calendar_count FROM calendars WHERE account_id=:account_id");
    countAll.BindText(":account_id", AAccountId);
    const int64_t calendars = countAll.Step() ? countAll.ColumnInteger("calendar_count") : 0;
    countAll.Reset();

    // The first calendar is marked as default within the INSERT itself, so the election below is
    // needed only for accounts that already have calendars.
    if (calendars == 0) {
        FConnection
            ->Prepare("INSERT INTO calendars(id,account_id,display_name,color,is_default) VALUES "
                      "(:id,:account_id,:display_name,:color,1)")
            .BindText(":id", Core::StableEntityId(DefaultCalendarScope, AAccountId))
            .BindText(":account_id", AAccountId)
            .BindText(":display_name", calendarName)
            .BindInteger(":color", DefaultCalendarColor)
            .Execute();
    } else {
        // Any non-zero flag counts as a default. If several calendars are marked, all of them stay
        // marked; the election runs only when there is none.
        auto countDefault = FConnection->Prepare(
            "SELECT COUNT(*) AS default_count FROM calendars WHERE account_id=:account_id AND is_default<>0");
        countDefault.BindText(":account_id", AAccountId);
        const int64_t defaults = countDefault.Step() ? countDefault.ColumnInteger("default_count") : 0;
        countDefault.Reset();
        if (defaults == 0)
            FConnection
                ->Prepare("UPDATE calendars SET is_default=1 WHERE id=(SELECT id FROM calendars WHERE "
                          "account_id=:account_id ORDER BY display_name COLLATE NOCASE,id LIMIT 1)")
                .BindText(":account_id", AAccountId)
                .Execute();
    }

    // Default calendars named like nothing in particular take the owner's name. The
    // trimming and folding are the program's own (code points up to the blank, A to Z),
    // which SQL's TRIM and LOWER do not reproduce, so the names are tested here.
    std::vector<std::string> renamed;
    {
        // The inner block ends this SELECT before the updates begin. Changing rows of a table that
        // is still being stepped through could affect which rows the query returns, so the ids are
        // collected first.
        auto defaults = FConnection->Prepare(
            "SELECT id,display_name FROM calendars WHERE account_id=:account_id AND is_default<>0");
        defaults.BindText(":account_id", AAccountId);
        while (defaults.Step())
            if (IsGenericCalendarName(defaults.ColumnText("display_name")))
                renamed.push_back(defaults.ColumnText("id"));
    }
    // A default calendar named "Kalender" takes the owner's name here, while one named "Work" was
    // not collected and stays as it is.
    for (const auto& id : renamed)
        FConnection->Prepare("UPDATE calendars SET display_name=:display_name WHERE id=:id")
            .BindText(":display_name", calendarName)
            .BindText(":id", id)
            .Execute();

    transaction.Commit();
}

// A single statement is atomic in SQLite by itself, so the lease is enough and no transaction is
// opened.
void TSqliteAccountRepository::DeleteAccount(const Core::TEntityId& AAccountId)
{
    const auto lease = AcquireWriteLease(FConnection);
    FConnection->Prepare("DELETE FROM accounts WHERE id=:id").BindText(":id", AAccountId).Execute();
}

// The two accounts trade places; those between them do not shift. With A, B, C and an offset of 2
// for A the result is C, B, A, whereas an offset of -1 for C gives A, C, B.
bool TSqliteAccountRepository::MoveAccount(const Core::TEntityId& AAccountId, int32_t AOffset)
{
    if (!Core::IsEntityId(AAccountId) || AOffset == 0)
        return false;

    const auto lease = AcquireWriteLease(FConnection);
    TSqliteTransaction transaction(*FConnection);

    std::vector<std::string> ids;
    {
        // Read inside the transaction, so the list cannot change before it is renumbered. The
        // block closes the query before the updates start.
        auto query = FConnection->Prepare(std::string("SELECT id FROM accounts") + std::string(DisplayOrder));
        while (query.Step())
            ids.push_back(query.ColumnText("id"));
    }
    const auto found = std::find(ids.begin(), ids.end(), AAccountId);
    const int64_t position = found - ids.begin();
    // Computed in 64 bits, so even an extreme offset cannot overflow. For an unknown id position
    // equals the list size, which is no valid index; the test below returns before it is used.
    const int64_t target = position + AOffset;
    if (found == ids.end() || target < 0 || target >= static_cast<int64_t>(ids.size())) {
        // Nothing has been written at this point; the commit merely ends the transaction.
        transaction.Commit();
        return false;
    }

    std::swap(ids[static_cast<size_t>(position)], ids[static_cast<size_t>(target)]);
    // Every row is renumbered because exchanging two stored values would have no effect on equal
    // ones, for instance two accounts that both hold 0. Index 0 becomes 10 and index 1 becomes 20,
    // so all rows end up in the positive group of DisplayOrder.
    for (size_t p = 0; p < ids.size(); ++p)
        FConnection->Prepare("UPDATE accounts SET sort_order=:sort_order WHERE id=:id")
            .BindInteger(":sort_order", static_cast<int64_t>(p + 1) * 10)
            .BindText(":id", ids[p])
            .Execute();

    transaction.Commit();
    return true;
}

}
