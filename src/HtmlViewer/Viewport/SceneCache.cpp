#include "HtmlViewer/Viewport/SceneCache.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/KernelReuse.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutDigestMemo.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"

#include <atomic>
#include <cmath>
#include <list>
#include <mutex>
#include <unordered_map>

namespace HtmlViewer {

namespace {

struct TDocumentSceneCache {
    struct TStored {
        THtmlSharedSceneEntry Entry;
        size_t Bytes = 0;
    };
    std::mutex Monitor;
    std::unordered_map<std::string, TStored> Scenes;
    std::list<std::string> Order;
    // The sum of the stored entries' DocumentSceneEntryBytes.
    size_t Bytes = 0;
    // The latest entry too large for the budget, kept apart until its first look-up hands
    // it over: a scene warmed on a helper thread for the viewer about to show it.
    std::string HandOverKey;
    THtmlSharedSceneEntry HandOver;
};

size_t HeapStringBytes(const std::string& AText)
{
    // Short texts live in the string itself.
    return AText.capacity() > 15 ? AText.capacity() + 1 : 0;
}

TDocumentSceneCache& DocumentCache()
{
    static TDocumentSceneCache cache;
    return cache;
}

// Request keys to scene keys, the least recently mapped first in Order; each entry knows
// its place there, so that mapping a key again does not search the list.
struct TNestedRequestMap {
    struct TEntry {
        std::string SceneKey;
        std::list<std::string>::iterator At;
    };
    std::mutex Monitor;
    std::unordered_map<std::string, TEntry> Requests;
    std::list<std::string> Order;
};

TNestedRequestMap& Requests()
{
    static TNestedRequestMap map;
    return map;
}

std::atomic<TNestedSceneCacheClear> NestedClear { nullptr };

void RemoveFirst(std::list<std::string>& AList, const std::string& AKey)
{
    for (auto it = AList.begin(); it != AList.end(); ++it) {
        if (*it == AKey) {
            AList.erase(it);
            return;
        }
    }
}

bool GuardActive(const std::string& AList, std::string_view AKey)
{
    return AList.find(BuildGuardToken(AKey)) != std::string::npos;
}

void GuardLeave(std::string& AList, std::string_view AKey)
{
    const std::string token = BuildGuardToken(AKey);
    if (AList.size() >= token.size() && AList.compare(AList.size() - token.size(), token.size(), token) == 0) {
        AList.resize(AList.size() - token.size());
        return;
    }
    const size_t found = AList.find(token);
    if (found != std::string::npos)
        AList.erase(found, token.size());
}

}

std::string RoundedKeyNumber(double AValue)
{
    return std::to_string(static_cast<long long>(std::nearbyint(AValue)));
}

namespace {

// Raised by ClearSceneCaches: the remembered document digests of every thread are then
// forgotten with the scenes.
std::atomic<uint64_t> DocumentDigestGeneration { 0 };

// The digest of a whole document. A viewer asks for the key of its document's scene
// several times per load (whether it is cached, the build, the deferred refine), and the
// digest of a mail of megabytes costs milliseconds where comparing it with the text of
// the thread's last call costs a small part of that: that text is kept with its digest.
// A long document's digest was mostly made a moment ago, for its layout, whose memo keeps
// the text already: then no second copy is kept here (a mail's prepared text is tens of
// megabytes), and the copy of an earlier document goes.
std::string DocumentDigest(std::string_view AHtml)
{
    struct TLast {
        bool Set = false;
        uint64_t Generation = 0;
        std::string Text;
        std::string Digest;
    };
    thread_local TLast last;
    const uint64_t generation = DocumentDigestGeneration.load(std::memory_order_relaxed);
    if (last.Set && last.Generation == generation && last.Text == AHtml)
        return last.Digest;
    std::string digest;
    if (FindLayoutDocumentDigest(AHtml, digest)) {
        last = {};
        return digest;
    }
    last.Digest = Md5Hex(AHtml);
    last.Text.assign(AHtml);
    last.Generation = generation;
    last.Set = true;
    return last.Digest;
}

}

std::string BuildSceneCacheKey(std::string_view AHtml, float AWidth, bool ARemoteImages, int64_t AImageGeneration,
    bool AFast, THtmlDocumentMode AMode)
{
    return DocumentDigest(AHtml) + "|" + RoundedKeyNumber(AWidth) + "|" + (ARemoteImages ? "1" : "0") + "|img="
        + std::to_string(AImageGeneration) + "|dev=" + RoundedKeyNumber(GetDeviceWidth(AWidth)) + "x"
        + RoundedKeyNumber(GetDeviceHeight(0)) + "|fast=" + (AFast ? "1" : "0") + "|mode="
        + std::to_string(static_cast<int>(AMode));
}

std::string BuildSceneCacheKey(std::string_view AHtml, float AWidth, bool ARemoteImages, int64_t AImageGeneration, bool AFast)
{
    return BuildSceneCacheKey(AHtml, AWidth, ARemoteImages, AImageGeneration, AFast, LayoutDocumentMode(AHtml));
}

std::string FormatNestedSceneKeyFromDigests(std::string_view AHtmlDigest, std::string_view AStyleDigest, float AWidth,
    float ACssWidth, int64_t AImageGeneration)
{
    std::string key = "nested|";
    key += AHtmlDigest;
    key += "|style=";
    key += AStyleDigest;
    return key + "|" + RoundedKeyNumber(AWidth) + "|css=" + RoundedKeyNumber(ACssWidth)
        + "|img=" + std::to_string(AImageGeneration) + "|dev=" + RoundedKeyNumber(GetDeviceWidth(ACssWidth)) + "x"
        + RoundedKeyNumber(GetDeviceHeight(0));
}

std::string FormatNestedSceneKey(std::string_view AHtml, std::string_view AStyleText, float AWidth, float ACssWidth,
    int64_t AImageGeneration)
{
    return FormatNestedSceneKeyFromDigests(Md5Hex(AHtml), Md5Hex(AStyleText), AWidth, ACssWidth, AImageGeneration);
}

std::string NestedSceneKey(std::string_view AHtml, std::string_view AStyleText, float AWidth, float ACssWidth,
    const THtmlViewerViewport* AViewport)
{
    return FormatNestedSceneKey(AHtml, AStyleText, AWidth, ACssWidth, GetNestedImageGeneration(AHtml, AViewport));
}

std::string NestedSceneRequestKey(std::string_view AHtml, std::string_view AStyleText, float AWidth, float ACssWidth,
    const THtmlViewerViewport* AViewport)
{
    return "source|" + NestedSceneKey(AHtml, AStyleText, AWidth, ACssWidth, AViewport);
}

std::string NestedHtmlGuardKey(std::string_view AHtml) { return NestedHtmlGuardKeyFromDigest(Md5Hex(AHtml)); }

std::string NestedHtmlGuardKeyFromDigest(std::string_view AHtmlDigest) { return "html:" + std::string(AHtmlDigest); }

bool HtmlHasImageElements(std::string_view AHtml)
{
    // One pass over the text is cheaper than the digest a cached answer needed: a '<',
    // one of the tag names in any ASCII case, then no word character. The pattern's
    // caseless Unicode matching also takes the long s (U+017F) for the s of "svg": a
    // text holding one goes to the pattern.
    static constexpr std::string_view Names[] = { "img", "picture", "svg", "video", "canvas", "object", "embed" };
    const auto isWord = [](unsigned char AChar) {
        return (AChar >= 'a' && AChar <= 'z') || (AChar >= 'A' && AChar <= 'Z') || (AChar >= '0' && AChar <= '9')
            || AChar == '_';
    };
    for (size_t at = AHtml.find('<'); at != std::string_view::npos; at = AHtml.find('<', at + 1)) {
        const std::string_view rest = AHtml.substr(at + 1);
        if (rest.empty())
            break;
        const char first = static_cast<char>(rest[0] | 0x20);
        for (std::string_view name : Names)
            if (first == name[0] && rest.size() >= name.size()
                && Velmora::Core::AsciiEqualsIgnoreCase(rest.substr(0, name.size()), name)
                && (rest.size() == name.size() || !isWord(static_cast<unsigned char>(rest[name.size()]))))
                return true;
    }
    if (AHtml.find("\xC5\xBF") == std::string_view::npos)
        return false;
    return CachedRegExIsMatch(AHtml, R"re((?is)<(?:img|picture|svg|video|canvas|object|embed)\b)re");
}

int64_t GetNestedImageGeneration(std::string_view AHtml, const THtmlViewerViewport* AViewport)
{
    return HtmlHasImageElements(AHtml) ? GetViewportImageGeneration(AViewport) : 0;
}

THtmlSharedSceneEntry LookupDocumentScene(const std::string& AKey)
{
    TDocumentSceneCache& cache = DocumentCache();
    std::lock_guard lock(cache.Monitor);
    if (cache.HandOver && AKey == cache.HandOverKey) {
        cache.HandOverKey.clear();
        return std::move(cache.HandOver);
    }
    const auto found = cache.Scenes.find(AKey);
    if (found == cache.Scenes.end())
        return nullptr;
    RemoveFirst(cache.Order, AKey);
    cache.Order.push_back(AKey);
    return found->second.Entry;
}

bool HasDocumentScene(const std::string& AKey)
{
    TDocumentSceneCache& cache = DocumentCache();
    std::lock_guard lock(cache.Monitor);
    return cache.Scenes.count(AKey) > 0 || (cache.HandOver && AKey == cache.HandOverKey);
}

bool StoreDocumentScene(const std::string& AKey, THtmlSharedSceneEntry AEntry)
{
    TDocumentSceneCache& cache = DocumentCache();
    std::lock_guard lock(cache.Monitor);
    if (AKey.empty() || !AEntry || cache.Scenes.count(AKey) || (cache.HandOver && AKey == cache.HandOverKey))
        return false;
    // A scene too large for the budget would be a second copy of a long mail kept for as
    // long as the process runs: it waits apart for the one look-up that takes it.
    const size_t bytes = DocumentSceneEntryBytes(*AEntry);
    if (bytes > MaxDocumentSceneCacheBytes) {
        cache.HandOverKey = AKey;
        cache.HandOver = std::move(AEntry);
        return true;
    }
    cache.Scenes.emplace(AKey, TDocumentSceneCache::TStored { std::move(AEntry), bytes });
    cache.Order.push_back(AKey);
    cache.Bytes += bytes;
    while (cache.Order.size() > MaxDocumentSceneCacheEntries || cache.Bytes > MaxDocumentSceneCacheBytes) {
        const auto oldest = cache.Scenes.find(cache.Order.front());
        cache.Bytes -= oldest->second.Bytes;
        cache.Scenes.erase(oldest);
        cache.Order.pop_front();
    }
    return true;
}

size_t DocumentSceneEntryBytes(const THtmlSceneCacheEntry& AEntry)
{
    return sizeof(THtmlSceneCacheEntry) + AEntry.ItemVisualBounds.capacity() * sizeof(TRectF)
        + DocumentSceneBytes(AEntry.Items, AEntry.LayoutKernel);
}

size_t DocumentSceneBytes(const std::vector<THtmlPaintItem>& AItems, const THtmlLayoutKernel& AKernel)
{
    size_t bytes = AItems.capacity() * sizeof(THtmlPaintItem)
        + AKernel.ConstraintSpaces.capacity() * sizeof(THtmlNgConstraintSpace)
        + AKernel.Fragments.capacity() * sizeof(THtmlNgFragment)
        + AKernel.BlockToFragmentIndexes.capacity() * sizeof(int32_t);
    for (const THtmlPaintItem& item : AItems) {
        bytes += item.TextTokens.capacity() * sizeof(THtmlTextLayoutToken) + HeapStringBytes(item.Text)
            + HeapStringBytes(item.NestedHtml) + item.Table().CellItems.capacity() * sizeof(THtmlLayoutCell)
            + item.Table().CellRects.capacity() * sizeof(TRectF) + item.Table().TableRowRects.capacity() * sizeof(TRectF)
            + (item.HasTable() ? sizeof(THtmlPaintItemTable) : 0)
            + item.Table().TableRows.capacity() * sizeof(THtmlPaintTableRow)
            + item.Table().TableCells.capacity() * sizeof(THtmlPaintTableCellMeta);
        for (const std::string& cell : item.Table().Cells)
            bytes += sizeof(std::string) + HeapStringBytes(cell);
        // The texts only: the count leaves a move the tokens have pending as it is, also
        // when it runs under the cache's lock on another thread.
        for (size_t k = 0; k < item.TextTokens.size(); ++k)
            bytes += HeapStringBytes(item.TextTokens.SourceAt(k).Text);
    }
    return bytes;
}

size_t DocumentSceneCacheBytes()
{
    TDocumentSceneCache& cache = DocumentCache();
    std::lock_guard lock(cache.Monitor);
    return cache.Bytes + (cache.HandOver ? DocumentSceneEntryBytes(*cache.HandOver) : 0);
}

bool CachedKernelDescribesBlocks(const THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks)
{
    if (AKernel.BlockRecords == nullptr || AKernel.BlockRecords->Blocks.size() != ABlocks.size()
        || AKernel.BlockToFragmentIndexes.size() != ABlocks.size()
        || (AKernel.StaleBlock >= 0 && static_cast<size_t>(AKernel.StaleBlock) >= ABlocks.size()))
        return false;
    for (size_t k = 0; k < ABlocks.size(); ++k) {
        const int32_t fragment = AKernel.BlockToFragmentIndexes[k];
        if (fragment < 0)
            continue;
        if (static_cast<size_t>(fragment) >= AKernel.Fragments.size()
            || AKernel.Fragments[static_cast<size_t>(fragment)].BlockIndex != static_cast<int32_t>(k))
            return false;
    }
    return true;
}

size_t DocumentSceneCacheCount()
{
    TDocumentSceneCache& cache = DocumentCache();
    std::lock_guard lock(cache.Monitor);
    return cache.Scenes.size() + (cache.HandOver ? 1 : 0);
}

void MapNestedSceneRequestKey(const std::string& ARequestKey, const std::string& ASceneKey)
{
    if (ARequestKey.empty() || ASceneKey.empty())
        return;
    TNestedRequestMap& map = Requests();
    std::lock_guard lock(map.Monitor);
    const auto [entry, added] = map.Requests.try_emplace(ARequestKey);
    entry->second.SceneKey = ASceneKey;
    if (!added)
        map.Order.erase(entry->second.At);
    entry->second.At = map.Order.insert(map.Order.end(), ARequestKey);
    while (map.Order.size() > MaxNestedRequestKeys) {
        map.Requests.erase(map.Order.front());
        map.Order.pop_front();
    }
}

bool TryGetNestedSceneRequest(const std::string& ARequestKey, std::string& ASceneKey)
{
    TNestedRequestMap& map = Requests();
    std::lock_guard lock(map.Monitor);
    const auto found = map.Requests.find(ARequestKey);
    if (found == map.Requests.end())
        return false;
    ASceneKey = found->second.SceneKey;
    return true;
}

void RemoveNestedSceneRequest(const std::string& ARequestKey)
{
    TNestedRequestMap& map = Requests();
    std::lock_guard lock(map.Monitor);
    const auto found = map.Requests.find(ARequestKey);
    if (found == map.Requests.end())
        return;
    map.Order.erase(found->second.At);
    map.Requests.erase(found);
}

std::string BuildGuardToken(std::string_view AKey) { return "|" + std::string(AKey) + "|"; }

bool IsNestedBuildActive(std::string_view AKey) { return GuardActive(CurrentSceneBuildContext().ActiveNestedBuilds, AKey); }
void EnterNestedBuild(std::string_view AKey) { CurrentSceneBuildContext().ActiveNestedBuilds += BuildGuardToken(AKey); }
void LeaveNestedBuild(std::string_view AKey) { GuardLeave(CurrentSceneBuildContext().ActiveNestedBuilds, AKey); }
bool IsNestedIntrinsicActive(std::string_view AKey)
{
    return GuardActive(CurrentSceneBuildContext().ActiveNestedIntrinsics, AKey);
}
void EnterNestedIntrinsic(std::string_view AKey) { CurrentSceneBuildContext().ActiveNestedIntrinsics += BuildGuardToken(AKey); }
void LeaveNestedIntrinsic(std::string_view AKey) { GuardLeave(CurrentSceneBuildContext().ActiveNestedIntrinsics, AKey); }

void ClearSceneCaches()
{
    DocumentDigestGeneration.fetch_add(1, std::memory_order_relaxed);
    {
        TDocumentSceneCache& cache = DocumentCache();
        std::lock_guard lock(cache.Monitor);
        cache.Scenes.clear();
        cache.Order.clear();
        cache.Bytes = 0;
        cache.HandOverKey.clear();
        cache.HandOver.reset();
    }
    {
        TNestedRequestMap& map = Requests();
        std::lock_guard lock(map.Monitor);
        map.Requests.clear();
        map.Order.clear();
    }
    if (const TNestedSceneCacheClear clear = NestedClear.load())
        clear();
}

void SetNestedSceneCacheClear(TNestedSceneCacheClear AClear) { NestedClear = AClear; }

}
