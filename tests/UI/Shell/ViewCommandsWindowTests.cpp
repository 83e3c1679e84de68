// The "Ansicht" page's commands in the main window over a real profile: each command
// writes the whole workspace into "velmora-ui.ini" before it returns (read back with
// crudini), not before the first show nor while the stored values are applied; the
// frames' own values come back at the next start; the style commands store the style and
// name it in the status bar in the program's language.

#include "ShellStoreFixture.h"

#include "UI/Calendar/CalendarFrame.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/MessageListModel.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtCore/QProcess>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include "TestDeadline.h"

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// Runs the real main window over a profile on disk and checks what view commands leave in the
// settings file. Start writes the preferences, builds the dialogs if needed, creates and shows the
// window and waits for its first message list; Run then calls a command by its handler name, and
// ViewIniValue or ViewIniBytes reads the file back. Close destroys only the window, so a test can
// start again on the same stored values. A change of language also needs the dialogs and the
// localization torn down, with FDialogsCreated reset, before the next Start.
class ViewCommandsWindow : public TShellStoreTest {
protected:
    // Takes things down in the reverse order of their use: the window first, then the shared
    // dialogs, then the texts, and the base fixture's part last.
    void TearDown() override
    {
        Close();
        DestroyApplicationDialogs();
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    // Does nothing when no window is open, so TearDown can call it after a test that has already
    // closed its own. The flag is set before the window is destroyed.
    void Close()
    {
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
    }
    // Must return void, because ASSERT_TRUE leaves it with a plain return. APrepare runs after the
    // language is set and before the save, so it can change any stored value, the language
    // included.
    void Start(const std::string& ALanguage = "de", const std::function<void(TVelmoraViewPreferences&)>& APrepare = {})
    {
        {
            // The inner block ends this object's life before the window is created, so the values
            // reach the window through the file and not through shared state.
            TVelmoraViewPreferences preferences(GFolder + "/root");
            preferences.Load();
            preferences.FLanguageTag = ALanguage;
            if (APrepare)
                APrepare(preferences);
            preferences.Save();
        }
        // The dialogs outlive Close, so a second Start in the same test must not create them
        // again.
        if (!FDialogsCreated)
            CreateApplicationDialogs();
        FDialogsCreated = true;
        FForm = std::make_unique<TVelmoraMainForm>();
        // Both hooks are replaced before FormCreate, so nothing it sets off can end the test
        // program or start a real send and receive.
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        // Keeps the first synchronization and the periodic one from running in the middle of a
        // test and changing the list.
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        FForm->resize(1280, 800);
        FForm->show();
        FForm->FWorkOffline = true;
        // Waits until the list has taken over at least one result, so commands meet a filled
        // window and not one that is still loading.
        ASSERT_TRUE(ProcessUntil([&] { return Frame().AppliedListResults() >= 1; }));
    }
    // Runs the handler and lets no timer fire: what the file holds afterwards was
    // written by the command itself.
    void Run(const std::string& AHandler) { ASSERT_TRUE(FForm->MainRibbon()->Presenter().Run(AHandler)) << AHandler; }
    bool Checked(const char* AName) { return FForm->MainRibbon()->Button(AName)->Checked(); }
    TVelmoraFrame& Frame() { return *FForm->MailFrame(); }
    TVelCalendarFrame& Calendar() { return *dynamic_cast<TVelCalendarFrame*>(FForm->ModuleFrame(vmmCalendar)); }
    std::string Status() { return FForm->StatusText().toStdString(); }
    // Lets queued layout and paint events run before a picture is taken.
    static void SettleViewShots()
    {
        // Twenty rounds, because handling one event can queue another: a layout pass, for example,
        // asks for a repaint.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    static std::string IniFile() { return GFolder + "/root/" + TVelmoraViewPreferences::FileName; }
    // Reads the value with the crudini program, so the check does not depend on the program's own
    // reader. If crudini cannot start, runs too long or finds no such key, the answer is a marker
    // naming section and key, which makes the failed comparison readable.
    static std::string ViewIniValue(const std::string& ASection, const std::string& AKey)
    {
        QProcess crudini;
        crudini.start(QStringLiteral("crudini"),
            { QStringLiteral("--get"), QString::fromStdString(IniFile()), QString::fromStdString(ASection),
                QString::fromStdString(AKey) });
        if (!crudini.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds()) || crudini.exitCode() != 0)
            return "<" + ASection + "." + AKey + " missing>";
        // crudini ends its output with a line break, which is trimmed away before the comparison.
        return crudini.readAllStandardOutput().trimmed().toStdString();
    }
    static std::string ViewIniBytes()
    {
        // Binary mode keeps the line ends as they are, so two reads are equal only if the file is
        // the same byte for byte.
        std::ifstream in(IniFile(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::unique_ptr<TVelmoraMainForm> FForm;
    bool FDialogsCreated = false;
};

}

TEST_F(ViewCommandsWindow, EachCommandWritesTheWholeWorkspaceBeforeItReturns)
{
    // Eight characters of a fresh id keep the folder's name apart from folders that other tests
    // put into the store.
    const Core::TEntityId folder = CustomFolder("Ansicht " + Core::NewEntityId().substr(0, 8), Folder(GAccount, Domain::mfkInbox));
    Start();
    Frame().SelectFolder(GAccount, folder);
    // Waits for the loader as well as for the selection, so that no load is still running when the
    // commands begin.
    ASSERT_TRUE(ProcessUntil([&] { return Frame().FolderId() == folder && !Frame().ListLoaderRunning(); }));
    // The view mode comes first because the reading pane is kept per mode: turning it off
    // afterwards must change the single view's value and leave the compact view's at the right.
    Run("SingleViewButtonClick");
    Run("ReadingOffMenuButtonClick");
    Run("SortSubjectButtonClick");
    // Reverses the direction the subject sort has just set, so the stored 0 for SortDescending is
    // the result of both commands in this order.
    Run("ReverseSortButtonClick");
    Run("ShowConversationsButtonClick");
    Run("TightSpacingButtonClick");
    Run("GroupMessagesButtonClick");
    Run("ColumnSizeButtonClick");
    // Values the ribbon does not set: a column width and the calendar's view.
    Frame().MessageList()->Model().SetSenderColumnWidth(251.4f);
    Calendar().SwitchViewMode(vcvmWeek);
    // The last command is the one that writes the width and the calendar view set directly above,
    // which shows that a command saves the whole workspace and not just its own value.
    Run("PreviewOneLineMenuButtonClick");

    // The four module sidebars are expected to store the same width as the folder pane, so its
    // value is read once and serves as the expected one for all of them.
    const std::string sidebar = ViewIniValue("Workspace", "FolderPaneWidth");
    struct TStored {
        const char* Section;
        const char* Key;
        std::string Expected;
    };
    // Expected values come from the enums and the live window where possible. The column width is
    // stored as a whole number: 251.4 is rounded to 251.
    const TStored stored[] = {
        { "MailView", "MessageViewMode", std::to_string(mvmSingle) },
        { "MailView", "ReadingPane", std::to_string(mrpOff) },
        { "MailView", "SingleReadingPane", std::to_string(mrpOff) },
        { "MailView", "CompactReadingPane", std::to_string(mrpRight) },
        { "MailView", "PreviewReadingPane", std::to_string(mrpOff) },
        { "MailView", "FolderPaneMode", std::to_string(mfpmNormal) },
        { "MailView", "MessagePreviewLines", "1" },
        { "MailView", "SortField", std::to_string(msfSubject) },
        { "MailView", "SortDescending", "0" },
        { "MailView", "ConversationsShown", "1" },
        { "MailView", "TightSpacing", "0" },
        { "MailView", "GroupMessages", "0" },
        { "MailView", "Columns", std::to_string(AllMessageColumns & ~ColumnBit(mmcSize)) },
        { "MailView", "LastAccountId", GAccount },
        { "MailView", "LastFolderId", folder },
        { "MailView", "UnifiedInboxSelected", "0" },
        { "MailView", "SenderColumnWidth", std::to_string(std::lround(Frame().MessageList()->Model().SenderColumnWidth())) },
        { "Workspace", "CalendarViewMode", std::to_string(vcvmWeek) },
        { "Workspace", "CalendarSidebarWidth", sidebar },
        { "Workspace", "ContactsSidebarWidth", sidebar },
        { "Workspace", "TasksSidebarWidth", sidebar },
        { "Workspace", "NotesSidebarWidth", sidebar },
        { "Workspace", "LastModule", std::to_string(vmmMail) },
        { "Workspace", "RibbonExpanded", "1" },
        { "Workspace", "MainWindowWidth", std::to_string(FForm->width()) },
        { "Workspace", "MainWindowHeight", std::to_string(FForm->height()) },
        { "Workspace", "FolderTreeStateStored", "1" },
    };
    for (const TStored& value : stored)
        EXPECT_EQ(ViewIniValue(value.Section, value.Key), value.Expected) << value.Section << "." << value.Key;
    // Guards the four sidebar checks above, which would also hold if every width had been stored
    // as 0.
    EXPECT_NE(sidebar, "0");
    // Saving rounds only the stored number; the width in use keeps its fraction.
    EXPECT_EQ(Frame().MessageList()->Model().SenderColumnWidth(), 251.4f);
}

TEST_F(ViewCommandsWindow, TogglingTheSenderColumnTwiceRestoresTheColumnsAndSavesBothTimes)
{
    Start();
    const TVelmoraMessageColumns before = Frame().MessageColumns();
    // The column must be visible at the start, or the first toggle would add it and the expected
    // value without its bit would be wrong.
    ASSERT_NE(before & ColumnBit(mmcSender), 0);
    Run("ColumnSenderButtonClick");
    EXPECT_EQ(ViewIniValue("MailView", "Columns"), std::to_string(before & ~ColumnBit(mmcSender)));
    EXPECT_FALSE(Checked("ColumnSenderButton"));
    Run("ColumnSenderButtonClick");
    EXPECT_EQ(ViewIniValue("MailView", "Columns"), std::to_string(before));
    EXPECT_EQ(Frame().MessageColumns(), before);
    EXPECT_TRUE(Checked("ColumnSenderButton"));
}

TEST_F(ViewCommandsWindow, BeforeTheFirstShowOrWhileStoredValuesApplyTheViewChangesButNotTheFile)
{
    Start();
    struct TGuard {
        const char* Name;
        bool* Flag;
        bool Value;
    };
    // Each entry names one flag and the value that must block saving. The flags are tried one at a
    // time, so either has to be enough by itself.
    const TGuard guards[] = {
        { "not initialised", &FForm->FInitialized, false },
        { "loading the stored values", &FForm->FLoadingViewPreferences, true },
    };
    for (const TGuard& guard : guards) {
        // Taken before the flag is changed, as the state that the three commands below must leave
        // untouched on disk.
        const std::string file = ViewIniBytes();
        const TVelmoraMessageColumns columns = Frame().MessageColumns();
        const bool old = *guard.Flag;
        *guard.Flag = guard.Value;
        Run("ColumnFlagButtonClick");
        Run("CompactViewButtonClick");
        Run("PreviewTwoLinesMenuButtonClick");
        *guard.Flag = old;
        // The exclusive or flips just the flag column's bit, so this holds whether the column was
        // shown or hidden before. It proves that the commands did run and only the saving was held
        // back.
        EXPECT_EQ(Frame().MessageColumns(), columns ^ ColumnBit(mmcFlag)) << guard.Name;
        EXPECT_EQ(FForm->FMessagePreviewLines, 2) << guard.Name;
        EXPECT_EQ(ViewIniBytes(), file) << guard.Name;
        // Back to where the next case starts, saved.
        Run("ColumnFlagButtonClick");
        // Goes back to three lines so that the next case again has a real change to two; a value
        // that was already 2 would prove nothing.
        Run("PreviewThreeLinesMenuButtonClick");
    }
}

TEST_F(ViewCommandsWindow, ColumnWidthsAndTheCalendarViewComeBackAtTheNextStart)
{
    Start();
    // Whole numbers are used because the file stores rounded widths; 260.4 would come back as 260.
    Frame().MessageList()->Model().SetSenderColumnWidth(260.0f);
    Frame().MessageList()->Model().SetCategoryColumnWidth(130.0f);
    Calendar().SwitchViewMode(vcvmDay);
    // The widths and the calendar view were set without a command, so this one is needed to write
    // them before the window closes.
    Run("ReadingBottomMenuButtonClick");
    Close();
    Start();
    EXPECT_FLOAT_EQ(Frame().MessageList()->Model().SenderColumnWidth(), 260.0f);
    EXPECT_FLOAT_EQ(Frame().MessageList()->Model().CategoryColumnWidth(), 130.0f);
    EXPECT_EQ(Calendar().ViewMode(), vcvmDay);
    // Leaves the reading pane stored at the right and not at the bottom.
    Run("ReadingRightMenuButtonClick");
}

TEST_F(ViewCommandsWindow, StyleCommandsStoreTheStyleTickItAndNameItInTheProgramsLanguage)
{
    struct TCase {
        const char* Language;
        const char* Handler;
        const char* Button;
        const char* Stored;
        const char* Status;
    };
    const TCase cases[] = {
        { "de", "DarkStyleButtonClick", "DarkStyleButton", "Dark", "Das Design wurde auf Dunkel umgestellt." },
        { "de", "AutoStyleButtonClick", "AutoStyleButton", "Auto", "Das Design wurde auf Automatisch (wie das System) umgestellt." },
        { "en", "DarkStyleButtonClick", "DarkStyleButton", "Dark", "The theme was changed to Dark." },
        { "en", "LightStyleButtonClick", "LightStyleButton", "Light", "The theme was changed to Light." },
    };
    for (const TCase& c : cases) {
        // Every case starts a new window, since the language is read from the stored preferences
        // at the start.
        Start(c.Language);
        Run(c.Handler);
        EXPECT_EQ(ViewIniValue("Appearance", "Style"), c.Stored) << c.Language << " " << c.Handler;
        EXPECT_EQ(Status(), c.Status) << c.Language << " " << c.Handler;
        // Looks at all three buttons, so a tick left on the earlier style fails as well as one
        // missing on the new style.
        for (const char* button : { "AutoStyleButton", "LightStyleButton", "DarkStyleButton" })
            EXPECT_EQ(Checked(button), std::string(button) == c.Button) << c.Handler << " " << button;
        Close();
        // The dialogs and texts belong to the language of this case. Clearing the flag below makes
        // the next Start build the dialogs anew.
        DestroyApplicationDialogs();
        FDialogsCreated = false;
        FinalizeLocalization();
    }
    // Ends on the light style and, by Start's default, German, so the last case's English does not
    // stay in the profile.
    Start();
    Run("LightStyleButtonClick");
}

// Pictures for a person to look at (VELMORA_SCREENSHOT_DIR names the folder): the page
// "Ansicht" after "Ansicht zurücksetzen", light and dark, and the File view's pages
// "Öffnen und exportieren", "Speichern unter", "Anlagen" and "Drucken", in German and
// English.
TEST_F(ViewCommandsWindow, ScreenshotsOfTheViewPageAndTheFilePages)
{
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    for (const char* language : { "de", "en" }) {
        // Both styles share one set of dialogs, as only the language change after this loop needs
        // new ones.
        for (const char* style : { "LightStyleButtonClick", "DarkStyleButtonClick" }) {
            Start(language);
            FForm->resize(1400, 800);
            Run(style);
            Run("ResetViewButtonClick");
            FForm->MainRibbon()->SelectPage("ViewPage");
            SettleViewShots();
            // Gives names such as "view-page-de-dark.png". The style is told by the start of the
            // handler's name.
            FForm->grab().save(QString::fromUtf8(folder) + QStringLiteral("/view-page-") + QString::fromLatin1(language)
                + (std::string(style).find("Dark") == 0 ? QStringLiteral("-dark") : QStringLiteral("-light")) + QStringLiteral(".png"));
            // The File view is taken in the light style only, so a full run makes four pictures of
            // the view page and eight of the File view.
            if (std::string(style).find("Light") == 0) {
                FForm->MainRibbon()->Ribbon()->ToggleBackstage();
                auto* backstage = static_cast<velRibbon::TVelRibbonBackstage*>(FForm->MainRibbon()->Ribbon()->Backstage());
                const std::pair<const char*, const char*> pages[] = { { "BackstageOpenExportSection", "open-export" },
                    { "BackstageSaveSection", "save" }, { "BackstageAttachmentsSection", "attachments" },
                    { "BackstagePrintSection", "print" } };
                for (const auto& [section, shot] : pages) {
                    // Finds the page by its object name, so the order of the entries does not
                    // matter. Entries without a section are passed over.
                    for (int i = 0; i < backstage->EntryCount(); ++i)
                        if (backstage->Section(i) && backstage->Section(i)->objectName() == QLatin1String(section))
                            backstage->SetActiveIndex(i);
                    SettleViewShots();
                    FForm->grab().save(QString::fromUtf8(folder) + QStringLiteral("/backstage-") + QString::fromLatin1(shot)
                        + QLatin1Char('-') + QString::fromLatin1(language) + QStringLiteral(".png"));
                }
            }
            Close();
        }
        // The loop ends on the dark style, so one more start stores the light one before the
        // language changes.
        Start(language);
        Run("LightStyleButtonClick");
        Close();
        DestroyApplicationDialogs();
        FDialogsCreated = false;
        FinalizeLocalization();
    }
}
