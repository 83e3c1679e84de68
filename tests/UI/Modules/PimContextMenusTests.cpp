// The context menus the contacts, tasks and notes frames share.

#include "UI/Modules/PimContextMenus.h"

#include <QtGui/QAction>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace Velmora::UI {
namespace {

// Menu positions are part of the contract: row i of the table is compared with action i and glyph
// i. A new entry needs a row at the right place here, and the size checks, the loop bound and the
// fixed indexes 8 and 9 have to move with it.
TEST(PimContextMenus, TheFolderMenuIsTheSameInEveryFrameButForItsNames)
{
    const struct {
        const char* Suffix;
        const char* Text;
        TVelOutlookContextCommand Command;
        const char* Glyph;
    } expected[] = { { "OpenItem", "In neuem Fenster öffnen", occOpenWindow, "window_new" },
        { "NewItem", "Neuer Ordner...", occNewFolder, "folder_add" }, { "RenameItem", "Ordner umbenennen", occRename, "edit" },
        { "CopyItem", "Ordner kopieren", occCopy, "folder_multiple" },
        { "MoveItem", "Ordner verschieben", occMove, "folder_arrow_right" },
        { "DeleteItem", "Ordner löschen", occDelete, "delete" }, { "UpItem", "Nach oben", occMoveUp, "arrow_up" },
        { "DownItem", "Nach unten", occMoveDown, "arrow_down" }, { "ShareItem", "Freigeben", occShare, "share" },
        { "PropertiesItem", "Eigenschaften...", occProperties, "info" } };
    for (const char* prefix : { "Contact", "Task", "Note" }) {
        SCOPED_TRACE(prefix);
        // The menu is a child of this widget, so each pass ends by deleting the menu built in it.
        QWidget owner;
        std::vector<QAction*> chosen;
        TVelMenuGlyphs glyphs;
        QMenu* menu = BuildPimFolderContextMenu(&owner, prefix, [&](QAction* AAction) { chosen.push_back(AAction); }, glyphs);
        EXPECT_EQ(menu->parent(), &owner);
        EXPECT_EQ(menu->objectName().toStdString(), std::string(prefix) + "FolderContextMenu");
        const QList<QAction*> actions = menu->actions();
        // These two stop the test on a mismatch, because the loop below indexes both lists up to 9
        // without further checks.
        ASSERT_EQ(actions.size(), 10);
        ASSERT_EQ(glyphs.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(actions[i]->objectName().toStdString(), std::string(prefix) + "Folder" + expected[i].Suffix);
            EXPECT_EQ(actions[i]->text().toStdString(), expected[i].Text);
            // The start value equals the command expected for the first row, so for that row it is
            // the returned true that shows a command was found.
            TVelOutlookContextCommand command = occOpenWindow;
            ASSERT_TRUE(TryGetContextCommand(actions[i], command));
            EXPECT_EQ(command, expected[i].Command);
            EXPECT_EQ(glyphs[static_cast<size_t>(i)], std::make_pair(actions[i], std::string(expected[i].Glyph)));
        }
        // Index 8 is the share entry. The callback must receive the triggered action itself,
        // exactly once.
        actions[8]->trigger();
        EXPECT_EQ(chosen, std::vector<QAction*> { actions[8] });

        // After this update, sharing and properties stay enabled and the other eight entries go
        // grey.
        UpdatePimFolderContextMenu(menu);
        for (QAction* action : actions)
            EXPECT_EQ(action->isEnabled(), action == actions[8] || action == actions[9]) << action->objectName().toStdString();
        // The lookup takes the full object name, prefix included, and answers an unknown name with
        // nullptr.
        EXPECT_EQ(FindMenuItem({ menu }, (std::string(prefix) + "FolderShareItem").c_str()), actions[8]);
        EXPECT_EQ(FindMenuItem({ menu }, "NoSuchItem"), nullptr);
    }
}

TEST(PimContextMenus, AContextMenuRequestPreparesAndShowsTheMenu)
{
    QWidget owner;
    TVelMenuGlyphs glyphs;
    QMenu* menu = BuildContextMenu(&owner, "ItemMenu", { { "CopyItem", "Kopieren", occCopy, "document_copy" } },
        [](QAction*) {}, glyphs);
    auto* list = new QListWidget(&owner);
    int prepared = 0;
    // The callback runs before the menu opens, which gives a frame the chance to set the entries
    // for the clicked item; the check inside would fail if the order were reversed.
    AttachContextMenu(list, list->viewport(), menu, [&] {
        ++prepared;
        EXPECT_FALSE(menu->isVisible());
    });
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    // Emitting the signal by hand replaces the right click. The emit has to return with the menu
    // open, so a blocking exec() in the handler would hold the test here.
    emit list->customContextMenuRequested(QPoint(3, 4));
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
}

}
}
