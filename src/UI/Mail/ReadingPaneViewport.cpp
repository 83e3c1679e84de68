/*
 * Drives a bare viewer viewport as the reading pane's body. The viewport is in one of several
 * states, document, skeleton, loading text or empty, and each show method sets that state through
 * the viewport's public fields and then repaints the canvas.
 */
#include "UI/Mail/ReadingPaneViewport.h"

#include "HtmlViewer/Viewport/ViewerViewport.h"

namespace Velmora::UI {

TViewportReadingPaneBody::TViewportReadingPaneBody(QWidget* AParent)
    : FViewport(new HtmlViewer::THtmlViewerViewport(AParent))
{
    FViewport->setObjectName(QStringLiteral("HtmlViewer"));
    FViewport->EnsureCanvas();
}

TViewportReadingPaneBody::~TViewportReadingPaneBody() = default;

QWidget* TViewportReadingPaneBody::Widget() const { return FViewport; }

void TViewportReadingPaneBody::ShowPreparedHtml(const HtmlViewer::THtmlPreparedDocument& ADocument)
{
    // The skeleton state goes first, so placeholders from the loading phase do not stay over the
    // document.
    FViewport->FShowDocumentSkeleton = false;
    FViewport->FSkeletonImagePlaceholderCount = 0;
    FViewport->LoadPreparedHtml(ADocument.PreparedHtml, ADocument.Blocks);
    FViewport->RepaintCanvas();
}

void TViewportReadingPaneBody::ShowLoadingSkeleton(int32_t AImagePlaceholders)
{
    // Loading an empty document drops the previous message, so its text cannot show behind the
    // skeleton.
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
    // The fields are plain data and trigger nothing when written, so the repaint is requested
    // here.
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

// Only the flag changes; no load or repaint starts here.
void TViewportReadingPaneBody::SetRemoteImagesAllowed(bool AAllowed) { FViewport->FAllowRemoteImages = AAllowed; }

void TViewportReadingPaneBody::CancelRemoteImageLoads() { FViewport->CancelImageWork(); }

// The widget's width in whole pixels, turned into a float for the interface.
float TViewportReadingPaneBody::ViewportWidth() const { return static_cast<float>(FViewport->width()); }

}
