#pragma once

// Copies a document's hinted remote images from the persistent image cache on disk into
// the shared bitmap cache before its scene is built ahead of display, so that the scene
// is laid out with their natural sizes and painted without placeholders. It never
// downloads anything. The work runs on up to four short-lived threads and the caller
// waits for them; decoding and disk reads happen outside the image store's monitor, and
// the store's pending set keeps a warm-up and a loader thread from loading one key twice.

#include "HtmlViewer/Resources/PreloadHints.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace HtmlViewer {

inline constexpr int32_t MaxPersistentWarmupThreads = 4;

struct THtmlPersistentWarmupResult {
    int32_t Distinct = 0; // distinct remote image keys among the hints
    int32_t Ready = 0;    // of those, cached afterwards (already or by this call)
    int32_t Threads = 0;  // worker threads started
};

// Nothing at all happens unless remote images are allowed.
THtmlPersistentWarmupResult WarmPersistentHtmlImagesForScene(
    const std::vector<THtmlBrowserPreloadHint>& APreloadHints, bool AAllowRemoteImages);
// True when the bitmap cache holds the image of the URL afterwards. A key another load
// is fetching is left to it (False).
bool TryWarmPersistentImage(std::string_view AUrl);

}
