#pragma once

// Time and presentation helpers: conversions between UTC and local time (time-zone
// rules from ICU's copy of the IANA database), the Windows time-zone name of the
// machine (sent to Exchange and used by the recurrence editor), the captions under which
// the message list groups its rows by date, and the test whether an HTML body refers to
// remote resources.
//
// A "local" date-time is a TDateTime whose fields are the wall-clock time of a zone, on
// the same day count as UTC values (no zone attached). 0 stays 0 in every conversion.
//
// Everything here is pure apart from reading the machine's zone (once, then kept) and
// the clock.

#include "Core/DateTime.h"
#include "Core/Exceptions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Domain {

// A local time that the zone skips when daylight saving time begins.
class EInvalidLocalTime : public Core::EArgumentOutOfRangeException {
public:
    using Core::EArgumentOutOfRangeException::EArgumentOutOfRangeException;
};

// How a wall-clock time that a zone skips or repeats is read.
enum TLocalTimeResolution : uint8_t {
    // A skipped time raises EInvalidLocalTime; a repeated time is read as standard
    // time (the later instant).
    ltrRejectSkipped,
    // RFC 5545 §3.3.5: a skipped time is read with the offset in force before the gap
    // (02:30 on the spring-forward day in Berlin is 03:30 summer time); a repeated time
    // means its first occurrence (the earlier instant).
    ltrRfc5545,
};

// One time zone. Cheap to copy; safe to use from several threads.
class TTimeZone {
public:
    // The zone named by an IANA id ("Europe/Berlin") or a Windows name ("W. Europe
    // Standard Time", mapped through CLDR's table for the world territory); "UTC" and
    // "Etc/UTC" are UTC. Surrounding blanks are ignored. No value for an empty or
    // unknown name.
    static std::optional<TTimeZone> Find(std::string_view AName);
    static TTimeZone Utc();
    // The machine's zone (TZ, else /etc/localtime), read on first use; UTC when the
    // machine names none that ICU knows.
    static TTimeZone Host();

    // The IANA id ("Etc/UTC" for UTC).
    const std::string& Id() const;
    bool IsUtc() const;

    // Milliseconds to add to a UTC time to get the zone's wall-clock time at that moment.
    int64_t UtcOffsetMilliseconds(Core::TDateTime AUtc) const;
    Core::TDateTime UtcToLocal(Core::TDateTime AUtc) const;
    Core::TDateTime LocalToUtc(Core::TDateTime ALocal, TLocalTimeResolution AResolution = ltrRejectSkipped) const;

    // The offset in force at a UTC time and the UTC span between the zone's transitions
    // around it, in Unix milliseconds (the span is [From, Until); INT64_MIN and INT64_MAX
    // where the zone has no transition before or after).
    struct TOffsetSpan {
        int64_t OffsetMilliseconds = 0;
        int64_t FromUnixMilliseconds = 0;
        int64_t UntilUnixMilliseconds = 0;
    };
    TOffsetSpan OffsetSpan(Core::TDateTime AUtc) const;

    // The zone's rules; defined where ICU is included.
    struct TImpl;

private:
    explicit TTimeZone(std::shared_ptr<const TImpl> AImpl);
    std::shared_ptr<const TImpl> FImpl;
};

// The machine's local time of a UTC time; 0 stays 0.
Core::TDateTime UtcToLocalTime(Core::TDateTime AUtc);
// The UTC time of a local time of the machine; 0 stays 0. A skipped local time raises
// EInvalidLocalTime; a repeated one is read as standard time.
Core::TDateTime LocalTimeToUtc(Core::TDateTime ALocal);

// The Windows name of the machine's zone ("W. Europe Standard Time"), else its IANA id,
// else "UTC". Never fails.
std::string LocalTimeZoneId();
// The Windows name of a zone, else its IANA id.
std::string WindowsTimeZoneId(const TTimeZone& AZone);
// The VTIMEZONE component of a zone (RFC 5545 §3.6.5) with the rules in force at AUtc,
// lines ended by CR LF, its TZID the zone's IANA id; empty for UTC.
std::string VTimeZoneText(const TTimeZone& AZone, Core::TDateTime AUtc);
// The Windows names of the zones whose standard offset is this one today, each once, in
// the order of ICU's zone list (a few dozen at most).
std::vector<std::string> WindowsTimeZonesWithStandardOffset(int64_t AOffsetMilliseconds);

// The German caption of the message list's date group of a message: "Ohne Datum",
// "Heute", "Gestern", a weekday name of the current week, "Letzte Woche", "Vor zwei
// Wochen", "Vor drei Wochen", "Früher in diesem Monat", "Letzter Monat", "Älter".
// AReferenceDay is a local date (0 for today). Weekday names are the long names of
// the user's locale.
std::string MessageDateGroupCaption(Core::TDateTime AMessageUtc, Core::TDateTime AReferenceDay);
// The same in a given zone, with weekday names of an ICU locale ("de_DE").
std::string MessageDateGroupCaption(Core::TDateTime AMessageUtc, Core::TDateTime AReferenceDay, const TTimeZone& AZone,
    std::string_view ALocale);

// True when the HTML refers to a resource on http, https or a protocol-relative address
// through an image-like element's source, a source set or a CSS url(). A body so
// hostile that matching gives up counts as remote, so nothing loads without asking.
bool ContainsRemoteContent(std::string_view AHtml);

}
