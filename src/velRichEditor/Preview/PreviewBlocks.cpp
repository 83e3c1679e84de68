// The items of one block of the preview: a text block is one paint box over its shaped
// text, with highlight, caret and hit-zone items placed from the layout's rectangles;
// rules, images and tables are drawn from rectangles and labels.

#include "DocumentPreview.h"
#include "HtmlViewer/Images/QtImageReading.h"

#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QPainter>
#include <QPainterPath>
#include <QImageReader>

#include <array>
#include <cmath>

namespace velRichEditor {

namespace {

// An invisible container: its rectangle starts at the local origin and setPos carries the place,
// so children are placed relative to the container and move with it. The parent item owns it.
QGraphicsRectItem* NewPreviewBlockLayoutItem(QGraphicsItem* AParent, double AX, double AY, double AWidth, double AHeight) {
  auto* item = new QGraphicsRectItem(0, 0, AWidth, AHeight, AParent);
  item->setPos(AX, AY);
  item->setPen(Qt::NoPen);
  item->setBrush(Qt::NoBrush);
  return item;
}

// Mouse buttons are refused, so a press on a highlight, the caret or the quote bar goes on to
// whatever item lies beneath it.
QGraphicsRectItem* NewPreviewFilledRect(QGraphicsItem* AParent, const QRectF& ARect, const QColor& AFill) {
  auto* item = new QGraphicsRectItem(0, 0, ARect.width(), ARect.height(), AParent);
  item->setPos(ARect.topLeft());
  item->setPen(Qt::NoPen);
  item->setBrush(AFill);
  item->setAcceptedMouseButtons(Qt::NoButton);
  return item;
}

// Containers are created with a provisional height, because labels and layouts are measured only
// once they exist. The real height is set here afterwards; position and width stay as they were.
void SetPreviewBlockLayoutHeight(QGraphicsRectItem* AItem, double AHeight) {
  QRectF rect = AItem->rect();
  rect.setHeight(AHeight);
  AItem->setRect(rect);
}

// A frame with rounded corners (the image frame).
class TPreviewRoundedBlockFrame : public QGraphicsRectItem {
public:
  using QGraphicsRectItem::QGraphicsRectItem;
  // The rectangle is drawn in by half the pen's width, since a stroke is centred on its path. A
  // pen of 2 gives an inset of 1, so the outline stays within the rectangle. The class is also how
  // ImageFrameTrack recognises the picture's frame among the host's children.
  void paint(QPainter* APainter, const QStyleOptionGraphicsItem*, QWidget*) override {
    APainter->setPen(pen());
    APainter->setBrush(brush());
    const double inset = pen().widthF() / 2;
    APainter->drawRoundedRect(rect().adjusted(inset, inset, -inset, -inset), 8, 8);
  }
};

// Joins the numbers with a bar: {8, 3, 1} becomes "8|3|1". The first number tells the kind of
// item, the next the block, and further ones a row, a column or a choice.
QString PreviewJoinedTag(std::initializer_list<int> AParts) {
  QStringList parts;
  for (int part : AParts) parts << QString::number(part);
  return parts.join(QLatin1Char('|'));
}

// A local picture: only a regular file of a bounded size is opened, and decoding runs
// under an allocation limit, so a device, a FIFO or a huge file never stalls the view.
bool LoadPreviewLocalPicture(const QString& APath, QImage& AImage) {
  const QFileInfo info(APath);
  if (!info.isFile() || info.size() > TVelDocumentPreview::kMaxLocalImageBytes) return false;
  QImageReader reader(APath);
  // The limit counts megabytes. It is a static setting of QImageReader, so it holds for the other
  // readers in the process too and not just for this one.
  reader.setAllocationLimit(256);
  // The conditions run from left to right: nothing is decoded unless ImageReaderMayRead agrees,
  // and a failed read or an empty picture counts as not loaded.
  return HtmlViewer::ImageReaderMayRead(reader) && reader.read(&AImage) && !AImage.isNull();
}

// A command button of the strip over a selected picture or table: a framed caption.
void AddPreviewStripButton(QGraphicsItem* AStrip, double AX, double AY, double AWidth, const QString& ACaption,
    const QString& ATag) {
  // The box and its caption carry the same tag, so the command can be read from whichever of the
  // two items the pointer hits.
  auto* button = new QGraphicsRectItem(0, 0, AWidth, 30, AStrip);
  button->setPos(AX, AY);
  button->setPen(QPen(QColor(0xFFB8C4D4), 1));
  button->setBrush(QColor(0xFFF4F7FB));
  SetPreviewItemTag(button, ATag);
  auto* label = new QGraphicsSimpleTextItem(ACaption, button);
  QFont font = label->font();
  font.setPixelSize(12);
  label->setFont(font);
  label->setBrush(QColor(0xFF1F2937));
  const QRectF bounds = label->boundingRect();
  // Centres the caption by its measured size, so the font has to be set before the bounds are
  // taken. A caption 30 wide in a button of 54 starts at x = 12.
  label->setPos((AWidth - bounds.width()) / 2, (30 - bounds.height()) / 2);
  SetPreviewItemTag(label, ATag);
}

// The alignment buttons "Left", "Center" and "Right" of a strip.
void AddPreviewAlignButtons(QGraphicsItem* AStrip, int ABlockIndex) {
  // The last number of each tag is the alignment chosen: 0 left, 1 centre, 2 right. The buttons
  // span 0 to 54, 60 to 124 and 130 to 188, so whatever follows in the strip has to start to the
  // right of 188.
  AddPreviewStripButton(AStrip, 0, 0, 54, PreviewUiText("richEditor.preview.strip.left", "Links"),
      PreviewJoinedTag({8, ABlockIndex, 0}));
  AddPreviewStripButton(AStrip, 60, 0, 64, PreviewUiText("richEditor.preview.strip.center", "Zentriert"),
      PreviewJoinedTag({8, ABlockIndex, 1}));
  AddPreviewStripButton(AStrip, 130, 0, 58, PreviewUiText("richEditor.preview.strip.right", "Rechts"),
      PreviewJoinedTag({8, ABlockIndex, 2}));
}

// The sideways offset bar of a strip, from -120 to 120 at the block's offset.
void AddPreviewOffsetBar(QGraphicsItem* AStrip, int ABlockIndex, double AX, double AWidth, int AOffset) {
  // The bar limits its value to -120 to 120, so a block with a larger stored offset shows the
  // thumb at the end of the bar.
  auto* bar = new TPreviewTrackBar(AWidth, 28, -120, 120, AOffset, AStrip);
  bar->setPos(AX, 2);
  SetPreviewItemTag(bar, PreviewJoinedTag({9, ABlockIndex}));
}

// The same test of file kind and size that loading applies, but without opening the file.
// RenderImageBlock uses it to pick the default height and to decide whether to load at all.
bool IsPreviewLocalPictureFile(const QString& APath) {
  if (APath.isEmpty()) return false;
  const QFileInfo info(APath);
  return info.isFile() && info.size() <= TVelDocumentPreview::kMaxLocalImageBytes;
}

}  // namespace

// The maximum is raised to at least the minimum before the value is clamped, because std::clamp
// needs its bounds in order. The value's initializer reads both limits, so these have to be
// declared before it in the class; members are initialized in declaration order.
TPreviewTrackBar::TPreviewTrackBar(double AWidth, double AHeight, double AMinimum, double AMaximum, double AValue,
    QGraphicsItem* AParent)
    : QGraphicsRectItem(0, 0, AWidth, AHeight, AParent),
      FMinimum(AMinimum),
      FMaximum(std::max(AMinimum, AMaximum)),
      FValue(std::clamp(AValue, FMinimum, FMaximum)) {
  setPen(Qt::NoPen);
  setBrush(Qt::NoBrush);
}

// The ellipse is centred on the item's origin, so setPos with a column's edge puts the middle of
// the grip exactly on that edge.
TPreviewColumnHandle::TPreviewColumnHandle(QGraphicsItem* AParent)
    : QGraphicsEllipseItem(-kGripSize, -kGripSize, 2 * kGripSize, 2 * kGripSize, AParent) {
  setPen(QPen(QColor(0xFF0B6BCB), 1.5));
  setBrush(QColor(0xFFFFFFFF));
}

// The item's rectangle is the picture area itself. The grips reach beyond it, which is why
// boundingRect and shape are overridden.
TPreviewResizeFrame::TPreviewResizeFrame(double AWidth, double AHeight, QGraphicsItem* AParent)
    : QGraphicsRectItem(0, 0, AWidth, AHeight, AParent) {
  setPen(QPen(QColor(0xFF0B6BCB), 1));
  setBrush(Qt::NoBrush);
}

namespace {

// The centres of the eight grips, in the order of the parts.
std::array<QPointF, 8> PreviewResizeGripCentres(const QRectF& ARect) {
  // Clockwise from the top left corner. PartAt turns a position in this array into a part by
  // adding 1, so the order here and the order of the enumeration have to change together.
  const QPointF c = ARect.center();
  return {ARect.topLeft(), QPointF(c.x(), ARect.top()), ARect.topRight(), QPointF(ARect.right(), c.y()),
      ARect.bottomRight(), QPointF(c.x(), ARect.bottom()), ARect.bottomLeft(), QPointF(ARect.left(), c.y())};
}

}  // namespace

TPreviewResizeFrame::TPart TPreviewResizeFrame::PartAt(QPointF ALocal) const {
  // Grips are tested before the inside, since their inner halves overlap it. Each one answers
  // within half its size plus 1 around its centre, and where grips of a small frame overlap, the
  // first in the order wins.
  const auto centres = PreviewResizeGripCentres(rect());
  for (std::size_t i = 0; i < centres.size(); ++i)
    if (std::abs(ALocal.x() - centres[i].x()) <= kGripSize / 2 + 1 && std::abs(ALocal.y() - centres[i].y()) <= kGripSize / 2 + 1)
      return static_cast<TPart>(i + 1);
  return rect().contains(ALocal) ? rfpInside : rfpNone;
}

// Works from the rectangle at the start of the drag and the whole distance since then, not from
// the last step, so rounding or hitting the minimum size does not add up over many moves.
QRectF TPreviewResizeFrame::Dragged(const QRectF& AStart, TPart APart, QPointF ADelta) {
  QRectF r = AStart;
  // Dragging the inside moves the rectangle and keeps its size. For the grips below, a corner sets
  // two of the flags and a side one; rfpNone sets none and gives the start rectangle back.
  if (APart == rfpInside) return r.translated(ADelta);
  const bool left = APart == rfpTopLeft || APart == rfpLeft || APart == rfpBottomLeft;
  const bool right = APart == rfpTopRight || APart == rfpRight || APart == rfpBottomRight;
  const bool top = APart == rfpTopLeft || APart == rfpTop || APart == rfpTopRight;
  const bool bottom = APart == rfpBottomLeft || APart == rfpBottom || APart == rfpBottomRight;
  // A moving edge stops kMinimumSize short of the opposite edge, which stays fixed. With the sides
  // at 100 and 200, pulling the left edge 500 to the right leaves it at 200 - kMinimumSize, so the
  // rectangle never turns inside out.
  if (left) r.setLeft(std::min(AStart.left() + ADelta.x(), AStart.right() - kMinimumSize));
  if (right) r.setRight(std::max(AStart.right() + ADelta.x(), AStart.left() + kMinimumSize));
  if (top) r.setTop(std::min(AStart.top() + ADelta.y(), AStart.bottom() - kMinimumSize));
  if (bottom) r.setBottom(std::max(AStart.bottom() + ADelta.y(), AStart.top() + kMinimumSize));
  return r;
}

// Covers the outer halves of the grips and their outline. The scene repaints by this rectangle, so
// a smaller one would leave traces of the grips behind during a drag.
QRectF TPreviewResizeFrame::boundingRect() const {
  const double half = kGripSize / 2 + 1;
  return rect().adjusted(-half, -half, half, half);
}

// Hit-testing uses the shape. The default one follows the plain rectangle, and the outer half of a
// grip would then miss the pointer.
QPainterPath TPreviewResizeFrame::shape() const {
  QPainterPath path;
  path.addRect(boundingRect());
  return path;
}

void TPreviewResizeFrame::paint(QPainter* APainter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QColor colour(0xFF0B6BCB);
  APainter->setPen(QPen(colour, 1, Qt::DashLine));
  APainter->setBrush(Qt::NoBrush);
  APainter->drawRect(rect());
  APainter->setPen(QPen(colour, 1));
  APainter->setBrush(QColor(0xFFFFFFFF));
  // The grips are painted after the dashed outline and filled white, so the dashes do not show
  // through them.
  for (const QPointF& centre : PreviewResizeGripCentres(rect()))
    APainter->drawRect(QRectF(centre.x() - kGripSize / 2, centre.y() - kGripSize / 2, kGripSize, kGripSize));
}

// Turns a position on the bar into a value: on a bar 240 wide from -120 to 120, x = 60 gives -120
// + 0.25 * 240 = -60. Positions beyond the ends give the end values. A bar without width or
// without a range gives the minimum, which also avoids dividing by zero.
double TPreviewTrackBar::ValueAt(double AMinimum, double AMaximum, double AWidth, double AX) {
  if (AWidth <= 0 || AMaximum <= AMinimum) return AMinimum;
  return AMinimum + std::clamp(AX / AWidth, 0.0, 1.0) * (AMaximum - AMinimum);
}

// The inverse of ValueAt: -60 on a bar 240 wide from -120 to 120 lies at x = 60. An empty range
// puts the thumb at 0.
double TPreviewTrackBar::ThumbX() const {
  if (FMaximum <= FMinimum) return 0;
  return (FValue - FMinimum) / (FMaximum - FMinimum) * rect().width();
}

void TPreviewTrackBar::paint(QPainter* APainter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QRectF area = rect();
  const double middle = area.center().y();
  APainter->setRenderHint(QPainter::Antialiasing);
  APainter->setPen(Qt::NoPen);
  APainter->setBrush(QColor(0xFFD0D7E2));
  APainter->drawRoundedRect(QRectF(area.left(), middle - 2, area.width(), 4), 2, 2);
  // Keeps the thumb of radius 7 whole at both ends, so near an end it is drawn up to 7 away from
  // ThumbX. The inner maximum keeps the clamp's bounds in order on bars narrower than 14.
  const double thumb = std::clamp(ThumbX(), 7.0, std::max(7.0, area.width() - 7));
  APainter->setBrush(QColor(0xFF0B6BCB));
  APainter->drawEllipse(QPointF(area.left() + thumb, middle), 7, 7);
}

// Picks the renderer by the block's kind. AY is the top of the block on entry and is moved below
// it before returning, so blocks rendered one after the other stack up without overlapping.
void TVelDocumentPreview::RenderBlock(int ABlockIndex, const TVelRichBlock& ABlock, QGraphicsItem* AParent, double& AY,
    const QString& ANumberText) {
  const QColor body(0xFF1F2937);
  switch (ABlock.Kind()) {
  case TVelRichBlockKind::vrbkHeading:
    RenderTextBlock(ABlockIndex, ABlock, AParent, AY, BlockFontSize(&ABlock), QString(), 0, pfsBold, body);
    return;
  case TVelRichBlockKind::vrbkBulletItem:
    RenderTextBlock(ABlockIndex, ABlock, AParent, AY, FBodyFontSize, QStringLiteral("- "), 0, 0, body);
    return;
  case TVelRichBlockKind::vrbkNumberItem:
    RenderTextBlock(ABlockIndex, ABlock, AParent, AY, FBodyFontSize, ANumberText, 0, 0, body);
    return;
  // The bar has to be created before the text, because RenderTextBlock moves AY on. The text is
  // indented by 18 to clear the bar, which is 6 wide.
  case TVelRichBlockKind::vrbkQuote: {
    auto* bar = NewPreviewFilledRect(AParent, QRectF(0, AY, 6, 64), QColor(0xFFD0D7E2));
    SetPreviewItemTag(bar, QString());
    RenderTextBlock(ABlockIndex, ABlock, AParent, AY, FBodyFontSize, QString(), 18, pfsItalic, QColor(0xFF5B6470));
    return;
  }
  // The line lies 6 below the block's top and the block takes 20 in all, which leaves 14 beneath
  // it.
  case TVelRichBlockKind::vrbkHorizontalRule: {
    auto* line = new QGraphicsLineItem(0, 0, FRenderContentWidth, 0, AParent);
    line->setPos(0, AY + 6);
    line->setPen(QPen(QColor(0xFFD0D7E2), 1));
    AY += 20;
    return;
  }
  case TVelRichBlockKind::vrbkImage:
    RenderImageBlock(ABlockIndex, ABlock, AParent, AY);
    return;
  case TVelRichBlockKind::vrbkTable:
    RenderTableBlock(ABlockIndex, ABlock, AParent, AY);
    return;
  // Kinds without a case of their own are shown as plain body text.
  default:
    RenderTextBlock(ABlockIndex, ABlock, AParent, AY, FBodyFontSize, QString(), 0, 0, body);
    return;
  }
}

// Shapes the block's text once, then places highlight, caret and hit zones from the rectangles the
// layout reports for each token. Two kinds of offset meet here: a token's RangeStart and
// RangeLength count in the laid-out text, while selection, caret and the zones count in the source
// text.
void TVelDocumentPreview::RenderTextBlock(int ABlockIndex, const TVelRichBlock& ABlock, QGraphicsItem* AParent,
    double& AY, float ASize, const QString& APrefix, double AIndent, TPreviewFontStyles AStyle, const QColor& AColor) {
  // The text keeps a width of at least 240, even where the indent or a narrow view would leave
  // less.
  const double width = std::max(240.0, FRenderContentWidth - AIndent);
  auto* layoutItem = NewPreviewBlockLayoutItem(AParent, AIndent, AY, width, 16);
  const double factor = LineSpacingFactor(&ABlock);
  const double minimum = MinimumLineHeight(ASize);
  const int caret = CaretPosition();
  const bool focused = HasEditingFocus();
  const int selStart = SurfaceSelStart();
  const int selEnd = SurfaceSelEnd();

  std::vector<TPreviewLayoutToken> tokens;
  const QString plain = BuildBlockTokens(ABlockIndex, ABlock, ASize, APrefix, AIndent, AStyle, AColor, tokens);
  double contentHeight = minimum;
  TPreviewTextPaintBox* paintBox = nullptr;
  // Without text there is no paint box. The block then keeps the height of one line and gets no
  // highlight, caret or hit zone.
  if (!plain.isEmpty()) {
    std::vector<QFont> fonts;
    std::unique_ptr<QTextLayout> textLayout =
        BuildTextLayout(plain, tokens, ASize, AIndent, AStyle, AColor, ABlock.Alignment(), fonts);
    contentHeight = std::max(minimum, textLayout->boundingRect().height());
    paintBox = new TPreviewTextPaintBox(layoutItem);
    paintBox->setAcceptedMouseButtons(Qt::NoButton);
    // The paint box takes over the layout together with its fonts. The local pointer is empty
    // afterwards, so the height is read before this call and the code below asks the box for the
    // layout.
    paintBox->SetLayout(std::move(textLayout), std::move(fonts));
  }

  // One entry per visual line, collected token by token. The -1 in the two positions below means
  // that no token with a known source has been met yet.
  std::vector<TPreviewLineHitTarget> targets;
  int blockStart = -1;
  int blockEnd = -1;
  bool caretPlaced = false;
  if (paintBox != nullptr) {
    const QTextLayout& textLayout = *paintBox->Layout();
    // The source range is looked up once for successive tokens of the same run. The starting value
    // equals no real run index, so the first token always triggers a lookup.
    int lastRun = std::numeric_limits<int>::min();
    TPreviewSourceRange runRange;
    bool runKnown = false;
    for (const TPreviewLayoutToken& token : tokens) {
      if (token.RangeLength <= 0) continue;
      if (token.RunIndex != lastRun) {
        lastRun = token.RunIndex;
        runKnown = TryGetRunSourceRange({1, ABlockIndex, token.RunIndex}, runRange);
      }
      // A token whose run has no place in the source is still painted, but it takes no part in
      // selection, caret or hit-testing.
      if (!runKnown) continue;
      // For a run that starts at 40 in the source, a token 6 into it with four characters covers
      // 46 to 50, the end not included.
      const int tokenStart = runRange.Start + token.RunTextOffset;
      const int tokenEnd = tokenStart + static_cast<int>(token.Text.size());
      const std::vector<QRectF> rects = RegionForRange(textLayout, token.RangeStart, token.RangeLength);
      for (const QRectF& rect : rects) {
        // Rectangles that overlap in height, with a slack of 2, belong to one visual line, so runs
        // of different font sizes join up. For a line from 0 to 18, a rectangle from 4 to 16 joins
        // it, and one from 22 to 40 starts a new line.
        auto joined = std::find_if(targets.begin(), targets.end(), [&](const TPreviewLineHitTarget& ATarget) {
          return rect.top() <= ATarget.Bottom + 2 && rect.bottom() >= ATarget.Top - 2;
        });
        if (joined != targets.end()) {
          joined->Left = std::min<float>(joined->Left, rect.left());
          joined->Top = std::min<float>(joined->Top, rect.top());
          joined->Right = std::max<float>(joined->Right, rect.right());
          joined->Bottom = std::max<float>(joined->Bottom, rect.bottom());
          // The line's source span grows to the smallest start and the largest end of the tokens
          // joined to it. OffsetInTextBlock answers with one of these two ends.
          joined->StartPos = std::min(joined->StartPos, tokenStart);
          joined->EndPos = std::max(joined->EndPos, tokenEnd);
        } else {
          // The values are given by position: bottom, end, left, right, start, top. Reordering the
          // struct's fields needs the same change here.
          targets.push_back({static_cast<float>(rect.bottom()), tokenEnd, static_cast<float>(rect.left()),
              static_cast<float>(rect.right()), tokenStart, static_cast<float>(rect.top())});
        }
      }
      blockStart = blockStart < 0 ? tokenStart : std::min(blockStart, tokenStart);
      blockEnd = std::max(blockEnd, tokenEnd);

      if (focused && selEnd > selStart) {
        // Cuts the selection down to this token and converts it back to layout offsets. With a
        // token from 46 to 50 and a selection from 48 to 60, the part is 48 to 50: two characters,
        // beginning at RangeStart + 2.
        const int from = std::max(selStart, tokenStart);
        const int to = std::min(selEnd, tokenEnd);
        if (to > from) {
          for (const QRectF& rect : RegionForRange(textLayout, token.RangeStart + (from - tokenStart), to - from)) {
            auto* highlight = NewPreviewFilledRect(layoutItem,
                QRectF(rect.left(), rect.top(), std::max(2.0, rect.width()), std::max(2.0, rect.height())),
                QColor(0xFFCCE3FF));
            // The order in depth within the block: the block's zone at -2, highlights at -1, the
            // text at 0, run zones at 1 and the caret at 2. The highlight thus never covers the
            // text.
            highlight->setZValue(-1);
          }
        }
      }

      const TResolvedRunStyle style =
          ResolveRunStyle(token.Text, token.Styles, ASize, token.FontFamily, token.FontSize, AStyle);
      // The caret is drawn only for an empty selection with the editing focus. Both ends of a
      // token count, so at the border of two tokens the first one takes it, and caretPlaced stops
      // the second from drawing another.
      if (!caretPlaced && focused && selEnd == selStart && tokenStart <= caret && caret <= tokenEnd && !rects.empty()) {
        QRectF at = rects.front();
        double x = at.left();
        // Inside a token the caret stands at the right edge of the text before it. The last
        // rectangle is taken, because a wrapped token has several and the caret belongs to the
        // lowest one.
        if (caret > tokenStart) {
          const std::vector<QRectF> before = RegionForRange(textLayout, token.RangeStart, caret - tokenStart);
          if (!before.empty()) {
            at = before.back();
            x = at.right();
          }
        }
        auto* caretItem = NewPreviewFilledRect(layoutItem,
            QRectF(std::max(0.0, x), std::max(0.0, at.top() - 1), 2, std::max(18.0, at.height() + 2)), QColor(0xFF0F172A));
        caretItem->setZValue(2);
        // A render can happen in the middle of a blink, so the new caret takes over the current
        // state instead of starting out visible.
        caretItem->setVisible(FCaretVisible);
        SetCaretItem(caretItem);
        caretPlaced = true;
      }

      if (!token.Binding.isEmpty()) {
        for (const QRectF& rect : rects) {
          // The zone is a little larger than the text and at least 6 wide, so a narrow character
          // can still be hit.
          auto* zone = new TPreviewRunHitZone(0, 0, std::max(6.0, rect.width() + 2),
              std::max(style.Height * factor, rect.height() + 4), layoutItem);
          zone->setPos(rect.left(), std::max(0.0, rect.top() - 1));
          zone->setPen(Qt::NoPen);
          zone->setBrush(Qt::NoBrush);
          zone->setZValue(1);
          SetPreviewItemTag(zone, token.Binding);
          // OffsetAtPoint measures the token's text again with this font to find the character
          // under the pointer. Family, size and style therefore have to be those resolved for the
          // display, or clicks land on the wrong character.
          zone->TokenDocumentStart = tokenStart;
          zone->TokenText = token.Text;
          zone->RunTextOffset = token.RunTextOffset;
          zone->FontFamily = style.Family;
          zone->FontSize = style.Size;
          zone->FontStyle = style.Style;
        }
      }
    }
  }
  if (!targets.empty()) {
    TPreviewSourceRange range;
    // Widens the span to the block's whole source range, so the zone also covers source positions
    // at its ends that no token shows.
    if (TryGetBlockSourceRange(ABlockIndex, range)) {
      blockStart = blockStart < 0 ? range.Start : std::min(blockStart, range.Start);
      blockEnd = std::max(blockEnd, range.Start + range.Length);
    }
    if (blockStart < 0) blockStart = blockEnd;
    // The zone behind the whole text catches points between and beside the runs. The line entries
    // are moved into it, so they must not be read after this.
    auto* zone = new TPreviewTextBlockHitZone(0, 0, width,
        std::max(16.0, paintBox != nullptr ? contentHeight * factor : 0.0), layoutItem);
    zone->setPen(Qt::NoPen);
    zone->setBrush(Qt::NoBrush);
    zone->setZValue(-2);
    zone->DocumentStart = blockStart;
    zone->DocumentEnd = blockEnd;
    zone->LineTargets = std::move(targets);
  }
  // The line spacing scales the measured height, but the block never gets lower than one line. A
  // content height of 40 at a factor of 1.5 takes 60, and AY moves on by 68 with the gap.
  const double height = std::max(contentHeight * factor, minimum);
  SetPreviewBlockLayoutHeight(layoutItem, height);
  AY += height + 8;
}

// Builds the host with frame, size label and description, and for a selected block the command
// strip above and the resize frame on top. ImageFrameTrack finds these items again by tag, type
// and parent, so changes to this tree have to be matched there.
void TVelDocumentPreview::RenderImageBlock(int ABlockIndex, const TVelRichBlock& ABlock, QGraphicsItem* AParent,
    double& AY) {
  const bool selected = FObjectCommandsShown && IsBlockSelected(ABlockIndex);
  const QString& reference = ABlock.Reference();
  const bool localFile = IsPreviewLocalPictureFile(reference);
  const bool remote = TVelRemoteImageCache::IsRemoteUrl(reference);
  // A stated width is limited to the content width less 20; without one the picture takes at most
  // 620. In a content of 700, a width of 900 becomes 680 and a missing one 620.
  const double w = ABlock.ImageWidth() >= 1 ? std::min<double>(ABlock.ImageWidth(), FRenderContentWidth - 20)
                                            : std::min(FRenderContentWidth - 20, 620.0);
  const double h = ABlock.ImageHeight() >= 1 ? ABlock.ImageHeight() : (localFile ? 220 : 120);
  const QString tag = PreviewJoinedTag({2, ABlockIndex});

  auto* layoutItem = NewPreviewBlockLayoutItem(AParent, 0, AY, FRenderContentWidth, 10);
  double strip = 0;
  if (selected) {
    auto* commands = NewPreviewBlockLayoutItem(layoutItem, 0, 0, FRenderContentWidth, 34);
    AddPreviewAlignButtons(commands, ABlockIndex);
    AddPreviewOffsetBar(commands, ABlockIndex, 200, std::max(32.0, FRenderContentWidth - 208), ABlock.OffsetX());
    // The strip's height and a gap of 6 push the host down; without a selection this stays 0.
    strip = 34 + 6;
  }
  // The frame is 8 larger than the picture on each side, so the block is aligned by w + 16. The
  // host is at least 220 wide to give the description room, unless the content's right edge comes
  // first.
  const double x = BlockLeft(ABlock, w + 16);
  auto* host = NewPreviewBlockLayoutItem(layoutItem, x, strip, std::min(FRenderContentWidth - x, std::max(w + 16, 220.0)), 10);
  SetPreviewItemTag(host, PreviewJoinedTag({15, ABlockIndex}));
  auto* frame = new TPreviewRoundedBlockFrame(0, 0, w + 16, h + 16, host);
  frame->setBrush(QColor(0xFFFFFFFF));
  frame->setPen(selected ? QPen(QColor(0xFF0B6BCB), 2) : QPen(QColor(0xFFD8E0EA), 1));
  SetPreviewItemTag(frame, tag);

  QImage picture;
  bool loading = false;
  if (localFile) {
    // The result is not needed here: a picture that could not be loaded stays null, and the label
    // below takes its place.
    LoadPreviewLocalPicture(reference, picture);
  } else if (remote && FRemoteImageConsent == vricAllowed) {
    // Only a consented address is fetched; a blocked one shows what it would load.
    if (!TVelRemoteImageCache::TryLoadBitmap(reference, picture)) {
      picture = QImage();
      TVelRemoteImageCache::Queue(reference, FRemoteImageConsent);
      FRemoteImageTimer.start();
      loading = true;
    }
  }
  if (!picture.isNull()) {
    auto* item = new QGraphicsPixmapItem(
        QPixmap::fromImage(picture.scaled(QSize(static_cast<int>(w), static_cast<int>(h)), Qt::KeepAspectRatio,
            Qt::SmoothTransformation)),
        frame);
    item->setPos(8, 8);
    SetPreviewItemTag(item, tag);
  } else {
    auto* label = new QGraphicsTextItem(frame);
    QString text;
    if (loading) {
      text = PreviewUiText("richEditor.preview.imageLoading", "Bild wird geladen");
      if (!ABlock.Text().isEmpty()) text += QStringLiteral(": ") + ABlock.Text();
    } else {
      text = PreviewUiText("richEditor.preview.imageMissing", "Bild: ") + ABlock.Text() + QStringLiteral("\r\n") + reference;
    }
    ConfigurePreviewLabel(label, 16, text, 14, 0, w + 16 - 32);
    label->setX(16);
    SetPreviewItemTag(label, tag);
  }

  auto* sizeLabel = new QGraphicsTextItem(host);
  // Shows the size set for the block, not the pixels of the file.
  ConfigurePreviewLabel(sizeLabel, h + 16 + 8,
      QString::number(std::lround(w)) + QStringLiteral(" x ") + QString::number(std::lround(h)), 11, 0, w + 16);
  sizeLabel->setDefaultTextColor(QColor(0xFF64748B));
  SetPreviewItemTag(sizeLabel, PreviewJoinedTag({19, ABlockIndex}));
  auto* description = new QGraphicsTextItem(host);
  // The description goes below the size label's measured bottom, so that label has to be
  // configured first.
  const double sizeBottom = sizeLabel->y() + sizeLabel->boundingRect().height();
  const bool hasText = !ABlock.Text().isEmpty();
  ConfigurePreviewLabel(description, sizeBottom + 4, hasText ? ABlock.Text() : PreviewUiText("richEditor.preview.imageDescription", "Bildbeschreibung"), 12, 0,
      std::min(FRenderContentWidth - x, std::max(220.0, w)));
  description->setDefaultTextColor(QColor(hasText ? 0xFF6B7280 : 0xFF94A3B8));
  SetPreviewItemTag(description, tag);
  const double hostHeight = description->y() + description->boundingRect().height() + 14;
  SetPreviewBlockLayoutHeight(host, hostHeight);
  SetPreviewBlockLayoutHeight(layoutItem, strip + hostHeight);
  if (selected) {
    // The resize frame is a child of the layout item, not of the host. ImageFrameTrack moves the
    // host after the frame, and as the host's child the frame would be moved a second time. The
    // offset of 8 puts it on the picture inside the border.
    auto* resize = new TPreviewResizeFrame(w, h, layoutItem);
    resize->setPos(x + 8, strip + 8);
    resize->setZValue(3);
    SetPreviewItemTag(resize, PreviewJoinedTag({4, ABlockIndex}));
  }
  AY += strip + hostHeight;
}

// Lets the picture, its border and the labels follow the resize frame by changing the existing
// items, without rendering the block again. It does nothing if the frame has no parent or no
// sibling carries the host's tag.
void TVelDocumentPreview::ImageFrameTrack(TPreviewResizeFrame* AFrame, int ABlockIndex) {
  if (AFrame == nullptr || AFrame->parentItem() == nullptr) return;
  const QString hostTag = PreviewJoinedTag({15, ABlockIndex});
  QGraphicsRectItem* host = nullptr;
  for (QGraphicsItem* child : AFrame->parentItem()->childItems())
    if (PreviewItemTag(child) == hostTag) {
      host = dynamic_cast<QGraphicsRectItem*>(child);
      break;
    }
  if (host == nullptr) return;
  const QSizeF size = AFrame->rect().size();
  // Keeps the border, 8 wide on each side, within the content: with a content of 700 and a picture
  // of 400, x stays between 8 and 292. The inner maximum keeps the bounds in order for an
  // oversized picture. The height is tied to the host, so a vertical move has no effect.
  const double frameX = std::clamp(AFrame->x(), 8.0, std::max(8.0, FRenderContentWidth - size.width() - 8));
  AFrame->setPos(frameX, host->y() + 8);
  host->setX(frameX - 8);
  // The picture's rectangle: the host's last rounded frame.
  TPreviewRoundedBlockFrame* picture = nullptr;
  for (QGraphicsItem* child : host->childItems())
    if (auto* rounded = dynamic_cast<TPreviewRoundedBlockFrame*>(child)) picture = rounded;
  double stackTop = size.height() + 16 + 8;
  double pictureWidth = size.width() + 16;
  if (picture != nullptr) {
    picture->setRect(0, 0, size.width() + 16, size.height() + 16);
    for (QGraphicsItem* inner : picture->childItems())
      if (auto* image = dynamic_cast<QGraphicsPixmapItem*>(inner); image != nullptr && !image->pixmap().isNull()) {
        image->setPos(8, 8);
        // The scale is worked out from the pixmap's own size each time, so repeated calls do not
        // multiply. It fills the frame in both directions, and the null test above rules out a
        // division by zero.
        image->setTransform(QTransform::fromScale(size.width() / image->pixmap().width(),
            size.height() / image->pixmap().height()));
      }
    stackTop = picture->rect().height() + 8;
    pictureWidth = picture->rect().width();
  }
  const double labelWidth = std::min(FRenderContentWidth - host->x(), std::max(220.0, size.width()));
  QRectF hostRect = host->rect();
  hostRect.setWidth(std::max(pictureWidth, labelWidth));
  double y = stackTop;
  bool first = true;
  // Stacks the labels below the picture with a gap of 4. The text width is set before the height
  // is read, because wrapping changes the height.
  for (QGraphicsItem* child : host->childItems()) {
    auto* label = dynamic_cast<QGraphicsTextItem*>(child);
    if (label == nullptr) continue;
    if (!first) y += 4;
    first = false;
    const bool sizeLabel = PreviewItemTag(label) == PreviewJoinedTag({19, ABlockIndex});
    label->setTextWidth(sizeLabel ? pictureWidth : labelWidth);
    label->setPos(0, y);
    y += label->boundingRect().height();
  }
  hostRect.setHeight(y + 10);
  host->setRect(hostRect);
}

// Lays the table out as rows of fixed height below an optional command strip. Each cell gets a tag
// with block, row and column, and its highlight comes from the cell's own source range.
void TVelDocumentPreview::RenderTableBlock(int ABlockIndex, const TVelRichBlock& ABlock, QGraphicsItem* AParent,
    double& AY) {
  if (!ABlock.HasTableRows()) {
    AY += 8;
    return;
  }
  const std::vector<double> widths = TableColumnWidths(ABlock);
  double total = 0;
  for (double width : widths) total += width;
  // Columns without any width fall back to the content width, so the host and the rows are not
  // empty rectangles.
  if (total <= 0) total = FRenderContentWidth;
  const double x = BlockLeft(ABlock, total);
  auto* layoutItem = NewPreviewBlockLayoutItem(AParent, 0, AY, FRenderContentWidth, 10);
  double strip = 0;
  TPreviewSourceRange blockRange;
  const bool selected =
      FObjectCommandsShown && TryGetBlockSourceRange(ABlockIndex, blockRange) && RangeIntersectsSelection(blockRange);
  if (selected) {
    auto* commands = NewPreviewBlockLayoutItem(layoutItem, 0, 0, FRenderContentWidth, 68);
    AddPreviewAlignButtons(commands, ABlockIndex);
    AddPreviewOffsetBar(commands, ABlockIndex, 194, std::max(32.0, FRenderContentWidth - 202), ABlock.OffsetX());
    // The position of a caption is the command number in the button's tag: 0 and 1 add and remove
    // a row, 2 and 3 a column. Changing the order here changes what the buttons ask for.
    const QString captions[] = {PreviewUiText("richEditor.preview.strip.rowAdd", "Zeile +"),
        PreviewUiText("richEditor.preview.strip.rowRemove", "Zeile -"),
        PreviewUiText("richEditor.preview.strip.columnAdd", "Spalte +"),
        PreviewUiText("richEditor.preview.strip.columnRemove", "Spalte -")};
    for (int i = 0; i < 4; ++i)
      AddPreviewStripButton(commands, 64.0 * i, 36, 58, captions[i], PreviewJoinedTag({10, ABlockIndex, i}));
    strip = 68 + 6;
  }
  auto* host = NewPreviewBlockLayoutItem(layoutItem, x, strip, total, 10);
  SetPreviewItemTag(host, PreviewJoinedTag({16, ABlockIndex}));
  double rowY = 0;
  if (selected) {
    // A width bar over each column (60 to 360).
    double columnX = 0;
    for (std::size_t k = 0; k < widths.size(); ++k) {
      // The bar shows the stored column width if there is one, otherwise the width laid out,
      // rounded and at least 60. The bar itself limits the value to 360.
      const double value = k < ABlock.ColumnWidths().size() ? ABlock.ColumnWidths()[k]
                                                            : std::max(60.0, std::round(widths[k]));
      auto* bar = new TPreviewTrackBar(widths[k], 24, 60, 360, value, host);
      bar->setPos(columnX, 0);
      SetPreviewItemTag(bar, PreviewJoinedTag({7, ABlockIndex, static_cast<int>(k)}));
      columnX += widths[k];
    }
    // A separator handle on the edge between two columns, above the bars.
    columnX = 0;
    // Written as k + 1 < size because the size is unsigned and size - 1 would wrap round for an
    // empty list. Three columns of 100 get handles at 100 and 200, each tagged with the column to
    // its left.
    for (std::size_t k = 0; k + 1 < widths.size(); ++k) {
      columnX += widths[k];
      auto* handle = new TPreviewColumnHandle(host);
      handle->setPos(columnX, 12);
      SetPreviewItemTag(handle, PreviewJoinedTag({12, ABlockIndex, static_cast<int>(k)}));
    }
    // The rows begin below the width bars, which are 24 high.
    rowY = 28;
  }
  const auto& rows = ABlock.Rows();
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    auto* rowItem = NewPreviewBlockLayoutItem(host, 0, rowY, total, 34);
    SetPreviewItemTag(rowItem, PreviewJoinedTag({14, ABlockIndex, r}));
    const QStringList& cells = rows[static_cast<std::size_t>(r)];
    double cellX = 0;
    for (int k = 0; k < cells.size(); ++k) {
      TPreviewSourceRange range;
      const bool known = TryGetCellSourceRange({3, ABlockIndex, r, k}, range);
      // This selection is the cell's own and hides the table's flag of the same name. The range is
      // read only if it was found.
      const bool selected = known && RangeIntersectsSelection(range);
      // A row may hold more cells than there are column widths. The surplus ones get an equal
      // share of the total, but at least 96.
      const double cellWidth = k < static_cast<int>(widths.size())
                                   ? widths[static_cast<std::size_t>(k)]
                                   : std::max(96.0, total / std::max<qsizetype>(1, cells.size()));
      auto* cell = new QGraphicsRectItem(0, 0, cellWidth, 34, rowItem);
      cell->setPos(cellX, 0);
      if (selected) {
        cell->setBrush(QColor(0xFFE7F1FF));
        cell->setPen(QPen(QColor(0xFF0B6BCB), 2));
      } else {
        cell->setBrush(QColor(r == 0 ? 0xFFE9EEF5 : 0xFFFFFFFF));
        cell->setPen(QPen(QColor(0xFFD0D7E2), 1));
      }
      const QString tag = PreviewJoinedTag({3, ABlockIndex, r, k});
      SetPreviewItemTag(cell, tag);
      auto* label = new QGraphicsTextItem(cell);
      ConfigurePreviewLabel(label, 8, cells[k], 13, 0, std::max(36.0, cellWidth - 16));
      label->setX(8);
      if (selected && RangeHoldsCaret(range)) label->setDefaultTextColor(QColor(0xFF0B3B75));
      SetPreviewItemTag(label, tag);
      cellX += cellWidth;
    }
    rowY += 34;
  }
  // A selected table of three rows takes 74 for the strip, 28 for the bars, 102 for the rows and
  // 14 below, so AY moves on by 218.
  SetPreviewBlockLayoutHeight(host, rowY + 14);
  SetPreviewBlockLayoutHeight(layoutItem, strip + rowY + 14);
  AY += strip + rowY + 14;
}

}
