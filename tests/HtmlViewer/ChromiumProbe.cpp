#include "ChromiumProbe.h"

#include <gtest/gtest.h>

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
    const std::string& AName)
{
    std::filesystem::path folder
        = std::filesystem::path(::testing::TempDir()) / ("velmora-" + AName + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string html = AHtml;
    const size_t body = html.rfind("</body>");
    html.insert(body == std::string::npos ? html.size() : body, AProbe);
    std::ofstream(folder / "page.html", std::ios::binary) << html;
    const std::string command = std::string("timeout 120 ") + ChromiumHeadlessProgram
        + " --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions --no-proxy-server"
          " --proxy-bypass-list='*' --hide-scrollbars --font-render-hinting=none --user-data-dir='"
        + (folder / "profile").string() + "' --window-size=" + std::to_string(AWindowWidth) + ",900 --dump-dom 'file://"
        + (folder / "page.html").string() + "' > '" + (folder / "dom.html").string() + "' 2>/dev/null";
    std::string result;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(folder / "dom.html", std::ios::binary);
        std::stringstream dom;
        dom << in.rdbuf();
        const std::string text = dom.str();
        const size_t start = text.find("<pre id=\"velmora-out\">");
        const size_t stop = text.find("</pre>", start);
        if (start != std::string::npos && stop != std::string::npos)
            result = text.substr(start + 22, stop - start - 22);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

}
