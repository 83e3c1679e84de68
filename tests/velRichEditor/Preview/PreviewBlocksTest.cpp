// The items of single blocks: text block heights with line spacing, empty paragraphs,
// quotes, lists that ignore indent and level, line targets and the caret; image sizes
// and placeholder texts (missing, unsafe and remote sources); table cells.

#include "PreviewTestSupport.h"

#include "velRichEditor/Preview/DocumentPreview.h"

#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using velRichEditor::PreviewItemTag;
using velRichEditor::TPreviewRunHitZone;
using velRichEditor::TPreviewTextBlockHitZone;
using velRichEditor::TPreviewTextPaintBox;
using velRichEditor::TVelDocumentPreview;
using velRichEditor::TVelRichBlockKind;
using velRichEditor::TVelRichDocument;

// Starts Qt before the fixture's view is made.
struct TPreviewBlocksApplication {
  TPreviewBlocksApplication() { PreviewTest::EnsurePreviewApplication(); }
};

// Base classes are constructed before data members, so the second base has Qt running by the time
// the Preview member is built. Starting Qt in SetUp would be too late here, because a Qt widget
// needs the application object to exist before its own constructor runs.
class PreviewBlocks : public ::testing::Test, private TPreviewBlocksApplication {
protected:
  // A wide page of 600 with margins of 20: the content column is 560.
  void Show(TVelRichDocument& ADocument) {
    // This is a reference into the document, so the numbers are written straight to its layout.
    // They are set before SetDocument, because handing the same document over a second time does
    // not refresh the view.
    auto& layout = ADocument.PageLayout();
    layout.PageWidth = 600;
    layout.PageHeight = 2000;
    layout.MarginLeft = layout.MarginTop = layout.MarginRight = layout.MarginBottom = 20;
    Preview.resize(900, 600);
    Preview.UsePageLayout();
    Preview.SetDocument(&ADocument);
  }

  // Ascending order lists the bottom item first, so the tests can index the result in block order.
  // The pointers belong to the scene; they are not to be deleted, nor kept across a refresh that
  // rebuilds it.
  template <typename T>
  std::vector<T*> ItemsOf() {
    std::vector<T*> found;
    for (QGraphicsItem* item : Preview.scene()->items(Qt::AscendingOrder))
      if (auto* typed = dynamic_cast<T*>(item)) found.push_back(typed);
    return found;
  }

  // The tag has to match as a whole. The tests use tags made of a kind number and a block index,
  // as in 2|0, and table cells add row and column, as in 3|0|1|2.
  std::vector<QGraphicsItem*> Tagged(const QString& ATag) {
    std::vector<QGraphicsItem*> found;
    for (QGraphicsItem* item : Preview.scene()->items(Qt::AscendingOrder))
      if (PreviewItemTag(item) == ATag) found.push_back(item);
    return found;
  }

  // The block layout of a text block: the parent of its hit zone or paint box.
  QGraphicsRectItem* TextBlockLayout(int AOrdinal) {
    // AOrdinal counts painted text blocks, not document blocks: an empty paragraph has no box, so
    // with one before it the block at index 4 is ordinal 3. An ordinal past the end makes at()
    // throw, and the cast relies on the parent being a rectangle item.
    const auto boxes = ItemsOf<TPreviewTextPaintBox>();
    return static_cast<QGraphicsRectItem*>(boxes.at(static_cast<std::size_t>(AOrdinal))->parentItem());
  }

  std::vector<QString> LabelTexts(const QString& ATag) {
    std::vector<QString> texts;
    for (QGraphicsItem* item : Tagged(ATag))
      if (auto* label = dynamic_cast<QGraphicsTextItem*>(item)) texts.push_back(label->toPlainText());
    return texts;
  }

  TVelDocumentPreview Preview;
};

TEST_F(PreviewBlocks, LineSpacingEmptyParagraphsQuotesAndLists) {
  TVelRichDocument document;
  document.AddBlock(TVelRichBlockKind::vrbkParagraph, QStringLiteral("Einfach"), 0);
  document.AddBlock(TVelRichBlockKind::vrbkParagraph, QStringLiteral("Halb"), 0).SetLineSpacing(0.5f);
  document.AddBlock(TVelRichBlockKind::vrbkParagraph, QStringLiteral("Weit"), 0).SetLineSpacing(1.5f);
  document.AddBlock(TVelRichBlockKind::vrbkParagraph, QString(), 0);
  document.AddBlock(TVelRichBlockKind::vrbkQuote, QStringLiteral("Zitat über mehrere Wörter"), 0);
  // Both a level of 3 and an indent of 40 are given, so the x of 0 expected at the end shows that
  // neither of them shifts the item.
  auto& bullet = document.AddBlock(TVelRichBlockKind::vrbkBulletItem, QStringLiteral("Punkt"), 3);
  bullet.SetIndent(40);
  Show(document);

  const auto boxes = ItemsOf<TPreviewTextPaintBox>();
  ASSERT_EQ(boxes.size(), 5u);  // the empty paragraph has none
  // The height of one line depends on the installed font, so it is measured and the other blocks
  // are compared with it. A spacing of 0.5 gives the same height as 1, while 1.5 stretches the
  // block.
  const double single = TextBlockLayout(0)->rect().height();
  EXPECT_DOUBLE_EQ(TextBlockLayout(1)->rect().height(), single);
  EXPECT_NEAR(TextBlockLayout(2)->rect().height(), 1.5 * single, 0.01);
  // The empty paragraph: max(12, 1.2 x 15) = 18 high plus 8, with no hit zone.
  const double emptyTop = TextBlockLayout(2)->y() + TextBlockLayout(2)->rect().height() + 8;
  EXPECT_NEAR(TextBlockLayout(3)->y() - emptyTop, 18 + 8, 0.01);
  EXPECT_EQ(ItemsOf<TPreviewTextBlockHitZone>().size(), 5u);

  // The quote: a 6 x 64 bar at the left, italic text from x 18.
  QGraphicsRectItem* quote = TextBlockLayout(3);
  EXPECT_DOUBLE_EQ(quote->x(), 18);
  // Without this flag the test would pass with no bar at all, since the expectations in the loop
  // run only for a rectangle of the bar's colour. The bar is a sibling of the quote's layout, not
  // its child, hence the way through the parent.
  bool barFound = false;
  for (QGraphicsItem* sibling : quote->parentItem()->childItems()) {
    auto* rect = dynamic_cast<QGraphicsRectItem*>(sibling);
    if (rect != nullptr && rect->brush().color() == QColor(0xFFD0D7E2)) {
      barFound = true;
      EXPECT_EQ(rect->rect().size(), QSizeF(6, 64));
      EXPECT_DOUBLE_EQ(rect->x(), 0);
      EXPECT_DOUBLE_EQ(rect->y(), quote->y());
    }
  }
  EXPECT_TRUE(barFound);
  for (TPreviewRunHitZone* zone : ItemsOf<TPreviewRunHitZone>())
    if (zone->parentItem() == quote) { EXPECT_TRUE(zone->FontStyle & velRichEditor::pfsItalic); }

  // Indent and level do not move a list item; only its prefix shows.
  EXPECT_DOUBLE_EQ(TextBlockLayout(4)->x(), 0);
  EXPECT_EQ(boxes[4]->Layout()->text(), QStringLiteral("- Punkt"));
}

TEST_F(PreviewBlocks, TokensOnOneLineShareATargetAndTheCaretSitsAtTokenEdges) {
  TVelRichDocument document;
  document.AddBlock(TVelRichBlockKind::vrbkParagraph, QStringLiteral("Hallo Welt"), 0);
  Show(document);
  // The offsets are taken relative to the word found in the surface text. "Hallo " is 6 characters
  // and "Welt" 4, so with the word at 6 the single line target must run from 0 to 10, across both
  // tokens.
  const int welt = static_cast<int>(Preview.SurfaceText().indexOf(QStringLiteral("Welt")));
  ASSERT_GE(welt, 0);
  const auto zones = ItemsOf<TPreviewTextBlockHitZone>();
  ASSERT_EQ(zones.size(), 1u);
  ASSERT_EQ(zones.front()->LineTargets.size(), 1u);
  EXPECT_EQ(zones.front()->LineTargets.front().StartPos, welt - 6);
  EXPECT_EQ(zones.front()->LineTargets.front().EndPos, welt + 4);

  TPreviewRunHitZone* weltZone = nullptr;
  for (TPreviewRunHitZone* zone : ItemsOf<TPreviewRunHitZone>())
    if (zone->TokenText == QStringLiteral("Welt")) weltZone = zone;
  ASSERT_NE(weltZone, nullptr);
  // The edges are copied as numbers before caretX refreshes the view, so nothing below depends on
  // this zone item surviving. Taking 2 off the zone's width keeps the right bound within the
  // token.
  const double weltLeft = weltZone->x();
  const double weltRight = weltZone->x() + weltZone->rect().width() - 2;

  // Finds the caret by its fill colour after a refresh at the given offset. The result is in the
  // coordinates of the caret's parent, like the zone's x. With no caret the result is -1, which
  // fails the comparisons below because "Welt" starts well to the right of 0.
  auto caretX = [&](int AOffset) {
    Preview.DoEnter();
    Preview.SetSurfaceSelection(AOffset, 0, false);
    Preview.RefreshPreview(false);
    for (QGraphicsItem* item : Preview.scene()->items())
      if (auto* rect = dynamic_cast<QGraphicsRectItem*>(item); rect && rect->brush().color() == QColor(0xFF0F172A))
        return rect->x();
    return -1.0;
  };
  EXPECT_NEAR(caretX(welt), weltLeft, 0.01);
  // Two characters into the token the caret must stand more than 1 away from both edges, so it
  // cannot have been snapped to the start or end of the token.
  const double middle = caretX(welt + 2);
  EXPECT_GT(middle, weltLeft + 1);
  EXPECT_LT(middle, weltRight - 1);
}

TEST_F(PreviewBlocks, ImageSizesAndPlaceholders) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString picture = dir.filePath(QStringLiteral("bild.png"));
  QImage(40, 30, QImage::Format_RGB32).save(picture);
  // Opening a named pipe for reading normally blocks until someone writes to it, so a preview that
  // tried to load this one could hang the test.
  const QString fifo = dir.filePath(QStringLiteral("rohr"));
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  const QString huge = dir.filePath(QStringLiteral("gross.png"));
  {
    // The inner block closes the file before the preview looks at it. Resizing gives it a length
    // one byte above the limit without writing that much data.
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.resize(TVelDocumentPreview::kMaxLocalImageBytes + 1);
  }
  struct TCase {
    QString Reference;
    QString Description;
    bool Consent;
    double FrameHeight;
    QString Placeholder;  // empty: a picture is shown
    QString DescriptionShown;
  };
  // The source points back at the local machine, so the case with consent needs no outside host.
  // Blocked, the placeholder names the source; allowed, it says that the picture is loading.
  const QString remote = QStringLiteral("http://127.0.0.1:9/bild.png");
  const TCase cases[] = {
      {picture, QStringLiteral("Ein Bild"), false, 236, QString(), QStringLiteral("Ein Bild")},
      {QStringLiteral("/nonexistent/bild.png"), QStringLiteral("Fehlt"), false, 136,
          QStringLiteral("Bild: Fehlt\r\n/nonexistent/bild.png"), QStringLiteral("Fehlt")},
      {QStringLiteral("/dev/zero"), QString(), false, 136, QStringLiteral("Bild: \r\n/dev/zero"),
          QStringLiteral("Bildbeschreibung")},
      {fifo, QString(), false, 136, QStringLiteral("Bild: \r\n") + fifo, QStringLiteral("Bildbeschreibung")},
      {huge, QString(), false, 136, QStringLiteral("Bild: \r\n") + huge, QStringLiteral("Bildbeschreibung")},
      {remote, QStringLiteral("Logo"), false, 136, QStringLiteral("Bild: Logo\r\n") + remote, QStringLiteral("Logo")},
      {remote, QStringLiteral("Logo"), true, 136, QStringLiteral("Bild wird geladen: Logo"), QStringLiteral("Logo")},
  };
  for (const TCase& c : cases) {
    // The two remote cases share one reference, so the placeholder is added to tell them apart in
    // a failure message.
    SCOPED_TRACE((c.Reference + QStringLiteral(" ") + c.Placeholder).toStdString());
    TVelRichDocument document;
    document.AddImage(c.Description, c.Reference, 0, 0);
    // The document of this round may lie at the same address as the one before, and setting an
    // unchanged pointer does not refresh. Passing null in between makes the next call count as a
    // change.
    Preview.SetDocument(nullptr);
    Preview.SetRemoteImageConsent(c.Consent ? velRichEditor::vricAllowed : velRichEditor::vricBlocked);
    Show(document);
    QGraphicsRectItem* frame = nullptr;
    for (QGraphicsItem* item : Tagged(QStringLiteral("2|0")))
      if (auto* rect = dynamic_cast<QGraphicsRectItem*>(item)) frame = rect;
    ASSERT_NE(frame, nullptr);
    // No picture width: min(560 - 20, 620) = 540, framed by 8 on each side.
    EXPECT_DOUBLE_EQ(frame->rect().width(), 556);
    // The height also carries 8 above and below: 220 + 16 = 236 for a picture and 120 + 16 = 136
    // for a placeholder. The size label tested further down shows the inner size, so it reads 220
    // or 120.
    EXPECT_DOUBLE_EQ(frame->rect().height(), c.FrameHeight);
    // A label shows the placeholder's CR LF as one line break.
    std::vector<QString> labels = LabelTexts(QStringLiteral("2|0"));
    const QString placeholder = QString(c.Placeholder).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (c.Placeholder.isEmpty()) {
      EXPECT_EQ(labels, std::vector<QString>{c.DescriptionShown});
    } else {
      EXPECT_EQ(labels, (std::vector<QString>{placeholder, c.DescriptionShown}));
    }
    EXPECT_EQ(LabelTexts(QStringLiteral("19|0")), std::vector<QString>{c.FrameHeight == 236 ? QStringLiteral("540 x 220")
                                                                                              : QStringLiteral("540 x 120")});
    // An empty description is replaced by a standard text, which is drawn in the lighter grey so
    // that it differs from a description the document really has.
    const bool grey = c.Description.isEmpty();
    for (QGraphicsItem* item : Tagged(QStringLiteral("2|0")))
      if (auto* label = dynamic_cast<QGraphicsTextItem*>(item); label && label->toPlainText() == c.DescriptionShown) {
        EXPECT_EQ(label->defaultTextColor(), QColor(grey ? 0xFF94A3B8 : 0xFF6B7280));
      }
  }
}

TEST_F(PreviewBlocks, TableCellsFillsAndExtraCellWidths) {
  TVelRichDocument document;
  auto& table = document.AddTable();
  table.AddTableRow(QStringList{QStringLiteral("A"), QStringLiteral("B")});
  // The second row has one cell more than the first, and just two column widths are stored, so the
  // third cell has to get its width from the fallback.
  table.AddTableRow(QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  table.MutableColumnWidths() = {100, 120};
  Show(document);
  auto cell = [&](int ARow, int AColumn) {
    for (QGraphicsItem* item : Tagged(QStringLiteral("3|0|%1|%2").arg(ARow).arg(AColumn)))
      if (auto* rect = dynamic_cast<QGraphicsRectItem*>(item)) return rect;
    // The cast gives both return statements the same type, which the deduced return type of the
    // lambda requires.
    return static_cast<QGraphicsRectItem*>(nullptr);
  };
  ASSERT_NE(cell(0, 0), nullptr);
  ASSERT_NE(cell(1, 2), nullptr);
  EXPECT_EQ(cell(0, 1)->brush().color(), QColor(0xFFE9EEF5));
  EXPECT_EQ(cell(1, 1)->brush().color(), QColor(0xFFFFFFFF));
  EXPECT_DOUBLE_EQ(cell(1, 1)->rect().width(), 120);
  // T = 220 over three cells: the extra cell is max(96, 73.3) wide, after 100 + 120.
  EXPECT_DOUBLE_EQ(cell(1, 2)->rect().width(), 96);
  EXPECT_DOUBLE_EQ(cell(1, 2)->x(), 220);
  // A cell's parent is its row, so the second row starts at 34, the height of the first. The table
  // host adds 14 to its two rows: 2 x 34 + 14 = 82.
  EXPECT_DOUBLE_EQ(cell(1, 0)->parentItem()->y(), 34);
  ASSERT_EQ(Tagged(QStringLiteral("16|0")).size(), 1u);
  EXPECT_DOUBLE_EQ(static_cast<QGraphicsRectItem*>(Tagged(QStringLiteral("16|0")).front())->rect().height(), 2 * 34 + 14);
}

}
