#include "UI/Shell/BackstageAccountCard.h"

#include "UI/Views/UiLocalization.h"

namespace Velmora::UI {

TVelBackstageAccountCard BackstageAccountCard(const std::vector<Domain::TMailAccount>& AAccounts, const Core::TEntityId& ACurrentId)
{
    TVelBackstageAccountCard card;
    card.Title = LocalizedText("main.accounts.noAccountTitle", "Kein E-Mail-Konto eingerichtet");
    if (ACurrentId.empty())
        return card;
    for (const Domain::TMailAccount& account : AAccounts)
        if (account.Id == ACurrentId) {
            card.Title = account.DisplayName;
            card.Address = account.EmailAddress;
            break;
        }
    return card;
}

}
