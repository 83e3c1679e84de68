/*
 * Converts between UTC and local wall-clock time with ICU zones, maps zone names between the IANA
 * and Windows schemes, sorts messages into date groups and looks for remote references in HTML. A
 * zone is a handle to a shared constant TImpl: Find builds and caches it, Host goes through Find,
 * and the conversions without a zone argument use Host. A local time is an ordinary TDateTime
 * whose Unix milliseconds are shifted by the zone offset, so the type does not tell it from UTC
 * and callers must keep track. Zones, lists of names and compiled patterns live in function-local
 * statics shared by all threads.
 */
#include "Domain/TimeHelpers.h"

#include "Core/Utf8.h"

#include <unicode/basictz.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>
#include <unicode/vtzone.h>

// Must stand before the include: pcre2.h uses it to map the generic names such as pcre2_compile to
// the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace Velmora::Domain {

using Core::TDateTime;

namespace {

constexpr int64_t MillisecondsPerDay = TDateTime::MsPerDay;

std::string ToUtf8(const icu::UnicodeString& AText)
{
    // toUTF8String appends to its target, so the string has to start empty.
    std::string result;
    AText.toUTF8String(result);
    return result;
}

icu::UnicodeString FromUtf8(std::string_view AText)
{
    // The view need not be null-terminated, so its length is passed along. ICU turns malformed
    // UTF-8 into U+FFFD instead of failing.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(AText.data(), static_cast<int32_t>(AText.size())));
}

// ICU answers an unrecognised name with a placeholder zone that behaves like GMT, not with null.
// Without this test a misspelt name would pass as a zone with offset zero.
bool IsUnknownZone(const icu::TimeZone& AZone)
{
    icu::UnicodeString id;
    AZone.getID(id);
    return id.isEmpty() || id == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID);
}

}

struct TTimeZone::TImpl {
    std::string Id;
    // When this is false, Zone must be set: the offset methods test only this flag before they
    // dereference the pointer.
    bool Utc = false;
    // Null for UTC, which needs no rules.
    std::unique_ptr<icu::BasicTimeZone> Zone;
};

TTimeZone::TTimeZone(std::shared_ptr<const TImpl> AImpl)
    : FImpl(std::move(AImpl))
{
}

namespace {

std::shared_ptr<const TTimeZone::TImpl> MakeUtcImpl()
{
    auto impl = std::make_shared<TTimeZone::TImpl>();
    impl->Id = "Etc/UTC";
    impl->Utc = true;
    return impl;
}

}

TTimeZone TTimeZone::Utc()
{
    static const std::shared_ptr<const TImpl> utc = MakeUtcImpl();
    return TTimeZone(utc);
}

std::optional<TTimeZone> TTimeZone::Find(std::string_view AName)
{
    // The trimmed name is the cache key with its case kept, so "UTC" and "utc" are two entries
    // that share one TImpl.
    const std::string name(Core::Trim(AName));
    if (name.empty())
        return std::nullopt;

    // Zones are built once per name; ICU's zones are safe for concurrent const use.
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const TImpl>, std::less<>> cache;
    {
        // The lock covers only the lookup and is released before ICU builds a zone, so a slow
        // build does not hold up other threads. Two threads may then build the same zone at once.
        std::lock_guard guard(lock);
        if (const auto found = cache.find(name); found != cache.end()) {
            // A null entry records a name that failed before, which saves asking ICU again.
            if (!found->second)
                return std::nullopt;
            return TTimeZone(found->second);
        }
    }

    std::shared_ptr<const TImpl> impl;
    if (Core::AsciiEqualsIgnoreCase(name, "UTC") || Core::AsciiEqualsIgnoreCase(name, "Etc/UTC")) {
        impl = Utc().FImpl;
    } else {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString ianaId;
        // Tries the name as a Windows id first, with "001" (world) choosing the default territory:
        // "W. Europe Standard Time" gives "Europe/Berlin". An IANA name yields an empty result
        // here and is then used as it stands.
        icu::TimeZone::getIDForWindowsID(FromUtf8(name), "001", ianaId, status);
        if (U_FAILURE(status) || ianaId.isEmpty())
            ianaId = FromUtf8(name);
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(ianaId));
        // The rules and transitions used later belong to BasicTimeZone, so a zone of another kind
        // counts as not found.
        auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
        if (basic != nullptr && !IsUnknownZone(*basic)) {
            auto built = std::make_shared<TImpl>();
            built->Id = ToUtf8(ianaId);
            // Both pointers own the same object until the release on the next line. Nothing
            // between the two can throw, so it is deleted exactly once.
            built->Zone.reset(basic);
            zone.release();
            impl = std::move(built);
        }
    }

    std::lock_guard guard(lock);
    // Stores failures as well. If another thread has added the name meanwhile, emplace keeps that
    // entry, and this call returns its own equivalent zone.
    cache.emplace(name, impl);
    if (!impl)
        return std::nullopt;
    return TTimeZone(impl);
}

TTimeZone TTimeZone::Host()
{
    // Detected once per process, so a later change of the system's time zone is not noticed until
    // restart. UTC stands in when detection or Find fails.
    static const TTimeZone host = [] {
        std::unique_ptr<icu::TimeZone> detected(icu::TimeZone::detectHostTimeZone());
        if (detected && !IsUnknownZone(*detected)) {
            icu::UnicodeString id;
            detected->getID(id);
            if (auto zone = Find(ToUtf8(id)))
                return *zone;
        }
        return Utc();
    }();
    return host;
}

const std::string& TTimeZone::Id() const { return FImpl->Id; }

bool TTimeZone::IsUtc() const { return FImpl->Utc; }

int64_t TTimeZone::UtcOffsetMilliseconds(TDateTime AUtc) const
{
    if (FImpl->Utc)
        return 0;
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says that the time given is UTC, not local. The total offset is raw plus dst:
    // Berlin in summer gives 3,600,000 + 3,600,000 = 7,200,000.
    FImpl->Zone->getOffset(static_cast<UDate>(AUtc.UnixMilliseconds()), false, raw, dst, status);
    return U_SUCCESS(status) ? static_cast<int64_t>(raw) + dst : 0;
}

// Gives the offset at an instant together with the half-open span, start included and end
// excluded, between the neighbouring transitions. The numeric limits remain where the zone has no
// transition on that side, and on both sides for UTC.
TTimeZone::TOffsetSpan TTimeZone::OffsetSpan(TDateTime AUtc) const
{
    TOffsetSpan span;
    span.OffsetMilliseconds = UtcOffsetMilliseconds(AUtc);
    span.FromUnixMilliseconds = std::numeric_limits<int64_t>::min();
    span.UntilUnixMilliseconds = std::numeric_limits<int64_t>::max();
    if (FImpl->Utc)
        return span;
    const auto at = static_cast<UDate>(AUtc.UnixMilliseconds());
    icu::TimeZoneTransition transition;
    if (FImpl->Zone->getPreviousTransition(at, true, transition))
        span.FromUnixMilliseconds = static_cast<int64_t>(transition.getTime());
    if (FImpl->Zone->getNextTransition(at, false, transition))
        span.UntilUnixMilliseconds = static_cast<int64_t>(transition.getTime());
    return span;
}

TDateTime TTimeZone::UtcToLocal(TDateTime AUtc) const
{
    if (AUtc.IsNone() || FImpl->Utc)
        return AUtc;
    return AUtc.AddMilliseconds(UtcOffsetMilliseconds(AUtc));
}

TDateTime TTimeZone::LocalToUtc(TDateTime ALocal, TLocalTimeResolution AResolution) const
{
    if (ALocal.IsNone() || FImpl->Utc)
        return ALocal;
    // The local reading is passed as if it were a UTC instant; ICU works out the real offset from
    // it.
    const auto local = static_cast<UDate>(ALocal.UnixMilliseconds());
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // Both modes read a skipped time with the offset before the gap; the check below
    // tells a skipped time apart for the mode that refuses it.
    FImpl->Zone->getOffsetFromLocal(local, UCAL_TZ_LOCAL_FORMER,
        AResolution == ltrRfc5545 ? UCAL_TZ_LOCAL_FORMER : UCAL_TZ_LOCAL_STANDARD_LATTER, raw, dst, status);
    if (U_FAILURE(status))
        return ALocal;
    // Repeated times depend on the mode. Berlin, 2024-10-27 02:30 occurs twice: ltrRfc5545 takes
    // the first, at +2 h, giving 00:30 UTC; ltrRejectSkipped takes standard time, at +1 h, giving
    // 01:30 UTC.
    const TDateTime utc = ALocal.AddMilliseconds(-(static_cast<int64_t>(raw) + dst));
    // A skipped time does not survive the round trip. Berlin, 2024-03-31 02:30 becomes 01:30 UTC
    // with the offset before the gap, which reads back as 03:30 and so throws. A repeated time
    // reads back unchanged in either reading.
    if (AResolution == ltrRejectSkipped && UtcToLocal(utc) != ALocal)
        throw EInvalidLocalTime(Core::FormatMessage("The local time %s does not exist in the time zone %s.",
            { ALocal.ToIso8601().substr(0, 23), FImpl->Id }));
    return utc;
}

TDateTime UtcToLocalTime(TDateTime AUtc)
{
    return TTimeZone::Host().UtcToLocal(AUtc);
}

TDateTime LocalTimeToUtc(TDateTime ALocal)
{
    return TTimeZone::Host().LocalToUtc(ALocal, ltrRejectSkipped);
}

std::string WindowsTimeZoneId(const TTimeZone& AZone)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString windowsId;
    // ICU leaves the result empty, without an error, for a zone that has no Windows equivalent;
    // the IANA id is then returned in its place.
    icu::TimeZone::getWindowsID(FromUtf8(AZone.Id()), windowsId, status);
    std::string result = U_SUCCESS(status) ? std::string(Core::Trim(ToUtf8(windowsId))) : std::string();
    if (result.empty())
        result = Core::Trim(AZone.Id());
    return result.empty() ? std::string("UTC") : result;
}

std::string VTimeZoneText(const TTimeZone& AZone, Core::TDateTime AUtc)
{
    if (AZone.IsUtc())
        return {};
    std::unique_ptr<icu::VTimeZone> zone(icu::VTimeZone::createVTimeZoneByID(FromUtf8(AZone.Id())));
    if (!zone)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    // writeSimple writes only rules that fit the time around AUtc, not the zone's whole history,
    // so the text should be made for a date near its use.
    zone->writeSimple(static_cast<UDate>(AUtc.UnixMilliseconds()), text, status);
    if (U_FAILURE(status))
        return {};
    // ICU adds its own X-TZINFO line naming its data version and TZNAME placeholders
    // ("(STD)"); both are optional, and the rules say all there is.
    std::string result;
    const std::string written = ToUtf8(text);
    size_t start = 0;
    while (start < written.size()) {
        size_t end = written.find('\n', start);
        // The end lies just past the line feed, or at the end of the text for a last line without
        // one, so start always advances and the loop ends.
        end = end == std::string::npos ? written.size() : end + 1;
        std::string_view line(written.data() + start, end - start);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (!line.empty() && !Core::AsciiStartsWithIgnoreCase(line, "X-TZINFO")
            && !Core::AsciiStartsWithIgnoreCase(line, "TZNAME"))
            result.append(line).append("\r\n");
        start = end;
    }
    return result;
}

std::vector<std::string> WindowsTimeZonesWithStandardOffset(int64_t AOffsetMilliseconds)
{
    std::vector<std::string> result;
    // Also keeps the cast to int32_t below lossless, as a day is 86,400,000 ms.
    if (AOffsetMilliseconds < -24 * 3600000LL || AOffsetMilliseconds > 24 * 3600000LL)
        return result;
    // ICU's enumeration by offset looks at every zone it knows: the lists are kept, for
    // a bounded number of offsets (texts can name any offset to the second).
    static std::mutex lock;
    static std::map<int64_t, std::vector<std::string>> cache;
    {
        std::lock_guard guard(lock);
        if (const auto found = cache.find(AOffsetMilliseconds); found != cache.end())
            return found->second;
    }
    std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createEnumeration(static_cast<int32_t>(AOffsetMilliseconds)));
    if (!ids)
        return result;
    UErrorCode status = U_ZERO_ERROR;
    for (const icu::UnicodeString* id = ids->snext(status); id && U_SUCCESS(status); id = ids->snext(status)) {
        UErrorCode windowsStatus = U_ZERO_ERROR;
        icu::UnicodeString windowsId;
        icu::TimeZone::getWindowsID(*id, windowsId, windowsStatus);
        if (U_FAILURE(windowsStatus) || windowsId.isEmpty())
            continue;
        std::string name = ToUtf8(windowsId);
        // Many IANA zones share one Windows id, so each name is kept once, in the order ICU first
        // yields it.
        if (std::find(result.begin(), result.end(), name) == result.end())
            result.push_back(std::move(name));
    }
    std::lock_guard guard(lock);
    // Once 128 offsets are stored, further ones are still answered but worked out anew on each
    // call.
    if (cache.size() < 128)
        cache.emplace(AOffsetMilliseconds, result);
    return result;
}

std::string LocalTimeZoneId()
{
    static const std::string id = WindowsTimeZoneId(TTimeZone::Host());
    return id;
}

// ---- Date group captions ---------------------------------------------------------------

namespace {

// Days since 1970-01-01 of a date-time's calendar day.
int64_t DayNumber(TDateTime AValue)
{
    const int64_t ms = AValue.UnixMilliseconds();
    // Rounds down for times before 1970, where plain division would round towards zero: -1 ms
    // gives -(86,400,000 / 86,400,000) = -1, the day before the epoch, not day 0.
    return ms >= 0 ? ms / MillisecondsPerDay : -((-ms + MillisecondsPerDay - 1) / MillisecondsPerDay);
}

// 1 Monday .. 7 Sunday; 1970-01-01 was a Thursday.
int IsoWeekdayOf(int64_t ADay)
{
    // The added 7 keeps the remainder non-negative for days before 1970. Day 0 gives (0 + 7 + 3) %
    // 7 + 1 = 4, a Thursday; day -4 gives 7, a Sunday.
    return static_cast<int>(((ADay % 7) + 7 + 3) % 7) + 1;
}

// An empty locale means ICU's default. The index turns ISO 7 (Sunday) into 1 and ISO 1 (Monday)
// into 2; element 0 of ICU's array is unused. The result is empty when ICU has no symbols.
std::string LongWeekdayName(int AIsoWeekday, std::string_view ALocale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = ALocale.empty() ? icu::Locale::getDefault() : icu::Locale(std::string(ALocale).c_str());
    icu::DateFormatSymbols symbols(locale, status);
    if (U_FAILURE(status))
        return {};
    int32_t count = 0;
    const icu::UnicodeString* names
        = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    // ICU numbers the days 1 Sunday .. 7 Saturday.
    const int index = AIsoWeekday % 7 + 1;
    return names != nullptr && index < count ? ToUtf8(names[index]) : std::string();
}

}

std::string MessageDateGroupCaption(TDateTime AMessageUtc, TDateTime AReferenceDay, const TTimeZone& AZone,
    std::string_view ALocale)
{
    if (AMessageUtc.IsNone())
        return "Ohne Datum";
    const int64_t day = DayNumber(AZone.UtcToLocal(AMessageUtc));
    // AReferenceDay is taken as already local and is not converted; only the message time and the
    // current time go through the zone.
    const int64_t today = DayNumber(AReferenceDay.IsNone() ? AZone.UtcToLocal(TDateTime::Now()) : AReferenceDay);
    if (day == today)
        return "Heute";
    if (day == today - 1)
        return "Gestern";
    // The Monday of the current week. The tests run from newest to oldest and the first hit wins.
    // With today Wednesday 2024-05-15 it is 13 May: the 13th gets its weekday name, 6 to 12 May
    // "Letzte Woche", 29 April to 5 May "Vor zwei Wochen".
    const int64_t weekStart = today - (IsoWeekdayOf(today) - 1);
    if (day >= weekStart)
        return LongWeekdayName(IsoWeekdayOf(day), ALocale);
    if (day >= weekStart - 7)
        return "Letzte Woche";
    if (day >= weekStart - 14)
        return "Vor zwei Wochen";
    if (day >= weekStart - 21)
        return "Vor drei Wochen";

    int year = 0, month = 0, dayOfMonth = 0;
    Core::CivilFromDays(day, year, month, dayOfMonth);
    int todayYear = 0, todayMonth = 0, todayDay = 0;
    Core::CivilFromDays(today, todayYear, todayMonth, todayDay);
    // Reached only for days more than three weeks before this week's Monday, so it applies late in
    // a month: on Friday 2024-05-31 that limit is 6 May, which leaves 1 to 5 May.
    if (year == todayYear && month == todayMonth)
        return "Früher in diesem Monat";
    // In January the previous month is December of the year before.
    const int previousYear = todayMonth == 1 ? todayYear - 1 : todayYear;
    const int previousMonth = todayMonth == 1 ? 12 : todayMonth - 1;
    if (year == previousYear && month == previousMonth)
        return "Letzter Monat";
    return "Älter";
}

std::string MessageDateGroupCaption(TDateTime AMessageUtc, TDateTime AReferenceDay)
{
    return MessageDateGroupCaption(AMessageUtc, AReferenceDay, TTimeZone::Host(), {});
}

// ---- Remote content ----------------------------------------------------------------------

namespace {

// The three tests, compiled once in byte mode (the patterns are ASCII, so any bytes are
// accepted as they are) and shared by all threads.
class TRemoteContentPatterns {
public:
    TRemoteContentPatterns()
    {
        // The first pattern wants the remote URL at the start of an attribute value, the second
        // accepts it anywhere in a srcset list, whose first candidate may be local, and the third
        // finds CSS url(). In each the scheme is optional, so "//" alone counts, while a "cid:"
        // image source does not.
        static constexpr const char* Patterns[] = {
            R"((?is)<(?:img|source|body|table|td|th|video)\b[^>]*\b(?:src|data-src|data-lazy-src|data-actualsrc|data-original|data-orig-src|data-image|data-fallback-src|data-src-retina|poster|background|data-background)\s*=\s*(?:"\s*|'\s*|)\s*(?:https?:)?//)",
            R"((?is)<(?:img|source|link)\b[^>]*\b(?:srcset|data-srcset|imagesrcset)\s*=\s*(?:"[^"]*(?:https?:)?//|'[^']*(?:https?:)?//|[^\s>]*(?:https?:)?//))",
            R"((?is)\burl\s*\(\s*["']?\s*(?:https?:)?//)",
        };
        for (const char* pattern : Patterns) {
            int error = 0;
            PCRE2_SIZE offset = 0;
            pcre2_code* code
                = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset, nullptr);
            // The result can be ignored: without JIT code pcre2_match falls back to the
            // interpreter.
            if (code != nullptr)
                pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
            // A pattern that failed to compile is kept as null on purpose, because AnyMatches
            // reads null as a match.
            FCodes.push_back(code);
        }
        FContext = pcre2_match_context_create(nullptr);
        // Bounds for hostile markup: an unclosed tag of a megabyte makes the first two
        // patterns backtrack over it from every tag start.
        pcre2_set_match_limit(FContext, 5'000'000);
        // The depth and heap limits act on the interpreter only, while the match limit also holds
        // for JIT code. The heap limit is in kibibytes, so about 20 MB.
        pcre2_set_depth_limit(FContext, 10'000);
        pcre2_set_heap_limit(FContext, 20'000);
    }
    ~TRemoteContentPatterns()
    {
        for (pcre2_code* code : FCodes)
            pcre2_code_free(code);
        pcre2_match_context_free(FContext);
    }
    // The class owns raw PCRE2 handles, and a copy would free them a second time.
    TRemoteContentPatterns(const TRemoteContentPatterns&) = delete;
    TRemoteContentPatterns& operator=(const TRemoteContentPatterns&) = delete;

    // Errs towards true: whatever cannot be checked to the end is reported as remote content, so
    // false means that every pattern ran through and found nothing.
    bool AnyMatches(std::string_view AText) const
    {
        for (pcre2_code* code : FCodes) {
            if (code == nullptr)
                return true;
            // Match data is written during matching, so each call makes its own; the compiled
            // codes and the context are only read and can be shared between threads.
            std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> match(
                pcre2_match_data_create_from_pattern(code, nullptr), &pcre2_match_data_free);
            const int result = pcre2_match(
                code, reinterpret_cast<PCRE2_SPTR>(AText.data()), AText.size(), 0, 0, match.get(), FContext);
            // A match, and also any failure other than "no match" (a limit reached).
            if (result != PCRE2_ERROR_NOMATCH)
                return true;
        }
        return false;
    }

private:
    std::vector<pcre2_code*> FCodes;
    pcre2_match_context* FContext = nullptr;
};

}

bool ContainsRemoteContent(std::string_view AHtml)
{
    const std::string_view text = Core::Trim(AHtml);
    if (text.empty())
        return false;
    // Compiled on the first call with non-blank text; C++ makes this initialisation thread-safe.
    static const TRemoteContentPatterns patterns;
    return patterns.AnyMatches(text);
}

}
