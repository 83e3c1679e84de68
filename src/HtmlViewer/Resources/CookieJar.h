#pragma once

// The resource loader's cookie jar (RFC 6265 §5.2-5.4): Set-Cookie parsing, storage with
// domain and path matching, the public-suffix list (libpsl) so that no site sets a cookie
// for a whole registry ("co.uk", "github.io"), and the Cookie header for a request.
//
// A domain cookie is held with a leading "." (".example.com"), a host-only cookie with
// the bare host. The jar is bounded: at most MaxCookies cookies, MaxCookiesPerDomain per
// domain text, and name plus value of at most 4096 bytes; the oldest go first.
//
// Also here: the cookie file of the loader (JSON version 1, see BuildPersistentCookieState)
// and the test of which cookies it may hold.

#include "Core/DateTime.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

struct THtmlBrowserCookie {
    std::string Name;
    std::string Value;
    // None for a session cookie.
    Velmora::Core::TDateTime Expires;
    std::string Domain;
    std::string Path;
    bool Secure = false;
    bool HttpOnly = false;
    // Order of creation in the jar (RFC 6265 §5.4 step 2); not persisted.
    uint64_t Created = 0;
};

// The parts of a URL the jar matches against.
struct THtmlBrowserCookieUrl {
    std::string Scheme; // lower case
    std::string Host;   // lower case, without brackets or port
    std::string Path;   // "/" when empty
    bool IsIpAddress = false;
};

// False for anything that is not an absolute http or https URL with a host.
bool TryParseCookieUrl(std::string_view AUrl, THtmlBrowserCookieUrl& AParts);

class THtmlBrowserCookieJar {
public:
    static constexpr size_t MaxCookies = 3300;
    static constexpr size_t MaxCookiesPerDomain = 50;
    static constexpr size_t MaxNameValueBytes = 4096;

    // Takes one Set-Cookie header value received from AUrl. True when a cookie was stored,
    // replaced or deleted.
    bool SetCookieFromHeader(std::string_view AUrl, std::string_view AHeader, Velmora::Core::TDateTime ANow);
    // Adds a cookie as if set by AOrigin with its domain and path as given (the cookie
    // file's road); false when the origin could not have set it.
    bool AddCookie(std::string_view AOrigin, THtmlBrowserCookie ACookie, Velmora::Core::TDateTime ANow);
    // "name=value; name2=value2" for a request to AUrl: longer paths first, then older
    // cookies first. Empty when nothing matches.
    std::string CookieHeaderFor(std::string_view AUrl, Velmora::Core::TDateTime ANow) const;
    // The unexpired cookies in the jar's order (creation order).
    std::vector<THtmlBrowserCookie> Cookies(Velmora::Core::TDateTime ANow) const;
    void Clear();
    size_t Count() const;

private:
    mutable std::mutex FLock;
    std::vector<THtmlBrowserCookie> FCookies;
    uint64_t FNextCreated = 0;

    bool StoreLocked(THtmlBrowserCookie ACookie, Velmora::Core::TDateTime ANow);
};

// The cookie file's test: named, a domain without port or path characters, a path from
// "/", bounded texts, and an expiry after ANow (session cookies are never written).
bool IsPersistableCookie(const THtmlBrowserCookie& ACookie, Velmora::Core::TDateTime ANow);

inline constexpr size_t MaxPersistentCookies = 3300;
inline constexpr size_t MaxCookieFileBytes = 1048576;

// {"version":1,"cookies":[...]}: compact, ASCII-only (\u with upper-case hex), the
// persistable cookies in the given order, at most MaxPersistentCookies. Expiry is the day
// count since 1899-12-30 (UTC) with the time as fraction.
std::string BuildPersistentCookieState(const std::vector<THtmlBrowserCookie>& ACookies, Velmora::Core::TDateTime ANow);
// Reads such a text (a leading byte-order mark is skipped). False for anything that is not
// a version 1 object with a cookie array; then ACookies is empty. Elements that are not
// objects and cookies that are not persistable are skipped.
bool ParsePersistentCookieState(std::string_view AText, std::vector<THtmlBrowserCookie>& ACookies,
    Velmora::Core::TDateTime ANow);

}
