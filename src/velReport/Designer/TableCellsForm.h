#pragma once

// The table cells dialog ("Tabelle – Zellen"): a grid of cell edits in a scroll area, the
// row and column commands above it, the selected cell's sizes and format on the right. A
// thin window over TvrTableCellsEditor; the callback gets the accepted flag and the cells
// text, also when cancelled.

#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/TableCellsEditor.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QScrollArea;

namespace velReport {

class TvrColorBox;

class TvrTableCellsForm final : public TvrDialogForm {
public:
    using TvrTableCellsDone = std::function<void(bool AAccepted, const std::string& ACells)>;

    // Opens the dialog for the cells text AValue (the model's refusal raises before any
    // window exists); ATitle (the object's name) follows in brackets.
    static TvrTableCellsForm* Edit(TvrReport* AReport, const std::string& ATitle, const std::string& AValue, TvrTableCellsDone AOnDone);

    const TvrTableCellsEditor& Editor() const { return *FEditor; }
    void SelectCell(int ARow, int ACol);
    // Within the table.
    QLineEdit* CellEdit(int ARow, int ACol) const { return FEdits[ARow][ACol]; }
    void InsertRow();
    void InsertColumn();

    QLineEdit* WidthEdit() const { return FWidth; }
    QLineEdit* HeightEdit() const { return FHeight; }
    QLineEdit* SpanEdit() const { return FSpan; }
    QComboBox* AlignBox() const { return FAlign; }
    QCheckBox* BoldBox() const { return FBold; }
    QCheckBox* UseFillBox() const { return FUseFill; }
    TvrColorBox* FillBox() const { return FFill; }
    QPushButton* AddRowButton() const { return FAddRow; }
    QPushButton* DeleteRowButton() const { return FDeleteRow; }
    QPushButton* AddColumnButton() const { return FAddColumn; }
    QPushButton* DeleteColumnButton() const { return FDeleteColumn; }
    QPushButton* FormulaButton() const { return FFormula; }
    QString InfoText() const;

protected:
    void Done(bool AAccepted) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    TvrTableCellsForm(TvrReport* AReport, const std::string& ATitle, std::unique_ptr<TvrTableCellsEditor> AEditor, TvrTableCellsDone AOnDone);
    void BuildGrid();
    void ShowSelected();
    void StoreFormat();
    void StoreSizes();
    // The formula editor for the selected cell; an accepted expression is appended in brackets.
    void EditCellFormula();

    std::unique_ptr<TvrTableCellsEditor> FEditor;
    TvrTableCellsDone FOnDone;
    bool FUpdating = false;
    QScrollArea* FGridBox = nullptr;
    QWidget* FGrid = nullptr;
    std::vector<std::vector<QLineEdit*>> FEdits;
    class QLabel* FInfo = nullptr;
    QLineEdit* FWidth = nullptr;
    QLineEdit* FHeight = nullptr;
    QLineEdit* FSpan = nullptr;
    QComboBox* FAlign = nullptr;
    QCheckBox* FBold = nullptr;
    QCheckBox* FUseFill = nullptr;
    TvrColorBox* FFill = nullptr;
    QPushButton* FAddRow = nullptr;
    QPushButton* FDeleteRow = nullptr;
    QPushButton* FAddColumn = nullptr;
    QPushButton* FDeleteColumn = nullptr;
    QPushButton* FFormula = nullptr;
};

} // namespace velReport
