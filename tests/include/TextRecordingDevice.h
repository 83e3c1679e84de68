#pragma once

// A paint device whose engine only writes down the texts drawn on it: a widget rendered on
// it shows what its painted views draw, which no widget property tells (the message list's
// rows, a calendar's captions). The gallery's language check and the window tests read the
// texts a window shows with it.

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QTextItem>

#include <set>

namespace Velmora::WindowTexts {

class TTextRecordingEngine final : public QPaintEngine {
public:
    TTextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF&, const QTextItem& AItem) override { Texts.insert(AItem.text()); }
    Type type() const override { return QPaintEngine::User; }
    std::set<QString> Texts;
};

class TTextRecordingDevice final : public QPaintDevice {
public:
    explicit TTextRecordingDevice(QSize ASize) : FSize(ASize) {}
    QPaintEngine* paintEngine() const override { return &FEngine; }
    std::set<QString>& Texts() const { return FEngine.Texts; }

protected:
    int metric(PaintDeviceMetric AMetric) const override
    {
        switch (AMetric) {
        case PdmWidth: return FSize.width();
        case PdmHeight: return FSize.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize FSize;
    mutable TTextRecordingEngine FEngine;
};

}
