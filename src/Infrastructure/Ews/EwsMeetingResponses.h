#pragma once

// Answers a meeting request item of an Exchange mailbox with an accept, tentative or
// decline response object (EWS CreateItem with AcceptItem, TentativelyAcceptItem or
// DeclineItem), sent and saved.

#include "Core/DateTime.h"
#include "Domain/Types.h"

#include <string>

namespace Velmora::Infrastructure {

class TExchangeEwsClient;

// A proposed start of 0 or less means no proposal; with one, the start must lie before
// the end and the request item must offer the ProposeNewTime response object. A comment
// that is not blank goes along as the text body.
void RespondToExchangeMeeting(TExchangeEwsClient& AClient, const std::string& AEwsUrl, const std::string& ARequestItemId,
    Domain::TMeetingResponseKind AResponse, Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc,
    const std::string& AComment);

}
