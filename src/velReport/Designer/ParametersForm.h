#pragma once

// The parameter dialogs: TvrParametersForm ("Berichtsparameter") edits a report's parameter
// declarations and hands them back as JSON text, also when cancelled; TvrParameterPromptForm
// ("Parameter für …") asks for the values before output, one editor per parameter by its
// type, and stores them in the report while validating. Thin windows over the logic of
// ParametersEditor.h.

#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/ParametersEditor.h"

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

namespace velReport {

class TvrParametersForm final : public TvrDialogForm {
public:
    using TvrParametersDone = std::function<void(bool AAccepted, const std::string& AParameters)>;

    // The model's refusal of AValue raises before any window exists. Belongs to no report.
    static TvrParametersForm* Edit(const std::string& AValue, TvrParametersDone AOnDone);

    const TvrParametersEditor& Editor() const { return FEditor; }
    void AddParameter(const std::string& AName = "");
    void SelectParameter(int AIndex);
    void DeleteParameter();

    QListWidget* List() const { return FList; }
    QLineEdit* NameEdit() const { return FName; }
    QLineEdit* CaptionEdit() const { return FCaption; }
    QComboBox* TypeBox() const { return FType; }
    QCheckBox* RequiredBox() const { return FRequired; }
    QLineEdit* DefaultEdit() const { return FDefault; }
    QPlainTextEdit* OptionsEdit() const { return FOptions; }
    QPushButton* NewButton() const { return FNew; }
    QPushButton* DeleteButton() const { return FDelete; }

protected:
    bool Validate() override;
    void Done(bool AAccepted) override;

private:
    TvrParametersForm(TvrParametersEditor AEditor, TvrParametersDone AOnDone);
    void ShowSelected();
    void FieldChanged();
    void Refill();

    TvrParametersEditor FEditor;
    QListWidget* FList = nullptr;
    QLineEdit* FName = nullptr;
    QLineEdit* FCaption = nullptr;
    QLineEdit* FDefault = nullptr;
    QComboBox* FType = nullptr;
    QPlainTextEdit* FOptions = nullptr;
    QCheckBox* FRequired = nullptr;
    QPushButton* FNew = nullptr;
    QPushButton* FDelete = nullptr;
    bool FUpdating = false;
    TvrParametersDone FOnDone;
};

class TvrParameterPromptForm final : public TvrDialogForm {
public:
    using TvrParameterPromptDone = std::function<void(bool AAccepted)>;

    static TvrParameterPromptForm* Execute(TvrReport* AReport, TvrParameterPromptDone AOnDone);

    // The editor of the parameter named AName (any case); nullptr when there is none.
    QWidget* EditorOf(const std::string& AName) const;

protected:
    bool Validate() override;
    void Done(bool AAccepted) override;

private:
    TvrParameterPromptForm(TvrReport* AReport, TvrParameterPromptDone AOnDone);

    std::vector<QWidget*> FEditors;
    TvrParameterPromptDone FOnDone;
};

} // namespace velReport
