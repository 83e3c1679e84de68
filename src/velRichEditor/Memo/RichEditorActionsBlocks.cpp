// The formatting actions on whole lines and blocks: headings, lists and quotes rewrite
// the selected lines, rules and images are inserted as lines, alignment, indent and line
// spacing change the blocks the selection meets; the current-block queries tell a toolbar
// what the caret or selection is in.

#include "velRichEditor/Memo/RichEditorActions.h"

#include "velRichEditor/Document/MarkupSupport.h"
#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Memo/RichEditorActionsSupport.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace velRichEditor {

namespace {

// Backs the editor's line and block commands, and the queries that report the state of the caret
// or selection. Line commands read the memo text, widen the selection to whole lines, rewrite them
// as a CR LF list and hand the result to ReplaceAndSelect. Attribute commands go through
// ChangeSelectedBlocks, which finds the block range with QueryBlocks, changes those blocks in a
// separately built document and writes that back. The queries use the same QueryBlocks, so a
// command and the state shown for it refer to the same blocks. Nothing is kept between calls; the
// memo text and selection are the only shared state.
bool BlocksIsBlankLine(const QString& ALine) { return ALine.trimmed().isEmpty(); }

// Strips any whitespace, tabs included, from the front only. TogglePrefix relies on this: the
// difference in length to the original line is the width of the indentation.
QString BlocksWithoutLeadingSpace(const QString& ALine) {
  qsizetype i = 0;
  while (i < ALine.size() && ALine[i].isSpace()) ++i;
  return ALine.mid(i);
}

QString BlocksKindName(TVelRichBlockKind AKind) {
  // There is no default case, so a compiler can warn when a new block kind has no name here; a
  // value outside the enumeration falls through to "paragraph".
  switch (AKind) {
    case TVelRichBlockKind::vrbkParagraph: return QStringLiteral("paragraph");
    case TVelRichBlockKind::vrbkHeading: return QStringLiteral("heading");
    case TVelRichBlockKind::vrbkBulletItem: return QStringLiteral("bullet");
    case TVelRichBlockKind::vrbkNumberItem: return QStringLiteral("number");
    case TVelRichBlockKind::vrbkQuote: return QStringLiteral("quote");
    case TVelRichBlockKind::vrbkHorizontalRule: return QStringLiteral("rule");
    case TVelRichBlockKind::vrbkImage: return QStringLiteral("image");
    case TVelRichBlockKind::vrbkTable: return QStringLiteral("table");
  }
  return QStringLiteral("paragraph");
}

// The first and the last block the memo selection meets; false when none.
bool BlocksFindRange(const TVelMemoParsedText& AParsed, const TVelMemo& AMemo, int& AFirst, int& ALast) {
  // A selection of length zero is a caret, which also meets a block when it stands exactly at its
  // end. The front and back entries are the first and last block because the spans keep reader
  // order.
  const std::vector<TVelMemoBlockSpan> met = MeetMemoSpans(AParsed.Spans, {AMemo.SelStart(), AMemo.SelLength()});
  if (met.empty()) return false;
  AFirst = met.front().Index;
  ALast = met.back().Index;
  return true;
}

}  // namespace

// The blocks of one query: the parsed text and the first and last index met.
struct TVelRichEditorActions::TBlockQuery {
  // Shared ownership keeps the parsed document alive for the whole query, so a reference returned
  // by Block stays valid only as long as a query or another owner holds it.
  std::shared_ptr<const TVelMemoParsedText> Parsed;
  int First = 0;
  int Last = 0;
  // The index is not checked here; QueryBlocks has to succeed first, and callers stay between
  // First and Last.
  const TVelRichBlock& Block(int AIndex) const { return *Parsed->Document.Blocks()[static_cast<size_t>(AIndex)]; }
};

bool TVelRichEditorActions::QueryBlocks(TBlockQuery& AQuery) const {
  // Queries answer without a bound memo by returning false here, and each caller then gives its
  // neutral value, while commands call EnsureEditor before they touch the memo.
  if (!FEditor) return false;
  AQuery.Parsed = FEditor->ParsedText();
  if (!BlocksFindRange(*AQuery.Parsed, *FEditor, AQuery.First, AQuery.Last)) return false;
  const int count = static_cast<int>(AQuery.Parsed->Document.Blocks().size());
  // Span indices are checked against the block list because they index it directly later. A first
  // index outside the list fails the query, a last index past the end is cut back, so First <=
  // Last < count holds on success.
  if (AQuery.First < 0 || AQuery.First >= count) return false;
  AQuery.Last = std::min(AQuery.Last, count - 1);
  return true;
}

// The template is defined in this source file, so it can be instantiated only here; a new command
// that passes its own lambda belongs in this file too.
template <typename TChange>
void TVelRichEditorActions::ChangeSelectedBlocks(TChange&& AChange) {
  EnsureEditor();
  TBlockQuery query;
  // When the selection meets no block the command ends without writing, so the memo text stays as
  // it is.
  if (!QueryBlocks(query)) return;
  // The command changes a document of its own; the parsed one stays as read.
  const auto document = FEditor->BuildDocument();
  // The indices were found in the parsed text but are used on the newly built document. That works
  // because both come from the same memo text, so nothing may edit the memo between the query and
  // this loop.
  for (int i = query.First; i <= query.Last; ++i) AChange(*document->Blocks()[static_cast<size_t>(i)]);
  WriteBackDocument(*document, {FEditor->SelStart(), FEditor->SelLength()});
}

// ---- Line commands -----------------------------------------------------------------

void TVelRichEditorActions::ApplyHeading(int ALevel) {
  EnsureEditor();
  // Levels are held to 1 to 3: 0 or a negative level becomes 1, and 5 becomes 3.
  const int level = ALevel <= 0 ? 1 : std::min(ALevel, 3);
  const QString prefix = QString(u'#').repeated(level) + u' ';
  const QString text = FEditor->Text();
  // The range covers whole lines even when the selection starts or ends inside one, so a bare
  // caret changes its full line.
  const TVelMemoRange range = MemoLineRangeAt(text, FEditor->SelStart(), FEditor->SelLength());
  QStringList lines = text.mid(range.Start, range.Length).split(QStringLiteral("\r\n"));
  for (QString& line : lines) {
    QString rest = BlocksWithoutLeadingSpace(line);
    // Existing hashes are dropped before the new prefix is added, so the command sets a level
    // rather than toggling it: with level 3, "# Title" and "Title" both become "### Title".
    // Indentation before the hashes goes as well.
    qsizetype hashes = 0;
    while (hashes < rest.size() && rest[hashes] == u'#') ++hashes;
    rest = BlocksWithoutLeadingSpace(rest.mid(hashes));
    // A line with no text besides blanks and hashes becomes empty instead of a heading without a
    // title.
    line = rest.isEmpty() ? QString() : prefix + rest;
  }
  ReplaceAndSelect(range.Start, range.Length, TrimMemoTrailingLineBreaks(lines.join(QStringLiteral("\r\n"))));
}

void TVelRichEditorActions::TogglePrefix(const QString& APrefix) {
  EnsureEditor();
  const QString text = FEditor->Text();
  const TVelMemoRange range = MemoLineRangeAt(text, FEditor->SelStart(), FEditor->SelLength());
  QStringList lines = text.mid(range.Start, range.Length).split(QStringLiteral("\r\n"));
  // The prefix is removed only when every line that is not blank already has it; one line without
  // it turns the whole command into adding. Blank lines have no say and are left alone below.
  bool all = !lines.isEmpty();
  for (const QString& line : lines)
    if (!BlocksIsBlankLine(line) && !BlocksWithoutLeadingSpace(line).startsWith(APrefix)) all = false;
  for (QString& line : lines) {
    if (BlocksIsBlankLine(line)) continue;
    if (all) {
      // The prefix is cut out behind the indentation, which stays: for "  - a" the lengths 5 and 3
      // give lead 2, and removing two characters there leaves "  a".
      const qsizetype lead = line.size() - BlocksWithoutLeadingSpace(line).size();
      line.remove(lead, APrefix.size());
    } else {
      line.prepend(APrefix);
    }
  }
  ReplaceAndSelect(range.Start, range.Length, TrimMemoTrailingLineBreaks(lines.join(QStringLiteral("\r\n"))));
}

void TVelRichEditorActions::ApplyBulletList() { TogglePrefix(QStringLiteral("- ")); }

void TVelRichEditorActions::ApplyQuote() { TogglePrefix(QStringLiteral("> ")); }

void TVelRichEditorActions::ApplyNumberedList() {
  EnsureEditor();
  // The marker needs whitespace after the dot, so "3. b" loses its old number while "1.5 kg" is
  // kept as text and becomes "1. 1.5 kg".
  static const QRegularExpression marker(QStringLiteral("^\\d+\\.\\s+"));
  const QString text = FEditor->Text();
  const TVelMemoRange range = MemoLineRangeAt(text, FEditor->SelStart(), FEditor->SelLength());
  QStringList lines = text.mid(range.Start, range.Length).split(QStringLiteral("\r\n"));
  int number = 1;
  for (QString& line : lines) {
    // Blank lines neither get a number nor use one up: "a", "", "b" becomes "1. a", "", "2. b".
    if (BlocksIsBlankLine(line)) continue;
    QString rest = BlocksWithoutLeadingSpace(line);
    const QRegularExpressionMatch match = marker.match(rest);
    if (match.hasMatch()) rest = rest.mid(match.capturedLength(0));
    line = QString::number(number++) + QStringLiteral(". ") + rest.trimmed();
  }
  ReplaceAndSelect(range.Start, range.Length, TrimMemoTrailingLineBreaks(lines.join(QStringLiteral("\r\n"))));
}

void TVelRichEditorActions::InsertHorizontalRule() {
  EnsureEditor();
  // The breaks on both sides put the dashes on a line of their own even when the caret is in the
  // middle of a line. Selected text is replaced.
  ReplaceAndSelect(FEditor->SelStart(), FEditor->SelLength(), QStringLiteral("\r\n---\r\n"));
}

void TVelRichEditorActions::InsertImage(const QString& ASource, const QString& AAltText, int AWidth, int AHeight) {
  EnsureEditor();
  // A "](" in the description or a ")" in the source would end the image line's parts
  // early: the description is escaped, the source written as the HTML import writes it.
  QString line = QStringLiteral("![") + EscapeMarkupLinkPart(AAltText, u']') + QStringLiteral("](") +
      CleanMemoUrl(ASource) + u')';
  // The size suffix depends on the width: 200 and 100 give {width=200 height=100}, 200 and 0 give
  // {width=200}, and a height without a width is not written.
  if (AWidth > 0) {
    line += QStringLiteral("{width=") + QString::number(AWidth);
    if (AHeight > 0) line += QStringLiteral(" height=") + QString::number(AHeight);
    line += u'}';
  }
  ReplaceAndSelect(FEditor->SelStart(), FEditor->SelLength(), QStringLiteral("\r\n") + line + QStringLiteral("\r\n"));
}

// ---- Block attribute commands ------------------------------------------------------

void TVelRichEditorActions::AlignCurrentBlockLeft() {
  ChangeSelectedBlocks([](TVelRichBlock& ABlock) {
    ABlock.SetAlignment(TVelRichBlockAlignment::vrbaLeft);
    // Images and tables also carry a horizontal offset. Left alignment resets it to 0; the other
    // alignment commands leave it unchanged.
    if (ABlock.Kind() == TVelRichBlockKind::vrbkImage || ABlock.Kind() == TVelRichBlockKind::vrbkTable) ABlock.SetOffsetX(0);
  });
}

void TVelRichEditorActions::AlignCurrentBlockCenter() {
  ChangeSelectedBlocks([](TVelRichBlock& ABlock) { ABlock.SetAlignment(TVelRichBlockAlignment::vrbaCenter); });
}

void TVelRichEditorActions::AlignCurrentBlockRight() {
  ChangeSelectedBlocks([](TVelRichBlock& ABlock) { ABlock.SetAlignment(TVelRichBlockAlignment::vrbaRight); });
}

void TVelRichEditorActions::AlignCurrentBlockJustify() {
  ChangeSelectedBlocks([](TVelRichBlock& ABlock) { ABlock.SetAlignment(TVelRichBlockAlignment::vrbaJustify); });
}

void TVelRichEditorActions::IncreaseCurrentBlockIndent() {
  // One indent step is 24, the same amount DecreaseCurrentBlockIndent takes off, so the two undo
  // each other except where the lower bound of 0 cuts in: 10 goes down to 0 and back up to 24.
  ChangeSelectedBlocks([](TVelRichBlock& ABlock) { ABlock.SetIndent(std::max(0, ABlock.Indent() + 24)); });
}

void TVelRichEditorActions::DecreaseCurrentBlockIndent() {
  ChangeSelectedBlocks([](TVelRichBlock& ABlock) { ABlock.SetIndent(std::max(0, ABlock.Indent() - 24)); });
}

void TVelRichEditorActions::SetCurrentBlockSingleSpacing() {
  ChangeSelectedBlocks([](TVelRichBlock& ABlock) { ABlock.SetLineSpacing(1.0f); });
}

void TVelRichEditorActions::SetCurrentBlockWideSpacing() {
  ChangeSelectedBlocks([](TVelRichBlock& ABlock) { ABlock.SetLineSpacing(1.5f); });
}

static float BlocksSteppedSpacing(float ASpacing, double AStep) {
  // Rounded to tenths, exact halves to the even tenth.
  const double tenths = std::nearbyint((static_cast<double>(ASpacing) + AStep) * 10.0);
  // Working in whole tenths keeps float error from building up over repeated steps. The result is
  // held to 1.0 to 3.0, so a step down from 1.0 gives 0.9 and is raised back to 1.0.
  return static_cast<float>(std::clamp(tenths / 10.0, 1.0, 3.0));
}

void TVelRichEditorActions::IncreaseCurrentBlockLineSpacing() {
  ChangeSelectedBlocks([](TVelRichBlock& ABlock) { ABlock.SetLineSpacing(BlocksSteppedSpacing(ABlock.LineSpacing(), 0.1)); });
}

void TVelRichEditorActions::DecreaseCurrentBlockLineSpacing() {
  ChangeSelectedBlocks([](TVelRichBlock& ABlock) { ABlock.SetLineSpacing(BlocksSteppedSpacing(ABlock.LineSpacing(), -0.1)); });
}

// ---- Queries -----------------------------------------------------------------------

QString TVelRichEditorActions::CurrentBlockKind() const {
  TBlockQuery query;
  // The first block speaks for the whole selection, here and in the other value queries; the
  // matching Mixed query tells whether later blocks differ.
  return QueryBlocks(query) ? BlocksKindName(query.Block(query.First).Kind()) : QStringLiteral("paragraph");
}

bool TVelRichEditorActions::CurrentBlockKindMixed() const {
  TBlockQuery query;
  if (!QueryBlocks(query)) return false;
  // The comparison starts behind the first block, so a caret or a selection within one block is
  // not mixed.
  for (int i = query.First + 1; i <= query.Last; ++i)
    if (query.Block(i).Kind() != query.Block(query.First).Kind()) return true;
  return false;
}

TVelRichBlockAlignment TVelRichEditorActions::CurrentBlockAlignment() const {
  TBlockQuery query;
  return QueryBlocks(query) ? query.Block(query.First).Alignment() : TVelRichBlockAlignment::vrbaLeft;
}

bool TVelRichEditorActions::CurrentBlockAlignmentMixed() const {
  TBlockQuery query;
  if (!QueryBlocks(query)) return false;
  for (int i = query.First + 1; i <= query.Last; ++i)
    if (query.Block(i).Alignment() != query.Block(query.First).Alignment()) return true;
  return false;
}

int TVelRichEditorActions::CurrentBlockIndent() const {
  TBlockQuery query;
  return QueryBlocks(query) ? query.Block(query.First).Indent() : 0;
}

bool TVelRichEditorActions::CurrentBlockIndentMixed() const {
  TBlockQuery query;
  if (!QueryBlocks(query)) return false;
  for (int i = query.First + 1; i <= query.Last; ++i)
    if (query.Block(i).Indent() != query.Block(query.First).Indent()) return true;
  return false;
}

int TVelRichEditorActions::CurrentBlockLevel() const {
  TBlockQuery query;
  if (!QueryBlocks(query)) return 0;
  const TVelRichBlock& first = query.Block(query.First);
  // Level 0 stands for "not a heading" and is also the answer when no block is met.
  return first.Kind() == TVelRichBlockKind::vrbkHeading ? first.Level() : 0;
}

bool TVelRichEditorActions::CurrentBlockLevelMixed() const {
  TBlockQuery query;
  if (!QueryBlocks(query)) return false;
  const TVelRichBlock& first = query.Block(query.First);
  // Only a selection that begins in a heading can be mixed in level. A paragraph followed by a
  // heading gives false here and is reported by CurrentBlockKindMixed instead.
  if (first.Kind() != TVelRichBlockKind::vrbkHeading) return false;
  for (int i = query.First + 1; i <= query.Last; ++i)
    if (query.Block(i).Kind() != TVelRichBlockKind::vrbkHeading || query.Block(i).Level() != first.Level()) return true;
  return false;
}

float TVelRichEditorActions::CurrentBlockLineSpacing() const {
  TBlockQuery query;
  return QueryBlocks(query) ? query.Block(query.First).LineSpacing() : 1.0f;
}

bool TVelRichEditorActions::CurrentBlockLineSpacingMixed() const {
  TBlockQuery query;
  if (!QueryBlocks(query)) return false;
  // Spacings are floats, so they are compared with a tolerance of 0.01, well below the 0.1 step of
  // the spacing commands.
  for (int i = query.First + 1; i <= query.Last; ++i)
    if (std::fabs(query.Block(i).LineSpacing() - query.Block(query.First).LineSpacing()) >= 0.01f) return true;
  return false;
}

bool TVelRichEditorActions::SelectionHasRuleBlock() const {
  TBlockQuery query;
  if (!QueryBlocks(query)) return false;
  // Unlike the Mixed queries this loop includes the first block, since a single rule is enough.
  for (int i = query.First; i <= query.Last; ++i)
    if (query.Block(i).Kind() == TVelRichBlockKind::vrbkHorizontalRule) return true;
  return false;
}

}
