/*
 * Turns the text of CSS values into pieces, strings and pixel or percent numbers. Splitters cut
 * blocks and lists outside quotes and parentheses, a cleaner drops "!important" and outer quotes,
 * and the number readers work on that cleaned text. Length and percent parsing try calc() first,
 * then min(), max() and clamp(), then a plain number; the arguments of those functions go back
 * into the same parser, so a per-thread counter limits the recursion. var() references are
 * replaced as text by a separate step with its own limits on size and work. The screen size is
 * process-wide state in two atomics; apart from it and the nesting counter, results depend on the
 * arguments alone.
 */
#include "HtmlViewer/Style/CssValues.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

#include "Core/Utf8.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

// The parts are views into AText, so its characters must outlive the result. With ';' as
// separator, "a:url(x;y); b:c" gives "a:url(x;y)" and "b:c", because the first semicolon is met at
// depth 1.
std::vector<std::string_view> SplitCssTopLevel(std::string_view AText, char ASeparator, bool ABrackets)
{
    std::vector<std::string_view> parts;
    int depth = 0;
    char quote = 0;
    size_t start = 0;
    // The loop runs one step past the last character: that step acts as a final separator, so the
    // last part is stored even when a quote or parenthesis is still open.
    for (size_t i = 0; i <= AText.size(); ++i) {
        if (i < AText.size()) {
            const char c = AText[i];
            if (quote != 0) {
                if (c == quote)
                    quote = 0;
                continue;
            }
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '(' || (ABrackets && c == '['))
                ++depth;
            else if ((c == ')' || (ABrackets && c == ']')) && depth > 0)
                --depth;
            if (c != ASeparator || depth > 0)
                continue;
        }
        const std::string_view part = CssTrim(AText.substr(start, i - start));
        if (!part.empty())
            parts.push_back(part);
        start = i + 1;
    }
    return parts;
}

namespace {

    // Removes one pair of equal outer quotes from a trimmed text and trims again.
    std::string_view StripOuterQuotes(std::string_view AText)
    {
        // The length test keeps a lone quote character from matching itself as both ends, which
        // would make size() - 2 wrap around.
        if (AText.size() >= 2 && (AText.front() == '"' || AText.front() == '\'') && AText.back() == AText.front())
            return CssTrim(AText.substr(1, AText.size() - 2));
        return AText;
    }

    // Copies the views into strings, so these results do not depend on the lifetime of AText.
    std::vector<std::string> SplitOutside(std::string_view AText, char ASeparator)
    {
        std::vector<std::string> parts;
        for (std::string_view part : SplitCssTopLevel(AText, ASeparator))
            parts.emplace_back(part);
        return parts;
    }

    // Length of the number matched by [-+]?(?:\d+(?:[.,]\d+)?|[.,]\d+) at the start of
    // AText, 0 when there is none.
    size_t MatchLeadingNumber(std::string_view AText)
    {
        size_t i = 0;
        if (i < AText.size() && (AText[i] == '-' || AText[i] == '+'))
            ++i;
        size_t digits = i;
        while (digits < AText.size() && IsAsciiDigit(AText[digits]))
            ++digits;
        if (digits > i) {
            // A point or comma belongs to the number only when a digit follows: "12.5px" matches 4
            // characters, "12.px" only 2.
            if (digits + 1 < AText.size() && (AText[digits] == '.' || AText[digits] == ',')
                && IsAsciiDigit(AText[digits + 1])) {
                size_t end = digits + 1;
                while (end < AText.size() && IsAsciiDigit(AText[end]))
                    ++end;
                return end;
            }
            return digits;
        }
        if (i + 1 < AText.size() && (AText[i] == '.' || AText[i] == ',') && IsAsciiDigit(AText[i + 1])) {
            size_t end = i + 1;
            while (end < AText.size() && IsAsciiDigit(AText[end]))
                ++end;
            return end;
        }
        return 0;
    }

    // Rewrites a matched number for the float reader, which knows only the point as decimal mark:
    // ",5" becomes "0.5" and "-.5" becomes "-0.5".
    std::string NumberTextOf(std::string_view AMatch)
    {
        std::string text(AMatch);
        for (char& c : text)
            if (c == ',')
                c = '.';
        if (StartsWith(text, "."))
            text.insert(0, "0");
        else if (StartsWith(text, "-.") || StartsWith(text, "+."))
            text.insert(1, "0");
        return text;
    }

    // Nesting of min(), max() and clamp() evaluated before the function counts as
    // unreadable.
    constexpr int MaxMinMaxNesting = 16;
    // Length and percent evaluation share this count; being per thread, it needs no lock.
    thread_local int MinMaxNesting = 0;

    // Counts one level for the lifetime of the object, so each way out of MinMaxClamp, an
    // exception included, restores the count.
    struct TNestingGuard {
        TNestingGuard() { ++MinMaxNesting; }
        ~TNestingGuard() { --MinMaxNesting; }
        TNestingGuard(const TNestingGuard&) = delete;
        TNestingGuard& operator=(const TNestingGuard&) = delete;
    };

    // Lengths are calculated in double and rounded to float once, here.
    float Store(double AValue)
    {
        return static_cast<float>(AValue);
    }

}

std::string CleanCssValue(std::string_view AText)
{
    // Most values hold no "!": they are only trimmed and unquoted.
    if (AText.find('!') == std::string_view::npos)
        return std::string(StripOuterQuotes(CssTrim(AText)));
    std::string text;
    text.reserve(AText.size());
    size_t i = 0;
    while (i < AText.size()) {
        size_t mark = AText.find('!', i);
        if (mark == std::string_view::npos) {
            text.append(AText.substr(i));
            break;
        }
        text.append(AText.substr(i, mark - i));
        // "!important" is 10 characters long. A "!" that starts anything else is kept, and the
        // search goes on behind it.
        if (mark + 10 <= AText.size() && FastSameText(AText.substr(mark, 10), "!important")) {
            i = mark + 10;
        } else {
            text += '!';
            i = mark + 1;
        }
    }
    // Trimming and unquoting come after the removal: in "'Arial' !important" the closing quote is
    // the last character only once the mark and the space before it are gone.
    return std::string(StripOuterQuotes(CssTrim(text)));
}

// Unlike CleanCssValue, this leaves an "!important" in the text, as it may be part of the string.
std::string UnquoteCssString(std::string_view AText)
{
    return std::string(StripOuterQuotes(CssTrim(AText)));
}

std::vector<std::string> SplitCssDeclarations(std::string_view ABlock)
{
    return SplitOutside(ABlock, ';');
}

std::vector<std::string> SplitCssCommaList(std::string_view AText)
{
    return SplitOutside(AText, ',');
}

// Splits at white space outside quotes and parentheses, keeping both in the tokens. With
// ASplitAtSlash, "12px/1.5 Arial" gives "12px", "/", "1.5" and "Arial"; without it, "12px/1.5"
// stays one token.
std::vector<std::string> SplitCssValueTokens(std::string_view AText, bool ASplitAtSlash)
{
    std::vector<std::string> tokens;
    int depth = 0;
    char quote = 0;
    std::string current;
    // Stores the token collected so far. Empty ones are dropped, so a run of spaces separates only
    // once.
    auto flush = [&] {
        std::string_view token = CssTrim(current);
        if (!token.empty())
            tokens.emplace_back(token);
        current.clear();
    };
    for (char c : AText) {
        // Inside quotes everything is copied as it is, so a parenthesis in a string does not
        // change the depth.
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            current += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            current += c;
        } else if (c == '(') {
            ++depth;
            current += c;
        } else if (c == ')') {
            if (depth > 0)
                --depth;
            current += c;
        } else if (depth == 0 && IsCssSpaceChar(c)) {
            flush();
        } else if (depth == 0 && ASplitAtSlash && c == '/') {
            flush();
            tokens.emplace_back("/");
        } else {
            current += c;
        }
    }
    flush();
    return tokens;
}

bool HasCssDeclaration(std::string_view ABlock, std::string_view APropertyName)
{
    std::string name = CssTrimLower(APropertyName);
    if (name.empty() || CssTrim(ABlock).empty())
        return false;
    // A declaration of the property spells its name somewhere in the block: most blocks
    // are ruled out by that search, before they are split.
    if (Velmora::Core::AsciiFindIgnoreCase(ABlock, name) == std::string_view::npos)
        return false;
    // The search above also hits longer names and values: "color" is found in
    // "background-color:red". Only comparing the whole name before the first colon decides.
    for (const std::string& declaration : SplitCssDeclarations(ABlock)) {
        size_t colon = declaration.find(':');
        if (colon == std::string::npos)
            continue;
        if (CssTrimLower(std::string_view(declaration).substr(0, colon)) == name)
            return true;
    }
    return false;
}

// Returns the position just after the comma, so that 0 can mean "none" even when the comma comes
// first. In "--a, red" the comma is at index 3 and the result is 4: substr(0, 3) is the part
// before it and substr(4) the part after.
size_t FindTopLevelComma(std::string_view AText)
{
    int depth = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        char c = AText[i];
        if (c == '(')
            ++depth;
        else if (c == ')') {
            if (depth > 0)
                --depth;
        } else if (c == ',' && depth == 0)
            return i + 1;
    }
    return 0;
}

namespace {

    // Finds "var(" in any letter case from AFrom on; npos when there is none.
    size_t FindVarStart(std::string_view AText, size_t AFrom)
    {
        for (size_t i = AFrom; i + 4 <= AText.size(); ++i)
            if (AsciiLowerChar(AText[i]) == 'v' && AsciiLowerChar(AText[i + 1]) == 'a'
                && AsciiLowerChar(AText[i + 2]) == 'r' && AText[i + 3] == '(')
                return i;
        return std::string_view::npos;
    }

    // Depth of nested resolution of replacements that still hold var().
    constexpr int MaxVariableNesting = 4;

    // ABudget counts the bytes all substitutions of one declaration may still produce;
    // it bounds the work of nested replacements as the limit bounds their size.
    bool ResolveVariables(std::string_view AValue, const THtmlResolvedStyle& AStyle, int ANesting, size_t& ABudget,
        std::string& AResult)
    {
        // Example: in "1px var(--c, red)" with --c not set, p is 4 and i ends at 17, just after
        // the closing parenthesis. The inner text "--c, red" gives the fallback "red", the text
        // becomes "1px red" and the search goes on from 7.
        std::string text(AValue);
        size_t from = 0;
        // At most eight references are replaced on one level; further ones stay in the text as
        // written.
        for (int round = 0; round < 8; ++round) {
            size_t p = FindVarStart(text, from);
            if (p == std::string::npos)
                break;
            size_t i = p + 4;
            int depth = 1;
            while (i < text.size() && depth > 0) {
                if (text[i] == '(')
                    ++depth;
                else if (text[i] == ')')
                    --depth;
                ++i;
            }
            // A reference that is never closed ends the work and stays as written, with what was
            // replaced before it kept.
            if (depth > 0)
                break;
            // inner, name and fallback are views into text, so they may be used only until text is
            // reassigned at the end of the round.
            std::string_view inner = CssTrim(std::string_view(text).substr(p + 4, i - 1 - (p + 4)));
            size_t comma = FindTopLevelComma(inner);
            std::string_view name = comma > 0 ? CssTrim(inner.substr(0, comma - 1)) : inner;
            std::string_view fallback = comma > 0 ? CssTrim(inner.substr(comma)) : std::string_view();
            std::string replacement;
            if (!AStyle.TryGetCustomProperty(name, replacement))
                replacement = std::string(fallback);
            if (FindVarStart(replacement, 0) != std::string::npos) {
                // Custom properties can refer to each other in a circle. At the nesting limit the
                // replacement becomes empty, which ends such a circle.
                if (ANesting >= MaxVariableNesting) {
                    replacement.clear();
                } else {
                    std::string resolved;
                    if (!ResolveVariables(replacement, AStyle, ANesting + 1, ABudget, resolved))
                        return false;
                    replacement = std::move(resolved);
                }
            }
            // The new length is checked before the string is built, so a text above the limit is
            // never assembled.
            size_t length = p + replacement.size() + (text.size() - i);
            if (length > CssVariableSubstitutionLimit || replacement.size() > ABudget)
                return false;
            // Nested calls draw on the same budget, so a replacement that was resolved on a deeper
            // level is charged there and again here.
            ABudget -= replacement.size();
            text = text.substr(0, p) + replacement + text.substr(i);
            // The replacement is already resolved: the next reference is searched after it.
            from = p + replacement.size();
        }
        AResult = std::move(text);
        return true;
    }

}

bool FindCssVariableReference(std::string_view AValue)
{
    return FindVarStart(AValue, 0) != std::string_view::npos;
}

bool TryResolveCssVariables(std::string_view AValue, const THtmlResolvedStyle& AStyle, std::string& AResult)
{
    // The result is cleared before AValue is read, so AValue must not be a view of AResult.
    AResult.clear();
    if (FindVarStart(AValue, 0) == std::string_view::npos) {
        AResult = std::string(AValue);
        return true;
    }
    // A single text may grow to the limit, and all substitutions of one call together may produce
    // four times as much.
    size_t budget = 4 * CssVariableSubstitutionLimit;
    if (!ResolveVariables(AValue, AStyle, 0, budget, AResult)) {
        AResult.clear();
        return false;
    }
    return true;
}

// When a limit is exceeded the result is empty; a caller that must tell this from an empty value
// uses TryResolveCssVariables.
std::string ResolveCssVariables(std::string_view AValue, const THtmlResolvedStyle& AStyle)
{
    std::string result;
    TryResolveCssVariables(AValue, AStyle, result);
    return result;
}

// Gives the leading number without its unit, ready for TryStrToFloatInvariant: "12,5px" gives
// "12.5", and "auto" gives an empty text.
std::string ExtractCssNumberText(std::string_view AValue)
{
    std::string cleaned = CleanCssValue(AValue);
    std::string_view text = cleaned;
    size_t start = 0;
    while (start < text.size() && (IsCssSpaceChar(text[start]) || text[start] == '\f' || text[start] == '\v'))
        ++start;
    size_t length = MatchLeadingNumber(text.substr(start));
    if (length == 0)
        return {};
    return NumberTextOf(CssTrim(text.substr(start, length)));
}

// The whole trimmed text must be one finite number, so "12px" fails. AValue is meaningful only
// when the result is true.
bool TryStrToFloatInvariant(std::string_view AText, float& AValue)
{
    std::string_view text = CssTrim(AText);
    // std::from_chars does not accept a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    size_t first = (!text.empty() && text.front() == '-') ? 1 : 0;
    // std::from_chars would also read "inf" and "nan"; demanding a digit or a point after the sign
    // keeps them out.
    if (first >= text.size() || !(IsAsciiDigit(text[first]) || text[first] == '.'))
        return false;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return false;
    AValue = static_cast<float>(value);
    // A number can be finite as a double and still exceed the range of float, hence the second
    // test.
    return std::isfinite(AValue);
}

float StrToFloatInvariantDef(std::string_view AText, float ADefault)
{
    float value = 0;
    return TryStrToFloatInvariant(AText, value) ? value : ADefault;
}

// Reads a whole decimal integer; trailing characters or a value outside the range of int give
// false and leave AValue unchanged.
bool TryStrToIntInvariant(std::string_view AText, int& AValue)
{
    std::string_view text = CssTrim(AText);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return false;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    AValue = value;
    return true;
}

bool TryParsePlainNumber(std::string_view AValue, float& ANumber)
{
    std::string text = CssTrimLower(CleanCssValue(AValue));
    if (text.empty())
        return false;
    // Only digits, signs and points pass, so a unit, a percent sign, an exponent or a function
    // makes the value not plain.
    for (char c : text)
        if (!(IsAsciiDigit(c) || c == '+' || c == '-' || c == '.'))
            return false;
    ANumber = ParseCssLengthPx(text, 0);
    return true;
}

// Returns pixels. ADefault stands for whatever cannot be worked out: no number, a percentage
// without a positive APercentBase, or em without a positive AFontSize. A number without a unit, or
// with one not listed below, counts as pixels.
float ParseCssLength(std::string_view AValue, float ADefault, float APercentBase, float AFontSize)
{
    // A bare pixel count of up to seven digits (the width="600", border="0" and
    // cellpadding="0" of mail tables) reads as itself, exactly, without the copies below.
    if (!AValue.empty() && AValue.size() <= 7
        && std::all_of(AValue.begin(), AValue.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Seven digits give at most 9999999, which fits uint32_t and is below 2^24, so the float
        // holds it exactly.
        uint32_t count = 0;
        for (char c : AValue)
            count = count * 10 + static_cast<uint32_t>(c - '0');
        return static_cast<float>(count);
    }
    std::string s = AsciiLower(CleanCssValue(AValue));
    if (s.empty())
        return ADefault;
    // Functions are handled before the number search: their text starts with a letter, so that
    // search would find nothing and give ADefault.
    if (StartsWith(s, "calc("))
        return ParseCalcLength(s, ADefault, APercentBase);
    float clamped = 0;
    if (TryParseCssMinMaxClamp(s, ADefault, APercentBase, AFontSize, clamped))
        return clamped;
    std::string number = ExtractCssNumberText(s);
    if (number.empty())
        return ADefault;
    double v = StrToFloatInvariantDef(number, ADefault);
    // With APercentBase 600, "50%" gives 300.
    if (Contains(s, "%"))
        return APercentBase > 0 ? Store(APercentBase * v / 100) : ADefault;
    size_t length = MatchLeadingNumber(s);
    std::string_view unit = CssTrim(std::string_view(s).substr(length));
    // A point is 96/72 pixel, so "12pt" gives 16.
    if (StartsWith(unit, "pt"))
        return Store(v * 1.3333333333333333);
    if (StartsWith(unit, "pc"))
        return Store(v * 16);
    if (StartsWith(unit, "rem"))
        return Store(v * 16);
    if (StartsWith(unit, "em"))
        return AFontSize > 0 ? Store(v * AFontSize) : ADefault;
    // Both units count as half the font size; without a font size, 8 pixels stand for half of 16.
    if (StartsWith(unit, "ex") || StartsWith(unit, "ch"))
        return AFontSize > 0 ? Store(v * AFontSize * 0.5) : Store(v * 8);
    if (StartsWith(unit, "vw"))
        return APercentBase > 0 ? Store(v * APercentBase / 100) : ADefault;
    // No viewport height is passed in, so units that need it give ADefault.
    if (StartsWith(unit, "vh") || StartsWith(unit, "vmin") || StartsWith(unit, "vmax"))
        return ADefault;
    if (StartsWith(unit, "in"))
        return Store(v * 96);
    if (StartsWith(unit, "cm"))
        return Store(v * 37.79527559055118);
    if (StartsWith(unit, "mm"))
        return Store(v * 3.779527559055118);
    return Store(v);
}

// Without a percent base and font size, "%", "vw" and "em" values give ADefault, while "rem" still
// counts 16 pixels.
float ParseCssLengthPx(std::string_view AValue, float ADefault)
{
    return ParseCssLength(AValue, ADefault, 0, 0);
}

// Takes 1em as 16 pixels, so "1.5em" gives 24; percentages still give ADefault.
float ParseCssLengthEm16(std::string_view AValue, float ADefault)
{
    return ParseCssLength(AValue, ADefault, 0, 16);
}

namespace {

    // The body of "calc(" ... ")" or false.
    bool CalcBody(std::string_view AValue, std::string_view& ABody)
    {
        std::string_view t = CssTrim(AValue);
        // Six characters are the shortest form, "calc()", whose body is empty; with fewer, size()
        // - 6 below would wrap around.
        if (t.size() < 6 || !FastStartsText("calc(", t) || t.back() != ')')
            return false;
        ABody = CssTrim(t.substr(5, t.size() - 6));
        return true;
    }

    // Walks the terms of a calc() body: AEvaluate(term, sign) returns false to give up.
    template <typename F>
    bool WalkCalcTerms(std::string_view ABody, F&& AEvaluate)
    {
        int sign = 1;
        size_t start = 0;
        for (size_t i = 0; i <= ABody.size(); ++i) {
            if (i < ABody.size() && ABody[i] != '+' && ABody[i] != '-')
                continue;
            std::string term = CssTrimLower(ABody.substr(start, i - start));
            // Empty terms are skipped, which makes signs work in front of a term: in "10px + -5px"
            // the text between "+" and "-" is empty, and "5px" is evaluated with -1.
            if (!term.empty() && !AEvaluate(term, sign))
                return false;
            // The sign is set after the evaluation because it belongs to the term that follows.
            if (i < ABody.size())
                sign = ABody[i] == '+' ? 1 : -1;
            start = i + 1;
        }
        return true;
    }

}

// With APercentBase 600, "calc(100% - 20px)" adds 600 and -20 and gives 580. One term that cannot
// be read makes the whole result ADefault.
float ParseCalcLength(std::string_view AValue, float ADefault, float APercentBase)
{
    std::string_view body;
    if (!CalcBody(AValue, body))
        return ADefault;
    double sum = 0;
    bool any = false;
    bool ok = WalkCalcTerms(body, [&](const std::string& term, int sign) {
        std::string number = ExtractCssNumberText(term);
        if (number.empty())
            return false;
        double n = StrToFloatInvariantDef(number, 0);
        if (Contains(term, "%")) {
            if (APercentBase <= 0)
                return false;
            n = APercentBase * n / 100;
        }
        sum += sign * n;
        any = true;
        return true;
    });
    // An empty body is walked without failure but adds nothing; any tells it from a sum that is
    // really 0.
    if (!ok || !any)
        return ADefault;
    return Store(sum);
}

// Each term must be a percentage, so "calc(100% - 20px)" gives 0.
float ParseCalcPercent(std::string_view AValue)
{
    std::string_view body;
    if (!CalcBody(AValue, body))
        return 0;
    double sum = 0;
    bool ok = WalkCalcTerms(body, [&](const std::string& term, int sign) {
        std::string number = ExtractCssNumberText(term);
        if (number.empty() || !Contains(term, "%"))
            return false;
        sum += sign * static_cast<double>(StrToFloatInvariantDef(number, 0));
        return true;
    });
    if (!ok)
        return 0;
    // Only the sum is limited to 0 to 100, not the terms: "calc(120% - 30%)" gives 90.
    return Store(std::clamp(sum, 0.0, 100.0));
}

namespace {

    // The arguments of "name(" ... ")" when s (lower-cased, trimmed) is that function.
    bool FunctionArguments(std::string_view s, std::string_view AName, std::vector<std::string>& AArguments)
    {
        if (!StartsWith(s, AName) || s.size() < AName.size() + 1)
            return false;
        // AName includes the opening parenthesis, and the last character is dropped as the closing
        // one, which the caller has checked. From "min(10px, 50%)" this leaves "10px, 50%".
        AArguments = SplitCssCommaList(s.substr(AName.size(), s.size() - AName.size() - 1));
        return true;
    }

    // AParse reads one argument and may come back here for a nested function. False means that the
    // value is no such function, has too few arguments or is nested too deeply; AResult is then
    // untouched.
    template <typename F>
    bool MinMaxClamp(std::string_view AValue, F&& AParse, float& AResult)
    {
        std::string s = CssTrimLower(CleanCssValue(AValue));
        if (s.size() <= 4 || s.back() != ')')
            return false;
        // At the limit ParseCssLength goes on to look for a leading number, finds a function name
        // instead and returns ADefault, so the recursion ends there.
        if (MinMaxNesting >= MaxMinMaxNesting)
            return false;
        TNestingGuard guard;
        std::vector<std::string> args;
        if (FunctionArguments(s, "min(", args)) {
            if (args.size() < 2)
                return false;
            AResult = std::min(AParse(args[0]), AParse(args[1]));
            return true;
        }
        if (FunctionArguments(s, "max(", args)) {
            if (args.size() < 2)
                return false;
            AResult = std::max(AParse(args[0]), AParse(args[1]));
            return true;
        }
        if (FunctionArguments(s, "clamp(", args)) {
            if (args.size() < 3)
                return false;
            float a = AParse(args[0]);
            float v = AParse(args[1]);
            float b = AParse(args[2]);
            // The lower bound is tested first and wins when the bounds cross: with 30, 10 and 20
            // the result is 30.
            AResult = v < a ? a : (v > b ? b : v);
            return true;
        }
        return false;
    }

}

bool TryParseCssMinMaxClamp(std::string_view AValue, float ADefault, float APercentBase, float AFontSize,
    float& AResult)
{
    // AResult holds ADefault even when the result is false; an argument that cannot be read also
    // counts as ADefault in the comparison.
    AResult = ADefault;
    return MinMaxClamp(
        AValue, [&](const std::string& a) { return ParseCssLength(a, ADefault, APercentBase, AFontSize); },
        AResult);
}

bool TryParseCssMinMaxClampPercent(std::string_view AValue, float& AResult)
{
    AResult = 0;
    // Each argument is limited to 0 to 100 by ParseCssPercentNumber, and one that is no percentage
    // counts as 0: "max(20%, 10px)" gives 20.
    return MinMaxClamp(AValue, [](const std::string& a) { return ParseCssPercentNumber(a); }, AResult);
}

// The result lies between 0 and 100: "150%" gives 100, and a value without a percent sign, such as
// "20px", gives 0.
float ParseCssPercentNumber(std::string_view AValue)
{
    std::string s = AsciiLower(CleanCssValue(AValue));
    if (StartsWith(s, "calc("))
        return ParseCalcPercent(s);
    float result = 0;
    if (TryParseCssMinMaxClampPercent(s, result))
        return result;
    if (Contains(s, "%")) {
        std::string number = ExtractCssNumberText(s);
        if (number.empty())
            return 0;
        return std::clamp(StrToFloatInvariantDef(number, 0), 0.0f, 100.0f);
    }
    return 0;
}

namespace {
    // Both are 0 until SetScreenSize is called, which the readers take as unknown; atomics let
    // threads read them while another stores.
    std::atomic<float> ScreenWidth { 0 };
    std::atomic<float> ScreenHeight { 0 };
}

void SetScreenSize(float AWidth, float AHeight)
{
    ScreenWidth.store(AWidth);
    ScreenHeight.store(AHeight);
}

// Both outputs are written even when the result is false; GetDeviceWidth and GetDeviceHeight rely
// on this.
bool TryGetScreenSize(float& AWidth, float& AHeight)
{
    AWidth = ScreenWidth.load();
    AHeight = ScreenHeight.load();
    return AWidth > 0 && AHeight > 0;
}

float GetDeviceWidth(float AFallback)
{
    float width = 0;
    float height = 0;
    // The result is ignored on purpose: a known width is used even when the height is not known.
    TryGetScreenSize(width, height);
    return width > 0 ? width : std::max(0.0f, AFallback);
}

float GetDeviceHeight(float AFallback)
{
    float width = 0;
    float height = 0;
    TryGetScreenSize(width, height);
    // A negative fallback counts as 0, so the result is never below 0.
    return height > 0 ? height : std::max(0.0f, AFallback);
}

}
