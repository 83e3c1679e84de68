#include "HtmlViewer/Layout/KernelTableColumns.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

using Velmora::Core::Trim;

namespace {

    constexpr const char* TableStartTagPattern = "(?is)<table\\b[^>]*>";
    // A width attribute in pixels; a value followed by a percent sign does not count.
    constexpr const char* WidthAttributePattern
        = "(?is)\\bwidth\\s*=\\s*[\"']?\\s*([0-9]+(?:\\.[0-9]+)?)(?![0-9.]|\\s*%)";
    // A width declaration in px: at the start of the tag text, after a semicolon, after
    // the quote that opens a style attribute or after white space, so that
    // style="width:600px" counts as much as style="border:0;width:600px".
    constexpr const char* WidthDeclarationPattern
        = "(?is)(?:^|[;\"'\\s])\\s*width\\s*:\\s*([0-9]+(?:\\.[0-9]+)?)px(?:\\s*!important)?";

    double ReadPixels(const TRegExMatch& AMatch)
    {
        if (!AMatch.Success || AMatch.Groups.size() < 2 || !AMatch.Groups[1].Success)
            return 0;
        const std::string& text = AMatch.Groups[1].Value;
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
            return 0;
        return value;
    }

    bool IsAsciiWordByte(unsigned char AByte) { return std::isalnum(AByte) || AByte == '_'; }

    // The next start tag of a table at or after AFrom: what TableStartTagPattern matches
    // first there. Tags of plain ASCII are found by hand (the outer cells of nested
    // tables carry the markup of every level, so this runs over the same text once per
    // level); a candidate with other bytes goes to the expression, whose rules for
    // invalid UTF-8 then decide. False when there is none.
    bool NextTableStartTag(std::string_view AMarkup, size_t AFrom, size_t& AStart, size_t& AEnd)
    {
        size_t at = AFrom;
        for (;;) {
            at = Velmora::Core::AsciiFindIgnoreCase(AMarkup, "<table", at);
            if (at == std::string_view::npos)
                return false;
            const size_t name = at + 6;
            if (name < AMarkup.size() && IsAsciiWordByte(static_cast<unsigned char>(AMarkup[name]))) {
                ++at;
                continue;
            }
            const size_t close = AMarkup.find('>', name);
            if (close == std::string_view::npos)
                return false;
            bool ascii = true;
            for (size_t i = at; i < close && ascii; ++i)
                ascii = static_cast<unsigned char>(AMarkup[i]) < 0x80;
            if (ascii) {
                AStart = at;
                AEnd = close + 1;
                return true;
            }
            const TRegExMatch match = CachedRegExMatch(AMarkup.substr(at), TableStartTagPattern);
            if (!match.Success)
                return false;
            AStart = at + match.Index - 1;
            AEnd = AStart + match.Length;
            return true;
        }
    }

    bool IsPatternSpace(char AChar)
    {
        return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\v' || AChar == '\f' || AChar == '\r';
    }

    size_t SkipPatternSpace(std::string_view AText, size_t AAt)
    {
        while (AAt < AText.size() && IsPatternSpace(AText[AAt]))
            ++AAt;
        return AAt;
    }

    // Whether the tag has "width", white space, ASeparator, white space (and for "=" an
    // optional quote and white space) and then a digit somewhere: what both width patterns
    // need before they can match, so tags without it skip the expressions.
    bool HasWidthCandidate(std::string_view ATag, char ASeparator)
    {
        for (size_t at = Velmora::Core::AsciiFindIgnoreCase(ATag, "width"); at != std::string_view::npos;
             at = Velmora::Core::AsciiFindIgnoreCase(ATag, "width", at + 1)) {
            size_t i = SkipPatternSpace(ATag, at + 5);
            if (i >= ATag.size() || ATag[i] != ASeparator)
                continue;
            i = SkipPatternSpace(ATag, i + 1);
            if (ASeparator == '=' && i < ATag.size() && (ATag[i] == '"' || ATag[i] == '\''))
                i = SkipPatternSpace(ATag, i + 1);
            if (i < ATag.size() && ATag[i] >= '0' && ATag[i] <= '9')
                return true;
        }
        return false;
    }

    // The largest px width written on a table start tag in the markup.
    double NestedTableWidth(std::string_view AMarkup)
    {
        double widest = 0;
        size_t start = 0, end = 0;
        while (NextTableStartTag(AMarkup, end, start, end)) {
            const std::string_view tag = AMarkup.substr(start, end - start);
            if (HasWidthCandidate(tag, '='))
                widest = std::max(widest, ReadPixels(CachedRegExMatch(tag, WidthAttributePattern)));
            if (HasWidthCandidate(tag, ':'))
                widest = std::max(widest, ReadPixels(CachedRegExMatch(tag, WidthDeclarationPattern)));
        }
        return widest;
    }

    double Chrome(const THtmlLayoutCell& ACell)
    {
        return double(ACell.PaddingLeft) + ACell.PaddingRight + HorizontalBorderOf(ACell);
    }

    // The length of a line or paragraph separator (what a <br> becomes in a cell's text)
    // at AAt, else 0.
    size_t SeparatorAt(std::string_view AText, size_t AAt)
    {
        return AText.compare(AAt, 3, "\u2028") == 0 || AText.compare(AAt, 3, "\u2029") == 0 ? 3 : 0;
    }

    // The longest part between white space and line breaks, in UTF-16 code units.
    size_t LongestPart(std::string_view AText)
    {
        size_t longest = 0;
        size_t start = 0;
        for (size_t i = 0; i <= AText.size(); ++i) {
            const size_t separator = i < AText.size() ? SeparatorAt(AText, i) : 0;
            if (i == AText.size() || separator > 0 || AText[i] == ' ' || AText[i] == '\t' || AText[i] == '\n'
                || AText[i] == '\r') {
                if (i > start)
                    longest = std::max(longest, Utf16Length(Trim(AText.substr(start, i - start))));
                i += separator > 0 ? separator - 1 : 0;
                start = i + 1;
            }
        }
        return longest;
    }

    // Elements whose tags stand inside a word: "a<b>bc</b>" is one word on the page.
    bool IsPhrasingTag(std::string_view AName)
    {
        static constexpr std::string_view names[] = { "a", "abbr", "b", "bdi", "bdo", "big", "cite", "code", "del",
            "dfn", "em", "font", "i", "ins", "kbd", "mark", "q", "s", "samp", "small", "span", "strike", "strong", "sub",
            "sup", "time", "tt", "u", "var" };
        constexpr size_t longestName = 6;
        if (AName.empty() || AName.size() > longestName)
            return false;
        char lower[longestName];
        for (size_t i = 0; i < AName.size(); ++i) {
            const char c = AName[i];
            lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        const std::string_view name(lower, AName.size());
        for (std::string_view candidate : names)
            if (candidate == name)
                return true;
        return false;
    }

    bool IsMarkupSpace(char AChar) { return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r' || AChar == '\f'; }

    // The longest word, in UTF-16 code units, of the text a piece of cell markup shows.
    // Tag and attribute text is no word (an href or a style attribute would otherwise
    // demand hundreds of pixels), nor are comments and the content of style and script
    // elements; a phrasing element's tag joins the text on both sides, any other tag ends
    // a word, and a character reference counts as one character.
    size_t LongestMarkupWord(std::string_view AMarkup)
    {
        size_t longest = 0;
        size_t word = 0;
        const auto endWord = [&] {
            longest = std::max(longest, word);
            word = 0;
        };
        size_t i = 0;
        while (i < AMarkup.size()) {
            const char c = AMarkup[i];
            const bool tag = c == '<' && i + 1 < AMarkup.size()
                && (std::isalpha(static_cast<unsigned char>(AMarkup[i + 1])) || AMarkup[i + 1] == '/'
                    || AMarkup[i + 1] == '!');
            if (tag) {
                if (AMarkup.substr(i, 4) == "<!--") {
                    const size_t close = AMarkup.find("-->", i + 4);
                    i = close == std::string_view::npos ? AMarkup.size() : close + 3;
                    endWord();
                    continue;
                }
                const size_t close = AMarkup.find('>', i + 1);
                if (close == std::string_view::npos)
                    break;
                const bool closing = i + 1 < close && AMarkup[i + 1] == '/';
                size_t nameStart = closing ? i + 2 : i + 1;
                size_t nameEnd = nameStart;
                while (nameEnd < close && !IsMarkupSpace(AMarkup[nameEnd]) && AMarkup[nameEnd] != '/')
                    ++nameEnd;
                const std::string_view name = AMarkup.substr(nameStart, nameEnd - nameStart);
                i = close + 1;
                if (!closing
                    && (Velmora::Core::AsciiEqualsIgnoreCase(name, "style")
                        || Velmora::Core::AsciiEqualsIgnoreCase(name, "script"))) {
                    const std::string end = "</" + std::string(name);
                    const size_t found = Velmora::Core::AsciiFindIgnoreCase(AMarkup, end, i);
                    i = found == std::string_view::npos ? AMarkup.size() : found;
                }
                if (!IsPhrasingTag(name))
                    endWord();
                continue;
            }
            if (IsMarkupSpace(c)) {
                endWord();
                ++i;
                continue;
            }
            if (c == '&') {
                size_t end = i + 1;
                while (end < AMarkup.size() && end - i <= 32
                    && (std::isalnum(static_cast<unsigned char>(AMarkup[end])) || AMarkup[end] == '#'))
                    ++end;
                if (end > i + 1 && end < AMarkup.size() && AMarkup[end] == ';') {
                    ++word;
                    i = end + 1;
                    continue;
                }
            }
            const unsigned char byte = static_cast<unsigned char>(c);
            if ((byte & 0xC0) != 0x80)
                word += (byte & 0xF8) == 0xF0 ? 2 : 1;
            ++i;
        }
        endWord();
        return longest;
    }

    template <typename T>
    bool HintAt(const std::vector<T>& AHints, size_t AIndex, double& AValue)
    {
        if (AIndex >= AHints.size())
            return false;
        AValue = AHints[AIndex];
        return true;
    }

}

const char* TableSectionTagName(THtmlLayoutTableSectionKind AKind)
{
    switch (AKind) {
    case mtsHead:
        return "thead";
    case mtsFoot:
        return "tfoot";
    default:
        return "tbody";
    }
}

int32_t ClampTableSpan(int32_t ASpan)
{
    return std::clamp(ASpan, 1, MaxLayoutTableColumns);
}

float EstimateCellMarkupMinWidth(const THtmlLayoutCell& ACell, float ATableWidth)
{
    return std::max(EstimateCellContentMinWidth(ACell, ATableWidth), std::max(0.0f, ACell.WidthPx));
}

float EstimateCellContentMinWidth(const THtmlLayoutCell& ACell, float ATableWidth)
{
    double m = std::max(0.0, double(ACell.MinWidthPx));
    if (ACell.ImageWidth > 0)
        m = std::max(m, double(ACell.ImageWidth));

    std::string_view markup = Trim(ACell.NestedHtml);
    if (markup.empty())
        markup = Trim(ACell.ContentHtml);
    if (!markup.empty()) {
        double w = NestedTableWidth(markup);
        if (w > 0)
            m = std::max(m, std::min(double(ATableWidth), w + Chrome(ACell)));
    }

    // The longest word: of the cell's text, else of the text its markup shows.
    std::string_view text = Trim(ACell.Text);
    size_t longest = 0;
    if (!text.empty()) {
        longest = LongestPart(text);
        if (longest == 0)
            longest = Utf16Length(text);
    } else {
        std::string_view shown = Trim(ACell.ContentHtml);
        if (shown.empty())
            shown = Trim(ACell.NestedHtml);
        longest = LongestMarkupWord(shown);
    }
    if (longest == 0)
        return static_cast<float>(m);
    const double c = std::max(4.0, ACell.FontSize * 0.54 + std::max(0.0, double(ACell.LetterSpacing)));
    return static_cast<float>(std::max(m, double(longest) * c + Chrome(ACell)));
}

void SolveKernelTableColumns(const THtmlLayoutBlock& ARow, float AWidth, std::vector<float>& AWidths,
    std::vector<float>& AOffsets)
{
    size_t longest = std::max({ ARow.Table().TableColumnMinHints.size(), ARow.Table().TableColumnMinPercentHints.size(),
        ARow.Table().TableColumnHints.size(), ARow.Table().TableColumnPercentHints.size() });
    const int32_t n = ClampTableSpan(static_cast<int32_t>(
        std::max<int64_t>(std::min<int64_t>(static_cast<int64_t>(longest), MaxLayoutTableColumns), ARow.Table().TableColumnCount)));
    const double s = ARow.TableBorderCollapse ? 0.0 : std::max(0.0, double(ARow.TableCellSpacing));
    const double u = std::max(24.0, double(AWidth) - s * std::max(0, n - 1));

    std::vector<double> widths(n, 0.0), mins(n, 0.0);
    for (int32_t k = 0; k < n; ++k) {
        double hint = 0;
        if (HintAt(ARow.Table().TableColumnMinHints, k, hint))
            mins[k] = std::max(0.0, hint);
        if (HintAt(ARow.Table().TableColumnMinPercentHints, k, hint))
            mins[k] = std::max(mins[k], u * hint * 0.01);
        widths[k] = mins[k];
        if (HintAt(ARow.Table().TableColumnHints, k, hint))
            widths[k] = std::max(widths[k], hint);
        if (HintAt(ARow.Table().TableColumnPercentHints, k, hint))
            widths[k] = std::max(widths[k], u * hint * 0.01);
    }

    // Cell demands from the markup.
    for (const THtmlLayoutCell& cell : ARow.Table().CellItems) {
        if (cell.IsSpanContinuation)
            continue;
        const int32_t span = ClampTableSpan(cell.ColSpan);
        const int32_t start = std::clamp(cell.ColumnIndex, 0, n - 1);
        if (span == 1 && !ARow.TableLayoutFixed) {
            // In an automatic layout a cell's width is what its column asks for, not a
            // minimum: columns whose widths add up to more than the table has shrink
            // towards the widths of their content.
            mins[start] = std::max(mins[start], double(EstimateCellContentMinWidth(cell, AWidth)));
            widths[start] = std::max({ widths[start], mins[start], double(std::max(0.0f, cell.WidthPx)) });
            continue;
        }
        const double d = EstimateCellMarkupMinWidth(cell, AWidth);
        if (d <= 0)
            continue;
        double need = std::max(0.0, d - s * std::max(0, span - 1));
        if (span == 1) {
            mins[start] = std::max(mins[start], need);
            widths[start] = std::max(widths[start], mins[start]);
            continue;
        }
        const int32_t last = std::min(n - 1, start + span - 1);
        int32_t zero = 0;
        for (int32_t k = start; k <= last; ++k) {
            need -= mins[k];
            if (widths[k] <= 0)
                ++zero;
        }
        if (need <= 0)
            continue;
        const double share = zero > 0 ? need / zero : need / span;
        for (int32_t k = start; k <= last; ++k) {
            if (zero > 0 && widths[k] > 0)
                continue;
            mins[k] += share;
            widths[k] = std::max(widths[k], mins[k]);
        }
    }

    // Free space: empty columns share what is left, else every column grows alike.
    double used = 0;
    int32_t empty = 0;
    for (double width : widths) {
        if (width > 0)
            used += width;
        else
            ++empty;
    }
    const double rest = u - used;
    if (empty > 0) {
        for (int32_t k = 0; k < n; ++k)
            if (widths[k] <= 0)
                widths[k] = std::max(mins[k], std::max(24.0, rest / empty));
    } else if (rest > 0) {
        for (double& width : widths)
            width += rest / n;
    }

    // Over-subscription: shrink in proportion down to the minimums, then take what is
    // still too much off the leftmost columns that are above their minimums.
    double total = 0;
    for (double width : widths)
        total += width;
    if (total > u && total > 0) {
        double sum = 0;
        for (int32_t k = 0; k < n; ++k) {
            widths[k] = std::max(mins[k], widths[k] * u / total);
            sum += widths[k];
        }
        double excess = sum - u;
        for (int32_t k = 0; k < n && excess > 0; ++k) {
            double room = std::max(0.0, widths[k] - mins[k]);
            if (room > 0) {
                double take = std::min(room, excess);
                widths[k] -= take;
                excess -= take;
            }
        }
    }

    AWidths.assign(n, 0);
    AOffsets.assign(n, 0);
    double offset = 0;
    for (int32_t k = 0; k < n; ++k) {
        AWidths[k] = static_cast<float>(widths[k]);
        AOffsets[k] = static_cast<float>(offset);
        offset += widths[k] + s;
    }
}

}
