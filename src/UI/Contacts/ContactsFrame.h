#pragma once

// The contacts module: a mailbox sidebar, a searchable contact grid and a details pane in
// a docking workspace. The main window binds it to the contact and account repositories;
// it reads the store itself only when no host takes over loading (OnLoadRequest).

#include "Domain/PimEntities.h"
#include "UI/Modules/ModuleFrame.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QTableView;

namespace Velmora::Application {
class IAccountRepository;
class IContactRepository;
}

namespace Velmora::UI {

class TVelMailboxSidebar;
class TVelModuleWorkspace;
class TVelContactGridModel;

enum TVelContactViewMode : uint8_t { vcvmAddressCards, vcvmPeople, vcvmBusinessCard, vcvmCard, vcvmPhone, vcvmList };

// The detail texts of a contact (members of a distribution list come from the caller).
struct TVelContactDetails {
    std::string Name, Job, Email, Phone, Address, Notes;
};
TVelContactDetails ContactDetailsTexts(const Domain::TContact& AContact, const std::vector<Domain::TContact>& AMembers);
// The cell of a grid column (0 name … 7 address).
std::string ContactCellText(const Domain::TContact& AContact, int AColumn);

class TVelContactsFrame final : public TVelModuleFrame, public IVelLocalizationRefresh {
public:
    explicit TVelContactsFrame(QWidget* AParent = nullptr);
    ~TVelContactsFrame() override;

    void Bind(std::shared_ptr<Application::IContactRepository> ARepository,
        std::shared_ptr<Application::IAccountRepository> AAccountRepository, bool ALoadImmediately, const std::string& ADatabaseFile);
    void Refresh();
    void ApplyContacts(const std::vector<Domain::TContact>& AContacts);
    std::string CurrentSearchText() const;
    void SetViewMode(TVelContactViewMode AMode);
    TVelContactViewMode ViewMode() const { return FViewMode; }
    bool TryGetSelectedContact(Domain::TContact& AContact) const;
    int ItemCount() const { return static_cast<int>(FContacts.size()); }
    // The listed contacts in row order.
    const std::vector<Domain::TContact>& Contacts() const { return FContacts; }
    bool TryGetSelectedMailbox(std::string& AAccountId, std::string& AOwnerDisplayName, std::string& AOwnerAddress, bool& AReadOnly) const;
    // The account whose address book a new contact goes into: the selected entry when it
    // is an account's own and writable one; none (the local address book) otherwise.
    Core::TEntityId NewContactAccountId() const;
    void SelectRow(int ARow);
    void RefreshLocalization() override;
    // The theme's colours: content, sidebar and details fills, label and list texts.
    void ApplyPalette(uint32_t AContentColor, uint32_t ANavigationColor, uint32_t ASecondaryColor, uint32_t ATextColor,
        uint32_t AMutedTextColor, uint32_t ALineColor, uint32_t AAccentColor, uint32_t ANavigationTextColor,
        uint32_t ANavigationMutedTextColor, uint32_t ANavigationLineColor);

    // The context menus, their pop-up rules and the path of a chosen item.
    QAction* MenuItem(const char* AName) const;
    void ContactItemContextMenuPopup();
    void ContactFolderContextMenuPopup();

    TVelMailboxSidebar* Sidebar() const { return FSidebar; }
    QTableView* ContactGrid() const { return FContactGrid; }
    QLineEdit* SearchEdit() const { return FSearchEdit; }
    QLabel* ContactNameLabel() const { return FContactNameLabel; }
    QLabel* JobLabel() const { return FJobLabel; }
    QLabel* EmailLabel() const { return FEmailLabel; }
    QLabel* PhoneLabel() const { return FPhoneLabel; }
    QLabel* AddressLabel() const { return FAddressLabel; }
    QLabel* NotesLabel() const { return FNotesLabel; }
    QLabel* EmptyLabel() const { return FEmptyLabel; }

    std::function<void(QObject*)> OnOpenItem;
    std::function<void(QObject*)> OnLoadRequest;
    std::function<void(QObject*)> OnCountChanged;
    // The selected contact changed (also when a reload left none or another one).
    std::function<void(QObject*)> OnSelectionChanged;

private:
    void FilterAndFill();
    void BuildContextMenus();
    void ShowSelectedDetails();
    std::vector<struct TVelMailboxItem> MailboxItems() const;

    std::shared_ptr<Application::IContactRepository> FRepository;
    std::shared_ptr<Application::IAccountRepository> FAccountRepository;
    std::vector<Domain::TContact> FAllContacts;
    std::vector<Domain::TContact> FContacts;
    TVelContactViewMode FViewMode = vcvmPeople;

    TVelMailboxSidebar* FSidebar = nullptr;
    QWidget* FContactListPane = nullptr;
    QWidget* FContactDetailsPane = nullptr;
    QLineEdit* FSearchEdit = nullptr;
    QTableView* FContactGrid = nullptr;
    TVelContactGridModel* FModel = nullptr;
    QLabel* FContactNameLabel = nullptr;
    QLabel* FJobLabel = nullptr;
    QLabel* FEmailLabel = nullptr;
    QLabel* FPhoneLabel = nullptr;
    QLabel* FAddressLabel = nullptr;
    QLabel* FNotesLabel = nullptr;
    QLabel* FEmptyLabel = nullptr;
    QMenu* FContactItemContextMenu = nullptr;
    QMenu* FContactFolderContextMenu = nullptr;
    std::vector<std::pair<QAction*, std::string>> FMenuGlyphs;
};

}
