/*
 * Tests how response headers turn into cache metadata, how keys, dates and directives are read or
 * written, and how the in-memory cache evicts. UpdateCacheMetadata fills a record from the headers
 * and returns whether it may be stored; IsResourceFresh then judges that record against a given
 * time. The time is passed in as the fixed Now, so no result depends on the machine's clock. The
 * cache map is tested apart from this, with records that have nothing but a size.
 */
#include "HtmlViewer/Resources/ResourceCache.h"

#include <gtest/gtest.h>

#include <optional>

using namespace HtmlViewer;
using Velmora::Core::TDateTime;

namespace {

// The header dates in the table are written around this moment, so changing it shifts the
// lifetimes expected from an Expires without a Date.
const TDateTime Now = TDateTime::Encode(2026, 3, 10, 12, 0, 0);

THtmlBrowserResponseHeaders Response(int32_t AStatus, std::vector<std::pair<std::string, std::string>> AHeaders)
{
    return {AStatus, std::move(AHeaders)};
}

// Cacheable and Lifetime are independent: the no-store and "Vary: *" rows expect a refusal to
// store and still a lifetime of 60 seconds in the record.
struct TFreshnessCase {
    const char* Name;
    int32_t Status;
    std::vector<std::pair<std::string, std::string>> Headers;
    bool Cacheable;
    // Seconds from Now the entry stays fresh; nullopt: no lifetime (revalidated at every use).
    std::optional<int64_t> Lifetime;
};

class CacheFreshness : public ::testing::TestWithParam<TFreshnessCase> {};

TEST_P(CacheFreshness, LifetimeFromHeaders)
{
    const TFreshnessCase& c = GetParam();
    THtmlBrowserBinaryResource record;
    record.StatusCode = c.Status;
    EXPECT_EQ(UpdateCacheMetadata(record, Response(c.Status, c.Headers), hbmmReplace, "*/*", "", Now), c.Cacheable);
    if (c.Lifetime) {
        EXPECT_FALSE(record.MustRevalidate);
        // A lifetime of 0 ends at Now itself. Such a record is stale at once, but MustRevalidate
        // stays false, unlike in a record with no lifetime at all.
        EXPECT_EQ(record.FreshUntilUtc.MillisecondsSince(Now), *c.Lifetime * 1000);
    } else {
        EXPECT_TRUE(record.MustRevalidate);
        EXPECT_FALSE(IsResourceFresh(record, Now));
    }
}

// Age is taken off the lifetime, which stops at zero: 60 - 120 gives 0, and an Expires one hour
// ahead with Age 600 gives 3600 - 600 = 3000. The cap is 3650 days of 86400 seconds, 315360000.
// The row names become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CacheFreshness,
    ::testing::Values(
        TFreshnessCase {"MaxAgeZeroIsStoredButStale", 200, {{"Cache-Control", "max-age=0"}}, true, 0},
        TFreshnessCase {"QuotedMaxAge", 200, {{"Cache-Control", "max-age=\"60\""}}, true, 60},
        // The first max-age decides: a bad one falls through to Expires, ignoring the later one.
        TFreshnessCase {"BadFirstMaxAgeFallsThrough", 200,
            {{"Cache-Control", "max-age=abc, max-age=60"}, {"Date", "Tue, 10 Mar 2026 12:00:00 GMT"},
                {"Expires", "Tue, 10 Mar 2026 12:10:00 GMT"}},
            true, 600},
        TFreshnessCase {"AgeBeyondMaxAge", 200, {{"Cache-Control", "max-age=60"}, {"Age", "120"}}, true, 0},
        TFreshnessCase {"MaxAgeCappedAtTenYears", 200, {{"Cache-Control", "max-age=99999999999"}}, true, 315360000},
        TFreshnessCase {"NoStore", 200, {{"Cache-Control", "no-store, max-age=60"}}, false, 60},
        TFreshnessCase {"VaryStar", 200, {{"Vary", "*"}, {"Cache-Control", "max-age=60"}}, false, 60},
        TFreshnessCase {"NoCacheBeatsMaxAge", 200, {{"Cache-Control", "no-cache, max-age=60"}}, true, std::nullopt},
        TFreshnessCase {"NoCacheWithFieldName", 200, {{"Cache-Control", "no-cache=Set-Cookie, max-age=60"}}, true, std::nullopt},
        TFreshnessCase {"PragmaWithoutCacheControl", 200,
            {{"Pragma", "no-cache"}, {"Last-Modified", "Tue, 10 Feb 2026 12:00:00 GMT"}}, true, std::nullopt},
        // Expires - Date, whatever the local clock says about Expires.
        TFreshnessCase {"ExpiresRelativeToDate", 200,
            {{"Date", "Sun, 01 Jan 2017 10:00:00 GMT"}, {"Expires", "Sun, 01 Jan 2017 11:00:00 GMT"}}, true, 3600},
        TFreshnessCase {"ExpiresWithoutDateMinusAge", 200, {{"Expires", "Tue, 10 Mar 2026 13:00:00 GMT"}, {"Age", "600"}},
            true, 3000},
        // Ten days between Last-Modified and Date: a tenth is one day.
        TFreshnessCase {"LastModifiedHeuristic", 200,
            {{"Date", "Tue, 10 Mar 2026 12:00:00 GMT"}, {"Last-Modified", "Sat, 28 Feb 2026 12:00:00 GMT"}}, true, 86400},
        TFreshnessCase {"HeuristicNotWithMustRevalidate", 200,
            {{"Cache-Control", "must-revalidate"}, {"Date", "Tue, 10 Mar 2026 12:00:00 GMT"},
                {"Last-Modified", "Sat, 28 Feb 2026 12:00:00 GMT"}},
            true, std::nullopt},
        TFreshnessCase {"HeuristicNotFor201", 201,
            {{"Date", "Tue, 10 Mar 2026 12:00:00 GMT"}, {"Last-Modified", "Sat, 28 Feb 2026 12:00:00 GMT"}}, true,
            std::nullopt},
        TFreshnessCase {"NothingKnown", 200, {}, true, std::nullopt}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(CacheMetadata, MergeKeepsFieldsTheAnswerLacksAndTheOriginalStatus)
{
    THtmlBrowserBinaryResource record;
    record.StatusCode = 200;
    // The record starts stale with max-age=0, so its freshness after the merge can only come from
    // the 304.
    UpdateCacheMetadata(record,
        Response(200, {{"ETag", "\"v1\""}, {"Last-Modified", "Sat, 28 Feb 2026 12:00:00 GMT"}, {"Cache-Control", "max-age=0"}}),
        hbmmReplace, "*/*", "", Now);
    // The 304 repeats only the validator and a new lifetime.
    UpdateCacheMetadata(record, Response(304, {{"Cache-Control", "max-age=30"}}), hbmmMerge, "*/*", "", Now);
    EXPECT_EQ(record.ETag, "\"v1\"");
    EXPECT_EQ(record.LastModified, "Sat, 28 Feb 2026 12:00:00 GMT");
    EXPECT_EQ(record.CacheControl, "max-age=30");
    // The merge leaves the status at 200, since the record still describes the full answer whose
    // body it belongs to, not the 304.
    EXPECT_EQ(record.StatusCode, 200);
    EXPECT_TRUE(IsResourceFresh(record, Now.AddSeconds(29)));
    EXPECT_FALSE(IsResourceFresh(record, Now.AddSeconds(30))); // equal is stale
    // Replace mode empties what the new answer lacks.
    UpdateCacheMetadata(record, Response(200, {}), hbmmReplace, "*/*", "", Now);
    EXPECT_EQ(record.ETag, "");
}

TEST(CacheMetadata, VarySignatureNamesTheRequestValues)
{
    // Each name and value is preceded by its length, so a value with "=" in it, like a=1, cannot
    // be confused with the separators. Names are trimmed and lower-cased, empty list items are
    // dropped, Accept-Encoding is written as "identity", and a header without a known value gets
    // length 0.
    EXPECT_EQ(BuildVaryRequestSignature(" Accept-Encoding, , COOKIE ,X-Other", "*/*", "a=1"),
        "15:accept-encoding=8:identity\n6:cookie=3:a=1\n7:x-other=0:\n");
    EXPECT_EQ(BuildVaryRequestSignature("", "*/*", "a=1"), "");
    // Lengths count UTF-16 units: "ä" is one unit, "😀" two.
    EXPECT_EQ(BuildVaryRequestSignature("cookie", "", "ä😀"), "6:cookie=3:ä😀\n");
}

TEST(CacheMetadata, CacheKeyKeepsUrlCaseAndFoldsAccept)
{
    // Outer spaces are trimmed from both strings, but only the Accept value is lower-cased,
    // because URL paths can differ by case alone.
    EXPECT_EQ(BuildResourceCacheKey("  http://A.test/X.png ", hbrkImage, " Image/PNG "), "http://A.test/X.png|kind=3|accept=image/png");
    // An empty Accept leaves its part out of the key altogether.
    EXPECT_EQ(BuildResourceCacheKey("http://a.test/", hbrkDocument, ""), "http://a.test/|kind=0");
}

struct TDateCase {
    const char* Text;
    std::optional<TDateTime> Expected;
};

TEST(HttpDate, ThreeFormsAndTheirLimits)
{
    const TDateTime date = TDateTime::Encode(1994, 11, 6, 8, 49, 37);
    // The accepted forms are the usual HTTP one, the older one with a two-digit year and the C
    // asctime one, whose day may be padded with a space. Case and outer spaces do not matter;
    // impossible days, hour 24, a zone other than GMT and trailing text are refused.
    const TDateCase cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", date},
        {"  sun,06 nov 1994 08:49:37 gmt  ", date},
        {"Sunday, 06-Nov-94 08:49:37 GMT", date},
        {"Sun Nov  6 08:49:37 1994", date},
        {"Sun Nov 6 08:49:37 1994", date},
        {"Tue, 31 Feb 2026 08:49:37 GMT", std::nullopt},
        {"Tue, 10 Mar 2026 24:00:00 GMT", std::nullopt},
        {"Tue, 10 Mar 2026 08:49:37 UTC", std::nullopt},
        {"Tue, 10 Mar 2026 08:49:37 GMT trailing", std::nullopt},
        {"", std::nullopt},
    };
    for (const TDateCase& c : cases) {
        TDateTime value;
        // Now is passed because a two-digit year needs a current year to find its century.
        EXPECT_EQ(TryParseHttpDate(c.Text, value, Now), c.Expected.has_value()) << c.Text;
        if (c.Expected) {
            EXPECT_EQ(value, *c.Expected) << c.Text;
        }
    }
    // Two-digit years land at most fifty years after the current year (2026).
    TDateTime value;
    // 2076 is exactly fifty years after 2026 and is kept; 2077 would be fifty-one, so 77 becomes
    // 1977. The weekday is not checked against the date: 1 January 1977 was a Saturday.
    ASSERT_TRUE(TryParseHttpDate("Monday, 01-Jan-76 00:00:00 GMT", value, Now));
    EXPECT_EQ(value.Decode().Year, 2076);
    ASSERT_TRUE(TryParseHttpDate("Monday, 01-Jan-77 00:00:00 GMT", value, Now));
    EXPECT_EQ(value.Decode().Year, 1977);
}

TEST(HttpDate, DirectiveLookups)
{
    int64_t value = -1;
    EXPECT_TRUE(TryGetCacheDirectiveInt64("public, MAX-AGE = 42", "max-age", value));
    EXPECT_EQ(value, 42);
    // A negative number and a directive without a value both count as not found.
    EXPECT_FALSE(TryGetCacheDirectiveInt64("max-age=-1", "max-age", value));
    EXPECT_FALSE(TryGetCacheDirectiveInt64("max-age", "max-age", value));
    EXPECT_TRUE(HasCacheDirective("private, No-Store", "no-store"));
    // The whole directive name must match, not just its beginning.
    EXPECT_FALSE(HasCacheDirective("no-storex", "no-store"));
}

// Only the number of bytes matters to the cache tests, so the content is a filler.
THtmlBrowserBinaryResource Entry(size_t ABytes)
{
    THtmlBrowserBinaryResource entry;
    entry.Bytes.assign(ABytes, 'b');
    return entry;
}

TEST(ResourceCacheMap, EvictsTheLeastRecentlyStoredOrHit)
{
    // The byte limit of 1 MiB is far above the 256 single bytes stored, so only the entry limit
    // can evict here.
    THtmlBrowserResourceCache cache(256, 1 << 20);
    for (int i = 0; i < 256; ++i)
        cache.Store("k" + std::to_string(i), Entry(1));
    THtmlBrowserBinaryResource record;
    // A hit moves the entry to the recent end, so even a lookup made only to check something
    // changes what is evicted next.
    ASSERT_TRUE(cache.TryGet("k0", record)); // k0 is now the most recent; k1 the oldest
    cache.Store("k256", Entry(1));
    EXPECT_EQ(cache.Count(), 256);
    EXPECT_TRUE(cache.TryGet("k0", record));
    // The 257th entry pushed out exactly one other, k1, the oldest after k0 was hit; k2 is still
    // there.
    EXPECT_FALSE(cache.TryGet("k1", record));
    EXPECT_TRUE(cache.TryGet("k2", record));
}

TEST(ResourceCacheMap, ByteLimitEvictsOldestAndRefusesOversizedRecordWithoutEvicting)
{
    THtmlBrowserResourceCache cache(10, 100);
    cache.Store("a", Entry(40));
    cache.Store("b", Entry(40));
    cache.Store("c", Entry(101)); // one byte over the whole limit: not stored, nothing evicted
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.ByteCount(), 80);
    // 80 + 30 is over the limit of 100, so "a" with its 40 bytes is evicted, which leaves 70.
    cache.Store("c", Entry(30)); // 110 bytes: "a" goes
    THtmlBrowserBinaryResource record;
    EXPECT_FALSE(cache.TryGet("a", record));
    EXPECT_EQ(cache.ByteCount(), 70);
    // Storing under a present key replaces it and its byte count.
    cache.Store("b", Entry(5));
    // The old 40 bytes of "b" are taken off before its new 5 are added: 70 - 40 + 5 = 35.
    EXPECT_EQ(cache.ByteCount(), 35);
    cache.Remove("b");
    // "c" is still stored after "b" is removed, so Clear has an entry and 30 bytes to drop.
    cache.Clear();
    EXPECT_EQ(cache.ByteCount(), 0);
    EXPECT_EQ(cache.Count(), 0);
}

}
