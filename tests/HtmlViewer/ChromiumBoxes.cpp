/*
 * Measures the elements of a page in a real browser: the probe script writes one
 * "id|left|top|width|height" line for each element with an id, and the parser turns those lines
 * into a map. The script's field order and the parser's indexes have to change together, since
 * only its position tells what a number means. An empty probe answer gives an empty map.
 */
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

}

std::map<std::string, TChromiumBox> RunChromiumElementBoxes(const std::string& AHtml, int AWidth)
{
    std::map<std::string, TChromiumBox> boxes;
    std::istringstream lines(RunChromiumProbe(AHtml, BoxProbe, AWidth, "chromium-boxes", 1600));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '|'))
            fields.push_back(field);
        // A line with any other field count is dropped, such as that of an id which itself
        // contains '|'.
        if (fields.size() != 5)
            continue;
        boxes[fields[0]] = { std::atof(fields[1].c_str()), std::atof(fields[2].c_str()), std::atof(fields[3].c_str()),
            std::atof(fields[4].c_str()) };
    }
    return boxes;
}

}
