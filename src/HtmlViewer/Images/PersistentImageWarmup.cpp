/*
 * Fills the shared bitmap cache from the disk cache for a list of image hints. The calling thread
 * first reduces the hints to distinct remote keys and counts those cached already; the others go
 * into one shared work record, from which a few threads claim keys by index. Each key is marked
 * pending, loaded, decoded, reduced and admitted, with the store lock held just for the short
 * checks and marks and not during loading or decoding. The caller joins the threads before it
 * reads their count.
 */
#include "HtmlViewer/Images/PersistentImageWarmup.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageDecoding.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Resources/PersistentImageCache.h"
#include "HtmlViewer/Text/ComponentLog.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

namespace HtmlViewer {

namespace {

// The work the threads share: the keys (read only) and two counters.
struct TWarmupWork {
    std::vector<std::string> Keys;
    // Starts at -1 because Run increments before it reads: the first claim gets 0. With three keys
    // the claims 0, 1 and 2 do work, and a thread that draws 3 or more ends.
    std::atomic<int32_t> NextIndex { -1 };
    std::atomic<int32_t> Ready { 0 };

    void Run()
    {
        for (;;) {
            const int32_t index = ++NextIndex;
            if (index >= static_cast<int32_t>(Keys.size()))
                return;
            // An exception that left a thread's function would end the process through
            // std::terminate, so it has to stop here.
            try {
                if (TryWarmPersistentImage(Keys[static_cast<size_t>(index)]))
                    ++Ready;
            } catch (...) {
                // A failing image is skipped; the others go on.
            }
        }
    }
};

// Either sign is enough and ASCII case does not matter: an entry with an empty content type is
// still drawn as SVG when its final URL ends in ".svg".
bool IsSvgEntry(std::string_view AContentType, std::string_view AFinalUrl)
{
    return Velmora::Core::AsciiLowerCase(Velmora::Core::Trim(AContentType)) == "image/svg+xml"
        || Velmora::Core::AsciiLowerCase(AFinalUrl).ends_with(".svg");
}

// Takes back the pending mark on the paths that end without an admission. If the mark stayed,
// later calls for this key would keep returning false. It takes the store lock itself, so the
// callers here hold none.
void LeavePending(const std::string& AKey)
{
    const TImageStoreLock lock;
    SetImagePending(lock, AKey, false);
}

}

bool TryWarmPersistentImage(std::string_view AUrl)
{
    // 1.
    const std::string key = NormalizeImageUrl(AUrl);
    if (key.empty() || !IsRemoteUrl(key))
        return false;
    // 2. Whoever finds the key pending leaves it to the load in progress.
    {
        // The cache test, the pending test and the mark share one lock; with separate locks two
        // threads could both find the key free and load it twice.
        const TImageStoreLock lock;
        if (IsImageCached(lock, key))
            return true;
        if (IsImagePending(lock, key))
            return false;
        SetImagePending(lock, key, true);
    }
    // 3.
    std::string bytes;
    std::string finalUrl;
    std::string contentType;
    if (!TryLoadPersistentImage(key, bytes, finalUrl, contentType)) {
        LeavePending(key);
        return false;
    }
    // 4-5. Decoding is bounded and already reduces large bitmaps to fit 2048 x 2048; the
    //      natural size stays the decoded one. Bytes that do not decode are a broken entry.
    THtmlDecodedImage image;
    try {
        image = IsSvgEntry(contentType, finalUrl) ? RasterizeSvgImage(bytes) : DecodeImageFromBytes(bytes);
    } catch (...) {
        // An exception becomes a null bitmap, so it takes the same path as undecodable bytes: the
        // disk entry is removed and the key released.
        image = {};
    }
    if (image.Bitmap.IsNull()) {
        RemovePersistentImage(key);
        LeavePending(key);
        return false;
    }
    // A bitmap that exists but has no area is not admitted; unlike a null one, it leaves the disk
    // entry in place.
    if (image.Bitmap.Width() <= 0 || image.Bitmap.Height() <= 0) {
        LeavePending(key);
        return false;
    }
    DownscaleLargeBitmap(image.Bitmap);
    // 6. As the loader threads admit: a bitmap cached meanwhile is kept.
    AdmitImageBitmap(key, image.Bitmap, image.NaturalSize, false);
    return true;
}

THtmlPersistentWarmupResult WarmPersistentHtmlImagesForScene(
    const std::vector<THtmlBrowserPreloadHint>& APreloadHints, bool AAllowRemoteImages)
{
    THtmlPersistentWarmupResult result;
    // 1.
    if (!AAllowRemoteImages)
        return result;
    // 2. Distinct remote image keys; those cached already count as ready.
    auto work = std::make_shared<TWarmupWork>();
    std::unordered_set<std::string> seen;
    for (const THtmlBrowserPreloadHint& hint : APreloadHints) {
        if (hint.Kind != hbpkImage)
            continue;
        const std::string key = NormalizeImageUrl(hint.Url);
        // The insertion comes last in the test, so seen holds just valid remote keys, and a
        // repeated URL is dropped whether or not its image is cached.
        if (key.empty() || !IsRemoteUrl(key) || !seen.insert(key).second)
            continue;
        bool cached = false;
        {
            const TImageStoreLock lock;
            cached = IsImageCached(lock, key);
        }
        if (cached)
            ++work->Ready;
        else
            work->Keys.push_back(key);
    }
    // 3.
    result.Distinct = static_cast<int32_t>(seen.size());
    // Never more threads than keys: two uncached keys get two threads, ten get four, none get
    // none.
    result.Threads = std::min<int32_t>(MaxPersistentWarmupThreads, static_cast<int32_t>(work->Keys.size()));
    // 4-5.
    if (result.Threads > 0) {
        std::vector<std::thread> threads;
        threads.reserve(static_cast<size_t>(result.Threads));
        for (int32_t i = 0; i < result.Threads; ++i)
            threads.emplace_back([work] { work->Run(); });
        // Joining ends all writes to Ready before it is read below, and a std::thread destroyed
        // while still joinable would terminate the process.
        for (std::thread& thread : threads)
            thread.join();
    }
    // 6.
    result.Ready = work->Ready;
    // Of five distinct keys with two cached before and two warmed now, the line says 4/5; with
    // nothing ready no line is written.
    if (result.Ready > 0) {
        char line[96];
        std::snprintf(line, sizeof line, "persistent image scene warmup: %d/%d cached images ready", result.Ready,
            result.Distinct);
        WriteComponentLog(MailHtmlLogChannel, line);
    }
    return result;
}

}
