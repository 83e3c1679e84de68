/*
 * Resolves redirect targets with libcurl's URL parser and keeps the state of one request while it
 * is followed. Redirect moves the final URL forward at each hop and ReceiveData checks each chunk
 * against the byte cap; both ask the same cancel query, but answer false and true respectively to
 * stop.
 */
#include "HtmlViewer/Resources/RedirectTracker.h"

#include "Core/Utf8.h"

#include <curl/curl.h>

#include <memory>

namespace HtmlViewer {

namespace Core = Velmora::Core;

std::string ResolveBrowserRedirectUrl(std::string_view ABase, std::string_view ARelative)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    if (!url)
        return {};
    // CURLU_NON_SUPPORT_SCHEME: a Location naming another scheme (file:, ftp:) still
    // parses, so that the caller sees it and refuses it.
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(Core::Trim(ABase)).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return {};
    // Setting a URL on a handle that already holds one makes libcurl resolve it against the first,
    // so the base must go in before. Base path /x/y with ../z gives /z.
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(Core::Trim(ARelative)).c_str(),
            CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
        return {};
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string result = text;
    curl_free(text);
    return result;
}

THtmlBrowserRedirectTracker::THtmlBrowserRedirectTracker(
    std::string_view ARequestedUrl, THtmlBrowserCancelQuery AShouldCancel, int64_t AMaxResponseBytes)
    : FShouldCancel(std::move(AShouldCancel))
    , FFinalUrl(Core::Trim(ARequestedUrl))
    , FMaxResponseBytes(AMaxResponseBytes)
{
}

bool THtmlBrowserRedirectTracker::Redirect(std::string_view ARequestUrl, std::string_view ALocation)
{
    if (IsCancelRequested(FShouldCancel))
        return false;
    const std::string_view location = Core::Trim(ALocation);
    if (!location.empty()) {
        const std::string resolved = ResolveBrowserRedirectUrl(ARequestUrl, location);
        // An unresolvable Location leaves the last good URL in place.
        if (!resolved.empty())
            FFinalUrl = resolved;
    }
    return true;
}

bool THtmlBrowserRedirectTracker::ReceiveData(int64_t AContentLength, int64_t AReadCount)
{
    // A body of exactly the cap still passes, and a declared length of 0 or less is ignored.
    FResponseTooLarge = FMaxResponseBytes > 0
        && ((AContentLength > 0 && AContentLength > FMaxResponseBytes) || AReadCount > FMaxResponseBytes);
    return FResponseTooLarge || IsCancelRequested(FShouldCancel);
}

}
