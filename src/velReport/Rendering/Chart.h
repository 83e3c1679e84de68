#pragma once

// Charts drawn into a rectangle of a page as draw items: columns, horizontal bars, lines,
// areas, pies and doughnuts with title, value axis, grid lines, value and category labels
// and legend. The data comes ready from the caller (the renderer's collected rows, or the
// design sample); nothing here reads sources or evaluates expressions.

#include "velReport/Objects/DataObjects.h"
#include "velReport/Rendering/DisplayList.h"

#include <string>
#include <vector>

namespace velReport {

struct TvrChartSeries {
    std::string Name;
    TvrColor Color = 0;
    std::vector<double> Values;  // at least one per category
};

struct TvrChartData {
    std::vector<std::string> Categories;
    std::vector<TvrChartSeries> Series;

    // Categories A to D and one to three series (clamped) of fixed values; a missing or
    // empty name is "Reihe <n>", a missing colour the palette's.
    static TvrChartData Sample(int ASeriesCount, const std::vector<std::string>& ANames, const std::vector<TvrColor>& AColors);
};

struct TvrChartStyle {
    TvrChartType ChartType = ctColumn;
    std::string Title;
    bool ShowLegend = true;
    bool ShowValues = false;
    bool ShowGrid = true;
    std::string FontFamily = "Roboto";
    double FontSize = 8;
};

struct TvrNiceScale {
    double Min = 0;
    double Max = 1;
    double Step = 0.2;
};

// The eight colours of pie slices, their legend entries and sample series.
TvrColor VrChartPaletteColor(size_t AIndex);

// Axis bounds that contain 0, ALow and AHigh, in steps of 1, 2 or 5 times a power of ten
// (about five steps).
TvrNiceScale VrNiceScale(double ALow, double AHigh);
// "1.234,5", "1.000": the report's German number form, at most two places.
std::string VrFormatChartValue(double AValue);
TvrColor VrWithAlpha(TvrColor AColor, uint8_t AAlpha);
TvrChartStyle VrChartStyleFromObject(const TvrChartObject& AChart);

// Appends one item per call with the source set; texts that are empty or have an empty box
// are dropped.
class TvrChartBuilder {
public:
    TvrChartBuilder(std::vector<TvrDrawItem>& AItems, std::string ASource, TvrChartStyle AStyle)
        : Items(AItems)
        , Source(std::move(ASource))
        , Style(std::move(AStyle))
    {
    }

    void AddRect(TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight, TvrColor AFill, TvrColor AStroke,
        TvrLength AStrokeWidth);
    // Width and height are the end point minus the start point and may be negative.
    void AddLine(TvrLength AX1, TvrLength AY1, TvrLength AX2, TvrLength AY2, TvrColor AColor, TvrLength AWidth);
    void AddText(const std::string& AText, TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight, TvrHAlign AAlign,
        TvrVAlign AVAlign, bool ABold, double AScale);
    // Points relative to (ALeft, ATop).
    void AddPolygon(TvrLength ALeft, TvrLength ATop, std::vector<TvrLengthPoint> APoints, bool AClosed, TvrColor AFill,
        TvrColor AStroke, TvrLength AStrokeWidth);
    void AddEllipse(TvrLength ACenterX, TvrLength ACenterY, TvrLength ARadius, TvrColor AFill);

    std::vector<TvrDrawItem>& Items;
    std::string Source;
    TvrChartStyle Style;
};

void VrDrawChart(const TvrChartData& AData, const TvrChartStyle& AStyle, TvrLength ALeft, TvrLength ATop, TvrLength AWidth,
    TvrLength AHeight, const std::string& ASource, std::vector<TvrDrawItem>& AItems);

} // namespace velReport
