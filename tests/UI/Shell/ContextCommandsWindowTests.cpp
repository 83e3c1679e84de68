// The context menu commands through the main window on a real profile: a contact's
// "Kategorisieren" reaches the store, a message copied from the list's menu is on the
// desktop clipboard, "Verwandtes suchen" fills the search box, and voting information of
// an Exchange message runs on its own worker, once at a time, with its answer in an
// information box.

#include "ShellStoreFixture.h"

#include "UI/Contacts/ContactsFrame.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormContextCommands.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/MessageListModel.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// Drives context menu commands through a real main form and checks their effect in the store, the
// clipboard, the search box, the status text and the captured prompts. Each test saves its data
// first and then calls Start, so the form loads a profile that already holds it. Helpers then
// bring up a module or a message, and a menu action is triggered by its object name. Work that
// finishes later is awaited with ProcessUntil, while results expected at once are compared right
// after the trigger. The voting test also swaps in its own server job and holds it at a gate,
// which makes the running state observable.
class ContextCommandsWindow : public TShellStoreTest {
protected:
    void Start()
    {
        FForm = std::make_unique<TVelmoraMainForm>();
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        // Both hooks write to FInfos instead of opening a box. Errors get the prefix "error ", so
        // the voting test's exact comparison of the list also fails when an error arrives in place
        // of the information.
        FForm->FPrompts->InfoHook = [this](const std::string& ATitle, const std::string& AText) {
            FInfos.push_back(ATitle + ": " + AText);
        };
        FForm->FPrompts->ErrorHook = [this](const std::string& ATitle, const std::string& AText) {
            FInfos.push_back("error " + ATitle + ": " + AText);
        };
        FForm->show();
        FForm->FWorkOffline = true;
        // Waits for the first applied list result, so a test's own folder selection does not
        // overlap the initial load.
        ASSERT_TRUE(ProcessUntil([&] { return Frame().AppliedListResults() >= 1; }));
    }
    void TearDown() override
    {
        // The form is null when a test ended before Start created it. Otherwise it goes first,
        // ahead of the localization and the base fixture's teardown, and while FInfos, which its
        // prompt hooks write to, still exists.
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    TVelmoraFrame& Frame() { return *FForm->MailFrame(); }
    void Activate(TVelmoraModule AModule)
    {
        // An earlier module switch must have settled completely (timer, load and pending data)
        // before the next one is requested. Afterwards the ribbon's state input tells when the new
        // module has arrived.
        ASSERT_TRUE(ProcessUntil([&] {
            return !FForm->ModuleSwitchTimer->isActive() && !FForm->FModuleSwitcher->ModuleLoadRunning()
                && !FForm->FModuleSwitcher->FModuleDataPending;
        }));
        FForm->ActivateModule(AModule);
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MainRibbon()->Presenter().StateInput().Module == AModule; }));
    }
    void ShowAndSelect(const Core::TEntityId& AAccount, const Core::TEntityId& AFolder, const Core::TEntityId& AMessage)
    {
        Frame().SelectFolder(AAccount, AFolder);
        // The folder id alone is not enough: the list counts as ready only when no load is running
        // or scheduled and rows are present. The row indexes used below refer to that settled
        // list.
        ASSERT_TRUE(ProcessUntil([&] {
            return Frame().FolderId() == AFolder && !Frame().ListLoaderRunning() && !Frame().ListLoadScheduled()
                && !Frame().Messages().empty();
        }));
        const auto& rows = Frame().Messages();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Id == AMessage)
                Frame().MessageList()->SetSelectedIndex(static_cast<int>(i));
        ASSERT_TRUE(Frame().HasSelectedMessage());
    }
    // Opens the message list's menu as a right click does and chooses the entry.
    bool ChooseMessageEntry(const char* AName)
    {
        // False covers three cases: the popup was refused, the entry is disabled, or no entry has
        // this name. True means only that the action was triggered, so callers check the effect
        // themselves.
        if (!Frame().MessageContextMenuPopup())
            return false;
        for (QAction* item : Frame().MessageContextMenu()->actions())
            if (item->objectName() == QLatin1String(AName)) {
                if (!item->isEnabled())
                    return false;
                item->trigger();
                return true;
            }
        return false;
    }
    std::string Status() { return FForm->StatusText().toStdString(); }

    std::unique_ptr<TVelmoraMainForm> FForm;
    std::vector<std::string> FInfos;
};

// Holds the server job until the test lets it go.
struct TContextJobGate {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Entered = false;
    bool Released = false;
    // Called on the worker. The wait gives up the mutex, so HasEntered and Release can take it
    // meanwhile, and the predicate guards against spurious wakeups. Released is never reset, so a
    // call after Release passes straight through.
    void Enter()
    {
        std::unique_lock<std::mutex> lock(Lock);
        Entered = true;
        Changed.notify_all();
        Changed.wait(lock, [this] { return Released; });
    }
    // Polled rather than waited on, so the test thread can stay inside ProcessUntil while the
    // worker is blocked.
    bool HasEntered()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return Entered;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(Lock);
        Released = true;
        Changed.notify_all();
    }
};

}

TEST_F(ContextCommandsWindow, AContactsKategorisierenReachesTheStoreAndTogglesBack)
{
    Domain::TContact contact;
    contact.Id = Core::NewEntityId();
    contact.DisplayName = "Kategorie " + contact.Id.substr(0, 6);
    contact.Categories = "Rot";
    FContext->FContactRepository->SaveContact(contact);
    Start();
    Activate(vmmContacts);
    auto* contacts = dynamic_cast<TVelContactsFrame*>(FForm->ModuleFrame(vmmContacts));
    ASSERT_NE(contacts, nullptr);
    // Reads the store afresh on every call, independent of what the frame shows. EXPECT is used
    // because the lambda returns a value, which ASSERT does not allow.
    const auto stored = [&] {
        Domain::TContact read;
        EXPECT_TRUE(FContext->FContactRepository->TryGetContact(contact.Id, read));
        return read.Categories;
    };
    // The contact's row once the frame shows what the store holds (after its reload).
    const auto selectContact = [&] {
        Domain::TContact shown;
        for (int row = 0; row < contacts->ItemCount(); ++row) {
            contacts->SelectRow(row);
            // On a match the row stays selected, and the menu command below acts on that
            // selection. After the first pass the store holds "Blaue Kategorie"; a row still
            // showing "Rot" gives false, so the caller keeps polling until the reload.
            if (contacts->TryGetSelectedContact(shown) && shown.Id == contact.Id)
                return shown.Categories == stored();
        }
        return false;
    };
    // The first trigger replaces "Rot" with "Blaue Kategorie"; the second, on the same entry,
    // takes it away again and leaves an empty string.
    const char* const expected[] = { "Blaue Kategorie", "" };
    for (const char* categories : expected) {
        ASSERT_TRUE(ProcessUntil([&] { return selectContact(); }));
        contacts->ContactItemContextMenuPopup();
        QAction* item = contacts->MenuItem("ContactCategorizeItem");
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        EXPECT_EQ(stored(), categories);
    }
}

TEST_F(ContextCommandsWindow, CopyAndRelatedFromTheMessageListsMenu)
{
    const Core::TEntityId folder = CustomFolder("Kontext " + Core::NewEntityId().substr(0, 6), Folder(GAccount, Domain::mfkInbox));
    Domain::TMailMessage message = Message(folder);
    message.FromName = "Kim Berg";
    message.FromAddress = "kim@example.test";
    message.Subject = "Quartalszahlen Kontext";
    message.BodyText = "Die Zahlen.";
    FContext->FMailRepository->SaveMessage(message);
    Start();
    ShowAndSelect(GAccount, folder, message.Id);

    // Emptied first, so text left from earlier cannot satisfy the comparison.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(ChooseMessageEntry("CopyMessageContextItem"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
        "Kim Berg <kim@example.test>\r\nQuartalszahlen Kontext\r\n\r\nDie Zahlen.");
    EXPECT_EQ(Status(), "Nachricht wurde in die Zwischenablage kopiert.");

    ASSERT_TRUE(ChooseMessageEntry("MoveMessageContextItem"));
    EXPECT_EQ(Status(), "Zielordner im Ordnerbereich auswählen oder die Nachricht dorthin ziehen.");

    ASSERT_TRUE(ChooseMessageEntry("RelatedContextItem"));
    EXPECT_EQ(Frame().SearchEdit()->text().toStdString(), "Quartalszahlen Kontext");
    // A local account offers neither the notes service nor voting.
    EXPECT_FALSE(ChooseMessageEntry("VotingInformationContextItem"));
    EXPECT_FALSE(ChooseMessageEntry("SendToOneNoteContextItem"));
}

TEST_F(ContextCommandsWindow, VotingInformationRunsOnItsOwnWorkerOnceAtATime)
{
    // A disabled Exchange account: nothing synchronises or listens for it.
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Exchange";
    account.EmailAddress = "ex@example.test";
    account.Provider = "exchange";
    account.IsEnabled = false;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    // A context that initialises the store makes the account's mailbox file.
    FContext.reset();
    {
        Infrastructure::TVelmoraContext init(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        init.FAccountRepository->SaveAccount(account, settings);
        init.FAccountRepository->EnsureStandardFolders(account.Id);
    }
    // Reopened only after the initialising context has left its scope, so the two never have the
    // database open together.
    FContext = std::make_unique<Infrastructure::TVelmoraContext>(DatabaseFile(), false, Infrastructure::vwpAutomatic, nullptr);
    const Core::TEntityId inbox = Folder(account.Id, Domain::mfkInbox);
    Domain::TMailMessage message = Message(inbox, Domain::mssNone, account.Id);
    message.ServerId = "server-1";
    FContext->FMailRepository->SaveMessage(message);
    Start();

    TContextJobGate gate;
    std::thread::id workerThread;
    std::string askedFor;
    // Stands in for the server call. The captured locals are written before the gate blocks, and
    // the test reads them only once the answer has arrived.
    FForm->FContextCommandHost->FMailActionBody
        = [&](const std::string&, TVelOutlookMailAction AAction, const Domain::TMailMessage& AMessage) {
              workerThread = std::this_thread::get_id();
              askedFor = std::to_string(AAction) + " " + AMessage.ServerId;
              gate.Enter();
              TVelOutlookMailActionResult result;
              result.Voting.IsAvailable = true;
              result.Voting.Options = { { "Ja", "" }, { "Nein", "" } };
              result.Voting.Response = "Ja";
              return result;
          };
    // A failed ASSERT leaves the test early, and the worker would then stay blocked in Enter.
    // Being declared after the gate, this guard is destroyed before it and releases the worker on
    // every exit. A second Release does no harm.
    struct TRelease {
        TContextJobGate& Gate;
        ~TRelease() { Gate.Release(); }
    } release { gate };

    ShowAndSelect(account.Id, inbox, message.Id);
    ASSERT_TRUE(ChooseMessageEntry("VotingInformationContextItem"));
    EXPECT_EQ(Status(), "Abstimmungsinformationen werden geladen …");
    ASSERT_TRUE(ProcessUntil([&] { return gate.HasEntered(); }));
    // The entry stays enabled while the first job is held, so the trigger succeeds, but only the
    // status changes and the count of started actions remains 1.
    ASSERT_TRUE(ChooseMessageEntry("VotingInformationContextItem"));
    EXPECT_EQ(Status(), "Eine Serveraktion wird bereits ausgeführt.");
    EXPECT_EQ(FForm->FContextCommandHost->MailActionsStarted(), 1);
    EXPECT_TRUE(FInfos.empty());

    gate.Release();
    ASSERT_TRUE(ProcessUntil([&] { return !FInfos.empty(); }));
    EXPECT_NE(workerThread, std::this_thread::get_id());
    EXPECT_EQ(askedFor, "1 server-1");
    EXPECT_EQ(FInfos, (std::vector<std::string> {
                          "Abstimmungsinformationen: Verfügbare Antworten:\r\n• Ja\r\n• Nein\r\n\r\nAktuelle Antwort: Ja" }));
    EXPECT_EQ(Status(), "Abstimmungsinformationen wurden geladen.");
    // Checked without another wait: once the information has been shown, the thread must have
    // ended and the running flag must be cleared.
    EXPECT_FALSE(FForm->FContextCommandHost->MailActionThreadRunning());
    EXPECT_FALSE(FForm->FContextCommands->MailActionRunning());
}
