// The CSS side of mail: the bytes as a style sheet (document sheet building with
// @media and selectors), as a declaration block (every value parser through the
// applier) and as a selector matched against a small tree.
//
//   build-fuzz/bin/CssStylesheetFuzzer -max_total_time=300 -max_len=65536 -len_control=0 /tmp/fuzz-css

#include <cstddef>
#include <cstdint>
#include <string>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Style/CssDeclarations.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/SelectorMatching.h"
#include "HtmlViewer/Style/StyleResolution.h"

using namespace HtmlViewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    std::string text(reinterpret_cast<const char*>(AData), ASize);
    std::string html = "<style>" + text + "</style><div class=a id=b><p class='c d' style=\"" + text
        + "\">x<span>y</span></p><table><tr><td>z</td></tr></table></div>";
    auto sheet = BuildDocumentStylesheet(html, 600);
    auto document = THtmlDomDocument::Parse(html);
    THtmlComputedStyleMap map;
    map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
    THtmlResolvedStyle style;
    ApplyCssDeclarations(style, text, 500, 300, CssPhaseAll);
    WalkPreOrder(document->Root(), [&](THtmlNode* node) {
        MatchesCssSelector(text, node);
        return true;
    });
    SelectorSpecificity(text);
    return 0;
}
