#pragma once

// The one small modal dialog the whole user interface asks through: a line of text, one
// entry of a list, a yes/no question, whether a message being written is kept as a draft,
// and information or error messages. The shell creates one instance among the shared
// dialogs; callers use the Prompt* routines, which answer negatively (and show nothing)
// while that instance does not exist.

#include <QtWidgets/QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Velmora::UI {

class TVelComboBox;

enum TVelmoraSaveDraftChoice : uint8_t { sdcSave, sdcDiscard, sdcCancel };

class TVelPromptDialog final : public QDialog {
public:
    // The dialog's kinds, which pick its glyph.
    enum TDialogKind : int { dkText, dkChoice, dkQuestion, dkInformation, dkError };
    // Modal results: OK, Cancel and the discard button's No.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;
    static constexpr int mrNo = 7;

    explicit TVelPromptDialog(QWidget* AParent = nullptr);

    bool ExecuteText(const std::string& ATitle, const std::string& APrompt, std::string& AValue, bool ARequireValue);
    bool ExecuteChoice(const std::string& ATitle, const std::string& APrompt, const std::vector<std::string>& AValues,
        std::string& AValue);
    bool Confirm(const std::string& ATitle, const std::string& APrompt);
    TVelmoraSaveDraftChoice AskSaveDraft(const std::string& ATitle, const std::string& APrompt);
    // The same question about an item window's changes: its first answer is "Speichern".
    TVelmoraSaveDraftChoice AskSaveItem(const std::string& ATitle, const std::string& APrompt);
    void ShowInfo(const std::string& ATitle, const std::string& APrompt);
    void ShowError(const std::string& ATitle, const std::string& APrompt);

    // The layouts of a text input and of a question, without running the dialog (the
    // modes call them; the gallery shows them).
    void PrepareText(const std::string& ATitle, const std::string& APrompt, const std::string& AValue, bool ARequireValue);
    void PrepareConfirm(const std::string& ATitle, const std::string& APrompt);
    void PrepareInfo(const std::string& ATitle, const std::string& APrompt);

    void OkButtonClick();
    void CancelButtonClick() { done(mrCancel); }
    void DiscardButtonClick() { done(mrNo); }

    TDialogKind DialogKind() const { return FDialogKind; }
    QLabel* TitleLabel() const { return FTitleLabel; }
    QLabel* PromptLabel() const { return FPromptLabel; }
    QLabel* DialogGlyphLabel() const { return FDialogGlyphLabel; }
    QWidget* DialogGlyphSurface() const { return FDialogGlyphSurface; }
    uint32_t GlyphFill() const { return FGlyphFill; }
    QPlainTextEdit* MessageMemo() const { return FMessageMemo; }
    QLineEdit* InputEdit() const { return FInputEdit; }
    TVelComboBox* ChoiceCombo() const { return FChoiceCombo; }
    QPushButton* OkButton() const { return FOkButton; }
    QPushButton* CancelButton() const { return FCancelButton; }
    QPushButton* DiscardButton() const { return FDiscardButton; }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void PrepareLayout(const std::string& ATitle, const std::string& APrompt, bool AShowInput, bool AShowCancel);
    TVelmoraSaveDraftChoice AskSave(const std::string& ATitle, const std::string& APrompt, const QString& ASaveText);
    void UpdateDialogGlyph();
    QString CurrentValue() const;

    TDialogKind FDialogKind = dkText;
    bool FRequireValue = false;
    bool FUseChoice = false;
    uint32_t FGlyphFill = 0xFF1467B3;
    QWidget* FContentSurface = nullptr;
    QWidget* FDialogGlyphSurface = nullptr;
    QLabel* FDialogGlyphLabel = nullptr;
    QLabel* FTitleLabel = nullptr;
    QLabel* FPromptLabel = nullptr;
    QPlainTextEdit* FMessageMemo = nullptr;
    QLineEdit* FInputEdit = nullptr;
    TVelComboBox* FChoiceCombo = nullptr;
    QPushButton* FOkButton = nullptr;
    QPushButton* FCancelButton = nullptr;
    QPushButton* FDiscardButton = nullptr;
};

// The shared instance, or null before the shell created it.
TVelPromptDialog* SharedPromptDialog();

bool PromptText(const std::string& ATitle, const std::string& APrompt, std::string& AValue, bool ARequireValue);
bool PromptChoice(const std::string& ATitle, const std::string& APrompt, const std::vector<std::string>& AValues, std::string& AValue);
bool PromptConfirm(const std::string& ATitle, const std::string& APrompt);
TVelmoraSaveDraftChoice PromptSaveDraft(const std::string& ATitle, const std::string& APrompt);
TVelmoraSaveDraftChoice PromptSaveItem(const std::string& ATitle, const std::string& APrompt);
void PromptInfo(const std::string& ATitle, const std::string& APrompt);
void PromptError(const std::string& ATitle, const std::string& APrompt);

}
