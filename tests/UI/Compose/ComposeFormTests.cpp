// The compose window over a real profile: the sender rows of the seeded accounts, what
// each Begin operation fills in, saving drafts (by hand, by key, automatically on the
// test's clock, on closing), sending and its failures, and the header's keys.

#include "../Shell/ShellStoreFixture.h"
#include "../ViewsTestSupport.h"

#include "Application/Accounts/AccountService.h"
#include "Application/Compose/ComposeContent.h"
#include "Application/Compose/ComposeService.h"
#include "Application/MessageIds.h"
#include "Core/Utf8.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "UI/Views/AttachmentStrip.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "UI/Compose/ComposeForm.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/MailRecipientEdit.h"
#include "velRichEditor/Component/RichEditor.h"
#include "velRichEditor/Preview/DocumentPreview.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QClipboard>
#include <QtGui/QImage>
#include <QtWidgets/QMenu>

#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <map>
#include <set>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include "QtWindowWait.h"
#include "QtTestWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// Ids of the accounts the suite stores once, in SetUpTestSuite. They are shared by the cases, so a
// case that changes one of these accounts has to put it back.
Core::TEntityId GComposeImap;
Core::TEntityId GComposeDisabled;
Core::TEntityId GComposeExchange;

// Stores an account with its settings and its standard folders and returns the new id. The folders
// matter for composing: a draft goes to the account's Drafts folder, and an account without one
// cannot take it. ASortOrder decides the place among the sender rows.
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

// Fixture for the window over a stored profile. The suite seeds the accounts; each case gets a
// bound form that is neither shown nor holds a message yet, so that a case can choose what to
// begin and when to show it. FNow is the window's clock, and the two callbacks record what was
// stored and what was handed over for sending.
class ComposeFormStore : public TShellStoreTest {
protected:
    // Seeds an enabled IMAP account, a disabled one and an enabled Exchange account, with rising
    // sort orders. The disabled one shows that it is left out of the sender list, and it also
    // serves the signature cases.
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
        // The expected texts are the German design texts, whatever language an earlier
        // case of the process left behind.
        FinalizeLocalization();
        FForm = std::make_unique<TVelComposeForm>();
        FForm->Bind(FContext.get());
        // The autosave's delay is measured on this clock, so a case moves FNow and calls the
        // timer's handler itself instead of waiting in real time.
        FForm->FNowMs = [this] { return FNow; };
        FForm->SetOnStored([this](const Domain::TMailMessage& AMessage) { FStored.push_back(AMessage); });
        // FAcceptSubmit is read when the message is handed over, so a case can refuse one send and
        // accept the next. The message is recorded in both cases.
        FForm->SetOnSubmit([this](const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>&) {
            FSubmitted.push_back(AMessage);
            return FAcceptSubmit;
        });
    }
    void TearDown() override
    {
        // The form goes before the base fixture's teardown, because it was bound to FContext and
        // its callbacks write into this object's vectors.
        FForm.reset();
        // A case that switched the language and stopped early leaves none behind.
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }

    // Keys and clicks for the body are sent to the canvas inside the viewport, not to the editor
    // widget. The canvas is asked for first, so that this also works before the window was shown.
    QWidget* BodyCanvas()
    {
        FForm->BodyHtmlEditor()->Viewport()->EnsureCanvas();
        return FForm->BodyHtmlEditor()->Viewport()->Canvas();
    }
    // The ASSERT leaves only this helper. A case that goes on after a failed wait then runs with a
    // window that is not exposed, but the failure is recorded.
    void ShowAndWait()
    {
        FForm->show();
        QApplication::setActiveWindow(FForm.get());
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FForm.get()));
    }
    // A reply to a mail long enough for the body's layout to run on the worker, shown.
    void OpenReplyToALongMail()
    {
        Domain::TMailMessage original = Original("Langer Bericht");
        original.BodyHtml.clear();
        while (original.BodyHtml.size() < 2 * kComposeBackgroundLayoutBytes)
            original.BodyHtml += "<p>Absatz des Berichts mit etwas Text, damit die Zeilen umbrechen.</p>";
        FContext->FMailRepository->SaveMessage(original);
        FForm->BeginReply(original, false, true);
        FForm->show();
    }

    // An HTML mail to two recipients with one in Cc, stored in the inbox of the IMAP account. One
    // recipient is the account's own address, which lets the reply-to-all case check that the user
    // is not written to. Cases that need another body change the copy returned here and save it
    // again.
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
    // Stores an attachment record for the message. With AWithFile false the record points to a
    // file that does not exist, as when the local copy of an attachment is gone.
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

// Three rows are expected: the enabled IMAP account, the enabled Exchange account and the shared
// mailbox behind them. The disabled account has no row, although its sort order lies between the
// other two, and the first row is the default sender.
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
    // The address is stored in other letter case. It must still select the shared mailbox at row
    // 2, and the message then carries the row's own spelling and name.
    draft.FromAddress = "TEAM@firma.test";
    draft.Subject = "Geteilt";
    FContext->FComposeService->SaveDraft(draft);
    FForm->BeginEditDraft(Stored(draft.Id));
    EXPECT_EQ(FForm->FromCombo()->currentIndex(), 2);
    EXPECT_EQ(FForm->Session().Message().FromName, "Team");
    EXPECT_EQ(FForm->Session().Message().FromAddress, "team@firma.test");
}

// First an unbound session must answer false instead of failing. Then both sending accounts are
// switched off in the store, and a bound session must offer neither a row nor a default.
TEST_F(ComposeFormStore, WithoutAnEnabledSendingAccountThereIsNoSenderAndNoDefault)
{
    // Only the two local accounts of the store count here.
    TVelComposeSession session;
    Core::TEntityId account;
    EXPECT_FALSE(session.TryGetDefaultAccountId(account));
    Infrastructure::TVelmoraContext context(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    session.Bind(&context);
    // SaveAccount takes the account together with its settings, so the stored settings are read
    // first and written back unchanged. Only IsEnabled differs.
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
    // The database belongs to the whole suite. Without this loop the later cases would find no
    // account to send from.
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

// The original has three attachments: an inline picture, an ordinary file, and a record whose file
// is missing. A reply takes over only the inline picture, which the quoted body may show; a
// forward also takes the ordinary file; the one without a file is left out of both.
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
    // Replying to all moves the other recipients to Cc: Eva from To and Ole from Cc, while the
    // account's own address is dropped. A reply puts the focus into the body, since its recipient
    // is known already.
    const std::vector<TBeginCase> cases = {
        { "new", [&] { FForm->BeginNew(GComposeImap); }, "", "", false, {} },
        { "reply", [&] { FForm->BeginReply(original, false, true); }, "AW: Angebot", "", true, { "logo.png" } },
        { "reply all", [&] { FForm->BeginReply(original, true, false); }, "AW: Angebot", "eva@example.test; ole@example.test", true, { "logo.png" } },
        // A forward's recipient is not known yet: the caret starts in To.
        { "forward", [&] { FForm->BeginForward(original); }, "WG: Angebot", "", false, { "logo.png", "preis.pdf" } },
    };
    // The same form runs through the rows one after another, so each Begin must also clear what
    // the one before left in the fields and in the attachment list.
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
            // The attachments taken over belong to the new message, not to the original. Removing
            // or saving them must therefore act on the new message's records.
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

// The same original is answered twice, once with each button of the question. Only the answer yes
// may bring its text into the new body.
TEST_F(ComposeFormStore, TheReplyQuestionDecidesWhetherTheOriginalIsQuoted)
{
    CreateApplicationDialogs();
    Domain::TMailMessage original = Original("Termin");
    original.BodyHtml = "<p>Zitiertes Original</p>";
    original.BodyText = "Zitiertes Original";
    FContext->FMailRepository->SaveMessage(original);
    for (bool yes : { true, false }) {
        std::string asked;
        // BeginInteractiveReply does not return before the question is answered. The click is
        // therefore queued beforehand and runs in the event loop of the open dialog; a click
        // written after the call would never be reached.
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

// A message that was never saved stays out of the autosave however long it waits. Saving it by
// hand makes it a draft, and from then on each change sets the time of the next automatic save
// anew.
TEST_F(ComposeFormStore, ANewMessageIsNeverAutosavedASavedOneTwoAndAHalfSecondsAfterTheLastChange)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->SubjectEdit()->setText(QStringLiteral("Plan"));
    EXPECT_TRUE(FForm->Session().DraftDirty());
    EXPECT_FALSE(FForm->DraftAutoSaveTimer()->isActive());
    // Even a tick that comes a minute after the change must store nothing, because the user has
    // not yet decided to keep this message.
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
    // "Plan B" was typed at 1000 ms on the clock, and this tick comes at 3000 ms. Only 2000 of the
    // 2500 ms have passed, so nothing is stored and the timer is set to the 500 ms that are left.
    FNow += 2000;
    FForm->DraftAutoSaveTimerTimer();
    EXPECT_EQ(FStored.size(), 1u);
    EXPECT_EQ(FForm->DraftAutoSaveTimer()->interval(), 500);
    FNow += 500;
    FForm->DraftAutoSaveTimerTimer();
    // Written on the draft writer's thread: the result comes back through the event loop.
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the autosave written", [&] { return FStored.size() >= 2; }));
    ASSERT_EQ(FStored.size(), 2u);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf automatisch gespeichert"));
    EXPECT_EQ(Stored(FForm->Session().Message().Id).Subject, "Plan B");
    FForm->hide();
}

// Shows three things in a row: the autosave does not block the window while the mailbox file is
// locked, its result is complete for another connection, and a second window can open that result
// and type on in it.
TEST_F(ComposeFormStore, TheAutosaveLeavesTheStoreToItsWriterAndTheDraftReopensWholeAndEditable)
{
    // A saved draft with a long body, opened and typed in.
    Domain::TMailMessage draft = FContext->FComposeService->CreateNew(GComposeImap);
    draft.ToAddresses = "max@example.test";
    draft.Subject = "Langer Entwurf";
    draft.BodyKind = Domain::mbkHtml;
    for (int i = 0; i < 2000; ++i)
        draft.BodyHtml += "<p>Absatz " + std::to_string(i) + " mit etwas Text, damit der Entwurf lang wird.</p>";
    FContext->FComposeService->SaveDraft(draft);
    FForm->BeginEditDraft(Stored(draft.Id));
    ShowAndWait();
    // The long body is laid out on a worker; the click goes to the shown body.
    ::velRichEditor::TVelHtmlEditorSurface* body = FForm->BodyHtmlEditor();
    // Both conditions are needed. The layout may be finished while keys are still held back, and a
    // click before that would not reach the final body.
    ASSERT_TRUE(ProcessUntil([&] { return !body->BackgroundLayoutRunning() && !body->HoldsKeys(); }));
    QTest::mouseClick(BodyCanvas(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 12));
    QTest::keyClicks(BodyCanvas(), QStringLiteral("Nachtrag"));
    ASSERT_NE(FForm->EditorContent().BodyText.find("Nachtrag"), std::string::npos);
    ASSERT_TRUE(FForm->Session().DraftDirty());
    ASSERT_TRUE(FForm->DraftAutoSaveTimer()->isActive());

    // The mailbox file's write lock is held here: the autosave hands the draft over and
    // returns; nothing is in the store and nothing is reported until the writer could write.
    const std::string mailbox = Infrastructure::TVelmoraStorageLayout(DatabaseFile()).StoreFile(GComposeImap);
    // Holding the lease on this thread stops the writer at the file. If the autosave wrote on this
    // thread, the tick below would not come back.
    Infrastructure::TVelmoraWriteLeaseRef lease = Infrastructure::WriteSchedulerForFile(mailbox).Acquire(Infrastructure::vwpInteractive);
    FNow += kComposeAutoSaveDelayMs;
    FForm->DraftAutoSaveTimerTimer();
    EXPECT_TRUE(FForm->Session().DraftWriteRunning());
    // The changed mark goes when the draft is handed to the writer, not when it is written. Text
    // typed during the write can then set it again and is stored by a later tick.
    EXPECT_FALSE(FForm->Session().DraftDirty());
    EXPECT_TRUE(FStored.empty());
    EXPECT_EQ(Stored(draft.Id).BodyText.find("Nachtrag"), std::string::npos);
    lease.reset();
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the autosave written", [&] { return !FStored.empty(); }));
    EXPECT_EQ(FStored.size(), 1u);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf automatisch gespeichert"));

    // Nothing more is needed to keep it: another connection reads the whole text while the
    // window is still open (the program could stop here without closing anything).
    Domain::TMailMessage kept;
    {
        // A context of its own reads from the store, so nothing that FContext may still hold in
        // memory can make the check pass.
        Infrastructure::TVelmoraContext other(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
        ASSERT_TRUE(other.FMailRepository->TryGetMessage(draft.Id, kept));
    }
    EXPECT_EQ(kept.SendState, Domain::mssDraft);
    EXPECT_EQ(kept.Subject, "Langer Entwurf");
    // The typed word and the first and the last paragraph are looked for, so that a body cut off
    // at either end is noticed, in the text as well as in the HTML.
    for (const char* text : { "Nachtrag", "Absatz 0 mit", "Absatz 1999 mit" }) {
        EXPECT_NE(kept.BodyText.find(text), std::string::npos) << text;
        EXPECT_NE(kept.BodyHtml.find(text), std::string::npos) << text;
    }

    // Reopened, the draft is whole and takes typing again.
    TVelComposeForm reopened;
    reopened.Bind(FContext.get());
    reopened.FNowMs = [this] { return FNow; };
    reopened.BeginEditDraft(kept);
    // The long body is parsed on a worker: its HTML is whole at once, its text once it shows.
    const std::string html = reopened.EditorContent().BodyHtml;
    for (const char* part : { "Nachtrag", "Absatz 0 mit", "Absatz 1999 mit" })
        EXPECT_NE(html.find(part), std::string::npos) << part;
    reopened.show();
    QApplication::setActiveWindow(&reopened);
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&reopened));
    ASSERT_TRUE(ProcessUntil([&] {
        return !reopened.BodyHtmlEditor()->BackgroundLayoutRunning() && !reopened.BodyHtmlEditor()->HoldsKeys();
    }));
    const std::string text = reopened.EditorContent().BodyText;
    for (const char* part : { "Nachtrag", "Absatz 0 mit", "Absatz 1999 mit" })
        EXPECT_NE(text.find(part), std::string::npos) << part;
    reopened.BodyHtmlEditor()->Viewport()->EnsureCanvas();
    QWidget* canvas = reopened.BodyHtmlEditor()->Viewport()->Canvas();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(60, 12));
    QTest::keyClicks(canvas, QStringLiteral("Zweiter"));
    EXPECT_NE(reopened.EditorContent().BodyText.find("Zweiter"), std::string::npos);
    EXPECT_TRUE(reopened.Session().DraftDirty());
    reopened.Session().ClearDirty();
    reopened.hide();
    FForm->Session().ClearDirty();
    FForm->hide();
}

// An autosave with "Zweit" is held up at the locked file while "Dritt" is typed and saved by hand.
// The saving by hand must wait for the autosave and write after it; in the other order the older
// subject would end up in the store.
TEST_F(ComposeFormStore, AFullSaveWaitsForTheAutosaveSoThatTheOlderTextNeverWins)
{
    Domain::TMailMessage draft = FContext->FComposeService->CreateNew(GComposeImap);
    draft.Subject = "Erst";
    FContext->FComposeService->SaveDraft(draft);
    FForm->BeginEditDraft(Stored(draft.Id));
    // Another thread holds the mailbox file's write lock until the test lets it go.
    const std::string mailbox = Infrastructure::TVelmoraStorageLayout(DatabaseFile()).StoreFile(GComposeImap);
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool letGo = false;
    // The thread takes the lease first and reports it afterwards, then waits. The wait gives up
    // the mutex but not the lease, which goes only when the thread's function ends.
    std::thread holder([&] {
        Infrastructure::TVelmoraWriteLeaseRef lease = Infrastructure::WriteSchedulerForFile(mailbox).Acquire(Infrastructure::vwpInteractive);
        std::unique_lock<std::mutex> guard(lock);
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return letGo; });
    });
    {
        // Without this wait the autosave could reach the file before the holder does, and the case
        // would test nothing.
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return held; });
    }
    FForm->SubjectEdit()->setText(QStringLiteral("Zweit"));
    FNow += kComposeAutoSaveDelayMs;
    FForm->DraftAutoSaveTimerTimer();
    EXPECT_TRUE(FForm->Session().DraftWriteRunning());
    FForm->SubjectEdit()->setText(QStringLiteral("Dritt"));
    {
        // The lease is given back before StoreDraft is called. StoreDraft waits for the writer on
        // this thread, so nobody would be left to release the holder afterwards.
        std::lock_guard<std::mutex> guard(lock);
        letGo = true;
    }
    changed.notify_all();
    // The saving by hand comes after the autosave handed over before it.
    ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert"));
    holder.join();
    EXPECT_FALSE(FForm->Session().DraftWriteRunning());
    EXPECT_EQ(Stored(draft.Id).Subject, "Dritt");
    // Both results have been reported when StoreDraft returns, without a turn of the event loop,
    // and in the order in which they were written.
    ASSERT_EQ(FStored.size(), 2u);
    EXPECT_EQ(FStored[0].Subject, "Zweit");
    EXPECT_EQ(FStored[1].Subject, "Dritt");
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf gespeichert"));
    // The autosave's own report, posted from the writer, changes nothing any more.
    QCoreApplication::processEvents();
    EXPECT_EQ(FStored.size(), 2u);
}

// The autosave takes the body as the editor holds it and leaves writing it out to the
// draft writer: what it stores is what the window held at the tick, to the byte, after each
// kind of edit (typing, Enter, a bold range, a paste, two paragraphs joined, the quote
// edited), also while keys are typed on at once during the write, which the next tick
// stores. A body emptied with every header field is not stored.
TEST_F(ComposeFormStore, EachAutosaveStoresTheBodyAsTheWindowHeldItAtItsTick)
{
    Domain::TMailMessage original = Original("Bericht");
    // Upper-case tags, a bare attribute, a comment, an entity, a list and an Office element:
    // markup that the editor would write differently, so that a quote not kept as it was shows up
    // in the comparison.
    original.BodyHtml = "<DIV CLASS=gruss><P>Hallo&nbsp;Ines,<!-- Vorlage --><BR>anbei das <b>Angebot</b>.<o:p></o:p></P>"
                        "<ul><li>Eins</li><li>Zwei</li></ul><FONT face=Arial>Max</FONT></DIV>";
    FContext->FMailRepository->SaveMessage(original);
    FForm->BeginReply(original, false, true);
    ASSERT_TRUE(FForm->HasPreservedQuotedHtml());
    ShowAndWait();
    ::velRichEditor::TVelHtmlEditorSurface* body = FForm->BodyHtmlEditor();
    QTest::keyClicks(BodyCanvas(), QStringLiteral("Danke."));
    // A new message is not autosaved, so it is first made a draft by hand. Its id stays the same
    // for the rest of the case.
    ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert"));
    const Core::TEntityId id = FForm->Session().Message().Id;
    // Gives the position in the body's plain text, which is what SelectDocumentTextRange counts
    // in. The variant below takes the last place, which for "Max" is the one at the end of the
    // quoted mail.
    const auto textAt = [&](const QString& AText) {
        return static_cast<int>(QString::fromStdString(FForm->EditorContent().BodyText).indexOf(AText));
    };
    const auto lastTextAt = [&](const QString& AText) {
        return static_cast<int>(QString::fromStdString(FForm->EditorContent().BodyText).lastIndexOf(AText));
    };
    struct TEdit {
        const char* Name;
        std::function<void()> Apply;
    };
    // The edits build on each other and must stay in this order: the bold range and the joining
    // both look for the line "Zweite Zeile" that the second edit types.
    const TEdit edits[] = {
        { "typing", [&] { QTest::keyClicks(BodyCanvas(), QStringLiteral(" Gern")); } },
        { "Enter and a line", [&] {
             QTest::keyClick(BodyCanvas(), Qt::Key_Return);
             QTest::keyClicks(BodyCanvas(), QStringLiteral("Zweite Zeile"));
         } },
        { "a bold range", [&] {
             ASSERT_TRUE(body->SelectDocumentTextRange(textAt(QStringLiteral("Zweite")), 6));
             FForm->BoldButtonClick();
         } },
        { "a paste", [&] {
             ASSERT_TRUE(body->PasteHtmlFragment(QStringLiteral("<p>Eingef\u00FCgt <i>kursiv</i></p><table><tr><td>Zelle</td></tr></table>")));
         } },
        { "two paragraphs joined", [&] {
             // Selecting the first letter and pressing Left puts the caret in front of "Zweite".
             // Backspace there joins the line with the paragraph above it.
             ASSERT_TRUE(body->SelectDocumentTextRange(textAt(QStringLiteral("Zweite")), 1));
             QTest::keyClick(BodyCanvas(), Qt::Key_Left);
             QTest::keyClick(BodyCanvas(), Qt::Key_Backspace);
         } },
        { "the quote edited", [&] {
             ASSERT_TRUE(body->SelectDocumentTextRange(lastTextAt(QStringLiteral("Max")), 3));
             QTest::keyClicks(BodyCanvas(), QStringLiteral("Max Muster"));
         } },
    };
    for (const TEdit& edit : edits) {
        SCOPED_TRACE(edit.Name);
        // An ASSERT inside the lambda leaves only the lambda. This wrapper carries the failure on,
        // so that the case does not compare a body that was never edited.
        ASSERT_NO_FATAL_FAILURE(edit.Apply());
        for (const bool burst : { false, true }) {
            // Read before the tick, since the keys of the second round change the editor's content
            // while the write is still running.
            const TComposeEditorContent held = FForm->EditorContent();
            ASSERT_TRUE(FForm->Session().DraftDirty());
            const size_t stored = FStored.size();
            FNow += kComposeAutoSaveDelayMs;
            FForm->DraftAutoSaveTimerTimer();
            ASSERT_FALSE(FForm->Session().DraftDirty());
            if (burst)
                QTest::keyClicks(BodyCanvas(), QStringLiteral(" und weiter"));
            ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the autosave written", [&] { return FStored.size() > stored; }));
            const Domain::TMailMessage saved = Stored(id);
            EXPECT_EQ(saved.BodyHtml, held.BodyHtml);
            EXPECT_EQ(saved.BodyText, held.BodyText);
            // The preview is the first 240 code points of the text, not bytes, so an umlaut at the
            // end is not cut in half.
            EXPECT_EQ(saved.Preview, std::string(Core::LeftCodePoints(held.BodyText, 240)));
            EXPECT_EQ(saved.Subject, held.Subject);
            // The stored callback must report the same body as the store, because its receivers
            // get the message from there and not from the file.
            EXPECT_EQ(FStored.back().BodyHtml, held.BodyHtml);
            // The keys typed during the write are the next tick's.
            EXPECT_EQ(FForm->Session().DraftDirty(), burst);
            // Without further typing the session's own message is brought up to what was stored.
            // After a burst this is not checked, as the editor is already ahead of it.
            if (!burst) {
                EXPECT_EQ(FForm->Session().Message().BodyHtml, held.BodyHtml);
                EXPECT_EQ(FForm->Session().Message().BodyText, held.BodyText);
                // Puts the caret in front of "Danke" and types a sign, so that the second round
                // starts with a changed body again. Without it the tick would find nothing to
                // store.
                ASSERT_TRUE(body->SelectDocumentTextRange(textAt(QStringLiteral("Danke")), 1));
                QTest::keyClick(BodyCanvas(), Qt::Key_Left);
                QTest::keyClicks(BodyCanvas(), QStringLiteral("!"));
            }
        }
    }
    // The edited quote went in the editor's form, the untouched one as the original had it.
    EXPECT_NE(Stored(id).BodyHtml.find("Max Muster"), std::string::npos);

    // Every header field and the body emptied: the tick stores nothing, the draft stays changed.
    const Domain::TMailMessage before = Stored(id);
    // The subject, the three recipient fields and the body are emptied one after another. What is
    // left counts as an empty message, and the stored draft must not be overwritten with it.
    for (TMailRecipientEdit* field : { FForm->ToEdit(), FForm->CcEdit(), FForm->BccEdit() })
        field->SetText({});
    FForm->SubjectEdit()->clear();
    body->SelectAll();
    QTest::keyClick(BodyCanvas(), Qt::Key_Delete);
    ASSERT_TRUE(FForm->Session().DraftDirty());
    FNow += kComposeAutoSaveDelayMs;
    const size_t stored = FStored.size();
    FForm->DraftAutoSaveTimerTimer();
    // Waits until the writer has nothing left to do. A write started by mistake would then show in
    // the count, and not come after the check.
    FForm->Session().WaitForDraftWrites();
    EXPECT_EQ(FStored.size(), stored);
    EXPECT_TRUE(FForm->Session().DraftDirty());
    EXPECT_EQ(Stored(id).BodyHtml, before.BodyHtml);
    FForm->Session().ClearDirty();
    FForm->hide();
}

// An untouched window has no content to keep: saving is refused, and closing neither asks nor
// leaves a message in the store. The callback only counts, and would answer with saving if it were
// asked.
TEST_F(ComposeFormStore, AnEmptyWindowIsNeverSavedAndClosesWithoutAQuestion)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    int asked = 0;
    FForm->FAskSaveDraft = [&](const std::string&, const std::string&) { ++asked; return int(sdcSave); };
    // The empty paragraph reads as a no-break space, which is no content.
    EXPECT_FALSE(FForm->Session().HasContent(FForm->EditorContent()));
    EXPECT_FALSE(FForm->StoreDraft("Entwurf gespeichert"));
    // A subject of one blank is a change but no content, so closing still passes without a
    // question.
    FForm->SubjectEdit()->setText(QStringLiteral(" "));
    EXPECT_TRUE(FForm->close());
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(Exists(FForm->Session().Message().Id));
}

// Whether closing asks depends on where the message comes from. A new one was never meant to be
// kept, so the user decides; an opened draft is already in the store, so its changes simply go
// there.
TEST_F(ComposeFormStore, ClosingADirtyNewMessageAsksAndADirtyDraftIsSavedSilently)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->SubjectEdit()->setText(QStringLiteral("Nur Betreff"));
    std::string question;
    // The callback reads this variable when it is asked, so the second close gets another answer
    // from the same callback. Cancelling keeps the window open with its text.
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
    // Closing only hides the form. Shown again it still holds the same draft, which is now changed
    // and closed a second time.
    ShowAndWait();
    FForm->SubjectEdit()->setText(QStringLiteral("Entwurf 2"));
    EXPECT_TRUE(FForm->close());
    EXPECT_TRUE(question.empty());
    ASSERT_EQ(FStored.size(), 1u);
    EXPECT_EQ(Stored(draft.Id).Subject, "Entwurf 2");
}

// The same message is sent three times: without a recipient, with the hand-over refused, and
// accepted. After the first two the window stays open with the draft; the third hides it and moves
// the message to the Outbox.
TEST_F(ComposeFormStore, SendingWithoutRecipientOrRefusedKeepsTheWindowAndAcceptedHidesIt)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->SubjectEdit()->setText(QStringLiteral("Bericht"));
    // The store file is bound: each send is saved on the draft writer's thread and ends
    // through the event loop.
    const auto sendEnded = [&] {
        return Velmora::TestWait::ProcessEventsUntil("the send saved", [&] { return !FForm->Session().SendRunning(); });
    };
    FForm->SendButtonClick();
    ASSERT_TRUE(sendEnded());
    const Core::TEntityId id = FForm->Session().Message().Id;
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("At least one recipient is required."));
    EXPECT_EQ(Stored(id).SendState, Domain::mssDraft);
    EXPECT_EQ(Stored(id).FolderId, Folder(GComposeImap, Domain::mfkDrafts));
    // The wait cursor must be taken back on each way out of a send, also on the failing ones. The
    // same check follows each of the three sends.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The failed send leaves the draft as the user wrote it, editable and still changed.
    EXPECT_TRUE(FForm->Session().DraftDirty());
    EXPECT_FALSE(FForm->Session().Submitted());
    EXPECT_TRUE(FForm->SendButton()->isEnabled());
    EXPECT_TRUE(FForm->BodyHtmlEditor()->isEnabled());
    EXPECT_EQ(FForm->SubjectEdit()->text(), QStringLiteral("Bericht"));

    FForm->ToEdit()->SetText("max@example.test");
    // The message is complete but the receiver refuses it. It is stored as failed, with the reason
    // in LastError, and the status bar shows the same text.
    FAcceptSubmit = false;
    FForm->SendButtonClick();
    ASSERT_TRUE(sendEnded());
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_EQ(FForm->StatusText().toStdString(), kComposeSubmitRefused);
    EXPECT_EQ(Stored(id).SendState, Domain::mssPreparationFailed);
    EXPECT_EQ(Stored(id).LastError, kComposeSubmitRefused);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    FAcceptSubmit = true;
    // Cleared so that the count below belongs to the accepted send alone.
    FStored.clear();
    FForm->SendButtonClick();
    ASSERT_TRUE(sendEnded());
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_TRUE(FForm->Session().Submitted());
    EXPECT_EQ(Stored(id).SendState, Domain::mssPreparing);
    EXPECT_EQ(Stored(id).FolderId, Folder(GComposeImap, Domain::mfkOutbox));
    ASSERT_EQ(FStored.size(), 1u);
    EXPECT_EQ(FSubmitted.back().ToAddresses, "max@example.test");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// With the mailbox file locked the click returns at once and the window shows that it is busy.
// What the user tries in the meantime is refused, and once the lock is gone the message is handed
// over a single time.
TEST_F(ComposeFormStore, ASendIsSavedOffTheWindowsThreadWithTheCommandsOffAndIsHandedOverOnce)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->ToEdit()->SetText("max@example.test");
    FForm->SubjectEdit()->setText(QStringLiteral("Langer Bericht"));
    const Core::TEntityId id = FForm->Session().Message().Id;
    // The mailbox file's write lock is held here: were the send saved on this thread, the
    // click would not return before the lock is let go.
    const std::string mailbox = Infrastructure::TVelmoraStorageLayout(DatabaseFile()).StoreFile(GComposeImap);
    Infrastructure::TVelmoraWriteLeaseRef lease = Infrastructure::WriteSchedulerForFile(mailbox).Acquire(Infrastructure::vwpInteractive);
    FForm->SendButtonClick();
    EXPECT_TRUE(FForm->Session().SendRunning());
    EXPECT_TRUE(FForm->isVisible());
    // While the send is saved the button, the ribbon and the body are off, so that the text cannot
    // change between the save and the hand-over.
    EXPECT_FALSE(FForm->SendButton()->isEnabled());
    EXPECT_FALSE(FForm->Ribbon()->isEnabled());
    EXPECT_FALSE(FForm->BodyHtmlEditor()->isEnabled());
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Nachricht wird gespeichert …"));
    EXPECT_TRUE(FSubmitted.empty());
    // Nothing is handed over or visible in the store yet; the hand-over follows only after the
    // message is safely written.
    EXPECT_FALSE(Exists(id));
    // Meanwhile a second send, a save by hand and closing change nothing.
    FForm->SendButtonClick();
    EXPECT_FALSE(FForm->StoreDraft("Entwurf gespeichert"));
    EXPECT_FALSE(FForm->close());
    EXPECT_TRUE(FForm->isVisible());
    lease.reset();
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the send handed over", [&] { return !FSubmitted.empty(); }));
    EXPECT_FALSE(FForm->Session().SendRunning());
    EXPECT_FALSE(FForm->isVisible());
    EXPECT_TRUE(FForm->Session().Submitted());
    // The commands are on again although the window is hidden, because the same form is used for
    // the next message.
    EXPECT_TRUE(FForm->SendButton()->isEnabled());
    EXPECT_EQ(Stored(id).SendState, Domain::mssPreparing);
    EXPECT_EQ(Stored(id).FolderId, Folder(GComposeImap, Domain::mfkOutbox));
    EXPECT_EQ(Stored(id).Subject, "Langer Bericht");
    // A send again once it ended is refused as well: the message went.
    FForm->SendButtonClick();
    QCoreApplication::processEvents();
    ASSERT_EQ(FSubmitted.size(), 1u);
    EXPECT_EQ(FSubmitted[0].Id, id);
    EXPECT_EQ(FSubmitted[0].SendState, Domain::mssPreparing);
}

// The line the window shows while a send is saved is in the window's language.
TEST_F(ComposeFormStore, TheSendsSavingLineIsInTheWindowsLanguage)
{
    const std::pair<const char*, const char*> cases[] = {
        { "fr", "Enregistrement du message…" }, { "mk", "Пораката се зачувува..." }, { "en", "Saving the message …" } };
    for (const auto& [tag, saving] : cases) {
        SCOPED_TRACE(tag);
        ASSERT_TRUE(ViewsTest::UseProgramLanguages(tag));
        FForm->BeginNew(GComposeImap);
        ShowAndWait();
        FForm->ToEdit()->SetText("max@example.test");
        FForm->SubjectEdit()->setText(QStringLiteral("Bericht"));
        const std::string mailbox = Infrastructure::TVelmoraStorageLayout(DatabaseFile()).StoreFile(GComposeImap);
        Infrastructure::TVelmoraWriteLeaseRef lease = Infrastructure::WriteSchedulerForFile(mailbox).Acquire(Infrastructure::vwpInteractive);
        // The submitted messages pile up over the rounds, so each round waits for one more than it
        // started with.
        const size_t before = FSubmitted.size();
        FForm->SendButtonClick();
        EXPECT_EQ(FForm->StatusText().toStdString(), saving);
        lease.reset();
        ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the send handed over", [&] { return FSubmitted.size() > before; }));
    }
    ViewsTest::LeaveProgramLanguages();
}

// The form is reused for a new message while the result of the last send has not yet come through
// the event loop. BeginNew must first bring that send to its end, with its own subject and
// attachments, and only then clear the window.
TEST_F(ComposeFormStore, ANewMessageBegunWhileASendIsSavedHandsTheSentOneOverFirst)
{
    std::vector<size_t> attachmentCounts;
    // Replaces the fixture's callback to record the number of attachments as well. A hand-over
    // after the session was cleared would show 0 here.
    FForm->SetOnSubmit([&](const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments) {
        FSubmitted.push_back(AMessage);
        attachmentCounts.push_back(AAttachments.size());
        return true;
    });
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->ToEdit()->SetText("max@example.test");
    FForm->SubjectEdit()->setText(QStringLiteral("Mit Anlage"));
    const std::string file = GFolder + "/anlage-vor-neu.txt";
    std::ofstream(file) << "Inhalt";
    ASSERT_TRUE(Core::IsEntityId(FForm->Session().AddAttachmentFromFile(file).Id));
    const Core::TEntityId sentId = FForm->Session().Message().Id;
    FForm->SendButtonClick();
    // No turn of the event loop in between: the send's result still waits.
    FForm->BeginNew(GComposeImap);
    ASSERT_EQ(FSubmitted.size(), 1u);
    EXPECT_EQ(FSubmitted[0].Id, sentId);
    EXPECT_EQ(FSubmitted[0].Subject, "Mit Anlage");
    EXPECT_EQ(attachmentCounts[0], 1u);
    EXPECT_EQ(Stored(sentId).SendState, Domain::mssPreparing);
    // The window holds the new message, editable.
    EXPECT_NE(FForm->Session().Message().Id, sentId);
    EXPECT_TRUE(FForm->Session().Message().Subject.empty());
    EXPECT_TRUE(FForm->Session().Attachments().empty());
    EXPECT_FALSE(FForm->Session().SendRunning());
    EXPECT_FALSE(FForm->Session().Submitted());
    EXPECT_TRUE(FForm->SendButton()->isEnabled());
    // A result still in the queue is delivered now. It belongs to a send that is already finished
    // and must not hand the message over again.
    QCoreApplication::processEvents();
    EXPECT_EQ(FSubmitted.size(), 1u);
}

// Walks the focus with real Tab keys, then uses the same window to type, save, close and open the
// draft in a second one.
TEST_F(ComposeFormStore, TabWalksTheHeaderIntoTheBodyAndBackAndTheKeysSaveAndClose)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->FromCombo()->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return FForm->FromCombo()->hasFocus(); }));
    // Cc is followed directly by the subject because the Bcc line is hidden at first. The body's
    // canvas is the last stop.
    const std::vector<QWidget*> forward = { FForm->ToEdit()->Editor(), FForm->CcEdit()->Editor(), FForm->SubjectEdit(), BodyCanvas() };
    for (QWidget* expected : forward) {
        // The key goes to whichever widget has the focus, not to a fixed one, so a wrong step
        // makes the following steps fail too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    // A shown Bcc line stands between Cc and the subject, both ways.
    FForm->SetBccVisible(true);
    FForm->CcEdit()->Editor()->setFocus();
    for (QWidget* expected : { static_cast<QWidget*>(FForm->BccEdit()->Editor()), static_cast<QWidget*>(FForm->SubjectEdit()) }) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }
    FForm->SubjectEdit()->setFocus();
    const std::vector<QWidget*> backward = { FForm->BccEdit()->Editor(), FForm->CcEdit()->Editor(), FForm->ToEdit()->Editor(), FForm->FromCombo() };
    for (QWidget* expected : backward) {
        // Qt reports Shift+Tab as the key Backtab with the Shift modifier, so both are needed to
        // look like the real key press.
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
    // The first line's paragraph is closed and a new one begins right behind it, which tells a
    // paragraph from a mere line break.
    EXPECT_NE(html.find("Zeile eins</span></p><p"), std::string::npos) << html;
    EXPECT_NE(html.find("Zeile zwei"), std::string::npos) << html;

    QTest::keyClick(BodyCanvas(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf gespeichert"));
    // The draft was just saved, so Escape finds nothing changed and closes the window without a
    // question.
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
    // An opened draft is no new composition, yet its caret starts in the recipient field as for a
    // new message.
    EXPECT_FALSE(reopened.Session().IsNewComposition());
    EXPECT_TRUE(reopened.Session().FocusRecipientOnShow());
}

// Makes the folders above the file when they are missing and writes in binary mode, so the size on
// disk is the length of the text. Returns the path so that a call can stand where a path is
// wanted.
std::string ComposeWriteFile(const std::string& APath, const std::string& AContent)
{
    std::filesystem::create_directories(std::filesystem::path(APath).parent_path());
    std::ofstream(APath, std::ios::binary) << AContent;
    return APath;
}

std::string ComposeReadFile(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in the order of the list, which lets a case compare the whole list at once and notice a
// wrong order too.
std::vector<std::string> ComposeAttachmentNames(const std::vector<Domain::TMailAttachment>& AAttachments)
{
    std::vector<std::string> names;
    for (const auto& attachment : AAttachments)
        names.push_back(attachment.FileName);
    return names;
}

// Only the part behind the last dot counts, in any letter case: "archiv.tar.gz" is judged by "gz".
// ".htm" is not taken for HTML, and a name that is nothing but ".txt" counts as having no
// extension. These get the general binary type.
TEST(ComposeAttachmentType, FollowsTheLowerCasedExtension)
{
    const std::pair<const char*, const char*> rows[] = {
        { "report.HTML", "text/html" },
        { "page.htm", "application/octet-stream" },
        { "Foto.JPEG", "image/jpeg" },
        { "bild.jpg", "image/jpeg" },
        { "a.png", "image/png" },
        { "b.gif", "image/gif" },
        { "Rechnung.Pdf", "application/pdf" },
        { "notiz.txt", "text/plain" },
        { "ohne", "application/octet-stream" },
        { "archiv.tar.gz", "application/octet-stream" },
        { ".txt", "application/octet-stream" },
    };
    for (const auto& [name, type] : rows)
        EXPECT_EQ(ComposeAttachmentContentType(name), type) << name;
}

// The body is over the size from which its layout runs on a worker. The keys typed before the
// layout ends are held back, and must later go in at the beginning, in front of the quote, with
// nothing of the long body lost.
TEST_F(ComposeFormStore, AReplyToALongMailOpensBeforeItsBodyIsLaidOutAndTheKeysTypedMeanwhileLandAtTheStart)
{
    Domain::TMailMessage original = Original("Langer Bericht");
    original.BodyHtml = "<p>Guten Tag,</p>";
    for (int i = 0; original.BodyHtml.size() < 2 * kComposeBackgroundLayoutBytes; ++i)
        original.BodyHtml += "<p>Absatz " + std::to_string(i) + " des Berichts mit etwas Text, damit die Zeilen umbrechen.</p>";
    original.BodyHtml += "<p>Schlusswort</p>";
    FContext->FMailRepository->SaveMessage(original);
    FForm->BeginReply(original, false, true);
    ::velRichEditor::TVelHtmlEditorSurface* body = FForm->BodyHtmlEditor();
    // The window opens with its header live; the body's layout runs on a worker.
    ASSERT_TRUE(body->BackgroundLayoutRunning());
    EXPECT_EQ(FForm->SubjectEdit()->text(), QStringLiteral("AW: Langer Bericht"));
    FForm->show();
    QTest::keyClicks(BodyCanvas(), QStringLiteral("Danke"));
    // The word is held by the editor and not yet part of the content. A save made from this
    // content alone would lack it.
    EXPECT_EQ(FForm->EditorContent().BodyHtml.find("Danke"), std::string::npos);
    // The format commands, which the body cannot take yet, are off meanwhile.
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->RibbonButton("BoldButton")->isEnabled() || !body->BackgroundLayoutRunning(); }));
    EXPECT_TRUE(body->BackgroundLayoutRunning());
    ASSERT_TRUE(ProcessUntil([&] { return !body->BackgroundLayoutRunning() && !body->HoldsKeys(); }));
    EXPECT_TRUE(body->Editable());
    EXPECT_TRUE(ProcessUntil([&] { return FForm->RibbonButton("BoldButton")->isEnabled(); }));
    // The keys went in at the body's start, above the whole quote.
    const std::string html = FForm->EditorContent().BodyHtml;
    const size_t typed = html.find("Danke");
    ASSERT_NE(typed, std::string::npos) << html.substr(0, 2000);
    EXPECT_LT(typed, html.find("Guten Tag,"));
    EXPECT_NE(html.find("Schlusswort"), std::string::npos);
}

// A body long enough to be parsed on the worker: a greeting, numbered paragraphs, a last line.
std::string ComposeLongBodyHtml()
{
    std::string html = "<p>Guten Tag,</p>";
    for (int i = 0; html.size() < 2 * kComposeBackgroundParseChars; ++i)
        html += "<p>Absatz " + std::to_string(i) + " des Berichts mit etwas Text, damit die Zeilen umbrechen.</p>";
    return html + "<p>Schlusswort</p>";
}

// The turn that opens a reply to a long mail parses none of it (the window showed only
// after the whole parse); the body is parsed on the worker and the model holds it once the
// event loop ran. Meanwhile the window's content keeps the body's HTML whole.
TEST_F(ComposeFormStore, AReplyToALongMailIsParsedAfterTheTurnThatOpensItAndItsBodyFillsOnceTheLoopRuns)
{
    Domain::TMailMessage original = Original("Langer Bericht");
    original.BodyHtml = ComposeLongBodyHtml();
    FContext->FMailRepository->SaveMessage(original);
    ::velRichEditor::TVelHtmlEditorSurface* body = FForm->BodyHtmlEditor();
    const ::velRichEditor::TVelHtmlDocumentModel& model = body->DocumentModel();
    const uint64_t parses = model.ParseCount();
    FForm->BeginReply(original, false, true);
    // No parse has happened and the model has no document, yet the subject is set and the content
    // already gives the HTML down to its last word.
    EXPECT_EQ(model.ParseCount(), parses);
    EXPECT_FALSE(model.HasDocument());
    EXPECT_EQ(FForm->SubjectEdit()->text(), QStringLiteral("AW: Langer Bericht"));
    EXPECT_NE(FForm->EditorContent().BodyHtml.find("Schlusswort"), std::string::npos);
    FForm->show();
    // The worker runs until the body is laid out and takes keys. Only then are the document and
    // its text there to be checked.
    ASSERT_TRUE(ProcessUntil([&] { return !body->BackgroundLayoutRunning() && !body->HoldsKeys(); }));
    EXPECT_GT(model.ParseCount(), parses);
    ASSERT_TRUE(model.HasDocument());
    EXPECT_TRUE(body->Editable());
    const TComposeEditorContent content = FForm->EditorContent();
    for (const char* part : { "Guten Tag,", "Absatz 1 des", "Schlusswort" }) {
        EXPECT_NE(content.BodyText.find(part), std::string::npos) << part;
        EXPECT_NE(content.BodyHtml.find(part), std::string::npos) << part;
    }
    FForm->Session().ClearDirty();
}

// Saved by hand or by the autosave while the long body of an opened draft is still parsed:
// the draft is written once the body's text is known, with the whole body and the change
// (an empty text, or none at all, was never written).
TEST_F(ComposeFormStore, ADraftSavedWhileItsLongBodyIsParsedIsWrittenWholeOnceTheParseIsDone)
{
    for (const bool byHand : { true, false }) {
        Domain::TMailMessage draft = FContext->FComposeService->CreateNew(GComposeImap);
        draft.ToAddresses = "max@example.test";
        draft.Subject = "Langer Entwurf";
        draft.BodyKind = Domain::mbkHtml;
        draft.BodyHtml = ComposeLongBodyHtml();
        // The draft is stored with another text than its HTML has. Finding the paragraphs in the
        // stored text later proves that it was taken from the parsed body.
        draft.BodyText = "alt";
        FContext->FComposeService->SaveDraft(draft);
        FStored.clear();
        FForm->BeginEditDraft(Stored(draft.Id));
        FForm->show();
        ASSERT_TRUE(FForm->BodyHtmlEditor()->ParsePending()) << byHand;
        FForm->SubjectEdit()->setText(QStringLiteral("Neuer Betreff"));
        ASSERT_TRUE(FForm->Session().DraftDirty());
        if (byHand) {
            // The call returns false and shows the loading line, but the request is kept: the wait
            // below ends without a second call.
            EXPECT_FALSE(FForm->StoreDraft("Entwurf gespeichert"));
            EXPECT_EQ(FForm->StatusText(), QStringLiteral("Nachricht wird geladen ..."));
        } else {
            FNow += kComposeAutoSaveDelayMs;
            FForm->DraftAutoSaveTimerTimer();
        }
        EXPECT_TRUE(FStored.empty()) << byHand;
        // Waits for the stored callback and for the writer to be idle, so that the draft read back
        // next is the finished one and the following round starts with no write under way.
        ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the draft written", [&] {
            return !FStored.empty() && !FForm->Session().DraftWriteRunning();
        })) << byHand;
        const Domain::TMailMessage stored = Stored(draft.Id);
        EXPECT_EQ(stored.Subject, "Neuer Betreff") << byHand;
        for (const char* part : { "Guten Tag,", "Absatz 1 des", "Schlusswort" }) {
            EXPECT_NE(stored.BodyText.find(part), std::string::npos) << byHand << " " << part;
            EXPECT_NE(stored.BodyHtml.find(part), std::string::npos) << byHand << " " << part;
        }
        EXPECT_FALSE(FForm->BodyHtmlEditor()->ParsePending());
        FForm->Session().ClearDirty();
        FForm->hide();
    }
}

// Closed while the long body is still parsed: without a change the window closes at once
// and the parse stops; a changed draft waits for the body's text, then is saved whole and
// the window closes.
TEST_F(ComposeFormStore, AWindowClosedWhileItsLongBodyIsParsedClosesAtOnceOrSavesTheChangedDraftWhole)
{
    int asked = 0;
    FForm->FAskSaveDraft = [&](const std::string&, const std::string&) { ++asked; return int(sdcSave); };
    Domain::TMailMessage original = Original("Langer Bericht");
    original.BodyHtml = ComposeLongBodyHtml();
    FContext->FMailRepository->SaveMessage(original);
    FForm->BeginReply(original, false, true);
    FForm->show();
    ASSERT_TRUE(FForm->BodyHtmlEditor()->ParsePending());
    FForm->close();
    EXPECT_FALSE(FForm->isVisible());
    // Closing also ends the pending parse, so no worker goes on with a body that nobody will see.
    EXPECT_FALSE(FForm->BodyHtmlEditor()->ParsePending());
    EXPECT_FALSE(FForm->BodyHtmlEditor()->BackgroundLayoutRunning());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(FStored.empty());

    Domain::TMailMessage draft = FContext->FComposeService->CreateNew(GComposeImap);
    draft.Subject = "Langer Entwurf";
    draft.BodyKind = Domain::mbkHtml;
    draft.BodyHtml = ComposeLongBodyHtml();
    FContext->FComposeService->SaveDraft(draft);
    FForm->BeginEditDraft(Stored(draft.Id));
    FForm->show();
    ASSERT_TRUE(FForm->BodyHtmlEditor()->ParsePending());
    FForm->SubjectEdit()->setText(QStringLiteral("Geändert"));
    FForm->close();
    // The close is put off and not refused: the window is still there now, and goes without
    // another call when the draft is ready.
    EXPECT_TRUE(FForm->isVisible());
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the window closed", [&] { return !FForm->isVisible(); }));
    // The window may be hidden while the writer still works, so the draft is read only after that.
    FForm->Session().WaitForDraftWrites();
    const Domain::TMailMessage stored = Stored(draft.Id);
    EXPECT_EQ(stored.Subject, "Geändert");
    EXPECT_NE(stored.BodyText.find("Schlusswort"), std::string::npos);
    EXPECT_NE(stored.BodyHtml.find("Schlusswort"), std::string::npos);
}

// Send and find asked for while the long body is still parsed: each runs once the body is
// there, on the whole body.
TEST_F(ComposeFormStore, ASendOrAFindWhileTheLongBodyIsParsedRunsOnTheWholeBodyOnceItIsThere)
{
    Domain::TMailMessage original = Original("Langer Bericht");
    original.BodyHtml = ComposeLongBodyHtml();
    FContext->FMailRepository->SaveMessage(original);
    FForm->BeginReply(original, false, true);
    FForm->show();
    ASSERT_TRUE(FForm->BodyHtmlEditor()->ParsePending());
    // The closing word stands at the very end, so a search over a part of the body could not find
    // it.
    FForm->SearchEdit()->setText(QStringLiteral("Schlusswort"));
    EXPECT_FALSE(FForm->FindInBody(true));
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Nachricht wird geladen ..."));
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the text found", [&] {
        return FForm->StatusText() == QStringLiteral("Suchtext wurde markiert.");
    }));

    // Begins the reply anew, because the parse of the first one is over and the send has to meet a
    // body that is still loading.
    FForm->BeginReply(original, false, true);
    ASSERT_TRUE(FForm->BodyHtmlEditor()->ParsePending());
    FForm->SendButtonClick();
    EXPECT_TRUE(FSubmitted.empty());
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the reply handed over", [&] { return !FSubmitted.empty() && !FForm->Session().SendRunning(); }));
    ASSERT_EQ(FSubmitted.size(), 1u);
    for (const char* part : { "Guten Tag,", "Schlusswort" }) {
        EXPECT_NE(FSubmitted.back().BodyHtml.find(part), std::string::npos) << part;
        EXPECT_NE(FSubmitted.back().BodyText.find(part), std::string::npos) << part;
    }
}

// The turn that opens a reply to a long mail builds none of its quote: the window shows
// its header fields at once, and the quote arrives once the event loop ran. A draft saved
// by hand or a reply sent at once, before the quote is there, holds the whole quote.
TEST_F(ComposeFormStore, AReplyToALongMailBuildsItsQuoteAfterTheTurnThatOpensItAndASaveOrSendAtOnceHoldsItWhole)
{
    Domain::TMailMessage original = Original("Langer Bericht");
    original.BodyHtml = ComposeLongBodyHtml();
    FContext->FMailRepository->SaveMessage(original);
    enum TAction { caSave, caSend };
    for (const TAction action : { caSave, caSend }) {
        FStored.clear();
        FSubmitted.clear();
        FForm->BeginReply(original, false, true);
        EXPECT_EQ(FForm->Session().Message().BodyHtml.find("Schlusswort"), std::string::npos) << action;
        // The original's subject appears in the text only as part of the quote, so its absence
        // shows that the quote was not built yet. The written message is checked for the same
        // words further down.
        EXPECT_EQ(FForm->Session().Message().BodyText.find("Langer Bericht"), std::string::npos) << action;
        EXPECT_EQ(FForm->SubjectEdit()->text(), QStringLiteral("AW: Langer Bericht"));
        EXPECT_EQ(FForm->ToEdit()->Text(), "max@example.test");
        ASSERT_TRUE(FForm->BodyHtmlEditor()->ParsePending()) << action;
        FForm->show();
        Domain::TMailMessage written;
        if (action == caSave) {
            EXPECT_FALSE(FForm->StoreDraft("Entwurf gespeichert"));
            // The empty stored list alone is not enough to wait for: the writer must be idle too,
            // since the message is read back from the store right afterwards.
            ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the draft written", [&] {
                return !FStored.empty() && !FForm->Session().DraftWriteRunning();
            }));
            written = Stored(FForm->Session().Message().Id);
        } else {
            FForm->SendButtonClick();
            EXPECT_TRUE(FSubmitted.empty());
            ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the reply handed over", [&] {
                return !FSubmitted.empty() && !FForm->Session().SendRunning();
            }));
            written = FSubmitted.back();
        }
        for (const char* part : { "Guten Tag,", "Absatz 1 des", "Schlusswort", "Langer Bericht" }) {
            EXPECT_NE(written.BodyHtml.find(part), std::string::npos) << action << " " << part;
            EXPECT_NE(written.BodyText.find(part), std::string::npos) << action << " " << part;
        }
        std::string before, quote;
        // Splitting the body shows that the closing word is inside the quote and that the mark
        // between answer and original survived the later building.
        ASSERT_TRUE(Application::TrySplitQuotedOriginal(written.BodyHtml, before, quote)) << action;
        EXPECT_NE(quote.find("Schlusswort"), std::string::npos) << action;
        FForm->Session().ClearDirty();
        FForm->hide();
    }
}

// Keys typed into the body of a reply to a long mail before its quote is there reach the
// body in their order, at its start above the quote.
TEST_F(ComposeFormStore, KeysTypedBeforeTheQuoteOfALongReplyIsThereGoAboveIt)
{
    Domain::TMailMessage original = Original("Langer Bericht");
    original.BodyHtml = ComposeLongBodyHtml();
    FContext->FMailRepository->SaveMessage(original);
    FForm->BeginReply(original, false, true);
    ASSERT_TRUE(FForm->Session().QuotePending());
    ::velRichEditor::TVelHtmlEditorSurface* body = FForm->BodyHtmlEditor();
    body->Viewport()->EnsureCanvas();
    QWidget* canvas = body->Viewport()->Canvas();
    QTest::keyClicks(canvas, QStringLiteral("Hallo"));
    EXPECT_TRUE(body->HoldsKeys());
    FForm->show();
    // The three stages follow each other, so each of them has to be over. Testing only one could
    // catch the gap before the next begins.
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->Session().QuotePending() && !body->BackgroundLayoutRunning() && !body->HoldsKeys(); }));
    const TComposeEditorContent content = FForm->EditorContent();
    const size_t typed = content.BodyText.find("Hallo");
    ASSERT_NE(typed, std::string::npos) << content.BodyText.substr(0, 200);
    EXPECT_LT(typed, content.BodyText.find("Guten Tag,"));
    EXPECT_NE(content.BodyText.find("Schlusswort"), std::string::npos);
    FForm->Session().ClearDirty();
}

// Send pressed with the mouse while the keys typed into the long body are still held: the
// message goes with them.
TEST_F(ComposeFormStore, ASendPressedWhileTheLongBodyHoldsTypedKeysSendsThemToo)
{
    OpenReplyToALongMail();
    ASSERT_TRUE(FForm->BodyHtmlEditor()->BackgroundLayoutRunning());
    QTest::keyClicks(BodyCanvas(), QStringLiteral("Danke"));
    // Makes sure that the keys are really still held when Send is pressed; otherwise the case
    // would pass without testing the wait.
    ASSERT_TRUE(FForm->BodyHtmlEditor()->HoldsKeys());
    FForm->SendButtonClick();
    FForm->SendButtonClick();
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the reply handed over", [&] { return !FSubmitted.empty() && !FForm->Session().SendRunning(); }));
    ASSERT_EQ(FSubmitted.size(), 1u);
    EXPECT_NE(FSubmitted.back().BodyHtml.find("Danke"), std::string::npos) << FSubmitted.back().BodyHtml.substr(0, 2000);
}

// Frees the form while the worker still computes its layout. A completion that arrived at the
// freed window would bring the test down, so reaching the end is the result.
TEST_F(ComposeFormStore, AWindowClosedAndFreedWhileItsLongBodyIsLaidOutGoesQuietly)
{
    OpenReplyToALongMail();
    ASSERT_TRUE(FForm->BodyHtmlEditor()->BackgroundLayoutRunning());
    FForm->close();
    EXPECT_FALSE(FForm->isVisible());
    FForm.reset();
    // The worker's completion, queued or not, is dropped with the window.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    SUCCEED();
}

// Closed while the keys typed into the long body are still held: the window waits for
// them, asks about the draft and stores it with them (it closed at once and lost them).
TEST_F(ComposeFormStore, AWindowClosedWhileItsLongBodyHoldsTypedKeysStoresTheDraftWithThem)
{
    OpenReplyToALongMail();
    int asked = 0;
    FForm->FAskSaveDraft = [&](const std::string&, const std::string&) { ++asked; return int(sdcSave); };
    ASSERT_TRUE(FForm->BodyHtmlEditor()->BackgroundLayoutRunning());
    QTest::keyClicks(BodyCanvas(), QStringLiteral("abc"));
    ASSERT_GT(FForm->BodyHtmlEditor()->HeldKeyCount(), 0u);
    FForm->close();
    FForm->close();
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the window closed", [&] { return !FForm->isVisible(); }));
    EXPECT_EQ(asked, 1);
    FForm->Session().WaitForDraftWrites();
    const std::string body = Stored(FForm->Session().Message().Id).BodyHtml;
    EXPECT_NE(body.find("abc"), std::string::npos) << body.substr(0, 2000);
}

// Minimised (with the main window, say) or hidden while the long body still holds typed
// keys: the keys wait for the body and go in once it shows (hiding dropped them). A hidden
// body keeps them past the end of its layout.
TEST_F(ComposeFormStore, AWindowMinimisedOrHiddenWhileItsLongBodyHoldsTypedKeysKeepsThem)
{
    for (const bool minimise : { true, false }) {
        OpenReplyToALongMail();
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FForm.get()));
        ::velRichEditor::TVelHtmlEditorSurface* body = FForm->BodyHtmlEditor();
        ASSERT_TRUE(body->BackgroundLayoutRunning());
        QTest::keyClicks(BodyCanvas(), QStringLiteral("abc"));
        const size_t held = body->HeldKeyCount();
        ASSERT_GT(held, 0u);
        if (minimise) {
            FForm->showMinimized();
            EXPECT_EQ(body->HeldKeyCount(), held);
            FForm->showNormal();
        } else {
            FForm->hide();
            // Waits only for the layout and not for the keys: a hidden body keeps them, so waiting
            // for both would never end.
            ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the hidden body laid out", [&] { return !body->BackgroundLayoutRunning(); }));
            QCoreApplication::processEvents();
            EXPECT_EQ(body->HeldKeyCount(), held);
            FForm->show();
        }
        ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the held keys in the body", [&] {
            return !body->BackgroundLayoutRunning() && !body->HoldsKeys();
        }));
        const std::string html = FForm->EditorContent().BodyHtml;
        EXPECT_NE(html.find("abc"), std::string::npos) << minimise << html.substr(0, 2000);
    }
}

// The body's format switched (plain text, and back) while the keys typed into the long
// body are still held: the switch waits for them, so the body it makes keeps them, and the
// window closes afterwards (the keys stayed in the hidden HTML body, and the window waited
// for them for ever).
TEST_F(ComposeFormStore, AFormatSwitchedWhileTheLongBodyHoldsTypedKeysKeepsThem)
{
    for (const char* button : { "PlainTextFormatButton", "OptionsPlainTextFormatButton" }) {
        OpenReplyToALongMail();
        ::velRichEditor::TVelHtmlEditorSurface* body = FForm->BodyHtmlEditor();
        ASSERT_TRUE(body->BackgroundLayoutRunning());
        QTest::keyClicks(BodyCanvas(), QStringLiteral("abc"));
        ASSERT_GT(body->HeldKeyCount(), 0u);
        FForm->RibbonButton(button)->Click();
        // The click alone does not change the mode while keys are held. The switch follows through
        // the event loop, after the keys have gone into the body.
        ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the plain body", [&] { return FForm->PlainTextMode(); })) << button;
        EXPECT_FALSE(body->HoldsKeys());
        EXPECT_NE(FForm->EditorContent().BodyText.find("abc"), std::string::npos) << button;
        FForm->RibbonButton("HtmlFormatButton")->Click();
        ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the HTML body", [&] {
            // Going back builds a new HTML body, whose layout may again run in the background, so
            // the mode alone does not say that the body is ready.
            return !FForm->PlainTextMode() && !body->BackgroundLayoutRunning() && !body->HoldsKeys();
        }));
        EXPECT_NE(FForm->EditorContent().BodyHtml.find("abc"), std::string::npos) << button;
        FForm->FAskSaveDraft = [](const std::string&, const std::string&) { return int(sdcDiscard); };
        FForm->close();
        ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the window closed", [&] { return !FForm->isVisible(); })) << button;
    }
}

// Another message asked for while the keys typed into the long body are still held: the
// window asks once they are in, stores the draft with them and only then takes the new
// message; asking twice meanwhile takes it once.
TEST_F(ComposeFormStore, AnotherMessageAskedForWhileTheLongBodyHoldsTypedKeysWaitsForThemAndAsks)
{
    OpenReplyToALongMail();
    int asked = 0;
    FForm->FAskSaveDraft = [&](const std::string&, const std::string&) { ++asked; return int(sdcSave); };
    ASSERT_TRUE(FForm->BodyHtmlEditor()->BackgroundLayoutRunning());
    QTest::keyClicks(BodyCanvas(), QStringLiteral("abc"));
    ASSERT_GT(FForm->BodyHtmlEditor()->HeldKeyCount(), 0u);
    const Core::TEntityId reply = FForm->Session().Message().Id;
    int begun = 0;
    // Declared before it is assigned because the function hands itself over as the thing to call
    // later. It captures itself by reference, so the variable has to outlive the wait.
    std::function<void()> beginNew;
    beginNew = [&] {
        if (!FForm->SettleBeforeAnotherMessage(beginNew))
            return;
        ++begun;
        FForm->BeginNew(GComposeImap);
    };
    beginNew();
    beginNew();
    EXPECT_EQ(begun, 0);
    ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the new message begun", [&] { return begun > 0; }));
    // Two requests lead to one new message and one question, and the old reply is stored under its
    // own id, which was noted before.
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_NE(FForm->Session().Message().Id, reply);
    FForm->Session().WaitForDraftWrites();
    const std::string body = Stored(reply).BodyHtml;
    EXPECT_NE(body.find("abc"), std::string::npos) << body.substr(0, 2000);
}

// A saved draft given another account's sender is saved as that account's draft (each
// account keeps its own mailbox file, which refused the first account's message) with
// its attachment, leaves the first account's Drafts, and opens again with that sender.
TEST_F(ComposeFormStore, ADraftGivenAnotherAccountsSenderMovesToThatAccountsDraftsWithItsAttachment)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->ToEdit()->SetText("eva@example.test");
    FForm->SubjectEdit()->setText(QStringLiteral("Umzug"));
    FForm->AttachFile(ComposeWriteFile(GFolder + "/picked/Plan.txt", "Plan A"));
    QTest::keyClick(FForm->SubjectEdit(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(FForm->StatusText(), QStringLiteral("Entwurf gespeichert"));
    const Core::TEntityId first = FForm->Session().Message().Id;
    // Path of the copy in the first account's folder, kept because the record that names it is
    // gone after the move.
    const std::string firstCopy = FContext->FMailRepository->GetAttachments(first).at(0).LocalPath;
    ASSERT_TRUE(std::filesystem::exists(firstCopy));
    FForm->close();

    FForm->BeginEditDraft(Stored(first));
    ShowAndWait();
    ASSERT_EQ(FForm->FromCombo()->currentIndex(), 0);
    FForm->FromCombo()->setFocus();
    // One step down from the first row selects the Exchange account. Using the key goes the same
    // way as a user's choice in the list.
    QTest::keyClick(FForm->FromCombo(), Qt::Key_Down);
    ASSERT_EQ(FForm->FromCombo()->currentIndex(), 1);
    FForm->SubjectEdit()->setFocus();
    QTest::keyClicks(FForm->SubjectEdit(), QStringLiteral(" neu"));
    QTest::keyClick(FForm->SubjectEdit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf gespeichert"));

    // The message gets a new id with the move. Neither the old message nor its copy may be left
    // behind, or the draft would exist twice.
    const Core::TEntityId moved = FForm->Session().Message().Id;
    EXPECT_FALSE(Exists(first));
    EXPECT_FALSE(std::filesystem::exists(firstCopy));
    const Domain::TMailMessage stored = Stored(moved);
    EXPECT_EQ(stored.AccountId, GComposeExchange);
    EXPECT_EQ(stored.FolderId, Folder(GComposeExchange, Domain::mfkDrafts));
    EXPECT_EQ(stored.Subject, "Umzug neu");
    EXPECT_EQ(stored.FromAddress, "ich@firma.test");
    EXPECT_EQ(stored.ToAddresses, "eva@example.test");
    const auto attachments = FContext->FMailRepository->GetAttachments(moved);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].FileName, "Plan.txt");
    // A result of 0 means that the path begins with the attachment folder of the new account. The
    // content is read through the readable path, as the copy may be stored protected.
    EXPECT_EQ(attachments[0].LocalPath.rfind(FContext->AttachmentRootForAccount(GComposeExchange), 0), 0u) << attachments[0].LocalPath;
    EXPECT_EQ(ComposeReadFile(Infrastructure::ReadableAttachmentPath(attachments[0].LocalPath)), "Plan A");

    // Typing on and closing saves to the new place, without a question.
    int asked = 0;
    // Both questions the window could ask are counted and answered with no, so one that came up
    // unexpectedly would also keep the window open.
    FForm->FAskSaveDraft = [&](const std::string&, const std::string&) { ++asked; return int(sdcCancel); };
    FForm->FConfirm = [&](const std::string&, const std::string&) { ++asked; return false; };
    QTest::keyClicks(FForm->SubjectEdit(), QStringLiteral("!"));
    EXPECT_TRUE(FForm->close());
    EXPECT_EQ(asked, 0);
    // The later change goes to the moved draft, so the window really continues with the new id and
    // not with the old one.
    EXPECT_EQ(Stored(moved).Subject, "Umzug neu!");

    FForm->BeginEditDraft(Stored(moved));
    EXPECT_EQ(FForm->FromCombo()->currentIndex(), 1);
    EXPECT_EQ(FForm->SubjectEdit()->text(), QStringLiteral("Umzug neu!"));
}

// A sender whose account cannot take the draft: the window says why in its language, and
// closing asks before it lets the text go; the first account's draft stays as it was.
TEST_F(ComposeFormStore, ADraftThatCannotMoveToTheNewSenderSaysWhyAndClosingAsksBeforeTheTextIsLost)
{
    Domain::TMailAccount bare;
    bare.Id = Core::NewEntityId();
    bare.DisplayName = "Ohne Ordner";
    bare.EmailAddress = "leer@example.test";
    bare.Provider = "imap";
    bare.IsEnabled = true;
    bare.SortOrder = 9;
    Domain::TMailAccountSettings settings;
    settings.AccountId = bare.Id;
    // Its mailbox file is made by a context that sets the store up; no folders are.
    FForm->Bind(nullptr);
    FContext.reset();
    // The context made here is a temporary that ends with this statement. The account is in the
    // store by then, and the next line opens it anew.
    Infrastructure::TVelmoraContext(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr).FAccountRepository->SaveAccount(bare, settings);
    FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    FForm->Bind(FContext.get());
    // Removes the account when the case ends, also when an ASSERT leaves it early, because the
    // database is shared with the other cases. As a local it is destroyed before TearDown, while
    // the context it points to still exists.
    struct TDropAccount {
        Infrastructure::TVelmoraContext* Context;
        Core::TEntityId Id;
        ~TDropAccount() { Context->FAccountRepository->DeleteAccount(Id); }
    } dropAccount { FContext.get(), bare.Id };

    Domain::TMailMessage draft = FContext->FComposeService->CreateNew(GComposeImap);
    draft.Subject = "Bleibt";
    FContext->FComposeService->SaveDraft(draft);
    // The session keeps its list of accounts, so it is told to read it again; otherwise the new
    // account would have no row.
    FForm->Session().InvalidateAccountCache();
    FForm->BeginEditDraft(Stored(draft.Id));
    ShowAndWait();
    int row = -1;
    for (int i = 0; i < FForm->FromCombo()->count(); ++i)
        if (FForm->FromCombo()->itemText(i).contains(QStringLiteral("leer@example.test")))
            row = i;
    ASSERT_GE(row, 0);
    // Qt sends this signal when the user picks a row, and not when the index is set by the
    // program. Sending it directly is enough for the window to take the new sender.
    Q_EMIT FForm->FromCombo()->activated(row);
    FForm->SubjectEdit()->setText(QStringLiteral("Bleibt nicht"));
    QTest::keyClick(FForm->SubjectEdit(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Der Entwurf wurde nicht gespeichert: Das gewählte Absenderkonto hat keinen Entwurfsordner."));
    EXPECT_EQ(Stored(draft.Id).Subject, "Bleibt");

    std::string question;
    bool giveUp = false;
    FForm->FConfirm = [&](const std::string&, const std::string& APrompt) { question = APrompt; return giveUp; };
    // The first answer refuses to give the text up, so the window must stay with everything typed
    // in it. The second close further down gets the other answer, and the stored draft keeps its
    // old subject.
    EXPECT_FALSE(FForm->close());
    EXPECT_TRUE(FForm->isVisible());
    EXPECT_NE(question.find("Das gewählte Absenderkonto hat keinen Entwurfsordner."), std::string::npos) << question;
    EXPECT_EQ(FForm->SubjectEdit()->text(), QStringLiteral("Bleibt nicht"));

    // In English the window says it in English.
    InitializeLocalization("Languages", "en");
    // The status text is passed in German here too. The line shown is the translated one,
    // including the reason inside it.
    EXPECT_FALSE(FForm->StoreDraft("Entwurf gespeichert"));
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("The draft was not saved: The selected sender account has no Drafts folder."));
    FinalizeLocalization();

    giveUp = true;
    EXPECT_TRUE(FForm->close());
    EXPECT_EQ(Stored(draft.Id).Subject, "Bleibt");
}

// Three files are added: an inline picture without a chip and two ordinary files with one each.
// The strip therefore counts differently from the session's list, and removing a chip has to find
// the right entry.
TEST_F(ComposeFormStore, AddedFilesFillTheStripAndRemovingAChipRemovesItsOwnEntry)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    EXPECT_FALSE(FForm->AttachmentsPanel()->isVisible());
    EXPECT_FALSE(FForm->RemoveAttachmentButton()->isEnabled());
    const std::string folder = GFolder + "/picked";
    const std::string picture = ComposeWriteFile(folder + "/logo.png", "PNG");
    const std::string a = ComposeWriteFile(folder + "/A.pdf", "A");
    const std::string b = ComposeWriteFile(folder + "/report.HTML", "<p>B</p>");
    const std::string gone = ComposeWriteFile(folder + "/weg.txt", "weg");
    // The path stays valid as a name but the file is gone, as when it is deleted between the
    // choice and the adding.
    std::filesystem::remove(gone);

    const Domain::TMailAttachment inlinePicture = FForm->Session().AddAttachmentFromFile(picture, true);
    EXPECT_TRUE(inlinePicture.IsInline);
    // The content id ends in the same domain as the program's message ids.
    EXPECT_EQ(inlinePicture.ContentId.substr(inlinePicture.ContentId.find('@')), "@" + Application::LocalMessageIdDomain());
    EXPECT_FALSE(Core::IsEntityId(FForm->Session().AddAttachmentFromFile(gone).Id));

    // Two files of which one vanished: one is added.
    FForm->AddAttachmentFiles({ a, gone });
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Eine Anlage wurde hinzugefügt."));
    FForm->AddAttachmentFiles({ gone });
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Eine Anlage wurde hinzugefügt.")) << "nothing added shows nothing";
    FForm->AddAttachmentFiles({ b });
    EXPECT_TRUE(FForm->AttachmentsPanel()->isVisible());
    EXPECT_TRUE(FForm->RemoveAttachmentButton()->isEnabled());
    EXPECT_GE(FForm->AttachmentsPanel()->height(), 70);
    // Two chips stand for three attachments, because the inline picture at entry 0 has none. Chip
    // 0 is entry 1 and chip 1 is entry 2.
    EXPECT_EQ(FForm->AttachmentList()->Count(), 2);
    EXPECT_EQ(FForm->AttachmentList()->SelectedIndex(), 0);
    const auto& added = FForm->Session().Attachments();
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[2].ContentType, "text/html");
    // "<p>B</p>" is 8 bytes long, and its type follows from the upper-case extension.
    EXPECT_EQ(added[2].SizeBytes, 8);
    EXPECT_EQ(added[2].MessageId, FForm->Session().Message().Id);
    EXPECT_TRUE(FForm->Session().DraftDirty());

    // Chip B is the third entry; the user's own file stays on disk.
    FForm->AttachmentList()->SetSelectedIndex(1);
    FForm->RemoveSelectedAttachment();
    EXPECT_EQ(ComposeAttachmentNames(FForm->Session().Attachments()), (std::vector<std::string> { "logo.png", "A.pdf" }));
    EXPECT_TRUE(std::filesystem::exists(b));
    EXPECT_EQ(FForm->AttachmentList()->Count(), 1);
    // The strip's Delete key takes the last ordinary one; the panel goes with it.
    FForm->AttachmentList()->setFocus();
    // Goes through the key of the strip instead of the method. After it only the inline picture is
    // left, which is an attachment but does not keep the panel open.
    QTest::keyClick(FForm->AttachmentList(), Qt::Key_Delete);
    EXPECT_EQ(ComposeAttachmentNames(FForm->Session().Attachments()), (std::vector<std::string> { "logo.png" }));
    EXPECT_FALSE(FForm->AttachmentsPanel()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(a));
    FForm->RemoveSelectedAttachment(); // no chip: nothing happens to the inline picture
    EXPECT_EQ(FForm->Session().Attachments().size(), 1u);
    FForm->hide();
}

// The first save writes only records, so the attachment still points to the user's file. The
// second makes a protected copy in the message's own folder and points the record to it. The
// user's file is left unchanged throughout.
TEST_F(ComposeFormStore, AFullSaveStoresProtectedCopiesInTheMessagesFolderAndTheAutosaveOnlyTheRecords)
{
    FForm->BeginNew(GComposeImap);
    const std::string root = FForm->Session().AttachmentRoot();
    ASSERT_FALSE(root.empty());
    Infrastructure::EnableAttachmentProtection(root, "compose-geheim");
    const std::string own = ComposeWriteFile(GFolder + "/picked/Preise.txt", "Preise 2027");
    FForm->SubjectEdit()->setText(QStringLiteral("Preise"));
    FForm->AttachFile(own);
    ASSERT_EQ(FForm->Session().Attachments().size(), 1u);
    const Core::TEntityId id = FForm->Session().Attachments()[0].Id;
    // The copy lies below the message's id, and its name begins with the attachment's id, so two
    // attachments of the same name do not collide.
    const std::string target = root + "/" + FForm->Session().Message().Id + "/" + id + "-Preise.txt";

    // Records only: the record names the user's file and nothing is copied.
    ASSERT_TRUE(FForm->StoreDraft("Entwurf automatisch gespeichert"));
    FForm->Session().WaitForDraftWrites();
    EXPECT_FALSE(std::filesystem::exists(target));
    auto stored = FContext->FMailRepository->GetAttachments(FForm->Session().Message().Id);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].LocalPath, own);

    // A full save: an envelope below the message's own folder, the record pointing there.
    ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert"));
    EXPECT_TRUE(Infrastructure::IsAttachmentEnvelope(target));
    // The message's folder holds mail: private from the start.
    struct stat folder {};
    // The permission bits must be exactly 0700: the owner may enter the folder and nobody else.
    ASSERT_EQ(::stat(std::filesystem::path(target).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    stored = FContext->FMailRepository->GetAttachments(FForm->Session().Message().Id);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].LocalPath, target);
    EXPECT_EQ(ComposeReadFile(Infrastructure::ReadableAttachmentPath(target)), "Preise 2027");
    EXPECT_EQ(ComposeReadFile(own), "Preise 2027");
    // Saving again copies nothing anew: the copy is already the message's own.
    const auto written = std::filesystem::last_write_time(target);
    ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert"));
    EXPECT_EQ(std::filesystem::last_write_time(target), written);

    // Removing it deletes its copy and its record; the user's file stays.
    FForm->RemoveSelectedAttachment();
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(FContext->FMailRepository->GetAttachments(FForm->Session().Message().Id).empty());
    EXPECT_TRUE(std::filesystem::exists(own));
}

// Six files are attached and the fourth is missing when the draft is saved. The three before it
// keep their copies and records, the rest keep pointing to the user's files, and a later save
// completes the work.
TEST_F(ComposeFormStore, AFailedCopyKeepsTheRecordsBeforeItAndLeavesNoCopyAfterIt)
{
    FForm->BeginNew(GComposeImap);
    const std::string root = FForm->Session().AttachmentRoot();
    ASSERT_FALSE(root.empty());
    Infrastructure::EnableAttachmentProtection(root, "compose-geheim");
    FForm->SubjectEdit()->setText(QStringLiteral("Viele Anlagen"));
    std::vector<std::string> own;
    for (int i = 0; i < 6; ++i) {
        // Each file has its own length and its own letter, so a copy that ended up under the wrong
        // name could be told apart by its content.
        own.push_back(ComposeWriteFile(GFolder + "/picked/viele-" + std::to_string(i) + ".txt", std::string(300000 + i, static_cast<char>('a' + i))));
        FForm->AttachFile(own.back());
    }
    ASSERT_EQ(FForm->Session().Attachments().size(), 6u);
    const std::vector<Domain::TMailAttachment> before = FForm->Session().Attachments();
    // The ids are taken from the list noted before the save, so the expected paths do not depend
    // on what the failed save did to the session.
    auto target = [&](size_t AIndex) {
        return root + "/" + FForm->Session().Message().Id + "/" + before[AIndex].Id + "-viele-" + std::to_string(AIndex) + ".txt";
    };
    // The fourth file went away after it was picked.
    std::filesystem::remove(own[3]);
    EXPECT_FALSE(FForm->StoreDraft("Entwurf gespeichert"));
    EXPECT_FALSE(FForm->StatusText().isEmpty());
    const auto stored = FContext->FMailRepository->GetAttachments(FForm->Session().Message().Id);
    std::set<std::string> storedIds;
    for (const auto& attachment : stored)
        storedIds.insert(attachment.Id);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // For i = 0, 1 and 2 there are a record, a copy and a session path to that copy. From 3 on
        // there is neither record nor copy, and the session still names the user's file, which the
        // next save needs as its source.
        EXPECT_EQ(storedIds.count(before[i].Id), i < 3 ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(target(i)), i < 3);
        EXPECT_EQ(FForm->Session().Attachments()[i].LocalPath, i < 3 ? target(i) : own[i]);
    }
    EXPECT_EQ(ComposeReadFile(Infrastructure::ReadableAttachmentPath(target(2))), std::string(300002, 'c'));

    // With the file back, saving again copies the rest and keeps the first copies.
    ComposeWriteFile(own[3], "wieder da");
    ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert")) << FForm->StatusText().toStdString();
    EXPECT_EQ(FContext->FMailRepository->GetAttachments(FForm->Session().Message().Id).size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(Infrastructure::IsAttachmentEnvelope(target(i))) << i;
    EXPECT_EQ(ComposeReadFile(Infrastructure::ReadableAttachmentPath(target(3))), "wieder da");
    FForm->Session().ClearDirty();
}

// Each row puts a file at one place, attaches it and removes the chip. Only a file really inside
// the message's own folder may be deleted; a path that merely looks related must be left alone.
TEST_F(ComposeFormStore, RemovingDeletesOnlyTheMessagesOwnCopies)
{
    // Where the attachment's file lies, and whether removing the chip deletes it.
    struct TRow {
        const char* Name;
        std::function<std::string(const std::string& ARoot, const std::string& AOwnFolder)> Place;
        bool Deleted;
    };
    const TRow rows[] = {
        { "own copy", [](const std::string&, const std::string& AOwn) { return AOwn + "/x-eigen.txt"; }, true },
        { "another message's file", [](const std::string& ARoot, const std::string&) { return ARoot + "/" + Core::NewEntityId() + "/fremd.txt"; }, false },
        { "the root itself", [](const std::string& ARoot, const std::string&) { return ARoot + "/lose.txt"; }, false },
        { "own folder in other letter case", [](const std::string& ARoot, const std::string& AOwn) {
              // Changes only the part below the root to upper case. On a file system that tells
              // letter case apart this is another folder, so its file is not the message's own.
              std::string folder = AOwn.substr(ARoot.size());
              for (char& c : folder)
                  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
              return ARoot + folder + "/gross.txt";
          }, false },
        { "climbing out of the own folder", [](const std::string&, const std::string& AOwn) { return AOwn + "/../" + Core::NewEntityId() + "/raus.txt"; }, false },
        { "user's file", [](const std::string&, const std::string&) { return GFolder + "/picked/eigene.txt"; }, false },
    };
    for (const TRow& row : rows) {
        FForm->BeginNew(GComposeImap);
        const std::string root = FForm->Session().AttachmentRoot();
        const std::string path = row.Place(root, FForm->Session().MessageAttachmentFolder());
        ComposeWriteFile(path, "Inhalt");
        // Resolved while the file is there, so that the check below looks at the real place and
        // not at a path that leads through other folders.
        const std::string onDisk = std::filesystem::weakly_canonical(path).string();
        FForm->AttachFile(path);
        ASSERT_EQ(FForm->AttachmentList()->Count(), 1) << row.Name;
        FForm->RemoveSelectedAttachment();
        EXPECT_TRUE(FForm->Session().Attachments().empty()) << row.Name;
        EXPECT_EQ(!std::filesystem::exists(onDisk), row.Deleted) << row.Name;
        FForm->Session().ClearDirty();
    }
}

// The forwarded attachment names the file in the original message's folder until a copy is made.
// Removing it from the forward may take it out of the list only; the original keeps both file and
// record.
TEST_F(ComposeFormStore, RemovingAForwardedAttachmentKeepsTheOriginalsFile)
{
    Domain::TMailMessage original = Original("Vertrag");
    const std::string root = FContext->AttachmentRootForAccount(GComposeImap);
    Domain::TMailAttachment attachment;
    attachment.Id = Core::NewEntityId();
    attachment.MessageId = original.Id;
    attachment.FileName = "vertrag.pdf";
    attachment.LocalPath = ComposeWriteFile(root + "/" + original.Id + "/vertrag.pdf", "PDF");
    FContext->FMailRepository->SaveAttachment(attachment);
    FForm->BeginForward(original);
    ASSERT_EQ(FForm->AttachmentList()->Count(), 1);
    FForm->RemoveSelectedAttachment();
    EXPECT_TRUE(FForm->Session().Attachments().empty());
    EXPECT_TRUE(std::filesystem::exists(attachment.LocalPath));
    EXPECT_EQ(FContext->FMailRepository->GetAttachments(original.Id).size(), 1u);
}

// Each row opens one attachment and states whether a question comes, with which policy the file is
// opened, and what the status bar says. Below the table follow the protected copy and saving under
// another name.
TEST_F(ComposeFormStore, OpeningAskedByNameForFilesThatMayRunCodeAndReportsWhatFails)
{
    struct TRow {
        const char* Name;
        const char* Content;
        bool Vanish;
        bool Answer;
        bool Raise;
        bool ExpectAsked;
        int ExpectOpened; // -1 none, else the policy
        const char* ExpectStatus;
    };
    // A text file opens without a question and with the policy that refuses. A script or a desktop
    // entry asks first, and opens with the other policy only when the answer is yes. A missing
    // file and a failing program are reported in the status bar.
    const TRow rows[] = {
        { "notiz.txt", "Text", false, false, false, false, Infrastructure::fepRefuse, "" },
        { "setup.sh", "#!/bin/sh\necho hallo\n", false, false, false, true, -1, "" },
        { "setup.sh", "#!/bin/sh\necho hallo\n", false, true, false, true, Infrastructure::fepAllowAfterConfirmation, "" },
        { "Rechnung.desktop", "[Desktop Entry]\n", false, true, false, true, Infrastructure::fepAllowAfterConfirmation, "" },
        { "weg.pdf", "PDF", true, false, false, false, -1, "Die Anlage ist lokal nicht verfügbar." },
        { "kaputt.pdf", "PDF", false, false, true, false, -1, "Die Anlage konnte nicht geöffnet werden: kein Programm" },
    };
    for (const TRow& row : rows) {
        FForm->BeginNew(GComposeImap);
        const std::string path = ComposeWriteFile(GFolder + "/open/" + row.Name, row.Content);
        FForm->AttachFile(path);
        if (row.Vanish)
            std::filesystem::remove(path);
        // Stays empty when no question is asked, so the same variable tells whether it came and
        // which file it named.
        std::string asked;
        FForm->FConfirm = [&](const std::string&, const std::string& APrompt) {
            asked = APrompt;
            return row.Answer;
        };
        int opened = -1;
        std::string openedContent;
        FForm->FOpenFile = [&](const std::string& AFile, Infrastructure::TFileExecutionPolicy APolicy) {
            // Thrown before anything is recorded, so opened stays at -1 and the row expects the
            // message of the exception in the status bar.
            if (row.Raise)
                throw std::runtime_error("kein Programm");
            opened = APolicy;
            openedContent = ComposeReadFile(AFile);
        };
        FForm->OpenSelectedAttachment();
        EXPECT_EQ(!asked.empty(), row.ExpectAsked) << row.Name;
        if (row.ExpectAsked) {
            EXPECT_NE(asked.find(std::string("„") + row.Name + "“"), std::string::npos) << asked;
        }
        EXPECT_EQ(opened, row.ExpectOpened) << row.Name;
        if (opened >= 0) {
            EXPECT_EQ(openedContent, row.Content) << row.Name;
        }
        if (*row.ExpectStatus != '\0') {
            EXPECT_EQ(FForm->StatusText().toStdString(), row.ExpectStatus) << row.Name;
        }
        // The menu's state is worked out again after the file may have vanished. The first entry
        // depends on the file being there, while the fifth must stay usable.
        FForm->UpdateAttachmentContextCommands();
        const auto items = FForm->AttachmentContextMenu()->actions();
        EXPECT_EQ(items[0]->isEnabled(), !row.Vanish) << row.Name;
        EXPECT_TRUE(items[4]->isEnabled()) << "a vanished file can still be removed";
        FForm->Session().ClearDirty();
    }

    // A protected copy opens as its readable view, never as the envelope.
    FForm->BeginNew(GComposeImap);
    const std::string root = FForm->Session().AttachmentRoot();
    Infrastructure::EnableAttachmentProtection(root, "compose-geheim");
    FForm->SubjectEdit()->setText(QStringLiteral("Geschützt"));
    FForm->AttachFile(ComposeWriteFile(GFolder + "/open/brief.txt", "Lieber Max"));
    ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert"));
    ASSERT_TRUE(Infrastructure::IsAttachmentEnvelope(FForm->Session().Attachments()[0].LocalPath));
    std::string openedPath;
    FForm->FOpenFile = [&](const std::string& AFile, Infrastructure::TFileExecutionPolicy) { openedPath = AFile; };
    FForm->OpenSelectedAttachment();
    EXPECT_EQ(ComposeReadFile(openedPath), "Lieber Max");
    // The program gets another path than the stored one, and the file there holds the plain text.
    EXPECT_NE(openedPath, FForm->Session().Attachments()[0].LocalPath);

    // Save as writes plaintext where the user chose, in a folder made for it.
    const std::string copy = GFolder + "/export/neu/brief.txt";
    FForm->FChooseAttachmentSaveName = [&](const std::string& AProposed) {
        EXPECT_EQ(AProposed, "brief.txt");
        return copy;
    };
    FForm->SaveSelectedAttachmentAs();
    EXPECT_EQ(ComposeReadFile(copy), "Lieber Max");
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Die Anlage wurde gespeichert."));
}

// The button and the drop end in the same list. Files are added through the choice first, then
// dragged over the window and over the body, since the body's canvas gets its own drag events.
TEST_F(ComposeFormStore, TheAttachCommandAndFilesDroppedOnTheWindowOrTheBodyAddAttachments)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    const std::string folder = GFolder + "/drop";
    const std::vector<std::string> files = { ComposeWriteFile(folder + "/eins.txt", "1"), ComposeWriteFile(folder + "/zwei.pdf", "2"),
        ComposeWriteFile(folder + "/drei.png", "3") };
    FForm->FChooseAttachmentFiles = [&] { return files; };
    QTest::mouseClick(FForm->AttachFileButton(), Qt::LeftButton);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("3 Anlagen wurden hinzugefügt."));
    EXPECT_EQ(FForm->AttachmentList()->Count(), 3);
    // An empty list is what a cancelled choice returns.
    FForm->FChooseAttachmentFiles = [] { return std::vector<std::string> {}; };
    QTest::mouseClick(FForm->AttachFileButton(), Qt::LeftButton);
    EXPECT_EQ(FForm->AttachmentList()->Count(), 3) << "a cancelled choice adds nothing";

    // Builds the data of a drag from local paths. The caller owns it, because a drag event only
    // points to its data, so it has to live until the event was delivered.
    auto mime = [](const std::vector<std::string>& APaths) {
        auto* data = new QMimeData();
        QList<QUrl> urls;
        for (const std::string& path : APaths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        data->setUrls(urls);
        return std::unique_ptr<QMimeData>(data);
    };
    // A drag with only a folder or a vanished file is refused; one existing file is enough.
    for (QWidget* target : { static_cast<QWidget*>(FForm.get()), BodyCanvas() }) {
        for (const auto& [paths, accepted] : std::vector<std::pair<std::vector<std::string>, bool>> {
                 { { folder }, false }, { { folder + "/nie.txt" }, false }, { { folder, files[0] }, true } }) {
            const auto data = mime(paths);
            // The source offers copying and moving. The window must settle on copying, or the
            // program the file comes from could delete it after the drop.
            QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &enter);
            EXPECT_EQ(enter.isAccepted(), accepted) << paths.back();
            if (accepted) {
                EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
            }
        }
        // One of the three paths does not exist. The other two are added and counted, and the
        // status line names 2.
        const auto data = mime({ files[0], folder + "/nie.txt", files[1] });
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        const size_t before = FForm->Session().Attachments().size();
        QApplication::sendEvent(target, &drop);
        EXPECT_EQ(FForm->Session().Attachments().size(), before + 2);
        EXPECT_EQ(FForm->StatusText(), QStringLiteral("2 Anlagen wurden hinzugefügt."));
    }
    // Also the picture dropped or chosen is an ordinary attachment here; a file added this way
    // does not turn into part of the body.
    for (const auto& attachment : FForm->Session().Attachments())
        EXPECT_FALSE(attachment.IsInline);
    FForm->hide();
}

// The reply is stored twice, with the quote untouched and with a name in it changed. The text
// typed above the quote must not be a reason to write the quote anew.
TEST_F(ComposeFormStore, AnUntouchedQuoteIsStoredAsTheOriginalHadItAndAnEditedOneInTheEditorsForm)
{
    Domain::TMailMessage original = Original("Angebot");
    // Markup the editor loads in a form of its own: a comment and Office's empty paragraph
    // element go, beside upper-case tags, bare attributes and an entity.
    original.BodyHtml = "<DIV CLASS=gruss><P STYLE='color:#123456'>Hallo&nbsp;Ines,<!-- Vorlage 3 --><BR>anbei   das Angebot.<o:p></o:p></P>"
                        "<FONT face=Arial>Max</FONT></DIV>";
    FContext->FMailRepository->SaveMessage(original);
    for (const bool edit : { false, true }) {
        FForm->BeginReply(original, false, true);
        std::string before, loadedQuote;
        // The quote as loaded is taken from the session's message before the window is shown, and
        // serves as the measure for both rounds.
        ASSERT_TRUE(Application::TrySplitQuotedOriginal(FForm->Session().Message().BodyHtml, before, loadedQuote));
        EXPECT_TRUE(FForm->HasPreservedQuotedHtml());
        ShowAndWait();
        QTest::keyClicks(BodyCanvas(), QStringLiteral("Gern."));
        if (edit) {
            const QString text = QString::fromStdString(FForm->EditorContent().BodyText);
            const int at = static_cast<int>(text.indexOf(QStringLiteral("Max")));
            ASSERT_GE(at, 0);
            // The position in the body's text selects the three letters, and the typing replaces
            // them.
            ASSERT_TRUE(FForm->BodyHtmlEditor()->SelectDocumentTextRange(at, 3));
            QTest::keyClicks(BodyCanvas(), QStringLiteral("Max Muster"));
        }
        ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert"));
        const Domain::TMailMessage stored = Stored(FForm->Session().Message().Id);
        std::string storedBefore, storedQuote;
        ASSERT_TRUE(Application::TrySplitQuotedOriginal(stored.BodyHtml, storedBefore, storedQuote)) << stored.BodyHtml;
        EXPECT_NE(storedBefore.find("Gern."), std::string::npos) << storedBefore;
        if (!edit) {
            // Byte for byte the same, including the comment and the upper-case tags that the
            // editor would not have written like this.
            EXPECT_EQ(storedQuote, loadedQuote);
        } else {
            EXPECT_NE(storedQuote, loadedQuote);
            EXPECT_NE(storedQuote.find("Max Muster"), std::string::npos) << storedQuote;
        }
        FForm->hide();
    }
}

// A 1 × 1 PNG.
constexpr const char* kComposeSignaturePng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// Builds a signature record without saving it. The two flags make it the default for new messages
// and for replies; a signature may be either, both or none.
Domain::TMailSignature ComposeSignature(const Core::TEntityId& AAccountId, const std::string& AName, const std::string& AHtml,
    const std::string& AText, bool ANew, bool AReply)
{
    Domain::TMailSignature signature;
    signature.Id = Core::NewEntityId();
    signature.AccountId = AAccountId;
    signature.Name = AName;
    signature.BodyHtml = AHtml;
    signature.BodyText = AText;
    signature.IsDefaultNew = ANew;
    signature.IsDefaultReply = AReply;
    return signature;
}

// Uses the disabled account for its signatures, so that no other case finds a signature in the
// messages of the accounts it composes with.
class ComposeSignatureStore : public ComposeFormStore {
protected:
    void SetUp() override
    {
        ComposeFormStore::SetUp();
        // Signatures stay in the suite's database from case to case. Removing them first leaves a
        // single default for each kind in the cases that store their own.
        for (const auto& signature : FContext->FSignatureRepository->GetSignatures(GComposeDisabled))
            FContext->FSignatureRepository->DeleteSignature(signature.Id);
    }
};

// The picture has to be written to disk before the body can name it, so the signature does not go
// in when the message is begun. Either the focus timer after showing or the first save puts it in,
// whichever comes first.
TEST_F(ComposeSignatureStore, APictureSignatureWaitsAndIsInTheStoredMessageBeforeTheFirstSave)
{
    FContext->FSignatureRepository->SaveSignature(ComposeSignature(GComposeDisabled, "Bild",
        std::string("<p>Gruß, Ines</p><img src=\"data:image/png;base64,") + kComposeSignaturePng + "\">", "Gruß, Ines", true, false));
    FForm->BeginNew(GComposeDisabled);
    EXPECT_TRUE(FForm->Session().DeferredDefaultSignature());
    EXPECT_EQ(FForm->Session().Message().BodyHtml.find("Gruß"), std::string::npos);
    ShowAndWait();
    // The focus timer never runs here: the save itself inserts the signature first.
    FForm->EditorFocusTimer()->stop();
    FForm->SubjectEdit()->setText(QStringLiteral("Mit Bild"));
    ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert"));
    EXPECT_FALSE(FForm->Session().DeferredDefaultSignature());
    const Domain::TMailMessage stored = Stored(FForm->Session().Message().Id);
    EXPECT_NE(stored.BodyHtml.find("data-velmora-signature=\"1\""), std::string::npos) << stored.BodyHtml;
    EXPECT_NE(stored.BodyHtml.find("Gruß, Ines"), std::string::npos) << stored.BodyHtml;
    // The picture's data is no longer inside the HTML in any spelling. The body refers to it by
    // content id, and the data is a file of the message.
    EXPECT_EQ(Core::AsciiLowerCase(stored.BodyHtml).find("data:image/"), std::string::npos) << stored.BodyHtml;
    EXPECT_NE(stored.BodyText.find("Gruß, Ines"), std::string::npos) << stored.BodyText;
    const auto attachments = FContext->FMailRepository->GetAttachments(stored.Id);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_TRUE(attachments[0].IsInline);
    EXPECT_EQ(attachments[0].ContentType, "image/png");
    EXPECT_EQ(attachments[0].FileName.rfind("signature-image-", 0), 0u) << attachments[0].FileName;
    // The content id ties the two together: the one in the body must be that of the stored
    // attachment, or the picture would not show at the receiver.
    EXPECT_NE(stored.BodyHtml.find("cid:" + attachments[0].ContentId), std::string::npos);
    EXPECT_EQ(attachments[0].LocalPath.rfind(FForm->Session().MessageAttachmentFolder() + "/", 0), 0u) << attachments[0].LocalPath;
    EXPECT_TRUE(std::filesystem::exists(attachments[0].LocalPath));
    EXPECT_EQ(FForm->AttachmentList()->Count(), 0) << "a signature picture is no chip";
    FForm->hide();

    // Shown again for a new message, the focus timer puts it in a moment later.
    FForm->BeginNew(GComposeDisabled);
    // This time the timer runs, so showing the window is enough and nothing is saved.
    ShowAndWait();
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("!FForm->Session().DeferredDefaultSignature()", [&] { return !FForm->Session().DeferredDefaultSignature(); }));
    EXPECT_NE(FForm->EditorContent().BodyHtml.find("data-velmora-signature"), std::string::npos);
    EXPECT_NE(FForm->EditorContent().BodyText.find("Gruß, Ines"), std::string::npos);
    FForm->hide();
}

// A signature that could not be prepared stays pending instead of being dropped. Once the obstacle
// is gone the next save tries again and stores the message with it.
TEST_F(ComposeSignatureStore, AFailingPictureIsReportedAndTriedAgainBeforeTheNextSave)
{
    FContext->FSignatureRepository->SaveSignature(ComposeSignature(GComposeDisabled, "Bild",
        std::string("<p>Ines</p><img src=\"data:image/png;base64,") + kComposeSignaturePng + "\">", "Ines", true, false));
    FForm->BeginNew(GComposeDisabled);
    // A file where the message's folder should be: the picture cannot be written.
    const std::string folder = FForm->Session().MessageAttachmentFolder();
    // A plain file under the folder's name keeps the folder from being made, which fails on any
    // system without needing special permissions.
    ComposeWriteFile(folder, "im Weg");
    FForm->PrepareDeferredSignature();
    EXPECT_EQ(FForm->StatusText().toStdString().rfind("Signaturbild konnte nicht vorbereitet werden: ", 0), 0u)
        << FForm->StatusText().toStdString();
    EXPECT_TRUE(FForm->Session().DeferredDefaultSignature());
    // The body is left without half a signature after the failure.
    EXPECT_EQ(FForm->EditorContent().BodyHtml.find("data-velmora-signature"), std::string::npos);
    std::filesystem::remove(folder);
    FForm->SubjectEdit()->setText(QStringLiteral("Zweiter Versuch"));
    ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert")) << FForm->StatusText().toStdString();
    EXPECT_NE(Stored(FForm->Session().Message().Id).BodyHtml.find("data-velmora-signature"), std::string::npos);
}

// A signature without a picture needs no file and is part of the body at once. The account has one
// for new messages and one for replies and forwards, and each must turn up only in its own kind.
TEST_F(ComposeSignatureStore, SignaturesWithoutPicturesGoInAtOnceAReplysAboveTheQuote)
{
    FContext->FSignatureRepository->SaveSignature(ComposeSignature(GComposeDisabled, "Neu", "<p>Neue Grüße</p>", "Neue Grüße", true, false));
    FContext->FSignatureRepository->SaveSignature(ComposeSignature(GComposeDisabled, "Antwort",
        "<html><head><style>.s{color:#336}</style></head><body><p class=\"s\">Viele Grüße</p></body></html>", "Viele Grüße", false, true));
    FForm->BeginNew(GComposeDisabled);
    EXPECT_FALSE(FForm->Session().DeferredDefaultSignature());
    const std::string newBody = FForm->Session().Message().BodyHtml;
    // The body begins with an empty paragraph, in which the user types, and the signature follows
    // in its own marked block.
    EXPECT_EQ(newBody.rfind("<p style=\"margin:0;line-height:1.18;font-family:'Tervane Sans';font-size:15px;color:#000000\"></p>", 0), 0u)
        << newBody;
    EXPECT_NE(newBody.find("<div data-velmora-signature=\"1\" style=\"margin:0;line-height:1.18;font-family:'Tervane Sans',Arial,sans-serif\">"),
        std::string::npos) << newBody;
    EXPECT_NE(newBody.find("Neue Grüße"), std::string::npos);

    Domain::TMailMessage original = Message(Folder(GComposeDisabled, Domain::mfkInbox), Domain::mssNone, GComposeDisabled);
    original.FromAddress = "max@example.test";
    original.Subject = "Frage";
    original.BodyKind = Domain::mbkHtml;
    original.BodyHtml = "<p>Kommst du?</p>";
    original.BodyText = "Kommst du?";
    FContext->FMailRepository->SaveMessage(original);
    Domain::TMailMessage longOriginal = original;
    // Another id is needed because both originals are stored in the same folder; the same id would
    // overwrite the short one.
    longOriginal.Id = Core::NewEntityId();
    longOriginal.BodyHtml = "<p>Kommst du?</p>" + ComposeLongBodyHtml();
    FContext->FMailRepository->SaveMessage(longOriginal);
    // A long original's body is built on the window's worker: the same body, once it is there.
    for (const bool forward : { false, true })
    for (const Domain::TMailMessage* replied : { &original, &longOriginal }) {
        SCOPED_TRACE(std::string(forward ? "forward" : "reply") + (replied == &original ? "" : " of a long mail"));
        if (forward)
            FForm->BeginForward(*replied);
        else
            FForm->BeginReply(*replied, false, true);
        // For the short original the quote is there already and the wait ends at once. For the
        // long one it lets the worker finish, after which the same checks hold for both.
        ASSERT_TRUE(Velmora::TestWait::ProcessEventsUntil("the body built", [&] { return !FForm->Session().QuotePending(); }));
        std::string before, quote;
        ASSERT_TRUE(Application::TrySplitQuotedOriginal(FForm->Session().Message().BodyHtml, before, quote));
        const size_t signature = before.find("data-velmora-signature");
        ASSERT_NE(signature, std::string::npos) << before;
        // The order from the top is typing paragraph, signature, separator, quote. The typed
        // answer therefore stands above the signature.
        EXPECT_GT(signature, before.find("<p style=\"margin:0;line-height:1.18")) << "the typing paragraph comes first: " << before;
        const std::string separator = "</div><br><br>";
        ASSERT_GE(before.size(), separator.size());
        EXPECT_EQ(before.substr(before.size() - separator.size()), separator) << before;
        EXPECT_NE(before.find(".s{color:#336}"), std::string::npos) << "the head's styles go with it: " << before;
        EXPECT_NE(before.find("Viele Grüße"), std::string::npos);
        EXPECT_EQ(before.find("Neue Grüße"), std::string::npos);
        EXPECT_NE(quote.find("Kommst du?"), std::string::npos);
        // The plain text follows the same order: the signature's text, an empty line, and then the
        // quoted original.
        EXPECT_EQ(FForm->Session().Message().BodyText.rfind("Viele Grüße\n\n", 0), 0u) << FForm->Session().Message().BodyText;
    }
}

// Clicks the options one after another, checks the status line and the pressed state of the
// buttons, saves the draft and opens it again. The stored message and the buttons must agree on
// each option.
TEST_F(ComposeFormStore, TheOptionButtonsChangeTheMessageShowItAndAreStoredWithTheDraft)
{
    // Zone and clock are fixed so that the expected times do not depend on the machine. The clock
    // shows 12:00 UTC, which is 13:00 in the window's zone.
    FForm->FTimeZone = *Domain::TTimeZone::Find("Europe/Berlin");
    FNow = static_cast<uint64_t>(Core::TDateTime::Encode(2026, 3, 20, 12, 0).UnixMilliseconds());
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    FForm->SubjectEdit()->setText(QStringLiteral("Optionen"));
    auto click = [&](const char* AName) {
        // The ASSERT leaves only the lambda, so a disabled button is reported by name and simply
        // not clicked.
        ASSERT_TRUE(FForm->RibbonButton(AName)->isEnabled()) << AName;
        FForm->RibbonButton(AName)->Click();
    };
    auto checked = [&](const char* AName) { return FForm->RibbonButton(AName)->Checked(); };

    click("DeliveryReceiptButton");
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Übermittlungsbestätigung wird angefordert."));
    EXPECT_TRUE(checked("DeliveryReceiptButton"));
    click("ReadReceiptButton");
    // The second click takes the option back, so the stored message must not ask for a read
    // receipt.
    click("ReadReceiptButton");
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Lesebestätigung deaktiviert."));
    EXPECT_FALSE(checked("ReadReceiptButton"));
    click("SignMessageButton");
    click("EncryptMessageButton");
    EXPECT_TRUE(checked("SignMessageButton") && checked("EncryptMessageButton"));
    // The two priorities exclude each other: the later click wins and releases the first button.
    click("HighPriorityButton");
    click("LowPriorityButton");
    EXPECT_FALSE(checked("HighPriorityButton"));
    EXPECT_TRUE(checked("LowPriorityButton"));
    click("ShowBccButton");
    EXPECT_TRUE(FForm->BccEdit()->isVisible());
    EXPECT_TRUE(checked("ShowBccButton"));

    // The delay prompt: a time a minute ago is refused and keeps the earlier delay.
    std::vector<std::string> answers = { "20.03.2026 15:30", "20.03.2026 12:59", "29.03.2026 02:30" };
    std::vector<std::string> proposed;
    FForm->FPromptText = [&](const std::string&, const std::string&, std::string& AValue) {
        // Records the proposal before it is replaced by the next answer. The answers are used up
        // from the front, one for each click.
        proposed.push_back(AValue);
        AValue = answers.front();
        answers.erase(answers.begin());
        return true;
    };
    std::string error;
    FForm->FShowError = [&](const std::string&, const std::string& AText) { error = AText; };
    click("DelayDeliveryButton");
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Zeitversetzter Versand ist eingerichtet."));
    EXPECT_EQ(FForm->RibbonButton("DelayDeliveryButton")->Caption(), QStringLiteral("Übermittlung verzögern\r\n20.03.2026 15:30"));
    click("DelayDeliveryButton");
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Der Versandzeitpunkt muss in der Zukunft liegen."));
    click("DelayDeliveryButton");
    EXPECT_FALSE(error.empty());
    // The first proposal is an hour from now, 14:00 local. The later ones are the 15:30 set
    // before, which also shows that the two refused answers changed nothing.
    EXPECT_EQ(proposed, (std::vector<std::string> { "20.03.2026 14:00", "20.03.2026 15:30", "20.03.2026 15:30" }));
    // 15:30 in the window's zone is 14:30 in UTC, an hour less.
    EXPECT_EQ(FForm->Session().Message().DeferredUntilUtc, Core::TDateTime::Encode(2026, 3, 20, 14, 30));
    EXPECT_TRUE(checked("DelayDeliveryButton"));

    // Reply-to: an address, then an empty answer.
    answers = { " team@example.test ", "" };
    click("ReplyToButton");
    EXPECT_EQ(FForm->RibbonButton("ReplyToButton")->Caption(), QStringLiteral("Antworten an\r\nteam@example.test"));
    EXPECT_TRUE(checked("ReplyToButton"));
    ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert"));
    const Domain::TMailMessage stored = Stored(FForm->Session().Message().Id);
    EXPECT_TRUE(stored.RequestDeliveryReceipt);
    EXPECT_FALSE(stored.RequestReadReceipt);
    EXPECT_EQ(stored.SecurityMode, Domain::msmSignAndEncrypt);
    EXPECT_EQ(stored.Priority, Domain::mpLow);
    EXPECT_EQ(stored.ReplyToAddress, "team@example.test");
    EXPECT_EQ(stored.DeferredUntilUtc, Core::TDateTime::Encode(2026, 3, 20, 14, 30));
    click("ReplyToButton");
    EXPECT_FALSE(checked("ReplyToButton"));
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Antworten gehen an das Absenderkonto."));
    EXPECT_EQ(FForm->RibbonButton("ReplyToButton")->Caption(), QStringLiteral("Antworten|richten an"));
    FForm->hide();

    // The stored draft opens with its options on the buttons.
    FForm->BeginEditDraft(stored);
    EXPECT_TRUE(checked("DeliveryReceiptButton"));
    EXPECT_TRUE(checked("SignMessageButton") && checked("EncryptMessageButton"));
    EXPECT_TRUE(checked("LowPriorityButton"));
    EXPECT_TRUE(checked("ReplyToButton"));
    EXPECT_EQ(FForm->RibbonButton("DelayDeliveryButton")->Caption(), QStringLiteral("Übermittlung verzögern\r\n20.03.2026 15:30"));
}

// Switching to plain text drops the formatting for good. On the way back the HTML is made from the
// text, so neither the bold word nor the preserved original quote may come back.
TEST_F(ComposeFormStore, PlainTextAndBackRegeneratesTheHtmlFromTheTextAndForgetsThePreservedQuote)
{
    Domain::TMailMessage original = Original("Liste");
    original.BodyHtml = "<p><b>Was</b> fehlt noch?</p>";
    FContext->FMailRepository->SaveMessage(original);
    FForm->BeginReply(original, false, true);
    ShowAndWait();
    // Makes sure there is a preserved quote at all, so that its absence after the switch says
    // something.
    ASSERT_TRUE(FForm->HasPreservedQuotedHtml());
    FForm->RibbonButton("PlainTextFormatButton")->Click();
    EXPECT_TRUE(FForm->PlainTextMode());
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Nur-Text-Nachricht"));
    EXPECT_TRUE(FForm->BodyPreview()->isVisible());
    EXPECT_FALSE(FForm->BodyHtmlEditor()->isVisible());
    EXPECT_FALSE(FForm->HasPreservedQuotedHtml());
    EXPECT_TRUE(FForm->RibbonButton("OptionsPlainTextFormatButton")->Checked());
    EXPECT_FALSE(FForm->RibbonButton("HtmlFormatButton")->Checked());
    const QString text = FForm->BodyEditor()->Text();
    EXPECT_TRUE(text.contains(QStringLiteral("Was fehlt noch?"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("<b>")) || text.contains(QStringLiteral("<p"))) << text.toStdString();

    // Typed on the page preview, it is the stored plain text.
    FForm->BodyPreview()->setFocus();
    QTest::keyClicks(FForm->BodyPreview(), QStringLiteral("Brot"));
    EXPECT_TRUE(FForm->BodyEditor()->Text().startsWith(QStringLiteral("Brot"))) << FForm->BodyEditor()->Text().toStdString();
    EXPECT_TRUE(FForm->Session().DraftDirty());
    QTest::keyClick(FForm->BodyPreview(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf gespeichert"));
    Domain::TMailMessage stored = Stored(FForm->Session().Message().Id);
    EXPECT_EQ(stored.BodyKind, Domain::mbkPlainText);
    // A plain message is stored without HTML, so a reader cannot show an old formatted version
    // beside the new text.
    EXPECT_TRUE(stored.BodyHtml.empty());
    EXPECT_EQ(stored.BodyText.rfind("Brot", 0), 0u) << stored.BodyText;
    EXPECT_NE(stored.BodyText.find("Was fehlt noch?"), std::string::npos);

    // Back to HTML: made from the text, no bold and no preserved quote any more.
    FForm->RibbonButton("OptionsHtmlFormatButton")->Click();
    EXPECT_FALSE(FForm->PlainTextMode());
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("HTML-Nachricht"));
    EXPECT_TRUE(FForm->BodyHtmlEditor()->isVisible());
    EXPECT_FALSE(FForm->HasPreservedQuotedHtml());
    ASSERT_TRUE(FForm->StoreDraft("Entwurf gespeichert"));
    stored = Stored(FForm->Session().Message().Id);
    EXPECT_EQ(stored.BodyKind, Domain::mbkHtml);
    EXPECT_NE(stored.BodyHtml.find("Brot"), std::string::npos) << stored.BodyHtml;
    EXPECT_NE(stored.BodyHtml.find("Was fehlt noch?"), std::string::npos) << stored.BodyHtml;
    EXPECT_EQ(stored.BodyHtml.find("<b>Was</b>"), std::string::npos) << stored.BodyHtml;
    FForm->hide();

    // A stored plain draft opens in plain mode.
    FForm->BeginEditDraft(Stored(FForm->Session().Message().Id));
    EXPECT_FALSE(FForm->PlainTextMode());
    // Only passed to the window and not stored: BeginEditDraft takes mode and text from the
    // message it is given. Opening must not count as a change.
    Domain::TMailMessage plain = stored;
    plain.BodyKind = Domain::mbkPlainText;
    plain.BodyHtml.clear();
    plain.BodyText = "Nur Text\r\nZeile zwei";
    FForm->BeginEditDraft(plain);
    EXPECT_TRUE(FForm->PlainTextMode());
    EXPECT_EQ(FForm->BodyEditor()->Text(), QStringLiteral("Nur Text\r\nZeile zwei"));
    EXPECT_FALSE(FForm->Session().DraftDirty());
}

// Collects the names of the enabled buttons and compares them with the full list. A command that
// gains or loses its handler must be changed here as well, or the case fails.
TEST_F(ComposeFormStore, TheRibbonIsTheCaptionBarAndOnlyCommandsWithAHandlerAreEnabled)
{
    EXPECT_TRUE(FForm->windowFlags().testFlag(Qt::FramelessWindowHint));
    FForm->BeginNew(GComposeImap);
    FForm->SubjectEdit()->setText(QStringLiteral("Plan"));
    EXPECT_EQ(FForm->Ribbon()->Caption(), QStringLiteral("Plan – Nachricht"));
    std::set<std::string> enabled;
    // Buttons without a name, and those that the form does not find under their name, are passed
    // over.
    for (auto* button : FForm->findChildren<velRibbon::TVelRibbonButton*>())
        if (button->isEnabled() && !button->objectName().isEmpty() && FForm->RibbonButton(button->objectName().toLatin1().constData()))
            enabled.insert(button->objectName().toStdString());
    EXPECT_EQ(enabled, (std::set<std::string> { "SaveDraftButton", "AttachFileButton", "InsertAttachFileButton", "HighPriorityButton",
                           "AddressBookButton", "CheckNamesButton", "LinkButton", "PictureButton", "TableButton", "SignatureButton", "InsertSignatureButton", "LowPriorityButton", "HtmlFormatButton", "PlainTextFormatButton", "OptionsHtmlFormatButton",
                           "MessageBoldButton", "BoldButton", "MessageBulletButton", "BulletButton", "ClearFormattingButton",
                           "OptionsPlainTextFormatButton", "ShowBccButton", "DeliveryReceiptButton", "ReadReceiptButton",
                           "DelayDeliveryButton", "ReplyToButton", "SignMessageButton", "EncryptMessageButton",
                           // formatting of the HTML body
                           "MessageItalicButton", "MessageUnderlineButton", "MessageNumberingButton", "MessageListFormatButton",
                           "MessageAlignLeftButton", "MessageAlignCenterButton", "MessageAlignRightButton", "PasteButton", "CutButton",
                           "CopyButton", "SelectAllButton", "UndoButton", "RedoButton", "GrowFontButton", "ShrinkFontButton",
                           "ItalicButton", "UnderlineButton", "StrikeoutButton", "SubscriptButton", "SuperscriptButton",
                           "TextColorBlackButton", "TextColorRedButton", "TextColorBlueButton", "NumberingButton", "ListFormatButton",
                           "AlignLeftButton", "AlignCenterButton", "AlignRightButton", "AlignJustifyButton", "DecreaseIndentButton",
                           "IncreaseIndentButton", "SingleSpacingButton", "WideSpacingButton", "HeadingButton", "QuoteButton",
                           "CodeButton", "HorizontalRuleButton", "DiscListStyleButton", "CircleListStyleButton", "SquareListStyleButton",
                           "DecimalListStyleButton", "DecimalLeadingZeroListStyleButton", "LowerAlphaListStyleButton",
                           "UpperAlphaListStyleButton", "LowerRomanListStyleButton", "UpperRomanListStyleButton",
                           "NormalParagraphStyleButton", "Heading1StyleButton", "Heading2StyleButton", "Heading3StyleButton",
                           "Heading4StyleButton", "Heading5StyleButton", "Heading6StyleButton",
                           // find, replace and the small insert commands
                           "FindButton", "ReplaceButton", "FormatFindButton", "InsertDateTimeButton", "InsertSymbolButton",
                           "WordCountButton", "ReviewSelectAllButton", "AutoTextButton",
                           // writing assistance
                           "SpellingButton", "DictationButton", "ReadAloudButton", "StopReadAloudButton", "TranslateButton",
                           "TextPredictionButton" }));
    // Change case is the plain-text body's; Automatisch, no marker and restarting need a list.
    for (const char* name : { "ChangeCaseButton", "SentenceCaseButton", "AutomaticListStyleButton", "NoListMarkerStyleButton",
             "RestartNumberingButton" })
        EXPECT_FALSE(FForm->RibbonButton(name)->isEnabled()) << name;
    EXPECT_TRUE(FForm->RibbonButton("SpellingButton")->isEnabled());
    // Entwurf speichern on the ribbon saves.
    FForm->SaveDraftButton()->Click();
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Entwurf gespeichert"));
    EXPECT_TRUE(Exists(FForm->Session().Message().Id));
}

// The texts set by the program itself, as opposed to those of the design, must be in English too:
// status lines, captions and the plural of added files.
TEST_F(ComposeFormStore, TheWindowsOwnTextsFollowTheLanguage)
{
    InitializeLocalization("Languages", "en");
    {
        // The form lives in a block of its own, so that it is gone before the localization is shut
        // down below.
        TVelComposeForm form;
        form.Bind(FContext.get());
        form.BeginNew(GComposeImap);
        const std::string folder = GFolder + "/english";
        const std::string one = ComposeWriteFile(folder + "/a.txt", "a");
        const std::string two = ComposeWriteFile(folder + "/b.txt", "b");
        form.AddAttachmentFiles({ one });
        EXPECT_EQ(form.StatusText(), QStringLiteral("One attachment was added."));
        // The first file is added a second time. Files are not compared with those already
        // attached, so both count and the line names 2.
        form.AddAttachmentFiles({ one, two });
        EXPECT_EQ(form.StatusText(), QStringLiteral("2 attachments were added."));
        form.RibbonButton("PlainTextFormatButton")->Click();
        EXPECT_EQ(form.StatusText(), QStringLiteral("Plain text message"));
        form.RibbonButton("ReadReceiptButton")->Click();
        EXPECT_EQ(form.StatusText(), QStringLiteral("A read receipt will be requested."));
        form.SubjectEdit()->setText(QStringLiteral("Hello"));
        // The German text is passed as the key, and the status bar shows its translation.
        ASSERT_TRUE(form.StoreDraft("Entwurf gespeichert"));
        EXPECT_EQ(form.StatusText(), QStringLiteral("Draft saved"));
        EXPECT_EQ(form.RibbonButton("AttachFileButton")->Caption(), QStringLiteral("Attach file"));
        EXPECT_EQ(form.RibbonButton("DelayDeliveryButton")->Caption(), QStringLiteral("Delay|delivery"));
        const auto groups = form.findChildren<velRibbon::TVelRibbonGroup*>(QStringLiteral("SpeechGroup"));
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups.front()->Caption(), QStringLiteral("Voice and audio"));
    }
    FinalizeLocalization();
}


// Every ribbon caption of the English window is English: one that reads as in German is
// one of the few names both languages share.
TEST_F(ComposeFormStore, NoRibbonCaptionStaysGermanInTheEnglishWindow)
{
    // Builds a window in the given language and returns the captions of its ribbon buttons and
    // groups by object name. The names do not change with the language, so the two results can be
    // laid side by side.
    auto captions = [this](const char* ALanguage) {
        InitializeLocalization("Languages", ALanguage);
        std::map<QString, QString> result;
        {
            TVelComposeForm form;
            form.Bind(FContext.get());
            form.BeginNew(GComposeImap);
            for (QWidget* each : form.findChildren<QWidget*>()) {
                if (auto* button = dynamic_cast<velRibbon::TVelRibbonButton*>(each))
                    result[button->objectName()] = button->Caption();
                else if (auto* group = dynamic_cast<velRibbon::TVelRibbonGroup*>(each))
                    result[group->objectName()] = group->Caption();
            }
        }
        FinalizeLocalization();
        return result;
    };
    const std::map<QString, QString> german = captions("de");
    const std::map<QString, QString> english = captions("en");
    // The same controls must exist in both windows. The lower bound guards against two empty lists
    // that would agree with each other.
    ASSERT_EQ(german.size(), english.size());
    ASSERT_GT(german.size(), 20u);
    // Captions that read the same in both languages. A new caption that is equal in German and
    // English has to be added here; anything else that is equal counts as not translated.
    const std::set<QString> shared = { QStringLiteral("HTML"), QStringLiteral("Bcc"), QStringLiteral("Format"),
        QStringLiteral("Link"), QStringLiteral("Code"), QStringLiteral("Normal"), QStringLiteral("1, 2, 3"),
        QStringLiteral("01, 02, 03"), QStringLiteral("a, b, c"), QStringLiteral("A, B, C"), QStringLiteral("i, ii, iii"),
        QStringLiteral("I, II, III"), QStringLiteral("Text"), QStringLiteral("AutoText") };
    for (const auto& [name, text] : german) {
        ASSERT_EQ(english.count(name), 1u) << name.toStdString();
        if (english.at(name) == text) {
            EXPECT_EQ(shared.count(text), 1u) << name.toStdString() << ": " << text.toStdString();
        }
    }
    // A few captions are checked by their exact words, since a caption that merely differs from
    // the German one could still be wrong.
    EXPECT_EQ(english.at(QStringLiteral("SecurityGroup")), QStringLiteral("Security"));
    EXPECT_EQ(english.at(QStringLiteral("SignMessageButton")), QStringLiteral("Sign digitally"));
    EXPECT_EQ(english.at(QStringLiteral("SpellingButton")), QStringLiteral("Spelling"));
    EXPECT_EQ(english.at(QStringLiteral("PasteButton")), QStringLiteral("Paste"));
    EXPECT_EQ(english.at(QStringLiteral("UpperCaseButton")), QStringLiteral("UPPERCASE"));
}


// At the designed size every page shows all its groups; the format page leaves out only its
// clipboard, whose commands the body's context menu also has. A group that does not fit is
// left out whole, so a missing group means commands without a way in.
TEST_F(ComposeFormStore, AtTheDesignedSizeOnlyTheClipboardIsLeftOut)
{
    for (const char* language : { "de", "en" }) {
        SCOPED_TRACE(language);
        InitializeLocalization("Languages", language);
        {
            TVelComposeForm form;
            // Keeps showing the window from changing the size set below, on which the whole check
            // depends.
            form.FRestorePlacementOnShow = false;
            form.Bind(FContext.get());
            form.BeginNew(GComposeImap);
            form.resize(1120, 820);
            form.show();
            ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&form));
            velRibbon::TVelRibbon* ribbon = form.Ribbon();
            std::vector<std::string> leftOut;
            for (int index = 0; index < 5; ++index) {
                ribbon->SetActivePageIndex(index);
                velRibbon::TVelRibbonPage* page = ribbon->ActivePage();
                ASSERT_NE(page, nullptr);
                // The layout is brought up to date right after the page change, so the group
                // positions read next are not those of an earlier state.
                page->UpdateLayout();
                // Only the page's direct children are looked at. A group that is shown must also
                // end inside the page, not only be marked as fitting.
                for (auto* group : page->findChildren<velRibbon::TVelRibbonGroup*>(Qt::FindDirectChildrenOnly)) {
                    if (group->OverflowHidden)
                        leftOut.push_back(group->objectName().toStdString());
                    else
                        EXPECT_LE(group->geometry().right(), page->width()) << group->objectName().toStdString();
                }
            }
            // The list runs over all five pages, so exactly one group may be missing in total, and
            // it has to be the clipboard.
            EXPECT_EQ(leftOut, std::vector<std::string> { "ClipboardGroup" });
            form.Session().ClearDirty();
        }
        FinalizeLocalization();
    }
}

// Pictures for a person to look at (VELMORA_SCREENSHOT_DIR names the folder): a reply with
// its quote in German and in English.
TEST_F(ComposeFormStore, ScreenshotsOfAReply)
{
    // Without the variable the case is reported as skipped. It checks hardly anything itself; its
    // result is the two files.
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
        ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(&form));
        QTest::keyClicks(form.BodyHtmlEditor()->Viewport()->Canvas(), QStringLiteral("Ja, Freitag um 10 Uhr passt."));
        form.SubjectEdit()->setFocus();
        // Gives the layout and painting some turns of the event loop before the picture is taken,
        // each of at most 5 ms.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        form.grab().save(QString::fromUtf8(folder) + QStringLiteral("/compose-reply-") + QString::fromLatin1(language) + QStringLiteral(".png"));
        form.hide();
    }
    FinalizeLocalization();
}

// A click into the empty part of a new message's body, under its only line, gives the
// caret to that line: what is typed then stands in the body.
TEST_F(ComposeFormStore, AClickUnderTheLastLineOfTheBodyPutsTheCaretAtItsEnd)
{
    FForm->BeginNew(GComposeImap);
    FForm->FRestorePlacementOnShow = false;
    FForm->resize(1100, 820);
    ShowAndWait();
    QWidget* canvas = BodyCanvas();
    // The window may still be growing to its new size after it was shown, and the click position
    // is worked out from the final height.
    ASSERT_TRUE(ProcessUntil([&] { return FForm->BodyHtmlEditor()->Viewport()->height() > 300; }));
    ASSERT_GT(FForm->BodyHtmlEditor()->Viewport()->height(), 120);
    ASSERT_GE(canvas->height(), FForm->BodyHtmlEditor()->Viewport()->viewport()->height() - 40) << FForm->height();
    // 30 pixels above the lower edge, far below the only line, and in the middle of the width.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(canvas->width() / 2, canvas->height() - 30));
    QTest::keyClicks(canvas, QStringLiteral("Hallo"));
    EXPECT_NE(FForm->EditorContent().BodyText.find("Hallo"), std::string::npos) << FForm->EditorContent().BodyHtml;
    // Once more under two lines: the text goes behind the second.
    QTest::keyClick(canvas, Qt::Key_Return);
    QTest::keyClicks(canvas, QStringLiteral("zwei"));
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(canvas->width() / 2, canvas->height() - 30));
    QTest::keyClicks(canvas, QStringLiteral("drei"));
    // The click lands below both lines, so the text continues the second one: "zwei" and "drei"
    // stand together.
    EXPECT_NE(FForm->EditorContent().BodyText.find("zweidrei"), std::string::npos) << FForm->EditorContent().BodyHtml;
}

// Every way of closing asks the same question for a changed new message, and none leaves
// a draft of an untouched one: the window's close, Escape in a recipient field, in the
// subject and in the body.
TEST_F(ComposeFormStore, EveryWayOfClosingAsksForAChangedNewMessageAndLeavesNoDraftOfAnUntouchedOne)
{
    struct TWay {
        const char* Name;
        std::function<void()> Type;
        std::function<void()> Close;
    };
    // Returns a function that first moves the focus into the widget and then presses Escape there,
    // since each field handles its keys itself.
    const auto escapeIn = [](QWidget* AWidget) {
        return [AWidget] {
            AWidget->setFocus();
            QTest::keyClick(AWidget, Qt::Key_Escape);
        };
    };
    const auto typeInBody = [&] {
        // The timer puts the focus into its first field a moment after showing. Waiting for it
        // keeps it from taking the focus away in the middle of the typing.
        ASSERT_TRUE(ProcessUntil([&] { return !FForm->EditorFocusTimer()->isActive(); }));
        QTest::mouseClick(BodyCanvas(), Qt::LeftButton, Qt::NoModifier, QPoint(20, BodyCanvas()->height() - 10));
        QTest::keyClicks(BodyCanvas(), QStringLiteral("Text"));
    };
    const std::vector<TWay> ways = {
        { "close", typeInBody, [&] { FForm->close(); } },
        { "Escape in To", [&] { QTest::keyClicks(FForm->ToEdit()->Editor(), QStringLiteral("max@example.test")); },
            escapeIn(FForm->ToEdit()->Editor()) },
        { "Escape in the subject", [&] { QTest::keyClicks(FForm->SubjectEdit(), QStringLiteral("Betreff")); },
            escapeIn(FForm->SubjectEdit()) },
        { "Escape in the body", typeInBody, escapeIn(BodyCanvas()) },
    };
    for (const TWay& way : ways) {
        for (const bool changed : { false, true }) {
            FForm->BeginNew(GComposeImap);
            ShowAndWait();
            int asked = 0;
            std::string question;
            FForm->FAskSaveDraft = [&](const std::string&, const std::string& APrompt) {
                ++asked;
                question = APrompt;
                // The answer is to discard, so a stored message after closing could only come from
                // a save nobody asked for.
                return int(sdcDiscard);
            };
            if (changed)
                way.Type();
            const size_t storedBefore = FStored.size();
            way.Close();
            ASSERT_TRUE(ProcessUntil([&] { return !FForm->isVisible(); })) << way.Name << " " << changed;
            EXPECT_EQ(asked, changed ? 1 : 0) << way.Name << " " << changed;
            if (changed) {
                EXPECT_EQ(question, "Möchten Sie diese Nachricht als Entwurf speichern?") << way.Name;
            }
            // Compared with the count before, because the list is shared by the eight rounds.
            EXPECT_EQ(FStored.size(), storedBefore) << way.Name << " " << changed;
            EXPECT_FALSE(Exists(FForm->Session().Message().Id)) << way.Name << " " << changed;
        }
    }
}

// "Einfügen" takes the desktop clipboard's HTML and pictures: bold text and a link stay
// formatted, a picture becomes an inline attachment the body names by its content id;
// "Nur Text einfügen" takes the text only.
TEST_F(ComposeFormStore, PasteTakesTheClipboardsHtmlAndPicturesAndPlainPasteOnlyItsText)
{
    FForm->BeginNew(GComposeImap);
    ShowAndWait();
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->EditorFocusTimer()->isActive(); }));
    QTest::mouseClick(BodyCanvas(), Qt::LeftButton, Qt::NoModifier, QPoint(20, BodyCanvas()->height() - 10));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Offers the same content as HTML and as text, as a browser does. The clipboard takes
    // ownership of the data, so a new object is made for each offer.
    const auto offerHtml = [&] {
        auto* data = new QMimeData;
        data->setHtml(QStringLiteral("<html><body><!--StartFragment--><b>fett</b> und <a href=\"https://example.test/\">Link</a><!--EndFragment--></body></html>"));
        data->setText(QStringLiteral("fett und Link"));
        clipboard->setMimeData(data);
    };
    offerHtml();
    FForm->PasteButtonClick();
    std::string html = FForm->EditorContent().BodyHtml;
    EXPECT_NE(html.find("https://example.test/"), std::string::npos) << html;
    // Three ways of writing bold are accepted, because what matters is that the word stays bold
    // and not which markup the editor chooses.
    EXPECT_TRUE(html.find("<b>fett</b>") != std::string::npos || html.find("bold\">fett") != std::string::npos
        || html.find("<strong>fett") != std::string::npos) << html;

    QImage picture(10, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // Replaces the HTML on the clipboard, so the next paste finds only the picture.
    clipboard->setImage(picture);
    const size_t before = FForm->Session().Attachments().size();
    FForm->PasteButtonClick();
    html = FForm->EditorContent().BodyHtml;
    ASSERT_EQ(FForm->Session().Attachments().size(), before + 1) << html;
    const Domain::TMailAttachment& pasted = FForm->Session().Attachments().back();
    EXPECT_TRUE(pasted.IsInline);
    // The body names the picture by the content id of the new attachment. The picture's data
    // itself must not be in the HTML, which the next check covers.
    EXPECT_NE(html.find("cid:" + pasted.ContentId), std::string::npos) << html;
    EXPECT_EQ(html.find("data:image"), std::string::npos);

    offerHtml();
    const std::string beforePlain = FForm->EditorContent().BodyHtml;
    FForm->PastePlainTextContextItemClick();
    html = FForm->EditorContent().BodyHtml;
    EXPECT_NE(FForm->EditorContent().BodyText.find("fett und Link"), std::string::npos) << html;
    // The text came without a second link.
    size_t links = 0;
    // Counts the places where the address occurs. One is expected, from the first paste; a second
    // would mean that the plain paste brought the link along.
    for (size_t at = html.find("https://example.test/"); at != std::string::npos; at = html.find("https://example.test/", at + 1))
        ++links;
    EXPECT_EQ(links, 1u) << html;
}

// Checks where a pasted document lands, that its outer tags are left out, and that the shown body
// is patched. A full reload of a long reply would be noticeable to the user at each paste.
TEST_F(ComposeFormStore, AWholeHtmlDocumentPastedIntoAReplyLandsAtTheCaretAboveTheQuoteWithoutAReload)
{
    // A reply to a mail whose HTML is a whole document, typed in as a user does: a line,
    // Enter, a second line made bold, Right, Enter; then a whole HTML document from the
    // clipboard (no fragment comments, as a file put there as text/html).
    Domain::TMailMessage original = Original("Langer Bericht");
    original.BodyHtml = "<html><head><meta charset=\"utf-8\"></head><body><p>Guten Tag,</p><p>hier der Bericht.</p><blockquote>\r\n";
    for (int i = 0; i < 40; ++i)
        original.BodyHtml += "<p>Absatz " + std::to_string(i) + " des Berichts mit <b>fett</b> und einem <a href=\"https://example.test/"
            + std::to_string(i) + "\">Verweis</a>,\r\ndann noch ein wenig mehr Text bis zum Ende des Absatzes.</p>\r\n";
    original.BodyHtml += "</blockquote></body></html>\r\n";
    FContext->FMailRepository->SaveMessage(original);
    FForm->BeginReply(original, false, true);
    ShowAndWait();
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->EditorFocusTimer()->isActive(); }));
    QTest::keyClicks(BodyCanvas(), QStringLiteral("Vielen Dank"));
    QTest::keyClick(BodyCanvas(), Qt::Key_Return);
    QTest::keyClicks(BodyCanvas(), QStringLiteral("Zweite Zeile"));
    // Shift+Home selects the second line and Ctrl+B makes it bold. Right takes the selection away
    // and leaves the caret at its end, so that Enter opens a new line and does not replace the
    // text.
    QTest::keyClick(BodyCanvas(), Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(BodyCanvas(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(BodyCanvas(), Qt::Key_Right);
    QTest::keyClick(BodyCanvas(), Qt::Key_Return);
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<html><body><p>Eingefuegt 1 mit <i>kursiv</i>.</p><p>Eingefuegt 2.</p></body></html>"));
    QGuiApplication::clipboard()->setMimeData(data);
    // The number rises when the viewer gets a new document, so it is read directly before the
    // paste and compared directly after it.
    const uint64_t loads = FForm->BodyHtmlEditor()->ViewportHtmlSerial();
    QTest::keyClick(BodyCanvas(), Qt::Key_V, Qt::ControlModifier);
    // The pasted paragraphs patch the shown blocks: the viewer is not loaded again.
    EXPECT_EQ(FForm->BodyHtmlEditor()->ViewportHtmlSerial(), loads) << FForm->BodyHtmlEditor()->Viewport()->FLastLoadTrace;
    const std::string sent = FForm->SendingContent().BodyHtml;
    const size_t second = sent.find("Zweite Zeile");
    // The two paragraphs must stand side by side exactly as on the clipboard, with the italic word
    // kept and no wrapper around them.
    const size_t pasted = sent.find("<p>Eingefuegt 1 mit <i>kursiv</i>.</p><p>Eingefuegt 2.</p>");
    const size_t quote = sent.find("Absatz 0 des Berichts");
    ASSERT_NE(pasted, std::string::npos) << sent;
    // The order in the outgoing HTML is the typed line, the pasted paragraphs and then the quote,
    // which means that the paste went in at the caret.
    EXPECT_LT(second, pasted) << sent;
    EXPECT_LT(pasted, quote) << sent;
    // The clipboard document's own tags stay out of the message.
    EXPECT_EQ(sent.find("<html"), std::string::npos) << sent.substr(0, 2000);
    EXPECT_EQ(sent.find("<body"), std::string::npos) << sent.substr(0, 2000);
    FForm->Session().ClearDirty();
    FForm->hide();
}
