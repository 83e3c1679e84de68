#pragma once

// Line, block, run and table helpers the formatting actions and the memo keys share.

#include "velRichEditor/Memo/RichEditorActions.h"

#include <QPoint>
#include <QStringList>

namespace velRichEditor {

// The memo text read once for queries.
struct TVelMemoParsedText {
  QString Text;
  TVelRichDocument Document;
  std::vector<TVelMemoBlockSpan> Spans;
};

// The spans of ASpans that ASelection meets.
std::vector<TVelMemoBlockSpan> MeetMemoSpans(const std::vector<TVelMemoBlockSpan>& ASpans, TVelMemoRange ASelection);

// A line that, trimmed, begins and ends with "|".
bool IsMemoTableLine(const QString& ALine);
// A table line of dashes with optional alignment colons between its bars.
bool IsMemoTableSeparatorLine(const QString& ALine);
// From the larger start to the smaller end; empty when that is not positive.
TVelMemoRange IntersectMemoRanges(TVelMemoRange A, TVelMemoRange B);
// Without the CR and LF characters at its end.
QString TrimMemoTrailingLineBreaks(const QString& AText);

struct TVelMemoSpanLike {
  int Start = 0;
  int End = 0;
};
// A caret meets [a, b] when a <= s <= b; a selection [s, e) when s < b and e > a.
bool MemoSpanMeets(const TVelMemoSpanLike& ASpan, TVelMemoRange ASelection);
std::vector<TVelMemoBlockSpan> MapMemoSelectionToBlocks(const QString& AText, TVelMemoRange ASelection);
// The number of characters the reader strips in front of a block's text on its line.
int MemoBlockTextStart(const QString& ALine, const TVelRichBlock& ABlock);
// A block-text offset inside a run's source range as an offset into the run's text.
int MemoRunTextOffset(const QString& ABlockText, QPoint ARunRange, const QString& ARunText, int ABlockOffset);

struct TVelMemoRunPart {
  int Run = 0;
  int From = 0;
  int To = 0;
};
// The runs whose source overlaps [APartStart, APartEnd) of the block text, with the
// overlapped stretch of their own text.
std::vector<TVelMemoRunPart> MemoRunsInPart(const TVelRichBlock& ABlock, int APartStart, int APartEnd);
// The part of ASelection inside a block, in block-text positions; false when empty.
bool MemoBlockPart(const QString& AText, const TVelMemoBlockSpan& ASpan, const TVelRichBlock& ABlock,
    TVelMemoRange ASelection, int& APartStart, int& APartEnd);
// Blanks and parentheses percent-encoded, so the address cannot end a link or image early.
QString CleanMemoUrl(const QString& AUrl);

// Pipe-table text helpers.
QStringList SplitMemoTableCells(const QString& ALine);
QString BuildMemoTableRow(const QStringList& ACells);
// The next (previous) line that is not blank, skipping line breaks; false when none.
bool NextMemoLineRange(const QString& AText, TVelMemoRange ALine, TVelMemoRange& ANext);
bool PreviousMemoLineRange(const QString& AText, TVelMemoRange ALine, TVelMemoRange& APrevious);

}
