#include "UI/Shell/AccountRefresh.h"

namespace Velmora::UI {

void RunAccountChangeRefreshes(const TVelAccountChangeRefreshes& ASteps, bool AWorkOffline)
{
    // A new message must not offer an account that is gone, nor miss a new one.
    if (ASteps.InvalidateComposeAccounts)
        ASteps.InvalidateComposeAccounts();
    if (ASteps.RefreshPushNotifications && !AWorkOffline)
        ASteps.RefreshPushNotifications();
    if (ASteps.RefreshMailFrame)
        ASteps.RefreshMailFrame();
    if (ASteps.ReloadPimModules)
        ASteps.ReloadPimModules();
    if (ASteps.UpdateBackstageAccountCard)
        ASteps.UpdateBackstageAccountCard();
    if (ASteps.UpdateCommandStates)
        ASteps.UpdateCommandStates();
    if (ASteps.StartFirstRun && !AWorkOffline)
        ASteps.StartFirstRun();
}

}
