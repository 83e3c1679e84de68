#pragma once

// A digest of every field of a token list, so that a change to the layout's inner
// workings can be checked to give byte-identical output (tests and the text-layout
// benchmark).

#include "HtmlViewer/Text/LayoutTokens.h"

#include <string>
#include <vector>

namespace HtmlViewerTests {

// Appends every field of the tokens to AOut in a fixed binary form.
void SerializeLayoutTokens(const std::vector<HtmlViewer::THtmlTextLayoutToken>& ATokens, std::string& AOut);
// Lower-case hex MD5 of SerializeLayoutTokens.
std::string LayoutTokensDigest(const std::vector<HtmlViewer::THtmlTextLayoutToken>& ATokens);

}
