#include "HtmlViewer/Images/ImageLoadQueue.h"

#include "Core/Exceptions.h"
#include "HtmlViewer/Images/ImageDecoding.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <memory>
#include <thread>
#include <typeinfo>
#include <unordered_set>

namespace HtmlViewer {

namespace {

void Log(const std::string& AText) { WriteComponentLog(MailHtmlLogChannel, AText); }

std::string Cut(const std::string& AText) { return AText.substr(0, 180); }

struct TLoaders {
    std::mutex Lock;
    std::vector<std::thread> Threads;
    std::atomic<bool> Terminated { false };
};

TLoaders& Loaders()
{
    static TLoaders loaders;
    return loaders;
}

TBoundedKeyQueue& Queue()
{
    static TBoundedKeyQueue queue(ImageRequestQueueDepth);
    return queue;
}

// The keys cached since the last refresh, and whether a refresh is queued.
struct TLoadedKeys {
    std::mutex Lock;
    std::unordered_set<std::string> Keys;
    bool RefreshQueued = false;
    TLoadedImagesHandler Handler;
};

TLoadedKeys& Loaded()
{
    static TLoadedKeys loaded;
    return loaded;
}

void DefaultLoadedImagesHandler(const std::vector<std::string>& AKeys)
{
    THtmlViewerViewport::RefreshLiveViewersForLoadedImages(AKeys);
}

void RunLoadedImagesRefresh()
{
    std::vector<std::string> keys;
    TLoadedImagesHandler handler;
    {
        TLoadedKeys& loaded = Loaded();
        std::lock_guard lock(loaded.Lock);
        keys.assign(loaded.Keys.begin(), loaded.Keys.end());
        loaded.Keys.clear();
        loaded.RefreshQueued = false;
        handler = loaded.Handler;
    }
    (handler ? handler : DefaultLoadedImagesHandler)(keys);
}

void ReportLoaded(const std::string& AKey)
{
    bool queue = false;
    {
        TLoadedKeys& loaded = Loaded();
        std::lock_guard lock(loaded.Lock);
        loaded.Keys.insert(AKey);
        if (!loaded.RefreshQueued) {
            loaded.RefreshQueued = true;
            queue = true;
        }
    }
    if (!queue)
        return;
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &RunLoadedImagesRefresh, Qt::QueuedConnection);
    else
        RunLoadedImagesRefresh();
}

void LoaderBody()
{
    TLoaders& loaders = Loaders();
    while (!loaders.Terminated) {
        std::string key;
        if (!Queue().Pop(key, ImageQueueTimeout) || key.empty())
            continue;
        ProcessQueuedHtmlImageLoad(key);
    }
}

}

TBoundedKeyQueue::TBoundedKeyQueue(size_t ADepth)
    : FDepth(ADepth)
{
}

bool TBoundedKeyQueue::Push(const std::string& AKey, std::chrono::milliseconds ATimeout)
{
    std::unique_lock lock(FLock);
    if (!FNotFull.wait_for(lock, ATimeout, [&] { return FItems.size() < FDepth; }))
        return false;
    FItems.push_back(AKey);
    FNotEmpty.notify_one();
    return true;
}

bool TBoundedKeyQueue::Pop(std::string& AKey, std::chrono::milliseconds ATimeout)
{
    std::unique_lock lock(FLock);
    if (!FNotEmpty.wait_for(lock, ATimeout, [&] { return !FItems.empty(); }))
        return false;
    AKey = std::move(FItems.front());
    FItems.pop_front();
    FNotFull.notify_one();
    return true;
}

size_t TBoundedKeyQueue::Size()
{
    std::lock_guard lock(FLock);
    return FItems.size();
}

void StartImageLoaderThreads(int32_t ACount)
{
    TLoaders& loaders = Loaders();
    std::lock_guard lock(loaders.Lock);
    if (!loaders.Threads.empty())
        return;
    loaders.Terminated = false;
    for (int32_t i = 0; i < ACount; ++i)
        loaders.Threads.emplace_back(&LoaderBody);
}

void StopImageLoaderThreads()
{
    TLoaders& loaders = Loaders();
    std::lock_guard lock(loaders.Lock);
    // 1. Terminate; 2. wake every waiting loader; 3. wait in list order.
    loaders.Terminated = true;
    for (size_t i = 0; i < loaders.Threads.size(); ++i)
        Queue().Push({}, std::chrono::milliseconds(0));
    for (auto& thread : loaders.Threads)
        thread.join();
    loaders.Threads.clear();
    std::string key;
    while (Queue().Pop(key, std::chrono::milliseconds(0))) {
    }
}

bool ImageLoaderThreadsRunning()
{
    TLoaders& loaders = Loaders();
    std::lock_guard lock(loaders.Lock);
    return !loaders.Threads.empty();
}

void ProcessQueuedHtmlImageLoad(const std::string& AKey)
{
    const bool remote = IsRemoteUrl(AKey);
    try {
        if (remote && GetRemoteImageDemand(AKey) <= 0) {
            TImageStoreLock lock;
            SetImagePending(lock, AKey, false);
            Log("discarded stale queued image before fetch: " + Cut(AKey));
            return;
        }
        bool cancelled = false;
        const auto shouldCancel = [&] {
            cancelled = remote && GetRemoteImageDemand(AKey) <= 0;
            return cancelled;
        };
        TSizeF natural;
        bool durable = false;
        THtmlBitmap bitmap;
        try {
            bitmap = LoadImageBitmapFromUrl(AKey, natural, durable, shouldCancel);
        } catch (const Velmora::Core::Exception& error) {
            Log(std::string("image queue load exception: ") + typeid(error).name() + ": " + error.what() + " url=" + Cut(AKey));
            TImageStoreLock lock;
            SetImagePending(lock, AKey, false);
            SetImageFailureBackoff(lock, AKey);
            return;
        }
        bool cached = false;
        bool requeue = false;
        {
            TImageStoreLock lock;
            SetImagePending(lock, AKey, false);
            if (!bitmap.IsNull() && bitmap.Width() > 0 && bitmap.Height() > 0) {
                StoreImageNaturalSize(lock, AKey, natural);
            } else if (!cancelled) {
                SetImageFailureBackoff(lock, AKey);
                Log("image load returned nil: " + Cut(AKey));
            } else if (GetRemoteImageDemand(AKey) > 0) {
                requeue = true;
                SetImagePending(lock, AKey, true);
            }
        }
        if (!bitmap.IsNull()) {
            cached = AdmitImageBitmap(AKey, bitmap, natural, false);
            if (cached)
                Log("image cached: " + Cut(AKey));
        }
        if (requeue && !Queue().Push(AKey, std::chrono::milliseconds(0))) {
            TImageStoreLock lock;
            SetImagePending(lock, AKey, false);
        }
        if (cached)
            ReportLoaded(AKey);
    } catch (const std::exception& error) {
        Log(std::string("image queue outer exception: ") + typeid(error).name() + ": " + error.what() + " url=" + Cut(AKey));
        TImageStoreLock lock;
        SetImagePending(lock, AKey, false);
        SetImageFailureBackoff(lock, AKey);
    }
}

bool RequestImageLoad(THtmlViewerViewport& AViewport, const std::string& AUrl)
{
    if (AViewport.FCaptureSnapshotMode)
        return false;
    const std::string key = NormalizeImageUrl(AUrl);
    if (key.empty())
        return false;
    const bool remote = IsRemoteUrl(key);
    if (remote && !AViewport.FRemoteImageDemandKeys.count(key)) {
        AViewport.FRemoteImageDemandKeys[key] = 1;
        AddRemoteImageDemand(key);
    }
    const auto release = [&] {
        if (remote && AViewport.FRemoteImageDemandKeys.erase(key))
            ReleaseRemoteImageDemand(key);
    };
    enum { nxDone, nxQueue, nxRelease } next = nxRelease;
    {
        TImageStoreLock lock;
        if (IsImageCached(lock, key)) {
            TouchImageCacheKey(lock, key);
            next = nxRelease; // nothing to load: the viewport no longer waits for it
        } else if (IsImagePending(lock, key)) {
            next = nxDone;
        } else if (IsImageInFailureBackoff(lock, key)) {
            next = nxRelease;
        } else {
            SetImagePending(lock, key, true);
            next = nxQueue;
        }
    }
    // The demand counts take the store's monitor: released only outside it.
    if (next == nxRelease)
        release();
    if (next != nxQueue)
        return false;
    // The main thread never waits for room: a full queue drops the request.
    if (!Queue().Push(key, std::chrono::milliseconds(0))) {
        {
            TImageStoreLock lock;
            SetImagePending(lock, key, false);
        }
        Log("image queue full, request deferred: " + Cut(key));
        release();
        return false;
    }
    return true;
}

void SetLoadedImagesHandler(TLoadedImagesHandler AHandler)
{
    TLoadedKeys& loaded = Loaded();
    std::lock_guard lock(loaded.Lock);
    loaded.Handler = std::move(AHandler);
}

}
