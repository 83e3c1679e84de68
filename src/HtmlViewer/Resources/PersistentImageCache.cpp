#include "HtmlViewer/Resources/PersistentImageCache.h"

#include "Core/Digest.h"
#include "Core/Guid.h"
#include "Core/JsonText.h"
#include "Core/SafeFiles.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Resources/ResourceFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace HtmlViewer {

using Velmora::Core::TDateTime;
namespace Core = Velmora::Core;

namespace {

// Metadata files are small; anything larger is damage.
constexpr size_t MaxMetadataBytes = 1048576;

struct TState {
    std::recursive_mutex Lock;
    std::string Folder;
    int32_t RetentionDays = 21;
    int64_t MaxTotalBytes = DefaultPersistentImageCacheBytes;
    TDateTime LastCleanup;
    // Bytes of data files as the last cleanup counted them plus the stores since.
    int64_t KnownBytes = 0;
    TPersistentImageCacheHooks Hooks;

    // The cleanup thread: woken by a request, stopped by Terminating.
    std::mutex ThreadLock;
    std::condition_variable Wake;
    bool WakeRequested = false;
    std::atomic<bool> Terminating {false};
    std::thread Thread;

    ~TState()
    {
        Terminating = true;
        {
            std::lock_guard guard(ThreadLock);
            WakeRequested = true;
        }
        Wake.notify_all();
        if (Thread.joinable())
            Thread.join();
    }
};

TState& State()
{
    static TState state;
    return state;
}

TDateTime Now()
{
    TState& state = State();
    std::lock_guard lock(state.Lock);
    return state.Hooks.Clock ? state.Hooks.Clock() : TDateTime::Now();
}

bool FileExists(const std::string& APath)
{
    struct stat info {};
    return ::lstat(APath.c_str(), &info) == 0;
}

bool RegularFileSize(const std::string& APath, int64_t& ASize)
{
    struct stat info {};
    if (::stat(APath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    ASize = info.st_size;
    return true;
}

void RemoveFile(const std::string& APath) { ::unlink(APath.c_str()); }

// The folder with mode 0700; an existing one is narrowed to it.
bool EnsurePrivateFolder(const std::string& AFolder)
{
    std::error_code error;
    std::filesystem::create_directories(AFolder, error);
    struct stat info {};
    if (::stat(AFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if ((info.st_mode & 0777) != 0700)
        ::chmod(AFolder.c_str(), 0700);
    return true;
}

std::string DataPath(const std::string& AFolder, const std::string& AKey) { return AFolder + "/" + AKey + ".data"; }
std::string MetaPath(const std::string& AFolder, const std::string& AKey) { return AFolder + "/" + AKey + ".json"; }

void DeleteEntryFiles(const std::string& AFolder, const std::string& AKey)
{
    RemoveFile(DataPath(AFolder, AKey));
    RemoveFile(MetaPath(AFolder, AKey));
}

std::string TwoDigits(int AValue)
{
    return std::string(1, static_cast<char>('0' + AValue / 10 % 10)) + static_cast<char>('0' + AValue % 10);
}

struct TMetadata {
    bool HasVersion = false;
    int64_t Version = 0;
    std::string Url;
    std::string FinalUrl;
    std::string ContentType;
    std::string StoredAtUtc;
    int64_t ByteCount = -1;
};

bool ParseMetadata(std::string_view AText, TMetadata& AMeta)
{
    if (AText.substr(0, 3) == "\xEF\xBB\xBF")
        AText.remove_prefix(3);
    const nlohmann::json document = nlohmann::json::parse(AText.begin(), AText.end(), nullptr, false);
    if (!document.is_object())
        return false;
    const auto text = [&](const char* AName) {
        const auto member = document.find(AName);
        return member != document.end() && member->is_string() ? member->get<std::string>() : std::string();
    };
    const auto integer = [&](const char* AName, int64_t& AValue) {
        const auto member = document.find(AName);
        if (member == document.end())
            return false;
        if (member->is_number_integer()) {
            AValue = member->get<int64_t>();
            return true;
        }
        if (member->is_string()) {
            const std::string value = member->get<std::string>();
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), AValue);
            return error == std::errc() && end == value.data() + value.size();
        }
        return false;
    };
    AMeta.HasVersion = integer("version", AMeta.Version);
    AMeta.Url = text("url");
    AMeta.FinalUrl = text("finalUrl");
    AMeta.ContentType = text("contentType");
    AMeta.StoredAtUtc = text("storedAtUtc");
    if (!integer("byteCount", AMeta.ByteCount))
        AMeta.ByteCount = -1;
    return true;
}

bool IsExpired(TDateTime AStoredAt, int32_t ARetentionDays, TDateTime ANow)
{
    return !(ANow < AStoredAt.AddDays(ARetentionDays));
}

struct TValidEntry {
    std::string DataPath;
    int64_t ByteCount = 0;
    std::string FinalUrl;
    std::string ContentType;
    TDateTime StoredAt;
};

// The caller holds the lock. A broken, expired or mismatched entry is deleted; a missing
// half is only reported.
bool ValidatePersistentImageEntry(const std::string& AUrl, TDateTime ANow, TValidEntry& AEntry)
{
    TState& state = State();
    AEntry = {};
    const std::string url = NormalizePersistentImageUrl(AUrl);
    if (state.Folder.empty() || url.empty())
        return false;
    const std::string key = Core::Sha256Hex(url);
    const std::string dataPath = DataPath(state.Folder, key);
    const std::string metaPath = MetaPath(state.Folder, key);
    if (!FileExists(dataPath) || !FileExists(metaPath))
        return false;
    std::string text;
    TMetadata meta;
    TDateTime storedAt;
    int64_t dataSize = -1;
    const bool valid = ResourceFiles::ReadRegularFile(metaPath, MaxMetadataBytes, text) && ParseMetadata(text, meta) && meta.HasVersion
        && meta.Version > 0 && meta.Url == url && TryParseIsoUtc(meta.StoredAtUtc, storedAt)
        && !IsExpired(storedAt, state.RetentionDays, ANow) && meta.ByteCount >= 1 && meta.ByteCount <= MaxPersistentImageBytes
        && RegularFileSize(dataPath, dataSize) && dataSize == meta.ByteCount;
    if (!valid) {
        DeleteEntryFiles(state.Folder, key);
        return false;
    }
    AEntry.DataPath = dataPath;
    AEntry.ByteCount = meta.ByteCount;
    AEntry.FinalUrl = meta.FinalUrl;
    AEntry.ContentType = meta.ContentType;
    AEntry.StoredAt = storedAt;
    return true;
}

bool FolderHasMetadata(const std::string& AFolder)
{
    DIR* dir = ::opendir(AFolder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() > 5 && name.ends_with(".json")) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

void CleanupThreadMain();

void RequestPersistentImageCleanup()
{
    TState& state = State();
    std::string folder;
    {
        std::lock_guard lock(state.Lock);
        folder = state.Folder;
    }
    if (folder.empty() || !FolderHasMetadata(folder))
        return;
    std::lock_guard guard(state.ThreadLock);
    if (state.Terminating)
        return;
    if (!state.Thread.joinable())
        state.Thread = std::thread(CleanupThreadMain);
    state.WakeRequested = true;
    state.Wake.notify_all();
}

void ScheduleDailyPersistentImageCleanup(TDateTime ANow)
{
    TState& state = State();
    bool request = false;
    {
        std::lock_guard lock(state.Lock);
        if (!state.Folder.empty() && (state.LastCleanup.IsNone() || state.LastCleanup.DateOnly() != ANow.DateOnly())) {
            state.LastCleanup = ANow;
            request = true;
        }
    }
    if (request)
        RequestPersistentImageCleanup();
}

std::vector<std::string> FilesWithSuffix(const std::string& AFolder, std::string_view ASuffix)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(AFolder.c_str());
    if (!dir)
        return names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= ASuffix.size() || !name.ends_with(ASuffix))
            continue;
        struct stat info {};
        if (::lstat((AFolder + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Links, FIFOs, sockets and devices have no place in the cache: removed (never followed),
// as are empty folders. Returns how many went.
int32_t RemoveNonRegularEntries(const std::string& AFolder)
{
    DIR* dir = ::opendir(AFolder.c_str());
    if (!dir)
        return 0;
    int32_t removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(info.st_mode))
            continue;
        const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
        if (::unlinkat(::dirfd(dir), entry->d_name, flags) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

// "<key>.data.<pid>-<guid>.tmp" (and ".json."): true with the writer's pid.
bool TemporaryWriterPid(std::string_view AName, int64_t& APid)
{
    const size_t dot = AName.find('.');
    if (dot == std::string_view::npos)
        return false;
    std::string_view rest = AName.substr(dot + 1);
    if (!rest.starts_with("data.") && !rest.starts_with("json."))
        return false;
    rest.remove_prefix(5);
    int64_t pid = 0;
    size_t digits = 0;
    while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9')
        pid = pid * 10 + (rest[digits++] - '0');
    if (digits == 0 || digits >= rest.size() || rest[digits] != '-')
        return false;
    APid = pid;
    return true;
}

int32_t RunCleanup(TDateTime ANow)
{
    TState& state = State();
    std::string folder;
    int32_t retention = 0;
    int64_t maxTotal = 0;
    std::function<void(int32_t)> probe;
    {
        std::lock_guard lock(state.Lock);
        folder = state.Folder;
        retention = state.RetentionDays;
        maxTotal = state.MaxTotalBytes;
        probe = state.Hooks.BeforeCleanupFile;
    }
    if (folder.empty())
        return 0;
    int32_t count = 0;
    int32_t filesDone = 0;
    // Per file: stop when terminating, abandon when the folder changed. The lock is held
    // for one file at a time.
    const auto beginFile = [&]() -> bool {
        if (probe)
            probe(filesDone);
        ++filesDone;
        return !state.Terminating.load();
    };
    bool stopped = false;
    struct TLive {
        TDateTime StoredAt;
        std::string Key;
        int64_t Bytes;
    };
    std::vector<TLive> live;

    try {
        // One file per lock hold; stops when terminating or when the folder changed.
        const auto eachFile = [&](std::string_view ASuffix, const std::function<void(const std::string&)>& AStep) {
            for (const std::string& name : FilesWithSuffix(folder, ASuffix)) {
                if (!beginFile())
                    return false;
                std::lock_guard lock(state.Lock);
                if (state.Folder != folder)
                    return false;
                AStep(name);
            }
            return true;
        };
        count += RemoveNonRegularEntries(folder);
        stopped = !eachFile(".json", [&](const std::string& AName) {
            const std::string key = AName.substr(0, AName.size() - 5);
            try {
                std::string text;
                TMetadata meta;
                TDateTime storedAt;
                TValidEntry entry;
                // Unreadable, URL-less, undated or expired metadata, an entry that fails
                // validation, or metadata under another key than its URL's (a stray copy).
                if (!ResourceFiles::ReadRegularFile(folder + "/" + AName, MaxMetadataBytes, text) || !ParseMetadata(text, meta)
                    || Core::Trim(meta.Url).empty() || !TryParseIsoUtc(meta.StoredAtUtc, storedAt)
                    || IsExpired(storedAt, retention, ANow) || !ValidatePersistentImageEntry(meta.Url, ANow, entry)
                    || Core::Sha256Hex(NormalizePersistentImageUrl(meta.Url)) != key) {
                    DeleteEntryFiles(folder, key);
                    ++count;
                    return;
                }
                live.push_back({entry.StoredAt, key, entry.ByteCount});
            } catch (const std::exception&) {
                DeleteEntryFiles(folder, key);
                ++count;
            }
        });
        stopped = stopped || !eachFile(".data", [&](const std::string& AName) {
            if (!FileExists(MetaPath(folder, AName.substr(0, AName.size() - 5)))) {
                RemoveFile(folder + "/" + AName);
                ++count;
            }
        });
        stopped = stopped || !eachFile(".tmp", [&](const std::string& AName) {
            struct stat info {};
            const std::string path = folder + "/" + AName;
            if (::lstat(path.c_str(), &info) != 0)
                return;
            const TDateTime written = TDateTime::FromUnixMilliseconds(
                static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
            // A write of a process that is gone never finishes; others get a day.
            int64_t writer = 0;
            const bool orphaned = TemporaryWriterPid(AName, writer) && writer != ::getpid() && Velmora::Core::IsProcessGone(writer);
            if (orphaned || ANow.MillisecondsSince(written) > 24LL * 3600 * 1000) {
                RemoveFile(path);
                ++count;
            }
        });
        // Above the byte bound the oldest entries go.
        int64_t total = 0;
        for (const TLive& entry : live)
            total += entry.Bytes;
        if (!stopped && total > maxTotal) {
            std::sort(live.begin(), live.end(), [](const TLive& a, const TLive& b) {
                return a.StoredAt != b.StoredAt ? a.StoredAt < b.StoredAt : a.Key < b.Key;
            });
            for (const TLive& entry : live) {
                if (total <= maxTotal)
                    break;
                if (!beginFile()) {
                    stopped = true;
                    break;
                }
                std::lock_guard lock(state.Lock);
                if (state.Folder != folder) {
                    stopped = true;
                    break;
                }
                DeleteEntryFiles(folder, entry.Key);
                total -= entry.Bytes;
                ++count;
            }
        }
        if (stopped)
            return count;
        std::lock_guard lock(state.Lock);
        if (state.Folder == folder)
            state.KnownBytes = total;
    } catch (const std::exception&) {
        if (stopped)
            return count;
    }
    std::lock_guard lock(state.Lock);
    if (state.Folder == folder)
        state.LastCleanup = ANow;
    return count;
}

void CleanupThreadMain()
{
    TState& state = State();
    for (;;) {
        {
            std::unique_lock guard(state.ThreadLock);
            state.Wake.wait(guard, [&] { return state.WakeRequested || state.Terminating.load(); });
            state.WakeRequested = false;
        }
        if (state.Terminating)
            return;
        try {
            RunCleanup(Now());
        } catch (...) {
        }
    }
}

}

std::string NormalizePersistentImageUrl(std::string_view AUrl)
{
    std::string url;
    for (char c : Core::Trim(AUrl))
        if (c != '\r' && c != '\n' && c != '\t')
            url += c;
    return url;
}

std::string PersistentImageKey(std::string_view AUrl)
{
    const std::string url = NormalizePersistentImageUrl(AUrl);
    return url.empty() ? std::string() : Core::Sha256Hex(url);
}

bool TryParseIsoUtc(std::string_view AText, TDateTime& AValue)
{
    AValue = TDateTime();
    const std::string_view text = Core::Trim(AText);
    const auto digits = [&](size_t APos, size_t ACount, int& AOut) {
        if (APos + ACount > text.size())
            return false;
        AOut = 0;
        for (size_t i = APos; i < APos + ACount; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            AOut = AOut * 10 + (text[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!digits(0, 4, year) || text.size() < 19 || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' || !digits(8, 2, day)
        || (text[10] != 'T' && text[10] != 't') || !digits(11, 2, hour) || text[13] != ':' || !digits(14, 2, minute)
        || text[16] != ':' || !digits(17, 2, second))
        return false;
    size_t pos = 19;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        size_t count = 0;
        int fraction = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (count < 3)
                fraction = fraction * 10 + (text[pos] - '0');
            ++count;
            ++pos;
        }
        if (count == 0)
            return false;
        for (size_t i = count; i < 3; ++i)
            fraction *= 10;
        millisecond = fraction;
    }
    int64_t offsetMinutes = 0;
    if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        int oh = 0, om = 0;
        if (!digits(pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' || !digits(pos + 4, 2, om) || oh > 23 || om > 59)
            return false;
        offsetMinutes = (text[pos] == '+' ? 1 : -1) * (oh * 60 + om);
        pos += 6;
    } else {
        return false;
    }
    if (pos != text.size() || year < 1 || month < 1 || month > 12 || day < 1 || day > Core::DaysInMonth(year, month) || hour > 23
        || minute > 59 || second > 59)
        return false;
    AValue = TDateTime::Encode(year, month, day, hour, minute, second, millisecond).AddMinutes(-offsetMinutes);
    return true;
}

void SetPersistentImageCacheHooks(TPersistentImageCacheHooks AHooks)
{
    TState& state = State();
    std::lock_guard lock(state.Lock);
    state.Hooks = std::move(AHooks);
}

void ConfigurePersistentImageCache(std::string_view AFolder, int32_t ARetentionDays, int64_t AMaxTotalBytes)
{
    TState& state = State();
    std::string folder(Core::Trim(AFolder));
    if (!folder.empty()) {
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(folder, error);
        if (!error)
            folder = full.lexically_normal().string();
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        state.Terminating = false;
    }
    const int32_t retention = std::max<int32_t>(ARetentionDays, 1);
    const int64_t maxTotal = AMaxTotalBytes > 0 ? AMaxTotalBytes : DefaultPersistentImageCacheBytes;
    bool changed = false;
    {
        std::lock_guard lock(state.Lock);
        // Folders compare exactly: names differing in letter case are different folders here.
        changed = folder != state.Folder || retention != state.RetentionDays || maxTotal != state.MaxTotalBytes;
        state.Folder = folder;
        state.RetentionDays = retention;
        state.MaxTotalBytes = maxTotal;
        if (changed) {
            state.LastCleanup = state.Hooks.Clock ? state.Hooks.Clock() : TDateTime::Now();
            state.KnownBytes = 0;
        }
        if (!folder.empty())
            EnsurePrivateFolder(folder);
    }
    if (changed)
        RequestPersistentImageCleanup();
}

bool TryLoadPersistentImage(std::string_view AUrl, std::string& ABytes, std::string& AFinalUrl, std::string& AContentType)
{
    ABytes.clear();
    AFinalUrl.clear();
    AContentType.clear();
    try {
        const TDateTime now = Now();
        ScheduleDailyPersistentImageCleanup(now);
        TValidEntry entry;
        {
            std::lock_guard lock(State().Lock);
            if (!ValidatePersistentImageEntry(std::string(AUrl), now, entry))
                return false;
        }
        std::string bytes;
        if (!ResourceFiles::ReadRegularFile(entry.DataPath, static_cast<size_t>(MaxPersistentImageBytes), bytes)
            || static_cast<int64_t>(bytes.size()) != entry.ByteCount)
            return false;
        ABytes = std::move(bytes);
        AFinalUrl = entry.FinalUrl;
        AContentType = entry.ContentType;
        return true;
    } catch (const std::exception&) {
        ABytes.clear();
        AFinalUrl.clear();
        AContentType.clear();
        return false;
    }
}

bool StorePersistentImage(std::string_view AUrl, std::string_view AFinalUrl, std::string_view AContentType, std::string_view ABytes)
{
    TState& state = State();
    std::string tempData;
    std::string tempMeta;
    bool stored = false;
    try {
        const TDateTime now = Now();
        ScheduleDailyPersistentImageCleanup(now);
        const std::string url = NormalizePersistentImageUrl(AUrl);
        if (url.empty() || ABytes.empty() || static_cast<int64_t>(ABytes.size()) > MaxPersistentImageBytes)
            return false;
        std::string folder;
        std::function<void()> probe;
        {
            std::lock_guard lock(state.Lock);
            folder = state.Folder;
            probe = state.Hooks.AfterTemporaryFilesWritten;
        }
        if (folder.empty() || !EnsurePrivateFolder(folder))
            return false;
        const std::string key = Core::Sha256Hex(url);
        Core::TGuid guid;
        if (!Core::TryCreateRandomGuid(guid))
            return false;
        std::string suffix = guid.ToBracedUpperString();
        suffix = "." + std::to_string(::getpid()) + "-" + suffix.substr(1, suffix.size() - 2) + ".tmp";
        tempData = DataPath(folder, key) + suffix;
        tempMeta = MetaPath(folder, key) + suffix;

        std::string meta = "\xEF\xBB\xBF{\"version\":1,\"url\":";
        Core::AppendAsciiJsonString(meta, url);
        meta += ",\"finalUrl\":";
        Core::AppendAsciiJsonString(meta, Core::Trim(AFinalUrl));
        meta += ",\"contentType\":";
        Core::AppendAsciiJsonString(meta, Core::Trim(AContentType));
        const Core::TDateTimeParts parts = now.Decode();
        std::string stamp = std::to_string(parts.Year);
        stamp.insert(0, 4 - std::min<size_t>(stamp.size(), 4), '0');
        stamp += "-" + TwoDigits(parts.Month) + "-" + TwoDigits(parts.Day) + "T" + TwoDigits(parts.Hour) + ":"
            + TwoDigits(parts.Minute) + ":" + TwoDigits(parts.Second) + "." + TwoDigits(parts.Millisecond / 10)
            + static_cast<char>('0' + parts.Millisecond % 10) + "Z";
        meta += ",\"storedAtUtc\":\"" + stamp + "\",\"byteCount\":" + std::to_string(ABytes.size()) + "}";

        if (ResourceFiles::WriteNewPrivateFile(tempData, ABytes) && ResourceFiles::WriteNewPrivateFile(tempMeta, meta)) {
            if (probe)
                probe();
            std::lock_guard lock(state.Lock);
            if (state.Folder == folder) {
                // rename replaces each final file in one step; both moves happen under the
                // lock, so a reader never sees the data of one store with the metadata of another.
                const bool moved = ::rename(tempData.c_str(), DataPath(folder, key).c_str()) == 0
                    && ::rename(tempMeta.c_str(), MetaPath(folder, key).c_str()) == 0;
                stored = moved && FileExists(DataPath(folder, key)) && FileExists(MetaPath(folder, key));
                if (!moved)
                    DeleteEntryFiles(folder, key);
                if (stored)
                    state.KnownBytes += static_cast<int64_t>(ABytes.size());
            }
        }
    } catch (const std::exception&) {
        stored = false;
    }
    if (!tempData.empty())
        RemoveFile(tempData);
    if (!tempMeta.empty())
        RemoveFile(tempMeta);
    bool overBound = false;
    {
        std::lock_guard lock(state.Lock);
        overBound = stored && state.KnownBytes > state.MaxTotalBytes;
        if (overBound)
            state.KnownBytes = 0; // counted again by the cleanup
    }
    if (overBound)
        RequestPersistentImageCleanup();
    return stored;
}

bool HasPersistentImage(std::string_view AUrl)
{
    try {
        const TDateTime now = Now();
        ScheduleDailyPersistentImageCleanup(now);
        TValidEntry entry;
        std::lock_guard lock(State().Lock);
        return ValidatePersistentImageEntry(std::string(AUrl), now, entry);
    } catch (const std::exception&) {
        return false;
    }
}

bool RemovePersistentImage(std::string_view AUrl)
{
    TState& state = State();
    const std::string url = NormalizePersistentImageUrl(AUrl);
    std::lock_guard lock(state.Lock);
    if (url.empty() || state.Folder.empty())
        return false;
    try {
        const std::string key = Core::Sha256Hex(url);
        DeleteEntryFiles(state.Folder, key);
        return !FileExists(DataPath(state.Folder, key)) && !FileExists(MetaPath(state.Folder, key));
    } catch (const std::exception&) {
        return false;
    }
}

int32_t CleanupPersistentImageCache()
{
    try {
        return RunCleanup(Now());
    } catch (...) {
        return 0;
    }
}

void ShutdownPersistentImageCache()
{
    TState& state = State();
    state.Terminating = true;
    std::thread thread;
    {
        std::lock_guard guard(state.ThreadLock);
        state.WakeRequested = true;
        thread.swap(state.Thread);
    }
    state.Wake.notify_all();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    else if (thread.joinable())
        thread.detach();
}

}
