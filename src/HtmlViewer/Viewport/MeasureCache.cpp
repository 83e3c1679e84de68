#include "HtmlViewer/Viewport/MeasureCache.h"

#include <deque>
#include <mutex>
#include <unordered_map>

namespace HtmlViewer {

namespace {

struct TMeasureCache {
    std::mutex Monitor;
    std::unordered_map<std::string, float> Values;
    std::deque<std::string> Order;
};

TMeasureCache& Cache()
{
    static TMeasureCache cache;
    return cache;
}

// Holds no state: every instance works on the one shared cache.
class TViewerTextMeasureCache final : public IHtmlTextMeasureCache {
public:
    bool TryGetValue(const std::string& AKey, float& AValue) override { return TryGetMeasureCacheValue(AKey, AValue); }
    void StoreValue(const std::string& AKey, float AValue) override { StoreMeasureCacheValue(AKey, AValue); }
};

}

bool TryGetMeasureCacheValue(const std::string& AKey, float& AValue)
{
    TMeasureCache& cache = Cache();
    std::lock_guard lock(cache.Monitor);
    const auto found = cache.Values.find(AKey);
    if (found == cache.Values.end())
        return false;
    AValue = found->second;
    return true;
}

void StoreMeasureCacheValue(const std::string& AKey, float AValue)
{
    TMeasureCache& cache = Cache();
    std::lock_guard lock(cache.Monitor);
    if (!cache.Values.emplace(AKey, AValue).second)
        return;
    cache.Order.push_back(AKey);
    while (cache.Order.size() > MaxMeasureCacheValues) {
        cache.Values.erase(cache.Order.front());
        cache.Order.pop_front();
    }
}

size_t MeasureCacheCount()
{
    TMeasureCache& cache = Cache();
    std::lock_guard lock(cache.Monitor);
    return cache.Values.size();
}

void ClearMeasureCache()
{
    TMeasureCache& cache = Cache();
    std::lock_guard lock(cache.Monitor);
    cache.Values.clear();
    cache.Order.clear();
}

IHtmlTextMeasureCache* GetViewerTextMeasureCache()
{
    // A function-local static: its initialisation is safe under concurrent first calls.
    static TViewerTextMeasureCache instance;
    return &instance;
}

bool RectsOverlap(const TRectF& A, const TRectF& B)
{
    return !(B.Top > A.Bottom || A.Top > B.Bottom || B.Left > A.Right || A.Left > B.Right);
}

}
