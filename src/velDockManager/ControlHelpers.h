#pragma once

// Small conversions the docking controls share: float rectangles to widget geometry and
// back, and the theme's caption font.

#include "velDockManager/Theme.h"

#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace velDockManager {

inline QRectF ToRectF(const QRect& ARect)
{
    return QRectF(ARect.left(), ARect.top(), ARect.width(), ARect.height());
}

// A widget's rectangle in screen coordinates.
inline QRectF ScreenRectOf(QWidget* AWidget)
{
    const QPoint topLeft = AWidget->mapToGlobal(QPoint(0, 0));
    return QRectF(topLeft.x(), topLeft.y(), AWidget->width(), AWidget->height());
}

// Position and size each rounded to the nearest integer, halves to even.
inline QRect ToRect(const QRectF& ARect)
{
    return QRect(static_cast<int>(std::nearbyint(ARect.left())), static_cast<int>(std::nearbyint(ARect.top())),
        static_cast<int>(std::nearbyint(ARect.width())), static_cast<int>(std::nearbyint(ARect.height())));
}

// ABase with the theme's family (when set) and size.
inline QFont ThemeFont(const TvelDockTheme& ATheme, QFont ABase, bool ABold)
{
    if (!ATheme.FontFamily().empty())
        ABase.setFamily(QString::fromStdString(ATheme.FontFamily()));
    ABase.setPixelSize(std::max(1, static_cast<int>(std::lround(ATheme.FontSize()))));
    ABase.setBold(ABold);
    return ABase;
}

}
