#pragma once

// The record of a pending local mail operation that the server (Exchange or Microsoft
// Graph) refused because its copy changed meanwhile (a change-key conflict, HTTP 409 or
// 412), kept as an Outlook conflict for the conflict views. One conflict per operation:
// its id is stable, derived from the provider's prefix, the account and the operation.

#include "Core/DateTime.h"
#include "Domain/MailEntities.h"
#include "Domain/Outlook.h"

#include <functional>
#include <string_view>

namespace Velmora::Infrastructure {

// True when the error text speaks of a conflict: "Conflict", "ChangeKey", "HTTP 409" or
// "HTTP 412", letter case ignored.
bool IsMailConflictError(std::string_view AErrorText);

// The conflict of the operation's failure, detected at ADetectedUtc.
Domain::TOutlookConflict BuildMailConflict(const Core::TEntityId& AAccountId, const Domain::TMailOperation& AOperation,
    std::string_view AErrorText, Core::TDateTime ADetectedUtc, std::string_view AIdPrefix = "exchange-mail-conflict:");

// Stores the conflict through ASaveConflict (the Outlook-feature repository's SaveConflict)
// when the error is a conflict; nothing happens without a store.
void RecordMailConflict(const Core::TEntityId& AAccountId, const Domain::TMailOperation& AOperation, std::string_view AErrorText,
    const std::function<void(const Domain::TOutlookConflict&)>& ASaveConflict);

}
