/*
 * Keeps decoded images, their sizes and their load state in one process-wide store, and works out
 * how far a piece of HTML or a laid-out cell depends on a given image. URLs are normalized into
 * keys first, and the maps are looked up by those keys. A finished load enters through
 * AdmitImageBitmap, which clears the load state, records the sizes, marks the key as most recent
 * and then trims the cache. Functions taking a TImageStoreLock rely on the caller's lock; the
 * others that touch the maps lock the same non-recursive mutex themselves, so calling one of those
 * while holding a TImageStoreLock would deadlock.
 */
#include "HtmlViewer/Images/ImageStore.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/LayoutCell.h"
#include "HtmlViewer/Parser/HtmlEntities.h"
#include "HtmlViewer/Text/LayoutRuns.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <list>

namespace HtmlViewer {

using Velmora::Core::AsciiLowerCase;
using Velmora::Core::AsciiStartsWithIgnoreCase;
using Velmora::Core::Trim;

namespace {

// The steady clock has an arbitrary starting point but never runs backwards, so its values are
// good for comparing deadlines, not for telling the time of day.
int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The maps keyed by string use normalized URLs. Functions that receive a finished key use it as
// given, so an unnormalized one would simply miss.
struct TImageStore {
    std::mutex Monitor;
    // Bitmaps and BitmapNaturalSizes change together: removing or replacing a bitmap must also
    // drop the size stored under its native image.
    std::unordered_map<std::string, THtmlBitmap> Bitmaps;
    // Keyed by the pixel storage of a cached bitmap (its native image).
    std::unordered_map<const void*, TSizeF> BitmapNaturalSizes;
    // Entries here outlast the bitmap, since eviction leaves them alone; layout can still use the
    // size of an image whose pixels are gone.
    std::unordered_map<std::string, THtmlImageNaturalSize> NaturalSizes;
    // Counts accepted changes to NaturalSizes. Each stored size carries the value reached by its
    // own change, so a higher number means a later one.
    int64_t Revision = 0;
    // Oldest use at the front, latest at the back.
    std::list<std::string> Lru;
    // Points at each key's node in Lru, so a key can be moved without searching. List iterators
    // stay valid while other nodes come and go, which a vector would not give.
    std::unordered_map<std::string, std::list<std::string>::iterator> LruPositions;
    // Only the presence of a key counts; the stored value is true for each entry.
    std::unordered_map<std::string, bool> Pending;
    // Counts stay above zero, because the entry is erased when the last demand is released.
    std::unordered_map<std::string, int32_t> RemoteDemand;
    // Holds the clock time at which the back-off ends, not the time of the failure.
    std::unordered_map<std::string, int64_t> Backoff;
    // Independent of Revision: storing a size does not raise it, only RaiseGlobalImageGeneration
    // does.
    int64_t GlobalGeneration = 0;
};

// The function-local static is built on first use, and the language guarantees that threads racing
// here see one construction.
TImageStore& Store()
{
    static TImageStore store;
    return store;
}

// Atomic because it is read and replaced without the monitor being needed for it.
std::atomic<TImageStoreClock> StoreClock { &SteadyMilliseconds };

// The characters trimmed from image URLs: everything up to and including the space.
std::string_view TrimUrl(std::string_view AText) { return Trim(AText); }

// Leaves the LRU entry in place; TrimLocked removes that itself, and a replacement touches the key
// afterwards.
void RemoveBitmap(TImageStore& AStore, const std::string& AKey)
{
    const auto found = AStore.Bitmaps.find(AKey);
    if (found == AStore.Bitmaps.end())
        return;
    // The size entry has to go first, as its key is read from the bitmap that the next line
    // destroys.
    AStore.BitmapNaturalSizes.erase(found->second.NativeImage());
    AStore.Bitmaps.erase(found);
}

// Expects the monitor to be held. Returns true only if the recorded size really changed, so
// repeated reports of one size do not advance the revision.
bool StoreNaturalSizeLocked(TImageStore& AStore, const std::string& AKey, TSizeF ASize)
{
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // sizes.
    if (AKey.empty() || !(ASize.Width > 0) || !(ASize.Height > 0))
        return false;
    // Differences up to 0.01 in both directions count as the same size. With 100 x 50 stored,
    // 100.005 x 50 changes nothing, while 100.5 x 50 is stored under a new revision.
    const auto found = AStore.NaturalSizes.find(AKey);
    if (found != AStore.NaturalSizes.end() && std::fabs(found->second.Size.Width - ASize.Width) <= 0.01f
        && std::fabs(found->second.Size.Height - ASize.Height) <= 0.01f)
        return false;
    ++AStore.Revision;
    AStore.NaturalSizes[AKey] = { ASize, AStore.Revision };
    return true;
}

// Moves the key to the most recent end, or adds it if it was not listed. It does not check that a
// bitmap exists for the key.
void TouchLocked(TImageStore& AStore, const std::string& AKey)
{
    const auto found = AStore.LruPositions.find(AKey);
    if (found != AStore.LruPositions.end())
        AStore.Lru.erase(found->second);
    AStore.Lru.push_back(AKey);
    AStore.LruPositions[AKey] = std::prev(AStore.Lru.end());
}

// Evicts from the oldest end until both the count and the byte limit hold. The limits themselves
// are allowed: twelve 2048 x 2048 bitmaps at 16 MiB each make exactly 192 MiB and stay, and a
// thirteenth pushes out the oldest.
void TrimLocked(TImageStore& AStore)
{
    int64_t total = 0;
    for (const auto& [key, bitmap] : AStore.Bitmaps)
        total += EstimateBitmapBytes(bitmap);
    while (!AStore.Lru.empty()
        && (AStore.Lru.size() > static_cast<size_t>(MaxCachedImageBitmaps) || total > MaxCachedImageBytes)) {
        // A copy, because pop_front destroys the string that the remaining steps still need.
        const std::string key = AStore.Lru.front();
        AStore.Lru.pop_front();
        AStore.LruPositions.erase(key);
        // A listed key may have no bitmap; it then leaves the list without lowering the byte
        // total.
        const auto found = AStore.Bitmaps.find(key);
        if (found != AStore.Bitmaps.end())
            total -= EstimateBitmapBytes(found->second);
        RemoveBitmap(AStore, key);
    }
}

// The img tags of an HTML text that name the URL decide: 1 when every such tag has both
// a width and a height, 2 as soon as one lacks either.
THtmlImageDependency GetImgTagImageDependency(std::string_view AHtml, std::string_view AUrl)
{
    THtmlImageDependency level = 0;
    // Searching the lowercased copy makes the tag match ignore case. ASCII lowercasing keeps the
    // length, so offsets found in it also cut the right piece out of AHtml.
    const std::string lower = AsciiLowerCase(AHtml);
    size_t position = 0;
    while (true) {
        const size_t start = lower.find("<img", position);
        if (start == std::string::npos)
            break;
        const size_t end = lower.find('>', start + 4);
        if (end == std::string::npos)
            break;
        position = end + 1;
        const std::string_view tag = AHtml.substr(start, end - start + 1);
        // Attributes of the tag: name=value pairs with quoted or bare values.
        std::unordered_map<std::string, std::string> attributes;
        // Starts just behind "<img"; the bounds below stop at size() - 1 to leave out the closing
        // '>'.
        size_t i = 4;
        while (i < tag.size() - 1) {
            while (i < tag.size() - 1 && (static_cast<unsigned char>(tag[i]) <= 0x20 || tag[i] == '/'))
                ++i;
            size_t nameStart = i;
            while (i < tag.size() - 1 && tag[i] != '=' && static_cast<unsigned char>(tag[i]) > 0x20 && tag[i] != '>')
                ++i;
            std::string name = AsciiLowerCase(tag.substr(nameStart, i - nameStart));
            while (i < tag.size() - 1 && static_cast<unsigned char>(tag[i]) <= 0x20)
                ++i;
            std::string value;
            if (i < tag.size() - 1 && tag[i] == '=') {
                ++i;
                while (i < tag.size() - 1 && static_cast<unsigned char>(tag[i]) <= 0x20)
                    ++i;
                if (i < tag.size() - 1 && (tag[i] == '"' || tag[i] == '\'')) {
                    const char quote = tag[i++];
                    const size_t valueStart = i;
                    while (i < tag.size() - 1 && tag[i] != quote)
                        ++i;
                    value = std::string(tag.substr(valueStart, i - valueStart));
                    if (i < tag.size() - 1)
                        ++i;
                } else {
                    const size_t valueStart = i;
                    while (i < tag.size() - 1 && static_cast<unsigned char>(tag[i]) > 0x20)
                        ++i;
                    value = std::string(tag.substr(valueStart, i - valueStart));
                }
            }
            // Reached for a stray '=' or for blanks before the closing '>'. Nothing is stored for
            // it.
            if (name.empty()) {
                ++i;
                continue;
            }
            // emplace keeps the first value when an attribute is repeated, as HTML parsers do.
            attributes.emplace(std::move(name), std::move(value));
        }
        const auto attribute = [&](const char* AName) {
            const auto found = attributes.find(AName);
            return found == attributes.end() ? std::string() : found->second;
        };
        // The second test looks for the URL anywhere in the decoded tag, so an image named in
        // srcset or another attribute counts too, not just one in src.
        const bool matches = SameImageUrl(DecodeHtmlAttributeValue(attribute("src")), AUrl)
            || ContainsImageUrlText(DecodeHtmlAttributeValue(tag), AUrl);
        if (!matches)
            continue;
        const std::string style = attribute("style");
        // A non-empty style declaration overrides the attribute even if it yields no length:
        // style="width:auto" with width="100" gives 0 and so counts as not given.
        const auto given = [&](const char* AName) {
            const std::string declared = GetStyleDeclarationValue(style, AName);
            if (!Trim(declared).empty())
                return ParseSimpleCssLength(declared) > 0;
            return ParseSimpleCssLength(attribute(AName)) > 0;
        };
        // Level 2 is the highest there is, so the scan can stop at once; level 1 has to go on,
        // since a later tag may still lack a size.
        if (given("width") && given("height"))
            level = std::max<THtmlImageDependency>(level, 1);
        else
            return 2;
    }
    return level;
}

// The background patterns capture the URL in one of three groups: double-quoted, single-quoted or
// bare. The first non-blank one is taken, and an empty string is returned if there is none.
std::string FirstGroup(const TRegExMatch& AMatch)
{
    for (size_t i = 1; i <= 3 && i < AMatch.Groups.size(); ++i) {
        if (AMatch.Groups[i].Success && !Trim(AMatch.Groups[i].Value).empty())
            return std::string(Trim(AMatch.Groups[i].Value));
    }
    return {};
}

// Never yields 2, because a background image is painted into a box without giving it its size.
THtmlImageDependency GetCssBackgroundImageDependency(std::string_view AHtml, std::string_view AUrl)
{
    // A plain text search first, so that HTML that does not mention the URL skips both regular
    // expressions.
    if (!ContainsImageUrlText(DecodeHtmlText(AHtml), AUrl))
        return 0;
    // Covers the CSS forms, including shorthand with other values before url(), such as
    // "background: #fff url(a.png)". The second pattern covers the background="..." attribute.
    for (const auto& match : CachedRegExMatches(AHtml,
             R"re((?is)\bbackground(?:-image)?\s*:\s*[^;<>]*?url\(\s*(?:"([^"]*)"|'([^']*)'|([^\s)]+))\s*\))re")) {
        if (SameImageUrl(DecodeHtmlAttributeValue(FirstGroup(match)), AUrl))
            return 1;
    }
    for (const auto& match :
        CachedRegExMatches(AHtml, R"re((?is)\bbackground\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re")) {
        if (SameImageUrl(DecodeHtmlAttributeValue(FirstGroup(match)), AUrl))
            return 1;
    }
    return 0;
}

}

// ---------------------------------------------------------------------------------------
// Keys

std::string NormalizeImageUrl(std::string_view AUrl)
{
    // Tabs and line breaks are removed even inside the URL, so one that was wrapped in the source
    // gets the same key as the unwrapped one.
    std::string text;
    for (char c : TrimUrl(AUrl)) {
        if (c != '\r' && c != '\n' && c != '\t')
            text.push_back(c);
    }
    // Quotes must come off before the prefix tests below, which look at the first characters. One
    // matching pair is removed.
    if (text.size() >= 2
        && ((text.front() == '"' && text.back() == '"') || (text.front() == '\'' && text.back() == '\'')))
        text = text.substr(1, text.size() - 2);
    // A URL without a scheme gets https, so both spellings share one cache entry.
    if (text.rfind("//", 0) == 0)
        return "https:" + text;
    if (text.find(':') != std::string::npos
        && (AsciiStartsWithIgnoreCase(text, "http:") || AsciiStartsWithIgnoreCase(text, "https:"))) {
        const size_t colon = text.find(':');
        std::string_view rest = std::string_view(text).substr(colon + 1);
        while (!rest.empty() && rest.front() == '/')
            rest.remove_prefix(1);
        while (!rest.empty() && rest.front() == '\\')
            rest.remove_prefix(1);
        return text.substr(0, colon + 1) + "//" + std::string(rest);
    }
    return text;
}

// Accepts raw URLs as well as keys, which is why the form starting with "//" is tested too.
bool IsRemoteUrl(std::string_view AUrl)
{
    const std::string lower = AsciiLowerCase(TrimUrl(AUrl));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("//", 0) == 0;
}

bool SameImageUrl(std::string_view AUrlA, std::string_view AUrlB)
{
    return Velmora::Core::AsciiEqualsIgnoreCase(NormalizeImageUrl(AUrlA), NormalizeImageUrl(AUrlB));
}

// Compares trimmed, lowercased text without normalizing it. Blank text or a blank URL never
// matches, although an empty string would be found in any text.
bool ContainsImageUrlText(std::string_view AText, std::string_view AUrl)
{
    const std::string text = AsciiLowerCase(TrimUrl(AText));
    const std::string url = AsciiLowerCase(TrimUrl(AUrl));
    return !text.empty() && !url.empty() && text.find(url) != std::string::npos;
}

// ---------------------------------------------------------------------------------------
// Dependency levels

THtmlImageDependency ClampImageDependencyForClip(THtmlImageDependency ALevel, bool AClipped)
{
    return AClipped && ALevel == 2 ? 1 : ALevel;
}

// Returns the first declaration with that name, or an empty string. For "color:red; WIDTH : 20px"
// and "width" the result is "20px".
std::string GetStyleDeclarationValue(std::string_view AStyle, std::string_view AName)
{
    size_t start = 0;
    // The bound is inclusive, as start may equal the size after a trailing ';'. When the last
    // piece has been read, start becomes size + 1 and the loop ends.
    while (start <= AStyle.size()) {
        size_t end = AStyle.find(';', start);
        if (end == std::string_view::npos)
            end = AStyle.size();
        const std::string_view piece = AStyle.substr(start, end - start);
        // Splitting at the first colon keeps later ones, such as that of a URL scheme, in the
        // value.
        const size_t colon = piece.find(':');
        if (colon != std::string_view::npos && colon >= 1
            && Velmora::Core::AsciiEqualsIgnoreCase(Trim(piece.substr(0, colon)), AName))
            return std::string(Trim(piece.substr(colon + 1)));
        start = end + 1;
    }
    return {};
}

// Reads the leading number and ignores whatever follows, so "12,5px" gives 12.5 and "50%" gives
// 50. Zero stands for no usable length: empty text, "auto", a leading sign or a second decimal
// point.
float ParseSimpleCssLength(std::string_view AText)
{
    const std::string text = AsciiLowerCase(Trim(AText));
    if (text.empty() || text == "auto")
        return 0;
    std::string number;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '.')
            number.push_back(c);
        else if (c == ',')
            number.push_back('.');
        else
            break;
    }
    if (number.empty())
        return 0;
    // Locale-free decimal reading: digits, one point, digits.
    double value = 0;
    // Zero while reading whole digits; the point sets it to 1, and each later digit divides it by
    // ten. For "1.25" the value goes 1, 1.2, 1.25.
    double scale = 0;
    for (char c : number) {
        if (c == '.') {
            if (scale > 0)
                return 0;
            scale = 1;
            continue;
        }
        if (scale > 0) {
            scale /= 10;
            value += (c - '0') * scale;
        } else {
            value = value * 10 + (c - '0');
        }
    }
    return value > 0 ? static_cast<float>(value) : 0;
}

THtmlImageDependency GetHtmlImageDependency(std::string_view AHtml, std::string_view AUrl)
{
    if (Trim(AHtml).empty() || Trim(AUrl).empty())
        return 0;
    const THtmlImageDependency tag = GetImgTagImageDependency(AHtml, AUrl);
    if (tag == 2)
        return 2;
    return MaxImageDependency(tag, GetCssBackgroundImageDependency(AHtml, AUrl));
}

THtmlImageDependency GetLayoutRunImageDependency(const THtmlLayoutRun& ARun, std::string_view AUrl)
{
    // The kind is tested first, so Object() is only read for image runs.
    if (ARun.Kind != mlrImage || !SameImageUrl(ARun.Object().ImageUrl, AUrl))
        return 0;
    return ARun.Object().ImageWidth > 0 && ARun.Object().ImageHeight > 0 ? 1 : 2;
}

// Takes the strongest dependency found among the cell's own image, its background, its runs and
// its two HTML texts.
THtmlImageDependency GetLayoutCellImageDependency(const THtmlLayoutCell& ACell, std::string_view AUrl)
{
    THtmlImageDependency level = 0;
    if (SameImageUrl(ACell.ImageUrl, AUrl)) {
        // An own image without both dimensions decides the result at once, whatever the cell's
        // overflow setting.
        if (!(ACell.ImageWidth > 0 && ACell.ImageHeight > 0))
            return 2;
        level = 1;
    }
    if (SameImageUrl(ACell.BackgroundImageUrl, AUrl))
        level = MaxImageDependency(level, 1);
    for (const auto& run : ACell.Runs)
        level = MaxImageDependency(level, GetLayoutRunImageDependency(run, AUrl));
    const THtmlImageDependency html
        = MaxImageDependency(GetHtmlImageDependency(ACell.ContentHtml, AUrl), GetHtmlImageDependency(ACell.NestedHtml, AUrl));
    if (html == 0)
        return level;
    // Hidden overflow lowers only what the HTML texts contribute. If they give 2 and the runs give
    // 0, such a cell reports 1; a run that gives 2 still makes the result 2.
    if (ACell.OverflowHidden || html == 1)
        return MaxImageDependency(level, 1);
    return 2;
}

// ---------------------------------------------------------------------------------------
// The monitor and natural sizes

TImageStoreLock::TImageStoreLock()
    : FLock(Store().Monitor)
{
}

TImageStoreLock::~TImageStoreLock() = default;

// The unnamed lock argument is not read; requiring it makes the caller show that the monitor is
// held.
bool StoreImageNaturalSize(const TImageStoreLock&, std::string_view AUrl, TSizeF ASize)
{
    return StoreNaturalSizeLocked(Store(), NormalizeImageUrl(AUrl), ASize);
}

bool TryGetImageNaturalSize(std::string_view AUrl, TSizeF& ASize)
{
    ASize = {};
    const std::string key = NormalizeImageUrl(AUrl);
    if (key.empty())
        return false;
    const THtmlSceneBuildContext& context = CurrentSceneBuildContext();
    // A key absent from the snapshot is reported as unknown even if the store has learned its size
    // since, so one build does not mix old and new sizes. This path needs no lock.
    if (context.NaturalSizeSnapshot) {
        const auto found = context.NaturalSizeSnapshot->find(key);
        if (found == context.NaturalSizeSnapshot->end())
            return false;
        ASize = found->second.Size;
        return true;
    }
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    const auto found = store.NaturalSizes.find(key);
    if (found == store.NaturalSizes.end())
        return false;
    ASize = found->second.Size;
    return true;
}

// Copies under a single lock, so the sizes and the revision belong to one moment. Hints of other
// kinds, disallowed remote keys, repeated keys and unknown sizes are skipped.
std::shared_ptr<const THtmlNaturalSizeSnapshot> SnapshotImageNaturalSizes(
    const std::vector<THtmlBrowserPreloadHint>& AHints, bool ARemoteAllowed, int64_t& AGeneration)
{
    auto snapshot = std::make_shared<THtmlNaturalSizeSnapshot>();
    AGeneration = 0;
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    for (const auto& hint : AHints) {
        if (hint.Kind != hbpkImage)
            continue;
        const std::string key = NormalizeImageUrl(hint.Url);
        if (key.empty() || (IsRemoteUrl(key) && !ARemoteAllowed) || snapshot->count(key))
            continue;
        const auto found = store.NaturalSizes.find(key);
        if (found == store.NaturalSizes.end())
            continue;
        snapshot->emplace(key, found->second);
        // If the copied entries have revisions 3 and 7, the snapshot's generation is 7, whatever
        // the store's current revision.
        AGeneration = std::max(AGeneration, found->second.Revision);
    }
    return snapshot;
}

// ---------------------------------------------------------------------------------------
// Generations

int64_t GetGlobalImageGeneration()
{
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    return store.GlobalGeneration;
}

int64_t RaiseGlobalImageGeneration()
{
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    return ++store.GlobalGeneration;
}

// For a viewport, gives the generation of the build in progress, or of the last finished one when
// idle. Without a viewport, the build context's value comes before the global counter, which takes
// the monitor.
int64_t GetViewportImageGeneration(const THtmlViewerViewport* AViewport)
{
    if (AViewport) {
        const THtmlViewerViewportState& state = ViewportState(*AViewport);
        return state.FBuildSceneBusy ? state.FActiveBuildImageGeneration : state.FLastBuiltImageGeneration;
    }
    const THtmlSceneBuildContext& context = CurrentSceneBuildContext();
    if (context.HasBuildImageGeneration)
        return context.BuildImageGeneration;
    return GetGlobalImageGeneration();
}

int64_t GetCurrentImageGeneration() { return GetViewportImageGeneration(CurrentSceneBuildContext().ActiveViewport); }

// ---------------------------------------------------------------------------------------
// Bitmaps

int64_t EstimateBitmapBytes(const THtmlBitmap& ABitmap)
{
    if (ABitmap.IsNull())
        return 0;
    // Counts four bytes per pixel. The cast on the first factor makes the whole product 64-bit, so
    // large dimensions do not overflow a 32-bit int.
    return static_cast<int64_t>(std::max(1, ABitmap.Width())) * std::max(1, ABitmap.Height()) * 4;
}

bool TryGetCachedImageBitmap(std::string_view AUrl, THtmlBitmap& ABitmap)
{
    ABitmap = {};
    const std::string key = NormalizeImageUrl(AUrl);
    if (key.empty())
        return false;
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    const auto found = store.Bitmaps.find(key);
    if (found == store.Bitmaps.end())
        return false;
    ABitmap = found->second;
    // A hit counts as use, so even this lookup changes the store and needs the monitor.
    TouchLocked(store, key);
    return true;
}

// Looks up by native image rather than URL, so it works for a copy sharing the pixels. Once the
// bitmap is evicted or replaced this fails, even if a painter still holds it.
bool TryGetBitmapNaturalSize(const THtmlBitmap& ABitmap, TSizeF& ASize)
{
    ASize = {};
    if (ABitmap.IsNull())
        return false;
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    const auto found = store.BitmapNaturalSizes.find(ABitmap.NativeImage());
    if (found == store.BitmapNaturalSizes.end())
        return false;
    ASize = found->second;
    return true;
}

// An empty key or null bitmap returns before anything changes, leaving a pending mark in place; a
// failed load has to clear that through SetImagePending.
bool AdmitImageBitmap(std::string_view AUrl, const THtmlBitmap& ABitmap, TSizeF ANaturalSize, bool AReplace)
{
    const std::string key = NormalizeImageUrl(AUrl);
    if (key.empty() || ABitmap.IsNull())
        return false;
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    store.Pending.erase(key);
    const bool present = store.Bitmaps.count(key) > 0;
    if (!present || AReplace) {
        // Removing the old bitmap first also drops the size stored under its native image.
        // Assigning over it would leave that entry behind, keyed by a pointer that may later be
        // reused.
        if (present)
            RemoveBitmap(store, key);
        store.Bitmaps[key] = ABitmap;
        store.BitmapNaturalSizes[ABitmap.NativeImage()] = ANaturalSize;
    }
    // Runs even if an existing bitmap was kept, so the size recorded for the key follows the
    // latest decode.
    StoreNaturalSizeLocked(store, key, ANaturalSize);
    store.Backoff.erase(key);
    // Must come before the trim, so that the new key is the last candidate for eviction.
    TouchLocked(store, key);
    TrimLocked(store);
    // Checked again because the trim can remove even this key, when its bitmap alone exceeds the
    // byte limit.
    return store.Bitmaps.count(key) > 0;
}

void TouchImageCacheKey(const TImageStoreLock&, const std::string& AKey) { TouchLocked(Store(), AKey); }

void TrimImageBitmapCache(const TImageStoreLock&) { TrimLocked(Store()); }

// Expired entries are removed here, when asked about. With a failure at 1000 ms the deadline is
// 16000: 15999 still reports true, 16000 reports false and forgets the entry.
bool IsImageInFailureBackoff(const TImageStoreLock&, const std::string& AKey)
{
    TImageStore& store = Store();
    const auto found = store.Backoff.find(AKey);
    if (found == store.Backoff.end())
        return false;
    if (StoreClock.load()() < found->second)
        return true;
    store.Backoff.erase(found);
    return false;
}

void SetImageFailureBackoff(const TImageStoreLock&, const std::string& AKey)
{
    if (!AKey.empty())
        Store().Backoff[AKey] = StoreClock.load()() + ImageFailureBackoffMs;
}

bool IsImagePending(const TImageStoreLock&, const std::string& AKey) { return Store().Pending.count(AKey) > 0; }

// An empty key falls through to the erase, so it can never become pending.
void SetImagePending(const TImageStoreLock&, const std::string& AKey, bool APending)
{
    if (APending && !AKey.empty())
        Store().Pending[AKey] = true;
    else
        Store().Pending.erase(AKey);
}

bool IsImageCached(const TImageStoreLock&, const std::string& AKey) { return Store().Bitmaps.count(AKey) > 0; }

// Each call needs one matching ReleaseRemoteImageDemand, or the key stays wanted.
void AddRemoteImageDemand(const std::string& AKey)
{
    if (AKey.empty())
        return;
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    ++store.RemoteDemand[AKey];
}

void ReleaseRemoteImageDemand(const std::string& AKey)
{
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    // Releasing a key that has no entry does nothing, so the count cannot go negative.
    const auto found = store.RemoteDemand.find(AKey);
    if (found == store.RemoteDemand.end())
        return;
    if (--found->second <= 0)
        store.RemoteDemand.erase(found);
}

int32_t GetRemoteImageDemand(const std::string& AKey)
{
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    const auto found = store.RemoteDemand.find(AKey);
    return found == store.RemoteDemand.end() ? 0 : found->second;
}

// For callers already holding a TImageStoreLock; the overload without one would lock the mutex a
// second time on the same thread.
int32_t GetRemoteImageDemand(const TImageStoreLock&, const std::string& AKey)
{
    const TImageStore& store = Store();
    const auto found = store.RemoteDemand.find(AKey);
    return found == store.RemoteDemand.end() ? 0 : found->second;
}

int32_t GetPendingImageLoadCount()
{
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    return static_cast<int32_t>(store.Pending.size());
}

int32_t GetCachedImageBitmapCount()
{
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    return static_cast<int32_t>(store.Bitmaps.size());
}

// Bitmaps already handed out keep their pixels. Revisions and generations start at zero again, so
// values saved earlier cannot be compared with later ones. The clock set by SetImageStoreClock is
// kept.
void ResetImageStore()
{
    TImageStore& store = Store();
    std::lock_guard lock(store.Monitor);
    store.Bitmaps.clear();
    store.BitmapNaturalSizes.clear();
    store.NaturalSizes.clear();
    store.Revision = 0;
    store.Lru.clear();
    store.LruPositions.clear();
    store.Pending.clear();
    store.RemoteDemand.clear();
    store.Backoff.clear();
    store.GlobalGeneration = 0;
}

// A null pointer restores the steady clock, so the stored function can always be called.
void SetImageStoreClock(TImageStoreClock AClock) { StoreClock = AClock ? AClock : &SteadyMilliseconds; }

}
