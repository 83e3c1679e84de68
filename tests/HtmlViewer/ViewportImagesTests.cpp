// The image road of the viewer against python's http.server on loopback: blocked remote
// images queue nothing (painted, walked or preloaded), consent loads each key once for
// any number of viewers, a tracked load ends with one completion event, a registered
// cid: image needs no loader while an unregistered one backs off, local files named by a
// mail stay unread, a full queue drops requests without waiting, and the loader threads
// stop and are joined with their last user.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include "WidgetTestApplication.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Images/ImageDecoding.h"
#include "HtmlViewer/Images/ImageLoadQueue.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/MailPrep/RemoteImageLoadTracker.h"
#include "HtmlViewer/Resources/PersistentImageCache.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/DocumentImages.h"
#include "HtmlViewer/Viewport/ItemPainting.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "RecordingCanvas.h"
#include "TestPeers.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include "TestDeadline.h"

using namespace HtmlViewer;
using namespace Velmora::Infrastructure::Testing;

namespace {

std::mutex LogLock;
std::vector<std::string> LogLines;

void CaptureLog(const std::string&, const std::string& AText)
{
    std::lock_guard lock(LogLock);
    LogLines.push_back(AText);
}

int LogCount(const std::string& APrefix)
{
    std::lock_guard lock(LogLock);
    int count = 0;
    for (const std::string& line : LogLines)
        count += line.rfind(APrefix, 0) == 0 ? 1 : 0;
    return count;
}

std::string PngBytes(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

// Runs queued main-thread calls until the condition holds (the tests' shared deadline, not a
// time check).
template <typename TCondition>
bool PumpUntil(TCondition ACondition)
{
    return Velmora::TestWait::WaitUntil("the image loader's queued main-thread calls", ACondition, [] {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
}

class ViewportImagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        SetTextBackend(CreateFakeTextBackend());
        ClearSceneCaches();
        ResetImageStore();
        {
            std::lock_guard lock(LogLock);
            LogLines.clear();
        }
        ComponentLogSink = &CaptureLog;
        ComponentLogEnabledPredicate = [] { return true; };
        SetLoadedImagesHandler([this](const std::vector<std::string>& AKeys) {
            Refreshed.insert(Refreshed.end(), AKeys.begin(), AKeys.end());
        });
    }
    void TearDown() override
    {
        StopImageLoaderThreads();
        ComponentLogSink = nullptr;
        ComponentLogEnabledPredicate = nullptr;
        SetLoadedImagesHandler(nullptr);
        SetAllowedLocalImageFolders({});
        ConfigurePersistentImageCache("", 7);
        QCoreApplication::processEvents();
        ResetImageStore();
        SetTextBackend(nullptr);
    }

    // Serves Root on a free loopback port; Hits counts the GET requests for a path.
    void StartServer()
    {
        Root = Folder.File("www");
        std::filesystem::create_directories(Root);
        const uint16_t port = FreeLoopbackPort();
        Server = std::make_unique<TPeerProcess>(std::vector<std::string> { "/usr/bin/python3", "-u", "-m", "http.server",
                                                    std::to_string(port), "--bind", "127.0.0.1", "--directory", Root },
            Folder.File("server.log"));
        ASSERT_TRUE(Server->WaitForPort(port));
        Base = "http://127.0.0.1:" + std::to_string(port);
    }
    int Hits(const std::string& APath)
    {
        std::ifstream log(Folder.File("server.log"));
        std::stringstream text;
        text << log.rdbuf();
        const std::string all = text.str();
        const std::string needle = "\"GET " + APath + " ";
        int count = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
            ++count;
        return count;
    }
    static THtmlLayoutBlock ImageBlock(const std::string& AUrl)
    {
        THtmlLayoutBlock block;
        block.MetaUrl = AUrl;
        return block;
    }

    TTempFolder Folder;
    std::string Root;
    std::string Base;
    std::unique_ptr<TPeerProcess> Server;
    std::vector<std::string> Refreshed;
};

TEST_F(ViewportImagesTest, BlockedRemoteImagesQueueNothingAndConsentLoadsEachKeyOnce)
{
    StartServer();
    WriteFile(Root + "/a.png", PngBytes(30, 10));
    TImageLoaderThreadsUse loaders;
    const std::string url = Base + "/a.png";
    const std::string html = "<p><img src=\"" + url + "\"><img src=\"" + url + "\"></p>";
    THtmlViewerViewport first;
    THtmlViewerViewport second;
    first.FBlocks = { ImageBlock(url) };
    // Painted, walked and preloaded while blocked: nothing is queued, nobody demands it.
    HtmlViewerTests::TRecordingCanvas canvas;
    THtmlPaintItem image;
    image.Kind = mpiImage;
    image.ImageKey = url;
    image.Rect = { 0, 0, 30, 10 };
    PaintItemByKind(first, canvas, image);
    RequestDocumentImages(first);
    PreloadImagesFromHtml(first, html);
    PreloadImagesFromHtml(second, html);
    EXPECT_EQ(GetPendingImageLoadCount(), 0);
    EXPECT_EQ(GetRemoteImageDemand(url), 0);
    // Allowed in both viewers: one pending load that both demand.
    first.FAllowRemoteImages = true;
    second.FAllowRemoteImages = true;
    PreloadImagesFromHtml(first, html);
    PreloadImagesFromHtml(second, html);
    EXPECT_EQ(GetRemoteImageDemand(url), 2);
    ASSERT_TRUE(PumpUntil([&] { return !Refreshed.empty() && GetRemoteImageDemand(url) == 0; }));
    EXPECT_EQ(Refreshed, (std::vector<std::string> { url }));
    EXPECT_TRUE(first.FRemoteImageDemandKeys.empty());
    EXPECT_TRUE(second.FRemoteImageDemandKeys.empty());
    THtmlBitmap bitmap;
    ASSERT_TRUE(TryGetCachedImageBitmap(url, bitmap));
    EXPECT_EQ(bitmap.Width(), 30);
    EXPECT_EQ(Hits("/a.png"), 1);
    // Cached now: painted even with consent withdrawn, and not fetched again.
    first.FAllowRemoteImages = false;
    canvas.Calls.clear();
    PaintItemByKind(first, canvas, image);
    EXPECT_EQ(canvas.Of("bitmap").size(), 1u);
    EXPECT_EQ(GetPendingImageLoadCount(), 0);
}

TEST_F(ViewportImagesTest, LoadedDocumentRequestsItsImagesOnlyWithConsent)
{
    StartServer();
    WriteFile(Root + "/doc.png", PngBytes(16, 16));
    TImageLoaderThreadsUse loaders;
    const std::string url = Base + "/doc.png";
    const std::string html = "<body style=\"margin:0\"><p>Hello</p><img src=\"" + url + "\" width=\"16\" height=\"16\"></body>";
    const auto blocks = BuildHtmlLayoutCached(html, 600);
    THtmlViewerViewport blocked;
    blocked.resize(624, 400);
    blocked.LoadPreparedHtml(html, *blocks);
    EXPECT_EQ(GetPendingImageLoadCount(), 0);
    EXPECT_EQ(GetRemoteImageDemand(url), 0);
    THtmlViewerViewport allowed;
    allowed.resize(624, 400);
    allowed.FAllowRemoteImages = true;
    allowed.LoadPreparedHtml(html, *blocks);
    ASSERT_TRUE(PumpUntil([&] { return !Refreshed.empty(); }));
    THtmlBitmap bitmap;
    EXPECT_TRUE(TryGetCachedImageBitmap(url, bitmap));
    EXPECT_EQ(Hits("/doc.png"), 1);
}

TEST_F(ViewportImagesTest, TrackedRemoteLoadEndsWithOneCompletionEvent)
{
    StartServer();
    WriteFile(Root + "/a.png", PngBytes(8, 8));
    WriteFile(Root + "/b.png", PngBytes(9, 9));
    ConfigurePersistentImageCache(Folder.File("persistent"), 7);
    TImageLoaderThreadsUse loaders;
    THtmlViewerViewport viewport;
    viewport.FAllowRemoteImages = true;
    THtmlLayoutBlock table;
    THtmlLayoutCell cell;
    cell.ImageUrl = Base + "/b.png";
    table.MutableTable().CellItems = { cell, cell };
    viewport.FBlocks = { ImageBlock(Base + "/a.png"), table, ImageBlock(Base + "/missing.png") };
    std::vector<bool> events;
    viewport.FOnRemoteImagesLoadComplete = [&](QObject* ASender, bool ASucceeded) {
        EXPECT_EQ(ASender, static_cast<QObject*>(&viewport));
        events.push_back(ASucceeded);
    };
    viewport.RemoteImageLoadTracker()->BeginLoad({});
    RequestDocumentImages(viewport);
    EXPECT_EQ(viewport.RemoteImageLoadTracker()->PendingCount(), 3);
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    // Later results find the tracker inactive.
    PumpUntil([&] { return GetPendingImageLoadCount() == 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<bool> { true }));
    EXPECT_FALSE(viewport.RemoteImageLoadTracker()->Active());
    EXPECT_EQ(Hits("/b.png"), 1);
    // A tracked key that is cached already is queued anyway and reports its result.
    viewport.RemoteImageLoadTracker()->BeginLoad({});
    RequestDocumentImages(viewport);
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 2; }));
    EXPECT_TRUE(events[1]);
    EXPECT_EQ(Hits("/a.png"), 1); // from the persistent cache the second time
}

TEST_F(ViewportImagesTest, RegisteredCidImageNeedsNoLoader)
{
    const std::string file = Folder.File("logo.png");
    WriteFile(file, PngBytes(40, 20));
    WriteFile(Folder.File("notes.txt"), "not an image");
    ASSERT_FALSE(ImageLoaderThreadsRunning());
    THtmlViewerViewport viewport;
    const int64_t generation = GetGlobalImageGeneration();
    EXPECT_FALSE(RegisterLocalImage(viewport, "cid:logo@mail", Folder.File("missing.png")));
    EXPECT_FALSE(RegisterLocalImage(viewport, "cid:logo@mail", Folder.File("notes.txt")));
    EXPECT_FALSE(RegisterLocalImage(viewport, "   ", file));
    EXPECT_FALSE(RegisterLocalImage(viewport, "cid:logo@mail", "/dev/zero"));
    EXPECT_EQ(GetGlobalImageGeneration(), generation);
    ASSERT_TRUE(RegisterLocalImage(viewport, "cid:logo@mail", file));
    EXPECT_GT(GetGlobalImageGeneration(), generation);
    EXPECT_EQ(Refreshed, (std::vector<std::string> { "cid:logo@mail" }));
    viewport.FBlocks = { ImageBlock("cid:logo@mail"), ImageBlock("cid:other@mail") };
    RequestDocumentImages(viewport);
    // The registered key is cached: only the unregistered one is queued.
    EXPECT_EQ(GetPendingImageLoadCount(), 1);
    HtmlViewerTests::TRecordingCanvas canvas;
    THtmlPaintItem image;
    image.Kind = mpiImage;
    image.ImageKey = "cid:logo@mail";
    image.Rect = { 0, 0, 40, 20 };
    PaintItemByKind(viewport, canvas, image);
    ASSERT_EQ(canvas.Of("bitmap").size(), 1u);
    EXPECT_EQ(canvas.LastBitmap.Width(), 40);
    // The unregistered one yields nothing and backs off: asked again, it is not queued.
    ProcessQueuedHtmlImageLoad("cid:other@mail");
    EXPECT_EQ(LogCount("image load returned nil: cid:other@mail"), 1);
    EXPECT_FALSE(RequestImageLoad(viewport, "cid:other@mail"));
    EXPECT_EQ(GetPendingImageLoadCount(), 0);
    // Registering again replaces the bitmap and clears the back-off.
    WriteFile(file, PngBytes(20, 20));
    ASSERT_TRUE(RegisterLocalImage(viewport, "cid:logo@mail", file));
    THtmlBitmap bitmap;
    ASSERT_TRUE(TryGetCachedImageBitmap("cid:logo@mail", bitmap));
    EXPECT_EQ(bitmap.Width(), 20);
    ASSERT_TRUE(RegisterLocalImage(viewport, "cid:other@mail", file));
    EXPECT_TRUE(TryGetCachedImageBitmap("cid:other@mail", bitmap));
}

TEST_F(ViewportImagesTest, LocalFilesNamedByAMailStayUnread)
{
    TTempFolder attachments;
    WriteFile(attachments.File("view.png"), PngBytes(12, 12));
    ASSERT_EQ(mkfifo(attachments.File("pipe.png").c_str(), 0600), 0);
    SetAllowedLocalImageFolders({ attachments.Path() });
    TImageLoaderThreadsUse loaders;
    THtmlViewerViewport viewport;
    const std::vector<std::string> hostile
        = { "file:///etc/passwd", "/dev/zero", "file:///dev/urandom", attachments.File("pipe.png"), "/proc/self/environ" };
    for (const std::string& url : hostile)
        viewport.FBlocks.push_back(ImageBlock(url));
    viewport.FBlocks.push_back(ImageBlock("file://" + attachments.File("view.png")));
    RequestDocumentImages(viewport);
    // Every loader comes back (none hangs on a device or a pipe): the program's own file
    // loads, the others give no bitmap and back off.
    ASSERT_TRUE(PumpUntil([&] { return GetPendingImageLoadCount() == 0 && !Refreshed.empty(); }));
    THtmlBitmap bitmap;
    EXPECT_TRUE(TryGetCachedImageBitmap("file://" + attachments.File("view.png"), bitmap));
    for (const std::string& url : hostile) {
        EXPECT_FALSE(TryGetCachedImageBitmap(url, bitmap)) << url;
        EXPECT_FALSE(RequestImageLoad(viewport, url)) << url;
    }
}

TEST_F(ViewportImagesTest, FullQueueDropsRequestsWithoutWaiting)
{
    // No loader runs: the queue fills up with 1024 keys.
    THtmlViewerViewport viewport;
    for (size_t i = 0; i < ImageRequestQueueDepth; ++i)
        ASSERT_TRUE(RequestImageLoad(viewport, "cid:part" + std::to_string(i) + "@mail"));
    viewport.FAllowRemoteImages = true;
    viewport.RemoteImageLoadTracker()->BeginLoad({ "https://img.example/late.png" });
    std::vector<bool> events;
    viewport.FOnRemoteImagesLoadComplete = [&](QObject*, bool ASucceeded) { events.push_back(ASucceeded); };
    EXPECT_FALSE(RequestImageLoad(viewport, "https://img.example/late.png", true));
    EXPECT_EQ(LogCount("image queue full, request deferred: https://img.example/late.png"), 1);
    EXPECT_EQ(GetPendingImageLoadCount(), static_cast<int32_t>(ImageRequestQueueDepth));
    EXPECT_EQ(GetRemoteImageDemand("https://img.example/late.png"), 0);
    // The tracked request reports its failure.
    ASSERT_TRUE(PumpUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, (std::vector<bool> { false }));
}

TEST_F(ViewportImagesTest, RemoteKeyNobodyWantsIsDiscardedBeforeItsFetch)
{
    const std::string key = "http://127.0.0.1:9/never.png"; // nothing listens on the discard port
    std::vector<bool> events;
    {
        THtmlViewerViewport viewport;
        viewport.FAllowRemoteImages = true;
        viewport.FOnRemoteImagesLoadComplete = [&](QObject*, bool ASucceeded) { events.push_back(ASucceeded); };
        ASSERT_TRUE(RequestImageLoad(viewport, key));
        EXPECT_EQ(GetRemoteImageDemand(key), 1);
    } // the viewer goes away while its key waits in the queue
    EXPECT_EQ(GetRemoteImageDemand(key), 0);
    ProcessQueuedHtmlImageLoad(key);
    EXPECT_EQ(LogCount("discarded stale queued image before fetch: " + key), 1);
    EXPECT_EQ(GetPendingImageLoadCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.empty());
    // Not backed off: a new viewer may ask again at once.
    THtmlViewerViewport again;
    EXPECT_TRUE(RequestImageLoad(again, key));
    again.CancelImageWork();
    StopImageLoaderThreads(); // drains the queue
}

// A server whose /slow.png answers after a pause, announcing each request as it arrives.
constexpr const char* SlowServerScript = R"(
import http.server, sys, time
body = open(sys.argv[2], 'rb').read()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print('start ' + self.path, file=sys.stderr, flush=True)
        time.sleep(1.0)
        self.send_response(200)
        self.send_header('Content-Type', 'image/png')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), Handler).serve_forever()
)";

TEST_F(ViewportImagesTest, FetchAbandonedByItsLastViewerEndsQuietly)
{
    WriteFile(Folder.File("slow.py"), SlowServerScript);
    WriteFile(Folder.File("slow.png"), PngBytes(6, 6));
    const uint16_t port = FreeLoopbackPort();
    TPeerProcess server({ "/usr/bin/python3", Folder.File("slow.py"), std::to_string(port), Folder.File("slow.png") },
        Folder.File("server.log"));
    ASSERT_TRUE(server.WaitForPort(port));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/slow.png";
    TImageLoaderThreadsUse loaders;
    std::vector<bool> events;
    {
        THtmlViewerViewport viewport;
        viewport.FAllowRemoteImages = true;
        viewport.FOnRemoteImagesLoadComplete = [&](QObject*, bool ASucceeded) { events.push_back(ASucceeded); };
        ASSERT_TRUE(RequestImageLoad(viewport, url));
        ASSERT_TRUE(PumpUntil([&] {
            std::ifstream log(Folder.File("server.log"));
            std::string line;
            while (std::getline(log, line))
                if (line == "start /slow.png")
                    return true;
            return false;
        }));
    } // the only viewer goes away while the fetch runs
    ASSERT_TRUE(PumpUntil([&] { return GetPendingImageLoadCount() == 0; }));
    QCoreApplication::processEvents();
    // Abandoned: no back-off, no failure line, no result, nothing cached.
    EXPECT_EQ(LogCount("image load returned nil: "), 0);
    EXPECT_TRUE(events.empty());
    THtmlBitmap bitmap;
    EXPECT_FALSE(TryGetCachedImageBitmap(url, bitmap));
    // A later viewer asks again and gets the image.
    THtmlViewerViewport later;
    later.FAllowRemoteImages = true;
    EXPECT_TRUE(RequestImageLoad(later, url));
    ASSERT_TRUE(PumpUntil([&] { return TryGetCachedImageBitmap(url, bitmap); }));
    EXPECT_EQ(bitmap.Width(), 6);
}

TEST_F(ViewportImagesTest, CaptureModeRequestsNothingAndTheLastUserJoinsTheLoaders)
{
    THtmlViewerViewport viewport;
    viewport.FCaptureSnapshotMode = true;
    viewport.RemoteImageLoadTracker()->BeginLoad({ "https://img.example/a.png" });
    EXPECT_FALSE(RequestImageLoad(viewport, "https://img.example/a.png", true));
    EXPECT_EQ(GetRemoteImageDemand("https://img.example/a.png"), 0);
    EXPECT_EQ(GetPendingImageLoadCount(), 0);
    EXPECT_TRUE(viewport.RemoteImageLoadTracker()->Active());
    {
        TImageLoaderThreadsUse first;
        EXPECT_TRUE(ImageLoaderThreadsRunning());
        {
            TImageLoaderThreadsUse second;
        }
        EXPECT_TRUE(ImageLoaderThreadsRunning());
    }
    EXPECT_FALSE(ImageLoaderThreadsRunning());
}

}

// Consent on a loaded mail without a persistent image cache (none configured, as in a
// program that keeps nothing on disk): the images that arrive make the load a success,
// a load whose images all fail reports failure; the style sheet and the font the mail
// links are fetched with the images.
TEST_F(ViewportImagesTest, ConsentReportsSuccessWhenTheImagesArrive)
{
    StartServer();
    WriteFile(Root + "/a.png", PngBytes(20, 10));
    WriteFile(Root + "/b.png", PngBytes(10, 10));
    WriteFile(Root + "/s.css", "p{color:#123456}");
    WriteFile(Root + "/f.woff2", "wOF2");
    TImageLoaderThreadsUse loaders;
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    std::vector<bool> events;
    viewport.FOnRemoteImagesLoadComplete = [&](QObject*, bool ASucceeded) { events.push_back(ASucceeded); };
    struct TCase {
        const char* Image;
        const char* Background;
        bool Succeeded;
    };
    const TCase cases[] = { { "a.png", "b.png", true }, { "gone-a.png", "gone-b.png", false } };
    for (const TCase& c : cases) {
        const std::string html = "<html><head><link rel=\"stylesheet\" href=\"" + Base + "/s.css\">"
            + "<link rel=\"preload\" as=\"font\" href=\"" + Base + "/f.woff2\" crossorigin></head><body><p>Hi</p>"
            + "<img src=\"" + Base + "/" + c.Image + "\" width=20 height=10><table><tr><td background=\"" + Base + "/"
            + c.Background + "\">x</td></tr></table></body></html>";
        events.clear();
        viewport.LoadHtml(html);
        viewport.LoadRemoteImages();
        ASSERT_TRUE(PumpUntil([&] { return !events.empty(); })) << c.Image;
        EXPECT_EQ(events, std::vector<bool> { c.Succeeded }) << c.Image;
    }
    EXPECT_GE(Hits("/a.png"), 1);
    EXPECT_GE(Hits("/s.css"), 1);
    EXPECT_GE(Hits("/f.woff2"), 1);
}

// A mail shown by the control links a style sheet and preloads a font: nothing is fetched
// before consent; after it, both are fetched with the images.
TEST_F(ViewportImagesTest, AMailsLinkedStyleSheetAndFontAreFetchedAfterConsent)
{
    StartServer();
    WriteFile(Root + "/a.png", PngBytes(20, 10));
    WriteFile(Root + "/s.css", "p{color:#123456}");
    WriteFile(Root + "/f.woff2", "wOF2");
    TImageLoaderThreadsUse loaders;
    THtmlViewer viewer;
    viewer.resize(624, 400);
    viewer.show();
    std::vector<bool> events;
    viewer.SetOnRemoteImagesLoadComplete([&](QObject*, bool ASucceeded) { events.push_back(ASucceeded); });
    viewer.LoadHtml("<html><head><link rel=\"stylesheet\" href=\"" + Base + "/s.css\"><link rel=\"preload\" as=\"font\" href=\""
        + Base + "/f.woff2\" crossorigin></head><body><p>Hi</p><img src=\"" + Base + "/a.png\" width=20 height=10></body></html>");
    QCoreApplication::processEvents();
    EXPECT_EQ(GetPendingImageLoadCount(), 0);
    viewer.LoadRemoteImages();
    ASSERT_TRUE(PumpUntil([&] { return Hits("/s.css") >= 1 && Hits("/f.woff2") >= 1 && !events.empty(); }));
    EXPECT_EQ(events, std::vector<bool> { true });
    EXPECT_EQ(Hits("/s.css"), 1);
    EXPECT_EQ(Hits("/f.woff2"), 1);
}
