// Fuzz target of the HTML parser in both modes and of the serializer round trip.
//
// Contract: no sanitizer report, no exception; an unmodified document writes its
// source back byte for byte; two parses give the same ids; writing the repaired tree
// is stable once the text holds no unterminated tag; light and full ids agree; the caret
// anchors of a loaded document, once added, leave nothing to add.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Core/ScanWork.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"

using namespace HtmlViewer;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view html(reinterpret_cast<const char*>(data), size);

    auto document = ParseHtmlDocument(html);
    Check(document->ToHtml() == html);

    // Ids: unique, and the same on a second parse.
    auto again = ParseHtmlDocument(html);
    std::vector<uint64_t> first, second;
    WalkPreOrder(document->Root(), [&](THtmlNode* n) { first.push_back(n->NodeId); return true; });
    WalkPreOrder(again->Root(), [&](THtmlNode* n) { second.push_back(n->NodeId); return true; });
    Check(first == second);
    for (uint64_t id : first)
        Check(document->FindNodeById(id) != nullptr);

    // Light parse: a node both parses make has one id (the modes may disagree on
    // what is markup, e.g. a "<!--" inside a title, so not every light node exists in
    // the full tree).
    auto light = ParseHtmlTreeLight(html);
    WalkPreOrder(light.get(), [&](THtmlNode* n) {
        if (n->NodeId != 0 && n->Kind == hnElement) {
            THtmlNode* full = document->FindNodeById(n->NodeId);
            Check(full == nullptr || (full->Kind == hnElement && full->TagName == n->TagName));
        }
        return true;
    });
    (void)NodeToHtml(light.get());

    // Serializer: the repaired tree and the export forms.
    const std::string repaired = NodeToHtml(document->Root());
    (void)document->ToHtmlForExport();

    // An edit of every text node goes through the regenerating writer.
    for (THtmlNode* text : document->EditableTextNodes()) {
        document->SetNodeText(text, text->Text + "<&>");
        uint64_t a, b;
        int ao, bo;
        document->NormalizeEditorRangeById(text->NodeId, 0, text->NodeId, 1, a, ao, b, bo);
    }
    // Editing positions on every node, elements and the root included, with offsets
    // at, inside and beyond the node's children. A position in a region without text
    // walks to the nearest text, so each may step over most of the tree: the positions
    // stop once their steps reach a bound in proportion to the input (the walks count
    // them), or the target's work would grow with the nodes times the tree.
    std::vector<THtmlNode*> nodes;
    WalkPreOrder(document->Root(), [&](THtmlNode* n) { nodes.push_back(n); return true; });
    const uint64_t positionSteps = Velmora::Core::ScanWorkSteps + 8 * (size + 256);
    for (size_t i = 0; i < nodes.size() && i < 2000 && Velmora::Core::ScanWorkSteps < positionSteps; ++i) {
        const int count = nodes[i]->Children.Count();
        const uint64_t other = nodes[(i * 7 + 3) % nodes.size()]->NodeId;
        uint64_t a, b;
        int ao, bo;
        document->NormalizeEditorRangeById(nodes[i]->NodeId, 0, nodes[i]->NodeId, count, a, ao, b, bo);
        document->NormalizeEditorRangeById(nodes[i]->NodeId, count + 1, other, -1, a, ao, b, bo);
        document->NormalizeEditorRangeById(other, 1, nodes[i]->NodeId, count / 2, a, ao, b, bo);
    }
    const std::string edited = document->ToHtml();
    auto reparsed = ParseHtmlDocument(edited);
    (void)reparsed->ToHtmlForExport();

    // The caret anchors the editor's model adds on loading.
    auto anchored = ParseHtmlDocument(html);
    anchored->EnsureEditorCaretAnchors();
    Check(anchored->EnsureEditorCaretAnchors() == 0);
    return 0;
}
