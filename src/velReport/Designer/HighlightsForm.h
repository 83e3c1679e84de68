#pragma once

// The conditional formatting dialog of a text object: the rule list on the left with "Neu",
// "Löschen", "▲" and "▼", the selected rule's condition, colours and font styles on the
// right. A thin window over TvrHighlightsEditor; the callback gets the accepted flag and the
// rules as JSON text, also when cancelled.

#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/HighlightsEditor.h"

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace velReport {

// A colour with its alpha: a button showing the colour that opens QColorDialog with the
// alpha channel.
class TvrColorBox : public QWidget {
public:
    explicit TvrColorBox(QWidget* AParent);
    TvrColor Color() const { return FColor; }
    void SetColor(TvrColor AColor);
    // A colour picked by the user (not SetColor).
    std::function<void()> OnChange;
    QToolButton* Button() const { return FButton; }

private:
    QToolButton* FButton = nullptr;
    TvrColor FColor = VrColorBlack;
};

class TvrHighlightsForm final : public TvrDialogForm {
public:
    using TvrHighlightsDone = std::function<void(bool AAccepted, const std::string& ARules)>;

    // Opens the dialog for the rules of AValue (JSON text; the model's refusal raises before
    // any window exists) and returns the shown window. ATitle (the element's name) follows
    // the dialog's title after " – ".
    static TvrHighlightsForm* Edit(TvrReport* AReport, const std::string& ATitle, const std::string& AValue, TvrHighlightsDone AOnDone);

    void AddRule(const std::string& ACondition);
    void SelectRule(int AIndex);
    int RuleCount() const { return FEditor->RuleCount(); }
    const TvrHighlightsEditor& Editor() const { return *FEditor; }

    QListWidget* List() const { return FList; }
    QLineEdit* ConditionEdit() const { return FCondition; }
    QCheckBox* UseColor() const { return FUseColor; }
    TvrColorBox* ColorBox() const { return FColor; }
    QCheckBox* UseFill() const { return FUseFill; }
    TvrColorBox* FillBox() const { return FFill; }
    QCheckBox* UseFont() const { return FUseFont; }
    QCheckBox* BoldBox() const { return FBold; }
    QCheckBox* ItalicBox() const { return FItalic; }
    QCheckBox* UnderlineBox() const { return FUnderline; }
    QCheckBox* HideBox() const { return FHide; }
    QPushButton* NewButton() const { return FNew; }
    QPushButton* DeleteButton() const { return FDelete; }
    QPushButton* UpButton() const { return FUp; }
    QPushButton* DownButton() const { return FDown; }
    QToolButton* FormulaButton() const { return FFormula; }

protected:
    bool Validate() override;
    void Done(bool AAccepted) override;

private:
    TvrHighlightsForm(TvrReport* AReport, const std::string& ATitle, std::unique_ptr<TvrHighlightsEditor> AEditor, TvrHighlightsDone AOnDone);
    void FillList();
    void ShowSelected();
    void StoreRule(TvrHighlightEditor AChanged);
    // The formula editor for the selected rule's condition.
    void EditConditionFormula();

    std::unique_ptr<TvrHighlightsEditor> FEditor;
    TvrHighlightsDone FOnDone;
    bool FUpdating = false;
    QListWidget* FList = nullptr;
    QLineEdit* FCondition = nullptr;
    QCheckBox* FUseColor = nullptr;
    QCheckBox* FUseFill = nullptr;
    QCheckBox* FUseFont = nullptr;
    QCheckBox* FBold = nullptr;
    QCheckBox* FItalic = nullptr;
    QCheckBox* FUnderline = nullptr;
    QCheckBox* FHide = nullptr;
    TvrColorBox* FColor = nullptr;
    TvrColorBox* FFill = nullptr;
    QPushButton* FNew = nullptr;
    QPushButton* FDelete = nullptr;
    QPushButton* FUp = nullptr;
    QPushButton* FDown = nullptr;
    QToolButton* FFormula = nullptr;
};

} // namespace velReport
