// The design surface control driven with Qt Test events offscreen: hosted in a scroll area
// over the program's mail print template, a click, a drag and an inline edit change the
// model and reach the owner's callbacks; the focus comes with a click and with Tab; keys go
// through the control; a QT_SCALE_FACTOR=2 process renders the object images at twice the
// pixels; offscreen grabs are compared with the golden images under golden/.
//
// To regenerate the golden images after a deliberate change of painting:
//   VELMORA_UPDATE_GOLDEN=1 build/bin/velReportTests --gtest_filter='SurfaceWidget.Golden*'
// and look at the new PNGs before committing them.

#include "../Painting/ReportGuiSupport.h"

#include "Application/Reporting/StandardReports.h"
#include "velReport/Designer/SurfaceWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace velReport;
namespace fs = std::filesystem;

namespace {

class SurfaceWidget : public ::testing::Test {
protected:
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }

    void SetUp() override
    {
        VrSetNumberSettings(VrGermanNumberSettings());
        Report = Velmora::Application::CreateStandardReport(Velmora::Application::TBrimvaleReportKind::prkMail);
        Box = std::make_unique<QScrollArea>();
        Box->setFrameShape(QFrame::NoFrame);
        // The scroll area itself takes no focus: Tab goes on to the surface inside it.
        Box->setFocusPolicy(Qt::NoFocus);
        Box->resize(900, 700);
        View = new TvrDesignSurfaceWidget;
        Box->setWidget(View);
        Surface().OnSelectionChanged = [this](TvrElement* AElement) {
            Selections.push_back(AElement);
        };
        Surface().OnModified = [this] { ++Modifications; };
        Surface().OnTextEdited = [this](TvrTextObject* AObject, const std::string& AText) {
            Edits.push_back(AText);
            AObject->SetText(AText);
        };
        Surface().SetReport(Report.get());
        Box->show();
        QApplication::setActiveWindow(Box.get());
    }

    TvrDesignSurface& Surface() { return View->Surface(); }
    QPoint At(TvrSurfacePoint APoint) const { return QPoint(int(APoint.X), int(APoint.Y)); }
    QPoint Centre(const TvrObject* AObject) { return QPoint(int(Surface().ObjectRect(AObject).Left + 8), int(Surface().ObjectRect(AObject).Top + 4)); }
    // The first text object of the template whose text contains APart.
    TvrTextObject* FindText(const std::string& APart) const
    {
        for (int p = 0; p < Report->PageCount(); ++p)
            for (int b = 0; b < Report->GetPage(p)->Count(); ++b) {
                TvrBand* band = Report->GetPage(p)->GetBand(b);
                for (int o = 0; o < band->Count(); ++o)
                    if (auto* text = dynamic_cast<TvrTextObject*>(band->GetObject(o)); text != nullptr && text->Text().find(APart) != std::string::npos)
                        return text;
            }
        return nullptr;
    }

    std::unique_ptr<TvrReport> Report;
    std::unique_ptr<QScrollArea> Box;
    TvrDesignSurfaceWidget* View = nullptr;
    std::vector<TvrElement*> Selections;
    std::vector<std::string> Edits;
    int Modifications = 0;
};

// Compares the image with the golden PNG by ImageMagick's absolute-error count with a 2 %
// fuzz, or writes the golden under VELMORA_UPDATE_GOLDEN.
void ExpectMatchesGolden(const QImage& AImage, const std::string& AName)
{
    const fs::path golden = fs::path(VELMORA_TEST_DATA_DIR) / "Designer" / "golden" / (AName + ".png");
    if (std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr) {
        fs::create_directories(golden.parent_path());
        ASSERT_TRUE(AImage.save(QString::fromStdString(golden.string())));
        return;
    }
    const fs::path actual = fs::temp_directory_path() / ("vrsurface-" + std::to_string(getpid()) + "-" + AName + ".png");
    ASSERT_TRUE(AImage.save(QString::fromStdString(actual.string())));
    const fs::path diff = actual.string() + ".diff.png";
    const std::string command = "compare -metric AE -fuzz 2% '" + actual.string() + "' '" + golden.string() + "' '" + diff.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    const size_t read = fread(buffer, 1, sizeof buffer - 1, pipe);
    const int status = pclose(pipe);
    const std::string output(buffer, read);
    EXPECT_EQ(status, 0) << AName << ": " << output << " pixels differ; painted " << actual << ", difference " << diff;
    if (status == 0) {
        fs::remove(actual);
        fs::remove(diff);
    }
}

} // namespace

TEST_F(SurfaceWidget, ClickDragAndInlineEditChangeTheTemplateAndReachTheOwner)
{
    TvrTextObject* title = FindText("[Brimvale.Subtitle]");
    ASSERT_NE(title, nullptr);
    const TvrLength left = title->Left();
    QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, Centre(title));
    ASSERT_FALSE(Selections.empty());
    EXPECT_EQ(Selections.back(), title);
    EXPECT_EQ(Surface().Selected(), title);
    EXPECT_TRUE(View->hasFocus());

    // A drag of 5 mm to the right (18.9 px) moves it by two grid steps.
    const QPoint from = Centre(title);
    QTest::mousePress(View, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(View, from + QPoint(19, 0));
    QTest::mouseRelease(View, Qt::LeftButton, Qt::NoModifier, from + QPoint(19, 0));
    EXPECT_EQ(title->Left(), Surface().Snap(left + 5000));
    EXPECT_EQ(Modifications, 1);

    QTest::keyClick(View, Qt::Key_F2);
    QPlainTextEdit* editor = View->TextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->toPlainText().toStdString(), title->Text());
    QTest::keyClicks(editor, "Betreff");
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(View->TextEditor(), nullptr);
    EXPECT_EQ(Edits, (std::vector<std::string> {"Betreff"}));
    EXPECT_EQ(title->Text(), "Betreff");
    // The editor is deleted later, from the event loop.
    QPointer<QPlainTextEdit> closed = editor;
    EXPECT_FALSE(closed->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(View->hasFocus());
}

TEST_F(SurfaceWidget, EscInTheEditorKeepsTheTextAndAClickElsewhereCommits)
{
    TvrTextObject* title = FindText("[Brimvale.Subtitle]");
    ASSERT_NE(title, nullptr);
    const std::string original = title->Text();
    Surface().SetSelected(title);
    View->setFocus();
    QTest::keyClick(View, Qt::Key_F2);
    ASSERT_NE(View->TextEditor(), nullptr);
    QTest::keyClicks(View->TextEditor(), "Verworfen");
    QTest::keyClick(View->TextEditor(), Qt::Key_Escape);
    EXPECT_EQ(View->TextEditor(), nullptr);
    EXPECT_EQ(title->Text(), original);

    QTest::keyClick(View, Qt::Key_F2);
    ASSERT_NE(View->TextEditor(), nullptr);
    QTest::keyClicks(View->TextEditor(), "Zeile");
    QTest::keyClick(View->TextEditor(), Qt::Key_Return);
    QTest::keyClicks(View->TextEditor(), "zwei");
    QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_EQ(View->TextEditor(), nullptr);
    EXPECT_EQ(title->Text(), "Zeile\nzwei");
}

TEST_F(SurfaceWidget, TheFocusComesByTabAndKeysNudgeAndReachTheOwner)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    Box->setParent(nullptr);
    layout->addWidget(Box.release());
    window.resize(900, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(View->hasFocus());

    TvrTextObject* title = FindText("[Brimvale.Subtitle]");
    Surface().SetSelected(title);
    const TvrLength left = title->Left();
    QTest::keyClick(View, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(title->Left(), std::min(left + 12500, title->Band()->Page()->ContentWidth() - title->Width()));
    std::vector<int> commands;
    Surface().OnCommandKey = [&](TvrKeyInput& AKey) {
        commands.push_back(AKey.Key);
        AKey.Clear();
    };
    QTest::keyClick(View, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(commands, (std::vector<int> {'Z'}));
    int deletes = 0;
    Surface().OnDeleteRequest = [&] { ++deletes; };
    QTest::keyClick(View, Qt::Key_Delete);
    EXPECT_EQ(deletes, 1);
    // Box was handed to the window, which deletes it.
}

// QT_SCALE_FACTOR is read when the application starts: the case runs again in a process of
// its own with the factor 2, where the object images have twice the pixels.
TEST_F(SurfaceWidget, ScaleFactorTwoRendersTheObjectImagesAtTwiceThePixels)
{
    if (std::getenv("VR_SURFACE_SCALE_CHILD") == nullptr) {
        const std::string command = "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE -u GTEST_OUTPUT "
                                    "VR_SURFACE_SCALE_CHILD=1 QT_SCALE_FACTOR=2 /proc/" + std::to_string(getpid())
            + "/exe --gtest_filter=SurfaceWidget.ScaleFactorTwoRendersTheObjectImagesAtTwiceThePixels > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return;
    }
    ASSERT_DOUBLE_EQ(View->devicePixelRatioF(), 2.0);
    TvrTextObject* title = FindText("[Brimvale.Title]");
    ASSERT_NE(title, nullptr);
    View->grab();
    std::string key;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(Surface().CacheEntry(title, key, width, height));
    const int expected = static_cast<int>(std::ceil((title->Width() - title->PaddingLeft - title->PaddingRight) * 96.0 / 25400.0 * 2));
    EXPECT_EQ(width, expected);
}

TEST_F(SurfaceWidget, GoldenLayoutWithRulersGridCaptionsAndASelectedZeroHeightLine)
{
    Box->resize(880, 560);
    TvrPage* page = Report->GetPage(0);
    page->GetBand(1)->StartNewPage = true;
    page->GetBand(0)->Visible = false;
    auto* line = Report->GetPage(0)->GetBand(1)->AddObject<TvrLineObject>();
    line->SetBounds(10000, 2000, 60000, 0);
    Surface().Rebuild();
    Surface().AddGuide(true, page, nullptr, 100000);
    Surface().SetSelected(line);
    ExpectMatchesGolden(View->grab(QRect(0, 0, 880, 560)).toImage(), "surface-layout");
}

TEST_F(SurfaceWidget, GoldenMultipleSelectionAtZoomTwo)
{
    Surface().SetZoom(2);
    TvrTextObject* title = FindText("[Brimvale.Title]");
    TvrTextObject* subtitle = FindText("[Brimvale.Subtitle]");
    ASSERT_NE(subtitle, nullptr);
    Surface().SelectObjects({title, subtitle}, title);
    ExpectMatchesGolden(View->grab(QRect(0, 0, 900, 500)).toImage(), "surface-multi-zoom2");
}
