// The address book over the contacts of a real profile and a directory of the test's
// own: local and directory rows merged, the directory rows only for the text they were
// fetched for, groups, adding to the fields, the offline address book and the dialog's
// keys.

#include "../Shell/ShellStoreFixture.h"

#include "Application/Contracts.h"
#include "UI/Dialogs/AddressBookDialog.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;

namespace {

// Every contact gets a fresh id and the same company, so the searches below tell contacts apart by
// name and address. An empty address is allowed and used on purpose.
Domain::TContact AddressBookContact(const std::string& AName, const std::string& AEmail,
    Domain::TContactKind AKind = Domain::ckPerson)
{
    Domain::TContact contact;
    contact.Id = Core::NewEntityId();
    contact.Kind = AKind;
    contact.DisplayName = AName;
    contact.Email1 = AEmail;
    contact.Company = "Firma";
    return contact;
}

// Stands in for the server directory. Rows, counters and flags are set independently of each
// other, so a test can combine two found rows with an online count of 0 and see which of them the
// dialog goes by.
class TFakeAddressBookDirectory final : public IAddressBookDirectory {
public:
    std::vector<Domain::TContact> Search(const std::string& ASearchText) override
    {
        // The text is recorded but does not filter: each search returns the whole of Found.
        Searches.push_back(ASearchText);
        return Found;
    }
    std::vector<Domain::TContact> BrowseOfflineDirectory() override { ++Browses; return Cached; }
    Domain::TDirectoryRefreshResult RefreshOfflineDirectory() override { return Refresh; }
    bool LastSearchUsedOfflineCache() const override { return UsedCache; }
    int32_t LastSearchOnlineCount() const override { return OnlineCount; }
    int32_t LastSearchErrorCount() const override { return ErrorCount; }

    std::vector<Domain::TContact> Found;
    std::vector<Domain::TContact> Cached;
    Domain::TDirectoryRefreshResult Refresh;
    bool UsedCache = false;
    int32_t OnlineCount = 0;
    int32_t ErrorCount = 0;
    std::vector<std::string> Searches;
    int Browses = 0;
};

Core::TEntityId GBookTeam;
Core::TEntityId GBookLonely;

// The contacts are written once for the suite, while each test gets a new dialog and a new fake
// directory. Tests change only the dialog and the fake, so their order does not matter.
class AddressBookStore : public TShellStoreTest {
protected:
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        // This context lives only until the function returns, so it is gone before a test's own
        // FContext is used to read the contacts.
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        auto& contacts = *context.FContactRepository;
        const Domain::TContact anna = AddressBookContact("Anna Berg", "anna@example.test");
        const Domain::TContact bernd = AddressBookContact("Bernd Kurz", "bernd@example.test");
        const Domain::TContact leer = AddressBookContact("Ohne Post", "");
        const Domain::TContact doe = AddressBookContact("Doe, Jane", "jane@example.test");
        const Domain::TContact team = AddressBookContact("Berg Team", "team@example.test", Domain::ckDistributionList);
        const Domain::TContact lonely = AddressBookContact("Berg Einzeln", "einzeln@example.test", Domain::ckDistributionList);
        // The contacts are saved before the member lists that refer to them by id.
        for (const auto& each : { anna, bernd, leer, doe, team, lonely })
            contacts.SaveContact(each);
        // The member without an address stands in the middle on purpose: the To field must leave
        // it out and keep the order Anna, Bernd, Doe.
        contacts.SaveDistributionMembers(team.Id, { anna.Id, leer.Id, bernd.Id, doe.Id });
        // Its single member has no address, so adding this group has to fall back on the group's
        // own one.
        contacts.SaveDistributionMembers(lonely.Id, { leer.Id });
        GBookTeam = team.Id;
        GBookLonely = lonely.Id;
    }
    void SetUp() override
    {
        // The base class goes first, because Bind below takes the repository from FContext.
        TShellStoreTest::SetUp();
        FDirectory = std::make_shared<TFakeAddressBookDirectory>();
        FDialog = std::make_unique<TVelAddressBookDialog>();
        FDialog->Bind(FContext->FContactRepository, FDirectory);
    }
    void TearDown() override
    {
        // The dialog is bound to the context's repository, so it goes before the base class takes
        // down the store.
        FDialog.reset();
        TShellStoreTest::TearDown();
    }
    std::vector<std::string> GridNames() const
    {
        std::vector<std::string> names;
        // A row without an item in column 0 is left out. An index in the result is therefore a
        // grid row only as long as every row has a name item, which RowOf relies on.
        for (int row = 0; row < FDialog->ContactGrid()->rowCount(); ++row)
            if (QTableWidgetItem* item = FDialog->ContactGrid()->item(row, 0))
                names.push_back(item->text().toStdString());
        return names;
    }
    int RowOf(const std::string& AName) const
    {
        const std::vector<std::string> names = GridNames();
        // Gives the first match. A missing name gives the number of names: with 3 rows the answer
        // is 3, one past the last row, so callers look only for names they expect to be there.
        return static_cast<int>(std::find(names.begin(), names.end(), AName) - names.begin());
    }
    std::shared_ptr<TFakeAddressBookDirectory> FDirectory;
    std::unique_ptr<TVelAddressBookDialog> FDialog;
};

TEST_F(AddressBookStore, DirectoryRowsMergeAndGoWithTheirSearchText)
{
    FDialog->BeginSelect("", "", "");
    // The first hit repeats Anna's address in capitals and with blanks around it, the second is
    // new. After the merge only the second may show up.
    FDirectory->Found = { AddressBookContact("Anna (Verzeichnis)", "  ANNA@example.test "),
        AddressBookContact("Berta Bergmann", "berta@example.test") };
    FDirectory->OnlineCount = 2;
    // Typed letter by letter, so the dialog handles a text change for each one, as with a real
    // user.
    QTest::keyClicks(FDialog->SearchEdit(), "berg");
    const std::vector<std::string> local = GridNames();
    EXPECT_EQ(std::count(local.begin(), local.end(), "Anna Berg"), 1);
    EXPECT_EQ(std::count(local.begin(), local.end(), "Berta Bergmann"), 0);

    FDialog->DirectorySearchButtonClick();
    // Exactly one entry: typing the four letters has not asked the directory, only the button has.
    EXPECT_EQ(FDirectory->Searches, std::vector<std::string> { "berg" });
    std::vector<std::string> merged = GridNames();
    // The directory's Anna has a local contact's address (case and blanks aside).
    EXPECT_EQ(std::count(merged.begin(), merged.end(), "Anna (Verzeichnis)"), 0);
    // Directory rows come after the local ones.
    EXPECT_EQ(merged.back(), "Berta Bergmann");
    EXPECT_EQ(FDialog->DirectoryStatusLabel()->text(), "2 Online-Treffer; der verschlüsselte Offlinecache wurde aktualisiert.");
    EXPECT_TRUE(FDialog->DirectorySearchButton()->isEnabled());

    // Another text drops them; the first text again (any case) does not bring them back.
    QTest::keyClick(FDialog->SearchEdit(), Qt::Key_Backspace);
    // The text is now "ber", which no longer is the text the rows were fetched for, so the status
    // goes as well.
    EXPECT_TRUE(FDialog->DirectoryStatusLabel()->text().isEmpty());
    FDialog->SearchEdit()->setText(QStringLiteral("BERG"));
    merged = GridNames();
    EXPECT_EQ(std::count(merged.begin(), merged.end(), "Berta Bergmann"), 0);

    // The status follows what the directory says.
    const struct {
        int32_t Online;
        bool Cache;
        int32_t Errors;
        QString Status;
    } states[] = {
        { 0, true, 1, "2 Treffer aus dem verschlüsselten Offlinecache." },
        { 0, false, 0, "Keine Verzeichnistreffer." },
        { 0, false, 1, "Das Serververzeichnis ist momentan nicht erreichbar." },
    };
    // Found still holds two contacts in each round, so the texts depend on the flags and counters.
    // In the first state the cache text wins over the error count of 1; in the last the same error
    // shows because no cache was used. "Keine Verzeichnistreffer" appears although rows came back,
    // since both counters are 0 and the cache flag is off.
    for (const auto& each : states) {
        FDirectory->OnlineCount = each.Online;
        FDirectory->UsedCache = each.Cache;
        FDirectory->ErrorCount = each.Errors;
        FDialog->DirectorySearchButtonClick();
        EXPECT_EQ(FDialog->DirectoryStatusLabel()->text(), each.Status);
    }
}

TEST_F(AddressBookStore, GroupsAndFieldsGetTheirAddresses)
{
    // The blanks test the clean-up: the address in To loses those around it, and the Cc field of
    // blanks must count as empty when an address is added later.
    FDialog->BeginSelect(" eva@example.test ", "  ", "");
    EXPECT_EQ(FDialog->ContactGrid()->currentRow(), 0);
    FDialog->SearchEdit()->setText(QStringLiteral("Berg"));
    EXPECT_EQ(FDialog->ContactGrid()->item(RowOf("Berg Team"), 1)->text(), "[Kontaktgruppe]");

    // The row is looked up after the filter is set, because filtering changes which row a contact
    // has.
    FDialog->ContactGrid()->setCurrentCell(RowOf("Berg Team"), 0);
    QTest::mouseClick(FDialog->FieldButton(abfTo), Qt::LeftButton);
    // Every member with an address in one click, a name with a comma quoted.
    EXPECT_EQ(FDialog->ToAddresses(),
        "eva@example.test; Anna Berg <anna@example.test>; Bernd Kurz <bernd@example.test>; \"Doe, Jane\" <jane@example.test>");
    // A group whose members have no address gives its own; blanks are replaced.
    FDialog->ContactGrid()->setCurrentCell(RowOf("Berg Einzeln"), 0);
    QTest::mouseClick(FDialog->FieldButton(abfCc), Qt::LeftButton);
    EXPECT_EQ(FDialog->CcAddresses(), "Berg Einzeln <einzeln@example.test>");
    // A double click adds to To.
    FDialog->SearchEdit()->setText(QStringLiteral("Ohne"));
    FDialog->ContactGrid()->setCurrentCell(0, 0);
    QTest::mouseClick(FDialog->FieldButton(abfBcc), Qt::LeftButton);
    // "Ohne Post" has no address and is no group with one to fall back on, so the click adds
    // nothing, not even a separator.
    EXPECT_EQ(FDialog->BccAddresses(), "");
    FDialog->SearchEdit()->setText(QStringLiteral("Bernd"));
    // Shown only now: the clicks on the field buttons work without a window on screen, but a click
    // on a cell needs the grid laid out.
    FDialog->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FDialog.get()));
    // A double click is a press and release, then the double click.
    const QPoint cell = FDialog->ContactGrid()->visualItemRect(FDialog->ContactGrid()->item(0, 0)).center();
    // The cell's rectangle is in viewport coordinates, so the clicks go to the viewport and not to
    // the grid around it.
    QTest::mouseClick(FDialog->ContactGrid()->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(FDialog->ContactGrid()->viewport(), Qt::LeftButton, {}, cell);
    // Bernd is already in To through the group, but the last entry there was Jane. The new ending
    // therefore proves that the double click appended him, and that a repeated address is not
    // dropped.
    EXPECT_TRUE(FDialog->ToAddresses().ends_with("; Bernd Kurz <bernd@example.test>")) << FDialog->ToAddresses();
}

TEST_F(AddressBookStore, OfflineAddressBookAndNoDirectory)
{
    FDirectory->Cached = { AddressBookContact("Zora Cache", "zora@example.test"), AddressBookContact("Yann Cache", "yann@example.test") };
    FDirectory->Refresh.AccountCount = 1;
    FDirectory->Refresh.EntryCount = 2;
    FDialog->BeginSelect("", "", "");
    // Taken before the refresh, as the base from which the added rows are counted.
    const size_t local = GridNames().size();
    FDialog->RefreshDirectoryButtonClick();
    std::vector<std::string> names = GridNames();
    ASSERT_EQ(names.size(), local + 2);
    // Zora before Yann shows that the cached rows keep the directory's order behind the local ones
    // and are not sorted by name.
    EXPECT_EQ(names[local], "Zora Cache");
    EXPECT_EQ(names[local + 1], "Yann Cache");
    EXPECT_EQ(FDirectory->Browses, 1);
    // The numbers come from the refresh result, not from the rows in the grid.
    EXPECT_EQ(FDialog->DirectoryStatusLabel()->text(), "1 Konten und 2 Verzeichniseinträge wurden aktualisiert.");
    EXPECT_TRUE(FDialog->RefreshDirectoryButton()->isEnabled());
    // Clears the counts of the first refresh, so only the error text is left to report; it is
    // shown without its blanks.
    FDirectory->Refresh = {};
    FDirectory->Refresh.FirstError = " Keine Verbindung ";
    FDialog->RefreshDirectoryButtonClick();
    EXPECT_EQ(FDialog->DirectoryStatusLabel()->text(), "Keine Verbindung");

    // Without a directory both buttons do nothing.
    FDialog->Bind(FContext->FContactRepository, nullptr);
    // Starts the selection again after the new binding, so the status of the last refresh is
    // cleared before the empty label is checked.
    FDialog->BeginSelect("", "", "");
    FDialog->SearchEdit()->setText(QStringLiteral("Anna"));
    FDialog->DirectorySearchButtonClick();
    FDialog->RefreshDirectoryButtonClick();
    EXPECT_TRUE(FDialog->DirectoryStatusLabel()->text().isEmpty());
    // The fixture still holds the fake after the dialog was bound to none, so it can show that no
    // search reached it.
    EXPECT_EQ(FDirectory->Searches.size(), 0u);
}

TEST_F(AddressBookStore, KeysOfTheDialog)
{
    FDialog->BeginSelect("", "", "");
    FDialog->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FDialog.get()));
    // Tab reaches the grid and every field.
    std::vector<QWidget*> reached;
    QWidget* start = FDialog->SearchEdit();
    QWidget* each = start;
    // The focus chain is a ring, so coming back to the search field ends the walk. The limit of 40
    // ends it too if the chain should never lead back there.
    do {
        reached.push_back(each);
        each = each->nextInFocusChain();
    } while (each != start && reached.size() < 40);
    for (QWidget* wanted : std::initializer_list<QWidget*> { FDialog->ContactGrid(), FDialog->FieldEdit(abfTo),
             FDialog->FieldEdit(abfCc), FDialog->FieldEdit(abfBcc), FDialog->OkButton() })
        EXPECT_NE(std::find(reached.begin(), reached.end(), wanted), reached.end()) << wanted->objectName().toStdString();
    // As the default button it answers the Enter key.
    EXPECT_TRUE(FDialog->OkButton()->isDefault());
    // Sent to the dialog itself rather than to a field, so this checks the dialog's own handling:
    // Escape rejects and hides it.
    QTest::keyClick(FDialog.get(), Qt::Key_Escape);
    EXPECT_EQ(FDialog->result(), QDialog::Rejected);
    EXPECT_FALSE(FDialog->isVisible());
}

}
