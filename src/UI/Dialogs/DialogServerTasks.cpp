/*
 * Blocks the dialog's window while a server call runs and raises the token, so that a forgotten
 * call's late answer no longer counts.
 */
#include "UI/Dialogs/DialogServerTasks.h"

#include <QtWidgets/QWidget>

namespace Velmora::UI {

void TVelDialogServerTasks::SetBusy(bool ABusy)
{
    FBusy = ABusy;
    FWindow->setEnabled(!ABusy);
    if (ABusy)
        FWindow->setCursor(Qt::BusyCursor);
    else
        FWindow->unsetCursor();
}

uint32_t TVelDialogServerTasks::Begin()
{
    const uint32_t token = ++FToken;
    SetBusy(true);
    return token;
}

void TVelDialogServerTasks::Forget()
{
    ++FToken;
    if (FBusy)
        SetBusy(false);
}

}
