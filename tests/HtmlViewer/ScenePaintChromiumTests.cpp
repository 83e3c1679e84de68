// The scene's shared paint routines on the offscreen Qt canvas against Chromium
// screenshots of the same boxes: linear gradients at 0, 45, 90 and 180 degrees, the
// triangle of one visible border between transparent neighbours, a rounded fill and a
// rounded border. Each box's region may differ in at most 3 % of its pixels by more than
// 48 in a channel (anti-aliased edges and gradient dithering differ between the two
// rasterisers); AlignRectVertically is checked beside them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ChromiumProbe.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/QtTextBackend.h"

namespace {

using namespace HtmlViewer;

constexpr int PageWidth = 420;
constexpr int PageHeight = 200;

// The stylesheet text drives the browser and the rectangle drives our canvas; nothing derives one
// from the other, so a change to either needs the same change in its partner.
struct TBox {
    const char* Css;
    // Outer border edge in page pixels. The last box is 74 wide plus two 3-pixel borders, so 80:
    // from 210 to 290.
    TRectF Rect;
};

// PaintOurs picks these by index, so the order matters: 0 to 3 are the gradients, 4 the triangle,
// 5 the fill, 6 the border.
const TBox Boxes[] = {
    { "left:10px;top:10px;width:80px;height:60px;background:linear-gradient(0deg,#ff0000,#0000ff)", { 10, 10, 90, 70 } },
    { "left:110px;top:10px;width:80px;height:60px;background:linear-gradient(45deg,#ff0000,#0000ff)", { 110, 10, 190, 70 } },
    { "left:210px;top:10px;width:80px;height:60px;background:linear-gradient(90deg,#ff0000,#0000ff)", { 210, 10, 290, 70 } },
    { "left:310px;top:10px;width:80px;height:60px;background:linear-gradient(180deg,#ff0000,#0000ff)", { 310, 10, 390, 70 } },
    { "left:10px;top:100px;width:0;height:0;border-top:30px solid #ff0000;border-left:40px solid transparent;"
      "border-right:40px solid transparent",
        { 10, 100, 90, 130 } },
    { "left:110px;top:100px;width:80px;height:60px;background:#00a000;border-radius:12px", { 110, 100, 190, 160 } },
    { "left:210px;top:100px;width:74px;height:54px;border:3px solid #000000;border-radius:10px", { 210, 100, 290, 160 } },
};

void PaintOurs(IHtmlCanvas& ACanvas)
{
    const std::vector<THtmlLinearGradientStop> stops = { { 0xFFFF0000, 0 }, { 0xFF0000FF, 1 } };
    const float angles[] = { 0, 45, 90, 180 };
    for (int i = 0; i < 4; ++i)
        FillRectColorOrGradient(&ACanvas, Boxes[i].Rect, 0, true, angles[i], stops, 0);
    // The box has no content, so its borders fill it: 40 + 40 wide and 30 high. The zero alpha of
    // the neighbours cuts the top border into a triangle.
    const THtmlBorderSideWidths triangleWidths = { 30, 40, 0, 40 };
    const THtmlBorderSideColors triangleColours = { 0xFFFF0000, 0x00FFFFFF, 0, 0x00FFFFFF };
    DrawBoxBorderSides(&ACanvas, Boxes[4].Rect, 0, 0, 0, AllBorderEdges, triangleWidths, triangleColours, false);
    FillRectColorOrGradient(&ACanvas, Boxes[5].Rect, 0xFF00A000, false, 0, {}, 12);
    // Here the single colour, width 3 and radius 10 describe the border and the per-side values
    // stay empty, the reverse of the triangle's call.
    DrawBoxBorderSides(&ACanvas, Boxes[6].Rect, 0xFF000000, 3, 10, AllBorderEdges, {}, {}, false);
}

std::string BrowserPage()
{
    // Without the zero margin the boxes would be offset from the canvas coordinates, and
    // content-box makes borders add to the stated width.
    std::string page = "<!DOCTYPE html><html><head><style>html,body{margin:0;background:#fff}"
                       "div{position:absolute;box-sizing:content-box}</style></head><body>";
    for (const TBox& box : Boxes)
        page += std::string("<div style=\"") + box.Css + "\"></div>";
    return page + "</body></html>";
}

// Any failed run, the 120-second timeout included, leaves the bitmap as default-constructed, which
// the caller detects with IsNull.
THtmlBitmap RunChromiumScreenshot(const std::string& AHtml)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder
        = std::filesystem::path(::testing::TempDir()) / ("velmora-shot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The temporary stream is destroyed at the end of this statement, so the page is flushed and
    // closed before the browser opens it.
    std::ofstream(folder / "page.html", std::ios::binary) << AHtml;
    // A scale factor of 1 makes one CSS pixel one image pixel, which the pixel-by-pixel comparison
    // relies on.
    const std::string command = std::string("timeout 120 ") + HtmlViewerTests::ChromiumHeadlessProgram
        + " --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions --no-proxy-server"
          " --hide-scrollbars --force-device-scale-factor=1 --user-data-dir='"
        + (folder / "profile").string() + "' --window-size=" + std::to_string(PageWidth) + "," + std::to_string(PageHeight)
        + " --screenshot='" + (folder / "shot.png").string() + "' 'file://" + (folder / "page.html").string()
        + "' > /dev/null 2>&1";
    THtmlBitmap shot;
    if (std::system(command.c_str()) == 0)
        shot = THtmlBitmap::LoadFile((folder / "shot.png").string());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return shot;
}

// Largest difference among the three low bytes; alpha is ignored. 0xFFFF0000 against 0xFFC80010
// gives 55 and 16, so 55.
int ChannelDifference(TAlphaColor A, TAlphaColor B)
{
    int largest = 0;
    for (int shift : { 0, 8, 16 })
        largest = std::max(largest, std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF)));
    return largest;
}

class ScenePaintChromium : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        UsePinnedFontConfiguration();
        // Qt reads the platform name when the application object is created, so this must come
        // first.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        EnsureOffscreenGuiApplication();
    }
};

TEST_F(ScenePaintChromium, BoxesMatchTheBrowserWithinTheThreshold)
{
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    const THtmlBitmap browser = RunChromiumScreenshot(BrowserPage());
    if (browser.IsNull())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    ASSERT_GE(browser.Width(), PageWidth);
    ASSERT_GE(browser.Height(), PageHeight);

    THtmlBitmap ours = THtmlBitmap::CreateSurface(PageWidth, PageHeight);
    // The same opaque white as the page background, so unpainted margins agree.
    ours.Fill(0xFFFFFFFF);
    {
        // The inner scope destroys the canvas before the bitmap's pixels are saved or compared.
        std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(ours);
        PaintOurs(*canvas);
    }
    if (std::getenv("VELMORA_KEEP_SCREENSHOTS") != nullptr) {
        ours.SavePng(::testing::TempDir() + "/scene-ours.png");
        browser.SavePng(::testing::TempDir() + "/scene-chromium.png");
    }
    for (const TBox& box : Boxes) {
        SCOPED_TRACE(box.Css);
        int differing = 0;
        int total = 0;
        // The two-pixel margin also catches paint spilling outside the box. An 80 by 60 box gives
        // 84 * 64 = 5376 pixels.
        for (int y = int(box.Rect.Top) - 2; y < int(box.Rect.Bottom) + 2; ++y) {
            for (int x = int(box.Rect.Left) - 2; x < int(box.Rect.Right) + 2; ++x) {
                ++total;
                if (ChannelDifference(ours.Pixel(x, y), browser.Pixel(x, y)) > 48)
                    ++differing;
            }
        }
        // Integer division rounds the limit down: 5376 pixels allow 161. A failure here still lets
        // the remaining boxes be checked.
        EXPECT_LE(differing, total * 3 / 100) << differing << " of " << total << " pixels differ";
    }
}

TEST(ScenePaintRoutines, AlignRectVertically)
{
    const TRectF rect { 0, 0, 100, 50 };
    EXPECT_EQ(AlignRectVertically(rect, 20, mvaMiddle), (TRectF { 0, 15, 100, 35 }));
    EXPECT_EQ(AlignRectVertically(rect, 20, mvaBottom), (TRectF { 0, 30, 100, 50 }));
    EXPECT_EQ(AlignRectVertically(rect, 20, mvaTop), (TRectF { 0, 0, 100, 20 }));
    // Content taller than the rectangle starts at its top whatever the alignment and runs past its
    // bottom, to 80 instead of 50.
    for (THtmlVerticalAlign align : { mvaTop, mvaMiddle, mvaBottom })
        EXPECT_EQ(AlignRectVertically(rect, 80, align), (TRectF { 0, 0, 100, 80 }));
    // A height of zero returns the rectangle unchanged, not an empty one at the bottom.
    EXPECT_EQ(AlignRectVertically(rect, 0, mvaBottom), rect);
}

}
