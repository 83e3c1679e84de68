#pragma once

// The label wizard ("Etiketten einrichten"): a label sheet from the presets or typed by
// hand, the data source, and on accepting the page set up as that sheet. A thin window
// over the functions of LabelWizard.h; the callback gets the accepted flag.

#include "velReport/Designer/DialogForm.h"
#include "velReport/Designer/LabelWizard.h"

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

namespace velReport {

class TvrPage;

class TvrLabelWizardForm final : public TvrDialogForm {
public:
    using TvrLabelWizardDone = std::function<void(bool AAccepted)>;

    // Opens the wizard for APage of AReport (neither owned; CancelFor the report closes it).
    static TvrLabelWizardForm* Execute(TvrReport* AReport, TvrPage* APage, TvrLabelWizardDone AOnDone);

    // The first preset whose name starts with AName (case-sensitive), its measures filled
    // in; false when none does.
    bool SelectPreset(const std::string& AName);

    QComboBox* PresetBox() const { return FPreset; }
    QComboBox* SourceBox() const { return FSource; }
    QLineEdit* WidthEdit() const { return FWidth; }
    QLineEdit* HeightEdit() const { return FHeight; }
    QLineEdit* ColumnsEdit() const { return FColumns; }
    QLineEdit* RowsEdit() const { return FRows; }
    QLineEdit* LeftEdit() const { return FLeft; }
    QLineEdit* TopEdit() const { return FTop; }
    QLineEdit* GapXEdit() const { return FGapX; }
    QLineEdit* GapYEdit() const { return FGapY; }

protected:
    bool Validate() override;
    void Done(bool AAccepted) override;

private:
    TvrLabelWizardForm(TvrReport* AReport, TvrPage* APage, TvrLabelWizardDone AOnDone);
    void FillFromPreset();

    TvrPage* FPage = nullptr;
    std::vector<TvrLabelPreset> FPresets;
    QComboBox* FPreset = nullptr;
    QLineEdit* FColumns = nullptr;
    QLineEdit* FRows = nullptr;
    QLineEdit* FWidth = nullptr;
    QLineEdit* FHeight = nullptr;
    QLineEdit* FLeft = nullptr;
    QLineEdit* FTop = nullptr;
    QLineEdit* FGapX = nullptr;
    QLineEdit* FGapY = nullptr;
    QComboBox* FSource = nullptr;
    TvrLabelWizardDone FOnDone;
    bool FUpdating = false;
};

} // namespace velReport
