/*
 * Turns a layout kernel into JSON text, with its constraint spaces and fragments as two arrays of
 * objects. LayoutKernelToJsonText assembles the whole; the array functions fill one object per
 * entry, sending lengths and positions through Px and enum values through the name functions. The
 * ordered JSON type keeps keys in the order they are first assigned, so moving an assignment
 * changes the text. The block-to-fragment list and the root index refer to fragments by number, so
 * the arrays must keep the order of the vectors.
 */
#include "HtmlViewer/Scene/LayoutKernelJson.h"

#include "HtmlViewer/Scene/SceneJson.h"

#include <cmath>
#include <iterator>

#include <nlohmann/json.hpp>

namespace HtmlViewer {

namespace {

    // Lengths and positions are written with at most two decimals, enough to compare layouts
    // without float noise.
    nlohmann::ordered_json Px(double AValue) { return RoundedJsonNumber(AValue, 2); }

    nlohmann::ordered_json RectToJson(const THtmlRectF& ARect)
    {
        nlohmann::ordered_json rect = nlohmann::ordered_json::object();
        rect["left"] = Px(ARect.Left);
        rect["top"] = Px(ARect.Top);
        rect["right"] = Px(ARect.Right);
        rect["bottom"] = Px(ARect.Bottom);
        // Taken from the unrounded edges, in double, so it can differ slightly from the written
        // ones: left 0.004 and right 10.006 are written as 0 and 10.01, but the width as 10.
        rect["width"] = Px(double(ARect.Right) - ARect.Left);
        rect["height"] = Px(double(ARect.Bottom) - ARect.Top);
        return rect;
    }

}

// The returned names are part of the output format. A kind without a case here is written as
// "block" and raises no error.
const char* NgConstraintSpaceKindName(THtmlNgConstraintSpaceKind AKind)
{
    switch (AKind) {
    case mncsViewport:
        return "viewport";
    case mncsInlineFormattingContext:
        return "inline";
    case mncsIndependentFormattingContext:
        return "independent";
    case mncsFlexFormattingContext:
        return "flex";
    case mncsTableFormattingContext:
        return "table";
    case mncsTableSectionFormattingContext:
        return "table-section";
    case mncsTableRowFormattingContext:
        return "table-row";
    case mncsTableCellFormattingContext:
        return "table-cell";
    case mncsFloatFormattingContext:
        return "float";
    case mncsOutOfFlowFormattingContext:
        return "out-of-flow";
    default:
        // Block spaces, and grid spaces, which have no name of their own in the format.
        return "block";
    }
}

const char* NgFragmentKindName(THtmlNgFragmentKind AKind)
{
    // Indexed by the enum's number, so the order must follow THtmlNgFragmentKind: value 3 gives
    // "line-box". A kind inserted in the middle of the enum needs its name at the same place, or
    // the later names shift.
    static const char* const names[] = { "viewport", "block", "inline-root", "line-box", "heading", "list-item", "image",
        "rule", "button", "container", "flex-container", "flex-line", "flex-item", "grid-container", "grid-item",
        "table-wrapper", "table-section", "table-row", "table-cell" };
    const size_t index = static_cast<size_t>(AKind);
    // A negative value becomes a huge index in the cast to size_t, so this one test catches values
    // on both sides of the table.
    return index < std::size(names) ? names[index] : "block";
}

const char* NgFragmentFlowKindName(THtmlNgFragmentFlowKind AKind)
{
    switch (AKind) {
    case mnffFloat:
        return "float";
    case mnffOutOfFlow:
        return "out-of-flow";
    default:
        return "in-flow";
    }
}

nlohmann::ordered_json RoundedJsonNumber(double AValue, int ADecimals)
{
    // JSON has no notation for NaN or infinity, so these become null.
    if (!std::isfinite(AValue))
        return nullptr;
    const double value = RoundSceneNumber(AValue, ADecimals);
    // Whole numbers are stored as integers, so 12.0 is written as 12, and negative zero as 0. The
    // limit lies just below 2^53, up to which a double holds every integer exactly, and keeps the
    // cast well inside int64_t.
    if (value == std::trunc(value) && std::fabs(value) < 9.0e15)
        return static_cast<int64_t>(value);
    return value;
}

nlohmann::ordered_json NgConstraintSpacesToJson(const std::vector<THtmlNgConstraintSpace>& ASpaces)
{
    // Created as an array explicitly, so that an empty list is written as [] and not as null.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (size_t i = 0; i < ASpaces.size(); ++i) {
        const THtmlNgConstraintSpace& space = ASpaces[i];
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        // The entry's position in the vector, written out so that a reader can follow index fields
        // without counting.
        item["index"] = static_cast<int64_t>(i);
        item["parentIndex"] = space.ParentIndex;
        item["ownerBlockIndex"] = space.OwnerBlockIndex;
        item["ownerFragmentIndex"] = space.OwnerFragmentIndex;
        item["kind"] = NgConstraintSpaceKindName(space.Kind);
        item["ownerNodePath"] = space.OwnerNodePath.Text();
        item["formattingContextPath"] = space.FormattingContextPath.Text();
        item["availableInlineSize"] = Px(space.AvailableInlineSize);
        item["availableBlockSize"] = Px(space.AvailableBlockSize);
        item["originX"] = Px(space.OriginX);
        item["originY"] = Px(space.OriginY);
        item["isFormattingContextRoot"] = space.IsFormattingContextRoot;
        array.push_back(std::move(item));
    }
    return array;
}

nlohmann::ordered_json NgFragmentsToJson(const std::vector<THtmlNgFragment>& AFragments)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (size_t i = 0; i < AFragments.size(); ++i) {
        const THtmlNgFragment& fragment = AFragments[i];
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["index"] = static_cast<int64_t>(i);
        item["parentIndex"] = fragment.ParentIndex;
        item["constraintSpaceIndex"] = fragment.ConstraintSpaceIndex;
        item["blockIndex"] = fragment.BlockIndex;
        item["kind"] = NgFragmentKindName(fragment.Kind);
        item["flowKind"] = NgFragmentFlowKindName(fragment.FlowKind);
        item["sourceNodePath"] = fragment.SourceNodePath.Text();
        item["formattingContextPath"] = fragment.FormattingContextPath.Text();
        item["bounds"] = RectToJson(fragment.Bounds);
        item["borderBox"] = RectToJson(fragment.BorderBox);
        item["contentBox"] = RectToJson(fragment.ContentBox);
        // The sizes and offsets come from the fragment's own fields and are not worked out from
        // the rectangles above, so a disagreement between them shows in the output.
        item["inlineSize"] = Px(fragment.InlineSize);
        item["blockSize"] = Px(fragment.BlockSize);
        item["fragmentOffsetX"] = Px(fragment.FragmentOffsetX);
        item["fragmentOffsetY"] = Px(fragment.FragmentOffsetY);
        item["isFormattingContextRoot"] = fragment.IsFormattingContextRoot;
        // Written from its own flag, independently of "flowKind"; nothing here makes the two
        // agree.
        item["isOutOfFlow"] = fragment.IsOutOfFlow;
        item["childIndexes"] = IntegerArrayToJson(fragment.ChildIndexes);
        array.push_back(std::move(item));
    }
    return array;
}

std::string LayoutKernelToJsonText(const THtmlLayoutKernel& AKernel, int AIndent)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["layoutKernelConstraintSpaceCount"] = AKernel.ConstraintSpaces.size();
    object["layoutKernelFragmentCount"] = AKernel.Fragments.size();
    object["layoutKernelConstraintSpaces"] = NgConstraintSpacesToJson(AKernel.ConstraintSpaces);
    object["layoutKernelFragments"] = NgFragmentsToJson(AKernel.Fragments);
    object["layoutKernelBlockToFragment"] = IntegerArrayToJson(AKernel.BlockToFragmentIndexes);
    object["layoutKernelRootFragmentIndex"] = AKernel.RootFragmentIndex;
    object["layoutKernelEstimatedContentHeight"] = Px(AKernel.EstimatedContentHeight);
    // A negative AIndent gives a single line, 0 or more a line per element with that many spaces
    // per level. Text outside ASCII stays as UTF-8, and invalid UTF-8, in a node path for
    // instance, is written as the replacement character; the default handler would throw.
    return object.dump(AIndent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}
