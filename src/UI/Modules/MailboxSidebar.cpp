/*
 * Builds a sidebar with two or three lists of tickable mailbox rows and answers which items belong
 * to a ticked mailbox and which mailbox is selected. Accounts and items are both reduced to a text
 * key; equal keys share one row within a list, and FKeys holds the keys in the row order of each
 * list. LoadMailboxOwners and LoadCollectionNames supply the shared owners and captions that
 * RebuildMailboxLists reads, so their data has to be in place before a rebuild. The rebuild
 * carries ticks and the chosen row over by key, then lets LayoutMailboxGroups fit the rows to the
 * room. The query methods read the widgets' ticks and current rows directly.
 */
#include "UI/Modules/MailboxSidebar.h"

#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Views/CollectionCaptions.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QLocale>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <map>

namespace Velmora::UI {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString Q(std::string_view AText) { return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())); }

// Lowers through Qt, so letters beyond ASCII change too; the text is taken as UTF-8.
std::string Lower(std::string_view AText) { return QLocale().toLower(Q(AText)).toStdString(); }

// Ignores case but not surrounding blanks, so callers trim first where blanks can occur.
bool SameKey(std::string_view A, std::string_view B) { return Q(A).compare(Q(B), Qt::CaseInsensitive) == 0; }

// An Exchange account is keyed by its address, so items that name the same address as their owner
// fall on the account's own row. Other providers pass no owner and are keyed by the account id.
std::string AccountKey(const Domain::TMailAccount& AAccount)
{
    return MailboxKey(AAccount.Id, SameKey(AAccount.Provider, "exchange") ? std::string_view(AAccount.EmailAddress) : std::string_view());
}

}

// An owner address wins over the account id: owner " Ann " with any account gives "owner:ann".
// Without an owner, a valid id gives "account:" plus the id in lower case. Everything else shares
// the single key "local".
std::string MailboxKey(std::string_view AAccountId, std::string_view AOwnerAddress)
{
    const std::string_view owner = Core::Trim(AOwnerAddress);
    if (!owner.empty())
        return "owner:" + Lower(owner);
    if (Core::IsEntityId(AAccountId))
        return "account:" + Lower(AAccountId);
    return "local";
}

// Turns a list with one name per line into one caption and skips blank lines: "Work\n\n Home"
// becomes "Work, Home". The result is empty when no line holds a name.
std::string CollectionNamesCaption(std::string_view ANames)
{
    std::string caption;
    while (!ANames.empty()) {
        // Without a further line break find gives npos, which the minimum turns into the end of
        // the text.
        const size_t end = std::min(ANames.find('\n'), ANames.size());
        if (const std::string_view name = Core::Trim(ANames.substr(0, end)); !name.empty())
            caption.append(caption.empty() ? "" : ", ").append(name);
        // The last name has no line break behind it, so end + 1 would pass the end of the view;
        // the minimum prevents that.
        ANames.remove_prefix(std::min(end + 1, ANames.size()));
    }
    return caption;
}

// Tries the owner's display name, then the account's display name, then an address, and last the
// localized word for local. The account is looked up only when no owner name was given.
std::string MailboxCaption(const std::vector<Domain::TMailAccount>& AAccounts, std::string_view AAccountId,
    std::string_view AOwnerDisplayName, std::string_view AOwnerAddress)
{
    std::string name = Core::TrimCopy(AOwnerDisplayName);
    std::string address = Core::TrimCopy(AOwnerAddress);
    if (name.empty())
        for (const auto& account : AAccounts)
            if (account.Id == AAccountId) {
                // The account found replaces the address as well, so from here on the caption no
                // longer depends on the owner address passed in.
                name = Core::TrimCopy(account.DisplayName);
                address = Core::TrimCopy(account.EmailAddress);
                break;
            }
    if (!name.empty())
        return name;
    if (!address.empty())
        return address;
    return LocalizedText("pim.local", "Lokal");
}

// Shares the height left after the fixed parts among all rows. Each group costs 20 for its label
// and 2 for spacing, each separator 8 (4 above, 1 line, 3 below). With height 300, 2 groups, 1
// separator and 12 rows, 248 / 12 gives about 20.7. The clamp keeps rows at 14 even when they need
// more than the room, and at 24 when there is plenty. No groups or no rows give 0, which also
// avoids the division by zero.
float MailboxRowHeight(float AHeight, int AGroups, int ASeparators, int ARows)
{
    if (AGroups <= 0 || ARows <= 0)
        return 0;
    const float h = (AHeight - 20.0f * AGroups - 8.0f * ASeparators - 2.0f * AGroups) / static_cast<float>(ARows);
    return std::clamp(h, 14.0f, 24.0f);
}

// A key set on the item is taken as it is; otherwise it is derived by the same rule as for account
// rows, which lets both meet in one row.
std::string MailboxItemKey(const TVelMailboxItem& AItem)
{
    return AItem.Key.empty() ? MailboxKey(AItem.AccountId, AItem.OwnerAddress) : AItem.Key;
}

// Reads the owners out of the folders' server ids and returns them in lower case, each once, in
// the order found. Folders with neither prefix are skipped.
std::vector<std::string> SharedMailboxOwnersOf(const std::vector<std::vector<Domain::TMailFolder>>& AFoldersPerAccount)
{
    std::vector<std::string> owners;
    auto startsWith = [](std::string_view AText, std::string_view APrefix) {
        return AText.size() >= APrefix.size() && Core::AsciiEqualsIgnoreCase(AText.substr(0, APrefix.size()), APrefix);
    };
    for (const auto& folders : AFoldersPerAccount)
        for (const auto& folder : folders) {
            std::string_view owner;
            const std::string_view id = folder.ServerId;
            if (startsWith(id, "ews-shared-mailbox:")) {
                // 19 and 11 below are the lengths of the two prefixes; change them together with
                // the texts.
                owner = id.substr(19);
            } else if (startsWith(id, "ews-shared:")) {
                owner = id.substr(11);
                // Here the owner ends at the first bar: "ews-shared:Ann|Inbox" gives "ann" after
                // lowering. Without a bar the whole rest is the owner.
                owner = owner.substr(0, owner.find('|'));
            } else {
                continue;
            }
            const std::string lower = Lower(Core::Trim(owner));
            if (!lower.empty()
                && std::none_of(owners.begin(), owners.end(), [&](const std::string& AKnown) { return SameKey(AKnown, lower); }))
                owners.push_back(lower);
        }
    return owners;
}

// An empty label for the personally shared group means two lists, any other text three. FListCount
// is fixed here and bounds the loops over the lists; the third list and its separator exist only
// when it is 3.
TVelMailboxSidebar::TVelMailboxSidebar(const QString& ATitle, const QString& AOwnLabel, const QString& ASharedLabel, QWidget* AParent,
    const QString& APersonalSharedLabel)
    : QWidget(AParent)
    , FListCount(APersonalSharedLabel.isEmpty() ? 2 : 3)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FTitle = new QLabel(ATitle, this);
    FTitle->setObjectName(QStringLiteral("SidebarTitle"));
    FTitle->setContentsMargins(8, 10, 8, 0);
    FTitle->setFixedHeight(38);
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    layout->addWidget(FTitle);
    FGroupsLayout = new QWidget(this);
    FGroupsLayout->setObjectName(QStringLiteral("MailboxGroupsLayout"));
    auto* groups = new QVBoxLayout(FGroupsLayout);
    groups->setContentsMargins(16, 8, 16, 0);
    groups->setSpacing(0);
    const char* groupNames[3] = { "OwnMailboxGroupLayout", "SharedMailboxGroupLayout", "PersonalSharedMailboxGroupLayout" };
    // The contacts frame names its own label differently from the tasks and notes frames.
    const char* labelNames[3] = { FListCount == 2 ? "SidebarSectionLabel" : "MailboxLabel", "SharedMailboxLabel",
        "PersonalSharedMailboxLabel" };
    const char* listNames[3] = { "MailboxList", "SharedMailboxList", "PersonalSharedMailboxList" };
    const char* separatorNames[3] = { "", "SharedMailboxSeparator", "PersonalSharedMailboxSeparator" };
    const QString labels[3] = { AOwnLabel, ASharedLabel, APersonalSharedLabel };
    for (int g = 0; g < FListCount; ++g) {
        auto* group = new QWidget(FGroupsLayout);
        group->setObjectName(QString::fromLatin1(groupNames[g]));
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(2);
        if (g > 0) {
            auto* separator = new QWidget(group);
            separator->setObjectName(QString::fromLatin1(separatorNames[g]));
            separator->setFixedHeight(1);
            separator->setStyleSheet(QStringLiteral("background:#D9D9D9"));
            groupLayout->addSpacing(4);
            groupLayout->addWidget(separator);
            groupLayout->addSpacing(3);
            FSeparators[static_cast<size_t>(g)] = separator;
        }
        auto* label = new QLabel(labels[g], group);
        label->setObjectName(QString::fromLatin1(labelNames[g]));
        QFont font = label->font();
        font.setPixelSize(11);
        font.setBold(true);
        label->setFont(font);
        label->setFixedHeight(20);
        groupLayout->addWidget(label);
        auto* list = new QListWidget(group);
        list->setObjectName(QString::fromLatin1(listNames[g]));
        // No scroll bars are needed within a list because LayoutMailboxGroups gives each list the
        // height of all its rows.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setFrameShape(QFrame::NoFrame);
        // Filling a list changes item data and would raise this signal for each row;
        // FUpdatingMailbox keeps a rebuild from reporting such changes as the user's.
        QObject::connect(list, &QListWidget::itemChanged, this, [this] {
            if (!FUpdatingMailbox && OnCheckChanged)
                OnCheckChanged();
        });
        // Remembers the key instead of the row number, since a rebuild can move rows. Clearing a
        // list reports row -1, which the range check refuses.
        QObject::connect(list, &QListWidget::currentRowChanged, this, [this, g](int ARow) {
            if (!FUpdatingMailbox && ARow >= 0 && ARow < static_cast<int>(FKeys[static_cast<size_t>(g)].size()))
                FChosenKey = FKeys[static_cast<size_t>(g)][static_cast<size_t>(ARow)];
        });
        groupLayout->addWidget(list);
        groups->addWidget(group);
        // Groups start hidden and appear only once LayoutMailboxGroups finds rows in them.
        group->hide();
        FGroups[static_cast<size_t>(g)] = group;
        FLists[static_cast<size_t>(g)] = list;
    }
    groups->addStretch(1);
    layout->addWidget(FGroupsLayout, 1);
}

// Collects the folders of each account to find the shared owners and returns the accounts for the
// caller to go on with. A null account repository gives no accounts; a null mail repository leads
// to an empty owner list.
std::vector<Domain::TMailAccount> TVelMailboxSidebar::LoadMailboxOwners(
    Application::IAccountRepository* AAccounts, Application::IMailRepository* AMail)
{
    std::vector<Domain::TMailAccount> accounts = AAccounts ? AAccounts->GetAccounts() : std::vector<Domain::TMailAccount>();
    std::vector<std::vector<Domain::TMailFolder>> folders;
    if (AMail)
        for (const auto& account : accounts)
            folders.push_back(AMail->GetFolders(account.Id));
    SetSharedMailboxOwners(SharedMailboxOwnersOf(folders));
    return accounts;
}

// Replaces all captions, so accounts dropped from the list leave none behind. A null repository
// only clears them.
void TVelMailboxSidebar::LoadCollectionNames(
    Application::IAccountRepository* AAccounts, const std::vector<Domain::TMailAccount>& AList, TVelCollectionKind AKind)
{
    FCollectionCaptions.clear();
    if (!AAccounts)
        return;
    for (const auto& account : AList) {
        Domain::TMailAccountSettings settings;
        if (!AAccounts->TryGetSettings(account.Id, settings))
            continue;
        // Every kind other than vckTaskLists takes the address book names.
        std::string caption
            = CollectionNamesCaption(AKind == vckTaskLists ? settings.DavTaskListNames : settings.DavAddressBookNames);
        // Blank captions are not stored, so the rebuild finds no entry and falls back to the
        // account's name.
        if (!caption.empty())
            FCollectionCaptions[account.Id] = std::move(caption);
    }
}

// Decides in the three-list form whether a shared item goes to the shared mailboxes or to the
// personally shared group.
bool TVelMailboxSidebar::IsSharedMailboxOwner(std::string_view AAddress) const
{
    const std::string_view address = Core::Trim(AAddress);
    return std::any_of(FSharedMailboxOwners.begin(), FSharedMailboxOwners.end(),
        [&](const std::string& AOwner) { return SameKey(AOwner, address); });
}

void TVelMailboxSidebar::SetNavigationTextColor(uint32_t AColor)
{
    // Kept as well as applied, because a rebuild creates new rows and colours them from this
    // field.
    FNavigationTextColor = AColor;
    for (int g = 0; g < FListCount; ++g) {
        QListWidget* list = FLists[static_cast<size_t>(g)];
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setForeground(QColor::fromRgba(AColor));
    }
}

// Rebuilds all lists from the enabled accounts and the items while keeping the user's ticks and
// chosen row. Ticks are remembered only through the rows present before: a mailbox that is missing
// for one rebuild comes back ticked.
void TVelMailboxSidebar::RebuildMailboxLists(const std::vector<Domain::TMailAccount>& AAccounts, const std::vector<TVelMailboxItem>& AItems)
{
    // 1. What the rows were.
    std::vector<std::string> known;
    // Both lists must be read before box->clear() below, which deletes the items holding the
    // ticks.
    std::vector<std::string> checked;
    for (int g = 0; g < FListCount; ++g)
        for (size_t row = 0; row < FKeys[static_cast<size_t>(g)].size(); ++row) {
            known.push_back(FKeys[static_cast<size_t>(g)][row]);
            const QListWidgetItem* item = FLists[static_cast<size_t>(g)]->item(static_cast<int>(row));
            if (item != nullptr && item->checkState() == Qt::Checked)
                checked.push_back(FKeys[static_cast<size_t>(g)][row]);
        }
    auto contains = [](const std::vector<std::string>& AList, const std::string& AKey) {
        return std::any_of(AList.begin(), AList.end(), [&](const std::string& K) { return SameKey(K, AKey); });
    };
    FAccounts = AAccounts;
    // Entries "caption TAB key", sorted without case; the first caption of a key wins.
    struct TEntry {
        std::string Caption;
        std::string Key;
        std::string AccountId;
    };
    std::array<std::vector<TEntry>, 3> entries;
    auto add = [&](int AList, std::string ACaption, std::string AKey, const std::string& AAccountId) {
        auto& list = entries[static_cast<size_t>(AList)];
        // Duplicates are looked for within one list only; the same key may stand in two different
        // lists.
        if (std::any_of(list.begin(), list.end(), [&](const TEntry& E) { return SameKey(E.Key, AKey); }))
            return;
        list.push_back({ std::move(ACaption), std::move(AKey), AAccountId });
    };
    // An account's own row goes by its collections' own names where they are known.
    auto collections = [this](const std::string& AAccountId) -> const std::string* {
        const auto found = FCollectionCaptions.find(AAccountId);
        return found == FCollectionCaptions.end() ? nullptr : &found->second;
    };
    // Accounts are added before the items, so their captions win for a shared key. Disabled and
    // local accounts get no row of their own here, but an item of theirs can still bring one.
    for (const auto& account : FAccounts)
        if (account.IsEnabled && !SameKey(account.Provider, "local")) {
            const std::string* names = collections(account.Id);
            add(0, names ? *names : MailboxCaption(FAccounts, account.Id, account.DisplayName, account.EmailAddress),
                AccountKey(account), account.Id);
        }
    for (const auto& item : AItems) {
        int list = 0;
        // With two lists every shared item goes to the second. With three, the second takes only
        // owners known as shared mailboxes and the third the rest.
        if (item.IsShared)
            list = FListCount == 2 || IsSharedMailboxOwner(item.OwnerAddress) ? 1 : 2;
        // Collection names describe the account's own collections, so a shared item is named after
        // its owner instead.
        const std::string* names = item.IsShared ? nullptr : collections(item.AccountId);
        add(list, names ? *names : MailboxCaption(FAccounts, item.AccountId, item.OwnerDisplayName, item.OwnerAddress),
            MailboxItemKey(item), item.AccountId);
    }
    FUpdatingMailbox = true;
    // The destructor lowers the flag on every way out, also on an exception, and only after the
    // layout step at the end has run.
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end { FUpdatingMailbox };
    for (int g = 0; g < FListCount; ++g) {
        auto& list = entries[static_cast<size_t>(g)];
        // Named and ordered as every list of collections (an account beside a name that
        // more than one account's rows carry).
        std::vector<TListedCollection> listed;
        // The index leads back to the full entry after the order has changed; only the caption is
        // taken from the reworked list.
        for (size_t i = 0; i < list.size(); ++i)
            listed.push_back({ list[i].Caption, list[i].AccountId, Lower(list[i].Key), i });
        DistinguishCollections(listed, FAccounts);
        std::vector<TEntry> sorted;
        for (const TListedCollection& each : listed) {
            sorted.push_back(list[each.Index]);
            sorted.back().Caption = each.Caption;
        }
        list = std::move(sorted);
        QListWidget* box = FLists[static_cast<size_t>(g)];
        box->clear();
        FKeys[static_cast<size_t>(g)].clear();
        for (const auto& entry : list) {
            auto* row = new QListWidgetItem(Q(entry.Caption), box);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setForeground(QColor::fromRgba(FNavigationTextColor));
            // Only a row that was known and unticked stays unticked. With A ticked, B unticked and
            // C new, the result is A and C ticked, B not.
            row->setCheckState(contains(known, entry.Key) && !contains(checked, entry.Key) ? Qt::Unchecked : Qt::Checked);
            FKeys[static_cast<size_t>(g)].push_back(entry.Key);
        }
        // Gives every list with rows a current row, so TryGetSelectedMailbox has an answer before
        // the user picks one.
        if (box->count() > 0)
            box->setCurrentRow(0);
    }
    // The row the user chose stays chosen through a rebuild while it is listed.
    bool chosenListed = false;
    for (int g = 0; g < FListCount && !FChosenKey.empty() && !chosenListed; ++g) {
        const auto& keys = FKeys[static_cast<size_t>(g)];
        for (size_t row = 0; row < keys.size(); ++row)
            if (SameKey(keys[row], FChosenKey)) {
                FLists[static_cast<size_t>(g)]->setCurrentRow(static_cast<int>(row));
                chosenListed = true;
                break;
            }
    }
    // A chosen mailbox that is no longer listed is forgotten, so it is not selected again if it
    // returns later.
    if (!chosenListed)
        FChosenKey.clear();
    LayoutMailboxGroups();
}

// Shows the groups that have rows, draws separators only between visible groups and sets one row
// height for all lists.
void TVelMailboxSidebar::LayoutMailboxGroups()
{
    std::array<bool, 3> visible {};
    int groups = 0;
    int rows = 0;
    for (int g = 0; g < FListCount; ++g) {
        visible[static_cast<size_t>(g)] = FLists[static_cast<size_t>(g)]->count() > 0;
        FGroups[static_cast<size_t>(g)]->setVisible(visible[static_cast<size_t>(g)]);
        groups += visible[static_cast<size_t>(g)] ? 1 : 0;
        rows += FLists[static_cast<size_t>(g)]->count();
    }
    int separators = 0;
    const bool sharedSeparator = visible[0] && visible[1];
    // FSeparators[0] is never created, since the first group has nothing above it.
    FSeparators[1]->setVisible(sharedSeparator);
    separators += sharedSeparator ? 1 : 0;
    if (FListCount == 3) {
        // The third group needs a line as soon as either group above it is visible.
        const bool personalSeparator = visible[2] && (visible[0] || visible[1]);
        FSeparators[2]->setVisible(personalSeparator);
        separators += personalSeparator ? 1 : 0;
    }
    // The tasks and notes sidebars count at least 80 px of room.
    float height = static_cast<float>(FGroupsLayout->height());
    if (FListCount == 3)
        height = std::max(height, 80.0f);
    FRowHeight = MailboxRowHeight(height, groups, separators, rows);
    // Zero means there are no rows; all groups are already hidden by then.
    if (FRowHeight <= 0)
        return;
    const int h = static_cast<int>(std::lround(FRowHeight));
    for (int g = 0; g < FListCount; ++g) {
        QListWidget* list = FLists[static_cast<size_t>(g)];
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSizeHint(QSize(0, h));
        // The list height uses the same rounded value as the rows, so 3 rows of 20.7 become 3 * 21
        // = 63 with no row cut off.
        list->setFixedHeight(list->count() * h);
    }
}

// The first list holding the key decides; a key without a row counts as unticked.
bool TVelMailboxSidebar::IsMailboxChecked(const std::string& AKey) const
{
    for (int g = 0; g < FListCount; ++g) {
        const auto& keys = FKeys[static_cast<size_t>(g)];
        for (size_t row = 0; row < keys.size(); ++row)
            if (SameKey(keys[row], AKey)) {
                const QListWidgetItem* item = FLists[static_cast<size_t>(g)]->item(static_cast<int>(row));
                return item != nullptr && item->checkState() == Qt::Checked;
            }
    }
    return false;
}

// With no rows at all there is nothing to untick, so every item passes instead of all being
// filtered out. Once any row exists, an item whose mailbox has no row is left out.
bool TVelMailboxSidebar::IsInCheckedMailbox(const TVelMailboxItem& AItem) const
{
    bool empty = true;
    for (int g = 0; g < FListCount; ++g)
        empty = empty && FLists[static_cast<size_t>(g)]->count() == 0;
    if (empty)
        return true;
    return IsMailboxChecked(MailboxItemKey(AItem));
}

// Finds the mailbox a new entry can go to. The outputs are reset first, but an item without a
// valid account id fills them and still returns false, so use them only on true.
bool TVelMailboxSidebar::TryGetSelectedMailbox(const std::vector<TVelMailboxItem>& AItems, std::string& AAccountId,
    std::string& AOwnerDisplayName, std::string& AOwnerAddress, bool& AReadOnly) const
{
    AAccountId.clear();
    AOwnerDisplayName.clear();
    AOwnerAddress.clear();
    AReadOnly = false;
    auto selectedKey = [&](int AList, std::string& AKey) {
        const int row = FLists[static_cast<size_t>(AList)]->currentRow();
        if (row < 0 || row >= static_cast<int>(FKeys[static_cast<size_t>(AList)].size()))
            return false;
        AKey = FKeys[static_cast<size_t>(AList)][static_cast<size_t>(row)];
        return true;
    };
    std::string key;
    const bool three = FListCount == 3;
    // A shared list counts first only while it has the focus. Otherwise the own list wins if it
    // has a row, then the shared lists in order; the row chosen in an unfocused shared list does
    // not override it.
    if (!((FLists[1]->hasFocus() && selectedKey(1, key)) || (three && FLists[2]->hasFocus() && selectedKey(2, key))
            || selectedKey(0, key) || selectedKey(1, key) || (three && selectedKey(2, key))))
        return false;
    // The first item with the key supplies the owner and the read-only state, so the order of
    // AItems matters when items of one mailbox differ.
    for (const auto& item : AItems)
        if (SameKey(MailboxItemKey(item), key)) {
            AAccountId = item.AccountId;
            AOwnerDisplayName = item.OwnerDisplayName;
            AOwnerAddress = item.OwnerAddress;
            AReadOnly = item.IsReadOnly;
            return Core::IsEntityId(AAccountId);
        }
    // A mailbox without items is known only by its account row; AReadOnly then stays false.
    for (const auto& account : FAccounts)
        if (SameKey(AccountKey(account), key)) {
            AAccountId = account.Id;
            AOwnerDisplayName = account.DisplayName;
            AOwnerAddress = account.EmailAddress;
            return true;
        }
    return false;
}

}
