// The viewer's image store and decoders: keys and dependency levels, natural-size
// revisions and snapshots, the bitmap cache limits with least-recently-used eviction,
// the downscale, the failure back-off, fixtures of every format (written here with Qt,
// a GIF encoder of our own and img2webp), decode bombs, data: URLs, the local-file
// policy, remote images through the resource loader against python's http.server with
// the persistent image cache, and bitmaps that stay valid after eviction.

#include <gtest/gtest.h>

#include "HtmlViewer/Images/ImageDecoding.h"
#include "HtmlViewer/Images/ImageSizing.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Images/QtImageReading.h"
#include "HtmlViewer/Layout/LayoutCell.h"
#include "HtmlViewer/Resources/PersistentImageCache.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "GzipStored.h"
#include "TestPeers.h"
#include "TextTestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <zlib.h>

using namespace HtmlViewer;
using namespace Velmora::Infrastructure::Testing;

namespace {

// Saves the image into a memory buffer with Qt's writer for the named format; the quality of -1
// leaves the choice to Qt. A format Qt cannot write fails the test under that format's name but
// does not stop it, so the caller goes on with whatever bytes were written.
std::string Encode(const QImage& AImage, const char* AFormat, int AQuality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(AImage.save(&buffer, AFormat, AQuality)) << AFormat;
    return bytes.toStdString();
}

// Paints a white image whose top left quarter is red and whose bottom right quarter is blue. Tests
// read single pixels back from it: in the 30 x 30 pattern the point (2, 2) lies in the red
// quarter, which spans 0 to 14. The blue quarter takes the remainder of the division, so odd sizes
// are covered to the edge.
QImage Pattern(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, AWidth / 2, AHeight / 2), Qt::red);
    painter.fillRect(QRect(AWidth / 2, AHeight / 2, AWidth - AWidth / 2, AHeight - AHeight / 2), Qt::blue);
    return image;
}

// Appends one PNG chunk: the length of the data, the four-letter type, the data and a CRC, with
// both numbers written high byte first. AType must hold at least four characters, since exactly
// four are copied from it.
void AppendChunk(std::string& APng, const char* AType, const std::string& AData)
{
    const uint32_t length = static_cast<uint32_t>(AData.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        APng.push_back(static_cast<char>((length >> shift) & 0xFF));
    // The CRC covers the type and the data but not the length, so the two are joined first and the
    // checksum is taken over the joined bytes.
    const std::string body = std::string(AType, 4) + AData;
    APng += body;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        APng.push_back(static_cast<char>((crc >> shift) & 0xFF));
}

// A PNG whose header declares AWidth x AHeight and whose data is a few bytes.
std::string PngBomb(uint32_t AWidth, uint32_t AHeight)
{
    // The length is passed here and for the header bytes below because a string built from a plain
    // literal ends at its first zero byte.
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    for (uint32_t value : { AWidth, AHeight })
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<char>((value >> shift) & 0xFF));
    header += std::string("\x08\x06\x00\x00\x00", 5);
    AppendChunk(png, "IHDR", header);
    const std::string raw(64, '\0');
    // compressBound gives the worst case for 64 bytes, and compress then overwrites size with the
    // bytes it really used. Without the resize the chunk would carry unused zero bytes after the
    // stream.
    uLongf size = compressBound(raw.size());
    std::string compressed(size, '\0');
    compress(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    compressed.resize(size);
    // Each chunk has a correct length and CRC, so a reader gets as far as the declared dimensions
    // instead of stopping at a damaged chunk.
    AppendChunk(png, "IDAT", compressed);
    AppendChunk(png, "IEND", "");
    return png;
}

// GIF stores its 16-bit numbers low byte first, the reverse of the PNG chunks above: 8000 is
// 0x1F40 and is written as 40 1F.
void PutShort(std::string& AOut, uint16_t AValue)
{
    AOut.push_back(static_cast<char>(AValue & 0xFF));
    AOut.push_back(static_cast<char>(AValue >> 8));
}

// A GIF89a of 4-colour frames (palette: transparent black, red, green, blue) written
// without compression: a clear code before every two pixels keeps the codes 3 bits wide.
std::string Gif(int AWidth, int AHeight, const std::vector<std::vector<uint8_t>>& AFrames, int ADelayCs,
    int AScreenWidth = 0, int AScreenHeight = 0)
{
    std::string out = "GIF89a";
    // A screen size of 0 means the size of the frame. A caller that passes a larger screen gets
    // small frames on a big canvas, which is how the canvas tests keep their input tiny.
    PutShort(out, static_cast<uint16_t>(AScreenWidth ? AScreenWidth : AWidth));
    PutShort(out, static_cast<uint16_t>(AScreenHeight ? AScreenHeight : AHeight));
    out += std::string("\xF1\x00\x00", 3); // global table of 4 colours
    out += std::string("\x00\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF", 12);
    out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const auto& frame : AFrames) {
        // The string lengths given in these calls matter: the blocks contain zero bytes, and a
        // literal without its length would be cut at the first one.
        out += std::string("\x21\xF9\x04\x09", 4); // restore to background, transparent index
        PutShort(out, static_cast<uint16_t>(ADelayCs));
        out += std::string("\x00\x00", 2);
        out.push_back('\x2C');
        PutShort(out, 0);
        PutShort(out, 0);
        PutShort(out, static_cast<uint16_t>(AWidth));
        PutShort(out, static_cast<uint16_t>(AHeight));
        out.push_back('\x00');
        out.push_back('\x02'); // minimum code size
        std::string data;
        uint32_t bits = 0;
        int count = 0;
        // Packs 3-bit codes from the low end of the accumulator and moves out whole bytes. The
        // codes 4, 1, 1 give 4 + 8 + 64 = 76, so 0x4C is written and one zero bit waits for the
        // next code. At most 7 bits wait between calls, so the accumulator cannot overflow.
        const auto put = [&](uint32_t ACode) {
            bits |= ACode << count;
            count += 3;
            while (count >= 8) {
                data.push_back(static_cast<char>(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        // With a minimum code size of 2 the pixels are the codes 0 to 3, 4 clears the table and 5
        // ends the data. A decoder's first new entry after a clear is 6, made at the second pixel,
        // so the table never fills up to 8, where codes would become 4 bits wide. Pixel values
        // above 3 would be read as control codes or spill into the neighbouring code, and a frame
        // needs AWidth x AHeight of them.
        for (size_t i = 0; i < frame.size(); ++i) {
            if (i % 2 == 0)
                put(4);
            put(frame[i]);
        }
        put(5);
        // The last code rarely ends on a byte boundary. A frame of one pixel of index 1 is 4, 1,
        // 5, nine bits: 0x4C goes out in the loop and the ninth bit leaves here as 0x01.
        if (count > 0)
            data.push_back(static_cast<char>(bits & 0xFF));
        // Image data travels in blocks of at most 255 bytes, each behind its length byte, and the
        // zero length written after the loop ends the frame. A 4 x 4 frame takes 16 pixels, 8
        // clears and an end code, 75 bits or 10 bytes, and so fits one block.
        for (size_t i = 0; i < data.size(); i += 255) {
            const size_t length = std::min<size_t>(255, data.size() - i);
            out.push_back(static_cast<char>(length));
            out += data.substr(i, length);
        }
        out.push_back('\x00');
    }
    // The trailer is written even when AFrames is empty. That gives a file with a header and no
    // image, which the shape scanner has to reject.
    out.push_back('\x3B');
    return out;
}

// Writes each byte that is not a letter or digit as a percent sign and two hex digits, so 0x89
// becomes %89. The loop variable is unsigned because a negative char would be an invalid argument
// for isalnum and a negative index into the digits.
std::string PercentEncode(const std::string& ABytes)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : ABytes) {
        if (std::isalnum(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// The store, its clock and its allowed folders are shared by the whole process, so the fixture
// sets them to a known state before each test and clears them after it. Time stands still unless a
// test adds to Now, which makes the back-off limits exact to the millisecond.
class ImageStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Qt allows one application object per process. Another suite in the same program may have
        // created it already, and then it is used as it is.
        if (QCoreApplication::instance() == nullptr) {
            UsePinnedFontConfiguration();
            EnsureOffscreenGuiApplication();
        }
    }
    void SetUp() override
    {
        ResetImageStore();
        SetImageStoreClock(&Clock);
        Now = 1000;
    }
    void TearDown() override
    {
        // This runs after a failed ASSERT too, so a test that returns early does not leave its
        // clock or its allowed folders to the next one.
        SetImageStoreClock(nullptr);
        SetAllowedLocalImageFolders({});
        ResetImageStore();
    }
    // The store takes a plain function pointer, which cannot carry a fixture object; for that
    // reason both the function and the time it returns are static.
    static int64_t Clock() { return Now; }
    static inline int64_t Now = 0;

    // Fills the bitmap with one opaque colour that the eviction test reads back to see that the
    // pixels survived. Being static, it can be called from the thread lambda there, which captures
    // nothing.
    static THtmlBitmap Bitmap(int AWidth, int AHeight)
    {
        THtmlBitmap bitmap = THtmlBitmap::Create(AWidth, AHeight);
        bitmap.Fill(0xFF102030);
        return bitmap;
    }
};

TEST_F(ImageStoreTest, ImageKeys)
{
    // Blanks go first, then the quotes around the URL, and an address that starts with two slashes
    // gets https.
    EXPECT_EQ(NormalizeImageUrl("  '//cdn.example.com/a.png'  "), "https://cdn.example.com/a.png");
    // The run of slashes and backslashes after the scheme shrinks to two slashes. The scheme keeps
    // its capitals and the backslash inside the path stays.
    EXPECT_EQ(NormalizeImageUrl("HTTPS:///\\\\host/x\\y.png"), "HTTPS://host/x\\y.png");
    EXPECT_EQ(NormalizeImageUrl("http:/\\/host/a"), "http:///host/a"); // a slash after a backslash stays
    // Line breaks inside a data URL are dropped, as mail folds long lines, so folded and unfolded
    // forms share one key.
    EXPECT_EQ(NormalizeImageUrl(" \"data:image/png;base64,AA\r\n==\" "), "data:image/png;base64,AA==");
    EXPECT_EQ(NormalizeImageUrl("cid:Part1"), "cid:Part1");
    EXPECT_TRUE(IsRemoteUrl(" //x"));
    EXPECT_FALSE(IsRemoteUrl("data:image/png,"));
    // The comparison ignores case over the whole address, path included, while the normalised keys
    // above keep the case they were given.
    EXPECT_TRUE(SameImageUrl("HTTP://a/B.png", "http://a/b.png"));
}

// Level 0 means the markup does not use the image, 1 that it does but its natural size does not
// decide the layout, and 2 that the natural size does. A percentage width needs a height beside it
// to stay at 1. With several uses the highest level wins: in the fifth case the first image gives
// 2 and the second 1, so the answer is 2. Backgrounds count as 1.
TEST_F(ImageStoreTest, DependencyLevels)
{
    const std::string url = "https://a/x.png";
    struct TCase {
        const char* Html;
        THtmlImageDependency Level;
    } cases[] = {
        { "<p>none</p>", 0 },
        { "<img src='https://a/x.png' width=10 height=10>", 1 },
        // The style's width decides over the attribute.
        { "<img src='https://a/x.png' style='width:auto' width=10 height=10>", 2 },
        { "<img src='https://a/x.png' width='50%' height=20>", 1 },
        { "<img src='https://a/x.png' width='50%'><img src='https://a/x.png' width=1 height=1>", 2 },
        { "<img src='https://a/y.png'><div style=\"background:url('https://a/x.png')\"></div>", 1 },
        { "<td background=\"https://a/x.png\">", 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetHtmlImageDependency(c.Html, url), c.Level) << c.Html;
    // A cell is judged by the markup nested in it. An image without dimensions gives 2, but a cell
    // that hides its overflow lowers this to 1, the same step the clamp makes when called directly
    // at the end.
    THtmlLayoutCell cell;
    cell.NestedHtml = "<img src='https://a/x.png'>";
    EXPECT_EQ(GetLayoutCellImageDependency(cell, url), 2);
    cell.OverflowHidden = true;
    EXPECT_EQ(GetLayoutCellImageDependency(cell, url), 1);
    EXPECT_EQ(ClampImageDependencyForClip(2, true), 1);
}

TEST_F(ImageStoreTest, NaturalSizeRevisionsAndSnapshots)
{
    {
        // The store functions that take the lock as an argument are called while it is held. The
        // block ends it before the look-ups below, which are called without one.
        TImageStoreLock lock;
        // The result tells whether the stored size changed. A difference of 0.005 does not count
        // and one of 0.02 does, so rounding noise does not cause a new revision. Three of these
        // five calls change something, and an empty key is refused.
        EXPECT_TRUE(StoreImageNaturalSize(lock, "https://a/1.png", { 100, 50 }));
        EXPECT_FALSE(StoreImageNaturalSize(lock, "https://a/1.png", { 100.005f, 50 }));
        EXPECT_TRUE(StoreImageNaturalSize(lock, "https://a/1.png", { 100.02f, 50 }));
        EXPECT_TRUE(StoreImageNaturalSize(lock, "local.png", { 10, 10 }));
        EXPECT_FALSE(StoreImageNaturalSize(lock, "", { 10, 10 }));
    }
    TSizeF size;
    ASSERT_TRUE(TryGetImageNaturalSize(" https://a/1.png", size));
    EXPECT_FLOAT_EQ(size.Width, 100.02f);
    // The hints hold local.png twice and one address with no known size. With the flag on, the
    // snapshot has two entries: the duplicate counts once and the unknown address is left out.
    const std::vector<THtmlBrowserPreloadHint> hints { { "https://a/1.png", hbpkImage, "", "" }, { "local.png", hbpkImage, "", "" },
        { "local.png", hbpkImage, "", "" }, { "https://a/unknown.png", hbpkImage, "", "" } };
    int64_t generation = 0;
    auto snapshot = SnapshotImageNaturalSizes(hints, false, generation);
    EXPECT_EQ(snapshot->size(), 1u);
    // The value 3 matches the three changes made above. It holds only because the reset in SetUp
    // also restarts the revision count, whatever earlier tests stored.
    EXPECT_EQ(generation, 3);
    snapshot = SnapshotImageNaturalSizes(hints, true, generation);
    EXPECT_EQ(snapshot->size(), 2u);
    EXPECT_EQ(generation, 3);
    snapshot = SnapshotImageNaturalSizes({ { "https://a/unknown.png", hbpkImage, "", "" } }, true, generation);
    // When no hinted image has a known size the generation is 0, not the store's current revision.
    EXPECT_EQ(generation, 0);
    // A build with a snapshot sees only the snapshot.
    TSceneBuildContextScope scope;
    // The snapshot in force is the last one taken, for the unknown address only. The size of the
    // first image is still in the store, yet the look-up must not fall back to it while a build
    // has a snapshot.
    scope.Context().NaturalSizeSnapshot = snapshot;
    EXPECT_FALSE(TryGetImageNaturalSize("https://a/1.png", size));
}

TEST_F(ImageStoreTest, LeastRecentlyUsedEvictionAndTheByteBound)
{
    // Fills the cache exactly to its limit, so that the next admission evicts one bitmap. Key 0 is
    // the oldest until it is looked up; after that key 1 is.
    for (int i = 0; i < MaxCachedImageBitmaps; ++i)
        ASSERT_TRUE(AdmitImageBitmap("https://a/" + std::to_string(i), Bitmap(2, 2), { 2, 2 }, false));
    THtmlBitmap looked;
    ASSERT_TRUE(TryGetCachedImageBitmap("https://a/0", looked)); // 0 becomes the most recent
    ASSERT_TRUE(AdmitImageBitmap("https://a/new", Bitmap(2, 2), { 2, 2 }, false));
    EXPECT_EQ(GetCachedImageBitmapCount(), MaxCachedImageBitmaps);
    THtmlBitmap bitmap;
    EXPECT_TRUE(TryGetCachedImageBitmap("https://a/0", bitmap));
    EXPECT_FALSE(TryGetCachedImageBitmap("https://a/1", bitmap));
    // The natural size outlives the bitmap.
    TSizeF size;
    // Layout can therefore still reserve the right space for an image whose pixels have to be
    // loaded again.
    EXPECT_TRUE(TryGetImageNaturalSize("https://a/1", size));

    ResetImageStore();
    // 2048 x 2048 x 4 = 16 MiB each: the thirteenth passes 192 MiB and evicts the first.
    for (int i = 0; i < 13; ++i)
        AdmitImageBitmap("https://big/" + std::to_string(i), Bitmap(2048, 2048), { 2048, 2048 }, false);
    // Twelve bitmaps of 16 MiB are exactly 192 MiB and all stay, so a total equal to the limit is
    // allowed and only one beyond it evicts.
    EXPECT_EQ(GetCachedImageBitmapCount(), 12);
    EXPECT_FALSE(TryGetCachedImageBitmap("https://big/0", bitmap));
}

TEST_F(ImageStoreTest, EvictedBitmapStaysValidForItsHolder)
{
    THtmlBitmap held;
    ASSERT_TRUE(AdmitImageBitmap("https://a/held", Bitmap(64, 64), { 64, 64 }, false));
    ASSERT_TRUE(TryGetCachedImageBitmap("https://a/held", held));
    // More bitmaps are admitted than the cache can hold, so the held one is pushed out however the
    // count stood before. The eviction runs on another thread, and the join comes before the
    // checks so that the result does not depend on timing.
    std::thread evictor([] {
        for (int i = 0; i < MaxCachedImageBitmaps + 8; ++i)
            AdmitImageBitmap("https://a/e" + std::to_string(i), Bitmap(4, 4), { 4, 4 }, false);
    });
    evictor.join();
    THtmlBitmap gone;
    EXPECT_FALSE(TryGetCachedImageBitmap("https://a/held", gone));
    // The pixels the painter holds are still there.
    EXPECT_EQ(held.Width(), 64);
    // Reads the last pixel, at the far end of the buffer. A handle taken from the cache has to
    // keep the pixels alive by itself, since a painter may still draw from it when the cache lets
    // go.
    EXPECT_EQ(held.Pixel(63, 63), 0xFF102030u);
}

TEST_F(ImageStoreTest, DownscaleKeepsTheNaturalSize)
{
    QImage wide(6000, 3000, QImage::Format_ARGB32);
    wide.fill(Qt::green);
    const THtmlDecodedImage image = DecodeImageFromBytes(Encode(wide, "PNG"));
    ASSERT_FALSE(image.Bitmap.IsNull());
    // The longer side is brought to 2048 and the other follows by the same factor: 3000 x 2048 /
    // 6000 = 1024.
    EXPECT_EQ(image.Bitmap.Width(), 2048);
    EXPECT_EQ(image.Bitmap.Height(), 1024);
    ASSERT_TRUE(AdmitImageBitmap("https://a/wide", image.Bitmap, image.NaturalSize, false));
    THtmlBitmap cached;
    ASSERT_TRUE(TryGetCachedImageBitmap("https://a/wide", cached));
    TSizeF natural;
    // The natural size is asked for with the bitmap alone, without its key, so the cached bitmap
    // must lead back to the size given when it was admitted.
    ASSERT_TRUE(TryGetBitmapNaturalSize(cached, natural));
    EXPECT_EQ(natural, (TSizeF { 6000, 3000 }));
    float width = 0;
    float height = 0;
    ComputeRenderedImageSizeForBitmap(cached, 0, 0, 600, true, width, height);
    // Limited to a content width of 600, the natural 6000 x 3000 shrinks to a tenth, 600 x 300.
    EXPECT_FLOAT_EQ(width, 600);
    EXPECT_FLOAT_EQ(height, 300);
}

TEST_F(ImageStoreTest, FailureBackoffEndsAfter15Seconds)
{
    TImageStoreLock lock;
    SetImageFailureBackoff(lock, "https://a/bad");
    // The clock moves only here. After 14999 ms the address is still held back and at exactly
    // 15000 ms it is free, so the end of the period is not part of it.
    Now += 14999;
    EXPECT_TRUE(IsImageInFailureBackoff(lock, "https://a/bad"));
    Now += 1;
    EXPECT_FALSE(IsImageInFailureBackoff(lock, "https://a/bad"));
    // Asking again after the period has ended gives the same answer; the first question does not
    // start a new period.
    EXPECT_FALSE(IsImageInFailureBackoff(lock, "https://a/bad"));
}

TEST_F(ImageStoreTest, FormatsDecodeToTheirSizes)
{
    const QImage pattern = Pattern(40, 20);
    // Some of these formats lose detail, so the test compares sizes and leaves the pixels alone.
    // Writing them needs Qt's plugins for TIFF and WebP, and a missing one is reported by Encode.
    for (const char* format : { "PNG", "JPEG", "TIFF", "BMP", "WEBP" }) {
        const THtmlDecodedImage image = DecodeImageFromBytes(Encode(pattern, format, 95));
        ASSERT_FALSE(image.Bitmap.IsNull()) << format;
        EXPECT_EQ(image.Bitmap.Width(), 40) << format;
        EXPECT_EQ(image.NaturalSize, (TSizeF { 40, 20 })) << format;
    }
    const THtmlDecodedImage big = DecodeImageFromBytes(Encode(Pattern(4096, 1024), "PNG"));
    EXPECT_EQ(big.NaturalSize, (TSizeF { 4096, 1024 }));
    // 4096 x 1024 is halved to 2048 x 512, while the natural size keeps the numbers of the file.
    EXPECT_EQ(big.Bitmap.Width(), 2048);
    EXPECT_EQ(big.Bitmap.Height(), 512);
    // Formats outside the mail set are not decoded (here: the XPM text format).
    EXPECT_TRUE(DecodeImageFromBytes(Encode(pattern, "XPM")).Bitmap.IsNull());
}

TEST_F(ImageStoreTest, GifWithBlankFirstFrameShowsAMeaningfulPoster)
{
    // Index 0 is the transparent palette entry, so this frame shows nothing.
    const std::vector<uint8_t> blank(16, 0);
    // A uniform frame is not meaningful either: the frames are two-coloured.
    std::vector<uint8_t> red(16, 1);
    std::vector<uint8_t> blue(16, 3);
    // The upper two rows of the 4 x 4 frame stay red and the lower two become blue; the next frame
    // is blue above green. The two frames thus differ at (1, 1), the point checked at the end.
    std::fill(red.begin() + 8, red.end(), 3);
    std::fill(blue.begin() + 8, blue.end(), 2);
    // Four frames of 0.125 s: blank, red/blue, blue/green twice; samples at 0.125, 0.25,
    // 0.375 and 0.499.
    const std::string gif = Gif(4, 4, { blank, red, blue, blue }, 12);
    ASSERT_TRUE(IsGifData(gif));
    // Qt's plain load stops at the first frame. Copying its pixels into the viewer's own bitmap
    // type lets the test confirm that this frame alone would not do as a poster.
    const THtmlBitmap first = [&] {
        QImage image;
        image.loadFromData(QByteArray(gif.data(), static_cast<qsizetype>(gif.size())));
        THtmlBitmap bitmap = THtmlBitmap::Create(image.width(), image.height());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                bitmap.SetPixel(x, y, image.pixel(x, y));
        return bitmap;
    }();
    EXPECT_FALSE(BitmapHasMeaningfulContent(first));
    const THtmlBitmap poster = DecodeBitmapFromBytes(gif);
    ASSERT_FALSE(poster.IsNull());
    EXPECT_TRUE(BitmapHasMeaningfulContent(poster));
    EXPECT_EQ(poster.Pixel(1, 1), 0xFF0000FFu); // the last meaningful sample is blue
}

TEST_F(ImageStoreTest, GifCanvasAboveThePixelLimitIsRefusedWhateverItsFramesDeclare)
{
    // 1 x 1 frames on an 8000 x 8000 logical screen: the decoder composites on the screen,
    // 64 megapixels, although the header's first frame says 1 x 1.
    const std::vector<uint8_t> red(1, 1);
    const std::string gif = Gif(1, 1, { red, red }, 10, 8000, 8000);
    EXPECT_TRUE(DecodeImageFromBytes(gif).Bitmap.IsNull());
    // The scan reports the logical screen, not the 1 x 1 frame, because the screen is what the
    // decoder has to allocate. Any size check on a GIF must use these two numbers.
    const TGifShape shape = ScanGifShape(gif);
    ASSERT_TRUE(shape.Valid);
    EXPECT_EQ(shape.CanvasWidth, 8000);
    EXPECT_EQ(shape.CanvasHeight, 8000);
    // Within the limit the same shape decodes, at its canvas size reduced to fit.
    EXPECT_FALSE(DecodeImageFromBytes(Gif(1, 1, { red, red }, 10, 3000, 3000)).Bitmap.IsNull());
}

TEST_F(ImageStoreTest, GifPosterSearchStaysWithinItsFrameBudget)
{
    // A blank first frame, then a red pixel in the corner, on a 4000 x 4000 screen: the
    // samples reach frame 10, eleven composited canvases of 16 megapixels, more than the
    // budget, so no poster is searched (the first frame stays).
    const std::vector<uint8_t> blank(1, 0);
    const std::vector<uint8_t> red(1, 1);
    // All twelve frames share one red pixel except the first. The poster can only come from a
    // later frame, so the search has to composite several canvases to find it.
    std::vector<std::vector<uint8_t>> frames(12, red);
    frames[0] = blank;
    const std::string big = Gif(1, 1, frames, 10, 4000, 4000);
    // The whole file stays under 1000 bytes, so the size of the input gives no hint of the work:
    // eleven canvases of 16 million pixels make 176 million.
    EXPECT_LT(big.size(), 1000u);
    EXPECT_TRUE(DecodeGifPosterFrame(big).IsNull());
    // Giving up the search is not a failed decode. The image is still shown, with its blank first
    // frame.
    const THtmlDecodedImage image = DecodeImageFromBytes(big);
    ASSERT_FALSE(image.Bitmap.IsNull());
    EXPECT_FALSE(BitmapHasMeaningfulContent(image.Bitmap));
    // The same frames on a 400 x 400 screen fit the budget and give the red poster.
    const THtmlBitmap poster = DecodeGifPosterFrame(Gif(1, 1, frames, 10, 400, 400));
    // On this screen eleven canvases come to 1.76 million pixels, a hundredth of the case above,
    // and the search runs.
    ASSERT_FALSE(poster.IsNull());
    EXPECT_EQ(poster.Pixel(0, 0), 0xFFFF0000u);
}

TEST_F(ImageStoreTest, GifShapeReadsTheDelaysTheDecoderReports)
{
    // Delays under 2/100 s count as 1/10 s; the decoder reports the same.
    const std::vector<uint8_t> pixels(4, 1);
    // The header counts hundredths of a second and the reader answers in milliseconds: 0 and 1
    // both give 100, 2 gives 20, 12 gives 120 and 65535, the largest 16-bit value, gives 655350.
    for (const int delay : { 0, 1, 2, 12, 65535 }) {
        const std::string gif = Gif(2, 2, { pixels, pixels }, delay);
        const TGifShape shape = ScanGifShape(gif);
        ASSERT_EQ(shape.FrameDelays.size(), 2u) << delay;
        QByteArray bytes(gif.data(), static_cast<qsizetype>(gif.size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        for (size_t i = 0; i < 2; ++i) {
            QImage frame;
            // The frame must be read before its delay is asked for, because the reader's answer
            // belongs to the frame it read last.
            ASSERT_TRUE(reader.read(&frame));
            EXPECT_EQ(shape.FrameDelays[i], reader.nextImageDelay()) << delay;
        }
    }
    // A bare signature has no screen to read, and a file with a screen but no frames has nothing
    // to show; both count as invalid.
    EXPECT_FALSE(ScanGifShape("GIF89a").Valid);
    EXPECT_FALSE(ScanGifShape(Gif(2, 2, {}, 10)).Valid);
}

TEST_F(ImageStoreTest, AnimatedWebpDecodesItsFirstFrame)
{
    // The tool is optional on a test machine, so its absence skips the test instead of failing it.
    if (!ProgramExists("/usr/bin/img2webp"))
        GTEST_SKIP() << "img2webp (package webp) is not installed";
    TTempFolder folder;
    WriteFile(folder.File("a.png"), Encode(Pattern(30, 30), "PNG"));
    QImage second(30, 30, QImage::Format_ARGB32);
    second.fill(Qt::black);
    WriteFile(folder.File("b.png"), Encode(second, "PNG"));
    ASSERT_EQ(RunProgram({ "/usr/bin/img2webp", "-loop", "0", "-d", "100", folder.File("a.png"), folder.File("b.png"), "-o",
                  folder.File("anim.webp") }),
        0);
    const THtmlDecodedImage image = DecodeImageFromBytes(ReadFile(folder.File("anim.webp")));
    ASSERT_FALSE(image.Bitmap.IsNull());
    EXPECT_EQ(image.NaturalSize, (TSizeF { 30, 30 }));
    // The second frame is entirely black, so red at this point can only come from the first. The
    // mask leaves the alpha byte out of the comparison.
    EXPECT_EQ(image.Bitmap.Pixel(2, 2) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(ImageStoreTest, DecodeBombsFailFast)
{
    // 7000 x 7000 declared in a header of a few hundred bytes: refused before decoding.
    EXPECT_TRUE(DecodeImageFromBytes(PngBomb(7000, 7000)).Bitmap.IsNull());
    // 60000 x 60000 is 3.6 billion, beyond a signed 32-bit number. A pixel count computed in int
    // would overflow before it could be compared with a limit.
    EXPECT_TRUE(DecodeImageFromBytes(PngBomb(60000, 60000)).Bitmap.IsNull());
    const std::vector<uint8_t> pixels(4, 1);
    // 65535 is the largest side a GIF can declare, and its square, about 4.29 billion, does not
    // fit a signed 32-bit number either.
    EXPECT_TRUE(DecodeImageFromBytes(Gif(2, 2, { pixels }, 10, 65535, 65535)).Bitmap.IsNull());
    // A JPEG whose frame header claims 30000 x 30000 is decoded scaled, never at full size.
    std::string jpeg = Encode(Pattern(16, 16), "JPEG", 90);
    // Finds the frame header of a baseline JPEG. After the two marker bytes come two of length and
    // one of precision, so the height is at offsets 5 and 6 and the width at 7 and 8, high byte
    // first; 30000 is 0x7530 and becomes 75 30. The compressed data still belongs to 16 x 16
    // pixels.
    const size_t sof = jpeg.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    jpeg[sof + 5] = static_cast<char>(30000 >> 8);
    jpeg[sof + 6] = static_cast<char>(30000 & 0xFF);
    jpeg[sof + 7] = static_cast<char>(30000 >> 8);
    jpeg[sof + 8] = static_cast<char>(30000 & 0xFF);
    const THtmlDecodedImage scaled = DecodeImageFromBytes(jpeg);
    // The decoder may also give up, as the data ends far too early for the claimed size. Either
    // outcome passes, as long as no bitmap beyond 2048 a side is made.
    if (!scaled.Bitmap.IsNull()) {
        EXPECT_LE(scaled.Bitmap.Width(), 2048);
        EXPECT_LE(scaled.Bitmap.Height(), 2048);
    }
    // Encoded input above 32 MiB is not looked at.
    EXPECT_TRUE(DecodeImageFromBytes(std::string(MaxEncodedImageBytes + 1, 'x')).Bitmap.IsNull());
}

TEST_F(ImageStoreTest, SvgRasterisesWithOneScaleFactor)
{
    const THtmlDecodedImage wide
        = RasterizeSvgImage("<svg xmlns='http://www.w3.org/2000/svg' width='4000' height='500'><rect width='4000' "
                            "height='500' fill='red'/></svg>");
    ASSERT_FALSE(wide.Bitmap.IsNull());
    // 4000 x 500 exceeds the limit only in width, but both sides are multiplied by 2048 / 4000 =
    // 0.512. Limiting each side by itself would leave the height at 500 and distort the drawing.
    EXPECT_EQ(wide.Bitmap.Width(), 2048);
    EXPECT_EQ(wide.Bitmap.Height(), 256);
    EXPECT_EQ(wide.NaturalSize, (TSizeF { 4000, 500 }));
    const THtmlDecodedImage unsized
        = RasterizeSvgImage("<svg xmlns='http://www.w3.org/2000/svg'><circle cx='50' cy='50' r='40'/></svg>");
    // Without width, height or viewBox a drawing gets 300 x 150, the default CSS gives to replaced
    // elements.
    EXPECT_EQ(unsized.NaturalSize, (TSizeF { 300, 150 }));
    EXPECT_EQ(unsized.Bitmap.Width(), 300);
    const THtmlDecodedImage boxed
        = RasterizeSvgImage("<svg xmlns='http://www.w3.org/2000/svg' width='100' viewBox='0 0 50 25'></svg>");
    // The missing height comes from the shape of the viewBox: 100 x 25 / 50 = 50.
    EXPECT_EQ(boxed.NaturalSize, (TSizeF { 100, 50 }));
    EXPECT_TRUE(RasterizeSvgImage("<html>no svg</html>").Bitmap.IsNull());
}

TEST_F(ImageStoreTest, SvgDoesNotReadLocalFiles)
{
    TTempFolder folder;
    QImage red(10, 10, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The file exists and is solid red, so if the renderer followed the reference the middle of
    // the drawing would be opaque.
    WriteFile(folder.File("secret.png"), Encode(red, "PNG"));
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                            "width='10' height='10'><image width='10' height='10' xlink:href='"
        + folder.File("secret.png") + "'/></svg>";
    const THtmlDecodedImage image = RasterizeSvgImage(svg);
    ASSERT_FALSE(image.Bitmap.IsNull());
    // The drawing itself succeeds and only the picture is left out; a fully transparent pixel
    // shows that nothing of the file reached it.
    EXPECT_EQ(qAlpha(image.Bitmap.Pixel(5, 5)), 0);
}

TEST_F(ImageStoreTest, SvgKeepsReferencesWithinTheDocument)
{
    const std::string head = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                             "width='20' height='10'>";
    // A symbol drawn through <use>, and a gradient whose stops come from another.
    const std::string svg = head
        + "<defs><rect id='icon' width='10' height='10' fill='#ff0000'/>"
          "<linearGradient id='stops'><stop offset='0' stop-color='#0000ff'/><stop offset='1' stop-color='#0000ff'/>"
          "</linearGradient><linearGradient id='blue' xlink:href='#stops'/></defs>"
          "<use href='#icon'/><rect x='10' width='10' height='10' fill='url(#blue)'/></svg>";
    const THtmlDecodedImage image = RasterizeSvgImage(svg);
    ASSERT_FALSE(image.Bitmap.IsNull());
    // The left half shows the symbol and the right half the gradient. Both stops have the same
    // blue, so the colour is exact wherever in the gradient the pixel lies.
    EXPECT_EQ(image.Bitmap.Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(image.Bitmap.Pixel(15, 5), 0xFF0000FFu);
}

TEST_F(ImageStoreTest, SvgUseCannotMultiplyWhatIsDrawn)
{
    // Eight levels of ten <use> each would draw the rectangle 10^8 times: a <use> whose
    // target holds a <use> is dropped, one whose target holds none draws.
    std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='10'><defs>"
                      "<rect id='l0' width='10' height='10' fill='#00ff00'/>";
    // Level 1 sets its ten squares side by side, 10 apart, so if it were drawn it would cover the
    // whole width. The higher levels add no offset.
    for (int level = 1; level <= 8; ++level) {
        svg += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i)
            svg += "<use href='#l" + std::to_string(level - 1) + "' x='" + std::to_string(i * (level == 1 ? 10 : 0)) + "'/>";
        svg += "</g>";
    }
    svg += "</defs><use href='#l8'/><use href='#l1'/><use href='#l0' x='90'/></svg>";
    const THtmlDecodedImage image = RasterizeSvgImage(svg);
    ASSERT_FALSE(image.Bitmap.IsNull());
    // Both l8 and l1 hold <use> elements and are dropped, and either would have coloured this
    // point. Only the plain square l0, placed at x = 90, is drawn, and the next check finds it at
    // 95.
    EXPECT_EQ(qAlpha(image.Bitmap.Pixel(5, 5)), 0);
    EXPECT_EQ(image.Bitmap.Pixel(95, 5), 0xFF00FF00u);
    // An image element still takes inline data only, whatever the reference.
    const std::string local = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><defs><rect id='r' "
                              "width='10' height='10' fill='red'/></defs><image width='10' height='10' href='#r'/></svg>";
    const THtmlDecodedImage blank = RasterizeSvgImage(local);
    ASSERT_FALSE(blank.Bitmap.IsNull());
    EXPECT_EQ(qAlpha(blank.Bitmap.Pixel(5, 5)), 0);
}

// Qt's XML reader checks an element's attributes against each other and prefixes against
// the namespaces in scope one by one, and its renderer walks up the groups around each
// drawn element: an SVG with more of them than drawings have is refused; many groups one
// after the other, each declaring its namespaces, are drawn.
TEST_F(ImageStoreTest, SvgOfTooManyAttributesOrNamespacesIsRefused)
{
    // Repeats a piece of markup and puts the running number in place of the first # in it.
    // Attribute and prefix names must differ within one element, or the XML would be refused as
    // malformed and not for its size. A unit without # is repeated unchanged.
    auto many = [](const std::string& AUnit, int ACount) {
        std::string out;
        for (int i = 0; i < ACount; ++i) {
            std::string unit = AUnit;
            if (const size_t at = unit.find('#'); at != std::string::npos)
                unit.replace(at, 1, std::to_string(i));
            out += unit;
        }
        return out;
    };
    // The tag is left open so that a case can add attributes to it. It already declares two
    // namespaces, the default one and xlink, and they count towards the limit.
    const std::string root = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='10' height='10'";
    const std::string square = "<rect width='10' height='10' fill='#00ff00'/>";
    struct TCase {
        std::string Svg;
        bool Drawn;
    };
    // At most 64 namespaces may be in scope: 2 + 62 passes and 2 + 63 does not, whether on the
    // root, on one element or spread over nested ones. Closed groups give theirs back, so 300 in a
    // row never hold more than 4. With width, height and fill, 250 extra attributes make 253 and
    // pass. Of nested groups 255 pass and 256 do not, also when their closing tags do not match.
    const TCase cases[] = {
        { root + many(" xmlns:n#='urn:n'", 62) + ">" + square + "</svg>", true },
        { root + many(" xmlns:n#='urn:n'", 63) + ">" + square + "</svg>", false },
        { root + "><g" + many(" xmlns:n#='urn:n'", 63) + "/>" + square + "</svg>", false },
        // Nested declarations add up while their elements are open ...
        { root + ">" + many("<g xmlns:n#='urn:n'>", 63) + square + many("</g>", 63) + "</svg>", false },
        // ... and end with them.
        { root + ">" + many("<g xmlns='http://www.w3.org/2000/svg' xmlns:n#='urn:n'></g>", 300) + square + "</svg>", true },
        { root + "><rect" + many(" data-a#='1'", 250) + " width='10' height='10' fill='#00ff00'/></svg>", true },
        { root + "><rect" + many(" data-a#='1'", 257) + " width='10' height='10' fill='#00ff00'/></svg>", false },
        // The renderer looks a drawn element's style up through every group around it.
        { root + ">" + many("<g>", 255) + square + many("</g>", 255) + "</svg>", true },
        { root + ">" + many("<g>", 256) + square + many("</g>", 256) + "</svg>", false },
        { root + ">" + many("<g>", 256) + square + many("</h>", 256) + "</svg>", false },
    };
    for (const TCase& test : cases) {
        const THtmlDecodedImage image = RasterizeSvgImage(test.Svg);
        // An accepted drawing must show the green square, so a bitmap that came out blank counts
        // as not drawn. The message is cut to 300 characters because some cases run to thousands.
        EXPECT_EQ(!image.Bitmap.IsNull() && image.Bitmap.Pixel(5, 5) == 0xFF00FF00u, test.Drawn) << test.Svg.substr(0, 300);
    }
}

// Qt's image reader takes an SVG to Qt's SVG plugin by its content or its file's name:
// the readers of outside files ask first, and read an SVG only where the mail images
// would draw it unchanged, a compressed one never.
TEST_F(ImageStoreTest, QtImageReadersReadAnSvgOnlyWithinTheMailImagesBounds)
{
    // 257 attributes on one element, the count that the drawing test above also expects to be
    // refused.
    std::string attributes;
    for (int i = 0; i < 257; ++i)
        attributes += " data-a" + std::to_string(i) + "='1'";
    const std::string root = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='10' height='10'>";
    const std::string square = "<rect width='10' height='10' fill='#00ff00'/>";
    struct TCase {
        const char* Name;
        std::string Bytes;
        bool Read;
    };
    const TCase cases[] = {
        { "png", Encode(Pattern(12, 6), "PNG"), true },
        { "svg", root + square + "</svg>", true },
        { "svg with a file image", root + square + "<image xlink:href='file:///etc/hostname' width='1' height='1'/></svg>", false },
        { "svg beyond the attribute bound", root + "<rect" + attributes + "/></svg>", false },
        { "compressed svg", GzipStored(root + square + "</svg>"), false },
    };
    // The process id in the name keeps test runs at the same time from writing over each other's
    // file.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("velmora-reader-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const TCase& test : cases) {
        // The buffer only points to this array and the reader to the buffer, so both have to live
        // as long as the reader does.
        QByteArray bytes(test.Bytes.data(), static_cast<qsizetype>(test.Bytes.size()));
        QBuffer buffer(&bytes);
        QImageReader fromBytes(&buffer);
        EXPECT_EQ(ImageReaderMayRead(fromBytes), test.Read) << test.Name;
        // A photo file keeps the name it was stored under, whatever it holds.
        const std::filesystem::path file = folder / "photo.jpg";
        {
            // The inner block closes the stream before the reader opens the file; otherwise bytes
            // could still wait in the stream's buffer. Each case replaces the file of the one
            // before.
            std::ofstream out(file, std::ios::binary);
            out << test.Bytes;
        }
        QImageReader fromFile(QString::fromStdString(file.string()));
        EXPECT_EQ(ImageReaderMayRead(fromFile), test.Read) << test.Name << " as a file";
        if (test.Read) {
            // Reads through the same reader that was just examined, so the check must leave it
            // able to deliver the image from its start.
            EXPECT_FALSE(fromFile.read().isNull()) << test.Name;
        }
    }
    std::filesystem::remove_all(folder);
}

TEST_F(ImageStoreTest, DataUrls)
{
    const std::string png = Encode(Pattern(12, 6), "PNG");
    std::string base64 = "data:image/png;base64,";
    const std::string encoded = QByteArray(png.data(), static_cast<qsizetype>(png.size())).toBase64().toStdString();
    // Breaks the text every 20 characters with a line end and a blank, as folded mail does. The
    // decoder has to skip these characters, which are not part of the base64 alphabet.
    for (size_t i = 0; i < encoded.size(); i += 20)
        base64 += encoded.substr(i, 20) + "\r\n ";
    TSizeF natural;
    // Starts as true so that the false expected below must have been written by the call.
    bool durable = true;
    THtmlBitmap bitmap = LoadImageBitmapFromUrl(base64, natural, durable);
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_EQ(natural, (TSizeF { 12, 6 }));
    EXPECT_FALSE(durable);
    // Percent escapes are bytes: a binary PNG written with escapes decodes unchanged.
    bitmap = LoadImageBitmapFromUrl("data:image/png," + PercentEncode(png), natural, durable);
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_EQ(natural, (TSizeF { 12, 6 }));
    bitmap = LoadImageBitmapFromUrl(
        "data:image/svg+xml," + PercentEncode("<svg xmlns='http://www.w3.org/2000/svg'><text>\xC3\xA9</text></svg>"), natural,
        durable);
    ASSERT_FALSE(bitmap.IsNull());
    // The accented letter reaches the parser as its two UTF-8 bytes, each from its own escape. The
    // drawing gives no size and gets the default one.
    EXPECT_EQ(natural, (TSizeF { 300, 150 }));
    // A data URL without a comma has no data part, and %zz is not a valid escape; both give a null
    // bitmap.
    EXPECT_TRUE(LoadImageBitmapFromUrl("data:image/png;base64", natural, durable).IsNull());
    EXPECT_TRUE(LoadImageBitmapFromUrl("data:image/png,%zz", natural, durable).IsNull());
}

TEST_F(ImageStoreTest, LocalFilesOnlyUnderTheProgramsFolders)
{
    TTempFolder allowed;
    TTempFolder elsewhere;
    const std::string png = Encode(Pattern(8, 8), "PNG");
    WriteFile(allowed.File("a.png"), png);
    WriteFile(elsewhere.File("b.png"), png);
    // Opening a FIFO for reading normally waits until somebody writes to it. Nobody does here, so
    // a loader that opened it without checking would hang the test.
    ASSERT_EQ(mkfifo(allowed.File("fifo.png").c_str(), 0600), 0);
    SetAllowedLocalImageFolders({ allowed.Path() });
    TSizeF natural;
    bool durable = false;
    EXPECT_FALSE(LoadImageBitmapFromUrl("file://" + allowed.File("a.png"), natural, durable).IsNull());
    // A bare path follows the same rule as a file address, both inside the allowed folder and
    // outside it.
    EXPECT_FALSE(LoadImageBitmapFromUrl(allowed.File("a.png"), natural, durable).IsNull());
    EXPECT_TRUE(LoadImageBitmapFromUrl("file://" + elsewhere.File("b.png"), natural, durable).IsNull());
    EXPECT_TRUE(LoadImageBitmapFromUrl(elsewhere.File("b.png"), natural, durable).IsNull());
    // This path begins with the allowed folder and then climbs out of it into the other one.
    // Comparing the start of the text would let it through, so the path has to be resolved before
    // it is compared.
    EXPECT_TRUE(LoadImageBitmapFromUrl(allowed.File("../") + std::filesystem::path(elsewhere.Path()).filename().string()
                        + "/b.png",
        natural, durable)
                    .IsNull());
    EXPECT_TRUE(LoadImageBitmapFromUrl("/etc/passwd", natural, durable).IsNull());
    // A FIFO is not a regular file: refused without blocking.
    EXPECT_TRUE(LoadImageBitmapFromUrl(allowed.File("fifo.png"), natural, durable).IsNull());
}

TEST_F(ImageStoreTest, RemoteImagesThroughTheLoaderAndThePersistentCache)
{
    TTempFolder folder;
    const std::string root = folder.File("www");
    std::filesystem::create_directories(root);
    const std::string png = Encode(Pattern(24, 12), "PNG");
    WriteFile(root + "/a.png", png);
    WriteFile(root + "/plain.txt", png); // served as text/plain
    // The cache is set up before the first load, so the image fetched from the server is kept for
    // the load after the server has gone.
    ConfigurePersistentImageCache(folder.File("persistent"), 7);
    const uint16_t port = FreeLoopbackPort();
    auto server = std::make_unique<TPeerProcess>(std::vector<std::string> { "/usr/bin/python3", "-m", "http.server",
                                                     std::to_string(port), "--bind", "127.0.0.1", "--directory", root },
        folder.File("server.log"));
    // The server needs a moment to start listening. Loading before that would fail for reasons
    // unrelated to the images.
    ASSERT_TRUE(server->WaitForPort(port));
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    TSizeF natural;
    bool durable = false;
    // The bytes decide, not the declared type: a PNG served as plain text is still shown.
    THtmlBitmap bitmap = LoadImageBitmapFromUrl(base + "/plain.txt", natural, durable);
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_EQ(natural, (TSizeF { 24, 12 }));
    bitmap = LoadImageBitmapFromUrl(base + "/a.png", natural, durable);
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_TRUE(durable);
    EXPECT_TRUE(LoadImageBitmapFromUrl(base + "/missing.png", natural, durable).IsNull());
    // With the server gone the persistent cache answers.
    server.reset();
    // Cleared again so that the value checked below comes from this load and not from the earlier
    // one.
    durable = false;
    bitmap = LoadImageBitmapFromUrl(base + "/a.png", natural, durable);
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_TRUE(durable);
    EXPECT_EQ(natural, (TSizeF { 24, 12 }));
    // TearDown does not touch this setting, so the test takes the cache off its folder before the
    // folder's own object goes out of scope.
    ConfigurePersistentImageCache("", 7);
}

TEST_F(ImageStoreTest, SceneKeysAndTheDocumentSceneCache)
{
    ClearSceneCaches();
    const std::string html = "<p>x</p>";
    // The width enters the key rounded to whole pixels: 600.2 and 599.8 are both 600, while 601 is
    // a different scene. Small changes in width therefore reuse the stored one.
    EXPECT_EQ(BuildSceneCacheKey(html, 600.2f, false, 0, false), BuildSceneCacheKey(html, 599.8f, false, 0, false));
    EXPECT_NE(BuildSceneCacheKey(html, 600.2f, false, 0, false), BuildSceneCacheKey(html, 601.0f, false, 0, false));
    const std::string allowed = BuildSceneCacheKey(html, 600, true, 0, false);
    const std::string refused = BuildSceneCacheKey(html, 600, false, 0, false);
    // The two keys differ only in the third argument, which shows first in the character at index
    // 37. A change to the parts of the key before it moves that position and breaks this check.
    EXPECT_EQ(allowed.substr(0, 37), refused.substr(0, 37));
    EXPECT_NE(allowed[37], refused[37]);
    EXPECT_NE(refused.find("|img=0|"), std::string::npos);
    // Markup without images does not depend on image sizes, so its generation stays 0 whatever the
    // store holds.
    EXPECT_EQ(GetNestedImageGeneration("<p>text only</p>", nullptr), 0);
    // One entry more than the 32 that are kept, so k0 drops out. Looking up k1 then makes it
    // recent, and the next store removes k2 in its place.
    for (int i = 0; i < 33; ++i)
        StoreDocumentScene("k" + std::to_string(i), std::make_shared<THtmlSceneCacheEntry>());
    EXPECT_EQ(DocumentSceneCacheCount(), 32u);
    EXPECT_FALSE(HasDocumentScene("k0"));
    EXPECT_TRUE(LookupDocumentScene("k1"));
    StoreDocumentScene("k33", std::make_shared<THtmlSceneCacheEntry>());
    EXPECT_TRUE(HasDocumentScene("k1"));
    EXPECT_FALSE(HasDocumentScene("k2"));
    // The first store wins.
    auto first = std::make_shared<THtmlSceneCacheEntry>();
    first->Height = 1;
    auto second = std::make_shared<THtmlSceneCacheEntry>();
    second->Height = 2;
    EXPECT_TRUE(StoreDocumentScene("same", first));
    EXPECT_FALSE(StoreDocumentScene("same", second));
    EXPECT_FLOAT_EQ(LookupDocumentScene("same")->Height, 1);

    // 1025 requests against a limit of 1024 push out r0. Unlike a stored scene, a request that is
    // mapped again takes the new value and counts as the newest, so r1025 pushes out r2 and not
    // r1.
    for (int i = 0; i < 1025; ++i)
        MapNestedSceneRequestKey("r" + std::to_string(i), "s");
    std::string scene;
    EXPECT_FALSE(TryGetNestedSceneRequest("r0", scene));
    MapNestedSceneRequestKey("r1", "other");
    MapNestedSceneRequestKey("r1025", "s");
    ASSERT_TRUE(TryGetNestedSceneRequest("r1", scene));
    EXPECT_EQ(scene, "other");
    EXPECT_FALSE(TryGetNestedSceneRequest("r2", scene));

    // Builds of the same key are counted, so the key stays active until it has been left as often
    // as it was entered. Leaving a key that was never entered has no effect.
    EnterNestedBuild("a");
    EnterNestedBuild("a");
    LeaveNestedBuild("a");
    EXPECT_TRUE(IsNestedBuildActive("a"));
    LeaveNestedBuild("a");
    EXPECT_FALSE(IsNestedBuildActive("a"));
    LeaveNestedBuild("absent");

    ClearSceneCaches();
    EXPECT_EQ(DocumentSceneCacheCount(), 0u);
    EXPECT_FALSE(TryGetNestedSceneRequest("r1", scene));
}

// Room reserved for AItems paint items: the entry claims their bytes without the test
// touching them.
static std::shared_ptr<THtmlSceneCacheEntry> SceneEntryOfItems(size_t AItems, float AHeight = 0)
{
    auto entry = std::make_shared<THtmlSceneCacheEntry>();
    // Reserving leaves the list empty, so the cache has to charge an entry for the capacity of its
    // list. Counting only the items present would make these entries almost free.
    entry->Items.reserve(AItems);
    entry->Height = AHeight;
    return entry;
}

TEST_F(ImageStoreTest, TheDocumentSceneCacheKeepsItsBytesWithinTheBudget)
{
    ClearSceneCaches();
    // Three entries that fill the budget between them, each with its own record besides
    // its items (whatever the size of an item, which the budget does not divide).
    const size_t third = (MaxDocumentSceneCacheBytes / 3 - sizeof(THtmlSceneCacheEntry)) / sizeof(THtmlPaintItem);
    // The item count is rounded down, so each entry takes at most a third of the budget and the
    // three fit together. The check that more than half is in use shows that the reserved room was
    // counted.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(StoreDocumentScene("t" + std::to_string(i), SceneEntryOfItems(third)));
    EXPECT_EQ(DocumentSceneCacheCount(), 3u);
    EXPECT_LE(DocumentSceneCacheBytes(), MaxDocumentSceneCacheBytes);
    EXPECT_GT(DocumentSceneCacheBytes(), MaxDocumentSceneCacheBytes / 2);
    // A fourth evicts the least recently used.
    EXPECT_TRUE(LookupDocumentScene("t0"));
    // The look-up of t0 just before leaves t1 as the oldest, and removing that one entry makes
    // enough room.
    EXPECT_TRUE(StoreDocumentScene("t3", SceneEntryOfItems(third)));
    EXPECT_TRUE(HasDocumentScene("t0"));
    EXPECT_FALSE(HasDocumentScene("t1"));
    EXPECT_EQ(DocumentSceneCacheCount(), 3u);
    EXPECT_LE(DocumentSceneCacheBytes(), MaxDocumentSceneCacheBytes);

    // An entry past the budget waits apart, displaces none, and the first look-up takes it.
    const size_t kept = DocumentSceneCacheBytes();
    // One item more than the budget could hold, so the entry is too large even in an empty cache.
    const size_t past = MaxDocumentSceneCacheBytes / sizeof(THtmlPaintItem) + 1;
    EXPECT_TRUE(StoreDocumentScene("large", SceneEntryOfItems(past, 1)));
    // The first store wins here as well; the height of 1 read back below shows that the second
    // entry did not replace it.
    EXPECT_FALSE(StoreDocumentScene("large", SceneEntryOfItems(past, 2)));
    EXPECT_TRUE(HasDocumentScene("t0") && HasDocumentScene("t2") && HasDocumentScene("t3"));
    EXPECT_GT(DocumentSceneCacheBytes(), MaxDocumentSceneCacheBytes);
    THtmlSharedSceneEntry taken = LookupDocumentScene("large");
    ASSERT_TRUE(taken);
    EXPECT_FLOAT_EQ(taken->Height, 1);
    // The look-up hands over the cache's own reference, leaving the caller as the only owner. The
    // memory is freed as soon as the caller drops it, and a second look-up finds nothing.
    EXPECT_EQ(taken.use_count(), 1);
    EXPECT_FALSE(HasDocumentScene("large"));
    EXPECT_FALSE(LookupDocumentScene("large"));
    // The waiting entry counted in the total while it was held, so taking it brings the total back
    // to its earlier value.
    EXPECT_EQ(DocumentSceneCacheBytes(), kept);
    // Only the latest such entry waits.
    EXPECT_TRUE(StoreDocumentScene("large-a", SceneEntryOfItems(past)));
    EXPECT_TRUE(StoreDocumentScene("large-b", SceneEntryOfItems(past)));
    EXPECT_FALSE(HasDocumentScene("large-a"));
    EXPECT_TRUE(HasDocumentScene("large-b"));
    ClearSceneCaches();
    EXPECT_EQ(DocumentSceneCacheBytes(), 0u);
    EXPECT_FALSE(HasDocumentScene("large-b"));
}

TEST_F(ImageStoreTest, MeasureCacheKeepsTheFirstValueAndForgetsInOrder)
{
    // SetUp does not clear this cache, so the test empties it before filling it and again at the
    // end.
    ClearMeasureCache();
    StoreMeasureCacheValue("a", 1);
    StoreMeasureCacheValue("a", 2);
    float value = 0;
    ASSERT_TRUE(TryGetMeasureCacheValue("a", value));
    EXPECT_FLOAT_EQ(value, 1);
    // Together with "a" this makes one value more than the limit, and "a" is dropped although it
    // was read just before. A read does not renew a value: the order of storing alone decides.
    for (size_t i = 1; i <= MaxMeasureCacheValues; ++i)
        StoreMeasureCacheValue("k" + std::to_string(i), 0);
    EXPECT_FALSE(TryGetMeasureCacheValue("a", value));
    EXPECT_TRUE(TryGetMeasureCacheValue("k1", value));
    // Rectangles that share only an edge, here at x = 10, count as overlapping; a gap of half a
    // pixel separates them.
    EXPECT_TRUE(RectsOverlap({ 0, 0, 10, 10 }, { 10, 0, 20, 10 }));
    EXPECT_FALSE(RectsOverlap({ 0, 0, 10, 10 }, { 10.5f, 0, 20, 10 }));
    ClearMeasureCache();
}

}
