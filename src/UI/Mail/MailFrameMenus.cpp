/*
 * Turns each named table row into an action owned by the menu, whose object name is the key for
 * finding it again later.
 */
#include "UI/Mail/MailFrameMenus.h"

#include "UI/Views/UiLocalization.h"
#include "velRibbon/Glyphs/MenuGlyphs.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace Velmora::UI::MailFrameMenus {

void AddEntries(QMenu* AMenu, std::span<const TMenuEntry> AEntries, const std::function<void(int)>& AOnCommand)
{
    for (const TMenuEntry& entry : AEntries) {
        if (entry.Name == nullptr) {
            AMenu->addSeparator();
            continue;
        }
        auto* item = new QAction(LocalizedQText(entry.Key, entry.Text), AMenu);
        item->setObjectName(QString::fromLatin1(entry.Name));
        AMenu->addAction(item);
        // Ordinal 0 is a valid command; an entry with -1 gets neither data nor a connection here.
        if (entry.Command >= 0) {
            item->setData(entry.Command);
            const int command = entry.Command;
            // The lambda copies the callback and ordinal because it runs after this call has
            // returned; with the menu as context, the connection ends when the menu is destroyed.
            QObject::connect(item, &QAction::triggered, AMenu, [AOnCommand, command] { AOnCommand(command); });
        }
    }
}

// Searches nested children too and returns null when no action has the name, which SetGlyph can't
// take.
QAction* Item(const QMenu* AMenu, const char* AName) { return AMenu->findChild<QAction*>(QString::fromLatin1(AName)); }

void SetGlyph(QAction* AItem, const char* AGlyph, uint32_t AColor)
{
    AItem->setProperty("glyphName", QString::fromLatin1(AGlyph));
    velRibbon::SetMenuItemGlyph(AItem, AGlyph, AColor);
}

}
