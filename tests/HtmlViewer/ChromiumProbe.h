#pragma once

// Headless Chromium as an oracle: a page is written to the test's temporary folder with a
// probe script appended, Chromium loads it offline (no proxy, no name resolution) at a window
// width and dumps the DOM, and the text the probe wrote into <pre id="velmora-out"> comes
// back. Empty when Chromium is missing or did not run.

#include <string>

namespace HtmlViewerTests {

inline const char* const ChromiumHeadlessProgram = "/usr/bin/chromium-headless-shell";

bool ChromiumHeadlessInstalled();

// AProbe is a <script> element that writes its answer into a <pre id="velmora-out">; it
// is inserted before </body>. AName names the page's folder in the test's temporary folder.
std::string RunChromiumProbe(const std::string& AHtml, const std::string& AProbe, int AWindowWidth,
    const std::string& AName, int AWindowHeight = 900);

}
