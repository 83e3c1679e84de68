#include "GalleryStyle.h"

#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>

namespace GalleryScenes {

void ApplyGalleryStyle(QApplication& application, bool dark)
{
    // Fusion draws the same on every machine, whatever desktop theme is installed.
    application.setStyle(QStyleFactory::create("Fusion"));
    if (!dark) {
        application.setPalette(application.style()->standardPalette());
        return;
    }
    QPalette palette;
    const QColor window(0x20, 0x20, 0x20), base(0x2b, 0x2b, 0x2b), text(0xf0, 0xf0, 0xf0);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    application.setPalette(palette);
}

} // namespace GalleryScenes
