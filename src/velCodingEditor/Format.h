#pragma once

// Block indentation of the script language: which keywords open and close a level, the
// re-indenting of a whole text and the level of a new line. Keywords inside strings and
// comments never count, since they come from the tokenizer.

#include "velCodingEditor/Lexer.h"

#include <QtCore/QStringList>

namespace velCodingEditor {

QStringList CodeLineKeywords(const QString& line, const TvelCodeLanguage& language, TvelCodeLineState& state);
int LeadingSpaceCount(const QString& text);
bool IsBlockOpener(const QString& keyword);
bool IsBlockCloser(const QString& keyword);

// The level of a line with the given keywords; depth and pending run from line to line.
int ApplyIndentRules(const QStringList& keywords, int& depth, int& pending);

QStringList FormatCodeLines(const QStringList& lines, const TvelCodeLanguage& language, int indentWidth);
int IndentLevelAfterLine(const QStringList& lines, int index, const TvelCodeLanguage& language);

}
