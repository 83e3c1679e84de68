/*
 * Runs TSqliteAccountRepository against an SQLite store and checks both what it returns and the
 * rows it leaves. The fixture's repository works on the connection of the fixture's store, so a
 * test can save through the repository, read or change the rows with its own SQL, and call the
 * repository again. An account has to be saved before its folders and calendar, which refer to its
 * row. The store's count of writes shows whether a call took the write lease, and InTransaction
 * shows whether a failed or refused call left a transaction open.
 */
#include "Infrastructure/Accounts/AccountRepository.h"

#include "RepositoryTestStore.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Infrastructure/Store/Sqlite.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Velmora;
using namespace Velmora::Domain;
using Velmora::Infrastructure::ESqliteError;
using Velmora::Infrastructure::TSqliteAccountRepository;
using Velmora::Infrastructure::RepositoryTesting::TRepositoryTestStore;

// The ids ascend from IdA to IdD, which gives a known result where the id is the last tie-break in
// the display order. Their hex letters are lower case, so an upper-case copy really is a different
// text.
const std::string IdA = "0a000000-0000-4000-8000-00000000000a";
const std::string IdB = "0b000000-0000-4000-8000-00000000000b";
const std::string IdC = "0c000000-0000-4000-8000-00000000000c";
const std::string IdD = "0d000000-0000-4000-8000-00000000000d";

TMailAccount Account(const std::string& id, const std::string& name, bool isDefault = false)
{
    TMailAccount account;
    account.Id = id;
    account.DisplayName = name;
    account.EmailAddress = name + "@example.org";
    account.Provider = "imap";
    account.IsDefault = isDefault;
    account.IsEnabled = true;
    return account;
}

// Sets only the id, which must equal the account's or SaveAccount refuses the pair. The other
// fields keep the record's initial values.
TMailAccountSettings Settings(const std::string& id)
{
    TMailAccountSettings settings;
    settings.AccountId = id;
    return settings;
}

// GoogleTest constructs a new fixture object for each test, so the accounts of one test do not
// count in the next.
class AccountRepositoryTest : public ::testing::Test {
protected:
    // Members are constructed in the order of declaration and destroyed in reverse. The store has
    // to stand before the repository, which takes its connection from it.
    TRepositoryTestStore FStore;
    TSqliteAccountRepository FRepository {FStore.ConnectionPtr()};

    // Saving an id that exists updates its row. The settings passed along are the bare ones from
    // Settings, so this also overwrites settings saved earlier for that id.
    void Save(const std::string& id, const std::string& name, bool isDefault = false)
    {
        FRepository.SaveAccount(Account(id, name, isDefault), Settings(id));
    }

    // Gives the ids in the order GetAccounts returns them, which is the display order under test.
    std::vector<std::string> Order()
    {
        std::vector<std::string> ids;
        for (const auto& account : FRepository.GetAccounts())
            ids.push_back(account.Id);
        return ids;
    }

    // Reads the stored numbers past the repository, so a renumbering shows even where the display
    // order stays the same.
    std::map<std::string, int64_t> SortOrders()
    {
        std::map<std::string, int64_t> result;
        auto query = FStore.Connection().Prepare("SELECT id, sort_order FROM accounts");
        while (query.Step())
            result[query.ColumnText("id")] = query.ColumnInteger("sort_order");
        return result;
    }

    // Writes the row directly, since SaveAccount ignores the record's SortOrder. This is how the
    // tests reach values such as 0, -5 or 25 that saving does not give.
    void SetSortOrder(const std::string& id, int64_t sortOrder)
    {
        FStore.Connection()
            .Prepare("UPDATE accounts SET sort_order = :sort WHERE id = :id")
            .BindInteger(":sort", sortOrder)
            .BindText(":id", id)
            .Execute();
    }
};

TEST(AccountRepositoryCreateTest, MissingConnectionIsRefused)
{
    try {
        TSqliteAccountRepository repository(nullptr);
        FAIL() << "no exception";
    } catch (const Core::EArgumentNilException& error) {
        // The message is just the name of the missing argument.
        EXPECT_STREQ(error.what(), "AConnection");
    }
}

// ---- SaveAccount ----------------------------------------------------------------------

TEST_F(AccountRepositoryTest, NewAccountsAreAppendedInStepsOfTen)
{
    TMailAccount first = Account(IdA, "Erstes");
    first.SortOrder = 999; // the record's own value is never written
    FRepository.SaveAccount(first, Settings(IdA));
    Save(IdB, "Zweites");

    const auto accounts = FRepository.GetAccounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].Id, IdA);
    // The first account is stored at 10 although its record asked for 999, and the next one at 20.
    // The gaps leave room between neighbours.
    EXPECT_EQ(accounts[0].SortOrder, 10);
    EXPECT_EQ(accounts[1].Id, IdB);
    EXPECT_EQ(accounts[1].SortOrder, 20);
    EXPECT_EQ(accounts[0].DisplayName, "Erstes");
    EXPECT_EQ(accounts[0].EmailAddress, "Erstes@example.org");
    EXPECT_EQ(accounts[0].Provider, "imap");
    EXPECT_TRUE(accounts[0].IsEnabled);
    EXPECT_FALSE(accounts[0].IsDefault);
}

TEST_F(AccountRepositoryTest, SavingAgainUpdatesInPlaceKeepingSortOrderAndCreationTime)
{
    Save(IdA, "A");
    Save(IdB, "B");
    // Moves both times far into the past. Without this, a save within the same millisecond could
    // write the old time again, and the check that updated_utc changed would fail by chance.
    FStore.Exec("UPDATE accounts SET created_utc = '2001-01-01T00:00:00.000Z', updated_utc = '2001-01-01T00:00:00.000Z'");
    // Rows that refer to the account through cascading keys must survive a save.
    FRepository.EnsureStandardFolders(IdA);

    TMailAccount changed = Account(IdA, "Neu", true);
    changed.EmailAddress = "neu@example.org";
    changed.Provider = "exchange";
    changed.IsEnabled = false;
    // An update must ignore this too: the row is expected to stay at 10 below.
    changed.SortOrder = 70;
    TMailAccountSettings settings = Settings(IdA);
    settings.IncomingHost = "imap.example.org";
    FRepository.SaveAccount(changed, settings);

    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM accounts"), 2);
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM account_settings"), 2);
    // All seven folders are still there, so the save updated the account's row. Deleting and
    // inserting it again would have taken them along through the cascading key.
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM folders WHERE account_id = '" + IdA + "'"), 7);
    EXPECT_EQ(FStore.Text("SELECT created_utc FROM accounts WHERE id = '" + IdA + "'"), "2001-01-01T00:00:00.000Z");
    const std::string updated = FStore.Text("SELECT updated_utc FROM accounts WHERE id = '" + IdA + "'");
    EXPECT_NE(updated, "2001-01-01T00:00:00.000Z");
    // Ten characters of date, the T, twelve of time with milliseconds and the Z make 24.
    EXPECT_EQ(updated.size(), 24u); // the stored date form
    EXPECT_EQ(updated.back(), 'Z');

    const auto accounts = FRepository.GetAccounts();
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].Id, IdA);
    EXPECT_EQ(accounts[0].SortOrder, 10);
    EXPECT_EQ(accounts[0].DisplayName, "Neu");
    EXPECT_EQ(accounts[0].EmailAddress, "neu@example.org");
    EXPECT_EQ(accounts[0].Provider, "exchange");
    EXPECT_TRUE(accounts[0].IsDefault);
    EXPECT_FALSE(accounts[0].IsEnabled);

    TMailAccountSettings read;
    ASSERT_TRUE(FRepository.TryGetSettings(IdA, read));
    EXPECT_EQ(read.IncomingHost, "imap.example.org");
}

TEST_F(AccountRepositoryTest, NewAccountTimesAreOneMoment)
{
    Save(IdA, "A");
    // In a LIKE pattern an underscore stands for exactly one character, so this checks the shape
    // of the time and not its digits. Equal columns show that one reading of the clock served
    // both.
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM accounts WHERE created_utc = updated_utc AND created_utc LIKE '____-__-__T__:__:__.___Z'"), 1);
}

TEST_F(AccountRepositoryTest, DefaultFlagIsStoredAsPassed)
{
    Save(IdA, "A", true);
    Save(IdB, "B", true);
    // Saving B as default does not take the flag from A. The repository stores what it is given,
    // so keeping a single default account is up to the caller.
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM accounts WHERE is_default = 1"), 2);
}

TEST_F(AccountRepositoryTest, SettingsRoundTripEveryField)
{
    // The values differ from one another, so two columns swapped in the writing or the reading
    // would show in the comparison.
    TMailAccountSettings settings;
    settings.AccountId = IdA;
    settings.IncomingHost = "in.example.org";
    settings.IncomingPort = 1143;
    settings.IncomingSecurity = "starttls";
    settings.IncomingUser = "in-user";
    settings.OutgoingHost = "out.example.org";
    settings.OutgoingPort = 2525;
    settings.OutgoingSecurity = "none";
    settings.OutgoingUser = "out-user";
    settings.CredentialKey = "velmora-account:" + IdA;
    settings.AuthMode = "oauth2";
    settings.OAuthProvider = "google";
    settings.OAuthClientId = "client";
    settings.OAuthTenant = "tenant";
    settings.OAuthAuthority = "https://adfs.example.org";
    settings.OAuthResource = "urn:resource";
    settings.CalDavUrl = "https://dav.example.org/cal/";
    settings.CardDavUrl = "https://dav.example.org/card/";
    settings.DavUser = "dav-user";
    settings.DavSyncState = "opaque|state";
    settings.SyncDays = 0;
    settings.SyncLimit = 5000;
    FRepository.SaveAccount(Account(IdA, "A"), settings);

    TMailAccountSettings read;
    ASSERT_TRUE(FRepository.TryGetSettings(IdA, read));
    EXPECT_EQ(read, settings);

    // A second save updates the one row in place.
    settings.IncomingPort = 993;
    settings.DavSyncState = "next";
    settings.SyncDays = 30;
    FRepository.SaveAccount(Account(IdA, "A"), settings);
    ASSERT_TRUE(FRepository.TryGetSettings(IdA, read));
    EXPECT_EQ(read, settings);
    // The second save must replace the settings row of the account and not add another beside it.
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM account_settings"), 1);
}

TEST_F(AccountRepositoryTest, TryGetSettingsWithoutRowGivesAnEmptyRecord)
{
    TMailAccountSettings read;
    // The record is filled beforehand, with another account's id at that, so the checks below show
    // that a failed read clears it instead of leaving old values for the caller to use.
    read.AccountId = IdB;
    read.IncomingHost = "left over";
    EXPECT_FALSE(FRepository.TryGetSettings(IdA, read));
    EXPECT_EQ(read.AccountId, "");
    EXPECT_EQ(read.IncomingHost, "");
    // Numbers come back as 0 and texts as empty, so a caller that ignores the result sees no ports
    // or limits that look configured.
    EXPECT_EQ(read.IncomingPort, 0);
    EXPECT_EQ(read.IncomingSecurity, "");
    EXPECT_EQ(read.OutgoingPort, 0);
    EXPECT_EQ(read.OutgoingSecurity, "");
    EXPECT_EQ(read.AuthMode, "");
    EXPECT_EQ(read.OAuthTenant, "");
    EXPECT_EQ(read.SyncDays, 0);
    EXPECT_EQ(read.SyncLimit, 0);
}

TEST_F(AccountRepositoryTest, TryGetSettingsReportsTheIdAsPassed)
{
    Save(IdA, "A");
    // IdA becomes "0A000000-…-00000000000A". The cast to unsigned char is there because toupper is
    // undefined for negative character values.
    std::string upper = IdA;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    TMailAccountSettings read;
    // Stored ids are compared as plain text: the upper-case spelling finds nothing.
    EXPECT_FALSE(FRepository.TryGetSettings(upper, read));
    ASSERT_TRUE(FRepository.TryGetSettings(IdA, read));
    EXPECT_EQ(read.AccountId, IdA);
}

// A refusal must come before the lease is asked for. The count of writes is therefore taken before
// the loop and compared after it, besides the check that no account row exists.
TEST_F(AccountRepositoryTest, RefusedSavesWriteNothingAndTakeNoLease)
{
    struct TCase {
        const char* Name;
        std::string AccountId;
        std::string SettingsId;
        const char* Message;
    };
    // Differs from IdA in case alone. As settings id it must be refused, because the two ids are
    // compared as plain text.
    std::string upper = IdA;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // In the first three cases both ids agree, so only the form of the id can be at fault; the
    // blank in the third shows that ids are not trimmed. In the last three the account id is valid
    // and the settings id differs from it.
    const TCase cases[] = {
        {"empty id", "", "", "Account ID must be a GUID."},
        {"no GUID", "account-1", "account-1", "Account ID must be a GUID."},
        {"blank before GUID", " " + IdA, " " + IdA, "Account ID must be a GUID."},
        {"settings of another account", IdA, IdB, "Settings must belong to the account GUID."},
        {"settings id in another case", IdA, upper, "Settings must belong to the account GUID."},
        {"settings without id", IdA, "", "Settings must belong to the account GUID."},
    };
    const int64_t writes = FStore.Writes();
    for (const auto& c : cases) {
        try {
            FRepository.SaveAccount(Account(c.AccountId, "X"), Settings(c.SettingsId));
            // ADD_FAILURE lets the loop go on, so one run reports on the remaining cases too.
            ADD_FAILURE() << c.Name << ": no exception";
        } catch (const Core::EArgumentException& error) {
            EXPECT_STREQ(error.what(), c.Message) << c.Name;
        }
    }
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM accounts"), 0);
    EXPECT_EQ(FStore.Writes(), writes);
}

TEST_F(AccountRepositoryTest, FailedSettingsHalfRollsTheAccountBack)
{
    Save(IdA, "A");
    // Makes the insert of new settings fail while that of the account still works. ABORT undoes
    // only the failing statement and leaves the transaction open, so it is for the repository to
    // roll the account back.
    FStore.Exec("CREATE TRIGGER refuse_settings BEFORE INSERT ON account_settings "
                "BEGIN SELECT RAISE(ABORT, 'settings refused'); END");
    // The account and its settings are written as one unit: when the settings are refused, no
    // account without settings may stay behind.
    EXPECT_THROW(Save(IdB, "B"), ESqliteError);
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM accounts WHERE id = '" + IdB + "'"), 0);
    EXPECT_FALSE(FStore.Connection().InTransaction());
    // The file stays writable: the lease and the transaction were given back.
    FStore.Exec("DROP TRIGGER refuse_settings");
    // The same save succeeds once the trigger is gone, and B takes its place after A.
    Save(IdB, "B");
    EXPECT_EQ(Order(), (std::vector<std::string> {IdA, IdB}));
}

// ---- Display order ---------------------------------------------------------------------

TEST_F(AccountRepositoryTest, DisplayOrderPutsPositiveSortOrdersFirst)
{
    // id, name, default, sort order
    Save(IdA, "alpha");
    Save(IdB, "Beta", true);
    Save(IdC, "gamma");
    Save(IdD, "Delta");
    // The saves gave 10, 20, 30 and 40. The new numbers put two accounts above zero and two at
    // zero, so both groups of the display order have more than one member.
    SetSortOrder(IdA, 0);
    SetSortOrder(IdB, 0);
    SetSortOrder(IdC, 30);
    SetSortOrder(IdD, 5);
    // Positive ascending (D 5, C 30), then the rest: default B before alpha.
    EXPECT_EQ(Order(), (std::vector<std::string> {IdD, IdC, IdB, IdA}));

    // Equal sort orders below one: the lower sort order first, then the default, then
    // the name without regard to case, then the id.
    SetSortOrder(IdA, -5);
    SetSortOrder(IdC, 0);
    SetSortOrder(IdD, 0);
    // Clears the flag of IdB, which would otherwise decide its place before the name is looked at.
    FStore.Exec("UPDATE accounts SET is_default = 0");
    EXPECT_EQ(Order(), (std::vector<std::string> {IdA, IdB, IdD, IdC})); // -5, then Beta, Delta, gamma
}

TEST_F(AccountRepositoryTest, EqualSortOrdersGoDefaultFirstThenByNameIgnoringCase)
{
    Save(IdA, "zulu");
    Save(IdB, "Bravo");
    Save(IdC, "alpha", true);
    Save(IdD, "alpha");
    FStore.Exec("UPDATE accounts SET sort_order = 10");
    // IdC leads as the default account; then the names decide. By byte value the capital B of
    // "Bravo" would come before the small a of "alpha", so IdB in third place shows that case is
    // ignored.
    EXPECT_EQ(Order(), (std::vector<std::string> {IdC, IdD, IdB, IdA}));
}

TEST_F(AccountRepositoryTest, DisplayNameIsRepairedWhenReadButNotInTheRow)
{
    // The letter ü is C3 BC in UTF-8. Read as Windows-1252, these two bytes are two characters,
    // and writing those as UTF-8 gives the four bytes C3 83 C2 BC.
    const std::string misdecoded = "M\xC3\x83\xC2\xBCnchen"; // "München" shown as Windows-1252
    Save(IdA, misdecoded);
    const auto accounts = FRepository.GetAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].DisplayName, "M\u00fcnchen");
    // The repair happens on the way out of GetAccounts; the row keeps its bytes as they were
    // saved.
    EXPECT_EQ(FStore.Text("SELECT display_name FROM accounts"), misdecoded);
}

// ---- Standard folders ------------------------------------------------------------------

TEST_F(AccountRepositoryTest, StandardFoldersAreCreatedOnceWithGermanNames)
{
    Save(IdA, "A");
    FRepository.EnsureStandardFolders(IdA);
    // The second call must find the folders of the first and add none, which the query below
    // confirms by ending after seven rows.
    FRepository.EnsureStandardFolders(IdA);

    struct TExpected {
        int Kind;
        const char* Name;
    };
    const TExpected expected[] = {
        {1, "Posteingang"},
        {2, "Entw\u00fcrfe"},
        {3, "Gesendete Elemente"},
        {4, "Gel\u00f6schte Elemente"},
        {5, "Junk-E-Mail"},
        {6, "Archiv"},
        {7, "Postausgang"},
    };
    // Ordering by folder_kind lets the rows be matched one by one with the expected list.
    auto query = FStore.Connection().Prepare(
        "SELECT id, parent_id, display_name, folder_kind, sort_order, server_id, unread_count FROM folders "
        "WHERE account_id = :account ORDER BY folder_kind");
    query.BindText(":account", IdA);
    std::vector<std::string> ids;
    for (const auto& folder : expected) {
        // Without a row there are no columns to read, so the test stops here instead of failing on
        // each of them.
        ASSERT_TRUE(query.Step());
        EXPECT_EQ(query.ColumnInteger("folder_kind"), folder.Kind);
        EXPECT_EQ(query.ColumnText("display_name"), folder.Name);
        // The places follow the kind, from 10 for kind 1 to 70 for kind 7.
        EXPECT_EQ(query.ColumnInteger("sort_order"), 10 * folder.Kind);
        EXPECT_TRUE(query.IsNull("parent_id"));
        EXPECT_EQ(query.ColumnText("server_id"), "");
        EXPECT_EQ(query.ColumnInteger("unread_count"), 0);
        EXPECT_TRUE(Core::IsEntityId(query.ColumnText("id")));
        ids.push_back(query.ColumnText("id"));
    }
    EXPECT_FALSE(query.Step());
    // Random ids, not derived ones.
    EXPECT_NE(ids[0], Core::StableEntityId("velmora-folder", IdA + ":1"));
}

TEST_F(AccountRepositoryTest, ExistingStandardFoldersGetTheirStandardNameAndCustomFoldersStay)
{
    Save(IdA, "A");
    const std::string inbox = Core::NewEntityId();
    const std::string sentOne = Core::NewEntityId();
    const std::string sentTwo = Core::NewEntityId();
    const std::string custom = Core::NewEntityId();
    // Sets up an inbox under another name, two folders of kind 3, and a folder of kind 0 that
    // merely carries the inbox's name.
    FStore.Exec("INSERT INTO folders(id, account_id, display_name, folder_kind, sort_order, server_id) VALUES "
                "('" + inbox + "', '" + IdA + "', 'Inbox', 1, 3, 'INBOX'),"
                "('" + sentOne + "', '" + IdA + "', 'Sent', 3, 4, ''),"
                "('" + sentTwo + "', '" + IdA + "', 'Sent Items', 3, 5, ''),"
                "('" + custom + "', '" + IdA + "', 'Posteingang', 0, 6, '')");

    FRepository.EnsureStandardFolders(IdA);

    auto name = [&](const std::string& id) { return FStore.Text("SELECT display_name FROM folders WHERE id = '" + id + "'"); };
    EXPECT_EQ(name(inbox), "Posteingang");
    EXPECT_EQ(name(sentOne), "Gesendete Elemente");
    // Both folders of kind 3 take the standard name; they are neither merged nor is one of them
    // preferred.
    EXPECT_EQ(name(sentTwo), "Gesendete Elemente");
    EXPECT_EQ(name(custom), "Posteingang");
    // Only the name changes: the existing inbox keeps its place and server id.
    EXPECT_EQ(FStore.Text("SELECT sort_order || '/' || server_id FROM folders WHERE id = '" + inbox + "'"), "3/INBOX");
    // Kinds 1 and 3 are there already, so of the seven standard kinds only 2, 4, 5, 6 and 7 are
    // added to the four folders present.
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM folders WHERE account_id = '" + IdA + "'"), 4 + 5);
    // The folder of kind 0 stays as it is. Folders are recognised by their kind, so its name does
    // not make it the inbox.
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM folders WHERE folder_kind = 0"), 1);
}

TEST_F(AccountRepositoryTest, StandardFoldersOfOneAccountLeaveOthersAlone)
{
    Save(IdA, "A");
    Save(IdB, "B");
    FRepository.EnsureStandardFolders(IdA);
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM folders WHERE account_id = '" + IdB + "'"), 0);
    FRepository.EnsureStandardFolders(IdB);
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM folders WHERE account_id = '" + IdB + "'"), 7);
}

TEST_F(AccountRepositoryTest, StandardFoldersForAMissingAccountFailWhole)
{
    // No account was saved, so the folder's reference has no row to point to. SQLite checks such
    // references only on a connection with foreign keys switched on, so the exception depends on
    // that setting as well.
    EXPECT_THROW(FRepository.EnsureStandardFolders(IdA), ESqliteError); // foreign key
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM folders"), 0);
    // The failed call must end its transaction, or later work on this connection would fall into
    // it.
    EXPECT_FALSE(FStore.Connection().InTransaction());
}

TEST_F(AccountRepositoryTest, InvalidIdsAreRefusedBeforeTheLease)
{
    const int64_t writes = FStore.Writes();
    // An empty id, a text that is no GUID, and a valid id with a blank after it, which is refused
    // because ids are not trimmed.
    for (const std::string& id : {std::string(), std::string("not-a-guid"), IdA + " "}) {
        try {
            FRepository.EnsureStandardFolders(id);
            ADD_FAILURE() << "EnsureStandardFolders '" << id << "': no exception";
        } catch (const Core::EArgumentException& error) {
            EXPECT_STREQ(error.what(), "Account ID must be a GUID.");
        }
        try {
            FRepository.EnsureDefaultCalendar(id);
            ADD_FAILURE() << "EnsureDefaultCalendar '" << id << "': no exception";
        } catch (const Core::EArgumentException& error) {
            EXPECT_STREQ(error.what(), "Account ID must be a GUID.");
        }
    }
    // Six refused calls, two for each id, have not moved the count: the id is checked before the
    // lease is taken.
    EXPECT_EQ(FStore.Writes(), writes);
}

// ---- Default calendar ------------------------------------------------------------------

TEST_F(AccountRepositoryTest, DefaultCalendarHasTheStableIdAndIsCreatedOnce)
{
    // The blanks around the name are there to be trimmed: the calendar is expected to be called
    // "Anna Beispiel".
    Save(IdA, "  Anna Beispiel ");
    FRepository.EnsureDefaultCalendar(IdA);
    FRepository.EnsureDefaultCalendar(IdA);

    auto query = FStore.Connection().Prepare("SELECT * FROM calendars WHERE account_id = :account");
    query.BindText(":account", IdA);
    ASSERT_TRUE(query.Step());
    // The same id on every machine: derived from the account id alone.
    EXPECT_EQ(query.ColumnText("id"), Core::StableEntityId("velmora-calendar", IdA));
    // The literal pins the derivation itself. A change in StableEntityId would move both sides of
    // the comparison above together, but not this one; calendars already stored under the old ids
    // would no longer be matched.
    EXPECT_EQ(query.ColumnText("id"), "8bac93e4-5116-d253-8694-8e49611fc00a");
    // The value has its top bit set and exceeds the range of a signed 32-bit integer, so it has to
    // be read as a 64-bit number.
    EXPECT_EQ(query.ColumnInteger("color"), 4281039060); // FF2B78D4
    EXPECT_EQ(query.ColumnInteger("is_default"), 1);
    EXPECT_EQ(query.ColumnText("display_name"), "Anna Beispiel");
    // Schema defaults for the rest.
    EXPECT_EQ(query.ColumnText("server_id"), "");
    EXPECT_EQ(query.ColumnText("owner_address"), "");
    EXPECT_EQ(query.ColumnInteger("is_shared"), 0);
    EXPECT_EQ(query.ColumnInteger("is_read_only"), 0);
    // Two calls leave a single calendar.
    EXPECT_FALSE(query.Step());
}

// The name is the first of three that can be used: the account's display name, unless it is blank
// or the name of a standard folder, then its address, then the fixed word. Name and address are
// trimmed.
TEST_F(AccountRepositoryTest, DefaultCalendarNameFallsBackToAddressThenKalender)
{
    struct TCase {
        const char* Name;
        std::string DisplayName;
        std::string Address;
        const char* Expected;
    };
    const TCase cases[] = {
        {"display name", "Anna", "anna@example.org", "Anna"},
        {"standard folder name", "Posteingang", "anna@example.org", "anna@example.org"},
        {"blank name", "   ", " anna@example.org ", "anna@example.org"},
        {"nothing", "", "", "Kalender"},
    };
    for (const auto& c : cases) {
        // A new account for each case, since an account that already has a calendar would not be
        // given another.
        const std::string id = Core::NewEntityId();
        TMailAccount account = Account(id, c.DisplayName);
        // Replaces the address that Account built from the name. For an empty name that would be
        // "@example.org", and the last case could never reach "Kalender".
        account.EmailAddress = c.Address;
        FRepository.SaveAccount(account, Settings(id));
        FRepository.EnsureDefaultCalendar(id);
        EXPECT_EQ(FStore.Text("SELECT display_name FROM calendars WHERE account_id = '" + id + "'"), c.Expected) << c.Name;
    }
}

TEST_F(AccountRepositoryTest, FirstCalendarByNameBecomesDefaultWhenNoneIs)
{
    Save(IdA, "Anna");
    const std::string work = Core::NewEntityId();
    const std::string home = Core::NewEntityId();
    // Both calendars are inserted without the default flag, and "Work" comes first, so that the
    // order of insertion does not lead to the expected result.
    FStore.Exec("INSERT INTO calendars(id, account_id, display_name, is_default) VALUES "
                "('" + work + "', '" + IdA + "', 'Work', 0), ('" + home + "', '" + IdA + "', 'home', 0)");
    FRepository.EnsureDefaultCalendar(IdA);
    // An account that has calendars gets no new one; one of those present becomes the default.
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM calendars"), 2);
    // Ignoring case, "home" comes before "Work"; by byte value the capital W would come first.
    EXPECT_EQ(FStore.Text("SELECT id FROM calendars WHERE is_default <> 0"), home);
    EXPECT_EQ(FStore.Text("SELECT display_name FROM calendars WHERE id = '" + home + "'"), "home");
}

TEST_F(AccountRepositoryTest, GenericallyNamedDefaultCalendarsTakeTheAccountName)
{
    Save(IdA, "Anna");
    struct TCase {
        const char* Stored;
        const char* Expected;
    };
    // A generic name is matched whole, after trimming and without regard to case, and a blank name
    // counts as generic. "Mein Kalender" only contains the word and therefore keeps its name.
    const TCase cases[] = {
        {" Kalender ", "Anna"},
        {"KALENDER", "Anna"},
        {"calendar", "Anna"},
        {"", "Anna"},
        {"\t", "Anna"},
        {"Privat", "Privat"},
        {"Mein Kalender", "Mein Kalender"},
    };
    std::vector<std::string> ids;
    for (const auto& c : cases) {
        // The ids are kept in the order of the cases, so the same index finds both the calendar
        // and its expected name below.
        ids.push_back(Core::NewEntityId());
        FStore.Connection()
            .Prepare("INSERT INTO calendars(id, account_id, display_name, is_default) VALUES (:id, :account, :name, 1)")
            .BindText(":id", ids.back())
            .BindText(":account", IdA)
            .BindText(":name", c.Stored)
            .Execute();
    }
    // Carries the generic name without being a default calendar; it must keep that name.
    const std::string notDefault = Core::NewEntityId();
    FStore.Exec("INSERT INTO calendars(id, account_id, display_name, is_default) VALUES ('" + notDefault + "', '" + IdA + "', 'Kalender', 0)");

    FRepository.EnsureDefaultCalendar(IdA);

    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(FStore.Text("SELECT display_name FROM calendars WHERE id = '" + ids[i] + "'"), cases[i].Expected)
            << "stored '" << cases[i].Stored << "'";
    EXPECT_EQ(FStore.Text("SELECT display_name FROM calendars WHERE id = '" + notDefault + "'"), "Kalender");
}

// ---- DeleteAccount ---------------------------------------------------------------------

TEST_F(AccountRepositoryTest, DeleteAccountTakesEverythingOfTheAccount)
{
    Save(IdA, "A");
    Save(IdB, "B");
    for (const auto& id : {IdA, IdB}) {
        FRepository.EnsureStandardFolders(id);
        FRepository.EnsureDefaultCalendar(id);
    }
    // Folder ids are random and have to be looked up, while the calendar's id can be derived from
    // the account id, as is done for the appointment below.
    const std::string inboxA = FStore.Text("SELECT id FROM folders WHERE account_id = '" + IdA + "' AND folder_kind = 1");
    FStore.Exec("INSERT INTO messages(id, account_id, folder_id, conversation_id, created_utc, updated_utc) VALUES ('"
                + Core::NewEntityId() + "', '" + IdA + "', '" + inboxA + "', 'c', '', '')");
    // An appointment names only its calendar and not the account, so it can go only by way of the
    // calendar's deletion.
    FStore.Exec("INSERT INTO appointments(id, calendar_id, subject, start_utc, end_utc, created_utc, updated_utc) VALUES ('"
                + Core::NewEntityId() + "', '" + Core::StableEntityId("velmora-calendar", IdA)
                + "', 'Termin', '2024-01-01T10:00:00.000Z', '2024-01-01T11:00:00.000Z', '', '')");

    FRepository.DeleteAccount(IdA);

    // One row left in each of these tables is the row of account B.
    for (const char* table : {"accounts", "account_settings", "calendars"})
        EXPECT_EQ(FStore.Count(std::string("SELECT COUNT(*) FROM ") + table), 1) << table;
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM folders"), 7);
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM messages"), 0);
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM appointments"), 0);
    EXPECT_EQ(Order(), (std::vector<std::string> {IdB}));
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM folders WHERE account_id = '" + IdB + "'"), 7);
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM calendars WHERE account_id = '" + IdB + "'"), 1);
}

TEST_F(AccountRepositoryTest, DeleteOfAnUnknownOrInvalidIdDoesNothing)
{
    Save(IdA, "A");
    EXPECT_NO_THROW(FRepository.DeleteAccount(IdB));
    // Unlike saving and the two Ensure calls, deleting does not refuse an id that is no GUID: such
    // an account cannot exist, so there is nothing to do.
    EXPECT_NO_THROW(FRepository.DeleteAccount("not a guid"));
    EXPECT_EQ(Order(), (std::vector<std::string> {IdA}));
}

// ---- MoveAccount -----------------------------------------------------------------------

TEST_F(AccountRepositoryTest, MovesThatCannotHappenReturnFalseAndChangeNothing)
{
    Save(IdA, "A");
    Save(IdB, "B");
    Save(IdC, "C");
    // The order stays A 10, B 25, C 30, but the 25 is off the usual steps. A call that returned
    // false and still renumbered would turn it into 20 and show in the comparison.
    SetSortOrder(IdB, 25);
    const auto before = SortOrders();
    struct TCase {
        const char* Name;
        std::string Id;
        int32_t Offset;
    };
    // With three accounts the valid places are 0 to 2: A moved by -1 would go to -1, C moved by 1
    // to 3, and A moved by 3 to 3. B stands at 1, and adding INT32_MAX to that does not fit into
    // 32 bits, so the target must not wrap round into a valid place.
    const TCase cases[] = {
        {"first up", IdA, -1},
        {"last down", IdC, 1},
        {"zero offset", IdB, 0},
        {"past the end", IdA, 3},
        {"unknown account", IdD, 1},
        {"no GUID", "account", 1},
        {"largest offset", IdB, INT32_MAX},
        {"smallest offset", IdB, INT32_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(FRepository.MoveAccount(c.Id, c.Offset)) << c.Name;
        EXPECT_EQ(SortOrders(), before) << c.Name;
    }
    // The moves that change nothing must not leave a transaction open either.
    EXPECT_FALSE(FStore.Connection().InTransaction());
}

TEST_F(AccountRepositoryTest, MoveSwapsWithTheTargetAndRenumbers)
{
    Save(IdA, "A");
    Save(IdB, "B");
    Save(IdC, "C");
    // A at place 0 trades places with C at place 2, while B stays in the middle. Shifting A down
    // past the others would give B, C, A instead.
    EXPECT_TRUE(FRepository.MoveAccount(IdA, 2));
    EXPECT_EQ(Order(), (std::vector<std::string> {IdC, IdB, IdA}));
    EXPECT_EQ(SortOrders(), (std::map<std::string, int64_t> {{IdA, 30}, {IdB, 20}, {IdC, 10}}));

    // B at place 1 trades with C at place 0, and the numbers are given out again as 10, 20, 30 in
    // the new order.
    EXPECT_TRUE(FRepository.MoveAccount(IdB, -1));
    EXPECT_EQ(Order(), (std::vector<std::string> {IdB, IdC, IdA}));
    EXPECT_EQ(SortOrders(), (std::map<std::string, int64_t> {{IdA, 30}, {IdB, 10}, {IdC, 20}}));
}

TEST_F(AccountRepositoryTest, MoveGivesEveryAccountAPositiveSortOrder)
{
    Save(IdA, "A");
    Save(IdB, "B");
    Save(IdC, "C");
    Save(IdD, "D");
    // Display order before the move: C (5), A, B, D (all 0, by name).
    SetSortOrder(IdA, 0);
    SetSortOrder(IdB, 0);
    SetSortOrder(IdC, 5);
    SetSortOrder(IdD, 0);
    ASSERT_EQ(Order(), (std::vector<std::string> {IdC, IdA, IdB, IdD}));

    // B at place 2 trades with D at place 3. Both are stored as 0, so swapping their numbers would
    // change nothing; the move has to number the whole list anew, here C 10, A 20, D 30, B 40.
    EXPECT_TRUE(FRepository.MoveAccount(IdB, 1));
    EXPECT_EQ(Order(), (std::vector<std::string> {IdC, IdA, IdD, IdB}));
    EXPECT_EQ(SortOrders(), (std::map<std::string, int64_t> {{IdA, 20}, {IdB, 40}, {IdC, 10}, {IdD, 30}}));
}

// ---- Write lease -----------------------------------------------------------------------

TEST_F(AccountRepositoryTest, EveryWriteTakesOneLeaseAndReadsTakeNone)
{
    Save(IdA, "A");
    Save(IdB, "B");
    // The count starts after the two saves, so only the calls below are measured against it.
    const int64_t start = FStore.Writes();

    FRepository.GetAccounts();
    TMailAccountSettings settings;
    FRepository.TryGetSettings(IdA, settings);
    EXPECT_EQ(FStore.Writes(), start);

    Save(IdC, "C");
    FRepository.EnsureStandardFolders(IdC);
    FRepository.EnsureDefaultCalendar(IdC);
    // C is last of three here, so this is a real move and takes a lease, unlike the two calls at
    // the end of the test.
    FRepository.MoveAccount(IdC, -1);
    FRepository.DeleteAccount(IdC);
    // Five writing calls, five leases: a call takes one lease however many rows it writes, as with
    // the seven folders.
    EXPECT_EQ(FStore.Writes(), start + 5);

    // A zero offset and an id that is no GUID are turned away before the lease is taken.
    FRepository.MoveAccount(IdA, 0);
    FRepository.MoveAccount("x", 1);
    EXPECT_EQ(FStore.Writes(), start + 5);
}

TEST_F(AccountRepositoryTest, TheLeaseIsHeldWhileEveryRowIsWritten)
{
    // The probe notes for writes to these tables whether the lease was active. It has to be in
    // place before the first save so that the inserts of new accounts are noted too.
    FStore.InstallLeaseProbe({"accounts", "account_settings", "folders", "calendars"});
    Save(IdA, "A");
    Save(IdB, "B");
    // IdA exists by now, so this save goes through the update of account and settings instead of
    // the insert.
    Save(IdA, "A2");
    FRepository.EnsureStandardFolders(IdA);
    FRepository.EnsureStandardFolders(IdA);
    FRepository.EnsureDefaultCalendar(IdA);
    // Gives the calendar a generic name and takes its default flag, so that the next call finds
    // something to write and does not pass without touching the row.
    FStore.Exec("UPDATE calendars SET display_name = 'Kalender', is_default = 0");
    FRepository.EnsureDefaultCalendar(IdA);
    EXPECT_TRUE(FRepository.MoveAccount(IdB, -1));
    FRepository.DeleteAccount(IdA);

    // The UPDATE above ran outside the repository, without the lease (one calendar row).
    EXPECT_EQ(FStore.Count("SELECT COUNT(*) FROM lease_probe WHERE active = 0"), 1);
    // At least one write per table must have been noted under the lease. Otherwise the check above
    // could also hold because the probe had noted nothing for a table.
    for (const char* table : {"accounts", "account_settings", "folders", "calendars"})
        EXPECT_GT(FStore.Count(std::string("SELECT COUNT(*) FROM lease_probe WHERE active = 1 AND table_name = '") + table + "'"), 0)
            << table;
}

}
