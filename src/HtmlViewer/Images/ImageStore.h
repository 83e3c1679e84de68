#pragma once

// The process-wide image store of the viewer: decoded bitmaps by image key (at most 256
// and 192 MiB, least recently used out first), the natural size of every image whose
// size became known (kept for the life of the process, with a revision number), the
// keys being loaded, the remote keys some viewport still wants, the failure back-off,
// and the generations through which newly known sizes make cached scenes out of date.
//
// One monitor guards all of it and is held only around short map and list operations.
// Operations documented "caller holds the monitor" take a TImageStoreLock the caller
// made; every other operation locks by itself.
//
// Bitmaps leave the store as THtmlBitmap values, which share their pixels: a painter
// that holds one keeps the pixels alive even when another thread evicts the key.

#include "HtmlViewer/Images/ImageNaturalSize.h"
#include "HtmlViewer/Resources/PreloadHints.h"
#include "HtmlViewer/Text/Canvas.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace HtmlViewer {

struct THtmlLayoutRun;
struct THtmlLayoutCell;
class THtmlViewerViewport;

// How content depends on one image: 0 not at all, 1 at a size fixed without it (a
// repaint suffices), 2 its layout follows the image's size (relayout).
using THtmlImageDependency = uint8_t;

inline constexpr int32_t MaxCachedImageBitmaps = 256;
inline constexpr int64_t MaxCachedImageBytes = 201326592; // 192 MiB
inline constexpr int32_t MaxImageBitmapSide = 2048;
inline constexpr int64_t ImageFailureBackoffMs = 15000;

// Image keys.
std::string NormalizeImageUrl(std::string_view AUrl);
bool IsRemoteUrl(std::string_view AUrl);
bool SameImageUrl(std::string_view AUrlA, std::string_view AUrlB);
bool ContainsImageUrlText(std::string_view AText, std::string_view AUrl);

// Dependency levels.
inline THtmlImageDependency MaxImageDependency(THtmlImageDependency A, THtmlImageDependency B) { return A > B ? A : B; }
THtmlImageDependency ClampImageDependencyForClip(THtmlImageDependency ALevel, bool AClipped);
THtmlImageDependency GetHtmlImageDependency(std::string_view AHtml, std::string_view AUrl);
THtmlImageDependency GetLayoutRunImageDependency(const THtmlLayoutRun& ARun, std::string_view AUrl);
THtmlImageDependency GetLayoutCellImageDependency(const THtmlLayoutCell& ACell, std::string_view AUrl);
// The small CSS readers the dependency test uses.
std::string GetStyleDeclarationValue(std::string_view AStyle, std::string_view AName);
float ParseSimpleCssLength(std::string_view AText);

// The monitor of the store, for the operations that expect the caller to hold it.
class TImageStoreLock {
public:
    TImageStoreLock();
    ~TImageStoreLock();
    TImageStoreLock(const TImageStoreLock&) = delete;
    TImageStoreLock& operator=(const TImageStoreLock&) = delete;

private:
    std::unique_lock<std::mutex> FLock;
};

// Natural sizes. Store: the caller holds the monitor; false when nothing changed.
bool StoreImageNaturalSize(const TImageStoreLock&, std::string_view AUrl, TSizeF ASize);
// Inside a scene build with a snapshot only the snapshot is read.
bool TryGetImageNaturalSize(std::string_view AUrl, TSizeF& ASize);
// The sizes known now for the image hints (remote ones only when allowed); AGeneration
// is the highest revision copied (0 when none).
std::shared_ptr<const THtmlNaturalSizeSnapshot> SnapshotImageNaturalSizes(
    const std::vector<THtmlBrowserPreloadHint>& AHints, bool ARemoteAllowed, int64_t& AGeneration);

// Generations.
int64_t GetGlobalImageGeneration();
int64_t RaiseGlobalImageGeneration();
int64_t GetViewportImageGeneration(const THtmlViewerViewport* AViewport);
int64_t GetCurrentImageGeneration();

// The bitmap cache.
int64_t EstimateBitmapBytes(const THtmlBitmap& ABitmap);
// A bitmap wider or taller than 2048 px becomes a copy scaled to fit 2048 x 2048.
void DownscaleLargeBitmap(THtmlBitmap& ABitmap);
// The cached bitmap of a key, marked recently used; false for an empty key or a miss.
bool TryGetCachedImageBitmap(std::string_view AUrl, THtmlBitmap& ABitmap);
// The natural size recorded for a cached bitmap (its size before the downscale).
bool TryGetBitmapNaturalSize(const THtmlBitmap& ABitmap, TSizeF& ASize);
// Admits a decoded bitmap (already downscaled) whose decoded size was ANaturalSize:
// the key leaves the pending set and the back-off; an existing bitmap is kept unless
// AReplace. True when the key holds a bitmap afterwards.
bool AdmitImageBitmap(std::string_view AUrl, const THtmlBitmap& ABitmap, TSizeF ANaturalSize, bool AReplace);

// Caller holds the monitor.
void TouchImageCacheKey(const TImageStoreLock&, const std::string& AKey);
void TrimImageBitmapCache(const TImageStoreLock&);
bool IsImageInFailureBackoff(const TImageStoreLock&, const std::string& AKey);
void SetImageFailureBackoff(const TImageStoreLock&, const std::string& AKey);
bool IsImagePending(const TImageStoreLock&, const std::string& AKey);
void SetImagePending(const TImageStoreLock&, const std::string& AKey, bool APending);
bool IsImageCached(const TImageStoreLock&, const std::string& AKey);

// Remote demand: how many viewports want a key.
void AddRemoteImageDemand(const std::string& AKey);
void ReleaseRemoteImageDemand(const std::string& AKey);
int32_t GetRemoteImageDemand(const std::string& AKey);
// The same while the caller holds the monitor.
int32_t GetRemoteImageDemand(const TImageStoreLock&, const std::string& AKey);

int32_t GetPendingImageLoadCount();
int32_t GetCachedImageBitmapCount();

// Empties every structure and restarts the counters (tests and shutdown).
void ResetImageStore();

// Time source of the back-off, in milliseconds (tests replace it).
using TImageStoreClock = int64_t (*)();
void SetImageStoreClock(TImageStoreClock AClock);

}
