// The embeddable designer control: the frame built once when first needed, a file waiting
// until the control is placed, the host's palette against the host window's colours and
// the program's palette changes, forwarding, and the layout written when it goes away.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Components/ReportDesigner.h"
#include "velReport/Designer/DataFrame.h"
#include "velReport/Designer/MainFrame.h"
#include "velReport/Document/Report.h"
#include "velReport/Storage/ReportStorage.h"

#include "Core/Exceptions.h"
#include "velDockManager/Manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include "QtWindowWait.h"

using namespace velReport;

namespace {

int EmbeddedTreeCount(QTreeWidget* ATree)
{
    int count = 0;
    // The iterator also descends into child items, so a field added below a data source counts as
    // well as a new top-level entry.
    for (QTreeWidgetItemIterator it(ATree); *it != nullptr; ++it)
        ++count;
    return count;
}

QPalette EmbeddedPalette(uint32_t AWindow, uint32_t AText)
{
    // Only these two roles are set, in all colour groups. The arguments are 0xAARRGGBB, so the
    // leading FF is needed for an opaque colour.
    QPalette palette;
    palette.setColor(QPalette::Window, QColor::fromRgba(AWindow));
    palette.setColor(QPalette::WindowText, QColor::fromRgba(AText));
    return palette;
}

// Gives every test a host widget and a data folder of its own, so layout files written by one
// designer cannot be read by the next test or end up in the user's profile.
class EmbeddedDesigner : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    void SetUp() override
    {
        ASSERT_TRUE(Folder.isValid());
        // The frame's layout files go below the data folder.
        OldData = qgetenv("XDG_DATA_HOME");
        // Set before a designer exists, because the paths of its layout files depend on it.
        qputenv("XDG_DATA_HOME", Folder.filePath("data").toUtf8());
        Host = std::make_unique<QWidget>();
        Host->resize(1280, 800);
    }
    void TearDown() override
    {
        // The host goes first: it deletes the designers parented to it, and a designer writes its
        // layout when it goes away. The variable must still point to the temporary folder at that
        // moment.
        Host.reset();
        qputenv("XDG_DATA_HOME", OldData);
        // The report store is static state, so it is cleared for the tests that follow.
        TvrReportStorage::SetStore(nullptr);
        // No event loop runs between tests, so objects released with deleteLater are destroyed
        // here instead of surviving into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::string ReportFile()
    {
        const std::string path = Folder.filePath("bericht.vrp").toStdString();
        TvrReportStorage::SaveToFile(*TvrReport::CreateDefault(), path);
        return path;
    }

    QTemporaryDir Folder;
    QByteArray OldData;
    std::unique_ptr<QWidget> Host;
};

TEST_F(EmbeddedDesigner, TheFrameIsBuiltOnceByTheFirstOperationThatNeedsIt)
{
    // Each entry is run on a fresh control as the first call that needs the frame. Removing a data
    // source that was never registered builds it too.
    const std::vector<std::pair<const char*, std::function<void(TvelReportDesigner&)>>> builders{
        {"ShowDesigner", [](TvelReportDesigner& A) { A.ShowDesigner(); }},
        {"NewReport", [](TvelReportDesigner& A) { A.NewReport(); }},
        {"SetGrid", [](TvelReportDesigner& A) { A.SetGrid(true, true, 1000); }},
        {"UnregisterDataSource", [](TvelReportDesigner& A) { A.UnregisterDataSource("x"); }},
    };
    for (const auto& [name, build] : builders) {
        SCOPED_TRACE(name);
        auto* control = new TvelReportDesigner(Host.get());
        EXPECT_FALSE(control->IsDesignerCreated());
        // These three calls work without a frame and must not create one.
        control->SaveLayout();
        control->SetReportStore(nullptr);
        control->ApplyPalette(velDockManager::DarkDockPalette());
        EXPECT_FALSE(control->IsDesignerCreated());
        EXPECT_EQ(control->Report(), nullptr);
        EXPECT_EQ(control->DockManager(), nullptr);
        build(*control);
        ASSERT_TRUE(control->IsDesignerCreated());
        TvrDesignerFrame* frame = control->DesignerFrame();
        EXPECT_TRUE(frame->Initialized());
        // A further operation has to reuse the frame; the unchanged pointer and the count of child
        // frames below both check this.
        control->NewReport();
        EXPECT_EQ(control->DesignerFrame(), frame);
        int frames = 0;
        for (QObject* child : control->children())
            frames += dynamic_cast<TvrDesignerFrame*>(child) != nullptr ? 1 : 0;
        EXPECT_EQ(frames, 1);
        // Removed at once, so that the host holds one designer at a time.
        delete control;
    }
}

TEST_F(EmbeddedDesigner, AFileWaitsUntilTheControlIsPlaced)
{
    TvelReportDesigner control;
    const std::string missing = Folder.filePath("fehlt.vrp").toStdString();
    try {
        // A missing file is reported by the call itself, although loading would otherwise wait for
        // a parent, and it leaves no waiting name behind.
        control.LoadFromFile(missing);
        FAIL() << "no error";
    } catch (const Velmora::Core::EFileNotFoundException& AError) {
        EXPECT_EQ(std::string(AError.what()), "Reportdatei nicht gefunden: " + missing);
    }
    EXPECT_EQ(control.FileName(), "");

    const std::string file = ReportFile();
    control.LoadFromFile(file);
    EXPECT_FALSE(control.IsDesignerCreated());
    // Without a frame the control answers with the waiting name; after it is placed, the frame
    // holds the same name.
    EXPECT_EQ(control.FileName(), file);
    // Gaining a parent builds the frame and loads the file within this call: the checks below run
    // without any event processing.
    control.setParent(Host.get());
    ASSERT_TRUE(control.IsDesignerCreated());
    EXPECT_EQ(control.DesignerFrame()->FileName(), file);
    EXPECT_EQ(control.FileName(), file);
    control.setParent(nullptr);
}

TEST_F(EmbeddedDesigner, TheHostsPaletteWinsOverTheHostWindowsColours)
{
    Host->setPalette(EmbeddedPalette(0xFF2B2B2Bu, 0xFFF0F0F0u));
    // The three designers of this test belong to the host and are deleted with it.
    auto* given = new TvelReportDesigner(Host.get());
    velDockManager::TvelDockPalette palette = velDockManager::LightDockPalette();
    // A colour found neither in the host's palette nor in the program's, so a match can only come
    // from the palette passed in.
    palette.Content = 0xFF123456u;
    // Applied before the frame exists, so the control has to keep the palette until ShowDesigner
    // builds it.
    given->ApplyPalette(palette);
    given->ShowDesigner();
    EXPECT_EQ(given->DockManager()->Theme().ContentBackground(), 0xFF123456u);

    auto* hosted = new TvelReportDesigner(Host.get());
    hosted->ShowDesigner();
    // The content background is taken from the Window role of the host's palette.
    EXPECT_EQ(hosted->DockManager()->Theme().ContentBackground(), 0xFF2B2B2Bu);
    EXPECT_TRUE(hosted->DockManager()->Theme().IsDark());

    auto* own = new TvelReportDesigner(Host.get());
    own->SetUseHostStyle(false);
    own->ShowDesigner();
    // Remembered as the reference for the later check; the test fixes no particular colour for a
    // designer that ignores its host.
    const QRgb ownContent = own->DockManager()->Theme().ContentBackground();
    EXPECT_NE(ownContent, 0xFF2B2B2Bu);

    // A change of the program's palette: the explicit palette again, the host window's own
    // colours still, the own colours untouched.
    const QPalette before = QApplication::palette();
    // The new program palette differs from the host's. The host has set Window and WindowText
    // itself, so it keeps them, and the hosted designer must keep its dark background.
    QApplication::setPalette(EmbeddedPalette(0xFFF8F8F8u, 0xFF101010u));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(given->DockManager()->Theme().ContentBackground(), 0xFF123456u);
    EXPECT_EQ(hosted->DockManager()->Theme().ContentBackground(), 0xFF2B2B2Bu);
    EXPECT_EQ(own->DockManager()->Theme().ContentBackground(), ownContent);
    // The program palette outlives the test, so it is put back, and the queued reactions are
    // delivered while the designers still exist.
    QApplication::setPalette(before);
    QCoreApplication::sendPostedEvents();
}

TEST_F(EmbeddedDesigner, AStyleSwitchRecoloursAfterTheQueuedCall)
{
    const QPalette before = QApplication::palette();
    // Here the host has no palette of its own and follows the program's, so the switch below
    // reaches the designer through it.
    QApplication::setPalette(EmbeddedPalette(0xFFF5F5F5u, 0xFF202020u));
    auto* control = new TvelReportDesigner(Host.get());
    control->ShowDesigner();
    Host->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(Host.get()));
    EXPECT_FALSE(control->DockManager()->Theme().IsDark());

    QApplication::setPalette(EmbeddedPalette(0xFF2B2B2Bu, 0xFFF0F0F0u));
    // Not during the change: the call waits in the queue.
    EXPECT_FALSE(control->DockManager()->Theme().IsDark());
    // Delivers only events posted to the control itself, which shows that the recolouring is
    // queued on the control and not on one of its children.
    QCoreApplication::sendPostedEvents(control);
    EXPECT_TRUE(control->DockManager()->Theme().IsDark());
    EXPECT_EQ(control->DockManager()->Theme().ContentBackground(), 0xFF2B2B2Bu);

    // The way back to light has to work as well, so the reaction is not limited to the first
    // change.
    QApplication::setPalette(EmbeddedPalette(0xFFF5F5F5u, 0xFF202020u));
    QCoreApplication::sendPostedEvents(control);
    EXPECT_FALSE(control->DockManager()->Theme().IsDark());
    QApplication::setPalette(before);
    QCoreApplication::sendPostedEvents();
}

TEST_F(EmbeddedDesigner, OperationsReachTheFrame)
{
    auto* control = new TvelReportDesigner(Host.get());
    std::vector<TvelReportDesigner*> senders;
    // Connected before the first operation, so that notifications raised while the frame is being
    // built are recorded too.
    control->OnStateChanged = [&](TvelReportDesigner* ASender) { senders.push_back(ASender); };
    // The first operation both builds the frame and passes its values on. The two flags differ, so
    // swapping them would be noticed.
    control->SetGrid(true, false, 5000);
    TvrDesignerFrame* frame = control->DesignerFrame();
    EXPECT_TRUE(frame->Surface().ShowGrid());
    EXPECT_FALSE(frame->Surface().SnapToGrid());
    EXPECT_EQ(frame->Surface().GridSize(), 5000);
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(senders.empty());
    for (TvelReportDesigner* sender : senders)
        EXPECT_EQ(sender, control);

    // The reference count for both cases: a refused source must leave the tree as it is, an
    // accepted one must make it grow.
    const int items = EmbeddedTreeCount(frame->DataFrame()->Tree());
    try {
        control->AddCsvDataSource("a.b", Folder.filePath("x.csv").toStdString());
        FAIL() << "no error";
    } catch (const std::exception& AError) {
        // The expected text is taken from a bare report given the same name, so the test states no
        // wording of its own and shows that the control passes the message on unchanged.
        std::string model;
        try {
            TvrReport report;
            report.AddCsvSource("a.b", "x.csv");
        } catch (const std::exception& AModel) {
            model = AModel.what();
        }
        EXPECT_EQ(std::string(AError.what()), model);
    }
    EXPECT_EQ(EmbeddedTreeCount(frame->DataFrame()->Tree()), items);

    const std::string csv = Folder.filePath("kunden.csv").toStdString();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the control reads it.
    std::ofstream(csv) << "Name;Ort\nAnna;Bonn\n";
    control->AddCsvDataSource("kunden", csv);
    EXPECT_GT(EmbeddedTreeCount(frame->DataFrame()->Tree()), items);
}

TEST_F(EmbeddedDesigner, GoingAwayWritesTheProfilesLayout)
{
    // Declared outside the block because the files are looked for after the control is gone.
    std::string dock;
    std::string toolbars;
    {
        TvelReportDesigner control(Host.get());
        // The profile is named before the frame is built; both file names asked for below contain
        // it.
        control.SetLayoutProfile("brimvale-report-designer");
        control.ShowDesigner();
        dock = control.DesignerFrame()->DockProfileFile();
        toolbars = control.DesignerFrame()->ToolbarLayoutFile();
        EXPECT_NE(dock.find("brimvale-report-designer.json"), std::string::npos);
        EXPECT_NE(toolbars.find("brimvale-report-designer.toolbars.v3.json"), std::string::npos);
        // Showing the designer writes nothing yet, so the file found after the block comes from
        // the control going away.
        EXPECT_FALSE(std::filesystem::exists(dock));
        control.setParent(nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(dock));
    EXPECT_TRUE(std::filesystem::exists(toolbars));

    // A profile folder below a plain file cannot be made: the error stays inside.
    EXPECT_NO_THROW({
        TvelReportDesigner control(Host.get());
        control.ShowDesigner();
        std::ofstream(Folder.filePath("datei").toStdString()) << "x";
        control.DesignerFrame()->DockManager()->SetProfileDirectory(Folder.filePath("datei/unter").toStdString());
        control.setParent(nullptr);
    });
}

TEST_F(EmbeddedDesigner, InDesignModeItBuildsNothingAndDrawsItsOutline)
{
    TvelReportDesigner control;
    control.setObjectName("Designer1");
    control.SetDesignMode(true);
    control.resize(300, 120);
    // In design mode an operation that would need the frame is refused with an exception instead
    // of building it.
    EXPECT_THROW(control.NewReport(), Velmora::Core::EInvalidOperation);
    EXPECT_FALSE(control.IsDesignerCreated());
    // grab renders the widget without showing it, so no window or parent is needed.
    const QImage image = control.grab().toImage();
    // The corner pixel belongs to the outline, so its opaque colour shows that the outline starts
    // at the widget's very edge.
    EXPECT_EQ(image.pixel(0, 0), 0xFF1264A3u);
}

} // namespace
