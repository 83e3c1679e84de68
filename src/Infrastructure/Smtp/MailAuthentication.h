#pragma once

// SASL XOAUTH2 sign-in material shared by the IMAP and SMTP clients: the initial client
// response "user=" U ^A "auth=Bearer " T ^A ^A (sent base64-encoded by AUTHENTICATE
// XOAUTH2 or AUTH XOAUTH2). A server's error challenge is answered with an empty
// response, after which the server sends its final failure.

#include <string>

namespace Velmora::Infrastructure {

// Raises EArgumentException "OAuth2 benoetigt Benutzername und Zugriffstoken." when the
// user name or the token is blank; both are used untrimmed otherwise. CR or LF in either
// is refused the same way.
std::string BuildXOAuth2InitialResponse(const std::string& AUserName, const std::string& AAccessToken);

// Switches a libcurl SMTP handle (CURL*) to XOAUTH2 with that user and token,
// checked as above.
void ConfigureSmtpXOAuth2(void* ACurlHandle, const std::string& AUserName, const std::string& AAccessToken);

}
