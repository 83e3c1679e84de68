// The writing template dialog on a temporary profile: the default offered to the first
// template of an account and kind, one default per kind, plain-text templates, the two
// kinds, the name check; and the compose window's AutoText with quick parts and stationery.

#include "../Shell/ShellStoreFixture.h"

#include "Application/Contracts.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Dialogs/WritingTemplateDialog.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;

namespace {

// Saves an enabled IMAP account with its settings and standard folders and returns the new id. The
// settings carry the same id as the account, and the account is saved before the folders are
// requested for it.
Core::TEntityId WritingTemplateAccount(Infrastructure::TVelmoraContext& AContext, const std::string& AName, const std::string& AAddress)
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

// The two accounts are made once for the whole suite and shared through static ids, while their
// templates are emptied before each case. A case may therefore store and delete templates freely,
// but must leave the accounts themselves alone.
class WritingTemplateStore : public TShellStoreTest {
protected:
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        // This context lives only until the end of the function; the cases work through FContext,
        // and just the two ids outlast it.
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        GTemplateFirst = WritingTemplateAccount(context, "Ines", "ines@example.test");
        GTemplateSecond = WritingTemplateAccount(context, "Firma", "ich@firma.test");
    }
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        // The expected texts are the German design texts, whatever language an earlier
        // case of the process left behind.
        FinalizeLocalization();
        // Each case starts from accounts without templates, whatever an earlier case stored.
        for (const Core::TEntityId& account : {GTemplateFirst, GTemplateSecond})
            FContext->FWritingTemplateRepository->ReplaceTemplates(account, {});
    }
    // Writes straight to the repository, past the dialog, so neither its name check nor its
    // clearing of other defaults takes part. Call it before the dialog loads its list.
    Domain::TWritingTemplate Stored(const Core::TEntityId& AAccount, Domain::TWritingTemplateKind AKind, const std::string& AName,
        const std::string& AHtml, const std::string& AText, bool ADefault, int32_t AOrder)
    {
        Domain::TWritingTemplate record;
        record.Id = Core::NewEntityId();
        record.AccountId = AAccount;
        record.Kind = AKind;
        record.Name = AName;
        record.BodyHtml = AHtml;
        record.BodyText = AText;
        record.IsDefault = ADefault;
        record.SortOrder = AOrder;
        FContext->FWritingTemplateRepository->SaveTemplate(record);
        return record;
    }
    // Gives the names in the order shown, so a comparison also checks the sorting.
    static QStringList ListNames(const TVelWritingTemplateDialog& ADialog)
    {
        QStringList names;
        for (int i = 0; i < ADialog.TemplateList()->count(); ++i)
            names << ADialog.TemplateList()->item(i)->text();
        return names;
    }
    static inline Core::TEntityId GTemplateFirst;
    static inline Core::TEntityId GTemplateSecond;
};

TEST_F(WritingTemplateStore, TheFirstTemplateIsOfferedAsDefaultAndSavingADefaultClearsTheOthers)
{
    TVelWritingTemplateDialog dialog;
    dialog.Bind(FContext.get());
    // The second account is chosen on purpose: a dialog that ignored the call and stayed on its
    // first entry would fail the check of the current text.
    dialog.SelectAccount(GTemplateSecond);
    dialog.PrepareShow();
    // The two local accounts of the profile are not listed.
    ASSERT_EQ(dialog.AccountCombo()->count(), 2);
    EXPECT_EQ(dialog.AccountCombo()->currentText(), QStringLiteral("Firma <ich@firma.test>"));
    EXPECT_TRUE(dialog.NewButton()->isEnabled());
    // This account has no quick part yet, so the empty draft comes with the default box ticked.
    // Use stays disabled at this point.
    EXPECT_TRUE(dialog.DefaultCheck()->isChecked());
    EXPECT_FALSE(dialog.UseButton()->isEnabled());
    EXPECT_EQ(dialog.EditorHintLabel()->text(), QStringLiteral("Der Textbaustein wird an der Cursorposition eingefügt."));
    // The blanks around the name are there to be cut off: the saved name is Gruß alone.
    dialog.NameEdit()->setText(QStringLiteral("  Gruß  "));
    ASSERT_TRUE(dialog.SaveCurrentTemplate());
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("Vorlage gespeichert."));
    EXPECT_FALSE(dialog.StatusIsError());
    EXPECT_EQ(dialog.SelectedTemplate().Name, "Gruß");
    EXPECT_TRUE(dialog.SelectedTemplate().IsDefault);
    EXPECT_EQ(dialog.SelectedTemplate().SortOrder, 0);
    dialog.NewButtonClick();
    // A template exists now, so a further draft is no longer offered as default; the case ticks
    // the box itself.
    EXPECT_FALSE(dialog.DefaultCheck()->isChecked());
    dialog.NameEdit()->setText(QStringLiteral("Absage"));
    dialog.DefaultCheck()->setChecked(true);
    ASSERT_TRUE(dialog.SaveCurrentTemplate());
    // Sort orders advance in tens: the first template got 0, the second gets 10. Absage is
    // nevertheless listed first below, because the default goes ahead of the sort order.
    EXPECT_EQ(dialog.SelectedTemplate().SortOrder, 10);
    // The new default is listed first, the other one lost its flag.
    EXPECT_EQ(ListNames(dialog), (QStringList { QStringLiteral("Absage"), QStringLiteral("Gruß") }));
    // Read from the repository and not from the dialog, to prove that the cleared flag was stored.
    // It returns the default first as well, so index 0 is Absage.
    const auto stored = FContext->FWritingTemplateRepository->GetTemplates(GTemplateSecond, Domain::wtkQuickPart);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0].IsDefault);
    EXPECT_FALSE(stored[1].IsDefault);
    // Stationery is its own list with its own default and hint.
    dialog.KindCombo()->setCurrentIndex(1);
    // Index 0 of the kind list is the quick part, index 1 the stationery.
    EXPECT_EQ(dialog.SelectedKind(), Domain::wtkStationery);
    EXPECT_EQ(dialog.TemplateList()->count(), 0);
    EXPECT_TRUE(dialog.DefaultCheck()->isChecked());
    EXPECT_EQ(dialog.EditorHintLabel()->text(),
        QStringLiteral("Briefpapier ersetzt den Nachrichtenrahmen. {{body}} markiert den bisherigen Inhalt."));
    // Deleting needs no question.
    dialog.KindCombo()->setCurrentIndex(0);
    // Row 1 is Gruß, since the default Absage holds row 0.
    dialog.TemplateList()->setCurrentRow(1);
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("Gruß"));
    dialog.DeleteButtonClick();
    EXPECT_EQ(ListNames(dialog), QStringList { QStringLiteral("Absage") });
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("Vorlage gelöscht."));
}

TEST_F(WritingTemplateStore, APlainTextTemplateShowsItsLinesAndUseSavesFirst)
{
    // A stationery template beside the quick part shows that the list is filtered by kind.
    Stored(GTemplateFirst, Domain::wtkStationery, "Rahmen", "<p>Kopf</p>{{body}}", "", false, 0);
    // The HTML body is empty, so the dialog has to build the editor's content from the text. The
    // text mixes both line endings and holds characters that mean something in HTML.
    Stored(GTemplateFirst, Domain::wtkQuickPart, "Zeilen", "", "eins\r\nzwei & <drei>\nvier", false, 0);
    TVelWritingTemplateDialog dialog;
    dialog.Bind(FContext.get());
    dialog.SelectAccount(GTemplateFirst);
    dialog.KindCombo()->setCurrentIndex(0);
    dialog.PrepareShow();
    EXPECT_EQ(ListNames(dialog), QStringList { QStringLiteral("Zeilen") });
    const QString html = dialog.TemplateEditor()->EditedHtml();
    // Both CRLF and a lone LF become a line break, and the ampersand and angle brackets are
    // escaped; unescaped, <drei> would be taken for a tag and vanish from the text.
    EXPECT_TRUE(html.contains(QStringLiteral("eins<br")) && html.contains(QStringLiteral("&amp; &lt;drei&gt;<br"))) << html.toStdString();
    // The three lines stay in one paragraph and are not split into three.
    EXPECT_EQ(html.count(QStringLiteral("<p")), 1) << html.toStdString();
    EXPECT_TRUE(dialog.UseButton()->isEnabled());
    // Use with an empty name: the name message, the dialog stays open.
    dialog.NameEdit()->clear();
    // Use saves before it accepts, so a failed save must also keep the dialog from being accepted.
    dialog.UseButtonClick();
    EXPECT_EQ(dialog.StatusText(), QStringLiteral("Bitte einen Namen für die Vorlage eingeben."));
    EXPECT_TRUE(dialog.StatusIsError());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    dialog.NameEdit()->setText(QStringLiteral("Zeilen neu"));
    dialog.UseButtonClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.SelectedTemplate().Name, "Zeilen neu");
    // The plain text saved with the template holds the characters themselves again, not their
    // escaped forms.
    EXPECT_TRUE(dialog.SelectedTemplate().BodyText.find("zwei & <drei>") != std::string::npos) << dialog.SelectedTemplate().BodyText;
    // Only stationery under "Briefpapier"; the last kind stays for the next show.
    dialog.KindCombo()->setCurrentIndex(1);
    EXPECT_EQ(ListNames(dialog), QStringList { QStringLiteral("Rahmen") });
    dialog.PrepareShow();
    EXPECT_EQ(dialog.SelectedKind(), Domain::wtkStationery);
    // Only the kind carries over: after PrepareShow the selected template has no id, although
    // Rahmen is stored, so a caller can't take up the choice of the previous run.
    EXPECT_TRUE(dialog.SelectedTemplate().Id.empty());
}

// The template is written in the dialog itself: a click into the editor and keys typed
// there land in the template that is saved.
TEST_F(WritingTemplateStore, TextTypedIntoTheEditorIsSaved)
{
    TVelWritingTemplateDialog dialog;
    dialog.Bind(FContext.get());
    dialog.SelectAccount(GTemplateSecond);
    dialog.KindCombo()->setCurrentIndex(0);
    dialog.PrepareShow();
    // The size and the wait for exposure give the editor a real area on screen, so that the click
    // at (40, 12) lands inside it.
    dialog.resize(860, 600);
    dialog.show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&dialog));
    dialog.NewButtonClick();
    dialog.NameEdit()->setText(QStringLiteral("Getippt"));
    // The canvas is asked for explicitly before its pointer is fetched; the null check then ends
    // the case before a click is sent to it.
    dialog.TemplateEditor()->Viewport()->EnsureCanvas();
    auto* canvas = dialog.TemplateEditor()->Viewport()->Canvas();
    ASSERT_NE(canvas, nullptr);
    // The click puts the caret into the editor; the keys that follow go to the canvas as well.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(40, 12));
    QTest::keyClicks(canvas, QStringLiteral("Viele Gruesse"));
    // Checked once in the editor and again in the stored record further down, so a failure tells
    // whether typing or saving lost the text.
    EXPECT_TRUE(dialog.TemplateEditor()->EditedHtml().contains(QStringLiteral("Viele Gruesse")))
        << dialog.TemplateEditor()->EditedHtml().toStdString();
    ASSERT_TRUE(dialog.SaveCurrentTemplate());
    const auto stored = FContext->FWritingTemplateRepository->GetTemplates(GTemplateSecond, Domain::wtkQuickPart);
    // Looked up by name, which makes the case independent of the order the repository returns.
    const auto typed = std::find_if(stored.begin(), stored.end(), [](const auto& ARecord) { return ARecord.Name == "Getippt"; });
    ASSERT_NE(typed, stored.end());
    EXPECT_NE(typed->BodyHtml.find("Viele Gruesse"), std::string::npos) << typed->BodyHtml;
    dialog.hide();
}

// AutoText in the compose window: the dialog for the message's account, a quick part at the
// caret, stationery around the body at {{body}} (twice for two markers, alone on an empty
// body without one), the same for a plain-text body, and a cancelled dialog changes nothing.
TEST_F(WritingTemplateStore, AutoTextPutsInQuickPartsAndFramesTheBodyWithStationery)
{
    // The application object must exist before any dialog widget is created.
    ShellTesting::EnsureApplication();
    CreateApplicationDialogs();
    {
        // The inner block ends the form's life before the shared dialogs are destroyed at the end
        // of the case.
        TVelComposeForm form;
        form.FRestorePlacementOnShow = false;
        form.Bind(FContext.get());
        form.BeginNew(GTemplateFirst);
        form.show();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&form));
        Core::TEntityId seenAccount;
        Domain::TWritingTemplate chosen;
        bool accept = true;
        // Stands in for running the dialog modally, which would block the test waiting for a user.
        // It captures by reference, so setting chosen and accept between the calls steers the next
        // run.
        form.FExecDialog = [&](QDialog& ADialog) {
            // The cast to a reference throws if the form opens some other dialog, which fails the
            // case at once.
            auto& dialog = dynamic_cast<TVelWritingTemplateDialog&>(ADialog);
            // Turns the position in the account list back into an id; this relies on the first
            // account being listed first.
            seenAccount = dialog.AccountCombo()->currentIndex() == 0 ? GTemplateFirst : GTemplateSecond;
            if (!accept)
                return static_cast<int>(QDialog::Rejected);
            // The kind is set first because switching it changes the list and the draft fields;
            // the name and body are filled in after that.
            dialog.KindCombo()->setCurrentIndex(chosen.Kind == Domain::wtkStationery ? 1 : 0);
            dialog.NewButtonClick();
            dialog.NameEdit()->setText(QString::fromStdString(chosen.Name));
            dialog.TemplateEditor()->LoadHtmlDocument(QString::fromStdString(chosen.BodyHtml));
            dialog.UseButtonClick();
            // Hands back the dialog's own result, so a template that could not be saved counts as
            // not accepted.
            return dialog.result();
        };
        auto text = [&form] { return form.BodyDocumentText().trimmed(); };
        form.LoadBodyHtml(QStringLiteral("<p>Hallo</p>"));
        // The fields are id, account, kind, name, HTML body, text body, default flag and sort
        // order.
        chosen = { {}, {}, Domain::wtkQuickPart, "Gruß", "<p>Viele Grüße</p>", "", false, 0 };
        // Goes through the ribbon button once to cover its wiring; the later runs call the handler
        // directly.
        form.RibbonButton("AutoTextButton")->Click();
        EXPECT_EQ(seenAccount, GTemplateFirst);
        EXPECT_TRUE(text().contains(QStringLiteral("Viele Grüße"))) << text().toStdString();
        EXPECT_TRUE(text().contains(QStringLiteral("Hallo"))) << text().toStdString();
        EXPECT_TRUE(form.Session().DraftDirty());

        form.LoadBodyHtml(QStringLiteral("<p>Inhalt</p>"));
        chosen = { {}, {}, Domain::wtkStationery, "Zweimal", "<p>A</p>{{body}}<p>B</p>{{body}}", "", false, 0 };
        form.AutoTextButtonClick();
        // Each marker is replaced by the whole body, so the order is A, Inhalt, B, Inhalt.
        EXPECT_EQ(text().count(QStringLiteral("Inhalt")), 2) << text().toStdString();
        EXPECT_TRUE(text().startsWith(QStringLiteral("A"))) << text().toStdString();

        form.LoadBodyHtml(QStringLiteral("<p></p>"));
        // Without a marker and with nothing in the body, the frame is all that remains, hence the
        // exact comparison.
        chosen = { {}, {}, Domain::wtkStationery, "Nur Rahmen", "<p>Rahmen</p>", "", false, 0 };
        form.AutoTextButtonClick();
        EXPECT_EQ(text(), QStringLiteral("Rahmen"));

        accept = false;
        const QString before = form.BodyHtmlEditor()->EditedHtml();
        form.AutoTextButtonClick();
        EXPECT_EQ(form.BodyHtmlEditor()->EditedHtml(), before);

        // A plain-text body takes the templates' text.
        accept = true;
        form.RibbonButton("PlainTextFormatButton")->Click();
        form.BodyEditor()->AssignText(QStringLiteral("Text"));
        // Applied directly, without the dialog. With a plain-text body the text field counts: the
        // marker line becomes Text and the CRLF around it stays.
        Domain::TWritingTemplate frame { {}, {}, Domain::wtkStationery, "", "", "Oben\r\n{{body}}\r\nUnten", false, 0 };
        form.ApplyWritingTemplate(frame);
        EXPECT_EQ(form.BodyEditor()->Text(), QStringLiteral("Oben\r\nText\r\nUnten"));
        // Offsets count each character of a line ending: Oben takes 0 to 3, CR is 4 and LF is 5. A
        // caret at 5 stands between the two, which is why the part appears after CR and before LF.
        form.BodyEditor()->SetSelection(5, 0);
        // Both bodies are filled with different words, so the result shows that the text was taken
        // and not the HTML.
        Domain::TWritingTemplate part { {}, {}, Domain::wtkQuickPart, "", "<p>html</p>", "[Teil]", false, 0 };
        form.ApplyWritingTemplate(part);
        EXPECT_EQ(form.BodyEditor()->Text(), QStringLiteral("Oben\r[Teil]\nText\r\nUnten"));
        // A frame without a marker goes ahead of a body that isn't empty, separated by a blank
        // line.
        frame.BodyText = "Kopf";
        form.ApplyWritingTemplate(frame);
        EXPECT_TRUE(form.BodyEditor()->Text().startsWith(QStringLiteral("Kopf\r\n\r\nOben")));
        // The insertions left the draft marked as changed; the mark is cleared before the form is
        // hidden and destroyed.
        form.Session().ClearDirty();
        form.hide();
    }
    DestroyApplicationDialogs();
}

}
