// The remote image cache against a loopback HTTP server of its own (a python3 script
// started by the fixture on a free port): consent, limits, redirects, the pool, files.

#include "velRichEditor/Component/RemoteImageCache.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include "TestDeadline.h"

using velRichEditor::TVelRemoteImageCache;

namespace {

class RemoteImageCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FFolder.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(FFolder.filePath(QStringLiteral("cache"))));
    FLog = FFolder.filePath(QStringLiteral("requests.log"));
    FServer.setProgram(QStringLiteral("/usr/bin/python3"));
    FServer.setArguments({QString::fromUtf8(VELMORA_TEST_DATA_DIR) + QStringLiteral("/peers/remote_images.py"), FLog});
    FServer.start();
    ASSERT_TRUE(FServer.waitForStarted(Velmora::TestWait::WaitDeadlineMilliseconds()));
    ASSERT_TRUE(FServer.waitForReadyRead(Velmora::TestWait::WaitDeadlineMilliseconds()));
    FPort = QString::fromLatin1(FServer.readLine()).trimmed().toInt();
    ASSERT_GT(FPort, 0);
  }

  void TearDown() override {
    FServer.kill();
    FServer.waitForFinished(Velmora::TestWait::WaitDeadlineMilliseconds());
    qunsetenv("XDG_CACHE_HOME");
  }

  QString Url(const QString& APath) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(APath); }

  // Waits until no download is pending (each ends by its own time-outs at the latest).
  static void WaitForDownloads() {
    Velmora::TestWait::WaitUntil("the pending downloads", [] { return !TVelRemoteImageCache::HasPendingDownloads(); });
    ASSERT_FALSE(TVelRemoteImageCache::HasPendingDownloads());
  }

  QStringList Requests() const {
    QFile file(FLog);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir FFolder;
  QString FLog;
  QProcess FServer;
  int FPort = 0;
};

}  // namespace

TEST(RemoteImageCacheNames, RemoteUrlsAndFileNames) {
  EXPECT_TRUE(TVelRemoteImageCache::IsRemoteUrl(QStringLiteral("HTTPS://a.test/x.png")));
  EXPECT_TRUE(TVelRemoteImageCache::IsRemoteUrl(QStringLiteral("Http://a.test/x.png")));
  EXPECT_FALSE(TVelRemoteImageCache::IsRemoteUrl(QStringLiteral("ftp://a.test/x.png")));
  EXPECT_FALSE(TVelRemoteImageCache::IsRemoteUrl(QStringLiteral("bilder/x.png")));
  qputenv("XDG_CACHE_HOME", "/tmp/velmora-cache-test");
  EXPECT_EQ(TVelRemoteImageCache::CacheFileName(QStringLiteral("abc")),
      QStringLiteral("/tmp/velmora-cache-test/velRichEditor/mail-images/"
                     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.img"));
  EXPECT_NE(TVelRemoteImageCache::CacheFileName(QStringLiteral("http://a.test/X.png")),
      TVelRemoteImageCache::CacheFileName(QStringLiteral("http://a.test/x.png")));
  qunsetenv("XDG_CACHE_HOME");
}

TEST_F(RemoteImageCacheTest, WithoutConsentNoRequestLeaves) {
  const QString blocked = Url(QStringLiteral("/img/blocked.png"));
  TVelRemoteImageCache::Queue(blocked, velRichEditor::vricBlocked);
  EXPECT_FALSE(TVelRemoteImageCache::HasPendingDownloads());
  // A later allowed request shows the server was reachable, and only it was asked for.
  TVelRemoteImageCache::Queue(Url(QStringLiteral("/img/allowed.png")), velRichEditor::vricAllowed);
  WaitForDownloads();
  EXPECT_EQ(Requests(), QStringList{QStringLiteral("/img/allowed.png")});
  QImage image;
  EXPECT_FALSE(TVelRemoteImageCache::TryLoadBitmap(blocked, image));
  // Files already cached answer whatever the consent.
  EXPECT_TRUE(TVelRemoteImageCache::TryLoadBitmap(Url(QStringLiteral("/img/allowed.png")), image));
  EXPECT_EQ(image.size(), QSize(2, 2));
}

TEST_F(RemoteImageCacheTest, BodiesStatusesAndRedirects) {
  struct TCase {
    const char* Path;
    bool Saved;
  };
  const TCase cases[] = {
      {"/img/a.png", true}, {"/empty", false}, {"/exact", true}, {"/over", false}, {"/endless", false},
      {"/missing", false}, {"/redirect-ftp", false}, {"/redirect-ok", true}, {"/noimage", true},
      {"/stall", false},  // past the 12 s time-out
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    const QString url = Url(QString::fromLatin1(c.Path));
    const std::int64_t before = TVelRemoteImageCache::DownloadedCount();
    TVelRemoteImageCache::Queue(url, velRichEditor::vricAllowed);
    WaitForDownloads();
    // The server was asked (a short answer may already be in before the queue could be
    // seen pending).
    EXPECT_TRUE(Requests().contains(QString::fromLatin1(c.Path)));
    EXPECT_EQ(TVelRemoteImageCache::DownloadedCount() - before, c.Saved ? 1 : 0);
    EXPECT_EQ(QFile::exists(TVelRemoteImageCache::CacheFileName(url)), c.Saved);
    // Nothing but finished cache files in the folder: no partial body under any name.
    for (const QString& name : QDir(TVelRemoteImageCache::CacheDirectory()).entryList(QDir::Files))
      EXPECT_TRUE(name.endsWith(QStringLiteral(".img"))) << name.toStdString();
  }
  EXPECT_EQ(QFileInfo(TVelRemoteImageCache::CacheFileName(Url(QStringLiteral("/exact")))).size(),
      TVelRemoteImageCache::kMaxImageBytes);
  EXPECT_FALSE(Requests().contains(QStringLiteral("/x.png"))) << "no ftp request";

  // A failed URL is not retried in the same run, a queued one not fetched twice.
  const int requests = static_cast<int>(Requests().size());
  TVelRemoteImageCache::Queue(Url(QStringLiteral("/missing")), velRichEditor::vricAllowed);
  TVelRemoteImageCache::Queue(Url(QStringLiteral("/img/a.png")), velRichEditor::vricAllowed);
  EXPECT_FALSE(TVelRemoteImageCache::HasPendingDownloads());
  EXPECT_EQ(static_cast<int>(Requests().size()), requests);

  // A file that holds no image answers false every time.
  QImage image;
  EXPECT_FALSE(TVelRemoteImageCache::TryLoadBitmap(Url(QStringLiteral("/noimage")), image));
  EXPECT_FALSE(TVelRemoteImageCache::TryLoadBitmap(Url(QStringLiteral("/noimage")), image));
  EXPECT_TRUE(TVelRemoteImageCache::TryLoadBitmap(Url(QStringLiteral("/redirect-ok")), image));
}

TEST_F(RemoteImageCacheTest, AtMostFourDownloadsAtOnce) {
  const std::int64_t before = TVelRemoteImageCache::DownloadedCount();
  for (int i = 0; i < 12; ++i)
    TVelRemoteImageCache::Queue(Url(QStringLiteral("/slow/%1.png").arg(i)), velRichEditor::vricAllowed);
  WaitForDownloads();
  EXPECT_EQ(TVelRemoteImageCache::DownloadedCount() - before, 12);
  EXPECT_LE(TVelRemoteImageCache::PeakRunningDownloads(), TVelRemoteImageCache::kMaxParallelDownloads);
  EXPECT_GE(TVelRemoteImageCache::PeakRunningDownloads(), 2) << "downloads do run side by side";
}

TEST_F(RemoteImageCacheTest, MemoryCacheEmptiesAt128) {
  for (int i = 0; i < 129; ++i)
    TVelRemoteImageCache::Queue(Url(QStringLiteral("/img/m%1.png").arg(i)), velRichEditor::vricAllowed);
  WaitForDownloads();
  TVelRemoteImageCache::ClearMemoryCache();
  QImage image;
  for (int i = 0; i < 128; ++i) ASSERT_TRUE(TVelRemoteImageCache::TryLoadBitmap(Url(QStringLiteral("/img/m%1.png").arg(i)), image));
  // The first image's file goes; from memory it still answers until the 129th empties it.
  const QString first = Url(QStringLiteral("/img/m0.png"));
  ASSERT_TRUE(QFile::remove(TVelRemoteImageCache::CacheFileName(first)));
  EXPECT_TRUE(TVelRemoteImageCache::TryLoadBitmap(first, image));
  EXPECT_TRUE(TVelRemoteImageCache::TryLoadBitmap(Url(QStringLiteral("/img/m128.png")), image));
  EXPECT_FALSE(TVelRemoteImageCache::TryLoadBitmap(first, image)) << "the memory cache was emptied";
}

// HTTPS through openssl s_server -WWW with a certificate of a test authority: trusted, the
// image is saved; with another authority trusted instead, nothing is.
TEST(RemoteImageCacheTls, TrustedAuthorityOnly) {
  using namespace Velmora::Infrastructure::Testing;
  if (!ProgramExists("openssl")) GTEST_SKIP() << "openssl is not installed";
  TTempFolder folder;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(QString::fromStdString(folder.File("cache"))));
  TTestPki pki(folder.Path());
  TCertificateRequest request;
  request.CommonName = "127.0.0.1";
  request.IpAddresses = {"127.0.0.1"};
  const TTestIdentity server = pki.Issue("server", request);
  const TTestIdentity stranger = pki.IssueFromUntrustedCa("stranger", request);
  for (const char* name : {"bild.png", "fremd.png"}) {
    QFile png(QString::fromStdString(folder.File(name)));
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    QImage(3, 3, QImage::Format_RGB32).save(&png, "PNG");
  }
  const uint16_t port = FreeLoopbackPort();
  // -WWW serves files relative to the working folder: the peer runs from the test folder.
  const std::string script = "cd '" + folder.Path() + "' && exec openssl s_server -quiet -WWW -accept 127.0.0.1:" +
      std::to_string(port) + " -cert '" + server.CertFile + "' -key '" + server.KeyFile + "'";
  TPeerProcess peer({"/bin/sh", "-c", script}, folder.File("s_server.log"));
  ASSERT_TRUE(peer.WaitForPort(port));
  const QString base = QStringLiteral("https://127.0.0.1:%1/bild.png").arg(port);
  const QString other = QStringLiteral("https://127.0.0.1:%1/fremd.png").arg(port);

  TVelRemoteImageCache::SetCertificateAuthorityFile(QString::fromStdString(stranger.CertFile));
  TVelRemoteImageCache::Queue(other, velRichEditor::vricAllowed);
  const auto wait = [] {
    Velmora::TestWait::WaitUntil("the pending downloads", [] { return !TVelRemoteImageCache::HasPendingDownloads(); });
  };
  wait();
  EXPECT_FALSE(QFile::exists(TVelRemoteImageCache::CacheFileName(other)));

  TVelRemoteImageCache::SetCertificateAuthorityFile(QString::fromStdString(pki.CaFile()));
  TVelRemoteImageCache::Queue(base, velRichEditor::vricAllowed);
  wait();
  TVelRemoteImageCache::SetCertificateAuthorityFile(QString());
  EXPECT_TRUE(QFile::exists(TVelRemoteImageCache::CacheFileName(base)));
  QImage image;
  EXPECT_TRUE(TVelRemoteImageCache::TryLoadBitmap(base, image));
  EXPECT_EQ(image.size(), QSize(3, 3));
  qunsetenv("XDG_CACHE_HOME");
}
