/*
 * Carries the reading pane's body calls over to one HTML viewer widget, which is created in the
 * constructor and serves every later call. No state is kept here besides the pointer to it, so
 * what is shown and whether remote images may load is always the viewer's own answer.
 */
#include "UI/Mail/ReadingPaneViewer.h"

#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

namespace Velmora::UI {

TViewerReadingPaneBody::TViewerReadingPaneBody(QWidget* AParent)
    : FViewer(new HtmlViewer::THtmlViewer(AParent))
{
    // The viewport-based body sets the same object name, so a lookup by name finds either one.
    FViewer->setObjectName(QStringLiteral("HtmlViewer"));
}

TViewerReadingPaneBody::~TViewerReadingPaneBody() = default;

QWidget* TViewerReadingPaneBody::Widget() const { return FViewer; }

void TViewerReadingPaneBody::ShowPreparedHtml(const HtmlViewer::THtmlPreparedDocument& ADocument)
{
    // The source HTML and preload hints go along with the prepared text and its blocks.
    FViewer->LoadPreparedHtml(ADocument.PreparedHtml, ADocument.Blocks, ADocument.PreloadHints, ADocument.SourceHtml);
}

void TViewerReadingPaneBody::ShowLoadingSkeleton(int32_t AImagePlaceholders)
{
    FViewer->ShowDocumentSkeleton(AImagePlaceholders);
}

void TViewerReadingPaneBody::ShowLoadingText(const std::string& AText) { FViewer->ShowLoading(AText); }

void TViewerReadingPaneBody::Clear() { FViewer->Clear(); }

void TViewerReadingPaneBody::SetBodyVisible(bool AVisible) { FViewer->setVisible(AVisible); }

bool TViewerReadingPaneBody::RemoteImagesAllowed() const { return FViewer->AllowRemoteImages(); }

void TViewerReadingPaneBody::SetRemoteImagesAllowed(bool AAllowed) { FViewer->SetAllowRemoteImages(AAllowed); }

void TViewerReadingPaneBody::CancelRemoteImageLoads() { FViewer->CancelRemoteImagesLoad(); }

void TViewerReadingPaneBody::LoadRemoteImages() { FViewer->LoadRemoteImages(); }

// Asks the inner viewport for its document width, which need not equal the width of the whole
// control.
float TViewerReadingPaneBody::ViewportWidth() const { return FViewer->Viewport()->GetDocumentViewportWidth(); }

}
