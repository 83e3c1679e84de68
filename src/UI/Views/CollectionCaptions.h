#pragma once

// The names lists give collections (calendars, task lists, address books) of several
// accounts. Collections of different accounts often carry the same names ("Arbeit",
// "Privat"): a name that more than one account uses gets its account beside it, and every
// list of collections shows them in one order.

#include "Domain/MailEntities.h"

#include <string>
#include <vector>

namespace Velmora::UI {

struct TListedCollection {
    // The name the list would show without the account.
    std::string Caption;
    // Empty for a collection of no account (the local one).
    Core::TEntityId AccountId;
    // What tells equal names apart when two keys share a name and an account (the
    // collection's id or the row's key).
    std::string Key;
    // The caller's index of the collection.
    size_t Index = 0;
};

// The account's name beside a caption: "Arbeit (Max Muster)"; the address where the
// display name is empty or another listed account bears it too.
std::string CaptionWithAccount(const std::string& ACaption, const std::string& AAccountName);

// Sets the caption of every collection whose caption (without case) a collection of
// another account carries too to the caption with its account, and sorts the list into the
// order every list shows: by the caption as shown, without case, then by the account's
// place in AAccounts (no account first), then by key.
void DistinguishCollections(std::vector<TListedCollection>& ACollections, const std::vector<Domain::TMailAccount>& AAccounts);

}
