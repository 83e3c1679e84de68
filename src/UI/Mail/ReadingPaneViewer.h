/*
 * Declares the pane body that wraps a viewer control and implements the interface through which
 * the controller drives it.
 */
#pragma once

// The reading pane's body over the HTML viewer control (THtmlViewer): the one place where
// the pane meets the viewer.

#include "UI/Mail/ReadingPaneController.h"

class QWidget;

namespace HtmlViewer {
// Declared only, so including this header does not pull in the viewer's own headers; code that
// uses the result of Viewer() must include them itself.
class THtmlViewer;
}

namespace Velmora::UI {

class TViewerReadingPaneBody final : public IReadingPaneBodyView {
public:
    explicit TViewerReadingPaneBody(QWidget* AParent);
    ~TViewerReadingPaneBody() override;

    QWidget* Widget() const;
    HtmlViewer::THtmlViewer* Viewer() const { return FViewer; }

    void ShowPreparedHtml(const HtmlViewer::THtmlPreparedDocument& ADocument) override;
    void ShowLoadingSkeleton(int32_t AImagePlaceholders) override;
    void ShowLoadingText(const std::string& AText) override;
    void Clear() override;
    void SetBodyVisible(bool AVisible) override;
    bool RemoteImagesAllowed() const override;
    void SetRemoteImagesAllowed(bool AAllowed) override;
    void CancelRemoteImageLoads() override;
    float ViewportWidth() const override;
    void LoadRemoteImages() override;

private:
    // Set once in the constructor and used without a null check; this class never deletes it.
    HtmlViewer::THtmlViewer* FViewer;
};

}
