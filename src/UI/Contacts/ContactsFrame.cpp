/*
 * Shows contacts in a grid between a mailbox sidebar and a details pane and keeps the three in
 * step. Refresh either hands loading to the host through OnLoadRequest or reads the repository
 * itself; contacts arrive in ApplyContacts, which stores the full set in FAllContacts and rebuilds
 * the sidebar. FilterAndFill narrows that set to the checked mailboxes and puts the result into
 * FContacts, the list that the grid model reads directly and that selection lookups index by row.
 * A change of the current row leads to ShowSelectedDetails, which turns the contact into label
 * texts. Bind has to supply the repositories before Refresh does anything.
 */
#include "UI/Contacts/ContactsFrame.h"

#include "Application/Contracts.h"
#include "Core/Utf8.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Modules/MailboxSidebar.h"
#include "UI/Modules/ModuleWorkspace.h"
#include "UI/Modules/PimContextMenus.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/Theme.h"
#include "velDockManager/Manager.h"
#include "velRibbon/Glyphs/MenuGlyphs.h"

#include <QtCore/QAbstractTableModel>
#include <QtGui/QAction>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

using Domain::TContact;

namespace {

// Columns are addressed by number throughout: headers, widths, ContactCellText, the translation
// keys in headerData and the lists in SetViewMode share the same 0 to 7. Inserting or moving a
// column means changing them together.
constexpr int ColumnCount = 8;
constexpr const char* ColumnHeaders[ColumnCount] = { "Name", "Position", "Firma", "Telefon geschäftlich", "Mobiltelefon",
    "E-Mail", "E-Mail 2", "Adresse" };
constexpr int ColumnWidths[ColumnCount] = { 210, 150, 180, 155, 145, 220, 220, 260 };

}

// The grid's rows: one per contact shown, at least one (empty) row.
class TVelContactGridModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The model keeps only the pointer, so the vector must outlive it or be replaced by null
    // first. The reset makes the view drop its current index, which is why FilterAndFill selects a
    // row again afterwards.
    void SetContacts(const std::vector<TContact>* AContacts)
    {
        beginResetModel();
        FContacts = AContacts;
        endResetModel();
    }
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override
    {
        // An empty list gives max(1, 0) = 1, so the grid still has one blank row; 5 contacts give
        // 5. A null list gives 0, and so does a valid parent, because table rows have no children.
        return AParent.isValid() || FContacts == nullptr ? 0 : std::max<int>(1, static_cast<int>(FContacts->size()));
    }
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override { return AParent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& AIndex, int ARole) const override
    {
        // The blank row has no contact behind it: with an empty list, row 0 is already >= size 0
        // and yields an empty value instead of an access past the end.
        if (ARole != Qt::DisplayRole || FContacts == nullptr || AIndex.row() >= static_cast<int>(FContacts->size()))
            return {};
        return QString::fromStdString(ContactCellText((*FContacts)[static_cast<size_t>(AIndex.row())], AIndex.column()));
    }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole || ASection < 0 || ASection >= ColumnCount)
            return {};
        return LocalizedQText(std::string("contactsFrame.column.") + std::to_string(ASection), ColumnHeaders[ASection]);
    }

private:
    const std::vector<TContact>* FContacts = nullptr;
};

std::string ContactCellText(const TContact& AContact, int AColumn)
{
    switch (AColumn) {
    case 0:
        return AContact.DisplayName;
    case 1:
        return AContact.JobTitle;
    case 2:
        return AContact.Company;
    case 3:
        return AContact.PhoneBusiness;
    case 4:
        return AContact.PhoneMobile;
    case 5:
        return AContact.Kind == Domain::ckDistributionList ? "[Kontaktgruppe]" : AContact.Email1;
    case 6:
        return AContact.Email2;
    case 7:
        return AContact.PostalAddress;
    default:
        return {};
    }
}

TVelContactDetails ContactDetailsTexts(const TContact& AContact, const std::vector<TContact>& AMembers)
{
    TVelContactDetails details;
    details.Name = AContact.DisplayName;
    // A group leaves early: Email, Phone and Address stay empty, and Notes holds one line per
    // member with name and address in place of the contact's own notes.
    if (AContact.Kind == Domain::ckDistributionList) {
        details.Job = "Kontaktgruppe";
        for (const auto& member : AMembers) {
            if (!details.Notes.empty())
                details.Notes += "\r\n";
            details.Notes += member.DisplayName + "  <" + member.Email1 + ">";
        }
        return details;
    }
    details.Job = AContact.JobTitle;
    // The joining word needs both sides: "Leiter" and "Firma A" become "Leiter bei Firma A", while
    // a missing title or company leaves just the other one.
    if (!AContact.JobTitle.empty() && !AContact.Company.empty())
        details.Job += " bei ";
    details.Job += AContact.Company;
    details.Email = AContact.Email1;
    details.Phone = AContact.PhoneBusiness;
    if (!AContact.PhoneMobile.empty())
        details.Phone += "\r\n" + AContact.PhoneMobile;
    details.Address = AContact.PostalAddress;
    details.Notes = AContact.Notes;
    // Each addition from here on brings its separator only when Notes already holds something, so
    // the text does not begin with a line break. Categories are set off by a blank line, the
    // follow-up and private marks by a single break.
    if (!Core::Trim(AContact.Categories).empty()) {
        if (!details.Notes.empty())
            details.Notes += "\r\n\r\n";
        details.Notes += LocalizedFormat("taskDialog.categories", "Kategorien: %s", { AContact.Categories });
    }
    if (AContact.FollowUpUtc > Core::TDateTime()) {
        if (!details.Notes.empty())
            details.Notes += "\r\n";
        details.Notes += "Nachverfolgung: " + InterfaceDateText(AContact.FollowUpUtc, idsNumericDate);
    }
    if (AContact.IsPrivate) {
        if (!details.Notes.empty())
            details.Notes += "\r\n";
        details.Notes += "Privat";
    }
    return details;
}

TVelContactsFrame::TVelContactsFrame(QWidget* AParent)
    : TVelModuleFrame(AParent, "ContactsFrame", "TVelContactsFrame")
{
    auto* sidebarHost = new QWidget(RootLayout());
    sidebarHost->setObjectName(QStringLiteral("ContactSidebar"));
    auto* sidebarLayout = new QVBoxLayout(sidebarHost);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    FSidebar = new TVelMailboxSidebar(QStringLiteral("Meine Kontakte"), QStringLiteral("Eigene Kontakte"),
        QStringLiteral("Freigegebene Kontakte"), sidebarHost);
    // A changed check mark only filters the contacts already held in FAllContacts; the repository
    // is not asked for contacts again.
    FSidebar->OnCheckChanged = [this] { FilterAndFill(); };
    sidebarLayout->addWidget(FSidebar, 1);
    CreateModuleNavigation(sidebarHost, vmmContacts);

    FContactListPane = new QWidget(RootLayout());
    FContactListPane->setObjectName(QStringLiteral("ContactListPane"));
    auto* listLayout = new QVBoxLayout(FContactListPane);
    listLayout->setContentsMargins(12, 8, 12, 8);
    FSearchEdit = new QLineEdit(FContactListPane);
    FSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    FSearchEdit->setPlaceholderText(QStringLiteral("Kontakte durchsuchen"));
    // The search text is a parameter of the contact query and not a filter over FAllContacts, so
    // each change of it needs a new load.
    QObject::connect(FSearchEdit, &QLineEdit::textChanged, this, [this] { Refresh(); });
    listLayout->addWidget(FSearchEdit);
    FContactGrid = new QTableView(FContactListPane);
    FContactGrid->setObjectName(QStringLiteral("ContactGrid"));
    FContactGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FContactGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FContactGrid->verticalHeader()->hide();
    FModel = new TVelContactGridModel(FContactGrid);
    // The model gets the address of the member once. FilterAndFill later assigns new content into
    // that same vector, so the address stays valid for as long as the frame's members live.
    FModel->SetContacts(&FContacts);
    FContactGrid->setModel(FModel);
    for (int c = 0; c < ColumnCount; ++c)
        FContactGrid->setColumnWidth(c, ColumnWidths[c]);
    // setModel creates the selection model, so this connection has to follow it. A later setModel
    // would bring a new selection model and leave this connection on the old one.
    QObject::connect(FContactGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowSelectedDetails(); });
    QObject::connect(FContactGrid, &QTableView::doubleClicked, this, [this] {
        if (OnOpenItem)
            OnOpenItem(this);
    });
    listLayout->addWidget(FContactGrid, 1);
    FEmptyLabel = new QLabel(QStringLiteral("Keine Kontakte vorhanden."), FContactListPane);
    FEmptyLabel->setObjectName(QStringLiteral("EmptyLabel"));
    FEmptyLabel->setAlignment(Qt::AlignCenter);
    FEmptyLabel->hide();
    listLayout->addWidget(FEmptyLabel);

    FContactDetailsPane = new QWidget(RootLayout());
    FContactDetailsPane->setObjectName(QStringLiteral("ContactDetailsPane"));
    auto* details = new QVBoxLayout(FContactDetailsPane);
    details->setContentsMargins(28, 28, 28, 0);
    auto label = [&](const char* AName, const char* AText, int ASpacing) {
        if (ASpacing > 0)
            details->addSpacing(ASpacing);
        auto* result = new QLabel(QString::fromUtf8(AText), FContactDetailsPane);
        result->setObjectName(QString::fromLatin1(AName));
        result->setWordWrap(true);
        result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        details->addWidget(result);
        return result;
    };
    FContactNameLabel = label("ContactNameLabel", "Kontakt", 0);
    QFont nameFont = FContactNameLabel->font();
    nameFont.setPixelSize(24);
    FContactNameLabel->setFont(nameFont);
    FJobLabel = label("JobLabel", "", 4);
    FEmailLabel = label("EmailLabel", "", 24);
    FPhoneLabel = label("PhoneLabel", "", 12);
    FAddressLabel = label("AddressLabel", "", 12);
    FNotesLabel = label("NotesLabel", "", 18);
    details->addStretch(1);

    TVelWorkspaceConfig config;
    config.NavigationPanelId = "contacts-navigation";
    config.ProfileName = ".contacts-workspace-v1";
    config.DefaultLayout = ContactsWorkspaceDefaultLayout();
    config.Panels = {
        { "contacts-navigation", sidebarHost, "contactsFrame.dock.navigation", "Kontakte", false, true, wphDefault, 220, 260 },
        { "contacts-list", FContactListPane, "contactsFrame.dock.list", "Kontaktliste", false, false, wphShown, 320, 260 },
        { "contacts-details", FContactDetailsPane, "contactsFrame.dock.details", "Kontaktdetails", true, true, wphDefault, 260,
            260 },
    };
    config.ExtraDocks = [](velDockManager::TvelDockManager& AManager) {
        AManager.Dock("contacts-details", velDockManager::dkRight, "contacts-list", 0.3);
    };
    StartWorkspace(sidebarHost, std::move(config), [this] { FSidebar->LayoutMailboxGroups(); });
    BuildContextMenus();
}

TVelContactsFrame::~TVelContactsFrame()
{
    // The grid and its model are child objects that the QWidget base deletes after the members of
    // this class are gone. Without the null pointer the model would refer to a destroyed FContacts
    // in between.
    FModel->SetContacts(nullptr);
    EndWorkspace();
}

void TVelContactsFrame::Bind(std::shared_ptr<Application::IContactRepository> ARepository,
    std::shared_ptr<Application::IAccountRepository> AAccountRepository, bool ALoadImmediately, const std::string& ADatabaseFile)
{
    for (const auto& [action, glyph] : FMenuGlyphs)
        velRibbon::SetMenuItemGlyph(action, glyph, 0xFF404040);
    Workspace().LoadDockProfile(ADatabaseFile);
    FRepository = std::move(ARepository);
    FAccountRepository = std::move(AAccountRepository);
    // Runs after LoadDockProfile, so the view mode and not the stored layout decides whether the
    // details panel is open.
    SetViewMode(vcvmPeople);
    if (ALoadImmediately)
        Refresh();
}

void TVelContactsFrame::Refresh()
{
    if (!FRepository)
        return;
    if (OnLoadRequest) {
        OnLoadRequest(this);
        return;
    }
    ApplyContacts(FRepository->GetContacts(CurrentSearchText()));
}

std::string TVelContactsFrame::CurrentSearchText() const { return FSearchEdit->text().toStdString(); }

// Yields one entry per contact, duplicates included, drawn from the full set and not from
// FContacts. With the filtered list, unchecking a mailbox would drop it from what the sidebar is
// built from.
std::vector<TVelMailboxItem> TVelContactsFrame::MailboxItems() const
{
    std::vector<TVelMailboxItem> items;
    items.reserve(FAllContacts.size());
    for (const auto& contact : FAllContacts)
        items.push_back({ contact.AccountId, contact.OwnerDisplayName, contact.OwnerAddress, contact.IsShared, contact.IsReadOnly });
    return items;
}

// The order matters: MailboxItems reads FAllContacts, so that is stored first, and FilterAndFill
// asks the rebuilt sidebar which mailboxes are checked.
void TVelContactsFrame::ApplyContacts(const std::vector<TContact>& AContacts)
{
    FAllContacts = AContacts;
    // The contacts frame reads the accounts on every rebuild.
    const std::vector<Domain::TMailAccount> accounts
        = FAccountRepository ? FAccountRepository->GetAccounts() : std::vector<Domain::TMailAccount>();
    FSidebar->LoadCollectionNames(FAccountRepository.get(), accounts, vckAddressBooks);
    FSidebar->RebuildMailboxLists(accounts, MailboxItems());
    FilterAndFill();
}

void TVelContactsFrame::FilterAndFill()
{
    // The selection is remembered by id, not by row, as rows shift when contacts come or go. It
    // must be read before FContacts is replaced, because the current row still counts in the old
    // list.
    std::string selectedId;
    const int current = FContactGrid->currentIndex().row();
    if (current >= 0 && current < static_cast<int>(FContacts.size()))
        selectedId = FContacts[static_cast<size_t>(current)].Id;
    std::vector<TContact> shown;
    for (const auto& contact : FAllContacts)
        if (FSidebar->IsInCheckedMailbox({ contact.AccountId, contact.OwnerDisplayName, contact.OwnerAddress, contact.IsShared, contact.IsReadOnly }))
            shown.push_back(contact);
    // With contacts a, b, c and c selected, filtering out a moves c to row 1, and that row is
    // selected again. If c itself is filtered out, no id matches and row stays 0, the first
    // contact.
    int row = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i].Id == selectedId) {
            row = static_cast<int>(i);
            break;
        }
    FContacts = std::move(shown);
    // The pointer is the same as before; the call is made for the model reset, which tells the
    // view that the rows are different.
    FModel->SetContacts(&FContacts);
    if (!FContacts.empty())
        SelectRow(row);
    if (FContacts.empty()) {
        FEmptyLabel->show();
    } else {
        ShowSelectedDetails();
    }
    if (OnCountChanged)
        OnCountChanged(this);
}

void TVelContactsFrame::SelectRow(int ARow)
{
    // rowCount is at least 1 while a list is set, so row 0 passes even without contacts and
    // selects the blank row, for which TryGetSelectedContact returns false.
    if (ARow < 0 || ARow >= FModel->rowCount())
        return;
    const QModelIndex index = FModel->index(ARow, 0);
    FContactGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FContactGrid->scrollTo(index);
}

// On false, AContact is overwritten with a default contact, so a caller does not keep values of an
// earlier selection. The size check also catches the blank row.
bool TVelContactsFrame::TryGetSelectedContact(TContact& AContact) const
{
    const int row = FContactGrid->currentIndex().row();
    if (row < 0 || row >= static_cast<int>(FContacts.size())) {
        AContact = TContact();
        return false;
    }
    AContact = FContacts[static_cast<size_t>(row)];
    return true;
}

void TVelContactsFrame::ShowSelectedDetails()
{
    // The host is told before the labels change and even when no contact is selected, so a handler
    // has to ask TryGetSelectedContact and not read the labels.
    if (OnSelectionChanged)
        OnSelectionChanged(this);
    TContact contact;
    if (!TryGetSelectedContact(contact))
        return;
    FEmptyLabel->hide();
    std::vector<TContact> members;
    if (contact.Kind == Domain::ckDistributionList && FRepository)
        members = FRepository->GetDistributionMembers(contact.Id);
    const TVelContactDetails details = ContactDetailsTexts(contact, members);
    FContactNameLabel->setText(QString::fromStdString(details.Name));
    FJobLabel->setText(QString::fromStdString(details.Job));
    FEmailLabel->setText(QString::fromStdString(details.Email));
    FPhoneLabel->setText(QString::fromStdString(details.Phone));
    FAddressLabel->setText(QString::fromStdString(details.Address));
    FNotesLabel->setText(QString::fromStdString(details.Notes));
}

void TVelContactsFrame::RefreshLocalization()
{
    // The form localisation has just written the designed "Kontakt" back into the name
    // label: show the selected contact again.
    ShowSelectedDetails();
}

void TVelContactsFrame::SetViewMode(TVelContactViewMode AMode)
{
    FViewMode = AMode;
    struct TView {
        std::vector<int> Columns;
        int NameWidth;
        int RowHeight;
        bool Details;
    };
    // Indexed by TVelContactViewMode, so the six rows must keep the order of the enum. vcvmPeople
    // is 1 and gives columns 2, 3 and 5, a name width of 210, rows 34 pixels high and an open
    // details panel.
    static const TView views[6] = {
        { { 2, 3, 5 }, 250, 46, false },
        { { 2, 3, 5 }, 210, 34, true },
        { {}, 300, 64, true },
        { { 1, 2, 5 }, 230, 42, false },
        { { 1, 2, 3, 4 }, 210, 28, false },
        { { 1, 2, 3, 4, 5, 6, 7 }, 210, 28, false },
    };
    const TView& view = views[AMode];
    // Starts at 1 because the name column is shown in each view. For vcvmBusinessCard the list is
    // empty, so columns 1 to 7 are all hidden.
    for (int c = 1; c < ColumnCount; ++c)
        FContactGrid->setColumnHidden(c, std::find(view.Columns.begin(), view.Columns.end(), c) == view.Columns.end());
    FContactGrid->setColumnWidth(0, view.NameWidth);
    FContactGrid->verticalHeader()->setDefaultSectionSize(view.RowHeight);
    if (velDockManager::TvelDockManager* manager = Workspace().DockManager()) {
        if (view.Details)
            manager->ShowPanel("contacts-details");
        else
            manager->ClosePanel("contacts-details");
    }
    ShowSelectedDetails();
}

bool TVelContactsFrame::TryGetSelectedMailbox(std::string& AAccountId, std::string& AOwnerDisplayName, std::string& AOwnerAddress,
    bool& AReadOnly) const
{
    return FSidebar->TryGetSelectedMailbox(MailboxItems(), AAccountId, AOwnerDisplayName, AOwnerAddress, AReadOnly);
}

// The result is empty when no mailbox is selected, when it is read-only, without an account
// repository, or when the selected account id is not among the accounts.
Core::TEntityId TVelContactsFrame::NewContactAccountId() const
{
    std::string account;
    std::string ownerName;
    std::string ownerAddress;
    bool readOnly = false;
    if (!TryGetSelectedMailbox(account, ownerName, ownerAddress, readOnly) || readOnly || !FAccountRepository)
        return {};
    // The selected entry can belong to another owner although its account id matches. A blank
    // owner address, or one equal to the account's address regardless of ASCII case, counts as the
    // account's own; a different one gives an empty id.
    for (const Domain::TMailAccount& each : FAccountRepository->GetAccounts())
        if (each.Id == account)
            return Core::Trim(ownerAddress).empty() || Core::AsciiEqualsIgnoreCase(Core::Trim(ownerAddress), Core::Trim(each.EmailAddress))
                ? account
                : Core::TEntityId {};
    return {};
}

// --- Context menus ---------------------------------------------------------------------------

void TVelContactsFrame::BuildContextMenus()
{
    const auto chosen = [this](QAction* AAction) { PassOnContextCommand(AAction); };
    // MenuItem and the rules in ContactItemContextMenuPopup look the entries up by these object
    // names, so a rename has to reach both places.
    FContactItemContextMenu = BuildContextMenu(this, "ContactItemContextMenu", { { "ContactCopyItem", "Kopieren", occCopy, "document_copy" },
        { "ContactQuickPrintItem", "Schnelldruck", occQuickPrint, "print" },
        { "ContactForwardItem", "Kontakt weiterleiten", occForwardContact, "arrow_forward" },
        { "ContactCreateItem", "Erstellen", occCreateFromContact, "contact_card" },
        { "ContactCallItem", "Anruf", occCallContact, "phone" },
        { "ContactCategorizeItem", "Kategorisieren", occCategorize, "tag" },
        { "ContactFollowUpItem", "Zur Nachverfolgung", occFollowUp, "flag" },
        { "ContactMoveItem", "Verschieben", occMove, "folder_arrow_right" },
        { "ContactDeleteItem", "Löschen", occDelete, "delete" } }, chosen, FMenuGlyphs);
    FContactFolderContextMenu = BuildPimFolderContextMenu(this, "Contact", chosen, FMenuGlyphs);
    AttachContextMenu(FContactGrid, FContactGrid->viewport(), FContactItemContextMenu, [this] { ContactItemContextMenuPopup(); });
    for (QListWidget* list : { FSidebar->List(mlkOwn), FSidebar->List(mlkShared) })
        AttachContextMenu(list, list->viewport(), FContactFolderContextMenu, [this] { ContactFolderContextMenuPopup(); });
}

QAction* TVelContactsFrame::MenuItem(const char* AName) const
{
    return FindMenuItem({ FContactItemContextMenu, FContactFolderContextMenu }, AName);
}

void TVelContactsFrame::ContactItemContextMenuPopup()
{
    TContact contact;
    const bool selected = TryGetSelectedContact(contact);
    const bool writable = selected && !contact.IsReadOnly;
    // The two phone numbers are joined before trimming, so one of them is enough to enable the
    // call, and it stays disabled when both are blank. Without a selection each rule comes out
    // false.
    const struct {
        const char* Name;
        bool Enabled;
    } rules[] = { { "ContactCopyItem", selected }, { "ContactQuickPrintItem", selected }, { "ContactForwardItem", selected },
        { "ContactCreateItem", selected },
        { "ContactCallItem", selected && !Core::Trim(contact.PhoneBusiness + contact.PhoneMobile).empty() },
        { "ContactCategorizeItem", writable }, { "ContactFollowUpItem", writable }, { "ContactMoveItem", false },
        { "ContactDeleteItem", writable } };
    // Each name must exist in the menus, as the action found is used directly.
    // DisableUntakenContextCommands follows the loop, so these rules do not overwrite what it
    // disables.
    for (const auto& rule : rules)
        MenuItem(rule.Name)->setEnabled(rule.Enabled);
    DisableUntakenContextCommands(FContactItemContextMenu);
}

void TVelContactsFrame::ContactFolderContextMenuPopup() { PreparePimFolderContextMenu(FContactFolderContextMenu); }

void TVelContactsFrame::ApplyPalette(uint32_t AContentColor, uint32_t ANavigationColor, uint32_t ASecondaryColor,
    uint32_t ATextColor, uint32_t AMutedTextColor, uint32_t ALineColor, uint32_t AAccentColor, uint32_t ANavigationTextColor,
    uint32_t ANavigationMutedTextColor, uint32_t ANavigationLineColor)
{
    (void)ALineColor;
    (void)ANavigationMutedTextColor;
    auto hex = [](uint32_t AColor) { return QColor::fromRgba(AColor).name(QColor::HexArgb); };
    // Changes only the WindowText entry of the widget's palette. Null is accepted because the
    // sidebar labels further down come from findChild, which gives null for a name it does not
    // find.
    auto color = [](QWidget* AWidget, uint32_t AColor) {
        if (AWidget == nullptr)
            return;
        QPalette palette = AWidget->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgba(AColor));
        AWidget->setPalette(palette);
    };
    // The id selectors keep each fill to the pane itself; a background rule without a selector
    // would also apply to the child widgets.
    FContactListPane->setStyleSheet(QStringLiteral("#ContactListPane{background:%1}").arg(hex(AContentColor)));
    FContactDetailsPane->setStyleSheet(QStringLiteral("#ContactDetailsPane{background:%1}").arg(hex(ASecondaryColor)));
    if (QWidget* sidebar = findChild<QWidget*>(QStringLiteral("ContactSidebar")))
        sidebar->setStyleSheet(QStringLiteral("#ContactSidebar{background:%1;border-right:1px solid %2}")
                                   .arg(hex(ANavigationColor), hex(ANavigationLineColor)));
    for (QLabel* label : { FContactNameLabel, FPhoneLabel, FAddressLabel, FNotesLabel })
        color(label, ATextColor);
    for (QLabel* label : { FJobLabel, FEmptyLabel })
        color(label, AMutedTextColor);
    // The address in the accent colour where that reads on the details pane (the dark
    // accent is a fill colour, too dark for text there), else in the text colour.
    color(FEmailLabel, ContrastRatio(AAccentColor, ASecondaryColor) >= 4.5 ? AAccentColor : ATextColor);
    FSidebar->SetNavigationTextColor(ANavigationTextColor);
    for (const char* name : { "SidebarTitle", "SidebarSectionLabel", "SharedMailboxLabel" })
        color(FSidebar->findChild<QLabel*>(QString::fromLatin1(name)), ANavigationTextColor);
}

}
