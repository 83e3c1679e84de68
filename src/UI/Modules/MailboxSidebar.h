#pragma once

// The mailbox sidebar of the contacts, tasks and notes frames: check lists with one row
// per mailbox whose items the frame can show. Rows come from the enabled accounts and
// from the items themselves (so shared mailboxes appear once their items are loaded);
// checking rows filters the frame's item view, and the selected row names the mailbox a
// command applies to. Check states survive rebuilds by mailbox key; a new key starts
// checked.

#include "Domain/MailEntities.h"

#include <string_view>

#include <QtWidgets/QWidget>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QListWidget;

namespace Velmora::Application {
class IAccountRepository;
class IMailRepository;
}

namespace Velmora::UI {

// "owner:" and the trimmed address in lower case; else "account:" and the account id in
// lower case when it is an entity id; else "local".
std::string MailboxKey(std::string_view AAccountId, std::string_view AOwnerAddress);
// The owner's trimmed name, else the account's name (and address), else the address,
// else "Lokal".
std::string MailboxCaption(const std::vector<Domain::TMailAccount>& AAccounts, std::string_view AAccountId,
    std::string_view AOwnerDisplayName, std::string_view AOwnerAddress);
// The own names of an account's DAV collections as its settings keep them (one a line),
// trimmed and joined by ", "; empty when there is none.
std::string CollectionNamesCaption(std::string_view ANames);
// Row height for the room AHeight: (H − 22·groups − 8·separators) / rows, within 14 … 24.
float MailboxRowHeight(float AHeight, int AGroups, int ASeparators, int ARows);

// What the sidebar needs of one item of the frame.
struct TVelMailboxItem {
    TVelMailboxItem() = default;
    TVelMailboxItem(std::string AAccountId, std::string AOwnerDisplayName, std::string AOwnerAddress, bool AIsShared,
        bool AIsReadOnly, std::string AKey = {})
        : AccountId(std::move(AAccountId))
        , OwnerDisplayName(std::move(AOwnerDisplayName))
        , OwnerAddress(std::move(AOwnerAddress))
        , IsShared(AIsShared)
        , IsReadOnly(AIsReadOnly)
        , Key(std::move(AKey))
    {
    }
    std::string AccountId;
    std::string OwnerDisplayName;
    std::string OwnerAddress;
    bool IsShared = false;
    bool IsReadOnly = false;
    // The item's mailbox key when the frame forms it itself (notes); else the key is
    // MailboxKey(AccountId, OwnerAddress).
    std::string Key;
};
std::string MailboxItemKey(const TVelMailboxItem& AItem);

// The owners of shared mailboxes that the user's folders reveal ("ews-shared-mailbox:"
// and "ews-shared:" server ids), trimmed, lower-cased and without repeats.
std::vector<std::string> SharedMailboxOwnersOf(const std::vector<std::vector<Domain::TMailFolder>>& AFoldersPerAccount);

enum TVelMailboxListKind : uint8_t { mlkOwn, mlkShared, mlkPersonalShared };
// The DAV collections whose own names an account's row shows.
enum TVelCollectionKind : uint8_t { vckAddressBooks, vckTaskLists };

class TVelMailboxSidebar final : public QWidget {
public:
    // ATitles: the section title and the labels of the own and shared lists; with a label
    // for personally shared mailboxes the sidebar has a third list for them, and shared
    // items go to the shared list only when their owner is a known shared mailbox owner.
    TVelMailboxSidebar(const QString& ATitle, const QString& AOwnLabel, const QString& ASharedLabel, QWidget* AParent,
        const QString& APersonalSharedLabel = QString());
    bool HasPersonalSharedList() const { return FListCount == 3; }
    void SetSharedMailboxOwners(std::vector<std::string> AOwners) { FSharedMailboxOwners = std::move(AOwners); }
    // The accounts (none without AAccounts); the owners of the shared mailboxes that their
    // folders in AMail reveal become the known owners (SetSharedMailboxOwners).
    std::vector<Domain::TMailAccount> LoadMailboxOwners(
        Application::IAccountRepository* AAccounts, Application::IMailRepository* AMail);
    bool IsSharedMailboxOwner(std::string_view AAddress) const;
    // Reads the own names of the accounts' DAV collections of AKind from their settings:
    // an account's own row then goes by them (a collection's name is never translated),
    // an account without any by its own name.
    void LoadCollectionNames(Application::IAccountRepository* AAccounts, const std::vector<Domain::TMailAccount>& AList,
        TVelCollectionKind AKind);
    const std::vector<Domain::TMailAccount>& Accounts() const { return FAccounts; }

    void RebuildMailboxLists(const std::vector<Domain::TMailAccount>& AAccounts, const std::vector<TVelMailboxItem>& AItems);
    void LayoutMailboxGroups();
    bool IsMailboxChecked(const std::string& AKey) const;
    bool IsInCheckedMailbox(const TVelMailboxItem& AItem) const;
    bool TryGetSelectedMailbox(const std::vector<TVelMailboxItem>& AItems, std::string& AAccountId,
        std::string& AOwnerDisplayName, std::string& AOwnerAddress, bool& AReadOnly) const;
    // The key of the row the user made current (not the first row a rebuild selects);
    // empty while the user chose none or the chosen one is no longer listed.
    const std::string& ChosenMailboxKey() const { return FChosenKey; }
    void SetNavigationTextColor(uint32_t AColor);

    QListWidget* List(TVelMailboxListKind AKind) const { return FLists[AKind]; }
    const std::vector<std::string>& Keys(TVelMailboxListKind AKind) const { return FKeys[AKind]; }
    QWidget* GroupsLayout() const { return FGroupsLayout; }
    QLabel* Title() const { return FTitle; }
    float RowHeight() const { return FRowHeight; }

    // A check box changed (not raised while the lists are rebuilt).
    std::function<void()> OnCheckChanged;

private:
    int FListCount = 2;
    std::array<QListWidget*, 3> FLists {};
    std::array<QWidget*, 3> FGroups {};
    std::array<QWidget*, 3> FSeparators {};
    std::array<std::vector<std::string>, 3> FKeys;
    std::vector<std::string> FSharedMailboxOwners;
    // Account id -> the caption of its collections (CollectionNamesCaption).
    std::map<std::string, std::string> FCollectionCaptions;
    QLabel* FTitle = nullptr;
    QWidget* FGroupsLayout = nullptr;
    std::vector<Domain::TMailAccount> FAccounts;
    bool FUpdatingMailbox = false;
    std::string FChosenKey;
    uint32_t FNavigationTextColor = 0xFF14263B;
    float FRowHeight = 0;
};

}
