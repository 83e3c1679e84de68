// The layout kernel against headless Chromium on text-free boxes with explicit sizes,
// where the kernel's estimates are exact: flex rows and columns (basis, grow, shrink,
// gap, wrap, order, justify, align, margins, padding), grids (px and fr tracks,
// repeat(), gaps, spans, line numbers, named areas, dense flow, self alignment,
// justify-content), and plain blocks (auto-margin centring, percentage, minimum and
// maximum widths, padding and border, fixed-height table rows). Boxes are matched by
// element id; every edge must agree within 0.5 px (Chromium's layout unit is 1/64 px).
//
// Two roads: the flex and grid fixtures are generated twice from one description, as
// HTML for Chromium and as layout blocks for the kernel (the HTML layout rewrites most
// flex and grid containers before the kernel sees them); the plain and flex pages that
// the HTML layout hands over as they are go through BuildHtmlLayout and
// BuildLayoutKernel, the road the viewer takes.
//
// Known deviations the fixtures keep away from: text (estimated, not shaped), heights
// below the estimated line height, margin collapsing, floats, auto tracks beside fr
// tracks (auto tracks keep their contribution size), the 12 px shrink floor, baseline
// alignment, a definite cross size of a single-line flex container, implicit tracks,
// space-around beside a gap (the kernel counts the gap into the first offset), a row gap
// of 0 beside a column gap (0 reads as unset and the column gap applies), and a
// container whose last item ends above its last track or has a bottom margin (its height
// is its lowest item's bottom edge).

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "ChromiumBoxes.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "KernelTestBlocks.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// Renders each TFixture as inline-styled HTML for the browser and as layout blocks for the kernel,
// reads both results back as maps from element id to TBox, and compares the maps in
// ExpectSameBoxes. Fixture boxes are measured from their container's corner, so a container's
// place on the page does not count, while the literal pages further down keep page coordinates.
// Each test asks the browser first and skips if it is absent or returns nothing. Both sides must
// be given the same page width, and a field added to TItem or TFixture must be written out by both
// FixtureHtml and AppendFixtureBlocks.
constexpr int PageWidth = 800;
constexpr double Tolerance = 0.5;

// Turns a number into a CSS length without trailing zeros: 12.5 becomes "12.500000" and then
// "12.5px", and 600 becomes "600." and then "600px".
std::string Px(float AValue)
{
    std::string text = std::to_string(AValue);
    // The decimal point stops the search, so zeros of the whole part survive; 0 is cut to "0."
    // here and then to "0".
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + "px";
}

// Any kind without a case, mfjStart among them, falls to flex-start.
const char* JustifyCss(THtmlFlexJustifyKind AKind)
{
    switch (AKind) {
    case mfjCenter:
        return "center";
    case mfjEnd:
        return "flex-end";
    case mfjSpaceBetween:
        return "space-between";
    case mfjSpaceAround:
        return "space-around";
    case mfjSpaceEvenly:
        return "space-evenly";
    default:
        return "flex-start";
    }
}

const char* AlignCss(THtmlFlexAlignItemsKind AKind)
{
    switch (AKind) {
    case mfaStart:
        return "flex-start";
    case mfaCenter:
        return "center";
    case mfaEnd:
        return "flex-end";
    default:
        return "stretch";
    }
}

// The same mapping as AlignCss with the box alignment keywords start and end, which grid items use
// in place of the flex forms.
const char* GridAlignCss(THtmlFlexAlignItemsKind AKind)
{
    switch (AKind) {
    case mfaStart:
        return "start";
    case mfaCenter:
        return "center";
    case mfaEnd:
        return "end";
    default:
        return "stretch";
    }
}

// One item of a fixture: a text-free box.
struct TItem {
    std::string Id;
    // A width or height of 0 means unset: the HTML leaves the declaration out and the browser
    // sizes the box itself, while the block receives the 0.
    float Width = 0;
    float Height = 0;
    float Grow = 0;
    float Shrink = 1;
    // 0 stands for flex-basis auto, so the main size comes from Width or Height; a fixture cannot
    // ask for a basis of zero.
    float Basis = 0;
    int Order = 0;
    // AlignSelf is written to the HTML only with this flag set, because its default, mfaStretch,
    // is also a real value. HasJustifySelf works the same way.
    bool HasAlignSelf = false;
    THtmlFlexAlignItemsKind AlignSelf = mfaStretch;
    bool HasJustifySelf = false;
    THtmlFlexAlignItemsKind JustifySelf = mfaStretch;
    // Applies to both the left and right side; MarginY applies to both top and bottom.
    float MarginX = 0;
    float MarginY = 0;
    // Grid lines count from 1, and 0 means automatic. The HTML uses an end only beside a start,
    // and a span only without a start, but the block receives all three numbers, so an item should
    // set either lines or a span.
    int ColumnStart = 0, ColumnEnd = 0, ColumnSpan = 0;
    int RowStart = 0, RowSpan = 0;
    std::string Area;
};

// A flex or grid container with its items.
struct TFixture {
    std::string Id;
    bool Grid = false;
    // The outer width, padding included.
    float Width = 600;
    float Padding = 0;
    // flex
    THtmlFlexDirectionKind Direction = mfdRow;
    bool Wrap = false;
    // Read for flex containers only; grids take ColumnGap and RowGap.
    float Gap = 0;
    // Shared by both container kinds, but the HTML of a grid knows only center and end and writes
    // start for anything else. The block gets the value unchanged, so grid fixtures should keep to
    // these three.
    THtmlFlexJustifyKind Justify = mfjStart;
    THtmlFlexAlignItemsKind Align = mfaStretch;
    // grid
    std::string Columns, Rows, Areas;
    float ColumnGap = 0, RowGap = 0;
    bool Dense = false;
    std::vector<TItem> Items;
};

std::string FixtureHtml(const TFixture& AFixture)
{
    // With border-box the padding comes out of the width: 600 with a padding of 8 leaves 584 for
    // the items.
    std::string style = "box-sizing:border-box;width:" + Px(AFixture.Width) + ";padding:" + Px(AFixture.Padding) + ";";
    if (AFixture.Grid) {
        style += "display:grid;grid-template-columns:" + AFixture.Columns + ";";
        // Without a template the rows are implicit and take their height from their items.
        if (!AFixture.Rows.empty())
            style += "grid-template-rows:" + AFixture.Rows + ";";
        // The area strings must be in single quotes, since they end up inside the double-quoted
        // style attribute.
        if (!AFixture.Areas.empty())
            style += "grid-template-areas:" + AFixture.Areas + ";";
        style += "column-gap:" + Px(AFixture.ColumnGap) + ";row-gap:" + Px(AFixture.RowGap) + ";";
        if (AFixture.Dense)
            style += "grid-auto-flow:row dense;";
        style += std::string("justify-content:") + (AFixture.Justify == mfjCenter ? "center" : AFixture.Justify == mfjEnd ? "end" : "start") + ";";
    } else {
        style += std::string("display:flex;flex-direction:") + (AFixture.Direction == mfdRow ? "row" : "column")
            + ";flex-wrap:" + (AFixture.Wrap ? "wrap" : "nowrap") + ";gap:" + Px(AFixture.Gap)
            + ";justify-content:" + JustifyCss(AFixture.Justify) + ";align-items:" + AlignCss(AFixture.Align) + ";";
    }
    std::string html = "<div id=\"" + AFixture.Id + "\" style=\"" + style + "\">";
    for (const TItem& item : AFixture.Items) {
        std::string itemStyle = "box-sizing:border-box;background:#888;";
        if (item.Width > 0)
            itemStyle += "width:" + Px(item.Width) + ";";
        // An item without a height can stretch: row-c, given as 50 by 0, takes the 60 px of its
        // line.
        if (item.Height > 0)
            itemStyle += "height:" + Px(item.Height) + ";";
        // The shorthand takes the vertical margin first, so MarginX 10 and MarginY 5 give "5px
        // 10px".
        itemStyle += "margin:" + Px(item.MarginY) + " " + Px(item.MarginX) + ";";
        if (AFixture.Grid) {
            if (item.ColumnStart > 0 && item.ColumnEnd > 0)
                itemStyle += "grid-column:" + std::to_string(item.ColumnStart) + " / " + std::to_string(item.ColumnEnd) + ";";
            else if (item.ColumnStart > 0)
                itemStyle += "grid-column-start:" + std::to_string(item.ColumnStart) + ";";
            else if (item.ColumnSpan > 1)
                itemStyle += "grid-column:span " + std::to_string(item.ColumnSpan) + ";";
            // Start and span go into separate longhands, so an item can have both.
            if (item.RowStart > 0)
                itemStyle += "grid-row-start:" + std::to_string(item.RowStart) + ";";
            if (item.RowSpan > 1)
                itemStyle += "grid-row-end:span " + std::to_string(item.RowSpan) + ";";
            // This shorthand sets all four grid lines and comes after the declarations above, so
            // it overrides them; an item with an area should carry no other placement.
            if (!item.Area.empty())
                itemStyle += "grid-area:" + item.Area + ";";
            if (item.HasJustifySelf)
                itemStyle += std::string("justify-self:") + GridAlignCss(item.JustifySelf) + ";";
            if (item.HasAlignSelf)
                itemStyle += std::string("align-self:") + GridAlignCss(item.AlignSelf) + ";";
        } else {
            itemStyle += "flex-grow:" + std::to_string(item.Grow) + ";flex-shrink:" + std::to_string(item.Shrink) + ";";
            // With auto the browser starts from the item's width in a row, or its height in a
            // column.
            itemStyle += "flex-basis:" + (item.Basis > 0 ? Px(item.Basis) : std::string("auto")) + ";";
            itemStyle += "order:" + std::to_string(item.Order) + ";";
            if (item.HasAlignSelf)
                itemStyle += std::string("align-self:") + AlignCss(item.AlignSelf) + ";";
        }
        html += "<div id=\"" + item.Id + "\" style=\"" + itemStyle + "\"></div>";
    }
    return html + "</div>";
}

// The same fixture as layout blocks; AIds maps each id to its block.
void AppendFixtureBlocks(const TFixture& AFixture, int AIndex, THtmlLayoutBlocks& ABlocks, std::map<std::string, int>& AIds)
{
    // The index keeps container paths distinct, and the items hang below: the first item of
    // fixture 2 is html[0]/body[0]/div[2]/div[0].
    const std::string path = "html[0]/body[0]/div[" + std::to_string(AIndex) + "]";
    THtmlLayoutBlock container = KernelBlock(mlbContainer, path);
    container.WidthPx = AFixture.Width;
    container.PaddingLeft = container.PaddingTop = container.PaddingRight = container.PaddingBottom = AFixture.Padding;
    container.EstablishesFormattingContext = true;
    // The container is the root of its own formatting context, and its items name the same path
    // below, which ties them to it.
    container.FormattingContextPath = path;
    if (AFixture.Grid) {
        container.IsGridContainer = true;
        container.GridTemplateColumnsText = AFixture.Columns;
        container.GridTemplateRowsText = AFixture.Rows;
        container.GridTemplateAreasText = AFixture.Areas;
        container.GridColumnGap = AFixture.ColumnGap;
        container.GridRowGap = AFixture.RowGap;
        container.GridAutoFlowDense = AFixture.Dense;
        // Grids have no justify field of their own here; the flex field carries justify-content
        // for them too.
        container.FlexJustify = AFixture.Justify;
    } else {
        container.IsFlexContainer = true;
        container.FlexDirection = AFixture.Direction;
        container.FlexWrap = AFixture.Wrap ? mfwWrap : mfwNoWrap;
        container.FlexGap = AFixture.Gap;
        container.FlexJustify = AFixture.Justify;
        container.FlexAlignItems = AFixture.Align;
    }
    // Taken before the push, the size is the index the block is about to get.
    AIds[AFixture.Id] = static_cast<int>(ABlocks.size());
    ABlocks.push_back(container);
    for (size_t k = 0; k < AFixture.Items.size(); ++k) {
        const TItem& item = AFixture.Items[k];
        THtmlLayoutBlock block = KernelBox(path + "/div[" + std::to_string(k) + "]", item.Width, item.Height);
        block.FormattingContextPath = path;
        block.FlexGrow = item.Grow;
        block.FlexShrink = item.Shrink;
        block.FlexBasisPx = item.Basis;
        block.FlexOrder = item.Order;
        block.HasFlexAlignSelf = item.HasAlignSelf;
        block.FlexAlignSelf = item.AlignSelf;
        block.HasGridJustifySelf = item.HasJustifySelf;
        block.GridJustifySelf = item.JustifySelf;
        block.MarginLeft = block.MarginRight = item.MarginX;
        block.MarginTop = block.MarginBottom = item.MarginY;
        block.GridColumnStart = item.ColumnStart;
        block.GridColumnEnd = item.ColumnEnd;
        block.GridColumnSpan = item.ColumnSpan;
        block.GridRowStart = item.RowStart;
        block.GridRowSpan = item.RowSpan;
        block.GridAreaName = item.Area;
        AIds[item.Id] = static_cast<int>(ABlocks.size());
        ABlocks.push_back(block);
    }
}

TItem Box(const std::string& AId, float AWidth, float AHeight)
{
    TItem item;
    item.Id = AId;
    item.Width = AWidth;
    item.Height = AHeight;
    return item;
}

// Works on its own copy and returns it, so a fixture list can adjust an item in place. The
// parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
TItem With(TItem AItem, void (*AChange)(TItem&))
{
    AChange(AItem);
    return AItem;
}

// Ids must be unique across the whole list, since all fixtures share one page and one map of
// boxes.
std::vector<TFixture> FlexFixtures()
{
    std::vector<TFixture> fixtures;
    TFixture f;
    f.Id = "row";
    f.Items = { Box("row-a", 100, 40), Box("row-b", 150, 60), Box("row-c", 50, 0) };
    fixtures.push_back(f);

    // Resets every field, so that no setting of the previous fixture leaks into the next.
    f = {};
    f.Id = "between";
    f.Gap = 10;
    f.Justify = mfjSpaceBetween;
    f.Align = mfaCenter;
    f.Padding = 8;
    // Of the 584 px inside the padding, 280 go to items and 20 to gaps. The remaining 284 split
    // into two shares of 142, so neighbours stand 152 apart, at 8, 260 and 532.
    f.Items = { Box("between-a", 100, 40), Box("between-b", 120, 70), Box("between-c", 60, 30) };
    fixtures.push_back(f);

    f = {};
    f.Id = "grow";
    f.Gap = 10;
    // 250 px of items and 20 of gaps leave 330, shared 1 to 2: the widths become 210, 320 and 50.
    f.Items = { With(Box("grow-a", 100, 30), [](TItem& i) { i.Grow = 1; }),
        With(Box("grow-b", 100, 30), [](TItem& i) { i.Grow = 2; }), Box("grow-c", 50, 30) };
    fixtures.push_back(f);

    f = {};
    f.Id = "shrink";
    // 800 px in 600 overflow by 200. Shrinking is weighted by base size, so the items lose 75, 75
    // and 50 and end at 225, 225 and 150.
    f.Items = { Box("shrink-a", 300, 30), Box("shrink-b", 300, 30), Box("shrink-c", 200, 30) };
    fixtures.push_back(f);

    f = {};
    f.Id = "basis";
    // The bases take 320 of 600, and the only growing item gets the other 280, ending at 480.
    f.Items = { With(Box("basis-a", 0, 30), [](TItem& i) { i.Basis = 120; }),
        With(Box("basis-b", 0, 30), [](TItem& i) { i.Basis = 200; i.Grow = 1; }) };
    fixtures.push_back(f);

    f = {};
    f.Id = "wrap";
    f.Wrap = true;
    f.Gap = 10;
    // Two items and a gap need 510 px and a third would need 770, so each line holds two. The
    // second line starts at 60 + 10 = 70, and wrap-d stretches to its 30 px.
    f.Items = { Box("wrap-a", 250, 40), Box("wrap-b", 250, 60), Box("wrap-c", 250, 30), Box("wrap-d", 250, 0) };
    fixtures.push_back(f);

    f = {};
    f.Id = "order";
    f.Justify = mfjEnd;
    // Sorted by order the items run b, c, a. They fill 270 px packed to the end, so they start at
    // 330, 420 and 520.
    f.Items = { With(Box("order-a", 80, 30), [](TItem& i) { i.Order = 2; }),
        With(Box("order-b", 90, 30), [](TItem& i) { i.Order = -1; }), Box("order-c", 100, 30) };
    fixtures.push_back(f);

    f = {};
    f.Id = "around";
    f.Justify = mfjSpaceAround;
    f.Align = mfaEnd;
    // 400 free px give each item 100 on either side, so the boxes start at 100 and 400; aligned to
    // the end, the shorter one starts 20 px down.
    f.Items = { Box("around-a", 100, 30), Box("around-b", 100, 50) };
    fixtures.push_back(f);

    f = {};
    f.Id = "evenly";
    f.Justify = mfjSpaceEvenly;
    f.Align = mfaStart;
    // Widths and margins take 320, and the other 280 make four spaces of 70. The margin box of the
    // first item starts at 70, so its own left edge is at 80; the others start at 260 and 430.
    f.Items = { With(Box("evenly-a", 100, 30), [](TItem& i) { i.MarginX = 10; i.MarginY = 5; }), Box("evenly-b", 100, 50),
        With(Box("evenly-c", 100, 0), [](TItem& i) { i.HasAlignSelf = true; i.AlignSelf = mfaStretch; }) };
    fixtures.push_back(f);

    f = {};
    f.Id = "column";
    f.Direction = mfdColumn;
    f.Gap = 6;
    f.Padding = 8;
    // The container has no height, so the items simply stack, with tops at 8, 44, 90 and 146.
    // Alignment now works across the 584 px width: column-a is centred at 250, column-b fills the
    // width, and column-d loses 12 px on each side.
    f.Items = { With(Box("column-a", 100, 30), [](TItem& i) { i.HasAlignSelf = true; i.AlignSelf = mfaCenter; }),
        Box("column-b", 0, 40),
        With(Box("column-c", 80, 50), [](TItem& i) { i.HasAlignSelf = true; i.AlignSelf = mfaEnd; }),
        With(Box("column-d", 0, 25), [](TItem& i) { i.MarginX = 12; }) };
    fixtures.push_back(f);
    return fixtures;
}

std::vector<TFixture> GridFixtures()
{
    std::vector<TFixture> fixtures;
    TFixture g;
    g.Grid = true;
    g.Id = "tracks";
    g.Columns = "100px 1fr 2fr";
    g.ColumnGap = 10;
    g.RowGap = 10;
    // After the 100 px track and two gaps 480 px remain, split into 160 and 320. The fourth item
    // wraps to the second row, at 50 + 10 = 60.
    g.Items = { Box("tracks-a", 0, 40), Box("tracks-b", 0, 50), Box("tracks-c", 0, 30), Box("tracks-d", 0, 45) };
    fixtures.push_back(g);

    g = {};
    // The reset above clears this flag too, so each grid fixture must set it again.
    g.Grid = true;
    g.Id = "spans";
    g.Columns = "repeat(3, 1fr)";
    g.ColumnGap = 12;
    g.RowGap = 8;
    g.Padding = 6;
    g.Items = { With(Box("spans-a", 0, 40), [](TItem& i) { i.ColumnSpan = 2; }), Box("spans-b", 0, 30),
        With(Box("spans-c", 0, 35), [](TItem& i) { i.ColumnStart = 2; i.ColumnEnd = 4; }), Box("spans-d", 0, 20) };
    fixtures.push_back(g);

    g = {};
    g.Grid = true;
    g.Id = "areas";
    g.Columns = "100px 150px 100px";
    g.Areas = "'a a b' 'c d d'";
    g.ColumnGap = 5;
    g.RowGap = 5;
    // Listed out of area order, so only the names can place them. Area d covers the last two
    // columns: left 105, width 150 + 5 + 100 = 255.
    g.Items = { With(Box("areas-d", 0, 30), [](TItem& i) { i.Area = "d"; }),
        With(Box("areas-a", 0, 40), [](TItem& i) { i.Area = "a"; }),
        With(Box("areas-b", 0, 25), [](TItem& i) { i.Area = "b"; }),
        With(Box("areas-c", 0, 30), [](TItem& i) { i.Area = "c"; }) };
    fixtures.push_back(g);

    g = {};
    g.Grid = true;
    g.Id = "dense";
    g.Columns = "repeat(4, 50px)";
    g.Dense = true;
    // dense-b does not fit beside dense-a and takes row 2; the two small items then go back into
    // columns 3 and 4 of row 1.
    g.Items = { With(Box("dense-a", 0, 30), [](TItem& i) { i.ColumnSpan = 2; }),
        With(Box("dense-b", 0, 30), [](TItem& i) { i.ColumnSpan = 3; }), Box("dense-c", 0, 30), Box("dense-d", 0, 30) };
    fixtures.push_back(g);

    g = {};
    g.Grid = true;
    g.Id = "sparse";
    g.Columns = "repeat(4, 50px)";
    // The counterpart without dense: the cursor never goes back, so sparse-c lands behind
    // sparse-b, at left 150 and top 30.
    g.Items = { With(Box("sparse-a", 0, 30), [](TItem& i) { i.ColumnSpan = 2; }),
        With(Box("sparse-b", 0, 30), [](TItem& i) { i.ColumnSpan = 3; }), Box("sparse-c", 0, 30) };
    fixtures.push_back(g);

    g = {};
    g.Grid = true;
    g.Id = "self";
    g.Columns = "200px 200px";
    g.Justify = mfjCenter;
    // The 400 px of tracks are centred in 600, which shifts everything by 100. self-a then sits at
    // 100 + 60 = 160, and self-c ends at the right and bottom edges of its cell, at left 240 and
    // top 90.
    g.Items = { With(Box("self-a", 80, 30), [](TItem& i) { i.HasJustifySelf = true; i.JustifySelf = mfaCenter; }),
        Box("self-b", 0, 70),
        With(Box("self-c", 60, 20), [](TItem& i) {
            i.HasJustifySelf = true;
            i.JustifySelf = mfaEnd;
            i.HasAlignSelf = true;
            i.AlignSelf = mfaEnd;
        }),
        With(Box("self-d", 50, 40), [](TItem& i) { i.HasAlignSelf = true; i.AlignSelf = mfaCenter; i.MarginX = 6; }) };
    fixtures.push_back(g);

    g = {};
    g.Grid = true;
    g.Id = "rows";
    g.Columns = "1fr 1fr";
    g.Rows = "40px 60px";
    g.RowGap = 4;
    // rows-b stretches to its 40 px track. rows-c is pinned to the second column and row, starts
    // at 44 and fills the track down to 104, so the lowest item edge is also the grid's height.
    g.Items = { Box("rows-a", 0, 30), Box("rows-b", 0, 0),
        With(Box("rows-c", 0, 0), [](TItem& i) { i.RowStart = 2; i.ColumnStart = 2; }) };
    fixtures.push_back(g);
    return fixtures;
}

struct TBox {
    double Left, Top, Width, Height;
};

// Our box of every fixture item, relative to its fixture container's top-left, and
// the container itself at (0, 0) with its size.
std::map<std::string, TBox> KernelBoxes(const std::vector<TFixture>& AFixtures)
{
    THtmlLayoutBlocks blocks;
    std::map<std::string, int> ids;
    for (size_t i = 0; i < AFixtures.size(); ++i)
        AppendFixtureBlocks(AFixtures[i], static_cast<int>(i), blocks, ids);
    // One kernel run covers all fixtures, and the recorded indexes hold because the block list is
    // complete by now.
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, PageWidth);
    std::map<std::string, TBox> boxes;
    for (const TFixture& fixture : AFixtures) {
        // An id leads to its block index, that to the fragment index, and the fragment holds the
        // bounds.
        const THtmlRectF origin = kernel.Fragments[kernel.BlockToFragmentIndexes[ids[fixture.Id]]].Bounds;
        auto relative = [&](const THtmlRectF& ARect) {
            return TBox { ARect.Left - origin.Left, ARect.Top - origin.Top, ARect.Right - ARect.Left, ARect.Bottom - ARect.Top };
        };
        boxes[fixture.Id] = relative(origin);
        for (const TItem& item : fixture.Items)
            boxes[item.Id] = relative(kernel.Fragments[kernel.BlockToFragmentIndexes[ids[item.Id]]].Bounds);
    }
    return boxes;
}

std::map<std::string, TBox> ChromiumBoxes(const std::vector<TFixture>& AFixtures)
{
    std::string html = "<!DOCTYPE html><html><head><style>body{margin:0}</style></head><body>";
    for (const TFixture& fixture : AFixtures)
        html += FixtureHtml(fixture);
    html += "</body></html>";
    std::map<std::string, TChromiumBox> raw = RunChromiumElementBoxes(html, PageWidth);
    std::map<std::string, TBox> boxes;
    for (const TFixture& fixture : AFixtures) {
        auto found = raw.find(fixture.Id);
        // A missing container empties the whole result, which the tests take as a browser that did
        // not run, and skip.
        if (found == raw.end())
            return {};
        const TChromiumBox origin = found->second;
        boxes[fixture.Id] = { 0, 0, origin.Width, origin.Height };
        for (const TItem& item : fixture.Items) {
            const TChromiumBox& box = raw[item.Id];
            boxes[item.Id] = { box.Left - origin.Left, box.Top - origin.Top, box.Width, box.Height };
        }
    }
    return boxes;
}

// Walks the browser's ids only, so a box that just our side has goes unnoticed here; the page
// tests compare the map sizes for that.
void ExpectSameBoxes(const std::map<std::string, TBox>& AOurs, const std::map<std::string, TBox>& ABrowser)
{
    for (const auto& [id, browser] : ABrowser) {
        auto found = AOurs.find(id);
        // Ends this helper at the first missing id, since there is no box to compare, whereas the
        // checks below let the remaining edges and ids report too.
        ASSERT_NE(found, AOurs.end()) << id;
        const TBox& ours = found->second;
        EXPECT_NEAR(ours.Left, browser.Left, Tolerance) << id << " left";
        EXPECT_NEAR(ours.Top, browser.Top, Tolerance) << id << " top";
        EXPECT_NEAR(ours.Width, browser.Width, Tolerance) << id << " width";
        EXPECT_NEAR(ours.Height, browser.Height, Tolerance) << id << " height";
    }
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on.
#define SKIP_WITHOUT_CHROMIUM()                                                                                           \
    if (!ChromiumHeadlessInstalled())                                                                                     \
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";

TEST(KernelChromium, FlexFixturesAgree)
{
    SKIP_WITHOUT_CHROMIUM();
    const std::vector<TFixture> fixtures = FlexFixtures();
    std::map<std::string, TBox> browser = ChromiumBoxes(fixtures);
    if (browser.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    ExpectSameBoxes(KernelBoxes(fixtures), browser);
}

TEST(KernelChromium, GridFixturesAgree)
{
    SKIP_WITHOUT_CHROMIUM();
    const std::vector<TFixture> fixtures = GridFixtures();
    std::map<std::string, TBox> browser = ChromiumBoxes(fixtures);
    if (browser.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    ExpectSameBoxes(KernelBoxes(fixtures), browser);
}

// --- Pages through the HTML layout and the kernel, boxes matched by id.

// The kernel box of every element with an id: its block's fragment, or for a table the
// wrapper fragment of its rows.
std::map<std::string, TBox> RoadBoxes(const std::string& AHtml)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout(AHtml, PageWidth);
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, PageWidth);
    // The values point into kernel.Fragments, so the kernel must stay alive and unchanged while
    // this map is used. For several fragments with one path, emplace keeps the first.
    std::map<std::string, const THtmlNgFragment*> byPath;
    for (const THtmlNgFragment& fragment : kernel.Fragments)
        if (fragment.BlockIndex >= 0 || fragment.Kind == mnfTableWrapper)
            byPath.emplace(fragment.SourceNodePath.Text(), &fragment);
    std::map<std::string, TBox> boxes;
    // The page is parsed a second time to learn the ids, and each element's node path links it to
    // its fragment.
    auto root = ParseHtmlTreeLight(AHtml);
    WalkPreOrder(root.get(), [&](THtmlNode* ANode) {
        if (ANode->IsElement() && !ANode->Attr("id").empty()) {
            // An element without a matching fragment is left out, which then shows as a difference
            // in map size.
            auto found = byPath.find(BuildNodePath(ANode));
            if (found != byPath.end()) {
                const THtmlRectF& r = found->second->Bounds;
                boxes[ANode->Attr("id")] = { r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top };
            }
        }
        return true;
    });
    return boxes;
}

std::map<std::string, TBox> ChromiumPageBoxes(const std::string& AHtml)
{
    std::map<std::string, TBox> boxes;
    for (const auto& [id, box] : RunChromiumElementBoxes(AHtml, PageWidth))
        boxes[id] = { box.Left, box.Top, box.Width, box.Height };
    return boxes;
}

// On the 800 px page centred starts at 250 and half is 400 wide. chrome is content-box, so it
// measures 230 by 70. For bounded the minimum of 500 beats the width of 10, and capped is cut from
// 760 to 420. right starts at 680, inset is 700 wide, and after starts at 275. The table cells
// have no ids, so only the table and its rows are compared.
const char* const ExplicitSizePage = R"(<!DOCTYPE html><html><head><style>body{margin:0}</style></head><body>
<div id="centred" style="width:300px;height:50px;margin:0 auto;background:#ccc"></div>
<div id="half" style="width:50%;height:30px;background:#ddd"></div>
<div id="chrome" style="width:200px;padding:10px;border:5px solid #000;height:40px"></div>
<div id="bounded" style="min-width:500px;max-width:90%;width:10px;height:25px;background:#eee"></div>
<div id="capped" style="width:95%;max-width:420px;height:30px;background:#eee"></div>
<div id="right" style="width:120px;height:30px;margin-left:auto;background:#aaa"></div>
<div id="inset" style="height:35px;margin:0 40px 0 60px;background:#bbb"></div>
<table id="table" style="width:400px;border-collapse:collapse" cellspacing="0" cellpadding="0"><tbody>
<tr id="row1" style="height:40px"><td style="width:100px;padding:0"></td><td style="padding:0"></td></tr>
<tr id="row2" style="height:36px"><td style="padding:0"></td><td style="padding:0"></td></tr>
</tbody></table>
<div id="after" style="width:250px;height:45px;margin-left:auto;margin-right:auto"></div>
</body></html>)";

// The first container starts its items at 0, 100 and 250 and is 60 tall. In the second, 300 free
// px push the items to 300 and 400, and centring puts fd 10 px below the container's top.
const char* const FlexPage = R"(<!DOCTYPE html><html><head><style>body{margin:0}</style></head><body>
<div id="flex" style="display:flex;width:600px">
<div id="fa" style="width:100px;height:40px"></div>
<div id="fb" style="width:150px;height:60px"></div>
<div id="fc" style="width:50px;height:24px"></div>
</div>
<div id="flexend" style="display:flex;width:500px;justify-content:flex-end;align-items:center">
<div id="fd" style="width:100px;height:40px"></div>
<div id="fe" style="width:100px;height:60px"></div>
</div>
</body></html>)";

TEST(KernelChromium, ExplicitSizePageAgreesById)
{
    SKIP_WITHOUT_CHROMIUM();
    std::map<std::string, TBox> browser = ChromiumPageBoxes(ExplicitSizePage);
    if (browser.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    std::map<std::string, TBox> ours = RoadBoxes(ExplicitSizePage);
    // Catches ids that only one side produced, before the edges are compared.
    EXPECT_EQ(ours.size(), browser.size());
    ExpectSameBoxes(ours, browser);
}

TEST(KernelChromium, FlexPageAgreesById)
{
    SKIP_WITHOUT_CHROMIUM();
    std::map<std::string, TBox> browser = ChromiumPageBoxes(FlexPage);
    if (browser.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    std::map<std::string, TBox> ours = RoadBoxes(FlexPage);
    EXPECT_EQ(ours.size(), browser.size());
    ExpectSameBoxes(ours, browser);
}

}
