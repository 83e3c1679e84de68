/*
 * Finds mail server settings for the domain of an address over HTTPS. Two of the lookups, at the
 * provider and at the ISP database, fetch an XML document and let TryParseAutoconfigXml pick the
 * best IMAP and SMTP entries from it; the Exchange lookup reads no document and judges by the
 * headers of a 401 answer. All three normalize and check the domain before it goes into a URL, and
 * report failure as false with an empty profile. Exceptions raised while fetching, parsing or
 * probing count as failure too. The ISP database's base URL is the only state shared between
 * calls, and a mutex guards it.
 */
#include "Infrastructure/Discovery/MailAutoConfig.h"

#include "Application/Accounts/AccountDiscoveryService.h"
#include "Application/Accounts/MailHostRules.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "Infrastructure/Http/HttpClient.h"
#include "Infrastructure/Xml/XmlUnicode.h"

#include <pugixml.hpp>

#include <charconv>
#include <mutex>
#include <vector>

namespace Velmora::Infrastructure {

namespace {

using Application::HostMatchesDomain;
using Application::IsValidMailHostName;

// These domains serve twice: IsOAuthHost accepts OAuth2 only for them, and TryParseAutoconfigXml
// derives OAuthProvider from them. A domain added to one place needs the other as well.
constexpr std::string_view GoogleMailDomain = "gmail.com";
constexpr std::string_view Office365Domain = "office365.com";
constexpr std::string_view MicrosoftConsumerMailDomain = "outlook.com";

// Guards IspBaseUrl, which may be replaced while a lookup runs on another thread.
std::mutex IspLock;
// The encoded domain is appended directly, so a replacement has to end in "/" or whatever else is
// to precede the domain.
std::string IspBaseUrl = "https://autoconfig.thunderbird.net/v1.1/";

// Brings host and domain names into one form for comparing and for building URLs: " Example.ORG. "
// becomes "example.org". The trailing dot of a fully qualified name is dropped.
std::string NormalizeDomain(std::string_view AText)
{
    std::string text = Core::AsciiLowerCase(Core::Trim(AText));
    while (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// Percent-encodes each byte outside the unreserved set of RFC 3986, so UTF-8 text is encoded byte
// by byte and a space becomes "%20", not "+".
std::string UrlEncode(std::string_view AText)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char would make the shifted value an index outside the digits:
    // "@" is 0x40 and gives "%40".
    for (unsigned char c : AText) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_'
            || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

// The timeouts hold for one request. A lookup that tries two URLs in turn can wait for both, so
// raising them here counts double there.
THttpRequest DiscoveryRequest(std::string_view AUrl)
{
    THttpRequest request;
    request.Method = "GET";
    request.Url = std::string(AUrl);
    request.ConnectTimeoutMs = 4000;
    request.ResponseTimeoutMs = 6000;
    request.UserAgent = "Velmora account discovery";
    request.Headers.push_back({"Accept", "application/xml, text/xml; q=0.9"});
    // A body beyond the limit ends the transfer ("Die Autokonfigurationsantwort ist zu
    // groß." in the program's words); it never grows past it in memory.
    request.MaxResponseBytes = MaxAutoconfigBytes;
    return request;
}

// pugixml does not resolve namespaces and reports names with their prefix, so the prefix is cut
// off: "ac:hostname" matches "hostname".
bool LocalNameIs(const pugi::xml_node& ANode, std::string_view AName)
{
    std::string_view name = ANode.name();
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos)
        name.remove_prefix(colon + 1);
    return Core::AsciiEqualsIgnoreCase(name, AName);
}

// child_value gives the first text or CDATA child only, so text that continues after a nested
// element is not read.
std::string NodeText(const pugi::xml_node& ANode)
{
    return Core::TrimCopy(RestoreAstralPlaceholders(ANode.child_value()));
}

// Looks at direct children only and takes the first match, even an empty one. A missing element
// and a blank one look the same to the caller.
std::string ChildText(const pugi::xml_node& AParent, std::string_view AName)
{
    for (auto child : AParent.children())
        if (child.type() == pugi::node_element && LocalNameIs(child, AName))
            return NodeText(child);
    return {};
}

bool IsOAuthHost(std::string_view AHost)
{
    return HostMatchesDomain(AHost, GoogleMailDomain) || HostMatchesDomain(AHost, Office365Domain)
        || HostMatchesDomain(AHost, MicrosoftConsumerMailDomain);
}

// The best entry found so far for one protocol. A score of -1 means none yet; it lies below the
// lowest score ReadServer gives, which is 10.
struct TCandidate {
    Domain::TMailServerEndpoint Endpoint;
    int Score = -1;
};

// Fills ACandidate only when the whole entry is usable; on false it is left as it was. Host, port,
// encryption and sign-in method are all required, and only the user name has a fallback.
bool ReadServer(const pugi::xml_node& AServer, std::string_view AAddress, std::string_view ADomain, TCandidate& ACandidate)
{
    Domain::TMailServerEndpoint endpoint;
    std::string host = NormalizeDomain(ChildText(AServer, "hostname"));
    if (!IsValidMailHostName(host))
        return false;
    endpoint.Host = host;
    const std::string portText = ChildText(AServer, "port");
    int port = 0;
    // from_chars stops at the first character that is no digit, so the end has to be compared:
    // "993x" is refused there, while "99999" parses and fails the range.
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535)
        return false;
    endpoint.Port = port;
    const std::string socketType = ChildText(AServer, "socketType");
    int rank = 0;
    if (Core::AsciiEqualsIgnoreCase(socketType, "SSL") || Core::AsciiEqualsIgnoreCase(socketType, "SSL/TLS")) {
        endpoint.Security = "tls";
        rank = 2;
    } else if (Core::AsciiEqualsIgnoreCase(socketType, "STARTTLS")) {
        endpoint.Security = "starttls";
        rank = 1;
    } else {
        // Entries with another or no socket type are dropped, so an unencrypted server does not
        // get into a profile.
        return false;
    }
    // An entry may list several methods. All are read before one is chosen, so their order in the
    // document does not matter.
    bool oauth = false, password = false;
    for (auto child : AServer.children()) {
        if (child.type() != pugi::node_element || !LocalNameIs(child, "authentication"))
            continue;
        const std::string method = NodeText(child);
        if (Core::AsciiEqualsIgnoreCase(method, "OAuth2"))
            oauth = true;
        if (Core::AsciiStartsWithIgnoreCase(method, "password-") || Core::AsciiEqualsIgnoreCase(method, "plain"))
            password = true;
    }
    // OAuth2 is preferred but counts only for known hosts. Elsewhere an entry that also lists a
    // password method falls back to it, and one that lists OAuth2 alone is refused.
    if (oauth && IsOAuthHost(host))
        endpoint.AuthMode = "oauth2";
    else if (password)
        endpoint.AuthMode = "password";
    else
        return false;
    std::string user = ChildText(AServer, "username");
    user = Core::TrimCopy(Application::ExpandAddressPlaceholders(user, AAddress, ADomain));
    if (user.empty())
        user = std::string(AAddress);
    // A "%" that is still there points to a placeholder that was not filled in, and such a name
    // could not sign in.
    if (user.find('%') != std::string::npos)
        return false;
    endpoint.UserName = user;
    ACandidate.Endpoint = endpoint;
    // Encryption outweighs the sign-in method: TLS scores 21 with OAuth2 and 20 with a password,
    // STARTTLS 11 and 10.
    ACandidate.Score = rank * 10 + (endpoint.AuthMode == "oauth2" ? 1 : 0);
    return true;
}

// Pre-order walk over the elements below and including ARoot without recursion: an
// answer within the size limit can nest tens of thousands of levels. AVisit returns
// false to stop.
template <typename TVisit>
void WalkElements(const pugi::xml_node& ARoot, TVisit&& AVisit)
{
    if (!ARoot)
        return;
    uint64_t visited = 0;
    pugi::xml_node node = ARoot;
    for (;;) {
        ++visited;
        // ARoot may be the document node itself. It is not an element, so it is not handed to
        // AVisit, but the walk still goes down into it.
        if (node.type() == pugi::node_element && !AVisit(node))
            break;
        pugi::xml_node child = node.first_child();
        while (child && child.type() != pugi::node_element)
            child = child.next_sibling();
        if (child) {
            node = child;
            continue;
        }
        // The next element after this subtree: a later sibling here or further up.
        pugi::xml_node next;
        // The climb ends at ARoot, which keeps the walk out of the root's own siblings. If it gets
        // there without finding a next element, the subtree is done.
        while (node != ARoot) {
            next = node.next_sibling();
            while (next && next.type() != pugi::node_element)
                next = next.next_sibling();
            if (next)
                break;
            node = node.parent();
        }
        if (!next)
            break;
        node = next;
    }
    // Reached after an early stop as well, so the nodes seen up to then are counted.
    Core::CountScanWork(visited);
}

// Finds matches at any depth, ANode included, and appends to AOut, so calls for several names can
// fill one list.
void CollectServers(const pugi::xml_node& ANode, std::string_view AName, std::vector<pugi::xml_node>& AOut)
{
    WalkElements(ANode, [&](const pugi::xml_node& AElement) {
        if (LocalNameIs(AElement, AName))
            AOut.push_back(AElement);
        return true;
    });
}

// The first element of that name below ANode (ANode itself excluded), in document order.
pugi::xml_node FirstElement(const pugi::xml_node& ANode, std::string_view AName)
{
    pugi::xml_node found;
    WalkElements(ANode, [&](const pugi::xml_node& AElement) {
        if (AElement != ANode && LocalNameIs(AElement, AName)) {
            found = AElement;
            return false;
        }
        return true;
    });
    return found;
}

bool TryFetchAndParse(const std::string& AUrl, std::string_view AAddress, std::string_view ADomain,
    Domain::TMailProviderProfile& AProfile)
{
    std::string text;
    return TryFetchAutoconfigDocument(AUrl, text) && TryParseAutoconfigXml(text, AAddress, ADomain, AProfile);
}

// Tells an Exchange server by its refusal: the request carries no credentials, so a 401 is the
// expected answer, and even a 200 counts as no match. The answer must also carry one of the
// Exchange headers and offer a known sign-in scheme. A connection error is simply "no".
bool ProbeOne(const std::string& AUrl)
{
    try {
        const THttpResponse response = ExecuteHttpRequest(DiscoveryRequest(AUrl));
        if (response.StatusCode != 401)
            return false;
        const bool exchange = Core::AsciiEqualsIgnoreCase(Core::Trim(response.Header("X-SOAP-Enabled")), "true")
            || !Core::Trim(response.Header("X-OWA-Version")).empty() || !Core::Trim(response.Header("X-FEServer")).empty();
        if (!exchange)
            return false;
        // Every WWW-Authenticate header counts: servers send one per scheme.
        for (const auto& header : response.Headers) {
            if (!Core::AsciiEqualsIgnoreCase(header.Name, "WWW-Authenticate"))
                continue;
            const std::string value = Core::AsciiLowerCase(header.Value);
            for (std::string_view scheme : {"basic", "negotiate", "ntlm", "bearer"})
                if (value.find(scheme) != std::string::npos)
                    return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

}

void SetIspDatabaseBaseUrl(std::string AUrl)
{
    std::lock_guard<std::mutex> lock(IspLock);
    IspBaseUrl = std::move(AUrl);
}

// Returns a copy made under the lock, so the caller can use it during a slow request without
// holding the mutex.
std::string IspDatabaseBaseUrl()
{
    std::lock_guard<std::mutex> lock(IspLock);
    return IspBaseUrl;
}

// AText is filled only on success and is empty otherwise. Accepts nothing but an https URL, status
// 200 and a body that still holds text after decoding.
bool TryFetchAutoconfigDocument(std::string_view AUrl, std::string& AText)
{
    AText.clear();
    try {
        if (!Core::AsciiStartsWithIgnoreCase(AUrl, "https://"))
            return false;
        const THttpResponse response = ExecuteHttpRequest(DiscoveryRequest(AUrl));
        if (response.StatusCode != 200 || response.Body.empty() || response.Body.size() > MaxAutoconfigBytes)
            return false;
        std::string text = DecodeXmlBytes(response.Body);
        if (Core::Trim(text).empty())
            return false;
        AText = std::move(text);
        return true;
    } catch (...) {
        AText.clear();
        return false;
    }
}

// Needs one usable IMAP and one usable SMTP entry; an answer with only one of them is refused as a
// whole. The profile is put together in a local variable and handed over last.
bool TryParseAutoconfigXml(std::string_view AXml, std::string_view AEmailAddress, std::string_view ADomain,
    Domain::TMailProviderProfile& AProfile)
{
    AProfile = {};
    try {
        if (AXml.empty() || Core::CodePointCount(AXml) > MaxAutoconfigBytes)
            return false;
        // The search is literal, so the case is folded first. It covers the entire text, which
        // means that a match inside a comment or CDATA section refuses the document too.
        const std::string lower = Core::AsciiLowerCase(AXml);
        if (lower.find("<!doctype") != std::string::npos || lower.find("<!entity") != std::string::npos)
            return false;
        const std::string prepared = PrepareXmlForParser(AXml);
        pugi::xml_document document;
        if (!document.load_buffer(prepared.data(), prepared.size(), pugi::parse_default & ~pugi::parse_doctype, pugi::encoding_utf8))
            return false;
        const std::string address(Core::Trim(AEmailAddress));
        // Callers outside this unit may pass the domain as typed, so it is normalized here once
        // more; doing it twice changes nothing.
        const std::string domain = NormalizeDomain(ADomain);
        // Both kinds go into one list because the type attribute decides below. Entries of other
        // types, such as POP3, are skipped there.
        std::vector<pugi::xml_node> servers;
        CollectServers(document.document_element(), "incomingServer", servers);
        CollectServers(document.document_element(), "outgoingServer", servers);
        TCandidate imap, smtp;
        for (const auto& server : servers) {
            const std::string type = server.attribute("type").value();
            TCandidate* best = Core::AsciiEqualsIgnoreCase(type, "imap") ? &imap
                : Core::AsciiEqualsIgnoreCase(type, "smtp")              ? &smtp
                                                                         : nullptr;
            if (best == nullptr)
                continue;
            TCandidate candidate;
            // Strictly greater, so among equals the first in the document wins: of two IMAP
            // entries with TLS and a password, both 20, the earlier one stays.
            if (ReadServer(server, address, domain, candidate) && candidate.Score > best->Score)
                *best = candidate;
        }
        if (imap.Score < 0 || smtp.Score < 0)
            return false;
        Domain::TMailProviderProfile profile;
        profile.Id = domain;
        profile.Domain = domain;
        // Takes the first displayName anywhere in the document; the domain stands in when it is
        // missing or blank.
        const auto displayName = FirstElement(document, "displayName");
        profile.DisplayName = displayName ? NodeText(displayName) : std::string();
        if (profile.DisplayName.empty())
            profile.DisplayName = domain;
        profile.Kind = Domain::mdkImap;
        profile.Incoming = imap.Endpoint;
        profile.Outgoing = smtp.Endpoint;
        // One OAuth2 endpoint is enough to ask for a provider, which is then chosen by the IMAP
        // host alone.
        if (imap.Endpoint.AuthMode == "oauth2" || smtp.Endpoint.AuthMode == "oauth2") {
            if (HostMatchesDomain(imap.Endpoint.Host, GoogleMailDomain))
                profile.OAuthProvider = "google";
            else if (HostMatchesDomain(imap.Endpoint.Host, Office365Domain)
                || HostMatchesDomain(imap.Endpoint.Host, MicrosoftConsumerMailDomain))
                profile.OAuthProvider = "microsoft";
        }
        AProfile = std::move(profile);
        return true;
    } catch (...) {
        AProfile = {};
        return false;
    }
}

// Tries the provider's own autoconfig host first and the well-known path on the domain second; the
// second is requested only if the first gave no usable profile.
bool TryProviderAutoconfig(std::string_view AEmailAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile)
{
    AProfile = {};
    const std::string domain = NormalizeDomain(ADomain);
    if (!IsValidMailHostName(domain))
        return false;
    // A fixed mailbox name goes into the query, so the user's real address is not sent.
    // AEmailAddress is used only afterwards, to fill in the user name while parsing.
    const std::string query = UrlEncode("autoconfig@" + domain);
    for (const std::string& url : {"https://autoconfig." + domain + "/mail/config-v1.1.xml?emailaddress=" + query,
             "https://" + domain + "/.well-known/autoconfig/mail/config-v1.1.xml?emailaddress=" + query})
        if (TryFetchAndParse(url, AEmailAddress, domain, AProfile))
            return true;
    AProfile = {};
    return false;
}

// Only the domain goes to the database, as the last part of the URL. The address stays here and is
// used for parsing the answer.
bool TryIspDatabaseAutoconfig(std::string_view AEmailAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile)
{
    AProfile = {};
    const std::string domain = NormalizeDomain(ADomain);
    if (!IsValidMailHostName(domain))
        return false;
    if (TryFetchAndParse(IspDatabaseBaseUrl() + UrlEncode(domain), AEmailAddress, domain, AProfile))
        return true;
    AProfile = {};
    return false;
}

bool TryProbeExchangeAutodiscover(std::string_view AEmailAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile)
{
    AProfile = {};
    const std::string domain = NormalizeDomain(ADomain);
    if (!IsValidMailHostName(domain))
        return false;
    // Both URLs are built up front, but the loop returns at the first server that answers like
    // Exchange.
    for (const std::string& url : {"https://autodiscover." + domain + "/autodiscover/autodiscover.xml",
             "https://" + domain + "/autodiscover/autodiscover.xml"}) {
        if (!ProbeOne(url))
            continue;
        // The prefix keeps this Id apart from that of an autoconfig profile, which is the bare
        // domain.
        AProfile.Id = "exchange:" + domain;
        AProfile.DisplayName = "Microsoft Exchange";
        AProfile.Domain = domain;
        AProfile.Kind = Domain::mdkExchange;
        // Host holds the complete autodiscover URL here, not a host name as in the IMAP profiles;
        // code that reads it has to look at Kind first.
        AProfile.Incoming.Host = url;
        AProfile.Incoming.Port = 443;
        AProfile.Incoming.Security = "tls";
        AProfile.Incoming.UserName = Core::TrimCopy(AEmailAddress);
        AProfile.Incoming.AuthMode = "password";
        // Set last, when Incoming is complete: the one endpoint stands for both directions.
        AProfile.Outgoing = AProfile.Incoming;
        return true;
    }
    return false;
}

}
