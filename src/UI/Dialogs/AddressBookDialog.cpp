/*
 * Lets the user pick contacts for the To, Cc and Bcc lines from the local repository and, if one
 * is bound, a server directory. The presenter holds the contact list, the search state, the three
 * recipient texts and the status; the dialog copies its edits into the presenter before an action
 * and redraws the grid and status afterwards. Directory hits belong to the search text they were
 * fetched for and vanish from the list once the text changes. Bind comes first, then BeginSelect,
 * which loads the contacts; the chosen recipients are finally read from the edits, not from the
 * presenter.
 */
#include "UI/Dialogs/AddressBookDialog.h"

#include "Application/Contracts.h"
#include "Application/Directory/DirectoryService.h"
#include "Core/Utf8.h"
#include "UI/Compose/ComposeRecipients.h"
#include "UI/Dialogs/WindowSizing.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Velmora::UI {

namespace {

// Forwards the presenter's directory interface to the directory service. It holds a plain pointer
// and does not own the service, which must outlive this object.
class TDirectoryServiceAddressBook final : public IAddressBookDirectory {
public:
    explicit TDirectoryServiceAddressBook(Application::TDirectoryService* AService)
        : FService(AService)
    {
    }
    std::vector<Domain::TContact> Search(const std::string& ASearchText) override { return FService->Search(ASearchText); }
    std::vector<Domain::TContact> BrowseOfflineDirectory() override { return FService->BrowseOfflineDirectory(); }
    Domain::TDirectoryRefreshResult RefreshOfflineDirectory() override { return FService->RefreshOfflineDirectory(); }
    bool LastSearchUsedOfflineCache() const override { return FService->LastSearchUsedOfflineCache(); }
    int32_t LastSearchOnlineCount() const override { return FService->LastSearchOnlineCount(); }
    int32_t LastSearchErrorCount() const override { return FService->LastSearchErrorCount(); }

private:
    Application::TDirectoryService* FService;
};

// The key under which two entries count as the same address: " Anna " and "ANNA" both become
// "anna". Local and directory entries must both go through it, or duplicates would slip into the
// list.
std::string AddressBookKeyOf(const std::string& AAddress)
{
    return Core::AsciiLowerCase(Core::TrimCopy(AAddress));
}

// German is both the fallback caption and the text by which the translation is looked up; Width is
// in pixels.
struct TAddressBookColumn {
    const char* Name;
    const char* German;
    int Width;
};

// The order is tied to the texts array in FillGrid: a column added or moved here has to be added
// or moved there as well.
constexpr TAddressBookColumn AddressBookColumns[] = {
    { "NameColumn", "Name", 200 },
    { "EmailColumn", "E-Mail-Adresse", 240 },
    { "CompanyColumn", "Firma", 150 },
    { "DepartmentColumn", "Abteilung", 140 },
    { "JobTitleColumn", "Position", 160 },
    { "OfficeColumn", "Buero", 120 },
    { "ManagerColumn", "Vorgesetzter", 180 },
};

// The dialog's texts that have a key of their own.
QString AddressBookText(const char* AGerman)
{
    // As a string_view the comparison below looks at the characters; two plain char pointers would
    // be compared by address.
    const std::string_view german = AGerman;
    if (german == "Namen auswählen: Kontakte")
        return LocalizedQText("addressBook.header", AGerman);
    if (german == "[Kontaktgruppe]")
        return LocalizedQText("addressBook.group", AGerman);
    return QString::fromStdString(LocalizedDesignText(AGerman));
}

}

// Null in, null out: the presenter takes a null directory to mean that there is none and then
// skips directory searches and refreshes.
std::shared_ptr<IAddressBookDirectory> AddressBookDirectoryOf(Application::TDirectoryService* AService)
{
    if (AService == nullptr)
        return nullptr;
    return std::make_shared<TDirectoryServiceAddressBook>(AService);
}

// Only stores the two sources; nothing is loaded until BeginSelect or a search.
void TAddressBookPresenter::Bind(std::shared_ptr<Application::IContactRepository> ARepository, std::shared_ptr<IAddressBookDirectory> ADirectory)
{
    FRepository = std::move(ARepository);
    FDirectory = std::move(ADirectory);
}

// Releases the sources and drops both contact lists. The recipient fields, search text and status
// stay as they are.
void TAddressBookPresenter::Unbind()
{
    FRepository.reset();
    FDirectory.reset();
    FContacts.clear();
    FDirectoryContacts.clear();
}

// Starts a new selection. The search state is cleared before RefreshContacts, so the list is built
// for an empty search and without directory hits of the previous selection.
void TAddressBookPresenter::BeginSelect(const std::string& ATo, const std::string& ACc, const std::string& ABcc)
{
    FSearchText.clear();
    FDirectorySearchText.clear();
    FDirectoryContacts.clear();
    FStatusKey.clear();
    FStatusPlain.clear();
    FFields[abfTo] = ATo;
    FFields[abfCc] = ACc;
    FFields[abfBcc] = ABcc;
    RefreshContacts();
}

// Rebuilds the list: local contacts first, then the directory hits whose address is not listed
// yet. Without a repository the present list is left untouched.
void TAddressBookPresenter::RefreshContacts()
{
    if (FRepository == nullptr)
        return;
    FContacts = FRepository->GetContacts(FSearchText);
    // Directory hits are merged only while they match the current search. Both texts are empty
    // after browsing the whole offline directory, which counts as a match too.
    if (!Core::AsciiEqualsIgnoreCase(FDirectorySearchText, Core::TrimCopy(FSearchText)))
        return;
    std::vector<std::string> listed;
    listed.reserve(FContacts.size() + FDirectoryContacts.size());
    for (const Domain::TContact& contact : FContacts)
        listed.push_back(AddressBookKeyOf(contact.Email1));
    // binary_search needs sorted keys, and inserting at upper_bound below keeps them sorted while
    // entries are added.
    std::sort(listed.begin(), listed.end());
    for (const Domain::TContact& entry : FDirectoryContacts) {
        const std::string key = AddressBookKeyOf(entry.Email1);
        // The local contact wins over a directory entry with the same address, and of two equal
        // directory entries the first stays. An empty address is a key like the others, so at most
        // one directory entry without an address gets in.
        if (std::binary_search(listed.begin(), listed.end(), key))
            continue;
        FContacts.push_back(entry);
        listed.insert(std::upper_bound(listed.begin(), listed.end(), key), key);
    }
}

void TAddressBookPresenter::SetSearchText(const std::string& AText)
{
    FSearchText = AText;
    // Case and outer blanks do not count as a change: after a directory search for "Meier", typing
    // "meier " keeps the hits, while "Meie" drops them together with their status message.
    if (!Core::AsciiEqualsIgnoreCase(Core::TrimCopy(AText), FDirectorySearchText)) {
        FDirectoryContacts.clear();
        FDirectorySearchText.clear();
        FStatusKey.clear();
        FStatusPlain.clear();
    }
    RefreshContacts();
}

// Fetches directory hits for the current text, merges them and chooses a status message. Does
// nothing without a directory or with a blank search text.
void TAddressBookPresenter::SearchDirectory()
{
    const std::string text = Core::TrimCopy(FSearchText);
    if (FDirectory == nullptr || text.empty())
        return;
    // Must be set before RefreshContacts, which would otherwise take the hits for those of another
    // search and leave them out.
    FDirectorySearchText = text;
    FDirectoryContacts = FDirectory->Search(text);
    RefreshContacts();
    FStatusPlain.clear();
    // The first matching case decides. Three online hits give the online message with 3, even if
    // some accounts failed. With no online hits, a used cache reports its own count, possibly 0.
    // Only when neither applies does the error count separate "nothing found" from "not
    // reachable".
    if (FDirectory->LastSearchOnlineCount() >= 1) {
        FStatusKey = "addressBook.directory.onlineResult";
        FStatusGerman = "%d Online-Treffer; der verschlüsselte Offlinecache wurde aktualisiert.";
        FStatusNumbers = { FDirectory->LastSearchOnlineCount() };
    } else if (FDirectory->LastSearchUsedOfflineCache()) {
        FStatusKey = "addressBook.directory.cacheResult";
        FStatusGerman = "%d Treffer aus dem verschlüsselten Offlinecache.";
        // Counts the hits before duplicates are removed, so the number can exceed the rows added
        // to the grid.
        FStatusNumbers = { static_cast<int64_t>(FDirectoryContacts.size()) };
    } else if (FDirectory->LastSearchErrorCount() < 1) {
        FStatusKey = "addressBook.directory.noResult";
        FStatusGerman = "Keine Verzeichnistreffer.";
        FStatusNumbers.clear();
    } else {
        FStatusKey = "addressBook.directory.unavailable";
        FStatusGerman = "Das Serververzeichnis ist momentan nicht erreichbar.";
        FStatusNumbers.clear();
    }
}

// Updates the offline directory and then reloads the entries for the current search: everything
// when the text is blank, otherwise the hits for it. The list is rebuilt even if the update
// brought no entries.
void TAddressBookPresenter::RefreshOfflineDirectory()
{
    if (FDirectory == nullptr)
        return;
    const Domain::TDirectoryRefreshResult result = FDirectory->RefreshOfflineDirectory();
    FDirectorySearchText = Core::TrimCopy(FSearchText);
    FDirectoryContacts = FDirectorySearchText.empty() ? FDirectory->BrowseOfflineDirectory() : FDirectory->Search(FDirectorySearchText);
    RefreshContacts();
    FStatusKey.clear();
    FStatusPlain.clear();
    // With no entries the first error text is shown as it came, untranslated; if there is none,
    // the general "not reachable" message stands in.
    if (result.EntryCount < 1) {
        if (!Core::TrimCopy(result.FirstError).empty()) {
            FStatusPlain = Core::TrimCopy(result.FirstError);
        } else {
            FStatusKey = "addressBook.directory.unavailable";
            FStatusGerman = "Das Serververzeichnis ist momentan nicht erreichbar.";
            FStatusNumbers.clear();
        }
        return;
    }
    FStatusKey = "addressBook.directory.refreshed";
    FStatusGerman = "%d Konten und %d Verzeichniseinträge wurden aktualisiert.";
    // The order must follow the placeholders: 2 accounts and 340 entries read "2 Konten und 340
    // Verzeichniseinträge wurden aktualisiert."
    FStatusNumbers = { result.AccountCount, result.EntryCount };
}

// Builds the recipient text for a list row, or an empty string if the row has no usable address. A
// distribution list is expanded into its members.
std::string TAddressBookPresenter::RecipientTextOf(int ARow)
{
    // Covers -1, which the grid reports when no row is current, and row 0 of an empty list,
    // because the grid keeps one blank row.
    if (ARow < 0 || static_cast<size_t>(ARow) >= FContacts.size() || FRepository == nullptr)
        return {};
    const Domain::TContact& contact = FContacts[static_cast<size_t>(ARow)];
    const std::string address = Core::TrimCopy(contact.Email1);
    if (contact.Kind == Domain::ckDistributionList) {
        std::string text;
        for (const Domain::TContact& member : FRepository->GetDistributionMembers(contact.Id)) {
            // Members without an address are skipped before the separator is added: of Anna, Ben
            // and Carl, with Ben lacking one, Anna and Carl remain, joined by a single "; ".
            if (Core::TrimCopy(member.Email1).empty())
                continue;
            if (!text.empty())
                text += "; ";
            text += FormatRecipientAddress(member.DisplayName, member.Email1);
        }
        // A group that yields no member address falls back to its own address, if it has one.
        if (text.empty() && !address.empty())
            text = FormatRecipientAddress(contact.DisplayName, address);
        return text;
    }
    return address.empty() ? std::string() : FormatRecipientAddress(contact.DisplayName, address);
}

// Appends to the field and does not look for duplicates, so adding the same contact twice lists it
// twice. "Anna" plus "Ben" becomes "Anna; Ben".
void TAddressBookPresenter::AddToField(int ARow, TAddressBookField AField)
{
    const std::string text = RecipientTextOf(ARow);
    if (text.empty())
        return;
    const std::string current = Core::TrimCopy(FFields[AField]);
    FFields[AField] = current.empty() ? text : current + "; " + text;
}

std::string TAddressBookPresenter::Field(TAddressBookField AField) const { return Core::TrimCopy(FFields[AField]); }

// Builds the text on each call from key and numbers, so the status can be rendered again after a
// language change. A plain text takes precedence over a key.
std::string TAddressBookPresenter::StatusText() const
{
    if (!FStatusPlain.empty())
        return FStatusPlain;
    if (FStatusKey.empty())
        return {};
    Core::TFormatArguments arguments;
    for (int64_t each : FStatusNumbers)
        arguments.emplace_back(each);
    // Each place that sets FStatusKey also sets or clears FStatusNumbers, so counts of an older
    // message cannot end up in this one.
    return arguments.empty() ? LocalizedText(FStatusKey, FStatusGerman) : LocalizedFormat(FStatusKey, FStatusGerman, arguments);
}

TVelAddressBookDialog::TVelAddressBookDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelAddressBookDialog"));
    SetDesignClassName(this, "TVelAddressBookDialog");
    setModal(true);
    resize(900, 620);
    setMinimumSize(700, 480);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    FHeaderLabel = new QLabel(this);
    FHeaderLabel->setObjectName(QStringLiteral("HeaderLabel"));
    QFont headerFont = FHeaderLabel->font();
    headerFont.setPixelSize(18);
    headerFont.setBold(true);
    FHeaderLabel->setFont(headerFont);
    FHeaderLabel->setForegroundRole(QPalette::Link);
    root->addWidget(FHeaderLabel);
    auto* searchRow = new QHBoxLayout();
    FSearchEdit = new QLineEdit(this);
    FSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    FSearchEdit->setClearButtonEnabled(true);
    searchRow->addWidget(FSearchEdit, 1);
    FDirectorySearchButton = new QPushButton(this);
    FDirectorySearchButton->setObjectName(QStringLiteral("DirectorySearchButton"));
    FDirectorySearchButton->setAutoDefault(false);
    searchRow->addWidget(FDirectorySearchButton);
    FRefreshDirectoryButton = new QPushButton(this);
    FRefreshDirectoryButton->setObjectName(QStringLiteral("RefreshDirectoryButton"));
    FRefreshDirectoryButton->setAutoDefault(false);
    searchRow->addWidget(FRefreshDirectoryButton);
    root->addLayout(searchRow);
    FDirectoryStatusLabel = new QLabel(this);
    FDirectoryStatusLabel->setObjectName(QStringLiteral("DirectoryStatusLabel"));
    FDirectoryStatusLabel->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(FDirectoryStatusLabel);
    FContactGrid = new QTableWidget(1, static_cast<int>(std::size(AddressBookColumns)), this);
    FContactGrid->setObjectName(QStringLiteral("ContactGrid"));
    FContactGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FContactGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FContactGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FContactGrid->setShowGrid(true);
    // Tab leaves the grid instead of walking through its cells, which the tab order set below
    // relies on.
    FContactGrid->setTabKeyNavigation(false);
    FContactGrid->verticalHeader()->setVisible(false);
    FContactGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The column widths add up to 1190 pixels, more than the initial window width of 900, so the
    // grid scrolls sideways instead of squeezing columns.
    FContactGrid->horizontalHeader()->setStretchLastSection(false);
    for (int i = 0; i < static_cast<int>(std::size(AddressBookColumns)); ++i)
        FContactGrid->setColumnWidth(i, AddressBookColumns[i].Width);
    root->addWidget(FContactGrid, 1);
    auto* fields = new QGridLayout();
    const char* buttonNames[] = { "ToButton", "CcButton", "BccButton" };
    const char* editNames[] = { "ToEdit", "CcEdit", "BccEdit" };
    for (int i = 0; i < 3; ++i) {
        FFieldButtons[i] = new QPushButton(this);
        FFieldButtons[i]->setObjectName(QString::fromLatin1(buttonNames[i]));
        FFieldButtons[i]->setAutoDefault(false);
        FFieldButtons[i]->setMinimumWidth(90);
        FFieldEdits[i] = new QLineEdit(this);
        FFieldEdits[i]->setObjectName(QString::fromLatin1(editNames[i]));
        fields->addWidget(FFieldButtons[i], i, 0);
        fields->addWidget(FFieldEdits[i], i, 1);
        // The loop index doubles as the enum value, so abfTo, abfCc and abfBcc must stay 0, 1 and
        // 2 in the order of the name arrays above.
        const auto field = static_cast<TAddressBookField>(i);
        connect(FFieldButtons[i], &QPushButton::clicked, this, [this, field] { AddSelectedTo(field); });
    }
    root->addLayout(fields);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    FOkButton = new QPushButton(this);
    FOkButton->setObjectName(QStringLiteral("OkButton"));
    // With auto-default switched off on the other buttons, OK stays the default and Enter in a
    // line edit presses it.
    FOkButton->setDefault(true);
    FCancelButton = new QPushButton(this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    FCancelButton->setAutoDefault(false);
    buttons->addWidget(FOkButton);
    buttons->addWidget(FCancelButton);
    root->addLayout(buttons);

    // Each call continues from the widget the previous one placed, so the calls must stay in this
    // order.
    setTabOrder(FSearchEdit, FDirectorySearchButton);
    setTabOrder(FDirectorySearchButton, FRefreshDirectoryButton);
    setTabOrder(FRefreshDirectoryButton, FContactGrid);
    setTabOrder(FContactGrid, FFieldButtons[abfTo]);
    setTabOrder(FFieldButtons[abfTo], FFieldEdits[abfTo]);
    setTabOrder(FFieldEdits[abfTo], FFieldButtons[abfCc]);
    setTabOrder(FFieldButtons[abfCc], FFieldEdits[abfCc]);
    setTabOrder(FFieldEdits[abfCc], FFieldButtons[abfBcc]);
    setTabOrder(FFieldButtons[abfBcc], FFieldEdits[abfBcc]);
    setTabOrder(FFieldEdits[abfBcc], FOkButton);
    setTabOrder(FOkButton, FCancelButton);

    connect(FSearchEdit, &QLineEdit::textChanged, this, [this](const QString& AText) {
        // textChanged also fires when the program clears the edit; BeginSelect sets the flag to
        // keep that from starting a search.
        if (FUpdating)
            return;
        FieldsToPresenter();
        FPresenter.SetSearchText(AText.toStdString());
        FillGrid();
        ShowStatus();
    });
    connect(FDirectorySearchButton, &QPushButton::clicked, this, &TVelAddressBookDialog::DirectorySearchButtonClick);
    connect(FRefreshDirectoryButton, &QPushButton::clicked, this, &TVelAddressBookDialog::RefreshDirectoryButtonClick);
    connect(FContactGrid, &QTableWidget::cellDoubleClicked, this, [this] { AddSelectedTo(abfTo); });
    connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it sets the captions and fills the grid and status, which needs the
    // widgets created above.
    RefreshLocalization();
}

TVelAddressBookDialog::~TVelAddressBookDialog() = default;

void TVelAddressBookDialog::Bind(std::shared_ptr<Application::IContactRepository> ARepository, std::shared_ptr<IAddressBookDirectory> ADirectory)
{
    FPresenter.Bind(std::move(ARepository), std::move(ADirectory));
}

void TVelAddressBookDialog::Unbind()
{
    FPresenter.Unbind();
    // Without this the grid would go on showing contacts the presenter has already dropped.
    FillGrid();
}

// Prepares the dialog for a new selection: clears the search silently, loads contacts and fields,
// selects the first contact and resets the dialog result.
void TVelAddressBookDialog::BeginSelect(const std::string& ATo, const std::string& ACc, const std::string& ABcc)
{
    FUpdating = true;
    FSearchEdit->clear();
    FUpdating = false;
    FPresenter.BeginSelect(ATo, ACc, ABcc);
    FieldsFromPresenter();
    FillGrid();
    ShowStatus();
    if (!FPresenter.Contacts().empty() && FContactGrid->currentRow() != 0) {
        FContactGrid->setCurrentCell(0, 0);
        FContactGrid->scrollToTop();
    }
    setResult(0);
}

// The results come from the edits, since text typed by hand reaches the presenter only with the
// next search, refresh or add.
std::string TVelAddressBookDialog::ToAddresses() const { return Core::TrimCopy(FFieldEdits[abfTo]->text().toStdString()); }
std::string TVelAddressBookDialog::CcAddresses() const { return Core::TrimCopy(FFieldEdits[abfCc]->text().toStdString()); }
std::string TVelAddressBookDialog::BccAddresses() const { return Core::TrimCopy(FFieldEdits[abfBcc]->text().toStdString()); }

// Has to run before the presenter appends to a field; otherwise the write-back would overwrite
// what the user typed in the meantime.
void TVelAddressBookDialog::FieldsToPresenter()
{
    for (int i = 0; i < 3; ++i)
        FPresenter.SetField(static_cast<TAddressBookField>(i), FFieldEdits[i]->text().toStdString());
}

void TVelAddressBookDialog::FieldsFromPresenter()
{
    for (int i = 0; i < 3; ++i)
        FFieldEdits[i]->setText(QString::fromStdString(FPresenter.Field(static_cast<TAddressBookField>(i))));
}

// Redraws the grid from the presenter's list. The current row is kept by number, not by contact,
// so after a new search row 3 may hold somebody else.
void TVelAddressBookDialog::FillGrid()
{
    const std::vector<Domain::TContact>& contacts = FPresenter.Contacts();
    const int current = FContactGrid->currentRow();
    FContactGrid->setUpdatesEnabled(false);
    FContactGrid->clearContents();
    // At least one row remains: 0 contacts give one blank row, 12 contacts give 12 rows.
    FContactGrid->setRowCount(std::max<int>(1, static_cast<int>(contacts.size())));
    const QString groupText = AddressBookText("[Kontaktgruppe]");
    for (int row = 0; row < static_cast<int>(contacts.size()); ++row) {
        const Domain::TContact& contact = contacts[static_cast<size_t>(row)];
        const std::string* texts[] = { &contact.DisplayName, &contact.Email1, &contact.Company, &contact.Department,
            &contact.JobTitle, &contact.OfficeLocation, &contact.ManagerName };
        for (int column = 0; column < static_cast<int>(std::size(texts)); ++column) {
            // In the address column a distribution list shows the group marker instead of an
            // address. The grid takes ownership of each item and deletes it in clearContents().
            const QString text = column == 1 && contact.Kind == Domain::ckDistributionList ? groupText : QString::fromStdString(*texts[column]);
            FContactGrid->setItem(row, column, new QTableWidgetItem(text));
        }
    }
    if (current >= 0 && current < static_cast<int>(contacts.size()))
        FContactGrid->setCurrentCell(current, 0);
    FContactGrid->setUpdatesEnabled(true);
}

void TVelAddressBookDialog::DirectorySearchButtonClick()
{
    if (!FPresenter.HasDirectory() || Core::TrimCopy(FSearchEdit->text().toStdString()).empty())
        return;
    FieldsToPresenter();
    FDirectorySearchButton->setEnabled(false);
    try {
        FPresenter.SearchDirectory();
    } catch (...) {
        FDirectorySearchButton->setEnabled(true);
        throw;
    }
    FDirectorySearchButton->setEnabled(true);
    FillGrid();
    ShowStatus();
}

void TVelAddressBookDialog::RefreshDirectoryButtonClick()
{
    if (!FPresenter.HasDirectory())
        return;
    FieldsToPresenter();
    // Both buttons are locked before events are processed below, and user input is held back
    // there, so no second directory call can start in between.
    FDirectorySearchButton->setEnabled(false);
    FRefreshDirectoryButton->setEnabled(false);
    FDirectoryStatusLabel->setText(LocalizedQText("addressBook.directory.refreshing", "Das Offlineadressbuch wird aktualisiert ..."));
    // The status shows before the blocking call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        FPresenter.RefreshOfflineDirectory();
    } catch (...) {
        FDirectorySearchButton->setEnabled(true);
        FRefreshDirectoryButton->setEnabled(true);
        throw;
    }
    FDirectorySearchButton->setEnabled(true);
    FRefreshDirectoryButton->setEnabled(true);
    FillGrid();
    ShowStatus();
}

// Takes over the typed text, lets the presenter append the selected contact, and writes back just
// this one field. With no usable row the field only loses its outer blanks.
void TVelAddressBookDialog::AddSelectedTo(TAddressBookField AField)
{
    FieldsToPresenter();
    FPresenter.AddToField(FContactGrid->currentRow(), AField);
    FFieldEdits[AField]->setText(QString::fromStdString(FPresenter.Field(AField)));
}

void TVelAddressBookDialog::ShowStatus() { FDirectoryStatusLabel->setText(QString::fromStdString(FPresenter.StatusText())); }

// Sets the captions again and can be called repeatedly. The grid and status are redrawn as well,
// because the group marker and the status message are translated too.
void TVelAddressBookDialog::RefreshLocalization()
{
    setWindowTitle(AddressBookText("Adressbuch"));
    FHeaderLabel->setText(AddressBookText("Namen auswählen: Kontakte"));
    FSearchEdit->setPlaceholderText(AddressBookText("Kontakte durchsuchen"));
    FDirectorySearchButton->setText(AddressBookText("Verzeichnis suchen"));
    FRefreshDirectoryButton->setText(AddressBookText("Offlineadressbuch aktualisieren"));
    const char* fieldTexts[] = { "An ->", "Cc ->", "Bcc ->" };
    for (int i = 0; i < 3; ++i)
        FFieldButtons[i]->setText(AddressBookText(fieldTexts[i]));
    QStringList headers;
    for (const TAddressBookColumn& column : AddressBookColumns)
        headers << AddressBookText(column.German);
    FContactGrid->setHorizontalHeaderLabels(headers);
    FOkButton->setText(AddressBookText("OK"));
    FCancelButton->setText(AddressBookText("Abbrechen"));
    FillGrid();
    ShowStatus();
}

void TVelAddressBookDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    // Puts the cursor in the search field, so typing filters the contacts right away.
    FSearchEdit->setFocus(Qt::OtherFocusReason);
}

}
