// Fuzz target of the mail preparation: the preparation core, the normal and the lenient
// preparation (the primary-content extraction and the story restructuring included) and
// the visibility filter. Contract: no sanitizer report, only our exceptions escape, and
// nothing the e-mail profile prepares holds a script element when it is parsed (the
// text "<script" may stay inside a style element's raw text, where it is inert).

#include "FuzzSupport.h"

#include "Core/Exceptions.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/MailPrep/MailPrepareEntries.h"
#include "HtmlViewer/MailPrep/PrepareCore.h"
#include "HtmlViewer/MailPrep/PrimaryContent.h"
#include "HtmlViewer/Parser/HtmlParser.h"

#include <string>

using namespace HtmlViewer;
using VelmoraFuzz::Check;

namespace {

bool HasScriptElement(const std::string& AHtml)
{
    const std::unique_ptr<THtmlNode> tree = ParseHtmlTree(AHtml, hpmFullFidelity);
    bool found = false;
    WalkPreOrder(tree.get(), [&](THtmlNode* ANode) {
        found = found || (ANode->Kind == hnElement && ANode->IsTag("script"));
        return !found;
    });
    return found;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(VelmoraFuzz::Text(data, size));
    try {
        THtmlViewerJavaScriptResult script;
        const std::string prepared
            = PrepareMailHtmlDocument(input, {}, DefaultHtmlViewerPrepareOptions(800), script);
        Check(!HasScriptElement(prepared));
        Check(!HasScriptElement(ApplyViewportVisibilityFilter(prepared, 800)));
        Check(!HasScriptElement(PrepareMailHtmlDocumentLenient(input, {})));
        (void)ExtractPrimaryContent(input);
    } catch (const Velmora::Core::Exception&) {
    }
    return 0;
}
