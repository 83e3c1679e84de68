#include "HtmlViewer/Layout/LayoutEntry.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <ctime>
#include <filesystem>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/BlockEmission.h"
#include "HtmlViewer/Layout/ContainerSink.h"
#include "HtmlViewer/Layout/DocumentWalk.h"
#include "HtmlViewer/Layout/LayoutCell.h"
#include "HtmlViewer/Layout/CacheShapes.h"
#include "HtmlViewer/Layout/LayoutDigestMemo.h"
#include "HtmlViewer/Layout/LayoutKernel.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Layout/TableGridSlots.h"
#include "HtmlViewer/Layout/TreeRelease.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Layout/WorkerPool.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/BootstrapTrace.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::Trim;

    std::atomic<uint64_t> SequentialStylesheetCount { 0 };
    std::atomic<uint64_t> ParallelStylesheetCount { 0 };
    std::atomic<uint64_t> CacheHitCount { 0 };
    std::atomic<uint64_t> CacheMissCount { 0 };
    std::atomic<uint64_t> BuildCount { 0 };
    std::atomic<uint64_t> BuiltByteCount { 0 };

    // The process's pool for style-sheet tasks: a few workers started on first use and
    // joined when the process ends.
    TWorkerPool& LayoutTaskPool()
    {
        static TWorkerPool pool(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
        return pool;
    }

    std::future<void> RunLayoutTask(std::function<void()> ATask)
    {
        auto task = std::make_shared<std::packaged_task<void()>>(std::move(ATask));
        std::future<void> result = task->get_future();
        LayoutTaskPool().Post([task] { (*task)(); });
        return result;
    }

    // LRU order as a list with an index into it, so a hit moves its key in O(1).
    struct TLayoutCache {
        std::mutex Lock;
        std::list<std::string> Keys; // least recently used first
        struct TEntry {
            THtmlSharedLayoutBlocks Blocks;
            std::list<std::string>::iterator Position;
            size_t Bytes = 0;
            std::string Shape;
        };
        std::unordered_map<std::string, TEntry> Entries;
        size_t Bytes = 0;
        TCacheShapes Shapes;

        TLayoutCache()
        {
            WriteBootstrapTrace("initialization-start");
            WriteBootstrapTrace("initialization-done");
        }

        // The caller holds the lock. The newest entry always stays, also when it alone
        // is larger than the byte bound.
        void Trim()
        {
            while (Keys.size() > LayoutCacheCapacity || (Bytes > LayoutCacheByteLimit && Keys.size() > 1)) {
                auto found = Entries.find(Keys.front());
                Bytes -= found->second.Bytes;
                Shapes.Remove(found->second.Shape);
                Entries.erase(found);
                Keys.pop_front();
            }
        }
    };

    TLayoutCache& Cache()
    {
        static TLayoutCache cache;
        return cache;
    }

    std::string RoundedText(float AValue)
    {
        return std::to_string(static_cast<long long>(std::nearbyint(static_cast<double>(AValue))));
    }

    std::string ExceptionClassName(const std::exception& AError)
    {
        const char* mangled = typeid(AError).name();
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
        std::free(demangled);
        return name;
    }

    // Frees what the build holds on every way out, the thread's active map first.
    struct TActiveMapGuard {
        ~TActiveMapGuard() { SetActiveComputedStyleMap(nullptr); }
    };

    // The node paths of the blocks handled so far. A path and each of its ancestors are
    // looked up along the path's links, and every link passed remembers the answer, so
    // that a later path below it stops there: a link inside an earlier block stays inside
    // (blocks are only added); a link outside all of them stays outside until a block of
    // one of the links passed outside arrives (they run up to the root), which forgets
    // those.
    class TEarlierBlockPaths {
    public:
        bool ContainsPathOrPrefix(const THtmlNodePath& APath)
        {
            FWalked.clear();
            bool inside = false;
            for (THtmlNodePath path = APath; !path.empty(); path = path.Parent()) {
                if (FInside.contains(path) || FPaths.contains(path)) {
                    inside = true;
                    break;
                }
                if (FOutside.contains(path))
                    break;
                FWalked.push_back(path);
            }
            for (THtmlNodePath& path : FWalked)
                (inside ? FInside : FOutside).insert(std::move(path));
            return inside;
        }

        void Add(const THtmlNodePath& APath)
        {
            if (!FOutside.empty() && FOutside.contains(APath))
                FOutside.clear();
            FPaths.insert(APath);
        }

    private:
        using TPathSet = std::unordered_set<THtmlNodePath, THtmlNodePathHash>;
        TPathSet FPaths;
        TPathSet FInside;
        TPathSet FOutside;
        std::vector<THtmlNodePath> FWalked;
    };

    // The body's margins, paddings and border come back as insets of the blocks that do
    // not lie inside an earlier block's element. The body of a quirks mode document leaves
    // out its first block's default top margin; so does the body of a document without a
    // doctype in any mode (an editor's document, shown in no-quirks mode, always did).
    void ApplyBodyInsets(
        THtmlLayoutBuildContext& AContext, float AViewportWidth, THtmlDocumentMode AMode, bool AHasDoctype)
    {
        const THtmlResolvedStyle& body = AContext.BodyStyle;
        float width = AViewportWidth;
        float mL = std::max(0.0f, body.MarginLeft), mR = std::max(0.0f, body.MarginRight);
        float mT = std::max(0.0f, body.MarginTop), mB = std::max(0.0f, body.MarginBottom);
        float pL = std::max(0.0f, body.PaddingLeft), pR = std::max(0.0f, body.PaddingRight);
        float pT = std::max(0.0f, body.PaddingTop), pB = std::max(0.0f, body.PaddingBottom);
        float border = std::max(0.0f, body.BorderWidth);

        float content = std::max(0.0f, width - mL - mR);
        if (body.WidthPercent > 0)
            content = width * body.WidthPercent / 100;
        else if (body.WidthPx > 0)
            content = body.WidthPx;
        if (body.MaxWidthPercent > 0)
            content = std::min(content, width * body.MaxWidthPercent / 100);
        if (body.MaxWidthPx > 0)
            content = std::min(content, body.MaxWidthPx);
        if (body.MinWidthPercent > 0)
            content = std::max(content, width * body.MinWidthPercent / 100);
        if (body.MinWidthPx > 0)
            content = std::max(content, body.MinWidthPx);
        float outer = content;
        if (body.BoxSizingKind != mbxBorderBox)
            outer = content + pL + pR + 2 * border;

        float autoLeft = 0, autoRight = 0;
        if (body.MarginLeftAuto && body.MarginRightAuto)
            autoLeft = autoRight = std::max(0.0f, (width - outer) * 0.5f);
        else if (body.MarginLeftAuto)
            autoLeft = std::max(0.0f, width - outer - mR);
        else if (body.MarginRightAuto)
            autoRight = std::max(0.0f, width - outer - mL);
        float leftInset = mL + autoLeft + pL + border;
        float rightInset = mR + autoRight + pR + border;

        std::deque<THtmlLayoutBlock>& blocks = AContext.Blocks;
        TEarlierBlockPaths paths;
        for (size_t i = 0; i < blocks.size(); ++i) {
            THtmlLayoutBlock& block = blocks[i];
            if (!paths.ContainsPathOrPrefix(block.ParentNodePath)) {
                block.MarginLeft += leftInset;
                block.MarginRight += rightInset;
            }
            if (i == 0) {
                const bool quirky = (AMode == hdmQuirks || !AHasDoctype) && block.MarginTopQuirky;
                if (body.PaddingTop > 0 || body.BorderWidth > 0)
                    block.MarginTop = (quirky ? 0.0f : block.MarginTop) + mT + pT;
                else if (quirky)
                    block.MarginTop = mT;
                else
                    block.MarginTop = std::max(std::max(0.0f, block.MarginTop), mT);
            }
            if (i + 1 == blocks.size())
                block.MarginBottom += mB + pB;
            if (!block.SourceNodePath.empty())
                paths.Add(block.SourceNodePath);
        }
    }

    // A table cell of a quirks mode document leaves out its first in-flow block's default
    // top margin and its last one's default bottom margin (through the blocks around them
    // that have none of their own).
    void LeaveOutCellEdgeQuirkyMargins(THtmlLayoutBlocks& ABlocks)
    {
        const auto inFlow = [](const THtmlLayoutBlock& ABlock) {
            return !ABlock.VisibilityHidden && ABlock.PositionKind != mpAbsolute && ABlock.FloatKind == mfNone;
        };
        const auto first = std::find_if(ABlocks.begin(), ABlocks.end(), inFlow);
        if (first != ABlocks.end() && first->MarginTopQuirky)
            first->MarginTop = 0;
        const auto last = std::find_if(ABlocks.rbegin(), ABlocks.rend(), inFlow);
        if (last != ABlocks.rend() && last->MarginBottomQuirky)
            last->MarginBottom = 0;
    }

    void WriteCacheTrace(const char* AWhat, const std::string& AKey, float AWidth, float ACssWidth, size_t ABlocks,
        long long AMilliseconds)
    {
        if (!IsComponentLogEnabled())
            return;
        char line[256];
        if (AMilliseconds < 0)
            std::snprintf(line, sizeof line, "layout-cache %s key=%s width=%.0f css=%.0f blocks=%d", AWhat,
                AKey.substr(0, 12).c_str(), AWidth, ACssWidth, static_cast<int>(ABlocks));
        else
            std::snprintf(line, sizeof line, "layout-cache %s key=%s width=%.0f css=%.0f blocks=%d parse_ms=%lld", AWhat,
                AKey.substr(0, 12).c_str(), AWidth, ACssWidth, static_cast<int>(ABlocks), AMilliseconds);
        WriteComponentLog(MailHtmlLogChannel, line);
    }

}

namespace {

    thread_local THtmlDocumentMode DoctypelessMode = hdmQuirks;

}

THtmlDocumentMode LayoutDocumentMode(std::string_view AHtml)
{
    bool doctype = false;
    const THtmlDocumentMode mode = HtmlDocumentMode(AHtml, &doctype);
    return doctype ? mode : DoctypelessMode;
}

TDoctypelessModeScope::TDoctypelessModeScope(THtmlDocumentMode AMode)
    : FSaved(DoctypelessMode)
{
    DoctypelessMode = AMode;
}

TDoctypelessModeScope::~TDoctypelessModeScope() { DoctypelessMode = FSaved; }

std::string BuildLayoutCacheKeyFromDigests(std::string_view AHtmlDigest, std::string_view AExtraCssDigest,
    float AViewportWidth, float ACssViewportWidth)
{
    // A thread that lays out text without a doctype in another mode keeps results apart.
    return std::string(AHtmlDigest) + "|style=" + std::string(AExtraCssDigest) + "|" + RoundedText(AViewportWidth)
        + "|" + RoundedText(ACssViewportWidth) + "|dev=" + RoundedText(GetDeviceWidth(ACssViewportWidth)) + "x"
        + RoundedText(GetDeviceHeight(0))
        + (DoctypelessMode != hdmQuirks ? "|doctypeless=" + std::to_string(static_cast<int>(DoctypelessMode)) : "");
}

std::string BuildLayoutCacheKey(std::string_view AHtml, std::string_view AExtraCss, float AViewportWidth,
    float ACssViewportWidth)
{
    return BuildLayoutCacheKeyFromDigests(Md5Hex(AHtml), Md5Hex(AExtraCss), AViewportWidth, ACssViewportWidth);
}

namespace {

    // The sink put in place for the next layout on this thread, and the one of the layout
    // in progress with its context (ContainerSink.h).
    thread_local IHtmlLayoutContainerSink* PendingContainerSink = nullptr;
    thread_local IHtmlLayoutContainerSink* ActiveContainerSink = nullptr;
    thread_local const THtmlLayoutBuildContext* ActiveSinkContext = nullptr;

    std::atomic<THtmlContainerWarmupFactory> ContainerWarmupFactory { nullptr };

    // A layout takes the sink in place for itself; layouts inside it see none.
    class TContainerSinkTakeover {
    public:
        explicit TContainerSinkTakeover(const THtmlLayoutBuildContext& AContext)
            : FSink(ActiveContainerSink)
            , FContext(ActiveSinkContext)
        {
            ActiveContainerSink = std::exchange(PendingContainerSink, nullptr);
            ActiveSinkContext = &AContext;
        }
        ~TContainerSinkTakeover()
        {
            ActiveContainerSink = FSink;
            ActiveSinkContext = FContext;
        }
        TContainerSinkTakeover(const TContainerSinkTakeover&) = delete;
        TContainerSinkTakeover& operator=(const TContainerSinkTakeover&) = delete;

    private:
        IHtmlLayoutContainerSink* FSink;
        const THtmlLayoutBuildContext* FContext;
    };

}

THtmlLayoutContainerSinkScope::THtmlLayoutContainerSinkScope(IHtmlLayoutContainerSink* ASink)
    : FSaved(std::exchange(PendingContainerSink, ASink))
{
}

THtmlLayoutContainerSinkScope::~THtmlLayoutContainerSinkScope() { PendingContainerSink = FSaved; }

IHtmlLayoutContainerSink* LayoutContainerSink(const THtmlLayoutBuildContext& AContext)
{
    return ActiveSinkContext == &AContext ? ActiveContainerSink : nullptr;
}

void SetLayoutContainerWarmupFactory(THtmlContainerWarmupFactory AFactory) { ContainerWarmupFactory.store(AFactory); }

std::unique_ptr<IHtmlLayoutContainerSink> CreateLayoutContainerWarmup(float AWidth, const std::string& APreparedHtml)
{
    const THtmlContainerWarmupFactory factory = ContainerWarmupFactory.load();
    return factory ? factory(AWidth, APreparedHtml) : nullptr;
}

THtmlLayoutBlocks BuildHtmlLayoutWith(std::string_view AHtml, float AViewportWidth, float ACssViewportWidth,
    std::string_view AExtraCss, const TLayoutStylesheetBuilder& AStylesheetBuilder)
{
    ++BuildCount;
    BuiltByteCount += AHtml.size();
    THtmlLayoutBuildContext context;
    const TContainerSinkTakeover sink(context);
    ResetPendingParagraph(context);
    context.BaseStyle = DefaultResolvedStyle();
    if (AViewportWidth > 0)
        context.BaseStyle.WidthPx = AViewportWidth;

    float cssWidth = ACssViewportWidth > 0 ? ACssViewportWidth : AViewportWidth;
    bool hasExtraCss = !Trim(AExtraCss).empty();
    std::string source;
    if (hasExtraCss) {
        source.reserve(AExtraCss.size() + AHtml.size());
        source.append(AExtraCss);
        source.append(AHtml);
    }
    std::string_view stylesheetSource = hasExtraCss ? std::string_view(source) : AHtml;

    std::unique_ptr<THtmlCssStylesheet> stylesheet;
    // Freed after the style map and the memos keyed by its nodes; a long mail's on the
    // release thread.
    TTreeReleasedAside parsed(AHtml.size());
    std::unique_ptr<THtmlNode>& document = parsed.Tree;
    // Lengths count UTF-16 units; a byte count at or below the bound cannot exceed it.
    bool small = stylesheetSource.size() < ParallelStylesheetMinLength
        || Utf16LengthBelow(stylesheetSource, ParallelStylesheetMinLength);
    if (small || hasExtraCss) {
        ++SequentialStylesheetCount;
        stylesheet = AStylesheetBuilder(stylesheetSource, cssWidth);
        document = ParseHtmlTreeLight(AHtml);
    } else {
        ++ParallelStylesheetCount;
        // The task touches only its own state; the caller reads it after waiting.
        struct TTaskState {
            std::unique_ptr<THtmlCssStylesheet> Parsed;
            std::string Error;
        };
        auto state = std::make_shared<TTaskState>();
        std::future<void> done = RunLayoutTask([state, stylesheetSource, cssWidth, &AStylesheetBuilder] {
            try {
                state->Parsed = AStylesheetBuilder(stylesheetSource, cssWidth);
            } catch (const std::exception& error) {
                state->Error = ExceptionClassName(error) + ": " + error.what();
            } catch (...) {
                state->Error = "unknown exception: ";
            }
        });
        try {
            document = ParseHtmlTreeLight(AHtml);
        } catch (...) {
            done.wait();
            throw;
        }
        done.wait();
        if (!state->Error.empty())
            throw Velmora::Core::Exception("parallel CSS parse failed: " + state->Error);
        stylesheet = std::move(state->Parsed);
    }

    // The sheet of this thread's last layout hands its resolved styles on when it is a
    // copy of the same rules (a mail's nested fragments are laid out one after the
    // other with the mail's styles, and their elements mostly repeat).
    thread_local std::unique_ptr<THtmlCssStylesheet> lastSheet;
    if (lastSheet && stylesheet)
        stylesheet->AdoptResolvedStyles(*lastSheet);
    lastSheet.reset();

    std::optional<THtmlComputedStyleMap> styleMap(std::in_place);
    styleMap->Build(document.get(), context.BaseStyle, stylesheet.get());
    TActiveMapGuard activeMap;
    SetActiveComputedStyleMap(&*styleMap);
    context.Stylesheet = stylesheet.get();
    context.Document = document.get();
    context.StyleMap = &*styleMap;

    std::optional<TLayoutPredicateMemoScope> predicateMemo(std::in_place);
    BuildLayoutBlocksFromDom(context, document.get(), context.BaseStyle, mtaAuto);
    FlushPendingParagraph(context);
    // The mode the text's doctype gives (a prepared mail's keeps the mail's), for the line
    // layout of every block and cell.
    bool doctype = false;
    HtmlDocumentMode(AHtml, &doctype);
    const THtmlDocumentMode mode = LayoutDocumentMode(AHtml);
    if (context.HasBodyStyle && !context.Blocks.empty())
        ApplyBodyInsets(context, AViewportWidth, mode, doctype);
    // The walk is done: its memos, the style map and the tree go before the blocks are
    // gathered into one array, so that the array and the tree are never held together.
    predicateMemo.reset();
    context.NodePaths = TNodePathMemo {};
    context.ListOrdinals = {};
    context.TableEdgeRows = {};
    context.TableEmptyEdgeRows = {};
    context.PendingRowSpans = {};
    context.Fragments = {};
    context.Document = nullptr;
    context.StyleMap = nullptr;
    SetActiveComputedStyleMap(nullptr);
    styleMap.reset();
    if (parsed.Aside)
        ReleaseTreeAside(std::move(document));
    else
        document.reset();
    THtmlLayoutBlocks blocks;
    blocks.reserve(context.Blocks.size());
    while (!context.Blocks.empty()) {
        blocks.push_back(std::move(context.Blocks.front()));
        context.Blocks.pop_front();
    }
    if (context.CellContent && mode == hdmQuirks)
        LeaveOutCellEdgeQuirkyMargins(blocks);
    if (mode != hdmNoQuirks)
        for (THtmlLayoutBlock& block : blocks) {
            block.DocumentMode = mode;
            if (block.HasTable())
                for (THtmlLayoutCell& cell : block.MutableTable().CellItems)
                    cell.DocumentMode = mode;
        }
    AssignTableGridSlots(blocks);
    context.Stylesheet = nullptr;
    lastSheet = std::move(stylesheet);
    return blocks;
}

THtmlLayoutBlocks BuildHtmlLayout(std::string_view AHtml, float AViewportWidth, float ACssViewportWidth,
    std::string_view AExtraCss)
{
    return BuildHtmlLayoutWith(AHtml, AViewportWidth, ACssViewportWidth, AExtraCss, BuildDocumentStylesheet);
}

namespace {

    // Documents at least this long have the digest of their key made beside the layout
    // when the cache cannot hold them (below it, a thread costs more than the digest).
    constexpr size_t DigestBesideMinBytes = 32768;

    // The last long document's text and digest (LayoutDigestMemo.h). A text laid out from
    // a shared buffer is watched, not copied: the memo holds nothing of it, and forgets it
    // when its last holder lets the buffer go.
    struct TLayoutDigestMemo {
        std::mutex Lock;
        std::string Text;
        std::weak_ptr<const std::string> Watched;
        std::string Digest;
    };

    TLayoutDigestMemo& LayoutDigestMemo()
    {
        static TLayoutDigestMemo memo;
        return memo;
    }

    // The digest of a long document, kept for FindLayoutDocumentDigest; ABuffer, when
    // set, holds AHtml.
    std::string LongDocumentMd5Hex(std::string_view AHtml, const std::shared_ptr<const std::string>& ABuffer)
    {
        std::string digest = Md5Hex(AHtml);
        TLayoutDigestMemo& memo = LayoutDigestMemo();
        std::lock_guard lock(memo.Lock);
        if (ABuffer != nullptr && ABuffer->data() == AHtml.data() && ABuffer->size() == AHtml.size()) {
            memo.Text = std::string();
            memo.Watched = ABuffer;
        } else {
            memo.Text.assign(AHtml);
            memo.Watched.reset();
        }
        memo.Digest = digest;
        return digest;
    }

    // ADigest is the document's digest, or, when invalid, made by the caller beside the
    // layout; AKeyRest the key after it. The look-up is left out when a pending digest
    // says the cache cannot hold the document.
    THtmlSharedLayoutBlocks BuildHtmlLayoutCachedByKey(std::string_view AHtml, float AViewportWidth,
        float ACssViewportWidth, std::string_view AExtraCss, std::string AKey,
        std::future<std::string> APendingDigest = {}, std::string_view AKeyRest = {})
    {
        TLayoutCache& cache = Cache();
        if (!APendingDigest.valid()) {
            std::lock_guard lock(cache.Lock);
            auto found = cache.Entries.find(AKey);
            if (found != cache.Entries.end()) {
                cache.Keys.splice(cache.Keys.end(), cache.Keys, found->second.Position);
                ++CacheHitCount;
                THtmlSharedLayoutBlocks blocks = found->second.Blocks;
                WriteCacheTrace("hit", AKey, AViewportWidth, ACssViewportWidth, blocks->size(), -1);
                return blocks;
            }
        }
        ++CacheMissCount;
        auto started = std::chrono::steady_clock::now();
        THtmlLayoutBlocks built = BuildHtmlLayout(AHtml, AViewportWidth, ACssViewportWidth, AExtraCss);
        // The cache keeps the array for a long time: no spare capacity.
        CompactLayoutBlocks(built);
        size_t bytes = EstimateLayoutBytes(built);
        auto blocks = std::make_shared<const THtmlLayoutBlocks>(std::move(built));
        long long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        if (APendingDigest.valid())
            AKey = APendingDigest.get() + std::string(AKeyRest);
        {
            std::lock_guard lock(cache.Lock);
            if (!cache.Entries.contains(AKey)) {
                cache.Keys.push_back(AKey);
                std::string shape = CacheKeyShape(AHtml.size(), AKey);
                cache.Shapes.Add(shape);
                cache.Entries.emplace(
                    AKey, TLayoutCache::TEntry { blocks, std::prev(cache.Keys.end()), bytes, std::move(shape) });
                cache.Bytes += bytes;
                cache.Trim();
            }
        }
        WriteCacheTrace("miss", AKey, AViewportWidth, ACssViewportWidth, blocks->size(), elapsed);
        return blocks;
    }

}

namespace {

    // ABuffer, when set, holds AHtml.
    THtmlSharedLayoutBlocks BuildHtmlLayoutCachedOf(std::string_view AHtml, std::shared_ptr<const std::string> ABuffer,
        float AViewportWidth, float ACssViewportWidth, std::string_view AExtraCss)
    {
        if (ACssViewportWidth <= 0)
            ACssViewportWidth = AViewportWidth;
        if (AHtml.size() < DigestBesideMinBytes)
            return BuildHtmlLayoutCachedByKey(AHtml, AViewportWidth, ACssViewportWidth, AExtraCss,
                BuildLayoutCacheKey(AHtml, AExtraCss, AViewportWidth, ACssViewportWidth));
        // The digest reads the whole document: when no entry has the document's shape, the
        // look-up cannot hit, and the digest is made on a worker while this thread lays the
        // document out. The caller keeps AHtml alive and unchanged until the call returns.
        const std::string keyRest
            = BuildLayoutCacheKeyFromDigests({}, Md5Hex(AExtraCss), AViewportWidth, ACssViewportWidth);
        bool mayHit;
        {
            TLayoutCache& cache = Cache();
            std::lock_guard lock(cache.Lock);
            mayHit = cache.Shapes.Contains(CacheKeyShape(AHtml.size(), keyRest));
        }
        if (mayHit)
            return BuildHtmlLayoutCachedByKey(
                AHtml, AViewportWidth, ACssViewportWidth, AExtraCss, LongDocumentMd5Hex(AHtml, ABuffer) + keyRest);
        return BuildHtmlLayoutCachedByKey(AHtml, AViewportWidth, ACssViewportWidth, AExtraCss, {},
            std::async(std::launch::async,
                [AHtml, buffer = std::move(ABuffer)] { return LongDocumentMd5Hex(AHtml, buffer); }),
            keyRest);
    }

}

THtmlSharedLayoutBlocks BuildHtmlLayoutCached(std::string_view AHtml, float AViewportWidth, float ACssViewportWidth,
    std::string_view AExtraCss)
{
    return BuildHtmlLayoutCachedOf(AHtml, nullptr, AViewportWidth, ACssViewportWidth, AExtraCss);
}

THtmlSharedLayoutBlocks BuildSharedHtmlLayoutCached(const THtmlSharedText& AHtml, float AViewportWidth,
    float ACssViewportWidth, std::string_view AExtraCss)
{
    return BuildHtmlLayoutCachedOf(AHtml.View(), AHtml.Buffer(), AViewportWidth, ACssViewportWidth, AExtraCss);
}

bool FindLayoutDocumentDigest(std::string_view AHtml, std::string& ADigest)
{
    TLayoutDigestMemo& memo = LayoutDigestMemo();
    std::shared_ptr<const std::string> watched;
    std::lock_guard lock(memo.Lock);
    if (memo.Digest.empty())
        return false;
    if (memo.Text.empty()) {
        // A watched buffer: the text is the one asked about when it is that very buffer,
        // or a copy of it.
        watched = memo.Watched.lock();
        if (watched == nullptr) {
            memo.Digest.clear();
            return false;
        }
        if ((watched->data() != AHtml.data() || watched->size() != AHtml.size()) && *watched != AHtml)
            return false;
    } else if (memo.Text != AHtml) {
        return false;
    }
    ADigest = memo.Digest;
    return true;
}

THtmlSharedLayoutBlocks BuildHtmlLayoutCachedWithDigests(std::string_view AHtml, std::string_view AHtmlDigest,
    float AViewportWidth, float ACssViewportWidth, std::string_view AExtraCss, std::string_view AExtraCssDigest)
{
    if (ACssViewportWidth <= 0)
        ACssViewportWidth = AViewportWidth;
    return BuildHtmlLayoutCachedByKey(AHtml, AViewportWidth, ACssViewportWidth, AExtraCss,
        BuildLayoutCacheKeyFromDigests(AHtmlDigest, AExtraCssDigest, AViewportWidth, ACssViewportWidth));
}

THtmlLayoutKernel BuildLayoutKernel(const THtmlLayoutBlocks& ABlocks, float AViewportWidth)
{
    return ComputeLayoutKernel(ABlocks, AViewportWidth);
}

void BuildLayoutKernel(THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks, float AViewportWidth)
{
    ComputeLayoutKernel(AKernel, ABlocks, AViewportWidth);
}

THtmlLayoutKernel BuildLayoutKernel(const THtmlLayoutBlocks& ABlocks, float AViewportWidth, const THtmlLayoutKernel& AEarlier)
{
    return ComputeLayoutKernel(ABlocks, AViewportWidth, &AEarlier);
}

THtmlLayoutKernel BuildLayoutKernel(const THtmlLayoutBlocks& ABlocks, float AViewportWidth, const THtmlLayoutKernel& AEarlier,
    const THtmlKernelSplice& ASplice)
{
    return ComputeLayoutKernel(ABlocks, AViewportWidth, AEarlier, ASplice);
}

TLayoutWorkCounters LayoutWorkCounters()
{
    return { SequentialStylesheetCount.load(), ParallelStylesheetCount.load(), CacheHitCount.load(),
        CacheMissCount.load(), BuildCount.load(), BuiltByteCount.load() };
}

size_t LayoutCacheCount()
{
    TLayoutCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    return cache.Entries.size();
}

bool LayoutCacheContains(const std::string& AKey)
{
    TLayoutCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    return cache.Entries.contains(AKey);
}

void ClearLayoutCache()
{
    TLayoutCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    cache.Entries.clear();
    cache.Keys.clear();
    cache.Shapes.Clear();
    cache.Bytes = 0;
}

size_t LayoutCacheBytes()
{
    TLayoutCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    return cache.Bytes;
}

namespace {

    size_t StringBytes(const std::string& AText)
    {
        // Texts up to the small-string size live inside the object.
        return AText.capacity() > 15 ? AText.capacity() + 1 : 0;
    }

    size_t RunBytes(const THtmlLayoutRun& ARun)
    {
        // The family and the link are shared among runs (the record holds a pointer).
        return StringBytes(ARun.Text) + StringBytes(ARun.Object().ImageUrl) + StringBytes(ARun.Object().ImageAlt)
            + StringBytes(ARun.Object().FormControlKey)
            + ARun.Object().FormControlLinearGradientStops.capacity() * sizeof(THtmlLinearGradientStop);
    }

    template <typename TRecord>
    size_t RunsBytes(const TRecord& ARecord)
    {
        size_t bytes = ARecord.Runs.capacity() * sizeof(THtmlLayoutRun);
        for (const THtmlLayoutRun& run : ARecord.Runs)
            bytes += RunBytes(run);
        return bytes;
    }

    void CompactRuns(std::vector<THtmlLayoutRun>& ARuns)
    {
        ARuns.shrink_to_fit();
        for (THtmlLayoutRun& run : ARuns)
            run.Text.shrink_to_fit();
    }

}

size_t EstimateLayoutBytes(const THtmlLayoutBlocks& ABlocks)
{
    size_t bytes = sizeof(THtmlLayoutBlocks) + ABlocks.capacity() * sizeof(THtmlLayoutBlock);
    // Node paths are shared between blocks and with their ancestors' paths: each link
    // counts once.
    std::unordered_set<const void*> paths;
    for (const THtmlLayoutBlock& block : ABlocks) {
        for (const THtmlNodePath* path : { &block.SourceNodePath, &block.ParentNodePath, &block.FormattingContextPath })
            for (THtmlNodePath link = *path; !link.empty() && paths.insert(link.Identity()).second; link = link.Parent())
                bytes += link.OwnBytes();
        bytes += StringBytes(block.FontFamily);
        for (const TSeldomText* text : { &block.LinkHref, &block.TableKey, &block.MetaText, &block.MetaUrl,
                 &block.NestedHtml, &block.BackgroundImageUrl, &block.ListMarkerText, &block.GridTemplateColumnsText,
                 &block.GridTemplateRowsText, &block.GridTemplateAreasText, &block.GridAutoColumnsText,
                 &block.GridAutoRowsText, &block.GridAreaName })
            if (!text->empty())
                bytes += sizeof(std::string) + StringBytes(text->Str());
        bytes += (block.Table().TableColumnMinHints.capacity() + block.Table().TableColumnMinPercentHints.capacity()
                     + block.Table().TableColumnHints.capacity() + block.Table().TableColumnPercentHints.capacity())
            * sizeof(float);
        bytes += block.Table().TableGridSlots.capacity() * sizeof(THtmlLayoutTableGridSlot);
        if (block.HasTable())
            bytes += sizeof(THtmlLayoutBlockTable);
        bytes += block.LinearGradientStops.capacity() * sizeof(THtmlLinearGradientStop);
        bytes += RunsBytes(block);
        bytes += block.Table().Cells.capacity() * sizeof(std::string);
        for (const std::string& text : block.Table().Cells)
            bytes += StringBytes(text);
        bytes += block.Table().CellItems.capacity() * sizeof(THtmlLayoutCell);
        for (const THtmlLayoutCell& cell : block.Table().CellItems) {
            for (const std::string* text : { &cell.Text, &cell.ContentHtml, &cell.NestedHtml, &cell.ImageUrl, &cell.ImageAlt,
                     &cell.BackgroundImageUrl, &cell.FontFamily, &cell.LinkHref })
                bytes += StringBytes(*text);
            bytes += cell.LinearGradientStops.capacity() * sizeof(THtmlLinearGradientStop);
            bytes += RunsBytes(cell);
        }
    }
    return bytes;
}

void CompactLayoutBlocks(THtmlLayoutBlocks& ABlocks)
{
    ABlocks.shrink_to_fit();
    for (THtmlLayoutBlock& block : ABlocks) {
        CompactRuns(block.Runs);
        block.NestedHtml.shrink_to_fit();
        // Only a table row has cells and grid slots (another block has no table record).
        if (!block.HasTable())
            continue;
        THtmlLayoutBlockTable& table = block.MutableTable();
        table.Cells.shrink_to_fit();
        table.CellItems.shrink_to_fit();
        table.TableGridSlots.shrink_to_fit();
        for (THtmlLayoutCell& cell : table.CellItems) {
            CompactRuns(cell.Runs);
            cell.Text.shrink_to_fit();
            cell.ContentHtml.shrink_to_fit();
            cell.NestedHtml.shrink_to_fit();
        }
    }
}

void WriteBootstrapTrace(std::string_view AMessage)
{
    WriteBootstrapTraceLine("uHtmlViewerLayout", AMessage);
}

}
