#pragma once

// Element boxes as headless Chromium lays a page out, for layout comparisons. The page
// is written into the test's temporary folder with a probe script that records the
// border box (getBoundingClientRect plus the scroll offset) of every element with an id
// into the document; Chromium runs offline (--dump-dom, no proxy, no network) at the
// given window width, and the dump is read back (through RunChromiumProbe). Scripts in
// the page itself are left alone, so pages should not need them.

#include <map>
#include <string>

#include "ChromiumProbe.h"

namespace HtmlViewerTests {

struct TChromiumBox {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
};

// Element id -> border box in CSS px of the page at AWidth; empty when Chromium could
// not run or printed nothing.
std::map<std::string, TChromiumBox> RunChromiumElementBoxes(const std::string& AHtml, int AWidth);

}
