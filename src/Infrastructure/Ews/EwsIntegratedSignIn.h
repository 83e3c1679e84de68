#pragma once

// Integrated sign-in to Exchange: the user's Kerberos credentials (the default ticket
// cache) answer the server's Negotiate challenge, without a password.
//
// The configured sign-in name must name the ticket cache's principal in full, realm
// included ("user@REALM" or "REALM\user", letter case ignored): a name that matches only
// in its user part is someone else. The request goes only to the host the account
// configured, so no other server can ask for a ticket in the user's name.

#include <functional>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

// The principal of the default Kerberos ticket cache ("user@REALM"), empty when there is
// no cache or no principal.
std::string QueryKerberosPrincipal();
// Replaces the reader of the ticket-cache principal (tests); an empty function restores it.
void SetKerberosPrincipalReader(std::function<std::string()> AReader);

// True when the trimmed user name (or, when that is empty, the address) names the
// ticket cache's principal: "user@REALM" or "REALM\user", letter case ignored.
bool CanUseWindowsSignIn(std::string_view AEmailAddress, std::string_view AUserName);

}
