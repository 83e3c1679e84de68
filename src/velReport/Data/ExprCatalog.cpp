/*
 * Builds a fixed table of German help entries for the expression language and edits an expression
 * text when one of them is picked. VrExpressionCatalog hands out the table, which is filled on the
 * first call and only read after that. VrInsertCatalogEntry does not look at the table: it takes
 * an entry from its caller, replaces the selection in the given string and returns a new text with
 * a caret offset. The two meet in the Insert field, whose bar marks the caret.
 */
#include "velReport/Data/ExprCatalog.h"

namespace velReport {

namespace {

// The first list holds functions, aggregates and operators; the variables are appended from a
// shorter list, so the result keeps that order of kinds. Nothing here checks the names against
// LookUpFunction or the parser, so a new function has to be entered in both places.
std::vector<TvrCatalogEntry> BuildExpressionCatalog()
{
    // The values fill TvrCatalogEntry by position: kind, group, name, insert, signature,
    // description, example. Six of them are strings, so two swapped ones would still compile. An
    // insert without a bar, such as COUNT(), leaves the caret behind the whole text.
    std::vector<TvrCatalogEntry> entries = {
        { ckFunction, "Logik", "IF", "IF(|, , )", "IF(Bedingung, Dann, Sonst)",
            "Liefert \"Dann\", wenn die Bedingung wahr ist, sonst \"Sonst\" (auch IIF).", "IF(1 > 0, 'ja', 'nein')" },
        { ckFunction, "Logik", "COALESCE", "COALESCE(|, '')", "COALESCE(a, b)", "Erster Wert, der nicht leer (null) ist.",
            "COALESCE(null, 'Ersatz')" },
        { ckFunction, "Logik", "ISNULL", "ISNULL(|)", "ISNULL(x)", "Wahr, wenn x leer (null) ist.", "ISNULL(null)" },
        { ckFunction, "Text", "FORMAT", "FORMAT(|, '#,##0.00')", "FORMAT(Zahl, Muster)",
            "Zahl als Text nach Muster (# Ziffer, 0 Ziffer mit Null, , Tausender, . Dezimalstelle).",
            "FORMAT(1234.5, '#,##0.00')" },
        { ckFunction, "Text", "UPPER", "UPPER(|)", "UPPER(Text)", "In Großbuchstaben.", "UPPER('abc')" },
        { ckFunction, "Text", "LOWER", "LOWER(|)", "LOWER(Text)", "In Kleinbuchstaben.", "LOWER('ABC')" },
        { ckFunction, "Text", "TRIM", "TRIM(|)", "TRIM(Text)", "Leerzeichen vorn und hinten entfernen.", "TRIM('  a  ')" },
        { ckFunction, "Text", "LEN", "LEN(|)", "LEN(Text)", "Anzahl der Zeichen.", "LEN('abc')" },
        { ckFunction, "Text", "LEFT", "LEFT(|, 1)", "LEFT(Text, Anzahl)", "Die ersten Zeichen.", "LEFT('abc', 2)" },
        { ckFunction, "Text", "RIGHT", "RIGHT(|, 1)", "RIGHT(Text, Anzahl)", "Die letzten Zeichen.", "RIGHT('abc', 2)" },
        { ckFunction, "Text", "MID", "MID(|, 1, 1)", "MID(Text, Start, Anzahl)", "Teil eines Textes (Start ab 1).",
            "MID('abcdef', 2, 3)" },
        { ckFunction, "Text", "STR", "STR(|)", "STR(x)", "Wert als Text.", "STR(42)" },
        { ckFunction, "Zahlen", "ROUND", "ROUND(|, 2)", "ROUND(Zahl[, Stellen])", "Kaufmännisch runden (ab 5 vom Nullpunkt weg).",
            "ROUND(2.345, 2)" },
        { ckFunction, "Zahlen", "ABS", "ABS(|)", "ABS(Zahl)", "Betrag (ohne Vorzeichen).", "ABS(-3)" },
        { ckFunction, "Zahlen", "INT", "INT(|)", "INT(Zahl)", "Ganzzahliger Teil.", "INT(3.7)" },
        { ckFunction, "Datum", "FORMATDATE", "FORMATDATE(|, 'dd.mm.yyyy')", "FORMATDATE(Datum, Muster)",
            "Datum als Text (dd Tag, mm Monat, yyyy Jahr, hh:nn Uhrzeit).", "FORMATDATE(Date, 'dd.mm.yyyy')" },
        { ckFunction, "Datum", "YEAR", "YEAR(|)", "YEAR(Datum)", "Jahr.", "YEAR(Date)" },
        { ckFunction, "Datum", "MONTH", "MONTH(|)", "MONTH(Datum)", "Monat (1\u201312).", "MONTH(Date)" },
        { ckFunction, "Datum", "DAY", "DAY(|)", "DAY(Datum)", "Tag im Monat.", "DAY(Date)" },
        { ckAggregate, "Aggregate", "SUM", "SUM(|)", "SUM(x)",
            "Summe über die Gruppe (im Gruppenfuß), die Seite (Seitenfuß) oder den Bericht (Reportfuß).", "SUM(1)" },
        { ckAggregate, "Aggregate", "COUNT", "COUNT()", "COUNT() bzw. COUNT(x)",
            "Anzahl der Datensätze (mit x: nur die, bei denen x nicht leer ist).", "COUNT()" },
        { ckAggregate, "Aggregate", "AVG", "AVG(|)", "AVG(x)", "Durchschnitt.", "AVG(1)" },
        { ckAggregate, "Aggregate", "MIN", "MIN(|)", "MIN(x)", "Kleinster Wert.", "MIN(1)" },
        { ckAggregate, "Aggregate", "MAX", "MAX(|)", "MAX(x)", "Größter Wert.", "MAX(1)" },
        { ckOperator, "Operatoren", "+", " + ", "a + b", "Addieren; verbindet auch Texte; Datum + Zahl = Datum + Tage.",
            "1 + 2" },
        { ckOperator, "Operatoren", "-", " - ", "a - b", "Subtrahieren.", "3 - 1" },
        { ckOperator, "Operatoren", "*", " * ", "a * b", "Multiplizieren.", "2 * 3" },
        { ckOperator, "Operatoren", "/", " / ", "a / b", "Dividieren (10 / 4 = 2,5).", "10 / 4" },
        { ckOperator, "Operatoren", "mod", " mod ", "a mod b", "Rest der ganzzahligen Division.", "7 mod 3" },
        { ckOperator, "Operatoren", "=", " = ", "a = b", "Gleich.", "1 = 1" },
        { ckOperator, "Operatoren", "<>", " <> ", "a <> b", "Ungleich.", "1 <> 2" },
        { ckOperator, "Operatoren", "<", " < ", "a < b", "Kleiner (ebenso >, <=, >=).", "1 < 2" },
        { ckOperator, "Operatoren", "and", " and ", "a and b", "Und.", "true and true" },
        { ckOperator, "Operatoren", "or", " or ", "a or b", "Oder.", "true or false" },
        { ckOperator, "Operatoren", "not", "not ", "not a", "Nicht.", "not false" },
    };
    // The variables the report run resolves: name, insert, signature and example are one.
    const std::pair<const char*, const char*> variables[]
        = { { "Page", "Aktuelle Seitennummer." }, { "TotalPages", "Anzahl der Seiten (zweiter Durchlauf)." },
              { "Date", "Heutiges Datum." }, { "Time", "Aktuelle Uhrzeit." }, { "Now", "Datum und Uhrzeit." },
              { "Title", "Titel des Berichts." }, { "Line", "Laufende Zeile im Datenband (ab 1)." } };
    // The name serves four fields at once, so it has to be a complete expression by itself. It
    // holds no bar, which puts the caret after it.
    for (const auto& [name, description] : variables)
        entries.push_back({ ckVariable, "Variablen", name, name, name, description, name });
    return entries;
}

} // namespace

std::shared_ptr<const std::vector<TvrCatalogEntry>> VrExpressionCatalog()
{
    // A local static is initialised once, even if several threads make the first call together.
    // The vector is const, so callers share one list that none of them can change.
    static const std::shared_ptr<const std::vector<TvrCatalogEntry>> catalog
        = std::make_shared<const std::vector<TvrCatalogEntry>>(BuildExpressionCatalog());
    return catalog;
}

TvrCatalogInsertion VrInsertCatalogEntry(
    const std::string& expression, size_t selStart, size_t selLength, const TvrCatalogEntry& entry)
{
    // The start is clamped before the length, because the unsigned subtraction below would wrap if
    // the start lay past the end. With 5 bytes, start 9 and length 3 become 5 and 0, and the
    // insert is appended.
    selStart = std::min(selStart, expression.size());
    selLength = std::min(selLength, expression.size() - selStart);
    // A copy, since the bar is cut out of it and the entry stays as it is.
    std::string insert = entry.Insert;
    size_t bar = insert.find('|');
    size_t caretInInsert = insert.size();
    if (bar != std::string::npos) {
        // Just the first bar goes; a later one would stay in the text as an ordinary character.
        insert.erase(bar, 1);
        caretInInsert = bar;
    }
    TvrCatalogInsertion result;
    // The selected text is dropped, not wrapped. In "a + b" with the b selected (start 4, length
    // 1), UPPER(|) gives "a + UPPER()" and the caret 4 + 6 = 10, between the parentheses.
    result.Text = expression.substr(0, selStart) + insert + expression.substr(selStart + selLength);
    result.Caret = selStart + caretInInsert;
    return result;
}

} // namespace velReport
