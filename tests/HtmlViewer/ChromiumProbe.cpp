/*
 * Runs a page through an installed browser and returns what a script inside it wrote. The page
 * with its script goes into a folder used by this call alone, a shell command dumps the loaded DOM
 * into a file beside it, and the text of the probe's element is cut out of that dump. The folder
 * is removed at the end whether or not the command succeeded.
 */
#include "ChromiumProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace HtmlViewerTests {

bool ChromiumHeadlessInstalled()
{
    return std::filesystem::exists(ChromiumHeadlessProgram);
}

std::string RunChromiumProbe(const std::string& AHtml, const std::string& AProbe, int AWindowWidth,
    const std::string& AName, int AWindowHeight)
{
    // One folder per run: cases of one process may probe at the same time.
    static std::atomic<int> runs { 0 };
    std::filesystem::path folder = std::filesystem::path(::testing::TempDir())
        / ("velmora-" + AName + "-" + std::to_string(::getpid()) + "-" + std::to_string(runs++));
    std::filesystem::create_directories(folder);
    std::string html = AHtml;
    // The last "</body>" is taken, so one quoted earlier in the page does not attract the probe;
    // without any, the probe goes at the very end.
    const size_t body = html.rfind("</body>");
    html.insert(body == std::string::npos ? html.size() : body, AProbe);
    // The temporary stream closes at the end of this statement, so the page is complete on disk
    // before the command starts.
    std::ofstream(folder / "page.html", std::ios::binary) << html;
    const std::string command = std::string("timeout 120 ") + ChromiumHeadlessProgram
        + " --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions --no-proxy-server"
          " --proxy-bypass-list='*' --host-resolver-rules='MAP * ~NOTFOUND' --hide-scrollbars --font-render-hinting=none --user-data-dir='"
        + (folder / "profile").string() + "' --window-size=" + std::to_string(AWindowWidth) + "," + std::to_string(AWindowHeight) + " --dump-dom 'file://"
        + (folder / "page.html").string() + "' > '" + (folder / "dom.html").string() + "' 2>/dev/null";
    std::string result;
    // A timeout or a crash gives a non-zero status and leaves the result empty.
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(folder / "dom.html", std::ios::binary);
        std::stringstream dom;
        dom << in.rdbuf();
        const std::string text = dom.str();
        // The probe's element may carry a style, so its start tag ends at the next ">".
        size_t start = text.find("<pre id=\"velmora-out\"");
        if (start != std::string::npos)
            start = text.find('>', start);
        const size_t stop = start == std::string::npos ? std::string::npos : text.find("</pre>", start);
        if (stop != std::string::npos)
            result = text.substr(start + 1, stop - start - 1);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

}
