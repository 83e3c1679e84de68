/*
 * Reads and writes the text layer of iCalendar content: escaping, line folding, and the split of a
 * line into name, parameters and value. When reading, UnfoldICalLines comes first, because the
 * property functions and ExtractICalComponents expect whole logical lines. When writing, values
 * are escaped before the finished line goes to AppendICalLine, which folds and ends it. The
 * functions share no state and work on their arguments alone.
 */
#include "Infrastructure/Dav/ICalendarText.h"

#include "Core/Utf8.h"

#include <cstdio>

namespace Velmora::Infrastructure {

namespace {

void AppendEscapedLineBreaks(std::string& AOut, std::string_view AText, size_t& AIndex, std::string_view AReplacement)
{
    // Moves the caller's index onto the LF of a CRLF pair, so the pair gives one replacement and
    // the caller's own ++i steps past it.
    if (AText[AIndex] == '\r' && AIndex + 1 < AText.size() && AText[AIndex + 1] == '\n')
        ++AIndex;
    AOut += AReplacement;
}

}

std::string EscapeICalText(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size() + 8);
    // A single pass over the input keeps the added backslashes from being escaped again, which
    // successive replacements would risk.
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == '\\')
            result += "\\\\";
        else if (c == ';')
            result += "\\;";
        else if (c == ',')
            result += "\\,";
        else if (c == '\r' || c == '\n')
            AppendEscapedLineBreaks(result, AText, i, "\\n");
        else
            result += c;
    }
    return result;
}

// Parameter values use the caret escapes of RFC 6868, since a double quote would end a quoted
// value. The surrounding quotes are not added here.
std::string EscapeICalParameter(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size() + 8);
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == '^')
            result += "^^";
        else if (c == '\r' || c == '\n')
            AppendEscapedLineBreaks(result, AText, i, "^n");
        else if (c == '"')
            result += "^'";
        else
            result += c;
    }
    return result;
}

std::string UnescapeICalText(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        // Both characters of an escape are consumed together: in "C:\\new" the two backslashes
        // become one and the "n" stays a letter, not a line break. An unknown escape or a
        // backslash at the end stays as written.
        if (c == '\\' && i + 1 < AText.size()) {
            const char next = AText[i + 1];
            if (next == 'n' || next == 'N') {
                result += "\r\n";
                ++i;
                continue;
            }
            if (next == ',' || next == ';' || next == '\\') {
                result += next;
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}

std::string FormatICalUtc(Core::TDateTime AUtc)
{
    // Nothing is converted here: the Z is only true if the caller passes a UTC time.
    const Core::TDateTimeParts p = AUtc.Decode();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02dZ", p.Year, p.Month, p.Day, p.Hour, p.Minute,
        p.Second);
    return buffer;
}

std::string FormatICalDate(Core::TDateTime AValue)
{
    const Core::TDateTimeParts p = AValue.Decode();
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", p.Year, p.Month, p.Day);
    return buffer;
}

void AppendICalLine(std::string& AOut, std::string_view ALine)
{
    size_t pieceStart = 0;
    size_t pieceOctets = 0;
    size_t offset = 0;
    char32_t codePoint = 0;
    while (offset < ALine.size()) {
        const size_t before = offset;
        Core::NextCodePoint(ALine, offset, codePoint);
        const size_t width = offset - before;
        // The limit of 75 counts octets without the line break, and a code point is never split.
        // The space that starts a continuation counts as one, so 200 ASCII characters are cut into
        // 75, 74 and 51.
        if (pieceOctets > 0 && pieceOctets + width > 75) {
            AOut.append(ALine.substr(pieceStart, before - pieceStart));
            AOut += "\r\n ";
            pieceStart = before;
            pieceOctets = 1;
        }
        pieceOctets += width;
    }
    AOut.append(ALine.substr(pieceStart));
    AOut += "\r\n";
}

std::vector<std::string> UnfoldICalLines(std::string_view AText)
{
    std::vector<std::string> lines;
    std::string current;
    bool haveCurrent = false;
    auto finishLine = [&](std::string_view ALine) {
        // A leading space or tab marks a continuation, and just that one character is removed:
        // "SUMMARY:Mee" followed by " ting" gives "SUMMARY:Meeting". With no line before it, such
        // a line is kept as it is.
        if (!ALine.empty() && (ALine[0] == ' ' || ALine[0] == '\t') && !lines.empty()) {
            lines.back().append(ALine.substr(1));
            return;
        }
        lines.emplace_back(ALine);
    };
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
            finishLine(current);
            current.clear();
            haveCurrent = false;
            continue;
        }
        current += c;
        haveCurrent = true;
    }
    // Takes a last line that has no line break; text that ends with a break gets no extra empty
    // line.
    if (haveCurrent)
        finishLine(current);
    return lines;
}

namespace {

// The offset of the ":" that ends the name and parameters, skipping quoted values.
size_t ValueSeparator(std::string_view ALine)
{
    // In DTSTART;TZID="GMT+01:00":20240105T090000 the colon inside the quotes is skipped and the
    // one after them is found.
    bool quoted = false;
    for (size_t i = 0; i < ALine.size(); ++i) {
        if (ALine[i] == '"')
            quoted = !quoted;
        else if (ALine[i] == ':' && !quoted)
            return i;
    }
    return std::string_view::npos;
}

// The parameter part between the name and the value (without the leading ";").
std::string_view ParameterPart(std::string_view ALine)
{
    const size_t colon = ValueSeparator(ALine);
    // Cutting at the colon first keeps semicolons of the value out: RRULE:FREQ=YEARLY;BYMONTH=3
    // has no parameters.
    const std::string_view head = ALine.substr(0, colon == std::string_view::npos ? ALine.size() : colon);
    const size_t semicolon = head.find(';');
    return semicolon == std::string_view::npos ? std::string_view {} : head.substr(semicolon + 1);
}

template <typename F>
void ForEachParameter(std::string_view ALine, F AVisit)
{
    const std::string_view parameters = ParameterPart(ALine);
    size_t start = 0;
    bool quoted = false;
    // Runs one step past the end so that the last parameter, which no semicolon follows, is
    // visited too.
    for (size_t i = 0; i <= parameters.size(); ++i) {
        if (i < parameters.size() && parameters[i] == '"')
            quoted = !quoted;
        if (i == parameters.size() || (parameters[i] == ';' && !quoted)) {
            const std::string_view item = parameters.substr(start, i - start);
            const size_t eq = item.find('=');
            if (eq != std::string_view::npos) {
                std::string value(Core::Trim(item.substr(eq + 1)));
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                AVisit(Core::Trim(item.substr(0, eq)), value);
            }
            start = i + 1;
        }
    }
}

}

std::string ICalPropertyName(std::string_view ALine)
{
    const size_t colon = ValueSeparator(ALine);
    if (colon == std::string_view::npos)
        return {};
    std::string_view head = ALine.substr(0, colon);
    head = head.substr(0, head.find(';'));
    return Core::AsciiUpperCase(Core::Trim(head));
}

// The view points into ALine, which must outlive it. Lists have to be split on this raw form,
// because after unescaping an escaped comma looks like a separator.
std::string_view ICalRawValue(std::string_view ALine)
{
    const size_t colon = ValueSeparator(ALine);
    return colon == std::string_view::npos ? std::string_view {} : ALine.substr(colon + 1);
}

std::string ICalPropertyValue(std::string_view ALine) { return UnescapeICalText(ICalRawValue(ALine)); }

std::string ICalParameter(std::string_view ALine, std::string_view AName)
{
    std::string result;
    ForEachParameter(ALine, [&](std::string_view AKey, const std::string& AValue) {
        // The first value that is not empty wins; a missing parameter and an empty one both give
        // an empty result.
        if (result.empty() && Core::AsciiEqualsIgnoreCase(AKey, AName))
            result = AValue;
    });
    return result;
}

bool ICalParameterHasValue(std::string_view ALine, std::string_view AName, std::string_view AValue)
{
    bool found = false;
    ForEachParameter(ALine, [&](std::string_view AKey, const std::string& AList) {
        if (!Core::AsciiEqualsIgnoreCase(AKey, AName))
            return;
        // Both TYPE=work,cell and TYPE=work;TYPE=cell contain "CELL": each list is split at commas
        // and each repeated parameter is visited.
        size_t start = 0;
        for (size_t i = 0; i <= AList.size(); ++i) {
            if (i == AList.size() || AList[i] == ',') {
                if (Core::AsciiEqualsIgnoreCase(Core::Trim(std::string_view(AList).substr(start, i - start)), AValue))
                    found = true;
                start = i + 1;
            }
        }
    });
    return found;
}

std::vector<std::vector<std::string>> ExtractICalComponents(const std::vector<std::string>& ALines,
    std::string_view AName, bool AKeepNested)
{
    std::vector<std::vector<std::string>> components;
    std::vector<std::string> current;
    bool inside = false;
    int nested = 0;
    for (const std::string& line : ALines) {
        const std::string_view trimmed = Core::Trim(line);
        const bool isBegin = Core::AsciiStartsWithIgnoreCase(trimmed, "BEGIN:");
        const bool isEnd = Core::AsciiStartsWithIgnoreCase(trimmed, "END:");
        const std::string_view name = isBegin ? Core::Trim(trimmed.substr(6)) : isEnd ? Core::Trim(trimmed.substr(4)) : "";
        // Tested before anything else, so another BEGIN of the same name starts afresh and drops
        // the lines of a block that was not closed.
        if (isBegin && Core::AsciiEqualsIgnoreCase(name, AName)) {
            inside = true;
            nested = 0;
            current.clear();
            continue;
        }
        if (!inside)
            continue;
        if (isEnd && nested == 0 && Core::AsciiEqualsIgnoreCase(name, AName)) {
            components.push_back(std::move(current));
            current.clear();
            inside = false;
            continue;
        }
        if (isBegin)
            ++nested;
        // The depth is raised before this test and lowered after it, so the BEGIN and END lines of
        // a nested block are kept or dropped together with its content.
        const bool keep = nested == 0 || AKeepNested;
        if (isEnd && nested > 0)
            --nested;
        if (keep)
            current.push_back(line);
    }
    return components;
}

}
