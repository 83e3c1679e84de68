/*
 * Edits the delegates of one mailbox: who they are, their level for five folders, two options per
 * person and one meeting delivery setting shared by the mailbox. FDelegates is the working list,
 * filled from the repository by BeginEdit or from the server by a refresh; ShowDelegate puts a
 * record into the editor and StoreDelegate writes the editor back. FSelectedIndex names the record
 * the editor stands for, FDirty notes unsent changes, and FLoading marks fills done by code so
 * that the change handlers ignore them. Server work needs a context and a valid account id; it
 * starts in StartDelegateTask and returns through FinishDelegateTask, which drops an answer whose
 * token is no longer current.
 */
#include "UI/Dialogs/Delegate/DelegateDialog.h"
#include "UI/Views/Theme.h"

#include "Application/Contracts.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Application/OutlookContracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "UI/Compose/ComposeRecipients.h"
#include "UI/Dialogs/Folder/FolderDialogRules.h"
#include "UI/Dialogs/PermissionPick.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Dialogs/WindowSizing.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Velmora::UI {

namespace {

struct TDelegateDelivery {
    const char* Key;
    const char* German;
};

// The row order is a contract: a row's position is the combo index, and ShowDelegate and
// StoreDelegate cast between that index and TDelegateMeetingDelivery. Reordering the rows would
// show and store a different delivery than the text says.
constexpr TDelegateDelivery DelegateDeliveries[] = {
    { "outlook.delegate.deliveryOnly", "Nur an Stellvertretungen" },
    { "outlook.delegate.deliveryBoth", "An Stellvertretungen und mich" },
    { "outlook.delegate.deliveryInfo", "An Stellvertretungen, Information an mich" },
};

// The five folders: the level combo's and its label's names and the label's German text.
struct TDelegateFolder {
    const char* Combo;
    const char* Label;
    const char* German;
};

// The order must match the cases of DelegateLevel: row 2 builds the combo for the inbox, and
// DelegateLevel(delegate, 2) returns InboxLevel. Changing one without the other would write a
// level to the wrong folder.
constexpr TDelegateFolder DelegateFolders[] = {
    { "CalendarCombo", "CalendarLabel", "Kalender" },
    { "TasksCombo", "TasksLabel", "Aufgaben" },
    { "InboxCombo", "InboxLabel", "Posteingang" },
    { "ContactsCombo", "ContactsLabel", "Kontakte" },
    { "NotesCombo", "NotesLabel", "Notizen" },
};

// The parent owns the label, so callers need not delete it. The text is read as UTF-8 because the
// German strings hold umlauts, while the object names are plain ASCII.
QLabel* DelegateLabel(QWidget* AParent, const char* AName, const char* AGerman)
{
    auto* label = new QLabel(QString::fromUtf8(AGerman), AParent);
    label->setObjectName(QString::fromLatin1(AName));
    return label;
}

QPushButton* DelegateButton(QWidget* AParent, const char* AName, const char* AGerman)
{
    auto* button = new QPushButton(QString::fromUtf8(AGerman), AParent);
    button->setObjectName(QString::fromLatin1(AName));
    // Inside a QDialog a push button is auto-default, so the focused one would take the Enter key.
    // Switching that off leaves Enter to the button that is explicitly set as default.
    button->setAutoDefault(false);
    return button;
}

// Gives the level by folder index as a reference, so the same lookup serves reading in
// ShowDelegate and writing in StoreDelegate. Index 4, and any other value outside 0 to 3, ends at
// the notes level.
Domain::TOutlookPermissionLevel& DelegateLevel(Domain::TOutlookDelegate& ADelegate, int AIndex)
{
    switch (AIndex) {
    case 0: return ADelegate.CalendarLevel;
    case 1: return ADelegate.TasksLevel;
    case 2: return ADelegate.InboxLevel;
    case 3: return ADelegate.ContactsLevel;
    default: return ADelegate.NotesLevel;
    }
}

}

// Builds the row text from the trimmed name and address and leaves out an empty part with its
// brackets: the name "Kim" with address "x" gives "Kim <x>", without a name just "x". With both
// empty the row is blank.
std::string DelegateListText(const Domain::TOutlookDelegate& ADelegate)
{
    const std::string name = Core::TrimCopy(ADelegate.UserDisplayName);
    const std::string address = Core::TrimCopy(ADelegate.UserAddress);
    if (name.empty())
        return address;
    if (address.empty())
        return name;
    return name + " <" + address + ">";
}

// Builds the widgets, fills the combos, connects the handlers and ends with an empty, disabled
// editor. No mailbox is loaded here; BeginEdit or ShowCachedDelegates does that.
TVelDelegateDialog::TVelDelegateDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelDelegateDialog"));
    SetDesignClassName(this, "TVelDelegateDialog");
    setWindowTitle(QStringLiteral("Stellvertretungen"));
    setModal(true);
    resize(760, 520);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    QLabel* title = DelegateLabel(this, "HeaderTitle", "Stellvertretungen");
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    root->addWidget(title);
    FHeaderSubtitle = DelegateLabel(this, "HeaderSubtitle", "");
    FHeaderSubtitle->setForegroundRole(QPalette::PlaceholderText);
    root->addWidget(FHeaderSubtitle);

    auto* body = new QHBoxLayout();
    auto* listPane = new QVBoxLayout();
    FDelegateList = new QListWidget(this);
    FDelegateList->setObjectName(QStringLiteral("DelegateList"));
    FDelegateList->setMinimumWidth(260);
    listPane->addWidget(FDelegateList, 1);
    auto* listButtons = new QHBoxLayout();
    FAddButton = DelegateButton(this, "AddButton", "Hinzufügen...");
    FRemoveButton = DelegateButton(this, "RemoveButton", "Entfernen");
    FRefreshButton = DelegateButton(this, "RefreshButton", "Aktualisieren");
    for (QPushButton* button : { FAddButton, FRemoveButton, FRefreshButton })
        listButtons->addWidget(button);
    listPane->addLayout(listButtons);
    body->addLayout(listPane);

    auto* editor = new QVBoxLayout();
    FSelectedDelegateLabel = DelegateLabel(this, "SelectedDelegateLabel", "Stellvertretung auswählen");
    QFont selectedFont = FSelectedDelegateLabel->font();
    selectedFont.setBold(true);
    FSelectedDelegateLabel->setFont(selectedFont);
    editor->addWidget(FSelectedDelegateLabel);
    auto* levels = new QGridLayout();
    // The loop index ties three things together: the slot in FLevelCombos, the row in
    // DelegateFolders and the grid row. FLevelCombos must therefore not have more entries than the
    // table.
    for (size_t i = 0; i < FLevelCombos.size(); ++i) {
        FLevelCombos[i] = new QComboBox(this);
        FLevelCombos[i]->setObjectName(QString::fromLatin1(DelegateFolders[i].Combo));
        QLabel* label = DelegateLabel(this, DelegateFolders[i].Label, DelegateFolders[i].German);
        label->setBuddy(FLevelCombos[i]);
        levels->addWidget(label, static_cast<int>(i), 0);
        levels->addWidget(FLevelCombos[i], static_cast<int>(i), 1);
    }
    levels->setColumnStretch(1, 1);
    editor->addLayout(levels);
    FPrivateItemsCheck = new QCheckBox(QStringLiteral("Private Elemente anzeigen"), this);
    FPrivateItemsCheck->setObjectName(QStringLiteral("PrivateItemsCheck"));
    FMeetingCopiesCheck = new QCheckBox(QStringLiteral("Kopien von Besprechungsanfragen erhalten"), this);
    FMeetingCopiesCheck->setObjectName(QStringLiteral("MeetingCopiesCheck"));
    editor->addWidget(FPrivateItemsCheck);
    editor->addWidget(FMeetingCopiesCheck);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    editor->addWidget(divider);
    QLabel* deliveryTitle = DelegateLabel(this, "DeliveryTitleLabel", "Besprechungsanfragen zustellen an");
    deliveryTitle->setFont(selectedFont);
    editor->addWidget(deliveryTitle);
    QLabel* deliveryInfo = DelegateLabel(this, "DeliveryInfoLabel", "Diese Einstellung gilt gemeinsam für alle Stellvertretungen dieses Postfachs.");
    deliveryInfo->setWordWrap(true);
    deliveryInfo->setForegroundRole(QPalette::PlaceholderText);
    editor->addWidget(deliveryInfo);
    FDeliveryCombo = new QComboBox(this);
    FDeliveryCombo->setObjectName(QStringLiteral("DeliveryCombo"));
    deliveryTitle->setBuddy(FDeliveryCombo);
    editor->addWidget(FDeliveryCombo);
    editor->addStretch(1);
    FStatusLabel = DelegateLabel(this, "StatusLabel", "");
    FStatusLabel->setWordWrap(true);
    editor->addWidget(FStatusLabel);
    body->addLayout(editor, 1);
    root->addLayout(body, 1);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    FSaveButton = DelegateButton(this, "SaveButton", "OK");
    FSaveButton->setDefault(true);
    FCancelButton = DelegateButton(this, "CancelButton", "Abbrechen");
    bottom->addWidget(FSaveButton);
    bottom->addWidget(FCancelButton);
    root->addLayout(bottom);

    // Runs before the connects below: the first item added to an empty combo moves its index from
    // -1 to 0, and that signal should not count as a user's edit.
    PrepareCombos();
    connect(FAddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    connect(FRemoveButton, &QPushButton::clicked, this, [this] { RemoveButtonClick(); });
    connect(FRefreshButton, &QPushButton::clicked, this, [this] { RefreshButtonClick(); });
    connect(FSaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(FDelegateList, &QListWidget::currentRowChanged, this, [this](int) { DelegateListChange(); });
    for (QComboBox* combo : FLevelCombos)
        connect(combo, &QComboBox::currentIndexChanged, this, [this](int) { PermissionChange(); });
    connect(FDeliveryCombo, &QComboBox::currentIndexChanged, this, [this](int) { PermissionChange(); });
    for (QCheckBox* check : { FPrivateItemsCheck, FMeetingCopiesCheck })
        connect(check, &QCheckBox::toggled, this, [this](bool) { PermissionChange(); });
    // No row is selected yet, so this clears the level combos and disables the per-person controls
    // until a list is loaded.
    ShowDelegate(-1);
}

TVelDelegateDialog::~TVelDelegateDialog() = default;

// Lets go of running tasks and of the context, after which Usable is false and refresh and save do
// nothing. FSelectedIndex keeps its value, but with the list empty the bounds checks in
// StoreDelegate, ShowDelegate and RemoveButtonClick treat it as no selection.
void TVelDelegateDialog::Unbind()
{
    FTasks.Forget();
    FContext = nullptr;
    FDelegates.clear();
}

void TVelDelegateDialog::showEvent(QShowEvent* AEvent)
{
    FitFormToDisplay(this);
    PrepareCombos();
    QDialog::showEvent(AEvent);
}

// Fills only combos that are still empty, so repeated calls from BeginEdit and showEvent keep
// items and selection. FLoading covers the fill because adding the first item changes the current
// index. It ends at false whatever it was before, so don't call this from inside another loading
// section.
void TVelDelegateDialog::PrepareCombos()
{
    FLoading = true;
    for (QComboBox* combo : FLevelCombos)
        if (combo->count() == 0)
            for (int level = Domain::oplNone; level <= Domain::oplCustom; ++level)
                combo->addItem(QString::fromStdString(PermissionLevelText(static_cast<Domain::TOutlookPermissionLevel>(level))));
    if (FDeliveryCombo->count() == 0)
        for (const TDelegateDelivery& delivery : DelegateDeliveries)
            FDeliveryCombo->addItem(LocalizedQText(delivery.Key, delivery.German));
    FLoading = false;
}

// The gate for repository and server work: a context must be bound and the account id must be well
// formed. FinishDelegateTask asks again, because Unbind may have run while the task was under way.
bool TVelDelegateDialog::Usable() const { return FContext != nullptr && Core::IsEntityId(FAccountId); }

// Switches the dialog to a mailbox and shows its stored delegates without contacting the server.
// The subtitle is the account's display name, or its e-mail address when the name is blank; an
// unknown account leaves it empty.
void TVelDelegateDialog::BeginEdit(const Core::TEntityId& AAccountId)
{
    PrepareCombos();
    FAccountId = AAccountId;
    std::string caption;
    if (FContext != nullptr)
        for (const Domain::TMailAccount& account : FContext->FAccountRepository->GetAccounts())
            if (account.Id == AAccountId) {
                caption = Core::TrimCopy(account.DisplayName);
                if (caption.empty())
                    caption = Core::TrimCopy(account.EmailAddress);
                break;
            }
    FHeaderSubtitle->setText(QString::fromStdString(caption));
    // A task still running for the mailbox shown before finishes unseen.
    FTasks.Forget();
    FDirty = false;
    // Reset together with the list, so that the old row number can't point at a record of the new
    // mailbox before LoadDelegateList picks a row.
    FSelectedIndex = -1;
    FDelegates.clear();
    if (Usable())
        FDelegates = FContext->FOutlookFeatureRepository->GetDelegates(AAccountId);
    LoadDelegateList({});
    if (!FDelegates.empty())
        SetStatus("outlook.delegate.cached", "Gespeicherte Stellvertretungen werden angezeigt.");
    else
        SetStatus("outlook.delegate.notLoaded", "Noch keine Stellvertretungen gespeichert. Mit „Aktualisieren“ vom Server laden.");
}

void TVelDelegateDialog::ShowCachedDelegates(const std::string& AAccountCaption, const std::vector<Domain::TOutlookDelegate>& ADelegates)
{
    PrepareCombos();
    FHeaderSubtitle->setText(QString::fromStdString(AAccountCaption));
    FDelegates = ADelegates;
    FDirty = false;
    LoadDelegateList({});
    SetStatus("outlook.delegate.cached", "Gespeicherte Stellvertretungen werden angezeigt.");
}

// Rebuilds the rows from FDelegates and selects the record with ASelectId. With three records and
// the id of the second, row 1 is selected; with an empty or unknown id it is row 0, and with no
// records -1. Editor values not yet stored are overwritten, so callers store them first if they
// matter.
void TVelDelegateDialog::LoadDelegateList(const Core::TEntityId& ASelectId)
{
    FLoading = true;
    try {
        // The list's signals are blocked as well, so currentRowChanged does not reach
        // DelegateListChange. FSelectedIndex and the editor are therefore set by hand after
        // setCurrentRow.
        const QSignalBlocker blocker(FDelegateList);
        FDelegateList->clear();
        int selected = FDelegates.empty() ? -1 : 0;
        for (size_t i = 0; i < FDelegates.size(); ++i) {
            FDelegateList->addItem(QString::fromStdString(DelegateListText(FDelegates[i])));
            if (!ASelectId.empty() && FDelegates[i].Id == ASelectId)
                selected = static_cast<int>(i);
        }
        FDelegateList->setCurrentRow(selected);
        FSelectedIndex = selected;
        ShowDelegate(selected);
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
}

// Fills the editor from a record, or clears and disables it when AIndex is out of range. The
// setters below emit change signals one by one; without FLoading, PermissionChange would store a
// half-filled editor into the record and mark the list as changed.
void TVelDelegateDialog::ShowDelegate(int AIndex)
{
    // The previous value is restored at the end because LoadDelegateList calls this while it is
    // loading itself; a plain false would end its guard too early.
    const bool wasLoading = FLoading;
    FLoading = true;
    if (AIndex < 0 || AIndex >= static_cast<int>(FDelegates.size())) {
        FSelectedDelegateLabel->setText(LocalizedQText("outlook.delegate.select", "Stellvertretung auswählen"));
        for (QComboBox* combo : FLevelCombos)
            combo->setCurrentIndex(-1);
        FPrivateItemsCheck->setChecked(false);
        FMeetingCopiesCheck->setChecked(false);
        FDeliveryCombo->setCurrentIndex(Domain::dmdDelegatesAndSendInformationToMe);
        SetEditorEnabled(false);
    } else {
        // Works on a copy, as DelegateLevel hands out a writable reference and showing a record
        // should leave the list untouched.
        Domain::TOutlookDelegate delegate = FDelegates[static_cast<size_t>(AIndex)];
        std::string name = Core::TrimCopy(delegate.UserDisplayName);
        if (name.empty())
            name = Core::TrimCopy(delegate.UserAddress);
        FSelectedDelegateLabel->setText(QString::fromStdString(name));
        for (int i = 0; i < 5; ++i)
            FLevelCombos[static_cast<size_t>(i)]->setCurrentIndex(static_cast<int>(DelegateLevel(delegate, i)));
        FPrivateItemsCheck->setChecked(delegate.CanViewPrivateItems);
        FMeetingCopiesCheck->setChecked(delegate.ReceivesMeetingCopies);
        FDeliveryCombo->setCurrentIndex(static_cast<int>(delegate.MeetingDelivery));
        SetEditorEnabled(true);
    }
    FLoading = wasLoading;
}

// Covers the controls that belong to one person, including the remove button. The delivery combo
// is left out, so it stays usable with no row selected.
void TVelDelegateDialog::SetEditorEnabled(bool AOn)
{
    for (QComboBox* combo : FLevelCombos)
        combo->setEnabled(AOn);
    FPrivateItemsCheck->setEnabled(AOn);
    FMeetingCopiesCheck->setEnabled(AOn);
    FRemoveButton->setEnabled(AOn);
}

// Writes the editor into the record at AIndex. It does not touch FDirty; PermissionChange, add and
// remove set that. The delivery goes to the whole list before the index is checked, so it is kept
// even when no row is selected.
void TVelDelegateDialog::StoreDelegate(int AIndex)
{
    if (FLoading)
        return;
    // The delivery belongs to the mailbox: every record carries the same value.
    if (FDeliveryCombo->currentIndex() >= 0) {
        // The clamp keeps the cast within the three delivery values: index 2 stays 2, and a larger
        // one would become 2. The unselected state, -1, was already ruled out above.
        const auto delivery = static_cast<Domain::TDelegateMeetingDelivery>(std::clamp(FDeliveryCombo->currentIndex(), 0, 2));
        for (Domain::TOutlookDelegate& delegate : FDelegates)
            delegate.MeetingDelivery = delivery;
    }
    if (AIndex < 0 || AIndex >= static_cast<int>(FDelegates.size()))
        return;
    Domain::TOutlookDelegate& delegate = FDelegates[static_cast<size_t>(AIndex)];
    for (int i = 0; i < 5; ++i) {
        const int level = FLevelCombos[static_cast<size_t>(i)]->currentIndex();
        // A combo without a selection has index -1, which is no level; it is stored as oplNone.
        DelegateLevel(delegate, i) = level < 0 ? Domain::oplNone : static_cast<Domain::TOutlookPermissionLevel>(level);
    }
    delegate.CanViewPrivateItems = FPrivateItemsCheck->isChecked();
    delegate.ReceivesMeetingCopies = FMeetingCopiesCheck->isChecked();
}

// Order matters: FSelectedIndex still names the row being left, so its edits are stored first.
// Going from row 0 to row 2 writes the editor to record 0, then moves the index and shows record
// 2.
void TVelDelegateDialog::DelegateListChange()
{
    if (FLoading)
        return;
    StoreDelegate(FSelectedIndex);
    FSelectedIndex = FDelegateList->currentRow();
    ShowDelegate(FSelectedIndex);
}

// Shared handler of the level combos, the delivery combo and both check boxes. Each user edit goes
// into the working list at once, so the record is current before any later selection or save.
void TVelDelegateDialog::PermissionChange()
{
    if (FLoading)
        return;
    StoreDelegate(FSelectedIndex);
    FDirty = true;
}

// Adds the picked person to the working list; nothing is sent until save. A cancelled pick, or one
// that yields no person, leaves the list as it is.
void TVelDelegateDialog::AddButtonClick()
{
    if (!Core::IsEntityId(FAccountId))
        return;
    std::string to;
    if (!PickPermissionAddresses(FPickAddresses, FContext, to))
        return;
    // Only the first recipient of the pick.
    const std::vector<std::string> entries = SplitRecipientEntries(to);
    if (entries.empty())
        return;
    const std::vector<TVelPickedPerson> people = PickedPermissionPeople(entries.front(), {});
    if (people.empty())
        return;
    const TVelPickedPerson& person = people.front();
    // LoadDelegateList refills the editor from FDelegates in both outcomes below, so the current
    // edits have to be in the list first.
    StoreDelegate(FSelectedIndex);
    // One address may appear once. The comparison trims the stored address and ignores ASCII case,
    // so picking someone already listed selects that row instead of adding a second, and FDirty
    // stays as it was.
    for (const Domain::TOutlookDelegate& existing : FDelegates)
        if (Core::AsciiEqualsIgnoreCase(Core::TrimCopy(existing.UserAddress), person.Address)) {
            LoadDelegateList(existing.Id);
            return;
        }
    Domain::TOutlookDelegate delegate;
    // The id is derived from the account and the lower-cased address, so the spelling of the
    // address makes no difference to it, and the same person in two mailboxes is keyed by
    // different input.
    delegate.Id = Core::StableEntityId("outlook-delegate:" + FAccountId, Core::AsciiLowerCase(person.Address));
    delegate.AccountId = FAccountId;
    delegate.UserAddress = person.Address;
    delegate.UserDisplayName = person.DisplayName;
    delegate.CalendarLevel = Domain::oplEditor;
    delegate.TasksLevel = Domain::oplEditor;
    delegate.ReceivesMeetingCopies = true;
    delegate.MeetingDelivery = Domain::dmdDelegatesAndSendInformationToMe;
    FDelegates.push_back(delegate);
    FDirty = true;
    LoadDelegateList(delegate.Id);
}

// Takes the record out of the working list only; the server learns of it when the list is saved.
// The selection then falls to the first remaining row, or to none.
void TVelDelegateDialog::RemoveButtonClick()
{
    if (FSelectedIndex < 0 || FSelectedIndex >= static_cast<int>(FDelegates.size()))
        return;
    FDelegates.erase(FDelegates.begin() + FSelectedIndex);
    // After the erase the old index would name the following record or lie past the end, so it is
    // dropped before the reload.
    FSelectedIndex = -1;
    FDirty = true;
    LoadDelegateList({});
}

// Replaces the working list with the server's. Unsaved changes would be lost, so they need a
// confirmation first; FConfirm, when set, answers in place of the prompt. A running task blocks a
// second one.
void TVelDelegateDialog::RefreshButtonClick()
{
    if (!Usable() || FTasks.Busy())
        return;
    if (FDirty) {
        const std::string title = LocalizedText("outlook.delegate.title", "Stellvertretungen");
        const std::string question = LocalizedText("outlook.delegate.discardConfirm", "Nicht gespeicherte Änderungen verwerfen und neu vom Server laden?");
        if (!(FConfirm ? FConfirm(title, question) : PromptConfirm(title, question)))
            return;
    }
    std::shared_ptr<Application::IOutlookProviderSession> session;
    try {
        session = FContext->FOutlookFeatureService->BeginDelegates(FAccountId, false);
    } catch (const std::exception& failure) {
        SetStatus("outlook.delegate.refreshFailed", "Stellvertretungen konnten nicht geladen werden: ", failure.what());
        return;
    }
    if (!session) {
        // Offline the cache is the answer.
        FDelegates = FContext->FOutlookFeatureRepository->GetDelegates(FAccountId);
        FDirty = false;
        LoadDelegateList({});
        SetStatus("outlook.delegate.refreshed", "Stellvertretungen wurden vom Server geladen.");
        return;
    }
    StartDelegateTask(std::move(session), false);
}

// Without changes the dialog closes at once and no session is opened. Otherwise it stays open
// while the list is sent, and FinishDelegateTask accepts it on success; on failure the edits
// remain for another try.
void TVelDelegateDialog::SaveButtonClick()
{
    if (!Usable() || FTasks.Busy())
        return;
    StoreDelegate(FSelectedIndex);
    if (!FDirty) {
        accept();
        return;
    }
    std::shared_ptr<Application::IOutlookProviderSession> session;
    try {
        session = FContext->FOutlookFeatureService->BeginDelegates(FAccountId, true);
    } catch (const std::exception& failure) {
        SetStatus("outlook.delegate.saveFailed", "Stellvertretungen konnten nicht gespeichert werden: ", failure.what());
        return;
    }
    StartDelegateTask(std::move(session), true);
}

void TVelDelegateDialog::WaitForTasks() { FTasks.WaitForDone(); }

// Cancel, Escape and the window's close button all come through here, so while a task is busy the
// dialog stays open.
void TVelDelegateDialog::reject()
{
    // A publish on its way is neither cancelled nor left half-seen.
    if (!FTasks.Busy())
        QDialog::reject();
}

void TVelDelegateDialog::done(int AResult)
{
    // Every way of closing passes through done, so an answer that arrives afterwards finds its
    // token outdated and is dropped instead of changing a closed dialog.
    FTasks.Invalidate();
    QDialog::done(AResult);
}

// Runs one server call for both cases. A publish sends the whole list and then reads it back, so
// the result is what the server holds and not merely what was sent; a refresh only reads.
void TVelDelegateDialog::StartDelegateTask(std::shared_ptr<Application::IOutlookProviderSession> ASession, bool APublish)
{
    const uint32_t token = FTasks.Begin();
    // The task holds copies only: the session (its own client and credentials) and the
    // list to send.
    std::vector<Domain::TOutlookDelegate> list;
    // Copied before the start, so later changes to FDelegates cannot reach the running task. For a
    // refresh the copy stays empty and is not sent.
    if (APublish)
        list = FDelegates;
    FTasks.RunCall(
        this, token,
        [session = std::move(ASession), list = std::move(list), APublish] {
            if (APublish)
                session->SetDelegates(list);
            return session->GetDelegates();
        },
        [this, APublish](uint32_t AToken, bool ASucceeded, const std::string& AError,
            const std::vector<Domain::TOutlookDelegate>& AAnswer) {
            FinishDelegateTask(AToken, APublish, ASucceeded, AError, AAnswer);
        });
}

// Takes the result of StartDelegateTask. A stale token or a missing context ends it before any
// state is touched, even the busy mark. An error is shown and leaves both FDelegates and FDirty
// alone, so unsent edits survive a failed save.
void TVelDelegateDialog::FinishDelegateTask(uint32_t AToken, bool APublish, bool ASucceeded, const std::string& AError,
    const std::vector<Domain::TOutlookDelegate>& ADelegates)
{
    if (!FTasks.IsCurrent(AToken) || !Usable())
        return;
    FTasks.SetBusy(false);
    if (!ASucceeded) {
        if (APublish)
            SetStatus("outlook.delegate.saveFailed", "Stellvertretungen konnten nicht gespeichert werden: ", AError);
        else
            SetStatus("outlook.delegate.refreshFailed", "Stellvertretungen konnten nicht geladen werden: ", AError);
        return;
    }
    // The repository is updated before the dialog's own list, so after a publish the list can be
    // read back from it; a refresh uses the server's answer directly.
    FContext->FOutlookFeatureService->StoreDelegates(FAccountId, ADelegates);
    FDelegates = APublish ? FContext->FOutlookFeatureRepository->GetDelegates(FAccountId) : ADelegates;
    FDirty = false;
    LoadDelegateList({});
    if (!APublish) {
        SetStatus("outlook.delegate.refreshed", "Stellvertretungen wurden vom Server geladen.");
        return;
    }
    accept();
}

void TVelDelegateDialog::CancelButtonClick() { reject(); }

// Key, German text and detail are kept so that RefreshLocalization can build the line again in
// another language. A non-empty detail is what marks a failure: it selects the error style and is
// appended untranslated.
void TVelDelegateDialog::SetStatus(const char* AKey, const char* AGerman, const std::string& ADetail)
{
    FStatusKey = AKey;
    FStatusGerman = AGerman;
    FStatusDetail = ADetail;
    const bool failed = !ADetail.empty();
    FStatusLabel->setStyleSheet(failed ? ErrorTextStyleSheet() : QString());
    FStatusLabel->setForegroundRole(failed ? QPalette::WindowText : QPalette::PlaceholderText);
    FStatusLabel->setText(QString::fromStdString(LocalizedText(FStatusKey, FStatusGerman) + FStatusDetail));
}

// Changes item texts in place rather than refilling the combos, which keeps the indexes and so the
// chosen levels. ShowDelegate then renews the editor from the stored record, including the prompt
// shown when nothing is selected.
void TVelDelegateDialog::RefreshLocalization()
{
    setWindowTitle(QString::fromStdString(LocalizedDesignText("Stellvertretungen")));
    FLoading = true;
    for (QComboBox* combo : FLevelCombos)
        for (int level = 0; level < combo->count(); ++level)
            combo->setItemText(level, QString::fromStdString(PermissionLevelText(static_cast<Domain::TOutlookPermissionLevel>(level))));
    for (int i = 0; i < FDeliveryCombo->count() && i < 3; ++i)
        FDeliveryCombo->setItemText(i, LocalizedQText(DelegateDeliveries[i].Key, DelegateDeliveries[i].German));
    FLoading = false;
    ShowDelegate(FSelectedIndex);
    if (!FStatusKey.empty())
        FStatusLabel->setText(QString::fromStdString(LocalizedText(FStatusKey, FStatusGerman) + FStatusDetail));
}

}
