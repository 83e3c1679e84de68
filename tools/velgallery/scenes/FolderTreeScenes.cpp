// The folder tree of a German office mailbox: favourites with the unified inbox, two
// accounts with nested folders and unread counts, and a shared mailbox; light and dark.

#include "../GalleryScene.h"

#include "UI/Views/FolderTree.h"

#include <cstdio>
#include <memory>

namespace {

using namespace Velmora;

// Fills a folder tree with two accounts and their folders and registers it at its normal size and
// in a narrow form with a drop target. Small numbers stand for all identities: the same number
// gives the same id text on each call, so parents, favourites and the selection refer to a folder
// by repeating its number. Accounts use 1 and 2 and folders start at 10, which keeps the ids
// distinct.
std::string SceneId(int ANumber)
{
    // The text takes 24 characters plus 12 zero-padded digits and the terminator, 37 in all; 11
    // ends in 000000000011.
    char text[40];
    std::snprintf(text, sizeof text, "6f1c2a4e-0000-4000-8000-%012d", ANumber);
    return text;
}

Domain::TMailFolder SceneFolder(int ANumber, int AAccount, int AParent, const char* AName,
    Domain::TMailFolderKind AKind = Domain::mfkCustom, int AUnread = 0)
{
    Domain::TMailFolder folder;
    folder.Id = SceneId(ANumber);
    folder.AccountId = SceneId(AAccount);
    // A parent of 0 leaves ParentId empty, which marks a top-level folder.
    folder.ParentId = AParent > 0 ? SceneId(AParent) : "";
    folder.DisplayName = AName;
    folder.Kind = AKind;
    folder.UnreadCount = AUnread;
    return folder;
}

std::unique_ptr<QWidget> MakeTree(const GalleryScenes::TSceneOptions& AOptions, bool ADrag)
{
    auto tree = std::make_unique<UI::TVelmoraFolderTree>();
    // A width or height of 0 or less means not given and falls back to 280 or 620.
    tree->resize(AOptions.Width > 0 ? AOptions.Width : 280, AOptions.Height > 0 ? AOptions.Height : 620);
    if (AOptions.Dark)
        tree->ApplyPalette({ 0xFF1F2329, 0xFFE6EAF0, 0xFF9AA5B1, 0xFF333942, 0xFF264F78, 0xFF2A3038, 0xFF4C9BE8 });
    else
        tree->ApplyPalette({ 0xFFF3F3F3, 0xFF263746, 0xFF657483, 0xFFD6D6D6, 0xFF1264A3, 0xFFE8F1FA, 0xFF1264A3 });
    Domain::TMailAccount office;
    office.Id = SceneId(1);
    office.DisplayName = "Büro – Schneider & Partner";
    Domain::TMailAccount home;
    home.Id = SceneId(2);
    home.DisplayName = " ";
    home.EmailAddress = "familie.schneider@posteo.de";
    Domain::TMailFolder shared = SceneFolder(40, 1, 0, "Vertrieb (freigegeben)");
    shared.ServerId = "ews-shared-mailbox:vertrieb@schneider-partner.de";
    // One inner list for each account, in the order the accounts are passed below. Folder 12 lies
    // in 11 and 11 in 10, which gives three levels.
    UI::TVelmoraFolderGroups groups {
        { SceneFolder(10, 1, 0, "Posteingang", Domain::mfkInbox, 14), SceneFolder(11, 1, 10, "Rechnungen", Domain::mfkCustom, 12),
            SceneFolder(12, 1, 11, "Lieferanten 2026", Domain::mfkCustom, 3), SceneFolder(13, 1, 10, "Kunden"),
            SceneFolder(14, 1, 13, "Müller GmbH – Bauvorhaben Kühlhaus Nord", Domain::mfkCustom, 2),
            SceneFolder(15, 1, 0, "Entwürfe", Domain::mfkDrafts), SceneFolder(16, 1, 0, "Gesendete Elemente", Domain::mfkSent),
            SceneFolder(17, 1, 0, "Gelöschte Elemente", Domain::mfkDeleted, 1), SceneFolder(18, 1, 0, "Junk-E-Mail", Domain::mfkJunk, 27),
            SceneFolder(19, 1, 0, "Archiv", Domain::mfkArchive), shared, SceneFolder(41, 1, 40, "Angebote", Domain::mfkCustom, 5),
            SceneFolder(42, 1, 40, "Messe Köln \xF0\x9F\x8E\x89", Domain::mfkCustom) },
        { SceneFolder(20, 2, 0, "Posteingang", Domain::mfkInbox, 2), SceneFolder(21, 2, 0, "Schule & Verein"),
            SceneFolder(22, 2, 0, "Urlaub Ostsee \xF0\x9F\x8F\x96\xEF\xB8\x8F", Domain::mfkCustom, 1) },
    };
    tree->SetMailboxData({ office, home }, groups, { SceneId(11), SceneId(22) });
    tree->SelectFolder(SceneId(1), SceneId(11), false);
    // The row is counted from the end, so the data must be set first and yield at least nine rows;
    // with 20 rows the target would be row 11.
    if (ADrag)
        tree->Model().SetDragTargetRow(tree->Model().RowCount() - 9);
    tree->Model().SetHoveredRow(ADrag ? -1 : 9);
    return tree;
}

const GalleryScenes::Registration mailbox("foldertree.mailbox",
    "folder tree: favourites, two accounts with nested folders and unread counts, a shared mailbox; Rechnungen selected",
    [](const GalleryScenes::TSceneOptions& AOptions) { return MakeTree(AOptions, false); });

const GalleryScenes::Registration narrow("foldertree.narrow",
    "folder tree at 180 px: long names shortened before their counts, a drop target",
    [](GalleryScenes::TSceneOptions AOptions) {
        // The options come by value, so the fixed size replaces a requested one for this scene
        // alone, while Dark still passes through.
        AOptions.Width = 180;
        AOptions.Height = 420;
        return MakeTree(AOptions, true);
    });

}
