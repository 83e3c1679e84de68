/*
 * Keeps a contact group as an in-memory draft and shows it in two lists, the contacts to choose
 * from and the members. A begin call fills the editor's draft and ShowLists copies it into the
 * widgets; a button then changes the draft by the current row's number, and both lists are rebuilt
 * from it. Row numbers are the link between widgets and editor, so the rows must stand in the
 * order of the editor's vectors. Saving writes the group contact and then its member ids through
 * the repository.
 */
#include "UI/Dialogs/DistributionList/DistributionListDialog.h"

#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Dialogs/WindowSizing.h"
#include "velRibbon/Glyphs/Glyphs.h"

#include <QtGui/QPixmap>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace Velmora::UI {

namespace {

QString GroupFormText(const std::string& AProperty, const char* AGerman)
{
    return DesignedFormText("TVelDistributionListDialog", AProperty, AGerman);
}

}

std::string DistributionListRowText(const Domain::TContact& AContact)
{
    return AContact.DisplayName + "  <" + AContact.Email1 + ">";
}

void TVelDistributionListEditor::Unbind()
{
    FRepository.reset();
    FAvailable.clear();
    FMembers.clear();
}

// The id is drawn here and not on saving, because Save files the contact and its members under the
// same FList.Id.
void TVelDistributionListEditor::BeginNew()
{
    FList = {};
    FList.Id = Core::NewEntityId();
    FList.Kind = Domain::ckDistributionList;
    FMembers.clear();
    RefreshLists();
}

// The members must be read before RefreshLists, which leaves out of the available contacts whoever
// is in FMembers. Without a repository both lists come up empty.
void TVelDistributionListEditor::BeginEdit(const Domain::TContact& AList)
{
    FList = AList;
    FList.Kind = Domain::ckDistributionList;
    FMembers = FRepository ? FRepository->GetDistributionMembers(FList.Id) : std::vector<Domain::TContact> {};
    RefreshLists();
}

bool TVelDistributionListEditor::IsMember(const Core::TEntityId& AId) const
{
    return std::any_of(FMembers.begin(), FMembers.end(), [&](const Domain::TContact& AEach) { return AEach.Id == AId; });
}

// Clears first, so without a repository nothing is on offer while the members stay as they are.
// Contacts that are not persons are skipped, which keeps one group from becoming a member of
// another.
void TVelDistributionListEditor::RefreshLists()
{
    FAvailable.clear();
    if (!FRepository)
        return;
    for (const Domain::TContact& contact : FRepository->GetContacts({}))
        if (contact.Kind == Domain::ckPerson && !IsMember(contact.Id))
            FAvailable.push_back(contact);
}

// AIndex counts in FAvailable as last built. A list without a current row reports -1, which the
// range check turns away. The refresh afterwards drops the added contact from the available ones.
void TVelDistributionListEditor::Add(int AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FAvailable.size()))
        return;
    FMembers.push_back(FAvailable[static_cast<size_t>(AIndex)]);
    RefreshLists();
}

// A removed contact comes back as available through the refresh, provided the repository still
// returns it as a person.
void TVelDistributionListEditor::Remove(int AIndex)
{
    if (AIndex < 0 || AIndex >= static_cast<int>(FMembers.size()))
        return;
    FMembers.erase(FMembers.begin() + AIndex);
    RefreshLists();
}

bool TVelDistributionListEditor::Save(const std::string& AName)
{
    // Trimmed before the check, so "  Team " is stored as "Team" and a name of spaces counts as
    // empty.
    const std::string name = Core::TrimCopy(AName);
    if (!FRepository || name.empty())
        return false;
    FList.DisplayName = name;
    FList.Kind = Domain::ckDistributionList;
    // The contact is stored before its members, so the group exists by the time the ids are filed
    // under it.
    FRepository->SaveContact(FList);
    std::vector<Core::TEntityId> ids;
    ids.reserve(FMembers.size());
    for (const Domain::TContact& member : FMembers)
        ids.push_back(member.Id);
    FRepository->SaveDistributionMembers(FList.Id, ids);
    return true;
}

TVelDistributionListDialog::TVelDistributionListDialog(QWidget* AParent)
    : QDialog(AParent)
{
    setObjectName(QStringLiteral("VelDistributionListDialog"));
    SetDesignClassName(this, "TVelDistributionListDialog");
    setModal(true);
    resize(900, 640);
    setMinimumSize(720, 500);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(10);
    auto* header = new QHBoxLayout;
    FHeaderGlyph = new QLabel(this);
    FHeaderGlyph->setObjectName(QStringLiteral("HeaderGlyph"));
    // The renderer hands back a pointer that may be null; the label then stays without a picture.
    if (const QImage* glyph = velRibbon::RenderGlyphBitmapSquare("people", { "RibbonIconsColor", "RibbonIconsWhite" }, 32,
            0xFF2B579A, 0xFF5F6B7A))
        FHeaderGlyph->setPixmap(QPixmap::fromImage(*glyph));
    FHeaderLabel = new QLabel(this);
    FHeaderLabel->setObjectName(QStringLiteral("HeaderLabel"));
    QFont titleFont = FHeaderLabel->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    FHeaderLabel->setFont(titleFont);
    header->addWidget(FHeaderGlyph);
    header->addWidget(FHeaderLabel, 1);
    root->addLayout(header);

    auto* nameRow = new QHBoxLayout;
    FNameLabel = new QLabel(this);
    FNameLabel->setObjectName(QStringLiteral("NameLabel"));
    FNameEdit = new QLineEdit(this);
    FNameEdit->setObjectName(QStringLiteral("NameEdit"));
    FNameLabel->setBuddy(FNameEdit);
    nameRow->addWidget(FNameLabel);
    nameRow->addWidget(FNameEdit, 1);
    root->addLayout(nameRow);

    auto* lists = new QGridLayout;
    FAvailableLabel = new QLabel(this);
    FAvailableLabel->setObjectName(QStringLiteral("AvailableLabel"));
    FMemberLabel = new QLabel(this);
    FMemberLabel->setObjectName(QStringLiteral("MemberLabel"));
    FAvailableList = new QListWidget(this);
    FAvailableList->setObjectName(QStringLiteral("AvailableList"));
    FMemberList = new QListWidget(this);
    FMemberList->setObjectName(QStringLiteral("MemberList"));
    FAvailableLabel->setBuddy(FAvailableList);
    FMemberLabel->setBuddy(FMemberList);
    auto* middle = new QVBoxLayout;
    FAddButton = new QPushButton(this);
    FAddButton->setObjectName(QStringLiteral("AddButton"));
    FRemoveButton = new QPushButton(this);
    FRemoveButton->setObjectName(QStringLiteral("RemoveButton"));
    middle->addStretch(1);
    middle->addWidget(FAddButton);
    middle->addWidget(FRemoveButton);
    middle->addStretch(1);
    lists->addWidget(FAvailableLabel, 0, 0);
    lists->addWidget(FMemberLabel, 0, 2);
    lists->addWidget(FAvailableList, 1, 0);
    lists->addLayout(middle, 1, 1);
    lists->addWidget(FMemberList, 1, 2);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    root->addLayout(lists, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FSaveButton = new QPushButton(this);
    FSaveButton->setObjectName(QStringLiteral("SaveButton"));
    // Enter in the name field saves. The other buttons give up autoDefault below, as a focused one
    // would otherwise take over Enter.
    FSaveButton->setDefault(true);
    FCancelButton = new QPushButton(this);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    FCancelButton->setAutoDefault(false);
    FAddButton->setAutoDefault(false);
    FRemoveButton->setAutoDefault(false);
    buttons->addWidget(FSaveButton);
    buttons->addWidget(FCancelButton);
    root->addLayout(buttons);
    setTabOrder(FNameEdit, FAvailableList);
    setTabOrder(FAvailableList, FAddButton);
    setTabOrder(FAddButton, FRemoveButton);
    setTabOrder(FRemoveButton, FMemberList);
    setTabOrder(FMemberList, FSaveButton);
    setTabOrder(FSaveButton, FCancelButton);
    connect(FAddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    connect(FRemoveButton, &QPushButton::clicked, this, [this] { RemoveButtonClick(); });
    connect(FSaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(FCancelButton, &QPushButton::clicked, this, [this] { reject(); });
    // The first press of a double click makes the row current, so the button handlers can read
    // currentRow here too.
    connect(FAvailableList, &QListWidget::itemDoubleClicked, this, [this] { AddButtonClick(); });
    connect(FMemberList, &QListWidget::itemDoubleClicked, this, [this] { RemoveButtonClick(); });
    // The labels and buttons were created without text and get it here.
    RefreshLocalization();
}

void TVelDistributionListDialog::RefreshLocalization()
{
    setWindowTitle(GroupFormText("VelDistributionListDialog.Caption", "Kontaktgruppe"));
    FHeaderLabel->setText(GroupFormText("HeaderLabel.Text", "Kontaktgruppe"));
    FNameLabel->setText(LocalizedQText("groupDialog.name", "Gruppenname"));
    FNameEdit->setPlaceholderText(GroupFormText("NameEdit.TextPrompt", "Name der Kontaktgruppe"));
    FAvailableLabel->setText(GroupFormText("AvailableLabel.Text", "Verfügbare Kontakte"));
    FMemberLabel->setText(GroupFormText("MemberLabel.Text", "Mitglieder"));
    FAddButton->setText(GroupFormText("AddButton.Text", "Hinzufügen >"));
    FRemoveButton->setText(GroupFormText("RemoveButton.Text", "< Entfernen"));
    FSaveButton->setText(GroupFormText("SaveButton.Text", "Speichern"));
    FCancelButton->setText(GroupFormText("CancelButton.Text", "Abbrechen"));
}

void TVelDistributionListDialog::BeginNew()
{
    FEditor.BeginNew();
    FNameEdit->clear();
    ShowLists();
}

void TVelDistributionListDialog::BeginEdit(const Domain::TContact& AList)
{
    FEditor.BeginEdit(AList);
    FNameEdit->setText(QString::fromStdString(AList.DisplayName));
    ShowLists();
}

// Row n of a list is element n of the editor's vector. Sorting or filtering in the widget would
// make Add and Remove hit another contact.
void TVelDistributionListDialog::ShowLists()
{
    FAvailableList->setUpdatesEnabled(false);
    FMemberList->setUpdatesEnabled(false);
    FAvailableList->clear();
    for (const Domain::TContact& contact : FEditor.Available())
        FAvailableList->addItem(QString::fromStdString(DistributionListRowText(contact)));
    FMemberList->clear();
    for (const Domain::TContact& contact : FEditor.Members())
        FMemberList->addItem(QString::fromStdString(DistributionListRowText(contact)));
    // A rebuild puts the current row back to the first, so repeated clicks on the button walk
    // through the list from the top.
    if (FAvailableList->count() > 0)
        FAvailableList->setCurrentRow(0);
    if (FMemberList->count() > 0)
        FMemberList->setCurrentRow(0);
    FAvailableList->setUpdatesEnabled(true);
    FMemberList->setUpdatesEnabled(true);
}

void TVelDistributionListDialog::AddButtonClick()
{
    FEditor.Add(FAvailableList->currentRow());
    ShowLists();
}

void TVelDistributionListDialog::RemoveButtonClick()
{
    FEditor.Remove(FMemberList->currentRow());
    ShowLists();
}

// The dialog stays open with its draft when the editor refuses to save, for instance for a blank
// name.
void TVelDistributionListDialog::SaveButtonClick()
{
    if (FEditor.Save(FNameEdit->text().toStdString()))
        accept();
}

void TVelDistributionListDialog::showEvent(QShowEvent* AEvent)
{
    // The size is settled before the base class shows the window; the focus comes last so that
    // typing starts in the name.
    FitFormToDisplay(this);
    QDialog::showEvent(AEvent);
    FNameEdit->setFocus(Qt::OtherFocusReason);
}

}
