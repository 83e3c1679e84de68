#pragma once

// "Adressbuch" (TVelAddressBookDialog): the shared recipient picker. It lists the local
// contacts that match a search text, adds matches from the online directory and its
// encrypted offline copy, rebuilds that copy, and collects addresses into To, Cc and
// Bcc. What it does lives in TAddressBookPresenter; the dialog is its view.

#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QDialog>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace Velmora::Application {
class IContactRepository;
class TDirectoryService;
}

namespace Velmora::UI {

// The directory the address book searches (the directory service of the context).
class IAddressBookDirectory {
public:
    virtual ~IAddressBookDirectory() = default;
    virtual std::vector<Domain::TContact> Search(const std::string& ASearchText) = 0;
    virtual std::vector<Domain::TContact> BrowseOfflineDirectory() = 0;
    virtual Domain::TDirectoryRefreshResult RefreshOfflineDirectory() = 0;
    virtual bool LastSearchUsedOfflineCache() const = 0;
    virtual int32_t LastSearchOnlineCount() const = 0;
    virtual int32_t LastSearchErrorCount() const = 0;
};

// The directory service as the address book's directory (borrowed).
std::shared_ptr<IAddressBookDirectory> AddressBookDirectoryOf(Application::TDirectoryService* AService);

enum TAddressBookField : uint8_t { abfTo, abfCc, abfBcc };

class TAddressBookPresenter {
public:
    void Bind(std::shared_ptr<Application::IContactRepository> ARepository, std::shared_ptr<IAddressBookDirectory> ADirectory);
    void Unbind();
    bool IsBound() const { return FRepository != nullptr; }
    bool HasDirectory() const { return FDirectory != nullptr; }

    // A new run: no search text, no directory rows, no status, the three fields given.
    void BeginSelect(const std::string& ATo, const std::string& ACc, const std::string& ABcc);
    // The local contacts for the search text, then the directory rows fetched for the same
    // text (ignoring case) whose address no listed contact has (ignoring case and blanks).
    void RefreshContacts();
    // A changed search text drops the directory rows fetched for another text.
    void SetSearchText(const std::string& AText);
    const std::string& SearchText() const { return FSearchText; }
    // "Verzeichnis suchen" and "Offlineadressbuch aktualisieren" (nothing without a
    // directory; the search also nothing for a blank text).
    void SearchDirectory();
    void RefreshOfflineDirectory();
    // Adds the contact of the row to a field: a group its members with an address (or its
    // own address when none has one), anyone else "Name <address>".
    void AddToField(int ARow, TAddressBookField AField);
    // The text a row adds; empty when it adds nothing.
    std::string RecipientTextOf(int ARow);

    const std::vector<Domain::TContact>& Contacts() const { return FContacts; }
    std::string Field(TAddressBookField AField) const;
    void SetField(TAddressBookField AField, const std::string& AText) { FFields[AField] = AText; }
    // The status text in the current language.
    std::string StatusText() const;

private:
    std::shared_ptr<Application::IContactRepository> FRepository;
    std::shared_ptr<IAddressBookDirectory> FDirectory;
    std::vector<Domain::TContact> FContacts;
    std::vector<Domain::TContact> FDirectoryContacts;
    std::string FDirectorySearchText;
    std::string FSearchText;
    std::string FFields[3];
    // The status as a key, its German text and its numbers (so it follows the language).
    std::string FStatusKey;
    std::string FStatusGerman;
    std::string FStatusPlain;
    std::vector<int64_t> FStatusNumbers;
};

class TVelAddressBookDialog final : public QDialog, public IVelLocalizationRefresh {
public:
    explicit TVelAddressBookDialog(QWidget* AParent = nullptr);
    ~TVelAddressBookDialog() override;

    void Bind(std::shared_ptr<Application::IContactRepository> ARepository, std::shared_ptr<IAddressBookDirectory> ADirectory);
    void Unbind();
    void BeginSelect(const std::string& ATo, const std::string& ACc, const std::string& ABcc);
    std::string ToAddresses() const;
    std::string CcAddresses() const;
    std::string BccAddresses() const;

    TAddressBookPresenter& Presenter() { return FPresenter; }
    QLineEdit* SearchEdit() const { return FSearchEdit; }
    QPushButton* DirectorySearchButton() const { return FDirectorySearchButton; }
    QPushButton* RefreshDirectoryButton() const { return FRefreshDirectoryButton; }
    QLabel* DirectoryStatusLabel() const { return FDirectoryStatusLabel; }
    QTableWidget* ContactGrid() const { return FContactGrid; }
    QLineEdit* FieldEdit(TAddressBookField AField) const { return FFieldEdits[AField]; }
    QPushButton* FieldButton(TAddressBookField AField) const { return FFieldButtons[AField]; }
    QPushButton* OkButton() const { return FOkButton; }
    QPushButton* CancelButton() const { return FCancelButton; }

    void DirectorySearchButtonClick();
    void RefreshDirectoryButtonClick();
    void AddSelectedTo(TAddressBookField AField);
    // The grid from the presenter's contacts (at least one row).
    void FillGrid();

    void RefreshLocalization() override;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void FieldsToPresenter();
    void FieldsFromPresenter();
    void ShowStatus();

    TAddressBookPresenter FPresenter;
    bool FUpdating = false;
    QLabel* FHeaderLabel = nullptr;
    QLineEdit* FSearchEdit = nullptr;
    QPushButton* FDirectorySearchButton = nullptr;
    QPushButton* FRefreshDirectoryButton = nullptr;
    QLabel* FDirectoryStatusLabel = nullptr;
    QTableWidget* FContactGrid = nullptr;
    QLineEdit* FFieldEdits[3] = {};
    QPushButton* FFieldButtons[3] = {};
    QPushButton* FOkButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};

}
