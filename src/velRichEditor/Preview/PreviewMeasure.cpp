// Text measurement and layout tokens of the document preview. Texts are laid out on a
// 96-dpi device, so a font size is a size in the view's units whatever the screen.

#include "DocumentPreview.h"

#include "PreviewText.h"

#include <QFileInfo>
#include <QImage>
#include <QTextOption>

#include <cfenv>
#include <cmath>

namespace velRichEditor {

namespace {

// The device every preview text is laid out for: 96 dots per inch.
const QPaintDevice* PreviewMeasureDevice() {
  // Static because the layouts keep using the device by pointer after this function returns. The
  // setting of 3780 dots per metre is 96 dpi (96 / 0.0254, rounded).
  static const QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
  }();
  return &device;
}

// Links are given an underline here, so they are measured and drawn alike. Code, subscript and
// superscript change the family or size instead, and ResolveRunFont handles them.
TPreviewFontStyles PreviewStylesOfRun(TVelRichInlineStyles AStyles) {
  TPreviewFontStyles style = 0;
  if (AStyles.Contains(TVelRichInlineStyle::vrisBold)) style |= pfsBold;
  if (AStyles.Contains(TVelRichInlineStyle::vrisItalic)) style |= pfsItalic;
  if (AStyles.Contains(TVelRichInlineStyle::vrisUnderline) || AStyles.Contains(TVelRichInlineStyle::vrisLink))
    style |= pfsUnderline;
  if (AStyles.Contains(TVelRichInlineStyle::vrisStrikeout)) style |= pfsStrikeOut;
  return style;
}

// The lower limit keeps the width positive in a very narrow view: a content width of 100 with an
// indent of 18 still wraps at 120.
double PreviewWrapWidth(double AContentWidth, double AIndent) { return std::max(120.0, AContentWidth - AIndent); }

}  // namespace

// The key covers everything that affects the measured size. Bold "ab" at size 12 in Consolas gives
// "ab|120|1000|consolas"; sizes that round to the same tenth share an entry.
QString TVelDocumentPreview::MeasureKey(const QString& AText, float ASize, TPreviewFontStyles AStyle, const QString& AFamily) {
  // To the nearest tenth, halves to the even neighbour.
  const long tenths = std::lrint(static_cast<double>(ASize) * 10.0);
  QString flags;
  for (TPreviewFontStyleFlag flag : {pfsBold, pfsItalic, pfsUnderline, pfsStrikeOut})
    flags += (AStyle & flag) ? u'1' : u'0';
  return AText + u'|' + QString::number(tenths) + u'|' + flags + u'|' + AFamily.toLower();
}

QFont TVelDocumentPreview::CreateRunFont(float ASize, TPreviewFontStyles AStyle, const QString& AFamily) {
  QFont font;
  // A blank family leaves the default font's family in place.
  if (!AFamily.trimmed().isEmpty()) font.setFamilies({AFamily});
  // Points at 96 dpi: the size in the view's units.
  font.setPointSizeF(std::max(0.1, static_cast<double>(ASize) * 0.75));
  // All four attributes are set explicitly, so none is inherited from the application's default
  // font.
  font.setBold((AStyle & pfsBold) != 0);
  font.setItalic((AStyle & pfsItalic) != 0);
  font.setUnderline((AStyle & pfsUnderline) != 0);
  font.setStrikeOut((AStyle & pfsStrikeOut) != 0);
  return font;
}

// Gives the size of the text without wrapping. The result comes from the cache when the same text,
// size, style and family were measured before.
QPointF TVelDocumentPreview::MeasureText(const QString& AText, float ASize, TPreviewFontStyles AStyle, const QString& AFamily) {
  if (AText.isEmpty()) return {0, 0};
  const QString key = MeasureKey(AText, ASize, AStyle, AFamily);
  if (const auto hit = FTextMeasureCache.constFind(key); hit != FTextMeasureCache.constEnd()) return hit.value();
  QTextLayout layout(AText, CreateRunFont(ASize, AStyle, AFamily), const_cast<QPaintDevice*>(PreviewMeasureDevice()));
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  double width = 0;
  double height = 0;
  // Even without wrapping, line separator characters start new lines, so the widest line and the
  // sum of the heights are taken.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(10000);
    line.setPosition(QPointF(0, height));
    width = std::max(width, line.naturalTextWidth());
    height += line.height();
  }
  layout.endLayout();
  // Two units are added to the height, and it never falls below the minimum line height for the
  // size.
  const QPointF measured(std::max(0.0, width), std::max(MinimumLineHeight(ASize), height + 2));
  FTextMeasureCache.insert(key, measured);
  return measured;
}

// Spacing can only widen lines: stored values below 1, and a null block, count as 1.
double TVelDocumentPreview::LineSpacingFactor(const TVelRichBlock* ABlock) {
  return ABlock == nullptr ? 1.0 : std::max(1.0, static_cast<double>(ABlock->LineSpacing()));
}

// With a body size of 15, heading levels 1, 2 and 3 get 23, 21 and 19; deeper levels stop at 18,
// three above the body. Other blocks use the body size but at least 11.
float TVelDocumentPreview::BlockFontSize(const TVelRichBlock* ABlock) const {
  if (ABlock != nullptr && ABlock->Kind() == TVelRichBlockKind::vrbkHeading)
    return std::max(FBodyFontSize + 3.0f, FBodyFontSize + 8.0f - 2.0f * static_cast<float>(ABlock->Level() - 1));
  return std::max(11.0f, FBodyFontSize);
}

// ResolveRunFont plus a measurement. BuildBlockTokens needs the width to find words that are too
// long, while BuildTextLayout uses the font alone and avoids the cost of measuring.
TVelDocumentPreview::TResolvedRunStyle TVelDocumentPreview::ResolveRunStyle(const QString& AText,
    TVelRichInlineStyles AStyles, float ABlockSize, const QString& ARunFamily, float ARunSize,
    TPreviewFontStyles ABaseStyle) {
  TResolvedRunStyle resolved = ResolveRunFont(AStyles, ABlockSize, ARunFamily, ARunSize, ABaseStyle);
  const QPointF size = MeasureText(AText, resolved.Size, resolved.Style, resolved.Family);
  resolved.Width = size.x();
  resolved.Height = size.y();
  return resolved;
}

TVelDocumentPreview::TResolvedRunStyle TVelDocumentPreview::ResolveRunFont(TVelRichInlineStyles AStyles,
    float ABlockSize, const QString& ARunFamily, float ARunSize, TPreviewFontStyles ABaseStyle) const {
  TResolvedRunStyle resolved;
  resolved.Style = ABaseStyle | PreviewStylesOfRun(AStyles);
  // The code style overrides the run's own family, which in turn overrides the body family.
  if (AStyles.Contains(TVelRichInlineStyle::vrisCode))
    resolved.Family = QStringLiteral("Consolas");
  else if (!ARunFamily.trimmed().isEmpty())
    resolved.Family = ARunFamily;
  else
    resolved.Family = FBodyFontFamily;
  resolved.Size = ARunSize > 0 ? ARunSize : ABlockSize;
  // Subscript and superscript are set at three quarters of the size but not below 6: 16 becomes
  // 12, and 7 becomes 6 instead of 5.25.
  if (AStyles.Contains(TVelRichInlineStyle::vrisSubscript) || AStyles.Contains(TVelRichInlineStyle::vrisSuperscript))
    resolved.Size = std::max(6.0f, 0.75f * resolved.Size);
  return resolved;
}

// Cuts a word greedily into pieces that fit the width. It cuts between graphemes only, so combined
// characters stay whole, and a single grapheme wider than the limit is returned as it is.
QStringList TVelDocumentPreview::SplitLongWord(const QString& AWord, float ASize, TPreviewFontStyles AStyle,
    const QString& AFamily, double AMaximumWidth) {
  if (PreviewText::IsBlankText(AWord) || MeasuredWidth(AWord, ASize, AStyle, AFamily) <= AMaximumWidth) return {AWord};
  const QStringList clusters = PreviewText::SplitGraphemes(AWord);
  if (clusters.size() <= 1) return {AWord};
  QStringList pieces;
  QString current;
  for (const QString& cluster : clusters) {
    // The piece collected so far is stored before the oversized cluster, which keeps the pieces in
    // text order.
    if (MeasuredWidth(cluster, ASize, AStyle, AFamily) > AMaximumWidth) {
      if (!current.isEmpty()) pieces.append(current);
      pieces.append(cluster);
      current.clear();
      continue;
    }
    // The joined text is measured instead of adding widths, because kerning and ligatures can make
    // the two differ.
    if (!current.isEmpty() && MeasuredWidth(current + cluster, ASize, AStyle, AFamily) > AMaximumWidth) {
      pieces.append(current);
      current.clear();
    }
    current += cluster;
  }
  if (!current.isEmpty()) pieces.append(current);
  return pieces;
}

// Returns the block's plain text and fills ATokens with stretches of it. The text and the tokens
// belong together: BuildTextLayout needs both from the same call. A negative block index skips the
// selection lookup.
QString TVelDocumentPreview::BuildBlockTokens(int ABlockIndex, const TVelRichBlock& ABlock, float ASize,
    const QString& APrefix, double AIndent, TPreviewFontStyles ABaseStyle, const QColor& ADefaultColor,
    std::vector<TPreviewLayoutToken>& ATokens) {
  ATokens.clear();
  QString plain;
  const double wrapWidth = PreviewWrapWidth(FRenderContentWidth, AIndent);
  const auto add = [&](TPreviewLayoutToken AToken) {
    AToken.IsWhitespace = PreviewText::IsBlankText(AToken.Text);
    // A block never starts with white space.
    if (AToken.IsWhitespace && plain.isEmpty()) return;
    // The range starts where the text collected so far ends, so the tokens cover the returned text
    // without gaps or overlaps.
    AToken.RangeStart = static_cast<int>(plain.size());
    AToken.RangeLength = static_cast<int>(AToken.Text.size());
    plain += AToken.Text;
    ATokens.push_back(std::move(AToken));
  };
  // The prefix goes in first. After a prefix such as "- " the text is no longer empty, so white
  // space at the start of the first run is kept.
  if (!APrefix.isEmpty()) {
    TPreviewLayoutToken prefix;
    prefix.Text = APrefix;
    prefix.TextColor = ADefaultColor;
    add(prefix);
  }
  const TVelRichRuns& runs = ABlock.Runs();
  for (int runIndex = 0; runIndex < static_cast<int>(runs.size()); ++runIndex) {
    const TVelRichRun& run = runs[static_cast<size_t>(runIndex)];
    const QString binding = PreviewText::BindingText({1, ABlockIndex, runIndex}, 2);
    QColor color = run.TextColor().trimmed().isEmpty() ? ADefaultColor : PreviewText::ParseRunColor(run.TextColor(), ADefaultColor);
    // Links keep their colour even when selected. Other runs are tinted as a whole when the
    // selection touches them or the caret is in them.
    if (ABlockIndex >= 0 && !run.Styles().Contains(TVelRichInlineStyle::vrisLink)) {
      TPreviewSourceRange range;
      if (TryGetRunSourceRange({1, ABlockIndex, runIndex}, range) && (RangeIntersectsSelection(range) || RangeHoldsCaret(range)))
        color = QColor::fromRgba(0xFF0B6BCBu);
    }
    // Counts within the run's own text, including white space that add drops. For a first run "
    // ab" without a prefix, the token "ab" starts at 0 in the block's text but has run offset 2.
    int offset = 0;
    for (const QString& piece : PreviewText::SplitWordsAndSpaces(run.Text())) {
      const TResolvedRunStyle resolved =
          ResolveRunStyle(piece, run.Styles(), ASize, run.FontFamily(), run.FontSize(), ABaseStyle);
      // Only words wider than the wrap width are split; all other pieces become one token each.
      const QStringList parts = (!PreviewText::IsBlankText(piece) && resolved.Width > wrapWidth)
                                    ? SplitLongWord(piece, resolved.Size, resolved.Style, resolved.Family, wrapWidth)
                                    : QStringList{piece};
      for (const QString& part : parts) {
        TPreviewLayoutToken token;
        token.Text = part;
        token.Binding = binding;
        // The run's own family and size are stored, not the resolved ones. BuildTextLayout
        // resolves them again from the same block size and base style; storing the resolved size
        // would shrink subscripts twice.
        token.FontFamily = run.FontFamily();
        token.FontSize = run.FontSize();
        token.RunIndex = runIndex;
        token.RunTextOffset = offset;
        token.Styles = run.Styles();
        token.TextColor = color;
        offset += static_cast<int>(part.size());
        add(std::move(token));
      }
    }
  }
  return plain;
}

// Lays out the text with one format and one font per token, so AFonts has the same indices as
// ATokens. AIndent must be the one the tokens were built with, since both steps derive the wrap
// width from it.
std::unique_ptr<QTextLayout> TVelDocumentPreview::BuildTextLayout(const QString& APlainText,
    const std::vector<TPreviewLayoutToken>& ATokens, float ASize, double AIndent, TPreviewFontStyles ABaseStyle,
    const QColor& ADefaultColor, TVelRichBlockAlignment AAlignment, std::vector<QFont>& AFonts) {
  AFonts.clear();
  auto layout = std::make_unique<QTextLayout>(APlainText, CreateRunFont(ASize, ABaseStyle, FBodyFontFamily),
      const_cast<QPaintDevice*>(PreviewMeasureDevice()));
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  switch (AAlignment) {
    case TVelRichBlockAlignment::vrbaCenter:
      option.setAlignment(Qt::AlignHCenter);
      break;
    case TVelRichBlockAlignment::vrbaRight:
      // Leading and trailing follow the text direction set below: in a right-to-left block,
      // leading is the right edge.
      option.setAlignment(Qt::AlignTrailing);
      break;
    default:
      option.setAlignment(Qt::AlignLeading);
      break;
  }
  option.setTextDirection(PreviewText::ContainsRightToLeft(APlainText) ? Qt::RightToLeft : Qt::LeftToRight);
  layout->setTextOption(option);
  QList<QTextLayout::FormatRange> formats;
  for (const TPreviewLayoutToken& token : ATokens) {
    const TResolvedRunStyle resolved = ResolveRunFont(token.Styles, ASize, token.FontFamily, token.FontSize, ABaseStyle);
    QFont font = CreateRunFont(resolved.Size, resolved.Style, resolved.Family);
    QTextLayout::FormatRange range;
    range.start = token.RangeStart;
    range.length = token.RangeLength;
    range.format.setFont(font);
    range.format.setForeground(token.TextColor.isValid() ? token.TextColor : ADefaultColor);
    formats.append(range);
    AFonts.push_back(font);
  }
  // The formats have to be set before the layout begins, because the fonts decide where lines
  // break and how high they are.
  layout->setFormats(formats);
  const double maximum = PreviewWrapWidth(FRenderContentWidth, AIndent);
  layout->beginLayout();
  double y = 0;
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLineWidth(maximum);
    // QTextLayout does not stack lines by itself, so each one is placed below the heights of those
    // before it.
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout->endLayout();
  return layout;
}

// Returns one rectangle for each line the range touches, in the layout's coordinates. An empty
// range gives an empty list.
std::vector<QRectF> TVelDocumentPreview::RegionForRange(const QTextLayout& ALayout, int AStart, int ALength) {
  std::vector<QRectF> rects;
  const int end = AStart + ALength;
  for (int i = 0; i < ALayout.lineCount(); ++i) {
    const QTextLine line = ALayout.lineAt(i);
    const int lineStart = line.textStart();
    const int lineEnd = lineStart + line.textLength();
    const int from = std::max(AStart, lineStart);
    const int to = std::min(end, lineEnd);
    if (to <= from) continue;
    const double x1 = line.cursorToX(from);
    const double x2 = line.cursorToX(to);
    // In right-to-left text the later position lies further left, hence the minimum and the
    // absolute difference.
    rects.emplace_back(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
  }
  return rects;
}

// Fills ALineHeights with the scaled height of each visual line and returns their sum plus 8 units
// for the block. A repeated call with the same inputs is answered from FBlockLinesCache.
double TVelDocumentPreview::MeasureBlockLines(const TVelRichBlock& ABlock, float ASize, const QString& APrefix,
    double AIndent, TPreviewFontStyles ABaseStyle, std::vector<double>& ALineHeights) {
  ALineHeights.clear();
  const double factor = LineSpacingFactor(&ABlock);
  // The lines depend on the runs, the block's alignment and spacing, the sizes and the
  // width only: an unchanged block is laid out once, not at every refresh.
  QString key = QString::number(static_cast<double>(ASize)) + u'|' + APrefix + u'|' + QString::number(AIndent) + u'|' +
                QString::number(ABaseStyle) + u'|' + QString::number(FRenderContentWidth) + u'|' + FBodyFontFamily + u'|' +
                QString::number(static_cast<int>(ABlock.Alignment())) + u'|' + QString::number(factor);
  // Run colours are left out because they do not move a line. An attribute that starts to affect
  // the layout must be added to the key, or old heights would be returned for it.
  for (const TVelRichRun& run : ABlock.Runs())
    key += u'\x1f' + QString::number(run.Styles().Bits()) + u'|' + QString::number(static_cast<double>(run.FontSize())) + u'|' +
           run.FontFamily() + u'|' + run.Text();
  if (const auto hit = FBlockLinesCache.constFind(key); hit != FBlockLinesCache.constEnd()) {
    ALineHeights = hit->first;
    return hit->second;
  }
  std::vector<TPreviewLayoutToken> tokens;
  const QColor black = QColor::fromRgba(0xFF000000u);
  // The index -1 keeps selection and caret out of the tokens, so the cached result does not depend
  // on them. The colour is needed only to fill the parameter.
  const QString plain = BuildBlockTokens(-1, ABlock, ASize, APrefix, AIndent, ABaseStyle, black, tokens);
  std::vector<QFont> fonts;
  const std::unique_ptr<QTextLayout> layout =
      BuildTextLayout(plain, tokens, ASize, AIndent, ABaseStyle, black, ABlock.Alignment(), fonts);
  // The lines that hold a part of a token other than blanks, in order (a token's part on a
  // line spans the line's height); lines whose tops lie within 1 unit are one visual line.
  // The tokens come in text order, so one pass over lines and tokens finds them.
  double groupTop = 0;
  bool grouped = false;
  // Index of the first token that can still reach the current line. It only moves forward, while a
  // token that spans several lines stays in reach until its last one.
  std::size_t first = 0;
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    const int lineStart = line.textStart();
    const int lineEnd = lineStart + line.textLength();
    while (first < tokens.size() && tokens[first].RangeStart + tokens[first].RangeLength <= lineStart) ++first;
    bool held = false;
    for (std::size_t k = first; k < tokens.size() && tokens[k].RangeStart < lineEnd; ++k) {
      const TPreviewLayoutToken& token = tokens[k];
      if (token.IsWhitespace || token.RangeLength <= 0) continue;
      // True when the token and the line share at least one character.
      if (std::max(token.RangeStart, lineStart) < std::min(token.RangeStart + token.RangeLength, lineEnd)) {
        held = true;
        break;
      }
    }
    // A line that holds nothing but blanks adds no height.
    if (!held) continue;
    if (!grouped || std::abs(line.y() - groupTop) > 1) {
      groupTop = line.y();
      grouped = true;
      ALineHeights.push_back(line.height());
    }
    // Within one visual line the highest part decides.
    ALineHeights.back() = std::max(ALineHeights.back(), static_cast<double>(line.height()));
  }
  // An empty block still takes up one line, so it remains visible and can hold the caret.
  if (ALineHeights.empty()) ALineHeights.push_back(MinimumLineHeight(ASize));
  // The 8 units are added once per block and are not scaled by the line spacing: two lines of 20
  // with factor 1.5 become 30 each, 68 in total.
  double total = 8;
  for (double& height : ALineHeights) {
    height = std::max(0.1, height * factor);
    total += height;
  }
  // The whole cache is dropped at the limit, which bounds its memory; blocks still in use are
  // simply measured again.
  if (FBlockLinesCache.size() >= 50000) FBlockLinesCache.clear();
  // The heights are stored after scaling, so a hit returns them as they are and must not apply the
  // factor again.
  FBlockLinesCache.insert(key, {ALineHeights, total});
  return total;
}

double TVelDocumentPreview::MeasureTextBlockHeight(const TVelRichBlock& ABlock, float ASize, const QString& APrefix,
    double AIndent, TPreviewFontStyles ABaseStyle) {
  std::vector<double> heights;
  return MeasureBlockLines(ABlock, ASize, APrefix, AIndent, ABaseStyle, heights);
}

// Gives line heights at the view's current body size. Rules, images and tables have no text lines
// here: they return false, with no heights and a total of 0.
bool TVelDocumentPreview::BlockLineHeights(const TVelRichBlock& ABlock, const QString& ANumberPrefix,
    std::vector<double>& AHeights, double& ATotal) {
  AHeights.clear();
  ATotal = 0;
  switch (ABlock.Kind()) {
    case TVelRichBlockKind::vrbkParagraph:
      ATotal = MeasureBlockLines(ABlock, FBodyFontSize, {}, 0, 0, AHeights);
      return true;
    case TVelRichBlockKind::vrbkHeading:
      ATotal = MeasureBlockLines(ABlock, BlockFontSize(&ABlock), {}, 0, pfsBold, AHeights);
      return true;
    case TVelRichBlockKind::vrbkBulletItem:
      ATotal = MeasureBlockLines(ABlock, FBodyFontSize, QStringLiteral("- "), 0, 0, AHeights);
      return true;
    case TVelRichBlockKind::vrbkNumberItem:
      ATotal = MeasureBlockLines(ABlock, FBodyFontSize, ANumberPrefix, 0, 0, AHeights);
      return true;
    case TVelRichBlockKind::vrbkQuote:
      // The indent narrows the wrap width by 18 and italics change the glyph widths, so both
      // affect where a quote breaks.
      ATotal = MeasureBlockLines(ABlock, FBodyFontSize, {}, 18, pfsItalic, AHeights);
      return true;
    default:
      return false;
  }
}

namespace {

double PreviewImageBlockHeight(const TVelRichBlock& ABlock) {
  // A stored height gets 58 units on top. Without one, the height depends on whether the reference
  // names an existing file, which means a file system lookup per call.
  double height = ABlock.ImageHeight() > 0 ? ABlock.ImageHeight() + 58.0
                  : QFileInfo(ABlock.Reference()).isFile() ? 278.0
                                                           : 178.0;
  // Adds 18 units for every 64 characters of text begun: 64 characters take one line, 65 take two.
  if (!ABlock.Text().isEmpty()) height += 18.0 * std::max<qsizetype>(1, (ABlock.Text().size() + 63) / 64);
  return height;
}

}  // namespace

// Measures text blocks with real layouts at fixed sizes, 15 for body text and 22, 19, 16 for
// heading levels 1 to 3, independent of FBodyFontSize. The result for images and tables also
// depends on the selection.
double TVelDocumentPreview::MeasureBlockHeight(int ABlockIndex, const TVelRichBlock& ABlock, const QString& ANumberPrefix) {
  switch (ABlock.Kind()) {
    case TVelRichBlockKind::vrbkParagraph:
      return MeasureTextBlockHeight(ABlock, 15, {}, 0, 0);
    case TVelRichBlockKind::vrbkHeading:
      return MeasureTextBlockHeight(ABlock, 22.0f - 3.0f * static_cast<float>(ABlock.Level() - 1), {}, 0, pfsBold);
    case TVelRichBlockKind::vrbkBulletItem:
      return MeasureTextBlockHeight(ABlock, 15, QStringLiteral("- "), 0, 0);
    case TVelRichBlockKind::vrbkNumberItem:
      return MeasureTextBlockHeight(ABlock, 15, ANumberPrefix, 0, 0);
    case TVelRichBlockKind::vrbkQuote:
      return MeasureTextBlockHeight(ABlock, 15, {}, 18, pfsItalic);
    case TVelRichBlockKind::vrbkHorizontalRule:
      return 20;
    case TVelRichBlockKind::vrbkImage:
      return PreviewImageBlockHeight(ABlock) + (IsBlockSelected(ABlockIndex) ? 44 : 0);
    case TVelRichBlockKind::vrbkTable:
      // Three rows take 3 * 34 + 14 = 116 units, and 220 while the table is selected.
      return static_cast<double>(ABlock.Rows().size()) * 34 + 14 + (IsBlockSelected(ABlockIndex) ? 104 : 0);
  }
  return 0;
}

// Computes a height from character counts without laying out text, so it is cheap and touches no
// cache. Unlike MeasureBlockHeight, it ignores the selection.
double TVelDocumentPreview::EstimateBlockHeight(const TVelRichBlock& ABlock, const QString& APrefix) const {
  switch (ABlock.Kind()) {
    case TVelRichBlockKind::vrbkHorizontalRule:
      return 20;
    case TVelRichBlockKind::vrbkImage:
      return PreviewImageBlockHeight(ABlock);
    case TVelRichBlockKind::vrbkTable:
      return static_cast<double>(ABlock.Rows().size()) * 34 + 14;
    default:
      break;
  }
  const double size = ABlock.Kind() == TVelRichBlockKind::vrbkHeading ? 22.0 - 3.0 * (ABlock.Level() - 1) : 15.0;
  // Takes a character as 0.54 of the font size wide. At width 800 and size 15 that is 98 per line,
  // so 200 characters need 3 lines and the height is 3 * 22 + 12 = 78.
  const double perLine = std::floor(std::max(180.0, FRenderContentWidth) / std::max(6.0, 0.54 * size));
  const double lines = std::max(1.0, std::ceil(static_cast<double>(APrefix.size() + ABlock.Text().size()) / std::max(perLine, 16.0)));
  return lines * (size + 7) + 12;
}

// Stored widths take precedence. Without them, the content width is divided equally by the cell
// count of the first row: 900 units and three cells give 300 each.
std::vector<double> TVelDocumentPreview::TableColumnWidths(const TVelRichBlock& ABlock) const {
  std::vector<double> widths;
  if (!ABlock.ColumnWidths().empty()) {
    double sum = 0;
    for (int stored : ABlock.ColumnWidths()) {
      widths.push_back(std::max(60.0, static_cast<double>(stored)));
      sum += widths.back();
    }
    // Columns are only scaled down, never stretched. The minimum of 60 holds after scaling too, so
    // many narrow columns can still add up to more than the content width.
    if (sum > std::max(120.0, FRenderContentWidth))
      for (double& width : widths) width = std::max(60.0, width * FRenderContentWidth / sum);
    return widths;
  }
  // A table without rows still has one column, so its frame can be laid out.
  const int count = ABlock.Rows().empty() ? 1 : std::max<int>(1, static_cast<int>(ABlock.Rows().front().size()));
  widths.assign(static_cast<size_t>(count), FRenderContentWidth / count);
  return widths;
}

double TVelDocumentPreview::AlignedBlockLeft(const TVelRichBlock& ABlock, double AWidth) const {
  double left = 0;
  if (ABlock.Alignment() == TVelRichBlockAlignment::vrbaCenter) left = (FRenderContentWidth - AWidth) / 2;
  if (ABlock.Alignment() == TVelRichBlockAlignment::vrbaRight) left = FRenderContentWidth - AWidth;
  // The inner maximum keeps the upper bound from dropping below 0, which std::clamp requires. A
  // block wider than the content therefore starts at 0.
  return std::clamp(left, 0.0, std::max(0.0, FRenderContentWidth - AWidth));
}

// Adds the block's own offset to its aligned position and keeps it within the content: at width
// 800, a centred block of 200 starts at 300, and an offset of 500 is cut so that it starts at 600.
double TVelDocumentPreview::BlockLeft(const TVelRichBlock& ABlock, double AWidth) const {
  return std::clamp(AlignedBlockLeft(ABlock, AWidth) + ABlock.OffsetX(), 0.0, std::max(0.0, FRenderContentWidth - AWidth));
}

}
