#include "HtmlViewer/Viewport/NestedScenes.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>

namespace HtmlViewer {

namespace {

constexpr size_t MaxCacheableNestedLength = 2097152;

struct TNestedSceneCache {
    std::mutex Monitor;
    std::unordered_map<std::string, THtmlSharedSceneEntry> Scenes;
    std::list<std::string> Order;
    std::unordered_map<std::string, std::list<std::string>::iterator> Positions;
    std::unordered_map<std::string, int32_t> Costs;
    int64_t TotalCost = 0;
};

TNestedSceneCache& NestedSceneCache()
{
    static TNestedSceneCache cache;
    return cache;
}

void Log(const std::string& AText) { WriteComponentLog(MailHtmlLogChannel, AText); }

void TouchLocked(TNestedSceneCache& ACache, const std::string& AKey)
{
    const auto found = ACache.Positions.find(AKey);
    if (found != ACache.Positions.end())
        ACache.Order.erase(found->second);
    ACache.Order.push_back(AKey);
    ACache.Positions[AKey] = std::prev(ACache.Order.end());
}

void EvictLocked(TNestedSceneCache& ACache)
{
    while (!ACache.Order.empty() && (ACache.Order.size() > MaxNestedSceneEntries || ACache.TotalCost > MaxNestedSceneCost)) {
        const std::string key = ACache.Order.front();
        ACache.Order.pop_front();
        ACache.Positions.erase(key);
        if (IsComponentLogEnabled())
            Log("nested-cache evict key=" + key.substr(0, 12) + " entries=" + std::to_string(ACache.Order.size())
                + " total=" + std::to_string(ACache.TotalCost));
        ACache.TotalCost -= ACache.Costs[key];
        ACache.Costs.erase(key);
        ACache.Scenes.erase(key);
    }
}

void ClearNestedScenes()
{
    TNestedSceneCache& cache = NestedSceneCache();
    std::lock_guard lock(cache.Monitor);
    cache.Scenes.clear();
    cache.Order.clear();
    cache.Positions.clear();
    cache.Costs.clear();
    cache.TotalCost = 0;
}

const bool NestedClearRegistered = [] {
    SetNestedSceneCacheClear(&ClearNestedScenes);
    return true;
}();

bool Countable(const THtmlLayoutBlock& ABlock)
{
    return !ABlock.VisibilityHidden && ABlock.PositionKind != mpAbsolute && ABlock.FloatKind == mfNone;
}

// The digest of a style text; the text of the last call on this thread is kept with its
// digest, since the nested builds of one document all pass that document's styles.
std::string StyleTextDigest(const std::string& AStyles)
{
    struct TLast {
        bool Set = false;
        std::string Text;
        std::string Digest;
    };
    thread_local TLast last;
    if (!last.Set || last.Text != AStyles) {
        last.Digest = Md5Hex(AStyles);
        last.Text = AStyles;
        last.Set = true;
    }
    return last.Digest;
}

bool IsUsableNestedHtml(const std::string& AHtml)
{
    return !Velmora::Core::Trim(AHtml).empty() && AHtml.size() <= MaxCacheableNestedLength;
}

// Whether a table tag (start or end) begins at AAt: "<table" or "</table" followed by
// white space, "/" or ">".
// The plain text that the fallback document shows for a piece of markup, its lines kept
// as line breaks of a pre-line div (as text, not as elements, so that the levels the div
// passes through carry only the text).
std::string DeepTablesTextDiv(std::string_view AMarkup)
{
    const std::string body = SliceBodyInnerHtml(BuildFallbackHtmlDocument(AMarkup));
    std::string div = "<div style=\"white-space:pre-line\">";
    div.reserve(div.size() + body.size() + 6);
    constexpr std::string_view lineBreak = "<br/>";
    for (size_t at = 0; at < body.size();) {
        const size_t next = body.find(lineBreak, at);
        if (next == std::string::npos) {
            div.append(body, at, std::string::npos);
            break;
        }
        div.append(body, at, next - at);
        div += '\n';
        at = next + lineBreak.size();
    }
    return div + "</div>";
}

int TableTagAt(const std::string& AHtml, size_t AAt)
{
    size_t at = AAt + 1;
    const bool closing = at < AHtml.size() && AHtml[at] == '/';
    if (closing)
        ++at;
    if (AHtml.size() - at < 6 || !Velmora::Core::AsciiEqualsIgnoreCase(std::string_view(AHtml).substr(at, 5), "table"))
        return 0;
    const char next = AHtml[at + 5];
    if (next != '>' && next != '/' && next != ' ' && next != '\t' && next != '\n' && next != '\r' && next != '\f')
        return 0;
    return closing ? -1 : 1;
}

THtmlSharedSceneEntry BuildNestedHtmlSceneCached(const std::string& AHtml, float AWidth, THtmlViewerViewport* AViewport)
{
    // 1.
    auto empty = std::make_shared<THtmlSceneCacheEntry>();
    if (Velmora::Core::Trim(AHtml).empty())
        return empty;
    // 2.
    THtmlSceneBuildContext& context = CurrentSceneBuildContext();
    THtmlViewerViewport* viewport = AViewport ? AViewport : context.ActiveViewport;
    float width = std::max(24.0f, AWidth);
    float css = context.CssViewportWidth > 0 ? context.CssViewportWidth : 0;
    if (!(css > 0) && viewport && ViewportDocumentWidth(*viewport) > 0)
        css = ViewportDocumentWidth(*viewport);
    if (!(css > 0))
        css = width;
    const std::string styles = context.EmbeddedStylesText;
    // The keys below take the digests of the fragment and of the styles: each is made
    // once per call (the styles are mostly the ones of the call before).
    const std::string stylesDigest = StyleTextDigest(styles);
    // A scene built during the fast pass holds estimated heights: it is keyed apart.
    const THtmlDocumentMode mode = context.HasDocumentMode ? context.DocumentMode
        : viewport != nullptr                             ? ViewportState(*viewport).FDocumentMode
                                                          : hdmQuirks;
    const std::string fastSuffix
        = FastPassKeySuffix(viewport) + (mode != hdmQuirks ? "|mode=" + std::to_string(static_cast<int>(mode)) : "");
    std::string sourceDigest;
    int64_t sourceImageGeneration = 0;
    // 3. The request map.
    const bool cacheable = AHtml.size() + styles.size() <= MaxCacheableNestedLength;
    std::string requestKey;
    TNestedSceneCache& cache = NestedSceneCache();
    if (cacheable) {
        sourceDigest = Md5Hex(AHtml);
        sourceImageGeneration = GetNestedImageGeneration(AHtml, viewport);
        requestKey = "source|"
            + FormatNestedSceneKeyFromDigests(sourceDigest, stylesDigest, width, css, sourceImageGeneration)
            + fastSuffix;
        std::string sceneKey;
        if (TryGetNestedSceneRequest(requestKey, sceneKey)) {
            std::lock_guard lock(cache.Monitor);
            const auto found = cache.Scenes.find(sceneKey);
            if (found != cache.Scenes.end()) {
                TouchLocked(cache, sceneKey);
                THtmlSharedSceneEntry entry = found->second;
                MapNestedSceneRequestKey(requestKey, sceneKey);
                return entry;
            }
        }
        if (!sceneKey.empty())
            RemoveNestedSceneRequest(requestKey);
    }
    // 4.-8.
    const int32_t depth = context.NestedBuildDepth + 1;
    std::string html = NestedSceneLayoutText(AHtml, !styles.empty(), depth, width, mode);
    context.NestedBuildDepth = depth;
    std::string sceneKey;
    std::string guardKey;
    bool entered = false;
    const auto finish = [&] {
        if (entered) {
            LeaveNestedBuild(sceneKey);
            LeaveNestedBuild(guardKey);
        }
        context.NestedBuildDepth = depth - 1;
    };
    try {
        // 9-10. Keys; the depth limit.
        if (depth > MaxNestedSceneDepth) {
            Log("nested-scene depth limit hit depth=" + std::to_string(depth - 1) + " html=" + Md5Hex(html).substr(0, 12));
            html = BuildFallbackHtmlDocument(html);
        }
        // The text the request key read, unchanged, keeps its digest and its images' answer.
        const bool asRequested = !sourceDigest.empty() && html == AHtml;
        const std::string htmlDigest = asRequested ? sourceDigest : Md5Hex(html);
        sceneKey = FormatNestedSceneKeyFromDigests(htmlDigest, stylesDigest, width, css,
                       asRequested ? sourceImageGeneration : GetNestedImageGeneration(html, viewport))
            + fastSuffix;
        guardKey = NestedHtmlGuardKeyFromDigest(htmlDigest);
        // 11. Recursion guard.
        if (IsNestedBuildActive(sceneKey) || IsNestedBuildActive(guardKey)) {
            Log("nested-scene reentrant guard hit depth=" + std::to_string(depth - 1) + " html=" + htmlDigest.substr(0, 12));
            finish();
            return empty;
        }
        // 12.
        EnterNestedBuild(sceneKey);
        EnterNestedBuild(guardKey);
        entered = true;
        // 13. The scene map.
        if (IsUsableNestedHtml(html)) {
            std::lock_guard lock(cache.Monitor);
            const auto found = cache.Scenes.find(sceneKey);
            if (found != cache.Scenes.end()) {
                TouchLocked(cache, sceneKey);
                THtmlSharedSceneEntry entry = found->second;
                if (cacheable)
                    MapNestedSceneRequestKey(requestKey, sceneKey);
                finish();
                return entry;
            }
        }
        // 14. Build.
        auto entry = std::make_shared<THtmlSceneCacheEntry>();
        {
            TSceneBuildContextScope scope;
            scope.Context().ActiveViewport = viewport;
            // The layout's key takes the digests this build made already.
            const THtmlSharedLayoutBlocks blocks
                = BuildHtmlLayoutCachedWithDigests(html, htmlDigest, width, css, styles, stylesDigest);
            ComputeCollapsibleMargins(*blocks, *entry);
            const THtmlLayoutKernel kernel = BuildLayoutKernel(*blocks, width);
            const float height = BuildSceneItems(*blocks, width, false, viewport, kernel, entry->Items);
            SortItemsIntoPaintOrder(entry->Items);
            entry->ItemVisualBounds.reserve(entry->Items.size());
            for (const auto& item : entry->Items)
                entry->ItemVisualBounds.push_back(ComputePaintItemVisualBounds(item));
            entry->Height = ExtendContentHeightToItems(height, entry->Items, viewport, 0);
        }
        // 15. Store.
        if (IsUsableNestedHtml(html) && entry->Items.size() <= MaxNestedSceneEntries) {
            std::lock_guard lock(cache.Monitor);
            if (!cache.Scenes.count(sceneKey)) {
                const int32_t cost = NestedSceneCost(*entry, html.size());
                cache.Scenes.emplace(sceneKey, entry);
                TouchLocked(cache, sceneKey);
                cache.Costs[sceneKey] = cost;
                cache.TotalCost += cost;
                if (cacheable)
                    MapNestedSceneRequestKey(requestKey, sceneKey);
                EvictLocked(cache);
            }
        }
        finish();
        return entry;
    } catch (const Velmora::Core::EAbort&) {
        finish();
        throw;
    } catch (const Velmora::Core::Exception& error) {
        Log("nested-scene build failed depth=" + std::to_string(depth) + " err=" + error.what());
        finish();
        return empty;
    } catch (...) {
        finish();
        throw;
    }
}

}

int32_t NestedSceneCost(const THtmlSceneCacheEntry& AEntry, size_t AHtmlLength)
{
    const int64_t cost = static_cast<int64_t>(AEntry.Items.size()) * 512 + static_cast<int64_t>(AHtmlLength) * 2
        + static_cast<int64_t>(AEntry.ItemVisualBounds.size()) * 16;
    return static_cast<int32_t>(std::clamp<int64_t>(cost, 1, 2147483647));
}

size_t NestedSceneCacheCount()
{
    TNestedSceneCache& cache = NestedSceneCache();
    std::lock_guard lock(cache.Monitor);
    return cache.Scenes.size();
}

int64_t NestedSceneCacheTotalCost()
{
    TNestedSceneCache& cache = NestedSceneCache();
    std::lock_guard lock(cache.Monitor);
    return cache.TotalCost;
}

std::string NestedSceneLayoutText(
    const std::string& AHtml, bool AStylesInContext, int32_t ADepth, float& AWidth, THtmlDocumentMode ADocumentMode)
{
    // 4. Embedded styles are in force through the context, not inside the fragment.
    std::string html = AStylesInContext ? StripEmbeddedStyleElements(AHtml) : AHtml;
    // 8. Tables nested so deep that the scenes of their cells lie past the nesting limit
    // show as the plain text those scenes show, cut here once: the levels below then carry
    // the short text, not all the markup below them (which each of them laid out again).
    if (ADepth <= MaxNestedSceneDepth) {
        std::string cut;
        if (CutTablesNestedDeeperThan(html, MaxNestedSceneDepth + 1 - ADepth, cut))
            html = std::move(cut);
    }
    if (html.size() > 2048 && AWidth < 40)
        AWidth = 40;
    // The fragment is laid out in the mode of the document it comes from: the doctype of
    // that mode goes first (a fragment without one would be laid out in quirks mode).
    const std::string_view doctype = DoctypeOfDocumentMode(ADocumentMode);
    if (!doctype.empty() && HtmlDocumentMode(html) != ADocumentMode)
        html.insert(0, doctype);
    return html;
}

std::string StripEmbeddedStyleElements(const std::string& AHtml)
{
    if (Velmora::Core::AsciiFindIgnoreCase(AHtml, "data-htmlviewer-embedded-styles") == std::string::npos)
        return AHtml;
    return CachedRegExReplace(AHtml,
        R"re((?is)<style\b[^>]*\bdata-htmlviewer-embedded-styles\s*=\s*["']?1["']?[^>]*>.*?</style\s*>)re", "");
}

void ComputeCollapsibleMargins(const THtmlLayoutBlocks& ABlocks, THtmlSceneCacheEntry& AEntry)
{
    for (const auto& block : ABlocks) {
        if (!Countable(block))
            continue;
        if (block.Kind != mlbTableRow && block.ClearKind == mcNone) {
            AEntry.HasLeadingCollapsibleMargin = true;
            AEntry.LeadingCollapsibleMargin = block.MarginTop;
        }
        break;
    }
    for (auto it = ABlocks.rbegin(); it != ABlocks.rend(); ++it) {
        if (!Countable(*it))
            continue;
        if (it->Kind != mlbTableRow && it->ClearKind == mcNone) {
            AEntry.HasTrailingCollapsibleMargin = true;
            AEntry.TrailingCollapsibleMargin = it->MarginBottom;
        }
        break;
    }
}

THtmlSharedSceneEntry BuildNestedHtmlScene(const std::string& AHtml, float AWidth, THtmlViewerViewport* AViewport)
{
    (void)NestedClearRegistered;
    // 1-2. The viewport's styles and width fill what the thread's context lacks.
    THtmlSceneBuildContext& context = CurrentSceneBuildContext();
    THtmlViewerViewport* viewport = AViewport ? AViewport : context.ActiveViewport;
    TSceneBuildContextScope scope;
    if (viewport) {
        const THtmlViewerViewportState& state = ViewportState(*viewport);
        if (context.EmbeddedStylesText.empty() && !state.FEmbeddedStylesText.empty())
            context.EmbeddedStylesText = state.FEmbeddedStylesText;
        if (!(context.CssViewportWidth > 0) && ViewportDocumentWidth(*viewport) > 0)
            context.CssViewportWidth = ViewportDocumentWidth(*viewport);
        if (!context.ActiveViewport)
            context.ActiveViewport = viewport;
    }
    // 3. The depth and the guard lists stay with the outer build after the scope ends,
    //    restored by the cached build itself.
    THtmlSharedSceneEntry entry = BuildNestedHtmlSceneCached(AHtml, AWidth, viewport);
    return entry;
}


bool CutTablesNestedDeeperThan(const std::string& AHtml, int32_t ALevels, std::string& ACut)
{
    ACut.clear();
    if (ALevels < 0)
        ALevels = 0;
    int32_t depth = 0;
    size_t copied = 0;
    size_t deepStart = std::string::npos;
    for (size_t at = AHtml.find('<'); at != std::string::npos; at = AHtml.find('<', at + 1)) {
        const int tag = TableTagAt(AHtml, at);
        if (tag == 0)
            continue;
        if (tag > 0) {
            if (++depth == ALevels + 1)
                deepStart = at;
            continue;
        }
        if (depth == 0)
            continue;
        if (depth-- != ALevels + 1 || deepStart == std::string::npos)
            continue;
        const size_t close = AHtml.find('>', at);
        const size_t end = close == std::string::npos ? AHtml.size() : close + 1;
        ACut.append(AHtml, copied, deepStart - copied);
        ACut += DeepTablesTextDiv(std::string_view(AHtml).substr(deepStart, end - deepStart));
        copied = end;
        deepStart = std::string::npos;
        at = end - 1;
    }
    if (deepStart != std::string::npos) {
        // A deep table left open runs to the end of the text.
        ACut.append(AHtml, copied, deepStart - copied);
        ACut += DeepTablesTextDiv(std::string_view(AHtml).substr(deepStart));
        copied = AHtml.size();
    }
    if (copied == 0)
        return false;
    ACut.append(AHtml, copied, std::string::npos);
    return true;
}

}
