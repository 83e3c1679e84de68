#include "UI/Mail/ReadingPaneViewport.h"

#include "HtmlViewer/Viewport/ScenePainting.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>

namespace Velmora::UI {

namespace {

// Paints the viewport's scene onto its canvas (the canvas itself fills the background).
class TScenePaintFilter final : public QObject {
public:
    TScenePaintFilter(HtmlViewer::THtmlViewerViewport* AViewport, QObject* AParent)
        : QObject(AParent)
        , FViewport(AViewport)
    {
    }

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override
    {
        if (AEvent->type() != QEvent::Paint || AObject != FViewport->Canvas())
            return false;
        auto* canvas = FViewport->Canvas();
        const QRect area = static_cast<QPaintEvent*>(AEvent)->rect();
        QPainter painter(canvas);
        painter.fillRect(area, QColor::fromRgba(FViewport->FDocumentBackgroundColor));
        if (!FViewport->FHtml.empty()) {
            std::unique_ptr<HtmlViewer::IHtmlCanvas> target = HtmlViewer::CreatePainterCanvas(&painter);
            const HtmlViewer::TRectF clip { static_cast<float>(area.left()), static_cast<float>(area.top()),
                static_cast<float>(area.left() + area.width()), static_cast<float>(area.top() + area.height()) };
            HtmlViewer::PaintLayersToCanvas(*FViewport, *target, clip, HtmlViewer::TPointF { 0, 0 });
        }
        return true;
    }

private:
    HtmlViewer::THtmlViewerViewport* FViewport;
};

}

TViewportReadingPaneBody::TViewportReadingPaneBody(QWidget* AParent)
    : FViewport(new HtmlViewer::THtmlViewerViewport(AParent))
{
    FViewport->setObjectName(QStringLiteral("HtmlViewer"));
    FViewport->EnsureCanvas();
    FViewport->Canvas()->installEventFilter(new TScenePaintFilter(FViewport, FViewport));
}

TViewportReadingPaneBody::~TViewportReadingPaneBody() = default;

QWidget* TViewportReadingPaneBody::Widget() const { return FViewport; }

void TViewportReadingPaneBody::ShowPreparedHtml(const HtmlViewer::THtmlPreparedDocument& ADocument)
{
    FViewport->FShowDocumentSkeleton = false;
    FViewport->FSkeletonImagePlaceholderCount = 0;
    FViewport->LoadPreparedHtml(ADocument.PreparedHtml, ADocument.Blocks);
    FViewport->RepaintCanvas();
}

void TViewportReadingPaneBody::ShowLoadingSkeleton(int32_t AImagePlaceholders)
{
    FViewport->LoadPreparedHtml({}, {});
    FViewport->FShowDocumentSkeleton = true;
    FViewport->FSkeletonImagePlaceholderCount = AImagePlaceholders;
    FViewport->RepaintCanvas();
}

void TViewportReadingPaneBody::ShowLoadingText(const std::string& AText)
{
    FViewport->FShowDocumentSkeleton = false;
    FViewport->LoadPreparedHtml({}, {});
    FViewport->FLoadingText = AText;
    FViewport->RepaintCanvas();
}

void TViewportReadingPaneBody::Clear()
{
    FViewport->FShowDocumentSkeleton = false;
    FViewport->LoadPreparedHtml({}, {});
    FViewport->RepaintCanvas();
}

void TViewportReadingPaneBody::SetBodyVisible(bool AVisible) { FViewport->setVisible(AVisible); }

bool TViewportReadingPaneBody::RemoteImagesAllowed() const { return FViewport->FAllowRemoteImages; }

void TViewportReadingPaneBody::SetRemoteImagesAllowed(bool AAllowed) { FViewport->FAllowRemoteImages = AAllowed; }

void TViewportReadingPaneBody::CancelRemoteImageLoads() { FViewport->CancelImageWork(); }

float TViewportReadingPaneBody::ViewportWidth() const { return static_cast<float>(FViewport->width()); }

}
