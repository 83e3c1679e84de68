/*
 * Answers what an expression asks of its context, the value of a name or of an aggregate, from
 * plain fields and tables that a test sets beforehand. ResolveName tries built-in names, then
 * parameters, then table fields, and returns false for an unknown name. Aggregate steps one
 * table's current row through a range and evaluates its argument with this same context, so field
 * names come back through ResolveName and read the row just selected. Tables and the range must
 * therefore be set before an expression uses them.
 */
#pragma once
// The tests' stand-in for the renderer's run context: the built-in names (Page, Date,
// Time, Now, Title, TotalPages, Line), report parameters ("Param.Name"), fields of the
// current row ("Quelle.Feld") and the aggregates over a range of a table's rows.

#include "velReport/Data/DataSources.h"
#include "velReport/Data/Expressions.h"

#include <cmath>
#include <map>
#include <optional>

namespace velReport::Testing {

class TReportTestContext : public TvrExpressionContext {
public:
    enum TParamType { ptText, ptInteger, ptNumber, ptDate, ptBoolean };
    struct TParam {
        TParamType Type = ptText;
        // No value means null; a parameter missing from Params is an unknown name instead.
        std::optional<std::string> Value;
    };

    // Counted in days: the whole part is the date, the fraction the time, so 14:30 is about 0.604.
    double RunTime = VrEncodeDateTime(2024, 3, 5, 14, 30, 0);
    int64_t Page = 1;
    int64_t Line = 1;
    int64_t TotalPages = -1; // not known yet
    std::string Title = "Monatsbericht";
    std::map<std::string, TParam> Params; // lower-case names

    // Tables by lower-case name with their current row (-1: none).
    void AddTable(std::unique_ptr<TvrDataTable> table, int currentRow = 0)
    {
        // The key is read before the next statement moves the table away. A second table of the
        // same name replaces the first.
        std::string key = Lower(table->Name());
        FTables[key] = { std::move(table), currentRow };
    }
    // The aggregation range of the band being printed: rows first..last of the table.
    void SetAggregation(const std::string& table, int first, int last)
    {
        // The name is not checked here; if no such table was added, Aggregate returns false.
        FAggregationTable = Lower(table);
        FFirst = first;
        FLast = last;
    }

    bool ResolveName(const std::string& name, TvrValue& value) override
    {
        std::string lower = Lower(name);
        if (lower == "page")
            return value = TvrValue::FromInt(Page), true;
        if (lower == "date")
            return value = TvrValue::FromDate(std::trunc(RunTime)), true;
        if (lower == "time")
            return value = TvrValue::FromDate(RunTime - std::trunc(RunTime)), true;
        if (lower == "now")
            return value = TvrValue::FromDate(RunTime), true;
        if (lower == "title")
            return value = TvrValue::FromString(Title), true;
        if (lower == "line")
            return value = TvrValue::FromInt(Line), true;
        if (lower == "totalpages") {
            // Zero counts as known. A negative count yields a marker text between two private-use
            // characters, so joining it to other text still works.
            value = TotalPages >= 0 ? TvrValue::FromInt(TotalPages) : TvrValue::FromString("\uE000TP\uE000");
            return true;
        }
        // Both outcomes return from this branch, so a table called "Param" could never be reached.
        if (lower.rfind("param.", 0) == 0) {
            auto found = Params.find(lower.substr(6));
            if (found == Params.end())
                return false;
            value = ParamValue(found->second);
            return true;
        }
        // The first dot separates table and field, so a table name that contains a dot is not
        // found.
        size_t dot = name.find('.');
        if (dot == std::string::npos)
            return false;
        auto table = FTables.find(Lower(name.substr(0, dot)));
        if (table == FTables.end())
            return false;
        int field = table->second.Table->FieldIndex(name.substr(dot + 1));
        if (field < 0)
            return false;
        int row = table->second.Current;
        // Without a valid current row a known field is null rather than an unknown name.
        value = row < 0 || row >= table->second.Table->RowCount() ? TvrValue::Null() : table->second.Table->Value(row, field);
        return true;
    }

    bool Aggregate(TvrAggregate aggregate, const TvrExprNode* argument, TvrValue& value) override
    {
        auto table = FTables.find(FAggregationTable);
        if (table == FTables.end())
            return false;
        int saved = table->second.Current;
        std::vector<TvrValue> values;
        int64_t rows = 0;
        // Both ends are included; with the initial range 0 to -1 the loop does not run.
        for (int r = FFirst; r <= FLast; ++r) {
            table->second.Current = r;
            ++rows;
            if (!argument)
                continue;
            // Passing this context makes field names in the argument read row r.
            TvrValue v = argument->Evaluate(this);
            if (!v.IsNull())
                values.push_back(std::move(v));
        }
        // Later names in the same expression must read the printed row again, not the last one of
        // the range.
        table->second.Current = saved;
        switch (aggregate) {
        case agCount:
            value = TvrValue::FromInt(argument ? static_cast<int64_t>(values.size()) : rows);
            return true;
        case agSum:
            // A sum over no values is the integer 0, whereas average, minimum and maximum give
            // null.
            value = Sum(values);
            return true;
        case agAvg: {
            if (values.empty())
                return value = TvrValue::Null(), true;
            TvrValue sum = Sum(values);
            int64_t n = static_cast<int64_t>(values.size());
            if (sum.Kind == vkFloat)
                return value = TvrValue::FromFloat(sum.F / static_cast<double>(n)), true;
            // Decimals count ten-thousandths: 124500 / 3 = 41500, which is 4,15. Integer sums are
            // averaged as decimals too.
            double quotient = static_cast<double>(sum.AsDecimal()) / static_cast<double>(n);
            return value = TvrValue::FromDecimal(static_cast<int64_t>(std::nearbyint(quotient))), true;
        }
        case agMin:
        case agMax: {
            if (values.empty())
                return value = TvrValue::Null(), true;
            value = values[0];
            // The strict comparison keeps the first of equal values.
            for (const TvrValue& v : values)
                if (aggregate == agMin ? v.CompareTo(value) < 0 : v.CompareTo(value) > 0)
                    value = v;
            return true;
        }
        }
        return false;
    }

private:
    struct TTableEntry {
        std::unique_ptr<TvrDataTable> Table;
        int Current = -1;
    };

    // Only ASCII letters change, and the length stays the same, so offsets in the lowered name
    // also fit the original.
    static std::string Lower(std::string text)
    {
        for (char& c : text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return text;
    }

    static TvrValue Sum(const std::vector<TvrValue>& values)
    {
        // The kind only widens, from integer to decimal to float, and one float makes the rest of
        // the sum float.
        TvrValue sum = TvrValue::FromInt(0);
        for (const TvrValue& v : values) {
            if (sum.Kind == vkFloat || v.Kind == vkFloat)
                sum = TvrValue::FromFloat(sum.AsFloat() + v.AsFloat());
            else if (sum.Kind == vkInt && v.Kind == vkInt)
                sum = TvrValue::FromInt(sum.I + v.I);
            else
                sum = TvrValue::FromDecimal(sum.AsDecimal() + v.AsDecimal());
        }
        return sum;
    }

    static TvrValue ParamValue(const TParam& param)
    {
        if (!param.Value)
            return TvrValue::Null();
        const std::string& text = *param.Value;
        switch (param.Type) {
        case ptInteger: {
            int64_t n = 0;
            // Text that is no integer becomes 0, whereas an unreadable date below stays a string.
            return TvrValue::FromInt(VrTryTextToInt64(text, n) ? n : 0);
        }
        case ptNumber: {
            // The decimal comma becomes a point before the conversion, so "1,5" is read as 1.5.
            std::string t = text;
            for (char& c : t)
                if (c == ',')
                    c = '.';
            double f = 0;
            return TvrValue::FromFloat(VrTryTextToFloat(t, f) ? f : 0);
        }
        case ptDate: {
            double d = 0;
            return VrTryIsoDateText(text, d) ? TvrValue::FromDate(d) : TvrValue::FromString(text);
        }
        case ptBoolean:
            return TvrValue::FromBool(Lower(text) == "true");
        default:
            return TvrValue::FromString(text);
        }
    }

    std::map<std::string, TTableEntry> FTables;
    std::string FAggregationTable;
    int FFirst = 0, FLast = -1;
};

// "int:5", "dec:2,5", "str:abc", "null:", "bool:Ja", "float:1,5", "date:05.03.2024".
inline std::string ShowValue(const TvrValue& v)
{
    // Indexed by Kind, so the order must match the enumeration of kinds.
    static const char* const kinds[] = { "null", "bool", "int", "dec", "float", "str", "date" };
    return std::string(kinds[v.Kind]) + ":" + v.AsText();
}

} // namespace velReport::Testing
