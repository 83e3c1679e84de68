// The module switcher (row and stacked layouts, overflow menu, button states, events),
// the context-command tags, and the module workspace of the calendar frame: the first
// start's split, the stored profile, reset and the sidebar width rule.

#include "UI/Calendar/CalendarFrame.h"
#include "UI/Modules/ModuleNavigationFrame.h"
#include "UI/Modules/ModuleWorkspace.h"
#include "UI/Modules/OutlookContextCommands.h"

#include "velDockManager/Manager.h"
#include "velDockManager/Splitter.h"

#include "../ViewsTestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace Velmora;
using namespace Velmora::UI;

namespace {

std::vector<int> VisibleButtons(const TVelModuleNavigationFrame& AFrame)
{
    std::vector<int> result;
    for (int i = 0; i < 5; ++i)
        if (AFrame.ModuleButton(static_cast<TVelmoraModule>(i))->isVisibleTo(&AFrame))
            result.push_back(i);
    return result;
}

std::vector<int> VisibleMenuItems(const TVelModuleNavigationFrame& AFrame)
{
    std::vector<int> result;
    for (int i = 0; i < 5; ++i)
        if (AFrame.OverflowItem(static_cast<TVelmoraModule>(i))->isVisible())
            result.push_back(i);
    return result;
}

// The output of a command, its trailing line break removed.
std::string RunCommand(const std::string& ACommand)
{
    std::string output;
    if (FILE* pipe = popen(ACommand.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

}

TEST(ModuleNavigation, ButtonsThatDoNotFitMoveIntoTheOverflowMenu)
{
    ViewsTest::EnsureWidgetApplication();
    const struct {
        int Width;
        std::vector<int> Buttons;
        bool Overflow;
        int OverflowX;
        std::vector<int> MenuItems;
    } cases[] = {
        { 200, { 0, 1, 2 }, true, 138, { 3, 4 } },
        { 229, { 0, 1, 2 }, true, 138, { 3, 4 } },
        { 230, { 0, 1, 2, 3, 4 }, false, 0, {} },
        { 45, {}, true, 0, { 0, 1, 2, 3, 4 } },
        { 0, {}, true, 0, { 0, 1, 2, 3, 4 } },
    };
    for (const auto& c : cases) {
        TVelModuleNavigationFrame frame;
        frame.resize(c.Width, 38);
        frame.show();
        EXPECT_EQ(VisibleButtons(frame), c.Buttons) << c.Width;
        EXPECT_EQ(frame.OverflowButton()->isVisibleTo(&frame), c.Overflow) << c.Width;
        if (c.Overflow) {
            EXPECT_EQ(frame.OverflowButton()->x(), c.OverflowX) << c.Width;
        }
        EXPECT_EQ(VisibleMenuItems(frame), c.MenuItems) << c.Width;
    }
}

TEST(ModuleNavigation, ButtonStatesFollowTheActiveModule)
{
    ViewsTest::EnsureWidgetApplication();
    TVelModuleNavigationFrame frame;
    frame.ApplyPalette(0xFFFFFFFF, 0xFFD0D0D0, 0xFF1264A3, 0xFFE5F3FB, 0xFF2B579A, 0xFF666666);
    frame.resize(200, 38);
    frame.show();
    frame.SetActiveModule(vmmCalendar);
    EXPECT_FALSE(frame.OverflowButton()->Pressed());
    EXPECT_EQ(frame.ModuleButton(vmmCalendar)->Fill(), 0xFF1264A3u);
    EXPECT_EQ(frame.ModuleButton(vmmMail)->Fill(), 0xFFFFFFFFu);
    frame.SetActiveModule(vmmNotes);
    EXPECT_TRUE(frame.OverflowButton()->Pressed());
    EXPECT_EQ(frame.OverflowButton()->Fill(), 0xFF1264A3u);
    EXPECT_TRUE(frame.OverflowItem(vmmNotes)->isChecked());
    EXPECT_FALSE(frame.OverflowItem(vmmTasks)->isChecked());
    // Hovering the active button keeps its selected fill; another button shows the hover.
    frame.SetActiveModule(vmmMail);
    frame.ModuleButton(vmmMail)->OnEnter();
    EXPECT_EQ(frame.ModuleButton(vmmMail)->Fill(), 0xFF1264A3u);
    frame.ModuleButton(vmmCalendar)->OnEnter();
    EXPECT_EQ(frame.ModuleButton(vmmCalendar)->Fill(), 0xFFE5F3FBu);
    frame.ModuleButton(vmmCalendar)->OnLeave();
    EXPECT_EQ(frame.ModuleButton(vmmCalendar)->Fill(), 0xFFFFFFFFu);
}

TEST(ModuleNavigation, ClicksAndMenuItemsRaiseTheModule)
{
    ViewsTest::EnsureWidgetApplication();
    TVelModuleNavigationFrame frame;
    frame.resize(200, 38);
    frame.show();
    std::vector<TVelmoraModule> selected;
    frame.OnModuleSelected = [&](QObject* ASender, TVelmoraModule AModule) {
        EXPECT_EQ(ASender, &frame);
        selected.push_back(AModule);
    };
    frame.ModuleButton(vmmMail)->click(); // already active: raised all the same
    frame.ModuleButton(vmmContacts)->click();
    frame.OverflowItem(vmmTasks)->trigger();
    QAction stray;
    stray.setData(7);
    frame.OverflowMenuItemClick(&stray);
    frame.OverflowMenuItemClick(&frame);
    EXPECT_EQ(selected, (std::vector<TVelmoraModule> { vmmMail, vmmContacts, vmmTasks }));
    EXPECT_EQ(frame.ActiveModule(), vmmTasks);
}

TEST(ModuleNavigation, StackedLayout)
{
    ViewsTest::EnsureWidgetApplication();
    TVelModuleNavigationFrame frame;
    frame.resize(38, 160);
    frame.show();
    const int before = frame.LayoutCount();
    frame.SetCompactVertical(false);
    EXPECT_EQ(frame.LayoutCount(), before);
    frame.SetCompactVertical(true);
    EXPECT_EQ(frame.LayoutCount(), before + 1);
    EXPECT_EQ(VisibleButtons(frame), (std::vector<int> { 0, 1, 2, 3, 4 }));
    EXPECT_FALSE(frame.OverflowButton()->isVisibleTo(&frame));
    EXPECT_EQ(frame.ModuleButton(vmmNotes)->geometry(), QRect(0, 4 * 32, 38, 32));
}

TEST(ModuleNavigation, HintsComeFromTheCatalogue)
{
    ViewsTest::EnsureWidgetApplication();
    TVelModuleNavigationFrame frame;
    EXPECT_EQ(frame.ModuleButton(vmmContacts)->toolTip(), QStringLiteral("Personen"));
    EXPECT_EQ(frame.OverflowItem(vmmContacts)->text(), QStringLiteral("Personen"));
    EXPECT_EQ(frame.OverflowButton()->toolTip(), QStringLiteral("Weitere"));
}

TEST(OutlookContextCommands, MenuItemTagsName0To49)
{
    ViewsTest::EnsureWidgetApplication();
    const struct {
        QVariant Data;
        bool Found;
        TVelOutlookContextCommand Command;
    } cases[] = {
        { 0, true, occOpenWindow },
        { 13, true, occNewAppointment },
        { 41, true, occNewNote },
        { 49, true, occCalendarColorGray },
        { 50, false, occOpenWindow },
        { -1, false, occOpenWindow },
        { QStringLiteral("x"), false, occOpenWindow },
    };
    for (const auto& c : cases) {
        QAction action;
        action.setData(c.Data);
        TVelOutlookContextCommand command = occOpenWindow;
        EXPECT_EQ(TryGetContextCommand(&action, command), c.Found) << c.Data.toString().toStdString();
        if (c.Found) {
            EXPECT_EQ(command, c.Command);
        }
    }
    QObject notAnAction;
    TVelOutlookContextCommand command = occOpenWindow;
    EXPECT_FALSE(TryGetContextCommand(&notAnAction, command));
}

TEST(ModuleWorkspace, SidebarWidthWithoutDocking)
{
    const struct {
        float Width, Frame, Expected;
    } cases[] = { { 240, 700, 220 }, { 240, 600, 180 }, { 100, 2000, 180 }, { 900, 2000, 520 }, { 300, 1000, 300 } };
    for (const auto& c : cases)
        EXPECT_EQ(ClampedSidebarWidth(c.Width, c.Frame), c.Expected) << c.Width << " in " << c.Frame;
}

class CalendarWorkspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        ASSERT_TRUE(folder.isValid());
        database = folder.filePath(QStringLiteral("profile.db")).toStdString();
        profile = folder.filePath(QStringLiteral("Layouts/.calendar-workspace-v3.json")).toStdString();
    }

    std::string Jq(const std::string& AFilter) const { return RunCommand("jq -r '" + AFilter + "' '" + profile + "' 2>&1"); }

    QTemporaryDir folder;
    std::string database;
    std::string profile;
};

TEST_F(CalendarWorkspace, FirstStartSplitsSixteenToEightyFour)
{
    TVelCalendarFrame frame;
    // Wide enough that the navigation's minimum width (240) does not decide.
    frame.resize(2000, 700);
    int changes = 0;
    frame.OnLayoutChanged = [&](QObject*) { ++changes; };
    frame.Bind(nullptr, nullptr, nullptr, false, database);
    frame.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(profile));
    EXPECT_EQ(changes, 0); // the frame's own arrangement is not a change to persist
    // The navigation takes about 16 % of the width, the view the rest.
    EXPECT_NEAR(frame.SidebarWidth() / 2000.0, 0.16, 0.02);
    // The switcher sits at the bottom of the sidebar, in a row.
    EXPECT_FALSE(frame.ModuleNavigation()->CompactVertical());
    EXPECT_EQ(frame.ModuleNavigation()->height(), 38);
    EXPECT_EQ(frame.ModuleNavigation()->ActiveModule(), vmmCalendar);

    frame.SaveDockLayout();
    ASSERT_TRUE(std::filesystem::exists(profile));
    EXPECT_EQ(Jq(".main.root.children | map(.panels[0]) | join(\",\")"), "calendar-navigation,calendar-view");
}

// The window's module frames stand in one stack, as here: a frame is hidden, and not laid
// out, until its module opens; the window gives every frame the user's sidebar width at
// each switch, the hidden ones too, and takes a frame's width as the user's whenever the
// frame reports a change.
struct TStackedCalendar {
    explicit TStackedCalendar(const std::string& ADatabase)
    {
        stack.resize(1280, 700);
        other = new QWidget(&stack);
        stack.addWidget(other);
        frame = new TVelCalendarFrame(&stack);
        stack.addWidget(frame);
        frame->Bind(nullptr, nullptr, nullptr, false, ADatabase);
        stack.show();
        QCoreApplication::processEvents();
        frame->OnLayoutChanged = [this](QObject*) { reported.push_back(frame->SidebarWidth()); };
    }
    // The module opens in the window AWidth wide.
    void Open(int AWidth)
    {
        stack.resize(AWidth, 700);
        stack.setCurrentWidget(frame);
    }
    void Close() { stack.setCurrentWidget(other); }

    QStackedWidget stack;
    QWidget* other = nullptr;
    TVelCalendarFrame* frame = nullptr;
    // The sidebar's width at each change the frame reported.
    std::vector<float> reported;
};

// A width given while the frame stands hidden is the width it opens with, and the width it
// reports: before it opens (the module's data applied while hidden), and at once when it
// opens (data loaded while the module was closed, applied before the window gives the
// width again), whether the frame was never shown before or at another window width.
TEST_F(CalendarWorkspace, ASidebarWidthGivenWhileTheFrameIsHiddenIsTheWidthItOpensWith)
{
    const struct {
        int ShownBefore; // the window's width when the module was open last; 0: never
        int Opens; // the window's width when it opens
        int Given; // 0: none stored, the frame's own
        float Expected;
    } cases[] = { { 0, 1280, 0, 240 }, { 0, 1280, 330, 330 }, { 1280, 1000, 300, 300 }, { 1000, 1280, 240, 240 } };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.ShownBefore) + " / " + std::to_string(c.Opens) + " / " + std::to_string(c.Given);
        TStackedCalendar calendar(database);
        if (c.ShownBefore > 0) {
            calendar.Open(c.ShownBefore);
            calendar.frame->RestoreSidebarWidth(200);
            QCoreApplication::processEvents();
            calendar.Close();
        }
        calendar.frame->RestoreSidebarWidth(c.Given);
        calendar.reported.clear();
        calendar.frame->SwitchViewMode(vcvmWeek);
        ASSERT_FALSE(calendar.reported.empty()) << name;
        EXPECT_NEAR(calendar.reported.back(), c.Expected, 2) << name << ": reported while hidden";
        calendar.Open(c.Opens);
        EXPECT_NEAR(calendar.frame->SidebarWidth(), c.Expected, 2) << name;
        calendar.reported.clear();
        calendar.frame->SwitchViewMode(vcvmMonth);
        ASSERT_FALSE(calendar.reported.empty()) << name;
        EXPECT_NEAR(calendar.reported.back(), c.Expected, 2) << name << ": reported as the frame opened";
        QCoreApplication::processEvents();
        EXPECT_NEAR(calendar.frame->SidebarWidth(), c.Expected, 2) << name;
    }
}

// The user's drag of the splitter is the width the frame reports, and the width it opens
// with again when the window gives it back.
TEST_F(CalendarWorkspace, ADraggedSidebarWidthIsReportedAndOpensAgain)
{
    TStackedCalendar calendar(database);
    calendar.Open(1280);
    calendar.frame->RestoreSidebarWidth(240);
    QCoreApplication::processEvents();
    ASSERT_NEAR(calendar.frame->SidebarWidth(), 240, 2);
    velDockManager::TvelDockSplitter* splitter = nullptr;
    for (QWidget* widget : calendar.frame->findChildren<QWidget*>())
        if (auto* candidate = dynamic_cast<velDockManager::TvelDockSplitter*>(widget); candidate && candidate->isVisible())
            splitter = candidate;
    ASSERT_NE(splitter, nullptr);
    calendar.reported.clear();
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(1, 100));
    QTest::mouseMove(splitter, QPoint(61, 100));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(61, 100));
    ASSERT_FALSE(calendar.reported.empty());
    EXPECT_NEAR(calendar.reported.back(), 300, 2);
    const int dragged = static_cast<int>(std::lround(calendar.reported.back()));
    calendar.Close();
    calendar.frame->RestoreSidebarWidth(dragged);
    calendar.Open(1280);
    EXPECT_NEAR(calendar.frame->SidebarWidth(), dragged, 1);
}

TEST_F(CalendarWorkspace, ResetRewritesTheStoredProfile)
{
    {
        // A stored profile with another split.
        std::filesystem::create_directories(std::filesystem::path(profile).parent_path());
        std::string layout = CalendarWorkspaceDefaultLayout();
        layout.replace(layout.find("0.16"), 4, "0.40");
        layout.replace(layout.find("0.84"), 4, "0.60");
        std::ofstream(profile) << layout;
    }
    TVelCalendarFrame frame;
    frame.resize(1000, 700);
    frame.Bind(nullptr, nullptr, nullptr, false, database);
    frame.show();
    QCoreApplication::processEvents();
    EXPECT_NEAR(frame.SidebarWidth() / 1000.0, 0.40, 0.03);
    int changes = 0;
    frame.OnLayoutChanged = [&](QObject*) { ++changes; };
    frame.ResetDockLayout();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Jq(".format"), "velDockManager.Layout");
    EXPECT_EQ(Jq(".main.root.children[0].panels[0] + \" \" + (.main.root.children[0].size | tostring)"),
        "calendar-navigation 0.16");
    EXPECT_EQ(Jq(".main.root.children[1].panels[0] + \" \" + (.main.root.children[1].size | tostring)"),
        "calendar-view 0.84");
}

TEST_F(CalendarWorkspace, TheFramePassesOnItsSwitcher)
{
    TVelCalendarFrame frame;
    std::vector<std::pair<QObject*, TVelmoraModule>> selected;
    frame.OnModuleSelected = [&](QObject* ASender, TVelmoraModule AModule) { selected.emplace_back(ASender, AModule); };
    frame.ModuleNavigation()->resize(240, 38);
    frame.ModuleNavigation()->ModuleButton(vmmMail)->click();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].first, &frame);
    EXPECT_EQ(selected[0].second, vmmMail);
}
