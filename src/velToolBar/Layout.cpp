/*
 * Turns band arrangements into text and back, and computes where the bands go. Writing builds the
 * JSON by hand in a fixed key order; reading trims the text and picks the JSON or the older
 * separated form by its first character. Both readers fill the same entry records. The arrangement
 * is independent of the text: it groups items by row, places them from left to right, then pushes
 * them back from the right edge.
 */
#include "velToolBar/Layout.h"

#include "Core/JsonText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numeric>

namespace velToolBar {

namespace {

constexpr std::string_view FormatName = "velToolBar.Layout";
constexpr int MaxJsonDepth = 32;

// The program's JSON string form, with the one-letter escapes of control characters spelt as
// \u escapes as well, so that only printable ASCII ever appears.
void AppendString(std::string& AOut, std::string_view AText)
{
    // Walks the quoted text in pairs of backslash and following character. Taking both at once
    // matters: a literal backslash followed by n is quoted as two backslashes and an n, and the n
    // must not be mistaken for a line feed escape.
    std::string quoted;
    Velmora::Core::AppendAsciiJsonString(quoted, AText);
    for (size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c != '\\' || i + 1 >= quoted.size()) {
            AOut += c;
            continue;
        }
        const char e = quoted[++i];
        const char* code = nullptr;
        switch (e) {
        case 'b': code = "\\u0008"; break;
        case 't': code = "\\u0009"; break;
        case 'n': code = "\\u000A"; break;
        case 'f': code = "\\u000C"; break;
        case 'r': code = "\\u000D"; break;
        default: break;
        }
        if (code) {
            AOut += code;
        } else {
            AOut += '\\';
            AOut += e;
        }
    }
}

// Strips spaces and control characters at both ends. The unsigned cast keeps bytes above 127,
// which may be negative as char, from being stripped as well.
std::string_view Trim(std::string_view AText)
{
    size_t b = 0;
    size_t e = AText.size();
    while (b < e && static_cast<unsigned char>(AText[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(AText[e - 1]) <= 32)
        --e;
    return AText.substr(b, e - b);
}

// Nesting deeper than any layout has is refused before parsing, so hostile text cannot drive
// the parser's or the value's recursion.
bool NestingWithin(std::string_view AText, int ALimit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > ALimit)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// The whole text must be the number: "3x" stops early and fails, as do an empty text, a leading
// space or plus, and a value beyond int.
bool WholeInt(std::string_view AText, int& AValue)
{
    const auto r = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
    return !AText.empty() && r.ec == std::errc() && r.ptr == AText.data() + AText.size();
}

bool WholeNumber(std::string_view AText, float& AValue)
{
    // from_chars also reads words such as "inf" and "nan"; the letters i and n occur in no
    // ordinary decimal number, so they rule those out up front.
    if (AText.empty() || AText.find_first_of("iInN") != std::string_view::npos)
        return false;
    double value = 0;
    const auto r = std::from_chars(AText.data(), AText.data() + AText.size(), value, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != AText.data() + AText.size() || !std::isfinite(value))
        return false;
    AValue = static_cast<float>(value);
    return true;
}

// Keeps empty parts, so field positions hold: "a::5" gives three parts and an empty text gives
// one. The parts are views into AText and must not outlive it.
std::vector<std::string_view> Split(std::string_view AText, char ASeparator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t at = AText.find(ASeparator, start);
        parts.push_back(AText.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// Strict about the frame and lenient about the content: a wrong format name or version fails the
// text, while an unusable band is skipped and an unusable field falls back to a default.
bool ReadJson(std::string_view AText, std::vector<TvelBandLayoutEntry>& AEntries, bool& ALocked)
{
    if (!NestingWithin(AText, MaxJsonDepth))
        return false;
    // The last argument turns exceptions off; a syntax error yields a discarded value, tested
    // next.
    const nlohmann::json root = nlohmann::json::parse(AText.begin(), AText.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return false;
    const auto format = root.find("format");
    if (format == root.end() || !format->is_string() || format->get_ref<const std::string&>() != FormatName)
        return false;
    const auto version = root.find("version");
    if (version == root.end() || !version->is_number_integer() || version->get<int64_t>() != 1)
        return false;
    const auto locked = root.find("locked");
    ALocked = locked != root.end() && locked->is_boolean() && locked->get<bool>();
    const auto bands = root.find("bands");
    // A layout without bands is still valid, and its lock flag counts.
    if (bands == root.end() || !bands->is_array())
        return true;
    for (const nlohmann::json& band : *bands) {
        if (!band.is_object())
            continue;
        const auto name = band.find("name");
        if (name == band.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
            continue;
        TvelBandLayoutEntry entry;
        entry.Name = name->get<std::string>();
        const auto row = band.find("row");
        if (row != band.end() && row->is_number_integer()) {
            const int64_t value = row->get<int64_t>();
            // A row that does not fit an int becomes 0 instead of being cut to some unrelated
            // number.
            entry.Row = value >= INT32_MIN && value <= INT32_MAX ? static_cast<int>(value) : 0;
        }
        const auto left = band.find("left");
        if (left != band.end() && left->is_number())
            entry.Left = left->get<float>();
        const auto visible = band.find("visible");
        // Only an explicit false hides a band; a missing or non-boolean value leaves it visible.
        entry.Visible = visible == band.end() || !visible->is_boolean() || visible->get<bool>();
        AEntries.push_back(std::move(entry));
    }
    return true;
}

}

// Writes entries in the order given. The keys must match those looked up in ReadJson, and the
// version the one it accepts.
std::string WriteBandLayout(const std::vector<TvelBandLayoutEntry>& AEntries, bool ALocked)
{
    std::string out = "{\"format\":";
    AppendString(out, FormatName);
    out += ",\"version\":1,\"locked\":";
    out += ALocked ? "true" : "false";
    out += ",\"bands\":[";
    bool first = true;
    for (const TvelBandLayoutEntry& entry : AEntries) {
        if (!first)
            out += ',';
        first = false;
        out += "{\"name\":";
        AppendString(out, entry.Name);
        out += ",\"row\":" + std::to_string(entry.Row);
        // Halves to even (the default rounding mode); kept within what a position can be.
        const double left = std::isfinite(entry.Left)
            ? std::clamp(std::nearbyint(static_cast<double>(entry.Left)), -1e9, 1e9)
            : 0.0;
        out += ",\"left\":" + std::to_string(static_cast<long long>(left));
        out += ",\"visible\":";
        out += entry.Visible ? "true" : "false";
        out += '}';
    }
    out += "]}";
    return out;
}

bool ReadBandLayout(std::string_view AText, std::vector<TvelBandLayoutEntry>& AEntries, bool& ALocked)
{
    AEntries.clear();
    ALocked = false;
    const std::string_view text = Trim(AText);
    if (text.empty())
        return false;
    // An opening brace settles the form: JSON that fails is not tried again as the older text.
    if (text.front() == '{') {
        if (ReadJson(text, AEntries, ALocked))
            return true;
        AEntries.clear();
        ALocked = false;
        return false;
    }
    // Older form: "File:0:2|Edit:1:40.5" gives File in row 0 at 2 and Edit in row 1 at 40.5.
    // Fields after the third are ignored, and since this reader sets neither visibility nor lock,
    // bands come out visible and the bar unlocked.
    for (std::string_view part : Split(text, '|')) {
        const std::vector<std::string_view> fields = Split(part, ':');
        TvelBandLayoutEntry entry;
        if (fields.size() < 3 || !WholeInt(fields[1], entry.Row) || !WholeNumber(fields[2], entry.Left))
            continue;
        entry.Name = std::string(fields[0]);
        AEntries.push_back(std::move(entry));
    }
    return !AEntries.empty();
}

// Works on indices into AItems, so the items keep their order in the vector and only their result
// fields change.
int VelToolBarArrange(std::vector<TvelBandItem>& AItems, float AAvailableWidth, float AOrigin, float ASpacing,
    bool APacked)
{
    // The map sorts by desired row, which closes gaps and allows negative rows: -1, 2 and 5 become
    // 0, 1 and 2.
    std::map<int, std::vector<size_t>> rows;
    for (size_t i = 0; i < AItems.size(); ++i) {
        AItems[i].ArrangedRow = -1;
        if (AItems[i].Visible)
            rows[AItems[i].Row].push_back(i);
    }
    int j = 0;
    for (auto& [row, members] : rows) {
        // Stable, so bands wanting the same position keep their order in AItems.
        std::stable_sort(members.begin(), members.end(),
            [&](size_t a, size_t b) { return AItems[a].Desired < AItems[b].Desired; });
        std::vector<float> slotLefts(members.size());
        float p = AOrigin;
        float e = AOrigin;
        // The left to right pass tracks two positions: p, where the band would sit if all were
        // packed, and e, the first free place after the previous band. With spacing 3, a band of
        // width 100 at 0 moves a neighbour that wants 50 to 103.
        for (size_t k = 0; k < members.size(); ++k) {
            TvelBandItem& item = AItems[members[k]];
            slotLefts[k] = p;
            p += item.Width + ASpacing;
            item.Left = APacked ? e : std::max(item.Desired, e);
            e = item.Left + item.Width + ASpacing;
        }
        float limit = AAvailableWidth - AOrigin;
        // Right to left, each band that passes the limit moves back, and its new left edge limits
        // the one before. With width 250 and origin 0, a second band of width 100 at 200 moves to
        // 150. With width 150 it would need 50 but stops at its packed slot 103, so the row runs
        // over the edge instead of overlapping.
        for (size_t k = members.size(); k-- > 0;) {
            TvelBandItem& item = AItems[members[k]];
            if (item.Left + item.Width > limit)
                item.Left = std::max(slotLefts[k], limit - item.Width);
            limit = item.Left - ASpacing;
        }
        for (size_t index : members)
            AItems[index].ArrangedRow = j;
        ++j;
    }
    // Hidden items still have -1 here and keep their desired row, so they can return to it when
    // shown.
    for (TvelBandItem& item : AItems)
        if (item.ArrangedRow >= 0)
            item.Row = item.ArrangedRow;
    return std::max(1, static_cast<int>(rows.size()));
}

}
