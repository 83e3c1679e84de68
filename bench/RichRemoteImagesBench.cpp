// The remote image cache fetching 100 different images from nginx on loopback, from the
// first Queue until DownloadedCount has grown by 100, against curl --parallel
// --parallel-max 4 fetching the same URLs into files in the same run; then every image
// decoded into the memory cache, whose bytes stay within its bound. Prints the ratio, the
// most downloads that ran at once and the memory cache's bytes.
//
//   build-release/bin/RichRemoteImagesBench

#include "velRichEditor/Component/RemoteImageCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

using velRichEditor::TVelRemoteImageCache;

namespace {

// Returns a port that was free on loopback a moment ago. The value-initialised address leaves
// sin_port at 0, which makes bind pick an unused port; getsockname then reads that port back. The
// socket is closed before returning, so that nginx can listen on the same port.
int RemoteBenchFreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  QTemporaryDir folder;
  const QString www = folder.filePath(QStringLiteral("www"));
  QDir().mkpath(www);
  QDir().mkpath(folder.filePath(QStringLiteral("tmp")));
  // 100 pictures of noise (about 200 KB as PNG), every tenth a large one of 2000 x 2000.
  QRandomGenerator random(7);
  for (int i = 0; i < 100; ++i) {
    // Indexes 0, 10 and so on up to 90 give the ten large images. At 4 bytes a pixel one of them
    // decodes to about 15 MiB, so these ten alone come to about 153 MiB, well over the 64 MiB
    // bound printed at the end.
    const int side = i % 10 == 0 ? 2000 : 256;
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
      auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
      // Random pixels hardly compress, so a small file stays near 256 * 256 * 3 bytes. The large
      // images instead hold 20 vertical stripes, as x / 100 runs from 0 to 19, and give small
      // files despite their many pixels.
      for (int x = 0; x < side; ++x) line[x] = side > 256 ? 0xFF336699u + static_cast<quint32>(x / 100) : random.generate();
    }
    image.save(QStringLiteral("%1/%2.png").arg(www).arg(i), "PNG");
  }
  const int port = RemoteBenchFreePort();
  const QString temp = folder.filePath(QStringLiteral("tmp"));
  // With daemon and master_process off, the process started below is the server itself, so killing
  // it ends the serving. The temp paths lie in the temporary folder, so nginx needs no write
  // access to its system directories.
  const QString config = QStringLiteral(
      "daemon off; master_process off; worker_processes 1; pid %1/nginx.pid; error_log %1/error.log;\n"
      "events {}\nhttp { access_log off; client_body_temp_path %2; proxy_temp_path %2; fastcgi_temp_path %2; "
      "uwsgi_temp_path %2; scgi_temp_path %2;\nserver { listen 127.0.0.1:%3; root %4; } }\n")
                             .arg(folder.path(), temp).arg(port).arg(www);
  QFile file(folder.filePath(QStringLiteral("nginx.conf")));
  file.open(QIODevice::WriteOnly);
  file.write(config.toUtf8());
  file.close();
  QProcess nginx;
  nginx.start(QStringLiteral("/usr/sbin/nginx"),
      {QStringLiteral("-p"), folder.path(), QStringLiteral("-e"), folder.filePath(QStringLiteral("error.log")), QStringLiteral("-c"),
          file.fileName()});
  nginx.waitForStarted();
  // waitForStarted only tells that the process runs, not that it listens yet; the pause gives it
  // time to open the port.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // Set before the first call into the cache, so that a cache folder derived from this variable
  // starts empty and goes away with the temporary folder.
  qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));
  QStringList urls;
  for (int i = 0; i < 100; ++i) urls << QStringLiteral("http://127.0.0.1:%1/%2.png").arg(port).arg(i);

  QElapsedTimer timer;
  timer.start();
  const std::int64_t before = TVelRemoteImageCache::DownloadedCount();
  for (const QString& url : urls) TVelRemoteImageCache::Queue(url, velRichEditor::vricAllowed);
  // Ends at 100 saved images or once nothing is pending, so a failed download cannot keep it
  // waiting; saved then stays below 100. The loop itself handles no Qt events, and its polling
  // adds roughly 0.2 ms at most to the time.
  while (TVelRemoteImageCache::DownloadedCount() - before < 100 && TVelRemoteImageCache::HasPendingDownloads())
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const double cacheMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  const std::int64_t saved = TVelRemoteImageCache::DownloadedCount() - before;

  QStringList curlArguments{QStringLiteral("--parallel"), QStringLiteral("--parallel-max"), QStringLiteral("4"), QStringLiteral("-s")};
  QDir().mkpath(folder.filePath(QStringLiteral("curl")));
  // curl pairs each -o with one URL, so every image needs its own.
  for (int i = 0; i < 100; ++i)
    curlArguments << QStringLiteral("-o") << folder.filePath(QStringLiteral("curl/%1.png").arg(i)) << urls[i];
  timer.restart();
  QProcess::execute(QStringLiteral("/usr/bin/curl"), curlArguments);
  const double curlMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;

  int loaded = 0;
  QImage image;
  // Runs while nginx is still up. The one image is overwritten each time, so this loop keeps no
  // earlier picture alive itself.
  for (const QString& url : urls) loaded += TVelRemoteImageCache::TryLoadBitmap(url, image) ? 1 : 0;
  nginx.kill();
  nginx.waitForFinished();

  std::printf("cache: %lld of 100 saved in %.1f ms; curl --parallel-max 4: %.1f ms; ratio %.2fx (goal at most 1.5x)\n",
      static_cast<long long>(saved), cacheMs, curlMs, cacheMs / curlMs);
  std::printf("most downloads at once: %d (at most %d); %d images decoded, memory cache %.1f MiB (bound 64 MiB)\n",
      TVelRemoteImageCache::PeakRunningDownloads(), TVelRemoteImageCache::kMaxParallelDownloads, loaded,
      static_cast<double>(TVelRemoteImageCache::MemoryCacheBytes()) / 1048576.0);
  return 0;
}
