#include "HtmlViewer/MailPrep/PreparationPipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <future>
#include <list>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/CacheShapes.h"
#include "HtmlViewer/Layout/ContainerSink.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/MailPrep/MailPrepareEntries.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/MailPrep/PrepareCore.h"
#include "HtmlViewer/MailPrep/ViewerMessageRecords.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

std::atomic<TPreparationPipelineFault> PipelineFault { nullptr };
std::atomic<TPreparationLayoutBlocksFault> LayoutBlocksFault { nullptr };

void InjectFault(TPreparationPipelineStep AStep, const std::string& AHtml) { InjectPreparationFault(AStep, AHtml); }

// Sources at least this long have their key's digest made beside the preparation when
// the cache cannot hold them (below it, a thread costs more than the digest).
constexpr size_t DigestBesideMinBytes = 32768;

// E-mail documents at least this long after the preparation are sanitised beside their
// layout (below it, the pass takes less than a thread costs).
constexpr size_t SanitizeBesideMinBytes = 32768;

// The link elements of the source, outside comments, one a line. The cleanup of the
// markup removes them with the document's head; what they name (style sheets, preloaded
// fonts) is still the mail's to load once remote content is allowed.
std::string CollectSourceLinkElements(std::string_view AHtml)
{
    std::string links;
    size_t at = 0;
    while (at < AHtml.size()) {
        const size_t open = AHtml.find('<', at);
        if (open == std::string_view::npos)
            break;
        if (AHtml.substr(open, 4) == "<!--") {
            const size_t close = AHtml.find("-->", open + 4);
            if (close == std::string_view::npos)
                break;
            at = close + 3;
            continue;
        }
        const size_t after = open + 5;
        if (after <= AHtml.size() && Velmora::Core::AsciiEqualsIgnoreCase(AHtml.substr(open + 1, 4), "link")
            && (after == AHtml.size() || AHtml[after] == ' ' || AHtml[after] == '\t' || AHtml[after] == '\r'
                || AHtml[after] == '\n' || AHtml[after] == '/' || AHtml[after] == '>')) {
            const size_t end = AHtml.find('>', open);
            if (end == std::string_view::npos)
                break;
            links.append(AHtml.substr(open, end + 1 - open));
            links += '\n';
            at = end + 1;
            continue;
        }
        at = open + 1;
    }
    return links;
}

// The hints of the source's link elements added to AHints (none twice).
void AddSourceLinkHints(const std::string& ASourceHtml, const std::string& ABaseUrl,
    std::vector<THtmlBrowserPreloadHint>& AHints)
{
    const std::string links = CollectSourceLinkElements(ASourceHtml);
    if (links.empty())
        return;
    std::vector<THtmlBrowserPreloadHint> found;
    try {
        found = DiscoverPreloadHints(links, ABaseUrl);
    } catch (const std::exception& error) {
        WriteComponentLog(MailHtmlLogChannel, std::string("pipeline link hints failed: ") + error.what());
        return;
    }
    for (THtmlBrowserPreloadHint& hint : found) {
        const bool known = std::any_of(AHints.begin(), AHints.end(), [&](const THtmlBrowserPreloadHint& AKnown) {
            return AKnown.Kind == hint.Kind && Velmora::Core::AsciiEqualsIgnoreCase(AKnown.Url, hint.Url);
        });
        if (!known)
            AHints.push_back(std::move(hint));
    }
}

// The layout's blocks as the pipeline keeps them: the cached array itself, or a copy
// handed to the installed blocks fault, if any.
THtmlLayoutBlockArray LaidOutBlocks(const THtmlSharedText& AHtml, float AViewportWidth)
{
    // While the walk goes on, a helper lays out the nested HTML of the containers it has
    // appended, as the scene's nested scenes of them will; the warm-up is stopped and
    // waited for here, before AHtml can change, whether the layout returns or raises.
    const std::unique_ptr<IHtmlLayoutContainerSink> warmup = CreateLayoutContainerWarmup(AViewportWidth, AHtml);
    THtmlSharedLayoutBlocks cached;
    {
        const THtmlLayoutContainerSinkScope scope(warmup.get());
        cached = BuildSharedHtmlLayoutCached(AHtml, AViewportWidth, 0, {});
    }
    const TPreparationLayoutBlocksFault fault = LayoutBlocksFault.load();
    if (!fault)
        return THtmlLayoutBlockArray(std::move(cached));
    THtmlLayoutBlocks blocks = *cached;
    fault(blocks, AHtml);
    return THtmlLayoutBlockArray(std::move(blocks));
}

// The process-wide cache: one lock, keys least recently used first, entries by key. An
// entry's blocks are shared with the layout cache and with the documents handed out.
// Beside the keys it counts the entries by shape (the source's length and the options
// part of the key): a source whose shape no entry has cannot be in the cache, and its
// digest need not be known before it is prepared.
struct TPreparedDocumentCache {
    std::mutex Lock;
    std::list<std::string> Keys;
    std::unordered_map<std::string, std::pair<THtmlPreparedDocument, std::list<std::string>::iterator>> Entries;
    TCacheShapes Shapes;
};

TPreparedDocumentCache& Cache()
{
    static TPreparedDocumentCache cache;
    return cache;
}

// The shape of an entry: its source's length and its key after the digest.
std::string EntryShape(const std::string& AKey, const THtmlPreparedDocument& ADocument)
{
    return CacheKeyShape(ADocument.SourceHtml.size(), AKey);
}

// False when no entry has AShape: a look-up of any source of that shape would miss.
bool MayHoldPreparedDocument(const std::string& AShape)
{
    TPreparedDocumentCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    return cache.Shapes.Contains(AShape);
}

bool TryGetCachedPreparedDocument(const std::string& AKey, THtmlPreparedDocument& ADocument)
{
    {
        TPreparedDocumentCache& cache = Cache();
        std::lock_guard lock(cache.Lock);
        const auto found = cache.Entries.find(AKey);
        if (found == cache.Entries.end())
            return false;
        cache.Keys.splice(cache.Keys.end(), cache.Keys, found->second.second);
        ADocument = found->second.first;
    }
    ADocument.PrepareElapsedMs = 0;
    ADocument.LayoutElapsedMs = 0;
    ADocument.TotalElapsedMs = 0;
    return true;
}

void StorePreparedDocumentInCache(const std::string& AKey, const THtmlPreparedDocument& ADocument)
{
    TPreparedDocumentCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    const auto found = cache.Entries.find(AKey);
    if (found != cache.Entries.end()) {
        cache.Keys.splice(cache.Keys.end(), cache.Keys, found->second.second);
        return;
    }
    cache.Keys.push_back(AKey);
    cache.Entries.emplace(AKey, std::make_pair(ADocument, std::prev(cache.Keys.end())));
    cache.Shapes.Add(EntryShape(AKey, ADocument));
    while (cache.Keys.size() > PreparedDocumentCacheCapacity) {
        const auto oldest = cache.Entries.find(cache.Keys.front());
        cache.Shapes.Remove(EntryShape(oldest->first, oldest->second.first));
        cache.Entries.erase(oldest);
        cache.Keys.pop_front();
    }
}

// Rounded half to even, as the key needs it.
long long RoundHalfEven(float AValue)
{
    return static_cast<long long>(std::nearbyint(static_cast<double>(AValue)));
}

class TStopwatch {
public:
    void Start() { FStart = std::chrono::steady_clock::now(); }
    int64_t ElapsedMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart).count();
    }

private:
    std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

std::string ErrorMessage(const std::exception& AError) { return AError.what(); }

}

namespace {

// The key after the source's digest: every option that changes the prepared document.
std::string PreparedDocumentKeyOptions(const THtmlViewerPrepareOptions& AOptions)
{
    std::string key = "|profile=" + std::to_string(static_cast<int>(AOptions.ContentProfile));
    key += "|viewport=" + std::to_string(RoundHalfEven(AOptions.ViewportWidth)) + "x"
        + std::to_string(RoundHalfEven(AOptions.ViewportHeight));
    key += "|base=" + Md5Hex(AOptions.BaseUrl);
    key += "|js=" + std::to_string(AOptions.EnableJavaScriptEngine ? 1 : 0) + ":"
        + std::to_string(static_cast<int>(AOptions.JavaScriptEngine)) + ":" + std::to_string(AOptions.JavaScriptDelayMs);
    key += "|jsroot=" + Md5Hex(AOptions.JavaScriptUserDataRoot);
    return key;
}

}

std::string BuildPreparedDocumentCacheKey(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions)
{
    return Md5Hex(AHtml) + PreparedDocumentKeyOptions(AOptions);
}

bool IsCodepageSensitiveError(const std::string& AMessage)
{
    const std::string lower = Velmora::Core::AsciiLowerCase(AMessage);
    if (lower.find("multibyte-zielcodeseite") != std::string::npos
        || lower.find("multibyte target code page") != std::string::npos)
        return true;
    return lower.find("unicode") != std::string::npos && lower.find("code page") != std::string::npos;
}

void CheckPrepareCancelled(const THtmlViewerPrepareCancelQuery& AShouldCancel)
{
    if (AShouldCancel && *AShouldCancel && (*AShouldCancel)())
        throw Velmora::Core::EAbort("HTML preparation cancelled.");
}

size_t PreparedDocumentCacheCount()
{
    TPreparedDocumentCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    return cache.Entries.size();
}

void ClearPreparedDocumentCache()
{
    TPreparedDocumentCache& cache = Cache();
    std::lock_guard lock(cache.Lock);
    cache.Entries.clear();
    cache.Keys.clear();
    cache.Shapes.Clear();
}

void SetPreparationPipelineFault(TPreparationPipelineFault AFault) { PipelineFault.store(AFault); }

void SetPreparationLayoutBlocksFault(TPreparationLayoutBlocksFault AFault) { LayoutBlocksFault.store(AFault); }

void InjectPreparationFault(TPreparationPipelineStep AStep, const std::string& AHtml)
{
    if (const TPreparationPipelineFault fault = PipelineFault.load())
        fault(AStep, AHtml);
}

void BuildLayoutAndDiscoverResources(const THtmlSharedText& APreparedHtml, float AViewportWidth, const std::string& ABaseUrl,
    THtmlLayoutBlockArray& ABlocks, std::vector<THtmlBrowserPreloadHint>& APreloadHints,
    const THtmlViewerPrepareCancelQuery& AShouldCancel)
{
    ABlocks.clear();
    APreloadHints.clear();
    CheckPrepareCancelled(AShouldCancel);
    const bool serial = APreparedHtml.size() < ParallelResourceScanMinLength
        || Utf16LengthBelow(APreparedHtml, ParallelResourceScanMinLength);
    if (serial) {
        InjectFault(ppsLayout, APreparedHtml);
        ABlocks = LaidOutBlocks(APreparedHtml, AViewportWidth);
        CheckPrepareCancelled(AShouldCancel);
        InjectFault(ppsResourceScan, APreparedHtml);
        APreloadHints = DiscoverPreloadHints(APreparedHtml, ABaseUrl);
        CheckPrepareCancelled(AShouldCancel);
        return;
    }
    std::vector<THtmlBrowserPreloadHint> parallelHints;
    std::string hintError;
    // The scan reads only the two texts; it writes its two results, which this thread
    // reads after the wait. The wait also runs when the layout raised.
    std::future<void> scan = std::async(std::launch::async, [&] {
        try {
            if (AShouldCancel && *AShouldCancel && (*AShouldCancel)())
                return;
            InjectFault(ppsResourceScan, APreparedHtml);
            parallelHints = DiscoverPreloadHints(APreparedHtml, ABaseUrl);
        } catch (const std::exception& error) {
            hintError = std::string(typeid(error).name()) + ": " + error.what();
        } catch (...) {
            hintError = "unknown error";
        }
    });
    try {
        InjectFault(ppsLayout, APreparedHtml);
        ABlocks = LaidOutBlocks(APreparedHtml, AViewportWidth);
    } catch (...) {
        scan.wait();
        throw;
    }
    scan.wait();
    CheckPrepareCancelled(AShouldCancel);
    if (!hintError.empty())
        throw Velmora::Core::Exception("parallel resource scan failed: " + hintError);
    APreloadHints = std::move(parallelHints);
}

THtmlPreparedDocument PrepareHtmlDocument(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions,
    const THtmlViewerPrepareCancelQuery& AShouldCancel)
{
    CheckPrepareCancelled(AShouldCancel);
    std::string source = ReplaceUnpairedSurrogates(AHtml);
    CheckPrepareCancelled(AShouldCancel);
    const std::string keyOptions = PreparedDocumentKeyOptions(AOptions);
    std::string key;
    THtmlPreparedDocument document;
    // The digest reads the whole source. A long source of a shape that no cached
    // document has cannot hit: its digest is made on a worker while this thread
    // prepares, and only the store at the end waits for it.
    const bool digestBeside = source.size() >= DigestBesideMinBytes
        && !MayHoldPreparedDocument(CacheKeyShape(source.size(), keyOptions));
    if (!digestBeside) {
        key = Md5Hex(source) + keyOptions;
        if (TryGetCachedPreparedDocument(key, document)) {
            WriteComponentLog(MailHtmlLogChannel, "prepared-document cache hit key=" + key.substr(0, 12));
            return document;
        }
    }
    CheckPrepareCancelled(AShouldCancel);

    document.SourceHtml = std::move(source);
    // The worker reads the source, which nothing changes from here on; a throw below
    // waits for it in the future's destructor.
    std::future<std::string> pendingKey;
    if (digestBeside)
        pendingKey = std::async(std::launch::async,
            [&text = std::as_const(document.SourceHtml), &keyOptions] { return Md5Hex(text) + keyOptions; });
    document.ViewportWidth = AOptions.ViewportWidth;
    const bool email = AOptions.ContentProfile == hvcpEmail;
    const TMailViewerMessageDto emptyMessage;
    bool lenient = false;
    TStopwatch total;
    TStopwatch prepare;

    auto lenientPrepare = [&] {
        InjectFault(ppsLenientPrepare, document.SourceHtml);
        return email ? PrepareMailHtmlDocumentLenient(document.SourceHtml, emptyMessage)
                     : PrepareViewerHtmlLenient(document.SourceHtml, true);
    };
    // The e-mail profile's documents are sanitised once more after the filter, which
    // rewrites the document from its tree.
    auto filter = [&](const std::string& AHtml) {
        std::string filtered = ApplyViewportVisibilityFilter(AHtml, document.ViewportWidth);
        return email ? SanitizeEmailDocument(filtered) : filtered;
    };

    try {
        THtmlViewerJavaScriptResult script;
        InjectFault(ppsPrepare, document.SourceHtml);
        document.PreparedHtml = email ? PrepareMailHtmlDocument(document.SourceHtml, emptyMessage, AOptions, script)
                                      : PrepareViewerHtml(document.SourceHtml, AOptions, script);
        document.JavaScriptApplied = script.Applied;
        document.JavaScriptEngineName = script.EngineName;
        document.JavaScriptDiagnostic = script.DiagnosticText;
    } catch (const Velmora::Core::EAbort&) {
        throw;
    } catch (const std::exception& error) {
        if (!IsCodepageSensitiveError(ErrorMessage(error)))
            throw;
        WriteComponentLog(MailHtmlLogChannel, "pipeline prepare hit codepage-sensitive path, retrying lenient prepare");
        document.PreparedHtml = lenientPrepare();
        document.JavaScriptDiagnostic = "prepare fallback after JS path: " + ErrorMessage(error);
        lenient = true;
    }
    CheckPrepareCancelled(AShouldCancel);
    // The sanitising pass after the filter mostly returns its input unchanged (the
    // preparation removed the active content already; the filter only rewrites the tree
    // it parsed). A long document is therefore laid out from the filtered text while the
    // pass runs beside the layout; when the pass leaves the text as it was, the layout
    // (or what it raised) is the one of the sanitised text, since it is the same text.
    // Otherwise, or when the pass raised, the layout's result is dropped and the roads
    // below go on as after the pass alone.
    TStopwatch layout;
    bool laidOutBeside = false;
    std::exception_ptr besideLayoutError;
    if (email && document.PreparedHtml.size() >= SanitizeBesideMinBytes) {
        document.PreparedHtml = ApplyViewportVisibilityFilter(document.PreparedHtml, document.ViewportWidth);
        CheckPrepareCancelled(AShouldCancel);
        document.PrepareElapsedMs = prepare.ElapsedMs();
        layout.Start();
        std::string sanitized;
        bool sanitizedUnchanged = false;
        std::exception_ptr sanitizeError;
        // The pass reads the filtered text, which nothing changes until the wait. A pass
        // that left the text as it was lets its copy go at once: as long as the document,
        // it would otherwise be held through the layout's peak.
        std::future<void> sanitize = std::async(std::launch::async, [&] {
            try {
                sanitized = SanitizeEmailDocument(document.PreparedHtml);
                sanitizedUnchanged = sanitized == document.PreparedHtml;
                if (sanitizedUnchanged)
                    std::string().swap(sanitized);
            } catch (...) {
                sanitizeError = std::current_exception();
            }
        });
        try {
            BuildLayoutAndDiscoverResources(document.PreparedHtml, AOptions.ViewportWidth, AOptions.BaseUrl,
                document.Blocks, document.PreloadHints, AShouldCancel);
        } catch (...) {
            besideLayoutError = std::current_exception();
        }
        sanitize.wait();
        if (sanitizeError)
            std::rethrow_exception(sanitizeError);
        laidOutBeside = sanitizedUnchanged;
        if (!laidOutBeside) {
            document.PreparedHtml = std::move(sanitized);
            document.Blocks.clear();
            document.PreloadHints.clear();
            besideLayoutError = nullptr;
        }
        CheckPrepareCancelled(AShouldCancel);
    } else {
        document.PreparedHtml = filter(document.PreparedHtml);
        CheckPrepareCancelled(AShouldCancel);
        document.PrepareElapsedMs = prepare.ElapsedMs();
        layout.Start();
    }

    auto useFallback = [&] {
        WriteComponentLog(MailHtmlLogChannel,
            "pipeline fell back to plain HTML document after codepage-sensitive prepare/layout failure");
        document.PreparedHtml = BuildFallbackHtmlDocument(document.SourceHtml);
        document.UsedFallback = true;
        document.Blocks.clear();
    };
    try {
        if (!laidOutBeside)
            BuildLayoutAndDiscoverResources(document.PreparedHtml, AOptions.ViewportWidth, AOptions.BaseUrl,
                document.Blocks, document.PreloadHints, AShouldCancel);
        else if (besideLayoutError)
            std::rethrow_exception(besideLayoutError);
    } catch (const Velmora::Core::EAbort&) {
        throw;
    } catch (const std::exception& error) {
        if (!IsCodepageSensitiveError(ErrorMessage(error)))
            throw;
        if (lenient) {
            useFallback();
        } else {
            WriteComponentLog(MailHtmlLogChannel,
                "pipeline layout hit codepage-sensitive path, rebuilding from lenient prepare");
            document.PreparedHtml = filter(lenientPrepare());
            try {
                BuildLayoutAndDiscoverResources(document.PreparedHtml, AOptions.ViewportWidth, AOptions.BaseUrl,
                    document.Blocks, document.PreloadHints, AShouldCancel);
            } catch (const Velmora::Core::EAbort&) {
                throw;
            } catch (const std::exception& retryError) {
                if (!IsCodepageSensitiveError(ErrorMessage(retryError)))
                    throw;
                useFallback();
            }
        }
    }
    CheckPrepareCancelled(AShouldCancel);
    document.LayoutElapsedMs = layout.ElapsedMs();

    if (document.Blocks.empty()) {
        WriteComponentLog(MailHtmlLogChannel, "pipeline produced 0 blocks, switching to fallback document");
        document.PreparedHtml = BuildFallbackHtmlDocument(document.SourceHtml);
        document.UsedFallback = true;
        TStopwatch again;
        BuildLayoutAndDiscoverResources(document.PreparedHtml, AOptions.ViewportWidth, AOptions.BaseUrl,
            document.Blocks, document.PreloadHints, AShouldCancel);
        document.LayoutElapsedMs += again.ElapsedMs();
    }
    if (!document.UsedFallback)
        AddSourceLinkHints(document.SourceHtml, AOptions.BaseUrl, document.PreloadHints);
    document.TotalElapsedMs = total.ElapsedMs();
    CheckPrepareCancelled(AShouldCancel);
    if (pendingKey.valid())
        key = pendingKey.get();
    StorePreparedDocumentInCache(key, document);
    return document;
}

THtmlPreparedDocument PrepareHtmlDocumentWithOptions(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions)
{
    return PrepareHtmlDocument(AHtml, AOptions, nullptr);
}

THtmlPreparedDocument PrepareHtmlDocumentForViewport(const std::string& AHtml, float AViewportWidth)
{
    return PrepareHtmlDocumentWithOptions(AHtml, DefaultHtmlViewerPrepareOptions(AViewportWidth));
}

THtmlPreparedDocument PrepareHtmlDocumentForViewportCancellable(const std::string& AHtml, float AViewportWidth,
    const THtmlViewerPrepareCancelQuery& AShouldCancel)
{
    return PrepareHtmlDocument(AHtml, DefaultHtmlViewerPrepareOptions(AViewportWidth), AShouldCancel);
}

}
