// The search folder dialog for an Exchange account: the definition the main window
// prepares from the mail view, with a query from the search box.

#include "../GalleryScene.h"

#include "UI/Dialogs/SearchFolder/SearchFolderDialog.h"

#include <memory>

namespace {

using namespace Velmora;

std::unique_ptr<QWidget> MakeSearchFolderScene(const GalleryScenes::TSceneOptions&)
{
    auto dialog = std::make_unique<UI::TVelSearchFolderDialog>();
    Domain::TOutlookSearchFolder definition;
    definition.Id = "5d1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    definition.Name = "Angebote mit Anlagen";
    definition.QueryText = "subject:angebot has:attachment";
    definition.Scope = Domain::sfsCurrentMailbox;
    definition.Provider = "exchange-ews";
    dialog->Load(definition);
    return dialog;
}

const GalleryScenes::Registration kSearchFolder("searchfolder.exchange",
    "Search folder dialog: a query over the current mailbox, the roaming check offered for Exchange", MakeSearchFolderScene);

}
