#pragma once

// Where the document preview's elements stand in the markup text it edits: the range of
// a block, of a run, of a table cell's text and of an image's description. The text is
// walked line by line; layout directives ("%%page ", "%%table ", "%%header ",
// "%%footer ") are no blocks, consecutive pipe lines form one table block, and every
// other line (an empty one too) is one block, numbered as the markup reader numbers them.

#include <QString>

namespace velRichEditor {

class TVelRichBlock;

// A stretch of the markup text: 0-based start and length in UTF-16 code units.
struct TPreviewSourceRange {
  int Start = -1;
  int Length = 0;
  bool IsValid() const { return Start >= 0; }
  friend bool operator==(const TPreviewSourceRange&, const TPreviewSourceRange&) = default;
};

namespace PreviewSourceMap {

bool TryGetBlockSourceRange(const QString& AText, int ABlockIndex, TPreviewSourceRange& ARange);
// The range of the text of the cell at ARow (separator rows not counted) and AColumn of
// the table block; an empty cell gives length 0 right after its opening pipe.
bool TryGetCellSourceRange(const QString& AText, int ABlockIndex, int ARow, int AColumn, TPreviewSourceRange& ARange);
// The description between "![" and "](" of the block's line.
bool TryGetImageAltRange(const QString& AText, int ABlockIndex, TPreviewSourceRange& ARange);
// The run's range inside the text, ABlock being the parsed block of that index.
bool TryGetRunSourceRange(const QString& AText, int ABlockIndex, const TVelRichBlock& ABlock, int ARunIndex,
    TPreviewSourceRange& ARange);
// A separator row of a pipe table, such as "| --- | :---: |".
bool IsTableSeparatorLine(const QString& ATrimmedLine);

}

}
