/*
 * Turns Graph's JSON into the program's values and back. Reading goes through GraphJsonMember,
 * which accepts null and answers null, so that lookups chain without checks and a wrong shape ends
 * as an empty text or the caller's default. The number, boolean and error readers all build on
 * GraphJsonText. Writing goes through AppendValue, which walks a value with its own stack. The
 * functions keep no state between calls.
 */
#include "Infrastructure/Graph/GraphJson.h"

#include "Core/Exceptions.h"
#include "Core/JsonText.h"
#include "Core/OrderedJson.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <limits>
#include <vector>

namespace Velmora::Infrastructure {

namespace {

const char* const HexDigits = "0123456789ABCDEF";

void AppendQuoted(std::string& AOut, std::string_view AText) { Core::AppendAsciiJsonString(AOut, AText); }

// Writes AValue without recursion: one frame per open object or array, holding the
// position of the next member or element.
void AppendValue(std::string& AOut, const TGraphJson& AValue)
{
    struct TFrame {
        const TGraphJson* Value;
        TGraphJson::const_iterator Next;
    };
    std::vector<TFrame> open;
    const TGraphJson* current = &AValue;
    for (;;) {
        // A set pointer is a value still to be written; null means the innermost open frame goes
        // on. For {"a":[1,2]} the object's frame writes the key, the array opens a second frame,
        // and its end returns to the object's frame, which then closes.
        if (current != nullptr) {
            switch (current->type()) {
            case TGraphJson::value_t::object:
                AOut += '{';
                open.push_back({current, current->begin()});
                break;
            case TGraphJson::value_t::array:
                AOut += '[';
                open.push_back({current, current->begin()});
                break;
            case TGraphJson::value_t::string:
                AppendQuoted(AOut, current->get_ref<const std::string&>());
                break;
            default:
                // Numbers, booleans and null: nlohmann writes them locale-independently.
                AOut += current->dump();
                break;
            }
            current = nullptr;
        }
        if (open.empty())
            return;
        // Fetched anew in each round, since a push_back for a nested value may move the frames.
        TFrame& frame = open.back();
        const bool isObject = frame.Value->is_object();
        if (frame.Next == frame.Value->end()) {
            AOut += isObject ? '}' : ']';
            open.pop_back();
            continue;
        }
        // The iterator still stands on the member about to be written, so each one but the first
        // gets a comma before it.
        if (frame.Next != frame.Value->begin())
            AOut += ',';
        if (isObject) {
            AppendQuoted(AOut, frame.Next.key());
            AOut += ':';
        }
        current = &*frame.Next;
        ++frame.Next;
    }
}

std::string Repaired(std::string_view AText) { return Domain::RepairMisdecodedText(AText); }

// Splits an address list at ";" (empty items kept); a single item holding "," but no "<"
// is split at "," instead. A separator inside double quotes ("Raum 3; Haus A" <r3@x>)
// belongs to the name.
std::vector<std::string_view> SplitAddressList(std::string_view AList)
{
    // The items are views into AText and live no longer than it does. The part after the last
    // separator is added as well, so an empty text gives one empty item.
    auto split = [](std::string_view AText, char ASeparator) {
        std::vector<std::string_view> items;
        size_t start = 0;
        bool quoted = false;
        for (size_t i = 0; i < AText.size(); ++i) {
            if (AText[i] == '"')
                quoted = !quoted;
            else if (AText[i] == ASeparator && !quoted) {
                items.push_back(AText.substr(start, i - start));
                start = i + 1;
            }
        }
        items.push_back(AText.substr(start));
        return items;
    };
    std::vector<std::string_view> items = split(AList, ';');
    // "a@x, b@y" becomes two items, while "Doe, Jane <j@x>" stays whole because its comma may
    // belong to the name.
    if (items.size() == 1 && AList.find(',') != std::string_view::npos && AList.find('<') == std::string_view::npos)
        items = split(AList, ',');
    return items;
}

// Reads exactly ACount digits at AOffset. The offset moves on success alone; after a failure
// AValue may hold a part of the number and must not be used.
bool ReadDigits(std::string_view AText, size_t& AOffset, size_t ACount, int& AValue)
{
    if (AOffset + ACount > AText.size())
        return false;
    AValue = 0;
    for (size_t i = 0; i < ACount; ++i) {
        char c = AText[AOffset + i];
        if (c < '0' || c > '9')
            return false;
        AValue = AValue * 10 + (c - '0');
    }
    AOffset += ACount;
    return true;
}

}

TGraphJson ParseGraphJson(std::string_view AText) { return Core::ParseOrderedJson(AText, MaxGraphJsonDepth); }

std::string WriteGraphJson(const TGraphJson& AValue)
{
    std::string out;
    AppendValue(out, AValue);
    return out;
}

std::string GraphJsonQuote(std::string_view AText)
{
    std::string out;
    AppendQuoted(out, AText);
    return out;
}

// This and the array form filter by kind, so that a chain of lookups goes on with null when Graph
// sends another kind of value.
const TGraphJson* GraphJsonObject(const TGraphJson* AValue) { return AValue && AValue->is_object() ? AValue : nullptr; }

const TGraphJson* GraphJsonArray(const TGraphJson* AValue) { return AValue && AValue->is_array() ? AValue : nullptr; }

// The pointer leads into AObject and is valid as long as that value lives unchanged.
const TGraphJson* GraphJsonMember(const TGraphJson* AObject, std::string_view AName)
{
    if (!AObject || !AObject->is_object())
        return nullptr;
    auto it = AObject->find(AName);
    return it == AObject->end() ? nullptr : &*it;
}

std::string GraphJsonText(const TGraphJson* AObject, std::string_view AName)
{
    const TGraphJson* value = GraphJsonMember(AObject, AName);
    if (!value)
        return {};
    // A string is returned without its quotes, the other scalars as their JSON text: true gives
    // "true", 42 gives "42".
    switch (value->type()) {
    case TGraphJson::value_t::string: return value->get<std::string>();
    case TGraphJson::value_t::boolean:
    case TGraphJson::value_t::number_integer:
    case TGraphJson::value_t::number_unsigned:
    case TGraphJson::value_t::number_float: return value->dump();
    default: return {};
    }
}

std::string GraphJsonText(const TGraphJson& AObject, std::string_view AName) { return GraphJsonText(&AObject, AName); }

// Works on the member's text, so true, "True", 1 and "1" all read as true. An object or array has
// no text and gives ADefault, as a missing member does.
bool GraphJsonBool(const TGraphJson& AObject, std::string_view AName, bool ADefault)
{
    std::string text = GraphJsonText(AObject, AName);
    if (text.empty())
        return ADefault;
    return Core::AsciiEqualsIgnoreCase(text, "true") || text == "1";
}

int64_t GraphJsonInt64(const TGraphJson& AObject, std::string_view AName, int64_t ADefault)
{
    std::string text = Core::TrimCopy(GraphJsonText(AObject, AName));
    if (text.empty())
        return ADefault;
    const char* begin = text.data();
    // std::from_chars takes a minus sign but no plus sign.
    if (*begin == '+')
        ++begin;
    int64_t value = 0;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    // The whole text has to be the number: "12a" and "1.5" stop early and give ADefault, as does a
    // value beyond 64 bits.
    if (error != std::errc() || end != text.data() + text.size())
        return ADefault;
    return value;
}

int32_t GraphJsonInt(const TGraphJson& AObject, std::string_view AName, int32_t ADefault)
{
    // Read in 64 bits first, so that 3000000000 is seen as out of range and gives ADefault instead
    // of being cut to a wrong 32-bit number.
    int64_t value = GraphJsonInt64(AObject, AName, int64_t(ADefault));
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return ADefault;
    return static_cast<int32_t>(value);
}

// Reads from left to right with one offset, testing the length before each character.
// "2024-05-01T10:30:00.1234567+02:00" gives 10:30:00.123 with an offset of 120 minutes, which is
// subtracted: 08:30:00.123 UTC.
Core::TDateTime ParseGraphDateTime(std::string_view AText)
{
    std::string_view text = Core::Trim(AText);
    size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!ReadDigits(text, at, 4, year) || at >= text.size() || text[at++] != '-' || !ReadDigits(text, at, 2, month) || at >= text.size()
        || text[at++] != '-' || !ReadDigits(text, at, 2, day))
        return {};
    int64_t offsetMinutes = 0;
    // A date alone skips this block and means midnight UTC.
    if (at < text.size()) {
        if (text[at] != 'T' && text[at] != 't' && text[at] != ' ')
            return {};
        ++at;
        if (!ReadDigits(text, at, 2, hour) || at >= text.size() || text[at++] != ':' || !ReadDigits(text, at, 2, minute))
            return {};
        // Seconds may be missing, and a fraction can only follow seconds.
        if (at < text.size() && text[at] == ':') {
            ++at;
            if (!ReadDigits(text, at, 2, second))
                return {};
            if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                ++at;
                int digits = 0;
                while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                    // Digits after the third are read past but not counted in, so the fraction is
                    // cut, not rounded: .9999 gives 999.
                    if (digits < 3)
                        millisecond = millisecond * 10 + (text[at] - '0');
                    ++digits;
                    ++at;
                }
                if (digits == 0)
                    return {};
                // Fewer than three digits are scaled up: ".5" is read as 5 and becomes 500
                // milliseconds, ".25" becomes 250.
                for (int d = digits; d < 3; ++d)
                    millisecond *= 10;
            }
        }
        if (at < text.size()) {
            char zone = text[at];
            if (zone == 'Z' || zone == 'z') {
                ++at;
            } else if (zone == '+' || zone == '-') {
                ++at;
                int offsetHours = 0, offsetMins = 0;
                if (!ReadDigits(text, at, 2, offsetHours))
                    return {};
                // The colon is optional, so "+02:00", "+0200" and "+02" all mean 120 minutes.
                if (at < text.size() && text[at] == ':')
                    ++at;
                if (at < text.size() && !ReadDigits(text, at, 2, offsetMins))
                    return {};
                offsetMinutes = (offsetHours * 60 + offsetMins) * (zone == '-' ? -1 : 1);
            } else {
                return {};
            }
        }
        // Anything left after the zone makes the whole text unreadable.
        if (at != text.size())
            return {};
    }
    try {
        // hour 24 is not accepted; Encode refuses fields out of range.
        return Core::TDateTime::Encode(year, month, day, hour, minute, second, millisecond).AddMinutes(-offsetMinutes);
    } catch (const Core::Exception&) {
        return {};
    }
}

// A body that is no JSON, such as an HTML page of a proxy, parses to a discarded value; that is no
// object, so the lookups end in an empty text.
std::string ExtractGraphErrorMessage(std::string_view ABody)
{
    TGraphJson body = ParseGraphJson(ABody);
    return GraphJsonText(GraphJsonObject(GraphJsonMember(&body, "error")), "message");
}

std::string ExtractGraphErrorCode(std::string_view ABody)
{
    TGraphJson body = ParseGraphJson(ABody);
    return GraphJsonText(GraphJsonObject(GraphJsonMember(&body, "error")), "code");
}

std::string FormatGraphRecipient(const TGraphJson& ARecipient)
{
    // Stays null when the member is missing or no object; both texts below are then empty and so
    // is the result.
    const TGraphJson* address = GraphJsonObject(GraphJsonMember(&ARecipient, "emailAddress"));
    std::string mail = Core::TrimCopy(Repaired(GraphJsonText(address, "address")));
    std::string name = Core::TrimCopy(Repaired(GraphJsonText(address, "name")));
    if (mail.empty())
        return {};
    // A name that only repeats the address is left out, so "a@x" does not become "a@x <a@x>".
    if (!name.empty() && !Core::AsciiEqualsIgnoreCase(name, mail))
        return name + " <" + mail + ">";
    return mail;
}

std::string FormatGraphRecipientList(const TGraphJson* AValue)
{
    std::string result;
    if (!GraphJsonArray(AValue))
        return result;
    for (const TGraphJson& element : *AValue) {
        if (!element.is_object())
            continue;
        std::string text = FormatGraphRecipient(element);
        // Skipped before the separator is added, so a recipient without an address leaves no stray
        // "; ".
        if (text.empty())
            continue;
        if (!result.empty())
            result += "; ";
        result += text;
    }
    return result;
}

std::string ExtractGraphAddress(std::string_view AText)
{
    std::string_view text = Core::Trim(AText);
    // The last pair of brackets counts, so a name may hold brackets itself: "Team <West> <w@x>"
    // gives w@x.
    size_t open = text.rfind('<');
    size_t close = text.rfind('>');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close)
        text = Core::Trim(text.substr(open + 1, close - open - 1));
    // Tested after the brackets are gone, so "<mailto:a@x>" is reduced to a@x too.
    if (Core::AsciiStartsWithIgnoreCase(text, "mailto:"))
        text = Core::Trim(text.substr(7));
    return std::string(text);
}

TGraphJson BuildGraphRecipientsJson(std::string_view AAddressList)
{
    // Made an array at once: without an address the request then holds [] and not null.
    TGraphJson result = TGraphJson::array();
    for (std::string_view item : SplitAddressList(AAddressList)) {
        std::string address = ExtractGraphAddress(item);
        // SplitAddressList keeps empty items; they end here, so "a@x;;b@y" gives two recipients.
        if (!address.empty())
            result.push_back({{"emailAddress", {{"address", address}}}});
    }
    return result;
}

// Adds to what AArray already holds, so that lists with different types can share one array. Items
// without an address are skipped.
void AppendGraphAttendees(TGraphJson& AArray, std::string_view AAddressList, std::string_view AType)
{
    for (std::string_view item : SplitAddressList(AAddressList)) {
        std::string address = ExtractGraphAddress(item);
        if (!address.empty())
            AArray.push_back({{"emailAddress", {{"address", address}}}, {"type", std::string(AType)}});
    }
}

// Writes the fields of AValue as they are and puts the zone name beside them without converting,
// so the caller must pass a time that already belongs to AZoneName. Milliseconds are dropped.
TGraphJson BuildGraphDateTimeJson(Core::TDateTime AValue, std::string_view AZoneName)
{
    Core::TDateTimeParts p = AValue.Decode();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
    std::string zone = Core::TrimCopy(AZoneName);
    TGraphJson result = TGraphJson::object();
    result["dateTime"] = std::string(buffer);
    result["timeZone"] = zone.empty() ? std::string("UTC") : zone;
    return result;
}

// Names compare without case; a name that is not in the table gets the colour of the last line.
uint32_t GraphCalendarColor(std::string_view AName)
{
    static const std::pair<const char*, uint32_t> Table[] = {{"lightBlue", 0xFF4F9DD9}, {"lightGreen", 0xFF70AD47}, {"lightOrange", 0xFFED7D31},
        {"lightGray", 0xFF8A8A8A}, {"lightYellow", 0xFFF2C811}, {"lightTeal", 0xFF00B7C3}, {"lightPink", 0xFFE3008C}, {"lightBrown", 0xFF8E562E},
        {"lightRed", 0xFFD13438}, {"maxColor", 0xFF8764B8}};
    for (const auto& [name, color] : Table)
        if (Core::AsciiEqualsIgnoreCase(AName, name))
            return color;
    return 0xFF0078D4;
}

// A word not listed here, or an empty one, counts as busy, so an unclear entry still blocks its
// time.
Domain::TCalendarShowAs ParseGraphShowAs(std::string_view AText)
{
    if (Core::AsciiEqualsIgnoreCase(AText, "free"))
        return Domain::csaFree;
    if (Core::AsciiEqualsIgnoreCase(AText, "workingElsewhere"))
        return Domain::csaWorkingElsewhere;
    if (Core::AsciiEqualsIgnoreCase(AText, "tentative"))
        return Domain::csaTentative;
    if (Core::AsciiEqualsIgnoreCase(AText, "oof"))
        return Domain::csaOutOfOffice;
    return Domain::csaBusy;
}

// The reverse of ParseGraphShowAs for its five values; any other value is written as "busy".
std::string GraphShowAsText(Domain::TCalendarShowAs AValue)
{
    switch (AValue) {
    case Domain::csaFree: return "free";
    case Domain::csaWorkingElsewhere: return "workingElsewhere";
    case Domain::csaTentative: return "tentative";
    case Domain::csaOutOfOffice: return "oof";
    default: return "busy";
    }
}

// Knows the same words as ParseGraphShowAs but keeps an unlisted one apart as unknown instead of
// taking it for busy.
Domain::TAvailabilityState ParseGraphAvailability(std::string_view AText)
{
    if (Core::AsciiEqualsIgnoreCase(AText, "free"))
        return Domain::avsFree;
    if (Core::AsciiEqualsIgnoreCase(AText, "tentative"))
        return Domain::avsTentative;
    if (Core::AsciiEqualsIgnoreCase(AText, "busy"))
        return Domain::avsBusy;
    if (Core::AsciiEqualsIgnoreCase(AText, "oof"))
        return Domain::avsOutOfOffice;
    if (Core::AsciiEqualsIgnoreCase(AText, "workingElsewhere"))
        return Domain::avsWorkingElsewhere;
    return Domain::avsUnknown;
}

// Works byte by byte, so "ü" (C3 BC in UTF-8) becomes %C3%BC. A slash becomes %2F and stays within
// its segment. Since "%" is encoded as well, text that is already encoded must not be passed:
// "%20" would become "%2520".
std::string EncodeGraphPathSegment(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    for (char c : AText) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || std::string_view("!$'()*-.@_").find(c) != std::string_view::npos;
        if (keep) {
            out += c;
        } else {
            // Unsigned, because a char above 7F may be negative and its shift would give a
            // negative index into HexDigits.
            unsigned char byte = static_cast<unsigned char>(c);
            out += '%';
            out += HexDigits[byte >> 4];
            out += HexDigits[byte & 0xF];
        }
    }
    return out;
}

}
