#pragma once

// The document scene cache (whole documents at one width, at most 32 and at most
// MaxDocumentSceneCacheBytes in all, least recently used out first) and the key texts of all scene caches. A stored entry is shared
// read-only: whoever takes one out copies what it changes, so the cache never sees an
// edit.

#include "HtmlViewer/Parser/DocumentMode.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace HtmlViewer {

class THtmlViewerViewport;

inline constexpr size_t MaxDocumentSceneCacheEntries = 32;
// A scene of a few screens of mail takes well under a megabyte; a long mail's scene is
// hundreds of megabytes, which its viewer holds already and a re-show rebuilds.
inline constexpr size_t MaxDocumentSceneCacheBytes = size_t { 64 } << 20;
inline constexpr size_t MaxNestedRequestKeys = 1024;

// The key of a document's scene. The mode the document is laid out in belongs to it: the
// same HTML without a doctype is laid out in quirks mode in the viewer and in standards mode
// in the editor. Without AMode, the mode this thread lays the HTML out in
// (LayoutDocumentMode).
std::string BuildSceneCacheKey(std::string_view AHtml, float AWidth, bool ARemoteImages, int64_t AImageGeneration,
    bool AFast, THtmlDocumentMode AMode);
std::string BuildSceneCacheKey(std::string_view AHtml, float AWidth, bool ARemoteImages, int64_t AImageGeneration, bool AFast);
std::string FormatNestedSceneKey(std::string_view AHtml, std::string_view AStyleText, float AWidth, float ACssWidth,
    int64_t AImageGeneration);
// The same key from the MD5 digests (Md5Hex) of the HTML and of the style text, for a
// caller that has them already.
std::string FormatNestedSceneKeyFromDigests(std::string_view AHtmlDigest, std::string_view AStyleDigest, float AWidth,
    float ACssWidth, int64_t AImageGeneration);
std::string NestedSceneKey(std::string_view AHtml, std::string_view AStyleText, float AWidth, float ACssWidth,
    const THtmlViewerViewport* AViewport);
std::string NestedSceneRequestKey(std::string_view AHtml, std::string_view AStyleText, float AWidth, float ACssWidth,
    const THtmlViewerViewport* AViewport);
std::string NestedHtmlGuardKey(std::string_view AHtml);
// The guard key of the HTML whose MD5 digest is given.
std::string NestedHtmlGuardKeyFromDigest(std::string_view AHtmlDigest);
bool HtmlHasImageElements(std::string_view AHtml);
int64_t GetNestedImageGeneration(std::string_view AHtml, const THtmlViewerViewport* AViewport);
// A number as the keys write it: the nearest integer, halves to even.
std::string RoundedKeyNumber(double AValue);

// Document scene cache.
THtmlSharedSceneEntry LookupDocumentScene(const std::string& AKey);
bool HasDocumentScene(const std::string& AKey);
// Stores only when the key is absent (the first store wins); true when stored. An entry
// larger than MaxDocumentSceneCacheBytes is kept apart, one at a time (the latest), and
// the first look-up of its key takes it out of the cache.
bool StoreDocumentScene(const std::string& AKey, THtmlSharedSceneEntry AEntry);
size_t DocumentSceneCacheCount();
// The memory an entry holds (its records and the texts they keep on the heap), and the
// sum over the stored entries.
size_t DocumentSceneEntryBytes(const THtmlSceneCacheEntry& AEntry);
// The same for the items and the kernel of a scene, before an entry is made of them.
size_t DocumentSceneBytes(const std::vector<THtmlPaintItem>& AItems, const THtmlLayoutKernel& AKernel);
size_t DocumentSceneCacheBytes();
// Whether a kernel taken from a stored entry was built for a list like ABlocks: its block
// map and its block records have one entry per block, each block's own fragment is that
// block's. Said of the blocks of the HTML the entry's key was made from, the kernel is
// then theirs; a list of other blocks (another count, another order) is refused.
bool CachedKernelDescribesBlocks(const THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks);

// The nested request map (request key -> nested scene key, at most 1024 request keys).
void MapNestedSceneRequestKey(const std::string& ARequestKey, const std::string& ASceneKey);
bool TryGetNestedSceneRequest(const std::string& ARequestKey, std::string& ASceneKey);
void RemoveNestedSceneRequest(const std::string& ARequestKey);

// Guard lists of the calling thread.
std::string BuildGuardToken(std::string_view AKey);
bool IsNestedBuildActive(std::string_view AKey);
void EnterNestedBuild(std::string_view AKey);
void LeaveNestedBuild(std::string_view AKey);
bool IsNestedIntrinsicActive(std::string_view AKey);
void EnterNestedIntrinsic(std::string_view AKey);
void LeaveNestedIntrinsic(std::string_view AKey);

// Empties the document scene cache, then the nested-scene structures.
void ClearSceneCaches();
// Called by ClearSceneCaches for the nested-scene cache, which owns its own structures.
using TNestedSceneCacheClear = void (*)();
void SetNestedSceneCacheClear(TNestedSceneCacheClear AClear);

}
