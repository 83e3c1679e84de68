// The QuickStep, category, classification and snooze commands on the selected message,
// over a real encrypted store with a fake mail frame and scripted prompts; and the
// reminder timer's tick.

#include "ShellStoreFixture.h"

#include "Application/OutlookContracts.h"
#include "Application/QuickSteps/QuickStepService.h"
#include "UI/Shell/MessageTagCommands.h"
#include "UI/Shell/MainCommandMap.h"

#include <QtCore/QTimer>

#include <stdexcept>

namespace Velmora::UI {

namespace {

// Stands in for the mail frame: a test sets Selection, and each change the commands ask for is
// appended to Calls as text, so both the kind and the order of calls can be compared.
struct TTagFakeView : IVelMessageTagView {
    std::optional<Domain::TMailMessage> Selection;
    std::vector<std::string> Calls;
    bool TryGetSelectedMessage(Domain::TMailMessage& AMessage) const override
    {
        // With no selection the output argument keeps its old content; the return value is what
        // tells the caller whether AMessage is usable.
        if (Selection)
            AMessage = *Selection;
        return Selection.has_value();
    }
    void MarkMessageReadImmediately(const Core::TEntityId& AId) override { Calls.push_back("MarkRead:" + AId); }
    void RefreshMessageList() override { Calls.push_back("RefreshMessageList"); }
    void Refresh() override { Calls.push_back("Refresh"); }
};

// Each prompt first records its question in Asked and then answers from the preset fields.
// Untouched, the fields cancel a choice, accept a confirmation and keep a proposed text, so a test
// sets just what differs.
struct TTagScriptedPrompts : IVelMessageTagPrompts {
    std::optional<std::string> ChoiceAnswer; // none: cancelled
    bool ConfirmAnswer = true;
    std::optional<std::string> TextAnswer; // none: keep the proposal
    bool TextCancelled = false;
    std::vector<std::string> Asked;
    std::string Proposal;
    bool Choice(const std::string& ATitle, const std::string& APrompt, const std::vector<std::string>&, std::string& AValue) override
    {
        // AValue is recorded before the answer replaces it, so the last part of the entry is the
        // preselected choice and not the chosen one.
        Asked.push_back(ATitle + " | " + APrompt + " | " + AValue);
        if (!ChoiceAnswer)
            return false;
        AValue = *ChoiceAnswer;
        return true;
    }
    bool Confirm(const std::string& ATitle, const std::string& AQuestion) override
    {
        Asked.push_back(ATitle + " | " + AQuestion);
        return ConfirmAnswer;
    }
    bool Text(const std::string& ATitle, const std::string& APrompt, std::string& AValue) override
    {
        Asked.push_back(ATitle + " | " + APrompt);
        // The proposal is kept before an answer overwrites it and also when the prompt is then
        // cancelled.
        Proposal = AValue;
        if (TextCancelled)
            return false;
        // An empty string is an answer too and replaces the proposal; only an unset TextAnswer
        // leaves it as it was.
        if (TextAnswer)
            AValue = *TextAnswer;
        return true;
    }
};

// A category repository whose changes fail.
struct TTagFailingCategories : Application::ICategoryRepository {
    std::vector<Domain::TCategory> All;
    std::vector<Domain::TCategory> GetCategories() override { return All; }
    // No message ever has a category here, so a click takes the assigning path and runs into the
    // exception from AssignToMessage.
    std::vector<Domain::TCategory> GetMessageCategories(const Core::TEntityId&) override { return {}; }
    std::vector<std::string> GetMessageCategoryTexts(const std::vector<Core::TEntityId>&) override { return {}; }
    void SaveCategory(const Domain::TCategory&) override {}
    void DeleteCategory(const Core::TEntityId&) override {}
    void AssignToMessage(const Core::TEntityId&, const Core::TEntityId&) override { throw std::runtime_error("Datenbank gesperrt"); }
    void RemoveFromMessage(const Core::TEntityId&, const Core::TEntityId&) override { throw std::runtime_error("Datenbank gesperrt"); }
};

struct TTagReminderWindow : IVelReminderWindow {
    int Checks = 0;
    void CheckAndShow() override { ++Checks; }
};

}

// Connects the commands to real repositories and the QuickStep service, while everything that
// would reach the window is collected in the fixture's fields. Tests compare the store through
// Stored and the repositories, and the effects on the window through these fields.
class MessageTagCommands : public ShellTesting::TShellStoreTest {
protected:
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        // GetCategories returns its list by value, so deleting inside the loop does not disturb
        // the iteration. The tests count categories and address them by position, which needs an
        // empty start.
        for (const auto& category : FContext->FCategoryRepository->GetCategories())
            FContext->FCategoryRepository->DeleteCategory(category.Id);
        for (const auto& step : FContext->FQuickStepRepository->GetQuickSteps())
            FContext->FQuickStepRepository->DeleteQuickStep(step.Id);
        // The multi-step QuickSteps are kept per account and apart from the simple ones, so they
        // are emptied separately. Without this the case that opens the rules dialog could not rely
        // on an empty list.
        FContext->FOutlookFeatureRepository->ReplaceQuickSteps(GAccount, {});
        // FMessage keeps the values from before any command. Tests use its FolderId as the
        // starting folder and read the current one with Stored.
        FMessage = Message(Folder(GAccount, Domain::mfkInbox));
        FView.Selection = FMessage;
    }

    // The context holds plain pointers and lambdas on this fixture, so commands built from it must
    // not outlive the test. Each call gives a separate context, and a test may replace single
    // fields before moving it into the commands. Locale, Zone and Now keep their defaults here.
    TVelMessageTagContext Context()
    {
        TVelMessageTagContext context;
        context.View = &FView;
        context.Prompts = &FPrompts;
        context.Categories = FContext->FCategoryRepository.get();
        context.Outlook = FContext->FOutlookFeatureRepository.get();
        context.QuickSteps = FContext->FQuickStepService.get();
        // Recorded as id=text, so a message whose last category went away leaves an entry that
        // ends with the equals sign.
        context.SetCategoryText = [this](const Core::TEntityId& AId, const std::string& AText) {
            FCategoryTexts.push_back(AId + "=" + AText);
        };
        context.RequestPreferredFolderSync = [this] { ++FSyncs; };
        context.SetStatusText = [this](const std::string& AText) { FStatus = AText; };
        context.OpenRulesDialog = [this] { ++FRulesOpened; };
        context.OpenForward = [this](const Domain::TMailMessage& AMessage, const std::string& ATo) {
            FForwards.push_back(AMessage.Id + "->" + ATo);
        };
        context.SetFocusedClassification = [this](const Core::TEntityId& AAccount, const Core::TEntityId& AId,
                                               const std::string&, Domain::TMessageClassification AClass) {
            // The class is written as its number and the unnamed third argument is left out, so
            // the expected entries have the form account:id:number.
            FClassified.push_back(AAccount + ":" + AId + ":" + std::to_string(AClass));
        };
        return context;
    }

    Domain::TCategory SaveCategory(const std::string& AName, uint32_t AColor)
    {
        Domain::TCategory category;
        category.Id = Core::NewEntityId();
        category.Name = AName;
        category.Color = AColor;
        // The number is the count before saving plus one: the first category gets Strg+F1, the
        // fourteenth Strg+F14. Each therefore has its own hint to compare.
        category.Shortcut = "Strg+F" + std::to_string(FContext->FCategoryRepository->GetCategories().size() + 1);
        FContext->FCategoryRepository->SaveCategory(category);
        return category;
    }

    // Returns the step as it was saved, so a test can hand it straight to ExecuteAdvancedQuickStep
    // without choosing it in a prompt.
    Domain::TOutlookQuickStep SaveAdvanced(const std::string& AName, const std::string& AActions, bool AConfirm = false,
        const std::string& AShortcut = "")
    {
        Domain::TOutlookQuickStep step;
        step.Id = Core::NewEntityId();
        step.AccountId = GAccount;
        step.Name = AName;
        step.ActionsJson = AActions;
        step.RequiresConfirmation = AConfirm;
        step.Shortcut = AShortcut;
        // The count is read before the step is stored, giving 0, 1, 2 and so on; the order of
        // saving becomes the sort order.
        step.SortOrder = static_cast<int32_t>(FContext->FOutlookFeatureRepository->GetQuickSteps(GAccount).size());
        FContext->FOutlookFeatureRepository->SaveQuickStep(step);
        return step;
    }

    // Saves a simple, one-action QuickStep. AOrder serves as sort position and as part of the
    // name; the mark-read steps pass mfkCustom as their target.
    void SaveSimple(Domain::TQuickStepActionKind AKind, Domain::TMailFolderKind ATarget, int32_t AOrder)
    {
        Domain::TQuickStep step;
        step.Id = Core::NewEntityId();
        step.Name = "Schritt " + std::to_string(AOrder);
        step.SortOrder = AOrder;
        step.ActionKind = AKind;
        step.TargetFolderKind = ATarget;
        FContext->FQuickStepRepository->SaveQuickStep(step);
    }

    Domain::TMailMessage FMessage;
    TTagFakeView FView;
    TTagScriptedPrompts FPrompts;
    std::vector<std::string> FCategoryTexts;
    std::vector<std::string> FForwards;
    std::vector<std::string> FClassified;
    std::string FStatus;
    // Counts the requests for a folder synchronisation, so a test can tell a change that was
    // passed on from one that failed before that point.
    int FSyncs = 0;
    int FRulesOpened = 0;
};

TEST_F(MessageTagCommands, MenuOffersTheFirstTwelveCategoriesWithTheirStateAndFallbackColour)
{
    std::vector<Domain::TCategory> categories;
    // The names run from K101 to K114. With three digits each, alphabetical order and creation
    // order agree, which K1, K2 and K10 would not give. Only the third colour has a zero top byte;
    // the fifth, for example, is 0xFF000005.
    for (int i = 1; i <= 14; ++i)
        categories.push_back(SaveCategory("K" + std::to_string(100 + i), i == 3 ? 0x00123456u : 0xFF000000u + static_cast<uint32_t>(i)));
    TVelMessageTagCommands commands(Context());

    TVelCategoryMenuState state = commands.RebuildCategorizeMenu();
    EXPECT_FALSE(state.ClearEnabled);
    // The expectations come from the repository's own list, so the menu is compared with the
    // stored order whatever that order is.
    const auto stored = FContext->FCategoryRepository->GetCategories();
    // Must stop the test on failure, because the checks below index this list up to entry 12.
    ASSERT_EQ(stored.size(), 14u);
    for (int i = 0; i < CategorizeMenuButtonCount; ++i) {
        const auto& button = state.Buttons[static_cast<size_t>(i)];
        EXPECT_TRUE(button.Visible);
        EXPECT_EQ(button.Tag, i);
        EXPECT_EQ(button.Caption, stored[static_cast<size_t>(i)].Name);
        EXPECT_EQ(button.Hint, stored[static_cast<size_t>(i)].Shortcut);
        EXPECT_FALSE(button.Checked);
        // A colour whose top byte is zero is not shown as it is: 0x00123456 has to appear as
        // CategoryFallbackColor, while the others pass through unchanged.
        if (stored[static_cast<size_t>(i)].Name == "K103")
            EXPECT_EQ(button.Color, CategoryFallbackColor);
        else
            EXPECT_EQ(button.Color, stored[static_cast<size_t>(i)].Color);
    }
    // The thirteenth is not offered; a tag past the cache does nothing.
    for (const auto& button : state.Buttons)
        EXPECT_NE(button.Caption, stored[12].Name);
    // Both tags lie outside the fourteen stored categories, one beyond the end and one negative.
    // Neither may assign anything, and neither is reported as an error, so the status text stays
    // empty.
    commands.CategoryMenuButtonClick(14);
    commands.CategoryMenuButtonClick(-1);
    EXPECT_TRUE(FContext->FCategoryRepository->GetMessageCategories(FMessage.Id).empty());
    EXPECT_TRUE(FStatus.empty());

    // Assigning two marks them and enables clearing.
    commands.CategoryMenuButtonClick(0);
    commands.CategoryMenuButtonClick(4);
    // The menu state is a returned value, so the one fetched earlier does not follow the two
    // clicks and has to be asked for again.
    state = commands.RebuildCategorizeMenu();
    EXPECT_TRUE(state.ClearEnabled);
    EXPECT_TRUE(state.Buttons[0].Checked);
    EXPECT_TRUE(state.Buttons[4].Checked);
    EXPECT_FALSE(state.Buttons[1].Checked);
}

TEST_F(MessageTagCommands, ClickingAnAssignedCategoryRemovesItAndStoresTheRemainingNames)
{
    Domain::TCategory a = SaveCategory("Arbeit", 0xFF0000FFu);
    Domain::TCategory b = SaveCategory("Belege", 0xFF00FF00u);
    Domain::TCategory c = SaveCategory("Chef", 0xFFFF0000u);
    // Assigned directly in the repository, so the first click below meets an existing assignment
    // and FCategoryTexts and FSyncs still start empty.
    for (const auto& category : { a, b, c })
        FContext->FCategoryRepository->AssignToMessage(FMessage.Id, category.Id);
    TVelMessageTagCommands commands(Context());
    TVelCategoryMenuState state = commands.RebuildCategorizeMenu();
    // The tag is looked up by caption instead of assuming a sort order. If the caption is missing,
    // -1 remains and the assertion ends the test, since a click on -1 would silently do nothing.
    int tagOfB = -1;
    for (const auto& button : state.Buttons)
        if (button.Caption == "Belege")
            tagOfB = button.Tag;
    ASSERT_GE(tagOfB, 0);

    commands.CategoryMenuButtonClick(tagOfB);
    EXPECT_EQ(FStatus, "Kategorie „Belege“ wurde entfernt.");
    // The expected text is joined from what the repository still holds, in its order and with
    // semicolons. The message's stored category text must match it exactly.
    std::string remaining;
    for (const auto& category : FContext->FCategoryRepository->GetMessageCategories(FMessage.Id))
        remaining += (remaining.empty() ? "" : ";") + category.Name;
    ASSERT_EQ(FCategoryTexts.size(), 1u);
    EXPECT_EQ(FCategoryTexts[0], FMessage.Id + "=" + remaining);
    EXPECT_EQ(remaining.find("Belege"), std::string::npos);
    // Comparing lengths leaves the order open: Arbeit and Chef with one semicolon make 11
    // characters either way round.
    EXPECT_EQ(remaining.size(), std::string("Arbeit;Chef").size());
    EXPECT_EQ(FSyncs, 1);

    // The menu is not rebuilt in between, so the same tag now meets a message without Belege. The
    // click follows the current assignment and not the mark the menu was built with.
    commands.CategoryMenuButtonClick(tagOfB);
    EXPECT_EQ(FStatus, "Kategorie „Belege“ wurde zugewiesen.");

    commands.ClearCategoriesMenuButtonClick();
    EXPECT_EQ(FStatus, "Alle Kategorien wurden von der Nachricht entfernt.");
    EXPECT_TRUE(FContext->FCategoryRepository->GetMessageCategories(FMessage.Id).empty());
    // Clearing must write the empty text as well; otherwise the message would go on showing names
    // whose assignments are gone.
    EXPECT_EQ(FCategoryTexts.back(), FMessage.Id + "=");
    EXPECT_FALSE(commands.RebuildCategorizeMenu().ClearEnabled);
}

TEST_F(MessageTagCommands, ARepositoryErrorBecomesTheStatusTextAndNothingIsStored)
{
    TTagFailingCategories failing;
    failing.All = { Domain::TCategory { "c1", "Privat", 0xFF00FF00u, "" } };
    TVelMessageTagContext context = Context();
    // Only the categories are replaced; the failing object is a local declared before the
    // commands, so the pointer stays valid as long as they exist.
    context.Categories = &failing;
    TVelMessageTagCommands commands(std::move(context));
    // Builds the menu first, so that tag 0 stands for Privat and the click gets as far as the
    // repository.
    commands.RebuildCategorizeMenu();
    commands.CategoryMenuButtonClick(0);
    // The exception's own text follows a fixed introduction. The repository call comes before the
    // text update and the synchronisation request, so neither of them may have happened.
    EXPECT_EQ(FStatus, "Kategorie konnte nicht geändert werden: Datenbank gesperrt");
    EXPECT_TRUE(FCategoryTexts.empty());
    EXPECT_EQ(FSyncs, 0);
}

TEST_F(MessageTagCommands, WithoutASelectionNothingHappens)
{
    SaveCategory("Arbeit", 0xFF0000FFu);
    // Categories and both kinds of QuickStep exist, so the missing selection is the one reason
    // left for each command to do nothing.
    SaveSimple(Domain::qsaMarkRead, Domain::mfkCustom, 0);
    SaveAdvanced("Lesen", R"([{"type":"markread"}])");
    FView.Selection.reset();
    TVelMessageTagCommands commands(Context());
    EXPECT_FALSE(commands.RebuildCategorizeMenu().Buttons[0].Visible);
    commands.CategoryMenuButtonClick(0);
    commands.QuickMarkReadButtonClick();
    commands.AdvancedQuickStepButtonClick();
    commands.MarkFocusedButtonClick();
    commands.SnoozeButtonClick();
    EXPECT_TRUE(FView.Calls.empty());
    // The selection is checked before anything is asked, so no prompt opens for a choice that
    // could not be applied.
    EXPECT_TRUE(FPrompts.Asked.empty());
    EXPECT_TRUE(FClassified.empty());
    EXPECT_TRUE(FStatus.empty());
}

TEST(CategorizeMenuPlacement, OpensAtTheMouseKeptFourPixelsInside)
{
    struct TCase {
        QPoint Mouse;
        QSize Client, Menu;
        QPoint Expected;
    };
    // The upper bound is client size minus menu size minus 4: 800 - 200 - 4 = 596 and 600 - 300 -
    // 4 = 296, which moves 790, 590 to 596, 296. The lower bound of 4 is applied last, because in
    // the final case the upper bounds are -54 and -204 and the menu's top left corner still has to
    // stay visible.
    const TCase cases[] = {
        { { 100, 80 }, { 800, 600 }, { 200, 300 }, { 100, 80 } },
        { { 790, 590 }, { 800, 600 }, { 200, 300 }, { 596, 296 } },
        { { -20, 1 }, { 800, 600 }, { 200, 300 }, { 4, 4 } },
        // A menu larger than the window stays at 4, 4.
        { { 300, 300 }, { 150, 100 }, { 200, 300 }, { 4, 4 } },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CategorizeMenuPosition(c.Mouse, c.Client, c.Menu), c.Expected) << c.Mouse.x() << "," << c.Mouse.y();
}

TEST_F(MessageTagCommands, ArchiveAndMarkReadRunOnlyWithTheirQuickStep)
{
    TVelMessageTagCommands commands(Context());
    // No QuickStep is stored yet, so neither button may fall back to a built-in action.
    commands.QuickArchiveButtonClick();
    commands.QuickMarkReadButtonClick();
    EXPECT_TRUE(FView.Calls.empty());
    EXPECT_EQ(Stored(FMessage.Id).FolderId, FMessage.FolderId);

    // The archive step lies between two other move steps. A lookup that compared just the action,
    // or took the first or the last move step, would put the message into the wrong folder.
    SaveSimple(Domain::qsaMove, Domain::mfkDeleted, 0);
    SaveSimple(Domain::qsaMove, Domain::mfkArchive, 1);
    SaveSimple(Domain::qsaMove, Domain::mfkJunk, 2);
    // The commands object was created before these steps were saved, so the click has to read the
    // stored steps at that moment.
    commands.QuickArchiveButtonClick();
    EXPECT_EQ(Stored(FMessage.Id).FolderId, Folder(GAccount, Domain::mfkArchive));
    EXPECT_EQ(FView.Calls, std::vector<std::string> { "RefreshMessageList" });

    // Three move steps exist, but none that marks as read; the single call still listed is the
    // refresh from archiving.
    commands.QuickMarkReadButtonClick();
    EXPECT_EQ(FView.Calls.size(), 1u);
    SaveSimple(Domain::qsaMarkRead, Domain::mfkCustom, 3);
    commands.QuickMarkReadButtonClick();
    // Marking as read goes through the mail frame, which the fake records, so the stored message
    // is not what is compared here.
    EXPECT_EQ(FView.Calls.back(), "MarkRead:" + FMessage.Id);
}

TEST_F(MessageTagCommands, AdvancedQuickStepIsChosenByNameIgnoringCaseAndBlanks)
{
    TVelMessageTagCommands commands(Context());
    // No advanced steps: the rules dialog.
    commands.AdvancedQuickStepButtonClick();
    // With nothing to choose from, the user is led to the rules dialog instead of being shown an
    // empty choice.
    EXPECT_EQ(FRulesOpened, 1);
    EXPECT_TRUE(FPrompts.Asked.empty());

    SaveAdvanced("Ablage", R"([{"type":"archive"}])");
    SaveAdvanced("Gelesen", R"([{"type":"markread"}])");
    // Trimmed and compared without case, this answer matches Gelesen. It is the second step, so
    // the preselected Ablage must not run in its place.
    FPrompts.ChoiceAnswer = "  gELESEN ";
    commands.AdvancedQuickStepButtonClick();
    ASSERT_EQ(FPrompts.Asked.size(), 1u);
    EXPECT_EQ(FPrompts.Asked[0], "Mehrstufigen QuickStep ausführen | QuickStep auswählen: | Ablage");
    EXPECT_TRUE(Stored(FMessage.Id).IsRead);
    // The unchanged folder shows that the archive action of the other step was not executed.
    EXPECT_EQ(Stored(FMessage.Id).FolderId, FMessage.FolderId);
    EXPECT_EQ(FStatus, "QuickStep „Gelesen“ wurde vollständig ausgeführt.");

    // Only blanks and case are forgiven; an additional character makes the name unknown, and this
    // is reported.
    FPrompts.ChoiceAnswer = "Gelesen!";
    commands.AdvancedQuickStepButtonClick();
    EXPECT_EQ(FStatus, "Der angegebene QuickStep wurde nicht gefunden.");

    // Emptied first, so that a cancelled choice can be told from an unknown name: cancelling must
    // leave no message at all.
    FStatus.clear();
    FPrompts.ChoiceAnswer.reset();
    commands.AdvancedQuickStepButtonClick();
    EXPECT_TRUE(FStatus.empty());
    EXPECT_EQ(FRulesOpened, 1);
}

TEST_F(MessageTagCommands, ConfirmationForwardAndShortcut)
{
    // Requires a confirmation and carries a shortcut, so this one step serves both the refused and
    // the confirmed run.
    Domain::TOutlookQuickStep archive = SaveAdvanced("Ablage", R"([{"type":"archive"}])", true, "Ctrl+Shift+4");
    TVelMessageTagCommands commands(Context());
    FPrompts.ConfirmAnswer = false;
    commands.ExecuteAdvancedQuickStep(archive);
    ASSERT_EQ(FPrompts.Asked.size(), 1u);
    EXPECT_EQ(FPrompts.Asked[0], "Mehrstufigen QuickStep ausführen | QuickStep „Ablage“ auf die ausgewählte Nachricht anwenden?");
    // A refusal ends the step before its first action: the folder is the old one and no status is
    // set.
    EXPECT_EQ(Stored(FMessage.Id).FolderId, FMessage.FolderId);
    EXPECT_TRUE(FStatus.empty());

    // Ctrl+Shift+4 through the shortcut, confirmed.
    FPrompts.ConfirmAnswer = true;
    // The modifiers fit but the key does not, so the result is false and the caller can treat the
    // key press as not handled.
    EXPECT_FALSE(commands.TryExecuteQuickStepShortcut('5', true, true, false));
    EXPECT_TRUE(commands.TryExecuteQuickStepShortcut('4', true, true, false));
    EXPECT_EQ(Stored(FMessage.Id).FolderId, Folder(GAccount, Domain::mfkArchive));

    // The forward action takes its recipient from the step's JSON and hands the message to
    // OpenForward. The step counts as completely executed once that has returned.
    Domain::TOutlookQuickStep forward = SaveAdvanced("Weiter", R"([{"type":"forward","to":"chef@example.test"}])");
    commands.ExecuteAdvancedQuickStep(forward);
    EXPECT_EQ(FForwards, std::vector<std::string> { FMessage.Id + "->chef@example.test" });
    EXPECT_EQ(FStatus, "QuickStep „Weiter“ wurde vollständig ausgeführt.");
}

TEST_F(MessageTagCommands, ClassificationReachesTheServiceAndReportsIt)
{
    TVelMessageTagCommands commands(Context());
    commands.MarkFocusedButtonClick();
    EXPECT_EQ(FStatus, "Die Nachricht wurde als „Relevant“ klassifiziert.");
    commands.MarkOtherButtonClick();
    EXPECT_EQ(FStatus, "Die Nachricht wurde als „Sonstige“ klassifiziert.");
    // The additional parentheses are needed because the macro would otherwise split the braced
    // list at its commas. The expected order is that of the clicks.
    EXPECT_EQ(FClassified, (std::vector<std::string> { GAccount + ":" + FMessage.Id + ":" + std::to_string(Domain::mcFocused),
                               GAccount + ":" + FMessage.Id + ":" + std::to_string(Domain::mcOther) }));

    TVelMessageTagContext context = Context();
    // When the service throws, the success message must not appear; here the exception's text
    // becomes the whole status, without an introduction.
    context.SetFocusedClassification = [](const Core::TEntityId&, const Core::TEntityId&, const std::string&,
                                           Domain::TMessageClassification) { throw std::runtime_error("Server nicht erreichbar"); };
    TVelMessageTagCommands failing(std::move(context));
    failing.MarkFocusedButtonClick();
    EXPECT_EQ(FStatus, "Server nicht erreichbar");
}

TEST_F(MessageTagCommands, SnoozeAcceptsItsOwnProposalUnderGermanAndEnglishSettings)
{
    // A fixed zone and a fixed clock make the proposal and the stored UTC value independent of the
    // machine that runs the test.
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    for (const char* name : { "de_DE", "en_US" }) {
        SCOPED_TRACE(name);
        // Resets the proposal left by the previous locale. TextAnswer is unset again as well, so
        // the prompt hands back exactly what the command proposed.
        FPrompts = {};
        TVelMessageTagContext context = Context();
        context.Locale = QLocale(QString::fromLatin1(name));
        context.Zone = berlin;
        context.Now = [&] { return QDateTime(QDate(2026, 3, 10), QTime(9, 30), berlin); };
        TVelMessageTagCommands commands(std::move(context));
        // The proposal is the current time plus one day, 10.03. 09:30 becoming 11.03. 09:30. It
        // has the same day-first form under both locales, and the command must be able to read its
        // own text back, even under en_US with its month-first dates.
        commands.SnoozeButtonClick();
        EXPECT_EQ(FPrompts.Proposal, "11.03.2026 09:30");
        EXPECT_EQ(FStatus, "Die Nachricht wird am 11.03.2026 09:30 wieder angezeigt.");
        Domain::TOutlookMessageState state;
        ASSERT_TRUE(FContext->FOutlookFeatureRepository->TryGetMessageState(FMessage.Id, state));
        // Berlin is one hour ahead of UTC on that day, so 09:30 local time is stored as 08:30.
        EXPECT_EQ(state.SnoozedUntilUtc, Core::TDateTime::Encode(2026, 3, 11, 8, 30));
    }
    // The regional settings' own form is read too.
    EXPECT_TRUE(TVelMessageTagCommands::ReadSnoozeTime(
        QLocale(QLocale::English, QLocale::UnitedStates).toString(QDateTime(QDate(2026, 3, 11), QTime(9, 30)), QLocale::ShortFormat).toStdString(),
        QLocale(QLocale::English, QLocale::UnitedStates), berlin)
                    .isValid());
}

TEST_F(MessageTagCommands, SnoozeKeepsTheStateAndConvertsAcrossTheClockChange)
{
    const QTimeZone berlin("Europe/Berlin");
    // Filled with values that have nothing to do with snoozing. The command has to load the state,
    // change the one time and save the rest as it was.
    Domain::TOutlookMessageState before;
    before.MessageId = FMessage.Id;
    before.Classification = Domain::mcOther;
    before.RetentionLabelId = "label-7";
    before.SensitivityLabelId = "vertraulich";
    FContext->FOutlookFeatureRepository->SaveMessageState(before);

    TVelMessageTagContext context = Context();
    context.Zone = berlin;
    // Summer time now, winter time at the entered moment.
    context.Now = [&] { return QDateTime(QDate(2026, 10, 24), QTime(12, 0), berlin); };
    TVelMessageTagCommands commands(std::move(context));

    // One minute in the past, exactly now, unreadable and empty: all four get the same message.
    // The entered time has to lie strictly after the current one, so 12:00 at 12:00 is refused.
    for (const char* answer : { "24.10.2026 11:59", "24.10.2026 12:00", "morgen früh", "" }) {
        SCOPED_TRACE(answer);
        FStatus.clear();
        FPrompts.TextAnswer = answer;
        commands.SnoozeButtonClick();
        EXPECT_EQ(FStatus, "Bitte einen zukünftigen Zeitpunkt eingeben.");
        Domain::TOutlookMessageState state;
        ASSERT_TRUE(FContext->FOutlookFeatureRepository->TryGetMessageState(FMessage.Id, state));
        // The whole state is compared, so a refused entry may not alter any of its fields.
        EXPECT_EQ(state, before);
    }
    // Cancelling differs from a wrong entry: it leaves without a message, although TextAnswer
    // still holds the empty string from the loop.
    FPrompts.TextCancelled = true;
    FStatus.clear();
    commands.SnoozeButtonClick();
    EXPECT_TRUE(FStatus.empty());
    FPrompts.TextCancelled = false;

    FPrompts.TextAnswer = "26.10.2026 08:15";
    commands.SnoozeButtonClick();
    EXPECT_EQ(FStatus, "Die Nachricht wird am 26.10.2026 08:15 wieder angezeigt.");
    Domain::TOutlookMessageState after;
    ASSERT_TRUE(FContext->FOutlookFeatureRepository->TryGetMessageState(FMessage.Id, after));
    // The offset must belong to the entered day. On 26 October it is one hour, so 08:15 becomes
    // 07:15; today's summer offset of two hours would give 06:15 and show the message an hour
    // early.
    EXPECT_EQ(after.SnoozedUntilUtc, Core::TDateTime::Encode(2026, 10, 26, 7, 15));
    // With the snooze time taken out again, the state must equal the one saved at the start,
    // labels and classification included.
    after.SnoozedUntilUtc = {};
    EXPECT_EQ(after, before);
    EXPECT_EQ(FView.Calls.back(), "Refresh");
}

TEST(ReminderTimer, EachTickChecksTheReminderWindowWhenItExists)
{
    ShellTesting::EnsureApplication();
    TTagReminderWindow window;
    // Starts as null, since the window may not have been created yet. The lambda captures the
    // pointer by reference, so every tick sees its current value.
    IVelReminderWindow* current = nullptr;
    QTimer timer;
    timer.setInterval(0);
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ReminderTimerTick(current);
        ++ticks;
        // Set after the second tick has already run, so ticks 1 and 2 meet null and ticks 3, 4 and
        // 5 reach the window, which makes three checks.
        if (ticks == 2)
            current = &window;
        if (ticks == 5)
            timer.stop();
    });
    timer.start();
    // Runs the event loop until the fifth tick stops the timer; waiting for events avoids spinning
    // between them.
    while (timer.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_EQ(window.Checks, 3);
}

}

namespace Velmora::UI {

// The QuickStep and category buttons are enabled only where their handler runs something.
TEST(MessageTagCommandStates, ButtonsFollowWhatExistsForTheMessage)
{
    // A selected message in the mail module with three category entries; the flags for QuickSteps
    // and assigned categories keep their defaults, so those buttons must be off.
    TCommandStateInput input;
    input.Module = vmmMail;
    input.MessageSelected = true;
    input.CategorizeMenuEntries = 3;
    auto states = ComputeCommandStates(input);
    EXPECT_FALSE(states["QuickArchiveButton"].Enabled);
    EXPECT_FALSE(states["QuickMarkReadButton"].Enabled);
    EXPECT_FALSE(states["AdvancedQuickStepButton"].Enabled);
    EXPECT_FALSE(states["ClearCategoriesMenuButton"].Enabled);
    // The buttons are numbered from 1, so with three entries button 3 is the last one enabled and
    // button 4 the first one disabled.
    EXPECT_TRUE(states["CategoryMenuButton3"].Enabled);
    EXPECT_FALSE(states["CategoryMenuButton4"].Enabled);
    EXPECT_TRUE(states["SnoozeButton"].Enabled);

    input.HasArchiveQuickStep = input.HasMarkReadQuickStep = input.HasAdvancedQuickStep = input.MessageHasCategories = true;
    states = ComputeCommandStates(input);
    for (const char* name : { "QuickArchiveButton", "QuickMarkReadButton", "AdvancedQuickStepButton", "ClearCategoriesMenuButton" })
        EXPECT_TRUE(states[name].Enabled) << name;
    // The QuickStep and category flags stay set, which shows that a missing selection outweighs
    // them.
    input.MessageSelected = false;
    states = ComputeCommandStates(input);
    for (const char* name : { "QuickArchiveButton", "ClearCategoriesMenuButton", "CategoryMenuButton1", "SnoozeButton" })
        EXPECT_FALSE(states[name].Enabled) << name;
}

}
