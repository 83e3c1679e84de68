#pragma once

// Mail auto-configuration: autoconfig documents (config-v1.1.xml, from the provider or
// the public ISP database) and the Exchange autodiscover probe, turned into a provider
// profile. Defensive by design: HTTPS only, redirects never followed, 4 s to connect and
// 6 s without progress, at most 262,144 bytes of body, no DTDs or entities, every host
// through IsValidMailHostName, and only encrypted endpoints (SSL/TLS or STARTTLS).
//
// The profile's hosts come from outside answers; the account dialog shows them to the
// user before any password is sent there.

#include "Domain/AccountDiscovery.h"

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

inline constexpr size_t MaxAutoconfigBytes = 262144;

// The base URL of the public ISP database (ends with "/v1.1/"); tests point it elsewhere.
void SetIspDatabaseBaseUrl(std::string AUrl);
std::string IspDatabaseBaseUrl();

// One GET of an XML document; false for anything but status 200 with 1 to 262,144 bytes
// of non-blank text.
bool TryFetchAutoconfigDocument(std::string_view AUrl, std::string& AText);
bool TryParseAutoconfigXml(std::string_view AXml, std::string_view AEmailAddress, std::string_view ADomain,
    Domain::TMailProviderProfile& AProfile);
// The provider's own document: "https://autoconfig.<domain>/mail/config-v1.1.xml", then
// "https://<domain>/.well-known/autoconfig/mail/config-v1.1.xml"; the address sent is
// "autoconfig@<domain>", never the user's.
bool TryProviderAutoconfig(std::string_view AEmailAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile);
bool TryIspDatabaseAutoconfig(std::string_view AEmailAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile);
// An unauthenticated GET of ".../autodiscover/autodiscover.xml" at "autodiscover.<domain>",
// then at the domain: a 401 with an Exchange header and a known sign-in scheme.
bool TryProbeExchangeAutodiscover(std::string_view AEmailAddress, std::string_view ADomain, Domain::TMailProviderProfile& AProfile);

}
