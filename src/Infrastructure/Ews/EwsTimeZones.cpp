/*
 * Translates time-zone names into the Windows identifiers Exchange uses and formats the times that
 * requests carry. Names are looked up in two tables, built once on first use: a fixed one that
 * takes precedence and one filled from ICU. The host zone comes from ICU, and further checks
 * decide whether an identifier may be sent. When no fitting identifier is found, the functions
 * that prepare one for a request return an empty text, which callers must handle.
 */
#include "Infrastructure/Ews/EwsTimeZones.h"

#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsXml.h"

#include <unicode/strenum.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Velmora::Infrastructure {

namespace {

// One Windows identifier with its IANA names, separated by single spaces. The names must be lower
// case, because lookups compare against a lower-cased key.
struct TIanaRow {
    const char* Names;
    const char* WindowsId;
};

// The names this program has always mapped itself; ICU decides for every other name.
constexpr TIanaRow FixedIanaTable[] = {
    {"utc etc/utc etc/gmt gmt zulu", "UTC"},
    {"europe/berlin europe/amsterdam europe/andorra europe/copenhagen europe/gibraltar europe/luxembourg europe/madrid "
     "europe/malta europe/monaco europe/oslo europe/rome europe/san_marino europe/stockholm europe/vaduz europe/vatican "
     "europe/vienna europe/zurich",
        "W. Europe Standard Time"},
    {"europe/paris europe/brussels", "Romance Standard Time"},
    {"europe/london europe/guernsey europe/isle_of_man europe/jersey", "GMT Standard Time"},
    {"america/new_york america/toronto", "Eastern Standard Time"},
    {"america/chicago america/winnipeg", "Central Standard Time"},
    {"america/denver america/edmonton", "Mountain Standard Time"},
    {"america/los_angeles america/vancouver", "Pacific Standard Time"},
    {"asia/tokyo", "Tokyo Standard Time"},
    {"asia/kolkata asia/calcutta", "India Standard Time"},
    {"australia/sydney", "AUS Eastern Standard Time"},
    {"pacific/auckland", "New Zealand Standard Time"},
};

std::string ToUtf8(const icu::UnicodeString& AText)
{
    // toUTF8String appends to its target, so the text has to start empty.
    std::string out;
    AText.toUTF8String(out);
    return out;
}

// The maps are kept apart so that a fixed name wins over ICU's answer for the same zone.
struct TZoneTables {
    std::unordered_map<std::string, std::string> Fixed;      // lower-case IANA -> Windows
    std::unordered_map<std::string, std::string> IcuWindows; // lower-case IANA -> Windows
};

const TZoneTables& ZoneTables()
{
    // A local static is initialized once, even with several threads calling, and is only read
    // afterwards, so lookups need no lock.
    static const TZoneTables tables = [] {
        TZoneTables t;
        for (const TIanaRow& row : FixedIanaTable) {
            std::string_view names = row.Names;
            size_t start = 0;
            // Cuts the row at its spaces: "asia/kolkata asia/calcutta" ends the first name at 12
            // and starts the second at 13. emplace keeps the first entry if a name appears twice.
            while (start < names.size()) {
                size_t end = names.find(' ', start);
                if (end == std::string_view::npos)
                    end = names.size();
                t.Fixed.emplace(std::string(names.substr(start, end - start)), row.WindowsId);
                start = end + 1;
            }
        }
        std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createEnumeration());
        UErrorCode status = U_ZERO_ERROR;
        // This tests only whether ICU returned an enumeration; the loop itself ends at the break
        // below.
        while (ids) {
            // The enumeration owns this string and reuses it, so it must be used before the next
            // snext call.
            const icu::UnicodeString* id = ids->snext(status);
            if (!id || U_FAILURE(status))
                break;
            // Each zone needs a fresh status: ICU calls do nothing when handed a failed one, so a
            // single failure would leave all later zones unmapped.
            UErrorCode mapStatus = U_ZERO_ERROR;
            icu::UnicodeString windowsId;
            icu::TimeZone::getWindowsID(*id, windowsId, mapStatus);
            // ICU reports success with an empty text for a zone that has no Windows counterpart,
            // hence both tests.
            if (U_SUCCESS(mapStatus) && !windowsId.isEmpty())
                t.IcuWindows.emplace(Core::AsciiLowerCase(ToUtf8(*id)), ToUtf8(windowsId));
        }
        return t;
    }();
    return tables;
}

}

bool TryMapIanaTimeZone(std::string_view AName, std::string& AWindowsId)
{
    // Cleared before AName is read, so AName must not be a view into AWindowsId.
    AWindowsId.clear();
    std::string key = Core::AsciiLowerCase(Core::Trim(AName));
    if (key.empty())
        return false;
    const TZoneTables& tables = ZoneTables();
    if (auto hit = tables.Fixed.find(key); hit != tables.Fixed.end()) {
        AWindowsId = hit->second;
        return true;
    }
    if (auto hit = tables.IcuWindows.find(key); hit != tables.IcuWindows.end()) {
        AWindowsId = hit->second;
        return true;
    }
    return false;
}

std::string PlatformLocalTimeZoneName()
{
    // Asks for the host's zone rather than ICU's default zone, which a program can change. The
    // returned object belongs to the caller.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone)
        return {};
    icu::UnicodeString id;
    zone->getID(id);
    std::string name = Core::TrimCopy(ToUtf8(id));
    // ICU's answer when it cannot tell the host zone.
    return name == "Etc/Unknown" ? std::string() : name;
}

std::string LocalTimeZoneId()
{
    std::string platform = PlatformLocalTimeZoneName();
    if (!platform.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString windowsId;
        icu::TimeZone::getWindowsID(icu::UnicodeString::fromUTF8(platform), windowsId, status);
        std::string mapped = U_SUCCESS(status) ? Core::TrimCopy(ToUtf8(windowsId)) : std::string();
        // The result may still be an IANA name when ICU has no mapping; EwsLocalTimeZoneId screens
        // it before it goes into a request.
        return mapped.empty() ? platform : mapped;
    }
    return "UTC";
}

namespace {

// Tests the shape only, without a list of known zones: "Tokyo Standard Time" and "UTC+01:00" pass,
// plain "UTC" does not.
bool LooksLikeWindowsZoneId(std::string_view AId)
{
    return Core::AsciiFindIgnoreCase(AId, "Standard Time") != std::string_view::npos || Core::AsciiStartsWithIgnoreCase(AId, "UTC+")
        || Core::AsciiStartsWithIgnoreCase(AId, "UTC-");
}

}

std::string EwsLocalTimeZoneId()
{
    std::string local = LocalTimeZoneId();
    std::string mapped;
    // The local name is usually a Windows identifier already, which the IANA tables do not hold;
    // it then passes through the shape test below.
    if (TryMapIanaTimeZone(local, mapped))
        return mapped;
    if (LooksLikeWindowsZoneId(local) || Core::AsciiEqualsIgnoreCase(local, "UTC"))
        return local;
    return {};
}

std::string NormalizeEwsTimeZoneId(std::string_view AId)
{
    std::string id = Core::TrimCopy(AId);
    if (id.empty())
        return {};
    std::string mapped;
    if (TryMapIanaTimeZone(id, mapped))
        return mapped;
    // Reached only for names that neither table knows. If the name is the host's own zone, the
    // local rules decide, and they may also give an empty text.
    std::string platform = PlatformLocalTimeZoneName();
    if (!platform.empty() && Core::AsciiEqualsIgnoreCase(id, platform))
        return EwsLocalTimeZoneId();
    if (LooksLikeWindowsZoneId(id))
        return id;
    return {};
}

std::string FormatEwsDateTime(Core::TDateTime AValue)
{
    // No zone conversion takes place and fractions are cut, not rounded: 14:30:05.900 ends in
    // "14:30:05". As the text names no zone, the value must already be in the zone the request
    // means.
    Core::TDateTimeParts p = AValue.Decode();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
    return text;
}

std::string ReceivedSinceRestriction(Core::TDateTime AValue)
{
    // A missing time gives no restriction at all, so the query is then not limited by date.
    if (AValue.MillisecondsSinceEpoch() <= 0)
        return {};
    return "<m:Restriction><t:IsGreaterThanOrEqualTo><t:FieldURI FieldURI=\"item:DateTimeReceived\" />"
           "<t:FieldURIOrConstant><t:Constant Value=\""
        + XmlEscape(AValue.ToIso8601()) + "\" /></t:FieldURIOrConstant></t:IsGreaterThanOrEqualTo></m:Restriction>";
}

}
