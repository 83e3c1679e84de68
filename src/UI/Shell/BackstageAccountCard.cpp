#include "UI/Shell/BackstageAccountCard.h"

#include "UI/Views/UiLocalization.h"

namespace Velmora::UI {

TVelBackstageAccountCard BackstageAccountCard(const std::vector<Domain::TMailAccount>& AAccounts, const Core::TEntityId& ACurrentId)
{
    TVelBackstageAccountCard card;
    card.Title = LocalizedText("main.accounts.noAccountTitle", "Kein E-Mail-Konto eingerichtet");
    if (AAccounts.empty())
        return card;
    // With the combined inbox chosen the mail view has no account of its own: the card shows
    // the first account then, not that there is none.
    const Domain::TMailAccount* shown = &AAccounts.front();
    for (const Domain::TMailAccount& account : AAccounts)
        if (account.Id == ACurrentId) {
            shown = &account;
            break;
        }
    card.Title = shown->DisplayName;
    card.Address = shown->EmailAddress;
    return card;
}

}
