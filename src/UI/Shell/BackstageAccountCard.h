#pragma once

// The File view's account card: the mail frame's current account by name and address.

#include "Domain/MailEntities.h"

#include <string>
#include <vector>

namespace Velmora::UI {

struct TVelBackstageAccountCard {
    std::string Title;
    std::string Address;
};

// The first stored account with the current id; "Kein E-Mail-Konto eingerichtet" and no
// address when there is none.
TVelBackstageAccountCard BackstageAccountCard(const std::vector<Domain::TMailAccount>& AAccounts, const Core::TEntityId& ACurrentId);

}
