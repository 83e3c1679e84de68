/*
 * Rebuilds a table from the placed texts of a rendered report and writes it out as CSV or as
 * worksheet XML. VrTextGrid does the rebuilding in three passes: it collects the texts, derives
 * the columns from their left edges, then walks the texts from top to bottom to fill rows.
 * VrExportCsvText builds that grid itself, while VrSheetXml takes a finished one and decides per
 * cell, through VrTryParseCellNumber, between a number and an escaped text. The functions share no
 * state and hand everything on through arguments and results.
 */
#include "velReport/Export/TextGrid.h"
#include "velReport/Rendering/TextLayout.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velReport {

namespace {

// Lengths are in micrometres, so texts up to 2 mm right of a column's start still fall into that
// column.
constexpr TvrLength kTextGridColumnReach = 2000;
constexpr TvrLength kTextGridMinRowReach = 1000;
constexpr TvrLength kTextGridLastColumnWidth = 30000;

// One text item reduced to what the grid needs. Top is measured on the strip of all chosen pages,
// not on the item's own page.
struct TTextPiece {
    std::string Text;
    TvrLength Left;
    TvrLength Top;
    TvrLength Height;
    bool Bold;
};

// Every line break, CR LF, LF or a CR on its own, becomes one blank; the ends are trimmed.
std::string TextGridOneLine(const std::string& AText)
{
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == '\r') {
            // The LF of a CR LF pair is skipped here, otherwise the pair would give two blanks.
            if (i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
            out += ' ';
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return std::string(Velmora::Core::Trim(out));
}

} // namespace

TvrTextGrid VrTextGrid(const TvrRenderedReport& AReport, int AFirstPage, int ALastPage)
{
    TvrTextGrid grid;
    const int count = AReport.Count();
    if (count == 0)
        return grid;
    const int first = std::max(0, AFirstPage);
    // When AFirstPage lies beyond the last page, first exceeds last, the loop below does not run
    // and the grid comes back empty.
    const int last = ALastPage < 0 || ALastPage >= count ? count - 1 : ALastPage;

    std::vector<TTextPiece> pieces;
    TvrLength offset = 0;
    for (int p = first; p <= last; ++p) {
        const TvrRenderedPage& page = AReport.GetPage(p);
        for (const TvrDrawItem& item : page.Items) {
            // The watermark is left out, as its text would otherwise land in a cell among the
            // report's data.
            if (item.Kind != vdkText || item.Source == "#watermark")
                continue;
            // A rich text's cell holds what it reads as, not its markup.
            std::string text = TextGridOneLine(item.RichText ? VrRichTextPlainText(item.Text) : item.Text);
            // Blank texts are dropped before columns and rows are formed, so an empty item never
            // creates a column or a row of its own.
            if (text.empty())
                continue;
            pieces.push_back({std::move(text), item.Left, offset + item.Top, item.Height, item.Bold});
        }
        // With a page height of 297000, a text 10000 below the top of the second page gets the Top
        // 307000, so it sorts after the whole first page.
        offset += page.Height;
    }
    if (pieces.empty())
        return grid;

    std::vector<TvrLength> lefts;
    lefts.reserve(pieces.size());
    for (const TTextPiece& piece : pieces)
        lefts.push_back(piece.Left);
    std::sort(lefts.begin(), lefts.end());
    std::vector<TvrLength> starts;
    // A start is taken from the sorted edges whenever the last one is out of reach. The edges 0,
    // 1500, 2500 and 4600 give the starts 0, 2500 and 4600, because 1500 is still within 2000 of
    // 0.
    for (TvrLength left : lefts)
        if (starts.empty() || left - starts.back() > kTextGridColumnReach)
            starts.push_back(left);
    // The lowest-numbered column whose start lies within reach of the left edge.
    auto columnOf = [&starts](TvrLength ALeft) {
        // Each piece's edge is either a start or at most the reach to the right of one, so the
        // search always finds a column. For the edge 1500 it looks from -500 on and finds the
        // start 0.
        auto it = std::lower_bound(starts.begin(), starts.end(), ALeft - kTextGridColumnReach);
        return static_cast<size_t>(it - starts.begin());
    };

    std::vector<size_t> order(pieces.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorting indexes leaves the pieces in place, and the stable sort keeps the report's order for
    // texts with the same top and left.
    std::stable_sort(order.begin(), order.end(), [&pieces](size_t A, size_t B) {
        if (pieces[A].Top != pieces[B].Top)
            return pieces[A].Top < pieces[B].Top;
        return pieces[A].Left < pieces[B].Left;
    });
    TvrLength rowTop = 0;
    for (size_t index : order) {
        const TTextPiece& piece = pieces[index];
        // Taller texts get a wider row reach: a height of 6000 gives 2000, while a height of 2400
        // gives 800 and is raised to the minimum of 1000.
        const TvrLength reach = std::max(kTextGridMinRowReach, piece.Height / 3);
        // The distance is taken from the row's first piece, not from the previous one, so slightly
        // falling tops do not chain into one row. With the reach 1000, tops of 0, 900 and 1800
        // give two rows.
        if (grid.Rows.empty() || piece.Top - rowTop > reach) {
            grid.Rows.emplace_back(starts.size());
            grid.Bold.emplace_back(starts.size(), false);
            rowTop = piece.Top;
        }
        const size_t column = columnOf(piece.Left);
        std::string& cell = grid.Rows.back()[column];
        if (!cell.empty())
            cell += ' ';
        cell += piece.Text;
        if (piece.Bold)
            grid.Bold.back()[column] = true;
    }
    // A column is as wide as the distance to the next start. The last one has no neighbour and
    // takes a fixed 30 mm.
    for (size_t i = 0; i < starts.size(); ++i)
        grid.ColumnWidths.push_back(i + 1 < starts.size() ? starts[i + 1] - starts[i] : kTextGridLastColumnWidth);
    return grid;
}

// Inner quotes are doubled, so a"b becomes "a""b". Cells from VrTextGrid hold no line breaks any
// more; that test matters for other callers.
std::string VrCsvQuote(const std::string& ACell, char ASeparator)
{
    if (ACell.find_first_of(std::string {ASeparator, '"', '\n', '\r'}) == std::string::npos)
        return ACell;
    std::string out = "\"";
    for (char c : ACell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// Each grid row was opened for a non-empty text, so no blank line is written. Rows may differ in
// their number of fields, since the empty ones at the end are cut. A report without texts gives an
// empty string.
std::string VrExportCsvText(const TvrRenderedReport& AReport, char ASeparator)
{
    const TvrTextGrid grid = VrTextGrid(AReport, -1, -1);
    std::string out;
    for (const std::vector<std::string>& row : grid.Rows) {
        size_t used = row.size();
        while (used > 0 && row[used - 1].empty())
            --used;
        for (size_t i = 0; i < used; ++i) {
            if (i > 0)
                out += ASeparator;
            out += VrCsvQuote(row[i], ASeparator);
        }
        out += "\r\n";
    }
    return out;
}

// AValue is written on success only. A percent sign is taken off without dividing by 100, and it
// is looked for before the euro sign, so "5 % €" fails at the character check.
bool VrTryParseCellNumber(std::string_view AText, double& AValue)
{
    std::string_view text = Velmora::Core::Trim(AText);
    if (!text.empty() && text.back() == '%')
        text = Velmora::Core::Trim(text.substr(0, text.size() - 1));
    static constexpr std::string_view kEuro = "\u20ac";
    if (text.size() >= kEuro.size() && text.substr(text.size() - kEuro.size()) == kEuro)
        text = Velmora::Core::Trim(text.substr(0, text.size() - kEuro.size()));
    if (text.empty())
        return false;
    for (char c : text)
        if (!(c == '+' || c == ',' || c == '-' || c == '.' || (c >= '0' && c <= '9')))
            return false;
    // A point counts as a thousands separator only, so the groups before the comma are checked:
    // the first has one to three digits after its sign, each later one exactly three.
    // "1.234.567,8" passes; "3.5" and "1234.567" do not.
    if (text.find('.') != std::string_view::npos) {
        const std::string_view whole = text.substr(0, text.find(','));
        size_t start = 0;
        bool firstGroup = true;
        while (true) {
            const size_t dot = whole.find('.', start);
            std::string_view group = whole.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
            if (firstGroup) {
                while (!group.empty() && (group.front() == '-' || group.front() == '+'))
                    group.remove_prefix(1);
                if (group.empty() || group.size() > 3)
                    return false;
                firstGroup = false;
            } else if (group.size() != 3) {
                return false;
            }
            if (dot == std::string_view::npos)
                break;
            start = dot + 1;
        }
    }
    std::string plain;
    bool comma = false;
    for (char c : text) {
        if (c == '.')
            continue;
        // The first comma becomes the decimal point from_chars expects. A second one is copied as
        // it is, stops the parser early and so makes the text no number.
        if (c == ',' && !comma) {
            comma = true;
            plain += '.';
            continue;
        }
        plain += c;
    }
    // A leading plus sign is part of the number form; from_chars takes none.
    std::string_view digits = plain;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+')
        return false;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    // The whole text has to be consumed, and a number too large for a double is refused, so such a
    // cell stays text.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return false;
    AValue = value;
    return true;
}

// Base 26 without a zero digit, hence the n - 1 in both steps. For 27, n is 28: 27 % 26 gives "B",
// then n is 1 and gives "A", together "AB". The 64-bit n keeps the + 1 from overflowing at the
// largest int; a negative index gives an empty string.
std::string VrColumnLetters(int AIndex)
{
    std::string letters;
    for (int64_t n = int64_t(AIndex) + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

std::string VrXmlEscapeCell(std::string_view AText)
{
    return VrEscapeMarkupText(AText, false);
}

// Characters that are kept are copied as their source bytes, without encoding them again. The
// apostrophe is not escaped, so attribute values made from the result need double quotes.
std::string VrEscapeMarkupText(std::string_view AText, bool AHtml)
{
    std::string out;
    out.reserve(AText.size());
    size_t offset = 0;
    char32_t code = 0;
    while (true) {
        const size_t at = offset;
        if (!Velmora::Core::NextCodePoint(AText, offset, code))
            break;
        // The decoder reads a malformed byte as U+FFFD; a real U+FFFD is its three bytes.
        if (code == Velmora::Core::ReplacementCharacter && AText.substr(at, offset - at) != "\xEF\xBF\xBD")
            continue;
        if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE || code == 0xFFFF)
            continue;
        // HTML text also has no place for DEL, the C1 controls and the other noncharacters.
        if (AHtml && ((code >= 0x7F && code <= 0x9F) || (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE))
            continue;
        switch (code) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.append(AText.substr(at, offset - at)); break;
        }
    }
    return out;
}

namespace {

// "0.##": at most two places, no trailing zeros, a point whatever the locale.
std::string TextGridWidthText(double AValue)
{
    const long long hundredths = std::llround(AValue * 100);
    std::string out = std::to_string(hundredths / 100);
    const long long rest = hundredths % 100;
    if (rest != 0) {
        out += '.';
        out += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0)
            out += static_cast<char>('0' + rest % 10);
    }
    return out;
}

// Fifteen significant digits hide binary rounding, so 0.1 is written as "0.1". to_chars ignores
// the locale, and 64 bytes hold the longest result.
std::string TextGridNumberText(double AValue)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string VrSheetXml(const TvrTextGrid& AGrid)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    // The schema wants cols before sheetData and with at least one col, so an empty grid writes no
    // cols element.
    if (!AGrid.ColumnWidths.empty()) {
        out += "<cols>";
        for (size_t i = 0; i < AGrid.ColumnWidths.size(); ++i) {
            // Half a width unit per millimetre, kept between 4 and 80: 30000 gives 15, 5000 gives
            // 2.5 and is raised to 4.
            const double width = std::clamp(static_cast<double>(AGrid.ColumnWidths[i]) / 1000.0 / 2.0, 4.0, 80.0);
            const std::string number = std::to_string(i + 1);
            out += "<col min=\"" + number + "\" max=\"" + number + "\" width=\"" + TextGridWidthText(width) + "\" customWidth=\"1\"/>";
        }
        out += "</cols>";
    }
    out += "<sheetData>";
    for (size_t r = 0; r < AGrid.Rows.size(); ++r) {
        const std::string rowNumber = std::to_string(r + 1);
        out += "<row r=\"" + rowNumber + "\">";
        const std::vector<std::string>& row = AGrid.Rows[r];
        // Empty cells are skipped. The position is not lost, since each written cell carries its
        // own reference such as "C7".
        for (size_t c = 0; c < row.size(); ++c) {
            if (row[c].empty())
                continue;
            out += "<c r=\"" + VrColumnLetters(static_cast<int>(c)) + rowNumber + "\"";
            // The 1 is the index of the bold format in cellXfs of xl/styles.xml. The bounds checks
            // allow a grid whose Bold is smaller than Rows.
            if (r < AGrid.Bold.size() && c < AGrid.Bold[r].size() && AGrid.Bold[r][c])
                out += " s=\"1\"";
            double value = 0;
            if (VrTryParseCellNumber(row[c], value))
                out += "><v>" + TextGridNumberText(value) + "</v></c>";
            else
                out += " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + VrXmlEscapeCell(row[c]) + "</t></is></c>";
        }
        out += "</row>";
    }
    out += "</sheetData></worksheet>";
    return out;
}

} // namespace velReport
