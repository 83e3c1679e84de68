// The objects that read data themselves: the table with its repeated row, the cross table,
// the chart and the subreport. Each lays out its items with tops relative to the object and
// leaves the run context's rows, line and aggregate scope as it found them.

#include "velReport/Objects/DataObjects.h"
#include "velReport/Rendering/Chart.h"
#include "velReport/Rendering/Grid.h"
#include "velReport/Rendering/RenderEngine.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <map>

namespace velReport {

namespace {

// LayoutSubreport opens no further embedded page once FSubDepth has reached this value. It is what
// ends a subreport page that contains itself, directly or through another one.
constexpr int kCompositeMaxSubDepth = 5;

// Sum, count, minimum and maximum of the values one cell or one category collects.
struct TCompositeAcc {
    double Sum = 0;
    int64_t Count = 0;
    // MinV and MaxV mean something only once Count is above 0.
    double MinV = 0;
    double MaxV = 0;

    // The first value sets both bounds, because comparing with the initial 0 would report a
    // minimum of 0 for 5 and 8. Adding 5, 8 and 3 gives Sum 16, Count 3, MinV 3 and MaxV 8.
    void Add(double AValue)
    {
        if (Count == 0) {
            MinV = MaxV = AValue;
        } else {
            MinV = std::min(MinV, AValue);
            MaxV = std::max(MaxV, AValue);
        }
        Sum += AValue;
        ++Count;
    }
    // Without values each listed kind gives 0, so a caller that wants to tell "no value" from zero
    // must look at Count first. The cross table does that and leaves the text empty; the chart
    // takes the 0.
    double Value(TvrAggregateKind AKind) const
    {
        switch (AKind) {
        case akSum: return Sum;
        case akCount: return static_cast<double>(Count);
        case akAvg: return Count == 0 ? 0 : Sum / static_cast<double>(Count);
        case akMin: return MinV;
        case akMax: return MaxV;
        }
        return Sum;
    }
};

// Saves one table's current row, the line and the aggregate scope; puts them back when it
// goes, also when the layout fails.
class TCompositeRunKeep {
public:
    // Must be built before the layout sets its first row, since it copies the state it finds. The
    // context and the table are only referred to and have to outlive it.
    TCompositeRunKeep(TvrRunContext& AContext, const TvrDataTable* ATable)
        : FContext(AContext)
        , FTable(ATable)
        , FHad(AContext.HasRow(ATable))
        , FRow(AContext.CurrentRow(ATable))
        , FLine(AContext.FLine)
        , FAggTable(AContext.FAggTable)
        , FAggFrom(AContext.FAggFrom)
        , FAggTo(AContext.FAggTo)
        , FAggRows(AContext.FAggRows)
    {
    }
    // A table that had no current row gets none again; FRow is used only when FHad is true.
    ~TCompositeRunKeep()
    {
        if (FHad)
            FContext.SetRow(FTable, FRow);
        else
            FContext.ClearRow(FTable);
        FContext.FLine = FLine;
        FContext.FAggTable = FAggTable;
        FContext.FAggFrom = FAggFrom;
        FContext.FAggTo = FAggTo;
        FContext.FAggRows = std::move(FAggRows);
    }
    // A copy would put the same state back a second time, at the end of its own scope.
    TCompositeRunKeep(const TCompositeRunKeep&) = delete;
    TCompositeRunKeep& operator=(const TCompositeRunKeep&) = delete;

private:
    TvrRunContext& FContext;
    const TvrDataTable* FTable;
    bool FHad;
    int FRow;
    int FLine;
    const TvrDataTable* FAggTable;
    int FAggFrom, FAggTo;
    std::vector<int> FAggRows;
};

std::string CompositeMissingSource(const TvrObject& AObject, const std::string& ASource)
{
    return AObject.Name() + ": Datenquelle \"" + ASource + "\" ist nicht verfügbar.";
}

// Finds an equal value by CompareTo or appends the new one, so the list holds distinct values in
// order of first appearance. The search is linear: the cost per row grows with the number of
// distinct values already met.
size_t CompositeDistinctIndex(std::vector<TvrValue>& AList, const TvrValue& AValue)
{
    for (size_t i = 0; i < AList.size(); ++i)
        if (AList[i].CompareTo(AValue) == 0)
            return i;
    AList.push_back(AValue);
    return AList.size() - 1;
}

bool CompositeBlank(const std::string& AText)
{
    return Velmora::Core::Trim(AText).empty();
}

} // namespace

// Returns false, with nothing added, for an object that is none of the four kinds. A chart does
// not touch AHeight, so the caller's value stands; the other three set it. The evaluation warnings
// of table cells go to AWarnings, while the other messages here go through AddWarning.
bool TvrRenderEngine::LayoutComposite(std::vector<TvrDrawItem>& AItems, TvrObject& AObject, TvrLength& AHeight,
    std::vector<std::string>& AWarnings)
{
    if (auto* table = dynamic_cast<TvrTableObject*>(&AObject))
        LayoutTable(AItems, *table, AHeight, AWarnings);
    else if (auto* cross = dynamic_cast<TvrCrossTabObject*>(&AObject))
        LayoutCrossTab(AItems, *cross, AHeight);
    else if (auto* chart = dynamic_cast<TvrChartObject*>(&AObject))
        LayoutChart(AItems, *chart);
    else if (auto* sub = dynamic_cast<TvrSubreportObject*>(&AObject))
        LayoutSubreport(AItems, *sub, AHeight);
    else
        return false;
    return true;
}

// The template rows before DataRow print once, DataRow prints once per selected row, and the rows
// after it print once as footers. With three template rows, DataRow 2 and four selected rows the
// grid gets 1 + 4 + 1 = 6 rows.
void TvrRenderEngine::LayoutTable(std::vector<TvrDrawItem>& AItems, const TvrTableObject& AObject, TvrLength& AHeight,
    std::vector<std::string>& AWarnings)
{
    const TvrGrid pattern = VrBuildTableGrid(AObject, AObject.Height());
    TvrGrid grid;
    grid.ColWidths = pattern.ColWidths;
    grid.Style = pattern.Style;
    // Works on a copy of the cells, because the pattern must keep its templates for the next data
    // row. The texts are evaluated at once against the context, so the row, line and aggregate
    // scope have to be set before the call.
    auto fillRow = [&](size_t AIndex) {
        std::vector<TvrGridCell> cells = pattern.Cells[AIndex];
        for (TvrGridCell& cell : cells)
            cell.Text = VrEvaluateTemplate(cell.Text, &FContext, "", &AWarnings);
        grid.AddRow(std::move(cells), pattern.RowHeights[AIndex]);
    };

    const size_t templateRows = pattern.Cells.size();
    const TvrDataTable* table = nullptr;
    // A data row beyond the template rows (a report file can hold one) prints the table
    // without data, as if none were set.
    if (AObject.DataRow > 0 && static_cast<size_t>(AObject.DataRow) <= templateRows && !AObject.DataSource.empty()) {
        table = Table(AObject.DataSource);
        if (!table)
            AddWarning(CompositeMissingSource(AObject, AObject.DataSource));
    }

    if (!table) {
        for (size_t i = 0; i < templateRows; ++i)
            fillRow(i);
    } else {
        const std::vector<int> rows = SelectRows(*table, AObject.Filter, AObject.Sort, AObject.Name());
        TCompositeRunKeep keep(FContext, table);
        // DataRow counts from 1 and was checked above to lie within the template rows, so the
        // index cannot leave the pattern.
        const size_t dataRow = static_cast<size_t>(AObject.DataRow) - 1;
        for (size_t i = 0; i < dataRow; ++i)
            fillRow(i);
        for (size_t k = 0; k < rows.size(); ++k) {
            FContext.SetRow(table, rows[k]);
            FContext.FLine = static_cast<int>(k) + 1;
            fillRow(dataRow);
        }
        // Footer rows aggregate exactly the printed rows. The range is emptied too: with no
        // row printed the empty list would otherwise fall back to the range of the scope
        // around the band, rows of another table or group.
        FContext.FAggTable = table;
        FContext.FAggFrom = 0;
        FContext.FAggTo = -1;
        FContext.FAggRows = rows;
        // Plain fields in a footer row show the last printed row.
        if (!rows.empty())
            FContext.SetRow(table, rows.back());
        for (size_t i = dataRow + 1; i < templateRows; ++i)
            fillRow(i);
    }

    // Rows only grow. A row of height 20 whose tallest text measures 31 with a padding of 2
    // becomes 35, while one whose texts need less keeps 20. Without a measurer the template
    // heights stay.
    if (AObject.CanGrow && FMeasurer) {
        for (size_t row = 0; row < grid.Cells.size(); ++row) {
            TvrLength height = grid.RowHeights[row];
            for (size_t col = 0; col < grid.Cells[row].size(); ++col) {
                if (grid.Cells[row][col].Text.empty())
                    continue;
                const TvrDrawItem probe = grid.CellItem(static_cast<int>(row), static_cast<int>(col));
                height = std::max(height, FMeasurer->MeasureHeight(probe) + 2 * grid.Style.Padding);
            }
            grid.RowHeights[row] = height;
        }
    }
    // Height and items are taken after the growth loop, because both depend on the final row
    // heights.
    AHeight = grid.TotalHeight();
    grid.Emit(AObject.Left(), 0, AObject.Name(), AItems);
}

// One pass over the table feeds each value to four accumulators: its cell, its row total, its
// column total and the grand total. Totals therefore come from the values and not from the cell
// results. With averages, a row with 10 in one column and 20 and 30 in another has cells 10 and 25
// and the total 60 / 3 = 20, not 17.5.
void TvrRenderEngine::LayoutCrossTab(std::vector<TvrDrawItem>& AItems, const TvrCrossTabObject& AObject, TvrLength& AHeight)
{
    // The early returns below add no items and leave the object its designed height.
    AHeight = AObject.Height();
    const TvrDataTable* table = Table(AObject.DataSource);
    if (!table) {
        AddWarning(CompositeMissingSource(AObject, AObject.DataSource));
        return;
    }
    // Counting needs no value expression: each row that yields its two keys counts as 1, and
    // ValueExpr is neither compiled nor asked.
    const bool counting = AObject.Aggregate == akCount;
    const TvrExpression* rowExpr = CompositeBlank(AObject.RowExpr) ? nullptr : CompileCached(AObject.RowExpr, AObject.Name() + ", Zeilen");
    const TvrExpression* colExpr
        = CompositeBlank(AObject.ColumnExpr) ? nullptr : CompileCached(AObject.ColumnExpr, AObject.Name() + ", Spalten");
    const TvrExpression* valueExpr = nullptr;
    if (!counting)
        valueExpr = CompositeBlank(AObject.ValueExpr) ? nullptr : CompileCached(AObject.ValueExpr, AObject.Name() + ", Wert");
    if (!rowExpr || !colExpr || (!counting && !valueExpr))
        return;
    const std::string format = AObject.DisplayFormat.empty() ? std::string("#,##0.##") : AObject.DisplayFormat;

    TCompositeRunKeep keep(FContext, table);
    std::vector<TvrValue> rowValues, colValues;
    // Cells are keyed by row text, the separator \x01 and column text. Without the separator, "1"
    // with "23" and "12" with "3" would share the key "123".
    std::map<std::string, TCompositeAcc> cells, rowTotals, colTotals;
    TCompositeAcc grand;
    for (int row = 0; row < table->RowCount(); ++row) {
        FContext.SetRow(table, row);
        try {
            const TvrValue rowValue = rowExpr->Evaluate(&FContext);
            const TvrValue colValue = colExpr->Evaluate(&FContext);
            double number = 1;
            if (!counting) {
                const TvrValue value = valueExpr->Evaluate(&FContext);
                // Skipped before the keys are noted, so a row or column key that has nothing but
                // null values does not appear in the table.
                if (value.IsNull())
                    continue;
                number = value.AsFloat();
            }
            // Everything that is evaluated or converted to a number comes before this point. A row
            // that fails there gives a warning and leaves no empty row or column behind.
            CompositeDistinctIndex(rowValues, rowValue);
            CompositeDistinctIndex(colValues, colValue);
            const std::string rowText = rowValue.AsText(), colText = colValue.AsText();
            cells[rowText + '\x01' + colText].Add(number);
            rowTotals[rowText].Add(number);
            colTotals[colText].Add(number);
            grand.Add(number);
        } catch (const std::exception& e) {
            AddWarning(AObject.Name() + ": " + e.what());
        }
    }
    auto byValue = [](const TvrValue& A, const TvrValue& B) { return A.CompareTo(B) < 0; };
    // Sorting changes only the order of display. The accumulators are found by text, so they need
    // not move along.
    std::stable_sort(rowValues.begin(), rowValues.end(), byValue);
    std::stable_sort(colValues.begin(), colValues.end(), byValue);

    auto formatted = [&](const std::map<std::string, TCompositeAcc>& AMap, const std::string& AKey) -> std::string {
        auto it = AMap.find(AKey);
        // A combination that never occurred stays blank instead of showing 0.
        if (it == AMap.end() || it->second.Count == 0)
            return {};
        return VrFormatValue(TvrValue::FromFloat(it->second.Value(AObject.Aggregate)), format);
    };
    std::vector<std::string> rowKeys, colKeys, rowTotalTexts, colTotalTexts;
    // These texts must be made just as the keys were while collecting, or the lookups below would
    // miss.
    for (const TvrValue& value : rowValues)
        rowKeys.push_back(value.AsText());
    for (const TvrValue& value : colValues)
        colKeys.push_back(value.AsText());
    std::vector<std::vector<std::string>> texts;
    for (const std::string& rowKey : rowKeys) {
        std::vector<std::string>& line = texts.emplace_back();
        for (const std::string& colKey : colKeys)
            line.push_back(formatted(cells, rowKey + '\x01' + colKey));
        rowTotalTexts.push_back(formatted(rowTotals, rowKey));
    }
    for (const std::string& colKey : colKeys)
        colTotalTexts.push_back(formatted(colTotals, colKey));
    const std::string grandText
        = grand.Count == 0 ? std::string() : VrFormatValue(TvrValue::FromFloat(grand.Value(AObject.Aggregate)), format);

    const TvrGrid grid = VrBuildCrossTabGrid(AObject, rowKeys, colKeys, texts, rowTotalTexts, colTotalTexts, grandText);
    AHeight = grid.TotalHeight();
    grid.Emit(AObject.Left(), 0, AObject.Name(), AItems);
}

// Groups the selected rows by category text, in order of first appearance, with one accumulator
// per series and category. When the source is missing, the chart is still drawn, from empty data,
// after the warning.
void TvrRenderEngine::LayoutChart(std::vector<TvrDrawItem>& AItems, const TvrChartObject& AObject)
{
    TvrChartData data;
    const TvrDataTable* table = Table(AObject.DataSource);
    if (!table) {
        AddWarning(CompositeMissingSource(AObject, AObject.DataSource));
    } else {
        // Without a category expression all rows fall into one category with an empty name.
        const TvrExpression* category
            = CompositeBlank(AObject.CategoryExpr) ? nullptr : CompileCached(AObject.CategoryExpr, AObject.Name() + ", Kategorie");
        struct TUsedSeries {
            int Index;
            const TvrExpression* Expression;
            std::vector<TCompositeAcc> Accs;
        };
        std::vector<TUsedSeries> used;
        // Blank series are left out, but Index keeps the original position. With the first and
        // third expression set, the second entry has Index 2 and so gets the third name and
        // colour.
        for (int i = 0; i < 3; ++i)
            if (!CompositeBlank(AObject.GetSeriesExpr(i)))
                used.push_back({i, CompileCached(AObject.GetSeriesExpr(i), AObject.Name() + ", Reihe " + std::to_string(i + 1)), {}});

        const std::vector<int> rows = SelectRows(*table, AObject.Filter, "", AObject.Name());
        TCompositeRunKeep keep(FContext, table);
        std::map<std::string, size_t> categoryIndex;
        for (int row : rows) {
            FContext.SetRow(table, row);
            try {
                const std::string text = category ? category->Evaluate(&FContext).AsText() : std::string();
                // The size before the insertion becomes the index of a new category; a known text
                // keeps its old one. The texts A, B, A give 0, 1, 0.
                auto [it, fresh] = categoryIndex.emplace(text, data.Categories.size());
                if (fresh) {
                    data.Categories.push_back(text);
                    // A series whose expression did not compile gets its accumulator too, because
                    // the drawing expects one value per category in every series.
                    for (TUsedSeries& series : used)
                        series.Accs.emplace_back();
                }
                for (TUsedSeries& series : used) {
                    if (!series.Expression)
                        continue;
                    const TvrValue value = series.Expression->Evaluate(&FContext);
                    if (!value.IsNull())
                        series.Accs[it->second].Add(value.AsFloat());
                }
            } catch (const std::exception& e) {
                // What the row added before the failure stays; the series after the failing one
                // miss this row.
                AddWarning(AObject.Name() + ": " + e.what());
            }
        }
        for (const TUsedSeries& series : used) {
            TvrChartSeries out;
            out.Name = AObject.GetSeriesName(series.Index);
            out.Color = AObject.GetSeriesColor(series.Index);
            // A category in which the series had only nulls comes out as 0.
            for (const TCompositeAcc& acc : series.Accs)
                out.Values.push_back(acc.Value(AObject.Aggregate));
            data.Series.push_back(std::move(out));
        }
    }
    VrDrawChart(data, VrChartStyleFromObject(AObject), AObject.Left(), 0, AObject.Width(), AObject.Height(), AObject.Name(), AItems);
}

// Renders the subreport page into a result of its own and copies the items of that result's first
// page to the outer list. A missing page or too deep nesting gives a warning, no items and the
// height 0.
void TvrRenderEngine::LayoutSubreport(std::vector<TvrDrawItem>& AItems, const TvrSubreportObject& AObject, TvrLength& AHeight)
{
    AHeight = 0;
    auto* page = dynamic_cast<TvrPage*>(FReport->FindElement(AObject.PageName));
    if (!page || !page->Subreport) {
        AddWarning(AObject.Name() + ": Unterberichtsseite \"" + AObject.PageName + "\" fehlt.");
        return;
    }
    if (FSubDepth >= kCompositeMaxSubDepth) {
        AddWarning(AObject.Name() + ": Unterberichte zu tief verschachtelt (Ringbezug?).");
        return;
    }

    // Everything the embedded page moves comes back exactly, also when it fails; its
    // warnings join the outer result.
    struct TOuterRun {
        // The members are filled by position in the braces below, so their order has to match.
        // Rows and aggregate rows are copied, while the outer result is moved in and leaves
        // FResult empty until a new one is made.
        TvrRenderEngine& Engine;
        TvrRunContext::TCurrentRows Rows;
        int Line, Page;
        const TvrDataTable* AggTable;
        int AggFrom, AggTo;
        std::vector<int> AggRows;
        const TvrDataTable* Driver;
        int First, Last, Emitted;
        bool Events;
        std::unique_ptr<TvrRenderedReport> Result;
        ~TOuterRun()
        {
            TvrRunContext& context = Engine.FContext;
            --Engine.FSubDepth;
            // The outer result goes back in before the warnings are passed on; otherwise
            // AddWarning would put them into the embedded result, which is about to be destroyed.
            std::unique_ptr<TvrRenderedReport> embedded = std::move(Engine.FResult);
            Engine.FResult = std::move(Result);
            if (embedded)
                for (const std::string& warning : embedded->Warnings)
                    Engine.AddWarning(warning);
            context.SetCurrentRows(std::move(Rows));
            context.FLine = Line;
            context.FPage = Page;
            context.FAggTable = AggTable;
            context.FAggFrom = AggFrom;
            context.FAggTo = AggTo;
            context.FAggRows = std::move(AggRows);
            Engine.FDriverTable = Driver;
            Engine.FPageFirstRow = First;
            Engine.FPageLastRow = Last;
            Engine.FEmittedLastRow = Emitted;
            Engine.FFireObjectEvents = Events;
        }
    } outer {*this, FContext.CurrentRows(), FContext.FLine, FContext.FPage, FContext.FAggTable, FContext.FAggFrom, FContext.FAggTo,
        FContext.FAggRows, FDriverTable, FPageFirstRow, FPageLastRow, FEmittedLastRow, FFireObjectEvents,
        std::move(FResult)};
    FResult = std::make_unique<TvrRenderedReport>(FReport->Title());
    ++FSubDepth;
    FFireObjectEvents = false;
    RenderPage(*page, true, AObject.Width());
    // Read right after the page has run, because FEmbeddedHeight is not among the saved members
    // and another subreport would change it.
    AHeight = FEmbeddedHeight;
    if (FResult->Count() > 0)
        for (TvrDrawItem item : FResult->GetPage(0).Items) {
            // Only the left edge is shifted: an item at 5 in a subreport at 40 ends up at 45. Tops
            // are already relative to the object.
            item.Left += AObject.Left();
            AItems.push_back(std::move(item));
        }
}

} // namespace velReport
