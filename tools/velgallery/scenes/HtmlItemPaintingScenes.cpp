// The HTML viewer's item painters on one sheet: the image placeholders (blocked with and
// without alt text, loading, a local image not yet loaded), a loaded image in its frame
// with a caption band, a container whose radius of 100 is cut to 10 on a 40 x 20 box, a
// rule, a table whose lower rows lie outside the visible area and are culled, and a small
// laid-out document (text, a nested container) painted through the same painters.

#include "../GalleryScene.h"

#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Viewport/ItemPainting.h"
#include "HtmlViewer/Viewport/ScenePainting.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

using namespace HtmlViewer;

namespace {

THtmlPaintItem ImageItem(const std::string& AKey, TRectF ARect, const std::string& AAlt = {})
{
    THtmlPaintItem item;
    item.Kind = mpiImage;
    item.ImageKey = AKey;
    item.ImageAlt = AAlt;
    item.Rect = ARect;
    item.FontColor = 0xFF24292F;
    item.FontSize = 13;
    return item;
}

struct TLabel {
    std::string Text;
    float X;
    float Y;
};

class TItemPaintingSheet : public QWidget {
public:
    explicit TItemPaintingSheet(bool ADark)
        : FDark(ADark)
        , FBlocked(std::make_unique<THtmlViewerViewport>())
        , FAllowed(std::make_unique<THtmlViewerViewport>())
    {
        FAllowed->FAllowRemoteImages = true;
        FAllowed->FCaptureSnapshotMode = true; // paints the loading state, queues nothing
        FBlocked->FCaptureSnapshotMode = true;
        // The viewports are not on screen: the whole sheet counts as visible.
        for (THtmlViewerViewport* viewport : { FBlocked.get(), FAllowed.get() }) {
            viewport->FHasPaintVisibleRectOverride = true;
            viewport->FPaintVisibleRectOverride = { 0, 0, 1020, 620 };
        }
        // A cached bitmap: a blue-to-green gradient with a diagonal.
        THtmlBitmap swatch = THtmlBitmap::Create(160, 90);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 160; ++x)
                swatch.SetPixel(x, y, (std::abs(x * 90 - y * 160) < 160 ? 0xFFFFFFFFu : 0xFF000000u)
                        | static_cast<TAlphaColor>((x * 255 / 159) << 8) | static_cast<TAlphaColor>(255 - y * 2));
        AdmitImageBitmap("gallery:swatch", swatch, { 160, 90 }, true);

        // Row 1: the placeholders.
        FBlockedItems.push_back(ImageItem("https://news.example/hero.png", { 20, 40, 240, 110 }));
        FBlockedItems.push_back(ImageItem("https://news.example/logo.png", { 260, 40, 480, 110 }, "Firmenlogo"));
        FAllowedItems.push_back(ImageItem("https://news.example/hero.png", { 500, 40, 720, 110 }));
        FAllowedItems.push_back(ImageItem("cid:part1@mail", { 740, 40, 820, 110 }));
        FAllowedItems.push_back(ImageItem("cid:part2@mail", { 840, 40, 1000, 110 }, "Anhang"));
        FLabels.push_back({ "blocked", 20, 116 });
        FLabels.push_back({ "blocked, alt text", 260, 116 });
        FLabels.push_back({ "loading (remote allowed)", 500, 116 });
        FLabels.push_back({ "local, no alt", 740, 116 });
        FLabels.push_back({ "local, alt", 840, 116 });

        // Row 2: a framed image with a caption, a container with radius 100, a rule.
        THtmlPaintItem framed = ImageItem("gallery:swatch", { 20, 170, 260, 330 });
        framed.MutableEffects().ObjectFit = mofContain;
        framed.FillColor = 0xFFF3F4F6;
        framed.StrokeColor = 0xFF9CA3AF;
        framed.StrokeThickness = 1;
        framed.ImageCaption = "Abbildung 1: Bildunterschrift";
        FBlockedItems.push_back(framed);
        THtmlPaintItem pill;
        pill.Kind = mpiContainer;
        pill.Rect = { 300, 180, 340, 200 };
        pill.CornerRadius = 100;
        pill.FillColor = 0xFF2563EB;
        pill.StrokeColor = 0xFF1E3A8A;
        pill.StrokeThickness = 1;
        FBlockedItems.push_back(pill);
        FLabels.push_back({ "radius 100 on 40 x 20: 10", 300, 206 });
        THtmlPaintItem rule;
        rule.Kind = mpiRule;
        rule.Rect = { 300, 260, 560, 300 };
        rule.StrokeColor = 0xFFDC2626;
        FBlockedItems.push_back(rule);
        FLabels.push_back({ "rule: top edge only", 300, 266 });

        // Row 3: a table of eight rows; the visible area ends after the fourth, so the
        // lower rows and cells are culled.
        THtmlPaintItem table;
        table.Kind = mpiTableGroup;
        table.Rect = { 600, 170, 1000, 170 + 8 * 28 };
        table.FillColor = 0xFFE5E7EB;
        for (int row = 0; row < 8; ++row) {
            THtmlPaintTableRow chrome;
            chrome.BackgroundColor = row % 2 ? 0xFFDBEAFE : 0xFFFEF3C7;
            chrome.BorderColor = 0xFF6B7280;
            chrome.BorderWidth = 1;
            table.MutableTable().TableRows.push_back(chrome);
            const float top = 170 + row * 28.0f;
            table.MutableTable().TableRowRects.push_back({ 600, top + 2, 1000, top + 26 });
        }
        FTable = table;
        FLabels.push_back({ "table: visible area ends after row 4, rows 5-8 culled", 600, 170 + 8 * 28 + 6 });

        // Row 4: a container with a shadow, rounded border and nested HTML, vertically
        // centred in its content box.
        THtmlPaintItem card;
        card.Kind = mpiContainer;
        card.Rect = { 600, 440, 1000, 580 };
        card.CornerRadius = 10;
        card.HasShadow = true;
        card.FillColor = 0xFFECFDF5;
        card.StrokeColor = 0xFF10B981;
        card.StrokeThickness = 1;
        card.PaddingLeft = 12;
        card.PaddingTop = 12;
        card.PaddingRight = 12;
        card.PaddingBottom = 12;
        card.VerticalAlign = mvaMiddle;
        card.NestedVisualHeight = 44;
        card.NestedHtml = "<body style=\"margin:0;font-family:sans-serif\"><p style=\"margin:0\"><b>Nested HTML</b> "
                          "painted by the same painters</p><hr></body>";
        FBlockedItems.push_back(card);
        FLabels.push_back({ "container: shadow, radius 10, nested HTML centred", 600, 586 });

        // Row 4: a laid-out document through the viewport's own scene build.
        FDocument = std::make_unique<THtmlViewerViewport>();
        FDocument->FCaptureSnapshotMode = true;
        FDocument->resize(504, 300);
        const std::string html = "<body style=\"margin:0;font-family:sans-serif\">"
                                 "<h3 style=\"margin:0 0 6px 0\">Newsletter</h3>"
                                 "<p style=\"margin:0 0 8px 0\">Text runs painted by the text painter, "
                                 "<b>bold</b> and <a href=\"https://example.org\">a link</a>.</p>"
                                 "<img src=\"https://news.example/inline.png\" alt=\"Bild\" width=\"120\" height=\"30\">"
                                 "<hr></body>";
        const auto blocks = BuildHtmlLayoutCached(html, 480);
        FDocument->LoadPreparedHtml(html, *blocks);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), FDark ? QColor(0xF9, 0xFA, 0xFB) : QColor(Qt::white));
        const auto canvas = CreatePainterCanvas(&painter);
        for (const THtmlPaintItem& item : FBlockedItems)
            PaintItemByKind(*FBlocked, *canvas, item);
        for (const THtmlPaintItem& item : FAllowedItems)
            PaintItemByKind(*FAllowed, *canvas, item);
        FBlocked->FPaintVisibleRectOverride = { 0, 0, 1020, 170 + 4 * 28 };
        PaintItemByKind(*FBlocked, *canvas, FTable);
        FBlocked->FPaintVisibleRectOverride = { 0, 0, 1020, 620 };
        canvas->SetFont(12, 0, "DejaVu Sans");
        canvas->SetFillColor(0xFF4B5563);
        for (const TLabel& label : FLabels)
            canvas->FillText({ label.X, label.Y, label.X + 260, label.Y + 16 }, label.Text, hctaLeading, hctaLeading,
                mtdLtr, 1);
        for (const THtmlPaintItem& item : FDocument->FItems)
            PaintSceneItem(*FDocument, *canvas, item, { 20, 440 });
    }

private:
    bool FDark;
    std::unique_ptr<THtmlViewerViewport> FBlocked;
    std::unique_ptr<THtmlViewerViewport> FAllowed;
    std::unique_ptr<THtmlViewerViewport> FDocument;
    std::vector<THtmlPaintItem> FBlockedItems;
    std::vector<THtmlPaintItem> FAllowedItems;
    THtmlPaintItem FTable;
    std::vector<TLabel> FLabels;
};

GalleryScenes::Registration itemPainting("htmlviewer.item-painting",
    "HTML viewer item painters: image placeholders, framed image with caption, radius clamp, rule, table culling, a document",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
        auto sheet = std::make_unique<TItemPaintingSheet>(AOptions.Dark);
        sheet->resize(1020, 620);
        return sheet;
    });

}
