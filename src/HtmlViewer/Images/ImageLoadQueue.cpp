#include "HtmlViewer/Images/ImageLoadQueue.h"

#include "Core/Exceptions.h"
#include "HtmlViewer/Images/ImageDecoding.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/MailPrep/RemoteImageLoadTracker.h"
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

void LogLoadQueue(const std::string& AText) { WriteComponentLog(MailHtmlLogChannel, AText); }

std::string CutQueueText(const std::string& AText) { return AText.substr(0, 180); }

TBoundedKeyQueue& Queue()
{
    static TBoundedKeyQueue queue(ImageRequestQueueDepth);
    return queue;
}

// A program that ends without releasing its viewers (exit() from a window, a leaked
// control) still has running loaders when the process's statics are destroyed: they are
// stopped and joined then, before the queue they wait on goes away.
struct TLoaders {
    std::mutex Lock;
    std::vector<std::thread> Threads;
    std::atomic<bool> Terminated { false };

    ~TLoaders()
    {
        Terminated = true;
        for (size_t i = 0; i < Threads.size(); ++i)
            Queue().Push({}, std::chrono::milliseconds(0));
        for (std::thread& thread : Threads)
            if (thread.joinable())
                thread.join();
    }
};

TLoaders& Loaders()
{
    // The queue is made first, so it is destroyed after the loaders.
    Queue();
    static TLoaders loaders;
    return loaders;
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
    // 1. A remote key nobody wants any more is not fetched.
    if (remote) {
        bool stale = false;
        {
            TImageStoreLock lock;
            stale = GetRemoteImageDemand(lock, AKey) <= 0;
            if (stale)
                SetImagePending(lock, AKey, false);
        }
        if (stale) {
            LogLoadQueue("discarded stale queued image before fetch: " + CutQueueText(AKey));
            return;
        }
    }
    // 2. Fetch, without any lock; the cancel query looks at the demand.
    bool cancelled = false;
    const auto shouldCancel = [&] {
        if (!remote)
            return false;
        TImageStoreLock lock;
        if (GetRemoteImageDemand(lock, AKey) <= 0)
            cancelled = true;
        return cancelled;
    };
    TSizeF natural;
    bool durable = false;
    THtmlBitmap bitmap;
    try {
        bitmap = LoadImageBitmapFromUrl(AKey, natural, durable, shouldCancel);
    } catch (const std::exception& error) {
        LogLoadQueue(std::string("image queue load exception: ") + typeid(error).name() + ": " + error.what() + " url=" + CutQueueText(AKey));
        bitmap = {};
    }
    if (!bitmap.IsNull() && (bitmap.Width() <= 0 || bitmap.Height() <= 0))
        bitmap = {};
    try {
        // 3. Abandoned fetch: queued again when a viewer asked for the key meanwhile.
        if (cancelled && bitmap.IsNull()) {
            bool requeue = false;
            {
                TImageStoreLock lock;
                SetImagePending(lock, AKey, false);
                requeue = GetRemoteImageDemand(lock, AKey) > 0;
                if (requeue)
                    SetImagePending(lock, AKey, true);
            }
            // A loader thread may wait for room; only the main thread must not.
            if (requeue && !Queue().Push(AKey, ImageQueueTimeout)) {
                {
                    TImageStoreLock lock;
                    SetImagePending(lock, AKey, false);
                }
                QueueRemoteImageLoadResult(AKey, false);
            }
            return;
        }
        // 4. Finished fetch.
        bool cached = false;
        if (!bitmap.IsNull()) {
            // Stores the natural size, admits the bitmap unless the key is cached already
            // (by another load or a registration) and clears pending and back-off.
            cached = AdmitImageBitmap(AKey, bitmap, natural, false);
            if (cached)
                LogLoadQueue("image cached: " + CutQueueText(AKey));
        } else {
            {
                TImageStoreLock lock;
                SetImagePending(lock, AKey, false);
                SetImageFailureBackoff(lock, AKey);
            }
            LogLoadQueue("image load returned nil: " + CutQueueText(AKey));
        }
        // The image arrived: whether the persistent cache could keep a copy as well is
        // no part of the load's result.
        const bool succeeded = cached;
        // 5-6. The refresh for the key is queued before its result.
        if (cached)
            ReportLoaded(AKey);
        QueueRemoteImageLoadResult(AKey, succeeded);
    } catch (const std::exception& error) {
        LogLoadQueue(std::string("image queue outer exception: ") + typeid(error).name() + ": " + error.what() + " url=" + CutQueueText(AKey));
        {
            TImageStoreLock lock;
            SetImagePending(lock, AKey, false);
            SetImageFailureBackoff(lock, AKey);
        }
        QueueRemoteImageLoadResult(AKey, false);
    }
}

void AddViewerRemoteImageDemand(THtmlViewerViewport& AViewport, const std::string& AKey)
{
    if (AKey.empty() || !IsRemoteUrl(AKey) || AViewport.FRemoteImageDemandKeys.count(AKey))
        return;
    AViewport.FRemoteImageDemandKeys[AKey] = 1;
    AddRemoteImageDemand(AKey);
}

void ReleaseViewerRemoteImageDemand(THtmlViewerViewport& AViewport, const std::string& AKey)
{
    if (AViewport.FRemoteImageDemandKeys.erase(AKey))
        ReleaseRemoteImageDemand(AKey);
}

void ReleaseAllViewerRemoteImageDemands(THtmlViewerViewport& AViewport)
{
    for (const auto& [key, flag] : AViewport.FRemoteImageDemandKeys)
        ReleaseRemoteImageDemand(key);
    AViewport.FRemoteImageDemandKeys.clear();
}

bool RequestImageLoad(THtmlViewerViewport& AViewport, const std::string& AUrl, bool ATrackResult)
{
    // 1-2.
    if (AViewport.FCaptureSnapshotMode)
        return false;
    if (AViewport.FSuspendAsyncRefresh)
        LogLoadQueue("image load queued during batch/capture: " + CutQueueText(AUrl));
    // 3-4.
    const std::string key = NormalizeImageUrl(AUrl);
    if (key.empty())
        return false;
    const bool remote = IsRemoteUrl(key);
    if (remote)
        AddViewerRemoteImageDemand(AViewport, key);
    // 5. A tracked remote key goes through the queue even when cached, so that its
    //    result reaches the tracker.
    enum { rkCached, rkPending, rkBackedOff, rkQueue } state = rkQueue;
    {
        TImageStoreLock lock;
        if (IsImageCached(lock, key) && !(remote && ATrackResult))
            state = rkCached;
        else if (IsImagePending(lock, key))
            state = rkPending;
        else if (IsImageInFailureBackoff(lock, key))
            state = rkBackedOff;
        else
            SetImagePending(lock, key, true);
    }
    // 6. The demand counts take the store's monitor: released only outside it.
    switch (state) {
    case rkCached:
        ReleaseViewerRemoteImageDemand(AViewport, key);
        return false;
    case rkPending:
        return false;
    case rkBackedOff:
        ReleaseViewerRemoteImageDemand(AViewport, key);
        if (ATrackResult)
            QueueRemoteImageLoadResult(key, false);
        return false;
    case rkQueue:
        break;
    }
    // The main thread never waits for room: a full queue drops the request at once, so
    // a mail with thousands of image URLs cannot stall the window.
    if (!Queue().Push(key, std::chrono::milliseconds(0))) {
        {
            TImageStoreLock lock;
            SetImagePending(lock, key, false);
        }
        LogLoadQueue("image queue full, request deferred: " + CutQueueText(key));
        ReleaseViewerRemoteImageDemand(AViewport, key);
        if (ATrackResult)
            QueueRemoteImageLoadResult(key, false);
        return false;
    }
    return true;
}

void QueueRemoteImageLoadResult(const std::string& AKey, bool ASucceeded)
{
    const auto deliver = [AKey, ASucceeded] {
        for (THtmlViewerViewport* viewport : THtmlViewerViewport::LiveViewers())
            if (THtmlViewerViewport::IsLiveViewer(viewport))
                ApplyImageLoadResult(*viewport, AKey, ASucceeded);
    };
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, deliver, Qt::QueuedConnection);
    else
        deliver();
}

void ApplyImageLoadResult(THtmlViewerViewport& AViewport, const std::string& AKey, bool ASucceeded)
{
    ReleaseViewerRemoteImageDemand(AViewport, AKey);
    THtmlRemoteImageLoadTracker* tracker = AViewport.RemoteImageLoadTracker();
    if (!tracker)
        return;
    switch (tracker->ApplyResult(AKey, ASucceeded)) {
    case hriloSucceeded:
        DoRemoteImagesLoadComplete(AViewport, true);
        break;
    case hriloFailed:
        DoRemoteImagesLoadComplete(AViewport, false);
        break;
    default:
        break;
    }
}

void DoRemoteImagesLoadComplete(THtmlViewerViewport& AViewport, bool ASucceeded)
{
    if (THtmlRemoteImageLoadTracker* tracker = AViewport.RemoteImageLoadTracker())
        tracker->Cancel();
    // The viewport's event, which the control that shows it passes on to its host.
    AViewport.DoRemoteImagesLoadComplete(ASucceeded);
}

void RefreshViewersForLoadedImages(const std::vector<std::string>& AKeys)
{
    if (AKeys.empty())
        return;
    TLoadedImagesHandler handler;
    {
        TLoadedKeys& loaded = Loaded();
        std::lock_guard lock(loaded.Lock);
        handler = loaded.Handler;
    }
    (handler ? handler : DefaultLoadedImagesHandler)(AKeys);
}

namespace {

std::mutex LoaderUsersLock;
int32_t LoaderUsers = 0;

}

TImageLoaderThreadsUse::TImageLoaderThreadsUse()
{
    std::lock_guard lock(LoaderUsersLock);
    if (LoaderUsers++ == 0)
        StartImageLoaderThreads();
}

TImageLoaderThreadsUse::~TImageLoaderThreadsUse()
{
    std::lock_guard lock(LoaderUsersLock);
    if (--LoaderUsers == 0)
        StopImageLoaderThreads();
}

void SetLoadedImagesHandler(TLoadedImagesHandler AHandler)
{
    TLoadedKeys& loaded = Loaded();
    std::lock_guard lock(loaded.Lock);
    loaded.Handler = std::move(AHandler);
}

}
