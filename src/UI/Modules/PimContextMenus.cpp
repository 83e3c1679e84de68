/*
 * Builds context menus from item tables and wires them to widgets. Each action carries its command
 * as data and reports itself to the caller's handler; the glyph list collects the actions for
 * later painting.
 */
#include "UI/Modules/PimContextMenus.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

namespace Velmora::UI {

QMenu* BuildContextMenu(QWidget* AOwner, const char* AName, std::initializer_list<TVelContextMenuItem> AItems,
    const std::function<void(QAction*)>& AChosen, TVelMenuGlyphs& AGlyphs)
{
    auto* menu = new QMenu(AOwner);
    menu->setObjectName(QString::fromLatin1(AName));
    for (const TVelContextMenuItem& item : AItems) {
        QAction* action = menu->addAction(QString::fromUtf8(item.Text));
        action->setObjectName(QString::fromLatin1(item.Name));
        action->setData(static_cast<int>(item.Command));
        // The lambda holds its own copy of AChosen, so the caller's may go. The connection ends
        // with the menu, which also owns the action.
        QObject::connect(action, &QAction::triggered, menu, [AChosen, action] { AChosen(action); });
        // Appended without clearing, so several menus can share one list; its pointers are valid
        // only while their menus live.
        AGlyphs.emplace_back(action, item.Glyph);
    }
    return menu;
}

QMenu* BuildPimFolderContextMenu(QWidget* AOwner, const std::string& APrefix,
    const std::function<void(QAction*)>& AChosen, TVelMenuGlyphs& AGlyphs)
{
    const std::string folder = APrefix + "Folder";
    // The items hold bare character pointers, so these strings must stay alive until
    // BuildContextMenu has copied them.
    const std::string names[] = { folder + "OpenItem", folder + "NewItem", folder + "RenameItem", folder + "CopyItem",
        folder + "MoveItem", folder + "DeleteItem", folder + "UpItem", folder + "DownItem", folder + "ShareItem",
        folder + "PropertiesItem" };
    return BuildContextMenu(AOwner, (folder + "ContextMenu").c_str(),
        { { names[0].c_str(), "In neuem Fenster öffnen", occOpenWindow, "window_new" },
            { names[1].c_str(), "Neuer Ordner...", occNewFolder, "folder_add" },
            { names[2].c_str(), "Ordner umbenennen", occRename, "edit" },
            { names[3].c_str(), "Ordner kopieren", occCopy, "folder_multiple" },
            { names[4].c_str(), "Ordner verschieben", occMove, "folder_arrow_right" },
            { names[5].c_str(), "Ordner löschen", occDelete, "delete" },
            { names[6].c_str(), "Nach oben", occMoveUp, "arrow_up" },
            { names[7].c_str(), "Nach unten", occMoveDown, "arrow_down" },
            { names[8].c_str(), "Freigeben", occShare, "share" },
            { names[9].c_str(), "Eigenschaften...", occProperties, "info" } },
        AChosen, AGlyphs);
}

void UpdatePimFolderContextMenu(QMenu* AMenu)
{
    for (QAction* action : AMenu->actions()) {
        const int command = action->data().toInt();
        action->setEnabled(command == occShare || command == occProperties);
    }
}

void AttachContextMenu(QWidget* ASource, QWidget* AMapFrom, QMenu* AMenu, std::function<void()> APrepare)
{
    // Qt emits customContextMenuRequested only under this policy.
    ASource->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(ASource, &QWidget::customContextMenuRequested, AMenu,
        [AMapFrom, AMenu, prepare = std::move(APrepare)](const QPoint& APoint) {
            // Runs before the popup, so items it enables or disables show that way at once.
            if (prepare)
                prepare();
            AMenu->popup(AMapFrom->mapToGlobal(APoint));
        });
}

QAction* FindMenuItem(std::initializer_list<const QMenu*> AMenus, const char* AName)
{
    // Menus are searched in the given order and the first match wins. Entries inside submenus are
    // not looked at.
    for (const QMenu* menu : AMenus)
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String(AName))
                return action;
    return nullptr;
}

}
