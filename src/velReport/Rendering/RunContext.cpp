/*
 * Answers what expressions ask for while a report prints: names, through ResolveName, and totals
 * over rows, through Aggregate. ResolveName tries the built-in names first, then report
 * parameters, then script variables for names without a dot and table fields for names with one.
 * Both methods depend on the current row kept per table, which Aggregate moves through its scope
 * and then puts back. The file also holds the page count placeholder and the default text split.
 */
#include "velReport/Rendering/RenderEngine.h"

#include <charconv>
#include <cmath>

namespace velReport {

// The letter T is no hex digit, so it ends the escape before it; a letter from A to F there would
// be read as part of the escape.
const std::string VrTotalPagesPlaceholder = "\xEE\x80\x80TP\xEE\x80\x80";

// The default makes no split and hands the whole text back as the rest, so a caller loses none of
// it.
bool TvrTextMeasurer::SplitText(const TvrDrawItem& AItem, TvrLength, std::string& AFirst, std::string& ARest)
{
    AFirst.clear();
    ARest = AItem.Text;
    return false;
}

// A table without a current row reads as row 0, so its fields show the first row; HasRow tells the
// difference.
int TvrRunContext::CurrentRow(const TvrDataTable* ATable) const
{
    auto it = FCurrent.find(ATable);
    return it == FCurrent.end() ? 0 : it->second;
}

namespace {

// Folds ASCII letters alone and ignores the locale; other bytes, such as those of umlauts in
// UTF-8, must match exactly.
bool RunContextSameName(const std::string& AName, std::string_view AKey)
{
    if (AName.size() != AKey.size())
        return false;
    for (size_t i = 0; i < AName.size(); ++i) {
        char a = AName[i], b = AKey[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// A parameter's text as its type reads it; never fails.
TvrValue RunContextParameterValue(const TvrReportParameter& AParam, const std::string& AText)
{
    if (AText.empty())
        return TvrValue::Null();
    switch (AParam.ParamType) {
    case ptInteger: {
        int64_t value = 0;
        auto result = std::from_chars(AText.data(), AText.data() + AText.size(), value);
        // The whole text must be a number in range: "12a", " 5" and "+5" all give 0.
        if (result.ec != std::errc() || result.ptr != AText.data() + AText.size())
            value = 0;
        return TvrValue::FromInt(value);
    }
    case ptNumber: {
        std::string text = AText;
        // One decimal comma is accepted: "1,5" reads as 1.5, while "1.234,5" becomes "1.234.5", is
        // not read to its end and gives 0.
        if (size_t comma = text.find(','); comma != std::string::npos)
            text[comma] = '.';
        double value = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars also accepts "inf" and "nan", hence the test for a finite value.
        if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
            value = 0;
        return TvrValue::FromFloat(value);
    }
    case ptDate: {
        int64_t unixMs = 0;
        bool hasTime = false, hasZone = false;
        if (!VrTryParseIso8601(AText, unixMs, hasTime, hasZone))
            return TvrValue::FromString(AText);
        // 25569 is the day number of 1 January 1970 counted from 30 December 1899, so 2 January
        // 1970, 86400000 ms, gives 25570.
        return TvrValue::FromDate(25569.0 + static_cast<double>(unixMs) / 86400000.0);
    }
    case ptBoolean:
        // Any text but "true", in whatever case, counts as false, "1" included.
        return TvrValue::FromBool(RunContextSameName(AText, "true"));
    case ptText:
        break;
    }
    return TvrValue::FromString(AText);
}

} // namespace

bool TvrRunContext::ResolveName(const std::string& AName, TvrValue& AValue)
{
    AValue = TvrValue::Null();
    if (RunContextSameName(AName, "Page")) {
        AValue = TvrValue::FromInt(FPage);
        return true;
    }
    if (RunContextSameName(AName, "Date")) {
        AValue = TvrValue::FromDate(std::trunc(FEngine->Now()));
        return true;
    }
    if (RunContextSameName(AName, "Time")) {
        AValue = TvrValue::FromDate(FEngine->Now() - std::trunc(FEngine->Now()));
        return true;
    }
    if (RunContextSameName(AName, "Now")) {
        AValue = TvrValue::FromDate(FEngine->Now());
        return true;
    }
    if (RunContextSameName(AName, "Title")) {
        AValue = TvrValue::FromString(FEngine->Report().Title());
        return true;
    }
    if (RunContextSameName(AName, "TotalPages")) {
        // While the total is not known the placeholder text goes out, so the value is a string
        // then and an integer later.
        AValue = FEngine->KnownTotal() <= 0 ? TvrValue::FromString(VrTotalPagesPlaceholder) : TvrValue::FromInt(FEngine->KnownTotal());
        return true;
    }
    if (RunContextSameName(AName, "Line")) {
        AValue = TvrValue::FromInt(FLine);
        return true;
    }
    // An unknown parameter does not end the search: the name goes on to the table lookup below.
    if (AName.size() > 6 && RunContextSameName(AName.substr(0, 6), "Param.")) {
        const std::string name = AName.substr(6);
        TvrReportParameter param;
        if (FEngine->Report().FindParameter(name, param)) {
            AValue = RunContextParameterValue(param, FEngine->Report().ParameterText(param.Name));
            return true;
        }
    }
    const size_t dot = AName.find('.');
    if (dot == std::string::npos) {
        if (IvrRenderScript* script = FEngine->Script(); script && script->TryGetVariable(AName, AValue))
            return true;
        return false;
    }
    // The first dot splits the name, so "Orders.Ship.City" means field "Ship.City" of table
    // "Orders".
    const TvrDataTable* table = FEngine->Table(AName.substr(0, dot));
    if (!table)
        return false;
    const int field = table->FieldIndex(AName.substr(dot + 1));
    if (field < 0)
        return false;
    const int row = CurrentRow(table);
    // A row outside the table, as with an empty one, leaves null but still counts as resolved.
    if (row >= 0 && row < table->RowCount())
        AValue = table->Value(row, field);
    return true;
}

bool TvrRunContext::Aggregate(TvrAggregate AKind, const TvrExprNode* AArg, TvrValue& AValue)
{
    AValue = TvrValue::Null();
    if (!FAggTable)
        return false;
    const TvrDataTable* table = FAggTable;
    // Restores in a destructor, because evaluating the argument may throw in the middle of the
    // loop.
    struct TRowRestore {
        TvrRunContext& Context;
        const TvrDataTable* Table;
        bool Had;
        int Row;
        ~TRowRestore()
        {
            if (Had)
                Context.SetRow(Table, Row);
            else
                Context.ClearRow(Table);
        }
    } restore {*this, table, HasRow(table), CurrentRow(table)};

    // An explicit row list wins over the range; the default range, 0 to -1, holds no rows.
    std::vector<int> rows = FAggRows;
    if (rows.empty())
        for (int row = FAggFrom; row <= FAggTo; ++row)
            rows.push_back(row);

    TvrValue acc = TvrValue::FromInt(0);
    int64_t count = 0;
    bool first = true;
    for (int row : rows) {
        SetRow(table, row);
        // Without an argument rows are counted as they are; with one, null values are left out of
        // the count and so out of the average's divisor.
        if (!AArg) {
            ++count;
            continue;
        }
        TvrValue value = AArg->Evaluate(this);
        if (value.IsNull())
            continue;
        ++count;
        switch (AKind) {
        case agSum:
        case agAvg:
            // The sum starts as an integer and widens as needed: 1 plus a decimal 2.5 is a decimal
            // 3.5, and once a float joins in it stays a float.
            if (value.Kind == vkFloat || acc.Kind == vkFloat)
                acc = TvrValue::FromFloat(acc.AsFloat() + value.AsFloat());
            else if (value.Kind == vkInt && acc.Kind == vkInt)
                acc = TvrValue::FromInt(acc.I + value.I);
            else
                acc = TvrValue::FromDecimal(acc.AsDecimal() + value.AsDecimal());
            break;
        case agMin:
            // acc starts at 0, so without the first flag the minimum of 5 and 7 would come out as
            // 0.
            if (first || value.CompareTo(acc) < 0)
                acc = value;
            break;
        case agMax:
            if (first || value.CompareTo(acc) > 0)
                acc = value;
            break;
        case agCount:
            break;
        }
        first = false;
    }

    switch (AKind) {
    case agSum:
        AValue = acc;
        break;
    case agCount:
        AValue = TvrValue::FromInt(count);
        break;
    case agAvg:
        // With no values the average stays null, as do minimum and maximum, while sum and count
        // give 0.
        if (count == 0)
            break;
        if (acc.Kind == vkFloat) {
            AValue = TvrValue::FromFloat(acc.F / static_cast<double>(count));
        } else {
            // The decimal quotient at four places, ties to the even digit.
            const int64_t dividend = acc.AsDecimal();
            int64_t quotient = dividend / count;
            int64_t remainder = dividend % count;
            // C++ division cuts toward zero, so a negative remainder is shifted to turn it into a
            // floor division. For -25 / 2 the quotient -12 with remainder -1 becomes -13 with
            // remainder 1; that is a tie on an odd digit, so the result is -12.
            if (remainder < 0) {
                remainder += count;
                --quotient;
            }
            if (2 * remainder > count || (2 * remainder == count && (quotient % 2 != 0)))
                ++quotient;
            AValue = TvrValue::FromDecimal(quotient);
        }
        break;
    case agMin:
    case agMax:
        if (!first)
            AValue = acc;
        break;
    }
    return true;
}

} // namespace velReport
