#include "HtmlViewer/Viewport/MeasureCache.h"

#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace HtmlViewer {

namespace {

// A key with its hash, worked out before the lock is taken: the layouts of the window
// thread and of the warm-up thread ask the cache for every text and cell they measure,
// so the lock is held only to look up, insert and forget.
struct TMeasureKey {
    std::string Text;
    size_t Hash = 0;
};

struct TMeasureKeyView {
    std::string_view Text;
    size_t Hash = 0;
};

struct TMeasureKeyHash {
    using is_transparent = void;
    size_t operator()(const TMeasureKey& AKey) const noexcept { return AKey.Hash; }
    size_t operator()(const TMeasureKeyView& AKey) const noexcept { return AKey.Hash; }
};

struct TMeasureKeyEqual {
    using is_transparent = void;
    bool operator()(const TMeasureKey& A, const TMeasureKey& B) const noexcept { return A.Text == B.Text; }
    bool operator()(const TMeasureKeyView& A, const TMeasureKey& B) const noexcept { return A.Text == B.Text; }
    bool operator()(const TMeasureKey& A, const TMeasureKeyView& B) const noexcept { return A.Text == B.Text; }
};

struct TMeasureCache {
    std::mutex Monitor;
    std::unordered_map<TMeasureKey, float, TMeasureKeyHash, TMeasureKeyEqual> Values;
    // The keys in the order they were stored (the map's nodes stay where they are).
    std::deque<const TMeasureKey*> Order;
};

TMeasureKeyView KeyView(const std::string& AKey) { return { AKey, std::hash<std::string_view>()(AKey) }; }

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
    const TMeasureKeyView key = KeyView(AKey);
    TMeasureCache& cache = Cache();
    std::lock_guard lock(cache.Monitor);
    const auto found = cache.Values.find(key);
    if (found == cache.Values.end())
        return false;
    AValue = found->second;
    return true;
}

void StoreMeasureCacheValue(const std::string& AKey, float AValue)
{
    const TMeasureKeyView view = KeyView(AKey);
    TMeasureCache& cache = Cache();
    {
        std::lock_guard lock(cache.Monitor);
        if (cache.Values.find(view) != cache.Values.end())
            return;
    }
    // The copy of the key is made without the lock; another thread may have stored the
    // same key meanwhile, and then the first value stays.
    TMeasureKey key { AKey, view.Hash };
    std::lock_guard lock(cache.Monitor);
    const auto [stored, inserted] = cache.Values.emplace(std::move(key), AValue);
    if (!inserted)
        return;
    cache.Order.push_back(&stored->first);
    while (cache.Order.size() > MaxMeasureCacheValues) {
        const TMeasureKey& oldest = *cache.Order.front();
        cache.Order.pop_front();
        cache.Values.erase(cache.Values.find(TMeasureKeyView { oldest.Text, oldest.Hash }));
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
