#pragma once

// The resource loader's memory cache: what it holds per fetched resource, the cache key,
// the Vary signature, HTTP freshness (RFC 9111 §4.2: max-age, Expires with Date, the
// Last-Modified heuristic) and the bounded map with least-recently-used eviction.
//
// The freshness routines are pure functions of a record, the response headers and a
// moment "now"; the loader passes its clock, so tests decide what time it is.

#include "Core/DateTime.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

// What a document refers to; the ordinal is part of the cache key.
enum THtmlBrowserResourceKind : uint8_t {
    hbrkDocument = 0,
    hbrkStylesheet = 1,
    hbrkText = 2,
    hbrkImage = 3,
    hbrkBinary = 4,
};

// The "Accept" header a kind sends when the caller names none.
std::string DefaultAcceptHeader(THtmlBrowserResourceKind AKind);

// The headers of one HTTP response as received, in order.
struct THtmlBrowserResponseHeaders {
    int32_t StatusCode = 0;
    std::vector<std::pair<std::string, std::string>> Headers;

    // The value of the last header of that name (ASCII case ignored), trimmed; empty when
    // absent.
    std::string Value(std::string_view AName) const;
    // Every value of that name, in order (Set-Cookie).
    std::vector<std::string> Values(std::string_view AName) const;
};

struct THtmlBrowserBinaryResource {
    std::string Bytes;
    std::string FinalUrl;
    std::string MimeType;
    std::string ContentDisposition;
    std::string CacheControl;
    std::string ETag;
    std::string ExpiresHeader;
    std::string LastModified;
    std::string Vary;
    std::string VaryRequestSignature;
    Velmora::Core::TDateTime StoredAtUtc;
    Velmora::Core::TDateTime FreshUntilUtc;
    bool MustRevalidate = false;
    bool IsLocal = false;
    int32_t StatusCode = 0;
    uint64_t LastAccessSequence = 0;
};

// The fixed request header values that a Vary signature can name.
inline constexpr const char* BrowserUserAgent = "velBrowser/1.0";
inline constexpr const char* BrowserAcceptLanguage = "de-DE,de;q=0.9,en;q=0.8";
inline constexpr const char* BrowserAcceptEncoding = "identity";

// Trimmed URL, "|kind=" and the ordinal, then "|accept=" and the lower-cased Accept value
// when there is one.
std::string BuildResourceCacheKey(std::string_view AUrl, THtmlBrowserResourceKind AKind, std::string_view AAccept);
// One line "len:name=len:value\n" per name listed in AVary (lengths in UTF-16 units).
std::string BuildVaryRequestSignature(std::string_view AVary, std::string_view AAccept, std::string_view ACookie);

// Cache-Control directive tests: names compared ignoring case, "name=value" items count
// under their name.
bool HasCacheDirective(std::string_view AList, std::string_view AName);
// The first "name=value" item of that name decides; a quoted value is unquoted; false
// when it is absent, not a number or negative.
bool TryGetCacheDirectiveInt64(std::string_view AList, std::string_view AName, int64_t& AValue);
// The three date forms of RFC 9110 §5.6.7 (IMF-fixdate, RFC 850, asctime), as UTC.
// ANow places the two-digit years of the RFC 850 form.
bool TryParseHttpDate(std::string_view AText, Velmora::Core::TDateTime& AValue,
    Velmora::Core::TDateTime ANow = Velmora::Core::TDateTime::Now());

bool IsResourceFresh(const THtmlBrowserBinaryResource& ARecord, Velmora::Core::TDateTime ANow);

enum THtmlBrowserMetadataMode : uint8_t {
    hbmmReplace, // a 2xx response: every field from the response, absent ones empty
    hbmmMerge,   // a 304 response: only the headers the response carries
};

// Takes the caching headers of AResponse into ARecord and computes its lifetime. True when
// the record may be cached (no "no-store", no "*" in Vary).
bool UpdateCacheMetadata(THtmlBrowserBinaryResource& ARecord, const THtmlBrowserResponseHeaders& AResponse,
    THtmlBrowserMetadataMode AMode, std::string_view AAccept, std::string_view ACookie, Velmora::Core::TDateTime ANow);

// The map of cached resources with an entry and a byte limit. Every operation takes the
// cache's own lock; records cross it as copies.
class THtmlBrowserResourceCache {
public:
    THtmlBrowserResourceCache(int32_t AMaxEntries, int64_t AMaxBytes);

    // A copy of the entry; a hit makes it the most recently used.
    bool TryGet(const std::string& AKey, THtmlBrowserBinaryResource& ARecord);
    // Replaces any entry of the key; a record larger than the byte limit is not stored.
    // Evicts the least recently stored or hit entries until both limits hold.
    void Store(const std::string& AKey, const THtmlBrowserBinaryResource& ARecord);
    void Remove(const std::string& AKey);
    void Clear();

    int32_t Count() const;
    int64_t ByteCount() const;

private:
    mutable std::mutex FLock;
    std::map<std::string, THtmlBrowserBinaryResource> FEntries;
    // Access sequence → key, so the oldest entry is found without a scan.
    std::map<uint64_t, std::string> FByAccess;
    int64_t FByteCount = 0;
    uint64_t FSequence = 0;
    int64_t FMaxBytes;
    int32_t FMaxEntries;

    void RemoveLocked(std::map<std::string, THtmlBrowserBinaryResource>::iterator AEntry);
};

}
