// The expression catalogue: its 42 entries in order, their inserts, and every example
// working in a context that resolves Date and supplies aggregates.

#include "ReportTestContext.h"
#include "velReport/Data/ExprCatalog.h"

#include <gtest/gtest.h>

using namespace velReport;
using velReport::Testing::ShowValue;
using velReport::Testing::TReportTestContext;

TEST(ReportCatalog, HoldsTheEntriesInOrderWithTheirGroups)
{
    auto catalog = VrExpressionCatalog();
    ASSERT_EQ(catalog->size(), 42u);
    EXPECT_EQ(catalog.get(), VrExpressionCatalog().get()); // one shared array
    std::string names, groups;
    for (const TvrCatalogEntry& entry : *catalog) {
        names += entry.Name + " ";
        // A group is added only when the list does not already end with it. Entries of one group
        // must therefore stand together: a group that came back later would appear a second time
        // and break the comparison below.
        if (groups.empty() || groups.rfind(entry.Group) != groups.size() - entry.Group.size())
            groups += (groups.empty() ? "" : ",") + entry.Group;
    }
    EXPECT_EQ(names,
        "IF COALESCE ISNULL FORMAT UPPER LOWER TRIM LEN LEFT RIGHT MID STR ROUND ABS INT FORMATDATE YEAR MONTH DAY "
        "SUM COUNT AVG MIN MAX + - * / mod = <> < and or not Page TotalPages Date Time Now Title Line ");
    EXPECT_EQ(groups, "Logik,Text,Zahlen,Datum,Aggregate,Operatoren,Variablen");
    const TvrCatalogEntry& first = (*catalog)[0];
    EXPECT_EQ(first.Kind, ckFunction);
    // The numeric indexes in this test are positions in the name list above: 0 is IF, 17 MONTH, 19
    // SUM, 28 mod, 34 not and 35 to 41 the variables. Inserting an entry shifts those behind it.
    EXPECT_EQ(first.Signature, "IF(Bedingung, Dann, Sonst)");
    EXPECT_EQ(first.Description, "Liefert \"Dann\", wenn die Bedingung wahr ist, sonst \"Sonst\" (auch IIF).");
    EXPECT_EQ((*catalog)[17].Description, "Monat (1–12).");
    EXPECT_EQ((*catalog)[19].Kind, ckAggregate);
    EXPECT_EQ(
        (*catalog)[19].Description, "Summe über die Gruppe (im Gruppenfuß), die Seite (Seitenfuß) oder den Bericht (Reportfuß).");
    // A binary operator brings a blank on both sides, the prefix operator not only one behind it.
    EXPECT_EQ((*catalog)[28].Insert, " mod ");
    EXPECT_EQ((*catalog)[34].Insert, "not ");
    EXPECT_EQ((*catalog)[34].Kind, ckOperator);
    // A variable needs no arguments, so its name serves as insert, signature and example alike.
    for (size_t k = 35; k < 42; ++k) {
        const TvrCatalogEntry& v = (*catalog)[k];
        EXPECT_EQ(v.Kind, ckVariable);
        EXPECT_EQ(v.Insert, v.Name);
        EXPECT_EQ(v.Signature, v.Name);
        EXPECT_EQ(v.Example, v.Name);
    }
    EXPECT_EQ((*catalog)[41].Description, "Laufende Zeile im Datenband (ab 1).");
}

TEST(ReportCatalog, InsertingPlacesTheCaretAtTheBar)
{
    auto catalog = VrExpressionCatalog();
    TvrCatalogInsertion inserted = VrInsertCatalogEntry("", 0, 0, (*catalog)[0]);
    EXPECT_EQ(inserted.Text, "IF(, , )");
    // The caret stands behind "IF(", where the first argument is typed.
    EXPECT_EQ(inserted.Caret, 3u);
    inserted = VrInsertCatalogEntry("", 0, 0, (*catalog)[20]);
    EXPECT_EQ(inserted.Text, "COUNT()");
    // COUNT takes no argument here, so the caret lands behind the closing parenthesis, at the end
    // of the 7 characters.
    EXPECT_EQ(inserted.Caret, 7u);
    // The selection is replaced.
    inserted = VrInsertCatalogEntry("a XX b", 2, 2, (*catalog)[4]);
    EXPECT_EQ(inserted.Text, "a UPPER() b");
    // The two numbers passed are start and length: the XX at 2 is replaced, and the caret is 2
    // plus the 6 characters of "UPPER(", between the parentheses.
    EXPECT_EQ(inserted.Caret, 8u);
}

TEST(ReportCatalog, EveryExampleEvaluates)
{
    TReportTestContext context;
    TvrMemoryDataSource rows("Zeilen");
    rows.AddField("x", nftInteger);
    rows.AddRow({ 1 });
    rows.AddRow({ 2 });
    context.AddTable(std::make_unique<TvrDataTable>(rows));
    // Both row numbers are inclusive: rows 0 and 1 are aggregated, which is why SUM(1) and COUNT()
    // both give 2.
    context.SetAggregation("Zeilen", 0, 1);
    // Examples with a known result. The others in the catalogue only have to evaluate without an
    // exception.
    const std::pair<const char*, const char*> stated[] = {
        { "FORMAT(1234.5, '#,##0.00')", "str:1.234,50" },
        { "10 / 4", "dec:2,5" },
        { "ROUND(2.345, 2)", "dec:2,35" },
        { "INT(3.7)", "int:3" },
        { "MID('abcdef', 2, 3)", "str:bcd" },
        { "SUM(1)", "int:2" },
        { "COUNT()", "int:2" },
        { "FORMATDATE(Date, 'dd.mm.yyyy')", "str:05.03.2024" },
    };
    for (const TvrCatalogEntry& entry : *VrExpressionCatalog()) {
        TvrValue value;
        // Fatal on failure, because there would be no value to compare; the message names the
        // example.
        ASSERT_NO_THROW(value = TvrExpression(entry.Example).Evaluate(&context)) << entry.Example;
        for (const auto& [example, expected] : stated)
            if (entry.Example == example) {
                EXPECT_EQ(ShowValue(value), expected) << example;
            }
    }
}
