// The theme controller: the stored choice, the style resources loaded once per program,
// the desktop portal's appearance on a private bus, the four palettes with the style's
// overrides, where each palette goes on the walk through a form, and the default hints.

#include "UI/Views/Theme.h"

#include "Mail/MailFrameTestSupport.h"
#include "ViewsTestSupport.h"

#include "../Infrastructure/Storage/SecretServiceSession.h"
#include "Core/DateTime.h"
#include "Core/Ids.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarBoard.h"
#include "UI/Calendar/CompactCalendar.h"
#include "UI/Shell/IniFile.h"
#include "UI/Views/FolderTree.h"
#include "UI/Views/MailNotificationStack.h"
#include "UI/Views/MailRecipientEdit.h"
#include "UI/Views/MessageList.h"
#include "UI/Views/VelStyle.h"
#include "velDockManager/Manager.h"

#include <QtCore/QProcess>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableView>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include "TestDeadline.h"

using namespace Velmora;
using namespace Velmora::UI;
namespace fs = std::filesystem;

namespace {

std::string StyleLibrary() { return VELMORA_LIB_DIR "/libUiFakeStyles.so"; }

std::string TempFolder(const std::string& AName)
{
    // Short: the private bus's socket lives below it.
    static int number = 0;
    const fs::path folder = fs::temp_directory_path() / ("vtheme-" + std::to_string(::getpid()) + "-" + std::to_string(++number));
    (void)AName;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// What crudini reads back from the preference file: the oracle for what was written.
std::string Crudini(const std::string& AFile, const char* ASection, const char* AKey)
{
    const std::string command = "crudini --get '" + AFile + "' " + ASection + " " + AKey + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// A private session bus with the stand-in portal on it; the scheme it answers is a file
// the test rewrites.
class TFakePortal {
public:
    explicit TFakePortal(const std::string& AFolder)
        : FBus(AFolder + "/bus")
        , FSchemeFile(AFolder + "/color-scheme")
    {
        SetScheme(0);
        FPortal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FPortal.start(QStringLiteral("/usr/bin/python3"),
            { QString::fromStdString(std::string(VELMORA_SOURCE_DIR) + "/tests/UI/Fixtures/fake_portal.py"), QString::fromStdString(FBus.BusAddress()),
                QString::fromStdString(FSchemeFile) });
        // Started once it owns its name (it says so on its output).
        while (FPortal.state() != QProcess::NotRunning && !FPortal.canReadLine())
            FPortal.waitForReadyRead(Velmora::TestWait::WaitDeadlineMilliseconds());
        Ready = FPortal.readLine().startsWith("READY");
    }
    ~TFakePortal()
    {
        FPortal.kill();
        FPortal.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds());
    }
    void SetScheme(int AScheme) { std::ofstream(FSchemeFile) << AScheme; }
    QString Address() const { return QString::fromStdString(FBus.BusAddress()); }
    bool Ready = false;

private:
    Infrastructure::StorageTesting::TSecretServiceSession FBus;
    std::string FSchemeFile;
    QProcess FPortal;
};

class ThemeController : public ::testing::Test {
protected:
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        FFolder = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        FEnvironment.Set("VELMORA_RESOURCE_LIBRARY", StyleLibrary());
        // Each test starts with the framework's default style and nothing loaded.
        SetActiveStyle(nullptr);
        LoadedStyleName().clear();
        SetSystemAppearanceSource([] { return vvsLight; });
    }
    void TearDown() override
    {
        SetSystemAppearanceSource({});
        SetActiveStyle(nullptr);
        LoadedStyleName().clear();
        FEnvironment.Restore();
        fs::remove_all(FFolder);
    }
    std::string FFolder;
    MailTesting::TEnvironment FEnvironment;
};

// A form with one of each kind the walk colours differently.
struct TThemedForm {
    TThemedForm()
    {
        Form = std::make_unique<QWidget>();
        Form->setObjectName(QStringLiteral("TestForm"));
        List = new TVelmoraMessageList(Form.get());
        Tree = new TVelmoraFolderTree(Form.get());
        MailDock = new velDockManager::TvelDockManager(Form.get());
        MailDock->setObjectName(QStringLiteral("mailDOCKmanager"));
        OtherDock = new velDockManager::TvelDockManager(Form.get());
        OtherDock->setObjectName(QStringLiteral("ReportDockManager"));
        Bcc = new TMailRecipientEdit(Form.get());
        Bcc->setObjectName(QStringLiteral("BccEdit"));
        AccountType = new QComboBox(Form.get());
        AccountType->setObjectName(QStringLiteral("AccountTypeCombo"));
        FolderPane = new QComboBox(Form.get());
        FolderPane->setObjectName(QStringLiteral("FolderPaneCombo"));
        OwnHint = new QLineEdit(Form.get());
        OwnHint->setObjectName(QStringLiteral("PlainEdit"));
        OwnHint->setToolTip(QStringLiteral("Eigener Hinweis"));
        Label = new QLabel(QStringLiteral("Text"), Form.get());
        Label->setObjectName(QStringLiteral("PlainLabel"));
        Stack = new TMailNotificationStack(Form.get());
        Calendar = new TVelCalendarFrame(Form.get());
        // A month picker inside the calendar frame but outside its sidebar.
        LooseCalendar = new TVelCompactCalendar(Calendar);
        LooseCalendar->setObjectName(QStringLiteral("LooseMonthPicker"));
    }
    std::unique_ptr<QWidget> Form;
    TVelmoraMessageList* List;
    TVelmoraFolderTree* Tree;
    velDockManager::TvelDockManager* MailDock;
    velDockManager::TvelDockManager* OtherDock;
    TMailRecipientEdit* Bcc;
    QComboBox* AccountType;
    QComboBox* FolderPane;
    QLineEdit* OwnHint;
    QLabel* Label;
    TMailNotificationStack* Stack;
    TVelCalendarFrame* Calendar;
    TVelCompactCalendar* LooseCalendar;
};

}

TEST_F(ThemeController, StoredChoicesParseAndAMissingFileChangesNothing)
{
    const std::pair<const char*, TVelmoraVisualStyle> cases[] = {
        { "Graphite", vvsDark }, { "system", vvsAuto }, { "AUTO", vvsAuto }, { "officedark", vvsDark }, { "Dark", vvsDark },
        { "Light", vvsLight }, { "Blau", vvsLight }, { "", vvsLight },
    };
    for (const auto& [text, style] : cases)
        EXPECT_EQ(ParseVisualStyle(text), style) << text;

    TVelmoraThemeController controller(FFolder + "/new/root");
    EXPECT_TRUE(fs::is_directory(FFolder + "/new/root"));
    controller.ApplyGlobalStyle(vvsDark, false);
    EXPECT_EQ(controller.LoadPreferredStyle(), vvsAuto);
    EXPECT_EQ(controller.PreferredStyle(), vvsDark);
    EXPECT_EQ(controller.CurrentStyle(), vvsDark);

    TIniFile ini(controller.ConfigFileName());
    ini.WriteString("Appearance", "Style", "Graphite");
    ini.Commit();
    EXPECT_EQ(controller.LoadPreferredStyle(), vvsDark);
    ini.DeleteKey("Appearance", "Style");
    ini.Commit();
    // A missing key reads as automatic, resolved against the system.
    EXPECT_EQ(controller.LoadPreferredStyle(), vvsAuto);
    EXPECT_EQ(controller.CurrentStyle(), vvsLight);
}

// The portal says dark: the automatic choice loads the dark style once, however many
// controllers ask, and stores "Auto", not what it resolved to.
TEST_F(ThemeController, AutomaticOnADarkPortalLoadsTheDarkStyleOnceAcrossControllers)
{
    TFakePortal portal(FFolder);
    ASSERT_TRUE(portal.Ready);
    const QString address = portal.Address();
    SetSystemAppearanceSource([address] { return ReadPortalVisualStyle(address); });
    portal.SetScheme(1);

    const int32_t loads = ActiveStyleLoadCount();
    TVelmoraThemeController first(FFolder);
    EXPECT_EQ(first.CurrentStyle(), vvsDark);
    EXPECT_TRUE(first.ApplyGlobalStyle(vvsAuto, true));
    EXPECT_EQ(first.CurrentStyle(), vvsDark);
    EXPECT_EQ(first.PreferredStyle(), vvsAuto);
    EXPECT_EQ(LoadedStyleName(), "STYLE_DUNKEL");
    ASSERT_NE(ActiveStyle(), nullptr);
    EXPECT_EQ(ActiveStyle()->Name, "Velmora Dunkel");
    EXPECT_EQ(ActiveStyleLoadCount(), loads + 1);
    EXPECT_EQ(Crudini(first.ConfigFileName(), "Appearance", "Style"), "Auto");
    // The dark style's widget palette is the application's.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF343A40u);

    TVelmoraThemeController second(FFolder);
    EXPECT_EQ(second.LoadPreferredStyle(), vvsAuto);
    EXPECT_TRUE(second.ApplyGlobalStyle(vvsAuto, false));
    EXPECT_TRUE(first.ApplyGlobalStyle(vvsDark, false));
    EXPECT_EQ(ActiveStyleLoadCount(), loads + 1);

    // "Prefer light" and "no preference" are light; the answer is taken at each call.
    for (int scheme : { 2, 0 }) {
        portal.SetScheme(scheme);
        EXPECT_TRUE(second.ApplyGlobalStyle(vvsAuto, false)) << scheme;
        EXPECT_EQ(second.CurrentStyle(), vvsLight) << scheme;
    }
    EXPECT_EQ(LoadedStyleName(), "STYLE_HELL");
    EXPECT_EQ(ActiveStyleLoadCount(), loads + 2);
}

TEST_F(ThemeController, WithoutAResourceLibraryTheStyleStaysAndTheViewsGetTheBuiltInColours)
{
    FEnvironment.Set("VELMORA_RESOURCE_LIBRARY", FFolder + "/missing.so");
    const int32_t loads = ActiveStyleLoadCount();
    TVelmoraThemeController controller(FFolder);
    EXPECT_FALSE(controller.ApplyGlobalStyle(vvsDark, true));
    EXPECT_EQ(controller.CurrentStyle(), vvsDark);
    EXPECT_EQ(ActiveStyle(), nullptr);
    EXPECT_EQ(ActiveStyleLoadCount(), loads);
    EXPECT_TRUE(LoadedStyleName().empty());
    // The choice is stored whatever came of the load.
    EXPECT_EQ(Crudini(controller.ConfigFileName(), "Appearance", "Style"), "Dark");

    TThemedForm form;
    controller.FForms = [&] { return std::vector<QWidget*> { form.Form.get() }; };
    controller.ApplyPaletteToAllForms();
    EXPECT_EQ(form.List->Palette().SurfaceColor, 0xFF3E444Au);
    EXPECT_EQ(form.Tree->Palette().SurfaceColor, 0xFF494F55u);
}

TEST_F(ThemeController, TheStylesColourObjectsOverrideOnlyWithColours)
{
    TVelmoraThemeController controller(FFolder);
    ASSERT_TRUE(controller.ApplyGlobalStyle(vvsLight, false));
    // "velmorastyle" sets the accent; its "header" is a font and changes nothing.
    EXPECT_EQ(TVelmoraThemeController::PaletteFor(vvsLight).AccentColor, 0xFF0A5C8Fu);
    EXPECT_EQ(TVelmoraThemeController::PaletteFor(vvsLight).HeaderColor, 0xFF1264A3u);
    // The light PIM and calendar palettes start from the main one, overrides included.
    EXPECT_EQ(TVelmoraThemeController::PimPaletteFor(vvsLight).AccentColor, 0xFF0A5C8Fu);
    EXPECT_EQ(TVelmoraThemeController::CalendarPaletteFor(vvsLight).AccentColor, 0xFF0A5C8Fu);
    EXPECT_EQ(TVelmoraThemeController::NavigationPaletteFor(vvsLight).AccentColor, 0xFF1264A3u);

    ASSERT_TRUE(controller.ApplyGlobalStyle(vvsDark, false));
    EXPECT_EQ(TVelmoraThemeController::PaletteFor(vvsDark).AccentColor, 0xFF4F9DD3u);
    // The dark style's "velpimstyle" secondary holds for PIM, not for the calendar.
    EXPECT_EQ(TVelmoraThemeController::PimPaletteFor(vvsDark).SecondaryColor, 0xFF010203u);
    EXPECT_EQ(TVelmoraThemeController::CalendarPaletteFor(vvsDark).SecondaryColor, 0xFF3F454Bu);
}

// Each kind of view gets its palette's fields in the dark style: the message list always the
// navigation palette, the mail dock manager (in any letter case) too, the calendar frame's
// views the calendar palette, the sidebar the navigation one.
TEST_F(ThemeController, EveryPaletteGoesWhereItBelongs)
{
    TThemedForm form;
    TVelmoraThemeController controller(FFolder);
    controller.FForms = [&] { return std::vector<QWidget*> { form.Form.get(), nullptr }; };
    ASSERT_TRUE(controller.ApplyGlobalStyle(vvsDark, false));
    controller.ApplyPaletteToAllForms();

    const TVelmoraThemePalette N = TVelmoraThemeController::NavigationPaletteFor(vvsDark);
    const TVelmoraThemePalette M = TVelmoraThemeController::PaletteFor(vvsDark);
    const TMessageListPalette& list = form.List->Palette();
    EXPECT_EQ(list.SurfaceColor, N.ContentColor);
    EXPECT_EQ(list.GroupColor, N.SecondaryColor);
    EXPECT_EQ(list.SelectedColor, 0xFF1264A3u);
    EXPECT_EQ(list.TextColor, 0xFFF4F6F8u);
    EXPECT_EQ(form.Tree->Palette().SurfaceColor, M.ContentColor);
    EXPECT_EQ(form.Tree->Palette().LineColor, M.BorderColor);
    EXPECT_EQ(form.MailDock->Theme().HeaderBackground(), N.SecondaryColor);
    EXPECT_EQ(form.OtherDock->Theme().HeaderBackground(), M.SecondaryColor);
    // The active tab's text reads 4.5:1 on the dark style's accent, which is too light for white.
    EXPECT_EQ(form.OtherDock->Theme().AccentText(), 0xFF14263Bu);
    EXPECT_GE(ContrastRatio(form.OtherDock->Theme().AccentText(), form.OtherDock->Theme().Accent()), 4.5);
    EXPECT_EQ(form.Bcc->BackgroundColor(), M.FieldColor);
    EXPECT_EQ(form.Bcc->ChipColor(), M.SelectedColor);
    EXPECT_EQ(form.Stack->SurfaceColor(), M.ContentColor);
    EXPECT_EQ(form.Calendar->CalendarSurface()->SecondaryColor(), 0xFF3F454Bu);
    // Inside the calendar frame, outside the sidebar: navigation #FF41474D has luma 69, so white.
    EXPECT_EQ(form.LooseCalendar->DayTextColor(), 0xFFFFFFFFu);
    auto* sidebarPicker = dynamic_cast<TVelCompactCalendar*>(form.Calendar->findChild<QWidget*>(QStringLiteral("MiniCalendar")));
    ASSERT_NE(sidebarPicker, nullptr);
    EXPECT_EQ(sidebarPicker->DayTextColor(), N.TextColor);

    // Hints: the name rules first, then the class; a hint of its own stays.
    EXPECT_EQ(form.Bcc->toolTip(), QString::fromUtf8("Blindkopie-Empfänger eingeben"));
    EXPECT_EQ(form.AccountType->toolTip(), QString::fromUtf8("Kontotyp auswählen"));
    EXPECT_EQ(form.FolderPane->toolTip(), QString::fromUtf8("Darstellung des Ordnerbereichs auswählen"));
    EXPECT_EQ(form.OwnHint->toolTip(), QStringLiteral("Eigener Hinweis"));
    EXPECT_TRUE(form.Label->toolTip().isEmpty());

    // Light: the picker outside the sidebar takes the palette's text colour.
    ASSERT_TRUE(controller.ApplyGlobalStyle(vvsLight, false));
    controller.ApplyPaletteToAllForms();
    EXPECT_EQ(form.LooseCalendar->DayTextColor(), TVelmoraThemeController::CalendarPaletteFor(vvsLight).TextColor);
    EXPECT_EQ(form.List->Palette().SelectedColor, 0xFF1264A3u);
    EXPECT_EQ(form.List->Palette().TextColor, 0xFF263746u);
}

namespace {

// Pixels of AImage within a small distance of AColor (the grid's lines are drawn on pixel
// centres, so they keep their colour).
int PixelsOfColor(const QImage& AImage, uint32_t AColor)
{
    const QColor want = QColor::fromRgba(AColor);
    int result = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x) {
            const QColor c = AImage.pixelColor(x, y);
            if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 24)
                ++result;
        }
    return result;
}

Domain::TMailCalendar BoardCalendar(const char* AName)
{
    Domain::TMailCalendar calendar;
    calendar.Id = Core::NewEntityId();
    calendar.AccountId = Core::NewEntityId();
    calendar.DisplayName = AName;
    return calendar;
}

}

// The style's calendar object reaches the calendar views through the controller: the
// month grid is drawn in its line colour, a pane built later gets it too, its accent holds
// against the palette, and the month picker takes its font; a child of the wrong kind
// changes nothing, and without the object the palette's colours hold.
TEST_F(ThemeController, TheCalendarViewsTakeTheStylesCalendarObject)
{
    constexpr uint32_t StyleLine = 0xFFB0007A;
    QWidget form;
    auto* board = new TVelCalendarBoard(&form);
    auto* picker = new TVelCompactCalendar(&form);
    board->setGeometry(0, 0, 700, 500);
    board->SetViewMode(vcvmMonth);
    board->SetCalendars({ BoardCalendar("Arbeit") });
    TVelmoraThemeController controller(FFolder);
    controller.FForms = [&] { return std::vector<QWidget*> { &form }; };
    // Panes replaced by a rebuild go at the next turn of the event loop. The surface has no
    // meta-object of its own: found by its C++ type.
    const auto surfaces = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<TVelCalendarSurface*> result;
        for (QWidget* child : board->findChildren<QWidget*>())
            if (auto* surface = dynamic_cast<TVelCalendarSurface*>(child))
                result.push_back(surface);
        return result;
    };
    const auto grid = [&](TVelCalendarSurface* ASurface) {
        ASurface->resize(680, 440);
        return PixelsOfColor(ASurface->grab().toImage(), StyleLine);
    };

    ASSERT_TRUE(controller.ApplyGlobalStyle(vvsLight, false));
    ASSERT_EQ(surfaces().size(), 1);
    EXPECT_EQ(grid(surfaces()[0]), 0);
    controller.ApplyPaletteToAllForms();
    TVelCalendarSurface* surface = surfaces()[0];
    EXPECT_EQ(surface->LineColor(), StyleLine);
    EXPECT_EQ(surface->AccentColor(), 0xFF00A060u);
    // Seven columns and six rows of cells: the lines run the surface's height and width.
    EXPECT_GT(grid(surface), 2 * 440);
    // The "text" child is a font: the palette's text colour stays.
    EXPECT_EQ(picker->DayTextColor(), TVelmoraThemeController::CalendarPaletteFor(vvsLight).TextColor);
    EXPECT_EQ(picker->DayFont().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(picker->DayFont().pixelSize(), 11);

    // Another palette does not take the style's accent back; a second pane gets the style.
    surface->ApplyPalette(0xFFFFFFFF, 0xFFF0F0F0, 0xFF101010, 0xFF606060, 0xFFE0E0E0, 0xFFCCE0FF, 0xFFE8F0FF, 0xFF2B579A);
    EXPECT_EQ(surface->AccentColor(), 0xFF00A060u);
    EXPECT_EQ(surface->LineColor(), StyleLine);
    board->SetCalendars({ BoardCalendar("Arbeit"), BoardCalendar("Verein") });
    for (TVelCalendarSurface* each : surfaces())
        EXPECT_EQ(each->LineColor(), StyleLine);

    // The dark style has no calendar object: its palette's line colour is drawn.
    ASSERT_TRUE(controller.ApplyGlobalStyle(vvsDark, false));
    controller.ApplyPaletteToAllForms();
    for (TVelCalendarSurface* each : surfaces())
        EXPECT_EQ(each->LineColor(), TVelmoraThemeController::CalendarPaletteFor(vvsDark).ListLineColor);
    EXPECT_EQ(grid(surfaces()[0]), 0);
}

// The month pickers' days stand out from what they are drawn on in both looks, in the
// calendar's sidebar and elsewhere, with the styles and with the built-in colours alone
// (the light days of the dark look were drawn on the framework's white).
TEST_F(ThemeController, TheMonthPickersDaysStandOutInBothLooks)
{
    TThemedForm form;
    auto* plain = new TVelCompactCalendar(form.Form.get());
    auto* sidebarPicker = dynamic_cast<TVelCompactCalendar*>(form.Calendar->findChild<QWidget*>(QStringLiteral("MiniCalendar")));
    ASSERT_NE(sidebarPicker, nullptr);
    const auto luma = [](QColor AColor) { return (299 * AColor.red() + 587 * AColor.green() + 114 * AColor.blue()) / 1000; };
    for (const bool styles : { false, true })
    for (const TVelmoraVisualStyle look : { vvsDark, vvsLight }) {
        FEnvironment.Set("VELMORA_RESOURCE_LIBRARY", styles ? StyleLibrary() : FFolder + "/missing.so");
        SetActiveStyle(nullptr);
        LoadedStyleName().clear();
        TVelmoraThemeController controller(FFolder);
        controller.FForms = [&] { return std::vector<QWidget*> { form.Form.get() }; };
        EXPECT_EQ(controller.ApplyGlobalStyle(look, false), styles);
        controller.ApplyPaletteToAllForms();
        for (TVelCompactCalendar* picker : { plain, sidebarPicker, form.LooseCalendar }) {
            auto* view = picker->findChild<QTableView*>();
            ASSERT_NE(view, nullptr);
            const QColor text = QColor::fromRgba(picker->DayTextColor());
            const QColor ground = view->palette().color(QPalette::Base);
            EXPECT_GE(std::abs(luma(text) - luma(ground)), 100)
                << picker->objectName().toStdString() << " " << VisualStyleText(look) << " styles " << styles;
        }
    }
}

TEST(ThemeHints, NameRulesComeBeforeClassRules)
{
    ViewsTest::EnsureWidgetApplication();
    const std::pair<const char*, const char*> names[] = {
        { "ToEdit", "Empfänger der Nachricht eingeben" }, { "CcEdit", "Kopie-Empfänger eingeben" },
        { "SearchBox", "Einträge durchsuchen" }, { "FromCombo", "E-Mail-Konto auswählen" },
        { "StartDateEdit", "Datum auswählen" }, { "Unmatched", "" },
    };
    for (const auto& [name, hint] : names)
        EXPECT_EQ(DefaultHintForName(QString::fromLatin1(name)), QString::fromUtf8(hint)) << name;
    QLineEdit edit;
    edit.setObjectName(QStringLiteral("Anything"));
    EXPECT_EQ(DefaultHintFor(&edit), QStringLiteral("Text eingeben"));
    QComboBox combo;
    EXPECT_EQ(DefaultHintFor(&combo), QString::fromUtf8("Eintrag auswählen"));
}

// A default hint goes to the controls a user works with, by name or by class; a window, a
// label, a scroll bar or a container whose name holds a rule's word takes none, so the
// frame host or the reading pane does not show "Servernamen eingeben" over its contents. A
// button's hint is its caption unless a rule is written for buttons.
TEST(ThemeHints, OnlyControlsTheUserWorksWithTakeADefaultHint)
{
    ViewsTest::EnsureWidgetApplication();
    QWidget root;
    root.setObjectName(QStringLiteral("HostWindow"));
    struct TCase {
        QWidget* Control;
        const char* Name;
        const char* Hint;
    };
    auto* surface = new QPushButton(&root);
    surface->setFocusPolicy(Qt::NoFocus);
    auto* editor = new QWidget(&root);
    editor->setFocusPolicy(Qt::StrongFocus);
    auto* dialog = new QDialog(&root);
    auto* iconOnly = new QPushButton(&root);
    const TCase cases[] = {
        { new QLineEdit(&root), "IncomingHostEdit", "Servernamen eingeben" },
        { new QComboBox(&root), "SortCombo", "Sortierung auswählen" },
        { new QLineEdit(&root), "Anything", "Text eingeben" },
        { surface, "SendSurface", "Nachricht jetzt senden" },
        { editor, "ToEdit", "Empfänger der Nachricht eingeben" },
        { new QStackedWidget(&root), "FrameHost", "" },
        { new QWidget(&root), "ReadingPane", "" },
        { new QWidget(&root), "StatusBar", "" },
        { new QLabel(QStringLiteral("Betreff"), &root), "SubjectLabel", "" },
        { new QScrollBar(&root), "FolderScrollBar", "" },
        { dialog, "TVelReminderDialog", "" },
        // A button says what it does by its caption: a rule's word in its name does not.
        { new QPushButton(QStringLiteral("Konto hinzufügen"), &root), "NewAccountButton", "Konto hinzufügen" },
        { new QCheckBox(QStringLiteral("Kennwort speichern"), &root), "RememberPasswordCheck", "Kennwort speichern" },
        { iconOnly, "SearchButton", "Einträge durchsuchen" },
    };
    for (const TCase& row : cases)
        row.Control->setObjectName(QString::fromLatin1(row.Name));
    RefreshDefaultHints(&root);
    RefreshDefaultHints(dialog);
    EXPECT_TRUE(root.toolTip().isEmpty());
    for (const TCase& row : cases)
        EXPECT_EQ(row.Control->toolTip().toStdString(), row.Hint) << row.Name;
}

// The light style's selected message rows: the navigation palette's dark blue fill with
// white texts (the list's own texts would be dark blue-grey on it, about 2:1).
TEST_F(ThemeController, SelectedMessageRowsInTheLightStyleAreWhiteOnBlue)
{
    TVelmoraThemeController controller(FFolder);
    controller.ApplyGlobalStyle(vvsLight, false);
    QWidget form;
    auto* list = new TVelmoraMessageList(&form);
    list->resize(800, 300);
    list->Model().SetNow([] { return Core::TDateTime::Encode(2024, 3, 13, 12, 0); });
    list->SetGroupMessages(false);
    list->SetViewMode(mvmSingle);
    std::vector<Domain::TMailMessage> messages;
    for (int i = 1; i <= 3; ++i) {
        Domain::TMailMessage message;
        message.Id = ViewsTest::Id(i);
        message.ConversationId = message.Id;
        message.FromName = "Absender " + std::to_string(i);
        message.Subject = "Betreff Nummer " + std::to_string(i);
        message.ReceivedUtc = Core::TDateTime::Encode(2024, 3, 13, 9, 0).AddMinutes(-i);
        message.IsRead = true;
        messages.push_back(message);
    }
    list->ApplySnapshot(messages, {}, true, {});
    controller.ApplyCurrentPalette(&form);
    list->SetSelectedIndex(0);
    const QImage image = list->grab().toImage();
    const auto& row = list->Model().Rows()[0];
    const int top = static_cast<int>(list->Model().HeaderHeight() + row.Top);
    int white = 0, blue = 0, darkText = 0;
    for (int y = top + 4; y < top + static_cast<int>(row.Height) - 4; ++y)
        for (int x = 120; x < 600; ++x) {
            const QColor c(image.pixel(x, y));
            white += c.red() > 235 && c.green() > 235 && c.blue() > 235;
            blue += c.rgb() == QColor(0x12, 0x64, 0xA3).rgb();
            darkText += std::abs(c.red() - 0x26) < 24 && std::abs(c.green() - 0x37) < 24 && std::abs(c.blue() - 0x46) < 24;
        }
    EXPECT_GT(blue, 1000);
    EXPECT_GT(white, 30);
    EXPECT_EQ(darkText, 0);
}

TEST(ThemeContrast, TheRatioFollowsWcag)
{
    EXPECT_DOUBLE_EQ(ContrastRatio(0xFF000000, 0xFFFFFFFF), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(0xFFFFFFFF, 0xFF000000), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(0xFF777777, 0xFF777777), 1.0);
    // #767676 on white is the lightest grey that passes 4.5:1; alpha plays no part.
    EXPECT_NEAR(ContrastRatio(0xFF767676, 0xFFFFFFFF), 4.54, 0.01);
    EXPECT_NEAR(ContrastRatio(0x00767676, 0x80FFFFFF), 4.54, 0.01);
}

// Every palette's normal and muted texts are readable on each surface they are written on,
// in both looks.
TEST(ThemeContrast, EveryPalettesTextsStandOutFromItsSurfaces)
{
    using TPaletteOf = TVelmoraThemePalette (*)(TVelmoraVisualStyle);
    const std::pair<const char*, TPaletteOf> palettes[] = { { "main", &TVelmoraThemeController::PaletteFor },
        { "pim", &TVelmoraThemeController::PimPaletteFor }, { "calendar", &TVelmoraThemeController::CalendarPaletteFor },
        { "navigation", &TVelmoraThemeController::NavigationPaletteFor } };
    const std::pair<const char*, uint32_t TVelmoraThemePalette::*> surfaces[] = { { "content", &TVelmoraThemePalette::ContentColor },
        { "field", &TVelmoraThemePalette::FieldColor }, { "navigation", &TVelmoraThemePalette::NavigationColor },
        { "secondary", &TVelmoraThemePalette::SecondaryColor } };
    for (const TVelmoraVisualStyle style : { vvsLight, vvsDark })
        for (const auto& [name, paletteOf] : palettes) {
            const TVelmoraThemePalette palette = paletteOf(style);
            for (const auto& [surfaceName, surface] : surfaces) {
                SCOPED_TRACE(std::string(VisualStyleText(style)) + " " + name + " on " + surfaceName);
                EXPECT_GE(ContrastRatio(palette.TextColor, palette.*surface), 4.5);
                EXPECT_GE(ContrastRatio(palette.MutedTextColor, palette.*surface), 4.5);
            }
        }
}

// The widgets' palette where no style resource is loaded: each text role on the role it is
// drawn on.
TEST(ThemeContrast, TheBuiltInWidgetPaletteIsReadableInBothLooks)
{
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = { { QPalette::WindowText, QPalette::Window },
        { QPalette::Text, QPalette::Base }, { QPalette::Text, QPalette::AlternateBase }, { QPalette::ButtonText, QPalette::Button },
        { QPalette::PlaceholderText, QPalette::Base }, { QPalette::PlaceholderText, QPalette::Window },
        { QPalette::HighlightedText, QPalette::Highlight }, { QPalette::Link, QPalette::Base },
        { QPalette::ToolTipText, QPalette::ToolTipBase } };
    for (const TVelmoraVisualStyle style : { vvsLight, vvsDark }) {
        const QPalette palette = BuiltInWidgetPalette(style);
        for (const auto& [text, background] : pairs) {
            SCOPED_TRACE(std::string(VisualStyleText(style)) + " " + std::to_string(text) + " on " + std::to_string(background));
            EXPECT_GE(ContrastRatio(palette.color(text).rgba(), palette.color(background).rgba()), 4.5);
        }
    }
}

// Without a style resource the dark style still reaches the widgets: before, the
// application kept the light palette and the dialogs stayed white.
TEST_F(ThemeController, WithoutAResourceLibraryTheWidgetsTakeTheChosenLook)
{
    FEnvironment.Set("VELMORA_RESOURCE_LIBRARY", FFolder + "/missing.so");
    TVelmoraThemeController controller(FFolder);
    EXPECT_FALSE(controller.ApplyGlobalStyle(vvsDark, false));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), BuiltInWidgetPalette(vvsDark).color(QPalette::Window).rgba());
    EXPECT_LT(QApplication::palette().color(QPalette::Base).lightness(), 128);
    EXPECT_GT(QApplication::palette().color(QPalette::Text).lightness(), 128);
    EXPECT_FALSE(controller.ApplyGlobalStyle(vvsLight, false));
    EXPECT_GT(QApplication::palette().color(QPalette::Base).lightness(), 200);
    EXPECT_LT(QApplication::palette().color(QPalette::Text).lightness(), 128);
}

namespace {

// Counts the changes of the application's style and palette that reach a widget.
class TLookChangeCounter : public QObject {
public:
    int Changes = 0;

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        const QEvent::Type type = AEvent->type();
        if (type == QEvent::StyleChange || type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange)
            ++Changes;
        return false;
    }
};

}

// Without a style resource the look already in force is not made again: a new style or
// palette reaches every widget of every window, hidden ones included, and a start applies
// the stored look three times with two controllers. A change of look still reaches them.
TEST_F(ThemeController, WithoutAResourceLibraryTheLookInForceIsNotMadeAgain)
{
    FEnvironment.Set("VELMORA_RESOURCE_LIBRARY", FFolder + "/missing.so");
    TVelmoraThemeController first(FFolder);
    ASSERT_FALSE(first.ApplyGlobalStyle(vvsDark, false));
    TVelmoraThemeController second(FFolder);
    QDialog hidden;
    auto* hiddenLabel = new QLabel(QStringLiteral("Text"), &hidden);
    QWidget shown;
    shown.show();
    TLookChangeCounter hiddenCounter;
    TLookChangeCounter shownCounter;
    hidden.installEventFilter(&hiddenCounter);
    shown.installEventFilter(&shownCounter);

    struct TCase {
        TVelmoraThemeController* Controller;
        TVelmoraVisualStyle Style;
        bool Changes;
    };
    const TCase cases[] = {
        { &first, vvsDark, false },
        { &second, vvsDark, false },
        { &second, vvsLight, true },
        { &first, vvsLight, false },
        { &first, vvsDark, true },
    };
    for (const TCase& c : cases) {
        const int hiddenBefore = hiddenCounter.Changes;
        const int shownBefore = shownCounter.Changes;
        EXPECT_FALSE(c.Controller->ApplyGlobalStyle(c.Style, false));
        // The windows learn of a new palette through posted events.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(hiddenCounter.Changes > hiddenBefore, c.Changes) << VisualStyleText(c.Style);
        EXPECT_EQ(shownCounter.Changes > shownBefore, c.Changes) << VisualStyleText(c.Style);
        EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
        EXPECT_TRUE(QApplication::palette() == BuiltInWidgetPalette(c.Style)) << VisualStyleText(c.Style);
        const QRgb window = BuiltInWidgetPalette(c.Style).color(QPalette::Window).rgba();
        for (const QWidget* widget : { static_cast<QWidget*>(&hidden), static_cast<QWidget*>(hiddenLabel), &shown })
            EXPECT_EQ(widget->palette().color(QPalette::Window).rgba(), window) << VisualStyleText(c.Style);
    }
}

// An error text reads on the window and the fields of either look (the fixed crimson of the
// dialogs was below 4.5:1 even on the light grey and 2:1 on the dark one).
TEST_F(ThemeController, ErrorTextsAreReadableInBothLooks)
{
    FEnvironment.Set("VELMORA_RESOURCE_LIBRARY", FFolder + "/missing.so");
    TVelmoraThemeController controller(FFolder);
    for (const TVelmoraVisualStyle style : { vvsLight, vvsDark }) {
        controller.ApplyGlobalStyle(style, false);
        const QString sheet = ErrorTextStyleSheet();
        ASSERT_TRUE(sheet.startsWith(QStringLiteral("color:#")));
        const uint32_t error = QColor(sheet.mid(6)).rgba();
        for (const QPalette::ColorRole surface : { QPalette::Window, QPalette::Base, QPalette::AlternateBase }) {
            SCOPED_TRACE(std::string(VisualStyleText(style)) + " on " + std::to_string(surface));
            EXPECT_GE(ContrastRatio(error, QApplication::palette().color(surface).rgba()), 4.5);
        }
    }
}
