/*
 * Downloads remote images on worker threads and serves them decoded from disk or memory. Queue
 * checks consent, address, cache file and earlier requests, then hands a job to the shared state;
 * a worker fetches it into the cache file, and a later TryLoadBitmap finds that file, decodes it
 * and keeps the bitmap. No call reports a finished download: callers ask through
 * HasPendingDownloads, DownloadedCount or another TryLoadBitmap. One process-wide state holds the
 * jobs, counters and bitmaps, and its mutex is released during downloads and decoding.
 */
#include "velRichEditor/Component/RemoteImageCache.h"

#include "HtmlViewer/Images/QtImageReading.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace velRichEditor {

namespace {

// The memory cache is also bounded by bytes, so that 128 large pictures cannot hold
// gigabytes: it is emptied whole like at 128 entries.
constexpr qsizetype kRemoteMaxBitmapBytes = 64 * 1024 * 1024;

struct TRemoteJob {
  QString Url;
  QString FileName;
};

class TRemoteImageState {
public:
  std::mutex Lock;
  std::map<QString, QImage> Bitmaps;
  // The sum of sizeInBytes over Bitmaps; it must change together with the map, under Lock.
  qsizetype BitmapBytes = 0;
  // Addresses accepted in this run. None is taken out again, so a failed download is not tried a
  // second time before the process restarts.
  std::set<QString> Queued;
  // Jobs accepted and not yet finished, waiting and running ones alike; Running counts just those
  // a worker has taken.
  int Pending = 0;
  std::int64_t Downloaded = 0;
  int Running = 0;
  int PeakRunning = 0;
  QString CaFile;

  // libcurl's global set-up is not thread-safe: it runs here, on the thread of the first
  // Queue, before any worker makes a handle (each would otherwise run it itself).
  TRemoteImageState() { curl_global_init(CURL_GLOBAL_DEFAULT); }

  void Enqueue(TRemoteJob AJob) {
    std::lock_guard<std::mutex> guard(Lock);
    FJobs.push_back(std::move(AJob));
    // Each of the first four jobs starts a worker, even if an earlier one is idle; later jobs wake
    // a waiting worker. If none is waiting, the job stays in FJobs until a worker comes back for
    // it.
    if (FWorkers.size() < static_cast<size_t>(TVelRemoteImageCache::kMaxParallelDownloads))
      FWorkers.emplace_back([this] { Work(); });
    else
      FWake.notify_one();
  }

  ~TRemoteImageState() {
    {
      std::lock_guard<std::mutex> guard(Lock);
      // Set under the lock, so that a worker between testing its wait condition and falling asleep
      // cannot miss the wake-up that follows.
      FStopping = true;
    }
    FWake.notify_all();
    // The workers use this object's members and libcurl, so they must have ended before the global
    // clean-up and before the members go. Jobs still waiting are dropped.
    for (std::thread& worker : FWorkers) worker.join();
    curl_global_cleanup();
  }

  bool Stopping() const { return FStopping; }

private:
  void Work();

  std::deque<TRemoteJob> FJobs;
  std::vector<std::thread> FWorkers;
  std::condition_variable FWake;
  bool FStopping = false;
};

TRemoteImageState& RemoteState() {
  static TRemoteImageState state;
  return state;
}

struct TRemoteTransfer {
  QSaveFile* File = nullptr;
  std::int64_t Bytes = 0;
  bool TooLarge = false;
  bool WriteFailed = false;
};

size_t RemoteWriteBody(char* AData, size_t ASize, size_t ACount, void* AUser) {
  auto* transfer = static_cast<TRemoteTransfer*>(AUser);
  const size_t length = ASize * ACount;
  transfer->Bytes += static_cast<std::int64_t>(length);
  // Cut off as soon as the body passes the limit, not after receiving it.
  if (transfer->Bytes > TVelRemoteImageCache::kMaxImageBytes) {
    transfer->TooLarge = true;
    return 0;
  }
  if (transfer->File->write(AData, static_cast<qint64>(length)) != static_cast<qint64>(length)) {
    transfer->WriteFailed = true;
    return 0;
  }
  return length;
}

int RemoteProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return RemoteState().Stopping() ? 1 : 0;
}

// Fetches one URL on the worker's handle (kept, so that its connections are reused);
// true when its cache file was saved.
bool RemoteDownload(CURL* ACurl, const TRemoteJob& AJob, const QString& ACaFile) {
  if (!QDir().mkpath(QFileInfo(AJob.FileName).absolutePath())) return false;
  QSaveFile file(AJob.FileName);
  // Without a temporary file the open fails instead of writing straight to the target. A
  // half-written cache file would count as cached in Queue and keep the image from being fetched
  // again.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return false;
  TRemoteTransfer transfer;
  transfer.File = &file;
  CURL* curl = ACurl;
  if (!curl) {
    file.cancelWriting();
    return false;
  }
  // Sets the options back to their defaults but keeps open connections for reuse. It also drops
  // the previous job's pointers, which led to local variables that are gone.
  curl_easy_reset(curl);
  const QByteArray url = AJob.Url.toUtf8();
  const QByteArray caFile = QFile::encodeName(ACaFile);
  curl_easy_setopt(curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // Up to 5 seconds to connect, within 12 seconds for the whole transfer including redirects, so
  // that a slow server cannot hold one of the four workers for long.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 12000L);
  // Keeps libcurl from using signals for timeouts, which does not work in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Refuses a body whose announced size is too large before it is received. RemoteWriteBody
  // catches those that announce no size.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(TVelRemoteImageCache::kMaxImageBytes));
  if (!caFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, RemoteWriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // libcurl calls the progress function only while NOPROGRESS is off.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, RemoteProgress);
  const CURLcode result = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // An HTTP error is still CURLE_OK here, so the status decides: the page sent with a 404 is
  // received but not saved. An empty body is refused too.
  const bool good = result == CURLE_OK && status >= 200 && status <= 299 && transfer.Bytes >= 1 && !transfer.TooLarge &&
      !transfer.WriteFailed;
  if (!good) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

void TRemoteImageState::Work() {
  // If this fails, the worker still takes jobs: RemoteDownload returns false for a null handle,
  // and Pending goes down as usual.
  CURL* curl = curl_easy_init();
  struct TCleanup {
    CURL* Handle;
    ~TCleanup() {
      if (Handle) curl_easy_cleanup(Handle);
    }
  } cleanup{curl};
  while (true) {
    TRemoteJob job;
    QString caFile;
    {
      std::unique_lock<std::mutex> lock(Lock);
      FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
      // Stopping comes before waiting jobs; the clean-up object frees the handle on this return.
      if (FStopping) return;
      job = std::move(FJobs.front());
      FJobs.pop_front();
      ++Running;
      PeakRunning = std::max(PeakRunning, Running);
      // Copied under the lock, so that a changed path applies from the next job taken and not in
      // the middle of a download.
      caFile = CaFile;
    }
    const bool saved = RemoteDownload(curl, job, caFile);
    // The counters change after the file is saved, so when Pending drops to 0 the successful
    // downloads are already on disk.
    std::lock_guard<std::mutex> guard(Lock);
    --Running;
    --Pending;
    if (saved) ++Downloaded;
  }
}

}  // namespace

QString TVelRemoteImageCache::CacheDirectory() {
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  if (base.isEmpty()) {
    const QString home = qEnvironmentVariable("HOME");
    base = home.isEmpty() ? QString() : home + QStringLiteral("/.cache");
  }
  return QDir(base).filePath(QStringLiteral("velRichEditor/mail-images"));
}

QString TVelRemoteImageCache::CacheFileName(const QString& AUrl) {
  // The digest gives a file name of fixed length, 64 hex digits, and keeps slashes and other
  // special characters of the address out of the path.
  const QByteArray digest = QCryptographicHash::hash(AUrl.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QDir(CacheDirectory()).filePath(QString::fromLatin1(digest) + QStringLiteral(".img"));
}

bool TVelRemoteImageCache::IsRemoteUrl(const QString& AText) {
  return AText.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive) ||
      AText.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive);
}

void TVelRemoteImageCache::Queue(const QString& AUrl, TVelRemoteImageConsent AConsent) {
  // Checked before anything else, so that a blocked image touches neither the disk nor libcurl.
  if (AConsent != vricAllowed || !IsRemoteUrl(AUrl)) return;
  const QString fileName = CacheFileName(AUrl);
  if (QFileInfo::exists(fileName)) return;
  TRemoteImageState& state = RemoteState();
  {
    std::lock_guard<std::mutex> guard(state.Lock);
    // The insertion is test and entry in one step: when two threads queue the same address, one of
    // them gets false and leaves.
    if (!state.Queued.insert(AUrl).second) return;
    ++state.Pending;
  }
  // Called after the block has released the lock, because Enqueue takes the same non-recursive
  // mutex.
  state.Enqueue({AUrl, fileName});
}

bool TVelRemoteImageCache::TryLoadBitmap(const QString& AUrl, QImage& ABitmap) {
  if (!IsRemoteUrl(AUrl)) return false;
  TRemoteImageState& state = RemoteState();
  {
    std::lock_guard<std::mutex> guard(state.Lock);
    if (auto found = state.Bitmaps.find(AUrl); found != state.Bitmaps.end()) {
      ABitmap = found->second;
      return !ABitmap.isNull();
    }
  }
  const QString fileName = CacheFileName(AUrl);
  QFile file(fileName);
  // A missing, refused or undecodable file returns false, leaves ABitmap as it was and is not
  // remembered, so the next call tries the disk again.
  if (!file.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&file);
  if (!HtmlViewer::ImageReaderMayRead(reader)) return false;
  QImage image = reader.read();
  if (image.isNull()) return false;
  ABitmap = image;
  std::lock_guard<std::mutex> guard(state.Lock);
  // With 60 MiB held, a picture of 5 MiB would make 65, so the map is emptied first and then holds
  // just the new one. Emptied pictures are decoded again from their files when asked for.
  if (static_cast<int>(state.Bitmaps.size()) >= kMaxBitmaps || state.BitmapBytes + image.sizeInBytes() > kRemoteMaxBitmapBytes) {
    state.Bitmaps.clear();
    state.BitmapBytes = 0;
  }
  // Another thread may have stored the same address while this one was decoding. Its size is taken
  // off first, or the picture would be counted twice.
  if (auto old = state.Bitmaps.find(AUrl); old != state.Bitmaps.end()) state.BitmapBytes -= old->second.sizeInBytes();
  state.Bitmaps[AUrl] = image;
  state.BitmapBytes += image.sizeInBytes();
  return true;
}

std::int64_t TVelRemoteImageCache::DownloadedCount() {
  TRemoteImageState& state = RemoteState();
  std::lock_guard<std::mutex> guard(state.Lock);
  return state.Downloaded;
}

bool TVelRemoteImageCache::HasPendingDownloads() {
  TRemoteImageState& state = RemoteState();
  std::lock_guard<std::mutex> guard(state.Lock);
  return state.Pending > 0;
}

int TVelRemoteImageCache::PeakRunningDownloads() {
  TRemoteImageState& state = RemoteState();
  std::lock_guard<std::mutex> guard(state.Lock);
  return state.PeakRunning;
}

std::int64_t TVelRemoteImageCache::MemoryCacheBytes() {
  TRemoteImageState& state = RemoteState();
  std::lock_guard<std::mutex> guard(state.Lock);
  return state.BitmapBytes;
}

void TVelRemoteImageCache::ClearMemoryCache() {
  TRemoteImageState& state = RemoteState();
  std::lock_guard<std::mutex> guard(state.Lock);
  state.Bitmaps.clear();
  state.BitmapBytes = 0;
}

void TVelRemoteImageCache::SetCertificateAuthorityFile(const QString& APath) {
  TRemoteImageState& state = RemoteState();
  std::lock_guard<std::mutex> guard(state.Lock);
  state.CaFile = APath;
}

}
