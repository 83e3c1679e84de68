// The folder dialog: the permission levels and the rights behind them, the people a pick
// adds, the parent list that can never make the tree cyclic, and the dialog's four modes
// on a temporary profile (what is stored, what is queued for the server, what is
// published); and the main window's "Neuer Ordner..." road to a folder in the folder pane.

#include "../../Shell/ShellStoreFixture.h"

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"
#include "UI/Dialogs/Folder/FolderDialog.h"
#include "UI/Dialogs/Folder/FolderDialogRules.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Dialogs/WindowSizing.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>

#include <optional>
#include <set>
#include "QtWindowWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Velmora::UI::ShellTesting::TShellStoreTest;

namespace {

// Each row is checked in both directions: LevelFromRights turns the rights into the level, and
// RightsOfPermissionLevel has to hand back the same rights for a named level. Custom has no fixed
// rights, so for it the second function returns false and its output is not compared.
TEST(FolderPermissionLevels, EachLevelsRightsGiveTheLevelBackAndOtherSetsAreCustomOrNone)
{
    // The texts are the German fallbacks: no catalogue an earlier test loaded speaks here.
    FinalizeLocalization();
    // The values in Rights stand in this order: read, create, create subfolders, edit own, edit
    // all, delete, owner, visible. The rows differ in few places, so a swapped position shows up
    // here: Editor and Publishing Editor, for example, differ only in the third value.
    struct TRow {
        Domain::TOutlookPermissionLevel Level;
        const char* Text;
        TVelPermissionRights Rights;
    };
    // The custom rows are near misses of the named ones. Visibility alone is None plus one right,
    // the Owner set without visibility is no longer Owner, and reading without visibility is no
    // longer Reviewer. A level is therefore matched on the whole set, never on its strongest
    // right.
    const std::vector<TRow> rows {
        { Domain::oplNone, "Keine", { false, false, false, false, false, pdcNone, false, false } },
        { Domain::oplReviewer, "Prüfer", { true, false, false, false, false, pdcNone, false, true } },
        { Domain::oplContributor, "Mitwirkender", { false, true, false, false, false, pdcNone, false, true } },
        { Domain::oplAuthor, "Autor", { true, true, false, true, false, pdcOwn, false, true } },
        { Domain::oplNonEditingAuthor, "Nicht bearbeitender Autor", { true, true, false, false, false, pdcOwn, false, true } },
        { Domain::oplPublishingAuthor, "Veröffentlichender Autor", { true, true, true, true, false, pdcOwn, false, true } },
        { Domain::oplEditor, "Bearbeiter", { true, true, false, true, true, pdcAll, false, true } },
        { Domain::oplPublishingEditor, "Veröffentlichender Bearbeiter", { true, true, true, true, true, pdcAll, false, true } },
        { Domain::oplOwner, "Besitzer", { true, true, true, true, true, pdcAll, true, true } },
        // Sets that match no row.
        { Domain::oplCustom, "Benutzerdefiniert", { false, false, false, false, false, pdcNone, false, true } },
        { Domain::oplCustom, "Benutzerdefiniert", { false, false, false, false, false, pdcOwn, false, false } },
        { Domain::oplCustom, "Benutzerdefiniert", { false, false, false, false, false, pdcUnset, false, false } },
        { Domain::oplCustom, "Benutzerdefiniert", { true, true, true, true, true, pdcAll, true, false } },
        { Domain::oplCustom, "Benutzerdefiniert", { true, false, false, false, false, pdcNone, false, false } },
    };
    for (const TRow& row : rows) {
        EXPECT_EQ(LevelFromRights(row.Rights), row.Level) << row.Text;
        EXPECT_EQ(PermissionLevelText(row.Level), row.Text);
        TVelPermissionRights named;
        // The return value says whether the level stands for a fixed set of rights.
        EXPECT_EQ(RightsOfPermissionLevel(row.Level, named), row.Level != Domain::oplCustom) << row.Text;
        if (row.Level != Domain::oplCustom) {
            EXPECT_EQ(named, row.Rights) << row.Text;
        }
        // Through an entry and back: "Alle" sets both delete rights.
        Domain::TOutlookFolderPermission entry;
        // The rights hold one delete choice where the entry has separate flags for own and for all
        // items, so this trip tests the translation as well as the copying.
        ApplyPermissionRights(entry, row.Rights);
        // An unset delete choice is not expected to survive the trip through an entry, so that row
        // skips the comparison. It still takes part in the flag check below, which wants
        // CanDeleteOwnItems to be false for it.
        if (row.Rights.Delete != pdcUnset) {
            EXPECT_EQ(RightsOfPermission(entry), row.Rights) << row.Text;
        }
        EXPECT_EQ(entry.CanDeleteOwnItems, row.Rights.Delete == pdcOwn || row.Rights.Delete == pdcAll);
    }
}

// Covers the text a pick returns: how it is split, which parts are dropped, and how an entry is
// then written in the list.
TEST(FolderPermissionPick, OneEntryPerAddressAndOnlyAddressesWithAnAtSign)
{
    const std::vector<TVelPickedPerson> people = PickedPermissionPeople(
        "Anna Berg <Anna@Example.test>; anna@example.test; ohne-at; @nur.test; \"Doe, John\" <j@x.test>; <bo@x.test>; alt@x.test",
        { "ALT@x.test" });
    ASSERT_EQ(people.size(), 3u);
    EXPECT_EQ(people[0].DisplayName, "Anna Berg");
    // The first spelling of a repeated address wins and keeps its capitals.
    EXPECT_EQ(people[0].Address, "Anna@Example.test");
    EXPECT_EQ(people[1].DisplayName, "Doe, John");
    EXPECT_EQ(people[1].Address, "j@x.test");
    // An address without a name gets an empty display name, not a copy of the address.
    EXPECT_EQ(people[2].DisplayName, "");
    EXPECT_EQ(people[2].Address, "bo@x.test");

    Domain::TOutlookFolderPermission entry;
    entry.UserDisplayName = "Anna Berg";
    entry.UserAddress = "anna@example.test";
    entry.Level = Domain::oplEditor;
    EXPECT_EQ(PermissionListText(entry), "Anna Berg <anna@example.test> — Bearbeiter");
    // A name of blanks counts as no name, so the list shows the bare address without angle
    // brackets.
    entry.UserDisplayName = " ";
    EXPECT_EQ(PermissionListText(entry), "anna@example.test — Bearbeiter");
}

// Builds a folder with just the fields the parent rule needs. The id doubles as the name, and
// one-letter ids let a test write a whole list as one string.
Domain::TMailFolder TreeFolder(const std::string& AId, const std::string& AParent)
{
    Domain::TMailFolder folder;
    folder.Id = AId;
    folder.ParentId = AParent;
    folder.DisplayName = AId;
    return folder;
}

// A folder moved below itself or one of its descendants would form a loop, so both are left out of
// the choices. An id that is not in the list, as a new folder has, leaves out nothing.
TEST(FolderParentChoices, TheFolderAndEverythingBelowItAreLeftOut)
{
    // a ─ b ─ c ─ d, a ─ e, f ─ g; the list holds children before their parents too.
    const std::vector<Domain::TMailFolder> folders { TreeFolder("d", "c"), TreeFolder("a", ""), TreeFolder("c", "b"),
        TreeFolder("b", "a"), TreeFolder("e", "a"), TreeFolder("f", ""), TreeFolder("g", "f") };
    // Joining the ids in list order makes one comparison check both which folders are left and
    // that they keep the order of the input.
    auto ids = [](const std::vector<Domain::TMailFolder>& AFolders) {
        std::string text;
        for (const auto& folder : AFolders)
            text += folder.Id;
        return text;
    };
    // Leaving out b also takes c and d. Since d comes before c and c before b in the input, a
    // single pass that only looks for parents already left out would still offer d.
    EXPECT_EQ(ids(ParentFolderChoices(folders, "b")), "aefg");
    EXPECT_EQ(ids(ParentFolderChoices(folders, "a")), "fg");
    // A folder without children loses only itself, so its own parent c stays on offer.
    EXPECT_EQ(ids(ParentFolderChoices(folders, "d")), "acbefg");
    EXPECT_EQ(ids(ParentFolderChoices(folders, "new")), "dacbefg");
}

// Gives each test a dialog bound to the profile's repositories and helpers that read the result
// back from the store. The dialog is driven through its accessors and click methods, mostly
// without being shown.
class FolderDialogStore : public TShellStoreTest {
protected:
    // The base class has to run first, because the dialog is bound to the context it provides.
    void SetUp() override
    {
        TShellStoreTest::SetUp();
        FContext->FOutlookFeatureRepository->SetWorkOffline(false);
        FDialog = std::make_unique<TVelFolderDialog>();
        FDialog->Bind(FContext.get());
    }
    // The dialog is destroyed while the context it is bound to still exists. The offline switch is
    // turned back here because a test may have set it, and a failed assertion ends a test body
    // early.
    void TearDown() override
    {
        FDialog.reset();
        FContext->FOutlookFeatureRepository->SetWorkOffline(false);
        TShellStoreTest::TearDown();
    }
    // Queries the repository on each call, so the answer is what was stored and not the copy the
    // dialog holds. Callers that dereference the result directly rely on the folder having been
    // stored before.
    std::optional<Domain::TMailFolder> StoredFolder(const Core::TEntityId& AId)
    {
        for (const Domain::TMailFolder& folder : FContext->FMailRepository->GetFolders(GAccount))
            if (folder.Id == AId)
                return folder;
        return std::nullopt;
    }
    // Stores a custom folder that already has a server id. Without that id the dialog treats a
    // folder as local: it shows no permissions page for it.
    Domain::TMailFolder ServerFolder(const std::string& AName, const std::string& AServerId)
    {
        Domain::TMailFolder folder = *StoredFolder(CustomFolder(AName, ""));
        folder.ServerId = AServerId;
        FContext->FMailRepository->SaveFolder(folder);
        return folder;
    }
    std::vector<std::string> ComboTexts(QComboBox* ACombo)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < ACombo->count(); ++i)
            texts.push_back(ACombo->itemText(i).toStdString());
        return texts;
    }
    // An operation on a folder carries the folder's id in MessageId, so that field is compared
    // here. Operations on other folders and on messages are not counted.
    size_t PendingFolderOperations(const Core::TEntityId& AFolderId)
    {
        size_t count = 0;
        for (const Domain::TMailOperation& operation : FContext->FMailRepository->GetPendingOperations(GAccount))
            if (operation.MessageId == AFolderId)
                ++count;
        return count;
    }
    // Qt emits activated only when a user picks an entry, so setting the index alone would not
    // look like a choice and the signal is sent by hand. The level doubles as the index, which
    // needs the combo to list the levels in the order of the enumeration.
    void ChooseLevel(Domain::TOutlookPermissionLevel ALevel)
    {
        FDialog->PermissionLevelCombo()->setCurrentIndex(ALevel);
        emit FDialog->PermissionLevelCombo()->activated(ALevel);
    }
    // Reads the level from the index, under the same rule that row and enumeration value agree.
    Domain::TOutlookPermissionLevel ShownLevel() const
    {
        return static_cast<Domain::TOutlookPermissionLevel>(FDialog->PermissionLevelCombo()->currentIndex());
    }
    std::unique_ptr<TVelFolderDialog> FDialog;
};

// Runs the create mode twice on one dialog: first with a name that is refused, then with one that
// is stored.
TEST_F(FolderDialogStore, ANewFolderIsACustomFolderAtTheEndAndNeedsAName)
{
    const Core::TEntityId inbox = Folder(GAccount, Domain::mfkInbox);
    FDialog->BeginNew(GAccount, inbox);
    EXPECT_EQ(FDialog->HeaderTitle()->text().toStdString(), "Neuen Ordner erstellen");
    EXPECT_EQ(FDialog->SaveButton()->text().toStdString(), "Erstellen");
    EXPECT_TRUE(FDialog->DeleteButton()->isHidden());
    EXPECT_TRUE(FDialog->GeneralTabVisible());
    EXPECT_FALSE(FDialog->PermissionsTabVisible());
    EXPECT_EQ(FDialog->ParentFolderCombo()->itemText(0).toStdString(), "(oberste Ebene)");
    // Row 0 is the top level, so a preselected parent has to be at row 1 or later. The assertion
    // also keeps an index of -1 from being cast to a huge position in the next line.
    ASSERT_GE(FDialog->ParentFolderCombo()->currentIndex(), 1);
    EXPECT_EQ(FDialog->ParentFolderIds()[static_cast<size_t>(FDialog->ParentFolderCombo()->currentIndex())], inbox);

    // The name is trimmed before it is checked, so three blanks are the same as no name. The
    // dialog then reports the problem, stays open and stores nothing.
    FDialog->FolderNameEdit()->setText(QStringLiteral("   "));
    FDialog->SaveButtonClick();
    EXPECT_EQ(FDialog->StatusLabel()->text().toStdString(), "Bitte einen Ordnernamen eingeben.");
    EXPECT_EQ(FDialog->result(), 0);
    EXPECT_FALSE(StoredFolder(FDialog->Folder().Id));

    // Only the outer blanks go: "  Projekte " is stored as "Projekte".
    FDialog->FolderNameEdit()->setText(QStringLiteral("  Projekte "));
    FDialog->SaveButtonClick();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    const auto stored = StoredFolder(FDialog->Folder().Id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->DisplayName, "Projekte");
    EXPECT_EQ(stored->Kind, Domain::mfkCustom);
    // New folders get a high fixed sort order, which is what places them at the end.
    EXPECT_EQ(stored->SortOrder, 1000);
    EXPECT_EQ(stored->ParentId, inbox);
}

// Compares the two kinds of folder in edit mode: a standard folder has a locked name and no delete
// button, while a custom one can be renamed and deleted.
TEST_F(FolderDialogStore, AStandardFolderIsSavedWithoutAServerOperationAndACustomOneIsUpdated)
{
    Domain::TMailFolder inbox = *StoredFolder(Folder(GAccount, Domain::mfkInbox));
    // With a server id the inbox could have an operation queued for it, so the unchanged count
    // below says something about its kind and not just about a missing id.
    inbox.ServerId = "srv-inbox";
    FContext->FMailRepository->SaveFolder(inbox);
    // The count is taken after the folder is prepared, so anything the preparation queued is not
    // blamed on the dialog.
    const size_t before = FContext->FMailRepository->GetPendingOperations(GAccount).size();
    FDialog->BeginEdit(inbox);
    EXPECT_FALSE(FDialog->FolderNameEdit()->isEnabled());
    EXPECT_TRUE(FDialog->DeleteButton()->isHidden());
    EXPECT_EQ(FDialog->SaveButton()->text().toStdString(), "OK");
    EXPECT_TRUE(FDialog->PermissionsTabVisible());
    FDialog->SaveButtonClick();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(FContext->FMailRepository->GetPendingOperations(GAccount).size(), before);

    // The same dialog is used again, so BeginEdit has to undo the state of the inbox: the name
    // field is unlocked and the delete button comes back.
    Domain::TMailFolder custom = ServerFolder("Alt", "srv-alt");
    FDialog->BeginEdit(custom);
    EXPECT_TRUE(FDialog->FolderNameEdit()->isEnabled());
    EXPECT_FALSE(FDialog->DeleteButton()->isHidden());
    FDialog->FolderNameEdit()->setText(QStringLiteral("Neu"));
    FDialog->SaveButtonClick();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_EQ(StoredFolder(custom.Id)->DisplayName, "Neu");
    // The rename is queued for the server.
    EXPECT_EQ(PendingFolderOperations(custom.Id), 1u);
}

// Three cases without a permissions page, each for its own reason: no server id, a search folder,
// and a copy that does not exist on the server yet.
TEST_F(FolderDialogStore, SearchFoldersAndLocalFoldersHaveNoPermissionsAndACopyIsNamedAsOne)
{
    Domain::TMailFolder local = *StoredFolder(CustomFolder("Lokal", ""));
    FDialog->BeginEdit(local);
    EXPECT_FALSE(FDialog->PermissionsTabVisible());
    Domain::TMailFolder search = ServerFolder("Suche", "srv-search");
    // The kind is changed on the local copy alone and not stored; the dialog goes by the folder it
    // is handed.
    search.Kind = Domain::mfkSearch;
    FDialog->BeginEdit(search);
    EXPECT_FALSE(FDialog->PermissionsTabVisible());
    EXPECT_TRUE(FDialog->DeleteButton()->isHidden());

    Domain::TMailFolder source = ServerFolder("Berichte", "srv-berichte");
    FDialog->BeginCopy(source);
    EXPECT_EQ(FDialog->HeaderTitle()->text().toStdString(), "Ordner kopieren");
    EXPECT_EQ(FDialog->SaveButton()->text().toStdString(), "Kopieren");
    EXPECT_EQ(FDialog->FolderNameEdit()->text().toStdString(), "Berichte - Kopie");
    EXPECT_FALSE(FDialog->PermissionsTabVisible());
    // The copy needs an id of its own and no server id. With the source's ids, saving it would
    // overwrite the source instead of adding a folder.
    EXPECT_NE(FDialog->Folder().Id, source.Id);
    EXPECT_TRUE(FDialog->Folder().ServerId.empty());
    // The source stays a possible target of its copy.
    const std::vector<std::string> names = ComboTexts(FDialog->ParentFolderCombo());
    EXPECT_NE(std::find(names.begin(), names.end(), "Berichte"), names.end());
}

// Checks in the dialog what FolderParentChoices checks on the bare function, here with folders
// read from the store.
TEST_F(FolderDialogStore, NoChoiceOfTheParentListMakesTheTreeCyclic)
{
    const Core::TEntityId top = CustomFolder("Oben", "");
    const Core::TEntityId middle = CustomFolder("Mitte", top);
    CustomFolder("Unten", middle);
    CustomFolder("Daneben", "");
    FDialog->BeginEdit(*StoredFolder(top));
    const std::vector<std::string> names = ComboTexts(FDialog->ParentFolderCombo());
    for (const char* hidden : { "Oben", "Mitte", "Unten" })
        EXPECT_EQ(std::find(names.begin(), names.end(), hidden), names.end()) << hidden;
    EXPECT_NE(std::find(names.begin(), names.end(), "Daneben"), names.end());
    // The ids run parallel to the rows of the combo, one per row including the top level. Saving
    // looks the parent up by row, so the two lists must have the same length.
    ASSERT_EQ(FDialog->ParentFolderIds().size(), names.size());
    for (const Core::TEntityId& id : FDialog->ParentFolderIds())
        EXPECT_TRUE(id != top && id != middle);
}

// Follows one permission list through a locked entry, an added one and the two-way link between
// level and rights, then checks that the entries did not affect each other.
TEST_F(FolderDialogStore, TheEditorFollowsTheLevelAndTheRightsAndInheritedEntriesAreLocked)
{
    Domain::TMailFolder folder = ServerFolder("Geteilt", "srv-geteilt");
    // Permissions are stored under a resource, and the resource of a folder has the folder's own
    // id. That is why ResourceId below is the folder's id too.
    Domain::TOutlookResource resource;
    resource.Id = folder.Id;
    resource.AccountId = GAccount;
    resource.Kind = Domain::orkManagedFolder;
    resource.ServerId = folder.ServerId;
    FContext->FOutlookFeatureRepository->SaveResource(resource);
    Domain::TOutlookFolderPermission inherited;
    inherited.Id = Core::NewEntityId();
    inherited.ResourceId = folder.Id;
    inherited.UserAddress = "default";
    inherited.UserDisplayName = "Standard";
    inherited.Level = Domain::oplReviewer;
    // These flags are the Reviewer set: read and visible, nothing else. They agree with the level,
    // so the dialog has nothing to correct when it shows the entry.
    inherited.CanReadItems = inherited.IsFolderVisible = inherited.IsInherited = true;
    FContext->FOutlookFeatureRepository->ReplacePermissions(folder.Id, { inherited });

    FDialog->BeginEdit(folder);
    ASSERT_TRUE(FDialog->PermissionsTabVisible());
    EXPECT_EQ(FDialog->PermissionStatusLabel()->text().toStdString(), "Gespeicherte Berechtigungen. Mit „Aktualisieren“ neu vom Server laden.");
    ASSERT_EQ(FDialog->PermissionList()->count(), 1);
    EXPECT_TRUE(!FDialog->InheritedPermissionLabel()->isHidden());
    EXPECT_FALSE(FDialog->RemovePermissionButton()->isEnabled());
    EXPECT_FALSE(FDialog->PermissionLevelCombo()->isEnabled());
    EXPECT_FALSE(FDialog->ReadAllDetailsCheck()->isEnabled());
    // Calling the click method directly passes by the disabled button, so this checks that the
    // handler itself refuses to remove an inherited entry.
    FDialog->RemovePermissionButtonClick();
    EXPECT_EQ(FDialog->Permissions().size(), 1u);

    // One pick with the same address twice and a part without an at sign adds one entry.
    FDialog->FPickAddresses = [](std::string& ATo) {
        ATo = "Anna Berg <anna@example.test>; ANNA@example.test; niemand";
        return true;
    };
    FDialog->AddPermissionButtonClick();
    ASSERT_EQ(FDialog->Permissions().size(), 2u);
    EXPECT_TRUE(FDialog->PermissionsDirty());
    // The added entry is selected at once, which unlocks the editor for it.
    EXPECT_EQ(FDialog->PermissionIndex(), 1);
    EXPECT_FALSE(!FDialog->InheritedPermissionLabel()->isHidden());
    EXPECT_TRUE(FDialog->RemovePermissionButton()->isEnabled());
    // A new person starts without any right, so adding somebody grants nothing until a level or
    // right is chosen.
    EXPECT_EQ(FDialog->Permissions()[1].Level, Domain::oplNone);
    EXPECT_FALSE(FDialog->Permissions()[1].IsFolderVisible);

    // From level to rights: the choice rewrites the list text and sets the check boxes of the
    // Editor set, which lacks only creating subfolders and owning the folder.
    ChooseLevel(Domain::oplEditor);
    EXPECT_EQ(FDialog->PermissionList()->item(1)->text().toStdString(), "Anna Berg <anna@example.test> — Bearbeiter");
    for (QAbstractButton* on : std::initializer_list<QAbstractButton*> { FDialog->ReadAllDetailsCheck(), FDialog->CreateItemsCheck(),
             FDialog->EditOwnItemsCheck(), FDialog->EditAllItemsCheck(), FDialog->DeleteAllRadio(), FDialog->FolderVisibleCheck() })
        EXPECT_TRUE(on->isChecked()) << on->objectName().toStdString();
    EXPECT_FALSE(FDialog->CreateSubfoldersCheck()->isChecked());
    EXPECT_FALSE(FDialog->FolderOwnerCheck()->isChecked());
    // From rights to level: Editor plus subfolders is exactly the Publishing Editor set, so the
    // level changes with one tick.
    FDialog->CreateSubfoldersCheck()->setChecked(true);
    EXPECT_EQ(ShownLevel(), Domain::oplPublishingEditor);
    EXPECT_EQ(FDialog->Permissions()[1].Level, Domain::oplPublishingEditor);
    // No named level has these rights without visibility, so the level falls to custom while the
    // other rights stay.
    FDialog->FolderVisibleCheck()->setChecked(false);
    EXPECT_EQ(ShownLevel(), Domain::oplCustom);
    // A copy, not a reference, so the comparison further down sees any change the next choice
    // makes.
    const Domain::TOutlookFolderPermission custom = FDialog->Permissions()[1];
    EXPECT_EQ(custom.Level, Domain::oplCustom);
    EXPECT_TRUE(custom.CanCreateSubfolders && custom.CanDeleteAllItems && custom.CanDeleteOwnItems && !custom.IsFolderVisible);

    // Choosing "Benutzerdefiniert" keeps the rights; the inherited entry is unchanged.
    ChooseLevel(Domain::oplCustom);
    EXPECT_EQ(FDialog->Permissions()[1], custom);
    EXPECT_EQ(FDialog->Permissions()[0], inherited);
    // Moving the selection loads another entry into the same controls. Their signals must not
    // write into either entry, so the row that was left has to keep its text.
    FDialog->PermissionList()->setCurrentRow(0);
    EXPECT_EQ(FDialog->PermissionList()->item(1)->text().toStdString(), "Anna Berg <anna@example.test> — Benutzerdefiniert");
    EXPECT_TRUE(!FDialog->InheritedPermissionLabel()->isHidden());
    EXPECT_EQ(ShownLevel(), Domain::oplReviewer);
}

// Saving has two steps, the folder and then the permissions. Offline the first works and the
// second fails, and the test pins down what is left in each case.
TEST_F(FolderDialogStore, OfflineTheFolderIsStoredButThePermissionsStayAndCancelPublishesNothing)
{
    Domain::TMailFolder folder = ServerFolder("Team", "srv-team");
    FDialog->FPickAddresses = [](std::string& ATo) {
        ATo = "bo@example.test";
        return true;
    };
    FContext->FOutlookFeatureRepository->SetWorkOffline(true);

    // Changed permissions, "Abbrechen", then a new folder: nothing is published (offline a
    // publish would fail and keep the dialog open).
    FDialog->BeginEdit(folder);
    FDialog->AddPermissionButtonClick();
    ASSERT_TRUE(FDialog->PermissionsDirty());
    FDialog->CancelButtonClick();
    EXPECT_EQ(FDialog->result(), QDialog::Rejected);
    // Starting a new folder has to drop the changed permissions of the cancelled edit; otherwise
    // the save below would try to publish them. The empty parent id means the top level.
    FDialog->BeginNew(GAccount, "");
    EXPECT_FALSE(FDialog->PermissionsDirty());
    FDialog->FolderNameEdit()->setText(QStringLiteral("Frisch"));
    FDialog->setResult(0);
    FDialog->SaveButtonClick();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);

    // OK offline with changed permissions: the folder is stored, the dialog stays open.
    FDialog->setResult(0);
    FDialog->BeginEdit(folder);
    FDialog->FolderNameEdit()->setText(QStringLiteral("Team neu"));
    FDialog->AddPermissionButtonClick();
    // The new name is stored before the publish is tried, so it survives the failure. The
    // permission changes remain in the dialog, still marked as changed, and the cache is not
    // touched.
    FDialog->SaveButtonClick();
    EXPECT_EQ(FDialog->result(), 0);
    EXPECT_EQ(StoredFolder(folder.Id)->DisplayName, "Team neu");
    EXPECT_EQ(FDialog->PermissionStatusLabel()->text().toStdString(),
        "Berechtigungen konnten nicht gespeichert werden: Im Offlinemodus können Berechtigungen nicht veröffentlicht werden.");
    EXPECT_TRUE(FDialog->PermissionsDirty());
    // The dialog turns to the permissions page, because the error text stands there and the user
    // may have pressed OK on the other page.
    EXPECT_EQ(FDialog->Tabs()->currentWidget()->objectName().toStdString(), "PermissionsTab");
    EXPECT_TRUE(FContext->FOutlookFeatureRepository->GetPermissions(folder.Id).empty());
}

// The answer "no" leaves the folder and the open dialog as they were; "yes" removes the folder and
// closes the dialog as accepted.
TEST_F(FolderDialogStore, DeletingAFolderAsksFirst)
{
    Domain::TMailFolder folder = *StoredFolder(CustomFolder("Weg", ""));
    std::vector<std::string> questions;
    bool answer = false;
    // Replaces the modal question, which would wait for a user. The captures are by reference, so
    // setting `answer` later changes the reply of the same callback.
    FDialog->FConfirm = [&](const std::string&, const std::string& AQuestion) {
        questions.push_back(AQuestion);
        return answer;
    };
    FDialog->BeginEdit(folder);
    FDialog->DeleteButtonClick();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Möchten Sie den Ordner „Weg“ mit allen Unterordnern und Nachrichten wirklich löschen?");
    EXPECT_TRUE(StoredFolder(folder.Id));
    EXPECT_EQ(FDialog->result(), 0);
    answer = true;
    FDialog->DeleteButtonClick();
    EXPECT_FALSE(StoredFolder(folder.Id));
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
}

// Uses real key events on a shown dialog, so default button, tab order and Escape handling are
// tested and not just the click methods.
TEST_F(FolderDialogStore, EnterSavesEscapeCancelsAndTabReachesEveryControl)
{
    FDialog->BeginNew(GAccount, "");
    FDialog->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FDialog.get()));
    FDialog->FolderNameEdit()->setFocus();
    QTest::keyClicks(FDialog->FolderNameEdit(), QStringLiteral("Tastatur"));
    // Return in the name field has to reach the save button as the dialog's default.
    QTest::keyClick(FDialog->FolderNameEdit(), Qt::Key_Return);
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    bool found = false;
    for (const Domain::TMailFolder& each : FContext->FMailRepository->GetFolders(GAccount))
        found = found || each.DisplayName == "Tastatur";
    EXPECT_TRUE(found);

    FDialog->BeginNew(GAccount, "");
    FDialog->show();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(FDialog.get()));
    // The keys go to the focus widget, which only an active window has; on a busy machine
    // the activation may come after the exposure.
    FDialog->activateWindow();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(FDialog.get()));
    std::set<QWidget*> reached;
    FDialog->FolderNameEdit()->setFocus();
    // The set ignores repeats, so it does no harm when the focus wraps round and visits a control
    // again. Twelve presses leave room for controls other than the four asked for below.
    for (int i = 0; i < 12; ++i) {
        QWidget* focused = QApplication::focusWidget();
        // Without a focus widget there is nothing to send the key to, so the test has to stop
        // here; the message tells how far the focus came.
        ASSERT_NE(focused, nullptr) << "after " << i << " tabs";
        reached.insert(focused);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    for (QWidget* control : std::initializer_list<QWidget*> { FDialog->FolderNameEdit(), FDialog->ParentFolderCombo(),
             FDialog->SaveButton(), FDialog->CancelButton() })
        EXPECT_TRUE(reached.count(control)) << control->objectName().toStdString();
    QTest::keyClick(FDialog.get(), Qt::Key_Escape);
    EXPECT_EQ(FDialog->result(), QDialog::Rejected);
}

// From the ribbon's "Neuer Ordner..." to a stored folder that the folder pane shows.
TEST_F(FolderDialogStore, TheMainWindowsNewFolderCommandStoresAFolderShownInTheFolderPane)
{
    // The shared dialogs are created before the window and destroyed after it, so the one the
    // command opens is there for the window's whole life.
    CreateApplicationDialogs();
    auto* dialog = SharedDialogAs<TVelFolderDialog>("TVelFolderDialog");
    ASSERT_NE(dialog, nullptr);
    {
        // The inner scope ends the window's life before the checks that follow it; the dialog is
        // expected to be unbound by then.
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        // The timers are stopped because ProcessUntil runs the event loop, where a sync or the
        // account setup could otherwise start in the middle of the test.
        form.SyncTimer->stop();
        form.show();
        form.AccountSetupTimer->stop();
        // The mail frame gets its account while events are processed, so the command is only tried
        // once that account is known.
        ASSERT_TRUE(ProcessUntil([&] { return !form.MailFrame()->AccountId().empty(); }));
        int shown = 0;
        // Stands in for the modal loop, which would block the test. It fills in the name, saves,
        // and returns the dialog's result as a real modal run would.
        form.FOpenModal = [&](QDialog* AShown) {
            ++shown;
            EXPECT_EQ(AShown, dialog);
            EXPECT_TRUE(dialog->IsBound());
            // The mode is checked inside the callback because the window prepares the dialog just
            // before opening it.
            EXPECT_EQ(dialog->Mode(), vfdmCreate);
            dialog->FolderNameEdit()->setText(QStringLiteral("Vom Menüband"));
            dialog->SaveButtonClick();
            return dialog->result();
        };
        ASSERT_TRUE(form.MainRibbon()->Presenter().ButtonEnabled("NewFolderButton"));
        form.MainRibbon()->Presenter().ButtonClicked("NewFolderButton");
        EXPECT_EQ(shown, 1);
        // The pane may reload later than the command returns, so the folder is polled for instead
        // of being looked up once.
        EXPECT_TRUE(ProcessUntil([&] {
            for (const auto& group : form.MailFrame()->FolderGroups())
                for (const Domain::TMailFolder& folder : group)
                    if (folder.DisplayName == "Vom Menüband")
                        return true;
            return false;
        }));
        form.FShutdownReadyToClose = true;
    }
    EXPECT_FALSE(dialog->IsBound());
    // From here on `dialog` points to a destroyed object, so its last check stands above this
    // line.
    DestroyApplicationDialogs();
    // The window chose the machine's language and the file of its placements (in this
    // suite's data root); the next tests read German texts and set their own file.
    FinalizeLocalization();
    FinalizeWindowSettings();
}

}
