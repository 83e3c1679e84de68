/*
 * Prepares and transforms compose text with free functions that keep no changing state between
 * calls; results come back by value or through reference parameters. The HTML part edits one style
 * attribute in a byte string, while find, replace, case change and counting work on QString in
 * UTF-16 units, so their positions can be passed from one to another. Find and replace both test a
 * candidate position with SearchTextMatchesAt, so they agree on what a match is. Case change and
 * range growth read whole code points through shared helpers, so a surrogate pair is not split.
 */
#include "UI/Compose/ComposeText.h"

#include "Core/Utf8.h"

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Velmora::UI {

namespace {

// "0.##" in the invariant culture.
std::string ComposeInvariantNumber(double AValue)
{
    const double rounded = std::round(AValue * 100.0) / 100.0;
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.2f", rounded);
    std::string text = buffer;
    // The two fixed decimals stop this loop at the point at the latest, so zeros of the whole part
    // survive: 100 goes from "100.00" to "100." and then to "100", while 1.18 stays as it is.
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // A small negative value such as -0.001 rounds to negative zero, prints as "-0.00" and is cut
    // to "-0", so the sign is dropped here.
    return text == "-0" ? "0" : text;
}

// Decides the whole-word borders in SearchTextMatchesAt. It is wider than ComposeIsLetterOrDigit:
// combining marks and connectors such as the underscore count too, so "foo" is no whole word in
// "foo_bar".
bool ComposeIsWordCategory(char32_t ACode)
{
    switch (QChar::category(ACode)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

// Works on one UTF-16 unit and keeps the length, so both texts can be compared position by
// position; "Ä" and "ä" stay different here.
char16_t ComposeFoldAscii(char16_t ACode)
{
    return ACode >= u'A' && ACode <= u'Z' ? static_cast<char16_t>(ACode + 32) : ACode;
}

}

std::string ComposeFontFamilyName(std::string_view AFamily)
{
    std::string family;
    for (const char c : AFamily)
        if (c != '\'' && c != '"')
            family += c;
    // Trimming serves only the test for a blank name; a name with content is returned with its
    // outer spaces. Dropping the quotes matters because the caller puts the name between
    // apostrophes inside a double-quoted attribute.
    if (Core::Trim(family).empty())
        return kComposeDefaultFontFamily;
    return family;
}

std::string ApplyDefaultFontToHtml(const std::string& AHtml, std::string_view AFamily, float ASize, uint32_t AColor)
{
    // The typing paragraph is returned without a font, but it carries the default style, so
    // passing it through this function again gives it one.
    if (AHtml.empty())
        return std::string(kComposeTypingParagraph);
    static constexpr std::string_view kDefaultStyle = "style=\"margin:0;line-height:1.18\"";
    // The offset is found in the lower-cased copy but used on AHtml, so lowering has to keep the
    // byte length. The pattern itself must stay in lower case to be found. It ends with the
    // closing quote, so a paragraph that already received a font no longer matches.
    const size_t at = Core::AsciiLowerCase(AHtml).find(kDefaultStyle);
    if (at == std::string::npos)
        return AHtml;
    // Six hex digits and the terminator fit; the masks keep each part to two digits, and
    // 0xFF000000 gives "000000".
    char color[8];
    std::snprintf(color, sizeof(color), "%02X%02X%02X", (AColor >> 16) & 0xFF, (AColor >> 8) & 0xFF, AColor & 0xFF);
    const std::string style = "style=\"margin:0;line-height:" + ComposeInvariantNumber(1.18) + ";font-family:'"
        + ComposeFontFamilyName(AFamily) + "';font-size:" + ComposeInvariantNumber(ASize) + "px;color:#" + color + "\"";
    std::string result = AHtml;
    result.replace(at, kDefaultStyle.size(), style);
    return result;
}

std::string ComposeSpellCheckLocale(std::string_view ALanguageTag)
{
    static const std::pair<std::string_view, std::string_view> kLocales[] = {
        { "de", "de-DE" }, { "en", "en-US" }, { "fr", "fr-FR" }, { "es", "es-ES" }, { "it", "it-IT" },
    };
    // Only a bare language tag is mapped: "DE" gives "de-DE", while "de-AT" is not in the table
    // and is returned with its own spelling.
    const std::string lower = Core::AsciiLowerCase(ALanguageTag);
    for (const auto& [tag, locale] : kLocales)
        if (lower == tag)
            return std::string(locale);
    return std::string(ALanguageTag);
}

std::string DefaultSpellCheckLanguage(IComposeSpellChecker& AChecker, std::string_view AInterfaceLanguage,
    std::string_view ASystemLanguage)
{
    // The order is the preference. With "pl" unsupported and "de" as the system language, the
    // result is "de-DE"; a blank tag is skipped without asking the checker.
    for (const std::string_view tag : { AInterfaceLanguage, ASystemLanguage }) {
        const std::string locale = ComposeSpellCheckLocale(tag);
        if (!Core::Trim(locale).empty() && AChecker.IsLanguageSupported(locale))
            return locale;
    }
    if (AChecker.IsLanguageSupported("en-US"))
        return "en-US";
    return {};
}

bool SearchTextMatchesAt(const QString& AText, const QString& ASearch, int APosition, bool AMatchCase, bool AWholeWord)
{
    // Keeps every index below in range. When the search text is the longer one, the difference is
    // negative and any position from 0 up is refused.
    if (ASearch.isEmpty() || APosition < 0 || APosition > AText.size() - ASearch.size())
        return false;
    for (qsizetype i = 0; i < ASearch.size(); ++i) {
        const char16_t text = AText.at(APosition + i).unicode();
        const char16_t search = ASearch.at(i).unicode();
        if (AMatchCase ? text != search : ComposeFoldAscii(text) != ComposeFoldAscii(search))
            return false;
    }
    if (!AWholeWord)
        return true;
    if (APosition > 0) {
        char32_t before = AText.at(APosition - 1).unicode();
        // A lone surrogate has no word category, so without joining the pair a letter beyond
        // U+FFFF would pass as a word border. The test for a position above 1 guards the read two
        // units back.
        if (QChar::isLowSurrogate(before) && APosition > 1 && AText.at(APosition - 2).isHighSurrogate())
            before = QChar::surrogateToUcs4(AText.at(APosition - 2), AText.at(APosition - 1));
        if (ComposeIsWordCategory(before))
            return false;
    }
    // The unit after the match; a match that reaches the end of the text has no right neighbour
    // and passes.
    const qsizetype after = APosition + ASearch.size();
    if (after < AText.size()) {
        char32_t next = AText.at(after).unicode();
        if (QChar::isHighSurrogate(next) && after + 1 < AText.size() && AText.at(after + 1).isLowSurrogate())
            next = QChar::surrogateToUcs4(AText.at(after), AText.at(after + 1));
        if (ComposeIsWordCategory(next))
            return false;
    }
    return true;
}

namespace {

bool ComposeIsLetterOrDigit(char32_t ACode) { return QChar::isLetter(ACode) || QChar::isDigit(ACode); }

// The code point at AIndex and its length in UTF-16 units.
char32_t ComposeCodePointAt(const QString& AText, qsizetype AIndex, int& ALength)
{
    const QChar first = AText.at(AIndex);
    if (first.isHighSurrogate() && AIndex + 1 < AText.size() && AText.at(AIndex + 1).isLowSurrogate()) {
        ALength = 2;
        return QChar::surrogateToUcs4(first, AText.at(AIndex + 1));
    }
    ALength = 1;
    return first.unicode();
}

// Mirrors ComposeCodePointAt for walking backwards: AIndex is the position after the character and
// must be at least 1.
char32_t ComposeCodePointBefore(const QString& AText, qsizetype AIndex, int& ALength)
{
    const QChar last = AText.at(AIndex - 1);
    if (last.isLowSurrogate() && AIndex > 1 && AText.at(AIndex - 2).isHighSurrogate()) {
        ALength = 2;
        return QChar::surrogateToUcs4(AText.at(AIndex - 2), last);
    }
    ALength = 1;
    return last.unicode();
}

void ComposeAppendCodePoint(QString& AText, char32_t ACode)
{
    if (QChar::requiresSurrogates(ACode)) {
        AText.append(QChar(QChar::highSurrogate(ACode)));
        AText.append(QChar(QChar::lowSurrogate(ACode)));
    } else {
        AText.append(QChar(static_cast<char16_t>(ACode)));
    }
}

// A character's upper case; QString's mapping, so "ß" becomes "SS".
QString ComposeUpperOf(char32_t ACode)
{
    QString one;
    ComposeAppendCodePoint(one, ACode);
    return one.toUpper();
}

QString ComposeLowerOf(char32_t ACode)
{
    QString one;
    ComposeAppendCodePoint(one, ACode);
    return one.toLower();
}

}

QString ChangeComposeTextCase(const QString& AText, TComposeCaseKind AKind)
{
    if (AKind == cckLower)
        return AText.toLower();
    if (AKind == cckUpper)
        return AText.toUpper();
    // Title and sentence case start from lower case, so letters that are not capitalised end up
    // small. Toggle needs the original, since lowering would erase the case it has to reverse.
    const QString source = AKind == cckToggle ? AText : AText.toLower();
    QString result;
    // Only a starting size: one character may map to several, so the result can be longer than the
    // source.
    result.reserve(source.size());
    bool capitaliseNext = true;
    for (qsizetype i = 0; i < source.size();) {
        int length = 1;
        const char32_t code = ComposeCodePointAt(source, i, length);
        const bool letter = QChar::isLetter(code);
        // Characters that are neither upper nor lower case, such as digits and spaces, are copied
        // unchanged.
        if (AKind == cckToggle) {
            if (QChar::isUpper(code))
                result += ComposeLowerOf(code);
            else if (QChar::isLower(code))
                result += ComposeUpperOf(code);
            else
                ComposeAppendCodePoint(result, code);
        } else {
            if (letter && capitaliseNext)
                result += ComposeUpperOf(code);
            else
                ComposeAppendCodePoint(result, code);
            // In title case a digit also uses up the capital, so "3RD floor" becomes "3rd Floor".
            // In sentence case only a letter uses it up, so "3RD floor" becomes "3Rd floor".
            if (AKind == cckTitle)
                capitaliseNext = !ComposeIsLetterOrDigit(code);
            else if (letter)
                capitaliseNext = false;
        }
        i += length;
    }
    return result;
}

void ExpandComposeCaseRange(const QString& AText, int& AStart, int& ALength)
{
    // The start is clamped first because the room left for the length depends on it. A range that
    // is still not empty afterwards is kept.
    AStart = std::clamp(AStart, 0, static_cast<int>(AText.size()));
    ALength = std::clamp(ALength, 0, static_cast<int>(AText.size()) - AStart);
    if (ALength > 0)
        return;
    // Both ends walk away from the caret by whole code points. In "ab cd" with the caret at 4,
    // start stops at 3 and end at 5, giving start 3 and length 2; a caret between two spaces stays
    // an empty range.
    int start = AStart;
    int end = AStart;
    while (start > 0) {
        int length = 1;
        if (!ComposeIsLetterOrDigit(ComposeCodePointBefore(AText, start, length)))
            break;
        start -= length;
    }
    while (end < AText.size()) {
        int length = 1;
        if (!ComposeIsLetterOrDigit(ComposeCodePointAt(AText, end, length)))
            break;
        end += length;
    }
    AStart = start;
    ALength = end - start;
}

int StepComposeLineHeightIndex(int AIndex, int ADelta)
{
    // An index outside the list counts as 5 before the step, so -1 with a delta of +1 gives 6,
    // while 10 with +1 stays 10.
    const int from = AIndex < 0 || AIndex >= kComposeLineHeightCount ? kComposeNormalLineHeightIndex : AIndex;
    return std::clamp(from + ADelta, 0, kComposeLineHeightCount - 1);
}

int FindComposeTextMatch(const QString& AText, const QString& ASearch, int ASelStart, int ASelLength, bool AForward,
    bool AMatchCase, bool AWholeWord)
{
    const int last = static_cast<int>(AText.size() - ASearch.size());
    if (ASearch.isEmpty() || last < 0)
        return -1;
    const int selStart = std::clamp(ASelStart, 0, static_cast<int>(AText.size()));
    // A negative length counts as a bare caret, and the end is kept inside the text.
    const int selEnd = std::clamp(selStart + std::max(0, ASelLength), selStart, static_cast<int>(AText.size()));
    auto matches = [&](int APosition) { return SearchTextMatchesAt(AText, ASearch, APosition, AMatchCase, AWholeWord); };
    // The two loops together try each start once. In "ab ab" with the first "ab" selected, the
    // search starts at 2 and finds 3; with the second selected, selEnd is 5, the first loop is
    // empty and the wrap finds 0.
    if (AForward) {
        for (int p = selEnd; p <= last; ++p)
            if (matches(p))
                return p;
        for (int p = 0; p <= std::min(last, selEnd - 1); ++p)
            if (matches(p))
                return p;
        return -1;
    }
    // Going back starts one before the selection, so the selected match comes up only after the
    // wrap. With selStart 0 this loop does not run and the next one begins at the last possible
    // start.
    for (int p = std::min(last, selStart - 1); p >= 0; --p)
        if (matches(p))
            return p;
    for (int p = last; p >= selStart; --p)
        if (matches(p))
            return p;
    return -1;
}

QString ReplaceAllComposeText(const QString& AText, const QString& ASearch, const QString& AReplacement, bool AMatchCase,
    bool AWholeWord, int& ACount)
{
    ACount = 0;
    const qsizetype last = AText.size() - ASearch.size();
    if (ASearch.isEmpty() || last < 0)
        return AText;
    QString result;
    // End of the source already handled; the text between it and the next match is copied in one
    // piece.
    qsizetype copied = 0;
    for (qsizetype p = 0; p <= last;) {
        if (SearchTextMatchesAt(AText, ASearch, static_cast<int>(p), AMatchCase, AWholeWord)) {
            result += QStringView(AText).mid(copied, p - copied);
            result += AReplacement;
            ++ACount;
            // Skipping the whole match prevents overlaps: replacing "aa" with "b" in "aaa" matches
            // at 0, moves to 2, which is past last, and gives "ba" with a count of 1.
            p += ASearch.size();
            copied = p;
        } else {
            ++p;
        }
    }
    if (ACount == 0)
        return AText;
    result += QStringView(AText).mid(copied);
    return result;
}

TComposeWordCount CountComposeWords(const QString& AText)
{
    TComposeWordCount result;
    result.Characters = static_cast<int>(AText.size());
    auto separator = [](char16_t AChar) { return AChar == u' ' || AChar == u'\t' || AChar == u'\r' || AChar == u'\n'; };
    // An apostrophe between two letters is part of the word ("it's", "geht's").
    auto quoteMark = [&AText](qsizetype AIndex) {
        const char16_t mark = AText.at(AIndex).unicode();
        if (mark == u'"')
            return true;
        if (mark != u'\'')
            return false;
        return !(AIndex > 0 && AText.at(AIndex - 1).isLetter() && AIndex + 1 < AText.size() && AText.at(AIndex + 1).isLetter());
    };
    bool inWord = false;
    char16_t openQuote = 0;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const char16_t each = AText.at(i).unicode();
        // Inside a stretch, separators are skipped and inWord stays true, so say "a b" c counts 3
        // words. Without a closing mark the rest of the text belongs to the current word.
        if (openQuote != 0) {
            if (each == openQuote && quoteMark(i))
                openQuote = 0;
            continue;
        }
        if (separator(each)) {
            inWord = false;
            continue;
        }
        // Counted before the quote test, so a mark that begins a piece starts a word as well.
        if (!inWord) {
            inWord = true;
            ++result.Words;
        }
        if (quoteMark(i))
            openQuote = each;
    }
    return result;
}

QString ComposePlainTextFromDocumentText(const QString& AText)
{
    QStringList lines = AText.split(QLatin1Char('\n'));
    bool blank = true;
    for (QString& line : lines) {
        // Splitting at the line feed leaves a carriage return on the line. It is set aside for the
        // blank test and put back, so line breaks keep their form.
        const bool carriageReturn = line.endsWith(QLatin1Char('\r'));
        QString content = carriageReturn ? line.chopped(1) : line;
        // An empty line passes too, as all_of is true for an empty range. Lines with other content
        // keep their spaces, and a tab counts as content.
        if (std::all_of(content.cbegin(), content.cend(), [](QChar AChar) { return AChar == u' ' || AChar == QChar(0x00A0); }))
            line = carriageReturn ? QStringLiteral("\r") : QString();
        else
            blank = false;
    }
    return blank ? QString() : lines.join(QLatin1Char('\n'));
}

QString ComposePlainTextForSending(const QString& AText)
{
    QString result;
    result.reserve(AText.size());
    bool lineStart = true;
    for (const QChar character : AText) {
        // Skipping leaves lineStart set, so several zero-width spaces in a row are all dropped;
        // one after other text in the line is kept.
        if (lineStart && character == QChar(0x200B))
            continue;
        lineStart = character == u'\n' || character == u'\r';
        result.append(character);
    }
    return result;
}

}
