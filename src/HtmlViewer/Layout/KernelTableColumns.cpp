#include "HtmlViewer/Layout/KernelTableColumns.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "Core/Utf8.h"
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

    // The largest px width written on a table start tag in the markup.
    double NestedTableWidth(std::string_view AMarkup)
    {
        double widest = 0;
        for (const TRegExMatch& tag : CachedRegExMatches(AMarkup, TableStartTagPattern)) {
            widest = std::max(widest, ReadPixels(CachedRegExMatch(tag.Value, WidthAttributePattern)));
            widest = std::max(widest, ReadPixels(CachedRegExMatch(tag.Value, WidthDeclarationPattern)));
        }
        return widest;
    }

    double Chrome(const THtmlLayoutCell& ACell)
    {
        return double(ACell.PaddingLeft) + ACell.PaddingRight + 2.0 * ACell.BorderWidth;
    }

    size_t LongestPart(std::string_view AText)
    {
        size_t longest = 0;
        size_t start = 0;
        for (size_t i = 0; i <= AText.size(); ++i) {
            if (i == AText.size() || AText[i] == ' ' || AText[i] == '\t' || AText[i] == '\n' || AText[i] == '\r') {
                if (i > start)
                    longest = std::max(longest, Utf16Length(Trim(AText.substr(start, i - start))));
                start = i + 1;
            }
        }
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
    double m = std::max(0.0, double(ACell.MinWidthPx));
    if (ACell.WidthPx > 0)
        m = std::max(m, double(ACell.WidthPx));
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

    std::string_view text = Trim(ACell.Text);
    if (text.empty())
        text = Trim(ACell.ContentHtml);
    if (text.empty())
        text = Trim(ACell.NestedHtml);
    if (text.empty())
        return static_cast<float>(m);
    const double c = std::max(4.0, ACell.FontSize * 0.54 + std::max(0.0, double(ACell.LetterSpacing)));
    size_t longest = LongestPart(text);
    if (longest == 0)
        longest = Utf16Length(text);
    return static_cast<float>(std::max(m, double(longest) * c + Chrome(ACell)));
}

void SolveKernelTableColumns(const THtmlLayoutBlock& ARow, float AWidth, std::vector<float>& AWidths,
    std::vector<float>& AOffsets)
{
    size_t longest = std::max({ ARow.TableColumnMinHints.size(), ARow.TableColumnMinPercentHints.size(),
        ARow.TableColumnHints.size(), ARow.TableColumnPercentHints.size() });
    const int32_t n = ClampTableSpan(static_cast<int32_t>(
        std::max<int64_t>(std::min<int64_t>(static_cast<int64_t>(longest), MaxLayoutTableColumns), ARow.TableColumnCount)));
    const double s = ARow.TableBorderCollapse ? 0.0 : std::max(0.0, double(ARow.TableCellSpacing));
    const double u = std::max(24.0, double(AWidth) - s * std::max(0, n - 1));

    std::vector<double> widths(n, 0.0), mins(n, 0.0);
    for (int32_t k = 0; k < n; ++k) {
        double hint = 0;
        if (HintAt(ARow.TableColumnMinHints, k, hint))
            mins[k] = std::max(0.0, hint);
        if (HintAt(ARow.TableColumnMinPercentHints, k, hint))
            mins[k] = std::max(mins[k], u * hint * 0.01);
        widths[k] = mins[k];
        if (HintAt(ARow.TableColumnHints, k, hint))
            widths[k] = std::max(widths[k], hint);
        if (HintAt(ARow.TableColumnPercentHints, k, hint))
            widths[k] = std::max(widths[k], u * hint * 0.01);
    }

    // Cell demands from the markup.
    for (const THtmlLayoutCell& cell : ARow.CellItems) {
        if (cell.IsSpanContinuation)
            continue;
        const int32_t span = ClampTableSpan(cell.ColSpan);
        const double d = EstimateCellMarkupMinWidth(cell, AWidth);
        if (d <= 0)
            continue;
        const int32_t start = std::clamp(cell.ColumnIndex, 0, n - 1);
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
