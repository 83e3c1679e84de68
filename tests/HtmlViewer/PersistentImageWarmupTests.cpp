// Copying a document's hinted remote images from the persistent image cache into the
// bitmap cache before its scene is built: distinct keys, at most one thread per missing
// image (four at most), broken entries removed, keys another load is fetching skipped,
// SVG by content type, and nothing at all while remote images are not allowed.

#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Images/PersistentImageWarmup.h"
#include "HtmlViewer/Resources/PersistentImageCache.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/QtTextBackend.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <cstdlib>
#include <mutex>

using namespace HtmlViewer;

namespace {

// Held while a line is added, because the warm-up loads on threads of its own and these may log at
// the same time.
std::mutex LogLock;
std::vector<std::string> LogLines;

void CollectLog(const std::string&, const std::string& AText)
{
    std::lock_guard lock(LogLock);
    LogLines.push_back(AText);
}
bool LogEnabled() { return true; }

std::string PngBytes(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is encoded.
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to tell it by.
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

THtmlBrowserPreloadHint ImageHint(std::string AUrl)
{
    THtmlBrowserPreloadHint hint;
    hint.Url = std::move(AUrl);
    hint.Kind = hbpkImage;
    return hint;
}

class PersistentImageWarmup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the application object is made, since Qt reads the variable then; the
        // offscreen platform needs no display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        EnsureOffscreenGuiApplication();
        // The image store and the log lines belong to the process, not to the fixture, and would
        // carry over from the test before.
        ResetImageStore();
        ConfigurePersistentImageCache(FFolder.File("cache"), 7);
        LogLines.clear();
        ComponentLogSink = &CollectLog;
        ComponentLogEnabledPredicate = &LogEnabled;
    }
    void TearDown() override
    {
        // What SetUp hooked into the process is taken out again, and the cache lets go of its
        // folder before FFolder is destroyed.
        ComponentLogSink = nullptr;
        ComponentLogEnabledPredicate = nullptr;
        ConfigurePersistentImageCache("", 1);
        ResetImageStore();
    }
    static bool Cached(const std::string& AUrl)
    {
        THtmlBitmap bitmap;
        return TryGetCachedImageBitmap(AUrl, bitmap);
    }
    static std::vector<std::string> WarmupLines()
    {
        std::vector<std::string> lines;
        // rfind with position 0 tests for a prefix, so lines about other things do not disturb the
        // comparison.
        for (const std::string& line : LogLines)
            if (line.rfind("persistent image scene warmup", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    Velmora::Infrastructure::Testing::TTempFolder FFolder;
};

TEST_F(PersistentImageWarmup, LoadsMissingImagesOnOneThreadEachAndCountsCachedOnes)
{
    const std::string a = "https://img.example/a.png";
    const std::string b = "https://img.example/b.png";
    const std::string c = "https://img.example/c.png";
    ASSERT_TRUE(StorePersistentImage(a, a, "image/png", PngBytes(40, 20)));
    ASSERT_TRUE(StorePersistentImage(b, b, "image/png", PngBytes(8, 8)));
    // Already in the bitmap cache, so c counts as ready without a thread and without a persistent
    // entry.
    THtmlBitmap present = THtmlBitmap::Create(5, 5);
    ASSERT_TRUE(AdmitImageBitmap(c, present, { 5, 5 }, false));

    THtmlBrowserPreloadHint style = ImageHint("https://img.example/s.css");
    style.Kind = hbpkStylesheet;
    // Six hints, three of them counted: the stylesheet, the cid: reference and the empty URL drop
    // out. a and b are missing from the bitmap cache and take a thread each, hence Threads 2 and
    // Distinct 3.
    const auto result = WarmPersistentHtmlImagesForScene(
        { ImageHint(a), ImageHint(b), ImageHint(c), style, ImageHint("cid:x"), ImageHint("") }, true);
    EXPECT_EQ(result.Threads, 2);
    EXPECT_EQ(result.Distinct, 3);
    EXPECT_EQ(result.Ready, 3);
    EXPECT_TRUE(Cached(a));
    EXPECT_TRUE(Cached(b));
    TSizeF size;
    ASSERT_TRUE(TryGetImageNaturalSize(a, size));
    EXPECT_EQ(size, (TSizeF { 40, 20 }));
    EXPECT_EQ(WarmupLines(), std::vector<std::string> { "persistent image scene warmup: 3/3 cached images ready" });
    // A pending mark left behind would make a later warm-up pass over that image, as the busy key
    // below shows.
    EXPECT_EQ(GetPendingImageLoadCount(), 0);
}

TEST_F(PersistentImageWarmup, NothingWithoutRemoteImagesAndNoLineWhenNothingIsReady)
{
    const std::string a = "https://img.example/a.png";
    ASSERT_TRUE(StorePersistentImage(a, a, "image/png", PngBytes(4, 4)));
    // The entry is in the persistent cache, so it is the false alone that keeps it from being
    // loaded.
    const auto result = WarmPersistentHtmlImagesForScene({ ImageHint(a) }, false);
    EXPECT_EQ(result.Threads, 0);
    EXPECT_FALSE(Cached(a));
    EXPECT_TRUE(LogLines.empty());

    const auto missing = WarmPersistentHtmlImagesForScene({ ImageHint("https://img.example/none.png") }, true);
    EXPECT_EQ(missing.Ready, 0);
    // Rules out the summary line only; with remote images allowed, other lines may be logged.
    EXPECT_TRUE(WarmupLines().empty());
}

TEST_F(PersistentImageWarmup, SameKeyTwiceIsOneLoad)
{
    const std::string a = "https://img.example/a.png";
    ASSERT_TRUE(StorePersistentImage(a, a, "image/png", PngBytes(4, 4)));
    ASSERT_EQ(NormalizeImageUrl(" " + a + "\n"), NormalizeImageUrl(a));
    const auto result = WarmPersistentHtmlImagesForScene({ ImageHint(a), ImageHint(" " + a + "\n") }, true);
    EXPECT_EQ(result.Distinct, 1);
    EXPECT_EQ(result.Threads, 1);
    EXPECT_EQ(result.Ready, 1);
}

TEST_F(PersistentImageWarmup, BrokenEntryIsRemovedAndPendingKeyIsLeftToItsLoader)
{
    const std::string broken = "https://img.example/broken.png";
    // Storing does not check that the bytes are an image, so these get in and fail when they are
    // decoded. The entry is then removed and no pending mark remains.
    ASSERT_TRUE(StorePersistentImage(broken, broken, "image/png", "not an image at all"));
    EXPECT_FALSE(TryWarmPersistentImage(broken));
    EXPECT_FALSE(HasPersistentImage(broken));
    EXPECT_EQ(GetPendingImageLoadCount(), 0);

    const std::string busy = "https://img.example/busy.png";
    ASSERT_TRUE(StorePersistentImage(busy, busy, "image/png", PngBytes(4, 4)));
    {
        // The block releases the lock before the warm-up runs, which looks at the same pending
        // marks.
        const TImageStoreLock lock;
        SetImagePending(lock, NormalizeImageUrl(busy), true);
    }
    const auto result = WarmPersistentHtmlImagesForScene({ ImageHint(busy) }, true);
    EXPECT_EQ(result.Ready, 0);
    EXPECT_FALSE(Cached(busy));
    EXPECT_EQ(GetPendingImageLoadCount(), 1); // still the loader's
}

TEST_F(PersistentImageWarmup, SvgByContentTypeIsRasterised)
{
    const std::string url = "https://img.example/logo";
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"12\">"
                            "<rect width=\"30\" height=\"12\" fill=\"red\"/></svg>";
    // The URL has no suffix to go by. The type still counts with spaces around it and capitals in
    // it.
    ASSERT_TRUE(StorePersistentImage(url, url, " Image/SVG+XML ", svg));
    EXPECT_TRUE(TryWarmPersistentImage(url));
    THtmlBitmap bitmap;
    ASSERT_TRUE(TryGetCachedImageBitmap(url, bitmap));
    EXPECT_EQ(bitmap.Width(), 30);
    EXPECT_EQ(bitmap.Height(), 12);
}

}
