/*
 * Picks the rows of a data table that a filter keeps and puts them in the order a sort text asks
 * for. SelectRows collects row numbers and hands them to SortRowsBy, which reorders the list in
 * place and can also be called by itself. Expressions see a row through the run context, so both
 * methods make a row current before evaluating. A guard object brings back the earlier row state,
 * even when an exception leaves the method.
 */
#include "velReport/Rendering/RenderEngine.h"

#include "Core/Utf8.h"

#include <algorithm>

namespace velReport {

namespace {

// Puts a table's current row back (or clears it) when the selection ends, also on errors.
struct TRowSelectionRowKeep {
    TvrRunContext& Context;
    const TvrDataTable* Table;
    // CurrentRow gives 0 both for row 0 and for a table without a row, so this flag tells the two
    // apart on restore.
    bool Had;
    int Row;
    TRowSelectionRowKeep(TvrRunContext& AContext, const TvrDataTable* ATable)
        : Context(AContext)
        , Table(ATable)
        , Had(AContext.HasRow(ATable))
        , Row(AContext.CurrentRow(ATable))
    {
    }
    ~TRowSelectionRowKeep()
    {
        if (Had)
            Context.SetRow(Table, Row);
        else
            Context.ClearRow(Table);
    }
};

// ASuffix must already be lower case, because just the tail of AText is lowered.
bool RowSelectionEndsWith(const std::string& AText, std::string_view ASuffix)
{
    return AText.size() >= ASuffix.size() && VrLowerText(AText.substr(AText.size() - ASuffix.size())) == ASuffix;
}

} // namespace

std::vector<int> TvrRenderEngine::SelectRows(const TvrDataTable& ATable, const std::string& AFilter, const std::string& ASort,
    const std::string& AContextName)
{
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(ATable.RowCount()));
    {
        // The inner block ends this guard before SortRowsBy sets up its own.
        TRowSelectionRowKeep keep(FContext, &ATable);
        const TvrExpression* filter = nullptr;
        if (!Velmora::Core::Trim(AFilter).empty())
            filter = CompileCached(AFilter, AContextName + ", Filter");
        for (int row = 0; row < ATable.RowCount(); ++row) {
            // Without an expression, after a blank text or a null from CompileCached, rows pass
            // unchecked.
            if (!filter) {
                rows.push_back(row);
                continue;
            }
            FContext.SetRow(&ATable, row);
            try {
                if (filter->Evaluate(&FContext).AsBoolean())
                    rows.push_back(row);
            } catch (const std::exception& e) {
                AddWarning(AContextName + ": Filter \"" + AFilter + "\": " + e.what());
            }
        }
    }
    SortRowsBy(ATable, ASort, AContextName, rows);
    return rows;
}

void TvrRenderEngine::SortRowsBy(const TvrDataTable& ATable, const std::string& ASortText, const std::string& AContextName,
    std::vector<int>& ARows)
{
    if (Velmora::Core::Trim(ASortText).empty())
        return;
    TRowSelectionRowKeep keep(FContext, &ATable);

    struct TPart {
        const TvrExpression* Expression;
        bool Descending;
    };
    std::vector<TPart> parts;
    size_t start = 0;
    // "Name desc; City" has 15 characters: the first part ends at 9 and start becomes 10, the
    // second ends at 15 and start becomes 16, which ends the loop. A trailing semicolon adds one
    // blank part, which is skipped.
    while (start <= ASortText.size()) {
        size_t end = ASortText.find(';', start);
        if (end == std::string::npos)
            end = ASortText.size();
        std::string part = std::string(Velmora::Core::Trim(ASortText.substr(start, end - start)));
        start = end + 1;
        if (part.empty())
            continue;
        // The direction needs a blank before it: a part that is just "desc" is an expression.
        bool descending = false;
        if (RowSelectionEndsWith(part, " desc")) {
            descending = true;
            part.resize(part.size() - 5);
        } else if (RowSelectionEndsWith(part, " asc")) {
            part.resize(part.size() - 4);
        }
        part = std::string(Velmora::Core::Trim(part));
        parts.push_back({CompileCached(part, AContextName + ", Sortierung"), descending});
    }
    if (parts.empty())
        return;

    struct TKey {
        int Row;
        // Place in the incoming list. It breaks ties, since std::sort does not keep equal elements
        // in order by itself.
        int Pos;
        std::vector<TvrValue> Values;
    };
    std::vector<TKey> keys;
    keys.reserve(ARows.size());
    for (size_t pos = 0; pos < ARows.size(); ++pos) {
        TKey key {ARows[pos], static_cast<int>(pos), {}};
        FContext.SetRow(&ATable, key.Row);
        for (const TPart& part : parts) {
            TvrValue value;
            // A null expression gives each row the same default value, so such a part does not
            // affect the order.
            if (part.Expression) {
                try {
                    value = part.Expression->Evaluate(&FContext);
                } catch (const std::exception&) {
                    value = TvrValue::Null();
                }
            }
            key.Values.push_back(std::move(value));
        }
        keys.push_back(std::move(key));
    }
    // Drops the row left by the last key; the guard still restores the earlier state on return.
    FContext.ClearRow(&ATable);
    std::sort(keys.begin(), keys.end(), [&parts](const TKey& A, const TKey& B) {
        for (size_t i = 0; i < parts.size(); ++i) {
            int order = A.Values[i].CompareTo(B.Values[i]);
            if (parts[i].Descending)
                order = -order;
            if (order != 0)
                return order < 0;
        }
        return A.Pos < B.Pos;
    });
    for (size_t i = 0; i < keys.size(); ++i)
        ARows[i] = keys[i].Row;
}

} // namespace velReport
