// The page layout of the preview: the display document becomes a stack of page frames
// with header, body and footer; a first pass counts the pages from the block heights, a
// second one fills them. In the mail surface there is one endless page and only the
// blocks near the visible part of it get items.

#include "DocumentPreview.h"

#include "Core/Localization.h"

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QPainter>

#include <limits>

namespace velRichEditor {

namespace {

// A plain container item: no pen, no fill, a size of its own.
QGraphicsRectItem* NewPreviewPageLayoutItem(QGraphicsItem* AParent, double AX, double AY, double AWidth, double AHeight) {
  // The rectangle starts at 0,0 and the place goes into setPos, so children are laid out in the
  // container's own coordinates. The parent owns the item; with a null parent the caller has to
  // hand it to the scene.
  auto* item = new QGraphicsRectItem(0, 0, AWidth, AHeight, AParent);
  item->setPos(AX, AY);
  item->setPen(Qt::NoPen);
  item->setBrush(Qt::NoBrush);
  return item;
}

// Only the height changes; position and children stay. Containers are made with a provisional
// height and get the real one here once their content is known.
void SetPreviewPageLayoutHeight(QGraphicsRectItem* AItem, double AHeight) {
  QRectF rect = AItem->rect();
  rect.setHeight(AHeight);
  AItem->setRect(rect);
}

// A page frame of the page mode: a white sheet with rounded corners.
class TPreviewRoundedPageFrame : public QGraphicsRectItem {
public:
  using QGraphicsRectItem::QGraphicsRectItem;
  // The half pixel inset keeps the one pixel border inside the rectangle. Option and widget are
  // ignored, so no selection outline of the base class is drawn.
  void paint(QPainter* APainter, const QStyleOptionGraphicsItem*, QWidget*) override {
    APainter->setPen(pen());
    APainter->setBrush(brush());
    APainter->drawRoundedRect(rect().adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

// "Seite P / N" in the program's language; a translation whose placeholders do not fit
// gives way to the German text.
QString PreviewPageNumberText(int APage, int ACount) {
  constexpr std::string_view german = "Seite %d / %d";
  const Velmora::Core::TFormatArguments arguments{
      Velmora::Core::TFormatArgument(static_cast<std::int64_t>(APage)), Velmora::Core::TFormatArgument(static_cast<std::int64_t>(ACount))};
  std::string text = PreviewUiText("richEditor.preview.pageNumber", german).toStdString();
  // The check has to come before formatting, since the text may be a translation with other
  // placeholders than the two integers passed here.
  if (!Velmora::Core::FormatArgumentsFit(text, arguments)) text = german;
  return QString::fromStdString(Velmora::Core::FormatTemplate(text, arguments));
}

// The working values of one refresh.
struct TPreviewPageGeometry {
  // At most 1: a page is shrunk to the available width, never enlarged. It stays 1 in the mail
  // surface.
  double Scale = 1;
  double PageWidth = 0;
  double PageHeight = 0;
  double MarginLeft = 0;
  double MarginTop = 0;
  double MarginRight = 0;
  double MarginBottom = 0;
  double ContentWidth = 0;
  // Header and footer reserves are 34 or 0 and are not multiplied by Scale.
  double HeaderReserve = 0;
  double FooterReserve = 0;
  double BodyHeight = 0;
};

}  // namespace

void TVelDocumentPreview::UsePageLayout() {
  SetLayoutBuilder([](TVelDocumentPreview& APreview, const TVelRichDocument& ADocument) {
    APreview.BuildPreviewPages(ADocument);
  });
}

// Rebuilds the whole scene content. Pass 2 repeats the break rules of pass 1, so a change to one
// has to be made in the other as well: the page count in the footers, blockPages and blockEndY all
// come from pass 1.
void TVelDocumentPreview::BuildPreviewPages(const TVelRichDocument& ADocument) {
  // Read before the old pages go. It picks the part that gets items and is restored, clamped, at
  // the end.
  const QPointF savedScroll = FViewportPosition;
  ClearPages();
  const TVelRichPageLayout& pageLayout = ADocument.PageLayout();
  const double contentLayoutWidth = ContentLayoutWidth();
  const double viewHeight = height();
  // The height of 10 is provisional; the real one is set after the last page is closed.
  auto* content = NewPreviewPageLayoutItem(nullptr, FMailSurfaceMode ? 0 : 12, FMailSurfaceMode ? 0 : 12,
      contentLayoutWidth, 10);
  // The scene takes ownership of content and with it of every page, since all of them are
  // descendants of it.
  FScene->addItem(content);

  QGraphicsTextItem* title = nullptr;
  const QString documentTitle = FMailSurfaceMode ? QString() : DocumentTitle();
  if (!documentTitle.trimmed().isEmpty()) {
    title = new QGraphicsTextItem(content);
    ConfigurePreviewLabel(title, 0, documentTitle, 22, pfsBold, contentLayoutWidth - 8);
  }

  TPreviewPageGeometry g;
  if (FMailSurfaceMode) {
    g.PageWidth = std::max(280.0, contentLayoutWidth);
    g.PageHeight = std::max(320.0, viewHeight - 4);
    g.MarginLeft = 18;
    g.MarginTop = 12;
    g.MarginRight = 18;
    g.MarginBottom = 18;
  } else {
    const double available = std::max(280.0, contentLayoutWidth - 24);
    // With a layout width of 624, 600 is available; a page 800 wide and 1000 high gets the scale
    // 0.75 and becomes 600 by 750. The inner max keeps a page width of 0 from dividing by zero.
    g.Scale = std::min(1.0, available / std::max(1, pageLayout.PageWidth));
    g.PageWidth = pageLayout.PageWidth * g.Scale;
    g.PageHeight = pageLayout.PageHeight * g.Scale;
    g.MarginLeft = pageLayout.MarginLeft * g.Scale;
    g.MarginTop = pageLayout.MarginTop * g.Scale;
    g.MarginRight = pageLayout.MarginRight * g.Scale;
    g.MarginBottom = pageLayout.MarginBottom * g.Scale;
  }
  g.ContentWidth = std::max(220.0, g.PageWidth - g.MarginLeft - g.MarginRight);
  g.HeaderReserve = pageLayout.HeaderText.trimmed().isEmpty() ? 0 : 34;
  g.FooterReserve = (!pageLayout.FooterText.trimmed().isEmpty() || pageLayout.ShowPageNumbers) ? 34 : 0;
  g.BodyHeight = FMailSurfaceMode
                     ? 1000000.0
                     : std::max(160.0, g.PageHeight - g.MarginTop - g.MarginBottom - g.HeaderReserve - g.FooterReserve);
  // RenderBlockSlice takes its width from FRenderContentWidth, so both are set before any block is
  // drawn.
  FRenderPageWidth = g.PageWidth;
  FRenderContentWidth = g.ContentWidth;
  if (FMailSurfaceMode) {
    // The band reaches a quarter view above and a tenth below the visible part: scrolled to 1000
    // with a view of 800, it runs from 800 to 1880.
    FVirtualRenderTop = std::max(0.0, savedScroll.y() - 0.25 * viewHeight);
    FVirtualRenderBottom = savedScroll.y() + 1.1 * viewHeight;
  } else {
    FVirtualRenderTop = 0;
    FVirtualRenderBottom = std::numeric_limits<float>::max();
  }

  // An empty surface text reads as one empty paragraph; it shows the prompt all the same.
  const bool emptySurface = ADocument.Blocks().empty() || (FDocument == nullptr && FSurfaceText.isEmpty());
  // Static, so that the reference below can bind to it; a vector of unique_ptr could not be
  // copied.
  static const std::vector<std::unique_ptr<TVelRichBlock>> kNoPreviewBlocks;
  const auto& blocks = emptySurface ? kNoPreviewBlocks : ADocument.Blocks();
  // The number a numbered item shows: the one its markup line holds, or the running count
  // for an item that holds none.
  int running = 1;
  // Keeps state, so each pass calls it once per block, in order, even for blocks it then skips.
  // Any other block kind resets the count. A number of its own does not restart it: items with
  // none, 7 and none show 1, 7 and 3.
  auto numberText = [&running](const TVelRichBlock& ABlock) {
    if (ABlock.Kind() != TVelRichBlockKind::vrbkNumberItem) {
      running = 1;
      return QString();
    }
    const int shown = ABlock.Number() > 0 ? ABlock.Number() : running;
    ++running;
    return QString::number(shown) + QStringLiteral(". ");
  };

  // Pass 1: count the pages.
  FPageCount = 1;
  double y = 0;
  std::vector<float> heights;
  heights.reserve(blocks.size());
  std::vector<double> lines;
  // The first and the last page each block is on (page mode).
  std::vector<std::pair<int, int>> blockPages;
  blockPages.reserve(blocks.size());
  // Where each block ends on its last page.
  std::vector<double> blockEndY;
  blockEndY.reserve(blocks.size());
  for (std::size_t index = 0; index < blocks.size(); ++index) {
    const TVelRichBlock& block = *blocks[index];
    const QString number = numberText(block);
    // The mail surface uses the estimate; page mode measures, since its page breaks depend on
    // these heights.
    const double h = FMailSurfaceMode ? EstimateBlockHeight(block, number)
                                      : MeasureBlockHeight(static_cast<int>(index), block, number);
    heights.push_back(static_cast<float>(h));
    // Taken before any break: a block that moves whole from page 0 to page 1 gets the range 0 to
    // 1.
    blockPages.emplace_back(FPageCount - 1, FPageCount - 1);
    double lineTotal = 0;
    // A block taller than a page body is split between lines where its line heights are known,
    // otherwise at plain heights.
    if (h > g.BodyHeight && BlockLineHeights(block, number, lines, lineTotal) && !lines.empty()) {
      std::size_t k = 0;
      while (k < lines.size()) {
        // The test for y > 0 lets a line taller than the body go onto an empty page; without it
        // the loop would open pages forever.
        if (y > 0 && lines[k] > g.BodyHeight - y) {
          ++FPageCount;
          y = 0;
          continue;
        }
        // At least one line is taken each round, which guarantees progress. With a body of 562 and
        // lines of 100, an empty page takes five.
        double sum = lines[k];
        std::size_t taken = 1;
        while (k + taken < lines.size() && sum + lines[k + taken] <= g.BodyHeight - y) sum += lines[k + taken++];
        k += taken;
        // The gap of 12 follows only the last line and takes no part in the fit test.
        y += sum + (k >= lines.size() ? 12 : 0);
        if (k < lines.size()) {
          ++FPageCount;
          y = 0;
        }
      }
    } else if (h > g.BodyHeight) {
      double rest = h;
      while (rest > 0) {
        double room = g.BodyHeight - y;
        // A strip under 96 is left blank unless the rest fits into it. With a body of 562, y at
        // 500 and a height of 1000, the room of 62 is skipped; the next two pages take 562 and
        // 438. A fresh page always passes, as BodyHeight is at least 160.
        if (room < 96 && rest > room) {
          ++FPageCount;
          y = 0;
          room = g.BodyHeight;
        }
        const double t = std::min(room, rest);
        if (t > 0) {
          y += t;
          rest -= t;
          if (rest > 0.5) {
            ++FPageCount;
            y = 0;
          }
        } else {
          ++FPageCount;
          y = 0;
        }
      }
    } else {
      // A block that fits into a body is never split; it moves whole to the next page.
      if (y > 0 && y + h > g.BodyHeight) {
        ++FPageCount;
        y = 0;
      }
      y += h;
    }
    blockPages.back().second = FPageCount - 1;
    blockEndY.push_back(y);
  }

  double nextPageTop = 0;
  if (FMailSurfaceMode) {
    // The summed heights now give the one page its real size: a y of 2000 makes 2000 + 12 + 18 +
    // 24 = 2054. The body then exceeds every single block, so pass 2 slices none.
    FPageCount = 1;
    g.PageHeight = std::max(g.PageHeight, y + g.MarginTop + g.MarginBottom + 24);
    g.BodyHeight = std::max(160.0, g.PageHeight - g.MarginTop - g.MarginBottom);
  } else if (title != nullptr) {
    nextPageTop = title->y() + title->boundingRect().height() + 18;
  }
  const double firstPageTop = nextPageTop;

  // A long document in page mode gets block items only on the pages near the visible part
  // (two pages before and after it), the caret's and the selection's, and a page asked for
  // on its own; scrolling towards another page rebuilds (see scrollContentsBy). Page breaks
  // stay those of pass 1, so the built pages look as in a whole build.
  FBuiltPages.clear();
  // Print output skips this and gets every page filled. An empty FBuiltPages means that all pages
  // are built.
  if (!FMailSurfaceMode && !FPrintOutput && FPageCount > 1) {
    std::vector<char> wanted(static_cast<std::size_t>(FPageCount), 0);
    // The top of page p in the scene is FPagesOrigin + p * FPagesStride. With a page height of 750
    // and no title, page 2 starts at 12 + 2 * 774 = 1560.
    FPagesStride = g.PageHeight + 24;
    FPagesOrigin = 12 + firstPageTop;
    // Clamps to the existing pages, so callers may ask beyond either end.
    auto want = [&](int AFirst, int ALast) {
      for (int p = std::max(0, AFirst); p <= std::min(FPageCount - 1, ALast); ++p) wanted[static_cast<std::size_t>(p)] = 1;
    };
    want(PageAtSceneY(savedScroll.y()) - 2, PageAtSceneY(savedScroll.y() + viewHeight) + 2);
    if (FWantedPage >= 0) want(FWantedPage, FWantedPage);
    if (FDocument == nullptr && !FSurfaceText.isEmpty()) {
      const int count = static_cast<int>(blocks.size());
      for (const int position : {CaretPosition(), SurfaceSelStart(), SurfaceSelEnd()}) {
        const int at = SourceBlockAt(position, count);
        if (at >= 0) want(blockPages[static_cast<std::size_t>(at)].first, blockPages[static_cast<std::size_t>(at)].second);
      }
    }
    // If every page is wanted, the list stays empty and the build counts as whole.
    if (std::find(wanted.begin(), wanted.end(), 0) != wanted.end()) FBuiltPages = std::move(wanted);
  }
  // One wanted page in its range is enough for a block to be drawn in full, also on its other
  // pages.
  auto blockBuilt = [&](std::size_t AIndex) {
    if (FBuiltPages.empty()) return true;
    for (int p = blockPages[AIndex].first; p <= blockPages[AIndex].second; ++p)
      if (FBuiltPages[static_cast<std::size_t>(p)] != 0) return true;
    return false;
  };

  QGraphicsRectItem* body = nullptr;
  // Replaces body, resets y and advances nextPageTop. Every page gets its frame, header and
  // footer, even if its blocks are not drawn, so positions and total height do not depend on what
  // is built.
  auto startPage = [&](int APage) {
    const double frameX = FMailSurfaceMode ? 0 : std::max(0.0, (contentLayoutWidth - g.PageWidth) / 2);
    QGraphicsRectItem* frame;
    if (FMailSurfaceMode) {
      frame = new QGraphicsRectItem(0, 0, g.PageWidth, g.PageHeight, content);
      frame->setPen(Qt::NoPen);
    } else {
      auto* rounded = new TPreviewRoundedPageFrame(0, 0, g.PageWidth, g.PageHeight, content);
      rounded->setPen(QPen(QColor(0xFFD6DEE8), 1));
      frame = rounded;
    }
    frame->setBrush(QColor(0xFFFFFFFF));
    frame->setPos(frameX, nextPageTop);
    SetPreviewItemTag(frame, QStringLiteral("page|") + QString::number(APage));
    if (!pageLayout.HeaderText.trimmed().isEmpty()) {
      auto* header = new QGraphicsTextItem(frame);
      ConfigurePreviewLabel(header, g.MarginTop * 0.35, pageLayout.HeaderText, 12, 0, g.ContentWidth);
      header->setDefaultTextColor(QColor(0xFF64748B));
      header->setX(g.MarginLeft);
    }
    body = NewPreviewPageLayoutItem(frame, g.MarginLeft, g.MarginTop + g.HeaderReserve, g.ContentWidth, 10);
    y = 0;
    QString footer = pageLayout.FooterText.trimmed();
    if (pageLayout.ShowPageNumbers) {
      // Needs the final FPageCount, which is why the pages are counted before the first one is
      // made.
      const QString numbers = PreviewPageNumberText(APage + 1, FPageCount);
      footer = footer.isEmpty() ? numbers : footer + QStringLiteral("   ") + numbers;
    }
    if (!footer.isEmpty()) {
      auto* label = new QGraphicsTextItem(frame);
      ConfigurePreviewLabel(label, 0, footer, 12, 0, g.ContentWidth);
      label->setDefaultTextColor(QColor(0xFF64748B));
      label->setPos(g.MarginLeft, g.PageHeight - g.MarginBottom - label->boundingRect().height() - 8);
    }
    nextPageTop = frame->y() + g.PageHeight + 24;
  };
  auto closePage = [&] { SetPreviewPageLayoutHeight(body, std::max(4.0, y)); };

  int page = 0;
  startPage(page);
  // The old page has to be closed first: startPage overwrites both body and y, which closePage
  // reads.
  auto nextPage = [&] {
    closePage();
    ++page;
    startPage(page);
  };

  if (blocks.empty()) {
    const double width = std::max(220.0, g.ContentWidth - 12);
    const double height = std::max(44.0, static_cast<double>(FBodyFontSize) + 26);
    auto* surface = NewPreviewPageLayoutItem(body, 0, 4, width, height);
    SetPreviewItemTag(surface, QStringLiteral("empty-surface"));
    if (HasEditingFocus() && SurfaceSelLength() == 0) {
      auto* caret = new QGraphicsRectItem(0, 0, 2, std::max(20.0, static_cast<double>(FBodyFontSize) + 6), body);
      caret->setPos(0, 5);
      caret->setPen(Qt::NoPen);
      caret->setBrush(QColor(0xFF0F172A));
      caret->setVisible(FCaretVisible);
      SetCaretItem(caret);
    }
    auto* prompt = new QGraphicsTextItem(body);
    ConfigurePreviewLabel(prompt, 4, EmptyDocumentPrompt(), FBodyFontSize, 0, width - 8);
    prompt->setX(8);
    prompt->setDefaultTextColor(QColor(0xFF94A3B8));
    // Clicks on the prompt go through to the items below it.
    prompt->setAcceptedMouseButtons(Qt::NoButton);
    y = surface->y() + height + 16;
  }

  // Pass 2: fill the pages.
  running = 1;
  for (std::size_t index = 0; index < blocks.size(); ++index) {
    const TVelRichBlock& block = *blocks[index];
    const int blockIndex = static_cast<int>(index);
    const QString number = numberText(block);
    const double h = heights[index];
    // Skipped blocks still add their estimated height, so the following ones keep their place.
    if (FMailSurfaceMode && (y + h < FVirtualRenderTop || y > FVirtualRenderBottom)) {
      y += h;
      continue;
    }
    if (!blockBuilt(index)) {
      // Not drawn: the page breaks of pass 1, for the same heights.
      const int lastPage = blockPages[index].second;
      while (page < lastPage) nextPage();
      // Overrides the 0 left by nextPage, so the next drawn block starts where pass 1 put it.
      y = blockEndY[index];
      continue;
    }
    double lineTotal = 0;
    if (h > g.BodyHeight && BlockLineHeights(block, number, lines, lineTotal) && !lines.empty()) {
      double offset = 0;
      std::size_t k = 0;
      while (k < lines.size()) {
        // Here and below, the page test keeps pass 2 from going beyond the counted pages; on the
        // last page the remaining lines are placed without another break.
        if (y > 0 && lines[k] > g.BodyHeight - y && page < FPageCount - 1) {
          nextPage();
          continue;
        }
        double sum = lines[k];
        std::size_t taken = 1;
        while (k + taken < lines.size() && sum + lines[k + taken] <= g.BodyHeight - y) sum += lines[k + taken++];
        k += taken;
        // The offset is the height of the lines already shown; the slice draws the block shifted
        // up by it.
        RenderBlockSlice(blockIndex, block, body, y, offset, sum + (k >= lines.size() ? 12 : 0), number);
        offset += sum;
        if (k < lines.size() && page < FPageCount - 1) nextPage();
      }
    } else if (h > g.BodyHeight) {
      double rest = h;
      double offset = 0;
      while (rest > 0) {
        double room = g.BodyHeight - y;
        if (room < 96 && rest > room && page < FPageCount - 1) {
          nextPage();
          room = g.BodyHeight;
        }
        const double t = std::min(room, rest);
        // On the last page no further page is opened, so without this exit a used-up body would
        // loop forever.
        if (t <= 0) break;
        RenderBlockSlice(blockIndex, block, body, y, offset, t, number);
        offset += t;
        rest -= t;
        if (rest > 0.5 && page < FPageCount - 1) nextPage();
      }
    } else {
      if (y > 0 && y + h > g.BodyHeight && page < FPageCount - 1) nextPage();
      RenderBlock(blockIndex, block, body, y, number);
    }
  }

  closePage();
  const double contentHeight = FMailSurfaceMode ? g.PageHeight : firstPageTop + FPageCount * (g.PageHeight + 24);
  SetPreviewPageLayoutHeight(content, contentHeight);
  const QRectF area = content->mapRectToScene(content->rect());
  // In page mode the extra 12 below matches the offset of content at the top.
  FScene->setSceneRect(0, 0, std::max(area.right(), 1.0),
      area.bottom() + (FMailSurfaceMode ? 0 : 12));
  const double maxX = std::max(0.0, contentLayoutWidth - width() + 24);
  // The new content may be shorter than the old. The floor of 0 also keeps the bounds of
  // std::clamp in order.
  const double maxY = std::max(0.0, contentHeight - viewHeight + 24);
  SetViewportPosition(QPointF(std::clamp(savedScroll.x(), 0.0, maxX), std::clamp(savedScroll.y(), 0.0, maxY)));
}

// Binary search over ascending range starts. With starts 0, 10 and 25, position 12 gives block 1,
// and anything from 25 on gives block 2. The result is -1 without blocks, before the first start
// or when a range cannot be read.
int TVelDocumentPreview::SourceBlockAt(int APosition, int ABlockCount) const {
  // Block ranges follow the source in block order: the last block that starts at or
  // before the position holds it.
  int low = 0;
  int high = ABlockCount - 1;
  int found = -1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    TPreviewSourceRange range;
    if (!TryGetBlockSourceRange(middle, range)) return -1;
    if (range.Start <= APosition) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

// Draws the whole block into an inner item moved up by AOffset and lets the clip item cut out the
// window. Offset 562 and height 438 show the part from 562 to 1000. A block split over several
// pages is therefore rendered once per slice.
void TVelDocumentPreview::RenderBlockSlice(int ABlockIndex, const TVelRichBlock& ABlock, QGraphicsItem* ABody,
    double& AY, double AOffset, double AHeight, const QString& ANumberText) {
  auto* clip = NewPreviewPageLayoutItem(ABody, 0, AY, FRenderContentWidth, std::max(0.0, AHeight));
  clip->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
  auto* inner = NewPreviewPageLayoutItem(clip, 0, -AOffset, FRenderContentWidth, 10);
  double drawn = 0;
  RenderBlock(ABlockIndex, ABlock, inner, drawn, ANumberText);
  SetPreviewPageLayoutHeight(inner, std::max(4.0, drawn));
  // AY advances by what was really drawn: if the block above ends at 900, the slice shrinks to
  // 338.
  const double shown = std::min(AHeight, std::max(0.0, drawn - AOffset));
  SetPreviewPageLayoutHeight(clip, shown);
  AY += shown;
}

void TVelDocumentPreview::PaintPageToCanvas(int APageIndex, QPainter* APainter, const QRectF& ARect) {
  if (APainter == nullptr) return;
  // A page left without block items is built on demand. An index out of range causes no rebuild
  // while the scene has items, and then ends at the null test below.
  if (FScene->items().isEmpty() || (APageIndex >= 0 && APageIndex < FPageCount && !IsPageBuilt(APageIndex))) {
    // Set only for the duration of this refresh, which then includes the page wherever the view is
    // scrolled; -1 means no page is asked for.
    FWantedPage = APageIndex;
    RefreshPreview(false);
    FWantedPage = -1;
  }
  const QGraphicsItem* page = FindPageControl(APageIndex);
  if (page == nullptr) return;
  const QRectF source = page->mapRectToScene(page->boundingRect());
  // The page is stretched to fill ARect, so the caller's rectangle decides the proportions.
  FScene->render(APainter, ARect, source, Qt::IgnoreAspectRatio);
}

}
