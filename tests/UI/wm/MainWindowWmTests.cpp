// The main window under a real window manager (openbox on the private Xvfb display of
// 1280 × 1024 that wm/main.cpp of the dock tests starts), over a local profile: the
// stored bounds come back and are clamped onto the display, bounds below 640 × 480 are
// ignored while the maximised flag still holds, a move without a resize reaches the
// preference file, a maximised window minimised before the close opens maximised again,
// the ribbon's expanded state survives a restart, activating the main window lifts the
// secondary window that was in front, and a detached calendar closes with Alt+F4. Window
// state is read from the X server (xwininfo, xprop), not from Qt's idea of it.

#include "../Shell/ShellStoreFixture.h"

#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarWindow.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/IniFile.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include "WmSession.h"

#include <chrono>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include "TestDeadline.h"

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// The window's place on the X server (absolute, without the manager's frame: the main
// window has none).
QRect MainWindowWmGeometry(WId AWindow)
{
    const std::string info = RunTool("xwininfo -id " + std::to_string(AWindow));
    auto value = [&info](const char* ALabel) {
        const size_t at = info.find(ALabel);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + std::strlen(ALabel));
    };
    return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"));
}

bool MainWindowWmMaximized(WId AWindow)
{
    const std::string state = RunTool("xprop -id " + std::to_string(AWindow) + " _NET_WM_STATE");
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos
        && state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

// The window the manager holds active (its _NET_ACTIVE_WINDOW), 0 for none. Keys the
// manager binds, such as Alt+F4, act on this window, which Qt may call active a moment
// before the manager has taken it as its own.
WId MainWindowWmActive()
{
    const std::string text = RunTool("xprop -root _NET_ACTIVE_WINDOW");
    const size_t hash = text.find('#');
    return hash == std::string::npos ? 0 : static_cast<WId>(std::strtoull(text.c_str() + hash + 1, nullptr, 16));
}

// The managed windows from the bottom of the stack to its top.
std::vector<WId> MainWindowWmStacking()
{
    std::vector<WId> windows;
    const std::string list = RunTool("xprop -root _NET_CLIENT_LIST_STACKING");
    const size_t hash = list.find('#');
    if (hash == std::string::npos)
        return windows;
    std::istringstream in(list.substr(hash + 1));
    std::string item;
    while (std::getline(in, item, ','))
        windows.push_back(static_cast<WId>(std::strtoull(item.c_str(), nullptr, 16)));
    return windows;
}

// Whether AUpper lies above ALower in the manager's stacking order.
bool MainWindowWmAbove(WId AUpper, WId ALower)
{
    const std::vector<WId> stack = MainWindowWmStacking();
    const auto upper = std::find(stack.begin(), stack.end(), AUpper);
    const auto lower = std::find(stack.begin(), stack.end(), ALower);
    return upper != stack.end() && lower != stack.end() && upper > lower;
}

std::string MainWindowWmText(const QRect& ARect)
{
    return std::to_string(ARect.x()) + "," + std::to_string(ARect.y()) + " " + std::to_string(ARect.width()) + "x"
        + std::to_string(ARect.height());
}

class MainWindowWm : public TShellStoreTest {
protected:
    void SetUp() override
    {
        if (!WmSession::Available())
            GTEST_SKIP() << "Xvfb or openbox is not installed";
        TShellStoreTest::SetUp();
        CreateApplicationDialogs();
        // The profile holds an account: without this the first start shows what is new.
        Preferences([](TVelmoraViewPreferences& APreferences) {
            APreferences.FLastWhatsNewVersion = TVelmoraMainForm::ApplicationVersion();
        });
    }
    void TearDown() override
    {
        if (!WmSession::Available())
            return;
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        DestroyApplicationDialogs();
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    static std::string PreferenceFile()
    {
        return Infrastructure::TVelmoraStorageLayout::DefaultRootDirectory() + "/velmora-ui.ini";
    }
    // Changes the stored preferences as an earlier run would have left them.
    static void Preferences(const std::function<void(TVelmoraViewPreferences&)>& AChange)
    {
        TVelmoraViewPreferences preferences(Infrastructure::TVelmoraStorageLayout::DefaultRootDirectory());
        preferences.Load();
        AChange(preferences);
        preferences.Save();
    }
    static void StoreBounds(int ALeft, int ATop, int AWidth, int AHeight, bool AMaximized)
    {
        Preferences([=](TVelmoraViewPreferences& APreferences) {
            APreferences.FMainWindowLeft = ALeft;
            APreferences.FMainWindowTop = ATop;
            APreferences.FMainWindowWidth = AWidth;
            APreferences.FMainWindowHeight = AHeight;
            APreferences.FMainWindowMaximized = AMaximized;
        });
    }
    // The program's start: the window made, shown and mapped by the manager.
    void Start()
    {
        FForm = std::make_unique<TVelmoraMainForm>();
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        FForm->show();
        FForm->FWorkOffline = true;
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
        const std::string query = "xwininfo -id " + std::to_string(FForm->winId());
        ASSERT_TRUE(WaitFor([&] { return RunTool(query).find("IsViewable") != std::string::npos; })) << RunTool(query);
    }
    // The program's close through its ordered shutdown, which stores the workspace.
    void Close()
    {
        FForm->close();
        ASSERT_TRUE(FForm->FShuttingDown);
        EXPECT_TRUE(ProcessUntil([&] { return FForm->FShutdownReadyToClose; }));
        FForm->FShutdownReadyToClose = true;
        FForm.reset();
        DestroyApplicationDialogs();
        CreateApplicationDialogs();
    }
    void Restart()
    {
        Close();
        Start();
    }
    WId Window() const { return FForm->winId(); }

    std::unique_ptr<TVelmoraMainForm> FForm;
};

}

// Bounds on the display come back as they were; bounds partly off it are moved (and
// shrunk where they are larger) fully onto it.
TEST_F(MainWindowWm, StoredBoundsComeBackClampedOntoTheDisplay)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area, QRect(0, 0, 1280, 1024));
    const struct {
        QRect Stored;
        QRect Shown;
    } rows[] = {
        { QRect(100, 80, 900, 700), QRect(100, 80, 900, 700) },
        { QRect(900, 700, 1000, 600), QRect(280, 424, 1000, 600) },
        { QRect(-300, -50, 800, 600), QRect(0, 0, 800, 600) },
        { QRect(40, 30, 1600, 1200), QRect(0, 0, 1280, 1024) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(MainWindowWmText(row.Stored));
        StoreBounds(row.Stored.x(), row.Stored.y(), row.Stored.width(), row.Stored.height(), false);
        Start();
        EXPECT_TRUE(WaitFor([&] { return MainWindowWmGeometry(Window()) == row.Shown; }))
            << MainWindowWmText(MainWindowWmGeometry(Window()));
        EXPECT_FALSE(MainWindowWmMaximized(Window()));
        Close();
    }
}

// Bounds below 640 × 480 (600 × 900 here) are not used: the window has its designed size,
// fitted and centred on the work area; the stored maximised flag still applies.
TEST_F(MainWindowWm, BoundsOf600By900AreIgnoredWhileTheMaximisedFlagHolds)
{
    StoreBounds(30, 20, 600, 900, false);
    Start();
    // The designed 1500 × 900, fitted to 24 pixels less than the work area's width.
    EXPECT_TRUE(WaitFor([&] { return MainWindowWmGeometry(Window()) == QRect(12, 62, 1256, 900); }))
        << MainWindowWmText(MainWindowWmGeometry(Window()));
    Close();

    StoreBounds(30, 20, 600, 900, true);
    Start();
    EXPECT_TRUE(WaitFor([&] { return MainWindowWmMaximized(Window()); }));
    EXPECT_TRUE(WaitFor([&] { return MainWindowWmGeometry(Window()) == QRect(0, 0, 1280, 1024); }))
        << MainWindowWmText(MainWindowWmGeometry(Window()));
    // Its normal bounds are the designed ones, not the stored 600 × 900.
    RunTool("wmctrl -i -r " + std::to_string(Window()) + " -b remove,maximized_vert,maximized_horz");
    EXPECT_TRUE(WaitFor([&] { return MainWindowWmGeometry(Window()) == QRect(12, 62, 1256, 900); }))
        << MainWindowWmText(MainWindowWmGeometry(Window()));
}

// A move raises no resize: the 250 ms tracker notices it and the deferred save writes it.
TEST_F(MainWindowWm, AMoveWithoutAResizeReachesThePreferenceFile)
{
    StoreBounds(100, 80, 900, 700, false);
    Start();
    ASSERT_TRUE(WaitFor([&] { return MainWindowWmGeometry(Window()) == QRect(100, 80, 900, 700); }));
    RunTool("xdotool windowmove " + std::to_string(Window()) + " 260 190");
    ASSERT_TRUE(WaitFor([&] { return MainWindowWmGeometry(Window()).topLeft() == QPoint(260, 190); }))
        << MainWindowWmText(MainWindowWmGeometry(Window()));
    // The file is written by the window's own timers while the loop runs, nothing else.
    const auto stored = [] {
        const TIniFile ini(PreferenceFile());
        return QRect(ini.ReadInteger("Workspace", "MainWindowLeft", -1), ini.ReadInteger("Workspace", "MainWindowTop", -1),
            ini.ReadInteger("Workspace", "MainWindowWidth", -1), ini.ReadInteger("Workspace", "MainWindowHeight", -1));
    };
    EXPECT_TRUE(ProcessUntil([&] { return stored() == QRect(260, 190, 900, 700); })) << MainWindowWmText(stored());
}

// Minimised from maximised and closed: the window keeps the maximised flag it had and
// opens maximised at the next start, its normal bounds those from before.
TEST_F(MainWindowWm, AMaximisedWindowMinimisedBeforeTheCloseOpensMaximised)
{
    StoreBounds(100, 80, 900, 700, false);
    Start();
    ASSERT_TRUE(WaitFor([&] { return MainWindowWmGeometry(Window()) == QRect(100, 80, 900, 700); }));
    // The request is sent again until the window is maximised on both sides: on a loaded
    // machine one sent just after the map was seen to go unanswered (the request only adds
    // the state, so a repeated one changes nothing once it took).
    const auto maximised = [&] { return FForm->isMaximized() && MainWindowWmMaximized(Window()); };
    const auto maximise = [&] { RunTool("wmctrl -i -r " + std::to_string(Window()) + " -b add,maximized_vert,maximized_horz"); };
    maximise();
    int tries = 0;
    ASSERT_TRUE(Velmora::TestWait::WaitUntil("the main window maximised", maximised, [&] {
        QCoreApplication::processEvents();
        QThread::msleep(10);
        if (++tries % 100 == 0)
            maximise();
    }));
    // Until the save after the maximise has gone out.
    ASSERT_TRUE(ProcessUntil([&] { return TIniFile(PreferenceFile()).ReadBool("Workspace", "MainWindowMaximized", false); }));
    RunTool("xdotool windowminimize " + std::to_string(Window()));
    ASSERT_TRUE(WaitFor([&] { return FForm->isMinimized(); }));
    Restart();
    EXPECT_TRUE(TIniFile(PreferenceFile()).ReadBool("Workspace", "MainWindowMaximized", false));
    EXPECT_TRUE(WaitFor([&] { return MainWindowWmMaximized(Window()); }));
    EXPECT_TRUE(WaitFor([&] { return MainWindowWmGeometry(Window()) == QRect(0, 0, 1280, 1024); }))
        << MainWindowWmText(MainWindowWmGeometry(Window()));
    RunTool("wmctrl -i -r " + std::to_string(Window()) + " -b remove,maximized_vert,maximized_horz");
    EXPECT_TRUE(WaitFor([&] { return MainWindowWmGeometry(Window()) == QRect(100, 80, 900, 700); }))
        << MainWindowWmText(MainWindowWmGeometry(Window()));
}

// The ribbon collapsed with its own button stays collapsed at the next start, and
// expanded again it comes back expanded.
TEST_F(MainWindowWm, TheRibbonsExpandedStateSurvivesARestart)
{
    StoreBounds(100, 80, 1100, 800, false);
    Start();
    velRibbon::TVelRibbon* ribbon = FForm->MainRibbon()->Ribbon();
    ASSERT_TRUE(ribbon->Expanded());
    const auto clickCollapseButton = [&] {
        velRibbon::TVelRibbon* shown = FForm->MainRibbon()->Ribbon();
        const QPoint at = shown->mapToGlobal(shown->CollapseButtonRect().center().toPoint());
        RunTool("xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    };
    // The click goes to a place of the screen, which Qt maps from where it was told the
    // window stands: both the server and Qt have the window where the manager placed it.
    ASSERT_TRUE(WaitFor([&] {
        return MainWindowWmGeometry(Window()) == QRect(100, 80, 1100, 800) && FForm->geometry() == QRect(100, 80, 1100, 800);
    })) << MainWindowWmText(MainWindowWmGeometry(Window())) << " " << MainWindowWmText(FForm->geometry());
    ASSERT_TRUE(WaitFor([&] { return FForm->isActiveWindow(); }));
    clickCollapseButton();
    ASSERT_TRUE(WaitFor([&] { return !FForm->MainRibbon()->Ribbon()->Expanded(); }));
    Restart();
    EXPECT_FALSE(FForm->MainRibbon()->Ribbon()->Expanded());
    EXPECT_FALSE(TIniFile(PreferenceFile()).ReadBool("Workspace", "RibbonExpanded", true));
    FForm->MainRibbon()->Ribbon()->Expand();
    Restart();
    EXPECT_TRUE(FForm->MainRibbon()->Ribbon()->Expanded());
}

// Activating the main window lifts the secondary window that was in front above it again:
// the message window, and the compose window once it was shown after it.
TEST_F(MainWindowWm, ActivationLiftsTheMessageOrComposeWindowThatWasInFront)
{
    StoreBounds(100, 80, 1000, 760, false);
    Start();
    auto* message = SharedDialog("TVelMessageForm");
    ASSERT_NE(message, nullptr);
    message->show();
    const WId messageWindow = message->winId();
    ASSERT_TRUE(WaitFor([&] { return message->isActiveWindow() && MainWindowWmAbove(messageWindow, Window()); }));
    // The main window brought up by the manager (as a click on it would).
    RunTool("xdotool windowactivate " + std::to_string(Window()));
    ASSERT_TRUE(WaitFor([&] { return FForm->isActiveWindow(); }));
    EXPECT_TRUE(WaitFor([&] { return MainWindowWmAbove(messageWindow, Window()); })) << "the message window is in front again";

    // A compose window opened after it is the one in front now.
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_NE(compose, nullptr);
    compose->show();
    ASSERT_TRUE(WaitFor([&] { return compose->isActiveWindow(); }));
    const WId composeWindow = compose->winId();
    ASSERT_TRUE(WaitFor([&] { return MainWindowWmAbove(composeWindow, messageWindow); }));
    RunTool("xdotool windowactivate " + std::to_string(Window()));
    ASSERT_TRUE(WaitFor([&] { return FForm->isActiveWindow(); }));
    EXPECT_TRUE(WaitFor([&] { return MainWindowWmAbove(composeWindow, Window()); }))
        << "the compose window is in front again, not only the message window";
    message->hide();
    compose->hide();
}

// The detached calendar window closes with the manager's Alt+F4 and hands the calendar
// back to the board.
TEST_F(MainWindowWm, ADetachedCalendarClosesWithAltF4AndComesBack)
{
    Domain::TMailCalendar calendar;
    calendar.Id = Core::NewEntityId();
    calendar.AccountId = GAccount;
    calendar.DisplayName = "Abgelöst";
    FContext->FCalendarRepository->SaveCalendar(calendar);
    StoreBounds(100, 80, 1100, 800, false);
    Start();
    auto* board = dynamic_cast<TVelCalendarFrame*>(FForm->ModuleFrame(vmmCalendar));
    ASSERT_NE(board, nullptr);
    FForm->ActivateModule(vmmCalendar);
    Domain::TMailCalendar shown;
    ASSERT_TRUE(ProcessUntil([&] { return board->TryGetCalendar(calendar.Id, shown); }));
    board->OnCalendarDetach(board, calendar.Id, QPointF(300, 200));
    ASSERT_TRUE(ProcessUntil([&] { return FForm->FCalendarWindows.size() == 1u; }));
    QPointer<TVelCalendarWindow> window = FForm->FCalendarWindows[0];
    ASSERT_FALSE(window.isNull());
    const WId id = window->winId();
    ASSERT_TRUE(WaitFor([&] { return window->isActiveWindow() && MainWindowWmActive() == id; }))
        << "the manager's active window: " << MainWindowWmActive();
    EXPECT_EQ(board->VisibleCalendarIds().find(calendar.Id), std::string::npos);
    // The manager closes the window it holds its own focus on, which on a busy machine can
    // lag behind the active window it announces: the key goes to this window once the
    // manager has made it active, and again (to this window only; a window that is gone
    // ends xdotool's chain before the key) until it has closed.
    const std::string close
        = "timeout 10 xdotool windowactivate --sync " + std::to_string(id) + " key --clearmodifiers alt+F4";
    RunTool(close);
    auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor(
        [&] {
            if (window.isNull())
                return true;
            if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(3)) {
                RunTool(close);
                sent = std::chrono::steady_clock::now();
            }
            return false;
        },
        "the detached calendar window to close"))
        << "the window is still there: " << id;
    EXPECT_NE(board->VisibleCalendarIds().find(calendar.Id), std::string::npos) << "the board shows it again";
}
