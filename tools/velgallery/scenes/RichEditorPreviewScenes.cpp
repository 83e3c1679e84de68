// The document preview over a markup memo: its text blocks measured and laid out with the
// preview's own tokens and text layouts on one page (a simple stand-in for the page
// layout), with the run under the caret drawn in the selection colour.

#include "../GalleryScene.h"

#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Preview/DocumentPreview.h"

#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QWidget>

#include <memory>

namespace {

using velRichEditor::TVelDocumentPreview;
using velRichEditor::TVelRichBlockKind;

// Lays the text blocks, rules and tables of the document out on one page.
void LayOutPreviewGalleryPage(TVelDocumentPreview& APreview, const velRichEditor::TVelRichDocument& ADocument, bool ADark) {
  APreview.ClearPages();
  const double content = 520;
  APreview.SetRenderContentWidth(content);
  QGraphicsScene& scene = *APreview.scene();
  auto* page = scene.addRect(0, 0, content + 80, 100, QPen(QColor(0xC8, 0xCC, 0xD4)), QBrush(Qt::white));
  page->setPos(16, 36);
  velRichEditor::SetPreviewItemTag(page, QStringLiteral("page|0"));
  auto* title = scene.addSimpleText(APreview.DocumentTitle());
  title->setPos(16, 10);
  title->setBrush(ADark ? QColor(0xC8, 0xCC, 0xD4) : QColor(0x55, 0x5B, 0x66));
  double y = 40;
  const auto& blocks = ADocument.Blocks();
  for (int i = 0; i < static_cast<int>(blocks.size()); ++i) {
    const velRichEditor::TVelRichBlock& block = *blocks[static_cast<size_t>(i)];
    float size = 15;
    QString prefix;
    double indent = 0;
    velRichEditor::TPreviewFontStyles style = 0;
    switch (block.Kind()) {
      case TVelRichBlockKind::vrbkHeading:
        size = 22.0f - 3.0f * static_cast<float>(block.Level() - 1);
        style = velRichEditor::pfsBold;
        break;
      case TVelRichBlockKind::vrbkBulletItem:
        prefix = QStringLiteral("\u2022 ");
        break;
      case TVelRichBlockKind::vrbkNumberItem:
        prefix = QString::number(block.Number()) + QStringLiteral(". ");
        break;
      case TVelRichBlockKind::vrbkQuote:
        indent = 18;
        style = velRichEditor::pfsItalic;
        break;
      default:
        break;
    }
    const double height = APreview.MeasureBlockHeight(i, block, prefix);
    if (block.Kind() == TVelRichBlockKind::vrbkHorizontalRule) {
      auto* rule = new QGraphicsLineItem(40, y + 10, 40 + content, y + 10, page);
      rule->setPen(QPen(QColor(0xB0, 0xB4, 0xBC)));
    } else if (block.Kind() == TVelRichBlockKind::vrbkTable) {
      const std::vector<double> widths = APreview.TableColumnWidths(block);
      double tableWidth = 0;
      for (double width : widths) tableWidth += width;
      auto* host = new QGraphicsRectItem(0, 0, tableWidth, block.Rows().size() * 34.0, page);
      host->setPos(40 + APreview.BlockLeft(block, tableWidth), y + 4);
      host->setPen(QPen(QColor(0x9A, 0xA0, 0xAA)));
      velRichEditor::SetPreviewItemTag(host, QStringLiteral("16|") + QString::number(i));
      for (size_t row = 0; row < block.Rows().size(); ++row) {
        double x = 0;
        for (int column = 0; column < block.Rows()[row].size() && column < static_cast<int>(widths.size()); ++column) {
          auto* cell = new QGraphicsRectItem(x, row * 34.0, widths[static_cast<size_t>(column)], 34, host);
          cell->setPen(QPen(QColor(0xC8, 0xCC, 0xD4)));
          if (row == 0) cell->setBrush(QColor(0xF1, 0xF3, 0xF6));
          auto* text = new QGraphicsSimpleTextItem(block.Rows()[row][column], cell);
          text->setFont(TVelDocumentPreview::CreateRunFont(14, row == 0 ? velRichEditor::pfsBold : 0, APreview.BodyFontFamily()));
          text->setPos(x + 8, row * 34.0 + 8);
          x += widths[static_cast<size_t>(column)];
        }
      }
    } else if (block.Kind() != TVelRichBlockKind::vrbkImage) {
      std::vector<velRichEditor::TPreviewLayoutToken> tokens;
      const QString plain = APreview.BuildBlockTokens(i, block, size, prefix, indent, style, Qt::black, tokens);
      std::vector<QFont> fonts;
      auto layout = APreview.BuildTextLayout(plain, tokens, size, indent, style, Qt::black, block.Alignment(), fonts);
      auto* paint = new velRichEditor::TPreviewTextPaintBox(page);
      paint->setPos(40 + indent, y + 4);
      paint->SetLayout(std::move(layout), std::move(fonts));
      if (block.Kind() == TVelRichBlockKind::vrbkQuote) {
        auto* bar = new QGraphicsRectItem(40, y + 4, 3, height - 8, page);
        bar->setPen(Qt::NoPen);
        bar->setBrush(QColor(0xB0, 0xB4, 0xBC));
      }
    }
    y += height;
  }
  page->setRect(0, 0, content + 80, y + 40);
  APreview.SetPageCount(1);
  scene.setSceneRect(0, 0, content + 112, y + 120);
}

const GalleryScenes::Registration richEditorPreview("richeditor.preview",
    "document preview 660 x 520 over a markup memo: heading, marks, a bullet list, a pipe table and a quote on one "
    "page; the caret in \"Raum buchen\"",
    [](const GalleryScenes::TSceneOptions& AOptions) -> std::unique_ptr<QWidget> {
      struct TPreviewGalleryWidget : TVelDocumentPreview {
        velRichEditor::TVelMemo Memo;
      };
      auto preview = std::make_unique<TPreviewGalleryWidget>();
      preview->resize(AOptions.Width > 0 ? AOptions.Width : 660, AOptions.Height > 0 ? AOptions.Height : 520);
      preview->setBackgroundBrush(AOptions.Dark ? QColor(0x2B, 0x2D, 0x31) : QColor(0xE8, 0xEA, 0xEE));
      preview->Memo.AssignText(QStringLiteral(
          "# Wochenplan\r\n"
          "Die **Besprechung** ist am *Freitag* um 10 Uhr.\r\n"
          "- Agenda versenden\r\n"
          "- Raum buchen\r\n"
          "---\r\n"
          "| Tag | Raum | Zeit |\r\n"
          "| --- | :---: | ---: |\r\n"
          "| Mo | A 1.02 | 09:00 |\r\n"
          "| Fr | B 2.10 | 10:00 |\r\n"
          "> Bitte bis Donnerstag antworten."));
      const int caret = static_cast<int>(preview->Memo.Text().indexOf(QStringLiteral("Raum buchen"))) + 4;
      preview->Memo.SetSelection(caret, 0);
      preview->SetLayoutBuilder([dark = AOptions.Dark](TVelDocumentPreview& APreview, const velRichEditor::TVelRichDocument& ADocument) {
        LayOutPreviewGalleryPage(APreview, ADocument, dark);
      });
      preview->SetEditor(&preview->Memo);
      preview->DoEnter();
      preview->RefreshPreview();
      return preview;
    });

}
