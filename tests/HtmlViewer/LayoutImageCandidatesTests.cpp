// Image candidate selection: srcset scoring, sizes, picture sources, lazy-loading
// attributes and URL cleaning; and the choice reaching image blocks and runs.

#include <gtest/gtest.h>

#include <clocale>

#include "HtmlViewer/Layout/ImageCandidates.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;

namespace {

// Feeds tables of small inputs to the srcset chooser, the sizes resolver, the URL cleaner and the
// attribute reader, and compares each answer with a literal. A wanted width of 0 means that none
// is known. With width descriptors the expected choice is the narrowest candidate that reaches the
// wanted width, or the widest if none does; with densities it is the one closest to 1x. The last
// test lays out a whole fragment and checks that the chosen URL arrives in the image block.
TEST(LayoutImageCandidates, SrcsetScoring)
{
    struct TCase {
        const char* Srcset;
        float Wanted;
        const char* Expected;
    } cases[] = {
        { "a.png 300w, b.png 600w, c.png 900w", 500, "b.png" },
        { "a.png 300w, b.png 600w, c.png 900w", 1000, "c.png" },
        { "a.png 300w, b.png 600w, c.png 900w", 0, "a.png" },
        { "c.png 900w, b.png 600w", 600, "b.png" },
        { "a.png 1x, b.png 2x", 0, "a.png" },
        { "b.png 2x, c.png 3x", 0, "b.png" },
        { "a.png, b.png 1x", 0, "a.png" },
        { "b.png 1.5x, c.png 0.4x", 0, "b.png" },
        { "b.png 1.7x, c.png 0.4x", 0, "c.png" },
        { "  \"q.png\"  2x ,'r.png' 1x", 0, "r.png" },
        // A data URL is cut at its comma like any other list; its first half has no
        // descriptor and wins.
        { "data:image/png;base64,AAAA 1x, d.png 2x", 0, "data:image/png;base64" },
        { "a.png 100q, b.png 2x", 0, "a.png" },
        { " , ,", 100, "" },
        { "", 100, "" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(ChooseSrcsetCandidate(test.Srcset, test.Wanted), test.Expected) << test.Srcset << " @" << test.Wanted;
}

TEST(LayoutImageCandidates, SizesAndCleaning)
{
    struct TCase {
        // The width comes from the last entry of the list and conditions are not evaluated: at 600
        // the first case gives 50vw = 300, although its max-width condition would hold. A trailing
        // comma leaves an empty last entry and gives 0.
        const char* Sizes;
        // A viewport below 320 counts as 320, which is why 100vw of 200 gives 320.
        float Viewport;
        // 0 stands for no usable width, so a length that really is zero comes back as 1. For 30em
        // the bare number is taken, giving 30.
        float Expected;
    } cases[] = {
        { "(max-width: 600px) 100vw, 50vw", 600, 300 },
        { "100vw", 600, 600 },
        { "100vw", 200, 320 },
        { "480px", 600, 480 },
        { "30em", 600, 30 },
        { "calc(100vw - 20px)", 600, 0 },
        { "(min-width: 1px) 50%", 1000, 500 },
        { "", 600, 0 },
        { "100vw,", 600, 0 },
        { "0px", 600, 1 },
        { "12 em", 600, 0 },
    };
    for (const auto& test : cases)
        EXPECT_EQ(ResolveSizesWidth(test.Sizes, test.Viewport), test.Expected) << test.Sizes;
    // Line breaks are removed even inside the URL, and the surrounding blanks and quotes go as
    // well.
    EXPECT_EQ(CleanImageCandidateUrl(" \"a\r\nb.png\" "), "ab.png");
    // Quotes come off only as a matching pair: a lone quote and a pair of different quotes both
    // stay.
    EXPECT_EQ(CleanImageCandidateUrl("'"), "'");
    EXPECT_EQ(CleanImageCandidateUrl("\"a.png'"), "\"a.png'");
    // The number is returned as text and must start at the first character, so "x1" gives an empty
    // string.
    EXPECT_EQ(ReadLeadingNumber("1.5x"), "1.5");
    EXPECT_EQ(ReadLeadingNumber("x1"), "");
}

TEST(LayoutImageCandidates, DensityIgnoresTheLocale)
{
    // A comma-decimal locale must not turn 1.5x into 1 or 15.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    // Two spellings of the locale name are tried. If neither is installed, the test still runs,
    // under the locale already set.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        std::setlocale(LC_NUMERIC, "de_DE");
    // If parsing stopped at the full stop, 1.5 would read as 1 and 0.6 as 0; a.png would then have
    // distance 0 and win.
    std::string choice = ChooseSrcsetCandidate("a.png 1.5x, b.png 0.6x", 0);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(choice, "b.png") << "|1.5 - 1| = 0.5 > |0.6 - 1| = 0.4";
}

TEST(LayoutImageCandidates, AttributeOrder)
{
    struct TCase {
        const char* Html;
        // Names the element handed to the reader, since a picture source can be reached from the
        // picture or from the img inside it.
        const char* Tag;
        // Stays 0 in these cases, so the width has to come from the markup. With sizes of 300px,
        // 200w is too narrow and 400w is chosen. A width of 120px is passed over for the 350px in
        // sizes, giving 400w, while a plain 150 is used and gives 200w.
        float Wanted;
        // The expected order: lazy-loading attributes win over src, a srcset among them over a
        // single URL, and a picture's source over the img's own srcset. A source without any URL
        // is skipped for the next one.
        const char* Expected;
    } cases[] = {
        { "<img src=placeholder.gif data-src=real.jpg>", "img", 0, "real.jpg" },
        { "<img src=p.gif data-src=real.jpg data-srcset=\"s.jpg 1x\">", "img", 0, "s.jpg" },
        { "<img src=p.gif data-src-retina=r.jpg original=o.jpg>", "img", 0, "o.jpg" },
        { "<img src=\" 'x.png' \">", "img", 0, "x.png" },
        { "<picture><source srcset=\"s1.webp 1x\"><img srcset=\"own.png 1x\" src=i.png></picture>", "img", 0,
            "s1.webp" },
        { "<picture><source media=(x)><source data-lazy-src=lazy.webp><img src=i.png></picture>", "picture", 0,
            "lazy.webp" },
        { "<picture><img src=i.png></picture>", "img", 0, "i.png" },
        // The wanted width comes from sizes when the caller knows none; for a picture
        // from its first img (a width with a unit counts as 0, so its sizes is used).
        { "<img sizes=\"300px\" srcset=\"a.png 200w, b.png 400w, c.png 800w\">", "img", 0, "b.png" },
        { "<picture><source srcset=\"a.png 200w, b.png 400w\"><img width=\"120px\" sizes=\"350px\"></picture>",
            "picture", 0, "b.png" },
        { "<picture><source srcset=\"a.png 200w, b.png 400w\"><img width=\"150\"></picture>", "picture", 0, "a.png" },
        { "<div>no image</div>", "div", 0, "" },
    };
    for (const auto& test : cases) {
        // The tree is kept in a variable because the element found in it must stay alive during
        // the call.
        auto root = ParseHtmlTreeLight(test.Html);
        EXPECT_EQ(ReadImageSourceUrl(FindElement(root.get(), test.Tag), test.Wanted), test.Expected) << test.Html;
    }
    // A null element is allowed and gives an empty URL.
    EXPECT_EQ(ReadImageSourceUrl(nullptr, 0), "");
}

TEST(LayoutImageCandidates, TheChoiceReachesTheBlocks)
{
    // The width attribute of 500 is the wanted width: 300w is too narrow, 600w is the first to
    // reach it, and the src is not used.
    THtmlLayoutBlocks blocks = BuildHtmlLayout(
        "<div><img width=\"500\" src=\"tiny.gif\" srcset=\"s.jpg 300w, m.jpg 600w, l.jpg 1200w\"></div>", 800);
    ASSERT_EQ(blocks.size(), 1u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].Kind, mlbImage);
    EXPECT_EQ(blocks[0].MetaUrl, "m.jpg");
}

}
