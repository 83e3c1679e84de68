// The compose window over a real profile: the sender rows of the seeded accounts, what
// each Begin operation fills in, saving drafts (by hand, by key, automatically on the
// test's clock, on closing), sending and its failures, and the header's keys.

#include "../Shell/ShellStoreFixture.h"

#include "Application/Accounts/AccountService.h"
#include "Application/Compose/ComposeService.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/MailRecipientEdit.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtCore/QTimer>

#include <fstream>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

Core::TEntityId GComposeImap;
Core::TEntityId GComposeDisabled;
Core::TEntityId GComposeExchange;

Core::TEntityId SeedComposeAccount(Infrastructure::TVelmoraContext& AContext, const std::string& AName, const std::string& AAddress,
    const std::string& AProvider, bool AEnabled, int32_t ASortOrder)
{
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = AName;
    account.EmailAddress = AAddress;
    account.Provider = AProvider;
    account.IsEnabled = AEnabled;
    account.SortOrder = ASortOrder;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    AContext.FAccountRepository->SaveAccount(account, settings);
    AContext.FAccountRepository->EnsureStandardFolders(account.Id);
    return account.Id;
}

class ComposeFormStore : public TShellStoreTest {
protected:
    static void SetUpTestSuite()
    {
        TShellStoreTest::SetUpTestSuite();
        Infrastructure::TVelmoraContext context(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        GComposeImap = SeedComposeAccount(context, "Ines", "ines@example.test", "imap", true, 10);
        GComposeDisabled = SeedComposeAccount(context, "Alt", "alt@example.test", "imap", false, 11);
        GComposeExchange = SeedComposeAccount(context, "Firma", "ich@firma.test", "Exchange", true, 12);
        Domain::TMailFolder shared;
        shared.Id = Core::NewEntityId();
        shared.AccountId = GComposeExchange;
        shared.DisplayName = " Team ";
        shared.ServerId = "ews-shared-mailbox: team@firma.test";
        shared.Kind = Domain::mfkCustom;
        context.FMailRepository->SaveFolder(shared);
    }

    void SetUp() override
    {
        TShellStoreTest::SetUp();
        FForm = std::make_unique<TVelComposeForm>();
        FForm->Bind(FContext.get());
        FForm->FNowMs = [this] { return FNow; };
        FForm->SetOnStored([this](const Domain::TMailMessage& AMessage) { FStored.push_back(AMessage); });
        FForm->SetOnSubmit([this](const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>&) {
            FSubmitted.push_back(AMessage);
            return FAcceptSubmit;
        });
    }
    void TearDown() override
    {
        FForm.reset();
        TShellStoreTest::TearDown();
    }

    QWidget* BodyCanvas()
    {
        FForm->BodyHtmlEditor()->Viewport()->EnsureCanvas();
        return FForm->BodyHtmlEditor()->Viewport()->Canvas();
    }
    void ShowAndWait()
    {
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    }
    Domain::TMailMessage Original(const std::string& ASubject)
    {
        Domain::TMailMessage original = Message(Folder(GComposeImap, Domain::mfkInbox), Domain::mssNone, GComposeImap);
        original.FromName = "Max";
        original.FromAddress = "max@example.test";
        original.ToAddresses = "ines@example.test; eva@example.test";
        original.CcAddresses = "ole@example.test";
        original.Subject = ASubject;
        original.BodyKind = Domain::mbkHtml;
        original.BodyHtml = "<p>Hallo</p>";
        FContext->FMailRepository->SaveMessage(original);
        return original;
    }
    Domain::TMailAttachment AttachmentOf(const Domain::TMailMessage& AMessage, const std::string& AName, bool AInline, bool AWithFile)
    {
        Domain::TMailAttachment attachment;
        attachment.Id = Core::NewEntityId();
        attachment.MessageId = AMessage.Id;
        attachment.FileName = AName;
        attachment.IsInline = AInline;
        attachment.LocalPath = GFolder + "/" + attachment.Id + "-" + AName;
        if (AWithFile)
            std::ofstream(attachment.LocalPath) << "Inhalt";
        FContext->FMailRepository->SaveAttachment(attachment);
        return attachment;
    }

    std::unique_ptr<TVelComposeForm> FForm;
    uint64_t FNow = 100000;
    bool FAcceptSubmit = true;
    std::vector<Domain::TMailMessage> FStored;
    std::vector<Domain::TMailMessage> FSubmitted;
};

}

TEST_F(ComposeFormStore, SenderRowsAreTheEnabledSendingAccountsThenTheSharedMailboxes)
{
    Core::TEntityId defaultAccount;
    ASSERT_TRUE(FForm->TryGetDefaultAccountId(defaultAccount));
    EXPECT_EQ(defaultAccount, GComposeImap);
    FForm->BeginNew(GComposeImap);
    ASSERT_EQ(FForm->FromCombo()->count(), 3);
    EXPECT_EQ(FForm->FromCombo()->itemText(0), QStringLiteral("Ines <ines@example.test>"));
    EXPECT_EQ(FForm->FromCombo()->itemText(1), QStringLiteral("Firma <ich@firma.test>"));
    EXPECT_EQ(FForm->FromCombo()->itemText(2), QStringLiteral("Team <team@firma.test>"));
    EXPECT_EQ(FForm->FromCombo()->currentIndex(), 0);
    EXPECT_EQ(FForm->Session().Message().FromAddress, "ines@example.test");

    // A draft sent from the shared mailbox selects that row, not the account's own.
    Domain::TMailMessage draft = FContext->FComposeService->CreateNew(GComposeExchange);
    draft.FromAddress = "TEAM@firma.test";
    draft.Subject = "Geteilt";
    FContext->FComposeService->SaveDraft(draft);
    FForm->BeginEditDraft(Stored(draft.Id));
    EXPECT_EQ(FForm->FromCombo()->currentIndex(), 2);
    EXPECT_EQ(FForm->Session().Message().FromName, "Team");
    EXPECT_EQ(FForm->Session().Message().FromAddress, "team@firma.test");
}

TEST_F(ComposeFormStore, WithoutAnEnabledSendingAccountThereIsNoSenderAndNoDefault)
{
    // Only the two local accounts of the store count here.
    TVelComposeSession session;
    Core::TEntityId account;
    EXPECT_FALSE(session.TryGetDefaultAccountId(account));
    Infrastructure::TVelmoraContext context(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    session.Bind(&context);
    for (Core::TEntityId id : { GComposeImap, GComposeExchange }) {
        Domain::TMailAccount stored;
        Domain::TMailAccountSettings settings;
        ASSERT_TRUE(context.FAccountService->TryGetSettings(id, settings));
        for (const auto& row : context.FMailRepository->GetAccounts())
            if (row.Id == id)
                stored = row;
        stored.IsEnabled = false;
        context.FAccountRepository->SaveAccount(stored, settings);
    }
    EXPECT_TRUE(session.Accounts().empty());
    EXPECT_FALSE(session.TryGetDefaultAccountId(account));
    for (Core::TEntityId id : { GComposeImap, GComposeExchange }) {
        Domain::TMailAccount stored;
        Domain::TMailAccountSettings settings;
        ASSERT_TRUE(context.FAccountService->TryGetSettings(id, settings));
        for (const auto& row : context.FMailRepository->GetAccounts())
            if (row.Id == id)
                stored = row;
        stored.IsEnabled = true;
        context.FAccountRepository->SaveAccount(stored, settings);
    }
}

TEST_F(ComposeFormStore, EachBeginFillsItsSubjectRecipientsFocusAndAttachments)
{
    Domain::TMailMessage original = Original("Angebot");
    AttachmentOf(original, "logo.png", true, true);
    AttachmentOf(original, "preis.pdf", false, true);
    AttachmentOf(original, "weg.pdf", false, false);

    struct TBeginCase {
        const char* Name;
        std::function<void()> Begin;
        const char* Subject;
        const char* Cc;
        bool FocusBody;
        std::vector<std::string> Attachments;
    };
    const std::vector<TBeginCase> cases = {
        { "new", [&] { FForm->BeginNew(GComposeImap); }, "", "", false, {} },
        { "reply", [&] { FForm->BeginReply(original, false, true); }, "AW: Angebot", "", true, { "logo.png" } },
        { "reply all", [&] { FForm->BeginReply(original, true, false); }, "AW: Angebot", "ines@example.test; eva@example.test; ole@example.test", true, { "logo.png" } },
        { "forward", [&] { FForm->BeginForward(original); }, "WG: Angebot", "", true, { "logo.png", "preis.pdf" } },
    };
    for (const TBeginCase& row : cases) {
        SCOPED_TRACE(row.Name);
        row.Begin();
        EXPECT_EQ(FForm->SubjectEdit()->text().toStdString(), row.Subject);
        EXPECT_EQ(FForm->CcEdit()->Text(), row.Cc);
        EXPECT_EQ(FForm->Session().FocusBodyOnShow(), row.FocusBody);
        EXPECT_EQ(FForm->Session().FocusRecipientOnShow(), !row.FocusBody);
        EXPECT_TRUE(FForm->Session().IsNewComposition());
        EXPECT_FALSE(FForm->Session().DraftDirty());
        std::vector<std::string> names;
        for (const auto& attachment : FForm->Session().Attachments()) {
            names.push_back(attachment.FileName);
            EXPECT_EQ(attachment.MessageId, FForm->Session().Message().Id);
        }
        EXPECT_EQ(names, row.Attachments);
    }
    // Subjects that carry their prefix keep it.
    FForm->BeginReply(Original("RE: Angebot"), false, false);
    EXPECT_EQ(FForm->SubjectEdit()->text(), QStringLiteral("RE: Angebot"));
    FForm->BeginForward(Original("FW: Angebot"));
    EXPECT_EQ(FForm->SubjectEdit()->text(), QStringLiteral("FW: Angebot"));
    EXPECT_EQ(FForm->RibbonCaption(), QStringLiteral("FW: Angebot – Nachricht"));
}

TEST_F(ComposeFormStore, TheReplyQuestionDecidesWhetherTheOriginalIsQuoted)
{
    CreateApplicationDialogs();
    Domain::TMailMessage original = Original("Termin");
    original.BodyHtml = "<p>Zitiertes Original</p>";
    original.BodyText = "Zitiertes Original";
    FContext->FMailRepository->SaveMessage(original);
    for (bool yes : { true, false }) {
        std::string asked;
        QTimer::singleShot(0, qApp, [&] {
            TVelPromptDialog* prompt = SharedPromptDialog();
            ASSERT_NE(prompt, nullptr);
            asked = prompt->PromptLabel()->text().toStdString();
            (yes ? prompt->OkButton() : prompt->CancelButton())->click();
        });
        FForm->BeginInteractiveReply(original, false);
        EXPECT_EQ(asked, "Möchten Sie die ursprüngliche Nachricht unter Ihrer Antwort übernehmen?");
        EXPECT_EQ(FForm->EditorContent().BodyText.find("Zitiertes Original") != std::string::npos, yes);
    }
    DestroyApplicationDialogs();
}

TEST_F(ComposeFormStore, ANewMessageIsNeverAutosavedASavedOneTwoAndAHalfSecondsAfterTheLastChange)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->SubjectEdit()->setText(QStringLiteral("Plan"));
    EXPECT_TRUE(FForm->Session().DraftDirty());
    EXPECT_FALSE(FForm->DraftAutoSaveTimer()->isActive());
    FNow += 60000;
    FForm->DraftAutoSaveTimerTimer();
    EXPECT_TRUE(FStored.empty());

    QTest::keyClick(FForm->SubjectEdit(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(FStored.size(), 1u);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf gespeichert"));
    EXPECT_EQ(Stored(FForm->Session().Message().Id).Subject, "Plan");

    // Changes 1 s apart push the save on; it runs 2500 ms after the last one.
    FForm->SubjectEdit()->setText(QStringLiteral("Plan A"));
    EXPECT_TRUE(FForm->DraftAutoSaveTimer()->isActive());
    FNow += 1000;
    FForm->SubjectEdit()->setText(QStringLiteral("Plan B"));
    FNow += 2000;
    FForm->DraftAutoSaveTimerTimer();
    EXPECT_EQ(FStored.size(), 1u);
    EXPECT_EQ(FForm->DraftAutoSaveTimer()->interval(), 500);
    FNow += 500;
    FForm->DraftAutoSaveTimerTimer();
    ASSERT_EQ(FStored.size(), 2u);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf automatisch gespeichert"));
    EXPECT_EQ(Stored(FForm->Session().Message().Id).Subject, "Plan B");
    FForm->hide();
}

TEST_F(ComposeFormStore, AnEmptyWindowIsNeverSavedAndClosesWithoutAQuestion)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    int asked = 0;
    FForm->FAskSaveDraft = [&](const std::string&, const std::string&) { ++asked; return int(sdcSave); };
    // The empty paragraph reads as a no-break space, which is no content.
    EXPECT_FALSE(FForm->Session().HasContent(FForm->EditorContent()));
    EXPECT_FALSE(FForm->StoreDraft("Entwurf gespeichert"));
    FForm->SubjectEdit()->setText(QStringLiteral(" "));
    EXPECT_TRUE(FForm->close());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(Exists(FForm->Session().Message().Id));
}

TEST_F(ComposeFormStore, ClosingADirtyNewMessageAsksAndADirtyDraftIsSavedSilently)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->SubjectEdit()->setText(QStringLiteral("Nur Betreff"));
    std::string question;
    int answer = sdcCancel;
    FForm->FAskSaveDraft = [&](const std::string&, const std::string& APrompt) { question = APrompt; return answer; };
    EXPECT_FALSE(FForm->close());
    EXPECT_EQ(question, "Möchten Sie diese Nachricht als Entwurf speichern?");
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FForm->SubjectEdit()->text(), QStringLiteral("Nur Betreff"));
    answer = sdcDiscard;
    EXPECT_TRUE(FForm->close());
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_FALSE(Exists(FForm->Session().Message().Id));

    // An opened draft: unchanged, closing saves nothing; changed, it is saved without a question.
    Domain::TMailMessage draft = FContext->FComposeService->CreateNew(GComposeImap);
    draft.Subject = "Entwurf";
    FContext->FComposeService->SaveDraft(draft);
    FForm->BeginEditDraft(Stored(draft.Id));
    ShowAndWait();
    question.clear();
    EXPECT_TRUE(FForm->close());
    EXPECT_TRUE(FStored.empty());
    ShowAndWait();
    FForm->SubjectEdit()->setText(QStringLiteral("Entwurf 2"));
    EXPECT_TRUE(FForm->close());
    EXPECT_TRUE(question.empty());
    ASSERT_EQ(FStored.size(), 1u);
    EXPECT_EQ(Stored(draft.Id).Subject, "Entwurf 2");
}

TEST_F(ComposeFormStore, SendingWithoutRecipientOrRefusedKeepsTheWindowAndAcceptedHidesIt)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->SubjectEdit()->setText(QStringLiteral("Bericht"));
    FForm->SendButtonClick();
    const Core::TEntityId id = FForm->Session().Message().Id;
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("At least one recipient is required."));
    EXPECT_EQ(Stored(id).SendState, Domain::mssDraft);
    EXPECT_EQ(Stored(id).FolderId, Folder(GComposeImap, Domain::mfkDrafts));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    FForm->ToEdit()->SetText("max@example.test");
    FAcceptSubmit = false;
    FForm->SendButtonClick();
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FForm->StatusText().toStdString(), kComposeSubmitRefused);
    EXPECT_EQ(Stored(id).SendState, Domain::mssPreparationFailed);
    EXPECT_EQ(Stored(id).LastError, kComposeSubmitRefused);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    FAcceptSubmit = true;
    FStored.clear();
    FForm->SendButtonClick();
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_TRUE(FForm->Session().Submitted());
    EXPECT_EQ(Stored(id).SendState, Domain::mssPreparing);
    EXPECT_EQ(Stored(id).FolderId, Folder(GComposeImap, Domain::mfkOutbox));
    ASSERT_EQ(FStored.size(), 1u);
    EXPECT_EQ(FSubmitted.back().ToAddresses, "max@example.test");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ComposeFormStore, TabWalksTheHeaderIntoTheBodyAndBackAndTheKeysSaveAndClose)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->FromCombo()->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return FForm->FromCombo()->hasFocus(); }));
    const std::vector<QWidget*> forward = { FForm->ToEdit()->Editor(), FForm->CcEdit()->Editor(), FForm->SubjectEdit(), BodyCanvas() };
    for (QWidget* expected : forward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    FForm->SetBccVisible(true);
    FForm->SubjectEdit()->setFocus();
    const std::vector<QWidget*> backward = { FForm->BccEdit()->Editor(), FForm->CcEdit()->Editor(), FForm->ToEdit()->Editor(), FForm->FromCombo() };
    for (QWidget* expected : backward) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }

    // Enter in the body reaches the editor: it makes a second paragraph.
    FForm->ToEdit()->SetText("max@example.test");
    BodyCanvas()->setFocus();
    QTest::keyClicks(BodyCanvas(), QStringLiteral("Zeile eins"));
    QTest::keyClick(BodyCanvas(), Qt::Key_Return);
    QTest::keyClicks(BodyCanvas(), QStringLiteral("Zeile zwei"));
    EXPECT_TRUE(FForm->isVisible());
    const std::string html = FForm->EditorContent().BodyHtml;
    EXPECT_NE(html.find("Zeile eins</span></p><p"), std::string::npos) << html;
    EXPECT_NE(html.find("Zeile zwei"), std::string::npos) << html;

    QTest::keyClick(BodyCanvas(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf gespeichert"));
    QTest::keyClick(BodyCanvas(), Qt::Key_Escape);
    EXPECT_FALSE(FForm->isVisible());

    // The saved draft opens again with what was typed.
    const Domain::TMailMessage stored = Stored(FForm->Session().Message().Id);
    TVelComposeForm reopened;
    reopened.Bind(FContext.get());
    reopened.BeginEditDraft(stored);
    EXPECT_EQ(reopened.ToEdit()->Text(), "max@example.test");
    EXPECT_NE(reopened.EditorContent().BodyText.find("Zeile eins"), std::string::npos);
    EXPECT_NE(reopened.EditorContent().BodyText.find("Zeile zwei"), std::string::npos);
    EXPECT_FALSE(reopened.Session().IsNewComposition());
    EXPECT_TRUE(reopened.Session().FocusRecipientOnShow());
}


// Pictures for a person to look at (VELMORA_SCREENSHOT_DIR names the folder): a reply with
// its quote in German and in English.
TEST_F(ComposeFormStore, ScreenshotsOfAReply)
{
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    Domain::TMailMessage original = Original("Angebot für März");
    original.BodyHtml = "<p>Hallo Ines,</p><p>anbei das Angebot. Passt dir Freitag für ein Gespräch?</p><p>Gruß, Max</p>";
    FContext->FMailRepository->SaveMessage(original);
    for (const char* language : { "de", "en" }) {
        InitializeLocalization("Languages", language);
        TVelComposeForm form;
        form.Bind(FContext.get());
        form.BeginReply(original, true, true);
        form.resize(1120, 820);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::keyClicks(form.BodyHtmlEditor()->Viewport()->Canvas(), QStringLiteral("Ja, Freitag um 10 Uhr passt."));
        form.SubjectEdit()->setFocus();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        form.grab().save(QString::fromUtf8(folder) + QStringLiteral("/compose-reply-") + QString::fromLatin1(language) + QStringLiteral(".png"));
        form.hide();
    }
    FinalizeLocalization();
}
