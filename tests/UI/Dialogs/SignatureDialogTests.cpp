// The signature dialog on a temporary profile: which accounts it lists, the defaults of
// the first signature and of "(Keine Signatur)", plain-text signatures, insert mode,
// pictures as data addresses, the spacing list's ends; and the compose window's
// "Signatur" road into the stored draft.

#include "../Shell/ShellStoreFixture.h"

#include "Application/Contracts.h"
#include "Core/Base64.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Dialogs/SignatureDialog.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QBuffer>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QImage>
#include <QtWidgets/QMenu>
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <fstream>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;

namespace {

TEST(SignatureDialogRoutines, SpacingTextAndPictureTypes)
{
    // The three list positions lie 0.1 apart per entry: index 0 gives 0.5, index 5 gives 1.0 and
    // index 10 gives 1.5. An index of -1, a combo without a selection, falls back to normal
    // spacing.
    EXPECT_FLOAT_EQ(SignatureLineSpacingOf(0), 0.5F);
    EXPECT_FLOAT_EQ(SignatureLineSpacingOf(5), 1.0F);
    EXPECT_FLOAT_EQ(SignatureLineSpacingOf(10), 1.5F);
    EXPECT_FLOAT_EQ(SignatureLineSpacingOf(-1), 1.0F);
    // The text contains all three kinds of line end. Each gives one break, so "\r\n" must not be
    // counted as two, and the markup characters are escaped while the breaks stay real tags.
    EXPECT_EQ(SignatureTextAsHtml("Gruß\r\nEva & <Team>\nZeile\rEnde"), "<p>Gruß<br>Eva &amp; &lt;Team&gt;<br>Zeile<br>Ende</p>");
    // Only the part after the last dot decides, in any case: "c.JPeG" is a JPEG, "g.png.txt" is
    // refused, and "png" without a dot has no ending at all. An empty type means the file cannot
    // be used.
    const std::vector<std::pair<std::string, std::string>> types {
        { "a.png", "image/png" }, { "B.PNG", "image/png" }, { "c.JPeG", "image/jpeg" }, { "d.jpg", "image/jpeg" },
        { "e.gif", "image/gif" }, { "f.bmp", "" }, { "png", "" }, { "g.png.txt", "" },
    };
    for (const auto& [file, type] : types)
        EXPECT_EQ(SignatureImageMediaType(file), type) << file;
}

// Only the two local accounts of the fixture.
class SignatureDialogWithoutAccounts : public TShellStoreTest {};

// Runs on the plain store fixture without the seeded mail accounts, so the dialog has nothing to
// list: no account is selected, a new signature cannot be started, and saving is refused with a
// hint.
TEST_F(SignatureDialogWithoutAccounts, LocalAccountsAreNeverListed)
{
    TVelSignatureDialog dialog;
    dialog.Bind(FContext.get());
    dialog.PrepareShow();
    EXPECT_TRUE(dialog.Accounts().empty());
    EXPECT_EQ(dialog.AccountCombo()->currentIndex(), -1);
    EXPECT_FALSE(dialog.NewButton()->isEnabled());
    EXPECT_FALSE(dialog.SaveCurrentSignature());
    EXPECT_EQ(dialog.StatusLabel()->text(), "Bitte zuerst ein E-Mail-Konto einrichten.");
}

// Both ids are filled once in SetUpTestSuite and then shared by the tests of the suite, which
// treat them as read-only.
Core::TEntityId GSignatureAccount;
Core::TEntityId GSignatureSecond;

// Stores an enabled IMAP account and returns its new id. The account is saved before its standard
// folders are created, because those are requested by that id.
Core::TEntityId SeedSignatureAccount(Infrastructure::TVelmoraContext& AContext, const std::string& AName, const std::string& AAddress)
{
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = AName;
    account.EmailAddress = AAddress;
    account.Provider = "imap";
    account.IsEnabled = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    AContext.FAccountRepository->SaveAccount(account, settings);
    AContext.FAccountRepository->EnsureStandardFolders(account.Id);
    return account.Id;
}

// Seeds two mail accounts once for the suite and gives each test a new dialog bound to the
// fixture's context. Tests act through the dialog and check through the repository, so they see
// what was really stored.
class SignatureDialogStore : public TShellStoreTest {
protected:
    static void SetUpTestSuite()
    {
        // The base has to prepare the store first, since the accounts are written into its
        // DatabaseFile. The context used for seeding is local and closed when this function
        // returns.
        TShellStoreTest::SetUpTestSuite();
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        GSignatureAccount = SeedSignatureAccount(context, "Ines", "ines@example.test");
        GSignatureSecond = SeedSignatureAccount(context, "Zweit", "zweit@example.test");
    }
    void SetUp() override
    {
        // Must come first: the clean-up and the dialog below both use FContext.
        TShellStoreTest::SetUp();
        // The expected texts are the German design texts, whatever language an earlier
        // case of the process left behind.
        FinalizeLocalization();
        // Each case starts from accounts without signatures, whatever an earlier case stored.
        for (const Core::TEntityId& account : {GSignatureAccount, GSignatureSecond})
            for (const Domain::TMailSignature& signature : FContext->FSignatureRepository->GetSignatures(account))
                FContext->FSignatureRepository->DeleteSignature(signature.Id);
        FDialog = std::make_unique<TVelSignatureDialog>();
        FDialog->Bind(FContext.get());
    }
    void TearDown() override
    {
        // The dialog was given a plain pointer to the context, so it has to go before the base
        // tears the fixture down.
        FDialog.reset();
        TShellStoreTest::TearDown();
    }
    std::vector<Domain::TMailSignature> Stored(const Core::TEntityId& AAccount)
    {
        return FContext->FSignatureRepository->GetSignatures(AAccount);
    }
    // Reads the signatures again on each call and returns the first with that name, or null. The
    // pointer leads into FStoredCopy, which the next call replaces, so a result must be used up
    // before asking for another one.
    const Domain::TMailSignature* StoredNamed(const Core::TEntityId& AAccount, const std::string& AName)
    {
        FStoredCopy = Stored(AAccount);
        for (const auto& each : FStoredCopy)
            if (each.Name == AName)
                return &each;
        return nullptr;
    }
    // Creates and saves a signature the way a user would. AText is placed into the markup
    // unescaped, so it must not contain special characters. A failed ASSERT here ends this helper
    // only; the calling test goes on.
    void NewSignature(const std::string& AName, const std::string& AText)
    {
        FDialog->StartNewSignature();
        FDialog->NameEdit()->setText(QString::fromStdString(AName));
        FDialog->Editor()->LoadHtmlDocument(QString::fromStdString("<p>" + AText + "</p>"));
        ASSERT_TRUE(FDialog->SaveCurrentSignature()) << FDialog->StatusLabel()->text().toStdString();
    }
    std::unique_ptr<TVelSignatureDialog> FDialog;
    std::vector<Domain::TMailSignature> FStoredCopy;
};

TEST_F(SignatureDialogStore, TheFirstSignatureIsBothDefaultsAndNoneClearsThem)
{
    // The account is chosen before PrepareShow, which then opens with it although a second account
    // exists.
    FDialog->SelectAccount(GSignatureAccount);
    FDialog->PrepareShow();
    ASSERT_EQ(FDialog->Accounts().size(), 2u);
    EXPECT_EQ(FDialog->AccountCombo()->currentText(), "Ines <ines@example.test>");
    EXPECT_FALSE(FDialog->EditorEnabled());
    // Nothing is selected after opening, so there is no signature to save: the editor is disabled
    // and saving returns false with a hint.
    EXPECT_FALSE(FDialog->SaveCurrentSignature());
    EXPECT_EQ(FDialog->StatusLabel()->text(), "Bitte zuerst eine Signatur auswählen oder neu anlegen.");
    FDialog->StartNewSignature();
    // A name of blanks counts as missing.
    FDialog->NameEdit()->setText("   ");
    EXPECT_FALSE(FDialog->SaveCurrentSignature());
    EXPECT_EQ(FDialog->StatusLabel()->text(), "Bitte einen Namen für die Signatur eingeben.");

    // Starts again from a new signature, so the nameless one above is never stored and "Dienst" is
    // the account's first.
    NewSignature("Dienst", "Mit Grüßen, Ines");
    EXPECT_EQ(FDialog->StatusLabel()->text(), "Signatur gespeichert.");
    // All uses of this pointer come before the next StoredNamed call, which would make it invalid.
    const Domain::TMailSignature* first = StoredNamed(GSignatureAccount, "Dienst");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsDefaultNew);
    EXPECT_TRUE(first->IsDefaultReply);
    EXPECT_NE(first->BodyText.find("Mit Grüßen, Ines"), std::string::npos);
    EXPECT_EQ(FDialog->DefaultNewCombo()->currentText(), "Dienst");

    // The next one is no default; the combos are written with every save.
    NewSignature("Privat", "Eva");
    EXPECT_FALSE(StoredNamed(GSignatureAccount, "Privat")->IsDefaultNew);
    EXPECT_TRUE(StoredNamed(GSignatureAccount, "Dienst")->IsDefaultNew);
    // Entry 0 is the "no signature" choice. Changing the combo stores nothing yet; the following
    // save takes the default for new mail away from every signature of the account.
    FDialog->DefaultNewCombo()->setCurrentIndex(0);
    EXPECT_EQ(FDialog->DefaultNewCombo()->currentText(), "(Keine Signatur)");
    ASSERT_TRUE(FDialog->SaveCurrentSignature());
    for (const auto& each : Stored(GSignatureAccount))
        EXPECT_FALSE(each.IsDefaultNew) << each.Name;
    // The reply default has its own combo and must survive the change to the other one.
    EXPECT_TRUE(StoredNamed(GSignatureAccount, "Dienst")->IsDefaultReply);
    // The other account's list stays apart.
    EXPECT_TRUE(Stored(GSignatureSecond).empty());

    // Rename through the prompt, delete without a question.
    FDialog->FPromptText = [](const std::string&, const std::string&, std::string& AValue, bool) {
        AValue = "  Umbenannt ";
        return true;
    };
    FDialog->RenameSignatureButtonClick();
    EXPECT_NE(StoredNamed(GSignatureAccount, "Umbenannt"), nullptr);
    FDialog->DeleteSignatureButtonClick();
    EXPECT_EQ(FDialog->StatusLabel()->text(), "Signatur gelöscht.");
    // Two signatures were stored, so one remains.
    EXPECT_EQ(Stored(GSignatureAccount).size(), 1u);
}

TEST_F(SignatureDialogStore, PlainTextSignatureInsertModeAndSpacing)
{
    // Only BodyText is set, so the editor content has to be derived from the plain text.
    Domain::TMailSignature plain;
    plain.Id = Core::NewEntityId();
    plain.AccountId = GSignatureSecond;
    plain.Name = "Nur Text";
    plain.BodyText = "Eva <eva@x> & Team\r\nZweite Zeile";
    FContext->FSignatureRepository->SaveSignature(plain);

    FDialog->SetInsertMode(true);
    FDialog->SelectAccount(GSignatureSecond);
    FDialog->PrepareShow();
    // isHidden is asked instead of isVisible, because the dialog has not been shown and none of
    // its children would count as visible.
    EXPECT_FALSE(FDialog->InsertButton()->isHidden());
    EXPECT_TRUE(FDialog->OkButton()->isHidden());
    ASSERT_EQ(FDialog->SignatureList()->count(), 1);
    const QString html = FDialog->Editor()->EditedHtml();
    // The line end becomes a break inside a single paragraph, and the angle brackets and the
    // ampersand arrive escaped.
    EXPECT_TRUE(html.contains("&lt;eva@x&gt; &amp; Team<br")) << html.toStdString();
    EXPECT_EQ(html.count("<p"), 1) << html.toStdString();

    // Insert returns the stored signature.
    FDialog->InsertButtonClick();
    // No modal loop is running; the handler sets the dialog's result, which can be read directly.
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(FDialog->SelectedSignature().Id, plain.Id);
    EXPECT_EQ(FDialog->SelectedSignature().BodyText, plain.BodyText);

    // A new named one is saved first and becomes the result.
    FDialog->PrepareShow();
    // Preparing the dialog again clears the signature returned last time, so a stale one cannot be
    // taken for a new choice.
    EXPECT_TRUE(FDialog->SelectedSignature().Id.empty());
    FDialog->StartNewSignature();
    FDialog->NameEdit()->setText("Neu getippt");
    // There is no explicit save before this call: Insert stores the new signature itself, as the
    // repository lookup below confirms.
    FDialog->InsertButtonClick();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(FDialog->SelectedSignature().Name, "Neu getippt");
    EXPECT_NE(StoredNamed(GSignatureSecond, "Neu getippt"), nullptr);

    // The spacing list stops at 0,5 and 1,5.
    FDialog->PrepareShow();
    FDialog->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FDialog.get()));
    // Finds the row by its text, so the test does not depend on how the list is sorted.
    for (int row = 0; row < FDialog->SignatureList()->count(); ++row)
        if (FDialog->SignatureList()->item(row)->text() == "Nur Text")
            FDialog->SignatureList()->setCurrentRow(row);
    ASSERT_TRUE(FDialog->EditorEnabled());
    EXPECT_EQ(FDialog->LineSpacingCombo()->currentText(), "Normal");
    FDialog->Editor()->SelectAll();
    // "Normal" is entry 5 of the spacing list, so five steps down end exactly at entry 0, "0,5".
    // The single step after that must change nothing.
    for (int i = 0; i < 5; ++i)
        FDialog->SpacingStep(-1);
    EXPECT_EQ(FDialog->LineSpacingCombo()->currentText(), "0,5");
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), "Der Zeilenabstand 0,5 wurde auf die gesamte Auswahl angewendet.");
    FDialog->SpacingStep(-1);
    EXPECT_EQ(FDialog->LineSpacingCombo()->currentText(), "0,5");
    // Ten steps lead from 0,5 to 1,5; the four beyond that check the upper end.
    for (int i = 0; i < 14; ++i)
        FDialog->SpacingStep(1);
    EXPECT_EQ(FDialog->LineSpacingCombo()->currentText(), "1,5");
    EXPECT_TRUE(FDialog->Editor()->EditedHtml().contains("line-height")) << FDialog->Editor()->EditedHtml().toStdString();
    FDialog->hide();
}

TEST_F(SignatureDialogStore, PicturesAreEmbeddedAsDataAddresses)
{
    const std::string folder = Velmora::UI::ShellTesting::MakeTempFolder("sigimages");
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // The ending is in capitals, so the file is accepted only if its case is ignored.
    ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/Logo.PNG"), "PNG"));
    std::ofstream(folder + "/bild.bmp") << "BM";
    FDialog->SelectAccount(GSignatureAccount);
    FDialog->PrepareShow();
    FDialog->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FDialog.get()));
    FDialog->StartNewSignature();
    FDialog->NameEdit()->setText("Mit Logo");
    FDialog->Editor()->LoadHtmlDocument(QStringLiteral("<p>Logo</p>"));
    // The chooser below captures this variable by reference, so assigning another path later
    // changes what the next click picks.
    std::string chosen = folder + "/bild.bmp";
    FDialog->FChooseImageFile = [&] { return chosen; };
    FDialog->ImageButtonClick();
    EXPECT_EQ(FDialog->StatusLabel()->text(), "Bitte eine PNG-, JPEG- oder GIF-Datei auswählen.");
    chosen = folder + "/Logo.PNG";
    FDialog->ImageButtonClick();
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), "Bild eingefügt. Anklicken, frei ziehen oder an den Griffen skalieren.");
    const QString html = FDialog->Editor()->EditedHtml();
    EXPECT_TRUE(html.contains("src=\"data:image/png;base64,")) << html.left(300).toStdString();
    // The alternative text is the file name without its ending: "Logo.PNG" gives "Logo".
    EXPECT_TRUE(html.contains("alt=\"Logo\"")) << html.left(300).toStdString();
    ASSERT_TRUE(FDialog->SaveCurrentSignature());
    // The picture travels inside the stored HTML, so the signature does not depend on the file in
    // the temporary folder.
    EXPECT_NE(StoredNamed(GSignatureAccount, "Mit Logo")->BodyHtml.find("data:image/png;base64,"), std::string::npos);
    FDialog->hide();
    std::filesystem::remove_all(folder);
}

TEST_F(SignatureDialogStore, ComposeSignatureGoesIntoTheStoredDraftWithItsPicture)
{
    QImage picture(5, 5, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    {
        // The picture is encoded in memory; the block closes the buffer before the bytes are read.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    Domain::TMailSignature signature;
    signature.Id = Core::NewEntityId();
    signature.AccountId = GSignatureAccount;
    signature.Name = "Bildgruss";
    signature.BodyHtml = "<p>Viele Grüße<br><img alt=\"Logo\" src=\"data:image/png;base64,"
        + Core::Base64Encode(std::string_view(png.constData(), static_cast<size_t>(png.size()))) + "\"></p>";
    signature.BodyText = "Viele Grüße";
    FContext->FSignatureRepository->SaveSignature(signature);

    CreateApplicationDialogs();
    auto* form = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(form, nullptr);
    form->FRestorePlacementOnShow = false;
    form->Bind(FContext.get());
    form->BeginNew(GSignatureAccount);
    form->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(form));
    // Replaces running the dialog modally: the compose window hands over the dialog it has
    // prepared, and the returned result is what it acts on. The reference cast throws if it is
    // some other dialog.
    form->FExecDialog = [&](QDialog& ADialog) {
        auto& dialog = dynamic_cast<TVelSignatureDialog&>(ADialog);
        EXPECT_TRUE(dialog.InsertMode());
        // The compose window passes its sender's account on, so that account's signatures are
        // listed without a further choice.
        EXPECT_EQ(dialog.AccountCombo()->currentText(), "Ines <ines@example.test>");
        for (int row = 0; row < dialog.SignatureList()->count(); ++row)
            if (dialog.SignatureList()->item(row)->text() == "Bildgruss")
                dialog.SignatureList()->setCurrentRow(row);
        dialog.InsertButtonClick();
        return dialog.result();
    };
    // Calls the ribbon button's handler directly, with the button itself as the sender.
    form->RibbonButton("SignatureButton")->OnClick(form->RibbonButton("SignatureButton"));
    form->SubjectEdit()->setText("Mit Signatur");
    ASSERT_TRUE(form->StoreDraft("Entwurf gespeichert"));
    Domain::TMailMessage stored;
    // Reads the draft back from the repository, so the checks below concern what was stored, not
    // what the editor shows.
    ASSERT_TRUE(FContext->FMailRepository->TryGetMessage(form->Session().Message().Id, stored));
    EXPECT_NE(stored.BodyHtml.find("data-velmora-signature=\"1\""), std::string::npos) << stored.BodyHtml;
    EXPECT_NE(stored.BodyHtml.find("Viele Grüße"), std::string::npos);
    // Storing turns the embedded data address into a "cid:" reference. The picture becomes an
    // inline attachment, and its ContentId must be the one named in the HTML, or the reference
    // would lead nowhere.
    EXPECT_NE(stored.BodyHtml.find("cid:"), std::string::npos) << stored.BodyHtml;
    const auto attachments = FContext->FMailRepository->GetAttachments(stored.Id);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_TRUE(attachments[0].IsInline);
    EXPECT_EQ(attachments[0].ContentType, "image/png");
    EXPECT_NE(stored.BodyHtml.find("cid:" + attachments[0].ContentId), std::string::npos);
    // The form is a shared one, so it is left without pending changes and without this test's
    // context before the shared dialogs are destroyed.
    form->Session().ClearDirty();
    form->hide();
    form->Unbind();
    DestroyApplicationDialogs();
}


// The File view's "Signaturen verwalten" opens the shared dialog to edit signatures, even
// after a compose window used it to insert one; OK is reported, Cancel is not.
TEST_F(SignatureDialogStore, TheFileViewManagesSignaturesInTheSharedDialog)
{
    CreateApplicationDialogs();
    auto* dialog = SharedDialogAs<TVelSignatureDialog>("TVelSignatureDialog");
    ASSERT_NE(dialog, nullptr);
    // Puts the shared dialog into the state a compose window leaves behind; opening it from the
    // File view has to reset this.
    dialog->SetInsertMode(true);
    {
        // The block ends the main form's life before the shared dialogs it uses are destroyed.
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        // With both timers stopped, no timed work can change the status text that is compared
        // below.
        form.SyncTimer->stop();
        form.AccountSetupTimer->stop();
        // Captured by reference, so one handler serves both clicks: the first cancels, the second
        // creates a signature and confirms.
        bool accept = false;
        form.FOpenModal = [&](QDialog* AShown) {
            EXPECT_EQ(AShown, dialog);
            EXPECT_TRUE(dialog->IsBound());
            EXPECT_FALSE(dialog->InsertMode());
            EXPECT_GT(dialog->AccountCombo()->count(), 0);
            if (!accept) {
                dialog->CancelButton()->click();
                return dialog->result();
            }
            dialog->StartNewSignature();
            dialog->NameEdit()->setText(QStringLiteral("Verwaltet"));
            dialog->Editor()->LoadHtmlDocument(QStringLiteral("<p>Gruß aus der Verwaltung</p>"));
            // The new signature is not saved separately; OK has to store it, which the search
            // through the accounts then proves.
            dialog->OkButtonClick();
            return dialog->result();
        };
        auto* button = form.findChild<QPushButton*>(QStringLiteral("BackstageSignaturesButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QStringLiteral("Signaturen verwalten"));
        const QString before = form.StatusText();
        button->click();
        // A cancelled dialog must leave the status text alone.
        EXPECT_EQ(form.StatusText(), before) << "cancelled";
        accept = true;
        button->click();
        EXPECT_EQ(form.StatusText().toStdString(), "Signaturen wurden aktualisiert.");
        bool saved = false;
        // The test does not fix which account the dialog preselects, so it looks for the signature
        // in all of them.
        for (const auto& account : FContext->FAccountRepository->GetAccounts())
            saved = saved || StoredNamed(account.Id, "Verwaltet") != nullptr;
        EXPECT_TRUE(saved);
        form.FShutdownReadyToClose = true;
    }
    DestroyApplicationDialogs();
    FinalizeLocalization();
    FinalizeWindowSettings();
}

}

// A right click in the signature editor opens its context menu: each item enabled by what
// the editor can do, the picture's properties only with a selected picture; an item runs
// its command on the editor.
TEST_F(SignatureDialogStore, TheEditorsContextMenuFollowsWhatTheEditorCanDo)
{
    FDialog->show();
    FDialog->StartNewSignature();
    FDialog->NameEdit()->setText(QStringLiteral("Kontext"));
    FDialog->Editor()->LoadHtmlDocument(QStringLiteral("<p>Mit freundlichen Grüßen</p>"));
    // The canvas inside the viewport is the widget that receives the mouse events, so the event is
    // sent there and not to the editor.
    QWidget* canvas = FDialog->Editor()->Viewport()->Canvas();
    ASSERT_NE(canvas, nullptr);
    // A context menu event carries the position twice, relative to the widget and on the screen;
    // the second has to be mapped from the first.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), canvas->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(canvas, &event);
    QMenu* menu = FDialog->ContextMenu();
    ASSERT_NE(menu, nullptr);
    // Lets the event loop run until the menu is on the screen, since it need not be open when
    // sendEvent returns.
    ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
    const auto item = [&](const char* AName) {
        QAction* action = FDialog->ContextItem(AName);
        EXPECT_NE(action, nullptr) << AName;
        return action;
    };
    EXPECT_EQ(item("SignatureUndoContextItem")->text(), QStringLiteral("Rückgängig"));
    EXPECT_EQ(item("SignaturePastePlainTextContextItem")->text(), QStringLiteral("Nur Text einfügen"));
    // A freshly loaded document has nothing to undo and no selection, so Undo, Cut and Delete are
    // off, while Select all and Bold need neither.
    EXPECT_FALSE(item("SignatureUndoContextItem")->isEnabled());
    EXPECT_FALSE(item("SignatureCutContextItem")->isEnabled());
    EXPECT_FALSE(item("SignatureDeleteContextItem")->isEnabled());
    EXPECT_TRUE(item("SignatureSelectAllContextItem")->isEnabled());
    EXPECT_TRUE(item("SignatureBoldContextItem")->isEnabled());
    EXPECT_FALSE(item("SignatureImagePropertiesContextItem")->isVisible());
    menu->hide();

    // Select all from the menu, then the clipboard items follow the selection.
    item("SignatureSelectAllContextItem")->trigger();
    // The menu is closed and not opened again, so the item states have to be recomputed by hand
    // after the selection changed.
    FDialog->UpdateContextMenu();
    EXPECT_TRUE(item("SignatureCutContextItem")->isEnabled());
    EXPECT_TRUE(item("SignatureCopyContextItem")->isEnabled());
    EXPECT_TRUE(item("SignatureDeleteContextItem")->isEnabled());
    // Formatting the selection is the first edit since loading, which is why Undo becomes
    // available afterwards.
    item("SignatureBoldContextItem")->trigger();
    EXPECT_NE(FDialog->Editor()->EditedHtml().indexOf(QStringLiteral("bold")), -1) << FDialog->Editor()->EditedHtml().toStdString();
    FDialog->UpdateContextMenu();
    EXPECT_TRUE(item("SignatureUndoContextItem")->isEnabled());

    // With a picture selected the properties item shows.
    FDialog->Editor()->LoadHtmlDocument(QStringLiteral("<p>a<img src=\"data:image/png;base64,iVBORw0KGgo=\" width=\"10\" height=\"10\">b</p>"));
    // Selecting everything includes the picture; the properties item is then looked at if the
    // editor reports a selected image.
    FDialog->Editor()->SelectAll();
    ::velRichEditor::TVelHtmlImageProperties image;
    HtmlViewer::TRectF bounds;
    if (FDialog->Editor()->TryGetSelectedImage(image, bounds)) {
        FDialog->UpdateContextMenu();
        EXPECT_TRUE(item("SignatureImagePropertiesContextItem")->isVisible());
    }
}
