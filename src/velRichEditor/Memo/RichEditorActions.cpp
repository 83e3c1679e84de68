// The formatting actions' selection mapping and inline commands: the memo's selection is
// mapped onto the blocks the markup reader makes of the same text and onto the runs of
// each block; inline styles, fonts and clearing split the runs the selection covers and
// write the whole document back with the selection's numbers kept.

#include "velRichEditor/Memo/RichEditorActions.h"

#include "velRichEditor/Document/MarkupSupport.h"
#include "velRichEditor/Memo/Memo.h"
#include "velRichEditor/Memo/RichEditorActionsSupport.h"

#include "Core/Exceptions.h"

#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace velRichEditor {

namespace {

// Tells the lines that become no block of their own, so they get no span. Page, header and footer
// lines also swallow one blank line after them, which is reported through AAbsorbsBlank; a table
// directive does not. The words end in a blank, so "%%page" alone on a trimmed line is not taken
// as a directive.
bool ActionsIsDirectiveLine(const QString& ATrimmed, bool& AAbsorbsBlank) {
  for (const char* word : {"%%page ", "%%header ", "%%footer "})
    if (ATrimmed.startsWith(QLatin1StringView(word), Qt::CaseInsensitive)) {
      AAbsorbsBlank = true;
      return true;
    }
  AAbsorbsBlank = false;
  return ATrimmed.startsWith(QLatin1StringView("%%table "), Qt::CaseInsensitive);
}

// The characters that end a word for GetEffectiveRange. Besides blanks and line breaks they
// include markup characters, so a word next to a star, bracket or backquote is found without its
// marks.
bool ActionsIsWordDelimiter(QChar AChar) {
  switch (AChar.unicode()) {
    case u'\t': case u'\n': case u'\r': case u' ': case u'(': case u')': case u'*': case u'[': case u']':
    case u'_': case u'`': case u'|':
      return true;
    default:
      return false;
  }
}

// The pieces of a run split at [AFrom, ATo) of its text; the middle piece (when not
// empty) gets AChange.
template <typename TChange>
void ActionsSplitRun(const TVelRichRun& ARun, int AFrom, int ATo, TVelRichRuns& AOut, TChange&& AChange) {
  const QString& text = ARun.Text();
  const int length = static_cast<int>(text.size());
  // Offsets outside the text are pulled in and ATo never lies before AFrom. "abcdef" split at 2
  // and 4 gives "ab", "cd", "ef" with only "cd" changed. Equal offsets leave the text unchanged in
  // at most two pieces, and a run with no text yields no piece at all.
  AFrom = std::clamp(AFrom, 0, length);
  ATo = std::clamp(ATo, AFrom, length);
  // Each piece starts with all attributes of the run, so AChange has to touch only what differs.
  auto copy = [&](const QString& APiece) {
    return TVelRichRun(APiece, ARun.Styles(), ARun.LinkUrl(), ARun.FontFamily(), ARun.FontSize(), ARun.TextColor());
  };
  if (AFrom > 0) AOut.push_back(copy(text.left(AFrom)));
  if (ATo > AFrom) {
    TVelRichRun middle = copy(text.mid(AFrom, ATo - AFrom));
    AChange(middle);
    AOut.push_back(std::move(middle));
  }
  if (ATo < length) AOut.push_back(copy(text.mid(ATo)));
}

}  // namespace

// ---- Shared line and block helpers -------------------------------------------------

std::vector<TVelMemoBlockSpan> BuildMemoBlockSpans(const QString& AText) {
  // Walks the lines once and gives a span to each block. A span's Index is the count of spans
  // before it, and callers use it directly as the index into the document's blocks, so the rules
  // here on which lines make a block must agree with the markup reader's. Empty text still gives
  // one empty span.
  std::vector<TVelMemoBlockSpan> spans;
  const QStringList lines = AText.split(QStringLiteral("\r\n"));
  const int count = static_cast<int>(lines.size());
  int position = 0;
  bool absorbBlank = false;
  int i = 0;
  auto advance = [&](int ALine) {
    // A line break counts two positions, and the last line has none. "ab", a blank line and "cd"
    // therefore start at 0, 4 and 6.
    position += static_cast<int>(lines[ALine].size()) + (ALine < count - 1 ? 2 : 0);
  };
  while (i < count) {
    const QString& line = lines[i];
    const QString trimmed = MarkupTrim(line);
    // The flag is taken and cleared on every line, so it reaches only the line directly after a
    // directive or table. Of two blank lines there, the first is swallowed and the second becomes
    // a block.
    const bool absorb = absorbBlank;
    absorbBlank = false;
    const int start = position;
    // A blank line is a block of its own unless it was swallowed. A swallowed one still moves the
    // position on, or all later spans would start too early.
    if (trimmed.isEmpty()) {
      if (!absorb)
        spans.push_back({static_cast<int>(spans.size()), {start, static_cast<int>(line.size())}, i, false});
      advance(i++);
      continue;
    }
    bool absorbs = false;
    if (ActionsIsDirectiveLine(trimmed, absorbs)) {
      absorbBlank = absorbs;
      advance(i++);
      continue;
    }
    // Consecutive table lines form one span. The line breaks between the rows are inside it, the
    // one after the last row is not: "|a|" over "|b|" gives start 0 and length 8.
    if (IsMemoTableLine(line)) {
      const int first = i;
      int end = start;
      while (i < count && IsMemoTableLine(lines[i])) {
        end = position + static_cast<int>(lines[i].size());
        advance(i++);
      }
      spans.push_back({static_cast<int>(spans.size()), {start, end - start}, first, true});
      absorbBlank = true;
      continue;
    }
    spans.push_back({static_cast<int>(spans.size()), {start, static_cast<int>(line.size())}, i, false});
    advance(i++);
  }
  return spans;
}

// Widens a range to the whole lines it touches, without the line break after the last one.
// Position and length are clamped to the text first. For "ab", CR LF, "cd", position 4 with length
// 0 gives start 4 and length 2.
TVelMemoRange MemoLineRangeAt(const QString& AText, int APosition, int ALength) {
  const int length = static_cast<int>(AText.size());
  const int from = std::clamp(APosition, 0, length);
  const int to = std::clamp(APosition + std::max(ALength, 0), from, length);
  int start = from;
  while (start > 0 && AText[start - 1] != u'\n' && AText[start - 1] != u'\r') --start;
  // A position between CR and LF belongs to the line the CR ends.
  if (start == from && start > 0 && AText[start - 1] == u'\r' && start < length && AText[start] == u'\n') {
    --start;
    while (start > 0 && AText[start - 1] != u'\n' && AText[start - 1] != u'\r') --start;
  }
  int end = to;
  while (end < length && AText[end] != u'\r' && AText[end] != u'\n') ++end;
  // The counterpart for the end: a position between CR and LF steps back before the CR. In "ab",
  // CR LF, "cd", position 3 thus gives start 0 and length 2 instead of a line that includes the
  // CR.
  if (end == to && end > start && end < length && AText[end] == u'\n' && AText[end - 1] == u'\r') --end;
  return {start, end - start};
}

// Blanks around the line do not matter. A line holding a single "|" counts too, since that
// character is both its start and its end.
bool IsMemoTableLine(const QString& ALine) {
  const QString trimmed = ALine.trimmed();
  return trimmed.startsWith(u'|') && trimmed.endsWith(u'|');
}

// Ranges that do not overlap, or only touch, give length 0 at the later start, so callers test the
// length and not the start. Start 2 length 5 with start 4 length 10 gives start 4 length 3.
TVelMemoRange IntersectMemoRanges(TVelMemoRange A, TVelMemoRange B) {
  const int start = std::max(A.Start, B.Start);
  const int end = std::min(A.End(), B.End());
  if (end - start <= 0) return {start, 0};
  return {start, end - start};
}

// CR and LF are removed one by one, so several trailing empty lines go at once. Blanks before them
// stay, and a last line of blanks stops the loop.
QString TrimMemoTrailingLineBreaks(const QString& AText) {
  qsizetype end = AText.size();
  while (end > 0 && (AText[end - 1] == u'\r' || AText[end - 1] == u'\n')) --end;
  return AText.left(end);
}

bool MemoSpanMeets(const TVelMemoSpanLike& ASpan, TVelMemoRange ASelection) {
  const int a = ASpan.Start;
  const int b = ASpan.End;
  // A caret meets a span at both of its edges, while a selection must really overlap it. For a
  // span from 4 to 8, a caret at 8 meets it, but a selection from 8 to 10 does not. Spans lie at
  // least a line break apart, so a caret meets one span at most.
  if (ASelection.Length <= 0) return a <= ASelection.Start && ASelection.Start <= b;
  return ASelection.Start < b && ASelection.End() > a;
}

std::vector<TVelMemoBlockSpan> MeetMemoSpans(const std::vector<TVelMemoBlockSpan>& ASpans, TVelMemoRange ASelection) {
  std::vector<TVelMemoBlockSpan> met;
  for (const TVelMemoBlockSpan& span : ASpans)
    if (MemoSpanMeets({span.Range.Start, span.Range.End()}, ASelection)) met.push_back(span);
  return met;
}

std::vector<TVelMemoBlockSpan> MapMemoSelectionToBlocks(const QString& AText, TVelMemoRange ASelection) {
  return MeetMemoSpans(BuildMemoBlockSpans(AText), ASelection);
}

// Parses the text only when it differs from the last one parsed, so that the state queries can ask
// often. A new text makes a new object instead of changing the old one, so a caller still holding
// the earlier result keeps a consistent document, span list and text.
std::shared_ptr<const TVelMemoParsedText> TVelMemo::ParsedText() const {
  QString text = Text();
  if (FParsedText && FParsedText->Text == text) return FParsedText;
  auto parsed = std::make_shared<TVelMemoParsedText>();
  parsed->Document.LoadFromMarkupText(text);
  parsed->Spans = BuildMemoBlockSpans(text);
  // The text is moved last because the document and the spans are made from it above.
  parsed->Text = std::move(text);
  FParsedText = parsed;
  return parsed;
}

// The number of characters in the source line before the block's own text begins: leading blanks
// plus the block's marker. MemoBlockPart needs it to turn memo positions into offsets in the block
// text.
int MemoBlockTextStart(const QString& ALine, const TVelRichBlock& ABlock) {
  int lead = 0;
  while (lead < ALine.size() && ALine[lead].unicode() <= 0x20) ++lead;
  switch (ABlock.Kind()) {
    // One character per level and one blank after them: "  ## T" with level 2 gives 2 + 2 + 1 = 5,
    // the index of the T.
    case TVelRichBlockKind::vrbkHeading: return lead + std::max(ABlock.Level(), 0) + 1;
    case TVelRichBlockKind::vrbkBulletItem:
    case TVelRichBlockKind::vrbkQuote:
    case TVelRichBlockKind::vrbkImage: return lead + 2;
    case TVelRichBlockKind::vrbkNumberItem: {
      // Number and blanks vary in length, so they are measured: "12.  x" skips five characters. A
      // line without such a marker skips just its leading blanks.
      static const QRegularExpression number(QStringLiteral("^\\d+\\.\\s+"));
      const QRegularExpressionMatch match = number.match(QStringView(ALine).mid(lead));
      return lead + (match.hasMatch() ? static_cast<int>(match.capturedLength(0)) : 0);
    }
    default: return lead;
  }
}

// Turns an offset in the block's marked-up text into an offset in one run's plain text. ARunRange
// holds start in x and length in y. The run's text is looked up inside its source range, so the
// marks before it count for nothing: for "**ab**" starting at 0, offset 3 gives 1.
int MemoRunTextOffset(const QString& ABlockText, QPoint ARunRange, const QString& ARunText, int ABlockOffset) {
  const QString source = ABlockText.mid(ARunRange.x(), ARunRange.y());
  const int textLength = static_cast<int>(ARunText.size());
  // The forms in which the run's text can stand in the source, tried in this order: escaped as
  // text, escaped as a link label, and unescaped. The first one found is used.
  const QString candidates[] = {EscapeMarkupText(ARunText), EscapeMarkupLinkPart(ARunText, u']'), ARunText};
  for (int candidate = 0; candidate < 3; ++candidate) {
    const QString& written = candidates[candidate];
    const qsizetype at = source.indexOf(written);
    if (at < 0) continue;
    // An offset in the marks before the text becomes 0, one in the marks after it becomes the end
    // of the text.
    const int local = std::clamp(ABlockOffset - ARunRange.x() - static_cast<int>(at), 0, static_cast<int>(written.size()));
    // Count the run's characters written before the offset; an escape pair is one.
    int characters = 0;
    for (int j = 0; j < local; ++j, ++characters)
      if (candidate < 2 && written[j] == u'\\' && j + 1 < written.size() && written.size() > ARunText.size() &&
          (written[j + 1] == u']' || IsMarkupEscapable(written[j + 1])))
        ++j;
    return std::min(characters, textLength);
  }
  // With no form found in the source, the offset is counted from the start of the range and kept
  // within the text.
  return std::clamp(ABlockOffset - ARunRange.x(), 0, textLength);
}

// Lists the runs that a part of the block text overlaps, each with the covered piece of its plain
// text. Runs and ranges are matched by index. The parts come out in rising run order, which the
// rebuilding loops of the formatting commands depend on. A part lying wholly in marks can give
// equal From and To.
std::vector<TVelMemoRunPart> MemoRunsInPart(const TVelRichBlock& ABlock, int APartStart, int APartEnd) {
  std::vector<TVelMemoRunPart> parts;
  const std::vector<QPoint> ranges = BuildRunTextRanges(ABlock.Text());
  const TVelRichRuns& runs = ABlock.Runs();
  for (size_t i = 0; i < runs.size() && i < ranges.size(); ++i) {
    const QPoint range = ranges[i];
    if (range.x() < APartEnd && range.x() + range.y() > APartStart) {
      const int from = MemoRunTextOffset(ABlock.Text(), range, runs[i].Text(), std::max(APartStart, range.x()));
      const int to = MemoRunTextOffset(ABlock.Text(), range, runs[i].Text(), std::min(APartEnd, range.x() + range.y()));
      parts.push_back({static_cast<int>(i), from, to});
    }
  }
  return parts;
}

// Maps a selection in memo positions to a half-open part of the block's text. It returns false
// when nothing of the text is covered, which includes every empty selection; the first return
// leaves the two results untouched, so callers set them beforehand.
bool MemoBlockPart(const QString& AText, const TVelMemoBlockSpan& ASpan, const TVelRichBlock& ABlock,
    TVelMemoRange ASelection, int& APartStart, int& APartEnd) {
  const TVelMemoRange part = IntersectMemoRanges(ASelection, ASpan.Range);
  if (part.Length <= 0) return false;
  const QString line = AText.mid(ASpan.Range.Start, ASpan.Range.Length);
  // The position in the memo where the block's text begins. For "# Title" at 10 it is 12, so a
  // selection of three characters from 12 gives 0 to 3, and one covering only "# " gives 0 to 0
  // and is refused.
  const int origin = ASpan.Range.Start + MemoBlockTextStart(line, ABlock);
  const int length = static_cast<int>(ABlock.Text().size());
  APartStart = std::clamp(part.Start - origin, 0, length);
  APartEnd = std::clamp(part.End() - origin, 0, length);
  return APartEnd > APartStart;
}

// Trims first, so outer blanks are dropped and not encoded. Inner blanks and parentheses would
// break the link's form, so "a b(1)" becomes "a%20b%281%29". Percent signs are left alone, so an
// address already encoded stays as it is.
QString CleanMemoUrl(const QString& AUrl) {
  QString url = MarkupTrim(AUrl);
  url.replace(u' ', QStringLiteral("%20"));
  url.replace(u'(', QStringLiteral("%28"));
  url.replace(u')', QStringLiteral("%29"));
  return url;
}

// ---- Component ---------------------------------------------------------------------

void TVelRichEditorActions::EnsureEditor() const {
  // Commands that cannot work without an editor throw here; the state queries answer false, 0 or
  // an empty value instead.
  if (!FEditor) throw Velmora::Core::EInvalidOperation("Editor ist nicht zugewiesen.");
}

// The range a command acts on: the selection if there is one, else the marked-up piece around the
// caret, else a word. It does not move the selection. A marked-up piece includes its marks: in
// "see **bold** now" a caret at 7 gives start 4 and length 8.
TVelMemoRange TVelRichEditorActions::GetEffectiveRange() const {
  if (!FEditor) return {};
  if (FEditor->SelLength() > 0) return {FEditor->SelStart(), FEditor->SelLength()};
  const QString text = FEditor->Text();
  const int caret = FEditor->SelStart();
  static const QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
  static const QRegularExpression patterns[] = {
      QRegularExpression(QStringLiteral("\\[[^\\]]+\\]\\([^)]+\\)"), options),
      QRegularExpression(QStringLiteral("\\*\\*.+?\\*\\*"), options),
      QRegularExpression(QStringLiteral("__.+?__"), options),
      QRegularExpression(QStringLiteral("~~.+?~~"), options),
      QRegularExpression(QStringLiteral(",,.+?,,"), options),
      QRegularExpression(QStringLiteral("\\^\\^.+?\\^\\^"), options),
      QRegularExpression(QStringLiteral("`[^`]+`"), options),
      QRegularExpression(QStringLiteral("(?<!\\*)\\*(?!\\*)(?:[^*\\r\\n]+?)\\*(?!\\*)"), options),
  };
  // The order decides when pieces are nested: a link wins over bold, bold over the later styles,
  // and the single-star form comes last. That one also refuses a star next to another star, so it
  // does not match half of a double mark.
  for (const QRegularExpression& pattern : patterns) {
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch match = it.next();
      const int start = static_cast<int>(match.capturedStart(0));
      // Matches come in rising order, so once one starts after the caret no later one can hold it.
      // A caret directly before or after a piece still belongs to it.
      if (start > caret) break;
      const int length = static_cast<int>(match.capturedLength(0));
      if (caret <= start + length) return {start, length};
    }
  }
  const int length = static_cast<int>(text.size());
  if (length == 0) return {caret, 0};
  // At the end of the text the last character is looked at, so a caret behind the last word still
  // finds that word.
  const int at = std::min(caret, length - 1);
  if (!ActionsIsWordDelimiter(text[at])) {
    int start = at;
    int end = at + 1;
    while (start > 0 && !ActionsIsWordDelimiter(text[start - 1])) --start;
    while (end < length && !ActionsIsWordDelimiter(text[end])) ++end;
    return {start, end - start};
  }
  // On a delimiter the word directly after it is taken, not the one before: in "ab cd" a caret at
  // 2 gives start 3 and length 2. A second delimiter there gives an empty range.
  int end = at + 1;
  while (end < length && !ActionsIsWordDelimiter(text[end])) ++end;
  return {at + 1, end - at - 1};
}

// Makes the effective range the real selection, so that the commands can read it back from the
// editor. This changes what the user sees selected, which is why the const queries use
// GetEffectiveRange instead.
bool TVelRichEditorActions::EnsureSelection() {
  if (!FEditor) return false;
  if (FEditor->SelLength() > 0) return true;
  // An empty range leaves the caret where it is (the range after a line break's CR
  // would put it between CR and LF).
  const TVelMemoRange range = GetEffectiveRange();
  if (range.Length <= 0) return false;
  FEditor->SetSelection(range.Start, range.Length);
  return FEditor->SelLength() > 0;
}

void TVelRichEditorActions::ReplaceAndSelect(int AStart, int ALength, const QString& AText) {
  EnsureEditor();
  TVelMemo& memo = *FEditor;
  // Replacing and selecting share one change batch. It is closed on the error path too, since an
  // open batch would keep later changes from being recorded as steps of their own.
  memo.BeginDocumentChange();
  try {
    memo.ReplaceText(AStart, ALength, AText);
    // The length is taken after normalizing the line breaks, because a break counts two in the
    // memo whatever AText used.
    memo.SetSelection(AStart, static_cast<int>(NormalizeMemoLineBreaks(AText).size()));
  } catch (...) {
    memo.CommitDocumentChange();
    throw;
  }
  memo.CommitDocumentChange();
}

// Replaces the whole text by the document's markup in one change batch. The editor must be set;
// callers have checked it through EnsureSelection. The selection keeps its numbers, not its
// characters: if two marks now stand before a selected four-letter word, the selection covers the
// marks and the first two letters.
void TVelRichEditorActions::WriteBackDocument(const TVelRichDocument& ADocument, TVelMemoRange ARange) {
  TVelMemo& memo = *FEditor;
  const int start = std::clamp(ARange.Start, 0, static_cast<int>(memo.Text().size()));
  memo.BeginDocumentChange();
  try {
    memo.AssignText(ADocument.ToMarkupText());
    const int length = static_cast<int>(memo.Text().size());
    const int selStart = std::min(start, length);
    // The new text can be shorter than the old one, so start and length are cut to fit: start 8
    // and length 6 in a text of 10 become 8 and 2.
    memo.SetSelection(selStart, std::max(0, std::min(ARange.Length, length - selStart)));
  } catch (...) {
    memo.CommitDocumentChange();
    throw;
  }
  memo.CommitDocumentChange();
}

// Maps the selection to blocks, then to runs, splits the runs at its edges and changes the style
// of the covered pieces. Adding or removing is decided for each block by itself, so a selection
// over a fully bold block and a plain one swaps the two.
void TVelRichEditorActions::ToggleInlineStyle(TVelRichInlineStyle AStyle) {
  if (!EnsureSelection()) return;
  const TVelMemoRange range{FEditor->SelStart(), FEditor->SelLength()};
  const QString text = FEditor->Text();
  const std::vector<TVelMemoBlockSpan> spans = MapMemoSelectionToBlocks(text, range);
  if (spans.empty()) return;
  // The spans above and this document must describe the same text, because they are joined by
  // index alone. Nothing may change the memo between the two.
  const auto document = FEditor->BuildDocument();
  for (const TVelMemoBlockSpan& span : spans) {
    // Tables are left as they are, and an index past the last block is skipped rather than read.
    if (span.Index >= static_cast<int>(document->Blocks().size()) || span.IsTable) continue;
    TVelRichBlock& block = *document->Blocks()[static_cast<size_t>(span.Index)];
    if (block.Kind() == TVelRichBlockKind::vrbkTable) continue;
    int partStart = 0;
    int partEnd = 0;
    if (!MemoBlockPart(text, span, block, range, partStart, partEnd)) continue;
    const std::vector<TVelMemoRunPart> parts = MemoRunsInPart(block, partStart, partEnd);
    // The style is removed only if every covered run has it; one run without it makes the command
    // add it to all. The test for empty is needed because all_of is true for an empty list.
    const bool remove = !parts.empty() && std::all_of(parts.begin(), parts.end(), [&](const TVelMemoRunPart& APart) {
      return block.Runs()[static_cast<size_t>(APart.Run)].Styles().Contains(AStyle);
    });
    TVelRichRuns rebuilt;
    size_t next = 0;
    for (size_t i = 0; i < block.Runs().size(); ++i) {
      const TVelRichRun& run = block.Runs()[i];
      // The parts are in rising run order, so one counter walks along with the runs. Runs without
      // a part are copied unchanged.
      if (next < parts.size() && parts[next].Run == static_cast<int>(i)) {
        ActionsSplitRun(run, parts[next].From, parts[next].To, rebuilt, [&](TVelRichRun& APiece) {
          TVelRichInlineStyles styles = APiece.Styles();
          if (remove) styles.Exclude(AStyle);
          else styles.Include(AStyle);
          APiece.SetStyles(styles);
        });
        ++next;
      } else {
        rebuilt.push_back(run);
      }
    }
    // The runs are rebuilt in a separate list and put in place only now, because the loop and the
    // parts refer to the old runs by index. The block's text is then made anew from the runs, so
    // that the two agree.
    block.MutableRuns() = std::move(rebuilt);
    block.SyncTextFromRuns();
  }
  WriteBackDocument(*document, range);
}

void TVelRichEditorActions::ApplyBold() { ToggleInlineStyle(TVelRichInlineStyle::vrisBold); }
void TVelRichEditorActions::ApplyItalic() { ToggleInlineStyle(TVelRichInlineStyle::vrisItalic); }
void TVelRichEditorActions::ApplyUnderline() { ToggleInlineStyle(TVelRichInlineStyle::vrisUnderline); }
void TVelRichEditorActions::ApplyStrikeout() { ToggleInlineStyle(TVelRichInlineStyle::vrisStrikeout); }
void TVelRichEditorActions::ApplySubscript() { ToggleInlineStyle(TVelRichInlineStyle::vrisSubscript); }
void TVelRichEditorActions::ApplySuperscript() { ToggleInlineStyle(TVelRichInlineStyle::vrisSuperscript); }
void TVelRichEditorActions::ApplyCode() { ToggleInlineStyle(TVelRichInlineStyle::vrisCode); }

// The same walk as ToggleInlineStyle, but only runs are changed: a heading or list item stays what
// it is.
void TVelRichEditorActions::ClearSelectionFormatting() {
  if (!EnsureSelection()) return;
  const TVelMemoRange range{FEditor->SelStart(), FEditor->SelLength()};
  const QString text = FEditor->Text();
  const std::vector<TVelMemoBlockSpan> spans = MapMemoSelectionToBlocks(text, range);
  if (spans.empty()) return;
  const auto document = FEditor->BuildDocument();
  for (const TVelMemoBlockSpan& span : spans) {
    if (span.Index >= static_cast<int>(document->Blocks().size()) || span.IsTable) continue;
    TVelRichBlock& block = *document->Blocks()[static_cast<size_t>(span.Index)];
    if (block.Kind() == TVelRichBlockKind::vrbkTable) continue;
    int partStart = 0;
    int partEnd = 0;
    if (!MemoBlockPart(text, span, block, range, partStart, partEnd)) continue;
    const std::vector<TVelMemoRunPart> parts = MemoRunsInPart(block, partStart, partEnd);
    TVelRichRuns rebuilt;
    size_t next = 0;
    for (size_t i = 0; i < block.Runs().size(); ++i) {
      if (next < parts.size() && parts[next].Run == static_cast<int>(i)) {
        ActionsSplitRun(block.Runs()[i], parts[next].From, parts[next].To, rebuilt,
            [](TVelRichRun& APiece) { APiece = TVelRichRun(APiece.Text(), {}); });
        ++next;
      } else {
        rebuilt.push_back(block.Runs()[i]);
      }
    }
    block.MutableRuns() = std::move(rebuilt);
    block.SyncTextFromRuns();
  }
  WriteBackDocument(*document, range);
}

void TVelRichEditorActions::ApplySelectionAttributes(const QString& AFamily, float ASize, const QString& AColor,
    TVelRichInlineStyles AAdd) {
  ApplyFontAttributes(AFamily, ASize, AColor, AAdd);
}

// Sets the given attributes on the covered pieces. An empty family or color, or a size of 0 or
// less, means keep what the run has, so this cannot take an attribute away;
// ClearSelectionFormatting does that. The styles in AAdd are only added.
void TVelRichEditorActions::ApplyFontAttributes(const QString& AFamily, float ASize, const QString& AColor,
    TVelRichInlineStyles AAdd) {
  if (!EnsureSelection()) return;
  // Without anything to apply the text is not rewritten, though the caret may already have become
  // a selection above.
  if (MarkupTrim(AFamily).isEmpty() && ASize <= 0 && AColor.trimmed().isEmpty() && AAdd.IsEmpty()) return;
  const TVelMemoRange range{FEditor->SelStart(), FEditor->SelLength()};
  const QString text = FEditor->Text();
  const std::vector<TVelMemoBlockSpan> spans = MapMemoSelectionToBlocks(text, range);
  if (spans.empty()) return;
  const auto document = FEditor->BuildDocument();
  for (const TVelMemoBlockSpan& span : spans) {
    if (span.Index >= static_cast<int>(document->Blocks().size()) || span.IsTable) continue;
    TVelRichBlock& block = *document->Blocks()[static_cast<size_t>(span.Index)];
    if (block.Kind() == TVelRichBlockKind::vrbkTable) continue;
    int partStart = 0;
    int partEnd = 0;
    if (!MemoBlockPart(text, span, block, range, partStart, partEnd)) continue;
    const std::vector<TVelMemoRunPart> parts = MemoRunsInPart(block, partStart, partEnd);
    TVelRichRuns rebuilt;
    size_t next = 0;
    for (size_t i = 0; i < block.Runs().size(); ++i) {
      if (next < parts.size() && parts[next].Run == static_cast<int>(i)) {
        ActionsSplitRun(block.Runs()[i], parts[next].From, parts[next].To, rebuilt, [&](TVelRichRun& APiece) {
          const QString family = !AFamily.trimmed().isEmpty() ? AFamily : APiece.FontFamily();
          const float size = ASize > 0 ? ASize : APiece.FontSize();
          const QString color = !AColor.trimmed().isEmpty() ? AColor.trimmed() : APiece.TextColor();
          TVelRichInlineStyles styles = APiece.Styles();
          // Joins the two style sets by trying the values 0 to 7. An inline style with a value of
          // 8 or more would not be carried over here.
          for (int bit = 0; bit < 8; ++bit)
            if (AAdd.Contains(static_cast<TVelRichInlineStyle>(bit))) styles.Include(static_cast<TVelRichInlineStyle>(bit));
          APiece = TVelRichRun(APiece.Text(), styles, APiece.LinkUrl(), family, size, color);
        });
        ++next;
      } else {
        rebuilt.push_back(block.Runs()[i]);
      }
    }
    block.MutableRuns() = std::move(rebuilt);
    block.SyncTextFromRuns();
  }
  WriteBackDocument(*document, range);
}

void TVelRichEditorActions::SetSelectionFontName(const QString& AFontFamily) { ApplyFontAttributes(AFontFamily, 0, {}); }

void TVelRichEditorActions::SetSelectionFontSize(float AFontSize) {
  if (AFontSize <= 0) return;
  ApplyFontAttributes({}, AFontSize, {});
}

void TVelRichEditorActions::SetSelectionTextColor(const QString& ATextColor) { ApplyFontAttributes({}, 0, ATextColor); }

void TVelRichEditorActions::IncreaseSelectionFontSize() {
  float base = SelectionFontSize();
  // With no size set, 15 is the base, so the first step up gives 16 and the first step down 14.
  // When sizes differ, the base is the one at the selection start, and the whole selection gets
  // the one new size. The steps stop at 72 and at 6.
  if (base <= 0) base = 15;
  SetSelectionFontSize(std::min(72.0f, base + 1));
}

void TVelRichEditorActions::DecreaseSelectionFontSize() {
  float base = SelectionFontSize();
  if (base <= 0) base = 15;
  SetSelectionFontSize(std::max(6.0f, base - 1));
}

// Unlike the style commands, this does not widen a caret to a word: without a selection a link
// with a placeholder label is inserted at the caret. Afterwards the whole link is selected.
void TVelRichEditorActions::ApplyLink(const QString& AUrl) {
  EnsureEditor();
  const QString selected = FEditor->SelText();
  const QString label = selected.isEmpty() ? QStringLiteral("Linktext") : selected;
  // A "]" in the text or a ")" in the address would end the link early: the text is
  // escaped, the address written as the HTML import writes it.
  ReplaceAndSelect(FEditor->SelStart(), FEditor->SelLength(),
      u'[' + EscapeMarkupLinkPart(label, u']') + QStringLiteral("](") + CleanMemoUrl(AUrl) + u')');
}

// True only if every run covered in all met blocks has the style; the first one without it ends
// the search. Tables are passed over, and a range that covers no run gives false.
bool TVelRichEditorActions::SelectionHasStyle(TVelRichInlineStyle AStyle) const {
  if (!FEditor) return false;
  const TVelMemoRange range = GetEffectiveRange();
  if (range.Length <= 0) return false;
  // Holding the shared result keeps the text and document referred to below alive, even if the
  // memo parses a newer text meanwhile.
  const auto parsed = FEditor->ParsedText();
  const QString& text = parsed->Text;
  const std::vector<TVelMemoBlockSpan> spans = MeetMemoSpans(parsed->Spans, range);
  if (spans.empty()) return false;
  const TVelRichDocument* document = &parsed->Document;
  bool any = false;
  for (const TVelMemoBlockSpan& span : spans) {
    if (span.Index >= static_cast<int>(document->Blocks().size()) || span.IsTable) continue;
    const TVelRichBlock& block = *document->Blocks()[static_cast<size_t>(span.Index)];
    if (block.Kind() == TVelRichBlockKind::vrbkTable) continue;
    int partStart = 0;
    int partEnd = 0;
    if (!MemoBlockPart(text, span, block, range, partStart, partEnd)) continue;
    for (const TVelMemoRunPart& part : MemoRunsInPart(block, partStart, partEnd)) {
      any = true;
      if (!block.Runs()[static_cast<size_t>(part.Run)].Styles().Contains(AStyle)) return false;
    }
  }
  return any;
}

namespace {

// Selects the font value that the shared search below reads, so family, size and color follow the
// same rules.
enum class TActionsFontValue : std::uint8_t { Family, Size, Color };

}  // namespace

static QVariant ActionsRunFontValue(const TVelRichRun& ARun, TActionsFontValue AWhich) {
  switch (AWhich) {
    case TActionsFontValue::Family: return ARun.FontFamily();
    case TActionsFontValue::Size: return ARun.FontSize();
    case TActionsFontValue::Color: return ARun.TextColor();
  }
  return {};
}

// Sizes are compared with a small tolerance, being floats. Families and colors ignore case, so
// "#ff00aa" and "#FF00AA" agree.
static bool ActionsFontValuesAgree(const QVariant& A, const QVariant& B, TActionsFontValue AWhich) {
  if (AWhich == TActionsFontValue::Size) return std::fabs(A.toFloat() - B.toFloat()) < 0.0001f;
  return A.toString().compare(B.toString(), Qt::CaseInsensitive) == 0;
}

// Gives the value that all runs in the effective range share. If they differ, or the range covers
// no run, it gives the value of the run at the selection start, so the answer is then one of
// several and not a sign of agreement.
static QVariant ActionsSelectionFontValue(const TVelMemo* AEditor, const TVelRichEditorActions& AActions,
    TActionsFontValue AWhich) {
  // The empty answer has the type of the value asked for: 0 for a size, an empty string for family
  // and color.
  const QVariant none = AWhich == TActionsFontValue::Size ? QVariant(0.0f) : QVariant(QString());
  if (!AEditor) return none;
  const auto parsed = AEditor->ParsedText();
  const QString& text = parsed->Text;
  const TVelRichDocument* document = &parsed->Document;
  const TVelMemoRange range = AActions.GetEffectiveRange();
  if (range.Length > 0) {
    QVariant common;
    bool agree = true;
    bool any = false;
    for (const TVelMemoBlockSpan& span : MeetMemoSpans(parsed->Spans, range)) {
      if (span.Index >= static_cast<int>(document->Blocks().size()) || span.IsTable) continue;
      const TVelRichBlock& block = *document->Blocks()[static_cast<size_t>(span.Index)];
      int partStart = 0;
      int partEnd = 0;
      if (block.Kind() == TVelRichBlockKind::vrbkTable || !MemoBlockPart(text, span, block, range, partStart, partEnd))
        continue;
      for (const TVelMemoRunPart& part : MemoRunsInPart(block, partStart, partEnd)) {
        const QVariant value = ActionsRunFontValue(block.Runs()[static_cast<size_t>(part.Run)], AWhich);
        // The first value found is the measure for all later ones.
        if (!any) common = value;
        else if (!ActionsFontValuesAgree(common, value, AWhich)) agree = false;
        any = true;
      }
    }
    if (any && agree) return common;
  }
  // The run at the selection start.
  const TVelMemoRange selection{AEditor->SelStart(), AEditor->SelLength()};
  for (const TVelMemoBlockSpan& span : parsed->Spans) {
    const bool meets = selection.Length <= 0 ? span.Range.Start <= selection.Start && selection.Start <= span.Range.End()
                                             : selection.Start < span.Range.End() && selection.End() >= span.Range.Start;
    if (!meets) continue;
    // The first span that meets the selection decides; a table there gives the empty answer, and
    // no later block is tried.
    if (span.IsTable || span.Index >= static_cast<int>(document->Blocks().size())) return none;
    const TVelRichBlock& block = *document->Blocks()[static_cast<size_t>(span.Index)];
    const QString line = text.mid(span.Range.Start, span.Range.Length);
    // A selection starting in the block's marker counts as offset 0, so a caret before "# " reads
    // the heading's first run.
    const int offset = std::clamp(selection.Start - span.Range.Start - MemoBlockTextStart(line, block), 0,
        static_cast<int>(block.Text().size()));
    const std::vector<QPoint> ranges = BuildRunTextRanges(block.Text());
    // Both ends of a range count, so an offset on the border of two runs takes the earlier one.
    for (size_t i = 0; i < ranges.size() && i < block.Runs().size(); ++i)
      if (ranges[i].x() <= offset && offset <= ranges[i].x() + ranges[i].y()) return ActionsRunFontValue(block.Runs()[i], AWhich);
    return none;
  }
  return none;
}

QString TVelRichEditorActions::SelectionFontFamily() const {
  return ActionsSelectionFontValue(FEditor, *this, TActionsFontValue::Family).toString();
}

float TVelRichEditorActions::SelectionFontSize() const {
  return ActionsSelectionFontValue(FEditor, *this, TActionsFontValue::Size).toFloat();
}

QString TVelRichEditorActions::SelectionTextColor() const {
  return ActionsSelectionFontValue(FEditor, *this, TActionsFontValue::Color).toString();
}

bool TVelRichEditorActions::HasSelection() const { return FEditor && FEditor->SelLength() > 0; }

int TVelRichEditorActions::SelectionLength() const { return FEditor ? FEditor->SelLength() : 0; }

// Needs no selection, because the formatting commands can widen a caret to the text around it.
bool TVelRichEditorActions::CanFormatSelection() const { return FEditor && !FEditor->ReadOnly(); }

bool TVelRichEditorActions::CanPaste() const { return CanFormatSelection() && FEditor->ClipboardHasText(); }

bool TVelRichEditorActions::CanUndo() const { return FEditor && FEditor->CanUndoDocument(); }

bool TVelRichEditorActions::CanRedo() const { return FEditor && FEditor->CanRedoDocument(); }

// Shows the effective range as the selection. With nothing around the caret, or no editor, it does
// nothing, where the clipboard and undo commands below throw without an editor.
void TVelRichEditorActions::SelectCurrentRun() {
  if (!FEditor) return;
  const TVelMemoRange range = GetEffectiveRange();
  if (range.Length > 0) FEditor->SetSelection(range.Start, range.Length);
}

void TVelRichEditorActions::SelectAll() {
  EnsureEditor();
  FEditor->SelectAll();
}

void TVelRichEditorActions::CopyToClipboard() {
  EnsureEditor();
  FEditor->CopyToClipboard();
}

void TVelRichEditorActions::CutToClipboard() {
  EnsureEditor();
  FEditor->CutToClipboard();
}

void TVelRichEditorActions::PasteFromClipboard() {
  EnsureEditor();
  FEditor->PasteFromClipboard();
}

void TVelRichEditorActions::Undo() {
  EnsureEditor();
  FEditor->UndoDocumentChange();
}

void TVelRichEditorActions::Redo() {
  EnsureEditor();
  FEditor->RedoDocumentChange();
}

}
