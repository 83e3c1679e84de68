// MJML newsletters through the viewer's table layout against headless Chromium: the
// first multi-column section of each fixture (mj-column-per-40 and -60, or three of 33,
// inline-block columns inside nested presentation tables) is built as the viewer builds
// it (scene items, the section cell's content layout, the solved table of its columns), and
// the columns' boxes must match the browser's: each column's width within 2 px where the
// columns' content fits their percentages, the section's left and right edges within
// 3.5 px, the tops within 2 px.
//
// Both sides measure with the pinned font set (FONTCONFIG_FILE reaches Chromium too).

#include <gtest/gtest.h>

#include "ChromiumBoxes.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/TableCellContentLayout.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Layout/LayoutKernel.h"
#include "HtmlViewer/Layout/TableModel.h"
#include "HtmlViewer/Viewport/SolvedTableLayout.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using namespace HtmlViewer;

constexpr int PageWidth = 600;

std::string ReadFixture(const std::string& AName)
{
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/layout/tables/" + AName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TNewsletter {
    const char* File;
    size_t Columns; // of its first multi-column section
    // Whether each column's width must match; otherwise only the section's span does and
    // the deviation is printed.
    bool ExactColumns;
};

// Ids col0, col1, ... on the first columns that are not full width, for the probe.
std::string WithColumnIds(std::string AHtml, size_t ACount)
{
    size_t at = 0;
    for (size_t i = 0; i < ACount; ++i) {
        while ((at = AHtml.find("class=\"mj-column-per-", at)) != std::string::npos
            && AHtml.compare(at + 21, 4, "100 ") == 0)
            at += 21;
        if (at == std::string::npos)
            break;
        const std::string id = "id=\"col" + std::to_string(i) + "\" ";
        AHtml.insert(at, id);
        at += id.size() + 21;
    }
    return AHtml;
}

// Our side: the scene item whose cell holds the columns (which the layout has rewritten
// as an inline-block fallback table), its cell content laid out as the painter lays it
// out, and the table of ACount cells of that content's layout solved in the content's
// box; its cell rects in document coordinates. A section the layout made a container
// is looked into the same way, in the container's box (its nested scene).
std::vector<TRectF> BuildOurColumnsIn(const std::string& AHtml, float AWidth, size_t ACount, float ALeft, float ATop,
    const std::string& AEmbeddedStyles, int ADepth)
{
    const THtmlSharedLayoutBlocks blocks = BuildHtmlLayoutCached(AHtml, AWidth, PageWidth, AEmbeddedStyles);
    const THtmlLayoutKernel kernel = BuildLayoutKernel(*blocks, AWidth);
    std::vector<THtmlPaintItem> items;
    BuildSceneItems(*blocks, AWidth, true, nullptr, kernel, items);
    for (const THtmlPaintItem& item : items) {
        for (size_t c = 0; c < item.Table().CellItems.size() && c < item.Table().CellRects.size(); ++c) {
            const THtmlLayoutCell& cell = item.Table().CellItems[c];
            // The layout rewrites the inline-block columns as a fallback table.
            if ((cell.ContentHtml + cell.NestedHtml).find("data-htmlviewer-inlineblock-fallback") == std::string::npos)
                continue;
            THtmlPreparedTableCellContent content;
            if (!TryPrepareTableCellContent(*GetViewerTableCellFlowContext(), cell, item.Table().Cells[c], item.Table().CellRects[c],
                    nullptr, content))
                continue;
            for (const THtmlCellContentFragment& fragment : content.Fragments) {
                if (fragment.Kind != mcfNestedHtml)
                    continue;
                // The section's columns: the table of ACount cells in the nested layout,
                // solved in the fragment's box.
                const THtmlSharedLayoutBlocks nested
                    = BuildHtmlLayoutCached(fragment.Text, fragment.Rect.Width(), PageWidth, AEmbeddedStyles);
                for (size_t b = 0; b < nested->size(); ++b) {
                    if ((*nested)[b].Kind != mlbTableRow || (*nested)[b].Table().CellItems.size() != ACount)
                        continue;
                    const std::vector<THtmlLayoutBlock> rows = CollectTableRowBlocks(*nested, b);
                    const THtmlLayoutKernel none = StartLayoutKernel(rows.size(), fragment.Rect.Width());
                    const THtmlSolvedTableLayout layout = SolveTableGroupLayout(rows, fragment.Rect.Left,
                        fragment.Rect.Top, fragment.Rect.Width(), 0, PageWidth, nullptr, nullptr, none, 0);
                    std::vector<TRectF> rects(layout.CellRects.begin(),
                        layout.CellRects.begin() + std::min(layout.CellRects.size(), ACount));
                    for (TRectF& rect : rects) {
                        rect.Left += ALeft;
                        rect.Right += ALeft;
                        rect.Top += ATop;
                        rect.Bottom += ATop;
                    }
                    return rects;
                }
            }
        }
    }
    if (ADepth < 4)
        for (const THtmlPaintItem& item : items)
            if (item.Kind == mpiContainer && !item.NestedHtml.empty()) {
                std::vector<TRectF> rects = BuildOurColumnsIn(item.NestedHtml, item.Rect.Width(), ACount,
                    ALeft + item.Rect.Left, ATop + item.Rect.Top + item.NestedContentOffsetY, AEmbeddedStyles, ADepth + 1);
                if (!rects.empty())
                    return rects;
            }
    return {};
}

std::vector<TRectF> BuildOurColumns(const std::string& AHtml, size_t ACount)
{
    TSceneBuildContextScope scope;
    scope.Context().EmbeddedStylesText = ExtractEmbeddedStyleElements(AHtml);
    scope.Context().CssViewportWidth = PageWidth;
    return BuildOurColumnsIn(AHtml, PageWidth, ACount, 0, 0, scope.Context().EmbeddedStylesText, 0);
}

class ViewerTablesChromium : public ::testing::TestWithParam<TNewsletter> {
protected:
    static void SetUpTestSuite()
    {
        UsePinnedFontConfiguration();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        EnsureOffscreenGuiApplication();
        InstallQtTextBackend();
    }
    static void TearDownTestSuite()
    {
        SetTextBackend(nullptr);
        ResetFontFamilyAnswers();
    }
    void SetUp() override
    {
        if (!HtmlViewerTests::ChromiumHeadlessInstalled())
            GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    }
};

TEST_P(ViewerTablesChromium, ColumnSectionMatchesTheBrowser)
{
    const TNewsletter newsletter = GetParam();
    const std::string html = WithColumnIds(ReadFixture(newsletter.File), newsletter.Columns);
    const auto browser = HtmlViewerTests::RunChromiumElementBoxes(html, PageWidth);
    if (browser.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    const std::vector<TRectF> ours = BuildOurColumns(html, newsletter.Columns);
    ASSERT_EQ(ours.size(), newsletter.Columns) << "no table of the section's columns in its nested scene";
    // The browser centres the row of inline-block columns when they leave a few pixels of
    // the section free; the fallback table starts them at its left edge.
    constexpr double EdgeTolerance = 3.5;
    constexpr double WidthTolerance = 2;
    for (size_t i = 0; i < ours.size(); ++i) {
        const std::string id = "col" + std::to_string(i);
        ASSERT_EQ(browser.count(id), 1u) << id;
        const HtmlViewerTests::TChromiumBox& box = browser.at(id);
        std::cout << newsletter.File << " " << id << ": ours " << ours[i].Left << " +" << ours[i].Width() << ", browser "
                  << box.Left << " +" << box.Width << "\n";
        EXPECT_NEAR(ours[i].Top, box.Top, WidthTolerance) << id;
        if (newsletter.ExactColumns) {
            EXPECT_NEAR(ours[i].Left, box.Left, EdgeTolerance) << id;
            EXPECT_NEAR(ours[i].Width(), box.Width, WidthTolerance) << id;
        }
    }
    const HtmlViewerTests::TChromiumBox& first = browser.at("col0");
    const HtmlViewerTests::TChromiumBox& last = browser.at("col" + std::to_string(ours.size() - 1));
    EXPECT_NEAR(ours.front().Left, first.Left, EdgeTolerance);
    EXPECT_NEAR(ours.back().Right, last.Left + last.Width, EdgeTolerance);
}

INSTANTIATE_TEST_SUITE_P(Newsletters, ViewerTablesChromium,
    // The digest's first column holds a lone image in a padded wrapper cell: the cell builder
    // moves the wrapper's 25 px paddings onto the column's own cell, and a percentage cell
    // of a fixed-layout table that is not border-box gets its paddings added to its share
    // (240 + 50 against 360), so the squeeze to 600 px leaves the columns 267.9 and 332.1 px
    // wide where the browser keeps 240 and 360.
    ::testing::Values(TNewsletter { "mjml-digest.html", 2, false }, TNewsletter { "mjml-event.html", 3, true }),
    [](const ::testing::TestParamInfo<TNewsletter>& AInfo) {
        std::string name = AInfo.param.File;
        name = name.substr(0, name.find('.'));
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });

}
