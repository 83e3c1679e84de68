#pragma once

// The objects that show the records of a data source: the table of fixed cells with an
// optional row repeated per record, the cross table, the chart and the subreport that lays
// out another page of the same report in its place. Laying them out is the renderer's work;
// here are their settings and how each is set from text.

#include "velReport/Objects/Registry.h"

#include <array>
#include <string>
#include <vector>

namespace velReport {

enum TvrAggregateKind : uint8_t { akSum, akCount, akAvg, akMin, akMax };
enum TvrChartType : uint8_t { ctColumn, ctBar, ctLine, ctArea, ctPie, ctDoughnut };

const TvrOptionTable& VrAggregateKindTable();
const TvrOptionTable& VrChartTypeTable();

// The "dataSource" row of the table, the cross table and the chart: "(keine)", the
// report's source names, then the current name marked " (nicht verfügbar)" when the report
// cannot serve it.
void VrAddDataSourceRow(const TvrObject& AObject, TvrPropertyList& AList, const std::string& ACategory,
                        const std::string& AValue);
// 1 to 400 points, else "Schriftgröße: erlaubt sind 1 bis 400 pt.".
double VrParseFontSize(std::string_view AText);
// A whole number from ALow to AHigh, else "<context>: erlaubt sind <low> bis <high>.".
int VrParseWholeNumber(std::string_view AText, const std::string& AContext, int ALow, int AHigh);

struct TvrTableCell {
    std::string Text;
    TvrHAlign Align = haLeft;
    bool Bold = false;
    TvrColor FillColor = VrColorTransparentWhite;
    int ColSpan = 1;

    static TvrTableCell Create(const std::string& AText)
    {
        TvrTableCell cell;
        cell.Text = AText;
        return cell;
    }
    bool operator==(const TvrTableCell&) const = default;
};

class TvrTableObject : public TvrObject {
public:
    TvrTableObject();
    static TvrObjectClass Class();
    std::string TypeKey() const override { return "table"; }
    std::string TypeCaption() const override { return "Tabelle"; }
    std::unique_ptr<TvrObject> NewOfSameClass() const override { return std::make_unique<TvrTableObject>(); }
    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;
    std::string DisplayText() const override;

    int ColCount() const { return static_cast<int>(ColWidths.size()); }
    int RowCount() const { return static_cast<int>(RowHeights.size()); }
    // Clamped to 1..50 columns and 1..200 rows; neither notifies.
    void SetColCount(int ACount);
    void SetRowCount(int ACount);
    TvrTableCell GetCell(int ARow, int ACol) const { return FCells[ARow][ACol]; }
    void SetCell(int ARow, int ACol, const TvrTableCell& ACell) { FCells[ARow][ACol] = ACell; }
    // Compact JSON, pure ASCII: "cols", "rows", "cells".
    std::string CellsToText() const;
    // Replaces widths, heights and cells only when the whole text reads.
    void CellsFromText(const std::string& AText);

    std::vector<TvrLength> ColWidths;
    std::vector<TvrLength> RowHeights;
    std::string DataSource;
    int DataRow = 0;
    std::string Filter;
    std::string Sort;
    std::string FontFamily = "Roboto";
    double FontSize = 9;
    TvrColor TextColor = VrColorBlack;
    TvrColor BorderColor = 0xFF808080u;
    TvrLength BorderWidth = 200;
    TvrLength Padding = 1000;
    bool CanGrow = true;

private:
    std::vector<std::vector<TvrTableCell>> FCells;
};

class TvrCrossTabObject : public TvrObject {
public:
    static TvrObjectClass Class();
    std::string TypeKey() const override { return "crosstab"; }
    std::string TypeCaption() const override { return "Kreuztabelle"; }
    std::unique_ptr<TvrObject> NewOfSameClass() const override { return std::make_unique<TvrCrossTabObject>(); }
    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;
    std::string DisplayText() const override;

    std::string DataSource;
    std::string RowExpr;
    std::string ColumnExpr;
    std::string ValueExpr;
    TvrAggregateKind Aggregate = akSum;
    bool RowTotals = true;
    bool ColumnTotals = true;
    std::string DisplayFormat;
    TvrLength HeaderWidth = 35000;
    TvrLength CellWidth = 25000;
    TvrLength RowHeight = 6000;
    std::string FontFamily = "Roboto";
    double FontSize = 9;
    TvrColor HeaderFill = 0xFFE8ECF1u;
    TvrColor BorderColor = 0xFF808080u;
    std::string Corner;
};

class TvrChartObject : public TvrObject {
public:
    static TvrObjectClass Class();
    std::string TypeKey() const override { return "chart"; }
    std::string TypeCaption() const override { return "Diagramm"; }
    std::unique_ptr<TvrObject> NewOfSameClass() const override { return std::make_unique<TvrChartObject>(); }
    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;
    std::string DisplayText() const override;

    // The series (of three) whose value expression is not blank; series are not compacted.
    int SeriesCount() const;
    // Index from 0 to 2; the setters store unchanged and do not notify.
    const std::string& GetSeriesExpr(int AIndex) const { return FSeriesExpr[AIndex]; }
    void SetSeriesExpr(int AIndex, const std::string& AText) { FSeriesExpr[AIndex] = AText; }
    const std::string& GetSeriesName(int AIndex) const { return FSeriesName[AIndex]; }
    void SetSeriesName(int AIndex, const std::string& AText) { FSeriesName[AIndex] = AText; }
    TvrColor GetSeriesColor(int AIndex) const { return FSeriesColor[AIndex]; }
    void SetSeriesColor(int AIndex, TvrColor AColor) { FSeriesColor[AIndex] = AColor; }

    TvrChartType ChartType = ctColumn;
    std::string DataSource;
    std::string CategoryExpr;
    TvrAggregateKind Aggregate = akSum;
    std::string Title;
    bool ShowLegend = true;
    bool ShowValues = false;
    bool ShowGrid = true;
    std::string FontFamily = "Roboto";
    double FontSize = 8;
    std::string Filter;

private:
    std::array<std::string, 3> FSeriesExpr;
    std::array<std::string, 3> FSeriesName;
    std::array<TvrColor, 3> FSeriesColor {0xFF1F6FB2u, 0xFFE07B24u, 0xFF3A9E4Fu};
};

class TvrSubreportObject : public TvrObject {
public:
    static TvrObjectClass Class();
    std::string TypeKey() const override { return "subreport"; }
    std::string TypeCaption() const override { return "Unterbericht"; }
    std::unique_ptr<TvrObject> NewOfSameClass() const override { return std::make_unique<TvrSubreportObject>(); }
    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;
    std::string DisplayText() const override;

    // A page of the same report; kept as set even when no such page exists.
    std::string PageName;
};

}
