#include "Infrastructure/Smtp/MailAuthentication.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include <curl/curl.h>

namespace Velmora::Infrastructure {

namespace {

void CheckXOAuth2Arguments(const std::string& AUserName, const std::string& AAccessToken)
{
    if (Core::Trim(AUserName).empty() || Core::Trim(AAccessToken).empty() || AUserName.find_first_of("\r\n\x01") != std::string::npos
        || AAccessToken.find_first_of("\r\n\x01") != std::string::npos)
        throw Core::EArgumentException("OAuth2 benoetigt Benutzername und Zugriffstoken.");
}

}

std::string BuildXOAuth2InitialResponse(const std::string& AUserName, const std::string& AAccessToken)
{
    CheckXOAuth2Arguments(AUserName, AAccessToken);
    return "user=" + AUserName + "\x01" + "auth=Bearer " + AAccessToken + "\x01\x01";
}

void ConfigureSmtpXOAuth2(void* ACurlHandle, const std::string& AUserName, const std::string& AAccessToken)
{
    CheckXOAuth2Arguments(AUserName, AAccessToken);
    CURL* curl = static_cast<CURL*>(ACurlHandle);
    curl_easy_setopt(curl, CURLOPT_USERNAME, AUserName.c_str());
    curl_easy_setopt(curl, CURLOPT_XOAUTH2_BEARER, AAccessToken.c_str());
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=XOAUTH2");
}

}
