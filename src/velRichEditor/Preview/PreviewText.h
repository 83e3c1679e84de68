#pragma once

// Text helpers of the document preview: code points and grapheme clusters by the
// preview's own rule (regional-indicator pairs, zero-width-joiner sequences, emoji
// modifiers, combining marks and variation selectors), word and blank chunks, the caret's
// line and word steps over the markup text, binding tags, colours and sums. Offsets are
// 0-based positions between UTF-16 code units.

#include <QColor>
#include <QString>
#include <QStringList>

#include <vector>

namespace velRichEditor::PreviewText {

bool IsCombiningMark(char32_t ACode);
bool IsEmojiModifier(char32_t ACode);
bool IsRegionalIndicator(char32_t ACode);
bool IsRightToLeftChar(char32_t ACode);
bool IsVariationSelector(char32_t ACode);
bool ContainsLineBreak(const QString& AText);
// A non-empty text made only of tab, line feed, vertical tab, form feed, carriage return
// and space.
bool IsBlankText(const QString& AText);
bool ContainsRightToLeft(const QString& AText);

// The code point at AIndex and its length in code units (2 for a surrogate pair); false
// outside the text.
bool CodePointAt(const QString& AText, int AIndex, char32_t& ACode, int& ALength);
// The cluster that starts at AIndex; AIndex moves behind it. Empty outside the text.
QString NextGrapheme(const QString& AText, int& AIndex);
QStringList SplitGraphemes(const QString& AText);
// Word and blank chunks: a cluster with a line break ends the chunk and is dropped; the
// first blank cluster of a blank chunk is written as one space.
QStringList SplitWordsAndSpaces(const QString& AText);

int LineStartOffset(const QString& AText, int AOffset);
int LineEndOffset(const QString& AText, int AOffset);
bool IsWordChar(QChar AChar);
int NextWordEnd(const QString& AText, int AOffset);
int PreviousWordStart(const QString& AText, int AOffset);
int NextGraphemeLength(const QString& AText, int AOffset);
int PreviousGraphemeLength(const QString& AText, int AOffset);
// After zero-width spaces, the text ends or a line break follows.
bool IsAtLineEnd(const QString& AText, int AOffset);

// The integers up to ALastIndex joined by "|"; empty for a negative index.
QString BindingText(const std::vector<int>& AValues, int ALastIndex);
// The parts of a tag as integers, -1 for a part that is no number; false for no part.
bool ParseBinding(const QString& ATag, std::vector<int>& AValues);

// "#RRGGBB", "RRGGBB" (opaque) or "#AARRGGBB"; anything else gives the default.
QColor ParseRunColor(const QString& AText, const QColor& ADefault);
double SumRange(const std::vector<double>& AValues, int AFirst, int ACount);

}
