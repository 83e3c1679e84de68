// Where the mail frame's panes are and how large: the extent rules on their own, and in
// the main window over a real profile the reading pane, folder pane and preview line
// commands, the extents kept across arrangements and restarts, a saved dock layout that
// wins over the first request, the read rules and the module navigation on the auto-hide
// strip.

#include "../Shell/ShellStoreFixture.h"

#include "UI/Dialogs/ViewSettingsDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Mail/MailLayoutRules.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Modules/ModuleNavigationFrame.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/FolderTreeModel.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/MessageListModel.h"
#include "UI/Views/UiLocalization.h"
#include "velDockManager/AutoHide.h"
#include "velDockManager/Manager.h"
#include "velRibbon/Button/RibbonButton.h"

#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// Checks the pure extent rules without a window. The calls are evaluated while the tables are
// built, and the loops afterwards compare the results and name the case that differs.
TEST(MailLayoutRules, ExtentsAreKeptWithinTheirBounds)
{
    struct TCase {
        const char* Name;
        float Value;
        float Expected;
    };
    // Where the body is too small for both panes, the message pane's minimum beats the space
    // reserved for the reading pane. Right, 900 of 1000 gives 1000 - 260 = 740, but 400 in a body
    // of 300 would leave 40 and so yields 220. Positioned at the bottom, 700 of 800 gives 620, and
    // 300 in a body of 200 yields 180. For the folder pane a stored 0 counts as unmeasured, and
    // the width then follows the frame, between 240 and 340 in these cases.
    const TCase cases[] = {
        // A stored right width of 100 is put back as 220, a bottom height of 50 as 160 on
        // its own and as 180 when the position changes to the bottom.
        { "right 100 reapplied", ReappliedRightMessagePaneWidth(100, 1000), 220 },
        { "right 600 reapplied", ReappliedRightMessagePaneWidth(600, 1000), 600 },
        { "right 900 reapplied keeps 260 for the pane", ReappliedRightMessagePaneWidth(900, 1000), 740 },
        { "right in a narrow body", ReappliedRightMessagePaneWidth(400, 300), 220 },
        { "bottom 50 reapplied", ReappliedBottomMessagePaneHeight(50, 800), 160 },
        { "bottom 50 positioned", PositionedBottomMessagePaneHeight(50, 800), 180 },
        { "bottom 700 positioned keeps 180 for the pane", PositionedBottomMessagePaneHeight(700, 800), 620 },
        { "bottom 300 reapplied", ReappliedBottomMessagePaneHeight(300, 800), 300 },
        { "bottom in a low body", PositionedBottomMessagePaneHeight(300, 200), 180 },
        { "folder stored 100", FolderPaneWidthFor(100, 1400), 180 },
        { "folder stored 700", FolderPaneWidthFor(700, 1400), 520 },
        { "folder stored 700 in a frame of 900", FolderPaneWidthFor(700, 900), 420 },
        { "folder unmeasured in 1000", FolderPaneWidthFor(0, 1000), 240 },
        { "folder unmeasured in 1600", FolderPaneWidthFor(0, 1600), 280 },
        { "folder unmeasured in 3000", FolderPaneWidthFor(0, 3000), 340 },
    };
    for (const TCase& c : cases)
        EXPECT_FLOAT_EQ(c.Value, c.Expected) << c.Name;

    struct TFraction {
        const char* Name;
        double Value;
        double Expected;
    };
    // The fraction is the reading pane's share, so it falls as the message pane grows. On the
    // right the third argument is taken off the total first: 1200 - 200 = 1000, and a message pane
    // of 400 leaves 1 - 400/1000 = 0.6. A pane of 950 would leave 0.05 and is raised to 0.25, one
    // of 100 would leave 0.9 and is cut to 0.72. With 200 - 200 = 0 nothing can be divided, and
    // the lower bound is expected. At the bottom the bounds are 0.2 and 0.7.
    const TFraction fractions[] = {
        { "right unmeasured", RightReadingPaneFraction(0, 1200, 200), 0.56 },
        { "right 400 of 1000", RightReadingPaneFraction(400, 1200, 200), 0.6 },
        { "right wide message pane", RightReadingPaneFraction(950, 1200, 200), 0.25 },
        { "right narrow message pane", RightReadingPaneFraction(100, 1200, 200), 0.72 },
        { "right without a body", RightReadingPaneFraction(400, 200, 200), 0.25 },
        { "bottom unmeasured", BottomReadingPaneFraction(0, 800), 0.35 },
        { "bottom 400 of 800", BottomReadingPaneFraction(400, 800), 0.5 },
        { "bottom high message pane", BottomReadingPaneFraction(780, 800), 0.2 },
        { "bottom low message pane", BottomReadingPaneFraction(100, 800), 0.7 },
    };
    for (const TFraction& f : fractions)
        EXPECT_NEAR(f.Value, f.Expected, 1e-9) << f.Name;
}

// Runs the real main window over the store fixture. Messages are added with Saved before Start,
// because Start selects their folder and waits until the list holds as many messages as were
// counted. Frame, Pane, Widget, Checked and Status go through FForm and are valid only between
// Start and Close.
class MailLayout : public TShellStoreTest {
protected:
    // Tears down in reverse order of creation: the window first, then the shared dialogs it uses,
    // then the localization, and the store of the base fixture last.
    void TearDown() override
    {
        Close();
        DestroyApplicationDialogs();
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    // Destroys the window and can be called again or without a window, so a test may close for a
    // restart and TearDown still calls it. The flag is set before the window is destroyed.
    void Close()
    {
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
    }
    // Writes the preferences, creates the window from them and waits until it is usable. A restart
    // passes an empty APrepare and false, which keeps the values and the dock layout the previous
    // window stored. A failing ASSERT in here leaves only this helper, and the calling test goes
    // on.
    void Start(const std::function<void(TVelmoraViewPreferences&)>& APrepare = {}, bool AFreshDockLayout = true)
    {
        {
            // The preferences must be on disk before the window is created. Load keeps what an
            // earlier window saved, so APrepare has to name just the fields a test depends on. It
            // runs after the language is set to German and can therefore replace it, as the
            // screenshots do.
            TVelmoraViewPreferences preferences(GFolder + "/root");
            preferences.Load();
            preferences.FLanguageTag = "de";
            if (APrepare)
                APrepare(preferences);
            preferences.Save();
        }
        // The shared dialogs outlive a restart of the window within one test, so a second Start
        // must not create them again.
        if (!FDialogsCreated)
            CreateApplicationDialogs();
        FDialogsCreated = true;
        // A test starts from the default dock layout; a restart finds the one it saved.
        if (AFreshDockLayout)
            std::filesystem::remove(std::filesystem::path(DatabaseFile()).parent_path() / "Layouts" / ".mail-workspace.json");
        FForm = std::make_unique<TVelmoraMainForm>();
        // Exit and send/receive are replaced by functions that do nothing before FormCreate runs,
        // so that neither can end the test process or start a transfer. The initial sync flag and
        // the sync timer are dealt with right after FormCreate, before events are processed.
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        FForm->resize(1280, 800);
        FForm->show();
        // The placement restored at the first show may shrink the window to the screen.
        FForm->resize(1280, 800);
        FForm->FWorkOffline = true;
        // The frame is ready when a first list result has been applied and the dock manager has
        // taken on the wide size. Extents measured before that would belong to a provisional
        // layout.
        ASSERT_TRUE(ProcessUntil([&] { return Frame().AppliedListResults() >= 1 && Frame().DockManager()->width() > 1000; }))
            << Frame().DockManager()->width();
        // Without a saved message there is no folder of the test's own, and the window stays on
        // the selection it started with.
        if (FFolder.empty())
            return;
        Frame().SelectFolder(GAccount, FFolder);
        // The folder id alone is not enough, since the rows arrive from a loader. The wait also
        // covers a scheduled load that has not begun yet, and the row count shows that the rows
        // are the ones of this folder's messages.
        ASSERT_TRUE(ProcessUntil([&] {
            return Frame().FolderId() == FFolder && !Frame().ListLoaderRunning() && !Frame().ListLoadScheduled()
                && Frame().Messages().size() == FCount;
        }));
    }
    // Stores a message directly in the repository and counts it. The first call creates a folder
    // below the inbox, with part of a new id in its name to keep it apart from others, and later
    // calls use the same folder. A call after Start would raise FCount without a wait for the list
    // to follow.
    Domain::TMailMessage Saved(const std::string& ASubject, bool ARead)
    {
        if (FFolder.empty())
            FFolder = CustomFolder("Anordnung " + Core::NewEntityId().substr(0, 8), Folder(GAccount, Domain::mfkInbox));
        Domain::TMailMessage message = Message(FFolder);
        message.Subject = ASubject;
        message.FromName = "Absender";
        message.FromAddress = "kim@example.test";
        message.IsRead = ARead;
        message.BodyKind = Domain::mbkHtml;
        message.BodyHtml = "<html><body><p>Text von " + ASubject + "</p></body></html>";
        message.BodyText = "Text von " + ASubject;
        FContext->FMailRepository->SaveMessage(message);
        ++FCount;
        return message;
    }
    // Selects the message by its id, since its row depends on the sort order, then waits until the
    // reading pane shows it and the frame's background work has ended. A message that is not in
    // the list changes no selection, and the wait then fails unless it was already displayed.
    void Display(const Domain::TMailMessage& AMessage)
    {
        const auto& rows = Frame().MessageList()->Model().Messages();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Id == AMessage.Id)
                Frame().MessageList()->SetSelectedIndex(static_cast<int>(i));
        ASSERT_TRUE(ProcessUntil([&] { return Pane().DisplayedPreviewId() == AMessage.Id && Frame().ShutdownReady(); }));
    }
    // Asks the repository and not the list, so that a read mark counts only once it is stored. A
    // message that cannot be found gives false as well.
    bool StoredRead(const Core::TEntityId& AId)
    {
        Domain::TMailMessage message;
        return FContext->FMailRepository->TryGetMessage(AId, message) && message.IsRead;
    }
    // Takes the ribbon's route by handler name, as a click would, so the mapping from command to
    // action is tested too. An unknown or refused command fails here.
    void Run(const std::string& AHandler)
    {
        ASSERT_TRUE(FForm->MainRibbon()->Presenter().Run(AHandler)) << AHandler;
        Settle();
    }
    // Handles queued events such as a new layout in five passes. It does not wait for background
    // threads; list loads and rendering need ProcessUntil with a condition.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    bool Checked(const char* AName) { return FForm->MainRibbon()->Button(AName)->Checked(); }
    // Gives the dock arrangement as text for comparison. The main window's entry is removed, so a
    // difference there does not count as a change of the panes, and the ordered JSON keeps the key
    // order as saved, which makes equal arrangements equal strings.
    std::string DockLayout()
    {
        nlohmann::ordered_json saved = nlohmann::ordered_json::parse(Frame().DockManager()->SaveLayoutToString());
        saved.erase("mainWindow");
        return saved.dump();
    }
    TVelmoraFrame& Frame() { return *FForm->MailFrame(); }
    TReadingPaneController& Pane() { return Frame().ReadingPaneController(); }
    // Finds a pane by its Qt object name at any depth below the frame. The result is null when no
    // such widget exists, which is why tests check it before use.
    QWidget* Widget(const char* AName) { return Frame().findChild<QWidget*>(QString::fromLatin1(AName)); }
    std::string Status() { return FForm->StatusText().toStdString(); }

    std::unique_ptr<TVelmoraMainForm> FForm;
    // Empty until the first Saved call. Start reads that as having no folder to select.
    Core::TEntityId FFolder;
    // The number of messages saved into FFolder, which is also the row count Start waits for. It
    // is kept over a restart, as the messages are.
    size_t FCount = 0;
    bool FDialogsCreated = false;
};

}

// Moves the reading pane from right to bottom, back and off, and checks the geometry, the ticks
// and the status text at each stop. The message pane must return to the width it had just before
// it left the right-hand arrangement.
TEST_F(MailLayout, ReadingPaneCommandsMoveThePaneAndRestoreTheWidthCapturedBeforeTheSwitch)
{
    Saved("Eins", true);
    Start([](TVelmoraViewPreferences& APreferences) { APreferences.FReadingPanePosition = mrpRight; });
    QWidget* list = Widget("MessagePane");
    QWidget* reading = Widget("ReadingPane");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(Frame().ReadingPanePosition(), mrpRight);
    EXPECT_TRUE(Checked("ReadingRightMenuButton"));
    EXPECT_TRUE(Checked("ReadingPaneButton"));

    // A width the user gave the message pane, unlike the default split.
    const int defaultWidth = list->width();
    // The first argument is the message pane's width for the right position, the second its height
    // for the bottom one. A width 120 below the default makes sure that a return to the default
    // split cannot pass for a restored width.
    Frame().RestoreReadingPaneExtent(defaultWidth - 120, 0);
    Settle();
    // Measured again because the layout may round the requested width. The later comparisons use
    // what the pane really got.
    const int width = list->width();
    EXPECT_NEAR(width, defaultWidth - 120, 3);

    Run("ReadingBottomMenuButtonClick");
    EXPECT_EQ(Frame().ReadingPanePosition(), mrpBottom);
    EXPECT_EQ(Status(), "Lesebereich unten.");
    EXPECT_TRUE(Checked("ReadingBottomMenuButton"));
    EXPECT_FALSE(Checked("ReadingRightMenuButton"));
    // The two panes have different parents, so their positions are compared in the frame's
    // coordinates. The margin of 100 rules out a mere offset of the borders.
    EXPECT_GT(reading->mapTo(&Frame(), QPoint(0, 0)).y(), list->mapTo(&Frame(), QPoint(0, 0)).y() + 100);
    // The width has to be remembered although the pane now spans the body. It is captured before
    // the switch, and measuring it now would give the wide value.
    EXPECT_NEAR(Frame().RightMessagePaneWidth(), width, 0.5);

    Run("ReadingRightMenuButtonClick");
    EXPECT_EQ(Status(), "Lesebereich rechts.");
    EXPECT_GT(reading->mapTo(&Frame(), QPoint(0, 0)).x(), list->mapTo(&Frame(), QPoint(0, 0)).x() + 100);
    EXPECT_NEAR(list->width(), width, 3);

    Run("ReadingOffMenuButtonClick");
    EXPECT_EQ(Status(), "Lesebereich ausgeblendet.");
    EXPECT_FALSE(reading->isVisible());
    EXPECT_FALSE(Checked("ReadingPaneButton"));
    EXPECT_TRUE(Checked("ReadingOffMenuButton"));
    EXPECT_EQ(FForm->FCompactReadingPanePosition, mrpOff);
}

// Puts the pane at the bottom with a height of its own, saves, closes and starts again on the same
// files. Both the preferences and the second window must give back the same position and height.
TEST_F(MailLayout, ThePositionAndTheMessagePaneHeightSurviveARestart)
{
    Saved("Eins", true);
    Start([](TVelmoraViewPreferences& APreferences) {
        APreferences.FReadingPanePosition = mrpRight;
        // Zero stands for a height not yet measured, so the value found in the file later can come
        // only from this run.
        APreferences.FBottomMessagePaneHeight = 0;
    });
    Run("ReadingBottomMenuButtonClick");
    Frame().RestoreReadingPaneExtent(0, 300);
    Settle();
    const int height = Widget("MessagePane")->height();
    EXPECT_NEAR(height, 300, 3);
    // Calls the timer's handler directly so that the pending preferences are written now and not
    // after its interval. It has to happen while the window exists, because the file is read after
    // Close.
    FForm->ViewPreferenceSaveTimerTimer();
    Close();
    {
        TVelmoraViewPreferences preferences(GFolder + "/root");
        preferences.Load();
        EXPECT_EQ(preferences.FReadingPanePosition, mrpBottom);
        EXPECT_EQ(preferences.FBottomMessagePaneHeight, height);
    }

    // The empty preparation and the kept dock layout make this a true restart. With a fresh layout
    // the height could not be shown to survive together with the arrangement.
    Start({}, false);
    EXPECT_EQ(Frame().ReadingPanePosition(), mrpBottom);
    EXPECT_TRUE(Checked("ReadingBottomMenuButton"));
    EXPECT_FLOAT_EQ(Frame().BottomMessagePaneHeight(), static_cast<float>(height));
    EXPECT_NEAR(Widget("MessagePane")->height(), height, 3);
}

// Covers the one request that does not dock: the first one after a layout was loaded. The layout
// is compared as text, so a moved, resized or reordered pane would show.
TEST_F(MailLayout, ASavedDockLayoutWinsOverTheFirstRequestAndAnUnchangedRequestChangesNothing)
{
    Start([](TVelmoraViewPreferences& APreferences) { APreferences.FReadingPanePosition = mrpRight; });
    Frame().SetReadingPanePosition(mrpRight);
    // Resetting the layout arms the rule anew, so the request for the bottom that follows counts
    // as a first request although others came before it.
    Frame().ResetDockLayout();
    Settle();
    const std::string loaded = DockLayout();
    Frame().SetReadingPanePosition(mrpBottom);
    Settle();
    EXPECT_EQ(DockLayout(), loaded);
    // This request is no longer the first, but it asks for the position already recorded, and so
    // it must not dock either.
    Frame().SetReadingPanePosition(mrpBottom);
    Settle();
    EXPECT_EQ(DockLayout(), loaded);
    // Later requests dock as asked.
    Frame().SetReadingPanePosition(mrpRight);
    Settle();
    EXPECT_NE(DockLayout(), loaded);
    const std::string right = DockLayout();
    Frame().SetReadingPanePosition(mrpRight);
    Settle();
    EXPECT_EQ(DockLayout(), right);
}

// The commands for switching the folder pane off or minimizing it only report that it stays
// visible. The mode remains normal after each of them, and so do the ticks and the exact width.
TEST_F(MailLayout, FolderPaneModesLeaveThePaneVisibleAtItsWidth)
{
    Start();
    QWidget* folders = Widget("FolderPane");
    ASSERT_NE(folders, nullptr);
    ASSERT_TRUE(folders->isVisible());
    const int width = folders->width();
    struct TCase {
        const char* Handler;
        const char* Status;
    };
    const TCase cases[] = {
        { "FolderOffMenuButtonClick", "Der Ordnerbereich bleibt sichtbar und ist frei positionierbar." },
        { "FolderMinimizedMenuButtonClick", "Der Ordnerbereich bleibt sichtbar und ist frei positionierbar." },
        { "FolderNormalMenuButtonClick", "Ordnerbereich normal." },
    };
    for (const TCase& c : cases) {
        Run(c.Handler);
        EXPECT_EQ(Status(), c.Status) << c.Handler;
        EXPECT_TRUE(folders->isVisible()) << c.Handler;
        EXPECT_EQ(folders->width(), width) << c.Handler;
        EXPECT_EQ(Frame().FolderPaneMode(), mfpmNormal) << c.Handler;
        EXPECT_TRUE(Checked("FolderNormalMenuButton")) << c.Handler;
        EXPECT_FALSE(Checked("FolderOffMenuButton")) << c.Handler;
    }
    // The direct call is held to the same rule as the commands.
    Frame().SetFolderPaneVisible(false);
    EXPECT_TRUE(folders->isVisible());
}

// Checks that a preview command changes the list and ticks exactly one button, and that numbers
// outside 0 to 3 are pulled back to the nearest bound.
TEST_F(MailLayout, PreviewLinesFromTheCommandsAndClampedFromTheCaller)
{
    Start([](TVelmoraViewPreferences& APreferences) { APreferences.FMessagePreviewLines = 2; });
    EXPECT_EQ(Frame().MessageList()->Model().PreviewLines(), 2);
    EXPECT_TRUE(Checked("PreviewTwoLinesMenuButton"));
    // The start value is 2, and the commands run as 0, 1, 3 and 2, so each of them is a real
    // change, the last one included.
    const std::pair<const char*, int> commands[] = { { "PreviewOffMenuButtonClick", 0 }, { "PreviewOneLineMenuButtonClick", 1 },
        { "PreviewThreeLinesMenuButtonClick", 3 }, { "PreviewTwoLinesMenuButtonClick", 2 } };
    // The position in this array equals the number of preview lines, which is what the comparison
    // with the loop index relies on. After the command for three lines only buttons[3] may be
    // ticked.
    const char* buttons[] = { "PreviewOffMenuButton", "PreviewOneLineMenuButton", "PreviewTwoLinesMenuButton",
        "PreviewThreeLinesMenuButton" };
    for (const auto& [handler, lines] : commands) {
        Run(handler);
        EXPECT_EQ(Frame().MessageList()->Model().PreviewLines(), lines) << handler;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Checked(buttons[i]), i == lines) << handler << " " << buttons[i];
    }
    const std::pair<int, int> clamped[] = { { 7, 3 }, { -1, 0 }, { 1, 1 } };
    for (const auto& [asked, set] : clamped) {
        Frame().SetMessagePreviewLines(asked);
        EXPECT_EQ(Frame().MessageList()->Model().PreviewLines(), set) << asked;
    }
}

// Follows a pending read mark through the reading pane being switched off and on, and then checks
// marking without a delay. The database decides whether a message is read.
TEST_F(MailLayout, ReadRulesAndTheReadingPaneSwitchedOffAndOn)
{
    const Domain::TMailMessage first = Saved("Erste ungelesene", false);
    const Domain::TMailMessage second = Saved("Zweite ungelesene", false);
    Start([](TVelmoraViewPreferences& APreferences) {
        APreferences.FReadingPanePosition = mrpRight;
        APreferences.FMarkReadInReadingPane = true;
        // The value lies above the upper bound, and the frame is expected to use 30000. That is
        // also long enough for the mark to stay pending through the checks that follow.
        APreferences.FMarkReadDelayMs = 45000;
    });
    EXPECT_EQ(Frame().MarkReadDelayMs(), 30000);
    Display(first);
    EXPECT_EQ(Pane().PendingReadId(), first.Id);
    EXPECT_FALSE(StoredRead(first.Id));

    // Off cancels the pending mark; on again shows the message anew and arms it again.
    Run("ReadingOffMenuButtonClick");
    EXPECT_TRUE(Pane().PendingReadId().empty());
    // The displayed id can be the same before and after the switch, so it does not prove a new
    // display. The render count taken here does, once it has grown.
    const int renders = Pane().StartedRenders();
    Run("ReadingRightMenuButtonClick");
    EXPECT_TRUE(ProcessUntil([&] { return Pane().DisplayedPreviewId() == first.Id && Pane().StartedRenders() > renders; }));
    EXPECT_EQ(Pane().PendingReadId(), first.Id);

    // A delay of 0 marks the displayed message at once.
    Frame().ConfigureReadBehavior(true, 0, false);
    // Setting the delay to 0 must settle the mark that was already waiting, not just apply to
    // messages shown later. The pending id is cleared immediately, while the stored flag follows
    // in the background.
    EXPECT_TRUE(Pane().PendingReadId().empty());
    EXPECT_TRUE(ProcessUntil([&] { return StoredRead(first.Id) && Frame().ShutdownReady(); }));
    Display(second);
    EXPECT_TRUE(ProcessUntil([&] { return StoredRead(second.Id) && Frame().ShutdownReady(); }));
    EXPECT_EQ(Frame().MarkReadDelayMs(), 0);
}

// The same navigation widget changes its parent: from the folder pane to the left strip when the
// pane is hidden, and back when it is pinned. The pointer therefore stays valid throughout, while
// height and orientation follow the place.
TEST_F(MailLayout, AnAutoHiddenFolderPaneTakesTheModuleNavigationOntoItsStrip)
{
    Start();
    TVelModuleNavigationFrame* navigation = Frame().ModuleNavigation();
    ASSERT_NE(navigation, nullptr);
    QWidget* folders = Widget("FolderPane");
    EXPECT_EQ(navigation->parentWidget(), folders);
    EXPECT_EQ(navigation->height(), 38);
    EXPECT_FALSE(navigation->CompactVertical());

    Frame().DockManager()->AutoHidePanel("mail-folders");
    Settle();
    velDockManager::TvelDockAutoHideStrip* strip = Frame().DockManager()->AutoHideStrip(velDockManager::dkLeft);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(navigation->parentWidget(), strip);
    EXPECT_EQ(navigation->height(), 160);
    EXPECT_TRUE(navigation->CompactVertical());
    // Qt's bottom() is top + height - 1, so equality with the strip's height - 1 means flush with
    // its lower edge. In a strip of 700, a navigation of 160 starts at 540 and ends at 699.
    EXPECT_EQ(navigation->geometry().bottom(), strip->height() - 1);

    // The folder pane commands leave an auto-hidden pane on its strip.
    Run("FolderNormalMenuButtonClick");
    EXPECT_TRUE(Frame().DockManager()->Layout().IsAutoHidden("mail-folders"));

    Frame().DockManager()->PinPanel("mail-folders");
    Settle();
    EXPECT_EQ(navigation->parentWidget(), folders);
    EXPECT_EQ(navigation->height(), 38);
    EXPECT_FALSE(navigation->CompactVertical());
}

// Each view mode carries its own reading pane position. The test enters the modes one after
// another, then changes the position in one of them and checks that the others are not affected,
// neither in the window nor in the stored preferences.
TEST_F(MailLayout, ViewModesTakeTheReadingPaneWhereItWasLastPutInThatMode)
{
    Start([](TVelmoraViewPreferences& APreferences) {
        APreferences.FMessageViewMode = mvmCompact;
        APreferences.FReadingPanePosition = mrpRight;
        APreferences.FCompactReadingPanePosition = mrpRight;
        APreferences.FSingleReadingPanePosition = mrpBottom;
        APreferences.FPreviewReadingPanePosition = mrpOff;
    });
    EXPECT_TRUE(Checked("CompactViewButton"));
    QWidget* reading = Widget("ReadingPane");
    ASSERT_NE(reading, nullptr);
    struct TCase {
        const char* Handler;
        TVelmoraMessageViewMode Mode;
        TVelmoraReadingPanePosition Position;
        const char* Button;
        const char* Status;
    };
    // The window starts in the compact mode, so the order single, preview, compact makes each step
    // a change of mode and ends where it began.
    const TCase cases[] = {
        { "SingleViewButtonClick", mvmSingle, mrpBottom, "SingleViewButton", "Ansicht „Einzeln“ wurde angewendet." },
        { "PreviewViewButtonClick", mvmPreview, mrpOff, "PreviewViewButton", "Ansicht „Vorschau“ wurde angewendet." },
        { "CompactViewButtonClick", mvmCompact, mrpRight, "CompactViewButton", "Ansicht „Kompakt“ wurde angewendet." },
    };
    for (const TCase& c : cases) {
        Run(c.Handler);
        EXPECT_EQ(Frame().MessageList()->Model().ViewMode(), c.Mode) << c.Handler;
        EXPECT_EQ(Frame().ReadingPanePosition(), c.Position) << c.Handler;
        EXPECT_EQ(reading->isVisible(), c.Position != mrpOff) << c.Handler;
        EXPECT_EQ(Status(), c.Status);
        for (const char* button : { "CompactViewButton", "SingleViewButton", "PreviewViewButton" })
            EXPECT_EQ(Checked(button), std::string(button) == c.Button) << c.Handler << " " << button;
    }
    // A position chosen in a mode is that mode's from now on; the others keep theirs.
    Run("ReadingBottomMenuButtonClick");
    // The bottom position was chosen in the compact mode. Preview must still be off, and the
    // return to compact must give the bottom and no longer the right position it began with.
    Run("PreviewViewButtonClick");
    EXPECT_EQ(Frame().ReadingPanePosition(), mrpOff);
    Run("CompactViewButtonClick");
    EXPECT_EQ(Frame().ReadingPanePosition(), mrpBottom);
    FForm->ViewPreferenceSaveTimerTimer();
    TVelmoraViewPreferences preferences(GFolder + "/root");
    preferences.Load();
    EXPECT_EQ(preferences.FCompactReadingPanePosition, mrpBottom);
    EXPECT_EQ(preferences.FPreviewReadingPanePosition, mrpOff);
    EXPECT_EQ(preferences.FSingleReadingPanePosition, mrpBottom);
    EXPECT_EQ(preferences.FMessageViewMode, mvmCompact);
}

// Collapses one account header, saves and restarts. The key string must come back unchanged in the
// preferences, and the new tree must show just that one header collapsed.
TEST_F(MailLayout, TheFolderTreesExpandedNodesAreSavedWithTheLayoutAndComeBack)
{
    Start();
    const std::string other = "A:" + GOtherAccount;
    // A node counts as expanded when its key occurs in the saved string. Frame() is looked up at
    // each call, so the lambda also works on the window created by the restart.
    auto expanded = [&] { return Frame().FolderTreeExpandedKeys().find(other) != std::string::npos; };
    // The header of the account that holds no selection, expanded at first.
    auto header = [&]() -> int32_t {
        TFolderTreeModel& tree = Frame().FolderTree()->Model();
        for (int32_t i = 0; i < tree.RowCount(); ++i) {
            // The reference is read before the toggle only, because toggling changes the rows it
            // points into.
            const TVelmoraFolderTreeRow& row = tree.Rows()[static_cast<size_t>(i)];
            if (row.Kind == ftrkAccountHeader && row.Expanded) {
                tree.ToggleRow(i);
                if (!expanded())
                    return i;
                tree.ToggleRow(i);
            }
        }
        return -1;
    };
    ASSERT_TRUE(expanded()) << Frame().FolderTreeExpandedKeys();
    int changes = 0;
    const auto forward = Frame().OnLayoutChanged;
    // Counts the notifications and passes them on, so the window's own reaction to a layout change
    // still takes place.
    Frame().OnLayoutChanged = [&] {
        ++changes;
        forward();
    };
    const int32_t row = header();
    ASSERT_GE(row, 0);
    // A lower bound is enough, as the search may toggle other headers and back before it reaches
    // the right one.
    EXPECT_GE(changes, 1);
    EXPECT_FALSE(Frame().FolderTree()->Model().Rows()[static_cast<size_t>(row)].Expanded);
    const std::string keys = Frame().FolderTreeExpandedKeys();
    FForm->ViewPreferenceSaveTimerTimer();
    Close();
    {
        TVelmoraViewPreferences preferences(GFolder + "/root");
        preferences.Load();
        EXPECT_TRUE(preferences.FFolderTreeStateStored);
        EXPECT_EQ(preferences.FFolderTreeExpandedKeys, keys);
    }
    Start({}, false);
    EXPECT_FALSE(expanded()) << Frame().FolderTreeExpandedKeys();
    TFolderTreeModel& tree = Frame().FolderTree()->Model();
    int collapsed = 0;
    for (const TVelmoraFolderTreeRow& each : tree.Rows())
        if (each.Kind == ftrkAccountHeader && !each.Expanded)
            ++collapsed;
    // Exactly one shows both halves: the collapsed header stayed collapsed, and the remaining
    // accounts were not collapsed along with it.
    EXPECT_EQ(collapsed, 1);
}

// Sets the view options on the frame directly, away from their defaults, and then has them all
// reset. It also checks the column toggles and that both changes are announced through
// OnLayoutChanged.
TEST_F(MailLayout, ViewSettingsReachTheListAndTheResetBringsBackTheDefaults)
{
    Saved("Eins", true);
    Saved("Zwei", false);
    Start();
    TVelmoraFrame& frame = Frame();
    const TMessageListModel& list = frame.MessageList()->Model();
    int changes = 0;
    const auto forward = frame.OnLayoutChanged;
    frame.OnLayoutChanged = [&] {
        ++changes;
        forward();
    };
    frame.SetSortField(msfSubject);
    EXPECT_EQ(list.SortField(), msfSubject);
    EXPECT_EQ(frame.CurrentSortField(), msfSubject);
    EXPECT_GE(changes, 1);
    // A new sort loads the folder again in that order.
    ASSERT_TRUE(ProcessUntil([&] { return !frame.ListLoaderRunning() && !frame.ListLoadScheduled(); }));
    frame.SetSortDescending(false);
    frame.SetGroupMessages(false);
    frame.SetShowConversations(true);
    frame.SetTightSpacing(false);
    frame.SetMessageView(mvmSingle);
    frame.SetMessagePreviewLines(1);
    EXPECT_FALSE(frame.SortIsDescending());
    EXPECT_FALSE(frame.MessagesAreGrouped());
    EXPECT_TRUE(frame.ConversationsAreShown());
    EXPECT_FALSE(frame.UsesTightSpacing());

    struct TColumnStep {
        TVelmoraMessageColumn Column;
        TVelmoraMessageColumns Expected;
    };
    frame.SetMessageColumns(AllMessageColumns);
    // The steps build on one another. Size goes, then flag goes, the subject toggle changes
    // nothing, and the second toggle of size brings it back, so that only flag is missing at the
    // end.
    const TColumnStep steps[] = {
        { mmcSize, static_cast<TVelmoraMessageColumns>(AllMessageColumns & ~ColumnBit(mmcSize)) },
        { mmcFlag, static_cast<TVelmoraMessageColumns>(AllMessageColumns & ~ColumnBit(mmcSize) & ~ColumnBit(mmcFlag)) },
        // The subject column stays.
        { mmcSubject, static_cast<TVelmoraMessageColumns>(AllMessageColumns & ~ColumnBit(mmcSize) & ~ColumnBit(mmcFlag)) },
        { mmcSize, static_cast<TVelmoraMessageColumns>(AllMessageColumns & ~ColumnBit(mmcFlag)) },
    };
    for (const TColumnStep& step : steps) {
        frame.ToggleMessageColumn(step.Column);
        EXPECT_EQ(frame.MessageColumns(), step.Expected) << int(step.Column);
    }

    // Set back to zero so that the count proves the reset itself was announced, not the earlier
    // setters.
    changes = 0;
    frame.ResetMessageView();
    EXPECT_GE(changes, 1);
    EXPECT_EQ(list.ViewMode(), mvmCompact);
    EXPECT_EQ(list.PreviewLines(), 3);
    EXPECT_EQ(frame.CurrentSortField(), msfReceived);
    EXPECT_TRUE(frame.SortIsDescending());
    EXPECT_TRUE(frame.MessagesAreGrouped());
    EXPECT_FALSE(frame.ConversationsAreShown());
    EXPECT_TRUE(frame.UsesTightSpacing());
    EXPECT_EQ(frame.MessageColumns(), AllMessageColumns);
    // The reset changes the sort once more and so loads the list again. The messages are counted
    // only after that load, and none may be lost by it.
    ASSERT_TRUE(ProcessUntil([&] { return !frame.ListLoaderRunning() && !frame.ListLoadScheduled() && frame.ShutdownReady(); }));
    EXPECT_EQ(frame.Messages().size(), FCount);
}

// The ribbon's reset goes further than the frame's: it also moves the reading pane to the right,
// updates the ticks and records the position for the compact mode it switches to.
TEST_F(MailLayout, ResetViewPutsTheListAndTheReadingPaneBack)
{
    Saved("Eins", true);
    Start([](TVelmoraViewPreferences& APreferences) {
        APreferences.FMessageViewMode = mvmSingle;
        APreferences.FReadingPanePosition = mrpBottom;
        APreferences.FSingleReadingPanePosition = mrpBottom;
        APreferences.FMessagePreviewLines = 1;
    });
    EXPECT_EQ(Frame().ReadingPanePosition(), mrpBottom);
    EXPECT_TRUE(Checked("SingleViewButton"));
    Frame().SetSortField(msfSize);
    Frame().SetGroupMessages(false);
    Frame().ToggleMessageColumn(mmcCategories);
    Run("ResetViewButtonClick");
    EXPECT_EQ(Status(), "Die aktuelle Ansicht wurde zurückgesetzt.");
    EXPECT_EQ(Frame().MessageList()->Model().ViewMode(), mvmCompact);
    EXPECT_EQ(Frame().MessageList()->Model().PreviewLines(), 3);
    EXPECT_EQ(Frame().CurrentSortField(), msfReceived);
    EXPECT_TRUE(Frame().MessagesAreGrouped());
    EXPECT_EQ(Frame().MessageColumns(), AllMessageColumns);
    EXPECT_EQ(Frame().ReadingPanePosition(), mrpRight);
    EXPECT_TRUE(Checked("CompactViewButton"));
    EXPECT_FALSE(Checked("SingleViewButton"));
    EXPECT_TRUE(Checked("ReadingRightMenuButton"));
    EXPECT_TRUE(Checked("PreviewThreeLinesMenuButton"));
    EXPECT_EQ(FForm->FCompactReadingPanePosition, mrpRight);
    // The single view keeps the position it had.
    EXPECT_EQ(FForm->FSingleReadingPanePosition, mrpBottom);
}

// Runs the arrangement commands through the ribbon and compares the frame's state with the ticked
// buttons, then saves and restarts to see the same state again.
TEST_F(MailLayout, ArrangementCommandsReachTheListAreTickedAndSurviveARestart)
{
    Saved("Eins", true);
    Saved("Zwei", false);
    Start();
    struct TSort {
        const char* Handler;
        const char* Button;
        TVelmoraSortField Field;
    };
    // Priority comes last on purpose of the restart check: it is the field that gets saved, and it
    // differs from the default, which is the date received.
    const TSort sorts[] = {
        { "SortSenderButtonClick", "SortSenderButton", msfSender },
        { "SortSubjectButtonClick", "SortSubjectButton", msfSubject },
        { "SortSizeButtonClick", "SortSizeButton", msfSize },
        { "SortDateButtonClick", "SortDateButton", msfReceived },
        { "SortPriorityButtonClick", "SortPriorityButton", msfPriority },
    };
    for (const TSort& sort : sorts) {
        Run(sort.Handler);
        EXPECT_EQ(Frame().CurrentSortField(), sort.Field) << sort.Handler;
        // Sort fields exclude one another, so all the buttons are checked after each command and
        // not just the one that was run.
        for (const TSort& other : sorts)
            EXPECT_EQ(Checked(other.Button), other.Field == sort.Field) << sort.Handler << " " << other.Button;
        ASSERT_TRUE(ProcessUntil([&] { return !Frame().ListLoaderRunning() && !Frame().ListLoadScheduled(); }));
    }
    EXPECT_TRUE(Frame().SortIsDescending());
    Run("ReverseSortButtonClick");
    EXPECT_FALSE(Frame().SortIsDescending());

    struct TToggle {
        const char* Handler;
        const char* Button;
        // Reads the state from the frame itself, independent of the button, so a tick that
        // disagrees with the real value is noticed.
        std::function<bool(TVelmoraFrame&)> Value;
    };
    const TToggle toggles[] = {
        { "GroupMessagesButtonClick", "GroupMessagesButton", [](TVelmoraFrame& AFrame) { return AFrame.MessagesAreGrouped(); } },
        { "TightSpacingButtonClick", "TightSpacingButton", [](TVelmoraFrame& AFrame) { return AFrame.UsesTightSpacing(); } },
        { "ColumnSizeButtonClick", "ColumnSizeButton",
            [](TVelmoraFrame& AFrame) { return (AFrame.MessageColumns() & ColumnBit(mmcSize)) != 0; } },
        { "ColumnFlagButtonClick", "ColumnFlagButton",
            [](TVelmoraFrame& AFrame) { return (AFrame.MessageColumns() & ColumnBit(mmcFlag)) != 0; } },
    };
    for (const TToggle& toggle : toggles) {
        // The starting value is read and not assumed. What counts is that the command inverts it
        // and that the button agrees before and after.
        const bool before = toggle.Value(Frame());
        EXPECT_EQ(Checked(toggle.Button), before) << toggle.Handler;
        Run(toggle.Handler);
        EXPECT_EQ(toggle.Value(Frame()), !before) << toggle.Handler;
        EXPECT_EQ(Checked(toggle.Button), !before) << toggle.Handler;
    }
    Run("ShowConversationsButtonClick");
    EXPECT_TRUE(Frame().ConversationsAreShown());
    EXPECT_EQ(Status(), "Nachrichten werden als Unterhaltungen angezeigt.");
    Run("ShowConversationsButtonClick");
    EXPECT_EQ(Status(), "Unterhaltungsansicht ist ausgeschaltet.");
    // Conversations were switched off just before. Expanding them all has to switch the view on
    // again, and that is the state the restart finds.
    Run("ExpandAllConversationsButtonClick");
    EXPECT_TRUE(Frame().ConversationsAreShown());
    EXPECT_TRUE(Checked("ShowConversationsButton"));
    EXPECT_EQ(Status(), "Alle Unterhaltungen wurden erweitert.");
    Run("CollapseAllGroupsButtonClick");
    EXPECT_EQ(Status(), "Alle Gruppen wurden reduziert.");

    // Waits for loads and writes started by the commands before the state is saved and the window
    // closed.
    ASSERT_TRUE(ProcessUntil([&] { return !Frame().ListLoaderRunning() && !Frame().ListLoadScheduled() && Frame().ShutdownReady(); }));
    const TVelmoraMessageColumns columns = Frame().MessageColumns();
    FForm->ViewPreferenceSaveTimerTimer();
    Close();
    {
        TVelmoraViewPreferences preferences(GFolder + "/root");
        preferences.Load();
        EXPECT_EQ(preferences.FSortField, msfPriority);
        EXPECT_EQ(preferences.FColumns, columns);
    }
    Start({}, false);
    EXPECT_EQ(Frame().CurrentSortField(), msfPriority);
    EXPECT_FALSE(Frame().SortIsDescending());
    EXPECT_FALSE(Frame().MessagesAreGrouped());
    EXPECT_FALSE(Frame().UsesTightSpacing());
    EXPECT_TRUE(Frame().ConversationsAreShown());
    EXPECT_EQ(Frame().MessageColumns(), columns);
    EXPECT_TRUE(Checked("SortPriorityButton"));
    EXPECT_FALSE(Checked("SortDateButton"));
    EXPECT_FALSE(Checked("ColumnSizeButton"));
}

// Opens the same shared dialog twice, first cancelling and then confirming, and follows the
// confirmed values into the list, the ribbon ticks and the stored preferences.
TEST_F(MailLayout, TheAdvancedViewSettingsApplyOnOkAndNothingOnCancel)
{
    // Registered before Start, because Start is what creates the shared dialogs.
    RegisterViewSettingsDialog();
    Saved("Eins", true);
    Start([](TVelmoraViewPreferences& APreferences) {
        APreferences.FMessageViewMode = mvmCompact;
        APreferences.FReadingPanePosition = mrpRight;
        APreferences.FMarkReadDelayMs = 2000;
    });
    auto* dialog = SharedDialogAs<TVelViewSettingsDialog>("TVelViewSettingsDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(FForm->MainRibbon()->Presenter().IsAvailable("ViewSettingsButtonClick"));

    // Cancel changes nothing.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->ViewModeCombo->setCurrentIndex(mvmSingle);
        dialog->CancelButton->click();
    });
    Run("ViewSettingsButtonClick");
    EXPECT_EQ(Frame().MessageList()->Model().ViewMode(), mvmCompact);
    EXPECT_EQ(Frame().ReadingPanePosition(), mrpRight);

    // Queued before the command is run, so that it is carried out while Run processes events with
    // the dialog open. Its checks come first, before the fields are changed.
    QTimer::singleShot(0, dialog, [dialog] {
        // Configured with the window's values.
        EXPECT_EQ(dialog->SelectedReadingPanePosition(), mrpRight);
        EXPECT_EQ(dialog->MarkReadDelayMs(), 2000);
        // The enumerators serve as combo box indexes here, so the entries must stay in the order
        // of the enums. Index 1 of the preview lines means one line, and index 0 of the delay
        // means no delay.
        dialog->SortFieldCombo->setCurrentIndex(msfSubject);
        dialog->GroupMessagesCheck->setChecked(false);
        dialog->PreviewLinesCombo->setCurrentIndex(1);
        dialog->SizeColumnCheck->setChecked(false);
        dialog->ViewModeCombo->setCurrentIndex(mvmSingle);
        dialog->ReadingPaneCombo->setCurrentIndex(mrpBottom);
        dialog->MarkReadDelayCombo->setCurrentIndex(0);
        dialog->OkButton->click();
    });
    Run("ViewSettingsButtonClick");
    EXPECT_EQ(Status(), "Die erweiterten Ansichtseinstellungen wurden angewendet.");
    EXPECT_EQ(Frame().CurrentSortField(), msfSubject);
    EXPECT_FALSE(Frame().MessagesAreGrouped());
    EXPECT_EQ(Frame().MessageList()->Model().PreviewLines(), 1);
    EXPECT_EQ(Frame().MessageColumns() & ColumnBit(mmcSize), 0);
    EXPECT_EQ(Frame().MessageList()->Model().ViewMode(), mvmSingle);
    EXPECT_EQ(Frame().ReadingPanePosition(), mrpBottom);
    EXPECT_EQ(Frame().MarkReadDelayMs(), 0);
    // Mode and position were changed together, and the position must be recorded for the newly
    // chosen single mode.
    EXPECT_EQ(FForm->FSingleReadingPanePosition, mrpBottom);
    EXPECT_TRUE(Checked("SingleViewButton"));
    EXPECT_TRUE(Checked("ReadingBottomMenuButton"));
    EXPECT_TRUE(Checked("SortSubjectButton"));
    EXPECT_TRUE(Checked("PreviewOneLineMenuButton"));
    EXPECT_FALSE(Checked("ColumnSizeButton"));
    FForm->ViewPreferenceSaveTimerTimer();
    TVelmoraViewPreferences preferences(GFolder + "/root");
    preferences.Load();
    EXPECT_EQ(preferences.FMarkReadDelayMs, 0);
    EXPECT_EQ(preferences.FSortField, msfSubject);
    EXPECT_EQ(preferences.FMessagePreviewLines, 1);
}

// Writes pictures of four arrangements in two languages for viewing by eye and compares nothing.
// It is skipped unless the environment variable names a target folder.
TEST_F(MailLayout, Screenshots)
{
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    const QString target = QString::fromUtf8(folder);
    const Domain::TMailMessage shown = Saved("Protokoll der Sitzung vom Dienstag", false);
    Saved("Angebot der Woche", true);
    Saved("Einladung: Planung 2027", true);
    for (const char* language : { "de", "en" }) {
        const std::string tag = language;
        // The tag is set in the preparation, which runs after Start's own choice of German and so
        // decides the language.
        Start([tag](TVelmoraViewPreferences& APreferences) {
            APreferences.FLanguageTag = tag;
            APreferences.FReadingPanePosition = mrpRight;
            APreferences.FMessagePreviewLines = 1;
        });
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(language) + QStringLiteral(".png");
        Display(shown);
        // Waits for background work and render threads to end, then gives painting 30 more passes
        // of at most about 5 ms each. The result of the wait is not checked, so a picture is taken
        // even after a timeout.
        auto settle = [this] {
            ProcessUntil([&] { return Frame().ShutdownReady() && Pane().RenderThreadCount() == 0; });
            for (int i = 0; i < 30; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        settle();
        FForm->grab().save(target + QStringLiteral("/layout-right") + suffix);
        Run("ReadingBottomMenuButtonClick");
        settle();
        FForm->grab().save(target + QStringLiteral("/layout-bottom") + suffix);
        Run("ReadingOffMenuButtonClick");
        settle();
        FForm->grab().save(target + QStringLiteral("/layout-off") + suffix);
        Run("ReadingRightMenuButtonClick");
        Frame().DockManager()->AutoHidePanel("mail-folders");
        settle();
        FForm->grab().save(target + QStringLiteral("/layout-folders-hidden") + suffix);
        Frame().DockManager()->PinPanel("mail-folders");
        Close();
        // Dialogs and localization are taken down so that the next pass builds them in its own
        // language, and clearing the flag makes Start create the dialogs again. TearDown repeats
        // both calls after the last pass, so they have to accept being called twice.
        DestroyApplicationDialogs();
        FDialogsCreated = false;
        FinalizeLocalization();
    }
}
