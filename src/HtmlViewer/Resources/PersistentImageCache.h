#pragma once

// Remote images of displayed mail kept on disk for a number of days, so that reopening
// a message shows its images without fetching them again (and a tracker gets no second
// "opened" request).
//
// One entry is two files in the cache folder, named by the SHA-256 of the normalised URL
// (64 lower-case hex digits): "<key>.data" with the bytes as fetched and "<key>.json"
// with the metadata, compact JSON in UTF-8 with a byte-order mark and ASCII escapes:
//   {"version":1,"url":…,"finalUrl":…,"contentType":…,"storedAtUtc":"2024-03-05T07:08:09.010Z","byteCount":N}
// A store writes "<key>.data.<GUID>.tmp" and "<key>.json.<GUID>.tmp" first and moves both
// into place together under the cache's lock.
//
// Privacy: the folder is made 0700 and every file 0600 (the files hold the URLs, often
// with per-recipient tokens); the total size is bounded (oldest entries go first) besides
// the retention in days.
//
// A cleanup deletes expired, broken and mismatched entries, data files without metadata,
// temporary files older than 24 hours and, above the byte bound, the oldest entries. It
// runs on a background thread after a configuration change and once per UTC day, or on
// the caller's thread (storage maintenance); ShutdownPersistentImageCache stops it
// between two files.
//
// No operation raises: failures are false (or the count reached so far).

#include "Core/DateTime.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace HtmlViewer {

inline constexpr int64_t MaxPersistentImageBytes = 33554432;
// The default bound of all data files together.
inline constexpr int64_t DefaultPersistentImageCacheBytes = 268435456;

// Trimmed, with every carriage return, line feed and tab removed.
std::string NormalizePersistentImageUrl(std::string_view AUrl);
// SHA-256 of the normalised URL in lower-case hex; empty when there is no URL.
std::string PersistentImageKey(std::string_view AUrl);

// An empty folder turns the cache off. Retention below 1 day counts as 1; a byte bound
// of 0 or less as the default.
void ConfigurePersistentImageCache(std::string_view AFolder, int32_t ARetentionDays,
    int64_t AMaxTotalBytes = DefaultPersistentImageCacheBytes);
bool TryLoadPersistentImage(std::string_view AUrl, std::string& ABytes, std::string& AFinalUrl, std::string& AContentType);
bool StorePersistentImage(std::string_view AUrl, std::string_view AFinalUrl, std::string_view AContentType, std::string_view ABytes);
bool HasPersistentImage(std::string_view AUrl);
// True when neither file of the entry exists afterwards.
bool RemovePersistentImage(std::string_view AUrl);
// Runs a cleanup on the calling thread; the number of files or entries deleted.
int32_t CleanupPersistentImageCache();
// Stops a running cleanup between two files and ends the cleanup thread (program end).
// A later configuration with a folder starts the cache again.
void ShutdownPersistentImageCache();

// Seams for tests: the clock, and points inside a store and a cleanup.
struct TPersistentImageCacheHooks {
    std::function<Velmora::Core::TDateTime()> Clock;
    std::function<void()> AfterTemporaryFilesWritten;
    std::function<void(int32_t AFilesDone)> BeforeCleanupFile;
};
void SetPersistentImageCacheHooks(TPersistentImageCacheHooks AHooks);

// Reads the ISO 8601 form written above, also without milliseconds or with an offset
// ("+02:00") instead of "Z".
bool TryParseIsoUtc(std::string_view AText, Velmora::Core::TDateTime& AValue);

}
