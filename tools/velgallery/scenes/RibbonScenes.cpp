// The ribbon suite's scenes: its controls in their states, in the light and the dark style.

#include "../GalleryScene.h"

#include "velRibbon/Ribbon/Types.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <vector>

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

// A borderless window with resize handles along its edges and corners and a size grip: shown
// (velgallery --scene ribbon.frameless-window) it resizes from its edges and moves by a drag
// on its top strip, through the window manager where there is one.
class TFramelessWindow final : public QWidget {
public:
    TFramelessWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
        const TVelRibbonResizeEdge edges[] = {vreLeft, vreTop, vreRight, vreBottom, vreTopLeft, vreTopRight, vreBottomLeft};
        for (TVelRibbonResizeEdge edge : edges) {
            auto* handle = new TVelRibbonResizeHandle(this);
            handle->SetResizeEdge(edge);
            FHandles.push_back(handle);
        }
        FGrip = new TVelRibbonSizeGripHandle(this);
        setMinimumSize(160, 100);
    }
    QSize sizeHint() const override { return {400, 300}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int w = width(), h = height(), b = 4;
        const QRect places[] = {{0, b, b, h - 2 * b},         {b, 0, w - 2 * b, b}, {w - b, b, b, h - 2 * b},
                                {b, h - b, w - 2 * b - 16, b}, {0, 0, b, b},         {w - b, 0, b, b},
                                {0, h - b, b, b}};
        for (std::size_t i = 0; i < FHandles.size(); ++i)
            FHandles[i]->setGeometry(places[i]);
        FGrip->setGeometry(w - 16, h - 16, 16, 16);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.fillRect(QRect(0, 0, width(), 30), palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mousePressEvent(QMouseEvent* AEvent) override
    {
        if (AEvent->button() == Qt::LeftButton && AEvent->position().y() < 30)
            StartNativeFormMove(this, AEvent->globalPosition());
    }
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override
    {
        if (AEvent->position().y() < 30)
            ToggleFormMaximized(this);
    }

private:
    std::vector<TVelRibbonResizeHandle*> FHandles;
    TVelRibbonSizeGripHandle* FGrip = nullptr;
};

const GalleryScenes::Registration frameless("ribbon.frameless-window", "a borderless window with resize handles and a size grip",
    [](const GalleryScenes::TSceneOptions&) { return std::make_unique<TFramelessWindow>(); });

const GalleryScenes::Registration captions("ribbon.captions", "ribbon captions through the shared text caches",
    [](const GalleryScenes::TSceneOptions&) { return std::make_unique<TCaptionSheet>(); });

}
