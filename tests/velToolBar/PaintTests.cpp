#include "velToolBar/ControlBar.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

using namespace velToolBar;

namespace {

QImage Render(QWidget& AWidget)
{
    QImage image(AWidget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    AWidget.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

TEST(ToolBarPaint, BandFillGripDotsAndOutline)
{
    TvelToolBar band;
    band.OwnTheme().SetMode(ttmLight);
    band.resize(60, 28);
    const QImage image = Render(band);
    const TvelToolBarTheme& theme = band.OwnTheme();
    EXPECT_EQ(image.pixel(8, 14), theme.Header());
    // Dots of the grip: x0 = 10 / 2 - 2 = 3; first column at y = 5, second at (6, 7).
    EXPECT_EQ(image.pixel(3, 5), theme.TextMuted());
    EXPECT_EQ(image.pixel(6, 7), theme.TextMuted());
    EXPECT_EQ(image.pixel(3, 7), theme.Header());
    // Rows of dots stop before y > height - 6 = 22: the last starts at y = 21.
    EXPECT_EQ(image.pixel(3, 21), theme.TextMuted());
    EXPECT_EQ(image.pixel(3, 25), theme.Header());
    // An empty band is as wide as grip and end spaces: 11 + 3.
    EXPECT_EQ(band.width(), 14);
    // The outline on the rectangle inset by half a pixel.
    EXPECT_EQ(image.pixel(8, 0), theme.Border());
    EXPECT_EQ(image.pixel(8, 27), theme.Border());
}

TEST(ToolBarPaint, ControlBarSurfaceAndBottomLine)
{
    TvelControlBar bar;
    bar.Theme().SetMode(ttmDark);
    bar.resize(200, 34);
    const QImage image = Render(bar);
    EXPECT_EQ(image.pixel(100, 10), bar.Theme().Surface());
    EXPECT_EQ(image.pixel(100, bar.height() - 1), bar.Theme().Border());
    EXPECT_EQ(image.pixel(0, bar.height() - 1), bar.Theme().Border());
}

TEST(ToolBarPaint, MenuBarIsFlatWithoutGrip)
{
    TvelToolBar band;
    band.OwnTheme().SetMode(ttmLight);
    band.SetBarStyle(tbbMenuBar);
    band.resize(100, 28);
    const QImage image = Render(band);
    EXPECT_EQ(image.pixel(0, 0), band.OwnTheme().Header()); // square corners
    EXPECT_EQ(image.pixel(3, 5), band.OwnTheme().Header());
    EXPECT_EQ(image.pixel(50, 27), band.OwnTheme().Border());
}

}
