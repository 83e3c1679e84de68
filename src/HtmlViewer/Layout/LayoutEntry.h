#pragma once

// The door into the layout: an HTML text becomes the block array of LayoutModel.h. The
// style sheet is built beside the parse for large documents, every element's style is
// resolved once into the computed-style map, the document walk appends the blocks, the
// body's box comes back as insets and the table pass fills the grid slots.
//
// BuildHtmlLayoutCached puts a process-wide cache of 2048 results (least recently used
// dropped first) in front of it; its arrays are shared with the cache and read-only.
// Callers pass a CSS viewport width of 0 (the layout width) and no extra CSS unless they
// need them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Parser/DocumentMode.h"
#include "HtmlViewer/Text/SharedText.h"

namespace HtmlViewer {

// The mode a text is laid out in: the one its doctype gives, quirks mode without one (as
// a browser shows a mail), unless a TDoctypelessModeScope of the thread names another
// mode for text without a doctype (the editor's documents are standards documents).
THtmlDocumentMode LayoutDocumentMode(std::string_view AHtml);
class TDoctypelessModeScope {
public:
    explicit TDoctypelessModeScope(THtmlDocumentMode AMode);
    ~TDoctypelessModeScope();
    TDoctypelessModeScope(const TDoctypelessModeScope&) = delete;
    TDoctypelessModeScope& operator=(const TDoctypelessModeScope&) = delete;

private:
    THtmlDocumentMode FSaved;
};

inline constexpr size_t LayoutCacheCapacity = 2048;
// The cache also drops its least recently used results while they hold more than this
// many bytes in all (the newest result always stays): a count alone lets large mails
// pin gigabytes.
inline constexpr size_t LayoutCacheByteLimit = size_t(256) << 20;
// Style sheets of documents at least this long (in UTF-16 units) without extra CSS are
// built on the thread pool while the calling thread parses.
inline constexpr size_t ParallelStylesheetMinLength = 32768;

THtmlLayoutBlocks BuildHtmlLayout(std::string_view AHtml, float AViewportWidth, float ACssViewportWidth = 0,
    std::string_view AExtraCss = {});
THtmlSharedLayoutBlocks BuildHtmlLayoutCached(std::string_view AHtml, float AViewportWidth,
    float ACssViewportWidth = 0, std::string_view AExtraCss = {});
// The same for a text held in a shared buffer (a prepared mail): the digest memo of a long
// document (LayoutDigestMemo.h) watches the buffer instead of keeping a copy of the text.
THtmlSharedLayoutBlocks BuildSharedHtmlLayoutCached(const THtmlSharedText& AHtml, float AViewportWidth,
    float ACssViewportWidth = 0, std::string_view AExtraCss = {});
// The same for a caller that holds the MD5 digests (32 lower-case hexadecimal digits) of
// the HTML and of the extra CSS already: the key is made from them instead of hashing the
// texts again.
THtmlSharedLayoutBlocks BuildHtmlLayoutCachedWithDigests(std::string_view AHtml, std::string_view AHtmlDigest,
    float AViewportWidth, float ACssViewportWidth, std::string_view AExtraCss, std::string_view AExtraCssDigest);
struct THtmlKernelSplice;

// The layout kernel of a block array (LayoutKernel.h); the in-place form rebuilds a
// kernel variable, emptying its arrays first.
THtmlLayoutKernel BuildLayoutKernel(const THtmlLayoutBlocks& ABlocks, float AViewportWidth);
void BuildLayoutKernel(THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks, float AViewportWidth);
// The same for a block list edited from the one AEarlier was built from: blocks whose
// line inputs did not change take AEarlier's estimates over; the kernel is the same.
THtmlLayoutKernel BuildLayoutKernel(const THtmlLayoutBlocks& ABlocks, float AViewportWidth, const THtmlLayoutKernel& AEarlier);
// The same after an edit that replaced the blocks ASplice names: the blocks it left
// alone take AEarlier's heights and lines over when AEarlier is exact for the block
// array the splice started from (KernelReuse.h); the kernel is the same.
THtmlLayoutKernel BuildLayoutKernel(const THtmlLayoutBlocks& ABlocks, float AViewportWidth, const THtmlLayoutKernel& AEarlier,
    const THtmlKernelSplice& ASplice);

// MD5 of the HTML, "|style=", MD5 of the extra CSS, "|", width, "|", CSS width, "|dev=",
// device width "x" device height; numbers rounded half to even. The caller passes the
// CSS width already replaced by the width when it was 0 or less.
std::string BuildLayoutCacheKey(std::string_view AHtml, std::string_view AExtraCss, float AViewportWidth,
    float ACssViewportWidth);
std::string BuildLayoutCacheKeyFromDigests(std::string_view AHtmlDigest, std::string_view AExtraCssDigest,
    float AViewportWidth, float ACssViewportWidth);

// How one build obtains its style sheet; the default is BuildDocumentStylesheet. Hosts
// and tests that need another source (a fixed sheet, a failing one) pass their own.
using TLayoutStylesheetBuilder = std::function<std::unique_ptr<THtmlCssStylesheet>(std::string_view, float)>;
THtmlLayoutBlocks BuildHtmlLayoutWith(std::string_view AHtml, float AViewportWidth, float ACssViewportWidth,
    std::string_view AExtraCss, const TLayoutStylesheetBuilder& AStylesheetBuilder);

// Work counters of the process, for tests and benchmarks.
struct TLayoutWorkCounters {
    uint64_t SequentialStylesheets = 0;
    uint64_t ParallelStylesheets = 0;
    uint64_t CacheHits = 0;
    uint64_t CacheMisses = 0;
    // Documents laid out (cached or not) and the bytes of their HTML.
    uint64_t Builds = 0;
    uint64_t BuiltBytes = 0;
};
TLayoutWorkCounters LayoutWorkCounters();

size_t LayoutCacheCount();
// The estimated bytes of the cached results.
size_t LayoutCacheBytes();
// The bytes an array holds: the records, their texts beyond the small-string size, and
// their vectors.
size_t EstimateLayoutBytes(const THtmlLayoutBlocks& ABlocks);
// Gives back the spare capacity of the array and of its runs, cells and texts.
void CompactLayoutBlocks(THtmlLayoutBlocks& ABlocks);
bool LayoutCacheContains(const std::string& AKey);
void ClearLayoutCache();

// The layout's line of the start-up trace (unit "uHtmlViewerLayout"), written into the
// viewer's private trace file (Text/BootstrapTrace.h); never fails.
void WriteBootstrapTrace(std::string_view AMessage);

}
