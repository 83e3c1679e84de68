/*
 * Derives indentation from the keywords of each line. A walk from the first line down hands three
 * values along: the tokenizer state, the depth of open blocks and a one-line extra indent called
 * pending. FormatCodeLines writes the lines out with the levels found, while IndentLevelAfterLine
 * makes the same walk just for the final level.
 */
#include "velCodingEditor/Format.h"

#include <algorithm>

namespace velCodingEditor {

namespace {

// Cuts spaces, tabs and other characters up to code 32; a no-break space (160) stays.
QString TrimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).unicode() <= 32)
        --end;
    return text.left(end);
}

bool IsBlankLine(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 32; });
}

QString TrimmedBothBlanks(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).unicode() <= 32)
        ++start;
    return TrimmedRight(text.mid(start));
}

}

// Moves state on to the end of the line, so it must run once for every line in order, even where
// the words are not needed.
QStringList CodeLineKeywords(const QString& line, const TvelCodeLanguage& language, TvelCodeLineState& state)
{
    QStringList words;
    for (const TvelCodeToken& token : TokenizeCodeLine(line, language, state))
        if (token.Kind == ctkKeyword)
            words.append(line.mid(token.Start - 1, token.Length).toLower());
    return words;
}

int LeadingSpaceCount(const QString& text)
{
    int count = 0;
    while (count < text.size() && text.at(count) == u' ')
        ++count;
    return count;
}

bool IsBlockOpener(const QString& keyword)
{
    return keyword == u"begin" || keyword == u"try" || keyword == u"repeat" || keyword == u"case"
        || keyword == u"record";
}

bool IsBlockCloser(const QString& keyword)
{
    return keyword == u"end" || keyword == u"until";
}

// For "if x then", "begin", "end" from depth 0: the first line gets level 0 and sets pending,
// "begin" clears it and gets level 0 while depth becomes 1, and "end" gets level 0 and takes depth
// back to 0.
int ApplyIndentRules(const QStringList& keywords, int& depth, int& pending)
{
    const QString first = keywords.isEmpty() ? QString() : keywords.first();
    const QString last = keywords.isEmpty() ? QString() : keywords.last();
    const bool shiftLeft = first == u"end" || first == u"until" || first == u"except" || first == u"finally";
    if (first == u"begin" && pending > 0)
        pending = 0;
    // "except" and "finally" move only their own line left; they neither open nor close, so depth
    // stays for the lines after them.
    const int level = std::max(0, depth + pending - (shiftLeft ? 1 : 0));
    pending = 0;
    bool hadBegin = false;
    for (const QString& word : keywords) {
        if (word == u"begin")
            hadBegin = true;
        if (IsBlockOpener(word))
            ++depth;
        else if (IsBlockCloser(word))
            --depth;
        // Clamped after each word, so a surplus "end" cannot cancel a "begin" that follows it.
        depth = std::max(depth, 0);
    }
    if (!hadBegin && (last == u"then" || last == u"do" || last == u"else"))
        pending = 1;
    return level;
}

QStringList FormatCodeLines(const QStringList& lines, const TvelCodeLanguage& language, int indentWidth)
{
    const int width = indentWidth > 0 ? indentWidth : 2;
    TvelCodeLineState state = clsNormal;
    int depth = 0;
    int pending = 0;
    QStringList result;
    result.reserve(lines.size());
    for (const QString& line : lines) {
        // Read before the next call changes state: it tells whether the line begins inside a
        // comment, whose own indentation is then kept.
        const bool inComment = state != clsNormal;
        const QStringList keywords = CodeLineKeywords(line, language, state);
        if (inComment) {
            result.append(TrimmedRight(line));
        } else if (IsBlankLine(line)) {
            // Skips the indent rules, so pending survives an empty line after "then".
            result.append(QString());
        } else {
            const int level = ApplyIndentRules(keywords, depth, pending);
            result.append(QString(level * width, u' ') + TrimmedBothBlanks(line));
        }
    }
    return result;
}

int IndentLevelAfterLine(const QStringList& lines, int index, const TvelCodeLanguage& language)
{
    TvelCodeLineState state = clsNormal;
    int depth = 0;
    int pending = 0;
    // An index past the end means the whole text; a negative one runs no pass and gives level 0.
    const int last = std::min<int>(index, int(lines.size()) - 1);
    for (int i = 0; i <= last; ++i) {
        const bool inComment = state != clsNormal;
        const QStringList keywords = CodeLineKeywords(lines.at(i), language, state);
        if (inComment || IsBlankLine(lines.at(i)))
            continue;
        ApplyIndentRules(keywords, depth, pending);
    }
    return std::max(0, depth + pending);
}

}
