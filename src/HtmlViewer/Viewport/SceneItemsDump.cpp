/*
 * Turns a list of paint items and a height into indented JSON text, one object per item in list
 * order. It works from its arguments alone and keeps no state between calls. Most optional members
 * are left out when empty or unset, so a reader must take a missing member as the default.
 */
#include "HtmlViewer/Viewport/SceneItemsDump.h"

#include "HtmlViewer/Scene/SceneJson.h"
#include "HtmlViewer/Scene/SceneModelJson.h"

#include <nlohmann/json.hpp>

namespace HtmlViewer {

namespace {

nlohmann::ordered_json Rect(const TRectF& ARect)
{
    // Each element is a pair that starts with a string, which makes nlohmann build an object here
    // and not an array. The right and bottom edges are not written; they follow from the position
    // and the size.
    return { { "left", ARect.Left }, { "top", ARect.Top }, { "width", ARect.Width() }, { "height", ARect.Height() } };
}

}

std::string DumpSceneItemsJson(const std::vector<THtmlPaintItem>& AItems, float AHeight)
{
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& item : AItems) {
        nlohmann::ordered_json object;
        object["kind"] = PaintItemKindName(item.Kind);
        object["paintOrder"] = item.PaintOrder;
        object["sourceNodeId"] = item.SourceNodeId;
        object["sourceBlockIndex"] = item.SourceBlockIndex;
        object["sourceBlockCount"] = item.SourceBlockCount;
        object["rect"] = Rect(item.Rect);
        if (!item.Text.empty())
            object["text"] = item.Text;
        if (!item.TextTokens.empty()) {
            nlohmann::ordered_json tokens = nlohmann::ordered_json::array();
            for (const auto& token : item.TextTokens)
                tokens.push_back({ { "text", token.Text }, { "rect", Rect(token.Rect) } });
            object["tokens"] = tokens;
        }
        // The key decides for both members: an empty alternative text is still written beside a
        // key, and one without a key is dropped.
        if (!item.ImageKey.empty()) {
            object["imageKey"] = item.ImageKey;
            object["imageAlt"] = item.ImageAlt;
        }
        if (!item.Url.empty())
            object["url"] = item.Url;
        if (item.FormControlKind != hfckNone)
            object["formControlKind"] = static_cast<int>(item.FormControlKind);
        // Only the size of the nested HTML in bytes is written, not its text.
        if (!item.NestedHtml.empty())
            object["nestedHtmlLength"] = item.NestedHtml.size();
        // The number of cells appears for an item of any kind that has cell rects; the full table
        // below is for rows and groups only.
        if (!item.Table().CellRects.empty())
            object["cells"] = item.Table().CellRects.size();
        if (item.Kind == mpiTableRow || item.Kind == mpiTableGroup) {
            // AddSceneTableToJson takes a scene table, so one is put together from the item's own
            // fields and its table record. Its members are added to the item's object.
            THtmlSceneTable table;
            table.CellRects = item.Table().CellRects;
            table.TableRowRects = item.Table().TableRowRects;
            table.TableColumnWidths = item.Table().TableColumnWidths;
            table.TableCellSpacing = item.TableCellSpacing;
            table.TableBorderCollapse = item.TableBorderCollapse;
            table.TableKey = item.TableKey;
            table.TableCells = item.Table().TableCells;
            table.TableSolverTrace = item.Table().TableSolverTrace;
            table.TableRows = item.Table().TableRows;
            AddSceneTableToJson(object, table);
        }
        if (item.FillColor != 0)
            object["fillColor"] = item.FillColor;
        object["opacity"] = item.Opacity;
        object["positionKind"] = static_cast<int>(item.PositionKind);
        object["zIndex"] = item.ZIndex;
        // The flag decides, not the value, so a z-index is never shown where none was set.
        if (item.HasEscapingPositiveZIndex)
            object["escapingPositiveZIndex"] = item.EscapingPositiveZIndex;
        items.push_back(std::move(object));
    }
    nlohmann::ordered_json root;
    root["height"] = AHeight;
    root["items"] = std::move(items);
    // The texts must be valid UTF-8, because dump throws on a string that is not.
    return root.dump(2) + "\n";
}

}
