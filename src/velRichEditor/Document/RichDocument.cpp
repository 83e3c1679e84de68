/*
 * Builds the blocks of a document and keeps each text block's markup line and its runs in step.
 * Setting the text reads it into new runs; code that changes runs in place calls SyncTextFromRuns
 * afterwards, which writes them as markup and passes the result through SetText. Tables stand
 * apart: their content lies in rows, and a rebuild leaves their run list empty. The document owns
 * its blocks through unique pointers, so a reference returned by an Add method survives later
 * additions but not Clear.
 */
#include "velRichEditor/Document/RichDocument.h"

#include "velRichEditor/Document/MarkupSupport.h"

namespace velRichEditor {

namespace {

bool RichModelIsHexDigit(QChar AChar) {
  const char16_t c = AChar.unicode();
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}

TVelRichRun::TVelRichRun(QString AText, TVelRichInlineStyles AStyles, QString ALinkUrl,
    QString AFontFamily, float AFontSize, const QString& ATextColor)
    : FFontFamily(std::move(AFontFamily)), FFontSize(AFontSize), FLinkUrl(std::move(ALinkUrl)),
      FStyles(AStyles), FText(std::move(AText)), FTextColor(NormalizeColor(ATextColor)) {}

QString TVelRichRun::NormalizeColor(const QString& AColor) {
  QString color = MarkupTrim(AColor);
  // The length test comes first, so "red" comes back merely trimmed. "#ff8800" has 7 characters
  // and passes it, but "#" is no hexadecimal digit, so it stays as it is, while " ff8800 " becomes
  // "#ff8800".
  if (color.size() < 6 || color.size() > 8) return color;
  for (QChar c : color)
    if (!RichModelIsHexDigit(c)) return color;
  return u'#' + color;
}

bool TVelRichRun::HasFontAttributes() const {
  return !MarkupTrim(FFontFamily).isEmpty() || FFontSize > 0 || !MarkupTrim(FTextColor).isEmpty();
}

TVelRichBlock::TVelRichBlock(TVelRichBlockKind AKind, const QString& AText, int ALevel)
    : FKind(AKind), FLevel(ALevel), FText(AText) {
  RebuildRuns();
}

std::unique_ptr<TVelRichBlock> TVelRichBlock::CreateImage(const QString& AAltText,
    const QString& ASource, int AWidth, int AHeight) {
  auto block = std::make_unique<TVelRichBlock>(TVelRichBlockKind::vrbkImage, AAltText, 0);
  block->FReference = ASource;
  block->FImageWidth = AWidth;
  block->FImageHeight = AHeight;
  return block;
}

std::unique_ptr<TVelRichBlock> TVelRichBlock::CreateTable() {
  return std::make_unique<TVelRichBlock>(TVelRichBlockKind::vrbkTable, QString(), 0);
}

// Widths grow with the longest row so far: a first row of 2 cells gives 160, 160, and a later row
// of 3 adds one more 160. Widths already there, set by hand or not, are left alone.
void TVelRichBlock::AddTableRow(const QStringList& ACells) {
  QStringList row;
  row.reserve(ACells.size());
  for (const QString& cell : ACells) row.append(MarkupTrim(cell));
  while (FColumnWidths.size() < static_cast<size_t>(row.size())) FColumnWidths.push_back(160);
  FRows.push_back(std::move(row));
}

void TVelRichBlock::AddTableRow(const QString& ALine) {
  const QStringList cells = SplitTableLine(ALine);
  if (!cells.isEmpty()) AddTableRow(cells);
}

QString TVelRichBlock::RunsToMarkupText() const {
  if (FKind == TVelRichBlockKind::vrbkTable) return FText;
  return RunsToMarkup(FRuns);
}

bool TVelRichBlock::TryGetRunTextRange(int ARunIndex, QPoint& ARange) const {
  ARange = QPoint(0, 0);
  if (ARunIndex < 0 || static_cast<size_t>(ARunIndex) >= FRuns.size()) return false;
  // The ranges are read from the text, not from the runs, so the two counts can differ while
  // edited runs are not yet synced; hence the second bounds check.
  const std::vector<QPoint> ranges = BuildRunTextRanges(FText);
  if (static_cast<size_t>(ARunIndex) >= ranges.size()) return false;
  ARange = ranges[static_cast<size_t>(ARunIndex)];
  return true;
}

void TVelRichBlock::SyncTextFromRuns() { SetText(RunsToMarkupText()); }

void TVelRichBlock::SetText(const QString& AValue) {
  // Equal text keeps the present runs, and with them references into the run list.
  if (AValue == FText) return;
  FText = AValue;
  RebuildRuns();
}

void TVelRichBlock::RebuildRuns() {
  FRuns.clear();
  if (FKind != TVelRichBlockKind::vrbkTable) BuildRunsFromMarkup(FText, FRuns);
}

void TVelRichPageLayout::ResetDefaults() { *this = TVelRichPageLayout{}; }

bool TVelRichPageLayout::IsDefault() const {
  const TVelRichPageLayout defaults;
  return PageWidth == defaults.PageWidth && PageHeight == defaults.PageHeight &&
      MarginLeft == defaults.MarginLeft && MarginTop == defaults.MarginTop &&
      MarginRight == defaults.MarginRight && MarginBottom == defaults.MarginBottom &&
      MarkupTrim(HeaderText).isEmpty() && MarkupTrim(FooterText).isEmpty() && !ShowPageNumbers;
}

void TVelRichDocument::Clear() {
  // Title and subject are kept.
  FBlocks.clear();
  FPageLayout.ResetDefaults();
}

TVelRichBlock& TVelRichDocument::AddBlock(TVelRichBlockKind AKind, const QString& AText, int ALevel) {
  FBlocks.push_back(std::make_unique<TVelRichBlock>(AKind, AText, ALevel));
  return *FBlocks.back();
}

TVelRichBlock& TVelRichDocument::AddImage(const QString& AAltText, const QString& ASource,
    int AWidth, int AHeight) {
  FBlocks.push_back(TVelRichBlock::CreateImage(AAltText, ASource, AWidth, AHeight));
  return *FBlocks.back();
}

TVelRichBlock& TVelRichDocument::AddTable() {
  FBlocks.push_back(TVelRichBlock::CreateTable());
  return *FBlocks.back();
}

}
