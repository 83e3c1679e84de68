#pragma once

// The formula editor ("Formel-Assistent"): an expression memo with a check against the
// first record, the tree of fields, parameters and the expression catalogue with the help
// of the selected item, inserting at the caret. Not modal; several may be open. However it
// closes, it deletes itself and the callback runs once with the accepted flag and the
// trimmed expression. Colours and texts are the designer dialogs' (TvrDialogForm).
//
// Main thread only.

#include "velReport/Designer/FormulaEditor.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velReport {

class TvrReport;

class TvrFormulaForm final : public QWidget {
public:
    using TvrFormulaDone = std::function<void(bool AAccepted, const std::string& AExpression)>;

    // ATitle (empty: none) follows the caption after a dash.
    static TvrFormulaForm* Edit(TvrReport* AReport, const std::string& ATitle, const std::string& AExpression, TvrFormulaDone AOnDone);
    // Closes every open formula window of the report as cancelled, the last opened first.
    static void CancelFor(const TvrReport* AReport);
    static int OpenCount();
    ~TvrFormulaForm() override;

    // The first "|" marks the caret; a selection is replaced.
    void InsertText(const std::string& AText);
    void InsertSelected();
    bool SelectItem(const std::string& AText);
    bool CheckExpression();
    std::string ResultText() const;
    void Accept();
    void Cancel();

    QPlainTextEdit* ExpressionMemo() const { return FExpression; }
    QTreeWidget* Tree() const { return FTree; }
    QPushButton* InsertButton() const { return FInsert; }
    QPushButton* CheckButton() const { return FCheck; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }
    std::string SignatureText() const;
    std::string DescriptionText() const;

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    explicit TvrFormulaForm(TvrReport* AReport);
    void BuildTree();
    void ShowHelp();

    TvrReport* FReport = nullptr;
    QPlainTextEdit* FExpression = nullptr;
    QTreeWidget* FTree = nullptr;
    QLabel* FSignature = nullptr;
    QLabel* FDescription = nullptr;
    QLabel* FResult = nullptr;
    QPushButton* FCheck = nullptr;
    QPushButton* FInsert = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
    std::vector<TvrFormulaNode> FNodes;
    TvrFormulaDone FOnDone;
    bool FAccepted = false;
    bool FDone = false;
};

} // namespace velReport
