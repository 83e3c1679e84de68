#pragma once

// Answers a meeting request that arrived as a message of a Microsoft 365 mailbox: the
// answer goes to the calendar event Graph links to the request, and Graph sends the
// response mail to the organizer.

#include "Core/DateTime.h"
#include "Domain/Types.h"

#include <string>

namespace Velmora::Infrastructure {

class TMicrosoftGraphClient;

// Accept, accept tentatively or decline, with the trimmed comment and, when the proposed
// start is above 0, a proposed new time (start before end, and the organizer must allow
// proposals). Reads the event of the message first; nothing is sent to the event when a
// check fails.
void RespondToMeetingRequest(TMicrosoftGraphClient& AClient, const std::string& AMessageServerId,
    Domain::TMeetingResponseKind AResponse, Core::TDateTime AProposedStartUtc, Core::TDateTime AProposedEndUtc,
    const std::string& AComment);

}
