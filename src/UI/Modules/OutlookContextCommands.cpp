/*
 * Reads the command back from a menu action's data and leaves ACommand untouched on failure.
 */
#include "UI/Modules/OutlookContextCommands.h"

#include <QtGui/QAction>

namespace Velmora::UI {

bool TryGetContextCommand(const QObject* ASender, TVelOutlookContextCommand& ACommand)
{
    const auto* action = qobject_cast<const QAction*>(ASender);
    if (action == nullptr)
        return false;
    // Without ok, missing data would read as 0, which is occOpenWindow.
    bool ok = false;
    const int tag = action->data().toInt(&ok);
    if (!ok || tag < 0 || tag >= OutlookContextCommandCount)
        return false;
    ACommand = static_cast<TVelOutlookContextCommand>(tag);
    return true;
}

}
