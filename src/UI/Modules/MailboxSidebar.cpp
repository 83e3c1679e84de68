#include "UI/Modules/MailboxSidebar.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QLocale>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <map>

namespace Velmora::UI {

namespace {

QString Q(std::string_view AText) { return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())); }

std::string Lower(std::string_view AText) { return QLocale().toLower(Q(AText)).toStdString(); }

bool SameKey(std::string_view A, std::string_view B) { return Q(A).compare(Q(B), Qt::CaseInsensitive) == 0; }

std::string AccountKey(const Domain::TMailAccount& AAccount)
{
    return MailboxKey(AAccount.Id, SameKey(AAccount.Provider, "exchange") ? std::string_view(AAccount.EmailAddress) : std::string_view());
}

}

std::string MailboxKey(std::string_view AAccountId, std::string_view AOwnerAddress)
{
    const std::string_view owner = Core::Trim(AOwnerAddress);
    if (!owner.empty())
        return "owner:" + Lower(owner);
    if (Core::IsEntityId(AAccountId))
        return "account:" + Lower(AAccountId);
    return "local";
}

std::string MailboxCaption(const std::vector<Domain::TMailAccount>& AAccounts, std::string_view AAccountId,
    std::string_view AOwnerDisplayName, std::string_view AOwnerAddress)
{
    std::string name = Core::TrimCopy(AOwnerDisplayName);
    std::string address = Core::TrimCopy(AOwnerAddress);
    if (name.empty())
        for (const auto& account : AAccounts)
            if (account.Id == AAccountId) {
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

float MailboxRowHeight(float AHeight, int AGroups, int ASeparators, int ARows)
{
    if (AGroups <= 0 || ARows <= 0)
        return 0;
    const float h = (AHeight - 20.0f * AGroups - 8.0f * ASeparators - 2.0f * AGroups) / static_cast<float>(ARows);
    return std::clamp(h, 14.0f, 24.0f);
}

TVelMailboxSidebar::TVelMailboxSidebar(const QString& ATitle, const QString& AOwnLabel, const QString& ASharedLabel, QWidget* AParent)
    : QWidget(AParent)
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
    const char* groupNames[2] = { "OwnMailboxGroupLayout", "SharedMailboxGroupLayout" };
    const char* labelNames[2] = { "SidebarSectionLabel", "SharedMailboxLabel" };
    const char* listNames[2] = { "MailboxList", "SharedMailboxList" };
    const QString labels[2] = { AOwnLabel, ASharedLabel };
    for (int g = 0; g < 2; ++g) {
        auto* group = new QWidget(FGroupsLayout);
        group->setObjectName(QString::fromLatin1(groupNames[g]));
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(2);
        if (g == 1) {
            FSharedSeparator = new QWidget(group);
            FSharedSeparator->setObjectName(QStringLiteral("SharedMailboxSeparator"));
            FSharedSeparator->setFixedHeight(1);
            FSharedSeparator->setStyleSheet(QStringLiteral("background:#D9D9D9"));
            groupLayout->addSpacing(4);
            groupLayout->addWidget(FSharedSeparator);
            groupLayout->addSpacing(3);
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
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setFrameShape(QFrame::NoFrame);
        QObject::connect(list, &QListWidget::itemChanged, this, [this] {
            if (!FUpdatingMailbox && OnCheckChanged)
                OnCheckChanged();
        });
        groupLayout->addWidget(list);
        groups->addWidget(group);
        group->hide();
        FGroups[static_cast<size_t>(g)] = group;
        FLists[static_cast<size_t>(g)] = list;
    }
    groups->addStretch(1);
    layout->addWidget(FGroupsLayout, 1);
}

void TVelMailboxSidebar::SetNavigationTextColor(uint32_t AColor)
{
    FNavigationTextColor = AColor;
    for (QListWidget* list : FLists)
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setForeground(QColor::fromRgba(AColor));
}

void TVelMailboxSidebar::RebuildMailboxLists(const std::vector<Domain::TMailAccount>& AAccounts, const std::vector<TVelMailboxItem>& AItems)
{
    // 1. What the rows were.
    std::vector<std::string> known;
    std::vector<std::string> checked;
    for (int g = 0; g < 2; ++g)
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
    };
    std::array<std::vector<TEntry>, 2> entries;
    auto add = [&](int AList, std::string ACaption, std::string AKey) {
        auto& list = entries[static_cast<size_t>(AList)];
        if (std::any_of(list.begin(), list.end(), [&](const TEntry& E) { return SameKey(E.Key, AKey); }))
            return;
        list.push_back({ std::move(ACaption), std::move(AKey) });
    };
    for (const auto& account : FAccounts)
        if (account.IsEnabled && !SameKey(account.Provider, "local"))
            add(0, MailboxCaption(FAccounts, account.Id, account.DisplayName, account.EmailAddress), AccountKey(account));
    for (const auto& item : AItems)
        add(item.IsShared ? 1 : 0, MailboxCaption(FAccounts, item.AccountId, item.OwnerDisplayName, item.OwnerAddress),
            MailboxKey(item.AccountId, item.OwnerAddress));
    FUpdatingMailbox = true;
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } end { FUpdatingMailbox };
    for (int g = 0; g < 2; ++g) {
        auto& list = entries[static_cast<size_t>(g)];
        std::stable_sort(list.begin(), list.end(), [](const TEntry& A, const TEntry& B) {
            return Q(A.Caption + "\t" + A.Key).compare(Q(B.Caption + "\t" + B.Key), Qt::CaseInsensitive) < 0;
        });
        QListWidget* box = FLists[static_cast<size_t>(g)];
        box->clear();
        FKeys[static_cast<size_t>(g)].clear();
        for (const auto& entry : list) {
            auto* row = new QListWidgetItem(Q(entry.Caption), box);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setForeground(QColor::fromRgba(FNavigationTextColor));
            row->setCheckState(contains(known, entry.Key) && !contains(checked, entry.Key) ? Qt::Unchecked : Qt::Checked);
            FKeys[static_cast<size_t>(g)].push_back(entry.Key);
        }
        if (box->count() > 0)
            box->setCurrentRow(0);
    }
    LayoutMailboxGroups();
}

void TVelMailboxSidebar::LayoutMailboxGroups()
{
    const bool own = FLists[0]->count() > 0;
    const bool shared = FLists[1]->count() > 0;
    FGroups[0]->setVisible(own);
    FGroups[1]->setVisible(shared);
    FSharedSeparator->setVisible(own && shared);
    const int groups = (own ? 1 : 0) + (shared ? 1 : 0);
    const int rows = FLists[0]->count() + FLists[1]->count();
    FRowHeight = MailboxRowHeight(static_cast<float>(FGroupsLayout->height()), groups, own && shared ? 1 : 0, rows);
    if (FRowHeight <= 0)
        return;
    const int h = static_cast<int>(std::lround(FRowHeight));
    for (QListWidget* list : FLists) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSizeHint(QSize(0, h));
        list->setFixedHeight(list->count() * h);
    }
}

bool TVelMailboxSidebar::IsMailboxChecked(const std::string& AKey) const
{
    for (int g = 0; g < 2; ++g) {
        const auto& keys = FKeys[static_cast<size_t>(g)];
        for (size_t row = 0; row < keys.size(); ++row)
            if (SameKey(keys[row], AKey)) {
                const QListWidgetItem* item = FLists[static_cast<size_t>(g)]->item(static_cast<int>(row));
                return item != nullptr && item->checkState() == Qt::Checked;
            }
    }
    return false;
}

bool TVelMailboxSidebar::IsInCheckedMailbox(const TVelMailboxItem& AItem) const
{
    if (FLists[0]->count() == 0 && FLists[1]->count() == 0)
        return true;
    return IsMailboxChecked(MailboxKey(AItem.AccountId, AItem.OwnerAddress));
}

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
    if (!((FLists[1]->hasFocus() && selectedKey(1, key)) || selectedKey(0, key) || selectedKey(1, key)))
        return false;
    for (const auto& item : AItems)
        if (SameKey(MailboxKey(item.AccountId, item.OwnerAddress), key)) {
            AAccountId = item.AccountId;
            AOwnerDisplayName = item.OwnerDisplayName;
            AOwnerAddress = item.OwnerAddress;
            AReadOnly = item.IsReadOnly;
            return Core::IsEntityId(AAccountId);
        }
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
