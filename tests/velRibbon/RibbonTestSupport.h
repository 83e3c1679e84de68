#pragma once

// Helpers of the ribbon control tests: caption widths from the estimate (so that expected
// widths can be worked out by hand), rendering a widget onto a transparent image, and counting
// the columns of an image that hold ink.

#include "velRibbon/Ribbon/Types.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace velRibbon::testing {

class EstimatedCaptionWidths : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTextCaches();
        SetMeasureCanvasAvailableForTesting(false);
    }
    void TearDown() override
    {
        SetMeasureCanvasAvailableForTesting(true);
        ResetTextCaches();
    }
};

inline QImage RenderWidget(QWidget& AWidget)
{
    QImage image(AWidget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    AWidget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Columns from AFrom up to ATo with at least one pixel that is not fully transparent.
inline int InkColumns(const QImage& AImage, int AFrom, int ATo)
{
    int count = 0;
    for (int x = AFrom; x < ATo; ++x)
        for (int y = 0; y < AImage.height(); ++y)
            if (qAlpha(AImage.pixel(x, y)) > 0) {
                ++count;
                break;
            }
    return count;
}

}
