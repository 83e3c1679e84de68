#pragma once

// Contacts and notes of an account's own mailbox are read back from Exchange and
// Microsoft 365 under the account's address, trimmed and in ASCII lower case, and the
// store matches a read item to the stored one by server id and that owner. An item
// created here has no owner yet: it takes the account's when it goes up, so the next
// read finds it instead of storing a second copy beside it.

#include "Core/Utf8.h"

#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

inline void ClaimForOwnMailbox(std::string& AOwnerAddress, std::string_view AAccountAddress)
{
    if (Core::Trim(AOwnerAddress).empty())
        AOwnerAddress = Core::AsciiLowerCase(Core::Trim(AAccountAddress));
}

}
