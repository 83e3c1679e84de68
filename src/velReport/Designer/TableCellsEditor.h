#pragma once

// The table cells dialog's logic without a window: a private copy of a table's cells, the
// selected cell and what the settings panel shows of it, storing a cell's text, its format
// and the sizes of its column and row, and inserting and deleting rows and columns.
// TvrTableCellsForm (TableCellsForm.h) is the thin window over it.
//
// New rows and columns come with a size of their own at their place (the selected row's
// height, the selected column's width), so the rows and columns that move keep theirs.

#include "velReport/Objects/DataObjects.h"

#include <string>

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velReport {

// "0.##" in the report's number settings ("12,5" under German ones).
std::string VrFormatDialogNumber(double AValue);
// Trimmed, every "," read as ".", then a number with "." whatever the locale.
bool VrTryParseDialogNumber(const std::string& AText, double& AValue);

// What the settings panel shows of the selected cell.
struct TvrTableCellPanel {
    std::string Info;    // "Zelle Zeile 2, Spalte 3"
    std::string Width;   // the column's width in millimetres
    std::string Height;  // the row's height in millimetres
    int AlignIndex = 0;  // 0 left, 1 centred, 2 right (a justified cell shows left)
    bool Bold = false;
    bool UseFill = false;
    TvrColor Fill = 0xFFE8ECF1u;
    std::string Span;
};

class TvrTableCellsEditor {
public:
    // The cells text of a table object; the model's refusal ("Tabelle: …") propagates.
    explicit TvrTableCellsEditor(const std::string& ACells, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog = nullptr);

    const TvrTableObject& Table() const { return FTable; }
    int Row() const { return FRow; }
    int Col() const { return FCol; }
    // Clamped into the table.
    void SelectCell(int ARow, int ACol);
    TvrTableCellPanel Panel() const;

    void StoreText(int ARow, int ACol, const std::string& AText);
    // AAlignIndex -1 keeps the alignment; a span that is no whole number keeps the span.
    void StoreFormat(int AAlignIndex, bool ABold, bool AUseFill, TvrColor AFill, const std::string& ASpan);
    // 1 to 500 mm for the column, 1 to 200 mm for the row; anything else keeps the size.
    void StoreSizes(const std::string& AWidth, const std::string& AHeight);

    // After the selected row (column), selecting the new one; nothing at the table's limit.
    void InsertRow();
    void InsertColumn();
    // The selected row (column) with its size; nothing for the last one left.
    void DeleteRow();
    void DeleteColumn();

    std::string ResultJson() const { return FTable.CellsToText(); }

private:
    const Velmora::Core::TVelmoraLocalizationCatalog* FCatalog = nullptr;
    TvrTableObject FTable;
    int FRow = 0;
    int FCol = 0;
};

} // namespace velReport
