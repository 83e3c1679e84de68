/*
 * Turns report objects into draw items and appends them to the caller's list. VrRenderObject picks
 * the routine by the object's dynamic type; Left and Width come from the object itself, while top
 * and height are passed in, so a band can stretch or move it. Backgrounds and frames are appended
 * before what lies on them. Polygon corners start as fractions of the item's box and become whole
 * lengths through VrScalePoint. A barcode's symbol is built in a list of its own, and an
 * EvrBarcodeError from encoding or sizing ends in an error frame instead of bars.
 */
#include "velReport/Rendering/Objects.h"

#include "velReport/Objects/DataObjects.h"
#include "velReport/Rendering/Barcode.h"
#include "velReport/Rendering/Chart.h"
#include "velReport/Rendering/Grid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velReport {

namespace {

// Nearest integer, halves to even.
TvrLength ObjectsRound(double AValue)
{
    // nearbyint follows the current floating-point rounding mode, so the halves-to-even result
    // holds for the default mode: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<TvrLength>(std::nearbyint(AValue));
}

// Scales with the item's Width and Height, so both must be set before the corners are added.
// Corners are appended in the given order, which is the order of the outline.
void ObjectsAddPolygon(TvrDrawItem& AItem, const std::vector<std::pair<double, double>>& AFractions)
{
    for (const auto& [fx, fy] : AFractions)
        AItem.Points.push_back(VrScalePoint(AItem, fx, fy));
}

// Corners sit on a circle of radius 0.5 around (0.5, 0.5), so the polygon stretches with a box
// that is not square. The angle starts at minus a quarter turn, which is the top because y grows
// downwards, and runs clockwise. Four corners with no turn give (0.5, 0), (1, 0.5), (0.5, 1), (0,
// 0.5).
std::vector<std::pair<double, double>> ObjectsRegularCorners(int ACount, double ATurn)
{
    std::vector<std::pair<double, double>> corners;
    for (int k = 0; k < ACount; ++k) {
        const double a = 2 * std::numbers::pi * k / ACount - std::numbers::pi / 2 + ATurn;
        corners.emplace_back(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a));
    }
    return corners;
}

// ASize is in points, unlike the rectangle, which is in lengths. Fill and stroke stay as
// VrNewObjectItem leaves them, so a frame or background needs an item of its own.
TvrDrawItem ObjectsTextItem(const TvrObject& AObject, TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight,
    const std::string& AText, const std::string& AFamily, double ASize, TvrColor AColor, TvrHAlign AAlign, TvrVAlign AVAlign, bool AWrap)
{
    TvrDrawItem item = VrNewObjectItem(AObject, vdkText, ALeft, ATop, AWidth, AHeight);
    item.Text = AText;
    item.FontFamily = AFamily;
    item.FontSize = ASize;
    item.TextColor = AColor;
    item.Align = AAlign;
    item.VAlign = AVAlign;
    item.WordWrap = AWrap;
    return item;
}

// Draws the dark modules as rectangles, one per horizontal run. Neighbouring dark modules of a row
// thus share one item and have no edge between them.
void ObjectsDrawQr(const TvrBarcodeObject& ABarcode, TvrLength ATop, TvrLength AHeight, const std::string& AContent, std::vector<TvrDrawItem>& AItems)
{
    const TvrQrMatrix matrix = VrEncodeQr(AContent, ABarcode.QrLevel);
    const TvrLength n = static_cast<TvrLength>(matrix.size());
    // The quiet zone is four modules on each side, so it enters the grid size twice.
    const TvrLength q = ABarcode.QuietZone ? 4 : 0;
    const TvrLength left = ABarcode.Left(), width = ABarcode.Width();
    // Whole-number division keeps the modules equal in size and square; the remainder goes to the
    // margins. A 30000 x 25000 box with n = 21 and q = 4 has 29 modules per side: m = 25000 / 29 =
    // 862, the grid takes 24998, and x0 is left + 2501 + 3448.
    const TvrLength m = std::min(width, AHeight) / (n + 2 * q);
    // With fewer length units than modules nothing is appended and nothing is thrown, so no error
    // frame appears either.
    if (m <= 0)
        return;
    const TvrLength x0 = left + (width - (n + 2 * q) * m) / 2 + q * m;
    const TvrLength y0 = ATop + (AHeight - (n + 2 * q) * m) / 2 + q * m;
    for (TvrLength r = 0; r < n; ++r) {
        const auto& row = matrix[static_cast<size_t>(r)];
        TvrLength c = 0;
        while (c < n) {
            if (!row[static_cast<size_t>(c)]) {
                ++c;
                continue;
            }
            // The run covers columns c1 to c - 1. Dark columns 0 to 6 become one rectangle 7 * m
            // wide.
            const TvrLength c1 = c;
            while (c < n && row[static_cast<size_t>(c)])
                ++c;
            TvrDrawItem bar = VrNewObjectItem(ABarcode, vdkRect, x0 + c1 * m, y0 + r * m, (c - c1) * m, m);
            bar.FillColor = ABarcode.BarColor;
            AItems.push_back(bar);
        }
    }
}

// Modules holds one character per module, '1' for a bar. Guards is either empty or indexed like
// Modules, with '1' marking modules whose bars may reach down into the text row. Refusals are
// thrown as EvrBarcodeError, which VrDrawBarcode catches.
void ObjectsDrawLinear(const TvrBarcodeObject& ABarcode, TvrLength ATop, TvrLength AHeight, const std::string& AContent, std::vector<TvrDrawItem>& AItems)
{
    const TvrBarcode1D symbol = VrEncodeBarcode1D(ABarcode.BarcodeType, AContent);
    const TvrLength count = static_cast<TvrLength>(symbol.Modules.size());
    const TvrLength q = ABarcode.QuietZone ? 10 : 0;
    const TvrLength left = ABarcode.Left(), width = ABarcode.Width();
    // The quiet zones count towards the width needed, ten modules on each side. For 95 modules in
    // a width of 40000 that is 40000 / 115 = 347 per module; the symbol takes 32965 and starts
    // 3517 from the left, a little more than the 3470 of the quiet zone.
    const TvrLength m = width / (count + 2 * q);
    if (m < 1)
        throw EvrBarcodeError("Strichcode zu schmal für den Inhalt.");
    const TvrLength symbolWidth = count * m;
    const TvrLength x0 = left + (width - symbolWidth) / 2;
    // Converts points to lengths (25400 per inch, 72 points per inch) and allows 1.25 times the
    // font size for the row. 8 pt gives 3528.
    const TvrLength textHeight = ABarcode.ShowText ? ObjectsRound(ABarcode.FontSize * 25400 / 72 * 1.25) : 0;
    // The bars keep at least 1 mm even when the text row would take the whole height. The text
    // starts at barHeight, so it moves down with that minimum.
    const TvrLength barHeight = std::max<TvrLength>(VrMmToLength(1), AHeight - textHeight);
    // Guard bars reach halfway into the text row: with a height of 20000 and a text row of 3528,
    // normal bars are 16472 high and guard bars 18236.
    const TvrLength guardHeight = std::max(barHeight, AHeight - textHeight / 2);
    // The emptiness test must come first, since a symbol without guards has no character to index.
    auto guardAt = [&](TvrLength AIndex) { return !symbol.Guards.empty() && symbol.Guards[static_cast<size_t>(AIndex)] == '1'; };

    std::vector<TvrDrawItem> bars;
    TvrLength i = 0;
    while (i < count) {
        if (symbol.Modules[static_cast<size_t>(i)] != '1') {
            ++i;
            continue;
        }
        const TvrLength first = i;
        const bool guard = guardAt(i);
        // A run also ends where the guard state changes, because guard and normal bars differ in
        // height and cannot share a rectangle.
        while (i < count && symbol.Modules[static_cast<size_t>(i)] == '1' && guardAt(i) == guard)
            ++i;
        const TvrLength height = guard && ABarcode.ShowText ? guardHeight : barHeight;
        TvrDrawItem bar = VrNewObjectItem(ABarcode, vdkRect, x0 + first * m, ATop, (i - first) * m, height);
        bar.FillColor = ABarcode.BarColor;
        AItems.push_back(bar);
    }
    if (!ABarcode.ShowText || textHeight <= 0)
        return;

    // Pieces without width are dropped. This happens to the right-hand text when the symbol leaves
    // no room beside it.
    auto addText = [&](TvrLength ALeft, TvrLength AWidth, const std::string& AText, TvrHAlign AAlign) {
        if (AWidth <= 0)
            return;
        AItems.push_back(ObjectsTextItem(ABarcode, ALeft, ATop + barHeight, AWidth, textHeight, AText, ABarcode.FontFamily, ABarcode.FontSize,
            ABarcode.BarColor, AAlign, vaTop, false));
    };
    // Groups: the runs of non-guard modules that a guard follows.
    std::vector<std::pair<TvrLength, TvrLength>> groups;
    // A run that reaches the end of Guards is not a group, as no guard closes it. With guards at
    // modules 0-2, 45-49 and 92-94 the groups are 3-44 and 50-91.
    for (TvrLength k = 0; k < static_cast<TvrLength>(symbol.Guards.size());) {
        if (symbol.Guards[static_cast<size_t>(k)] != '0') {
            ++k;
            continue;
        }
        const TvrLength first = k;
        while (k < static_cast<TvrLength>(symbol.Guards.size()) && symbol.Guards[static_cast<size_t>(k)] == '0')
            ++k;
        if (k < static_cast<TvrLength>(symbol.Guards.size()))
            groups.emplace_back(first, k - 1);
    }
    const size_t k = groups.size();
    // The text is shared out only if it divides evenly: 12 characters over two groups put 6 under
    // each. Otherwise, or without groups, it is centred whole under the symbol.
    if (k == 0 || symbol.Human.size() % k != 0) {
        addText(x0, symbolWidth, symbol.Human, haCenter);
    } else {
        const size_t part = symbol.Human.size() / k;
        for (size_t g = 0; g < k; ++g)
            addText(x0 + groups[g].first * m, (groups[g].second - groups[g].first + 1) * m, symbol.Human.substr(g * part, part), haCenter);
    }
    if (!symbol.HumanLeft.empty()) {
        // The box is eight modules wide and normally ends one module before the first bar. Its
        // start is held at the object's left edge when the margin is narrower than nine modules.
        const TvrLength at = std::max(left, x0 - 9 * m);
        addText(at, 8 * m, symbol.HumanLeft, haRight);
    }
    if (!symbol.HumanRight.empty())
        addText(x0 + symbolWidth + m, std::min(8 * m, left + width - x0 - symbolWidth - m), symbol.HumanRight, haLeft);
}

// A cross table is drawn with fixed keys and numbers: its data is only read while a report
// runs, and the design shows its sizes, fonts and totals with them.
void ObjectsDrawCrossTabSample(const TvrCrossTabObject& ACrossTab, TvrLength ATop, std::vector<TvrDrawItem>& AItems)
{
    // The totals are typed in, not summed, so they must be kept in step with the cells: rows 1+2=3
    // and 3+4=7, columns 1+3=4 and 2+4=6, overall 10.
    const TvrGrid grid = VrBuildCrossTabGrid(ACrossTab, {"[Zeile 1]", "[Zeile 2]"}, {"[Spalte 1]", "[Spalte 2]"}, {{"1", "2"}, {"3", "4"}},
        {"3", "7"}, {"4", "6"}, "10");
    grid.Emit(ACrossTab.Left(), ATop, ACrossTab.Name(), AItems);
}

// The chart's sample data: the first series always, the second and third when they have a
// value expression, each with the object's name and colour.
void ObjectsDrawChartSample(const TvrChartObject& AChart, TvrLength ATop, TvrLength AHeight, std::vector<TvrDrawItem>& AItems)
{
    std::vector<std::string> names;
    std::vector<TvrColor> colors;
    for (int index = 0; index < 3; ++index) {
        // Skipped series leave no gap: if only the first and third are used, the third takes
        // second place in the sample, with its own name and colour. Both lists must grow together,
        // since their common length is the series count.
        if (index > 0 && AChart.GetSeriesExpr(index).empty())
            continue;
        names.push_back(AChart.GetSeriesName(index));
        colors.push_back(AChart.GetSeriesColor(index));
    }
    const TvrChartData data = TvrChartData::Sample(static_cast<int>(names.size()), names, colors);
    VrDrawChart(data, VrChartStyleFromObject(AChart), AChart.Left(), ATop, AChart.Width(), AHeight, AChart.Name(), AItems);
}

} // namespace

// The size is taken as given. A line may have a negative width to run from right to left, as the
// second stroke of the cross in VrDrawCheckBox does.
TvrDrawItem VrNewObjectItem(const TvrObject& AObject, TvrDrawKind AKind, TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight)
{
    TvrDrawItem item;
    item.Kind = AKind;
    item.Source = AObject.Name();
    item.Left = ALeft;
    item.Top = ATop;
    item.Width = AWidth;
    item.Height = AHeight;
    return item;
}

// Left and Top play no part, so an item can be shifted afterwards, as EmitBand does, without
// touching its points.
TvrLengthPoint VrScalePoint(const TvrDrawItem& AItem, double AFx, double AFy)
{
    return TvrLengthPoint::Create(ObjectsRound(static_cast<double>(AItem.Width) * AFx), ObjectsRound(static_cast<double>(AItem.Height) * AFy));
}

void VrDrawShape(const TvrShapeObject& AShape, TvrLength ATop, TvrLength AHeight, std::vector<TvrDrawItem>& AItems)
{
    // The ellipse is defined by its rectangle alone; the other kinds are polygons whose points are
    // filled in below.
    TvrDrawItem item = VrNewObjectItem(AShape, AShape.Kind == skEllipse ? vdkEllipse : vdkPolygon, AShape.Left(), ATop, AShape.Width(), AHeight);
    item.FillColor = AShape.FillColor;
    item.StrokeColor = AShape.StrokeColor;
    item.StrokeWidth = AShape.StrokeWidth;
    item.LineStyle = AShape.StrokeStyle;
    switch (AShape.Kind) {
    case skEllipse:
        break;
    case skTriangle:
        ObjectsAddPolygon(item, {{0.5, 0}, {1, 1}, {0, 1}});
        break;
    case skRightTriangle:
        ObjectsAddPolygon(item, {{0, 0}, {1, 1}, {0, 1}});
        break;
    case skDiamond:
        ObjectsAddPolygon(item, {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}});
        break;
    case skPentagon:
        ObjectsAddPolygon(item, ObjectsRegularCorners(5, 0));
        break;
    case skHexagon:
        ObjectsAddPolygon(item, ObjectsRegularCorners(6, 0));
        break;
    case skOctagon:
        // The turn of 22.5 degrees puts flat edges at the top, bottom and sides. As the corners
        // stay on the circle, the top edge lies at about 0.038 of the height rather than at 0.
        ObjectsAddPolygon(item, ObjectsRegularCorners(8, std::numbers::pi / 8));
        break;
    case skStar: {
        std::vector<std::pair<double, double>> corners;
        // Ten corners alternate between the outer radius 0.5 and the inner 0.191, starting with
        // the tip at (0.5, 0) and then about (0.612, 0.345). The ratio 0.382 is that of a regular
        // five-pointed star, whose opposite edges lie on one line.
        for (int k = 0; k < 10; ++k) {
            const double a = std::numbers::pi * k / 5 - std::numbers::pi / 2;
            const double r = k % 2 == 0 ? 0.5 : 0.191;
            corners.emplace_back(0.5 + r * std::cos(a), 0.5 + r * std::sin(a));
        }
        ObjectsAddPolygon(item, corners);
        break;
    }
    case skArrowRight:
        // The shaft takes the middle 40 percent of the height and the head the last 40 percent of
        // the length. The other arrows mirror or turn the same figure.
        ObjectsAddPolygon(item, {{0, 0.3}, {0.6, 0.3}, {0.6, 0}, {1, 0.5}, {0.6, 1}, {0.6, 0.7}, {0, 0.7}});
        break;
    case skArrowLeft:
        ObjectsAddPolygon(item, {{1, 0.3}, {0.4, 0.3}, {0.4, 0}, {0, 0.5}, {0.4, 1}, {0.4, 0.7}, {1, 0.7}});
        break;
    case skArrowUp:
        ObjectsAddPolygon(item, {{0.3, 1}, {0.3, 0.4}, {0, 0.4}, {0.5, 0}, {1, 0.4}, {0.7, 0.4}, {0.7, 1}});
        break;
    case skArrowDown:
        ObjectsAddPolygon(item, {{0.3, 0}, {0.3, 0.6}, {0, 0.6}, {0.5, 1}, {1, 0.6}, {0.7, 0.6}, {0.7, 0}});
        break;
    }
    item.Closed = item.Kind == vdkPolygon;
    AItems.push_back(item);
}

void VrDrawCheckBox(const TvrCheckBoxObject& ACheckBox, TvrLength ATop, TvrLength AHeight, bool AChecked, std::vector<TvrDrawItem>& AItems)
{
    const TvrLength left = ACheckBox.Left(), w = ACheckBox.Width(), h = AHeight;
    TvrDrawItem box = VrNewObjectItem(ACheckBox, vdkRect, left, ATop, w, h);
    box.FillColor = ACheckBox.FillColor;
    box.StrokeColor = ACheckBox.BorderColor;
    box.StrokeWidth = ACheckBox.BorderWidth;
    AItems.push_back(box);
    if (!AChecked)
        return;
    // The pen is 12 percent of the shorter side but at least 0.2 mm, so the mark stays visible in
    // a tiny box.
    const TvrLength pen = std::max(ObjectsRound(static_cast<double>(std::min(w, h)) * 0.12), VrMmToLength(0.2));
    // 22 percent inset on both sides plus a mark of 56 percent make up the whole, which centres
    // the mark. A box 5000 wide has an inset of 1100 and a mark of 2800.
    const TvrLength inset = ObjectsRound(static_cast<double>(w) * 0.22), insetY = ObjectsRound(static_cast<double>(h) * 0.22);
    const TvrLength markW = ObjectsRound(static_cast<double>(w) * 0.56), markH = ObjectsRound(static_cast<double>(h) * 0.56);
    switch (ACheckBox.CheckStyle) {
    case cksCheck: {
        TvrDrawItem mark = VrNewObjectItem(ACheckBox, vdkPolygon, left, ATop, w, h);
        ObjectsAddPolygon(mark, {{0.2, 0.55}, {0.42, 0.76}, {0.8, 0.26}});
        // The tick is a line through three points; closing it would add a stroke from its end back
        // to its start.
        mark.Closed = false;
        mark.StrokeColor = ACheckBox.MarkColor;
        mark.StrokeWidth = pen;
        AItems.push_back(mark);
        break;
    }
    case cksCross: {
        TvrDrawItem first = VrNewObjectItem(ACheckBox, vdkLine, left + inset, ATop + insetY, markW, markH);
        first.StrokeColor = ACheckBox.MarkColor;
        first.StrokeWidth = pen;
        AItems.push_back(first);
        // Starts at 78 percent, the right edge of the mark, and runs left through the negative
        // width: for 5000, from 3900 back to 1100.
        TvrDrawItem second = VrNewObjectItem(ACheckBox, vdkLine, left + ObjectsRound(static_cast<double>(w) * 0.78), ATop + insetY, -markW, markH);
        second.StrokeColor = ACheckBox.MarkColor;
        second.StrokeWidth = pen;
        AItems.push_back(second);
        break;
    }
    case cksFilled: {
        TvrDrawItem filled = VrNewObjectItem(ACheckBox, vdkRect, left + inset, ATop + insetY, markW, markH);
        filled.FillColor = ACheckBox.MarkColor;
        AItems.push_back(filled);
        break;
    }
    }
}

void VrDrawSubreport(const TvrSubreportObject& ASubreport, TvrLength ATop, TvrLength AHeight, std::vector<TvrDrawItem>& AItems)
{
    TvrDrawItem frame = VrNewObjectItem(ASubreport, vdkRect, ASubreport.Left(), ATop, ASubreport.Width(), AHeight);
    frame.FillColor = 0xFFF4F7FBu;
    frame.StrokeColor = 0xFF7A93B3u;
    frame.StrokeWidth = VrMmToLength(0.3);
    frame.LineStyle = lsDash;
    AItems.push_back(frame);
    const std::string text = ASubreport.PageName.empty() ? "Unterbericht (Seite wählen)" : "Unterbericht: " + ASubreport.PageName;
    // Leaves 1 mm free on each side; the lower bound of 0 keeps a very narrow object from getting
    // a negative text width.
    AItems.push_back(ObjectsTextItem(ASubreport, ASubreport.Left() + VrMmToLength(1), ATop, std::max<TvrLength>(0, ASubreport.Width() - VrMmToLength(2)),
        AHeight, text, "Roboto", 8, 0xFF3B5B80u, haCenter, vaCenter, true));
}

std::string VrBarcodeSampleText(TvrBarcodeType ABarcodeType)
{
    switch (ABarcodeType) {
    case btGs1_128: return "(01)09501101530003(10)ABC";
    case btCode39: return "CODE39";
    case btEan13: return "4006381333931";
    case btEan8: return "96385074";
    case btUpcA: return "036000291452";
    case btItf: return "12345678";
    case btItf14: return "15400141288763";
    case btQr: return "https://example.org/velmora";
    default: return "Code 128";
    }
}

// Only appends, so a background drawn earlier by VrDrawBarcode stays beneath the frame. The
// message wraps within the object's width less 0.5 mm on each side.
void VrDrawBarcodeError(const TvrBarcodeObject& ABarcode, TvrLength ATop, TvrLength AHeight, const std::string& AMessage, std::vector<TvrDrawItem>& AItems)
{
    const TvrLength left = ABarcode.Left(), width = ABarcode.Width();
    TvrDrawItem frame = VrNewObjectItem(ABarcode, vdkRect, left, ATop, width, AHeight);
    frame.StrokeColor = 0xFFD03030u;
    frame.StrokeWidth = VrMmToLength(0.3);
    frame.LineStyle = lsDash;
    AItems.push_back(frame);
    AItems.push_back(ObjectsTextItem(ABarcode, left + VrMmToLength(0.5), ATop, std::max<TvrLength>(0, width - VrMmToLength(1)), AHeight, AMessage,
        "Roboto", 6, 0xFFD03030u, haCenter, vaCenter, true));
}

void VrDrawBarcode(const TvrBarcodeObject& ABarcode, TvrLength ATop, TvrLength AHeight, const std::string& AContent,
    std::vector<TvrDrawItem>& AItems, std::vector<std::string>* AWarnings)
{
    // The top byte of a colour is its opacity, so 0x00FFFFFF counts as no background.
    if ((ABarcode.FillColor >> 24) != 0) {
        TvrDrawItem background = VrNewObjectItem(ABarcode, vdkRect, ABarcode.Left(), ATop, ABarcode.Width(), AHeight);
        background.FillColor = ABarcode.FillColor;
        AItems.push_back(background);
    }
    // Bars join the list only once the whole symbol is drawn, so a refusal leaves none.
    std::vector<TvrDrawItem> symbol;
    try {
        if (ABarcode.BarcodeType == btQr)
            ObjectsDrawQr(ABarcode, ATop, AHeight, AContent, symbol);
        else
            ObjectsDrawLinear(ABarcode, ATop, AHeight, AContent, symbol);
    } catch (const EvrBarcodeError& error) {
        // The frame is drawn with or without a warning list. Other exception types are not caught
        // here and reach the caller.
        if (AWarnings != nullptr)
            AWarnings->push_back(ABarcode.Name() + ": " + error.what());
        VrDrawBarcodeError(ABarcode, ATop, AHeight, error.what(), AItems);
        return;
    }
    AItems.insert(AItems.end(), symbol.begin(), symbol.end());
}

bool VrRenderObject(const TvrObject& AObject, TvrLength ATop, TvrLength AHeight, const TvrTextExpander& AExpand, bool ADesignMode,
    std::vector<TvrDrawItem>& AItems, std::vector<std::string>* AWarnings)
{
    if (const auto* table = dynamic_cast<const TvrTableObject*>(&AObject)) {
        // The grid is built for the height passed in, not for the table's own, so the cells follow
        // a stretched object.
        VrBuildTableGrid(*table, AHeight).Emit(table->Left(), ATop, table->Name(), AItems);
        return true;
    }
    if (const auto* crossTab = dynamic_cast<const TvrCrossTabObject*>(&AObject)) {
        ObjectsDrawCrossTabSample(*crossTab, ATop, AItems);
        return true;
    }
    if (const auto* chart = dynamic_cast<const TvrChartObject*>(&AObject)) {
        ObjectsDrawChartSample(*chart, ATop, AHeight, AItems);
        return true;
    }
    if (const auto* subreport = dynamic_cast<const TvrSubreportObject*>(&AObject)) {
        VrDrawSubreport(*subreport, ATop, AHeight, AItems);
        return true;
    }
    if (const auto* shape = dynamic_cast<const TvrShapeObject*>(&AObject)) {
        VrDrawShape(*shape, ATop, AHeight, AItems);
        return true;
    }
    if (const auto* checkBox = dynamic_cast<const TvrCheckBoxObject*>(&AObject)) {
        bool checked = false;
        // A value with a placeholder has no result at design time; showing it as checked lets the
        // mark's style and colour be seen. A literal value is evaluated in design mode too.
        if (ADesignMode && checkBox->Value.find('[') != std::string::npos)
            checked = true;
        else
            checked = VrTextToBool(AExpand ? AExpand(checkBox->Value) : checkBox->Value);
        VrDrawCheckBox(*checkBox, ATop, AHeight, checked, AItems);
        return true;
    }
    if (const auto* barcode = dynamic_cast<const TvrBarcodeObject*>(&AObject)) {
        std::string content = barcode->Text;
        // An unexpanded placeholder could be refused by the encoder, so the design view draws the
        // sample of the type instead.
        if (ADesignMode && content.find('[') != std::string::npos)
            content = VrBarcodeSampleText(barcode->BarcodeType);
        else if (AExpand)
            content = AExpand(content);
        VrDrawBarcode(*barcode, ATop, AHeight, content, AItems, AWarnings);
        return true;
    }
    return false;
}

} // namespace velReport
