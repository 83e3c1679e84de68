// The folder dialog on "Allgemein" (a new subfolder) and on "Berechtigungen" (a folder
// with an inherited entry and two people), in German and in English.

#include "../GalleryScene.h"

#include "Core/Ids.h"
#include "UI/Dialogs/Folder/FolderDialog.h"
#include "UI/Shell/ShellLocalization.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include <memory>

namespace {

using namespace Velmora;

// Builds the folder dialog in two states, a new folder and an existing one with three permission
// entries, and registers each in German and in English. The builders know nothing of the language.
// The English registrations load the language first, call the same builder and pass the result
// through a helper that translates it and ends the localization. That order matters, because the
// localization is global to the program and not tied to one dialog.
std::unique_ptr<UI::TVelFolderDialog> GalleryFolderGeneral()
{
    auto dialog = std::make_unique<UI::TVelFolderDialog>();
    dialog->BeginNew(Core::NewEntityId(), "");
    dialog->FolderNameEdit()->setText(QStringLiteral("Angebote 2024"));
    dialog->ParentFolderCombo()->addItem(GalleryScenes::GalleryQText("Posteingang"));
    // Index 1 is the entry just added only if BeginNew leaves exactly one entry in the combo box.
    dialog->ParentFolderCombo()->setCurrentIndex(1);
    dialog->resize(640, 600);
    return dialog;
}

// The single rights are worked out from the same level that is stored in the entry, so a scene
// names only the level and the two cannot drift apart.
Domain::TOutlookFolderPermission GalleryPermission(const char* AName, const char* AAddress, Domain::TOutlookPermissionLevel ALevel, bool AInherited)
{
    Domain::TOutlookFolderPermission entry;
    entry.Id = Core::NewEntityId();
    entry.UserDisplayName = AName;
    entry.UserAddress = AAddress;
    entry.Level = ALevel;
    UI::TVelPermissionRights rights;
    UI::RightsOfPermissionLevel(ALevel, rights);
    UI::ApplyPermissionRights(entry, rights);
    entry.IsInherited = AInherited;
    return entry;
}

std::unique_ptr<UI::TVelFolderDialog> GalleryFolderPermissions()
{
    auto dialog = std::make_unique<UI::TVelFolderDialog>();
    Domain::TMailFolder folder;
    folder.Id = Core::NewEntityId();
    folder.AccountId = Core::NewEntityId();
    folder.DisplayName = "Projekte";
    folder.ServerId = "AAMkAGI2TG93AAA=";
    folder.Kind = Domain::mfkCustom;
    // The folder is set before its permissions, which are handed over ready made instead of being
    // fetched.
    dialog->BeginEdit(folder);
    dialog->ShowCachedPermissions({
        GalleryPermission("Standard", "", Domain::oplReviewer, true),
        GalleryPermission("Anna Berg", "anna.berg@example.org", Domain::oplEditor, false),
        GalleryPermission("", "team@example.org", Domain::oplAuthor, false),
    });
    dialog->Tabs()->setCurrentIndex(1);
    dialog->resize(640, 600);
    return dialog;
}

// Takes over the dialog and returns it translated. The caller must have called
// InitializeLocalization before; each call here ends that localization, so every further English
// scene has to initialize it again.
std::unique_ptr<QWidget> InEnglish(std::unique_ptr<UI::TVelFolderDialog> ADialog)
{
    UI::LocalizeForm(ADialog.get());
    // Later scenes are drawn in German again.
    UI::FinalizeLocalization();
    return ADialog;
}

const GalleryScenes::Registration general("folderdialog.general",
    "folder dialog 640 x 600 on \"Allgemein\": a new folder under the inbox",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> { return GalleryFolderGeneral(); });

const GalleryScenes::Registration permissions("folderdialog.permissions",
    "folder dialog 640 x 600 on \"Berechtigungen\": the inherited default entry selected and locked, two people",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> { return GalleryFolderPermissions(); });

const GalleryScenes::Registration generalEnglish("folderdialog.general-en", "the folder dialog's general tab in English",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        UI::InitializeLocalization(UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
        return InEnglish(GalleryFolderGeneral());
    });

const GalleryScenes::Registration permissionsEnglish("folderdialog.permissions-en",
    "the folder dialog's permissions tab in English, the editor's entry selected",
    [](const GalleryScenes::TSceneOptions&) -> std::unique_ptr<QWidget> {
        UI::InitializeLocalization(UI::ProgramLanguageFolder(), GalleryScenes::GalleryTag("en"));
        auto dialog = GalleryFolderPermissions();
        // Rows count from 0, so row 1 is the second entry passed in, Anna Berg with the editor
        // level. Selecting it before InEnglish lets the selection change run while the English
        // texts are still loaded.
        dialog->PermissionList()->setCurrentRow(1);
        return InEnglish(std::move(dialog));
    });

}
