/*
 * Reads script text byte by byte to find bracket pairs, statements, list items and identifiers
 * without parsing the language. Two small state machines decide which bytes count as syntax:
 * TScanLexer knows strings and comments, TStringOnlyLexer strings alone. Each scanner creates its
 * own lexer and feeds it from its starting point, acting only on bytes for which Step returns
 * true. A scan must therefore begin outside any string or comment, because the lexer starts in
 * normal mode.
 */
#include "HtmlViewer/Script/ScriptScanning.h"

#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

// The modes exclude each other: a quote inside a comment opens no string, and "//" inside a string
// opens no comment.
enum class TScanMode { Normal, InString, LineComment, BlockComment };

// The lexical state of the scanners that know strings and comments. Step reports
// whether the byte at APosition was read in normal mode (and so may count as syntax);
// it may consume one byte more (the second byte of a comment opening).
struct TScanLexer {
    TScanMode Mode = TScanMode::Normal;
    // Meaningful only inside a string, where just the same kind of quote closes it: the apostrophe
    // in "it's" is plain text.
    char Quote = 0;
    bool Escape = false;

    // Must see the bytes in order, since the state carries over from call to call. APosition is
    // the caller's loop index; after a comment opening it stands on the second byte, so the loop's
    // own increment moves past both.
    bool Step(std::string_view AText, size_t& APosition)
    {
        const char c = AText[APosition];
        switch (Mode) {
        case TScanMode::InString:
            // An escape covers exactly one byte, so in "\\" the second backslash is used up and
            // the quote after it closes the string.
            if (Escape)
                Escape = false;
            else if (c == '\\')
                Escape = true;
            else if (c == Quote)
                Mode = TScanMode::Normal;
            return false;
        case TScanMode::LineComment:
            if (c == '\n' || c == '\r')
                Mode = TScanMode::Normal;
            return false;
        case TScanMode::BlockComment:
            // Looking one byte back is within range, because the two-byte opening always precedes
            // this mode.
            if (c == '/' && AText[APosition - 1] == '*')
                Mode = TScanMode::Normal;
            return false;
        case TScanMode::Normal:
            break;
        }
        if (c == '/' && APosition + 1 < AText.size() && (AText[APosition + 1] == '/' || AText[APosition + 1] == '*')) {
            Mode = AText[APosition + 1] == '/' ? TScanMode::LineComment : TScanMode::BlockComment;
            // The second byte is read in comment mode: a "*" there is not yet a close,
            // but it may precede the closing "/" ("/*/").
            ++APosition;
            return false;
        }
        if (IsScriptQuote(c)) {
            Mode = TScanMode::InString;
            Quote = c;
            Escape = false;
            return false;
        }
        return true;
    }
};

// The string rules alone, for the scanners that do not know comments.
struct TStringOnlyLexer {
    bool InString = false;
    char Quote = 0;
    bool Escape = false;

    // True when the byte was outside any string and is not a quote that opens one.
    bool Step(char AChar)
    {
        if (InString) {
            if (Escape)
                Escape = false;
            else if (AChar == '\\')
                Escape = true;
            else if (AChar == Quote)
                InString = false;
            return false;
        }
        if (IsScriptQuote(AChar)) {
            InString = true;
            Quote = AChar;
            Escape = false;
            return false;
        }
        return true;
    }
};

} // namespace





// Strips more than SkipScriptWhitespace skips: other control bytes such as NUL and form feed go
// too. The result is a view into AText, and blank text gives an empty one.
std::string_view TrimScriptText(std::string_view AText)
{
    while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= 0x20)
        AText.remove_prefix(1);
    while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= 0x20)
        AText.remove_suffix(1);
    return AText;
}


// Counts only the given pair; brackets of other kinds are ignored. In "(a(b))" from 0 the depth
// goes 1, 2, 1, 0 and the close is at 5.
bool FindMatchingBracket(std::string_view AText, size_t AStart, char AOpen, char AClose, size_t& AClosePosition)
{
    AClosePosition = 0;
    if (AStart >= AText.size() || AText[AStart] != AOpen)
        return false;
    TScanLexer lexer;
    int64_t depth = 0;
    for (size_t i = AStart; i < AText.size(); ++i) {
        if (!lexer.Step(AText, i))
            continue;
        const char c = AText[i];
        if (c == AOpen) {
            ++depth;
        } else if (c == AClose) {
            if (--depth == 0) {
                AClosePosition = i;
                return true;
            }
        }
    }
    return false;
}

// Keeps a stack of open positions, and each close character pairs with the latest one. "a(b(c)"
// gives 3 with 5, while 1 keeps npos.
std::unordered_map<size_t, size_t> MatchBracketsFromStart(std::string_view AText, char AOpen, char AClose)
{
    std::unordered_map<size_t, size_t> closes;
    std::vector<size_t> open;
    TScanLexer lexer;
    for (size_t i = 0; i < AText.size(); ++i) {
        if (!lexer.Step(AText, i))
            continue;
        const char c = AText[i];
        if (c == AOpen) {
            open.push_back(i);
            // Entered as unclosed first, so an opening that never finds its partner still has an
            // entry.
            closes.emplace(i, std::string_view::npos);
        } else if (c == AClose && !open.empty()) {
            closes[open.back()] = i;
            open.pop_back();
        }
    }
    return closes;
}

bool ReadStatement(std::string_view AText, size_t AStart, std::string& AStatement, size_t& ANext)
{
    AStatement.clear();
    ANext = AStart;
    size_t first = AStart;
    SkipScriptWhitespace(AText, first);
    if (first >= AText.size())
        return false;
    // The braces are left out of the statement but counted in ANext: "  {a;} b" from 0 gives "a;"
    // and ANext 6. In the other form the closing ";" is part of the statement.
    if (AText[first] == '{') {
        size_t close = 0;
        if (!FindMatchingBracket(AText, first, '{', '}', close))
            return false;
        AStatement.assign(AText.substr(first + 1, close - first - 1));
        ANext = close + 1;
        return true;
    }
    TScanLexer lexer;
    int64_t depth = 0;
    for (size_t i = first; i < AText.size(); ++i) {
        if (!lexer.Step(AText, i))
            continue;
        const char c = AText[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // Parentheses are tracked so that the semicolons of a for header, or of a function
            // passed as an argument, do not end the statement.
            --depth;
        } else if (c == ';' && depth == 0) {
            AStatement.assign(AText.substr(first, i - first + 1));
            ANext = i + 1;
            return true;
        }
    }
    return false;
}

// Each kind of bracket has its own counter, and a comma separates only while all three are 0: "a,
// f(b, c)" gives "a" and "f(b, c)". Empty text gives one empty item, not an empty list.
bool SplitTopLevelList(std::string_view AText, std::vector<std::string>& AItems)
{
    AItems.clear();
    TStringOnlyLexer lexer;
    int64_t parens = 0, squares = 0, braces = 0;
    size_t segment = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (!lexer.Step(c))
            continue;
        int64_t* counter = nullptr;
        int delta = 0;
        switch (c) {
        case '(': counter = &parens; delta = 1; break;
        case ')': counter = &parens; delta = -1; break;
        case '[': counter = &squares; delta = 1; break;
        case ']': counter = &squares; delta = -1; break;
        case '{': counter = &braces; delta = 1; break;
        case '}': counter = &braces; delta = -1; break;
        case ',':
            if (parens == 0 && squares == 0 && braces == 0) {
                AItems.emplace_back(TrimScriptText(AText.substr(segment, i - segment)));
                segment = i + 1;
            }
            break;
        default: break;
        }
        if (counter) {
            *counter += delta;
            // A close before its open can never be balanced by later text, so the scan ends here.
            // The items are cleared on failure so that callers never see a partial list.
            if (*counter < 0) {
                AItems.clear();
                return false;
            }
        }
    }
    if (lexer.InString || parens != 0 || squares != 0 || braces != 0) {
        AItems.clear();
        return false;
    }
    AItems.emplace_back(TrimScriptText(AText.substr(segment)));
    return true;
}

// One pass over ASource into a new string. The inserted text is not scanned again, so replacing
// "a" with "a + 1" ends after each occurrence once.
std::string ReplaceIdentifier(std::string_view ASource, std::string_view AName, std::string_view AReplacement)
{
    if (ASource.empty() || AName.empty() || AName == AReplacement)
        return std::string(ASource);
    std::string out;
    out.reserve(ASource.size());
    TStringOnlyLexer lexer;
    size_t i = 0;
    while (i < ASource.size()) {
        const char c = ASource[i];
        // Bytes of strings, quotes included, are copied unchanged, so a name inside a literal
        // stays as it is.
        if (!lexer.Step(c)) {
            out += c;
            ++i;
            continue;
        }
        // Both neighbours are read from ASource, not from the output, so earlier replacements
        // cannot affect the test. With the name "a", "ab" and "$a" stay and "a+1" is changed.
        if (ASource.compare(i, AName.size(), AName) == 0 && (i == 0 || !IsScriptIdentifierPart(ASource[i - 1]))
            && (i + AName.size() >= ASource.size() || !IsScriptIdentifierPart(ASource[i + AName.size()]))) {
            out += AReplacement;
            i += AName.size();
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// An optional group that took no part and one that matched nothing both give empty text; a caller
// that must tell them apart has to read Success itself.
std::string GroupText(const TRegExMatch& AMatch, int AGroup)
{
    if (AGroup < 0 || size_t(AGroup) >= AMatch.Groups.size())
        return {};
    const auto& group = AMatch.Groups[size_t(AGroup)];
    return group.Success ? group.Value : std::string();
}

}
