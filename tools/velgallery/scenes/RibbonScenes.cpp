// The ribbon suite's scenes: its controls in their states, in the light and the dark style.

#include "../GalleryScene.h"

#include "velRibbon/Ribbon/Types.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace {

using namespace velRibbon;

// Captions drawn through the shared text caches in every alignment, with word wrap and
// right to left, each in its frame: where the text sits and where it is cut shows at a glance.
class TCaptionSheet final : public QWidget {
public:
    QSize sizeHint() const override { return {420, 250}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        QFont font = painter.font();
        SetFontSizePx(font, 12);
        painter.setFont(font);
        const TTextAlign aligns[3] = {taLeading, taCenter, taTrailing};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const QRectF box(8 + column * 136, 8 + row * 44, 128, 36);
                painter.setPen(palette().color(QPalette::Mid));
                painter.drawRect(box);
                painter.setPen(palette().color(QPalette::WindowText));
                DrawCachedText(&painter, box, QStringLiteral("Posteingang"), false, 1, ftNone, aligns[column], aligns[row]);
            }
        const QRectF narrow(8, 144, 60, 36);
        const QRectF wrapped(80, 144, 120, 48);
        const QRectF rightToLeft(212, 144, 200, 36);
        painter.setPen(palette().color(QPalette::Mid));
        for (const QRectF& box : {narrow, wrapped, rightToLeft})
            painter.drawRect(box);
        painter.setPen(palette().color(QPalette::WindowText));
        DrawCachedText(&painter, narrow, QStringLiteral("Weiterleiten"), false, 1, ftNone, taCenter, taCenter);
        DrawCachedText(&painter, wrapped, QStringLiteral("Als gelesen markieren"), true, 1, ftNone, taCenter, taCenter);
        DrawCachedText(&painter, rightToLeft, QStringLiteral("Antworten"), false, 0.6, ftRightToLeft, taLeading, taCenter);
        painter.setPen(palette().color(QPalette::WindowText));
        const QString measured = QStringLiteral("Start: %1 px, estimated %2 px")
                                     .arg(MeasureCaptionWidth(QStringLiteral("Start"), 12, 0, 0, fsBold), 0, 'f', 2)
                                     .arg(EstimateCaptionWidth(QStringLiteral("Start"), 12, 0, 0, fsBold), 0, 'f', 2);
        DrawCachedText(&painter, QRectF(8, 204, 404, 36), measured, false, 1, ftNone, taLeading, taCenter);
    }
};

const GalleryScenes::Registration captions("ribbon.captions", "ribbon captions through the shared text caches",
    [](const GalleryScenes::TSceneOptions&) { return std::make_unique<TCaptionSheet>(); });

}
