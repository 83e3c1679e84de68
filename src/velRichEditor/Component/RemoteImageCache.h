#pragma once

// Remote images of rich documents: fetched once in the background into files of a
// per-user cache folder ($XDG_CACHE_HOME/velRichEditor/mail-images), decoded from there,
// decoded bitmaps kept in a small memory cache. A download starts only with the caller's
// consent to remote images; at most four run at once, the rest wait in order; a body is
// cut off as soon as it passes 12 MiB; only http and https are fetched, redirects
// included; and a body reaches its cache file name only when it is complete.

#include <QString>

#include <cstdint>

class QImage;

namespace velRichEditor {

// Whether the document's remote images may be loaded (a message's images only when its
// reader allowed them).
enum TVelRemoteImageConsent : std::uint8_t { vricBlocked, vricAllowed };

class TVelRemoteImageCache {
public:
  static constexpr std::int64_t kMaxImageBytes = 12582912;
  static constexpr int kMaxBitmaps = 128;
  static constexpr int kMaxParallelDownloads = 4;

  static QString CacheDirectory();
  // The lower-case hex SHA-256 of the URL's UTF-8 bytes plus ".img" in the cache folder.
  static QString CacheFileName(const QString& AUrl);
  static bool IsRemoteUrl(const QString& AText);
  // Starts a download of AUrl when allowed, remote, not cached and not queued before in
  // this run.
  static void Queue(const QString& AUrl, TVelRemoteImageConsent AConsent);
  // The image of AUrl from the memory cache or its cache file; answers from files
  // already cached whatever the consent.
  static bool TryLoadBitmap(const QString& AUrl, QImage& ABitmap);
  static std::int64_t DownloadedCount();
  static bool HasPendingDownloads();
  // The most downloads that ran at once in this run.
  static int PeakRunningDownloads();
  // The bytes of the decoded bitmaps the memory cache holds (at most 64 MiB).
  static std::int64_t MemoryCacheBytes();
  // Empties the memory cache (tests start from a known state).
  static void ClearMemoryCache();
  // A certificate authority file for TLS instead of the system's (tests).
  static void SetCertificateAuthorityFile(const QString& APath);
};

}
