#pragma once

// "Neuer Suchordner": completes the definition of a search folder that the caller has
// prepared (name, query, scope, what is searched, whether Exchange keeps it server-wide).
// The dialog stores and evaluates nothing; the caller gets the edited record back on
// "Speichern" and its record untouched on "Abbrechen". The rules live in plain functions
// without a window; TVelSearchFolderDialog is their view.

#include "Domain/Outlook.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Velmora::UI {

// Whether the definition's provider keeps search folders on the server.
bool SearchFolderProviderRoams(const std::string& AProvider);

struct TSearchFolderRoamingState {
    bool Enabled = false;
    bool Checked = false;
};
// The roaming check of a definition: changeable only while it is not on a server yet and
// only for Exchange; ticked when the definition roams and Exchange holds it.
TSearchFolderRoamingState SearchFolderRoaming(const Domain::TOutlookSearchFolder& ADefinition);

// What the user entered; ScopeIndex is the combo's row, -1 without a selection.
struct TSearchFolderInput {
    std::string Name;
    std::string Query;
    int ScopeIndex = -1;
    bool IncludeAttachments = true;
    bool IncludeProperties = true;
    bool Roaming = false;
};

enum TSearchFolderSaveResult : uint8_t { sfsrSaved, sfsrNameMissing, sfsrQueryMissing };

// Writes the input into ADefinition unless the trimmed name or query is empty (then
// ADefinition is left as it was). A search over all mailboxes never roams.
TSearchFolderSaveResult ApplySearchFolderInput(const TSearchFolderInput& AInput, Domain::TOutlookSearchFolder& ADefinition);

class TVelSearchFolderDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelSearchFolderDialog(QWidget* AParent = nullptr);

    // Shows the dialog modally; true when the user saved, and then ADefinition holds the
    // edited definition. On cancel ADefinition is unchanged.
    bool Execute(Domain::TOutlookSearchFolder& ADefinition);
    // Fills the controls from ADefinition without showing the dialog (Execute's first step).
    void Load(const Domain::TOutlookSearchFolder& ADefinition);
    const Domain::TOutlookSearchFolder& Definition() const { return FDefinition; }

    void SaveButtonClick();
    void RefreshLocalization() override;

    QLineEdit* NameEdit() const { return FNameEdit; }
    QLineEdit* QueryEdit() const { return FQueryEdit; }
    QComboBox* ScopeCombo() const { return FScopeCombo; }
    QCheckBox* IncludeAttachmentsCheck() const { return FIncludeAttachmentsCheck; }
    QCheckBox* IncludePropertiesCheck() const { return FIncludePropertiesCheck; }
    QCheckBox* RoamingCheck() const { return FRoamingCheck; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    Domain::TOutlookSearchFolder FDefinition;
    QLabel* FHeaderGlyph = nullptr;
    QLabel* FHeaderTitle = nullptr;
    QLabel* FHeaderSubtitle = nullptr;
    QLabel* FNameLabel = nullptr;
    QLabel* FQueryLabel = nullptr;
    QLabel* FQueryHintLabel = nullptr;
    QLabel* FScopeLabel = nullptr;
    QLineEdit* FNameEdit = nullptr;
    QLineEdit* FQueryEdit = nullptr;
    QComboBox* FScopeCombo = nullptr;
    QCheckBox* FIncludeAttachmentsCheck = nullptr;
    QCheckBox* FIncludePropertiesCheck = nullptr;
    QCheckBox* FRoamingCheck = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

}
