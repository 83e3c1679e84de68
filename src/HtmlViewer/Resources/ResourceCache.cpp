/*
 * Works out how long a fetched response may be reused and holds such responses in a memory cache
 * bounded by entries and bytes. UpdateCacheMetadata turns response headers into freshness fields
 * and a Vary signature on the record, and IsResourceFresh later reads those fields. The cache
 * itself looks at neither freshness nor the cacheable result, so both are the caller's to honour
 * around TryGet and Store. One mutex guards the entry map, the access-order index and the byte
 * total, which must change together.
 */
#include "HtmlViewer/Resources/ResourceCache.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace HtmlViewer {

using Velmora::Core::TDateTime;
namespace Core = Velmora::Core;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits a comma-separated list into trimmed items (empty ones included).
std::vector<std::string_view> SplitList(std::string_view AList)
{
    std::vector<std::string_view> items;
    size_t start = 0;
    // The test is <= so that the end of the text still yields an item: "a," gives "a" and an empty
    // one, and an empty list gives a single empty item. The items are views into AList and must
    // not outlive it.
    while (start <= AList.size()) {
        size_t comma = AList.find(',', start);
        if (comma == std::string_view::npos)
            comma = AList.size();
        items.push_back(Core::Trim(AList.substr(start, comma - start)));
        start = comma + 1;
    }
    return items;
}

// A code point above 0xFFFF needs a surrogate pair and counts as two units, anything else as one.
size_t Utf16Length(std::string_view AText)
{
    size_t units = 0;
    size_t offset = 0;
    char32_t codePoint = 0;
    while (Core::NextCodePoint(AText, offset, codePoint))
        units += codePoint > 0xFFFF ? 2 : 1;
    return units;
}

// A small cursor over the date text.
struct TDateScanner {
    // Each matcher consumes text from Pos and does not rewind when it fails, so a failed attempt
    // leaves the cursor somewhere in the middle. That is why every date format starts with a
    // scanner of its own.
    std::string_view Text;
    size_t Pos = 0;

    bool AtEnd() const { return Pos >= Text.size(); }
    bool Blanks(bool ARequired)
    {
        size_t start = Pos;
        while (!AtEnd() && IsBlank(Text[Pos]))
            ++Pos;
        return !ARequired || Pos > start;
    }
    bool Char(char c)
    {
        if (AtEnd() || Text[Pos] != c)
            return false;
        ++Pos;
        return true;
    }
    bool Letters(size_t AMin, size_t AMax, std::string_view* AOut = nullptr)
    {
        size_t start = Pos;
        while (!AtEnd() && Pos - start < AMax && ((Text[Pos] >= 'a' && Text[Pos] <= 'z') || (Text[Pos] >= 'A' && Text[Pos] <= 'Z')))
            ++Pos;
        if (Pos - start < AMin)
            return false;
        if (AOut)
            *AOut = Text.substr(start, Pos - start);
        return true;
    }
    bool Digits(size_t AMin, size_t AMax, int& AValue)
    {
        size_t start = Pos;
        AValue = 0;
        // Stops after AMax digits and leaves the rest for the next matcher: with a maximum of 2,
        // "123" reads 12 and the 3 then fails whatever is expected next.
        while (!AtEnd() && Pos - start < AMax && Text[Pos] >= '0' && Text[Pos] <= '9')
            AValue = AValue * 10 + (Text[Pos++] - '0');
        return Pos - start >= AMin;
    }
    bool Month(int& AMonth)
    {
        static constexpr const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
        std::string_view name;
        if (!Letters(3, 3, &name))
            return false;
        for (int i = 0; i < 12; ++i)
            if (Core::AsciiEqualsIgnoreCase(name, names[i])) {
                AMonth = i + 1;
                return true;
            }
        return false;
    }
    bool Time(int& AHour, int& AMinute, int& ASecond)
    {
        return Digits(2, 2, AHour) && Char(':') && Digits(2, 2, AMinute) && Char(':') && Digits(2, 2, ASecond);
    }
    bool Gmt()
    {
        std::string_view zone;
        return Letters(3, 3, &zone) && Core::AsciiEqualsIgnoreCase(zone, "GMT");
    }
};

bool EncodeDate(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, TDateTime& AValue)
{
    // The month is checked before DaysInMonth is asked about it. Hours, minutes and seconds need
    // no lower bound because Digits cannot produce a negative number. On failure AValue is left as
    // it was.
    if (AYear < 1 || AYear > 9999 || AMonth < 1 || AMonth > 12 || ADay < 1 || ADay > Core::DaysInMonth(AYear, AMonth)
        || AHour > 23 || AMinute > 59 || ASecond > 59)
        return false;
    AValue = TDateTime::Encode(AYear, AMonth, ADay, AHour, AMinute, ASecond);
    return true;
}

// Halves go to the even neighbour (the default rounding mode of std::nearbyint).
int64_t RoundSeconds(double ASeconds) { return static_cast<int64_t>(std::nearbyint(ASeconds)); }

double SecondsBetween(TDateTime ALater, TDateTime AEarlier)
{
    return static_cast<double>(ALater.MillisecondsSince(AEarlier)) / 1000.0;
}

}

std::string DefaultAcceptHeader(THtmlBrowserResourceKind AKind)
{
    switch (AKind) {
    case hbrkDocument:
        return "text/html,application/xhtml+xml,application/xml;q=0.9,text/plain;q=0.5,*/*;q=0.2";
    case hbrkStylesheet:
        return "text/css,*/*;q=0.3";
    case hbrkText:
        return "text/plain,text/css,text/html,application/xhtml+xml,application/javascript,application/json,*/*;q=0.3";
    case hbrkImage:
        return "image/png,image/jpeg,image/gif,image/bmp,image/apng,image/*;q=0.8,*/*;q=0.5";
    default:
        return "*/*";
    }
}

std::string THtmlBrowserResponseHeaders::Value(std::string_view AName) const
{
    // Searches from the back, so the last of several headers with one name wins. An absent header
    // and a blank one both come back empty.
    for (auto it = Headers.rbegin(); it != Headers.rend(); ++it)
        if (Core::AsciiEqualsIgnoreCase(it->first, AName))
            return Core::TrimCopy(it->second);
    return {};
}

std::vector<std::string> THtmlBrowserResponseHeaders::Values(std::string_view AName) const
{
    std::vector<std::string> values;
    for (const auto& [name, value] : Headers)
        if (Core::AsciiEqualsIgnoreCase(name, AName))
            values.push_back(value);
    return values;
}

// The URL keeps its letter case while Accept is lowercased, so Accept values differing only in
// case share an entry. The kind goes in as its enum number, which separates the same URL fetched
// for two purposes.
std::string BuildResourceCacheKey(std::string_view AUrl, THtmlBrowserResourceKind AKind, std::string_view AAccept)
{
    std::string key(Core::Trim(AUrl));
    key += "|kind=";
    key += std::to_string(static_cast<int>(AKind));
    const std::string_view accept = Core::Trim(AAccept);
    if (!accept.empty()) {
        key += "|accept=";
        key += Core::AsciiLowerCase(accept);
    }
    return key;
}

std::string BuildVaryRequestSignature(std::string_view AVary, std::string_view AAccept, std::string_view ACookie)
{
    std::string signature;
    for (std::string_view item : SplitList(AVary)) {
        if (item.empty())
            continue;
        const std::string name = Core::AsciiLowerCase(item);
        std::string_view value;
        if (name == "accept")
            value = AAccept;
        else if (name == "accept-language")
            value = BrowserAcceptLanguage;
        else if (name == "accept-encoding")
            value = BrowserAcceptEncoding;
        else if (name == "cookie")
            value = ACookie;
        else if (name == "user-agent")
            value = BrowserUserAgent;
        signature += std::to_string(Utf16Length(name)) + ":" + name + "=" + std::to_string(Utf16Length(value)) + ":";
        signature += value;
        signature += '\n';
    }
    return signature;
}

bool HasCacheDirective(std::string_view AList, std::string_view AName)
{
    for (std::string_view item : SplitList(AList)) {
        const size_t equals = item.find('=');
        // Drops an argument before comparing, so "max-age=60" is found under the name max-age.
        if (equals != std::string_view::npos)
            item = Core::Trim(item.substr(0, equals));
        if (!item.empty() && Core::AsciiEqualsIgnoreCase(item, AName))
            return true;
    }
    return false;
}

bool TryGetCacheDirectiveInt64(std::string_view AList, std::string_view AName, int64_t& AValue)
{
    AValue = 0;
    for (std::string_view item : SplitList(AList)) {
        const size_t equals = item.find('=');
        if (equals == std::string_view::npos || !Core::AsciiEqualsIgnoreCase(Core::Trim(item.substr(0, equals)), AName))
            continue;
        std::string_view value = Core::Trim(item.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        int64_t parsed = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        // The first directive of that name that has a '=' decides: text after the number, a
        // negative number or one too large for int64 ends the search with false, and AValue stays
        // 0.
        if (value.empty() || error != std::errc() || end != value.data() + value.size() || parsed < 0)
            return false;
        AValue = parsed;
        return true;
    }
    return false;
}

// Tries the three date forms in turn. Once a form matches, its result is final, even when the date
// does not exist, such as 31 Feb. The weekday is matched as letters only and not compared with the
// date. ANow matters only for two-digit years.
bool TryParseHttpDate(std::string_view AText, TDateTime& AValue, TDateTime ANow)
{
    AValue = TDateTime();
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
    {
        TDateScanner s {AText};
        s.Blanks(false);
        if (s.Letters(3, 3) && s.Char(',') && s.Blanks(false) && s.Digits(2, 2, day) && s.Blanks(true) && s.Month(month)
            && s.Blanks(true) && s.Digits(4, 4, year) && s.Blanks(true) && s.Time(hour, minute, second) && s.Blanks(true)
            && s.Gmt() && s.Blanks(false) && s.AtEnd())
            return EncodeDate(year, month, day, hour, minute, second, AValue);
    }
    // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
    {
        TDateScanner s {AText};
        s.Blanks(false);
        if (s.Letters(1, AText.size()) && s.Char(',') && s.Blanks(false) && s.Digits(2, 2, day) && s.Char('-') && s.Month(month)
            && s.Char('-') && s.Digits(2, 2, year) && s.Blanks(true) && s.Time(hour, minute, second) && s.Blanks(true) && s.Gmt()
            && s.Blanks(false) && s.AtEnd()) {
            const int currentYear = ANow.Decode().Year;
            // Places the two digits in the current century, then goes back one if that lies more
            // than 50 years ahead. In 2024, 94 becomes 2094, which is past 2074, so 1994; 30 stays
            // 2030.
            int fullYear = currentYear / 100 * 100 + year;
            if (fullYear > currentYear + 50)
                fullYear -= 100;
            return EncodeDate(fullYear, month, day, hour, minute, second, AValue);
        }
    }
    // asctime: Sun Nov  6 08:49:37 1994
    {
        TDateScanner s {AText};
        s.Blanks(false);
        // The day may have one digit, and the blanks before it match as one run, which covers the
        // padded "Nov  6".
        if (s.Letters(3, 3) && s.Blanks(true) && s.Month(month) && s.Blanks(true) && s.Digits(1, 2, day) && s.Blanks(true)
            && s.Time(hour, minute, second) && s.Blanks(true) && s.Digits(4, 4, year) && s.Blanks(false) && s.AtEnd())
            return EncodeDate(year, month, day, hour, minute, second, AValue);
    }
    return false;
}

bool IsResourceFresh(const THtmlBrowserBinaryResource& ARecord, TDateTime ANow)
{
    if (ARecord.IsLocal)
        return true;
    if (ARecord.MustRevalidate)
        return false;
    // Strictly later: a record whose lifetime came out as 0 is stale at once.
    return ARecord.FreshUntilUtc > ANow;
}

// Expects ARecord.StatusCode to be set already, since the Last-Modified estimate depends on it.
// Returns whether the response may be stored; the metadata is filled in either way.
bool UpdateCacheMetadata(THtmlBrowserBinaryResource& ARecord, const THtmlBrowserResponseHeaders& AResponse,
    THtmlBrowserMetadataMode AMode, std::string_view AAccept, std::string_view ACookie, TDateTime ANow)
{
    // In replace mode a header missing from the response clears the field; otherwise the stored
    // value survives, and the calculations below work on that merged state.
    const auto take = [&](std::string& AField, std::string_view AName) {
        std::string value = AResponse.Value(AName);
        if (AMode == hbmmReplace || !value.empty())
            AField = std::move(value);
    };
    take(ARecord.CacheControl, "Cache-Control");
    take(ARecord.ETag, "ETag");
    take(ARecord.ExpiresHeader, "Expires");
    take(ARecord.LastModified, "Last-Modified");
    take(ARecord.Vary, "Vary");
    take(ARecord.ContentDisposition, "Content-Disposition");

    std::string directives = ARecord.CacheControl;
    if (directives.empty() && AResponse.Value("Pragma") == "no-cache")
        directives = "no-cache";
    const bool cacheable = !HasCacheDirective(directives, "no-store") && ARecord.Vary.find('*') == std::string::npos;

    ARecord.StoredAtUtc = ANow;
    ARecord.FreshUntilUtc = TDateTime();
    // Starts from "revalidate"; only a branch below that finds a lifetime clears it.
    ARecord.MustRevalidate = true;
    ARecord.IsLocal = false;

    // Time the response already spent in other caches, subtracted from each lifetime below. A
    // missing, malformed or negative Age counts as 0.
    int64_t age = 0;
    {
        const std::string text = AResponse.Value("Age");
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), age);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || age < 0)
            age = 0;
    }

    // Sources of a lifetime in order of precedence: max-age, then Expires, then an estimate from
    // Last-Modified. A max-age that cannot be read falls through to the next.
    if (!HasCacheDirective(directives, "no-cache")) {
        int64_t maxAge = 0;
        TDateTime expires;
        TDateTime lastModified;
        if (TryGetCacheDirectiveInt64(directives, "max-age", maxAge)) {
            // max-age=600 with Age 100 leaves 500 seconds. Neither operand is negative, so the
            // subtraction cannot overflow.
            const int64_t lifetime = std::clamp<int64_t>(maxAge - age, 0, 315360000);
            ARecord.FreshUntilUtc = ANow.AddSeconds(lifetime);
            ARecord.MustRevalidate = false;
        } else if (TryParseHttpDate(ARecord.ExpiresHeader, expires, ANow)) {
            TDateTime date;
            if (TryParseHttpDate(AResponse.Value("Date"), date, ANow)) {
                // Expires and Date both come from the sender's clock, so their difference holds
                // even if the local clock is off. Expires 10 minutes after Date with Age 60 gives
                // 540 seconds from now.
                const int64_t lifetime = std::max<int64_t>(RoundSeconds(SecondsBetween(expires, date)) - age, 0);
                ARecord.FreshUntilUtc = ANow.AddSeconds(lifetime);
            } else {
                // With no Date to compare, Expires is taken as an absolute time and moved earlier
                // by the age.
                ARecord.FreshUntilUtc = expires.AddSeconds(-age);
            }
            ARecord.MustRevalidate = false;
        } else if (!HasCacheDirective(directives, "must-revalidate")
            && (ARecord.StatusCode == 200 || ARecord.StatusCode == 203 || ARecord.StatusCode == 206)
            && TryParseHttpDate(ARecord.LastModified, lastModified, ANow)) {
            TDateTime date;
            if (!TryParseHttpDate(AResponse.Value("Date"), date, ANow))
                date = ANow;
            // A tenth of the document's age when it was sent: last modified 10 days before Date
            // gives one day, less Age. A Last-Modified later than Date turns negative and is
            // clamped to 0.
            const int64_t lifetime
                = std::clamp<int64_t>(RoundSeconds(SecondsBetween(date, lastModified) / 10.0) - age, 0, 2147483647);
            ARecord.FreshUntilUtc = ANow.AddSeconds(lifetime);
            ARecord.MustRevalidate = false;
        }
    }

    // Must follow the header merge above, because it is built from the record's resulting Vary.
    ARecord.VaryRequestSignature = BuildVaryRequestSignature(ARecord.Vary, AAccept, ACookie);
    return cacheable;
}

// Negative limits become 0, and a limit of 0 keeps Store from storing anything.
THtmlBrowserResourceCache::THtmlBrowserResourceCache(int32_t AMaxEntries, int64_t AMaxBytes)
    : FMaxBytes(std::max<int64_t>(AMaxBytes, 0))
    , FMaxEntries(std::max<int32_t>(AMaxEntries, 0))
{
}

// The caller holds FLock and passes a valid iterator. The map entry goes last, since the size and
// access number are read from it.
void THtmlBrowserResourceCache::RemoveLocked(std::map<std::string, THtmlBrowserBinaryResource>::iterator AEntry)
{
    FByteCount -= static_cast<int64_t>(AEntry->second.Bytes.size());
    FByAccess.erase(AEntry->second.LastAccessSequence);
    FEntries.erase(AEntry);
}

bool THtmlBrowserResourceCache::TryGet(const std::string& AKey, THtmlBrowserBinaryResource& ARecord)
{
    std::lock_guard lock(FLock);
    auto entry = FEntries.find(AKey);
    if (entry == FEntries.end())
        return false;
    // A hit becomes the newest entry: its old place in the access index is removed before the new
    // number is assigned, or a stale index entry would remain. The caller gets a copy, and on a
    // miss ARecord is untouched.
    FByAccess.erase(entry->second.LastAccessSequence);
    entry->second.LastAccessSequence = ++FSequence;
    FByAccess.emplace(FSequence, AKey);
    ARecord = entry->second;
    return true;
}

void THtmlBrowserResourceCache::Store(const std::string& AKey, const THtmlBrowserBinaryResource& ARecord)
{
    std::lock_guard lock(FLock);
    // Replacing starts by dropping the old entry, so a new record too large to store still removes
    // the one it supersedes.
    if (auto existing = FEntries.find(AKey); existing != FEntries.end())
        RemoveLocked(existing);
    const auto size = static_cast<int64_t>(ARecord.Bytes.size());
    if (FMaxEntries == 0 || FMaxBytes == 0 || size > FMaxBytes)
        return;
    THtmlBrowserBinaryResource& stored = FEntries[AKey] = ARecord;
    // Overwrites whatever access number came with ARecord, so a record obtained from TryGet can be
    // stored again.
    stored.LastAccessSequence = ++FSequence;
    FByAccess.emplace(FSequence, AKey);
    FByteCount += size;
    // Evicts from the lowest access number up. With a cap of 100 bytes holding 60 and 30, adding
    // 40 makes 130; dropping the older 60 leaves 70. The new entry has the highest number and fits
    // alone, so the loop ends before reaching it.
    while (static_cast<int64_t>(FEntries.size()) > FMaxEntries || FByteCount > FMaxBytes)
        RemoveLocked(FEntries.find(FByAccess.begin()->second));
}

void THtmlBrowserResourceCache::Remove(const std::string& AKey)
{
    std::lock_guard lock(FLock);
    if (auto existing = FEntries.find(AKey); existing != FEntries.end())
        RemoveLocked(existing);
}

// FSequence keeps counting, so access numbers are not reused after a clear.
void THtmlBrowserResourceCache::Clear()
{
    std::lock_guard lock(FLock);
    FEntries.clear();
    FByAccess.clear();
    FByteCount = 0;
}

int32_t THtmlBrowserResourceCache::Count() const
{
    std::lock_guard lock(FLock);
    return static_cast<int32_t>(FEntries.size());
}

// Counts body bytes only, not keys or header fields.
int64_t THtmlBrowserResourceCache::ByteCount() const
{
    std::lock_guard lock(FLock);
    return FByteCount;
}

}
