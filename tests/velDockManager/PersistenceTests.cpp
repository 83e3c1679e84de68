/*
 * Tests how the dock manager saves its arrangement as JSON text and gets it back, through strings,
 * files, named profiles, the delayed automatic save and a replaceable store. Most tests build a
 * second manager with the same four panels, change one of the two, pass a saved layout across and
 * compare the models as strings. Layouts that cannot be applied must leave the model as it was.
 * The fixture's fake platform supplies the display areas and the clock, so clamping and save
 * delays do not depend on the machine. File tests work inside a temporary folder that goes with
 * the fixture.
 */
#include "FakeManager.h"
#include "TestFrames.h"

#include "velDockManager/FloatingWindow.h"
#include "velDockManager/LayoutFile.h"
#include "velDockManager/Manager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

using namespace velDockManager;
namespace fs = std::filesystem;

namespace {

// Returns the message of a library exception thrown by the action, or an empty string when nothing
// is thrown, so a refusal that fails to happen shows up as a text mismatch. Other exception types
// pass through and fail the test.
std::string MessageOfCall(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const Velmora::Core::Exception& e) {
        return e.Message();
    }
    return "";
}

// Reads the bytes unchanged. A file that cannot be opened also gives an empty string, so a caller
// that needs the file to exist has to check for that.
std::string ReadText(const std::string& AFileName)
{
    std::ifstream in(AFileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::string& AFileName, const std::string& AText)
{
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before the next call reads it. Missing folders are not created: the target folder must
    // exist already.
    std::ofstream(AFileName, std::ios::binary) << AText;
}

struct PersistenceTest : ::testing::Test {
    FakeDockPlatform Platform;
    // Holds the layout files of one test and is removed with the fixture. Managers that use it as
    // their profile folder are gone by then: local ones end with the test body, the fixture's own
    // in the destructor body.
    QTemporaryDir Folder;
    TTestFrames Frames;
    std::unique_ptr<TvelDockManager> Manager;
    // Counts the notifications of all managers built by MakeManager, not just the fixture's. Tests
    // therefore read a baseline after the last helper manager is set up and compare against that,
    // not against zero.
    int LayoutChanges = 0;

    PersistenceTest()
    {
        // Two displays side by side: x from 0 to 1920 and from 1920 to 3840. A window at x 2100 is
        // thus on the second one and stays where it is.
        Platform.Areas = {QRectF(0, 0, 1920, 1040), QRectF(1920, 0, 1920, 1040)};
        SetDockSystemAppearance([] { return false; });
        Manager = MakeManager();
    }
    ~PersistenceTest() override
    {
        // The manager goes first, while the platform, the frames and the appearance hook it was
        // built with still exist. The hook is global, so it is cleared afterwards to keep it from
        // reaching the next test.
        Manager.reset();
        SetDockSystemAppearance({});
    }
    // Builds a manager with the same panels in the same places on each call, so that two of them
    // differ only by what a test does next. The profile folder is only named here; it appears on
    // disk with the first save.
    std::unique_ptr<TvelDockManager> MakeManager()
    {
        auto manager = std::make_unique<TvelDockManager>();
        manager->resize(1000, 600);
        manager->SetProfileDirectory(Path("Layouts"));
        // Set before the panels are docked, so building a manager may already raise the counter.
        manager->OnLayoutChanged = [this](TvelDockManager*) { ++LayoutChanges; };
        for (const char* id : {"nav", "mail-list", "preview", "notes"})
            manager->AddFrame(id, Frames(new QLabel(id)), "");
        manager->Dock("nav", dkLeft, "", 0.16);
        manager->Dock("preview", dkRight, "mail-list", 0.56);
        return manager;
    }
    std::string Path(const std::string& AName) const { return (fs::path(Folder.path().toStdString()) / AName).string(); }
    // The arrangement alone, as a string to compare. The host's own size does not enter it: the
    // first test gets equal strings from a host 900 wide and one 1000 wide.
    std::string Model() const { return Manager->Layout().SaveToString(false); }
};

}

TEST_F(PersistenceTest, LayoutStringCarriesTheWindowPlacementAndLoadsIntoAnotherManager)
{
    Manager->FloatPanel("notes", QRectF(2100, 200, 300, 250));
    Manager->setGeometry(40, 60, 900, 500);
    const std::string text = Manager->SaveLayoutToString();
    // The ordered variant keeps keys as they stand in the text; the plain json type would sort
    // them and hide a change of order.
    const auto doc = nlohmann::ordered_json::parse(text);
    ASSERT_TRUE(doc.contains("mainWindow"));
    std::vector<std::string> keys;
    for (auto it = doc["mainWindow"].begin(); it != doc["mainWindow"].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"x", "y", "width", "height", "maximized"}));
    EXPECT_EQ(doc["mainWindow"]["width"], 900);
    EXPECT_EQ(doc["mainWindow"]["maximized"], false);
    // Pins the written form as well: two spaces per level, with x as the first key of the
    // placement.
    EXPECT_NE(text.find("\n  \"mainWindow\": {\n    \"x\": 40,"), std::string::npos);

    auto other = MakeManager();
    const int changes = LayoutChanges;
    other->LoadLayoutFromString(text);
    // One load gives one notification, although it both moves panels and opens a floating window.
    EXPECT_EQ(LayoutChanges, changes + 1);
    EXPECT_EQ(other->Layout().SaveToString(false), Model());
    EXPECT_TRUE(other->IsPanelFloating("notes"));
    ASSERT_EQ(other->FloatingWindowCount(), 1);
    EXPECT_EQ(other->FloatingWindow(0)->ScreenBounds(), QRectF(2100, 200, 300, 250));
    // Without RestoreMainWindow the host keeps its place.
    EXPECT_EQ(other->geometry().width(), 1000);
}

TEST_F(PersistenceTest, RefusedLayoutsChangeNothing)
{
    // The limits are set on the loading manager only. The helpers below build theirs with default
    // panels, which is why they can produce layouts that this one has to refuse.
    Manager->FindPanel("nav")->SetCanFloat(false);
    Manager->FindPanel("mail-list")->SetCanClose(false);
    auto without = [&](const char* APanel) {
        auto other = MakeManager();
        other->ClosePanel(APanel);
        return other->SaveLayoutToString();
    };
    auto floated = [&] {
        auto other = MakeManager();
        other->FloatPanel("nav", QRectF(100, 100, 300, 200));
        return other->SaveLayoutToString();
    };
    // Each text fails at a different check: not JSON or not an object, a foreign format name, a
    // version above the supported 3, a panel floating that may not float, and a panel absent that
    // may not be closed. The last two are well-formed and fail only against the panels' settings.
    const struct {
        std::string Text;
        std::string Error;
    } cases[] = {
        {"", "Layoutdaten sind kein gültiges JSON-Objekt."},
        {"{\"format\":", "Layoutdaten sind kein gültiges JSON-Objekt."},
        {"[1, 2]", "Layoutdaten sind kein gültiges JSON-Objekt."},
        {"42", "Layoutdaten sind kein gültiges JSON-Objekt."},
        {"{\"format\": \"other\", \"version\": 3}", "Unbekanntes Layoutformat \"other\"."},
        {"{\"format\": \"velDockManager.Layout\", \"version\": 9}",
            "Layout-Version 9 ist neuer als die unterstützte Version 3."},
        {floated(), "Das feste Panel \"nav\" darf nicht schwebend wiederhergestellt werden."},
        {without("mail-list"), "Das feste Panel \"mail-list\" fehlt im gespeicherten Layout."},
    };
    const std::string before = Model();
    // Read after the table is filled, because floated() and without() build and change managers
    // that share this counter.
    const int changes = LayoutChanges;
    for (const auto& c : cases) {
        EXPECT_EQ(MessageOfCall([&] { Manager->LoadLayoutFromString(c.Text); }), c.Error) << c.Text;
        // Compared after each case, so a layout applied halfway before its refusal would be caught
        // at the text that caused it.
        EXPECT_EQ(Model(), before);
    }
    EXPECT_EQ(LayoutChanges, changes);
    EXPECT_EQ(Manager->FloatingWindowCount(), 0);
}

TEST_F(PersistenceTest, UnknownPanelsAreDroppedAndMissingClosablePanelsClosed)
{
    // This manager differs in both directions: it has a panel the loading one lacks, and it leaves
    // out one the loading one has.
    auto other = MakeManager();
    other->AddPanel("calendar", Frames(new QLabel("calendar")), "", dkBottom, "preview");
    other->ClosePanel("notes");
    const std::string text = other->SaveLayoutToString();
    other.reset();
    Manager->LoadLayoutFromString(text);
    EXPECT_FALSE(Manager->IsPanelVisible("notes"));
    // Loading places known panels and does not create new ones, so the id stays unknown to the
    // manager.
    EXPECT_EQ(Manager->FindPanel("calendar"), nullptr);
    EXPECT_EQ(Manager->Layout().PanelIds(), (std::vector<std::string>{"nav", "mail-list", "preview"}));
    // A fixed panel stored auto-hidden is not missing.
    Manager->FindPanel("nav")->SetCanClose(false);
    // Auto-hiding takes the panel out of the docked tabs but keeps it in the layout. If the load
    // looked at docked tabs only, it would refuse this text because nav may not be closed.
    Manager->Layout().AutoHideGroup(Manager->Layout().FindTabNode("nav"), dkLeft, 200);
    const std::string hidden = Manager->SaveLayoutToString();
    auto again = MakeManager();
    // The setting belongs to the panel of the loading manager and is not carried by this test's
    // saved text alone, so it is set here again before the load.
    again->FindPanel("nav")->SetCanClose(false);
    again->LoadLayoutFromString(hidden);
    EXPECT_TRUE(again->Layout().IsAutoHidden("nav"));
}

TEST_F(PersistenceTest, HostPlacementIsRestoredWithMinimumsClampedAndMaximisedLast)
{
    // Restoring the host's place has to be switched on; the first test shows that without it the
    // geometry stays.
    Manager->SetRestoreMainWindow(true);
    // Swaps the given placement into a current layout, moves the host to a known place and loads.
    // A placement that is ignored therefore shows as (10, 20, 1000, 600). The window state is
    // reset before the geometry, so a maximised result of one call does not carry over into the
    // next.
    auto placed = [&](const std::string& APlacement) {
        auto doc = nlohmann::ordered_json::parse(Manager->SaveLayoutToString());
        doc["mainWindow"] = nlohmann::ordered_json::parse(APlacement);
        Manager->setWindowState(Qt::WindowNoState);
        Manager->setGeometry(10, 20, 1000, 600);
        Manager->LoadLayoutFromString(doc.dump());
        return Manager->geometry();
    };
    // The position is kept while the size is raised to the minimum: 120 x 90 becomes 200 x 150.
    EXPECT_EQ(placed(R"({"x": 100, "y": 50, "width": 120, "height": 90})"), QRect(100, 50, 200, 150));
    // A maximized value that is not a boolean counts as false and does not spoil the four numbers
    // beside it.
    EXPECT_EQ(placed(R"({"x": 300, "y": 40, "width": 800, "height": 500, "maximized": "yes"})"), QRect(300, 40, 800, 500));
    EXPECT_FALSE(Manager->isMaximized());
    // On a display that is gone: centred on the first one.
    EXPECT_EQ(placed(R"({"x": 5000, "y": 40, "width": 800, "height": 500})"), QRect(560, 270, 800, 500));
    // Incomplete or not integers: ignored, the layout still loads.
    EXPECT_EQ(placed(R"({"x": 300, "y": 40, "width": 800})"), QRect(10, 20, 1000, 600));
    EXPECT_EQ(placed(R"({"x": 300, "y": 40.5, "width": 800, "height": 500})"), QRect(10, 20, 1000, 600));
    placed(R"({"x": 300, "y": 40, "width": 800, "height": 500, "maximized": true})");
    EXPECT_TRUE(Manager->isMaximized());
    // The normal geometry is what the window returns to when it is no longer maximised. It holds
    // the stored place only if that was applied before maximising; otherwise it would still be
    // (10, 20, 1000, 600).
    EXPECT_EQ(Manager->normalGeometry(), QRect(300, 40, 800, 500));
}

TEST_F(PersistenceTest, FloatingWindowsOnARemovedDisplayAreBroughtBack)
{
    // Lies wholly on the second display, which begins at x 1920.
    Manager->FloatPanel("notes", QRectF(2500, 300, 400, 300));
    const std::string text = Manager->SaveLayoutToString();
    // The display goes after the save, so the text still holds the old position and the load has
    // to correct it.
    Platform.Areas = {QRectF(0, 0, 1920, 1040)};
    auto other = MakeManager();
    other->LoadLayoutFromString(text);
    ASSERT_EQ(other->FloatingWindowCount(), 1);
    // Centred on the remaining area with its size kept: (1920 - 400) / 2 = 760 and (1040 - 300) /
    // 2 = 370.
    EXPECT_EQ(other->FloatingWindow(0)->ScreenBounds(), QRectF(760, 370, 400, 300));
    // The model has to take the corrected bounds too, or the next save would write the lost
    // position again.
    EXPECT_EQ(other->Layout().GetFloatingSite(0)->Bounds(), QRectF(760, 370, 400, 300));
    // A window kept from before the load moves to the loaded (clamped) place too.
    Manager->LoadLayoutFromString(text);
    ASSERT_EQ(Manager->FloatingWindowCount(), 1);
    EXPECT_EQ(Manager->FloatingWindow(0)->ScreenBounds(), QRectF(760, 370, 400, 300));
}

TEST_F(PersistenceTest, LayoutFilesAcceptThePreambleAndRefuseEmptyOnes)
{
    // Neither folder exists yet; saving has to create both levels.
    const std::string file = Path("deep/er/layout.json");
    Manager->SaveLayout(file);
    const std::string text = ReadText(file);
    // An empty text would pass the preamble check below without proving anything.
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(text, Manager->SaveLayoutToString());
    // Private to the user, the folders made for it too.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(Path("deep/er")).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(Path("deep")).permissions(), fs::perms::owner_all);

    auto other = MakeManager();
    // Makes the target differ from the file, so that the comparison after the load shows that
    // something was applied.
    other->ClosePanel("notes");
    WriteText(Path("bom.json"), "\xEF\xBB\xBF" + text);
    other->LoadLayout(Path("bom.json"));
    EXPECT_EQ(other->Layout().SaveToString(false), Model());

    WriteText(Path("empty.json"), "");
    EXPECT_EQ(MessageOfCall([&] { other->LoadLayout(Path("empty.json")); }), "Layoutdaten sind kein gültiges JSON-Objekt.");
    // A missing file has its own exception type, so callers can tell it from a file with unusable
    // content.
    EXPECT_THROW(other->LoadLayout(Path("missing.json")), Velmora::Core::EFileNotFoundException);
}

// A FIFO in a layout file's place does not block the load, a link is not followed: both
// are refused as unreadable layouts, and the link's target stays as it was.
TEST_F(PersistenceTest, LayoutFilesAreReadOnlyAsRegularFiles)
{
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here: without a
    // guard the load would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(Path("fifo.json").c_str(), 0600), 0);
    EXPECT_THROW(Manager->LoadLayout(Path("fifo.json")), Velmora::Core::Exception);
    const std::string theirs = "{\"velDockManager.Layout\": \"not ours\"}";
    WriteText(Path("target.json"), theirs);
    fs::create_symlink(Path("target.json"), Path("link.json"));
    EXPECT_THROW(Manager->LoadLayout(Path("link.json")), Velmora::Core::Exception);
    // Saving replaces the link itself.
    Manager->SaveLayout(Path("link.json"));
    // symlink_status looks at the link itself. Plain status would follow it and report the regular
    // target even if the link were still there.
    EXPECT_EQ(fs::symlink_status(Path("link.json")).type(), fs::file_type::regular);
    EXPECT_EQ(ReadText(Path("target.json")), theirs);
}

TEST_F(PersistenceTest, Profiles)
{
    EXPECT_TRUE(Manager->ProfileNames().empty());
    EXPECT_FALSE(fs::exists(Path("Layouts"))); // reading never creates the folder
    for (const char* name : {"Work", ".auto", "Abend", "work 2"})
        Manager->SaveProfile(name);
    // Needs the folder that the saves above created. The file is in the right place but has a
    // different extension, so it must not be listed as a profile.
    WriteText(Path("Layouts/notes.txt"), "x");
    // Sorted by name, not in the order of saving, and a leading dot does not hide a profile.
    EXPECT_EQ(Manager->ProfileNames(), (std::vector<std::string>{".auto", "Abend", "Work", "work 2"}));
    EXPECT_TRUE(Manager->ProfileExists("Abend"));
    EXPECT_FALSE(Manager->ProfileExists("Morgen"));
    // Names become file names, so separators, a colon, the parent folder and blank names are
    // refused. The message quotes the name as given, spaces included.
    for (const char* name : {"a/b", "", "  ", "x:y", ".."})
        EXPECT_EQ(MessageOfCall([&] { Manager->SaveProfile(name); }),
            Velmora::Core::FormatMessage("Ungültiger Profilname \"%s\".", {name}));
    EXPECT_THROW(Manager->LoadProfile("Morgen"), Velmora::Core::EFileNotFoundException);
    Manager->DeleteProfile("Abend");
    Manager->DeleteProfile("Abend"); // gone already: nothing to do
    EXPECT_EQ(Manager->ProfileNames(), (std::vector<std::string>{".auto", "Work", "work 2"}));

    auto other = MakeManager();
    other->ClosePanel("nav");
    other->LoadProfile("Work");
    EXPECT_EQ(other->Layout().SaveToString(false), Model());

    // The default folder: "Layouts" in the program's folder of the user's data folder.
    other->SetProfileDirectory("");
    // Only the parts that are the same on each machine are checked, the last folder and the one
    // two levels above it. The program's folder between them depends on the running executable.
    const fs::path folder(other->ProfileDirectoryPath());
    EXPECT_EQ(folder.filename(), "Layouts");
    EXPECT_EQ(folder.parent_path().parent_path().filename(), "Tervane Software GmbH");
}

TEST_F(PersistenceTest, AKillBetweenWriteAndRenameKeepsTheOldProfile)
{
    Manager->SaveProfile("Work");
    const std::string file = Path("Layouts/Work.json");
    const std::string before = ReadText(file);
    // Long and different from the old profile, so that even a partly replaced file would not
    // compare equal.
    const std::string replacement = std::string(200000, ' ') + "{}";
    // The child works on the same folder on disk but has its own copy of the memory, so its sudden
    // end does not disturb the parent's objects.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook runs once the new content is written and before it takes the old file's place.
        // SIGKILL cannot be handled, so no cleanup runs and the temporary file stays behind.
        WriteFileReplacing(file, replacement, [] { raise(SIGKILL); });
        // Reached only if the hook did not end the process. Returning from the test instead would
        // run the fixture's destructor in the child and remove the folder the parent still uses.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Proves that the child died in the hook; a normal exit would mean the interrupted write was
    // never tested.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadText(file), before);
    // The abandoned temporary file is no profile.
    EXPECT_EQ(Manager->ProfileNames(), (std::vector<std::string>{"Work"}));
    auto other = MakeManager();
    other->ClosePanel("notes");
    other->SetAutoSaveName("Work");
    EXPECT_TRUE(other->LoadAutoLayout());
    EXPECT_EQ(other->Layout().SaveToString(false), Model());

    // A write that fails leaves the old file too.
    EXPECT_THROW(WriteFileReplacing(file, "{}", [] { throw Velmora::Core::Exception("stop"); }),
        Velmora::Core::Exception);
    EXPECT_EQ(ReadText(file), before);
}

TEST_F(PersistenceTest, AutomaticLayoutIsSavedOnce900MsAfterTheLastOfAFewChanges)
{
    Manager->SetAutoSaveName("  .mail  ");
    EXPECT_EQ(Manager->AutoSaveName(), ".mail");
    // No file has been saved under this name yet. That is an ordinary answer, not an exception.
    EXPECT_FALSE(Manager->LoadAutoLayout());
    const std::string file = Path("Layouts/.mail.json");
    // Changes fall at 0, 500 and 1000 ms, and each restarts the delay. The save is due at 1000 +
    // 900 = 1900 ms; a delay counted from the first change would have written the file at 900 ms,
    // before the third change.
    Manager->Dock("notes", dkBottom, "preview", 0.3);
    Platform.Advance(500);
    Manager->Dock("notes", dkTop, "preview", 0.3);
    Platform.Advance(500);
    Manager->ClosePanel("notes");
    Platform.Advance(899);
    EXPECT_FALSE(fs::exists(file));
    Platform.Advance(1);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(Manager->AutoSavePending());
    fs::remove(file);
    Platform.Advance(5000);
    EXPECT_FALSE(fs::exists(file)); // one save for the series

    // A load from a file saves the loaded arrangement in its turn; a corrupt automatic
    // profile is reported as not loaded so that callers build their default.
    Manager->SaveProfile("Work");
    Manager->LoadProfile("Work");
    EXPECT_TRUE(Manager->AutoSavePending());
    Platform.Advance(900);
    EXPECT_TRUE(fs::exists(file));
    // Cut off in the middle of a key, as an interrupted write could leave it.
    WriteText(file, "{\"format\": \"velDockManager.Layout\", \"ver");
    const std::string before = Model();
    EXPECT_FALSE(Manager->LoadAutoLayout());
    EXPECT_EQ(Model(), before);

    // Destruction drops a pending save.
    fs::remove(file);
    Manager->ShowPanel("notes");
    EXPECT_TRUE(Manager->AutoSavePending());
    Manager.reset();
    // Moves the clock past the delay: a callback still registered by the destroyed manager would
    // run now and write the file.
    Platform.Advance(2000);
    EXPECT_FALSE(fs::exists(file));
}

namespace {

// A store in memory that records what reached it.
struct MemoryLayoutStore : IvelDockLayoutStore {
    std::map<std::string, std::string> Profiles;
    int Saves = 0;
    // Returns false for an unknown name and leaves the text argument untouched.
    bool TryLoad(const std::string& AName, std::string& AText) override
    {
        const auto it = Profiles.find(AName);
        if (it == Profiles.end())
            return false;
        AText = it->second;
        return true;
    }
    void Save(const std::string& AName, const std::string& AText) override
    {
        ++Saves;
        Profiles[AName] = AText;
    }
    void Delete(const std::string& AName) override { Profiles.erase(AName); }
    // The map iterates in key order, so the names come out sorted whatever order they were saved
    // in.
    std::vector<std::string> Names() override
    {
        std::vector<std::string> names;
        for (const auto& [name, text] : Profiles)
            names.push_back(name);
        return names;
    }
};

}

TEST_F(PersistenceTest, AStoreTakesEveryProfileOperationInsteadOfTheFolder)
{
    // Shared ownership, because two managers and the test itself use the same store.
    auto store = std::make_shared<MemoryLayoutStore>();
    Manager->SetLayoutStore(store);
    EXPECT_EQ(Manager->LayoutStore(), store);

    EXPECT_EQ(Message([&] { Manager->SaveProfile("  "); }), "Layoutname fehlt.");
    // Names the folder would refuse are the store's business.
    Manager->SaveProfile("Work/2");
    Manager->SaveProfile("Abend");
    EXPECT_EQ(store->Profiles["Abend"], Manager->SaveLayoutToString());
    EXPECT_EQ(Manager->ProfileNames(), (std::vector<std::string>{"Abend", "Work/2"}));
    EXPECT_TRUE(Manager->ProfileExists("Abend"));
    EXPECT_FALSE(Manager->ProfileExists("Morgen"));
    // Blank text counts as not saved: the profile does not exist for the manager, although the
    // store still lists its name.
    store->Profiles["Leer"] = " \n ";
    EXPECT_FALSE(Manager->ProfileExists("Leer"));
    for (const char* name : {"Morgen", "Leer"})
        EXPECT_EQ(Message([&] { Manager->LoadProfile(name); }),
            Velmora::Core::FormatMessage("Layout \"%s\" ist nicht gespeichert.", {name}));
    Manager->DeleteProfile("Work/2");
    EXPECT_EQ(Manager->ProfileNames(), (std::vector<std::string>{"Abend", "Leer"}));
    EXPECT_FALSE(fs::exists(Path("Layouts")));

    // A load from the store applies the layout and schedules no save back into it.
    auto other = MakeManager();
    other->SetLayoutStore(store);
    other->ClosePanel("notes");
    other->SaveProfile("Ohne Notizen");
    Manager->SetAutoSaveName("Ohne Notizen");
    // Both baselines are taken after the other manager's close and save, which raise the same
    // counters.
    const int saves = store->Saves;
    const int changes = LayoutChanges;
    ASSERT_TRUE(Manager->LoadAutoLayout());
    EXPECT_EQ(LayoutChanges, changes + 1);
    EXPECT_EQ(Model(), other->Layout().SaveToString(false));
    // Differs from a load out of a file, which does leave a save pending.
    EXPECT_FALSE(Manager->AutoSavePending());
    Platform.Advance(2000);
    EXPECT_EQ(store->Saves, saves);
    // The next change of the user's is saved as usual.
    Manager->ShowPanel("notes");
    EXPECT_TRUE(Manager->AutoSavePending());
    Platform.Advance(900);
    EXPECT_EQ(store->Saves, saves + 1);
    EXPECT_FALSE(fs::exists(Path("Layouts")));
}
