// Data bands: how a master band runs over its rows with group headers and footers, how
// detail bands follow each master row through their link, and how a band's filter and sort
// put a view of its table in place while it runs. Every path leaves the run context's rows,
// line and aggregate scope as it found them.

#include "velReport/Rendering/RenderEngine.h"

#include "Core/Utf8.h"

#include <algorithm>

namespace velReport {

namespace {

// Band names match without regard to case, and two empty names count as equal.
bool DataBandSameName(const std::string& A, const std::string& B)
{
    return VrLowerText(A) == VrLowerText(B);
}

// Saves the aggregate scope, one table's current row and the line; puts them back when it goes.
struct TDataBandKeep {
    TvrRunContext& Context;
    const TvrDataTable* Table;
    bool Had;
    int Row;
    int Line;
    const TvrDataTable* AggTable;
    int AggFrom, AggTo;
    std::vector<int> AggRows;
    // ATable may be null; then only the line and the aggregate scope are kept.
    TDataBandKeep(TvrRunContext& AContext, const TvrDataTable* ATable)
        : Context(AContext)
        , Table(ATable)
        , Had(ATable && AContext.HasRow(ATable))
        , Row(ATable ? AContext.CurrentRow(ATable) : 0)
        , Line(AContext.FLine)
        , AggTable(AContext.FAggTable)
        , AggFrom(AContext.FAggFrom)
        , AggTo(AContext.FAggTo)
        , AggRows(AContext.FAggRows)
    {
    }
    // A table that had no current row before gets none again, instead of keeping the last row of
    // the run.
    ~TDataBandKeep()
    {
        if (Table) {
            if (Had)
                Context.SetRow(Table, Row);
            else
                Context.ClearRow(Table);
        }
        Context.FLine = Line;
        Context.FAggTable = AggTable;
        Context.FAggFrom = AggFrom;
        Context.FAggTo = AggTo;
        Context.FAggRows = std::move(AggRows);
    }
    TDataBandKeep(const TDataBandKeep&) = delete;
    TDataBandKeep& operator=(const TDataBandKeep&) = delete;
};

} // namespace

// State of one master band's run. Headers, Conditions and FirstRow run in parallel, one entry per
// group level with level 0 outermost. Footers stand in page order, innermost first, and may be
// fewer or more than the headers. Only the compiled conditions are owned here.
struct TvrRenderEngine::TGroupRun {
    TvrBand* Band = nullptr;
    const TvrDataTable* Table = nullptr;
    bool IsDriver = false;
    std::vector<TvrBand*> Headers;
    std::vector<TvrBand*> Footers;
    std::vector<std::unique_ptr<TvrExpression>> Conditions;  // null: blank or failed
    // The row that opened the current group of each level; CloseGroups starts the footer's
    // aggregate range there.
    std::vector<int> FirstRow;
};

// ---- Views for a band's filter and sort -------------------------------------------------

bool TvrRenderEngine::BandRowSelection(const TvrBand& ABand, const TvrDataTable& ATable, std::vector<int>& ARows)
{
    // In a detail band Filter is the link to the parent row, which RunDetailBands evaluates
    // itself, so only a master band's filter selects rows here.
    const bool filters = ABand.Kind() == bkMasterData && !Velmora::Core::Trim(ABand.Filter).empty();
    if (!filters && Velmora::Core::Trim(ABand.Sort).empty())
        return false;
    ARows = SelectRows(ATable, filters ? ABand.Filter : std::string(), ABand.Sort, ABand.Name());
    // Leaves the table without a current row, as the caller goes on with a view whose row numbers
    // differ.
    FContext.ClearRow(&ATable);
    return true;
}

// Puts a view with the selected rows into FTables under the source's name, so that lookups by that
// name see the filtered and sorted rows. The full table is parked in FSavedTables and stays alive
// there. Getting ATable itself back means nothing was replaced and nothing has to be restored.
const TvrDataTable* TvrRenderEngine::ApplyBandSelection(const TvrBand& ABand, const TvrDataTable* ATable)
{
    if (!ATable)
        return nullptr;
    std::vector<int> rows;
    if (!BandRowSelection(ABand, *ATable, rows))
        return ATable;
    const std::string key = VrLowerText(ABand.DataSource);
    auto it = FTables.find(key);
    if (it == FTables.end() || it->second.get() != ATable)
        return ATable;
    // Built before the map is touched: if it fails, the full table is still in place.
    std::unique_ptr<TvrDataTable> view = TvrDataTable::CreateView(*ATable, rows);
    FSavedTables.emplace_back(key, std::move(it->second));
    it->second = std::move(view);
    return it->second.get();
}

// Searches from the back for the parked table whose name currently leads to AView and puts it
// back. Does nothing when AView is not installed.
void TvrRenderEngine::RestoreBandTable(const TvrDataTable* AView)
{
    for (size_t i = FSavedTables.size(); i-- > 0;) {
        auto it = FTables.find(FSavedTables[i].first);
        if (it == FTables.end() || it->second.get() != AView)
            continue;
        // The assignment below destroys the view, so the context must first let go of it as
        // current row and as aggregate table, or it would keep pointers to a dead table.
        FContext.ClearRow(AView);
        if (FContext.FAggTable == AView)
            SetAggregateScope(nullptr, 0, -1);
        it->second = std::move(FSavedTables[i].second);
        FSavedTables.erase(FSavedTables.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// Undoes replacements, newest first, until AKeep entries are left. With 3 entries and AKeep 1 the
// last two go back. The order matters when one name was replaced twice: the first view returns
// before the full table does.
void TvrRenderEngine::RestoreSavedTables(size_t AKeep)
{
    while (FSavedTables.size() > AKeep) {
        // These are references into the last entry, so they must not be used after pop_back.
        auto& [key, full] = FSavedTables.back();
        if (auto it = FTables.find(key); it != FTables.end()) {
            FContext.ClearRow(it->second.get());
            if (FContext.FAggTable == it->second.get())
                SetAggregateScope(nullptr, 0, -1);
            it->second = std::move(full);
        }
        FSavedTables.pop_back();
    }
}

// ---- Master bands and groups ------------------------------------------------------------

std::vector<TvrValue> TvrRenderEngine::GroupKeys(TGroupRun& ARun, int ARow)
{
    // The row stays current on return, so callers that need another one set it again.
    FContext.SetRow(ARun.Table, ARow);
    std::vector<TvrValue> values;
    values.reserve(ARun.Conditions.size());
    for (const auto& condition : ARun.Conditions) {
        TvrValue value;
        if (condition) {
            try {
                value = condition->Evaluate(&FContext);
            } catch (const std::exception&) {
                // No warning here: this evaluation serves measuring, and RunMasterBand reports the
                // failure when it reaches the row itself.
                value = TvrValue::Null();
            }
        }
        values.push_back(std::move(value));
    }
    return values;
}

TvrBand* TvrRenderEngine::GroupFooter(const TGroupRun& ARun, size_t ALevel) const
{
    // The innermost group has the first footer in page order.
    const size_t levels = ARun.Headers.size();
    if (ALevel >= levels)
        return nullptr;
    // With three levels, level 2 takes footer 0 and level 0 takes footer 2. If there are only two
    // footers, the outermost level has none.
    const size_t index = levels - 1 - ALevel;
    return index < ARun.Footers.size() ? ARun.Footers[index] : nullptr;
}

// Places the footers of the open groups from the innermost out to AFromLevel: with three levels
// and AFromLevel 1, level 2 and then level 1. ALastRow is the last row that belongs to them and
// stays current afterwards, so the caller has to set its own row again.
void TvrRenderEngine::CloseGroups(TGroupRun& ARun, size_t AFromLevel, int ALastRow)
{
    for (size_t level = ARun.Headers.size(); level-- > AFromLevel;) {
        TvrBand* footer = GroupFooter(ARun, level);
        if (!footer)
            continue;
        // The guard below hands the saved scope back after each footer, also when placing it
        // throws.
        TAggregateSave saved = BeginPageAggregates(0, -1);
        struct TScopeBack {
            TvrRenderEngine& Engine;
            TAggregateSave& Saved;
            ~TScopeBack() { Engine.EndPageAggregates(std::move(Saved)); }
        } back {*this, saved};
        // Each footer aggregates its own group only, from the row that opened it up to ALastRow.
        SetAggregateScope(ARun.Table, ARun.FirstRow[level], ALastRow);
        FContext.SetRow(ARun.Table, ALastRow);
        PlaceBand(*footer);
    }
}

namespace {

// The lowest level whose value differs, or the number of levels when none does.
size_t DataBandChangedLevel(const std::vector<TvrValue>& A, const std::vector<TvrValue>& B)
{
    // For the keys (N, x, 1) and (N, y, 1) the result is 1. Level 2 has equal values but still
    // starts a new group, since callers treat every level from the result inward as changed.
    for (size_t level = 0; level < A.size() && level < B.size(); ++level)
        if (A[level].CompareTo(B[level]) != 0)
            return level;
    return A.size();
}

} // namespace

// Plays through the group that starts at AFromRow as RunMasterBand would, but only lays bands out
// and adds up their heights; nothing is placed. The walk covers headers, data rows, details, inner
// groups and footers, and ends with AFromRow current again.
TvrLength TvrRenderEngine::MeasureGroup(TGroupRun& ARun, size_t ALevel, int AFromRow)
{
    const size_t levels = ARun.Headers.size();
    TvrLength height = 0;
    std::vector<TvrValue> previous = GroupKeys(ARun, AFromRow);
    for (size_t level = ALevel; level < levels; ++level)
        height += LayoutBand(*ARun.Headers[level]).Height;
    int last = AFromRow;
    for (int row = AFromRow; row < ARun.Table->RowCount(); ++row) {
        std::vector<TvrValue> values = GroupKeys(ARun, row);
        const size_t changed = DataBandChangedLevel(values, previous);
        // A change at ALevel or further out means the row already belongs to the next group.
        if (row > AFromRow && changed <= ALevel)
            break;
        if (row > AFromRow && changed < levels) {
            // An inner group changes: its footers are laid out with the last row of the old group,
            // its headers with the first row of the new one. With three levels and a change at
            // level 1, footers 2 and 1 come first, then headers 1 and 2.
            FContext.SetRow(ARun.Table, row - 1);
            for (size_t level = levels; level-- > changed;)
                if (TvrBand* footer = GroupFooter(ARun, level))
                    height += LayoutBand(*footer).Height;
            FContext.SetRow(ARun.Table, row);
            for (size_t level = changed; level < levels; ++level)
                height += LayoutBand(*ARun.Headers[level]).Height;
        }
        FContext.SetRow(ARun.Table, row);
        height += LayoutBand(*ARun.Band).Height;
        RunDetailBands(*ARun.Band, ARun.IsDriver, true, height);
        FContext.SetRow(ARun.Table, row);
        previous = std::move(values);
        last = row;
    }
    FContext.SetRow(ARun.Table, last);
    // The inner loop handled only groups that ended before the last row; those still open, ALevel
    // included, close here.
    for (size_t level = levels; level-- > ALevel;)
        if (TvrBand* footer = GroupFooter(ARun, level))
            height += LayoutBand(*footer).Height;
    FContext.SetRow(ARun.Table, AFromRow);
    return height;
}

// For each row the group keys are compared with those of the row before; changed groups close,
// their headers open, then the band and its details follow. Only the driver band records which
// rows were placed. Afterwards the table has no current row and the line is 0.
void TvrRenderEngine::RunMasterBand(TvrBand& ABand, const TvrDataTable& ATable, const std::vector<TvrBand*>& AGroupHeaders,
    const std::vector<TvrBand*>& AGroupFooters, bool AIsDriver)
{
    TGroupRun run;
    run.Band = &ABand;
    run.Table = &ATable;
    run.IsDriver = AIsDriver;
    run.Headers = AGroupHeaders;
    run.Footers = AGroupFooters;
    const size_t levels = run.Headers.size();
    run.FirstRow.assign(levels, 0);
    // A condition that cannot be compiled is reported once and then acts like a blank one: its
    // value is the same on each row, so the level changes only together with a level outside it.
    for (TvrBand* header : run.Headers) {
        std::unique_ptr<TvrExpression> condition;
        if (!Velmora::Core::Trim(header->Condition).empty()) {
            try {
                condition = std::make_unique<TvrExpression>(header->Condition);
            } catch (const std::exception& e) {
                AddWarning(header->Name() + ": Gruppenbedingung \"" + header->Condition + "\": " + e.what());
            }
        }
        run.Conditions.push_back(std::move(condition));
    }
    struct TRunEnd {
        TvrRunContext& Context;
        const TvrDataTable* Table;
        ~TRunEnd()
        {
            Context.ClearRow(Table);
            Context.FLine = 0;
        }
    } end {FContext, &ATable};

    std::vector<TvrValue> previous;
    for (int row = 0; row < ATable.RowCount(); ++row) {
        FContext.SetRow(&ATable, row);
        FContext.FLine = row + 1;
        std::vector<TvrValue> values;
        values.reserve(levels);
        for (size_t level = 0; level < levels; ++level) {
            TvrValue value;
            if (const auto& condition = run.Conditions[level]) {
                try {
                    value = condition->Evaluate(&FContext);
                } catch (const std::exception& e) {
                    AddWarning(run.Headers[level]->Name() + ": Gruppenbedingung \"" + run.Headers[level]->Condition + "\": " + e.what());
                }
            }
            values.push_back(std::move(value));
        }
        // The first row opens every level. Without groups both numbers are 0, so neither closing
        // nor opening takes place.
        const size_t changed = row == 0 ? 0 : DataBandChangedLevel(values, previous);
        if (row > 0 && changed < levels) {
            CloseGroups(run, changed, row - 1);
            // CloseGroups left the previous row current for the footers.
            FContext.SetRow(&ATable, row);
        }
        if (changed < levels) {
            // The outermost header that opens decides for all that open with it. KeepTogether asks
            // for the height of its whole group, KeepWithData for the opening headers and one data
            // row: headers of 10 and 8 and a band of 6 ask for 24.
            TvrBand& header = *run.Headers[changed];
            TvrLength needed = 0;
            if (header.KeepTogether) {
                needed = MeasureGroup(run, changed, row);
            } else if (header.KeepWithData) {
                for (size_t level = changed; level < levels; ++level)
                    needed += LayoutBand(*run.Headers[level]).Height;
                needed += LayoutBand(ABand).Height;
            }
            FContext.SetRow(&ATable, row);
            FContext.FLine = row + 1;
            if (needed > 0)
                KeepTogether(needed);
            for (size_t level = changed; level < levels; ++level) {
                // Noted for CloseGroups, which takes it as the start of the footer's aggregate
                // range.
                run.FirstRow[level] = row;
                PlaceBand(*run.Headers[level]);
            }
        }
        PlaceBand(ABand);
        if (AIsDriver) {
            // A negative value means that no row has been noted yet. The row is recorded after
            // PlaceBand, so it counts only once the band has been placed.
            if (FPageFirstRow < 0)
                FPageFirstRow = row;
            FPageLastRow = row;
            FEmittedLastRow = row;
        }
        // RunDetailBands writes the height only when it measures.
        TvrLength unused = 0;
        RunDetailBands(ABand, AIsDriver, false, unused);
        FContext.SetRow(&ATable, row);
        FContext.FLine = row + 1;
        previous = std::move(values);
    }

    // Without rows no group was opened, so no footer is printed either.
    if (ATable.RowCount() > 0) {
        const int last = ATable.RowCount() - 1;
        CloseGroups(run, 0, last);
        // Footers beyond the group headers close the whole run once, over all its rows.
        for (size_t index = levels; index < run.Footers.size(); ++index) {
            // With one header and two footers, footer 0 closed the group above and footer 1 comes
            // here. Without headers every footer does.
            TAggregateSave saved = BeginPageAggregates(0, last);
            struct TScopeBack {
                TvrRenderEngine& Engine;
                TAggregateSave& Saved;
                ~TScopeBack() { Engine.EndPageAggregates(std::move(Saved)); }
            } back {*this, saved};
            SetAggregateScope(&ATable, 0, last);
            FContext.SetRow(&ATable, last);
            PlaceBand(*run.Footers[index]);
        }
    }
}

// Runs a further master band without groups and not as driver, so the page's row range stays that
// of the driver band.
void TvrRenderEngine::RunSecondaryMasterBand(TvrBand& ABand)
{
    const TvrDataTable* table = Table(ABand.DataSource);
    if (!table) {
        AddWarning(ABand.Name() + ": Datenquelle \"" + ABand.DataSource + "\" ist nicht verfügbar.");
        return;
    }
    const TvrDataTable* view = ApplyBandSelection(ABand, table);
    struct TViewBack {
        TvrRenderEngine& Engine;
        const TvrDataTable* View;
        const TvrDataTable* Table;
        ~TViewBack()
        {
            // The guard ends after RunMasterBand has returned, so the view still exists while that
            // run clears its row.
            if (View != Table)
                Engine.RestoreBandTable(View);
        }
    } back {*this, view, table};
    RunMasterBand(ABand, *view, {}, {}, false);
}

// ---- Detail bands -----------------------------------------------------------------------

std::vector<TvrBand*> TvrRenderEngine::ChildBands(const TvrBand& AParent, TvrBandKind AKind) const
{
    std::vector<TvrBand*> bands;
    const TvrPage* page = FState.PageDef;
    if (!page)
        return bands;
    // Headers and footers that name no parent belong to the first visible detail band of the page.
    const TvrBand* defaultDetail = nullptr;
    for (int b = 0; b < page->Count() && !defaultDetail; ++b)
        if (TvrBand* band = page->GetBand(b); band->Kind() == bkDetailData && band->Visible)
            defaultDetail = band;
    for (int b = 0; b < page->Count(); ++b) {
        TvrBand* band = page->GetBand(b);
        if (band->Kind() != AKind || !band->Visible)
            continue;
        if (DataBandSameName(band->ParentBand, AParent.Name()) || (band->ParentBand.empty() && &AParent == defaultDetail))
            bands.push_back(band);
    }
    return bands;
}

// Lets one path through the detail bands serve both printing and measuring, so that the two cover
// the same bands.
void TvrRenderEngine::PlaceOrMeasure(TvrBand& ABand, bool AMeasure, TvrLength& AHeight)
{
    if (AMeasure)
        AHeight += LayoutBand(ABand).Height;
    else
        PlaceBand(ABand);
}

// Runs the detail bands of AParent for the rows that are current, and calls itself for the details
// of each detail row. With AIsTopLevel, bands that name no parent are included; RunMasterBand
// passes its driver flag, so other master bands get only the details that name them. With
// AMeasure, heights are added to AHeight and nothing is placed.
void TvrRenderEngine::RunDetailBands(TvrBand& AParent, bool AIsTopLevel, bool AMeasure, TvrLength& AHeight)
{
    const TvrPage* page = FState.PageDef;
    if (!page)
        return;
    struct TLineBack {
        int& Line;
        int Saved;
        ~TLineBack() { Line = Saved; }
    } lineBack {FContext.FLine, FContext.FLine};

    for (int b = 0; b < page->Count(); ++b) {
        TvrBand& band = *page->GetBand(b);
        if (band.Kind() != bkDetailData || !band.Visible)
            continue;
        if (!DataBandSameName(band.ParentBand, AParent.Name()) && !(AIsTopLevel && band.ParentBand.empty()))
            continue;
        // A band without a source comes once per parent row, with no headers, footers or nested
        // details.
        if (band.DataSource.empty()) {
            PlaceOrMeasure(band, AMeasure, AHeight);
            continue;
        }
        const TvrDataTable* table = Table(band.DataSource);
        if (!table) {
            AddWarning(band.Name() + ": Datenquelle \"" + band.DataSource + "\" ist nicht verfügbar.");
            continue;
        }
        // Lives for one pass of the loop, so the next band finds the rows, line and scope of the
        // parent again.
        TDataBandKeep keep(FContext, table);
        std::unique_ptr<TvrExpression> link;
        // A blank link takes all rows of the table for each parent row. A link that does not
        // compile skips the band.
        if (!Velmora::Core::Trim(band.Filter).empty()) {
            try {
                link = std::make_unique<TvrExpression>(band.Filter);
            } catch (const std::exception& e) {
                AddWarning(band.Name() + ": Verknüpfung \"" + band.Filter + "\": " + e.what());
                continue;
            }
        }
        // The parent's rows stay current while the link is asked, so that it can compare
        // detail fields with master fields.
        std::vector<int> rows;
        for (int row = 0; row < table->RowCount(); ++row) {
            if (!link) {
                rows.push_back(row);
                continue;
            }
            FContext.SetRow(table, row);
            try {
                if (link->Evaluate(&FContext).AsBoolean())
                    rows.push_back(row);
            } catch (const std::exception& e) {
                // A row whose link fails is left out; the others are still tried.
                AddWarning(band.Name() + ": Verknüpfung \"" + band.Filter + "\": " + e.what());
            }
        }
        // Without matching rows neither headers nor footers appear.
        if (rows.empty())
            continue;
        // Reorders only the list of row numbers. The table stays as it is, so no view is needed
        // here.
        SortRowsBy(*table, band.Sort, band.Name(), rows);
        const std::vector<TvrBand*> headers = ChildBands(band, bkDetailHeader);
        const std::vector<TvrBand*> footers = ChildBands(band, bkDetailFooter);

        // Set before the headers, so that they too can total the linked rows. The range 0 to -1 is
        // empty; the row list alone says what is aggregated, as linked rows need not be adjacent.
        FContext.FAggTable = table;
        FContext.FAggFrom = 0;
        FContext.FAggTo = -1;
        FContext.FAggRows = rows;
        FContext.SetRow(table, rows.front());
        FContext.FLine = 1;
        // Skipped while measuring, because KeepTogether acts on the page being filled. The first
        // header decides whether room is asked for; then each header with KeepWithData counts
        // along with the first row. A header of 12 and a row of 6 ask for 18.
        if (!AMeasure && !headers.empty()) {
            TvrLength needed = LayoutBand(band).Height;
            for (TvrBand* header : headers)
                if (header->KeepWithData)
                    needed += LayoutBand(*header).Height;
            if (headers.front()->KeepWithData)
                KeepTogether(needed);
        }
        for (TvrBand* header : headers)
            PlaceOrMeasure(*header, AMeasure, AHeight);
        for (size_t k = 0; k < rows.size(); ++k) {
            FContext.SetRow(table, rows[k]);
            FContext.FLine = static_cast<int>(k) + 1;
            PlaceOrMeasure(band, AMeasure, AHeight);
            RunDetailBands(band, false, AMeasure, AHeight);
            FContext.SetRow(table, rows[k]);
        }
        // Footers see the last linked row, and the line holds the number of rows.
        FContext.SetRow(table, rows.back());
        FContext.FLine = static_cast<int>(rows.size());
        for (TvrBand* footer : footers)
            PlaceOrMeasure(*footer, AMeasure, AHeight);
    }
}

} // namespace velReport
