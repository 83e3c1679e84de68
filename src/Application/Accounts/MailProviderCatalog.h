#pragma once

// The built-in, reviewed list of mail providers that account discovery trusts most: by
// address domain (exact match only) and by MX host (the host equals a pattern or lies
// below it, HostMatchesDomain). A hit is a full profile with IMAP and SMTP endpoints, or
// for providers without IMAP access a profile of kind mdkUnsupported with the reason.

#include "Domain/AccountDiscovery.h"

#include <string>
#include <string_view>

namespace Velmora::Application {

// The Microsoft Graph endpoint of API version 1.0, the "host" of Microsoft 365 profiles.
inline constexpr std::string_view MicrosoftGraphEndpoint = "https://graph.microsoft.com/v1.0";

struct TProviderDefinition {
    std::string_view Id;
    std::string_view Name;
    std::string_view Domains; // separated by ";"
    std::string_view IncomingHost;
    int32_t IncomingPort;
    std::string_view IncomingSecurity;
    std::string_view IncomingUser;
    std::string_view OutgoingHost;
    int32_t OutgoingPort;
    std::string_view OutgoingSecurity;
    std::string_view OutgoingUser;
    std::string_view AuthMode;
    std::string_view OAuthProvider;
};

Domain::TMailProviderProfile MakeProviderProfile(const TProviderDefinition& ARow, std::string_view ADomain);
bool TryFindProviderByDomain(std::string_view ADomain, Domain::TMailProviderProfile& AProfile);
// Profiles of the MX table have an empty Domain (the discovery service fills it in).
bool TryFindProviderByMxHost(std::string_view AMxHost, Domain::TMailProviderProfile& AProfile);

}
