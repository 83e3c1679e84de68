// The digests behind the cache keys of cells and nested scenes: the long-text digests the
// process keeps (the same digits as the crypto library on every thread, bounded in number
// and bytes), and the parts of a cell's measure key that a layout builds once for every
// cell of the same fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/CellSignatures.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "TextTestSupport.h"

namespace {

using namespace HtmlViewer;
using HtmlViewerTests::LibraryMd5Hex;
using HtmlViewerTests::TextCell;

// A text of ASize bytes that differs from the others of its size only in a few bytes in
// its middle, where the look-up of the kept digests does not read.
std::string Variant(size_t ASize, size_t AIndex)
{
    std::string text(ASize, 'k');
    const std::string number = std::to_string(AIndex);
    text.replace(ASize / 2 - 3, number.size(), number);
    return text;
}


std::string OverrideOf(const THtmlLayoutCell& ACell, int AKind) { return AKind == 0 ? ACell.Text : std::string(); }

}

// Texts digested on one thread give the same digits on another; after more texts than
// are kept (in number, then in bytes) the first ones, gone from the memo, are digested
// anew right; a whole mail's document is kept and one above the kept size is not, and
// both give the library's digits every time.
TEST(CellKeyDigests, KeptLongDigestsServeEveryThreadAndStayBounded)
{
    std::vector<std::string> early;
    for (size_t i = 0; i < 8; ++i)
        early.push_back(Variant(3000, i));
    for (const std::string& text : early)
        ASSERT_EQ(Md5Hex(text), LibraryMd5Hex(text));
    std::vector<std::string> other(early.size());
    std::thread reader([&] {
        for (size_t i = 0; i < early.size(); ++i)
            other[i] = Md5Hex(early[i]);
    });
    reader.join();
    for (size_t i = 0; i < early.size(); ++i)
        EXPECT_EQ(other[i], LibraryMd5Hex(early[i])) << i;

    for (size_t i = 0; i < 4200; ++i)
        Md5Hex(Variant(1100, i));
    for (size_t i = 0; i < 300; ++i)
        Md5Hex(Variant(60000, i));
    for (size_t i = 0; i < early.size(); ++i)
        EXPECT_EQ(Md5Hex(early[i]), LibraryMd5Hex(early[i])) << i;
    for (size_t i : { size_t(0), size_t(298), size_t(299) }) {
        const std::string text = Variant(60000, i);
        EXPECT_EQ(Md5Hex(text), LibraryMd5Hex(text)) << i;
    }

    for (const size_t size : { size_t(2500000), (size_t(4) << 20) + 1 })
        for (size_t i = 0; i < 2; ++i) {
            const std::string text = Variant(size, i);
            const std::string expected = LibraryMd5Hex(text);
            EXPECT_EQ(Md5Hex(text), expected) << size << " " << i;
            EXPECT_EQ(Md5Hex(text), expected) << size << " " << i << " again";
        }
}

TEST(CellKeyDigests, CellsKeyedInTurnsOrDifferingOnlyInMarkupBuildTheirRunsAndTailOnce)
{
    // The solving passes key the cells of a row one after the other, all with their text
    // and then all without; builder tables give many cells the same box, font and text and
    // different markup. Within a layout the runs and tail of a key are built once for all
    // the cells of the same fields, each key once, and every key equals the one built
    // outside a layout.
    std::vector<THtmlLayoutCell> cells;
    for (int i = 0; i < 4; ++i)
        cells.push_back(TextCell("cell " + std::to_string(i)));
    const size_t distinctFields = cells.size() + 1;
    for (int i = 0; i < 3; ++i) {
        THtmlLayoutCell cell = TextCell("shared");
        cell.NestedHtml = "<table><tr><td>part " + std::to_string(i) + "</td></tr></table>";
        cells.push_back(cell);
    }
    std::vector<std::string> outside;
    {
        TSceneBuildContextScope none;
        none.Context().TextWidths = nullptr;
        for (int kind = 0; kind < 2; ++kind)
            for (const THtmlLayoutCell& cell : cells)
                outside.push_back(BuildCellMeasureSignature(cell, OverrideOf(cell, kind)));
    }
    std::vector<std::string> sorted = outside;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());

    TSceneBuildContextScope layout;
    layout.Context().TextWidths = CreateTextWidthMemo();
    const uint64_t bodies = CellSignatureBodyBuilds();
    const uint64_t keys = CellSignatureBuilds();
    for (int pass = 0; pass < 3; ++pass) {
        size_t at = 0;
        for (int kind = 0; kind < 2; ++kind)
            for (const THtmlLayoutCell& cell : cells) {
                const THtmlLayoutCell copy = cell;
                EXPECT_EQ(BuildCellMeasureSignature(copy, OverrideOf(copy, kind)), outside[at]) << pass << " " << at;
                ++at;
            }
    }
    EXPECT_EQ(CellSignatureBodyBuilds() - bodies, distinctFields);
    EXPECT_EQ(CellSignatureBuilds() - keys, outside.size());
}

TEST(CellKeyDigests, MoreMarkupsOfOneCellThanKeptKeysStillGiveTheirOwnKeys)
{
    // Ten markups of the same fields, each keyed with and without the text, in turns: an
    // entry keeps fewer keys than that, so keys are made again, from the runs and tail
    // built once, and each equals the key outside a layout.
    std::vector<THtmlLayoutCell> cells;
    for (int i = 0; i < 10; ++i) {
        THtmlLayoutCell cell = TextCell("many");
        cell.ContentHtml = "<p>markup " + std::to_string(i) + "</p>";
        cells.push_back(cell);
    }
    std::vector<std::string> outside;
    {
        TSceneBuildContextScope none;
        none.Context().TextWidths = nullptr;
        for (const THtmlLayoutCell& cell : cells)
            for (int kind = 0; kind < 2; ++kind)
                outside.push_back(BuildCellMeasureSignature(cell, OverrideOf(cell, kind)));
    }
    TSceneBuildContextScope layout;
    layout.Context().TextWidths = CreateTextWidthMemo();
    const uint64_t bodies = CellSignatureBodyBuilds();
    for (int pass = 0; pass < 2; ++pass) {
        size_t at = 0;
        for (const THtmlLayoutCell& cell : cells)
            for (int kind = 0; kind < 2; ++kind) {
                EXPECT_EQ(BuildCellMeasureSignature(cell, OverrideOf(cell, kind)), outside[at]) << pass << " " << at;
                ++at;
            }
    }
    EXPECT_EQ(CellSignatureBodyBuilds() - bodies, 1u);
}

TEST(CellKeyDigests, HeightAndParagraphKeysCarryTheImageGenerationOnlyForImages)
{
    // The height and paragraph keys add the image generation when the cell or its markup
    // may show an image: the same answer inside a layout, where the markup's facts are
    // kept, as outside.
    struct TCase {
        const char* Name;
        bool Images;
        void (*Shape)(THtmlLayoutCell&);
    };
    const TCase cases[] = {
        { "text", false, [](THtmlLayoutCell&) {} },
        { "markup", false, [](THtmlLayoutCell& c) { c.NestedHtml = "<p>words</p>"; } },
        { "image url", true, [](THtmlLayoutCell& c) { c.ImageUrl = "https://example.test/a.png"; } },
        { "background", true, [](THtmlLayoutCell& c) { c.BackgroundImageUrl = "https://example.test/b.png"; } },
        { "content img", true, [](THtmlLayoutCell& c) { c.ContentHtml = "  <IMG src=\"x.png\">  "; } },
        { "nested background", true,
            [](THtmlLayoutCell& c) { c.NestedHtml = "<div style=\"background-image:url(y.png)\">y</div>"; } },
    };
    for (const TCase& item : cases) {
        THtmlLayoutCell cell = TextCell(item.Name);
        item.Shape(cell);
        std::string height, paragraphs;
        {
            TSceneBuildContextScope none;
            none.Context().TextWidths = nullptr;
            height = MakeCellHeightKey(cell, 200);
            paragraphs = BuildCellParagraphsKey(cell, 200);
        }
        EXPECT_EQ(height.find("|img=") != std::string::npos, item.Images) << item.Name;
        EXPECT_EQ(paragraphs.find("|img=") != std::string::npos, item.Images) << item.Name;
        EXPECT_EQ(height.rfind("cell-height|", 0), 0u) << item.Name;
        EXPECT_EQ(paragraphs.rfind("cell-paragraphs|", 0), 0u) << item.Name;
        TSceneBuildContextScope layout;
        layout.Context().TextWidths = CreateTextWidthMemo();
        for (int turn = 0; turn < 2; ++turn) {
            const THtmlLayoutCell copy = cell;
            EXPECT_EQ(MakeCellHeightKey(copy, 200), height) << item.Name << " " << turn;
            EXPECT_EQ(BuildCellParagraphsKey(copy, 200), paragraphs) << item.Name << " " << turn;
        }
    }
}
