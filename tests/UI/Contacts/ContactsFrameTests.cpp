// The mailbox sidebar (keys, captions, check states across rebuilds, the selected
// mailbox) and the contacts frame over a real store: the six views, distribution lists
// and their members, the detail texts, selection across reloads, the empty state, and the
// contact name a language switch must not overwrite.

#include "UI/Contacts/ContactsFrame.h"
#include "UI/Modules/MailboxSidebar.h"

#include "Core/Ids.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"

#include "../ViewsTestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTableView>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

// The sort order and default flag stay as the domain type sets them. AEnabled defaults to true, so
// a test names it just for an account that is switched off.
Domain::TMailAccount Account(const std::string& AId, const char* AName, const char* AAddress, const char* AProvider, bool AEnabled = true)
{
    Domain::TMailAccount account;
    account.Id = AId;
    account.DisplayName = AName;
    account.EmailAddress = AAddress;
    account.Provider = AProvider;
    account.IsEnabled = AEnabled;
    return account;
}

// A throwaway SQLite store with both repositories on one connection. It lies on disk, not in
// memory, because Bind() hands the frame the file's path beside the repositories.
class TContactStore {
public:
    TContactStore()
    {
        // The temporary directory starts empty, so opening must be allowed to create the file.
        Infrastructure::TSqliteOpenOptions options;
        options.Create = true;
        FConnection.Open(FFolder.filePath(QStringLiteral("store.db")).toStdString(), options);
        // SQLite leaves foreign keys unenforced on a new connection unless told otherwise, and the
        // setting belongs to the connection. It is therefore made here, before the schema and the
        // repositories use it.
        FConnection.Execute("PRAGMA foreign_keys=ON;");
        Infrastructure::UpgradeSchema(FConnection);
        // Both repositories are given the address of the FConnection member, so this object must
        // stay where it is while they are in use.
        Contacts = Infrastructure::TSqliteContactRepository::Create(&FConnection, nullptr);
        Accounts = Infrastructure::TSqliteAccountRepository::Create(&FConnection);
    }

    // Saves at once and returns the record with its id. A test can change the returned copy and
    // save it again under the same id, as ItemMenuFollowsTheSelectedContact does with Carla.
    Domain::TContact Add(const char* AName, const char* AEmail, Domain::TContactKind AKind = Domain::ckPerson)
    {
        Domain::TContact contact;
        contact.Id = Core::NewEntityId();
        contact.DisplayName = AName;
        contact.Email1 = AEmail;
        contact.Kind = AKind;
        Contacts->SaveContact(contact);
        return contact;
    }

    std::string DatabaseFile() const { return FFolder.filePath(QStringLiteral("store.db")).toStdString(); }

    std::shared_ptr<Infrastructure::TSqliteContactRepository> Contacts;
    std::shared_ptr<Infrastructure::TSqliteAccountRepository> Accounts;

private:
    // Declared before the connection: members are destroyed in reverse order, so the connection
    // goes before the directory removes itself and the file in it.
    QTemporaryDir FFolder;
    Infrastructure::TSqliteConnection FConnection;
};

// The frame is built in SetUp() but gets its data in Bind(), which each test calls itself. That
// leaves room to fill the store or set callbacks first. The frame is declared after the store and
// so is destroyed before it.
class ContactsFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget is constructed.
        ViewsTest::EnsureWidgetApplication();
        frame = std::make_unique<TVelContactsFrame>();
        frame->resize(1400, 700);
    }
    // Contacts added after this call are brought into the grid by Refresh().
    void Bind() { frame->Bind(store.Contacts, store.Accounts, true, store.DatabaseFile()); }

    TContactStore store;
    std::unique_ptr<TVelContactsFrame> frame;
};

}

TEST(MailboxSidebar, KeysAndCaptions)
{
    const std::string id = "6F1C2A4E-0000-4000-8000-000000000001";
    // The owner's address wins over the account id: the first row has both and gives an "owner:"
    // key, trimmed and in lower case. Without an owner a GUID gives an "account:" key in lower
    // case. An id that is no GUID, or a blank owner without an id, ends at "local".
    const struct {
        std::string AccountId;
        std::string Owner;
        std::string Key;
    } keys[] = {
        { id, "  Chef@Example.org ", "owner:chef@example.org" },
        { id, "", "account:6f1c2a4e-0000-4000-8000-000000000001" },
        { "kein-guid", "", "local" },
        { "", "   ", "local" },
    };
    for (const auto& c : keys)
        EXPECT_EQ(MailboxKey(c.AccountId, c.Owner), c.Key) << c.AccountId << "|" << c.Owner;

    // The caption falls back step by step: the owner's name, the account's display name, the
    // address, then "Lokal". The blanks around "Anna" and "Büro" show that names are trimmed.
    const std::vector<Domain::TMailAccount> accounts { Account(id, " Büro ", "buero@example.org", "exchange") };
    EXPECT_EQ(MailboxCaption(accounts, id, " Anna ", "anna@example.org"), "Anna");
    EXPECT_EQ(MailboxCaption(accounts, id, "", "anna@example.org"), "Büro");
    EXPECT_EQ(MailboxCaption(accounts, "", "", "anna@example.org"), "anna@example.org");
    EXPECT_EQ(MailboxCaption(accounts, "", "", ""), "Lokal");
    // The own names of an account's collections, one a line as the settings keep them.
    const struct {
        const char* Names;
        const char* Caption;
    } names[] = {
        { "", "" },
        { " \n \n", "" },
        { "Kontakte", "Kontakte" },
        { " Kontakte \n\nAdressen Drei\n", "Kontakte, Adressen Drei" },
    };
    // Lines are trimmed, blank ones dropped and the rest joined with a comma, so a text of nothing
    // but blanks and line breaks gives an empty caption.
    for (const auto& c : names)
        EXPECT_EQ(CollectionNamesCaption(c.Names), c.Caption) << c.Names;
    // Rows 14 to 24 px high.
    EXPECT_EQ(MailboxRowHeight(200, 1, 0, 40), 14);
    EXPECT_EQ(MailboxRowHeight(800, 2, 1, 2), 24);
    // (200 - 22) / 8 = 22.25 lies between the two limits and comes back unrounded. With 40 rows
    // the same sum gives 4.45, which is why 14 is expected above.
    EXPECT_EQ(MailboxRowHeight(200, 1, 0, 8), (200 - 22) / 8.0f);
}

// The lists are rebuilt three times: with nothing, with three items and with four. Boxes unchecked
// after the second rebuild must still be unchecked after the third.
TEST(MailboxSidebar, RowsKeepTheirCheckStateAcrossRebuilds)
{
    ViewsTest::EnsureWidgetApplication();
    TVelMailboxSidebar sidebar(QStringLiteral("Meine Kontakte"), QStringLiteral("Eigene Kontakte"),
        QStringLiteral("Freigegebene Kontakte"), nullptr);
    const std::string exchange = Core::NewEntityId();
    const std::string imap = Core::NewEntityId();
    // "Aus" is disabled and "Lokal" has its provider in capitals, so neither may get a row and the
    // test for local accounts must ignore case.
    const std::vector<Domain::TMailAccount> accounts { Account(exchange, "Zentrale", "zentrale@example.org", "exchange"),
        Account(imap, "Privat", "ich@example.org", "imap"), Account(Core::NewEntityId(), "Aus", "aus@example.org", "imap", false),
        Account(Core::NewEntityId(), "Lokal", "", "LOCAL") };
    // No accounts and no items: everything hidden, every item passes.
    sidebar.RebuildMailboxLists({}, {});
    EXPECT_EQ(sidebar.List(mlkOwn)->count(), 0);
    EXPECT_TRUE(sidebar.IsInCheckedMailbox({ imap, "", "", false, false }));

    std::vector<TVelMailboxItem> items { { imap, "", "", false, false },
        // A shared item whose owner is the Exchange account's own address, in another case.
        { exchange, "", "ZENTRALE@example.org", true, true }, { exchange, "Team", "team@example.org", true, true } };
    sidebar.RebuildMailboxLists(accounts, items);
    // Enabled accounts that are not local, sorted by caption; the shared mailboxes below.
    ASSERT_EQ(sidebar.List(mlkOwn)->count(), 2);
    EXPECT_EQ(sidebar.List(mlkOwn)->item(0)->text(), QStringLiteral("Privat"));
    EXPECT_EQ(sidebar.List(mlkOwn)->item(1)->text(), QStringLiteral("Zentrale"));
    // Asserted, because the list returns null for a row it does not have and the rows are used by
    // index below. Both items belong to the same account, but their owners differ, so they get a
    // row each.
    ASSERT_EQ(sidebar.List(mlkShared)->count(), 2);
    EXPECT_EQ(sidebar.List(mlkShared)->item(0)->text(), QStringLiteral("Team"));

    // Unchecking the private row hides exactly its items, and the state survives.
    sidebar.List(mlkOwn)->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(sidebar.IsInCheckedMailbox(items[0]));
    // items[2] belongs to the shared row "Team", which is still checked.
    EXPECT_TRUE(sidebar.IsInCheckedMailbox(items[2]));
    // The own row of the Exchange account decides for the shared item with its address.
    sidebar.List(mlkShared)->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(sidebar.IsInCheckedMailbox(items[1]));
    // This item has no account id. Its owner's address alone has to make the third shared row.
    items.push_back({ "", "", "neu@example.org", true, false });
    sidebar.RebuildMailboxLists(accounts, items);
    EXPECT_EQ(sidebar.List(mlkOwn)->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(sidebar.List(mlkShared)->count(), 3);
    EXPECT_TRUE(sidebar.IsMailboxChecked("owner:neu@example.org")); // new rows start checked

    // With no list focused the own list's selected row decides.
    std::string account, name, address;
    // Starts as true so that the false expected below must have been written by the call.
    bool readOnly = true;
    ASSERT_TRUE(sidebar.TryGetSelectedMailbox(items, account, name, address, readOnly));
    // The test selects no row itself, so the rebuild has to leave one selected. That row is
    // "Privat", whose box is unchecked: being selected and being checked are independent.
    EXPECT_EQ(account, imap);
    EXPECT_FALSE(readOnly);
}

// An account's row goes by the own names of its address books, never by its task lists'
// nor translated; an account whose address books are not known goes by its own name.
TEST_F(ContactsFrame, AccountsGoByTheirAddressBooksOwnNames)
{
    const struct {
        const char* Account;
        const char* AddressBooks;
        const char* TaskLists;
    } accounts[] = {
        { "Erstes", "Kontakte\naddressbook", "Aufgaben" },
        { "Drittes", "Adressen Drei", "" },
        { "Ohne", "", "Aufgaben" },
    };
    // The names are stored with the account settings before Bind(), which reads them from the
    // repository.
    for (const auto& c : accounts) {
        const Domain::TMailAccount account = Account(Core::NewEntityId(), c.Account, "x@example.org", "imap");
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.DavAddressBookNames = c.AddressBooks;
        settings.DavTaskListNames = c.TaskLists;
        store.Accounts->SaveAccount(account, settings);
    }
    Bind();
    QStringList rows;
    for (int i = 0; i < frame->Sidebar()->List(mlkOwn)->count(); ++i)
        rows << frame->Sidebar()->List(mlkOwn)->item(i)->text();
    // Sorted by the caption shown, not by account name or order of saving: "Drittes" comes first
    // as "Adressen Drei". "Ohne" has a task list but no address book, so its own name stands.
    EXPECT_EQ(rows, (QStringList { QStringLiteral("Adressen Drei"), QStringLiteral("Kontakte, addressbook"), QStringLiteral("Ohne") }));
}

// The store stays empty, since columns, name width and row height depend on the view mode and not
// on the contacts.
TEST_F(ContactsFrame, SixViewsShowTheirColumns)
{
    Bind();
    const struct {
        TVelContactViewMode View;
        std::vector<int> Columns;
        int NameWidth;
        int RowHeight;
    } cases[] = {
        { vcvmAddressCards, { 0, 2, 3, 5 }, 250, 46 },
        { vcvmPeople, { 0, 2, 3, 5 }, 210, 34 },
        { vcvmBusinessCard, { 0 }, 300, 64 },
        { vcvmCard, { 0, 1, 2, 5 }, 230, 42 },
        { vcvmPhone, { 0, 1, 2, 3, 4 }, 210, 28 },
        { vcvmList, { 0, 1, 2, 3, 4, 5, 6, 7 }, 210, 28 },
    };
    // One frame goes through all the modes in turn, so a switch must also bring back what the last
    // mode hid: the business card leaves column 0 alone, and the card after it needs 0, 1, 2 and
    // 5.
    for (const auto& c : cases) {
        frame->SetViewMode(c.View);
        std::vector<int> shown;
        for (int column = 0; column < 8; ++column)
            if (!frame->ContactGrid()->isColumnHidden(column))
                shown.push_back(column);
        EXPECT_EQ(shown, c.Columns) << static_cast<int>(c.View);
        EXPECT_EQ(frame->ContactGrid()->columnWidth(0), c.NameWidth);
        EXPECT_EQ(frame->ContactGrid()->verticalHeader()->defaultSectionSize(), c.RowHeight);
    }
}

TEST_F(ContactsFrame, DistributionListsShowTheirMembers)
{
    const auto anna = store.Add("Anna Berger", "anna@example.org");
    const auto bernd = store.Add("Bernd Krause", "bernd@example.org");
    const auto list = store.Add("Bauleitung", "", Domain::ckDistributionList);
    // Members are named by id, so the list and both persons are saved before they are joined.
    store.Contacts->SaveDistributionMembers(list.Id, { anna.Id, bernd.Id });
    Bind();
    ASSERT_EQ(frame->ItemCount(), 3);
    // Rows in the repository's order (by display name): Anna, Bauleitung, Bernd.
    EXPECT_EQ(frame->ContactGrid()->model()->index(1, 5).data().toString(), QStringLiteral("[Kontaktgruppe]"));
    frame->SelectRow(1);
    EXPECT_EQ(frame->ContactNameLabel()->text(), QStringLiteral("Bauleitung"));
    // The detail pane shows the word without the brackets that the grid puts round it.
    EXPECT_EQ(frame->JobLabel()->text(), QStringLiteral("Kontaktgruppe"));
    // One line per member: name, two blanks, address in angle brackets. The lines are parted by CR
    // LF, with none after the last.
    EXPECT_EQ(frame->NotesLabel()->text(),
        QStringLiteral("Anna Berger  <anna@example.org>\r\nBernd Krause  <bernd@example.org>"));
}

TEST(ContactDetails, TextsOfAPerson)
{
    // The base contact has nothing but a name. Each case changes a copy of it, so a text expected
    // to be empty shows that nothing else crept in.
    Domain::TContact contact;
    contact.DisplayName = "Anna";
    const struct {
        const char* Name;
        std::function<void(Domain::TContact&)> Change;
        const char* Job;
        const char* Phone;
        const char* Notes;
    } cases[] = {
        { "title and company", [](Domain::TContact& C) { C.JobTitle = "Statikerin"; C.Company = "Nord GmbH"; },
            "Statikerin bei Nord GmbH", "", "" },
        { "title alone", [](Domain::TContact& C) { C.JobTitle = "Statikerin"; }, "Statikerin", "", "" },
        { "company alone", [](Domain::TContact& C) { C.Company = "Nord GmbH"; }, "Nord GmbH", "", "" },
        { "mobile only starts with an empty line", [](Domain::TContact& C) { C.PhoneMobile = "0170 1"; }, "", "\r\n0170 1", "" },
        { "category and follow-up without notes",
            [](Domain::TContact& C) {
                C.Categories = "Kunde";
                // The expected text has the UTC day. Converted to a zone one hour ahead, 23:30
                // would already be 10.03.2024.
                C.FollowUpUtc = Core::TDateTime::Encode(2024, 3, 9, 23, 30);
            },
            "", "", "Kategorien: Kunde\r\nNachverfolgung: 09.03.2024" },
        { "notes, then categories after an empty line, then private",
            [](Domain::TContact& C) {
                C.Notes = "Ruft nachmittags an";
                // The blanks are kept, unlike in the mailbox captions: the result has two blanks
                // after the colon, one from the label and one from the value, and another at the
                // end of the line.
                C.Categories = " Kunde ";
                C.IsPrivate = true;
            },
            "", "", "Ruft nachmittags an\r\n\r\nKategorien:  Kunde \r\nPrivat" },
    };
    for (const auto& c : cases) {
        Domain::TContact changed = contact;
        c.Change(changed);
        const TVelContactDetails details = ContactDetailsTexts(changed, {});
        EXPECT_EQ(details.Job, c.Job) << c.Name;
        EXPECT_EQ(details.Phone, c.Phone) << c.Name;
        EXPECT_EQ(details.Notes, c.Notes) << c.Name;
    }
}

TEST_F(ContactsFrame, SelectionSurvivesAReloadAndTheEmptyStateCounts)
{
    store.Add("Anna Berger", "anna@example.org");
    const auto bernd = store.Add("Bernd Krause", "bernd@example.org");
    int counts = 0;
    // Set before Bind() so that counts raised while binding are seen as well.
    frame->OnCountChanged = [&](QObject*) { ++counts; };
    Bind();
    frame->SelectRow(1);
    // A new contact ahead of Bernd moves him one row down; he stays selected.
    store.Add("Axel Adler", "axel@example.org");
    // The order is now Anna, Axel, Bernd. Had the frame kept the row number instead of the
    // contact's id, row 1 would now select Axel.
    frame->Refresh();
    Domain::TContact selected;
    ASSERT_TRUE(frame->TryGetSelectedContact(selected));
    EXPECT_EQ(selected.Id, bernd.Id);
    EXPECT_EQ(frame->ContactGrid()->currentIndex().row(), 2);

    // Binding and refreshing may have raised the count already, so the search is measured against
    // this value.
    const int before = counts;
    frame->SearchEdit()->setText(QStringLiteral("niemand"));
    EXPECT_EQ(frame->ItemCount(), 0);
    // The model's row count is therefore not the number of contacts; ItemCount() is. The
    // placeholder row must not count as a selected contact either.
    EXPECT_EQ(frame->ContactGrid()->model()->rowCount(), 1); // one empty row
    EXPECT_FALSE(frame->TryGetSelectedContact(selected));
    // Asks for isHidden() because the frame itself is not shown here, and isVisible() is false for
    // a child of a window that is not shown.
    EXPECT_FALSE(frame->EmptyLabel()->isHidden());
    EXPECT_GT(counts, before);
}

// Points the localisation at the test language library for one test. What an earlier test loaded
// is dropped before the variable is set, so that the test's own InitializeLocalization() starts
// afresh.
class ContactsFrameLanguage : public ContactsFrame {
protected:
    void SetUp() override
    {
        FinalizeLocalization();
        setenv("VELMORA_LANGUAGE_LIBRARY", ViewsTest::FakeLanguageLibrary().c_str(), 1);
        ContactsFrame::SetUp();
    }
    void TearDown() override
    {
        // The frame goes before the catalogue is finalised, earlier than the destruction of the
        // fixture's members would remove it.
        frame.reset();
        FinalizeLocalization();
        unsetenv("VELMORA_LANGUAGE_LIBRARY");
    }
};

TEST_F(ContactsFrameLanguage, ALanguageSwitchKeepsTheContactShown)
{
    InitializeLocalization("Languages", "de");
    store.Add("Anna Berger", "anna@example.org");
    Bind();
    // Bind() alone has to bring the contact into the detail pane, as no row is selected by hand.
    ASSERT_EQ(frame->ContactNameLabel()->text(), QStringLiteral("Anna Berger"));
    LocalizationCatalog().SetCurrentTag("en");
    // Runs over the forms and sets their texts in the new language. The name label holds data of
    // the contact and must come through unchanged.
    LocalizeAllForms();
    EXPECT_EQ(frame->ContactNameLabel()->text(), QStringLiteral("Anna Berger"));
}

TEST_F(ContactsFrame, ItemMenuFollowsTheSelectedContact)
{
    Domain::TContact shared = store.Add("Carla Diaz", "carla@example.org");
    shared.IsShared = true;
    shared.IsReadOnly = true;
    shared.OwnerAddress = "zentrale@example.org";
    shared.PhoneMobile = "0170 1";
    // Saves under the id that Add() made, so the stored Carla is changed and no second one
    // appears.
    store.Contacts->SaveContact(shared);
    store.Add("Anna Berger", "anna@example.org");
    Bind();
    std::vector<TVelOutlookContextCommand> commands;
    frame->OnContextCommand = [&](QObject*, TVelOutlookContextCommand ACommand) { commands.push_back(ACommand); };
    // Copying, printing, forwarding and creating work for both contacts. Calling needs a number,
    // while categorising, follow-up and deleting need a writable contact. Moving is off for both.
    const struct {
        const char* Item;
        bool Person; // Anna: writable, no phone
        bool Shared; // Carla: read-only, a mobile number
    } rules[] = {
        { "ContactCopyItem", true, true }, { "ContactQuickPrintItem", true, true }, { "ContactForwardItem", true, true },
        { "ContactCreateItem", true, true }, { "ContactCallItem", false, true }, { "ContactCategorizeItem", true, false },
        { "ContactFollowUpItem", true, false }, { "ContactMoveItem", false, false }, { "ContactDeleteItem", true, false },
    };
    frame->SelectRow(0);
    // The popup call works out which items are enabled for the contact selected at that moment, so
    // it is repeated after the next selection.
    frame->ContactItemContextMenuPopup();
    for (const auto& rule : rules)
        EXPECT_EQ(frame->MenuItem(rule.Item)->isEnabled(), rule.Person) << rule.Item;
    frame->SelectRow(1);
    frame->ContactItemContextMenuPopup();
    for (const auto& rule : rules)
        EXPECT_EQ(frame->MenuItem(rule.Item)->isEnabled(), rule.Shared) << rule.Item;
    frame->ContactFolderContextMenuPopup();
    EXPECT_TRUE(frame->MenuItem("ContactFolderShareItem")->isEnabled());
    EXPECT_TRUE(frame->MenuItem("ContactFolderPropertiesItem")->isEnabled());
    EXPECT_FALSE(frame->MenuItem("ContactFolderRenameItem")->isEnabled());
    frame->MenuItem("ContactForwardItem")->trigger();
    // Exactly one command: opening the three popups has sent none.
    EXPECT_EQ(commands, (std::vector<TVelOutlookContextCommand> { occForwardContact }));
}
