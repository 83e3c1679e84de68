#pragma once

// One request's companion while the loader follows redirects: it records the URL the
// request finally lands on, refuses a redirect once cancellation is requested, and aborts
// the transfer when the body grows beyond a byte cap or cancellation is requested.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace HtmlViewer {

// True means: stop. A caller may pass none.
using THtmlBrowserCancelQuery = std::function<bool()>;

inline bool IsCancelRequested(const THtmlBrowserCancelQuery& AQuery) { return AQuery && AQuery(); }

// ARelative resolved against ABase (RFC 3986 §5.2); empty when either cannot be parsed.
std::string ResolveBrowserRedirectUrl(std::string_view ABase, std::string_view ARelative);

class THtmlBrowserRedirectTracker {
public:
    // AMaxResponseBytes 0 or less: no cap.
    THtmlBrowserRedirectTracker(std::string_view ARequestedUrl, THtmlBrowserCancelQuery AShouldCancel, int64_t AMaxResponseBytes);

    // Before a redirect is followed: false when cancelled. Otherwise a non-empty Location
    // resolved against ARequestUrl becomes the final URL.
    bool Redirect(std::string_view ARequestUrl, std::string_view ALocation);
    // For every received chunk: true means abort (too large or cancelled). A declared
    // length over the cap aborts at once; otherwise the count received decides.
    bool ReceiveData(int64_t AContentLength, int64_t AReadCount);

    const std::string& FinalUrl() const { return FFinalUrl; }
    bool ResponseTooLarge() const { return FResponseTooLarge; }

private:
    THtmlBrowserCancelQuery FShouldCancel;
    std::string FFinalUrl;
    int64_t FMaxResponseBytes;
    bool FResponseTooLarge = false;
};

}
