#pragma once

// "Linkeigenschaften" (TVelLinkPropertiesDialog): the address and the optional tool-tip
// title of a link, or the request to remove it. The dialog never touches the document;
// the caller reads the results after OK and hands them to the editor.

#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Velmora::UI {

class TVelLinkPropertiesDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelLinkPropertiesDialog(QWidget* AParent = nullptr);

    // "Link entfernen" shows only for an existing link.
    void BeginEdit(const QString& AHref, const QString& ATitle, bool ATitleExplicit, bool AExistingLink);

    bool RemoveRequested() const { return FRemoveRequested; }
    QString Href() const;
    QString Title() const;
    bool UseTitle() const;

    // "Übernehmen": closes with OK for an address links may have, else shows why not.
    void SaveButtonClick();
    // "Link entfernen": closes with OK asking for the removal.
    void RemoveButtonClick();

    QLineEdit* AddressEdit() const { return FAddressEdit; }
    QCheckBox* UseTitleCheckBox() const { return FUseTitleCheckBox; }
    QLineEdit* TitleEdit() const { return FTitleEdit; }
    QLabel* StatusLabel() const { return FStatusLabel; }
    QPushButton* RemoveButton() const { return FRemoveButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

    void RefreshLocalization() override;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void UpdateTitleControls();

    bool FRemoveRequested = false;
    bool FUpdating = false;
    bool FStatusShown = false;
    QLabel* FTitle = nullptr;
    QLabel* FSubtitle = nullptr;
    QLabel* FAddressLabel = nullptr;
    QLineEdit* FAddressEdit = nullptr;
    QCheckBox* FUseTitleCheckBox = nullptr;
    QLabel* FTitleLabel = nullptr;
    QLineEdit* FTitleEdit = nullptr;
    QLabel* FStatusLabel = nullptr;
    QPushButton* FRemoveButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

}
