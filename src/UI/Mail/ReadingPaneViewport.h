#pragma once

// The reading pane's body over the viewer viewport (THtmlViewerViewport): the one place
// where the pane meets the viewer, so that a fuller viewer control can take its place
// behind the same interface.

#include "UI/Mail/ReadingPaneController.h"

class QWidget;

namespace HtmlViewer {
class THtmlViewerViewport;
}

namespace Velmora::UI {

class TViewportReadingPaneBody final : public IReadingPaneBodyView {
public:
    explicit TViewportReadingPaneBody(QWidget* AParent);
    ~TViewportReadingPaneBody() override;

    QWidget* Widget() const;
    HtmlViewer::THtmlViewerViewport* Viewport() const { return FViewport; }

    void ShowPreparedHtml(const HtmlViewer::THtmlPreparedDocument& ADocument) override;
    void ShowLoadingSkeleton(int32_t AImagePlaceholders) override;
    void ShowLoadingText(const std::string& AText) override;
    void Clear() override;
    void SetBodyVisible(bool AVisible) override;
    bool RemoteImagesAllowed() const override;
    void SetRemoteImagesAllowed(bool AAllowed) override;
    void CancelRemoteImageLoads() override;
    float ViewportWidth() const override;

private:
    HtmlViewer::THtmlViewerViewport* FViewport;
};

}
