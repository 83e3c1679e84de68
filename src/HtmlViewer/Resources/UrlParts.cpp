/*
 * Splits an absolute URL by letting libcurl parse it and copying each part into a string of its
 * own.
 */
#include "HtmlViewer/Resources/UrlParts.h"

#include "Core/Utf8.h"

#include <curl/curl.h>

#include <memory>

namespace HtmlViewer {

bool TryParseBrowserUrlParts(std::string_view AUrl, THtmlBrowserUrlParts& AParts, THtmlBrowserUrlPort APort)
{
    // Cleared first, so a failed parse leaves empty parts; AUrl must therefore not view a string
    // inside AParts.
    AParts = {};
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(AUrl).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return false;
    const auto part = [&](CURLUPart APart, unsigned AFlags = 0) {
        char* text = nullptr;
        std::string value;
        if (curl_url_get(url.get(), APart, &text, AFlags) == CURLUE_OK && text)
            value = text;
        // libcurl allocates the text, so it is freed here; curl_free accepts null.
        curl_free(text);
        return value;
    };
    AParts.Scheme = Velmora::Core::AsciiLowerCase(part(CURLUPART_SCHEME));
    AParts.Host = part(CURLUPART_HOST);
    // For an https URL without a port, hbupWithDefault gives "443".
    AParts.Port = part(CURLUPART_PORT, APort == hbupWithDefault ? CURLU_DEFAULT_PORT : 0);
    AParts.Path = part(CURLUPART_PATH);
    AParts.Query = part(CURLUPART_QUERY);
    AParts.Fragment = part(CURLUPART_FRAGMENT);
    if (AParts.Path.empty())
        AParts.Path = "/";
    return true;
}

}
