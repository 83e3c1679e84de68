#include "HtmlViewer/Resources/CookieJar.h"

#include "Core/JsonText.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Resources/UrlParts.h"

#include <libpsl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cmath>
#include <memory>

namespace HtmlViewer {

using Velmora::Core::TDateTime;
namespace Core = Velmora::Core;

namespace {

const psl_ctx_t* PublicSuffixList()
{
    // The newest of the built-in list and the system's (package "publicsuffix").
    static psl_ctx_t* list = psl_latest(nullptr);
    return list;
}

bool IsIpLiteral(const std::string& AHost)
{
    unsigned char buffer[16];
    return inet_pton(AF_INET, AHost.c_str(), buffer) == 1 || inet_pton(AF_INET6, AHost.c_str(), buffer) == 1;
}

// RFC 6265 §5.1.3: the host equals the domain, or ends with "." + domain and is no IP.
bool DomainMatches(const THtmlBrowserCookieUrl& AUrl, std::string_view ADomain)
{
    if (AUrl.Host == ADomain)
        return true;
    if (AUrl.IsIpAddress || AUrl.Host.size() <= ADomain.size())
        return false;
    return AUrl.Host.compare(AUrl.Host.size() - ADomain.size(), ADomain.size(), ADomain) == 0
        && AUrl.Host[AUrl.Host.size() - ADomain.size() - 1] == '.';
}

// RFC 6265 §5.1.4.
bool PathMatches(std::string_view ARequestPath, std::string_view ACookiePath)
{
    if (ARequestPath == ACookiePath)
        return true;
    if (ARequestPath.size() > ACookiePath.size() && ARequestPath.substr(0, ACookiePath.size()) == ACookiePath)
        return ACookiePath.back() == '/' || ARequestPath[ACookiePath.size()] == '/';
    return false;
}

std::string DefaultPath(std::string_view ARequestPath)
{
    if (ARequestPath.empty() || ARequestPath.front() != '/')
        return "/";
    const size_t slash = ARequestPath.rfind('/');
    return slash == 0 ? "/" : std::string(ARequestPath.substr(0, slash));
}

// RFC 6265 §5.1.1, the cookie-date algorithm: tokens between delimiters, the first time,
// day, month and year found win.
bool TryParseCookieDate(std::string_view AText, TDateTime& AValue)
{
    const auto isDelimiter = [](unsigned char c) {
        return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60)
            || (c >= 0x7B && c <= 0x7E);
    };
    bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    size_t pos = 0;
    while (pos < AText.size()) {
        while (pos < AText.size() && isDelimiter(static_cast<unsigned char>(AText[pos])))
            ++pos;
        const size_t start = pos;
        while (pos < AText.size() && !isDelimiter(static_cast<unsigned char>(AText[pos])))
            ++pos;
        const std::string_view token = AText.substr(start, pos - start);
        if (token.empty())
            continue;
        const auto leadingDigits = [&](size_t AFrom, size_t AMin, size_t AMax, int& AOut, size_t& AEnd) {
            size_t i = AFrom;
            AOut = 0;
            while (i < token.size() && i - AFrom < AMax && token[i] >= '0' && token[i] <= '9')
                AOut = AOut * 10 + (token[i++] - '0');
            AEnd = i;
            return i - AFrom >= AMin && (i == token.size() || token[i] < '0' || token[i] > '9');
        };
        size_t end = 0;
        if (!haveTime) {
            int h = 0, m = 0, s = 0;
            size_t e1 = 0, e2 = 0;
            if (leadingDigits(0, 1, 2, h, e1) && e1 < token.size() && token[e1] == ':' && leadingDigits(e1 + 1, 1, 2, m, e2)
                && e2 < token.size() && token[e2] == ':' && leadingDigits(e2 + 1, 1, 2, s, end)) {
                haveTime = true;
                hour = h, minute = m, second = s;
                continue;
            }
        }
        int number = 0;
        if (!haveDay && leadingDigits(0, 1, 2, number, end)) {
            haveDay = true;
            day = number;
            continue;
        }
        if (!haveMonth && token.size() >= 3) {
            static constexpr const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
            bool found = false;
            for (int i = 0; i < 12 && !found; ++i)
                if (Core::AsciiEqualsIgnoreCase(token.substr(0, 3), names[i])) {
                    month = i + 1;
                    found = true;
                }
            if (found) {
                haveMonth = true;
                continue;
            }
        }
        if (!haveYear && leadingDigits(0, 2, 4, number, end)) {
            haveYear = true;
            year = number;
        }
    }
    if (!haveTime || !haveDay || !haveMonth || !haveYear)
        return false;
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    if (year < 1601 || year > 9999 || day < 1 || day > Core::DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return false;
    AValue = TDateTime::Encode(year, month, day, hour, minute, second);
    return true;
}

// A control character other than the horizontal tab (DEL included): a cookie line
// holding one is ignored whole, so that it never goes out in a Cookie header.
bool HasControlCharacter(std::string_view AText)
{
    return std::any_of(AText.begin(), AText.end(), [](char AChar) {
        const auto c = static_cast<unsigned char>(AChar);
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
}

std::string StripLeadingDots(std::string_view AText)
{
    const std::string_view trimmed = Core::Trim(AText);
    const size_t first = trimmed.find_first_not_of('.');
    return first == std::string_view::npos ? std::string() : std::string(trimmed.substr(first));
}

}

bool TryParseCookieUrl(std::string_view AUrl, THtmlBrowserCookieUrl& AParts)
{
    AParts = {};
    THtmlBrowserUrlParts parts;
    if (!TryParseBrowserUrlParts(Core::Trim(AUrl), parts) || (parts.Scheme != "http" && parts.Scheme != "https"))
        return false;
    AParts.Scheme = parts.Scheme;
    AParts.Host = Core::AsciiLowerCase(parts.Host);
    if (AParts.Host.size() > 2 && AParts.Host.front() == '[' && AParts.Host.back() == ']')
        AParts.Host = AParts.Host.substr(1, AParts.Host.size() - 2);
    while (!AParts.Host.empty() && AParts.Host.back() == '.')
        AParts.Host.pop_back();
    if (AParts.Host.empty())
        return false;
    AParts.IsIpAddress = IsIpLiteral(AParts.Host);
    AParts.Path = parts.Path;
    return true;
}

bool THtmlBrowserCookieJar::SetCookieFromHeader(std::string_view AUrl, std::string_view AHeader, TDateTime ANow)
{
    THtmlBrowserCookieUrl url;
    if (!TryParseCookieUrl(AUrl, url) || AHeader.size() > 2 * MaxNameValueBytes + 4096 || HasControlCharacter(AHeader))
        return false;
    // §5.2: the name-value pair up to the first ";", then the attributes.
    const size_t semicolon = AHeader.find(';');
    const std::string_view pair = AHeader.substr(0, semicolon);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return false;
    THtmlBrowserCookie cookie;
    cookie.Name = Core::TrimCopy(pair.substr(0, equals));
    cookie.Value = Core::TrimCopy(pair.substr(equals + 1));
    if (cookie.Name.empty() || cookie.Name.size() + cookie.Value.size() > MaxNameValueBytes)
        return false;

    bool haveMaxAge = false;
    TDateTime maxAgeExpiry;
    TDateTime expiresExpiry;
    std::string domain;
    std::string path;
    std::string_view rest = semicolon == std::string_view::npos ? std::string_view() : AHeader.substr(semicolon + 1);
    while (!rest.empty()) {
        const size_t next = rest.find(';');
        const std::string_view attribute = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        const size_t eq = attribute.find('=');
        const std::string_view name = Core::Trim(attribute.substr(0, eq));
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : Core::Trim(attribute.substr(eq + 1));
        if (Core::AsciiEqualsIgnoreCase(name, "expires")) {
            TDateTime parsed;
            if (TryParseCookieDate(value, parsed))
                expiresExpiry = parsed;
        } else if (Core::AsciiEqualsIgnoreCase(name, "max-age")) {
            // §5.2.2: a leading "-" or digits only; zero or less expires at once.
            int64_t seconds = 0;
            const bool negative = !value.empty() && value.front() == '-';
            const std::string_view digits = negative ? value.substr(1) : value;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
            if (!digits.empty() && end == digits.data() + digits.size()
                && (error == std::errc() || error == std::errc::result_out_of_range)) {
                haveMaxAge = true;
                if (negative || seconds <= 0)
                    maxAgeExpiry = TDateTime::FromUnixSeconds(1);
                else
                    maxAgeExpiry = ANow.AddSeconds(std::min<int64_t>(error == std::errc() ? seconds : INT32_MAX, 400LL * 86400));
            }
        } else if (Core::AsciiEqualsIgnoreCase(name, "domain")) {
            if (!value.empty())
                domain = Core::AsciiLowerCase(StripLeadingDots(value));
        } else if (Core::AsciiEqualsIgnoreCase(name, "path")) {
            path = value.empty() || value.front() != '/' ? std::string() : std::string(value);
        } else if (Core::AsciiEqualsIgnoreCase(name, "secure")) {
            cookie.Secure = true;
        } else if (Core::AsciiEqualsIgnoreCase(name, "httponly")) {
            cookie.HttpOnly = true;
        }
    }
    cookie.Expires = haveMaxAge ? maxAgeExpiry : expiresExpiry;

    // §5.3 steps 5-6: a domain attribute must cover the host and must not be a public
    // suffix; a public suffix equal to the host makes a host-only cookie.
    while (!domain.empty() && domain.back() == '.')
        domain.pop_back();
    if (!domain.empty()) {
        if (!DomainMatches(url, domain))
            return false;
        const bool isPublicSuffix = !url.IsIpAddress && psl_is_public_suffix2(PublicSuffixList(), domain.c_str(), PSL_TYPE_ANY) != 0;
        if (isPublicSuffix && domain != url.Host)
            return false;
        cookie.Domain = isPublicSuffix || url.IsIpAddress ? url.Host : "." + domain;
    } else {
        cookie.Domain = url.Host;
    }
    cookie.Path = path.empty() ? DefaultPath(url.Path) : path;
    // A page reached over plain http may not set a Secure cookie (RFC 6265bis §5.7).
    if (cookie.Secure && url.Scheme != "https")
        return false;
    std::lock_guard lock(FLock);
    return StoreLocked(std::move(cookie), ANow);
}

bool THtmlBrowserCookieJar::StoreLocked(THtmlBrowserCookie ACookie, TDateTime ANow)
{
    auto same = std::find_if(FCookies.begin(), FCookies.end(), [&](const THtmlBrowserCookie& AOld) {
        return AOld.Name == ACookie.Name && AOld.Domain == ACookie.Domain && AOld.Path == ACookie.Path;
    });
    const bool expired = !ACookie.Expires.IsNone() && ACookie.Expires <= ANow;
    if (same != FCookies.end()) {
        if (expired) {
            FCookies.erase(same);
            return true;
        }
        ACookie.Created = same->Created;
        *same = std::move(ACookie);
        return true;
    }
    if (expired)
        return false;
    // Expired cookies leave first, then the oldest of the domain, then the oldest at all.
    FCookies.erase(std::remove_if(FCookies.begin(), FCookies.end(),
                       [&](const THtmlBrowserCookie& AOld) { return !AOld.Expires.IsNone() && AOld.Expires <= ANow; }),
        FCookies.end());
    const auto ofDomain = std::count_if(FCookies.begin(), FCookies.end(),
        [&](const THtmlBrowserCookie& AOld) { return AOld.Domain == ACookie.Domain; });
    if (static_cast<size_t>(ofDomain) >= MaxCookiesPerDomain)
        FCookies.erase(std::find_if(FCookies.begin(), FCookies.end(),
            [&](const THtmlBrowserCookie& AOld) { return AOld.Domain == ACookie.Domain; }));
    if (FCookies.size() >= MaxCookies)
        FCookies.erase(FCookies.begin());
    ACookie.Created = ++FNextCreated;
    FCookies.push_back(std::move(ACookie));
    return true;
}

bool THtmlBrowserCookieJar::AddCookie(std::string_view AOrigin, THtmlBrowserCookie ACookie, TDateTime ANow)
{
    THtmlBrowserCookieUrl origin;
    if (!TryParseCookieUrl(AOrigin, origin) || ACookie.Name.empty() || ACookie.Path.empty() || ACookie.Path.front() != '/'
        || HasControlCharacter(ACookie.Name) || HasControlCharacter(ACookie.Value) || HasControlCharacter(ACookie.Path))
        return false;
    const std::string bare = Core::AsciiLowerCase(StripLeadingDots(ACookie.Domain));
    if (bare != origin.Host)
        return false;
    if (ACookie.Domain.front() == '.' && !origin.IsIpAddress
        && psl_is_public_suffix2(PublicSuffixList(), bare.c_str(), PSL_TYPE_ANY) != 0)
        return false;
    std::lock_guard lock(FLock);
    return StoreLocked(std::move(ACookie), ANow);
}

std::string THtmlBrowserCookieJar::CookieHeaderFor(std::string_view AUrl, TDateTime ANow) const
{
    THtmlBrowserCookieUrl url;
    if (!TryParseCookieUrl(AUrl, url))
        return {};
    std::vector<const THtmlBrowserCookie*> matches;
    std::lock_guard lock(FLock);
    for (const THtmlBrowserCookie& cookie : FCookies) {
        if (!cookie.Expires.IsNone() && cookie.Expires <= ANow)
            continue;
        if (cookie.Secure && url.Scheme != "https")
            continue;
        const bool domainCookie = !cookie.Domain.empty() && cookie.Domain.front() == '.';
        if (domainCookie ? !DomainMatches(url, std::string_view(cookie.Domain).substr(1))
                         : Core::AsciiLowerCase(cookie.Domain) != url.Host)
            continue;
        if (!PathMatches(url.Path, cookie.Path))
            continue;
        matches.push_back(&cookie);
    }
    std::stable_sort(matches.begin(), matches.end(), [](const THtmlBrowserCookie* a, const THtmlBrowserCookie* b) {
        if (a->Path.size() != b->Path.size())
            return a->Path.size() > b->Path.size();
        return a->Created < b->Created;
    });
    std::string header;
    for (const THtmlBrowserCookie* cookie : matches) {
        if (!header.empty())
            header += "; ";
        header += cookie->Name + "=" + cookie->Value;
    }
    return header;
}

std::vector<THtmlBrowserCookie> THtmlBrowserCookieJar::Cookies(TDateTime ANow) const
{
    std::vector<THtmlBrowserCookie> cookies;
    std::lock_guard lock(FLock);
    for (const THtmlBrowserCookie& cookie : FCookies)
        if (cookie.Expires.IsNone() || cookie.Expires > ANow)
            cookies.push_back(cookie);
    return cookies;
}

void THtmlBrowserCookieJar::Clear()
{
    std::lock_guard lock(FLock);
    FCookies.clear();
}

size_t THtmlBrowserCookieJar::Count() const
{
    std::lock_guard lock(FLock);
    return FCookies.size();
}

bool IsPersistableCookie(const THtmlBrowserCookie& ACookie, TDateTime ANow)
{
    const auto validText = [](const std::string& AText) { return AText.size() <= 65536 && !HasControlCharacter(AText); };
    if (ACookie.Name.empty() || ACookie.Domain.empty() || ACookie.Path.empty())
        return false;
    if (!validText(ACookie.Name) || !validText(ACookie.Value) || !validText(ACookie.Domain) || !validText(ACookie.Path))
        return false;
    if (ACookie.Name.size() + ACookie.Value.size() > 4096 || ACookie.Domain.size() > 1024 || ACookie.Path.size() > 1024)
        return false;
    if (ACookie.Name.find_first_of(";=") != std::string::npos)
        return false;
    const std::string bare = StripLeadingDots(ACookie.Domain);
    if (bare.empty() || bare.find_first_of("/\\: ") != std::string::npos)
        return false;
    if (ACookie.Path.front() != '/')
        return false;
    return !ACookie.Expires.IsNone() && ACookie.Expires > ANow;
}

std::string BuildPersistentCookieState(const std::vector<THtmlBrowserCookie>& ACookies, TDateTime ANow)
{
    std::string text = "{\"version\":1,\"cookies\":[";
    size_t written = 0;
    for (const THtmlBrowserCookie& cookie : ACookies) {
        if (written == MaxPersistentCookies)
            break;
        if (!IsPersistableCookie(cookie, ANow))
            continue;
        if (written++ > 0)
            text += ',';
        text += "{\"name\":";
        Core::AppendAsciiJsonString(text, cookie.Name);
        text += ",\"value\":";
        Core::AppendAsciiJsonString(text, cookie.Value);
        // The shortest text that reads back as the same number (locale-free).
        char number[64];
        const auto [end, error] = std::to_chars(number, number + sizeof number, cookie.Expires.Days());
        text += ",\"expires\":";
        text.append(number, error == std::errc() ? end : number);
        text += ",\"domain\":";
        Core::AppendAsciiJsonString(text, cookie.Domain);
        text += ",\"path\":";
        Core::AppendAsciiJsonString(text, cookie.Path);
        text += cookie.Secure ? ",\"secure\":true" : ",\"secure\":false";
        text += cookie.HttpOnly ? ",\"httpOnly\":true}" : ",\"httpOnly\":false}";
    }
    text += "]}";
    return text;
}

bool ParsePersistentCookieState(std::string_view AText, std::vector<THtmlBrowserCookie>& ACookies, TDateTime ANow)
{
    ACookies.clear();
    if (AText.substr(0, 3) == "\xEF\xBB\xBF")
        AText.remove_prefix(3);
    const nlohmann::json document = nlohmann::json::parse(AText.begin(), AText.end(), nullptr, false);
    if (!document.is_object())
        return false;
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer() || version->get<int64_t>() != 1)
        return false;
    const auto cookies = document.find("cookies");
    if (cookies == document.end() || !cookies->is_array())
        return false;
    const size_t count = std::min(cookies->size(), MaxPersistentCookies);
    for (size_t i = 0; i < count; ++i) {
        const nlohmann::json& element = (*cookies)[i];
        if (!element.is_object())
            continue;
        const auto text = [&](const char* AName) {
            const auto member = element.find(AName);
            return member != element.end() && member->is_string() ? member->get<std::string>() : std::string();
        };
        const auto flag = [&](const char* AName) {
            const auto member = element.find(AName);
            return member != element.end() && member->is_boolean() && member->get<bool>();
        };
        THtmlBrowserCookie cookie;
        cookie.Name = text("name");
        cookie.Value = text("value");
        cookie.Domain = text("domain");
        cookie.Path = text("path");
        cookie.Secure = flag("secure");
        cookie.HttpOnly = flag("httpOnly");
        const auto expires = element.find("expires");
        if (expires != element.end() && expires->is_number()) {
            const double days = expires->get<double>();
            if (std::isfinite(days) && days > 0 && days < 2958466.0) // before the year 10000
                cookie.Expires = TDateTime::FromDays(days);
        }
        if (IsPersistableCookie(cookie, ANow))
            ACookies.push_back(std::move(cookie));
    }
    return true;
}

}
