// Laid-out paragraphs painted offscreen with the Qt back end and the pinned fonts,
// compared with the PNG images under golden/. The comparison forgives antialiasing:
// a pixel matches when a pixel of the other image within one pixel of it is within
// 48 of it on every channel (checked both ways), and up to 0.05 % of the pixels may
// miss (leaving out the strike line through two words misses 0.1 %).
//
// To regenerate the images after a deliberate change of painting or layout:
//   VELMORA_UPDATE_GOLDEN=1 build/bin/HtmlViewerTests --gtest_filter='GoldenImages*'
// and review the new PNGs before committing them. A failing run writes the image it
// painted next to the temporary folder it names.

#include "HtmlViewer/Text/EmojiAssets.h"
#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TokenDrawing.h"
#include "HtmlViewer/Text/Utf16Units.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace HtmlViewer;
using HtmlViewerTests::U8;

namespace {

class GoldenImages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UsePinnedFontConfiguration();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        EnsureOffscreenGuiApplication();
        SetTextBackend(CreateQtTextBackend());
        ResetFontFamilyAnswers();
        setenv(EmojiAssetsEnvironmentVariable, std::string(VELMORA_EMOJI_FIXTURES "/72x72").c_str(), 1);
        ResetEmojiAssets();
    }
    static void TearDownTestSuite()
    {
        SetTextBackend(nullptr);
        ResetFontFamilyAnswers();
        unsetenv(EmojiAssetsEnvironmentVariable);
        ResetEmojiAssets();
    }

    // Each run is its own text node, as the layout hands them over.
    static THtmlLayoutRun Run(std::string text, float size = 16, std::string family = "Arial")
    {
        static uint64_t node = 0;
        THtmlLayoutRun run;
        run.SourceNodeId = ++node * 8 + 4;
        run.SourceTextLength = Utf16Size(text);
        run.Text = std::move(text);
        run.FontSize = size;
        run.FontFamily = std::move(family);
        run.FontColor = 0xFF202020;
        return run;
    }

    static THtmlBitmap Paint(const std::vector<THtmlLayoutRun>& runs, float width,
        THtmlTextAlign align = mtaLeft)
    {
        THtmlCachedTextLayoutMetrics metrics;
        metrics.ViewportWidth = width;
        float height = 0;
        const std::vector<THtmlTextLayoutToken> tokens = LayoutTextParagraphs(&metrics, BuildParagraphsFromRuns(runs),
            { 8, 8, width - 8, 10000 }, 16, "Arial", 0xFF202020, align, 0, {}, height, 0);
        THtmlBitmap image = THtmlBitmap::CreateSurface(static_cast<int>(width), static_cast<int>(std::ceil(height)) + 16);
        image.Fill(0xFFFFFFFF);
        auto canvas = CreateBitmapCanvas(image);
        DrawTextLayoutTokens(nullptr, *canvas, tokens);
        return image;
    }

    static void ExpectMatchesGolden(const THtmlBitmap& actual, const std::string& name)
    {
        const std::string golden = std::string(VELMORA_TEST_DATA_DIR) + "/golden/" + name + ".png";
        if (std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr) {
            ASSERT_TRUE(actual.SavePng(golden)) << golden;
            return;
        }
        const THtmlBitmap expected = THtmlBitmap::LoadFile(golden);
        ASSERT_FALSE(expected.IsNull()) << "no golden image " << golden << " (see the top of this file)";
        const std::filesystem::path failed
            = std::filesystem::temp_directory_path() / ("velmora-golden-" + std::to_string(getpid()));
        const auto keep = [&] {
            std::filesystem::create_directories(failed);
            actual.SavePng((failed / (name + ".png")).string());
            return (failed / (name + ".png")).string();
        };
        ASSERT_EQ(actual.Width(), expected.Width()) << "painted: " << keep();
        ASSERT_EQ(actual.Height(), expected.Height()) << "painted: " << keep();
        const auto close = [](TAlphaColor a, TAlphaColor b) {
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 48)
                    return false;
            return true;
        };
        // Both ways, so a thin line that is missing (or extra) cannot hide in the
        // neighbourhood of the white around it.
        const auto near = [&](const THtmlBitmap& image, int x, int y, TAlphaColor pixel) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (close(pixel, image.Pixel(std::clamp(x + dx, 0, image.Width() - 1),
                                         std::clamp(y + dy, 0, image.Height() - 1))))
                        return true;
            return false;
        };
        int misses = 0;
        int inked = 0;
        for (int y = 0; y < actual.Height(); ++y)
            for (int x = 0; x < actual.Width(); ++x) {
                const TAlphaColor pixel = actual.Pixel(x, y);
                if (pixel != 0xFFFFFFFF)
                    ++inked;
                if (!near(expected, x, y, pixel) || !near(actual, x, y, expected.Pixel(x, y)))
                    ++misses;
            }
        EXPECT_GT(inked, 200) << "almost nothing was painted";
        EXPECT_LE(misses, actual.Width() * actual.Height() / 2000) << "painted: " << keep();
    }
};

}

TEST_F(GoldenImages, StyledParagraph)
{
    THtmlLayoutRun bold = Run("Bold words, ");
    bold.Bold = true;
    THtmlLayoutRun italic = Run("italic text, ");
    italic.Italic = true;
    italic.FontColor = 0xFF1A56C8;
    THtmlLayoutRun underline = Run("underlined ");
    underline.Underline = true;
    THtmlLayoutRun strike = Run("struck out");
    strike.StrikeThrough = true;
    strike.FontColor = 0xFFB00020;
    THtmlLayoutRun marked = Run(" and a highlighted phrase in Times New Roman.", 18, "Times New Roman");
    marked.BackgroundColor = 0xFFFFE680;
    const std::vector<THtmlLayoutRun> runs = { Run("The quick brown fox jumps over the lazy dog. "), bold, italic,
        underline, strike, marked };
    ExpectMatchesGolden(Paint(runs, 360), "styled-paragraph");
}

TEST_F(GoldenImages, RightToLeftAndMixedScripts)
{
    THtmlLayoutRun hebrew = Run(U8({ 0x5E9, 0x5DC, 0x5D5, 0x5DD, ' ', 0x5E2, 0x5D5, 0x5DC, 0x5DD, ' ' }) + "Velmora 2.0 "
        + U8({ 0x5D4, 0x5D5, 0x5D0, ' ', 0x5DB, 0x5D0, 0x5DF, '.' }));
    hebrew.TextDirection = mtdRtl;
    THtmlLayoutRun arabic = Run(U8({ 0x645, 0x631, 0x62D, 0x628, 0x627, ' ', 0x628, 0x627, 0x644, 0x639, 0x627, 0x644,
        0x645 }));
    arabic.TextDirection = mtdRtl;
    arabic.IsStructuralBreak = true;
    THtmlLayoutRun greek = Run(U8({ 0x39A, 0x3B1, 0x3BB, 0x3B7, 0x3BC, 0x3AD, 0x3C1, 0x3B1 }) + " and "
        + U8({ 0x41F, 0x440, 0x438, 0x432, 0x435, 0x442 }) + ", cafe\xCC\x81 na\xC3\xAFve.");
    ExpectMatchesGolden(Paint({ hebrew, Run("\n"), arabic, Run("\n"), greek }, 360, mtaAuto), "mixed-scripts");
}

TEST_F(GoldenImages, LetterSpacingEmojiAndTabLeader)
{
    THtmlLayoutRun spaced = Run("Spaced letters");
    spaced.LetterSpacing = 3;
    THtmlLayoutRun emoji = Run(" with emoji " + U8({ 0x1F600, ' ', 0x1F44D, ' ', 0x1F1E9, 0x1F1EA }) + "\n");
    emoji.PreserveLineBreaks = true;
    THtmlLayoutRun chapter = Run("Chapter");
    THtmlLayoutRun tab = Run("\t");
    tab.IsTabStop = true;
    tab.SetTabStop(280, hetaLeft, hetlDots);
    THtmlLayoutRun page = Run("12");
    ExpectMatchesGolden(Paint({ spaced, emoji, chapter, tab, page }, 360), "spacing-emoji-leader");
}
