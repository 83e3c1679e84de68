#pragma once

// Signature HTML made ready to send: cleaned like pasted HTML, a picture that was lost
// when the signature was copied out of Outlook restored from Outlook's own signature
// files, and every embedded "data:image/..." picture replaced by a "cid:" reference with
// a separate image part, so the transport sends it as an inline attachment. Prepared
// results are kept in a process-wide cache of at most 32 entries, emptied whole when it
// is full, keyed by the signature's length and a SHA-256 digest of name and HTML.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Application {

struct TSignatureEmbeddedImage {
    std::string ContentId; // without "cid:"
    std::string ContentType; // "image/png", "image/gif" or "image/jpeg"
    std::string Extension; // ".png", ".gif" or ".jpg"
    std::string Data; // the decoded bytes

    bool operator==(const TSignatureEmbeddedImage&) const = default;
};

struct TPreparedSignatureContent {
    std::string Html;
    // In the order of their references in Html.
    std::vector<TSignatureEmbeddedImage> Images;
};

inline constexpr size_t MaxSignatureImageBytes = 10 * 1024 * 1024;
inline constexpr size_t SignatureCacheCapacity = 32;

// Removes every U+FFFC, then restores a lost picture and normalises like pasted HTML.
std::string NormalizeSignatureHtml(std::string_view AHtml, std::string_view ASignatureName);
// Prepares the HTML (with no signature name) into the cache unless it is there already.
void PreloadSignatureContent(std::string_view AHtml);
// The prepared HTML and its images, from the cache when present. A blank HTML comes back
// unchanged with no images and is not cached.
std::string PrepareSignatureContent(
    std::string_view AHtml, std::vector<TSignatureEmbeddedImage>& AImages, std::string_view ASignatureName);

// The number of cached entries (for diagnostics and tests) and emptying the cache.
size_t SignatureCacheSize();
void ClearSignatureCache();

}
