#pragma once

// Host-name rules shared by account set-up and discovery.

#include <string>
#include <string_view>

namespace Velmora::Application {

// Whether AHost lies in ADomain: both trimmed, lower-cased (ASCII) and stripped of
// trailing dots, then equal, or the host ends with "." followed by the domain. A label
// boundary is required, so "evilgmail.com" does not lie in "gmail.com". An empty domain
// contains nothing.
bool HostMatchesDomain(std::string_view AHost, std::string_view ADomain);

// The host-name rule every host from autoconfig documents, DNS answers and addresses
// must pass: trimmed, lower-cased and stripped of trailing dots, 3 to 253 characters of
// a-z, 0-9, "-" and ".", with a "." but no "..", labels of 1 to 63 characters that
// neither begin nor end with "-", not a dotted IP address, not "localhost" and not in
// ".local", ".localhost", ".internal" or ".lan".
bool IsValidMailHostName(std::string_view AText);

// The domain of an e-mail address: the address trimmed and lower-cased with the user's
// locale, the text after its last "@"; empty when it has no "@" or ends with one.
std::string ExtractEmailDomain(std::string_view AAddress);

}
