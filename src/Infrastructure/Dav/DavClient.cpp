/*
 * Talks to CalDAV and CardDAV servers: finds a user's calendars or address books, reads their
 * changes, and reads, writes and deletes single resources. Each request goes through
 * ExecuteRequest, which demands HTTPS, adds the credentials, follows redirects and turns failures
 * into exceptions. Discovery first looks for the home set and then lists its collections;
 * synchronisation sends one report, fetches texts the server left out and makes sure a sync token
 * was asked for. Hrefs from XML answers and redirect targets become absolute through
 * ResolveDavHref before use. The client keeps the credential origin, the last ETag and one cancel
 * token between calls.
 */
#include "Infrastructure/Dav/DavClient.h"

#include "Core/Base64.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsDom.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Xml/XmlUnicode.h"

#include <algorithm>
#include <utility>

namespace Velmora::Infrastructure {

namespace {

// 16 MiB (16777216 bytes). A larger answer ends as hekTooLarge in ExecuteRequest and is reported
// to the caller as an exceeded limit, not as a partial body.
constexpr uint64_t MaximumResponseBytes = 16 * 1024 * 1024;
// Counts redirects followed, not requests: with 5, one call sends at most six requests before it
// gives up.
constexpr int MaximumRedirects = 5;
constexpr std::string_view XmlContentType = "application/xml; charset=utf-8";
constexpr std::string_view XmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// Each namespace text begins with a space because it is appended straight to an element name such
// as "<d:propfind". The prefixes d, c and a are the ones used in the request bodies below, so a
// change here must be made there too.
constexpr std::string_view NsD = " xmlns:d=\"DAV:\"";
constexpr std::string_view NsC = " xmlns:c=\"urn:ietf:params:xml:ns:caldav\"";
constexpr std::string_view NsA = " xmlns:a=\"urn:ietf:params:xml:ns:carddav\"";

// Always throws, so callers write no return after it.
void Unsafe() { throw Core::EInvalidOperation("DAV verweist auf eine unsichere URL."); }

bool IsHttps(std::string_view AUrl) { return Core::AsciiStartsWithIgnoreCase(AUrl, "https://"); }

// "https://host:port" of an absolute URL, lower-cased.
std::string OriginOf(std::string_view AUrl)
{
    // An address without "://" has no origin and gives an empty text.
    const size_t schemeEnd = AUrl.find("://");
    if (schemeEnd == std::string_view::npos)
        return {};
    // The search starts behind the "://" so that its own slashes are not taken for the start of
    // the path. A "?" or "#" ends the host as well, for URLs without a path.
    const size_t pathStart = AUrl.find_first_of("/?#", schemeEnd + 3);
    // The path is cut off before port and user information are looked at, so an "@" or ":443"
    // inside a path or query cannot change the origin. "Host:443/dav?x" ends as "host".
    std::string origin = Core::AsciiLowerCase(AUrl.substr(0, pathStart));
    // The default port written out is the same origin.
    if (origin.size() > 4 && origin.ends_with(":443"))
        origin.resize(origin.size() - 4);
    // User information never counts as part of the host.
    if (const size_t at = origin.rfind('@'); at != std::string::npos && at > schemeEnd)
        origin = origin.substr(0, schemeEnd + 3) + origin.substr(at + 1);
    return origin;
}

// RFC 3986 §5.2.4.
std::string RemoveDotSegments(std::string_view APath)
{
    // Works as a stack: a name is pushed, ".." pops the last one, "." does nothing. "/a/./b/../c"
    // pushes a and b, pops b, pushes c and gives "/a/c".
    std::vector<std::string_view> segments;
    // The path is expected to begin with a slash, which is skipped here and written again in front
    // of each segment.
    size_t start = 1;
    // A path that ends in a dot segment names a directory and keeps a closing slash: "/a/b/.."
    // gives "/a/", not "/a".
    const bool trailing = APath.ends_with("/") || APath.ends_with("/.") || APath.ends_with("/..");
    while (start <= APath.size()) {
        size_t end = APath.find('/', start);
        if (end == std::string_view::npos)
            end = APath.size();
        const std::string_view segment = APath.substr(start, end - start);
        if (segment == "..") {
            // A ".." at the root has nothing to pop and is ignored, so the result never climbs
            // above "/".
            if (!segments.empty())
                segments.pop_back();
        } else if (segment != "." && !(segment.empty() && end != APath.size())) {
            if (!segment.empty())
                segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string result;
    for (std::string_view segment : segments) {
        result += '/';
        result += segment;
    }
    // One slash covers both cases: the root itself, where no segment is left, and the closing
    // slash of a directory.
    if (result.empty() || trailing)
        result += '/';
    return result;
}

// Joins the direct text and CDATA children, because an XML writer may split one calendar or card
// over several such sections. Text inside nested elements is not included.
std::string TextOf(pugi::xml_node ANode)
{
    std::string text;
    for (pugi::xml_node child = ANode.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return RestoreAstralPlaceholders(text);
}

// Every answer that is read as XML here passes through this check. It looks at the raw text before
// the parser sees it, so a document type or entity declaration, in upper or lower case, is refused
// without being processed.
TEwsXmlDocument ParseDavXml(std::string_view AText)
{
    if (Core::AsciiFindIgnoreCase(AText, "<!DOCTYPE") != std::string_view::npos
        || Core::AsciiFindIgnoreCase(AText, "<!ENTITY") != std::string_view::npos)
        throw Core::EInvalidOperation("Unsicheres DAV-XML wurde abgelehnt.");
    return LoadEwsXml(AText);
}

// A missing element and an empty one both give an empty text; callers cannot tell them apart.
std::string DavElementText(pugi::xml_node ANode, std::string_view AName)
{
    const pugi::xml_node found = FindXmlElement(ANode, AName);
    return found ? TextOf(found) : std::string {};
}

// For hrefs, tags, tokens and names, where indentation around the value would spoil comparisons
// and URLs. Calendar and card texts are read with DavElementText instead, which keeps them as
// sent.
std::string TrimmedText(pugi::xml_node ANode, std::string_view AName) { return Core::TrimCopy(DavElementText(ANode, AName)); }

// Servers may name a collection with or without its closing slash, so "/cal" and "/cal/" count as
// equal. ASCII case is ignored too.
bool SameCollection(std::string_view AUrl, std::string_view ACollection)
{
    auto bare = [](std::string_view AText) {
        while (AText.ends_with("/"))
            AText.remove_suffix(1);
        return AText;
    };
    return Core::AsciiEqualsIgnoreCase(bare(AUrl), bare(ACollection));
}

// Code and reason of the first "status" of a multistatus ("HTTP/1.1 412 Precondition
// Failed"); 0 when there is none.
std::pair<int32_t, std::string> FirstMultiStatus(std::string_view ABody)
{
    const TEwsXmlDocument document = ParseDavXml(ABody);
    const std::string line = TrimmedText(*document, "status");
    // In the line "HTTP/1.1 412 Precondition Failed" the first space ends the protocol version;
    // the rest begins with the code.
    const size_t space = line.find(' ');
    if (space == std::string::npos)
        return {0, {}};
    const std::string_view rest = Core::Trim(std::string_view(line).substr(space + 1));
    int32_t code = 0;
    size_t i = 0;
    // Reads at most three digits: 4, then 41, then 412. Fewer than three leave i below 3, and the
    // line counts as having no status.
    for (; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i)
        code = code * 10 + (rest[i] - '0');
    if (i != 3)
        return {0, {}};
    return {code, std::string(Core::Trim(rest.substr(3)))};
}

}

// Keeps the status code and the answer body beside the message, because IsEntityTagConflict needs
// both to tell one 412 from another.
EDavHttpError::EDavHttpError(std::string_view AMethod, int32_t AStatusCode, std::string_view AStatusText, std::string ABody)
    : Core::EInvalidOperation(Core::FormatMessage("DAV-Anfrage %s fehlgeschlagen (%s %s).",
        {std::string(AMethod), std::to_string(AStatusCode), std::string(AStatusText)}))
    , StatusCode(AStatusCode)
    , ResponseBody(std::move(ABody))
{
}

// Builds the RFC 6764 starting point from the part behind the last "@", trimmed and lower-cased.
// Without an "@" or a domain the result is empty, which callers must handle before they send a
// request.
std::string WellKnownDavUrl(std::string_view AEmailAddress, TDavKind AKind)
{
    const size_t at = AEmailAddress.rfind('@');
    if (at == std::string_view::npos)
        return {};
    const std::string domain = Core::AsciiLowerCase(Core::Trim(AEmailAddress.substr(at + 1)));
    if (domain.empty())
        return {};
    return "https://" + domain + (AKind == dkCalendar ? "/.well-known/caldav" : "/.well-known/carddav");
}

// Tells whether a 412 means that the resource was changed or already exists. Servers may also
// answer 412 when they refuse the data itself; the body then names one of the preconditions below,
// and a new entity tag would not help. A 412 with "valid-calendar-data" in its body therefore
// gives false, one with an empty body true.
bool IsEntityTagConflict(const EDavHttpError& AError)
{
    if (AError.StatusCode != 412)
        return false;
    for (const char* condition : {"valid-calendar-data", "valid-address-data", "supported-calendar-data",
             "supported-address-data", "supported-calendar-component", "valid-calendar-object-resource"})
        if (Core::AsciiFindIgnoreCase(AError.ResponseBody, condition) != std::string::npos)
            return false;
    return true;
}

// The word "auto", in any case, derives the address from the e-mail domain; any other setting is
// passed on trimmed. The scheme is not checked here but in ExecuteRequest.
std::string ResolveDavEndpoint(std::string_view AConfiguredUrl, std::string_view AEmailAddress, TDavKind AKind)
{
    const std::string_view url = Core::Trim(AConfiguredUrl);
    if (Core::AsciiEqualsIgnoreCase(url, "auto"))
        return WellKnownDavUrl(AEmailAddress, AKind);
    return std::string(url);
}

// Turns an href from a server answer or a Location header into an absolute URL whose scheme is
// https, or throws. ExecuteRequest relies on this: it checks the scheme of its first URL only, as
// later ones come from here.
std::string ResolveDavHref(std::string_view ABaseUrl, std::string_view AHref)
{
    const std::string_view href = Core::Trim(AHref);
    if (href.empty())
        throw Core::EInvalidOperation("DAV lieferte eine leere Ressourcen-URL.");
    if (IsHttps(href))
        return std::string(href);
    // Another scheme ("http:", "javascript:") is never resolved as a path.
    const size_t colon = href.find(':');
    // A colon belongs to a scheme only if it stands before the first "/", "?" or "#".
    // "javascript:x" is refused, while "/cal/a:b.ics" is an ordinary path.
    const size_t slash = href.find_first_of("/?#");
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash))
        Unsafe();
    if (!IsHttps(ABaseUrl))
        Unsafe();
    // A network-path reference brings its own host and takes only the scheme from the base.
    if (href.starts_with("//"))
        return "https:" + std::string(href);
    const std::string_view base = ABaseUrl.substr(0, ABaseUrl.find('#'));
    const size_t authorityEnd = base.find_first_of("/?", 8);
    const std::string_view origin = base.substr(0, authorityEnd);
    std::string_view basePath = authorityEnd == std::string_view::npos ? "/" : base.substr(authorityEnd);
    // The query of the base never takes part in resolving a path. A base with a query directly
    // behind the host leaves nothing here, and the path becomes "/".
    basePath = basePath.substr(0, basePath.find('?'));
    if (basePath.empty())
        basePath = "/";
    if (href.starts_with("?"))
        return std::string(origin) + std::string(basePath) + std::string(href);
    const std::string_view hrefPath = href.substr(0, href.find_first_of("?#"));
    // Query and fragment are split off and added back unchanged, so dots and slashes inside them
    // are not treated as path segments.
    const std::string_view hrefRest = href.substr(hrefPath.size());
    std::string merged;
    // An absolute path replaces the base path; a relative one replaces what follows its last
    // slash. With the base path "/dav/x", the href "../b" merges to "/dav/../b" and ends as "/b";
    // with "/dav/x/" it would end as "/dav/b".
    if (hrefPath.starts_with("/"))
        merged = std::string(hrefPath);
    else
        merged = std::string(basePath.substr(0, basePath.rfind('/') + 1)) + std::string(hrefPath);
    return std::string(origin) + RemoveDotSegments(merged) + std::string(hrefRest);
}

std::string EscapeDavXmlText(std::string_view AText) { return XmlEscape(AText); }

// The cancel token is created once and shared with each request, so that a cancel reaches the one
// that is running.
TDavClient::TDavClient(std::string AUserName, std::string APassword, std::string AAccessToken)
    : FUserName(std::move(AUserName))
    , FPassword(std::move(APassword))
    , FAccessToken(std::move(AAccessToken))
    , FCancel(std::make_shared<THttpCancelToken>())
{
}

TDavClient::~TDavClient()
{
    CancelRequests();
    std::fill(FPassword.begin(), FPassword.end(), '\0');
    std::fill(FAccessToken.begin(), FAccessToken.end(), '\0');
}

// Nothing here resets the token: after a cancel, later requests of the same client end in EAbort
// too. A new client is needed to go on.
void TDavClient::CancelRequests() { FCancel->Cancel(); }

// An access token takes precedence over name and password; one of blanks only counts as none.
std::string TDavClient::AuthorizationHeader() const
{
    const std::string_view token = Core::Trim(FAccessToken);
    if (!token.empty())
        return "Bearer " + std::string(token);
    std::string pair = FUserName + ":" + FPassword;
    std::string header = "Basic " + Core::Base64Encode(pair);
    std::fill(pair.begin(), pair.end(), '\0');
    return header;
}

// Sends one logical request and returns the body of the final successful answer. Empty depth,
// content type or body are left out of the request. Failures arrive as exceptions: EDavHttpError
// for a status from the server, EDavAborted for a cancelled transfer, others for limits and
// redirects.
std::string TDavClient::ExecuteRequest(std::string_view AMethod, std::string_view AUrl, std::string_view ABody,
    std::string_view ADepth, std::string_view AContentType, const std::vector<THeader>& AExtraHeaders)
{
    if (!IsHttps(AUrl))
        throw Core::EArgumentException("DAV-Verbindungen erfordern HTTPS.");
    // The first URL requested by this client fixes the origin that receives the credentials; it
    // stays the same for later calls and redirects.
    if (FCredentialOrigin.empty())
        FCredentialOrigin = OriginOf(AUrl);
    std::string url(AUrl);
    // Each round builds the request anew, because URL and authorization may differ after a
    // redirect. Method, body and remaining headers stay the same, so a PROPFIND or REPORT is
    // repeated as such.
    for (int attempt = 0;; ++attempt) {
        if (FCancel->IsCancelled())
            throw Core::EAbort("Die DAV-Anfrage wurde abgebrochen.");
        THttpRequest request;
        request.Method = std::string(AMethod);
        request.Url = url;
        // Compared again in every round: a redirect or a discovered href on another host is
        // requested without the Authorization header.
        if (OriginOf(url) == FCredentialOrigin)
            request.Headers.push_back({"Authorization", AuthorizationHeader()});
        request.Headers.push_back({"Accept", "application/xml, text/xml, text/calendar, text/vcard"});
        if (!ADepth.empty())
            request.Headers.push_back({"Depth", std::string(ADepth)});
        if (!AContentType.empty())
            request.Headers.push_back({"Content-Type", std::string(AContentType)});
        for (const THeader& header : AExtraHeaders)
            request.Headers.push_back({header.Name, header.Value});
        if (!ABody.empty())
            request.Body = THttpBody::FromBytes(std::string(ABody));
        request.ConnectTimeoutMs = ConnectTimeoutMs;
        request.ResponseTimeoutMs = ResponseTimeoutMs;
        request.UserAgent = "Velmora DAV/1.0";
        request.CancelToken = FCancel;
        request.MaxResponseBytes = MaximumResponseBytes;
        THttpResponse response;
        try {
            response = ExecuteHttpRequest(request);
        } catch (const EHttpAborted& aborted) {
            throw EDavAborted(aborted.RequestDelivered);
        } catch (const EHttpError& error) {
            if (error.Kind == hekTooLarge)
                throw Core::EInvalidOperation("Die DAV-Antwort überschreitet das Sicherheitslimit.");
            throw;
        }
        const int32_t status = response.StatusCode;
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            // attempt is 0 for the first request, so the sixth redirect answer in a row, at
            // attempt 5, throws.
            if (attempt >= MaximumRedirects)
                throw Core::EInvalidOperation("Zu viele DAV-Weiterleitungen.");
            const std::string location = Core::TrimCopy(response.Header("Location"));
            if (location.empty())
                throw Core::EInvalidOperation("DAV-Weiterleitung ohne Ziel.");
            // Resolved against the URL that gave this answer, not the first one, since a relative
            // Location refers to the former.
            url = ResolveDavHref(url, location);
            continue;
        }
        std::string body = Core::SanitizeUtf8(response.Body);
        if (!response.IsSuccess())
            throw EDavHttpError(AMethod, status, response.StatusText, std::move(body));
        // A write of one resource answered with a multistatus (Xandikos refuses invalid
        // data this way, RFC 4918 §11.1): the first status inside decides.
        if (status == 207 && (AMethod == "PUT" || AMethod == "DELETE"))
            if (const auto [inner, reason] = FirstMultiStatus(body); inner != 0 && (inner < 200 || inner > 299))
                throw EDavHttpError(AMethod, inner, reason, std::move(body));
        // Overwritten by every successful request, including PROPFIND and REPORT, and empty if the
        // server sent no tag. It must be read right after the request it belongs to.
        FLastETag = Core::TrimCopy(response.Header("ETag"));
        return body;
    }
}

// Goes from the endpoint to the user's principal and from there to the home set. A step the server
// does not answer keeps the URL reached so far, so the result may be the principal or the endpoint
// itself.
std::string TDavClient::FindHomeSet(std::string_view AEndpoint, TDavKind AKind)
{
    const std::string endpoint = Core::TrimCopy(AEndpoint);
    const std::string probe = std::string(XmlDeclaration) + "<d:propfind" + std::string(NsD)
        + "><d:prop><d:current-user-principal/><d:resourcetype/></d:prop></d:propfind>";
    const TEwsXmlDocument principal = ParseDavXml(ExecuteRequest("PROPFIND", endpoint, probe, "0", XmlContentType, {}));
    // The configured endpoint may already be a single calendar or address book. It is then
    // returned as it is, and the Depth 1 listing in DiscoverCollections includes it, since that
    // depth covers the requested resource as well as its members.
    if (FindXmlElement(*principal, AKind == dkCalendar ? "calendar" : "addressbook"))
        return endpoint;
    std::string url = endpoint;
    if (const pugi::xml_node current = FindXmlElement(*principal, "current-user-principal")) {
        const std::string href = TrimmedText(current, "href");
        if (!href.empty())
            url = ResolveDavHref(endpoint, href);
    }
    const std::string homeBody = std::string(XmlDeclaration) + "<d:propfind" + std::string(NsD) + std::string(NsC)
        + std::string(NsA) + "><d:prop><c:calendar-home-set/><a:addressbook-home-set/></d:prop></d:propfind>";
    // Both home sets are requested in one body; AKind only selects which one is read.
    const TEwsXmlDocument homes = ParseDavXml(ExecuteRequest("PROPFIND", url, homeBody, "0", XmlContentType, {}));
    if (const pugi::xml_node set = FindXmlElement(*homes, AKind == dkCalendar ? "calendar-home-set" : "addressbook-home-set")) {
        const std::string href = TrimmedText(set, "href");
        if (!href.empty())
            return ResolveDavHref(url, href);
    }
    return url;
}

// A collection that names no components accepts all of them; otherwise the name is compared
// without regard to ASCII case.
bool TDavCollection::Takes(std::string_view AComponent) const
{
    return Components.empty()
        || std::any_of(Components.begin(), Components.end(),
            [&](const std::string& AName) { return Core::AsciiEqualsIgnoreCase(AName, AComponent); });
}

namespace {

// Decodes "%20" to a space: 2 * 16 + 0 = 32. A "%" without two hex digits behind it is kept as it
// stands, so a plain percent sign in a name survives.
std::string PercentDecoded(std::string_view AText)
{
    auto hex = [](char C) {
        return C >= '0' && C <= '9' ? C - '0' : C >= 'a' && C <= 'f' ? C - 'a' + 10 : C >= 'A' && C <= 'F' ? C - 'A' + 10 : -1;
    };
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '%' && i + 2 < AText.size() && hex(AText[i + 1]) >= 0 && hex(AText[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(AText[i + 1]) * 16 + hex(AText[i + 2])));
            i += 2;
        } else {
            out.push_back(AText[i]);
        }
    }
    return out;
}

// A collection's own name: its display name, else the last segment of its URL
// ("…/Adressen%20Drei/" gives "Adressen Drei"). A display name that is only the
// collection's path (Radicale gives "user/collection" where none was set) is none.
std::string CollectionOwnName(std::string_view AUrl, const std::string& ADisplayName)
{
    // Brings the URL into the form a server might repeat as display name: no query, host or outer
    // slashes. "/user/adr/" becomes "user/adr".
    std::string_view path = AUrl.substr(0, AUrl.find_first_of("?#"));
    if (const size_t scheme = path.find("://"); scheme != std::string_view::npos) {
        const size_t start = path.find('/', scheme + 3);
        path = start == std::string_view::npos ? std::string_view() : path.substr(start);
    }
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    // Compared in raw and decoded form, as the server may send either. With the path "user/adr",
    // the display name "user/adr" is passed over and "adr" is returned.
    if (!ADisplayName.empty() && ADisplayName != path && ADisplayName != PercentDecoded(path))
        return ADisplayName;
    const size_t slash = path.rfind('/');
    return Core::TrimCopy(PercentDecoded(slash == std::string_view::npos ? path : path.substr(slash + 1)));
}

}

// Lists the home set one level deep and keeps the responses whose resource type fits AKind. Plain
// folders, the other kind of collection and entries without a type are skipped.
std::vector<TDavCollection> TDavClient::DiscoverCollections(std::string_view AEndpointUrl, TDavKind AKind)
{
    const std::string home = FindHomeSet(AEndpointUrl, AKind);
    const std::string body = std::string(XmlDeclaration) + "<d:propfind" + std::string(NsD) + std::string(NsC)
        + std::string(NsA) + "><d:prop><d:displayname/><d:resourcetype/><d:sync-token/>"
        + (AKind == dkCalendar ? "<c:supported-calendar-component-set/>" : "") + "</d:prop></d:propfind>";
    const TEwsXmlDocument listing = ParseDavXml(ExecuteRequest("PROPFIND", home, body, "1", XmlContentType, {}));
    std::vector<TDavCollection> collections;
    for (const pugi::xml_node response : FindXmlElements(*listing, "response")) {
        const pugi::xml_node type = FindXmlElement(response, "resourcetype");
        if (!type || !FindXmlElement(type, AKind == dkCalendar ? "calendar" : "addressbook"))
            continue;
        TDavCollection collection;
        collection.Url = ResolveDavHref(home, TrimmedText(response, "href"));
        collection.DisplayName = TrimmedText(response, "displayname");
        // Must run before the default below is set; otherwise each unnamed calendar would have
        // "Kalender" as its own name instead of the last part of its URL.
        collection.OwnName = CollectionOwnName(collection.Url, collection.DisplayName);
        if (collection.DisplayName.empty())
            collection.DisplayName = AKind == dkCalendar ? "Kalender" : "Kontakte";
        collection.SyncToken = TrimmedText(response, "sync-token");
        // Stays empty if the server does not name the components, which Takes reads as no
        // restriction.
        if (const pugi::xml_node set = FindXmlElement(response, "supported-calendar-component-set"))
            for (const pugi::xml_node comp : FindXmlElements(set, "comp"))
                if (const std::string name = Core::AsciiUpperCase(Core::Trim(comp.attribute("name").as_string())); !name.empty())
                    collection.Components.push_back(name);
        collections.push_back(std::move(collection));
    }
    return collections;
}

// Reads a report answer without any request of its own. AMissing receives pairs of index and href,
// which FetchResources uses to fill the gaps.
TDavSyncResponse ReadDavCollectionReport(std::string_view ACollectionUrl, std::string_view AAnswer, TDavKind AKind,
    std::vector<std::pair<size_t, std::string>>& AMissing)
{
    const TEwsXmlDocument answer = ParseDavXml(AAnswer);
    TDavSyncResponse result;
    result.SyncToken = TrimmedText(*answer, "sync-token");
    // Members listed with an entity tag but without their text (Xandikos sends none in
    // sync reports): their hrefs in AMissing, with their places in the result.
    for (const pugi::xml_node response : FindXmlElements(*answer, "response")) {
        TDavResource resource;
        const std::string href = TrimmedText(response, "href");
        resource.Url = ResolveDavHref(ACollectionUrl, href);
        resource.ETag = TrimmedText(response, "getetag");
        resource.Data = DavElementText(response, AKind == dkCalendar ? "calendar-data" : "address-data");
        // The spaces on both sides match the code within "HTTP/1.1 404 Not Found" and not digits
        // that are part of something longer.
        resource.Deleted = Core::AsciiFindIgnoreCase(DavElementText(response, "status"), " 404 ") != std::string::npos;
        if (!resource.Deleted && Core::Trim(resource.Data).empty()) {
            // A response without text is worth fetching only if it has an entity tag and is not
            // the collection itself, which servers may list among its members. Others are dropped.
            if (!resource.ETag.empty() && !SameCollection(resource.Url, ACollectionUrl)) {
                // The index is taken before the push, so it is the place the resource is about to
                // get: after two complete members the third is noted as 2. The href is kept as
                // sent, for the multiget body.
                AMissing.emplace_back(result.Resources.size(), href);
                result.Resources.push_back(std::move(resource));
            }
            continue;
        }
        result.Resources.push_back(std::move(resource));
    }
    return result;
}

// With a token the server is asked for changes since then, with none for the full content. The
// returned token belongs to the next call; if it stays empty, passing it back leads to a full
// query again.
TDavSyncResponse TDavClient::SynchronizeCollection(std::string_view ACollectionUrl, std::string_view ASyncToken,
    TDavKind AKind)
{
    const std::string_view token = Core::Trim(ASyncToken);
    const std::string_view dataElement = AKind == dkCalendar ? "c:calendar-data" : "a:address-data";
    std::string body(XmlDeclaration);
    // The token is opaque text from the server and may contain characters with a meaning in XML,
    // so it is escaped. Sync level 1 limits the report to direct members.
    if (!token.empty())
        body += "<d:sync-collection" + std::string(NsD) + std::string(NsC) + std::string(NsA) + "><d:sync-token>"
            + EscapeDavXmlText(token) + "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/><"
            + std::string(dataElement) + "/></d:prop></d:sync-collection>";
    else if (AKind == dkCalendar)
        body += "<c:calendar-query" + std::string(NsD) + std::string(NsC)
            + "><d:prop><d:getetag/><c:calendar-data/></d:prop><c:filter><c:comp-filter name=\"VCALENDAR\"/>"
              "</c:filter></c:calendar-query>";
    else
        body += "<a:addressbook-query" + std::string(NsD) + std::string(NsA)
            + "><d:prop><d:getetag/><a:address-data/></d:prop></a:addressbook-query>";
    const std::string collectionUrl(ACollectionUrl);
    std::vector<std::pair<size_t, std::string>> missing;
    TDavSyncResponse result = ReadDavCollectionReport(
        collectionUrl, ExecuteRequest("REPORT", collectionUrl, body, "1", XmlContentType, {}), AKind, missing);
    if (!missing.empty()) {
        FetchResources(collectionUrl, AKind, result.Resources, missing);
        // Only after the fetch, because the indices in missing would no longer fit once entries
        // were removed. Members still without text are dropped; deleted ones stay, as the caller
        // must learn of them.
        std::erase_if(result.Resources, [](const TDavResource& r) { return !r.Deleted && Core::Trim(r.Data).empty(); });
    }
    // The two query reports are not defined to return a sync token, so it is then asked for as a
    // property of the collection.
    if (result.SyncToken.empty()) {
        const std::string probe = std::string(XmlDeclaration) + "<d:propfind" + std::string(NsD)
            + "><d:prop><d:sync-token/></d:prop></d:propfind>";
        const TEwsXmlDocument tokenAnswer
            = ParseDavXml(ExecuteRequest("PROPFIND", collectionUrl, probe, "0", XmlContentType, {}));
        result.SyncToken = TrimmedText(*tokenAnswer, "sync-token");
    }
    return result;
}

// RFC 4791 §7.9 and RFC 6352 §8.7: the texts of named members, in groups of 100 hrefs so
// that no answer grows without bound; a member the server no longer has counts as
// deleted.
void TDavClient::FetchResources(std::string_view ACollectionUrl, TDavKind AKind, std::vector<TDavResource>& AResources,
    const std::vector<std::pair<size_t, std::string>>& AMissing)
{
    constexpr size_t GroupSize = 100;
    const bool calendar = AKind == dkCalendar;
    for (size_t first = 0; first < AMissing.size(); first += GroupSize) {
        // With 250 missing members the groups cover the indices 0 to 99, 100 to 199 and 200 to
        // 249.
        const size_t last = std::min(AMissing.size(), first + GroupSize);
        std::string body(XmlDeclaration);
        body += calendar ? "<c:calendar-multiget" + std::string(NsD) + std::string(NsC)
                + "><d:prop><d:getetag/><c:calendar-data/></d:prop>"
                         : "<a:addressbook-multiget" + std::string(NsD) + std::string(NsA)
                + "><d:prop><d:getetag/><a:address-data/></d:prop>";
        for (size_t i = first; i < last; ++i)
            body += "<d:href>" + EscapeDavXmlText(AMissing[i].second) + "</d:href>";
        body += calendar ? "</c:calendar-multiget>" : "</a:addressbook-multiget>";
        const TEwsXmlDocument answer
            = ParseDavXml(ExecuteRequest("REPORT", ACollectionUrl, body, {}, XmlContentType, {}));
        for (const pugi::xml_node response : FindXmlElements(*answer, "response")) {
            // Resolved against the same collection URL as in ReadDavCollectionReport, so a path
            // and a full URL for the same member compare equal.
            const std::string url = ResolveDavHref(ACollectionUrl, TrimmedText(response, "href"));
            // Answers are matched by URL, not by position, as their order need not follow the
            // request. The search goes on after a hit, so a member listed twice is filled in both
            // places.
            for (size_t i = first; i < last; ++i) {
                TDavResource& resource = AResources[AMissing[i].first];
                if (resource.Url != url)
                    continue;
                const std::string data = DavElementText(response, calendar ? "calendar-data" : "address-data");
                if (!Core::Trim(data).empty()) {
                    resource.Data = data;
                    // The tag sent along with the text replaces the one from the first report,
                    // because the member may have changed between the two requests. Without a new
                    // tag the old one stays.
                    if (const std::string tag = TrimmedText(response, "getetag"); !tag.empty())
                        resource.ETag = tag;
                } else if (Core::AsciiFindIgnoreCase(DavElementText(response, "status"), " 404 ") != std::string::npos) {
                    resource.Deleted = true;
                }
            }
        }
    }
}

// Returns the text with the tag from the same answer, so both describe one state of the resource.
// The tag is empty if the server sends none.
TDavResource TDavClient::GetResource(std::string_view AResourceUrl)
{
    TDavResource resource;
    resource.Url = std::string(AResourceUrl);
    FLastETag.clear();
    resource.Data = ExecuteRequest("GET", AResourceUrl, {}, {}, {}, {});
    resource.ETag = FLastETag;
    return resource;
}

// Returns the new entity tag, or an empty text if the server did not send one; the caller then has
// to read the resource to learn it.
std::string TDavClient::PutResource(std::string_view AResourceUrl, std::string_view AData, std::string_view AETag,
    TDavKind AKind)
{
    const std::string_view tag = Core::Trim(AETag);
    std::vector<THeader> headers;
    // With a tag the write succeeds only if the server still holds that version. Without one it
    // may only create: "*" makes the server answer 412 if something already exists at the URL,
    // which IsEntityTagConflict recognises.
    if (!tag.empty())
        headers.push_back({"If-Match", std::string(tag)});
    else
        headers.push_back({"If-None-Match", "*"});
    FLastETag.clear();
    ExecuteRequest("PUT", AResourceUrl, AData, {},
        AKind == dkCalendar ? "text/calendar; charset=utf-8" : "text/vcard; charset=utf-8", headers);
    return FLastETag;
}

void TDavClient::DeleteResource(std::string_view AResourceUrl, std::string_view AETag)
{
    const std::string_view tag = Core::Trim(AETag);
    std::vector<THeader> headers;
    // Unlike in PutResource, an empty tag sets no condition: the resource is deleted whatever its
    // current version.
    if (!tag.empty())
        headers.push_back({"If-Match", std::string(tag)});
    ExecuteRequest("DELETE", AResourceUrl, {}, {}, {}, headers);
}

}
