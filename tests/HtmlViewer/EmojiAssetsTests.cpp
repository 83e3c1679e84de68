#include "WidgetTestApplication.h"
#include "HtmlViewer/Text/EmojiAssets.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/Qt/VelEmojiText.h"

#include "RecordingCanvas.h"
#include "TextTestSupport.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>
#include <unistd.h>

using namespace HtmlViewer;
using HtmlViewerTests::TRecordingCanvas;
using HtmlViewerTests::U8;

namespace {

const std::string Fixtures = VELMORA_EMOJI_FIXTURES;

// Each test names its own source; the source is resolved once per process, so it is
// reset around every test.
class EmojiAssets : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        unsetenv(EmojiAssetsEnvironmentVariable);
        ResetEmojiAssets();
        Folder = std::filesystem::temp_directory_path() / ("velmora-emoji-" + std::to_string(getpid()));
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override
    {
        unsetenv(EmojiAssetsEnvironmentVariable);
        ResetEmojiAssets();
        std::filesystem::remove_all(Folder);
    }
    static void UseSource(const std::string& path)
    {
        setenv(EmojiAssetsEnvironmentVariable, path.c_str(), 1);
        ResetEmojiAssets();
    }
    std::filesystem::path Folder;
};

}

TEST_F(EmojiAssets, FromAFolderNamedByTheEnvironment)
{
    UseSource("  " + Fixtures + "/72x72 \t"); // trimmed
    EXPECT_EQ(ResolveEmojiAssetRoot(), Fixtures + "/72x72");
    THtmlBitmap bitmap;
    std::string key;
    ASSERT_TRUE(TryGetEmojiBitmap(U8({ 0x1F600 }), bitmap, key));
    EXPECT_EQ(key, "1f600");
    EXPECT_EQ(bitmap.Width(), 72);
    EXPECT_EQ(bitmap.Height(), 72);
    // Drawn from Noto Color Emoji: the grinning face is yellow in its middle.
    const TAlphaColor middle = bitmap.Pixel(36, 20);
    EXPECT_GT((middle >> 16) & 0xFF, 200u);
    EXPECT_GT((middle >> 8) & 0xFF, 150u);
    TRecordingCanvas canvas;
    EXPECT_TRUE(DrawEmojiAsset(&canvas, U8({ 0x1F600 }), { 0, 0, 16, 16 }, 1));
    ASSERT_EQ(canvas.Of("bitmap").size(), 1u);
    EXPECT_EQ(canvas.Of("bitmap")[0].Rect, (TRectF { 0, 0, 16, 16 }));
    // Not an emoji, no image, no canvas or an empty rectangle: nothing.
    EXPECT_FALSE(TryGetEmojiBitmap("a", bitmap, key));
    EXPECT_TRUE(bitmap.IsNull());
    EXPECT_EQ(key, "");
    EXPECT_FALSE(DrawEmojiAsset(&canvas, U8({ 0x1F680 }), { 0, 0, 16, 16 }, 1));
    EXPECT_FALSE(DrawEmojiAsset(nullptr, U8({ 0x1F600 }), { 0, 0, 16, 16 }, 1));
    EXPECT_FALSE(DrawEmojiAsset(&canvas, U8({ 0x1F600 }), { 0, 0, 0, 16 }, 1));
}

TEST_F(EmojiAssets, FallsBackToTheBareKey)
{
    // 263a-fe0f.png is absent: U+263A U+FE0F draws 263a.png.
    UseSource(Fixtures + "/72x72");
    THtmlBitmap bitmap;
    std::string key;
    ASSERT_TRUE(TryGetEmojiBitmap(U8({ 0x263A, 0xFE0F }), bitmap, key));
    EXPECT_EQ(key, "263a");
    // A flag is found under its two regional indicators.
    ASSERT_TRUE(TryGetEmojiBitmap(U8({ 0x1F1E9, 0x1F1EA }), bitmap, key));
    EXPECT_EQ(key, "1f1e9-1f1ea");
    // A skin tone falls back to the plain thumb.
    ASSERT_TRUE(TryGetEmojiBitmap(U8({ 0x1F44D, 0x1F3FD }), bitmap, key));
    EXPECT_EQ(key, "1f44d");
}

TEST_F(EmojiAssets, FromAZipWithEntriesInASubFolder)
{
    UseSource(Fixtures + "/velmora-emojis.zip");
    // 72x72/1F600.PNG is indexed as 1f600; the text entry is not an image.
    EXPECT_TRUE(EmojiAssetExists("1f600"));
    EXPECT_TRUE(EmojiAssetExists("1F600"));
    EXPECT_FALSE(EmojiAssetExists("readme"));
    EXPECT_FALSE(EmojiAssetExists("1f680"));
    THtmlBitmap bitmap;
    std::string key;
    ASSERT_TRUE(TryGetEmojiBitmap(U8({ 0x1F600 }), bitmap, key));
    EXPECT_EQ(bitmap.Width(), 72);
    // The same pixels as the folder's copy.
    const THtmlBitmap fromFolder = THtmlBitmap::LoadFile(Fixtures + "/72x72/1f600.png");
    EXPECT_EQ(bitmap.Pixel(36, 20), fromFolder.Pixel(36, 20));
    // Closing the archive empties the index.
    CloseEmojiAssetArchive();
    EXPECT_FALSE(EmojiAssetExists("1f600"));
}

TEST_F(EmojiAssets, ADamagedArchiveDisablesEmojiImages)
{
    const std::filesystem::path broken = Folder / "velmora-emojis.zip";
    std::ofstream(broken) << "PK\x03\x04 this is not a zip archive";
    UseSource(broken.string());
    EXPECT_FALSE(EmojiAssetExists("1f600"));
    THtmlBitmap bitmap;
    std::string key;
    EXPECT_FALSE(TryGetEmojiBitmap(U8({ 0x1F600 }), bitmap, key));
    // The emoji is drawn as text instead.
    TRecordingCanvas canvas;
    THtmlEmojiCaption caption;
    caption.Text = U8({ 'a', 0x1F600 });
    ASSERT_TRUE(PaintEmojiCaption(canvas, { 0, 0, 100, 20 }, caption));
    EXPECT_EQ(canvas.Of("text").size(), 2u);
    EXPECT_TRUE(canvas.Of("bitmap").empty());
}

TEST_F(EmojiAssets, AMissingOverrideFallsThroughAndTheCurrentFolderIsNeverSearched)
{
    // An image set in the current folder, as the old development layout had it.
    std::filesystem::create_directories(Folder / "Images" / "Emojis" / "72x72");
    std::filesystem::copy_file(Fixtures + "/72x72/1f600.png", Folder / "Images" / "Emojis" / "72x72" / "1f600.png");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(Folder);
    UseSource((Folder / "no-such-folder").string());
    // The test program's folder holds no Assets: nothing is found.
    const std::string root = ResolveEmojiAssetRoot();
    THtmlBitmap bitmap;
    std::string key;
    const bool found = TryGetEmojiBitmap(U8({ 0x1F600 }), bitmap, key);
    std::filesystem::current_path(previous);
    EXPECT_EQ(root, "");
    EXPECT_FALSE(found);
}

TEST_F(EmojiAssets, TheRootIsResolvedOncePerProcess)
{
    UseSource(Fixtures + "/72x72");
    EXPECT_TRUE(EmojiAssetExists("1f600"));
    // A later change of the variable is not seen until the assets are reset.
    setenv(EmojiAssetsEnvironmentVariable, (Folder / "elsewhere").c_str(), 1);
    EXPECT_TRUE(EmojiAssetExists("1f600"));
    ResetEmojiAssets();
    EXPECT_FALSE(EmojiAssetExists("1f600"));
}

TEST_F(EmojiAssets, LookupsFromManyThreadsShareOneCache)
{
    UseSource(Fixtures + "/velmora-emojis.zip");
    std::atomic<int> found { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&found, t] {
            const char32_t emoji[] = { 0x1F600, 0x263A, 0x1F44D, 0x1F680 };
            for (int i = 0; i < 200; ++i) {
                THtmlBitmap bitmap;
                std::string key;
                if (TryGetEmojiBitmap(U8({ emoji[(t + i) % 4] }), bitmap, key) && bitmap.Width() == 72)
                    ++found;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Three of the four have images; the rocket is missing (and stays missing).
    EXPECT_EQ(found.load(), 8 * 150);
}

TEST_F(EmojiAssets, CaptionPainting)
{
    UseSource(Fixtures + "/72x72");
    TRecordingCanvas canvas;
    THtmlEmojiCaption caption;
    caption.FontSize = 20;
    // No emoji, or word wrap on: the plain label paints.
    caption.Text = "plain";
    EXPECT_FALSE(PaintEmojiCaption(canvas, { 0, 0, 100, 20 }, caption));
    caption.Text = U8({ 0x1F600 });
    caption.WordWrap = true;
    EXPECT_FALSE(PaintEmojiCaption(canvas, { 0, 0, 100, 20 }, caption));
    EXPECT_TRUE(canvas.Calls.empty());
    caption.WordWrap = false;
    // Four emoji of 20 px in a 30 px control: drawing stops at the right edge.
    caption.Text = U8({ 0x1F600, 0x1F600, 0x1F600, 0x1F600 });
    ASSERT_TRUE(PaintEmojiCaption(canvas, { 0, 0, 30, 20 }, caption));
    EXPECT_EQ(canvas.Of("bitmap").size(), 2u);
    EXPECT_EQ(canvas.Of("clip")[0].Rect, (TRectF { 0, 0, 30, 20 }));
    EXPECT_EQ(canvas.Depth, 0);
    // Centred, wider than the control: starts at 0, never left of it.
    canvas.Calls.clear();
    caption.HorizontalAlign = hctaCenter;
    ASSERT_TRUE(PaintEmojiCaption(canvas, { 0, 0, 30, 20 }, caption));
    EXPECT_EQ(canvas.Of("bitmap")[0].Rect.Left, 0);
    // Centred and narrower: text "ab" (canvas width 10) then the emoji, 30 px in 100.
    canvas.Calls.clear();
    caption.Text = U8({ 'a', 'b', 0x1F600 });
    ASSERT_TRUE(PaintEmojiCaption(canvas, { 0, 0, 100, 40 }, caption));
    EXPECT_EQ(canvas.Of("text")[0].Rect, (TRectF { 35, 0, 45, 40 }));
    // The emoji square sits centred vertically: (40 - 20) / 2.
    EXPECT_EQ(canvas.Of("bitmap")[0].Rect, (TRectF { 45, 10, 65, 30 }));
}

TEST_F(EmojiAssets, TheLabelDrawsEmojiAsImages)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        GTEST_SKIP() << "another test of this process started Qt without widgets";
    UseSource(Fixtures + "/72x72");
    TVelEmojiText label(QString::fromStdString(U8({ 0x1F600 })));
    QFont font = label.font();
    font.setPixelSize(24);
    label.setFont(font);
    label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label.resize(60, 30);
    QImage image(60, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image);
    // The 24 px square at (0, 3): its middle is the emoji's yellow, not text black.
    const QColor middle = image.pixelColor(12, 10);
    EXPECT_GT(middle.red(), 200);
    EXPECT_GT(middle.green(), 150);
    EXPECT_LT(middle.blue(), 120);
}
