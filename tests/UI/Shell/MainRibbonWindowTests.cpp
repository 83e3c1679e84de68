// The ribbon in the real main window: created, localised and first shown on an encrypted
// profile in a temporary data root (keys in a private gnome-keyring), then driven by keys
// and clicks as a user would.

#include "ProgramRun.h"

#include "../../Infrastructure/Storage/SecretServiceSession.h"
#include "../Mail/MailFrameTestSupport.h"

#include "UI/Mail/MailFrame.h"
#include "UI/Modules/ModuleNavigationFrame.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormModules.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Shell/IniFile.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/UiLocalization.h"
#include "velDockManager/AutoHide.h"
#include "velDockManager/Manager.h"
#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStackedWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include "QtTestWait.h"

namespace fs = std::filesystem;

namespace Velmora::UI::ShellTesting {

namespace {

using namespace velRibbon;

class MainRibbonWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureApplication();
        GFolder = MakeTempFolder("mainribbon");
        GSession = std::make_unique<Infrastructure::StorageTesting::TSecretServiceSession>(GFolder + "/bus");
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
    }
    static void TearDownTestSuite()
    {
        GSession.reset();
        fs::remove_all(GFolder);
    }
    void SetUp() override
    {
        static int run = 0;
        const std::string root = GFolder + "/root" + std::to_string(++run);
        Set("VELMORA_DATA_DIR", root);
        Set("VELMORA_STARTUP_TRACE_FILE", root + "-trace.log");
        Set("XDG_RUNTIME_DIR", GFolder + "/bus/run");
        for (const char* name : { "VELMORA_STARTUP_SMOKE", "VELMORA_LIVE_PROFILE_STARTUP_SMOKE", "VELMORA_RIBBON_SMOKE_DIR",
                 "VELMORA_STARTUP_READY_FILE" })
            Set(name, std::nullopt);
        // The captions are checked in German: the stored language decides, not the process's.
        {
            TVelmoraViewPreferences preferences(root);
            preferences.Load();
            preferences.FLanguageTag = "de";
            preferences.Save();
        }
        FForm = std::make_unique<TVelmoraMainForm>();
        FForm->FForceExit = [](int) {};
        FForm->FormCreate();
        FForm->show();
        FRibbon = FForm->MainRibbon();
        FRibbon->Ribbon()->UpdateLayout();
    }
    void TearDown() override
    {
        // The window is closed without its shutdown; the test owns it.
        FForm->FShutdownReadyToClose = true;
        FForm.reset();
        FinalizeLocalization();
        FEnvironment.Restore();
    }
    void Set(const std::string& AName, const std::optional<std::string>& AValue) { FEnvironment.Set(AName, AValue); }
    QStringList TabCaptions() const
    {
        QStringList captions;
        for (int i = 0; i < FRibbon->Ribbon()->PageCount(); ++i)
            captions << FRibbon->Ribbon()->PageByIndex(i)->Caption();
        return captions;
    }
    // Shown on its page (the page itself shows only while it is the active one).
    static bool Shown(QWidget* AWidget)
    {
        QWidget* page = AWidget;
        while (page != nullptr && dynamic_cast<TVelRibbonPage*>(page) == nullptr)
            page = page->parentWidget();
        return page != nullptr && AWidget->isVisibleTo(page);
    }

    static inline std::string GFolder;
    static inline std::unique_ptr<Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    MailTesting::TEnvironment FEnvironment;
    std::unique_ptr<TVelmoraMainForm> FForm;
    TVelmoraMainRibbon* FRibbon = nullptr;
};

}

TEST_F(MainRibbonWindow, TheWindowShowsTheMailRibbonWithOnlyWhatCanRun)
{
    TVelRibbon* ribbon = FRibbon->Ribbon();
    EXPECT_TRUE(ribbon->isVisible());
    // The ribbon is the caption bar of the borderless window, the status bar its bottom edge.
    EXPECT_TRUE(FForm->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(ribbon->UseAsFormCaption());
    EXPECT_TRUE(ribbon->ShowWindowButtons());
    EXPECT_EQ(ribbon->geometry().top(), 1);
    EXPECT_EQ(FForm->StatusBar()->geometry().bottom(), FForm->height() - 2);
    EXPECT_EQ(FForm->StatusBar()->RightText(), QString::fromUtf8("0 Elemente · 0 ungelesen"));
    EXPECT_EQ(ribbon->AppButtonCaption(), QStringLiteral("Datei"));
    // The ribbon's caption names the module before the product.
    EXPECT_EQ(ribbon->Caption(), QString::fromUtf8(ModuleCaptionName(vmmMail)) + QStringLiteral(" – ") + FForm->windowTitle());
    EXPECT_EQ(TabCaptions(), (QStringList { "Start", "Ansicht", "Ordner", "Hilfe" }));
    EXPECT_EQ(ribbon->ActivePage(), FRibbon->Page("StartPage"));
    // Wide enough for every group of the page: none is dropped for room.
    FForm->resize(2400, 900);
    FRibbon->Page("StartPage")->UpdateLayout();
    for (const char* group : { "SyncGroup", "NewGroup", "DeleteGroup", "RespondGroup", "QuickStepsGroup", "MoveGroup", "TagsGroup",
             "FindGroup" })
        EXPECT_TRUE(Shown(FRibbon->Group(group))) << group;
    EXPECT_FALSE(Shown(FRibbon->Group("CalendarNewGroup")));
    EXPECT_FALSE(Shown(FRibbon->Button("SendAllButton")));
    EXPECT_EQ(FRibbon->Button("NewMailButton")->Caption(), QStringLiteral("Neue |E-Mail"));
    EXPECT_EQ(FRibbon->Button("NewMailButton")->Glyph(), QStringLiteral("mail_add_thin"));
    EXPECT_EQ(FRibbon->Button("NewMailButton")->Layout(), blLarge);
    EXPECT_TRUE(FRibbon->Button("SortDateButton")->Checked());
    EXPECT_FALSE(FRibbon->Button("QuickNewMailButton")->ShowCaption());

    // Searching and sending and receiving exist; a new message runs when the shared compose
    // window exists (the shared dialogs are the process's, made by an earlier test or not);
    // replying, deleting and moving want a selected message.
    EXPECT_TRUE(FRibbon->Button("SearchButton")->isEnabled());
    EXPECT_TRUE(FRibbon->Button("SendReceiveAllButton")->isEnabled());
    EXPECT_EQ(FRibbon->Button("NewMailButton")->isEnabled(),
        dynamic_cast<TVelComposeForm*>(SharedDialog("TVelComposeForm")) != nullptr);
    for (const char* name : { "ReplyButton", "DeleteButton", "MoveButton" })
        EXPECT_FALSE(FRibbon->Button(name)->isEnabled()) << name;
    // "Neue Elemente" drops down the new items whose dialogs exist.
    bool itemDialog = false;
    for (const char* dialog : { "TVelAppointmentDialog", "TVelContactDialog", "TVelDistributionListDialog", "TVelTaskDialog" })
        itemDialog = itemDialog || (SharedDialog(dialog) != nullptr && dynamic_cast<TVelPendingDialog*>(SharedDialog(dialog)) == nullptr);
    EXPECT_EQ(FRibbon->Button("NewItemsButton")->isEnabled(), itemDialog);
}

TEST_F(MainRibbonWindow, ClickAndKeysReachTheirCommands)
{
    QLineEdit* search = FForm->MailFrame()->SearchEdit();
    TVelRibbonButton* button = FRibbon->Button("SearchButton");
    FRibbon->Page("StartPage")->UpdateLayout();
    ASSERT_FALSE(button->rect().isEmpty());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(FForm->focusWidget(), search);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Suchbegriff eingeben."));

    // Enter in the search box searches (the window consumes it); other keys stay the box's.
    QSignalSpy returns(search, &QLineEdit::returnPressed);
    QTest::keyClicks(search, QStringLiteral("abc"));
    // The prompt is answered: it does not stay over the search's results.
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Bereit"));
    QTest::keyClick(search, Qt::Key_Delete);
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(search->text(), QStringLiteral("ab"));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(returns.count(), 0);

    // Ctrl+2 in the search box is the box's; from the list it switches to the calendar:
    // its groups, no Folder tab, the Start page.
    QTest::keyClick(search, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(FForm->FActiveModule, vmmMail);
    FForm->MailFrame()->MessageList()->setFocus();
    QTest::keyClick(FForm->MailFrame()->MessageList(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(FForm->FActiveModule, vmmCalendar);
    // The module's ribbon follows in the switch's deferred step.
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("!FForm->ModuleSwitchTimer->isActive()", [&] { return !FForm->ModuleSwitchTimer->isActive(); }));
    EXPECT_EQ(TabCaptions(), (QStringList { "Start", "Ansicht", "Hilfe" }));
    EXPECT_TRUE(Shown(FRibbon->Group("CalendarNewGroup")));
    EXPECT_TRUE(Shown(FRibbon->Group("PimCurrentViewGroup")));
    EXPECT_FALSE(Shown(FRibbon->Group("DeleteGroup")));
    EXPECT_TRUE(Shown(FRibbon->Button("PimCalendarMonthButton")));
    // Ctrl+Shift+3 is no module switch.
    QTest::keyClick(FForm.get(), Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(FForm->FActiveModule, vmmCalendar);
    // Ctrl+E goes back to mail and its search box.
    QTest::keyClick(FForm.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(FForm->FActiveModule, vmmMail);
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("!FForm->ModuleSwitchTimer->isActive()", [&] { return !FForm->ModuleSwitchTimer->isActive(); }));
    EXPECT_EQ(TabCaptions(), (QStringList { "Start", "Ansicht", "Ordner", "Hilfe" }));
    EXPECT_EQ(FForm->focusWidget(), search);
}

TEST_F(MainRibbonWindow, FileOpensTheBackstageWhoseExitRunsTheOrderedShutdown)
{
    TVelRibbon* ribbon = FRibbon->Ribbon();
    auto* backstage = dynamic_cast<TVelRibbonBackstage*>(ribbon->Backstage());
    ASSERT_NE(backstage, nullptr);
    EXPECT_TRUE(backstage->isHidden());
    QTest::mouseClick(ribbon, Qt::LeftButton, {}, ribbon->AppButtonRect().center().toPoint());
    ASSERT_TRUE(backstage->isVisible());
    EXPECT_EQ(backstage->geometry(), FForm->rect());
    EXPECT_EQ(backstage->BottomButtonCaption(), QStringLiteral("Beenden"));
    QTest::mouseClick(backstage, Qt::LeftButton, {}, backstage->BottomButtonRect().center().toPoint());
    EXPECT_TRUE(FForm->FShuttingDown);
    EXPECT_TRUE(backstage->isHidden());
    FForm->ShutdownTimer->stop();
}

TEST_F(MainRibbonWindow, BoundCommandsFollowTheMessageSelection)
{
    // A command bound later (as the mail commands will be) follows the selection rule.
    int replies = 0;
    FRibbon->Presenter().Bind("ReplyButtonClick", [&replies] { ++replies; });
    EXPECT_FALSE(FRibbon->Button("ReplyButton")->isEnabled());
    TCommandStateInput selected = FRibbon->Presenter().StateInput();
    selected.MessageSelected = true;
    FRibbon->Presenter().UpdateCommandStates(selected);
    EXPECT_TRUE(FRibbon->Button("ReplyButton")->isEnabled());
    FForm->MailFrame()->MessageList()->setFocus();
    QTest::keyClick(FForm->MailFrame()->MessageList(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(replies, 1);
    // The window recomputes from its own selection (none in this empty profile).
    FForm->UpdateCommandStates();
    EXPECT_FALSE(FRibbon->Button("ReplyButton")->isEnabled());
}


// The style buttons go through the window's theme controller: the choice is stored, its
// button ticked, and the windows are coloured for it (here without style resources, so
// with the built-in palettes).
TEST_F(MainRibbonWindow, TheStyleButtonsStoreTheChoiceAndColourTheWindow)
{
    TMainCommandPresenter& commands = FRibbon->Presenter();
    ASSERT_TRUE(commands.ButtonEnabled("DarkStyleButton"));
    commands.ButtonClicked("DarkStyleButton");
    ASSERT_NE(FForm->FThemeController, nullptr);
    EXPECT_EQ(FForm->FThemeController->CurrentStyle(), vvsDark);
    EXPECT_TRUE(FRibbon->Button("DarkStyleButton")->Checked());
    EXPECT_FALSE(FRibbon->Button("AutoStyleButton")->Checked());
    const TVelmoraThemePalette navigation = TVelmoraThemeController::NavigationPaletteFor(vvsDark);
    EXPECT_EQ(FForm->MailFrame()->MessageList()->Palette().SurfaceColor, navigation.ContentColor);
    EXPECT_EQ(FForm->MailFrame()->MessageList()->Palette().TextColor, navigation.TextColor);
    EXPECT_EQ(FForm->MailFrame()->FolderTree()->Palette().SelectedColor, navigation.SelectedColor);
    {
        TIniFile ini(FForm->FThemeController->ConfigFileName());
        EXPECT_EQ(ini.ReadString("Appearance", "Style", ""), "Dark");
    }

    commands.ButtonClicked("LightStyleButton");
    EXPECT_TRUE(FRibbon->Button("LightStyleButton")->Checked());
    EXPECT_FALSE(FRibbon->Button("DarkStyleButton")->Checked());
    EXPECT_EQ(FForm->MailFrame()->MessageList()->Palette().SelectedColor, 0xFF1264A3u);
    TIniFile ini(FForm->FThemeController->ConfigFileName());
    EXPECT_EQ(ini.ReadString("Appearance", "Style", ""), "Light");
}

// The window is designed 1500 wide; it is fitted to the work area of its display before the
// window system shows it, at its first showing and at every later one.
TEST_F(MainRibbonWindow, TheWindowIsFittedToTheWorkAreaBeforeItIsShown)
{
    const QRect area = FForm->screen()->availableGeometry();
    ASSERT_LT(area.width(), 1500 + 24);
    EXPECT_LE(FForm->width(), area.width() - 24);
    EXPECT_LE(FForm->height(), area.height() - 24);

    FForm->hide();
    FForm->resize(1500, 900);
    ASSERT_NE(FForm->windowHandle(), nullptr);
    struct TShowWatch : QObject {
        QSize Size;
        bool eventFilter(QObject* AObject, QEvent* AEvent) override
        {
            if (AEvent->type() == QEvent::Show && !Size.isValid())
                Size = static_cast<QWindow*>(AObject)->geometry().size();
            return false;
        }
    } watch;
    FForm->windowHandle()->installEventFilter(&watch);
    FForm->show();
    FForm->windowHandle()->removeEventFilter(&watch);
    ASSERT_TRUE(watch.Size.isValid());
    EXPECT_LE(watch.Size.width(), area.width() - 24);
    EXPECT_LE(watch.Size.height(), area.height() - 24);
    // Centred on the work area.
    EXPECT_NEAR(FForm->geometry().center().x(), area.center().x(), 1);
}

}

namespace Velmora::UI::ShellTesting {

namespace {

// The number of pixels in ARect that differ clearly from ABackground (drawn text or glyph).
int InkPixels(const QImage& AImage, const QRectF& ARect, QRgb ABackground)
{
    int ink = 0;
    const QRect area = ARect.toAlignedRect().intersected(AImage.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = AImage.pixel(x, y);
            if (std::abs(qGray(pixel) - qGray(ABackground)) > 60)
                ++ink;
        }
    return ink;
}

}

// In both looks every tab caption shows, not only the active one, and the caption row
// carries the window's title, the window buttons, help and collapse: the theme's colours
// reach the caption bar through the window's styler, so no text is drawn in the colour of
// its own background.
TEST_F(MainRibbonWindow, TheCaptionBarShowsEveryTabTheTitleAndTheWindowButtons)
{
    TVelRibbon* ribbon = FRibbon->Ribbon();
    for (TVelmoraVisualStyle style : { vvsLight, vvsDark }) {
        SCOPED_TRACE(static_cast<int>(style));
        FForm->ApplyVisualStyle(style, false);
        QImage image(ribbon->size(), QImage::Format_ARGB32);
        ribbon->render(&image);
        const QRgb header = image.pixel(ribbon->width() / 2 + 200, 3);
        EXPECT_EQ(header | 0xFF000000u, ribbon->HeaderColor() | 0xFF000000u);
        ASSERT_EQ(ribbon->PageCount(), 4);
        for (int i = 0; i < ribbon->PageCount(); ++i)
            EXPECT_GT(InkPixels(image, ribbon->TabRect(i), header), 20) << ribbon->PageByIndex(i)->Caption().toStdString();
        EXPECT_GT(InkPixels(image, ribbon->TitleRect(), header), 100);
        for (TVelRibbonWindowButton button : { rwbMinimize, rwbMaximize, rwbClose })
            EXPECT_GT(InkPixels(image, ribbon->WindowButtonRect(button), header), 5) << static_cast<int>(button);
        EXPECT_GT(InkPixels(image, ribbon->HelpButtonRect(), header), 5);
        EXPECT_GT(InkPixels(image, ribbon->CollapseButtonRect(), header), 5);
        // The quick-access bar's glyphs stand out from the caption colour.
        QWidget* bar = ribbon->findChild<QWidget*>(QStringLiteral("QuickAccessBar"));
        ASSERT_NE(bar, nullptr);
        int glyphs = 0;
        for (QWidget* button : bar->findChildren<QWidget*>())
            if (dynamic_cast<TVelRibbonButton*>(button) != nullptr && button->isVisibleTo(bar)) {
                ++glyphs;
                EXPECT_GT(InkPixels(image, QRectF(button->mapTo(ribbon, QPoint(0, 0)), button->size()), header), 10)
                    << button->objectName().toStdString();
            }
        EXPECT_GT(glyphs, 0);
    }
}

// Each of the five frames has its module switcher (the mail frame's at the bottom of its
// folder pane); a click on any of them switches the window, and all five then mark the
// module shown. With the folder pane on an auto-hide strip the mail switcher goes there,
// stacked, and back into the pane with it.
TEST_F(MainRibbonWindow, EveryModuleSwitcherSwitchesTheWindowAndAllMarkTheModuleShown)
{
    const std::vector<TVelModuleNavigationFrame*> switchers = FForm->ModuleNavigations();
    ASSERT_EQ(switchers.size(), 5u);
    TVelmoraFrame* mail = FForm->MailFrame();
    ASSERT_EQ(switchers[0], mail->ModuleNavigation());
    QWidget* folderPane = mail->findChild<QWidget*>(QStringLiteral("FolderPane"));
    ASSERT_NE(folderPane, nullptr);
    EXPECT_EQ(switchers[0]->parentWidget(), folderPane);
    EXPECT_TRUE(switchers[0]->isVisibleTo(folderPane));
    EXPECT_EQ(switchers[0]->height(), 38);
    EXPECT_FALSE(switchers[0]->CompactVertical());

    const auto host = [&] { return dynamic_cast<QStackedWidget*>(mail->parentWidget()); };
    ASSERT_NE(host(), nullptr);
    for (const TVelmoraModule from : { vmmMail, vmmCalendar, vmmContacts, vmmTasks, vmmNotes })
        for (const TVelmoraModule to : { vmmNotes, vmmMail, vmmCalendar }) {
            FForm->ActivateModule(from);
            TVelModuleNavigationFrame* switcher = switchers[from];
            ASSERT_NE(switcher->ModuleButton(to), nullptr);
            switcher->ModuleButton(to)->click();
            EXPECT_EQ(FForm->FActiveModule, to) << from << " to " << to;
            EXPECT_EQ(host()->currentWidget(), FForm->ModuleFrame(to)) << from << " to " << to;
            for (TVelModuleNavigationFrame* each : switchers)
                EXPECT_EQ(each->ActiveModule(), to) << from << " to " << to;
        }

    FForm->ActivateModule(vmmMail);
    velDockManager::TvelDockManager* dock = mail->findChild<velDockManager::TvelDockManager*>(QStringLiteral("MailDockManager"));
    ASSERT_NE(dock, nullptr);
    dock->AutoHidePanel("mail-folders");
    QApplication::processEvents();
    ASSERT_TRUE(dock->Layout().IsAutoHidden("mail-folders"));
    EXPECT_TRUE(switchers[0]->CompactVertical());
    EXPECT_EQ(switchers[0]->height(), 160);
    EXPECT_EQ(dynamic_cast<velDockManager::TvelDockAutoHideStrip*>(switchers[0]->parentWidget()),
        dock->AutoHideStrip(velDockManager::dkLeft));
    switchers[0]->ModuleButton(vmmTasks)->click();
    EXPECT_EQ(FForm->FActiveModule, vmmTasks);
    FForm->ActivateModule(vmmMail);
    dock->PinPanel("mail-folders");
    QApplication::processEvents();
    EXPECT_EQ(switchers[0]->parentWidget(), folderPane);
    EXPECT_FALSE(switchers[0]->CompactVertical());
    EXPECT_EQ(switchers[0]->height(), 38);
}

}
