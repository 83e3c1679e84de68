#pragma once

// The subresources an HTML text refers to, found with regular expressions before the
// document is laid out: stylesheets, images, scripts and fonts, each resolved against a
// base URL when one is given. The pipeline counts and offers a message's remote images
// from these hints; the viewer's preloading fetches them (PreloadHintedResources), and
// only after the user allowed remote content for that message.

#include "HtmlViewer/Resources/ResourceLoader.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace HtmlViewer {

enum THtmlBrowserPreloadKind : uint8_t { hbpkUnknown, hbpkStylesheet, hbpkImage, hbpkScript, hbpkFont };

struct THtmlBrowserPreloadHint {
    std::string Url;
    THtmlBrowserPreloadKind Kind = hbpkUnknown;
    std::string Media;
    std::string MimeType;

    bool operator==(const THtmlBrowserPreloadHint&) const = default;
};

// A base that is not a URL, or a relative path that climbs above the root.
class EBrowserUrlError : public Velmora::Core::EArgumentException {
public:
    using Velmora::Core::EArgumentException::EArgumentException;
};

// ARelative as an absolute URL against ABase (RFC 3986 §5.2 for paths, without segment
// processing of absolute paths). References with a scheme, "data:", "mailto:",
// "javascript:" and an empty base leave the reference as it is (trimmed). Raises
// EBrowserUrlError as above.
std::string ResolveBrowserUrl(std::string_view ABase, std::string_view AReference);
// The value of attribute AName in the text of one tag, quoted or not; empty when absent.
std::string ReadTagAttribute(std::string_view ATagText, std::string_view AName);
THtmlBrowserPreloadKind PreloadKindFromAs(std::string_view AValue);
THtmlBrowserPreloadKind PreloadKindFromUrl(std::string_view AUrl);

// The hints in discovery order, no two of one kind with URLs equal ignoring ASCII case.
class THtmlBrowserPreloadHintList {
public:
    // Decodes character references, resolves against ABase and appends unless present. A
    // reference that cannot be resolved is skipped alone; the rest of the text still
    // yields its hints.
    void Add(std::string_view ABase, std::string_view AReference, THtmlBrowserPreloadKind AKind, std::string_view AMedia = {},
        std::string_view AMimeType = {});
    // The first token of every comma-separated candidate, as images.
    void AddSrcset(std::string_view ABase, std::string_view ASrcset);
    // @import (stylesheets), url() inside @font-face (fonts) and every other url().
    void ScanCss(std::string_view ACss, std::string_view ABase);

    const std::vector<THtmlBrowserPreloadHint>& Hints() const { return FHints; }
    std::vector<THtmlBrowserPreloadHint> Take() { return std::move(FHints); }
    // References skipped because they could not be resolved.
    int32_t SkippedCount() const { return FSkipped; }

private:
    std::vector<THtmlBrowserPreloadHint> FHints;
    std::unordered_set<std::string> FSeen;
    int32_t FSkipped = 0;
};

std::vector<THtmlBrowserPreloadHint> DiscoverPreloadHints(std::string_view AHtml, std::string_view ABaseUrl);

// Whether the remote content of a message may be fetched: the user's consent for it.
enum THtmlBrowserRemoteConsent : uint8_t { hbrcRefused, hbrcAllowed };

// The viewer's document preloading for a message's hints: stylesheets as text, everything
// else as bytes, through ALoader, never from local files; what a fetched style sheet names
// (@import, @font-face and other url()s) is fetched after the hints. Without consent
// nothing is fetched at all. Returns how many hints were fetched; failures of single hints count as
// not fetched, and a fetch that raised is handed to AOnFailure when one is given.
using THtmlPreloadFailureReport = std::function<void(const THtmlBrowserPreloadHint& AHint, const std::exception& AError)>;
int32_t PreloadHintedResources(THtmlBrowserResourceLoader& ALoader, const std::vector<THtmlBrowserPreloadHint>& AHints,
    THtmlBrowserRemoteConsent AConsent, const THtmlBrowserCancelQuery& AShouldCancel = {},
    const THtmlPreloadFailureReport& AOnFailure = {});

}
