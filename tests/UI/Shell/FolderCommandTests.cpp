// The main window's folder commands on a real encrypted profile: the mail frame, the
// dialogs, the prompts and the mutation worker are recording fakes, the repositories and
// services are the store's own.

#include "../ViewsTestSupport.h"
#include "ShellStoreFixture.h"

#include "Application/SearchFolders/SearchFolderService.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/FolderCommands.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>

namespace Velmora::UI {

namespace {

// Stands in for the mail frame. The getters hand out what the test has put into Account, Selected
// and Search, and each method that would change the display only appends its own name to Calls. A
// test can so check which updates a command asked for and in which order.
struct TFakeFolderView : IVelFolderCommandView {
    Core::TEntityId Account;
    std::optional<Domain::TMailFolder> Selected;
    std::string Search;
    std::vector<std::string> Calls;
    Core::TEntityId CurrentAccountId() const override { return Account; }
    Core::TEntityId CurrentFolderId() const override { return Selected ? Selected->Id : ""; }
    // With nothing selected AFolder keeps its old content, so the return value is what tells a
    // caller whether it may be read.
    bool TryGetSelectedFolder(Domain::TMailFolder& AFolder) const override
    {
        if (Selected)
            AFolder = *Selected;
        return Selected.has_value();
    }
    std::string SearchBoxText() const override { return Search; }
    void Refresh() override { Calls.push_back("Refresh"); }
    void RefreshFolderCounts() override { Calls.push_back("RefreshFolderCounts"); }
    void RefreshMessageList() override { Calls.push_back("RefreshMessageList"); }
    void ApplyFolderAllRead(const Core::TEntityId&) override { Calls.push_back("ApplyFolderAllRead"); }
    // The entry encodes the arguments: an empty target becomes "-", any other target "trash", and
    // a permanent clear adds ":permanent". Emptying for good without a target is logged as
    // "ApplyOptimisticFolderClear:-:permanent", a move as "ApplyOptimisticFolderClear:trash".
    void ApplyOptimisticFolderClear(const Core::TEntityId&, const Core::TEntityId& ATarget, bool APermanent) override
    {
        Calls.push_back(std::string("ApplyOptimisticFolderClear:") + (ATarget.empty() ? "-" : "trash") + (APermanent ? ":permanent" : ""));
    }
    void CompleteOptimisticFolderClear(const Core::TEntityId&) override { Calls.push_back("CompleteOptimisticFolderClear"); }
    void RefreshAfterSynchronization() override { Calls.push_back("RefreshAfterSynchronization"); }
    void ToggleSelectedFolderFavorite() override { Calls.push_back("ToggleSelectedFolderFavorite"); }
    void FocusFrame() override { Calls.push_back("FocusFrame"); }
    // Compares whole entries, so an optimistic clear is found only by its name together with its
    // suffixes.
    bool Called(const std::string& ACall) const { return std::find(Calls.begin(), Calls.end(), ACall) != Calls.end(); }
};

// Answers each question with Answer and keeps title and question as one line. Questions grows on a
// refusal too, so its size counts how often the user was asked.
struct TFakePrompts : IVelShellPrompts {
    bool Answer = true;
    std::vector<std::string> Questions;
    std::string InfoText;
    bool Confirm(const std::string& ATitle, const std::string& AQuestion) override
    {
        Questions.push_back(ATitle + " | " + AQuestion);
        return Answer;
    }
    // Drops the title and keeps the latest text alone; an empty InfoText means that no facts were
    // shown.
    void Info(const std::string&, const std::string& AText) override { InfoText = AText; }
};

// Ok plays the user's button: true confirms, false cancels.
struct TFakeDialogs : IVelFolderDialogs {
    bool Ok = true;
    std::string NewName = "Umbenannt";
    bool BeginNew(const Core::TEntityId&, const Core::TEntityId&, Domain::TMailFolder&) override { return Ok; }
    // Counts the calls of BeginEdit, cancelled ones included, which shows that the dialog was
    // opened even when nothing came of it.
    int Edits = 0;
    // Fills AResult even when Ok is false, so the return value alone separates a confirmed edit
    // from a cancelled one. Apart from the display name the result equals the folder passed in.
    bool BeginEdit(const Domain::TMailFolder& AFolder, Domain::TMailFolder& AResult) override
    {
        ++Edits;
        AResult = AFolder;
        AResult.DisplayName = NewName;
        return Ok;
    }
    bool BeginCopy(const Domain::TMailFolder& AFolder, Domain::TMailFolder& AResult) override
    {
        AResult = AFolder;
        return Ok;
    }
    bool EditSearchFolder(Domain::TOutlookSearchFolder&) override { return Ok; }
};

// Puts TVelFolderCommands between the fakes and the repositories of FContext. A test selects a
// folder, calls a command and then reads the effects from two sides: the recorded calls and
// counters here, and the stored messages and folders.
class FolderCommands : public ShellTesting::TShellStoreTest {
protected:
    // The base part comes first because the command context takes its pointers out of FContext.
    // CleanUpWithoutADeletedItemsFolderDoesNothing calls this a second time, which builds Commands
    // anew.
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        View.Account = GAccount;
        TVelFolderCommandContext context;
        context.View = &View;
        context.Prompts = &Prompts;
        context.Dialogs = &Dialogs;
        context.Mails = FContext->FMailRepository.get();
        context.SearchFolders = FContext->FSearchFolderService.get();
        context.Rules = FContext->FRuleEngine.get();
        // The request is recorded before the answer is given, so one refused with Accept = false
        // still stands in Requests. Nothing is carried out: the folder and its messages stay in
        // the store.
        context.EnqueueMutation = [this](const TMailMutationRequest& ARequest) {
            Requests.push_back(ARequest);
            return Accept;
        };
        // Counts the wishes for a synchronisation; none is run.
        context.RequestPreferredFolderSync = [this] { ++Syncs; };
        context.ActivateMailModule = [this] { ++MailActivations; };
        context.SetStatusText = [this](const std::string& AText) { Status = AText; };
        Commands = std::make_unique<TVelFolderCommands>(std::move(context));
    }
    // Copies the stored folder into the view. The copy does not follow later changes in the store,
    // so a command that runs twice after one Select gets the same folder data both times. Only
    // folders of GAccount are searched.
    Domain::TMailFolder Select(const Core::TEntityId& AFolderId)
    {
        for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(GAccount))
            if (folder.Id == AFolderId)
                View.Selected = folder;
        EXPECT_TRUE(View.Selected.has_value());
        return *View.Selected;
    }
    // A message of a conversation at a given hour of one day.
    Core::TEntityId Threaded(const Core::TEntityId& AFolder, const Core::TEntityId& AConversation, int AHour)
    {
        Domain::TMailMessage message = Message(AFolder);
        message.ConversationId = AConversation;
        // The hour alone orders the messages of a thread, as the day is the same for all of them.
        message.ReceivedUtc = Core::TDateTime::Encode(2025, 5, 12, AHour);
        // The conversation and the time are set on the local copy and reach the store only with
        // this save.
        FContext->FMailRepository->SaveMessage(message);
        return message.Id;
    }

    TFakeFolderView View;
    TFakePrompts Prompts;
    TFakeDialogs Dialogs;
    std::vector<TMailMutationRequest> Requests;
    bool Accept = true;
    int Syncs = 0;
    int MailActivations = 0;
    std::string Status;
    // Declared last and therefore destroyed first, while the view, prompts and dialogs it points
    // to, and the counters its callbacks write to, still exist.
    std::unique_ptr<TVelFolderCommands> Commands;
};

}

TEST_F(FolderCommands, MarkAllReadCountsWhatItChangedAndSyncsOnlyThen)
{
    Core::TEntityId folder = CustomFolder("Lesestoff", Folder(GAccount, Domain::mfkInbox));
    std::vector<Core::TEntityId> ids;
    // One of the three is read from the start, so the expected count is 2: the command counts
    // changed messages, not those in the folder.
    for (bool read : { false, true, false }) {
        Domain::TMailMessage message = Message(folder);
        message.IsRead = read;
        FContext->FMailRepository->SaveMessage(message);
        ids.push_back(message.Id);
    }
    Select(folder);
    Commands->MarkAllReadButtonClick();
    EXPECT_EQ(Status, "2 Nachricht(en) wurden als gelesen markiert.");
    EXPECT_EQ(Syncs, 1);
    EXPECT_TRUE(View.Called("ApplyFolderAllRead"));
    for (const Core::TEntityId& id : ids)
        EXPECT_TRUE(Stored(id).IsRead);

    // Without this the ApplyFolderAllRead of the first run would still be in the log and the check
    // for its absence would fail.
    View.Calls.clear();
    Commands->FolderCommandRequested(mfcMarkAllRead);
    EXPECT_EQ(Status, "0 Nachricht(en) wurden als gelesen markiert.");
    // Still the one synchronisation of the first run: with no message changed there is nothing to
    // send.
    EXPECT_EQ(Syncs, 1);
    EXPECT_FALSE(View.Called("ApplyFolderAllRead"));
    // The counts and the list are refreshed even when nothing changed; only the quick update of
    // the view is left out.
    EXPECT_TRUE(View.Called("RefreshFolderCounts"));
    EXPECT_TRUE(View.Called("RefreshMessageList"));
}

// Clean-up moves only what a later message of the same conversation supersedes; the
// newest message of every thread stays, wherever the later message lies.
// The result lines in another language take the count's plural form of that language
// (French counts 0 and 1 as one).
TEST_F(FolderCommands, ResultLinesFollowTheInterfaceLanguageAndItsPluralForm)
{
    ASSERT_TRUE(ViewsTest::UseProgramLanguages("en"));
    Core::TEntityId folder = CustomFolder("Lesestoff", Folder(GAccount, Domain::mfkInbox));
    Domain::TMailMessage message = Message(folder);
    message.IsRead = false;
    FContext->FMailRepository->SaveMessage(message);
    Select(folder);
    Commands->MarkAllReadButtonClick();
    EXPECT_EQ(Status, "1 message was marked as read.");
    Commands->MarkAllReadButtonClick();
    // English takes the plural for 0, in contrast to the French lines below.
    EXPECT_EQ(Status, "0 messages were marked as read.");
    Commands->RunRulesNowButtonClick();
    // The result is there as soon as the call returns, since this context runs the rules without a
    // window. The number is that of the messages gone over: the one message counts although the
    // test has saved no rule.
    EXPECT_EQ(Status, "The rules were applied to 1 message.");
    // Switched while Commands exists, so the texts have to be looked up when a command reports,
    // not when the object is built.
    LocalizationCatalog().SetCurrentTag("fr");
    Commands->FolderCommandRequested(mfcCleanUp);
    EXPECT_EQ(Status, "Dossier nettoyé : 0 élément déplacé.");
    Commands->MarkAllReadButtonClick();
    EXPECT_EQ(Status, "0 message a été marqué comme lu.");
    // The other tests compare with German texts, so the language chosen here must not stay in
    // force.
    ViewsTest::LeaveProgramLanguages();
}

TEST_F(FolderCommands, CleanUpKeepsTheNewestMessageOfEveryConversation)
{
    Core::TEntityId folder = CustomFolder("Projekt", Folder(GAccount, Domain::mfkInbox));
    Core::TEntityId sent = Folder(GAccount, Domain::mfkSent);
    // Four threads, one for each situation: a lies wholly in the folder, b has a later message
    // elsewhere, c has a single message, d has an earlier message elsewhere.
    Core::TEntityId a = Core::NewEntityId(), b = Core::NewEntityId(), c = Core::NewEntityId(), d = Core::NewEntityId();
    Core::TEntityId a1 = Threaded(folder, a, 8), a2 = Threaded(folder, a, 9), a3 = Threaded(folder, a, 10);
    Core::TEntityId b1 = Threaded(folder, b, 8);
    Threaded(sent, b, 11); // the user's later reply
    Core::TEntityId c1 = Threaded(folder, c, 8);
    Core::TEntityId d1 = Threaded(folder, d, 12);
    // At 7 this one is older than d1 at 12. A second message in the thread is not enough to move
    // d1; it has to be a later one.
    Threaded(sent, d, 7);
    Select(folder);
    Commands->CleanFolderButtonClick();
    // Of a, the messages at 8 and 9 give way to the one at 10; b1 at 8 gives way to the sent
    // message at 11. That makes three. c1 has no rival and d1 is the newest of its thread.
    EXPECT_EQ(Status, "Ordner aufgeräumt: 3 Element(e) verschoben.");
    EXPECT_EQ(Syncs, 1);
    Core::TEntityId trash = Folder(GAccount, Domain::mfkDeleted);
    for (const Core::TEntityId& id : { a1, a2, b1 })
        EXPECT_EQ(Stored(id).FolderId, trash);
    for (const Core::TEntityId& id : { a3, c1, d1 })
        EXPECT_EQ(Stored(id).FolderId, folder);

    // Again: nothing left to move, no sync.
    Commands->FolderCommandRequested(mfcCleanUp);
    // What was moved to the trash is older than what stayed: a3 at 10 is not superseded by a1 at 8
    // or a2 at 9. The remaining a3, c1 and d1 therefore stay put on a second run.
    EXPECT_EQ(Status, "Ordner aufgeräumt: 0 Element(e) verschoben.");
    EXPECT_EQ(Syncs, 1);
}

TEST_F(FolderCommands, CleanUpWithoutADeletedItemsFolderDoesNothing)
{
    // An account whose store has no deleted-items folder; a context that initialises
    // the store gives the new account its mailbox file.
    Domain::TMailAccount bare;
    {
        Infrastructure::TVelmoraContext seed(DatabaseFile(), true, Infrastructure::vwpAutomatic, nullptr);
        bare.Id = ShellTesting::SeedLocalAccount(seed);
        Domain::TMailFolder deleted;
        ASSERT_TRUE(seed.FMailRepository->TryGetFolderByKind(bare.Id, Domain::mfkDeleted, deleted));
        // A standard folder is not removed locally; as a plain folder it is no
        // deleted-items folder any more.
        deleted.Kind = Domain::mfkCustom;
        seed.FMailRepository->SaveFolder(deleted);
    }
    // Runs once more after the seeding context has been closed at the end of its block, so that
    // Commands is set up on FContext with the new account already in the store.
    SetUp();
    Domain::TMailFolder folder;
    folder.Id = Core::NewEntityId();
    folder.AccountId = bare.Id;
    folder.DisplayName = "Ablage";
    FContext->FMailRepository->SaveFolder(folder);
    Core::TEntityId conversation = Core::NewEntityId();
    // Two messages of one thread, so the one at 8 would be due for moving if there were a target.
    // An empty or unthreaded folder would pass this test without proving anything.
    for (int hour : { 8, 9 }) {
        Domain::TMailMessage message = Message(folder.Id, Domain::mssNone, bare.Id);
        message.ConversationId = conversation;
        message.ReceivedUtc = Core::TDateTime::Encode(2025, 5, 12, hour);
        FContext->FMailRepository->SaveMessage(message);
    }
    // Set directly because Select looks through the folders of GAccount only. View.Account still
    // names GAccount, which does have a deleted-items folder, so the account that counts is the
    // one stored in the selected folder.
    View.Selected = folder;
    Commands->FolderCommandRequested(mfcCleanUp);
    // Not even the line with a count of 0 appears, unlike a clean-up that ran and found nothing.
    EXPECT_EQ(Status, "");
    EXPECT_TRUE(View.Calls.empty());
    EXPECT_EQ(FContext->FMailRepository->GetMessages(folder.Id, "").size(), 2u);
}

TEST_F(FolderCommands, DeletingAUserFolderAsksFirstAndStandardFoldersAreNeverDeleted)
{
    Core::TEntityId folder = CustomFolder("Altlasten", Folder(GAccount, Domain::mfkInbox));
    Select(folder);
    // A refusal must end the command before a request is made and before the status changes.
    Prompts.Answer = false;
    Commands->DeleteFolderButtonClick();
    ASSERT_EQ(Prompts.Questions.size(), 1u);
    EXPECT_NE(Prompts.Questions[0].find("„Altlasten“"), std::string::npos);
    EXPECT_TRUE(Requests.empty());
    EXPECT_EQ(Status, "");

    Prompts.Answer = true;
    Commands->FolderCommandRequested(mfcDelete);
    // Exactly one: the refused attempt above added none.
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Action, mmaDeleteFolder);
    EXPECT_EQ(Requests[0].AccountId, GAccount);
    EXPECT_EQ(Requests[0].SourceFolderId, folder);
    EXPECT_EQ(Status, LocalizedText("mailDelete.folderQueued", "Ordner wird vollständig gelöscht …"));

    // From here the worker turns requests down. The user has said yes, so the failure has to be
    // reported in the status line.
    Accept = false;
    Commands->FolderCommandRequested(mfcDelete);
    EXPECT_EQ(Status, LocalizedText("mailDelete.folderQueueFailed", "Der Ordner konnte nicht zum Löschen vorgemerkt werden."));

    // The inbox: no question, no request, no word.
    Status.clear();
    Select(Folder(GAccount, Domain::mfkInbox));
    // The earlier steps have left entries in both lists, so the check compares with their present
    // sizes instead of with zero.
    size_t questions = Prompts.Questions.size(), requests = Requests.size();
    Commands->FolderCommandRequested(mfcDelete);
    EXPECT_EQ(Prompts.Questions.size(), questions);
    EXPECT_EQ(Requests.size(), requests);
    EXPECT_EQ(Status, "");
}

// A search folder made from an empty search box: a "saved-search:" folder record and
// its definition; its properties show the record, and deleting it needs no worker.
TEST_F(FolderCommands, ASearchFolderIsStoredAsASavedSearchAndDeletedWithoutTheWorker)
{
    Select(Folder(GAccount, Domain::mfkInbox));
    // Blanks alone count as no search: the query stored below is "" and not three spaces.
    View.Search = "   ";
    Commands->NewSearchFolderButtonClick();
    EXPECT_EQ(MailActivations, 1);
    std::string name = LocalizedText("searchFolder.defaultName", "Neuer Suchordner");
    EXPECT_EQ(Status, "Suchordner „" + name + "“ wurde gespeichert.");
    EXPECT_EQ(Syncs, 0);
    std::optional<Domain::TMailFolder> stored;
    for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(GAccount))
        if (folder.Kind == Domain::mfkSearch)
            stored = folder;
    ASSERT_TRUE(stored);
    // With an empty query the token is the bare prefix.
    EXPECT_EQ(stored->SyncToken, "saved-search:");
    EXPECT_EQ(stored->DisplayName, name);
    EXPECT_EQ(stored->SortOrder, 950);
    EXPECT_TRUE(stored->ServerId.empty());
    auto definitions = FContext->FSearchFolderService->Definitions(GAccount);
    // The folder record and its definition are tied together by the same id.
    auto definition = std::find_if(definitions.begin(), definitions.end(), [&](const auto& A) { return A.Id == stored->Id; });
    ASSERT_NE(definition, definitions.end());
    EXPECT_EQ(definition->QueryText, "");
    EXPECT_EQ(definition->Provider, "local");
    // The search is rooted in the folder that was selected when the command ran.
    EXPECT_EQ(definition->RootFolderId, Folder(GAccount, Domain::mfkInbox));

    // "Eigenschaften" opens the folder dialog where it exists, the facts as a text where not.
    View.Selected = *stored;
    // Cancelling keeps the record unchanged for the text compared below, while Edits still shows
    // that the dialog was opened.
    Dialogs.Ok = false;
    Commands->FolderPropertiesButtonClick();
    EXPECT_EQ(Dialogs.Edits, 1);
    EXPECT_TRUE(Prompts.InfoText.empty());
    Dialogs.Ok = true;
    // Set aside, not discarded: the deletion at the end needs the search folder service and the
    // callbacks, which the reduced context below lacks.
    std::unique_ptr<TVelFolderCommands> withDialogs = std::move(Commands);
    // Dialogs stays unset here, which sends the properties command to the Info prompt.
    Commands = std::make_unique<TVelFolderCommands>([&] {
        TVelFolderCommandContext context;
        context.View = &View;
        context.Prompts = &Prompts;
        context.Mails = FContext->FMailRepository.get();
        return context;
    }());
    Commands->FolderPropertiesButtonClick();
    EXPECT_EQ(Prompts.InfoText, name + "\r\n\r\nNachrichten: 0\r\nUngelesen: 0\r\nServer-ID: \r\nSynchronisationsstatus: saved-search:");
    // The full set of commands returns before the delete.
    Commands = std::move(withDialogs);

    Commands->FolderCommandRequested(mfcDelete);
    EXPECT_EQ(Status, "Suchordner wurde gelöscht.");
    EXPECT_TRUE(Requests.empty());
    // Unlike a user folder, a search folder goes without a question, and no request reaches the
    // worker.
    EXPECT_TRUE(Prompts.Questions.empty());
    // Creating the folder asked for no synchronisation, deleting it asks for one.
    EXPECT_EQ(Syncs, 1);
    definitions = FContext->FSearchFolderService->Definitions(GAccount);
    EXPECT_TRUE(std::none_of(definitions.begin(), definitions.end(), [&](const auto& A) { return A.Id == stored->Id; }));
}

TEST_F(FolderCommands, DeleteAllAsksOnlyInDeletedItemsAndUndoesTheViewWhenRefused)
{
    // Clear is the exact entry the fake view logs, suffixes included. Asks also selects the
    // expected target: none when the trash is emptied for good, the deleted-items folder when an
    // ordinary folder is cleared.
    struct TCase {
        const char* Name;
        Domain::TMailFolderKind Kind;
        bool Asks;
        TMailMutationAction Action;
        const char* Clear;
        std::string Queued;
        std::string Failed;
    } cases[] = {
        { "deleted items", Domain::mfkDeleted, true, mmaEmptyTrash, "ApplyOptimisticFolderClear:-:permanent",
            LocalizedText("mailDelete.emptyQueued", "Papierkorb ist sofort leer; endgültiges Löschen und Serverabgleich laufen weiter …"),
            LocalizedText("mailDelete.emptyQueueFailed", "Der Papierkorb konnte nicht zum Leeren vorgemerkt werden.") },
        { "archive", Domain::mfkArchive, false, mmaMoveAll, "ApplyOptimisticFolderClear:trash",
            LocalizedText("mailDelete.folderContentQueued", "Ordner ist sofort leer; das Verschieben in den Papierkorb läuft weiter …"),
            LocalizedText("mailDelete.folderContentQueueFailed", "Der Ordnerinhalt konnte nicht zum Löschen vorgemerkt werden.") },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Requests.clear();
        Prompts.Questions.clear();
        View.Calls.clear();
        Accept = true;
        Select(Folder(GAccount, test.Kind));
        // The refusal is tried first, on clean logs: the view must not be cleared before the user
        // has agreed.
        if (test.Asks) {
            Prompts.Answer = false;
            Commands->DeleteAllFolderButtonClick();
            EXPECT_EQ(Prompts.Questions.size(), 1u);
            EXPECT_TRUE(Requests.empty());
            EXPECT_TRUE(View.Calls.empty());
            Prompts.Answer = true;
        }
        Commands->FolderCommandRequested(mfcDeleteAll);
        // Two in deleted items because the refused question above is counted as well; the archive
        // asks none.
        EXPECT_EQ(Prompts.Questions.size(), test.Asks ? 2u : 0u);
        ASSERT_EQ(Requests.size(), 1u);
        EXPECT_EQ(Requests[0].Action, test.Action);
        EXPECT_EQ(Requests[0].SourceFolderId, View.Selected->Id);
        EXPECT_EQ(Requests[0].TargetFolderId, test.Asks ? "" : Folder(GAccount, Domain::mfkDeleted));
        // Compares the whole log, so any further refresh after an accepted request would fail
        // here.
        EXPECT_EQ(View.Calls, std::vector<std::string> { test.Clear });
        EXPECT_EQ(Status, test.Queued);

        View.Calls.clear();
        Accept = false;
        Commands->FolderCommandRequested(mfcDeleteAll);
        // The folder is shown as empty before the worker's answer is known. When the request is
        // refused, the optimistic state has to be ended first and the view reloaded after that, so
        // that the messages show again.
        EXPECT_EQ(View.Calls, (std::vector<std::string> { test.Clear, "CompleteOptimisticFolderClear", "RefreshAfterSynchronization" }));
        EXPECT_EQ(Status, test.Failed);
    }
}

TEST_F(FolderCommands, RenamingSyncsFromTheTreeButNotFromTheRibbonForAUserFolder)
{
    Select(CustomFolder("Alt", Folder(GAccount, Domain::mfkInbox)));
    // The button handler is the way from the ribbon, FolderCommandRequested the one from the tree.
    // Both rename, but only the second asks for a synchronisation.
    Commands->RenameFolderButtonClick();
    EXPECT_EQ(Status, "Ordner wurde aktualisiert.");
    EXPECT_EQ(Syncs, 0);
    Commands->FolderCommandRequested(mfcRename);
    EXPECT_EQ(Syncs, 1);
    // A cancelled dialog must leave the status empty and the synchronisation count at 1.
    Dialogs.Ok = false;
    Status.clear();
    Commands->FolderCommandRequested(mfcMove);
    EXPECT_EQ(Status, "");
    EXPECT_EQ(Syncs, 1);
}

TEST(SyncTimerTick, TheFirstTickSwitchesToTheRegularIntervalAndTheGatesHoldTheRun)
{
    // The five flags of Tick stand in the order first tick, compose window open, shutting down,
    // mail operation running, offline. An Interval of 0 means that the timer keeps its present
    // one. The offline first tick shows that the two results are independent: the timer goes to
    // 120000 although the run is held back.
    struct TCase {
        const char* Name;
        TVelSyncTimerTick Tick;
        int32_t Interval;
        bool Run;
    } cases[] = {
        { "first tick", { true, false, false, false, false }, 120000, true },
        { "first tick offline", { true, false, false, false, true }, 120000, false },
        { "later tick", { false, false, false, false, false }, 0, true },
        { "compose window open", { false, true, false, false, false }, 0, false },
        { "shutting down", { false, false, true, false, false }, 0, false },
        { "mail operation running", { false, false, false, true, false }, 0, false },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TVelSyncTimerDecision decision = DecideSyncTimerTick(test.Tick);
        EXPECT_EQ(decision.NewIntervalMs, test.Interval);
        EXPECT_EQ(decision.StartSendReceive, test.Run);
    }
}

// Through the window: the sync timer's first tick, and a folder deleted by its command
// with the window's own mutation worker after the question was answered.
TEST_F(FolderCommands, TheMainWindowDeletesAFolderThroughItsWorkerAfterAskingAndRetimesItsSync)
{
    Core::TEntityId folder = CustomFolder("Weg damit", Folder(GAccount, Domain::mfkInbox));
    Core::TEntityId inside = Message(folder).Id;
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        int runs = 0;
        // Takes the place of the real send and receive, so a run shows up as a number only.
        form.FSendReceiveAll = [&runs] { ++runs; };
        form.FormCreate();
        // The first tick has to change the interval from 1500 to 120000 and clear the pending flag
        // even though being offline prevents the run.
        form.FWorkOffline = true;
        ASSERT_EQ(form.SyncTimer->interval(), 1500);
        form.SyncTimerTimer();
        EXPECT_EQ(form.SyncTimer->interval(), 120000);
        EXPECT_FALSE(form.FInitialSyncPending);
        EXPECT_EQ(runs, 0);
        form.FWorkOffline = false;
        form.SyncTimerTimer();
        // Only the second tick, online again, starts a run; the first one was not made up for
        // separately.
        EXPECT_EQ(runs, 1);

        form.show();
        // The folder tree holds the folders once the first list is shown.
        ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->AppliedListResults() >= 1; }));
        form.MailFrame()->SelectFolder(GAccount, folder);
        // The selection arrives through the event loop, and the delete command reads it from the
        // view. Clicking earlier could find another folder or none.
        ASSERT_TRUE(ProcessUntil([&] {
            Domain::TMailFolder selected;
            return form.FFolderCommandView->TryGetSelectedFolder(selected) && selected.Id == folder;
        }));
        // Offline from here: the completion's synchronisation would write its own status
        // over the completion text this test reads.
        form.FWorkOffline = true;
        int questions = 0;
        // Says no to the first question and yes to the second, since the counter is raised before
        // it is compared. One hook so covers refusal and consent.
        form.FPrompts->ConfirmHook = [&questions](const std::string&, const std::string&) { return ++questions == 2; };
        form.FFolderCommands->DeleteFolderButtonClick();
        EXPECT_EQ(questions, 1);
        form.FFolderCommands->DeleteFolderButtonClick();
        EXPECT_EQ(questions, 2);
        QString done = QString::fromStdString(
            LocalizedFormat("mailDelete.folderCompleted", "Ordner und %d enthaltene Nachricht(en) wurden gelöscht.", { 1 }));
        // The worker finishes later than the click returns, so the test waits for its completion
        // text. The count of 1 in it is the message put into the folder above.
        ASSERT_TRUE(ProcessUntil([&] { return form.StatusText() == done; })) << form.StatusText().toStdString();
        EXPECT_FALSE(Exists(inside));
    }
    // Stands outside the block, so the window is already destroyed when the localisation is shut
    // down.
    FinalizeLocalization();
}

}

namespace Velmora::UI {

// "Regeln jetzt anwenden" in the window: the rules go over the folder on a thread of
// their own, the command is off while they run, and the counts and list follow.
TEST_F(FolderCommands, TheMainWindowRunsTheRulesOverAFolderAwayFromItsThread)
{
    Core::TEntityId folder = CustomFolder("Eingang alt", Folder(GAccount, Domain::mfkInbox));
    std::vector<Core::TEntityId> invoices, others;
    for (const char* subject : {"Rechnung 1", "Hallo", "Ihre Rechnung", "Termin"}) {
        Domain::TMailMessage message = Message(folder);
        message.Subject = subject;
        message.IsRead = false;
        FContext->FMailRepository->SaveMessage(message);
        (std::string(subject).find("Rechnung") != std::string::npos ? invoices : others).push_back(message.Id);
    }
    Domain::TMailRule rule;
    rule.Id = Core::NewEntityId();
    rule.Name = "Rechnungen lesen";
    rule.ConditionKind = Domain::rckSubjectContains;
    // Written in lower case while the subjects say "Rechnung": the condition has to match without
    // regard to case.
    rule.ConditionValue = "rechnung";
    rule.ActionKind = Domain::rakMarkRead;
    FContext->FRuleRepository->SaveRule(rule);
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FSendReceiveAll = [] {};
        form.FormCreate();
        form.FWorkOffline = true;
        // Keeps a tick of the sync timer from getting in between the status texts compared below.
        form.SyncTimer->stop();
        form.show();
        ASSERT_TRUE(ProcessUntil([&] { return form.MailFrame()->AppliedListResults() >= 1; }));
        form.MailFrame()->SelectFolder(GAccount, folder);
        ASSERT_TRUE(ProcessUntil([&] {
            Domain::TMailFolder selected;
            return form.FFolderCommandView->TryGetSelectedFolder(selected) && selected.Id == folder;
        }));
        TMainCommandPresenter& commands = form.MainRibbon()->Presenter();
        ASSERT_TRUE(commands.ButtonEnabled("RunRulesNowButton"));
        commands.ButtonClicked("RunRulesNowButton");
        // Checked before events are processed again: the flag, the status and the disabled button
        // must be set by the click itself, not by the finished run.
        EXPECT_TRUE(form.RulesRunning());
        EXPECT_EQ(form.StatusText().toStdString(), "Regeln werden angewendet …");
        EXPECT_FALSE(commands.ButtonEnabled("RunRulesNowButton"));
        // A second click while it runs does nothing.
        form.FFolderCommands->RunRulesNowButtonClick();
        // All 4 messages were gone over, though only the 2 with "Rechnung" in the subject match
        // and become read.
        const QString done = QString::fromStdString("Regeln wurden auf 4 Nachricht(en) angewendet.");
        ASSERT_TRUE(ProcessUntil([&] { return form.StatusText() == done; })) << form.StatusText().toStdString();
        EXPECT_FALSE(form.RulesRunning());
        EXPECT_TRUE(commands.ButtonEnabled("RunRulesNowButton"));
        for (const Core::TEntityId& id : invoices)
            EXPECT_TRUE(Stored(id).IsRead);
        for (const Core::TEntityId& id : others)
            EXPECT_FALSE(Stored(id).IsRead);
        // A run the window's close meets ends at its next message and is waited for.
        commands.ButtonClicked("RunRulesNowButton");
        EXPECT_TRUE(form.RulesRunning());
        // The form goes out of scope right after this, with the second run only just started.
        form.FShutdownReadyToClose = true;
    }
    FinalizeLocalization();
}

// A search folder's new name reaches its stored definition: a roaming one with a server
// id is marked for the server's copy, one without a server id takes the name only, and a
// folder of another kind leaves every definition as it was.
TEST_F(FolderCommands, RenamingASearchFolderRenamesItsDefinition)
{
    // The surrounding blanks matter: " srv-1 " counts as a server id, while "  " counts as none.
    // The mark "pending-update" needs both a roaming definition and an id, so the local one with
    // "srv-2" gets the new name but no mark.
    struct TCase {
        const char* Name;
        Velmora::Domain::TMailFolderKind Kind;
        bool Roaming;
        const char* ServerId;
        const char* NameAfter;
        const char* LastErrorAfter;
    };
    const TCase cases[] = {
        { "roaming with a server id", Velmora::Domain::mfkSearch, true, " srv-1 ", "Umbenannt", "pending-update" },
        { "roaming without a server id", Velmora::Domain::mfkSearch, true, "  ", "Umbenannt", "" },
        { "local", Velmora::Domain::mfkSearch, false, "srv-2", "Umbenannt", "" },
        { "another kind", Velmora::Domain::mfkCustom, true, "srv-3", "Alt", "" },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        Velmora::Domain::TMailFolder folder;
        folder.Id = Velmora::Core::NewEntityId();
        folder.AccountId = GAccount;
        folder.ParentId = Folder(GAccount, Velmora::Domain::mfkInbox);
        folder.DisplayName = "Alt";
        folder.Kind = item.Kind;
        FContext->FMailRepository->SaveFolder(folder);
        Velmora::Domain::TOutlookSearchFolder definition;
        // The shared id is the link by which a rename of the folder finds the definition.
        definition.Id = folder.Id;
        definition.AccountId = GAccount;
        definition.Name = "Alt";
        definition.IsRoaming = item.Roaming;
        definition.ServerId = item.ServerId;
        definition.Provider = "local";
        // Saved for the custom folder too. Its name staying "Alt" then shows that the folder's
        // kind was checked, and not merely that no definition was there.
        FContext->FSearchFolderService->Save(definition);
        Select(folder.Id);
        // The fake dialog supplies "Umbenannt" as the new name.
        Commands->RenameFolderButtonClick();
        // Without this flag a definition missing from the list would skip the checks in the loop
        // and the case would pass.
        bool found = false;
        for (const Velmora::Domain::TOutlookSearchFolder& stored : FContext->FSearchFolderService->Definitions(GAccount))
            if (stored.Id == folder.Id) {
                found = true;
                EXPECT_EQ(stored.Name, item.NameAfter);
                EXPECT_EQ(stored.LastError, item.LastErrorAfter);
            }
        EXPECT_TRUE(found);
    }
}

}
