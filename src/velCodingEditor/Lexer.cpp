/*
 * Splits script lines into coloured token kinds and tracks comments that stay open across lines.
 * ScanCodeLine does all the scanning; it serves TokenizeCodeLine, which collects tokens, and
 * CodeLineEndState, which wants only the state. TvelCodeLanguage supplies the kind of each word
 * from its sets. The cache at the end keeps the state before every line and rescans as little as
 * it can after an edit. States depend on the text alone and not on the word sets, so changing the
 * language's words leaves cached states valid.
 */
#include "velCodingEditor/Lexer.h"

#include <algorithm>

namespace velCodingEditor {

bool IsCodeIdentStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

// Decimal digits only, so a superscript two, which Unicode files under other numbers, ends an
// identifier.
bool IsCodeIdentChar(QChar c)
{
    return c.isLetter() || c.category() == QChar::Number_DecimalDigit || c == u'_';
}

namespace {

bool IsLexDecimalDigit(QChar c)
{
    return c.category() == QChar::Number_DecimalDigit;
}

// Words differing only in case fall together here; KindOfWord lowers its argument the same way, so
// the two must stay in step.
QSet<QString> LowerWordSet(const QStringList& words)
{
    QSet<QString> set;
    for (const QString& word : words)
        set.insert(word.toLower());
    return set;
}

// Scans one line; tokens is null when only the end state is wanted.
void ScanCodeLine(const QString& line, const TvelCodeLanguage* language, TvelCodeLineState& state,
    std::vector<TvelCodeToken>* tokens)
{
    const int n = int(line.size());
    const QChar* s = line.constData();
    auto pushToken = [tokens](int from, int to, TvelCodeTokenKind kind) { // from, to: 0-based, to exclusive
        // Empty spans are dropped, which keeps every token at least one character long.
        if (tokens && to > from)
            tokens->push_back({from + 1, to - from, kind});
    };
    int p = 0;
    // An empty line leaves state as it was, so an open comment runs on through it.
    if (n == 0)
        return;
    // The line begins inside a comment, so the closing sign is sought from its first character.
    // For "abc } begin" the brace is at index 4: the comment token covers 5 characters and the
    // loop below goes on at index 5.
    if (state == clsBraceComment) {
        int close = int(line.indexOf(u'}'));
        if (close < 0) {
            pushToken(0, n, ctkComment);
            return;
        }
        pushToken(0, close + 1, ctkComment);
        state = clsNormal;
        p = close + 1;
    } else if (state == clsParenComment) {
        int close = int(line.indexOf(QStringLiteral("*)")));
        if (close < 0) {
            pushToken(0, n, ctkComment);
            return;
        }
        pushToken(0, close + 2, ctkComment);
        state = clsNormal;
        p = close + 2;
    }
    // Each branch moves p forward by at least one character and covers what it passes with one
    // token, so the loop ends and the tokens leave no gaps in the line.
    while (p < n) {
        const QChar c = s[p];
        const QChar next = p + 1 < n ? s[p + 1] : QChar();
        // Tested ahead of the symbol branch, which would otherwise take the slashes; it runs to
        // the end of the line and leaves no state behind.
        if (c == u'/' && next == u'/') {
            pushToken(p, n, ctkComment);
            p = n;
        } else if (c == u'{') {
            const TvelCodeTokenKind kind = next == u'$' ? ctkDirective : ctkComment;
            int close = int(line.indexOf(u'}', p + 1));
            if (close < 0) {
                pushToken(p, n, kind);
                state = clsBraceComment;
                p = n;
            } else {
                pushToken(p, close + 1, kind);
                p = close + 1;
            }
        } else if (c == u'(' && next == u'*') {
            // The search starts behind the opening pair so that its star cannot serve twice: "(*)"
            // opens a comment and does not close it.
            int close = int(line.indexOf(QStringLiteral("*)"), p + 2));
            if (close < 0) {
                pushToken(p, n, ctkComment);
                state = clsParenComment;
                p = n;
            } else {
                pushToken(p, close + 2, ctkComment);
                p = close + 2;
            }
        } else if (c == u'\'') {
            // A doubled quote stands for a quote inside the string and is stepped over as a pair,
            // so 'a''b' is one token of 6 characters. An unclosed string stops at the end of the
            // line, since no state exists for it.
            int q = p + 1;
            while (q < n) {
                if (s[q] == u'\'') {
                    if (q + 1 < n && s[q + 1] == u'\'') {
                        q += 2;
                        continue;
                    }
                    ++q;
                    break;
                }
                ++q;
            }
            pushToken(p, q, ctkString);
            p = q;
        } else if (c == u'#' || c == u'$') {
            // Takes letters as well as digits, for hexadecimal values such as $FF; "#13#10" gives
            // two tokens because the second sign ends the first run.
            int q = p + 1;
            while (q < n && (s[q].isLetter() || IsLexDecimalDigit(s[q])))
                ++q;
            pushToken(p, q, ctkNumber);
            p = q;
        } else if (IsLexDecimalDigit(c)) {
            int q = p + 1;
            while (q < n) {
                const QChar d = s[q];
                // Two dots are a range and not a decimal point: "1..5" becomes the number 1, the
                // symbol ".." and the number 5, while "1.5" stays whole.
                if (d == u'.') {
                    if (q + 1 < n && s[q + 1] == u'.')
                        break;
                } else if (!(IsLexDecimalDigit(d) || d == u'e' || d == u'E')) {
                    break;
                }
                ++q;
            }
            pushToken(p, q, ctkNumber);
            p = q;
        } else if (IsCodeIdentStart(c)) {
            int q = p + 1;
            while (q < n && IsCodeIdentChar(s[q]))
                ++q;
            // Without a token list the substring and the set look-ups are skipped; the end state
            // does not depend on them.
            if (tokens)
                pushToken(p, q, language ? language->KindOfWord(line.mid(p, q - p)) : ctkText);
            p = q;
        } else if (c.unicode() > 32) {
            int q = p + 1;
            while (q < n) {
                const QChar d = s[q];
                const QChar after = q + 1 < n ? s[q + 1] : QChar();
                // A run of symbols has to stop before anything that starts another kind of token.
                // Without the look at the following character, "+(*" would be taken as one symbol
                // and the comment missed.
                if (d.unicode() <= 32 || IsCodeIdentStart(d) || IsLexDecimalDigit(d) || d == u'#' || d == u'$'
                    || d == u'\'' || d == u'{' || (d == u'/' && after == u'/') || (d == u'(' && after == u'*'))
                    break;
                ++q;
            }
            pushToken(p, q, ctkSymbol);
            p = q;
        } else {
            // Blanks become ctkText tokens too, which keeps the line fully covered.
            int q = p + 1;
            while (q < n && s[q].unicode() <= 32)
                ++q;
            pushToken(p, q, ctkText);
            p = q;
        }
    }
}

}

TvelCodeLanguage::TvelCodeLanguage()
{
    UsePascalScript();
}

// Replaces the keyword and type sets but leaves the host names as they are.
void TvelCodeLanguage::UsePascalScript()
{
    SetKeywords({"and", "array", "as", "begin", "break", "case", "const", "continue", "div", "do", "downto", "else",
        "end", "except", "exit", "false", "finally", "for", "function", "if", "implementation", "in", "interface",
        "is", "mod", "nil", "not", "of", "on", "or", "out", "procedure", "program", "raise", "record", "repeat",
        "result", "set", "shl", "shr", "then", "to", "true", "try", "type", "until", "uses", "var", "while",
        "with"});
    SetTypes({"boolean", "byte", "cardinal", "char", "currency", "double", "extended", "int64", "integer", "longint",
        "real", "single", "smallint", "string", "tdatetime", "variant", "word"});
}

void TvelCodeLanguage::SetKeywords(const QStringList& words)
{
    FKeywords = LowerWordSet(words);
}

void TvelCodeLanguage::SetTypes(const QStringList& words)
{
    FTypes = LowerWordSet(words);
}

void TvelCodeLanguage::SetHostNames(const QStringList& words)
{
    FHostNames = LowerWordSet(words);
}

// Trims first and ignores a blank name, so no empty entry gets into the set this way.
void TvelCodeLanguage::AddHostName(const QString& word)
{
    const QString trimmed = word.trimmed();
    if (!trimmed.isEmpty())
        FHostNames.insert(trimmed.toLower());
}

void TvelCodeLanguage::ClearHostNames()
{
    FHostNames.clear();
}

// The names come back in lower case and in no fixed order, as QSet gives them; sort them where
// order matters.
QStringList TvelCodeLanguage::HostNames() const
{
    return QStringList(FHostNames.begin(), FHostNames.end());
}

// The first set that holds the word wins: a host name "String" is still reported as a type.
TvelCodeTokenKind TvelCodeLanguage::KindOfWord(const QString& word) const
{
    const QString lower = word.toLower();
    if (FKeywords.contains(lower))
        return ctkKeyword;
    if (FTypes.contains(lower))
        return ctkType;
    if (FHostNames.contains(lower))
        return ctkHost;
    return ctkText;
}

std::vector<TvelCodeToken> TokenizeCodeLine(const QString& line, const TvelCodeLanguage& language,
    TvelCodeLineState& state)
{
    std::vector<TvelCodeToken> tokens;
    ScanCodeLine(line, &language, state, &tokens);
    return tokens;
}

// Takes state by value, so the caller's own variable is not touched.
TvelCodeLineState CodeLineEndState(const QString& line, const TvelCodeLanguage& language, TvelCodeLineState state)
{
    ScanCodeLine(line, &language, state, nullptr);
    return state;
}

// For the lines "a {", "b" and "c }" the result is normal, brace, brace, normal; the last element
// is the state after the text.
std::vector<TvelCodeLineState> ComputeLineStates(const QStringList& lines, const TvelCodeLanguage& language)
{
    std::vector<TvelCodeLineState> states;
    states.reserve(lines.size() + 1);
    TvelCodeLineState state = clsNormal;
    states.push_back(state);
    for (const QString& line : lines) {
        state = CodeLineEndState(line, language, state);
        states.push_back(state);
    }
    return states;
}

}

namespace velCodingEditor {

// With no states left, the size test in Update fails and the next call scans everything.
void TvelCodeLineStateCache::Clear()
{
    FLines.clear();
    FStates.clear();
    FScanned = 0;
}

// The returned reference points at the cache's own vector, whose contents the next Update or Clear
// replaces.
const std::vector<TvelCodeLineState>& TvelCodeLineStateCache::Update(const QStringList& lines, const TvelCodeLanguage& language)
{
    const int newCount = int(lines.size());
    const int oldCount = int(FLines.size());
    FScanned = 0;
    // A filled cache holds one state more than lines; a new or cleared one holds none, which leads
    // here.
    if (FStates.size() != size_t(oldCount) + 1) {
        FStates = ComputeLineStates(lines, language);
        FLines = lines;
        FScanned = newCount;
        return FStates;
    }
    const int common = std::min(newCount, oldCount);
    int prefix = 0;
    while (prefix < common && lines.at(prefix) == FLines.at(prefix))
        ++prefix;
    // Same text as before: nothing is scanned and LinesScanned reports 0.
    if (prefix == newCount && newCount == oldCount)
        return FStates;
    int suffix = 0;
    // Limited to what the prefix left over, so that no line counts as both head and tail; with
    // repeated equal lines the two could otherwise overlap.
    while (suffix < common - prefix && lines.at(newCount - 1 - suffix) == FLines.at(oldCount - 1 - suffix))
        ++suffix;
    std::vector<TvelCodeLineState> states(size_t(newCount) + 1, clsNormal);
    // One state more than the prefix has lines: the state before the first changed line depends
    // only on the unchanged lines above it.
    std::copy(FStates.begin(), FStates.begin() + prefix + 1, states.begin());
    // Old line k + shift is new line k in the unchanged tail.
    const int shift = oldCount - newCount;
    int k = prefix;
    for (; k < newCount; ++k) {
        if (k >= newCount - suffix && states[size_t(k)] == FStates[size_t(k + shift)])
            break;
        states[size_t(k) + 1] = CodeLineEndState(lines.at(k), language, states[size_t(k)]);
        ++FScanned;
    }
    for (; k < newCount; ++k)
        states[size_t(k) + 1] = FStates[size_t(k + shift) + 1];
    FStates = std::move(states);
    FLines = lines;
    return FStates;
}

}
