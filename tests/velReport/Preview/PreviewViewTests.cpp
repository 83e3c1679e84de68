// The preview view in a QScrollArea (offscreen): zoom modes and their limits, page places,
// the current page and scrolling to it, rendering only the pages in view, panning with the
// mouse, the keyboard through the scroll area, and page images at the display's pixel ratio.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Preview/View.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdlib>
#include <unistd.h>

using namespace velReport;
using namespace velReport::PaintTesting;

namespace {

// A report of APages pages of the size, each with a framed rectangle.
TvrRenderedReport* PreviewReport(int APages, TvrLength AWidth = 210000, TvrLength AHeight = 297000)
{
    auto* report = new TvrRenderedReport("Vorschau");
    for (int i = 0; i < APages; ++i) {
        TvrRenderedPage& page = report->AddPage(AWidth, AHeight);
        TvrDrawItem item;
        item.Kind = vdkRect;
        item.Left = 20000;
        item.Top = 20000;
        item.Width = AWidth - 40000;
        item.Height = 30000;
        item.FillColor = 0xFF3060A0u;
        page.Add(item);
    }
    return report;
}

class PreviewView : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureReportGui();
        Box = std::make_unique<QScrollArea>();
        Box->setFrameShape(QFrame::NoFrame);
        Box->setWidgetResizable(false);
        Box->resize(800, 600);
        View = new TvrPreviewView;
        Box->setWidget(View);
    }
    // Paints the area as the screen would.
    void PaintNow() { Box->grab(); }

    std::unique_ptr<QScrollArea> Box;
    TvrPreviewView* View = nullptr;
};

} // namespace

TEST_F(PreviewView, ZoomModesAndLimits)
{
    View->SetPages(PreviewReport(3), true);
    EXPECT_EQ(View->ZoomMode(), pzmPageWidth);
    EXPECT_NEAR(View->EffectiveZoom(), (800.0 - 18 - 32) / (210000 * 96.0 / 25400), 1e-4);
    EXPECT_NEAR(View->EffectiveZoom(), 0.945, 0.001);

    View->SetZoomMode(pzmWholePage);
    EXPECT_NEAR(View->EffectiveZoom(), (600.0 - 32) / (297000 * 96.0 / 25400), 1e-4);
    EXPECT_FLOAT_EQ(View->Zoom(), View->EffectiveZoom());
    Box->resize(60, 60);
    View->UpdateSize();
    EXPECT_FLOAT_EQ(View->EffectiveZoom(), 0.1f);
    Box->resize(20000, 20000);
    View->UpdateSize();
    EXPECT_FLOAT_EQ(View->EffectiveZoom(), 8.0f);

    View->SetZoom(12);
    EXPECT_FLOAT_EQ(View->Zoom(), 8.0f);
    EXPECT_EQ(View->ZoomMode(), pzmFactor);
    View->SetZoom(0.01f);
    EXPECT_FLOAT_EQ(View->EffectiveZoom(), 0.1f);
}

TEST_F(PreviewView, PagesOfDifferentWidthsAreEachCentred)
{
    auto* report = new TvrRenderedReport("Breiten");
    report->AddPage(210000, 297000);
    report->AddPage(420000, 297000);
    report->AddPage(105000, 148000);
    View->SetPages(report, true);
    View->SetZoom(1);
    const double p = 96.0 / 25400;
    EXPECT_EQ(View->width(), static_cast<int>(std::ceil(420000 * p + 32)));
    for (int i = 0; i < 3; ++i) {
        const QRectF page = View->PageRect(i);
        EXPECT_NEAR(page.center().x(), View->width() / 2.0, 0.5) << i;
    }
    EXPECT_NEAR(View->PageRect(1).left(), 16, 0.5);
    EXPECT_NEAR(View->PageRect(1).top(), 16 + 297000 * p + 16, 1e-6);
}

TEST_F(PreviewView, CurrentPageProbeAndReplacingPages)
{
    Box->show();
    View->SetPages(PreviewReport(10), true);
    int changes = 0;
    View->OnPageChanged = [&] { ++changes; };
    View->GoToPage(7);
    EXPECT_EQ(View->CurrentPage(), 7);
    EXPECT_GE(changes, 1);
    // The probe is a third of the height down: page 8's top just below it is not current yet.
    const int top8 = static_cast<int>(View->PageRect(7).top());
    Box->verticalScrollBar()->setValue(top8 - Box->viewport()->height() / 3 - 2);
    EXPECT_EQ(View->CurrentPage(), 7);
    Box->verticalScrollBar()->setValue(top8 - Box->viewport()->height() / 3 + 2);
    EXPECT_EQ(View->CurrentPage(), 8);

    View->GoToPage(7);
    View->SetPages(PreviewReport(10), true);
    EXPECT_EQ(View->CurrentPage(), 7);
    View->SetPages(PreviewReport(5), true);
    EXPECT_LE(View->CurrentPage(), 5);
    View->GoToPage(99);
    EXPECT_EQ(View->CurrentPage(), 5);
    View->Clear();
    EXPECT_EQ(View->CurrentPage(), 0);
    EXPECT_EQ(View->PageCount(), 0);
}

TEST_F(PreviewView, OnlyVisiblePagesAreRenderedAndOthersFreed)
{
    Box->show();
    View->SetPages(PreviewReport(6), true);
    PaintNow();
    const int first = View->RenderCount();
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 2);
    EXPECT_EQ(View->CachedPages().front(), 0);
    PaintNow();
    EXPECT_EQ(View->RenderCount(), first);
    View->GoToPage(5);
    PaintNow();
    const auto cached = View->CachedPages();
    EXPECT_EQ(std::count(cached.begin(), cached.end(), 0), 0);
    EXPECT_EQ(std::count(cached.begin(), cached.end(), 4), 1);
    EXPECT_LE(cached.size(), 2u);
    // At zoom 1 the page image has the page's size in pixels at 96 per inch.
    View->SetZoom(1);
    PaintNow();
    EXPECT_GT(View->RenderCount(), first);
    EXPECT_EQ(View->CachedBitmapSize(4), QSize(794, 1123));
}

TEST_F(PreviewView, OutsideAScrollAreaAndPanning)
{
    TvrPreviewView alone;
    alone.resize(400, 400);
    alone.SetPages(PreviewReport(4), true);
    EXPECT_EQ(alone.CurrentPage(), 1);
    EXPECT_FALSE(alone.CanPan());

    Box->show();
    View->SetPages(PreviewReport(4), true);
    View->SetZoom(2);
    ASSERT_TRUE(View->CanPan());
    Box->horizontalScrollBar()->setValue(100);
    Box->verticalScrollBar()->setValue(300);
    const QPointF start(200, 200);
    auto send = [&](QEvent::Type AType, QPointF AGlobal, Qt::MouseButtons AButtons) {
        QMouseEvent event(AType, View->mapFromGlobal(AGlobal), AGlobal, Qt::LeftButton, AButtons, Qt::NoModifier);
        QCoreApplication::sendEvent(View, &event);
    };
    send(QEvent::MouseButtonPress, View->mapToGlobal(start), Qt::LeftButton);
    send(QEvent::MouseMove, View->mapToGlobal(start) + QPointF(-30, -50), Qt::LeftButton);
    EXPECT_EQ(Box->horizontalScrollBar()->value(), 130);
    EXPECT_EQ(Box->verticalScrollBar()->value(), 350);
    send(QEvent::MouseButtonRelease, View->mapToGlobal(start), Qt::NoButton);
    send(QEvent::MouseMove, View->mapToGlobal(start) + QPointF(-80, -80), Qt::NoButton);
    EXPECT_EQ(Box->verticalScrollBar()->value(), 350);
}

TEST_F(PreviewView, KeysScrollThroughTheScrollArea)
{
    Box->show();
    View->SetPages(PreviewReport(4), true);
    View->setFocus();
    const int before = Box->verticalScrollBar()->value();
    QKeyEvent page(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(View, &page);
    const int afterPage = Box->verticalScrollBar()->value();
    EXPECT_GT(afterPage, before);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(View, &down);
    EXPECT_GT(Box->verticalScrollBar()->value(), afterPage);
}

// QT_SCALE_FACTOR is read when the application starts: the case runs again in a process of
// its own with the factor 2, where the page images have twice the pixels.
TEST_F(PreviewView, ScaleFactorTwoRendersTwiceThePixels)
{
    if (std::getenv("VR_PREVIEW_SCALE_CHILD") == nullptr) {
        // The child runs this case alone: no shard of the parent and no results file of its own.
        const std::string command = "env -u GTEST_SHARD_INDEX -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_STATUS_FILE -u GTEST_OUTPUT "
                                    "VR_PREVIEW_SCALE_CHILD=1 QT_SCALE_FACTOR=2 /proc/" + std::to_string(getpid())
            + "/exe --gtest_filter=PreviewView.ScaleFactorTwoRendersTwiceThePixels > /dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return;
    }
    Box->show();
    View->SetPages(PreviewReport(2), true);
    ASSERT_DOUBLE_EQ(View->devicePixelRatioF(), 2.0);
    View->SetZoom(1);
    PaintNow();
    ASSERT_FALSE(View->CachedPages().empty());
    // A4 at zoom 1 is 794 x 1123 view units; its image has twice the pixels.
    EXPECT_EQ(View->CachedBitmapSize(0), QSize(1587, 2245));
}
