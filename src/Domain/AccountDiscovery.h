#pragma once

// Records of account discovery: what is known about a mail provider and where that
// knowledge came from. The discovery service fills them; the account dialog shows them
// and creates the account from the profile.

#include <cstdint>
#include <string>

namespace Velmora::Domain {

enum TMailDiscoveryKind : int32_t {
    mdkUnknown,
    mdkImap,
    mdkExchange,
    mdkMicrosoft365,
    mdkUnsupported,
};

enum TMailDiscoverySource : int32_t {
    mdsNone,
    // The program's own provider list.
    mdsBuiltInCatalog,
    // The provider's autoconfig document.
    mdsProviderAutoconfig,
    // The public ISP database of the Thunderbird project.
    mdsThunderbirdIspDb,
    // Derived from MX records.
    mdsDnsMx,
    // From SRV records.
    mdsDnsSrv,
};

// One server of a provider profile.
struct TMailServerEndpoint {
    std::string Host;
    int32_t Port = 0;
    // "tls", "starttls" or "none", as in TMailAccountSettings.
    std::string Security;
    std::string UserName;
    // "password" or "oauth2".
    std::string AuthMode;

    bool operator==(const TMailServerEndpoint&) const = default;
};

struct TMailProviderProfile {
    // Profile key.
    std::string Id;
    std::string DisplayName;
    // The mail domain the profile applies to.
    std::string Domain;
    TMailDiscoveryKind Kind = mdkUnknown;
    // IMAP server.
    TMailServerEndpoint Incoming;
    // SMTP server.
    TMailServerEndpoint Outgoing;
    // OAuth provider key as in TMailAccountSettings; empty for password sign-in.
    std::string OAuthProvider;
    std::string HelpText;
    // Why the provider cannot be used (for mdkUnsupported).
    std::string UnsupportedReason;

    bool operator==(const TMailProviderProfile&) const = default;
};

// One SRV record of a DNS answer (RFC 2782).
struct TMailSrvRecord {
    std::string Target;
    int32_t Port = 0;
    int32_t Priority = 0;
    int32_t Weight = 0;

    bool operator==(const TMailSrvRecord&) const = default;
};

struct TMailAccountDiscoveryResult {
    // A usable profile was found.
    bool Found = false;
    int32_t Confidence = 0;
    TMailDiscoverySource Source = mdsNone;
    TMailProviderProfile Profile;
    // Explanation for the user.
    std::string Detail;

    bool operator==(const TMailAccountDiscoveryResult&) const = default;
};

}
