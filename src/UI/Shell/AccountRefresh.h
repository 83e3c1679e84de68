#pragma once

// What the main window refreshes after the account dialog may have changed accounts
// (saved, deleted or reordered one), in this order: the compose window forgets its account
// list, the push notifications restart for the current accounts unless the user works
// offline, the mail frame reloads, the backstage account card and the command states follow,
// and a newly saved account's first run starts at once unless the user works offline (the
// timer's would come a minute or more later, with an empty inbox until then).

#include <functional>

namespace Velmora::UI {

struct TVelAccountChangeRefreshes {
    std::function<void()> InvalidateComposeAccounts;
    // Empty without a push-notification manager.
    std::function<void()> RefreshPushNotifications;
    std::function<void()> RefreshMailFrame;
    // The PIM modules read again: an account's set-up makes its calendar, and what the
    // window read ahead before no longer holds.
    std::function<void()> ReloadPimModules;
    std::function<void()> UpdateBackstageAccountCard;
    std::function<void()> UpdateCommandStates;
    // Set only when the dialog saved a new account.
    std::function<void()> StartFirstRun;
};

// Runs the steps that are set, in the order above.
void RunAccountChangeRefreshes(const TVelAccountChangeRefreshes& ASteps, bool AWorkOffline);

}
