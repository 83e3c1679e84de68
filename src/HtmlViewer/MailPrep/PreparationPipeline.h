#pragma once

// The one road by which the raw HTML of a mail (or of a page) becomes a prepared
// document: the prepared markup, its layout blocks and the subresources it names. Around
// the preparation steps it keeps a process-wide cache of the 24 most recently used
// documents, checks a cancel query between steps, retries once with the lenient
// preparation after a failed text conversion, falls back to a plain document when
// nothing could be laid out, and times its phases. Trace lines go to "MAILHTML".
//
// Preparing fetches nothing: resources are only discovered (as preload hints); what the
// viewer then loads, and when, is its decision under the user's consent.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HtmlViewer/Layout/LayoutBlockArray.h"
#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/MailPrep/PrepareOptions.h"
#include "HtmlViewer/Resources/PreloadHints.h"
#include "HtmlViewer/Text/SharedText.h"

namespace HtmlViewer {

struct THtmlPreparedDocument {
    std::string SourceHtml;
    // One buffer, shared with the prepared-document cache, the layout's digest memo and
    // the viewer that shows it (a long mail's prepared text is tens of megabytes).
    THtmlSharedText PreparedHtml;
    // Shared with the layout cache (and the prepared-document cache, the viewer that
    // shows it) unless a change made them the document's own.
    THtmlLayoutBlockArray Blocks;
    std::vector<THtmlBrowserPreloadHint> PreloadHints;
    bool UsedFallback = false;
    int64_t PrepareElapsedMs = 0;
    int64_t LayoutElapsedMs = 0;
    int64_t TotalElapsedMs = 0;
    float ViewportWidth = 0;
    bool JavaScriptApplied = false;
    std::string JavaScriptEngineName;
    std::string JavaScriptDiagnostic;
};

// True means: stop now. May be called from a pool thread. A null query never cancels.
using THtmlViewerPrepareCancelQuery = std::shared_ptr<std::function<bool()>>;

inline constexpr size_t PreparedDocumentCacheCapacity = 24;
// Documents at least this long, in UTF-16 code units, have their resources discovered
// on a worker thread while the calling thread lays them out.
inline constexpr size_t ParallelResourceScanMinLength = 32768;

// Raise Velmora::Core::EAbort("HTML preparation cancelled.") on cancellation; every
// other error passes through, except that failed text conversions take the lenient road.
THtmlPreparedDocument PrepareHtmlDocument(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions,
    const THtmlViewerPrepareCancelQuery& AShouldCancel);
THtmlPreparedDocument PrepareHtmlDocumentWithOptions(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions);
THtmlPreparedDocument PrepareHtmlDocumentForViewport(const std::string& AHtml, float AViewportWidth);
THtmlPreparedDocument PrepareHtmlDocumentForViewportCancellable(const std::string& AHtml, float AViewportWidth,
    const THtmlViewerPrepareCancelQuery& AShouldCancel);

void BuildLayoutAndDiscoverResources(const THtmlSharedText& APreparedHtml, float AViewportWidth, const std::string& ABaseUrl,
    THtmlLayoutBlockArray& ABlocks, std::vector<THtmlBrowserPreloadHint>& APreloadHints,
    const THtmlViewerPrepareCancelQuery& AShouldCancel);

std::string BuildPreparedDocumentCacheKey(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions);
bool IsCodepageSensitiveError(const std::string& AMessage);
void CheckPrepareCancelled(const THtmlViewerPrepareCancelQuery& AShouldCancel);

// Cache access (for tests and the viewer's diagnostics).
size_t PreparedDocumentCacheCount();
void ClearPreparedDocumentCache();

// A seam for tests: called before each step with its name, it may raise to make the
// step fail. Install before preparing; nil removes it.
enum TPreparationPipelineStep : uint8_t { ppsPrepare, ppsLenientPrepare, ppsLayout, ppsResourceScan, ppsPrimaryContentDom };
using TPreparationPipelineFault = void (*)(TPreparationPipelineStep AStep, const std::string& AHtml);
void SetPreparationPipelineFault(TPreparationPipelineFault AFault);
// Calls the installed fault, if any (the steps themselves use it).
void InjectPreparationFault(TPreparationPipelineStep AStep, const std::string& AHtml);
// A second seam for tests: called with the blocks of every layout the pipeline makes
// (and the HTML laid out), it may change them, e.g. empty them to reach the fallback
// document that a layout without blocks leads to. Nil removes it.
using TPreparationLayoutBlocksFault = void (*)(THtmlLayoutBlocks& ABlocks, const std::string& AHtml);
void SetPreparationLayoutBlocksFault(TPreparationLayoutBlocksFault AFault);

}
