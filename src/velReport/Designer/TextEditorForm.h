#pragma once

// The designer's window for editing a longer text: a memo and a box of variables that are
// inserted at the caret as plain text. The window is not modal and deletes itself on
// closing; the callback runs once from closing with whether "Übernehmen" closed it and the
// memo's text. Several windows may be open at once.
//
// Main thread only.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace velReport {

using TvrTextEditorDone = std::function<void(bool AAccepted, const std::string& AText)>;

// The variable box's entries: the prompt, the built-in placeholders, then each insert item
// that is not among them yet (exact text), in the given order.
std::vector<std::string> VrTextEditorVariables(const std::vector<std::string>& AInsertItems,
    const std::string& APrompt = "einfügen …");

class TvrTextEditorForm : public QWidget {
public:
    static TvrTextEditorForm* Edit(const std::string& ACaption, const std::string& AText, TvrTextEditorDone AOnDone);
    static TvrTextEditorForm* Edit(const std::string& ACaption, const std::string& AText,
        const std::vector<std::string>& AInsertItems, TvrTextEditorDone AOnDone);

    QPlainTextEdit* Memo() const { return FMemo; }
    QComboBox* VariableBox() const { return FVariables; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    explicit TvrTextEditorForm(const std::vector<std::string>& AInsertItems);
    void VariableBoxChange(int AIndex);
    void PlaceControls();

    QPlainTextEdit* FMemo = nullptr;
    QComboBox* FVariables = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
    QWidget* FBar = nullptr;
    TvrTextEditorDone FOnDone;
    bool FAccepted = false;
};

} // namespace velReport
