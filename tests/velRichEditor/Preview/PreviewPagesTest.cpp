// The page layout on item geometry and tags: page count and where blocks land (moved
// whole, sliced, started on a fresh page), header and footer texts with page numbers,
// the scale of narrow views, the empty surface, the mail surface's one page and its
// render window, the number texts of numbered items and painting a page elsewhere.

#include "PreviewTestSupport.h"

#include "velRichEditor/Preview/DocumentPreview.h"

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using velRichEditor::PreviewItemTag;
using velRichEditor::TVelDocumentPreview;
using velRichEditor::TVelRichBlockKind;
using velRichEditor::TVelRichDocument;

class PreviewPages : public ::testing::Test {
protected:
  void SetUp() override { PreviewTest::EnsurePreviewApplication(); }
};

// A 600 x 400 page with margins of 20: scale 1 in a 900 wide view, a body of 360.
void UsePagesTestLayout(TVelRichDocument& ADocument) {
  auto& layout = ADocument.PageLayout();
  layout.PageWidth = 600;
  layout.PageHeight = 400;
  layout.MarginLeft = layout.MarginTop = layout.MarginRight = layout.MarginBottom = 20;
}

// An image block of a fixed measured height (picture height + 58, no description).
void AddPagesTestImage(TVelRichDocument& ADocument, int AMeasuredHeight) {
  ADocument.AddImage(QString(), QStringLiteral("/nonexistent/pages-test.png"), 100, AMeasuredHeight - 58);
}

std::vector<QGraphicsItem*> PagesTestItems(TVelDocumentPreview& APreview, const std::function<bool(QGraphicsItem*)>& AWanted) {
  std::vector<QGraphicsItem*> found;
  const QList<QGraphicsItem*> items = APreview.scene()->items(Qt::AscendingOrder);
  for (QGraphicsItem* item : items)
    if (AWanted(item)) found.push_back(item);
  return found;
}

std::vector<QGraphicsItem*> PagesTestTagged(TVelDocumentPreview& APreview, const QString& ATag) {
  return PagesTestItems(APreview, [&](QGraphicsItem* AItem) { return PreviewItemTag(AItem) == ATag; });
}

// The page index an item lies on.
int PagesTestPageOf(const QGraphicsItem* AItem) {
  for (const QGraphicsItem* item = AItem; item != nullptr; item = item->parentItem()) {
    const QString tag = PreviewItemTag(item);
    if (tag.startsWith(QStringLiteral("page|"))) return tag.mid(5).toInt();
  }
  return -1;
}

QStringList PagesTestLabelTexts(const QGraphicsItem* APage) {
  QStringList texts;
  for (QGraphicsItem* child : APage->childItems())
    if (auto* label = dynamic_cast<QGraphicsTextItem*>(child)) texts << label->toPlainText();
  return texts;
}

// The body of a page: its one child that is a plain rectangle item.
QGraphicsRectItem* PagesTestBody(QGraphicsItem* APage) {
  for (QGraphicsItem* child : APage->childItems())
    if (auto* rect = dynamic_cast<QGraphicsRectItem*>(child); rect != nullptr && rect->type() == QGraphicsRectItem::Type)
      return rect;
  return nullptr;
}

TEST_F(PreviewPages, BlocksMoveWholeSliceAndStartFreshPages) {
  struct TCase {
    const char* Name;
    std::vector<int> Heights;  // > 0: an image of that height; < 0: that many rules of 20
    int Pages;
    std::vector<int> PagesOfBlocks;  // the page of each block's first slice or item
  };
  const TCase cases[] = {
      {"fits, then moves whole", {200, 200, 200}, 3, {0, 1, 2}},
      {"two that fit share a page", {150, 150, 150}, 2, {0, 0, 1}},
      {"a tall first block is never moved, it is sliced", {500}, 2, {0}},
      {"a tall block with 160 left starts on the same page", {200, 500}, 2, {0, 0}},
      {"a tall block with under 96 left starts on a new page", {200, -4, 500}, 3, {0, 0, 0, 0, 0, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVelRichDocument document;
    UsePagesTestLayout(document);
    for (int h : c.Heights) {
      if (h > 0)
        AddPagesTestImage(document, h);
      else
        for (int i = 0; i < -h; ++i) document.AddBlock(TVelRichBlockKind::vrbkHorizontalRule, QString(), 0);
    }
    TVelDocumentPreview preview;
    preview.resize(900, 600);
    preview.UsePageLayout();
    preview.SetDocument(&document);
    EXPECT_EQ(preview.PageCount(), c.Pages);
    for (int p = 0; p < c.Pages; ++p) EXPECT_NE(preview.FindPageControl(p), nullptr) << p;
    EXPECT_EQ(preview.FindPageControl(c.Pages), nullptr);
    int image = 0;
    for (std::size_t b = 0; b < document.Blocks().size(); ++b) {
      if (document.Blocks()[b]->Kind() != TVelRichBlockKind::vrbkImage) continue;
      const auto hosts = PagesTestTagged(preview, QStringLiteral("15|") + QString::number(b));
      ASSERT_FALSE(hosts.empty()) << b;
      EXPECT_EQ(PagesTestPageOf(hosts.front()), c.PagesOfBlocks[b]) << b;
      ++image;
    }
    EXPECT_GT(image, 0);
  }
}

TEST_F(PreviewPages, ASlicedBlockHasOneClippedCopyPerPage) {
  TVelRichDocument document;
  UsePagesTestLayout(document);
  AddPagesTestImage(document, 500);
  TVelDocumentPreview preview;
  preview.resize(900, 600);
  preview.UsePageLayout();
  preview.SetDocument(&document);
  ASSERT_EQ(preview.PageCount(), 2);
  const auto clips = PagesTestItems(preview, [](QGraphicsItem* AItem) {
    return AItem->flags().testFlag(QGraphicsItem::ItemClipsChildrenToShape);
  });
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(PagesTestPageOf(clips[0]), 0);
  EXPECT_EQ(PagesTestPageOf(clips[1]), 1);
  // The first slice is the whole body, the second one shows the block from 360 on.
  EXPECT_DOUBLE_EQ(clips[0]->childItems().front()->y(), 0);
  EXPECT_DOUBLE_EQ(clips[1]->childItems().front()->y(), -360);
  EXPECT_EQ(PagesTestTagged(preview, QStringLiteral("15|0")).size(), 2u);
}

// A text block taller than the body breaks between its lines: every page shows whole
// lines, as many as fit, and the next page goes on with the next line. After other
// blocks the first line stays on the page only when it fits into what is left.
TEST_F(PreviewPages, ATallTextBlockBreaksBetweenLines) {
  QStringList words;
  for (int i = 0; i < 700; ++i) words << QStringLiteral("Wort%1").arg(i);
  struct TCase {
    const char* Name;
    int RulesBefore;  // rules of 20 before the paragraph
    int FirstPage;    // the page of the paragraph's first lines
  };
  const TCase cases[] = {
      {"alone it starts at the top", 0, 0},
      {"with 60 left the first lines stay", 15, 0},
      {"with nothing left it starts on the next page", 18, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVelRichDocument document;
    UsePagesTestLayout(document);
    for (int i = 0; i < c.RulesBefore; ++i) document.AddBlock(TVelRichBlockKind::vrbkHorizontalRule, QString(), 0);
    document.AddBlock(TVelRichBlockKind::vrbkParagraph, words.join(u' '), 0);
    TVelDocumentPreview preview;
    preview.resize(900, 600);
    preview.UsePageLayout();
    preview.SetDocument(&document);

    std::vector<double> lines;
    double total = 0;
    ASSERT_TRUE(preview.BlockLineHeights(*document.Blocks().back(), QString(), lines, total));
    ASSERT_GT(total, 2 * 360.0);
    // The offsets at which a page may begin: the sums of the first lines.
    std::vector<double> lineStarts{0};
    for (double h : lines) lineStarts.push_back(lineStarts.back() + h);
    const double tallest = *std::max_element(lines.begin(), lines.end());

    const auto clips = PagesTestItems(preview, [](QGraphicsItem* AItem) {
      return AItem->flags().testFlag(QGraphicsItem::ItemClipsChildrenToShape);
    });
    ASSERT_GE(clips.size(), 3u);
    EXPECT_EQ(preview.PageCount(), c.FirstPage + static_cast<int>(clips.size()));
    double shown = 0;
    for (std::size_t i = 0; i < clips.size(); ++i) {
      SCOPED_TRACE(i);
      auto* clip = static_cast<QGraphicsRectItem*>(clips[i]);
      EXPECT_EQ(PagesTestPageOf(clip), c.FirstPage + static_cast<int>(i));
      const double offset = -clip->childItems().front()->y();
      EXPECT_NEAR(offset, shown, 0.01);
      const bool startsOnALine = std::any_of(lineStarts.begin(), lineStarts.end(),
          [&](double AStart) { return std::abs(AStart - offset) < 0.01; });
      EXPECT_TRUE(startsOnALine) << offset;
      const double room = 360 - clip->y();
      EXPECT_LE(clip->rect().height(), room + 12 + 0.01);
      // Not the last page: full up to less than one more line.
      if (i + 1 < clips.size()) { EXPECT_GT(clip->rect().height(), room - tallest); }
      shown += clip->rect().height();
    }
    // The last slice ends with the block: its lines and the spacing of 8 after them.
    EXPECT_NEAR(shown, total, 0.01);
    EXPECT_DOUBLE_EQ(total, lineStarts.back() + 8);
    EXPECT_DOUBLE_EQ(clips.front()->y(), c.FirstPage == 0 ? 20.0 * c.RulesBefore : 0.0);
  }
}

// A table taller than the body has no lines to break between: it is sliced like a
// picture, and on a page with under 96 left it starts on the next one.
TEST_F(PreviewPages, ATallTableIsSliced) {
  for (int rules : {0, 14}) {
    SCOPED_TRACE(rules);
    TVelRichDocument document;
    UsePagesTestLayout(document);
    for (int i = 0; i < rules; ++i) document.AddBlock(TVelRichBlockKind::vrbkHorizontalRule, QString(), 0);
    auto& table = document.AddTable();
    for (int r = 0; r < 20; ++r) table.AddTableRow(QStringList{QStringLiteral("Zeile %1").arg(r), QStringLiteral("x")});
    TVelDocumentPreview preview;
    preview.resize(900, 600);
    preview.UsePageLayout();
    preview.SetDocument(&document);
    const auto clips = PagesTestItems(preview, [](QGraphicsItem* AItem) {
      return AItem->flags().testFlag(QGraphicsItem::ItemClipsChildrenToShape);
    });
    ASSERT_EQ(clips.size(), 2u);
    // 20 rows of 34 plus 14: 694 high, on two pages.
    const int first = rules == 0 ? 0 : 1;
    EXPECT_EQ(preview.PageCount(), first + 2);
    EXPECT_EQ(PagesTestPageOf(clips[0]), first);
    EXPECT_EQ(PagesTestPageOf(clips[1]), first + 1);
    EXPECT_DOUBLE_EQ(static_cast<QGraphicsRectItem*>(clips[0])->rect().height(), 360);
    EXPECT_DOUBLE_EQ(clips[1]->childItems().front()->y(), -360);
    EXPECT_EQ(PagesTestTagged(preview, QStringLiteral("16|") + QString::number(rules)).size(), 2u);
  }
}

TEST_F(PreviewPages, HeaderFooterAndPageNumbers) {
  struct TCase {
    QString Header;
    QString Footer;
    bool Numbers;
    QString SecondFooter;  // empty: no footer label
    double BodyTop;
  };
  const TCase cases[] = {
      {QString(), QString(), true, QStringLiteral("Seite 2 / 3"), 20},
      {QString(), QStringLiteral("  Vertraulich "), true, QStringLiteral("Vertraulich   Seite 2 / 3"), 20},
      {QStringLiteral("Kopf"), QStringLiteral("Fuß"), false, QStringLiteral("Fuß"), 54},
      {QStringLiteral("   "), QString(), false, QString(), 20},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.SecondFooter.toStdString());
    TVelRichDocument document;
    UsePagesTestLayout(document);
    document.PageLayout().HeaderText = c.Header;
    document.PageLayout().FooterText = c.Footer;
    document.PageLayout().ShowPageNumbers = c.Numbers;
    // Reserves of 34 leave 326 or 292 of the body: 200-high blocks take a page each.
    for (int i = 0; i < 3; ++i) AddPagesTestImage(document, 200);
    TVelDocumentPreview preview;
    preview.resize(900, 600);
    preview.UsePageLayout();
    preview.SetDocument(&document);
    ASSERT_EQ(preview.PageCount(), 3);
    QGraphicsItem* page = preview.FindPageControl(1);
    ASSERT_NE(page, nullptr);
    QStringList labels = PagesTestLabelTexts(page);
    if (!c.Header.trimmed().isEmpty()) {
      ASSERT_FALSE(labels.isEmpty());
      EXPECT_EQ(labels.takeFirst(), c.Header);
    }
    if (c.SecondFooter.isEmpty())
      EXPECT_TRUE(labels.isEmpty());
    else
      EXPECT_EQ(labels, QStringList{c.SecondFooter});
    QGraphicsRectItem* body = PagesTestBody(page);
    ASSERT_NE(body, nullptr);
    EXPECT_DOUBLE_EQ(body->y(), c.BodyTop);
    EXPECT_DOUBLE_EQ(body->x(), 20);
  }
}

TEST_F(PreviewPages, ScaleAndItsLowerBounds) {
  struct TCase {
    const char* Name;
    int PageWidth, PageHeight, MarginLeftRight, MarginTopBottom;
    int ViewWidth;
    double PageWidthShown, ContentWidth, BodyHeight;
  };
  // A page-mode content column is at least 680 wide, so at most 656 are available.
  const TCase cases[] = {
      {"wide view keeps page units", 600, 400, 20, 20, 900, 600, 560, 360},
      {"no page width divides by 1", 0, 400, 20, 20, 900, 0, 220, 360},
      {"narrow view scales pages", 1312, 800, 100, 50, 300, 656, 556, 350},
      {"content and body keep their minimum", 1312, 800, 600, 350, 300, 656, 220, 160},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVelRichDocument document;
    auto& layout = document.PageLayout();
    layout.PageWidth = c.PageWidth;
    layout.PageHeight = c.PageHeight;
    layout.MarginLeft = layout.MarginRight = c.MarginLeftRight;
    layout.MarginTop = layout.MarginBottom = c.MarginTopBottom;
    // One image that fills more than the body: the slice shows the body height.
    AddPagesTestImage(document, 2000);
    TVelDocumentPreview preview;
    preview.resize(c.ViewWidth, 600);
    preview.UsePageLayout();
    preview.SetDocument(&document);
    EXPECT_DOUBLE_EQ(preview.RenderPageWidth(), c.PageWidthShown);
    EXPECT_DOUBLE_EQ(preview.RenderContentWidth(), c.ContentWidth);
    const auto clips = PagesTestItems(preview, [](QGraphicsItem* AItem) {
      return AItem->flags().testFlag(QGraphicsItem::ItemClipsChildrenToShape);
    });
    ASSERT_GE(clips.size(), 2u);
    EXPECT_DOUBLE_EQ(-clips[1]->childItems().front()->y(), c.BodyHeight);
  }
}

TEST_F(PreviewPages, AnEmptyDocumentShowsThePromptAndACaretWhenEditing) {
  for (bool editing : {false, true}) {
    SCOPED_TRACE(editing);
    TVelRichDocument document;
    TVelDocumentPreview preview;
    preview.resize(900, 600);
    preview.UsePageLayout();
    if (editing) preview.DoEnter();
    preview.SetDocument(&document);
    EXPECT_EQ(preview.PageCount(), 1);
    ASSERT_NE(preview.FindPageControl(0), nullptr);
    ASSERT_EQ(PagesTestTagged(preview, QStringLiteral("empty-surface")).size(), 1u);
    const auto prompts = PagesTestItems(preview, [](QGraphicsItem* AItem) {
      auto* label = dynamic_cast<QGraphicsTextItem*>(AItem);
      return label != nullptr && label->toPlainText() == QStringLiteral("Schreiben Sie hier");
    });
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(static_cast<QGraphicsTextItem*>(prompts.front())->defaultTextColor(), QColor(0xFF94A3B8));
    const auto carets = PagesTestItems(preview, [](QGraphicsItem* AItem) {
      auto* rect = dynamic_cast<QGraphicsRectItem*>(AItem);
      return rect != nullptr && rect->brush().color() == QColor(0xFF0F172A);
    });
    EXPECT_EQ(carets.size(), editing ? 1u : 0u);
  }
}

TEST_F(PreviewPages, AnEmptyMemoGivesTheEmptySurface) {
  velRichEditor::TVelMemo memo;
  TVelDocumentPreview preview;
  preview.resize(640, 360);
  preview.UsePageLayout();
  preview.SetEditor(&memo);
  preview.DoEnter();
  preview.RefreshPreview(false);
  EXPECT_EQ(PagesTestTagged(preview, QStringLiteral("empty-surface")).size(), 1u);
  QGraphicsItem* surface = PagesTestTagged(preview, QStringLiteral("empty-surface")).front();
  const QRectF shown = surface->mapRectToScene(surface->boundingRect());
  EXPECT_LT(shown.top(), 360);
  EXPECT_LT(shown.left(), 640);
}

TEST_F(PreviewPages, TheMailSurfaceIsOnePageThatDrawsOnlyItsRenderWindow) {
  TVelRichDocument document;
  for (int i = 0; i < 200; ++i) AddPagesTestImage(document, 200);
  TVelDocumentPreview preview;
  preview.resize(700, 600);
  preview.UsePageLayout();
  preview.SetMailSurfaceMode(true);
  preview.SetDocument(&document);
  EXPECT_EQ(preview.PageCount(), 1);
  QGraphicsItem* page = preview.FindPageControl(0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(preview.FindPageControl(1), nullptr);
  // 200 blocks of 200 plus the margins 12 and 18 plus 24.
  EXPECT_DOUBLE_EQ(page->boundingRect().height(), 40000 + 12 + 18 + 24);
  auto drawnBlocks = [&] {
    std::vector<int> drawn;
    for (int b = 0; b < 200; ++b)
      if (!PagesTestTagged(preview, QStringLiteral("15|") + QString::number(b)).empty()) drawn.push_back(b);
    return drawn;
  };
  // The window runs from 0 to 1.1 view heights (660): the first three or four blocks.
  std::vector<int> drawn = drawnBlocks();
  ASSERT_GE(drawn.size(), 3u);
  EXPECT_LE(drawn.size(), 4u);
  EXPECT_EQ(drawn.front(), 0);
  EXPECT_EQ(drawn.back(), static_cast<int>(drawn.size()) - 1);

  preview.SetViewportPosition(QPointF(0, 20000));
  preview.RefreshPreview(false);
  EXPECT_DOUBLE_EQ(preview.VirtualRenderTop(), 20000 - 150);
  EXPECT_DOUBLE_EQ(preview.VirtualRenderBottom(), 20000 + 660);
  // Skipped blocks advance by their estimates: block 99 starts at 19800 and reaches in.
  drawn = drawnBlocks();
  ASSERT_GE(drawn.size(), 3u);
  EXPECT_EQ(drawn.front(), 99);
  EXPECT_EQ(drawn.back(), 99 + static_cast<int>(drawn.size()) - 1);
  EXPECT_LE(drawn.back(), 103);
  EXPECT_DOUBLE_EQ(preview.ViewportPosition().y(), 20000);

  // Scrolling near the window's edge asks for one deferred rebuild, not an immediate one.
  const int refreshes = preview.RefreshCount();
  preview.SetViewportPosition(QPointF(0, 20200));
  EXPECT_EQ(preview.RefreshCount(), refreshes);
  EXPECT_TRUE(preview.VirtualRefreshTimer().isActive());
}

TEST_F(PreviewPages, OnlyEditsKeysAndCaretMovesScrollBackToTheCaret) {
  QStringList lines;
  for (int i = 0; i < 150; ++i) lines << QStringLiteral("Absatz %1").arg(i);
  velRichEditor::TVelMemo memo;
  memo.AssignText(lines.join(QStringLiteral("\r\n")));
  memo.SetSelection(0, 0);
  std::int64_t downloaded = 0;
  velRichEditor::TPreviewRemoteImageProbe probe;
  probe.HasPendingDownloads = [] { return false; };
  probe.DownloadedCount = [&downloaded] { return downloaded; };
  TVelDocumentPreview preview(probe);
  preview.resize(700, 500);
  preview.UsePageLayout();
  preview.UseKeyEditing();
  preview.SetEditor(&memo);
  preview.DoEnter();
  preview.VirtualRefreshTimerTick();  // the rebuild that focusing asked for
  ASSERT_GT(preview.PageCount(), 3);

  // The user scrolls away: the blink, a new remote picture and a scroll refresh leave
  // the view where it is.
  preview.SetViewportPosition(QPointF(0, 3000));
  preview.CaretBlinkTimerTick();
  preview.CaretBlinkTimerTick();
  ++downloaded;
  preview.RemoteImageTimerTick();
  preview.ScheduleVirtualRefresh(false);
  preview.VirtualRefreshTimerTick();
  EXPECT_DOUBLE_EQ(preview.ViewportPosition().y(), 3000);

  // A caret move by key brings the caret back into view.
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QCoreApplication::sendEvent(&preview, &right);
  EXPECT_LT(preview.ViewportPosition().y(), 200);
}

TEST_F(PreviewPages, NumberTextsFollowTheMarkupAndTheCount) {
  TVelRichDocument written;
  written.LoadFromMarkupText(QStringLiteral("3. drei\r\n4. vier\r\n9. neun"));
  TVelRichDocument counted;
  counted.AddBlock(TVelRichBlockKind::vrbkNumberItem, QStringLiteral("eins"), 0);
  counted.AddBlock(TVelRichBlockKind::vrbkNumberItem, QStringLiteral("zwei"), 0);
  counted.AddBlock(TVelRichBlockKind::vrbkParagraph, QStringLiteral("dazwischen"), 0);
  counted.AddBlock(TVelRichBlockKind::vrbkNumberItem, QStringLiteral("wieder"), 0);
  struct TCase {
    TVelRichDocument* Document;
    QStringList Prefixes;
  };
  const TCase cases[] = {
      {&written, {QStringLiteral("3. "), QStringLiteral("4. "), QStringLiteral("9. ")}},
      {&counted, {QStringLiteral("1. "), QStringLiteral("2. "), QStringLiteral("1. ")}},
  };
  for (const TCase& c : cases) {
    TVelDocumentPreview preview;
    preview.resize(900, 600);
    preview.UsePageLayout();
    preview.SetDocument(c.Document);
    QStringList shown;
    for (QGraphicsItem* item : preview.scene()->items(Qt::AscendingOrder))
      if (auto* box = dynamic_cast<velRichEditor::TPreviewTextPaintBox*>(item)) {
        const QString text = box->Layout()->text();
        if (!text.isEmpty() && text.front().isDigit()) shown << text.left(3);
      }
    EXPECT_EQ(shown, c.Prefixes);
  }
}

TEST_F(PreviewPages, PaintPageToCanvasRefreshesFirstAndSkipsMissingPages) {
  TVelRichDocument document;
  UsePagesTestLayout(document);
  AddPagesTestImage(document, 200);
  TVelDocumentPreview preview;
  preview.resize(900, 600);
  preview.UsePageLayout();
  preview.SetDocument(&document);
  preview.ClearPages();
  const int refreshes = preview.RefreshCount();

  QImage none(120, 80, QImage::Format_ARGB32_Premultiplied);
  none.fill(Qt::transparent);
  {
    QPainter painter(&none);
    preview.PaintPageToCanvas(5, &painter, QRectF(0, 0, 120, 80));
  }
  EXPECT_EQ(preview.RefreshCount(), refreshes + 1);
  EXPECT_EQ(none.pixelColor(60, 40).alpha(), 0);

  // The page is painted stretched into the target: its white sheet fills the centre.
  QImage target(120, 300, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  {
    QPainter painter(&target);
    preview.PaintPageToCanvas(0, &painter, QRectF(0, 0, 120, 300));
  }
  EXPECT_EQ(preview.RefreshCount(), refreshes + 1);
  EXPECT_EQ(target.pixelColor(60, 290), QColor(Qt::white));
  EXPECT_EQ(target.pixelColor(5, 150), QColor(Qt::white));
}

// A long document: sections of a heading, a paragraph, items, a table and a picture.
QString PagesTestLongMarkup(int ASections) {
  QStringList lines;
  for (int i = 0; i < ASections; ++i) {
    lines << QStringLiteral("## Abschnitt %1").arg(i + 1);
    lines << QStringLiteral("Ein Absatz mit **fettem** und *kursivem* Text, der über mehr als eine Zeile läuft, Nummer %1.").arg(i);
    lines << QStringLiteral("- Erster Punkt") << QStringLiteral("1. Schritt");
    lines << QStringLiteral("| Tag | Raum |") << QStringLiteral("| --- | --- |") << QStringLiteral("| Mo | A %1 |").arg(i) << QString();
    lines << QStringLiteral("![Bild %1](/nonexistent/bild-%1.png)").arg(i);
  }
  return lines.join(QStringLiteral("\r\n"));
}

// What a page shows: every item below its frame with its tag and its place in the scene.
QStringList PagesTestPageContent(TVelDocumentPreview& APreview, int APage) {
  QStringList content;
  const QGraphicsItem* frame = APreview.FindPageControl(APage);
  if (frame == nullptr) return content;
  std::function<void(const QGraphicsItem*)> walk = [&](const QGraphicsItem* AItem) {
    for (const QGraphicsItem* child : AItem->childItems()) {
      const QRectF r = child->mapRectToScene(child->boundingRect());
      QString text;
      if (auto* box = dynamic_cast<const velRichEditor::TPreviewTextPaintBox*>(child)) text = box->Layout()->text();
      if (auto* label = dynamic_cast<const QGraphicsTextItem*>(child)) text = label->toPlainText();
      content << QStringLiteral("%1 %2 %3 %4 %5 %6")
                     .arg(PreviewItemTag(child))
                     .arg(std::lround(r.x()))
                     .arg(std::lround(r.y()))
                     .arg(std::lround(r.width()))
                     .arg(std::lround(r.height()))
                     .arg(text);
      walk(child);
    }
  };
  walk(frame);
  return content;
}

// A long document gets block items only near the visible pages; those pages look exactly
// as in a build of every page, scrolling on builds the pages reached, and a page painted
// on its own is built first.
TEST_F(PreviewPages, ALongDocumentBuildsThePagesNearTheViewAsAWholeBuildDoes) {
  TVelRichDocument document;
  document.LoadFromMarkupText(PagesTestLongMarkup(40));
  TVelDocumentPreview whole;
  whole.resize(900, 200000);
  whole.UsePageLayout();
  whole.SetDocument(&document);
  const int pages = whole.PageCount();
  ASSERT_GT(pages, 12);
  for (int page = 0; page < pages; ++page) ASSERT_TRUE(whole.IsPageBuilt(page)) << page;

  TVelDocumentPreview preview;
  preview.resize(900, 600);
  preview.UsePageLayout();
  preview.SetDocument(&document);
  EXPECT_EQ(preview.PageCount(), pages);
  EXPECT_TRUE(preview.IsPageBuilt(0));
  EXPECT_FALSE(preview.IsPageBuilt(5));
  const QGraphicsItem* middlePage = whole.FindPageControl(pages / 2);
  ASSERT_NE(middlePage, nullptr);
  preview.SetViewportPosition(QPointF(0, middlePage->mapRectToScene(middlePage->boundingRect()).top()));
  EXPECT_TRUE(preview.VirtualRefreshTimer().isActive());
  preview.VirtualRefreshTimerTick();
  EXPECT_TRUE(preview.IsPageBuilt(pages / 2));
  EXPECT_FALSE(preview.IsPageBuilt(0));
  EXPECT_FALSE(preview.IsPageBuilt(pages - 1));
  for (int page = 0; page < pages; ++page) {
    SCOPED_TRACE(page);
    const QStringList expected = PagesTestPageContent(whole, page);
    const QStringList shown = PagesTestPageContent(preview, page);
    if (preview.IsPageBuilt(page)) {
      EXPECT_EQ(shown, expected);
    } else if (!preview.IsPageBuilt(page - 1) && !preview.IsPageBuilt(page + 1)) {
      // The sheet with its footer, nothing of the blocks (next to a built page it may hold
      // the rest of a block begun there).
      QGraphicsRectItem* body = PagesTestBody(preview.FindPageControl(page));
      ASSERT_NE(body, nullptr);
      EXPECT_TRUE(body->childItems().isEmpty());
    }
  }

  const int last = pages - 1;
  ASSERT_FALSE(preview.IsPageBuilt(last));
  QImage target(60, 80, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter painter(&target);
    preview.PaintPageToCanvas(last, &painter, QRectF(0, 0, 60, 80));
  }
  EXPECT_TRUE(preview.IsPageBuilt(last));
  EXPECT_EQ(PagesTestPageContent(preview, last), PagesTestPageContent(whole, last));
}

// An edit on a later page is laid out where the caret is, though the view shows the start.
TEST_F(PreviewPages, TheCaretsPageIsBuiltWhereverTheViewIs) {
  velRichEditor::TVelMemo memo;
  const QString text = PagesTestLongMarkup(40);
  memo.AssignText(text);
  memo.SetSelection(static_cast<int>(text.size()) - 3, 0);
  TVelDocumentPreview preview;
  preview.resize(900, 600);
  preview.UsePageLayout();
  preview.SetEditor(&memo);
  preview.SetViewportPosition(QPointF(0, 0));
  preview.RefreshPreview(false);
  ASSERT_GT(preview.PageCount(), 12);
  EXPECT_TRUE(preview.IsPageBuilt(0));
  EXPECT_FALSE(preview.IsPageBuilt(preview.PageCount() / 2));
  EXPECT_TRUE(preview.IsPageBuilt(preview.PageCount() - 1));
}

}
