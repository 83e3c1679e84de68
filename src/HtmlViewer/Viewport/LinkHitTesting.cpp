// The link under a point of a scene, topmost first: table cells (their own link, then
// the link tokens of their text), text tokens, nested HTML laid out inside containers
// and cells, and an item's own link; and the activation record a host gets for a link,
// with the download attribute of its anchor read from a fresh parse of the document.

#include "HtmlViewer/Viewport/ViewerLinks.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Scene/TableCellRender.h"
#include "HtmlViewer/Scene/TablePaintModel.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <exception>
#include <memory>
#include <numeric>

namespace HtmlViewer {

using Velmora::Core::Trim;

namespace {

// Text of nothing but white space counts as no link, so a cell, token or item with such an href is
// passed over and the search goes on.
bool IsBlank(const std::string& AText) { return Trim(AText).empty(); }

// Left and top edges are inside, right and bottom edges outside, so a point on the border of two
// adjoining rects hits just one of them: with cells 0..100 and 100..200, x = 100 belongs to the
// second.
bool Contains(const TRectF& ARect, TPointF APoint)
{
    return APoint.X >= ARect.Left && APoint.X < ARect.Right && APoint.Y >= ARect.Top && APoint.Y < ARect.Bottom;
}

// The node that names a cell's link: a run with that link, else any run with a node.
uint64_t CellLinkNodeId(const THtmlLayoutCell& ACell)
{
    // The hrefs are compared exactly, untrimmed. A cell may mix runs with several links, and the
    // node should be one that carries the link being reported.
    for (const THtmlLayoutRun& run : ACell.Runs)
        if (run.SourceNodeId != 0 && run.LinkHref == ACell.LinkHref)
            return run.SourceNodeId;
    for (const THtmlLayoutRun& run : ACell.Runs)
        if (run.SourceNodeId != 0)
            return run.SourceNodeId;
    // With 0 as the node, TryBuildLinkActivation skips its walk up the tree and relies on the href
    // being unique in the document.
    return 0;
}

// One search from the top scene down through its nested scenes. InItems calls itself on the same
// object, so CellContext is shared by all levels. The href and node id are written only on a hit;
// a miss leaves them as they were.
struct TLinkSearch {
    THtmlViewerViewport& Viewport;
    // One cell render context for the whole search, made on first need.
    std::shared_ptr<IHtmlTableCellRenderContext> CellContext;

    // Finds the link of the topmost cell under the point that has one. A cell without a link there
    // doesn't end the search: cells painted below it are tried next.
    bool InCells(const THtmlPaintItem& AItem, TPointF APoint, std::string& AHref, uint64_t& ANodeId)
    {
        const size_t count = AItem.Table().CellItems.size();
        std::vector<int32_t> order;
        // The stored paint order is used only if it has one entry per cell. Otherwise the order
        // starts as 0, 1, 2 and so on and is sorted here, so hit testing still has an order that
        // covers the cells.
        if (AItem.Table().CellPaintOrder.size() == count) {
            order = AItem.Table().CellPaintOrder;
        } else {
            order.resize(count);
            std::iota(order.begin(), order.end(), 0);
            SortTableCellPaintOrder(AItem.Table().CellItems, order);
        }
        // What is painted last lies on top, so the order is read backwards.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const int32_t index = *it;
            // The indexes come from stored data and there may be fewer rects than cells, so both
            // bounds are checked before either list is read.
            if (index < 0 || static_cast<size_t>(index) >= count
                || static_cast<size_t>(index) >= AItem.Table().CellRects.size())
                continue;
            const THtmlLayoutCell& cell = AItem.Table().CellItems[static_cast<size_t>(index)];
            const TRectF& rect = AItem.Table().CellRects[static_cast<size_t>(index)];
            if (cell.VisibilityHidden || !Contains(rect, APoint))
                continue;
            // The cell's own link holds for its whole rect and wins over a different link in its
            // text.
            if (!IsBlank(cell.LinkHref)) {
                AHref = cell.LinkHref;
                ANodeId = CellLinkNodeId(cell);
                return true;
            }
            if (!CellContext)
                CellContext = CreateTableCellRenderContext(&Viewport);
            if (!CellContext)
                continue;
            float height = 0;
            // The tokens are laid out anew for this cell within its rect, and their rects are
            // tested against the same point as the cell's. The height is filled in by the call and
            // not needed here.
            for (const THtmlTextLayoutToken& token : CellContext->BuildCellParagraphTokens(cell, rect, height)) {
                if (!IsBlank(token.LinkHref) && Contains(token.Rect, APoint)) {
                    AHref = token.LinkHref;
                    ANodeId = token.SourceNodeId;
                    return true;
                }
            }
        }
        return false;
    }

    // Tests the items from last to first, as the later ones are painted on top. Inside one item
    // the order is cells, text tokens, nested HTML, own link, from the most specific to the
    // widest. An item that contains the point but yields no link lets the search go on to the
    // items beneath it.
    bool InItems(
        const std::vector<THtmlPaintItem>& AItems, TPointF APoint, std::string& AHref, uint64_t& ANodeId, int ADepth)
    {
        // Nested HTML can itself hold nested HTML, so this limit ends the recursion. The scene
        // itself is depth 0.
        if (ADepth > MaxSceneQueryDepth)
            return false;
        for (auto it = AItems.rbegin(); it != AItems.rend(); ++it) {
            const THtmlPaintItem& item = *it;
            // Skipping a hidden item also skips its cells and its nested HTML.
            if (item.VisibilityHidden || !Contains(item.Rect, APoint))
                continue;
            // 1.
            if ((item.Kind == mpiTableRow || item.Kind == mpiTableGroup) && !item.Table().CellItems.empty()
                && InCells(item, APoint, AHref, ANodeId))
                return true;
            // 2.
            if (item.Kind == mpiText) {
                for (const THtmlTextLayoutToken& token : item.TextTokens) {
                    if (!IsBlank(token.LinkHref) && Contains(token.Rect, APoint)) {
                        AHref = token.LinkHref;
                        ANodeId = token.SourceNodeId;
                        return true;
                    }
                }
            }
            // 3. Nested HTML, with the point relative to the content box.
            if (!IsBlank(item.NestedHtml)) {
                // The nested scene has its own origin at the top left of the content box. With the
                // box at (40, 100), the point (55, 130) is looked up at (15, 30).
                const TRectF content = GetPaintItemContentRect(item);
                if (Contains(content, APoint) && content.Width() > 0) {
                    if (const THtmlSharedSceneEntry nested
                        = BuildNestedHtmlScene(item.NestedHtml, content.Width(), &Viewport))
                        if (InItems(nested->Items, { APoint.X - content.Left, APoint.Y - content.Top }, AHref, ANodeId,
                                ADepth + 1))
                            return true;
                }
            }
            // 4.
            if (!IsBlank(item.Url)) {
                // The item's own link covers its whole rect, so it comes last; tested earlier, it
                // would hide the links of the text and nested content inside it.
                AHref = item.Url;
                ANodeId = item.SourceNodeId;
                return true;
            }
        }
        return false;
    }
};

// The "a" elements whose href is AHref, in pre-order; the last one found.
int CountAnchorsWithHref(THtmlNode* ARoot, const std::string& AHref, THtmlNode*& ALast)
{
    int count = 0;
    ALast = nullptr;
    WalkPreOrder(ARoot, [&](THtmlNode* ANode) {
        // AHref has to arrive trimmed, as only the attribute is trimmed here. The texts are
        // compared as written: a relative href doesn't match its absolute form.
        if (ANode->IsTag("a") && std::string(Trim(ANode->Attr("href"))) == AHref) {
            ++count;
            ALast = ANode;
        }
        // The walk goes on after a match, because the caller has to know whether there is a second
        // one.
        return true;
    });
    return count;
}

}

// On false the href is empty and the node id 0, whatever the caller passed in.
bool THtmlViewerViewport::TryGetLinkUrlAtPoint(
    TPointF APoint, const std::vector<THtmlPaintItem>& AItems, std::string& AHref, uint64_t& ASourceNodeId)
{
    AHref.clear();
    ASourceNodeId = 0;
    TLinkSearch search { *this, nullptr };
    if (search.InItems(AItems, APoint, AHref, ASourceNodeId, 0))
        return true;
    AHref.clear();
    ASourceNodeId = 0;
    return false;
}

// True means that there is a link to activate, not that its anchor was found; only a blank href
// gives false. When the document is blank or can't be parsed, or no anchor is settled on, the
// record holds just the href.
bool TryBuildLinkActivation(
    const std::string& AHtml, const std::string& AHref, uint64_t ASourceNodeId, THtmlViewerLinkActivation& ALink)
{
    // 1.
    ALink = {};
    ALink.Href = std::string(Trim(AHref));
    if (ALink.Href.empty())
        return false;
    // 2.
    if (Trim(AHtml).empty())
        return true;
    // A failed parse must not cost the user the link, so an exception only resets the download
    // fields and the function still returns true.
    try {
        // 3.
        const std::unique_ptr<THtmlDomDocument> document = THtmlDomDocument::Parse(AHtml);
        if (!document)
            return true;
        // 4. From the node that carries the link upwards.
        THtmlNode* anchor = nullptr;
        // The id may belong to an element inside the anchor, hence the climb through the parents.
        // The href must match too, so an id that leads elsewhere finds nothing and the count below
        // decides.
        for (THtmlNode* node = ASourceNodeId != 0 ? document->FindNodeById(ASourceNodeId) : nullptr; node;
             node = node->Parent) {
            if (node->IsTag("a") && std::string(Trim(node->Attr("href"))) == ALink.Href) {
                anchor = node;
                break;
            }
        }
        // 5. Else the only anchor with that href.
        if (!anchor) {
            // Two anchors with the same href, one with a download attribute and one without, can't
            // be told apart by href. The count is then 2 and neither is used.
            THtmlNode* last = nullptr;
            if (CountAnchorsWithHref(document->Root(), ALink.Href, last) == 1)
                anchor = last;
        }
        // 6.
        if (anchor) {
            // The flag depends on the attribute being present, not on its value: an empty one
            // gives true with an empty file name.
            ALink.HasDownloadAttribute = anchor->Attributes.Has("download");
            if (ALink.HasDownloadAttribute)
                ALink.SuggestedFileName = std::string(Trim(anchor->Attr("download")));
        }
    } catch (const std::exception&) {
        ALink.HasDownloadAttribute = false;
        ALink.SuggestedFileName.clear();
    }
    return true;
}

}
