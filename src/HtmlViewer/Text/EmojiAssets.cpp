/*
 * Finds the emoji image source, loads images from it and paints them, alone or within a line of
 * text. A lookup turns a grapheme into candidate keys, tries the cache for each, then the archive
 * or folder, and remembers hits and failures. The shared state sits in one process-wide object:
 * public entry points take its lock, and the helpers ending in "Locked" expect it to be held
 * already. Painting asks for one image at a time and falls back to text when none is found.
 */
#include "HtmlViewer/Text/EmojiAssets.h"

#include "HtmlViewer/Text/Graphemes.h"

#include "Core/Utf8.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace HtmlViewer {

namespace {

// An emoji PNG is a few kilobytes; an entry beyond this is not read.
constexpr zip_uint64_t MaxEntryBytes = 8u << 20;

// Process-wide state; Lock guards the other fields. Cache and Missing use the candidate keys as
// given, while ArchiveIndex uses lower-case file stems.
struct TEmojiAssetState {
    std::recursive_mutex Lock;
    std::unordered_map<std::string, THtmlBitmap> Cache;
    std::unordered_set<std::string> Missing;
    std::unordered_map<std::string, zip_uint64_t> ArchiveIndex;
    std::string Root;
    // Set even when no source was found, so a failed search is not repeated for each emoji.
    bool RootResolved = false;
    // Non-null only while Root names an archive that opened; a folder source leaves it null, and
    // the helpers choose their branch by that.
    zip_t* Archive = nullptr;

    ~TEmojiAssetState()
    {
        // The archive is opened read-only, so it is discarded rather than closed with a
        // write-back.
        if (Archive != nullptr)
            zip_discard(Archive);
    }
};

TEmojiAssetState& State()
{
    static TEmojiAssetState state;
    return state;
}

// Reads the path of the running executable from the Linux proc file system. On failure the result
// is empty, and the caller then skips the locations based on it.
std::filesystem::path ProgramFolder()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
}

// The error_code overload keeps file system errors from throwing; an unreadable path counts as
// absent.
bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

// Index entries are positions within the open archive, so both must be dropped together.
void CloseArchiveLocked(TEmojiAssetState& state)
{
    if (state.Archive != nullptr)
        zip_discard(state.Archive);
    state.Archive = nullptr;
    state.ArchiveIndex.clear();
}

// Maps each PNG entry's lower-case stem to its index, ignoring folders: "72x72/1F600.PNG" is
// stored as "1f600". A false result can leave a half-filled index and an open archive, which the
// caller must close.
bool OpenArchiveLocked(TEmojiAssetState& state)
{
    int error = 0;
    state.Archive = zip_open(state.Root.c_str(), ZIP_RDONLY, &error);
    if (state.Archive == nullptr)
        return false;
    const zip_int64_t count = zip_get_num_entries(state.Archive, 0);
    if (count < 0)
        return false;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        const char* rawName = zip_get_name(state.Archive, i, ZIP_FL_ENC_GUESS);
        if (rawName == nullptr)
            return false;
        std::string name(rawName);
        // Backslashes are no separators on Linux, so without this the folder names would end up in
        // the stem.
        std::replace(name.begin(), name.end(), '\\', '/');
        const std::filesystem::path path(name);
        if (Velmora::Core::AsciiLowerCase(path.extension().string()) != ".png")
            continue;
        std::string stem = Velmora::Core::AsciiLowerCase(path.stem().string());
        if (!stem.empty())
            state.ArchiveIndex[stem] = i; // a later entry of the same name wins
    }
    return true;
}

void EnsureSourceLocked(TEmojiAssetState& state)
{
    if (state.RootResolved)
        return;
    // Set before the search, so later calls return at once whatever its outcome.
    state.RootResolved = true;
    state.Root = ResolveEmojiAssetRoot();
    std::error_code error;
    if (!state.Root.empty() && std::filesystem::is_regular_file(state.Root, error) && state.Archive == nullptr) {
        if (!OpenArchiveLocked(state)) {
            CloseArchiveLocked(state);
            // With the root empty and no archive open, later lookups find nothing and emoji fall
            // back to text.
            state.Root.clear();
        }
    }
}

// The key is lowered to match the index; in a folder the file name itself must be lower case.
bool AssetExistsLocked(TEmojiAssetState& state, const std::string& key)
{
    EnsureSourceLocked(state);
    const std::string lower = Velmora::Core::AsciiLowerCase(key);
    if (state.Archive != nullptr)
        return state.ArchiveIndex.count(lower) != 0;
    std::error_code error;
    if (!state.Root.empty() && std::filesystem::is_directory(state.Root, error))
        return Exists(std::filesystem::path(state.Root) / (lower + ".png"));
    return false;
}

// Returns a null bitmap for every failure, so callers need a single test. It neither reads nor
// fills the cache.
THtmlBitmap LoadBitmapLocked(TEmojiAssetState& state, const std::string& key)
{
    if (!AssetExistsLocked(state, key))
        return {};
    const std::string lower = Velmora::Core::AsciiLowerCase(key);
    THtmlBitmap bitmap;
    if (state.Archive != nullptr) {
        const zip_uint64_t index = state.ArchiveIndex[lower];
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The size must be known, non-zero and within the limit before a buffer of that size is
        // allocated.
        if (zip_stat_index(state.Archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0
            || stat.size == 0 || stat.size > MaxEntryBytes)
            return {};
        zip_file_t* file = zip_fopen_index(state.Archive, index, 0);
        if (file == nullptr)
            return {};
        std::string bytes(static_cast<size_t>(stat.size), '\0');
        const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        // A short read or a read error (-1) differs from the expected size, so partial data is
        // never decoded.
        if (read != static_cast<zip_int64_t>(stat.size))
            return {};
        bitmap = THtmlBitmap::Decode(bytes);
    } else {
        bitmap = THtmlBitmap::LoadFile((std::filesystem::path(state.Root) / (lower + ".png")).string());
    }
    if (bitmap.IsNull() || bitmap.Width() < 1 || bitmap.Height() < 1)
        return {};
    return bitmap;
}

}

// Collects candidates in order of preference and returns the first that exists, as an absolute,
// normalized path. An override that does not exist falls through to the fixed locations.
std::string ResolveEmojiAssetRoot()
{
    std::vector<std::filesystem::path> candidates;
    if (const char* variable = std::getenv(EmojiAssetsEnvironmentVariable)) {
        std::string value(variable);
        const size_t first = value.find_first_not_of(" \t\r\n");
        const size_t last = value.find_last_not_of(" \t\r\n");
        // A value of white space only counts as unset. For "  /a ", first is 2 and last is 3,
        // which gives "/a".
        if (first != std::string::npos)
            candidates.emplace_back(value.substr(first, last - first + 1));
    }
    const std::filesystem::path program = ProgramFolder();
    if (!program.empty()) {
        const std::filesystem::path local = program / "Assets" / "Emojis";
        const std::filesystem::path data = program.parent_path() / "share" / "velmora" / "Assets" / "Emojis";
        for (const std::filesystem::path& folder : { local, data }) {
            candidates.push_back(folder / "velmora-emojis.zip");
            candidates.push_back(folder / "72x72");
        }
    }
    for (const std::filesystem::path& candidate : candidates) {
        // A relative override is taken against the current folder only because the
        // user named it; the fixed locations are all absolute.
        if (Exists(candidate)) {
            std::error_code error;
            const std::filesystem::path full = std::filesystem::absolute(candidate, error);
            return (error ? candidate : full).lexically_normal().string();
        }
    }
    return {};
}

void EnsureEmojiAssetSource()
{
    TEmojiAssetState& state = State();
    std::lock_guard lock(state.Lock);
    EnsureSourceLocked(state);
}

bool EmojiAssetExists(const std::string& AKey)
{
    TEmojiAssetState& state = State();
    std::lock_guard lock(state.Lock);
    return AssetExistsLocked(state, AKey);
}

THtmlBitmap LoadEmojiBitmap(const std::string& AKey)
{
    TEmojiAssetState& state = State();
    std::lock_guard lock(state.Lock);
    return LoadBitmapLocked(state, AKey);
}

// Tries the candidate keys in order and reports the one that matched. The lock is held across
// loading and decoding, so two threads cannot load the same image twice.
bool TryGetEmojiBitmap(std::string_view AGrapheme, THtmlBitmap& ABitmap, std::string& AKey)
{
    ABitmap = {};
    AKey.clear();
    if (!IsEmojiGrapheme(AGrapheme))
        return false;
    TEmojiAssetState& state = State();
    std::lock_guard lock(state.Lock);
    EnsureSourceLocked(state);
    for (const std::string& candidate : BuildEmojiAssetKeyCandidates(AGrapheme)) {
        const auto cached = state.Cache.find(candidate);
        if (cached != state.Cache.end()) {
            ABitmap = cached->second;
            AKey = candidate;
            return true;
        }
        // Only this key is skipped; a later candidate for the same grapheme may still have an
        // image.
        if (state.Missing.count(candidate) != 0)
            continue;
        THtmlBitmap bitmap = LoadBitmapLocked(state, candidate);
        if (bitmap.IsNull()) {
            state.Missing.insert(candidate);
            continue;
        }
        state.Cache.emplace(candidate, bitmap);
        ABitmap = bitmap;
        AKey = candidate;
        return true;
    }
    return false;
}

// Cached images stay usable. Once the source has been resolved, closing does not make the next
// lookup reopen it; ResetEmojiAssets does that.
void CloseEmojiAssetArchive()
{
    TEmojiAssetState& state = State();
    std::lock_guard lock(state.Lock);
    CloseArchiveLocked(state);
}

void ResetEmojiAssets()
{
    TEmojiAssetState& state = State();
    std::lock_guard lock(state.Lock);
    CloseArchiveLocked(state);
    state.Cache.clear();
    state.Missing.clear();
    state.Root.clear();
    state.RootResolved = false;
}

bool DrawEmojiAsset(IHtmlCanvas* ACanvas, std::string_view AGrapheme, const TRectF& ARect, float AOpacity)
{
    if (ACanvas == nullptr || ARect.Width() <= 0 || ARect.Height() <= 0)
        return false;
    THtmlBitmap bitmap;
    std::string key;
    if (!TryGetEmojiBitmap(AGrapheme, bitmap, key))
        return false;
    // The cache keeps the bitmap alive; drawing happens outside the lock.
    ACanvas->DrawBitmap(bitmap, TRectF { 0, 0, static_cast<float>(bitmap.Width()), static_cast<float>(bitmap.Height()) },
        ARect, AOpacity, true);
    return true;
}

// Measures all runs first, since alignment needs the full line width, then paints them from left
// to right. The early return comes before SaveState, so the canvas is unchanged when the caller
// has to paint.
bool PaintEmojiCaption(IHtmlCanvas& ACanvas, const TRectF& ALocalRect, const THtmlEmojiCaption& ACaption)
{
    const std::vector<TEmojiTextRun> runs = SplitEmojiTextRuns(ACaption.Text);
    const bool hasEmoji = std::any_of(runs.begin(), runs.end(), [](const TEmojiTextRun& run) {
        return run.Kind == etrEmoji;
    });
    if (!hasEmoji || ACaption.WordWrap)
        return false;
    ACanvas.SaveState();
    ACanvas.IntersectClipRect(ALocalRect);
    ACanvas.SetFont(ACaption.FontSize, ACaption.FontStyles, ACaption.FontFamily);
    ACanvas.SetFillColor(ACaption.Color);
    const float width = ALocalRect.Width();
    const float height = ALocalRect.Height();
    const float emoji = EmojiGlyphSize(ACaption.FontSize);
    std::vector<float> widths;
    widths.reserve(runs.size());
    float lineWidth = 0;
    for (const TEmojiTextRun& run : runs) {
        // An emoji takes its glyph size even if its image turns out to be missing, so the layout
        // does not depend on the assets.
        widths.push_back(run.Kind == etrEmoji ? emoji : ACanvas.TextWidth(run.Text));
        lineWidth += widths.back();
    }
    float x = 0;
    if (ACaption.HorizontalAlign == hctaCenter)
        x = std::max(0.0f, (width - lineWidth) / 2);
    else if (ACaption.HorizontalAlign == hctaTrailing)
        x = std::max(0.0f, width - lineWidth);
    // The image is a square no taller than the rectangle: an emoji size of 20 in a height of 16
    // gives 16.
    const float side = std::min(std::max(1.0f, emoji), std::max(1.0f, height));
    float y = 0;
    if (ACaption.VerticalAlign == hctaTrailing)
        y = std::max(0.0f, height - side);
    else if (ACaption.VerticalAlign == hctaCenter)
        y = std::max(0.0f, (height - side) / 2);
    const float left = ALocalRect.Left;
    const float top = ALocalRect.Top;
    for (size_t i = 0; i < runs.size(); ++i) {
        const float w = widths[i];
        const TRectF slot { left + x, top, left + x + w, top + height };
        bool drawn = false;
        if (runs[i].Kind == etrEmoji) {
            // Centres the square in its slot: a slot of 20 with a side of 16 leaves 2 on both
            // sides.
            const float inset = std::max(0.0f, (w - side) / 2);
            drawn = DrawEmojiAsset(&ACanvas, runs[i].Text,
                TRectF { slot.Left + inset, top + y, slot.Right - inset, top + y + side }, ACaption.Opacity);
        }
        if (!drawn)
            ACanvas.FillText(slot, runs[i].Text, hctaLeading, ACaption.VerticalAlign, mtdLtr, ACaption.Opacity);
        x += w;
        // Later runs would lie wholly beyond the right edge.
        if (x >= width)
            break;
    }
    ACanvas.RestoreState();
    return true;
}

}
