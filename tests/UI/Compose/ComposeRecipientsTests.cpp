// The recipient routines of the compose window: cutting a field into entries, writing
// "Name <address>" so that it reads back as one recipient, the name check over the
// contacts of a real profile, the mail-tips lines and where the suggestion popup goes.

#include "../Shell/ShellStoreFixture.h"
#include "../../Infrastructure/Net/TestPeers.h"

#include "Application/Accounts/AccountService.h"
#include "Application/Compose/ComposeService.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Net/Tls.h"
#include "Application/Contracts.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ComposeRecipients.h"
#include "UI/Dialogs/AddressBookDialog.h"
#include "UI/Dialogs/ImagePropertiesDialog.h"
#include "UI/Dialogs/LinkPropertiesDialog.h"
#include "UI/Dialogs/SignatureDialog.h"
#include "UI/Shell/SharedDialogs.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"
#include "velRichEditor/Tools/EditorTools.h"
#include "UI/Views/MailRecipientEdit.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Button/RibbonButton.h"

#include "velRibbon/Group/Group.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <filesystem>
#include <fstream>

#include <QtCore/QBuffer>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;

namespace {

// A comma is ambiguous: it parts two entries in "Alice, Bob" but belongs to the name in "Doe, John
// <j@x>". The rows pin how the splitter decides: a comma is kept when plain name text stands
// before it and an angle address follows, and inside quotes or angle brackets. After a complete
// address, as in "a@x, b@y", it separates.
TEST(ComposeRecipientEntries, CommasInDisplayNamesStayInTheirEntry)
{
    // Each row holds the field text and the expected entries. Entries come back trimmed but
    // otherwise as typed, quotes included, and empty pieces are dropped, so "a@x, b@y;; c@z "
    // gives three entries and " ; , " gives none.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases {
        { "Doe, John <j@x>", { "Doe, John <j@x>" } },
        { "\"Doe, John\" <j@x>; eva@x", { "\"Doe, John\" <j@x>", "eva@x" } },
        { "Alice, Bob", { "Alice", "Bob" } },
        { "a@x, b@y;; c@z ", { "a@x", "b@y", "c@z" } },
        { "Ines; Doe, John <j@x>, ole@x", { "Ines", "Doe, John <j@x>", "ole@x" } },
        { "<odd,one@x>, Max", { "<odd,one@x>", "Max" } },
        { "\"Semi; colon\" <s@x>", { "\"Semi; colon\" <s@x>" } },
        { " ; , ", {} },
    };
    for (const auto& [text, entries] : cases)
        EXPECT_EQ(SplitRecipientEntries(text), entries) << text;
}

// The formatter is the counterpart of the splitter: whatever it writes must survive being put in a
// field and cut again. A name with a comma, a quote or an angle bracket is therefore quoted, and a
// quote inside it gets a backslash.
TEST(ComposeRecipientEntries, FormattedNamesReadBackAsOneRecipient)
{
    // The columns are name, address and expected text. Both inputs are trimmed, and a blank name
    // leaves the bare address without angle brackets.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases {
        { " Eva Berg ", " eva@x ", "Eva Berg <eva@x>" },
        { "  ", "eva@x", "eva@x" },
        { "Doe, John", "j@x", "\"Doe, John\" <j@x>" },
        { "A \"B\" C", "a@x", "\"A \\\"B\\\" C\" <a@x>" },
        { "x<y>", "a@x", "\"x<y>\" <a@x>" },
    };
    for (const auto& [name, address, expected] : cases) {
        const std::string text = FormatRecipientAddress(name, address);
        EXPECT_EQ(text, expected);
        // The round trip matters more than the exact text: if the quotes around "Doe, John" were
        // dropped, the field might take one person for two.
        EXPECT_EQ(SplitRecipientEntries(text).size(), 1u) << text;
    }
}

// The arguments are the field's rectangle, the client width and height and the number of
// suggestions. Eight rows give 8 * 31 + 2 = 250 px, and the popup starts at the field's lower
// edge, 40 + 32 = 72. With the field at 700 the popup would end at 732 + 250 = 982, beyond 800, so
// it goes above. At x = 900 a width of 320 would end at 1220, so the left edge moves back to 1000
// - 320 = 680.
TEST(ComposeRecipientPopup, BoundsBelowOrAboveTheField)
{
    // Eight rows: 31 px each plus the border.
    EXPECT_EQ(RecipientSuggestionBounds(QRect(100, 40, 600, 32), 1000, 800, 8), QRect(100, 72, 600, 250));
    // Twenty rows would need 622 px, but the height stops at 258. The width follows the field
    // except that a field of 200 px still gets a popup of 320.
    EXPECT_EQ(RecipientSuggestionBounds(QRect(100, 40, 200, 32), 1000, 800, 20), QRect(100, 72, 320, 258));
    // Too close to the bottom: above the field.
    EXPECT_EQ(RecipientSuggestionBounds(QRect(100, 700, 600, 32), 1000, 800, 8), QRect(100, 700 - 250, 600, 250));
    // Kept inside the client width.
    EXPECT_EQ(RecipientSuggestionBounds(QRect(900, 40, 200, 32), 1000, 800, 1), QRect(680, 72, 320, 33));
    // The client width outranks the minimum width: 320 does not fit into 300, so the popup shrinks
    // to 300.
    EXPECT_EQ(RecipientSuggestionBounds(QRect(0, 40, 200, 32), 300, 800, 1).width(), 300);
}

// A line starts with the display name, or with the address where there is none, and the tip's
// remarks follow, each after a colon and a space. Lines are joined with a line feed and none
// follows the last one.
TEST(ComposeMailTips, OneLinePerRecipientWithSomethingToSay)
{
    // The four tips cover a named recipient, two without a name that carry two remarks each, and
    // one with a name but nothing to report. The last kind must not leave an empty line in the
    // panel.
    std::vector<Domain::TMailTip> tips(4);
    tips[0].Address = "voll@x";
    tips[0].DisplayName = "Volle Box";
    tips[0].IsMailboxFull = true;
    tips[1].Address = "fremd@y";
    tips[1].IsExternal = true;
    // The spaces around this reply and around the custom tip below are there to show that both
    // texts are trimmed before they are joined.
    tips[1].AutomaticReply = "  Bin im Urlaub. ";
    tips[2].Address = "still@x";
    tips[2].DisplayName = "Nichts";
    tips[3].Address = "zu@x";
    tips[3].IsRestricted = true;
    tips[3].CustomTip = " Nur intern ";
    EXPECT_EQ(MailTipsText(tips),
        "Volle Box: Postfach ist voll\nfremd@y: externer Empfänger: Bin im Urlaub.\nzu@x: Versand ist eingeschränkt: Nur intern");
    // With nothing to report the result is empty rather than a lone name.
    EXPECT_EQ(MailTipsText({ tips[2] }), "");
    // The three arguments are joined in their order. Blank ones drop out without leaving a stray
    // separator.
    EXPECT_EQ(MailTipsRecipients(" a@x ", "  ", " c@x"), "a@x; c@x");
    EXPECT_EQ(MailTipsRecipients("", "b@x", ""), "b@x");
    // Entries are reduced to their addresses, and the quoted comma must not cut the first one in
    // two. An entry without an address, such as "Niemand", passes through unchanged.
    EXPECT_EQ(MailTipsRecipients("\"Doe, John\" <j@x>; Eva Berg <eva@x>", "", "Niemand"), "j@x; eva@x; Niemand");
}

// Builds a contact in memory and saves nothing. The id is already set here, so a caller can name
// the contact as a member of a distribution list as soon as both are saved.
Domain::TContact RecipientContact(const std::string& ADisplay, const std::string& AGiven, const std::string& ASurname,
    const std::string& AEmail, Domain::TContactKind AKind = Domain::ckPerson)
{
    Domain::TContact contact;
    contact.Id = Core::NewEntityId();
    contact.Kind = AKind;
    contact.DisplayName = ADisplay;
    contact.GivenName = AGiven;
    contact.Surname = ASurname;
    contact.Email1 = AEmail;
    return contact;
}

// The contacts are seeded once for the suite and shared by its tests, so a test that changed one
// would affect those after it. Each contact stands for one case of the name check: padded address,
// no given name, no address, a comma in the display name, a display name unlike the real one, and
// two groups.
class ComposeNameCheck : public TShellStoreTest {
protected:
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        // This context is used for seeding and ends with the function. The tests reach the same
        // profile through FContext.
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        auto& contacts = *context.FContactRepository;
        // The address is padded on purpose: the expected results show it without the spaces, both
        // here and when Eva is reached through the group.
        const Domain::TContact eva = RecipientContact("Eva Berg", "Eva", "Berg", " eva@example.test ");
        const Domain::TContact ole = RecipientContact("Ole", "", "", "ole@example.test");
        const Domain::TContact nobody = RecipientContact("Ohne Adresse", "", "", "");
        // The given name "Johnny" appears nowhere in the display name, so an entry "Johnny Doe"
        // can be found only through given name and surname.
        const Domain::TContact doe = RecipientContact("Doe, John", "Johnny", "Doe", "john@example.test");
        const Domain::TContact chef = RecipientContact("Die Chefin", "Maria", "Sommer", "maria@example.test");
        const Domain::TContact team = RecipientContact("Team", "", "", "team@example.test", Domain::ckDistributionList);
        // This group has an address of its own but no member with one. The check must leave it
        // unresolved, which shows that a group's own address is not used as a substitute.
        const Domain::TContact empty = RecipientContact("Leere Gruppe", "", "", "leer@example.test", Domain::ckDistributionList);
        for (const auto& each : { eva, ole, nobody, doe, chef, team, empty })
            contacts.SaveContact(each);
        // The members are given by id, so the contacts are saved first. The member without an
        // address sits between the other two and has to drop out of the expansion without leaving
        // a gap.
        contacts.SaveDistributionMembers(team.Id, { eva.Id, nobody.Id, ole.Id });
        contacts.SaveDistributionMembers(empty.Id, { nobody.Id });
    }
};

// Runs the splitter, the contact lookup and the formatter together. Each entry is handled
// separately, so one unknown name does not stop the others, and the results are joined with a
// semicolon and a space whatever separator was typed.
TEST_F(ComposeNameCheck, NamesBecomeAddressesAndTheRestIsCounted)
{
    const std::vector<std::tuple<std::string, std::string, int>> cases {
        // A group expands into its members with an address.
        { "team", "Eva Berg <eva@example.test>; Ole <ole@example.test>", 0 },
        // A group without such members stays, as does a contact without an address.
        { "Leere Gruppe; ohne adresse", "Leere Gruppe; ohne adresse", 2 },
        // An entry with an at sign is never looked up, even when it is no address.
        { "eva@; Ole", "eva@; Ole <ole@example.test>", 0 },
        // Given name and surname match a contact whose display name differs.
        { "maria sommer", "Die Chefin <maria@example.test>", 0 },
        // A display name with a comma is quoted, so the result reads back as written.
        { "Johnny Doe", "\"Doe, John\" <john@example.test>", 0 },
        { "Doe, John <john@example.test>, Unbekannt", "Doe, John <john@example.test>; Unbekannt", 1 },
        { "  ", "", 0 },
    };
    for (const auto& [text, expected, unresolved] : cases) {
        // The count starts at a value no check can produce. A row that expects 0 then also proves
        // that the routine writes the count, even for blank text.
        int count = -1;
        EXPECT_EQ(ResolveRecipientNames(*FContext->FContactRepository, text, count), expected) << text;
        EXPECT_EQ(count, unresolved) << text;
    }
    int count = 0;
    // One quoted name and one group go in, which covers the two results that could be cut wrongly
    // by a second pass.
    const std::string once = ResolveRecipientNames(*FContext->FContactRepository, "Johnny Doe; team", count);
    // A second check of what the first produced changes nothing.
    EXPECT_EQ(ResolveRecipientNames(*FContext->FContactRepository, once, count), once);
    // One entry for John Doe plus two group members, Eva and Ole, make three. A fourth would mean
    // that the comma in the quoted name was taken for a separator.
    EXPECT_EQ(SplitRecipientEntries(once).size(), 3u);
}

}

// The compose window's recipient commands over the same kind of profile.
namespace {

// The two account ids are written by the static suite setup below and read by the tests. They mean
// nothing before that setup has run.
Core::TEntityId GRecipientImap;
// The second account exists for the change of sender, which needs somewhere to move the message
// to.
Core::TEntityId GRecipientOther;

// Stores an enabled IMAP account with its settings and its standard folders and returns the new
// id. It writes through the given context, so the caller decides how long that context stays open.
Core::TEntityId SeedRecipientAccount(Infrastructure::TVelmoraContext& AContext, const std::string& AName,
    const std::string& AAddress, int32_t ASortOrder)
{
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = AName;
    account.EmailAddress = AAddress;
    account.Provider = "imap";
    account.IsEnabled = true;
    account.SortOrder = ASortOrder;
    Domain::TMailAccountSettings settings;
    // The settings are a separate record tied to the account by this id, so it must be set before
    // both are saved together.
    settings.AccountId = account.Id;
    AContext.FAccountRepository->SaveAccount(account, settings);
    // The folders need the account's id and come after the save. The sender test looks up the
    // Drafts folder of such an account and would find nothing without them.
    AContext.FAccountRepository->EnsureStandardFolders(account.Id);
    return account.Id;
}

// Gives each test a new compose window bound to the seeded profile. A test first calls BeginNew
// with an account. Those that depend on focus, on the caret or on real visibility then call
// ShowAndWait; the others work on the window without showing it.
class ComposeRecipientForm : public TShellStoreTest {
protected:
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        GRecipientImap = SeedRecipientAccount(context, "Ines", "ines@example.test", 10);
        GRecipientOther = SeedRecipientAccount(context, "Zweit", "zweit@example.test", 11);
        // The display name has the surname first and a comma, so "John Doe" matches by given name
        // and surname while the text written to the field needs quotes.
        context.FContactRepository->SaveContact(RecipientContact("Doe, John", "John", "Doe", "john@example.test"));
        context.FContactRepository->SaveContact(RecipientContact("Eva Berg", "Eva", "Berg", "eva@example.test"));
        context.FRecipientHistoryRepository->MarkSeeded();
        for (int i = 0; i < 10; ++i)
            context.FRecipientHistoryRepository->Remember("Anna " + std::to_string(i) + " <anna" + std::to_string(i) + "@example.test>", "", "");
    }
    // The base setup comes first because the window is bound to FContext. The language is reset
    // before the window is built, so its texts are created in German.
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        // The expected texts are the German design texts, whatever language an earlier
        // case of the process left behind.
        FinalizeLocalization();
        FForm = std::make_unique<TVelComposeForm>();
        // Turned off before the first show, so the geometry checks do not depend on a stored
        // window placement.
        FForm->FRestorePlacementOnShow = false;
        FForm->Bind(FContext.get());
        // The callback holds a pointer to this fixture. That works because TearDown destroys the
        // window while the fixture is still alive.
        FForm->SetOnStored([this](const Domain::TMailMessage& AMessage) { FStored.push_back(AMessage); });
    }
    // The window was given a plain pointer to the context, so it has to go before the base class
    // takes the profile down.
    void TearDown() override
    {
        FForm.reset();
        TShellStoreTest::TearDown();
    }
    // Shows the window and waits until it is exposed. The assertion leaves this helper only: after
    // a failed wait the calling test is marked as failed but still goes on.
    void ShowAndWait()
    {
        FForm->show();
        // A widget reports keyboard focus only while its window is the active one, and several
        // tests check hasFocus or type into a field.
        QApplication::setActiveWindow(FForm.get());
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FForm.get()));
    }
    // Created in SetUp and released in TearDown, so a test can rely on it being set.
    std::unique_ptr<TVelComposeForm> FForm;
    std::vector<Domain::TMailMessage> FStored;
};

// Walks through one editing session in which each part starts from the field left by the part
// before. Order matters: the chips accepted early appear in the texts expected later.
TEST_F(ComposeRecipientForm, SuggestionsForTheTextAfterTheLastChipAndTheirKeys)
{
    FForm->BeginNew(GRecipientImap);
    ShowAndWait();
    QLineEdit* to = FForm->ToEdit()->Editor();
    to->setFocus();
    // Setting text from code turns both addresses into chips and leaves nothing pending. There is
    // nothing to look up, so the popup must stay closed.
    FForm->ToEdit()->SetText("eva@example.test; ole@example.test");
    EXPECT_FALSE(FForm->RecipientSuggestionPopup()->isVisible());
    // The service is asked directly first. If this fails the fault is in the seeded history, not
    // in the popup.
    ASSERT_EQ(FContext->FComposeService->FindRecipientSuggestions("ann", 8).size(), 8u);
    QTest::keyClicks(to, "ann");
    ASSERT_TRUE(FForm->RecipientSuggestionPopup()->isVisible());
    EXPECT_EQ(FForm->RecipientSuggestionList()->count(), 8);
    // Eight rows of 31 px plus 2 px of border, the same 250 px that the bounds test calculates.
    EXPECT_EQ(FForm->RecipientSuggestionPopup()->height(), 250);
    // The first row is selected as soon as the list opens, so Enter without any arrow key would
    // accept it.
    EXPECT_EQ(FForm->RecipientSuggestionList()->currentRow(), 0);
    const QString first = FForm->RecipientSuggestionList()->item(0)->text();
    EXPECT_TRUE(first.startsWith("Anna ")) << first.toStdString();
    EXPECT_TRUE(first.endsWith("@example.test>")) << first.toStdString();

    QTest::keyClick(to, Qt::Key_Up);
    // The selection stops at the first row and does not wrap round to the last.
    EXPECT_EQ(FForm->RecipientSuggestionList()->currentRow(), 0);
    QTest::keyClick(to, Qt::Key_Down);
    QTest::keyClick(to, Qt::Key_Down);
    // Two steps down from row 0 lead to row 2, which also shows that the ignored Up was not saved
    // up.
    EXPECT_EQ(FForm->RecipientSuggestionList()->currentRow(), 2);
    // Escape closes only the popup.
    QTest::keyClick(to, Qt::Key_Escape);
    EXPECT_FALSE(FForm->RecipientSuggestionPopup()->isVisible());
    EXPECT_TRUE(FForm->isVisible());
    // Enter accepts the selected row as a chip.
    QTest::keyClick(to, Qt::Key_Backspace);
    // Backspace turns "ann" into "an". The changed text starts a new lookup, which reopens the
    // popup that Escape had closed.
    ASSERT_TRUE(FForm->RecipientSuggestionPopup()->isVisible());
    QTest::keyClick(to, Qt::Key_Down);
    QTest::keyClick(to, Qt::Key_Down);
    // The text is read before Enter is pressed, because accepting closes the popup and the list
    // need not keep its rows.
    const std::string third = FForm->RecipientSuggestionList()->item(2)->text().toStdString();
    QTest::keyClick(to, Qt::Key_Return);
    EXPECT_FALSE(FForm->RecipientSuggestionPopup()->isVisible());
    // The accepted entry takes the place of the typed "an" and joins the two existing chips. No
    // letters of the search text may be left over.
    EXPECT_EQ(FForm->ToEdit()->Text(), "eva@example.test; ole@example.test; " + third);
    EXPECT_TRUE(FForm->ToEdit()->PendingText().empty());
    // Enter is used up by the popup and must not reach the window as a command of its own.
    EXPECT_TRUE(FForm->isVisible());

    // Tab accepts and still moves on to Cc.
    QTest::keyClicks(to, "anna1");
    ASSERT_TRUE(FForm->RecipientSuggestionPopup()->isVisible());
    QTest::keyClick(to, Qt::Key_Tab);
    // Of the ten seeded names only number 1 contains "anna1", so the first row, which Tab accepts,
    // is known in advance.
    EXPECT_EQ(FForm->ToEdit()->Recipients().back(), "Anna 1 <anna1@example.test>");
    EXPECT_TRUE(FForm->CcEdit()->Editor()->hasFocus());
    EXPECT_FALSE(FForm->RecipientSuggestionPopup()->isVisible());

    // A click in the list accepts without leaving the field.
    QLineEdit* cc = FForm->CcEdit()->Editor();
    QTest::keyClicks(cc, "anna");
    ASSERT_TRUE(FForm->RecipientSuggestionPopup()->isVisible());
    QListWidget* list = FForm->RecipientSuggestionList();
    const std::string clicked = list->item(1)->text().toStdString();
    // The click goes to the viewport because visualItemRect gives its rectangle in viewport
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(FForm->CcEdit()->Text(), clicked);
    // The mouse press must not move the focus to the list, or the user could not go on typing the
    // next recipient.
    EXPECT_TRUE(cc->hasFocus());
    // Nothing after the chips: no lookup.
    QTest::keyClicks(cc, " ");
    EXPECT_FALSE(FForm->RecipientSuggestionPopup()->isVisible());
}

// Checks in a real window what the bounds test checks with numbers: with too little room below Cc,
// the popup opens upwards.
TEST_F(ComposeRecipientForm, ThePopupOpensAboveAFieldNearTheBottom)
{
    FForm->BeginNew(GRecipientImap);
    ShowAndWait();
    // The window's minimum size would otherwise stop the resize below from reaching a height of
    // 330.
    FForm->setMinimumSize(0, 0);
    FForm->resize(FForm->width(), 330);
    QTest::keyClicks(FForm->CcEdit()->Editor(), "anna");
    ASSERT_TRUE(FForm->RecipientSuggestionPopup()->isVisible());
    // The field's position is converted to the window's coordinates, since the popup's geometry is
    // compared with it and both must have the same origin.
    const QRect field(FForm->CcEdit()->mapTo(FForm.get(), QPoint(0, 0)), FForm->CcEdit()->size());
    EXPECT_LT(FForm->RecipientSuggestionPopup()->geometry().top(), field.top());
}

// Presses the ribbon button once and calls the handler directly once. Both paths must rewrite the
// fields in place and report through the status bar.
TEST_F(ComposeRecipientForm, CheckNamesResolvesAndReports)
{
    FForm->BeginNew(GRecipientImap);
    FForm->ToEdit()->SetText("John Doe; Niemand");
    FForm->CcEdit()->SetText("eva berg");
    // The handler takes the button that was pressed as its argument, so the test passes the button
    // to its own OnClick.
    FForm->RibbonButton("CheckNamesButton")->OnClick(FForm->RibbonButton("CheckNamesButton"));
    EXPECT_EQ(FForm->ToEdit()->Text(), "\"Doe, John\" <john@example.test>; Niemand");
    // The quoted comma must not add a chip: John Doe and the unresolved "Niemand" make two.
    EXPECT_EQ(FForm->ToEdit()->Recipients().size(), 2u);
    EXPECT_EQ(FForm->CcEdit()->Text(), "Eva Berg <eva@example.test>");
    // The count runs over the fields together: To contributes "Niemand" and Cc nothing. The
    // unresolved name stays in its field so that the user can correct it.
    EXPECT_EQ(FForm->StatusText(), "1 Name(n) konnten nicht aufgelöst werden.");
    EXPECT_FALSE(FForm->MailTipsPanel()->isVisible());

    // Typed with its comma, the name stays one recipient; a second check changes nothing.
    FForm->ToEdit()->SetText("Doe, John <john@example.test>");
    EXPECT_EQ(FForm->ToEdit()->Recipients().size(), 1u);
    FForm->CheckNamesButtonClick();
    EXPECT_EQ(FForm->ToEdit()->Recipients().size(), 1u);
    // All resolved: the mail tips are asked for; an IMAP account has no mail-tips service.
    const QString status = FForm->StatusText();
    // Either text is accepted, because for this account the outcome depends on how the request for
    // mail tips ends. Both show that the check got past the names.
    EXPECT_TRUE(status == "Alle Namen wurden erfolgreich überprüft." || status.startsWith("MailTips konnten nicht geladen werden: "))
        << status.toStdString();
    EXPECT_FALSE(FForm->MailTipsPanel()->isVisible());
    FForm->Session().ClearDirty();
}

// The address book receives the current recipients and hands back the changed ones. The window has
// to write them to its fields, show Bcc when it is filled and mark the draft as changed.
TEST_F(ComposeRecipientForm, AddressBookFillsTheThreeFields)
{
    FForm->BeginNew(GRecipientImap);
    FForm->ToEdit()->SetText("eva@example.test");
    std::string seenTo;
    // FExecDialog stands in for the modal run of a dialog. The function receives the prepared
    // dialog, operates it as a user would and returns the result code, so no nested event loop
    // blocks the test.
    FForm->FExecDialog = [&](QDialog& ADialog) {
        // A cast to a reference throws if the window opens some other dialog, so a mix-up ends the
        // test at once.
        auto& book = dynamic_cast<TVelAddressBookDialog&>(ADialog);
        seenTo = book.ToAddresses();
        // The search narrows the grid to one contact, which makes row 0 a dependable choice for
        // the Bcc button.
        book.SearchEdit()->setText(QStringLiteral("Doe"));
        book.ContactGrid()->setCurrentCell(0, 0);
        book.FieldButton(abfBcc)->click();
        return static_cast<int>(QDialog::Accepted);
    };
    FForm->RibbonButton("AddressBookButton")->OnClick(FForm->RibbonButton("AddressBookButton"));
    EXPECT_EQ(seenTo, "eva@example.test");
    EXPECT_EQ(FForm->BccEdit()->Text(), "\"Doe, John\" <john@example.test>");
    EXPECT_EQ(FForm->BccEdit()->Recipients().size(), 1u);
    // The window is not shown in this test, so isVisible would be false for any of its children.
    // isHidden tells whether the field itself is switched off.
    EXPECT_FALSE(FForm->BccEdit()->isHidden());
    EXPECT_EQ(FForm->StatusText(), "Empfänger aus dem Adressbuch übernommen");
    EXPECT_TRUE(FForm->Session().DraftDirty());
    // Cancelled: nothing changes.
    FForm->FExecDialog = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
    FForm->AddressBookButtonClick();
    EXPECT_EQ(FForm->ToEdit()->Text(), "eva@example.test");
    FForm->Session().ClearDirty();
}

// A message belongs to the account it is sent from. After a change of sender the first save must
// put it in the new account's Drafts, with that account's address, and must not alter the body.
TEST_F(ComposeRecipientForm, AnotherSenderMovesTheUnsavedMessageToItsDrafts)
{
    FForm->BeginNew(GRecipientImap);
    const std::string bodyBefore = FForm->EditorContent().BodyHtml;
    int other = -1;
    // The row is found by its address, so the test does not depend on the order of the accounts or
    // on others the profile holds.
    for (int row = 0; row < FForm->FromCombo()->count(); ++row)
        if (FForm->FromCombo()->itemText(row).contains("zweit@example.test"))
            other = row;
    ASSERT_GE(other, 0);
    FForm->FromCombo()->setCurrentIndex(other);
    // Setting the index from code does not emit activated, which Qt keeps for choices made by the
    // user. The signal is sent by hand so that the window reacts.
    emit FForm->FromCombo()->activated(other);
    EXPECT_EQ(FForm->EditorContent().BodyHtml, bodyBefore);
    FForm->SubjectEdit()->setText("Hallo");
    ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert"));
    Domain::TMailMessage stored;
    // The message is read back from the repository, so the checks apply to what was stored and not
    // to the window's own copy.
    ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(FForm->Session().Message().Id, stored));
    EXPECT_EQ(stored.AccountId, GRecipientOther);
    EXPECT_EQ(stored.FolderId, Folder(GRecipientOther, Domain::mfkDrafts));
    EXPECT_EQ(stored.FromAddress, "zweit@example.test");
}

// Sets a link through the dialog, removes it through the dialog, then removes it again directly in
// the editor and compares the two results.
TEST_F(ComposeRecipientForm, LinkThroughItsDialogAndRemovedBothWays)
{
    // The shared dialogs have to exist before LinkButtonClick can use one. They are destroyed at
    // the end, after the window has been hidden.
    CreateApplicationDialogs();
    FForm->BeginNew(GRecipientImap);
    ShowAndWait();
    FForm->LoadBodyHtml(QStringLiteral("<p>Hallo Welt</p>"));
    FForm->BodyHtmlEditor()->SelectAll();
    QString proposed;
    // Starts as true so that the later check for false proves that the dialog was reached.
    bool removable = true;
    FForm->FExecDialog = [&](QDialog& ADialog) {
        auto& link = dynamic_cast<TVelLinkPropertiesDialog&>(ADialog);
        proposed = link.Href();
        // The dialog is never shown here, so the button's own hidden flag is read instead of its
        // visibility.
        removable = !link.RemoveButton()->isHidden();
        link.AddressEdit()->setText(QStringLiteral("https://example.test/seite"));
        link.UseTitleCheckBox()->setChecked(true);
        link.TitleEdit()->setText(QStringLiteral("Seite"));
        link.SaveButtonClick();
        // The save routine sets the dialog's result, and passing it on lets the window see the
        // same code as after a modal run.
        return link.result();
    };
    FForm->RibbonButton("LinkButton")->OnClick(FForm->RibbonButton("LinkButton"));
    EXPECT_EQ(proposed, "https://");
    EXPECT_FALSE(removable);
    // This state with the link in place is kept, because the second way of removing starts from it
    // again.
    const QString linked = FForm->BodyHtmlEditor()->EditedHtml();
    EXPECT_TRUE(linked.contains("href=\"https://example.test/seite\"")) << linked.toStdString();
    EXPECT_TRUE(linked.contains("title=\"Seite\"")) << linked.toStdString();

    // On the link the dialog shows its address and title and can remove it.
    FForm->BodyHtmlEditor()->SelectAll();
    QString title;
    // The second function replaces the first and captures the same variables, so proposed and
    // removable now describe the dialog as opened on an existing link.
    FForm->FExecDialog = [&](QDialog& ADialog) {
        auto& link = dynamic_cast<TVelLinkPropertiesDialog&>(ADialog);
        proposed = link.Href();
        title = link.Title();
        removable = !link.RemoveButton()->isHidden();
        link.RemoveButtonClick();
        return link.result();
    };
    FForm->LinkButtonClick();
    EXPECT_EQ(proposed, "https://example.test/seite");
    EXPECT_EQ(title, "Seite");
    EXPECT_TRUE(removable);
    const QString removedByDialog = FForm->BodyHtmlEditor()->EditedHtml();
    EXPECT_FALSE(removedByDialog.contains("href")) << removedByDialog.toStdString();
    // Reloading the linked text gives the editor's own removal the same starting point as the
    // dialog had.
    FForm->LoadBodyHtml(linked);
    FForm->BodyHtmlEditor()->SelectAll();
    ASSERT_TRUE(FForm->BodyHtmlEditor()->RemoveSelectionLink());
    // Comparing the whole text also catches remains that a search for "href" would miss, such as
    // an empty element left in one of the two ways.
    EXPECT_EQ(FForm->BodyHtmlEditor()->EditedHtml(), removedByDialog);
    FForm->Session().ClearDirty();
    FForm->hide();
    DestroyApplicationDialogs();
}

// In plain text a link is written out next to the selected words. Three rounds use the same
// prompt: cancelled, accepted with a blank answer, and accepted with an address.
TEST_F(ComposeRecipientForm, APlainTextLinkAsksForTheAddressAndKeepsTheSelection)
{
    FForm->BeginNew(GRecipientImap);
    ShowAndWait();
    FForm->RibbonButton("PlainTextFormatButton")->Click();
    ASSERT_TRUE(FForm->RibbonButton("LinkButton")->isEnabled());
    FForm->BodyEditor()->AssignText(QStringLiteral("Hallo Welt"));
    // Assigning the text may count as an edit, so the flag is cleared here. The later check then
    // shows that neither a cancelled nor a blank prompt touched the draft.
    FForm->Session().ClearDirty();
    std::string title;
    std::string proposed;
    std::string answer;
    bool accept = false;
    // The variables are captured by reference, so changing accept and answer between the calls
    // steers the next round without a new function.
    FForm->FPromptText = [&](const std::string& ATitle, const std::string&, std::string& AValue) {
        title = ATitle;
        proposed = AValue;
        // The prompt takes the focus; the selection of the body may go with it.
        FForm->BodyEditor()->SetSelection(0, 0);
        AValue = answer;
        return accept;
    };
    // The arguments are start and length: in "Hallo Welt" position 6 is the W, and four characters
    // cover "Welt". The selection is set again before each round because the prompt clears it.
    FForm->BodyEditor()->SetSelection(6, 4);
    FForm->LinkButtonClick();
    EXPECT_EQ(title, "Link einfügen");
    EXPECT_EQ(proposed, "https://");
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("Hallo Welt"));
    accept = true;
    // An accepted prompt with nothing but spaces must act like a cancelled one, not insert an
    // empty link.
    answer = "   ";
    FForm->BodyEditor()->SetSelection(6, 4);
    FForm->LinkButtonClick();
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("Hallo Welt"));
    EXPECT_FALSE(FForm->Session().DraftDirty());
    answer = " https://example.test/welt ";
    FForm->BodyEditor()->SetSelection(6, 4);
    FForm->RibbonButton("LinkButton")->OnClick(FForm->RibbonButton("LinkButton"));
    const QString text = FForm->BodyEditor()->Text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Hallo "))) << text.toStdString();
    // With the selection cleared by the prompt, the word would be lost or the address would land
    // at the start unless the window remembered the range from before.
    EXPECT_TRUE(text.contains(QStringLiteral("Welt"))) << text.toStdString();
    // Either kind of bracket is allowed. The address inside must have lost the spaces of the
    // answer.
    EXPECT_TRUE(text.contains(QStringLiteral("(https://example.test/welt)")) || text.contains(QStringLiteral("<https://example.test/welt>"))) << text.toStdString();
    EXPECT_TRUE(FForm->Session().DraftDirty());
    FForm->Session().ClearDirty();
    FForm->hide();
}

// Bold and bullets sit in two places on the ribbon. Each is switched on with one button and off
// with its twin, which shows that both buttons work on the same state.
TEST_F(ComposeRecipientForm, BoldBulletsAndClearFormattingOnTheSelectionOfAnHtmlBody)
{
    FForm->BeginNew(GRecipientImap);
    ShowAndWait();
    FForm->LoadBodyHtml(QStringLiteral("<p>Hallo Welt</p>"));
    FForm->Session().ClearDirty();
    // Runs the handler with the button as its own sender. It does not go through the button's
    // enabled state, which is therefore checked separately.
    auto click = [this](const char* AName) { FForm->RibbonButton(AName)->OnClick(FForm->RibbonButton(AName)); };
    for (const char* name : { "MessageBoldButton", "BoldButton", "MessageBulletButton", "BulletButton", "ClearFormattingButton" })
        EXPECT_TRUE(FForm->RibbonButton(name)->isEnabled()) << name;
    FForm->BodyHtmlEditor()->SelectAll();
    click("BoldButton");
    const QString bold = FForm->BodyHtmlEditor()->EditedHtml();
    // Three ways of writing bold are accepted, because the test is about the effect and not the
    // markup the editor chooses.
    EXPECT_TRUE(bold.contains("<b>") || bold.contains("<strong>") || bold.contains("font-weight")) << bold.toStdString();
    EXPECT_TRUE(FForm->Session().DraftDirty());
    // The second click on the same selection takes the bold away again.
    FForm->BodyHtmlEditor()->SelectAll();
    click("MessageBoldButton");
    const QString plainAgain = FForm->BodyHtmlEditor()->EditedHtml();
    EXPECT_FALSE(plainAgain.contains("<b>") || plainAgain.contains("<strong>")) << plainAgain.toStdString();
    FForm->BodyHtmlEditor()->SelectAll();
    click("MessageBulletButton");
    const QString listed = FForm->BodyHtmlEditor()->EditedHtml();
    EXPECT_TRUE(listed.contains("<ul")) << listed.toStdString();
    EXPECT_TRUE(listed.contains("Hallo Welt")) << listed.toStdString();
    FForm->BodyHtmlEditor()->SelectAll();
    click("BulletButton");
    EXPECT_FALSE(FForm->BodyHtmlEditor()->EditedHtml().contains("<ul")) << FForm->BodyHtmlEditor()->EditedHtml().toStdString();
    // Nested tags over part of the text let the clearing command prove itself on formatted and
    // unformatted words in one selection.
    FForm->LoadBodyHtml(QStringLiteral("<p><b><i>Hallo</i></b> Welt</p>"));
    FForm->BodyHtmlEditor()->SelectAll();
    click("ClearFormattingButton");
    const QString cleared = FForm->BodyHtmlEditor()->EditedHtml();
    // The editor sets the text back to normal inside the old tags.
    EXPECT_TRUE(cleared.contains(QRegularExpression("font-weight:normal;font-style:normal[^>]*>Hallo<"))) << cleared.toStdString();
    EXPECT_TRUE(cleared.contains(QRegularExpression("font-weight:normal[^>]*> Welt<"))) << cleared.toStdString();

    // A plain-text body has no formatting: the commands are off and do nothing.
    FForm->RibbonButton("PlainTextFormatButton")->Click();
    for (const char* name : { "MessageBoldButton", "BoldButton", "MessageBulletButton", "BulletButton", "ClearFormattingButton" })
        EXPECT_FALSE(FForm->RibbonButton(name)->isEnabled()) << name;
    const QString text = FForm->BodyEditor()->Text();
    // The command is called directly, since a disabled button would never get this far.
    // BodyFormatCommand itself has to refuse to run the function while the body is plain text.
    FForm->BodyFormatCommand([this] { FForm->BodyHtmlEditor()->ToggleSelectionBulletList(); });
    EXPECT_EQ(FForm->BodyEditor()->Text(), text);
    FForm->RibbonButton("HtmlFormatButton")->Click();
    EXPECT_TRUE(FForm->RibbonButton("BoldButton")->isEnabled());
    FForm->Session().ClearDirty();
    FForm->hide();
}

// Each inserted picture has two halves that must agree: an inline attachment with a content id,
// and an image in the body whose source is that id. If they differed, the recipient would see a
// broken image.
TEST_F(ComposeRecipientForm, PicturesGoInAtTheCaretAsInlineAttachments)
{
    FForm->BeginNew(GRecipientImap);
    ShowAndWait();
    const std::string folder = GFolder + "/pictures";
    std::filesystem::create_directories(folder);
    std::vector<std::string> pictures;
    // The names are chosen for their effects: the first has characters that need escaping in HTML
    // and an ending in capitals, the last has a different ending.
    for (const char* name : { "Plan <1>.PNG", "b.png", "c.gif" }) {
        QImage picture(24, 12, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        // The format is given explicitly, so the name has no say in how the file is written. The
        // file ending in .gif therefore holds PNG data as well.
        ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/" + name), "PNG"));
        pictures.push_back(folder + "/" + name);
    }
    FForm->LoadBodyHtml(QStringLiteral("<p>Vorher</p>"));
    FForm->Session().ClearDirty();
    ASSERT_TRUE(FForm->RibbonButton("PictureButton")->isEnabled());
    // Without a caret in the body there is no place for a picture.
    FForm->FChooseImageFiles = [&] { return pictures; };
    FForm->PictureButtonClick();
    // Files were chosen, yet no attachment may appear. One without an image in the body would
    // travel with the message unseen.
    EXPECT_TRUE(FForm->Session().Attachments().empty());
    // The caret goes behind "Vorher".
    QTest::mouseClick(FForm->BodyHtmlEditor()->Viewport()->Canvas(), Qt::LeftButton, {}, QPoint(300, 24));
    ASSERT_TRUE(FForm->BodyHtmlEditor()->CanInsertImage());
    FForm->FChooseImageFiles = [&] {
        std::vector<std::string> chosen = pictures;
        // A missing file goes in at the second place, so four are chosen and three can be read.
        // The ones after it must still be inserted.
        chosen.insert(chosen.begin() + 1, folder + "/fehlt.png");
        return chosen;
    };
    FForm->RibbonButton("PictureButton")->OnClick(FForm->RibbonButton("PictureButton"));
    // Three pictures give three inline attachments and three images; the strip shows none.
    ASSERT_EQ(FForm->Session().Attachments().size(), 3u);
    const QString html = FForm->BodyHtmlEditor()->EditedHtml();
    EXPECT_EQ(html.count("<img"), 3) << html.toStdString();
    for (const Domain::TMailAttachment& attachment : FForm->Session().Attachments()) {
        EXPECT_TRUE(attachment.IsInline) << attachment.FileName;
        EXPECT_FALSE(attachment.ContentId.empty()) << attachment.FileName;
        // The id is looked up in the body for each attachment, which ties every one of them to an
        // image.
        EXPECT_TRUE(html.contains(QString::fromStdString("src=\"cid:" + attachment.ContentId + "\""))) << html.toStdString();
    }
    EXPECT_EQ(FForm->Session().Attachments().front().ContentType, "image/png");
    // The alternative text comes from the file name, and its angle brackets must be escaped or
    // they would open a tag inside the attribute.
    EXPECT_TRUE(html.contains("alt=\"Plan &lt;1&gt;.PNG\"")) << html.toStdString();
    EXPECT_TRUE(html.contains("Vorher")) << html.toStdString();
    // The strip is for files the user attached. Inline pictures are already visible in the body,
    // so three of them do not bring it up.
    EXPECT_FALSE(FForm->findChild<QWidget*>(QStringLiteral("AttachmentsPanel"))->isVisible());
    EXPECT_TRUE(FForm->Session().DraftDirty());
    // Nothing chosen, or only a file that is gone: nothing changes.
    FForm->Session().ClearDirty();
    FForm->FChooseImageFiles = [&] { return std::vector<std::string> { folder + "/fehlt.png" }; };
    FForm->PictureButtonClick();
    EXPECT_EQ(FForm->Session().Attachments().size(), 3u);
    // Comparing with the text from before shows that no empty image was inserted for the missing
    // file.
    EXPECT_EQ(FForm->BodyHtmlEditor()->EditedHtml(), html);
    EXPECT_FALSE(FForm->Session().DraftDirty());
    // A plain-text message writes image markup lines with the content id.
    FForm->RibbonButton("PlainTextFormatButton")->Click();
    EXPECT_TRUE(FForm->RibbonButton("PictureButton")->isEnabled());
    FForm->FChooseImageFiles = [&] { return std::vector<std::string> { pictures[1] }; };
    FForm->PictureButtonClick();
    // The three earlier attachments survive the switch to plain text, and the new picture is the
    // fourth and last.
    ASSERT_EQ(FForm->Session().Attachments().size(), 4u);
    const QString text = FForm->BodyEditor()->Text();
    EXPECT_TRUE(text.contains(QString::fromStdString("cid:" + FForm->Session().Attachments().back().ContentId))) << text.toStdString();
    FForm->Session().ClearDirty();
    FForm->hide();
}

// The table menu depends on where the caret is, so the test takes it through four states: no
// caret, caret in ordinary text, caret in a table, and plain text. The table built in the third
// state is changed step by step, and the counts follow from one another.
TEST_F(ComposeRecipientForm, TheTableMenuInsertsThroughThePickerAndEditsTheTable)
{
    FForm->BeginNew(GRecipientImap);
    ShowAndWait();
    FForm->LoadBodyHtml(QStringLiteral("<p>Vorher</p>"));
    FForm->Session().ClearDirty();
    auto* button = FForm->RibbonButton("TableButton");
    auto* menu = FForm->TableMenu();
    auto* sizeMenu = FForm->TableSizeMenu();
    auto* picker = FForm->TableSizePicker();
    ASSERT_TRUE(menu != nullptr && sizeMenu != nullptr && picker != nullptr);
    ASSERT_TRUE(button->isEnabled());
    // A missing item is reported by name. An expectation is used because a fatal assertion cannot
    // stand in a function that returns a value.
    auto item = [this](const char* AName) {
        velRibbon::TVelRibbonButton* result = FForm->TableMenuItem(AName);
        EXPECT_NE(result, nullptr) << AName;
        return result;
    };
    // These commands need a table around the caret and are expected to be off without one.
    // InsertTableButton is left out because it needs only a caret.
    const char* const commands[] = { "InsertTableRowBeforeButton", "InsertTableRowAfterButton", "DeleteTableRowButton",
        "InsertTableColumnBeforeButton", "InsertTableColumnAfterButton", "DeleteTableColumnButton", "MergeTableCellsButton",
        "SplitTableCellButton", "NarrowTableColumnButton", "NormalTableColumnButton", "WideTableColumnButton" };
    // No caret in the body: the menu opens with nothing to do.
    button->ExecuteCommandFrom(button, true);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_FALSE(item("InsertTableButton")->isEnabled());
    EXPECT_FALSE(picker->isEnabled());
    for (const char* name : commands)
        EXPECT_FALSE(item(name)->isEnabled()) << name;
    menu->CloseMenu(true);
    // Behind "Vorher" a table fits; the row and column commands wait for a table.
    QTest::mouseClick(FForm->BodyHtmlEditor()->Viewport()->Canvas(), Qt::LeftButton, {}, QPoint(300, 24));
    button->ExecuteCommandFrom(button, true);
    ASSERT_TRUE(menu->isVisible());
    ASSERT_TRUE(item("InsertTableButton")->isEnabled());
    // Inserting is possible while the row command is not, which separates the two conditions.
    EXPECT_FALSE(item("InsertTableRowAfterButton")->isEnabled());
    item("InsertTableButton")->ExecuteCommandFrom(item("InsertTableButton"), true);
    ASSERT_TRUE(sizeMenu->isVisible());
    EXPECT_TRUE(picker->isVisible());
    // The first number is the columns and the second the rows. The counts after the insertion
    // confirm it: 3 rows and 4 * 3 = 12 cells.
    picker->SelectSize(4, 3);
    EXPECT_EQ(picker->SelectionText(), QStringLiteral("4 × 3 Tabelle"));
    ASSERT_TRUE(picker->ExecuteSize(4, 3));
    // Both menus close and the caret is in the new table.
    EXPECT_FALSE(sizeMenu->isVisible());
    EXPECT_FALSE(menu->isVisible());
    QString html = FForm->BodyHtmlEditor()->EditedHtml();
    EXPECT_EQ(html.count("<table"), 1) << html.toStdString();
    EXPECT_EQ(html.count("<tr"), 3) << html.toStdString();
    EXPECT_EQ(html.count("<td"), 12) << html.toStdString();
    EXPECT_TRUE(html.contains("Vorher")) << html.toStdString();
    EXPECT_TRUE(FForm->Session().DraftDirty());
    // In the table the row, column and width commands work.
    button->ExecuteCommandFrom(button, true);
    for (const char* name : { "InsertTableRowBeforeButton", "InsertTableRowAfterButton", "DeleteTableRowButton", "InsertTableColumnAfterButton",
             "DeleteTableColumnButton", "WideTableColumnButton" })
        EXPECT_TRUE(item(name)->isEnabled()) << name;
    // Three rows become four, which makes 16 cells. Click runs the item but is followed by an
    // explicit CloseMenu, since the closing is tested separately with the mouse.
    item("InsertTableRowAfterButton")->Click();
    menu->CloseMenu(true);
    html = FForm->BodyHtmlEditor()->EditedHtml();
    EXPECT_EQ(html.count("<tr"), 4) << html.toStdString();
    button->ExecuteCommandFrom(button, true);
    item("DeleteTableColumnButton")->Click();
    menu->CloseMenu(true);
    html = FForm->BodyHtmlEditor()->EditedHtml();
    // One column less leaves 4 rows of 3 cells. That is 12 again, the same number as at the start,
    // so the row count checked before is needed to tell the two tables apart.
    EXPECT_EQ(html.count("<td"), 12) << html.toStdString();
    // A click on an item runs it and closes the menu.
    button->ExecuteCommandFrom(button, true);
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(item("WideTableColumnButton"), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(menu->isVisible());
    html = FForm->BodyHtmlEditor()->EditedHtml();
    EXPECT_TRUE(html.contains("280px") || html.contains("width=\"280\"")) << html.toStdString();
    // A plain-text message has no table command; an open menu closes.
    button->ExecuteCommandFrom(button, true);
    ASSERT_TRUE(menu->isVisible());
    FForm->RibbonButton("PlainTextFormatButton")->Click();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(menu->isVisible());
    // The table button is off and can no longer open the menu, so the items are brought up to date
    // by a direct call before they are checked.
    FForm->UpdateTableCommands();
    EXPECT_FALSE(item("InsertTableButton")->isEnabled());
    for (const char* name : commands)
        EXPECT_FALSE(item(name)->isEnabled()) << name;
    FForm->Session().ClearDirty();
    FForm->hide();
}

// Follows a picture from the click that selects it, through the ribbon page that appears for it,
// to the dialog that changes its size.
TEST_F(ComposeRecipientForm, APictureSelectedShowsThePicturePageAndItsDialogResizesIt)
{
    CreateApplicationDialogs();
    FForm->BeginNew(GRecipientImap);
    ShowAndWait();
    // The picture is created in memory and placed in the body as a data address, so the test needs
    // neither a file nor an attachment.
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    FForm->LoadBodyHtml(QStringLiteral("<p><img alt=\"Bild\" width=\"80\" height=\"60\" src=\"data:image/png;base64,")
        + QString::fromLatin1(png.toBase64()) + QStringLiteral("\"></p><p>Text</p>"));
    auto* page = FForm->findChild<velRibbon::TVelRibbonPage*>(QStringLiteral("ImageToolsPage"));
    ASSERT_NE(page, nullptr);
    // The page must be hidden before the click, or its appearance afterwards would prove nothing.
    EXPECT_FALSE(page->TabVisible());
    QWidget* canvas = FForm->BodyHtmlEditor()->Viewport()->Canvas();
    // The click aims at the middle of the 80 by 60 picture, 40 and 30 px in from its corner, with
    // 16 px allowed on each axis for the space around the body.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(16 + 40, 16 + 30));
    ASSERT_TRUE(page->TabVisible());
    EXPECT_TRUE(FForm->RibbonButton("ImagePropertiesButton")->isEnabled());
    int seenWidth = 0;
    FForm->FExecDialog = [&](QDialog& ADialog) {
        auto& image = dynamic_cast<TVelImagePropertiesDialog&>(ADialog);
        seenWidth = image.WidthPx();
        // Only the width is typed. The height has to follow in proportion: 60 * 40 / 80 = 30,
        // which the last check looks for.
        image.WidthEdit()->setText(QStringLiteral("40"));
        image.SaveButtonClick();
        return image.result();
    };
    FForm->RibbonButton("ImagePropertiesButton")->OnClick(FForm->RibbonButton("ImagePropertiesButton"));
    EXPECT_EQ(seenWidth, 80);
    const QString html = FForm->BodyHtmlEditor()->EditedHtml();
    // The size may be written as an attribute or as a style, so both are accepted.
    EXPECT_TRUE(html.contains("width=\"40\"") || html.contains("width:40px")) << html.left(200).toStdString();
    EXPECT_TRUE(html.contains("height=\"30\"") || html.contains("height:30px")) << html.left(200).toStdString();
    FForm->Session().ClearDirty();
    FForm->hide();
    DestroyApplicationDialogs();
}

// The name check asks the scripted EWS server for the mail tips of an Exchange account.
class ComposeMailTipsEws : public ComposeRecipientForm {
protected:
    // Starts the server with a certificate made for this test. The order is fixed: certificate and
    // port first, then the process, then the wait for its port, and only after that the control
    // requests.
    void SetUp() override
    {
        ComposeRecipientForm::SetUp();
        namespace Peers = Velmora::Infrastructure::Testing;
        // A skip here leaves out the test body, but TearDown still runs. It must therefore cope
        // with a server that was never started.
        if (!Peers::ProgramExists("/usr/bin/python3"))
            GTEST_SKIP() << "python3 is not installed";
        FPki = std::make_unique<Peers::TTestPki>(FEwsFolder.Path());
        Peers::TCertificateRequest request;
        request.CommonName = "localhost";
        request.DnsNames = { "localhost" };
        request.IpAddresses = { "127.0.0.1" };
        const Peers::TTestIdentity identity = FPki->Issue("ews", request);
        // The test authority's certificate is placed in the folder that is passed to
        // SetTlsProgramFolder below, so that the client can verify the server.
        Peers::WriteFile(FEwsFolder.File("cacert.pem"), Peers::ReadFile(FPki->CaFile()));
        FEwsPort = Peers::FreeLoopbackPort();
        FEws = std::make_unique<Peers::TPeerProcess>(std::vector<std::string> { "/usr/bin/python3",
                                                         VELMORA_TEST_DATA_DIR "/../Infrastructure/peers/ews_server.py",
                                                         std::to_string(FEwsPort), identity.CertFile, identity.KeyFile },
            FEwsFolder.File("ews.log"));
        ASSERT_TRUE(FEws->WaitForPort(FEwsPort));
        Infrastructure::SetTlsProgramFolder(FEwsFolder.Path());
        EwsControl("/__reset", "{}");
        // The user and password must match what SeedExchange stores with the account, or the first
        // request would already be refused.
        EwsControl("/__config", R"({"auth":"basic","user":"anna","password":"geheim"})");
    }
    // The TLS folder is a setting outside this fixture, so it is reset for the tests that follow.
    // The server is stopped before the base class removes window and profile.
    void TearDown() override
    {
        Infrastructure::SetTlsProgramFolder({});
        FEws.reset();
        ComposeRecipientForm::TearDown();
    }
    std::string EwsBase() const { return "https://127.0.0.1:" + std::to_string(FEwsPort); }
    // Sends one JSON command to the server's control paths. The answer is not looked at, so a
    // command that failed shows up only in the checks that rely on it.
    void EwsControl(const std::string& APath, const std::string& ABody)
    {
        Infrastructure::THttpRequest request;
        request.Method = "POST";
        request.Url = EwsBase() + APath;
        request.Body = Infrastructure::THttpBody::FromBytes(ABody);
        Infrastructure::ExecuteHttpRequest(request);
    }
    // Creates the Exchange account after the window is already bound, and returns its id for
    // BeginNew. The address in the settings contains the port chosen in SetUp, so it can be called
    // only when the server is set up.
    Core::TEntityId SeedExchange()
    {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = "Anna";
        account.EmailAddress = "anna@example.test";
        account.Provider = "exchange";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.IncomingHost = EwsBase() + "/EWS/Exchange.asmx";
        settings.OutgoingHost = settings.IncomingHost;
        settings.IncomingUser = "anna";
        settings.OutgoingUser = "anna";
        // The key is built from the account's id, which keeps the credentials of different
        // accounts apart.
        settings.CredentialKey = "velmora-account:" + account.Id;
        {
            // Only a context that may create files makes the account's mailbox file.
            Infrastructure::TVelmoraContext creating(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
            creating.FAccountService->Save(account, settings, "geheim");
            creating.FAccountRepository->EnsureStandardFolders(account.Id);
        }
        // The window's session may have read the accounts before this one existed. Without
        // clearing its cache, BeginNew might not find the new account.
        FForm->Session().InvalidateAccountCache();
        return account.Id;
    }
    // Declared before the authority and the process, and so destroyed after them: both use files
    // in this folder.
    Velmora::Infrastructure::Testing::TTempFolder FEwsFolder;
    std::unique_ptr<Velmora::Infrastructure::Testing::TTestPki> FPki;
    std::unique_ptr<Velmora::Infrastructure::Testing::TPeerProcess> FEws;
    uint16_t FEwsPort = 0;
};

TEST_F(ComposeMailTipsEws, OneLinePerRecipientFromTheServerAndAFailureInTheStatusBar)
{
    const Core::TEntityId exchange = SeedExchange();
    // The reply covers a full mailbox, an outside recipient with an automatic reply, and a
    // recipient with an empty tip. The last one is the Cc address and must not add a line.
    EwsControl("/__mailbox", R"({"folders":[],"messages":[],"mailTips":{)"
                             R"("bert@example.test":"<t:MailboxFull>true</t:MailboxFull>",)"
                             R"("fremd@other.test":"<t:ExternalMemberCount>1</t:ExternalMemberCount><t:OutOfOffice><t:ReplyBody><t:Message>Bin im Urlaub.</t:Message></t:ReplyBody></t:OutOfOffice>",)"
                             R"("still@example.test":""}})");
    FForm->BeginNew(exchange);
    FForm->ToEdit()->SetText("Bert <bert@example.test>; fremd@other.test");
    FForm->CcEdit()->SetText("still@example.test");
    FForm->CheckNamesButtonClick();
    EXPECT_EQ(FForm->StatusText(), "Alle Namen wurden erfolgreich überprüft.");
    // The window is not shown, so the panel's own hidden flag is what tells whether it was
    // switched on.
    EXPECT_FALSE(FForm->MailTipsPanel()->isHidden());
    // The lines start with the addresses, although "Bert" was typed as a name: the server's tips
    // contain no display name to put there.
    EXPECT_EQ(FForm->MailTipsText()->text().toStdString(),
        "bert@example.test: Postfach ist voll\nfremd@other.test: externer Empfänger: Bin im Urlaub.");

    // The server refuses the sign-in: the status bar says why and the panel stays hidden.
    EwsControl("/__config", R"({"auth":"basic","user":"anna","password":"anders"})");
    FForm->CheckNamesButtonClick();
    EXPECT_TRUE(FForm->StatusText().startsWith("MailTips konnten nicht geladen werden: ")) << FForm->StatusText().toStdString();
    // The panel was open after the first check. It must close now, because the old tips would
    // otherwise look like the answer to the failed request.
    EXPECT_TRUE(FForm->MailTipsPanel()->isHidden());
    FForm->Session().ClearDirty();
}

// Pictures of the recipient popup, the mail tips, the address book, the picture and link
// dialogs and the signature dialog in German and English, for a person to look at.
TEST_F(ComposeRecipientForm, ScreenshotsOfTheRecipientDialogs)
{
    // The pictures are made only on request. Without the variable the test counts as skipped, not
    // as passed.
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    // The signature gives the signature dialog something to list for the account that is selected
    // further down.
    Domain::TMailSignature signature;
    signature.Id = Core::NewEntityId();
    signature.AccountId = GRecipientImap;
    signature.Name = "Dienstlich";
    signature.BodyHtml = "<p><b>Ines Berger</b><br>Vertrieb · Beispiel GmbH<br>Tel. +49 30 1234567</p>";
    signature.IsDefaultNew = true;
    FContext->FSignatureRepository->SaveSignature(signature);
    auto save = [&](QWidget& AWidget, const QString& AName, const char* ALanguage) {
        // Layout and painting wait in the event queue, so several rounds are processed before the
        // widget is captured.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        AWidget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + AName + QLatin1Char('-') + QString::fromLatin1(ALanguage) + QStringLiteral(".png"));
    };
    for (const char* language : { "de", "en" }) {
        // The language is set before the dialogs and the window are created, so their texts come
        // out in it. The loop ends by undoing both steps, and the next language starts from a
        // clean state.
        InitializeLocalization("Languages", language);
        CreateApplicationDialogs();
        {
            // A window of its own is used, because FForm was built in SetUp under the default
            // language. The block destroys it before the shared dialogs go.
            TVelComposeForm form;
            form.FRestorePlacementOnShow = false;
            form.Bind(FContext.get());
            form.BeginNew(GRecipientImap);
            form.resize(1120, 820);
            form.show();
            ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&form));
            form.ToEdit()->SetText("Eva Berg <eva@example.test>");
            form.SubjectEdit()->setText(QStringLiteral("Angebot"));
            // The tips are written straight into the panel, since this IMAP account has no server
            // to supply them.
            form.MailTipsText()->setText(QStringLiteral("Eva Berg: ") + LocalizedQText("compose.mailTips.external", "externer Empfänger")
                + QStringLiteral(": Bin bis Montag im Urlaub."));
            form.MailTipsPanel()->show();
            // Focus and typing come last, so that the suggestion popup is open when the picture is
            // taken.
            form.ToEdit()->Editor()->setFocus();
            QTest::keyClicks(form.ToEdit()->Editor(), "ann");
            ASSERT_TRUE(form.RecipientSuggestionPopup()->isVisible());
            save(form, QStringLiteral("compose-suggestions"), language);
            form.Session().ClearDirty();
            form.hide();
        }
        auto* book = SharedDialogAs<TVelAddressBookDialog>("TVelAddressBookDialog");
        book->Bind(FContext->FContactRepository, nullptr);
        book->BeginSelect("eva@example.test", "", "");
        book->show();
        book->resize(900, 620);
        save(*book, QStringLiteral("address-book"), language);
        book->hide();
        auto* image = SharedDialogAs<TVelImagePropertiesDialog>("TVelImagePropertiesDialog");
        auto layout = ::velRichEditor::TVelEditorObjectLayout::CreateDefault(::velRichEditor::TVelEditorObjectKind::veokImage);
        image->BeginEdit(QStringLiteral("cid:logo@velmora"), QStringLiteral("Firmenlogo"), 600, 400, true, true, layout);
        image->show();
        save(*image, QStringLiteral("image-properties"), language);
        image->hide();
        auto* link = SharedDialogAs<TVelLinkPropertiesDialog>("TVelLinkPropertiesDialog");
        link->BeginEdit(QStringLiteral("https://"), QString(), false, false);
        link->show();
        save(*link, QStringLiteral("link-new"), language);
        // The dialog is filled again while it is open, which gives the second picture: an existing
        // link with a title that can be removed.
        link->BeginEdit(QStringLiteral("https://example.test/angebot"), QStringLiteral("Angebot ansehen"), true, true);
        save(*link, QStringLiteral("link-existing"), language);
        link->hide();
        auto* signatures = SharedDialogAs<TVelSignatureDialog>("TVelSignatureDialog");
        signatures->Bind(FContext.get());
        signatures->SelectAccount(GRecipientImap);
        for (bool insert : { false, true }) {
            // The mode is set before PrepareShow, so that the dialog is prepared for inserting or
            // for managing before it appears.
            signatures->SetInsertMode(insert);
            signatures->PrepareShow();
            signatures->show();
            signatures->resize(1000, 680);
            save(*signatures, insert ? QStringLiteral("signature-insert") : QStringLiteral("signature-manage"), language);
            signatures->hide();
        }
        DestroyApplicationDialogs();
        FinalizeLocalization();
    }
}

}
