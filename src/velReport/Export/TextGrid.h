#pragma once

// CSV and XLSX have no positions, so they are written from a table rebuilt out of a
// rendered report: the text grid. Its columns come from the left edges of the text items,
// its rows from their tops, and texts falling into one cell are joined. The writers here
// work on the rendered report only, never on the report model.

#include "velReport/Rendering/DisplayList.h"

#include <string>
#include <string_view>
#include <vector>

namespace velReport {

struct TvrTextGrid {
    std::vector<std::vector<std::string>> Rows;  // one text per column in every row
    std::vector<std::vector<bool>> Bold;         // same shape: any joined text was bold
    std::vector<TvrLength> ColumnWidths;
};

// Pages AFirstPage..ALastPage (zero-based, inclusive) as one strip; below 0 counts as the
// first page, a last page below 0 or beyond the report as the last page.
TvrTextGrid VrTextGrid(const TvrRenderedReport& AReport, int AFirstPage, int ALastPage);

// Rows ended by CR LF, trailing empty cells dropped, no header row.
std::string VrExportCsvText(const TvrRenderedReport& AReport, char ASeparator);
// Quoted when the cell holds the separator, a double quote or a line break.
std::string VrCsvQuote(const std::string& ACell, char ASeparator);

// German-formatted numbers: "1.234,56 €" is 1234.56, "12,5 %" is 12.5; "3.5" is no number.
bool VrTryParseCellNumber(std::string_view AText, double& AValue);

// "A" for 0, "Z" for 25, "AA" for 26.
std::string VrColumnLetters(int AIndex);
// Cell text fit for XML content: markup characters escaped; the characters XML cannot
// carry (most controls, U+FFFE, U+FFFF) and bytes that are no UTF-8 dropped.
std::string VrXmlEscapeCell(std::string_view AText);
// The same for XML (AHtml false) or HTML text, which also drops DEL, the C1 controls and
// every noncharacter.
std::string VrEscapeMarkupText(std::string_view AText, bool AHtml);
std::string VrSheetXml(const TvrTextGrid& AGrid);

// The one-sheet workbook ("Bericht") of the whole report as the bytes of its zip package.
std::string VrXlsxBytes(const TvrRenderedReport& AReport);

} // namespace velReport
