#pragma once

// The background image loads of the viewer: one bounded queue of image keys (1024 deep)
// served by sixteen loader threads, which fetch and decode each key, admit the bitmap to
// the image store, and report newly cached keys to the main thread in one coalesced
// refresh. Failed loads go into the store's 15-second back-off; a remote key nobody wants
// any more is dropped before its fetch.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace HtmlViewer {

class THtmlViewerViewport;

inline constexpr int32_t ImageLoaderThreadCount = 16;
inline constexpr size_t ImageRequestQueueDepth = 1024;
inline constexpr std::chrono::milliseconds ImageQueueTimeout { 100 };

// A bounded blocking queue of texts with time-outs on both ends.
class TBoundedKeyQueue {
public:
    explicit TBoundedKeyQueue(size_t ADepth);
    // False when no room came within the time-out (0: do not wait).
    bool Push(const std::string& AKey, std::chrono::milliseconds ATimeout);
    // False on a time-out.
    bool Pop(std::string& AKey, std::chrono::milliseconds ATimeout);
    size_t Size();

private:
    std::mutex FLock;
    std::condition_variable FNotEmpty;
    std::condition_variable FNotFull;
    std::deque<std::string> FItems;
    size_t FDepth;
};

// Starts the loader threads (once; later calls do nothing while they run).
void StartImageLoaderThreads(int32_t ACount = ImageLoaderThreadCount);
// Tells every loader to stop, wakes them with one empty key each and waits for them.
void StopImageLoaderThreads();
bool ImageLoaderThreadsRunning();

// One loader's work on one key.
void ProcessQueuedHtmlImageLoad(const std::string& AKey);

// Queues the load of an image for a viewport. A remote key counts as demanded by the
// viewport; a cached, pending or backed-off key is not queued again. Never waits for
// room: a full queue drops the request (logged). False when the key was not queued.
// ATrackResult: the viewport's remote-image tracker expects a result for the key, so a
// cached remote key is queued anyway and a dropped or backed-off one reports failure.
// Nothing happens at all in capture-snapshot mode.
bool RequestImageLoad(THtmlViewerViewport& AViewport, const std::string& AUrl, bool ATrackResult = false);

// A viewport's demand for remote keys, mirrored in the process-wide counts.
void AddViewerRemoteImageDemand(THtmlViewerViewport& AViewport, const std::string& AKey);
void ReleaseViewerRemoteImageDemand(THtmlViewerViewport& AViewport, const std::string& AKey);
void ReleaseAllViewerRemoteImageDemands(THtmlViewerViewport& AViewport);

// Delivers the result of one load, on the main thread and in order after the refresh for
// it, to every live viewport (any thread may call it).
void QueueRemoteImageLoadResult(const std::string& AKey, bool ASucceeded);
// One viewport's part of a result: its demand ends and its tracker counts the result;
// the tracker's last expected key ends the tracked load.
void ApplyImageLoadResult(THtmlViewerViewport& AViewport, const std::string& AKey, bool ASucceeded);
// Ends a tracked remote-image load once: the tracker stops and the viewport's
// OnRemoteImagesLoadComplete fires.
void DoRemoteImagesLoadComplete(THtmlViewerViewport& AViewport, bool ASucceeded);

// The viewers repaint or lay out again for newly cached keys (through the handler below).
void RefreshViewersForLoadedImages(const std::vector<std::string>& AKeys);

// The loader threads for as long as the object lives: the viewer control holds one, and
// the last holder to go away stops and joins the threads.
class TImageLoaderThreadsUse {
public:
    TImageLoaderThreadsUse();
    ~TImageLoaderThreadsUse();
    TImageLoaderThreadsUse(const TImageLoaderThreadsUse&) = delete;
    TImageLoaderThreadsUse& operator=(const TImageLoaderThreadsUse&) = delete;
};

// Receives, on the main thread, the keys cached since the last call; by default the live
// viewers repaint or lay out again (RefreshLiveViewersForLoadedImages).
using TLoadedImagesHandler = std::function<void(const std::vector<std::string>& AKeys)>;
void SetLoadedImagesHandler(TLoadedImagesHandler AHandler);

}
