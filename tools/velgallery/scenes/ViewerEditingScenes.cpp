// The HTML viewer in editable mode: text typed at the end of a paragraph shown through the
// incremental replacement, a paragraph split by Enter, and an inline image selected with
// its frame and handles while a resize drag shows the larger preview.

#include "../GalleryScene.h"

#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include <QWidget>

#include <memory>

namespace {

using namespace HtmlViewer;

const char* const ImageUrl = "https://gallery.example/logo.png";

const GalleryScenes::Registration editing("viewer.editing",
    "editable viewer 600 x 300: \", world\" typed after \"Hello\", Enter after \"First part.\", an inline image "
    "selected while its bottom-right handle is dragged",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto viewer = std::make_unique<THtmlViewerViewport>();
        viewer->resize(AOptions.Width > 0 ? AOptions.Width : 600, AOptions.Height > 0 ? AOptions.Height : 300);
        viewer->SetEditable(true);
        viewer->FAllowRemoteImages = true;
        THtmlBitmap logo = THtmlBitmap::Create(100, 50);
        logo.Fill(0xFF2E7D4F);
        AdmitImageBitmap(ImageUrl, logo, { 100, 50 }, true);
        const std::string html = std::string("<html><body><p>Hello</p><p>First part.</p>")
            + "<p>Logo <img src=\"" + ImageUrl + "\" width=\"100\" height=\"50\"> and the text after the image.</p>"
            + "<p>Last paragraph.</p></body></html>";
        viewer->LoadPreparedHtml(html, BuildHtmlLayout(html, viewer->GetDocumentViewportWidth()));
        // Typing after "Hello".
        const uint64_t hello = viewer->FBlocks.at(0).Runs.at(0).SourceNodeId;
        TryApplyEditableTextReplacement(*viewer, { hello, 5, hello, 5 }, ", world", {}, false);
        // Enter after "First part.": the editor's fragment of the two paragraphs.
        const uint64_t first = viewer->FBlocks.at(1).Runs.at(0).SourceNodeId;
        SetEditingSelectionSourceRange(*viewer, { first, 11, first, 11 });
        TryApplyEditableStructuralFragment(*viewer, { first, 11, first, 11 }, { 9001, 0, 9001, 0 }, {},
            "<html><body><p><!--velmora-layout-text-source-id=" + std::to_string(first)
                + "-->First part.</p><p><!--velmora-layout-text-source-id=9001-->Second part after Enter.</p>"
                  "</body></html>");
        // The image selected as text, its bottom-right handle dragged by 30 x 15.
        EnsureEditingSelectionTokens(*viewer);
        for (size_t i = 0; i < viewer->FSelectionTokens.size(); ++i) {
            if (!viewer->FSelectionTokens[i].IsImage)
                continue;
            const int32_t index = static_cast<int32_t>(i);
            viewer->FSelection = { { index, 0 }, { index, 1 } };
            const TRectF box = viewer->FSelectionTokens[i].Rect;
            if (TryBeginImageResize(*viewer, { box.Right, box.Bottom }))
                UpdateImageResize(*viewer, { box.Right + 30, box.Bottom + 15 });
            break;
        }
        return viewer;
    });

}
