#include "ChromiumBoxes.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace HtmlViewerTests {

namespace {

    const char* const BoxProbe = R"(<script>
(function () {
  var out = [];
  document.querySelectorAll('[id]').forEach(function (e) {
    if (e.id === 'velmora-out') return;
    var r = e.getBoundingClientRect();
    out.push([e.id, (r.left + window.scrollX).toFixed(4), (r.top + window.scrollY).toFixed(4),
              r.width.toFixed(4), r.height.toFixed(4)].join('|'));
  });
  var pre = document.createElement('pre');
  pre.id = 'velmora-out';
  pre.style.display = 'none';
  pre.textContent = out.join('\n');
  document.body.appendChild(pre);
})();
</script>)";

    std::string ReadAll(const std::filesystem::path& APath)
    {
        std::ifstream in(APath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

}

std::string RunChromiumProbe(const std::string& AHtml, const std::string& AProbeScript, int AWidth, int AHeight)
{
    static std::atomic<int> runs { 0 };
    std::filesystem::path folder = std::filesystem::path(::testing::TempDir())
        / ("velmora-chromium-boxes-" + std::to_string(::getpid()) + "-" + std::to_string(runs++));
    std::filesystem::create_directories(folder);
    std::string html = AHtml;
    size_t end = html.rfind("</body>");
    html.insert(end == std::string::npos ? html.size() : end, AProbeScript);
    std::ofstream(folder / "page.html", std::ios::binary) << html;
    std::string command = std::string("timeout 120 ") + ChromiumHeadlessProgram
        + " --headless --no-sandbox --disable-gpu --no-first-run --disable-extensions --no-proxy-server"
          " --proxy-bypass-list='*' --hide-scrollbars --user-data-dir='"
        + (folder / "profile").string() + "' --window-size=" + std::to_string(AWidth) + "," + std::to_string(AHeight)
        + " --dump-dom 'file://" + (folder / "page.html").string() + "' > '" + (folder / "dom.html").string()
        + "' 2>/dev/null";
    std::string result;
    if (std::system(command.c_str()) == 0) {
        std::string dom = ReadAll(folder / "dom.html");
        size_t start = dom.find("<pre id=\"velmora-out\"");
        if (start != std::string::npos)
            start = dom.find('>', start);
        size_t stop = start == std::string::npos ? std::string::npos : dom.find("</pre>", start);
        if (start != std::string::npos && stop != std::string::npos)
            result = dom.substr(start + 1, stop - start - 1);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

std::map<std::string, TChromiumBox> RunChromiumElementBoxes(const std::string& AHtml, int AWidth)
{
    std::map<std::string, TChromiumBox> boxes;
    std::istringstream lines(RunChromiumProbe(AHtml, BoxProbe, AWidth));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '|'))
            fields.push_back(field);
        if (fields.size() != 5)
            continue;
        boxes[fields[0]] = { std::atof(fields[1].c_str()), std::atof(fields[2].c_str()), std::atof(fields[3].c_str()),
            std::atof(fields[4].c_str()) };
    }
    return boxes;
}

}
