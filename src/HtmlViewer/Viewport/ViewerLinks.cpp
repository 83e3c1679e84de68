// Link hit tests, hover feedback, link activation, scene probes and queries, and the
// scrolling to a URL fragment of the shown document.

#include "HtmlViewer/Viewport/ViewerLinks.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Resources/DownloadNames.h"
#include "HtmlViewer/Scene/TableCellRender.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Viewport/FormControls.h"
#include "HtmlViewer/Viewport/ItemPainting.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/PlainToolTip.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/ScenePositioning.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QCursor>
#include <QScrollBar>

#include <algorithm>
#include <charconv>
#include <memory>

namespace HtmlViewer {

using Velmora::Core::Trim;

namespace {

// Answers questions about the laid-out scene in FItems and turns a pointer position into a cursor,
// a tooltip and link events. The walks go depth first through items, table cells and nested HTML;
// a nested scene is built for the width of its container and visited with the container's corner
// as the offset. Hovering and activation both start from a hit test on FItems, and FHoveredLink
// keeps the last reported href so that the hover event fires on a change. Fragment scrolling
// parses FHtml again and finds the painted place of a node through the source ids that the markup
// and the paint items share.
bool IsBlank(const std::string& AText) { return Trim(AText).empty(); }

// The midpoint of the rectangle, moved by the offset: left 10, right 30 and an offset of 5 give X
// = 5 + 20 = 25.
TPointF Centre(const TRectF& ARect, TPointF AOffset)
{
    return { AOffset.X + (ARect.Left + ARect.Right) / 2, AOffset.Y + (ARect.Top + ARect.Bottom) / 2 };
}

// Gives an empty entry for blank HTML or a width that is not positive, so callers test the result
// before they read its items. The negated comparison turns away a NaN width as well.
THtmlSharedSceneEntry NestedScene(THtmlViewerViewport& AViewport, const std::string& AHtml, float AWidth)
{
    if (IsBlank(AHtml) || !(AWidth > 0))
        return {};
    return BuildNestedHtmlScene(AHtml, AWidth, &AViewport);
}

// Qt's backward diagonal runs from the top right to the bottom left corner, so NESW maps to
// SizeBDiagCursor and NWSE to SizeFDiagCursor.
Qt::CursorShape CursorShapeOf(THtmlCursor ACursor)
{
    switch (ACursor) {
    case crDefault: return Qt::ArrowCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    }
    // Reached for a value outside the listed enumerators, which an int8_t enum can hold.
    return Qt::ArrowCursor;
}

}

// Opposite handles share a cursor because both are dragged along the same axis. No handle means
// the image as a whole, which shows the move cursor.
THtmlCursor ResizeHandleCursor(THtmlImageResizeHandle AHandle)
{
    switch (AHandle) {
    case hirhTopLeft:
    case hirhBottomRight: return crSizeNWSE;
    case hirhTop:
    case hirhBottom: return crSizeNS;
    case hirhTopRight:
    case hirhBottomLeft: return crSizeNESW;
    case hirhRight:
    case hirhLeft: return crSizeWE;
    case hirhNone: return crSizeAll;
    }
    return crSizeAll;
}

// ---------------------------------------------------------------------------------------
// Scene probes and queries

void CollectSceneProbes(THtmlViewerViewport& AViewport, const std::vector<THtmlPaintItem>& AItems, TPointF AOffset,
    THtmlSceneProbes& ATextProbes, THtmlSceneProbes& AImageProbes, int ADepth)
{
    // Bounds the recursion: depth 40 is still walked, depth 41 adds nothing and leaves the probes
    // gathered so far in place.
    if (ADepth > MaxSceneQueryDepth)
        return;
    // Made at the first table of this call and shared by the later ones, so a scene without tables
    // does not create it.
    std::shared_ptr<IHtmlTableCellRenderContext> context;
    for (const THtmlPaintItem& source : AItems) {
        if (source.VisibilityHidden)
            continue;
        // The copy is moved, not the scene's own item, so the rectangles that go into the probes
        // already include the offset.
        const THtmlPaintItem item = CopyPaintItemWithOffset(source, AOffset.X, AOffset.Y);
        switch (item.Kind) {
        case mpiText:
            CollectPaintItemSceneProbes(item, ATextProbes, AImageProbes);
            break;
        case mpiRule:
            break;
        case mpiImage:
            AddImageSceneProbe(AImageProbes, item.ImageAlt, item.ImageCaption, item.ImageKey, item.Url, item.Rect);
            break;
        case mpiTableRow:
        case mpiTableGroup: {
            if (!context)
                context = CreateTableCellRenderContext(&AViewport);
            // The input holds addresses of the item's lists, not copies, so item has to stay alive
            // until the cells have been collected.
            THtmlTableCellPaintInput input;
            input.Cells = &item.Table().Cells;
            input.CellItems = &item.Table().CellItems;
            input.CellRects = &item.Table().CellRects;
            input.TableCells = &item.Table().TableCells;
            input.TableBorderCollapse = item.TableBorderCollapse;
            CollectTableCellSceneProbes(context.get(), input, ATextProbes, AImageProbes, ADepth);
            break;
        }
        case mpiContainer:
            if (!IsBlank(item.NestedHtml)) {
                const TRectF content = GetPaintItemContentRect(item);
                if (const THtmlSharedSceneEntry nested = NestedScene(AViewport, item.NestedHtml, content.Width())) {
                    // Nested content can be lower than its container: it is placed by its visual
                    // height and the item's vertical alignment first, then pushed down by its
                    // content offset. The item was moved above, so this corner is passed on as it
                    // is; adding AOffset again would shift the content twice.
                    TRectF place = AlignRectVertically(content, item.NestedVisualHeight, item.VerticalAlign);
                    place.Top += item.NestedContentOffsetY;
                    CollectSceneProbes(AViewport, nested->Items, { place.Left, place.Top }, ATextProbes, AImageProbes,
                        ADepth + 1);
                }
            }
            break;
        }
    }
}

// Takes the first link in item order. Within one item the order is text tokens, table cells,
// nested HTML and last the item's own Url. The outputs are reset on entry, so false leaves a blank
// href, node 0 and the point 0,0.
bool TryGetFirstLinkInItems(THtmlViewerViewport& AViewport, const std::vector<THtmlPaintItem>& AItems,
    TPointF AOffset, std::string& AHref, uint64_t& ASourceNodeId, TPointF& APoint, int ADepth)
{
    AHref.clear();
    ASourceNodeId = 0;
    APoint = { 0, 0 };
    if (ADepth > MaxSceneQueryDepth)
        return false;
    std::shared_ptr<IHtmlTableCellRenderContext> context;
    // Fills the three outputs and returns true, so that each place that finds a link can leave
    // through it. The offset is added here because the rectangles of this walk are still relative
    // to their own scene.
    const auto answer = [&](const std::string& AHrefFound, uint64_t ANodeId, const TRectF& ARect) {
        AHref = AHrefFound;
        ASourceNodeId = ANodeId;
        APoint = Centre(ARect, AOffset);
        return true;
    };
    for (const THtmlPaintItem& item : AItems) {
        if (item.VisibilityHidden)
            continue;
        if (item.Kind == mpiText) {
            for (const THtmlTextLayoutToken& token : item.TextTokens) {
                if (!IsBlank(token.LinkHref))
                    return answer(token.LinkHref, token.SourceNodeId, token.Rect);
            }
        }
        if (item.Kind == mpiTableRow || item.Kind == mpiTableGroup) {
            // The two lists run in parallel; the shorter one sets the count, so a cell without a
            // rectangle is not looked at.
            const size_t cells = std::min(item.Table().CellItems.size(), item.Table().CellRects.size());
            for (size_t i = 0; i < cells; ++i) {
                const THtmlLayoutCell& cell = item.Table().CellItems[i];
                if (cell.VisibilityHidden)
                    continue;
                if (!IsBlank(cell.LinkHref)) {
                    uint64_t node = 0;
                    // A link on the whole cell still needs a source node. A run with the same href
                    // is preferred, then the first run with any node id. With run ids 0, 7 and 9,
                    // where only 9 has the cell's href, the answer is 9; if no run has that href
                    // it is 7.
                    for (const THtmlLayoutRun& run : cell.Runs) {
                        if (run.SourceNodeId != 0 && run.LinkHref == cell.LinkHref) {
                            node = run.SourceNodeId;
                            break;
                        }
                    }
                    for (size_t r = 0; node == 0 && r < cell.Runs.size(); ++r)
                        node = cell.Runs[r].SourceNodeId;
                    return answer(cell.LinkHref, node, item.Table().CellRects[i]);
                }
                if (!context)
                    context = CreateTableCellRenderContext(&AViewport);
                // Without a context the cell's text cannot be laid out into tokens. Links on whole
                // cells are still found, as they were tested before this.
                if (!context)
                    continue;
                float height = 0;
                for (const THtmlTextLayoutToken& token : context->BuildCellParagraphTokens(cell, item.Table().CellRects[i], height)) {
                    if (!IsBlank(token.LinkHref))
                        return answer(token.LinkHref, token.SourceNodeId, token.Rect);
                }
            }
        }
        if (!IsBlank(item.NestedHtml)) {
            const TRectF content = GetPaintItemContentRect(item);
            // The item itself was not moved in this walk, so AOffset has to be added to the
            // content corner for the nested items.
            if (const THtmlSharedSceneEntry nested = NestedScene(AViewport, item.NestedHtml, content.Width())) {
                if (TryGetFirstLinkInItems(AViewport, nested->Items,
                        { AOffset.X + content.Left, AOffset.Y + content.Top }, AHref, ASourceNodeId, APoint, ADepth + 1))
                    return true;
            }
        }
        // Comes last so that a link inside the container wins over the link on the container
        // itself.
        if (!IsBlank(item.Url))
            return answer(item.Url, item.SourceNodeId, item.Rect);
    }
    return false;
}

// Looks for the smallest top, not the first one in paint order, so the whole scene is walked:
// matches at 120 and then 80 give 80. False leaves ATop at 0.
bool TryGetTopOfNodesInItems(THtmlViewerViewport& AViewport, const std::unordered_set<uint64_t>& ANodeIds,
    const std::vector<THtmlPaintItem>& AItems, TPointF AOffset, float& ATop, int ADepth)
{
    ATop = 0;
    if (ANodeIds.empty() || ADepth > MaxSceneQueryDepth)
        return false;
    bool found = false;
    // The flag is needed because ATop starts at 0, which would otherwise beat every match further
    // down.
    const auto offer = [&](float ATopCandidate) {
        if (!found || ATopCandidate < ATop)
            ATop = ATopCandidate;
        found = true;
    };
    // Id 0 stands for no source node and must not match, even if the set should contain it.
    const auto inSet = [&](uint64_t AId) { return AId != 0 && ANodeIds.count(AId) != 0; };
    for (const THtmlPaintItem& item : AItems) {
        if (item.VisibilityHidden)
            continue;
        if (inSet(item.SourceNodeId))
            offer(AOffset.Y + item.Rect.Top);
        for (const THtmlTextLayoutToken& token : item.TextTokens) {
            if (inSet(token.SourceNodeId))
                offer(AOffset.Y + token.Rect.Top);
        }
        for (size_t i = 0; i < item.Table().CellRects.size() && i < item.Table().CellItems.size(); ++i) {
            const THtmlLayoutCell& cell = item.Table().CellItems[i];
            if (cell.VisibilityHidden)
                continue;
            // One matching run is enough, and the top offered is that of the cell, not of the line
            // the run stands on.
            if (std::any_of(cell.Runs.begin(), cell.Runs.end(), [&](const THtmlLayoutRun& ARun) { return inSet(ARun.SourceNodeId); }))
                offer(AOffset.Y + item.Table().CellRects[i].Top);
        }
        if (!IsBlank(item.NestedHtml)) {
            const TRectF content = GetPaintItemContentRect(item);
            if (const THtmlSharedSceneEntry nested = NestedScene(AViewport, item.NestedHtml, content.Width())) {
                float nestedTop = 0;
                // The nested walk was given the full offset, so its top is offered without adding
                // anything.
                if (TryGetTopOfNodesInItems(AViewport, ANodeIds, nested->Items,
                        { AOffset.X + content.Left, AOffset.Y + content.Top }, nestedTop, ADepth + 1))
                    offer(nestedTop);
            }
        }
    }
    return found;
}

// ---------------------------------------------------------------------------------------
// Links and hover of the viewport

std::string THtmlViewerViewport::GetLinkUrlAt(TPointF APoint, const std::vector<THtmlPaintItem>& AItems)
{
    std::string href;
    uint64_t node = 0;
    TryGetLinkUrlAtPoint(APoint, AItems, href, node);
    return href;
}

// The first rule that applies decides: a running image drag, the selected image, a link, a form
// control, and otherwise the I-beam. When an image decides, link stays empty, so a link hovered
// before is reported as left.
void THtmlViewerViewport::UpdateHoverCursor(TPointF APoint)
{
    THtmlCursor cursor = crIBeam;
    std::string link;
    bool decided = false;
    if (FEditable) {
        // A running drag keeps its cursor wherever the pointer is; the image bounds are not
        // tested.
        if (FImageResizeActive) {
            cursor = ResizeHandleCursor(FImageResizeHandle);
            decided = true;
        } else if (FImageMoveActive) {
            cursor = crSizeAll;
            decided = true;
        } else {
            EnsureSelectionTokens();
            // The selected image stands for the selected object until editable objects
            // answer for text boxes too.
            uint64_t node = 0;
            TRectF bounds;
            if (TryGetSelectedImageToken(FSelectionTokens, FSelection, node, bounds)) {
                THtmlImageResizeHandle handle = hirhNone;
                // The handles are asked first because the test of the body includes its edges and
                // would claim a handle's points there.
                if (HitTestResizeHandle(bounds, APoint, handle)) {
                    cursor = ResizeHandleCursor(handle);
                    decided = true;
                } else if (bounds.Left <= APoint.X && APoint.X <= bounds.Right && bounds.Top <= APoint.Y
                    && APoint.Y <= bounds.Bottom) {
                    cursor = crSizeAll;
                    decided = true;
                }
            }
        }
    }
    if (!decided) {
        link = GetLinkUrlAt(APoint, FItems);
        if (!link.empty())
            cursor = crHandPoint;
        // Controls that act on a click show the hand too.
        uint64_t control = 0;
        THtmlViewerFormControlSnapshot snapshot;
        // A link takes precedence over a control. Disabled controls and the three text kinds keep
        // the I-beam. The order of the tests matters, since the snapshot can be read only after
        // the hit test has named the control.
        if (link.empty() && FFormState && TryGetFormControlNodeAt(APoint, FItems, control)
            && FFormState->TryGetControl(control, snapshot) && !snapshot.Disabled
            && snapshot.Kind != hfckText && snapshot.Kind != hfckPassword && snapshot.Kind != hfckTextarea)
            cursor = crHandPoint;
    }
    setCursor(CursorShapeOf(cursor));
    // A widget with a cursor of its own does not take over its parent's, so the canvas is set
    // along with the viewport.
    if (FCanvas) {
        FCanvas->setCursor(CursorShapeOf(cursor));
        FCanvas->setToolTip(PlainToolTip(QString::fromStdString(link)));
    }
    if (link != FHoveredLink) {
        // Stored before the event is fired, so a handler that causes another hover update over the
        // same link does not get the event again.
        FHoveredLink = link;
        if (FOnLinkHover)
            FOnLinkHover(this, link);
    }
}

void THtmlViewerViewport::ClearHoveredLink()
{
    setCursor(Qt::ArrowCursor);
    if (FCanvas) {
        FCanvas->setCursor(Qt::ArrowCursor);
        FCanvas->setToolTip({});
    }
    // Reports an empty href once; a second call finds nothing hovered and stays silent.
    if (!FHoveredLink.empty()) {
        FHoveredLink.clear();
        if (FOnLinkHover)
            FOnLinkHover(this, {});
    }
}

bool THtmlViewerViewport::TryGetLinkActivationAt(TPointF APoint, THtmlViewerLinkActivation& ALink)
{
    ALink = {};
    std::string href;
    uint64_t node = 0;
    if (!TryGetLinkUrlAtPoint(APoint, FItems, href, node))
        return false;
    // The scene supplies the href and the source node, the markup in FHtml the rest of the
    // activation. A hit therefore still gives false when no fitting anchor is found there.
    return TryBuildLinkActivation(FHtml, href, node, ALink);
}

bool THtmlViewerViewport::TryGetFirstLinkActivation(THtmlViewerLinkActivation& ALink, TPointF& APoint)
{
    ALink = {};
    APoint = { 0, 0 };
    std::string href;
    uint64_t node = 0;
    TPointF point;
    if (!TryGetFirstLinkInItems(*this, FItems, { 0, 0 }, href, node, point))
        return false;
    if (!TryBuildLinkActivation(FHtml, href, node, ALink))
        return false;
    // Written only after the activation was built, so that false leaves the point at 0,0.
    APoint = point;
    return true;
}

void THtmlViewerViewport::ActivateLinkAt(TPointF APoint)
{
    THtmlViewerLinkActivation link;
    if (!TryGetLinkActivationAt(APoint, link))
        return;
    // Both events fire for one activation. The link is a local copy, so the second handler still
    // gets the right href if the first one has loaded another document.
    if (FOnLinkActivate)
        FOnLinkActivate(this, link);
    if (FOnLinkClick)
        FOnLinkClick(this, link.Href);
}

// ---------------------------------------------------------------------------------------
// Fragment scrolling

namespace {

// Prefix of a comment that stands before a text node: followed by 42, it gives that text node the
// source id 42.
constexpr std::string_view TextSourceIdMarker = "velmora-layout-text-source-id=";

// The whole trimmed text has to be a decimal number other than 0 that fits 64 bits: 42 with blanks
// around it passes; 42x, 0, -1 and empty text do not. AId may hold a partial number on false, so
// it is to be read on true only.
bool TryParseNodeId(std::string_view AText, uint64_t& AId)
{
    AText = Trim(AText);
    AId = 0;
    const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), AId);
    return error == std::errc() && end == AText.data() + AText.size() && AId != 0;
}

THtmlNode* FindNodeByAttribute(THtmlNode* ANode, std::string_view AName, const std::string& AValue, bool AAnchorsOnly)
{
    THtmlNode* found = nullptr;
    WalkPreOrder(ANode, [&](THtmlNode* ANodeVisited) {
        // Keeps the first match in document order if the walk calls back again after it.
        if (found)
            return false;
        if (ANodeVisited->IsElement() && (!AAnchorsOnly || ANodeVisited->IsTag("a"))
            && ANodeVisited->Attributes.Has(AName) && ANodeVisited->Attr(AName) == AValue) {
            found = ANodeVisited;
            return false;
        }
        return true;
    });
    return found;
}

// Adds every id under which the content of the subtree may have been painted: the nodes' own ids,
// the ids in the layout attribute and the ids in marker comments. The set is not cleared here.
void CollectSourceIds(THtmlNode* ANode, std::unordered_set<uint64_t>& AIds)
{
    if (!ANode)
        return;
    uint64_t id = 0;
    // A text node's marker is the comment just before it among its siblings.
    if (ANode->IsText() && ANode->Parent) {
        const THtmlNodeList& siblings = ANode->Parent->Children;
        const int index = siblings.IndexOf(ANode);
        if (index > 0 && siblings[index - 1]->Kind == hnComment) {
            const std::string_view comment = Trim(siblings[index - 1]->Text);
            if (FastStartsText(TextSourceIdMarker, comment) && TryParseNodeId(comment.substr(TextSourceIdMarker.size()), id))
                AIds.insert(id);
        }
    }
    // Below the node the walk knows each child's previous sibling, so no child is looked
    // up in its parent's list again.
    std::vector<THtmlNode*> pending { ANode };
    // The stack is a list on the heap, so deeply nested markup does not deepen the call stack.
    while (!pending.empty()) {
        THtmlNode* node = pending.back();
        pending.pop_back();
        if (node->NodeId != 0)
            AIds.insert(node->NodeId);
        if (node->IsElement() && TryParseNodeId(node->Attr("data-vel-layout-source-id"), id))
            AIds.insert(id);
        const THtmlNodeList& children = node->Children;
        for (int i = children.Count() - 1; i >= 0; --i) {
            THtmlNode* child = children[i];
            if (child->IsText() && i > 0 && children[i - 1]->Kind == hnComment) {
                const std::string_view comment = Trim(children[i - 1]->Text);
                if (FastStartsText(TextSourceIdMarker, comment)
                    && TryParseNodeId(comment.substr(TextSourceIdMarker.size()), id))
                    AIds.insert(id);
            }
            pending.push_back(child);
        }
    }
}

}

// An empty fragment means the top of the document. Otherwise an element with that id is looked
// for, then an anchor with that name, then the word top. A target that paints nothing is replaced
// by its parent or by the next painted content after it. False leaves the scroll position
// unchanged.
bool THtmlViewerViewport::ScrollToHtmlFragment(const std::string& AFragment)
{
    std::string fragment = AFragment;
    if (!fragment.empty() && fragment.front() == '#')
        fragment.erase(0, 1);
    // A plus sign is a plus sign, not an encoded space.
    std::string escaped;
    escaped.reserve(fragment.size());
    // The fragment a+b%20c becomes a%2Bb%20c here and is decoded to a+b c.
    for (const char c : fragment) {
        if (c == '+')
            escaped += "%2B";
        else
            escaped += c;
    }
    std::string decoded;
    // If decoding fails, the fragment is looked up as it was written.
    if (PercentDecodeToBytes(escaped, static_cast<int64_t>(escaped.size()), decoded))
        fragment = decoded;
    // The fraction is cut off, so a top of 120.7 scrolls to 120 and not past the line. The scroll
    // bar limits the value to its range, so a target near the end may stay below the top edge.
    const auto scrollTo = [this](float ATop) { verticalScrollBar()->setValue(static_cast<int>(std::max(0.0f, ATop))); };
    if (fragment.empty()) {
        scrollTo(0);
        return true;
    }
    // No scene yet: the document is laid out first (exact).
    if (FItems.empty() && !FHtml.empty())
        RunDocumentLifecycle(false);
    // The nodes found below belong to this tree, so it has to live until the end of the method.
    const std::unique_ptr<THtmlDomDocument> document = THtmlDomDocument::Parse(FHtml);
    std::unordered_set<uint64_t> ids;
    const auto tryGetNodeTop = [&](THtmlNode* ANode, float& ATop) {
        // CollectSourceIds only adds; without the clear, ids of nodes tried earlier would still
        // match.
        ids.clear();
        CollectSourceIds(ANode, ids);
        return TryGetTopOfNodesInItems(*this, ids, FItems, { 0, 0 }, ATop);
    };
    THtmlNode* target = FindNodeByAttribute(document->Root(), "id", fragment, false);
    if (!target)
        target = FindNodeByAttribute(document->Root(), "name", fragment, true);
    if (!target) {
        // Tested after the lookups, so an element that really has the id top wins over the start
        // of the document.
        if (Velmora::Core::AsciiEqualsIgnoreCase(fragment, "top")) {
            scrollTo(0);
            return true;
        }
        return false;
    }
    float top = 0;
    if (tryGetNodeTop(target, top)) {
        scrollTo(top);
        return true;
    }
    // The target paints nothing itself, as with an empty anchor. The html and body elements are
    // left out because their subtree is the whole document, whose smallest top would lead back to
    // the start.
    THtmlNode* parent = target->Parent;
    if (parent && parent->IsElement() && !FastMatchText(parent->TagName, { "html", "body" })
        && tryGetNodeTop(parent, top)) {
        scrollTo(top);
        return true;
    }
    // Tries the later siblings of the target, then those of its parent and so on up to the root,
    // which visits the content after the target in document order. The first painted piece wins.
    for (THtmlNode* current = target; current->Parent; current = current->Parent) {
        const THtmlNodeList& siblings = current->Parent->Children;
        for (int i = siblings.IndexOf(current) + 1; i < siblings.Count(); ++i) {
            if (tryGetNodeTop(siblings[i], top)) {
                scrollTo(top);
                return true;
            }
        }
    }
    return false;
}

}
