#pragma once

// "Kontaktgruppe": creates and edits a contact group, a contact of kind distribution list
// with a name and members chosen from the person contacts of the store. Members change in
// memory until the group is saved. TVelDistributionListEditor holds the rules without a
// window; TVelDistributionListDialog is its view.

#include "Domain/PimEntities.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace Velmora::Application {
class IContactRepository;
}

namespace Velmora::UI {

// "Name  <address>": the row of a contact in both lists.
std::string DistributionListRowText(const Domain::TContact& AContact);

class TVelDistributionListEditor {
public:
    void Bind(std::shared_ptr<Application::IContactRepository> ARepository) { FRepository = std::move(ARepository); }
    void Unbind();
    void BeginNew();
    void BeginEdit(const Domain::TContact& AList);

    // Re-reads the person contacts that are not members.
    void RefreshLists();
    // AIndex is a row of the available list, resp. of the member list.
    void Add(int AIndex);
    void Remove(int AIndex);
    // False (nothing stored) without a store or with a blank name.
    bool Save(const std::string& AName);

    const Domain::TContact& List() const { return FList; }
    const std::vector<Domain::TContact>& Available() const { return FAvailable; }
    const std::vector<Domain::TContact>& Members() const { return FMembers; }

private:
    bool IsMember(const Core::TEntityId& AId) const;

    std::shared_ptr<Application::IContactRepository> FRepository;
    Domain::TContact FList;
    std::vector<Domain::TContact> FAvailable;
    std::vector<Domain::TContact> FMembers;
};

class TVelDistributionListDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelDistributionListDialog(QWidget* AParent = nullptr);

    TVelDistributionListEditor& Editor() { return FEditor; }
    void Bind(std::shared_ptr<Application::IContactRepository> ARepository) { FEditor.Bind(std::move(ARepository)); }
    void Unbind() { FEditor.Unbind(); }
    void BeginNew();
    void BeginEdit(const Domain::TContact& AList);
    void RefreshLocalization() override;

    void AddButtonClick();
    void RemoveButtonClick();
    void SaveButtonClick();

    QLineEdit* NameEdit() const { return FNameEdit; }
    QListWidget* AvailableList() const { return FAvailableList; }
    QListWidget* MemberList() const { return FMemberList; }
    QPushButton* AddButton() const { return FAddButton; }
    QPushButton* RemoveButton() const { return FRemoveButton; }
    QPushButton* SaveButton() const { return FSaveButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void ShowLists();

    TVelDistributionListEditor FEditor;
    QLabel* FHeaderGlyph = nullptr;
    QLabel* FHeaderLabel = nullptr;
    QLabel* FNameLabel = nullptr;
    QLabel* FAvailableLabel = nullptr;
    QLabel* FMemberLabel = nullptr;
    QLineEdit* FNameEdit = nullptr;
    QListWidget* FAvailableList = nullptr;
    QListWidget* FMemberList = nullptr;
    QPushButton* FAddButton = nullptr;
    QPushButton* FRemoveButton = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

}
