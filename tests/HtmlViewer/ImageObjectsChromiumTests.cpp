#include <gtest/gtest.h>

#include <string>

#include "ChromiumBoxes.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditorTypes.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

constexpr int PageWidth = 800;
// A 1 x 1 PNG, shown at the size its attributes give.
const std::string Png = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQ"
                        "DwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

std::string Container(const std::string& AId)
{
    return "<div id=\"" + AId + "\" style=\"width:400px;font:16px/20px monospace\"><p style=\"margin:0\">"
        + "<span id=\"" + AId + "-before\">before</span><img id=\"" + AId + "-img\" src=\"" + Png
        + "\" width=\"50\" height=\"40\"><span id=\"" + AId + "-after\">after</span></p></div>";
}

THtmlEditorObjectLayout Layout(THtmlEditorTextWrap AWrap, float AX, float AY, float ALeft, float ATop, float ARight,
    float ABottom)
{
    THtmlEditorObjectLayout layout;
    layout.Wrap = AWrap;
    layout.OffsetX = AX;
    layout.OffsetY = AY;
    layout.DistanceLeft = ALeft;
    layout.DistanceTop = ATop;
    layout.DistanceRight = ARight;
    layout.DistanceBottom = ABottom;
    layout.ZOrder = 3;
    return layout;
}

}

// The declarations written for each wrap mode place the image, in a real browser, where
// the layout says.
TEST(ImageObjectLayoutChromium, EveryWrapModeSitsWhereTheLayoutPutsIt)
{
    const std::string ids[] = { "reference", "left", "right", "topbottom", "front", "inline" };
    std::string body;
    for (const std::string& id : ids)
        body += Container(id);
    auto document = ParseHtmlDocument(
        "<!DOCTYPE html><html><head><style>body{margin:0}</style></head><body>" + body + "</body></html>");
    const auto layOut = [&](const std::string& AId, const THtmlEditorObjectLayout& ALayout) {
        THtmlNode* image = FindElementById(document->Root(), AId + "-img");
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(document->SetImageObjectLayoutById(image->NodeId, ALayout));
    };
    layOut("left", Layout(hetwSquareLeft, 10, 4, 5, 2, 6, 1));
    layOut("right", Layout(hetwSquareRight, 7, 0, 2, 0, 3, 0));
    layOut("topbottom", Layout(hetwTopBottom, 0, 0, 0, 3, 0, 2));
    layOut("front", Layout(hetwInFront, 12, -8, 4, 4, 4, 4));
    layOut("inline", Layout(hetwInline, 6, 0, 3, 0, 0, 0));

    const auto boxes = RunChromiumElementBoxes(document->ToHtml(), PageWidth);
    ASSERT_FALSE(boxes.empty()) << "Chromium did not run";
    const auto box = [&](const std::string& AId) {
        const auto found = boxes.find(AId);
        EXPECT_NE(found, boxes.end()) << AId;
        return found != boxes.end() ? found->second : TChromiumBox {};
    };
    const auto relative = [&](const std::string& AId, const std::string& AContainer) {
        TChromiumBox b = box(AId);
        const TChromiumBox c = box(AContainer);
        b.Left -= c.Left;
        b.Top -= c.Top;
        return b;
    };
    constexpr double Tolerance = 0.5;
    for (const std::string& id : ids) {
        EXPECT_NEAR(box(id + "-img").Width, 50, Tolerance) << id;
        EXPECT_NEAR(box(id + "-img").Height, 40, Tolerance) << id;
    }
    // Square left: the left edge at OffsetX + DistanceLeft from the container.
    EXPECT_NEAR(relative("left-img", "left").Left, 10 + 5, Tolerance);
    EXPECT_NEAR(relative("left-img", "left").Top, 4 + 2, Tolerance);
    // Square right: the right edge at OffsetX + DistanceRight from the container's.
    {
        const TChromiumBox image = relative("right-img", "right");
        EXPECT_NEAR(box("right").Width - (image.Left + image.Width), 7 + 3, Tolerance);
    }
    // Top and bottom: alone on its line, the text before above it and after below it.
    {
        const TChromiumBox image = box("topbottom-img");
        const TChromiumBox before = box("topbottom-before");
        const TChromiumBox after = box("topbottom-after");
        EXPECT_LE(before.Top + before.Height, image.Top + Tolerance);
        EXPECT_GE(after.Top, image.Top + image.Height - Tolerance);
        // Below the first line (20 px) by its top margin.
        EXPECT_NEAR(relative("topbottom-img", "topbottom").Top, 20 + 3, Tolerance);
    }
    // In front: moved by the offsets from its place in the flow.
    {
        const TChromiumBox flow = relative("reference-img", "reference");
        const TChromiumBox front = relative("front-img", "front");
        EXPECT_NEAR(front.Left - flow.Left, 12, Tolerance);
        EXPECT_NEAR(front.Top - flow.Top, -8, Tolerance);
        // The text keeps its place: the image takes its room in the flow as before.
        EXPECT_NEAR(relative("front-after", "front").Left, relative("reference-after", "reference").Left, Tolerance);
    }
    // Inline: the margins move it along the line.
    EXPECT_NEAR(relative("inline-img", "inline").Left - relative("reference-img", "reference").Left, 6 + 3, Tolerance);
}
